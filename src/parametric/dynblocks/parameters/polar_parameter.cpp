// Polar parameters: a distance and an angle about a base point, each snapped to its own value set.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"

#include <cmath>

using namespace kodb::dynblocks;

// Describes a block parameter by a base point and an end point, and reads them as a distance and
// an angle measured from a line through a separate base-angle point. The angle is computed from
// the points on request, not stored. Requests for a new distance or angle, also through the
// property calls, end in setUpdatedEndPoint, which snaps the point against both value sets before
// the base class gets it. The sets are judged against the definition distance and angle, so these
// are refreshed whenever a set is replaced or read in. Instance data and both filers let the base
// class go first and then handle the fields of this class, so readers and writers must keep the
// same order.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockPolarParameter, KoDbBlock2PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKPOLARPARAMETER",
                                           .appName = u"Plexibase Classes")

namespace {

// The cast is unchecked and relies on the constructor having handed a KoDbImpBlockPolarParameter
// to the base class. The result is writable even for a const parameter, so const methods must take
// care not to change it.
KoDbImpBlockPolarParameter* polarOf(const KoDbBlockPolarParameter* parameter)
{
    return static_cast<KoDbImpBlockPolarParameter*>(parameter->imp());
}

// Lengths below this count as zero: such a vector has no usable direction, so no angle can be
// taken from it.
constexpr double kTooShort = 1e-10;
const KoGeVector3d kBaseAngleOffset(10.0, 0.0, 0.0);
// The base-angle point came into instance data with this maintenance release of version 25.
constexpr std::uint32_t kBaseAngleAfter = 70;

} // namespace

// The labels go through the setters, so the default texts pass the same label check as later ones,
// and the implementation object must already exist when they run.
KoDbBlockPolarParameter::KoDbBlockPolarParameter() : KoDbBlock2PtParameter(new KoDbImpBlockPolarParameter(this))
{
    (void)setDistanceName(kodb::messageText(kodb::msg::linearDistanceLabel));
    (void)setAngleName(kodb::messageText(kodb::msg::angleLabel));
}

// Delegating to the default constructor first gives the object its implementation and default
// labels before the points are placed.
KoDbBlockPolarParameter::KoDbBlockPolarParameter(const KoString& name, const KoGePoint3d& basePoint,
                                                 const KoGePoint3d& endPoint)
    : KoDbBlockPolarParameter()
{
    placeTwoPoints(this, name, basePoint, endPoint);
    // The base-angle line starts along x from the base point.
    static_cast<KoDbImpBlockPolarParameter*>(imp())->baseAnglePoint = basePoint + KoGeVector3d(10.0, 0.0, 0.0);
}

KoDbBlockPolarParameter::~KoDbBlockPolarParameter() = default;

KoString KoDbBlockPolarParameter::distanceName() const
{
    assertReadEnabled();
    return polarOf(this)->distanceName;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setDistanceName(const KoString& name)
{
    assertWriteEnabled();
    // The new label is checked against the current one and stored only on eOk. The property
    // methods find the distance by comparing names with this label, so a changed label also
    // changes the property's key.
    const Tarn::ErrorStatus checked = checkNewLabel(polarOf(this)->distanceName, name);
    if (checked == Tarn::eOk)
        polarOf(this)->distanceName = name;
    return checked;
}

KoString KoDbBlockPolarParameter::angleName() const
{
    assertReadEnabled();
    return polarOf(this)->angleName;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setAngleName(const KoString& name)
{
    assertWriteEnabled();
    // The check sees the current angle label but not the distance label. If both were equal, the
    // property methods would pick the distance, which they compare first.
    const Tarn::ErrorStatus checked = checkNewLabel(polarOf(this)->angleName, name);
    if (checked == Tarn::eOk)
        polarOf(this)->angleName = name;
    return checked;
}

KoString KoDbBlockPolarParameter::distanceDescription() const
{
    assertReadEnabled();
    return polarOf(this)->distanceDescription;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setDistanceDescription(const KoString& description)
{
    assertWriteEnabled();
    polarOf(this)->distanceDescription = description;
    // toolTipText passes this text on together with both descriptions, so it is emptied here to
    // keep wording from the old description from surviving the change.
    polarOf(this)->toolTip.setEmpty();
    return Tarn::eOk;
}

KoString KoDbBlockPolarParameter::angleDescription() const
{
    assertReadEnabled();
    return polarOf(this)->angleDescription;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setAngleDescription(const KoString& description)
{
    assertWriteEnabled();
    polarOf(this)->angleDescription = description;
    polarOf(this)->toolTip.setEmpty();
    return Tarn::eOk;
}

KoGePoint3d KoDbBlockPolarParameter::baseAnglePoint() const
{
    assertReadEnabled();
    return polarOf(this)->baseAnglePoint;
}

double KoDbBlockPolarParameter::baseAngle() const
{
    assertReadEnabled();
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    // The zero line runs from the base point to the base-angle point. Moving one of the two
    // without the other changes this direction, and with it each angle measured from it.
    return planeAngle(imp->baseAnglePoint - imp->basePoint, imp->normal);
}

double KoDbBlockPolarParameter::angle() const
{
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    // The angle is relative to the zero line: an end point seen at 90 degrees with a zero line at
    // 30 degrees gives 60 degrees. The subtraction can leave the normal range of angles, hence
    // fixangle.
    return fixangle(planeAngle(imp->endPoint - imp->basePoint, imp->normal) - baseAngle());
}

double KoDbBlockPolarParameter::updatedAngle() const
{
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    // Uses the updated points for the direction but the same zero line as angle().
    return fixangle(planeAngle(imp->updatedEndPoint - imp->updatedBasePoint, imp->normal) - baseAngle());
}

double KoDbBlockPolarParameter::offset() const
{
    assertReadEnabled();
    return polarOf(this)->offset;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setOffset(double offset)
{
    assertWriteEnabled();
    polarOf(this)->offset = offset;
    return Tarn::eOk;
}

namespace {

// Writes the current definition distance and angle into both stored sets. It must run after the
// points and the sets are in place, otherwise the sets keep values of an earlier geometry.
void refreshSets(const KoDbBlockPolarParameter* parameter)
{
    KoDbImpBlockPolarParameter* imp = polarOf(parameter);
    imp->distanceValueSet.updateValue(parameter->definitionDistance());
    imp->angleValueSet.updateValue(parameter->definitionAngle());
}

} // namespace

KoDbBlockParamValueSet KoDbBlockPolarParameter::distanceValueSet() const
{
    assertReadEnabled();
    // The definition distance is put into a copy, so the caller gets a set that fits the present
    // points while the stored one stays unchanged by a read.
    KoDbBlockParamValueSet set = polarOf(this)->distanceValueSet;
    set.updateValue(definitionDistance());
    return set;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setDistanceValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    // Replacing the set does not move the points; its values take effect the next time an updated
    // point is snapped.
    polarOf(this)->distanceValueSet = valueSet;
    refreshSets(this);
    return Tarn::eOk;
}

KoDbBlockParamValueSet KoDbBlockPolarParameter::angleValueSet() const
{
    assertReadEnabled();
    KoDbBlockParamValueSet set = polarOf(this)->angleValueSet;
    set.updateValue(definitionAngle());
    return set;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setAngleValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    polarOf(this)->angleValueSet = valueSet;
    // The assignment brings in the caller's own flag, so the set is marked angular after it. In
    // the other order a set made for distances would stay one.
    polarOf(this)->angleValueSet.setAngular(true);
    refreshSets(this);
    return Tarn::eOk;
}

// Snapping the updated points: the distance first, then the angle.

namespace {

// Where a point dragged from the fixed one may stand; eMustBeNonZero when it lies on the fixed one.
Tarn::ErrorStatus snapAbout(const KoDbBlockPolarParameter* parameter, const KoGePoint3d& fixed, const KoGePoint3d& p,
                            const KoGeVector3d& fromFixed, KoGePoint3d& result)
{
    // The length uses x and y alone. A point that differs from the fixed one just in z therefore
    // counts as lying on it.
    double r = std::hypot(fromFixed.x, fromFixed.y);
    if (r < kTooShort)
        return Tarn::eMustBeNonZero;
    // Callers pass the vector that runs from base to end, whichever of the two is dragged, so the
    // angle has the same meaning in both cases.
    const double a = fixangle(planeAngle(fromFixed, parameter->normal()) - parameter->baseAngle());
    result = p;
    // Taken through the accessor, not from the stored field, so that the set already knows the
    // current definition distance.
    const KoDbBlockParamValueSet distances = parameter->distanceValueSet();
    const double definitionDistance = parameter->definitionDistance();
    // A legal distance leaves the point exactly as given, without the rounding that rebuilding it
    // from a direction and a length would add.
    if (!distances.valueIsLegal(r, definitionDistance)) {
        r = distances.closestLegalValue(r, definitionDistance);
        // The nearest legal distance may itself be zero, which would put both points on one spot
        // and leave no angle to snap.
        if (std::fabs(r) < kTooShort)
            return Tarn::eMustBeNonZero;
        // The point slides along its own ray from the fixed point: with the fixed point at (0, 0),
        // a point at (7, 0) and a nearest legal distance of 5, it lands on (5, 0).
        result = fixed + (p - fixed).normal() * r;
    }
    const KoDbBlockParamValueSet angles = parameter->angleValueSet();
    const double definitionAngle = parameter->definitionAngle();
    if (!angles.valueIsLegal(a, definitionAngle)) {
        // The correction is a relative turn: an angle of 50 degrees whose nearest legal value is
        // 45 gives a turn of -5 degrees.
        const double delta = angles.closestLegalValue(a, definitionAngle) - a;
        // Turning about the fixed point keeps the distance snapped above, which is why the angle
        // can come second. Turning the base about the end by some angle turns the line from base
        // to end by the same angle, so one formula serves both drags.
        result = turnedAbout(result, turnAboutZ(delta, parameter->normal()), fixed);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbBlockPolarParameter::setUpdatedEndPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    KoGePoint3d q;
    // The base point stands still, so the dragged vector already runs from base to end. When
    // snapping refuses the point, the updated end point keeps its old value.
    const Tarn::ErrorStatus status = snapAbout(this, imp->updatedBasePoint, point, point - imp->updatedBasePoint, q);
    return status == Tarn::eOk ? KoDbBlock2PtParameter::setUpdatedEndPoint(q) : status;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setUpdatedBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpBlockPolarParameter* imp = polarOf(this);
    KoGePoint3d q;
    // Here the end point stands still, and the vector is given from the dragged point to the end,
    // so that the angle is still read from base to end.
    const Tarn::ErrorStatus status = snapAbout(this, imp->updatedEndPoint, point, imp->updatedEndPoint - point, q);
    if (status != Tarn::eOk)
        return status;
    // The base-angle point travels by the same step as the base, so the zero line keeps its
    // direction: a base going from (0, 0) to (2, 1) takes a base-angle point at (10, 0) to (12,
    // 1). This must come before the base class call, because the step is measured from the old
    // updated base point.
    imp->baseAnglePoint += q - imp->updatedBasePoint;
    return KoDbBlock2PtParameter::setUpdatedBasePoint(q);
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setUpdatedDistance(double distance)
{
    assertWriteEnabled();
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    // The present direction is kept and just the length changes. With the base at (0, 0) and the
    // end at (3, 4), a distance of 10 asks for (6, 8), which is then snapped.
    KoGeVector3d direction = imp->updatedEndPoint - imp->updatedBasePoint;
    // Coincident updated points have no direction, so the one of the definition points is taken,
    // and the x axis if these coincide as well. Without this the zero vector would have to be
    // normalized.
    if (direction.length() <= kTooShort)
        direction = imp->definitionEndPoint - imp->definitionBasePoint;
    if (direction.length() <= kTooShort)
        direction = KoGeVector3d::kXAxis;
    (void)setUpdatedEndPoint(imp->updatedBasePoint + direction.normal() * distance);
    // The status of the point setter is dropped on purpose, so eOk does not tell that the end
    // point reached the wanted distance; snapping may have changed or refused it.
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setUpdatedAngle(double angle)
{
    assertWriteEnabled();
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    // The wanted angle becomes a turn relative to the present one, so going from 30 to 75 degrees
    // turns the end by 45 degrees about the base and leaves the distance alone. The turned point
    // still passes through both value sets.
    const double delta = turnAboutZ(angle - this->angle(), imp->normal);
    (void)setUpdatedEndPoint(turnedAbout(imp->updatedEndPoint, delta, imp->updatedBasePoint));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::transformBy(const KoGeMatrix3d& transform)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::transformBy(transform);
    // The base class does not know this point, so it is moved here by the same matrix. Left
    // behind, it would change the zero line and with it the angle.
    polarOf(this)->baseAnglePoint.transformBy(transform);
    return status;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setDefinitionBasePointUnchecked(const KoGePoint3d& point)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::setDefinitionBasePointUnchecked(point);
    // The new point is read back after the base class has stored it. The base-angle point starts
    // over 10 units along x from there, so an earlier direction of the zero line is given up.
    if (status == Tarn::eOk)
        polarOf(this)->baseAnglePoint = polarOf(this)->definitionBasePoint + kBaseAngleOffset;
    return status;
}

// Grips and connections

Tarn::ErrorStatus KoDbBlockPolarParameter::getAssociatedPolarGrip(ParameterComponent component,
                                                                  KoDbBlockPolarGrip** grip, KoDb::OpenMode mode) const
{
    if (!grip)
        return Tarn::eInvalidInput;
    // The base class opens a grip of the general type; the caller's pointer is left alone if that
    // lookup fails.
    KoDbBlockGrip* opened = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(component, &opened, mode);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockPolarGrip::cast(opened);
    // A grip of another class has been opened but cannot be handed out, so it is closed here; the
    // caller gets null and would have no way to close it. On success closing falls to the caller.
    if (!*grip) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    assertWriteEnabled();
    // Must come before the lookup below, which uses the component as an index into the grip ids.
    if (component != kBase && component != kEnd)
        return Tarn::eInvalidInput;
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    // An id other than zero means this end already has its grip.
    if (imp->gripIds[static_cast<std::size_t>(component)] != 0)
        return Tarn::eGraphNodeAlreadyExists;
    // A parameter without a node id is not yet part of a graph, so a grip could not be connected
    // to it. The grip is created after these checks, so the early returns have nothing to free.
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    // The chosen end decides both the name of the grip and the definition point it starts at.
    const bool base = component == kBase;
    auto* grip =
        new KoDbBlockPolarGrip(kodb::messageText(base ? kodb::msg::linearBaseGripName : kodb::msg::linearEndGripName),
                               base ? imp->definitionBasePoint : imp->definitionEndPoint);
    return addTwoPointGrip(
        this, component, grip, [this](KoDbBlockGrip* made) { return handOverGrip(made); }, gripNodeId);
}

Tarn::ErrorStatus KoDbBlockPolarParameter::removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component)
{
    if (component != kBase && component != kEnd)
        return Tarn::eInvalidInput;
    return KoDbBlock2PtParameter::removeGripFromGraph(graph, component);
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setNumberOfGrips(std::int32_t count)
{
    // There is at most one grip for the base and one for the end.
    if (count < 0 || count > 2)
        return Tarn::eInvalidInput;
    return KoDbBlock2PtParameter::setNumberOfGrips(count);
}

Tarn::ErrorStatus KoDbBlockPolarParameter::connectTo(const KoString& name, std::uint32_t otherNodeId,
                                                     const KoString& otherName)
{
    // Both checks come before the base class call, so a node that does not qualify leaves the
    // connections untouched.
    Tarn::ErrorStatus status = checkFeedingNode(this, otherNodeId, otherName);
    if (status == Tarn::eOk)
        status = checkGripClass(this, otherNodeId, KoDbBlockPolarGrip::desc());
    return status == Tarn::eOk ? KoDbBlock2PtParameter::connectTo(name, otherNodeId, otherName) : status;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                          const KoString& otherName)
{
    // Unlike connectTo, this does not check the feeding node; the grip class alone decides whether
    // the base class is asked.
    const Tarn::ErrorStatus status = checkGripClass(this, otherNodeId, KoDbBlockPolarGrip::desc());
    return status == Tarn::eOk ? KoDbBlock2PtParameter::disconnectFrom(name, otherNodeId, otherName) : status;
}

bool KoDbBlockPolarParameter::connectionAllowed(const KoString& name, std::uint32_t otherNodeId,
                                                const KoString& otherName) const
{
    return checkGripClass(this, otherNodeId, KoDbBlockPolarGrip::desc()) == Tarn::eOk &&
           KoDbBlock2PtParameter::connectionAllowed(name, otherNodeId, otherName);
}

// Properties

void KoDbBlockPolarParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    // Without an action to drive, changing the distance or angle would have no effect on the
    // block, so both properties are offered as read-only.
    const bool readOnly = !drivesAnAction();
    // These two are appended before the base class adds its own, so they come ahead of them in the
    // list.
    descriptors.append(quantityDescriptor(imp->distanceName, u"UpdatedDistance", imp->distanceDescription,
                                          imp->distanceValueSet, definitionDistance(), readOnly, imp->showProperties,
                                          KoDbBlkParamPropertyDescriptor::kDistance));
    descriptors.append(quantityDescriptor(imp->angleName, u"UpdatedAngle", imp->angleDescription, imp->angleValueSet,
                                          definitionAngle(), readOnly, imp->showProperties,
                                          KoDbBlkParamPropertyDescriptor::kAngular));
    KoDbBlock2PtParameter::getPropertyDescription(descriptors);
}

Tarn::ErrorStatus KoDbBlockPolarParameter::getPropertyValue(const KoString& name, KoDbEvalVariant& value) const
{
    return getPropertyValue(name, KoGeMatrix3d(), value);
}

Tarn::ErrorStatus KoDbBlockPolarParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                            KoDbEvalVariant& value) const
{
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    // Lengths are reported in the scale of the transform, angles as they are: a distance of 5
    // under a scale of 2 reads as 10. Names that match neither label go to the base class.
    if (name == imp->distanceName)
        value = distance() * transform.scale();
    else if (name == imp->angleName)
        value = angle();
    else
        return KoDbBlock2PtParameter::getPropertyValue(name, transform, value);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    const bool isDistance = name == imp->distanceName;
    if (!isDistance && name != imp->angleName)
        return KoDbBlock2PtParameter::setPropertyValue(name, KoGeMatrix3d(), value);
    // An integer variant is refused as well; it is not converted.
    if (value.type() != KoDbEvalVariant::kReal)
        return Tarn::eInvalidInput;
    (void)(isDistance ? setUpdatedDistance(value.real()) : setUpdatedAngle(value.real()));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                            const KoDbEvalVariant& value)
{
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    const bool isDistance = name == imp->distanceName;
    if (!isDistance && name != imp->angleName)
        return KoDbBlock2PtParameter::setPropertyValue(name, transform, value);
    const double scale = transform.scale();
    // The scale is tested before it is used as a divisor, and the type before the real value is
    // read.
    if (value.type() != KoDbEvalVariant::kReal || !usableScale(scale))
        return Tarn::eInvalidInput;
    // Reverses the scaling done by getPropertyValue: a value of 10 under a scale of 2 is set as 5.
    // An angle passes unchanged.
    return setPropertyValue(name, KoDbEvalVariant(isDistance ? value.real() / scale : value.real()));
}

void KoDbBlockPolarParameter::collectPropertyLabels(KoArray<KoString>& labels) const
{
    // The base class is not asked, so this call adds just the two labels of this class.
    labels.append(polarOf(this)->distanceName);
    labels.append(polarOf(this)->angleName);
}

KoString KoDbBlockPolarParameter::toolTipText() const
{
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    return twoLineToolTip(imp->toolTip, imp->distanceDescription, imp->angleDescription);
}

// The element protocol

Tarn::ErrorStatus KoDbBlockPolarParameter::evaluate(const KoDbEvalContext* context)
{
    // While instance data is being loaded the base class evaluation is skipped, so it cannot work
    // on points that are still being read.
    if (loadingInstanceData(context))
        return Tarn::eOk;
    return KoDbBlock2PtParameter::evaluate(context);
}

KoRxClass* KoDbBlockPolarParameter::getRxEntity() const
{
    return KoDbBlockPolarParameterEntity::desc();
}

void KoDbBlockPolarParameter::auditAlertState()
{
    KoDbBlock2PtParameter::auditAlertState();
    // The base class audit runs first; after it the grips of the two ends are looked at.
    auditIdleGrips(this, {kBase, kEnd});
}

Tarn::ErrorStatus KoDbBlockPolarParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    // The entity is read through its accessors below, so it has to be open before the first of
    // them is called.
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* polar = KoDbBlockPolarParameterEntity::cast(entity);
    if (!polar)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlock2PtParameter::sync(entity);
    // Each step runs only if the one before succeeded, and what was copied until then stays. The
    // labels pass the usual check, so a refused one stops the rest. The value sets come after the
    // base class because their setters refresh them from the definition points.
    if (status == Tarn::eOk)
        status = setDistanceName(polar->distanceName());
    if (status == Tarn::eOk)
        status = setDistanceDescription(polar->distanceDescription());
    if (status == Tarn::eOk)
        status = setAngleName(polar->angleName());
    if (status == Tarn::eOk)
        status = setAngleDescription(polar->angleDescription());
    if (status == Tarn::eOk)
        status = setOffset(polar->offset());
    if (status == Tarn::eOk)
        status = setDistanceValueSet(polar->distanceValueSet());
    if (status == Tarn::eOk)
        status = setAngleValueSet(polar->angleValueSet());
    return status;
}

Tarn::ErrorStatus KoDbBlockPolarParameter::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::saveInstanceData(chain);
    // An empty chain means the base class saved nothing, and a lone base-angle point would then
    // have nothing before it that the loader expects.
    if (status != Tarn::eOk || !chain)
        return status;
    // Appended last and as a 2d point; loadInstanceData takes it from the same place and in the
    // same type.
    return appendPoint(chain, KoDbEvalVariant::kPoint2d, polarOf(this)->baseAnglePoint);
}

Tarn::ErrorStatus KoDbBlockPolarParameter::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::loadInstanceData(chain, isNewest);
    if (status != Tarn::eOk)
        return status;
    // Older instance data has no such point. Taking one anyway would consume an item that belongs
    // to something else, so the present base-angle point is kept.
    if (!instanceNewerThan(this, kBaseAngleAfter))
        return Tarn::eOk;
    return takePoint(chain, KoDbEvalVariant::kPoint2d, polarOf(this)->baseAnglePoint);
}

// Filing

Tarn::ErrorStatus KoDbBlockPolarParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfOutFields(filer);
    // For some filer types just the base class part is written.
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    // The file has no tags, so zsfInFields must read these fields in exactly this order. The sets
    // go out through the accessors and thus carry the current definition values. Single writes are
    // not checked; the filer status is returned for them together.
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    (void)filer->writeString(imp->distanceName);
    (void)filer->writeString(imp->distanceDescription);
    (void)filer->writeString(imp->angleName);
    (void)filer->writeString(imp->angleDescription);
    (void)filer->writeDouble(imp->offset);
    (void)distanceValueSet().zsfOutFieldsHelper(filer);
    (void)angleValueSet().zsfOutFieldsHelper(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockPolarParameter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfInFields(filer);
    // A filer that translates ids has no use for the labels, offset and sets, so they are skipped.
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockPolarParameter* imp = polarOf(this);
    (void)filer->readString(imp->distanceName);
    (void)filer->readString(imp->distanceDescription);
    (void)filer->readString(imp->angleName);
    (void)filer->readString(imp->angleDescription);
    // Both descriptions have just been replaced, so a tooltip made from the old ones must go.
    imp->toolTip.setEmpty();
    (void)filer->readDouble(&imp->offset);
    (void)imp->distanceValueSet.zsfInFieldsHelper(filer);
    // The set is marked angular before its values are read, as in ztxInFields.
    imp->angleValueSet.setAngular(true);
    (void)imp->angleValueSet.zsfInFieldsHelper(filer);
    // The points came in with the base class part, so both sets can now be brought in line with
    // them.
    refreshSets(this);
    return filer->filerStatus();
}

namespace {

enum PolarGroup : std::int16_t {
    kGroupDistanceName = 305,
    kGroupDistanceDescription = 306,
    kGroupAngleName = 307,
    kGroupAngleDescription = 308,
    kGroupOffset = 140,
    // This code and the one for the angle set carry an empty string; they mark that the groups of
    // a value set follow.
    kGroupDistanceSet = 309,
    kGroupAngleSet = 410,
    // Older writers marked the angle set under this code.
    kGroupAngleSetOld = 310,
};

} // namespace

Tarn::ErrorStatus KoDbBlockPolarParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The six codes given for each set must match those in ztxInFields. The sets use separate
    // codes, 96 and 141 to 144 with 175 for the distance, 97 and 145 to 148 with 176 for the
    // angle.
    const KoDbImpBlockPolarParameter* imp = polarOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockPolarParameter");
    (void)filer->writeString(kGroupDistanceName, imp->distanceName);
    (void)filer->writeString(kGroupDistanceDescription, imp->distanceDescription);
    (void)filer->writeString(kGroupAngleName, imp->angleName);
    (void)filer->writeString(kGroupAngleDescription, imp->angleDescription);
    (void)filer->writeDouble(kGroupOffset, imp->offset);
    (void)filer->writeString(kGroupDistanceSet, u"");
    (void)distanceValueSet().ztxOutFieldsHelper(filer, 96, 141, 142, 143, 175, 144);
    (void)filer->writeString(kGroupAngleSet, u"");
    (void)angleValueSet().ztxOutFieldsHelper(filer, 97, 145, 146, 147, 176, 148);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockPolarParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlock2PtParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // Without data of this class the fields keep their present values, and the required-field
    // check below is not reached.
    if (!filer->atSubclassData(u"KoDbBlockPolarParameter"))
        return filer->filerStatus();
    KoDbImpBlockPolarParameter* imp = polarOf(this);
    // The base-angle point is not among the groups of this class, so it is rebuilt from the
    // definition base point that the base class has just read.
    imp->baseAnglePoint = imp->definitionBasePoint + kBaseAngleOffset;
    imp->toolTip.setEmpty();
    // Collects one bit for each field found, so the groups may come in any order and missing ones
    // can be told afterwards.
    std::uint32_t met = 0;
    resbuf item{};
    const auto text = [&item]() { return KoString(item.resval.rstring ? item.resval.rstring : u""); };
    while (!filer->atEndOfObject()) {
        // A failed read just ends the loop; the filer status after it decides whether that was an
        // error.
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        Tarn::ErrorStatus read = Tarn::eOk;
        switch (item.restype) {
        case kGroupDistanceName:
            imp->distanceName = text();
            met |= 1;
            break;
        case kGroupDistanceDescription:
            imp->distanceDescription = text();
            met |= 2;
            break;
        case kGroupAngleName:
            imp->angleName = text();
            met |= 4;
            break;
        case kGroupAngleDescription:
            imp->angleDescription = text();
            met |= 8;
            break;
        case kGroupOffset:
            imp->offset = item.resval.rreal;
            met |= 16;
            break;
        case kGroupDistanceSet:
            // The marker has been consumed, and the helper reads the groups that follow it. Its
            // status is judged after the switch.
            read = imp->distanceValueSet.ztxInFieldsHelper(filer, 96, 141, 142, 143, 175, 144);
            met |= 32;
            break;
        case kGroupAngleSet:
        // Both codes set the same bit, so a file with the older mark also meets the requirement
        // for the angle set.
        case kGroupAngleSetOld:
            imp->angleValueSet.setAngular(true);
            read = imp->angleValueSet.ztxInFieldsHelper(filer, 97, 145, 146, 147, 176, 148);
            met |= 4096;
            break;
        default:
            (void)filer->pushBackItem();
            // An unknown group belongs to whatever comes next, so it is put back and eEndOfFile
            // serves as the signal to leave the loop without an error.
            read = Tarn::eEndOfFile;
            break;
        }
        if (read == Tarn::eEndOfFile)
            break;
        if (read != Tarn::eOk)
            return read;
    }
    if (filer->filerStatus() != Tarn::eOk)
        return Tarn::eInvalidResBuf;
    // The bits here must match those set in the loop. With all seven fields met the mask is 1 + 2
    // + 4 + 8 + 16 + 32 + 4096 = 4159.
    const Tarn::ErrorStatus required = checkRequired(filer, met,
                                                     {{kGroupDistanceName, 1, true},
                                                      {kGroupDistanceDescription, 2, true},
                                                      {kGroupAngleName, 4, true},
                                                      {kGroupAngleDescription, 8, true},
                                                      {kGroupOffset, 16, true},
                                                      {kGroupDistanceSet, 32, true},
                                                      {kGroupAngleSet, 4096, true}});
    if (required != Tarn::eOk)
        return required;
    // Done last, when the points and both sets are complete.
    refreshSets(this);
    return Tarn::eOk;
}

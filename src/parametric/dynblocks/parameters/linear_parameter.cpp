// Linear parameters: a distance between two points, snapped to its value set and dragged by two linear grips.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"

#include <cmath>
#include <functional>

using namespace kodb::dynblocks;

// Keeps the updated base and end points at a distance that the value set allows. New points and
// new distances are snapped before they are stored; with the base location in the middle both
// points move symmetrically, otherwise one of them stays fixed. The value set is tied to the
// definition distance and is therefore refreshed with updateValue when it is read, set or loaded.
// The base and the end can each carry a linear grip, whose orientation is renewed when a
// definition point changes. Name, description, offset and value set are filed after the base class
// fields.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLinearParameter, KoDbBlock2PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKLINEARPARAMETER",
                                           .appName = u"Plexibase Classes")

namespace {

KoDbImpBlockLinearParameter* linearOf(const KoDbBlockLinearParameter* parameter)
{
    return static_cast<KoDbImpBlockLinearParameter*>(parameter->imp());
}

// Tolerance for two tests: how far behind the fixed point a new point may lie, and how short a
// vector may be before it counts as having no direction.
constexpr double kBehind = 1e-10;

// A vector without length has no direction to normalize. The zero vector returned for it makes a
// later "point + vector * length" leave the point where it is.
KoGeVector3d unitOrZero(const KoGeVector3d& v)
{
    return v.isZeroLength() ? KoGeVector3d() : v.normal();
}

} // namespace

KoDbBlockLinearParameter::KoDbBlockLinearParameter() : KoDbBlock2PtParameter(new KoDbImpBlockLinearParameter(this))
{
    (void)setDistanceName(kodb::messageText(kodb::msg::linearDistanceLabel));
}

KoDbBlockLinearParameter::KoDbBlockLinearParameter(const KoString& name, const KoGePoint3d& basePoint,
                                                   const KoGePoint3d& endPoint)
    : KoDbBlockLinearParameter()
{
    placeTwoPoints(this, name, basePoint, endPoint);
}

KoDbBlockLinearParameter::~KoDbBlockLinearParameter() = default;

KoString KoDbBlockLinearParameter::distanceName() const
{
    assertReadEnabled();
    return linearOf(this)->distanceName;
}

// The distance name is also the property name, which the property methods compare exactly. It must
// pass checkNewLabel, and a refused name leaves the old one in place.
Tarn::ErrorStatus KoDbBlockLinearParameter::setDistanceName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkNewLabel(linearOf(this)->distanceName, name);
    if (checked != Tarn::eOk)
        return checked;
    linearOf(this)->distanceName = name;
    return Tarn::eOk;
}

KoString KoDbBlockLinearParameter::distanceDescription() const
{
    assertReadEnabled();
    return linearOf(this)->distanceDescription;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::setDistanceDescription(const KoString& description)
{
    assertWriteEnabled();
    linearOf(this)->distanceDescription = description;
    return Tarn::eOk;
}

double KoDbBlockLinearParameter::offset() const
{
    assertReadEnabled();
    return linearOf(this)->offset;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::setOffset(double offset)
{
    assertWriteEnabled();
    linearOf(this)->offset = offset;
    return Tarn::eOk;
}

KoDbBlockParamValueSet KoDbBlockLinearParameter::valueSet() const
{
    assertReadEnabled();
    // The method is const, so it refreshes a copy and leaves the stored set alone. The refresh is
    // needed because the definition points may have moved since the set was stored.
    KoDbBlockParamValueSet set = linearOf(this)->valueSet;
    set.updateValue(definitionDistance());
    return set;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::setValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    linearOf(this)->valueSet = valueSet;
    linearOf(this)->valueSet.updateValue(definitionDistance());
    return Tarn::eOk;
}

// Snapping the updated points

namespace {

// The direction of the current points, or of the definition points where the current ones meet.
KoGeVector3d currentDirection(const KoDbImpBlock2PtParameter& imp, bool fromBase)
{
    // The direction comes from the current points, not the updated ones, so moving an updated
    // point does not turn it. It leads away from the point that stays: from base to end when the
    // end moves, reversed when the base moves.
    KoGeVector3d direction = imp.endPoint - imp.basePoint;
    if (direction.isZeroLength())
        direction = imp.definitionEndPoint - imp.definitionBasePoint;
    return fromBase ? direction : -direction;
}

// A legal value passes through unchanged, and only an illegal one is replaced. With a set that
// allows just 10 and 20, a value of 20 stays 20 and 12 becomes 10.
double snapped(const KoDbBlockParamValueSet& set, double value, double definition)
{
    return set.valueIsLegal(value, definition) ? value : set.closestLegalValue(value, definition);
}

} // namespace

// Moves one updated point (the end, or the base when movingBase) to p, the distance snapped to the value set.
static Tarn::ErrorStatus placeUpdatedPoint(KoDbBlockLinearParameter* parameter, const KoGePoint3d& p, bool movingBase,
                                           const std::function<Tarn::ErrorStatus(const KoGePoint3d&)>& store)
{
    KoDbImpBlockLinearParameter* imp = linearOf(parameter);
    // This is a reference into the imp, not a copy. The middle branch below therefore works out
    // total, middle and u before it writes either point; reading fixed after the first write could
    // yield a point that has already moved.
    const KoGePoint3d& fixed = movingBase ? imp->updatedEndPoint : imp->updatedBasePoint;
    const KoGeVector3d direction = currentDirection(*imp, !movingBase);
    // s is the full distance to p, not its projection on the direction; the dot product supplies
    // only the sign. With the fixed point at (0,0) and the direction along +X, p at (3,4) gives 5
    // and p at (-3,4) gives -5.
    double s = p.distanceTo(fixed);
    if ((p - fixed).dotProduct(direction) < 0.0)
        s = -s;
    // A point behind the fixed one is ignored, so the two ends cannot change places. The result is
    // still eOk, so the caller cannot tell from it that the points stayed as they were.
    if (s < -kBehind)
        return Tarn::eOk;
    const double definition = parameter->definitionDistance();
    if (imp->baseLocation == KoDbBlock2PtParameter::kBaseLocationMiddle) {
        const KoGeVector3d between = imp->updatedEndPoint - imp->updatedBasePoint;
        const double length = std::hypot(between.x, between.y);
        // Both ends move by the same amount, so a shift of d at one end changes the total by 2d.
        // Take base (0,0), end (10,0) and a new end p at (12,0): s is 12, length is 10, and total
        // is 24 - 10 = 14. If 14 is legal, the middle (5,0) gives the points (-2,0) and (12,0),
        // and the end lands on p.
        const double total = snapped(imp->valueSet, 2.0 * s - length, definition);
        const KoGePoint3d middle = imp->updatedBasePoint + between * 0.5;
        const KoGeVector3d u = unitOrZero(p - fixed);
        // Both points change, so they are written straight to the imp; store takes only the one
        // point that is being moved.
        imp->updatedBasePoint = movingBase ? middle + u * (total / 2.0) : middle - u * (total / 2.0);
        imp->updatedEndPoint = movingBase ? middle - u * (total / 2.0) : middle + u * (total / 2.0);
        return Tarn::eOk;
    }
    const KoDbBlockParamValueSet set = parameter->valueSet();
    // A legal distance keeps p exactly as given, even when it lies off the current direction.
    // Otherwise the point is put back on that direction: with the fixed point at (0,0), the
    // direction along +X and a closest legal value of 10, it becomes (10,0).
    if (set.valueIsLegal(s, definition))
        return store(p);
    const double legal = set.closestLegalValue(s, definition);
    return store(fixed + unitOrZero(direction) * legal);
}

Tarn::ErrorStatus KoDbBlockLinearParameter::setUpdatedEndPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    // The lambda names the base class version explicitly. A plain setUpdatedEndPoint call would be
    // dispatched to this override again and start the placement over instead of storing the point.
    return placeUpdatedPoint(this, point, false,
                             [this](const KoGePoint3d& p) { return KoDbBlock2PtParameter::setUpdatedEndPoint(p); });
}

Tarn::ErrorStatus KoDbBlockLinearParameter::setUpdatedBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    return placeUpdatedPoint(this, point, true,
                             [this](const KoGePoint3d& p) { return KoDbBlock2PtParameter::setUpdatedBasePoint(p); });
}

// Changes the distance along the line that the updated points already form. With the middle as
// base location both points move; otherwise the updated base stays and setUpdatedEndPoint snaps
// and stores the new end.
Tarn::ErrorStatus KoDbBlockLinearParameter::setUpdatedDistance(double distance)
{
    assertWriteEnabled();
    KoDbImpBlockLinearParameter* imp = linearOf(this);
    KoGeVector3d direction = imp->updatedEndPoint - imp->updatedBasePoint;
    // The fallbacks run from the updated points to the definition points and then to the X axis,
    // so normal() below has a vector with length even when the points of both pairs coincide.
    if (direction.length() <= kBehind)
        direction = imp->definitionEndPoint - imp->definitionBasePoint;
    if (direction.length() <= kBehind)
        direction = KoGeVector3d::kXAxis;
    const KoGeVector3d unit = direction.normal();
    // The middle stays and each end gets half of the snapped distance. For points at 0 and 10 on
    // the X axis and a legal distance of 16, the middle is 5 and the ends move to -3 and 13.
    if (imp->baseLocation == kBaseLocationMiddle) {
        const double total = snapped(valueSet(), distance, definitionDistance());
        const KoGePoint3d middle = imp->updatedBasePoint + (imp->updatedEndPoint - imp->updatedBasePoint) * 0.5;
        imp->updatedBasePoint = middle - unit * (total / 2.0);
        imp->updatedEndPoint = middle + unit * (total / 2.0);
        return Tarn::eOk;
    }
    (void)setUpdatedEndPoint(imp->updatedBasePoint + unit * distance);
    return Tarn::eOk;
}

// Definition points and grips

namespace {

// Turns each grip outward along the parameter. For definition points (0,0) and (10,0) the end grip
// gets (10,0) and the base grip (-10,0). A component without a linear grip is skipped, so this may
// be called with no grip, one or both.
void refreshOrientations(const KoDbBlockLinearParameter* parameter)
{
    for (const KoDbBlockParameter::ParameterComponent component :
         {KoDbBlockParameter::kBase, KoDbBlockParameter::kEnd}) {
        KoDbBlockLinearGrip* grip = nullptr;
        if (parameter->getAssociatedLinearGrip(component, &grip, KoDb::kForWrite) != Tarn::eOk)
            continue;
        const KoGeVector3d along = parameter->definitionEndPoint() - parameter->definitionBasePoint();
        (void)grip->setOrientation(component == KoDbBlockParameter::kBase ? -along : along);
        // Each grip was opened for write by the call above and must be closed before the loop
        // moves on.
        closeResident(grip);
    }
}

} // namespace

Tarn::ErrorStatus KoDbBlockLinearParameter::setDefinitionBasePoint(const KoGePoint3d& point)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::setDefinitionBasePoint(point);
    // One definition point decides the vector for both grips, so both are renewed and not just the
    // one at the point that moved.
    if (status == Tarn::eOk)
        refreshOrientations(this);
    return status;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::setDefinitionEndPoint(const KoGePoint3d& point)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::setDefinitionEndPoint(point);
    if (status == Tarn::eOk)
        refreshOrientations(this);
    return status;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::getAssociatedLinearGrip(ParameterComponent component,
                                                                    KoDbBlockLinearGrip** grip,
                                                                    KoDb::OpenMode mode) const
{
    if (!grip || (component != kBase && component != kEnd))
        return Tarn::eInvalidInput;
    // On success the grip stays open in the requested mode, and closing it falls to the caller.
    KoDbBlockGrip* opened = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(component, &opened, mode);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockLinearGrip::cast(opened);
    // The caller gets a null pointer for a grip of another class and could not close it, so that
    // is done here.
    if (!*grip) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    assertWriteEnabled();
    if (component != kBase && component != kEnd)
        return Tarn::eInvalidInput;
    const KoDbImpBlockLinearParameter* imp = linearOf(this);
    // A component holds one grip at most. The stored id must be 0 before a new grip is made, or
    // the old one would lose its record.
    if (imp->gripIds[static_cast<std::size_t>(component)] != 0)
        return Tarn::eGraphNodeAlreadyExists;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    const bool base = component == kBase;
    auto* grip =
        new KoDbBlockLinearGrip(kodb::messageText(base ? kodb::msg::linearBaseGripName : kodb::msg::linearEndGripName),
                                base ? imp->definitionBasePoint : imp->definitionEndPoint);
    // The graph work is left to addTwoPointGrip, which receives handOverGrip as a callback for the
    // grip it is given.
    const Tarn::ErrorStatus status = addTwoPointGrip(
        this, component, grip, [this](KoDbBlockGrip* made) { return handOverGrip(made); }, gripNodeId);
    // Orientation comes last, because refreshOrientations finds the grip through
    // getAssociatedLinearGrip, which needs it to be registered with the parameter.
    if (status == Tarn::eOk)
        refreshOrientations(this);
    return status;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component)
{
    if (component != kBase && component != kEnd)
        return Tarn::eInvalidInput;
    return KoDbBlock2PtParameter::removeGripFromGraph(graph, component);
}

Tarn::ErrorStatus KoDbBlockLinearParameter::setNumberOfGrips(std::int32_t count)
{
    // Two is the limit because base and end are the only components that addGrip accepts. Within
    // that range the base class does the work.
    if (count < 0 || count > 2)
        return Tarn::eInvalidInput;
    return KoDbBlock2PtParameter::setNumberOfGrips(count);
}

// Connections: only linear grips feed a linear parameter.

Tarn::ErrorStatus KoDbBlockLinearParameter::connectTo(const KoString& name, std::uint32_t otherNodeId,
                                                      const KoString& otherName)
{
    // Both checks come before the base class is asked to connect, so a refused node leaves the
    // connections as they were.
    Tarn::ErrorStatus status = checkFeedingNode(this, otherNodeId, otherName);
    if (status == Tarn::eOk)
        status = checkGripClass(this, otherNodeId, KoDbBlockLinearGrip::desc());
    return status == Tarn::eOk ? KoDbBlock2PtParameter::connectTo(name, otherNodeId, otherName) : status;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                           const KoString& otherName)
{
    const Tarn::ErrorStatus status = checkGripClass(this, otherNodeId, KoDbBlockLinearGrip::desc());
    return status == Tarn::eOk ? KoDbBlock2PtParameter::disconnectFrom(name, otherNodeId, otherName) : status;
}

bool KoDbBlockLinearParameter::connectionAllowed(const KoString& name, std::uint32_t otherNodeId,
                                                 const KoString& otherName) const
{
    return checkGripClass(this, otherNodeId, KoDbBlockLinearGrip::desc()) == Tarn::eOk &&
           KoDbBlock2PtParameter::connectionAllowed(name, otherNodeId, otherName);
}

// Properties

void KoDbBlockLinearParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    const KoDbImpBlockLinearParameter* imp = linearOf(this);
    // The property writes through the UpdatedDistance connection and is read-only while the
    // parameter drives no action. It is appended before the base class properties and so precedes
    // them in the list.
    descriptors.append(quantityDescriptor(imp->distanceName, u"UpdatedDistance", imp->distanceDescription,
                                          imp->valueSet, definitionDistance(), !drivesAnAction(), imp->showProperties,
                                          KoDbBlkParamPropertyDescriptor::kDistance));
    KoDbBlock2PtParameter::getPropertyDescription(descriptors);
}

Tarn::ErrorStatus KoDbBlockLinearParameter::getPropertyValue(const KoString& name, KoDbEvalVariant& value) const
{
    // The name is compared exactly, including case. Any other name goes to the base class, with a
    // default matrix because this overload receives none.
    if (name != linearOf(this)->distanceName)
        return KoDbBlock2PtParameter::getPropertyValue(name, KoGeMatrix3d(), value);
    value = distance();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                             KoDbEvalVariant& value) const
{
    if (name != linearOf(this)->distanceName)
        return KoDbBlock2PtParameter::getPropertyValue(name, transform, value);
    // The distance is kept unscaled and multiplied for the caller. At scale 2 a stored 5 reads as
    // 10, and the setter with a matrix divides 10 back to 5.
    value = distance() * transform.scale();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    if (name != linearOf(this)->distanceName)
        return KoDbBlock2PtParameter::setPropertyValue(name, KoGeMatrix3d(), value);
    // Only a real is accepted; an integer is refused and not converted. The distance that results
    // can still differ from the value, since setUpdatedDistance snaps it to the value set.
    if (value.type() != KoDbEvalVariant::kReal)
        return Tarn::eInvalidInput;
    (void)setUpdatedDistance(value.real());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockLinearParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                             const KoDbEvalVariant& value)
{
    if (name != linearOf(this)->distanceName)
        return KoDbBlock2PtParameter::setPropertyValue(name, transform, value);
    const double scale = transform.scale();
    // The scale has to pass usableScale before the value is divided by it below. The overload
    // without a matrix then does the storing.
    if (value.type() != KoDbEvalVariant::kReal || !usableScale(scale))
        return Tarn::eInvalidInput;
    return setPropertyValue(name, KoDbEvalVariant(value.real() / scale));
}

void KoDbBlockLinearParameter::collectPropertyLabels(KoArray<KoString>& labels) const
{
    labels.append(linearOf(this)->distanceName);
}

KoString KoDbBlockLinearParameter::toolTipText() const
{
    return linearOf(this)->distanceDescription;
}

// The element protocol

Tarn::ErrorStatus KoDbBlockLinearParameter::evaluate(const KoDbEvalContext* context)
{
    // While instance data is being loaded the base class evaluation is skipped altogether, and
    // success is reported.
    if (loadingInstanceData(context))
        return Tarn::eOk;
    return KoDbBlock2PtParameter::evaluate(context);
}

KoRxClass* KoDbBlockLinearParameter::getRxEntity() const
{
    return KoDbBlockLinearParameterEntity::desc();
}

void KoDbBlockLinearParameter::auditAlertState()
{
    KoDbBlock2PtParameter::auditAlertState();
    auditIdleGrips(this, {kBase, kEnd});
}

Tarn::ErrorStatus KoDbBlockLinearParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* linear = KoDbBlockLinearParameterEntity::cast(entity);
    if (!linear)
        return Tarn::eInvalidInput;
    // The base class goes first and the value set last, so that setValueSet measures the
    // definition distance after the base class has synchronized. The first failure ends the
    // copying, but fields already set keep their new values.
    Tarn::ErrorStatus status = KoDbBlock2PtParameter::sync(entity);
    if (status == Tarn::eOk)
        status = setDistanceName(linear->distanceName());
    if (status == Tarn::eOk)
        status = setDistanceDescription(linear->distanceDescription());
    if (status == Tarn::eOk)
        status = setOffset(linear->offset());
    if (status == Tarn::eOk)
        status = setValueSet(linear->valueSet());
    return status;
}

// Filing

Tarn::ErrorStatus KoDbBlockLinearParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    // The fields have no tags here, so zsfInFields must read name, description, offset and value
    // set in this order. valueSet() supplies the refreshed copy, so what is written agrees with
    // the current definition distance.
    const KoDbImpBlockLinearParameter* imp = linearOf(this);
    (void)filer->writeString(imp->distanceName);
    (void)filer->writeString(imp->distanceDescription);
    (void)filer->writeDouble(imp->offset);
    (void)valueSet().zsfOutFieldsHelper(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockLinearParameter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockLinearParameter* imp = linearOf(this);
    (void)filer->readString(imp->distanceName);
    (void)filer->readString(imp->distanceDescription);
    (void)filer->readDouble(&imp->offset);
    (void)imp->valueSet.zsfInFieldsHelper(filer);
    // This comes after the base class fields and the set itself have been read, so the set is
    // matched to the distance of the parameter as it is now.
    imp->valueSet.updateValue(definitionDistance());
    return filer->filerStatus();
}

namespace {

// Writer and reader share these codes. Changing one alters both methods alike, but data already
// written still carries the old code and would no longer be recognized. kGroupValueSet only marks
// where the value set begins; the set's own values follow under other codes.
enum LinearGroup : std::int16_t {
    kGroupDistanceName = 305,
    kGroupDistanceDescription = 306,
    kGroupOffset = 140,
    kGroupValueSet = 307,
};

} // namespace

Tarn::ErrorStatus KoDbBlockLinearParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockLinearParameter* imp = linearOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockLinearParameter");
    (void)filer->writeString(kGroupDistanceName, imp->distanceName);
    (void)filer->writeString(kGroupDistanceDescription, imp->distanceDescription);
    (void)filer->writeDouble(kGroupOffset, imp->offset);
    (void)filer->writeString(kGroupValueSet, u"");
    (void)valueSet().ztxOutFieldsHelper(filer, 96, 141, 142, 143, 175, 144);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockLinearParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlock2PtParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockLinearParameter"))
        return filer->filerStatus();
    KoDbImpBlockLinearParameter* imp = linearOf(this);
    // One bit for each group, 15 when all four were met. A section without the offset leaves 11,
    // and checkRequired below finds bit 4 unset.
    constexpr std::uint32_t kMetName = 1, kMetDescription = 2, kMetOffset = 4, kMetValueSet = 8;
    std::uint32_t met = 0;
    resbuf item{};
    // The four groups may come in any order, and a repeated one overwrites the earlier value. The
    // loop ends at the end of the object, at a failed read or at the first code that is none of
    // the four.
    while (!filer->atEndOfObject()) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype == kGroupDistanceName) {
            // A null string pointer becomes an empty text. The group still counts as met.
            imp->distanceName = item.resval.rstring ? item.resval.rstring : u"";
            met |= kMetName;
        } else if (item.restype == kGroupDistanceDescription) {
            imp->distanceDescription = item.resval.rstring ? item.resval.rstring : u"";
            met |= kMetDescription;
        } else if (item.restype == kGroupOffset) {
            imp->offset = item.resval.rreal;
            met |= kMetOffset;
        } else if (item.restype == kGroupValueSet) {
            // The item just read only announces the set, and its string is not used. The six codes
            // must match those that ztxOutFields passes, in the same order.
            const Tarn::ErrorStatus read = imp->valueSet.ztxInFieldsHelper(filer, 96, 141, 142, 143, 175, 144);
            if (read != Tarn::eOk)
                return read;
            met |= kMetValueSet;
        } else {
            (void)filer->pushBackItem();
            // The item read belongs to whatever follows this section. It has been pushed back
            // above so that the next reader still finds it.
            break;
        }
    }
    // A failed read also leaves the loop without an error of its own, so the filer's status is
    // examined here. Whatever the filer's error was, the caller sees eInvalidResBuf.
    if (filer->filerStatus() != Tarn::eOk)
        return Tarn::eInvalidResBuf;
    const Tarn::ErrorStatus required = checkRequired(filer, met,
                                                     {{kGroupDistanceName, kMetName, true},
                                                      {kGroupDistanceDescription, kMetDescription, true},
                                                      {kGroupOffset, kMetOffset, true},
                                                      {kGroupValueSet, kMetValueSet, true}});
    if (required != Tarn::eOk)
        return required;
    // The set is refreshed only when all four groups were present; an incomplete section returns
    // before this step.
    imp->valueSet.updateValue(definitionDistance());
    return Tarn::eOk;
}

// Services of other code

bool kodbIsABlockLinearParameter(const KoDbObject* object)
{
    // isA compares the exact class, so an object of a class derived from the linear parameter
    // gives false, as does a null pointer.
    return object && object->isA() == KoDbBlockLinearParameter::desc();
}

Tarn::ErrorStatus kodbGetBLPDistanceName(const KoDbObject* object, KoString& name)
{
    // Unlike the exact test above, cast also accepts derived classes. The object must be open for
    // read, which distanceName asserts, and name is left untouched when the object is of another
    // class.
    const auto* linear = KoDbBlockLinearParameter::cast(object);
    if (!linear)
        return Tarn::eInvalidInput;
    name = linear->distanceName();
    return Tarn::eOk;
}

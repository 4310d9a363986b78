// XY parameters: a horizontal and a vertical distance between two points, each snapped to its own value set.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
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

using namespace kodb::dynblocks;

// Derives a horizontal and a vertical distance from a base and an end point, which exist as
// definition, current and updated points. The distances themselves are not stored: setting one
// moves the end point along that coordinate, to the side of the base on which it lies. Updated
// points go through snapCorner, which holds each distance to its value set and drops a move
// against the parameter's direction. Property values are set as updated distances and so take the
// same route. The value sets depend on the definition distances and are refreshed from them
// whenever they are set, read or handed out.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockXYParameter, KoDbBlock2PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKXYPARAMETER",
                                           .appName = u"Plexibase Classes")

namespace {

// The cast holds because the constructor gives the base class this kind of implementation object.
// The result is writable even from a const parameter, which refreshSets makes use of.
KoDbImpBlockXYParameter* xyOf(const KoDbBlockXYParameter* parameter)
{
    return static_cast<KoDbImpBlockXYParameter*>(parameter->imp());
}

// Coordinate differences up to about this size count as none, both when points are compared and
// when a direction is determined.
constexpr double kAgainst = 1e-10;
// The shortest definition distance that can be set as a number. It is coarser than kAgainst, which
// applies when the definition points themselves are set.
constexpr double kTooShort = 1e-6;
// Group codes for the parts of the X set. The Y set has codes of its own, so the two can stand in
// one section without being confused; writing and reading must use the same array for the same
// set.
constexpr std::array<std::int16_t, 6> kXSetCodes = {96, 142, 143, 144, 175, 145};
constexpr std::array<std::int16_t, 6> kYSetCodes = {97, 146, 147, 148, 176, 149};

// The end coordinate d away from the base, on the side where the end now lies.
double alongDirection(double base, double from, double to, double d)
{
    // With base 10, from 10 and to 4, a d of 3 gives 7; with to 15 it gives 13. If from and to are
    // equal, the end goes to the lower side. The base is separate from the direction, so a
    // distance can be laid off from one point while others decide the side.
    return to - from > 0.0 ? base + d : base - d;
}

} // namespace

// Both labels start with default texts. They can be set here because the base class already holds
// the implementation object.
KoDbBlockXYParameter::KoDbBlockXYParameter() : KoDbBlock2PtParameter(new KoDbImpBlockXYParameter(this))
{
    (void)setHorzName(kodb::messageText(kodb::msg::horizontalLabel));
    (void)setVertName(kodb::messageText(kodb::msg::verticalLabel));
}

KoDbBlockXYParameter::KoDbBlockXYParameter(const KoString& name, const KoGePoint3d& basePoint,
                                           const KoGePoint3d& endPoint)
    : KoDbBlockXYParameter()
{
    placeTwoPoints(this, name, basePoint, endPoint);
}

KoDbBlockXYParameter::~KoDbBlockXYParameter() = default;

KoString KoDbBlockXYParameter::horzName() const
{
    assertReadEnabled();
    return xyOf(this)->horzName;
}

// The label is kept unless checkNewLabel accepts the new one. It is also the name of the
// horizontal property, so a change renames that property.
Tarn::ErrorStatus KoDbBlockXYParameter::setHorzName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkNewLabel(xyOf(this)->horzName, name);
    if (checked == Tarn::eOk)
        xyOf(this)->horzName = name;
    return checked;
}

KoString KoDbBlockXYParameter::vertName() const
{
    assertReadEnabled();
    return xyOf(this)->vertName;
}

Tarn::ErrorStatus KoDbBlockXYParameter::setVertName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkNewLabel(xyOf(this)->vertName, name);
    if (checked == Tarn::eOk)
        xyOf(this)->vertName = name;
    return checked;
}

KoString KoDbBlockXYParameter::horzDescription() const
{
    assertReadEnabled();
    return xyOf(this)->horzDescription;
}

Tarn::ErrorStatus KoDbBlockXYParameter::setHorzDescription(const KoString& description)
{
    assertWriteEnabled();
    xyOf(this)->horzDescription = description;
    // The stored tool tip is made from both descriptions, so a change to either one must empty it;
    // otherwise the old text would live on.
    xyOf(this)->toolTip.setEmpty();
    return Tarn::eOk;
}

KoString KoDbBlockXYParameter::vertDescription() const
{
    assertReadEnabled();
    return xyOf(this)->vertDescription;
}

Tarn::ErrorStatus KoDbBlockXYParameter::setVertDescription(const KoString& description)
{
    assertWriteEnabled();
    xyOf(this)->vertDescription = description;
    xyOf(this)->toolTip.setEmpty();
    return Tarn::eOk;
}

// Distances

double KoDbBlockXYParameter::horzDistance() const
{
    assertReadEnabled();
    // The distance has no sign: a base at 8 and an end at 3 give 5. Which side the end lies on can
    // only be learned from the points, as the setters do.
    return std::fabs(xyOf(this)->endPoint.x - xyOf(this)->basePoint.x);
}

double KoDbBlockXYParameter::vertDistance() const
{
    assertReadEnabled();
    return std::fabs(xyOf(this)->endPoint.y - xyOf(this)->basePoint.y);
}

double KoDbBlockXYParameter::updatedHorzDistance() const
{
    assertReadEnabled();
    return std::fabs(xyOf(this)->updatedEndPoint.x - xyOf(this)->updatedBasePoint.x);
}

double KoDbBlockXYParameter::updatedVertDistance() const
{
    assertReadEnabled();
    return std::fabs(xyOf(this)->updatedEndPoint.y - xyOf(this)->updatedBasePoint.y);
}

// The value sets are refreshed with this distance, and snapCorner passes it along when it asks
// whether a horizontal distance is legal.
double KoDbBlockXYParameter::definitionHorzDistance() const
{
    assertReadEnabled();
    return std::fabs(xyOf(this)->definitionEndPoint.x - xyOf(this)->definitionBasePoint.x);
}

double KoDbBlockXYParameter::definitionVertDistance() const
{
    assertReadEnabled();
    return std::fabs(xyOf(this)->definitionEndPoint.y - xyOf(this)->definitionBasePoint.y);
}

// Moves only the x of the end point and keeps y and z. With the base at 2 and the end at 10, a
// distance of 5 puts the end at 7.
Tarn::ErrorStatus KoDbBlockXYParameter::setHorzDistance(double distance)
{
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    KoGePoint3d end = imp->endPoint;
    end.x = alongDirection(imp->basePoint.x, imp->basePoint.x, imp->endPoint.x, distance);
    (void)setEndPoint(end);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockXYParameter::setVertDistance(double distance)
{
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    KoGePoint3d end = imp->endPoint;
    end.y = alongDirection(imp->basePoint.y, imp->basePoint.y, imp->endPoint.y, distance);
    (void)setEndPoint(end);
    return Tarn::eOk;
}

// The distance is laid off from the updated base, but the side comes from the current points. With
// the current base at 0, the current end at 10 and the updated base at 2, a distance of 5 asks for
// an updated end at 7. setUpdatedEndPoint may then snap that to another legal value.
Tarn::ErrorStatus KoDbBlockXYParameter::setUpdatedHorzDistance(double distance)
{
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    KoGePoint3d end = imp->updatedEndPoint;
    end.x = alongDirection(imp->updatedBasePoint.x, imp->basePoint.x, imp->endPoint.x, distance);
    (void)setUpdatedEndPoint(end);
    return Tarn::eOk;
}

// Only y is changed here, but the whole point goes through snapCorner, so the horizontal distance
// is held to its value set as well.
Tarn::ErrorStatus KoDbBlockXYParameter::setUpdatedVertDistance(double distance)
{
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    KoGePoint3d end = imp->updatedEndPoint;
    end.y = alongDirection(imp->updatedBasePoint.y, imp->basePoint.y, imp->endPoint.y, distance);
    (void)setUpdatedEndPoint(end);
    return Tarn::eOk;
}

// A distance shorter than kTooShort, of either sign, is refused before the points are touched. A
// longer negative one turns the end to the other side: with the base at 0 and the end at 10, a
// distance of -4 puts the end at -4.
Tarn::ErrorStatus KoDbBlockXYParameter::setDefinitionHorzDistance(double distance)
{
    if (std::fabs(distance) < kTooShort)
        return Tarn::eMustBeNonZero;
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    KoGePoint3d end = imp->definitionEndPoint;
    end.x = alongDirection(imp->definitionBasePoint.x, imp->definitionBasePoint.x, imp->definitionEndPoint.x, distance);
    (void)setDefinitionEndPoint(end);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockXYParameter::setDefinitionVertDistance(double distance)
{
    if (std::fabs(distance) < kTooShort)
        return Tarn::eMustBeNonZero;
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    KoGePoint3d end = imp->definitionEndPoint;
    end.y = alongDirection(imp->definitionBasePoint.y, imp->definitionBasePoint.y, imp->definitionEndPoint.y, distance);
    (void)setDefinitionEndPoint(end);
    return Tarn::eOk;
}

double KoDbBlockXYParameter::XOffset() const
{
    assertReadEnabled();
    return xyOf(this)->xOffset;
}

Tarn::ErrorStatus KoDbBlockXYParameter::setXOffset(double offset)
{
    assertWriteEnabled();
    xyOf(this)->xOffset = offset;
    return Tarn::eOk;
}

double KoDbBlockXYParameter::YOffset() const
{
    assertReadEnabled();
    return xyOf(this)->yOffset;
}

Tarn::ErrorStatus KoDbBlockXYParameter::setYOffset(double offset)
{
    assertWriteEnabled();
    xyOf(this)->yOffset = offset;
    return Tarn::eOk;
}

namespace {

// Gives both stored sets the definition distances of the moment. Whoever replaces or reads a set
// must call this afterwards, since a set arrives with the value it had at its source.
void refreshSets(const KoDbBlockXYParameter* parameter)
{
    xyOf(parameter)->xValueSet.updateValue(parameter->definitionHorzDistance());
    xyOf(parameter)->yValueSet.updateValue(parameter->definitionVertDistance());
}

} // namespace

KoDbBlockParamValueSet KoDbBlockXYParameter::xValueSet() const
{
    assertReadEnabled();
    // A copy is refreshed and not the stored set, so the answer fits the present definition points
    // while the object is open for reading only. Changes to the copy reach the parameter only
    // through setXValueSet.
    KoDbBlockParamValueSet set = xyOf(this)->xValueSet;
    set.updateValue(definitionHorzDistance());
    return set;
}

// The set is stored first and refreshed after, so that the value it brought along gives way to
// this parameter's own definition distance.
Tarn::ErrorStatus KoDbBlockXYParameter::setXValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    xyOf(this)->xValueSet = valueSet;
    refreshSets(this);
    return Tarn::eOk;
}

KoDbBlockParamValueSet KoDbBlockXYParameter::yValueSet() const
{
    assertReadEnabled();
    KoDbBlockParamValueSet set = xyOf(this)->yValueSet;
    set.updateValue(definitionVertDistance());
    return set;
}

Tarn::ErrorStatus KoDbBlockXYParameter::setYValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    xyOf(this)->yValueSet = valueSet;
    refreshSets(this);
    return Tarn::eOk;
}

// Points

namespace {

// One coordinate is enough, because each distance needs a length of its own. The points (0, 0) and
// (5, 0) are too close although they lie 5 apart. z is not looked at.
bool tooClose(const KoGePoint3d& a, const KoGePoint3d& b)
{
    return std::fabs(a.x - b.x) < kAgainst || std::fabs(a.y - b.y) < kAgainst;
}

// The direction of one coordinate: where the end lies from the base now, or in the definition.
bool positive(double base, double end, double definitionBase, double definitionEnd)
{
    // The present points decide as long as they differ; if they coincide, the definition does.
    // With base and end both at 5 now and a definition from 0 to -3, the difference used is -3 and
    // the direction is negative.
    const double now = end - base;
    return (std::fabs(now) <= kAgainst ? definitionEnd - definitionBase : now) > 0.0;
}

// Moves one updated point to p with each coordinate's distance from the other point snapped; false when p lies
// against the parameter's direction.
bool snapCorner(const KoDbBlockXYParameter* parameter, const KoGePoint3d& p, bool movingBase, KoGePoint3d& result)
{
    const KoDbImpBlockXYParameter* imp = xyOf(parameter);
    // The distances are measured from the updated point that stays, not from the current one.
    const KoGePoint3d& fixed = movingBase ? imp->updatedEndPoint : imp->updatedBasePoint;
    const bool xPositive =
        positive(imp->basePoint.x, imp->endPoint.x, imp->definitionBasePoint.x, imp->definitionEndPoint.x);
    const bool yPositive =
        positive(imp->basePoint.y, imp->endPoint.y, imp->definitionBasePoint.y, imp->definitionEndPoint.y);
    // Turns the difference into end minus base whichever point moves. For a base moved to 2 with
    // the end at 10, -1 * (2 - 10) gives 8.
    const double sign = movingBase ? -1.0 : 1.0;
    double dx = sign * (p.x - fixed.x);
    double dy = sign * (p.y - fixed.y);
    // After these two turns a positive value means the proper side and a negative one the wrong
    // side, whatever the direction of the parameter.
    if (!xPositive)
        dx = -dx;
    if (!yPositive)
        dy = -dy;
    // One coordinate on the wrong side is enough to refuse the whole move. The tolerance lets the
    // points share a coordinate, so a distance of 0 gets as far as the value set.
    if (dx < -kAgainst || dy < -kAgainst)
        return false;
    // Starts from the point as given, so z and any coordinate whose distance is legal remain
    // exactly as they came and are not recomputed.
    result = p;
    const KoDbBlockParamValueSet xSet = parameter->xValueSet();
    const double horizontal = parameter->definitionHorzDistance();
    if (!xSet.valueIsLegal(dx, horizontal)) {
        dx = xSet.closestLegalValue(dx, horizontal);
        // Takes both turns back. With a base moving against an end at 10 in positive direction and
        // a distance of 8 snapped to 6, the result is 10 + -1 * 6 = 4, which lies 6 from the end.
        result.x = fixed.x + sign * (xPositive ? dx : -dx);
    }
    const KoDbBlockParamValueSet ySet = parameter->yValueSet();
    const double vertical = parameter->definitionVertDistance();
    if (!ySet.valueIsLegal(dy, vertical)) {
        dy = ySet.closestLegalValue(dy, vertical);
        result.y = fixed.y + sign * (yPositive ? dy : -dy);
    }
    return true;
}

} // namespace

// Checked against the definition end as it is now, so neither definition distance can vanish this
// way. When both points are to move, the position between the two calls must pass as well: from
// (0, 0) and (5, 5), the base cannot go to (5, 5) before the end has left.
Tarn::ErrorStatus KoDbBlockXYParameter::setDefinitionBasePoint(const KoGePoint3d& point)
{
    if (tooClose(point, xyOf(this)->definitionEndPoint))
        return Tarn::eMustBePositive;
    return KoDbBlock2PtParameter::setDefinitionBasePoint(point);
}

Tarn::ErrorStatus KoDbBlockXYParameter::setDefinitionEndPoint(const KoGePoint3d& point)
{
    if (tooClose(point, xyOf(this)->definitionBasePoint))
        return Tarn::eMustBePositive;
    return KoDbBlock2PtParameter::setDefinitionEndPoint(point);
}

// A move against the parameter's direction is dropped and answered with eOk, so the updated base
// stays where it was. A caller that needs to know whether the point moved must compare it.
Tarn::ErrorStatus KoDbBlockXYParameter::setUpdatedBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoGePoint3d snapped;
    if (!snapCorner(this, point, true, snapped))
        return Tarn::eOk;
    return KoDbBlock2PtParameter::setUpdatedBasePoint(snapped);
}

// The setters for the updated distances end here, and through them the property values, so these
// are snapped like a point that is given directly.
Tarn::ErrorStatus KoDbBlockXYParameter::setUpdatedEndPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoGePoint3d snapped;
    if (!snapCorner(this, point, false, snapped))
        return Tarn::eOk;
    return KoDbBlock2PtParameter::setUpdatedEndPoint(snapped);
}

// Grips and connections

Tarn::ErrorStatus KoDbBlockXYParameter::getAssociatedXYGrip(ParameterComponent component, KoDbBlockXYGrip** grip,
                                                            KoDb::OpenMode mode) const
{
    if (!grip)
        return Tarn::eInvalidInput;
    KoDbBlockGrip* opened = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(component, &opened, mode);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockXYGrip::cast(opened);
    // With a grip of another class the caller gets a null pointer and could not close what was
    // opened, so it is closed here.
    if (!*grip) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockXYParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    assertWriteEnabled();
    // Must come before the lookups below, because the component serves as an index into the grip
    // ids and the names.
    if (component < kBase || component > kEndXBaseY)
        return Tarn::eInvalidInput;
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    // Each component takes one grip at most; an id other than 0 shows that the place is filled.
    if (imp->gripIds[static_cast<std::size_t>(component)] != 0)
        return Tarn::eGraphNodeAlreadyExists;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    // Indexed by component, so the names must keep the order of the components from kBase to
    // kEndXBaseY.
    static constexpr kodb::MessageId kNames[] = {kodb::msg::linearBaseGripName, kodb::msg::linearEndGripName,
                                                 kodb::msg::cornerGripName, kodb::msg::otherCornerGripName};
    // Created only after all the checks, so a refusal leaves no grip behind. Its place is worked
    // out from the definition points, not from the updated ones.
    auto* grip = new KoDbBlockXYGrip(kodb::messageText(kNames[component]),
                                     componentPlace(component, imp->definitionBasePoint, imp->definitionEndPoint));
    return addTwoPointGrip(
        this, component, grip, [this](KoDbBlockGrip* made) { return handOverGrip(made); }, gripNodeId);
}

Tarn::ErrorStatus KoDbBlockXYParameter::connectTo(const KoString& name, std::uint32_t otherNodeId,
                                                  const KoString& otherName)
{
    // Both checks come before the base class makes the connection, so a refused node leaves the
    // parameter's connections as they were. The class check is the same one that disconnectFrom
    // and connectionAllowed use.
    Tarn::ErrorStatus status = checkFeedingNode(this, otherNodeId, otherName);
    if (status == Tarn::eOk)
        status = checkGripClass(this, otherNodeId, KoDbBlockXYGrip::desc());
    return status == Tarn::eOk ? KoDbBlock2PtParameter::connectTo(name, otherNodeId, otherName) : status;
}

Tarn::ErrorStatus KoDbBlockXYParameter::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                       const KoString& otherName)
{
    const Tarn::ErrorStatus status = checkGripClass(this, otherNodeId, KoDbBlockXYGrip::desc());
    return status == Tarn::eOk ? KoDbBlock2PtParameter::disconnectFrom(name, otherNodeId, otherName) : status;
}

bool KoDbBlockXYParameter::connectionAllowed(const KoString& name, std::uint32_t otherNodeId,
                                             const KoString& otherName) const
{
    // The base class is asked only about nodes that have passed the check against KoDbBlockXYGrip.
    return checkGripClass(this, otherNodeId, KoDbBlockXYGrip::desc()) == Tarn::eOk &&
           KoDbBlock2PtParameter::connectionAllowed(name, otherNodeId, otherName);
}

// Properties

void KoDbBlockXYParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    // Both distances are offered as read-only while the parameter drives no action.
    const bool readOnly = !drivesAnAction();
    // The horizontal property comes first, then the vertical one, then those of the base class.
    // Both lead to the connections for the updated distances, the same values that
    // setPropertyValue changes.
    descriptors.append(quantityDescriptor(imp->horzName, u"UpdatedDistanceX", imp->horzDescription, imp->xValueSet,
                                          definitionHorzDistance(), readOnly, imp->showProperties,
                                          KoDbBlkParamPropertyDescriptor::kDistance));
    descriptors.append(quantityDescriptor(imp->vertName, u"UpdatedDistanceY", imp->vertDescription, imp->yValueSet,
                                          definitionVertDistance(), readOnly, imp->showProperties,
                                          KoDbBlkParamPropertyDescriptor::kDistance));
    KoDbBlock2PtParameter::getPropertyDescription(descriptors);
}

Tarn::ErrorStatus KoDbBlockXYParameter::getPropertyValue(const KoString& name, KoDbEvalVariant& value) const
{
    // A default matrix is the identity, with a scale of 1, so the distance comes back unscaled.
    return getPropertyValue(name, KoGeMatrix3d(), value);
}

Tarn::ErrorStatus KoDbBlockXYParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                         KoDbEvalVariant& value) const
{
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    // The vertical label is tested first, and setPropertyValue goes by the same order, so reading
    // and setting agree on which distance a name means. A distance of 5 under a scale of 2 is
    // given as 10.
    if (name == imp->vertName)
        value = vertDistance() * transform.scale();
    else if (name == imp->horzName)
        value = horzDistance() * transform.scale();
    else
        return KoDbBlock2PtParameter::getPropertyValue(name, transform, value);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockXYParameter::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    const bool vertical = name == imp->vertName;
    if (!vertical && name != imp->horzName)
        return KoDbBlock2PtParameter::setPropertyValue(name, KoGeMatrix3d(), value);
    if (value.type() != KoDbEvalVariant::kReal)
        return Tarn::eInvalidInput;
    // Sets the updated distance, whereas getPropertyValue reads the current one.
    return vertical ? setUpdatedVertDistance(value.real()) : setUpdatedHorzDistance(value.real());
}

Tarn::ErrorStatus KoDbBlockXYParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                         const KoDbEvalVariant& value)
{
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    // Names of the base class go on with the transform and the value untouched, so that the
    // scaling is left to it.
    if (name != imp->vertName && name != imp->horzName)
        return KoDbBlock2PtParameter::setPropertyValue(name, transform, value);
    const double scale = transform.scale();
    // The scale is checked before it is used as a divisor, and the type before the value is read
    // as a real number.
    if (value.type() != KoDbEvalVariant::kReal || !usableScale(scale))
        return Tarn::eInvalidInput;
    // Divides where getPropertyValue multiplies: 10 under a scale of 2 is set as 5. The overload
    // without a transform then finds the distance by its label.
    return setPropertyValue(name, KoDbEvalVariant(value.real() / scale));
}

void KoDbBlockXYParameter::collectPropertyLabels(KoArray<KoString>& labels) const
{
    labels.append(xyOf(this)->horzName);
    labels.append(xyOf(this)->vertName);
}

KoString KoDbBlockXYParameter::toolTipText() const
{
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    return twoLineToolTip(imp->toolTip, imp->horzDescription, imp->vertDescription);
}

// The element protocol

Tarn::ErrorStatus KoDbBlockXYParameter::evaluate(const KoDbEvalContext* context)
{
    // While instance data are being loaded the base class's evaluation is left out, and the
    // parameter reports success without doing anything.
    if (loadingInstanceData(context))
        return Tarn::eOk;
    return KoDbBlock2PtParameter::evaluate(context);
}

KoRxClass* KoDbBlockXYParameter::getRxEntity() const
{
    return KoDbBlockXYParameterEntity::desc();
}

void KoDbBlockXYParameter::auditAlertState()
{
    KoDbBlock2PtParameter::auditAlertState();
    // Lists the same four components that addGrip accepts; a component added there belongs here
    // too.
    auditIdleGrips(this, {kBase, kEnd, kBaseXEndY, kEndXBaseY});
}

Tarn::ErrorStatus KoDbBlockXYParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* xy = KoDbBlockXYParameterEntity::cast(entity);
    if (!xy)
        return Tarn::eInvalidInput;
    // The steps form a chain in which each one runs only if those before it succeeded. The first
    // failure is returned, and what was taken over before it stays.
    Tarn::ErrorStatus status = KoDbBlock2PtParameter::sync(entity);
    if (status == Tarn::eOk)
        status = setVertName(xy->vertName());
    if (status == Tarn::eOk)
        status = setHorzName(xy->horzName());
    if (status == Tarn::eOk)
        status = setVertDescription(xy->vertDescription());
    if (status == Tarn::eOk)
        status = setHorzDescription(xy->horzDescription());
    // Goes through the ordinary setter, so a distance shorter than kTooShort in the entity ends
    // the synchronization with eMustBeNonZero.
    if (status == Tarn::eOk)
        status = setDefinitionVertDistance(xy->definitionVertDistance());
    if (status == Tarn::eOk)
        status = setDefinitionHorzDistance(xy->definitionHorzDistance());
    if (status == Tarn::eOk)
        status = setXOffset(xy->XOffset());
    if (status == Tarn::eOk)
        status = setYOffset(xy->YOffset());
    // The sets follow the definition distances because storing a set refreshes both from those
    // distances.
    if (status == Tarn::eOk)
        status = setXValueSet(xy->xValueSet());
    if (status == Tarn::eOk)
        status = setYValueSet(xy->yValueSet());
    return status;
}

// Filing

Tarn::ErrorStatus KoDbBlockXYParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfOutFields(filer);
    // Filers that carry no plain fields get only the base class's share, since everything written
    // below is plain data.
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    // Read back by position in zsfInFields: the vertical texts come before the horizontal ones,
    // but X comes before Y for the offsets and the sets. The sets are taken through their getters,
    // so they are filed with up-to-date values.
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    (void)filer->writeString(imp->vertName);
    (void)filer->writeString(imp->horzName);
    (void)filer->writeString(imp->vertDescription);
    (void)filer->writeString(imp->horzDescription);
    (void)filer->writeDouble(imp->xOffset);
    (void)filer->writeDouble(imp->yOffset);
    (void)xValueSet().zsfOutFieldsHelper(filer);
    (void)yValueSet().zsfOutFieldsHelper(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockXYParameter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfInFields(filer);
    // This class holds no ids of its own beyond the base class, so a filer that translates ids has
    // nothing more to do and the fields keep their values.
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockXYParameter* imp = xyOf(this);
    (void)filer->readString(imp->vertName);
    (void)filer->readString(imp->horzName);
    (void)filer->readString(imp->vertDescription);
    (void)filer->readString(imp->horzDescription);
    imp->toolTip.setEmpty();
    (void)filer->readDouble(&imp->xOffset);
    (void)filer->readDouble(&imp->yOffset);
    (void)imp->xValueSet.zsfInFieldsHelper(filer);
    (void)imp->yValueSet.zsfInFieldsHelper(filer);
    // Puts the definition distances of this object into the sets, whatever values were filed with
    // them.
    refreshSets(this);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockXYParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockXYParameter* imp = xyOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockXYParameter");
    (void)filer->writeString(305, imp->vertName);
    (void)filer->writeString(306, imp->horzName);
    (void)filer->writeString(307, imp->vertDescription);
    (void)filer->writeString(308, imp->horzDescription);
    (void)filer->writeDouble(141, imp->xOffset);
    (void)filer->writeDouble(140, imp->yOffset);
    // The Y set goes under 309 and the X set under 410, each with the code array that ztxInFields
    // names for it.
    writeValueSet(filer, 309, yValueSet(), kYSetCodes);
    writeValueSet(filer, 410, xValueSet(), kXSetCodes);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockXYParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlock2PtParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockXYParameter"))
        return filer->filerStatus();
    KoDbImpBlockXYParameter* imp = xyOf(this);
    imp->toolTip.setEmpty();
    // Gathers one bit for each field found, which checkRequired then compares with the fields that
    // must be there.
    std::uint32_t met = 0;
    // Each field has its own bit, from 1 to 128. The X set is listed under two codes with the same
    // bit 64, so a section may bring it under 410 or 310 and meets the requirement either way;
    // ztxOutFields writes 410.
    const Tarn::ErrorStatus read =
        readKindSection(filer,
                        {{.code = 305, .bit = 1, .text = &imp->vertName},
                         {.code = 306, .bit = 2, .text = &imp->horzName},
                         {.code = 307, .bit = 4, .text = &imp->vertDescription},
                         {.code = 308, .bit = 8, .text = &imp->horzDescription},
                         {.code = 140, .bit = 16, .real = &imp->yOffset},
                         {.code = 141, .bit = 32, .real = &imp->xOffset},
                         {.code = 410, .bit = 64, .set = &imp->xValueSet, .setCodes = kXSetCodes},
                         {.code = 310, .bit = 64, .set = &imp->xValueSet, .setCodes = kXSetCodes},
                         {.code = 309, .bit = 128, .set = &imp->yValueSet, .setCodes = kYSetCodes}},
                        met);
    if (read != Tarn::eOk)
        return read;
    // A complete section gives 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 = 255. Without the Y offset,
    // code 140, it comes to 239, and the missing bit 16 shows which field is absent.
    const Tarn::ErrorStatus required = checkRequired(filer, met,
                                                     {{305, 1, true},
                                                      {306, 2, true},
                                                      {307, 4, true},
                                                      {308, 8, true},
                                                      {140, 16, true},
                                                      {141, 32, true},
                                                      {410, 64, true},
                                                      {309, 128, true}});
    if (required != Tarn::eOk)
        return required;
    // Done only after the section has proved complete, when both sets have been read and can take
    // on the definition distances.
    refreshSets(this);
    return Tarn::eOk;
}

// The dynamic dimensions of a dynamic block reference's grips: made along the grip's parameter while it is hovered
// or dragged, kept in step as it moves, and turned into a move of the grip when the user types a value into one.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/symbols/views/current_ucs.h>

#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "parametric/dynblocks/grips/grip_display.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

using kodb::dynblocks::closeResident;

namespace {

constexpr const char16_t* kGraphKey = u"TARN_ENHANCEDBLOCK";
// Index that marks the angle dimension. A polar parameter has two dimensions, so the index decides
// whether a typed number is read as a distance (0) or as an angle (1). On an XY parameter index 1
// is simply the second side.
constexpr std::int32_t kAngleDimension = 1;
constexpr double kAngleTolerance = 1e-6;

struct UcsAxes
{
    KoGeVector3d x = KoGeVector3d::kXAxis;
    KoGeVector3d y = KoGeVector3d::kYAxis;
};

// Falls back to the world axes when no UCS matrix is available. Both axes are normalised because
// callers multiply them by lengths and compare dot products against zero.
UcsAxes ucsAxes(const KoDbDatabase* database)
{
    UcsAxes axes;
    KoGeMatrix3d ucs;
    if (kodbUcsMatrix(ucs, database)) {
        axes.x = (ucs * KoGeVector3d::kXAxis).normal();
        axes.y = (ucs * KoGeVector3d::kYAxis).normal();
    }
    return axes;
}

// Guards normal() against a zero-length vector. An empty fallback gives a zero vector, which lets
// a degenerate direction drop out of a sum.
KoGeVector3d unitOr(const KoGeVector3d& vector, const KoGeVector3d& fallback)
{
    return vector.isZeroLength() ? fallback : vector.normal();
}

// The side to which a dimension between two points is set out, in the plane of the normal: the user's y axis for a
// line along the user's x axis, the negated x axis for one along the y axis, else the perpendicular turned away
// from the x axis.
KoGeVector3d dimensionSide(const KoGeVector3d& along, const KoGeVector3d& normal, const UcsAxes& ucs)
{
    if (along.isZeroLength())
        return ucs.y;
    if (along.isParallelTo(ucs.x))
        return ucs.y;
    if (along.isParallelTo(ucs.y))
        return -ucs.x;
    // Both directions of the same line end on the same side. With normal Z and the world UCS,
    // (1,1,0) gives (-1,1,0), which is kept; (-1,-1,0) gives (1,-1,0), whose x is positive, so it
    // is flipped to the same vector.
    KoGeVector3d side = normal.crossProduct(along);
    // The cross product vanishes when the line runs along the normal itself, so there is no
    // perpendicular in the plane to choose.
    if (side.isZeroLength())
        return ucs.y;
    side = side.normal();
    return side.dotProduct(ucs.x) > 0.0 ? -side : side;
}

// The point of an angular dimension's arc: out from the centre along the bisector of its two legs.
KoGePoint3d arcPointOf(const KoGePoint3d& centre, const KoGePoint3d& first, const KoGePoint3d& second, double reach)
{
    // Adding unit vectors, not the raw legs, keeps the longer leg from pulling the bisector
    // towards itself. Legs along x and y with a reach of 3 give centre + (2.12, 2.12). Opposite
    // legs cancel, and the result is then the centre itself.
    const KoGeVector3d sum = unitOr(first - centre, {}) + unitOr(second - centre, {});
    return centre + unitOr(sum, {}) * reach;
}

// A grip of the reference, its two-point parameter and their points in the reference's frame.
struct GripOnReference
{
    KoDbBlockRefContext context;
    KoDbBlockGrip* grip = nullptr;
    KoDbBlock2PtParameter* parameter = nullptr;
    KoGePoint3d base;
    KoGePoint3d end;
    KoGePoint3d blockBase;
    KoGePoint3d blockEnd;

    // Opens the grip and then its parameter for read. Any failure leaves parameter null, so
    // callers must check usable() before they touch the points.
    GripOnReference(KoDbBlockReference* reference, std::uint32_t gripNode, const KoGeMatrix3d& toWorld)
        : context(reference, kGraphKey)
    {
        if (!context.isEnhancedBlock())
            return;
        KoDbObject* node = nullptr;
        if (context.getNodeObject(gripNode, KoDb::kForRead, node) != Tarn::eOk)
            return;
        grip = KoDbBlockGrip::cast(node);
        if (!grip) {
            // The failed cast leaves grip null, so the destructor could not release this node; it
            // has to be closed here. The same holds for the parameter below.
            closeResident(node);
            return;
        }
        KoDbBlockParameter* opened = nullptr;
        if (grip->getAssociatedParameter(&opened, KoDb::kForRead) != Tarn::eOk)
            return;
        parameter = KoDbBlock2PtParameter::cast(opened);
        if (!parameter) {
            closeResident(opened);
            return;
        }
        blockBase = parameter->basePoint();
        blockEnd = parameter->endPoint();
        base = toWorld * blockBase;
        end = toWorld * blockEnd;
    }
    GripOnReference(const GripOnReference&) = delete;
    GripOnReference& operator=(const GripOnReference&) = delete;
    // Also runs after the constructor's early returns, when one or both pointers are still null.
    // The body runs before the members are destroyed, so both objects are closed while the context
    // still exists.
    ~GripOnReference()
    {
        closeResident(parameter);
        closeResident(grip);
    }
    // Coincident points are refused as well, because the direction from base to end is normalised
    // later and would not exist.
    bool usable() const { return parameter != nullptr && !base.isEqualTo(end); }
    // Point that fixes the zero direction of the angle, in world space. Parameters that are
    // neither rotation nor polar have none and yield the base point.
    KoGePoint3d baseAnglePoint(const KoGeMatrix3d& toWorld) const
    {
        if (const auto* rotation = KoDbBlockRotationParameter::cast(parameter))
            return toWorld * rotation->baseAnglePoint();
        if (const auto* polar = KoDbBlockPolarParameter::cast(parameter))
            return toWorld * polar->baseAnglePoint();
        return base;
    }
};

// What a dynamic dimension carries for its value callback: the grip node, the grip size and which of the grip's
// dimensions it is.
struct DimensionRole
{
    std::uint32_t gripNode = 0;
    double gripSize = 1.0;
    std::int32_t index = 0;
};

// Reads back what buildGripDimensions passed at creation. The data pointer is never dereferenced:
// it is the grip's node number stored as an integer, so there is nothing to free behind it.
DimensionRole roleOf(const KoDbDimData* record)
{
    DimensionRole role;
    if (const KoDimAppData* data = record ? record->appData() : nullptr) {
        role.gripNode = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data->data()));
        role.gripSize = data->value();
        role.index = data->kind();
    }
    return role;
}

KoGeVector3d applyTypedValue(KoDbDimData* record, KoDbEntity* entity, double value, const KoGeVector3d& offset);

// Moves the grip's point to P: the parameter's node is made active and given the displacement in block space.
KoGeVector3d moveTo(GripOnReference& on, const KoGeMatrix3d& toWorld, bool movesBase, const KoGePoint3d& target)
{
    KoGeMatrix3d toBlock;
    if (toWorld.inverse(toBlock) != Tarn::eOk)
        return KoGeVector3d();
    const KoGePoint3d old = movesBase ? on.blockBase : on.blockEnd;
    // The property takes a displacement, not a position. If the point is at (2,0,0) in block space
    // and the target maps to (5,0,0), the value set below is (3,0,0).
    const KoGeVector3d displacement = toBlock * target - old;
    // The parameter's node has to be active first, since the evaluation below starts from the
    // active node.
    if (on.context.makeNodeActive(on.parameter->nodeId()) != Tarn::eOk)
        return KoGeVector3d();
    (void)on.context.setPropertyValue(KoString(movesBase ? u"2PTBASE" : u"2PTEND"),
                                      KoDbEvalVariant(KoGePoint3d::kOrigin + displacement));
    (void)on.context.evaluateActiveNode();
    // World-space displacement. The points in the helper were read before the evaluation, so this
    // is measured from the old position.
    return target - (movesBase ? on.base : on.end);
}

// Value callback shared by all the dimensions made here. It reopens the grip from the node number
// in the record, computes where the grip's point must lie for the typed value, and hands that to
// moveTo. A zero vector means that nothing was moved.
KoGeVector3d applyTypedValue(KoDbDimData* record, KoDbEntity* entity, double value, const KoGeVector3d&)
{
    auto* reference = KoDbBlockReference::cast(entity);
    if (!record || !reference)
        return KoGeVector3d();
    const DimensionRole role = roleOf(record);
    const KoGeMatrix3d toWorld = reference->blockTransform();
    GripOnReference on(reference, role.gripNode, toWorld);
    if (!on.usable())
        return KoGeVector3d();
    KoDbBlockParameter::ParameterComponent component{};
    if (on.grip->getAssociatedParameterComponent(component) != Tarn::eOk)
        return KoGeVector3d();
    // Here 0 is the base point and 1 the end point. On an XY parameter 2 is the corner with the
    // base's x and the end's y, and 3 the corner with the end's x and the base's y.
    const int part = static_cast<int>(component);
    const KoGePoint3d& b = on.base;
    const KoGePoint3d& e = on.end;
    double t = value;

    if (KoDbBlockXYParameter::cast(on.parameter)) {
        const KoGePoint3d c1 = toWorld * KoGePoint3d(on.blockEnd.x, on.blockBase.y, 0.0);
        const KoGePoint3d c2 = toWorld * KoGePoint3d(on.blockBase.x, on.blockEnd.y, 0.0);
        // Index 0 is the x distance. With base (0,0), end (4,3) and 6 typed at the end grip, c2 is
        // (0,3) and the end goes to (6,3). At the base grip, c1 is (4,0) and the base goes to
        // (-2,0). Measuring from a corner leaves the other coordinate unchanged.
        if (role.index == 0) {
            if (part == 1 || part == 3)
                return moveTo(on, toWorld, false, c2 + unitOr(e - c2, KoGeVector3d::kXAxis) * t);
            if (part == 0 || part == 2)
                return moveTo(on, toWorld, true, c1 + unitOr(b - c1, -KoGeVector3d::kXAxis) * t);
            return KoGeVector3d();
        }
        // Index 1 is the y distance. With the same points and 5 typed, the end goes to (4,5), or
        // the base to (0,-2). Corner 2 moves the end here although it moves the base for x,
        // because it shares one coordinate with each point.
        if (part == 1 || part == 2)
            return moveTo(on, toWorld, false, c1 + unitOr(e - c1, KoGeVector3d::kYAxis) * t);
        if (part == 0 || part == 3)
            return moveTo(on, toWorld, true, c2 + unitOr(c1 - e, -KoGeVector3d::kYAxis) * t);
        return KoGeVector3d();
    }

    const bool rotation = KoDbBlockRotationParameter::cast(on.parameter) != nullptr;
    // The distance dimension of a polar parameter is not caught here; it goes on to the
    // straight-line case at the end.
    const bool polarAngle = KoDbBlockPolarParameter::cast(on.parameter) != nullptr && role.index == kAngleDimension;
    if (rotation || polarAngle) {
        const auto* angular = KoDb3PointAngularDimension::cast(record->dimension());
        if (!angular)
            return KoGeVector3d();
        const UcsAxes ucs = ucsAxes(reference->database());
        const KoGeVector3d n = reference->normal().isZeroLength() ? KoGeVector3d::kZAxis : reference->normal().normal();
        const KoGeVector3d a = angular->arcPoint() - angular->centerPoint();
        if (part == 0) {
            // The typed angle is turned to the side on which the arc is drawn: an arc point not
            // above the UCS x axis through the centre makes the rotation negative.
            if (!(a.dotProduct(ucs.y) > 0.0))
                t = -t;
            // The base swings about the end at its present distance, starting from the UCS x
            // direction. With the end at the origin, a length of 5, normal Z and a quarter turn,
            // the base lands on (0,5).
            const KoGeVector3d reach = ucs.x * (e - b).length();
            return moveTo(on, toWorld, true, e + KoGeVector3d(reach).rotateBy(t, n));
        }
        if (part == 1) {
            const KoGePoint3d q = on.baseAnglePoint(toWorld);
            // Angle from the zero direction to the arc point, measured about the normal. Half a
            // turn or more means the arc lies on the clockwise side, so the value is negated.
            const double theta = fixangle((q - b).angleTo(a, n));
            if (std::fabs(theta) >= kAngleTolerance && theta >= std::numbers::pi)
                t = -t;
            return moveTo(on, toWorld, false, b + KoGeVector3d(q - b).rotateBy(t, n));
        }
        return KoGeVector3d();
    }

    const KoGeVector3d u = (e - b).normal();
    // With the base location in the middle, this point takes only half of the change in length.
    // From length 10, a typed 14 gives t = 12, so the point moves by 2.
    if (const auto* linear = KoDbBlockLinearParameter::cast(on.parameter);
        linear && linear->baseLocation() == KoDbBlock2PtParameter::kBaseLocationMiddle)
        t = ((e - b).length() + t) / 2.0;
    if (part == 0)
        return moveTo(on, toWorld, true, e - u * t);
    if (part == 1)
        return moveTo(on, toWorld, false, b + u * t);
    return KoGeVector3d();
}

// Makes the dimensions for one grip and stores them in two places: the caller's output and the
// grip's own record, where updateGripDimensions finds them again. Does nothing if the grip has no
// record, the reference cannot be opened or the parameter is unusable.
void buildGripDimensions(KoDbGripData* gripData, const KoDbObjectId& referenceId, double gripSize,
                         KoArray<void*>& output)
{
    auto* record = gripData ? static_cast<KoDbSBAppData*>(gripData->appData()) : nullptr;
    if (!record)
        return;
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return;
    const KoGeMatrix3d& toWorld = record->blockTransform;
    GripOnReference on(reference.object(), record->gripNode, toWorld);
    if (!on.usable())
        return;
    // A graph holding zombies or proxies still gets its dimensions, but with both editable flags
    // off.
    const bool editable = !on.context.containsZombies() && !on.context.containsProxies();
    const UcsAxes ucs = ucsAxes(reference->database());
    const KoGeVector3d normal = record->normal;
    const KoDbObjectId layer = reference->layerId();
    const double g = gripSize;
    // The node number travels in the pointer's own bits; roleOf reverses this cast.
    auto* data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(record->gripNode));

    std::vector<KoDbDimData*> made;
    // Sets the dimension line half a grip size out from the midpoint. From (0,0) to (4,0) with
    // side (0,-1) and g = 2, it passes through (2,-1). The elevation is the start point's distance
    // along the normal.
    const auto aligned = [&](std::int32_t index, const KoGePoint3d& from, const KoGePoint3d& to,
                             const KoGeVector3d& side) {
        const KoGePoint3d line = from + (to - from) * 0.5 + side * (g / 2.0);
        const double elevation = KoGeVector3d(from.x, from.y, from.z).dotProduct(normal);
        made.push_back(kodbCreateDynamicAlignedDimension(index, referenceId, to, from, line, normal, layer, elevation,
                                                         g, editable, editable, data));
    };
    const KoDbBlock2PtParameter* parameter = on.parameter;
    const KoGePoint3d& b = on.base;
    const KoGePoint3d& e = on.end;
    if (KoDbBlockXYParameter::cast(parameter)) {
        const KoGePoint3d c1 = toWorld * KoGePoint3d(on.blockEnd.x, on.blockBase.y, 0.0);
        const KoGePoint3d c2 = toWorld * KoGePoint3d(on.blockBase.x, on.blockEnd.y, 0.0);
        // These vectors point away from the rectangle, so both dimensions lie outside it. For base
        // (0,0) and end (4,3), the first is (0,-3), below, and the second (4,0), to the right.
        const KoGeVector3d first = c1 - e;
        const KoGeVector3d second = e - c2;
        // A rectangle without width or height has no outward direction to normalise, so neither
        // dimension is made.
        if (first.isZeroLength() || second.isZeroLength())
            return;
        aligned(0, b, c1, first.normal());
        aligned(1, c1, e, second.normal());
    } else {
        const bool rotation = KoDbBlockRotationParameter::cast(parameter) != nullptr;
        const bool polar = KoDbBlockPolarParameter::cast(parameter) != nullptr;
        // A rotation parameter gets the angle alone, a polar one both distance and angle, and the
        // others the distance alone.
        if (!rotation)
            aligned(0, b, e, dimensionSide(e - b, normal, ucs));
        if (rotation || polar) {
            KoGePoint3d centre;
            KoGePoint3d first;
            KoGePoint3d second;
            KoGePoint3d arc;
            if (record->component == 0) {
                centre = e;
                // The first leg only has to show the UCS x direction from the end point, so a
                // short stub is enough: one unit for a grip size of 16.
                first = e + ucs.x * (g / 16.0);
                second = b;
                arc = arcPointOf(centre, first, second, 1.5 * g);
            } else if (record->component == 1) {
                centre = b;
                first = on.baseAnglePoint(toWorld);
                second = e;
                arc = arcPointOf(centre, first, second, 1.5 * g);
            }
            const double elevation = KoGeVector3d(b.x, b.y, b.z).dotProduct(normal);
            made.push_back(kodbCreateDynamic3PointAngularDimension(kAngleDimension, referenceId, centre, first, first,
                                                                   second, arc, normal, layer, elevation, g, editable,
                                                                   editable, data));
        }
    }
    for (KoDbDimData* dimension : made) {
        // One callback serves them all; the index and node number in each dimension tell it what
        // to do.
        dimension->setSetValueFunc(applyTypedValue);
        output.append(dimension);
        kodbAddGripDimension(record->dimensionData, dimension);
    }
}

} // namespace

namespace kodb::dynblocks {

// Hovering and dragging show the same dimensions, so both entry points share one builder.
void hoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& entityId, double gripSize,
                         KoArray<void*>& dimensionData)
{
    buildGripDimensions(grip, entityId, gripSize, dimensionData);
}

void hotGripDimensions(KoDbGripData* grip, const KoDbObjectId& entityId, double gripSize, KoArray<void*>& dimensionData)
{
    buildGripDimensions(grip, entityId, gripSize, dimensionData);
}

// Moves existing dimensions to the parameter's present points without creating any. False means
// that nothing was changed. True does not promise that every entry was moved, since the loop stops
// at the first one it cannot handle. The grip stays open for the caller; only the parameter opened
// here is closed.
bool updateGripDimensions(const KoDbSBAppData* record, KoDbBlockGrip* grip, KoDbBlockReference* reference)
{
    if (!record || !grip || !reference || record->dimensionData.empty())
        return false;
    KoDbBlockParameter* opened = nullptr;
    if (grip->getAssociatedParameter(&opened, KoDb::kForRead) != Tarn::eOk)
        return false;
    const auto* parameter = KoDbBlock2PtParameter::cast(opened);
    if (!parameter) {
        closeResident(opened);
        return false;
    }
    const KoGeMatrix3d& toWorld = record->blockTransform;
    const KoGePoint3d blockBase = parameter->basePoint();
    const KoGePoint3d blockEnd = parameter->endPoint();
    const KoGePoint3d base = toWorld * blockBase;
    const KoGePoint3d end = toWorld * blockEnd;
    const UcsAxes ucs = ucsAxes(reference->database());
    const bool atBaseAngle = record->component == 1;
    for (KoDbDimData* entry : record->dimensionData) {
        // The loop is left with break, not return, so that the parameter is still closed below.
        if (!entry || !entry->dimension() || !entry->appData())
            break;
        // Takes the place of the grip size used when building. The factors 1/2, 1/16 and 1.5 must
        // match those in buildGripDimensions, or the dimensions would jump at the first update.
        const double off = entry->appData()->value();
        const std::int32_t which = entry->appData()->kind();
        if (KoDbBlockXYParameter::cast(parameter)) {
            auto* dimension = KoDbAlignedDimension::cast(entry->dimension());
            if (!dimension)
                break;
            const KoGePoint3d cornerA = toWorld * KoGePoint3d(blockEnd.x, blockBase.y, 0.0);
            const KoGePoint3d cornerB = toWorld * KoGePoint3d(blockBase.x, blockEnd.y, 0.0);
            KoGeVector3d u;
            KoGePoint3d from;
            KoGePoint3d to;
            if (which != 0) {
                u = unitOr(end - cornerB, ucs.x);
                if (cornerA.isEqualTo(end))
                    u = ucs.y;
                from = cornerA;
                to = end;
            } else {
                // Points away from the end, as when built; the negated UCS y axis stands in when
                // the rectangle has no height.
                u = unitOr(cornerA - end, -ucs.y);
                from = base;
                to = cornerA;
            }
            (void)dimension->setXLine1Point(from);
            (void)dimension->setXLine2Point(to);
            (void)dimension->setDimLinePoint(from + (to - from) * 0.5 + u * (off / 2.0));
        } else if (KoDbBlockRotationParameter::cast(parameter) ||
                   (KoDbBlockPolarParameter::cast(parameter) && which == kAngleDimension)) {
            auto* dimension = KoDb3PointAngularDimension::cast(entry->dimension());
            if (!dimension)
                break;
            KoGePoint3d centre = end;
            KoGePoint3d first = end + ucs.x * (off / 16.0);
            KoGePoint3d second = base;
            if (atBaseAngle) {
                const auto* rotation = KoDbBlockRotationParameter::cast(parameter);
                const auto* polar = KoDbBlockPolarParameter::cast(parameter);
                centre = base;
                // This branch is entered only for rotation or polar parameters, so polar is not
                // null when rotation is.
                first = toWorld * (rotation ? rotation->baseAnglePoint() : polar->baseAnglePoint());
                second = end;
            }
            (void)dimension->setCenterPoint(centre);
            (void)dimension->setXLine1Point(first);
            (void)dimension->setXLine2Point(second);
            (void)dimension->setArcPoint(arcPointOf(centre, first, second, 1.5 * off));
        } else {
            auto* dimension = KoDbAlignedDimension::cast(entry->dimension());
            if (!dimension)
                break;
            // The side is worked out anew each time, because it depends on the line's direction,
            // which changes during a drag. Coincident points are allowed here and give the UCS y
            // axis.
            const KoGeVector3d u = dimensionSide(end - base, record->normal, ucs);
            (void)dimension->setXLine1Point(base);
            (void)dimension->setXLine2Point(end);
            (void)dimension->setDimLinePoint(base + (end - base) * 0.5 + u * (off / 2.0));
        }
    }
    // The typed pointer used in the loop refers to this same object, so it can be closed only
    // after the last entry.
    closeResident(opened);
    return true;
}

} // namespace kodb::dynblocks

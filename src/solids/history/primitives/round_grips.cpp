// The grips of the cylinder, cone, sphere and torus nodes and what moving each does to the node.

#include <kodb/database/entities/grip_data.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/history/primitives/primitive_grips.h"
#include "solids/history/primitives/primitive_support.h"
#include "solids/history/primitives/round_dimensions.h"

#include <cmath>
#include <memory>

using namespace kodb::history;

namespace {

// Places the grips of the round primitives and changes the node when one is moved. A grip carries
// a snapshot of the sizes and the transform from when it was made, and the move functions measure
// the drag against that snapshot. Several grips moved together shift the whole node, a centre grip
// does the same alone, and the other grips change one size. After a size grip has moved, its
// stored dimensions are placed again, which must follow the change because they read the live
// node.
constexpr double kTiny = 1e-6;

// Radii are stored in units of their axis, so world lengths are divided by the axis length; an
// axis of length zero counts as 1 to keep that division defined.
double safeLength(const KoGeVector3d& axis)
{
    const double length = axis.length();
    return length == 0.0 ? 1.0 : length;
}

// The factor by which an offset scales the distance of a grip from a fixed point: along the grip's own line for
// an exact move (1 when it would vanish or turn over), else as the view shows the drag.
Tarn::ErrorStatus scaleFactor(const KoGePoint3d& fixed, const KoGePoint3d& grip, const KoGeVector3d& offset,
                              std::int32_t flags, bool allowZero, double& factor)
{
    // Set first, so that the early successful returns below mean no change.
    factor = 1.0;
    const KoGeVector3d v = grip - fixed;
    if ((flags & (kExactPosition | kExactDisplacement)) == 0)
        return gripDragRatioInView(fixed, grip, offset, factor, false, allowZero);
    if (v.isZeroLength())
        return Tarn::eOk;
    const KoGeVector3d unit = v.normal();
    // The part of the offset across the line is dropped. With v (4, 0, 0) and offset (2, 7, 0),
    // moved is (6, 0, 0) and the factor 1.5; with offset (-6, 0, 0) the vector turns over and the
    // factor stays 1.
    const KoGeVector3d moved = v + unit * unit.dotProduct(offset);
    const double q = moved.length() / v.length();
    if (!(std::abs(q) < kTiny) && v.dotProduct(moved) >= 0.0)
        factor = q;
    return Tarn::eOk;
}

// A radius grip whose line runs from a fixed point: the new distance, unchanged when it would vanish or turn.
double pushedDistance(const KoGePoint3d& fixed, const KoGePoint3d& grip, const KoGeVector3d& offset, double before)
{
    const KoGeVector3d v = grip - fixed;
    if (v.isZeroLength())
        return before;
    const KoGeVector3d unit = v.normal();
    const KoGeVector3d moved = v + unit * unit.dotProduct(offset);
    // Works on the projected move as scaleFactor does, but returns a length: from 5, an offset of
    // 2 outward gives 7, and one of 5 or more inward gives back the earlier distance.
    if (std::abs(moved.length()) < kTiny || !(v.dotProduct(moved) > 0.0))
        return before;
    return moved.length();
}

// A grip in dynamic-dimension mode: its flag and the callbacks of its class.
void withDimensions(KoDbGripData& grip, KoDbGripDimensionFunc hover, KoDbGripDimensionFunc hot)
{
    // Adds its flag to those already set, so the grip keeps its other behaviour.
    grip.setFlags(grip.flags() | kDimensionGripFlag);
    grip.setHoverDimensionFunc(hover);
    grip.setHotGripDimensionFunc(hot);
}

template <typename Data>
Data* firstGrip(const KoArray<void*>& appData)
{
    // The cast is unchecked, so the caller must know the grip's type. Null comes back for an empty
    // list and also for a null first entry, and callers test for it.
    return appData.isEmpty() ? nullptr : static_cast<Data*>(appData[0]);
}

// The frame of grip 0 (the sphere's 1): the primitive's X and Y, or the screen's when the base is seen edge-on.
void centreDirections(const GripFrame& f, bool planeUsable, const KoGeVector3d& viewDirection, KoGeVector3d& first,
                      KoGeVector3d& second)
{
    first = f.x;
    second = f.y;
    if (!planeUsable)
        screenFrame(f.x, viewDirection, first, second);
}

} // namespace

// The cylinder and the cone.

namespace {

// Copies the sizes and frame into the grip's data, then passes that data on to the fill. The
// second point matters for the top grip of a pointed cone; other grips are given the origin.
void addConeGrip(const KoDbShCylinder& node, std::uint32_t index, const KoGePoint3d& point, const KoGeVector3d& first,
                 const KoGeVector3d& second, const KoGePoint3d& secondPoint, NodeGripFill& fill, bool wantsDimensions)
{
    const KoDbImpShCylinder& imp = *impAs<KoDbImpShCylinder>(&node);
    auto data = std::make_unique<ConeAppData>(node.nodeId(), index);
    data->gripTag = 1;
    data->gripPoint = point;
    data->firstDirection = first;
    data->secondDirection = second;
    data->secondPoint = secondPoint;
    data->transform = node.transform();
    data->height = imp.height;
    data->xRadius = imp.xRadius;
    data->yRadius = imp.yRadius;
    data->topXRadius = imp.topXRadius;
    data->center = frameOf(node).origin;
    data->cylindrical = node.isCylindrical();
    data->elliptical = node.isElliptical();
    KoDbGripData* grip = fill.add(std::move(data), index, index != 0);
    // The fill may return no grip. The centre grip is left without dimensions, which agrees with
    // measureOf having no kind for index 0.
    if (grip && wantsDimensions && index != 0)
        withDimensions(*grip, &cylinderHoverDimensions, &cylinderHotGripDimensions);
}

} // namespace

Tarn::ErrorStatus KoDbShCylinder::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                                std::int32_t gripSize, const KoGeVector3d& viewDirection,
                                                std::int32_t flags) const
{
    NodeGripFill fill(*this, grips);
    const bool dims = (flags & kWantsDimensions) != 0;
    const KoDbImpShCylinder& imp = *impAs<KoDbImpShCylinder>(this);
    const GripFrame f = frameOf(*this);
    const KoGePoint3d base = f.origin - f.z * (imp.height / 2.0);
    const KoGePoint3d top = base + f.z * imp.height;
    // The size of a grip in drawing units, used to set grips apart by what the user sees and not
    // by the size of the solid.
    const double g = viewUnitSize * gripSize;
    const bool planeUsable = isGripDirectionUsable(f.z, true);
    KoGeVector3d first;
    KoGeVector3d second;
    centreDirections(f, planeUsable, viewDirection, first, second);
    const KoGePoint3d none = KoGePoint3d::kOrigin;
    addConeGrip(*this, 0, base, first, second, none, fill, dims);
    // The four radius grips lie in the base plane and are left out when the view makes that plane
    // unusable.
    if (planeUsable) {
        addConeGrip(*this, 3, base - f.x * imp.xRadius, -f.x, f.y, none, fill, dims);
        addConeGrip(*this, 4, base + f.x * imp.xRadius, f.x, f.y, none, fill, dims);
        addConeGrip(*this, 5, base - f.y * imp.yRadius, -f.y, f.x, none, fill, dims);
        addConeGrip(*this, 6, base + f.y * imp.yRadius, f.y, f.x, none, fill, dims);
    }
    if (isGripDirectionUsable(f.z, false)) {
        const KoGeVector3d across = f.z.crossProduct(viewDirection);
        addConeGrip(*this, 1, top, f.z, across, none, fill, dims);
        // The lower height grip stands two grip sizes below the base, since the base centre is
        // taken by grip 0. With a grip size of 0.5 it is 1 below. The move code must therefore not
        // take its position for the base.
        addConeGrip(*this, 2, base - f.z.normal() * (2.0 * g), -f.z, across, none, fill, dims);
    }
    return fill.status();
}

namespace {

// Moves a grip of a cylinder or cone by its rule.
Tarn::ErrorStatus moveCylinderGrip(KoDbShCylinder& node, const KoArray<void*>& appData, const KoGeVector3d& offset,
                                   std::int32_t flags)
{
    node.assertWriteEnabled();
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    const ConeAppData* grip = firstGrip<ConeAppData>(appData);
    if (!grip)
        return Tarn::eInvalidInput;
    KoDbImpShCylinder& imp = *impAs<KoDbImpShCylinder>(&node);
    const GripFrame f = frameOf(node);
    // Several grips at once mean that the node is moved as a whole, with its sizes kept.
    if (appData.length() > 1) {
        setFrame(node, f.origin + offset, f);
        markMovedTogether(*grip);
        return Tarn::eOk;
    }
    const KoGePoint3d g = grip->gripPoint;
    const double h0 = grip->height;
    switch (grip->coneGripIndex) {
    // Starts from the centre stored in the grip, not the live one, so repeating a drag with a new
    // offset does not add to the previous one.
    case 0: setFrame(node, grip->center + offset, f); return Tarn::eOk;
    case 1:
    case 2: {
        // For grip 2 the base comes from the stored centre, because the grip itself is drawn away
        // from it.
        const KoGePoint3d base = grip->coneGripIndex == 1 ? g - f.z * h0 : grip->center - f.z * (h0 / 2.0);
        const KoGePoint3d top = base + f.z * h0;
        AxisGrip axis;
        axis.extent = h0;
        axis.top = grip->coneGripIndex == 1;
        // The end opposite the dragged one is held; toMoving points from it to the moving end.
        axis.fixed = axis.top ? base : top;
        axis.moving = axis.top ? g : base;
        axis.toMoving = axis.top ? g - base : base - top;
        axis.extraReach = base.distanceTo(g);
        return moveAxisGrip(node, f, axis, offset, flags, imp.height);
    }
    case 3:
    case 4: {
        // Goes back from the grip by the stored radius to the centre of the base.
        const KoGePoint3d fixed = grip->coneGripIndex == 3 ? g + f.x * grip->xRadius : g - f.x * grip->xRadius;
        // The distance is worked out in world units and turned back into a radius. With an X axis
        // of length 2 and radius 3 it is 6; an outward offset of 2 makes it 8 and the radius 4.
        imp.xRadius = pushedDistance(fixed, g, offset, imp.xRadius * safeLength(f.x)) / safeLength(f.x);
        // A cylinder is a cone with equal radii, so the top must follow the base or the sides
        // would begin to slope.
        if (grip->cylindrical)
            imp.topXRadius = imp.xRadius;
        if (!grip->elliptical)
            imp.yRadius = imp.xRadius;
        return Tarn::eOk;
    }
    case 5:
    case 6: {
        const KoGePoint3d fixed = grip->coneGripIndex == 5 ? g + f.y * grip->yRadius : g - f.y * grip->yRadius;
        imp.yRadius = pushedDistance(fixed, g, offset, imp.yRadius * safeLength(f.y)) / safeLength(f.y);
        // This has to precede the top radius below, which copies the X radius.
        if (!grip->elliptical)
            imp.xRadius = imp.yRadius;
        if (grip->cylindrical)
            imp.topXRadius = imp.xRadius;
        return Tarn::eOk;
    }
    case 7: {
        // A pointed cone has no radius to scale, so its grip is drawn beside the apex and measured
        // from the stored second point instead of the axis.
        const bool pointed = std::abs(grip->topXRadius) < kTiny;
        const KoGePoint3d fixed = pointed ? grip->secondPoint : g + f.x * grip->topXRadius;
        const KoGeVector3d v = g - fixed;
        if (v.isZeroLength())
            return Tarn::eInvalidInput;
        const KoGeVector3d unit = v.normal();
        const double d = unit.dotProduct(offset);
        double q = 1.0;
        if ((flags & (kExactPosition | kExactDisplacement)) != 0) {
            // An exact move with no part along the line is refused, and a pointed cone can only be
            // opened outward.
            if (std::abs(d) < kTiny || (pointed && d <= 0.0))
                return Tarn::eInvalidInput;
            // For a pointed cone an exact displacement is itself the new radius, while an exact
            // position counts from the second point. With the grip 1.5 away and 0.5 moved outward,
            // the first gives 0.5 and the second 2.
            const KoGeVector3d moved = pointed && (flags & kExactPosition) == 0 ? unit * d : v + unit * d;
            q = moved.length() / v.length();
            const double turn = v.dotProduct(moved);
            // Crossing to the other side of the axis is refused and not read as a growing radius.
            if (!(std::abs(turn) < kTiny) && turn < 0.0)
                return Tarn::eInvalidInput;
        } else {
            if (const Tarn::ErrorStatus status = gripDragRatioInView(fixed, g, offset, q, false, true);
                status != Tarn::eOk)
                return status;
            // In the view the grip of a pointed cone must be pulled beyond its drawn place before
            // the cone opens.
            if (pointed && q <= 1.0)
                return Tarn::eInvalidInput;
        }
        // For a blunt cone v is the old top radius in world units, so radius 2 with a ratio of 1.5
        // becomes 3.
        imp.topXRadius = (v * q).length() / safeLength(f.x);
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}

} // namespace

Tarn::ErrorStatus KoDbShCylinder::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                   std::int32_t flags)
{
    // Taken before the move, because the test for a turned axis needs the old direction to compare
    // with.
    const GripFrame before = frameOf(*this);
    const Tarn::ErrorStatus status = moveCylinderGrip(*this, appData, offset, flags);
    // Dimensions belong to a single grip that did move; in the other cases there is nothing to
    // place.
    if (status != Tarn::eOk || appData.length() != 1 || !appData[0] || offset.isZeroLength())
        return status;
    const auto& grip = *static_cast<const ConeAppData*>(appData[0]);
    KoGePoint3d fixed;
    if (!dimensionFixedPoint(grip, fixed))
        return status;
    // The size at grip time as a world length: height for grips 1 and 2, X radius for 3 and 4, Y
    // radius for 5 and 6, top radius for 7.
    const double value = grip.coneGripIndex <= 2   ? grip.height * safeLength(before.z)
                         : grip.coneGripIndex <= 4 ? grip.xRadius * safeLength(before.x)
                         : grip.coneGripIndex <= 6 ? grip.yRadius * safeLength(before.y)
                                                   : grip.topXRadius * safeLength(before.x);
    // Opposite directions before and after mean that the drag went past the held end.
    const bool turned = frameOf(*this).z.dotProduct(before.z) < 0.0;
    cylinderRepositionDimensions(*this, value, grip.gripPoint + offset - fixed, grip.dimensions, grip, turned);
    return status;
}

Tarn::ErrorStatus KoDbShCone::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                            const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    // The cylinder's grips come first; the cone's own grip that finds no room takes them back too.
    NodeGripFill fill(*this, grips);
    if (const Tarn::ErrorStatus status =
            KoDbShCylinder::getGripPoints(grips, viewUnitSize, gripSize, viewDirection, flags);
        status != Tarn::eOk)
        return status;
    const bool dims = (flags & kWantsDimensions) != 0;
    const KoDbImpShCylinder& imp = *impAs<KoDbImpShCylinder>(this);
    const GripFrame f = frameOf(*this);
    const KoGePoint3d top = f.origin + f.z * (imp.height / 2.0);
    const double g = viewUnitSize * gripSize;
    if (std::abs(imp.topXRadius) < kTiny) {
        // The apex gives no edge to hold, so the grip goes three grip sizes down the axis and
        // three towards -X. The point on the axis is stored as the second point that the move
        // measures from.
        const KoGePoint3d beside = top - f.z.normal() * (3.0 * g);
        addConeGrip(*this, 7, beside - f.x.normal() * (3.0 * g), -f.x.normal(), f.y, beside, fill, dims);
    } else {
        addConeGrip(*this, 7, top - f.x * imp.topXRadius, -f.x, f.y, KoGePoint3d::kOrigin, fill, dims);
    }
    return fill.status();
}

// The sphere.

namespace {

void addSphereGrip(const KoDbShSphere& node, std::uint32_t index, const KoGePoint3d& point, const KoGeVector3d& first,
                   const KoGeVector3d& second, NodeGripFill& fill, bool wantsDimensions)
{
    auto data = std::make_unique<ShPrimitiveAppData>(node.nodeId(), index);
    data->gripTag = 1;
    data->gripPoint = point;
    data->firstDirection = first;
    data->secondDirection = second;
    data->transform = node.transform();
    // The sphere numbers its centre grip 1, yet hands it to the fill as 0, the number the other
    // primitives use for theirs.
    KoDbGripData* grip = fill.add(std::move(data), index == 1 ? 0 : index, index != 1);
    if (grip && wantsDimensions && index != 1)
        withDimensions(*grip, &sphereHoverDimensions, &sphereHotGripDimensions);
}

} // namespace

Tarn::ErrorStatus KoDbShSphere::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t,
                                              const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    NodeGripFill fill(*this, grips);
    const bool dims = (flags & kWantsDimensions) != 0;
    const GripFrame f = frameOf(*this);
    const double r = radius();
    const bool planeUsable = isGripDirectionUsable(f.z, true);
    KoGeVector3d first;
    KoGeVector3d second;
    centreDirections(f, planeUsable, viewDirection, first, second);
    addSphereGrip(*this, 1, f.origin, first, second, fill, dims);
    if (planeUsable) {
        // The order +X, -X, +Y, -Y must agree with the table of kinds in measureOf.
        addSphereGrip(*this, 2, f.origin + f.x * r, f.x, f.y, fill, dims);
        addSphereGrip(*this, 3, f.origin - f.x * r, -f.x, f.y, fill, dims);
        addSphereGrip(*this, 4, f.origin + f.y * r, f.y, f.x, fill, dims);
        addSphereGrip(*this, 5, f.origin - f.y * r, -f.y, f.x, fill, dims);
    }
    return fill.status();
}

Tarn::ErrorStatus KoDbShSphere::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                 std::int32_t flags)
{
    assertWriteEnabled();
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    const ShPrimitiveAppData* grip = firstGrip<ShPrimitiveAppData>(appData);
    if (!grip)
        return Tarn::eInvalidInput;
    const GripFrame f = frameOf(*this);
    // The centre grip alone and several grips together are handled alike, as both just move the
    // sphere.
    if (appData.length() > 1 || grip->gripIndex == 1) {
        setFrame(*this, f.origin + offset, f);
        markMovedTogether(*grip);
        return Tarn::eOk;
    }
    if (grip->gripIndex < 2 || grip->gripIndex > 5)
        return Tarn::eOk;
    double q = 1.0;
    if (const Tarn::ErrorStatus status = scaleFactor(f.origin, grip->gripPoint, offset, flags, false, q);
        status != Tarn::eOk)
        return status;
    impAs<KoDbImpShSphere>(this)->radius *= q;
    // The centre is read from the transform stored in the grip, so that both the old distance and
    // the new position are counted from the same point.
    const KoGePoint3d centre = grip->transform.translation().asPoint();
    sphereRepositionDimensions(*this, grip->gripPoint.distanceTo(centre), grip->gripPoint + offset - centre,
                               grip->dimensions);
    return Tarn::eOk;
}

// The torus.

namespace {

void addTorusGrip(const KoDbShTorus& node, std::uint32_t index, const KoGePoint3d& point, const KoGeVector3d& first,
                  const KoGeVector3d& second, NodeGripFill& fill, bool wantsDimensions)
{
    const KoDbImpShTorus& imp = *impAs<KoDbImpShTorus>(&node);
    auto data = std::make_unique<TorusAppData>(node.nodeId(), index);
    data->gripTag = 1;
    data->gripPoint = point;
    data->firstDirection = first;
    data->secondDirection = second;
    data->transform = node.transform();
    data->majorRadius = imp.majorRadius;
    data->minorRadius = imp.minorRadius;
    data->center = frameOf(node).origin;
    KoDbGripData* grip = fill.add(std::move(data), index, index != 0);
    // The centre grip gets the callbacks too, but they add nothing for it, since measureOf returns
    // false for index 0.
    if (grip && wantsDimensions)
        withDimensions(*grip, &torusHoverDimensions, &torusHotGripDimensions);
}

} // namespace

Tarn::ErrorStatus KoDbShTorus::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t,
                                             const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    NodeGripFill fill(*this, grips);
    const bool dims = (flags & kWantsDimensions) != 0;
    const KoDbImpShTorus& imp = *impAs<KoDbImpShTorus>(this);
    const GripFrame f = frameOf(*this);
    // The major radius may be negative, and the grips are placed by its size.
    const double a = std::abs(imp.majorRadius);
    const double m = imp.minorRadius;
    KoGeVector3d first;
    KoGeVector3d second;
    centreDirections(f, isGripDirectionUsable(f.z, true), viewDirection, first, second);
    addTorusGrip(*this, 0, f.origin, first, second, fill, dims);
    if (isGripDirectionUsable(f.z, false)) {
        // All five grips lie on the -X side. With radii 5 and 1 they are at X -6 and -4, below and
        // above the tube at X -5, and at the tube's centre.
        addTorusGrip(*this, 1, f.origin - f.x * (a + m), -f.x, f.z, fill, dims);
        addTorusGrip(*this, 2, f.origin - f.x * (a - m), f.x, f.z, fill, dims);
        addTorusGrip(*this, 3, f.origin - f.x * a - f.z * m, -f.z, f.x, fill, dims);
        addTorusGrip(*this, 4, f.origin - f.x * a + f.z * m, f.z, f.x, fill, dims);
        addTorusGrip(*this, 5, f.origin - f.x * a, -f.x, f.z, fill, dims);
    }
    return fill.status();
}

namespace {

void repositionTorusDimensions(KoDbShTorus& node, const TorusAppData& grip, double valueAtGripTime)
{
    KoGePoint3d fixed;
    // Without a fixed point, as for the centre grip, the dimensions are left alone.
    if (dimensionFixedPoint(grip, fixed))
        torusRepositionDimensions(node, valueAtGripTime, grip.dimensions, grip.gripPoint, fixed);
}

} // namespace

Tarn::ErrorStatus KoDbShTorus::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                std::int32_t flags)
{
    assertWriteEnabled();
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    const TorusAppData* grip = firstGrip<TorusAppData>(appData);
    if (!grip)
        return Tarn::eInvalidInput;
    KoDbImpShTorus& imp = *impAs<KoDbImpShTorus>(this);
    const GripFrame f = frameOf(*this);
    if (appData.length() > 1) {
        setFrame(*this, f.origin + offset, f);
        markMovedTogether(*grip);
        return Tarn::eOk;
    }
    const KoGePoint3d g = grip->gripPoint;
    const double major0 = grip->majorRadius;
    const double minor0 = grip->minorRadius;
    const std::uint32_t index = grip->torusGripIndex;
    if (index == 0) {
        setFrame(*this, grip->center + offset, f);
        return Tarn::eOk;
    }
    if (index == 5) {
        double q = 1.0;
        // Grip 5 is measured from the torus centre, and a ratio of zero is allowed in the view,
        // unlike for the tube grips.
        if (const Tarn::ErrorStatus status = scaleFactor(g + f.x * std::abs(major0), g, offset, flags, true, q);
            status != Tarn::eOk)
            return status;
        const double n = q * std::abs(major0);
        // The sign of the major radius is kept. A negative one must stay smaller in size than the
        // minor radius: with -3 and 5, a ratio of 1.5 gives -4.5, while a ratio of 2 would give 6
        // and is ignored.
        if (major0 >= 0.0)
            imp.majorRadius = n;
        else if (minor0 > n)
            imp.majorRadius = -n;
        repositionTorusDimensions(*this, *grip, std::abs(major0));
        return Tarn::eOk;
    }
    if (index < 1 || index > 4)
        return Tarn::eInvalidInput;
    // Leads from the grip back to the centre of the tube, which stays in place while the minor
    // radius changes.
    const KoGeVector3d toCentre = index == 1   ? f.x * minor0
                                  : index == 2 ? -f.x * minor0
                                  : index == 3 ? f.z * minor0
                                               : -f.z * minor0;
    double q = 1.0;
    if (const Tarn::ErrorStatus status = scaleFactor(g + toCentre, g, offset, flags, false, q); status != Tarn::eOk)
        return status;
    const double n = q * minor0;
    // The same rule seen from the minor radius: with a major radius of -3, a minor radius shrunk
    // from 5 to 2.5 is ignored. A positive major radius sets no such limit here.
    if (major0 > 0.0 || n > std::abs(major0))
        imp.minorRadius = n;
    repositionTorusDimensions(*this, *grip, minor0);
    return Tarn::eOk;
}

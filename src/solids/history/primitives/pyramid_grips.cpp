// The grips of the pyramid node: the whole, its base vertices and edges, its top, apex and bottom.

#include <kodb/database/entities/grip_data.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/history/primitives/primitive_grips.h"
#include "solids/history/primitives/primitive_support.h"
#include "solids/history/primitives/pyramid_dimensions.h"

#include <cmath>
#include <memory>
#include <numbers>

using namespace kodb::history;

namespace {

// Places the grips of a pyramid node and turns the drag of one into new sizes or a new position.
// Every grip carries a copy of the node's transform and sizes from when it was made, and a drag is
// measured against that copy. Edge, vertex and top grips scale a radius by a ratio, the axis grips
// change the height with the opposite end fixed, and several grips together move the whole
// pyramid. Dimensions follow only after a successful drag of a single grip.
constexpr double kTiny = 1e-6;

enum Grip : std::uint32_t {
    kWhole = 0,
    kApex = 1,
    kBottom = 2,
    kEdge = 3,
    kVertex = 4,
    kTop = 5,
};

// Saves the node's present state in the grip and hands the data over to the fill, after which it
// must be reached only through the returned grip. That grip can be null and is then left without
// dimension functions.
void addPyramidGrip(const KoDbShPyramid& node, std::uint32_t index, const KoGePoint3d& point, const KoGeVector3d& first,
                    const KoGeVector3d& second, const KoGePoint3d& secondPoint, NodeGripFill& fill,
                    bool wantsDimensions)
{
    const KoDbImpShPyramid& imp = *impAs<KoDbImpShPyramid>(&node);
    auto data = std::make_unique<PyramidAppData>(node.nodeId(), index);
    data->gripTag = 1;
    data->gripPoint = point;
    data->firstDirection = first;
    data->secondDirection = second;
    data->secondPoint = secondPoint;
    data->transform = node.transform();
    data->height = imp.height;
    data->radius = imp.radius;
    data->topRadius = imp.topRadius;
    data->center = frameOf(node).origin;
    const bool triangle = index == kApex || index == kBottom || index == kEdge || index == kTop;
    KoDbGripData* grip = fill.add(std::move(data), index, triangle);
    // The whole pyramid's grip shows no dimensions.
    if (grip && wantsDimensions && index != kWhole) {
        grip->setFlags(grip->flags() | kDimensionGripFlag);
        grip->setHoverDimensionFunc(&pyramidHoverDimensions);
        grip->setHotGripDimensionFunc(&pyramidHotGripDimensions);
    }
}

} // namespace

// Which grips appear depends on the view: the base centre always has one, those in the base plane
// need that plane to be usable, and those on the axis need the axis to be.
Tarn::ErrorStatus KoDbShPyramid::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                               std::int32_t gripSize, const KoGeVector3d& viewDirection,
                                               std::int32_t flags) const
{
    NodeGripFill fill(*this, grips);
    const bool dims = (flags & kWantsDimensions) != 0;
    const KoDbImpShPyramid& imp = *impAs<KoDbImpShPyramid>(this);
    const GripFrame f = frameOf(*this);
    const KoGePoint3d base = f.origin - f.z * (imp.height / 2.0);
    const KoGePoint3d top = f.origin + f.z * (imp.height / 2.0);
    // Grip size in drawing units; offsets built from it keep neighbouring grips apart at any zoom.
    const double g = viewUnitSize * gripSize;
    const bool planeUsable = isGripDirectionUsable(f.z, true);
    KoGeVector3d first = f.x;
    KoGeVector3d second = f.y;
    if (!planeUsable)
        screenFrame(f.x, viewDirection, first, second);
    const bool pointed = std::abs(imp.topRadius) < kTiny;
    // Three grip sizes below the top on the axis. With a pointed top, the top grip is placed three
    // sizes out from here, since it would otherwise fall on the apex grip.
    const KoGePoint3d beside = top - f.z.normal() * (3.0 * g);
    const KoGePoint3d none = KoGePoint3d::kOrigin;
    addPyramidGrip(*this, kWhole, base, first, second, none, fill, dims);
    const std::int32_t sides = imp.sides;
    if (planeUsable && sides > 0) {
        const auto vertex = [&](std::int32_t k) {
            // Starting half a step back puts the middle of the first edge on f.x: with 4 sides the
            // vertices lie at -45, 45, 135 and 225 degrees. Index sides comes round to vertex 0,
            // which closes the last edge.
            const double a = -std::numbers::pi / sides + k * 2 * std::numbers::pi / sides;
            return base + (f.x * std::cos(a) + f.y * std::sin(a)) * imp.radius;
        };
        for (std::int32_t k = 0; k < sides; ++k) {
            const KoGePoint3d here = vertex(k);
            const KoGePoint3d next = vertex(k + 1);
            const KoGePoint3d middle = here + (next - here) / 2.0;
            addPyramidGrip(*this, kVertex, here, f.x, f.y, none, fill, dims);
            addPyramidGrip(*this, kEdge, middle, (middle - base).normal(), (next - here).normal(), none, fill, dims);
        }
        // The top grip goes over the edge halfway round, at 180 degrees from f.x with 4 sides and
        // at 120 with 3.
        const std::int32_t k = sides / 2;
        const KoGePoint3d here = vertex(k);
        const KoGePoint3d next = vertex(k + 1);
        const KoGeVector3d d = here + (next - here) / 2.0 - base;
        // The base edge's offset is shrunk by the ratio of the radii, so with radius 10 and top
        // radius 5 the grip sits half as far out. A zero base radius would divide by zero and puts
        // the grip on the top centre.
        const KoGePoint3d at = pointed ? beside + d.normal() * (3.0 * g)
                                       : top + d * (imp.radius != 0.0 ? imp.topRadius / imp.radius : 0.0);
        addPyramidGrip(*this, kTop, at, d.normal(), (next - here).normal(), pointed ? beside : none, fill, dims);
    }
    if (isGripDirectionUsable(f.z, false)) {
        const KoGeVector3d across = f.z.crossProduct(viewDirection);
        addPyramidGrip(*this, kApex, base + f.z * imp.height, f.z, across, pointed ? beside : none, fill, dims);
        // Two grip sizes below the base, clear of the whole-pyramid grip at the base centre.
        addPyramidGrip(*this, kBottom, base - f.z.normal() * (2.0 * g), -f.z, across, pointed ? beside : none, fill,
                       dims);
    }
    return fill.status();
}

namespace {

// Changes the pyramid as a drag of one grip by the offset asks.
Tarn::ErrorStatus movePyramidGrip(KoDbShPyramid& node, const PyramidAppData& gripData, const KoGeVector3d& offset,
                                  std::int32_t flags);

} // namespace

// A single grip changes the shape through movePyramidGrip. With several, only the first is read,
// the sizes stay, and the whole frame moves by the offset.
Tarn::ErrorStatus KoDbShPyramid::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                  std::int32_t flags)
{
    assertWriteEnabled();
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    const auto* grip = static_cast<const PyramidAppData*>(appData[0]);
    if (!grip)
        return Tarn::eInvalidInput;
    if (appData.length() > 1) {
        const GripFrame f = frameOf(*this);
        setFrame(*this, f.origin + offset, f);
        markMovedTogether(*grip);
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus status = movePyramidGrip(*this, *grip, offset, flags);
    if (status == Tarn::eOk)
        pyramidRepositionDimensions(*this, *grip);
    return status;
}

namespace {

// Ratios are measured from the grip-time point but multiply the node's present radius, so the node
// must still have its grip-time sizes on entry. Refused drags return an error before anything is
// changed.
Tarn::ErrorStatus movePyramidGrip(KoDbShPyramid& node, const PyramidAppData& gripData, const KoGeVector3d& offset,
                                  std::int32_t flags)
{
    const PyramidAppData* grip = &gripData;
    KoDbImpShPyramid& imp = *impAs<KoDbImpShPyramid>(&node);
    const GripFrame f = frameOf(node);
    const KoGePoint3d p = grip->gripPoint;
    const double h0 = grip->height;
    const KoGePoint3d base = grip->center - f.z * (h0 / 2.0);
    const KoGePoint3d top = base + f.z * h0;
    const bool exact = (flags & (kExactPosition | kExactDisplacement)) != 0;
    switch (grip->pyramidGripIndex) {
    // Set from the saved centre, so the result does not depend on where the node stands now.
    case kWhole: setFrame(node, grip->center + offset, f); return Tarn::eOk;
    case kApex:
    case kBottom: {
        AxisGrip axis;
        axis.extent = h0;
        axis.top = grip->pyramidGripIndex == kApex;
        axis.fixed = axis.top ? base : top;
        // The bottom grip hangs below the base, so the end that moves is the base itself, and
        // extraReach holds the gap between them.
        axis.moving = axis.top ? p : base;
        axis.toMoving = axis.top ? p - base : base - top;
        axis.extraReach = base.distanceTo(p);
        return moveAxisGrip(node, f, axis, offset, flags, imp.height);
    }
    case kEdge:
    case kVertex: {
        const KoGeVector3d u = p - base;
        double q = 1.0;
        if (exact) {
            if (!u.isZeroLength()) {
                const KoGeVector3d unit = u.normal();
                // Only the part of the offset along the radius counts: 2 along a radius of 10
                // gives a ratio of 1.2. A move onto or past the centre leaves q at 1, and the size
                // stays.
                const KoGeVector3d w = u + unit * offset.dotProduct(unit);
                const double ratio = w.length() / u.length();
                if (!(std::abs(ratio) < kTiny) && u.dotProduct(w) >= 0.0)
                    q = ratio;
            }
        } else if (const Tarn::ErrorStatus status = gripDragRatioInView(base, p, offset, q, false, false);
                   status != Tarn::eOk) {
            return status;
        }
        // One ratio suits both grips, because the edge distance and the vertex radius grow in
        // proportion.
        imp.radius *= q;
        return Tarn::eOk;
    }
    case kTop: {
        const bool pointed = std::abs(grip->topRadius) < kTiny;
        // A pointed top has no radius to scale, so the drag is measured from the point beside the
        // axis that was saved with the grip.
        const KoGePoint3d centre = pointed ? grip->secondPoint : top;
        const KoGeVector3d u = p - centre;
        if (u.isZeroLength())
            return Tarn::eInvalidInput;
        const KoGeVector3d unit = u.normal();
        double q = 1.0;
        if (exact) {
            const double t = offset.dotProduct(unit);
            // A pointed top can only be opened, so an inward drag is refused, as is one with no
            // part along the grip's direction.
            if (std::abs(t) < kTiny || (pointed && t <= 0.0))
                return Tarn::eInvalidInput;
            // For a pointed top, an exact displacement is the new distance itself, while an exact
            // position adds to the grip's own distance: with u of 3 and t of 4, the results are 4
            // and 7.
            const KoGeVector3d w = pointed && (flags & kExactPosition) == 0 ? unit * t : u + unit * t;
            q = w.length() / u.length();
            if (const double turn = u.dotProduct(w); !(std::abs(turn) < kTiny) && turn < 0.0)
                return Tarn::eInvalidInput;
        } else {
            if (const Tarn::ErrorStatus status = gripDragRatioInView(centre, p, offset, q, false, true);
                status != Tarn::eOk)
                return status;
            if (!pointed) {
                imp.topRadius *= q;
                return Tarn::eOk;
            }
            if (q <= 1.0)
                return Tarn::eInvalidInput;
        }
        if (!pointed) {
            imp.topRadius *= q;
            return Tarn::eOk;
        }
        // A pointed top grows a top face whose inscribed radius is the dragged distance.
        const double c = imp.sides > 0 ? std::cos(std::numbers::pi / imp.sides) : 0.0;
        // Dividing by c turns the edge distance into a vertex radius: u of 3, q of 2 and 4 sides
        // give 6 / 0.707, about 8.49. The length of f.x is divided out because the frame's axes
        // may be scaled. Without sides the top stays pointed and the call still succeeds.
        if (c != 0.0)
            imp.topRadius = u.length() * q / (f.x.isZeroLength() ? 1.0 : f.x.length()) / c;
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}

} // namespace

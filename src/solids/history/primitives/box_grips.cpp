// The grips of the box and wedge nodes and what moving each does to the node's transform and lengths.

#include <kodb/database/entities/grip_data.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/history/primitives/box_dimensions.h"
#include "solids/history/primitives/primitive_grips.h"
#include "solids/history/primitives/primitive_support.h"

#include <cmath>
#include <memory>

using namespace kodb::history;

namespace {

// The grips of a box or wedge by their index.
enum Grip : std::uint32_t {
    // These numbers tie boxGrips to moveBoxGrip, which tests them by range: the corners must stay
    // 1 to 4 and the side grips 7 to 10, without gaps.
    kWhole = 0,
    kFirstCorner = 1,
    kLastCorner = 4,
    kTop = 5,
    kBottom = 6,
    kMinusX = 7,
    kPlusX = 8,
    kMinusY = 9,
    kPlusY = 10,
};

constexpr double kTiny = 1e-6;

// The whole-node grip is asked for in every case, the corners and sides only with a usable base
// plane, top and bottom only with a usable Z direction, so a caller may get fewer than eleven
// grips.
Tarn::ErrorStatus boxGrips(const KoDbShPrimitive& node, bool wedge, KoArray<KoDbGripData*>& grips, double unitSize,
                           std::int32_t gripSize, const KoGeVector3d& viewDirection, std::int32_t flags)
{
    const KoDbImpShBox& imp = *impAs<KoDbImpShBox>(&node);
    const GripFrame f = frameOf(node);
    const double l = imp.length;
    const double w = imp.width;
    const double h = imp.height;
    const KoGePoint3d base = f.origin - f.z * (h / 2.0);
    NodeGripFill fill(node, grips);
    // Saves the lengths, points and centre with each grip, because moveBoxGrip computes from them
    // and not from the node's lengths at the time of the move. The data passes to fill, whose add
    // may give back null, so the callbacks are set only on a grip that exists.
    const auto add = [&](std::uint32_t index, const KoGePoint3d& point, const KoGeVector3d& first,
                         const KoGeVector3d& second, bool triangle) {
        auto data = std::make_unique<BoxAppData>(node.nodeId(), index);
        data->gripTag = 1;
        data->gripPoint = point;
        data->firstDirection = first;
        data->secondDirection = second;
        data->secondPoint = f.origin;
        data->transform = node.transform();
        data->first = l;
        data->second = w;
        data->third = h;
        data->center = f.origin;
        KoDbGripData* grip = fill.add(std::move(data), index, triangle);
        if (grip && (flags & kWantsDimensions) != 0) {
            grip->setFlags(grip->flags() | kDimensionGripFlag);
            grip->setHoverDimensionFunc(wedge ? &wedgeHoverDimensions : &boxHoverDimensions);
            grip->setHotGripDimensionFunc(wedge ? &wedgeHotGripDimensions : &boxHotGripDimensions);
        }
    };
    const bool baseUsable = isGripDirectionUsable(f.z, true);
    KoGeVector3d first = f.x;
    KoGeVector3d second = f.y;
    if (!baseUsable)
        screenFrame(f.x, viewDirection, first, second);
    add(kWhole, base, first, second, false);
    if (baseUsable) {
        // The corners run round the base, and moveBoxGrip takes its signs from this order. With
        // length 10 and width 6, corner 1 lies at -5, -3 from the base centre and corner 3 at 5,
        // 3.
        add(1, base + (-f.x * l - f.y * w) / 2.0, f.x, f.y, false);
        add(2, base + (f.x * l - f.y * w) / 2.0, f.x, f.y, false);
        add(3, base + (f.x * l + f.y * w) / 2.0, f.x, f.y, false);
        add(4, base + (-f.x * l + f.y * w) / 2.0, f.x, f.y, false);
        add(kMinusX, base - f.x * (l / 2.0), -f.x, f.y, true);
        add(kPlusX, base + f.x * (l / 2.0), f.x, f.y, true);
        add(kMinusY, base - f.y * (w / 2.0), -f.y, f.x, true);
        add(kPlusY, base + f.y * (w / 2.0), f.y, f.x, true);
    }
    if (isGripDirectionUsable(f.z, false)) {
        // On a wedge both height grips stand at minus half the length, off the centre line, so a
        // move has to find the axis from the saved centre.
        const KoGePoint3d under = wedge ? base - f.x * (l / 2.0) : base;
        const KoGeVector3d across = f.z.crossProduct(viewDirection);
        add(kTop, under + f.z * h, f.z, across, true);
        // The gap below the base follows the view: a unit size of 0.5 and a grip size of 5 give 2
        // * 0.5 * 5 = 5. The move measures it again as extraReach.
        add(kBottom, under - f.z.normal() * (2.0 * unitSize * gripSize), -f.z, across, true);
    }
    return fill.status();
}

// Moves one of the grips; eInvalidInput for a move that is refused.
Tarn::ErrorStatus moveBoxGrip(KoDbShPrimitive& node, bool wedge, const BoxAppData& grip, const KoGeVector3d& offset,
                              std::int32_t flags)
{
    KoDbImpShBox& imp = *impAs<KoDbImpShBox>(&node);
    const GripFrame f = frameOf(node);
    // Only the axes are read from the node now. The offset counts from where the grip was made, so
    // a later call with a larger offset does not add to an earlier one.
    const KoGePoint3d p = grip.gripPoint;
    const double l0 = grip.first;
    const double w0 = grip.second;
    const double h0 = grip.third;
    const std::uint32_t index = grip.boxGripIndex;
    if (index == kWhole) {
        // The grip lies at the base centre but the frame sits at mid-height, hence the half height
        // added.
        setFrame(node, p + f.z * (h0 / 2.0) + offset, f);
        return Tarn::eOk;
    }
    if (index >= kFirstCorner && index <= kLastCorner) {
        const KoGeVector3d unitZ = f.z.normal();
        const KoGePoint3d q = p + (offset - unitZ * unitZ.dotProduct(offset));
        // Signs leading from the dragged corner to the opposite one; from corner 2 they are -1 and
        // 1. Since c lies on the top face, the midpoint of q and c is the new centre in height as
        // well.
        const double a = index == 1 || index == 4 ? 1.0 : -1.0;
        const double b = index == 1 || index == 2 ? 1.0 : -1.0;
        const KoGePoint3d c = p + f.x * (a * l0) + f.y * (b * w0) + f.z * h0;
        const KoGeVector3d d = q - c;
        // Refused before anything changes: a side that would vanish, or a corner carried past its
        // opposite. On a 10 by 6 base, moving corner 1 by 1, 1 gives -9, -5 and so length 9, width
        // 5; moving it 11 along X gives 1 and is refused.
        if (std::abs(d.dotProduct(f.x)) < kTiny || std::abs(d.dotProduct(f.y)) < kTiny || d.dotProduct(f.x * a) > 0.0 ||
            d.dotProduct(f.y * b) > 0.0)
            return Tarn::eInvalidInput;
        setFrame(node, q + (c - q) / 2.0, f);
        imp.length = std::abs(d.dotProduct(f.x));
        imp.width = std::abs(d.dotProduct(f.y));
        return Tarn::eOk;
    }
    if (index >= kMinusX && index <= kPlusY) {
        const bool alongX = index == kMinusX || index == kPlusX;
        const KoGeVector3d axis = alongX ? f.x : f.y;
        const double e0 = alongX ? l0 : w0;
        const bool minus = index == kMinusX || index == kMinusY;
        const KoGePoint3d fixed = minus ? p + axis * e0 : p - axis * e0;
        KoGeVector3d u = p - fixed;
        const KoGeVector3d unit = axis.normal();
        const KoGeVector3d w = u + unit * unit.dotProduct(offset);
        // A drag up to or past the fixed side is not refused; u just keeps its saved length. From
        // length 10, an offset of 3 on the plus X grip gives 13 and shifts the centre by 1.5,
        // while -12 leaves 10.
        if (u.dotProduct(w) >= kTiny)
            u = u.normal() * w.length();
        (alongX ? imp.length : imp.width) = u.length() / axis.length();
        setFrame(node, fixed + f.z * (h0 / 2.0) + u / 2.0, f);
        return Tarn::eOk;
    }
    if (index != kTop && index != kBottom)
        return Tarn::eInvalidInput;
    // Only the box's top grip lies on the axis at a known height, one height above the base; the
    // other cases start from the saved centre.
    const KoGePoint3d base = wedge || index == kBottom ? grip.center - f.z * (h0 / 2.0) : p - f.z * h0;
    const KoGePoint3d top = base + f.z * h0;
    AxisGrip axis;
    axis.extent = h0;
    axis.top = index == kTop;
    if (axis.top) {
        axis.fixed = base;
        axis.moving = wedge ? grip.center + f.z * (h0 / 2.0) : p;
        axis.toMoving = f.z * h0;
    } else {
        axis.fixed = top;
        axis.moving = base;
        axis.toMoving = base - top;
        axis.extraReach = p.distanceTo(wedge ? base - f.x * (l0 / 2.0) : base);
    }
    return moveAxisGrip(node, f, axis, offset, flags, imp.height);
}

Tarn::ErrorStatus moveBoxGrips(KoDbShPrimitive& node, bool wedge, const KoArray<void*>& appData,
                               const KoGeVector3d& offset, std::int32_t flags)
{
    node.assertWriteEnabled();
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    // Only the first entry is read and moved, however many are passed.
    const auto* grip = static_cast<const BoxAppData*>(appData[0]);
    if (!grip)
        return Tarn::eInvalidInput;
    // A refused move returns here, before the dimensions are measured on the moved node.
    if (const Tarn::ErrorStatus status = moveBoxGrip(node, wedge, *grip, offset, flags); status != Tarn::eOk)
        return status;
    if (appData.length() > 1)
        markMovedTogether(*grip);
    else
        boxWedgeRepositionDimensions(node, *grip);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbShBox::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                           const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    return boxGrips(*this, false, grips, viewUnitSize, gripSize, viewDirection, flags);
}

Tarn::ErrorStatus KoDbShBox::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                              std::int32_t flags)
{
    return moveBoxGrips(*this, false, appData, offset, flags);
}

Tarn::ErrorStatus KoDbShWedge::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                             const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    return boxGrips(*this, true, grips, viewUnitSize, gripSize, viewDirection, flags);
}

Tarn::ErrorStatus KoDbShWedge::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                std::int32_t flags)
{
    return moveBoxGrips(*this, true, appData, offset, flags);
}

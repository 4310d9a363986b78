// The grips of the primitive nodes: what the current view allows, how they are drawn, and the drag ratio.

#include <kodb/annotation/dimensions/dynamic_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/history/history_node.h>

#include "solids/history/history_imp.h"
#include "solids/history/primitives/primitive_grips.h"

#include <cmath>
#include <numbers>

namespace kodb::history {

// Turns grip drags into a new length and transform of a node, and makes the grip records handed to
// the host. A drag along the axis works on a frame such as frameOf gives, finds the moved end
// relative to the fixed one, and goes back through setFrame with the origin halfway between them.
// NodeGripFill pairs each record with application data that the node keeps, and a refused record
// undoes its whole request.
GripFrame frameOf(const KoDbShHistoryNode& node)
{
    GripFrame frame;
    node.transform().getCoordSystem(frame.origin, frame.x, frame.y, frame.z);
    return frame;
}

void setFrame(KoDbShHistoryNode& node, const KoGePoint3d& origin, const GripFrame& axes)
{
    KoGeMatrix3d transform;
    transform.setCoordSystem(origin, axes.x, axes.y, axes.z);
    (void)node.setTransform(transform);
}

Tarn::ErrorStatus moveAxisGrip(KoDbShHistoryNode& node, const GripFrame& frame, const AxisGrip& grip,
                               const KoGeVector3d& offset, std::int32_t flags, double& length)
{
    const KoGeVector3d unitZ = frame.z.normal();
    const double along = unitZ.dotProduct(offset);
    // The extent is in the node's own units, so the length of Z scales it: an extent of 5 with a Z
    // of length 2 starts at 10.
    const double start = frame.z.length() * grip.extent;
    double signedLength = 0.0;
    KoGeVector3d v;
    if (grip.top && (flags & (kExactPosition | kExactDisplacement)) != 0) {
        signedLength = start + along;
        v = grip.toMoving.normal() * signedLength;
    } else if (!grip.top && (flags & kExactPosition) != 0) {
        signedLength = start + grip.extraReach - along;
        v = grip.toMoving.normal() * signedLength;
    } else if (!grip.top && (flags & kExactDisplacement) != 0) {
        signedLength = start - along;
        v = grip.toMoving.normal() * signedLength;
    } else {
        // The view gives a ratio instead of a length, so toMoving is scaled as it stands: a ratio
        // of 1.5 on a vector of length 10 gives 15.
        if (const Tarn::ErrorStatus status =
                gripDragRatioInView(grip.fixed, grip.moving, offset, signedLength, true, false);
            status != Tarn::eOk)
            return status;
        v = grip.toMoving * signedLength;
    }
    if (v.isZeroLength())
        return Tarn::eOk;
    length = v.length() / (frame.z.isZeroLength() ? 1.0 : frame.z.length());
    GripFrame axes = frame;
    // With a unit Z, a start of 10 and an exact move of -14 at the top, signedLength is -4: the
    // length becomes 4, Z turns over and the origin lies 2 below the fixed end.
    if (signedLength < 0.0)
        axes.z = -frame.z;
    setFrame(node, grip.fixed + v / 2.0, axes);
    return Tarn::eOk;
}

void markMovedTogether(const ShPrimitiveAppData& grip)
{
    for (std::int32_t i = 0; i < grip.dimensions.length(); ++i)
        if (KoDbDimData* record = grip.dimensions[i])
            record->setBitFlags(record->bitFlags() | kDimensionGripFlag);
}

NodeGripFill::NodeGripFill(const KoDbShPrimitive& node, KoArray<KoDbGripData*>& grips)
    : mNode(const_cast<KoDbShPrimitive&>(node)), mHanded(grips), mKept(impAs<KoDbImpShPrimitive>(&node)->grips.size())
{}

KoDbGripData* NodeGripFill::add(std::unique_ptr<ShPrimitiveAppData> data, std::uint32_t gripIndex, bool triangle)
{
    if (!mHanded.whole())
        return nullptr;
    auto& kept = impAs<KoDbImpShPrimitive>(&mNode)->grips;
    // The record holds a bare pointer to the data. It stays valid when kept grows, because the
    // vector moves only the owning pointers.
    auto* grip = new KoDbGripData(data->gripPoint, data.get());
    grip->setViewportDraw(triangle ? &drawTriangleGrip : &drawSquareGrip);
    grip->setFlags(gripIndex == 0 ? kFirstGripFlag : kOtherGripFlag);
    kept.push_back(std::move(data));
    if (mHanded.add(grip))
        return grip;
    // Entries before mKept come from earlier requests and stay.
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(mKept), kept.end());
    return nullptr;
}

} // namespace kodb::history

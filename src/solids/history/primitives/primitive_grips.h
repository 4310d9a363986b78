#pragma once

// The grip machinery that the primitive nodes share: the frames of their transforms, the axis grip and the
// grip maker.

#include <kodb/database/entities/grip_data.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/solids/history/grip_app_data.h>

#include "foundation/basics/whole_append.h"
#include "solids/entities/grip_support.h"

#include <cstdint>
#include <memory>

class KoDbShHistoryNode;
class KoDbShPrimitive;

namespace kodb::history {

using kodb::drawSquareGrip;
using kodb::drawTriangleGrip;
using kodb::gripDragRatioInView;
using kodb::isGripDirectionUsable;
using kodb::screenFrame;

/// The flag of a grip request that asks for dynamic dimensions.
inline constexpr std::int32_t kWantsDimensions = 4;
/// The flags of grip records: the grip of index 0, every other, and one with dimension callbacks.
inline constexpr std::uint32_t kFirstGripFlag = 0x80;
inline constexpr std::uint32_t kOtherGripFlag = 0x4;
inline constexpr std::uint32_t kDimensionGripFlag = 0x2;

/// The flags of a grip move that take the offset as an exact position (1, 4) or an exact displacement (2, 16);
/// none of them: the grip follows the cursor as the view shows it.
inline constexpr std::int32_t kExactPosition = 1 | 4;
inline constexpr std::int32_t kExactDisplacement = 2 | 16;

/// The origin and axes of a node's transform.
struct GripFrame
{
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
};
GripFrame frameOf(const KoDbShHistoryNode& node);
/// A new transform of the origin and axes.
void setFrame(KoDbShHistoryNode& node, const KoGePoint3d& origin, const GripFrame& axes);

/// A grip that moves one end of a primitive along its Z axis while the other end stays: fixed is the end that
/// stays, moving the grip's end (as the view measures the drag), toMoving the vector from the one to the other at
/// grip time, along the axis. extraReach is the distance from the grip to the end it stands for, which an exact
/// position adds.
struct AxisGrip
{
    KoGePoint3d fixed;
    KoGePoint3d moving;
    KoGeVector3d toMoving;
    double extent = 0.0;
    double extraReach = 0.0;
    bool top = true;
};
/// Moves such a grip: the new length along the axis (through its out argument), the axis turned over when the
/// end passes the fixed one, the origin between them. Nothing changes for a move of no length.
Tarn::ErrorStatus moveAxisGrip(KoDbShHistoryNode& node, const GripFrame& frame, const AxisGrip& grip,
                               const KoGeVector3d& offset, std::int32_t flags, double& length);

/// Several grips moved together: the dimensions of the first are marked so.
void markMovedTogether(const ShPrimitiveAppData& grip);

/// The grips of one request of a node, handed to the host whole or not at all: the node keeps each grip's
/// application data, the record gets the point, the data, the drawing and the flags of its index. The first grip
/// the caller's list has no room for takes back every grip of the request and the data kept for them.
class NodeGripFill
{
public:
    NodeGripFill(const KoDbShPrimitive& node, KoArray<KoDbGripData*>& grips);
    NodeGripFill(const NodeGripFill&) = delete;
    NodeGripFill& operator=(const NodeGripFill&) = delete;

    /// The grip handed out, or null once the list has refused one.
    KoDbGripData* add(std::unique_ptr<ShPrimitiveAppData> data, std::uint32_t gripIndex, bool triangle);
    /// eOk, or eOutOfMemory with the caller's list as it came.
    Tarn::ErrorStatus status() const { return mHanded.status(); }

private:
    KoDbShPrimitive& mNode;
    WholeHandout<KoDbGripData> mHanded;
    std::size_t mKept;
};

} // namespace kodb::history

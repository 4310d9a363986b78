#pragma once

// The state of the action kinds.

#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/parametric/dynblocks/block_action.h>

#include "parametric/dynblocks/elements/element_imp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class KoDbEvalContext;

namespace kodb::dynblocks {

/// The stretch points of the selected objects that lie inside a stretch frame: for entities by id, in the order
/// of the selection, and for block elements by node id. Members without a point inside have no entry.
struct StretchData
{
    using Indices = std::vector<std::int32_t>;

    std::vector<KoGePoint2d> frame;
    std::vector<std::pair<KoDbObjectId, Indices>> entities;
    std::map<std::uint32_t, Indices> nodes;

    const Indices* entityIndices(const KoDbObjectId& id) const;
    /// Adds an entry unless one with the key is there already; the first one is kept.
    void addEntity(const KoDbObjectId& id, Indices indices);
    void addNode(std::uint32_t nodeId, Indices indices);
    void clearMaps()
    {
        entities.clear();
        nodes.clear();
    }
    /// Whether the point lies inside the frame: within its bounds (bounds included) and, for a frame of three or
    /// more vertices, inside the polygon by the winding rule.
    bool contains(const KoGePoint3d& point) const;
    /// Empties the maps and fills them from the members of the selection. A member that cannot be opened, or is
    /// neither an entity nor a parameter or base-point action, is passed over; a member whose stretch points
    /// cannot be had ends the rebuild with that status, the entries made before kept.
    Tarn::ErrorStatus rebuild(const KoDbObjectIdArray& selection);
    /// The selection without the entities that have an entry: what moves whole. eOutOfMemory, with whole as far as
    /// it came, when whole cannot grow.
    Tarn::ErrorStatus wholeMoveList(const KoDbObjectIdArray& selection, KoDbObjectIdArray& whole) const;
    KoGePoint2dArray frameArray() const;
    /// Replaces the frame; whether it changed.
    bool replaceFrame(const KoGePoint2dArray& vertices);
    /// The frame with each vertex taken at z 0 through the transform, z dropped.
    KoGePoint2dArray transformedFrame(const KoGeMatrix3d& transform) const;
};

/// Moves the listed stretch points of the copies in the reference's representation and of the block elements of
/// the graph by the displacement (in block coordinates; attributes of the reference take it in world
/// coordinates). Attributes that keep their place, and with keepDefinitions also such attribute definitions,
/// stay. The first failure ends the work.
Tarn::ErrorStatus moveStretchPoints(KoDbBlockAction* action, const StretchData& data, const KoGeVector3d& offset,
                                    const KoDbEvalContext* context, bool keepDefinitions);

/// The displacement of a move or stretch: the two deltas reduced to one axis by the type, scaled by the
/// multiplier and turned about z by the angle.
KoGeVector3d planarDisplacement(double dx, double dy, KoDbBlockActionXYType type, double multiplier, double angle);

/// The angle offset after a transform of the definition: a mirror negates it, any other transform turns it as it
/// turns the direction at that angle.
double transformedAngleOffset(double angle, const KoGeMatrix3d& transform);

} // namespace kodb::dynblocks

/// What the move, stretch and polar stretch actions share: the displacement settings.
struct KoDbDisplacementSettings
{
    double distanceMultiplier = 1.0;
    double angleOffset = 0.0;
    KoDbBlockActionXYType distanceType = kActionXY;
};

class KoDbImpBlockMoveAction : public KoDbImpBlockAction
{
public:
    static constexpr std::size_t kSlotDeltaX = 0;
    static constexpr std::size_t kSlotDeltaY = 1;

    explicit KoDbImpBlockMoveAction(KoDbBlockAction* owner) : KoDbImpBlockAction(owner)
    {
        slots.reserve(2);
        slots.push_back({u"DeltaX", KoDbEvalVariant::kReal});
        slots.push_back({u"DeltaY", KoDbEvalVariant::kReal});
    }

    KoDbDisplacementSettings settings;
    double deltaX = 0.0;
    double deltaY = 0.0;
};

class KoDbImpBlockStretchAction : public KoDbImpBlockMoveAction
{
public:
    explicit KoDbImpBlockStretchAction(KoDbBlockStretchAction* owner) : KoDbImpBlockMoveAction(owner) {}

    kodb::dynblocks::StretchData stretch;
};

class KoDbImpBlockPolarStretchAction : public KoDbImpBlockAction
{
public:
    static constexpr std::size_t kSlotDeltaX = 0;
    static constexpr std::size_t kSlotDeltaY = 1;
    static constexpr std::size_t kSlotBase = 2;
    static constexpr std::size_t kSlotEnd = 3;
    static constexpr std::size_t kSlotUpdatedBase = 4;
    static constexpr std::size_t kSlotUpdatedEnd = 5;

    explicit KoDbImpBlockPolarStretchAction(KoDbBlockPolarStretchAction* owner) : KoDbImpBlockAction(owner)
    {
        slots.reserve(6);
        slots.push_back({u"DeltaX", KoDbEvalVariant::kReal});
        slots.push_back({u"DeltaY", KoDbEvalVariant::kReal});
        slots.push_back({u"Base", KoDbEvalVariant::kPoint3d});
        slots.push_back({u"End", KoDbEvalVariant::kPoint3d});
        slots.push_back({u"UpdatedBase", KoDbEvalVariant::kPoint3d});
        slots.push_back({u"UpdatedEnd", KoDbEvalVariant::kPoint3d});
    }

    KoDbDisplacementSettings settings;
    kodb::dynblocks::StretchData stretch;
    KoDbObjectIdArray rotateOnlySelectionSet;
    std::vector<std::uint32_t> rotateOnlyElements;
    /// Set while the evaluation turns the selection: chained elements are then turned whole.
    bool turning = false;
};

class KoDbImpBlockRotateAction : public KoDbImpBlockActionWithBasePt
{
public:
    static constexpr std::size_t kSlotDeltaRotation = 2;

    explicit KoDbImpBlockRotateAction(KoDbBlockRotateAction* owner) : KoDbImpBlockActionWithBasePt(owner, 1)
    {
        slots.push_back({u"DeltaRotation", KoDbEvalVariant::kReal});
    }

    double deltaRotation = 0.0;
};

class KoDbImpBlockScaleAction : public KoDbImpBlockActionWithBasePt
{
public:
    static constexpr std::size_t kSlotScale = 2;
    static constexpr std::size_t kSlotXScale = 3;
    static constexpr std::size_t kSlotYScale = 4;

    explicit KoDbImpBlockScaleAction(KoDbBlockScaleAction* owner) : KoDbImpBlockActionWithBasePt(owner, 3)
    {
        slots.push_back({u"Scale", KoDbEvalVariant::kReal});
        slots.push_back({u"XScale", KoDbEvalVariant::kReal});
        slots.push_back({u"YScale", KoDbEvalVariant::kReal});
    }

    double scale = 0.0;
    double xScale = 0.0;
    double yScale = 0.0;
    KoDbBlockActionXYType scaleType = kActionXY;
};

class KoDbImpBlockFlipAction : public KoDbImpBlockAction
{
public:
    static constexpr std::size_t kSlotFlip = 0;
    static constexpr std::size_t kSlotUpdatedFlip = 1;
    static constexpr std::size_t kSlotBase = 2;
    static constexpr std::size_t kSlotEnd = 3;

    explicit KoDbImpBlockFlipAction(KoDbBlockFlipAction* owner) : KoDbImpBlockAction(owner)
    {
        slots.reserve(4);
        slots.push_back({u"Flip", KoDbEvalVariant::kInt16});
        slots.push_back({u"UpdatedFlip", KoDbEvalVariant::kInt16});
        slots.push_back({u"Base", KoDbEvalVariant::kPoint3d});
        slots.push_back({u"End", KoDbEvalVariant::kPoint3d});
    }

    std::int32_t flip = 0;
    std::int32_t updatedFlip = 0;
    KoGePoint3d base;
    KoGePoint3d end;
};

class KoDbImpBlockArrayAction : public KoDbImpBlockAction
{
public:
    static constexpr std::size_t kSlotBase = 0;
    static constexpr std::size_t kSlotEnd = 1;
    static constexpr std::size_t kSlotUpdatedBase = 2;
    static constexpr std::size_t kSlotUpdatedEnd = 3;

    explicit KoDbImpBlockArrayAction(KoDbBlockArrayAction* owner) : KoDbImpBlockAction(owner)
    {
        slots.reserve(4);
        slots.push_back({u"Base", KoDbEvalVariant::kPoint3d});
        slots.push_back({u"End", KoDbEvalVariant::kPoint3d});
        slots.push_back({u"UpdatedBase", KoDbEvalVariant::kPoint3d});
        slots.push_back({u"UpdatedEnd", KoDbEvalVariant::kPoint3d});
    }

    double rowOffset = 1.0;
    double columnOffset = 1.0;
};

class KoDbImpBlockLookupAction : public KoDbImpBlockAction
{
public:
    explicit KoDbImpBlockLookupAction(KoDbBlockLookupAction* owner) : KoDbImpBlockAction(owner) {}

    std::uint32_t rows = 0;
    /// The cells row by row; each is kept and filed as its text.
    std::vector<KoDbEvalVariant> cells;
    std::vector<std::unique_ptr<KoDbLookupColumnDesc>> columns;
    /// Whether the columns are tied to their parameters; until then the action offers no connections.
    bool connected = false;
    /// Set while the columns are being tied.
    bool connecting = false;
};

#pragma once

// The state of grips.

#include <kodb/parametric/dynblocks/block_grip.h>

#include "parametric/dynblocks/elements/element_imp.h"

namespace kodb::dynblocks {

/// The point of the grip's expressions: their values in a graph, the stored location outside one.
KoGePoint3d gripExpressionPoint(const KoDbBlockGrip* grip);
/// What the constructor from a name and a location sets: the name, and the location as the updated, stored and
/// display location.
void initGrip(KoDbBlockGrip* grip, const KoString& name, const KoGePoint3d& location, bool insertionCycling);

} // namespace kodb::dynblocks

class KoDbImpBlockGrip : public KoDbImpBlockElement
{
public:
    explicit KoDbImpBlockGrip(KoDbBlockGrip* owner) : KoDbImpBlockElement(owner) {}

    /// The grip expressions that give the grip's x and y while it is in a graph; 0 outside one.
    std::uint32_t xNode = 0;
    std::uint32_t yNode = 0;
    KoGePoint3d updatedLocation;
    /// The expression point while the grip is in no graph.
    KoGePoint3d storedLocation;
    KoGePoint3d displayLocation;
    bool insertionCycling = false;
    std::int32_t insertionCyclingWeight = -1;
    /// Set while an evaluation has taken the grip offset out of the updated location; its end puts it back.
    bool offsetTaken = false;
};

class KoDbImpBlockXYGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockXYGrip(KoDbBlockXYGrip* owner) : KoDbImpBlockGrip(owner) { insertionCycling = true; }
};

class KoDbImpBlockLinearGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockLinearGrip(KoDbBlockLinearGrip* owner) : KoDbImpBlockGrip(owner) { insertionCycling = true; }

    /// The direction in which the grip's arrow points.
    KoGeVector3d orientation = KoGeVector3d::kXAxis;
};

class KoDbImpBlockPolarGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockPolarGrip(KoDbBlockPolarGrip* owner) : KoDbImpBlockGrip(owner) { insertionCycling = true; }
};

class KoDbImpBlockRotationGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockRotationGrip(KoDbBlockRotationGrip* owner) : KoDbImpBlockGrip(owner) {}
};

class KoDbImpBlockFlipGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockFlipGrip(KoDbBlockFlipGrip* owner) : KoDbImpBlockGrip(owner) {}

    /// The grip expression that carries the flip state while the grip is in a graph; 0 outside one.
    std::uint32_t flipNode = 0;
    /// The flip state while the grip has no flip expression.
    std::uint32_t flipState = 0;
    std::uint32_t updatedFlipState = 0;
    /// Flipped by a mirroring transform of the parameter; kept with a reference's instance data. Reverses the
    /// grip's arrow and offset.
    std::uint32_t instanceFlip = 0;
    /// The direction of the mirror line that the grip's arrow shows.
    KoGeVector3d orientation = KoGeVector3d::kXAxis;
};

class KoDbImpBlockAlignmentGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockAlignmentGrip(KoDbBlockAlignmentGrip* owner) : KoDbImpBlockGrip(owner)
    {
        insertionCycling = true;
    }

    /// Flipped by a mirroring transform of the parameter; kept with a reference's instance data.
    std::uint32_t instanceAlignment = 0;
    /// The direction that the grip aligns with.
    KoGeVector3d orientation = KoGeVector3d::kXAxis;
};

class KoDbImpBlockVisibilityGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockVisibilityGrip(KoDbBlockVisibilityGrip* owner) : KoDbImpBlockGrip(owner) {}
};

class KoDbImpBlockLookupGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockLookupGrip(KoDbBlockLookupGrip* owner) : KoDbImpBlockGrip(owner) {}
};

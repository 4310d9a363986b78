#pragma once

// The state of grips.

#include <kodb/parametric/dynblocks/block_grip.h>

#include "parametric/dynblocks/elements/element_imp.h"

class KoDbImpBlockGrip : public KoDbImpBlockElement
{
public:
    explicit KoDbImpBlockGrip(KoDbBlockGrip* owner) : KoDbImpBlockElement(owner) {}
};

class KoDbImpBlockXYGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockXYGrip(KoDbBlockXYGrip* owner) : KoDbImpBlockGrip(owner) {}
};

class KoDbImpBlockLinearGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockLinearGrip(KoDbBlockLinearGrip* owner) : KoDbImpBlockGrip(owner) {}

    /// The direction in which the grip's arrow points.
    KoGeVector3d orientation;
};

class KoDbImpBlockPolarGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockPolarGrip(KoDbBlockPolarGrip* owner) : KoDbImpBlockGrip(owner) {}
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

    std::uint32_t flipState = 0;
    std::uint32_t updatedFlipState = 0;
    /// The direction of the mirror line that the grip's arrow shows.
    KoGeVector3d orientation;
};

class KoDbImpBlockAlignmentGrip : public KoDbImpBlockGrip
{
public:
    explicit KoDbImpBlockAlignmentGrip(KoDbBlockAlignmentGrip* owner) : KoDbImpBlockGrip(owner) {}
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

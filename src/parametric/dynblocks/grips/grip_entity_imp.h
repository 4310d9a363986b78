#pragma once

// The state of grip entities.

#include <kodb/parametric/dynblocks/grip_entities.h>

#include "parametric/dynblocks/elements/element_imp.h"

class KoDbImpBlockGripEntity : public KoDbImpBlockElementEntity
{
public:
    explicit KoDbImpBlockGripEntity(KoDbBlockGripEntity* owner) : KoDbImpBlockElementEntity(owner) {}
};

class KoDbImpBlockXYGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockXYGripEntity(KoDbBlockXYGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockLinearGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockLinearGripEntity(KoDbBlockLinearGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockPolarGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockPolarGripEntity(KoDbBlockPolarGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockRotationGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockRotationGripEntity(KoDbBlockRotationGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockFlipGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockFlipGripEntity(KoDbBlockFlipGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockAlignmentGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockAlignmentGripEntity(KoDbBlockAlignmentGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockVisibilityGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockVisibilityGripEntity(KoDbBlockVisibilityGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockLookupGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockLookupGripEntity(KoDbBlockLookupGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

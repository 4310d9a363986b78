#pragma once

// The state of the authoring entities of parameters.

#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "parametric/dynblocks/elements/element_imp.h"

class KoDbImpBlock1PtParameterEntity : public KoDbImpBlockParameterEntity
{
public:
    explicit KoDbImpBlock1PtParameterEntity(KoDbBlock1PtParameterEntity* owner) : KoDbImpBlockParameterEntity(owner) {}
};

class KoDbImpBlock2PtParameterEntity : public KoDbImpBlockParameterEntity
{
public:
    explicit KoDbImpBlock2PtParameterEntity(KoDbBlock2PtParameterEntity* owner) : KoDbImpBlockParameterEntity(owner) {}
};

class KoDbImpBlockLinearParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockLinearParameterEntity(KoDbBlockLinearParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {}
};

class KoDbImpBlockPolarParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockPolarParameterEntity(KoDbBlockPolarParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {}
};

class KoDbImpBlockXYParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockXYParameterEntity(KoDbBlockXYParameterEntity* owner) : KoDbImpBlock2PtParameterEntity(owner) {}
};

class KoDbImpBlockPointParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockPointParameterEntity(KoDbBlockPointParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}
};

class KoDbImpBlockBasepointParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockBasepointParameterEntity(KoDbBlockBasepointParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}
};

class KoDbImpBlockRotationParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockRotationParameterEntity(KoDbBlockRotationParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {}
};

class KoDbImpBlockFlipParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockFlipParameterEntity(KoDbBlockFlipParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {}
};

class KoDbImpBlockAlignmentParameterEntity : public KoDbImpBlock2PtParameterEntity
{
public:
    explicit KoDbImpBlockAlignmentParameterEntity(KoDbBlockAlignmentParameterEntity* owner)
        : KoDbImpBlock2PtParameterEntity(owner)
    {}
};

class KoDbImpBlockVisibilityParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockVisibilityParameterEntity(KoDbBlockVisibilityParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}
};

class KoDbImpBlockLookupParameterEntity : public KoDbImpBlock1PtParameterEntity
{
public:
    explicit KoDbImpBlockLookupParameterEntity(KoDbBlockLookupParameterEntity* owner)
        : KoDbImpBlock1PtParameterEntity(owner)
    {}
};

#pragma once

// The state of the parameter kinds.

#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>

#include "parametric/dynblocks/elements/element_imp.h"

class KoDbImpBlock1PtParameter : public KoDbImpBlockParameter
{
public:
    explicit KoDbImpBlock1PtParameter(KoDbBlock1PtParameter* owner) : KoDbImpBlockParameter(owner) {}
};

class KoDbImpBlock2PtParameter : public KoDbImpBlockParameter
{
public:
    explicit KoDbImpBlock2PtParameter(KoDbBlock2PtParameter* owner) : KoDbImpBlockParameter(owner) {}
};

class KoDbImpBlockLinearParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockLinearParameter(KoDbBlockLinearParameter* owner) : KoDbImpBlock2PtParameter(owner) {}
};

class KoDbImpBlockPolarParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockPolarParameter(KoDbBlockPolarParameter* owner) : KoDbImpBlock2PtParameter(owner) {}
};

class KoDbImpBlockXYParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockXYParameter(KoDbBlockXYParameter* owner) : KoDbImpBlock2PtParameter(owner) {}
};

class KoDbImpBlockPointParameter : public KoDbImpBlock1PtParameter
{
public:
    explicit KoDbImpBlockPointParameter(KoDbBlockPointParameter* owner) : KoDbImpBlock1PtParameter(owner) {}
};

class KoDbImpBlockBasepointParameter : public KoDbImpBlock1PtParameter
{
public:
    explicit KoDbImpBlockBasepointParameter(KoDbBlockBasepointParameter* owner) : KoDbImpBlock1PtParameter(owner) {}
};

class KoDbImpBlockRotationParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockRotationParameter(KoDbBlockRotationParameter* owner) : KoDbImpBlock2PtParameter(owner) {}
};

class KoDbImpBlockFlipParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockFlipParameter(KoDbBlockFlipParameter* owner) : KoDbImpBlock2PtParameter(owner) {}
};

class KoDbImpBlockAlignmentParameter : public KoDbImpBlock2PtParameter
{
public:
    explicit KoDbImpBlockAlignmentParameter(KoDbBlockAlignmentParameter* owner) : KoDbImpBlock2PtParameter(owner) {}
};

class KoDbImpBlockVisibilityParameter : public KoDbImpBlock1PtParameter
{
public:
    explicit KoDbImpBlockVisibilityParameter(KoDbBlockVisibilityParameter* owner) : KoDbImpBlock1PtParameter(owner) {}
};

class KoDbImpBlockLookupParameter : public KoDbImpBlock1PtParameter
{
public:
    explicit KoDbImpBlockLookupParameter(KoDbBlockLookupParameter* owner) : KoDbImpBlock1PtParameter(owner) {}
};

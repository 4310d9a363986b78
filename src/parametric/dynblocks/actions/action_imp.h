#pragma once

// The state of the action kinds.

#include <kodb/parametric/dynblocks/block_action.h>

#include "parametric/dynblocks/elements/element_imp.h"

class KoDbImpBlockMoveAction : public KoDbImpBlockAction
{
public:
    explicit KoDbImpBlockMoveAction(KoDbBlockMoveAction* owner) : KoDbImpBlockAction(owner) {}
};

class KoDbImpBlockStretchAction : public KoDbImpBlockAction
{
public:
    explicit KoDbImpBlockStretchAction(KoDbBlockStretchAction* owner) : KoDbImpBlockAction(owner) {}
};

class KoDbImpBlockPolarStretchAction : public KoDbImpBlockAction
{
public:
    explicit KoDbImpBlockPolarStretchAction(KoDbBlockPolarStretchAction* owner) : KoDbImpBlockAction(owner) {}
};

class KoDbImpBlockRotateAction : public KoDbImpBlockActionWithBasePt
{
public:
    explicit KoDbImpBlockRotateAction(KoDbBlockRotateAction* owner) : KoDbImpBlockActionWithBasePt(owner) {}
};

class KoDbImpBlockScaleAction : public KoDbImpBlockActionWithBasePt
{
public:
    explicit KoDbImpBlockScaleAction(KoDbBlockScaleAction* owner) : KoDbImpBlockActionWithBasePt(owner) {}
};

class KoDbImpBlockFlipAction : public KoDbImpBlockAction
{
public:
    explicit KoDbImpBlockFlipAction(KoDbBlockFlipAction* owner) : KoDbImpBlockAction(owner) {}
};

class KoDbImpBlockArrayAction : public KoDbImpBlockAction
{
public:
    explicit KoDbImpBlockArrayAction(KoDbBlockArrayAction* owner) : KoDbImpBlockAction(owner) {}
};

class KoDbImpBlockLookupAction : public KoDbImpBlockAction
{
public:
    explicit KoDbImpBlockLookupAction(KoDbBlockLookupAction* owner) : KoDbImpBlockAction(owner) {}
};

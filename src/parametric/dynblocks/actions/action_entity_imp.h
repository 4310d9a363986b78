#pragma once

// The state of action entities.

#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>
#include <kodb/text/entities/mtext.h>

#include "parametric/dynblocks/actions/action_imp.h"
#include "parametric/dynblocks/elements/element_imp.h"

#include <memory>

class KoDbImpBlockActionEntity : public KoDbImpBlockElementEntity
{
public:
    explicit KoDbImpBlockActionEntity(KoDbBlockActionEntity* owner)
        : KoDbImpBlockElementEntity(owner), label(std::make_unique<KoDbMText>())
    {}

    KoGePoint3d displayLocation;
    /// The name written beside the marker, and the hidden text style it is written in, made on the first drawing.
    std::unique_ptr<KoDbMText> label;
    std::unique_ptr<KoAeActionTextStyleUtil> labelStyle;
};

namespace kodb::dynblocks {

/// The name of the parameter that drives the entity's action; for a lookup action the names of its output
/// columns' parameters in column order, joined by ";". Empty when the action or a parameter cannot be reached.
KoString actionEntityParameterName(const KoDbBlockActionEntity* entity);

} // namespace kodb::dynblocks

class KoDbImpBlockActionEntityWithBasePt : public KoDbImpBlockActionEntity
{
public:
    explicit KoDbImpBlockActionEntityWithBasePt(KoDbBlockActionEntityWithBasePt* owner)
        : KoDbImpBlockActionEntity(owner)
    {}

    KoGePoint3d basePoint;
    bool dependent = true;
    KoGeVector3d basePointOffset;
};

class KoDbImpBlockMoveActionEntity : public KoDbImpBlockActionEntity
{
public:
    explicit KoDbImpBlockMoveActionEntity(KoDbBlockMoveActionEntity* owner) : KoDbImpBlockActionEntity(owner) {}

    KoDbDisplacementSettings settings;
};

class KoDbImpBlockStretchActionEntity : public KoDbImpBlockActionEntity
{
public:
    explicit KoDbImpBlockStretchActionEntity(KoDbBlockStretchActionEntity* owner) : KoDbImpBlockActionEntity(owner) {}

    KoDbDisplacementSettings settings;
    KoGePoint2dArray frame;
    bool showFrame = false;
    /// Made when a shown frame is first drawn; draws it with the authoring linetype.
    std::unique_ptr<KoAeLineTypeUtil> frameDrawing;
};

class KoDbImpBlockPolarStretchActionEntity : public KoDbImpBlockActionEntity
{
public:
    explicit KoDbImpBlockPolarStretchActionEntity(KoDbBlockPolarStretchActionEntity* owner)
        : KoDbImpBlockActionEntity(owner)
    {}

    KoDbDisplacementSettings settings;
    KoGePoint2dArray frame;
    KoDbObjectIdArray rotateOnlySelectionSet;
    bool showFrame = false;
    /// Made when a shown frame is first drawn; draws it with the authoring linetype.
    std::unique_ptr<KoAeLineTypeUtil> frameDrawing;
};

class KoDbImpBlockRotateActionEntity : public KoDbImpBlockActionEntityWithBasePt
{
public:
    explicit KoDbImpBlockRotateActionEntity(KoDbBlockRotateActionEntity* owner)
        : KoDbImpBlockActionEntityWithBasePt(owner)
    {}
};

class KoDbImpBlockScaleActionEntity : public KoDbImpBlockActionEntityWithBasePt
{
public:
    explicit KoDbImpBlockScaleActionEntity(KoDbBlockScaleActionEntity* owner)
        : KoDbImpBlockActionEntityWithBasePt(owner)
    {}

    KoDbBlockActionXYType scaleType = kActionXY;
};

class KoDbImpBlockFlipActionEntity : public KoDbImpBlockActionEntity
{
public:
    explicit KoDbImpBlockFlipActionEntity(KoDbBlockFlipActionEntity* owner) : KoDbImpBlockActionEntity(owner) {}
};

class KoDbImpBlockArrayActionEntity : public KoDbImpBlockActionEntity
{
public:
    explicit KoDbImpBlockArrayActionEntity(KoDbBlockArrayActionEntity* owner) : KoDbImpBlockActionEntity(owner) {}

    double rowOffset = 1.0;
    double columnOffset = 1.0;
};

class KoDbImpBlockLookupActionEntity : public KoDbImpBlockActionEntity
{
public:
    explicit KoDbImpBlockLookupActionEntity(KoDbBlockLookupActionEntity* owner) : KoDbImpBlockActionEntity(owner) {}
};

// The settings that the authoring entities of the action kinds keep for their actions.

#include <kodb/parametric/dynblocks/action_entities.h>

#include "parametric/dynblocks/actions/action_entity_imp.h"

#include <cmath>

namespace {

template <class Imp, class Entity>
Imp* stateOf(const Entity* entity)
{
    return static_cast<Imp*>(entity->imp());
}

} // namespace

double KoDbBlockMoveActionEntity::distanceMultiplier() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockMoveActionEntity>(this)->settings.distanceMultiplier;
}

Tarn::ErrorStatus KoDbBlockMoveActionEntity::setDistanceMultiplier(double multiplier)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockMoveActionEntity>(this)->settings.distanceMultiplier = multiplier;
    return Tarn::eOk;
}

double KoDbBlockMoveActionEntity::angleOffset() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockMoveActionEntity>(this)->settings.angleOffset;
}

Tarn::ErrorStatus KoDbBlockMoveActionEntity::setAngleOffset(double angle)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockMoveActionEntity>(this)->settings.angleOffset = angle;
    return Tarn::eOk;
}

KoDbBlockActionXYType KoDbBlockMoveActionEntity::distanceType() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockMoveActionEntity>(this)->settings.distanceType;
}

Tarn::ErrorStatus KoDbBlockMoveActionEntity::setDistanceType(KoDbBlockActionXYType type)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockMoveActionEntity>(this)->settings.distanceType = type;
    return Tarn::eOk;
}

double KoDbBlockStretchActionEntity::distanceMultiplier() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockStretchActionEntity>(this)->settings.distanceMultiplier;
}

Tarn::ErrorStatus KoDbBlockStretchActionEntity::setDistanceMultiplier(double multiplier)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockStretchActionEntity>(this)->settings.distanceMultiplier = multiplier;
    return Tarn::eOk;
}

double KoDbBlockStretchActionEntity::angleOffset() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockStretchActionEntity>(this)->settings.angleOffset;
}

Tarn::ErrorStatus KoDbBlockStretchActionEntity::setAngleOffset(double angle)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockStretchActionEntity>(this)->settings.angleOffset = angle;
    return Tarn::eOk;
}

KoDbBlockActionXYType KoDbBlockStretchActionEntity::distanceType() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockStretchActionEntity>(this)->settings.distanceType;
}

Tarn::ErrorStatus KoDbBlockStretchActionEntity::setDistanceType(KoDbBlockActionXYType type)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockStretchActionEntity>(this)->settings.distanceType = type;
    return Tarn::eOk;
}

KoGePoint2dArray KoDbBlockStretchActionEntity::stretchFrame() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockStretchActionEntity>(this)->frame;
}

Tarn::ErrorStatus KoDbBlockStretchActionEntity::setStretchFrame(const KoGePoint2dArray& frame)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockStretchActionEntity>(this)->frame = frame;
    return Tarn::eOk;
}

bool KoDbBlockStretchActionEntity::showStretchFrame() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockStretchActionEntity>(this)->showFrame;
}

void KoDbBlockStretchActionEntity::setShowStretchFrame(bool show)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockStretchActionEntity>(this)->showFrame = show;
}

double KoDbBlockPolarStretchActionEntity::distanceMultiplier() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->settings.distanceMultiplier;
}

Tarn::ErrorStatus KoDbBlockPolarStretchActionEntity::setDistanceMultiplier(double multiplier)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->settings.distanceMultiplier = multiplier;
    return Tarn::eOk;
}

double KoDbBlockPolarStretchActionEntity::angleOffset() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->settings.angleOffset;
}

Tarn::ErrorStatus KoDbBlockPolarStretchActionEntity::setAngleOffset(double angle)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->settings.angleOffset = angle;
    return Tarn::eOk;
}

KoGePoint2dArray KoDbBlockPolarStretchActionEntity::stretchFrame() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->frame;
}

Tarn::ErrorStatus KoDbBlockPolarStretchActionEntity::setStretchFrame(const KoGePoint2dArray& frame)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->frame = frame;
    return Tarn::eOk;
}

bool KoDbBlockPolarStretchActionEntity::showStretchFrame() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->showFrame;
}

void KoDbBlockPolarStretchActionEntity::setShowStretchFrame(bool show)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->showFrame = show;
}

KoDbObjectIdArray KoDbBlockPolarStretchActionEntity::rotateOnlySelectionSet() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->rotateOnlySelectionSet;
}

Tarn::ErrorStatus KoDbBlockPolarStretchActionEntity::setRotateOnlySelectionSet(const KoDbObjectIdArray& selection)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockPolarStretchActionEntity>(this)->rotateOnlySelectionSet = selection;
    return Tarn::eOk;
}

KoDbBlockActionXYType KoDbBlockScaleActionEntity::scaleType() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockScaleActionEntity>(this)->scaleType;
}

Tarn::ErrorStatus KoDbBlockScaleActionEntity::setScaleType(KoDbBlockActionXYType type)
{
    assertWriteEnabled();
    stateOf<KoDbImpBlockScaleActionEntity>(this)->scaleType = type;
    return Tarn::eOk;
}

double KoDbBlockArrayActionEntity::rowOffset() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockArrayActionEntity>(this)->rowOffset;
}

Tarn::ErrorStatus KoDbBlockArrayActionEntity::setRowOffset(double offset)
{
    assertWriteEnabled();
    if (offset == 0.0)
        return Tarn::eInvalidInput;
    stateOf<KoDbImpBlockArrayActionEntity>(this)->rowOffset = std::fabs(offset);
    return Tarn::eOk;
}

double KoDbBlockArrayActionEntity::columnOffset() const
{
    assertReadEnabled();
    return stateOf<KoDbImpBlockArrayActionEntity>(this)->columnOffset;
}

Tarn::ErrorStatus KoDbBlockArrayActionEntity::setColumnOffset(double offset)
{
    assertWriteEnabled();
    if (offset == 0.0)
        return Tarn::eInvalidInput;
    stateOf<KoDbImpBlockArrayActionEntity>(this)->columnOffset = std::fabs(offset);
    return Tarn::eOk;
}

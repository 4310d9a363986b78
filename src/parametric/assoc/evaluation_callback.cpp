/*
 * Gives evaluation callbacks their defaults: normal mode, no dragging and no additional data,
 * which hold for a derived class until it overrides them.
 */
#include <kodb/parametric/assoc/evaluation_callback.h>

KoDbAssocEvaluationCallback::~KoDbAssocEvaluationCallback() = default;

KoDbAssocEvaluationMode KoDbAssocEvaluationCallback::evaluationMode() const
{
    return kAssocEvaluationNormalMode;
}

KoDbAssocDraggingState KoDbAssocEvaluationCallback::draggingState() const
{
    return kNotDraggingAssocDraggingState;
}

KoDbEvalContext* KoDbAssocEvaluationCallback::getAdditionalData() const
{
    return nullptr;
}

KoDbActionsToEvaluateCallback::~KoDbActionsToEvaluateCallback() = default;

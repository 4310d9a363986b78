#pragma once

#include <cstdint>

/// The evaluation status of actions and dependencies. The values reach files.
enum KoDbAssocStatus : std::int32_t {
    kAssocStatusUpToDate = 0,        // given after a successful evaluation
    kAssocStatusChanged = 1,         // the strongest need of evaluation; the status of a new action
    kAssocStatusChangedUpstream = 2, // changed through an upstream change
    kAssocStatusNeedsCheck = 3,      // the weakest need of evaluation
    kAssocStatusFailed = 4,          // the evaluation failed
    kAssocStatusErased = 5,          // ignored by evaluation; a network erases an action left with it
    kAssocStatusInactive = 6,        // ignored by evaluation, never erased
};

/// An action's readiness to evaluate: above 0 it is ready, the higher the sooner.
using KoDbAssocEvaluationPriority = std::int32_t;

/// Whether a constructor makes the implementation object, or leaves it to a derived class.
enum KoDbAssocCreateImpObject : std::int32_t {
    kKoDbAssocCreateImpObject = 0,
    kKoDbAssocDoNotCreateImpObject = 1,
};

/// How an evaluation treats the objects it reaches: in the modifying mode (the edit commands that cut or join
/// curves) an action evaluates its dependencies and leaves its own geometry as the edit made it.
enum KoDbAssocEvaluationMode : std::int32_t {
    kAssocEvaluationNormalMode = 0,
    kAssocEvaluationModifyingMode = 1,
};

/// Where a drag stands when it asks for an evaluation.
enum KoDbAssocDraggingState : std::int32_t {
    kNotDraggingAssocDraggingState = 0,
    kFirstSampleAssocDraggingState = 1,
    kIntermediateSampleAssocDraggingState = 2,
    kLastSampleAssocDraggingState = 3,
};

/// How strongly a status asks for evaluation: 3 for changed, 2 for changed upstream, 1 for needs check, else 0.
constexpr int kodbAssocEvaluationLevel(KoDbAssocStatus status)
{
    switch (status) {
    case kAssocStatusChanged: return 3;
    case kAssocStatusChangedUpstream: return 2;
    case kAssocStatusNeedsCheck: return 1;
    default: return 0;
    }
}

/// Whether a status asks for evaluation.
constexpr bool kodbAssocNeedsEvaluation(KoDbAssocStatus status)
{
    return kodbAssocEvaluationLevel(status) > 0;
}

/// Whether a status hides its holder from every walk and evaluation (erased or inactive).
constexpr bool kodbAssocIsErasedOrInactive(KoDbAssocStatus status)
{
    return status == kAssocStatusErased || status == kAssocStatusInactive;
}

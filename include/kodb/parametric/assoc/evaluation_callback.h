#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/parametric/assoc/assoc_status.h>
#include <kodb/platform/export.h>

class KoDbAssocAction;
class KoDbEvalContext;
class KoDbObject;

/// The object that an evaluation consults and informs. Every associative evaluation runs with one; while it runs
/// the database makes it current, so that the dependencies reached report to it and may ask it for substitutes.
class KODB_API KoDbAssocEvaluationCallback
{
public:
    KoDbAssocEvaluationCallback() = default;
    virtual ~KoDbAssocEvaluationCallback();

    /// 0 by default; 1 in the edit commands that cut or join curves.
    virtual KoDbAssocEvaluationMode evaluationMode() const;
    virtual void beginEvaluation(KoDbAssocAction* action) = 0;
    virtual void endEvaluation(KoDbAssocAction* action) = 0;
    /// Told of a failure: the action, the status, the object concerned and two pointers that the reporter may give.
    virtual void setEvaluationErrorStatus(KoDbAssocAction* action, Tarn::ErrorStatus status, KoDbObjectId objectId,
                                          KoDbObject* object, void* errorInfo) = 0;
    /// May hand out, in `substitute`, an object that stands in for the one the id names while the evaluation runs
    /// (a copy being dragged); null leaves the object to be opened normally.
    virtual void getSubstituteObject(const KoDbAssocAction* action, KoDbObjectId objectId, bool createIfNeeded,
                                     bool forWrite, KoDbObject*& substitute) = 0;
    /// Takes back a substitute handed out by getSubstituteObject.
    virtual void releaseSubstituteObject(const KoDbAssocAction* action, KoDbObjectId objectId,
                                         KoDbObject* substitute) = 0;
    /// 0 (not dragging) by default.
    virtual KoDbAssocDraggingState draggingState() const;
    /// True asks the evaluation to stop.
    virtual bool cancelEvaluation() = 0;
    /// Data that the caller hands to the actions; null by default.
    virtual KoDbEvalContext* getAdditionalData() const;
};

/// Told, before a network evaluates, which objects, dependencies and actions must be evaluated.
class KODB_API KoDbActionsToEvaluateCallback
{
public:
    KoDbActionsToEvaluateCallback() = default;
    virtual ~KoDbActionsToEvaluateCallback();

    /// The object (an action, a dependency or any object that dependencies depend on) needs the status; with
    /// `ownedActionsAlso` a network passes it on to its actions.
    virtual void needsToEvaluate(KoDbObjectId objectId, KoDbAssocStatus newStatus, bool ownedActionsAlso) = 0;
};

#pragma once

// The callbacks that the framework itself hands to evaluations: the collector of the actions that a network must
// evaluate, and the callback of a drawing's evaluation at command boundaries.

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/evaluation_callback.h>

#include <cstdint>
#include <map>
#include <set>

/// Raises the status of everything downstream of what it is told, queues each action in its networks up to the
/// top, and lists every action it touched, in the order found.
class AllActionsToEvaluate : public KoDbActionsToEvaluateCallback
{
public:
    AllActionsToEvaluate();
    ~AllActionsToEvaluate() override;

    void needsToEvaluate(KoDbObjectId objectId, KoDbAssocStatus newStatus, bool ownedActionsAlso) override;

    const KoArray<KoDbObjectId>& actions() const { return mActions; }

private:
    struct Request
    {
        KoDbAssocStatus status;
        bool ownedActionsAlso;
    };

    std::map<KoDbObjectId, Request> mSeen;
    KoArray<KoDbObjectId> mActions;
    std::set<KoDbObjectId> mActionSet;
};

/// The callback of a drawing's evaluation at a command boundary: it knows the command, and prints the trace of
/// the evaluations while the reactor manager asks for it.
class MyEvaluationCallback : public KoDbAssocEvaluationCallback
{
public:
    /// The name is kept in upper case, without a leading "#"; null gives an empty name.
    explicit MyEvaluationCallback(const char16_t* commandName);
    ~MyEvaluationCallback() override;

    /// 1 in BREAK, TRIM, EXTEND, CHAMFER and FILLET, else 0.
    KoDbAssocEvaluationMode evaluationMode() const override;
    void beginEvaluation(KoDbAssocAction* action) override;
    void endEvaluation(KoDbAssocAction* action) override;
    void setEvaluationErrorStatus(KoDbAssocAction* action, Tarn::ErrorStatus status, KoDbObjectId objectId,
                                  KoDbObject* object, void* errorInfo) override;
    void getSubstituteObject(const KoDbAssocAction* action, KoDbObjectId objectId, bool createIfNeeded, bool forWrite,
                             KoDbObject*& substitute) override;
    void releaseSubstituteObject(const KoDbAssocAction* action, KoDbObjectId objectId, KoDbObject* substitute) override;
    bool cancelEvaluation() override;

    const KoString& commandName() const { return mCommandName; }

private:
    KoString mCommandName;
    std::int32_t mDepth = 0;
};

// Evaluating an action: the evaluation itself, its priority and the walks over the chains of dependencies that
// find what must be evaluated with it.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_action_body.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/evaluation_callback.h>

#include "parametric/assoc/actions/action_imp.h"
#include "parametric/assoc/assoc_support.h"

using namespace kodb::assoc;

namespace {

// Whether a dependency takes part in the walks of a chain: live and object-state dependent.
bool walkable(const KoDbAssocDependency& dependency)
{
    // A dependency that fails this test sets no order along the chain, so a walk steps over it to
    // its neighbour instead of stopping there.
    return !kodbAssocIsErasedOrInactive(dependency.status()) && dependency.isObjectStateDependent();
}

// A read dependency that is up to date with a cached value needs nothing of the writers around it.
bool isQuietRead(const KoDbAssocDependency& dependency)
{
    // All three conditions must hold: a write, a read in another status and a read without a
    // cached value still count in the walks that ask for this.
    return !dependency.isWriteDependency() && dependency.status() == kAssocStatusUpToDate &&
           dependency.hasCachedValue();
}

// Whether the dependency belongs to the action and is internal to it, so that a walk passes over it.
bool ownedInternal(const KoDbAssocAction& action, const KoDbAssocDependency& dependency)
{
    // Ownership alone is not enough. A dependency that the action owns but that is external to it
    // stays visible to the walk, which may report it or stop at it.
    return action.isOwnedDependency(&dependency) && !action.isExternalDependency(&dependency);
}

// A walk along a chain of dependencies read from a damaged file could go round for ever: it ends after as many
// steps as a chain may have.
class StepLimit
{
public:
    // Call this after the test for the end of the chain, as the loops here do. A chain of exactly
    // 100001 links then ends on its null id with exceeded() still false; one link more makes the
    // 100002nd call return false and exceeded() true.
    bool go() { return ++mSteps <= kMaxSteps; }
    bool exceeded() const { return mSteps > kMaxSteps; }

private:
    static constexpr int kMaxSteps = 100001;
    int mSteps = 0;
};

// Means that another action stands in the way. It differs from 0, which evaluationPriority()
// returns when it cannot read what it needs to decide.
constexpr int kPriorityBlocked = -1000;
constexpr std::int32_t kMaxEvaluationDepth = 256;
// Added to the level of the action's own status, so among ready actions the level decides the
// order: a level of 2 gives 1002.
constexpr int kPriorityReady = 1000;

} // namespace

void KoDbAssocAction::evaluate(KoDbAssocEvaluationCallback* callback)
{
    // Both refusals are silent: the callback hears nothing and the action keeps its status.
    if (!callback || !KoDbAssocManager::isActionEvaluationAllowed(this))
        return;
    // Networks that hold each other, as a damaged file may have them, would evaluate each other for ever.
    if (evaluationDepth(database()) >= kMaxEvaluationDepth) {
        // The refusal comes before beginEvaluation, so the callback receives this error without a
        // begin or end around it. Depths 0 to 255 pass and 256 is refused.
        callback->setEvaluationErrorStatus(this, Tarn::eInvalidInput, objectId(), this, nullptr);
        return;
    }
    // Lives until the function returns, so it also covers the evaluations that evaluateStep starts
    // in turn.
    EvaluationScope scope(database(), callback);
    callback->beginEvaluation(this);
    KoDbImpAssocAction* imp = impOf(this);
    // When there is nothing to do or the callback cancels, the work is skipped but endEvaluation
    // is still sent, so that begin and end stay paired.
    if (kodbAssocNeedsEvaluation(imp->status) && !callback->cancelEvaluation()) {
        imp->evaluateStep(callback);
        // The status is read again because the step may have set one itself, such as failed when
        // the body cannot be opened. Up to date is set just for an action that still waits, and a
        // cancel during the step leaves the status as the step left it.
        if (kodbAssocNeedsEvaluation(imp->status) && !callback->cancelEvaluation())
            (void)setStatus(kAssocStatusUpToDate, true);
    }
    callback->endEvaluation(this);
}

void KoDbImpAssocAction::evaluateStep(KoDbAssocEvaluationCallback* /*callback*/)
{
    // Without a body there is no work; evaluate() then finds the status as it was and, unless
    // cancelled, marks the action up to date.
    if (actionBody.isNull())
        return;
    KoDbSmartObjectPointer<KoDbAssocActionBody> body(actionBody, KoDb::kForWrite);
    if (body.status() != Tarn::eOk) {
        (void)action()->setStatus(kAssocStatusFailed, true);
        return;
    }
    body->evaluateOverride();
}

KoDbAssocEvaluationPriority KoDbAssocAction::evaluationPriority() const
{
    assertReadEnabled();
    return impOf(this)->evaluationPriority();
}

KoDbAssocEvaluationPriority KoDbImpAssocAction::evaluationPriority() const
{
    // The body is asked first and its answer ends the search. If it cannot be opened, or returns
    // anything but eOk, its value is dropped and the general rule over the dependencies decides.
    if (!actionBody.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocActionBody> body(actionBody, KoDb::kForRead);
        KoDbAssocEvaluationPriority priority = 0;
        if (body.status() == Tarn::eOk && body->evaluationPriorityOverride(priority) == Tarn::eOk)
            return priority;
    }
    KoArray<KoDbObjectId> ids;
    if (getDependencies(true, true, ids) != Tarn::eOk)
        return 0;
    const KoDbAssocEvaluationPriority ready = kodbAssocEvaluationLevel(status) + kPriorityReady;
    const KoDbAssocAction* self = action();
    for (const KoDbObjectId id : ids) {
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
        if (dependency.status() != Tarn::eOk)
            return 0;
        // What is left are the external dependencies that can order this action against others. A
        // quiet read is skipped before its chain is walked, so it blocks nothing.
        if (kodbAssocIsErasedOrInactive(dependency->status()) || !self->isExternalDependency(dependency.object()) ||
            !dependency->isObjectStateDependent() || isQuietRead(*dependency))
            continue;
        const bool writes = dependency->isWriteDependency();
        {
            // The object depended on may itself be an action, whose result must be there first. An
            // opening that fails is passed over here, unlike the failures below that give 0,
            // because the object need not be an action at all.
            KoDbSmartObjectPointer<KoDbAssocAction> upstream(dependency->dependentOnObject(), KoDb::kForRead);
            if (upstream.status() == Tarn::eOk && kodbAssocNeedsEvaluation(upstream->status()))
                return kPriorityBlocked;
        }
        // Earlier writers of the object must have run first.
        StepLimit steps;
        for (KoDbObjectId at = dependency->prevDependencyOnObject(); !at.isNull() && steps.go();) {
            KoDbSmartObjectPointer<KoDbAssocDependency> earlier(at, KoDb::kForRead);
            if (earlier.status() != Tarn::eOk)
                return 0;
            // Moved on before the tests, so that each continue below goes to the next link and not
            // round the same one again.
            at = earlier->prevDependencyOnObject();
            if (!walkable(*earlier) || self->isOwnedDependency(earlier.object()) || isQuietRead(*earlier))
                continue;
            // Two reads of one object need no order between them. An earlier read matters if this
            // dependency writes, since that reader must see the object before it changes.
            if (writes || earlier->isWriteDependency()) {
                KoDbSmartObjectPointer<KoDbAssocAction> owner(earlier->owningAction(), KoDb::kForRead);
                if (owner.status() != Tarn::eOk)
                    return 0;
                if (kodbAssocNeedsEvaluation(owner->status()))
                    return kPriorityBlocked;
            }
            // The walk ends at the nearest earlier writer, as what comes before it is ordered
            // against that writer. With a chain W1, W2, R and this action owning R, just W2 is
            // checked.
            if (earlier->isWriteDependency())
                break;
        }
        if (steps.exceeded())
            return 0;
        // A later writer that is already up to date would be overwritten by this one.
        steps = StepLimit();
        // The same walk in the other direction with a fresh step count, and the test of the owner
        // is reversed. With W1, W2 on one object and this action owning W1, the result is blocked
        // while the owner of W2 needs no evaluation, and W2 no longer blocks once its owner needs
        // evaluation too.
        for (KoDbObjectId at = dependency->nextDependencyOnObject(); !at.isNull() && steps.go();) {
            KoDbSmartObjectPointer<KoDbAssocDependency> later(at, KoDb::kForRead);
            if (later.status() != Tarn::eOk)
                return 0;
            at = later->nextDependencyOnObject();
            if (!walkable(*later) || self->isOwnedDependency(later.object()) || isQuietRead(*later))
                continue;
            if (writes || later->isWriteDependency()) {
                KoDbSmartObjectPointer<KoDbAssocAction> owner(later->owningAction(), KoDb::kForRead);
                if (owner.status() != Tarn::eOk)
                    return 0;
                if (!kodbAssocNeedsEvaluation(owner->status()) && later->isWriteDependency())
                    return kPriorityBlocked;
            }
            if (later->isWriteDependency())
                break;
        }
        if (steps.exceeded())
            return 0;
    }
    return ready;
}

void KoDbAssocAction::getDependentActionsToEvaluate(KoDbActionsToEvaluateCallback* callback) const
{
    assertReadEnabled();
    impOf(this)->getDependentActionsToEvaluate(callback);
}

void KoDbImpAssocAction::getDependentActionsToEvaluate(KoDbActionsToEvaluateCallback* callback) const
{
    if (!callback || !kodbAssocNeedsEvaluation(status))
        return;
    if (!actionBody.isNull()) {
        KoDbSmartObjectPointer<KoDbAssocActionBody> body(actionBody, KoDb::kForRead);
        if (body.status() == Tarn::eOk && body->getDependentActionsToEvaluateOverride(callback) == Tarn::eOk)
            return;
    }
    const KoDbAssocAction* self = action();
    const KoDbAssocStatus own = status;
    // A mere check spreads as a check; any other status that needs evaluation tells those
    // downstream that something above them changed.
    const KoDbAssocStatus passed = own == kAssocStatusNeedsCheck ? kAssocStatusNeedsCheck : kAssocStatusChangedUpstream;
    // Reports are gathered first and sent at the end, when the pointers of the walks are out of
    // scope, so the callback does not run in the middle of a walk.
    std::vector<std::pair<KoDbObjectId, KoDbAssocStatus>> reports;
    KoArray<KoDbObjectId> ids;
    (void)getDependencies(true, true, ids);
    for (const KoDbObjectId id : ids) {
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
        if (dependency.status() != Tarn::eOk || kodbAssocIsErasedOrInactive(dependency->status()))
            continue;
        if (dependency->isObjectStateDependent()) {
            StepLimit steps;
            // Upstream, the nearest writer alone is reported, for reads and writes alike, and with
            // the check status whatever the status of this action is.
            for (KoDbObjectId at = dependency->prevDependencyOnObject(); !at.isNull() && steps.go();) {
                KoDbSmartObjectPointer<KoDbAssocDependency> earlier(at, KoDb::kForRead);
                if (earlier.status() != Tarn::eOk)
                    break;
                at = earlier->prevDependencyOnObject();
                if (!walkable(*earlier) || ownedInternal(*self, *earlier))
                    continue;
                if (earlier->isWriteDependency()) {
                    reports.emplace_back(earlier->objectId(), kAssocStatusNeedsCheck);
                    break;
                }
            }
        }
        if (dependency->isWriteDependency()) {
            StepLimit steps;
            // Downstream, the readers up to and including the next writer are reported. With a
            // chain W1, R1, R2, W2, R3 and this action owning W1, these are R1, R2 and W2; R3
            // depends on what W2 leaves behind.
            for (KoDbObjectId at = dependency->nextDependencyOnObject(); !at.isNull() && steps.go();) {
                KoDbSmartObjectPointer<KoDbAssocDependency> later(at, KoDb::kForRead);
                if (later.status() != Tarn::eOk)
                    break;
                at = later->nextDependencyOnObject();
                // When this action merely needs a check, readers that are up to date with a cached
                // value are left alone.
                if (!walkable(*later) || ownedInternal(*self, *later) ||
                    (own == kAssocStatusNeedsCheck && isQuietRead(*later)))
                    continue;
                reports.emplace_back(later->objectId(), passed);
                if (later->isWriteDependency())
                    break;
            }
        }
    }
    // Other actions may depend on this action as an object; their dependencies are reported too,
    // without a walk.
    KoArray<KoDbObjectId> onSelf;
    if (KoDbAssocDependency::getDependenciesOnObject(self, true, true, onSelf) == Tarn::eOk) {
        for (const KoDbObjectId id : onSelf) {
            KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForWrite);
            if (dependency.status() != Tarn::eOk || kodbAssocIsErasedOrInactive(dependency->status()) ||
                ownedInternal(*self, *dependency))
                continue;
            reports.emplace_back(id, passed);
        }
    }
    for (const auto& [id, reported] : reports)
        callback->needsToEvaluate(id, reported, true);
}

Tarn::ErrorStatus KoDbAssocAction::collectDependentActions(KoArray<KoDbObjectId>& actionIds)
{
    assertReadEnabled();
    return impOf(this)->collectDependentActions(actionIds);
}

namespace {

// Adds the owning action of a dependency and the networks above it, up to the first that holds the dependency as
// an internal one.
void addActionAndNetworks(const KoDbAssocDependency& dependency, KoArray<KoDbObjectId>& actionIds)
{
    // A dependency without an owning action adds nothing.
    KoDbObjectId at = dependency.owningAction();
    if (at.isNull())
        return;
    actionIds.append(at);
    constexpr int kMaxNesting = 10000;
    // The bound ends the climb when networks name each other as owners. For an action A in network
    // N1 inside N2, with the dependency internal to N2, A and N1 are added and the climb stops at
    // N2.
    for (int depth = 0; depth < kMaxNesting; ++depth) {
        KoDbSmartObjectPointer<KoDbAssocAction> action(at, KoDb::kForRead);
        if (action.status() != Tarn::eOk)
            return;
        at = action->owningNetwork();
        if (at.isNull())
            return;
        KoDbSmartObjectPointer<KoDbAssocNetwork> network(at, KoDb::kForRead);
        if (network.status() != Tarn::eOk)
            return;
        if (network->isOwnedDependency(&dependency) && !network->isExternalDependency(&dependency))
            return;
        actionIds.append(at);
    }
}

// Walks on from one dependency of the object's chain and adds the actions downstream of it.
void collectAfter(const KoDbAssocAction& self, const KoDbAssocDependency& start, KoArray<KoDbObjectId>& actionIds)
{
    StepLimit steps;
    for (KoDbObjectId at = start.nextDependencyOnObject(); !at.isNull() && steps.go();) {
        KoDbSmartObjectPointer<KoDbAssocDependency> later(at, KoDb::kForRead);
        if (later.status() != Tarn::eOk)
            return;
        at = later->nextDependencyOnObject();
        if (!walkable(*later) || ownedInternal(self, *later))
            continue;
        // A pair of reads does not make one action depend on the other. From W1 in W1, R1, W2 the
        // walk adds the actions of R1 and W2; from R1 it adds that of W2 alone.
        if (start.isWriteDependency() || later->isWriteDependency())
            addActionAndNetworks(*later, actionIds);
        if (later->isWriteDependency())
            return;
    }
}

} // namespace

Tarn::ErrorStatus KoDbImpAssocAction::collectDependentActions(KoArray<KoDbObjectId>& actionIds)
{
    // Earlier content of the caller's array is lost. An action reached through several
    // dependencies is appended each time, so the result can hold duplicates.
    actionIds.removeAll();
    const KoDbAssocAction* self = action();
    KoArray<KoDbObjectId> ids;
    (void)getDependencies(true, true, ids);
    for (const KoDbObjectId id : ids) {
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
        if (dependency.status() == Tarn::eOk && walkable(*dependency))
            collectAfter(*self, *dependency, actionIds);
    }
    KoArray<KoDbObjectId> onSelf;
    if (KoDbAssocDependency::getDependenciesOnObject(self, true, true, onSelf) == Tarn::eOk) {
        for (const KoDbObjectId id : onSelf) {
            KoDbSmartObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
            if (dependency.status() != Tarn::eOk || !walkable(*dependency) || ownedInternal(*self, *dependency))
                continue;
            collectAfter(*self, *dependency, actionIds);
        }
    }
    return Tarn::eOk;
}

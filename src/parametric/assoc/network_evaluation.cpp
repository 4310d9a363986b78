// A network's evaluation: collecting what must be evaluated, and the loop that evaluates its actions in the order
// of their priorities.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/evaluation_callback.h>

#include "parametric/assoc/actions/action_imp.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/evaluation_callbacks.h"

#include <algorithm>
#include <vector>

using namespace kodb::assoc;

namespace {

struct PendingAction
{
    KoDbObjectId id;
    int position = 0;
    KoDbAssocEvaluationPriority priority = 0;
    int retries = 0;
};

// The ready set: highest priority first, then the earliest queued.
bool readsBefore(const PendingAction& a, const PendingAction& b)
{
    return a.priority != b.priority ? a.priority > b.priority : a.position < b.position;
}

constexpr int kMaxRetries = 10;

} // namespace

void KoDbImpAssocNetwork::collectActionsToEvaluate()
{
    if (!kodbAssocNeedsEvaluation(status))
        return;
    AllActionsToEvaluate collector;
    collector.needsToEvaluate(objectId(), kAssocStatusUpToDate, false);
    for (int i = 0; i < collector.actions().length(); ++i) {
        KoArray<KoDbObjectId> queued;
        {
            KoDbSmartObjectPointer<KoDbAssocNetwork> network(collector.actions()[i], KoDb::kForRead);
            if (network.status() != Tarn::eOk)
                continue;
            queued = network->getActionsToEvaluate();
        }
        for (const KoDbObjectId id : queued)
            collector.needsToEvaluate(id, kAssocStatusUpToDate, false);
    }
    for (int i = 0; i < collector.actions().length(); ++i) {
        KoDbSmartObjectPointer<KoDbAssocAction> action(collector.actions()[i], KoDb::kForRead);
        if (action.status() == Tarn::eOk)
            action->getDependentActionsToEvaluate(&collector);
    }
}

void KoDbImpAssocNetwork::evaluateStep(KoDbAssocEvaluationCallback* callback)
{
    KoDbAssocNetwork* self = network();
    (void)self->evaluateDependencies();
    if (evaluationDepth(database()) == 1) {
        collectActionsToEvaluate();
        if (callback && callback->cancelEvaluation())
            return;
    }
    std::vector<PendingAction> pending;
    for (int i = 0; i < actionsToEvaluate.length(); ++i)
        pending.push_back({actionsToEvaluate[i], i, 0, 0});
    std::vector<PendingAction> ready;
    auto takeReady = [&](std::size_t at) {
        ready.push_back(pending[at]);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(at));
        std::stable_sort(ready.begin(), ready.end(), readsBefore);
    };
    for (;;) {
        if (pending.empty()) {
            (void)self->setStatus(kAssocStatusUpToDate, true);
            return;
        }
        for (std::size_t at = pending.size(); at-- > 0;) {
            KoDbSmartObjectPointer<KoDbAssocAction> action(pending[at].id, KoDb::kForRead);
            if (action.status() != Tarn::eOk)
                continue;
            pending[at].priority = action->evaluationPriority();
            if (pending[at].priority > 0)
                takeReady(at);
        }
        if (ready.empty()) {
            // Every action waits for another: a cycle. The earliest queued one goes anyway.
            if (callback) {
                callback->setEvaluationErrorStatus(self, Tarn::eInvalidInput, KoDbObjectId::kNull, nullptr, nullptr);
                if (callback->cancelEvaluation())
                    return;
            }
            const auto earliest = std::min_element(
                pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
            takeReady(static_cast<std::size_t>(earliest - pending.begin()));
        }
        while (!ready.empty()) {
            PendingAction entry = ready.front();
            ready.erase(ready.begin());
            KoDbSmartObjectPointer<KoDbAssocAction> action(entry.id, KoDb::kForWrite);
            if (action.status() != Tarn::eOk)
                continue;
            if (action->evaluationPriority() <= 0 && entry.priority > 0) {
                if (callback)
                    callback->setEvaluationErrorStatus(self, Tarn::eInvalidInput, entry.id, action.object(), nullptr);
                if (entry.retries < kMaxRetries) {
                    ++entry.retries;
                    pending.push_back(entry);
                }
                continue;
            }
            action->evaluate(callback);
            if (callback && callback->cancelEvaluation())
                return;
            KoArray<KoDbObjectId> dependents;
            (void)action->collectDependentActions(dependents);
            for (const KoDbObjectId id : dependents) {
                const auto found =
                    std::find_if(pending.begin(), pending.end(), [id](const auto& p) { return p.id == id; });
                if (found == pending.end())
                    continue;
                KoDbSmartObjectPointer<KoDbAssocAction> dependent(id, KoDb::kForRead);
                if (dependent.status() != Tarn::eOk || dependent->owningNetwork() != objectId() ||
                    !kodbAssocNeedsEvaluation(dependent->status()))
                    continue;
                const KoDbAssocEvaluationPriority priority = dependent->evaluationPriority();
                if (priority <= 0)
                    continue;
                found->priority = priority;
                takeReady(static_cast<std::size_t>(found - pending.begin()));
            }
            if (action->status() == kAssocStatusErased)
                (void)action->erase();
        }
    }
}

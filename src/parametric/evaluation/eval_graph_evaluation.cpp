// Activation and evaluation of an evaluation graph.

#include <kodb/database/proxies/proxy.h>

#include "parametric/evaluation/eval_graph_imp.h"

#include <vector>

using namespace kodb::evaluation;

namespace {

// Both flags go on at queue time: kMarked tells activate's later pass which nodes were reached,
// and kActive is what evaluate and deactivateDownstream test.
void markQueued(EvalNode* node, std::vector<EvalNode*>& queue)
{
    node->flags |= kMarked | kActive;
    queue.push_back(node);
}

// The node and every active node downstream of it leave the evaluation.
void deactivateDownstream(EvalNode* start)
{
    std::vector<EvalNode*> stack{start};
    while (!stack.empty()) {
        EvalNode* node = stack.back();
        stack.pop_back();
        // A node can lie on the stack twice, reached by two paths. Clearing kActive before its
        // outputs are pushed makes the second visit stop here, and ends the walk on a cycle too.
        if (!node->active())
            continue;
        node->flags &= ~kActive;
        for (EvalEdge* edge = node->firstOut; edge; edge = edge->nextOut)
            if (edge->to->active())
                stack.push_back(edge->to);
    }
}

} // namespace

Tarn::ErrorStatus KoDbEvalGraph::activate(const KoArray<std::uint32_t>& nodeIds, KoArray<std::uint32_t>* activated)
{
    return activate(nodeIds, activated, nullptr);
}

Tarn::ErrorStatus KoDbEvalGraph::activate(const KoArray<std::uint32_t>& nodeIds)
{
    return activate(nodeIds, nullptr, nullptr);
}

Tarn::ErrorStatus KoDbEvalGraph::activate(const KoArray<std::uint32_t>& nodeIds, KoArray<std::uint32_t>* activated,
                                          KoArray<std::uint32_t>* cyclic)
{
    assertReadEnabled();
    KoDbImpEvalGraph* imp = impOf(this);
    // Marks left by an earlier activation would make the seeding below pass over those nodes, and
    // old suppressed edges would block the walk.
    imp->resetFlags();
    if (nodeIds.isEmpty() && !activated && !cyclic)
        return Tarn::eOk;
    // A node is marked as it is queued, and so queued once: the queue, read from its head, fits in one block.
    std::vector<EvalNode*> queue;
    queue.reserve(imp->nodes.size());
    for (int i = 0; i < nodeIds.length(); ++i) {
        EvalNode* node = imp->findNode(nodeIds[i]);
        // Unknown ids are skipped without an error, and a repeated id counts once: {3, 3, 9} in a
        // graph without a node 9 queues node 3 alone.
        if (node && (node->flags & kMarked) == 0)
            markQueued(node, queue);
    }
    // Breadth-first walk; the size is read again on each turn because the body appends to the
    // queue.
    for (std::size_t head = 0; head < queue.size();) {
        EvalNode* node = queue[head++];
        OpenedNode expression;
        // An expression that cannot be opened only fails to name extra nodes; its outgoing edges
        // are still followed.
        if (expression.open(*node, KoDb::kForRead) == Tarn::eOk) {
            KoArray<std::uint32_t> more;
            expression->activated(more);
            for (int i = 0; i < more.length(); ++i) {
                EvalNode* extra = imp->findNode(more[i]);
                if (extra && !extra->active())
                    markQueued(extra, queue);
            }
        }
        for (EvalEdge* edge = node->firstOut; edge; edge = edge->nextOut) {
            if ((edge->flags & kSuppressed) != 0)
                continue;
            // The result never flows back the way it came.
            if ((edge->flags & kInvertible) != 0 && edge->partner)
                edge->partner->flags |= kSuppressed;
            if ((edge->to->flags & kMarked) == 0)
                markQueued(edge->to, queue);
        }
    }
    // A list of the activated nodes that cannot grow would leave them out unseen.
    bool listed = true;
    for (const std::unique_ptr<EvalNode>& node : imp->nodes) {
        if (node->erased())
            continue;
        // From here kMarked separates the reached nodes from the rest. An active node with one
        // reached and one unreached source keeps only the edge from the reached one unsuppressed.
        if ((node->flags & kMarked) != 0) {
            if (activated && activated->append(node->id) < 0)
                listed = false;
        } else {
            for (EvalEdge* edge = node->firstOut; edge; edge = edge->nextOut)
                edge->flags |= kSuppressed;
        }
    }
    if (!listed)
        return Tarn::eOutOfMemory;
    if (!cyclic)
        return Tarn::eOk;
    const EvalOrder order = imp->topologicalOrder();
    for (const EvalNode* node : order.unordered)
        if (cyclic->append(node->id) < 0)
            return Tarn::eOutOfMemory;
    // Cycles are reported only to a caller that passes `cyclic`; the other overloads pass null and
    // succeed on a cyclic graph.
    return order.unordered.empty() ? Tarn::eOk : Tarn::eGraphCyclesFound;
}

Tarn::ErrorStatus KoDbEvalGraph::evaluate()
{
    return evaluate(nullptr, nullptr);
}

Tarn::ErrorStatus KoDbEvalGraph::evaluate(const KoDbEvalContext* context)
{
    return evaluate(context, nullptr);
}

// The walk stops at the first node that fails: what follows it consumes a result that was not made.
Tarn::ErrorStatus KoDbEvalGraph::evaluate(const KoDbEvalContext* context, const KoArray<std::uint32_t>* nodeIds)
{
    assertReadEnabled();
    KoDbImpEvalGraph* imp = impOf(this);
    Tarn::ErrorStatus result = Tarn::eOk;
    // Without ids, the activation left in the flags by an earlier activate call is evaluated.
    if (nodeIds)
        result = activate(*nodeIds);
    std::vector<EvalNode*> order;
    if (result == Tarn::eOk) {
        EvalOrder sorted = imp->topologicalOrder();
        order = std::move(sorted.ordered);
        // Nodes caught in a cycle are evaluated as well, after all those that have a proper order.
        order.insert(order.end(), sorted.unordered.begin(), sorted.unordered.end());
        // Proxies are looked for before anything is notified or evaluated, so that graphEvalStart
        // already reports the final active state.
        for (EvalNode* node : order) {
            KoDbObject* object = nullptr;
            result = getNode(node->id, KoDb::kForRead, object);
            if (result != Tarn::eOk)
                break;
            // A node whose class is not loaded cannot evaluate, nor can anything that consumes its result.
            if (object->isA() == KoDbProxyObject::desc())
                deactivateDownstream(node);
            // An expression held by pointer was handed out unopened, so there is nothing to close.
            if (!node->pointer)
                (void)object->close();
        }
    }
    if (result == Tarn::eOk) {
        for (const std::unique_ptr<EvalNode>& node : imp->nodes) {
            OpenedNode expression;
            if (!node->erased() && expression.open(*node, KoDb::kForRead) == Tarn::eOk)
                expression->graphEvalStart(node->active());
        }
        for (EvalNode* node : order) {
            // The order was taken before proxies switched nodes off, so the flag has to be tested
            // again.
            if (!node->active())
                continue;
            OpenedNode expression;
            result = expression.open(*node, KoDb::kForWrite);
            if (result == Tarn::eOk)
                result = expression->evaluate(context);
            if (result != Tarn::eOk)
                break;
        }
    }
    // This pass also runs when activation or the proxy check failed, so an expression can receive
    // an abort without a start before it.
    for (const std::unique_ptr<EvalNode>& node : imp->nodes) {
        OpenedNode expression;
        if (node->erased() || expression.open(*node, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (result != Tarn::eOk)
            expression->graphEvalAbort(node->active());
        else
            expression->graphEvalEnd(node->active());
    }
    // The reset comes last because the notifications above still read the active flag. A further
    // evaluation therefore needs a new activation.
    imp->resetFlags();
    return result;
}

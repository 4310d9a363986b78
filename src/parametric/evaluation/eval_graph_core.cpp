// The records of an evaluation graph: their lists, lookup, order, flags and compaction.

#include <kodb/database/objects/open.h>

#include "parametric/evaluation/eval_graph_imp.h"

#include <algorithm>

using namespace kodb::evaluation;

// Gives access to the expression of a node, whether held in memory or stored as an object. A
// previous opening is closed first, so one OpenedNode can be reused; after a failed open it holds
// nothing.
Tarn::ErrorStatus OpenedNode::open(const EvalNode& node, KoDb::OpenMode mode)
{
    close();
    // An expression held by pointer needs no opening. mOpened stays false, so close() will just
    // forget it.
    if (node.pointer) {
        mExpr = node.pointer;
        return Tarn::eOk;
    }
    KoDbEvalExpr* expression = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(expression, node.objectId, mode, true);
    if (status != Tarn::eOk)
        return status;
    mObject = expression;
    mExpr = expression;
    mOpened = true;
    return Tarn::eOk;
}

void OpenedNode::close()
{
    if (mOpened && mObject)
        (void)mObject->close();
    mObject = nullptr;
    mExpr = nullptr;
    mOpened = false;
}

KoDbImpEvalGraph::~KoDbImpEvalGraph()
{
    clear();
}

void KoDbImpEvalGraph::clear()
{
    // The graph owns the expressions its nodes hold by pointer, and they must go before the
    // records that name them. Deleting a null pointer does nothing, so nodes without one need no
    // test.
    for (const std::unique_ptr<EvalNode>& node : nodes)
        delete node->pointer;
    nodes.clear();
    edges.clear();
    nodeMap.clear();
}

EvalNode* KoDbImpEvalGraph::findNode(std::uint32_t id) const
{
    const auto found = nodeMap.find(id);
    // An erased node can keep its map entry until compact() runs, so a hit in the map is not
    // enough.
    if (found == nodeMap.end() || found->second->erased())
        return nullptr;
    return found->second;
}

// Finds the first edge that runs from one node to the other; the direction matters. Null ends give
// null.
EvalEdge* KoDbImpEvalGraph::findEdge(const EvalNode* from, const EvalNode* to) const
{
    if (!from || !to)
        return nullptr;
    for (EvalEdge* edge = from->firstOut; edge; edge = edge->nextOut)
        if (edge->to == to)
            return edge;
    // The edge may still be found through the list of its target when the source's list does not
    // lead to it.
    for (EvalEdge* edge = to->firstIn; edge; edge = edge->nextIn)
        if (edge->from == from)
            return edge;
    return nullptr;
}

Tarn::ErrorStatus KoDbImpEvalGraph::registerNode(std::unique_ptr<EvalNode> node)
{
    // The array's room comes first, so that a shortage that throws leaves neither a map entry nor a record.
    nodes.reserve(nodes.size() + 1);
    // A taken id keeps its record: the new one would be neither in the array nor freed.
    if (!nodeMap.try_emplace(node->id, node.get()).second)
        return Tarn::eGraphNodeAlreadyExists;
    nodes.push_back(std::move(node));
    return Tarn::eOk;
}

// Ids are handed out above the highest in use until one falls free below it; then the smallest free one is used.
std::uint32_t KoDbImpEvalGraph::nextNodeId()
{
    std::uint32_t id = maxNodeId + 1;
    // Fewer map entries than the highest id means a gap. With ids 1, 2, 4 and 5 and maxNodeId 5,
    // four entries are below 5; the candidate moves from 1 to 3, and 4 ends the search, so 3 is
    // returned. The scan depends on the map yielding its ids in ascending order.
    if (nodeMap.size() < maxNodeId) {
        std::uint32_t candidate = 1;
        for (const auto& [taken, node] : nodeMap) {
            if (taken > candidate)
                break;
            if (taken == candidate)
                ++candidate;
        }
        id = candidate;
    }
    // The id is not reserved: until registerNode() enters it in the map, the gap search can return
    // the same id again.
    lastNodeId = id;
    maxNodeId = std::max(maxNodeId, id);
    return id;
}

// Appends the edge to the outgoing list of its source and the incoming list of its target. Both
// ends must be set and the edge must not be in a list yet, since its old links are overwritten.
// The reference count is left alone.
void KoDbImpEvalGraph::linkEdge(EvalEdge* edge)
{
    EvalNode* from = edge->from;
    EvalNode* to = edge->to;
    // The old tail must be read before lastOut moves to the new edge.
    edge->prevOut = from->lastOut;
    edge->nextOut = nullptr;
    if (from->lastOut)
        from->lastOut->nextOut = edge;
    else
        from->firstOut = edge;
    from->lastOut = edge;
    edge->prevIn = to->lastIn;
    edge->nextIn = nullptr;
    if (to->lastIn)
        to->lastIn->nextIn = edge;
    else
        to->firstIn = edge;
    to->lastIn = edge;
}

// Gives up one reference; the edge is unhooked when none remain. A count of 2 drops to 1 and the
// edge stays, while a count of 1 or 0 takes it out of both lists. The record itself remains in the
// array, marked erased.
void KoDbImpEvalGraph::releaseEdge(EvalEdge* edge)
{
    if (edge->erased())
        return;
    if (edge->refCount > 0)
        --edge->refCount;
    if (edge->refCount > 0)
        return;
    EvalNode* from = edge->from;
    EvalNode* to = edge->to;
    // A neighbour takes over the link if there is one; otherwise the edge was at an end of the
    // list, and the node's own end pointer moves on.
    if (edge->prevOut)
        edge->prevOut->nextOut = edge->nextOut;
    else if (from && from->firstOut == edge)
        from->firstOut = edge->nextOut;
    if (edge->nextOut)
        edge->nextOut->prevOut = edge->prevOut;
    else if (from && from->lastOut == edge)
        from->lastOut = edge->prevOut;
    if (edge->prevIn)
        edge->prevIn->nextIn = edge->nextIn;
    else if (to && to->firstIn == edge)
        to->firstIn = edge->nextIn;
    if (edge->nextIn)
        edge->nextIn->prevIn = edge->prevIn;
    else if (to && to->lastIn == edge)
        to->lastIn = edge->prevIn;
    // The partner survives as an edge of its own but must not keep pointing at an erased record.
    if (edge->partner && edge->partner->partner == edge)
        edge->partner->partner = nullptr;
    edge->from = edge->to = nullptr;
    edge->prevIn = edge->nextIn = edge->prevOut = edge->nextOut = edge->partner = nullptr;
    edge->flags = kErased;
}

void KoDbImpEvalGraph::releaseCompletely(EvalEdge* edge)
{
    // Each pass lowers the count or erases the edge, so the loop ends whatever the count was.
    while (!edge->erased())
        releaseEdge(edge);
}

void KoDbImpEvalGraph::clearNodeEdges(EvalNode* node)
{
    // Releasing the head moves firstOut to the next edge, so the head is read afresh each time. An
    // edge from the node to itself leaves both lists in this first loop.
    while (node->firstOut)
        releaseCompletely(node->firstOut);
    while (node->firstIn)
        releaseCompletely(node->firstIn);
}

void KoDbImpEvalGraph::resetFlags()
{
    for (const std::unique_ptr<EvalNode>& node : nodes)
        node->flags &= ~kResetMask;
    for (const std::unique_ptr<EvalEdge>& edge : edges)
        edge->flags &= ~kResetMask;
}

// Counts the incoming edges still to be waited for. Of three inputs, one traversed and one
// suppressed, the result is 1.
std::uint32_t KoDbImpEvalGraph::pendingInputs(const EvalNode* node)
{
    std::uint32_t count = 0;
    for (const EvalEdge* edge = node->firstIn; edge; edge = edge->nextIn)
        if ((edge->flags & (kTraversed | kSuppressed)) == 0)
            ++count;
    return count;
}

// Kahn's order over the active nodes. An edge that is never followed still counts as an input of its target.
EvalOrder KoDbImpEvalGraph::topologicalOrder()
{
    EvalOrder order;
    // The queue is read from its head and keeps what it handed out: first in, first out, in one block.
    std::vector<EvalNode*> queue;
    queue.reserve(nodes.size());
    order.ordered.reserve(nodes.size());
    for (const std::unique_ptr<EvalNode>& node : nodes) {
        node->flags &= ~kMarked;
        // The order starts from active nodes that wait for nothing. An inactive node never enters
        // the queue, so its outgoing edges are not traversed here and an active target goes on
        // waiting for them unless they are suppressed.
        if (!node->erased() && node->active() && pendingInputs(node.get()) == 0)
            queue.push_back(node.get());
    }
    for (std::size_t head = 0; head < queue.size();) {
        EvalNode* node = queue[head++];
        for (EvalEdge* edge = node->firstOut; edge; edge = edge->nextOut) {
            if ((edge->flags & (kSuppressed | kNotFollowed)) != 0)
                continue;
            // The edge must be marked before its target is counted, or the target would still wait
            // for it. With A to B, A to C and B to C, taking A frees B but leaves C with one
            // input; taking B frees C, giving A, B, C.
            edge->flags |= kTraversed;
            if (edge->to->active() && (edge->to->flags & kMarked) == 0 && pendingInputs(edge->to) == 0)
                queue.push_back(edge->to);
        }
        order.ordered.push_back(node);
        node->flags |= kMarked;
    }
    // What was never reached is on a cycle, behind one, or behind an input that was not traversed.
    for (const std::unique_ptr<EvalNode>& node : nodes)
        if (!node->erased() && node->active() && (node->flags & kMarked) == 0)
            order.unordered.push_back(node.get());
    // The working marks must not outlive the call: pendingInputs() would take a leftover
    // kTraversed for an input already satisfied in the next run.
    for (const std::unique_ptr<EvalNode>& node : nodes)
        node->flags &= ~(kMarked | kTraversed);
    for (const std::unique_ptr<EvalEdge>& edge : edges)
        edge->flags &= ~(kMarked | kTraversed);
    return order;
}

void KoDbImpEvalGraph::compact()
{
    // A graph with nothing to take out, each record at its index, is compact already.
    bool compacted = true;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EvalNode* node = nodes[i].get();
        // A node without an expression is erased here, and its edges with it, before the graph is
        // judged compact.
        if (!node->erased() && !node->hasExpression()) {
            clearNodeEdges(node);
            node->flags |= kErased;
        }
        compacted = compacted && !node->erased() && node->index == i;
    }
    for (std::size_t i = 0; i < edges.size() && compacted; ++i)
        compacted = !edges[i]->erased() && edges[i]->index == i;
    if (compacted)
        return;
    std::vector<std::unique_ptr<EvalNode>> keptNodes;
    for (std::unique_ptr<EvalNode>& node : nodes) {
        if (node->erased()) {
            clearNodeEdges(node.get());
            const auto found = nodeMap.find(node->id);
            // The entry is removed only if it names this record, as the id may by now belong to
            // another node.
            if (found != nodeMap.end() && found->second == node.get())
                nodeMap.erase(found);
            continue;
        }
        node->index = static_cast<std::uint32_t>(keptNodes.size());
        keptNodes.push_back(std::move(node));
    }
    nodes = std::move(keptNodes);
    std::vector<std::unique_ptr<EvalEdge>> keptEdges;
    for (std::unique_ptr<EvalEdge>& edge : edges) {
        if (edge->erased())
            continue;
        // The new index is the position the edge is about to take, so it is set before the push.
        // Records move by pointer, so links between them stay valid.
        edge->index = static_cast<std::uint32_t>(keptEdges.size());
        keptEdges.push_back(std::move(edge));
    }
    edges = std::move(keptEdges);
}

namespace kodb::evaluation {

// Turns stored indexes back into pointers. A node has four numbers: firstIn, lastIn, firstOut,
// lastOut; an edge has seven: from, to, prevIn, nextIn, prevOut, nextOut, partner. So lastOut of
// node 2 is at 11, and the partner of edge 1 at 13. The records must exist already. On false the
// graph may be partly linked and must not be used.
bool linkRecords(KoDbImpEvalGraph& graph, const std::vector<std::uint32_t>& nodeLinks,
                 const std::vector<std::uint32_t>& edgeLinks)
{
    const std::size_t nodeCount = graph.nodes.size();
    const std::size_t edgeCount = graph.edges.size();
    if (nodeLinks.size() != nodeCount * 4 || edgeLinks.size() != edgeCount * 7)
        return false;
    const auto edgeAt = [&](std::uint32_t index, EvalEdge*& out) {
        if (index == kNoIndex) {
            out = nullptr;
            return true;
        }
        if (index >= edgeCount)
            return false;
        out = graph.edges[index].get();
        return true;
    };
    for (std::size_t i = 0; i < nodeCount; ++i) {
        EvalNode& node = *graph.nodes[i];
        if (!edgeAt(nodeLinks[i * 4], node.firstIn) || !edgeAt(nodeLinks[i * 4 + 1], node.lastIn) ||
            !edgeAt(nodeLinks[i * 4 + 2], node.firstOut) || !edgeAt(nodeLinks[i * 4 + 3], node.lastOut))
            return false;
    }
    for (std::size_t i = 0; i < edgeCount; ++i) {
        EvalEdge& edge = *graph.edges[i];
        const std::uint32_t* links = &edgeLinks[i * 7];
        // Both ends are required: unlike the list links, they have no form that stands for null.
        if (links[0] >= nodeCount || links[1] >= nodeCount)
            return false;
        edge.from = graph.nodes[links[0]].get();
        edge.to = graph.nodes[links[1]].get();
        if (!edgeAt(links[2], edge.prevIn) || !edgeAt(links[3], edge.nextIn) || !edgeAt(links[4], edge.prevOut) ||
            !edgeAt(links[5], edge.nextOut) || !edgeAt(links[6], edge.partner))
            return false;
    }
    // The lists must end: a stored chain that loops or leaves its node is damage, not a graph.
    for (std::size_t i = 0; i < nodeCount; ++i) {
        const EvalNode* node = graph.nodes[i].get();
        std::size_t steps = 0;
        // A list without a loop visits an edge at most once, so with three edges a fourth step
        // proves a loop.
        for (const EvalEdge* edge = node->firstIn; edge; edge = edge->nextIn)
            if (++steps > edgeCount || edge->to != node)
                return false;
        steps = 0;
        for (const EvalEdge* edge = node->firstOut; edge; edge = edge->nextOut)
            if (++steps > edgeCount || edge->from != node)
                return false;
    }
    return true;
}

} // namespace kodb::evaluation

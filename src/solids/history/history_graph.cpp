// Opening a history's graph and nodes, and the edge queries of the graph walks.

#include <kodb/database/objects/open.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include <kodb/solids/history/display_nodes.h>

#include "solids/history/history_graph.h"

#include <memory>

namespace kodb::history {

GraphAccess::GraphAccess(const KoDbImpShHistory& history, KoDb::OpenMode mode, bool openErased)
{
    mStatus = history.history()->openGraph(mode, mGraph, openErased);
    if (mStatus != Tarn::eOk)
        mGraph = nullptr;
}

GraphAccess::~GraphAccess()
{
    closeIfResident(mGraph);
}

EveryNode::EveryNode(const KoDbImpShHistory& history, bool needsSink, bool openErased)
{
    if ((needsSink && history.sinkId == 0) || history.graph.isEmpty())
        return;
    mGraph.emplace(history, KoDb::kForRead, openErased);
    if ((mStatus = mGraph->status()) != Tarn::eOk)
        return;
    mStatus = (*mGraph)->getAllNodes(mIds);
}

Tarn::ErrorStatus removeAndEraseGraphNode(KoDbEvalGraph& graph, std::uint32_t nodeId)
{
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = graph.getNode(nodeId, KoDb::kForRead, object); status != Tarn::eOk)
        return status;
    const bool resident = !object->objectId().isNull();
    closeIfResident(object);
    const Tarn::ErrorStatus status = kodbDetachAndEraseObject(&graph, nodeId);
    if (status == Tarn::eOk && !resident)
        delete object;
    return status;
}

namespace {

// The nodes at the far end of a node's incoming or outgoing edges, appended whole: a list that cannot be had (an
// unknown node, or no memory for it) appends none and is the answer.
Tarn::ErrorStatus neighbours(const KoDbEvalGraph& graph, std::uint32_t nodeId, bool incoming,
                             std::vector<std::uint32_t>& ids)
{
    // The listed edges are the caller's to free, also when keeping their ends throws.
    struct Listed
    {
        KoArray<KoDbEvalEdgeInfo*> edges;
        ~Listed()
        {
            for (std::int32_t i = 0; i < edges.length(); ++i)
                delete edges[i];
        }
    } listed;
    const Tarn::ErrorStatus status =
        incoming ? graph.getIncomingEdges(nodeId, listed.edges) : graph.getOutgoingEdges(nodeId, listed.edges);
    if (status != Tarn::eOk)
        return status;
    std::vector<std::uint32_t> found;
    found.reserve(static_cast<std::size_t>(listed.edges.length()));
    for (std::int32_t i = 0; i < listed.edges.length(); ++i)
        found.push_back(incoming ? listed.edges[i]->from() : listed.edges[i]->to());
    ids.insert(ids.end(), found.begin(), found.end());
    return Tarn::eOk;
}

// The map that tells a consumer that one of its operands, listed before the graph changed, is now another node; its
// other operands stay. It is made before the graph changes, so that a shortage in making it changes nothing.
void fillRemap(KoDbEvalIdMap& map, const std::vector<std::uint32_t>& operands, std::uint32_t from, std::uint32_t to)
{
    for (const std::uint32_t operand : operands)
        map.add(operand, operand);
    map.add(from, to);
}

Tarn::ErrorStatus remapConsumer(KoDbEvalGraph& graph, std::uint32_t consumer, const KoDbEvalIdMap& map)
{
    NodeAccess<KoDbShHistoryNode> node(graph, consumer, KoDb::kForWrite);
    if (node.status() != Tarn::eOk)
        return node.status();
    node->remappedNodeIds(map);
    return Tarn::eOk;
}

// Takes back an edge that an edit added before a later step failed, and lets that failure go on.
template <class Step>
Tarn::ErrorStatus withEdgeTakenBackOnFailure(KoDbEvalGraph& graph, std::uint32_t from, std::uint32_t to, Step step)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        status = step();
    } catch (...) {
        (void)graph.removeEdge(from, to);
        throw;
    }
    if (status != Tarn::eOk)
        (void)graph.removeEdge(from, to);
    return status;
}

} // namespace

Tarn::ErrorStatus incomingNodes(const KoDbEvalGraph& graph, std::uint32_t nodeId, std::vector<std::uint32_t>& from)
{
    return neighbours(graph, nodeId, true, from);
}

Tarn::ErrorStatus outgoingNodes(const KoDbEvalGraph& graph, std::uint32_t nodeId, std::vector<std::uint32_t>& to)
{
    return neighbours(graph, nodeId, false, to);
}

// Every edge list that an edit needs is taken before the graph changes, so that one that cannot be had leaves the
// graph as it was.

namespace {

// The one operand and the consumer (0 for none) of a node to be spliced out, and the consumer's id map that puts
// the operand in the node's place: eInvalidInput for a node of other than one operand or of more than one
// consumer. The graph does not change.
Tarn::ErrorStatus spliceEnds(const KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t& operand,
                             std::uint32_t& consumer, KoDbEvalIdMap& map)
{
    std::vector<std::uint32_t> operands;
    std::vector<std::uint32_t> consumers;
    if (const Tarn::ErrorStatus status = incomingNodes(graph, nodeId, operands); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = outgoingNodes(graph, nodeId, consumers); status != Tarn::eOk)
        return status;
    if (operands.size() != 1 || consumers.size() > 1)
        return Tarn::eInvalidInput;
    operand = operands.front();
    if (consumers.empty())
        return Tarn::eOk;
    consumer = consumers.front();
    std::vector<std::uint32_t> consumerOperands;
    if (const Tarn::ErrorStatus status = incomingNodes(graph, consumer, consumerOperands); status != Tarn::eOk)
        return status;
    fillRemap(map, consumerOperands, nodeId, operand);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus removeLeafNode(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t& to)
{
    to = 0;
    std::vector<std::uint32_t> from;
    if (const Tarn::ErrorStatus status = incomingNodes(graph, nodeId, from); status != Tarn::eOk)
        return status;
    if (!from.empty())
        return Tarn::eOk;
    std::vector<std::uint32_t> consumers;
    if (const Tarn::ErrorStatus status = outgoingNodes(graph, nodeId, consumers); status != Tarn::eOk)
        return status;
    if (!consumers.empty())
        to = consumers.front();
    return removeAndEraseGraphNode(graph, nodeId);
}

Tarn::ErrorStatus removeNodeSpliced(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t& from, std::uint32_t& to)
{
    from = 0;
    to = 0;
    std::uint32_t operand = 0;
    std::uint32_t consumer = 0;
    KoDbEvalIdMap map;
    if (const Tarn::ErrorStatus status = spliceEnds(graph, nodeId, operand, consumer, map); status != Tarn::eOk)
        return status;
    if (consumer == 0) {
        from = operand;
        return removeAndEraseGraphNode(graph, nodeId);
    }
    // The joining edge comes before the node goes, and goes again when the node cannot be taken out: each step
    // that can run out of memory runs while the graph can still be set back. The consumer's inputs end in the
    // same order as when the node goes first.
    const Tarn::ErrorStatus joined = graph.addEdge(operand, consumer);
    if (joined != Tarn::eOk && joined != Tarn::eGraphEdgeAlreadyExists)
        return joined;
    if (const Tarn::ErrorStatus status = withEdgeTakenBackOnFailure(
            graph, operand, consumer, [&] { return removeAndEraseGraphNode(graph, nodeId); });
        status != Tarn::eOk)
        return status;
    from = operand;
    to = consumer;
    if (joined != Tarn::eOk)
        return joined;
    return remapConsumer(graph, to, map);
}

Tarn::ErrorStatus replaceLeafNode(KoDbEvalGraph& graph, std::uint32_t nodeId, KoDbShHistoryNode* replacement,
                                  std::uint32_t& newId)
{
    newId = 0;
    std::unique_ptr<KoDbShHistoryNode> owned(replacement);
    std::vector<std::uint32_t> operands;
    if (const Tarn::ErrorStatus status = incomingNodes(graph, nodeId, operands); status != Tarn::eOk)
        return status;
    if (!operands.empty())
        return Tarn::eOk;
    std::vector<std::uint32_t> consumers;
    if (const Tarn::ErrorStatus status = outgoingNodes(graph, nodeId, consumers); status != Tarn::eOk)
        return status;
    if (consumers.size() != 1)
        return Tarn::eOk;
    const std::uint32_t consumer = consumers.front();
    std::vector<std::uint32_t> consumerOperands;
    if (const Tarn::ErrorStatus status = incomingNodes(graph, consumer, consumerOperands); status != Tarn::eOk)
        return status;
    // The replacement's id is set in the map once the graph gives it, which takes no more memory.
    KoDbEvalIdMap map;
    fillRemap(map, consumerOperands, nodeId, 0);
    std::uint32_t added = 0;
    if (const Tarn::ErrorStatus status = graph.addNode(owned.get(), added); status != Tarn::eOk)
        return status;
    closeIfResident(owned.release());
    map.add(nodeId, added);
    // The replacement takes its edge before the node it replaces goes; a step that fails takes back what came
    // before it, the replacement among it.
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        status = graph.addEdge(added, consumer);
        if (status == Tarn::eOk)
            status = withEdgeTakenBackOnFailure(graph, added, consumer,
                                                [&] { return removeAndEraseGraphNode(graph, nodeId); });
    } catch (...) {
        (void)removeAndEraseGraphNode(graph, added);
        throw;
    }
    if (status != Tarn::eOk) {
        (void)removeAndEraseGraphNode(graph, added);
        return status;
    }
    newId = added;
    return remapConsumer(graph, consumer, map);
}

Tarn::ErrorStatus replaceLeafNodeInHistory(KoDbImpShHistory& history, std::uint32_t nodeId,
                                           KoDbShHistoryNode* replacement, std::uint32_t& newId)
{
    newId = 0;
    if (history.graph.isEmpty()) {
        delete replacement;
        return Tarn::eInvalidInput;
    }
    GraphAccess graph(history, KoDb::kForWrite);
    if (graph.status() != Tarn::eOk) {
        delete replacement;
        return graph.status();
    }
    return replaceLeafNode(*graph, nodeId, replacement, newId);
}

std::uint32_t lastSubentDisplayNodeAfter(const KoDbEvalGraph& graph, std::uint32_t nodeId, Tarn::ErrorStatus& listed)
{
    listed = Tarn::eOk;
    for (std::vector<std::uint32_t> next;; next.clear()) {
        listed = outgoingNodes(graph, nodeId, next);
        if (listed != Tarn::eOk || next.size() != 1)
            break;
        KoDbObject* object = nullptr;
        if (graph.getNode(next.front(), KoDb::kForRead, object) != Tarn::eOk)
            break;
        const bool display = KoDbShSubentColor::cast(object) || KoDbShSubentMaterial::cast(object);
        closeIfResident(object);
        if (!display)
            break;
        nodeId = next.front();
    }
    return nodeId;
}

Tarn::ErrorStatus insertNodeAfter(KoDbEvalGraph& graph, bool afterDisplayNodes, std::uint32_t setNodeId,
                                  std::uint32_t newNodeId, std::uint32_t& after)
{
    after = setNodeId;
    if (afterDisplayNodes) {
        Tarn::ErrorStatus listed = Tarn::eOk;
        after = lastSubentDisplayNodeAfter(graph, setNodeId, listed);
        if (listed != Tarn::eOk)
            return listed;
    }
    std::vector<std::uint32_t> consumers;
    if (const Tarn::ErrorStatus status = outgoingNodes(graph, after, consumers); status != Tarn::eOk)
        return status;
    if (consumers.size() != 1)
        return Tarn::eInvalidInput;
    const std::uint32_t consumer = consumers.front();
    std::vector<std::uint32_t> operands;
    if (const Tarn::ErrorStatus status = incomingNodes(graph, consumer, operands); status != Tarn::eOk)
        return status;
    KoDbEvalIdMap map;
    fillRemap(map, operands, after, newNodeId);
    // The new edge comes before the old one goes, so that running out of memory for it leaves the graph as it was;
    // the consumer's inputs end in the same order as when the old edge goes first.
    const Tarn::ErrorStatus joined = graph.addEdge(newNodeId, consumer);
    if (joined != Tarn::eOk && joined != Tarn::eGraphEdgeAlreadyExists)
        return joined;
    if (const Tarn::ErrorStatus status =
            withEdgeTakenBackOnFailure(graph, newNodeId, consumer, [&] { return graph.removeEdge(after, consumer); });
        status != Tarn::eOk)
        return status;
    if (joined != Tarn::eOk)
        return joined;
    // A consumer that cannot take the new operand is joined to the old one again, the new node left unjoined.
    const auto rejoin = [&] {
        if (graph.addEdge(after, consumer) == Tarn::eOk)
            (void)graph.removeEdge(newNodeId, consumer);
    };
    Tarn::ErrorStatus remapped = Tarn::eOk;
    try {
        remapped = remapConsumer(graph, consumer, map);
    } catch (...) {
        rejoin();
        throw;
    }
    if (remapped != Tarn::eOk)
        rejoin();
    return remapped;
}

Tarn::ErrorStatus detachNodeSpliced(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t& from, std::uint32_t& to)
{
    from = 0;
    to = 0;
    std::uint32_t operand = 0;
    std::uint32_t consumer = 0;
    KoDbEvalIdMap map;
    if (const Tarn::ErrorStatus status = spliceEnds(graph, nodeId, operand, consumer, map); status != Tarn::eOk)
        return status;
    if (consumer == 0) {
        if (const Tarn::ErrorStatus status = graph.removeEdge(operand, nodeId); status != Tarn::eOk)
            return status;
        from = operand;
        return Tarn::eOk;
    }
    // The joining edge comes first, and the node's own edges go only once the consumer has taken its new operand:
    // every step that can fail runs while the graph is as it was.
    const Tarn::ErrorStatus joined = graph.addEdge(operand, consumer);
    if (joined != Tarn::eOk) {
        if (joined == Tarn::eGraphEdgeAlreadyExists)
            (void)graph.removeEdge(operand, consumer);
        return joined == Tarn::eGraphEdgeAlreadyExists ? Tarn::eInvalidInput : joined;
    }
    if (const Tarn::ErrorStatus status =
            withEdgeTakenBackOnFailure(graph, operand, consumer, [&] { return remapConsumer(graph, consumer, map); });
        status != Tarn::eOk)
        return status;
    (void)graph.removeEdge(operand, nodeId);
    (void)graph.removeEdge(nodeId, consumer);
    from = operand;
    to = consumer;
    return Tarn::eOk;
}

Tarn::ErrorStatus reattachNode(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t from, std::uint32_t to)
{
    if (const Tarn::ErrorStatus joined = graph.addEdge(from, nodeId); joined != Tarn::eOk)
        return joined;
    if (to == 0)
        return Tarn::eOk;
    std::vector<std::uint32_t> consumerOperands;
    Tarn::ErrorStatus status = incomingNodes(graph, to, consumerOperands);
    KoDbEvalIdMap map;
    if (status == Tarn::eOk) {
        fillRemap(map, consumerOperands, from, nodeId);
        status = graph.addEdge(nodeId, to);
    }
    if (status == Tarn::eOk) {
        status = withEdgeTakenBackOnFailure(graph, nodeId, to, [&] { return remapConsumer(graph, to, map); });
        if (status == Tarn::eOk)
            (void)graph.removeEdge(from, to);
    }
    if (status != Tarn::eOk)
        (void)graph.removeEdge(from, nodeId);
    return status;
}

Tarn::ErrorStatus isLeaf(const KoDbEvalGraph& graph, std::uint32_t nodeId, bool& leaf)
{
    leaf = false;
    std::vector<std::uint32_t> from;
    const Tarn::ErrorStatus listed = incomingNodes(graph, nodeId, from);
    leaf = listed == Tarn::eOk && from.empty();
    return listed;
}

} // namespace kodb::history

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

bool incomingNodes(const KoDbEvalGraph& graph, std::uint32_t nodeId, std::vector<std::uint32_t>& from)
{
    KoArray<KoDbEvalEdgeInfo*> edges;
    const bool read = graph.getIncomingEdges(nodeId, edges) == Tarn::eOk;
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        std::unique_ptr<KoDbEvalEdgeInfo> edge(edges[i]);
        if (read)
            from.push_back(edge->from());
    }
    return read;
}

bool outgoingNodes(const KoDbEvalGraph& graph, std::uint32_t nodeId, std::vector<std::uint32_t>& to)
{
    KoArray<KoDbEvalEdgeInfo*> edges;
    const bool read = graph.getOutgoingEdges(nodeId, edges) == Tarn::eOk;
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        std::unique_ptr<KoDbEvalEdgeInfo> edge(edges[i]);
        if (read)
            to.push_back(edge->to());
    }
    return read;
}

namespace {

// Tells a consumer that one of its operands is now another node; its other operands stay.
Tarn::ErrorStatus remapConsumer(KoDbEvalGraph& graph, std::uint32_t consumer, std::uint32_t from, std::uint32_t to)
{
    std::vector<std::uint32_t> operands;
    (void)incomingNodes(graph, consumer, operands);
    KoDbEvalIdMap map;
    for (const std::uint32_t operand : operands)
        map.add(operand, operand);
    map.add(from, to);
    NodeAccess<KoDbShHistoryNode> node(graph, consumer, KoDb::kForWrite);
    if (node.status() != Tarn::eOk)
        return node.status();
    node->remappedNodeIds(map);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus removeLeafNode(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t& to)
{
    to = 0;
    std::vector<std::uint32_t> from;
    if (!incomingNodes(graph, nodeId, from) || !from.empty())
        return Tarn::eOk;
    std::vector<std::uint32_t> consumers;
    (void)outgoingNodes(graph, nodeId, consumers);
    if (!consumers.empty())
        to = consumers.front();
    return removeAndEraseGraphNode(graph, nodeId);
}

Tarn::ErrorStatus removeNodeSpliced(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t& from, std::uint32_t& to)
{
    from = 0;
    to = 0;
    std::vector<std::uint32_t> operands;
    std::vector<std::uint32_t> consumers;
    if (!incomingNodes(graph, nodeId, operands) || !outgoingNodes(graph, nodeId, consumers) || operands.size() != 1 ||
        consumers.size() > 1)
        return Tarn::eInvalidInput;
    from = operands.front();
    if (!consumers.empty())
        to = consumers.front();
    if (const Tarn::ErrorStatus status = removeAndEraseGraphNode(graph, nodeId); status != Tarn::eOk)
        return status;
    if (to == 0)
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = graph.addEdge(from, to); status != Tarn::eOk)
        return status;
    return remapConsumer(graph, to, nodeId, from);
}

Tarn::ErrorStatus replaceLeafNode(KoDbEvalGraph& graph, std::uint32_t nodeId, KoDbShHistoryNode* replacement,
                                  std::uint32_t& newId)
{
    newId = 0;
    std::vector<std::uint32_t> operands;
    std::vector<std::uint32_t> consumers;
    if (!incomingNodes(graph, nodeId, operands) || !operands.empty() || !outgoingNodes(graph, nodeId, consumers) ||
        consumers.size() != 1) {
        delete replacement;
        return Tarn::eOk;
    }
    if (const Tarn::ErrorStatus status = graph.addNode(replacement, newId); status != Tarn::eOk) {
        delete replacement;
        return status;
    }
    closeIfResident(replacement);
    const std::uint32_t consumer = consumers.front();
    if (const Tarn::ErrorStatus status = removeAndEraseGraphNode(graph, nodeId); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = graph.addEdge(newId, consumer); status != Tarn::eOk)
        return status;
    return remapConsumer(graph, consumer, nodeId, newId);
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

std::uint32_t lastSubentDisplayNodeAfter(const KoDbEvalGraph& graph, std::uint32_t nodeId)
{
    for (std::vector<std::uint32_t> next; outgoingNodes(graph, nodeId, next) && next.size() == 1; next.clear()) {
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
    after = afterDisplayNodes ? lastSubentDisplayNodeAfter(graph, setNodeId) : setNodeId;
    std::vector<std::uint32_t> consumers;
    if (!outgoingNodes(graph, after, consumers))
        return Tarn::eInvalidInput;
    if (consumers.size() != 1)
        return Tarn::eInvalidInput;
    const std::uint32_t consumer = consumers.front();
    if (const Tarn::ErrorStatus status = graph.removeEdge(after, consumer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = graph.addEdge(newNodeId, consumer); status != Tarn::eOk)
        return status;
    return remapConsumer(graph, consumer, after, newNodeId);
}

bool isLeaf(const KoDbEvalGraph& graph, std::uint32_t nodeId)
{
    std::vector<std::uint32_t> from;
    return incomingNodes(graph, nodeId, from) && from.empty();
}

} // namespace kodb::history

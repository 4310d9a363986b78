// Opening a history's graph and nodes, and the edge queries of the graph walks.

#include <kodb/database/objects/open.h>
#include <kodb/parametric/evaluation/eval_graph.h>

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

Tarn::ErrorStatus discardNode(KoDbEvalGraph& graph, std::uint32_t nodeId)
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

bool isLeaf(const KoDbEvalGraph& graph, std::uint32_t nodeId)
{
    std::vector<std::uint32_t> from;
    return incomingNodes(graph, nodeId, from) && from.empty();
}

} // namespace kodb::history

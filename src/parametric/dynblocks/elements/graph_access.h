#pragma once

// Opening the graph of an element and the nodes of a graph. A graph outside a database holds its nodes by
// pointer and hands them out as they are: only what a database holds is closed again.

#include <kodb/database/objects/object.h>
#include <kodb/parametric/evaluation/eval_expr.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "parametric/evaluation/eval_edges.h"

#include <cstdint>

namespace kodb::dynblocks {

/// Closes an object that a database holds; leaves one outside a database alone.
inline void closeResident(KoDbObject* object)
{
    if (object && !object->objectId().isNull())
        (void)object->close();
}

/// A node of a graph, open for the time of a scope.
class OpenedNode
{
public:
    OpenedNode() = default;
    OpenedNode(const OpenedNode&) = delete;
    OpenedNode& operator=(const OpenedNode&) = delete;
    ~OpenedNode() { closeResident(mObject); }

    Tarn::ErrorStatus open(const KoDbEvalGraph* graph, std::uint32_t nodeId, KoDb::OpenMode mode)
    {
        closeResident(mObject);
        mObject = nullptr;
        return graph->getNode(nodeId, mode, mObject);
    }
    KoDbObject* get() const { return mObject; }
    template <class T>
    T* as() const
    {
        return T::cast(mObject);
    }

private:
    KoDbObject* mObject = nullptr;
};

/// The graph of an element, open for the time of a scope.
class OpenedGraph
{
public:
    OpenedGraph() = default;
    OpenedGraph(const OpenedGraph&) = delete;
    OpenedGraph& operator=(const OpenedGraph&) = delete;
    ~OpenedGraph() { closeResident(mGraph); }

    Tarn::ErrorStatus open(const KoDbEvalExpr* expression, KoDb::OpenMode mode)
    {
        closeResident(mGraph);
        mGraph = nullptr;
        return expression->getGraph(mGraph, mode);
    }
    KoDbEvalGraph* get() const { return mGraph; }
    KoDbEvalGraph* operator->() const { return mGraph; }

private:
    KoDbEvalGraph* mGraph = nullptr;
};

} // namespace kodb::dynblocks

#include <vector>

namespace kodb::dynblocks {

/// The edges into or out of a node, as values, in place of what the list held: a listing that fails (eNullObjectPointer
/// for a node the graph does not know, eOutOfMemory for a list that cannot grow) is the answer, with the list empty.
inline Tarn::ErrorStatus edgesOf(const KoDbEvalGraph* graph, std::uint32_t nodeId, bool incoming,
                                 std::vector<KoDbEvalEdgeInfo>& result)
{
    result.clear();
    // A graph of the library's own class is read straight from its lists, without a record made and freed an edge.
    if (graph->isA() == KoDbEvalGraph::desc())
        return kodb::evaluation::appendEdgeInfos(*graph, nodeId, incoming, result);
    KoArray<KoDbEvalEdgeInfo*> edges;
    const Tarn::ErrorStatus status =
        incoming ? graph->getIncomingEdges(nodeId, edges) : graph->getOutgoingEdges(nodeId, edges);
    for (int i = 0; i < edges.length(); ++i) {
        if (status == Tarn::eOk)
            result.push_back(*edges[i]);
        delete edges[i];
    }
    if (status != Tarn::eOk)
        result.clear();
    return status;
}

} // namespace kodb::dynblocks

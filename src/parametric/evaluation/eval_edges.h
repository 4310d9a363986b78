#pragma once

// The edges of a graph's node read as values, without the records that the graph's own lists hand out one by one.

#include <kodb/parametric/evaluation/eval_graph.h>

#include <cstdint>
#include <vector>

namespace kodb::evaluation {

/// Appends the edges into (incoming) or out of the node as values, in the order the graph's lists give them;
/// eNullObjectPointer, appending nothing, when the graph does not know the node. Reads the graph's own lists:
/// for a graph of a class derived from KoDbEvalGraph, which may answer otherwise, ask its edge lists instead.
Tarn::ErrorStatus appendEdgeInfos(const KoDbEvalGraph& graph, std::uint32_t nodeId, bool incoming,
                                  std::vector<KoDbEvalEdgeInfo>& edges);

/// An edge listing that owns the records the graph's lists hand out, freeing them on every way out, a listing that
/// failed or threw part-way among them.
struct OwnedEdges
{
    OwnedEdges() = default;
    OwnedEdges(const OwnedEdges&) = delete;
    OwnedEdges& operator=(const OwnedEdges&) = delete;
    ~OwnedEdges()
    {
        for (int i = 0; i < edges.length(); ++i)
            delete edges[i];
    }

    KoArray<KoDbEvalEdgeInfo*> edges;
};

} // namespace kodb::evaluation

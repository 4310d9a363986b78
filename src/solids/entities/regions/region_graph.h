#pragma once

// The planar graph from which regions are made: each open curve is a pair of directed edges, one each way, between
// the vertices where curves meet. Dead ends are pruned away and closed loops are walked out of what remains by
// always taking the sharpest turn to one side.

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kodb {

struct RegionGraphEdge;

struct RegionGraphVertex
{
    enum Flag : std::uint16_t {
        kVisited = 1,
        kDeleted = 2,
    };
    std::vector<RegionGraphEdge*> incoming;
    std::vector<RegionGraphEdge*> outgoing;
    KoGePoint3d position;
    std::uint16_t flags = 0;
    /// The place of the vertex in the order the graph made them.
    std::size_t order = 0;
};

struct RegionGraphEdge
{
    enum Flag : std::uint16_t {
        kCollected = 1,
        kUsed = 2,
    };
    /// The curve the edge was made from, which an edge and its reverse twin share, and which direction it runs.
    ENTITY* source = nullptr;
    bool reversed = false;
    RegionGraphVertex* start = nullptr;
    KoGePoint3d startPoint;
    KoGeVector3d startTangent;
    /// How the edge curves away from its tangent: the second derivative, by unit tangent length.
    KoGeVector3d startBend;
    RegionGraphVertex* end = nullptr;
    KoGePoint3d endPoint;
    KoGeVector3d endTangent;
    KoGeVector3d endBend;
    /// The input curve the edge came from; negative for none.
    std::int32_t origin = -1;
    std::int32_t loop = -1;
    std::uint16_t flags = 0;
    /// The same curve the other way.
    RegionGraphEdge* twin = nullptr;
};

/// The graph's records, owned by the graph.
struct RegionGraph
{
    std::vector<std::unique_ptr<RegionGraphVertex>> vertices;
    /// The vertices by the cell of the point tolerance that holds them, so that finding one looks at few.
    std::unordered_map<std::uint64_t, std::vector<RegionGraphVertex*>> cells;
    std::vector<std::unique_ptr<RegionGraphEdge>> edges;
    std::vector<std::unique_ptr<RegionGraphEdge>> deletedEdges;
};

/// The first vertex at the point within the point tolerance, or a new one appended.
RegionGraphVertex* findOrAddVertex(RegionGraph& graph, const KoGePoint3d& point);
/// Joins the edges to their end vertices. eGeneralModelingFailure for an edge whose ends meet in one vertex.
Tarn::ErrorStatus buildGraphFromEdges(RegionGraph& graph);
/// One edge end at the vertex, or one edge in and one out that are twins.
bool isDeadEndVertex(const RegionGraphVertex& vertex);
/// Marks every dead-end chain deleted, of the whole graph or of the chains that hang from the candidate edges;
/// answers whether any edge is left.
bool pruneRegionGraph(RegionGraph& graph, const std::vector<RegionGraphEdge*>* candidates = nullptr);
/// The edges not yet used or deleted that share a vertex with an edge of the loop: where the loop's going may
/// leave chains dangling.
std::vector<RegionGraphEdge*> getEdgesAdjacentToLoop(const std::vector<RegionGraphEdge*>& loop);
/// Takes used and deleted edges out of the graph, and vertices without edges.
Tarn::ErrorStatus removeDeletedComponents(RegionGraph& graph);
/// Walks one loop from the edge by the turn rule about the normal; the loop's edges in cyclic order. singleSource
/// is set when every edge comes from the same input curve. eGeneralModelingFailure at a vertex with no way on.
Tarn::ErrorStatus extractLoopFromGraph(RegionGraphEdge* startEdge, const KoGeVector3d* normal,
                                       std::vector<RegionGraphEdge*>& loopEdges, bool& singleSource,
                                       std::vector<RegionGraphVertex*>& branchVertices, std::int32_t& loopCounter);
/// The edge's start and end points are equal within the point tolerance.
bool isClosedEdge(const RegionGraphEdge& edge);

} // namespace kodb

#pragma once

// The loop graph of open curves: curves whose ends meet become two directed edges each between nodes at their ends,
// dangling chains are pruned, and loops are walked from edge to edge, each step taking the edge at the greatest
// counter-clockwise angle from the arriving direction. Each graph keeps its own loop numbers.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <vector>

class KoDbCurve;
class KoDbEntity;
class KoDbImpHatch;
class KoHatchBoundaryLoop;

struct KoHatchGraphNode;

/// One direction of a curve of the graph. Twins share the curve; the first of them to go deletes it.
class KoHatchGraphEdge
{
public:
    enum Flag : std::uint32_t { kCollected = 1, kUsed = 2, kReversed = 4 };

    /// Takes over the curve; points and first and second derivatives at its start and end.
    KoHatchGraphEdge(KoDbCurve* curve, KoDbObjectId id);
    /// The twin of the other edge: the same values, without loop and flags; the two point at each other.
    explicit KoHatchGraphEdge(KoHatchGraphEdge& other);
    ~KoHatchGraphEdge();
    KoHatchGraphEdge(const KoHatchGraphEdge&) = delete;
    KoHatchGraphEdge& operator=(const KoHatchGraphEdge&) = delete;

    /// Swaps the ends, their points and derivatives as they are (not negated), and marks the edge reversed.
    void swapEnds();
    /// The edge to take after this one at its end node: the unused one at the greatest angle counter-clockwise from
    /// this one's end direction, in [0, 2pi): the gentlest turn to the right before the others, and going straight
    /// on first or last by its bend; null when there is none. Directions are the curves' as drawn.
    KoHatchGraphEdge* successor() const;

    KoDbCurve* curve = nullptr;
    KoDbObjectId id;
    KoHatchGraphNode* startNode = nullptr;
    KoHatchGraphNode* endNode = nullptr;
    KoGePoint3d startPoint;
    KoGePoint3d endPoint;
    KoGeVector3d startDeriv;
    KoGeVector3d endDeriv;
    KoGeVector3d startSecondDeriv;
    KoGeVector3d endSecondDeriv;
    KoHatchGraphEdge* twin = nullptr;
    std::int32_t loop = -1;
    std::uint32_t flags = 0;
};

struct KoHatchGraphNode
{
    enum Flag : std::uint32_t { kVisited = 1, kPruned = 2 };
    std::vector<KoHatchGraphEdge*> incoming;
    std::vector<KoHatchGraphEdge*> outgoing;
    KoGePoint3d point;
    std::uint32_t flags = 0;
};

namespace kodb {

/// The edges and nodes of one graph, and its loop numbers; it owns them.
struct HatchLoopGraph
{
    HatchLoopGraph() = default;
    ~HatchLoopGraph();
    HatchLoopGraph(const HatchLoopGraph&) = delete;
    HatchLoopGraph& operator=(const HatchLoopGraph&) = delete;

    std::vector<KoHatchGraphEdge*> edges;
    std::vector<KoHatchGraphEdge*> removed;
    std::vector<KoHatchGraphNode*> nodes;
    std::int32_t nextLoop = 0;
};

/// Each line, arc, ellipse or spline among the entities (the graph's from then on) becomes an edge and its
/// reversed twin; other entities and curves without length are deleted. 0.
int makeGraphEdges(std::vector<KoDbEntity*>& entities, KoDbObjectId id, std::vector<KoHatchGraphEdge*>& edges);
KoHatchGraphNode* findOrAddNode(std::vector<KoHatchGraphNode*>& nodes, const KoGePoint3d& point);
/// Tarn::eInvalidInput for an edge whose ends fall on one node (after linking it), else 0.
int buildGraphNodes(std::vector<KoHatchGraphNode*>& nodes, std::vector<KoHatchGraphEdge*>& edges);
bool isDeadEnd(const KoHatchGraphNode& node);
int pruneDanglingEdges(std::vector<KoHatchGraphNode*>& nodes, std::vector<KoHatchGraphEdge*>& edges,
                       std::vector<KoHatchGraphEdge*>& used, std::vector<KoHatchGraphEdge*>& removed);
int compactGraph(std::vector<KoHatchGraphNode*>& nodes, std::vector<KoHatchGraphEdge*>& edges,
                 std::vector<KoHatchGraphEdge*>& removed);
/// Appends every edge of the nodes once and clears the marks of those it appended. 0.
int collectNodeEdges(std::vector<KoHatchGraphNode*>& nodes, std::vector<KoHatchGraphEdge*>& edges);
/// Walks a loop from the edge; repeat tells that it is the reverse of a loop walked before. eInvalidInput when
/// the walk reaches a node without a way on.
Tarn::ErrorStatus traceGraphLoop(HatchLoopGraph& graph, KoHatchGraphEdge* start, std::vector<KoHatchGraphEdge*>& loop,
                                 bool& repeat, std::vector<KoHatchGraphNode*>& junctions);
/// Every loop the open curves of the entities form, as hatch loops in the hatch's plane. eInvalidInput when they
/// form none; eOutOfMemory when memory runs out for a curve, an edge or an id of them.
Tarn::ErrorStatus makeLoopsFromOpenDbEntities(const KoDbImpHatch& hatch, const KoArray<KoDbObjectId>& ids,
                                              std::vector<KoHatchBoundaryLoop>& loops);

} // namespace kodb

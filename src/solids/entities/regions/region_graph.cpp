// The region graph: vertices where curves meet, pruning of dead ends and the walk that takes loops out of it.

#include "solids/entities/regions/region_graph.h"

#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/context.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kodb {
namespace {

// In radians where two turns are compared; turnAngle also takes it off a bend component, so a
// candidate that bends like the current edge counts as level with it.
constexpr double kAngleTolerance = 1e-7;

// Uses the tolerance that cellStep sizes its cells by. If this test accepted points more than a
// cell width apart, findOrAddVertex, which looks one cell to each side, would miss matches.
bool samePoint(const KoGePoint3d& first, const KoGePoint3d& second)
{
    return first.isEqualTo(second, KoGeContext::gTol);
}

// Takes the pointer out without freeing the edge; when the edge is not in the list, nothing
// changes.
void removeFrom(std::vector<RegionGraphEdge*>& list, const RegionGraphEdge* edge)
{
    list.erase(std::remove(list.begin(), list.end(), edge), list.end());
}

// The turn from the end of the current edge into a candidate, in [0, 2π); the sharpest turn to the left (seen
// against the normal) has the largest angle. A candidate that goes on tangentially is decided by how it bends.
double turnAngle(const RegionGraphEdge& current, const RegionGraphEdge& candidate, const KoGeVector3d& normal)
{
    const KoGeVector3d& incoming = current.endTangent;
    const KoGeVector3d left = normal.crossProduct(incoming);
    const KoGeVector3d& outgoing = candidate.startTangent;
    // With the normal along +Z and the current edge arriving along +X, a candidate leaving along
    // +Y gives π/2 and one along -Y gives 3π/2, so nextEdge prefers -Y.
    double angle = kodb::normalizedAngle(std::atan2(left.dotProduct(outgoing), incoming.dotProduct(outgoing)));
    // Just above 0 and just below 2π are nearly the same direction, so rounding alone could rank a
    // tangential candidate lowest or highest. The bends settle it: after a straight edge, a
    // candidate curving left gets 0 and one curving right gets 2π.
    if (angle < kAngleTolerance || angle > 2 * std::numbers::pi - kAngleTolerance)
        angle = left.dotProduct(candidate.startBend) > left.dotProduct(current.endBend) - kAngleTolerance
                    ? 0.0
                    : 2 * std::numbers::pi;
    return angle;
}

// Works in two passes: the first finds the largest turn, the second settles ties within the
// tolerance by bend. Null when no usable edge leaves the end vertex.
RegionGraphEdge* nextEdge(const RegionGraphEdge& current, const KoGeVector3d& normal)
{
    RegionGraphEdge* best = nullptr;
    double bestAngle = -1.0;
    std::vector<std::pair<RegionGraphEdge*, double>> candidates;
    for (RegionGraphEdge* candidate : current.end->outgoing) {
        // Leaving out edges of the current source keeps the walk from turning back along the same
        // curve in its other direction.
        if ((candidate->flags & RegionGraphEdge::kUsed) || candidate->source == current.source)
            continue;
        const double angle = turnAngle(current, *candidate, normal);
        candidates.emplace_back(candidate, angle);
        if (angle > bestAngle) {
            bestAngle = angle;
            best = candidate;
        }
    }
    if (!best)
        return nullptr;
    // Among candidates that turn alike, the one that bends most to the side of the turn.
    const KoGeVector3d side = normal.crossProduct(best->startTangent);
    RegionGraphEdge* chosen = nullptr;
    double chosenBend = 0.0;
    for (const auto& [candidate, angle] : candidates) {
        if (std::abs(angle - bestAngle) > kAngleTolerance)
            continue;
        const double bend = side.dotProduct(candidate->startBend);
        if (!chosen || bend > chosenBend) {
            chosen = candidate;
            chosenBend = bend;
        }
    }
    return chosen;
}

} // namespace

// The cell of a point: its coordinates in steps of four tolerances, hashed together.
std::int64_t cellStep(double value)
{
    // Rounding down keeps the cells equally wide across zero: with tolerance t, 9t falls in step 2
    // and -t in step -1, where truncation would put -t and t together in step 0.
    return static_cast<std::int64_t>(std::floor(value / (4 * KoGeContext::gTol.equalPoint())));
}

std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    // Unsigned arithmetic wraps with a defined result, for negative steps too. Different cells may
    // share a key; findOrAddVertex still compares positions, so a collision costs only extra
    // tests.
    return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
           static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
           static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull;
}

RegionGraphVertex* findOrAddVertex(RegionGraph& graph, const KoGePoint3d& point)
{
    // A point within the tolerance of a vertex lies in the vertex's cell or one beside it; of several, the vertex
    // made first is the one.
    const std::int64_t x = cellStep(point.x);
    const std::int64_t y = cellStep(point.y);
    const std::int64_t z = cellStep(point.z);
    RegionGraphVertex* found = nullptr;
    std::size_t foundOrder = 0;
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto cell = graph.cells.find(cellKey(x + dx, y + dy, z + dz));
                if (cell == graph.cells.end())
                    continue;
                for (RegionGraphVertex* vertex : cell->second)
                    if (samePoint(vertex->position, point) && (!found || vertex->order < foundOrder)) {
                        found = vertex;
                        foundOrder = vertex->order;
                    }
            }
    if (found)
        return found;
    auto made = std::make_unique<RegionGraphVertex>();
    made->position = point;
    made->order = graph.vertices.size();
    // The cell holds a bare pointer while graph.vertices owns the vertex, so the cell entry has to
    // go before the vertex does.
    graph.cells[cellKey(x, y, z)].push_back(made.get());
    graph.vertices.push_back(std::move(made));
    return graph.vertices.back().get();
}

// Fills the vertex lists that pruning and the walk rely on. On failure the edges before the
// failing one stay linked.
Tarn::ErrorStatus buildGraphFromEdges(RegionGraph& graph)
{
    for (const std::unique_ptr<RegionGraphEdge>& edge : graph.edges) {
        edge->start = findOrAddVertex(graph, edge->startPoint);
        edge->end = findOrAddVertex(graph, edge->endPoint);
        // Besides closed curves, this catches short edges whose ends both match one older vertex:
        // ends 1.6 tolerances apart can each lie 0.8 from it.
        if (edge->start == edge->end)
            return Tarn::eGeneralModelingFailure;
        edge->start->outgoing.push_back(edge.get());
        edge->end->incoming.push_back(edge.get());
    }
    return Tarn::eOk;
}

// The second case is the free end of a curve present in both directions: one edge in, one out,
// same source. A vertex with no edges at all is not a dead end.
bool isDeadEndVertex(const RegionGraphVertex& vertex)
{
    const std::size_t ends = vertex.incoming.size() + vertex.outgoing.size();
    if (ends == 1)
        return true;
    return vertex.incoming.size() == 1 && vertex.outgoing.size() == 1 &&
           vertex.incoming.front()->source == vertex.outgoing.front()->source;
}

// Returns whether any edge is left; null candidates means that all vertices are tried. For a tail
// A-B-C with C on a triangle, A goes first, which makes B a dead end, while C keeps its triangle
// edges and stays.
bool pruneRegionGraph(RegionGraph& graph, const std::vector<RegionGraphEdge*>* candidates)
{
    // A dead end goes with both directions of its curve, and may leave the vertex at the curve's other end a dead
    // end in turn: a work list follows each chain once.
    std::vector<RegionGraphVertex*> pending;
    if (candidates) {
        // The flag is tested before the vertices are read, because a used edge may already have
        // been retired and its vertices erased.
        for (RegionGraphEdge* edge : *candidates)
            if (!(edge->flags & RegionGraphEdge::kUsed))
                for (RegionGraphVertex* vertex : {edge->start, edge->end})
                    if (vertex && isDeadEndVertex(*vertex))
                        pending.push_back(vertex);
    } else {
        for (const std::unique_ptr<RegionGraphVertex>& vertex : graph.vertices)
            if (isDeadEndVertex(*vertex))
                pending.push_back(vertex.get());
    }
    while (!pending.empty()) {
        RegionGraphVertex* vertex = pending.back();
        pending.pop_back();
        // A vertex can be queued more than once and may have lost edges since, so its state is
        // checked again.
        if ((vertex->flags & RegionGraphVertex::kDeleted) || !isDeadEndVertex(*vertex))
            continue;
        vertex->flags |= RegionGraphVertex::kDeleted;
        // A copy, because removeFrom shrinks the vertex's own lists during the loop.
        std::vector<RegionGraphEdge*> touching = vertex->incoming;
        touching.insert(touching.end(), vertex->outgoing.begin(), vertex->outgoing.end());
        for (RegionGraphEdge* edge : touching)
            for (RegionGraphEdge* gone : {edge, edge->twin}) {
                if (!gone || (gone->flags & RegionGraphEdge::kUsed))
                    continue;
                gone->flags |= RegionGraphEdge::kUsed;
                removeFrom(gone->start->outgoing, gone);
                removeFrom(gone->end->incoming, gone);
                pending.push_back(gone->start == vertex ? gone->end : gone->start);
            }
    }
    (void)removeDeletedComponents(graph);
    return !graph.edges.empty();
}

Tarn::ErrorStatus removeDeletedComponents(RegionGraph& graph)
{
    std::vector<std::unique_ptr<RegionGraphEdge>> kept;
    for (std::unique_ptr<RegionGraphEdge>& edge : graph.edges) {
        // Edges taken by a walk are still in their vertices' lists at this point; for pruned ones
        // the removal finds nothing.
        if (edge->flags & RegionGraphEdge::kUsed) {
            if (edge->start)
                removeFrom(edge->start->outgoing, edge.get());
            if (edge->end)
                removeFrom(edge->end->incoming, edge.get());
            // Retired edges are kept, not destroyed, so pointers to them in an extracted loop stay
            // valid.
            graph.deletedEdges.push_back(std::move(edge));
        } else {
            kept.push_back(std::move(edge));
        }
    }
    graph.edges = std::move(kept);
    // Cells come first: the test reads each vertex through a bare pointer, which would dangle once
    // graph.vertices had freed it.
    for (auto& [key, members] : graph.cells)
        std::erase_if(members, [](const RegionGraphVertex* vertex) {
            return vertex->incoming.empty() && vertex->outgoing.empty();
        });
    std::erase_if(graph.vertices, [](const std::unique_ptr<RegionGraphVertex>& vertex) {
        return vertex->incoming.empty() && vertex->outgoing.empty();
    });
    return Tarn::eOk;
}

// Needs a start edge already linked to its vertices. Each step marks another vertex, so the walk
// ends at a repeated one or where nextEdge finds nothing. loopEdges is replaced, branchVertices is
// appended to.
Tarn::ErrorStatus extractLoopFromGraph(RegionGraphEdge* startEdge, const KoGeVector3d* normal,
                                       std::vector<RegionGraphEdge*>& loopEdges, bool& singleSource,
                                       std::vector<RegionGraphVertex*>& branchVertices, std::int32_t& loopCounter)
{
    const KoGeVector3d up = normal ? *normal : KoGeVector3d::kZAxis;
    std::vector<RegionGraphVertex*> walked{startEdge->start};
    std::vector<RegionGraphEdge*> taken{startEdge};
    startEdge->start->flags |= RegionGraphVertex::kVisited;
    startEdge->flags |= RegionGraphEdge::kUsed;
    RegionGraphVertex* at = startEdge->end;
    while (!(at->flags & RegionGraphVertex::kVisited)) {
        RegionGraphEdge* next = nextEdge(*taken.back(), up);
        if (!next) {
            // The vertices are released for later walks; the edges taken keep kUsed, so nextEdge
            // passes over them.
            for (RegionGraphVertex* vertex : walked)
                vertex->flags &= static_cast<std::uint16_t>(~RegionGraphVertex::kVisited);
            return Tarn::eGeneralModelingFailure;
        }
        next->flags |= RegionGraphEdge::kUsed;
        at->flags |= RegionGraphVertex::kVisited;
        walked.push_back(at);
        taken.push_back(next);
        at = next->end;
    }
    // What led to the vertex where the walk closed is no part of the loop, and is free again.
    const auto closing = std::find(walked.begin(), walked.end(), at);
    // walked[i] is the vertex where taken[i] starts. For a walk A, B, C, D and back to B, the
    // lead-in is 1: edge AB is freed and BC, CD, DB form the loop.
    const auto leadIn = static_cast<std::size_t>(closing - walked.begin());
    for (std::size_t i = 0; i < leadIn; ++i) {
        taken[i]->flags = 0;
        walked[i]->flags = 0;
    }
    loopEdges.assign(taken.begin() + static_cast<std::ptrdiff_t>(leadIn), taken.end());
    for (auto it = walked.begin() + static_cast<std::ptrdiff_t>(leadIn); it != walked.end(); ++it) {
        (*it)->flags = 0;
        // The lists still hold the loop's own edges, so a count above one means that another edge
        // starts or ends here too.
        if ((*it)->incoming.size() > 1 || (*it)->outgoing.size() > 1)
            branchVertices.push_back(*it);
    }
    const std::int32_t origin = loopEdges.front()->origin;
    // Origins 2, 2, 2 give a single source, and the loop gets no number; 2, 2, 5 do not, so its
    // edges take loopCounter, which then advances. A negative origin is never single.
    singleSource = origin >= 0 && std::all_of(loopEdges.begin(), loopEdges.end(),
                                              [origin](const RegionGraphEdge* e) { return e->origin == origin; });
    if (!singleSource) {
        for (RegionGraphEdge* edge : loopEdges)
            edge->loop = loopCounter;
        ++loopCounter;
    }
    return Tarn::eOk;
}

// Gives the unused edges that touch the loop, each once, in the order met. It reads the loop's
// vertices, so they must not have been erased yet.
std::vector<RegionGraphEdge*> getEdgesAdjacentToLoop(const std::vector<RegionGraphEdge*>& loop)
{
    std::vector<RegionGraphEdge*> adjacent;
    for (const RegionGraphEdge* edge : loop)
        for (const RegionGraphVertex* vertex : {edge->start, edge->end}) {
            if (!vertex)
                continue;
            for (const std::vector<RegionGraphEdge*>* list : {&vertex->incoming, &vertex->outgoing})
                for (RegionGraphEdge* other : *list)
                    if (!(other->flags & RegionGraphEdge::kUsed) &&
                        std::find(adjacent.begin(), adjacent.end(), other) == adjacent.end())
                        adjacent.push_back(other);
        }
    return adjacent;
}

// Compares the points, not the vertices, so it also works before the graph is built.
bool isClosedEdge(const RegionGraphEdge& edge)
{
    return samePoint(edge.startPoint, edge.endPoint);
}

} // namespace kodb

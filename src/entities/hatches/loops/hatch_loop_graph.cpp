// The loop graph of open curves.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/curve2d.h>

#include "database/entities/exploded_pieces.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "entities/hatches/loops/hatch_loop_graph.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace {

constexpr double kNodeTolerance = 1e-6;
constexpr double kAngleTolerance = 1e-6;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

void removeFrom(std::vector<KoHatchGraphEdge*>& list, const KoHatchGraphEdge* edge)
{
    list.erase(std::remove(list.begin(), list.end(), edge), list.end());
}

// Whether the edge runs its curve from end to start. The reversed mark does not tell: gathering the edges of the
// nodes clears every mark.
bool runsBackwards(const KoHatchGraphEdge& edge)
{
    KoGePoint3d start;
    return edge.curve->getStartPoint(start) == Tarn::eOk && !start.isEqualTo(edge.startPoint, KoGeTol(0.0, 0.0));
}

// Appends the edges of the graph edge's curve in the direction in which the graph edge runs it.
Tarn::ErrorStatus appendWalkedEdges(const KoDbImpHatch& hatch, const KoHatchGraphEdge& edge, KoHatchEdgeList& edges)
{
    return kodb::edgesOfEntity(hatch, *edge.curve, runsBackwards(edge), edges);
}

// The curves one object takes part with, the caller's: lines, arcs, ellipses and splines as they are, other objects
// by the curves they break into. eOutOfMemory, with none given, when memory runs out for any of them: a graph short of
// a curve would find other loops or none.
Tarn::ErrorStatus graphCurvesOf(const KoDbEntity& object, KoArray<KoDbEntity*>& pieces)
{
    if (KoDbLine::cast(&object) || KoDbArc::cast(&object) || KoDbEllipse::cast(&object) || KoDbSpline::cast(&object)) {
        // A copy of such a curve fails only for want of memory.
        KoDbEntity* copy = KoDbEntity::cast(object.clone());
        return kodb::handOverPiece(pieces, copy) ? Tarn::eOk : Tarn::eOutOfMemory;
    }
    Tarn::ErrorStatus exploded = Tarn::eOk;
    try {
        exploded = kodb::explodeToEntities(object, pieces);
    } catch (const std::bad_alloc&) {
        exploded = Tarn::eOutOfMemory;
    }
    if (exploded == Tarn::eOutOfMemory) {
        kodb::deletePieces(pieces);
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

} // namespace

KoHatchGraphEdge::KoHatchGraphEdge(KoDbCurve* curve, KoDbObjectId id) : curve(curve), id(id)
{
    double start = 0.0, end = 0.0;
    (void)curve->getStartParam(start);
    (void)curve->getEndParam(end);
    (void)curve->getStartPoint(startPoint);
    (void)curve->getEndPoint(endPoint);
    (void)curve->getFirstDeriv(start, startDeriv);
    (void)curve->getFirstDeriv(end, endDeriv);
    (void)curve->getSecondDeriv(start, startSecondDeriv);
    (void)curve->getSecondDeriv(end, endSecondDeriv);
}

KoHatchGraphEdge::KoHatchGraphEdge(KoHatchGraphEdge& other)
    : curve(other.curve), id(other.id), startNode(other.startNode), endNode(other.endNode),
      startPoint(other.startPoint), endPoint(other.endPoint), startDeriv(other.startDeriv), endDeriv(other.endDeriv),
      startSecondDeriv(other.startSecondDeriv), endSecondDeriv(other.endSecondDeriv), twin(&other)
{
    other.twin = this;
}

KoHatchGraphEdge::~KoHatchGraphEdge()
{
    delete curve;
    if (twin) {
        twin->curve = nullptr;
        twin->twin = nullptr;
    }
    curve = nullptr;
    twin = nullptr;
}

// The derivatives change places as they are: a reversed edge keeps the directions the curve was drawn in.
void KoHatchGraphEdge::swapEnds()
{
    flags |= kReversed;
    std::swap(startNode, endNode);
    std::swap(startPoint, endPoint);
    std::swap(startDeriv, endDeriv);
    std::swap(startSecondDeriv, endSecondDeriv);
}

KoHatchGraphEdge* KoHatchGraphEdge::successor() const
{
    if (!endNode)
        return nullptr;
    const KoGeVector3d a = endDeriv;
    const KoGeVector3d b = KoGeVector3d::kZAxis.crossProduct(a);
    double best = -kAngleTolerance;
    // The first edge that reached the greatest angle; a later equal angle does not take its place.
    const KoHatchGraphEdge* leader = nullptr;
    std::vector<std::pair<KoHatchGraphEdge*, double>> angles;
    for (KoHatchGraphEdge* f : endNode->outgoing) {
        if ((f->flags & kUsed) != 0 || f->curve == curve)
            continue;
        const KoGeVector3d t = f->startDeriv;
        double angle = std::atan2(b.dotProduct(t), a.dotProduct(t));
        if (angle < 0.0)
            angle += kTwoPi;
        if (angle < kAngleTolerance || angle > kTwoPi - kAngleTolerance)
            angle =
                b.dotProduct(f->startSecondDeriv) > b.dotProduct(f->endSecondDeriv) - kAngleTolerance ? 0.0 : kTwoPi;
        angles.emplace_back(f, angle);
        if (angle > best) {
            best = angle;
            leader = f;
        }
    }
    std::vector<KoHatchGraphEdge*> tied;
    for (const auto& [f, angle] : angles)
        if (std::fabs(angle - best) <= kAngleTolerance)
            tied.push_back(f);
    if (tied.empty())
        return nullptr;
    if (tied.size() == 1)
        return tied.front();
    // Among tied edges the one that turns most to the left of the leader's start direction.
    const KoGeVector3d across = KoGeVector3d::kZAxis.crossProduct(leader->startDeriv);
    KoHatchGraphEdge* chosen = tied.front();
    double most = across.dotProduct(chosen->startSecondDeriv);
    for (KoHatchGraphEdge* f : tied)
        if (const double along = across.dotProduct(f->startSecondDeriv); along > most) {
            most = along;
            chosen = f;
        }
    return chosen;
}

namespace kodb {

HatchLoopGraph::~HatchLoopGraph()
{
    // Twins are deleted one after the other; the first takes the curve with it.
    for (KoHatchGraphEdge* edge : edges)
        delete edge;
    for (KoHatchGraphEdge* edge : removed)
        delete edge;
    for (KoHatchGraphNode* node : nodes)
        delete node;
}

int makeGraphEdges(std::vector<KoDbEntity*>& entities, KoDbObjectId id, std::vector<KoHatchGraphEdge*>& edges)
{
    // Each entity is the graph's or deleted, also when memory runs out part-way and the shortage goes on.
    try {
        for (KoDbEntity*& slot : entities) {
            std::unique_ptr<KoDbEntity> entity(std::exchange(slot, nullptr));
            auto* curve = KoDbCurve::cast(entity.get());
            const bool usable = curve && (KoDbLine::cast(curve) || KoDbArc::cast(curve) || KoDbEllipse::cast(curve) ||
                                          KoDbSpline::cast(curve));
            double start = 0.0, end = 0.0;
            if (!usable || curve->getStartParam(start) != Tarn::eOk || curve->getEndParam(end) != Tarn::eOk ||
                std::fabs(end - start) < 1e-6)
                continue;
            edges.reserve(edges.size() + 2);
            auto edge = std::make_unique<KoHatchGraphEdge>(curve, id);
            (void)entity.release();
            auto twin = std::make_unique<KoHatchGraphEdge>(*edge);
            twin->swapEnds();
            edges.push_back(edge.release());
            edges.push_back(twin.release());
        }
    } catch (...) {
        for (KoDbEntity* left : entities)
            delete left;
        entities.clear();
        throw;
    }
    entities.clear();
    return 0;
}

KoHatchGraphNode* findOrAddNode(std::vector<KoHatchGraphNode*>& nodes, const KoGePoint3d& point)
{
    const KoGeTol tol(kNodeTolerance, kNodeTolerance);
    for (KoHatchGraphNode* node : nodes)
        if (node->point.isEqualTo(point, tol))
            return node;
    nodes.reserve(nodes.size() + 1);
    auto* node = new KoHatchGraphNode;
    node->point = point;
    nodes.push_back(node);
    return node;
}

int buildGraphNodes(std::vector<KoHatchGraphNode*>& nodes, std::vector<KoHatchGraphEdge*>& edges)
{
    for (KoHatchGraphEdge* edge : edges) {
        edge->startNode = findOrAddNode(nodes, edge->startPoint);
        edge->endNode = findOrAddNode(nodes, edge->endPoint);
        edge->startNode->outgoing.push_back(edge);
        if (edge->endNode == edge->startNode)
            return Tarn::eInvalidInput;
        edge->endNode->incoming.push_back(edge);
    }
    return 0;
}

bool isDeadEnd(const KoHatchGraphNode& node)
{
    if (node.incoming.size() + node.outgoing.size() == 1)
        return true;
    return node.incoming.size() == 1 && node.outgoing.size() == 1 && node.incoming[0]->curve == node.outgoing[0]->curve;
}

int pruneDanglingEdges(std::vector<KoHatchGraphNode*>& nodes, std::vector<KoHatchGraphEdge*>& edges,
                       std::vector<KoHatchGraphEdge*>& used, std::vector<KoHatchGraphEdge*>& removed)
{
    const auto drop = [&used](KoHatchGraphEdge* e) {
        removeFrom(e->startNode->outgoing, e);
        removeFrom(e->endNode->incoming, e);
        e->flags |= KoHatchGraphEdge::kUsed;
        used.push_back(e);
    };
    for (KoHatchGraphEdge* edge : edges) {
        if ((edge->flags & KoHatchGraphEdge::kUsed) != 0)
            continue;
        KoHatchGraphNode* dead = isDeadEnd(*edge->startNode) ? edge->startNode
                                 : isDeadEnd(*edge->endNode) ? edge->endNode
                                                             : nullptr;
        // Walk away from the dead end, taking the curve in both directions, until a node keeps other edges.
        while (dead) {
            KoHatchGraphEdge* out = !dead->outgoing.empty() ? dead->outgoing.front() : nullptr;
            KoHatchGraphEdge* in = !dead->incoming.empty() ? dead->incoming.front() : nullptr;
            KoHatchGraphEdge* take = out ? out : in;
            if (!take)
                break;
            KoHatchGraphNode* other = take->startNode == dead ? take->endNode : take->startNode;
            drop(take);
            if (take->twin && (take->twin->flags & KoHatchGraphEdge::kUsed) == 0)
                drop(take->twin);
            dead->flags |= KoHatchGraphNode::kPruned;
            dead = isDeadEnd(*other) ? other : nullptr;
            if (!dead && other->incoming.empty() && other->outgoing.empty())
                other->flags |= KoHatchGraphNode::kPruned;
        }
    }
    return compactGraph(nodes, edges, removed);
}

int compactGraph(std::vector<KoHatchGraphNode*>& nodes, std::vector<KoHatchGraphEdge*>& edges,
                 std::vector<KoHatchGraphEdge*>& removed)
{
    // Room first: an edge or node that is in two lists, or gone and still listed, when memory runs out part-way
    // would be deleted twice with the graph.
    std::vector<KoHatchGraphEdge*> kept;
    kept.reserve(edges.size());
    removed.reserve(removed.size() + edges.size());
    for (KoHatchGraphEdge* edge : edges) {
        if ((edge->flags & KoHatchGraphEdge::kUsed) == 0) {
            kept.push_back(edge);
            continue;
        }
        if (edge->startNode)
            removeFrom(edge->startNode->outgoing, edge);
        if (edge->endNode)
            removeFrom(edge->endNode->incoming, edge);
        removed.push_back(edge);
    }
    edges = std::move(kept);
    std::vector<KoHatchGraphNode*> live;
    live.reserve(nodes.size());
    for (KoHatchGraphNode* node : nodes) {
        if (!node->incoming.empty() || !node->outgoing.empty()) {
            live.push_back(node);
            continue;
        }
        for (KoHatchGraphEdge* edge : removed) {
            if (edge->startNode == node)
                edge->startNode = nullptr;
            if (edge->endNode == node)
                edge->endNode = nullptr;
        }
        delete node;
    }
    nodes = std::move(live);
    return 0;
}

int collectNodeEdges(std::vector<KoHatchGraphNode*>& nodes, std::vector<KoHatchGraphEdge*>& edges)
{
    const std::size_t before = edges.size();
    for (KoHatchGraphNode* node : nodes)
        for (auto* list : {&node->outgoing, &node->incoming})
            for (KoHatchGraphEdge* edge : *list)
                if ((edge->flags & KoHatchGraphEdge::kCollected) == 0) {
                    edge->flags |= KoHatchGraphEdge::kCollected;
                    edges.push_back(edge);
                }
    for (std::size_t i = before; i < edges.size(); ++i)
        edges[i]->flags = 0;
    return 0;
}

Tarn::ErrorStatus traceGraphLoop(HatchLoopGraph& graph, KoHatchGraphEdge* start, std::vector<KoHatchGraphEdge*>& loop,
                                 bool& repeat, std::vector<KoHatchGraphNode*>& junctions)
{
    std::vector<KoHatchGraphNode*> walked{start->startNode};
    start->startNode->flags |= KoHatchGraphNode::kVisited;
    start->flags |= KoHatchGraphEdge::kUsed;
    loop.push_back(start);
    KoHatchGraphEdge* edge = start;
    KoHatchGraphNode* node = edge->endNode;
    while ((node->flags & KoHatchGraphNode::kVisited) == 0) {
        KoHatchGraphEdge* next = edge->successor();
        if (!next) {
            for (KoHatchGraphNode* n : walked)
                n->flags &= ~KoHatchGraphNode::kVisited;
            return Tarn::eInvalidInput;
        }
        next->flags |= KoHatchGraphEdge::kUsed;
        loop.push_back(next);
        node->flags |= KoHatchGraphNode::kVisited;
        walked.push_back(node);
        edge = next;
        node = edge->endNode;
    }
    // The walk closed at a node it passed: what it walked before that node is no part of the loop.
    const auto closing = std::find(walked.begin(), walked.end(), node);
    const std::size_t lead = static_cast<std::size_t>(closing - walked.begin());
    for (std::size_t i = 0; i < lead; ++i)
        loop[i]->flags &= ~KoHatchGraphEdge::kUsed;
    loop.erase(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(lead));
    for (KoHatchGraphNode* n : walked)
        n->flags &= ~KoHatchGraphNode::kVisited;
    walked.erase(walked.begin(), walked.begin() + static_cast<std::ptrdiff_t>(lead));
    for (KoHatchGraphNode* n : walked)
        if (n->incoming.size() > 1 || n->outgoing.size() >= 2)
            junctions.push_back(n);
    const std::int32_t twinLoop = loop.front()->twin ? loop.front()->twin->loop : -1;
    repeat = twinLoop >= 0 && std::all_of(loop.begin(), loop.end(), [twinLoop](const KoHatchGraphEdge* e) {
                 return e->twin && e->twin->loop == twinLoop;
             });
    if (!repeat) {
        const std::int32_t number = graph.nextLoop++;
        for (KoHatchGraphEdge* e : loop)
            e->loop = number;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus makeLoopsFromOpenDbEntities(const KoDbImpHatch& hatch, const KoArray<KoDbObjectId>& ids,
                                              std::vector<KoHatchBoundaryLoop>& loops)
{
    if (ids.isEmpty())
        return Tarn::eInvalidInput;
    // The objects that are not yet part of a loop.
    KoArray<KoDbObjectId> remaining;
    HatchLoopGraph graph;
    for (int i = 0; i < ids.length(); ++i) {
        if (getGeomType(ids[i]) == HatchGeometryClass::kNone)
            continue;
        if (remaining.append(ids[i]) < 0)
            return Tarn::eOutOfMemory;
        KoDbObjectPointer<KoDbEntity> entity(ids[i], KoDb::kForRead);
        if (entity.status() != Tarn::eOk)
            continue;
        KoArray<KoDbEntity*> pieces;
        if (graphCurvesOf(*entity.object(), pieces) != Tarn::eOk)
            return Tarn::eOutOfMemory;
        std::vector<KoDbEntity*> copies;
        try {
            copies.assign(pieces.begin(), pieces.end());
        } catch (...) {
            kodb::deletePieces(pieces);
            throw;
        }
        (void)makeGraphEdges(copies, ids[i], graph.edges);
    }
    // A curve that closes on itself stops the graph: then every object is left over.
    if (!graph.edges.empty() && buildGraphNodes(graph.nodes, graph.edges) == 0) {
        std::vector<KoHatchGraphEdge*> used;
        (void)pruneDanglingEdges(graph.nodes, graph.edges, used, graph.removed);
        std::vector<KoHatchGraphEdge*> starts;
        (void)collectNodeEdges(graph.nodes, starts);
        for (KoHatchGraphEdge* start : starts) {
            if ((start->flags & KoHatchGraphEdge::kUsed) != 0)
                continue;
            std::vector<KoHatchGraphEdge*> walked;
            std::vector<KoHatchGraphNode*> junctions;
            bool repeat = false;
            if (traceGraphLoop(graph, start, walked, repeat, junctions) != Tarn::eOk)
                break;
            if (repeat)
                continue;
            auto edges = std::make_unique<KoHatchEdgeList>();
            for (const KoHatchGraphEdge* e : walked)
                if (const Tarn::ErrorStatus status = appendWalkedEdges(hatch, *e, *edges); status != Tarn::eOk)
                    return status == Tarn::eOutOfMemory ? status : Tarn::eInvalidInput;
            KoHatchBoundaryLoop loop;
            loop.setEdges(edges.release());
            // The loop is bounded by the objects its edges come from, each named once.
            for (const KoHatchGraphEdge* e : walked)
                if (!loop.ids.contains(e->id)) {
                    if (loop.ids.append(e->id) < 0)
                        return Tarn::eOutOfMemory;
                    remaining.remove(e->id);
                }
            loops.push_back(std::move(loop));
        }
    }
    // What no loop took makes one more loop of its edges, closed or not: a caller that wants only closed loops
    // passes over it.
    auto leftover = std::make_unique<KoHatchEdgeList>();
    KoHatchBoundaryLoop rest;
    for (int i = 0; i < remaining.length(); ++i) {
        KoDbObjectPointer<KoDbEntity> entity(remaining[i], KoDb::kForRead);
        EntityEdges made;
        if (entity.status() != Tarn::eOk)
            continue;
        if (const Tarn::ErrorStatus status = makeEdgesFromDbEntity(hatch, *entity.object(), made);
            status != Tarn::eOk) {
            if (status == Tarn::eOutOfMemory)
                return status;
            continue;
        }
        // Each curve leaves its place before the append, which deletes a curve it has no room for.
        for (int k = 0; k < made.edges.numEdges(); ++k)
            leftover->append(made.edges.kinds[k], std::exchange(made.edges.edges[k], nullptr));
        made.edges.edges.setLogicalLength(0);
        made.edges.kinds.setLogicalLength(0);
        if (rest.ids.append(remaining[i]) < 0)
            return Tarn::eOutOfMemory;
    }
    if (leftover->numEdges() > 0) {
        rest.setEdges(leftover.release());
        loops.push_back(std::move(rest));
    }
    return loops.empty() ? Tarn::eInvalidInput : Tarn::eOk;
}

} // namespace kodb

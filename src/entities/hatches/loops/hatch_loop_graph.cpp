// The loop graph of open curves.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/curve2d.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "entities/hatches/loops/hatch_loop_graph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
bool appendWalkedEdges(const KoDbImpHatch& hatch, const KoHatchGraphEdge& edge, KoHatchEdgeList& edges)
{
    return kodb::edgesOfEntity(hatch, *edge.curve, runsBackwards(edge), edges) == Tarn::eOk;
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
    for (KoDbEntity* entity : entities) {
        auto* curve = KoDbCurve::cast(entity);
        const bool usable = curve && (KoDbLine::cast(curve) || KoDbArc::cast(curve) || KoDbEllipse::cast(curve) ||
                                      KoDbSpline::cast(curve));
        double start = 0.0, end = 0.0;
        if (!usable || curve->getStartParam(start) != Tarn::eOk || curve->getEndParam(end) != Tarn::eOk ||
            std::fabs(end - start) < 1e-6) {
            delete entity;
            continue;
        }
        auto* edge = new KoHatchGraphEdge(curve, id);
        auto* twin = new KoHatchGraphEdge(*edge);
        twin->swapEnds();
        edges.push_back(edge);
        edges.push_back(twin);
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
    std::vector<KoHatchGraphEdge*> kept;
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
        remaining.append(ids[i]);
        KoDbObjectPointer<KoDbEntity> entity(ids[i], KoDb::kForRead);
        if (entity.status() != Tarn::eOk)
            continue;
        // Lines, arcs, ellipses and splines take part as they are; other objects by the curves they break into.
        const KoDbEntity& object = *entity.object();
        std::vector<KoDbEntity*> copies;
        if (KoDbLine::cast(&object) || KoDbArc::cast(&object) || KoDbEllipse::cast(&object) ||
            KoDbSpline::cast(&object)) {
            copies.push_back(KoDbEntity::cast(object.clone()));
        } else {
            KoArray<KoDbEntity*> pieces;
            (void)explodeToEntities(object, pieces);
            for (int k = 0; k < pieces.length(); ++k)
                copies.push_back(pieces[k]);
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
                if (!appendWalkedEdges(hatch, *e, *edges))
                    return Tarn::eInvalidInput;
            KoHatchBoundaryLoop loop;
            loop.setEdges(edges.release());
            // The loop is bounded by the objects its edges come from, each named once.
            for (const KoHatchGraphEdge* e : walked)
                if (!loop.ids.contains(e->id)) {
                    loop.ids.append(e->id);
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
        if (entity.status() != Tarn::eOk || makeEdgesFromDbEntity(hatch, *entity.object(), made) != Tarn::eOk)
            continue;
        for (int k = 0; k < made.edges.numEdges(); ++k) {
            leftover->append(made.edges.kinds[k], made.edges.edges[k]);
            made.edges.edges[k] = nullptr;
        }
        made.edges.edges.setLogicalLength(0);
        made.edges.kinds.setLogicalLength(0);
        rest.ids.append(remaining[i]);
    }
    if (leftover->numEdges() > 0) {
        rest.setEdges(leftover.release());
        loops.push_back(std::move(rest));
    }
    return loops.empty() ? Tarn::eInvalidInput : Tarn::eOk;
}

} // namespace kodb

// Editing an evaluation graph: its nodes and edges, the queries, merging, copying and posting.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/evaluation/eval_edges.h"
#include "parametric/evaluation/eval_graph_imp.h"

#include <cstddef>
#include <memory>
#include <vector>

using namespace kodb::evaluation;

// An evaluation graph is edited here as two arrays of heap records, nodes and edges, tied together
// by raw pointers and by each record's index in its array. A node reaches its expression by
// pointer while the graph is outside a database and by object id once it is in one; OpenedNode
// covers both cases. Editing changes the records first and then tells the expressions, which may
// ask the graph about its new state. Removed nodes stay in the array marked as erased until
// compact() is called, so loops over the array have to allow for them. Merging and copying compact
// the source first.
KORX_CONS_DEFINE_MEMBERS(KoDbEvalGraph, KoDbObject, .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                         .proxyFlags = 1153, .ztxName = u"TARN_EVALUATION_GRAPH", .appName = u"Plexibase Classes")

KoDbEvalGraph::KoDbEvalGraph() : KoDbObject(new KoDbImpEvalGraph(this)) {}

KoDbEvalGraph::~KoDbEvalGraph() = default;

std::uint32_t KoDbEvalGraph::lastNodeId() const
{
    assertReadEnabled();
    return impOf(this)->lastNodeId;
}

std::uint32_t KoDbEvalGraph::maxNodeId() const
{
    assertReadEnabled();
    return impOf(this)->maxNodeId;
}

// Nodes

Tarn::ErrorStatus KoDbEvalGraph::addNode(KoDbEvalExpr* expression, std::uint32_t& nodeId)
{
    assertWriteEnabled();
    if (!expression)
        return Tarn::eNullObjectPointer;
    // The expression's node id and owner are set further down, so write access is required before
    // anything is registered.
    if (!expression->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    KoDbDatabase* db = database();
    // An expression that is in no database yet may join a graph that is in one; it is added to
    // that database below.
    if (db && expression->database() && expression->database() != db)
        return Tarn::eWrongDatabase;
    if (!expression->ownerId().isNull())
        return Tarn::eInvalidOwnerObject;
    // A node id other than 0 means that some graph already holds the expression, and one
    // expression cannot serve two nodes.
    if (expression->nodeId() != 0)
        return Tarn::eGraphNodeAlreadyExists;
    // The node's record is made and registered before a database takes the expression, and taken back when the
    // database refuses it: an expression that the graph could not take stays the caller's, outside the database.
    KoDbImpEvalGraph* imp = impOf(this);
    auto node = std::make_unique<EvalNode>();
    node->index = static_cast<std::uint32_t>(imp->nodes.size());
    // nextNodeId() moves the counters, so both are kept and put back on every failure; a refused
    // expression then uses up no id.
    const std::uint32_t lastBefore = imp->lastNodeId;
    const std::uint32_t maxBefore = imp->maxNodeId;
    node->id = imp->nextNodeId();
    // The record stays where it is on the heap when its unique_ptr is moved into the graph, so
    // this pointer remains good after registerNode, when node itself is empty.
    EvalNode* record = node.get();
    const std::uint32_t id = node->id;
    // Only the last record can be taken back this way, so no other node may be added between
    // registering this one and the last call that can fail.
    const auto takeBack = [imp, id, lastBefore, maxBefore] {
        imp->nodeMap.erase(id);
        imp->nodes.pop_back();
        imp->lastNodeId = lastBefore;
        imp->maxNodeId = maxBefore;
    };
    Tarn::ErrorStatus registered = Tarn::eOk;
    try {
        registered = imp->registerNode(std::move(node));
    } catch (...) {
        imp->lastNodeId = lastBefore;
        imp->maxNodeId = maxBefore;
        throw;
    }
    if (registered != Tarn::eOk) {
        imp->lastNodeId = lastBefore;
        imp->maxNodeId = maxBefore;
        return registered;
    }
    if (db && !expression->database()) {
        Tarn::ErrorStatus added = Tarn::eOk;
        try {
            added = db->addKoDbObject(expression);
        } catch (...) {
            takeBack();
            throw;
        }
        if (added != Tarn::eOk) {
            takeBack();
            return added;
        }
    }
    // In a database the record keeps only the object id and the flag that says so; outside one it
    // keeps the pointer.
    if (db) {
        record->objectId = expression->objectId();
        record->flags |= kHeldById;
    } else {
        record->pointer = expression;
    }
    // The expression is changed only after everything that can be refused has succeeded. The
    // notification comes last, so that an override already finds the node id and the owner in
    // place.
    expression->setNodeId(id);
    if (db)
        (void)expression->setOwnerId(objectId());
    expression->addedToGraph(this);
    nodeId = id;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEvalGraph::removeNode(KoDbEvalExpr* expression)
{
    if (!expression)
        return Tarn::eNullObjectPointer;
    return removeNode(expression->nodeId());
}

Tarn::ErrorStatus KoDbEvalGraph::removeNode(std::uint32_t nodeId)
{
    assertWriteEnabled();
    KoDbImpEvalGraph* imp = impOf(this);
    EvalNode* node = imp->findNode(nodeId);
    if (!node)
        return Tarn::eNullObjectPointer;
    // The neighbours are gathered before clearNodeEdges, since the edge lists are the only way to
    // them. A neighbour joined in both directions stands in the list twice and is told twice.
    std::vector<EvalNode*> neighbours;
    for (EvalEdge* edge = node->firstOut; edge; edge = edge->nextOut)
        neighbours.push_back(edge->to);
    for (EvalEdge* edge = node->firstIn; edge; edge = edge->nextIn)
        neighbours.push_back(edge->from);
    imp->clearNodeEdges(node);
    OpenedNode removed;
    // A node whose expression cannot be opened is removed all the same; only the notices to that
    // expression are left out.
    const bool removedOpen = removed.open(*node, KoDb::kForWrite) == Tarn::eOk;
    for (EvalNode* neighbour : neighbours) {
        OpenedNode other;
        if (other.open(*neighbour, KoDb::kForNotify) == Tarn::eOk)
            other->adjacentEdgeRemoved(nodeId);
        if (removedOpen)
            removed->adjacentEdgeRemoved(neighbour->id);
    }
    // The mark is set between the two rounds: neighbours hear of the lost edges while the node is
    // still unmarked, and of the lost node once it is erased. The record keeps its place, so the
    // indexes of the other nodes still hold.
    node->flags |= kErased;
    for (EvalNode* neighbour : neighbours) {
        OpenedNode other;
        if (other.open(*neighbour, KoDb::kForNotify) == Tarn::eOk)
            other->adjacentNodeRemoved(nodeId);
    }
    if (removedOpen) {
        removed->removedFromGraph(this);
        // Node id 0 lets the expression be added to a graph again, as addNode refuses any other;
        // removedFromGraph runs before it and can still read the old id.
        removed->setNodeId(0);
    }
    // The expression is the caller's again; the erased record no longer reaches it.
    node->pointer = nullptr;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEvalGraph::getAllNodes(KoArray<std::uint32_t>& nodeIds) const
{
    assertReadEnabled();
    // The list is the graph's nodes alone, whatever the caller's array held; one that cannot grow for want of
    // memory is not given as whole.
    nodeIds.setLogicalLength(0);
    for (const std::unique_ptr<EvalNode>& node : impOf(this)->nodes)
        if (!node->erased() && nodeIds.append(node->id) < 0)
            return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEvalGraph::getNode(std::uint32_t nodeId, KoDb::OpenMode mode, KoDbObject*& object) const
{
    assertReadEnabled();
    const EvalNode* node = impOf(this)->findNode(nodeId);
    if (!node)
        return Tarn::eKeyNotFound;
    // An expression held by pointer is handed out directly, whatever mode is asked for; only one
    // held by id is opened in that mode.
    if (node->pointer) {
        object = node->pointer;
        return Tarn::eOk;
    }
    return kodbOpenKoDbObject(object, node->objectId, mode, true);
}

// Edges

namespace {

void tellEdgeAdded(const EvalNode& node, std::uint32_t from, std::uint32_t to, bool invertible)
{
    OpenedNode opened;
    if (opened.open(node, KoDb::kForNotify) != Tarn::eOk)
        return;
    opened->adjacentEdgeAdded(from, to, invertible);
    // An invertible edge counts as two, so the expression hears of each direction separately.
    if (invertible)
        opened->adjacentEdgeAdded(to, from, invertible);
}

} // namespace

Tarn::ErrorStatus KoDbEvalGraph::addEdge(std::uint32_t fromId, std::uint32_t toId)
{
    return addEdge(fromId, toId, false);
}

Tarn::ErrorStatus KoDbEvalGraph::addEdge(std::uint32_t fromId, std::uint32_t toId, bool invertible)
{
    assertWriteEnabled();
    KoDbImpEvalGraph* imp = impOf(this);
    EvalNode* from = imp->findNode(fromId);
    EvalNode* to = imp->findNode(toId);
    if (!from || !to)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus result = Tarn::eOk;
    EvalEdge* existing = imp->findEdge(from, to);
    // The direction is checked as well: only an edge that itself runs from the first node to the
    // second counts as already present.
    if (existing && existing->from == from) {
        // A repeated request of the same kind adds a reference, yet the status still says that the
        // edge exists: a plain edge from 3 to 7 with count 1 goes to 2. Asking for it as
        // invertible leaves the count at 1 and the edge plain, with the same status. The partner's
        // count moves along, so both halves of a pair stay equal.
        if (((existing->flags & kInvertible) != 0) == invertible) {
            ++existing->refCount;
            if (invertible && existing->partner)
                ++existing->partner->refCount;
        }
        result = Tarn::eGraphEdgeAlreadyExists;
    } else {
        // The records and the array's room are taken before the graph changes, so that a shortage that throws
        // leaves the graph as it was.
        const auto makeEdge = [](EvalNode* a, EvalNode* b, bool pair) {
            auto edge = std::make_unique<EvalEdge>();
            edge->from = a;
            edge->to = b;
            edge->flags = pair ? kInvertible : 0;
            return edge;
        };
        std::unique_ptr<EvalEdge> made = makeEdge(from, to, invertible);
        std::unique_ptr<EvalEdge> inverse = invertible ? makeEdge(to, from, true) : nullptr;
        // Room for both records is taken at once, so neither push_back in place() has to allocate
        // after the old reverse edge has been released.
        imp->edges.reserve(imp->edges.size() + (inverse ? 2 : 1));
        if (invertible) {
            // A separate edge the other way gives way to the inverse half of the new pair, so that
            // the two directions do not end up with an extra edge.
            EvalEdge* reverse = imp->findEdge(to, from);
            if (reverse)
                imp->releaseCompletely(reverse);
        }
        const auto place = [imp](std::unique_ptr<EvalEdge> edge) {
            // The index is the place the record is about to take, so it must be set before
            // push_back: in an array of 4 the edge gets 4 and its inverse 5.
            edge->index = static_cast<std::uint32_t>(imp->edges.size());
            EvalEdge* raw = edge.get();
            imp->edges.push_back(std::move(edge));
            imp->linkEdge(raw);
            return raw;
        };
        EvalEdge* edge = place(std::move(made));
        if (inverse) {
            EvalEdge* back = place(std::move(inverse));
            // The partners point at each other; removeEdge and the counting above reach the other
            // half through this link alone.
            edge->partner = back;
            back->partner = edge;
        }
    }
    // Both ends are told even when the edge existed before, so an override of adjacentEdgeAdded
    // must put up with hearing of the same edge again.
    tellEdgeAdded(*from, fromId, toId, invertible);
    tellEdgeAdded(*to, fromId, toId, invertible);
    return result;
}

Tarn::ErrorStatus KoDbEvalGraph::removeEdge(std::uint32_t fromId, std::uint32_t toId)
{
    assertWriteEnabled();
    KoDbImpEvalGraph* imp = impOf(this);
    EvalNode* from = imp->findNode(fromId);
    EvalNode* to = imp->findNode(toId);
    if (!from || !to)
        return Tarn::eGraphNodeNotFound;
    EvalEdge* edge = imp->findEdge(from, to);
    // An edge found in the opposite direction does not count; it has to be removed with the ids
    // the other way round.
    if (!edge || edge->from != from)
        return Tarn::eGraphEdgeNotFound;
    // The partner is read before the release, and edge is not touched after it. Releasing either
    // half of an invertible pair releases the other too.
    EvalEdge* inverse = edge->partner;
    imp->releaseEdge(edge);
    if (inverse)
        imp->releaseEdge(inverse);
    {
        OpenedNode opened;
        if (opened.open(*to, KoDb::kForNotify) == Tarn::eOk)
            opened->adjacentEdgeRemoved(fromId);
    }
    OpenedNode opened;
    if (opened.open(*from, KoDb::kForNotify) == Tarn::eOk)
        opened->adjacentEdgeRemoved(toId);
    return Tarn::eOk;
}

namespace {

KoDbEvalEdgeInfo infoOf(const EvalEdge& edge)
{
    // The result is a plain value with ids instead of record pointers, so it stays readable after
    // the graph changes; a missing end is given as id 0.
    return {edge.from ? edge.from->id : 0, edge.to ? edge.to->id : 0, edge.flags, edge.refCount};
}

// Appends a copy of each edge of one of a node's lists to the caller's array, which owns them. An array that cannot
// grow for want of memory gets none of them, never a part given as all; nor does one whose copy throws.
Tarn::ErrorStatus appendEdgeCopies(const EvalEdge* first, EvalEdge* EvalEdge::*next, KoArray<KoDbEvalEdgeInfo*>& edges)
{
    // Everything from this length on was added by this call. Entries that the caller already had
    // are neither deleted nor cut off.
    const std::int32_t before = edges.length();
    const auto takeBack = [&edges, before] {
        for (std::int32_t i = before; i < edges.length(); ++i)
            delete edges[i];
        edges.setLogicalLength(before);
    };
    try {
        // The member pointer chooses the chain, so one loop serves the incoming list through
        // nextIn and the outgoing one through nextOut.
        for (const EvalEdge* edge = first; edge; edge = edge->*next) {
            auto info = std::make_unique<KoDbEvalEdgeInfo>(infoOf(*edge));
            // The copy is released to the array only after the append has succeeded. On failure it
            // is still owned here and is freed once, while takeBack frees those already in the
            // array.
            if (edges.append(info.get()) < 0) {
                takeBack();
                return Tarn::eOutOfMemory;
            }
            (void)info.release();
        }
    } catch (...) {
        takeBack();
        throw;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbEvalGraph::getIncomingEdges(std::uint32_t nodeId, KoArray<KoDbEvalEdgeInfo*>& edges) const
{
    assertReadEnabled();
    const EvalNode* node = impOf(this)->findNode(nodeId);
    if (!node)
        return Tarn::eNullObjectPointer;
    return appendEdgeCopies(node->firstIn, &EvalEdge::nextIn, edges);
}

Tarn::ErrorStatus KoDbEvalGraph::getOutgoingEdges(std::uint32_t nodeId, KoArray<KoDbEvalEdgeInfo*>& edges) const
{
    assertReadEnabled();
    const EvalNode* node = impOf(this)->findNode(nodeId);
    if (!node)
        return Tarn::eNullObjectPointer;
    return appendEdgeCopies(node->firstOut, &EvalEdge::nextOut, edges);
}

Tarn::ErrorStatus kodb::evaluation::appendEdgeInfos(const KoDbEvalGraph& graph, std::uint32_t nodeId, bool incoming,
                                                    std::vector<KoDbEvalEdgeInfo>& edges)
{
    graph.assertReadEnabled();
    const EvalNode* node = impOf(&graph)->findNode(nodeId);
    if (!node)
        return Tarn::eNullObjectPointer;
    // The edges are counted first, so that the list takes its room once.
    std::size_t count = 0;
    if (incoming) {
        for (const EvalEdge* edge = node->firstIn; edge; edge = edge->nextIn)
            ++count;
        // If the room cannot be had, reserve throws before the first edge is added, so the
        // caller's list is left whole.
        edges.reserve(edges.size() + count);
        for (const EvalEdge* edge = node->firstIn; edge; edge = edge->nextIn)
            edges.push_back(infoOf(*edge));
    } else {
        for (const EvalEdge* edge = node->firstOut; edge; edge = edge->nextOut)
            ++count;
        edges.reserve(edges.size() + count);
        for (const EvalEdge* edge = node->firstOut; edge; edge = edge->nextOut)
            edges.push_back(infoOf(*edge));
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEvalGraph::getEdgeInfo(std::uint32_t fromId, std::uint32_t toId, KoDbEvalEdgeInfo& info) const
{
    assertReadEnabled();
    const KoDbImpEvalGraph* imp = impOf(this);
    const EvalEdge* edge = imp->findEdge(imp->findNode(fromId), imp->findNode(toId));
    if (!edge)
        return Tarn::eNullObjectPointer;
    info = infoOf(*edge);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEvalGraph::getIsActive(std::uint32_t nodeId, bool& active) const
{
    assertReadEnabled();
    const EvalNode* node = impOf(this)->findNode(nodeId);
    if (!node)
        return Tarn::eGraphNodeNotFound;
    // A node with an unknown id is an error rather than an inactive node, and the caller's flag is
    // then left as it was.
    active = node->active();
    return Tarn::eOk;
}

// Comparison

namespace {

// Whether every entry of the first list occurs in the second in the same relative order, each entry of the second
// matched once.
bool orderedContainment(const KoArray<KoDbEvalEdgeInfo*>& first, const KoArray<KoDbEvalEdgeInfo*>& second)
{
    int position = 0;
    for (int i = 0; i < first.length(); ++i) {
        // The position only moves forward, which is what enforces the order. Edges a, c are found
        // in a, b, c: a matches at 0, b is skipped, c matches at 2. Edges c, a are not, because
        // after c at 2 nothing is left for a.
        while (position < second.length() && !(*second[position] == *first[i]))
            ++position;
        if (position == second.length())
            return false;
        // Stepping past the match keeps one entry from serving twice: a, a is not contained in a
        // single a.
        ++position;
    }
    return true;
}

} // namespace

bool KoDbEvalGraph::equals(const KoDbEvalGraph* other) const
{
    if (!other)
        return false;
    // The array sizes are compared first because that costs nothing, while each containment test
    // opens the expressions of both graphs. Containment both ways then demands the same live nodes
    // and edges.
    return impOf(this)->nodes.size() == impOf(other)->nodes.size() && isSubgraphOf(other) && other->isSubgraphOf(this);
}

bool KoDbEvalGraph::isSubgraphOf(const KoDbEvalGraph* other) const
{
    if (!other)
        return false;
    const KoDbImpEvalGraph* otherImp = impOf(other);
    for (const std::unique_ptr<EvalNode>& node : impOf(this)->nodes) {
        if (node->erased())
            continue;
        // Nodes are matched by id alone, so a graph of the same shape under other ids is not a
        // subgraph.
        const EvalNode* match = otherImp->findNode(node->id);
        if (!match || node->hasExpression() != match->hasExpression())
            return false;
        if (node->hasExpression()) {
            OpenedNode mine;
            OpenedNode theirs;
            if (mine.open(*node, KoDb::kForRead) != Tarn::eOk || theirs.open(*match, KoDb::kForRead) != Tarn::eOk ||
                !mine->equals(theirs.get()))
                return false;
        }
        // The lists own their copies, so every early return below frees whatever has been fetched.
        // Edge infos carry node ids and can be compared across graphs for the same reason that
        // nodes can.
        OwnedEdges mineIn, theirsIn, mineOut, theirsOut;
        if (getIncomingEdges(node->id, mineIn.edges) != Tarn::eOk ||
            other->getIncomingEdges(node->id, theirsIn.edges) != Tarn::eOk ||
            !orderedContainment(mineIn.edges, theirsIn.edges))
            return false;
        if (getOutgoingEdges(node->id, mineOut.edges) != Tarn::eOk ||
            other->getOutgoingEdges(node->id, theirsOut.edges) != Tarn::eOk ||
            !orderedContainment(mineOut.edges, theirsOut.edges))
            return false;
    }
    return true;
}

// Moving, posting and copying

Tarn::ErrorStatus KoDbEvalGraph::postInDatabase(KoDbObjectId& graphId, KoDbDatabase* database)
{
    // Only a graph outside every database can be posted; its expressions are then still held by
    // pointer.
    if (this->database())
        return Tarn::eWrongDatabase;
    if (!database)
        return Tarn::eNoDatabase;
    KoDbImpEvalGraph* imp = impOf(this);
    // One id for each record, by place in the node array, so the second loop can pair them up
    // again; nothing may add or remove a record between the two loops. Erased records leave their
    // id null.
    std::vector<KoDbObjectId> ids(imp->nodes.size());
    for (std::size_t i = 0; i < imp->nodes.size(); ++i) {
        EvalNode& node = *imp->nodes[i];
        if (node.erased() || !node.pointer)
            continue;
        // The expression forgets its pointer to this graph first, since from now on it finds the
        // graph through its owner id.
        node.pointer->removedFromGraph(this);
        const Tarn::ErrorStatus posted = node.pointer->postInDatabase(ids[i], database);
        if (posted != Tarn::eOk) {
            imp->clear();
            return posted;
        }
    }
    const Tarn::ErrorStatus added = database->addKoDbObject(graphId, this);
    if (added != Tarn::eOk)
        return added;
    // The owner can be set only now, because the graph has no id until it has been added to the
    // database itself.
    for (std::size_t i = 0; i < imp->nodes.size(); ++i) {
        EvalNode& node = *imp->nodes[i];
        if (!node.pointer)
            continue;
        // The database owns the posted expression now: the node holds its id and the graph no longer deletes it.
        (void)node.pointer->setOwnerId(graphId);
        (void)node.pointer->close();
        node.pointer = nullptr;
        node.objectId = ids[i];
        node.flags |= kHeldById;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEvalGraph::addGraph(KoDbEvalGraph* other, KoDbEvalIdMap*& idMap)
{
    assertWriteEnabled();
    if (!other)
        return Tarn::eNullObjectPointer;
    if (other == this)
        return Tarn::eSelfReference;
    // Both graphs must be in the same database or both in none; two null databases compare equal
    // here.
    if (other->database() != database())
        return Tarn::eWrongDatabase;
    if (!other->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    KoDbImpEvalGraph* imp = impOf(this);
    KoDbImpEvalGraph* source = impOf(other);
    source->compact();
    // Every expression is opened once before anything moves, so the commonest refusal comes while
    // both graphs still have all their nodes.
    for (const std::unique_ptr<EvalNode>& node : source->nodes) {
        OpenedNode probe;
        if (probe.open(*node, KoDb::kForRead) != Tarn::eOk)
            return Tarn::eWrongObjectType;
    }
    const std::size_t oldNodes = imp->nodes.size();
    const std::size_t oldEdges = imp->edges.size();
    const std::uint32_t oldLast = imp->lastNodeId;
    const std::uint32_t oldMax = imp->maxNodeId;
    auto map = std::make_unique<KoDbEvalIdMap>();
    std::vector<KoDbEvalExpr*> moved;
    // The records move out as a whole and go over one by one. Those already moved leave an empty
    // pointer behind, by which undoMove tells them from the ones still waiting.
    std::vector<std::unique_ptr<EvalNode>> incoming = std::move(source->nodes);
    source->nodes.clear();
    source->nodeMap.clear();
    // A failed move hands every record back to the source, whose clearing frees them with their expressions.
    const auto undoMove = [&](Tarn::ErrorStatus status) {
        // Records from oldNodes on are those this call brought in, so the graph's own nodes are
        // never handed to the source.
        for (std::size_t i = oldNodes; i < imp->nodes.size(); ++i) {
            imp->nodeMap.erase(imp->nodes[i]->id);
            source->nodes.push_back(std::move(imp->nodes[i]));
        }
        for (std::unique_ptr<EvalNode>& node : incoming)
            if (node)
                source->nodes.push_back(std::move(node));
        imp->nodes.resize(oldNodes);
        imp->edges.resize(oldEdges);
        imp->lastNodeId = oldLast;
        imp->maxNodeId = oldMax;
        source->clear();
        return status;
    };
    for (std::unique_ptr<EvalNode>& node : incoming) {
        OpenedNode expression;
        Tarn::ErrorStatus status = expression.open(*node, KoDb::kForWrite);
        if (status != Tarn::eOk)
            return undoMove(status);
        expression->movedFromGraph(other);
        // For a graph in a database, an expression that is not in it yet is added here, and its
        // record changes from holding a pointer to holding an id.
        if (database() && !expression->database()) {
            KoDbObjectId id;
            status = database()->addKoDbObject(id, expression.get());
            if (status != Tarn::eOk)
                return undoMove(status);
            node->objectId = id;
            node->pointer = nullptr;
            node->flags |= kHeldById;
        }
        if (database())
            (void)expression->setOwnerId(objectId());
        // The old id is kept before it is overwritten, as the map needs both. Ids are given anew
        // because the source's numbers may already be in use in this graph.
        const std::uint32_t oldId = node->id;
        node->id = imp->nextNodeId();
        node->index = static_cast<std::uint32_t>(imp->nodes.size());
        map->add(oldId, node->id);
        expression->setNodeId(node->id);
        expression->movedIntoGraph(this);
        moved.push_back(expression.get());
        imp->nodeMap.emplace(node->id, node.get());
        imp->nodes.push_back(std::move(node));
    }
    for (std::unique_ptr<EvalEdge>& edge : source->edges) {
        // Edges need only a new index, as they point at node records that kept their place on the
        // heap: in a graph with 3 edges the first one to arrive gets 3. Their ends and partners
        // stay right without any renumbering.
        edge->index = static_cast<std::uint32_t>(imp->edges.size());
        imp->edges.push_back(std::move(edge));
    }
    source->edges.clear();
    // This is a second round because an expression may refer to any node of its old graph, and the
    // map is complete only when all of them have moved.
    for (std::size_t i = oldNodes; i < imp->nodes.size(); ++i) {
        OpenedNode expression;
        if (expression.open(*imp->nodes[i], KoDb::kForWrite) == Tarn::eOk)
            expression->remappedNodeIds(*map);
    }
    // The caller owns the map from here on. On every failure idMap is left as it was.
    idMap = map.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEvalGraph::copyFrom(const KoRxObject* other)
{
    const KoDbEvalGraph* source = KoDbEvalGraph::cast(other);
    if (!source)
        return Tarn::eWrongObjectType;
    assertWriteEnabled();
    KoDbImpEvalGraph* imp = impOf(this);
    KoDbImpEvalGraph* from = impOf(source);
    from->compact();
    imp->clear();
    // The counters are copied with the ids, so nodes added to the copy later are numbered as they
    // would be in the source.
    imp->lastNodeId = from->lastNodeId;
    imp->maxNodeId = from->maxNodeId;
    // The source is compact, so a record's index is its place in its array: the copies' links are set straight from
    // the source's, the edges made first so that a node's links find theirs.
    const std::size_t nodeCount = from->nodes.size();
    const std::size_t edgeCount = from->edges.size();
    imp->nodes.reserve(nodeCount);
    imp->edges.reserve(edgeCount);
    for (std::size_t i = 0; i < edgeCount; ++i)
        imp->edges.push_back(std::make_unique<EvalEdge>());
    // Turns a link of the source into the copy's own by index: a link to the source's edge 2
    // becomes one to the copy's edge 2. A null link stays null, and an index beyond the array
    // gives null as well.
    const auto edgeFor = [imp, edgeCount](const EvalEdge* edge) -> EvalEdge* {
        return edge && edge->index < edgeCount ? imp->edges[edge->index].get() : nullptr;
    };
    for (const std::unique_ptr<EvalNode>& node : from->nodes) {
        OpenedNode original;
        Tarn::ErrorStatus status = original.open(*node, KoDb::kForRead);
        // A clone is of its original's very class, and so an expression as the original is.
        KoRxObject* const cloned = status == Tarn::eOk ? original->clone() : nullptr;
        KoDbEvalExpr* copy = cloned && cloned->isA() == original->isA() ? static_cast<KoDbEvalExpr*>(cloned)
                                                                        : KoDbEvalExpr::cast(cloned);
        if (!copy) {
            delete cloned;
            imp->clear();
            return status != Tarn::eOk ? status : Tarn::eWrongObjectType;
        }
        // The clone is the copy's own until the drawing or its record holds it: a failure on the way frees it.
        std::unique_ptr<KoDbEvalExpr> held(copy);
        // The copy keeps the original's node id, unlike addGraph, because the graph was emptied
        // first and no id can clash.
        copy->setNodeId(node->id);
        auto record = std::make_unique<EvalNode>();
        record->index = node->index;
        record->id = node->id;
        // The flag for being held by id describes the source's expression, not the clone, so it is
        // dropped here and set again only if the clone goes into a database.
        record->flags = node->flags & ~(kTransient | kHeldById);
        if (database()) {
            KoDbObjectId id;
            status = database()->addKoDbObject(id, copy);
            if (status != Tarn::eOk) {
                imp->clear();
                return status;
            }
            (void)held.release();
            (void)copy->setOwnerId(objectId());
            record->objectId = id;
            record->flags |= kHeldById;
        } else {
            record->pointer = copy;
        }
        record->firstIn = edgeFor(node->firstIn);
        record->lastIn = edgeFor(node->lastIn);
        record->firstOut = edgeFor(node->firstOut);
        record->lastOut = edgeFor(node->lastOut);
        status = imp->registerNode(std::move(record));
        if (status != Tarn::eOk) {
            imp->clear();
            return status;
        }
        (void)held.release();
        copy->copiedIntoGraph(this);
        if (database())
            (void)copy->close();
    }
    for (std::size_t i = 0; i < edgeCount; ++i) {
        const EvalEdge& edge = *from->edges[i];
        EvalEdge& record = *imp->edges[i];
        // The indexes are checked before they are used to reach into the new arrays. An edge out
        // of step with its place gives up the whole copy rather than linking it wrongly.
        if (edge.index != i || edge.from->index >= nodeCount || edge.to->index >= nodeCount) {
            imp->clear();
            return Tarn::eInvalidInput;
        }
        record.index = edge.index;
        record.flags = edge.flags & ~kTransient;
        record.refCount = edge.refCount;
        // Ends are translated by index as the links are: a source edge from node 0 to node 2 gets
        // the copy's nodes 0 and 2, so no pointer into the source remains.
        record.from = imp->nodes[edge.from->index].get();
        record.to = imp->nodes[edge.to->index].get();
        record.prevIn = edgeFor(edge.prevIn);
        record.nextIn = edgeFor(edge.nextIn);
        record.prevOut = edgeFor(edge.prevOut);
        record.nextOut = edgeFor(edge.nextOut);
        record.partner = edgeFor(edge.partner);
    }
    return Tarn::eOk;
}

// The parts of a solid that belong to its history's nodes: markers, paths and entities of them, and the edits
// that change a node through them.

#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_subents.h>
#include <kodb/solids/history/operation_nodes.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/modeler/pers_subent_manager.h>
#include <kodb/solids/modeler/solid_markers.h>

#include "entities/modeler_base/modeler_calls.h"
#include "foundation/basics/whole_append.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/modeler/modeler_wrappers.h"
#include "solids/modeler/pers_subent_manager_imp.h"

using namespace kodb::history;

namespace {

// The node at a primitive index, open for read in a graph open for read.
struct NodeAtIndex
{
    // Runs the steps in order and stops at the first failure: index to node id, graph, node.
    // Whatever failed is left in status, and get() returns null unless the node access was made,
    // so callers test status first.
    NodeAtIndex(const KoDbShHistory& history, std::int32_t primitiveIndex, KoDb::OpenMode mode = KoDb::kForRead)
        : graph(*impOf(&history), KoDb::kForRead)
    {
        std::uint32_t nodeId = 0;
        status = history.nodeIdAtPrimitiveIndex(primitiveIndex, nodeId);
        if (status == Tarn::eOk && graph.status() != Tarn::eOk)
            status = graph.status();
        if (status == Tarn::eOk) {
            // The mode applies to the node alone; the graph stays open for read even when the node
            // is wanted for write.
            node = std::make_unique<NodeAccess<KoDbShHistoryNode>>(*graph, nodeId, mode);
            status = node->status();
        }
    }
    KoDbShHistoryNode* get() const { return node ? node->get() : nullptr; }

    // Declared before node on purpose: members are destroyed in reverse order, so the node is
    // closed while its graph is still open.
    GraphAccess graph;
    std::unique_ptr<NodeAccess<KoDbShHistoryNode>> node;
    Tarn::ErrorStatus status = Tarn::eOk;
};

// The persistent ids of the edges that a fillet or chamfer node blends; none for any other node.
// The node's own list, never a copy: a copy that found no room would read as a blend of no edges.
const KoArray<std::uint32_t>& blendedEdges(const KoDbShHistoryNode* node)
{
    // Thread rule: never written; every thread reads it as the list of a node that blends nothing.
    static const KoArray<std::uint32_t> kNone;
    // The reference points into the open node, so the node's access has to outlive its use. Both
    // callers keep their NodeAtIndex until gsMarkersOfStep has returned.
    if (const auto* fillet = KoDbShFillet::cast(node))
        return fillet->edgeIds();
    if (const auto* chamfer = KoDbShChamfer::cast(node))
        return chamfer->edgeIds();
    return kNone;
}

std::int32_t markerIndex(std::int64_t marker, KoDb::SubentType type)
{
    switch (type) {
    case KoDb::kSubentFace: return kodb::modelerGsMarkerFaceIndex(marker);
    case KoDb::kSubentEdge: return kodb::modelerGsMarkerEdgeIndex(marker);
    case KoDb::kSubentVertex: return kodb::modelerGsMarkerVertexIndex(marker);
    default: return 0;
    }
}

} // namespace

Tarn::ErrorStatus KoDbShHistory::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t marker,
                                                          std::int32_t& count, KoDbFullSubentPath*& paths) const
{
    // The count is the caller's only once a path is made: a marker of another type gives none.
    count = 0;
    // Both results are reset before the first return, so a caller that gets a failure has no stale
    // pointer to delete.
    paths = nullptr;
    const KoDbImpShHistory* imp = impOf(this);
    KoArray<std::uint32_t> ids;
    if (imp->graph.isEmpty())
        return Tarn::eWrongSubentityType;
    // A graph that does not open, or nodes that could not be listed, are that failure, not a marker that names none.
    if (const Tarn::ErrorStatus listed = imp->allNodeIds(ids); listed != Tarn::eOk)
        return listed;
    // The marker carries the primitive index, counted from 1. With three nodes, 1 to 3 are
    // accepted, while 0 and 4 give eWrongSubentityType.
    const std::int32_t primitive = kodb::modelerGsMarkerNodeId(marker);
    if (primitive < 1 || primitive > ids.length())
        return Tarn::eWrongSubentityType;
    const auto markerType = static_cast<KoDb::SubentType>(kodb::modelerGsMarkerType(marker));
    KoDbSubentId id;
    if (type == KoDb::kSubentFace || type == KoDb::kSubentEdge || type == KoDb::kSubentVertex) {
        if (markerType != type)
            return Tarn::eWrongSubentityType;
        // The part's own index and the primitive index are packed into one id;
        // getGsMarkersAtSubentPath and subentPtr take them apart again.
        id = KoDbSubentId(type, markerIndex(marker, type));
        addPrimitiveIndex(id, primitive);
    } else if (type == KoDb::kSubentOfClass) {
        // For a whole node the index of the id is the primitive index itself, with nothing packed
        // in. getGsMarkersFromStepId reads it back that way.
        id = KoDbSubentId(KoDb::kSubentOfClass, primitive);
    } else {
        return Tarn::eWrongSubentityType;
    }
    // A path that found no room for the solid's id would name no entity.
    paths = new KoDbFullSubentPath[1];
    // The array passes to the caller, who frees it with delete[].
    paths[0] = KoDbFullSubentPath(ownerId(), id);
    if (paths[0].objectIds().length() != 1) {
        delete[] paths;
        paths = nullptr;
        return Tarn::eOutOfMemory;
    }
    count = 1;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShHistory::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                          KoArray<std::int64_t>& markers, BODY* body) const
{
    KoDbSubentId id = path.subentId();
    // A packed id yields the primitive index it carries; a plain one is taken to be a primitive
    // index itself. This has to be read before stripPrimitiveIndex takes it out of the id.
    const std::int32_t primitive = isComplexIndex(id) ? primitiveIndex(id) : static_cast<std::int32_t>(id.index());
    stripPrimitiveIndex(id);
    if (primitive < 1)
        return Tarn::eInvalidInput;
    NodeAtIndex at(*this, primitive);
    // Running out of memory is reported as such; every other failure means that the path names no
    // node that can be opened.
    if (at.status != Tarn::eOk)
        return at.status == Tarn::eOutOfMemory ? at.status : Tarn::eInvalidInput;
    // A primitive works out the markers from its own body, so it gets the bare part id and the
    // primitive index separately.
    if (auto* node = KoDbShPrimitive::cast(at.get()))
        return node->getGsMarkersAtSubentPath(KoDbFullSubentPath(ownerId(), id), markers, primitive);
    // Any other node shows as the parts of the body that its step named, and those its blend made.
    const std::uint32_t step = at.get()->stepId();
    return step != 0 ? gsMarkersOfStep(impOf(this)->workingDatabase(), step, markers, body, blendedEdges(at.get()))
                     : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbShHistory::getGsMarkersFromStepId(const KoDbFullSubentPath& path, KoArray<std::int64_t>& markers,
                                                        BODY* body) const
{
    const KoDbSubentId& id = path.subentId();
    if (id.type() != KoDb::kSubentOfClass)
        return Tarn::eWrongSubentityType;
    // The range is tested on the wide value before the cast, which could otherwise turn a large
    // index into a small one that names another node.
    if (id.index() < 1 || id.index() > INT32_MAX)
        return Tarn::eInvalidInput;
    NodeAtIndex at(*this, static_cast<std::int32_t>(id.index()));
    if (at.status != Tarn::eOk)
        return at.status == Tarn::eOutOfMemory ? at.status : Tarn::eInvalidInput;
    return gsMarkersOfStep(impOf(this)->workingDatabase(), at.get()->stepId(), markers, body, blendedEdges(at.get()));
}

Tarn::ErrorStatus kodb::history::gsMarkersOfStep(KoDbDatabase* database, std::uint32_t stepId,
                                                 KoArray<std::int64_t>& markers, BODY* body,
                                                 const KoArray<std::uint32_t>& madeFrom)
{
    // A history without a database of its own falls back to the host's working database, whose
    // manager then resolves the names.
    if (!database) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        database = host ? host->workingDatabase() : nullptr;
    }
    if (stepId == 0 || !fullModeler() || !database)
        return Tarn::eInvalidInput;
    ManagerAccess manager(kodbGetPersSubentManager(database, KoDb::kForRead, false));
    if (!manager.get())
        return Tarn::eInvalidInput;
    KoArray<ENTITY*> entities;
    // The faces a blend made are named from the edges it rounded, not from its step.
    KoArray<ENTITY*> made;
    if (kodb::findEntitiesOfStep(*manager.get(), body, stepId, true, entities) != Tarn::eOk ||
        (!madeFrom.isEmpty() && kodb::findEntitiesMadeFromIds(*manager.get(), body, madeFrom, made) != Tarn::eOk))
        return Tarn::eOutOfMemory;
    (void)manager.close();
    // Parts found from the blended edges join those found from the step, each once. If the step
    // names faces A and B and the edges give B and C, the list becomes A, B, C.
    kodb::WholeAppend named(entities);
    for (ENTITY* part : made)
        if (!entities.contains(part))
            (void)named.add(part);
    if (!named.whole())
        return Tarn::eOutOfMemory;
    // A step that names nothing in this body is a failure, so success comes with at least one
    // marker.
    if (entities.isEmpty())
        return Tarn::eInvalidInput;
    void* map = nullptr;
    if (const Tarn::ErrorStatus status = kodb::modelerNewIndexMap(map); status != Tarn::eOk)
        return status;
    // Every marker, or none with the failure.
    kodb::WholeAppend listed(markers);
    Tarn::ErrorStatus status = Tarn::eOk;
    // The loop is left by break or by its status test, not by return, so the index map is deleted
    // on every way out.
    for (std::int32_t i = 0; i < entities.length() && status == Tarn::eOk; ++i) {
        KoDbSubentId id;
        status = kodb::modelerSubentIdOf(map, reinterpret_cast<ENTITY*>(body), entities[i], id);
        if (status != Tarn::eOk)
            break;
        const auto index = static_cast<std::int32_t>(id.index());
        switch (id.type()) {
        case KoDb::kSubentFace: (void)listed.add(kodb::modelerFaceIndexToGsMarker(index, 0)); break;
        case KoDb::kSubentEdge: (void)listed.add(kodb::modelerEdgeIndexToGsMarker(index, 0)); break;
        case KoDb::kSubentVertex: (void)listed.add(kodb::modelerVertexIndexToGsMarker(index, 0)); break;
        // A part of any other type still adds an entry, marker 0, so there is one marker for each
        // part found.
        default: (void)listed.add(0); break;
        }
        if (!listed.whole())
            status = Tarn::eOutOfMemory;
    }
    (void)kodb::modelerDeleteIndexMap(map);
    // Takes back the markers added before the failure, so the caller does not mistake part of the
    // list for the whole.
    if (status != Tarn::eOk)
        listed.undo();
    return status;
}

// The part of a primitive's own body that a part of the sink's body stands for: the node whose step named the part,
// and its part of the same name. The null id whenever one of them cannot be had.
KoDbSubentId KoDbImpShHistory::subentIdAtEntity(ENTITY* entity) const
{
    const KoDbSubentId none(KoDb::kSubentNone, 0);
    ManagerAccess manager(openPersSubentManager(history(), KoDb::kForRead, false));
    if (!manager.get())
        return none;
    KoDbSubentId found = none;
    KoArray<std::uint32_t> steps;
    // Only the first step id is followed below. Without any, the part has no name to search by and
    // the null id is returned.
    manager->getStepIdsFromEntity(entity, true, steps);
    KoArray<std::uint32_t> ids;
    if (!steps.isEmpty() && !graph.isEmpty() && allNodeIds(ids) == Tarn::eOk) {
        GraphAccess opened(*this, KoDb::kForRead);
        for (std::int32_t i = 0; opened.status() == Tarn::eOk && i < ids.length(); ++i) {
            NodeAccess<KoDbShHistoryNode> node(*opened, ids[i], KoDb::kForRead);
            // A node that does not open is passed over and the search goes on;
            // primitiveIndexOfStep, by contrast, reports it as a failure.
            if (node.status() != Tarn::eOk || node->stepId() != steps[0])
                continue;
            auto* primitive = KoDbShPrimitive::cast(node.get());
            KoArray<ENTITY*> parts;
            if (primitive)
                manager->findEntitiesInOtherBody(entity, primitive->bodyForSharing(), parts);
            // Parts can be found only when the cast succeeded, so primitive is not null inside
            // this block.
            if (!parts.isEmpty()) {
                found = primitive->acisSubentId(parts[0]);
                // The position in the node list becomes the primitive index, counted from 1: a
                // match at i = 2 is stored as 3.
                KoDbShHistory::addPrimitiveIndex(found, i + 1);
            }
            // The first node with the step settles the search, even if it is no primitive or has
            // no matching part; the null id is returned then.
            break;
        }
    }
    (void)manager.close();
    return found;
}

// Gives 0 both when no node has the step and when the graph could not be read. Code that must tell
// these apart calls primitiveIndexOfStep.
std::int32_t KoDbShHistory::primitiveIndexAtStepId(std::uint32_t stepId) const
{
    std::int32_t index = 0;
    (void)impOf(this)->primitiveIndexOfStep(stepId, index);
    return index;
}

Tarn::ErrorStatus KoDbImpShHistory::primitiveIndexOfStep(std::uint32_t stepId, std::int32_t& index) const
{
    // Success with index 0 means that every node was read and none has the step; an empty graph
    // answers the same way.
    index = 0;
    if (graph.isEmpty())
        return Tarn::eOk;
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    KoArray<std::uint32_t> ids;
    if (const Tarn::ErrorStatus listed = opened->getAllNodes(ids); listed != Tarn::eOk)
        return listed;
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShHistoryNode> node(*opened, ids[i], KoDb::kForRead);
        // The node that failed to open might be the one sought, so the search ends with its status
        // and does not claim that the step is absent.
        if (node.status() != Tarn::eOk)
            return node.status();
        if (node->stepId() == stepId) {
            index = i + 1;
            return Tarn::eOk;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShHistory::getSubentPathGeomExtents(std::int32_t primitiveIndex, KoDbExtents& extents) const
{
    NodeAtIndex at(*this, primitiveIndex);
    return at.status != Tarn::eOk ? at.status : at.get()->getSubentPathGeomExtents(extents);
}

Tarn::ErrorStatus KoDbShHistory::getSubentClassId(std::int32_t primitiveIndex, void* classId) const
{
    // An empty graph is answered before the lookup, with the same status that
    // getSubentPathsAtGsMarker gives for it.
    if (impOf(this)->graph.isEmpty())
        return Tarn::eWrongSubentityType;
    NodeAtIndex at(*this, primitiveIndex);
    return at.status != Tarn::eOk ? at.status : at.get()->getClassId(classId);
}

KoDbEntity* KoDbShHistory::subentPtr(const KoDbFullSubentPath& path) const
{
    KoDbSubentId id = path.subentId();
    // Without a primitive index the id does not tell which node the part belongs to.
    if (!isComplexIndex(id))
        return nullptr;
    NodeAtIndex at(*this, primitiveIndex(id));
    auto* node = at.status == Tarn::eOk ? KoDbShPrimitive::cast(at.get()) : nullptr;
    if (!node)
        return nullptr;
    // The node knows its parts by their own indices, so the primitive index is removed once it has
    // served to find the node.
    stripPrimitiveIndex(id);
    return node->subentPtr(id);
}

void* KoDbShHistory::internalSubentPtr(const KoDbSubentId& id) const
{
    // A part of a node goes through a set of one id, which is given the history before its entity
    // is asked for. The copy is there because the set takes a pointer to an id it may write to.
    if (isComplexIndex(id)) {
        KoDbSubentId copy = id;
        KoDbShSubents set(nullptr, nullptr, &copy, false);
        set.setHistory(const_cast<KoDbShHistory*>(this));
        return set.entityAt(0);
    }
    // What remains is the id of a whole node, whose index is its primitive index; the result is
    // that node's body.
    if (id.type() != KoDb::kSubentOfClass)
        return nullptr;
    NodeAtIndex at(*this, static_cast<std::int32_t>(id.index()));
    return at.status == Tarn::eOk ? at.get()->bodyForSharing() : nullptr;
}

Tarn::ErrorStatus KoDbShHistory::transformSubentPathsBy(const KoArray<std::int64_t>& primitiveIndices,
                                                        const KoGeMatrix3d& transform, BODY*& body)
{
    KoDbImpShHistory* imp = impOf(this);
    if (imp->graph.isEmpty())
        return Tarn::eWrongSubentityType;
    // Indices that name no node are passed over, but a search that ran out of memory found nothing to move.
    KoArray<std::uint32_t> found;
    if (const Tarn::ErrorStatus searched = nodeIdsAtPrimitiveIndices(primitiveIndices, found);
        searched == Tarn::eOutOfMemory)
        return searched;
    {
        // The block closes the nodes and the graph before the evaluation, which works on the same
        // graph. A node that cannot be opened for write stays where it was while the others move.
        GraphAccess graph(*imp, KoDb::kForRead);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        for (std::int32_t i = 0; i < found.length(); ++i) {
            NodeAccess<KoDbShHistoryNode> node(*graph, found[i], KoDb::kForWrite);
            if (node.status() == Tarn::eOk)
                (void)node->transformBy(transform);
        }
    }
    // The moved nodes leave the stored result out of date, so the history is evaluated before the
    // sink's body is taken.
    if (const Tarn::ErrorStatus status = imp->evaluateNewNode(nullptr, false); status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus taken = imp->takeNodeBody(imp->sinkId, body);
    // With no body at the sink the caller gets the fallback body together with eNoEvaluatedBody,
    // so that status does not mean the argument was left untouched.
    if (!body) {
        body = imp->makeFallbackBody();
        return Tarn::eNoEvaluatedBody;
    }
    return taken;
}

Tarn::ErrorStatus KoDbShHistory::deleteAtLeafNode(const KoArray<KoDbFullSubentPath>& paths, BODY*& body)
{
    if (paths.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpShHistory* imp = impOf(this);
    // The first path chooses the node; the loop below refuses the whole call if any other path
    // names a different one.
    const std::int32_t primitive = primitiveIndex(paths[0].subentId());
    std::uint32_t brepId = 0;
    std::int32_t nodeCount = 0;
    Darray parts;
    {
        NodeAtIndex at(*this, primitive);
        if (at.status != Tarn::eOk)
            return Tarn::eInvalidInput;
        auto* brep = KoDbShBrep::cast(at.get());
        // A node that is not a stored body has no parts to remove here. The call succeeds and
        // leaves both the history and the body argument as they were.
        if (!brep)
            return Tarn::eOk;
        // The count chooses what is evaluated once the parts are gone, so it is known before they go.
        KoArray<std::uint32_t> ids;
        if (const Tarn::ErrorStatus listed = at.graph->getAllNodes(ids); listed != Tarn::eOk)
            return listed;
        nodeCount = ids.length();
        for (std::int32_t i = 0; i < paths.length(); ++i) {
            const KoDbSubentId& id = paths[i].subentId();
            if (!isComplexIndex(id) || primitiveIndex(id) != primitive)
                return Tarn::eInvalidInput;
            // Parts are gathered first and removed in one call, so a path refused halfway through
            // the loop leaves the stored body unchanged. An id that finds no entity is skipped.
            if (ENTITY* part = brep->acisSubentPtr(id))
                (void)parts.add(part);
        }
        // Kept for the evaluation below, which starts after this block has closed the node and its
        // graph.
        brepId = brep->nodeId();
        if (parts.length() == 0)
            return Tarn::eInvalidInput;
        // Nothing is evaluated unless the modeler took the parts away.
        if (const Tarn::ErrorStatus removed = kodb::modelerRemoveEntities(brep->bodyForSharing(), parts);
            removed != Tarn::eOk)
            return removed;
    }
    KoArray<std::uint32_t> leaves;
    KoArray<std::uint32_t> firstLevel;
    if (const Tarn::ErrorStatus status = imp->splitLeafNodes(leaves, firstLevel); status != Tarn::eOk)
        return status;
    // The changed body must be evaluated itself, or the nodes above it would be fed its old
    // result. It is added only if the list does not hold it yet.
    if (!firstLevel.contains(brepId))
        (void)firstLevel.append(brepId);
    // With one node in the graph the leaves are evaluated; with two or more, the first level with
    // the changed body in it.
    if (const Tarn::ErrorStatus status = imp->evaluateNodes(nodeCount >= 2 ? firstLevel : leaves, false, nullptr);
        status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus taken = imp->takeNodeBody(imp->sinkId, body);
    // Done before the test for a body, so the primitives are marked even when the fallback body is
    // returned.
    imp->markPrimitivesModified();
    if (!body) {
        body = imp->makeFallbackBody();
        return Tarn::eNoEvaluatedBody;
    }
    return taken;
}

KoDbSubentId internalSubentId(const KoDb3dSolid* solid, void* entity)
{
    if (!solid)
        return KoDbSubentId(KoDb::kSubentNone, 0);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    // A solid without a history has no primitive index to add, so its own numbering answers.
    if (!imp->hasHistory())
        return solid->internalSubentId(entity);
    KoDbShHistory* history = nullptr;
    if (imp->openHistory(KoDb::kForRead, history, false) != Tarn::eOk)
        return KoDbSubentId(KoDb::kSubentNone, 0);
    // The id is returned by value and holds nothing of the history, which can therefore be closed
    // before the return.
    const KoDbSubentId id = impOf(history)->subentIdAtEntity(static_cast<ENTITY*>(entity));
    KoDbImp3dSolid::closeHistory(history);
    return id;
}

std::uint64_t gsMarkerToSolidIndex(const KoDb3dSolid* solid, std::int64_t marker)
{
    const std::int32_t primitive = kodb::modelerGsMarkerNodeId(marker);
    // Node id 0 means that the marker names a part of the solid's body directly, and the overload
    // without a solid decodes it.
    if (!solid || primitive == 0)
        return gsMarkerToSolidIndex(marker);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    KoDbShHistory* history = nullptr;
    if (imp->openHistory(KoDb::kForRead, history, false) != Tarn::eOk)
        return 0;
    std::uint64_t index = 0;
    {
        // The inner block closes the node and the graph before closeHistory closes the history
        // they belong to.
        NodeAtIndex at(*history, primitive);
        auto* node = at.status == Tarn::eOk ? KoDbShPrimitive::cast(at.get()) : nullptr;
        ENTITY* part = node ? node->getEntityAtGsMarker(static_cast<std::uint64_t>(marker)) : nullptr;
        // The manager is opened only when the marker led to a part of a primitive; otherwise the
        // index stays 0.
        ManagerAccess manager(part ? openPersSubentManager(solid, KoDb::kForRead) : nullptr);
        if (manager.get()) {
            KoArray<ENTITY*> found;
            // The marker counts parts in the primitive's own body, while the result must count
            // them in the solid's. The part is therefore looked up by its persistent name in the
            // solid's body, and the first match gives the index.
            manager->findEntitiesInOtherBody(part, imp->solidBody(), found);
            (void)manager.close();
            if (!found.isEmpty())
                index = static_cast<std::uint64_t>(imp->acisSubentId(found[0]).index());
        }
    }
    KoDbImp3dSolid::closeHistory(history);
    return index;
}

Tarn::ErrorStatus KoDbShHistory::resolveSubents(KoDbShSubents& subents) const
{
    // The set gets its history even when it is empty or refused below. The cast is needed because
    // setHistory takes a pointer that is not const.
    subents.setHistory(const_cast<KoDbShHistory*>(this));
    if (subents.length() == 0)
        return Tarn::eOk;
    if (!subents.isComplex())
        return Tarn::eInvalidInput;
    return subents.resolve();
}

Tarn::ErrorStatus KoDbShHistory::getSubentDisplay(KoDbShSubents& subents, KoDbShSubentDisplayData& data,
                                                  bool forRead) const
{
    if (!subents.isComplex())
        return Tarn::eNotApplicable;
    if (const Tarn::ErrorStatus status = resolveSubents(subents); status != Tarn::eOk)
        return status;
    // The display data is read from the first part of the set; further parts are not looked at.
    ENTITY* first = subents.entityAt(0);
    KoArray<ENTITY*> found;
    // A part resolved to a stored body is read directly. For any other node the part belongs to
    // the primitive's body, so its counterparts in the owner body are sought, since that is the
    // body whose display counts.
    if (subents.resolvedToBrep()) {
        if (first)
            (void)found.append(first);
    } else {
        ManagerAccess manager(openPersSubentManager(this, KoDb::kForRead));
        if (!manager.get())
            return Tarn::eNotApplicable;
        if (first)
            manager->findEntitiesInOtherBody(first, subents.ownerBody(), found);
        (void)manager.close();
    }
    // eDeletedEntry says that the part has no counterpart left in the body, for instance because a
    // later step cut it away; eNotApplicable at the end says that parts were found but none gave
    // data.
    if (found.isEmpty())
        return Tarn::eDeletedEntry;
    KoDbDatabase* database = impOf(this)->workingDatabase();
    // One part may have been split into several in the owner body; the first that yields data
    // answers for them all.
    for (ENTITY* entity : found)
        if (data.getFrom(entity, database, forRead) == Tarn::eOk)
            return Tarn::eOk;
    return Tarn::eNotApplicable;
}

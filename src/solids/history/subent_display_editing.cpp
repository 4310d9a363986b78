// The changes of the look of a history's parts: colours and materials set on parts of its sink or of one of its
// nodes, stamped straight on stored bodies, and the display nodes that a later change of the same kind covers taken
// out again.

#include <kodb/database/core/database.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_subents.h>
#include <kodb/solids/history/operation_nodes.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/history/history_editing.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/modeler/modeler_wrappers.h"
#include "solids/modeler/pers_subent_manager_imp.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using namespace kodb::history;

namespace {

// The same for a change that must be whole: a sink that holds a body which it cannot hand out (a copy that found no
// memory) fails the change with eCopyFailed, rather than handing out the substitute.
Tarn::ErrorStatus handOutWholeSink(const KoDbImpShHistory& history, BODY*& body)
{
    bool holds = false;
    {
        GraphAccess graph(history, KoDb::kForRead);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        NodeAccess<KoDbShHistoryNode> sink(*graph, history.sinkId, KoDb::kForRead);
        holds = sink.status() == Tarn::eOk && !sink->isEmptyBody();
    }
    const Tarn::ErrorStatus handed = handOutSink(history, body);
    if (handed != Tarn::eNoEvaluatedBody || !holds)
        return handed;
    deleteModelerBody(body);
    body = nullptr;
    return Tarn::eCopyFailed;
}

// Whether a part is still one of the body's faces or edges: a stored body that was replaced since its parts were
// listed has other parts.
bool isPartOf(BODY* body, ENTITY* part)
{
    Darray faces;
    Darray edges;
    if (kodb::getAllFaces(body, faces, 0) != Tarn::eOk || kodb::getAllEdges(body, edges, 0) != Tarn::eOk)
        return false;
    return faces.find(part) >= 0 || edges.find(part) >= 0;
}

// A selected record of a stored body is a colour or material of the stored body itself that a later change of the
// same kind covers: it comes off the part, once.
Tarn::ErrorStatus markDisplayBreps(KoDbImpShHistory& history, std::vector<ShSubentDisplayRecord>& table)
{
    if (history.graph.isEmpty())
        return Tarn::eInvalidInput;
    GraphAccess graph(history, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    Tarn::ErrorStatus last = Tarn::eOk;
    for (ShSubentDisplayRecord& record : table) {
        if (!record.entity)
            break;
        if (!record.selected || record.second)
            continue;
        NodeAccess<KoDbShBrep> brep(*graph, record.nodeId, KoDb::kForWrite);
        if (brep.status() != Tarn::eOk) {
            last = brep.status();
            continue;
        }
        if (!brep.get() || !isPartOf(brep->bodyForSharing(), record.entity))
            continue;
        const Tarn::ErrorStatus removed = record.kind == 1 ? kodb::modelerRemoveColor(record.entity)
                                                           : kodb::modelerRemoveSubentMaterials(record.entity);
        if (removed != Tarn::eOk) {
            last = removed;
            continue;
        }
        brep->modified();
        record.second = true;
    }
    return last;
}

// Takes out the display changes that no part of the result carries any more: the stored bodies lose the colours
// and materials of their selected records, and the other selected records lose their nodes.
Tarn::ErrorStatus removeDisplayNodes(KoDbImpShHistory& history, std::vector<ShSubentDisplayRecord>& table)
{
    if (std::none_of(table.begin(), table.end(), [](const ShSubentDisplayRecord& each) { return each.selected; }))
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = markDisplayBreps(history, table); status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus last = Tarn::eOk;
    for (const ShSubentDisplayRecord& record : table)
        if (record.selected && !record.entity && record.nodeId != 0)
            if (const Tarn::ErrorStatus status = removeNodeFromHistory(history, record.nodeId); status != Tarn::eOk)
                last = status;
    return last;
}

// The colours and materials that the faces and edges of the stored bodies carry themselves, one record each, so
// that a later change of the same part and kind is seen to cover it. The status of the last node's opening; a body
// whose parts cannot be listed is the answer, as a record left out would not be tidied.
Tarn::ErrorStatus collectBrepDisplayRecords(KoDbImpShHistory& history, std::vector<ShSubentDisplayRecord>& table)
{
    GraphAccess graph(history, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    KoArray<std::uint32_t> ids;
    if (const Tarn::ErrorStatus listed = graph->getAllNodes(ids); listed != Tarn::eOk)
        return listed;
    Tarn::ErrorStatus last = Tarn::eOk;
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShBrep> brep(*graph, ids[i], KoDb::kForRead);
        last = brep.status();
        if (last != Tarn::eOk || !brep.get())
            continue;
        BODY* body = brep->bodyForSharing();
        if (!body)
            continue;
        Darray faces;
        Darray edges;
        if (const Tarn::ErrorStatus status = kodb::getAllFaces(body, faces, 0); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = kodb::getAllEdges(body, edges, 0); status != Tarn::eOk)
            return status;
        const auto add = [&](void* part, std::uint32_t kind) {
            table.push_back({ids[i], 0, static_cast<ENTITY*>(part), kind, false, false});
        };
        for (std::int32_t f = 0; f < faces.length(); ++f) {
            auto* face = static_cast<ENTITY*>(faces[f]);
            KoCmEntityColor color;
            if (kodb::modelerGetColor(face, color) == Tarn::eOk)
                add(face, 1);
            std::uint64_t key = 0;
            if (kodb::modelerGetFaceMaterialKey(reinterpret_cast<FACE*>(face), key) == Tarn::eOk)
                add(face, 2);
        }
        for (std::int32_t e = 0; e < edges.length(); ++e) {
            KoCmEntityColor color;
            if (kodb::modelerGetColor(static_cast<ENTITY*>(edges[e]), color) == Tarn::eOk)
                add(edges[e], 1);
        }
    }
    return last;
}

// Takes the display marks off the stored bodies of the records' nodes, up to the first record of no part. Memory
// that runs out on the way leaves the marks, which no look reads.
void clearBrepDisplayMarks(KoDbImpShHistory& history, const std::vector<ShSubentDisplayRecord>& table)
{
    try {
        GraphAccess graph(history, KoDb::kForRead);
        if (graph.status() != Tarn::eOk)
            return;
        for (const ShSubentDisplayRecord& record : table) {
            if (!record.entity)
                break;
            if (record.nodeId == 0)
                continue;
            NodeAccess<KoDbShBrep> brep(*graph, record.nodeId, KoDb::kForWrite);
            if (brep.status() == Tarn::eOk && brep.get())
                kodb::clearCleanDisplayValues(reinterpret_cast<ENTITY*>(brep->bodyForSharing()));
        }
    } catch (const std::bad_alloc&) {
    }
}

// The selected records of a table.
std::vector<ShSubentDisplayRecord> selectedRecords(const std::vector<ShSubentDisplayRecord>& table)
{
    std::vector<ShSubentDisplayRecord> selected;
    for (const ShSubentDisplayRecord& record : table)
        if (record.selected)
            selected.push_back(record);
    return selected;
}

// eOk when the history has at least two nodes, which a display pass needs, eNotApplicable when it has fewer, and
// the failure of a list of its nodes that cannot be had: a pass skipped for want of memory would find nothing covered.
Tarn::ErrorStatus hasTwoNodes(const KoDbImpShHistory& history)
{
    if (history.graph.isEmpty())
        return Tarn::eNotApplicable;
    KoArray<std::uint32_t> ids;
    if (const Tarn::ErrorStatus listed = history.allNodeIds(ids); listed != Tarn::eOk)
        return listed;
    return ids.length() < 2 ? Tarn::eNotApplicable : Tarn::eOk;
}

// Hears whether a display pass ran whole: eCreateFailed for a node that ended without success, eUserBreak for one
// cancelled, eOutOfMemory for one that memory kept from its marks, the evaluation's own failure, and eOk when none
// of these came. A node that names nothing, or whose operand had no body, says so and goes on, as in every pass; one
// that failed only for naming nothing (a part an earlier edit took away) hands its operand's body on unchanged, marks
// and all, and is no failure of the pass.
class FailureWatch : public KoDbShEvaluateCallback
{
public:
    FailureWatch() = default;
    /// A node just put in that names none of its parts in its operand's body has not made its change either.
    explicit FailureWatch(std::uint32_t added) : mAdded(added) {}
    void nodeSucceeded(KoDbShHistoryNode*) override { mReporting = nullptr; }
    void nodeCancelled(KoDbShHistoryNode*) override
    {
        mReporting = nullptr;
        failed(Tarn::eUserBreak);
    }
    void nodeFailed(KoDbShHistoryNode* node) override
    {
        if (!node || node != mReporting || !mNamedNothingOnly)
            failed(Tarn::eCreateFailed);
        mReporting = nullptr;
    }
    void reportStatus(KoDbShHistoryNode* node, Tarn::ErrorStatus status) override
    {
        if (status != Tarn::eOk && (!node || status == Tarn::eOutOfMemory))
            failed(status);
        else if (status == Tarn::eNoBlendEntities && mAdded != 0 && node->nodeId() == mAdded)
            failed(status);
        if (!node || status == Tarn::eOk)
            return;
        // Scopes do not nest: what a node reports comes before it ends.
        if (node != mReporting) {
            mReporting = node;
            mNamedNothingOnly = true;
        }
        mNamedNothingOnly = mNamedNothingOnly && status == Tarn::eNoBlendEntities;
    }
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    void failed(Tarn::ErrorStatus status)
    {
        if (mStatus == Tarn::eOk)
            mStatus = status;
    }

    std::uint32_t mAdded = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    // The node whose statuses are being heard, and whether every one of them said that it named nothing.
    const KoDbShHistoryNode* mReporting = nullptr;
    bool mNamedNothingOnly = false;
};

// Evaluates with a table that each display node joins, taking the marks of earlier changes of the same kind off the
// parts it changes; the table starts with the colours and materials of the stored bodies, each marked on its part.
// A change that no part of the result still carries is superseded, and its record is selected and listed. An
// evaluation in which a node failed leaves marks off the result: it lists nothing and is the answer. The stored
// bodies lose their marks at the end, however the pass ends.
Tarn::ErrorStatus selectCoveredDisplayNodes(KoDbShHistory& history, std::vector<ShSubentDisplayRecord>& covered)
{
    covered.clear();
    if (!history.database())
        return Tarn::eInvalidInput;
    history.assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(&history);
    if (const Tarn::ErrorStatus counted = hasTwoNodes(*imp); counted != Tarn::eOk)
        return counted == Tarn::eNotApplicable ? Tarn::eOk : counted;
    std::vector<ShSubentDisplayRecord> table;
    struct Unmark
    {
        KoDbImpShHistory& history;
        std::vector<ShSubentDisplayRecord>& table;
        ~Unmark() { clearBrepDisplayMarks(history, table); }
    } unmark{*imp, table};
    if (const Tarn::ErrorStatus status = collectBrepDisplayRecords(*imp, table); status != Tarn::eOk)
        return status;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (const Tarn::ErrorStatus status = kodb::addCleanDisplayValue(table[i].entity, static_cast<std::int32_t>(i));
            status != Tarn::eOk)
            return status;
    FailureWatch watch;
    if (const Tarn::ErrorStatus status = imp->evaluateWithContextKey(&table, kCleanupDisplayKey, &watch);
        status != Tarn::eOk)
        return status;
    if (watch.status() != Tarn::eOk)
        return watch.status();
    BODY* body = nullptr;
    if (const Tarn::ErrorStatus status = imp->takeNodeBody(imp->sinkId, body); status != Tarn::eOk || !body) {
        deleteModelerBody(body);
        return status;
    }
    Darray entities;
    KoArray<std::int32_t> values;
    KoArray<std::int32_t> counts;
    try {
        kodb::findCleanDisplayEntities(reinterpret_cast<ENTITY*>(body), entities, values, counts);
    } catch (...) {
        deleteModelerBody(body);
        throw;
    }
    deleteModelerBody(body);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i].selected = !values.contains(static_cast<std::int32_t>(i));
    covered = selectedRecords(table);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus kodb::history::cleanupSubentDisplayHistory(KoDbShHistory& history)
{
    std::vector<ShSubentDisplayRecord> covered;
    if (const Tarn::ErrorStatus status = selectCoveredDisplayNodes(history, covered); status != Tarn::eOk)
        return status;
    return removeDisplayNodes(*impOf(&history), covered);
}

namespace {

// Marks the parts that the records name and evaluates with the table, which the display nodes join; those whose
// change a later one of the same kind covers are selected and listed, to be taken out by the caller. added is the
// node the change put in, 0 for none: one that names none of its parts fails the pass.
Tarn::ErrorStatus insertDisplayRecords(KoDbShHistory& history, std::vector<ShSubentDisplayRecord>& table,
                                       std::uint32_t added, std::vector<ShSubentDisplayRecord>& covered)
{
    covered.clear();
    if (!history.database())
        return Tarn::eInvalidInput;
    history.assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(&history);
    if (table.empty())
        return Tarn::eOk;
    if (const Tarn::ErrorStatus counted = hasTwoNodes(*imp); counted != Tarn::eOk)
        return counted == Tarn::eNotApplicable ? Tarn::eOk : counted;
    // The stored bodies lose their marks however the pass ends.
    struct Unmark
    {
        KoDbImpShHistory& history;
        std::vector<ShSubentDisplayRecord>& table;
        ~Unmark() { clearBrepDisplayMarks(history, table); }
    } unmark{*imp, table};
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].entity)
            if (const Tarn::ErrorStatus status =
                    kodb::addCleanDisplayValue(table[i].entity, static_cast<std::int32_t>(i));
                status != Tarn::eOk)
                return status;
    // The records of an evaluation in which a node failed are not all there: none is taken as covered.
    FailureWatch watch(added);
    Tarn::ErrorStatus status = imp->evaluateWithContextKey(&table, kInsertedDisplayKey, &watch);
    if (status == Tarn::eOk)
        status = watch.status();
    if (status != Tarn::eOk)
        return status;
    BODY* sink = nullptr;
    (void)imp->takeNodeBody(imp->sinkId, sink);
    deleteModelerBody(sink);
    covered = selectedRecords(table);
    return Tarn::eOk;
}

// A node put in after another goes again before or after it was joined to it: the node it follows is joined to it
// first, so that taking it out joins that node to its consumer again. Memory that is still short leaves it.
void takeInsertedNodeBack(KoDbImpShHistory& history, std::uint32_t nodeId, std::uint32_t after)
{
    try {
        {
            GraphAccess graph(history, KoDb::kForWrite);
            if (graph.status() != Tarn::eOk)
                return;
            const Tarn::ErrorStatus joined = graph->addEdge(after, nodeId);
            if (joined != Tarn::eOk && joined != Tarn::eGraphEdgeAlreadyExists)
                return;
        }
        (void)removeNodeFromHistory(history, nodeId);
    } catch (const std::bad_alloc&) {
    }
}

// Stamps the value on the part of a stored-body node that the set names, the node open for write.
Tarn::ErrorStatus applyToSubentNode(KoDbImpShHistory& history, KoDbShSubents& subents,
                                    const KoDbShSubentDisplayData& data)
{
    if (!subents.isComplex() || !subents.resolvedToBrep())
        return Tarn::eInvalidInput;
    GraphAccess graph(history, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    NodeAccess<KoDbShBrep> node(*graph, subents.nodeId(), KoDb::kForWrite);
    if (node.status() != Tarn::eOk || !node.get())
        return node.status() != Tarn::eOk ? node.status() : Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = data.applyTo(subents);
    // The node's map of its parts is made anew: the set takes the new one.
    node->modified();
    node->resolve(subents);
    return status;
}

// The change of a part of one node of a shown history: stamped straight on a stored body, or recorded by a node put
// in after the set's node (after the display nodes there already when the value is empty).
Tarn::ErrorStatus setNodeSubentDisplay(KoDbShHistory& history, KoDbShSubents& subents,
                                       const KoDbShSubentDisplayData& data, BODY*& body,
                                       kodb::history::DisplayChange& change)
{
    KoDbImpShHistory* imp = impOf(&history);
    if (const Tarn::ErrorStatus status = subents.resolve(); status != Tarn::eOk)
        return status;
    // The table has room for its one record before anything changes.
    std::vector<ShSubentDisplayRecord> table;
    table.reserve(1);
    std::uint32_t nodeId = 0;
    KoDbShHistoryNode* added = nullptr;
    if (subents.resolvedToBrep()) {
        // The stored body as it was goes back when the change fails.
        if (const Tarn::ErrorStatus kept = change.keepStoredBody(*imp, subents.nodeId()); kept != Tarn::eOk)
            return kept;
        change.storedSet = &subents;
        Tarn::ErrorStatus applied = Tarn::eOk;
        try {
            applied = applyToSubentNode(*imp, subents, data);
        } catch (const std::bad_alloc&) {
            (void)change.takeBack();
            throw;
        }
        if (applied != Tarn::eOk) {
            (void)change.takeBack();
            return applied;
        }
        if (!data.isEmpty())
            table.push_back({subents.nodeId(), 0, subents.entityAt(0), data.kind(), false, false});
    } else {
        KoDbDatabase* database = imp->workingDatabase();
        std::unique_ptr<KoDbShHistoryNode> node(data.createNode(database, subents));
        if (!node)
            return database ? Tarn::eNullObjectPointer : Tarn::eNoDatabase;
        KoArray<std::uint32_t> steps;
        KoArray<std::uint32_t> named;
        node->collectPersSubentNamingData(steps, named);
        // A list that memory kept from the node's part would leave the record out, and the nodes after it that
        // the change covers would stay over it.
        std::uint32_t part = 0;
        if (const auto* color = KoDbShSubentColor::cast(node.get()))
            part = color->persSubentId();
        else if (const auto* material = KoDbShSubentMaterial::cast(node.get()))
            part = material->persSubentId();
        if (part != 0 && named.isEmpty()) {
            giveBackStep(*node);
            return Tarn::eOutOfMemory;
        }
        std::uint32_t after = 0;
        {
            GraphAccess graph(*imp, KoDb::kForWrite);
            Tarn::ErrorStatus status = graph.status();
            if (status == Tarn::eOk)
                status = graph->addNode(node.get(), nodeId);
            if (status != Tarn::eOk) {
                giveBackStep(*node);
                return status;
            }
            added = node.release();
            try {
                status = insertNodeAfter(*graph, data.isEmpty(), subents.nodeId(), nodeId, after);
            } catch (...) {
                closeIfResident(added);
                (void)removeAndEraseGraphNode(*graph, nodeId);
                throw;
            }
            if (status != Tarn::eOk) {
                closeIfResident(added);
                (void)removeAndEraseGraphNode(*graph, nodeId);
                return status;
            }
        }
        if (!named.isEmpty())
            table.push_back({nodeId, named[0], nullptr, data.kind(), false, false});
        Tarn::ErrorStatus connected = Tarn::eOk;
        try {
            if (auto* color = KoDbShSubentColor::cast(added))
                connected = color->connectOperand(after);
            else if (auto* material = KoDbShSubentMaterial::cast(added))
                connected = material->connectOperand(after);
        } catch (...) {
            closeIfResident(added);
            takeInsertedNodeBack(*imp, nodeId, after);
            throw;
        }
        closeIfResident(added);
        if (connected != Tarn::eOk) {
            takeInsertedNodeBack(*imp, nodeId, after);
            return connected;
        }
    }
    // From here a failure, answered or thrown, puts back the nodes the change covers, takes the new node out again
    // and gives back the steps given.
    change.history = imp;
    change.atNode = true;
    change.inserted = nodeId;
    const auto failed = [&change](Tarn::ErrorStatus status) {
        (void)change.takeBack();
        return status;
    };
    try {
        if (const Tarn::ErrorStatus assigned = assignStepIds(*imp, change.given); assigned != Tarn::eOk)
            return failed(assigned);
        if (!data.isEmpty()) {
            // The nodes after the new one that the pass selects show their own look over it: they go before the
            // evaluation, kept aside so that a change that fails puts them back.
            if (table.size() == 1) {
                std::vector<ShSubentDisplayRecord> covered;
                if (const Tarn::ErrorStatus inserted = insertDisplayRecords(history, table, nodeId, covered);
                    inserted != Tarn::eOk)
                    return failed(inserted);
                if (const Tarn::ErrorStatus detached = change.detach(covered); detached != Tarn::eOk)
                    return failed(detached);
            }
        } else if (nodeId != 0 && cleanupSubentDisplayHistory(history) == Tarn::eOk) {
            // An empty value only tidies the display nodes away.
            if (removeNodeFromHistory(*imp, nodeId) == Tarn::eOk) {
                nodeId = 0;
                change.inserted = 0;
            }
        }
        // An evaluation in which a node failed or ran short of memory, or the new node found none of its parts, has
        // not made the whole change: the nodes after the changed one show their looks too.
        FailureWatch watch(nodeId);
        Tarn::ErrorStatus evaluated = imp->evaluateFirstLevel(&watch);
        if (evaluated == Tarn::eOk)
            evaluated = watch.status();
        if (evaluated != Tarn::eOk) {
            if (data.isEmpty() || nodeId == 0) {
                (void)change.takeBack();
                return evaluated;
            }
            const Tarn::ErrorStatus undone = change.takeBack();
            return undone == Tarn::eOk ? Tarn::eAmbiguousInput : undone;
        }
        // The caller that cannot use the body takes the change back; one that can finishes it.
        const Tarn::ErrorStatus handed = handOutWholeSink(*imp, body);
        return handed == Tarn::eCopyFailed ? failed(handed) : handed;
    } catch (const std::bad_alloc&) {
        (void)change.takeBack();
        throw;
    }
}

} // namespace

namespace {

// Stamps the colour and material nodes that follow a stored-body node, one consumer after another, straight on its
// body and takes them out; changed tells that the run ended the history, so that the stored body is now its sink.
Tarn::ErrorStatus applyDisplayNodesToBrep(KoDbEvalGraph& graph, BODY* body, std::uint32_t nodeId, bool& changed)
{
    changed = false;
    KoArray<KoDbEvalEdgeInfo*> edges;
    const Tarn::ErrorStatus listed = graph.getOutgoingEdges(nodeId, edges);
    std::uint32_t next = edges.length() == 1 ? edges[0]->to() : 0;
    for (std::int32_t i = 0; i < edges.length(); ++i)
        delete edges[i];
    if (listed != Tarn::eOk)
        return listed;
    while (next != 0) {
        {
            NodeAccess<KoDbShHistoryNode> node(graph, next, KoDb::kForRead);
            if (node.status() != Tarn::eOk)
                return node.status();
            if (auto* color = KoDbShSubentColor::cast(node.get()))
                (void)color->evaluateOnOperand(body);
            else if (auto* material = KoDbShSubentMaterial::cast(node.get()))
                (void)material->evaluateOnOperand(body);
            else
                return Tarn::eOk;
        }
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        const Tarn::ErrorStatus removed = removeNodeSpliced(graph, next, from, to);
        if (removed != Tarn::eOk || to == 0) {
            changed = removed == Tarn::eOk;
            return removed;
        }
        next = to;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbShHistory::replaceDisplayNodesAfterBreps()
{
    assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(this);
    if (imp->graph.isEmpty())
        return Tarn::eOk;
    KoArray<std::uint32_t> leaves;
    if (const Tarn::ErrorStatus status = imp->getLeafNodeIds(leaves); status != Tarn::eOk)
        return status;
    GraphAccess graph(*imp, KoDb::kForWrite);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    Tarn::ErrorStatus last = Tarn::eOk;
    for (std::int32_t i = 0; i < leaves.length(); ++i) {
        BODY* body = nullptr;
        {
            NodeAccess<KoDbShBrep> brep(*graph, leaves[i], KoDb::kForRead);
            last = brep.status();
            if (last != Tarn::eOk || !brep.get())
                continue;
            body = brep->bodyForSharing();
            // The stamps change the stored body in its place.
            if (last = brep.upgrade(); last != Tarn::eOk)
                continue;
            brep->modified();
        }
        bool changed = false;
        last = applyDisplayNodesToBrep(*graph, body, leaves[i], changed);
        if (changed)
            imp->sinkId = leaves[i];
    }
    return last;
}

Tarn::ErrorStatus KoDbShHistory::addPostrioMappers(BODY* body, void* subentMap)
{
    assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(this);
    KoDbDatabase* database = imp->workingDatabase();
    Darray faces;
    if (const Tarn::ErrorStatus status = kodb::getAllFaces(body, faces, 0); status != Tarn::eOk)
        return status;
    BODY* resolvedBody = body;
    void* resolvedMap = subentMap;
    bool prepared = false;
    Tarn::ErrorStatus last = Tarn::eOk;
    for (std::int32_t i = 0; i < faces.length(); ++i) {
        auto* face = static_cast<FACE*>(faces[i]);
        KoGiMapper mapper;
        if (kodb::modelerGetEntityMapper(face, mapper) != Tarn::eOk)
            continue;
        KoDbSubentId id;
        if (const Tarn::ErrorStatus status = kodb::modelerSubentIdOf(subentMap, reinterpret_cast<ENTITY*>(body),
                                                                     reinterpret_cast<ENTITY*>(face), id);
            status != Tarn::eOk) {
            last = status;
            continue;
        }
        KoDbShSubents set(resolvedBody, resolvedMap, &id, true);
        set.setHistory(this);
        // The first face makes the sink ready, which names its parts and resolves the set against its body; the
        // later faces resolve against that body.
        if (!prepared) {
            bool stepGiven = false;
            if (const Tarn::ErrorStatus status = prepareSink(*imp, nullptr, &set, stepGiven); status != Tarn::eOk)
                return status;
        }
        if (const Tarn::ErrorStatus status = set.resolve(); status != Tarn::eOk)
            return status;
        if (!prepared) {
            resolvedBody = set.resolvedBody();
            resolvedMap = set.resolvedMap();
            prepared = true;
        }
        std::unique_ptr<KoDbShHistoryNode> node(KoDbShMaterialMapperProperty(mapper).createNode(database, set));
        if (!node)
            return database ? Tarn::eNullObjectPointer : Tarn::eNoDatabase;
        std::uint32_t nodeId = 0;
        {
            GraphAccess graph(*imp, KoDb::kForWrite);
            Tarn::ErrorStatus status = graph.status();
            if (status == Tarn::eOk)
                status = graph->addNode(node.get(), nodeId);
            if (status != Tarn::eOk) {
                node->releaseStepId();
                return status;
            }
        }
        auto* added = static_cast<KoDbShSubentMaterial*>(node.release());
        last = added->connectOperand(imp->sinkId);
        closeIfResident(added);
        if (last == Tarn::eOk) {
            imp->sinkId = nodeId;
            continue;
        }
        // A node that joins nothing goes again, with the sub-entity it named.
        GraphAccess graph(*imp, KoDb::kForWrite);
        if (graph.status() != Tarn::eOk)
            continue;
        {
            NodeAccess<KoDbShHistoryNode> dropped(*graph, nodeId, KoDb::kForWrite);
            if (dropped.status() == Tarn::eOk)
                dropped->releaseStepId();
        }
        (void)removeAndEraseGraphNode(*graph, nodeId);
    }
    // A node without a step stamps nothing when it evaluates: the new nodes get theirs as appended nodes do.
    if (prepared)
        (void)assignStepIds(*imp);
    return last;
}

Tarn::ErrorStatus kodb::history::DisplayChange::detach(const std::vector<ShSubentDisplayRecord>& records)
{
    for (const ShSubentDisplayRecord& record : records) {
        // A stored body's own look that the change covers comes off it once the change is made.
        if (record.entity) {
            covered.push_back(record);
            continue;
        }
        if (record.nodeId == 0)
            continue;
        detached.reserve(detached.size() + 1);
        GraphAccess graph(*history, KoDb::kForWrite);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        Detached each{record.nodeId, 0, 0, history->sinkId == record.nodeId};
        if (const Tarn::ErrorStatus status = detachNodeSpliced(*graph, record.nodeId, each.from, each.to);
            status != Tarn::eOk)
            return status;
        detached.push_back(each);
        if (each.to == 0)
            history->sinkId = each.from;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::history::DisplayChange::keepStoredBody(KoDbImpShHistory& in, std::uint32_t nodeId)
{
    GraphAccess graph(in, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    NodeAccess<KoDbShBrep> brep(*graph, nodeId, KoDb::kForRead);
    if (brep.status() != Tarn::eOk || !brep.get())
        return brep.status() != Tarn::eOk ? brep.status() : Tarn::eInvalidInput;
    storedBody = brep->copyOfBody();
    if (!storedBody && brep->bodyForSharing())
        return Tarn::eCopyFailed;
    storedNode = nodeId;
    history = &in;
    atNode = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::history::DisplayChange::takeBack()
{
    covered.clear();
    if (!history)
        return Tarn::eOk;
    // The first failure of the take-back is its answer; the later steps run all the same.
    Tarn::ErrorStatus status = Tarn::eOk;
    const auto note = [&status](Tarn::ErrorStatus step) {
        if (status == Tarn::eOk)
            status = step;
    };
    if (storedNode != 0) {
        // The stored body goes back as it was before the stamp; the stamped one is deleted.
        try {
            GraphAccess graph(*history, KoDb::kForRead);
            note(graph.status());
            if (graph.status() == Tarn::eOk) {
                NodeAccess<KoDbShBrep> brep(*graph, storedNode, KoDb::kForWrite);
                note(brep.status());
                if (brep.status() == Tarn::eOk && brep.get()) {
                    std::swap(impOf(brep.get())->body, storedBody);
                    brep->modified();
                    // The caller's set named the stamped body and its map, both gone now: it takes the node's.
                    if (storedSet)
                        brep->resolve(*storedSet);
                    storedSet = nullptr;
                }
            }
        } catch (const std::bad_alloc&) {
            note(Tarn::eOutOfMemory);
        }
        // A set the node could not be opened to resolve against resolves anew when next used.
        if (storedSet)
            storedSet->setResolved(nullptr, nullptr);
        storedSet = nullptr;
        deleteModelerBody(storedBody);
        storedBody = nullptr;
        storedNode = 0;
    }
    // The covered nodes go back to their places, the last taken out first, before the new node goes; one that
    // memory keeps out goes for good, as it would have without the change, rather than stay joined to nothing.
    for (; !detached.empty(); detached.pop_back()) {
        const Detached each = detached.back();
        try {
            GraphAccess graph(*history, KoDb::kForWrite);
            Tarn::ErrorStatus back = graph.status();
            if (back == Tarn::eOk)
                back = reattachNode(*graph, each.nodeId, each.from, each.to);
            if (back == Tarn::eOk && each.wasSink)
                history->sinkId = each.nodeId;
            else if (back != Tarn::eOk && graph.status() == Tarn::eOk)
                (void)removeAndEraseGraphNode(*graph, each.nodeId);
            note(back);
        } catch (const std::bad_alloc&) {
            note(Tarn::eOutOfMemory);
        }
    }
    giveBackSteps(*history, given);
    try {
        if (atNode && inserted != 0)
            note(removeNodeFromHistory(*history, inserted));
        else if (!atNode)
            note(dropNewNodes(*history, made, oldSink, stepGiven));
    } catch (const std::bad_alloc&) {
        note(Tarn::eOutOfMemory);
    }
    made.setLogicalLength(0);
    stepGiven = false;
    atNode = false;
    inserted = 0;
    history = nullptr;
    return status;
}

void kodb::history::DisplayChange::finish()
{
    if (history && (!covered.empty() || !detached.empty())) {
        try {
            (void)removeDisplayNodes(*history, covered);
            // The covered nodes kept aside, joined to nothing, go for good.
            GraphAccess graph(*history, KoDb::kForWrite);
            for (; graph.status() == Tarn::eOk && !detached.empty(); detached.pop_back())
                (void)removeAndEraseGraphNode(*graph, detached.back().nodeId);
        } catch (const std::bad_alloc&) {
            // Memory still short: the covered nodes stay, earlier ones in their places and those kept aside joined
            // to nothing, which changes no look.
        }
    }
    covered.clear();
    detached.clear();
    given.clear();
    made.setLogicalLength(0);
    deleteModelerBody(storedBody);
    storedBody = nullptr;
    storedNode = 0;
    storedSet = nullptr;
    atNode = false;
    inserted = 0;
    history = nullptr;
}

Tarn::ErrorStatus KoDbShHistory::setSubentDisplay(KoDbShSubents& subents, const KoDbShSubentDisplayData& data,
                                                  BODY*& body)
{
    DisplayChange change;
    const Tarn::ErrorStatus status = kodb::history::setSubentDisplay(*this, subents, data, body, change);
    change.finish();
    return status;
}

Tarn::ErrorStatus kodb::history::setSubentDisplay(KoDbShHistory& history, KoDbShSubents& subents,
                                                  const KoDbShSubentDisplayData& data, BODY*& body,
                                                  DisplayChange& change)
{
    history.assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(&history);
    KoDbDatabase* database = imp->workingDatabase();
    subents.setHistory(&history);
    if (subents.isComplex())
        return setNodeSubentDisplay(history, subents, data, body, change);
    change.history = imp;
    change.oldSink = imp->sinkId;
    if (const Tarn::ErrorStatus status = prepareSink(*imp, nullptr, &subents, change.stepGiven); status != Tarn::eOk) {
        change.history = nullptr;
        return status;
    }
    // Room for the new node's id is taken before the node goes in; a failure from here on, answered or thrown,
    // takes out what the change put in and gives back the steps it gave.
    try {
        if (change.made.append(0) < 0) {
            (void)change.takeBack();
            return Tarn::eOutOfMemory;
        }
        change.made.setLogicalLength(0);
        std::unique_ptr<KoDbShHistoryNode> node(data.createNode(database, subents));
        if (!node) {
            (void)change.takeBack();
            return database ? Tarn::eNullObjectPointer : Tarn::eNoDatabase;
        }
        std::uint32_t nodeId = 0;
        {
            GraphAccess graph(*imp, KoDb::kForWrite);
            Tarn::ErrorStatus status = graph.status();
            if (status == Tarn::eOk)
                status = graph->addNode(node.get(), nodeId);
            if (status != Tarn::eOk) {
                giveBackStep(*node);
                (void)change.takeBack();
                return status;
            }
        }
        KoDbShHistoryNode* added = node.release();
        (void)change.made.append(nodeId);
        Tarn::ErrorStatus status = Tarn::eOk;
        try {
            if (auto* color = KoDbShSubentColor::cast(added))
                status = color->connectOperand(change.oldSink);
            else if (auto* material = KoDbShSubentMaterial::cast(added))
                status = material->connectOperand(change.oldSink);
        } catch (...) {
            closeIfResident(added);
            throw;
        }
        closeIfResident(added);
        if (status != Tarn::eOk) {
            (void)change.takeBack();
            return status;
        }
        imp->sinkId = nodeId;
        // A node left without its step would stamp nothing.
        if (const Tarn::ErrorStatus assigned = assignStepIds(*imp, change.given); assigned != Tarn::eOk) {
            (void)change.takeBack();
            return assigned;
        }
        // Earlier changes of the same parts that the new one covers are found now and taken out once the change
        // has been made, so that one that fails leaves them; an empty value only tidies them away, and its node
        // goes again.
        if (!data.isEmpty()) {
            std::vector<ShSubentDisplayRecord> covered;
            if (selectCoveredDisplayNodes(history, covered) == Tarn::eOk)
                for (const ShSubentDisplayRecord& each : covered)
                    if (each.entity || each.nodeId != nodeId)
                        change.covered.push_back(each);
        } else if (cleanupSubentDisplayHistory(history) == Tarn::eOk &&
                   dropNewNodes(*imp, change.made, change.oldSink, false) == Tarn::eOk) {
            added = nullptr;
            change.made.setLogicalLength(0);
        }
        // With the node gone the history may be its first node alone, which evaluates as a whole.
        const Tarn::ErrorStatus evaluated = added ? imp->evaluateNewNode(added, false) : imp->evaluateFirstLevel();
        if (evaluated != Tarn::eOk) {
            if (change.made.isEmpty())
                return evaluated;
            const Tarn::ErrorStatus undone = change.takeBack();
            return undone == Tarn::eOk ? Tarn::eAmbiguousInput : undone;
        }
        return handOutSink(*imp, body);
    } catch (const std::bad_alloc&) {
        (void)change.takeBack();
        throw;
    }
}

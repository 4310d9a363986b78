// The edits of a history after its start: booleans with another solid's history, fillets and chamfers, grip
// moves of primitives, and the step ids that name what the nodes make.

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

namespace kodb::history {

namespace {

// A step given to a node goes back to the manager; memory that is still short leaves it given.
void giveBackStep(KoDbShHistoryNode& node)
{
    try {
        node.releaseStepId();
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

// The sink of a history is made ready for an operation on it: a primitive without a step id gets one and is made
// again under it, so that its body's parts carry persistent names; an operation node gets a copy of the operand
// body it handed out. stepGiven tells whether a step id was newly given.
Tarn::ErrorStatus prepareSink(KoDbImpShHistory& history, BODY* operandBody, KoDbShSubents* subents, bool& stepGiven)
{
    stepGiven = false;
    if (history.graph.isEmpty() || history.sinkId == 0)
        return Tarn::eOk;
    GraphAccess graph(history, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    NodeAccess<KoDbShHistoryNode> sink(*graph, history.sinkId, KoDb::kForRead);
    if (sink.status() != Tarn::eOk)
        return sink.status();
    KoDbShPrimitive* primitive = KoDbShPrimitive::cast(sink.get());
    if (!primitive) {
        if (operandBody && !subents) {
            if (const Tarn::ErrorStatus status = sink.upgrade(); status != Tarn::eOk)
                return status;
            sink->deleteBody();
            (void)sink->setBody(copyOfModelerBody(operandBody));
        }
        return Tarn::eOk;
    }
    if (primitive->stepId() != 0)
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = sink.upgrade(); status != Tarn::eOk)
        return status;
    std::uint32_t step = 0;
    {
        // Without a drawing or the full modeler nothing names parts; a manager that such a history cannot have,
        // for want of memory or otherwise, leaves the sink without the names the operation needs.
        ManagerAccess manager(openPersSubentManager(history.history(), KoDb::kForWrite, true));
        if (!manager.get())
            return history.workingDatabase() && fullModeler() ? Tarn::eNullObjectPointer : Tarn::eOk;
        step = manager->createNewStep();
    }
    if (step == 0)
        return Tarn::eOk;
    // A remake that runs out of memory gives the step back, so that the primitive is as it was; one that failed
    // made no body whose parts carry the step.
    try {
        (void)primitive->setStepId(step);
        stepGiven = true;
        (void)primitive->synch();
        if (primitive->isEmptyBody()) {
            giveBackStep(*primitive);
            stepGiven = false;
            return Tarn::eCreateFailed;
        }
        if (subents)
            primitive->resolve(*subents);
    } catch (...) {
        giveBackStep(*primitive);
        stepGiven = false;
        throw;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus assignStepIds(KoDbImpShHistory& history)
{
    std::vector<std::uint32_t> given;
    return assignStepIds(history, given);
}

Tarn::ErrorStatus assignStepIds(KoDbImpShHistory& history, std::vector<std::uint32_t>& given)
{
    given.clear();
    KoArray<std::uint32_t> ids;
    if (const Tarn::ErrorStatus status = history.allNodeIds(ids); status != Tarn::eOk)
        return status;
    if (ids.length() < 2)
        return Tarn::eOk;
    // Without the full modeler nothing names parts, and no step is given.
    if (!kodbHostRunsFullModeler())
        return Tarn::eOk;
    given.reserve(static_cast<std::size_t>(ids.length()));
    ManagerAccess manager(openPersSubentManager(history.history(), KoDb::kForWrite, true));
    if (!manager.get())
        return Tarn::eNullObjectPointer;
    // The nodes given a step are noted as they are given it, so that a run that throws gives them all back; a node
    // that does not open is the answer, the others keeping what they were given.
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        GraphAccess graph(history, KoDb::kForRead);
        status = graph.status();
        for (std::int32_t i = 0; graph.status() == Tarn::eOk && i < ids.length(); ++i) {
            NodeAccess<KoDbShHistoryNode> node(*graph, ids[i], KoDb::kForRead);
            if (node.status() != Tarn::eOk) {
                status = node.status();
                continue;
            }
            if (node->stepId() != 0 || KoDbShBoolean::cast(node.get()))
                continue;
            if (const Tarn::ErrorStatus upgraded = node.upgrade(); upgraded != Tarn::eOk) {
                status = upgraded;
                continue;
            }
            (void)node->setStepId(manager->createNewStep());
            if (node->stepId() != 0)
                given.push_back(ids[i]);
        }
    } catch (...) {
        (void)manager.close();
        giveBackSteps(history, given);
        throw;
    }
    return status;
}

void giveBackSteps(KoDbImpShHistory& history, std::vector<std::uint32_t>& given)
{
    if (given.empty())
        return;
    try {
        GraphAccess graph(history, KoDb::kForRead);
        for (std::size_t i = given.size(); graph.status() == Tarn::eOk && i > 0; --i) {
            NodeAccess<KoDbShHistoryNode> node(*graph, given[i - 1], KoDb::kForWrite);
            if (node.status() == Tarn::eOk)
                node->releaseStepId();
        }
    } catch (const std::bad_alloc&) {
        // Memory still short: the steps stay given, which names parts and changes no body.
    }
    given.clear();
}

Tarn::ErrorStatus dropNewNodes(KoDbImpShHistory& history, const KoArray<std::uint32_t>& nodeIds, std::uint32_t oldSink,
                               bool stepGiven)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        GraphAccess graph(history, KoDb::kForWrite);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        for (std::int32_t i = nodeIds.length() - 1; i >= 0; --i)
            if (const Tarn::ErrorStatus removed = removeAndEraseGraphNode(*graph, nodeIds[i]); removed != Tarn::eOk)
                status = removed;
    }
    history.sinkId = oldSink;
    if (!stepGiven || oldSink == 0)
        return status;
    GraphAccess graph(history, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return status;
    NodeAccess<KoDbShHistoryNode> sink(*graph, oldSink, KoDb::kForWrite);
    if (sink.status() == Tarn::eOk)
        sink->releaseStepId();
    return status;
}

} // namespace kodb::history

namespace {

// The database's current colour and material for a new node.
void giveCurrentLook(const KoDbImpShHistory& history, KoDbShHistoryNode& node)
{
    if (const KoDbDatabase* database = history.workingDatabase()) {
        (void)node.setColor(database->cecolor());
        (void)node.setNodeMaterialId(database->cmaterial());
    }
}

// The sink's body for the caller, or the substitute made of the sources with eNoEvaluatedBody.
Tarn::ErrorStatus handOutSink(const KoDbImpShHistory& history, BODY*& body)
{
    const Tarn::ErrorStatus taken = history.takeNodeBody(history.sinkId, body);
    if (!body) {
        body = history.makeFallbackBody();
        return Tarn::eNoEvaluatedBody;
    }
    return taken;
}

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

} // namespace

Tarn::ErrorStatus KoDbShHistory::booleanOper(BODY* first, BODY* second, KoDb::BoolOperType operation,
                                             KoDbShHistory* other, BODY*& body)
{
    assertWriteEnabled();
    if (!other || other == this)
        return Tarn::eInvalidInput;
    KoDbImpShHistory* imp = impOf(this);
    KoDbImpShHistory* theirs = impOf(other);
    bool stepGiven = false;
    bool otherStepGiven = false;
    if (const Tarn::ErrorStatus status = imp->ensureGraph(); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = prepareSink(*imp, first, nullptr, stepGiven); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = theirs->ensureGraph(); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = prepareSink(*theirs, second, nullptr, otherStepGiven); status != Tarn::eOk)
        return status;
    const std::uint32_t oldSink = imp->sinkId;
    KoArray<std::uint32_t> before;
    (void)imp->allNodeIds(before);
    std::uint32_t otherSink = 0;
    {
        // The other history keeps its nodes: a copy of its graph is what moves into this one.
        GraphAccess source(*theirs, KoDb::kForRead);
        if (source.status() != Tarn::eOk)
            return source.status();
        std::unique_ptr<KoDbEvalGraph> copy(KoDbEvalGraph::cast(source->clone()));
        if (!copy)
            return Tarn::eCopyFailed;
        GraphAccess graph(*imp, KoDb::kForWrite);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        KoDbEvalGraph* moved = copy.get();
        if (KoDbDatabase* database = graph->database()) {
            KoDbObjectId copyId;
            if (const Tarn::ErrorStatus status = moved->postInDatabase(copyId, database); status != Tarn::eOk)
                return status;
            (void)copy.release();
        }
        KoDbEvalIdMap* map = nullptr;
        const Tarn::ErrorStatus added = graph->addGraph(moved, map);
        std::unique_ptr<KoDbEvalIdMap> owned(map);
        if (!copy) {
            (void)moved->erase();
            (void)moved->close();
        }
        if (added != Tarn::eOk)
            return added;
        otherSink = owned ? owned->find(theirs->sinkId) : 0;
    }
    KoArray<std::uint32_t> made;
    {
        KoArray<std::uint32_t> after;
        (void)imp->allNodeIds(after);
        for (std::int32_t i = 0; i < after.length(); ++i)
            if (!before.contains(after[i]))
                (void)made.append(after[i]);
    }
    auto node = std::make_unique<KoDbShBoolean>();
    (void)node->setOperation(operation);
    giveCurrentLook(*imp, *node);
    std::uint32_t nodeId = 0;
    {
        GraphAccess graph(*imp, KoDb::kForWrite);
        Tarn::ErrorStatus status = graph.status();
        if (status == Tarn::eOk)
            status = graph->addNode(node.get(), nodeId);
        if (status != Tarn::eOk) {
            (void)dropNewNodes(*imp, made, oldSink, stepGiven);
            return status;
        }
    }
    KoDbShBoolean* added = node.release();
    (void)made.append(nodeId);
    const Tarn::ErrorStatus connected = added->connectOperands(oldSink, otherSink);
    closeIfResident(added);
    if (connected != Tarn::eOk) {
        (void)dropNewNodes(*imp, made, oldSink, stepGiven);
        return connected;
    }
    imp->sinkId = nodeId;
    (void)assignStepIds(*imp);
    // A boolean that does not evaluate takes its nodes out again, leaving the history as it was.
    if (const Tarn::ErrorStatus status = imp->evaluateNewNode(added, true); status != Tarn::eOk) {
        (void)dropNewNodes(*imp, made, oldSink, stepGiven);
        return status;
    }
    const Tarn::ErrorStatus result = handOutSink(*imp, body);
    imp->markPrimitivesModified();
    return result;
}

namespace {

// Appends a blend node after the sink and evaluates it; a node that does not evaluate is taken out again and the
// history is as it was. The node is given its edges once it is in the graph, so that it names them in the
// history's drawing.
Tarn::ErrorStatus appendBlend(KoDbShHistory& history, std::unique_ptr<KoDbShBlend> node, bool stepGiven,
                              const std::function<Tarn::ErrorStatus(KoDbShBlend&)>& configure, BODY*& body)
{
    KoDbImpShHistory* imp = impOf(&history);
    giveCurrentLook(*imp, *node);
    const std::uint32_t oldSink = imp->sinkId;
    std::uint32_t nodeId = 0;
    {
        GraphAccess graph(*imp, KoDb::kForWrite);
        Tarn::ErrorStatus status = graph.status();
        if (status == Tarn::eOk)
            status = graph->addNode(node.get(), nodeId);
        if (status != Tarn::eOk)
            return status;
    }
    KoDbShBlend* added = node.release();
    KoArray<std::uint32_t> made;
    (void)made.append(nodeId);
    Tarn::ErrorStatus status = configure(*added);
    if (status == Tarn::eOk)
        status = added->connectOperand(oldSink);
    closeIfResident(added);
    if (status != Tarn::eOk) {
        (void)dropNewNodes(*imp, made, oldSink, stepGiven);
        return status;
    }
    imp->sinkId = nodeId;
    (void)assignStepIds(*imp);
    if (imp->evaluateNewNode(added, false) != Tarn::eOk) {
        const Tarn::ErrorStatus undone = dropNewNodes(*imp, made, oldSink, stepGiven);
        return undone == Tarn::eOk ? Tarn::eFailedToBlend : undone;
    }
    return handOutSink(*imp, body);
}

} // namespace

Tarn::ErrorStatus KoDbShHistory::filletEdges(KoDbShSubents& edges, const KoArray<double>& radii,
                                             const KoArray<double>& startSetbacks, const KoArray<double>& endSetbacks,
                                             BODY*& body)
{
    assertWriteEnabled();
    const std::int32_t count = edges.length();
    if (count == 0 || radii.length() != count || startSetbacks.length() != count || endSetbacks.length() != count)
        return Tarn::eInvalidInput;
    KoDbImpShHistory* imp = impOf(this);
    edges.setHistory(this);
    bool stepGiven = false;
    if (const Tarn::ErrorStatus status = prepareSink(*imp, nullptr, &edges, stepGiven); status != Tarn::eOk)
        return status;
    Darray found;
    if (const Tarn::ErrorStatus status = edges.entities(found); status != Tarn::eOk)
        return status;
    BODY* resolved = edges.resolvedBody();
    const auto configure = [&](KoDbShBlend& node) {
        auto& fillet = static_cast<KoDbShFillet&>(node);
        if (const Tarn::ErrorStatus status = fillet.setEdges(resolved, found); status != Tarn::eOk)
            return status;
        (void)fillet.setRadiuses(radii);
        (void)fillet.setStartSetbacks(startSetbacks);
        return fillet.setEndSetbacks(endSetbacks);
    };
    return appendBlend(*this, std::make_unique<KoDbShFillet>(), stepGiven, configure, body);
}

namespace {

Tarn::ErrorStatus removeNodeFromHistory(KoDbImpShHistory& history, std::uint32_t nodeId);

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
// of these came. A node that names nothing, or whose operand had no body, says so and goes on, as in every pass.
class FailureWatch : public KoDbShEvaluateCallback
{
public:
    FailureWatch() = default;
    /// A node just put in that names none of its parts in its operand's body has not made its change either.
    explicit FailureWatch(std::uint32_t added) : mAdded(added) {}
    void nodeCancelled(KoDbShHistoryNode*) override { failed(Tarn::eUserBreak); }
    void nodeFailed(KoDbShHistoryNode*) override { failed(Tarn::eCreateFailed); }
    void reportStatus(KoDbShHistoryNode* node, Tarn::ErrorStatus status) override
    {
        if (status != Tarn::eOk && (!node || status == Tarn::eOutOfMemory))
            failed(status);
        else if (status == Tarn::eNoBlendEntities && mAdded != 0 && node->nodeId() == mAdded)
            failed(status);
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
                }
            }
        } catch (const std::bad_alloc&) {
            note(Tarn::eOutOfMemory);
        }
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

Tarn::ErrorStatus KoDbShHistory::chamferEdges(KoDbShSubents& edges, KoDbShSubents& faces, double baseDistance,
                                              double otherDistance, BODY*& body)
{
    assertWriteEnabled();
    if (edges.length() == 0 || faces.length() == 0)
        return Tarn::eInvalidInput;
    KoDbImpShHistory* imp = impOf(this);
    edges.setHistory(this);
    faces.setHistory(this);
    bool stepGiven = false;
    if (const Tarn::ErrorStatus status = prepareSink(*imp, nullptr, &edges, stepGiven); status != Tarn::eOk)
        return status;
    // The face set resolves against the same node as the edges.
    if (!faces.isComplex() && !edges.isComplex())
        faces.setResolved(edges.resolvedBody(), edges.resolvedMap());
    Darray found;
    if (const Tarn::ErrorStatus status = edges.entities(found); status != Tarn::eOk)
        return status;
    ENTITY* face = faces.entityAt(0);
    if (!face)
        return Tarn::eInvalidInput;
    BODY* resolved = edges.resolvedBody();
    BODY* faceBody = faces.resolvedBody();
    const auto configure = [&](KoDbShBlend& node) {
        auto& chamfer = static_cast<KoDbShChamfer&>(node);
        if (const Tarn::ErrorStatus status = chamfer.setEdges(resolved, found); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = chamfer.setFace(faceBody, reinterpret_cast<FACE*>(face));
            status != Tarn::eOk)
            return status;
        (void)chamfer.setBaseDistance(baseDistance);
        return chamfer.setOtherDistance(otherDistance);
    };
    return appendBlend(*this, std::make_unique<KoDbShChamfer>(), stepGiven, configure, body);
}

Tarn::ErrorStatus KoDbShHistory::moveGripPointsAtSubentPaths(const KoArray<std::int64_t>& primitiveIndices,
                                                             const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                             std::int32_t flags, BODY*& body)
{
    assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(this);
    KoArray<std::uint32_t> targets;
    if (const Tarn::ErrorStatus status = nodeIdsAtPrimitiveIndices(primitiveIndices, targets); status != Tarn::eOk)
        return status;
    KoArray<std::uint32_t> leaves;
    KoArray<std::uint32_t> firstLevel;
    if (const Tarn::ErrorStatus status = imp->splitLeafNodes(leaves, firstLevel); status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus gripStatus = Tarn::eOk;
    {
        GraphAccess graph(*imp, KoDb::kForRead);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        for (std::int32_t i = 0; i < targets.length(); ++i) {
            NodeAccess<KoDbShHistoryNode> node(*graph, targets[i], KoDb::kForWrite);
            if (node.status() != Tarn::eOk)
                return node.status();
            if (!KoDbShPrimitive::cast(node.get()))
                continue;
            KoArray<void*> own;
            for (std::int32_t j = 0; j < appData.length(); ++j)
                if (const auto* grip = static_cast<const ShPrimitiveAppData*>(appData[j]);
                    grip && grip->nodeId == targets[i])
                    (void)own.append(appData[j]);
            if (!own.isEmpty())
                if (const Tarn::ErrorStatus moved = node->moveGripPointsAt(own, offset, flags); moved != Tarn::eOk)
                    gripStatus = moved;
            if (!firstLevel.contains(targets[i]))
                (void)firstLevel.append(targets[i]);
        }
    }
    const Tarn::ErrorStatus evaluated = imp->evaluateNodes(numNodes() > 1 ? firstLevel : leaves, false, nullptr);
    if (gripStatus != Tarn::eOk)
        return gripStatus;
    if (evaluated != Tarn::eOk)
        return evaluated;
    return handOutSink(*imp, body);
}

namespace {

// Takes a node out of the history, joining its operand to its consumer; the sink moves to the operand when the
// node was the sink.
Tarn::ErrorStatus removeNodeFromHistory(KoDbImpShHistory& history, std::uint32_t nodeId)
{
    if (history.graph.isEmpty())
        return Tarn::eInvalidInput;
    GraphAccess graph(history, KoDb::kForWrite);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    if (const Tarn::ErrorStatus status = removeNodeSpliced(*graph, nodeId, from, to); status != Tarn::eOk)
        return status;
    if (to == 0)
        history.sinkId = from;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbShHistory::deleteSubentPaths(const KoArray<std::int64_t>& primitiveIndices, BODY*& body)
{
    assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(this);
    KoArray<std::uint32_t> targets;
    if (const Tarn::ErrorStatus status = nodeIdsAtPrimitiveIndices(primitiveIndices, targets); status != Tarn::eOk)
        return status;
    KoArray<std::uint32_t> leaves;
    if (const Tarn::ErrorStatus status = imp->getLeafNodeIds(leaves); status != Tarn::eOk)
        return status;
    bool keepsASource = false;
    for (std::int32_t i = 0; i < leaves.length(); ++i)
        keepsASource = keepsASource || !targets.contains(leaves[i]);
    if (!keepsASource)
        return Tarn::eCannotBeErasedByCaller;
    Tarn::ErrorStatus last = Tarn::eOk;
    for (std::int32_t i = 0; i < targets.length(); ++i) {
        if (leaves.contains(targets[i])) {
            std::uint32_t consumer = 0;
            {
                GraphAccess graph(*imp, KoDb::kForWrite);
                last = graph.status() == Tarn::eOk ? removeLeafNode(*graph, targets[i], consumer) : graph.status();
            }
            if (last == Tarn::eOk && consumer == 0)
                imp->sinkId = 0;
            else if (last == Tarn::eOk)
                last = removeNodeFromHistory(*imp, consumer);
        } else {
            last = removeNodeFromHistory(*imp, targets[i]);
        }
    }
    const Tarn::ErrorStatus evaluated = imp->evaluateFirstLevel();
    if (last == Tarn::eOk)
        (void)handOutSink(*imp, body);
    return evaluated;
}

namespace {

// Puts a stored body in the place of a primitive: it takes the primitive's body, colour, material and step, and the
// node's consumer takes it as its operand. newId is the stored body's node id, 0 when the primitive had no one
// consumer to hand it to (nothing is replaced then).
Tarn::ErrorStatus replaceByBrep(KoDbImpShHistory& history, std::uint32_t nodeId, std::uint32_t& newId)
{
    newId = 0;
    auto brep = std::make_unique<KoDbShBrep>();
    {
        GraphAccess graph(history, KoDb::kForRead);
        NodeAccess<KoDbShPrimitive> primitive(*graph, nodeId, KoDb::kForRead);
        if (graph.status() != Tarn::eOk || primitive.status() != Tarn::eOk || !primitive.get())
            return Tarn::eIllegalReplacement;
        (void)brep->setBody(primitive->bodyForSharing());
        (void)brep->setColor(primitive->color());
        (void)brep->setNodeMaterialId(primitive->nodeMaterialId());
        (void)brep->setStepId(primitive->stepId());
    }
    const std::uint32_t step = brep->stepId();
    history.setReplacedNodeId(static_cast<std::int32_t>(nodeId));
    {
        GraphAccess graph(history, KoDb::kForWrite);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        // The stored body names its parts under the primitive's step now: the primitive going must not free it.
        NodeAccess<KoDbShHistoryNode> primitive(*graph, nodeId, KoDb::kForWrite);
        if (primitive.status() == Tarn::eOk)
            (void)primitive->setStepId(0);
    }
    const Tarn::ErrorStatus status = replaceLeafNodeInHistory(history, nodeId, brep.release(), newId);
    history.setReplacementNodeId(static_cast<std::int32_t>(newId));
    if (newId == 0 && step != 0) {
        // Nothing took the primitive's place (a node that is not a source of one consumer, or edges that could not
        // be listed): it stays, and names its parts under its own step again.
        GraphAccess graph(history, KoDb::kForWrite);
        if (graph.status() == Tarn::eOk) {
            NodeAccess<KoDbShHistoryNode> primitive(*graph, nodeId, KoDb::kForWrite);
            if (primitive.status() == Tarn::eOk)
                (void)primitive->setStepId(step);
        }
    }
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbShHistory::convertToBrepAtSubentPaths(const KoArray<KoDbFullSubentPath>& paths, BODY*& body)
{
    assertWriteEnabled();
    if (paths.isEmpty())
        return Tarn::eOk;
    KoDbImpShHistory* imp = impOf(this);
    Tarn::ErrorStatus last = Tarn::eOk;
    for (std::int32_t i = 0; i < paths.length(); ++i) {
        std::uint32_t nodeId = 0;
        Tarn::ErrorStatus status =
            nodeIdAtPrimitiveIndex(static_cast<std::int32_t>(paths[i].subentId().index()), nodeId);
        std::uint32_t newId = 0;
        if (status == Tarn::eOk)
            status = replaceByBrep(*imp, nodeId, newId);
        if (status != Tarn::eOk)
            last = status;
    }
    const Tarn::ErrorStatus evaluated = imp->evaluateNewNode(nullptr, false);
    if (evaluated != Tarn::eOk)
        return evaluated;
    const Tarn::ErrorStatus handed = handOutSink(*imp, body);
    imp->markPrimitivesModified();
    return last != Tarn::eOk ? last : handed;
}

namespace {

// The paths mapped onto the parts of a node's body that carry the names of their parts: each path gives one path
// for every such part, none repeated.
Tarn::ErrorStatus mapSubentPathsToNodeBody(KoDbImpShHistory& history, std::uint32_t nodeId,
                                           KoArray<KoDbFullSubentPath>& paths)
{
    BODY* body = nullptr;
    KoDbShPrimitive* owner = nullptr;
    GraphAccess graph(history, KoDb::kForRead);
    NodeAccess<KoDbShPrimitive> node(*graph, nodeId, KoDb::kForRead);
    if (graph.status() != Tarn::eOk || node.status() != Tarn::eOk || !node.get())
        return Tarn::eInvalidInput;
    owner = node.get();
    body = owner->bodyForSharing();
    ManagerAccess manager(openPersSubentManager(history.history(), KoDb::kForRead, true));
    if (!manager.get())
        return Tarn::eInvalidInput;
    const KoArray<KoDbFullSubentPath> old = paths;
    paths.setLogicalLength(0);
    KoArray<ENTITY*> taken;
    for (std::int32_t i = 0; i < old.length(); ++i) {
        KoArray<ENTITY*> found;
        if (const ENTITY* part = owner->acisSubentPtr(old[i].subentId()))
            manager->findEntitiesInOtherBody(part, body, found);
        for (std::int32_t j = 0; j < found.length(); ++j) {
            if (taken.contains(found[j]))
                continue;
            (void)taken.append(found[j]);
            KoDbSubentId id = owner->acisSubentId(found[j]);
            KoDbShHistory::addPrimitiveIndex(id, KoDbShHistory::primitiveIndex(old[i].subentId()));
            (void)paths.append(KoDbFullSubentPath(old[i].objectIds(), id));
        }
    }
    (void)manager.close();
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbShHistory::tweakLeafNode(const KoArray<KoDbFullSubentPath>& paths, bool extend,
                                               const KoGeMatrix3d& transform, std::int32_t mode,
                                               std::int32_t interruptMode, std::int32_t reserved, std::int64_t text,
                                               BODY*& body)
{
    assertWriteEnabled();
    if (paths.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpShHistory* imp = impOf(this);
    const std::int32_t primitive = primitiveIndex(paths[0].subentId());
    std::uint32_t nodeId = 0;
    if (nodeIdAtPrimitiveIndex(primitive, nodeId) != Tarn::eOk)
        return Tarn::eInvalidInput;
    std::uint32_t stepId = 0;
    bool isBrep = false;
    {
        GraphAccess graph(*imp, KoDb::kForRead);
        NodeAccess<KoDbShHistoryNode> node(*graph, nodeId, KoDb::kForRead);
        if (graph.status() != Tarn::eOk || node.status() != Tarn::eOk)
            return Tarn::eInvalidInput;
        auto* found = KoDbShPrimitive::cast(node.get());
        if (!found)
            return Tarn::eInvalidInput;
        stepId = found->stepId();
        isBrep = KoDbShBrep::cast(found) != nullptr;
        for (std::int32_t i = 0; i < paths.length(); ++i) {
            const KoDbSubentId& id = paths[i].subentId();
            if (!isComplexIndex(id) || primitiveIndex(id) != primitive)
                return Tarn::eInvalidInput;
            if (!found->acisSubentPtr(id))
                return Tarn::eNullObjectPointer;
        }
    }
    // The faces move on a stored body: a primitive gives way to one holding its body, whose parts keep their
    // places; a stored body's paths follow the names onto its body.
    KoArray<KoDbFullSubentPath> moved = paths;
    if (!isBrep) {
        std::uint32_t newId = 0;
        if (const Tarn::ErrorStatus status = replaceByBrep(*imp, nodeId, newId); status != Tarn::eOk)
            return status;
        if (newId != 0)
            nodeId = newId;
    } else if (stepId != 0) {
        if (const Tarn::ErrorStatus status = mapSubentPathsToNodeBody(*imp, nodeId, moved); status != Tarn::eOk)
            return status;
    }
    Tarn::ErrorStatus tweaked = Tarn::eOk;
    {
        GraphAccess graph(*imp, KoDb::kForRead);
        NodeAccess<KoDbShPrimitive> node(*graph, nodeId, KoDb::kForWrite);
        if (graph.status() != Tarn::eOk || node.status() != Tarn::eOk || !node.get())
            return Tarn::eInvalidInput;
        std::vector<ModelerTweakRecord> records;
        records.reserve(static_cast<std::size_t>(moved.length()));
        for (std::int32_t i = 0; i < moved.length(); ++i) {
            ENTITY* part = node->acisSubentPtr(moved[i].subentId());
            if (!part)
                return Tarn::eNullObjectPointer;
            records.push_back({part, transform, extend ? 1 : 0});
        }
        Darray list;
        for (ModelerTweakRecord& record : records)
            (void)list.add(&record);
        BODY* shared = node->bodyForSharing();
        tweaked = kodb::modelerTweakEntities(list, mode, interruptMode, reserved, text);
        if (stepId != 0 && shared) {
            ManagerAccess manager(openPersSubentManager(this, KoDb::kForRead, false));
            if (!manager.get())
                return Tarn::eInvalidInput;
            manager->reevaluateTweak(stepId, shared);
            (void)manager.close();
        }
        node->modified();
    }
    if (const Tarn::ErrorStatus evaluated = imp->evaluateFirstLevel(); evaluated != Tarn::eOk)
        return evaluated;
    const Tarn::ErrorStatus handed = handOutSink(*imp, body);
    imp->markPrimitivesModified();
    return tweaked != Tarn::eOk ? tweaked : handed;
}

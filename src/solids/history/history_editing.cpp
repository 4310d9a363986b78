// The edits of a history after its start: booleans with another solid's history, fillets and chamfers, grip
// moves, deletions and replacements of primitives, and the step ids that name what the nodes make. The changes of
// its parts' looks are in subent_display_editing.cpp.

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

// Callers are already reporting another failure, one of them from inside a catch block, so running
// out of memory here must not take the place of the first error.
void giveBackStep(KoDbShHistoryNode& node)
{
    try {
        node.releaseStepId();
    } catch (const std::bad_alloc&) {
    }
}

// The sink of a history is made ready for an operation on it: a primitive without a step id gets one and is made
// again under it, so that its body's parts carry persistent names; an operation node gets a copy of the operand
// body it handed out. stepGiven tells whether a step id was newly given.
Tarn::ErrorStatus prepareSink(KoDbImpShHistory& history, BODY* operandBody, KoDbShSubents* subents, bool& stepGiven)
{
    // Cleared before anything can return, so that the caller gives back a step in dropNewNodes
    // only if this call really gave one.
    stepGiven = false;
    if (history.graph.isEmpty() || history.sinkId == 0)
        return Tarn::eOk;
    GraphAccess graph(history, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    // Opened for read and upgraded further down, so a sink that needs no change is never opened
    // for write.
    NodeAccess<KoDbShHistoryNode> sink(*graph, history.sinkId, KoDb::kForRead);
    if (sink.status() != Tarn::eOk)
        return sink.status();
    KoDbShPrimitive* primitive = KoDbShPrimitive::cast(sink.get());
    if (!primitive) {
        // booleanOper passes a body and no subentities, the blends pass subentities and no body.
        // An operation node therefore has its body replaced for a boolean and keeps it for a
        // fillet or chamfer.
        if (operandBody && !subents) {
            if (const Tarn::ErrorStatus status = sink.upgrade(); status != Tarn::eOk)
                return status;
            sink->deleteBody();
            (void)sink->setBody(copyOfModelerBody(operandBody));
        }
        return Tarn::eOk;
    }
    // A step given by an earlier operation stays, since the names already in use depend on it.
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
    // Zero means that no step is to be had, and the sink goes on without one.
    if (step == 0)
        return Tarn::eOk;
    // A remake that runs out of memory gives the step back, so that the primitive is as it was; one that failed
    // made no body whose parts carry the step.
    try {
        (void)primitive->setStepId(step);
        // Set before the remake, and taken back on both failing paths below, so that the step is
        // given back once and not a second time by the caller.
        stepGiven = true;
        (void)primitive->synch();
        if (primitive->isEmptyBody()) {
            giveBackStep(*primitive);
            stepGiven = false;
            return Tarn::eCreateFailed;
        }
        // Resolved after synch, so that the picked parts are looked up on the body that was just
        // remade.
        if (subents)
            primitive->resolve(*subents);
    } catch (...) {
        giveBackStep(*primitive);
        stepGiven = false;
        throw;
    }
    return Tarn::eOk;
}

// For callers that do not need to know which nodes got a step. A run that throws still gives its
// steps back by itself.
Tarn::ErrorStatus assignStepIds(KoDbImpShHistory& history)
{
    std::vector<std::uint32_t> given;
    return assignStepIds(history, given);
}

// Gives a step to each node that has none, booleans excepted. A node that fails does not stop the
// loop, and the last failure is the result.
Tarn::ErrorStatus assignStepIds(KoDbImpShHistory& history, std::vector<std::uint32_t>& given)
{
    given.clear();
    KoArray<std::uint32_t> ids;
    if (const Tarn::ErrorStatus status = history.allNodeIds(ids); status != Tarn::eOk)
        return status;
    // A lone node gets no step here. prepareSink gives it one when the first operation on it needs
    // names.
    if (ids.length() < 2)
        return Tarn::eOk;
    // Without the full modeler nothing names parts, and no step is given.
    if (!kodbHostRunsFullModeler())
        return Tarn::eOk;
    // Reserved for all nodes up front, so that the push_back after setStepId cannot run out of
    // memory and leave a node with a step that is not in the list.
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
            // Asks the node itself whether it has taken a step, as the manager may have had none
            // to give.
            if (node->stepId() != 0)
                given.push_back(ids[i]);
        }
    } catch (...) {
        (void)manager.close();
        // By now the graph and node accesses of the try block are gone and the manager is closed,
        // so giveBackSteps can open the nodes for write on its own.
        giveBackSteps(history, given);
        throw;
    }
    return status;
}

// Goes from the newest to the oldest, so given {4, 7} releases the step of 7 and then that of 4.
// Nodes that do not open are skipped, and the list ends up empty either way, so a second call does
// nothing.
void giveBackSteps(KoDbImpShHistory& history, std::vector<std::uint32_t>& given)
{
    if (given.empty())
        return;
    // assignStepIds calls this while handling an exception, so a lack of memory must not escape
    // and hide the first one.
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

// Undoes an operation that did not succeed: the new nodes go, the former sink comes back, and a
// step given for this operation is released.
Tarn::ErrorStatus dropNewNodes(KoDbImpShHistory& history, const KoArray<std::uint32_t>& nodeIds, std::uint32_t oldSink,
                               bool stepGiven)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        GraphAccess graph(history, KoDb::kForWrite);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        // Goes backwards because nodes are listed in the order they came in. With {6, 7, 8}, where
        // 8 is the boolean made last, 8 goes before the operands it is connected to. A removal
        // that fails does not stop the others, and the last failure is reported.
        for (std::int32_t i = nodeIds.length() - 1; i >= 0; --i)
            if (const Tarn::ErrorStatus removed = removeAndEraseGraphNode(*graph, nodeIds[i]); removed != Tarn::eOk)
                status = removed;
    }
    history.sinkId = oldSink;
    // A step the sink had before the operation is not touched, because earlier names may refer to
    // it.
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
    // Without a working database there is no current look, and the node keeps the one it was made
    // with.
    if (const KoDbDatabase* database = history.workingDatabase()) {
        (void)node.setColor(database->cecolor());
        (void)node.setNodeMaterialId(database->cmaterial());
    }
}

} // namespace

Tarn::ErrorStatus kodb::history::handOutSink(const KoDbImpShHistory& history, BODY*& body)
{
    // The body decides, not the status: with no body the caller gets the fallback and
    // eNoEvaluatedBody, and with a body it gets that body along with whatever status came with it.
    const Tarn::ErrorStatus taken = history.takeNodeBody(history.sinkId, body);
    if (!body) {
        body = history.makeFallbackBody();
        return Tarn::eNoEvaluatedBody;
    }
    return taken;
}

// Prepares the sinks of both histories, brings a copy of the other graph into this one, and adds a
// boolean node that takes the two sinks as its operands. The new node becomes the sink and its
// evaluated body is handed out.
Tarn::ErrorStatus KoDbShHistory::booleanOper(BODY* first, BODY* second, KoDb::BoolOperType operation,
                                             KoDbShHistory* other, BODY*& body)
{
    assertWriteEnabled();
    // A history cannot be its own second operand, since its graph would be copied into itself.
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
    // The sink and the node ids are noted before anything is added. They are what the undo goes
    // back to, and how the nodes that came in are told from those already here.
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
        // This plain pointer stays valid whether the copy remains with its unique_ptr or passes to
        // the database below.
        KoDbEvalGraph* moved = copy.get();
        // When this graph is in a database the copy is posted to the same one before the merge,
        // and the unique_ptr lets go because the database holds the copy from then on.
        if (KoDbDatabase* database = graph->database()) {
            KoDbObjectId copyId;
            if (const Tarn::ErrorStatus status = moved->postInDatabase(copyId, database); status != Tarn::eOk)
                return status;
            (void)copy.release();
        }
        KoDbEvalIdMap* map = nullptr;
        const Tarn::ErrorStatus added = graph->addGraph(moved, map);
        // The map comes back as a plain pointer, and this takes it over so that it is freed on the
        // early returns too.
        std::unique_ptr<KoDbEvalIdMap> owned(map);
        // An empty unique_ptr means the copy was posted, so it has to be erased from the database
        // after its nodes were added. A copy that was not posted is freed by the unique_ptr at the
        // end of the block.
        if (!copy) {
            (void)moved->erase();
            (void)moved->close();
        }
        if (added != Tarn::eOk)
            return added;
        // Nodes get new ids as they come in, so the other sink must be translated. If its node 2
        // became node 5 here, the map gives 5, and 5 is what the boolean is connected to.
        otherSink = owned ? owned->find(theirs->sinkId) : 0;
    }
    KoArray<std::uint32_t> made;
    {
        KoArray<std::uint32_t> after;
        (void)imp->allNodeIds(after);
        // The incoming nodes are those not there before: with before {1, 2} and after {1, 2, 3,
        // 4}, made becomes {3, 4}.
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
    // The graph has accepted the node, so the unique_ptr gives it up. Its id joins the list last,
    // which makes dropNewNodes remove it first.
    KoDbShBoolean* added = node.release();
    (void)made.append(nodeId);
    // This history's sink is the first operand and the other one the second, an order that matters
    // for a subtraction.
    const Tarn::ErrorStatus connected = added->connectOperands(oldSink, otherSink);
    // Stands before the test of the result, so that the node is closed whether or not it was
    // connected.
    closeIfResident(added);
    if (connected != Tarn::eOk) {
        (void)dropNewNodes(*imp, made, oldSink, stepGiven);
        return connected;
    }
    // The sink moves on and the steps are given before the evaluation, so that the bodies made by
    // it can carry names under those steps. dropNewNodes puts the old sink back if the evaluation
    // fails.
    imp->sinkId = nodeId;
    (void)assignStepIds(*imp);
    // A boolean that does not evaluate takes its nodes out again, leaving the history as it was.
    if (const Tarn::ErrorStatus status = imp->evaluateNewNode(added, true); status != Tarn::eOk) {
        (void)dropNewNodes(*imp, made, oldSink, stepGiven);
        return status;
    }
    const Tarn::ErrorStatus result = handOutSink(*imp, body);
    // Done after the body was handed out, and also when that was the fallback body.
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
    // Noted before the node is added: it is the operand of the blend, and the sink to go back to
    // if the blend fails.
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
    // From here the graph holds the node, and every failure below has to take it out through
    // dropNewNodes.
    KoDbShBlend* added = node.release();
    KoArray<std::uint32_t> made;
    (void)made.append(nodeId);
    // The caller's settings come first, and the operand is connected only if they were accepted.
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
    // The cause of a failed evaluation is not passed on: the caller gets eFailedToBlend, or the
    // status of the undo if that failed as well.
    if (imp->evaluateNewNode(added, false) != Tarn::eOk) {
        const Tarn::ErrorStatus undone = dropNewNodes(*imp, made, oldSink, stepGiven);
        return undone == Tarn::eOk ? Tarn::eFailedToBlend : undone;
    }
    return handOutSink(*imp, body);
}

} // namespace

// The three lists run parallel to the edges, entry i of each belonging to edge i. Three edges need
// three radii, three start setbacks and three end setbacks, and any other length is refused before
// the history changes.
Tarn::ErrorStatus KoDbShHistory::filletEdges(KoDbShSubents& edges, const KoArray<double>& radii,
                                             const KoArray<double>& startSetbacks, const KoArray<double>& endSetbacks,
                                             BODY*& body)
{
    assertWriteEnabled();
    const std::int32_t count = edges.length();
    if (count == 0 || radii.length() != count || startSetbacks.length() != count || endSetbacks.length() != count)
        return Tarn::eInvalidInput;
    KoDbImpShHistory* imp = impOf(this);
    // The edges learn their history before prepareSink, which may already resolve them against the
    // sink.
    edges.setHistory(this);
    bool stepGiven = false;
    // A null operand body together with the edges makes prepareSink leave the body of an operation
    // node as it is.
    if (const Tarn::ErrorStatus status = prepareSink(*imp, nullptr, &edges, stepGiven); status != Tarn::eOk)
        return status;
    Darray found;
    if (const Tarn::ErrorStatus status = edges.entities(found); status != Tarn::eOk)
        return status;
    // Read after entities, so that the edges found and the body they belong to go to the node
    // together.
    BODY* resolved = edges.resolvedBody();
    // Captures by reference, which holds because appendBlend calls it before returning, while the
    // lists and the resolved body are still in scope. The cast holds because the node passed with
    // it is the fillet made below.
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

// Follows the course of filletEdges and adds a face. Of the face set the first entry is used, and
// both sets must have at least one entry.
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
    // Looked up before a node is made, so that a face that cannot be found ends the call without
    // touching the graph.
    ENTITY* face = faces.entityAt(0);
    if (!face)
        return Tarn::eInvalidInput;
    BODY* resolved = edges.resolvedBody();
    BODY* faceBody = faces.resolvedBody();
    const auto configure = [&](KoDbShBlend& node) {
        auto& chamfer = static_cast<KoDbShChamfer&>(node);
        if (const Tarn::ErrorStatus status = chamfer.setEdges(resolved, found); status != Tarn::eOk)
            return status;
        // The face goes with the body of its own set, since the two sets share one resolved body
        // only when neither is complex.
        if (const Tarn::ErrorStatus status = chamfer.setFace(faceBody, reinterpret_cast<FACE*>(face));
            status != Tarn::eOk)
            return status;
        (void)chamfer.setBaseDistance(baseDistance);
        return chamfer.setOtherDistance(otherDistance);
    };
    return appendBlend(*this, std::make_unique<KoDbShChamfer>(), stepGiven, configure, body);
}

// Moves grips on several primitives at once, then evaluates once for all of them. Each grip's data
// names the node it belongs to, which is how the grips are shared out.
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
            // Indices that lead to an operation node are passed over, as grips are moved on
            // primitives here.
            if (!KoDbShPrimitive::cast(node.get()))
                continue;
            KoArray<void*> own;
            // Picks the grips of this node: with grip data for nodes {3, 5, 3}, target 3 gets the
            // first and the third. Null entries are left out.
            for (std::int32_t j = 0; j < appData.length(); ++j)
                if (const auto* grip = static_cast<const ShPrimitiveAppData*>(appData[j]);
                    grip && grip->nodeId == targets[i])
                    (void)own.append(appData[j]);
            // A target without grips is not moved but still joins the evaluation below. A move
            // that fails is remembered, and the other targets still get theirs.
            if (!own.isEmpty())
                if (const Tarn::ErrorStatus moved = node->moveGripPointsAt(own, offset, flags); moved != Tarn::eOk)
                    gripStatus = moved;
            if (!firstLevel.contains(targets[i]))
                (void)firstLevel.append(targets[i]);
        }
    }
    // With several nodes the evaluation starts from the first level together with the moved
    // primitives. A history of one node has just its leaf to start from.
    const Tarn::ErrorStatus evaluated = imp->evaluateNodes(numNodes() > 1 ? firstLevel : leaves, false, nullptr);
    // The grip failure is reported ahead of one from the evaluation, and in both cases no body is
    // handed out.
    if (gripStatus != Tarn::eOk)
        return gripStatus;
    if (evaluated != Tarn::eOk)
        return evaluated;
    return handOutSink(*imp, body);
}

// Takes a node out and joins its neighbours. In a chain 1, 2, 3 with sink 3, removing 2 joins 1 to
// 3 and leaves the sink alone, while removing 3 gives from 2 and to 0.
Tarn::ErrorStatus kodb::history::removeNodeFromHistory(KoDbImpShHistory& history, std::uint32_t nodeId)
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
    // No consumer means that the sink itself was removed, so the node that fed it becomes the new
    // sink.
    if (to == 0)
        history.sinkId = from;
    return Tarn::eOk;
}

// Removes the primitives at the given indices and, for each source removed, the operation that
// used it, then evaluates what is left.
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
    // At least one source must remain, or the history would have nothing to evaluate. This is
    // settled before the first removal, so a refusal leaves the graph whole.
    bool keepsASource = false;
    for (std::int32_t i = 0; i < leaves.length(); ++i)
        keepsASource = keepsASource || !targets.contains(leaves[i]);
    if (!keepsASource)
        return Tarn::eCannotBeErasedByCaller;
    Tarn::ErrorStatus last = Tarn::eOk;
    for (std::int32_t i = 0; i < targets.length(); ++i) {
        // An operation that lost a source has one operand left, so it is spliced out too. For a
        // box 1 and a sphere 2 joined by boolean 3, deleting 2 gives consumer 3, and removing 3
        // makes 1 the sink.
        if (leaves.contains(targets[i])) {
            std::uint32_t consumer = 0;
            {
                GraphAccess graph(*imp, KoDb::kForWrite);
                last = graph.status() == Tarn::eOk ? removeLeafNode(*graph, targets[i], consumer) : graph.status();
            }
            // A leaf without a consumer was the sink, so the history has none now.
            if (last == Tarn::eOk && consumer == 0)
                imp->sinkId = 0;
            else if (last == Tarn::eOk)
                last = removeNodeFromHistory(*imp, consumer);
        } else {
            last = removeNodeFromHistory(*imp, targets[i]);
        }
    }
    // Runs once after all removals, and also when one of them failed, so that the remaining nodes
    // are up to date.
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
    // Zero until a replacement is in the graph, so the caller can tell that nothing was replaced
    // even from an early return.
    newId = 0;
    auto brep = std::make_unique<KoDbShBrep>();
    {
        GraphAccess graph(history, KoDb::kForRead);
        NodeAccess<KoDbShPrimitive> primitive(*graph, nodeId, KoDb::kForRead);
        // Nothing has changed yet at this point, so a node that is no primitive is refused with
        // the history as it was.
        if (graph.status() != Tarn::eOk || primitive.status() != Tarn::eOk || !primitive.get())
            return Tarn::eIllegalReplacement;
        if (const Tarn::ErrorStatus status = brep->setBody(primitive->bodyForSharing()); status != Tarn::eOk)
            return status;
        (void)brep->setColor(primitive->color());
        (void)brep->setNodeMaterialId(primitive->nodeMaterialId());
        (void)brep->setStepId(primitive->stepId());
    }
    // Kept aside because the primitive's step is cleared and the stored body is given away below,
    // and the step may have to go back to the primitive.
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
    // The stored body passes to the call here and is not used through this pointer again. The
    // replacement id noted next is 0 if nothing took the primitive's place.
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

// Converts the primitives one path at a time. A path that fails does not stop the rest, and the
// last failure is returned after the whole history has been evaluated once.
Tarn::ErrorStatus KoDbShHistory::convertToBrepAtSubentPaths(const KoArray<KoDbFullSubentPath>& paths, BODY*& body)
{
    assertWriteEnabled();
    // Nothing to convert counts as success, and body is left as the caller passed it.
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
    // Called without a node, since several may have been replaced and none of them stands for the
    // whole change.
    const Tarn::ErrorStatus evaluated = imp->evaluateNewNode(nullptr, false);
    if (evaluated != Tarn::eOk)
        return evaluated;
    const Tarn::ErrorStatus handed = handOutSink(*imp, body);
    imp->markPrimitivesModified();
    // A failed conversion is reported ahead of the status of the body, which has been handed out
    // nevertheless.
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
    // A copy, because paths is emptied and filled again from it.
    const KoArray<KoDbFullSubentPath> old = paths;
    paths.setLogicalLength(0);
    KoArray<ENTITY*> taken;
    for (std::int32_t i = 0; i < old.length(); ++i) {
        KoArray<ENTITY*> found;
        // A path whose part is not found on the node gives no new path and so drops out of the
        // result.
        if (const ENTITY* part = owner->acisSubentPtr(old[i].subentId()))
            manager->findEntitiesInOtherBody(part, body, found);
        for (std::int32_t j = 0; j < found.length(); ++j) {
            // Two paths can lead to the same part. If both find face F, it is added once, under
            // the first of them, so that it is not moved twice later.
            if (taken.contains(found[j]))
                continue;
            (void)taken.append(found[j]);
            KoDbSubentId id = owner->acisSubentId(found[j]);
            // The new id is made from the node's body, so it is given the primitive index of the
            // old path to keep pointing at the same node of the history.
            KoDbShHistory::addPrimitiveIndex(id, KoDbShHistory::primitiveIndex(old[i].subentId()));
            (void)paths.append(KoDbFullSubentPath(old[i].objectIds(), id));
        }
    }
    (void)manager.close();
    return Tarn::eOk;
}

} // namespace

// Moves faces, edges or vertices of one source. The paths are checked, the source is turned into a
// stored body or its paths are mapped by name, the parts are moved, and the history is evaluated
// from there.
Tarn::ErrorStatus KoDbShHistory::tweakLeafNode(const KoArray<KoDbFullSubentPath>& paths, bool extend,
                                               const KoGeMatrix3d& transform, std::int32_t mode,
                                               std::int32_t interruptMode, std::int32_t reserved, std::int64_t text,
                                               BODY*& body)
{
    assertWriteEnabled();
    if (paths.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpShHistory* imp = impOf(this);
    // The first path decides which primitive is meant, and the loop below refuses paths that lead
    // to another one.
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
        // Read out while the node is open: the accesses end with this block, and replaceByBrep
        // clears the step on the primitive.
        stepId = found->stepId();
        isBrep = KoDbShBrep::cast(found) != nullptr;
        // All paths are tested before anything is changed, so a bad one leaves the history as it
        // was.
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
        // The stored body is a new node with its own id, and the steps below must work on that
        // one. Zero means the primitive stayed, and so does its id.
        if (newId != 0)
            nodeId = newId;
    } else if (stepId != 0) {
        // A stored body without a step has no names to follow, so its paths are used as they came.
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
        // One record per path, each holding the part, the common transform and 1 or 0 for extend.
        records.reserve(static_cast<std::size_t>(moved.length()));
        for (std::int32_t i = 0; i < moved.length(); ++i) {
            ENTITY* part = node->acisSubentPtr(moved[i].subentId());
            if (!part)
                return Tarn::eNullObjectPointer;
            records.push_back({part, transform, extend ? 1 : 0});
        }
        Darray list;
        // The list takes the addresses of the records, so it is filled in a second loop, once the
        // vector has stopped growing. The records also have to outlive the modeler call below.
        for (ModelerTweakRecord& record : records)
            (void)list.add(&record);
        BODY* shared = node->bodyForSharing();
        tweaked = kodb::modelerTweakEntities(list, mode, interruptMode, reserved, text);
        // The moved parts must go on answering to their names, so the manager goes over the shared
        // body after the modeler has changed it. A node without a step has no names to bring up to
        // date.
        if (stepId != 0 && shared) {
            ManagerAccess manager(openPersSubentManager(this, KoDb::kForRead, false));
            if (!manager.get())
                return Tarn::eInvalidInput;
            manager->reevaluateTweak(stepId, shared);
            (void)manager.close();
        }
        // The modeler changed the body behind the node's back, so the node is told before the
        // evaluation reads it.
        node->modified();
    }
    // Starts once the node and graph accesses of the block above are gone. A failure here is
    // returned first and hands out no body.
    if (const Tarn::ErrorStatus evaluated = imp->evaluateFirstLevel(); evaluated != Tarn::eOk)
        return evaluated;
    const Tarn::ErrorStatus handed = handOutSink(*imp, body);
    imp->markPrimitivesModified();
    // A failed move is still reported although the history was evaluated and a body handed out.
    return tweaked != Tarn::eOk ? tweaked : handed;
}

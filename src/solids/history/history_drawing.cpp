// What a history does as a whole beside evaluation: drawing its source shapes, going into a database with its
// graph, and listing the names its nodes use.

#include <kodb/database/core/database.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/entities/drag_interrupts.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"

using namespace kodb::history;

// Draws the source shapes one by one through their own nodes. The result is true on each path, so
// a graph that does not open or has fewer than two nodes just draws nothing here.
bool KoDbShHistory::worldDraw(KoGiWorldDraw* draw, const KoArray<std::int64_t>* primitiveIndices) const
{
    KoDbImpShHistory* imp = impOf(this);
    // The flag is cleared as soon as it has been acted on, so whichever of worldDraw and
    // viewportDraw comes first after an undo marks the primitives, and the other does not mark
    // them again.
    if (imp->restoredByUndo) {
        imp->markPrimitivesModified();
        imp->restoredByUndo = false;
    }
    GraphAccess graph(*imp, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return true;
    KoArray<std::uint32_t> ids;
    if (graph->getAllNodes(ids) != Tarn::eOk || ids.length() < 2)
        return true;
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        // A null list means no filter. Primitive indices are one-based positions in the node list,
        // so with ids {4, 7, 9} and a list holding 2, node 7 is the one drawn.
        if (primitiveIndices && !primitiveIndices->contains(i + 1))
            continue;
        // A node that does not open or is no primitive is passed over, yet it still uses up its
        // number, which keeps the indices in step with the positions in the list.
        NodeAccess<KoDbShPrimitive> node(*graph, ids[i], KoDb::kForRead);
        if (node.status() == Tarn::eOk && node.get())
            (void)node->worldDraw(draw, i + 1);
    }
    return true;
}

// Works as worldDraw does, with the same numbering, but takes no index filter.
void KoDbShHistory::viewportDraw(KoGiViewportDraw* draw)
{
    KoDbImpShHistory* imp = impOf(this);
    if (imp->restoredByUndo) {
        imp->markPrimitivesModified();
        imp->restoredByUndo = false;
    }
    GraphAccess graph(*imp, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return;
    KoArray<std::uint32_t> ids;
    if (graph->getAllNodes(ids) != Tarn::eOk || ids.length() < 2)
        return;
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShPrimitive> node(*graph, ids[i], KoDb::kForRead);
        if (node.status() == Tarn::eOk && node.get())
            node->viewportDraw(draw, i + 1);
    }
}

// The history is added before its graph, because the graph needs the history's new id as its
// owner.
Tarn::ErrorStatus KoDbShHistory::postInDatabase(KoDbObjectId& id, KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    KoDbImpShHistory* imp = impOf(this);
    // A graph held by id is in a database already, and the history would not own it in this one.
    if (this->database() || imp->graph.holdsId())
        return Tarn::eWrongDatabase;
    if (const Tarn::ErrorStatus status = database->addKoDbObject(id, this); status != Tarn::eOk)
        return status;
    // A history without a graph is complete once it is in the database itself.
    auto* graph = KoDbEvalGraph::cast(imp->graph.pointer());
    if (!graph)
        return Tarn::eOk;
    KoDbObjectId graphId;
    if (const Tarn::ErrorStatus status = graph->postInDatabase(graphId, database); status != Tarn::eOk)
        return status;
    (void)graph->setOwnerId(id);
    (void)graph->close();
    // The database holds the graph now, so the history gives up its pointer and refers to the
    // graph by id from here on.
    imp->graph.releasePointer();
    imp->graph.setId(graphId);
    return Tarn::eOk;
}

// Each node adds its own ids to the two arrays, which are not emptied first, so a caller can
// gather several histories into the same pair. Nodes that do not open are left out.
void KoDbShHistory::collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const
{
    GraphAccess graph(*impOf(this), KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return;
    // A graph whose nodes cannot be listed adds nothing, as one that does not open.
    KoArray<std::uint32_t> ids;
    if (graph->getAllNodes(ids) != Tarn::eOk)
        return;
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShHistoryNode> node(*graph, ids[i], KoDb::kForRead);
        if (node.status() == Tarn::eOk)
            node->collectPersSubentNamingData(stepIds, otherIds);
    }
}

// Grips. Entity-level grips are those of a history whose single source is a primitive.

Tarn::ErrorStatus KoDbImpShHistory::showsEntityLevelGrips(bool& shown) const
{
    shown = false;
    if (sinkId == 0 || graph.isEmpty())
        return Tarn::eOk;
    // Lack of memory is the one failure passed on. Any other becomes eOk with shown still false,
    // since a history that cannot be read simply has no entity-level grips.
    const auto answer = [](Tarn::ErrorStatus status) { return status == Tarn::eOutOfMemory ? status : Tarn::eOk; };
    KoArray<std::uint32_t> leaves;
    if (const Tarn::ErrorStatus status = getLeafNodeIds(leaves); status != Tarn::eOk)
        return answer(status);
    // A boolean of a box and a sphere has two leaves, so it stops here with shown false.
    if (leaves.length() != 1)
        return Tarn::eOk;
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return answer(opened.status());
    NodeAccess<KoDbShPrimitive> node(*opened, leaves[0], KoDb::kForRead);
    if (node.status() != Tarn::eOk)
        return answer(node.status());
    shown = node.get() != nullptr;
    return Tarn::eOk;
}

// The status is dropped, so a lack of memory also reads as false here.
bool KoDbShHistory::showEntityLevelGrips() const
{
    bool shown = false;
    (void)impOf(this)->showsEntityLevelGrips(shown);
    return shown;
}

// Answers eNotImplementedYet unless the history has exactly one leaf and that leaf is a primitive.
// The host takes that answer as the sign to use its plain grips.
Tarn::ErrorStatus KoDbShHistory::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize,
                                               std::int32_t gripSize, const KoGeVector3d& viewDirection,
                                               std::int32_t flags) const
{
    const KoDbImpShHistory* imp = impOf(this);
    if (imp->graph.isEmpty())
        return Tarn::eNotImplementedYet;
    // A history short of memory says so, where it would leave the host to fall back on plain grips.
    KoArray<std::uint32_t> leaves;
    if (const Tarn::ErrorStatus status = imp->getLeafNodeIds(leaves); status != Tarn::eOk)
        return status == Tarn::eOutOfMemory ? status : Tarn::eNotImplementedYet;
    if (leaves.length() != 1)
        return Tarn::eNotImplementedYet;
    GraphAccess graph(*imp, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    NodeAccess<KoDbShPrimitive> node(*graph, leaves[0], KoDb::kForRead);
    if (node.status() == Tarn::eOutOfMemory)
        return Tarn::eOutOfMemory;
    if (node.status() != Tarn::eOk || !node.get())
        return Tarn::eNotImplementedYet;
    return node->getGripPoints(grips, viewUnitSize, gripSize, viewDirection, flags);
}

// Reaches a node by its primitive index, so the history may have many sources. The node may be of
// any history class, and errors come back as they are instead of turning into eNotImplementedYet.
Tarn::ErrorStatus KoDbShHistory::getGripPointsAtSubentPath(std::int32_t primitiveIndex, KoArray<KoDbGripData*>& grips,
                                                           double viewUnitSize, std::int32_t gripSize,
                                                           const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    std::uint32_t nodeId = 0;
    if (const Tarn::ErrorStatus status = nodeIdAtPrimitiveIndex(primitiveIndex, nodeId); status != Tarn::eOk)
        return status;
    GraphAccess graph(*impOf(this), KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    NodeAccess<KoDbShHistoryNode> node(*graph, nodeId, KoDb::kForRead);
    if (node.status() != Tarn::eOk)
        return node.status();
    return node->getGripPoints(grips, viewUnitSize, gripSize, viewDirection, flags);
}

Tarn::ErrorStatus KoDbShHistory::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                                  std::int32_t flags, BODY*& body)
{
    KoDbImpShHistory* imp = impOf(this);
    KoArray<std::uint32_t> leaves;
    if (imp->graph.isEmpty() || imp->getLeafNodeIds(leaves) != Tarn::eOk || leaves.length() != 1)
        return Tarn::eNotImplementedYet;
    {
        // The block ends the write access to the node before the evaluation below starts.
        GraphAccess graph(*imp, KoDb::kForRead);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        NodeAccess<KoDbShHistoryNode> node(*graph, leaves[0], KoDb::kForWrite);
        if (node.status() != Tarn::eOk)
            return node.status();
        if (const Tarn::ErrorStatus status = node->moveGripPointsAt(appData, offset, flags); status != Tarn::eOk)
            return status;
    }
    {
        // While the host allows it, the modeler listens to the mouse so that the evaluation can be broken off.
        const kodb::DragInterrupts interrupts(getGlobalsOf(imp->workingDatabase()), kodb::DragQuery::kMouseInterrupts);
        // Evaluation starts from the single moved leaf, and the interrupts object lives exactly as
        // long as this block.
        if (const Tarn::ErrorStatus status = imp->evaluateNodes(leaves, false, nullptr); status != Tarn::eOk)
            return status;
    }
    // The sink's body is taken directly, so unlike handOutSink this makes no fallback body when
    // there is none.
    return imp->takeNodeBody(imp->sinkId, body);
}

// Passes the status on to the single source primitive, and does nothing for a history with several
// sources or one that cannot be read.
void KoDbShHistory::gripStatus(std::int32_t status)
{
    const KoDbImpShHistory* imp = impOf(this);
    KoArray<std::uint32_t> leaves;
    if (imp->graph.isEmpty() || imp->getLeafNodeIds(leaves) != Tarn::eOk || leaves.length() != 1)
        return;
    GraphAccess graph(*imp, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return;
    NodeAccess<KoDbShPrimitive> node(*graph, leaves[0], KoDb::kForRead);
    if (node.status() == Tarn::eOk && node.get())
        node->gripStatus(status);
}

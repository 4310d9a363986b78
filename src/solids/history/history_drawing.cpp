// What a history does as a whole beside evaluation: drawing its source shapes, going into a database with its
// graph, and listing the names its nodes use.

#include <kodb/database/core/database.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"

using namespace kodb::history;

namespace {

// The caller's mode of drawing a source shape.
constexpr std::int32_t kSourceShapeMode = 0;

} // namespace

bool KoDbShHistory::worldDraw(KoGiWorldDraw* draw, const KoArray<std::int64_t>* primitiveIndices) const
{
    KoDbImpShHistory* imp = impOf(this);
    if (imp->restoredByUndo) {
        imp->markPrimitivesModified();
        imp->restoredByUndo = false;
    }
    GraphAccess graph(*imp, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return true;
    KoArray<std::uint32_t> ids;
    (void)graph->getAllNodes(ids);
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        if (primitiveIndices && !primitiveIndices->contains(i + 1))
            continue;
        NodeAccess<KoDbShPrimitive> node(*graph, ids[i], KoDb::kForRead);
        if (node.status() == Tarn::eOk && node.get())
            (void)node->worldDraw(draw, kSourceShapeMode);
    }
    return true;
}

void KoDbShHistory::viewportDraw(KoGiViewportDraw* draw) const
{
    GraphAccess graph(*impOf(this), KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return;
    KoArray<std::uint32_t> ids;
    (void)graph->getAllNodes(ids);
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShPrimitive> node(*graph, ids[i], KoDb::kForRead);
        if (node.status() == Tarn::eOk && node.get())
            node->viewportDraw(draw, kSourceShapeMode);
    }
}

Tarn::ErrorStatus KoDbShHistory::postInDatabase(KoDbObjectId& id, KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    if (this->database())
        return Tarn::eWrongDatabase;
    if (const Tarn::ErrorStatus status = database->addKoDbObject(id, this); status != Tarn::eOk)
        return status;
    KoDbImpShHistory* imp = impOf(this);
    auto* graph = KoDbEvalGraph::cast(imp->graph.pointer());
    if (!graph)
        return Tarn::eOk;
    KoDbObjectId graphId;
    if (const Tarn::ErrorStatus status = graph->postInDatabase(graphId, database); status != Tarn::eOk)
        return status;
    (void)graph->setOwnerId(id);
    (void)graph->close();
    imp->graph.releasePointer();
    imp->graph.setId(graphId);
    return Tarn::eOk;
}

void KoDbShHistory::collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const
{
    GraphAccess graph(*impOf(this), KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return;
    KoArray<std::uint32_t> ids;
    (void)graph->getAllNodes(ids);
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShHistoryNode> node(*graph, ids[i], KoDb::kForRead);
        if (node.status() == Tarn::eOk)
            node->collectPersSubentNamingData(stepIds, otherIds);
    }
}

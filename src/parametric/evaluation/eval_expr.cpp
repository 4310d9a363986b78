// Evaluation expressions: their state, the default notifications and the connectable base.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/evaluation/eval_expr_imp.h"

using namespace kodb::evaluation;

// Evaluation expressions carry a value and the id of their node in a graph, and here they get
// their state access and the default answers to what a graph tells or asks them. The graph assigns
// the node id and then calls the notifications; most do nothing, while those for joining and
// leaving keep the back pointer to the graph. That pointer serves only graphs outside a database,
// since an expression in a database reaches its graph through its owner id. The connectable base
// answers as an object with no connections, so a derived class overrides what it supports.
KORX_CONS_DEFINE_MEMBERS(KoDbEvalExpr, KoDbObject, .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                         .proxyFlags = 1153, .ztxName = u"TARN_EVALUATION_EXPR", .appName = u"Plexibase Classes")
KORX_NO_CONS_DEFINE_MEMBERS(KoDbEvalConnectable, KoDbEvalExpr)

KoDbEvalExpr::KoDbEvalExpr() : KoDbObject(new KoDbImpEvalExpr(this)) {}

KoDbEvalExpr::KoDbEvalExpr(KoDbImpObject* imp) : KoDbObject(imp) {}

KoDbEvalExpr::~KoDbEvalExpr() = default;

std::uint32_t KoDbEvalExpr::nodeId() const
{
    return impOf(this)->nodeId;
}

KoDbEvalVariant KoDbEvalExpr::value() const
{
    assertReadEnabled();
    return impOf(this)->value;
}

void KoDbEvalExpr::setNodeId(std::uint32_t nodeId)
{
    assertWriteEnabled();
    impOf(this)->nodeId = nodeId;
}

void KoDbEvalExpr::setValue(const KoDbEvalVariant& value)
{
    assertWriteEnabled();
    impOf(this)->value = value;
}

Tarn::ErrorStatus KoDbEvalExpr::getGraph(KoDbEvalGraph*& graph, KoDb::OpenMode mode) const
{
    const KoDbImpEvalExpr* imp = impOf(this);
    // Node id 0 means that the expression is in no graph, whatever its owner is.
    if (imp->nodeId == 0)
        return Tarn::eNullNodeId;
    // An expression in a database finds the graph as its owner and opens it in the given mode.
    // Outside one the remembered pointer is handed out as it stands and the mode plays no part.
    if (!objectId().isNull())
        return kodbOpenKoDbObject(graph, ownerId(), mode);
    graph = imp->graph;
    return graph ? Tarn::eOk : Tarn::eNullObjectPointer;
}

void KoDbEvalExpr::addedToGraph(KoDbEvalGraph* graph)
{
    // A graph that has an object id is not remembered: getGraph opens it through the owner id, and
    // a kept pointer could outlast the open object.
    if (graph && graph->objectId().isNull())
        impOf(this)->graph = graph;
}

void KoDbEvalExpr::removedFromGraph(KoDbEvalGraph*)
{
    // Cleared whichever graph is named; postInDatabase of the graph relies on this to drop the
    // pointer before the expression is posted.
    impOf(this)->graph = nullptr;
}

void KoDbEvalExpr::adjacentNodeRemoved(std::uint32_t) {}

void KoDbEvalExpr::adjacentEdgeRemoved(std::uint32_t) {}

void KoDbEvalExpr::adjacentEdgeAdded(std::uint32_t, std::uint32_t, bool) {}

void KoDbEvalExpr::movedFromGraph(KoDbEvalGraph*) {}

void KoDbEvalExpr::movedIntoGraph(KoDbEvalGraph* graph)
{
    addedToGraph(graph);
}

void KoDbEvalExpr::remappedNodeIds(const KoDbEvalIdMap&) {}

void KoDbEvalExpr::copiedIntoGraph(KoDbEvalGraph* graph)
{
    addedToGraph(graph);
}

bool KoDbEvalExpr::isActivatable()
{
    return true;
}

void KoDbEvalExpr::activated(KoArray<std::uint32_t>&) {}

void KoDbEvalExpr::graphEvalStart(bool) {}

void KoDbEvalExpr::graphEvalEnd(bool) {}

void KoDbEvalExpr::graphEvalAbort(bool) {}

Tarn::ErrorStatus KoDbEvalExpr::evaluate(const KoDbEvalContext*)
{
    return Tarn::eOk;
}

// Only the exact class is compared, neither value nor node id, so two expressions of one class
// with different values are equal here. KoDbEvalGraph::isSubgraphOf calls this for each pair of
// matching nodes.
bool KoDbEvalExpr::equals(const KoDbEvalExpr* other) const
{
    if (!other)
        return false;
    return isA() == other->isA();
}

Tarn::ErrorStatus KoDbEvalExpr::postInDatabase(KoDbObjectId& id, KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    return database->addKoDbObject(id, this);
}

// Connections

KoDbEvalConnectable::KoDbEvalConnectable() = default;

KoDbEvalConnectable::KoDbEvalConnectable(KoDbImpObject* imp) : KoDbEvalExpr(imp) {}

KoDbEvalConnectable::~KoDbEvalConnectable() = default;

// Having no connections is no error: the list is left as it came and the status is eOk, whereas
// asking for a particular name gives eKeyNotFound.
Tarn::ErrorStatus KoDbEvalConnectable::getConnectionNames(KoArray<KoString>&) const
{
    return Tarn::eOk;
}

bool KoDbEvalConnectable::hasConnectionNamed(const KoString&) const
{
    return false;
}

Tarn::ErrorStatus KoDbEvalConnectable::getConnectionType(const KoString&, KoDbEvalVariant::Type&) const
{
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbEvalConnectable::getConnectionValue(const KoString&, KoDbEvalVariant&) const
{
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbEvalConnectable::setConnectionValue(const KoString&, const KoDbEvalVariant&)
{
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbEvalConnectable::connectTo(const KoString&, std::uint32_t, const KoString&)
{
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbEvalConnectable::disconnectFrom(const KoString&, std::uint32_t, const KoString&)
{
    return Tarn::eKeyNotFound;
}

bool KoDbEvalConnectable::connectionAllowed(const KoString&, std::uint32_t, const KoString&) const
{
    return false;
}

Tarn::ErrorStatus KoDbEvalConnectable::getConnectedObjects(const KoString&, KoArray<std::uint32_t>&) const
{
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbEvalConnectable::getConnectedNames(const KoString&, std::uint32_t, KoArray<KoString>&) const
{
    return Tarn::eKeyNotFound;
}

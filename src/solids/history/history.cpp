// The history object: starting a history with one primitive, what it does to all its nodes, its graph and its
// filing.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/sweep_options.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/history/swept_nodes.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/history/swept/swept_nodes_imp.h"

#include <cmath>
#include <memory>
#include <new>

using namespace kodb::history;

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShHistory, KoDbObject, .drawingVersion = KoDb::kZsf2010Beta,
                                           .maintenanceVersion = 0, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_HISTORY_CLASS", .appName = u"Plexibase Classes")

namespace {

// The groups of the "KoDbShHistory" subclass.
enum Group : std::int16_t {
    kGroupMajor = 90,
    kGroupMinor = 91,
    kGroupGraph = 360,
    kGroupSink = 92,
    kGroupShow = 280,
    kGroupRecord = 281,
};

// How close a frustum's top radius must be to its base radius to make a cylinder.
constexpr double kCylinderTolerance = 1e-6;

} // namespace

KoDbImpShHistory::~KoDbImpShHistory() = default;

KoDbDatabase* KoDbImpShHistory::workingDatabase() const
{
    if (KoDbDatabase* own = publicObject()->database())
        return own;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

KoDbShHistory::KoDbShHistory() : KoDbObject(new KoDbImpShHistory(this)) {}

KoDbShHistory::~KoDbShHistory() = default;

Tarn::ErrorStatus KoDbShHistory::openGraph(KoDb::OpenMode mode, KoDbEvalGraph*& graph, bool openErased) const
{
    graph = nullptr;
    const KoDbObjectRef& held = impOf(this)->graph;
    if (held.isEmpty())
        return Tarn::eNullObjectPointer;
    if (held.pointer()) {
        graph = KoDbEvalGraph::cast(held.pointer());
        return graph ? Tarn::eOk : Tarn::eNullObjectPointer;
    }
    return kodbOpenKoDbObject(graph, held.id(), mode, openErased);
}

Tarn::ErrorStatus KoDbShHistory::getGraph(KoDbObjectId& graphId) const
{
    graphId = impOf(this)->graph.id();
    return Tarn::eOk;
}

std::uint32_t KoDbShHistory::getSinkId() const
{
    return impOf(this)->sinkId;
}

bool KoDbShHistory::recordHistory() const
{
    return impOf(this)->recordHistory;
}

Tarn::ErrorStatus KoDbShHistory::setRecordHistory(bool record)
{
    assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(this);
    imp->recordHistory = record;
    return record ? imp->ensureGraph() : Tarn::eOk;
}

bool KoDbShHistory::showHistory() const
{
    return impOf(this)->showHistory;
}

Tarn::ErrorStatus KoDbShHistory::setShowHistory(bool show)
{
    assertWriteEnabled();
    impOf(this)->showHistory = show;
    return Tarn::eOk;
}

// Creation.

// The steps that every creation shares once its node has its parameters: the drawing's colour and material, a
// graph emptied of what was there, the node as the new sink, and its evaluation.
static Tarn::ErrorStatus startWith(KoDbShHistory& history, std::unique_ptr<KoDbShHistoryNode> node, BODY*& body)
{
    KoDbImpShHistory* imp = impOf(&history);
    if (const KoDbDatabase* database = imp->workingDatabase()) {
        (void)node->setColor(database->cecolor());
        (void)node->setNodeMaterialId(database->cmaterial());
    }
    if (const Tarn::ErrorStatus status = imp->ensureGraph(); status != Tarn::eOk)
        return status;
    // A node that the purge could not remove is passed over, but a graph whose nodes it could not list was left
    // whole, and the new node would join the old ones.
    if (const Tarn::ErrorStatus purged = history.purgeGraph(); purged == Tarn::eOutOfMemory)
        return purged;
    KoDbShHistoryNode* added = node.get();
    {
        GraphAccess graph(*imp, KoDb::kForWrite);
        if (graph.status() != Tarn::eOk)
            return graph.status();
        std::uint32_t nodeId = 0;
        if (const Tarn::ErrorStatus status = graph->addNode(added, nodeId); status != Tarn::eOk) {
            imp->sinkId = 0;
            return status;
        }
        node.release();
        imp->sinkId = nodeId;
    }
    closeIfResident(added);
    // The only node is both leaf and sink: it is evaluated by itself, watched.
    const Tarn::ErrorStatus status = imp->evaluateCreatedNode(added);
    if (status != Tarn::eOk) {
        GraphAccess graph(*imp, KoDb::kForWrite);
        if (graph.status() == Tarn::eOk)
            (void)removeAndEraseGraphNode(*graph, imp->sinkId);
        imp->sinkId = 0;
        return status;
    }
    return imp->takeNodeBody(imp->sinkId, body);
}

Tarn::ErrorStatus KoDbShHistory::createBox(double length, double width, double height, BODY*& body)
{
    assertWriteEnabled();
    auto node = std::make_unique<KoDbShBox>();
    (void)node->setLength(length);
    (void)node->setWidth(width);
    (void)node->setHeight(height);
    return startWith(*this, std::move(node), body);
}

Tarn::ErrorStatus KoDbShHistory::createWedge(double xLength, double yLength, double zLength, BODY*& body)
{
    assertWriteEnabled();
    auto node = std::make_unique<KoDbShWedge>();
    (void)node->setXLength(xLength);
    (void)node->setYLength(yLength);
    (void)node->setZLength(zLength);
    return startWith(*this, std::move(node), body);
}

Tarn::ErrorStatus KoDbShHistory::createPyramid(double height, std::int32_t sides, double radius, double topRadius,
                                               BODY*& body)
{
    assertWriteEnabled();
    auto node = std::make_unique<KoDbShPyramid>();
    (void)node->setHeight(height);
    (void)node->setSides(sides);
    (void)node->setRadius(radius);
    (void)node->setTopRadius(topRadius);
    return startWith(*this, std::move(node), body);
}

Tarn::ErrorStatus KoDbShHistory::createSphere(double radius, BODY*& body)
{
    assertWriteEnabled();
    auto node = std::make_unique<KoDbShSphere>();
    (void)node->setRadius(radius);
    return startWith(*this, std::move(node), body);
}

Tarn::ErrorStatus KoDbShHistory::createTorus(double majorRadius, double minorRadius, BODY*& body)
{
    assertWriteEnabled();
    auto node = std::make_unique<KoDbShTorus>();
    (void)node->setMajorRadius(majorRadius);
    (void)node->setMinorRadius(minorRadius);
    return startWith(*this, std::move(node), body);
}

Tarn::ErrorStatus KoDbShHistory::createCone(double height, double xRadius, double yRadius, double topXRadius,
                                            BODY*& body)
{
    assertWriteEnabled();
    auto node = std::make_unique<KoDbShCone>();
    (void)node->setHeight(height);
    (void)node->setXRadius(xRadius);
    (void)node->setYRadius(yRadius);
    (void)node->setTopXRadius(topXRadius);
    return startWith(*this, std::move(node), body);
}

Tarn::ErrorStatus KoDbShHistory::createFrustum(double height, double xRadius, double yRadius, double topXRadius,
                                               BODY*& body)
{
    if (std::abs(topXRadius - xRadius) >= kCylinderTolerance)
        return createCone(height, xRadius, yRadius, topXRadius, body);
    assertWriteEnabled();
    auto node = std::make_unique<KoDbShCylinder>();
    (void)node->setHeight(height);
    (void)node->setXRadius(xRadius);
    (void)node->setYRadius(yRadius);
    return startWith(*this, std::move(node), body);
}

namespace {

// The copy of an entity that a creation gives its node: what the profile conversion makes of it, else a clone,
// without thickness. Null for null or for an entity that is not open for read.
KoDbEntity* preparedEntity(const KoDbEntity* entity, const KoDbObject& owner)
{
    if (!entity || !entity->isReadEnabled())
        return nullptr;
    KoDbEntity* copy = privateCopy(entity, owner);
    if (copy)
        (void)kodbSetEntityThickness(copy, 0.0);
    return copy;
}

} // namespace

Tarn::ErrorStatus KoDbShHistory::createSweptSolid(const KoDbEntity* profile, const KoDbEntity* path,
                                                  const KoGeVector3d& direction, KoDbSweepOptions& options, BODY*& body)
{
    assertWriteEnabled();
    std::unique_ptr<KoDbEntity> shape(preparedEntity(profile, *this));
    std::unique_ptr<KoDbEntity> along(preparedEntity(path, *this));
    // The options are brought in line with the prepared entities, and the caller gets them back so.
    KoGeMatrix3d placing;
    if (shape && options.imp())
        (void)options.imp()->prepareSweep(shape.get(), along.get(), placing);
    if (along) {
        auto node = std::make_unique<KoDbShSweep>();
        (void)node->setPathEntity(along.release());
        (void)node->setSweepEntity(shape.release());
        if (const Tarn::ErrorStatus status = node->setSweepOptions(options); status != Tarn::eOk)
            return status;
        return startWith(*this, std::move(node), body);
    }
    auto node = std::make_unique<KoDbShExtrusion>();
    (void)node->setSweepEntity(shape.release());
    (void)node->setPathEntity(nullptr);
    if (const Tarn::ErrorStatus status = node->setExtrude(direction, options); status != Tarn::eOk)
        return status;
    return startWith(*this, std::move(node), body);
}

Tarn::ErrorStatus KoDbShHistory::createRevolvedSolid(const KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                                     const KoGeVector3d& axisDirection, double revolveAngle,
                                                     double startAngle, KoDbRevolveOptions& options, BODY*& body)
{
    assertWriteEnabled();
    std::unique_ptr<KoDbEntity> shape(preparedEntity(profile, *this));
    KoGePoint3d axis = axisPoint;
    if (shape) {
        // The profile stands turned by the start angle; the axis passes through the foot the turn was made about.
        axis = kodb::axisFootOfProfile(shape.get(), axisPoint, axisDirection);
        KoGeMatrix3d start;
        if (const Tarn::ErrorStatus status =
                kodb::rotateProfileToStartAngle(shape.get(), axis, axisDirection, startAngle, start);
            status != Tarn::eOk)
            return status;
        axis.transformBy(start);
    }
    auto node = std::make_unique<KoDbShRevolve>();
    (void)node->setSweepEntity(shape.release());
    if (const Tarn::ErrorStatus status = node->setRevolve(axis, axisDirection, revolveAngle, options);
        status != Tarn::eOk)
        return status;
    (void)node->setStartAngle(startAngle);
    return startWith(*this, std::move(node), body);
}

Tarn::ErrorStatus KoDbShHistory::createLoftedSolid(const KoArray<KoDbEntity*>& crossSections,
                                                   const KoArray<KoDbEntity*>& guides, const KoDbEntity* path,
                                                   KoDbLoftOptions& options, BODY*& body)
{
    assertWriteEnabled();
    auto node = std::make_unique<KoDbShLoft>();
    if (const Tarn::ErrorStatus status = node->setCrossSectionCurves(crossSections); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = node->setGuideCurves(guides); status != Tarn::eOk)
        return status;
    (void)node->setPathCurve(path);
    if (const Tarn::ErrorStatus status = node->setLoftOptions(options); status != Tarn::eOk)
        return status;
    return startWith(*this, std::move(node), body);
}

Tarn::ErrorStatus KoDbShHistory::createBrep(const KoCmColor& color, KoDbObjectId materialId, BODY* body)
{
    assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(this);
    if (const Tarn::ErrorStatus status = imp->ensureGraph(); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus purged = purgeGraph(); purged == Tarn::eOutOfMemory)
        return purged;
    GraphAccess graph(*imp, KoDb::kForWrite);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    if (body && kodb::isSolid(reinterpret_cast<ENTITY*>(body), 0))
        if (KoDbPersSubentManager* manager = openPersSubentManager(this, KoDb::kForRead)) {
            manager->removePersSubentNamingDataFromBody(body);
            (void)manager->close();
        }
    auto node = std::make_unique<KoDbShBrep>();
    if (const Tarn::ErrorStatus status = node->setBody(body); status != Tarn::eOk)
        return status;
    (void)node->setColor(color);
    (void)node->setNodeMaterialId(materialId);
    std::uint32_t nodeId = 0;
    if (const Tarn::ErrorStatus status = graph->addNode(node.get(), nodeId); status != Tarn::eOk) {
        imp->sinkId = 0;
        return status;
    }
    imp->sinkId = nodeId;
    closeIfResident(node.release());
    return Tarn::eOk;
}

// What the history does to every node.

Tarn::ErrorStatus KoDbShHistory::transformBy(const KoGeMatrix3d& transform)
{
    // Every node is listed before any moves, so that a list cut short leaves the history as it was.
    const EveryNode nodes(*impOf(this), false, true);
    if (nodes.status() != Tarn::eOk)
        return nodes.status();
    return transformNodes(*this, nodes, transform);
}

namespace kodb::history {

namespace {

// Thread rule: each thread's own, set only while that thread's walk moves the nodes of a history back.
thread_local bool tMovingBack = false;

// Opens a listed node for write and moves it, unless it is a proxy; the open's status or the move's. A node closes
// again on every way out, a move that throws for want of memory among them.
Tarn::ErrorStatus moveNode(const KoDbEvalGraph& graph, std::uint32_t id, const KoGeMatrix3d& transform)
{
    NodeAccess<KoDbObject> object(graph, id, KoDb::kForWrite);
    if (object.status() != Tarn::eOk)
        return object.status();
    if (KoDbShHistoryNode* node = KoDbShHistoryNode::cast(object.get()); node && !object->isAProxy())
        return node->transformBy(transform);
    return Tarn::eOk;
}

} // namespace

bool movingNodesBack()
{
    return tMovingBack;
}

// Each node opens for write in turn and moves. The first that does not open, or whose move fails or throws for
// want of memory, ends the walk: the nodes that moved before it are moved back, the last first, and its failure is
// the answer (eOutOfMemory for one that threw). A node's own move changes nothing when it fails.
Tarn::ErrorStatus transformNodes(KoDbShHistory& history, const EveryNode& nodes, const KoGeMatrix3d& transform)
{
    history.assertWriteEnabled(0, 0);
    KoDbEvalGraph* graph = nodes.graph();
    if (!graph)
        return Tarn::eOk;
    const KoArray<std::uint32_t>& ids = nodes.ids();
    std::int32_t moved = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    try {
        for (; moved < ids.length() && status == Tarn::eOk; ++moved)
            status = moveNode(*graph, ids[moved], transform);
        if (status != Tarn::eOk)
            --moved;
    } catch (const std::bad_alloc&) {
        status = Tarn::eOutOfMemory;
    }
    // A transform without an inverse leaves them where it put them.
    KoGeMatrix3d back;
    if (status == Tarn::eOk || transform.inverse(back) != Tarn::eOk)
        return status;
    struct MovingBack
    {
        MovingBack() { tMovingBack = true; }
        ~MovingBack() { tMovingBack = false; }
        MovingBack(const MovingBack&) = delete;
        MovingBack& operator=(const MovingBack&) = delete;
    } movingBack;
    while (moved > 0) {
        try {
            (void)moveNode(*graph, ids[--moved], back);
        } catch (const std::bad_alloc&) {
            // A node that cannot be moved back either stays where the move put it.
        }
    }
    return status;
}

} // namespace kodb::history

namespace {

// Opens each listed node of a history that has a sink for write in turn and hands it to the change: the status of
// the last node's open (a node that does not open is passed over).
template <class Change>
Tarn::ErrorStatus changeEveryNode(const EveryNode& nodes, Change change)
{
    KoDbEvalGraph* graph = nodes.graph();
    if (!graph)
        return Tarn::eOk;
    const KoArray<std::uint32_t>& ids = nodes.ids();
    Tarn::ErrorStatus last = Tarn::eOk;
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShHistoryNode> node(*graph, ids[i], KoDb::kForWrite);
        last = node.status();
        if (last == Tarn::eOk)
            change(node.get());
    }
    return last;
}

} // namespace

namespace kodb::history {

Tarn::ErrorStatus colorNodes(const EveryNode& nodes, const KoCmColor& color)
{
    return changeEveryNode(nodes, [&](KoDbShHistoryNode* node) {
        (void)node->setColor(color);
        if (auto* shown = KoDbShSubentColor::cast(node))
            (void)shown->setColorValue(color);
        if (KoDbShBrep::cast(node) && node->bodyForSharing() &&
            kodb::modelerHasColor(reinterpret_cast<ENTITY*>(node->bodyForSharing())))
            (void)kodb::modelerRemoveColor(reinterpret_cast<ENTITY*>(node->bodyForSharing()));
    });
}

Tarn::ErrorStatus materialNodes(const EveryNode& nodes, KoDbObjectId materialId)
{
    return changeEveryNode(nodes, [&](KoDbShHistoryNode* node) {
        (void)node->setNodeMaterialId(materialId);
        if (auto* shown = KoDbShSubentMaterial::cast(node))
            (void)shown->setMaterial(materialId);
        if (KoDbShBrep::cast(node) && node->bodyForSharing() &&
            kodb::modelerHasSubentMaterials(reinterpret_cast<ENTITY*>(node->bodyForSharing())))
            (void)kodb::modelerRemoveSubentMaterials(reinterpret_cast<ENTITY*>(node->bodyForSharing()));
    });
}

} // namespace kodb::history

// The nodes are listed before any changes: a list cut short is the answer, with every node as it was.
Tarn::ErrorStatus KoDbShHistory::setColor(const KoCmColor& color)
{
    const EveryNode nodes(*impOf(this), true);
    if (nodes.status() != Tarn::eOk)
        return nodes.status();
    return colorNodes(nodes, color);
}

Tarn::ErrorStatus KoDbShHistory::setMaterial(KoDbObjectId materialId)
{
    const EveryNode nodes(*impOf(this), true);
    if (nodes.status() != Tarn::eOk)
        return nodes.status();
    return materialNodes(nodes, materialId);
}

Tarn::ErrorStatus KoDbShHistory::purgeGraph()
{
    assertWriteEnabled();
    KoDbImpShHistory* imp = impOf(this);
    const std::uint32_t sink = imp->sinkId;
    imp->sinkId = 0;
    if (imp->graph.isEmpty())
        return Tarn::eOk;
    GraphAccess graph(*imp, KoDb::kForWrite);
    if (graph.status() == Tarn::eWasErased)
        return Tarn::eOk;
    if (graph.status() != Tarn::eOk)
        return graph.status();
    // A graph whose nodes cannot all be listed is left whole, with its sink.
    KoArray<std::uint32_t> ids;
    if (const Tarn::ErrorStatus listed = graph->getAllNodes(ids); listed != Tarn::eOk) {
        imp->sinkId = sink;
        return listed;
    }
    Tarn::ErrorStatus last = Tarn::eOk;
    for (std::int32_t i = ids.length() - 1; i >= 0; --i)
        if (const Tarn::ErrorStatus status = removeAndEraseGraphNode(*graph, ids[i]); status != Tarn::eOk)
            last = status;
    return last;
}

std::uint32_t KoDbShHistory::getFirstSourceId() const
{
    KoArray<std::uint32_t> leaves;
    (void)impOf(this)->getLeafNodeIds(leaves);
    return leaves.isEmpty() ? 0 : leaves[0];
}

bool KoDbShHistory::hasProxies() const
{
    KoDbImpShHistory* imp = impOf(this);
    if (imp->graph.isEmpty())
        return false;
    GraphAccess graph(*imp, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return false;
    // A graph whose nodes cannot be listed is taken as one that cannot be opened.
    KoArray<std::uint32_t> ids;
    if (graph->getAllNodes(ids) != Tarn::eOk)
        return false;
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        KoDbObject* object = nullptr;
        if (graph->getNode(ids[i], KoDb::kForRead, object) != Tarn::eOk)
            continue;
        const bool proxy = object->isAProxy();
        closeIfResident(object);
        if (proxy)
            return true;
    }
    return false;
}

bool KoDbShHistory::isEvaluable() const
{
    return !hasProxies();
}

// Primitive indices.

void KoDbShHistory::addPrimitiveIndex(KoDbSubentId& subentId, std::int32_t primitiveIndex)
{
    if (primitiveIndex == 0)
        return;
    const auto low = static_cast<std::int64_t>(static_cast<std::int32_t>(subentId.index()));
    const auto packed =
        static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(primitiveIndex) << 24));
    subentId.setIndex(low | packed);
}

bool KoDbShHistory::isComplexIndex(const KoDbSubentId& subentId)
{
    return (static_cast<std::uint64_t>(subentId.index()) & 0xFF000000u) != 0;
}

std::int32_t KoDbShHistory::primitiveIndex(const KoDbSubentId& subentId)
{
    if (!isComplexIndex(subentId))
        return 0;
    return static_cast<std::int8_t>((static_cast<std::uint64_t>(subentId.index()) >> 24) & 0xFF);
}

void KoDbShHistory::stripPrimitiveIndex(KoDbSubentId& subentId)
{
    if (isComplexIndex(subentId))
        subentId.setIndex(static_cast<std::int64_t>(static_cast<std::uint64_t>(subentId.index()) & 0xFFFFFFu));
}

std::int32_t KoDbShHistory::primitiveIndexOfNode(std::uint32_t nodeId) const
{
    KoArray<std::uint32_t> ids;
    if (impOf(this)->graph.isEmpty() || impOf(this)->allNodeIds(ids) != Tarn::eOk)
        return 0;
    const std::int32_t at = ids.find(nodeId);
    return at < 0 ? 0 : at + 1;
}

Tarn::ErrorStatus KoDbShHistory::nodeIdAtPrimitiveIndex(std::int32_t primitiveIndex, std::uint32_t& nodeId) const
{
    nodeId = 0;
    if (impOf(this)->graph.isEmpty())
        return Tarn::eInvalidInput;
    KoArray<std::uint32_t> ids;
    if (const Tarn::ErrorStatus listed = impOf(this)->allNodeIds(ids); listed != Tarn::eOk)
        return listed;
    // Only 1 to the number of nodes names a node: an index of 0, or a negative one, names none.
    if (primitiveIndex < 1 || primitiveIndex > ids.length())
        return Tarn::eInvalidInput;
    nodeId = ids[primitiveIndex - 1];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShHistory::nodeIdsAtPrimitiveIndices(const KoArray<std::int64_t>& primitiveIndices,
                                                           KoArray<std::uint32_t>& nodeIds) const
{
    KoDbImpShHistory* imp = impOf(this);
    if (imp->graph.isEmpty())
        return Tarn::eInvalidInput;
    GraphAccess graph(*imp, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    KoArray<std::uint32_t> ids;
    if (const Tarn::ErrorStatus status = graph->getAllNodes(ids); status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus last = Tarn::eOk;
    bool outside = false;
    const std::int32_t before = nodeIds.length();
    for (std::int32_t i = 0; i < primitiveIndices.length(); ++i) {
        // Only 1 to the number of nodes names a node.
        const std::int64_t index = primitiveIndices[i];
        if (index < 1 || index > ids.length()) {
            outside = true;
            continue;
        }
        NodeAccess<KoDbShHistoryNode> node(*graph, ids[static_cast<std::int32_t>(index) - 1], KoDb::kForRead);
        last = node.status();
        if (last == Tarn::eOk && nodeIds.append(node->nodeId()) < 0) {
            nodeIds.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    }
    return outside ? Tarn::eInvalidInput : last;
}

void KoDbShHistory::getAllPrimitiveIndices(KoArray<std::int64_t>& indices) const
{
    KoDbImpShHistory* imp = impOf(this);
    if (imp->graph.isEmpty())
        return;
    GraphAccess graph(*imp, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return;
    // A walk that runs out of memory adds none of the positions, rather than a part of them given as all.
    KoArray<std::uint32_t> ids;
    if (graph->getAllNodes(ids) != Tarn::eOk)
        return;
    const std::int32_t before = indices.length();
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShPrimitive> node(*graph, ids[i], KoDb::kForRead);
        if (node.status() == Tarn::eOk && node.get() && indices.append(i + 1) < 0) {
            indices.setLogicalLength(before);
            return;
        }
    }
}

Tarn::ErrorStatus KoDbShHistory::getNodeAtSubentPath(const KoDbSubentId& id, KoDb::OpenMode mode,
                                                     KoDbShHistoryNode*& node) const
{
    node = nullptr;
    if (id.type() != KoDb::kSubentOfClass)
        return Tarn::eInvalidInput;
    const std::uint32_t firstSource = showEntityLevelGrips() ? getFirstSourceId() : 0;
    if (impOf(this)->graph.isEmpty())
        return Tarn::eGraphNodeNotFound;
    std::uint32_t nodeId = firstSource;
    if (id.index() != 0) {
        if (const Tarn::ErrorStatus status = nodeIdAtPrimitiveIndex(static_cast<std::int32_t>(id.index()), nodeId);
            status != Tarn::eOk)
            return status;
    } else if (nodeId == 0) {
        return Tarn::eGraphNodeNotFound;
    }
    GraphAccess graph(*impOf(this), KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = graph->getNode(nodeId, mode, object); status != Tarn::eOk)
        return status;
    node = KoDbShHistoryNode::cast(object);
    if (!node || (id.index() == 0 && !KoDbShPrimitive::cast(object))) {
        closeIfResident(object);
        node = nullptr;
        return Tarn::eGraphNodeNotFound;
    }
    return Tarn::eOk;
}

// Copies and erasure.

KoRxObject* KoDbShHistory::clone() const
{
    auto* copy = new KoDbShHistory;
    const KoDbImpShHistory* mine = impOf(this);
    KoDbImpShHistory* theirs = impOf(copy);
    theirs->sinkId = mine->sinkId;
    theirs->showHistory = mine->showHistory;
    theirs->recordHistory = mine->recordHistory;
    if (mine->graph.isEmpty())
        return copy;
    if (theirs->copyGraphFrom(mine->graph) != Tarn::eOk)
        theirs->sinkId = 0;
    return copy;
}

Tarn::ErrorStatus KoDbShHistory::subErase(bool erasing)
{
    if (const Tarn::ErrorStatus status = KoDbObject::subErase(erasing); status != Tarn::eOk)
        return status;
    KoDbImpShHistory* imp = impOf(this);
    if (!imp->graph.holdsId())
        return Tarn::eOk;
    KoDbEvalGraph* graph = nullptr;
    if (kodbOpenKoDbObject(graph, imp->graph.id(), KoDb::kForWrite, true) != Tarn::eOk)
        return Tarn::eOk;
    if (graph->isErased() != erasing)
        (void)graph->erase(erasing);
    (void)graph->close();
    return Tarn::eOk;
}

// Filing.

Tarn::ErrorStatus KoDbShHistory::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShHistory* imp = impOf(this);
    (void)filer->writeUInt32(KoDbShHistoryNode::kFilingMajor);
    (void)filer->writeUInt32(KoDbShHistoryNode::kFilingMinor);
    if (filer->filerType() == KoDb::kWblockCloneFiler)
        (void)filer->writeHardPointerId(KoDbHardPointerId(ownerId()));
    (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(imp->graph.id()));
    (void)filer->writeUInt32(imp->sinkId);
    (void)filer->writeBool(imp->showHistory);
    (void)filer->writeBool(imp->recordHistory);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShHistory::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpShHistory* imp = impOf(this);
    std::uint32_t version = 0;
    if (filer->readUInt32(&version) != Tarn::eOk || filer->readUInt32(&version) != Tarn::eOk)
        return filer->filerStatus();
    if (filer->filerType() == KoDb::kWblockCloneFiler) {
        KoDbHardPointerId owner;
        (void)filer->readHardPointerId(&owner);
    }
    KoDbHardOwnershipId graph;
    if (filer->readHardOwnershipId(&graph) != Tarn::eOk)
        return filer->filerStatus();
    // A graph held by pointer stays with a history that is copied in memory; a filed id replaces it.
    if (!graph.isNull() || !imp->graph.pointer())
        imp->graph.setId(graph);
    if (filer->readUInt32(&imp->sinkId) != Tarn::eOk)
        return filer->filerStatus();
    (void)filer->readBool(&imp->showHistory);
    (void)filer->readBool(&imp->recordHistory);
    if (filer->isUndoFiler())
        imp->restoredByUndo = true;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShHistory::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShHistory* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShHistory");
    (void)filer->writeUInt32(kGroupMajor, KoDbShHistoryNode::kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, KoDbShHistoryNode::kFilingMinor);
    (void)filer->writeObjectId(kGroupGraph, imp->graph.id());
    (void)filer->writeUInt32(kGroupSink, imp->sinkId);
    (void)filer->writeInt8(kGroupShow, imp->showHistory ? 1 : 0);
    (void)filer->writeInt8(kGroupRecord, imp->recordHistory ? 1 : 0);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShHistory::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShHistory"))
        return filer->filerStatus();
    KoDbImpShHistory* imp = impOf(this);
    constexpr std::int16_t kRequired[] = {kGroupMajor, kGroupMinor, kGroupGraph, kGroupSink, kGroupShow, kGroupRecord};
    bool met[6] = {};
    bool reading = true;
    while (reading) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kGroupMajor: met[0] = true; break;
        case kGroupMinor: met[1] = true; break;
        case kGroupGraph: {
            KoDbObjectId id;
            (void)kodbGetObjectId(id, item.resval.rlname);
            imp->graph.setId(id);
            met[2] = true;
            break;
        }
        case kGroupSink:
            imp->sinkId = static_cast<std::uint32_t>(item.resval.rlong);
            met[3] = true;
            break;
        case kGroupShow:
            imp->showHistory = item.resval.rint != 0;
            met[4] = true;
            break;
        case kGroupRecord:
            imp->recordHistory = item.resval.rint != 0;
            met[5] = true;
            break;
        default:
            (void)filer->pushBackItem();
            reading = false;
            break;
        }
    }
    for (int i = 0; i < 6; ++i)
        if (!met[i])
            return kodb::refuseMissingZtxGroup(filer, kRequired[i]);
    return filer->filerStatus() == Tarn::eEndOfFile ? Tarn::eOk : filer->filerStatus();
}

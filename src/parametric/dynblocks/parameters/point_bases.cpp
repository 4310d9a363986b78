// One-point and two-point parameters: their points in three states, their connections, grips and evaluation.

#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"
#include "parametric/dynblocks/whole_lists.h"

#include <cmath>
#include <numbers>
#include <optional>

using namespace kodb::dynblocks;

// Keeps the points of one-point and two-point parameters in three states: the definition, the
// current place and the updated place. Setting a definition point resets all three and lets grips
// standing on the old place follow. For a one-point parameter, evaluation adds the displacements
// delivered by connected nodes to the current point and stores the sum as the updated one;
// graphEvalEnd then makes that the current point. Grips are held as node ids, with 0 for none, and
// are reached by opening the graph. The helpers at the top do the connecting, grip handling and
// angle work for the parameter classes.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlock1PtParameter, KoDbBlockParameter)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlock2PtParameter, KoDbBlockParameter)

namespace kodb::dynblocks {

// Connection names are compared without regard to case, so "updatedx" finds "UpdatedX".
bool sameName(const KoString& name, const char16_t* other)
{
    return name.compareNoCase(other) == 0;
}

// Checks whether another node can feed this parameter: both must have a node id, and the other
// must be connectable and own a connection of that name whose type is exactly the requested one.
// The graph and the node are opened for reading only.
Tarn::ErrorStatus checkFeedingNode(const KoDbEvalExpr* parameter, std::uint32_t otherNodeId, const KoString& otherName,
                                   KoDbEvalVariant::Type type)
{
    if (parameter->nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    if (otherName.isEmpty())
        return Tarn::eInvalidInput;
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(parameter, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    OpenedNode node;
    status = node.open(graph.get(), otherNodeId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const KoDbEvalConnectable* other = node.as<KoDbEvalConnectable>();
    // Starts as kNone, so a source that reports success without setting a type is not taken for a
    // match.
    KoDbEvalVariant::Type found = KoDbEvalVariant::kNone;
    if (!other || !other->hasConnectionNamed(otherName) || other->getConnectionType(otherName, found) != Tarn::eOk ||
        found != type)
        return Tarn::eInvalidInput;
    return Tarn::eOk;
}

// Records one source in a feed map and adds the matching graph edge. The map entry is made only
// after the edge exists, so a failed addEdge leaves the map as it was.
Tarn::ErrorStatus connectFeed(KoDbEvalExpr* parameter, KoDbConnectionMap* map, std::uint32_t otherNodeId,
                              const KoString& otherName)
{
    Tarn::ErrorStatus status = checkFeedingNode(parameter, otherNodeId, otherName);
    if (status != Tarn::eOk)
        return status;
    OpenedGraph graph;
    status = graph.open(parameter, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // A null map means that the named connection takes no feed.
    if (!map)
        return Tarn::eInvalidInput;
    // The map is keyed by node id, so a node can feed a given connection only once, even under
    // another connection name.
    if (map->count(otherNodeId) != 0)
        return Tarn::eIllegalReplacement;
    status = graph->addEdge(otherNodeId, parameter->nodeId());
    // One node may feed several connections over a single edge. When node 7 is connected to
    // "UpdatedX" and then to "UpdatedY", the second call finds the edge already there, and that
    // counts as success.
    if (status == Tarn::eGraphEdgeAlreadyExists)
        status = Tarn::eOk;
    if (status == Tarn::eOk)
        (*map)[otherNodeId] = otherName;
    return status;
}

// Applies the tests of connectFeed without changing anything: a valid source, a connection that
// takes feeds, and no entry yet for that node.
bool feedAllowed(const KoDbEvalExpr* parameter, const KoDbConnectionMap* map, std::uint32_t otherNodeId,
                 const KoString& otherName)
{
    if (checkFeedingNode(parameter, otherNodeId, otherName) != Tarn::eOk || !map)
        return false;
    return map->count(otherNodeId) == 0;
}

Tarn::ErrorStatus disconnectFeed(KoDbEvalExpr* parameter, KoDbConnectionMap* map, std::uint32_t otherNodeId,
                                 const KoString& otherName)
{
    if (parameter->nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    if (otherName.isEmpty())
        return Tarn::eInvalidInput;
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(parameter, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    if (!map)
        return Tarn::eInvalidInput;
    const auto entry = map->find(otherNodeId);
    // The caller must name the connection that was recorded for this node; a different name does
    // not remove the entry.
    if (entry == map->end() || entry->second.compareNoCase(otherName) != 0)
        return Tarn::eInvalidInput;
    // Erased while the parameter is still open for write, and before the graph is asked to remove
    // the edge. A notification sent during the removal therefore no longer finds the entry.
    map->erase(entry);
    // The graph tells the parameter of the removed edge, which it may open.
    const bool resident = !parameter->objectId().isNull() && parameter->isWriteEnabled();
    // Write access is given up only for the duration of removeEdge, and only by an object that
    // resides in a database and is open for write. The upgrade afterwards returns the parameter to
    // the caller in its former mode.
    if (resident)
        (void)parameter->downgradeOpen();
    const Tarn::ErrorStatus status = graph->removeEdge(otherNodeId, parameter->nodeId());
    if (resident)
        (void)parameter->upgradeOpen();
    return status;
}

// Takes the value from the first node in the map, by ascending id, that has an edge in the given
// list. With entries for nodes 3 and 8 and an edge from 8 only, node 3 is skipped and 8 is asked.
// The search ends at that node: if it cannot be opened or gives no value, the result is empty, and
// later entries are not tried.
std::optional<double> deliveredValue(const KoDbEvalGraph* graph, const std::vector<KoDbEvalEdgeInfo>& incoming,
                                     const KoDbConnectionMap& map)
{
    for (const auto& [nodeId, name] : map) {
        bool feeding = false;
        for (const KoDbEvalEdgeInfo& edge : incoming)
            feeding = feeding || edge.from() == nodeId;
        // A map entry alone is not enough. Callers pass edges already stripped of suppressed ones,
        // so a suppressed source is passed over here.
        if (!feeding)
            continue;
        OpenedNode node;
        if (node.open(graph, nodeId, KoDb::kForRead) != Tarn::eOk)
            return std::nullopt;
        const KoDbEvalConnectable* source = node.as<KoDbEvalConnectable>();
        if (!source)
            return std::nullopt;
        // Starts from the recorded name, which is replaced only for a grip feeding an updated
        // coordinate.
        KoString connection = name;
        // A grip delivers how far it was dragged.
        if (KoDbBlockGrip::cast(source)) {
            if (sameName(name, u"UpdatedX"))
                connection = u"DisplacementX";
            else if (sameName(name, u"UpdatedY"))
                connection = u"DisplacementY";
        }
        KoDbEvalVariant value;
        if (source->getConnectionValue(connection, value) != Tarn::eOk)
            return std::nullopt;
        return value.real();
    }
    return std::nullopt;
}

Tarn::ErrorStatus liveIncomingEdges(const KoDbEvalGraph* graph, std::uint32_t nodeId,
                                    std::vector<KoDbEvalEdgeInfo>& edges)
{
    const Tarn::ErrorStatus listed = edgesOf(graph, nodeId, true, edges);
    // Suppressed edges are dropped from whatever was listed, even when the listing reports an
    // error.
    std::erase_if(edges, [](const KoDbEvalEdgeInfo& edge) { return edge.isSuppressed(); });
    return listed;
}

// On success the grip stays open in the requested mode, and the caller has to close it, as the
// others here do with closeResident. On failure the output is null and nothing is left open for
// the caller.
Tarn::ErrorStatus openGrip(const KoDbEvalExpr* parameter, std::uint32_t gripId, KoDbBlockGrip** grip,
                           KoDb::OpenMode mode)
{
    if (!grip)
        return Tarn::eInvalidInput;
    *grip = nullptr;
    // Zero means that the component has no grip. It is answered before the graph is opened.
    if (gripId == 0)
        return Tarn::eGraphNodeNotFound;
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(parameter, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbObject* node = nullptr;
    status = graph->getNode(gripId, mode, node);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockGrip::cast(node);
    if (!*grip) {
        // The node was opened as a plain object and is not handed out, so it must be closed here.
        closeResident(node);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

// Moves both places of a grip. The displayed one is changed only when the updated one was
// accepted.
Tarn::ErrorStatus placeGrip(KoDbBlockGrip* grip, const KoGePoint3d& location)
{
    Tarn::ErrorStatus status = grip->setUpdatedLocation(location);
    if (status == Tarn::eOk)
        status = grip->setDisplayLocation(location);
    return status;
}

Tarn::ErrorStatus removeGripNode(KoDbEvalGraph* graph, std::uint32_t& gripId)
{
    // The id is passed by reference and is usually the parameter's own field, so it is copied
    // before being cleared. Clearing it first means that adjacentNodeRemoved, if called during the
    // removal, no longer recognizes the node as its grip.
    const std::uint32_t id = gripId;
    gripId = 0;
    KoDbObject* node = nullptr;
    Tarn::ErrorStatus status = graph->getNode(id, KoDb::kForWrite, node);
    if (status != Tarn::eOk)
        return status;
    status = graph->removeNode(id);
    if (status == Tarn::eOk && node->objectId().isNull()) {
        // A graph outside a database owns its nodes only while they are in it.
        delete node;
        // The node is gone at this point, so the function must leave before the erase and close
        // below would use it.
        return status;
    }
    // A node residing in a database is erased there once it has left the graph. If the removal
    // failed, it is only closed.
    if (status == Tarn::eOk)
        (void)node->erase();
    closeResident(node);
    return status;
}

Tarn::ErrorStatus checkGripClass(const KoDbEvalExpr* parameter, std::uint32_t otherNodeId, const KoRxClass* gripClass)
{
    if (parameter->nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(parameter, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    OpenedNode node;
    status = node.open(graph.get(), otherNodeId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    // Accepts the given grip class and classes derived from it.
    return node.get() && node.get()->isKindOf(gripClass) ? Tarn::eOk : Tarn::eInvalidInput;
}

// Angle of a vector in the XY plane, with z ignored. It is measured from the vector to the X axis
// about the normal, which is why the default normal points down: (0, 1, 0) then gives a quarter
// turn, pi/2.
double planeAngle(const KoGeVector3d& v, const KoGeVector3d& normal)
{
    const KoGeVector3d flat(v.x, v.y, 0.0);
    // A vector that is vertical or nearly zero has no direction in the plane. It gets angle 0
    // instead of a result made of rounding noise.
    if (flat.length() <= 1e-10)
        return 0.0;
    return flat.angleTo(KoGeVector3d::kXAxis, normal);
}

KoDbBlkParamPropertyDescriptor quantityDescriptor(const KoString& name, const char16_t* connection,
                                                  const KoString& description, const KoDbBlockParamValueSet& set,
                                                  double definitionValue, bool readOnly, bool visible,
                                                  KoDbBlkParamPropertyDescriptor::UnitsType units)
{
    KoDbBlkParamPropertyDescriptor descriptor;
    descriptor.name = name;
    descriptor.connectionName = connection;
    descriptor.type = KoDbEvalVariant::kReal;
    descriptor.readOnly = readOnly;
    descriptor.visible = visible;
    descriptor.description = description;
    // The list of choices is filled only when the value set is a list; otherwise allowedValues
    // stays empty.
    descriptor.hasAllowedValues = set.useValueList();
    if (descriptor.hasAllowedValues) {
        // The definition value is included even when it is missing from the set, so the value the
        // block was defined with can still be chosen.
        const KoArray<double> allowed = set.sortedValueListIncluding(definitionValue);
        for (int i = 0; i < allowed.length(); ++i)
            descriptor.allowedValues.append(KoDbEvalVariant(allowed[i]));
    }
    descriptor.unitsType = units;
    return descriptor;
}

// Builds the text only while the cache is empty, so whoever changes one of the descriptions must
// empty the cache. Two descriptions are joined by a line break, and a single one stands alone. The
// returned reference is the cache itself and changes with it.
const KoString& twoLineToolTip(KoString& cache, const KoString& first, const KoString& second)
{
    if (cache.isEmpty()) {
        if (!first.isEmpty() && !second.isEmpty())
            cache.format(u"%s\n%s", first.kwszPtr(), second.kwszPtr());
        else
            cache = first.isEmpty() ? second : first;
    }
    return cache;
}

// Sets the alert bit when at least one of the given components has a grip but no action, and
// clears it otherwise, so an alert that no longer applies disappears. The other bits of the alert
// state are kept. Each component is used as an index into the four grip ids and must lie in that
// range.
void auditIdleGrips(KoDbBlock2PtParameter* parameter,
                    std::initializer_list<KoDbBlockParameter::ParameterComponent> components)
{
    constexpr std::uint32_t kAlertGripWithoutAction = 32;
    KoDbImpBlock2PtParameter* imp = impOf(parameter);
    bool idle = false;
    for (const KoDbBlockParameter::ParameterComponent component : components)
        idle = idle || (imp->gripIds[static_cast<std::size_t>(component)] != 0 &&
                        !parameter->parameterComponentHasAction(component, nullptr));
    if (idle)
        imp->alertState |= kAlertGripWithoutAction;
    else
        imp->alertState &= ~kAlertGripWithoutAction;
}

// Compares the version first and the maintenance release only within version 25. With a
// maintenance of 10, version 25 release 11 is newer and release 10 is not, while version 26 is
// newer with any known release. If either number is unknown, the answer is false.
bool instanceNewerThan(const KoDbBlockElement* element, std::uint32_t maintenance)
{
    const auto version = static_cast<std::uint32_t>(element->getInstanceVersion());
    const auto release = static_cast<std::uint32_t>(element->getInstanceMaintenanceVersion());
    if (version == KoDbImpBlockElement::kUnknownVersion || release == KoDbImpBlockElement::kUnknownMaintenance)
        return false;
    return (version == 25 && release > maintenance) || version > 25;
}

// Reverses the turn when the normal points up. For (0, 0, 1) the dot product is -1 and delta is
// negated; for the default (0, 0, -1) it is 1 and delta stays. A normal lying in the plane gives 0
// and also keeps the sign.
double turnAboutZ(double delta, const KoGeVector3d& normal)
{
    return normal.dotProduct(KoGeVector3d(0.0, 0.0, -1.0)) < 0.0 ? -delta : delta;
}

KoGePoint3d turnedAbout(const KoGePoint3d& point, double angle, const KoGePoint3d& center)
{
    // Works on a copy, because transformBy changes the point it is called on.
    return KoGePoint3d(point).transformBy(KoGeMatrix3d::rotation(angle, KoGeVector3d::kZAxis, center));
}

} // namespace kodb::dynblocks

namespace {

// A grip that stood on the old place follows to the new one; while the whole definition is transformed every grip
// keeps its offset.
Tarn::ErrorStatus followGrip(const KoDbEvalExpr* parameter, std::uint32_t gripId, const KoGePoint3d& oldPlace,
                             const KoGePoint3d& newPlace, bool transforming)
{
    KoDbBlockGrip* grip = nullptr;
    // A missing grip, or one that cannot be opened, is not an error here: there is simply nothing
    // to move.
    if (openGrip(parameter, gripId, &grip, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    // Measured before anything moves. If the point goes from (2, 0) to (5, 0), a grip on (2, 0)
    // has no offset and follows to (5, 0). A grip on (3, 1) stays, unless the whole definition is
    // being transformed; then it goes to (6, 1).
    const KoGeVector3d offset = grip->displayLocation() - oldPlace;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (transforming || offset.isZeroLength()) {
        // The grip was opened for reading and is upgraded only when it really has to move. A grip
        // outside a database needs no upgrade.
        const bool resident = !grip->objectId().isNull();
        if (resident)
            status = grip->upgradeOpen();
        if (status == Tarn::eOk)
            status = grip->setDisplayLocation(newPlace + offset);
    }
    closeResident(grip);
    return status;
}

} // namespace

// One-point parameters

KoDbBlock1PtParameter::KoDbBlock1PtParameter(KoDbImpObject* imp) : KoDbBlockParameter(imp) {}

// Gives a parameter its name and starting place by writing the fields directly, with all three
// states equal. No grip is moved, unlike in setDefinitionPoint.
void kodb::dynblocks::placeOnePoint(KoDbBlock1PtParameter* parameter, const KoString& name, const KoGePoint3d& point)
{
    auto* imp = static_cast<KoDbImpBlock1PtParameter*>(parameter->imp());
    imp->name = name;
    imp->point = imp->updatedPoint = imp->definitionPoint = point;
}

// Writes both ends directly as well, so neither the test for coincident points nor the following
// of grips takes place.
void kodb::dynblocks::placeTwoPoints(KoDbBlock2PtParameter* parameter, const KoString& name, const KoGePoint3d& base,
                                     const KoGePoint3d& end)
{
    auto* imp = static_cast<KoDbImpBlock2PtParameter*>(parameter->imp());
    imp->name = name;
    imp->basePoint = imp->updatedBasePoint = imp->definitionBasePoint = base;
    imp->endPoint = imp->updatedEndPoint = imp->definitionEndPoint = end;
}

KoDbBlock1PtParameter::~KoDbBlock1PtParameter() = default;

KoGePoint3d KoDbBlock1PtParameter::point() const
{
    assertReadEnabled();
    return impOf(this)->point;
}

// Changes the current point only. The updated and definition points stay, so "XDelta" and "YDelta"
// change with this call.
Tarn::ErrorStatus KoDbBlock1PtParameter::setPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    impOf(this)->point = point;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlock1PtParameter::updatedPoint() const
{
    assertReadEnabled();
    return impOf(this)->updatedPoint;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::setUpdatedPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    impOf(this)->updatedPoint = point;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlock1PtParameter::definitionPoint() const
{
    assertReadEnabled();
    return impOf(this)->definitionPoint;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::setDefinitionPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpBlock1PtParameter* imp = impOf(this);
    // Needed after the overwrite: followGrip compares the grip with the old place to decide
    // whether it stood on the point.
    const KoGePoint3d old = imp->definitionPoint;
    imp->point = imp->updatedPoint = imp->definitionPoint = point;
    if (imp->gripId == 0)
        return Tarn::eOk;
    return followGrip(this, imp->gripId, old, point, imp->transforming);
}

// The caller closes the grip it receives. Without a grip the status is eGraphNodeNotFound.
Tarn::ErrorStatus KoDbBlock1PtParameter::getAssociatedGrip(KoDbBlockGrip** grip, KoDb::OpenMode mode) const
{
    assertReadEnabled();
    return openGrip(this, impOf(this)->gripId, grip, mode);
}

namespace {

// Pairs a connection name with the function that reads its value, so listing, type query and value
// query all work from the same table.
struct OnePointConnection
{
    const char16_t* name;
    double (*value)(const KoDbImpBlock1PtParameter&);
};

// The order here is the order in which getConnectionNames reports the names. The deltas are
// updated minus current: with the current point at (1, 2) and the updated one at (4, 2), "XDelta"
// is 3 and "YDelta" is 0.
const OnePointConnection kOnePointConnections[] = {
    {u"X", [](const KoDbImpBlock1PtParameter& p) { return p.point.x; }},
    {u"Y", [](const KoDbImpBlock1PtParameter& p) { return p.point.y; }},
    {u"UpdatedX", [](const KoDbImpBlock1PtParameter& p) { return p.updatedPoint.x; }},
    {u"UpdatedY", [](const KoDbImpBlock1PtParameter& p) { return p.updatedPoint.y; }},
    {u"XDelta", [](const KoDbImpBlock1PtParameter& p) { return p.updatedPoint.x - p.point.x; }},
    {u"YDelta", [](const KoDbImpBlock1PtParameter& p) { return p.updatedPoint.y - p.point.y; }},
};

// Returns a pointer into the static table, or null for an unknown name; callers use null as their
// test.
const OnePointConnection* onePointConnection(const KoString& name)
{
    for (const OnePointConnection& connection : kOnePointConnections)
        if (sameName(name, connection.name))
            return &connection;
    return nullptr;
}

// Only the two updated coordinates take feeds. For other names the result is null, which
// connectFeed and disconnectFeed turn into eInvalidInput.
KoDbConnectionMap* onePointFeed(KoDbImpBlock1PtParameter* imp, const KoString& name)
{
    if (sameName(name, u"UpdatedX"))
        return &imp->updatedX;
    if (sameName(name, u"UpdatedY"))
        return &imp->updatedY;
    return nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbBlock1PtParameter::getConnectionNames(KoArray<KoString>& names) const
{
    kodb::dynblocks::WholeAppend add(names);
    for (const OnePointConnection& connection : kOnePointConnections)
        if (!add.add(connection.name))
            break;
    return add.status();
}

bool KoDbBlock1PtParameter::hasConnectionNamed(const KoString& name) const
{
    return onePointConnection(name) != nullptr;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const
{
    // The output is written in either case; an unknown name leaves kNone in it along with the
    // error.
    type = onePointConnection(name) ? KoDbEvalVariant::kReal : KoDbEvalVariant::kNone;
    return type == KoDbEvalVariant::kNone ? Tarn::eInvalidInput : Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::getConnectionValue(const KoString& name, KoDbEvalVariant& value) const
{
    assertReadEnabled();
    const OnePointConnection* connection = onePointConnection(name);
    if (!connection)
        return Tarn::eInvalidInput;
    value = connection->value(*impOf(this));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::connectTo(const KoString& name, std::uint32_t otherNodeId,
                                                   const KoString& otherName)
{
    assertWriteEnabled();
    return connectFeed(this, onePointFeed(impOf(this), name), otherNodeId, otherName);
}

Tarn::ErrorStatus KoDbBlock1PtParameter::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                        const KoString& otherName)
{
    assertWriteEnabled();
    return disconnectFeed(this, onePointFeed(impOf(this), name), otherNodeId, otherName);
}

bool KoDbBlock1PtParameter::connectionAllowed(const KoString& name, std::uint32_t otherNodeId,
                                              const KoString& otherName) const
{
    return feedAllowed(this, onePointFeed(impOf(this), name), otherNodeId, otherName);
}

// Works out the updated point from what the connected nodes deliver and leaves the current point
// alone. Chained values are pulled in first, before the feeds are read.
Tarn::ErrorStatus KoDbBlock1PtParameter::evaluate(const KoDbEvalContext*)
{
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    (void)pullChainedValues();
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    KoDbImpBlock1PtParameter* imp = impOf(this);
    std::vector<KoDbEvalEdgeInfo> incoming;
    if (const Tarn::ErrorStatus listed = liveIncomingEdges(graph.get(), nodeId(), incoming); listed != Tarn::eOk)
        return listed;
    // The axes are looked up separately, because each has its own feed map and may have a
    // different source or none.
    const std::optional<double> x = deliveredValue(graph.get(), incoming, imp->updatedX);
    const std::optional<double> y = deliveredValue(graph.get(), incoming, imp->updatedY);
    // The delivered numbers are displacements from the current point. With a current point of (10,
    // 5), 3 for x and nothing for y, the updated point becomes (13, 5). Starting from the current
    // point keeps a repeated evaluation from adding the displacement twice. If neither axis
    // delivers, the updated point is left as it is.
    if (x || y)
        (void)setUpdatedPoint(imp->point + KoGeVector3d(x.value_or(0.0), y.value_or(0.0), 0.0));
    return Tarn::eOk;
}

void KoDbBlock1PtParameter::graphEvalEnd(bool wasActive)
{
    KoDbBlockParameter::graphEvalEnd(wasActive);
    KoDbImpBlock1PtParameter* imp = impOf(this);
    // Makes the result of the evaluation the new starting point, so the deltas are zero again.
    // This happens whatever wasActive says.
    imp->point = imp->updatedPoint;
}

void KoDbBlock1PtParameter::adjacentNodeRemoved(std::uint32_t nodeId)
{
    KoDbImpBlock1PtParameter* imp = impOf(this);
    // Id 0 is excluded because gripId is also 0 when there is no grip. The fields are changed only
    // if the parameter can be had open for write.
    if (nodeId != 0 && nodeId == imp->gripId && openedForWrite(this)) {
        imp->gripId = 0;
        imp->updatedX.erase(nodeId);
        imp->updatedY.erase(nodeId);
    }
    KoDbBlockParameter::adjacentNodeRemoved(nodeId);
}

void KoDbBlock1PtParameter::removedFromGraph(KoDbEvalGraph* graph)
{
    // The grip belongs to its parameter and leaves the graph with it. Without a grip the parameter
    // need not be made writable at all.
    if (graph && impOf(this)->gripId != 0) {
        // The parameter may be open for notify only while its graph lets it go: it is made writable for the time of
        // the removal, and its grip stays when it cannot be.
        const KoDbBlockActionWriteGuard writable(this);
        if (writable.isWriteEnabled()) {
            assertWriteEnabled();
            (void)removeGripFromGraph(graph, kBase);
        }
    }
    KoDbBlockParameter::removedFromGraph(graph);
}

Tarn::ErrorStatus KoDbBlock1PtParameter::removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component)
{
    KoDbImpBlock1PtParameter* imp = impOf(this);
    if (component != kBase)
        return Tarn::eInvalidInput;
    if (imp->gripId == 0)
        return Tarn::eGraphNodeNotFound;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    // A complete grip feeds both coordinates; if either entry is missing, nothing is removed.
    if (imp->updatedX.count(imp->gripId) == 0 || imp->updatedY.count(imp->gripId) == 0)
        return Tarn::eGraphNodeNotFound;
    // Both feeds are dropped before the node goes. The id itself is cleared by removeGripNode,
    // which receives the field by reference.
    imp->updatedX.erase(imp->gripId);
    imp->updatedY.erase(imp->gripId);
    return removeGripNode(graph, imp->gripId);
}

Tarn::ErrorStatus KoDbBlock1PtParameter::getNumberOfGrips(std::int32_t& count) const
{
    assertReadEnabled();
    count = impOf(this)->gripId != 0 ? 1 : 0;
    return Tarn::eOk;
}

// A one-point parameter has either no grip or one. Asking for the number it already has changes
// nothing and succeeds, and numbers other than 0 and 1 are refused.
Tarn::ErrorStatus KoDbBlock1PtParameter::setNumberOfGrips(std::int32_t count)
{
    assertWriteEnabled();
    KoDbImpBlock1PtParameter* imp = impOf(this);
    if (count == 0)
        return imp->gripId != 0 ? removeGrip(kBase) : Tarn::eOk;
    if (count != 1)
        return Tarn::eInvalidInput;
    std::uint32_t id = 0;
    return imp->gripId == 0 ? addGrip(kBase, id) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::getGrips(KoArray<KoDbBlockGrip*>& grips, KoDb::OpenMode mode) const
{
    // The list is emptied first, so after a failure it holds no grips from an earlier call.
    grips.setLogicalLength(0);
    KoDbBlockGrip* grip = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(&grip, mode);
    if (status != Tarn::eOk)
        return status;
    // A grip the list cannot hold is closed again rather than left open without a holder.
    if (grips.append(grip) < 0) {
        closeResident(grip);
        return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::getComponentForGrip(std::uint32_t gripNodeId,
                                                             ParameterComponent& component) const
{
    if (gripNodeId == 0)
        return Tarn::eNullNodeId;
    // An id that is not this parameter's grip is reported as not found, and the component is left
    // unwritten.
    if (gripNodeId != impOf(this)->gripId)
        return Tarn::eGraphNodeNotFound;
    component = kBase;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::resetGrips()
{
    std::int32_t count = 0;
    const Tarn::ErrorStatus counted = getNumberOfGrips(count);
    // Having no grip is not an error: the count's own status, eOk, is returned.
    if (counted != Tarn::eOk || count == 0)
        return counted;
    KoDbBlockGrip* grip = nullptr;
    Tarn::ErrorStatus status = getAssociatedGrip(&grip, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // The grip goes to the definition point, not to the current or updated one.
    status = placeGrip(grip, impOf(this)->definitionPoint);
    closeResident(grip);
    return status;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpBlock1PtParameter* imp = impOf(this);
    (void)setUpdatedPoint(KoGePoint3d(imp->updatedPoint).transformBy(transform));
    // Without chained actions the current point moves along, and the deltas do not show the move.
    // With them it stays behind: a shift of 2 along x from equal points then appears as an
    // "XDelta" of 2.
    if (!imp->chainActions)
        (void)setPoint(KoGePoint3d(imp->point).transformBy(transform));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::transformDefinitionBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpBlock1PtParameter* imp = impOf(this);
    // While this is set, followGrip moves the grip even when it stands off the point. It must be
    // cleared again before returning, or later definition changes would drag along grips that
    // should stay.
    imp->transforming = true;
    const Tarn::ErrorStatus status = setDefinitionPoint(KoGePoint3d(imp->definitionPoint).transformBy(transform));
    imp->transforming = false;
    return status;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::getStretchPoints(KoGePoint3dArray& points) const
{
    assertReadEnabled();
    kodb::WholeAppend handed(points);
    // The single stretch point is the updated one, and moveStretchPointsAt knows it as index 0.
    handed.add(impOf(this)->updatedPoint);
    return handed.status();
}

Tarn::ErrorStatus KoDbBlock1PtParameter::moveStretchPointsAt(const KoArray<std::int32_t>& indices,
                                                             const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpBlock1PtParameter* imp = impOf(this);
    for (int i = 0; i < indices.length(); ++i) {
        // Each entry must be 0, the only index there is, and adds the offset once.
        if (indices[i] != 0)
            return Tarn::eInvalidInput;
        imp->updatedPoint += offset;
        if (!imp->chainActions)
            imp->point += offset;
    }
    return Tarn::eOk;
}

bool KoDbBlock1PtParameter::hasInstanceData() const
{
    return true;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlockParameter::saveInstanceData(chain);
    // With no chain to extend after the base has run, the point is left out and the base's status
    // is returned.
    if (status != Tarn::eOk || !chain)
        return status;
    // Comes after the base's data; loadInstanceData has to read in the same order and with the
    // same type.
    return appendPoint(chain, KoDbEvalVariant::kPoint2d, impOf(this)->point);
}

Tarn::ErrorStatus KoDbBlock1PtParameter::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    Tarn::ErrorStatus status = KoDbBlockParameter::loadInstanceData(chain, isNewest);
    if (status != Tarn::eOk)
        return status;
    KoDbImpBlock1PtParameter* imp = impOf(this);
    status = takePoint(chain, KoDbEvalVariant::kPoint2d, imp->updatedPoint);
    // Only the newest data also sets the current point. Older data changes the updated point
    // alone, so the difference between the two remains visible as deltas.
    if (status == Tarn::eOk && isNewest)
        imp->point = imp->updatedPoint;
    return status;
}

Tarn::ErrorStatus KoDbBlock1PtParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* pointEntity = KoDbBlock1PtParameterEntity::cast(entity);
    if (!pointEntity)
        return Tarn::eInvalidInput;
    // The base takes over its share first; if that fails, the points and the grip are not touched.
    const Tarn::ErrorStatus status = KoDbBlockParameter::sync(entity);
    if (status != Tarn::eOk)
        return status;
    // Goes through the setter rather than the field, so all three states are reset and a grip on
    // the old place follows.
    return setDefinitionPoint(pointEntity->definitionPoint());
}

// Two-point parameters

KoDbBlock2PtParameter::KoDbBlock2PtParameter(KoDbImpObject* imp) : KoDbBlockParameter(imp) {}

KoDbBlock2PtParameter::~KoDbBlock2PtParameter() = default;

KoGePoint3d KoDbBlock2PtParameter::basePoint() const
{
    assertReadEnabled();
    return impOf(this)->basePoint;
}

KoGePoint3d KoDbBlock2PtParameter::endPoint() const
{
    assertReadEnabled();
    return impOf(this)->endPoint;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    impOf(this)->basePoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setEndPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    impOf(this)->endPoint = point;
    return Tarn::eOk;
}

namespace {

double pointsAngle(const KoGePoint3d& base, const KoGePoint3d& end, const KoGeVector3d& normal)
{
    // The direction runs from base to end, so swapping the points turns the angle by half a
    // circle.
    return planeAngle(end - base, normal);
}

} // namespace

double KoDbBlock2PtParameter::distance() const
{
    assertReadEnabled();
    // Measured between the current points at each call and not stored. Differences in z count
    // here, while the angle ignores them.
    return impOf(this)->basePoint.distanceTo(impOf(this)->endPoint);
}

double KoDbBlock2PtParameter::angle() const
{
    assertReadEnabled();
    const KoDbImpBlock2PtParameter* imp = impOf(this);
    return pointsAngle(imp->basePoint, imp->endPoint, imp->normal);
}

KoDbBlock2PtParameter::ParameterBaseLocation KoDbBlock2PtParameter::baseLocation() const
{
    assertReadEnabled();
    return static_cast<ParameterBaseLocation>(impOf(this)->baseLocation);
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setBaseLocation(ParameterBaseLocation location)
{
    assertWriteEnabled();
    impOf(this)->baseLocation = location;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlock2PtParameter::updatedBasePoint() const
{
    assertReadEnabled();
    return impOf(this)->updatedBasePoint;
}

KoGePoint3d KoDbBlock2PtParameter::updatedEndPoint() const
{
    assertReadEnabled();
    return impOf(this)->updatedEndPoint;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setUpdatedBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    impOf(this)->updatedBasePoint = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setUpdatedEndPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    impOf(this)->updatedEndPoint = point;
    return Tarn::eOk;
}

double KoDbBlock2PtParameter::updatedDistance() const
{
    assertReadEnabled();
    return impOf(this)->updatedBasePoint.distanceTo(impOf(this)->updatedEndPoint);
}

double KoDbBlock2PtParameter::updatedAngle() const
{
    assertReadEnabled();
    const KoDbImpBlock2PtParameter* imp = impOf(this);
    // Uses the stored normal, as angle does, so the current and updated angles can be compared.
    return pointsAngle(imp->updatedBasePoint, imp->updatedEndPoint, imp->normal);
}

KoGePoint3d KoDbBlock2PtParameter::definitionBasePoint() const
{
    assertReadEnabled();
    return impOf(this)->definitionBasePoint;
}

KoGePoint3d KoDbBlock2PtParameter::definitionEndPoint() const
{
    assertReadEnabled();
    return impOf(this)->definitionEndPoint;
}

namespace {

enum class Moved { kBase, kEnd };

// Common path for moving either end of the definition. It sets all three states of that end,
// leaves the other end alone and then lets the affected grips follow.
Tarn::ErrorStatus setDefinitionEnd(KoDbBlock2PtParameter* parameter, KoDbImpBlock2PtParameter* imp, Moved moved,
                                   const KoGePoint3d& point, bool check)
{
    KoGePoint3d& own = moved == Moved::kBase ? imp->definitionBasePoint : imp->definitionEndPoint;
    const KoGePoint3d& other = moved == Moved::kBase ? imp->definitionEndPoint : imp->definitionBasePoint;
    // The two ends must not coincide when the caller asks for the check. The comparison is exact,
    // without tolerance, and happens before anything is changed.
    if (check && point.x == other.x && point.y == other.y && point.z == other.z)
        return Tarn::eMustBePositive;
    // Copied before the assignment below, because own refers to one of these two fields. The old
    // places of the grips are worked out from the copies.
    const KoGePoint3d oldBase = imp->definitionBasePoint;
    const KoGePoint3d oldEnd = imp->definitionEndPoint;
    own = point;
    if (moved == Moved::kBase)
        imp->basePoint = imp->updatedBasePoint = point;
    else
        imp->endPoint = imp->updatedEndPoint = point;
    using Component = KoDbBlockParameter::ParameterComponent;
    // Besides the grip of the moved end, the two corner grips are looked at, since their places
    // are derived from both points. The grip of the other end is not listed because that end does
    // not move.
    const Component following[] = {moved == Moved::kBase ? KoDbBlockParameter::kBase : KoDbBlockParameter::kEnd,
                                   KoDbBlockParameter::kBaseXEndY, KoDbBlockParameter::kEndXBaseY};
    for (const Component component : following) {
        const std::uint32_t gripId = imp->gripIds[static_cast<std::size_t>(component)];
        if (gripId == 0)
            continue;
        const Tarn::ErrorStatus status =
            followGrip(parameter, gripId, componentPlace(component, oldBase, oldEnd),
                       componentPlace(component, imp->definitionBasePoint, imp->definitionEndPoint), imp->transforming);
        // Stops at the first grip that cannot be moved. The points have already been set by then.
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbBlock2PtParameter::setDefinitionBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    return setDefinitionEnd(this, impOf(this), Moved::kBase, point, true);
}

// Accepts a base equal to the end. That is needed when both ends are moved one after the other:
// shifting the line from (0, 0) to (4, 0) by 4 along x puts the base on the old end for a moment,
// which the checked setter would refuse.
Tarn::ErrorStatus KoDbBlock2PtParameter::setDefinitionBasePointUnchecked(const KoGePoint3d& point)
{
    assertWriteEnabled();
    return setDefinitionEnd(this, impOf(this), Moved::kBase, point, false);
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setDefinitionEndPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    return setDefinitionEnd(this, impOf(this), Moved::kEnd, point, true);
}

double KoDbBlock2PtParameter::definitionDistance() const
{
    assertReadEnabled();
    return impOf(this)->definitionBasePoint.distanceTo(impOf(this)->definitionEndPoint);
}

double KoDbBlock2PtParameter::definitionAngle() const
{
    assertReadEnabled();
    const KoDbImpBlock2PtParameter* imp = impOf(this);
    // Uses a fixed downward normal instead of the stored one, so the definition angle does not
    // depend on how the reference's normal is set.
    return pointsAngle(imp->definitionBasePoint, imp->definitionEndPoint, KoGeVector3d(0.0, 0.0, -1.0));
}

KoGeVector3d KoDbBlock2PtParameter::normal() const
{
    assertReadEnabled();
    return impOf(this)->normal;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::getAssociatedGrip(ParameterComponent component, KoDbBlockGrip** grip,
                                                           KoDb::OpenMode mode) const
{
    assertReadEnabled();
    if (!grip)
        return Tarn::eInvalidInput;
    // Tested before the component is used as an index into the four grip ids. A component outside
    // the range has no grip, and the output is set to null as openGrip would do.
    if (component < kBase || component > kEndXBaseY) {
        *grip = nullptr;
        return Tarn::eGraphNodeNotFound;
    }
    return openGrip(this, impOf(this)->gripIds[static_cast<std::size_t>(component)], grip, mode);
}

// Two-point parameters: connections, evaluation, grips, transforms, the origin property and instance data.

#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/evaluation/eval_context.h>

#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"
#include "parametric/dynblocks/whole_lists.h"

#include <cmath>
#include <memory>
#include <string_view>

using namespace kodb::dynblocks;

namespace {

using Imp = KoDbImpBlock2PtParameter;
using Component = KoDbBlockParameter::ParameterComponent;

// Gives two-point parameters their place in the evaluation graph: named connections that other
// nodes can read, four feeds through which grips deliver displacements, and the making and
// removing of those grips. During evaluation the delivered displacements are added to the settled
// points and the sums become the updated points; when the evaluation ends, the updated points
// become the settled ones. Grip ids and feeds live in the shared implementation object and have to
// change together. The functions at the end wire new grips into the graph for two-point and
// one-point parameters alike.
constexpr double kZeroLength = 1e-10;

struct TwoPointConnection
{
    std::u16string_view name; // a literal, ended by a null unit past the view
    KoDbEvalVariant::Type type;
    // A plain function pointer, so the lambdas in the table cannot capture; what they need arrives
    // as the two arguments.
    KoDbEvalVariant (*value)(const KoDbBlock2PtParameter&, const Imp&);
};

KoDbEvalVariant real(double value)
{
    return KoDbEvalVariant(value);
}

KoDbEvalVariant point(const KoGePoint3d& value)
{
    return KoDbEvalVariant(value);
}

// Lengths of 5 before and 10 after give 2. A denominator of 1e-10 or less gives 0 instead of a
// division, so a parameter whose two points coincide reports a scale of 0.
double ratio(double numerator, double denominator)
{
    return denominator <= kZeroLength ? 0.0 : numerator / denominator;
}

using P = const KoDbBlock2PtParameter&;
using I = const Imp&;

// The type column must agree with what the row's lambda returns, because getConnectionType reports
// it without computing the value. The order of the rows is the order in which getConnectionNames
// lists them.
const TwoPointConnection kTwoPointConnections[] = {
    {u"Base", KoDbEvalVariant::kPoint3d, [](P, I i) { return point(i.basePoint); }},
    {u"End", KoDbEvalVariant::kPoint3d, [](P, I i) { return point(i.endPoint); }},
    {u"UpdatedBase", KoDbEvalVariant::kPoint3d, [](P, I i) { return point(i.updatedBasePoint); }},
    {u"UpdatedEnd", KoDbEvalVariant::kPoint3d, [](P, I i) { return point(i.updatedEndPoint); }},
    {u"BaseX", KoDbEvalVariant::kReal, [](P, I i) { return real(i.basePoint.x); }},
    {u"BaseY", KoDbEvalVariant::kReal, [](P, I i) { return real(i.basePoint.y); }},
    {u"EndX", KoDbEvalVariant::kReal, [](P, I i) { return real(i.endPoint.x); }},
    {u"EndY", KoDbEvalVariant::kReal, [](P, I i) { return real(i.endPoint.y); }},
    {u"Distance", KoDbEvalVariant::kReal, [](P p, I) { return real(p.distance()); }},
    {u"Angle", KoDbEvalVariant::kReal, [](P p, I) { return real(p.angle()); }},
    {u"UpdatedBaseX", KoDbEvalVariant::kReal, [](P, I i) { return real(i.updatedBasePoint.x); }},
    {u"UpdatedBaseY", KoDbEvalVariant::kReal, [](P, I i) { return real(i.updatedBasePoint.y); }},
    {u"UpdatedEndX", KoDbEvalVariant::kReal, [](P, I i) { return real(i.updatedEndPoint.x); }},
    {u"UpdatedEndY", KoDbEvalVariant::kReal, [](P, I i) { return real(i.updatedEndPoint.y); }},
    {u"UpdatedDistance", KoDbEvalVariant::kReal, [](P p, I) { return real(p.updatedDistance()); }},
    {u"UpdatedAngle", KoDbEvalVariant::kReal, [](P p, I) { return real(p.updatedAngle()); }},
    {u"BaseXDelta", KoDbEvalVariant::kReal, [](P, I i) { return real(i.updatedBasePoint.x - i.basePoint.x); }},
    {u"BaseYDelta", KoDbEvalVariant::kReal, [](P, I i) { return real(i.updatedBasePoint.y - i.basePoint.y); }},
    {u"EndXDelta", KoDbEvalVariant::kReal, [](P, I i) { return real(i.updatedEndPoint.x - i.endPoint.x); }},
    {u"EndYDelta", KoDbEvalVariant::kReal, [](P, I i) { return real(i.updatedEndPoint.y - i.endPoint.y); }},
    {u"AngleDelta", KoDbEvalVariant::kReal, [](P p, I) { return real(p.updatedAngle() - p.angle()); }},
    {u"DistanceDelta", KoDbEvalVariant::kReal, [](P p, I) { return real(p.updatedDistance() - p.distance()); }},
    {u"Scale", KoDbEvalVariant::kReal, [](P p, I) { return real(ratio(p.updatedDistance(), p.distance())); }},
    {u"XScale", KoDbEvalVariant::kReal,
     [](P, I i) {
         return real(ratio(i.updatedEndPoint.x - i.updatedBasePoint.x, std::fabs(i.endPoint.x - i.basePoint.x)));
     }},
    {u"YScale", KoDbEvalVariant::kReal,
     [](P, I i) {
         return real(ratio(i.updatedEndPoint.y - i.updatedBasePoint.y, std::fabs(i.endPoint.y - i.basePoint.y)));
     }},
    {u"UpdatedDistanceX", KoDbEvalVariant::kReal, [](P, I i) { return real(std::fabs(i.endPoint.x - i.basePoint.x)); }},
    {u"UpdatedDistanceY", KoDbEvalVariant::kReal, [](P, I i) { return real(std::fabs(i.endPoint.y - i.basePoint.y)); }},
    {u"Normal", KoDbEvalVariant::kPoint3d,
     [](P, I i) { return point(KoGePoint3d(i.normal.x, i.normal.y, i.normal.z)); }},
    {u"Origin", KoDbEvalVariant::kPoint3d, [](P, I i) { return point(i.updatedBasePoint); }},
};

const TwoPointConnection* twoPointConnection(const KoString& name)
{
    // Evaluation asks by the names as the table spells them, which are found without folding case; no two names of
    // the table fold alike, so the first found either way is the same.
    const char16_t* spelled = name.kwszPtr();
    // A string_view must not be built from a null pointer, so a null becomes the empty text, which
    // matches no row.
    const std::u16string_view wanted(spelled ? spelled : u"");
    for (const TwoPointConnection& connection : kTwoPointConnections)
        if (wanted == connection.name)
            return &connection;
    for (const TwoPointConnection& connection : kTwoPointConnections)
        if (sameName(name, connection.name.data()))
            return &connection;
    return nullptr;
}

KoDbConnectionMap* twoPointFeed(Imp* imp, const KoString& name)
{
    // The position in this list is the index into imp->feeds, so it has to follow the order of
    // Imp::Feed that evaluate and feedsOf use. A new name here also needs a feed there.
    static const char16_t* const kFeeds[] = {u"UpdatedBaseX", u"UpdatedBaseY", u"UpdatedEndX", u"UpdatedEndY"};
    for (std::size_t i = 0; i < 4; ++i)
        if (sameName(name, kFeeds[i]))
            return &imp->feeds[i];
    return nullptr;
}

bool inGroup(const KoString& name, std::initializer_list<const char16_t*> group)
{
    for (const char16_t* member : group)
        if (sameName(name, member))
            return true;
    return false;
}

// These values depend on both points, so connectionBelongsTo counts them for whichever component
// is asked about.
bool inDistanceGroup(const KoString& name)
{
    return inGroup(name, {u"Distance", u"Angle", u"UpdatedDistance", u"UpdatedAngle", u"AngleDelta", u"DistanceDelta",
                          u"Scale", u"XScale", u"YScale"});
}

// Base and UpdatedBase stand in both the x and the y group because a whole point carries both
// coordinates; the end groups follow the same pattern.
bool inBaseX(const KoString& name)
{
    return inGroup(name, {u"Base", u"UpdatedBase", u"BaseX", u"UpdatedBaseX", u"BaseXDelta"});
}

bool inBaseY(const KoString& name)
{
    return inGroup(name, {u"Base", u"UpdatedBase", u"BaseY", u"UpdatedBaseY", u"BaseYDelta"});
}

bool inEndX(const KoString& name)
{
    return inGroup(name, {u"End", u"UpdatedEnd", u"EndX", u"UpdatedEndX", u"EndXDelta"});
}

bool inEndY(const KoString& name)
{
    return inGroup(name, {u"End", u"UpdatedEnd", u"EndY", u"UpdatedEndY", u"EndYDelta"});
}

// The feeds that a grip of the component drives: its x and its y.
std::pair<Imp::Feed, Imp::Feed> feedsOf(Component component)
{
    // The two corner components mix the points: a grip at kBaseXEndY displaced by (3,2) moves the
    // base by 3 in x and the end by 2 in y. kBase shares the final return with a value outside the
    // enumeration.
    switch (component) {
    case KoDbBlockParameter::kEnd: return {Imp::kEndX, Imp::kEndY};
    case KoDbBlockParameter::kBaseXEndY: return {Imp::kBaseX, Imp::kEndY};
    case KoDbBlockParameter::kEndXBaseY: return {Imp::kEndX, Imp::kBaseY};
    case KoDbBlockParameter::kBase: break;
    }
    return {Imp::kBaseX, Imp::kBaseY};
}

} // namespace

bool KoDbBlock2PtParameter::connectionBelongsTo(ParameterComponent component, const KoString& name)
{
    if (inDistanceGroup(name))
        return true;
    // A corner belongs to one coordinate of each point, so UpdatedEndX counts for kEnd and
    // kEndXBaseY but not for kBaseXEndY.
    switch (component) {
    case kBase: return inBaseX(name) || inBaseY(name);
    case kEnd: return inEndX(name) || inEndY(name);
    case kBaseXEndY: return inBaseX(name) || inEndY(name);
    case kEndXBaseY: return inEndX(name) || inBaseY(name);
    }
    return false;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::getConnectionNames(KoArray<KoString>& names) const
{
    kodb::dynblocks::WholeAppend add(names);
    // Stops at the first name that cannot be added; the status of the whole append tells the
    // caller.
    for (const TwoPointConnection& connection : kTwoPointConnections)
        if (!add.add(connection.name.data()))
            break;
    return add.status();
}

bool KoDbBlock2PtParameter::hasConnectionNamed(const KoString& name) const
{
    return twoPointConnection(name) != nullptr;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const
{
    const TwoPointConnection* connection = twoPointConnection(name);
    // The output is written for an unknown name too, as kNone, so the caller does not read a stale
    // type.
    type = connection ? connection->type : KoDbEvalVariant::kNone;
    return connection ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::getConnectionValue(const KoString& name, KoDbEvalVariant& value) const
{
    assertReadEnabled();
    const TwoPointConnection* connection = twoPointConnection(name);
    // An unknown name leaves the caller's value untouched.
    if (!connection)
        return Tarn::eInvalidInput;
    value = connection->value(*this, *impOf(this));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::connectTo(const KoString& name, std::uint32_t otherNodeId,
                                                   const KoString& otherName)
{
    assertWriteEnabled();
    // Just the four updated coordinates have a feed. For another name, such as Distance,
    // twoPointFeed yields null and connectFeed is given that.
    return connectFeed(this, twoPointFeed(impOf(this), name), otherNodeId, otherName);
}

Tarn::ErrorStatus KoDbBlock2PtParameter::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                        const KoString& otherName)
{
    assertWriteEnabled();
    return disconnectFeed(this, twoPointFeed(impOf(this), name), otherNodeId, otherName);
}

bool KoDbBlock2PtParameter::connectionAllowed(const KoString& name, std::uint32_t otherNodeId,
                                              const KoString& otherName) const
{
    return feedAllowed(this, twoPointFeed(impOf(this), name), otherNodeId, otherName);
}

bool KoDbBlock2PtParameter::parameterComponentHasAction(ParameterComponent component,
                                                        const KoDbBlockElement* action) const
{
    // A null action asks whether there is any action at all for the component. An action that is
    // not open for reading, or a parameter without a node, gives a plain no.
    if ((action && !action->isReadEnabled()) || nodeId() == 0)
        return false;
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForNotify) != Tarn::eOk)
        return false;
    // Edges that cannot be listed are taken as a graph that cannot be opened.
    std::vector<KoDbEvalEdgeInfo> outgoing;
    if (edgesOf(graph.get(), nodeId(), false, outgoing) != Tarn::eOk)
        return false;
    for (const KoDbEvalEdgeInfo& edge : outgoing) {
        OpenedNode node;
        if (node.open(graph.get(), edge.to(), KoDb::kForNotify) != Tarn::eOk)
            continue;
        const KoDbBlockAction* target = node.as<KoDbBlockAction>();
        // An outgoing edge is not enough: the target must be a live action that names this
        // parameter as its driver. Grips and other nodes are passed over here.
        if (!target || target->isErased() || target->drivingParameterNodeId() != nodeId())
            continue;
        // Narrows the search to the action asked about, by node id rather than by address.
        if (action && target->nodeId() != action->nodeId())
            continue;
        // These kinds count for whichever component is asked about, without comparing connection
        // names.
        if (KoDbBlockScaleAction::cast(target) || KoDbBlockArrayAction::cast(target) ||
            KoDbBlockRotateAction::cast(target) || KoDbBlockFlipAction::cast(target))
            return true;
        KoArray<KoString> names;
        (void)target->getConnectionNames(names);
        // Other actions are judged by which of this parameter's connections their inputs use. An
        // input tied to UpdatedEndX, for example, makes the answer yes for kEnd and kEndXBaseY.
        for (int i = 0; i < names.length(); ++i) {
            KoArray<KoString> connected;
            (void)target->getConnectedNames(names[i], nodeId(), connected);
            for (int j = 0; j < connected.length(); ++j)
                if (connectionBelongsTo(component, connected[j]))
                    return true;
        }
    }
    return false;
}

bool KoDbBlock2PtParameter::parameterComponentDrivesAction(ParameterComponent component,
                                                           const KoDbBlockElement* action) const
{
    return parameterComponentHasAction(component, action);
}

Tarn::ErrorStatus KoDbBlock2PtParameter::evaluate(const KoDbEvalContext*)
{
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    (void)pullChainedValues();
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    Imp* imp = impOf(this);
    std::vector<KoDbEvalEdgeInfo> incoming;
    if (const Tarn::ErrorStatus listed = liveIncomingEdges(graph.get(), nodeId(), incoming); listed != Tarn::eOk)
        return listed;
    // An empty optional means that nothing was delivered, which is not the same as a delivered
    // 0.0: a point with both its coordinates empty is not set at all.
    std::optional<double> delivered[4];
    for (std::size_t i = 0; i < 4; ++i)
        delivered[i] = deliveredValue(graph.get(), incoming, imp->feeds[i]);
    // Displacements are added to the settled point and not to the updated one, so evaluating again
    // does not add them twice. A settled base (2,3) with 5 delivered for x and nothing for y
    // becomes (7,3). The setter is used so that a kind can snap the result.
    if (delivered[Imp::kBaseX] || delivered[Imp::kBaseY])
        (void)setUpdatedBasePoint(imp->basePoint + KoGeVector3d(delivered[Imp::kBaseX].value_or(0.0),
                                                                delivered[Imp::kBaseY].value_or(0.0), 0.0));
    // Follows the base on purpose: a kind that snaps the end about the updated base, as the
    // rotation does, then uses the base just moved.
    if (delivered[Imp::kEndX] || delivered[Imp::kEndY])
        (void)setUpdatedEndPoint(imp->endPoint + KoGeVector3d(delivered[Imp::kEndX].value_or(0.0),
                                                              delivered[Imp::kEndY].value_or(0.0), 0.0));
    return Tarn::eOk;
}

void KoDbBlock2PtParameter::graphEvalEnd(bool wasActive)
{
    KoDbBlockParameter::graphEvalEnd(wasActive);
    Imp* imp = impOf(this);
    // Settles the outcome. From here the delta connections read 0, and the next evaluation
    // measures its displacements from these positions.
    imp->basePoint = imp->updatedBasePoint;
    imp->endPoint = imp->updatedEndPoint;
}

void KoDbBlock2PtParameter::adjacentNodeRemoved(std::uint32_t nodeId)
{
    Imp* imp = impOf(this);
    bool ownGrip = false;
    // An id of 0 marks an empty slot, so a removed node 0 must not be taken for a grip.
    for (const std::uint32_t id : imp->gripIds)
        ownGrip = ownGrip || (nodeId != 0 && id == nodeId);
    // The slot and the feeds are cleared together; a feed left behind would make evaluate look for
    // values from a node that is gone. The base class is told of the removal in either case.
    if (ownGrip && openedForWrite(this)) {
        for (std::uint32_t& id : imp->gripIds)
            if (id == nodeId)
                id = 0;
        for (KoDbConnectionMap& feed : imp->feeds)
            feed.erase(nodeId);
    }
    KoDbBlockParameter::adjacentNodeRemoved(nodeId);
}

void KoDbBlock2PtParameter::removedFromGraph(KoDbEvalGraph* graph)
{
    Imp* imp = impOf(this);
    // Grips go before the base class runs, because removeGripFromGraph refuses a parameter whose
    // node id is 0. Without a graph there is nothing to remove them from.
    if (graph)
        for (int component = kBase; component <= kEndXBaseY; ++component)
            if (imp->gripIds[static_cast<std::size_t>(component)] != 0)
                (void)removeGripFromGraph(graph, static_cast<ParameterComponent>(component));
    KoDbBlockParameter::removedFromGraph(graph);
}

Tarn::ErrorStatus KoDbBlock2PtParameter::removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component)
{
    if (component < kBase || component > kEndXBaseY)
        return Tarn::eInvalidInput;
    Imp* imp = impOf(this);
    // A reference to the slot itself, so the id is not a private copy.
    std::uint32_t& gripId = imp->gripIds[static_cast<std::size_t>(component)];
    if (gripId == 0)
        return Tarn::eGraphNodeNotFound;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    // A grip drives one x feed and one y feed. Both forget it before its node is removed, so
    // neither refers to a missing node.
    const auto [x, y] = feedsOf(component);
    imp->feeds[x].erase(gripId);
    imp->feeds[y].erase(gripId);
    return removeGripNode(graph, gripId);
}

Tarn::ErrorStatus KoDbBlock2PtParameter::getNumberOfGrips(std::int32_t& count) const
{
    assertReadEnabled();
    count = 0;
    for (const std::uint32_t id : impOf(this)->gripIds)
        count += id != 0 ? 1 : 0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setNumberOfGrips(std::int32_t count)
{
    assertWriteEnabled();
    struct Plan
    {
        std::int32_t count;
        std::initializer_list<ParameterComponent> add;
        std::initializer_list<ParameterComponent> remove;
    };
    // The permitted counts are 0, 1, 2 and 4; 3 finds no plan and is refused, since the corner
    // grips come as a pair. The end is the first grip to appear and the base the second, which
    // matches the dependencies in gripErased.
    static const Plan kPlans[] = {
        {0, {}, {kEnd, kBase, kBaseXEndY, kEndXBaseY}},
        {1, {kEnd}, {kBase, kBaseXEndY, kEndXBaseY}},
        {2, {kEnd, kBase}, {kBaseXEndY, kEndXBaseY}},
        {4, {kEnd, kBase, kBaseXEndY, kEndXBaseY}, {}},
    };
    const Plan* plan = nullptr;
    for (const Plan& candidate : kPlans)
        if (candidate.count == count)
            plan = &candidate;
    if (!plan)
        return Tarn::eInvalidInput;
    Imp* imp = impOf(this);
    Tarn::ErrorStatus result = Tarn::eOk;
    // Keeps the first failure while the remaining additions and removals are still attempted.
    const auto keep = [&](Tarn::ErrorStatus status) {
        if (result == Tarn::eOk)
            result = status;
    };
    // Slots already filled are skipped: going from 2 to 4 adds the two corners and leaves end and
    // base as they are.
    for (const ParameterComponent component : plan->add)
        if (imp->gripIds[static_cast<std::size_t>(component)] == 0) {
            std::uint32_t id = 0;
            keep(addGrip(component, id));
        }
    // The slot is looked at just before each removal, so a grip that went away with an earlier one
    // is not removed twice.
    for (const ParameterComponent component : plan->remove)
        if (imp->gripIds[static_cast<std::size_t>(component)] != 0)
            keep(removeGrip(component));
    return result;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::getGrips(KoArray<KoDbBlockGrip*>& grips, KoDb::OpenMode mode) const
{
    // The caller's array is emptied first, so whatever it holds afterwards was opened by this
    // call. On success the grips are handed over open, in the given mode.
    grips.setLogicalLength(0);
    for (int component = kBase; component <= kEndXBaseY; ++component) {
        if (impOf(this)->gripIds[static_cast<std::size_t>(component)] == 0)
            continue;
        KoDbBlockGrip* grip = nullptr;
        Tarn::ErrorStatus status = getAssociatedGrip(static_cast<ParameterComponent>(component), &grip, mode);
        // A negative result from append means the grip was not stored. Nobody else would close it
        // then, so it is closed at once and the failure joins the common path below.
        if (status == Tarn::eOk && grips.append(grip) < 0) {
            closeResident(grip);
            status = Tarn::eOutOfMemory;
        }
        if (status != Tarn::eOk) {
            // The grips opened so far are closed again rather than left open without a holder.
            for (int i = 0; i < grips.length(); ++i)
                closeResident(grips[i]);
            grips.setLogicalLength(0);
            return status;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::getComponentForGrip(std::uint32_t gripNodeId,
                                                             ParameterComponent& component) const
{
    if (gripNodeId == 0)
        return Tarn::eNullNodeId;
    const Imp* imp = impOf(this);
    for (std::size_t i = 0; i < 4; ++i)
        if (imp->gripIds[i] == gripNodeId) {
            // The slot index and the component value are the same number, as in the other uses of
            // gripIds. The output is left alone when no slot matches.
            component = static_cast<ParameterComponent>(i);
            return Tarn::eOk;
        }
    return Tarn::eGraphNodeNotFound;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::resetGrips()
{
    const Imp* imp = impOf(this);
    for (int component = kBase; component <= kEndXBaseY; ++component) {
        if (imp->gripIds[static_cast<std::size_t>(component)] == 0)
            continue;
        KoDbBlockGrip* grip = nullptr;
        Tarn::ErrorStatus status =
            getAssociatedGrip(static_cast<ParameterComponent>(component), &grip, KoDb::kForWrite);
        if (status != Tarn::eOk)
            return status;
        // Puts the grip where its component lies for the definition points, not for the current or
        // updated ones.
        status = placeGrip(grip, componentPlace(static_cast<ParameterComponent>(component), imp->definitionBasePoint,
                                                imp->definitionEndPoint));
        // Closed before the status is tested, so a failed placement does not leave the grip open.
        // Grips already placed stay placed.
        closeResident(grip);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::gripErased(ParameterComponent component)
{
    std::initializer_list<ParameterComponent> dependent = {};
    // An initializer_list merely points at its array. Assigning a braced list to dependent inside
    // the switch would leave it pointing at a dead temporary; these named static lists keep the
    // arrays alive.
    static constexpr std::initializer_list<ParameterComponent> kOfBase = {kBaseXEndY, kEndXBaseY};
    static constexpr std::initializer_list<ParameterComponent> kOfEnd = {kBase, kBaseXEndY, kEndXBaseY};
    static constexpr std::initializer_list<ParameterComponent> kOfCorner2 = {kEndXBaseY};
    static constexpr std::initializer_list<ParameterComponent> kOfCorner3 = {kBaseXEndY};
    // Keeps the number of grips at one that setNumberOfGrips knows. From four grips, losing a
    // corner takes the other corner and leaves 2, losing the base leaves the end alone, and losing
    // the end leaves none.
    switch (component) {
    case kBase: dependent = kOfBase; break;
    case kEnd: dependent = kOfEnd; break;
    case kBaseXEndY: dependent = kOfCorner2; break;
    case kEndXBaseY: dependent = kOfCorner3; break;
    }
    for (const ParameterComponent other : dependent)
        if (impOf(this)->gripIds[static_cast<std::size_t>(other)] != 0)
            (void)removeGrip(other);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    Imp* imp = impOf(this);
    // Stored as they are: a kind's setters would snap them or move what follows them a second time.
    imp->updatedBasePoint.transformBy(transform);
    imp->updatedEndPoint.transformBy(transform);
    // With chained actions, or while the origin is being moved, the settled points stay behind, so
    // the move remains visible as the difference between updated and settled points. Otherwise
    // both pairs move together.
    if (!imp->chainActions && !imp->movingOrigin) {
        (void)setBasePoint(KoGePoint3d(imp->basePoint).transformBy(transform));
        (void)setEndPoint(KoGePoint3d(imp->endPoint).transformBy(transform));
    }
    // A mirror across a line in the plane leaves a normal along z unchanged although it reverses
    // the sense of turning. The normal is therefore negated, (0,0,1) to (0,0,-1), so that angles
    // measured with it follow the reversal.
    if (transform.isMirroring())
        imp->normal = -imp->normal;
    else
        imp->normal.transformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::transformDefinitionBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    Imp* imp = impOf(this);
    imp->transforming = true;
    // Computed before the base is set, so nothing the base setter does to the end point can enter
    // into it. The transforming flag covers both setters and is cleared on failure as well.
    const KoGePoint3d end = KoGePoint3d(imp->definitionEndPoint).transformBy(transform);
    Tarn::ErrorStatus status =
        setDefinitionBasePointUnchecked(KoGePoint3d(imp->definitionBasePoint).transformBy(transform));
    if (status == Tarn::eOk)
        status = setDefinitionEndPoint(end);
    imp->transforming = false;
    return status;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::getStretchPoints(KoGePoint3dArray& points) const
{
    assertReadEnabled();
    kodb::WholeAppend handed(points);
    // The order gives the indices that moveStretchPointsAt expects: 0 for the base, 1 for the end.
    handed.addAll({impOf(this)->updatedBasePoint, impOf(this)->updatedEndPoint});
    return handed.status();
}

Tarn::ErrorStatus KoDbBlock2PtParameter::moveStretchPointsAt(const KoArray<std::int32_t>& indices,
                                                             const KoGeVector3d& offset)
{
    assertWriteEnabled();
    Imp* imp = impOf(this);
    for (int i = 0; i < indices.length(); ++i) {
        // Indices are checked one by one as they are used, so points named before a bad index have
        // already moved when the call returns eInvalidInput.
        if (indices[i] != 0 && indices[i] != 1)
            return Tarn::eInvalidInput;
        const bool base = indices[i] == 0;
        (base ? imp->updatedBasePoint : imp->updatedEndPoint) += offset;
        // Moving the settled point as well keeps the deltas unchanged. With chained actions it
        // stays, so an offset of (4,0) on the base shows up as 4 more in BaseXDelta.
        if (!imp->chainActions)
            (base ? imp->basePoint : imp->endPoint) += offset;
    }
    return Tarn::eOk;
}

// The origin property

void KoDbBlock2PtParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    std::int32_t grips = 0;
    (void)getNumberOfGrips(grips);
    KoDbBlkParamPropertyDescriptor origin;
    origin.name = u"Origin";
    origin.connectionName = u"Origin";
    origin.type = KoDbEvalVariant::kPoint3d;
    // Uses the same limit of two grips as setPropertyValue, so a property shown as writable is not
    // turned down there for its number of grips.
    origin.readOnly = grips < 2;
    origin.visible = false;
    descriptors.append(origin);
}

Tarn::ErrorStatus KoDbBlock2PtParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d&,
                                                          KoDbEvalVariant& value) const
{
    if (!sameName(name, u"Origin"))
        return Tarn::eKeyNotFound;
    return getConnectionValue(u"Origin", value);
}

Tarn::ErrorStatus KoDbBlock2PtParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                          const KoDbEvalVariant& value)
{
    if (!sameName(name, u"Origin"))
        return Tarn::eKeyNotFound;
    if (value.type() != KoDbEvalVariant::kPoint3d)
        return Tarn::eInvalidInput;
    std::int32_t grips = 0;
    (void)getNumberOfGrips(grips);
    if (grips < 2)
        return Tarn::eSetFailed;
    assertWriteEnabled();
    Imp* imp = impOf(this);
    // The value is taken back through the inverse of the transform, so that it can be compared
    // with the stored updated base point.
    const KoGePoint3d target = KoGePoint3d(value.x(), value.y(), value.z()).transformBy(transform.inverse());
    const bool wasMoving = imp->movingOrigin;
    // The flag makes transformBy leave the settled points alone. With the updated base at (1,1)
    // and a target of (4,5), both updated points shift by (3,4). The earlier flag value is put
    // back afterwards, so a call made while the flag is already set does not clear it.
    imp->movingOrigin = true;
    const Tarn::ErrorStatus status = transformBy(KoGeMatrix3d::translation(target - imp->updatedBasePoint));
    imp->movingOrigin = wasMoving;
    return status;
}

// Instance data and the authoring entity

bool KoDbBlock2PtParameter::hasInstanceData() const
{
    return true;
}

namespace {

// The normal came into instance data with this maintenance release of version 25.
constexpr std::uint32_t kNormalAfter = 70;

} // namespace

Tarn::ErrorStatus KoDbBlock2PtParameter::saveInstanceData(resbuf*& chain) const
{
    Tarn::ErrorStatus status = KoDbBlockParameter::saveInstanceData(chain);
    if (status != Tarn::eOk || !chain)
        return status;
    const Imp* imp = impOf(this);
    // Three entries follow the base class's own: base, end and normal, filed as points of the same
    // type. loadInstanceData relies on this order.
    status = appendPoint(chain, KoDbEvalVariant::kPoint2d, imp->basePoint);
    if (status == Tarn::eOk)
        status = appendPoint(chain, KoDbEvalVariant::kPoint2d, imp->endPoint);
    if (status == Tarn::eOk)
        status =
            appendPoint(chain, KoDbEvalVariant::kPoint2d, KoGePoint3d(imp->normal.x, imp->normal.y, imp->normal.z));
    return status;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    Tarn::ErrorStatus status = KoDbBlockParameter::loadInstanceData(chain, isNewest);
    if (status != Tarn::eOk)
        return status;
    Imp* imp = impOf(this);
    // The saved points arrive as the updated ones; whether they also become the settled points is
    // decided at the end.
    status = takePoint(chain, KoDbEvalVariant::kPoint2d, imp->updatedBasePoint);
    if (status == Tarn::eOk)
        status = takePoint(chain, KoDbEvalVariant::kPoint2d, imp->updatedEndPoint);
    // Data from before the normal was added lacks the third entry, so none is asked for and the
    // present normal stays.
    if (status == Tarn::eOk && instanceNewerThan(this, kNormalAfter)) {
        KoGePoint3d normal;
        status = takePoint(chain, KoDbEvalVariant::kPoint2d, normal);
        if (status == Tarn::eOk)
            imp->normal = KoGeVector3d(normal.x, normal.y, normal.z);
    }
    // Just the newest data settles the points. For other data the settled points keep their place
    // and the difference from the updated ones remains.
    if (status == Tarn::eOk && isNewest) {
        imp->basePoint = imp->updatedBasePoint;
        imp->endPoint = imp->updatedEndPoint;
    }
    return status;
}

Tarn::ErrorStatus KoDbBlock2PtParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    // The class is checked before anything is copied, so an entity of another kind changes
    // nothing. After that each step runs only if the one before succeeded.
    const auto* pointsEntity = KoDbBlock2PtParameterEntity::cast(entity);
    if (!pointsEntity)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlockParameter::sync(entity);
    if (status == Tarn::eOk)
        status = setDefinitionBasePoint(pointsEntity->definitionBasePoint());
    if (status == Tarn::eOk)
        status = setDefinitionEndPoint(pointsEntity->definitionEndPoint());
    if (status == Tarn::eOk)
        status = setBaseLocation(pointsEntity->baseLocation());
    return status;
}

// Grips made by the kinds

namespace kodb::dynblocks {

std::pair<const char16_t*, const char16_t*> feedNamesOf(KoDbBlockParameter::ParameterComponent component)
{
    // Must give the same pairs as feedsOf: wireGrip connects through these names, and
    // removeGripFromGraph erases through those indices.
    switch (component) {
    case KoDbBlockParameter::kEnd: return {u"UpdatedEndX", u"UpdatedEndY"};
    case KoDbBlockParameter::kBaseXEndY: return {u"UpdatedBaseX", u"UpdatedEndY"};
    case KoDbBlockParameter::kEndXBaseY: return {u"UpdatedEndX", u"UpdatedBaseY"};
    case KoDbBlockParameter::kBase: break;
    }
    return {u"UpdatedBaseX", u"UpdatedBaseY"};
}

bool loadingInstanceData(const KoDbEvalContext* context)
{
    constexpr std::uintptr_t kLoading = 1;
    // The context may be null, so it is tested before being dereferenced; without one the answer
    // is no.
    return context && kodbHasEvalMode(*context, kLoading);
}

namespace {

// Adds the grip to the parameter's graph, ties its inputs to the two feeds and the feeds to its displacements.
Tarn::ErrorStatus wireGrip(KoDbBlockParameter* parameter, KoDbBlockGrip* grip, const char16_t* xName,
                           const char16_t* yName, const std::function<Tarn::ErrorStatus(KoDbBlockGrip*)>& handOver,
                           std::uint32_t& id)
{
    // Holds the grip until the graph accepts it. A graph that does not open, or a failed addNode,
    // therefore deletes the grip.
    std::unique_ptr<KoDbBlockGrip> owned(grip);
    {
        // The inner block closes the graph before the connections are made.
        OpenedGraph graph;
        Tarn::ErrorStatus status = graph.open(parameter, KoDb::kForWrite);
        if (status != Tarn::eOk)
            return status;
        status = graph->addNode(grip, id);
        if (status != Tarn::eOk)
            return status;
        (void)owned.release();
    }
    // The grip opens the parameter by its id while it connects.
    const bool resident = !parameter->objectId().isNull() && parameter->isWriteEnabled();
    Tarn::ErrorStatus status = Tarn::eOk;
    for (const auto& [input, feed] : {std::pair{u"X", xName}, std::pair{u"Y", yName}}) {
        if (resident)
            (void)parameter->downgradeOpen();
        // The parameter is lowered to read access around this call and raised again before the
        // status is looked at. Thus a failed connection also leaves it open for writing, which
        // connectTo asserts further down.
        status = grip->connectTo(input, parameter->nodeId(), feed);
        if (resident)
            (void)parameter->upgradeOpen();
        if (status != Tarn::eOk)
            break;
    }
    if (status == Tarn::eOk)
        status = handOver(grip);
    // Reached on success and on failure, so the grip does not stay open. The opposite direction
    // follows: each feed of the parameter is connected to the matching displacement of the grip.
    closeResident(grip);
    if (status == Tarn::eOk)
        status = parameter->connectTo(xName, id, u"DisplacementX");
    if (status == Tarn::eOk)
        status = parameter->connectTo(yName, id, u"DisplacementY");
    return status;
}

} // namespace

Tarn::ErrorStatus addTwoPointGrip(KoDbBlock2PtParameter* parameter, KoDbBlockParameter::ParameterComponent component,
                                  KoDbBlockGrip* grip, const std::function<Tarn::ErrorStatus(KoDbBlockGrip*)>& handOver,
                                  std::uint32_t& gripNodeId)
{
    // Takes the grip over at once, so both refusals below delete it and the caller never has to.
    std::unique_ptr<KoDbBlockGrip> owned(grip);
    KoDbImpBlock2PtParameter* imp = impOf(parameter);
    if (imp->gripIds[static_cast<std::size_t>(component)] != 0)
        return Tarn::eGraphNodeAlreadyExists;
    if (parameter->nodeId() == 0)
        return Tarn::eNullNodeId;
    const auto [xName, yName] = feedNamesOf(component);
    std::uint32_t id = 0;
    const Tarn::ErrorStatus status = wireGrip(parameter, owned.release(), xName, yName, handOver, id);
    if (status != Tarn::eOk)
        return status;
    // Recorded after the wiring has succeeded in full; until then the slot reads as empty and the
    // caller's output is untouched.
    imp->gripIds[static_cast<std::size_t>(component)] = id;
    gripNodeId = id;
    return Tarn::eOk;
}

// Wires the grip one way for values: its inputs read UpdatedX and UpdatedY, but the parameter is
// not connected to the grip's displacements as wireGrip does. An edge from grip to parameter is
// added instead.
Tarn::ErrorStatus addStateGrip(KoDbBlock1PtParameter* parameter, KoDbBlockGrip* grip,
                               const std::function<Tarn::ErrorStatus(KoDbBlockGrip*)>& handOver,
                               std::uint32_t& gripNodeId)
{
    std::unique_ptr<KoDbBlockGrip> owned(grip);
    KoDbImpBlock1PtParameter* imp = impOf(parameter);
    if (imp->gripId != 0)
        return Tarn::eGraphNodeAlreadyExists;
    if (parameter->nodeId() == 0)
        return Tarn::eNullNodeId;
    std::uint32_t id = 0;
    {
        OpenedGraph graph;
        Tarn::ErrorStatus status = graph.open(parameter, KoDb::kForWrite);
        if (status == Tarn::eOk)
            status = graph->addNode(grip, id);
        if (status != Tarn::eOk)
            return status;
        (void)owned.release();
        // An edge that exists already serves the purpose and is not a failure. For other errors
        // the grip is closed but not deleted, as it has been released to the graph by then.
        status = graph->addEdge(id, parameter->nodeId());
        if (status != Tarn::eOk && status != Tarn::eGraphEdgeAlreadyExists) {
            closeResident(grip);
            return status;
        }
    }
    const bool resident = !parameter->objectId().isNull() && parameter->isWriteEnabled();
    Tarn::ErrorStatus status = Tarn::eOk;
    for (const auto& [input, own] : {std::pair{u"X", u"UpdatedX"}, std::pair{u"Y", u"UpdatedY"}}) {
        // Same lowering and raising of the access as in wireGrip, for a parameter that lives in a
        // database and is open for writing.
        if (resident)
            (void)parameter->downgradeOpen();
        status = grip->connectTo(input, parameter->nodeId(), own);
        if (resident)
            (void)parameter->upgradeOpen();
        if (status != Tarn::eOk)
            break;
    }
    if (status == Tarn::eOk)
        status = handOver(grip);
    // The slot and the output are filled only after the hand-over has succeeded; the grip is
    // closed either way.
    if (status == Tarn::eOk) {
        imp->gripId = id;
        gripNodeId = id;
    }
    closeResident(grip);
    return status;
}

Tarn::ErrorStatus removeStateGrip(KoDbBlock1PtParameter* parameter, KoDbEvalGraph* graph,
                                  KoDbBlockParameter::ParameterComponent component)
{
    if (component != KoDbBlockParameter::kBase)
        return Tarn::eInvalidInput;
    KoDbImpBlock1PtParameter* imp = impOf(parameter);
    if (imp->gripId == 0)
        return Tarn::eGraphNodeNotFound;
    if (parameter->nodeId() == 0)
        return Tarn::eNullNodeId;
    const std::uint32_t id = imp->gripId;
    KoDbObject* node = nullptr;
    Tarn::ErrorStatus status = graph->getNode(id, KoDb::kForWrite, node);
    if (status != Tarn::eOk)
        return status;
    // Cleared before the node is removed, so code that runs during the removal finds no grip here.
    // If the removal fails the id is put back, and parameter and graph agree again.
    imp->gripId = 0;
    status = graph->removeNode(id);
    if (status != Tarn::eOk) {
        // A node with a null object id is deleted and must not be touched again, hence the return
        // before closeResident. A node in a database is erased and then closed.
        imp->gripId = id;
    } else if (node->objectId().isNull()) {
        // A graph outside a database owns its nodes only while they are in it.
        delete node;
        return status;
    } else {
        (void)node->erase();
    }
    closeResident(node);
    return status;
}

Tarn::ErrorStatus addOnePointGrip(KoDbBlock1PtParameter* parameter, KoDbBlockGrip* grip,
                                  const std::function<Tarn::ErrorStatus(KoDbBlockGrip*)>& handOver,
                                  std::uint32_t& gripNodeId)
{
    std::unique_ptr<KoDbBlockGrip> owned(grip);
    KoDbImpBlock1PtParameter* imp = impOf(parameter);
    if (imp->gripId != 0)
        return Tarn::eGraphNodeAlreadyExists;
    if (parameter->nodeId() == 0)
        return Tarn::eNullNodeId;
    std::uint32_t id = 0;
    // wireGrip takes ownership here, and the id is stored once it reports eOk. Unlike
    // addStateGrip, this makes the grip's displacements feed the parameter's UpdatedX and
    // UpdatedY.
    const Tarn::ErrorStatus status = wireGrip(parameter, owned.release(), u"UpdatedX", u"UpdatedY", handOver, id);
    if (status != Tarn::eOk)
        return status;
    imp->gripId = id;
    gripNodeId = id;
    return Tarn::eOk;
}

} // namespace kodb::dynblocks

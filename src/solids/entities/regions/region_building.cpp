// Regions from curves: each curve becomes a wire of the modeler; a closed planar one is a loop by itself, open ones
// join in the region graph, whose loops are walked out one by one. Each loop is covered by one region.

#include <kodb/blocks/records/block_services.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/classes/rx_set.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/region.h>

#include "database/objects/object_imp.h"
#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/modeler_base/modeler_calls.h"
#include "foundation/formatting/messages.h"
#include "runtime/classes/imp_set.h"
#include "solids/entities/messages.h"
#include "solids/entities/profile_conversion.h"
#include "solids/entities/regions/region_building.h"
#include "solids/entities/regions/region_graph.h"
#include "solids/modeler/entity_bodies.h"
#include "solids/modeler/modeler_wrappers.h"

#include <array>
#include <atomic>
#include <cmath>
#include <memory>

namespace kodb {
namespace {

constexpr double kCoplanar = 0.99999999999999;

/// Tells the host's application that work on one entity of a set begins, and, when it goes, that it ends.
class EntityWork
{
public:
    explicit EntityWork(const KoDbEntity* entity) : mEntity(entity)
    {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        mApplication = host ? host->applicationObject() : nullptr;
        if (mApplication)
            mApplication->entityWorkBegins(mEntity);
    }
    ~EntityWork()
    {
        if (mApplication)
            mApplication->entityWorkEnds(mEntity);
    }
    EntityWork(const EntityWork&) = delete;
    EntityWork& operator=(const EntityWork&) = delete;

private:
    const KoDbEntity* mEntity;
    KoDbHostApplication* mApplication = nullptr;
};

// Thread rule: set by any thread that builds regions for the programming interface, and never cleared by it; atomic
// so that a builder on another thread reads a whole value.
std::atomic<std::int32_t> gCalledFromApi{0};

ENTITY* asEntity(BODY* body)
{
    return reinterpret_cast<ENTITY*>(body);
}

// The modeler curves of what an entity gives: a free curve is its own one, a wire body gives its edges in order.
// The list owns what it holds.
struct CurveWire
{
    CurveWire() = default;
    explicit CurveWire(ENTITY* held) : wire(held) {}
    CurveWire(const CurveWire&) = delete;
    CurveWire& operator=(const CurveWire&) = delete;
    ENTITY* wire = nullptr;
    ~CurveWire()
    {
        if (wire)
            (void)modelerDeleteEntity(wire);
    }
};

// The tangent and bending of a curve at a parameter, by unit length along it.
void tangentAndBend(const KoDbCurve& curve, double param, KoGeVector3d& tangent, KoGeVector3d& bend)
{
    KoGeVector3d first;
    KoGeVector3d second;
    tangent = bend = KoGeVector3d();
    if (curve.getFirstDeriv(param, first) != Tarn::eOk || first.length() == 0.0)
        return;
    const double speed = first.length();
    tangent = first / speed;
    if (curve.getSecondDeriv(param, second) == Tarn::eOk)
        bend = (second - tangent * second.dotProduct(tangent)) / (speed * speed);
}

// The curvature at both ends as the modeler's own curve has it: of the first and last edge of a wire, or of a free
// curve over its range. What the modeler cannot give stays as the entity's derivatives gave it.
void modelerEndBends(ENTITY* source, KoGeVector3d& startBend, KoGeVector3d& endBend)
{
    EDGE* first = nullptr;
    EDGE* last = nullptr;
    double from = 0.0;
    double to = 0.0;
    ENTITY* startCurve = source;
    ENTITY* endCurve = source;
    if (getWirePathEndEdges(reinterpret_cast<BODY*>(source), first, last, from, to) == Tarn::eOk) {
        startCurve = reinterpret_cast<ENTITY*>(first);
        endCurve = reinterpret_cast<ENTITY*>(last);
    } else {
        modelerGetCurveParams(source, from, to);
    }
    double curvature[3] = {0.0, 0.0, 0.0};
    if (modelerEvalCurveCurvature(startCurve, from, curvature) == Tarn::eOk)
        startBend = KoGeVector3d(curvature[0], curvature[1], curvature[2]);
    if (modelerEvalCurveCurvature(endCurve, to, curvature) == Tarn::eOk)
        endBend = KoGeVector3d(curvature[0], curvature[1], curvature[2]);
}

// The two directed edges of an open curve.
void addOpenEdges(RegionGraph& graph, const KoDbCurve& curve, ENTITY* source, std::int32_t origin)
{
    double startParam = 0.0;
    double endParam = 0.0;
    (void)curve.getStartParam(startParam);
    (void)curve.getEndParam(endParam);
    auto forward = std::make_unique<RegionGraphEdge>();
    forward->source = source;
    forward->origin = origin;
    (void)curve.getStartPoint(forward->startPoint);
    (void)curve.getEndPoint(forward->endPoint);
    tangentAndBend(curve, startParam, forward->startTangent, forward->startBend);
    tangentAndBend(curve, endParam, forward->endTangent, forward->endBend);
    modelerEndBends(source, forward->startBend, forward->endBend);
    auto backward = std::make_unique<RegionGraphEdge>();
    backward->source = source;
    backward->origin = origin;
    backward->reversed = true;
    backward->startPoint = forward->endPoint;
    backward->endPoint = forward->startPoint;
    backward->startTangent = -forward->endTangent;
    backward->endTangent = -forward->startTangent;
    backward->startBend = forward->endBend;
    backward->endBend = forward->startBend;
    forward->twin = backward.get();
    backward->twin = forward.get();
    graph.edges.push_back(std::move(forward));
    graph.edges.push_back(std::move(backward));
}

// A closed curve's own wire: a copy of a wire body, or the wire of a free curve.
ENTITY* closedCurveWire(ENTITY* curve)
{
    ENTITY* wire = nullptr;
    if (modelerWireFromCurve(curve, wire, 0) != Tarn::eOk || !wire)
        (void)modelerCopyEntity(curve, wire, true);
    return wire;
}

// The edges that a modeler entity of a curve brings to a loop: a free curve itself, a wire its edges.
void appendEdgesOf(ENTITY* entity, Darray& edges)
{
    if (modelerGetWireEdges(reinterpret_cast<BODY*>(entity), edges, 0) != Tarn::eOk)
        (void)edges.add(entity);
}

} // namespace

Tarn::ErrorStatus createRegionFromLoop(Darray& loopEdges, bool singleClosedCurve, const KoGeVector3d& curveNormal,
                                       KoDbRegion*& region, LoopErrorStatus& loopStatus)
{
    region = nullptr;
    loopStatus = LoopErrorStatus::kNone;
    BODY* wire = nullptr;
    if (modelerWireFromEdges(loopEdges, wire) != Tarn::eOk || !wire) {
        loopStatus = LoopErrorStatus::kJoinFailure;
        return Tarn::eGeneralModelingFailure;
    }
    return createRegionFromWire(wire, singleClosedCurve, curveNormal, region, loopStatus);
}

Tarn::ErrorStatus createRegionFromWire(BODY* wire, bool singleClosedCurve, const KoGeVector3d& curveNormal,
                                       KoDbRegion*& region, LoopErrorStatus& loopStatus)
{
    region = nullptr;
    loopStatus = LoopErrorStatus::kNone;
    CurveWire owned(asEntity(wire));
    if (!wire) {
        loopStatus = LoopErrorStatus::kJoinFailure;
        return Tarn::eGeneralModelingFailure;
    }
    WireLoopStatus crossing = WireLoopStatus::kNone;
    if (const Tarn::ErrorStatus status = wireSelfIntersects(wire, crossing); status != Tarn::eOk)
        return status;
    if (crossing != WireLoopStatus::kNone) {
        loopStatus = static_cast<LoopErrorStatus>(crossing);
        return Tarn::eGeneralModelingFailure;
    }
    if (const Tarn::ErrorStatus status = modelerMakeRegionFromWire(wire, 0); status != Tarn::eOk) {
        if (status == Tarn::eGeneralModelingFailure)
            loopStatus = LoopErrorStatus::kModelerFailure;
        return status;
    }
    double area = 0.0;
    if (!isRegion(asEntity(wire)) || modelerGetArea(asEntity(wire), area) != Tarn::eOk || area <= modelerResabs()) {
        loopStatus = LoopErrorStatus::kNotRegion;
        return Tarn::eGeneralModelingFailure;
    }
    KoGePoint3d point;
    KoGeVector3d normal;
    if (modelerGetRegionPlane(wire, point, normal) != Tarn::eOk) {
        loopStatus = LoopErrorStatus::kModelerFailure;
        return Tarn::eGeneralModelingFailure;
    }
    // The region faces up in the UCS; a single closed curve out of the UCS's plane faces its own way.
    const double world[3] = {normal.x, normal.y, normal.z};
    double user[3] = {0.0, 0.0, 0.0};
    cvwtuv(world, user);
    double sign = user[2];
    if (singleClosedCurve && std::abs(user[2]) < 0.9999999) {
        sign = normal.dotProduct(curveNormal);
    } else if (sign * sign <= 1e-14) {
        sign = user[1] * user[1] > 1e-14 ? user[1] : user[0];
    }
    if (sign < 0.0 && modelerReverseRegionNormal(wire) != Tarn::eOk) {
        loopStatus = LoopErrorStatus::kModelerFailure;
        return Tarn::eGeneralModelingFailure;
    }
    auto* made = new KoDbRegion;
    if (const Tarn::ErrorStatus status = made->setBody(wire); status != Tarn::eOk) {
        delete made;
        loopStatus = LoopErrorStatus::kNotRegion;
        return status;
    }
    owned.wire = nullptr;
    region = made;
    return Tarn::eOk;
}

void reportRegionCreation(std::int32_t, const std::array<std::int32_t, 7>& counts, const char16_t* singular,
                          const char16_t* plural)
{
    if (counts[0] <= 0)
        return;
    const auto noun = [&](std::int32_t count) { return count == 1 ? singular : plural; };
    (void)aprintf(messageText(msg::regionsCreated), counts[0], noun(counts[0]));
    const std::array<std::pair<MessageId, std::int32_t>, 5> lines = {{
        {msg::regionsFromLoopKinds1And2, counts[1] + counts[2]},
        {msg::regionsFromLoopKind3, counts[3]},
        {msg::regionsFromLoopKind4, counts[4]},
        {msg::regionsFromLoopKind5, counts[5]},
        {msg::regionsFromLoopKind6, counts[6]},
    }};
    for (const auto& [message, count] : lines)
        if (count > 0)
            (void)aprintf(messageText(message), count, noun(count));
}

namespace {

void printNormal(const KoGeVector3d& normal)
{
    (void)aprintf(messageText(msg::regionCurvesNotCoplanar), normal.x, normal.y, normal.z);
}

// The plane that the ends of the straight curves span decides for them: on one line they must lie in the plane of
// the planar curves, or, with none, they bound nothing; otherwise their plane must be that of the planar curves, or
// becomes it. clearOpen says that no graph is to be built.
Tarn::ErrorStatus settleLinearCurves(const std::vector<KoGePoint3d>& ends, bool report, KoGeVector3d& reference,
                                     bool& haveReference, bool& clearOpen)
{
    clearOpen = false;
    const double tolerance = KoGeContext::gTol.equalPoint();
    const KoGePoint3d& origin = ends[0];
    const KoGeVector3d direction = (ends[1] - ends[0]).normal();
    KoGeVector3d normal;
    double widest = 0.0;
    for (const KoGePoint3d& point : ends) {
        const KoGeVector3d across = direction.crossProduct(point - origin);
        if (across.length() > widest) {
            widest = across.length();
            normal = across;
        }
    }
    if (widest <= tolerance) {
        if (haveReference) {
            if (std::abs(direction.dotProduct(reference)) > 1e-7)
                return Tarn::eDegenerateGeometry;
            return Tarn::eOk;
        }
        // Printed whether a report was asked or not.
        (void)aprintf(messageText(msg::regionCurvesOnOneLine));
        clearOpen = true;
        return Tarn::eOk;
    }
    normal.normalize();
    for (const KoGePoint3d& point : ends)
        if (std::abs(normal.dotProduct(point - origin)) > tolerance) {
            if (report)
                printNormal(haveReference ? reference : normal);
            return Tarn::eNonCoplanarGeometry;
        }
    if (!haveReference) {
        reference = normal;
        haveReference = true;
    } else if (std::abs(normal.dotProduct(reference)) < 0.9999999) {
        if (report)
            printNormal(reference);
        return Tarn::eNonCoplanarGeometry;
    }
    return Tarn::eOk;
}

// A curve that went into a region, when region building is not the programming interface's: with the drawing's
// delete-used-objects setting on it is erased, on a locked layer too. A curve the caller holds open keeps its open.
void eraseUsedSource(const KoDbEntity* source)
{
    KoDbDatabase* database = source ? source->database() : nullptr;
    if (isCalledFromApi() || !database || source->objectId().isNull() || database->delUsedObj() == 0)
        return;
    auto* entity = const_cast<KoDbEntity*>(source);
    if (entity->isWriteEnabled()) {
        (void)entity->erase();
        return;
    }
    if (entity->isReadEnabled()) {
        Tarn::ErrorStatus upgraded = entity->imp()->upgradeOpen(false);
        if (upgraded == Tarn::eOnLockedLayer)
            upgraded = entity->imp()->upgradeOpen(true);
        if (upgraded != Tarn::eOk)
            return;
        (void)entity->erase();
        (void)entity->downgradeOpen();
        return;
    }
    KoDbObject* opened = nullptr;
    if (kodbOpenObjectOnLockedLayerForWrite(opened, source->objectId(), nullptr) != Tarn::eOk)
        return;
    (void)opened->erase();
    (void)opened->close();
}

const char16_t* nounOf(std::int32_t count, MessageId singular, MessageId plural)
{
    return messageText(count == 1 ? singular : plural);
}

} // namespace

void setIsCalledFromApi(std::int32_t flag)
{
    gCalledFromApi = flag;
}

bool isCalledFromApi()
{
    return gCalledFromApi != 0;
}

Tarn::ErrorStatus createRegionsFromEntities(const std::vector<const KoDbEntity*>& entities, bool report,
                                            std::vector<KoDbRegion*>& regions,
                                            std::vector<const KoDbEntity*>* usedSources)
{
    RegionGraph graph;
    std::vector<std::unique_ptr<CurveWire>> wires;
    std::vector<ENTITY*> closed;
    std::vector<KoGeVector3d> closedNormals;
    std::vector<std::size_t> closedOrigins;
    std::vector<KoGePoint3d> linearEnds;
    KoGeVector3d reference;
    bool haveReference = false;
    std::int32_t rejected = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::size_t i = 0; i < entities.size() && status == Tarn::eOk; ++i) {
        if (!entities[i]) {
            ++rejected;
            continue;
        }
        const EntityWork work(entities[i]);
        BODY* body = nullptr;
        double start[3];
        double end[3];
        double normalOf[3];
        std::int32_t closedFlag = 0;
        KoDb::Planarity planarity = KoDb::kNonPlanar;
        const Tarn::ErrorStatus made =
            currentEntityToWireBody(body, start, end, closedFlag, planarity, normalOf, entities[i]);
        if (made == Tarn::eDegenerateGeometry || (made == Tarn::eOk && !body)) {
            ++rejected;
            continue;
        }
        if (made != Tarn::eOk) {
            status = made;
            break;
        }
        wires.push_back(std::make_unique<CurveWire>(asEntity(body)));
        ENTITY* wire = wires.back()->wire;
        const auto* curve = KoDbCurve::cast(entities[i]);
        // A wire that crosses itself, leaves its plane or is open without being a curve bounds nothing.
        if (wireCrossesItself(wire, closedFlag != 0) || planarity == KoDb::kNonPlanar || (!closedFlag && !curve)) {
            wires.pop_back();
            ++rejected;
            continue;
        }
        const KoGeVector3d normal(normalOf[0], normalOf[1], normalOf[2]);
        // Closed curves are held to the plane of the first curve as open ones are: a tilted circle is refused.
        if (planarity == KoDb::kPlanar) {
            if (!haveReference) {
                reference = normal;
                haveReference = true;
            } else if (std::abs(reference.dotProduct(normal)) < kCoplanar) {
                if (report)
                    printNormal(reference);
                status = Tarn::eNonCoplanarGeometry;
                break;
            }
        }
        if (closedFlag) {
            closed.push_back(wire);
            closedNormals.push_back(normal);
            closedOrigins.push_back(i);
            continue;
        }
        if (planarity == KoDb::kLinear) {
            linearEnds.emplace_back(start[0], start[1], start[2]);
            linearEnds.emplace_back(end[0], end[1], end[2]);
        }
        addOpenEdges(graph, *curve, wire, static_cast<std::int32_t>(i));
    }
    if (report && rejected > 0)
        (void)aprintf(messageText(msg::regionEntitiesRejected), rejected,
                      nounOf(rejected, msg::regionEntityNoun, msg::regionEntityNounPlural));
    if (status == Tarn::eOk && !linearEnds.empty()) {
        bool clearOpen = false;
        status = settleLinearCurves(linearEnds, report, reference, haveReference, clearOpen);
        if (clearOpen)
            graph.edges.clear();
    }
    if (status != Tarn::eOk)
        return status;

    // The loops: each closed curve by itself, then those walked out of the graph.
    struct Loop
    {
        ENTITY* closedWire = nullptr;
        KoGeVector3d normal;
        std::vector<ENTITY*> edges;
        bool single = false;
        /// A loop of one graph edge whose ends meet: a closed curve, which faces its own way.
        bool closedEdge = false;
        /// The input curves the loop runs along.
        std::vector<std::size_t> origins;
    };
    std::vector<Loop> loops;
    for (std::size_t i = 0; i < closed.size(); ++i)
        loops.push_back(Loop{closed[i], closedNormals[i], {}, true, false, {closedOrigins[i]}});
    if (!graph.edges.empty() && buildGraphFromEdges(graph) == Tarn::eOk) {
        std::int32_t loopCounter = 0;
        // The whole graph is pruned once; after that only the chains that a loop's going may leave dangling.
        std::vector<RegionGraphEdge*> candidates;
        bool whole = true;
        while (pruneRegionGraph(graph, whole ? nullptr : &candidates)) {
            whole = false;
            std::vector<RegionGraphEdge*> loop;
            std::vector<RegionGraphVertex*> branches;
            bool single = false;
            if (extractLoopFromGraph(graph.edges.front().get(), haveReference ? &reference : nullptr, loop, single,
                                     branches, loopCounter) != Tarn::eOk) {
                // The walk may have taken edges before it stopped: the whole graph is pruned again.
                graph.edges.front()->flags |= RegionGraphEdge::kUsed;
                whole = true;
                (void)removeDeletedComponents(graph);
                continue;
            }
            // The loop is covered from the curves its edges run along; the curves go with the loop.
            Darray edges;
            for (RegionGraphEdge* edge : loop) {
                appendEdgesOf(edge->source, edges);
                if (edge->twin)
                    edge->twin->flags |= RegionGraphEdge::kUsed;
            }
            Loop found{nullptr, reference, {}, single, loop.size() == 1 && isClosedEdge(*loop.front()), {}};
            for (RegionGraphEdge* edge : loop)
                if (edge->origin >= 0)
                    found.origins.push_back(static_cast<std::size_t>(edge->origin));
            for (std::int32_t k = 0; k < edges.length(); ++k)
                found.edges.push_back(static_cast<ENTITY*>(edges[k]));
            loops.push_back(std::move(found));
            // The loop's vertices go when its edges do: what hangs from them is taken first.
            std::vector<RegionGraphEdge*> gone = loop;
            for (RegionGraphEdge* edge : loop)
                if (edge->twin)
                    gone.push_back(edge->twin);
            candidates = getEdgesAdjacentToLoop(gone);
            (void)removeDeletedComponents(graph);
        }
    }
    const auto loopCount = static_cast<std::int32_t>(loops.size());
    if (report)
        (void)aprintf(messageText(msg::regionLoopsExtracted), loopCount,
                      nounOf(loopCount, msg::regionNoun, msg::regionNounPlural));

    // A region for each loop, from the last loop to the first.
    std::array<std::int32_t, 7> counts{};
    std::int32_t failures = 0;
    std::vector<KoDbRegion*> made;
    for (auto loop = loops.rbegin(); loop != loops.rend(); ++loop) {
        KoDbRegion* region = nullptr;
        LoopErrorStatus error = LoopErrorStatus::kNone;
        if (loop->closedWire) {
            // A closed curve's own wire is the loop's: its edges need no joining again.
            error = LoopErrorStatus::kJoinFailure;
            (void)createRegionFromWire(reinterpret_cast<BODY*>(closedCurveWire(loop->closedWire)), true, loop->normal,
                                       region, error);
        } else {
            Darray edges;
            for (ENTITY* edge : loop->edges)
                (void)edges.add(edge);
            (void)createRegionFromLoop(edges, loop->closedEdge, loop->normal, region, error);
        }
        if (error != LoopErrorStatus::kNone || !region) {
            delete region;
            ++failures;
            continue;
        }
        made.push_back(region);
        ++counts[0];
        ++counts[loop->single ? kClosedCurveLoop : kJoinedCurvesLoop];
        // The curves of a loop that became a region are its sources; a closed curve's is handed out.
        for (const std::size_t origin : loop->origins) {
            if (usedSources && loop->closedWire)
                usedSources->push_back(entities[origin]);
            eraseUsedSource(entities[origin]);
        }
    }
    if (failures > 0 && report)
        reportRegionCreation(loopCount, counts, messageText(msg::regionNoun), messageText(msg::regionNounPlural));
    if (report)
        (void)aprintf(messageText(msg::regionsMade), counts[0],
                      nounOf(counts[0], msg::regionMadeNoun, msg::regionMadeNounPlural));
    // The regions are handed out in the order of their loops.
    regions.insert(regions.end(), made.rbegin(), made.rend());
    if (made.empty() || failures > 0)
        return Tarn::eInvalidInput;
    return Tarn::eOk;
}

Tarn::ErrorStatus convertEntity2Region(const KoDbEntity* entity, bool postToDatabase, bool markSource,
                                       KoDbRegion*& region)
{
    // The source is marked or not, but never erased: the call counts as the programming interface's.
    (void)markSource;
    region = nullptr;
    if (!entity)
        return Tarn::eInvalidInput;
    BODY* body = nullptr;
    double start[3];
    double end[3];
    double normalOf[3];
    std::int32_t closedFlag = 0;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    if (const Tarn::ErrorStatus made =
            currentEntityToWireBody(body, start, end, closedFlag, planarity, normalOf, entity);
        made != Tarn::eOk)
        return made;
    const CurveWire wire(asEntity(body));
    if (!body || !closedFlag || planarity != KoDb::kPlanar)
        return Tarn::eGeneralModelingFailure;
    if (wireCrossesItself(wire.wire, true))
        return Tarn::eOk;
    LoopErrorStatus error = LoopErrorStatus::kNone;
    Tarn::ErrorStatus status = createRegionFromWire(reinterpret_cast<BODY*>(closedCurveWire(wire.wire)), true,
                                                    KoGeVector3d(normalOf[0], normalOf[1], normalOf[2]), region, error);
    if (status == Tarn::eOk && !region)
        status = Tarn::eGeneralModelingFailure;
    if (status == Tarn::eOk && postToDatabase) {
        if (status = postToDb(region); status != Tarn::eOk) {
            delete region;
            region = nullptr;
        }
    }
    // Once the loop was tried, the region building counts as the programming interface's, made or not.
    setIsCalledFromApi(1);
    return status;
}

bool kodbiNextSetEntity(const KoRxSet* set, KoRxIterator* iterator, KoDbObjectId& id, KoDbObject*& object)
{
    if (!set || !iterator || iterator->done())
        return false;
    KoDbObject* member = KoDbObject::cast(iterator->object());
    if (!member)
        return false;
    id = member->objectId();
    object = member;
    (void)iterator->next();
    return true;
}

Tarn::ErrorStatus createRegionsFromEntities(const KoRxSet* entities, bool report, std::vector<KoDbRegion*>& regions,
                                            std::vector<const KoDbEntity*>* usedSources)
{
    std::vector<const KoDbEntity*> curves;
    if (entities) {
        const std::unique_ptr<KoRxIterator> walk(entities->newIterator());
        KoDbObjectId id;
        KoDbObject* object = nullptr;
        while (kodbiNextSetEntity(entities, walk.get(), id, object))
            curves.push_back(KoDbEntity::cast(object));
    }
    return createRegionsFromEntities(curves, report, regions, usedSources);
}

} // namespace kodb

Tarn::ErrorStatus KoDbRegion::createFromCurves(const KoArray<void*>& curveSegments, KoArray<void*>& regions)
{
    if (curveSegments.isEmpty())
        return Tarn::eInvalidInput;
    // The set holds every curve given, in order; it does not own them.
    KoRxImpSet curves;
    for (std::int32_t i = 0; i < curveSegments.length(); ++i)
        if (curveSegments[i])
            curves.append(static_cast<KoRxObject*>(curveSegments[i]));
    std::vector<KoDbRegion*> made;
    // Curves given through the interface are the caller's to keep; the mark is not taken back.
    kodb::setIsCalledFromApi(1);
    const Tarn::ErrorStatus status = kodb::createRegionsFromEntities(&curves, false, made);
    for (KoDbRegion* region : made)
        regions.append(region);
    return status;
}

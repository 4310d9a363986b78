// The base of the primitive nodes: the modeler's caches of the body, evaluation of one node by itself, access to
// the parts of the body, drawing, and the rule that keeps a primitive's transform free of scaling.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/history/grip_app_data.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_subents.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "foundation/basics/whole_append.h"
#include "solids/history/history_graph.h"
#include "solids/history/primitives/primitive_support.h"
#include "solids/modeler/modeler_wrappers.h"

#include <cmath>
#include <utility>

using namespace kodb::history;

// Keeps a primitive's body together with two caches, a display cache and a sub-entity map, and
// uses them to draw the body, find its parts and give their markers. The caches are refreshed when
// the body changes, is evaluated or moves, and the lookups of parts give nothing without a body
// and a map. Scaling is taken out of the transform and returned as a factor for the lengths.
// Filing follows the base class, and only the ztx form adds a marker.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbShPrimitive, KoDbShHistoryNode)

KoDbImpShPrimitive::~KoDbImpShPrimitive()
{
    // Either cache may never have been made, so each is released only when present.
    if (displayCache)
        (void)kodb::modelerReleaseDisplayCache(displayCache);
    if (subentMap)
        (void)kodb::modelerReleaseSubentMap(subentMap);
}

KoDbShPrimitive::KoDbShPrimitive(KoDbImpObject* imp) : KoDbShHistoryNode(imp) {}

KoDbShPrimitive::~KoDbShPrimitive() = default;

namespace {

// Gives a non-const implementation object even for a const node, which is how the const methods
// below can add to the grip data the node keeps.
KoDbImpShPrimitive* primitiveImp(const KoDbShPrimitive* node)
{
    return impAs<KoDbImpShPrimitive>(node);
}

ENTITY* asEntity(BODY* body)
{
    return reinterpret_cast<ENTITY*>(body);
}

// Makes the caches that drawing needs when they are missing: an empty sub-entity map, since only a change of
// the body builds it from the body.
bool ensureCaches(KoDbImpShPrimitive& imp)
{
    if (!imp.displayCache)
        (void)kodb::modelerCreateDisplayCache(imp.displayCache);
    if (!imp.subentMap)
        imp.subentMap = kodb::modelerCreateSubentMap();
    // False when either cache could not be made; the callers then draw nothing.
    return imp.displayCache && imp.subentMap;
}

// A new display cache and sub-entity map, released again unless the node takes them.
struct NewCaches
{
    NewCaches() = default;
    NewCaches(const NewCaches&) = delete;
    NewCaches& operator=(const NewCaches&) = delete;
    ~NewCaches()
    {
        if (cache)
            (void)kodb::modelerReleaseDisplayCache(cache);
        if (map)
            (void)kodb::modelerReleaseSubentMap(map);
    }

    // A pointer still set at destruction is released. Taking one with std::exchange leaves null
    // here, so the node becomes its only owner.
    void* cache = nullptr;
    void* map = nullptr;
};

} // namespace

BODY* KoDbShPrimitive::bodyForTaking()
{
    return copyOfModelerBody(bodyForSharing());
}

// What the refresh takes is had before the caches held change, so that one that finds no memory leaves them as they
// were, fit for the body they were made for.
void KoDbShPrimitive::modified()
{
    KoDbImpShPrimitive* imp = primitiveImp(this);
    NewCaches built;
    if (!imp->displayCache)
        (void)kodb::modelerCreateDisplayCache(built.cache);
    // With a body the map is always rebuilt, since the old one describes the body before the
    // change. Without a body a held map can be emptied in place, so a new one is made only when
    // there is none.
    if (imp->body)
        built.map = kodb::modelerBuildSubentMap(imp->body);
    else if (!imp->subentMap)
        built.map = kodb::modelerCreateSubentMap();
    if (imp->displayCache)
        (void)kodb::modelerClearDisplayCache(imp->displayCache);
    else
        imp->displayCache = std::exchange(built.cache, nullptr);
    if (imp->body) {
        if (imp->subentMap)
            (void)kodb::modelerReleaseSubentMap(imp->subentMap);
        // The old map is released before its pointer is overwritten, and the exchange keeps built
        // from releasing the new map at the end.
        imp->subentMap = std::exchange(built.map, nullptr);
    } else if (imp->subentMap) {
        (void)kodb::modelerResetSubentMap(imp->subentMap);
    } else {
        imp->subentMap = std::exchange(built.map, nullptr);
    }
}

// Evaluates this node by itself, with a context into which only the cancel entry is put here, and
// then remakes the caches from the body the node holds afterwards. The status of the evaluation is
// returned only after that, so a failed evaluation does not skip the refresh.
Tarn::ErrorStatus KoDbShPrimitive::synch()
{
    if (!fullModeler())
        return Tarn::eOk;
    // The context gets the address of this flag, so the flag must live until evaluate() has
    // returned.
    bool cancel = false;
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(kCancelKey, &cancel));
    const Tarn::ErrorStatus status = evaluate(&context);
    KoDbImpShPrimitive* imp = primitiveImp(this);
    if (imp->subentMap)
        (void)kodb::modelerReleaseSubentMap(imp->subentMap);
    if (imp->body) {
        imp->subentMap = kodb::modelerBuildSubentMap(imp->body);
        if (imp->displayCache)
            (void)kodb::modelerReleaseDisplayCache(imp->displayCache);
        (void)kodb::modelerCreateDisplayCache(imp->displayCache);
    }
    return status;
}

// The caches are refreshed as modified() does, but what that takes is had before the body moves: a map built from
// the body before its move serves it after, the body being the same. A move that finds no memory for them, or whose
// record or body fails, leaves the node's body, caches and fields as they were.
Tarn::ErrorStatus KoDbShPrimitive::transformBy(const KoGeMatrix3d& transform)
{
    KoDbImpShPrimitive* imp = primitiveImp(this);
    NewCaches built;
    if (!imp->displayCache)
        (void)kodb::modelerCreateDisplayCache(built.cache);
    // Moving back after a failed move keeps the map that move built from the same body.
    const bool keepMap = imp->body && imp->subentMap && movingNodesBack();
    // A body needs a map built from it unless the held one is kept; without a body an empty map is
    // needed only when none is held.
    if (imp->body && !keepMap)
        built.map = kodb::modelerBuildSubentMap(imp->body);
    else if (!imp->body && !imp->subentMap)
        built.map = kodb::modelerCreateSubentMap();
    // On failure built goes out of scope and releases what was made for the refresh; the held
    // caches have not been touched yet.
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::transformBy(transform); status != Tarn::eOk)
        return status;
    if (imp->displayCache)
        (void)kodb::modelerClearDisplayCache(imp->displayCache);
    else
        imp->displayCache = std::exchange(built.cache, nullptr);
    // Without a body the held map is emptied. With a body it gives way to the new map, or stays as
    // it is when keepMap is set. A node with neither body nor map takes the empty one.
    if (!imp->body && imp->subentMap) {
        (void)kodb::modelerResetSubentMap(imp->subentMap);
    } else if (!keepMap) {
        if (imp->subentMap)
            (void)kodb::modelerReleaseSubentMap(imp->subentMap);
        imp->subentMap = std::exchange(built.map, nullptr);
    }
    return Tarn::eOk;
}

// Passes the body to the sub-entity manager under this node's step and then refreshes the caches.
// A step of 0 returns eOk with the caches untouched. The refresh reads the body held by the node,
// not the argument.
Tarn::ErrorStatus KoDbShPrimitive::nameBodySubents(BODY* body)
{
    const std::uint32_t step = stepId();
    if (step == 0)
        return Tarn::eOk;
    {
        // The access object ends with this scope, before modified() runs.
        ManagerAccess manager(openPersSubentManager(this, KoDb::kForWrite));
        if (!manager.get())
            return Tarn::eNullObjectPointer;
        manager->reevaluatePrimitive(step, body);
    }
    modified();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShPrimitive::getGripEntityUCS(const KoArray<void*>* appData, KoGeVector3d& normal,
                                                    KoGePoint3d& origin, KoGeVector3d& xAxis) const
{
    if (!appData)
        return Tarn::eInvalidInput;
    const std::int32_t count = appData->length();
    // The number of grips decides: 1 or 2 give the node's own frame, 0 and 4 are eNotApplicable,
    // and 3 or more than 4 are eInvalidInput.
    if (count == 0 || count == 4)
        return Tarn::eNotApplicable;
    if (count > 2)
        return Tarn::eInvalidInput;
    KoGeVector3d yAxis;
    transform().getCoordSystem(origin, xAxis, yAxis, normal);
    return Tarn::eOk;
}

// Grip records hold bare pointers to data owned by these lists, so the lists are cleared only once
// the matching status says the grips or dimensions are done. Other statuses change nothing.
void KoDbShPrimitive::gripStatus(std::int32_t status)
{
    if (status == kGripsDone) {
        primitiveImp(this)->grips.clear();
        primitiveImp(this)->genericGrips.clear();
    } else if (status == kDimensionsDone)
        primitiveImp(this)->dimensions.clear();
}

Tarn::ErrorStatus KoDbShPrimitive::addGenericGripPoint(KoArray<KoDbGripData*>& grips, const KoGeMatrix3d& transform,
                                                       const KoGePoint3d& point, const KoGePoint3d& secondPoint,
                                                       std::uint32_t gripIndex) const
{
    // The record gets a bare pointer and the node's list the ownership, so the data lives on after
    // this call, until gripStatus() clears genericGrips or the node goes.
    auto data = std::make_unique<ShGenericGripAppData>();
    data->nodeId = nodeId();
    data->gripIndex = gripIndex;
    data->transform = transform;
    data->point = point;
    data->secondPoint = secondPoint;
    (void)grips.append(new KoDbGripData(point, data.get()));
    primitiveImp(this)->genericGrips.push_back(std::move(data));
    return Tarn::eOk;
}

// The parts of the body.

ENTITY* KoDbShPrimitive::acisSubentPtr(const KoDbSubentId& id) const
{
    const KoDbImpShPrimitive* imp = primitiveImp(this);
    // Only a complex id is accepted, and its primitive index is stripped before the lookup because
    // the map covers this one body. By contrast, subentPtr() passes its id on as it came.
    if (!KoDbShHistory::isComplexIndex(id) || !imp->body || !imp->subentMap)
        return nullptr;
    KoDbSubentId plain = id;
    KoDbShHistory::stripPrimitiveIndex(plain);
    return kodb::modelerSubentOfId(imp->subentMap, asEntity(imp->body), plain);
}

KoDbSubentId KoDbShPrimitive::acisSubentId(ENTITY* entity) const
{
    // A null entity, or a node without body or map, gives this starting value: kSubentOfClass with
    // index 0.
    KoDbSubentId id(KoDb::kSubentOfClass, 0);
    const KoDbImpShPrimitive* imp = primitiveImp(this);
    if (entity && imp->body && imp->subentMap)
        (void)kodb::modelerSubentIdOf(imp->subentMap, asEntity(imp->body), entity, id);
    return id;
}

KoDbEntity* KoDbShPrimitive::subentPtr(const KoDbSubentId& id) const
{
    const KoDbImpShPrimitive* imp = primitiveImp(this);
    if (!imp->displayCache || !imp->subentMap || !imp->body)
        return nullptr;
    ENTITY* part = kodb::modelerSubentOfId(imp->subentMap, asEntity(imp->body), id);
    // The part is copied and the copy converted, so the entity handed out is not made from the
    // node's own body.
    ENTITY* copy = nullptr;
    if (!part || kodb::modelerCopyEntity(part, copy, true) != Tarn::eOk || !copy)
        return nullptr;
    return acisEntity2KoDbEntity(true, copy, true, false, nullptr, false);
}

ENTITY* KoDbShPrimitive::getEntityAtGsMarker(std::uint64_t marker) const
{
    const auto value = static_cast<std::int64_t>(marker);
    const KoDbImpShPrimitive* imp = primitiveImp(this);
    if (!kodb::modelerIsGsMarker(value) || !imp->body || !imp->subentMap)
        return nullptr;
    // The marker carries both the kind and the number of the part, and each kind has its own
    // decoder. A kind other than face, edge or vertex gives null.
    std::int32_t index = 0;
    const auto type = static_cast<KoDb::SubentType>(kodb::modelerGsMarkerType(value));
    switch (type) {
    case KoDb::kSubentFace: index = kodb::modelerGsMarkerFaceIndex(value); break;
    case KoDb::kSubentEdge: index = kodb::modelerGsMarkerEdgeIndex(value); break;
    case KoDb::kSubentVertex: index = kodb::modelerGsMarkerVertexIndex(value); break;
    default: return nullptr;
    }
    return kodb::modelerSubentOfId(imp->subentMap, asEntity(imp->body), KoDbSubentId(type, index));
}

// Hands over the held pointers themselves, so they must not be used after modified(), synch() or
// transformBy() has replaced the map.
void KoDbShPrimitive::resolve(KoDbShSubents& subents) const
{
    const KoDbImpShPrimitive* imp = primitiveImp(this);
    subents.setResolved(imp->body, imp->subentMap);
}

namespace {

std::int64_t markerOf(const KoDbSubentId& id, std::int32_t primitiveIndex)
{
    // The low 24 bits number the part, so 0x02000005 becomes 5; the primitive index is taken from
    // the argument instead.
    const auto index = static_cast<std::int32_t>(id.index() & 0xFFFFFF);
    switch (id.type()) {
    case KoDb::kSubentFace: return kodb::modelerFaceIndexToGsMarker(index, primitiveIndex);
    case KoDb::kSubentEdge: return kodb::modelerEdgeIndexToGsMarker(index, primitiveIndex);
    case KoDb::kSubentVertex: return kodb::modelerVertexIndexToGsMarker(index, primitiveIndex);
    default: return 0;
    }
}

// Appends the marker of every part of a type that the map knows: none for a map that was not built from the body.
void appendAllMarkers(const KoDbImpShPrimitive& imp, KoDb::SubentType type, std::int32_t primitiveIndex,
                      kodb::WholeAppend<std::int64_t>& markers)
{
    const auto kind = static_cast<std::uint32_t>(type);
    // The walk is started anew for each kind, and an id of type kSubentNone marks its end.
    kodb::modelerStartSubentWalk(imp.subentMap, kind);
    for (KoDbSubentId id = kodb::modelerNextSubent(imp.subentMap, kind); id.type() != KoDb::kSubentNone;
         id = kodb::modelerNextSubent(imp.subentMap, kind))
        (void)markers.add(markerOf(id, primitiveIndex));
}

} // namespace

Tarn::ErrorStatus KoDbShPrimitive::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                            KoArray<std::int64_t>& markers,
                                                            std::int32_t primitiveIndex) const
{
    const KoDbImpShPrimitive* imp = primitiveImp(this);
    if (!imp->displayCache || !imp->subentMap || !imp->body)
        return Tarn::eInvalidInput;
    const KoDbSubentId& id = path.subentId();
    // Every marker, or none: a part left out would stay unhighlighted.
    kodb::WholeAppend listed(markers);
    switch (id.type()) {
    case KoDb::kSubentOfClass:
        appendAllMarkers(*imp, KoDb::kSubentFace, primitiveIndex, listed);
        appendAllMarkers(*imp, KoDb::kSubentEdge, primitiveIndex, listed);
        appendAllMarkers(*imp, KoDb::kSubentVertex, primitiveIndex, listed);
        break;
    case KoDb::kSubentFace: {
        (void)listed.add(markerOf(id, primitiveIndex));
        // The lookup in acisSubentPtr() wants an id with a primitive index. Stripping first keeps
        // an index already in the path's id from mixing with the new one.
        KoDbSubentId folded = id;
        KoDbShHistory::stripPrimitiveIndex(folded);
        KoDbShHistory::addPrimitiveIndex(folded, primitiveIndex);
        ENTITY* face = acisSubentPtr(folded);
        Darray edges;
        const Tarn::ErrorStatus listedEdges =
            face ? kodb::getAllFaceEdges(reinterpret_cast<FACE*>(face), edges, 0) : Tarn::eInvalidInput;
        // Edges the modeler could not list for want of memory would leave the face's outline unhighlighted.
        if (listedEdges == Tarn::eOutOfMemory) {
            // Takes back the face's own marker as well, so the caller's list is as it came.
            listed.undo();
            return Tarn::eOutOfMemory;
        }
        // When there is no such face, or the listing fails for another reason than memory, the
        // face's own marker stays listed and the call can still give eOk.
        if (listedEdges == Tarn::eOk)
            for (std::int32_t i = 0; i < edges.length(); ++i)
                (void)listed.add(markerOf(acisSubentId(static_cast<ENTITY*>(edges[i])), primitiveIndex));
        break;
    }
    case KoDb::kSubentEdge:
    case KoDb::kSubentVertex: (void)listed.add(markerOf(id, primitiveIndex)); break;
    default: break;
    }
    // The results of add() above are dropped, so a refused marker is noticed here. A path of
    // another type lists nothing and gives eOk.
    return listed.whole() ? Tarn::eOk : Tarn::eOutOfMemory;
}

// Drawing.

bool KoDbShPrimitive::worldDraw(KoGiWorldDraw* draw, std::int32_t flags)
{
    KoDbImpShPrimitive* imp = primitiveImp(this);
    // No body means nothing to draw and counts as done, while a missing cache or database gives
    // false.
    if (!imp->body)
        return true;
    if (!ensureCaches(*imp))
        return false;
    KoDbDatabase* database = imp->workingDatabase();
    if (!database)
        return false;
    (void)kodb::modelerDrawBody(imp->body, draw, imp->color.entityColor(), database->globalMaterial(),
                                imp->displayCache, imp->subentMap, flags, database);
    return true;
}

void KoDbShPrimitive::viewportDraw(KoGiViewportDraw* draw, std::int32_t flags)
{
    KoDbImpShPrimitive* imp = primitiveImp(this);
    if (!imp->body)
        return;
    // The host's working database is preferred here and the node's own is the fallback;
    // worldDraw() asks only the node.
    KoDbDatabase* database = nullptr;
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        database = host->workingDatabase();
    if (!database)
        database = imp->workingDatabase();
    // The tests run from left to right, so caches are made here only when the database asks for
    // silhouettes.
    if (!database || !database->dispSilh() || !ensureCaches(*imp))
        return;
    (void)kodb::modelerDrawSilhouettes(imp->body, draw, imp->color.entityColor(), imp->displayCache, flags,
                                       this->database());
}

// The scale rule.

namespace kodb::history {

namespace {

// The scale along an axis is the length of its matrix column. A quarter turn about Z with a factor
// of 2 has the columns (0, 2, 0), (-2, 0, 0) and (0, 0, 2), so the diagonal becomes 2, 2, 2.
// Lengths have no sign, so a plain mirror counts as no scaling.
KoGeMatrix3d scalingOf(const KoGeMatrix3d& matrix)
{
    KoGeMatrix3d scaling;
    for (unsigned int column = 0; column < 3; ++column)
        scaling(column, column) = std::hypot(matrix(0, column), matrix(1, column), matrix(2, column));
    return scaling;
}

} // namespace

// Gives one factor for lengths, taken from the X column, and changes nothing. Scaling equal to
// identity within the tolerance of isEqualTo gives exactly 1.0, so rounding in a plain rotation
// does not creep into the sizes.
double lengthFactor(const KoGeMatrix3d& matrix)
{
    const KoGeMatrix3d scaling = scalingOf(matrix);
    return scaling.isEqualTo(KoGeMatrix3d::kIdentity) ? 1.0 : scaling(0, 0);
}

// Applies the matrix to the node but keeps its scale out of the transform. The caller must
// multiply the node's sizes by the returned factor, or the scaling is lost.
double takeScaleOutOfTransform(KoDbShPrimitive& node, const KoGeMatrix3d& matrix)
{
    const KoGeMatrix3d scaling = scalingOf(matrix);
    KoDbImpShHistoryNode* imp = impOf(&node);
    if (scaling.isEqualTo(KoGeMatrix3d::kIdentity)) {
        imp->transform = matrix * imp->transform;
        return 1.0;
    }
    // The inverse stands on the right, so it acts in the node's own coordinates and leaves the
    // position alone. A factor of 2 about the origin, on an unturned node at (3, 0, 0), gives unit
    // axes at (6, 0, 0) and returns 2.
    imp->transform = matrix * imp->transform * scaling.inverse();
    return scaling(0, 0);
}

} // namespace kodb::history

// Filing: the base's, and the marker of this class between it and the class's own data.

Tarn::ErrorStatus KoDbShPrimitive::zsfOutFields(KoDbZsfFiler* filer) const
{
    // This class has no data of its own in the zsf form, and no marker is written there.
    return KoDbShHistoryNode::zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbShPrimitive::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    return KoDbShHistoryNode::zsfInFields(filer);
}

Tarn::ErrorStatus KoDbShPrimitive::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    // The marker comes after the base's data, which is where ztxInFields() looks for it.
    return filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShPrimitive");
}

Tarn::ErrorStatus KoDbShPrimitive::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // The base must read first because its data stand before the marker; when it fails, the marker
    // is not looked for.
    if (KoDbShHistoryNode::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShPrimitive"))
        return filer->filerStatus();
    return Tarn::eOk;
}

// This destructor and those below are declared in their classes and defaulted here, so the code
// that destroys the members is generated in this source.
BoxAppData::~BoxAppData() = default;

PyramidAppData::~PyramidAppData() = default;

ConeAppData::~ConeAppData() = default;

TorusAppData::~TorusAppData() = default;

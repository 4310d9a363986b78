// Geometry dependencies: the persistent name of a sub-entity, the cache of its geometry, and the reading and
// writing of that geometry through the entity's protocol.

#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/assoc/evaluation_callback.h>
#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_id_pe.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dependencies/dependency_imp.h"

using namespace kodb::assoc;

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbAssocGeomDependency, KoDbAssocDependency,
                                           .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = kClassMaintenance,
                                           .proxyFlags = kClassProxyFlags, .ztxName = u"KODBASSOCGEOMDEPENDENCY",
                                           .appName = u"KoDbAssocGeomDependency")

namespace kodb::assoc {

void SubentGeometryCache::clear()
{
    kind = 0;
    vertices.clear();
    edges.clear();
}

std::int32_t SubentGeometryCache::count() const
{
    return static_cast<std::int32_t>(kind == KoDb::kSubentVertex ? vertices.size() : edges.size());
}

} // namespace kodb::assoc

namespace {

KoDbAssocPersSubentIdPE* protocolOf(const KoDbEntity* entity)
{
    return entity ? static_cast<KoDbAssocPersSubentIdPE*>(entity->queryX(KoDbAssocPersSubentIdPE::desc())) : nullptr;
}

using EntityAccess = DependentAccess<KoDbEntity>;

// Fills the cache with the current geometry of the sub-entities; a failure leaves it empty.
void fillCache(SubentGeometryCache& cache, const KoDbEntity* entity, const KoArray<KoDbSubentId>& ids)
{
    cache.clear();
    KoDbAssocPersSubentIdPE* protocol = protocolOf(entity);
    if (!protocol || ids.isEmpty())
        return;
    const auto kind = static_cast<std::uint32_t>(ids[0].type());
    for (const KoDbSubentId& id : ids) {
        if (kind == KoDb::kSubentVertex) {
            KoGePoint3d point;
            if (protocol->getVertexSubentityGeometry(entity, id, point) != Tarn::eOk)
                return cache.clear();
            cache.vertices.push_back(point);
        } else if (kind == KoDb::kSubentEdge) {
            KoGeCurve3d* curve = nullptr;
            if (protocol->getEdgeSubentityGeometry(entity, id, curve) != Tarn::eOk || !curve)
                return cache.clear();
            cache.edges.emplace_back(curve);
        } else {
            // Faces cannot be kept: the geometry library has no surfaces to keep them as.
            return cache.clear();
        }
    }
    cache.kind = kind;
}

// Whether the cache still holds the current geometry of the sub-entities.
bool cacheMatches(const SubentGeometryCache& cache, const KoDbEntity* entity, const KoArray<KoDbSubentId>& ids)
{
    KoDbAssocPersSubentIdPE* protocol = protocolOf(entity);
    if (cache.kind == 0 || !protocol || ids.isEmpty() || cache.kind != static_cast<std::uint32_t>(ids[0].type()) ||
        cache.count() != ids.length())
        return false;
    for (int i = 0; i < ids.length(); ++i) {
        if (cache.kind == KoDb::kSubentVertex) {
            KoGePoint3d point;
            if (protocol->getVertexSubentityGeometry(entity, ids[i], point) != Tarn::eOk ||
                !point.isEqualTo(cache.vertices[static_cast<std::size_t>(i)]))
                return false;
        } else if (cache.kind == KoDb::kSubentEdge) {
            KoGeCurve3d* curve = nullptr;
            if (protocol->getEdgeSubentityGeometry(entity, ids[i], curve) != Tarn::eOk || !curve)
                return false;
            const std::unique_ptr<KoGeCurve3d> current(curve);
            if (!current->isEqualTo(*cache.edges[static_cast<std::size_t>(i)]))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

KoDbAssocGeomDependency::KoDbAssocGeomDependency(KoDbAssocCreateImpObject /*createImpObject*/)
    : KoDbAssocDependency(new KoDbImpAssocGeomDependency(this))
{}

KoDbAssocGeomDependency::~KoDbAssocGeomDependency() = default;

KoDbImpAssocGeomDependency::~KoDbImpAssocGeomDependency() = default;

const KoDbAssocPersSubentId* KoDbAssocGeomDependency::persistentSubentId() const
{
    assertReadEnabled();
    return impOf(this)->persSubentId.get();
}

bool KoDbAssocGeomDependency::isCachingSubentityGeometry() const
{
    assertReadEnabled();
    return impOf(this)->cache != nullptr;
}

void KoDbAssocGeomDependency::setCachingSubentityGeometry(bool yesNo)
{
    KoDbImpAssocGeomDependency* imp = impOf(this);
    if (yesNo == (imp->cache != nullptr))
        return;
    assertWriteEnabled();
    if (yesNo)
        imp->cache = std::make_unique<SubentGeometryCache>();
    else
        imp->cache.reset();
}

Tarn::ErrorStatus KoDbAssocGeomDependency::setSubentity(const KoDbSubentId& transientSubentId)
{
    return impOf(this)->setSubentity(transientSubentId);
}

Tarn::ErrorStatus KoDbImpAssocGeomDependency::setSubentity(const KoDbSubentId& subentId)
{
    assertWriteEnabled(1, 1);
    persSubentId.reset();
    EntityAccess access(*dependency(), KoDb::kForRead);
    if (access.status() != Tarn::eOk)
        return access.status();
    KoDbAssocPersSubentIdPE* protocol = protocolOf(access.entity());
    if (!protocol)
        return Tarn::eNotHandled;
    persSubentId.reset(protocol->createNewPersSubent(access.entity(), subentId));
    return persSubentId ? Tarn::eOk : Tarn::eInvalidInput;
}

int KoDbAssocGeomDependency::transientSubentCount() const
{
    const KoDbImpAssocGeomDependency* imp = impOf(this);
    if (!imp->persSubentId)
        return 0;
    EntityAccess access(*this, KoDb::kForRead);
    // An entity that cannot be opened has no sub-entities to count.
    return access.status() == Tarn::eOk ? imp->persSubentId->transientSubentCount(access.entity()) : 0;
}

std::uint32_t KoDbAssocGeomDependency::subentType() const
{
    const KoDbImpAssocGeomDependency* imp = impOf(this);
    if (!imp->persSubentId)
        return 0;
    EntityAccess access(*this, KoDb::kForRead);
    return access.status() == Tarn::eOk ? imp->persSubentId->subentType(access.entity()) : 0;
}

Tarn::ErrorStatus KoDbAssocGeomDependency::getTransientSubentIds(KoArray<KoDbSubentId>& transientSubentIds) const
{
    transientSubentIds.removeAll();
    const KoDbImpAssocGeomDependency* imp = impOf(this);
    if (!imp->persSubentId)
        return Tarn::eInvalidInput;
    EntityAccess access(*this, KoDb::kForRead);
    if (access.status() != Tarn::eOk)
        return access.status();
    return imp->persSubentId->getTransientSubentIds(access.entity(), transientSubentIds);
}

// The geometry of the sub-entities

namespace {

template <class Item, class Get>
Tarn::ErrorStatus getGeometry(const KoDbAssocGeomDependency& dependency, KoArray<Item>& items, Get get)
{
    items.removeAll();
    KoArray<KoDbSubentId> ids;
    if (const Tarn::ErrorStatus status = dependency.getTransientSubentIds(ids); status != Tarn::eOk)
        return status;
    EntityAccess access(dependency, KoDb::kForRead);
    if (access.status() != Tarn::eOk)
        return access.status();
    KoDbAssocPersSubentIdPE* protocol = protocolOf(access.entity());
    if (!protocol)
        return Tarn::eNotHandled;
    KoArray<Item> found;
    // The curves made so far are the caller's only once the whole list is handed over.
    const auto failed = [&](Tarn::ErrorStatus status) {
        if constexpr (std::is_same_v<Item, KoGeCurve3d*>)
            for (KoGeCurve3d* made : found)
                delete made;
        return status;
    };
    for (const KoDbSubentId& id : ids) {
        Item item{};
        if (const Tarn::ErrorStatus status = get(*protocol, access.entity(), id, item); status != Tarn::eOk)
            return failed(status);
        if (found.append(item) < 0) {
            if constexpr (std::is_same_v<Item, KoGeCurve3d*>)
                delete item;
            return failed(Tarn::eOutOfMemory);
        }
    }
    items = found;
    if (items.length() != found.length())
        return failed(Tarn::eOutOfMemory);
    return Tarn::eOk;
}

template <class Item, class Set>
Tarn::ErrorStatus setGeometry(KoDbAssocGeomDependency& dependency, const KoArray<Item>& items, Set set)
{
    if (items.isEmpty())
        return Tarn::eInvalidInput;
    KoArray<KoDbSubentId> ids;
    if (const Tarn::ErrorStatus status = dependency.getTransientSubentIds(ids); status != Tarn::eOk)
        return status;
    if (ids.length() != items.length())
        return Tarn::eInvalidInput;
    EntityAccess access(dependency, KoDb::kForWrite);
    if (access.status() != Tarn::eOk)
        return access.status();
    KoDbAssocPersSubentIdPE* protocol = protocolOf(access.entity());
    if (!protocol)
        return Tarn::eNotHandled;
    for (int i = 0; i < ids.length(); ++i)
        if (const Tarn::ErrorStatus status = set(*protocol, access.entity(), ids[i], items[i]); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbAssocGeomDependency::getVertexSubentityGeometry(KoArray<KoGePoint3d>& vertexPositions) const
{
    return getGeometry(*this, vertexPositions,
                       [](KoDbAssocPersSubentIdPE& pe, KoDbEntity* e, const KoDbSubentId& id, KoGePoint3d& p) {
                           return pe.getVertexSubentityGeometry(e, id, p);
                       });
}

Tarn::ErrorStatus KoDbAssocGeomDependency::getEdgeSubentityGeometry(KoArray<KoGeCurve3d*>& edgeCurves) const
{
    return getGeometry(*this, edgeCurves,
                       [](KoDbAssocPersSubentIdPE& pe, KoDbEntity* e, const KoDbSubentId& id, KoGeCurve3d*& c) {
                           return pe.getEdgeSubentityGeometry(e, id, c);
                       });
}

Tarn::ErrorStatus KoDbAssocGeomDependency::getFaceSubentityGeometry(KoArray<KoGeSurface*>& faceSurfaces) const
{
    return getGeometry(*this, faceSurfaces,
                       [](KoDbAssocPersSubentIdPE& pe, KoDbEntity* e, const KoDbSubentId& id, KoGeSurface*& s) {
                           return pe.getFaceSubentityGeometry(e, id, s);
                       });
}

Tarn::ErrorStatus KoDbAssocGeomDependency::setVertexSubentityGeometry(const KoArray<KoGePoint3d>& vertexPositions)
{
    return setGeometry(*this, vertexPositions,
                       [](KoDbAssocPersSubentIdPE& pe, KoDbEntity* e, const KoDbSubentId& id, const KoGePoint3d& p) {
                           return pe.setVertexSubentityGeometry(e, id, p);
                       });
}

Tarn::ErrorStatus KoDbAssocGeomDependency::setEdgeSubentityGeometry(const KoArray<const KoGeCurve3d*>& edgeCurves)
{
    return setGeometry(*this, edgeCurves,
                       [](KoDbAssocPersSubentIdPE& pe, KoDbEntity* e, const KoDbSubentId& id, const KoGeCurve3d* c) {
                           return pe.setEdgeSubentityGeometry(e, id, c);
                       });
}

Tarn::ErrorStatus KoDbAssocGeomDependency::setFaceSubentityGeometry(const KoArray<const KoGeSurface*>& faceSurfaces)
{
    return setGeometry(*this, faceSurfaces,
                       [](KoDbAssocPersSubentIdPE& pe, KoDbEntity* e, const KoDbSubentId& id, const KoGeSurface* s) {
                           return pe.setFaceSubentityGeometry(e, id, s);
                       });
}

Tarn::ErrorStatus KoDbAssocGeomDependency::dependentOnObjectMirrored()
{
    KoDbImpAssocGeomDependency* imp = impOf(this);
    if (!imp->persSubentId || imp->persSubentId->isNull())
        return Tarn::eOk;
    EntityAccess access(*this, KoDb::kForRead);
    if (access.status() != Tarn::eOk)
        return access.status();
    assertWriteEnabled();
    return imp->persSubentId->mirror(access.entity());
}

Tarn::ErrorStatus KoDbAssocGeomDependency::redirectToAnotherSubentity(KoDbObjectId oldEntityId,
                                                                      const KoDbSubentId& oldSubentId,
                                                                      KoDbObjectId newEntityId,
                                                                      const KoDbSubentId& newSubentId)
{
    KoArray<KoDbObjectId> dependencies;
    {
        KoDbSmartObjectPointer<KoDbObject> oldEntity(oldEntityId, KoDb::kForWrite);
        if (oldEntity.status() != Tarn::eOk)
            return oldEntity.status();
        if (oldEntityId == newEntityId && oldSubentId.type() == newSubentId.type() &&
            oldSubentId.index() == newSubentId.index())
            return Tarn::eOk;
        if (const Tarn::ErrorStatus status =
                KoDbAssocDependency::getDependenciesOnObject(oldEntity.object(), true, true, dependencies);
            status != Tarn::eOk)
            return status;
    }
    for (const KoDbObjectId id : dependencies) {
        KoDbSmartObjectPointer<KoDbAssocGeomDependency> dependency(id, KoDb::kForWrite);
        if (dependency.status() != Tarn::eOk)
            continue;
        if (dependency->isActionEvaluationInProgress())
            return Tarn::eOk;
        if (kodbAssocIsErasedOrInactive(dependency->status()))
            continue;
        KoArray<KoDbSubentId> ids;
        if (dependency->getTransientSubentIds(ids) != Tarn::eOk || !ids.contains(oldSubentId))
            continue;
        if (oldEntityId != newEntityId) {
            if (const Tarn::ErrorStatus status = dependency->detachFromObject(); status != Tarn::eOk)
                return status;
            if (const Tarn::ErrorStatus status = dependency->attachToObject(newEntityId); status != Tarn::eOk)
                return status;
        }
        if (const Tarn::ErrorStatus status = dependency->setSubentity(newSubentId); status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// Evaluation and the queries of Part of the value operations

void KoDbImpAssocGeomDependency::evaluate()
{
    if (!cache) {
        KoDbImpAssocDependency::evaluate();
        return;
    }
    KoDbAssocDependency* self = dependency();
    KoDbAssocEvaluationCallback* callback = currentCallback(database());
    auto fail = [&](Tarn::ErrorStatus status) {
        if (callback) {
            KoDbSmartObjectPointer<KoDbAssocAction> action(ownerId(), KoDb::kForRead);
            callback->setEvaluationErrorStatus(action.status() == Tarn::eOk ? action.object() : nullptr, status,
                                               objectId(), nullptr, nullptr);
        }
        (void)setStatus(kAssocStatusFailed, true);
    };
    EntityAccess access(*self, KoDb::kForRead);
    if (access.status() != Tarn::eOk)
        return fail(access.status());
    if (!access.isSubstitute()) {
        assertWriteEnabled(1, 1);
        cache->clear();
        KoArray<KoDbSubentId> ids;
        if (const Tarn::ErrorStatus status = geomDependency()->getTransientSubentIds(ids); status != Tarn::eOk)
            return fail(status);
        fillCache(*cache, access.entity(), ids);
    }
    (void)setStatus(kAssocStatusUpToDate, false);
}

bool KoDbImpAssocGeomDependency::hasCachedValue() const
{
    return cache ? cache->kind != 0 : KoDbImpAssocDependency::hasCachedValue();
}

bool KoDbImpAssocGeomDependency::isRelevantChange() const
{
    if (!cache)
        return KoDbImpAssocDependency::isRelevantChange();
    KoDbAssocEvaluationCallback* callback = currentCallback(database());
    auto report = [&](Tarn::ErrorStatus status) {
        if (callback && evaluationDepth(database()) > 0) {
            KoDbSmartObjectPointer<KoDbAssocAction> action(ownerId(), KoDb::kForRead);
            callback->setEvaluationErrorStatus(action.status() == Tarn::eOk ? action.object() : nullptr, status,
                                               objectId(), publicObject(), nullptr);
        }
        return true;
    };
    EntityAccess access(*dependency(), KoDb::kForRead);
    if (access.status() != Tarn::eOk)
        return report(access.status());
    KoArray<KoDbSubentId> ids;
    if (const Tarn::ErrorStatus status = geomDependency()->getTransientSubentIds(ids); status != Tarn::eOk)
        return report(status);
    return !cacheMatches(*cache, access.entity(), ids);
}

bool KoDbImpAssocGeomDependency::isDependentOnTheSameThingAs(const KoDbAssocDependency* other) const
{
    if (!KoDbImpAssocDependency::isDependentOnTheSameThingAs(other))
        return false;
    const KoDbAssocGeomDependency* theirs = KoDbAssocGeomDependency::cast(other);
    if (!theirs || !persSubentId || !impOf(theirs)->persSubentId)
        return false;
    EntityAccess access(*dependency(), KoDb::kForRead);
    if (access.status() != Tarn::eOk)
        return false;
    return persSubentId->isEqualTo(access.entity(), impOf(theirs)->persSubentId.get());
}

bool KoDbImpAssocGeomDependency::isEqualTo(const KoDbAssocDependency* other) const
{
    if (!KoDbImpAssocDependency::isEqualTo(other))
        return false;
    const KoDbAssocGeomDependency* theirs = KoDbAssocGeomDependency::cast(other);
    const bool theyHaveOne = theirs && impOf(theirs)->persSubentId;
    return (persSubentId != nullptr) == theyHaveOne;
}

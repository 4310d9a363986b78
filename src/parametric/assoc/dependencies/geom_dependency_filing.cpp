// Filing of geometry dependencies: the persistent sub-entity id by its class, and the cache.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/parametric/assoc/pers_subent_id.h>

#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dependencies/curve_filing.h"
#include "parametric/assoc/dependencies/dependency_imp.h"
#include "parametric/assoc/ztx_items.h"

using namespace kodb::assoc;

namespace {

// Faces cannot be kept: writing a face cache with items is refused.
bool holdsFaces(const SubentGeometryCache& cache)
{
    // The decision rests on the kind alone. Both writers ask this after the kind and the count are
    // out and before the first item.
    return cache.kind == KoDb::kSubentFace;
}

} // namespace

// The record is the base class's part, a version, a flag with the id behind it, then a flag with
// the cache behind it: version, kind, count, items. zsfInFields reads exactly this order, so a
// field added or moved here must change there too. The write results are dropped because, past the
// base part, the filer's own status is what gets returned.
Tarn::ErrorStatus KoDbImpAssocGeomDependency::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocDependency::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeUInt16(kRecordVersion);
    (void)filer->writeBool(persSubentId != nullptr);
    if (persSubentId)
        (void)persSubentId->zsfOutFields(filer);
    (void)filer->writeBool(cache != nullptr);
    if (!cache)
        return filer->filerStatus();
    (void)filer->writeUInt16(kRecordVersion);
    (void)filer->writeUInt32(cache->kind);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(cache->count()));
    if (holdsFaces(*cache)) {
        // The refusal goes into the filer's status, since part of the cache record has already
        // been written and the caller must learn that the whole is unusable.
        filer->setFilerStatus(Tarn::eNotImplementedYet);
        return filer->filerStatus();
    }
    // The reader takes all `count` items as the one kind that was written. A cache must therefore
    // fill only the list that matches its kind: a point written under the edge kind would be read
    // back as a curve.
    for (const KoGePoint3d& point : cache->vertices)
        (void)filer->writePoint3d(point);
    for (const auto& curve : cache->edges)
        (void)writeCurve(filer, *curve);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpAssocGeomDependency::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocDependency::zsfInFields(filer); status != Tarn::eOk)
        return status;
    // Both members are dropped before the flags are read, so a record without an id or a cache
    // does not leave the ones from an earlier read in place.
    persSubentId.reset();
    cache.reset();
    if (const Tarn::ErrorStatus status = readRecordVersion(filer); status != Tarn::eOk)
        return status;
    bool hasId = false;
    if (filer->readBool(&hasId) != Tarn::eOk)
        return filer->filerStatus();
    if (hasId) {
        KoDbAssocPersSubentId* read = nullptr;
        const Tarn::ErrorStatus status = KoDbAssocPersSubentId::createObjectAndZsfInFields(filer, read);
        // Ownership is taken before the status is tested, so an object handed back together with
        // an error is still released.
        persSubentId.reset(read);
        if (status != Tarn::eOk)
            return status;
    }
    bool hasCache = false;
    if (filer->readBool(&hasCache) != Tarn::eOk)
        return filer->filerStatus();
    if (!hasCache)
        return Tarn::eOk;
    // From here on a failure leaves an empty cache object behind, not a null pointer.
    cache = std::make_unique<SubentGeometryCache>();
    if (const Tarn::ErrorStatus status = readRecordVersion(filer); status != Tarn::eOk)
        return status;
    std::uint32_t kind = 0;
    std::uint32_t count = 0;
    if (filer->readUInt32(&kind) != Tarn::eOk || filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The kind is unsigned here, so an upper bound is enough. An unknown kind stops the read
    // before any item is touched.
    if (kind > KoDb::kSubentVertex)
        return Tarn::eWrongSubentityType;
    // The count comes from the file: items are appended as they are read.
    for (std::uint32_t i = 0; i < count && kind != 0; ++i) {
        if (kind == KoDb::kSubentVertex) {
            KoGePoint3d point;
            if (filer->readPoint3d(&point) != Tarn::eOk)
                break;
            cache->vertices.push_back(point);
        } else if (kind == KoDb::kSubentEdge) {
            std::unique_ptr<KoGeCurve3d> curve;
            if (readCurve(filer, curve) != Tarn::eOk)
                break;
            cache->edges.push_back(std::move(curve));
        } else {
            filer->setFilerStatus(Tarn::eNotImplementedYet);
            break;
        }
    }
    // On a filer error the items read so far are dropped. If the third of five points fails, the
    // two already appended are cleared, so no partial list passes for a full one.
    if (filer->filerStatus() != Tarn::eOk) {
        cache->clear();
        return filer->filerStatus();
    }
    // The kind is stored only once the items are in; a failed read thus never puts the file's kind
    // on a cleared cache.
    cache->kind = kind;
    return Tarn::eOk;
}

// Same order of fields as the binary form, but each value carries a group code and the part opens
// with a subclass marker, which ztxInFields looks for before it reads anything of its own.
Tarn::ErrorStatus KoDbImpAssocGeomDependency::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocDependency::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kGroupSubclass, u"KoDbAssocGeomDependency");
    (void)filer->writeInt32(kGroupInt32, kRecordVersion);
    (void)filer->writeBool(kGroupBool, persSubentId != nullptr);
    if (persSubentId)
        (void)persSubentId->ztxOutFields(filer);
    (void)filer->writeBool(kGroupBool, cache != nullptr);
    if (!cache)
        return filer->filerStatus();
    (void)filer->writeInt32(kGroupInt32, kRecordVersion);
    (void)filer->writeInt32(kGroupInt32, static_cast<std::int32_t>(cache->kind));
    (void)filer->writeInt32(kGroupInt32, cache->count());
    if (holdsFaces(*cache)) {
        // The error is set on the filer and also returned, so a caller that checks either one sees
        // it.
        filer->setError(Tarn::eNotImplementedYet, u"");
        return Tarn::eNotImplementedYet;
    }
    for (const KoGePoint3d& point : cache->vertices)
        (void)filer->writePoint3d(kGroupPoint, point);
    for (const auto& curve : cache->edges)
        if (const Tarn::ErrorStatus status = writeCurve(filer, *curve); status != Tarn::eOk)
            return status;
    return filer->filerStatus();
}

// Mirrors ztxOutFields. The helpers report through their return values, so a local status, not the
// filer's, steers this method up to its end.
Tarn::ErrorStatus KoDbImpAssocGeomDependency::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbImpAssocDependency::ztxInFields(filer); status != Tarn::eOk)
        return status;
    persSubentId.reset();
    cache.reset();
    // Without the marker the id and the cache stay empty, and the result is whatever the filer
    // reports.
    if (!filer->atSubclassData(u"KoDbAssocGeomDependency"))
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = readZtxRecordVersion(filer); status != Tarn::eOk)
        return status;
    bool hasId = false;
    if (const Tarn::ErrorStatus status = readZtxBool(filer, kGroupBool, hasId); status != Tarn::eOk)
        return status;
    if (hasId) {
        KoDbAssocPersSubentId* read = nullptr;
        const Tarn::ErrorStatus status = KoDbAssocPersSubentId::createObjectAndZtxInFields(filer, read);
        persSubentId.reset(read);
        if (status != Tarn::eOk)
            return status;
    }
    bool hasCache = false;
    if (const Tarn::ErrorStatus status = readZtxBool(filer, kGroupBool, hasCache); status != Tarn::eOk)
        return status;
    if (!hasCache)
        return filer->filerStatus();
    cache = std::make_unique<SubentGeometryCache>();
    if (const Tarn::ErrorStatus status = readZtxRecordVersion(filer); status != Tarn::eOk)
        return status;
    std::int32_t kind = 0;
    std::int32_t count = 0;
    Tarn::ErrorStatus status = readZtxInt32(filer, kGroupInt32, kind);
    if (status == Tarn::eOk)
        status = readZtxInt32(filer, kGroupInt32, count);
    if (status != Tarn::eOk)
        return status;
    // The text form holds signed integers, so a negative kind has to be turned away as well; the
    // cast to unsigned below relies on that.
    if (kind < 0 || kind > KoDb::kSubentVertex)
        return Tarn::eWrongSubentityType;
    // A zero or negative count reads no items and still gives a cache of the stated kind.
    for (std::int32_t i = 0; i < count && kind != 0; ++i) {
        if (kind == KoDb::kSubentVertex) {
            resbuf item{};
            if ((status = expectZtxItem(filer, kGroupPoint, item)) != Tarn::eOk)
                break;
            // The three coordinates are taken out of the item's point array at once, as the item
            // lives only for this pass of the loop.
            cache->vertices.emplace_back(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        } else if (kind == KoDb::kSubentEdge) {
            std::unique_ptr<KoGeCurve3d> curve;
            if ((status = readCurve(filer, curve)) != Tarn::eOk)
                break;
            cache->edges.push_back(std::move(curve));
        } else {
            status = Tarn::eNotImplementedYet;
            break;
        }
    }
    // The local status is tested because the refusal of other kinds above is recorded only there,
    // not on the filer.
    if (status != Tarn::eOk) {
        cache->clear();
        return status;
    }
    cache->kind = static_cast<std::uint32_t>(kind);
    return filer->filerStatus();
}

// Adds nothing to the base class's filing, and neither do the three overrides below. The id and
// the cache are filed by the KoDbImpAssocGeomDependency methods above, so a new field belongs
// there.
Tarn::ErrorStatus KoDbAssocGeomDependency::zsfInFields(KoDbZsfFiler* filer)
{
    return KoDbAssocDependency::zsfInFields(filer);
}

Tarn::ErrorStatus KoDbAssocGeomDependency::zsfOutFields(KoDbZsfFiler* filer) const
{
    return KoDbAssocDependency::zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbAssocGeomDependency::ztxInFields(KoDbZtxFiler* filer)
{
    return KoDbAssocDependency::ztxInFields(filer);
}

Tarn::ErrorStatus KoDbAssocGeomDependency::ztxOutFields(KoDbZtxFiler* filer) const
{
    return KoDbAssocDependency::ztxOutFields(filer);
}

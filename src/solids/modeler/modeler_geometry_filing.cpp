// The filing of the bodies of solids, regions, bodies and surfaces: the record of the body and what goes with it,
// by the kind of filer.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/solids/entities/surface.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solids/modeler/stored_bodies.h"

#include <map>

namespace {

// With these filers the body travels as two addresses in memory instead of a record. The writing
// and the reading side both branch on this test, so a kind added here changes both at once.
bool carriesAddresses(KoDb::FilerType type)
{
    return type == KoDb::kCopyFiler || type == KoDb::kDeepCloneFiler || type == KoDb::kWblockCloneFiler;
}

// These kinds file the whole body and its display cache. A kind in neither set, such as
// kIdXlateFiler, files no body at all: just the base fields and, past the 2007 format, the face
// materials.
bool carriesRecord(KoDb::FilerType type)
{
    return type == KoDb::kFileFiler || type == KoDb::kUndoFiler || type == KoDb::kPageFiler;
}

std::int32_t formatVersion(KoDbZsfFiler* filer)
{
    // Both values are preset because the status of the call is dropped: a filer that does not fill
    // them in counts as one of the current format.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

bool modelerDisabled()
{
    // The flag is read by setting it and taking the previous value, so the second call has to put
    // that value back; between the two calls the modeler reads as disabled.
    const bool disabled = kodbDisableModeler(true);
    (void)kodbDisableModeler(disabled);
    return disabled;
}

// The display cache keeps wires when the drawing shows isolines or silhouettes, or the entity is a surface drawn
// with isolines of its own.
std::int32_t cacheKeepsWires(const KoDbDatabase* database, const KoRxObject* entity)
{
    if (const KoDbSurface* surface = KoDbSurface::cast(entity);
        surface && surface->uIsolineDensity() + surface->vIsolineDensity() >= 1)
        return 1;
    // Without a database there are no drawing settings to ask, and the answer is 0.
    return database && (database->isolines() != 0 || database->dispSilh()) ? 1 : 0;
}

} // namespace

// Files the base fields, then the body in the form that suits the filer, then the face materials.
// zsfInFields reads in this same order and under the same conditions, so a change here needs its
// counterpart there.
Tarn::ErrorStatus KoDbImpModelerGeometry::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpEntity::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDb::FilerType type = filer->filerType();
    KoDbDatabase* drawing = database();
    if (carriesAddresses(type)) {
        // During a copy in progress no addresses are written, and zsfInFields then reads none; if
        // the two tests differed, the reader would take other data for addresses.
        if (!mCopyInProgress) {
            (void)filer->writeAddress(objectId().stub());
            (void)filer->writeAddress(this);
        }
    } else if (carriesRecord(type)) {
        // The curves of the geometry library that a body of geometry mode holds are filed by their own classes.
        if (!modelerEnabled())
            return Tarn::eNotApplicable;
        (void)kodb::modelerSetSaveVersion(selectModelerSaveVersion(filer, true));
        // The status is kept and looked at later, so that the requested save version is cleared
        // after a failed save too and does not reach the next one.
        const Tarn::ErrorStatus saved = kodbAcisSaveEntityToZsfFiler2(filer, entity(), drawing);
        kodb::clearRequestedModelerSaveVersion();
        // An object without a display cache reports eGeneralModelingFailure here, but a failure of
        // the body's own save is returned ahead of it.
        const Tarn::ErrorStatus cached =
            mDisplayCache ? kodb::modelerWriteDisplayCache(mDisplayCache, filer,
                                                           cacheKeepsWires(drawing, publicObject()), drawing)
                          : Tarn::eGeneralModelingFailure;
        if (saved != Tarn::eOk)
            return saved;
        if (cached != Tarn::eOk)
            return cached;
    }
    if (formatVersion(filer) > KoDb::kZsf2007) {
        std::map<std::uint64_t, KoDbObjectId> materials;
        const bool allowErased = type == KoDb::kIdXlateFiler || type == KoDb::kUndoFiler;
        // An object without a body still writes its count, 0, because the reader expects a count
        // in every format past 2007.
        if (!isNull() && modelerEnabled())
            (void)collectFaceMaterials(materials, drawing, allowErased);
        (void)filer->writeUInt32(static_cast<std::uint32_t>(materials.size()));
        // The 64-bit key goes out as two words, the low one first: 0x200000005 is written as 5 and
        // then 2.
        for (const auto& [key, id] : materials) {
            (void)filer->writeUInt32(static_cast<std::uint32_t>(key));
            (void)filer->writeUInt32(static_cast<std::uint32_t>(key >> 32));
            (void)filer->writeHardPointerId(KoDbHardPointerId(id));
        }
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbImpModelerGeometry::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbImpEntity::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (modelerDisabled())
        return Tarn::eMakeMeProxy;
    const KoDb::FilerType type = filer->filerType();
    if (carriesAddresses(type) && !mCopyInProgress) {
        // The two addresses come only from a filer of this process: an id checked against the live stubs, and
        // the source's implementation when the source has no id.
        modified(true, false);
        // The old body is given up before the addresses are read, so a read that fails leaves this
        // object without it.
        deleteBody();
        void* idAddress = nullptr;
        void* sourceAddress = nullptr;
        (void)filer->readAddress(&idAddress);
        (void)filer->readAddress(&sourceAddress);
        // One test serves both reads, and it has to come before either pointer is used.
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
        const KoDbObjectId id = KoDbObjectId::fromCheckedValue(reinterpret_cast<std::uintptr_t>(idAddress));
        const KoDbImpModelerGeometry* source = static_cast<const KoDbImpModelerGeometry*>(sourceAddress);
        KoDbObject* opened = nullptr;
        if (!id.isNull()) {
            if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(opened, id, KoDb::kForRead); status != Tarn::eOk)
                return status;
            // The opened object may be of another class; the cast then gives null, which becomes
            // eWrongObjectType below, after which the object is still closed.
            source = dynamic_cast<const KoDbImpModelerGeometry*>(opened->imp());
        }
        Tarn::ErrorStatus status = source ? Tarn::eOk : Tarn::eWrongObjectType;
        if (source) {
            mModelerEnabled = source->mModelerEnabled;
            mBody = source->copyModelerRep();
            // A null copy is a failure only when the source has a body; an empty source gives an
            // empty object and eOk.
            if (!mBody && !source->isNull())
                status = Tarn::eGeneralModelingFailure;
            else if (mDisplayCache && source->mDisplayCache)
                status = kodb::modelerCopyDisplayCache(source->mDisplayCache, mDisplayCache);
        }
        // Errors of the copy do not return before this point, so that the source is closed after
        // them as well. The first error wins over one from closing.
        if (opened) {
            const Tarn::ErrorStatus closed = opened->close();
            if (status == Tarn::eOk)
                status = closed;
        }
        if (status != Tarn::eOk)
            return status;
    } else if (carriesRecord(type)) {
        if (!modelerEnabled())
            return Tarn::eNotApplicable;
        modified(true, false);
        deleteBody();
        ENTITY* restored = nullptr;
        if (const Tarn::ErrorStatus status = kodbAcisRestoreEntityFromZsfFiler(filer, restored); status != Tarn::eOk) {
            filer->setFilerStatus(status);
            return status;
        }
        mBody = restored;
        // A cache that cannot be read does not fail the object: the filer's error is cleared, the
        // cache is reset from the body just restored, and only a failure of that reset ends the
        // reading.
        if (mDisplayCache && kodb::modelerReadDisplayCache(mDisplayCache, filer) != Tarn::eOk) {
            filer->resetFilerStatus();
            filer->setFilerStatus(kodb::modelerResetDisplayCache(mDisplayCache, entity()));
            if (filer->filerStatus() != Tarn::eOk)
                return filer->filerStatus();
        }
        if (formatVersion(filer) <= KoDb::kZsf2004 && mBody)
            (void)kodb::modelerUpgradeOldBody(entity());
        const KoDbEntity* owner = KoDbEntity::cast(publicObject());
        // After a file or page read the cache is reset when the owner has a colour of its own or
        // the body carries one; undo keeps the cache it has read.
        if (type != KoDb::kUndoFiler && mDisplayCache &&
            ((owner && owner->entityColor().isByColor()) || (mBody && kodb::modelerHasColor(entity()) == 1)))
            (void)kodb::modelerResetDisplayCache(mDisplayCache, entity());
    }
    if (formatVersion(filer) > KoDb::kZsf2007) {
        std::uint32_t count = 0;
        if (filer->readUInt32(&count) != Tarn::eOk)
            return filer->filerStatus();
        std::map<std::uint64_t, KoDbObjectId> materials;
        // Each entry takes at least two words and a reference: a count beyond what is there fails on its reads.
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            KoDbHardPointerId id;
            if (filer->readUInt32(&low) != Tarn::eOk || filer->readUInt32(&high) != Tarn::eOk ||
                filer->readHardPointerId(&id) != Tarn::eOk)
                return filer->filerStatus();
            // The high word is widened before the shift, since shifting a 32-bit value by 32 is
            // undefined. The words 5 and 2 give 0x200000005 again; a repeated key keeps its last
            // id.
            materials[static_cast<std::uint64_t>(high) << 32 | low] = id;
        }
        // The entries have been read in full even when there is no body to use them, so the filer
        // stands behind them for whatever comes next.
        if (!materials.empty() && mBody && modelerEnabled())
            (void)remapFaceMaterials(materials, false);
    }
    return filer->filerStatus();
}

// The text form holds the body alone after the subclass marker: neither the display cache nor the
// face materials are written.
Tarn::ErrorStatus KoDbImpModelerGeometry::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbImpEntity::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbModelerGeometry");
    if (!modelerEnabled())
        return Tarn::eNotApplicable;
    (void)kodb::modelerSetSaveVersion(selectModelerSaveVersion(*filer));
    return kodbAcisSaveEntityToZtxFiler(filer, entity(), database());
}

Tarn::ErrorStatus KoDbImpModelerGeometry::ztxInFields(KoDbZtxFiler* filer)
{
    const KoDbEntity* owner = KoDbEntity::cast(publicObject());
    // Taken before the base fields are read, because that read may change the colour; the two are
    // compared at the end.
    const KoCmEntityColor before = owner ? owner->entityColor() : KoCmEntityColor();
    if (KoDbImpEntity::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbModelerGeometry"))
        return filer->filerStatus();
    if (modelerDisabled())
        return Tarn::eMakeMeProxy;
    if (!modelerEnabled())
        return Tarn::eNotApplicable;
    ENTITY* restored = nullptr;
    const Tarn::ErrorStatus status = kodbAcisRestoreEntityFromZtxFiler(filer, restored);
    const bool inDatabase = !objectId().isNull();
    // Outside a database a body that cannot be restored is passed over: the object keeps what it
    // had and the read counts as good.
    if (status == Tarn::eCannotRestoreFromAcisFile && !inDatabase)
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    // No body in the record leaves a database object's present body in place, while an object
    // outside a database goes on and becomes empty.
    if (!restored && inDatabase)
        return Tarn::eOk;
    if (!isNull()) {
        modified(true, false);
        deleteBody();
    }
    mBody = restored;
    // The entity's colour is passed to the body only when this read changed it; otherwise the body
    // keeps the colours it came with.
    if (inDatabase && owner && owner->entityColor().color() != before.color())
        (void)kodbModelerSetColor(entity(), owner->entityColor(), true);
    return Tarn::eOk;
}

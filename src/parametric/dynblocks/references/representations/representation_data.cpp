// Representation data: the tie of a representation, or of a purge preventer, to its dynamic block.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/references/reference_imp.h"

// Registers two database classes and files their data: a version number and, in the representation
// class, the id of a block table record. Both classes keep that id in an implementation object
// reached through impOf(), so the accessors and the filing methods share one field. Each filing
// method lets KoDbObject handle its part first and gives up if that fails, then handles its own
// fields in a fixed order, version before id. The purge preventer reuses the binary writer of its
// parent except for one filer type, and has an exchange form of its own.
KORX_CONS_DEFINE_MEMBERS(KoDbBlockRepresentationData, KoDbObject, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 58, .proxyFlags = 1153, .ztxName = u"KODB_BLOCKREPRESENTATION_DATA",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbDynamicBlockPurgePreventer, KoDbBlockRepresentationData, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 61, .proxyFlags = 1153,
                         .ztxName = u"KODB_DYNAMICBLOCKPURGEPREVENTER_VERSION", .appName = u"Plexibase Classes")

namespace {

// The cast is unchecked: it holds only while each constructor hands KoDbObject an implementation
// object that is, or derives from, KoDbImpBlockRepresentationData.
KoDbImpBlockRepresentationData* impOf(const KoDbBlockRepresentationData* data)
{
    return static_cast<KoDbImpBlockRepresentationData*>(data->imp());
}

// Both classes write this number. The binary reader accepts only this value, while the exchange
// readers turn away only higher ones, so a 0 passes there but not in binary.
constexpr std::int16_t kDataVersion = 1;

enum Group : std::int16_t {
    kGroupVersion = 70,
    kGroupRecord = 340,
};

} // namespace

KoDbBlockRepresentationData::KoDbBlockRepresentationData() : KoDbObject(new KoDbImpBlockRepresentationData(this)) {}

// For derived classes that bring their own implementation object; it must satisfy the cast in
// impOf().
KoDbBlockRepresentationData::KoDbBlockRepresentationData(KoDbImpObject* imp) : KoDbObject(imp) {}

KoDbBlockRepresentationData::~KoDbBlockRepresentationData() = default;

KoDbObjectId KoDbBlockRepresentationData::blockTableRecordId() const
{
    assertReadEnabled();
    return impOf(this)->blockTableRecordId;
}

// The id is stored without a check, so a null id is accepted too and eOk does not vouch for the
// block.
Tarn::ErrorStatus KoDbBlockRepresentationData::setBlockTableRecordId(KoDbObjectId blockId)
{
    assertWriteEnabled();
    impOf(this)->blockTableRecordId = blockId;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRepresentationData::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeInt16(kDataVersion);
    (void)filer->writeHardPointerId(impOf(this)->blockTableRecordId);
    // The results of the single writes are dropped; a failure reaches the caller through the
    // filer's own status.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockRepresentationData::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    std::int16_t version = 0;
    if (filer->readInt16(&version) != Tarn::eOk)
        return filer->filerStatus();
    // Leaves before the id is read, so blockTableRecordId keeps its former value when the version
    // is 2, or 0.
    if (version != kDataVersion)
        return Tarn::eMakeMeProxy;
    KoDbHardPointerId id;
    (void)filer->readHardPointerId(&id);
    impOf(this)->blockTableRecordId = id;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockRepresentationData::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockRepresentationData");
    (void)filer->writeInt16(kGroupVersion, kDataVersion);
    (void)filer->writeObjectId(kGroupRecord, impOf(this)->blockTableRecordId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockRepresentationData::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus base = KoDbObject::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // Without the subclass marker nothing of this class is read, and the result is whatever status
    // the filer holds.
    if (!filer->atSubclassData(u"KoDbBlockRepresentationData"))
        return filer->filerStatus();
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kGroupVersion) {
        filer->setError(Tarn::eMissingZtxField, u"\nError: expected group code %d (version)",
                        static_cast<int>(kGroupVersion));
        return Tarn::eMissingZtxField;
    }
    if (item.resval.rint > kDataVersion)
        return Tarn::eMakeMeProxy;
    // Takes record items until another code or a failed read. With 340 (A), 340 (B) and then a
    // different code, B is kept, the foreign item goes back for the next reader, and the result is
    // eOk. No 340 at all is accepted as well and leaves the id unchanged.
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype != kGroupRecord) {
            (void)filer->pushBackItem();
            return Tarn::eOk;
        }
        // The filer hands out the ids it made from the handles of the file.
        impOf(this)->blockTableRecordId =
            KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
    }
    // Reached only when a read fails: running out of input is a normal end, while other errors are
    // reported as eInvalidResBuf.
    return filer->filerStatus() == Tarn::eOk || filer->filerStatus() == Tarn::eEndOfFile ? Tarn::eOk
                                                                                         : Tarn::eInvalidResBuf;
}

KoDbDynamicBlockPurgePreventer::KoDbDynamicBlockPurgePreventer()
    : KoDbBlockRepresentationData(new KoDbImpDynamicBlockPurgePreventer(this))
{}

KoDbDynamicBlockPurgePreventer::~KoDbDynamicBlockPurgePreventer() = default;

// Purge is not told of the block that a purge preventer names, so that the block is kept by its own references
// only; every other filer gets the representation data.
Tarn::ErrorStatus KoDbDynamicBlockPurgePreventer::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (filer->filerType() == KoDb::kPurgeFiler)
        return KoDbObject::zsfOutFields(filer);
    return KoDbBlockRepresentationData::zsfOutFields(filer);
}

// The exchange form holds the version only; the block is the object that keeps the purge preventer.
Tarn::ErrorStatus KoDbDynamicBlockPurgePreventer::ztxInFields(KoDbZtxFiler* filer)
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    assertWriteEnabled();
    // Calls KoDbObject directly, past the parent class, whose reader looks for its own marker and
    // would take record items.
    if (const Tarn::ErrorStatus base = KoDbObject::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // The marker is the runtime class name, the same expression that ztxOutFields writes, so the
    // two must change together.
    if (!filer->atSubclassData(desc()->name()))
        return filer->filerStatus();
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kGroupVersion) {
        (void)filer->pushBackItem();
        filer->setError(Tarn::eInvalidZtxCode, u"\nError: expected group code %d (version)",
                        static_cast<int>(kGroupVersion));
        return filer->filerStatus();
    }
    if (item.resval.rint > kDataVersion)
        return Tarn::eMakeMeProxy;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDynamicBlockPurgePreventer::ztxOutFields(KoDbZtxFiler* filer) const
{
    // Skips the parent's writer as the reader does; going through it would add the parent's marker
    // and a 340 item that ztxInFields here does not consume.
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, desc()->name());
    (void)filer->writeInt16(kGroupVersion, kDataVersion);
    return filer->filerStatus();
}

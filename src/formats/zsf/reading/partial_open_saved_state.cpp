// The record of what a partial open loaded.

#include <kodb/formats/zsf/partial_open_saved_state.h>
#include <kodb/foundation/basics/format_versions.h>

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "formats/zsf/zsf_classes.h"
#include "runtime/classes/class_table.h"

KORX_CONS_DEFINE_MEMBERS(KoDbPartialOpenSavedState, KoDbObject, .drawingVersion = KoDb::kZsf2000,
                         .maintenanceVersion = 42, .proxyFlags = 0, .ztxName = u"PARTIAL_OPEN_SAVED_STATE",
                         .appName = u"Plexibase Classes")

namespace {

constexpr std::int16_t kSoftPointerCode = 330;
constexpr char16_t kSubclass[] = u"KoDbPartialOpenSavedState";

} // namespace

KoDbPartialOpenSavedState::KoDbPartialOpenSavedState() = default;
KoDbPartialOpenSavedState::~KoDbPartialOpenSavedState() = default;

// The flag is set even for an empty array, so a partial open that kept nothing stays distinct from
// an object that was never given a list.
void KoDbPartialOpenSavedState::setSavedIds(const KoArray<KoDbObjectId>& ids)
{
    assertWriteEnabled();
    mSavedIds = ids;
    mHasList = true;
}

Tarn::ErrorStatus KoDbPartialOpenSavedState::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbDatabase* db = database();
    // Outside a partially opened database the count goes out as -1 and no ids follow, whatever
    // mSavedIds holds. zsfInFields takes a negative count as no list, while a count of 0 is a list
    // with no entries.
    if (!db || !db->isPartiallyOpened()) {
        (void)filer->writeInt32(-1);
        return filer->filerStatus();
    }
    (void)filer->writeInt32(mSavedIds.length());
    for (int i = 0; i < mSavedIds.length() && filer->filerStatus() == Tarn::eOk; ++i)
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(mSavedIds[i].stub()));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPartialOpenSavedState::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The old ids go first, so that reading into an object that already holds a list replaces it
    // instead of adding to it.
    mSavedIds.setLogicalLength(0);
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // A count of -1 gives false here and the loop below does not run; 0 gives true with an empty
    // list.
    mHasList = count >= 0;
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) == Tarn::eOk)
            mSavedIds.append(id);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPartialOpenSavedState::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, kSubclass);
    // The text form carries neither a count nor the -1 mark: the ids simply follow the subclass
    // marker until the object's data ends.
    for (int i = 0; i < mSavedIds.length() && filer->filerStatus() == Tarn::eOk; ++i)
        (void)filer->writeObjectId(kSoftPointerCode, mSavedIds[i]);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPartialOpenSavedState::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(kSubclass))
        return filer->filerStatus();
    mSavedIds.setLogicalLength(0);
    // Finding the subclass marker is enough to count as having a list, even when no id follows it.
    mHasList = true;
    resbuf item{};
    // The loop ends when the filer has no further item to give. A group with another code puts an
    // error on the filer, which the return below passes on.
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype != kSoftPointerCode) {
            filer->setError(u"Soft pointer id (group code 330) expected");
            break;
        }
        KoDbObjectId id;
        // The group arrives as an entity name and is turned into an id; one that does not convert
        // is left out and reading goes on.
        if (kodbGetObjectId(id, item.resval.rlname) == Tarn::eOk)
            mSavedIds.append(id);
    }
    return filer->filerStatus();
}

namespace kodb {

namespace {

constexpr auto kZsfClasses = classList<KoDbPartialOpenSavedState>;

} // namespace

KODB_FOLDER_TABLE(zsfClassTable, kZsfClasses)

} // namespace kodb

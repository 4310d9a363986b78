#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

KORX_CONS_DEFINE_MEMBERS(KoDbFieldList, KoDbIdSet, .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 20,
                         .proxyFlags = KoDbProxyFlags::kCloningAllowed | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"FIELDLIST", .appName = u"Plexibase Classes")

namespace {

constexpr const char16_t* kFieldListKey = u"TARN_FIELDLIST";
constexpr std::int32_t kTrustedMaintenance = 36;

bool holdsFields(KoDbDatabase& database)
{
    KoDbHandleTableIterator walk(database.imp()->handleTable());
    for (walk.start(); !walk.done(); walk.step()) {
        const KoDbObjectId id(walk.stub());
        if (!id.isErased() && id.objectClass() && id.objectClass()->isDerivedFrom(KoDbField::desc()))
            return true;
    }
    return false;
}

} // namespace

KoDbFieldList::KoDbFieldList() = default;
KoDbFieldList::~KoDbFieldList() = default;

bool KoDbFieldList::needsRebuild() const
{
    assertReadEnabled();
    return mRebuild;
}

void KoDbFieldList::setNeedsRebuild(bool rebuild)
{
    assertWriteEnabled();
    mRebuild = rebuild;
}

Tarn::ErrorStatus KoDbFieldList::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbIdSet::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeBool(mRebuild);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFieldList::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbIdSet::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    bool rebuild = false;
    if (filer->readBool(&rebuild) != Tarn::eOk)
        return filer->filerStatus();
    // Lists of older releases may miss fields: they are rebuilt when the drawing holds any.
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)getObjectSaveVersion(filer, version, maintenance);
    if (!rebuild && filer->filerType() == KoDb::kFileFiler && database()) {
        const bool old = version < KoDb::kZsf2007 || (version == KoDb::kZsf2007 && maintenance < kTrustedMaintenance &&
                                                      database()->maintenanceReleaseVersion() < kTrustedMaintenance);
        rebuild = old && holdsFields(*database());
    }
    mRebuild = rebuild;
    // An undo gives the list back as it was, members and flag alike; a file's flagged list is not trusted.
    if (mRebuild && filer->filerType() != KoDb::kUndoFiler)
        clear();
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFieldList::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbIdSet::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbFieldList");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFieldList::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbIdSet::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Every list from an exchange file is rebuilt.
    clear();
    mRebuild = true;
    return filer->filerStatus();
}

Tarn::ErrorStatus kodbGetFieldList(KoDbDatabase* database, KoDbFieldList*& list, KoDb::OpenMode mode, bool create)
{
    list = nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    return database->imp()->getFieldList(list, mode, create);
}

Tarn::ErrorStatus KoDbImpDatabase::getFieldList(KoDbFieldList*& list, KoDb::OpenMode mode, bool create)
{
    list = nullptr;
    KoDbDatabase* database = publicDatabase();
    KoDbObjectId id;
    {
        // Held, so that a failed allocation on the way leaves nothing open.
        KoDbObjectPointer<KoDbDictionary> named(database->namedObjectsDictionaryId(), KoDb::kForRead);
        Tarn::ErrorStatus status = named.status();
        if (status != Tarn::eOk)
            return status;
        status = named->getAt(kFieldListKey, id);
        if (status == Tarn::eKeyNotFound && create) {
            status = named->upgradeOpen();
            if (status == Tarn::eOk) {
                auto* fresh = new KoDbFieldList;
                KoDbObjectPointer<KoDbFieldList> made;
                (void)made.acquire(fresh);
                status = named->setAt(kFieldListKey, made, id);
            }
        }
        if (status != Tarn::eOk)
            return status;
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    status = kodbOpenKoDbObject(list, id, mode);
    return status == Tarn::eNotThatKindOfClass ? Tarn::eWrongObjectType : status;
}

Tarn::ErrorStatus kodbUpdateFieldList(KoDbDatabase* database, bool create)
{
    return database ? database->imp()->updateFieldList(create) : Tarn::eNoDatabase;
}

Tarn::ErrorStatus KoDbImpDatabase::updateFieldList(bool create)
{
    KoDbDatabase* database = publicDatabase();
    KoDbFieldList* list = nullptr;
    Tarn::ErrorStatus status = kodbGetFieldList(database, list, KoDb::kForWrite, false);
    if (status == Tarn::eKeyNotFound) {
        if (!create || !holdsFields(*database))
            return Tarn::eKeyNotFound;
        status = kodbGetFieldList(database, list, KoDb::kForWrite, true);
    }
    if (status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbFieldList> held;
    (void)held.acquire(list);
    list = held;
    if (!list->needsRebuild())
        return Tarn::eOk;
    // The list is made again from the field objects of the database.
    list->clear();
    KoDbHandleTableIterator walk(database->imp()->handleTable());
    for (walk.start(); !walk.done(); walk.step()) {
        const KoDbObjectId id(walk.stub());
        if (!id.isErased() && id.objectClass() && id.objectClass()->isDerivedFrom(KoDbField::desc()))
            (void)list->add(id);
    }
    list->setNeedsRebuild(false);
    return Tarn::eOk;
}

bool kodbHasEmptyOrNoFieldList(KoDbDatabase* database)
{
    KoDbFieldList* list = nullptr;
    const Tarn::ErrorStatus status = kodbGetFieldList(database, list, KoDb::kForRead, false);
    if (status == Tarn::eKeyNotFound)
        return true;
    if (status != Tarn::eOk)
        return false;
    const bool empty = list->count() == 0 && !list->needsRebuild();
    (void)list->close();
    return empty;
}

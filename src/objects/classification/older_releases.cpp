// Classification data of drawings in formats below version 24, which keep no classification tables: the save
// puts them on the objects as extended data, the read turns them back into tables.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/classification/classification_events.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "objects/classification/property_record.h"
#include "objects/classification/tag_index.h"

#include <memory>
#include <vector>

namespace {

// Thread rule: made and deleted by the library's start-up and shut-down, read by the event broadcaster.
KoDbOcEventReactor* gEventReactor = nullptr;

} // namespace

namespace KoDbOcImpDefaultStorageUtil {

Tarn::ErrorStatus preprocessSaveasR2000(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eInvalidInput;
    // The tables go for the time of the write: the index of the database is dropped and made anew afterwards.
    if (KoDbOcCacheManager::instance().hasCache(database))
        KoDbOcCacheManager::instance().goodbye(database);
    KoDbObjectId schemaId;
    // A drawing without a schema, or whose named objects or schema are no dictionaries, has no tables to carry.
    const Tarn::ErrorStatus found = getOCSchemaDictionaryId(database, schemaId, false);
    if (found == Tarn::eKeyNotFound || found == Tarn::eNotThatKindOfClass)
        return Tarn::eOk;
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbDictionary> schema(schemaId, KoDb::kForRead);
    if (schema.status() == Tarn::eNotThatKindOfClass)
        return Tarn::eOk;
    if (schema.status() != Tarn::eOk)
        return schema.status();
    const std::unique_ptr<KoDbDictionaryIterator> entries(schema->newIterator());
    if (!entries)
        return Tarn::eOutOfMemory;
    std::vector<KoDbObjectId> classDictionaries;
    for (; !entries->done(); entries->next()) {
        KoDbObjectPointer<KoDbDictionary> classDictionary(entries->objectId(), KoDb::kForRead);
        if (classDictionary.status() == Tarn::eNotThatKindOfClass)
            continue;
        if (classDictionary.status() != Tarn::eOk)
            return classDictionary.status();
        KoString key;
        if (const Tarn::ErrorStatus named = schema->nameAt(entries->objectId(), key); named != Tarn::eOk)
            return named;
        const std::unique_ptr<KoDbDictionaryIterator> tables(classDictionary->newIterator());
        if (!tables)
            return Tarn::eOutOfMemory;
        for (; !tables->done(); tables->next()) {
            KoString value;
            if (const Tarn::ErrorStatus named = classDictionary->nameAt(tables->objectId(), value); named != Tarn::eOk)
                return named;
            if (const Tarn::ErrorStatus written =
                    kodb::classification::writeTableAsRecords(tables->objectId(), key.kwszPtr(), value.kwszPtr());
                written != Tarn::eOk)
                return written;
            KoDbObjectPointer<KoDbObject> table(tables->objectId(), KoDb::kForWrite);
            if (table.status() != Tarn::eOk)
                return table.status();
            (void)table->erase();
        }
        classDictionaries.push_back(classDictionary->objectId());
    }
    if (const Tarn::ErrorStatus upgraded = schema->upgradeOpen(); upgraded != Tarn::eOk)
        return upgraded;
    for (const KoDbObjectId id : classDictionaries) {
        if (const Tarn::ErrorStatus removed = schema->remove(id); removed != Tarn::eOk)
            return removed;
        KoDbObjectPointer<KoDbObject> classDictionary(id, KoDb::kForWrite);
        if (classDictionary.status() != Tarn::eOk)
            return classDictionary.status();
        (void)classDictionary->erase();
    }
    return Tarn::eOk;
}

// restoreFromSaveasR2000 walks the blocks, and is defined with the data tables above them.

} // namespace KoDbOcImpDefaultStorageUtil

KoDbOcEventReactor::KoDbOcEventReactor()
{
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->addReactor(this);
}

KoDbOcEventReactor::~KoDbOcEventReactor()
{
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->removeReactor(this);
    if (gEventReactor == this)
        gEventReactor = nullptr;
}

void KoDbOcEventReactor::setKoDbOcEventObj(KoDbOcEventReactor* reactor)
{
    gEventReactor = reactor;
}

KoDbOcEventReactor* KoDbOcEventReactor::kodbOcEventObj()
{
    return gEventReactor;
}

void KoDbOcEventReactor::zsfFileOpened(KoDbDatabase* database, const char16_t*)
{
    if (database && static_cast<std::int32_t>(database->originalFileVersion()) <
                        KoDbOcImpDefaultStorageUtil::kFirstVersionWithTables)
        (void)KoDbOcImpDefaultStorageUtil::restoreFromSaveasR2000(database);
}

void KoDbOcEventReactor::beginSave(KoDbDatabase* database, const char16_t*)
{
    (void)KoDbOcImpDefaultStorageUtil::purgeClassTables(database);
}

// A drawing read from a release that keeps no classification tables: the tags and properties that its save put on
// the entities as extended data become tables again.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_data.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/classification/tags.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "objects/classification/chains.h"

#include <memory>
#include <vector>

namespace KoDbOcImpDefaultStorageUtil {

namespace {

using kodb::classification::kPropertyApplication;
using kodb::classification::kTagApplication;

// Releases a record on every way out of restoreEntity, which still needs it after the entity is
// closed.
struct Chain
{
    resbuf* head = nullptr;
    ~Chain() { koutRelRb(head); }
};

// Keys and values pair up by index, as far as the shorter list goes. A failure ends the loop but
// not the function, since the strings belong to this function and have to be freed then too.
Tarn::ErrorStatus restoreTags(KoDbObjectId id, const resbuf* record)
{
    KoArray<char16_t*> keys;
    KoArray<char16_t*> values;
    (void)getXDataTags(record, keys, values);
    Tarn::ErrorStatus status = Tarn::eOk;
    for (int i = 0; i < keys.length() && i < values.length() && status == Tarn::eOk; ++i)
        if (!KoDbOcUtil2(id).addTag(keys[i], values[i], false))
            status = Tarn::eInvalidInput;
    for (char16_t* text : keys)
        koutDelBuffer(reinterpret_cast<void*&>(text));
    for (char16_t* text : values)
        koutDelBuffer(reinterpret_cast<void*&>(text));
    return status;
}

// Walks the record's tree down to the properties and adds each through addProperty, which makes
// the columns and rows they need. The schema name serves as the class dictionary and the
// classification name as the table. The tree owns the names and values, so it has to live through
// the loop. The first failure ends the walk.
Tarn::ErrorStatus restoreProperties(KoDbObjectId id, const resbuf* record)
{
    const KoDbOcDefaultStorageData tree(record);
    for (const auto& schema : tree.schemas())
        for (const auto& classification : schema->children())
            for (const auto& category : classification->children())
                for (const auto& property : category->children())
                    if (const Tarn::ErrorStatus status = addProperty(
                            id, schema->name().c_str(), classification->name().c_str(), category->name().c_str(),
                            property->name().c_str(), property->readOnly(), property->value());
                        status != Tarn::eOk)
                        return status;
    return Tarn::eOk;
}

// Takes the records off only after both have become table entries, so a failure while restoring
// leaves them on the entity.
Tarn::ErrorStatus restoreEntity(KoDbObjectId id)
{
    Chain tags;
    Chain properties;
    {
        // Closed again at the end of this block, since an object still open for read here could
        // not be opened for write below.
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        if (entity.status() != Tarn::eOk)
            return entity.status();
        properties.head = getXData(kPropertyApplication, entity.object());
        tags.head = getXData(kTagApplication, entity.object());
    }
    // An entity with neither record is not opened for write at all.
    if (!tags.head && !properties.head)
        return Tarn::eOk;
    if (tags.head)
        if (const Tarn::ErrorStatus status = restoreTags(id, tags.head); status != Tarn::eOk)
            return status;
    if (properties.head)
        if (const Tarn::ErrorStatus status = restoreProperties(id, properties.head); status != Tarn::eOk)
            return status;
    // Taking the records off is part of the read, no edit: a locked layer does not hold the entity.
    KoDbObject* opened = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenObjectOnLockedLayerForWrite(opened, id, KoDbEntity::desc());
        status != Tarn::eOk)
        return status;
    // Takes over the opened entity, so that each return below closes it.
    KoDbObjectPointer<KoDbObject> entity;
    (void)entity.acquire(opened);
    if (tags.head)
        if (const Tarn::ErrorStatus status = removeXData(kTagApplication, entity.object()); status != Tarn::eOk)
            return status;
    if (properties.head)
        if (const Tarn::ErrorStatus status = removeXData(kPropertyApplication, entity.object()); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

// Collects ids only, so that the block table and its records are closed again before an entity is
// changed. On a failure status holds the reason and the ids gathered until then are returned.
std::vector<KoDbObjectId> entitiesOfOwnBlocks(KoDbDatabase& database, Tarn::ErrorStatus& status)
{
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    if ((status = blocks.status()) != Tarn::eOk)
        return ids;
    KoDbBlockTableIterator* made = nullptr;
    if ((status = blocks->newIterator(made)) != Tarn::eOk)
        return ids;
    const std::unique_ptr<KoDbBlockTableIterator> records(made);
    for (; !records->done(); records->step()) {
        KoDbObjectId recordId;
        (void)records->getRecordId(recordId);
        KoDbObjectPointer<KoDbBlockTableRecord> record(recordId, KoDb::kForRead);
        if ((status = record.status()) != Tarn::eOk)
            return ids;
        // The entities of such a block belong to another drawing.
        if (record->isFromExternalReference() || record->isDependent())
            continue;
        KoDbBlockTableRecordIterator* entities = nullptr;
        if ((status = record->newIterator(entities)) != Tarn::eOk)
            return ids;
        const std::unique_ptr<KoDbBlockTableRecordIterator> owned(entities);
        for (; !entities->done(); entities->step()) {
            KoDbObjectId id;
            if (entities->getEntityId(id) == Tarn::eOk)
                ids.push_back(id);
        }
    }
    return ids;
}

// An application that is not registered counts as erased, so a drawing that has tags but no
// properties passes.
Tarn::ErrorStatus eraseApplication(KoDbRegAppTable& table, const char16_t* name)
{
    KoDbObjectId id;
    const Tarn::ErrorStatus found = table.getAt(name, id);
    if (found == Tarn::eKeyNotFound)
        return Tarn::eOk;
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbObject> record(id, KoDb::kForWrite);
    if (record.status() != Tarn::eOk)
        return record.status();
    return record->erase();
}

} // namespace

// Works in three stages: look for the tag application, restore the entities, erase both
// application records. The erasing comes last because the entities' data refers to these
// applications until it is taken off; a failure before that leaves both registered.
Tarn::ErrorStatus restoreFromSaveasR2000(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eInvalidInput;
    {
        // The table is let go while the entities are restored: the tables and categories they get register
        // applications of their own in it.
        KoDbObjectPointer<KoDbRegAppTable> applications(database->regAppTableId(), KoDb::kForRead);
        if (applications.status() != Tarn::eOk)
            return applications.status();
        KoDbObjectId tagApplication;
        // Without the tag application the restore ends here with the status of getAt, before an
        // entity is touched.
        if (const Tarn::ErrorStatus status = applications->getAt(kTagApplication, tagApplication); status != Tarn::eOk)
            return status;
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    // The list is complete, and status set, before the first entity is restored. When the
    // collecting broke off, the entities found so far are still restored and its status is
    // returned after the loop.
    for (const KoDbObjectId id : entitiesOfOwnBlocks(*database, status))
        if (const Tarn::ErrorStatus restored = restoreEntity(id); restored != Tarn::eOk)
            return restored;
    if (status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbRegAppTable> applications(database->regAppTableId(), KoDb::kForRead);
    if (applications.status() != Tarn::eOk)
        return applications.status();
    if (const Tarn::ErrorStatus erased = eraseApplication(*applications, kTagApplication); erased != Tarn::eOk)
        return erased;
    return eraseApplication(*applications, kPropertyApplication);
}

} // namespace KoDbOcImpDefaultStorageUtil

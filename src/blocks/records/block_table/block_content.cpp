// Work on the whole content of one block, for the subsystems that make, fill and walk blocks.

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/block_table/dimension_blocks.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"

#include <string>
#include <vector>

namespace {

// The entities of a block that are not erased, in list order.
Tarn::ErrorStatus entitiesOf(KoDbObjectId blockId, std::vector<KoDbObjectId>& ids)
{
    ids.clear();
    KoDbBlockTableRecord* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, blockId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    KoDbBlockTableRecordIterator* walk = nullptr;
    const Tarn::ErrorStatus made = object->newIterator(walk);
    if (made == Tarn::eOk) {
        for (; !walk->done(); walk->step()) {
            KoDbObjectId id;
            if (walk->getEntityId(id) == Tarn::eOk)
                ids.push_back(id);
        }
        delete walk;
    }
    (void)object->close();
    return made;
}

// Adds a record to the database's block table, which is opened for write for the time of the add.
Tarn::ErrorStatus addToBlockTable(KoDbDatabase& database, KoDbBlockTableRecord* record, KoDbObjectId& id)
{
    KoDbBlockTable* table = nullptr;
    const Tarn::ErrorStatus opened = database.getSymbolTable(table, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    // The table is closed also when the add fails on an allocation.
    KoDbObjectPointer<KoDbBlockTable> held;
    (void)held.acquire(table);
    const Tarn::ErrorStatus added = held->add(id, record);
    const Tarn::ErrorStatus closed = held.close();
    return added != Tarn::eOk ? added : closed;
}

constexpr const char16_t* kRepresentationTag = u"KoDbBlockRepBTag";
constexpr const char16_t* kArrayActionTag = u"KoDbBlockArrayActionBEDITTag";

// Whether the extended data of an application begins with 1070 1.
bool taggedWithOne(const KoDbObject& object, const char16_t* application)
{
    resbuf* chain = object.xData(application);
    const bool tagged = chain && chain->rbnext && chain->rbnext->restype == kodb::ztx::kXDataInteger16 &&
                        chain->rbnext->resval.rint == 1;
    koutRelRb(chain);
    return tagged;
}

} // namespace

Tarn::ErrorStatus createAnonymousBlock(KoDbDatabase* database, KoDbObjectId& id, KoDbBlockTableRecord*& record)
{
    id.setNull();
    record = nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    // The record is deleted when it does not get into the table, and closed when a failure follows its adding.
    KoDbObjectPointer<KoDbBlockTableRecord> made;
    {
        auto* fresh = new KoDbBlockTableRecord;
        (void)made.acquire(fresh);
    }
    (void)made->setBlockScaling(KoDbBlockTableRecord::kUniform);
    (void)made->setName(u"*U");
    const Tarn::ErrorStatus status = addToBlockTable(*database, made.object(), id);
    if (status != Tarn::eOk)
        return status;
    return made.release(record);
}

Tarn::ErrorStatus createRepresentationBlock(KoDbObjectId original, KoDbObjectId& id)
{
    id.setNull();
    if (original.isNull())
        return Tarn::eNullObjectId;
    KoDbDatabase* database = original.database();
    if (!database)
        return Tarn::eNoDatabase;
    // The new record, and the original while it is read, are closed on every way out, a failed allocation's too;
    // a record that did not get into the table is deleted.
    KoDbObjectPointer<KoDbBlockTableRecord> record;
    {
        auto* made = new KoDbBlockTableRecord;
        (void)record.acquire(made);
    }
    (void)record->setName(u"*U");
    Tarn::ErrorStatus status = addToBlockTable(*database, record.object(), id);
    if (status != Tarn::eOk)
        return status;
    // The tag's application, looked up once: a drawing without it has no representation to carry on yet and
    // registers it.
    KoDbObjectId application;
    const bool registered = kodb::findRegisteredApplication(database, kRepresentationTag, application) == Tarn::eOk;
    KoDbHandle root = original.handle();
    {
        KoDbObjectPointer<KoDbBlockTableRecord> source(original, KoDb::kForRead);
        if (source.status() != Tarn::eOk)
            return source.status();
        (void)record->setExplodable(source->explodable());
        (void)record->setBlockScaling(source->blockScaling());
        // A representation of a representation names the first original: its tag is carried on. The tag is read
        // where the extended data keep it.
        const XDataChain* tag = registered && kodb::xDataNamingDatabase(*source.object()) == database
                                    ? kodb::xDataBlockOf(*source.object(), application)
                                    : kodb::xDataBlockOf(*source.object(), kRepresentationTag);
        std::uint64_t handle = 0;
        for (std::int32_t offset = 0; kodb::nextPackedHandle(tag, offset, handle);)
            root = KoDbHandle(handle);
        (void)source.close();
    }
    if (!registered && !kodb::registerApplication(database, kRepresentationTag))
        return Tarn::eRegappIdNotFound;
    char16_t text[KoDbHandle::kTextCapacity] = {};
    root.getIntoAsciiBuffer(text);
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    const resbufPointer chain(koutBuildList(kodb::ztx::kXDataAppName, kRepresentationTag, kodb::ztx::kXDataInteger16, 1,
                                            kodb::ztx::kXDataHandle, root.isNull() ? u"0" : text, RTNONE));
    status = chain.get() ? record->setXData(chain.get()) : Tarn::eOutOfMemory;
    (void)record.close();
    return status;
}

void transformInsertedEntities(KoDbDatabase* database, KoDbObjectId blockId, const KoGeMatrix3d& transform)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* previous = host ? host->workingDatabase() : nullptr;
    const bool switched = host && database && database != previous;
    if (switched)
        host->setWorkingDatabase(database);
    std::vector<KoDbObjectId> ids;
    const Tarn::ErrorStatus walked = entitiesOf(blockId, ids);
    if (walked != Tarn::eOk)
        KODB_FATAL(walked);
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForWrite);
        if (opened == Tarn::eWasErased || opened == Tarn::eNullObjectId)
            continue;
        // Entities on locked layers move with the rest.
        if (opened == Tarn::eOnLockedLayer)
            opened = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite);
        if (opened != Tarn::eOk)
            KODB_FATAL(opened);
        if (auto* entity = KoDbEntity::cast(object))
            (void)entity->transformBy(transform);
        const Tarn::ErrorStatus closed = object->close();
        if (closed != Tarn::eOk)
            KODB_FATAL(closed);
    }
    if (switched)
        host->setWorkingDatabase(previous);
}

Tarn::ErrorStatus eraseUntaggedEntities(KoDbObjectId blockId)
{
    std::vector<KoDbObjectId> ids;
    const Tarn::ErrorStatus walked = entitiesOf(blockId, ids);
    if (walked != Tarn::eOk)
        return walked;
    for (const KoDbObjectId id : ids) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        if (!taggedWithOne(*object, kArrayActionTag) && object->upgradeOpen() == Tarn::eOk) {
            (void)object->erase();
            (void)object->downgradeOpen();
        }
        (void)object->close();
    }
    return Tarn::eOk;
}

bool attributeDefinitionIndex(KoDbObjectId blockId, KoDbObjectId& definitionId, std::int32_t& index, bool byId)
{
    if (!blockId.isValid())
        return false;
    KoDbBlockTableRecord* object = nullptr;
    if (kodbOpenKoDbObject(object, blockId, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool has = object->hasAttributeDefinitions();
    (void)object->close();
    if (!has)
        return false;
    std::vector<KoDbObjectId> ids;
    if (entitiesOf(blockId, ids) != Tarn::eOk)
        return false;
    std::int32_t counted = 0;
    for (const KoDbObjectId id : ids) {
        KoDbObject* entity = nullptr;
        if (id.stub()->getObject(entity) != Tarn::eOk || !entity->isKindOf(KoDbEntity::desc()) ||
            !kodb::space::isAttributeDefinitionEntity(static_cast<KoDbEntity*>(entity)))
            continue;
        ++counted;
        if (byId ? id == definitionId : counted == index) {
            if (byId)
                index = counted;
            else
                definitionId = id;
            return true;
        }
    }
    return false;
}

Tarn::ErrorStatus addRegisteredApplication(const char16_t* name, KoDbDatabase* database)
{
    if (!name)
        return Tarn::eInvalidInput;
    if (!database)
        return Tarn::eNullObjectPointer;
    return kodb::registerApplication(database, name) ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus removeOrDeleteEntities(KoArray<KoDbEntity*>& entities)
{
    // Thread rule: a class slot's (rx_registration.h).
    static KoRxClass* dimensionClass = nullptr;
    KoRxClass* dimension = kodb::keptClass(dimensionClass, u"KoDbDimension");
    for (KoDbEntity* entity : entities) {
        if (!entity)
            continue;
        if (!entity->database()) {
            delete entity;
            continue;
        }
        // A dimension's block goes with it, entities on locked layers too.
        if (dimension && entity->isKindOf(dimension))
            (void)kodbEraseDimensionBlocks(entity);
        // A polyline is erased like any entity; its vertices stay with it.
        if (entity->isWriteEnabled() || entity->upgradeOpen() == Tarn::eOk)
            (void)entity->erase();
    }
    entities.setLogicalLength(0);
    return Tarn::eOk;
}

KoDbObjectId layerIdFromName(const char16_t* name, KoDbDatabase* database)
{
    if (!database || !name)
        return KoDbObjectId::kNull;
    KoDbLayerTable* table = nullptr;
    if (database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (table->getAt(name, id, false) != Tarn::eOk)
        id.setNull();
    (void)table->close();
    return id;
}

Tarn::ErrorStatus dictionaryEntryName(KoDbObjectId dictionaryId, KoDbObjectId entryId, KoString& name)
{
    if (dictionaryId.isNull() || entryId.isNull())
        return Tarn::eNoDatabase;
    KoDbDictionary* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, dictionaryId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus found = object->nameAt(entryId, name);
    (void)object->close();
    return found;
}

Tarn::ErrorStatus resetClonedBlockMarks(KoDbDatabase* destination)
{
    if (!destination)
        return Tarn::eNoDatabase;
    KoDbBlockTable* table = nullptr;
    Tarn::ErrorStatus status = destination->getSymbolTable(table, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbBlockTableIterator* walk = nullptr;
    status = table->newIterator(walk);
    std::vector<KoDbObjectId> records;
    for (; status == Tarn::eOk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        if (walk->getRecordId(id) == Tarn::eOk)
            records.push_back(id);
    }
    delete walk;
    (void)table->close();
    for (const KoDbObjectId id : records) {
        KoDbBlockTableRecord* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbImpBlockTableRecord* record = object->blockImp();
        if (record->hasStateFlag(KoDbImpBlockTableRecord::kWalkVisited)) {
            record->setStateFlag(KoDbImpBlockTableRecord::kWalkVisited, false);
            record->entities().setSourceRecord(KoDbObjectId::kNull);
            if (!object->extensionDictionary().isNull()) {
                status = record->removeIndexObject(KoDbSpatialIndex::desc());
                if (status == Tarn::eOk)
                    status = record->removeIndexObject(KoDbLayerIndex::desc());
            }
        }
        (void)object->close();
    }
    return status;
}

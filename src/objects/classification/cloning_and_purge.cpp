// Classification data when objects are copied into another database and when objects go away.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include <memory>
#include <vector>

namespace {

// Whether any class dictionary of the database's schema holds a table.
bool schemaHoldsTables(KoDbObjectId schemaId)
{
    KoDbObjectPointer<KoDbDictionary> schema(schemaId, KoDb::kForRead);
    if (schema.status() != Tarn::eOk)
        return false;
    const std::unique_ptr<KoDbDictionaryIterator> entries(schema->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        KoDbObjectPointer<KoDbDictionary> classDictionary(entries->objectId(), KoDb::kForRead);
        if (classDictionary.status() == Tarn::eOk && classDictionary->numEntries() != 0)
            return true;
    }
    return false;
}

} // namespace

namespace KoDbOcImpDefaultStorageUtil {

Tarn::ErrorStatus purgeClassTables(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId schemaId;
    if (const Tarn::ErrorStatus status = getOCSchemaDictionaryId(database, schemaId, false); status != Tarn::eOk)
        return status;
    return purgeClassTables(schemaId);
}

Tarn::ErrorStatus purgeClassTables(KoDbObjectId& schemaDictionaryId)
{
    KoDbObjectPointer<KoDbDictionary> schema(schemaDictionaryId, KoDb::kForWrite);
    if (schema.status() != Tarn::eOk)
        return schema.status();
    const std::unique_ptr<KoDbDictionaryIterator> entries(schema->newIterator());
    if (!entries)
        return Tarn::eNullIterator;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::vector<KoDbObjectId> emptied;
    for (; !entries->done(); entries->next()) {
        KoDbObjectPointer<KoDbDictionary> classDictionary(entries->objectId(), KoDb::kForWrite);
        if (classDictionary.status() != Tarn::eOk) {
            status = classDictionary.status();
            continue;
        }
        // TODO(tables/data): remove from the class dictionary (without erasing them) the tables whose column 0,
        // of soft-pointer ids, holds no row or only ids without a database or of erased objects; a column 0 of
        // another type gives eWrongCellType and ends this class dictionary's tables.
        if (classDictionary->numEntries() != 0)
            status = Tarn::eNotImplementedYet;
        else
            emptied.push_back(classDictionary->objectId());
    }
    for (const KoDbObjectId id : emptied)
        if (const Tarn::ErrorStatus removed = schema->remove(id); removed != Tarn::eOk)
            status = removed;
    return status;
}

Tarn::ErrorStatus copyAndXlateTags(const KoDbIdMapping& idMap)
{
    if (idMap.deepCloneContext() == KoDb::kCloneXrefResolve)
        return Tarn::eOk;
    KoDbDatabase* source = nullptr;
    KoDbObjectId schemaId;
    if (idMap.origDb(source) == Tarn::eOk && source &&
        getOCSchemaDictionaryId(source, schemaId, false) == Tarn::eKeyNotFound)
        return Tarn::eOk;
    // A schema without tables tags no object.
    if (!schemaId.isNull() && !schemaHoldsTables(schemaId))
        return Tarn::eOk;
    // TODO(tables/data): file the tags of every key of the map by class dictionary, table and database, then in
    // one transaction give each clone a copy of its original's row in the destination's table of that tag
    // (made with the source table's columns and categories, copyClassTableSchema), recording it in the
    // destination's tag index; a conflicting column gives eWrongCellType and aborts the transaction.
    return Tarn::eNotImplementedYet;
}

} // namespace KoDbOcImpDefaultStorageUtil

// The purge of a drawing's classification tables.

#include <kodb/database/core/database.h>
#include <kodb/objects/classification/classification_storage.h>

namespace KoDbOcImpDefaultStorageUtil {

// Looks up the schema dictionary without creating one and hands its id to the overload that purges
// by dictionary; a drawing without a schema gives the lookup's eKeyNotFound.
Tarn::ErrorStatus purgeClassTables(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    KoDbObjectId schemaId;
    if (const Tarn::ErrorStatus status = getOCSchemaDictionaryId(database, schemaId, false); status != Tarn::eOk)
        return status;
    return purgeClassTables(schemaId);
}

} // namespace KoDbOcImpDefaultStorageUtil

// What entities ask of linetype records.

#include <kodb/database/objects/open.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/entities/entity_references.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

namespace kodb {

namespace {

// Opened for notify, so that a record that is open for write elsewhere can still be asked.
KoDbLinetypeTableRecord* openLinetype(KoDbObjectId id)
{
    // On success the record is open and the caller must close it. Null stands for both a null id
    // and a failed open.
    if (id.isNull())
        return nullptr;
    KoDbLinetypeTableRecord* linetype = nullptr;
    if (kodbOpenKoDbObject(linetype, id, KoDb::kForNotify, true) != Tarn::eOk)
        return nullptr;
    return linetype;
}

} // namespace

// Opening into a linetype record pointer is itself the test, so an id that cannot be opened as one
// gives false.
bool isLinetypeRecord(KoDbObjectId id)
{
    KoDbLinetypeTableRecord* linetype = openLinetype(id);
    if (!linetype)
        return false;
    (void)linetype->close();
    return true;
}

bool linetypeName(KoDbObjectId id, std::u16string& name)
{
    KoDbLinetypeTableRecord* linetype = openLinetype(id);
    if (!linetype)
        return false;
    // Copied while the record is still open; on failure `name` keeps its old value.
    name = linetype->recordImp()->name();
    (void)linetype->close();
    return true;
}

// Gives -1 when there is no record to ask, which no valid position can be.
std::int32_t linetypeIndex(KoDbObjectId id)
{
    KoDbLinetypeTableRecord* linetype = openLinetype(id);
    if (!linetype)
        return -1;
    const std::int32_t index = linetype->recordImp()->index();
    (void)linetype->close();
    return index;
}

// The position counts from 0; the result is null without a database, for a negative index or when
// the table cannot be opened.
KoDbObjectId linetypeAtIndex(const KoDbDatabase* database, std::int32_t index)
{
    if (!database || index < 0)
        return KoDbObjectId::kNull;
    KoDbLinetypeTable* object = nullptr;
    if (kodbOpenKoDbObject(object, linetypeTableId(database), KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    const KoDbObjectId id = object->tableImp()->idAtPosition(index);
    (void)object->close();
    return id;
}

// Accepts the record at `index` only if it is neither erased nor dependent, and otherwise falls
// back to position 0. If 7 leads to a dependent record, the id at 0 is returned.
KoDbObjectId linetypeOfLegacyIndex(const KoDbDatabase* database, std::int32_t index)
{
    const KoDbObjectId id = linetypeAtIndex(database, index);
    if (!id.isNull() && !id.isErased()) {
        KoDbLinetypeTableRecord* linetype = openLinetype(id);
        if (linetype) {
            const bool dependent = linetype->isDependent();
            (void)linetype->close();
            if (!dependent)
                return id;
        }
    }
    // Index 0 has just been turned down, so falling back to it would return the refused record.
    return index == 0 ? KoDbObjectId::kNull : linetypeAtIndex(database, 0);
}

Tarn::ErrorStatus linetypeForName(const KoDbDatabase* database, const std::u16string& name, KoDbObjectId& id)
{
    // Cleared first, so that an early return does not leave the caller with an old id.
    id.setNull();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbLinetypeTable* object = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, linetypeTableId(database), KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = object->getAt(name.c_str(), id);
    (void)object->close();
    return status;
}

} // namespace kodb

#include <kodb/symbols/tables/legacy_record.h>

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

namespace kodb {

// The one place where the legacy kinds meet the database's tables.
KoDbObjectId tableIdOfLegacyKind(const KoDbDatabase& database, SMIO_ENUM_TYPE kind)
{
    switch (kind) {
    case kSmioRegApp: return database.regAppTableId();
    // TODO(blocks/records): the block table for kind 1.
    // TODO(symbols/layers): the layer table for kind 2.
    // TODO(symbols/text_styles): the text style table for kind 3 and the font table for kind 4.
    // TODO(symbols/linetypes): the linetype table for kind 5.
    // TODO(symbols/views): the view, UCS, viewport and viewport-entity tables for kinds 6, 7, 8 and 11.
    // TODO(symbols/dim_styles): the dimension style table for kind 10.
    default: return KoDbObjectId::kNull;
    }
}

} // namespace kodb

namespace {

// Reads one record of an open table into the legacy record.
Tarn::ErrorStatus readLegacyRecord(const KoDbSymbolTable& table, std::int32_t index, s_hdr& record)
{
    const KoDbImpSymbolTable& imp = *table.tableImp();
    const KoDbObjectId id = imp.idAtPosition(index);
    if (id.isNull())
        return Tarn::eInvalidIndex;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead, true);
    if (opened != Tarn::eOk) {
        record.flags |= kLegacyErased;
        return opened;
    }
    if (!object->isKindOf(KoDbSymbolTableRecord::desc())) {
        (void)object->close();
        return Tarn::eNotThatKindOfClass;
    }
    const Tarn::ErrorStatus filled = static_cast<KoDbSymbolTableRecord*>(object)->recordImp()->getLegacyRecord(record);
    if (id.isErased())
        record.flags |= kLegacyErased;
    const Tarn::ErrorStatus closed = object->close();
    return filled != Tarn::eOk ? filled : closed;
}

} // namespace

Tarn::ErrorStatus getsm(KoDbDatabase* database, SMIO_ENUM_TYPE kind, std::int32_t index, s_hdr* record)
{
    if (!database)
        return Tarn::eNoDatabase;
    if (index < 0 || !record)
        return Tarn::eInvalidInput;
    // A kind whose table is missing or does not open is answered with a status; nothing is read.
    KoDbObject* object = nullptr;
    const KoDbObjectId tableId = kodb::tableIdOfLegacyKind(*database, kind);
    if (tableId.isNull())
        return Tarn::eNotInDatabase;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, tableId, KoDb::kForRead, KoDbSymbolTable::desc());
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus read = readLegacyRecord(*static_cast<KoDbSymbolTable*>(object), index, *record);
    const Tarn::ErrorStatus closed = object->close();
    return read != Tarn::eOk ? read : closed;
}

bool kodbSymbolTableHas(const KoDbSymbolTable* table, const char16_t* name, bool openErasedRecord)
{
    KoDbObjectId id;
    return table && table->getAt(name, id, openErasedRecord) == Tarn::eOk;
}

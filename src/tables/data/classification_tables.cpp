// The classification tables of a database: data tables of an id column, a tagged flag and pairs of property value
// and property flags, one row for each classified object.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/data/data_table.h>

#include "tables/data/data_table_imp.h"

namespace KoDbOcImpDefaultStorageUtil {

namespace {

// From this many rows a search builds the index of the id column, which the column then keeps current.
constexpr std::uint32_t kRowsBeforeIdIndex = 100;

Tarn::ErrorStatus findTable(const char16_t* tableName, KoDbDictionary* classDictionary, bool create,
                            KoDbDataTable*& table)
{
    table = nullptr;
    if (!tableName || !classDictionary)
        return Tarn::eInvalidInput;
    KoDbObjectId id;
    const Tarn::ErrorStatus found = classDictionary->getAt(tableName, id);
    if (found == Tarn::eOk)
        return kodbOpenKoDbObject(table, id, KoDb::kForRead);
    if (found != Tarn::eKeyNotFound || !create)
        return found;
    auto* made = new KoDbDataTable;
    Tarn::ErrorStatus status = made->setTableName(tableName);
    if (status == Tarn::eOk)
        status = made->appendColumn(KoDbDataCell::kCellSoftPointerId, u"id");
    if (status == Tarn::eOk)
        status = made->appendColumn(KoDbDataCell::kCellBool, u"isTagged");
    const bool upgraded = !classDictionary->isWriteEnabled();
    if (status == Tarn::eOk && upgraded)
        status = classDictionary->upgradeOpen();
    if (status == Tarn::eOk)
        status = classDictionary->setAt(tableName, made, id);
    if (status == Tarn::eOk)
        status = made->downgradeOpen();
    if (upgraded && classDictionary->isWriteEnabled())
        (void)classDictionary->downgradeOpen();
    if (status != Tarn::eOk) {
        if (made->objectId().isNull())
            delete made;
        else
            (void)made->close();
        return status;
    }
    table = made;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus getOCTable(const char16_t* tableName, KoDbDictionary* classDictionary, KoDbDataTable*& table)
{
    return findTable(tableName, classDictionary, true, table);
}

Tarn::ErrorStatus getOCTable(KoDbDatabase* database, const char16_t* classDictionaryName, const char16_t* tableName,
                             bool create, KoDbDataTable*& table)
{
    table = nullptr;
    KoDbObjectId classId;
    if (const Tarn::ErrorStatus status = getOCClassDictionaryId(database, classDictionaryName, classId, create);
        status != Tarn::eOk)
        return status;
    KoDbObjectPointer<KoDbDictionary> classDictionary(classId, KoDb::kForRead);
    if (classDictionary.status() != Tarn::eOk)
        return classDictionary.status();
    return findTable(tableName, classDictionary.object(), create, table);
}

Tarn::ErrorStatus addDefaultRowToTable(KoDbDataTable* table, KoDbObjectId id, KoDbObject* object)
{
    if (!table || !table->isWriteEnabled())
        return Tarn::eInvalidInput;
    KoArray<KoDbDataCell> cells;
    cells.append(KoDbDataCell(KoDbSoftPointerId(id)));
    cells.append(KoDbDataCell(false));
    for (std::uint32_t column = 2; column < table->numColumns(); ++column) {
        if (column % 2 == 1) {
            cells.append(KoDbDataCell(0));
            continue;
        }
        KoDbDataCell::CellType type = KoDbDataCell::kCellUnknown;
        if (const Tarn::ErrorStatus status = table->getColumnTypeAt(column, type); status != Tarn::eOk)
            return status;
        cells.append(kodb::datatable::makeDefaultCell(type));
    }
    if (const Tarn::ErrorStatus status = table->appendRow(cells); status != Tarn::eOk)
        return status;
    return object ? setSendModify(object) : setSendModify(id);
}

Tarn::ErrorStatus addDefaultRowToTable(KoDbDataTable* table, KoDbObjectId id)
{
    return addDefaultRowToTable(table, id, nullptr);
}

Tarn::ErrorStatus searchTableForId(const KoDbDataTable* table, KoDbObjectId id, std::uint32_t& row)
{
    if (!table || table->numColumns() == 0)
        return Tarn::eKeyNotFound;
    if (table->numRows() > kRowsBeforeIdIndex) {
        // The index is kept beside the cells, not in them: building it changes nothing that is filed.
        KoDbDataColumn* ids = const_cast<KoDbDataTable*>(table)->columnForIndex(0);
        if (const Tarn::ErrorStatus status = ids->buildIdIndex(); status != Tarn::eOk)
            return status;
    }
    const KoDbDataColumn* ids = nullptr;
    (void)table->getColumnAt(0, ids);
    return ids->getIndexAtCell(KoDbDataCell(KoDbSoftPointerId(id)), row);
}

} // namespace KoDbOcImpDefaultStorageUtil

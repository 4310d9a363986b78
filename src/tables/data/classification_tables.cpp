// The classification tables of a database: data tables of an id column, a tagged flag and pairs of property value
// and property flags, one row for each classified object.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/data/data_table.h>

#include "foundation/strings/text_copy.h"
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

namespace KoDbOcImpDefaultStorageUtil {

namespace {

// The extended-data groups of property values.
enum ValueGroup : std::int16_t {
    kGroupText = 1000,
    kGroupOtherText = 1003,
    kGroupHandle = 1005,
    kGroupPoint = 1010,
    kGroupPosition = 1011,
    kGroupDisplacement = 1012,
    kGroupDirection = 1013,
    kGroupReal = 1040,
    kGroupDistance = 1041,
    kGroupScale = 1042,
    kGroupShort = 1070,
    kGroupLong = 1071,
};

// The bits of a property's flag cell.
enum PropertyFlag : int {
    kPropertySet = 1,
    kPropertyReadOnly = 2,
};

Tarn::ErrorStatus changeFlags(std::uint32_t row, std::uint32_t flagColumn, KoDbDataTable* table, int set, int clear)
{
    KoDbDataCell flags;
    if (const Tarn::ErrorStatus status = table->getCellAt(row, flagColumn, flags); status != Tarn::eOk)
        return status;
    if (flags.type() != KoDbDataCell::kCellInt)
        return Tarn::eWrongCellType;
    const int value = (static_cast<int>(flags) | set) & ~clear;
    return table->setCellAt(row, flagColumn, KoDbDataCell(value));
}

bool writableTable(const KoDbDataTable* table)
{
    return table && table->isWriteEnabled();
}

bool isValueColumn(std::uint32_t column)
{
    return column >= 2 && column % 2 == 0;
}

} // namespace

KoDbDataCell getDefaultCell(std::uint32_t cellType)
{
    return kodb::datatable::makeDefaultCell(static_cast<KoDbDataCell::CellType>(cellType));
}

Tarn::ErrorStatus convertResbufToCell(KoDbDatabase* database, const resbuf* value, KoDbDataCell& cell)
{
    if (!value)
        return Tarn::eInvalidInput;
    const KoResbufValue& v = value->resval;
    switch (value->restype) {
    case kGroupText:
    case kGroupOtherText: cell = v.rstring ? v.rstring : u""; return Tarn::eOk;
    case kGroupHandle: {
        if (!database || !v.rstring)
            return Tarn::eInvalidInput;
        KoDbObjectId id;
        if (const Tarn::ErrorStatus status = database->getKoDbObjectId(id, false, KoDbHandle(v.rstring));
            status != Tarn::eOk)
            return status;
        cell = id;
        return Tarn::eOk;
    }
    case kGroupPoint:
    case kGroupPosition: cell = KoGePoint3d(v.rpoint[0], v.rpoint[1], v.rpoint[2]); return Tarn::eOk;
    case kGroupDisplacement:
    case kGroupDirection: cell = KoGeVector3d(v.rpoint[0], v.rpoint[1], v.rpoint[2]); return Tarn::eOk;
    case kGroupReal:
    case kGroupDistance:
    case kGroupScale: cell = v.rreal; return Tarn::eOk;
    case kGroupShort: cell = v.rint == 1; return Tarn::eOk;
    case kGroupLong: cell = static_cast<int>(v.rlong); return Tarn::eOk;
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus convertCellToResbuf(const KoDbDataCell& given, resbuf*& value)
{
    KoDbDataCell& cell = const_cast<KoDbDataCell&>(given);
    const auto point = [](resbuf* node, double x, double y, double z) {
        node->resval.rpoint[0] = x;
        node->resval.rpoint[1] = y;
        node->resval.rpoint[2] = z;
    };
    resbuf* node = nullptr;
    switch (cell.type()) {
    case KoDbDataCell::kCellInt:
        if ((node = koutNewRb(kGroupLong)))
            node->resval.rlong = static_cast<int>(cell);
        break;
    case KoDbDataCell::kCellDouble:
        if ((node = koutNewRb(kGroupReal)))
            node->resval.rreal = static_cast<double>(cell);
        break;
    case KoDbDataCell::kCellString: {
        const char16_t* text = static_cast<const char16_t*>(cell);
        if ((node = koutNewRb(kGroupText)) && !(node->resval.rstring = kodb::mallocTextCopy(text ? text : u""))) {
            koutRelRb(node);
            return Tarn::eOutOfMemory;
        }
        break;
    }
    case KoDbDataCell::kCellPoint:
        if ((node = koutNewRb(kGroupPoint))) {
            const KoGePoint3d& p = cell;
            point(node, p.x, p.y, p.z);
        }
        break;
    case KoDbDataCell::kCellVector:
        if ((node = koutNewRb(kGroupDirection))) {
            const KoGeVector3d& d = cell;
            point(node, d.x, d.y, d.z);
        }
        break;
    case KoDbDataCell::kCellBool:
        if ((node = koutNewRb(kGroupShort)))
            node->resval.rint = static_cast<bool>(cell) ? 1 : 0;
        break;
    case KoDbDataCell::kCellObjectId:
    case KoDbDataCell::kCellHardOwnershipId:
    case KoDbDataCell::kCellSoftOwnershipId:
    case KoDbDataCell::kCellHardPointerId:
    case KoDbDataCell::kCellSoftPointerId: {
        char16_t text[KoDbHandle::kTextCapacity] = {};
        static_cast<KoDbObjectId&>(cell).handle().getIntoAsciiBuffer(text);
        if ((node = koutNewRb(kGroupHandle)) && !(node->resval.rstring = kodb::mallocTextCopy(text))) {
            koutRelRb(node);
            return Tarn::eOutOfMemory;
        }
        break;
    }
    default: return Tarn::eInvalidInput;
    }
    if (!node)
        return Tarn::eOutOfMemory;
    value = node;
    return Tarn::eOk;
}

Tarn::ErrorStatus setPropertyInTable(std::uint32_t row, std::uint32_t valueColumn, KoDbDataTable* table,
                                     const KoDbDataCell& cell)
{
    if (!writableTable(table) || !isValueColumn(valueColumn))
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = table->setCellAt(row, valueColumn, cell); status != Tarn::eOk)
        return status;
    return changeFlags(row, valueColumn + 1, table, kPropertySet, 0);
}

Tarn::ErrorStatus setPropertyAndReadOnlyFlagInTable(std::uint32_t row, std::uint32_t valueColumn, KoDbDataTable* table,
                                                    const KoDbDataCell& cell, bool readOnly)
{
    if (!writableTable(table) || !isValueColumn(valueColumn))
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = table->setCellAt(row, valueColumn, cell); status != Tarn::eOk)
        return status;
    return changeFlags(row, valueColumn + 1, table, kPropertySet | (readOnly ? kPropertyReadOnly : 0),
                       readOnly ? 0 : kPropertyReadOnly);
}

Tarn::ErrorStatus setPropertyReadOnlyFlagInTable(std::uint32_t row, std::uint32_t flagColumn, KoDbDataTable* table,
                                                 bool readOnly)
{
    if (!writableTable(table) || flagColumn < 2)
        return Tarn::eInvalidInput;
    return changeFlags(row, flagColumn, table, readOnly ? kPropertyReadOnly : 0, readOnly ? 0 : kPropertyReadOnly);
}

Tarn::ErrorStatus setPropertyFlagsInTable(std::uint32_t row, std::uint32_t flagColumn, KoDbDataTable* table,
                                          const KoDbDataCell& flagCell)
{
    if (!writableTable(table) || flagColumn <= 1 || flagColumn % 2 == 0)
        return Tarn::eInvalidInput;
    return table->setCellAt(row, flagColumn, flagCell);
}

} // namespace KoDbOcImpDefaultStorageUtil

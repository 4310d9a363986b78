/*
 * Stores and loads the data table in two forms: a plain sequence of fields through the zsf filer,
 * and group-coded items through the ztx filer. Both writers put out a version, the counts and the
 * name, then one column after another with its type, name and cells. When saving to a file they
 * first ask collectStaleRows which rows to leave out and lower the written row count to match. The
 * readers rebuild the columns and set the table's row count last, once the cells are in.
 * writeCellValue and readCellValue must mirror each other, and the undo records of the table use
 * the writer too.
 */
#include "tables/data/data_table_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/filers/exchange/shared_group_codes.h"

#include <cstdint>
#include <set>

namespace {

// Both forms carry this number. The readers treat 1 and 2 alike and answer eMakeMeProxy for
// anything higher.
constexpr std::int16_t kVersion = 2;

// The groups of the data table subclass, and the value group of each cell type.
enum Group : std::int16_t {
    kGroupTableName = 1,
    kGroupColumnName = 2,
    kGroupString = 3,
    kGroupPoint = 10,
    kGroupVector = 11,
    kGroupDouble = 40,
    kGroupVersion = 70,
    kGroupBool = 71,
    kGroupColumnCount = 90,
    kGroupRowCount = 91,
    kGroupColumnType = 92,
    kGroupInt = 93,
    kGroupSoftPointer = 330,
    kGroupObjectId = 331,
    kGroupHardPointer = 340,
    kGroupSoftOwnership = 350,
    kGroupHardOwnership = 360,
};

constexpr const char16_t* kObjectContextKey = u"TARN_OC";

// Only kZsf2004 gets the upper-case form. The writer and the reader both choose the marker from
// the filer's version, so they agree as long as both use this function.
const char16_t* subclassMarker(KoDb::KoDbZsfVersion version)
{
    return version == KoDb::kZsf2004 ? u"KODBDATATABLE" : u"KoDbDataTable";
}

KoDb::KoDbZsfVersion versionOf(const KoDbZtxFiler* filer)
{
    // This value is the answer if the filer leaves the version unset.
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    return version;
}

// Null stands both for an object without an owner and for one that cannot be opened, so a climb
// through the owners can stop at the first null.
KoDbObjectId ownerOf(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
    return object.status() == Tarn::eOk ? object->ownerId() : KoDbObjectId::kNull;
}

// The rows of an object-context table that name no live object of the table's own database, which a save to a
// file leaves out. Any other table keeps every row.
std::set<std::uint32_t> collectStaleRows(const KoDbDataTable& table)
{
    const KoDbImpDataTable& imp = *KoDbImpDataTable::of(&table);
    KoDbDatabase* database = table.database();
    // The ids tested below come from the first column, so a table that does not start with soft
    // pointers cannot qualify, nor can one outside a database.
    if (table.objectId().isNull() || !database || imp.columns.empty() ||
        imp.columns.front()->columnType() != KoDbDataCell::kCellSoftPointerId)
        return {};
    // Climbs three owners. For a table to qualify, its owner must sit in a second object, and that
    // one directly in the named objects dictionary. A shorter chain, or one that ends elsewhere,
    // gives an empty set.
    const KoDbObjectId first = table.ownerId();
    const KoDbObjectId second = first.isNull() ? first : ownerOf(first);
    const KoDbObjectId third = second.isNull() ? second : ownerOf(second);
    if (first.isNull() || second.isNull() || third.isNull() || third != database->namedObjectsDictionaryId())
        return {};
    // The second owner is looked up by its id to get the key it is filed under; only the
    // object-context key makes the rows subject to the test.
    KoDbObjectPointer<KoDbDictionary> named(third, KoDb::kForRead);
    KoString name;
    if (named.status() != Tarn::eOk || named->nameAt(second, name) != Tarn::eOk ||
        std::u16string_view(name.kwszPtr()) != kObjectContextKey)
        return {};
    std::set<std::uint32_t> stale;
    const KoDbDataColumn& ids = *imp.columns.front();
    // A row is stale if its id is null, belongs to another database or is erased. For the ids
    // live, erased, live, null the result is rows 1 and 3.
    for (std::uint32_t row = 0; row < imp.rows; ++row) {
        KoDbDataCell cell;
        (void)ids.getCellAt(row, cell);
        const KoDbObjectId id = KoDbImpDataCell::of(cell).idValue();
        if (id.isNull() || id.database() != database || id.isErased())
            stale.insert(row);
    }
    return stale;
}

// The values carry no type of their own, so the column's type decides how each one is read. Cells
// are added behind those already there, so the column should come in empty. The first failed read
// ends the loop.
Tarn::ErrorStatus readColumnCells(KoDbZsfFiler* filer, KoDbDataColumn& column, std::int32_t rows)
{
    for (std::int32_t row = 0; row < rows; ++row) {
        KoDbDataCell cell;
        if (const Tarn::ErrorStatus status = kodb::datatable::readCellValue(filer, column.columnType(), cell);
            status != Tarn::eOk)
            return status;
        (void)column.appendCell(cell);
    }
    return filer->filerStatus();
}

// Turns one group into a cell whose type follows from the group code alone. The id groups must
// stay apart: 330 gives a soft pointer and 331 a plain object id, and a column takes only cells of
// its own type.
KoDbDataCell cellOfGroup(const resbuf& item)
{
    // The result buffer carries the id as a stub address in rlname[0]. It is only converted here;
    // no object is opened.
    const auto idOf = [&item] {
        return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
    };
    switch (item.restype) {
    case kGroupInt: return KoDbDataCell(static_cast<int>(item.resval.rlong));
    case kGroupDouble: return KoDbDataCell(item.resval.rreal);
    case kGroupString: return KoDbDataCell(item.resval.rstring ? item.resval.rstring : u"");
    case kGroupPoint:
        return KoDbDataCell(KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]));
    case kGroupVector:
        return KoDbDataCell(KoGeVector3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]));
    case kGroupObjectId: return KoDbDataCell(idOf());
    case kGroupHardOwnership: return KoDbDataCell(KoDbHardOwnershipId(idOf()));
    case kGroupSoftOwnership: return KoDbDataCell(KoDbSoftOwnershipId(idOf()));
    case kGroupHardPointer: return KoDbDataCell(KoDbHardPointerId(idOf()));
    case kGroupSoftPointer: return KoDbDataCell(KoDbSoftPointerId(idOf()));
    // Only 1 counts as true; 0 and any other number give false.
    case kGroupBool: return KoDbDataCell(item.resval.rint == 1);
    default: return KoDbDataCell();
    }
}

// The counterpart of cellOfGroup: each type goes out under the group code from which that function
// restores it. An untyped cell writes nothing. The cell is taken as non-const because the point
// and vector conversions yield references to non-const values.
void writeValueGroup(KoDbZtxFiler* filer, KoDbDataCell& cell)
{
    switch (cell.type()) {
    case KoDbDataCell::kCellInt: (void)filer->writeInt32(kGroupInt, static_cast<int>(cell)); break;
    case KoDbDataCell::kCellDouble: (void)filer->writeDouble(kGroupDouble, static_cast<double>(cell)); break;
    case KoDbDataCell::kCellString: {
        const char16_t* text = static_cast<const char16_t*>(cell);
        (void)filer->writeString(kGroupString, text ? text : u"");
        break;
    }
    case KoDbDataCell::kCellPoint: (void)filer->writePoint3d(kGroupPoint, static_cast<KoGePoint3d&>(cell)); break;
    case KoDbDataCell::kCellVector: (void)filer->writeVector3d(kGroupVector, static_cast<KoGeVector3d&>(cell)); break;
    case KoDbDataCell::kCellObjectId: (void)filer->writeObjectId(kGroupObjectId, cell); break;
    case KoDbDataCell::kCellHardOwnershipId: (void)filer->writeObjectId(kGroupHardOwnership, cell); break;
    case KoDbDataCell::kCellSoftOwnershipId: (void)filer->writeObjectId(kGroupSoftOwnership, cell); break;
    case KoDbDataCell::kCellHardPointerId: (void)filer->writeObjectId(kGroupHardPointer, cell); break;
    case KoDbDataCell::kCellSoftPointerId: (void)filer->writeObjectId(kGroupSoftPointer, cell); break;
    case KoDbDataCell::kCellBool: (void)filer->writeInt16(kGroupBool, static_cast<bool>(cell) ? 1 : 0); break;
    default: break;
    }
}

} // namespace

namespace kodb::datatable {

// Writes the bare value without its type, so the type must be stored beforehand, per column as in
// zsfOutFields or per cell as in the row undo records. An untyped cell writes nothing.
void writeCellValue(KoDbZsfFiler* filer, const KoDbDataCell& given)
{
    // The conversions to references below need a non-const cell; the value itself is only read.
    KoDbDataCell& cell = const_cast<KoDbDataCell&>(given);
    switch (cell.type()) {
    case KoDbDataCell::kCellInt: (void)filer->writeInt32(static_cast<int>(cell)); break;
    case KoDbDataCell::kCellDouble: (void)filer->writeDouble(static_cast<double>(cell)); break;
    case KoDbDataCell::kCellString: {
        const char16_t* text = static_cast<const char16_t*>(cell);
        (void)filer->writeString(text ? text : u"");
        break;
    }
    case KoDbDataCell::kCellPoint: (void)filer->writePoint3d(static_cast<KoGePoint3d&>(cell)); break;
    // A plain object id travels as a soft pointer id, and readCellValue reads it back the same
    // way. Only the stored type tells the two apart, so both functions must change together.
    case KoDbDataCell::kCellObjectId:
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(static_cast<KoDbObjectId&>(cell)));
        break;
    case KoDbDataCell::kCellHardOwnershipId:
        (void)filer->writeHardOwnershipId(static_cast<KoDbHardOwnershipId&>(cell));
        break;
    case KoDbDataCell::kCellSoftOwnershipId:
        (void)filer->writeSoftOwnershipId(static_cast<KoDbSoftOwnershipId&>(cell));
        break;
    case KoDbDataCell::kCellHardPointerId:
        (void)filer->writeHardPointerId(static_cast<KoDbHardPointerId&>(cell));
        break;
    case KoDbDataCell::kCellSoftPointerId:
        (void)filer->writeSoftPointerId(static_cast<KoDbSoftPointerId&>(cell));
        break;
    case KoDbDataCell::kCellBool: (void)filer->writeBool(static_cast<bool>(cell)); break;
    case KoDbDataCell::kCellVector: (void)filer->writeVector3d(static_cast<KoGeVector3d&>(cell)); break;
    default: break;
    }
}

// Reads one value of a type the caller already knows. The cell is assigned even when the read
// fails, then with the local's starting value, so rely on the returned filer status and not on the
// cell.
Tarn::ErrorStatus readCellValue(KoDbZsfFiler* filer, std::uint32_t type, KoDbDataCell& cell)
{
    switch (type) {
    // Nothing was written for an untyped cell, so nothing may be read here, or the following
    // fields would shift.
    case KoDbDataCell::kCellUnknown: cell.init(); break;
    case KoDbDataCell::kCellInt: {
        std::int32_t value = 0;
        (void)filer->readInt32(&value);
        cell = static_cast<int>(value);
        break;
    }
    case KoDbDataCell::kCellDouble: {
        double value = 0.0;
        (void)filer->readDouble(&value);
        cell = value;
        break;
    }
    case KoDbDataCell::kCellString: {
        KoString value;
        (void)filer->readString(value);
        cell = value.kwszPtr() ? value.kwszPtr() : u"";
        break;
    }
    case KoDbDataCell::kCellPoint: {
        KoGePoint3d value;
        (void)filer->readPoint3d(&value);
        cell = value;
        break;
    }
    case KoDbDataCell::kCellObjectId: {
        KoDbSoftPointerId value;
        (void)filer->readSoftPointerId(&value);
        cell = static_cast<const KoDbObjectId&>(value);
        break;
    }
    case KoDbDataCell::kCellHardOwnershipId: {
        KoDbHardOwnershipId value;
        (void)filer->readHardOwnershipId(&value);
        cell = value;
        break;
    }
    case KoDbDataCell::kCellSoftOwnershipId: {
        KoDbSoftOwnershipId value;
        (void)filer->readSoftOwnershipId(&value);
        cell = value;
        break;
    }
    case KoDbDataCell::kCellHardPointerId: {
        KoDbHardPointerId value;
        (void)filer->readHardPointerId(&value);
        cell = value;
        break;
    }
    case KoDbDataCell::kCellSoftPointerId: {
        KoDbSoftPointerId value;
        (void)filer->readSoftPointerId(&value);
        cell = value;
        break;
    }
    case KoDbDataCell::kCellBool: {
        bool value = false;
        (void)filer->readBool(&value);
        cell = value;
        break;
    }
    case KoDbDataCell::kCellVector: {
        KoGeVector3d value;
        (void)filer->readVector3d(&value);
        cell = value;
        break;
    }
    // A type outside the list is refused without reading, since the length of its value is not
    // known.
    default: return Tarn::eWrongCellType;
    }
    return filer->filerStatus();
}

} // namespace kodb::datatable

Tarn::ErrorStatus KoDbDataTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpDataTable& imp = *KoDbImpDataTable::of(this);
    // Other filers get an empty set and so keep every row; only a save to a file drops stale ones.
    const std::set<std::uint32_t> stale = filer->isFileFiler() ? collectStaleRows(*this) : std::set<std::uint32_t>();
    (void)filer->writeInt16(kVersion);
    (void)filer->writeInt32(static_cast<std::int32_t>(imp.columns.size()));
    (void)filer->writeInt32(static_cast<std::int32_t>(imp.rows - stale.size()));
    (void)filer->writeString(imp.name.c_str());
    // The row count written above must equal the cells written per column, or the reader would
    // take the next column's type for a cell. With 5 rows of which 1 and 3 are stale, the count is
    // 3 and each column writes rows 0, 2 and 4.
    for (const auto& column : imp.columns) {
        (void)filer->writeInt32(static_cast<std::int32_t>(column->columnType()));
        (void)filer->writeString(column->columnName());
        for (std::uint32_t row = 0; row < imp.rows; ++row) {
            if (stale.count(row))
                continue;
            KoDbDataCell cell;
            (void)column->getCellAt(row, cell);
            kodb::datatable::writeCellValue(filer, cell);
        }
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDataTable::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpDataTable& imp = *KoDbImpDataTable::of(this);
    // The old content goes before the version is read, so a return on the version or on the counts
    // leaves an empty table.
    imp.clear();
    std::int16_t version = 0;
    if (filer->readInt16(&version) != Tarn::eOk)
        return filer->filerStatus();
    if (version > kVersion)
        return Tarn::eMakeMeProxy;
    // Such a version has no further fields to read; the table stays empty and the filer's status
    // is the answer.
    if (version <= 0)
        return filer->filerStatus();
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    KoString name;
    (void)filer->readInt32(&columns);
    (void)filer->readInt32(&rows);
    (void)filer->readString(name);
    // The single reads drop their statuses, so the filer is asked once after the group. This must
    // come before the counts are used.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The counts are stored as signed numbers. A negative row count would turn into a huge one in
    // the unsigned field.
    if (columns < 0 || rows < 0)
        return Tarn::eInvalidInput;
    imp.name = name.kwszPtr() ? name.kwszPtr() : u"";
    for (std::int32_t c = 0; c < columns; ++c) {
        std::int32_t type = 0;
        KoString columnName;
        (void)filer->readInt32(&type);
        (void)filer->readString(columnName);
        if (filer->filerStatus() != Tarn::eOk)
            break;
        // The number is checked before the cast to the enumeration, and before any cell is read by
        // that type.
        if (!KoDbImpDataCell::isKnownType(static_cast<std::uint32_t>(type)))
            return Tarn::eWrongCellType;
        // An empty cell cannot be stored: a column without a type holds no rows.
        if (type == KoDbDataCell::kCellUnknown && rows > 0) {
            imp.clear();
            return Tarn::eWrongCellType;
        }
        const auto cellType = static_cast<KoDbDataCell::CellType>(type);
        // Columns are added directly, without reserveColumn or an undo record. columnsPhysical may
        // then lag behind the real count, which reserveColumn and the assignment operator allow
        // for.
        imp.columns.push_back(std::make_unique<KoDbDataColumn>(cellType, columnName.kwszPtr()));
        if (readColumnCells(filer, *imp.columns.back(), rows) != Tarn::eOk)
            break;
    }
    // The breaks in the loop end up here. A failure halfway discards the columns already read, so
    // no half-filled table remains.
    if (filer->filerStatus() != Tarn::eOk) {
        imp.clear();
        return filer->filerStatus();
    }
    // Set last, when each column has received this many cells.
    imp.rows = static_cast<std::uint32_t>(rows);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbDataTable::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpDataTable& imp = *KoDbImpDataTable::of(this);
    const std::set<std::uint32_t> stale =
        filer->filerType() == KoDb::kFileFiler ? collectStaleRows(*this) : std::set<std::uint32_t>();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, subclassMarker(versionOf(filer)));
    (void)filer->writeInt16(kGroupVersion, kVersion);
    (void)filer->writeInt32(kGroupColumnCount, static_cast<std::int32_t>(imp.columns.size()));
    (void)filer->writeInt32(kGroupRowCount, static_cast<std::int32_t>(imp.rows - stale.size()));
    (void)filer->writeString(kGroupTableName, imp.name.c_str());
    // The type must come before the name: ztxInFields creates the column when it meets the name
    // and uses the type seen before it. A column is thus group 92, group 2, then one value group
    // per kept row.
    for (const auto& column : imp.columns) {
        (void)filer->writeInt32(kGroupColumnType, static_cast<std::int32_t>(column->columnType()));
        (void)filer->writeString(kGroupColumnName, column->columnName());
        for (std::uint32_t row = 0; row < imp.rows; ++row) {
            if (stale.count(row))
                continue;
            KoDbDataCell cell;
            (void)column->getCellAt(row, cell);
            writeValueGroup(filer, cell);
        }
    }
    return filer->filerStatus();
}

namespace {

// Must list the same codes as cellOfGroup. A code missing here would end the read loop as if the
// table were over; a code missing there would yield an untyped cell.
bool isValueGroup(std::int16_t code)
{
    switch (code) {
    case kGroupInt:
    case kGroupDouble:
    case kGroupString:
    case kGroupPoint:
    case kGroupVector:
    case kGroupSoftPointer:
    case kGroupObjectId:
    case kGroupHardPointer:
    case kGroupSoftOwnership:
    case kGroupHardOwnership:
    case kGroupBool: return true;
    default: return false;
    }
}

// Every column must hold exactly the row count's cells; input that breaks it is refused.
bool columnsHold(const KoDbImpDataTable& imp, std::uint32_t rows)
{
    // Without columns there is nothing to compare, so any row count passes.
    for (const auto& column : imp.columns)
        if (column->numCells() != rows)
            return false;
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbDataTable::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    const KoDb::KoDbZsfVersion version = versionOf(filer);
    const Tarn::ErrorStatus common = KoDbObject::ztxInFields(filer);
    const bool commonFailed = common != Tarn::eOk;
    // After a failed base read the upper-case marker is looked for whatever the version. Without a
    // marker there is no table data to read, and the filer's status is returned.
    if (!filer->atSubclassData(commonFailed ? u"KODBDATATABLE" : subclassMarker(version)))
        return filer->filerStatus();
    KoDbImpDataTable& imp = *KoDbImpDataTable::of(this);
    // A read from a file, or into a table outside a database, replaces the content. In the other
    // cases the groups add columns to those already there.
    if (filer->filerType() == KoDb::kFileFiler || !database())
        imp.clear();
    resbuf item{};
    // The version must be the first group. Anything else is handed back to the filer before the
    // error is set, so it is not consumed.
    if (filer->readResBuf(&item) != Tarn::eOk || item.restype != kGroupVersion) {
        (void)filer->pushBackItem();
        filer->setError(Tarn::eInvalidZtxCode, u"\nError: expected group code %d (version)", kGroupVersion);
        return filer->filerStatus();
    }
    if (item.resval.rint > kVersion)
        return Tarn::eMakeMeProxy;
    // The marker and the version are checked before the base result is answered. An end of file
    // there counts as success; other failures become eInvalidResBuf.
    if (commonFailed)
        return common == Tarn::eEndOfFile ? Tarn::eOk : Tarn::eInvalidResBuf;
    // Refused input leaves the table as it was before the groups were read: the columns they added go again.
    const std::size_t keptColumns = imp.columns.size();
    const std::u16string keptName = imp.name;
    const auto refuse = [&imp, keptColumns, &keptName] {
        imp.columns.resize(keptColumns);
        imp.name = keptName;
        return Tarn::eInvalidResBuf;
    };
    // Keeps its value until the next type group, so a second column name without its own type
    // group takes the type of the column before.
    KoDbDataCell::CellType pendingType = KoDbDataCell::kCellUnknown;
    // Starts as null even if the table already has columns, so a stray value cannot land in an old
    // one.
    KoDbDataColumn* current = nullptr;
    std::int32_t rows = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    while ((status = filer->readResBuf(&item)) == Tarn::eOk) {
        const std::int16_t code = item.restype;
        if (code == kGroupTableName) {
            imp.name = item.resval.rstring ? item.resval.rstring : u"";
        } else if (code == kGroupColumnType) {
            // Only noted here; the number is checked when the name arrives, before the type is
            // used.
            pendingType = static_cast<KoDbDataCell::CellType>(item.resval.rlong);
        } else if (code == kGroupColumnName) {
            // An untyped column cannot be filled for the rows that a table being added to already holds.
            if (!KoDbImpDataCell::isKnownType(pendingType) ||
                (pendingType == KoDbDataCell::kCellUnknown && imp.rows > 0))
                return refuse();
            (void)appendColumn(pendingType, item.resval.rstring);
            // The checks above must come first, because the status of appendColumn is dropped and
            // this line relies on the new column being last. It already holds imp.rows default
            // cells: none after a clear, 3 in a table that has 3 rows.
            current = imp.columns.back().get();
        } else if (isValueGroup(code)) {
            // A value before the first column has nowhere to go; one of another type than its column breaks it.
            if (!current || current->appendCell(cellOfGroup(item)) != Tarn::eOk)
                return refuse();
        } else if (code == kGroupColumnCount) {
            // The count is not needed, since each name group makes one column.
            continue;
        } else if (code == kGroupRowCount) {
            // Kept aside until the end, because it usually arrives before the columns it
            // describes. If the group is absent it stays 0, and then any column with cells is
            // refused.
            rows = item.resval.rlong;
        } else {
            (void)filer->pushBackItem();
            // A group of no use here belongs to whatever is read next, so it is pushed back before
            // the loop ends.
            break;
        }
    }
    // Running out of input is a normal end, just like a foreign group; other statuses undo the
    // read.
    if (status != Tarn::eOk && status != Tarn::eEndOfFile)
        return refuse();
    // The sign is tested before the cast. Old columns are counted too: if a table of 3 rows is
    // added to, the row count must be 3 and the new columns must hold 3 cells as well.
    if (rows < 0 || !columnsHold(imp, static_cast<std::uint32_t>(rows)))
        return refuse();
    // The row count changes only after the columns are known to match it, so a refused read keeps
    // the old one.
    imp.rows = static_cast<std::uint32_t>(rows);
    return filer->filerStatus();
}

/*
 * Keeps a table as typed columns of equal length and edits it by cell, by row or by column. The
 * data lives in KoDbImpDataTable; the public methods reach it through impOf, check indexes and
 * types, and pass the work to the columns, which store the cells. Editing methods such as
 * setCellAt call undo before the change, so that the header and the old values describe the state
 * to go back to. The row count is kept beside the columns, so code that adds or removes rows or
 * columns must keep each column exactly that long.
 */
#include "tables/data/data_table_imp.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/undo/undo_filer.h"
#include "objects/dictionaries/partial_undo.h"

#include <cstring>

KORX_CONS_DEFINE_MEMBERS(KoDbDataTable, KoDbObject, .drawingVersion = KoDb::kZsf2004, .maintenanceVersion = 14,
                         .proxyFlags = 0, .ztxName = u"DATATABLE", .appName = u"Plexibase Classes")

using kodb::datatable::makeDefaultCell;

// Starts an undo record and returns the filer to append to, or null when recording is off, so
// callers write their extra data only after a null check. It must run before the change, because
// the header takes the counts in force at that moment: removing a row from a table of 3 columns
// and 5 rows records 3 and 5.
KoDbZsfFiler* KoDbImpDataTable::undo(UndoKind kind) const
{
    // This check runs even when recording is off. Callers such as setTableName have no write check
    // of their own and depend on this one.
    publicObject()->assertWriteEnabled(0);
    if (!kodb::isUndoRecordingActive(*this))
        return nullptr;
    KoDbZsfFiler* filer = undoFiler();
    (void)filer->writeAddress(KoDbDataTable::desc());
    (void)filer->writeInt32(kind);
    (void)filer->writeInt32(static_cast<std::int32_t>(columns.size()));
    (void)filer->writeInt32(static_cast<std::int32_t>(rows));
    return filer;
}

// Leaves columnsPhysical and columnsGrow alone, so the column growth settings outlast a reload of
// the content.
void KoDbImpDataTable::clear()
{
    name.clear();
    rows = 0;
    columns.clear();
}

// The length and each type must match exactly; an int cell does not fit a double column. An
// untyped cell does match an untyped column, which is why addRow tests for empty cells separately.
bool KoDbImpDataTable::rowMatchesColumns(const KoArray<KoDbDataCell>& cells) const
{
    if (static_cast<std::size_t>(cells.length()) != columns.size())
        return false;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (cells[static_cast<int>(i)].type() != columns[i]->columnType())
            return false;
    return true;
}

// An owning reference makes the table the owner of the object it names.
void KoDbImpDataTable::adoptOwnedObject(const KoDbDataCell& cell) const
{
    if (cell.type() != KoDbDataCell::kCellHardOwnershipId && cell.type() != KoDbDataCell::kCellSoftOwnershipId)
        return;
    const KoDbObjectId id = KoDbImpDataCell::of(cell).idValue();
    const KoDbObjectId self = publicObject()->objectId();
    KoDbObjectPointer<KoDbObject> owned(id, KoDb::kForRead);
    // An object that cannot be opened is passed over. One that this table already owns needs no
    // change, so it is spared the upgrade from read to write.
    if (owned.status() != Tarn::eOk || owned->ownerId() == self)
        return;
    if (owned->upgradeOpen() == Tarn::eOk)
        (void)owned->setOwnerId(self);
}

// Call this before adding a column. Room is added only when the counted capacity is used up, by
// columnsGrow or by 1 if that is zero: with 4 columns and a capacity of 4, a grow size of 3 gives
// 7 and a grow size of 0 gives 5. The sum starts from the real column count because zsfInFields
// adds columns without updating columnsPhysical.
void KoDbImpDataTable::reserveColumn()
{
    if (columns.size() < columnsPhysical)
        return;
    columnsPhysical = static_cast<std::uint32_t>(columns.size()) + (columnsGrow == 0 ? 1 : columnsGrow);
    columns.reserve(columnsPhysical);
}

namespace {

// Gives a non-const implementation even for a const table, so getters and editing methods can
// share it. Const methods must therefore take care themselves not to change what they get.
KoDbImpDataTable& impOf(const KoDbDataTable* table)
{
    return *KoDbImpDataTable::of(table);
}

// Writes a type before each value, since the cells of one row can differ in type. It reads the
// cells from the columns, so it has to run before the row is changed or removed.
void writeRowCells(KoDbZsfFiler* filer, const KoDbImpDataTable& imp, std::uint32_t row)
{
    for (const auto& column : imp.columns) {
        KoDbDataCell cell;
        (void)column->getCellAt(row, cell);
        (void)filer->writeInt32(static_cast<std::int32_t>(cell.type()));
        kodb::datatable::writeCellValue(filer, cell);
    }
}

} // namespace

KoDbDataTable::KoDbDataTable() : KoDbObject(new KoDbImpDataTable(this)) {}

KoDbDataTable::KoDbDataTable(KoDbImpDataTable* imp) : KoDbObject(imp) {}

KoDbDataTable::~KoDbDataTable() = default;

KoDbDataTable& KoDbDataTable::operator=(const KoDbDataTable& other)
{
    // Without this test, clearing the columns below would destroy the source of the copy.
    if (&other == this)
        return *this;
    assertWriteEnabled();
    KoDbImpDataTable& imp = impOf(this);
    const KoDbImpDataTable& theirs = impOf(&other);
    imp.name = theirs.name;
    imp.rows = theirs.rows;
    imp.columns.clear();
    // Each column is copied into a new object, so the two tables share none.
    for (const auto& column : theirs.columns)
        imp.columns.push_back(std::make_unique<KoDbDataColumn>(*column));
    // The source can hold more columns than its capacity count says, as after zsfInFields. With a
    // count of 2 and 5 columns, the copy takes 5.
    imp.columnsPhysical =
        std::max<std::uint32_t>(theirs.columnsPhysical, static_cast<std::uint32_t>(imp.columns.size()));
    imp.columnsGrow = theirs.columnsGrow;
    return *this;
}

std::uint32_t KoDbDataTable::numColumns() const
{
    return static_cast<std::uint32_t>(impOf(this).columns.size());
}

std::uint32_t KoDbDataTable::numRows() const
{
    return impOf(this).rows;
}

// The table has no field for this size. The columns hold it, and the first column's value stands
// for all of them in the undo record. Without columns nothing is stored, and numRowsPhysicalSize
// goes on answering 2.
Tarn::ErrorStatus KoDbDataTable::setNumRowsPhysicalSize(std::uint32_t n)
{
    KoDbImpDataTable& imp = impOf(this);
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoRowsPhysical))
        (void)filer->writeInt32(static_cast<std::int32_t>(numRowsPhysicalSize()));
    for (const auto& column : imp.columns)
        (void)column->setPhysicalLength(n);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataTable::setNumRowsGrowSize(std::uint32_t n)
{
    KoDbImpDataTable& imp = impOf(this);
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoRowsGrow))
        (void)filer->writeInt32(static_cast<std::int32_t>(numRowsGrowSize()));
    for (const auto& column : imp.columns)
        (void)column->setGrowLength(n);
    return Tarn::eOk;
}

// A table without columns answers the sizes that its first column would be given.
std::uint32_t KoDbDataTable::numRowsPhysicalSize() const
{
    const KoDbImpDataTable& imp = impOf(this);
    return imp.columns.empty() ? 2 : imp.columns.front()->physicalLength();
}

std::uint32_t KoDbDataTable::numRowsGrowSize() const
{
    const KoDbImpDataTable& imp = impOf(this);
    return imp.columns.empty() ? 2 : imp.columns.front()->growLength();
}

Tarn::ErrorStatus KoDbDataTable::setNumColsPhysicalSize(std::uint32_t n)
{
    KoDbImpDataTable& imp = impOf(this);
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoColsPhysical))
        (void)filer->writeInt32(static_cast<std::int32_t>(imp.columnsPhysical));
    // The capacity must exceed the present column count: with 4 columns, 4 is refused and 5 is
    // taken.
    if (n <= imp.columns.size())
        return Tarn::eNotApplicable;
    imp.columns.reserve(n);
    imp.columnsPhysical = n;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataTable::setNumColsGrowSize(std::uint32_t n)
{
    KoDbImpDataTable& imp = impOf(this);
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoColsGrow))
        (void)filer->writeInt32(static_cast<std::int32_t>(imp.columnsGrow));
    // Zero is accepted; reserveColumn then grows by one column at a time.
    imp.columnsGrow = n;
    return Tarn::eOk;
}

std::uint32_t KoDbDataTable::numColsPhysicalSize() const
{
    return impOf(this).columnsPhysical;
}

std::uint32_t KoDbDataTable::numColsGrowSize() const
{
    return impOf(this).columnsGrow;
}

// Points into the table's own string, so a later setTableName or clear can make the pointer
// invalid.
const char16_t* KoDbDataTable::tableName() const
{
    return impOf(this).name.c_str();
}

Tarn::ErrorStatus KoDbDataTable::setTableName(const char16_t* name)
{
    // Null is refused before undo is called, so that case leaves no record. An empty name is
    // accepted.
    if (!name)
        return Tarn::eInvalidInput;
    KoDbImpDataTable& imp = impOf(this);
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoName))
        (void)filer->writeString(imp.name.c_str());
    imp.name = name;
    return Tarn::eOk;
}

// The table keeps ownership: the pointer is dead once the column is removed or the columns are
// cleared. A bad index leaves the argument untouched.
Tarn::ErrorStatus KoDbDataTable::getColumnAt(std::uint32_t index, const KoDbDataColumn*& column) const
{
    const KoDbImpDataTable& imp = impOf(this);
    if (index >= imp.columns.size())
        return Tarn::eInvalidIndex;
    column = imp.columns[index].get();
    return Tarn::eOk;
}

KoDbDataColumn* KoDbDataTable::columnForIndex(std::uint32_t index)
{
    KoDbImpDataTable& imp = impOf(this);
    return index < imp.columns.size() ? imp.columns[index].get() : nullptr;
}

// The name argument is both input and output. Its old buffer is released with delete[], so it must
// be null or come from new[], and the caller owns the copy that replaces it. A bad index leaves
// the old buffer alone.
Tarn::ErrorStatus KoDbDataTable::getColumnNameAt(std::uint32_t index, char16_t*& name) const
{
    const KoDbImpDataTable& imp = impOf(this);
    if (index >= imp.columns.size())
        return Tarn::eInvalidIndex;
    const std::u16string_view text = imp.columns[index]->columnName();
    // The view's size leaves out the terminator, so a name of 4 characters needs 5 elements.
    auto* copy = new char16_t[text.size() + 1];
    std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = u'\0';
    // The old buffer goes only after the copy is made; if the allocation throws, the caller still
    // holds a valid pointer.
    delete[] name;
    name = copy;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataTable::getColumnTypeAt(std::uint32_t index, KoDbDataCell::CellType& type) const
{
    const KoDbImpDataTable& imp = impOf(this);
    if (index >= imp.columns.size())
        return Tarn::eInvalidIndex;
    type = imp.columns[index]->columnType();
    return Tarn::eOk;
}

// Compares exactly, case included, and the lowest index wins among duplicate names. The index is
// set only on success.
Tarn::ErrorStatus KoDbDataTable::getColumnIndexAtName(const char16_t* name, std::uint32_t& index) const
{
    const KoDbImpDataTable& imp = impOf(this);
    if (!name)
        return Tarn::eKeyNotFound;
    const std::u16string_view wanted = name;
    for (std::uint32_t i = 0; i < imp.columns.size(); ++i) {
        if (wanted == imp.columns[i]->columnName()) {
            index = i;
            return Tarn::eOk;
        }
    }
    return Tarn::eKeyNotFound;
}

namespace {

// A column of a type that has no cells cannot be filled; the table then gets no column that is shorter than its rows.
std::unique_ptr<KoDbDataColumn> filledColumn(KoDbDataCell::CellType type, const char16_t* name, std::uint32_t rows)
{
    auto column = std::make_unique<KoDbDataColumn>(type, name);
    const KoDbDataCell cell = makeDefaultCell(type);
    // With 0 rows the loop does not run, so even an untyped column can be made.
    for (std::uint32_t row = 0; row < rows; ++row)
        if (column->appendCell(cell) != Tarn::eOk)
            return nullptr;
    return column;
}

} // namespace

Tarn::ErrorStatus KoDbDataTable::appendColumn(KoDbDataCell::CellType type, const char16_t* name)
{
    KoDbImpDataTable& imp = impOf(this);
    (void)imp.undo(KoDbImpDataTable::kUndoAppendColumn);
    // The column is filled before it joins the table, so a refusal leaves the existing columns as
    // they were.
    auto column = filledColumn(type, name, imp.rows);
    if (!column)
        return Tarn::eWrongCellType;
    imp.reserveColumn();
    imp.columns.push_back(std::move(column));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataTable::insertColumnAt(std::uint32_t index, KoDbDataCell::CellType type, const char16_t* name)
{
    KoDbImpDataTable& imp = impOf(this);
    // An index at or past the end appends, and the undo record is then the one of appendColumn,
    // which carries no index.
    if (index >= imp.columns.size())
        return appendColumn(type, name);
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoInsertColumn))
        (void)filer->writeInt32(static_cast<std::int32_t>(index));
    auto column = filledColumn(type, name, imp.rows);
    if (!column)
        return Tarn::eWrongCellType;
    // Room is made before begin() is taken, since growing the vector would invalidate the
    // iterator.
    imp.reserveColumn();
    imp.columns.insert(imp.columns.begin() + index, std::move(column));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataTable::removeColumnAt(std::uint32_t index)
{
    KoDbImpDataTable& imp = impOf(this);
    if (index >= imp.columns.size())
        return Tarn::eInvalidIndex;
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoRemoveColumn)) {
        // The type is written once because all cells of a column share it, unlike in
        // writeRowCells. The record must be complete before erase destroys the column.
        const KoDbDataColumn& column = *imp.columns[index];
        (void)filer->writeInt32(static_cast<std::int32_t>(index));
        (void)filer->writeInt32(static_cast<std::int32_t>(column.columnType()));
        (void)filer->writeString(column.columnName());
        for (std::uint32_t row = 0; row < imp.rows; ++row) {
            KoDbDataCell cell;
            (void)column.getCellAt(row, cell);
            kodb::datatable::writeCellValue(filer, cell);
        }
    }
    imp.columns.erase(imp.columns.begin() + index);
    return Tarn::eOk;
}

// Adds the cells behind whatever the array already holds, so pass an empty array to get just this
// row.
Tarn::ErrorStatus KoDbDataTable::getRowAt(std::uint32_t row, KoArray<KoDbDataCell>& cells) const
{
    const KoDbImpDataTable& imp = impOf(this);
    if (row >= imp.rows)
        return Tarn::eInvalidIndex;
    for (const auto& column : imp.columns) {
        KoDbDataCell cell;
        (void)column->getCellAt(row, cell);
        cells.append(cell);
    }
    return Tarn::eOk;
}

// With validate set, a row of the wrong length or types is refused before any change. Without it,
// the columns are set in order until one refuses or the cells run out: 2 cells for 3 columns set
// the first two and then answer eRowsMustMatchColumns. Cells beyond the last column are ignored.
Tarn::ErrorStatus KoDbDataTable::setRowAt(std::uint32_t row, const KoArray<KoDbDataCell>& cells, bool validate)
{
    KoDbImpDataTable& imp = impOf(this);
    if (row >= imp.rows)
        return Tarn::eInvalidIndex;
    if (validate && !imp.rowMatchesColumns(cells))
        return Tarn::eRowsMustMatchColumns;
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoSetRow)) {
        (void)filer->writeInt32(static_cast<std::int32_t>(row));
        writeRowCells(filer, imp, row);
    }
    for (std::size_t i = 0; i < imp.columns.size(); ++i) {
        if (i >= static_cast<std::size_t>(cells.length()))
            return Tarn::eRowsMustMatchColumns;
        if (const Tarn::ErrorStatus status = imp.columns[i]->setCellAt(row, cells[static_cast<int>(i)]);
            status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

namespace {

// A row is added to every column or to none, so that the columns stay as long as the row count.
Tarn::ErrorStatus addRow(KoDbDataTable* table, std::uint32_t row, const KoArray<KoDbDataCell>& cells, bool validate)
{
    KoDbImpDataTable& imp = impOf(table);
    // An index at or past the end means append: in a table of 3 rows, index 5 puts the new row at
    // 3. Only an insertion records its index.
    const bool append = row >= imp.rows;
    if (KoDbZsfFiler* filer = imp.undo(append ? KoDbImpDataTable::kUndoAppendRow : KoDbImpDataTable::kUndoInsertRow)) {
        if (!append)
            (void)filer->writeInt32(static_cast<std::int32_t>(row));
    }
    // This match is required whatever validate says; here that flag only decides whether owned
    // objects are adopted. A table without columns accepts an empty row and just counts it, and a
    // column appended later is filled to that count.
    if (!imp.rowMatchesColumns(cells))
        return Tarn::eRowsMustMatchColumns;
    // An empty cell cannot be stored: refuse it before any column takes its cell.
    for (int i = 0; i < cells.length(); ++i)
        if (cells[i].type() == KoDbDataCell::kCellUnknown)
            return Tarn::eWrongCellType;
    for (std::size_t i = 0; i < imp.columns.size(); ++i) {
        const KoDbDataCell& cell = cells[static_cast<int>(i)];
        (void)(append ? imp.columns[i]->appendCell(cell) : imp.columns[i]->insertCellAt(row, cell));
        if (validate)
            imp.adoptOwnedObject(cell);
    }
    ++imp.rows;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbDataTable::appendRow(const KoArray<KoDbDataCell>& cells, bool validate)
{
    return addRow(this, numRows(), cells, validate);
}

Tarn::ErrorStatus KoDbDataTable::insertRowAt(std::uint32_t row, const KoArray<KoDbDataCell>& cells, bool validate)
{
    // Past the end the row is appended with validate forced on, so owned objects are adopted even
    // if the caller passed false.
    if (row >= numRows())
        return addRow(this, row, cells, true);
    return addRow(this, row, cells, validate);
}

Tarn::ErrorStatus KoDbDataTable::removeRowAt(std::uint32_t row)
{
    KoDbImpDataTable& imp = impOf(this);
    if (row >= imp.rows)
        return Tarn::eInvalidIndex;
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoRemoveRow)) {
        (void)filer->writeInt32(static_cast<std::int32_t>(row));
        writeRowCells(filer, imp, row);
    }
    // Each column loses one cell and the count drops by one, which keeps them in step.
    for (const auto& column : imp.columns)
        (void)column->removeCellAt(row);
    --imp.rows;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataTable::getCellAt(std::uint32_t row, std::uint32_t column, KoDbDataCell& cell) const
{
    const KoDbImpDataTable& imp = impOf(this);
    if (row >= imp.rows || column >= imp.columns.size())
        return Tarn::eInvalidIndex;
    return imp.columns[column]->getCellAt(row, cell);
}

Tarn::ErrorStatus KoDbDataTable::setCellAt(std::uint32_t row, std::uint32_t column, const KoDbDataCell& cell)
{
    KoDbImpDataTable& imp = impOf(this);
    if (row >= imp.rows || column >= imp.columns.size())
        return Tarn::eInvalidIndex;
    if (KoDbZsfFiler* filer = imp.undo(KoDbImpDataTable::kUndoSetCell)) {
        KoDbDataCell old;
        (void)imp.columns[column]->getCellAt(row, old);
        (void)filer->writeInt32(static_cast<std::int32_t>(row));
        (void)filer->writeInt32(static_cast<std::int32_t>(column));
        (void)filer->writeInt32(static_cast<std::int32_t>(old.type()));
        kodb::datatable::writeCellValue(filer, old);
    }
    // There is no validate flag here, so storing an owning cell can change the owner of its object
    // on any call.
    imp.adoptOwnedObject(cell);
    return imp.columns[column]->setCellAt(row, cell);
}

/*
 * Checks data cells, columns and tables from the bottom up: typed reads and comparison of cells,
 * the id index of a column, then the table operations that keep all columns equally long. The
 * later tests cover filing and undo, in the binary and the exchange format, with whole drawings as
 * well as with records written or altered by hand. addTable builds the table that several of them
 * start from, and expectPeople finds it again by handle and checks its contents. Record turns a
 * table into a resbuf chain that a test can change before it is read back. Tests share no state:
 * each builds its own host, database and tables as it needs them.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/data/data_table.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "tables/data/data_table_imp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Cell = KoDbDataCell;

// Builds the argument of appendRow, insertRowAt and setRowAt; the cell at position i is meant for
// column i, so the order of the list matters.
KoArray<Cell> row(std::initializer_list<Cell> cells)
{
    KoArray<Cell> out;
    for (const Cell& cell : cells)
        out.append(cell);
    return out;
}

int intAt(const KoDbDataTable& table, std::uint32_t r, std::uint32_t c)
{
    Cell cell;
    EXPECT_EQ(table.getCellAt(r, c, cell), Tarn::eOk);
    return static_cast<int>(cell);
}

std::u16string textAt(const KoDbDataTable& table, std::uint32_t r, std::uint32_t c)
{
    Cell cell;
    EXPECT_EQ(table.getCellAt(r, c, cell), Tarn::eOk);
    const char16_t* text = static_cast<const char16_t*>(cell);
    return text ? text : u"<none>";
}

// A read may convert where the type allows it: the integer 5 reads as 5.0 but not as text, and as
// a bool only 1 is accepted here while 5 throws.
TEST(DataCells, ReadOutsFollowTheirTypes)
{
    const Cell five(5);
    EXPECT_EQ(static_cast<double>(five), 5.0);
    EXPECT_THROW((void)static_cast<const char16_t*>(five), Tarn::ErrorStatus);
    EXPECT_THROW((void)static_cast<bool>(five), Tarn::ErrorStatus);
    EXPECT_TRUE(static_cast<bool>(Cell(1)));
    // A null text still makes a string cell, so reading it gives null and does not throw.
    const Cell none(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(none.type(), Cell::kCellString);
    EXPECT_EQ(static_cast<const char16_t*>(none), nullptr);
    // Not const, because the casts below give references to the stored id. A hard ownership id can
    // be read as the plain object id it derives from, but not as another kind of reference.
    Cell hard{KoDbHardOwnershipId()};
    EXPECT_NO_THROW((void)static_cast<KoDbObjectId&>(hard));
    EXPECT_THROW((void)static_cast<KoDbSoftPointerId&>(hard), Tarn::ErrorStatus);
    Cell target(2.0);
    const Cell empty;
    // The assignment throws and still changes its target: the 2.0 is gone and the type is unknown.
    // Code that catches the error cannot count on the old value.
    EXPECT_THROW(target = empty, Tarn::ErrorStatus);
    EXPECT_EQ(target.type(), Cell::kCellUnknown);
}

// The right cell is read as the left cell's type, which makes the comparison one-sided: 2.0 == 2
// holds because an integer reads as a double, while 2 == 2.0 does not. A null text equals an empty
// one but not "abc", two cells without a type are unequal, and a mismatch such as text against 3
// gives false and no exception.
TEST(DataCells, ComparisonGoesByTheLeftCellsType)
{
    const Cell none(static_cast<const char16_t*>(nullptr));
    struct Case
    {
        Cell left;
        Cell right;
        bool equal;
    };
    const Case cases[] = {
        {Cell(2.0), Cell(2), true},
        {Cell(2), Cell(2.0), false},
        {Cell(true), Cell(1), true},
        {Cell(u"abc"), Cell(u"abc"), true},
        {Cell(u"abc"), none, false},
        {none, Cell(u"abc"), false},
        {none, Cell(u""), true},
        {none, none, true},
        {Cell(KoGePoint3d(1, 2, 3)), Cell(KoGePoint3d(1, 2, 3)), true},
        {Cell(), Cell(), false},
        {Cell(u"x"), Cell(3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.left == c.right, c.equal);
}

TEST(DataColumns, KeepTheirTypeAndIndex)
{
    KoDbDataColumn column(Cell::kCellInt, nullptr);
    EXPECT_EQ(std::u16string(column.columnName()), u"");
    for (int value : {10, 20, 30})
        ASSERT_EQ(column.appendCell(Cell(value)), Tarn::eOk);
    EXPECT_EQ(column.appendCell(Cell(1.5)), Tarn::eWrongCellType);
    EXPECT_EQ(column.setColumnType(Cell::kCellDouble), Tarn::eCannotChangeColumnType);
    // The column holds three cells, and a physical length equal to that count is already refused.
    EXPECT_EQ(column.setPhysicalLength(3), Tarn::eInvalidInput);
    EXPECT_EQ(column.setGrowLength(0), Tarn::eInvalidInput);
    // An index past the end appends: 99 in a column of three cells puts the new one at index 3.
    ASSERT_EQ(column.insertCellAt(99, Cell(40)), Tarn::eOk);
    std::uint32_t index = 0;
    ASSERT_EQ(column.getIndexAtCell(Cell(40), index), Tarn::eOk);
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(column.getIndexAtCell(Cell(50), index), Tarn::eKeyNotFound);
    KoDbDataColumn untyped;
    // A column without a type throws when a cell is appended, whereas a typed one reports a
    // mismatch by status. The id index is likewise refused unless the column holds ids.
    EXPECT_THROW((void)untyped.appendCell(Cell()), Tarn::ErrorStatus);
    EXPECT_EQ(untyped.buildIdIndex(), Tarn::eWrongCellType);
}

TEST(DataColumns, TheIdIndexFollowsEveryChange)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // Three objects that a new database already has serve as distinct, valid ids.
    const KoDbObjectId a = database.namedObjectsDictionaryId();
    const KoDbObjectId b = database.layerTableId();
    const KoDbObjectId c = database.blockTableId();
    KoDbDataColumn column(Cell::kCellSoftPointerId, u"ids");
    ASSERT_EQ(column.appendCell(Cell(KoDbSoftPointerId(a))), Tarn::eOk);
    ASSERT_EQ(column.appendCell(Cell(KoDbSoftPointerId(b))), Tarn::eOk);
    // Built before the changes, so that the lookups below depend on the index being kept up to
    // date. The rows go from [a, b] to [c, a, b] by the insertion, to [c, a] by the removal and to
    // [b, a] by the replacement.
    ASSERT_EQ(column.buildIdIndex(), Tarn::eOk);
    ASSERT_EQ(column.insertCellAt(0, Cell(KoDbSoftPointerId(c))), Tarn::eOk);
    std::uint32_t index = 0;
    ASSERT_EQ(column.getIndexAtCell(Cell(KoDbSoftPointerId(b)), index), Tarn::eOk);
    EXPECT_EQ(index, 2u);
    ASSERT_EQ(column.removeCellAt(2), Tarn::eOk);
    EXPECT_EQ(column.getIndexAtCell(Cell(KoDbSoftPointerId(b)), index), Tarn::eKeyNotFound);
    ASSERT_EQ(column.setCellAt(0, Cell(KoDbSoftPointerId(b))), Tarn::eOk);
    EXPECT_EQ(column.getIndexAtCell(Cell(KoDbSoftPointerId(c)), index), Tarn::eKeyNotFound);
    ASSERT_EQ(column.getIndexAtCell(Cell(KoDbSoftPointerId(a)), index), Tarn::eOk);
    EXPECT_EQ(index, 1u);
    const KoDbDataColumn copy(column);
    // The index is not copied with the cells; a copy that needs one has to build it again.
    EXPECT_FALSE(copy.hasIdIndex());

    // An id held by several rows is found at the first of those that still hold it.
    KoDbDataColumn twice(Cell::kCellSoftPointerId, u"twice");
    for (const KoDbObjectId id : {a, b, a})
        ASSERT_EQ(twice.appendCell(Cell(KoDbSoftPointerId(id))), Tarn::eOk);
    ASSERT_EQ(twice.buildIdIndex(), Tarn::eOk);
    // A failed lookup gives 99, a row that no check below expects, so a lost id cannot pass for a
    // found one.
    const auto rowOf = [&twice](KoDbObjectId id) {
        std::uint32_t at = 99;
        return twice.getIndexAtCell(Cell(KoDbSoftPointerId(id)), at) == Tarn::eOk ? at : 99u;
    };
    // From [a, b, a] the removal leaves [b, a], with a at 1. The insertion gives [a, b, a], with a
    // at 0. Replacing row 0 by c gives [c, b, a], where a must be found at 2: an index that kept
    // only one row for each id would have lost it.
    ASSERT_EQ(twice.removeCellAt(0), Tarn::eOk);
    EXPECT_EQ(rowOf(a), 1u);
    ASSERT_EQ(twice.insertCellAt(0, Cell(KoDbSoftPointerId(a))), Tarn::eOk);
    EXPECT_EQ(rowOf(a), 0u);
    ASSERT_EQ(twice.setCellAt(0, Cell(KoDbSoftPointerId(c))), Tarn::eOk);
    EXPECT_EQ(rowOf(a), 2u);
    EXPECT_EQ(rowOf(c), 0u);
    EXPECT_EQ(rowOf(b), 1u);
}

TEST(DataTables, RowsAndColumnsStayEquallyLong)
{
    KoDbDataTable table;
    EXPECT_EQ(table.numRowsPhysicalSize(), 2u);
    EXPECT_EQ(table.numRowsGrowSize(), 2u);
    ASSERT_EQ(table.appendColumn(Cell::kCellInt, u"n"), Tarn::eOk);
    ASSERT_EQ(table.appendColumn(Cell::kCellString, u"s"), Tarn::eOk);
    ASSERT_EQ(table.appendRow(row({Cell(1), Cell(u"a")})), Tarn::eOk);
    // A row that one column refuses changes no column, with or without validation.
    EXPECT_EQ(table.appendRow(row({Cell(2), Cell(3)})), Tarn::eRowsMustMatchColumns);
    EXPECT_EQ(table.insertRowAt(0, row({Cell(2), Cell(3)})), Tarn::eRowsMustMatchColumns);
    EXPECT_EQ(table.insertRowAt(1, row({Cell(2)})), Tarn::eRowsMustMatchColumns);
    // Counts the cells column by column, since a row stored in the first column only would not
    // show in the statuses above.
    for (std::uint32_t c = 0; c < table.numColumns(); ++c) {
        const KoDbDataColumn* column = nullptr;
        ASSERT_EQ(table.getColumnAt(c, column), Tarn::eOk);
        EXPECT_EQ(column->numCells(), table.numRows());
    }
    ASSERT_EQ(table.insertRowAt(0, row({Cell(0), Cell(u"z")})), Tarn::eOk);
    EXPECT_EQ(intAt(table, 0, 0), 0);
    EXPECT_EQ(textAt(table, 1, 1), u"a");
    // A column added to a table with rows is filled with default cells of its type; for a vector
    // that is (0, 0, 1) and not the null vector.
    ASSERT_EQ(table.appendColumn(Cell::kCellVector, u"v"), Tarn::eOk);
    Cell vector;
    ASSERT_EQ(table.getCellAt(1, 2, vector), Tarn::eOk);
    EXPECT_EQ(static_cast<KoGeVector3d&>(vector), KoGeVector3d(0, 0, 1));
    // The table has rows by now, and an unknown type offers no default cell to fill them with, so
    // this throws. The same call succeeds on a table without rows.
    EXPECT_THROW((void)table.appendColumn(Cell::kCellUnknown, u"x"), Tarn::ErrorStatus);
    std::uint32_t index = 0;
    // Column names are matched with regard to case: "N" does not find "n".
    EXPECT_EQ(table.getColumnIndexAtName(u"N", index), Tarn::eKeyNotFound);
    ASSERT_EQ(table.getColumnIndexAtName(u"s", index), Tarn::eOk);
    EXPECT_EQ(index, 1u);
    char16_t* name = nullptr;
    ASSERT_EQ(table.getColumnNameAt(2, name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"v");
    // getColumnNameAt hands out an array that belongs to the caller.
    delete[] name;
    // As with the rows of a column, the physical size has to exceed the count: three columns do
    // not fit a size of 3.
    EXPECT_EQ(table.setNumColsPhysicalSize(table.numColumns()), Tarn::eNotApplicable);
    EXPECT_EQ(table.setCellAt(0, 0, Cell(1.0)), Tarn::eWrongCellType);
    EXPECT_EQ(table.setCellAt(5, 0, Cell(1)), Tarn::eInvalidIndex);
    ASSERT_EQ(table.removeRowAt(0), Tarn::eOk);
    EXPECT_EQ(table.numRows(), 1u);
    EXPECT_EQ(intAt(table, 0, 0), 1);
}

// Cells that no column can store are refused before any column changes.
TEST(DataTables, RefuseCellsThatNoColumnCanStore)
{
    KoDbDataTable table;
    ASSERT_EQ(table.appendColumn(Cell::kCellInt, u"n"), Tarn::eOk);
    // Accepted because the table has no rows that would need a cell in the new column.
    ASSERT_EQ(table.appendColumn(Cell::kCellUnknown, u"none"), Tarn::eOk);
    // The cell matches the type of its column here, so the refusal is eWrongCellType and not
    // eRowsMustMatchColumns. The integer ahead of it must not be stored either, which the count of
    // one cell at the end confirms.
    EXPECT_EQ(table.appendRow(row({Cell(1), Cell()})), Tarn::eWrongCellType);
    EXPECT_EQ(table.insertRowAt(0, row({Cell(1), Cell()})), Tarn::eWrongCellType);
    ASSERT_EQ(table.removeColumnAt(1), Tarn::eOk);
    ASSERT_EQ(table.appendRow(row({Cell(1)})), Tarn::eOk);
    // A value cast into the type that the table does not handle. It is refused by status, unlike
    // kCellUnknown, which is a known value with rules of its own.
    const auto unknown = static_cast<Cell::CellType>(42);
    EXPECT_EQ(table.appendColumn(unknown, u"odd"), Tarn::eWrongCellType);
    EXPECT_EQ(table.insertColumnAt(0, unknown, u"odd"), Tarn::eWrongCellType);
    EXPECT_EQ(table.numColumns(), 1u);
    const KoDbDataColumn* column = nullptr;
    ASSERT_EQ(table.getColumnAt(0, column), Tarn::eOk);
    EXPECT_EQ(column->numCells(), 1u);
    EXPECT_EQ(table.numRows(), 1u);
}

// Adds a data table with two columns and three rows to the named objects dictionary under the key.
KoDbObjectId addTable(KoDbDatabase& database, const char16_t* key)
{
    // Row i holds 20 + i, a name, the point (i, 1, 2) and whether i is 1. Row 2 is thus 22, "Cy",
    // (2, 1, 2) and false, the values that expectPeople looks for.
    auto* table = new KoDbDataTable;
    EXPECT_EQ(table->setTableName(u"People"), Tarn::eOk);
    EXPECT_EQ(table->appendColumn(Cell::kCellInt, u"age"), Tarn::eOk);
    EXPECT_EQ(table->appendColumn(Cell::kCellString, u"name"), Tarn::eOk);
    EXPECT_EQ(table->appendColumn(Cell::kCellPoint, u"at"), Tarn::eOk);
    EXPECT_EQ(table->appendColumn(Cell::kCellBool, u"ok"), Tarn::eOk);
    const char16_t* names[] = {u"Ann", u"Bob", u"Cy"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table->appendRow(row({Cell(20 + i), Cell(names[i]), Cell(KoGePoint3d(i, 1, 2)), Cell(i == 1)})),
                  Tarn::eOk);
    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
    KoDbObjectId id;
    EXPECT_EQ(named->setAt(key, table, id), Tarn::eOk);
    // The dictionary has taken the table over, so it is closed and not deleted. Left open, it
    // would stand in the way of the tests that open it through the returned id.
    EXPECT_EQ(table->close(), Tarn::eOk);
    return id;
}

// Looks the table up by handle, because a handle is kept in a file while an object id belongs to
// one database. A failed ASSERT leaves only this function; the calling test goes on.
void expectPeople(KoDbDatabase& back, const KoDbHandle& handle)
{
    KoDbObjectId id;
    ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbObjectPointer<KoDbDataTable> table(id, KoDb::kForRead);
    ASSERT_EQ(table.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(table->tableName()), u"People");
    ASSERT_EQ(table->numColumns(), 4u);
    ASSERT_EQ(table->numRows(), 3u);
    EXPECT_EQ(intAt(*table, 2, 0), 22);
    EXPECT_EQ(textAt(*table, 1, 1), u"Bob");
    Cell point;
    ASSERT_EQ(table->getCellAt(2, 2, point), Tarn::eOk);
    EXPECT_EQ(static_cast<KoGePoint3d&>(point), KoGePoint3d(2, 1, 2));
    Cell flag;
    ASSERT_EQ(table->getCellAt(1, 3, flag), Tarn::eOk);
    EXPECT_TRUE(static_cast<bool>(flag));
}

TEST(DataTables, AreFiledInEveryVersionAndBothFormats)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database(true, true);
    // One handle serves for all six results, three versions in two formats each.
    const KoDbHandle handle = addTable(database, u"PEOPLE").handle();
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        expectPeople(back, handle);
        // The version is part of the name, so no pass can read the exchange file of an earlier
        // one.
        const std::u16string name = folder.file("people" + std::to_string(version) + ".ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, version, KoDb::kMReleaseCurrent), Tarn::eOk);
        KoDbDatabase exchanged(false, true);
        ASSERT_EQ(exchanged.ztxIn(name.c_str()), Tarn::eOk);
        expectPeople(exchanged, handle);
    }
}

// A binary record of two columns and no rows in each record version: 0 reads nothing, 1 and 2 alike, a newer one
// is left to a proxy.
TEST(DataTables, ReadTheBinaryRecordByItsVersion)
{
    struct Case
    {
        std::int16_t version;
        Tarn::ErrorStatus status;
        std::uint32_t columns;
    };
    for (const Case c :
         {Case{0, Tarn::eOk, 0}, Case{1, Tarn::eOk, 2}, Case{2, Tarn::eOk, 2}, Case{3, Tarn::eMakeMeProxy, 0}}) {
        SCOPED_TRACE(c.version);
        kodb::test::TestHost host;
        KoDbDatabase database(true, true);
        KoDbMemoryZsfFiler filer(&database);
        const KoDbDataTable blank;
        // Writes the fields of the base class only. The reader takes those first and then expects
        // the table's own: version, column count, row count, table name, then type and name of
        // each column.
        ASSERT_EQ(blank.KoDbObject::zsfOutFields(&filer), Tarn::eOk);
        (void)filer.writeInt16(c.version);
        (void)filer.writeInt32(2);
        (void)filer.writeInt32(0);
        (void)filer.writeString(u"t");
        for (const auto& [type, name] : {std::pair{Cell::kCellInt, u"a"}, std::pair{Cell::kCellString, u"b"}}) {
            (void)filer.writeInt32(type);
            (void)filer.writeString(name);
        }
        (void)filer.data().seekBits(0);
        KoDbDataTable read;
        EXPECT_EQ(read.zsfInFields(&filer), c.status);
        // Version 0 succeeds with no columns although the record announces two, and version 3 must
        // not leave a half-read table behind.
        ASSERT_EQ(read.numColumns(), c.columns);
        EXPECT_EQ(read.numRows(), 0u);
        if (c.columns == 2) {
            Cell::CellType type = Cell::kCellUnknown;
            ASSERT_EQ(read.getColumnTypeAt(1, type), Tarn::eOk);
            EXPECT_EQ(type, Cell::kCellString);
            EXPECT_EQ(std::u16string(read.tableName()), u"t");
        }
    }
    KoDbDataTable table;
    ASSERT_EQ(table.appendColumn(Cell::kCellInt, u"a"), Tarn::eOk);
    KoDbMemoryZsfFiler filer;
    EXPECT_EQ(table.applyPartialUndo(nullptr, KoDbDataTable::desc()), Tarn::eInvalidInput);
    EXPECT_EQ(table.applyPartialUndo(&filer, nullptr), Tarn::eInvalidInput);
    // An appended column is taken away only while the table holds one column more than before it.
    for (const std::uint32_t columns : {1u, 2u, 1u}) {
        if (table.numColumns() < columns) {
            ASSERT_EQ(table.appendColumn(Cell::kCellDouble, u"b"), Tarn::eOk);
        }
        filer.reset();
        for (const std::int32_t field : {std::int32_t{KoDbImpDataTable::kUndoAppendColumn}, 1, 0})
            (void)filer.writeInt32(field);
        (void)filer.data().seekBits(0);
        EXPECT_EQ(table.applyPartialUndo(&filer, KoDbDataTable::desc()), Tarn::eOk);
        EXPECT_EQ(table.numColumns(), 1u);
    }
    filer.reset();
    // The operands are the same as above, which leaves the code 13 as the reason for the refusal.
    for (const std::int32_t field : {13, 1, 0})
        (void)filer.writeInt32(field);
    (void)filer.data().seekBits(0);
    EXPECT_EQ(table.applyPartialUndo(&filer, KoDbDataTable::desc()), Tarn::eInvalidInput);
}

// The exchange record of the table, beginning at its subclass marker.
struct Record
{
    explicit Record(const KoDbDataTable& table)
    {
        EXPECT_EQ(table.ztxOutFields(&out), Tarn::eOk);
        chain = out.getResBufChain();
        start = chain;
        // Skips what precedes the first marker, as the reader is to begin there. `start` only
        // points into the chain; `chain` keeps the head, which the destructor needs to release all
        // of it.
        while (start && start->restype != 100)
            start = start->rbnext;
    }
    ~Record() { koutRelRb(chain); }
    // Gives the first item with the code, so a code that occurs once per column leads to the first
    // column. The result is null if there is none, and the tests use it unchecked: they may only
    // ask for codes that the table writes.
    resbuf* find(std::int16_t code) const
    {
        for (resbuf* item = start; item; item = item->rbnext)
            if (item->restype == code)
                return item;
        return nullptr;
    }
    BagOutFiler out;
    resbuf* chain = nullptr;
    resbuf* start = nullptr;
};

TEST(DataTables, RefuseExchangeInputThatBreaksTheirShape)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // Stays open for the whole test. Each block makes its own Record from it, so an alteration in
    // one does not reach the next.
    KoDbObjectPointer<KoDbDataTable> table(addTable(database, u"PEOPLE"), KoDb::kForWrite);
    ASSERT_EQ(table.status(), Tarn::eOk);
    {
        // A row count that the columns do not hold.
        Record record(*table);
        // The columns hold three cells each, so a count of 5 contradicts them. The table being
        // read must then end up with no columns at all.
        record.find(91)->resval.rlong = 5;
        BagInFiler in(record.start, &database);
        in.haltAtClassBoundries(true);
        KoDbDataTable read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eInvalidResBuf);
        EXPECT_EQ(read.numColumns(), 0u);
    }
    {
        Record record(*table);
        // Code 70 carries the record version. As in the binary record, 2 is the newest that is
        // read, and 3 is left to a proxy.
        record.find(70)->resval.rint = 3;
        BagInFiler in(record.start, &database);
        in.haltAtClassBoundries(true);
        KoDbDataTable read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eMakeMeProxy);
    }
    {
        Record record(*table);
        // With its code changed the version is no longer found where it must stand, and the
        // message has to name the expected code 70.
        record.find(70)->restype = 71;
        BagInFiler in(record.start, &database);
        in.haltAtClassBoundries(true);
        KoDbDataTable read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eInvalidZtxCode);
        EXPECT_NE(std::u16string(in.errorMessage()).find(u"70"), std::u16string::npos);
    }
    {
        // The unaltered record is read in full, which shows that the refusals come from the
        // alterations and not from the way the record is passed in.
        Record record(*table);
        BagInFiler in(record.start, &database);
        in.haltAtClassBoundries(true);
        KoDbDataTable read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
        EXPECT_EQ(read.numRows(), 3u);
        EXPECT_EQ(textAt(read, 2, 1), u"Cy");
    }
    {
        // Added to a table that holds rows, a column without a type could hold none of them.
        Record record(*table);
        // Alters the type of the first column and reads into the filled table. Appending such a
        // column directly would throw; here the caller must get a status.
        record.find(92)->resval.rlong = Cell::kCellUnknown;
        BagInFiler in(record.start, &database);
        in.haltAtClassBoundries(true);
        Tarn::ErrorStatus status = Tarn::eOk;
        EXPECT_NO_THROW(status = table->ztxInFields(&in));
        EXPECT_EQ(status, Tarn::eInvalidResBuf);
    }
    for (const std::int16_t broken : {91, 93}) {
        // Refused input that was to be added to a table leaves it as it was.
        SCOPED_TRACE(broken);
        Record record(*table);
        if (broken == 91)
            record.find(91)->resval.rlong = 5;
        else
            record.find(93)->restype = 40;
        // Alters a text as well, so that a table name taken over before the rest was checked would
        // no longer read "People".
        record.find(1)->resval.rstring[0] = u'Q';
        BagInFiler in(record.start, &database);
        in.haltAtClassBoundries(true);
        EXPECT_EQ(table->ztxInFields(&in), Tarn::eInvalidResBuf);
        EXPECT_EQ(std::u16string(table->tableName()), u"People");
        EXPECT_EQ(table->numColumns(), 4u);
        EXPECT_EQ(table->numRows(), 3u);
        EXPECT_EQ(textAt(*table, 2, 1), u"Cy");
    }
}

// A save to a file leaves out the rows of an object-context table whose objects are gone.
TEST(DataTables, ObjectContextTablesDropTheRowsOfErasedObjects)
{
    // The table hangs below the named objects at TARN_OC, CLASS, TABLE, and its first column
    // refers to three dictionaries made for the purpose. These must exist before their rows, since
    // the rows need their ids.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database(true, true);
    KoDbObjectId tableId;
    KoDbObjectId objects[3];
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        auto* oc = new KoDbDictionary;
        KoDbObjectId ocId;
        ASSERT_EQ(named->setAt(u"TARN_OC", oc, ocId), Tarn::eOk);
        auto* inner = new KoDbDictionary;
        KoDbObjectId innerId;
        ASSERT_EQ(oc->setAt(u"CLASS", inner, innerId), Tarn::eOk);
        auto* table = new KoDbDataTable;
        ASSERT_EQ(table->appendColumn(Cell::kCellSoftPointerId, u"id"), Tarn::eOk);
        ASSERT_EQ(table->appendColumn(Cell::kCellBool, u"tagged"), Tarn::eOk);
        for (KoDbObjectId& object : objects) {
            auto* entry = new KoDbDictionary;
            // The offset within the array gives the keys E0, E1 and E2.
            ASSERT_EQ(
                named->setAt((u"E" + std::u16string(1, char16_t(u'0' + (&object - objects)))).c_str(), entry, object),
                Tarn::eOk);
            ASSERT_EQ(entry->close(), Tarn::eOk);
            ASSERT_EQ(table->appendRow(row({Cell(KoDbSoftPointerId(object)), Cell(true)})), Tarn::eOk);
        }
        ASSERT_EQ(inner->setAt(u"TABLE", table, tableId), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        ASSERT_EQ(inner->close(), Tarn::eOk);
        ASSERT_EQ(oc->close(), Tarn::eOk);
    }
    {
        // Erases the object of the middle row, so the test sees both that a row goes and that the
        // one after it moves up.
        KoDbObjectPointer<KoDbObject> gone(objects[1], KoDb::kForWrite);
        ASSERT_EQ(gone->erase(), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, back));
    KoDbObjectId id;
    ASSERT_EQ(back.getKoDbObjectId(id, false, tableId.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbDataTable> read(id, KoDb::kForRead);
    ASSERT_EQ(read->numRows(), 2u);
    Cell last;
    ASSERT_EQ(read->getCellAt(1, 0, last), Tarn::eOk);
    // Row 1 now holds what was row 2. Handles are compared because the two ids belong to different
    // databases.
    EXPECT_EQ(static_cast<KoDbObjectId&>(last).handle(), objects[2].handle());
    // A copy within the process keeps every row.
    KoDbObjectPointer<KoDbDataTable> original(tableId, KoDb::kForRead);
    KoDbDataTable copy;
    // The object of row 1 is still erased, yet the assignment gives three rows: the rows are left
    // out by the save and not by copying.
    copy = *original;
    EXPECT_EQ(copy.numRows(), 3u);
}

TEST(DataTables, ChangesAreUndoneStepByStep)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addTable(database, u"PEOPLE");
    // Recording has to be on before the first change. The table was added before the command mark
    // below, so undoing one command takes back the changes but not the table.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        // The scope closes the table before the undo works on it.
        KoDbObjectPointer<KoDbDataTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table.status(), Tarn::eOk);
        ASSERT_EQ(table->setTableName(u"Renamed"), Tarn::eOk);
        ASSERT_EQ(table->setCellAt(0, 1, Cell(u"Al")), Tarn::eOk);
        // The steps depend on each other. Removing Bob and inserting Zed leaves three rows; the
        // column changes turn age, name, at, ok into first, age, name, ok, extra. That is why the
        // last two rows have five cells: two integers, a text, a bool and a double. Undo has to go
        // backwards, as each recorded index fits only the table of its own step.
        ASSERT_EQ(table->removeRowAt(1), Tarn::eOk);
        ASSERT_EQ(table->insertRowAt(0, row({Cell(9), Cell(u"Zed"), Cell(KoGePoint3d()), Cell(false)})), Tarn::eOk);
        ASSERT_EQ(table->removeColumnAt(2), Tarn::eOk);
        ASSERT_EQ(table->appendColumn(Cell::kCellDouble, u"extra"), Tarn::eOk);
        ASSERT_EQ(table->insertColumnAt(0, Cell::kCellInt, u"first"), Tarn::eOk);
        ASSERT_EQ(table->setRowAt(0, row({Cell(1), Cell(2), Cell(u"x"), Cell(true), Cell(1.5)}), true), Tarn::eOk);
        ASSERT_EQ(table->appendRow(row({Cell(1), Cell(2), Cell(u"y"), Cell(true), Cell(1.5)})), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    expectPeople(database, id.handle());
    KoDbObjectPointer<KoDbDataTable> table(id, KoDb::kForRead);
    // expectPeople does not read this cell, the one that was set to "Al", so it is checked
    // separately.
    EXPECT_EQ(textAt(*table, 0, 1), u"Ann");
}

} // namespace

/*
 * Checks that a table keeps its content when it is saved and read back, when edits are undone and
 * redone, and when its record is damaged. The file tests build a table in mDrawing, write it to a
 * temporary folder, read that into a fresh database and find the table again by its handle, since
 * an object id belongs to one database. Where the whole table matters, look() turns it into a text
 * that is taken before and compared after. Pointers live in small blocks so that the table is
 * closed before a save or an undo. Other tests run records through memory or call the
 * implementation class directly.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/fields/objects/field.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/tables/entity/table.h>

#include "database/filers/binary/memory_filer.h"
#include "database/undo/undo_controller_imp.h"
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/styles/table_style.h>

#include "support/temp_folder.h"
#include "tables/entity/table_fixture.h"
#include "tables/entity/table_imp.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace kodb::test {
namespace {

// What a drawing file keeps of a table, as one text.
std::string look(const KoDbTable& table)
{
    // The stream prints doubles with six significant digits: a width of 3.5 gives w3.5, and a
    // difference beyond the sixth digit goes unnoticed.
    std::ostringstream out;
    out << table.numRows() << "x" << table.numColumns() << (table.flowDirection() == KoDb::kTtoB ? " down" : " up");
    for (std::int32_t c = 0; c < table.numColumns(); ++c)
        out << " w" << table.columnWidth(c);
    for (std::int32_t r = 0; r < table.numRows(); ++r) {
        out << "\nh" << table.rowHeight(r);
        for (std::int32_t c = 0; c < table.numColumns(); ++c) {
            // The merge that makeTable sets covers cells (2, 2) and (3, 2); both report top 2 and
            // left 2 and so read m22. A merge that comes back with another first cell therefore
            // changes the text, even if the cells are still merged.
            std::int32_t top = -1;
            std::int32_t left = -1;
            const bool merged = table.isMergedCell(r, c, &top, nullptr, &left, nullptr);
            // The number's text depends on the version that kept it; its type is looked at apart.
            const KoString text = r == 2 && c == 1 ? KoString(u"#") : table.textString(r, c, 0);
            out << " [" << text.kszPtr() << (merged ? " m" : "")
                << (merged ? std::to_string(top) + std::to_string(left) : "")
                << (table.isBackgroundColorNone(r, c) ? "" : " fill") << "]";
        }
    }
    return out.str();
}

class TableFiling : public TableTest
{
protected:
    // Sets an example of each cell property that look() reports: texts, a number, a merge and a
    // fill, with one column of another width. The checks are EXPECT because GoogleTest's ASSERT
    // needs a function that returns void. The pointer closes the table on return, so callers can
    // open or save it at once.
    KoDbObjectId makeTable()
    {
        const KoDbObjectId id = addTable(4, 3, 2.0);
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        EXPECT_EQ(table->setTextString(0, 0, u"TITLE"), Tarn::eOk);
        EXPECT_EQ(table->setTextString(1, 1, u"HEAD"), Tarn::eOk);
        EXPECT_EQ(table->setTextString(2, 0, u"AB"), Tarn::eOk);
        EXPECT_EQ(table->setValue(2, 1, KoValue(2.5)), Tarn::eOk);
        // The order is first row, last row, first column, last column: rows 2 to 3 of column 2
        // become one cell.
        EXPECT_EQ(table->mergeCells(2, 3, 2, 2), Tarn::eOk);
        KoCmColor green;
        EXPECT_EQ(green.setColorIndex(3), Tarn::eOk);
        EXPECT_EQ(table->setBackgroundColor(3, 0, green), Tarn::eOk);
        EXPECT_EQ(table->setColumnWidth(1, 3.5), Tarn::eOk);
        return id;
    }
};

// Each version is compared with the one text taken before the first save, so a save that alters
// the table in mDrawing itself also shows, in the next pass.
TEST_F(TableFiling, DrawingFilesOfEveryVersionKeepTheOlderModel)
{
    const KoDbObjectId id = makeTable();
    std::string expected;
    KoDbHandle handle;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        expected = look(*table);
        handle = id.handle();
    }
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(std::to_string(version));
        TempFolder folder;
        const std::u16string name = folder.file("table.zsf");
        ASSERT_EQ(mDrawing.saveAs(name.c_str(), true, version), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(look(*read), expected);
        // look() writes # for cell (2, 1), so its number has to be checked apart. The start values
        // differ from the expected type, so a call that reports success without filling them
        // fails.
        KoValue::DataType type = KoValue::kTypeNone;
        KoValue::UnitType unit = KoValue::kUnitNone;
        ASSERT_EQ(read->getDataType(2, 1, 0, type, unit), Tarn::eOk);
        // Older files keep the texts in the record and the values beside it; later ones the values.
        EXPECT_EQ(type, KoValue::kTypeDouble);
        const KoValue value = read->value(2, 1, 0);
        double number = 0.0;
        EXPECT_TRUE(value.get(number));
        EXPECT_DOUBLE_EQ(number, 2.5);
    }
}

// Breaks, cells of several contents and cells of their own cell style travel beside the older record.
// The older record knows the first row of each row type and the cells: what a later row sets for all its cells is
// written as each cell's own.
TEST_F(TableFiling, WhatALaterRowSetsSurvivesTheOlderRecord)
{
    const KoDbObjectId id = addTable(4, 3, 2.0);
    const KoDbHandle handle = id.handle();
    KoDb::CellAlignment styled = KoDb::kTopLeft;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        styled = table->alignment(2, 0);
        // The new alignment must differ from the one the style gives, whatever that is; otherwise
        // row 3 would read back right even if its own setting were lost. The same choice is made
        // again for wanted, because this one ends with the block.
        const KoDb::CellAlignment other = styled == KoDb::kMiddleCenter ? KoDb::kTopRight : KoDb::kMiddleCenter;
        // Column -1 addresses the whole row. Row 3 is a later data row than row 2, so a record
        // that keeps only the first row of each type cannot hold this setting as a row's.
        ASSERT_EQ(table->setAlignment(3, -1, other), Tarn::eOk);
        ASSERT_EQ(table->alignment(3, 1), other);
    }
    const KoDb::CellAlignment wanted = styled == KoDb::kMiddleCenter ? KoDb::kTopRight : KoDb::kMiddleCenter;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2004, KoDb::kZsf2010}) {
        SCOPED_TRACE(std::to_string(version));
        TempFolder folder;
        const std::u16string name = folder.file("row.zsf");
        ASSERT_EQ(mDrawing.saveAs(name.c_str(), true, version), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        for (std::int32_t column = 0; column < 3; ++column) {
            EXPECT_EQ(read->alignment(3, column), wanted) << column;
            EXPECT_EQ(read->alignment(2, column), styled) << column;
        }
    }
}

// Uses features that the older record has no place for: a second content in a cell, table breaks
// and a cell's own style name. They travel in an extra dictionary entry, which must be gone again
// from both the saved table and the one read.
TEST_F(TableFiling, WhatTheOlderModelLosesComesBackFromTheRoundTrip)
{
    const KoDbObjectId id = makeTable();
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(3, 1, u"FIRST"), Tarn::eOk);
        // The text set just before is content 0, so the new content gets index 1, the index that
        // SECOND is then written to.
        ASSERT_EQ(table->createContent(3, 1, 1), 1);
        ASSERT_EQ(table->setTextString(3, 1, 1, u"SECOND"), Tarn::eOk);
        ASSERT_EQ(table->enableBreak(true), Tarn::eOk);
        ASSERT_EQ(table->setBreakSpacing(3.0), Tarn::eOk);
        ASSERT_EQ(table->setCellStyle(3, 2, u"_HEADER"), Tarn::eOk);
    }
    const KoDbHandle handle = id.handle();
    const std::pair<bool, KoDb::KoDbZsfVersion> forms[] = {
        {false, KoDb::kZsfCurrent}, {false, KoDb::kZsf2007}, {false, KoDb::kZsf2004}, {true, KoDb::kZsfCurrent}};
    for (const auto& [exchange, version] : forms) {
        SCOPED_TRACE(std::string(exchange ? "exchange " : "drawing ") + std::to_string(version));
        TempFolder folder;
        const std::u16string name = folder.file(exchange ? "table.ztx" : "table.zsf");
        // The version matters only to saveAs; for the exchange form it merely labels the trace, as
        // ztxOut is called without one.
        ASSERT_EQ(exchange ? mDrawing.ztxOut(name.c_str()) : mDrawing.saveAs(name.c_str(), true, version), Tarn::eOk);
        {
            // The drawing that was saved keeps no copy of its own.
            KoDbObjectPointer<KoDbTable> saved(id, KoDb::kForRead);
            // A table without an extension dictionary has nothing left over, and there is no
            // dictionary to open, so the check applies only when the id is valid.
            if (saved->extensionDictionary().isValid()) {
                KoDbObjectPointer<KoDbDictionary> kept(saved->extensionDictionary(), KoDb::kForRead);
                EXPECT_FALSE(kept->has(u"TARN_ROUNDTRIP_2008_TABLE_CONTENT"));
            }
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        // Reading has to take the entry in and remove it. If it stayed, the table would carry a
        // second copy of its content that later edits leave behind.
        if (read->extensionDictionary().isValid()) {
            KoDbObjectPointer<KoDbDictionary> kept(read->extensionDictionary(), KoDb::kForRead);
            EXPECT_FALSE(kept->has(u"TARN_ROUNDTRIP_2008_TABLE_CONTENT"));
        }
        EXPECT_EQ(read->numContents(3, 1), 2);
        EXPECT_EQ(read->textString(3, 1, 1), KoString(u"SECOND"));
        EXPECT_TRUE(read->isBreakEnabled());
        EXPECT_DOUBLE_EQ(read->breakSpacing(), 3.0);
        EXPECT_EQ(read->cellStyle(3, 2), KoString(u"_HEADER"));
    }
}

TEST_F(TableFiling, ExchangeFilesKeepTheOlderModel)
{
    const KoDbObjectId id = makeTable();
    std::string expected;
    const KoDbHandle handle = id.handle();
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        expected = look(*table);
    }
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(std::to_string(version));
        TempFolder folder;
        const std::u16string name = folder.file("table.ztx");
        ASSERT_EQ(
            kodbZtxOutAsVersion(&mDrawing, name.c_str(), 16, version, static_cast<KoDb::MaintenanceReleaseVersion>(0)),
            Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(look(*read), expected);
        EXPECT_TRUE(read->tableStyle().isValid());
        // The number: its value in the record from 2010 on, beside the record before.
        double number = 0.0;
        EXPECT_TRUE(read->value(2, 1, 0).get(number));
        EXPECT_DOUBLE_EQ(number, 2.5);
    }
}

// What an older exchange record sets of a table's style settings comes in once the style opens; a row that the
// record keeps shown takes its style's suppression.
TEST_F(TableFiling, AShownRowOfAnOlderRecordFollowsItsStylesSuppression)
{
    KoDbObjectPointer<KoDbTable> table(addTable(4, 2), KoDb::kForWrite);
    const KoDbObjectId styleId = table->tableStyle();
    {
        // The block closes the style again, since applying the pending changes has to open it to
        // read its suppression.
        KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        ASSERT_EQ(style->suppressTitleRow(true), Tarn::eOk);
    }
    KoDbImpTable& t = *KoDbImpTable::of(table.object());
    // Only the style is pending and neither suppression is set, so both come from the style: the
    // title hidden, the header shown. Applying uses the changes up, which is why pending must be
    // null afterwards and is made anew for the second part.
    t.pending = std::make_unique<KoDbImpTable::PendingChanges>();
    t.pending->tableStyle = styleId;
    t.applyPendingChanges();
    EXPECT_TRUE(table->isTitleSuppressed());
    EXPECT_FALSE(table->isHeaderSuppressed());
    EXPECT_EQ(t.pending, nullptr);
    // A suppression that the record sets stands.
    t.pending = std::make_unique<KoDbImpTable::PendingChanges>();
    t.pending->tableStyle = styleId;
    t.pending->headerSuppressed = true;
    t.applyPendingChanges();
    EXPECT_TRUE(table->isTitleSuppressed());
    EXPECT_TRUE(table->isHeaderSuppressed());
}

TEST_F(TableFiling, EditsOfTheTableAndOfItsCellsUndoAndRedo)
{
    const KoDbObjectId id = makeTable();
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    std::string before;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        before = look(*table);
    }
    // The mark starts a command after the table has been made. undoCommand(1) goes back to it, so
    // the three edits that follow are undone together while the table itself stays.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(2, 0, u"CHANGED"), Tarn::eOk);
        ASSERT_EQ(table->insertRows(1, 1.5, 2), Tarn::eOk);
        // look() holds the flow direction but not this vector, so the undo and the redo each
        // compare direction() as well.
        ASSERT_EQ(table->setDirection(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    }
    std::string after;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        after = look(*table);
        EXPECT_NE(after, before);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        EXPECT_EQ(look(*table), before);
        EXPECT_TRUE(table->direction().isEqualTo(KoGeVector3d(1, 0, 0)));
    }
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    EXPECT_EQ(look(*table), after);
    EXPECT_TRUE(table->direction().isEqualTo(KoGeVector3d(0, 1, 0)));
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// A damaged record that claims more columns and rows than it holds ends with its input, at the first failed read,
// having made nothing for what is not there.
TEST(TableRecord, CountsBeyondTheInputEndTheRead)
{
    TestHost host;
    // The first count is the largest signed 32-bit number, which would exhaust memory if rows were
    // made up front; the second is believable but still more than the input holds.
    for (const std::uint32_t rows : {0x7FFFFFFFu, 3u}) {
        SCOPED_TRACE(rows);
        KoDbMemoryZsfFiler filer;
        (void)filer.writeUInt16(0);
        (void)filer.writeHardPointerId(KoDbHardPointerId());
        (void)filer.writeVector3d(KoGeVector3d(1, 0, 0));
        (void)filer.writeUInt32(2);
        (void)filer.writeUInt32(rows);
        // The same five doubles follow either count, so even the claim of 3 rows runs out of input
        // and the read must report an error.
        for (int i = 0; i < 5; ++i)
            (void)filer.writeDouble(1.0);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbTable table;
        EXPECT_NE(KoDbImpTable::of(&table)->readFileRecord(&filer), Tarn::eOk);
        EXPECT_LE(table.numRows(), 1);
    }
}

// The spans of a cell record come from the file: a span below one counts as one, and a span that reaches past the
// largest index ends there, so that the merge later finds it outside the table instead of a range wrapped round.
TEST(TableRecord, KeepsTheMergedRangeOfACellsSpansAsFarAsTheyGo)
{
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    struct Case
    {
        std::int32_t rowSpan, columnSpan;
        bool kept;
        std::int32_t bottomRow, rightColumn;
    };
    // Ranges start at cell (2, 2), and the last index is start + span - 1: spans 3 and 2 give row
    // 4 and column 3. Spans 0 and -7 both count as one, which leaves a single cell and no merge. A
    // span of kMost would end at 2147483648, one past the largest index, and so stops at kMost.
    const Case cases[] = {
        {3, 2, true, 4, 3},  {1, 1, false, 0, 0},        {0, -7, false, 0, 0},       {3, kLeast, true, 4, 2},
        {-5, 2, true, 2, 3}, {kMost, 2, true, kMost, 3}, {2, kMost, true, 3, kMost}, {kMost, kMost, true, kMost, kMost},
    };
    TestHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rowSpan) + " x " + std::to_string(c.columnSpan));
        // A new table for each case, so that pendingMerges starts empty and its size tells of this
        // case alone.
        KoDbTable table;
        KoDbImpTable& imp = *KoDbImpTable::of(&table);
        imp.keepMergedRange(2, 2, c.rowSpan, c.columnSpan);
        ASSERT_EQ(imp.pendingMerges.size(), c.kept ? 1u : 0u);
        // Without a merge the list is empty, and front() on it would be undefined.
        if (!c.kept)
            continue;
        const KoCellRange& range = imp.pendingMerges.front();
        EXPECT_EQ(range.topRow, 2);
        EXPECT_EQ(range.leftColumn, 2);
        EXPECT_EQ(range.bottomRow, c.bottomRow);
        EXPECT_EQ(range.rightColumn, c.rightColumn);
    }
}

} // namespace
} // namespace kodb::test

#include <kodb/tables/entity/table_geometry.h>

namespace kodb::test {
namespace {

class TableGeometryRecord : public TableTest
{};

TEST_F(TableGeometryRecord, KeepsEveryCellsLayoutRowByRowThroughItsRecord)
{
    const KoDbObjectId id = addTable(2, 2, 2.0);
    KoDbTableGeometry geometry;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(1, 1, u"AB"), Tarn::eOk);
        // The layout is computed before the geometry is filled from the content, so that there are
        // cell sizes to copy.
        ASSERT_EQ(table->recomputeTableBlock(false), Tarn::eOk);
        ASSERT_EQ(geometry.fillFrom(kodbGetConstContent(table.object())), Tarn::eOk);
    }
    ASSERT_EQ(geometry.numCells(), 4);
    KoDbMemoryZsfFiler filer(&mDrawing);
    ASSERT_EQ(geometry.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbTableGeometry read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.numRows(), 2);
    EXPECT_EQ(read.numColumns(), 2);
    ASSERT_EQ(read.numCells(), 4);
    std::uint32_t state = 0;
    double width = 0.0;
    double height = 0.0;
    std::int32_t contents = 0;
    // Cells are numbered row by row: row 1, column 1 of a table with 2 columns is 1 * 2 + 1 = 3,
    // the cell that holds AB.
    ASSERT_TRUE(read.cellLayout(3, state, width, height, contents));
    EXPECT_EQ(contents, 1);
    // In the fixture's font, 2 characters at height 0.18 are 0.75 * 2 * 0.18 = 0.27 wide; the
    // layout must be wider than the bare text.
    EXPECT_GT(width, 0.75 * 2 * 0.18);
    // Four cells have the indexes 0 to 3, so 4 is the first that must be refused.
    EXPECT_FALSE(read.cellLayout(4, state, width, height, contents));
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// A field handed to a cell belongs to the table from then on: both file formats carry it with the table, and the
// cell that comes back holds it.
TEST_F(TableFiling, AFieldGivenToACellTravelsWithTheTable)
{
    const KoDbObjectId id = makeTable();
    const KoDbHandle handle = id.handle();
    KoDbObjectId fieldId;
    {
        // Once added, the field belongs to the database and must be closed, not deleted. It stays
        // open after the add, so it is closed before the table takes it by its id.
        auto* field = new KoDbField;
        ASSERT_EQ(field->setFieldCode(u"from the field", KoDbField::kTextField), Tarn::eOk);
        ASSERT_EQ(mDrawing.addKoDbObject(fieldId, field), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(3, 1, fieldId), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForRead);
        ASSERT_EQ(field.status(), Tarn::eOk);
        EXPECT_EQ(field->ownerId(), id);
    }
    for (const kodb::test::FileForm form : kodb::test::kFileForms) {
        SCOPED_TRACE(kodb::test::formName(form));
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::readBack(mDrawing, form, KoDb::kZsfCurrent, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        const KoDbObjectId readField = read->fieldId(3, 1);
        ASSERT_TRUE(readField.isValid());
        KoDbObjectPointer<KoDbField> field(readField, KoDb::kForRead);
        ASSERT_EQ(field.status(), Tarn::eOk);
        // The owner must be the table in the database just read; the id of the table in mDrawing
        // would not do.
        EXPECT_EQ(field->ownerId(), readId);
        EXPECT_EQ(std::u16string(field->getFieldCode()), u"from the field");
    }
}

} // namespace
} // namespace kodb::test

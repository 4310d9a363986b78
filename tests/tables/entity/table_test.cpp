/*
 * Exercises the table outside any selection by picking: its defaults, size limits, break settings,
 * grid lines, field updates, templates and fills. Most tests build a table on the stack that
 * belongs to no drawing, change it through the public calls and read the result back; some reach
 * through KoDbImpTable::of for state words and fill previews. The test host is declared before the
 * table in these tests, so it is destroyed after it. Refused calls are checked by their exact
 * status where it matters which rule turned them down.
 */
#include <kodb/tables/data/formatted_table_data.h>
#include <kodb/tables/data/table_template.h>
#include <kodb/tables/entity/table.h>

#include "foundation/basics/message.h"
#include "support/test_host.h"
#include "tables/entity/messages.h"
#include "tables/entity/table_fixture.h"
#include "tables/entity/table_imp.h"

#include <gtest/gtest.h>

namespace {

TEST(Table, ANewTableHasOneCellAndTheDefaults)
{
    kodb::test::TestHost host;
    KoDbTable table;
    EXPECT_EQ(table.numRows(), 1);
    EXPECT_EQ(table.numColumns(), 1);
    EXPECT_TRUE(table.direction().isEqualTo(KoGeVector3d(1, 0, 0)));
    EXPECT_FALSE(table.hasSubSelection());
    EXPECT_EQ(table.getSubSelection(), KoCellRange{});

    KoDbFormattedTableData* data = nullptr;
    // A null table is refused and leaves the caller's pointer as it was.
    EXPECT_EQ(kodbGetTableData(nullptr, data), Tarn::eInvalidInput);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(kodbGetTableData(&table, data), Tarn::eOk);
    EXPECT_EQ(data->numRows(), 1);
}

} // namespace

namespace {

// Over a range, only the properties on which every cell's line agrees stay in the answer's mask.
TEST(Table, TheCommonGridPropertyKeepsWhatTheCellsShare)
{
    kodb::test::TestHost host;
    KoDbTable table;
    ASSERT_EQ(table.setSize(2, 2), Tarn::eOk);
    KoCmColor red, blue;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    ASSERT_EQ(table.setGridColor(1, 0, KoDb::kHorzTop, red), Tarn::eOk);
    ASSERT_EQ(table.setGridColor(1, 1, KoDb::kHorzTop, blue), Tarn::eOk);
    KoGridProperty common;
    // The top lines of cells (1, 0) and (1, 1) have colors 1 and 5, so the color bit drops out of
    // the mask. The line weight was never set apart and stays in. A caller has to look at the mask
    // before using a property.
    ASSERT_EQ(kodbGetCommonGridProperty(&table, KoCellRange{1, 0, 1, 1}, KoDb::kHorzTop, common), Tarn::eOk);
    EXPECT_EQ(common.propertyMask & KoDb::kGridPropColor, 0u);
    EXPECT_NE(common.propertyMask & KoDb::kGridPropLineWeight, 0u);
    KoGridProperty one;
    // A range of one cell has nothing to disagree with, so its color is kept and can be read.
    ASSERT_EQ(kodbGetCommonGridProperty(&table, KoCellRange{1, 0, 1, 0}, KoDb::kHorzTop, one), Tarn::eOk);
    EXPECT_NE(one.propertyMask & KoDb::kGridPropColor, 0u);
    EXPECT_EQ(one.color.colorIndex(), 1);
    EXPECT_EQ(kodbGetCommonGridProperty(nullptr, KoCellRange{1, 0, 1, 0}, KoDb::kHorzTop, one), Tarn::eInvalidInput);
}

// The editing states are set and cleared without a change record, and a null table is passed over.
TEST(Table, EditFlagsChangeTheStateWordAlone)
{
    kodb::test::TestHost host;
    KoDbTable table;
    kodbSetTableEditFlag(&table, KoDbTable::kHighlighted | KoDbTable::kSkipNextRegen, true);
    KoDbImpTable& t = *KoDbImpTable::of(&table);
    EXPECT_TRUE(t.hasState(KoDbTable::kHighlighted));
    EXPECT_TRUE(t.hasState(KoDbTable::kSkipNextRegen));
    // Clears just the bit that is passed: kSkipNextRegen was set by the same earlier call and has
    // to survive.
    kodbSetTableEditFlag(&table, KoDbTable::kHighlighted, false);
    EXPECT_FALSE(t.hasState(KoDbTable::kHighlighted));
    EXPECT_TRUE(t.hasState(KoDbTable::kSkipNextRegen));
    kodbSetTableEditFlag(nullptr, KoDbTable::kHighlighted, true);
}

// A break height of 0 gives the first fragment every row; a later fragment must have settings already, and then
// forgets its manual offset. Settings are made at most ten places ahead.
TEST(Table, ZeroBreakHeightsFollowTheFirstFragment)
{
    kodb::test::TestHost host;
    KoDbTable table;
    ASSERT_EQ(table.setSize(4, 1), Tarn::eOk);
    for (std::int32_t r = 0; r < 4; ++r)
        ASSERT_EQ(table.setRowHeight(r, 10.0), Tarn::eOk);
    // A fragment without settings reads as height 0 instead of failing.
    EXPECT_EQ(table.breakHeight(5), 0.0);
    EXPECT_EQ(table.numFragments(), 0);
    ASSERT_EQ(table.setBreakHeight(0, 0.0), Tarn::eOk);
    // Four rows of 10 give 40: the stored height is the sum of the rows, not the 0 passed in.
    EXPECT_DOUBLE_EQ(table.breakHeight(0), 40.0);
    EXPECT_EQ(table.setBreakHeight(3, 0.0), Tarn::eInvalidInput);
    // The offset makes the settings of fragment 3, which is why the same call with height 0 fails
    // before this line and succeeds after it.
    ASSERT_EQ(table.setBreakOffset(3, KoGeVector3d(5, 0, 0)), Tarn::eOk);
    ASSERT_EQ(table.setBreakHeight(3, 0.0), Tarn::eOk);
    KoTableBreakSettings* third = KoDbImpTable::of(&table)->fragmentSettings(3, false);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->flags, 0u);
    // Fragment 15 lies more than ten places past fragment 3, the last one given settings.
    EXPECT_EQ(table.setBreakOffset(15, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    EXPECT_EQ(table.setBreakSpacing(-1.0), Tarn::eInvalidInput);
}

TEST(Table, RowsAndColumnsKeepTheirBoundsAndTheSubSelectionFollows)
{
    kodb::test::TestHost host;
    KoDbTable table;
    EXPECT_EQ(table.setNumRows(0), Tarn::eInvalidInput);
    ASSERT_EQ(table.setNumRows(5), Tarn::eOk);
    // The call took the new table from one row to five, but is refused now that it has five.
    // Further rows come from insertRows below.
    EXPECT_EQ(table.setNumRows(6), Tarn::eNotApplicable);
    ASSERT_EQ(table.setNumColumns(3), Tarn::eOk);
    EXPECT_EQ(table.setSize(0, 3), Tarn::eInvalidInput);
    EXPECT_EQ(table.setHorzCellMargin(-0.1), Tarn::eInvalidInput);
    // Zero is the lowest margin allowed; only negative ones are refused.
    EXPECT_EQ(table.setHorzCellMargin(0.0), Tarn::eOk);
    // Deleting every row is refused, and canDelete says the same for every column, so a table
    // keeps at least one of each.
    EXPECT_EQ(table.deleteRows(0, table.numRows()), Tarn::eInvalidInput);
    EXPECT_FALSE(table.canDelete(0, table.numColumns(), false));
    EXPECT_EQ(table.insertRows(2, 0.0, 1), Tarn::eInvalidInput);
    // A range of one cell is accepted but merges nothing, so the cell does not count as merged.
    EXPECT_EQ(table.mergeCells(1, 1, 2, 2), Tarn::eOk);
    EXPECT_FALSE(table.isMergedCell(1, 2));
    EXPECT_EQ(table.mergeCells(2, 1, 0, 0), Tarn::eInvalidInput);
    // The maximum row is inclusive, so numRows() is already one past the last valid index.
    EXPECT_EQ(table.mergeCells(0, table.numRows(), 0, 0), Tarn::eInvalidInput);
    EXPECT_EQ(table.setCellType(1, 1, KoDb::kMultipleContentCell), Tarn::eInvalidInput);
    EXPECT_EQ(table.setTextRotation(1, 1, static_cast<KoDb::RotationAngle>(4)), Tarn::eInvalidInput);
    EXPECT_EQ(table.setTextRotation(1, 1, KoDb::kDegreesUnknown), Tarn::eInvalidInput);

    ASSERT_EQ(table.setSubSelection(3, 4, 0, 1), Tarn::eOk);
    // Two rows go in above the sub-selection, which moves from rows 3-4 to rows 5-6.
    ASSERT_EQ(table.insertRows(1, 0.5, 2), Tarn::eOk);
    EXPECT_EQ(table.getSubSelection(), (KoCellRange{5, 0, 6, 1}));
    // Removes rows 3, 4 and 5. Row 5 was the first selected row and is lost; row 6 moves up to 3
    // and is all that stays selected.
    ASSERT_EQ(table.deleteRows(3, 3), Tarn::eOk);
    EXPECT_EQ(table.getSubSelection(), (KoCellRange{3, 0, 3, 1}));

    // A row outside the table answers as a data row, not with an error.
    EXPECT_EQ(table.rowType(99), KoDb::kDataRow);
}

// The update of the cell references in a table's fields goes to its content, which refuses it while field
// translation is off.
TEST(Table, HandsTheUpdateOfCellReferencesInItsFieldsToItsContent)
{
    kodb::test::TestHost host;
    KoDbTable table;
    ASSERT_EQ(table.setSize(3, 2), Tarn::eOk);
    const KoCellRange row{1, 0, 1, 1};
    EXPECT_EQ(kodbTranslateFields(nullptr, KoFdUpdateTableCellRefContext::kInserted, row, nullptr),
              Tarn::eInvalidInput);
    // A copy needs a target range, so a null one is refused; the insertion on the next line does
    // without.
    EXPECT_EQ(kodbTranslateFields(&table, KoFdUpdateTableCellRefContext::kCopied, row, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(kodbTranslateFields(&table, KoFdUpdateTableCellRefContext::kInserted, row, nullptr), Tarn::eOk);
    EXPECT_TRUE(kodbEnableFieldTranslation(&table, false));
    EXPECT_EQ(kodbTranslateFields(&table, KoFdUpdateTableCellRefContext::kDeleted, row, nullptr),
              Tarn::eInvalidContext);
    const KoCellRange to{2, 1, 2, 1};
    // The target is given this time, so the refusal can only come from the translation being off.
    EXPECT_EQ(kodbTranslateFields(&table, KoFdUpdateTableCellRefContext::kCopied, row, &to), Tarn::eInvalidContext);
}

TEST(Table, FieldsThatTheContentRefusesLeaveTheTableUnmarked)
{
    kodb::test::TestHost host;
    KoDbTable table;
    const auto flags = [&] { return KoDbImpTable::of(&table)->tableFlags; };
    // Starts from a cleared word, so that a content bit seen later was set by the calls of this
    // test.
    KoDbImpTable::of(&table)->tableFlags = 0;
    // A cell outside the table takes no field.
    EXPECT_NE(table.setFieldId(7, 7, KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_NE(table.setFieldId(7, 7, KoDbObjectId::kNull, KoDb::kCellOptionNone), Tarn::eOk);
    EXPECT_EQ(flags() & KoDbTable::kContentChanged, 0);
    // The counterpart to the refused fields: a change that succeeds does set the bit.
    ASSERT_EQ(table.setTextString(0, 0, u"A"), Tarn::eOk);
    EXPECT_NE(flags() & KoDbTable::kContentChanged, 0);
    EXPECT_EQ(table.resetValue(0, 0), Tarn::eOk);
    EXPECT_EQ(table.numContents(0, 0), 0);
}

// A cell is empty while its contents show nothing: an empty text is nothing, the number 0 is something. A cell
// outside the table holds nothing either.
TEST(Table, CellsAreEmptyWhileTheirContentsShowNothing)
{
    kodb::test::TestHost host;
    KoDbTable table;
    ASSERT_EQ(table.setSize(2, 2), Tarn::eOk);
    EXPECT_TRUE(table.isEmpty(0, 0));
    ASSERT_EQ(table.setTextString(0, 0, u""), Tarn::eOk);
    // Unlike at the first check, a text has been set here, so the answer depends on what the cell
    // shows and not on whether it was written to.
    EXPECT_TRUE(table.isEmpty(0, 0));
    ASSERT_EQ(table.setValue(0, 1, KoValue(std::int32_t{0})), Tarn::eOk);
    EXPECT_FALSE(table.isEmpty(0, 1));
    ASSERT_EQ(table.setTextString(1, 0, u"x"), Tarn::eOk);
    EXPECT_FALSE(table.isEmpty(1, 0));
    EXPECT_TRUE(table.isEmpty(5, 5));
}

TEST(Table, TemplatesCaptureTablesAndMakeThem)
{
    kodb::test::TestHost host;
    KoDbTable table;
    ASSERT_EQ(table.setSize(2, 3), Tarn::eOk);
    ASSERT_EQ(table.setTextString(1, 2, u"kept"), Tarn::eOk);
    KoDbTableTemplate pattern;
    EXPECT_EQ(pattern.capture(nullptr, KoDb::kTableCopyNone), Tarn::eInvalidInput);
    ASSERT_EQ(pattern.capture(&table, KoDb::kTableCopyNone), Tarn::eOk);
    EXPECT_EQ(pattern.numRows(), 2);
    KoDbTable* made = nullptr;
    // createTable hands out a new table that the caller owns, hence the delete below.
    ASSERT_EQ(pattern.createTable(made, KoDb::kTableCopyNone), Tarn::eOk);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->numColumns(), 3);
    // Even with kTableCopyNone the cell's text travels from table to template and on to the new
    // table.
    EXPECT_EQ(made->textString(1, 2, 0), KoString(u"kept"));
    delete made;
    const KoDbTableTemplate copied(&table, KoDb::kTableCopyNone);
    EXPECT_EQ(copied.numColumns(), 3);
    EXPECT_EQ(copied.getText(1, 2), KoString(u"kept"));
}

// A template made by the table takes its style and its content; each kind registers again with a callback for the
// application name of its proxies.
using TableTemplates = kodb::test::TableTest;

TEST_F(TableTemplates, TablesMakeTemplatesOfTheirStyleAndContent)
{
    KoDbObjectPointer<KoDbTable> table(addTable(3, 4), KoDb::kForRead);
    // Without a valid style the comparison of ids below could pass with two null ids.
    ASSERT_TRUE(table->tableStyle().isValid());
    KoDbTableTemplate* made = nullptr;
    ASSERT_EQ(table->createTemplate(made, KoDb::kTableCopyNone), Tarn::eOk);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->numRows(), 3);
    EXPECT_EQ(made->numColumns(), 4);
    EXPECT_EQ(made->tableStyleId(), table->tableStyle());
    // The source table is in a drawing but the template is not, so the test has to delete it.
    EXPECT_EQ(made->database(), nullptr);
    delete made;
    const KoRxAppNameCallback callback = [](const KoRxClass*, char16_t*&, std::int32_t) {};
    KoRxClass* tables = KoDbTable::desc();
    KoDbTable::rxInit(callback);
    // Registering again must keep the class object, so that pointers taken from desc() earlier
    // stay equal to it.
    EXPECT_EQ(KoDbTable::desc(), tables);
    KoRxClass* templates = KoDbTableTemplate::desc();
    KoDbTableTemplate::rxInit(callback);
    EXPECT_EQ(KoDbTableTemplate::desc(), templates);
    EXPECT_EQ(templates->proxyFlags(), 0x480);
}

} // namespace

namespace {

TEST(TableFill, SeriesContinueAndCopiesRepeatTheSource)
{
    kodb::test::TestHost host;
    KoDbTable table;
    ASSERT_EQ(table.setSize(8, 2), Tarn::eOk);
    for (std::int32_t r = 0; r < 3; ++r) {
        ASSERT_EQ(table.setValue(r, 0, KoValue(static_cast<std::int32_t>(r + 1))), Tarn::eOk);
        ASSERT_EQ(table.setValue(r, 1, KoValue(static_cast<std::int32_t>(r + 1))), Tarn::eOk);
    }
    // The target range comes first, then the source. Both columns hold 1, 2, 3 in rows 0-2; in
    // rows 3-5 the series goes on with 4, 5, 6 and the copy starts over with 1, 2, 3.
    ASSERT_EQ(table.fill(KoCellRange{3, 0, 5, 0}, KoCellRange{0, 0, 2, 0}, KoDb::kTableFillSeries), Tarn::eOk);
    ASSERT_EQ(table.fill(KoCellRange{3, 1, 5, 1}, KoCellRange{0, 1, 2, 1}, KoDb::kTableFillCopy), Tarn::eOk);
    for (std::int32_t r = 3; r < 6; ++r) {
        std::int32_t series = 0;
        std::int32_t copied = 0;
        ASSERT_TRUE(table.value(r, 0).get(series));
        ASSERT_TRUE(table.value(r, 1).get(copied));
        EXPECT_EQ(series, r + 1);
        EXPECT_EQ(copied, r - 2);
    }
    // The target shares row 2 with the source but reaches beyond it, and such a partial overlap is
    // refused.
    EXPECT_EQ(table.fill(KoCellRange{2, 0, 4, 0}, KoCellRange{0, 0, 2, 0}, KoDb::kTableFillSeries),
              Tarn::eInvalidInput);
    // A target that lies inside the source and ends where it ends is accepted, but takes content
    // away: row 2 is empty afterwards.
    ASSERT_EQ(table.fill(KoCellRange{1, 0, 2, 0}, KoCellRange{0, 0, 2, 0}, KoDb::kTableFillSeries), Tarn::eOk);
    EXPECT_EQ(table.numContents(2, 0), 0);
}

// A preview changes nothing and tells what the last cell under the fill handle would get, or why it would not.
TEST(TableFill, APreviewTellsWhatTheLastTargetCellWouldShow)
{
    kodb::test::TestHost host;
    KoDbTable table;
    ASSERT_EQ(table.setSize(6, 1), Tarn::eOk);
    ASSERT_EQ(table.setValue(1, 0, KoValue(std::int32_t{1})), Tarn::eOk);
    ASSERT_EQ(table.setValue(2, 0, KoValue(std::int32_t{2})), Tarn::eOk);
    KoDbImpTable& t = *KoDbImpTable::of(&table);
    KoString text;
    const KoCellRange source{1, 0, 2, 0};
    // Passing a string asks for a preview. The source holds 1 and 2, so rows 3 and 4 would get 3
    // and 4, and the text is that of the last one.
    ASSERT_EQ(t.fillCells(KoCellRange{3, 0, 4, 0}, source, KoDb::kTableFillSeries, &text), Tarn::eOk);
    EXPECT_EQ(text, KoString(u"4"));
    EXPECT_EQ(table.numContents(4, 0), 0);
    // Copied over three rows, the source gives 1, 2, 1, so row 5 would show 1.
    ASSERT_EQ(t.fillCells(KoCellRange{3, 0, 5, 0}, source, KoDb::kTableFillCopy, &text), Tarn::eOk);
    EXPECT_EQ(text, KoString(u"1"));
    ASSERT_EQ(table.setCellState(5, 0, KoDb::kCellStateContentLocked), Tarn::eOk);
    // A locked last cell does not fail the preview: the status stays eOk and the reason arrives as
    // the text.
    ASSERT_EQ(t.fillCells(KoCellRange{3, 0, 5, 0}, source, KoDb::kTableFillCopy, &text), Tarn::eOk);
    EXPECT_EQ(text, KoString(kodb::messageText(kodb::msg::tableFillLocked)));
    // The lock is taken off first, so that the next message can come only from the merge.
    ASSERT_EQ(table.setCellState(5, 0, KoDb::kCellStateNone), Tarn::eOk);
    ASSERT_EQ(table.mergeCells(4, 5, 0, 0), Tarn::eOk);
    ASSERT_EQ(t.fillCells(KoCellRange{3, 0, 5, 0}, source, KoDb::kTableFillSeries, &text), Tarn::eOk);
    EXPECT_EQ(text, KoString(kodb::messageText(kodb::msg::tableFillMerged)));
    EXPECT_EQ(table.numContents(3, 0), 0);
}

} // namespace

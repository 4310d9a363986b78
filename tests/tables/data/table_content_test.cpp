/*
 * Checks table data held in memory at three levels, plain linked data, formatted data and styled
 * table content, along with the cell ranges and iterator that address it. The two upper levels
 * derive from the linked data, so the helpers fill() and textAt() take the base type and serve
 * them too. The table objects here are never added to a database; only the table styles are posted
 * to one, by the StyledContent fixture, and contents refer to them by id. A test usually sizes its
 * table first, then changes it step by step, so later expectations depend on the earlier calls.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/data/table_iterator.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/data/table_data/table_operations.h"

#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A cell without text can hand back a null pointer, which must not reach the std::u16string
// constructor, so it is turned into an empty string.
std::u16string textAt(const KoDbLinkedTableData& data, std::int32_t row, std::int32_t column)
{
    const KoString text = data.getText(row, column);
    return text.kwszPtr() ? text.kwszPtr() : u"";
}

// A content of rows x columns whose cell (r, c) holds the text "rc".
void fill(KoDbLinkedTableData& data, std::int32_t rows, std::int32_t columns)
{
    // A fatal assertion leaves only this helper: the failure is recorded, but the calling test
    // goes on.
    ASSERT_EQ(data.setSize(rows, columns), Tarn::eOk);
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c) {
            // The braces build a string of two characters: row 1, column 0 gives 'b' and '0', so
            // "b0". The texts stay a letter and a digit for up to 26 rows and 10 columns.
            const std::u16string text = {static_cast<char16_t>(u'a' + r), static_cast<char16_t>(u'0' + c)};
            ASSERT_EQ(data.setValue(r, c, KoValue(text.c_str())), Tarn::eOk);
        }
}

TEST(LinkedTableData, SizesRowsAndColumns)
{
    KoDbLinkedTableData data;
    ASSERT_EQ(data.setSize(5, 5), Tarn::eOk);
    // Sizing an already sized table shrinks it too: 5 x 5 becomes 2 x 3.
    ASSERT_EQ(data.setSize(2, 3), Tarn::eOk);
    EXPECT_EQ(data.numRows(), 2);
    EXPECT_EQ(data.numColumns(), 3);
    // Index -1 appends. The result is the index of the first new row, 2 here because rows 0 and 1
    // existed.
    EXPECT_EQ(data.insertRow(-1, 2), 2);
    // A count of zero is refused with -1 and adds nothing, so the row count below is 2 + 2 = 4.
    EXPECT_EQ(data.insertRow(1, 0), -1);
    EXPECT_EQ(data.numRows(), 4);
    // A -1 leaves that dimension as it is, but at least one has to be given: (-1, -1) is refused,
    // while (0, -1) drops the rows and keeps the 3 columns.
    EXPECT_EQ(data.setSize(-1, -1), Tarn::eInvalidInput);
    EXPECT_EQ(data.setSize(0, -1), Tarn::eOk);
    EXPECT_EQ(data.numRows(), 0);
    EXPECT_EQ(data.numColumns(), 3);
    EXPECT_EQ(data.setSize(-1, 0), Tarn::eOk);
    EXPECT_EQ(data.numColumns(), 0);
    EXPECT_EQ(data.deleteRow(0, 1), Tarn::eInvalidInput);
}

TEST(LinkedTableData, KeepsContentsCustomDataAndState)
{
    KoDbLinkedTableData data;
    fill(data, 2, 2);
    EXPECT_EQ(textAt(data, 1, 0), u"b0");
    // Position 5 lies past the end, so the new content is appended; the cell had one content at
    // index 0 and the new one gets index 1.
    EXPECT_EQ(data.createContent(0, 0, 5), 1);
    ASSERT_EQ(data.setValue(0, 0, 1, KoValue(u"second")), Tarn::eOk);
    // The target position is past the end as well, so content 0 goes last: "b"-style order "a0",
    // "second" becomes "second", "a0".
    ASSERT_EQ(data.moveContent(0, 0, 0, 5), Tarn::eOk);
    EXPECT_EQ(textAt(data, 0, 0), u"second");
    // Moving a content onto its own position is refused, not treated as a move that succeeds.
    EXPECT_EQ(data.moveContent(0, 0, 0, 0), Tarn::eInvalidInput);
    // Deleting a content index that does not exist succeeds and changes nothing; both contents are
    // still there.
    EXPECT_EQ(data.deleteContent(0, 0, 7), Tarn::eOk);
    EXPECT_EQ(data.numContents(0, 0), 2);
    // Row and column -1 address the table itself. It takes custom data but no tool tip, whereas a
    // row, given as (1, -1), takes a tool tip.
    EXPECT_EQ(data.setCustomData(-1, -1, 7), Tarn::eOk);
    EXPECT_EQ(data.getCustomData(-1, -1), 7);
    EXPECT_EQ(data.setToolTip(-1, -1, u"x"), Tarn::eInvalidInput);
    ASSERT_EQ(data.setToolTip(1, -1, u"row tip"), Tarn::eOk);
    EXPECT_STREQ(reinterpret_cast<const char*>(data.getToolTip(1, -1).kwszPtr()),
                 reinterpret_cast<const char*>(u"row tip"));
    const KoValue seven(7);
    // With null in place of a value the call needs an entry of that name. None is stored until the
    // next line, so the order of these two calls matters.
    EXPECT_EQ(data.setCustomData(0, 1, u"n", nullptr), Tarn::eKeyNotFound);
    ASSERT_EQ(data.setCustomData(0, 1, u"n", &seven), Tarn::eOk);
    KoValue back;
    ASSERT_EQ(data.getCustomData(0, 1, u"n", &back), Tarn::eOk);
    EXPECT_EQ(static_cast<std::int32_t>(back), 7);
    // Bit 4 (linked) is the table's own: a caller neither sets nor clears it.
    ASSERT_EQ(data.setCellState(1, 1, static_cast<KoDb::CellState>(4 | 1)), Tarn::eOk);
    // 4 | 1 = 5 goes in and 1 comes back.
    EXPECT_EQ(data.cellState(1, 1), KoDb::kCellStateContentLocked);
    // The content lock stops both overwriting and deleting, so the text from fill() is still there
    // at the end.
    EXPECT_EQ(data.setValue(1, 1, KoValue(u"no")), Tarn::eIsWriteProtected);
    EXPECT_EQ(data.deleteContent(1, 1), Tarn::eIsWriteProtected);
    EXPECT_EQ(textAt(data, 1, 1), u"b1");
}

TEST(LinkedTableData, TypedTextsConvertAndEmptyFormulaTextsDelete)
{
    KoDbLinkedTableData data;
    ASSERT_EQ(data.setSize(1, 2), Tarn::eOk);
    // The cell holds a double before the text arrives; "12" then comes out as the double 12.0 and
    // not as a string.
    ASSERT_EQ(data.setValue(0, 0, KoValue(2.5)), Tarn::eOk);
    ASSERT_EQ(data.setValue(0, 0, 0, KoValue(u"12"), KoValue::kConvertTextToValue), Tarn::eOk);
    KoValue value;
    ASSERT_EQ(data.getValue(0, 0, value), Tarn::eOk);
    EXPECT_EQ(value.dataType(), KoValue::kTypeDouble);
    EXPECT_EQ(static_cast<double>(value), 12.0);
    // With conversion asked for, a text that is no number is an error and is not stored as text
    // instead.
    EXPECT_EQ(data.setValue(0, 0, 0, KoValue(u"twelve"), KoValue::kConvertTextToValue), Tarn::eInvalidInput);
    // The leading apostrophe marks what follows as literal text: it is dropped, and "=1+2" stays
    // as written without being computed.
    ASSERT_EQ(data.setValue(0, 1, 0, KoValue(u"'=1+2"), KoValue::kParseTextForFieldCode), Tarn::eOk);
    EXPECT_EQ(textAt(data, 0, 1), u"=1+2");
    // A lone equals sign has no expression behind it and is kept as plain text.
    ASSERT_EQ(data.setValue(0, 1, 0, KoValue(u"="), KoValue::kParseTextForFieldCode), Tarn::eOk);
    EXPECT_EQ(textAt(data, 0, 1), u"=");
    // An empty text leaves the cell with no content at all, so the count is 0 and not 1 with an
    // empty string.
    ASSERT_EQ(data.setValue(0, 1, 0, KoValue(u""), KoValue::kParseTextForFieldCode), Tarn::eOk);
    EXPECT_EQ(data.numContents(0, 1), 0);
}

TEST(CellRanges, KindsAndSetOperations)
{
    // The order is top row, left column, bottom row, right column, with both ends included.
    const KoCellRange cells{0, 0, 1, 1};
    // Columns of -1 make it a range of whole rows. Rows 1 to 3 meet rows 0 to 1 in row 1; rows 2
    // to 3 do not meet them.
    EXPECT_TRUE(KoCellRanges::intersects(cells, {1, -1, 3, -1}));
    EXPECT_FALSE(KoCellRanges::intersects(cells, {2, -1, 3, -1}));
    // Whole rows hold cells of whatever column, so columns 7 to 9 need no check, only rows 2 to 3
    // within 0 to 5.
    EXPECT_TRUE(KoCellRanges::contains({0, -1, 5, -1}, {2, 7, 3, 9}));
    KoDbLinkedTableData empty;
    // A table without cells has no range to report, and the default KoCellRange stands for that.
    EXPECT_EQ(KoCellRanges::rangeOf(&empty, -1, -1), KoCellRange{});
    // Rows 2 to 3 are 2 and columns 1 to 4 are 4, so 2 x 4 = 8.
    EXPECT_EQ(KoCellRanges::cellCount({2, 1, 3, 4}), 8);
    // Rows and columns are ordered separately: 3 and 1 become 1 and 3, 4 and 2 become 2 and 4.
    EXPECT_EQ(KoCellRanges::orderCorners({3, 4, 1, 2}), (KoCellRange{1, 2, 3, 4}));
}

TEST(TableIterator, WalksForwardsBackwardsAndPassesOverMerges)
{
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(2, 3), Tarn::eOk);
    // Collects the visited cells in order. A null range stands for the whole table, and the
    // options come as a plain integer so that 0 and the named flags can both be passed.
    auto walk = [&](const KoCellRange* range, std::uint32_t options) {
        std::vector<KoCell> cells;
        // done() is tested before the first getCell(), so a walk with nothing to visit gives an
        // empty vector.
        for (KoDbTableIterator it(&data, range, static_cast<KoDb::TableIteratorOption>(options)); !it.done(); it.step())
            cells.push_back(it.getCell());
        return cells;
    };
    const std::vector<KoCell> forward = walk(nullptr, 0);
    ASSERT_EQ(forward.size(), 6u);
    // The walk goes along a row before it goes down; with 3 columns, position 3 is the first cell
    // of row 1.
    EXPECT_EQ(forward[1], (KoCell{0, 1}));
    EXPECT_EQ(forward[3], (KoCell{1, 0}));
    const std::vector<KoCell> backward = walk(nullptr, KoDb::kTableIteratorReverseOrder);
    EXPECT_EQ(backward.front(), (KoCell{1, 2}));
    EXPECT_EQ(backward.back(), (KoCell{0, 0}));
    // The range names rows 1 to 2 but the table ends at row 1, so the walk is cut to one step. A
    // walk over whole rows reports column -1.
    const KoCellRange rows{1, -1, 2, -1};
    const std::vector<KoCell> rowWalk = walk(&rows, 0);
    ASSERT_EQ(rowWalk.size(), 1u);
    EXPECT_EQ(rowWalk[0], (KoCell{1, -1}));
    ASSERT_EQ(data.merge({0, 0, 1, 1}), Tarn::eOk);
    // The merge covers four of the six cells and is visited once; with (0, 2) and (1, 2) that
    // makes 3.
    EXPECT_EQ(walk(nullptr, KoDb::kTableIteratorSkipMerged).size(), 3u);
    ASSERT_EQ(data.setCellState(0, 2, KoDb::kCellStateContentLocked), Tarn::eOk);
    // Just the locked cell drops out, 6 - 1 = 5: merged cells are visited one by one unless
    // kTableIteratorSkipMerged is given.
    EXPECT_EQ(walk(nullptr, KoDb::kTableIteratorSkipReadOnlyContent).size(), 5u);
    KoDbTableIterator seeking(&data);
    // A seek outside the table fails and leaves the iterator where it stood.
    EXPECT_FALSE(seeking.seek({4, 4}));
    EXPECT_EQ(seeking.getCell(), (KoCell{0, 0}));
    EXPECT_TRUE(KoDbTableIterator(KoCellRange{}).done());
}

TEST(FormattedTableData, SharedEdgesAndMergesFollowRowsAndColumns)
{
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(5, 4), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setRGB(255, 0, 0), Tarn::eOk);
    // The bottom of row 2 and the top of row 3 are one edge, so a colour set from one side is read
    // from the other.
    ASSERT_EQ(data.setGridColor(2, 3, KoDb::kHorzBottom, red), Tarn::eOk);
    EXPECT_EQ(data.gridColor(3, 3, KoDb::kHorzTop), red);
    ASSERT_EQ(data.merge({1, 0, 4, 1}), Tarn::eOk);
    // This range shares (1, 1) and (2, 1) with the merge above, and merges may not overlap.
    EXPECT_EQ(data.merge({1, 1, 2, 3}), Tarn::eInvalidInput);
    // Row 3 lies inside the merge of rows 1 to 4, so the two new rows widen it to 1 to 6; deleting
    // two rows inside it takes it back to 1 to 4.
    EXPECT_EQ(data.insertRow(3, 2), 3);
    EXPECT_EQ(data.getMergeRange(1, 0), (KoCellRange{1, 0, 6, 1}));
    ASSERT_EQ(data.deleteRow(2, 2), Tarn::eOk);
    EXPECT_EQ(data.getMergeRange(1, 0), (KoCellRange{1, 0, 4, 1}));
    EXPECT_EQ(data.getMergeRange(0, 3), KoCellRange{});
}

} // namespace

namespace {

TEST(FormattedTableData, AMergeAllRowStaysMergedAcrossNewColumns)
{
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(2, 3), Tarn::eOk);
    ASSERT_EQ(data.setValue(0, 0, KoValue(u"title")), Tarn::eOk);
    ASSERT_EQ(data.setValue(0, 2, KoValue(u"busy")), Tarn::eOk);
    // Merging the whole row is refused while a cell other than its first holds content; "title" in
    // the first cell is no obstacle.
    EXPECT_EQ(data.enableMergeAll(0, -1, true), Tarn::eNotApplicable);
    ASSERT_EQ(data.deleteContent(0, 2), Tarn::eOk);
    ASSERT_EQ(data.enableMergeAll(0, -1, true), Tarn::eOk);
    EXPECT_EQ(data.getMergeRange(0, 1), (KoCellRange{0, 0, 0, 2}));
    // Merge-all works on a whole row or column, so one index has to be -1; a single cell does not
    // qualify.
    EXPECT_EQ(data.enableMergeAll(1, 1, true), Tarn::eNotApplicable);
    EXPECT_EQ(data.appendColumn(1), 3);
    EXPECT_EQ(data.getMergeRange(0, 3), (KoCellRange{0, 0, 0, 3}));
    // The new column goes in front of the merge, yet the merge again starts at column 0 and
    // "title" is read from the new first cell.
    EXPECT_EQ(data.insertColumn(0, 1), 0);
    EXPECT_EQ(data.getMergeRange(0, 4), (KoCellRange{0, 0, 0, 4}));
    EXPECT_EQ(textAt(data, 0, 0), u"title");
    // Switching the mode off also undoes the merge itself.
    ASSERT_EQ(data.enableMergeAll(0, -1, false), Tarn::eOk);
    EXPECT_FALSE(data.isMerged(0, 0));
}

TEST(FormattedTableData, RowsInheritFormatsAndMergesOfTheirModel)
{
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(2, 3), Tarn::eOk);
    ASSERT_EQ(data.setTextHeight(1, 2, 0.4), Tarn::eOk);
    ASSERT_EQ(data.merge({1, 0, 1, 1}), Tarn::eOk);
    // The arguments are the insertion index, the model row and the count. Both new rows copy row
    // 1, including a merge of their own, so row 3 gets {3, 0, 3, 1} and the model's merge is not
    // stretched.
    EXPECT_EQ(data.insertRowAndInherit(2, 1, 2), 2);
    EXPECT_EQ(data.numRows(), 4);
    EXPECT_DOUBLE_EQ(data.textHeight(3, 2), 0.4);
    EXPECT_EQ(data.getMergeRange(3, 1), (KoCellRange{3, 0, 3, 1}));
    // The model is column 2, whose cell in row 1 has the height 0.4; the new column 0 takes it
    // over.
    EXPECT_EQ(data.insertColumnAndInherit(0, 2, 1), 0);
    EXPECT_DOUBLE_EQ(data.textHeight(1, 0), 0.4);
}

} // namespace

namespace {

class StyledContent : public ::testing::Test
{
protected:
    // Returns the id alone: the style is closed here so that a test can open it for writing. The
    // checks are EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    KoDbObjectId makeStyle(const char16_t* name)
    {
        auto* style = new KoDbTableStyle;
        KoDbObjectId id;
        EXPECT_EQ(style->postTableStyleToDb(&database, name, id), Tarn::eOk);
        EXPECT_EQ(style->close(), Tarn::eOk);
        return id;
    }

    // Members are built in this order and destroyed in reverse, so the host exists before the
    // database and outlives it.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

TEST_F(StyledContent, CellsOfOneStyleShareItsInsideLines)
{
    const KoDbObjectId styleId = makeStyle(u"Lined");
    {
        // The style stays open for writing until the block ends, before the content below starts
        // to use it.
        KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForWrite);
        KoCmColor inside;
        ASSERT_EQ(inside.setColorIndex(3), Tarn::eOk);
        ASSERT_EQ(style->setGridColor(inside, KoDb::kHorzInside, u"_DATA"), Tarn::eOk);
        // cellStyle() gives a const pointer, and the override flag is set on the style's own cell
        // style in place.
        auto* data = const_cast<KoCellStyle*>(style->cellStyle(u"_DATA"));
        ASSERT_EQ(data->setGridOverride(KoDb::kGridPropColor, KoDb::kHorzInside, true), Tarn::eOk);
    }
    KoDbTableContent content;
    ASSERT_EQ(content.setTableStyleId(styleId), Tarn::eOk);
    ASSERT_EQ(content.setSize(5, 2), Tarn::eOk);
    // The cell has no style set on it; the id 3 is that of _DATA, which its row brings.
    EXPECT_EQ(content.cellStyleIdAt(3, 1, true), 3u);
    EXPECT_EQ(content.gridColor(3, 1, KoDb::kHorzBottom).colorIndex(), 3);
    EXPECT_EQ(content.gridColor(4, 1, KoDb::kHorzTop).colorIndex(), 3);
    // The header row's style has no such line: the edge between header and data keeps the default.
    EXPECT_NE(content.gridColor(1, 1, KoDb::kHorzBottom).colorIndex(), 3);
    // A cell with a style of its own stops inheriting from its row.
    ASSERT_EQ(content.setTextHeight(3, -1, 0.9), Tarn::eOk);
    // Column -1 addresses the whole row, so the height set there shows up in cell (3, 0).
    ASSERT_EQ(content.setOverride(3, -1, -1, KoDb::kCellPropTextHeight), Tarn::eOk);
    EXPECT_DOUBLE_EQ(content.textHeight(3, 0), 0.9);
    EXPECT_EQ(content.setCellStyle(3, 0, u"_header"), Tarn::eOk);
    // Style names are found regardless of case, and the style's own spelling comes back.
    EXPECT_EQ(content.cellStyle(3, 0), KoString(u"_HEADER"));
    EXPECT_NE(content.textHeight(3, 0), 0.9);
    EXPECT_EQ(content.setCellStyle(3, 0, u"Missing"), Tarn::eKeyNotFound);
}

// A neighbour whose style says nothing of an edge leaves it to the cell's own style, even a line that overrides
// nothing.
TEST_F(StyledContent, ANeighbourWithoutALineLeavesTheEdgeToTheCell)
{
    const KoDbObjectId styleId = makeStyle(u"Lined");
    {
        KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForWrite);
        KoCmColor color;
        ASSERT_EQ(color.setColorIndex(3), Tarn::eOk);
        ASSERT_EQ(style->setGridColor(color, KoDb::kHorzInside, u"_DATA"), Tarn::eOk);
        // The inside line has colour 3 with its override on, the bottom line colour 5 with its
        // override off, so the colour that comes out tells which line was used.
        ASSERT_EQ(color.setColorIndex(5), Tarn::eOk);
        ASSERT_EQ(style->setGridColor(color, KoDb::kHorzBottom, u"_DATA"), Tarn::eOk);
        auto* data = const_cast<KoCellStyle*>(style->cellStyle(u"_DATA"));
        ASSERT_EQ(data->setGridOverride(KoDb::kGridPropColor, KoDb::kHorzInside, true), Tarn::eOk);
        ASSERT_EQ(data->setGridOverride(KoDb::kGridPropColor, KoDb::kHorzBottom, false), Tarn::eOk);
    }
    KoDbTableContent content;
    ASSERT_EQ(content.setTableStyleId(styleId), Tarn::eOk);
    ASSERT_EQ(content.setSize(5, 2), Tarn::eOk);
    ASSERT_EQ(content.setCellStyle(4, 1, u"_HEADER"), Tarn::eOk);
    // The cell below has the style _HEADER, so this is no inside edge of _DATA and the cell's own
    // bottom line, 5, counts. Between rows 2 and 3 both cells are _DATA and the inside line, 3,
    // wins.
    EXPECT_EQ(content.gridColor(3, 1, KoDb::kHorzBottom).colorIndex(), 5);
    EXPECT_EQ(content.gridColor(2, 1, KoDb::kHorzBottom).colorIndex(), 3);
}

TEST_F(StyledContent, MovingToAnotherStyleTakesTheCellStylesAlong)
{
    const KoDbObjectId first = makeStyle(u"First");
    const KoDbObjectId second = makeStyle(u"Second");
    {
        KoDbObjectPointer<KoDbTableStyle> style(first, KoDb::kForWrite);
        ASSERT_EQ(style->createCellStyle(u"Money"), Tarn::eOk);
        ASSERT_EQ(style->setTextHeight(0.7, u"Money"), Tarn::eOk);
    }
    // The content is never added to the database, so the test owns it and deletes it at the end.
    auto* content = new KoDbTableContent;
    ASSERT_EQ(content->setTableStyleId(first), Tarn::eOk);
    ASSERT_EQ(content->setSize(3, 2), Tarn::eOk);
    ASSERT_EQ(content->setCellStyle(2, 1, u"Money"), Tarn::eOk);
    // The public move leaves out the cell styles that the new style lacks.
    ASSERT_EQ(content->setTableStyleId(second), Tarn::eOk);
    EXPECT_EQ(content->tableStyleId(), second);
    EXPECT_TRUE(content->cellStyle(2, 1).isEmpty());
    // The move dropped the name, so going back to the first style does not suffice for the next
    // step: the cell style is set again.
    ASSERT_EQ(content->setTableStyleId(first), Tarn::eOk);
    ASSERT_EQ(content->setCellStyle(2, 1, u"Money"), Tarn::eOk);
    {
        // A move that merges them brings the cell style into the new style.
        KoDbObjectPointer<KoDbTableStyle> style(second, KoDb::kForWrite);
        // The target style is passed as an open object, since the move itself adds "Money" to it.
        ASSERT_EQ(kodb::tabledata::takeTableStyle(*content, style.object(), 0), Tarn::eOk);
        ASSERT_NE(style->cellStyle(u"Money"), nullptr);
        EXPECT_DOUBLE_EQ(style->textHeight(u"Money"), 0.7);
    }
    EXPECT_EQ(content->cellStyle(2, 1), KoString(u"Money"));
    EXPECT_DOUBLE_EQ(content->textHeight(2, 1), 0.7);
    EXPECT_EQ(content->cellStyleIdAt(0, -1, false), 1u);
    EXPECT_EQ(content->cellStyleIdAt(2, -1, false), 3u);
    delete content;
}

} // namespace

namespace {

TEST(LinkedTableData, CopiesFollowTheirOptions)
{
    KoDbLinkedTableData data;
    fill(data, 5, 5);
    // A null source copies within the table itself. The single source cell is repeated over the 3
    // x 3 target.
    ASSERT_EQ(data.copyFrom(nullptr, KoDb::kTableCopyFillTarget, {0, 0, 0, 0}, {2, 2, 4, 4}, nullptr), Tarn::eOk);
    for (std::int32_t r = 2; r <= 4; ++r)
        for (std::int32_t c = 2; c <= 4; ++c)
            EXPECT_EQ(textAt(data, r, c), u"a0");
    fill(data, 5, 5);
    KoCellRange out;
    ASSERT_EQ(data.copyFrom(nullptr, KoDb::kTableCopyNone, {0, 0, 0, 0}, {2, 2, 4, 4}, &out), Tarn::eOk);
    // Without the fill option one cell is written, and the output range reports the area really
    // covered, not the one asked for.
    EXPECT_EQ(out, (KoCellRange{2, 2, 2, 2}));
    EXPECT_EQ(textAt(data, 3, 3), u"d3");
    // Two rows and columns starting at (4, 4) would reach row and column 5 of a 5 x 5 table, and a
    // range copy does not grow the table without being told to.
    EXPECT_EQ(data.copyFrom(nullptr, KoDb::kTableCopyNone, {0, 0, 1, 1}, {4, 4, 4, 4}, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(data.copyFrom(nullptr, static_cast<KoDb::TableCopyOption>(0x20001), {0, 0, 0, 0}, {4, 4, 4, 4}, nullptr),
              Tarn::eInvalidInput);
    // Skipping values keeps the target's first content.
    ASSERT_EQ(data.createContent(3, 0, 1), 1);
    ASSERT_EQ(data.copyFrom(nullptr, KoDb::kTableCopySkipValue, {0, 0, 0, 0}, {3, 0, 3, 0}, nullptr), Tarn::eOk);
    EXPECT_EQ(textAt(data, 3, 0), u"d0");
    // A locked target is left alone unless the copy may write read-only cells.
    ASSERT_EQ(data.setCellState(4, 0, KoDb::kCellStateContentLocked), Tarn::eOk);
    // The call succeeds although the locked cell is passed over, so eOk does not prove that a cell
    // was written. Skipping the cell state keeps the lock for the second copy.
    ASSERT_EQ(data.copyFrom(nullptr, KoDb::kTableCopySkipCellState, {0, 0, 0, 0}, {4, 0, 4, 0}, nullptr), Tarn::eOk);
    EXPECT_EQ(textAt(data, 4, 0), u"e0");
    ASSERT_EQ(data.copyFrom(nullptr,
                            static_cast<KoDb::TableCopyOption>(KoDb::kTableCopySkipCellState |
                                                               KoDb::kTableCopyOverwriteReadOnlyContent),
                            {0, 0, 0, 0}, {4, 0, 4, 0}, nullptr),
              Tarn::eOk);
    EXPECT_EQ(textAt(data, 4, 0), u"a0");
    // The whole copy of a smaller table leaves the rest of this one.
    KoDbLinkedTableData small;
    fill(small, 2, 2);
    ASSERT_EQ(small.setColumnName(1, u"second"), Tarn::eOk);
    ASSERT_EQ(data.copyFrom(&small, KoDb::kTableCopyNone), Tarn::eOk);
    EXPECT_EQ(textAt(data, 1, 1), u"b1");
    EXPECT_EQ(textAt(data, 3, 3), u"d3");
    EXPECT_EQ(std::u16string(data.getColumnName(1)), u"second");
    // Null means "this table" only in the form that takes ranges; a whole copy needs a source.
    EXPECT_EQ(data.copyFrom(nullptr, KoDb::kTableCopyNone), Tarn::eInvalidInput);
    // A whole copy whose range copy is refused says so, at every level.
    const auto refused =
        static_cast<KoDb::TableCopyOption>(KoDb::kTableCopyFillTarget | KoDb::kTableCopyExpandOrShrinkTable);
    EXPECT_EQ(data.copyFrom(&small, refused), Tarn::eInvalidInput);
    KoDbFormattedTableData formatted;
    KoDbTableContent content;
    // The casts give the list one element type, and both upper levels run through the same checks
    // as base pointers.
    for (KoDbLinkedTableData* target :
         {static_cast<KoDbLinkedTableData*>(&formatted), static_cast<KoDbLinkedTableData*>(&content)}) {
        ASSERT_EQ(target->setSize(1, 1), Tarn::eOk);
        EXPECT_EQ(target->copyFrom(&small, refused), Tarn::eInvalidInput);
        // Unlike a range copy, a whole copy enlarges its target: the 1 x 1 table can afterwards
        // show cell (1, 1).
        EXPECT_EQ(target->copyFrom(&small, KoDb::kTableCopyNone), Tarn::eOk);
        EXPECT_EQ(textAt(*target, 1, 1), u"b1");
    }
}

} // namespace

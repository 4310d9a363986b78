/*
 * Checks how picks, windows and steps on a table turn into cells, and how cell ranges behave at
 * merged cells and at breaks. Each test adds a table through the fixture, sets up its merges or
 * breaks, and compares the returned rows and columns with values that follow from the cell sizes.
 * Rows and columns count from 0, and rows run down the negative y axis.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/tables/entity/table.h>

#include "tables/entity/table_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kodb::test {
namespace {

class TableSelection : public TableTest
{
protected:
    // Looks straight down on the xy plane in which the tables lie; the hit test and the window
    // selection share it.
    const KoGeVector3d mView{0, 0, -1};
};

TEST_F(TableSelection, PicksFindCellsMergedRangesAndGridLines)
{
    const KoDbObjectId id = addTable(4, 3, 2.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->mergeCells(2, 3, 1, 2), Tarn::eOk);
    struct Case
    {
        KoGePoint3d pick;
        bool found;
        std::int32_t row;
        std::int32_t column;
        std::uint32_t hit;
    };
    // With cells of 2 units the table covers x 0 to 6 and y 0 to -8. The pick (5, -7) falls on row
    // 3, column 2, which the merge turns into (2, 1). At x = 2 the pick is on the line between
    // columns 0 and 1: the hit kind says so, yet the function returns false and gives -1 for both
    // indices.
    const Case cases[] = {
        {{3, -3, 0}, true, 1, 1, KoDb::kTableHitCell},
        {{5, -7, 0}, true, 2, 1, KoDb::kTableHitCell}, // inside the merged range: its top-left cell
        {{2, -3, 0}, false, -1, -1, KoDb::kTableHitGridLine},
        {{9, -3, 0}, false, -1, -1, KoDb::kTableHitNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pick.x) + "," + std::to_string(c.pick.y));
        KoTableItem item;
        KoDb::TableHitItem hit = KoDb::kTableHitNone;
        EXPECT_EQ(kodbTableHitTest(table.object(), c.pick, mView, 0.1, 0.1, item, hit), c.found);
        EXPECT_EQ(item.row, c.row);
        EXPECT_EQ(item.column, c.column);
        EXPECT_EQ(static_cast<std::uint32_t>(hit), c.hit);
    }
}

TEST_F(TableSelection, SubRegionsGrowOverMergesAndNextCellsStepOverThem)
{
    const KoDbObjectId id = addTable(4, 3, 2.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->mergeCells(2, 3, 1, 2), Tarn::eOk);
    std::int32_t minRow = 0, maxRow = 0, minColumn = 0, maxColumn = 0;
    // At y = -5 the window spans columns 0 and 1 of row 2. It touches the merge, so the answer
    // grows to rows 2-3 and columns 0-2.
    ASSERT_EQ(table->selectSubRegion(KoGePoint3d(1, -5, 0), KoGePoint3d(3, -5, 0), mView, KoGeVector3d(1, 0, 0), 0.1,
                                     0.1, KoDb::kWindow, false, true, minRow, maxRow, minColumn, maxColumn),
              Tarn::eOk);
    // KoCellRange lists top row, left column, bottom row, right column, while mergeCells and
    // setSubSelection take both rows first.
    EXPECT_EQ((KoCellRange{minRow, minColumn, maxRow, maxColumn}), (KoCellRange{2, 0, 3, 2}));

    ASSERT_EQ(table->setSubSelection(1, 2, 0, 1), Tarn::eOk);
    EXPECT_EQ(table->getSubSelection(), (KoCellRange{1, 0, 3, 2}));
    table->clearSubSelection();
    EXPECT_EQ(table->getSubSelection(minRow, maxRow, minColumn, maxColumn), Tarn::eSubSelectionSetEmpty);
    EXPECT_EQ(minRow, -1);

    std::int32_t row = 2;
    std::int32_t column = 0;
    ASSERT_EQ(table->select_next_cell(1, row, column), Tarn::eOk);
    EXPECT_EQ((KoCell{row, column}), (KoCell{2, 1}));
    // Row 1 ends at column 2, so the step goes on at the start of row 2.
    row = 1;
    column = 2;
    ASSERT_EQ(table->select_next_cell(1, row, column), Tarn::eOk);
    EXPECT_EQ((KoCell{row, column}), (KoCell{2, 0}));
    row = 3;
    column = 2;
    EXPECT_EQ(table->select_next_cell(4, row, column), Tarn::eInvalidInput);
}

// Six rows of one unit broken at a height of two: fragments of rows 0-1, 2-3 and 4-5.
TEST_F(TableSelection, RangesSplitAndCellsStepWhereFragmentsEnd)
{
    KoDbObjectPointer<KoDbTable> table(addTable(6, 3), KoDb::kForWrite);
    auto split = [&](const KoCellRange& range) {
        KoArray<KoCellRange> pieces;
        const std::int32_t count = splitAtBreaks(table.object(), range, pieces);
        EXPECT_EQ(count, pieces.length());
        return std::vector<KoCellRange>(pieces.begin(), pieces.end());
    };
    EXPECT_EQ(split({1, 0, 4, 2}), (std::vector<KoCellRange>{{1, 0, 4, 2}}));
    ASSERT_EQ(table->enableBreak(true), Tarn::eOk);
    ASSERT_EQ(table->setBreakHeight(0, 2.0), Tarn::eOk);
    ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    ASSERT_EQ(table->numFragments(), 3);
    // Rows 1-4 are cut after rows 1 and 3, where the first two fragments end.
    EXPECT_EQ(split({1, 0, 4, 2}), (std::vector<KoCellRange>{{1, 0, 1, 2}, {2, 0, 3, 2}, {4, 0, 4, 2}}));
    EXPECT_EQ(split({2, 1, 3, 1}), (std::vector<KoCellRange>{{2, 1, 3, 1}}));
    EXPECT_EQ(split({3, -1, 5, -1}), (std::vector<KoCellRange>{{3, -1, 3, -1}, {4, -1, 5, -1}}));
    // A row outside the table comes back as a single uncut piece.
    EXPECT_EQ(split({9, 0, 9, 0}), (std::vector<KoCellRange>{{9, 0, 9, 0}}));
    KoArray<KoCellRange> none;
    EXPECT_EQ(splitAtBreaks(nullptr, {0, 0, 1, 1}, none), 0);
    // The next cell down from the last row of a fragment lies in the next one.
    std::int32_t fragment = 7;
    // The starting 7 is no fragment of this table, so a 1 afterwards shows that the call wrote it.
    EXPECT_EQ(kodbGetNextCell(table.object(), {1, 0}, -1, fragment, KoTableInt::kNavigateDown), (KoCell{2, 0}));
    EXPECT_EQ(fragment, 1);
    fragment = 7;
    EXPECT_EQ(kodbGetNextCell(table.object(), {5, 2}, -1, fragment, KoTableInt::kNavigateDown), KoCell{});
    EXPECT_EQ(kodbGetNextCell(nullptr, {1, 0}, -1, fragment, KoTableInt::kNavigateDown), KoCell{});
    EXPECT_EQ(fragment, 7);
}

} // namespace
} // namespace kodb::test

/*
 * Checks how a table's layout sizes rows and columns around text, fields and blocks. The tests
 * change cells of a table from the fixture, let the layout run, and compare the resulting sizes
 * with ones worked out independently, mostly from a separate MText. The cell margin links the two:
 * it is taken off twice from the width a text may wrap in, and added twice to the size the text
 * then needs. Sizes set beforehand act as floors, so a test sees growth only where its content
 * needs more than they give.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/fields/objects/field.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>

#include "tables/entity/table_fixture.h"

#include <gtest/gtest.h>

#include <numbers>

namespace kodb::test {
namespace {

constexpr double kMargin = 0.06; // the standard style's cell margin

// What the table's own measuring must give: an MText of the same text, height and wrapping width.
double measuredHeight(KoDbDatabase& drawing, const char16_t* text, double height, double width)
{
    // Lives on the stack and never joins the drawing, so measuring adds no object to it. The
    // drawing's defaults go in first, so that the values set afterwards are the ones that count.
    KoDbMText mtext;
    mtext.setDatabaseDefaults(&drawing);
    (void)mtext.setContents(text);
    (void)mtext.setTextHeight(height);
    (void)mtext.setWidth(width);
    (void)mtext.setUseWordBreak(true);
    return mtext.actualHeight();
}

class TableLayout : public TableTest
{};

TEST_F(TableLayout, WrappedTextRaisesItsRowAndKeepsTheColumn)
{
    const KoDbObjectId id = addTable(3, 2);
    {
        // No recompute is called in this block, so the sizes read further down must come from the
        // setters or from the closing of this pointer.
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setColumnWidth(0, 4.0), Tarn::eOk);
        ASSERT_EQ(table->setTextString(2, 0, u"AAAA AAAA"), Tarn::eOk);
        ASSERT_EQ(table->setTextHeight(2, 0, 1.0), Tarn::eOk);
    }
    // The text may wrap in 4.0 - 2 * 0.06 = 3.88, not in the full column width.
    const double twoLines = measuredHeight(mDrawing, u"AAAA AAAA", 1.0, 4.0 - 2 * kMargin);
    // A row's floor is its text height times 4/3 plus margins, so height 1.0 already gives 4/3
    // without wrapping. Unless the wrapped text is higher than that, the row height check below
    // could pass on the floor alone.
    ASSERT_GT(twoLines, 4.0 / 3.0 + 0.01);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    EXPECT_DOUBLE_EQ(table->columnWidth(0), 4.0);
    EXPECT_DOUBLE_EQ(table->rowHeight(2), twoLines + 2 * kMargin);
    // A short text does not shrink the row: layout only raises sizes.
    ASSERT_EQ(table->upgradeOpen(), Tarn::eOk);
    ASSERT_EQ(table->setTextString(2, 0, u"A"), Tarn::eOk);
    ASSERT_EQ(table->recomputeTableBlock(false), Tarn::eOk);
    EXPECT_DOUBLE_EQ(table->rowHeight(2), twoLines + 2 * kMargin);
}

TEST_F(TableLayout, AnEmptyCellKeepsTheFloorAndATurnedTextWidensItsColumn)
{
    const KoDbObjectId id = addTable(3, 2);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->setRowHeight(2, 5.0), Tarn::eOk);
    ASSERT_EQ(table->setTextString(2, 1, u"ABCD"), Tarn::eOk);
    ASSERT_EQ(table->setTextHeight(2, 1, 1.0), Tarn::eOk);
    ASSERT_EQ(table->setTextRotation(2, 1, KoDb::kDegrees090), Tarn::eOk);
    EXPECT_EQ(table->textRotation(2, 1), KoDb::kDegrees090);
    ASSERT_EQ(table->recomputeTableBlock(false), Tarn::eOk);
    // Turned by 90 degrees, the text runs along the row's height, so it wraps in 5.0 - 0.12 =
    // 4.88, and its measured height becomes the width the column must offer.
    const double across = measuredHeight(mDrawing, u"ABCD", 1.0, 5.0 - 2 * kMargin);
    EXPECT_DOUBLE_EQ(table->columnWidth(1), std::max(1.0, across + 2 * kMargin));
    EXPECT_DOUBLE_EQ(table->rowHeight(2), 5.0);
    double width = 0.0;
    double height = 0.0;
    ASSERT_EQ(kodbGetContentExtents(table.object(), KoCell{2, 1}, 0, width, height), Tarn::eOk);
    // The turn also swaps the extents: the length of four characters, 0.75 * 4 + 0.1 = 3.1, comes
    // back as the height.
    EXPECT_DOUBLE_EQ(height, 0.75 * 4 + 0.1);
    // A negative content index is refused, while an index past the last content succeeds and
    // resets the width to zero.
    EXPECT_EQ(kodbGetContentExtents(table.object(), KoCell{2, 1}, -1, width, height), Tarn::eInvalidInput);
    ASSERT_EQ(kodbGetContentExtents(table.object(), KoCell{2, 1}, 5, width, height), Tarn::eOk);
    EXPECT_EQ(width, 0.0);
    // An empty cell needs only the floor: its text height and margins.
    EXPECT_DOUBLE_EQ(table->minimumRowHeight(1), 0.18 * 4 / 3 + 2 * kMargin);
}

// A field cell is measured by its field's text; the measurer only borrows the field, which stays the cell's.
TEST_F(TableLayout, AFieldCellIsMeasuredByItsFieldWhichStaysTheCells)
{
    const KoDbObjectId id = addTable(1, 1);
    KoDbObjectId fieldId;
    {
        auto* field = new KoDbField;
        ASSERT_EQ(field->setFieldCode(u"ab", KoDbField::kTextField), Tarn::eOk);
        ASSERT_EQ(mDrawing.addKoDbObject(fieldId, field), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    // Wide enough that the two characters, about 1.6 long, stay on one line and the width below is
    // that of the whole text.
    ASSERT_EQ(table->setColumnWidth(0, 10.0), Tarn::eOk);
    ASSERT_EQ(table->setFieldId(0, 0, fieldId), Tarn::eOk);
    ASSERT_EQ(table->setTextHeight(0, 0, 1.0), Tarn::eOk);
    ASSERT_EQ(table->recomputeTableBlock(false), Tarn::eOk);
    double width = 0.0;
    double height = 0.0;
    ASSERT_EQ(kodbGetContentExtents(table.object(), KoCell{0, 0}, 0, width, height), Tarn::eOk);
    EXPECT_DOUBLE_EQ(width, 0.75 * 2 + 0.1);
    // The field stays the cell's.
    EXPECT_EQ(table->fieldId(0, 0), fieldId);
    // Opening the field again after the layout shows that measuring did not delete it, and its
    // owner must now be the table.
    KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForRead);
    ASSERT_EQ(field.status(), Tarn::eOk);
    EXPECT_EQ(field->ownerId(), id);
}

TEST_F(TableLayout, AMergedBlockSpreadsItsWidthInProportion)
{
    const KoDbObjectId block = addBlock(mDrawing, u"Wide");
    (void)appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(30, 1, 0)));
    const KoDbObjectId id = addTable(3, 3);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->setColumnWidth(0, 5.0), Tarn::eOk);
    ASSERT_EQ(table->setColumnWidth(1, 5.0), Tarn::eOk);
    ASSERT_EQ(table->setColumnWidth(2, 10.0), Tarn::eOk);
    ASSERT_EQ(table->mergeCells(2, 2, 0, 2), Tarn::eOk);
    // With no margins, the merged cell needs exactly the block's 30 units.
    ASSERT_EQ(table->setMargin(2, 0, static_cast<KoDb::CellMargin>(15), 0.0), Tarn::eOk);
    // Auto-scaling is off, so the block keeps its size and the columns have to grow; a scaled
    // block could shrink to fit instead.
    ASSERT_EQ(table->setBlockTableRecordId(2, 0, block, false), Tarn::eOk);
    ASSERT_EQ(table->recomputeTableBlock(false), Tarn::eOk);
    // The columns span 5 + 5 + 10 = 20 and need 30, so each grows by 1.5. Sharing the missing 10
    // equally would give about 8.33, 8.33 and 13.33.
    EXPECT_DOUBLE_EQ(table->columnWidth(0), 7.5);
    EXPECT_DOUBLE_EQ(table->columnWidth(1), 7.5);
    EXPECT_DOUBLE_EQ(table->columnWidth(2), 15.0);
}

// Side by side, a text wraps in what the blocks leave, auto-scaled ones included.
TEST_F(TableLayout, ATextBesideAnAutoScaledBlockWrapsInTheRoomTheBlockLeaves)
{
    const KoDbObjectId block = addBlock(mDrawing, u"Square");
    (void)appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0)));
    const KoDbObjectId id = addTable(3, 1);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->setColumnWidth(0, 8.0), Tarn::eOk);
    ASSERT_EQ(table->setRowHeight(2, 3.0), Tarn::eOk);
    ASSERT_EQ(table->setContentLayout(2, 0, KoDb::kCellContentLayoutStackedHorizontal), Tarn::eOk);
    ASSERT_EQ(table->setBlockTableRecordId(2, 0, block, true), Tarn::eOk);
    // The block is content 0 and the text becomes content 1, the index that the calls below rely
    // on.
    ASSERT_EQ(table->createContent(2, 0, 1), 1);
    ASSERT_EQ(table->setTextString(2, 0, 1, u"AAAA AAAA"), Tarn::eOk);
    ASSERT_EQ(table->setTextHeight(2, 0, 1, 1.0), Tarn::eOk);
    ASSERT_EQ(table->recomputeTableBlock(false), Tarn::eOk);
    double blockWidth = 0.0;
    double textWidth = 0.0;
    double height = 0.0;
    ASSERT_EQ(kodbGetContentExtents(table.object(), KoCell{2, 0}, 0, blockWidth, height), Tarn::eOk);
    // Makes sure the block really takes up room; with a width near zero the bound on the text
    // would prove little.
    ASSERT_GT(blockWidth, 1.0);
    ASSERT_EQ(kodbGetContentExtents(table.object(), KoCell{2, 0}, 1, textWidth, height), Tarn::eOk);
    const double spacing = table->margin(2, 0, KoDb::kCellMarginHorzSpacing);
    // The room is the column less both margins, the gap between contents and the scaled block;
    // 1e-9 only absorbs rounding.
    EXPECT_LE(textWidth, 8.0 - 2 * kMargin - spacing - blockWidth + 1e-9);
    EXPECT_DOUBLE_EQ(height, measuredHeight(mDrawing, u"AAAA AAAA", 1.0, textWidth));
}

TEST_F(TableLayout, IndicatorsFitTheLowestRowsTextAndThreeDigits)
{
    const KoDbObjectId id = addTable(3, 2);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    double width = 0.0;
    double height = 0.0;
    ASSERT_EQ(table->getIndicatorSize(width, height), Tarn::eOk);
    // Every row is as high; the first, a title row, has the text height 0.25.
    EXPECT_DOUBLE_EQ(height, 0.25 + 2 * kMargin);
    // Three digits of 0.75 times the text height each: 0.5625 + 0.12 = 0.6825.
    EXPECT_DOUBLE_EQ(width, 0.75 * 3 * 0.25 + 2 * kMargin);
}

} // namespace
} // namespace kodb::test

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>

#include "support/recording_draw.h"
#include "tables/entity/table_fixture.h"
#include "tables/entity/table_imp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kodb::test {
namespace {

class TableDrawing : public TableTest
{
protected:
    void TearDown() override
    {
        getStaticPrefs()->tableIndicators = true;
        TableTest::TearDown();
    }
    static int count(const RecordingDraw& draw, const std::string& line)
    {
        return static_cast<int>(std::count(draw.lines().begin(), draw.lines().end(), line));
    }
    static bool has(const RecordingDraw& draw, const std::string& start)
    {
        return std::any_of(draw.lines().begin(), draw.lines().end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }
    static std::string trueColor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        return "trueColor " + std::to_string(KoCmEntityColor(r, g, b).color());
    }
};

// The entities of the block say by block where the table decides; drawn, they take the table's colour.
TEST_F(TableDrawing, TheBlockDrawsUnderItsTransformWithTheTablesColourForByBlock)
{
    const KoDbObjectId id = addTable(2, 2);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->setTextString(0, 0, u"X"), Tarn::eOk);
    KoCmColor byBlock;
    ASSERT_EQ(byBlock.setColorIndex(0), Tarn::eOk);
    ASSERT_EQ(table->setContentColor(0, 0, byBlock), Tarn::eOk);
    ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    ASSERT_EQ(table->setColorIndex(1), Tarn::eOk);
    RecordingDraw draw;
    EXPECT_TRUE(table->worldDraw(&draw));
    ASSERT_FALSE(draw.lines().empty());
    EXPECT_EQ(draw.lines().front().rfind("pushMatrix", 0), 0u);
    EXPECT_EQ(draw.lines().back(), "popTransform");
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    // The grid and the text say by block; none of it reaches the graphics as such.
    EXPECT_GE(count(draw, "trueColor " + std::to_string(red.entityColor().color())), 7);
    EXPECT_EQ(count(draw, "trueColor " + std::to_string(byBlock.entityColor().color())), 0);
    EXPECT_TRUE(has(draw, "styledText 0.90625,-0.625,0 X "));
}

// While cells are selected, the indicators stand left of and above the table with the selection's part in the
// highlight colour, each row and column with its label; the preference turns the bars off but not the frame.
TEST_F(TableDrawing, TheOverlayLabelsRowsAndColumnsAndHighlightsTheSelection)
{
    const KoDbObjectId id = addTable(3, 3);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    RecordingDraw plain;
    EXPECT_TRUE(table->worldDraw(&plain));
    EXPECT_FALSE(KoDbImpTable::of(table.object())->hasState(KoDbTable::kIndicatorsDrawn));

    ASSERT_EQ(table->setSubSelection(1, 1, 1, 1), Tarn::eOk);
    RecordingDraw draw;
    draw.setDrawsNested(true);
    EXPECT_TRUE(table->worldDraw(&draw));
    KoDbImpTable& imp = *KoDbImpTable::of(table.object());
    EXPECT_TRUE(imp.hasState(KoDbTable::kIndicatorsDrawn));
    EXPECT_EQ(imp.drawnSubSelection, (KoCellRange{1, 1, 1, 1}));
    // Three row labels and three column labels, each centred in its box.
    EXPECT_EQ(count(draw, "draw"), 6);
    for (const char* label : {"0.40625,0.06,0 A ", "2.40625,0.06,0 C ", "-0.435,-2.625,0 3 "})
        EXPECT_TRUE(has(draw, std::string("styledText ") + label)) << label;
    // The highlight: one stretch of each bar and the frame round the selection.
    EXPECT_EQ(count(draw, trueColor(255, 213, 141)), 3);
    // The bars in the colour the profile lacks.
    EXPECT_EQ(count(draw, trueColor(173, 173, 173)), 2);

    getStaticPrefs()->tableIndicators = false;
    RecordingDraw bare;
    EXPECT_TRUE(table->worldDraw(&bare));
    EXPECT_EQ(count(bare, "draw"), 0);
    EXPECT_EQ(count(bare, trueColor(255, 213, 141)), 1);
    EXPECT_EQ(count(bare, trueColor(173, 173, 173)), 0);
}

// A marked range gets a frame in colour 7 and at each corner two bands in colour 3.
TEST_F(TableDrawing, MarkedRangesAreFramedWithMarkedCorners)
{
    const KoDbObjectId id = addTable(3, 3);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    KoArray<KoCellRange> marked;
    marked.append(KoCellRange{1, 1, 2, 2});
    KoDbImpTable::of(table.object())->content()->setRangesToMark(marked);
    getStaticPrefs()->tableIndicators = false;
    KoDbImpTable::of(table.object())->setState(KoDbTable::kHighlighted, true);
    RecordingDraw draw;
    EXPECT_TRUE(table->worldDraw(&draw));
    const auto at = std::find(draw.lines().begin(), draw.lines().end(), "color 7");
    ASSERT_NE(at, draw.lines().end());
    EXPECT_EQ(std::count_if(at, draw.lines().end(), [](const std::string& l) { return l.rfind("polygon", 0) == 0; }),
              4 + 8);
    EXPECT_EQ(count(draw, "color 3"), 1);
}

// A table outside a drawing draws what generation made where the table now is; a drag shows only its grid, and
// none at all while the fill handle's drag keeps redraws off.
TEST_F(TableDrawing, ATableOutsideADrawingDrawsItsEntitiesWhereItHasMoved)
{
    KoDbTable table;
    ASSERT_EQ(table.setSize(1, 2), Tarn::eOk);
    ASSERT_EQ(table.setTextString(0, 0, u"A"), Tarn::eOk);
    ASSERT_EQ(table.generateLayout(), Tarn::eOk);
    ASSERT_EQ(table.setPosition(KoGePoint3d(10, 0, 0)), Tarn::eOk);
    RecordingDraw draw;
    EXPECT_TRUE(table.worldDraw(&draw));
    ASSERT_FALSE(draw.lines().empty());
    EXPECT_EQ(draw.lines().front(), "pushMatrix 1,0,0,10,0,1,0,0,0,0,1,0,0,0,0,1");
    // The text and the grid: two rows of edges and three columns of them.
    EXPECT_EQ(count(draw, "draw"), 1 + 2 + 3);

    RecordingDraw dragged;
    dragged.setDragging(true);
    EXPECT_TRUE(table.worldDraw(&dragged));
    EXPECT_EQ(count(dragged, "draw"), 2 + 3);
    KoDbImpTable::of(&table)->setState(KoDbTable::kDragRedrawOff, true);
    RecordingDraw off;
    off.setDragging(true);
    EXPECT_TRUE(table.worldDraw(&off));
    EXPECT_TRUE(off.lines().empty());
}

// The references of block cells show as the cell places them: the block says so once, however often it is made.
TEST_F(TableDrawing, BlockCellsAreMarkedToDrawAsPlaced)
{
    const KoDbObjectId block = addBlock(mDrawing, u"Mark");
    (void)appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    const KoDbObjectId id = addTable(2, 2, 3.0);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setBlockTableRecordId(1, 0, block, false), Tarn::eOk);
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
            ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
        }
        int references = 0;
        for (const KoDbObjectId& entityId : blockEntities(id)) {
            KoDbObjectPointer<KoDbBlockReference> reference(entityId, KoDb::kForRead);
            if (reference.status() != Tarn::eOk)
                continue;
            ++references;
            resbuf* data = reference->xData(u"TARN");
            int marks = 0;
            for (const resbuf* item = data; item; item = item->rbnext)
                marks += item->restype == 1000 && std::u16string(item->resval.rstring) == u"_DRAW_ANNO";
            koutRelRb(data);
            EXPECT_EQ(marks, 1);
        }
        EXPECT_EQ(references, 1);
    }
}

} // namespace
} // namespace kodb::test

#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/tables/entity/table.h>

#include "foundation/basics/message.h"
#include "objects/scales/scale_imp.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"
#include "tables/entity/messages.h"
#include "tables/entity/table_fixture.h"
#include "tables/entity/table_imp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kodb::test {
namespace {

class TableGrips : public TableTest
{
protected:
    void TearDown() override
    {
        release();
        kodb::platform::setControlKeyDown(false);
        TableTest::TearDown();
    }
    void collect(const KoDbTable& table)
    {
        release();
        ASSERT_EQ(table.getGripPoints(mGrips, 1.0, 5, KoGeVector3d(0, 0, -1), 0), Tarn::eOk);
    }
    void release()
    {
        for (int i = 0; i < mGrips.length(); ++i)
            delete mGrips[i];
        mGrips.setLogicalLength(0);
    }
    // Moves the grip at the index alone.
    Tarn::ErrorStatus move(KoDbTable& table, int index, const KoGeVector3d& offset)
    {
        KoArray<void*> data;
        data.append(mGrips[index]->appData());
        return table.moveGripPointsAt(data, offset, 0);
    }
    static double width(const KoDbTable& table)
    {
        double sum = 0.0;
        for (std::int32_t c = 0; c < table.numColumns(); ++c)
            sum += table.columnWidth(c);
        return sum;
    }

    KoArray<KoDbGripData*> mGrips;
};

// A 3 x 3 table of 2-unit cells at the origin, rows running down: the origin, the bottom middle, the three corners
// and the four column boundaries on the lower edge of row 0.
constexpr int kOrigin = 0, kBottom = 1, kTopRight = 2, kBottomRight = 3, kBottomLeft = 4, kBoundary0 = 5;

TEST_F(TableGrips, GripsStandAtTheCornersBoundariesAndSelectionEdges)
{
    const KoDbObjectId id = addTable(3, 3, 2.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    collect(*table);
    const KoGePoint3d expected[] = {{0, 0, 0},  {3, -6, 0}, {6, 0, 0},  {6, -6, 0}, {0, -6, 0},
                                    {0, -2, 0}, {2, -2, 0}, {4, -2, 0}, {6, -2, 0}};
    ASSERT_EQ(mGrips.length(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(mGrips[i]->gripPoint().isEqualTo(expected[i])) << i;
    EXPECT_EQ(mGrips[kOrigin]->flags(), 0u);
    EXPECT_EQ(mGrips[kBottomRight]->flags(), 516u);
    EXPECT_EQ(mGrips[kBottomLeft]->flags(), 516u);
    ASSERT_NE(mGrips[kOrigin]->toolTipFunc(), nullptr);
    // The tip opens the table for read.
    ASSERT_EQ(table.close(), Tarn::eOk);
    EXPECT_FALSE(KoString(mGrips[kOrigin]->toolTipFunc()(mGrips[kOrigin])).isEmpty());
    EXPECT_FALSE(KoString(mGrips[kBottom]->toolTipFunc()(mGrips[kBottom])).isEmpty());
    ASSERT_EQ(table.open(id, KoDb::kForWrite), Tarn::eOk);

    ASSERT_EQ(table->setSubSelection(1, 2, 0, 1), Tarn::eOk);
    collect(*table);
    const KoGePoint3d edges[] = {{2, -2, 0}, {4, -4, 0}, {2, -6, 0}, {0, -4, 0}, {4, -6, 0}};
    ASSERT_EQ(mGrips.length(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(mGrips[i]->gripPoint().isEqualTo(edges[i])) << i;
    EXPECT_EQ(mGrips[4]->flags(), 516u);

    ASSERT_EQ(kodbBeginInPlaceEditMode(table.object(), KoCell{0, 0}, 0), Tarn::eOk);
    KoArray<KoDbGripData*> none;
    EXPECT_EQ(table->getGripPoints(none, 1.0, 5, KoGeVector3d(0, 0, -1), 0), Tarn::eNotApplicable);
    EXPECT_TRUE(none.isEmpty());
    KoGePoint3dArray points;
    EXPECT_EQ(table->getStretchPoints(points), Tarn::eNotApplicable);
}

TEST_F(TableGrips, CornerAndBoundaryMovesKeepEveryColumnAtItsMinimum)
{
    KoDbObjectPointer<KoDbTable> table(addTable(3, 3, 2.0), KoDb::kForWrite);
    collect(*table);
    // The top-right corner dragged past the left edge: every column at its minimum.
    ASSERT_EQ(move(*table, kTopRight, KoGeVector3d(-10, 0, 0)), Tarn::eOk);
    for (std::int32_t c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(table->columnWidth(c), table->minimumColumnWidth(c));

    for (std::int32_t c = 0; c < 3; ++c)
        ASSERT_EQ(table->setColumnWidth(c, 2.0), Tarn::eOk);
    // A widening by 3 shares out over the columns.
    ASSERT_EQ(move(*table, kBottomRight, KoGeVector3d(3, -3, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(table->columnWidth(0), 3.0);
    EXPECT_DOUBLE_EQ(table->rowHeight(2), 3.0);

    for (std::int32_t c = 0; c < 3; ++c)
        ASSERT_EQ(table->setColumnWidth(c, 2.0), Tarn::eOk);
    // The boundary of columns 1 and 2 moved right by more than column 2 is wide: column 2 at its minimum, the
    // width kept; with Ctrl only column 1 grows.
    ASSERT_EQ(move(*table, kBoundary0 + 2, KoGeVector3d(5, 0, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(table->columnWidth(2), table->minimumColumnWidth(2));
    EXPECT_NEAR(width(*table), 6.0, 1e-9);
    EXPECT_DOUBLE_EQ(table->columnWidth(0), 2.0);

    for (std::int32_t c = 0; c < 3; ++c)
        ASSERT_EQ(table->setColumnWidth(c, 2.0), Tarn::eOk);
    kodb::platform::setControlKeyDown(true);
    ASSERT_EQ(move(*table, kBoundary0 + 2, KoGeVector3d(1, 0, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(table->columnWidth(1), 3.0);
    EXPECT_DOUBLE_EQ(table->columnWidth(2), 2.0);
    kodb::platform::setControlKeyDown(false);

    // The left edge moved right: column 0 narrows and the table moves so that its right edge stays.
    ASSERT_EQ(move(*table, kBoundary0, KoGeVector3d(0.5, 0, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(table->columnWidth(0), 1.5);
    EXPECT_TRUE(table->position().isEqualTo(KoGePoint3d(0.5, 0, 0)));
    // The origin grip moves the whole table.
    ASSERT_EQ(move(*table, kOrigin, KoGeVector3d(1, 1, 0)), Tarn::eOk);
    EXPECT_TRUE(table->position().isEqualTo(KoGePoint3d(1.5, 1, 0)));
}

TEST_F(TableGrips, TheBottomGripBreaksTheTableAtMostAtAllItsRows)
{
    KoDbObjectPointer<KoDbTable> table(addTable(3, 3, 2.0), KoDb::kForWrite);
    collect(*table);
    ASSERT_EQ(move(*table, kBottom, KoGeVector3d(0, 2, 0)), Tarn::eOk);
    EXPECT_TRUE(table->isBreakEnabled());
    EXPECT_DOUBLE_EQ(table->breakHeight(0), 4.0);
    ASSERT_EQ(move(*table, kBottom, KoGeVector3d(0, -50, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(table->breakHeight(0), 6.0);
}

TEST_F(TableGrips, MovesOfMissingGripsAreRefused)
{
    KoDbObjectPointer<KoDbTable> table(addTable(2, 2, 2.0), KoDb::kForWrite);
    KoArray<void*> data;
    EXPECT_EQ(table->moveGripPointsAt(data, KoGeVector3d(1, 0, 0), 0), Tarn::eInvalidInput);
    data.append(nullptr);
    EXPECT_EQ(table->moveGripPointsAt(data, KoGeVector3d(1, 0, 0), 0), Tarn::eInvalidInput);
    EXPECT_TRUE(table->position().isEqualTo(KoGePoint3d::kOrigin));
}

TEST_F(TableGrips, SelectionEdgesResizeTheSelectedRowsAndColumns)
{
    KoDbObjectPointer<KoDbTable> table(addTable(3, 3, 2.0), KoDb::kForWrite);
    ASSERT_EQ(table->setSubSelection(1, 2, 0, 1), Tarn::eOk);
    collect(*table);
    // The right edge by 2: columns 0 and 1 one wider each.
    ASSERT_EQ(move(*table, 1, KoGeVector3d(2, 0, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(table->columnWidth(0), 3.0);
    EXPECT_DOUBLE_EQ(table->columnWidth(2), 2.0);
    // The top edge up by 2: rows 1 and 2 one higher, the table moved up so that the bottom stays.
    ASSERT_EQ(move(*table, 0, KoGeVector3d(0, 2, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(table->rowHeight(1), 3.0);
    EXPECT_DOUBLE_EQ(table->rowHeight(0), 2.0);
    EXPECT_TRUE(table->position().isEqualTo(KoGePoint3d(0, 2, 0)));
}

TEST_F(TableGrips, TheFillHandleFillsBesideTheSelectionAndClearsWhenDraggedBack)
{
    KoDbObjectPointer<KoDbTable> table(addTable(5, 2, 2.0), KoDb::kForWrite);
    ASSERT_EQ(table->setValue(1, 0, KoValue(1.0)), Tarn::eOk);
    ASSERT_EQ(table->setValue(2, 0, KoValue(2.0)), Tarn::eOk);
    ASSERT_EQ(table->setSubSelection(1, 2, 0, 0), Tarn::eOk);
    collect(*table);
    // Down by one row and a quarter of the next: two rows filled as the series goes on.
    ASSERT_EQ(move(*table, 4, KoGeVector3d(0, -2.6, 0)), Tarn::eOk);
    double third = 0.0, fourth = 0.0;
    ASSERT_TRUE(table->value(3, 0).get(third));
    ASSERT_TRUE(table->value(4, 0).get(fourth));
    EXPECT_DOUBLE_EQ(third, 3.0);
    EXPECT_DOUBLE_EQ(fourth, 4.0);
    EXPECT_TRUE(table->getSubSelection() == (KoCellRange{1, 0, 4, 0}));
    // Back up over the last row: it is cleared and the selection gives it up.
    collect(*table);
    ASSERT_EQ(move(*table, 4, KoGeVector3d(0, 1.5, 0)), Tarn::eOk);
    EXPECT_TRUE(table->getSubSelection() == (KoCellRange{1, 0, 3, 0}));
    EXPECT_EQ(table->numContents(4, 0), 0);
    EXPECT_TRUE(table->value(3, 0).get(third));
}

TEST(TableIndicators, TheColourComesFromTheProfileWhenItHoldsOne)
{
    using namespace kodb::platform;
    kodb::test::TestHost host;
    const std::u16string path = std::u16string(korxProductKey()) + u"\\Profiles\\\\Dialogs\\KoTable:Table";
    KoCmColor color;
    ASSERT_EQ(color.setRGB(1, 2, 3), Tarn::eOk);
    EXPECT_FALSE(kodbTableIndicatorColor(color));
    EXPECT_EQ(color.red(), 1);

    KoCmColor stored;
    ASSERT_EQ(stored.setRGB(10, 20, 30), Tarn::eOk);
    std::uint32_t size = 0;
    ASSERT_EQ(stored.serializeOut(nullptr, &size, KoDb::kZsf2007), Tarn::eOk);
    std::vector<std::uint8_t> bytes(size);
    ASSERT_EQ(stored.serializeOut(bytes.data(), &size, KoDb::kZsf2007), Tarn::eOk);
    SettingsKey key;
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, path, key), SystemError::success);
    ASSERT_EQ(key.write(u"IndicatorColor", SettingValue::ofBinary(bytes)), SystemError::success);
    EXPECT_TRUE(kodbTableIndicatorColor(color));
    EXPECT_EQ(color.red(), 10);
    EXPECT_EQ(color.blue(), 30);
    // A value cut short of the length it states is refused.
    for (const std::vector<std::uint8_t>& cut :
         {std::vector<std::uint8_t>{0xFF}, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6)}) {
        ASSERT_EQ(key.write(u"IndicatorColor", SettingValue::ofBinary(cut)), SystemError::success);
        EXPECT_FALSE(kodbTableIndicatorColor(color));
    }
    EXPECT_EQ(key.removeValue(u"IndicatorColor"), SystemError::success);
}

TEST_F(TableGrips, RangesOutlinesAndMergedRangesOfTheTable)
{
    KoDbObjectPointer<KoDbTable> table(addTable(4, 3, 2.0), KoDb::kForWrite);
    ASSERT_EQ(table->mergeCells(1, 2, 0, 1), Tarn::eOk);
    const KoDbImpTable& t = *table->tableImp();
    EXPECT_TRUE(t.isInMergedRange(KoCellRange{1, 0, 2, 1}));
    EXPECT_TRUE(t.isInMergedRange(KoCellRange{2, 1, 2, 1}));
    EXPECT_FALSE(t.isInMergedRange(KoCellRange{1, 0, 3, 1}));
    EXPECT_FALSE(t.isInMergedRange(KoCellRange{3, 0, 3, 0}));
    EXPECT_FALSE(t.isBlockCell(0, 0));
    EXPECT_TRUE(t.allColumnsRange() == (KoCellRange{-1, 0, -1, 2}));
    EXPECT_FALSE(KoCellRanges::isValid(t.bottomLabelRange()));

    KoGePoint3dArray corners;
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    ASSERT_EQ(t.rangeOutline(KoCellRange{1, 1, 2, 2}, -1, x0, x1, y0, y1, &corners), Tarn::eOk);
    EXPECT_DOUBLE_EQ(x0, 2.0);
    EXPECT_DOUBLE_EQ(x1, 6.0);
    EXPECT_DOUBLE_EQ(y0, 2.0);
    EXPECT_DOUBLE_EQ(y1, 6.0);
    ASSERT_EQ(corners.length(), 4);
    EXPECT_TRUE(corners[2].isEqualTo(KoGePoint3d(6, -6, 0)));
    EXPECT_EQ(t.rangeOutline(KoCellRange{1, 1, 9, 2}, -1, x0, x1, y0, y1, nullptr), Tarn::eInvalidInput);
    EXPECT_DOUBLE_EQ(x1, 0.0);
}

// The corners draw as triangles pointing the way they move the table's edge, the fill handle as a turned square,
// filled while fills show; plain grips are the host's to draw. A table that is not annotative lets every grip be
// selected.
TEST_F(TableGrips, CornerGripsAndTheFillHandleDrawTheirOwnGlyphs)
{
    const KoDbObjectId id = addTable(3, 3, 2.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    collect(*table);
    EXPECT_EQ(mGrips[kOrigin]->viewportDraw(), nullptr);
    ASSERT_NE(mGrips[kTopRight]->viewportDraw(), nullptr);
    ASSERT_EQ(table.close(), Tarn::eOk);
    // Four pixels to the unit: a grip of 4 pixels is a glyph of one unit.
    ViewportSink corner;
    mGrips[kTopRight]->viewportDraw()(mGrips[kTopRight], &corner, id, 0, mGrips[kTopRight]->gripPoint(), 4);
    ASSERT_EQ(corner.lines.polygons.size(), mDrawing.fillmode() ? 1u : 0u);
    ASSERT_EQ(corner.lines.polylines.size(), 1u);
    const std::vector<KoGePoint3d>& triangle = corner.lines.polylines[0];
    ASSERT_EQ(triangle.size(), 4u);
    EXPECT_TRUE(triangle[1].isEqualTo(KoGePoint3d(8, 0, 0)));
    EXPECT_TRUE(triangle[0].isEqualTo(KoGePoint3d(6, -1, 0)));
    // The host's grip colour, where it names one.
    getStaticPrefs()->tableGripColor = 1;
    ViewportSink red;
    mGrips[kBottomLeft]->viewportDraw()(mGrips[kBottomLeft], &red, id, 0, mGrips[kBottomLeft]->gripPoint(), 4);
    getStaticPrefs()->tableGripColor = 1000;
    EXPECT_EQ(red.lines.polylines[0][1], KoGePoint3d(0, -8, 0));
    EXPECT_NE(std::find(red.traitsSink.lines().begin(), red.traitsSink.lines().end(),
                        "trueColor " + std::to_string(KoCmEntityColor(KoCmEntityColor::kByTCI).color() | 1)),
              red.traitsSink.lines().end());

    ASSERT_EQ(table.open(id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(table->setSubSelection(1, 2, 0, 1), Tarn::eOk);
    collect(*table);
    ASSERT_EQ(mGrips[4]->hotGripFunc()(mGrips[4], id, 0), Tarn::eOk);
    ASSERT_EQ(table.close(), Tarn::eOk);
    ViewportSink fill;
    mGrips[4]->viewportDraw()(mGrips[4], &fill, id, 1, mGrips[4]->gripPoint(), 4);
    EXPECT_TRUE(fill.lines.polygons.empty());
    ASSERT_EQ(fill.lines.polylines.size(), 1u);
    const std::vector<KoGePoint3d> square = {{5, -6, 0}, {4, -7, 0}, {3, -6, 0}, {4, -5, 0}, {5, -6, 0}};
    EXPECT_EQ(fill.lines.polylines[0], square);
    EXPECT_NE(std::find(fill.traitsSink.lines().begin(), fill.traitsSink.lines().end(),
                        "trueColor " + std::to_string(KoCmEntityColor(0, 191, 255).color())),
              fill.traitsSink.lines().end());

    ASSERT_EQ(table.open(id, KoDb::kForRead), Tarn::eOk);
    auto* select = KoDbSelectGrip::cast(table->queryX(KoDbSelectGrip::desc()));
    ASSERT_NE(dynamic_cast<const KoDbTableSelectGrip*>(select), nullptr);
    ViewportSink view;
    EXPECT_TRUE(select->SelectGrip(table.object(), &view, mGrips[0]->appData()));
}

// The fill handle's menu offers the five fill modes, the current one checked; a command chosen sets the mode of
// every table and closes the menu, so that a later command does nothing.
TEST_F(TableGrips, TheFillHandlesMenuChoosesTheFillMode)
{
    const KoDbObjectId id = addTable(3, 3, 2.0);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setSubSelection(1, 2, 0, 1), Tarn::eOk);
        collect(*table);
    }
    KoDbGripRightClickFunc menuOf = mGrips[4]->rightClickFunc();
    ASSERT_EQ(menuOf, &tableFillGripRtClk);
    EXPECT_EQ(mGrips[0]->rightClickFunc(), nullptr);
    auto open = [&](std::vector<KoDbGripMenuItem>& menu, KoDbGripMenuCommandFunc& command) {
        ASSERT_EQ(menuOf(mGrips[4], id, menu, command), Tarn::eOk);
        ASSERT_EQ(command, &tableFillMenuItemSelected);
        ASSERT_EQ(menu.size(), 5u);
    };
    auto checkedCommand = [](const std::vector<KoDbGripMenuItem>& menu) {
        std::int32_t checked = 0;
        for (const KoDbGripMenuItem& item : menu)
            if (item.checked)
                checked = checked ? -1 : item.commandId;
        return checked;
    };
    std::vector<KoDbGripMenuItem> menu;
    KoDbGripMenuCommandFunc command = nullptr;
    open(menu, command);
    for (std::size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(menu[i].commandId, 38914 + static_cast<std::int32_t>(i));
        EXPECT_EQ(menu[i].text, kodb::messageText(static_cast<kodb::MessageId>(10204 + i)));
        EXPECT_FALSE(menu[i].text.empty());
    }
    EXPECT_EQ(checkedCommand(menu), 38914);

    command(38917);
    EXPECT_EQ(kodbTableFillMode(), 8u);
    command(38918);
    EXPECT_EQ(kodbTableFillMode(), 8u);

    // An unknown command keeps the mode but closes the menu as well.
    open(menu, command);
    EXPECT_EQ(checkedCommand(menu), 38917);
    command(12345);
    EXPECT_EQ(kodbTableFillMode(), 8u);
    command(38914);
    EXPECT_EQ(kodbTableFillMode(), 8u);

    // Command 0 leaves the menu open.
    open(menu, command);
    command(0);
    command(38914);
    EXPECT_EQ(kodbTableFillMode(), 20u);

    // A choice made while the table does not open changes nothing and keeps the menu open for it.
    open(menu, command);
    auto erase = [&](bool erasing) {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite, true);
        ASSERT_EQ(table.status(), Tarn::eOk);
        ASSERT_EQ(table->erase(erasing), Tarn::eOk);
    };
    erase(true);
    command(38917);
    EXPECT_EQ(kodbTableFillMode(), 20u);
    erase(false);
    command(38917);
    EXPECT_EQ(kodbTableFillMode(), 8u);
    open(menu, command);
    command(38914);
    EXPECT_EQ(kodbTableFillMode(), 20u);

    // A grip of no table that opens gives no menu.
    menu.clear();
    command = nullptr;
    EXPECT_EQ(menuOf(mGrips[4], KoDbObjectId::kNull, menu, command), Tarn::eNotImplementedYet);
    EXPECT_TRUE(menu.empty());
    EXPECT_EQ(command, nullptr);
}

// The message of a grip's record: nothing for the selection edges, the break's text for a fragment bottom, its
// height once the table breaks.
TEST_F(TableGrips, EditMessagesFollowTheKindOfTheGrip)
{
    KoDbObjectPointer<KoDbTable> table(addTable(3, 1, 2.0), KoDb::kForWrite);
    KoTableGripRecord record;
    EXPECT_EQ(kodbTableEditMessage(nullptr, &record), nullptr);
    EXPECT_EQ(kodbTableEditMessage(table.object(), nullptr), nullptr);
    record.kind = 2;
    EXPECT_EQ(KoString(kodbTableEditMessage(table.object(), &record)), KoString());
    record.kind = 10;
    EXPECT_EQ(KoString(kodbTableEditMessage(table.object(), &record)),
              KoString(kodb::messageText(kodb::msg::tableGripBreak)));
    ASSERT_EQ(table->enableBreak(true), Tarn::eOk);
    ASSERT_EQ(table->setBreakHeight(0, 4.0), Tarn::eOk);
    const KoString shown(kodbTableEditMessage(table.object(), &record));
    EXPECT_NE(shown, KoString(kodb::messageText(kodb::msg::tableGripBreak)));
    EXPECT_GE(shown.find(KoValue(4.0).format(u"%lu6").kwszPtr()), 0);
}

// An annotative table shown at the scale 1:2 shows its grips twice as far from the insertion point as its own
// units place them; a corner's move is taken back to the table's units, the origin's is not.
TEST_F(TableGrips, AnAnnotativeTablesGripsStandAndMoveAtItsScale)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    std::unique_ptr<KoDbObjectContext> context(scales->getContext(u"1:2"));
    const auto* half = KoDbAnnotationScale::cast(context.get());
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(mDrawing.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    KoDbObjectPointer<KoDbTable> table(addTable(2, 2, 4.0), KoDb::kForWrite);
    ASSERT_EQ(table->setPosition(KoGePoint3d(10, 10, 0)), Tarn::eOk);
    ASSERT_EQ(kodbSetAnnotative(table.object(), true), Tarn::eOk);
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(table.object());
    ASSERT_NE(contexts, nullptr);
    ASSERT_EQ(contexts->addCurrentContext(table.object(), u"KODB_ANNOTATIONSCALES", nullptr), Tarn::eOk);

    collect(*table);
    ASSERT_GT(mGrips.length(), kBottomLeft);
    EXPECT_TRUE(mGrips[kOrigin]->gripPoint().isEqualTo(KoGePoint3d(10, 10, 0)));
    EXPECT_TRUE(mGrips[kTopRight]->gripPoint().isEqualTo(KoGePoint3d(26, 10, 0)));
    EXPECT_TRUE(mGrips[kBottomLeft]->gripPoint().isEqualTo(KoGePoint3d(10, -6, 0)));
    EXPECT_EQ(mGrips[kTopRight]->flags(), 772u);
    EXPECT_EQ(mGrips[kOrigin]->flags(), 256u);

    ASSERT_EQ(move(*table, kTopRight, KoGeVector3d(10, 0, 0)), Tarn::eOk);
    EXPECT_NEAR(width(*table), 13.0, 1e-9);
    ASSERT_EQ(move(*table, kOrigin, KoGeVector3d(10, 0, 0)), Tarn::eOk);
    EXPECT_TRUE(table->position().isEqualTo(KoGePoint3d(20, 10, 0)));
}

} // namespace
} // namespace kodb::test

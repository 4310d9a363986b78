#include <kodb/tables/data/formatted_table_data.h>
#include <kodb/tables/data/table_template.h>
#include <kodb/tables/entity/table.h>

#include "support/test_host.h"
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
    EXPECT_EQ(kodbGetTableData(nullptr, data), Tarn::eInvalidInput);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(kodbGetTableData(&table, data), Tarn::eOk);
    EXPECT_EQ(data->numRows(), 1);
}

} // namespace

namespace {

TEST(Table, RowsAndColumnsKeepTheirBoundsAndTheSubSelectionFollows)
{
    kodb::test::TestHost host;
    KoDbTable table;
    EXPECT_EQ(table.setNumRows(0), Tarn::eInvalidInput);
    ASSERT_EQ(table.setNumRows(5), Tarn::eOk);
    EXPECT_EQ(table.setNumRows(6), Tarn::eNotApplicable);
    ASSERT_EQ(table.setNumColumns(3), Tarn::eOk);
    EXPECT_EQ(table.setSize(0, 3), Tarn::eInvalidInput);
    EXPECT_EQ(table.setHorzCellMargin(-0.1), Tarn::eInvalidInput);
    EXPECT_EQ(table.setHorzCellMargin(0.0), Tarn::eOk);
    EXPECT_EQ(table.deleteRows(0, table.numRows()), Tarn::eInvalidInput);
    EXPECT_FALSE(table.canDelete(0, table.numColumns(), false));
    EXPECT_EQ(table.insertRows(2, 0.0, 1), Tarn::eInvalidInput);
    EXPECT_EQ(table.mergeCells(1, 1, 2, 2), Tarn::eOk);
    EXPECT_FALSE(table.isMergedCell(1, 2));
    EXPECT_EQ(table.mergeCells(2, 1, 0, 0), Tarn::eInvalidInput);
    EXPECT_EQ(table.mergeCells(0, table.numRows(), 0, 0), Tarn::eInvalidInput);
    EXPECT_EQ(table.setCellType(1, 1, KoDb::kMultipleContentCell), Tarn::eInvalidInput);
    EXPECT_EQ(table.setTextRotation(1, 1, static_cast<KoDb::RotationAngle>(4)), Tarn::eInvalidInput);
    EXPECT_EQ(table.setTextRotation(1, 1, KoDb::kDegreesUnknown), Tarn::eInvalidInput);

    ASSERT_EQ(table.setSubSelection(3, 4, 0, 1), Tarn::eOk);
    ASSERT_EQ(table.insertRows(1, 0.5, 2), Tarn::eOk);
    EXPECT_EQ(table.getSubSelection(), (KoCellRange{5, 0, 6, 1}));
    ASSERT_EQ(table.deleteRows(3, 3), Tarn::eOk);
    EXPECT_EQ(table.getSubSelection(), (KoCellRange{3, 0, 3, 1}));

    EXPECT_EQ(table.rowType(99), KoDb::kDataRow);
}

TEST(Table, FieldsThatTheContentRefusesLeaveTheTableUnmarked)
{
    kodb::test::TestHost host;
    KoDbTable table;
    const auto flags = [&] { return KoDbImpTable::of(&table)->tableFlags; };
    KoDbImpTable::of(&table)->tableFlags = 0;
    // A cell outside the table takes no field.
    EXPECT_NE(table.setFieldId(7, 7, KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_NE(table.setFieldId(7, 7, KoDbObjectId::kNull, KoDb::kCellOptionNone), Tarn::eOk);
    EXPECT_EQ(flags() & KoDbTable::kContentChanged, 0);
    ASSERT_EQ(table.setTextString(0, 0, u"A"), Tarn::eOk);
    EXPECT_NE(flags() & KoDbTable::kContentChanged, 0);
    EXPECT_EQ(table.resetValue(0, 0), Tarn::eOk);
    EXPECT_EQ(table.numContents(0, 0), 0);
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
    ASSERT_EQ(pattern.createTable(made, KoDb::kTableCopyNone), Tarn::eOk);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->numColumns(), 3);
    EXPECT_EQ(made->textString(1, 2, 0), KoString(u"kept"));
    delete made;
}

} // namespace

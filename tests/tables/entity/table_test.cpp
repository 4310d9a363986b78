#include <kodb/tables/data/formatted_table_data.h>
#include <kodb/tables/entity/table.h>

#include "support/test_host.h"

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

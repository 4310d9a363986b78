/*
 * Checks which override codes a table reports for single cells and for itself as a whole. Each
 * test step sets a property, queries the codes into one shared array, and looks for the expected
 * numbers in a copy of it.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/tables/entity/table.h>

#include "tables/entity/table_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kodb::test {
namespace {

class TableOverrides : public TableTest
{
protected:
    // Copies the codes into a standard vector, so that they can be compared as a whole and
    // searched with the standard algorithms.
    static std::vector<std::int32_t> listed(const KoArray<std::int32_t>& codes)
    {
        std::vector<std::int32_t> out;
        for (int i = 0; i < codes.length(); ++i)
            out.push_back(codes[i]);
        return out;
    }
};

// The codes name the bits of the older layouts: a cell's own mask from 130, the table's from 1, the row types'
// grid colours from 40.
TEST_F(TableOverrides, OverrideCodesFollowTheOlderLayouts)
{
    KoDbObjectPointer<KoDbTable> table(addTable(4, 3, 1.0), KoDb::kForWrite);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(table->setAlignment(2, 2, KoDb::kMiddleCenter), Tarn::eOk);
    ASSERT_EQ(table->setBackgroundColor(2, 2, red), Tarn::eOk);
    KoArray<std::int32_t> codes;
    EXPECT_TRUE(table->cellStyleOverrides(2, 2, codes));
    // Two setters give three codes, and the comparison fixes their order too.
    EXPECT_EQ(listed(codes), (std::vector<std::int32_t>{130, 131, 132}));
    // An edge colour of its own: the top edge's, 136.
    ASSERT_EQ(table->setGridColor(3, 1, KoDb::kTopMask, red), Tarn::eOk);
    // Emptied before the next query, so that a code left from the last one cannot satisfy the
    // search.
    codes.setLogicalLength(0);
    EXPECT_TRUE(table->cellStyleOverrides(3, 1, codes));
    const std::vector<std::int32_t> edge = listed(codes);
    EXPECT_NE(std::find(edge.begin(), edge.end(), 136), edge.end());
    codes.setLogicalLength(0);
    EXPECT_FALSE(table->cellStyleOverrides(3, 2, codes));

    ASSERT_EQ(table->setGridColor(red, KoDb::kHorzBottom, KoDb::kHeaderRow), Tarn::eOk);
    codes.setLogicalLength(0);
    EXPECT_TRUE(table->tableStyleOverrides(codes));
    const std::vector<std::int32_t> all = listed(codes);
    EXPECT_NE(std::find(all.begin(), all.end(), 48), all.end());
    // The cells' own overrides set above must not show up among the table's codes.
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](std::int32_t code) { return code < 130; }));
}

} // namespace
} // namespace kodb::test

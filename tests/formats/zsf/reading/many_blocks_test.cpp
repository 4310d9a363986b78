// A drawing of many anonymous blocks, as dimensions leave them, read back: the work grows with the blocks.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "support/thread_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Writes a drawing of that many anonymous blocks and answers the processor seconds of the best of two reads of it,
// each of which loads every object.
double secondsToRead(const kodb::test::TempFolder& folder, int blocks)
{
    kodb::test::TestHost host;
    const std::u16string name = folder.file("blocks" + std::to_string(blocks) + ".zsf");
    {
        KoDbDatabase drawing;
        KoDbBlockTable* table = nullptr;
        EXPECT_EQ(drawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        for (int i = 0; i < blocks && !testing::Test::HasFailure(); ++i)
            (void)kodb::test::addNamedRecord<KoDbBlockTableRecord>(*table, u"*U");
        EXPECT_EQ(table->close(), Tarn::eOk);
        EXPECT_EQ(drawing.saveAs(name.c_str(), false, KoDb::kZsf2010), Tarn::eOk);
    }
    double best = 1e9;
    for (int round = 0; round < 2 && !testing::Test::HasFailure(); ++round) {
        KoDbDatabase back(false, true);
        const double start = kodb::test::threadSeconds();
        EXPECT_EQ(back.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
        EXPECT_EQ(back.closeInput(true), Tarn::eOk);
        best = std::min(best, kodb::test::threadSeconds() - start);
    }
    return best;
}

} // namespace

// A read names every block as it loads it; an anonymous block's shown name carries its place in the table, which a
// look through the table finds. Eight times the blocks take about eight times as long when no read asks for that
// place, and more than twenty times when each block's read looks for it.
TEST(ManyBlocks, AReadGrowsWithTheBlocksOfTheDrawing)
{
    const kodb::test::TempFolder folder;
    constexpr int kFew = 2500;
    const double few = secondsToRead(folder, kFew);
    ASSERT_FALSE(HasFailure());
    const double many = secondsToRead(folder, 8 * kFew);
    ASSERT_FALSE(HasFailure());
    EXPECT_LT(many, 14.0 * few) << few << " s for " << kFew << " blocks, " << many << " s for " << 8 * kFew;
}

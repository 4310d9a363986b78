// A table style written to an older exchange format while memory runs out.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/tables/styles/table_style.h>

#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

namespace {

// A style whose data row holds distances, written to a format without data types while the allocations that answer
// null fail in turn: the write answers its failure or lets it out, or the file gives the row's type back. Before, a
// section that could not be kept was passed over, and the file read the row as plain text after an eOk.
TEST(TableStyleFailedAllocation, AnOlderExchangeWriteKeepsTheDataTypesOrFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("older.ztx");
    std::unique_ptr<KoDbDatabase> database;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            database = std::make_unique<KoDbDatabase>(true, true);
            KoDbObjectPointer<KoDbTableStyle> style(database->tablestyle(), KoDb::kForWrite);
            ASSERT_EQ(style.status(), Tarn::eOk);
            ASSERT_EQ(style->setDataType(KoValue::kTypeDouble, KoValue::kUnitDistance, u"_DATA"), Tarn::eOk);
        },
        [&] {
            try {
                status = kodbZtxOutAsVersion(database.get(), name.c_str(), 16, KoDb::kZsf2004, KoDb::kMReleaseCurrent);
            } catch (const std::bad_alloc&) {
                status = Tarn::eOutOfMemory;
            }
        },
        [&](bool fired) {
            if (status != Tarn::eOk) {
                EXPECT_TRUE(fired) << status;
                ++failures;
                return;
            }
            KoDbDatabase back(false, true);
            ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
            KoDbObjectId backId;
            ASSERT_EQ(back.getKoDbObjectId(backId, false, database->tablestyle().handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbTableStyle> read(backId, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            std::int32_t dataType = 0;
            std::int32_t unitType = 0;
            ASSERT_EQ(read->getDataType(dataType, unitType, u"_DATA"), Tarn::eOk);
            EXPECT_EQ(dataType, KoValue::kTypeDouble);
            EXPECT_EQ(unitType, KoValue::kUnitDistance);
        });
    EXPECT_GT(reached, 0);
    EXPECT_GT(failures, 0);
}

} // namespace

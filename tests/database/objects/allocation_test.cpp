// Opening and closing an object that is in memory must not allocate: this program counts every allocation.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>

#include "support/counting_allocator.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class Plain : public KoDbObject
{
public:
    void touch() { assertWriteEnabled(); }
};

} // namespace

TEST(Allocation, OpeningAndClosingAResidentObjectAllocatesNothing)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* object = new Plain;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    const std::int64_t before = kodb::test::allocationCount();
    for (int round = 0; round < 1000; ++round) {
        KoDbObject* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForWrite), Tarn::eOk);
        static_cast<Plain*>(opened)->touch();
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    EXPECT_EQ(kodb::test::allocationCount(), before);

    // The count does see the library's allocations: a new object allocates its state.
    delete new Plain;
    EXPECT_GT(kodb::test::allocationCount(), before);
}

// A handle table promises not to throw: a full heap while it makes room for a new leaf of handles is answered as
// eOutOfMemory, and the same handle is added once memory is back.
TEST(Allocation, AHandleTableThatFindsNoRoomForItsLeavesAnswersOutOfMemory)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    KoDbHandleTable table;
    int refused = 0;
    // Each handle needs a leaf of its own; the leaves come in chunks, whose list grows now and then.
    for (std::uint64_t leaf = 1; leaf <= 4096; ++leaf) {
        const KoDbHandle handle(leaf * 256 + 1);
        KoDbStub* stub = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        {
            kodb::test::ScopedAllocationFault fault(1);
            status = table.addEntry(stub, handle);
            if (fault.failed()) {
                EXPECT_EQ(status, Tarn::eOutOfMemory) << "handle " << handle.value();
                ++refused;
            }
        }
        if (status != Tarn::eOk) {
            ASSERT_EQ(table.addEntry(stub, handle), Tarn::eOk) << "handle " << handle.value();
        }
        EXPECT_EQ(table.find(handle), stub);
    }
    EXPECT_GT(refused, 0) << "no allocation of the table was failed";
}

// So does the heap of its stub records, which the sanitized build takes block by block from a heap of its own that
// it makes on first use: no room for it is a null record, not an exception out of the table.
TEST(Allocation, AHandleTableThatFindsNoRoomForAStubRecordAnswersNull)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    KoDbHandleTable table;
    void* record = nullptr;
    bool failed = false;
    {
        kodb::test::ScopedAllocationFault fault(1);
        record = table.newStubRecord();
        failed = fault.failed();
    }
    if (failed) {
        EXPECT_EQ(record, nullptr);
    }
    table.freeStubRecord(record);
    record = table.newStubRecord();
    EXPECT_NE(record, nullptr);
    table.freeStubRecord(record);
}

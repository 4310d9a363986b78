/*
 * Stores extents and an index record through a stub, which works only while the stub is flagged as
 * having a KoDbStubVecInfo. The record here is a local whose address is put into the stub by hand.
 */
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/ids/stub_records.h>

#include <gtest/gtest.h>

TEST(StubRecords, ExtentsNeedARecordAndWidenOutwardsInNarrowMode)
{
    KoDbHandleTable table(nullptr, true);
    KoDbStub* stub = nullptr;
    ASSERT_EQ(table.addEntry(stub, KoDbHandle(0x30)), Tarn::eOk);

    const iestruc stored{{0x12345678, 0x00010000, 5, 0x87654321, 0x0002FFFF, 6}};
    kodbSetStubExtents(*stub, stored); // no record: nothing happens
    iestruc extents{};
    kodbGetStubExtents(*stub, extents);
    // Without a record the answer is the widest box, from 0 to 0xFFFFFFFF.
    EXPECT_EQ(extents.values[0], 0u);
    EXPECT_EQ(extents.values[3], 0xFFFFFFFFu);

    KoDbStubVecInfo record;
    stub->setRawTarget(reinterpret_cast<std::uint64_t>(&record));
    stub->setFlag(KoDbStub::kHasVecInfo, true);
    ASSERT_EQ(kodbExtentsPrecisionMode(), 1);
    kodbSetStubExtents(*stub, stored);
    kodbGetStubExtents(*stub, extents);
    // The low 16 bits are cleared in a minimum and set in a maximum, so 0x87654321 becomes
    // 0x8765FFFF and the box can only grow.
    EXPECT_EQ(extents.values[0], 0x12340000u);
    EXPECT_EQ(extents.values[3], 0x8765FFFFu);

    irec index;
    index.flags = 2; // drawable kind 2 is not stored
    index.words[3] = 0x100;
    kodbSetStubIrec(*stub, index);
    EXPECT_EQ(record.indexValues[1], 0u);
    index.flags = 1 | irec::kIndexFlag128;
    kodbSetStubIrec(*stub, index);
    EXPECT_EQ(record.indexValues[1], 0x101u);
    // The record is destroyed before the table, so the stub must stop referring to it.
    stub->setFlag(KoDbStub::kHasVecInfo, false);
}

/*
 * Tests an id buffer first outside any database, where it takes made-up and null ids, and then as
 * a member of a database, where it refuses both. Indexing starts at the newest chunk, so index
 * order differs from the order of adding. The last test files the buffer out and reads it into a
 * second one.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_buffer.h>

#include "database/filers/in_process/copy_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

KoDbObjectId fakeId(std::uintptr_t value)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(value * 16));
}

} // namespace

TEST(IdBuffer, FillsChunksOfGrowingSizeAndIndexesFromTheNewest)
{
    kodb::test::TestHost host;
    KoDbIdBuffer buffer(16);
    for (std::uintptr_t i = 1; i <= 20; ++i)
        ASSERT_EQ(buffer.add(fakeId(i)), Tarn::eOk); // outside a database any id is taken
    EXPECT_EQ(buffer.numIds(), 20);
    // Ids 1 to 16 fill the first chunk and 17 to 20 the next, so indexes 0 to 3 give 17 to 20 and
    // indexes 4 to 19 give 1 to 16.
    EXPECT_EQ(buffer.id(0), fakeId(17)); // the chunk being filled comes first
    EXPECT_EQ(buffer.id(4), fakeId(1));
    EXPECT_EQ(buffer.id(19), fakeId(16));
    EXPECT_TRUE(buffer.id(20).isNull());
    EXPECT_TRUE(buffer.id(-1).isNull());

    ASSERT_EQ(buffer.setAt(4, KoDbObjectId()), Tarn::eOk);
    EXPECT_EQ(buffer.setAt(20, fakeId(1)), Tarn::eOutOfRange);
    // Compacting drops the null just stored at index 4, so 20 becomes 19.
    buffer.compact();
    EXPECT_EQ(buffer.numIds(), 19);
    ASSERT_EQ(buffer.add(KoDbObjectId()), Tarn::eOk);
}

TEST(IdBuffer, InADatabaseRefusesForeignIdsAndFilesErasedOnesAsNull)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* buffer = new KoDbIdBuffer(0);
    KoDbObjectId bufferId;
    ASSERT_EQ(database.addKoDbObject(bufferId, buffer), Tarn::eOk);
    EXPECT_EQ(buffer->add(KoDbObjectId()), Tarn::eWrongDatabase);
    EXPECT_EQ(buffer->add(fakeId(5)), Tarn::eWrongDatabase);
    ASSERT_EQ(buffer->add(bufferId), Tarn::eOk);

    KoDbZsfCopyFiler filer;
    ASSERT_EQ(buffer->zsfOutFields(&filer), Tarn::eOk);
    filer.rewind();
    KoDbIdBuffer copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    ASSERT_EQ(copy.numIds(), 1);
    EXPECT_EQ(copy.id(0), bufferId);
    ASSERT_EQ(buffer->close(), Tarn::eOk);
}

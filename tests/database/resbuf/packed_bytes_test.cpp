#include <kodb/database/resbuf/packed_bytes.h>
#include <kodb/foundation/basics/allocation.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(PackedBytes, GrowByAtLeastTheirUsedLength)
{
    KoPackedBytes buffer;
    std::uint8_t* first = reservePackedBytes(buffer, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buffer.capacity, 128);
    EXPECT_EQ(buffer.used, 2);
    std::memcpy(first, "ab", 2);
    // 202 bytes do not fit 128: the step is 200 rounded up to 256.
    std::uint8_t* second = reservePackedBytes(buffer, 200);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(buffer.capacity, 384);
    EXPECT_EQ(buffer.used, 202);
    EXPECT_EQ(second, buffer.storage + 2);
    EXPECT_EQ(std::memcmp(buffer.storage, "ab", 2), 0); // what was there is kept
    // Small steps that fit move nothing; the next that does not doubles the used length.
    std::uint8_t* storage = buffer.storage;
    ASSERT_NE(reservePackedBytes(buffer, 182), nullptr);
    EXPECT_EQ(buffer.storage, storage);
    EXPECT_EQ(buffer.capacity, 384);
    ASSERT_NE(reservePackedBytes(buffer, 1), nullptr);
    EXPECT_EQ(buffer.capacity, 384 + 384);
    EXPECT_EQ(buffer.used, 385);

    // A reservation that no size can hold leaves the buffer as it was.
    const KoPackedBytes before = buffer;
    EXPECT_EQ(reservePackedBytes(buffer, INT32_MAX), nullptr);
    EXPECT_EQ(reservePackedBytes(buffer, -1), nullptr);
    EXPECT_EQ(buffer.storage, before.storage);
    EXPECT_EQ(buffer.capacity, before.capacity);
    EXPECT_EQ(buffer.used, before.used);
    kodbFree(buffer.storage);
}

// A used length of 0 says that the buffer holds nothing: a reservation that does not fit starts new storage of the
// step alone, whatever storage and capacity were left behind.
TEST(PackedBytes, AnEmptyBufferStartsAfresh)
{
    KoPackedBytes buffer{128, 0, static_cast<std::uint8_t*>(kodbAlloc(128))};
    ASSERT_NE(buffer.storage, nullptr);
    ASSERT_NE(reservePackedBytes(buffer, 300), nullptr);
    EXPECT_EQ(buffer.capacity, 384);
    EXPECT_EQ(buffer.used, 300);
    kodbFree(buffer.storage);
}

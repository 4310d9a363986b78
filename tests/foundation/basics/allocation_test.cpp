/*
 * Grows a heap array of pairs past its capacity, then takes raw blocks through allocation,
 * reallocation and release.
 */
#include <kodb/foundation/basics/allocation.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(Allocation, PairArrayGrowsByPages)
{
    KoHeapPairArray pairs;
    EXPECT_EQ(pairs.storageState(), -1);
    for (std::uint64_t i = 0; i < 1024; ++i)
        ASSERT_TRUE(pairs.append(i, i * 2));
    EXPECT_EQ(pairs.storageState(), 0);
    EXPECT_EQ(pairs.capacity(), 1024);
    EXPECT_TRUE(pairs.isFull());
    // The default 1024 entries are used up, so this append has to enlarge the storage.
    ASSERT_TRUE(pairs.append(1, 2));
    EXPECT_EQ(pairs.capacity(), 1280); // 16 KiB grow to 20 KiB
    // Entry 1000 was stored before the growth, so its value shows that the contents moved along.
    EXPECT_EQ(pairs.at(1000).second, 2000u);

    KoHeapPairArray small(3);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(small.append(i, i));
    EXPECT_EQ(small.capacity(), 512); // 48 bytes grow to 8 KiB
    EXPECT_EQ(small.at(3).first, 3u);
}

TEST(Allocation, BlocksComeAndGo)
{
    void* block = kodbAlloc(100);
    ASSERT_NE(block, nullptr);
    // Byte 99 is the last one of the original block.
    std::memset(block, 7, 100);
    block = kodbRealloc(block, 5000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[99], 7);
    KoHeapOperators::freeRawMem(block, __FILE__, __LINE__);
    KoHeapOperators::freeRawMem(KoDmPropertyNewOper(8));
    kodbFree(nullptr);
}

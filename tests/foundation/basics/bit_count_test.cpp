/*
 * Checks kodb::bitCount against counts known beforehand and against a plain loop over the bits.
 */
#include "foundation/basics/bit_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

// Adds the lowest bit and shifts until nothing is left: 0 gives 0, and binary 1011 gives 3 after
// four rounds.
int countOneByOne(std::uint32_t word)
{
    int count = 0;
    for (; word != 0; word >>= 1)
        count += static_cast<int>(word & 1u);
    return count;
}

TEST(BitCount, AgreesWithCountingBitByBit)
{
    static_assert(kodb::bitCount(0u) == 0 && kodb::bitCount(0xFFFFFFFFu) == 32);
    for (int bit = 0; bit < 32; ++bit) {
        const std::uint32_t single = 1u << bit;
        EXPECT_EQ(kodb::bitCount(single), 1);
        // One less than a single bit sets all the bits below it: for bit 3, 8 - 1 = 7 has three.
        EXPECT_EQ(kodb::bitCount(single - 1u), bit);
        EXPECT_EQ(kodb::bitCount(~single), 31);
    }
    // The fixed seed gives the same words in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 10000; ++i) {
        const std::uint32_t word = random();
        ASSERT_EQ(kodb::bitCount(word), countOneByOne(word)) << word;
    }
}

} // namespace

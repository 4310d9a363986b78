// The running checksum that the readers of binary sections keep over what they read.

#include <kodb/database/filers/zsf_filer.h>

#include <gtest/gtest.h>

#include <cstdint>

TEST(RunningChecksum, BytesCountOnlyWhileItIsOnAndAWordGoesLowByteFirst)
{
    KoDbFilerController off;
    const std::uint8_t bytes[] = {0x34, 0x12, 0xFF};
    addToRunningChecksum(off, bytes, 3);
    addInt16ToRunningChecksum(off, 0x1234);
    EXPECT_EQ(off.crc(), 0u);

    KoDbFilerController byBytes;
    KoDbFilerController byWord;
    byBytes.startCrc();
    byWord.startCrc();
    addToRunningChecksum(byBytes, bytes, 2);
    addInt16ToRunningChecksum(byWord, 0x1234);
    EXPECT_EQ(byWord.crc(), byBytes.crc());
    EXPECT_NE(byWord.crc(), 0xC0C1u);

    // The published check value of this CRC over "123456789" from a zero seed.
    KoDbFilerController check;
    check.startCrc(0);
    addToRunningChecksum(check, "123456789", 9);
    EXPECT_EQ(check.crc(), 0xBB3Du);
}

TEST(RunningChecksum, AnyRunOfBytesGivesWhatTheyGiveOneByOne)
{
    // Runs of every length from 0 to 40 at every split of a longer message, from two seeds, agree with the
    // bytes taken one at a time.
    std::uint8_t message[64];
    for (std::size_t i = 0; i < sizeof message; ++i)
        message[i] = static_cast<std::uint8_t>(0x5A + 37 * i + (i >> 3));
    for (const std::uint16_t seed : {std::uint16_t{0}, std::uint16_t{0xC0C1}}) {
        for (std::uint32_t split = 0; split <= 24; ++split) {
            for (std::uint32_t length = 0; length <= 40; ++length) {
                KoDbFilerController oneByOne;
                KoDbFilerController runs;
                oneByOne.startCrc(seed);
                runs.startCrc(seed);
                for (std::uint32_t i = 0; i < split + length; ++i)
                    addToRunningChecksum(oneByOne, message + i, 1);
                addToRunningChecksum(runs, message, split);
                addToRunningChecksum(runs, message + split, length);
                ASSERT_EQ(runs.crc(), oneByOne.crc()) << "seed " << seed << " split " << split << " length " << length;
            }
        }
    }
}

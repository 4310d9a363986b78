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

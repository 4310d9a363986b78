// A record's bytes are the used bits of its filer's stream: whole bytes as they stand, over page boundaries, and a
// last partial byte padded with one bits.

#include "database/filers/binary/memory_buffer.h"
#include "formats/zsf/containers/record_filer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

TEST(RecordBytes, UsedBitsAcrossPagesWithThePartialByteFilledWithOnes)
{
    struct Case
    {
        std::uint32_t bytes;
        int extraBits;
    };
    for (const Case c : {Case{0, 0}, Case{0, 3}, Case{5, 0}, Case{KoDbMemoryBuffer::kPageBytes, 0},
                         Case{2 * KoDbMemoryBuffer::kPageBytes + 3, 5}}) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes and " << c.extraBits << " bits");
        KoDbMemoryBuffer buffer;
        std::vector<std::uint8_t> expected;
        for (std::uint32_t i = 0; i < c.bytes; ++i) {
            const auto byte = static_cast<std::uint8_t>(i * 37 + 11);
            buffer.writeBits(byte, 8);
            expected.push_back(byte);
        }
        if (c.extraBits != 0) {
            // 101... in the top bits, the rest of the byte ones.
            buffer.writeBits(0b101u >> (3 - std::min(c.extraBits, 3)), c.extraBits);
            const std::uint8_t top =
                static_cast<std::uint8_t>((0b101u >> (3 - std::min(c.extraBits, 3))) << (8 - c.extraBits));
            expected.push_back(static_cast<std::uint8_t>(top | ((1u << (8 - c.extraBits)) - 1)));
        }
        std::vector<std::uint8_t> bytes = {0xEE};
        kodb::zsf::appendUsedBytes(buffer, bytes);
        expected.insert(expected.begin(), 0xEE);
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(buffer.bitPosition(), buffer.bitEnd());
    }
}

TEST(RecordBytes, FailedStreamGivesNoneOfItsBits)
{
    KoDbMemoryBuffer buffer;
    buffer.writeBits(0xABCD, 16);
    buffer.writeBits(1, 1);
    buffer.setStatus(Tarn::eFilerError);
    EXPECT_EQ(kodb::zsf::usedBytes(buffer), (std::vector<std::uint8_t>{0, 0, 0x7F}));
}

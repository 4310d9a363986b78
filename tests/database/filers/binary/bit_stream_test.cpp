// The bit stream under the drawing-file filers moves each field as one word. These tables put fields of every width
// at every bit offset of a word, at the start of a page and over the end of one, and compare the stream with a
// plain model kept one bit at a time.

#include "database/filers/binary/memory_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t kPageBits = std::uint64_t{KoDbMemoryBuffer::kPageBytes} * 8;

std::uint64_t nextPattern(std::uint64_t& state)
{
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state ^ (state >> 29);
}

std::uint64_t lowBits(std::uint64_t value, int width)
{
    return width == 64 ? value : value & ((std::uint64_t{1} << width) - 1);
}

// The model: bit i of the stream is model[i].
void putBits(std::vector<bool>& model, std::uint64_t at, std::uint64_t value, int width)
{
    if (model.size() < at + static_cast<std::uint64_t>(width))
        model.resize(at + static_cast<std::uint64_t>(width));
    for (int i = 0; i < width; ++i)
        model[at + static_cast<std::uint64_t>(i)] = ((value >> (width - 1 - i)) & 1) != 0;
}

std::uint64_t modelBits(const std::vector<bool>& model, std::uint64_t at, int width)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 1) | (model[at + static_cast<std::uint64_t>(i)] ? 1 : 0);
    return value;
}

// Writes `bits` bits of pattern as fields of 64 and one shorter, keeping the model in step.
void fill(KoDbMemoryBuffer& buffer, std::vector<bool>& model, std::uint64_t bits, std::uint64_t& state)
{
    while (buffer.bitEnd() < bits) {
        const int width = static_cast<int>(std::min<std::uint64_t>(64, bits - buffer.bitEnd()));
        const std::uint64_t value = lowBits(nextPattern(state), width);
        putBits(model, buffer.bitEnd(), value, width);
        buffer.writeBits(value, width);
    }
}

// Every bit from `from` to `to` as the model has it, read one bit at a time.
void expectStreamMatches(KoDbMemoryBuffer& buffer, const std::vector<bool>& model, std::uint64_t from, std::uint64_t to)
{
    ASSERT_EQ(buffer.seekBits(from), Tarn::eOk);
    for (std::uint64_t at = from; at < to; ++at)
        ASSERT_EQ(buffer.readBits(1), model[at] ? 1u : 0u) << "bit " << at;
}

} // namespace

TEST(BitStream, OverwritesOfEveryWidthAtEveryOffsetChangeOnlyTheirBits)
{
    // Two pages of known bits; a field of each width is written over them at each offset of a word, both at the
    // start of the stream and where the field runs into the last bytes of the first page or past them.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    KoDbMemoryBuffer buffer;
    std::vector<bool> model;
    fill(buffer, model, 2 * kPageBits, state);
    for (const std::uint64_t base : {std::uint64_t{0}, kPageBits - 96}) {
        for (std::uint64_t offset = 0; offset < 64; ++offset) {
            for (int width = 1; width <= 64; ++width) {
                SCOPED_TRACE(testing::Message() << "base " << base << " offset " << offset << " width " << width);
                const std::uint64_t at = base + offset;
                const std::uint64_t value = lowBits(nextPattern(state), width);
                ASSERT_EQ(buffer.seekBits(at), Tarn::eOk);
                buffer.writeBits(value, width);
                putBits(model, at, value, width);
                ASSERT_EQ(buffer.bitPosition(), at + static_cast<std::uint64_t>(width));
                ASSERT_EQ(buffer.bitEnd(), 2 * kPageBits);
                ASSERT_EQ(buffer.seekBits(at), Tarn::eOk);
                ASSERT_EQ(buffer.readBits(width), value);
                // The neighbours on both sides are as they were.
                const std::uint64_t before = at >= 64 ? 64 : at;
                ASSERT_EQ(buffer.seekBits(at - before), Tarn::eOk);
                ASSERT_EQ(buffer.readBits(static_cast<int>(before)),
                          before == 0 ? 0 : modelBits(model, at - before, static_cast<int>(before)));
                ASSERT_EQ(buffer.seekBits(at + static_cast<std::uint64_t>(width)), Tarn::eOk);
                ASSERT_EQ(buffer.readBits(64), modelBits(model, at + static_cast<std::uint64_t>(width), 64));
            }
        }
    }
    expectStreamMatches(buffer, model, 0, 2 * kPageBits);
    EXPECT_EQ(buffer.status(), Tarn::eOk);
}

TEST(BitStream, AppendsOfEveryWidthAtEveryOffsetNearAPageEnd)
{
    // A stream that ends at each bit from a word before the end of its page to a byte after it takes a field of
    // each width, then a marker bit; the field, the marker and the bits before it read back as written.
    std::uint64_t state = 0x243F6A8885A308D3ull;
    KoDbMemoryBuffer base;
    std::vector<bool> baseModel;
    fill(base, baseModel, kPageBits - 72, state);
    for (std::uint64_t end = kPageBits - 72; end <= kPageBits + 8; ++end) {
        for (int width = 1; width <= 64; ++width) {
            SCOPED_TRACE(testing::Message() << "end " << end << " width " << width);
            KoDbMemoryBuffer buffer(base);
            ASSERT_EQ(buffer.seekBits(base.bitEnd()), Tarn::eOk);
            std::vector<bool> model = baseModel;
            fill(buffer, model, end, state);
            const std::uint64_t value = lowBits(nextPattern(state), width);
            buffer.writeBits(value, width);
            buffer.writeBits(1, 1);
            ASSERT_EQ(buffer.bitEnd(), end + static_cast<std::uint64_t>(width) + 1);
            ASSERT_EQ(buffer.seekBits(end - 64), Tarn::eOk);
            ASSERT_EQ(buffer.readBits(64), modelBits(model, end - 64, 64));
            ASSERT_EQ(buffer.readBits(width), value);
            ASSERT_EQ(buffer.readBits(1), 1u);
            ASSERT_EQ(buffer.status(), Tarn::eOk);
        }
    }
}

TEST(BitStream, ReadsOfEveryWidthAtEveryOffsetStopAtTheEnd)
{
    // A field that ends exactly at the written end reads; one bit more fails with nothing taken, even where the
    // page holds bytes past the end.
    std::uint64_t state = 0x13198A2E03707344ull;
    KoDbMemoryBuffer buffer;
    std::vector<bool> model;
    fill(buffer, model, 200, state);
    for (int width = 1; width <= 64; ++width) {
        for (std::uint64_t end = 64; end < 200; end += 7) {
            SCOPED_TRACE(testing::Message() << "end " << end << " width " << width);
            KoDbMemoryBuffer shorter(buffer);
            ASSERT_EQ(shorter.seekBits(end), Tarn::eOk);
            shorter.truncate();
            const std::uint64_t at = end - static_cast<std::uint64_t>(width);
            ASSERT_EQ(shorter.seekBits(at), Tarn::eOk);
            ASSERT_EQ(shorter.readBits(width), modelBits(model, at, width));
            ASSERT_EQ(shorter.status(), Tarn::eOk);
            ASSERT_EQ(shorter.seekBits(at + 1), Tarn::eOk);
            EXPECT_EQ(shorter.readBits(width), 0u);
            EXPECT_EQ(shorter.status(), Tarn::eOutOfRange);
            EXPECT_EQ(shorter.bitPosition(), at + 1);
        }
    }
}

TEST(BitStream, BytesOffAByteBoundaryAtEveryOffsetNearAPageEnd)
{
    // Runs of 1 to 19 bytes start at each bit offset, inside a page and over the end of the first one; they read
    // back whole, and the bits around them stay as they were.
    std::uint64_t state = 0xA4093822299F31D0ull;
    std::vector<std::uint8_t> bytes(19);
    for (const std::uint64_t lead : {std::uint64_t{0}, kPageBits - 160}) {
        KoDbMemoryBuffer base;
        std::vector<bool> baseModel;
        fill(base, baseModel, lead, state);
        for (std::uint64_t start = lead + 1; start < lead + 160; ++start) {
            if (start % 8 == 0)
                continue;
            for (std::uint32_t count = 1; count <= bytes.size(); count += 3) {
                SCOPED_TRACE(testing::Message() << "start " << start << " bytes " << count);
                for (std::uint8_t& byte : bytes)
                    byte = static_cast<std::uint8_t>(nextPattern(state));
                KoDbMemoryBuffer buffer(base);
                std::vector<bool> model = baseModel;
                fill(buffer, model, start, state);
                buffer.writeBytes(bytes.data(), count);
                buffer.writeBits(0x5, 3);
                ASSERT_EQ(buffer.bitEnd(), start + 8 * count + 3);
                const std::uint64_t before = std::min<std::uint64_t>(start, 64);
                ASSERT_EQ(buffer.seekBits(start - before), Tarn::eOk);
                ASSERT_EQ(buffer.readBits(static_cast<int>(before)),
                          modelBits(model, start - before, static_cast<int>(before)));
                std::vector<std::uint8_t> back(count);
                ASSERT_EQ(buffer.readBytes(back.data(), count), Tarn::eOk);
                ASSERT_TRUE(std::equal(back.begin(), back.end(), bytes.begin()));
                ASSERT_EQ(buffer.readBits(3), 0x5u);
                // Bytes written over them change only their own bits.
                std::vector<std::uint8_t> over(count);
                for (std::uint8_t& byte : over)
                    byte = static_cast<std::uint8_t>(nextPattern(state));
                ASSERT_EQ(buffer.seekBits(start), Tarn::eOk);
                buffer.writeBytes(over.data(), count);
                ASSERT_EQ(buffer.seekBits(start - before), Tarn::eOk);
                ASSERT_EQ(buffer.readBits(static_cast<int>(before)),
                          modelBits(model, start - before, static_cast<int>(before)));
                ASSERT_EQ(buffer.readBytes(back.data(), count), Tarn::eOk);
                ASSERT_TRUE(std::equal(back.begin(), back.end(), over.begin()));
                ASSERT_EQ(buffer.readBits(3), 0x5u);
                ASSERT_EQ(buffer.bitEnd(), start + 8 * count + 3);
                // One byte more than the stream holds is refused.
                ASSERT_EQ(buffer.seekBits(start), Tarn::eOk);
                std::vector<std::uint8_t> tooMany(count + 1);
                EXPECT_EQ(buffer.readBytes(tooMany.data(), count + 1), Tarn::eOutOfRange);
            }
        }
    }
}

TEST(BitStream, BytesOnAByteBoundaryNearAPageEndAndAfterARewind)
{
    // Runs of 1 to 40 bytes start on each byte of the last forty of a page, ending inside it, at its end or past it;
    // they read back whole and the bits around them stay. A rewound stream takes them again from its start, whether
    // it held one page or several, and one that failed takes none.
    std::uint64_t state = 0x243F6A8885A308D3ull;
    std::vector<std::uint8_t> bytes(40);
    KoDbMemoryBuffer base;
    std::vector<bool> baseModel;
    fill(base, baseModel, kPageBits - 320, state);
    for (std::uint64_t start = kPageBits - 320; start < kPageBits; start += 8) {
        for (std::uint32_t count = 1; count <= bytes.size(); count += 3) {
            SCOPED_TRACE(testing::Message() << "start " << start << " bytes " << count);
            for (std::uint8_t& byte : bytes)
                byte = static_cast<std::uint8_t>(nextPattern(state));
            KoDbMemoryBuffer buffer(base);
            std::vector<bool> model = baseModel;
            fill(buffer, model, start, state);
            buffer.writeBytes(bytes.data(), count);
            for (std::uint32_t i = 0; i < count; ++i)
                putBits(model, start + 8 * std::uint64_t{i}, bytes[i], 8);
            fill(buffer, model, start + 8 * std::uint64_t{count} + 64, state);
            expectStreamMatches(buffer, model, start - 64, buffer.bitEnd());
        }
    }
    for (const std::uint64_t held : {std::uint64_t{64}, 3 * kPageBits}) {
        SCOPED_TRACE(testing::Message() << "held " << held);
        KoDbMemoryBuffer buffer;
        std::vector<bool> model;
        fill(buffer, model, held, state);
        buffer.rewind();
        EXPECT_EQ(buffer.bitEnd(), 0u);
        buffer.writeBytes(bytes.data(), 40);
        buffer.writeBits(0x5, 3);
        EXPECT_EQ(buffer.bitEnd(), 8u * 40 + 3);
        ASSERT_EQ(buffer.seekBits(0), Tarn::eOk);
        std::vector<std::uint8_t> back(40);
        ASSERT_EQ(buffer.readBytes(back.data(), 40), Tarn::eOk);
        EXPECT_TRUE(back == bytes);
        EXPECT_EQ(buffer.readBits(3), 0x5u);
        buffer.setStatus(Tarn::eOutOfRange);
        buffer.rewind();
        EXPECT_EQ(buffer.status(), Tarn::eOk);
        buffer.writeBytes(bytes.data(), 40);
        buffer.writeBits(0x5, 3);
        buffer.setStatus(Tarn::eOutOfMemory);
        buffer.rewind();
        buffer.writeBytes(bytes.data(), 40);
        EXPECT_EQ(buffer.status(), Tarn::eOutOfMemory);
        EXPECT_EQ(buffer.bitEnd(), 8u * 40 + 3);
    }
}

TEST(BitStream, LongRunsOfBytesOffAByteBoundaryCrossPagesWhole)
{
    // Runs of several pages start at each bit offset, early in a page and in its last word; every bit lands where
    // the model puts it, the run reads back whole, and the bits written over around its last byte stay.
    std::uint64_t state = 0x6C8E9CF570932BD5ull;
    for (const std::uint64_t page : {std::uint64_t{0}, kPageBits - 72}) {
        for (int shift = 1; shift < 8; ++shift) {
            for (const std::uint32_t count :
                 {std::uint32_t{4099}, std::uint32_t{2 * KoDbMemoryBuffer::kPageBytes + 8}}) {
                SCOPED_TRACE(testing::Message() << "start " << page + 8 + shift << " bytes " << count);
                const std::uint64_t start = page + 8 + static_cast<std::uint64_t>(shift);
                std::vector<std::uint8_t> bytes(count);
                for (std::uint8_t& byte : bytes)
                    byte = static_cast<std::uint8_t>(nextPattern(state));
                KoDbMemoryBuffer buffer;
                std::vector<bool> model;
                fill(buffer, model, start + 8 * std::uint64_t{count} + 64, state);
                ASSERT_EQ(buffer.seekBits(start), Tarn::eOk);
                buffer.writeBytes(bytes.data(), count);
                for (std::uint32_t i = 0; i < count; ++i)
                    putBits(model, start + 8 * std::uint64_t{i}, bytes[i], 8);
                ASSERT_EQ(buffer.bitPosition(), start + 8 * std::uint64_t{count});
                expectStreamMatches(buffer, model, 0, buffer.bitEnd());
                std::vector<std::uint8_t> back(count);
                ASSERT_EQ(buffer.seekBits(start), Tarn::eOk);
                ASSERT_EQ(buffer.readBytes(back.data(), count), Tarn::eOk);
                ASSERT_TRUE(back == bytes);
                ASSERT_EQ(buffer.readBits(64), modelBits(model, start + 8 * std::uint64_t{count}, 64));
            }
        }
    }
}

TEST(BitStream, PeeksOfEveryWidthAtEveryOffsetGiveWhatReadsGiveAndMoveNothing)
{
    // Near a page end, at a page start and up to the written end: a peek that answers gives the field the model
    // holds; one that does not answer is a field past the end or over a page's last word. The read position and
    // the status stay, and a failed stream answers no peek.
    std::uint64_t state = 0x082EFA98EC4E6C89ull;
    KoDbMemoryBuffer buffer;
    std::vector<bool> model;
    fill(buffer, model, 2 * kPageBits + 100, state);
    const std::uint64_t end = buffer.bitEnd();
    ASSERT_EQ(buffer.seekBits(17), Tarn::eOk);
    std::uint64_t answered = 0;
    for (const std::uint64_t base : {std::uint64_t{0}, kPageBits - 140, 2 * kPageBits - 4, end - 80}) {
        for (std::uint64_t at = base; at < base + 80 && at < end; ++at) {
            for (int width = 1; width <= 64; ++width) {
                SCOPED_TRACE(testing::Message() << "bit " << at << " width " << width);
                std::uint64_t value = 0xDEAD;
                const bool inside = at + static_cast<std::uint64_t>(width) <= end;
                const std::uint64_t offset = at / 8 % KoDbMemoryBuffer::kPageBytes;
                const bool sameWord =
                    offset + 8 <= KoDbMemoryBuffer::kPageBytes &&
                    (at % 8 + static_cast<std::uint64_t>(width) <= 64 || offset + 9 <= KoDbMemoryBuffer::kPageBytes);
                ASSERT_EQ(buffer.peekBits(at, width, value), inside && sameWord);
                if (inside && sameWord) {
                    ASSERT_EQ(value, modelBits(model, at, width));
                    ++answered;
                } else {
                    ASSERT_EQ(value, 0xDEADu);
                }
            }
        }
    }
    EXPECT_GT(answered, 15000u);
    EXPECT_EQ(buffer.bitPosition(), 17u);
    EXPECT_EQ(buffer.status(), Tarn::eOk);
    buffer.setStatus(Tarn::eFilerError);
    std::uint64_t value = 0;
    EXPECT_FALSE(buffer.peekBits(0, 8, value));
}

TEST(BitStream, WritesAfterAMoveOrAFailureGoNowhereElse)
{
    // A stream moved from keeps no pages: written again at its old place, it makes pages of its own and the stream
    // that took its pages reads as it did. A stream that failed takes no more bits, at its end or over earlier ones.
    std::uint64_t state = 0xB7E151628AED2A6Bull;
    KoDbMemoryBuffer source;
    std::vector<bool> model;
    fill(source, model, 3 * kPageBits, state);
    ASSERT_EQ(source.seekBits(64), Tarn::eOk);
    KoDbMemoryBuffer taken(std::move(source));
    ASSERT_EQ(source.seekBits(0), Tarn::eOk);
    for (int i = 0; i < 8; ++i)
        source.writeBits(~std::uint64_t{0}, 64);
    EXPECT_EQ(source.seekBits(0), Tarn::eOk);
    EXPECT_EQ(source.readBits(64), ~std::uint64_t{0});
    expectStreamMatches(taken, model, 0, 3 * kPageBits);

    KoDbMemoryBuffer assigned;
    assigned.writeBits(1, 1);
    assigned = std::move(taken);
    ASSERT_EQ(taken.seekBits(0), Tarn::eOk);
    taken.writeBits(0, 64);
    expectStreamMatches(assigned, model, 0, 3 * kPageBits);

    ASSERT_EQ(assigned.seekBits(kPageBits + 5), Tarn::eOk);
    assigned.setStatus(Tarn::eOutOfRange);
    assigned.writeBits(0x5A5A, 16);
    assigned.writeBit(true);
    EXPECT_EQ(assigned.bitPosition(), kPageBits + 5);
    EXPECT_EQ(assigned.bitEnd(), 3 * kPageBits);
    EXPECT_EQ(assigned.status(), Tarn::eOutOfRange);
}

TEST(BitStream, ReadsAfterAFailureTakeNothing)
{
    // Reads come out of the page the stream holds open: a stream that failed holds none, so its reads give zero
    // bits and leave the position where it was, though the bits are still in its pages.
    std::uint64_t state = 0x452821E638D01377ull;
    KoDbMemoryBuffer failed;
    std::vector<bool> model;
    fill(failed, model, 2 * kPageBits, state);
    ASSERT_EQ(failed.seekBits(kPageBits + 3), Tarn::eOk);
    ASSERT_EQ(failed.readBits(5), modelBits(model, kPageBits + 3, 5));
    failed.setStatus(Tarn::eFilerError);
    for (const int width : {1, 2, 8, 31, 57, 64}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        EXPECT_EQ(failed.readBits(width), 0u);
        EXPECT_FALSE(failed.readBit());
        std::uint8_t byte = 0xFF;
        EXPECT_EQ(failed.readBytes(&byte, 1), Tarn::eFilerError);
        EXPECT_EQ(byte, 0xFF);
        EXPECT_EQ(failed.bitPosition(), kPageBits + 8);
        EXPECT_EQ(failed.status(), Tarn::eFilerError);
    }
}

#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/drawing_fixture.h"

#include <algorithm>

using namespace zsftest;

namespace {

constexpr std::uint8_t kSentinel[16] = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                        0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};

std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

/// Reads a bit stream, most significant bit first, as the drawing format stores it.
struct Bits
{
    const std::vector<std::uint8_t>& bytes;
    std::size_t position;
    std::uint64_t bits(int count)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i, ++position)
            value = value << 1 | ((bytes[position / 8] >> (7 - position % 8)) & 1);
        return value;
    }
    // Little-endian bytes.
    std::uint64_t raw(int count)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= bits(8) << (8 * i);
        return value;
    }
    std::uint64_t bitLong()
    {
        switch (bits(2)) {
        case 0: return raw(4);
        case 1: return bits(8);
        default: return 0;
        }
    }
};

} // namespace

// The stream layout keeps a second, checked copy of its file header and the key handles, for recovery.
TEST(ZsfSecondHeader, StreamLayoutsCarryTheCheckedCopy)
{
    for (const int number : {21, 23}) {
        SCOPED_TRACE(number);
        Folder folder;
        Drawing drawing;
        ASSERT_EQ(drawing.database.saveAs(folder.file("d.zsf").c_str(), true, version(number)), Tarn::eOk);
        const std::vector<std::uint8_t> bytes = bytesOf(folder.path("d.zsf"));
        const auto start = std::search(bytes.begin(), bytes.end(), std::begin(kSentinel), std::end(kSentinel));
        ASSERT_NE(start, bytes.end());
        std::uint8_t complement[16];
        for (int i = 0; i < 16; ++i)
            complement[i] = static_cast<std::uint8_t>(~kSentinel[i]);
        const auto end = std::search(start, bytes.end(), std::begin(complement), std::end(complement));
        ASSERT_NE(end, bytes.end());
        const std::size_t at = static_cast<std::size_t>(start - bytes.begin()) + 16;
        const std::size_t between = static_cast<std::size_t>(end - start) - 16;
        const std::uint32_t size = word(bytes, at);
        // The block, its check, and the 8-byte trailer of release 14 and later.
        ASSERT_EQ(between, size + 2 + 8);
        const std::uint16_t crc = kodb::zsf::crc16(bytes.data() + at, size);
        EXPECT_EQ(bytes[at + size] | bytes[at + size + 1] << 8, crc);
        EXPECT_EQ(bytes[at + size + 2] | bytes[at + size + 3] << 8, crc);
        // The block is a bit stream: size, recorded position, the file header's fields, then the handles.
        Bits in{bytes, at * 8};
        EXPECT_EQ(in.raw(4), size);
        EXPECT_EQ(in.bitLong(), static_cast<std::uint64_t>(start - bytes.begin()));
        std::string magic;
        for (int i = 0; i < 13; ++i)
            magic.push_back(static_cast<char>(in.raw(1)));
        EXPECT_EQ(magic.substr(0, 6), number == 21 ? "KO1014" : "KO1015");
        EXPECT_EQ(in.raw(2), 13595u);
        (void)in.raw(2);
        const std::uint64_t locators = in.raw(4);
        EXPECT_EQ(locators, number == 21 ? 5u : 6u);
        for (std::uint64_t i = 0; i < locators; ++i) {
            (void)in.raw(1);
            (void)in.raw(4);
            (void)in.raw(4);
        }
        ASSERT_EQ(in.raw(4), 14u);
        std::uint64_t handles[14] = {};
        for (std::uint64_t i = 0; i < 14; ++i) {
            const std::uint64_t length = in.raw(1);
            ASSERT_LE(length, 8u);
            EXPECT_EQ(in.raw(1), i);
            for (std::uint64_t b = 0; b < length; ++b)
                handles[i] = handles[i] << 8 | in.raw(1);
        }
        // The file's seed lies past the objects that the save made for the older format, and the live seed,
        // which took those objects back, stays where it was.
        EXPECT_GE(handles[0], drawing.database.handseed().value());
        EXPECT_EQ(handles[11], drawing.namedId.handle().value());
        EXPECT_LE(in.position, (at + size) * 8);
        // The file still reads.
        KoDbDatabase read(false, true);
        EXPECT_EQ(read.readZsfFile(folder.file("d.zsf").c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    }
}

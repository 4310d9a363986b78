#include <kodb/foundation/basics/reflected_crc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The register taken one bit at a time, the plain definition that the table and the folding must agree with.
std::uint32_t bitByBit(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count, std::uint32_t polynomial)
{
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ polynomial : crc >> 1;
    }
    return crc;
}

struct Kind
{
    int width;
    std::uint32_t polynomial;
    std::uint32_t checkRegister; ///< the register over "123456789" from the start and end the kind uses
    std::uint32_t start;
};

// The CRC-16 of the drawing sections (from zero, no inversion) and the CRC-32 of zlib (inverted before and after).
const Kind kKinds[] = {{16, 0xA001, 0xBB3D, 0}, {32, 0xEDB88320, ~0xCBF43926u, ~0u}};

} // namespace

TEST(ReflectedCrc, PublishedCheckValues)
{
    for (const Kind& kind : kKinds) {
        const KoReflectedCrc crc(kind.width, kind.polynomial);
        EXPECT_EQ(crc.update(kind.start, "123456789", 9), kind.checkRegister) << kind.width;
    }
}

TEST(ReflectedCrc, EveryLengthAndAlignmentGivesTheRegisterOfTheBitLoop)
{
    // Lengths on both sides of the shortest folded run and of each step of the folding, long runs, at every
    // alignment and from registers of all kinds: folded or not, the register is the one the plain loop gives.
    std::vector<std::uint8_t> bytes(20000 + 16);
    std::uint64_t state = 0x853C49E6748FEA9Bull;
    for (std::uint8_t& byte : bytes) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        byte = static_cast<std::uint8_t>(state >> 56);
    }
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 200; ++length)
        lengths.push_back(length);
    for (const std::size_t length : {255, 256, 257, 4095, 4096, 14307, 20000})
        lengths.push_back(length);
    for (const Kind& kind : kKinds) {
        const KoReflectedCrc crc(kind.width, kind.polynomial);
        const std::uint32_t mask = kind.width == 32 ? ~0u : (1u << kind.width) - 1;
        for (const std::size_t length : lengths) {
            for (std::size_t offset = 0; offset < 16; offset += length < 300 ? 5 : 1) {
                const std::uint32_t start = static_cast<std::uint32_t>(length * 0x9E3779B9u + offset) & mask;
                ASSERT_EQ(crc.update(start, bytes.data() + offset, length),
                          bitByBit(start, bytes.data() + offset, length, kind.polynomial))
                    << "width " << kind.width << " length " << length << " offset " << offset;
            }
        }
    }
}

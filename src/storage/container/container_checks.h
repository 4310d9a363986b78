#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The checksums, the random source and the page cipher of the 2007 layout. Every function that reads bytes
// takes them in the container word order: within each group of eight, bytes 6 7 4 5 2 3 0 1; a last group of
// four to seven bytes as 2 3 0 1 and then the rest in order; a last group of one to three bytes in order.

namespace kodb::container {

/// Adler-32 (modulus 65521) with a seed: s1 starts at its low half, s2 at its high half. An empty input gives
/// the seed back unchanged.
std::uint32_t adler32Container(std::uint32_t seed, const std::uint8_t* bytes, std::size_t length);

/// CRC-64 least significant bit first with the generator 0xAD93D23594C935A9 (applied in its reflected form), no
/// final complement.
std::uint64_t crc64Container(std::uint64_t initial, const std::uint8_t* bytes, std::size_t length);

/// CRC-64 most significant bit first with the generator 0x42F0E1EBA9EA3693, final complement included.
std::uint64_t crc64Header(std::uint64_t initial, const std::uint8_t* bytes, std::size_t length);

/// The initial value of crc64Container (and of some header checks) for a data length and a 32-bit seed.
std::uint64_t containerCrcSeed(std::uint64_t length, std::uint32_t seed);

/// The initial value of the header record's checks for a length.
std::uint64_t headerCrcSeed(std::uint64_t length);

/// The seed of a data page's Adler-32, from its data length and the container's page seed.
std::uint32_t pageAdlerSeed(std::uint64_t length, std::uint32_t pageSeed);

/// The Mersenne Twister MT19937 as the container uses it: seeded from 64 bits through a linear congruential
/// step, and giving its state words untempered.
class RandomSource
{
public:
    void seedRandom(std::uint64_t seed);
    std::uint32_t nextRandom();
    /// Two draws, the first in the high half.
    std::uint64_t nextWord();

private:
    void refill();

    std::array<std::uint32_t, 624> mState{};
    std::size_t mIndex = 624;
};

/// The 512 bytes that complete short Reed-Solomon blocks and fill holes in a file.
using PaddingPool = std::array<std::uint8_t, 512>;

/// The first 128 words of a freshly seeded source, little-endian.
void fillPaddingPool(RandomSource& random, PaddingPool& pool);

/// A fresh 64-bit container seed from the container's 32-bit clock value, plus the high-resolution counter, whose
/// low half also moves the clock value on (so that the next seed of the same container starts elsewhere).
std::uint64_t freshContainerSeed(std::uint32_t& clockValue);

/// The 128-bit page key; all zero means no encipherment.
using PageKey = std::array<std::uint32_t, 4>;

bool isZeroKey(const PageKey& key);

/// Enciphers or deciphers length bytes in place, in whole 8-byte groups: the buffer must hold length rounded up to
/// a multiple of 8. The rotation of the round keys starts from the length. An all-zero key changes nothing.
void encipherPage(const PageKey& key, std::uint8_t* bytes, std::size_t length);
void decipherPage(const PageKey& key, std::uint8_t* bytes, std::size_t length);

} // namespace kodb::container

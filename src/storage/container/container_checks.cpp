/*
 * Computes the seeded checksums of the container format, runs its page cipher and produces its
 * pseudo-random words. A caller takes an initial value from one of the seed functions and passes
 * it to the checksum, so the result depends on the data length as well as the bytes. The two CRC
 * functions share one set of look-up tables, built on first use, while RandomSource keeps its own
 * state and must be seeded before words are drawn. Both cipher directions run through one
 * template, so they step the key rotation alike.
 */
#include "storage/container/container_checks.h"

#include <kodb/platform/clock/clock.h>

#include "foundation/basics/little_endian.h"

#include <algorithm>

namespace kodb::container {

namespace {

constexpr std::uint32_t kLcgMultiplier = 214013;
constexpr std::uint32_t kLcgIncrement = 2531011;

// Calls feed(byte) for every byte in the container word order.
template <typename Feed>
inline __attribute__((always_inline)) void inWordOrder(const std::uint8_t* bytes, std::size_t length, Feed&& feed)
{
    // Thirteen bytes go in as 6 7 4 5 2 3 0 1, then 10 11 8 9, then 12: after the whole group rest
    // is 5, so the half group is swapped and the last byte follows as it stands.
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint8_t* g = bytes + i;
        feed(g[6]), feed(g[7]), feed(g[4]), feed(g[5]), feed(g[2]), feed(g[3]), feed(g[0]), feed(g[1]);
    }
    const std::uint8_t* g = bytes + i;
    std::size_t rest = length - i;
    std::size_t j = 0;
    if (rest >= 4) {
        feed(g[2]), feed(g[3]), feed(g[0]), feed(g[1]);
        j = 4;
    }
    for (; j < rest; ++j)
        feed(g[j]);
}

struct Crc64Tables
{
    std::array<std::uint64_t, 256> reflected{};
    std::array<std::uint64_t, 256> forward{};
    // reflectedBy[k][b]: the reflected step for byte b followed by k zero bytes, so that eight bytes take eight
    // independent look-ups instead of eight that wait on each other.
    std::array<std::array<std::uint64_t, 256>, 8> reflectedBy{};

    // The reflected table takes its byte at the low end and shifts right; the forward one puts it
    // in the top eight bits and shifts left.
    Crc64Tables()
    {
        constexpr std::uint64_t reflectedPolynomial = 0x95AC9329AC4BC9B5ull; // 0xAD93D23594C935A9 bit-reversed
        constexpr std::uint64_t forwardPolynomial = 0x42F0E1EBA9EA3693ull;
        for (std::uint64_t i = 0; i < 256; ++i) {
            std::uint64_t r = i;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 1) ? (r >> 1) ^ reflectedPolynomial : r >> 1;
            reflected[i] = r;
            std::uint64_t f = i << 56;
            for (int bit = 0; bit < 8; ++bit)
                f = (f & (1ull << 63)) ? (f << 1) ^ forwardPolynomial : f << 1;
            forward[i] = f;
        }
        reflectedBy[0] = reflected;
        // Feeding one more zero byte to the entries of table k - 1 gives table k, so the tables
        // must be filled in rising k.
        for (std::size_t k = 1; k < 8; ++k)
            for (std::size_t i = 0; i < 256; ++i)
                reflectedBy[k][i] = (reflectedBy[k - 1][i] >> 8) ^ reflected[reflectedBy[k - 1][i] & 0xFF];
    }
};

const Crc64Tables& crcTables()
{
    static const Crc64Tables tables;
    return tables;
}

std::uint32_t rotateLeft(std::uint32_t value, unsigned bits)
{
    // Zero must return early, since shifting a 32-bit value by 32 is undefined in C++.
    bits &= 31;
    return bits == 0 ? value : (value << bits) | (value >> (32 - bits));
}

std::uint32_t mix(std::uint32_t x)
{
    return ((x << 4) ^ (x >> 5)) + x;
}

constexpr std::uint32_t kDelta = 0x9E3779B9u;

template <bool Encipher>
void cipherGroups(const PageKey& key, std::uint8_t* bytes, std::size_t length)
{
    if (isZeroKey(key))
        return;
    // The rotation sequence depends on length, so a page must be deciphered with the very length
    // it was enciphered with. For length 16, r becomes 90 and then 332, which turns the key words
    // by 26 and then 12 bits.
    std::uint32_t r = std::uint32_t(length);
    for (std::size_t at = 0; at < length; at += 8) {
        r = (r * kLcgMultiplier + kLcgIncrement) >> 16;
        const unsigned turn = r % 32;
        const std::uint32_t k0 = rotateLeft(key[0], turn), k1 = rotateLeft(key[1], turn);
        const std::uint32_t k2 = rotateLeft(key[2], turn), k3 = rotateLeft(key[3], turn);
        std::uint32_t w0 = kodb::loadLe32(bytes + at), w1 = kodb::loadLe32(bytes + at + 4);
        if constexpr (Encipher) {
            w0 += mix(w1) ^ (0 + k0);
            w1 += mix(w0) ^ (kDelta + k3);
            w0 += mix(w1) ^ (kDelta + k1);
            w1 += mix(w0) ^ (2 * kDelta + k2);
            w0 += mix(w1) ^ (2 * kDelta + k2);
            w1 += mix(w0) ^ (3 * kDelta + k1);
        } else {
            // Undoes the six additions, last first; at each step the other word already has the
            // value it had when enciphering, so mix gives the same term.
            w1 -= mix(w0) ^ (3 * kDelta + k1);
            w0 -= mix(w1) ^ (2 * kDelta + k2);
            w1 -= mix(w0) ^ (2 * kDelta + k2);
            w0 -= mix(w1) ^ (kDelta + k1);
            w1 -= mix(w0) ^ (kDelta + k3);
            w0 -= mix(w1) ^ (0 + k0);
        }
        kodb::storeLe32(bytes + at, w0);
        kodb::storeLe32(bytes + at + 4, w1);
    }
}

} // namespace

std::uint32_t adler32Container(std::uint32_t seed, const std::uint8_t* bytes, std::size_t length)
{
    if (length == 0)
        return seed;
    constexpr std::uint64_t modulus = 65521;
    std::uint64_t s1 = seed & 0xFFFF, s2 = seed >> 16;
    // Sums are reduced every 5,552 bytes (a whole number of groups), before they could overflow.
    constexpr std::size_t kRun = 5552;
    // Because 5,552 is 694 groups of eight, cutting the input here leaves the byte order as in a
    // single pass; only the last run can end in a short group.
    for (std::size_t at = 0; at < length; at += kRun) {
        inWordOrder(bytes + at, std::min(kRun, length - at), [&](std::uint8_t b) {
            s1 += b;
            s2 += s1;
        });
        s1 %= modulus, s2 %= modulus;
    }
    return std::uint32_t(s2 << 16 | s1);
}

std::uint64_t crc64Container(std::uint64_t initial, const std::uint8_t* bytes, std::size_t length)
{
    const Crc64Tables& tables = crcTables();
    const auto& table = tables.reflected;
    const auto& by = tables.reflectedBy;
    std::uint64_t crc = initial;
    // A group of eight bytes goes in as one word: its bytes in the container word order, the first lowest.
    std::size_t whole = length - length % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        const std::uint8_t* g = bytes + i;
        const std::uint64_t word = std::uint64_t(g[6]) | std::uint64_t(g[7]) << 8 | std::uint64_t(g[4]) << 16 |
                                   std::uint64_t(g[5]) << 24 | std::uint64_t(g[2]) << 32 | std::uint64_t(g[3]) << 40 |
                                   std::uint64_t(g[0]) << 48 | std::uint64_t(g[1]) << 56;
        // The lowest byte of x still has seven bytes behind it and takes table 7; the top one has
        // none and takes table 0. The result equals eight single-byte steps.
        const std::uint64_t x = crc ^ word;
        crc = by[7][x & 0xFF] ^ by[6][(x >> 8) & 0xFF] ^ by[5][(x >> 16) & 0xFF] ^ by[4][(x >> 24) & 0xFF] ^
              by[3][(x >> 32) & 0xFF] ^ by[2][(x >> 40) & 0xFF] ^ by[1][(x >> 48) & 0xFF] ^ by[0][x >> 56];
    }
    inWordOrder(bytes + whole, length - whole, [&](std::uint8_t b) { crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8); });
    return crc;
}

std::uint64_t crc64Header(std::uint64_t initial, const std::uint8_t* bytes, std::size_t length)
{
    const auto& table = crcTables().forward;
    std::uint64_t crc = initial;
    // The register shifts left here, so the incoming byte meets its top byte. With no input the
    // complement of initial comes back.
    inWordOrder(bytes, length, [&](std::uint8_t b) { crc = table[((crc >> 56) ^ b) & 0xFF] ^ (crc << 8); });
    return ~crc;
}

std::uint64_t containerCrcSeed(std::uint64_t length, std::uint32_t seed)
{
    // x is not cut to 32 bits, so for large sums its upper bits are ORed into y's half. For length
    // 0 and seed 0, x is 0x269EC3 and y is 0x1E278E7A, giving the complement of
    // 0x1E278E7A00269EC3.
    const std::uint64_t x = (std::uint64_t(seed) + length) * kLcgMultiplier + kLcgIncrement;
    const std::uint64_t y = (x * kLcgMultiplier + kLcgIncrement) & 0xFFFFFFFFull;
    return ~((y << 32) | x);
}

std::uint64_t headerCrcSeed(std::uint64_t length)
{
    return ~(length * 0x00034407A9FC680Aull + 0x00269F411E278E7Aull);
}

std::uint32_t pageAdlerSeed(std::uint64_t length, std::uint32_t pageSeed)
{
    return (std::uint32_t(length) + pageSeed) * kLcgMultiplier + kLcgIncrement;
}

void RandomSource::seedRandom(std::uint64_t seed)
{
    mState[0] = std::uint32_t(seed) * kLcgMultiplier + kLcgIncrement;
    mState[1] = std::uint32_t(seed >> 32) * kLcgMultiplier + kLcgIncrement;
    for (std::uint32_t i = 2; i < mState.size(); ++i)
        mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + i;
    // Marks the state as used up, so that the next draw refills it first.
    mIndex = mState.size();
}

void RandomSource::refill()
{
    constexpr std::size_t n = 624, m = 397;
    // Works in place: from i = 227 on, the index i + m wraps to words this same pass has already
    // replaced, so the loop must run upwards.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t y = (mState[i] & 0x80000000u) | (mState[(i + 1) % n] & 0x7FFFFFFFu);
        mState[i] = mState[(i + m) % n] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    mIndex = 0;
}

std::uint32_t RandomSource::nextRandom()
{
    if (mIndex >= mState.size())
        refill();
    return mState[mIndex++];
}

std::uint64_t RandomSource::nextWord()
{
    // Two statements fix which draw comes first; within one expression C++ would leave the order
    // of the two calls open.
    const std::uint64_t high = nextRandom();
    return high << 32 | nextRandom();
}

void fillPaddingPool(RandomSource& random, PaddingPool& pool)
{
    for (std::size_t i = 0; i < pool.size(); i += 4)
        kodb::storeLe32(pool.data() + i, random.nextRandom());
}

std::uint64_t freshContainerSeed(std::uint32_t& clockValue)
{
    const std::uint64_t c = clockValue;
    const std::uint64_t x = c * kLcgMultiplier + kLcgIncrement;
    // Built like containerCrcSeed but without the complement, and from the clock value before it
    // moves on.
    const std::uint64_t seed = (((x * kLcgMultiplier + kLcgIncrement) & 0xFFFFFFFFull) << 32) | x;
    const std::uint64_t counter = platform::performanceCounter();
    clockValue += std::uint32_t(counter);
    return seed + counter;
}

bool isZeroKey(const PageKey& key)
{
    return (key[0] | key[1] | key[2] | key[3]) == 0;
}

void encipherPage(const PageKey& key, std::uint8_t* bytes, std::size_t length)
{
    cipherGroups<true>(key, bytes, length);
}

void decipherPage(const PageKey& key, std::uint8_t* bytes, std::size_t length)
{
    cipherGroups<false>(key, bytes, length);
}

} // namespace kodb::container

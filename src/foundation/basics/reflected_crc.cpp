#include <kodb/foundation/basics/reflected_crc.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Folding. Read least significant bit first, sixteen bytes loaded as one 128-bit number hold a polynomial from the
// top down: bit j is its term of degree 127 - j, so the first eight bytes hold its upper half H and the next eight
// its lower half L. A run is such a block times x^n plus what follows it; moving the block on by D bits, onto the
// block that lies there, replaces it by H x^(64+D) + L x^D, which leaves the remainder by P as it was. A factor
// whose bit j is the term of degree w - j (w the width) of K = x^(D+w) mod P multiplies H carry-lessly into
// H K x^(64-w) in the block's own order, which has the remainder of H x^(64+D); the lower half takes x^(D-64+w)
// mod P the same way. The products stay inside 128 bits because K has no term of degree w or more. A tail of
// fewer than sixteen bytes is folded in as a block of its own, so that one block is left with the remainder of the
// whole run; one more product takes it down to eight bytes, which the byte table finishes. The register before the
// run is added to the run's first bits.

namespace {

std::uint32_t reversed(std::uint32_t value, int width)
{
    std::uint32_t out = 0;
    for (int i = 0; i < width; ++i)
        out |= ((value >> i) & 1u) << (width - 1 - i);
    return out;
}

// x^power mod P, P of degree width with the lower terms `polynomial` (bit i the term of degree i), and the factor
// that stands for it: bit j the term of degree width - j.
std::uint64_t factor(unsigned power, std::uint32_t polynomial, int width)
{
    const std::uint64_t top = std::uint64_t{1} << width;
    std::uint64_t remainder = 1;
    for (unsigned i = 0; i < power; ++i) {
        remainder <<= 1;
        if (remainder & top)
            remainder ^= top | polynomial;
    }
    std::uint64_t out = 0;
    for (int degree = 0; degree < width; ++degree)
        if ((remainder >> degree) & 1u)
            out |= std::uint64_t{1} << (width - degree);
    return out;
}

#if defined(__x86_64__)
bool detectFolding()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse2");
}
#else
bool detectFolding()
{
    return false;
}
#endif

} // namespace

KoReflectedCrc::KoReflectedCrc(int width, std::uint32_t reversedPolynomial)
{
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ reversedPolynomial : value >> 1;
        mTable[0][byte] = value;
    }
    for (int row = 1; row < 8; ++row)
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t before = mTable[row - 1][byte];
            mTable[row][byte] = (before >> 8) ^ mTable[0][before & 0xFF];
        }
    const std::uint32_t polynomial = reversed(reversedPolynomial, width);
    const auto w = static_cast<unsigned>(width);
    mBy64[0] = factor(512 + w, polynomial, width);
    mBy64[1] = factor(448 + w, polynomial, width);
    mBy16[0] = factor(128 + w, polynomial, width);
    mBy16[1] = factor(64 + w, polynomial, width);
    mLast = factor(64 + w, polynomial, width) >> 1;
    mFolds = folds();
}

bool KoReflectedCrc::folds()
{
    static const bool has = detectFolding();
    return has;
}

std::uint32_t KoReflectedCrc::update(std::uint32_t crc, const void* bytes, std::size_t count) const
{
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    if (count >= kShortestFolded && mFolds)
        return folded(crc, data, count);
    return byBytes(crc, data, count);
}

// Eight bytes a step: the register, at most 32 bits, lies over the first four of them.
std::uint32_t KoReflectedCrc::byBytes(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) const
{
    const auto& t = mTable;
    std::size_t i = 0;
    for (; count - i >= 8; i += 8) {
        const std::uint8_t* d = bytes + i;
        const std::uint32_t first =
            (std::uint32_t{d[0]} | std::uint32_t{d[1]} << 8 | std::uint32_t{d[2]} << 16 | std::uint32_t{d[3]} << 24) ^
            crc;
        crc = t[7][first & 0xFF] ^ t[6][(first >> 8) & 0xFF] ^ t[5][(first >> 16) & 0xFF] ^ t[4][first >> 24] ^
              t[3][d[4]] ^ t[2][d[5]] ^ t[1][d[6]] ^ t[0][d[7]];
    }
    for (; i < count; ++i)
        crc = (crc >> 8) ^ t[0][(crc ^ bytes[i]) & 0xFF];
    return crc;
}

#if defined(__x86_64__)
namespace {

__attribute__((target("pclmul,ssse3,sse2"))) inline __m128i foldBlock(__m128i block, __m128i factors)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(block, factors, 0x00), _mm_clmulepi64_si128(block, factors, 0x11));
}

__attribute__((target("pclmul,ssse3,sse2"))) inline __m128i load(const std::uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Byte shuffles for a tail of r bytes (1 to 15), read sixteen bytes from offset r: from kShift + r, the first r
// bytes of a block moved to its end behind zeros; from kShift + 16 + r, the rest moved to its start ahead of zeros.
// From kTailMask + r, the mask of the last r bytes.
alignas(16) constexpr std::uint8_t kShift[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
alignas(16) constexpr std::uint8_t kTailMask[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                    0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

} // namespace

__attribute__((target("pclmul,ssse3,sse2"))) std::uint32_t
KoReflectedCrc::folded(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) const
{
    // The factor of the upper half in the lower word, that of the lower half in the upper one.
    const __m128i by64 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mBy64));
    const __m128i by16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mBy16));
    __m128i block = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    std::size_t at = 16;
    if (count >= 64) {
        // Four blocks in step, each moved on past the other three, so that their products overlap in time.
        __m128i first = block;
        __m128i second = load(bytes + 16);
        __m128i third = load(bytes + 32);
        __m128i fourth = load(bytes + 48);
        for (at = 64; count - at >= 64; at += 64) {
            first = _mm_xor_si128(foldBlock(first, by64), load(bytes + at));
            second = _mm_xor_si128(foldBlock(second, by64), load(bytes + at + 16));
            third = _mm_xor_si128(foldBlock(third, by64), load(bytes + at + 32));
            fourth = _mm_xor_si128(foldBlock(fourth, by64), load(bytes + at + 48));
        }
        block = _mm_xor_si128(foldBlock(first, by16), second);
        block = _mm_xor_si128(foldBlock(block, by16), third);
        block = _mm_xor_si128(foldBlock(block, by16), fourth);
    }
    for (; count - at >= 16; at += 16)
        block = _mm_xor_si128(foldBlock(block, by16), load(bytes + at));
    if (const std::size_t tail = count - at; tail != 0) {
        // The block and a tail of r bytes are, as a run, the block's first r bytes behind zeros (which change
        // nothing) followed by its other 16 - r bytes and the tail: two blocks, the first folded onto the second.
        // The tail comes from the run's last sixteen bytes, which lie inside it, its earlier bytes masked off.
        const __m128i head = _mm_shuffle_epi8(block, load(kShift + tail));
        const __m128i rest = _mm_or_si128(_mm_shuffle_epi8(block, load(kShift + 16 + tail)),
                                          _mm_and_si128(load(bytes + count - 16), load(kTailMask + tail)));
        block = _mm_xor_si128(foldBlock(head, by16), rest);
    }
    // The block is H x^64 + L, its first eight bytes H; its register is that of (H x^64 + L) x^w, which has the
    // remainder of H K + L x^w, K = x^(64+w) mod P. The product H K, of at most 63 + w terms, is T x^w + R: R, its
    // terms below x^w, is already a register, and T goes onto L, whose eight bytes the table then finishes.
    const __m128i product = _mm_clmulepi64_si128(block, _mm_cvtsi64_si128(static_cast<std::int64_t>(mLast)), 0x00);
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
    const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(product, product)));
    const std::uint64_t rest =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(block, block))) ^ (low << 1);
    const auto& t = mTable;
    const auto first = static_cast<std::uint32_t>(rest);
    const auto second = static_cast<std::uint32_t>(rest >> 32);
    return static_cast<std::uint32_t>((low >> 63) | (high << 1)) ^ t[7][first & 0xFF] ^ t[6][(first >> 8) & 0xFF] ^
           t[5][(first >> 16) & 0xFF] ^ t[4][first >> 24] ^ t[3][second & 0xFF] ^ t[2][(second >> 8) & 0xFF] ^
           t[1][(second >> 16) & 0xFF] ^ t[0][second >> 24];
}
#else
std::uint32_t KoReflectedCrc::folded(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) const
{
    return byBytes(crc, bytes, count);
}
#endif

#pragma once

#include "storage/container/container_checks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kodb::container {

/// A Reed-Solomon code over GF(2^8) with 255-byte blocks: k = 255 - 2t data bytes at positions 0..k-1 and 2t check
/// bytes behind them; every block has the roots alpha^1 .. alpha^2t. Built once, then only read, so both worker
/// threads may share it.
class ZsfRsCodec
{
public:
    /// The field polynomials by index: 0 is x^8+x^4+x^3+x^2+1, 1 is x^8+x^6+x^5+x^3+1.
    ZsfRsCodec(int polynomialIndex, int t);

    int dataCount() const { return mDataCount; }
    int checkCount() const { return 2 * mT; }

    /// Writes the 2t check bytes of the k data bytes.
    void encodeBlock(const std::uint8_t* data, std::uint8_t* check) const;
    /// Corrects a 255-byte block in place: 0 when it was clean, the number of corrected bytes (1..t), or -1 when
    /// it cannot be corrected (the block is then left as it was).
    int decodeBlock(std::uint8_t* block) const;

private:
    /// The steps of a decode: syndromes S_1 .. S_2t, the error locator, its roots and the error values.
    using Syndromes = std::array<std::uint8_t, 33>;
    using Locator = std::array<std::uint8_t, 34>;
    using Positions = std::array<int, 16>;
    /// The syndromes of a block; true when they all vanish and the block is clean.
    bool syndromes(const std::uint8_t* block, Syndromes& s) const;
    /// The error locator of least degree; its degree.
    int errorLocator(const Syndromes& s, Locator& lambda) const;
    /// The positions in error, where the locator vanishes; -1 when they are more than t or fewer than the degree.
    int errorPositions(const Locator& lambda, int degree, Positions& positions) const;
    /// Corrects the positions in error; false, with the block left as it was, when a value cannot be found.
    bool correctErrors(std::uint8_t* block, const Syndromes& s, const Locator& lambda, int degree,
                       const Positions& positions, int found) const;

    std::uint8_t multiply(std::uint8_t a, std::uint8_t b) const;
    /// alpha to a sum of logarithms; every sum the codec forms stays below (2t+1)*256.
    std::uint8_t power(int logarithm) const { return mAlphaTo[mMod255[std::size_t(logarithm)]]; }

    int mDataCount;
    int mT;
    std::array<int, 33> mGenerator{}; // logarithms, -1 for a zero coefficient
    std::array<std::uint8_t, 256> mAlphaTo{};
    std::array<int, 256> mIndexOf{};
    std::vector<std::uint8_t> mMod255; // n mod 255 for n below (2t+1)*256, so that sums of logarithms need no division
    // Products by fixed values, so that the hot loops take one lookup per byte: by every coefficient of the
    // generator at once (encoder: byte j of a row is the product by coefficient j, rows by the other factor) and
    // by alpha^i (syndromes, by Horner's rule).
    std::vector<std::array<std::uint64_t, 4>> mGeneratorRows;
    // With four check bytes, four data bytes at a time: slice p holds what a byte at position p of the register
    // becomes after four steps without data, so that the four look-ups of a step do not wait for each other.
    std::vector<std::array<std::uint32_t, 256>> mFourStepSlices;
    std::vector<std::array<std::uint8_t, 256>> mByRoot;
};

/// Result of decoding a framed string: negative when some block could not be corrected, positive when errors
/// were corrected, 0 when all was clean.
struct RsOutcome
{
    bool failed = false;
    int corrected = 0;
};

/// Interleaved framing: 255 * ceil(n / k) bytes; byte j of block b at offset j * B + b.
std::size_t interleavedSize(const ZsfRsCodec& codec, std::size_t n);
void encodeInterleaved(const ZsfRsCodec& codec, const PaddingPool& pool, const std::uint8_t* data, std::size_t n,
                       std::uint8_t* out);
RsOutcome decodeInterleaved(const ZsfRsCodec& codec, const PaddingPool& pool, const std::uint8_t* coded, std::size_t n,
                            std::uint8_t* data);

/// Appended framings of the data codec: the data (padded to whole blocks or not), then the check bytes of every
/// block in order.
std::size_t appendedSize(const ZsfRsCodec& codec, std::size_t n, bool padded);
void encodeAppended(const ZsfRsCodec& codec, const PaddingPool& pool, const std::uint8_t* data, std::size_t n,
                    bool padded, std::uint8_t* out);
RsOutcome decodeAppended(const ZsfRsCodec& codec, const PaddingPool& pool, const std::uint8_t* coded, std::size_t n,
                         bool padded, std::uint8_t* data);

/// The two codes of a container.
const ZsfRsCodec& systemCodec();
const ZsfRsCodec& dataCodec();

} // namespace kodb::container

#pragma once

#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>

/// A cyclic redundancy check of at most 32 bits taken least significant bit first, as the byte-table loop
/// `crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF]` keeps it: the register goes in and comes out as that loop has
/// it, with no inversion before or after. Long runs are folded sixteen bytes at a time by carry-less
/// multiplication where the processor has it, and shorter ones eight bytes a step through tables, and all give the same
/// register as the loop.
class KODB_API KoReflectedCrc
{
public:
    /// The width in bits (8 to 32) and the polynomial with its bits reversed, as the table loop uses it.
    KoReflectedCrc(int width, std::uint32_t reversedPolynomial);

    /// Whether this processor folds; without it every run goes through the byte table.
    static bool folds();
    /// The shortest run that is folded.
    static constexpr std::size_t kShortestFolded = 20;

    /// The register after the bytes, from the register before them.
    std::uint32_t update(std::uint32_t crc, const void* bytes, std::size_t count) const;

private:
    std::uint32_t byBytes(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) const;
    std::uint32_t folded(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) const;

    // Row 0 is the byte loop's table; row k gives the effect of a byte followed by k zero bytes.
    std::uint32_t mTable[8][256] = {};
    // The factors that move sixteen bytes on by 64 and by 16 bytes: for the first and the second eight of them.
    std::uint64_t mBy64[2] = {};
    std::uint64_t mBy16[2] = {};
    // x^(64+w) mod P in the register's own order, for the last sixteen bytes.
    std::uint64_t mLast = 0;
    // Whether this processor folds, asked once when the check is made.
    bool mFolds = false;
};

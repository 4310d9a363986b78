#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The LZ77 codec of the 2007 layout. The stream is a sequence of literal runs and matches; the format is fixed to
// the byte (see docs/formats/container.md), the greedy match finder decides which of the valid streams is written.

namespace kodb::container {

/// The compressor's match table: 2^17 buckets of four positions, most recent first. It is not cleared between
/// calls: each call stores its positions above those of every earlier call, and an entry below the call's base
/// reads as position 0, as in a table just made. So what a call writes depends on its input alone, not on which
/// pages the table served before, whichever worker's table it is.
class MatchTable
{
public:
    MatchTable() : mEntries(kBuckets * 4, 0) {}
    std::uint32_t* bucket(std::uint32_t hash) { return mEntries.data() + std::size_t(hash) * 4; }

    /// Reserves the entry values of a call over n bytes (n below 2^32 - 1) and gives its base: position p is
    /// stored as base + p. Entries are cleared only when the values run out.
    std::uint32_t beginCall(std::size_t n)
    {
        if (n >= std::size_t(0xFFFFFFFFu - mNext)) {
            std::fill(mEntries.begin(), mEntries.end(), 0);
            mNext = 1;
        }
        const std::uint32_t base = mNext;
        mNext += std::uint32_t(n);
        return base;
    }

    static constexpr std::size_t kBuckets = std::size_t(1) << 17;

private:
    std::vector<std::uint32_t> mEntries;
    std::uint32_t mNext = 1; ///< the base of the next call; every entry lies below it
};

/// The room that compress may need for n input bytes. Callers keep the input as it is when the result is not
/// shorter than it.
std::size_t compressBound(std::size_t n);

/// Compresses n bytes into out (at least compressBound(n) bytes); gives the number of bytes written.
std::size_t compress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, MatchTable& table);

/// Decompresses a stream into out, producing at most capacity bytes. Gives the number produced, or 0 for a
/// stream that is damaged: one that reaches before the output's start, past its end, or past its own end.
std::size_t decompress(const std::uint8_t* in, std::size_t n, std::uint8_t* out, std::size_t capacity);

} // namespace kodb::container

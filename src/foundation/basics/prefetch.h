#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kodb {

/// The size of the processor's cache lines, in which the asking below counts.
inline constexpr std::size_t kCacheLineBytes = 64;

/// Asks the processor to bring every line that [start, start + size) touches toward its caches, so that their
/// loads go out together instead of one after the other when the bytes are read. It only reads; it answers how
/// many lines it asked for.
inline std::size_t prefetchBytes(const void* start, std::size_t size)
{
    const char* bytes = static_cast<const char*>(start);
    std::size_t lines = 0;
    if (size != 0) {
        // The start's own line, then the start of each line after it inside the range.
        __builtin_prefetch(bytes);
        ++lines;
        const std::size_t intoLine = reinterpret_cast<std::uintptr_t>(start) % kCacheLineBytes;
        for (std::size_t offset = kCacheLineBytes - intoLine; offset < size; offset += kCacheLineBytes, ++lines)
            __builtin_prefetch(bytes + offset);
    }
    // A routine made only of askings looks to g++ like one without effect: where it is not inlined, a call of it
    // whose answer goes unused is dropped, and so is a routine that holds these lines. The fence is an effect that
    // it keeps.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return lines;
}

/// The lines that one piece of work read far from where it starts, kept as addresses to be asked for when the same
/// work comes again: the lines then arrive together at its start instead of one after the other as the chain of
/// pointers that leads to them is followed. An address kept is never read through, only asked for: one that has gone
/// stale (what it held ended, moved or was freed) costs one asking that brings nothing of use, and changes nothing.
/// A copy keeps none: the lines of the original are not the copy's.
class PrefetchHints
{
public:
    /// The most pieces kept; those noted past it are dropped.
    static constexpr std::uint8_t kMostPieces = 64;
    /// The most bytes of one piece; a larger range is kept as several.
    static constexpr std::size_t kPieceBytes = 2 * kCacheLineBytes;

    PrefetchHints() noexcept = default;
    PrefetchHints(const PrefetchHints&) noexcept {}
    PrefetchHints& operator=(const PrefetchHints&) noexcept
    {
        clear();
        return *this;
    }
    ~PrefetchHints() = default;

    void clear() noexcept
    {
        mCount = 0;
        mSubject = nullptr;
    }
    /// Keeps the range [start, start + size) while there is room. A null start keeps nothing.
    void note(const void* start, std::size_t size) noexcept
    {
        if (!start)
            return;
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(start) & kAddressMask;
        const std::size_t bytes = size ? size : 1;
        // Most ranges fit one piece, and most sizes are known where the range is noted: such a range is kept
        // without the walk over pieces.
        if (bytes <= kPieceBytes) {
            if (mCount < kMostPieces)
                mPieces[mCount++] = at | (bytes - 1) << kSizeShift;
            return;
        }
        notePieces(at, at + bytes);
    }
    /// Asks for the lines of every piece kept; answers how many pieces. The lines of a piece are asked for at its
    /// start, middle and end alike, whatever its size, so that the asking has no branch to guess.
    std::size_t ask() const noexcept
    {
        for (std::size_t at = 0; at < mCount; ++at) {
            const char* start = reinterpret_cast<const char*>(mPieces[at] & kAddressMask);
            const std::uintptr_t last = mPieces[at] >> kSizeShift;
            __builtin_prefetch(start);
            __builtin_prefetch(start + last / 2);
            __builtin_prefetch(start + last);
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return mCount;
    }
    std::size_t size() const noexcept { return mCount; }
    /// Marks the pieces kept as holding all that the work reads of `subject`, whatever the work means by it, until
    /// they are cleared. A copy is marked for nothing.
    void markComplete(const void* subject) noexcept { mSubject = subject; }
    /// Whether the pieces were marked as holding all that the work reads of `subject`; never for a null one.
    bool completeFor(const void* subject) const noexcept { return subject && subject == mSubject; }
    /// Whether the line that holds an address is one that the asking asks for.
    bool holds(const void* address) const noexcept
    {
        const std::uintptr_t line = (reinterpret_cast<std::uintptr_t>(address) & kAddressMask) / kCacheLineBytes;
        for (std::size_t at = 0; at < mCount; ++at) {
            const std::uintptr_t start = mPieces[at] & kAddressMask;
            const std::uintptr_t last = start + (mPieces[at] >> kSizeShift);
            if (start / kCacheLineBytes <= line && line <= last / kCacheLineBytes)
                return true;
        }
        return false;
    }

private:
    // A piece is its address with the offset of its last byte in the top byte, which no address of a process uses
    // on the 64-bit systems the library builds for. Where a platform tags pointers in that byte, the tag is dropped:
    // such a platform ignores the byte, so the asking still reaches the same lines, and holds() answers as for the
    // address without it.
    static_assert(sizeof(std::uintptr_t) == 8, "a piece keeps its size above a 64-bit address");
    static constexpr int kSizeShift = 56;
    static constexpr std::uintptr_t kAddressMask = (std::uintptr_t{1} << kSizeShift) - 1;

    // Keeps [at, end) as pieces of up to kPieceBytes while there is room.
    void notePieces(std::uintptr_t at, std::uintptr_t end) noexcept
    {
        std::uint8_t count = mCount;
        for (std::uintptr_t piece = at; piece < end && count < kMostPieces; piece += kPieceBytes) {
            const std::uintptr_t bytes = end - piece < kPieceBytes ? end - piece : kPieceBytes;
            mPieces[count++] = piece | (bytes - 1) << kSizeShift;
        }
        mCount = count;
    }

    std::uintptr_t mPieces[kMostPieces];
    const void* mSubject = nullptr;
    std::uint8_t mCount = 0;
};

} // namespace kodb

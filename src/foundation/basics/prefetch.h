#pragma once

#include <atomic>
#include <cstddef>

namespace kodb {

/// The size of the processor's cache lines, in which the asking below counts.
inline constexpr std::size_t kCacheLineBytes = 64;

/// Asks the processor to bring the lines of [start, start + size) toward its caches, so that their loads go out
/// together instead of one after the other when the bytes are read. It only reads; it answers how many lines it
/// asked for.
inline std::size_t prefetchBytes(const void* start, std::size_t size)
{
    const char* bytes = static_cast<const char*>(start);
    std::size_t lines = 0;
    for (std::size_t offset = 0; offset < size; offset += kCacheLineBytes, ++lines)
        __builtin_prefetch(bytes + offset);
    // A routine made only of askings looks to g++ like one without effect: where it is not inlined, a call of it
    // whose answer goes unused is dropped, and so is a routine that holds these lines. The fence is an effect that
    // it keeps.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return lines;
}

} // namespace kodb

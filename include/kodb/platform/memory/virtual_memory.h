#pragma once

#include <cstddef>
#include <cstdint>

namespace kodb::platform {

/// The size of one page of memory, and the unit in which address space is reserved (64 KiB).
std::size_t memoryPageSize();
std::size_t reservationGranularity();

/// Reserves address space of at least the given size, rounded up to the reservation unit, that no access may touch
/// until it is committed. Gives null when there is not enough address space.
void* reserveMemory(std::size_t bytes);

/// Makes the pages that a range touches readable and writable. Pages committed for the first time, or again after
/// a decommit, hold zeros; pages that were committed already keep their bytes. False when the system has no
/// memory for them.
bool commitMemory(void* address, std::size_t bytes);

/// Gives the pages that a range lies in back to the system and makes them inaccessible again.
bool decommitMemory(void* address, std::size_t bytes);

/// A block for a store that grows large and fills as it grows: at least the given size, rounded up to whole 2 MiB
/// units and starting on one, readable and writable, zero-filled. The system maps all its pages at once, which costs
/// far less than taking a fault for each page as it is first touched. Null when there is no room.
void* mapLargeBlock(std::size_t& bytes);
/// As mapLargeBlock, for a store that its caller fills from the start at once: the caller maps the first pages, and
/// a thread of the library's maps the rest beside it, so that the caller meets few faults of its own. A page the
/// caller touches before the thread reaches it comes as it is touched; where the thread cannot run (in a process
/// forked from this one, or when it cannot be started), the caller maps every page as mapLargeBlock does. Such a
/// block does not grow; it is given back by unmapLargeBlockInBackground.
void* mapLargeBlockInBackground(std::size_t& bytes);
/// Gives back a block of mapLargeBlockInBackground, with its size, once no page of it is being mapped.
void unmapLargeBlockInBackground(void* block, std::size_t bytes);

/// What a store that fills a block of mapLargeBlockInBackground from its start keeps of it, to check the thread's
/// progress as it fills: the pages just ahead of the filling that the thread has not reached by then, the store maps
/// itself at once, so that on a busy machine, where the thread runs late, the block costs about what one mapped whole
/// at once does. The store stops its filling where nextStop says, which costs it no test of its own per block.
class PagesAhead
{
public:
    /// How far ahead of the filling the pages must be mapped, by the thread or the store; checked every half of it.
    static constexpr std::size_t kLead = 128 * 1024;

    /// A new block of mapLargeBlockInBackground.
    void start(void* block, std::size_t bytes) noexcept
    {
        mBlock = reinterpret_cast<std::uintptr_t>(block);
        mEnd = mBlock + bytes;
        mCheckAt = mBlock + kLead / 2;
    }
    /// A block that is mapped otherwise, or none.
    void stop() noexcept { mCheckAt = UINTPTR_MAX; }
    /// The store's filling has reached `filled`, and is cut in units of `unit` bytes up to `end`: checks the
    /// thread's progress when it is due, and answers where the filling is to stop and ask again, `end` at the latest.
    unsigned char* nextStop(unsigned char* filled, unsigned char* end, std::size_t unit);

private:
    void catchUp(std::uintptr_t filled);

    std::uintptr_t mCheckAt = UINTPTR_MAX; ///< a filling that reaches this checks the thread's progress
    std::uintptr_t mBlock = 0, mEnd = 0;
};
/// Moves a block of mapLargeBlock to one of at least the new size (rounded up as there),
/// keeping its bytes without copying them and mapping the new room at once. Null, with the old block as it was, when
/// there is no room.
void* growLargeBlock(void* block, std::size_t oldBytes, std::size_t& bytes);
/// Gives back a block of mapLargeBlock, with its size.
void unmapLargeBlock(void* block, std::size_t bytes);

/// Gives back a whole reservation, as reserveMemory gave it.
void releaseMemory(void* address, std::size_t bytes);

} // namespace kodb::platform

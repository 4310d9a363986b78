// Replaces the program's global allocator with one that counts every allocation, for tests that must show an
// operation allocates nothing (or little). It also keeps the largest size asked for, can refuse sizes past a limit
// (so that a test of hostile sizes never takes the memory a blind reader asks for), and can make the nth allocation
// from now fail, as a full heap would. Include it in exactly one source file of a test program: it defines the
// replacement operators themselves, and every form the library uses goes through one malloc/free pair, so that no
// block is freed by another allocator.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <thread>

// The thread sanitizer brings its own allocation operators, which cannot be replaced beside it.
#if defined(__SANITIZE_THREAD__)
#define KODB_TEST_KEEPS_ITS_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KODB_TEST_KEEPS_ITS_ALLOCATOR 1
#endif
#endif

namespace kodb::test {

#ifdef KODB_TEST_KEEPS_ITS_ALLOCATOR
/// Whether allocations are counted: not in this build, so tests that count them are skipped.
inline constexpr bool kCountsAllocations = false;
#else
inline constexpr bool kCountsAllocations = true;
#endif

inline std::atomic<std::int64_t> gAllocations{0};
inline std::atomic<std::size_t> gLargestRequest{0};
inline std::atomic<std::size_t> gRefusedAbove{~std::size_t{0}};
inline std::atomic<std::int64_t> gFailingAllocation{0};
// The distance from a failed allocation to one more that is to fail, 0 for none.
inline std::atomic<std::int64_t> gFailingAgainAfter{0};
// The count from which every allocation of the fault's thread fails, 0 for none.
inline std::atomic<std::int64_t> gFailingFrom{0};
// The fault counts the allocations of the thread that armed it only, so that the nth is the same every run
// whatever other threads do meanwhile.
inline thread_local std::int64_t tAllocations = 0;
inline std::atomic<std::thread::id> gFaultThread{};
inline std::atomic<bool> gFaultWasNothrow{false};

// The number of allocations made so far by the whole program.
inline std::int64_t allocationCount()
{
    return gAllocations.load();
}

// The number of allocations made so far by the calling thread.
inline std::int64_t threadAllocationCount()
{
    return tAllocations;
}

// The blocks the calling thread has taken and not given back (less those it freed of other threads'), so that a
// test can tell that an operation which fails frees what it took.
inline thread_local std::int64_t tLiveBlocks = 0;

inline std::int64_t threadLiveBlocks()
{
    return tLiveBlocks;
}

/// The largest size asked of the allocator since the last call, which starts the next watch.
inline std::size_t takeLargestRequest()
{
    return gLargestRequest.exchange(0);
}

/// While alive, every request larger than limit fails with std::bad_alloc.
class ScopedAllocationLimit
{
public:
    explicit ScopedAllocationLimit(std::size_t limit) : mBefore(gRefusedAbove.exchange(limit)) {}
    ~ScopedAllocationLimit() { gRefusedAbove.store(mBefore); }
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

private:
    std::size_t mBefore;
};

/// While alive, the nth allocation of the calling thread from now (1 the next) fails, once: std::bad_alloc, or null
/// for the forms that do not throw; with again, the allocation that many after it fails too, as memory that stays
/// short fails the cleanup of the first failure. failed() tells whether the last of them came.
class ScopedAllocationFault
{
public:
    explicit ScopedAllocationFault(std::int64_t nth, std::int64_t again = 0)
    {
        gFaultThread.store(std::this_thread::get_id());
        gFailingAgainAfter.store(again);
        gFailingAllocation.store(threadAllocationCount() + nth);
    }
    ~ScopedAllocationFault()
    {
        gFailingAllocation.store(0);
        gFailingAgainAfter.store(0);
    }
    ScopedAllocationFault(const ScopedAllocationFault&) = delete;
    ScopedAllocationFault& operator=(const ScopedAllocationFault&) = delete;
    bool failed() const { return gFailingAllocation.load() == 0; }
    /// Whether the allocation that failed was of a form that answers null rather than throwing.
    bool failedWithoutThrowing() const { return failed() && gFaultWasNothrow.load(); }
};

/// While alive, the nth allocation of the calling thread from now (1 the next) and every one after it fail, as
/// memory that has run out and stays so: what is to be taken back after the first failure must need none.
/// failed() tells whether the first of them came.
class ScopedLastingAllocationFault
{
public:
    explicit ScopedLastingAllocationFault(std::int64_t nth)
    {
        gFaultThread.store(std::this_thread::get_id());
        gFailingFrom.store(threadAllocationCount() + nth);
    }
    ~ScopedLastingAllocationFault() { gFailingFrom.store(0); }
    ScopedLastingAllocationFault(const ScopedLastingAllocationFault&) = delete;
    ScopedLastingAllocationFault& operator=(const ScopedLastingAllocationFault&) = delete;
    bool failed() const { return threadAllocationCount() >= gFailingFrom.load(); }
};

// The least size that the fault of large allocations counts, 0 for none, and the count of them that fails.
inline std::atomic<std::size_t> gLargeFrom{0};
inline thread_local std::int64_t tLargeAllocations = 0;
inline std::atomic<std::int64_t> gFailingLargeAllocation{0};

/// While alive, the nth allocation of at least size bytes of the calling thread from now (1 the next) fails, once:
/// it aims at the buffers of whole pages and sections among the many small allocations. nth 0 only counts them.
class ScopedLargeAllocationFault
{
public:
    ScopedLargeAllocationFault(std::size_t size, std::int64_t nth)
    {
        gFaultThread.store(std::this_thread::get_id());
        tLargeAllocations = 0;
        gFailingLargeAllocation.store(nth);
        gLargeFrom.store(size);
    }
    ~ScopedLargeAllocationFault()
    {
        gLargeFrom.store(0);
        gFailingLargeAllocation.store(0);
    }
    ScopedLargeAllocationFault(const ScopedLargeAllocationFault&) = delete;
    ScopedLargeAllocationFault& operator=(const ScopedLargeAllocationFault&) = delete;
    bool failed() const { return gFailingLargeAllocation.load() == 0; }
    /// How many allocations of at least the size the thread made meanwhile.
    static std::int64_t seen() { return tLargeAllocations; }
};

// Whether the fault of the forms that answer null is armed, and the count of them that fails.
inline std::atomic<bool> gCountingNothrow{false};
inline thread_local std::int64_t tNothrowAllocations = 0;
inline std::atomic<std::int64_t> gFailingNothrowAllocation{0};

/// While alive, the nth allocation of the forms that answer null (the arrays' growth among them) of the calling
/// thread from now (1 the next) fails, once: they are few among the allocations of a call. nth 0 only counts them.
class ScopedNothrowAllocationFault
{
public:
    explicit ScopedNothrowAllocationFault(std::int64_t nth)
    {
        gFaultThread.store(std::this_thread::get_id());
        tNothrowAllocations = 0;
        gFailingNothrowAllocation.store(nth);
        gCountingNothrow.store(true);
    }
    ~ScopedNothrowAllocationFault()
    {
        gCountingNothrow.store(false);
        gFailingNothrowAllocation.store(0);
    }
    ScopedNothrowAllocationFault(const ScopedNothrowAllocationFault&) = delete;
    ScopedNothrowAllocationFault& operator=(const ScopedNothrowAllocationFault&) = delete;
    bool failed() const { return gFailingNothrowAllocation.load() == 0; }
    /// How many allocations of those forms the thread made meanwhile.
    static std::int64_t seen() { return tNothrowAllocations; }
};

/// While alive, one fault of either kind: with nothrow, the nth allocation of the forms that answer null, as
/// ScopedNothrowAllocationFault; else the nth allocation of any form, as ScopedAllocationFault. For the sweeps that
/// try both kinds of failure in turn.
class ScopedEitherAllocationFault
{
public:
    ScopedEitherAllocationFault(bool nothrow, std::int64_t nth)
    {
        if (nothrow)
            mNulled.emplace(nth);
        else
            mThrown.emplace(nth);
    }
    bool failed() const { return mNulled ? mNulled->failed() : mThrown->failed(); }

private:
    std::optional<ScopedNothrowAllocationFault> mNulled;
    std::optional<ScopedAllocationFault> mThrown;
};

/// Whether an allocation of size bytes is to fail; nothrow for the forms that answer null.
inline bool refuses(std::size_t size, bool nothrow)
{
    ++gAllocations;
    const std::int64_t count = ++tAllocations;
    if (nothrow && gCountingNothrow.load(std::memory_order_relaxed) &&
        gFaultThread.load() == std::this_thread::get_id()) {
        std::int64_t failing = gFailingNothrowAllocation.load(std::memory_order_relaxed);
        if (++tNothrowAllocations == failing && gFailingNothrowAllocation.compare_exchange_strong(failing, 0)) {
            gFaultWasNothrow.store(true);
            return true;
        }
    }
    if (const std::size_t from = gLargeFrom.load(std::memory_order_relaxed);
        from != 0 && size >= from && gFaultThread.load() == std::this_thread::get_id()) {
        std::int64_t failing = gFailingLargeAllocation.load(std::memory_order_relaxed);
        if (++tLargeAllocations == failing && gFailingLargeAllocation.compare_exchange_strong(failing, 0)) {
            gFaultWasNothrow.store(nothrow);
            return true;
        }
    }
    std::size_t largest = gLargestRequest.load(std::memory_order_relaxed);
    while (size > largest && !gLargestRequest.compare_exchange_weak(largest, size))
        ;
    if (size > gRefusedAbove.load(std::memory_order_relaxed))
        return true;
    if (const std::int64_t from = gFailingFrom.load(std::memory_order_relaxed);
        from != 0 && count >= from && gFaultThread.load() == std::this_thread::get_id()) {
        gFaultWasNothrow.store(nothrow);
        return true;
    }
    std::int64_t failing = gFailingAllocation.load(std::memory_order_relaxed);
    if (failing == 0 || count != failing || gFaultThread.load() != std::this_thread::get_id() ||
        !gFailingAllocation.compare_exchange_strong(failing, 0))
        return false;
    gFaultWasNothrow.store(nothrow);
    if (const std::int64_t again = gFailingAgainAfter.exchange(0); again > 0)
        gFailingAllocation.store(count + again);
    return true;
}

} // namespace kodb::test

#ifndef KODB_TEST_KEEPS_ITS_ALLOCATOR

void* operator new(std::size_t size)
{
    if (kodb::test::refuses(size, false))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) {
        ++kodb::test::tLiveBlocks;
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    if (memory)
        --kodb::test::tLiveBlocks;
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (kodb::test::refuses(size, true))
        return nullptr;
    void* memory = std::malloc(size ? size : 1);
    if (memory)
        ++kodb::test::tLiveBlocks;
    return memory;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    operator delete(memory);
}

void operator delete[](void* memory) noexcept
{
    operator delete(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    operator delete(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    operator delete(memory);
}

#endif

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

// The number of allocations made so far by the whole program.
inline std::int64_t allocationCount()
{
    return gAllocations.load();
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

/// While alive, the nth allocation from now (1 the next) fails, once: std::bad_alloc, or null for the forms that
/// do not throw. failed() tells whether it came.
class ScopedAllocationFault
{
public:
    explicit ScopedAllocationFault(std::int64_t nth) { gFailingAllocation.store(allocationCount() + nth); }
    ~ScopedAllocationFault() { gFailingAllocation.store(0); }
    ScopedAllocationFault(const ScopedAllocationFault&) = delete;
    ScopedAllocationFault& operator=(const ScopedAllocationFault&) = delete;
    bool failed() const { return gFailingAllocation.load() == 0; }
};

/// Whether the allocation numbered count of size bytes is to fail.
inline bool refuses(std::int64_t count, std::size_t size)
{
    std::size_t largest = gLargestRequest.load(std::memory_order_relaxed);
    while (size > largest && !gLargestRequest.compare_exchange_weak(largest, size))
        ;
    if (size > gRefusedAbove.load(std::memory_order_relaxed))
        return true;
    std::int64_t failing = gFailingAllocation.load(std::memory_order_relaxed);
    return failing != 0 && count == failing && gFailingAllocation.compare_exchange_strong(failing, 0);
}

} // namespace kodb::test

#ifndef KODB_TEST_KEEPS_ITS_ALLOCATOR

void* operator new(std::size_t size)
{
    if (kodb::test::refuses(++kodb::test::gAllocations, size))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (kodb::test::refuses(++kodb::test::gAllocations, size))
        return nullptr;
    return std::malloc(size ? size : 1);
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
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

#endif

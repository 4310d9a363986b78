// Replaces the program's global allocator with one that counts every allocation, for tests that must show an
// operation allocates nothing (or little). Include it in exactly one source file of a test program: it defines the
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

// The number of allocations made so far by the whole program.
inline std::int64_t allocationCount()
{
    return gAllocations.load();
}

} // namespace kodb::test

#ifndef KODB_TEST_KEEPS_ITS_ALLOCATOR

void* operator new(std::size_t size)
{
    ++kodb::test::gAllocations;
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
    ++kodb::test::gAllocations;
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

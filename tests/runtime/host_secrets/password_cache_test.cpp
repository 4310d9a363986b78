// The host's password cache wipes what it lets go. This program replaces the global allocator with one that looks
// into every block freed while a test watches, so that a password left in freed memory is seen.

#include "runtime/host/host_state.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// The thread sanitizer brings its own allocation operators, which cannot be replaced beside it.
#if defined(__SANITIZE_THREAD__)
#define KODB_TEST_KEEPS_ITS_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KODB_TEST_KEEPS_ITS_ALLOCATOR 1
#endif
#endif

namespace {

// Thread rule: set and cleared by the test's own thread while no other thread of the program allocates.
std::atomic<bool> gWatching{false};
std::atomic<int> gFreedWithSecret{0};
constexpr char16_t kSecret[] = u"SECRET-7f3a";

#ifndef KODB_TEST_KEEPS_ITS_ALLOCATOR
void lookInto(void* block)
{
    if (!block || !gWatching.load())
        return;
    const std::size_t size = malloc_usable_size(block);
    const auto* bytes = static_cast<const char*>(block);
    const auto* needle = reinterpret_cast<const char*>(kSecret);
    const std::size_t needleSize = (std::char_traits<char16_t>::length(kSecret)) * sizeof(char16_t);
    if (std::search(bytes, bytes + size, needle, needle + needleSize) != bytes + size)
        ++gFreedWithSecret;
}

void* allocate(std::size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void release(void* block) noexcept
{
    lookInto(block);
    std::free(block);
}
#endif

} // namespace

#ifndef KODB_TEST_KEEPS_ITS_ALLOCATOR
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}
void operator delete(void* block) noexcept
{
    release(block);
}
void operator delete[](void* block) noexcept
{
    release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    release(block);
}
#endif

namespace {

// A password built on the stack, so that the test itself frees no block that holds one.
struct Secret
{
    char16_t units[64] = {};
    std::size_t length = 0;
    explicit Secret(int n)
    {
        for (const char16_t* c = kSecret; *c; ++c)
            units[length++] = *c;
        units[length++] = static_cast<char16_t>(u'A' + n / 26);
        units[length++] = static_cast<char16_t>(u'a' + n % 26);
        for (const char* c = " and more, so that no text keeps it in place"; *c; ++c)
            units[length++] = static_cast<char16_t>(*c);
    }
    std::u16string_view view() const { return {units, length}; }
};

} // namespace

// Entries leave the cache wiped: when the host empties it and when the host ends, and no entry is copied into new
// memory as others join it, so none is left behind in a block given back.
TEST(PasswordCache, WipesWhatItLetsGo)
{
#ifdef KODB_TEST_KEEPS_ITS_ALLOCATOR
    GTEST_SKIP() << "the allocator cannot be watched in this build";
#endif
    gFreedWithSecret = 0;
    gWatching = true;
    {
        kodb::test::TestHost host;
        for (int n = 0; n < 40; ++n)
            host.passwordCache().remember(Secret(n).view());
        host.passwordCache().remember(Secret(3).view()); // there already: not entered twice
        ASSERT_EQ(host.passwordCache().size(), 40u);
        EXPECT_TRUE(host.passwordCache().at(0) == Secret(39).view());
        EXPECT_TRUE(host.passwordCache().at(39) == Secret(0).view());
        host.clearPasswordCache();
        EXPECT_EQ(host.passwordCache().size(), 0u);
        for (int n = 0; n < 5; ++n)
            host.passwordCache().remember(Secret(n).view());
    }
    gWatching = false;
    EXPECT_EQ(gFreedWithSecret.load(), 0);
}

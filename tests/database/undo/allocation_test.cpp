// Recording a change must not allocate per change: the undo filers are pooled and the undo file grows by doubling.
// This program counts every allocation.

#include "undo_support.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> gAllocations{0};

} // namespace

void* operator new(std::size_t size)
{
    ++gAllocations;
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

// The other forms that the library uses go through the same pair, so that no block is freed by another allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++gAllocations;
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

namespace {

class Allocation : public kodb::test::UndoFixture
{};

} // namespace

TEST_F(Allocation, ChangesRecordedForUndoAllocateNothingPerChange)
{
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    const KoDbObjectId id = add(1);
    for (int round = 0; round < 10; ++round)
        set(id, round);

    constexpr int kRounds = 4000;
    const std::int64_t before = gAllocations.load();
    for (int round = 0; round < kRounds; ++round)
        set(id, round);
    const std::int64_t allocations = gAllocations.load() - before;
    // Only the undo file's own growth is left: a few doublings for thousands of records.
    EXPECT_LT(allocations, 16) << allocations << " allocations";
}

// Opening and closing an object that is in memory must not allocate: this program counts every allocation.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> gAllocations{0};

class Plain : public KoDbObject
{
public:
    void touch() { assertWriteEnabled(); }
};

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

TEST(Allocation, OpeningAndClosingAResidentObjectAllocatesNothing)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* object = new Plain;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    const std::int64_t before = gAllocations.load();
    for (int round = 0; round < 1000; ++round) {
        KoDbObject* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForWrite), Tarn::eOk);
        static_cast<Plain*>(opened)->touch();
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    EXPECT_EQ(gAllocations.load(), before);

    // The count does see the library's allocations: a new object allocates its state.
    delete new Plain;
    EXPECT_GT(gAllocations.load(), before);
}

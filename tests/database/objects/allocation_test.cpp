// Opening and closing an object that is in memory must not allocate: this program counts every allocation.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>

#include "database/objects/object_memory.h"
#include "support/allocations/counting_allocator.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

class Plain : public KoDbObject
{
public:
    void touch() { assertWriteEnabled(); }
};

class Listener : public KoDbObjectReactor
{};

struct Refusal
{};

// An entity whose constructor fails, after the entity's own constructors ran, when it is told to.
class Refusing : public KoDbEntity
{
public:
    explicit Refusing(bool refuse)
    {
        last = this;
        if (refuse)
            throw Refusal{};
    }
    static inline const void* last = nullptr;
};

// An entity of a host that keeps a member needing more alignment than the heaps' blocks have.
class Aligned : public KoDbEntity
{
public:
    alignas(64) unsigned char lane[64] = {};
};

// One of them whose constructor refuses.
class AlignedRefusing : public Refusing
{
public:
    AlignedRefusing() : Refusing(true) {}
    alignas(64) unsigned char lane[64] = {};
};

// An entity too large for the small blocks.
class Large : public KoDbEntity
{
public:
    unsigned char bytes[1024] = {};
};

} // namespace

TEST(Allocation, OpeningAndClosingAResidentObjectAllocatesNothing)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* object = new Plain;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    const std::int64_t before = kodb::test::allocationCount();
    for (int round = 0; round < 1000; ++round) {
        KoDbObject* opened = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(opened->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(opened, id, KoDb::kForWrite), Tarn::eOk);
        static_cast<Plain*>(opened)->touch();
        ASSERT_EQ(opened->close(), Tarn::eOk);
    }
    EXPECT_EQ(kodb::test::allocationCount(), before);

    // The count does see the library's allocations: a new object allocates its state.
    delete new Plain;
    EXPECT_GT(kodb::test::allocationCount(), before);
}

// The public object of an entity comes from the object heaps, as its state does, by either form of new; a large
// one from the C++ heap. Each goes back where it came from.
TEST(Allocation, AnEntityTakesNothingFromTheHeapOfCxxButWhenItIsLarge)
{
#ifdef KODB_SANITIZED
    GTEST_SKIP() << "a sanitized build takes every block from the C++ heap";
#else
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    delete new Refusing(false);
    const std::int64_t before = kodb::test::allocationCount();
    for (int round = 0; round < 100; ++round) {
        delete new Refusing(false);
        Refusing* quiet = new (std::nothrow) Refusing(false);
        ASSERT_NE(quiet, nullptr);
        delete quiet;
    }
    EXPECT_EQ(kodb::test::allocationCount(), before);

    auto* large = new Large;
    EXPECT_GT(kodb::test::allocationCount(), before);
    EXPECT_EQ(large->bytes[1023], 0);
    delete large;
#endif
}

// A constructor that fails after the form of new without exceptions gives the block back all the same: the next
// entity of the size takes it again (the sanitized build's leak check sees a block not given back).
TEST(Allocation, AnEntityWhoseConstructorFailsGivesItsBlockBack)
{
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "new without exceptions" : "new");
        EXPECT_THROW(quiet ? new (std::nothrow) Refusing(true) : new Refusing(true), Refusal);
        const void* refused = Refusing::last;
        Refusing* next = quiet ? new (std::nothrow) Refusing(false) : new Refusing(false);
        ASSERT_NE(next, nullptr);
#ifndef KODB_SANITIZED
        EXPECT_EQ(static_cast<const void*>(next), refused);
#else
        (void)refused;
#endif
        delete next;
    }
}

// An entity that needs more alignment than the small blocks give is placed as its type asks, by either form of new.
TEST(Allocation, AnEntityThatNeedsMoreAlignmentIsAlignedAsItsTypeAsks)
{
    std::vector<KoDbEntity*> made;
    for (int round = 0; round < 8; ++round) {
        Aligned* plain = new Aligned;
        Aligned* quiet = new (std::nothrow) Aligned;
        ASSERT_NE(quiet, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plain) % alignof(Aligned), 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(quiet) % alignof(Aligned), 0u);
        made.push_back(plain);
        made.push_back(quiet);
    }
    for (KoDbEntity* entity : made)
        delete entity;
    // One whose constructor throws gives its memory back by the form that took it (the sanitizer sees a leak).
    for (int round = 0; round < 4; ++round) {
        EXPECT_THROW(delete new AlignedRefusing, Refusal);
        EXPECT_THROW(delete new (std::nothrow) AlignedRefusing, Refusal);
    }
}

// The object heaps cut blocks in steps of 8 bytes: a block whose size is a multiple of 16 may hold a type that
// needs 16 and is aligned so, any other needs no more than 8 and lies 8 bytes closer to its neighbours.
TEST(Allocation, ObjectBlocksAreAlignedAsTheirSizeCanNeedAndCutNoLargerThanAsked)
{
#ifdef KODB_SANITIZED
    GTEST_SKIP() << "a sanitized build takes every block from the C++ heap";
#else
    for (std::size_t size = 8; size <= 512; size += 8) {
        SCOPED_TRACE(size);
        const std::uintptr_t alignment = size % 16 == 0 ? 16 : 8;
        std::vector<std::uintptr_t> blocks;
        for (int count = 0; count < 64; ++count) {
            void* block = kodb::allocateObjectBlock(size);
            std::memset(block, 0x5A, size);
            blocks.push_back(reinterpret_cast<std::uintptr_t>(block));
            EXPECT_EQ(blocks.back() % alignment, 0u);
        }
        // Blocks of a page follow one another at the size asked for.
        std::vector<std::uintptr_t> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        std::size_t closest = SIZE_MAX;
        for (std::size_t at = 1; at < sorted.size(); ++at)
            closest = std::min<std::size_t>(closest, sorted[at] - sorted[at - 1]);
        EXPECT_EQ(closest, size);
        for (const std::uintptr_t block : blocks)
            kodb::freeObjectBlock(reinterpret_cast<void*>(block), size);
    }
#endif
}

// A handle table promises not to throw: a full heap while it makes room for a new leaf of handles is answered as
// eOutOfMemory, and the same handle is added once memory is back.
TEST(Allocation, AHandleTableThatFindsNoRoomForItsLeavesAnswersOutOfMemory)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    KoDbHandleTable table;
    int refused = 0;
    // Each handle needs a leaf of its own; the leaves come in chunks, whose list grows now and then.
    for (std::uint64_t leaf = 1; leaf <= 4096; ++leaf) {
        const KoDbHandle handle(leaf * 256 + 1);
        KoDbStub* stub = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        {
            kodb::test::ScopedAllocationFault fault(1);
            status = table.addEntry(stub, handle);
            if (fault.failed()) {
                EXPECT_EQ(status, Tarn::eOutOfMemory) << "handle " << handle.value();
                ++refused;
            }
        }
        if (status != Tarn::eOk) {
            ASSERT_EQ(table.addEntry(stub, handle), Tarn::eOk) << "handle " << handle.value();
        }
        EXPECT_EQ(table.find(handle), stub);
    }
    EXPECT_GT(refused, 0) << "no allocation of the table was failed";
}

// So does the heap of its stub records, which the sanitized build takes block by block from a heap of its own that
// it makes on first use: no room for it is a null record, not an exception out of the table.
TEST(Allocation, AHandleTableThatFindsNoRoomForAStubRecordAnswersNull)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    KoDbHandleTable table;
    void* record = nullptr;
    bool failed = false;
    {
        kodb::test::ScopedAllocationFault fault(1);
        record = table.newStubRecord();
        failed = fault.failed();
    }
    if (failed) {
        EXPECT_EQ(record, nullptr);
    }
    table.freeStubRecord(record);
    record = table.newStubRecord();
    EXPECT_NE(record, nullptr);
    table.freeStubRecord(record);
}

// A reactor list that finds no room for one more reactor refuses it aloud, with the list as it was, and takes it
// later. A long list whose index finds no room for an entry drops the index and still knows the entry, once.
TEST(Allocation, AReactorListWithoutRoomRefusesTheReactorAloudAndKeepsItsEntriesKnown)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    kodb::test::TestHost host;
    std::vector<Listener> reactors(20);
    KoDbDatabase database(false, true);
    auto* object = new Plain;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    const auto entries = [&] { return object->reactors() ? object->reactors()->length() : 0; };
    const auto times = [&](const Listener& reactor) {
        const KoArray<void*>& list = *object->reactors();
        return std::count(list.begin(), list.end(), static_cast<void*>(const_cast<Listener*>(&reactor)));
    };

    // The list starts with room for two.
    object->addReactor(&reactors[0]);
    object->addReactor(&reactors[1]);
    {
        kodb::test::ScopedNothrowAllocationFault fault(1);
        EXPECT_THROW(object->addReactor(&reactors[2]), std::bad_alloc);
        EXPECT_TRUE(fault.failed());
    }
    EXPECT_EQ(entries(), 2);
    EXPECT_EQ(times(reactors[2]), 0);
    object->addReactor(&reactors[2]);
    EXPECT_EQ(entries(), 3);

    for (int i = 3; i < 18; ++i)
        object->addReactor(&reactors[i]);
    {
        kodb::test::ScopedAllocationFault fault(1);
        object->addReactor(&reactors[18]);
        EXPECT_TRUE(fault.failed()) << "the index took no room";
    }
    object->addReactor(&reactors[18]);
    EXPECT_EQ(entries(), 19);
    EXPECT_EQ(times(reactors[18]), 1);
    object->addReactor(&reactors[19]);
    object->removeReactor(&reactors[18]);
    EXPECT_EQ(entries(), 19);
    EXPECT_EQ(times(reactors[18]), 0);
    for (Listener& reactor : reactors)
        object->removeReactor(&reactor);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

/*
 * Tests the table that gives each handle a stub, and the iterator that walks the stubs in
 * ascending order of handle. The tests cover adding and finding, the way back from a stub to its
 * handle, the layout in memory pages, walks from the start or from a given handle, and isValid()
 * on doubtful addresses. Several mix handles below and above 2^32, since lookups must keep the two
 * apart and a walk must cross from one to the other.
 */
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Meant for handles not yet in the table: a repeated one returns eHandleExists and fails the
// expectation.
KoDbStub* add(KoDbHandleTable& table, std::uint64_t handle)
{
    KoDbStub* stub = nullptr;
    EXPECT_EQ(table.addEntry(stub, KoDbHandle(handle)), Tarn::eOk) << handle;
    return stub;
}

std::uintptr_t pageOf(const KoDbStub* stub)
{
    // Clearing the low 11 bits gives the start of the 2048-byte page that holds the stub, so two
    // stubs share a page exactly when the results are equal.
    return reinterpret_cast<std::uintptr_t>(stub) & ~std::uintptr_t{2047};
}

} // namespace

TEST(HandleTable, AddsZeroedStubsAndFindsThem)
{
    KoDbHandleTable table(nullptr, true);
    KoDbStub* stub = add(table, 0x10);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->flags(), 0u);
    EXPECT_EQ(stub->rawTarget(), 0u);
    EXPECT_EQ(table.find(KoDbHandle(0x10)), stub);
    EXPECT_EQ(table.find(KoDbHandle(0x11)), nullptr);
    EXPECT_EQ(KoDbHandleTable::handleOf(stub).value(), 0x10u);

    KoDbStub* again = nullptr;
    EXPECT_EQ(table.addEntry(again, KoDbHandle(0x10)), Tarn::eHandleExists);
    // On a duplicate the out parameter still receives the stub already there.
    EXPECT_EQ(again, stub);
    EXPECT_EQ(table.stubCount(), 1u);

    // Only a new stub counts as an addition: a list of the stubs stays whole while the count stands.
    EXPECT_EQ(table.additions(), 1u);
    // The stub count can be moved without touching additions(): lowering it and then finding the
    // existing stub leave additions at 1, and only handle 0x11 brings it to 2.
    table.adjustStubCount(-1);
    EXPECT_EQ(table.findOrAdd(again, KoDbHandle(0x10)), Tarn::eOk);
    EXPECT_EQ(table.additions(), 1u);
    add(table, 0x11);
    EXPECT_EQ(table.additions(), 2u);
}

TEST(HandleTable, RefusesTheNullHandleAlsoWhenItsBlockIsCached)
{
    KoDbHandleTable table(nullptr, true);
    // Handles 1 to 7 share a block with the place handle 0 would have, so that block exists and
    // the null handle has to be refused for its value, not for a missing block.
    for (std::uint64_t h = 1; h < 256; ++h)
        add(table, h);
    // Starts as a non-null pointer to show that a refused add sets it to null.
    KoDbStub* stub = reinterpret_cast<KoDbStub*>(1);
    EXPECT_EQ(table.addEntry(stub, KoDbHandle()), Tarn::eNullHandle);
    EXPECT_EQ(stub, nullptr);
    EXPECT_EQ(table.stubCount(), 255u);
    EXPECT_EQ(table.find(KoDbHandle()), nullptr);
}

TEST(HandleTable, GroupsBlocksIntoPagesThatSpanSixtyFourKHandles)
{
    KoDbHandleTable table(nullptr, true);
    KoDbStub* first = add(table, 1);
    // Handles 0 to 7 form one block of consecutive stubs, so handle 7 lies six stubs after handle
    // 1.
    for (std::uint64_t h = 2; h <= 7; ++h)
        EXPECT_EQ(add(table, h), first + (h - 1));
    KoDbStub* eighth = add(table, 8);
    EXPECT_EQ(pageOf(eighth), pageOf(first)); // a second block of the same page
    KoDbStub* far = add(table, 0x10008);
    EXPECT_NE(pageOf(far), pageOf(first)); // 65544 above the first page's base
    EXPECT_EQ(KoDbHandleTable::handleOf(far).value(), 0x10008u);

    // Fifteen blocks fill a page; the sixteenth block within its span starts another.
    KoDbHandleTable full(nullptr, true);
    std::vector<KoDbStub*> stubs;
    for (std::uint64_t block = 0; block < 16; ++block)
        stubs.push_back(add(full, block * 8 + 1));
    for (int i = 1; i < 15; ++i)
        EXPECT_EQ(pageOf(stubs[i]), pageOf(stubs[0]));
    EXPECT_NE(pageOf(stubs[15]), pageOf(stubs[0]));
}

TEST(HandleTable, HighHandlesTakeTheirOwnPath)
{
    KoDbHandleTable table(nullptr, true);
    KoDbStub* low = add(table, 5);
    // The low 32 bits equal those of handle 5, so a lookup that cut the handle short would return
    // the wrong stub.
    KoDbStub* high = add(table, 0x100000005);
    EXPECT_NE(low, high);
    EXPECT_EQ(table.find(KoDbHandle(0x100000005)), high);
    EXPECT_EQ(table.find(KoDbHandle(5)), low);
    EXPECT_EQ(KoDbHandleTable::handleOf(high).value(), 0x100000005u);
}

TEST(HandleTable, IteratesLowHandlesFirstThenHighOnesAscending)
{
    KoDbHandleTable table(nullptr, true);
    const std::uint64_t handles[] = {0x200000000, 0x300, 7, 0x100000001, 0x1FF, 1, 0xFFFFFFFF, ~std::uint64_t{0}};
    for (std::uint64_t h : handles)
        add(table, h);
    // A stub with this flag is passed over when the walk is given true and visited when it is
    // given false. That is why the first walk sees eight handles and the second nine.
    add(table, 0x2000)->setFlag(KoDbStub::kLeftOnDisk, true);

    std::vector<std::uint64_t> seen;
    KoDbHandleTableIterator* iterator = nullptr;
    ASSERT_EQ(table.newIterator(iterator, true), Tarn::eOk);
    // The caller has to delete the iterator that newIterator() returns; the raw pointer stays in
    // use while owner holds it.
    std::unique_ptr<KoDbHandleTableIterator> owner(iterator);
    for (; !iterator->done(); iterator->step(true))
        seen.push_back(KoDbHandleTable::handleOf(iterator->stub()).value());
    const std::vector<std::uint64_t> expected = {1,          7,           0x1FF,       0x300,
                                                 0xFFFFFFFF, 0x100000001, 0x200000000, ~std::uint64_t{0}};
    EXPECT_EQ(seen, expected);

    // A finished iterator can be started again, here with the other setting.
    iterator->start(false);
    int all = 0;
    for (; !iterator->done(); iterator->step(false))
        ++all;
    EXPECT_EQ(all, 9);
}

TEST(HandleTable, AWalkOfATableWithoutLowHandlesSeesItsHighOnes)
{
    // A drawing whose handle seed lies above 2^32 holds high handles only: a walk from the start, from a low handle
    // or from one past the last of a leaf reaches them all the same.
    KoDbHandleTable table(nullptr, true);
    const std::uint64_t handles[] = {0x1440C1B708003200, 0x1440C1B708003201, 0x1440C1B708003300, 0x100000000};
    for (std::uint64_t h : handles)
        add(table, h);
    using Handles = std::vector<std::uint64_t>;
    // The smallest handle was added last, so this order comes from the walk and not from the
    // additions.
    const Handles all = {0x100000000, 0x1440C1B708003200, 0x1440C1B708003201, 0x1440C1B708003300};
    // 0x1FF is the last place of its 256-handle leaf and 0xFFFFFFFF the last low handle, the two
    // points where moving on crosses a boundary.
    for (const std::uint64_t start :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x1FF}, std::uint64_t{0xFFFFFFFF}}) {
        Handles seen;
        KoDbHandleTableIterator iterator(table);
        for (iterator.startAt(KoDbHandle(start)); !iterator.done(); iterator.step())
            seen.push_back(KoDbHandleTable::handleOf(iterator.stub()).value());
        EXPECT_EQ(seen, all) << start;
    }
}

TEST(HandleTable, KnowsTheLargestHandleAWalkMeets)
{
    // Handles come in any order, high ones among them; one given twice and the null one refused change nothing.
    KoDbHandleTable table(nullptr, true);
    // An empty table answers with the null handle.
    EXPECT_TRUE(table.largestHandle().isNull());
    const std::uint64_t handles[] = {0x300, 0x100000001, 7, 0xFFFFFFFF, 0x2000};
    for (std::uint64_t h : handles)
        add(table, h);
    KoDbStub* again = nullptr;
    EXPECT_EQ(table.addEntry(again, KoDbHandle(0x300)), Tarn::eHandleExists);
    EXPECT_EQ(table.addEntry(again, KoDbHandle()), Tarn::eNullHandle);

    KoDbHandle walked;
    KoDbHandleTableIterator iterator(table);
    for (iterator.start(); !iterator.done(); iterator.step())
        walked = std::max(walked, KoDbHandleTable::handleOf(iterator.stub()));
    EXPECT_EQ(walked, KoDbHandle(0x100000001));
    // The answer is the largest handle and not the latest, since 0x2000 was added after
    // 0x100000001.
    EXPECT_EQ(table.largestHandle(), walked);
}

TEST(HandleTable, AnIteratorStartedAtAHandleSeesOnlyThoseAtOrAboveIt)
{
    KoDbHandleTable table(nullptr, true);
    const std::uint64_t handles[] = {1, 7, 0x1FF, 0x300, 0x10000, 0xFFFFFFFF, 0x100000001, ~std::uint64_t{0}};
    for (std::uint64_t h : handles)
        add(table, h);
    add(table, 0x2000)->setFlag(KoDbStub::kLeftOnDisk, true);

    // Collects the handles met from the given one on. The flag goes to both startAt() and step(),
    // because either may land on a stub left on disk.
    const auto from = [&](std::uint64_t handle, bool skipLeftOnDisk) {
        std::vector<std::uint64_t> seen;
        KoDbHandleTableIterator iterator(table);
        for (iterator.startAt(KoDbHandle(handle), skipLeftOnDisk); !iterator.done(); iterator.step(skipLeftOnDisk))
            seen.push_back(KoDbHandleTable::handleOf(iterator.stub()).value());
        return seen;
    };
    using Handles = std::vector<std::uint64_t>;
    // A handle held, one between two in a leaf, one in an empty leaf, and the crossing above 2^32.
    EXPECT_EQ(from(7, true), (Handles{7, 0x1FF, 0x300, 0x10000, 0xFFFFFFFF, 0x100000001, ~std::uint64_t{0}}));
    EXPECT_EQ(from(8, true), (Handles{0x1FF, 0x300, 0x10000, 0xFFFFFFFF, 0x100000001, ~std::uint64_t{0}}));
    // Nothing is held at 0x1001, so the walk moves on to 0x2000. With true, as in the next check,
    // that stub is passed over and 0x10000 comes first.
    EXPECT_EQ(from(0x1001, false), (Handles{0x2000, 0x10000, 0xFFFFFFFF, 0x100000001, ~std::uint64_t{0}}));
    EXPECT_EQ(from(0x1001, true), (Handles{0x10000, 0xFFFFFFFF, 0x100000001, ~std::uint64_t{0}}));
    EXPECT_EQ(from(0x100000000, true), (Handles{0x100000001, ~std::uint64_t{0}}));
    // Stepping on from the largest 64-bit value must end the walk and not wrap round to the low
    // handles.
    EXPECT_EQ(from(~std::uint64_t{0}, true), (Handles{~std::uint64_t{0}}));
    // The null handle is allowed as a starting point and leads to the first handle held.
    EXPECT_EQ(from(0, true), from(1, true));

    KoDbHandleTable sparse(nullptr, true);
    add(sparse, 5);
    KoDbHandleTableIterator iterator(sparse);
    iterator.startAt(KoDbHandle(6));
    EXPECT_TRUE(iterator.done());
    // Stepping a finished iterator is allowed and gives null.
    EXPECT_EQ(iterator.step(), nullptr);
}

TEST(HandleTable, AWalkAmongLookUpsAndAdditionsSeesEveryStubAheadOfItInOrder)
{
    // Each step looks up handles of other leaves and adds one ahead in its own leaf, one in a leaf made during the
    // walk and one behind it: the walk sees those ahead, once each and in order, and never the one behind.
    KoDbHandleTable table(nullptr, true);
    for (const std::uint64_t h : std::vector<std::uint64_t>{0x10, 0x20, 0x30, 0x5000, 0x5010, 0x100000010})
        add(table, h);
    std::vector<std::uint64_t> seen;
    KoDbHandleTableIterator iterator(table);
    for (iterator.start(); !iterator.done(); iterator.step()) {
        const std::uint64_t at = KoDbHandleTable::handleOf(iterator.stub()).value();
        seen.push_back(at);
        EXPECT_NE(table.find(KoDbHandle(0x5000)), nullptr);
        EXPECT_NE(table.find(KoDbHandle(0x10)), nullptr);
        EXPECT_EQ(table.find(KoDbHandle(0x7777)), nullptr);
        if (at == 0x10)
            add(table, 0x11);
        // At 0x20, handle 0x2001 needs a leaf that did not exist when the walk began, while 0x12
        // falls behind the current position and so is missing from the expected list.
        if (at == 0x20) {
            add(table, 0x2001);
            add(table, 0x12);
        }
        if (at == 0x5010)
            add(table, 0x50FF);
    }
    const std::vector<std::uint64_t> expected = {0x10, 0x11, 0x20, 0x30, 0x2001, 0x5000, 0x5010, 0x50FF, 0x100000010};
    EXPECT_EQ(seen, expected);
    for (std::uint64_t h : expected)
        EXPECT_EQ(KoDbHandleTable::handleOf(table.find(KoDbHandle(h))).value(), h);
    // The handle the walk did not meet is in the table all the same.
    EXPECT_NE(table.find(KoDbHandle(0x12)), nullptr);
}

TEST(HandleTable, ValidatesStubAddressesWithoutTouchingFreedMemory)
{
    auto table = std::make_unique<KoDbHandleTable>(nullptr, true);
    KoDbStub* stub = add(*table, 0x42);
    EXPECT_TRUE(KoDbHandleTable::isValid(stub));

    const auto address = reinterpret_cast<std::uintptr_t>(stub);
    EXPECT_FALSE(KoDbHandleTable::isValid(reinterpret_cast<KoDbStub*>(address + 8)));         // not a multiple of 16
    EXPECT_FALSE(KoDbHandleTable::isValid(reinterpret_cast<KoDbStub*>(pageOf(stub) + 1920))); // the page's header
    // 0x42 is the third place of the block 0x40 to 0x47, so the next stub belongs to 0x43 and
    // becomes valid only when that handle is added.
    EXPECT_FALSE(KoDbHandleTable::isValid(stub + 1)); // a slot that was never added
    EXPECT_EQ(add(*table, 0x43), stub + 1);
    EXPECT_TRUE(KoDbHandleTable::isValid(stub + 1));
    EXPECT_FALSE(KoDbHandleTable::isValid(stub + 8)); // the next block of the page, not yet given out
    KoDbStub* high = add(*table, 0x100000042);
    EXPECT_TRUE(KoDbHandleTable::isValid(high));
    EXPECT_FALSE(KoDbHandleTable::isValid(high + 1));
    EXPECT_FALSE(KoDbHandleTable::isValid(nullptr));

    // With false as its second argument the table still hands out stubs, but isValid() does not
    // accept them.
    KoDbHandleTable notLive(nullptr, false);
    EXPECT_FALSE(KoDbHandleTable::isValid(add(notLive, 0x42)));

    table.reset(); // its pages are released; the answer must come from the registry alone
    // From here on stub is only an address and must not be dereferenced.
    EXPECT_FALSE(KoDbHandleTable::isValid(stub));
}

TEST(HandleTable, ManyHandlesInRisingOrderAllResolve)
{
    KoDbHandleTable table(nullptr, true);
    std::vector<KoDbStub*> stubs;
    // 100000 handles go beyond the 65536 that one page can span, so the run crosses that boundary
    // too.
    for (std::uint64_t h = 1; h <= 100000; ++h)
        stubs.push_back(add(table, h));
    // A step of 997 is no multiple of 8, so the samples fall on different places within their
    // blocks. Handle h is at index h - 1 because the run starts at 1.
    for (std::uint64_t h = 1; h <= 100000; h += 997) {
        EXPECT_EQ(table.find(KoDbHandle(h)), stubs[h - 1]);
        EXPECT_EQ(KoDbHandleTable::handleOf(stubs[h - 1]).value(), h);
        EXPECT_TRUE(KoDbHandleTable::isValid(stubs[h - 1]));
    }
    EXPECT_EQ(table.stubCount(), 100000u);
}

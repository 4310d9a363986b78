/*
 * Checks how selection sets add, remove, combine and read back ids, and how one recovers from a
 * memory shortage. The tests fill sets from small integers and compare the order read back.
 * Reading advances a position in the set that rwsel returns to the start.
 */
#include <kodb/database/resbuf/selection_set.h>

#include "support/allocations/counting_allocator.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace {

// The first word of a name is the id times 16, so id 3 goes in as 48 and contents divides it back
// to 3.
void fill(KoDbSSet& set, std::vector<std::int64_t> ids)
{
    for (std::int64_t id : ids) {
        const std::int64_t name[2] = {id * 16, 0};
        set.add(name);
    }
}

std::vector<std::int64_t> contents(KoDbSSet& set)
{
    std::vector<std::int64_t> ids;
    set.rwsel();
    ent_id entry;
    while (set.rdsel(&entry))
        ids.push_back(static_cast<std::int64_t>(entry.id.asValue()) / 16);
    return ids;
}

} // namespace

TEST(SelectionSet, WorksWithoutAFactoryFromTheHost)
{
    kodb::test::TestHost host; // supplies no factory: the library's own set serves
    KoDbSSet set;
    EXPECT_EQ(set.is_empty(), 1);
    fill(set, {1, 2, 1, 3});
    EXPECT_EQ(set.count(), 4);
    // The first of equal ids keeps its place: 1, 2, 1, 3 becomes 1, 2, 3, not 2, 1, 3.
    set.make_unique();
    EXPECT_EQ(contents(set), (std::vector<std::int64_t>{1, 2, 3}));

    ent_id absent;
    absent.id = KoDbObjectId(reinterpret_cast<KoDbStub*>(9 * 16));
    EXPECT_EQ(set.del(&absent), -1);
    EXPECT_EQ(set.in(&absent), 0);
    ent_id end;
    EXPECT_EQ(set.rdsel(&end), 0); // after the last id
    EXPECT_TRUE(end.id.isNull());
}

TEST(SelectionSet, PlusMinusAndCopyCombineInOrder)
{
    kodb::test::TestHost host;
    KoDbSSet a;
    KoDbSSet b;
    fill(a, {1, 2, 2});
    fill(b, {2, 3});
    KoDbSSet sum;
    sum.plus(a, b);
    EXPECT_EQ(contents(sum), (std::vector<std::int64_t>{1, 2, 2, 2, 3}));
    KoDbSSet difference;
    // An id in b cancels one equal id in a, not all of them: {1, 2, 2} minus {2, 3} keeps one 2.
    difference.minus(a, b);
    EXPECT_EQ(contents(difference), (std::vector<std::int64_t>{1, 2}));
    // copy appends to what the set already holds.
    difference.copy(b);
    EXPECT_EQ(contents(difference), (std::vector<std::int64_t>{1, 2, 2, 3}));
}

// A set whose implementation finds no memory lets the shortage out, where its first operation stepped through a null
// implementation; once memory is back the same set works.
TEST(SelectionSet, ASetMadeWhileMemoryStaysShortThrowsAndWorksLater)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbSSet set;
    const ent_id entry{0, KoDbObjectId()};
    {
        kodb::test::ScopedLastingAllocationFault fault(1);
        EXPECT_THROW((void)set.grow(&entry), std::bad_alloc);
    }
    EXPECT_EQ(set.grow(&entry), 0);
    EXPECT_EQ(set.node_count(), 1);
}

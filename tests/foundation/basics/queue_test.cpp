/*
 * Tests a record queue built from a chain of blocks, and a queue of handles and offsets that can
 * be sorted. A subclass counts the live blocks through the allocation hooks, which shows when
 * blocks open, close or change owner. The helpers fill a queue with consecutive integers and read
 * it back without removing anything.
 */
#include <kodb/foundation/basics/queue.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts its blocks, so that tests can see when one opens and closes.
class CountingQueue : public KoDbQueue
{
public:
    CountingQueue(int capacity) : KoDbQueue(sizeof(int), capacity) {}
    // Clearing has to happen here: once the base destructor runs, virtual calls no longer reach
    // this class's freeBlock, and blocks freed then would stay in the count.
    ~CountingQueue() override { clear(); }

    // Blocks alive in all such queues: appending moves blocks from one queue to another.
    static inline int blocks = 0;

protected:
    Block* allocateBlock() override
    {
        Block* block = KoDbQueue::allocateBlock();
        // A failed allocation yields null and is not counted, since no freeBlock would balance it.
        blocks += block ? 1 : 0;
        return block;
    }
    void freeBlock(Block* block) override
    {
        --blocks;
        KoDbQueue::freeBlock(block);
    }
};

// Reads all records in order and leaves them in the queue. A new iterator stands on no record
// until startIter, which the first check confirms.
std::vector<int> contents(const KoDbQueue& queue)
{
    std::vector<int> values;
    KoDbQueueIter iter(queue);
    int value = 0;
    EXPECT_EQ(iter.current(&value), Tarn::eEndOfObject);
    iter.startIter();
    while (iter.current(&value) == Tarn::eOk) {
        values.push_back(value);
        if (iter.next() != Tarn::eOk)
            break;
    }
    return values;
}

// A failed assertion returns from this helper only; the calling test goes on.
void fill(KoDbQueue& queue, int first, int count)
{
    for (int value = first; value < first + count; ++value)
        ASSERT_EQ(queue.enqueue(&value), Tarn::eOk);
}

} // namespace

TEST(KoDbQueue, BlocksHoldOneRecordLessThanTheirCapacity)
{
    CountingQueue queue(10);
    fill(queue, 0, 9);
    EXPECT_EQ(CountingQueue::blocks, 1);
    fill(queue, 9, 1);
    EXPECT_EQ(CountingQueue::blocks, 2);
    // Eight removals leave one record in the first block. The ninth empties it and frees it at
    // once, so only the value 9 in the second block remains.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(queue.dequeue(), Tarn::eOk);
    EXPECT_EQ(CountingQueue::blocks, 2);
    ASSERT_EQ(queue.dequeue(), Tarn::eOk);
    EXPECT_EQ(CountingQueue::blocks, 1);
    EXPECT_EQ(contents(queue), std::vector<int>{9});
    ASSERT_EQ(queue.dequeue(), Tarn::eOk);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(CountingQueue::blocks, 0);
    EXPECT_EQ(queue.dequeue(), Tarn::eOutOfRange);

    // The ring wraps: records go in and out many times over within one block.
    for (int value = 0; value < 50; ++value) {
        // Two records go in and one comes out, so each round leaves one more: 50 after 50 rounds.
        ASSERT_EQ(queue.enqueue(&value), Tarn::eOk);
        ASSERT_EQ(queue.enqueue(&value), Tarn::eOk);
        ASSERT_EQ(queue.dequeue(), Tarn::eOk);
    }
    EXPECT_EQ(contents(queue).size(), 50u);

    // The first queue still holds blocks at this point, so the check compares with this count and
    // not with zero.
    const int before = CountingQueue::blocks;
    CountingQueue tiny(1);
    int value = 1;
    // A capacity of one leaves room for no record, so the call is refused and no block stays
    // behind.
    EXPECT_EQ(tiny.enqueue(&value), Tarn::eBufferTooSmall);
    EXPECT_EQ(CountingQueue::blocks, before);
}

TEST(KoDbQueue, AppendingCompactsToTheFillRatio)
{
    CountingQueue target(10);
    fill(target, 0, 10); // one full block and one ninth of the next
    CountingQueue source(10);
    fill(source, 100, 20);
    // Ten records take two blocks (9 + 1) and twenty take three (9 + 9 + 2).
    EXPECT_EQ(CountingQueue::blocks, 5);
    // Taking four records out leaves the source with 5 + 9 + 2, so none of its blocks is emptied
    // and the total stays at five.
    ASSERT_EQ(target.enqueue(source, 0.5), Tarn::eOk);
    EXPECT_TRUE(source.isEmpty());
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back(i);
    for (int i = 100; i < 120; ++i)
        expected.push_back(i);
    EXPECT_EQ(contents(target), expected);
    // Four records moved into the second block, which is then 5/9 full; the source's blocks follow it.
    EXPECT_EQ(CountingQueue::blocks, 5);

    CountingQueue packed(4);
    fill(packed, 0, 1);
    CountingQueue more(4);
    fill(more, 1, 8);
    ASSERT_EQ(packed.enqueue(more, 1.0), Tarn::eOk);
    EXPECT_EQ(contents(packed), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Blocks of capacity 4 hold three records, so six removals cross block boundaries and show
    // that the joined chain can also be consumed.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(packed.dequeue(), Tarn::eOk);
    EXPECT_EQ(contents(packed), (std::vector<int>{6, 7, 8}));

    CountingQueue empty(4);
    CountingQueue taken(4);
    fill(taken, 7, 2);
    ASSERT_EQ(empty.enqueue(taken, 0.0), Tarn::eOk);
    EXPECT_EQ(contents(empty), (std::vector<int>{7, 8}));

    KoDbQueue wide(8, 4);
    // The record sizes differ, 8 bytes against an int, so the append is refused and the source
    // keeps its records.
    EXPECT_EQ(wide.enqueue(empty, 0.0), Tarn::eInvalidInput);
    EXPECT_FALSE(empty.isEmpty());
}

TEST(IdOffsetQueue, SortsByHandle)
{
    IdOffsetQueue queue(4);
    int stubs[6] = {};
    // The last handle has the smallest low 32 bits, so comparing truncated handles would put it
    // first. The repeated 0x5 tests stability.
    const std::uint64_t handles[6] = {0x300, 0x5, 0x102, 0x5, 0x1000000000000001ULL, 0xFF};
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(queue.enqueue(&stubs[i], handles[i], 1000 + i), Tarn::eOk);
    // The lambdas capture nothing, so the counter has to be static; the assignment resets it if
    // the test runs again in the same process.
    static int cleared;
    cleared = 0;
    queue.sortByHandle([](void* stub) {
        ++cleared;
        *static_cast<int*>(stub) = 1;
    });
    EXPECT_EQ(cleared, 6);
    std::vector<std::uint64_t> order;
    std::vector<std::uint64_t> offsets;
    for (const IdOffsetRecord* record = queue.firstSorted(); record; record = IdOffsetQueue::nextSorted(record)) {
        order.push_back(record->handle);
        offsets.push_back(record->offset);
    }
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0x5, 0x5, 0xFF, 0x102, 0x300, 0x1000000000000001ULL}));
    EXPECT_EQ(offsets[0], 1001u); // equal handles keep their order
    EXPECT_EQ(offsets[1], 1003u);
    // Sorting a second time calls back for no stub, so the count stays at six, and the order
    // holds.
    queue.sortByHandle([](void*) { ++cleared; });
    EXPECT_EQ(cleared, 6);
    EXPECT_EQ(queue.firstSorted()->handle, 0x5u);
}

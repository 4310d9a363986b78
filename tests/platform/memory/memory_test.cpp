#include <kodb/platform/memory/heap.h>
#include <kodb/platform/memory/virtual_memory.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace kodb::platform;

namespace {

TEST(VirtualMemoryTest, ReserveCommitDecommitRelease)
{
    const std::size_t page = memoryPageSize();
    ASSERT_GT(page, 0u);
    EXPECT_EQ(reservationGranularity(), 65536u);
    auto* base = static_cast<unsigned char*>(reserveMemory(4 * page));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % page, 0u);

    ASSERT_TRUE(commitMemory(base + 10, 2 * page)); // touches three pages
    EXPECT_EQ(base[0], 0);
    base[0] = 7;
    base[3 * page - 1] = 9;
    ASSERT_TRUE(commitMemory(base, page));
    EXPECT_EQ(base[0], 7) << "committing again keeps the bytes";

    ASSERT_TRUE(decommitMemory(base, page));
    ASSERT_TRUE(commitMemory(base, page));
    EXPECT_EQ(base[0], 0) << "a page decommitted comes back as zeros";
    EXPECT_EQ(base[3 * page - 1], 9);
    EXPECT_FALSE(commitMemory(nullptr, page));
    EXPECT_FALSE(commitMemory(base, 0));
    releaseMemory(base, 4 * page);
    EXPECT_EQ(reserveMemory(0), nullptr);
}

TEST(VirtualMemoryTest, LargeBlocksComeInWholeUnitsAndKeepTheirBytesAsTheyGrow)
{
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    std::size_t bytes = 3 << 20;
    auto* block = static_cast<unsigned char*>(mapLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes, 2 * kHuge);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHuge, 0u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[bytes - 1], 0);
    for (std::size_t at = 0; at < bytes; at += 4096)
        block[at] = static_cast<unsigned char>(at >> 12);
    std::size_t grown = 9 << 20;
    auto* moved = static_cast<unsigned char*>(growLargeBlock(block, bytes, grown));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(grown, 5 * kHuge);
    for (std::size_t at = 0; at < bytes; at += 4096)
        ASSERT_EQ(moved[at], static_cast<unsigned char>(at >> 12)) << at;
    moved[grown - 1] = 1; // the new room is there to write
    unmapLargeBlock(moved, grown);
    std::size_t none = 0;
    EXPECT_EQ(mapLargeBlock(none), nullptr);
}

// The pages of [block, block + bytes) that are in memory.
std::size_t residentPages(void* block, std::size_t bytes)
{
    const std::size_t page = memoryPageSize();
    std::vector<unsigned char> states((bytes + page - 1) / page);
    if (::mincore(block, bytes, states.data()) != 0)
        return 0;
    return static_cast<std::size_t>(std::count_if(states.begin(), states.end(), [](unsigned char s) { return s & 1; }));
}

// Waits up to ten seconds until at least the given number of the block's pages are in memory.
bool waitForResidentPages(void* block, std::size_t bytes, std::size_t pages)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (residentPages(block, bytes) < pages) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(VirtualMemoryTest, BlocksMappedInTheBackgroundComeWholeAndZeroWhileTheirUserFillsThem)
{
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    std::size_t bytes = 7 << 20;
    auto* block = static_cast<unsigned char*>(mapLargeBlockInBackground(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes, 4 * kHuge);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHuge, 0u);
    // The first half is filled at once, beside the thread that maps the pages; the second is left to it.
    for (std::size_t at = 0; at < bytes / 2; at += 64)
        block[at] = static_cast<unsigned char>(at >> 6 | 1);
    EXPECT_TRUE(waitForResidentPages(block, bytes, bytes / memoryPageSize())) << "every page comes";
    for (std::size_t at = 0; at < bytes; at += 64)
        ASSERT_EQ(block[at], at < bytes / 2 ? static_cast<unsigned char>(at >> 6 | 1) : 0) << at;
    unmapLargeBlockInBackground(block, bytes);
    std::size_t none = 0;
    EXPECT_EQ(mapLargeBlockInBackground(none), nullptr);
}

TEST(VirtualMemoryTest, WhileTheThreadIsBusyTheCallerMapsWhatItNeedsItself)
{
    const std::size_t page = memoryPageSize();
    // A large block keeps the thread busy for a while.
    std::size_t busyBytes = std::size_t{256} << 20;
    void* busy = mapLargeBlockInBackground(busyBytes);
    ASSERT_NE(busy, nullptr);
    ASSERT_TRUE(waitForResidentPages(busy, busyBytes, (1 << 20) / page));

    // The next block waits for the thread; filling it maps the pages just ahead of the filling at once.
    std::size_t bytes = 4 << 20;
    auto* block = static_cast<unsigned char*>(mapLargeBlockInBackground(bytes));
    ASSERT_NE(block, nullptr);
    PagesAhead ahead;
    ahead.start(block, bytes);
    constexpr std::size_t kFilled = 1 << 20;
    unsigned char* stop = ahead.nextStop(block, block + bytes, 64);
    for (std::size_t at = 0; at < kFilled; at += 64) {
        if (block + at == stop)
            stop = ahead.nextStop(block + at, block + bytes, 64);
        ASSERT_GT(stop, block + at);
        block[at] = 1;
    }
    EXPECT_EQ(residentPages(block + kFilled, PagesAhead::kLead / 2), PagesAhead::kLead / 2 / page);

    // With a block waiting already, another is mapped whole before it is given.
    std::size_t wholeBytes = 2 << 20;
    void* whole = mapLargeBlockInBackground(wholeBytes);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(residentPages(whole, wholeBytes), wholeBytes / page);

    unmapLargeBlockInBackground(whole, wholeBytes);
    unmapLargeBlockInBackground(block, bytes);
    unmapLargeBlockInBackground(busy, busyBytes);
}

TEST(VirtualMemoryTest, NoPageIsMappedInTheRoomOfABlockGivenBack)
{
    constexpr std::size_t kBytes = std::size_t{64} << 20;
    for (int round = 0; round < 4; ++round) {
        std::size_t bytes = kBytes;
        void* block = mapLargeBlockInBackground(bytes);
        ASSERT_NE(block, nullptr);
        unmapLargeBlockInBackground(block, bytes);
        // Another mapping takes the room at once, as the system may give it to anyone.
        void* again =
            ::mmap(block, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (again == MAP_FAILED)
            continue;
        ASSERT_EQ(again, block);
        // The blocks are mapped in turn: once a later one is whole, the thread is past the one given back.
        std::size_t laterBytes = 4 << 20;
        void* later = mapLargeBlockInBackground(laterBytes);
        ASSERT_NE(later, nullptr);
        ASSERT_TRUE(waitForResidentPages(later, laterBytes, laterBytes / memoryPageSize()));
        EXPECT_EQ(residentPages(again, bytes), 0u) << "round " << round;
        unmapLargeBlockInBackground(later, laterBytes);
        ::munmap(again, bytes);
    }
}

TEST(VirtualMemoryTest, AForkedProcessMapsItsOwnBlocksAndGivesBackWhatItInherited)
{
    constexpr std::size_t kBytes = std::size_t{64} << 20;
    std::size_t bytes = kBytes;
    void* block = mapLargeBlockInBackground(bytes);
    ASSERT_NE(block, nullptr);
    // Forked while the thread maps the block: the child has no such thread.
    ASSERT_TRUE(waitForResidentPages(block, bytes, (1 << 20) / memoryPageSize()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unmapLargeBlockInBackground(block, bytes);
        std::size_t own = 4 << 20;
        void* mine = mapLargeBlockInBackground(own);
        const bool whole = mine && residentPages(mine, own) == own / memoryPageSize();
        unmapLargeBlockInBackground(mine, own);
        _exit(whole ? 0 : 1);
    }
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the child waits for a thread it does not have";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child maps its own blocks whole at once";
    unmapLargeBlockInBackground(block, bytes);
}

// The exit code of a child that ends within the given time; -1, the child killed, when it does not.
int exitCodeWithin(pid_t child, std::chrono::seconds limit)
{
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each round is a process of its own, in which no block was mapped in the background and the process heap was not
// made before: threads make the heap and map the first blocks while another forks at once, and the child uses the
// heap and maps and gives back blocks of its own.
TEST(VirtualMemoryTest, AProcessForkedWhileAnotherThreadMapsTheFirstBlockMapsItsOwn)
{
    if (std::getenv("KODB_FIRST_BLOCK_FORK")) {
        std::vector<std::thread> first;
        for (int at = 0; at < 4; ++at)
            first.emplace_back([] {
                Heap::processHeap().free(Heap::processHeap().allocate(16));
                std::size_t bytes = 2 << 20;
                unmapLargeBlockInBackground(mapLargeBlockInBackground(bytes), bytes);
            });
        const pid_t child = fork();
        if (child == 0) {
            Heap::processHeap().free(Heap::processHeap().allocate(16));
            std::size_t bytes = 4 << 20;
            auto* mine = static_cast<unsigned char*>(mapLargeBlockInBackground(bytes));
            if (mine)
                std::memset(mine, 1, bytes);
            unmapLargeBlockInBackground(mine, bytes);
            _exit(mine ? 0 : 1);
        }
        for (std::thread& thread : first)
            thread.join();
        std::_Exit(child > 0 ? exitCodeWithin(child, std::chrono::seconds(5)) & 0xff : 2);
    }
    const std::string filter =
        "--gtest_filter=" + std::string(testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
        testing::UnitTest::GetInstance()->current_test_info()->name();
    for (int round = 0; round < 40; ++round) {
        const pid_t process = fork();
        ASSERT_GE(process, 0);
        if (process == 0) {
            ::setenv("KODB_FIRST_BLOCK_FORK", "1", 1);
            ::execl("/proc/self/exe", "memory_test", filter.c_str(), static_cast<char*>(nullptr));
            _exit(3);
        }
        ASSERT_EQ(exitCodeWithin(process, std::chrono::seconds(20)), 0)
            << "round " << round << ": the child waits on what another thread held";
    }
}

TEST(HeapTest, BlocksGrowKeepTheirBytesAndEndWithTheHeap)
{
    Heap heap;
    auto* block = static_cast<unsigned char*>(heap.allocate(16, true));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(block[15], 0);
    std::memcpy(block, "0123456789abcdef", 16);
    block = static_cast<unsigned char*>(heap.reallocate(block, 64, true));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, "0123456789abcdef", 16), 0);
    EXPECT_EQ(block[63], 0);
    EXPECT_EQ(heap.sizeOf(block), 64u);
    EXPECT_NE(heap.allocate(0), nullptr);
    EXPECT_EQ(heap.blockCount(), 2u);
    heap.free(block);
    heap.free(nullptr);
    EXPECT_EQ(heap.blockCount(), 1u); // the heap frees the last block itself
    EXPECT_EQ(heap.allocate(SIZE_MAX - 4), nullptr);
}

TEST(HeapTest, ThreadsShareOneHeap)
{
    Heap& heap = Heap::processHeap();
    const std::size_t before = heap.blockCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&heap] {
            std::vector<void*> blocks;
            for (int i = 0; i < 1000; ++i)
                blocks.push_back(heap.allocate(static_cast<std::size_t>(i % 50)));
            for (void* block : blocks)
                heap.free(block);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(heap.blockCount(), before);
}

// A child forked while other threads allocate and free in a loop, one of them holding a heap's lock at the fork,
// takes and gives back blocks of the same heaps at once.
TEST(HeapTest, AProcessForkedWhileOtherThreadsUseTheHeapsUsesThem)
{
    Heap own;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (Heap* heap : {&Heap::processHeap(), &own})
        threads.emplace_back([heap, &stop] {
            while (!stop.load(std::memory_order_relaxed))
                heap->free(heap->reallocate(heap->allocate(24), 40));
        });
    int hung = -1;
    for (int round = 0; round < 100 && hung < 0; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Heap::processHeap().free(Heap::processHeap().allocate(16));
            own.free(own.allocate(16));
            Heap another;
            another.free(another.allocate(16));
            _exit(0);
        }
        if (exitCodeWithin(child, std::chrono::seconds(10)) != 0)
            hung = round;
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(hung, -1) << "the child waits on a heap's lock that a thread it does not have held";
}

TEST(FixedSizeHeapTest, BlocksAreDistinctReusedAndCleared)
{
    FixedSizeHeap heap(20, 4);
    EXPECT_EQ(heap.blockSize() % alignof(std::max_align_t), 0u);
    EXPECT_GE(heap.blockSize(), 20u);
    std::set<void*> blocks;
    for (int i = 0; i < 10; ++i) { // more than two pages
        void* block = heap.allocate();
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, heap.blockSize());
        blocks.insert(block);
    }
    EXPECT_EQ(blocks.size(), 10u);
    EXPECT_EQ(heap.blocksInUse(), 10u);
    void* first = *blocks.begin();
    heap.free(first);
    EXPECT_EQ(heap.blocksInUse(), 9u);
    void* again = heap.allocate();
    ASSERT_NE(again, nullptr);
    heap.clear();
    EXPECT_EQ(heap.blocksInUse(), 0u);
    EXPECT_NE(heap.allocate(), nullptr);
}

// A heap asked for less alignment than any type needs rounds its blocks up only to that: blocks of 152 bytes at
// 8 lie 152 bytes apart; an alignment below a pointer's is taken as a pointer's.
TEST(FixedSizeHeapTest, BlocksKeepTheAlignmentAskedFor)
{
    struct Case
    {
        std::size_t size, alignment, block;
    };
    for (const Case& c : {Case{152, 8, 152}, Case{152, 16, 160}, Case{20, 4, 24}, Case{20, 0, 24}, Case{48, 8, 48}}) {
        SCOPED_TRACE(c.size * 1000 + c.alignment);
        FixedSizeHeap heap(c.size, 16, c.alignment);
        EXPECT_EQ(heap.blockSize(), c.block);
        const std::size_t alignment = std::max(c.alignment, sizeof(void*));
        auto* first = static_cast<unsigned char*>(heap.allocate());
        auto* second = static_cast<unsigned char*>(heap.allocate());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % alignment, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % alignment, 0u);
        std::memset(first, 1, heap.blockSize());
        std::memset(second, 2, heap.blockSize());
        EXPECT_EQ(first[heap.blockSize() - 1], 1);
#ifndef KODB_SANITIZED
        EXPECT_EQ(static_cast<std::size_t>(second - first), c.block);
#endif
    }
}

TEST(FixedSizeHeapTest, GrowingPagesKeepBlocksApartAndAligned)
{
    // Enough 48-byte blocks to fill the growing pages and several of the largest ones.
    FixedSizeHeap heap(48);
    constexpr std::size_t kCount = 150000;
    std::vector<unsigned char*> blocks;
    for (std::size_t i = 0; i < kCount; ++i) {
        auto* block = static_cast<unsigned char*>(heap.allocate());
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
        std::memset(block, static_cast<int>(i & 0xFF), heap.blockSize());
        blocks.push_back(block);
    }
    std::vector<unsigned char*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(sorted[i] - sorted[i - 1], static_cast<std::ptrdiff_t>(heap.blockSize()));
    for (std::size_t i = 0; i < kCount; ++i)
        ASSERT_EQ(blocks[i][heap.blockSize() - 1], static_cast<unsigned char>(i & 0xFF)) << i;
    // Blocks given back are handed out again before new ones are cut (built for the sanitizers, each block is the
    // allocator's own, so no block comes back).
    const std::set<void*> given(blocks.begin(), blocks.begin() + 1000);
    for (std::size_t i = 0; i < 1000; ++i)
        heap.free(blocks[i]);
    for (std::size_t i = 0; i < 1000; ++i) {
        void* block = heap.allocate();
        ASSERT_NE(block, nullptr);
#ifndef KODB_SANITIZED
        EXPECT_TRUE(given.count(block));
#endif
    }
    EXPECT_EQ(heap.blocksInUse(), kCount);
    heap.clear();
    EXPECT_EQ(heap.blocksInUse(), 0u);
    EXPECT_NE(heap.allocate(), nullptr);
}

} // namespace

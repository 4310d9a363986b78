#include <kodb/storage/files/vmem.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct HeapGuard
{
    vmem::Heap* heap = vmem::createHeap();
    ~HeapGuard() { vmem::destroyHeap(heap); }
};

// Whether the system still maps the page that holds an address.
bool mapped(void* p)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    return ::mincore(reinterpret_cast<void*>(std::uintptr_t(p) / page * page), 1, &resident) == 0;
}

} // namespace

TEST(Vmem, SizesOfSmallSlotsAndLargeBlocks)
{
    HeapGuard g;
    ASSERT_NE(g.heap, nullptr);
    vmem::Heap& h = *g.heap;
    struct Case
    {
        std::size_t request, usable;
    } cases[] = {{5, 8}, {0, 8}, {512, 512}, {1024, 1024}, {513, 520}, {600, 600}, {601, 608}, {1023, 1024}};
    for (const auto& c : cases) {
        void* p = h.alloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(h.msize(p), c.usable) << c.request;
        h.free(p);
    }
    int local = 0;
    EXPECT_EQ(h.msize(&local), 0u);
    h.free(&local); // foreign: ignored
    EXPECT_EQ(h.alloc(std::size_t(0x7FFFFFFFFFFEFFFFull)), nullptr);
    EXPECT_EQ(h.calloc(std::size_t(1) << 40, std::size_t(1) << 40), nullptr);
    auto* zeros = static_cast<unsigned char*>(h.calloc(100, 7));
    ASSERT_NE(zeros, nullptr);
    EXPECT_TRUE(std::all_of(zeros, zeros + 700, [](unsigned char b) { return b == 0; }));
}

TEST(Vmem, RandomUseKeepsEveryBlocksBytes)
{
    HeapGuard g;
    vmem::Heap& h = *g.heap;
    std::mt19937 random(12);
    struct Live
    {
        unsigned char* p;
        std::size_t n;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step) {
        const int action = int(random() % 10);
        if (action < 5 || live.empty()) {
            const std::size_t n = random() % 4 == 0 ? random() % 300000 : random() % 1100;
            auto* p = static_cast<unsigned char*>(h.alloc(n));
            ASSERT_NE(p, nullptr);
            const unsigned char fill = static_cast<unsigned char>(random());
            std::memset(p, fill, n);
            live.push_back({p, n, fill});
        } else {
            const std::size_t i = random() % live.size();
            Live& l = live[i];
            ASSERT_TRUE(std::all_of(l.p, l.p + l.n, [&](unsigned char b) { return b == l.fill; }));
            if (action < 7) {
                const std::size_t n = random() % 2000;
                auto* p = static_cast<unsigned char*>(h.realloc(l.p, n));
                if (n == 0) {
                    live.erase(live.begin() + std::ptrdiff_t(i));
                    continue;
                }
                ASSERT_NE(p, nullptr);
                ASSERT_TRUE(std::all_of(p, p + std::min(n, l.n), [&](unsigned char b) { return b == l.fill; }));
                std::memset(p, l.fill, n);
                l.p = p, l.n = n;
            } else {
                h.free(l.p);
                live.erase(live.begin() + std::ptrdiff_t(i));
            }
        }
    }
}

TEST(Vmem, DisabledFreesKeepTheMemory)
{
    HeapGuard g;
    vmem::Heap& h = *g.heap;
    auto* p = static_cast<char*>(h.alloc(100));
    std::strcpy(p, "kept");
    EXPECT_TRUE(h.enableFree(false));
    h.free(p);
    auto* q = static_cast<char*>(h.realloc(p, 200));
    EXPECT_STREQ(p, "kept");
    EXPECT_STREQ(q, "kept");
    EXPECT_FALSE(h.enableFree(true));
    EXPECT_TRUE(h.enableLazyCommit(false));
    void* full = h.alloc(64);
    EXPECT_NE(full, nullptr);
    EXPECT_EQ(h.sync(), 0);
}

// A free block that a request leaves less than 256 bytes of goes whole; a larger rest is split off and serves the
// next request that fits it best.
TEST(Vmem, LargeBlocksSplitOnlyForARestOf256Bytes)
{
    HeapGuard g;
    vmem::Heap& h = *g.heap;
    auto* block = static_cast<unsigned char*>(h.alloc(2000)); // a block of 2016 bytes
    void* after = h.alloc(600);                               // keeps the block from merging with the rest
    ASSERT_NE(block, nullptr);
    ASSERT_NE(after, nullptr);
    h.free(block);
    void* whole = h.alloc(1900); // 1920 needed: 96 left over stay with it
    EXPECT_EQ(whole, block);
    EXPECT_EQ(h.msize(whole), 2000u);
    h.free(whole);
    void* cut = h.alloc(1700); // 1720 needed: a rest of 296 bytes becomes a free block
    EXPECT_EQ(cut, block);
    EXPECT_EQ(h.msize(cut), 1704u);
    EXPECT_EQ(h.allocLarge(200), block + 1720); // the rest's header follows the 1720 bytes
}

// A large region goes back to the system when its last block is freed; the heap's first region stays.
TEST(Vmem, FreeingARegionsLastBlockReturnsItToTheSystem)
{
    HeapGuard g;
    vmem::Heap& h = *g.heap;
    void* inFirst = h.alloc(600);
    auto* big = static_cast<unsigned char*>(h.alloc(100000)); // a region of 128 KiB of its own
    auto* neighbour = static_cast<unsigned char*>(h.alloc(20000));
    ASSERT_TRUE(inFirst && big && neighbour);
    EXPECT_EQ(neighbour, big + h.msize(big) + 16); // the region's rest fits it best
    h.free(big);
    EXPECT_TRUE(mapped(big));
    h.free(neighbour);
    EXPECT_FALSE(mapped(big));
    EXPECT_EQ(h.msize(big), 0u);
    h.free(inFirst);
    EXPECT_TRUE(mapped(inFirst));
    EXPECT_NE(h.alloc(600), nullptr);
}

// A child forked while another thread allocates and frees in a loop, holding the heap's lock at the fork, takes and
// gives back blocks of the same heap at once.
TEST(Vmem, AProcessForkedWhileAnotherThreadUsesTheHeapUsesIt)
{
    HeapGuard g;
    ASSERT_NE(g.heap, nullptr);
    vmem::Heap& h = *g.heap;
    std::atomic<bool> stop{false};
    std::thread user([&] {
        for (std::size_t at = 0; !stop.load(std::memory_order_relaxed); ++at)
            h.free(h.alloc(at % 2 ? 24 : 2000));
    });
    int hung = -1;
    for (int round = 0; round < 100 && hung < 0; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            h.free(h.alloc(16));
            h.free(h.alloc(4000));
            _exit(0);
        }
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            hung = round;
        }
    }
    stop = true;
    user.join();
    EXPECT_EQ(hung, -1) << "the child waits on the heap's lock that a thread it does not have held";
}

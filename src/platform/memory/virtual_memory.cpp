#include <kodb/platform/memory/virtual_memory.h>
#include <kodb/platform/system/fork_handlers.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace kodb::platform {

namespace {

constexpr std::size_t kGranularity = 64 * 1024;

std::size_t roundUp(std::size_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// The pages that [address, address + bytes) touches.
bool pagesOf(void* address, std::size_t bytes, void*& first, std::size_t& length)
{
    if (!address || bytes == 0)
        return false;
    const std::size_t page = memoryPageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(address) / page * page;
    const auto end = roundUp(reinterpret_cast<std::uintptr_t>(address) + bytes, page);
    first = reinterpret_cast<void*>(start);
    length = end - start;
    return true;
}

// Thread rule: zero until first asked, then the system's page size; threads that ask at once each store the same
// value. Not a function static: a process forked while another thread asks for the first time would wait for ever
// on the static's guard, which that thread holds and the child does not have.
std::atomic<std::size_t> gPageSize{0};

} // namespace

std::size_t memoryPageSize()
{
    std::size_t size = gPageSize.load(std::memory_order_relaxed);
    if (size == 0) {
        size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        gPageSize.store(size, std::memory_order_relaxed);
    }
    return size;
}

std::size_t reservationGranularity()
{
    return kGranularity;
}

void* reserveMemory(std::size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - kGranularity)
        return nullptr;
    void* address =
        ::mmap(nullptr, roundUp(bytes, kGranularity), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

bool commitMemory(void* address, std::size_t bytes)
{
    void* first = nullptr;
    std::size_t length = 0;
    return pagesOf(address, bytes, first, length) && ::mprotect(first, length, PROT_READ | PROT_WRITE) == 0;
}

bool decommitMemory(void* address, std::size_t bytes)
{
    void* first = nullptr;
    std::size_t length = 0;
    if (!pagesOf(address, bytes, first, length))
        return false;
    // Dropping the pages makes them read as zeros when they are committed again.
    return ::madvise(first, length, MADV_DONTNEED) == 0 && ::mprotect(first, length, PROT_NONE) == 0;
}

namespace {

// The unit of large blocks: the system's huge page, which also suits its page tables.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A block of whole huge pages, starting on one; null when there is no room.
char* mapAligned(std::size_t size)
{
    void* mapping = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start)
        ::munmap(mapping, aligned - start);
    if (const std::uintptr_t end = aligned + size; end < start + size + kHugePage)
        ::munmap(reinterpret_cast<void*>(end), start + size + kHugePage - end);
    return reinterpret_cast<char*>(aligned);
}

// Only a saving: where the system cannot map the pages ahead, they come one by one as they are touched.
void mapPagesNow(char* start, std::size_t bytes)
{
    (void)::madvise(start, bytes, MADV_POPULATE_WRITE);
}

#if defined(__x86_64__)
// Whether pages can be mapped from another thread without holding up the caller's own changes of its address space:
// the system's advice to map them holds the process's map lock while it works, and a thread of the caller's that
// maps or frees memory meanwhile waits for it, the longer when the machine is busy; a fault taken by touching a page
// locks only the mapping it lies in, which no other thread changes.
constexpr bool kTouchesPages = true;

// Takes the page's write fault, leaving its bytes as they are even while the block's user writes them: a locked
// read-modify-write of one byte that adds nothing.
void touchPage(char* page)
{
    asm volatile("lock orb $0, (%0)" : : "r"(page) : "memory");
}
#else
constexpr bool kTouchesPages = false;

void touchPage(char*) {}
#endif

// The guard pages on each side of a block mapped in the background: they keep the system from merging its mapping
// with a neighbour that another thread may change while pages of the block are being mapped.
std::size_t guardBytes()
{
    return memoryPageSize();
}

// The pages of a block mapped in the background that its caller maps itself, so that the mapping thread starts
// ahead of the first touches; and the piece the thread maps in one step, so that a block given back meanwhile waits
// for no more than one piece.
constexpr std::size_t kMappedByCaller = 64 * 1024;
constexpr std::size_t kPiece = 64 * 1024;
// Blocks waiting for the mapping thread; a caller that finds no room maps its block itself.
constexpr std::size_t kQueued = 16;

struct Range
{
    char* start = nullptr;
    std::size_t bytes = 0;

    bool meets(const char* first, std::size_t length) const
    {
        return bytes != 0 && start < first + length && first < start + bytes;
    }
};

// The thread that maps the pages of large blocks while their callers begin to fill them. Thread rule: every field
// is guarded by `lock`. The thread maps a piece with the lock released and names it in `piece` meanwhile; a caller
// that gives a block back first takes the block out of the queue and out of `rest`, then waits while `piece` lies
// in it, so that no page is mapped in the room once the block is gone. A process forked from this one has no such
// thread: its callers map their pages themselves.
struct Mapper
{
    std::mutex lock;
    std::condition_variable wake, pieceDone;
    Range queue[kQueued];
    std::size_t first = 0, count = 0;
    Range rest;  ///< what the thread has still to map of the block it took
    Range piece; ///< what it maps now, the lock released
    std::thread thread;
    bool running = false;
    bool closed = false; ///< the library is going, the start of the thread failed, or this is a forked process

    void run()
    {
        std::unique_lock guard(lock);
        for (;;) {
            if (rest.bytes == 0) {
                wake.wait(guard, [this] { return closed || count != 0; });
                if (closed)
                    return;
                rest = queue[first];
                first = (first + 1) % kQueued;
                --count;
            }
            if (closed)
                return;
            piece = {rest.start, std::min(rest.bytes, kPiece)};
            rest.start += piece.bytes;
            rest.bytes -= piece.bytes;
            guard.unlock();
            for (std::size_t at = 0; at < piece.bytes; at += memoryPageSize())
                touchPage(piece.start + at);
            guard.lock();
            piece = {};
            pieceDone.notify_all();
        }
    }

    // Queues a range for the thread, starting it first if need be; false when it cannot take it.
    bool take(char* start, std::size_t bytes)
    {
        {
            std::lock_guard guard(lock);
            // A block still waiting means the thread runs late, as on a busy machine: the caller does better alone.
            if (closed || count != 0 || (!running && !start_()))
                return false;
            queue[(first + count) % kQueued] = {start, bytes};
            ++count;
        }
        wake.notify_one();
        return true;
    }

    // Takes out of the thread's work what it has not reached of [block, end) below upTo, for the caller to map.
    Range takeBack(const char* block, const char* end, const char* upTo)
    {
        std::lock_guard guard(lock);
        const auto length = static_cast<std::size_t>(end - block);
        Range* waiting = rest.meets(block, length) ? &rest : nullptr;
        for (std::size_t at = 0; !waiting && at < count; ++at)
            if (Range& range = queue[(first + at) % kQueued]; range.meets(block, length))
                waiting = &range;
        if (!waiting || waiting->start >= upTo)
            return {};
        const Range taken{waiting->start, std::min(static_cast<std::size_t>(upTo - waiting->start), waiting->bytes)};
        waiting->start += taken.bytes;
        waiting->bytes -= taken.bytes;
        return taken;
    }

    // Makes sure that nothing of a block is mapped once the caller goes on.
    void forget(const char* start, std::size_t bytes)
    {
        std::unique_lock guard(lock);
        std::size_t kept = 0;
        for (std::size_t at = 0; at < count; ++at) {
            const Range range = queue[(first + at) % kQueued];
            if (!range.meets(start, bytes))
                queue[(first + kept++) % kQueued] = range;
        }
        count = kept;
        if (rest.meets(start, bytes))
            rest = {};
        pieceDone.wait(guard, [&] { return !piece.meets(start, bytes); });
    }

    // Under the lock.
    bool start_();
    void stop();
};

// Thread rule: set once, by the first call of mapper(), and never destroyed; the fields follow Mapper's rule.
std::atomic<Mapper*> gMapper{nullptr};
pthread_once_t gMapperMade = PTHREAD_ONCE_INIT;

// The child has no mapping thread, and none of the parent's other threads, one of which may have held the lock when
// the process forked: the lock is made anew, as no thread of the child holds it, and every field the child reads
// is set again, so that what a thread left half written does not matter. The fork does not take the lock before:
// the object heaps' callers ask the mapper for pages under a lock of their own that the fork takes, and a fork that
// held the mapper's lock first would wait for ever on theirs.
void forgetThreadAfterFork()
{
    Mapper* the = gMapper.load(std::memory_order_acquire);
    if (!the)
        return;
    new (&the->lock) std::mutex;
    new (&the->wake) std::condition_variable;
    new (&the->pieceDone) std::condition_variable;
    the->running = false;
    the->closed = true;
    the->count = 0;
    the->rest = the->piece = {};
}

// The child's handler is added as the library loads, before another thread can make the mapper: a handler added
// while another thread forks would not run in that fork's child, which would find the mapper as a thread it does not
// have left it.
[[maybe_unused]] const bool gChildForgetsMapper = addForkHandlers(nullptr, nullptr, forgetThreadAfterFork);

// Without the child's handler there is no mapper, and callers map their blocks themselves.
void makeMapper()
{
    if (gChildForgetsMapper)
        gMapper.store(new (std::nothrow) Mapper, std::memory_order_release);
}

// Made on first use; null when there is no room for it. A once-call rather than a function static: a process
// forked while another thread makes the mapper makes its own, where it would wait for ever on the static's guard.
Mapper* mapper()
{
    (void)::pthread_once(&gMapperMade, makeMapper);
    return gMapper.load(std::memory_order_acquire);
}

// What a block given back must wait for: nothing when no block was ever mapped in the background.
void forgetBackgroundMapping(const void* block, std::size_t bytes)
{
    if (Mapper* the = gMapper.load(std::memory_order_acquire))
        the->forget(static_cast<const char*>(block), bytes);
}

// Ends the mapping thread when the library goes (at the end of the process, or when it is unloaded), before the
// code the thread runs is gone.
struct MapperEnd
{
    ~MapperEnd() { gMapper.load(std::memory_order_acquire)->stop(); }
};

bool Mapper::start_()
{
    if (running)
        return true;
    static MapperEnd end;
    // The thread takes no signals: they stay the host's threads' to handle.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        thread = std::thread([this] { run(); });
        running = true;
    } catch (const std::system_error&) {
        closed = true;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return running;
}

void Mapper::stop()
{
    {
        std::lock_guard guard(lock);
        closed = true;
        if (!running)
            return;
        running = false;
    }
    wake.notify_all();
    thread.join();
}

} // namespace

void* mapLargeBlock(std::size_t& bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX / 2 - kHugePage)
        return nullptr;
    const std::size_t size = roundUp(bytes, kHugePage);
    char* block = mapAligned(size);
    if (!block)
        return nullptr;
    mapPagesNow(block, size);
    bytes = size;
    return block;
}

void* mapLargeBlockInBackground(std::size_t& bytes)
{
    if (!kTouchesPages)
        return mapLargeBlock(bytes);
    if (bytes == 0 || bytes > SIZE_MAX / 2 - kHugePage)
        return nullptr;
    const std::size_t size = roundUp(bytes, kHugePage);
    const std::size_t guard = guardBytes();
    void* mapping = ::mmap(nullptr, size + kHugePage + 2 * guard, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t end = start + size + kHugePage + 2 * guard;
    const std::uintptr_t aligned = roundUp(start + guard, kHugePage);
    if (aligned - guard > start)
        ::munmap(mapping, aligned - guard - start);
    if (aligned + size + guard < end)
        ::munmap(reinterpret_cast<void*>(aligned + size + guard), end - (aligned + size + guard));
    char* block = reinterpret_cast<char*>(aligned);
    if (::mprotect(block, size, PROT_READ | PROT_WRITE) != 0) {
        ::munmap(block - guard, size + 2 * guard);
        return nullptr;
    }
    mapPagesNow(block, kMappedByCaller);
    Mapper* the = mapper();
    if (!the || !the->take(block + kMappedByCaller, size - kMappedByCaller))
        mapPagesNow(block + kMappedByCaller, size - kMappedByCaller);
    bytes = size;
    return block;
}

void PagesAhead::catchUp(std::uintptr_t filled)
{
    mCheckAt = filled + kLead / 2 < mEnd ? filled + kLead / 2 : UINTPTR_MAX;
    Mapper* the = gMapper.load(std::memory_order_acquire);
    if (!the)
        return;
    const auto* block = reinterpret_cast<const char*>(mBlock);
    const auto* end = reinterpret_cast<const char*>(mEnd);
    // Whole pages: the system maps nothing of a run that does not start on one.
    const auto* upTo = reinterpret_cast<const char*>(std::min(roundUp(filled + kLead, memoryPageSize()), mEnd));
    if (const Range late = the->takeBack(block, end, upTo); late.bytes != 0)
        mapPagesNow(late.start, late.bytes);
}

unsigned char* PagesAhead::nextStop(unsigned char* filled, unsigned char* end, std::size_t unit)
{
    const auto at = reinterpret_cast<std::uintptr_t>(filled);
    if (at >= mCheckAt)
        catchUp(at);
    if (mCheckAt == UINTPTR_MAX)
        return end;
    // The first whole unit that reaches the next check.
    const std::uintptr_t stop = at + (mCheckAt - at + unit - 1) / unit * unit;
    return stop < reinterpret_cast<std::uintptr_t>(end) ? filled + (stop - at) : end;
}

void unmapLargeBlockInBackground(void* block, std::size_t bytes)
{
    if (!kTouchesPages)
        return unmapLargeBlock(block, bytes);
    if (block && bytes) {
        forgetBackgroundMapping(block, bytes);
        ::munmap(static_cast<char*>(block) - guardBytes(), bytes + 2 * guardBytes());
    }
}

void* growLargeBlock(void* block, std::size_t oldBytes, std::size_t& bytes)
{
    if (bytes > SIZE_MAX - kHugePage)
        return nullptr;
    const std::size_t size = roundUp(bytes, kHugePage);
    // The advice is part of the mapping and moves with it.
    void* moved = ::mremap(block, oldBytes, size, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        return nullptr;
    mapPagesNow(static_cast<char*>(moved) + oldBytes, size - oldBytes);
    bytes = size;
    return moved;
}

void unmapLargeBlock(void* block, std::size_t bytes)
{
    if (block && bytes)
        ::munmap(block, bytes);
}

void releaseMemory(void* address, std::size_t bytes)
{
    if (address && bytes)
        ::munmap(address, roundUp(bytes, kGranularity));
}

} // namespace kodb::platform

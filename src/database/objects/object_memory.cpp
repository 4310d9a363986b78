// The memory of implementation objects and of the small records they keep: blocks of one size each, for sizes up
// to 512 bytes in steps of 8. A type's size is a multiple of its alignment, so a block whose size is not a multiple
// of 16 holds a type that needs no more than 8: such blocks are aligned to 8, the others for any type.

#include "database/objects/object_memory.h"

#include <kodb/platform/memory/heap.h>
#include <kodb/platform/system/fork_handlers.h>

#include "database/objects/object_imp.h"

#include <atomic>
#include <mutex>
#include <new>
#include <thread>

namespace {

constexpr std::size_t kStep = 8;
constexpr std::size_t kLargest = 512;
constexpr std::size_t kHeapCount = kLargest / kStep;

// Held for a few instructions at a time, so a lock that spins costs less than a mutex.
class SpinLock
{
public:
    void lock() noexcept
    {
        while (mHeld.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() noexcept { mHeld.clear(std::memory_order_release); }

private:
    std::atomic_flag mHeld = ATOMIC_FLAG_INIT;
};

// A heap of one size on a cache line of its own, which holds all that a block's taking reads.
struct alignas(64) LineHeap : kodb::platform::FixedSizeHeap
{
    using FixedSizeHeap::FixedSizeHeap;
};

// Nothing to destroy, so that objects may still be deleted while the process's statics go: the heaps are made on
// first use and never ended.
struct ObjectHeaps
{
    SpinLock lock;
    LineHeap* bySize[kHeapCount] = {};
};

// Thread rule: any thread takes and gives back blocks under the heaps' lock, and so does the first block of a size
// make its heap. Constant-initialised, so that no guard of a function static can be held at a fork; the thread that
// forks holds the lock across the fork (below), so that the child finds it free and the heaps whole.
constinit ObjectHeaps gObjectHeaps;

ObjectHeaps& objectHeaps()
{
    return gObjectHeaps;
}

void lockHeapsBeforeFork()
{
    gObjectHeaps.lock.lock();
}

void unlockHeapsAfterFork()
{
    gObjectHeaps.lock.unlock();
}

// Added as the library loads, before any thread can hold the lock; without room for them a fork goes on as before.
[[maybe_unused]] const bool gForkHandlersAdded =
    kodb::platform::addForkHandlers(lockHeapsBeforeFork, unlockHeapsAfterFork, unlockHeapsAfterFork);

// The first block of a size makes its heap, out of the way of taking every other block.
[[gnu::noinline]] LineHeap& newHeap(LineHeap*& slot, std::size_t index)
{
    const std::size_t blockSize = (index + 1) * kStep;
    slot = new LineHeap(blockSize, 0, blockSize % 16 == 0 ? 16 : 8);
    return *slot;
}

bool isPooled(std::size_t size)
{
#ifdef KODB_SANITIZED
    // The sanitizers see each object as an allocation of its own, leaks included.
    (void)size;
    return false;
#else
    return size != 0 && size <= kLargest;
#endif
}

} // namespace

void* kodb::allocateObjectBlock(std::size_t size)
{
    if (!isPooled(size))
        return ::operator new(size);
    const std::size_t index = (size - 1) / kStep;
    ObjectHeaps& heaps = objectHeaps();
    void* memory = nullptr;
    {
        std::lock_guard guard(heaps.lock);
        LineHeap*& heap = heaps.bySize[index];
        memory = (heap ? *heap : newHeap(heap, index)).allocate();
    }
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void* kodb::tryAllocateObjectBlock(std::size_t size) noexcept
{
    try {
        return allocateObjectBlock(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void kodb::freeObjectBlock(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    if (!isPooled(size)) {
        ::operator delete(block);
        return;
    }
    ObjectHeaps& heaps = objectHeaps();
    std::lock_guard guard(heaps.lock);
    heaps.bySize[(size - 1) / kStep]->free(block);
}

void kodb::freeObjectBlockOfUnknownSize(void* block) noexcept
{
    if (!block)
        return;
    {
        ObjectHeaps& heaps = objectHeaps();
        std::lock_guard guard(heaps.lock);
        for (LineHeap* heap : heaps.bySize) {
            if (heap && heap->owns(block)) {
                heap->free(block);
                return;
            }
        }
    }
    // A block no heap cut: it came from the C++ heap, being large or the build sanitized.
    ::operator delete(block);
}

void* KoDbImpObject::operator new(std::size_t size)
{
    return kodb::allocateObjectBlock(size);
}

void KoDbImpObject::operator delete(void* memory, std::size_t size) noexcept
{
    kodb::freeObjectBlock(memory, size);
}

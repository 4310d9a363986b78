#include <kodb/foundation/basics/allocation.h>
#include <kodb/platform/memory/heap.h>

namespace {

kodb::platform::Heap& heap()
{
    return kodb::platform::Heap::processHeap();
}

constexpr std::int32_t kDefaultPairCapacity = 1024;
constexpr std::size_t kPairPage = 4096;
constexpr std::size_t kPairGrowth = 8191;

} // namespace

void* kodbAlloc(std::size_t size)
{
    return heap().allocate(size);
}

void kodbFree(void* block)
{
    heap().free(block);
}

void* kodbRealloc(void* block, std::size_t size)
{
    return heap().reallocate(block, size);
}

void KoHeapOperators::freeRawMem(void* block)
{
    kodbFree(block);
}

void KoHeapOperators::freeRawMem(void* block, const char*, int)
{
    kodbFree(block);
}

void* KoDmPropertyNewOper(std::size_t size)
{
    return kodbAlloc(size);
}

KoHeapPairArray::~KoHeapPairArray()
{
    kodbFree(mPairs);
}

bool KoHeapPairArray::append(std::uint64_t first, std::uint64_t second)
{
    if (!mPairs || mCount == mCapacity) {
        std::int32_t capacity;
        if (!mPairs) {
            capacity = mInitialCapacity > 0 ? mInitialCapacity : kDefaultPairCapacity;
        } else {
            // Round the grown size down to whole pages: 4 to 8 KiB more.
            const std::size_t bytes = (mCapacity * sizeof(Pair) + kPairGrowth) / kPairPage * kPairPage;
            capacity = static_cast<std::int32_t>(bytes / sizeof(Pair));
        }
        void* grown = heap().reallocate(mPairs, capacity * sizeof(Pair));
        if (!grown)
            return false;
        mPairs = static_cast<Pair*>(grown);
        mCapacity = capacity;
    }
    mPairs[mCount++] = Pair{first, second};
    return true;
}

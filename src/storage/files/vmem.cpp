/*
 * A heap on top of reserved virtual memory, with two allocators behind one lock. Requests of up to
 * 512 bytes, and of exactly 1024, take slots from 64 KiB pages that each serve one size; the rest
 * come from regions split into blocks with headers. Freeing finds the owner from the address: the
 * page table is asked first, then the regions and the set of live blocks. The private helpers
 * expect the lock to be held, so public methods that have taken it call those and not one another.
 */
#include <kodb/storage/files/vmem.h>

#include <kodb/platform/memory/virtual_memory.h>
#include <kodb/platform/system/fork_safe_mutex.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vmem {

namespace {

constexpr std::size_t kGranule = 0x10000;
// The slot area is 65456 bytes, and slots are counted within it.
constexpr std::size_t kSlotArea = 0xFFB0; // the rest of a small page is its trailer in the page's own layout
constexpr std::size_t kCommitStep = 4096;
constexpr std::size_t kHeader = 16;
constexpr std::size_t kSplitAt = 256;
constexpr std::size_t kTooLarge = 0x7FFFFFFFFFFEFFFFull;
// Classes 0 to 63 hold slots of 8 to 512 bytes in steps of 8; class 64 holds those of 1024.
constexpr std::size_t kClasses = 65;

// A reservation whose usable part starts on a granule: the system's reservation and the aligned part in it.
struct Reservation
{
    void* raw = nullptr;
    std::size_t rawSize = 0;
    std::uint8_t* base = nullptr;
};

Reservation reserve(std::size_t size, bool committed)
{
    Reservation r;
    // One granule more than asked, so that an aligned start always fits. A raw start of 0x12345000
    // gives a base of 0x12350000, and size bytes from there still lie inside the reservation.
    r.rawSize = size + kGranule;
    r.raw = kodb::platform::reserveMemory(r.rawSize);
    if (!r.raw)
        return {};
    const auto start = reinterpret_cast<std::uintptr_t>(r.raw);
    r.base = reinterpret_cast<std::uint8_t*>((start + kGranule - 1) & ~(kGranule - 1));
    if (committed && !kodb::platform::commitMemory(r.base, size)) {
        kodb::platform::releaseMemory(r.raw, r.rawSize);
        return {};
    }
    return r;
}

void release(const Reservation& r)
{
    // Must be given the raw start, not the aligned base, as that is what was reserved.
    kodb::platform::releaseMemory(r.raw, r.rawSize);
}

bool commit(void* at, std::size_t size)
{
    return kodb::platform::commitMemory(at, size);
}

void decommit(void* at, std::size_t size)
{
    (void)kodb::platform::decommitMemory(at, size);
}

std::size_t blockSizeFor(std::size_t n)
{
    // Adds the 16-byte header and rounds up to 8: 600 gives 616 and 601 gives 624. Anything up to
    // 32 gives the smallest block, 48.
    return (std::max<std::size_t>(n, 32) + 23) & ~std::size_t(7);
}

// A small page: slots of one size, carved from the end of the slot area downwards.
struct SmallPage
{
    Reservation memory;
    std::uint8_t* base = nullptr;
    std::size_t klass = 0;
    std::size_t slotSize = 0;
    std::size_t used = 0;
    std::uint8_t* slotEnd = nullptr;
    // Slots from here up to slotEnd have been handed out at least once; the space below is
    // untouched.
    std::uint8_t* carve = nullptr;
    // Free slots linked through their own first eight bytes, which is why no slot is smaller than
    // a pointer.
    void* freeList = nullptr;
    bool lazy = false;
    bool bin = false;
};

// Header of a large block: its size (bit 63: last of its region) and the previous block's size (bit 63: free).
struct Block
{
    std::uint64_t sizeWord;
    std::uint64_t prevWord;
    std::size_t size() const { return std::size_t(sizeWord & ~(1ull << 63)); }
    bool last() const { return sizeWord >> 63; }
    bool free() const { return prevWord >> 63; }
    std::size_t prevSize() const { return std::size_t(prevWord & ~(1ull << 63)); }
    void set(std::size_t size, bool isLast) { sizeWord = size | (std::uint64_t(isLast) << 63); }
    void setPrev(std::size_t size, bool isFree) { prevWord = size | (std::uint64_t(isFree) << 63); }
};

struct Region
{
    Reservation memory;
    std::uint8_t* base;
    std::size_t size;
    bool first;
};

class VirtualHeap final : public Heap
{
public:
    bool start()
    {
        const Reservation memory = reserve(kGranule, true);
        if (!memory.base)
            return false;
        std::uint8_t* base = memory.base;
        mRegions[base] = Region{memory, base, kGranule, true};
        // The first 32 bytes of a region lie before its first block; mergeAndFile goes back the
        // same 32 to find the region. The block is 65536 - 32 = 65504 bytes, free, and both first
        // and last.
        Block* b = reinterpret_cast<Block*>(base + 32);
        b->set(kGranule - 32, true);
        b->setPrev(0, true);
        mFree.emplace(b->size(), b);
        return true;
    }

    // Gives back every page and region, so pointers still held by callers become invalid.
    ~VirtualHeap() override
    {
        for (auto& [base, page] : mSmall)
            release(page.memory);
        for (auto& [base, region] : mRegions)
            release(region.memory);
    }

    void* alloc(std::size_t n) override
    {
        std::lock_guard lock(mLock);
        return allocLocked(n);
    }

    void* allocLarge(std::uint32_t n) override
    {
        std::lock_guard lock(mLock);
        return largeAlloc(n);
    }

    void* calloc(std::size_t count, std::size_t size) override
    {
        // Guards the product against wrapping, which would give a block far smaller than asked
        // for.
        if (size != 0 && count > SIZE_MAX / size)
            return nullptr;
        return allocZeroed(count * size);
    }

    void* allocZeroed(std::size_t n) override
    {
        // alloc has released the lock by now; the memory belongs to this caller, so clearing it
        // needs none. It is always cleared, since a reused slot holds old data.
        void* p = alloc(n);
        if (p)
            std::memset(p, 0, n);
        return p;
    }

    void* allocZeroedLarge(std::size_t n) override
    {
        std::lock_guard lock(mLock);
        void* p = largeAlloc(n);
        if (p)
            std::memset(p, 0, n);
        return p;
    }

    // On failure gives null and leaves the old block as it was. A size of 0 frees the block and
    // gives null as well.
    void* realloc(void* p, std::size_t n) override
    {
        std::lock_guard lock(mLock);
        if (!p)
            return allocLocked(n);
        if (n == 0) {
            freeLocked(p);
            return nullptr;
        }
        if (SmallPage* page = smallPageOf(p)) {
            // A slot stays in place only for exactly its own size; any other size moves the data,
            // even one that would fit.
            if (page->slotSize == n)
                return p;
            return moveTo(p, page->slotSize, n);
        }
        Block* b = blockOf(p);
        if (!b)
            return nullptr;
        if (b->free())
            return nullptr;
        const std::size_t usable = b->size() - kHeader;
        // A large block that shrinks to a small size is moved into a small page instead of being
        // cut.
        if (!isSmall(n) && n < kTooLarge) {
            const std::size_t want = blockSizeFor(n);
            if (want <= b->size()) {
                splitTail(b, want);
                return p;
            }
            Block* next = b->last() ? nullptr : nextOf(b);
            // Growing in place takes in the free block behind. It must leave the free list while
            // its size is still the one it is filed under.
            if (next && next->free() && b->size() + next->size() >= want) {
                unlinkFree(next);
                const bool last = next->last();
                b->set(b->size() + next->size(), last);
                // The block behind the absorbed one is in use, since two free neighbours would
                // have been merged, so its free bit can be written as false.
                if (!last)
                    nextOf(b)->setPrev(b->size(), false);
                splitTail(b, want);
                return p;
            }
        }
        return moveTo(p, usable, n);
    }

    void free(void* p) override
    {
        std::lock_guard lock(mLock);
        freeLocked(p);
    }

    void freeLarge(void* p) override
    {
        std::lock_guard lock(mLock);
        if (!mFreesDisabled)
            if (Block* b = blockOf(p))
                largeFree(b);
    }

    // The usable size, which may exceed what was asked for; 0 for a pointer the heap does not
    // know.
    std::size_t msize(void* p) override
    {
        std::lock_guard lock(mLock);
        if (SmallPage* page = smallPageOf(p))
            return page->slotSize;
        if (Block* b = blockOf(p))
            return b->size() - kHeader;
        return 0;
    }

    // Taking the lock waits until an operation running in another thread is over.
    int sync() override
    {
        std::lock_guard lock(mLock);
        return 0;
    }

    // Returns the earlier setting. While frees are disabled, free does nothing, and a realloc that
    // moves leaves the old block allocated.
    bool enableFree(bool enable) override { return !std::exchange(mFreesDisabled, !enable); }
    // Applies to pages made later; each page remembers the mode it was made with.
    bool enableLazyCommit(bool enable) override { return std::exchange(mLazy, enable); }

private:
    static bool isSmall(std::size_t n) { return n <= 512 || n == 1024; }
    static std::size_t classOf(std::size_t n)
    {
        if (n == 1024)
            return kClasses - 1;
        const std::size_t rounded = (std::max<std::size_t>(n, 1) + 7) & ~std::size_t(7);
        // 20 rounds to 24 and gives class 2; 0 counts as 1 and gives class 0.
        return rounded / 8 - 1;
    }

    void* allocLocked(std::size_t n)
    {
        if (isSmall(n))
            return smallAlloc(classOf(n));
        return largeAlloc(n);
    }

    void freeLocked(void* p)
    {
        if (mFreesDisabled || !p)
            return;
        if (SmallPage* page = smallPageOf(p))
            smallFree(*page, p);
        else if (Block* b = blockOf(p))
            largeFree(b);
    }

    void* moveTo(void* p, std::size_t oldUsable, std::size_t n)
    {
        void* fresh = allocLocked(n);
        if (!fresh)
            return nullptr;
        std::memcpy(fresh, p, std::min(oldUsable, n));
        freeLocked(p);
        return fresh;
    }

    // Pages start on a granule, so clearing the low 16 bits of an address gives the key of its
    // page. Null also comes back for an address that is not the start of a slot.
    SmallPage* smallPageOf(void* p)
    {
        const auto base = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(p) & ~(kGranule - 1));
        const auto found = mSmall.find(base);
        if (found == mSmall.end())
            return nullptr;
        SmallPage& page = found->second;
        const auto* at = static_cast<std::uint8_t*>(p);
        if (at >= page.slotEnd || (at - page.base) % std::ptrdiff_t(page.slotSize) != 0)
            return nullptr;
        return &page;
    }

    SmallPage* newPage(std::size_t klass)
    {
        const Reservation memory = reserve(kGranule, !mLazy);
        if (!memory.base)
            return nullptr;
        std::uint8_t* base = memory.base;
        // In a lazy page only the top 4 KiB are committed at first. Carving starts there and works
        // downwards.
        if (mLazy && !commit(base + kGranule - kCommitStep, kCommitStep)) {
            release(memory);
            return nullptr;
        }
        // References to elements of an unordered_map survive rehashing, so the pointer kept in
        // mBins stays good as pages are added.
        SmallPage& page = mSmall[base];
        page.memory = memory;
        page.base = base;
        page.klass = klass;
        page.slotSize = klass == kClasses - 1 ? 1024 : (klass + 1) * 8;
        // Whole slots only: for 24 bytes, 65456 / 24 gives 2727 slots that end at offset 65448.
        page.slotEnd = base + (kSlotArea / page.slotSize) * page.slotSize;
        page.carve = page.slotEnd;
        page.lazy = mLazy;
        // The first page of a class is its bin: smallFree does not release it when it is empty, so
        // the class keeps one page.
        page.bin = !mBins[klass];
        if (page.bin)
            mBins[klass] = &page;
        mWithRoom[klass].insert(base);
        return &page;
    }

    void* takeSlot(SmallPage& page)
    {
        // Returned slots are used before new ones are carved, which keeps untouched steps
        // uncommitted.
        if (page.freeList) {
            void* slot = page.freeList;
            page.freeList = *static_cast<void**>(slot);
            ++page.used;
            return slot;
        }
        if (page.carve <= page.base)
            return nullptr;
        std::uint8_t* slot = page.carve - page.slotSize;
        if (page.lazy) {
            // Every 4 KiB step that the new slot touches is committed (again, where it already was).
            const auto first = reinterpret_cast<std::uintptr_t>(slot) / kCommitStep;
            const auto last = (reinterpret_cast<std::uintptr_t>(slot) + page.slotSize - 1) / kCommitStep;
            for (std::uintptr_t s = first; s <= last; ++s)
                if (!commit(reinterpret_cast<void*>(s * kCommitStep), kCommitStep))
                    return nullptr;
        }
        // Moved only after every commit has worked, so a failure leaves the page as it was.
        page.carve = slot;
        ++page.used;
        return slot;
    }

    void* smallAlloc(std::size_t klass)
    {
        auto& withRoom = mWithRoom[klass];
        for (auto it = withRoom.begin(); it != withRoom.end();) {
            SmallPage& page = mSmall[*it];
            if (void* slot = takeSlot(page))
                return slot;
            // The page is full or could not commit memory, so it leaves the set and later calls do
            // not try it again.
            it = withRoom.erase(it);
        }
        SmallPage* page = newPage(klass);
        return page ? takeSlot(*page) : nullptr;
    }

    void smallFree(SmallPage& page, void* p)
    {
        --page.used;
        auto* slot = static_cast<std::uint8_t*>(p);
        if (slot == page.carve) {
            // Un-carve: the carve position moves up over this slot and over free slots that follow it.
            std::uint8_t* const before = page.carve;
            page.carve += page.slotSize;
            // Only the head of the list is compared, so a free slot that is next in address but
            // deeper in the list stays listed. The links are read before the steps below are
            // decommitted, as they lie in those very slots.
            while (page.freeList == page.carve) {
                page.freeList = *static_cast<void**>(page.freeList);
                page.carve += page.slotSize;
            }
            if (page.lazy) {
                // Steps that no carved slot touches any more are given back; the trailer's step stays.
                const auto from = reinterpret_cast<std::uintptr_t>(before) / kCommitStep;
                const auto to = reinterpret_cast<std::uintptr_t>(page.carve) / kCommitStep;
                const auto trailer = reinterpret_cast<std::uintptr_t>(page.base + kGranule - kCommitStep) / kCommitStep;
                for (std::uintptr_t s = from; s < to && s < trailer; ++s)
                    decommit(reinterpret_cast<void*>(s * kCommitStep), kCommitStep);
            }
        } else {
            *reinterpret_cast<void**>(slot) = page.freeList;
            page.freeList = slot;
        }
        if (page.bin)
            return;
        if (page.used > 0) {
            mWithRoom[page.klass].insert(page.base);
            return;
        }
        mWithRoom[page.klass].erase(page.base);
        // Copied first: erasing the entry destroys the page, and the reservation is still needed
        // for the release.
        const Reservation memory = page.memory;
        mSmall.erase(page.base);
        release(memory);
    }

    // Null for any pointer that is not the start of a live large block. The header address is only
    // looked up in mLive and not read, so a foreign pointer does no harm here.
    Block* blockOf(void* p)
    {
        if (!p)
            return nullptr;
        auto* at = static_cast<std::uint8_t*>(p);
        // upper_bound finds the first region behind the address, so the one before it is the only
        // one that can contain it.
        auto region = mRegions.upper_bound(at);
        if (region == mRegions.begin())
            return nullptr;
        --region;
        if (at >= region->second.base + region->second.size)
            return nullptr;
        auto* b = reinterpret_cast<Block*>(at - kHeader);
        const auto known = mLive.find(b);
        return known == mLive.end() ? nullptr : b;
    }

    Block* nextOf(Block* b) { return reinterpret_cast<Block*>(reinterpret_cast<std::uint8_t*>(b) + b->size()); }
    Block* prevOf(Block* b) { return reinterpret_cast<Block*>(reinterpret_cast<std::uint8_t*>(b) - b->prevSize()); }

    // Searches under the block's current size, so it must run before that size is changed.
    void unlinkFree(Block* b)
    {
        auto range = mFree.equal_range(b->size());
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == b) {
                mFree.erase(it);
                break;
            }
    }

    void linkFree(Block* b)
    {
        b->setPrev(b->prevSize(), true);
        mFree.emplace(b->size(), b);
    }

    // Cuts the block to size; a tail of 256 bytes or more becomes free.
    void splitTail(Block* b, std::size_t size)
    {
        // Expects size to be no greater than the block's, as the difference is unsigned. Cutting
        // 65504 down to 616 frees a tail of 64888; cutting 800 to 616 would leave 184, so the
        // block stays whole.
        if (b->size() - size < kSplitAt)
            return;
        const bool last = b->last();
        auto* tail = reinterpret_cast<Block*>(reinterpret_cast<std::uint8_t*>(b) + size);
        tail->set(b->size() - size, last);
        tail->setPrev(size, true);
        b->set(size, false);
        if (!last)
            nextOf(tail)->setPrev(tail->size(), nextOf(tail)->free());
        mLive.erase(tail);
        mergeAndFile(tail);
    }

    void* largeAlloc(std::size_t n)
    {
        // Keeps the sums for header and rounding from wrapping.
        if (n >= kTooLarge)
            return nullptr;
        const std::size_t s = blockSizeFor(n);
        // The smallest free block that is large enough.
        auto best = mFree.lower_bound(s);
        Block* b = nullptr;
        if (best != mFree.end()) {
            b = best->second;
            mFree.erase(best);
        } else {
            // Whole granules that also cover the 32 bytes before the first block: 70000 + 32
            // rounds up to 131072.
            const std::size_t size = (s + 32 + kGranule - 1) / kGranule * kGranule;
            const Reservation memory = reserve(size, true);
            if (!memory.base)
                return nullptr;
            std::uint8_t* base = memory.base;
            mRegions[base] = Region{memory, base, size, false};
            b = reinterpret_cast<Block*>(base + 32);
            b->set(size - 32, true);
            b->setPrev(0, false);
        }
        // Must be marked as in use before the cut, or mergeAndFile would join the tail to it
        // again.
        b->setPrev(b->prevSize(), false);
        mLive.insert(b);
        splitTail(b, s);
        return reinterpret_cast<std::uint8_t*>(b) + kHeader;
    }

    // Joins a block with its free neighbours, so that no two free blocks ever lie side by side,
    // then files the result or gives back its region.
    void mergeAndFile(Block* b)
    {
        if (!b->last()) {
            Block* next = nextOf(b);
            if (next->free()) {
                unlinkFree(next);
                b->set(b->size() + next->size(), next->last());
            }
        }
        if (b->prevSize() != 0) {
            Block* prev = prevOf(b);
            if (prev->free()) {
                unlinkFree(prev);
                prev->set(prev->size() + b->size(), b->last());
                b = prev;
            }
        }
        // The block behind must learn the merged size, or its way back would lead into the middle
        // of this one.
        if (!b->last())
            nextOf(b)->setPrev(b->size(), nextOf(b)->free());
        auto* base = reinterpret_cast<std::uint8_t*>(b) - 32;
        const auto region = mRegions.find(base);
        // A block that is both first and last fills its region. The region is released unless it
        // is the one start made, which stays for the life of the heap.
        if (region != mRegions.end() && !region->second.first && b->prevSize() == 0 && b->last()) {
            const Reservation memory = region->second.memory;
            mRegions.erase(region);
            release(memory);
            return;
        }
        linkFree(b);
    }

    void largeFree(Block* b)
    {
        if (b->free())
            return;
        // Taken out first, so that a second free of the same pointer finds no block and does
        // nothing.
        mLive.erase(b);
        mergeAndFile(b);
    }

    // A fork takes it, so that a child forked while another thread holds it still uses the heap.
    kodb::platform::ForkSafeMutex mLock;
    bool mFreesDisabled = false;
    bool mLazy = true;
    std::unordered_map<std::uint8_t*, SmallPage> mSmall;
    SmallPage* mBins[kClasses] = {};
    std::set<std::uint8_t*> mWithRoom[kClasses];
    std::map<std::uint8_t*, Region> mRegions;
    // Free large blocks by size, several of one size allowed.
    std::multimap<std::size_t, Block*> mFree;
    std::set<Block*> mLive;
};

} // namespace

// Gives null both when the object cannot be allocated and when its first region cannot be
// reserved.
Heap* createHeap()
{
    auto* heap = new (std::nothrow) VirtualHeap;
    if (heap && !heap->start()) {
        delete heap;
        return nullptr;
    }
    return heap;
}

void destroyHeap(Heap* heap)
{
    delete heap;
}

} // namespace vmem

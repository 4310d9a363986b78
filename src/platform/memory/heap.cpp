#include <kodb/platform/memory/heap.h>
#include <kodb/platform/memory/virtual_memory.h>
#include <kodb/platform/system/fork_safe_mutex.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace kodb::platform {

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);

// Every block of a Heap carries this in front of it, linking it into its heap so that the heap can free what its
// owner left behind.
struct alignas(kAlignment) BlockHeader
{
    BlockHeader* previous;
    BlockHeader* next;
    std::size_t size;
};

BlockHeader* headerOf(const void* block)
{
    return reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(BlockHeader));
}

void* blockOf(BlockHeader* header)
{
    return reinterpret_cast<char*>(header) + sizeof(BlockHeader);
}

std::size_t roundUp(std::size_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

} // namespace

struct Heap::State
{
    // A fork takes it, so that a child forked while another thread holds it still takes and frees its blocks.
    mutable ForkSafeMutex lock;
    BlockHeader* blocks = nullptr;
    std::size_t count = 0;

    void link(BlockHeader* header)
    {
        header->previous = nullptr;
        header->next = blocks;
        if (blocks)
            blocks->previous = header;
        blocks = header;
        ++count;
    }
    void unlink(BlockHeader* header)
    {
        (header->previous ? header->previous->next : blocks) = header->next;
        if (header->next)
            header->next->previous = header->previous;
        --count;
    }
};

Heap::Heap() : mState(std::make_unique<State>()) {}

Heap::~Heap()
{
    for (BlockHeader* header = mState->blocks; header;) {
        BlockHeader* next = header->next;
        std::free(header);
        header = next;
    }
}

namespace {

// Thread rule: null until the process heap is first asked for, then that heap, never destroyed (blocks may be freed
// by static destructors); of threads that make it at once, the first to store its heap keeps it and the others free
// theirs; the heap locks each of its operations. Not a function static: a process forked while another thread makes
// the heap would wait for ever on the static's guard, which that thread holds and the child does not have.
std::atomic<Heap*> gProcessHeap{nullptr};

} // namespace

Heap& Heap::processHeap()
{
    Heap* heap = gProcessHeap.load(std::memory_order_acquire);
    if (heap)
        return *heap;
    auto made = std::make_unique<Heap>();
    if (gProcessHeap.compare_exchange_strong(heap, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return *made.release();
    return *heap;
}

void* Heap::allocate(std::size_t size, bool zeroed)
{
    if (size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* header = static_cast<BlockHeader*>(zeroed ? std::calloc(1, sizeof(BlockHeader) + size)
                                                    : std::malloc(sizeof(BlockHeader) + size));
    if (!header)
        return nullptr;
    header->size = size;
    std::lock_guard guard(mState->lock);
    mState->link(header);
    return blockOf(header);
}

void* Heap::reallocate(void* block, std::size_t size, bool zeroed)
{
    if (!block)
        return allocate(size, zeroed);
    if (size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    std::lock_guard guard(mState->lock);
    BlockHeader* old = headerOf(block);
    const std::size_t oldSize = old->size;
    mState->unlink(old);
    auto* header = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + size));
    if (!header) {
        mState->link(old);
        return nullptr;
    }
    header->size = size;
    mState->link(header);
    if (zeroed && size > oldSize)
        std::memset(static_cast<char*>(blockOf(header)) + oldSize, 0, size - oldSize);
    return blockOf(header);
}

void Heap::free(void* block)
{
    if (!block)
        return;
    BlockHeader* header = headerOf(block);
    {
        std::lock_guard guard(mState->lock);
        mState->unlink(header);
    }
    std::free(header);
}

std::size_t runtimeBlockSize(const void* block)
{
    return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

std::size_t Heap::sizeOf(const void* block) const
{
    return block ? headerOf(block)->size : 0;
}

bool Heap::owns(const void* block) const
{
    if (!block)
        return false;
    std::lock_guard guard(mState->lock);
    for (const BlockHeader* header = mState->blocks; header; header = header->next)
        if (blockOf(const_cast<BlockHeader*>(header)) == block)
            return true;
    return false;
}

std::size_t Heap::blockCount() const
{
    std::lock_guard guard(mState->lock);
    return mState->count;
}

// A page is a header followed by its blocks. Free blocks are chained through their first word; blocks a page has
// not handed out yet are cut from its end one at a time, so that no page is touched before its blocks are used.
struct FixedSizeHeap::Page
{
    Page* next;
    std::size_t bytes; // the whole page, header included
    bool mapped;       // taken from the system directly rather than from malloc
    alignas(kAlignment) unsigned char blocks[1];
};

FixedSizeHeap::FixedSizeHeap(std::size_t blockSize, std::size_t blocksPerPage, std::size_t alignment)
    : mBlockSize(roundUp(blockSize < sizeof(void*) ? sizeof(void*) : blockSize,
                         std::clamp(std::bit_ceil(alignment), alignof(void*), kAlignment))),
      mBlocksPerPage(blocksPerPage ? blocksPerPage : (65536 / mBlockSize ? 65536 / mBlockSize : 1)),
      mGrows(blocksPerPage == 0)
{}

FixedSizeHeap::~FixedSizeHeap()
{
    clear();
}

#ifdef KODB_SANITIZED

// Each block on its own, so that the sanitizers see overruns and late uses of single blocks.
void* FixedSizeHeap::allocate()
{
    // The heap of the blocks is made on first use, by operator new: no room for it is a null block too.
    if (!mSeparateBlocks) {
        try {
            mSeparateBlocks = std::make_unique<Heap>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    void* block = mSeparateBlocks->allocate(mBlockSize);
    if (block)
        ++mInUse;
    return block;
}

void FixedSizeHeap::free(void* block)
{
    if (block) {
        mSeparateBlocks->free(block);
        --mInUse;
    }
}

void FixedSizeHeap::clear()
{
    mSeparateBlocks.reset();
    mInUse = 0;
}

bool FixedSizeHeap::owns(const void* block) const
{
    return mSeparateBlocks && mSeparateBlocks->owns(block);
}

#else

namespace {

// Pages of a heap that grows double in size up to this, and from there on are large blocks, mapped beside the heap's
// user: a large heap then does not take a fault for every four kilobytes it fills.
constexpr std::size_t kLargestPage = std::size_t{2} << 20;

// A page of kLargestPage bytes; null when there is no room.
void* mapLargestPage()
{
    std::size_t bytes = kLargestPage;
    return mapLargeBlockInBackground(bytes);
}

} // namespace

void* FixedSizeHeap::allocate()
{
    if (mFreeList) {
        void* block = mFreeList;
        mFreeList = *static_cast<void**>(block);
        ++mInUse;
        return block;
    }
    if (mUncut == mPageEnd && mUncut != mCutEnd) {
        // A stop short of the newest page's end, where the heap checks how far its pages are mapped.
        mPageEnd = mAhead.nextStop(mUncut, mCutEnd, mBlockSize);
    } else if (mUncut == mPageEnd) {
        const std::size_t header = offsetof(Page, blocks);
        std::size_t bytes = header + mBlockSize * mBlocksPerPage;
        if (mGrows && mPages)
            bytes = std::max(bytes, std::min(2 * mPages->bytes, kLargestPage));
        Page* page = nullptr;
        const bool mapped = mGrows && bytes == kLargestPage && (page = static_cast<Page*>(mapLargestPage()));
        if (!mapped && !(page = static_cast<Page*>(std::malloc(bytes))))
            return nullptr;
        page->next = mPages;
        page->bytes = bytes;
        page->mapped = mapped;
        mPages = page;
        mUncut = page->blocks;
        mCutEnd = page->blocks + (bytes - header) / mBlockSize * mBlockSize;
        mPageEnd = mCutEnd;
        if (mapped) {
            mAhead.start(page, bytes);
            mPageEnd = mAhead.nextStop(mUncut, mCutEnd, mBlockSize);
        } else {
            mAhead.stop();
        }
    }
    void* block = mUncut;
    mUncut += mBlockSize;
    ++mInUse;
    return block;
}

void FixedSizeHeap::free(void* block)
{
    if (!block)
        return;
    *static_cast<void**>(block) = mFreeList;
    mFreeList = block;
    --mInUse;
}

void FixedSizeHeap::clear()
{
    while (mPages) {
        Page* next = mPages->next;
        if (mPages->mapped)
            unmapLargeBlockInBackground(mPages, mPages->bytes);
        else
            std::free(mPages);
        mPages = next;
    }
    mFreeList = nullptr;
    mUncut = mPageEnd = mCutEnd = nullptr;
    mAhead.stop();
    mInUse = 0;
}

bool FixedSizeHeap::owns(const void* block) const
{
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    for (const Page* page = mPages; page; page = page->next) {
        const auto first = reinterpret_cast<std::uintptr_t>(page->blocks);
        if (at >= first && at < reinterpret_cast<std::uintptr_t>(page) + page->bytes)
            return true;
    }
    return false;
}

#endif

} // namespace kodb::platform

#pragma once

#include <kodb/platform/memory/virtual_memory.h>

#include <cstddef>
#include <memory>

namespace kodb::platform {

/// The bytes usable in a block of the C runtime's heap (malloc, calloc, realloc): at least the size asked for;
/// 0 for null.
std::size_t runtimeBlockSize(const void* block);

/// A private heap: blocks of any size, aligned for any type, that live until they are freed or the heap ends,
/// which frees whatever is left. Safe to use from several threads.
class Heap
{
public:
    Heap();
    ~Heap();
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    /// The heap that lives as long as the process.
    static Heap& processHeap();

    /// A block of size bytes (a size of 0 gives a block too), zero-filled when asked; null when memory runs out.
    void* allocate(std::size_t size, bool zeroed = false);
    /// Moves a block to one of the new size, keeping the bytes both have; bytes added are zeros when zeroed is
    /// set. A null block allocates. On failure null is returned and the old block stays as it was.
    void* reallocate(void* block, std::size_t size, bool zeroed = false);
    /// Frees a block of this heap; null is ignored.
    void free(void* block);
    /// The size that the block was asked for.
    std::size_t sizeOf(const void* block) const;
    /// Whether a block is one of this heap's not yet freed; a walk of all of them, for paths that have lost a
    /// block's size.
    bool owns(const void* block) const;
    /// Blocks allocated and not yet freed.
    std::size_t blockCount() const;

private:
    struct State;
    std::unique_ptr<State> mState;
};

/// A heap of blocks of one size, cut from pages of many blocks, for small records made and dropped in large
/// numbers. Pages are kept until the heap is cleared or ends. Built for sanitizers, every block comes from malloc
/// instead, so that they see each one. One thread at a time.
class FixedSizeHeap
{
public:
    /// Blocks of at least blockSize bytes (rounded up to keep them aligned), blocksPerPage to a page. With 0, the first
    /// page holds as many as fill 64 KiB and each next one twice as much as the last, up to 2 MiB pages that the system
    /// maps beside the heap's user as it begins to fill them (see mapLargeBlockInBackground). Blocks are aligned for
    /// any type, or, when asked, to a smaller alignment, a power of two no less than a pointer's: a heap of the blocks
    /// of one type needs no more than that type's.
    explicit FixedSizeHeap(std::size_t blockSize, std::size_t blocksPerPage = 0,
                           std::size_t alignment = alignof(std::max_align_t));
    ~FixedSizeHeap();
    FixedSizeHeap(const FixedSizeHeap&) = delete;
    FixedSizeHeap& operator=(const FixedSizeHeap&) = delete;

    /// A block, not initialised; null when memory runs out.
    void* allocate();
    /// Gives a block of this heap back; null is ignored.
    void free(void* block);
    /// Gives back every block at once; blocks still held become invalid.
    void clear();
    /// Whether a block was cut from this heap's pages (in a sanitized build, is one of its blocks not yet freed): a
    /// walk of the pages, for the rare path that must find a block's heap without its size.
    bool owns(const void* block) const;

    std::size_t blockSize() const { return mBlockSize; }
    std::size_t blocksInUse() const { return mInUse; }

private:
    struct Page;
    // What taking and giving back a block read and write comes first, in the first 40 bytes: a heap that starts on
    // a cache line serves a block from that line alone.
    [[maybe_unused]] void* mFreeList = nullptr;
    [[maybe_unused]] unsigned char* mUncut = nullptr;   // the newest page's blocks not handed out yet
    [[maybe_unused]] unsigned char* mPageEnd = nullptr; // where cutting stops next: the end or a check
    std::size_t mBlockSize;
    std::size_t mInUse = 0;
    [[maybe_unused]] unsigned char* mCutEnd = nullptr; // the end of the newest page's blocks
    [[maybe_unused]] Page* mPages = nullptr;           // the pages of an ordinary build, the newest first
    [[maybe_unused]] std::size_t mBlocksPerPage;
    [[maybe_unused]] bool mGrows;
    [[maybe_unused]] PagesAhead mAhead;                     // how far the newest page is mapped
    [[maybe_unused]] std::unique_ptr<Heap> mSeparateBlocks; // the blocks of a sanitized build
};

} // namespace kodb::platform

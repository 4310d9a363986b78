#pragma once

#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>

/// A private heap for client modules that takes its memory from the system in 64 KiB granules: blocks of up to
/// 512 bytes (and of exactly 1,024) from pages of equal slots, all others from large regions kept as one best-fit
/// set of free blocks with boundary tags. Every operation but the two switches is serialised by the heap's lock.
/// destroyHeap gives every granule back at once.
namespace vmem {

class KODB_API Heap
{
public:
    virtual void* alloc(std::size_t n) = 0;
    virtual void* allocLarge(std::uint32_t n) = 0;
    /// Null when count x size overflows.
    virtual void* calloc(std::size_t count, std::size_t size) = 0;
    virtual void* allocZeroed(std::size_t n) = 0;
    virtual void* allocZeroedLarge(std::size_t n) = 0;
    virtual void* realloc(void* p, std::size_t n) = 0;
    /// Foreign pointers and blocks freed already are ignored; nothing happens while frees are disabled.
    virtual void free(void* p) = 0;
    virtual void freeLarge(void* p) = 0;
    /// The usable size of a block; 0 for a pointer of no block of this heap.
    virtual std::size_t msize(void* p) = 0;
    virtual int sync() = 0;
    /// Returns whether frees were enabled before.
    virtual bool enableFree(bool enable) = 0;
    /// Lazy commit (the default) commits new small pages 4 KiB at a time; returns the previous setting.
    virtual bool enableLazyCommit(bool enable) = 0;
    virtual ~Heap() = default;
};

/// A new heap, or null when the system gives no memory.
KODB_API Heap* createHeap();
/// Gives all of a heap's memory back; a null heap does nothing.
KODB_API void destroyHeap(Heap* heap);

} // namespace vmem

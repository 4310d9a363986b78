#pragma once

#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>

/// The library's allocator, for objects and texts that cross its interfaces and are freed by whoever holds them.
/// Blocks are aligned for any type; null when memory runs out. kodbFree ignores null.
KODB_API void* kodbAlloc(std::size_t size);
KODB_API void kodbFree(void* block);
/// Moves a block to one of the new size, keeping the bytes both have; a null block allocates. Null when memory
/// runs out, leaving the old block as it was.
KODB_API void* kodbRealloc(void* block, std::size_t size);

/// Frees what the library's allocator gave; the file and line of the caller are accepted for reports and not used.
struct KODB_API KoHeapOperators
{
    static void freeRawMem(void* block);
    static void freeRawMem(void* block, const char* file, int line);
};

/// Allocates the storage of a dimension-variable property on the library's heap.
KODB_API void* KoDmPropertyNewOper(std::size_t size);

/// A growable array of pairs of 64-bit values on the library's heap. An array without storage first takes room
/// for its initial capacity (1024 when that is 0); a full one grows by 4 to 8 KiB worth of pairs.
class KODB_API KoHeapPairArray
{
public:
    struct Pair
    {
        std::uint64_t first;
        std::uint64_t second;
    };

    explicit KoHeapPairArray(std::int32_t initialCapacity = 0) : mInitialCapacity(initialCapacity) {}
    KoHeapPairArray(const KoHeapPairArray&) = delete;
    KoHeapPairArray& operator=(const KoHeapPairArray&) = delete;
    ~KoHeapPairArray();

    /// False when memory runs out, leaving the array as it was.
    bool append(std::uint64_t first, std::uint64_t second);
    /// 0 when the array has storage, -1 when it has none.
    int storageState() const { return mPairs ? 0 : -1; }
    bool isFull() const { return mCount == mCapacity; }

    std::int32_t count() const { return mCount; }
    std::int32_t capacity() const { return mCapacity; }
    const Pair& at(std::int32_t index) const { return mPairs[index]; }

private:
    std::int32_t mInitialCapacity;
    std::int32_t mCapacity = 0;
    std::int32_t mCount = 0;
    Pair* mPairs = nullptr;
};

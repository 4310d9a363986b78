#pragma once

#include <kodb/database/ids/handle_table.h>
#include <kodb/platform/memory/heap.h>

#include "database/ids/stub_page.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kodb {

/// A page of the table: 2048 bytes aligned on 2048, either an interior node of 256 children or a page of stubs.
inline constexpr std::uintptr_t kPageSize = 2048;
/// Pages come in chunks aligned on their size, so that the chunk of any address is one mask away; the registry
/// of live chunks lets the validity test decide without touching memory that may be gone.
inline constexpr std::uintptr_t kChunkSize = 64 * 1024;

inline constexpr int kStubSize = 16;
inline constexpr int kStubsPerBlock = 8;
inline constexpr int kBlockSize = kStubSize * kStubsPerBlock;
inline constexpr int kBlocksPerPage = 15;
/// A page serves blocks whose handles lie less than this above its base.
inline constexpr std::uint64_t kPageSpan = 0x10000;

struct Node
{
    void* children[256];
};
static_assert(sizeof(Node) == kPageSize);

/// The 256 handles that share all but their last byte: presence bits, and the blocks of 8 stubs.
struct Leaf
{
    std::uint8_t present[32];
    std::uint8_t* blocks[32];

    bool isPresent(int slot) const { return (present[slot >> 3] >> (slot & 7)) & 1; }
    void setPresent(int slot) { present[slot >> 3] |= static_cast<std::uint8_t>(1u << (slot & 7)); }
};
static_assert(sizeof(Leaf) == 288);

struct StubPage
{
    std::uint8_t blocks[kBlocksPerPage][kBlockSize];
    std::uint16_t blockOffsets[16]; // first handle of each block minus the base
    KoDbHandleTable* table;
    StubPage* next;
    std::uint32_t blockCount;
    std::uint64_t base;
    std::uint64_t present[2]; // a bit for each stub of the blocks, in place order, set when its handle is added

    /// Whether the stub at `index` (its offset in the page over the stub size) has been added.
    bool isPresent(std::uintptr_t index) const { return (present[index >> 6] >> (index & 63)) & 1; }
    void setPresent(std::uintptr_t index) { present[index >> 6] |= std::uint64_t{1} << (index & 63); }
};
static_assert(kBlocksPerPage * kStubsPerBlock <= 128);
static_assert(sizeof(StubPage) <= kPageSize);
static_assert(offsetof(StubPage, blockOffsets) == kBlocksPerPage * kBlockSize);
static_assert(kPageSize == kStubPageSize && offsetof(StubPage, table) == kStubPageTableOffset);

struct HandleTableStorage
{
    explicit HandleTableStorage(KoDbHandleTable& owner) : table(owner) {}
    ~HandleTableStorage();

    Node* newNode();
    StubPage* newStubPage();
    Leaf* newLeaf();

    /// The leaf of a handle, made with its path when `create`; null when absent. Most look-ups fall in the leaf of
    /// the one before, which is answered here.
    Leaf* leafFor(std::uint64_t handle, bool create)
    {
        if ((handle & ~std::uint64_t{0xFF}) == cachedKey)
            return cachedLeaf;
        return leafFromRoot(handle, create);
    }
    /// leafFor through the levels from the root.
    Leaf* leafFromRoot(std::uint64_t handle, bool create);
    std::uint8_t* assignBlock(std::uint64_t handle);
    /// The leaf of a handle, or null; changes nothing.
    const Leaf* findLeaf(std::uint64_t handle) const;

    /// The present stub with the smallest handle at or above `from`, and that handle; null when none.
    KoDbStub* nextStub(std::uint64_t from, std::uint64_t& handle) const;

    KoDbHandleTable& table;
    Node* highRoot = nullptr;
    Node* lowRoot = nullptr;
    StubPage* openPages = nullptr;
    StubPage* fullPages = nullptr;
    Leaf* cachedLeaf = nullptr;
    std::uint64_t cachedKey = 1; // never a block key
    /// The leaf that the last step of a walk in handle order stood in, kept apart from the look-ups' so that the
    /// look-ups a walk's caller makes between its steps do not send each step back to the root. Leaves live as long
    /// as the table, so a kept one stays sound.
    mutable const Leaf* walkedLeaf = nullptr;
    mutable std::uint64_t walkedKey = 1; // never a block key
    std::vector<void*> chunks;
    std::uint8_t* pageCursor = nullptr;
    int pagesLeft = 0;
    std::vector<void*> leafChunks;
    Leaf* leafCursor = nullptr;
    int leavesLeft = 0;
    /// The records that stubs standing in entity lists point to, cut from pages of their own.
    platform::FixedSizeHeap stubRecords{KoDbHandleTable::kStubRecordSize};
};

} // namespace kodb

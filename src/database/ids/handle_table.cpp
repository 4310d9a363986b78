#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>

#include "database/ids/handle_table_storage.h"
#include "database/ids/valid_stub_memo.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace kodb {

// Thread rule: raised under the chunk registry's lock, by any thread; read without it by the validity test and the
// memos of valid stubs. Counts the removals of chunks, so that an answer kept from an earlier look-up is known to
// hold still. Nothing to destroy, so alive to the end.
std::atomic<std::uint64_t> gChunkRemovals{0};

namespace {

/// The chunks of every table, by address, with the table that owns each. A stub of a destroyed table lies in no
/// registered chunk, so the validity test answers false for it without reading its memory.
// Thread rule: the registry is changed and searched under its lock, by any thread; the removal count is atomic, and
// each thread keeps its own memo of known chunks, which a removal on any thread makes stale.
struct ChunkRegistry
{
    std::mutex lock;
    std::unordered_map<std::uintptr_t, const KoDbHandleTable*> owners;
};

ChunkRegistry& registry()
{
    static ChunkRegistry* instance = new ChunkRegistry; // outlives every table, also those of static objects
    return *instance;
}

// The owners of the last chunks that the validity test asked about, one a slot by chunk address, each kept while
// no chunk has been removed since: saves and reads ask of every reference, mostly of stubs in a few chunks (those
// of the objects, of the layers and of the block records), which spares the lock and the search.
struct KnownChunk
{
    std::uintptr_t chunk = 0;
    KoDbHandleTable* table = nullptr;
    std::uint64_t removals = 0;
};
thread_local KnownChunk tKnownChunks[4];

// The owner of a chunk from the registry, kept in `known`; null when the chunk belongs to no live table.
[[gnu::noinline]] KoDbHandleTable* lookUpChunk(std::uintptr_t chunk, KnownChunk& known)
{
    ChunkRegistry& chunks = registry();
    std::lock_guard guard(chunks.lock);
    const auto found = chunks.owners.find(chunk);
    if (found == chunks.owners.end())
        return nullptr;
    auto* table = const_cast<KoDbHandleTable*>(found->second);
    known = {chunk, table, gChunkRemovals.load(std::memory_order_acquire)};
    return table;
}

std::uintptr_t address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

StubPage* pageOf(const KoDbStub* stub)
{
    return reinterpret_cast<StubPage*>(address(stub) & ~(kPageSize - 1));
}

int byteOf(std::uint64_t handle, int index)
{
    return static_cast<int>((handle >> (index * 8)) & 0xFF);
}

constexpr int kLeafChunkLeaves = 224;

// Chunks are taken from the heap this many at a time, in one block aligned on a chunk's size: a block of one chunk
// costs the heap a chunk's worth of padding to align it, shared here by the group. Only the chunks in use are
// registered and touched; `chunks` lists them in order, so each group starts at a multiple of this count.
constexpr std::size_t kChunksAGroup = 8;

} // namespace

HandleTableStorage::~HandleTableStorage()
{
    {
        std::lock_guard guard(registry().lock);
        for (void* chunk : chunks)
            registry().owners.erase(address(chunk));
        gChunkRemovals.fetch_add(1, std::memory_order_acq_rel);
    }
    for (std::size_t first = 0; first < chunks.size(); first += kChunksAGroup)
        std::free(chunks[first]);
    for (void* chunk : leafChunks)
        std::free(chunk);
}

Node* HandleTableStorage::newNode()
{
    auto* page = reinterpret_cast<Node*>(newStubPage());
    return page;
}

StubPage* HandleTableStorage::newStubPage()
{
    if (pagesLeft == 0) {
        // The next chunk of the last group, or a new group once that one is used up. A chunk that could not be
        // listed leaves its group with the table, and the next page asks for the same chunk again.
        const bool newGroup = chunks.size() % kChunksAGroup == 0;
        void* chunk = newGroup ? std::aligned_alloc(kChunkSize, kChunkSize * kChunksAGroup)
                               : static_cast<std::uint8_t*>(chunks.back()) + kChunkSize;
        if (!chunk)
            return nullptr;
        // The table's callers promise not to throw: a full heap answers null here, as the chunk's own does.
        try {
            chunks.push_back(chunk);
            try {
                std::lock_guard guard(registry().lock);
                registry().owners.emplace(address(chunk), &table);
            } catch (const std::bad_alloc&) {
                chunks.pop_back();
                throw;
            }
        } catch (const std::bad_alloc&) {
            if (newGroup)
                std::free(chunk);
            return nullptr;
        }
        pageCursor = static_cast<std::uint8_t*>(chunk);
        pagesLeft = static_cast<int>(kChunkSize / kPageSize);
    }
    void* page = pageCursor;
    pageCursor += kPageSize;
    --pagesLeft;
    std::memset(page, 0, kPageSize);
    return static_cast<StubPage*>(page);
}

Leaf* HandleTableStorage::newLeaf()
{
    if (leavesLeft == 0) {
        void* chunk = std::malloc(sizeof(Leaf) * kLeafChunkLeaves);
        if (!chunk)
            return nullptr;
        // The table's callers promise not to throw: no room to list the chunk answers null, as the chunk's own does.
        try {
            leafChunks.push_back(chunk);
        } catch (const std::bad_alloc&) {
            std::free(chunk);
            return nullptr;
        }
        leafCursor = static_cast<Leaf*>(chunk);
        leavesLeft = kLeafChunkLeaves;
    }
    Leaf* leaf = leafCursor++;
    --leavesLeft;
    std::memset(leaf, 0, sizeof(Leaf));
    return leaf;
}

const Leaf* HandleTableStorage::findLeaf(std::uint64_t handle) const
{
    const Node* node;
    if ((handle >> 32) != 0) {
        node = highRoot;
        for (int byte = 7; node && byte >= 4; --byte)
            node = static_cast<const Node*>(node->children[byteOf(handle, byte)]);
    } else {
        node = lowRoot;
    }
    for (int byte = 3; node && byte >= 2; --byte)
        node = static_cast<const Node*>(node->children[byteOf(handle, byte)]);
    return node ? static_cast<const Leaf*>(node->children[byteOf(handle, 1)]) : nullptr;
}

Leaf* HandleTableStorage::leafFromRoot(std::uint64_t handle, bool create)
{
    const std::uint64_t key = handle & ~std::uint64_t{0xFF};

    auto descend = [&](Node*& slot) -> Node* {
        if (!slot && create)
            slot = newNode();
        return slot;
    };

    Node* node;
    if ((handle >> 32) != 0) {
        node = descend(highRoot);
        for (int byte = 7; node && byte >= 4; --byte)
            node = descend(reinterpret_cast<Node*&>(node->children[byteOf(handle, byte)]));
    } else {
        node = descend(lowRoot);
    }
    for (int byte = 3; node && byte >= 2; --byte)
        node = descend(reinterpret_cast<Node*&>(node->children[byteOf(handle, byte)]));
    if (!node)
        return nullptr;
    auto*& leafSlot = reinterpret_cast<Leaf*&>(node->children[byteOf(handle, 1)]);
    if (!leafSlot && create)
        leafSlot = newLeaf();
    if (leafSlot) {
        cachedLeaf = leafSlot;
        cachedKey = key;
    }
    return leafSlot;
}

std::uint8_t* HandleTableStorage::assignBlock(std::uint64_t handle)
{
    const std::uint64_t blockHandle = handle & ~std::uint64_t{7};
    StubPage* previous = nullptr;
    StubPage* page = openPages;
    // The open pages are kept in ascending order of their base; the first that spans the handle takes it.
    for (; page && page->base <= blockHandle; previous = page, page = page->next) {
        if (blockHandle - page->base >= kPageSpan)
            continue;
        const std::uint32_t index = page->blockCount++;
        page->blockOffsets[index] = static_cast<std::uint16_t>(blockHandle - page->base);
        if (page->blockCount == kBlocksPerPage) {
            (previous ? previous->next : openPages) = page->next;
            page->next = fullPages;
            fullPages = page;
        }
        return page->blocks[index];
    }
    StubPage* fresh = newStubPage();
    if (!fresh)
        return nullptr;
    fresh->table = &table;
    fresh->base = blockHandle;
    fresh->blockCount = 1;
    fresh->next = page;
    (previous ? previous->next : openPages) = fresh;
    return fresh->blocks[0];
}

KoDbStub* HandleTableStorage::nextStub(std::uint64_t from, std::uint64_t& handle) const
{
    // Depth-first from the first child at or above the wanted byte; each level after the first match starts at 0.
    struct Walker
    {
        const HandleTableStorage& storage;
        std::uint64_t& found;

        KoDbStub* inLeaf(const Leaf* leaf, std::uint64_t prefix, int fromSlot) const
        {
            for (int slot = fromSlot; slot < 256; ++slot) {
                if (leaf->isPresent(slot) && leaf->blocks[slot >> 3]) {
                    found = prefix | static_cast<std::uint64_t>(slot);
                    return reinterpret_cast<KoDbStub*>(leaf->blocks[slot >> 3] + (slot & 7) * kStubSize);
                }
            }
            return nullptr;
        }

        // Walks the levels of bytes `byte` down to 1 of a node, then the leaves.
        KoDbStub* inNode(const Node* node, int byte, std::uint64_t prefix, std::uint64_t from, bool bounded) const
        {
            const int first = bounded ? byteOf(from, byte) : 0;
            for (int index = first; index < 256; ++index) {
                const void* child = node->children[index];
                if (!child)
                    continue;
                const bool stillBounded = bounded && index == first;
                const std::uint64_t childPrefix = prefix | (static_cast<std::uint64_t>(index) << (byte * 8));
                KoDbStub* stub =
                    byte == 1 ? inLeaf(static_cast<const Leaf*>(child), childPrefix, stillBounded ? byteOf(from, 0) : 0)
                              : inNode(static_cast<const Node*>(child), byte - 1, childPrefix, from, stillBounded);
                if (stub)
                    return stub;
            }
            return nullptr;
        }
    };

    Walker walker{*this, handle};
    // Walks go through the table in order: the next stub mostly lies in the leaf of `from`, which is found without
    // a walk from the root.
    const std::uint64_t key = from & ~std::uint64_t{0xFF};
    if (key != walkedKey && key != cachedKey) {
        if (const Leaf* found = findLeaf(from)) {
            walkedLeaf = found;
            walkedKey = key;
        }
    }
    if (const Leaf* leaf = key == walkedKey ? walkedLeaf : key == cachedKey ? cachedLeaf : nullptr) {
        if (KoDbStub* stub = walker.inLeaf(leaf, key, byteOf(from, 0)))
            return stub;
        from = key + 0x100;
        if (from == 0)
            return nullptr; // past the largest handle
    }
    // A table may hold high handles only, as a file whose handle seed lies above 2^32 gives: the walk goes on to
    // them whether or not there are low ones.
    if ((from >> 32) == 0) {
        if (lowRoot)
            if (KoDbStub* stub = walker.inNode(lowRoot, 3, 0, from, true))
                return stub;
        from = std::uint64_t{1} << 32;
    }
    if (highRoot)
        return walker.inNode(highRoot, 7, 0, from, true);
    return nullptr;
}

} // namespace kodb

// The high root's levels lead, at byte 4, to a node of the same kind as the low root; the walk above treats the
// whole path from byte 7 down as one chain of nodes, which is the same tree.

KoDbHandleTable::KoDbHandleTable(KoDbDatabase* database, bool live)
    : mDatabase(database), mStorage(new kodb::HandleTableStorage(*this)), mLive(live)
{}

KoDbHandleTable::~KoDbHandleTable()
{
    delete mStorage;
}

void* KoDbHandleTable::newStubRecord() noexcept
{
    return mStorage->stubRecords.allocate();
}

void KoDbHandleTable::freeStubRecord(void* record) noexcept
{
    mStorage->stubRecords.free(record);
}

std::size_t KoDbHandleTable::stubRecordCount() const noexcept
{
    return mStorage->stubRecords.blocksInUse();
}

KoDbStub* KoDbHandleTable::find(KoDbHandle handle) noexcept
{
    const std::uint64_t value = handle.value();
    kodb::Leaf* leaf = mStorage->leafFor(value, false);
    if (!leaf)
        return nullptr;
    const int slot = static_cast<int>(value & 0xFF);
    std::uint8_t* block = leaf->blocks[slot >> 3];
    if (!block || !leaf->isPresent(slot))
        return nullptr;
    return reinterpret_cast<KoDbStub*>(block + (slot & 7) * kodb::kStubSize);
}

Tarn::ErrorStatus KoDbHandleTable::addEntry(KoDbStub*& stub, KoDbHandle handle) noexcept
{
    stub = nullptr;
    // The null handle is refused before the cache is consulted: handles 1 to 255 share its block.
    if (handle.isNull())
        return Tarn::eNullHandle;
    const std::uint64_t value = handle.value();
    kodb::Leaf* leaf = mStorage->leafFor(value, true);
    if (!leaf)
        return Tarn::eOutOfMemory;
    const int slot = static_cast<int>(value & 0xFF);
    std::uint8_t*& block = leaf->blocks[slot >> 3];
    if (!block) {
        block = mStorage->assignBlock(value);
        if (!block)
            return Tarn::eOutOfMemory;
    }
    stub = reinterpret_cast<KoDbStub*>(block + (slot & 7) * kodb::kStubSize);
    if (leaf->isPresent(slot))
        return Tarn::eHandleExists;
    leaf->setPresent(slot);
    // The page keeps the same mark, so that the validity test need not find the handle's leaf.
    kodb::StubPage* page = kodb::pageOf(stub);
    page->setPresent((kodb::address(stub) - kodb::address(page)) / kodb::kStubSize);
    ++mCount;
    ++mAdditions;
    mLargest = std::max(mLargest, value);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHandleTable::findOrAdd(KoDbStub*& stub, KoDbHandle handle) noexcept
{
    // One walk: adding answers the stub that is there already.
    const Tarn::ErrorStatus added = addEntry(stub, handle);
    return added == Tarn::eHandleExists ? Tarn::eOk : added;
}

bool KoDbHandleTable::isValid(const KoDbStub* stub) noexcept
{
    const std::uintptr_t value = kodb::address(stub);
    if (value == 0 || value % kodb::kStubSize != 0 || static_cast<std::intptr_t>(value) < 0)
        return false;
    if ((value & (kodb::kPageSize - 1)) >= static_cast<std::uintptr_t>(kodb::kBlocksPerPage * kodb::kBlockSize))
        return false;
    const std::uintptr_t chunk = value & ~(kodb::kChunkSize - 1);
    kodb::KnownChunk& last = kodb::tKnownChunks[(chunk / kodb::kChunkSize) % 4];
    KoDbHandleTable* table = last.table;
    // An entry that names no table yet is empty, whatever chunk it holds.
    if (!table || last.chunk != chunk || last.removals != kodb::gChunkRemovals.load(std::memory_order_acquire)) {
        table = kodb::lookUpChunk(chunk, last);
        if (!table)
            return false;
    }
    // The chunk is alive, so its memory may be read; a node page there never names the table at this place.
    const kodb::StubPage* page = kodb::pageOf(stub);
    if (page->table != table || !table->mLive)
        return false;
    const std::uintptr_t offset = value - kodb::address(page);
    const std::uint32_t block = static_cast<std::uint32_t>(offset / kodb::kBlockSize);
    if (block >= page->blockCount)
        return false;
    return page->isPresent(offset / kodb::kStubSize);
}

KoDbHandleTable* KoDbHandleTable::ofStub(const KoDbStub* stub) noexcept
{
    return kodb::pageOf(stub)->table;
}

KoDbHandle KoDbHandleTable::handleOf(const KoDbStub* stub) noexcept
{
    const kodb::StubPage* page = kodb::pageOf(stub);
    const std::uintptr_t offset = kodb::address(stub) - kodb::address(page);
    const std::uintptr_t block = offset / kodb::kBlockSize;
    const std::uintptr_t slot = (offset / kodb::kStubSize) % kodb::kStubsPerBlock;
    return KoDbHandle(page->base + page->blockOffsets[block] + slot);
}

Tarn::ErrorStatus KoDbHandleTable::newIterator(KoDbHandleTableIterator*& iterator, bool skipLeftOnDisk)
{
    iterator = new (std::nothrow) KoDbHandleTableIterator(*this);
    if (!iterator)
        return Tarn::eOutOfMemory;
    iterator->start(skipLeftOnDisk);
    return Tarn::eOk;
}

KoDbHandleTableIterator::KoDbHandleTableIterator(KoDbHandleTable& table) noexcept : mTable(table) {}

KoDbHandleTableIterator::~KoDbHandleTableIterator() = default;

void KoDbHandleTableIterator::start(bool skipLeftOnDisk) noexcept
{
    startAt(KoDbHandle(), skipLeftOnDisk);
}

void KoDbHandleTableIterator::startAt(KoDbHandle handle, bool skipLeftOnDisk) noexcept
{
    mNext = handle.value();
    mExhausted = false;
    mStub = nullptr;
    step(skipLeftOnDisk);
}

KoDbStub* KoDbHandleTableIterator::step(bool skipLeftOnDisk) noexcept
{
    do
        mStub = advance();
    while (mStub && skipLeftOnDisk && mStub->hasFlag(KoDbStub::kLeftOnDisk));
    return mStub;
}

KoDbStub* KoDbHandleTableIterator::advance() noexcept
{
    if (mExhausted)
        return nullptr;
    std::uint64_t handle = 0;
    KoDbStub* stub = mTable.mStorage->nextStub(mNext, handle);
    if (!stub || handle == ~std::uint64_t{0})
        mExhausted = true;
    else
        mNext = handle + 1;
    return stub;
}

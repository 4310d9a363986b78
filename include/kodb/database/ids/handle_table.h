#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>

class KoDbDatabase;
class KoDbGlobals;
class KoDbHeader;
class KoDbStub;
class KoDbHandleTableIterator;

namespace kodb {
struct HandleTableStorage;
}

/// Maps the 64-bit handles of one database to its 16-byte stubs, and serves the handle maps and id maps that need
/// the same structure. It is a radix tree over the bytes of the handle whose leaves point into 2048-byte pages
/// of stubs, eight to a block and fifteen blocks to a page; a stub's handle and its table follow from its address,
/// never stored. Handles are dense in places and sparse over the whole range; adding them in rising order, as a
/// file read does, walks the tree only once per 256 handles.
///
/// The table owns its nodes, leaves and pages, and releases them all at once when it dies; the objects that the
/// stubs point to are not its business. Stubs are never removed one by one. Nothing locks: even a lookup writes
/// the table's one-leaf cache, so one thread at a time.
class KODB_API KoDbHandleTable
{
public:
    /// A table of `database` (null for a free-standing table, such as that of a map). Only a live table answers
    /// the id validity test for its stubs.
    explicit KoDbHandleTable(KoDbDatabase* database = nullptr, bool live = false);
    ~KoDbHandleTable();
    KoDbHandleTable(const KoDbHandleTable&) = delete;
    KoDbHandleTable& operator=(const KoDbHandleTable&) = delete;

    KoDbDatabase* database() const noexcept { return mDatabase; }
    KoDbHeader* header() const noexcept { return mHeader; }
    KoDbGlobals* globals() const noexcept { return mGlobals; }

    /// Set by the database when its header and per-document globals exist; stubs reach them through the table.
    void setHeader(KoDbHeader* header) noexcept { mHeader = header; }
    void setGlobals(KoDbGlobals* globals) noexcept { mGlobals = globals; }

    /// The stub of a handle, or null when the handle was never added.
    KoDbStub* find(KoDbHandle handle) noexcept;

    /// Adds a handle: eOk with its new, zeroed stub; eHandleExists with the stub already there; eNullHandle for
    /// the null handle (no stub); eOutOfMemory.
    Tarn::ErrorStatus addEntry(KoDbStub*& stub, KoDbHandle handle) noexcept;

    /// find, else addEntry.
    Tarn::ErrorStatus findOrAdd(KoDbStub*& stub, KoDbHandle handle) noexcept;

    /// The id validity test: whether `stub` is a stub that a live table holds. Reads no memory that is not alive,
    /// so a stub of a destroyed table safely answers false.
    static bool isValid(const KoDbStub* stub) noexcept;

    /// The table whose page holds `stub`, without a validity test: the stub must be alive.
    static KoDbHandleTable* ofStub(const KoDbStub* stub) noexcept;

    /// The handle that a stub's place stands for. The stub must be alive.
    static KoDbHandle handleOf(const KoDbStub* stub) noexcept;

    std::uint32_t stubCount() const noexcept { return mCount; }
    /// The largest handle given a stub over the table's life, null before the first: stubs never go, so it is the
    /// largest handle that a walk of the table meets.
    KoDbHandle largestHandle() const noexcept { return KoDbHandle(mLargest); }

    /// How many stubs have been added over the table's life; unchanged means that a list of its stubs taken
    /// earlier still holds them all, as stubs never go.
    std::uint64_t additions() const noexcept { return mAdditions; }

    /// The size of a record that a stub of the table points to while it stands in an entity list.
    static constexpr std::size_t kStubRecordSize = 16;
    /// A record of kStubRecordSize bytes, uninitialised, for a stub of this table; one is made for each entity
    /// appended to a list, so they come from pages of the table's own instead of one allocation each. Whatever is
    /// not given back goes with the table. Null when memory runs out.
    void* newStubRecord() noexcept;
    /// Gives a record of newStubRecord back; null is ignored.
    void freeStubRecord(void* record) noexcept;
    /// The records made and not yet given back.
    std::size_t stubRecordCount() const noexcept;

    /// The count of objects that undo keeps in step when it takes an object out of the database and back.
    void adjustStubCount(int delta) noexcept { mCount = static_cast<std::uint32_t>(static_cast<int>(mCount) + delta); }

    /// A new iterator over the stubs in ascending handle order (optionally passing over left-on-disk stubs); the
    /// caller deletes it. eOutOfMemory.
    Tarn::ErrorStatus newIterator(KoDbHandleTableIterator*& iterator, bool skipLeftOnDisk = false);

private:
    friend class KoDbHandleTableIterator;
    friend struct kodb::HandleTableStorage;

    KoDbDatabase* mDatabase = nullptr;
    KoDbHeader* mHeader = nullptr;
    KoDbGlobals* mGlobals = nullptr;
    kodb::HandleTableStorage* mStorage = nullptr;
    std::uint32_t mCount = 0;
    std::uint64_t mAdditions = 0;
    std::uint64_t mLargest = 0;
    bool mLive = false;
};

/// Walks the stubs of a handle table in ascending handle order: those below 2^32 first. The table must outlive
/// it and must not gain stubs meanwhile.
class KODB_API KoDbHandleTableIterator
{
public:
    explicit KoDbHandleTableIterator(KoDbHandleTable& table) noexcept;
    virtual ~KoDbHandleTableIterator();

    /// Goes to the first stub (skipping left-on-disk stubs when asked).
    void start(bool skipLeftOnDisk = false) noexcept;

    /// Goes to the first stub at or above `handle`, as start does; the stubs below it are passed over unseen.
    void startAt(KoDbHandle handle, bool skipLeftOnDisk = false) noexcept;

    /// Goes to the next stub and answers it, or null at the end.
    KoDbStub* step(bool skipLeftOnDisk = false) noexcept;

    bool done() const noexcept { return mStub == nullptr; }
    KoDbStub* stub() const noexcept { return mStub; }

private:
    KoDbStub* advance() noexcept;

    KoDbHandleTable& mTable;
    std::uint64_t mNext = 0; // the handle at which the search for the next stub resumes
    bool mExhausted = true;
    KoDbStub* mStub = nullptr;
};

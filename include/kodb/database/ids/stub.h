#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoDbEntity;
class KoDbHandleTable;
class KoDbObject;
class KoDbSpace;

/// The record that an object id points to: 16 bytes inside a page of its database's handle table. The stub says
/// where the object is (in memory, still in the drawing file, or nowhere because it was permanently erased),
/// whether it is erased, how many readers hold it, and whether it forwards to another stub. Its handle, its
/// database and its table follow from its address, so a stub is never moved or copied; it lives as long as the
/// handle table that made it.
///
/// Queries follow forwarding as each one documents: some one level, some the whole chain. Nothing here locks;
/// stubs are read and written by the thread that holds the database.
class KODB_API KoDbStub
{
public:
    /// The flag word. The bits that the object layer and the file layers share; the others are free.
    enum Flag : std::uint32_t {
        kReaderCountMask = 0xFF,            // open-for-read claims, 0 to 255
        kInFile = 0x100,                    // the object has a home in the drawing file
        kSpaceStub = 0x200,                 // indirect: the target is the entity's entry in a block's entity list
        kReferenced = 0x400,                // marked referenced while its database tracks references
        kErased = 0x800,                    // erased (unerase clears it)
        kUnappended = 0x1000,               // taken out of its database by undo: treated as absent
        kInOffsetQueue = 0x2000,            // listed in a queue of file positions
        kResident = 0x4000,                 // the object is in memory
        kForwarding = 0x8000,               // the target is another stub
        kReadFromFile = 0x10000,            // set by the object reader
        kFileCopyCurrent = 0x20000,         // the object has not changed since it came from the file
        kTransactionReadHold = 0x40000,     // a taken-over writer: reads of it are counted
        kInLongTransaction = 0x80000,       // in the work set of a long transaction
        kSmallListPage = 0x100000,          // its entity-list entry lies in a 64-byte page
        kModified = 0x200000,               // changed since the file was written; partial-open save mark
        kHasExtendedData = 0x400000,        // the object carries extended data
        kBeingFreed = 0x800000,             // its object is being deleted; reactors skip it
        kComplex = 0x1000000,               // owns a list of sub-objects: marked by a partial open
        kLeftOnDisk = 0x2000000,            // a partial open left the object in the file
        kWanted = 0x4000000,                // selected by a partial-open filter
        kInsideSpatialFilter = 0x8000000,   // returned by a spatial filter query
        kTouched = 0x10000000,              // the second change mark, set with kModified
        kHasVecInfo = 0x20000000,           // indirect: the target is an index-and-extents record
        kGivenBack = 0x40000000,            // empty, its handle given back: not counted until an object takes it
        kHasTransientReactors = 0x80000000, // keeps the object in memory
        kIndirect = kSpaceStub | kHasVecInfo,
    };

    // Lifecycle: only a handle table makes stubs, zeroed.
    KoDbStub() = delete;
    KoDbStub(const KoDbStub&) = delete;
    KoDbStub& operator=(const KoDbStub&) = delete;

    std::uint32_t flags() const noexcept { return mFlags; }
    bool hasFlag(Flag flag) const noexcept { return (mFlags & flag) != 0; }
    void setFlag(Flag flag, bool on) noexcept { mFlags = on ? (mFlags | flag) : (mFlags & ~std::uint32_t{flag}); }

    bool isForwarding() const noexcept { return hasFlag(kForwarding); }
    bool isIndirect() const noexcept { return (mFlags & kIndirect) != 0; }

    /// The stub this one forwards to, or this stub when it does not forward. May be null for a forwarding stub
    /// without target.
    KoDbStub* forwarded() noexcept { return isForwarding() ? reinterpret_cast<KoDbStub*>(mTarget) : this; }
    const KoDbStub* forwarded() const noexcept { return const_cast<KoDbStub*>(this)->forwarded(); }

    /// The end of the forwarding chain; null when a link has no target.
    KoDbStub* redirected() noexcept;

    /// The word that holds the object or its file position, seen through an indirect record.
    std::uint64_t targetWord() const noexcept
    {
        return isIndirect() ? *reinterpret_cast<const std::uint64_t*>(mTarget) : mTarget;
    }
    void setTargetWord(std::uint64_t word) noexcept
    {
        if (isIndirect())
            *reinterpret_cast<std::uint64_t*>(mTarget) = word;
        else
            mTarget = word;
    }

    /// The raw target: the object, the file position, the other stub or the indirect record by the flags.
    std::uint64_t rawTarget() const noexcept { return mTarget; }
    void setRawTarget(std::uint64_t target) noexcept { mTarget = target; }

    /// The object of a resident stub (no forwarding, through the indirection); null otherwise.
    KoDbObject* residentObject() const noexcept
    {
        return hasFlag(kResident) ? reinterpret_cast<KoDbObject*>(targetWord()) : nullptr;
    }

    int readerCount() const noexcept { return static_cast<int>(mFlags & kReaderCountMask); }
    void setReaderCount(int count) noexcept
    {
        mFlags = (mFlags & ~std::uint32_t{kReaderCountMask}) | (static_cast<std::uint32_t>(count) & kReaderCountMask);
    }

    /// The owning handle table, its database and the handle, all from the stub's place in its page.
    KoDbHandleTable* table() const noexcept;
    KoDbDatabase* ownDatabase() const noexcept;
    KoDbHandle ownHandle() const noexcept;

    /// The database through the whole forwarding chain; null at a null link.
    KoDbDatabase* database() const noexcept;

    /// Erase state, residency and entity-list marks, of the stub or (one level) of its forward target.
    bool isErased() const noexcept;
    bool isResident() const noexcept;
    bool isSpaceStub() const noexcept;
    bool hasVecInfo() const noexcept;
    void setErased(bool erased) noexcept;

    /// Whether the object pointer or file position (one level of forwarding, through the indirection) is null.
    bool isPermanentlyErased() const noexcept;

    /// The open-state byte of the object at the end of the chain; 0 when it is not in memory.
    std::uint8_t objectOpenState() const noexcept;

    /// Whether an open for read could succeed now, by the end of the chain (see the open rules).
    bool canBeOpenedForRead() const noexcept;

    /// The object without opening it: one level of forwarding; a resident object at once, else loaded from the
    /// drawing file. eInvalidInput for a null forward target, ePermanentlyErased when there is no object,
    /// eInvalidObjectId when the stub has no home in the file, eNoDatabase or eNoInputFiler when loading cannot
    /// start, or the reader's status.
    Tarn::ErrorStatus getObject(KoDbObject*& object);

    /// Opens the object (see kodbOpenKoDbObject). onLockedLayer suppresses the locked-layer test of entities;
    /// skipLeftOnDiskGuard leaves the database's flag for left-behind objects alone.
    Tarn::ErrorStatus openKoDbObject(KoDbObject*& object, KoDb::OpenMode mode, bool openErased = false,
                                     bool onLockedLayer = false, bool skipLeftOnDiskGuard = false);

    /// The same, for entities only: eNotAnEntity (the object closed again) for any other object.
    Tarn::ErrorStatus openKoDbEntity(KoDbEntity*& entity, KoDb::OpenMode mode, bool openErased = false,
                                     bool onLockedLayer = false, bool skipLeftOnDiskGuard = false);

    /// Turns the stub into an alias of `target`. Unless the object is still only in the file, it is disposed of
    /// first: taken out of any transaction, recorded for undo when `recordUndo`, detached, and deleted unless
    /// `keepObject`. A null target makes the stub plain with no target.
    Tarn::ErrorStatus setForwardingStub(KoDbStub* target, bool keepObject, bool recordUndo);

    /// Points the forwarding at another stub; nothing else.
    Tarn::ErrorStatus changeForwardingStub(KoDbStub* target) noexcept;

    /// Makes a forwarding stub plain again, for `object` to be attached to it by the caller: eWasNotForwarding,
    /// eNullObjectPointer, or eOk.
    Tarn::ErrorStatus unsetForwardingStub(KoDbObject* object) noexcept;

    /// Removes an erased object and everything it owns from memory for good (see kodbDeleteObject).
    Tarn::ErrorStatus deleteObject();

    /// The stub's space when it lies in an entity list (defined with the blocks).
    KoDbSpace* space();
    /// 1 when the entity at the end of the chain belongs to paper space (the paper-space block, or a block with a
    /// layout), else 0 (defined with the blocks).
    int vpVis() const;

private:
    Tarn::ErrorStatus slowObject(KoDbObject*& object);

    std::uint64_t mTarget;
    std::uint32_t mFlags;
    std::uint32_t mSpare;
};

static_assert(sizeof(KoDbStub) == 16);

/// Removes an erased object and everything it owns from memory for good: eInvalidOpenState while a transaction
/// is active, an object of the tree is open, or the object's reactors are still being told of its close (a
/// reactor's own call from objectClosed); ePermanentlyErased, eWasNotErased, eSubentitiesStillOpen, or eOk (also
/// when the object is not in memory: it then stays in the file).
KODB_API Tarn::ErrorStatus kodbDeleteObject(KoDbObjectId id);

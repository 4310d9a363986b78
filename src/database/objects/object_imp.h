#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/database/ids/stub.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/ids/stub_page.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

class KoDbDatabase;
class KoDbIdMapping;
class KoDbImpDatabase;
class KoDbObject;
class KoDbObjectReactor;
class KoDbReactorList;
class KoDbSpace;
class KoDbZsfUndoFiler;
class KoDbAuditInfo;
class KoZoVData;

namespace kodb {
class HeldException;
}

/// The state of a persistent object, behind its public KoDbObject. It keeps what every object has (identity,
/// open state, change marks) in 48 bytes, and its rarely used items (reactors, extended data, extension
/// dictionary, undo filer, change-information list) out of line in a block of 8-byte slots, so that an object
/// without them carries no block at all.
///
/// The open protocol lives here: open, close, the read-only access of the library, upgrades and downgrades,
/// cancel and write enabling. Subsystems that add state derive from it; whatever touches an object's bits goes
/// through the named accessors below.
class KoDbImpObject
{
public:
    /// Change and mode marks.
    enum Flag : std::uint16_t {
        kWholeStateRecorded = 0x0001,  // the undo record of this open holds the whole state
        kPartialUndoRecorded = 0x0002, // a partial-undo item was started in this open
        kGraphicsModified = 0x0008,
        kEraseToggled = 0x0010,
        kModified = 0x0020, // changed in this open; opened-for-modify has been sent
        kXDataModified = 0x0040,
        kFirstClosePending = 0x0080,
        kOwnerAssigned = 0x0100,
        kUndoRecordingDisabled = 0x0200,
        kNewObject = 0x0400,
        kCancelling = 0x0800,
        kLockedLayerOpen = 0x1000, // set only while the open hook runs
        kIdsInFlux = 0x2000,
        kSaveVersionOverride = 0x4000,
        kIsEntity = 0x8000,
        kChangeMarks = kGraphicsModified | kEraseToggled | kModified | kXDataModified | kOwnerAssigned,
    };
    /// The marks that outlive the end of an open for write; the others belong to the open.
    static constexpr std::uint16_t kKeptByClose = 0xFE84;

    /// How the object is open now; 0 is closed.
    enum OpenState : std::uint8_t {
        kOpenForRead = 0x01,
        kTransactionResident = 0x04,
        kWrittenInTransaction = 0x08,
        kNotifyingReactors = 0x10,
        kOpenForNotify = 0x20,
        kOpenForUndo = 0x40,
        kOpenForWrite = 0x80,
        kReadAndTransactionBits = 0x0F, // a state at or below this holds only reads and transaction marks
    };

    /// The optional items of the object-data block, by bit number; a working block is not yet cut to size.
    enum DataItem : std::uint8_t {
        kItemTransientReactors = 0,
        kItemExtendedData = 1,
        kItemExtensionDictionary = 2,
        kItemUndoFiler = 3,
        kItemChangeInformation = 4,
        kItemCount = 5,
    };
    static constexpr std::uint8_t kWorkingBlockBit = 0x20;
    static constexpr int kWorkingBlockSlots = 50;
    /// The working blocks the process keeps for reuse: enough for the dozen entities that a layout holds at once
    /// (a dimension's block) before it appends and closes them, so that they cost no allocation of their own.
    static constexpr int kWorkingBlockPool = 16;

    enum TransactionMark : std::uint8_t {
        kTransactionReadCounted = 0x01, // a read that a transaction holds is counted in the stub
        kTransactionReadMark = 0x02,    // holds a transaction read mark mirrored in the stub
        kChangedSinceOpen = 0x08,
    };

    enum FurtherMark : std::uint8_t {
        kTakenOverByTransaction = 0x02,      // a transaction holds an object that was open before it got it
        kPendingFieldsInUndoSlot = 0x04,     // the undo-filer slot holds pending fields of an object outside a database
        kUnheardByPersistentReactors = 0x08, // a change that persistent reactors are not to hear of is under way
        kBorrowedExtensionDictionary = 0x10, // a copy outside a database reads its source's extension dictionary
        kChangeOfReactorsAlone = 0x20,       // a change of the reactor list alone is under way
    };

    /// The 16-bit code that each write enabling passes to the undo recorder.
    enum UndoCode : std::uint16_t {
        kUndoErased = 4, // also the first code of a creation
        kUndoUnerased = 8,
        kUndoUnappend = 16, // the second code of a creation
        kUndoReappend = 32,
        kUndoModify = 64, // any ordinary change
        kUndoHandOver = 128,
        kUndoForwardBack = 256,
        kUndoForwardAgain = 384,
        kUndoReplaced = 512,
        kUndoSwapped = 640,
        kUndoRedoCreation = 1040,
        kUndoDeleteRecreated = 0xE003,
    };

    KoDbImpObject(KoDbObject* publicObject, std::uint16_t constructionFlags = 0);
    virtual ~KoDbImpObject();
    KoDbImpObject(const KoDbImpObject&) = delete;
    KoDbImpObject& operator=(const KoDbImpObject&) = delete;

    /// Every object has an implementation object and a drawing has millions: those of up to 256 bytes come from
    /// heaps of blocks of one size, shared by all threads, instead of one allocation each. The size of a delete is
    /// that of the object's own class, since the destructor is virtual.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;

    // Identity

    KoDbObject* publicObject() const { return mPublic; }
    KoDbStub* stub() const { return mStub; }
    KoDbObjectId objectId() const { return mStub; }
    KoDbDatabase* database() const { return mStub ? kodb::databaseOfStub(mStub) : nullptr; }
    KoDbImpDatabase* databaseImp() const;
    virtual KoDbObjectId ownerId() const;
    virtual Tarn::ErrorStatus setOwnerId(KoDbObjectId ownerId);

    /// Puts the object on a stub (adding it to a database, a hand-over, a load): the stub becomes resident with
    /// the object as its target. A new object counts as changed since the file was written.
    virtual void attachToStub(KoDbStub* stub, bool newObject);
    /// Takes the object off its stub: the stub keeps its file home, loses residency, and has no object.
    virtual void detachFromStub();

    // Marks

    std::uint16_t flags() const { return mFlags; }
    bool hasFlag(Flag flag) const { return (mFlags & flag) != 0; }
    void setFlag(Flag flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
    bool isEntity() const { return hasFlag(kIsEntity); }
    /// Whether the public object is exactly a proxy object or a proxy entity of the library. Defined with the
    /// proxies.
    bool isAZombie() const;
    bool isNewObject() const { return !mStub || hasFlag(kNewObject); }
    bool isModified() const { return mStub && (mFlags & kChangeMarks) != 0; }

    std::uint8_t openState() const { return mOpenState; }
    bool hasOpenState(OpenState bits) const { return (mOpenState & bits) != 0; }
    bool isReadEnabled() const { return mOpenState != 0; }
    bool isWriteEnabled() const
    {
        return (mOpenState & (kOpenForWrite | kOpenForUndo)) != 0 && !(mOpenState & kNotifyingReactors);
    }
    bool isNotifying() const { return hasOpenState(kNotifyingReactors); }
    bool isNotifyEnabled() const { return hasOpenState(kOpenForNotify); }
    bool isUndoing() const { return hasOpenState(kOpenForUndo); }
    bool isTransactionResident() const { return hasOpenState(kTransactionResident); }
    bool isReallyClosing() const;
    /// For close hooks: whether the object was erased, or unerased, during the open that is ending.
    bool isUndoingErased() const { return mStub && isWriteEnabled() && mStub->isErased() && hasFlag(kEraseToggled); }
    bool isUndoingLive() const { return mStub && isWriteEnabled() && !mStub->isErased() && hasFlag(kEraseToggled); }

    /// The entity that ends the object's chain of sub-entities, and a second marker entity; null ids unless a
    /// class keeps them. Storing one in a class that keeps none is a fatal misuse.
    virtual KoDbObjectId sequenceEndId() const { return KoDbObjectId::kNull; }
    virtual void setSequenceEndId(KoDbObjectId id);
    virtual KoDbObjectId secondMarkerId() const { return KoDbObjectId::kNull; }
    virtual void setSecondMarkerId(KoDbObjectId id);

    /// Low-level state access for the transaction and undo machinery, which keep their own rules.
    void setOpenStateBits(std::uint8_t bits, bool on)
    {
        mOpenState = on ? static_cast<std::uint8_t>(mOpenState | bits) : static_cast<std::uint8_t>(mOpenState & ~bits);
    }
    std::uint8_t transactionMarks() const { return mTransactionMarks; }
    void setTransactionMark(TransactionMark mark, bool on)
    {
        mTransactionMarks = on ? static_cast<std::uint8_t>(mTransactionMarks | mark)
                               : static_cast<std::uint8_t>(mTransactionMarks & ~mark);
    }
    bool hasFurtherMark(FurtherMark mark) const { return (mFurtherMarks & mark) != 0; }
    void setFurtherMark(FurtherMark mark, bool on)
    {
        mFurtherMarks =
            on ? static_cast<std::uint8_t>(mFurtherMarks | mark) : static_cast<std::uint8_t>(mFurtherMarks & ~mark);
    }

    /// The reader count in the stub; 0 without a stub.
    int readerCount() const { return mStub ? mStub->forwarded()->readerCount() : 0; }
    void setReaderCount(int count);

    // The open protocol

    Tarn::ErrorStatus open(KoDb::OpenMode mode, bool openErased, bool lockedLayerOverride);
    Tarn::ErrorStatus close();
    /// Read access for the library's own code: no checks, hooks or notifications.
    Tarn::ErrorStatus openReadOnly();
    Tarn::ErrorStatus closeReadOnly();
    Tarn::ErrorStatus upgradeOpen(bool lockedLayerOverride = false);
    /// The open for write even on a locked layer of an object that is closed, in one go: the same open for read,
    /// upgrade with the locked-layer flag and, when the upgrade fails, close as the long way, without its checks
    /// of states that a closed object cannot be in. False, with nothing done, when the object is not closed.
    /// An entity whose class runs only the entity's own open steps (plainEntity) is opened without asking them:
    /// with the locked layer let through, they let every open pass.
    bool forceOpenClosedForWrite(bool openErased, Tarn::ErrorStatus& status, bool plainEntity = false);
    /// What the one-go erase asks of the drawing, taken once for a row of entities of one drawing while nothing runs
    /// between them that could change it: whether it records undo, and whether a close for write is heard by the
    /// host (its document listener, or its graphics redrawing an entity of the working drawing).
    struct DrawingFacts
    {
        bool recordsUndo = false;
        bool quietClose = false;
        /// Whether the facts outlast one entity: no drawing reactor hears its opening for modify or its erasure, and
        /// the close is quiet.
        bool lasting = false;
    };
    static DrawingFacts drawingFacts(KoDbImpDatabase* database);
    /// Erases an entity that this caller alone has open for write and closes it, as erase(true) and close() one
    /// after the other do, in one go for the common case: an entity outside any transaction, with no reactor of
    /// its own and no undo record open. The drawing's reactors hear of the change, and the class's erase and close
    /// hooks and its propagation run as they would; a change recorded for undo, or a reactor that a hook added,
    /// sends the rest the long way. `status` is the erase's. False, with nothing done, when the case is not that
    /// one: the caller then erases and closes the entity the ordinary way. With the facts of its drawing, for an
    /// entity whose class runs only the entity's own erase and close steps, those steps are not asked for: the
    /// facts tell what they would find.
    bool eraseAndClose(Tarn::ErrorStatus& status, const DrawingFacts* facts = nullptr);
    /// Closes a new entity that was just added to its drawing and is open for write by its maker alone, as close()
    /// does, in one go, for an entity whose class runs only the entity's own close steps, in a drawing whose facts
    /// say that the close is heard by no one and recorded for no undo: no reactor of its own, no undo record open,
    /// outside any transaction, not erased nor changed since it joined, and no graphics model to tell of it. Those
    /// steps then only mark its stub changed and end the open. False, with nothing done, when the case is not that
    /// one: the caller then closes the entity the ordinary way.
    bool closeNewInOneGo(const DrawingFacts& facts);
    /// Erases an entity that is closed, in memory and open to none, as the forced open for write, erase(true) and
    /// close() one after the other do, in one go, for an entity whose class runs only the entity's own open, erase
    /// and close steps, in a drawing whose facts outlast it and that records no undo: no reactor of its own, no undo
    /// record, neither new, cancelled nor changed, not erased, and a drawing that lets the caller write. Those steps
    /// then only mark it and its stub erased and changed, and propagate the change. False, with nothing done, when
    /// the case is not that one.
    bool eraseClosedInOneGo(const DrawingFacts& facts);
    Tarn::ErrorStatus downgradeOpen();
    Tarn::ErrorStatus upgradeFromNotify(bool& wasWritable);
    Tarn::ErrorStatus downgradeToNotify(bool wasWritable);
    Tarn::ErrorStatus cancel();
    /// Whether an open for notify and its close would change nothing but the open state between them: the object
    /// is closed, on a stub of a database, not erased, not new, past its first close, and holds neither extended
    /// data nor a working block. Its state may then be read in place; the class's own open and close hooks are
    /// for the caller to judge.
    bool readableInPlace() const;

    /// Write enabling; fatal when the object is not write-enabled. Every setter passes here: a change after the
    /// first of an open, or of a new object, which tells no one, is answered in line.
    void assertWriteEnabled(int autoUndo, int recordModified, UndoCode code = kUndoModify)
    {
        if (!isWriteEnabled() || (mStub && !(mFlags & (kNewObject | kModified)))) {
            enableFirstWrite(autoUndo, recordModified, code);
            return;
        }
        if (mStub) {
            KoDbStub* stub = mStub->forwarded();
            stub->setFlag(KoDbStub::kFileCopyCurrent, false);
            stub->setFlag(KoDbStub::kModified, true);
            stub->setFlag(KoDbStub::kTouched, true);
        }
        if (recordModified)
            recordModification(autoUndo, code);
        mTransactionMarks |= kChangedSinceOpen;
    }
    /// Asks the undo recorder to record this change; entities also mark their graphics modified.
    virtual void recordModification(int autoUndo, UndoCode code);

    // Hooks of the open protocol; the defaults are those of plain objects.

    virtual Tarn::ErrorStatus openHook(KoDb::OpenMode mode);
    virtual Tarn::ErrorStatus closeHook();
    /// Tells the drawing's graphics model of the object's drawable under its owner (as the running id translation
    /// gives it): as added when new, else as modified. Nothing without a model or a drawable.
    void tellGraphicsModel(bool added) const;
    /// Runs when an open for write has ended, with the object open for read for a moment.
    virtual void afterCloseHook();
    /// The space (entity list) that holds an entity; null for other objects.
    virtual KoDbSpace* space() const;
    /// Hears that a sub-object this object owns was changed; nothing by default.
    virtual void recvPropagateModify(const KoDbObject* /*subObject*/) {}
    /// Runs on a clone once its ids were translated through the map of a deep clone or wblock, for what a class
    /// must settle beyond its ids. eOk, changing nothing, by default.
    virtual Tarn::ErrorStatus xlateReferences(const KoDbIdMapping&) { return Tarn::eOk; }
    /// The space an object owns: a block record's entities, a reference's attributes, a polyline's vertices;
    /// null for objects without one.
    virtual KoDbSpace* subspace() const { return nullptr; }
    /// Once a whole exchange file of an older version is read, with the object open for write: what the object
    /// kept elsewhere for that version (round-trip records read after it) comes back. Most objects keep nothing.
    virtual Tarn::ErrorStatus ztxInFromVersion(std::int32_t /*version*/, std::int32_t /*maintenance*/)
    {
        return Tarn::eOk;
    }
    /// Once a whole exchange file is read, with the object open for write: a text that a field gives checks the
    /// checksum that the file recorded of it on the field, which takes over a text that another program edited.
    /// Older files do it in ztxInFromVersion. Nothing by default.
    virtual void ztxInFieldChecksum(std::int32_t /*version*/) {}

    // Reactors and notifications

    KoDbReactorList* reactorList() const
    {
        const std::uint64_t* slot = itemSlot(kItemTransientReactors);
        return slot ? reinterpret_cast<KoDbReactorList*>(*slot) : nullptr;
    }
    /// The reactor list, made when the object has none. A list that finds no room in the object's items goes
    /// again before the failure goes on.
    KoDbReactorList& madeReactorList();
    void addReactor(KoDbObjectReactor* reactor);
    void removeReactor(KoDbObjectReactor* reactor);
    void addPersistentReactor(KoDbObjectId reactorId);
    Tarn::ErrorStatus removePersistentReactor(KoDbObjectId reactorId);
    bool hasPersistentReactor(KoDbObjectId reactorId) const;
    /// Whether this object, as a persistent reactor of the notifier of the id, hears nothing of a change of the
    /// notifier's reactor list alone: its openedForModify, modified and objectClosed would then do nothing. A pass
    /// for such a change (kodb::ChangeOfReactorsAlone) passes over it from then on. No by default.
    virtual bool hearsNothingOfReactorListChange(KoDbObjectId /*notifier*/) const { return false; }

    /// The named events of KoDbObjectReactor, sent to every transient and persistent reactor in list order.
    enum class Event {
        kCancelled,
        kGoodbye,
        kOpenedForModify,
        kModified,
        kModifyUndone,
        kModifiedXData,
        kUnappended,
        kReappended,
        kErased,
        kUnerased,
    };
    /// Within the scope of a kodb::UnheardByPersistentReactors, persistent reactors hear nothing but goodbye;
    /// transient reactors hear everything.
    void notifyReactors(Event event);
    void notifyObjectClosed();
    /// Sends goodbye and drops the reactor list; for an object about to be deleted.
    void sayGoodbye();

    // The object-data block

    bool hasItem(DataItem item) const { return (mDataBits & (1u << item)) != 0; }
    /// The slot of a present item; null when absent. Asked for several items on every open and close, most of
    /// them absent: answered in line, the slots of the items before it counted by a table.
    std::uint64_t* itemSlot(DataItem item) const
    {
        if (!hasItem(item))
            return nullptr;
        return reinterpret_cast<std::uint64_t*>(mObjectData) + 1 + kItemsAmong[mDataBits & ((1u << item) - 1u)];
    }
    /// Stores an item, inserting its slot when absent.
    void setItem(DataItem item, std::uint64_t value);
    /// Removes an item's slot; a block left with the owner alone is freed. The one item of a working block, as an
    /// undo filer's at the end of an open, is answered in line.
    void clearItem(DataItem item)
    {
        if (mDataBits == (kWorkingBlockBit | (1u << item))) {
            mDataBits = kWorkingBlockBit;
            return;
        }
        clearItemSlot(item);
    }
    /// The number of used slots: the owner and the present items.
    int objectDataCount() const;
    /// Cuts a working block to its used slots.
    void trimObjectData()
    {
        if (mDataBits & kWorkingBlockBit)
            cutWorkingBlock();
    }
    /// Stores an item as setItem does; an object without a block first takes a working block from the pool, when
    /// one is free, so that an item set during an open and cleared before its end allocates nothing.
    void setItemInWorkingBlock(DataItem item, std::uint64_t value);

    /// The audit that every object runs first: its extended data, and in the second pass its extension
    /// dictionary (reported and, when fixing, repaired). eNullObjectId for an object without handle; otherwise
    /// eOk, eFixedAllErrors or eLeftErrorsUnfixed for what it found. Defined with the audit.
    Tarn::ErrorStatus auditExtensionDictionary(KoDbAuditInfo* info);

    KoZoVData* getKoZoVData() const
    {
        const std::uint64_t* slot = itemSlot(kItemExtendedData);
        return slot ? reinterpret_cast<KoZoVData*>(*slot) : nullptr;
    }
    /// Replaces the extended data by a copy of `data` (which may be the object's own) and marks it modified.
    /// The caller has enabled the object for write.
    void setKoZoVData(const KoZoVData& data);
    /// The extended data, made empty and bound to `database` when the object has none. A set that finds no room in
    /// the object's items goes again before the failure goes on.
    KoZoVData& madeKoZoVData(KoDbDatabase* database);
    KoDbObjectId extensionDictionaryId() const
    {
        const std::uint64_t* slot = itemSlot(kItemExtensionDictionary);
        return slot ? KoDbObjectId(reinterpret_cast<KoDbStub*>(*slot)) : KoDbObjectId::kNull;
    }
    /// Takes a dictionary that no live object owns as the extension dictionary: it becomes the object's and treats
    /// its elements as hard references. The open's failure, or eInvalidOwnerObject (nothing changed) when another
    /// object, or this one, owns it already. Defined with the dictionaries.
    Tarn::ErrorStatus setExtensionDictionary(KoDbObjectId dictionaryId);
    /// Forgets the extension dictionary, which is left as it is; the object must be open for write.
    void clearExtensionDictionary();
    KoDbZsfUndoFiler* undoFiler() const
    {
        const std::uint64_t* slot = itemSlot(kItemUndoFiler);
        return slot && !hasFurtherMark(kPendingFieldsInUndoSlot) ? reinterpret_cast<KoDbZsfUndoFiler*>(*slot) : nullptr;
    }
    /// One undo filer for a run of changes to one object over several opens, such as an entity list changed entry
    /// by entry: while the process-wide cache is free and the object has no filer of its own, its stub takes the
    /// cache, and its opens record into one filer that their closes keep. clearUndoFilerPtrCache of that stub,
    /// once the object is no longer open for write, writes the filer to the undo file and frees the cache.
    static void cacheUndoFilerPtr(KoDbObject* object);
    static void clearUndoFilerPtrCache(KoDbStub* stub);

    /// Hands the items of this object over to another, which takes this one's place (an id's hand-over): the
    /// reactors always, the extended data and the extension dictionary when asked. The other object's own reactor
    /// list is dropped.
    void handItemsTo(KoDbImpObject& other, bool extendedData, bool extensionDictionary);

    /// Whether the pool of working blocks holds this block; for tests of the pool.
    static int freeWorkingBlocks();

    /// The partial-undo steps of the common object data that KoDbObject::applyPartialUndo replays.
    enum ReactorStep : std::int16_t {
        kReactorStepAdd = 1,
        kReactorStepRemove = 2,
        kStepSwapIds = 3,
    };

    /// Records the creation of a new object now rather than at its first close, when the database records undo
    /// and the object's recording is on: the object is then no longer new, and what follows is recorded as its
    /// change. True when the creation was recorded.
    bool recordCreationNow();

protected:
    /// The same for a new object with a stub, told whether the database records undo now.
    bool recordCreation(bool databaseRecordsUndo);
    /// Called by close when an open for write ends: the notifications and the undo record.
    Tarn::ErrorStatus closeWrite();

private:
    /// The number of items among the bits of an item mask: the slots that precede an item.
    static constexpr std::array<std::uint8_t, 1u << kItemCount> kItemsAmong = [] {
        std::array<std::uint8_t, 1u << kItemCount> counts{};
        for (unsigned mask = 0; mask < counts.size(); ++mask)
            counts[mask] = static_cast<std::uint8_t>(std::popcount(mask));
        return counts;
    }();

    /// The write enabling of the first change of an open, which its reactors and the drawing's hear, and the fatal
    /// error of an object that is not write-enabled.
    void enableFirstWrite(int autoUndo, int recordModified, UndoCode code);
    void recordReactorStep(std::int16_t step, KoDbObjectId reactorId);
    Tarn::ErrorStatus checkOpenAllowed(KoDb::OpenMode mode, bool openErased) const;
    Tarn::ErrorStatus changeOpenState(KoDb::OpenMode mode);
    Tarn::ErrorStatus addReader();
    void endOpenClaim();
    /// Whether an entity open for write by one open, and by nothing else, may be erased and closed in one go.
    bool erasesInOneGo(const KoDbImpDatabase* database) const;
    /// The close once the class's hook has run: the open ends as its state says, with its notifications.
    Tarn::ErrorStatus endOpen(kodb::HeldException& held, Tarn::ErrorStatus hookStatus);
    void closeTail(bool wasWrite);
    /// Ends a write open of an object that a transaction holds: only the marks of this open are taken back, and the
    /// object stays open in the transaction.
    void endWriteInTransaction();
    void deleteChangeInformation();
    std::uint64_t* slots() const;
    bool hasBlock() const { return (mDataBits & (((1u << kItemCount) - 1u) | kWorkingBlockBit)) != 0; }
    void freeBlock();
    void takeWorkingBlock();
    void clearItemSlot(DataItem item);
    void cutWorkingBlock();

    std::uint64_t mObjectData = 0; // the owner id, or the address of the object-data block whose slot 0 is it
    KoDbObject* mPublic;
    KoDbStub* mStub = nullptr;
    std::uint16_t mFlags;
    std::uint8_t mOpenState = kOpenForWrite;
    std::uint8_t mDataBits = 0;
    std::uint8_t mTransactionMarks = 0;
    std::uint8_t mFurtherMarks = 0;
};

static_assert(sizeof(KoDbImpObject) == 40);

namespace kodb {

/// While it lives, the object's persistent reactors hear nothing of it but goodbye (neither its opening for modify
/// nor its modification and close), while its transient reactors hear all of it: for a change that concerns the
/// reactor list alone, such as one more dimension joining the thousands of reactors of its style, which would
/// otherwise open each of them on every join. It spans the write open, from before the first change to after the
/// close; a close that a reactor makes while it hears is heard by all.
class UnheardByPersistentReactors
{
public:
    explicit UnheardByPersistentReactors(KoDbObject& object);
    ~UnheardByPersistentReactors();
    UnheardByPersistentReactors(const UnheardByPersistentReactors&) = delete;
    UnheardByPersistentReactors& operator=(const UnheardByPersistentReactors&) = delete;

private:
    KoDbImpObject* mObject;
    bool mBefore = false;
};

/// While it lives, the object's change concerns its reactor list alone: its persistent reactors that hear nothing
/// of such a change (KoDbImpObject::hearsNothingOfReactorListChange) are passed over, the thousands of multileaders
/// of a style that one more joins among them, while every other reactor hears the change as usual. A reactor
/// looked at for the first time is asked, and the list remembers the answer, so that a pass with no one else to
/// tell ends at once. It spans the write open, from before the first change to after the close; a close that a
/// reactor makes while it hears is heard by all.
class ChangeOfReactorsAlone
{
public:
    explicit ChangeOfReactorsAlone(KoDbObject& object);
    ~ChangeOfReactorsAlone();
    ChangeOfReactorsAlone(const ChangeOfReactorsAlone&) = delete;
    ChangeOfReactorsAlone& operator=(const ChangeOfReactorsAlone&) = delete;

private:
    KoDbImpObject* mObject;
    bool mBefore = false;
};

/// Adds the persistent reactor of the id to the object, as addPersistentReactor does. With `unheard`, for a
/// reactor whose hearsNothingOfReactorListChange answers yes for this object, an entry it added is remembered as
/// hearing nothing of a change of the object's reactor list alone; without, the list's next such change asks it.
void addPersistentReactorUnheardOfListChanges(KoDbObject& object, KoDbObjectId reactorId, bool unheard);

/// The object of the id when it is in memory, exactly of the class and readable in place (see readableInPlace):
/// a caller whose class's own open and close hooks do nothing for a read may then read its state without the open
/// and the close, which would change nothing. Null for any other, which the caller opens as usual.
KoDbObject* restingObject(KoDbObjectId id, const KoRxClass* kind);

/// The name under which a symbol table names its records in exchange files ("APPID", "LAYER" ...), written as
/// its group 2; null for any other object. Defined by the symbol tables.
const char16_t* symbolTableExchangeName(const KoDbObject& object);

/// A drawing file gave an object the extension dictionary of the id, which treats its elements as hard
/// references from now on. Nothing is opened or loaded: a dictionary still in the file takes the flag when it is
/// read. Defined by the dictionaries.
void extensionDictionaryRead(KoDbObjectId dictionary);

/// The fields that an object kept while it had no database: releases every one (a held field is deleted, one known
/// by id erased) and the map with them, as the object goes. Defined by the fields.
void deletePendingFields(KoDbImpObject& object);
/// The object was just added to a database: the fields it kept move into its field dictionary. Defined by the
/// fields.
void postPendingFields(KoDbObject& object);
/// The object was just added to a database: table data registers with the data links of its linked ranges and its
/// cells' fields join the database. Defined by the table data.
void tableDataJoinedDatabase(KoDbObject& object);

/// A copy in a database, open for write, takes the contents of the source's extension dictionary: the entries it
/// had are erased, and those of the source dictionary (none for the null id) are copied into a dictionary of its
/// own, nested dictionaries entry by entry. The first failure is answered. Defined by the dictionaries.
Tarn::ErrorStatus copyExtensionDictionary(KoDbObject& copy, KoDbObjectId source);
/// A copy made outside a database reads the extension dictionary of the object it was copied from without owning
/// it; as it joins a database it gets a copy of its own, or none when that cannot be made. Defined by the
/// dictionaries.
void adoptBorrowedExtensionDictionary(KoDbObject& object);

} // namespace kodb

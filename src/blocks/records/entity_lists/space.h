#pragma once

#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/stub.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/basics/format_versions.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

class KoDbBlockTableRecord;
class KoDbDatabase;
class KoDbEntity;
class KoDbImpBlockTableRecord;
class KoDbImpObject;
class KoDbImpSortentsTable;
class KoDbObject;
class KoDbAuditInfo;
class KoDbSpace;
class KoDbSpaceIterator;
class KoDbZsfFiler;

/// One block of an entity list: a head of 32 bytes and its slots. A block is allocated on a boundary of its own
/// size (64 bytes for 4 slots, 2048 bytes for 252), so that the block holding a slot is found by masking the
/// slot's address. A null slot is a hole left by a removal.
///
/// A full block whose entries were all seen erased carries the livening count of that moment
/// (kodb::stubs::liveningCount) as its erased mark: while the count stands there, a walk that passes erased entries
/// passes the whole block without reading its slots. Nothing is ever stored into a full block but by opening a gap,
/// which clears the mark; the mark is 0 otherwise.
struct KoDbSpaceChunk
{
    static constexpr std::uint16_t kSmallCapacity = 4;
    static constexpr std::uint16_t kLargeCapacity = 252;
    static constexpr std::size_t kSmallBytes = 64;
    static constexpr std::size_t kLargeBytes = 2048;
    static constexpr std::size_t kHeadBytes = 32;

    KoDbSpace* space;
    KoDbSpaceChunk* previous;
    KoDbSpaceChunk* next;
    std::uint16_t capacity;
    std::int16_t lastUsed;
    std::uint32_t erasedMark;

    void** slots() { return reinterpret_cast<void**>(reinterpret_cast<char*>(this) + kHeadBytes); }
    void*& slot(int index) { return slots()[index]; }
    bool isSmall() const { return capacity == kSmallCapacity; }
    bool isFull() const { return lastUsed >= capacity - 1; }
    /// Whether the block holds erased entries only, as the mark says: read and written as relaxed atomics, since
    /// the walks of other threads read it (a plain move).
    bool markedErased(std::uint32_t livenings) const
    {
        return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(erasedMark)).load(std::memory_order_relaxed) ==
               livenings;
    }
    void setErasedMark(std::uint32_t mark)
    {
        std::atomic_ref<std::uint32_t>(erasedMark).store(mark, std::memory_order_relaxed);
    }

    /// The block that holds a slot, from the slot's address.
    static KoDbSpaceChunk* of(void** slot, bool small);
    /// The index of a slot in its block.
    int indexOf(void** slotAddress) const
    {
        return static_cast<int>(reinterpret_cast<const char*>(slotAddress) - reinterpret_cast<const char*>(this) -
                                static_cast<std::ptrdiff_t>(kHeadBytes)) /
               8;
    }

    static KoDbSpaceChunk* allocate(bool small);
    static void release(KoDbSpaceChunk* chunk);
};

static_assert(sizeof(KoDbSpaceChunk) == KoDbSpaceChunk::kHeadBytes);

namespace kodb::space {

/// Drawings before this version keep an entity list as a chain of neighbour links, not as a list of slots.
inline constexpr std::int32_t kFirstVersionWithEntityLists = KoDb::kZsf2007Beta;

/// The record that a plain entity stub in a list points to: the object word it would hold itself, and the
/// address of its slot. A stub whose record is an index record (kHasVecInfo) keeps the slot address in the
/// record's second word instead.
struct SpaceLink
{
    std::uint64_t target;
    void** slot;
};
static_assert(sizeof(SpaceLink) <= KoDbHandleTable::kStubRecordSize);

/// The slot a stub stands in; null when it is in no list.
void** slotOf(const KoDbStub* stub);
/// Records a slot in a stub, making its link record when it has none.
void linkStub(KoDbStub* stub, void** slot, bool small);
/// Gives a stub that stands in a list the record that graphics and the indexes keep for it, with the stub's
/// object word and slot moved into it; true when it has one then (also when it had one).
bool giveGraphicsRecord(KoDbStub* stub);
/// Takes a stub out of its slot: a plain link record is freed and the object word returns into the stub; an index
/// record is freed the same way.
void unlinkStub(KoDbStub* stub);
/// The flags that a walk tests: those of the end of a forwarding stub.
std::uint32_t effectiveFlags(const KoDbStub* stub);
/// Asks the processor to bring the first entries of a list in a database toward its caches: each live entry's stub,
/// link record, object and the head of the object's state, a level at a time for all the entries together. A walk
/// that then opens every entry of a list that has rested in memory waits for the memory a few times, not a few times
/// for each entry. It only reads and changes nothing; it answers how many objects it asked for. A list outside a
/// database is a fatal error, as for the other routines of stubs.
std::size_t prefetchEntries(KoDbSpace& space);
/// The first block of a list that is not marked as holding erased entries only; null when there is none.
KoDbSpaceChunk* firstUnmarkedChunk(const KoDbSpace& space);
/// Marks each full block from `from` on (the whole list for null) whose entries are all erased, none of them
/// through a forwarding stub, so that later walks that pass erased entries pass it whole. Fatal outside a database.
void markErasedChunks(KoDbSpace& space, KoDbSpaceChunk* from = nullptr);

/// What the walks of the library skip: objects whose addition was undone, and those a partial open left in the
/// file.
inline constexpr std::uint32_t kDefaultSkipMask = KoDbStub::kUnappended | KoDbStub::kLeftOnDisk;
/// The same with erased objects.
inline constexpr std::uint32_t kSkipErasedMask = kDefaultSkipMask | KoDbStub::kErased;

/// The op codes of the partial-undo records of list edits, replayed by the owning block record.
enum SpaceOpCodeForPartialUndo : std::int16_t {
    kUndoReinsertAfter = 1, // an entity was removed: put it back after the recorded one
    kUndoRemoveEntity = 2,  // an entity was appended or inserted: take it out again
    kUndoRestoreMovedRange = 6,
    kUndoWholeList = 7,
};

/// Writes a partial-undo record of a list edit into the undo filer of the list's owner: the owner's class, the op
/// code and the ids (for op codes 1 and 6 both, otherwise the second). Nothing is recorded when the database
/// records no undo or the owner is new.
Tarn::ErrorStatus recordForUndoOfSpaceModification(KoDbObjectId ownerId, std::int16_t opcode, KoDbObjectId first,
                                                   KoDbObjectId second);

/// Replays such a record on the list of its owner, the op code read already: an entity goes back after its old
/// neighbour (also out of the list it moved to), a new one goes out, or the whole list comes back. The filer's
/// status when the ids cannot be read, eNotAnEntity for an entity that cannot be reached, eInvalidInput for an
/// op code that is not a list edit.
Tarn::ErrorStatus applyUndoOfSpaceModification(KoDbSpace& space, std::int16_t opcode, KoDbZsfFiler* filer);
/// Reads the ids of such a record, in order: the filer's status when one cannot be read.
Tarn::ErrorStatus readUndoIds(KoDbZsfFiler* filer, std::initializer_list<KoDbObjectId*> ids);
/// The entity that such a record names, reached without opening it: eNotAnEntity when it cannot be reached or is
/// no entity.
Tarn::ErrorStatus entityOfUndoId(KoDbObjectId id, KoDbEntity*& entity);

/// The space that an object owns (a block record's entities, a reference's attributes, a polyline's vertices);
/// null for objects without one.
KoDbSpace* ownedSpaceOf(const KoDbObject* object);

/// Hides (hide true) or shows an entity of a list for a partial open, and with a complex entity (a block or
/// multiple reference, an old-style polyline or mesh) what it owns: its attributes or vertices and its sequence
/// end, whose list is left waiting to show them again (KoDbSpace::processPartialOpenGuts). A known object type
/// number (-1 for none) marks the stub of a complex entity (KoDbStub::kComplex). With `locationKnown`,
/// `inMemory` and `fileLocation` tell whether the entity is in memory and where its record lies; otherwise the
/// stub tells. An entity that this call loads goes back to the file unless `keepLoaded`, which also loads one
/// that is still in the file when the caller gave its place. eOk, or the status of opening a complex entity,
/// whose mark then stays cleared.
Tarn::ErrorStatus setHidden(KoDbDatabase& database, KoDbStub& stub, std::int32_t objectType, bool hide,
                            bool keepLoaded = false, bool locationKnown = false, bool inMemory = false,
                            std::uint64_t fileLocation = 0);
/// Puts an object that was read from the file back there: the object goes and its stub points at its record
/// again. Nothing happens while the drawing has no reader of its file.
void returnToFile(KoDbDatabase& database, KoDbStub& stub, KoDbObject& object, std::uint64_t position);

/// The neighbour links of entities while a drawing that keeps lists as chains is read: the reader begins and ends
/// the table; entities note their links as they are read; the conversion of a chain follows the next links.
void beginEntityLinks(const KoDbDatabase& database);
void endEntityLinks(const KoDbDatabase& database);
/// Turns every chain of a drawing that was read whole into a list, while the links are held.
void convertEntityChains(KoDbDatabase& database);
bool entityLinksActive(const KoDbDatabase& database);
bool nextInOldChain(const KoDbDatabase& database, const KoDbStub* stub, KoDbObjectId& next);
/// The previous link of an entity while the links are held; false when it has none recorded.
bool previousInOldChain(const KoDbDatabase& database, const KoDbStub* stub, KoDbObjectId& previous);
void noteEntityLinks(const KoDbStub* stub, KoDbObjectId previous, KoDbObjectId next);
/// The entity that follows one that could not be read, and so noted no links: the entity whose previous link names
/// it. False when no entity read names it so.
bool entityAfterLost(const KoDbDatabase& database, const KoDbStub* lost, KoDbObjectId& next);
/// Counts a chain that ended before its last entity and tells the host when it has asked to hear of it.
void reportConversionFailure(KoDbDatabase* database);
std::int32_t conversionFailures(const KoDbDatabase& database);

} // namespace kodb::space

/// The ordered list of the entities that one owner holds: a block table record (its entities), a block reference
/// (its attributes) or an old-style polyline (its vertices). It is a chain of blocks of slots; appends store into
/// the last block, removals leave holes, and an entity's slot is found from its stub in constant time.
///
/// While the owner is in a database the slots hold stubs, each of which points back to its slot; before that they
/// hold the entity objects themselves, which join the database with the owner. A space may borrow the list of
/// another (a loan): every operation then works on the lender's list.
class KoDbSpace
{
public:
    enum Kind : std::int32_t { kBlockSpace = 1, kPolylineSpace = 2, kAttributeSpace = 3 };
    /// The low nibble of the state: the list still holds only the ends of an old linked chain.
    enum ConversionState : std::uint8_t { kConverted = 0, kAwaitingConversion = 1, kConverting = 2 };
    enum LoanStatus : std::uint8_t { kNotLent = 0, kBorrows = 1, kLendsById = 2, kLendsToSpace = 3 };

    /// A space of the given owner, which must not be null.
    KoDbSpace(KoDbObject* owner, bool smallChunks);
    virtual ~KoDbSpace();
    KoDbSpace(const KoDbSpace&) = delete;
    KoDbSpace& operator=(const KoDbSpace&) = delete;

    // The operations that the kinds refine

    /// The checked append of one entity at the end.
    virtual Tarn::ErrorStatus appendKoDbEntity(KoDbEntity* entity);
    /// Appends stubs of the owner's database in one step, with one undo record. Fatal outside a database.
    virtual Tarn::ErrorStatus appendStubs(KoDbStub* const* stubs, int count);
    /// Gives the list its owner in a database; the held entities join that database.
    virtual Tarn::ErrorStatus setHeaderStub(KoDbStub* stub);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    /// Whether iterators may apply spatial and layer filters to the list.
    virtual bool allowsFilteredTraversal() const { return false; }
    /// The append without the check of the entity's class.
    virtual Tarn::ErrorStatus appendEntityUnchecked(KoDbEntity* entity);
    /// Inserts an entity without id after another (null: at the front) while the owner is in no database.
    virtual Tarn::ErrorStatus insertNewEntityAfter(const KoDbEntity* after, KoDbEntity* entity);
    /// Inserts an entity of the database after a stub (null: at the front).
    virtual Tarn::ErrorStatus insertEntityAfter(KoDbStub* after, KoDbEntity* entity, bool recordUndo);
    /// Takes an entity out while the owner is in no database: eKeyNotFound when it is not listed.
    virtual Tarn::ErrorStatus removeNewEntity(KoDbEntity* entity);
    /// Takes a stub out of the list, leaving a hole.
    virtual Tarn::ErrorStatus remove(KoDbStub* stub, bool recordUndo);
    /// Whether the list holds the sub-entities of a complex entity.
    virtual bool isSubentitySpace() const { return false; }
    virtual Kind spaceKind() const = 0;

    // Plain operations

    /// The owner's stub in a database; null before.
    KoDbStub* getHeaderStub() const { return mInDatabase ? mHeaderStub : nullptr; }
    /// The owner object while the space is in no database.
    KoDbObject* ownerObject() const { return mInDatabase ? nullptr : mOwnerObject; }
    bool isInDatabase() const { return mInDatabase; }
    bool isGraphical() const { return mGraphical; }

    /// The space whose chain this one shows: the end of the chain of lenders. Asked several times for every
    /// entity appended, and a space that borrows is rare: one that does not answers in line.
    KoDbSpace* holder() { return mLoanStatus == kBorrows ? lender() : this; }
    const KoDbSpace* holder() const { return const_cast<KoDbSpace*>(this)->holder(); }
    KoDbSpaceChunk* firstChunk() const { return holder()->mFirst; }

    /// Adds an entity at the next handle of the owner's database and appends it: eNullEntityPointer,
    /// eInvalidInput for an entity with a null id, eAlreadyInDb, eNoDatabase; a refused append gives the handle
    /// back.
    Tarn::ErrorStatus appendKoDbEntityWithKoDbHandle(KoDbStub*& stub, KoDbEntity* entity, KoDbHandle handle);
    /// The same, for an entity whose class the caller has checked (no marker), without giving the entity the
    /// drawing's current values for what looks unset: it keeps every value it holds. For entities that were given
    /// the drawing's values already and then their own.
    Tarn::ErrorStatus appendKeepingValues(KoDbStub*& stub, KoDbEntity* entity, KoDbHandle handle);
    /// The same as appendKoDbEntityWithKoDbHandle, for an entity whose class the caller has checked (no marker, nor
    /// any entity the space refuses): the class is not asked about again.
    Tarn::ErrorStatus appendCheckedWithHandle(KoDbStub*& stub, KoDbEntity* entity, KoDbHandle handle);

    /// The old linked chain's ends; null for a list in slot form.
    KoDbObjectId getOldFirst() const { return holder()->mOldFirst; }
    KoDbObjectId getOldLast() const { return holder()->mOldLast; }
    void setOldFirst(KoDbObjectId id) { holder()->mOldFirst = id; }
    void setOldLast(KoDbObjectId id) { holder()->mOldLast = id; }
    ConversionState conversionState() const { return static_cast<ConversionState>(holder()->mState & 0x0F); }
    void setConversionState(ConversionState state);
    bool partialOpenPending() const { return (holder()->mState & 0xF0) != 0; }
    void setPartialOpenPending(bool pending);

    /// Converts an old linked chain into slots; eOk. A chain that ends early keeps what was converted.
    Tarn::ErrorStatus finishConversionGuts();
    /// Moves the first entity of the old chain into the slots; false unless the stub is that entity.
    bool convertOne(KoDbStub* stub, KoDbObjectId next);
    /// Shows again every entry that a partial open hid, with what the complex ones own.
    void processPartialOpenGuts();
    /// Runs the conversion and the partial-open processing that the list still waits for.
    void makeReady();

    /// Whether graphics know the entities; setting it relinks every stub in the form that fits.
    void setIsGraphical(bool graphical, bool recordUndo = false);
    LoanStatus loanStatus() const { return static_cast<LoanStatus>(mLoanStatus); }
    /// The other side of a loan; null when there is none or it cannot be reached.
    KoDbSpace* loanPartner() const;
    /// Starts or ends a loan (see the table of transitions of the entity lists).
    void setLoanStatus(LoanStatus status, KoDbObjectId partnerId, KoDbSpace* partner = nullptr);

    /// The last live stub (neither a hole, nor unappended, nor left on disk); null for an empty list.
    KoDbStub* lastLiveStub();
    /// The live stub before a slot, walking back through earlier blocks; null at the front. The same after it.
    /// Stubs that the mask names are passed over.
    KoDbStub* stubBefore(void** slot, std::uint32_t mask = KoDbStub::kLeftOnDisk) const;
    KoDbStub* stubAfter(void** slot, std::uint32_t mask = KoDbStub::kLeftOnDisk) const;
    /// Whether the stub stands in this list (or in the list this one borrows).
    bool holds(const KoDbStub* stub) const;
    /// The number of live entries (holes and what the mask names skipped).
    std::int32_t liveCount(std::uint32_t mask = kodb::space::kDefaultSkipMask) const;

    /// The first block of the list that is not marked as holding erased entries only; null when there is none.
    /// The list keeps where the marked blocks at its front ended, so that the answer takes no walk over them.
    KoDbSpaceChunk* firstUnmarkedChunk() const;
    /// Keeps that the blocks before `chunk` are all marked, as of the present livening count.
    void notePassedUpTo(KoDbSpaceChunk* chunk);

    /// Frees the blocks whose stubs have lost their objects and those before the first and after the last entry.
    void compact();
    /// Removes every entity, last to first, with undo records, then frees the blocks.
    void removeAll();
    /// Frees every block without touching the entities.
    void wipe();
    /// Lets go of every block, as wipe does, and then deletes the entity objects that the list held, first to
    /// last. For a list whose owner is in no database and that borrows no other list; it takes no memory and
    /// makes no iterator, so that it may run in a destructor.
    void deleteHeldEntities() noexcept;
    /// Gives the list another owner in the same database and tells every entity; eNoDatabase outside one.
    Tarn::ErrorStatus reown(KoDbStub* newOwner);
    /// Exchanges the chains of two spaces.
    static void swapChains(KoDbSpace& a, KoDbSpace& b);
    /// Hands every entity that this list names to `to` and leaves this list empty: an entity that `to` names
    /// already stays where it stands there (and stands there alone), any other is appended and owned by `to`'s
    /// owner. Both lists must be of one database.
    void handListedEntitiesTo(KoDbSpace& to);

    /// Makes the list file its whole content into an undo record.
    void setUndoWholeList(bool on) { mUndoWholeList = on; }

    /// A slot by its block and index; no block is no position.
    struct SlotPosition
    {
        KoDbSpaceChunk* chunk = nullptr;
        int index = -1;
    };
    /// The block and index of a slot of this list.
    SlotPosition locate(void** slot) const;
    /// Reserves room at the end and answers the next free slot, not yet counted as used.
    void** reserveSlotAtEnd();
    /// Opens a gap of one slot after a position (none: before the first slot), moving the entries after it up
    /// and into a new block when the position's block is full; iterators and stub links follow the moved
    /// entries. The gap counts as used.
    SlotPosition openGapAfter(SlotPosition after);
    void** openGapAfter(void** after);

    /// Checks once per process that blocks of slots come aligned to their sizes; fatal otherwise.
    static void checkPageAllocator();

    /// The registry of live iterators of the process.
    static void registerIterator(KoDbSpaceIterator* iterator);
    static void unregisterIterator(KoDbSpaceIterator* iterator);
    /// How many times a list of the process has released one of its blocks or moved an entry to another slot, the
    /// two changes that the registry tells its iterators of: a walk that is not registered knows that its position
    /// still holds while the count stands where it was.
    static std::uint32_t entryMoves() { return sEntryMoves.load(std::memory_order_relaxed); }

protected:
    /// The kinds' own fields after the list's, in both directions.
    virtual Tarn::ErrorStatus fileOutExtra(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus fileInExtra(KoDbZsfFiler* filer);
    /// Notes that an entity left the list; the polyline space keeps its counts.
    virtual void entityRemoved(KoDbEntity* entity);
    virtual void entityAdded(KoDbEntity* entity);
    /// The block space keeps the id of the record whose list it shows.
    virtual void noteSourceRecord(KoDbObjectId id);
    /// The append without the check of the entity's class, for an entity that the caller found no marker.
    Tarn::ErrorStatus appendEntityNotMarker(KoDbEntity* entity);

    KoDbStub* mHeaderStub = nullptr;
    KoDbObject* mOwnerObject = nullptr;
    KoDbSpaceChunk* mFirst = nullptr;
    KoDbSpaceChunk* mLast = nullptr;
    bool mGraphical = false;
    bool mInDatabase = false;
    bool mSmallChunks = false;
    bool mUndoWholeList = false;
    std::uint8_t mState = 0;
    bool mCloneRead = false;
    std::uint8_t mLoanStatus = kNotLent;
    bool mKeepStubLinks = false;
    KoDbObjectId mLoanPartnerId;
    KoDbSpace* mLoanPartnerSpace = nullptr;
    KoDbObjectId mOldFirst;
    KoDbObjectId mOldLast;
    /// A block all of whose predecessors were marked at the livening count beside it; null for none known.
    KoDbSpaceChunk* mPassedUpTo = nullptr;
    std::uint32_t mPassedCount = 0;

private:
    /// Thread rule: moved on only under the lock of the registry of iterators, by the thread that changes a list;
    /// read by any thread without it, as a relaxed atomic.
    static std::atomic<std::uint32_t> sEntryMoves;

    /// The steps of a binary read.
    Tarn::ErrorStatus readUndoneLoan(KoDbZsfFiler* filer);
    bool readChainEnds(KoDbZsfFiler* filer, bool borrowed, Tarn::ErrorStatus& stop);
    bool readSlots(KoDbZsfFiler* filer, bool borrowed, Tarn::ErrorStatus& stop);
    /// The end of the chain of lenders of a space that borrows.
    KoDbSpace* lender();
    KoDbSpaceChunk* findChunkOf(void** slot) const;
    void moveSlot(KoDbSpaceChunk* from, int fromIndex, KoDbSpaceChunk* to, int toIndex);
    bool isTearingDown() const;
    KoDbSpaceChunk* addSpaceBlock(bool small);
    void releaseSpaceBlock(KoDbSpaceChunk* chunk, bool destroying);
    void releaseAllChunks(bool destroying = false);
    Tarn::ErrorStatus placeStub(void** slot, KoDbEntity* entity, bool small);
    /// The bodies of the appends, with or without the drawing's current values for what looks unset, for an
    /// entity that may be a block begin or one that the caller found none.
    template <bool kGiveDefaults, bool kMayBeBlockBegin = true>
    Tarn::ErrorStatus appendAtEnd(KoDbEntity* entity);
    template <bool kGiveDefaults, bool kClassChecked = false>
    Tarn::ErrorStatus appendAtHandle(KoDbStub*& stub, KoDbEntity* entity, KoDbHandle handle);
    friend class KoDbSpaceIterator;
};

/// The list of a block table record. It refuses the parts of complex entities and the block markers, and knows the
/// record whose list it shows while it borrows another.
class KoDbBlockSpace : public KoDbSpace
{
public:
    explicit KoDbBlockSpace(KoDbObject* owner) : KoDbSpace(owner, false) {}

    Tarn::ErrorStatus appendKoDbEntity(KoDbEntity* entity) override;
    Tarn::ErrorStatus setHeaderStub(KoDbStub* stub) override;
    bool allowsFilteredTraversal() const override { return true; }
    Kind spaceKind() const override { return kBlockSpace; }

    /// How the record reads its list, for every filer.
    Tarn::ErrorStatus readListFields(KoDbZsfFiler* filer);

    KoDbObjectId sourceRecord() const { return mSourceRecord; }
    void setSourceRecord(KoDbObjectId id) { mSourceRecord = id; }

protected:
    Tarn::ErrorStatus fileOutExtra(KoDbZsfFiler* filer) const override;
    void noteSourceRecord(KoDbObjectId id) override { mSourceRecord = id; }

private:
    KoDbObjectId mSourceRecord;
};

/// The attributes that follow a block reference; small blocks from the start.
class KoDbAttributeSpace : public KoDbSpace
{
public:
    explicit KoDbAttributeSpace(KoDbObject* owner) : KoDbSpace(owner, true) {}
    bool isSubentitySpace() const override { return true; }
    Kind spaceKind() const override { return kAttributeSpace; }
};

/// The vertices and face records of an old-style polyline or mesh. It counts both kinds, 0 meaning not yet
/// counted; the counts travel with every filer but the drawing file.
class KoDbPolylineSpace : public KoDbSpace
{
public:
    explicit KoDbPolylineSpace(KoDbObject* owner, bool smallChunks = true) : KoDbSpace(owner, smallChunks) {}
    bool isSubentitySpace() const override { return true; }
    Kind spaceKind() const override { return kPolylineSpace; }

    Tarn::ErrorStatus insertNewEntityAfter(const KoDbEntity* after, KoDbEntity* entity) override;
    Tarn::ErrorStatus insertEntityAfter(KoDbStub* after, KoDbEntity* entity, bool recordUndo) override;
    Tarn::ErrorStatus removeNewEntity(KoDbEntity* entity) override;
    Tarn::ErrorStatus remove(KoDbStub* stub, bool recordUndo) override;

    /// Adds an entity at the next handle of the database and inserts it after a stub (null: first); outside a
    /// database the entity itself goes to the front (eNotApplicable after a stub). eNoDatabase when the database
    /// cannot be found.
    Tarn::ErrorStatus insertKoDbEntity(KoDbStub** stub, KoDbStub* after, KoDbEntity* entity);

    /// The count of vertices, counted when not known.
    std::uint32_t vertexCount();

protected:
    Tarn::ErrorStatus fileOutExtra(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus fileInExtra(KoDbZsfFiler* filer) override;
    void entityRemoved(KoDbEntity* entity) override;
    void entityAdded(KoDbEntity* entity) override;

private:
    std::uint32_t count(bool vertices);
    std::uint32_t mVertexCount = 0;
    std::uint32_t mFaceRecordCount = 0;
};

namespace kodb::space {

/// What kind an entity is, by the classes of the folders that define them.
bool isVertexEntity(const KoDbEntity* entity);
bool isFaceRecordEntity(const KoDbEntity* entity);
bool isAttributeEntity(const KoDbEntity* entity);
bool isAttributeDefinitionEntity(const KoDbEntity* entity);
bool isViewportEntity(const KoDbEntity* entity);
/// The entities a block's list refuses: the parts of complex entities (attributes, vertices, face records) and
/// the block and sequence markers.
bool isRefusedInBlockSpace(const KoDbEntity* entity);

/// Moves an entity of another block of the same database into a list after a stub (null: at the end); the
/// block it leaves records the move for undo.
Tarn::ErrorStatus transferEntity(KoDbSpace& target, KoDbStub* after, KoDbStub* entityStub, KoDbObjectId sourceBlock);
/// The move of assumeOwnershipOf, in a transaction that a failure aborts.
Tarn::ErrorStatus assumeOwnership(KoDbBlockTableRecord& record, const KoArray<KoDbObjectId>& ids);

/// Calls the callback for the entities of the block of a draw-order table, in list order, until it answers
/// non-zero; a table that knows no block yet takes its dictionary's owner.
Tarn::ErrorStatus walkSortentsBlock(KoDbImpSortentsTable& table, const std::function<int(KoDbObjectId)>& callback,
                                    bool skipErased);

/// Makes the draw-order table in a record's extension dictionary name that record.
void retargetSortents(KoDbImpBlockTableRecord& record);

/// The owner check of an entity's audit: the owner the audit settles on must be the one the entity names, and the
/// entity must stand in that owner's list. When fixing, the entity leaves a list it stands in wrongly, takes the
/// settled owner and goes into its list in handle order (an external reference's block keeps its entities as they
/// are). A wrong or null owner is reported ("Wrong Owner", "Null Owner", "Placed in %s" when fixed) and counts 1;
/// an entity that only stood outside its owner's list is put back without a report. Markers are not checked.
std::int32_t auditEntityOwnership(KoDbEntity& entity, KoDbAuditInfo& info);

/// The undo filer into which an object writes a partial-undo item now, after write enabling it; null when
/// nothing is recorded.
KoDbZsfFiler* undoFilerFor(KoDbImpObject& object);

} // namespace kodb::space

/*
 * Walks the entries of an entity list block by block, handing out stubs for a list in a database
 * and entity pointers for one outside. The position is a block and an index in it; a frame marker
 * or a stub without a slot can take its place. setSpace, setOwnerId or setPosition choose where to
 * stand, and nextStub or nextEntry then step through advance. With a filter stack given before
 * setSpace, a filtered iterator chooses the stubs and the position follows it. Nested walks put
 * their filtering aside on a stack kept per thread and take it back in reverse order.
 */
#include "blocks/records/entity_lists/space_iterator.h"

#include <kodb/blocks/indexes/filter_stack.h>
#include <kodb/blocks/indexes/index_update.h>
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include "blocks/records/entity_lists/space.h"
#include "database/entities/entity_imp.h"
#include "database/ids/stub_livening.h"
#include "database/objects/object_imp.h"

#include <new>

KoDbSpaceIterator::KoDbSpaceIterator()
{
    KoDbSpace::registerIterator(this);
}

KoDbSpaceIterator::KoDbSpaceIterator(const KoDbSpaceIterator& other)
{
    *this = other;
    // Registration goes by address, so a copy enters itself; the assignment above carries over
    // only the state.
    KoDbSpace::registerIterator(this);
}

// Both sides are already registered, so registration is not touched. The filter stack is shared by
// pointer and the filtered iterator by shared ownership: a filtered step of one walk also moves
// the other's filtered iterator.
KoDbSpaceIterator& KoDbSpaceIterator::operator=(const KoDbSpaceIterator& other)
{
    mComplexPosition = other.mComplexPosition;
    mInDatabase = other.mInDatabase;
    mOwnerId = other.mOwnerId;
    mDetachedSpace = other.mDetachedSpace;
    standAt(other.mChunk, other.mIndex);
    mRestartAllowed = other.mRestartAllowed;
    mFilterStack = other.mFilterStack;
    mFilteredIterator = other.mFilteredIterator;
    mFiltering = other.mFiltering;
    mPendingStub = other.mPendingStub;
    return *this;
}

KoDbSpaceIterator::~KoDbSpaceIterator()
{
    // Without this the register would keep the address of an iterator that no longer exists.
    KoDbSpace::unregisterIterator(this);
}

// Forgets where the walk stands but keeps the owner, the filtering and mRestartAllowed, so that a
// later step can still find the list and decide whether it may begin again.
void KoDbSpaceIterator::clearPosition()
{
    mComplexPosition = kNormal;
    standAt(nullptr, -1);
    mPendingStub = nullptr;
}

void KoDbSpaceIterator::chunkReleased(bool)
{
    // The entry the iterator stood on has gone with its block; a later step starts over from the list's end it
    // walks towards.
    standAt(nullptr, -1);
}

// Position changes go through here so that standsOn can read the fields from another thread
// without a data race. The two stores are separate and relaxed: they order no other memory.
void KoDbSpaceIterator::standAt(KoDbSpaceChunk* chunk, int index)
{
    std::atomic_ref<KoDbSpaceChunk*>(mChunk).store(chunk, std::memory_order_relaxed);
    std::atomic_ref<int>(mIndex).store(index, std::memory_order_relaxed);
}

bool KoDbSpaceIterator::standsOn(const KoDbSpaceChunk* chunk)
{
    return std::atomic_ref<KoDbSpaceChunk*>(mChunk).load(std::memory_order_relaxed) == chunk;
}

bool KoDbSpaceIterator::standsOn(const KoDbSpaceChunk* chunk, int index)
{
    return standsOn(chunk) && std::atomic_ref<int>(mIndex).load(std::memory_order_relaxed) == index;
}

// The list of an owner in a database is looked up anew at each call, not kept as a pointer. Null
// when the owner cannot be reached or has no list, which callers must handle.
KoDbSpace* KoDbSpaceIterator::ownerSpace() const
{
    if (mDetachedSpace)
        return mDetachedSpace;
    KoDbObject* owner = nullptr;
    if (mOwnerId.isNull() || mOwnerId.stub()->getObject(owner) != Tarn::eOk || !owner)
        return nullptr;
    return kodb::space::ownedSpaceOf(owner);
}

KoDbSpaceChunk* KoDbSpaceIterator::passMarked(KoDbSpaceChunk* chunk, bool backward)
{
    // Read once, so that the whole run of blocks is judged against the same count.
    const std::uint32_t livenings = kodb::stubs::liveningCount();
    while (chunk && chunk->markedErased(livenings))
        chunk = backward ? chunk->previous : chunk->next;
    return chunk;
}

// An empty slot does not pass, whatever the mask. Outside a database the slots hold entities, not
// stubs, so there are no stub flags to test and each filled slot passes.
bool KoDbSpaceIterator::passes(void* value, std::uint32_t mask) const
{
    if (!value)
        return false;
    if (!mInDatabase)
        return true;
    return (kodb::space::effectiveFlags(static_cast<KoDbStub*>(value)) & mask) == 0;
}

// Moves to the next entry that passes the mask, or to no position at the end. The list may be null
// while the iterator stands on an entry, because the links between blocks are enough; it is needed
// only to begin from an end.
bool KoDbSpaceIterator::advance(KoDbSpace* space, bool backward, std::uint32_t mask)
{
    KoDbSpace* holder = space ? space->holder() : nullptr;
    KoDbSpaceChunk* chunk = mChunk;
    int index = mIndex;
    // A walk that passes erased entries passes a block marked as holding nothing else whole (only stubs are
    // marked); that is asked only as a block is entered, not at each entry.
    if (!chunk) {
        if (!holder)
            return false;
        chunk = backward ? holder->mLast : holder->mFirst;
        if (chunk && (mask & KoDbStub::kErased) != 0 && mInDatabase)
            chunk = backward ? passMarked(chunk, true) : holder->firstUnmarkedChunk();
        // The index starts one place outside the block, because the loop steps before it looks.
        // With lastUsed 4 a backward walk starts at 5 and looks at 4 first; a forward walk starts
        // at -1 and looks at 0.
        index = backward ? (chunk ? chunk->lastUsed + 1 : 0) : -1;
    }
    while (chunk) {
        index += backward ? -1 : 1;
        // Also passes a block with no slot in use: with lastUsed -1, a forward step gives 0, which
        // is past the end, and a backward one gives -1.
        if (backward ? index < 0 : index > chunk->lastUsed) {
            chunk = backward ? chunk->previous : chunk->next;
            if (chunk && (mask & KoDbStub::kErased) != 0 && mInDatabase)
                chunk = passMarked(chunk, backward);
            if (chunk)
                index = backward ? chunk->lastUsed + 1 : -1;
            continue;
        }
        if (passes(chunk->slot(index), mask)) {
            standAt(chunk, index);
            return true;
        }
    }
    // Standing nowhere makes the next call begin from an end of the list, if its caller gives one.
    standAt(nullptr, -1);
    return false;
}

namespace {

// A step forward through a list in a database from an entry (or from before the first of a block), to the next one
// that passes the mask: the blocks marked as holding erased entries only are passed whole when the mask names erased
// ones. Null at the end, with no block left.
[[gnu::always_inline]] inline KoDbStub* stepToPassing(KoDbSpaceChunk*& chunk, int& index, std::uint32_t mask,
                                                      KoDbSpaceChunk* (*passMarked)(KoDbSpaceChunk*, bool))
{
    // The caller must pass a block that is not null: it is read before any check. The block and
    // index are changed in place.
    const bool passErased = (mask & KoDbStub::kErased) != 0;
    for (;;) {
        if (++index > chunk->lastUsed) {
            chunk = chunk->next;
            if (chunk && passErased)
                chunk = passMarked(chunk, false);
            if (!chunk)
                break;
            index = -1;
            continue;
        }
        auto* stub = static_cast<KoDbStub*>(chunk->slot(index));
        // Only a forwarding stub needs the longer way to its flags; the others are read directly,
        // which keeps this inner loop short.
        if (stub && ((stub->isForwarding() ? kodb::space::effectiveFlags(stub) : stub->flags()) & mask) == 0)
            return stub;
    }
    index = -1;
    return nullptr;
}

} // namespace

// The short form of a forward step for a list in a database. Unlike advance it cannot begin a
// walk: the iterator must already stand in a block. At the end the position becomes none, as
// stepToPassing leaves a null block and index -1.
KoDbStub* KoDbSpaceIterator::advanceForward(std::uint32_t mask)
{
    KoDbSpaceChunk* chunk = mChunk;
    int index = mIndex;
    KoDbStub* stub = stepToPassing(chunk, index, mask, &passMarked);
    standAt(chunk, index);
    return stub;
}

// Must come before step, as it sets the block, the index and the mask that step goes on with. Null
// when there is no block to walk or no entry passes.
KoDbStub* KoDbSpaceQuickWalk::start(KoDbSpace& space, std::uint32_t mask)
{
    mMoves = KoDbSpace::entryMoves();
    mMask = mask;
    space.makeReady();
    mChunk = (mask & KoDbStub::kErased) != 0 ? space.firstUnmarkedChunk() : space.firstChunk();
    mIndex = -1;
    return mChunk ? step() : nullptr;
}

KoDbStub* KoDbSpaceQuickWalk::step()
{
    // After the end the block is null, so further calls keep returning null.
    return mChunk ? stepToPassing(mChunk, mIndex, mMask, &KoDbSpaceIterator::passMarked) : nullptr;
}

// True while the count of entry moves is the one start noted. The walk keeps a bare block pointer
// and index, so a caller that may have changed a list between steps asks this before it goes on.
bool KoDbSpaceQuickWalk::holds() const
{
    return KoDbSpace::entryMoves() == mMoves;
}

Tarn::ErrorStatus KoDbSpaceIterator::setSpace(KoDbSpace* space, bool atEnd, bool positionAtEnd, std::uint32_t mask)
{
    clearPosition();
    if (!space) {
        mFiltering = false;
        mInDatabase = false;
        mOwnerId.setNull();
        mDetachedSpace = nullptr;
        return Tarn::eOk;
    }
    mInDatabase = space->isInDatabase();
    mOwnerId = space->getHeaderStub();
    // A list in a database is remembered by its owner's id alone. One outside is kept by pointer,
    // so it must outlive the walk over it.
    mDetachedSpace = mInDatabase ? nullptr : space;
    space->makeReady();
    if (atEnd) {
        // Without positionAtEnd the iterator stands past the last entry, and the first backward
        // step returns that entry. With it, the iterator already stands there, and the same step
        // returns the one before.
        if (positionAtEnd)
            (void)advance(space, true, mask);
        return Tarn::eOk;
    }
    (void)advance(space, false, mask);
    // Comes after the forward step, because a filtered walk that starts moves the position to its
    // own first stub.
    mFiltering = space->allowsFilteredTraversal();
    if (mFiltering && mFilterStack)
        initNormalFilteredState();
    return Tarn::eOk;
}

void KoDbSpaceIterator::setOwnerId(KoDbObjectId ownerId, bool atEnd)
{
    KoDbObject* owner = nullptr;
    KoDbSpace* space = nullptr;
    if (!ownerId.isNull() && ownerId.stub()->getObject(owner) == Tarn::eOk && owner)
        space = kodb::space::ownedSpaceOf(owner);
    (void)setSpace(space, atEnd, false, kodb::space::kDefaultSkipMask);
    // setSpace has just cleared the owner for want of a list. It is put back so that a frame
    // position can still find the owner's begin and end markers.
    if (!space) {
        mOwnerId = ownerId;
        mInDatabase = !ownerId.isNull();
    }
}

// Ends in one of four states: on a slot, on a frame marker, holding a pending stub, or nowhere
// when the object is no entity. The position argument counts only when there is no slot and the
// object could not be opened.
void KoDbSpaceIterator::setPosition(KoDbStub* stub, ComplexPosition position, bool force)
{
    if (!stub)
        KODB_FATAL(Tarn::eNullObjectId);
    mInDatabase = true;
    mDetachedSpace = nullptr;
    clearPosition();
    void** slot = kodb::space::slotOf(stub);
    KoDbObject* object = nullptr;
    bool opened = false;
    // A stub with a slot is placed without bringing its object in, unless force is set. The object
    // is asked when it is resident anyway, or when no slot tells where it belongs.
    if (stub->isResident() || !slot || force) {
        if (stub->getObject(object) == Tarn::eOk && object) {
            opened = true;
            if (!object->isKindOf(KoDbEntity::desc()))
                return;
            mOwnerId = object->ownerId();
            if (object->isKindOf(KoDbBlockEnd::desc()) || object->isKindOf(KoDbSequenceEnd::desc())) {
                mComplexPosition = kOnBlockEnd;
                return;
            }
            if (object->isKindOf(KoDbBlockBegin::desc())) {
                mComplexPosition = kOnBlockBegin;
                return;
            }
        }
    }
    if (!slot) {
        // In a list still in the old chain form the stubs may have no slots yet, so the conversion
        // is finished and the slot looked up again.
        if (KoDbSpace* space = ownerSpace(); space && space->conversionState() == KoDbSpace::kAwaitingConversion) {
            (void)space->finishConversionGuts();
            slot = kodb::space::slotOf(stub);
        }
    }
    if (!slot) {
        // The stub is kept until it has a slot: getStub returns it meanwhile, and nextStub tries
        // to place it again before stepping.
        mPendingStub = stub;
        if (!opened)
            mComplexPosition = position;
        return;
    }
    // The stub's flag tells whether the slot lies in a small or a large block, which is needed to
    // get from the slot to its block.
    KoDbSpaceChunk* chunk = KoDbSpaceChunk::of(slot, stub->hasFlag(KoDbStub::kSmallListPage));
    standAt(chunk, chunk->indexOf(slot));
    if (chunk->space && chunk->space->getHeaderStub())
        mOwnerId = chunk->space->getHeaderStub();
    if (isFilteredWalk() && filteredWalkEndsAt(stub))
        abortFilteredTraversal();
}

// The filtered walk goes to the stub when it holds it there; a stub it cannot reach lies outside what it hands
// out, and the walk cannot go on from it.
bool KoDbSpaceIterator::filteredWalkEndsAt(KoDbStub* stub)
{
    return mFilteredIterator->seek(stub) != Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpaceIterator::setPositionOnEntity(const KoDbEntity* entity)
{
    // Frame markers are refused because they are not entries of the list.
    if (!entity || entity->isKindOf(KoDbBlockBegin::desc()) || entity->isKindOf(KoDbBlockEnd::desc()) ||
        entity->isKindOf(KoDbSequenceEnd::desc()))
        return Tarn::eInvalidInput;
    if (KoDbStub* stub = entity->objectId().stub()) {
        setPosition(stub);
        return Tarn::eOk;
    }
    // An entity without an id is held as an object by the list of its owner outside a database.
    const auto* imp = static_cast<const KoDbImpEntity*>(entity->imp());
    KoDbSpace* space = imp ? imp->space() : nullptr;
    if (!space || space->isInDatabase())
        return Tarn::eKeyNotFound;
    space->makeReady();
    // The search uses an iterator of its own, so that this one keeps its position when the entity
    // is not found. It compares slot by slot, so its cost grows with the length of the list.
    KoDbSpaceIterator walk;
    walk.mDetachedSpace = space;
    while (walk.advance(space, false, 0)) {
        if (walk.mChunk->slot(walk.mIndex) != entity)
            continue;
        clearPosition();
        mInDatabase = false;
        mDetachedSpace = space;
        mOwnerId = space->getHeaderStub();
        standAt(walk.mChunk, walk.mIndex);
        mRestartAllowed = false;
        return Tarn::eOk;
    }
    return Tarn::eKeyNotFound;
}

KoDbStub* KoDbSpaceIterator::getAbnormalStub() const
{
    if (mComplexPosition == kNormal)
        return nullptr;
    KoDbObject* owner = nullptr;
    if (mOwnerId.isNull() || mOwnerId.stub()->getObject(owner) != Tarn::eOk || !owner)
        return nullptr;
    // The markers are kept by the owner, not in the list's slots, so a frame position is resolved
    // through the owner each time.
    const KoDbObjectId marker =
        mComplexPosition == kOnBlockBegin ? owner->imp()->secondMarkerId() : owner->imp()->sequenceEndId();
    return marker.stub();
}

// The order matters: a pending stub comes before a frame position, and both before the slot.
KoDbStub* KoDbSpaceIterator::getStub() const
{
    if (mPendingStub)
        return mPendingStub;
    if (mComplexPosition != kNormal)
        return getAbnormalStub();
    if (!mChunk || !mInDatabase)
        return nullptr;
    return static_cast<KoDbStub*>(mChunk->slot(mIndex));
}

KoDbEntity* KoDbSpaceIterator::getEntry() const
{
    if (!mChunk || mInDatabase)
        return nullptr;
    return static_cast<KoDbEntity*>(mChunk->slot(mIndex));
}

KoDbEntity* KoDbSpaceIterator::nextEntry(bool backward)
{
    if (mInDatabase)
        return nullptr;
    if (!mChunk && !backward && !mRestartAllowed)
        return nullptr;
    const bool found = advance(mDetachedSpace, backward, 0);
    // Only running off the front lets a forward step begin again. In a list A, B: backward from A
    // gives null and then forward gives A; forward from B gives null, and forward again stays
    // null.
    mRestartAllowed = !found && backward;
    return found ? getEntry() : nullptr;
}

KoDbStub* KoDbSpaceIterator::nextStub(bool backward, bool skipErased, std::uint32_t mask)
{
    if (!mInDatabase)
        KODB_FATAL(Tarn::eWrongDatabase);
    if (mPendingStub) {
        KoDbStub* pending = mPendingStub;
        // The pending stub is placed first and the step is then made from it, so the result is its
        // neighbour, not the stub itself. If it still has no slot, the walk ends here.
        clearPosition();
        if (!kodb::space::slotOf(pending))
            return nullptr;
        setPosition(pending);
        if (!mChunk)
            return nullptr;
    }
    if (skipErased)
        mask |= KoDbStub::kErased;
    bool fromFrame = false;
    if (mComplexPosition != kNormal) {
        // A frame position is left only towards the list: forward from the begin, backward from the end.
        const bool allowed = mComplexPosition == kOnBlockBegin ? !backward : backward;
        if (!allowed) {
            clearPosition();
            return nullptr;
        }
        KoDbSpace* space = ownerSpace();
        if (!space) {
            KoDbObject* owner = nullptr;
            const bool reached = !mOwnerId.isNull() && mOwnerId.stub()->getObject(owner) == Tarn::eOk && owner;
            const KoDbObjectId other = !reached                            ? KoDbObjectId::kNull
                                       : mComplexPosition == kOnBlockBegin ? owner->imp()->sequenceEndId()
                                                                           : owner->imp()->secondMarkerId();
            if (other.isNull()) {
                clearPosition();
                return nullptr;
            }
            // Without a list the two markers are neighbours. From the begin a forward step returns
            // the end marker, and a second forward step is refused above and returns null.
            mComplexPosition = mComplexPosition == kOnBlockBegin ? kOnBlockEnd : kOnBlockBegin;
            return other.stub();
        }
        mComplexPosition = kNormal;
        fromFrame = true;
    }
    if (isFilteredWalk()) {
        // getFilteredStub clears the position when it runs out, so no block here means that the
        // filtered walk is over.
        if (!mChunk)
            return nullptr;
        KoDbStub* stub = getFilteredStub(true);
        // The filter knows nothing of the caller's mask, so stubs whose flags meet the mask are
        // passed over here.
        while (stub && (kodb::space::effectiveFlags(stub) & mask) != 0)
            stub = getFilteredStub(true);
        return stub;
    }
    if (!mChunk) {
        // With no entry to step from, a forward walk begins at the front only when it comes from a
        // frame marker or mRestartAllowed is set; otherwise a finished walk would start over and a
        // loop until null would not end.
        if (!fromFrame && !backward && !mRestartAllowed)
            return nullptr;
        KoDbSpace* space = ownerSpace();
        if (!space) {
            clearPosition();
            return nullptr;
        }
        space->makeReady();
        const bool found = advance(space, backward, mask);
        mRestartAllowed = fromFrame ? false : backward;
        return found ? getStub() : nullptr;
    }
    // From an entry the step goes by the links of the list's blocks: the list itself is not needed.
    const bool found = advance(nullptr, backward, mask);
    if (!found && backward)
        mRestartAllowed = true;
    return found ? getStub() : nullptr;
}

// The stack is not copied or owned, so it must stay alive while the walk uses it. Setting it does
// not start filtering: setSpace does that when it positions forward. Null drops the filtered
// iterator at once.
void KoDbSpaceIterator::setFilterStack(KoDbFilterStack* stack)
{
    mFilterStack = stack;
    if (!stack) {
        mFilteredIterator.reset();
        mFiltering = false;
    }
}

// With advance false the id the filtered iterator already stands on is taken, which is how a walk
// gets its first stub. Null when there is no filtered iterator or no id is left.
KoDbStub* KoDbSpaceIterator::getFilteredStub(bool advance)
{
    if (!mFilteredIterator)
        return nullptr;
    if (advance)
        (void)mFilteredIterator->next();
    mPendingStub = nullptr;
    // An id that an index still holds but the list no longer does is passed over: ending the walk there would
    // leave out every entity after it.
    KoDbObjectId id = mFilteredIterator->id();
    void** slot = id.isNull() ? nullptr : kodb::space::slotOf(id.stub());
    while (!id.isNull() && (!slot || !*slot)) {
        (void)mFilteredIterator->next();
        id = mFilteredIterator->id();
        slot = id.isNull() ? nullptr : kodb::space::slotOf(id.stub());
    }
    if (!slot) {
        clearPosition();
        return nullptr;
    }
    KoDbSpaceChunk* chunk = KoDbSpaceChunk::of(slot, id.stub()->hasFlag(KoDbStub::kSmallListPage));
    // The block position follows the filtered walk, so that getStub reads the same stub and
    // nextStub can tell that the walk has not ended.
    standAt(chunk, chunk->indexOf(slot));
    return id.stub();
}

namespace {

// The record whose indexes serve a walk of a list: the record whose list is lent, else the owner. An external
// drawing that is not resolved has nothing to serve it.
KoDbObjectId filteringRecordOf(KoDbSpace* space, KoDbObjectId ownerId)
{
    if (auto* blocks = dynamic_cast<KoDbBlockSpace*>(space); blocks && !blocks->sourceRecord().isNull())
        return blocks->sourceRecord();
    KoDbBlockTableRecord* record = nullptr;
    // An owner that cannot be opened as a block table record gives null, and the list is then
    // walked without a filter.
    if (kodbOpenKoDbObject(record, ownerId, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    const bool unresolved = record->isFromExternalReference() && record->xrefStatus() != 1;
    (void)record->close();
    return unresolved ? KoDbObjectId::kNull : ownerId;
}

} // namespace

void KoDbSpaceIterator::initNormalFilteredState()
{
    mFilteredIterator.reset();
    const KoDbObjectId recordId = filteringRecordOf(ownerSpace(), mOwnerId);
    bool started = false;
    KoDbBlockTableRecord* record = nullptr;
    if (!recordId.isNull() && mFilterStack && !mFilterStack->top().empty() &&
        kodbOpenKoDbObject(record, recordId, KoDb::kForRead) == Tarn::eOk) {
        // Held by shared ownership from the start, so it is released if init fails and can later
        // be kept by a saved level as well.
        std::shared_ptr<KoDbCompositeFilteredBlockIterator> composite(
            KoDbCompositeFilteredBlockIterator::newIterator());
        if (composite->init(mFilterStack->top(), record) == Tarn::eOk) {
            mFilteredIterator = std::move(composite);
            started = getFilteredStub(false) != nullptr;
            if (!started)
                mFilteredIterator.reset();
        }
        (void)record->close();
    }
    if (!started) {
        // The walk goes on over the whole list from where setSpace put it.
        mFilteredIterator.reset();
        mFilterStack = nullptr;
    }
}

// The saved filtering of nested walks, one level per walk that stepped aside. The levels are made at start-up
// and doubled when a push reaches the last of them; a walk seldom nests deeper than a few blocks.
namespace {

struct SavedFiltering
{
    KoDbFilterStack* stack = nullptr;
    std::shared_ptr<KoDbCompositeFilteredBlockIterator> iterator;
    bool filtering = false;
    KoDbSpaceChunk* chunk = nullptr;
    int index = -1;
    // Set by saveState alone. A level filled by stackState leaves it false, so restoreStateIfSaved
    // does not mistake a pushed walk for a saved one.
    bool valid = false;
};

constexpr std::int32_t kInitialSavedLevels = 51;

struct SavedFilteringStack
{
    std::vector<SavedFiltering> levels = std::vector<SavedFiltering>(kInitialSavedLevels);
    // The index of the current level, which is also the number of walks put aside. The current
    // level itself serves saveState, so one level beyond those pushed must exist.
    std::int32_t top = 0;
    // Pushes that found no room; their pops are passed over so that pushes and pops stay paired.
    std::int32_t lost = 0;

    SavedFiltering& current() { return levels[static_cast<std::size_t>(top)]; }

    bool grow(std::int32_t capacity)
    {
        try {
            // When the memory cannot be had, resize leaves the levels as they were, and the caller
            // goes on with the old capacity.
            levels.resize(static_cast<std::size_t>(capacity));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};

// Thread rule: each thread's own: an iterator saves and restores its filtering on the thread that walks.
SavedFilteringStack& savedFilterings()
{
    thread_local SavedFilteringStack stack;
    return stack;
}

} // namespace

std::int32_t KoDbSpaceIterator::savedStateCapacity()
{
    return static_cast<std::int32_t>(savedFilterings().levels.size());
}

// Counts only the walks really put aside; pushes that found no room are not in it.
std::int32_t KoDbSpaceIterator::savedStateDepth()
{
    return savedFilterings().top;
}

void KoDbSpaceIterator::stackState()
{
    SavedFilteringStack& saved = savedFilterings();
    const auto capacity = static_cast<std::int32_t>(saved.levels.size());
    // The level after the pushed one must exist too. With 51 levels a push at top 50 would need
    // index 51, so the levels grow to 102 first. If that fails the iterator keeps its filtering
    // and only the loss is counted.
    if (saved.top + 1 >= capacity && !saved.grow(capacity * 2)) {
        ++saved.lost;
        return;
    }
    // Taken after the growth, because resize can move the levels and would leave an earlier
    // reference dangling.
    SavedFiltering& level = saved.current();
    level.stack = mFilterStack;
    level.iterator = std::move(mFilteredIterator);
    level.filtering = mFiltering;
    ++saved.top;
    // The new level starts empty, so the inner walk cannot restore anything left from an earlier
    // one at this depth.
    saved.current() = SavedFiltering();
    mFilterStack = nullptr;
    mFilteredIterator.reset();
}

void KoDbSpaceIterator::unstackState()
{
    SavedFilteringStack& saved = savedFilterings();
    if (saved.lost > 0) {
        // The lost push changed nothing in the iterator, so its pop has nothing to give back.
        --saved.lost;
        return;
    }
    // Also reached when abortFilteredTraversal emptied the stack between a push and its pop; the
    // iterator is then left as it is.
    if (saved.top == 0)
        return;
    saved.current() = SavedFiltering();
    --saved.top;
    SavedFiltering& level = saved.current();
    mFilteredIterator = std::move(level.iterator);
    mFilterStack = level.stack;
    mFiltering = level.filtering;
    // Drops the level's share of the iterator, so that a used level does not keep it alive.
    level = SavedFiltering();
}

void KoDbSpaceIterator::saveState()
{
    SavedFiltering& level = savedFilterings().current();
    level.stack = mFilterStack;
    // Shared, not copied: steps made after the save move the saved iterator too.
    level.iterator = mFilteredIterator;
    level.filtering = mFiltering;
    level.chunk = mChunk;
    level.index = mIndex;
    level.valid = true;
}

void KoDbSpaceIterator::restoreStateIfSaved(KoDbObjectId)
{
    SavedFiltering& level = savedFilterings().current();
    if (!level.valid)
        return;
    mFilterStack = level.stack;
    mFilteredIterator = level.iterator;
    mFiltering = level.filtering;
    // One save serves one restore; a second call finds the level not valid and changes nothing.
    level.valid = false;
}

// Ends filtering for the whole thread, not just for this iterator: the walks put aside on its
// stack lose their saved filtering as well. The levels stay allocated.
void KoDbSpaceIterator::abortFilteredTraversal()
{
    purgeBlockFilterStack();
    purgeRegenFilterStack();
    SavedFilteringStack& saved = savedFilterings();
    // Runs up to and including top, because the current level may hold what saveState put there.
    for (std::int32_t at = 0; at <= saved.top; ++at)
        saved.levels[static_cast<std::size_t>(at)] = SavedFiltering();
    saved.top = 0;
    saved.lost = 0;
    mFiltering = false;
    mFilterStack = nullptr;
    mFilteredIterator.reset();
}

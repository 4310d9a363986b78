#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <atomic>
#include <cstdint>
#include <memory>

class KoDbEntity;
class KoDbSpace;
class KoDbStub;
class KoDbCompositeFilteredBlockIterator;
class KoDbFilterStack;
struct KoDbSpaceChunk;

/// Walks the entries of one entity list forward or backward, passing over holes and the stubs that a flag mask
/// names. It can also stand on the block begin or the block end of a block table record (the frame positions),
/// from which a step enters the list. Every iterator is registered while it lives, so that a list that frees or
/// moves a block takes the iterators standing on it along: an iterator stays usable across erase, unerase,
/// insertion and removal of entries.
///
/// In a list whose owner is in no database the entries are entity objects; such a list is walked with
/// nextEntry, and the mask plays no part.
class KoDbSpaceIterator
{
public:
    enum ComplexPosition : std::int32_t { kNormal = 0, kOnBlockBegin = 1, kOnBlockEnd = 2 };

    KoDbSpaceIterator();
    KoDbSpaceIterator(const KoDbSpaceIterator& other);
    KoDbSpaceIterator& operator=(const KoDbSpaceIterator& other);
    ~KoDbSpaceIterator();

    /// Sets the walk onto a list: at its first entry that passes the mask, or at the end (on the last such entry
    /// with positionAtEnd, else without a position, so that a backward step starts at the last). The status of a
    /// conversion the list still waited for.
    Tarn::ErrorStatus setSpace(KoDbSpace* space, bool atEnd, bool positionAtEnd, std::uint32_t mask);
    /// The same for the list of an owner object; no list when it cannot be reached.
    void setOwnerId(KoDbObjectId ownerId, bool atEnd);
    /// Stands on a stub: on its entry, on a frame position for a block marker, or pending while the stub is in
    /// no list yet (a later step goes on from where it is then). A filtered walk moved to a stub outside what
    /// it hands out ends there: filtered traversal is abandoned and the walk goes on over the whole list.
    void setPosition(KoDbStub* stub, ComplexPosition position = kNormal, bool force = false);
    /// Stands on an entity: on its stub when it has an id, else on the entry that holds it in its owner's list
    /// outside a database. eInvalidInput for no entity or a block marker; eKeyNotFound when the owner's list
    /// does not hold it. A failure leaves the position as it was.
    Tarn::ErrorStatus setPositionOnEntity(const KoDbEntity* entity);

    /// The next stub in the direction that passes the mask (with the erased ones when skipErased); null at the
    /// end, which leaves no position. Fatal for a list outside a database.
    KoDbStub* nextStub(bool backward, bool skipErased, std::uint32_t mask);
    /// The same walk over a list outside a database, answering the entity objects.
    KoDbEntity* nextEntry(bool backward);
    /// nextStub(false, false, mask), for the many steps of a walk through a list in a database: from an entry, the
    /// step goes by the links of the list's blocks alone. A walk without an entry, or one that stands elsewhere
    /// (pending, on a frame position, filtered), takes nextStub's step.
    KoDbStub* stepForward(std::uint32_t mask)
    {
        if (!mChunk || mPendingStub || mComplexPosition != kNormal || !mInDatabase || mFilteredIterator)
            return nextStub(false, false, mask);
        return advanceForward(mask);
    }

    /// The stub at the position: the pending one, a frame marker, or the entry; null without a position.
    KoDbStub* getStub() const;
    /// The entity object at the position of a list outside a database.
    KoDbEntity* getEntry() const;
    /// The block begin or block end of the frame position; null on a normal position.
    KoDbStub* getAbnormalStub() const;
    bool hasPosition() const { return mChunk || mComplexPosition != kNormal || mPendingStub; }
    void clearPosition();
    ComplexPosition complexPosition() const { return mComplexPosition; }
    KoDbObjectId ownerId() const { return mOwnerId; }
    bool inDatabase() const { return mInDatabase; }

    /// The index filters to apply to a block's list; the caller keeps the stack. A walk started at the head of a
    /// block's list then visits only what the filters on the stack's top accept, through the block's indexes;
    /// a null stack ends that.
    void setFilterStack(KoDbFilterStack* stack);
    KoDbFilterStack* filterStack() const { return mFilterStack; }
    /// Whether a walk through the indexes is in force: filtering, with filters that indexes of the block serve.
    bool isFilteredWalk() const { return mFiltering && mFilterStack && mFilteredIterator; }

    /// The stub that the filtered walk stands on, after one step of it with advance; the position follows it.
    /// Null, leaving no position, at its end.
    KoDbStub* getFilteredStub(bool advance);
    /// Starts the filtered walk over the filters on the stack's top for the record whose indexes serve them (the
    /// lender of a borrowed list, else the owner; none for an external drawing that is not resolved). Anything
    /// that fails leaves the walk without filters.
    void initNormalFilteredState();

    /// A nested walk that must not filter pushes the filtering of this iterator aside and takes it back.
    void stackState();
    void unstackState();
    /// The levels the process-wide stack of pushed filtering holds now (51 at start, doubled as it fills), and
    /// how many are pushed.
    static std::int32_t savedStateCapacity();
    static std::int32_t savedStateDepth();
    /// Keeps the filtering and the position of the iterator on the top level; restoreStateIfSaved takes the
    /// filtering back (not the position) when it was kept.
    void saveState();
    void restoreStateIfSaved(KoDbObjectId ownerId);
    /// Ends filtered traversal everywhere: both filter stacks are emptied and this walk goes on unfiltered.
    void abortFilteredTraversal();

private:
    friend class KoDbSpace;
    friend class KoDbSpaceQuickWalk;

    /// A block of the list under the iterator is released: the iterator is cleared.
    void chunkReleased(bool destroying);
    /// Where the iterator stands. The registry of live iterators compares every iterator's position on any
    /// thread that changes a list, while the iterator's own thread moves it: the position is stored and, by the
    /// registry, read as relaxed atomics (they cost a plain move), so that a thread at work on another drawing
    /// never races the owner's steps.
    void standAt(KoDbSpaceChunk* chunk, int index);
    bool standsOn(const KoDbSpaceChunk* chunk);
    bool standsOn(const KoDbSpaceChunk* chunk, int index);
    /// The list the iterator walks: the owner's, through its lender.
    KoDbSpace* ownerSpace() const;
    /// One step from the current entry (or from before the first / after the last without one) to the next slot
    /// that holds something passing the mask; false at the end.
    bool advance(KoDbSpace* space, bool backward, std::uint32_t mask);
    /// advance forward from the entry the walk stands on, answering the stub it then stands on.
    KoDbStub* advanceForward(std::uint32_t mask);
    bool passes(void* value, std::uint32_t mask) const;
    /// The first block from `chunk` on in the direction that is not marked as holding erased entries only.
    static KoDbSpaceChunk* passMarked(KoDbSpaceChunk* chunk, bool backward);
    /// Whether the stub of a new position lies outside what the filtered walk hands out; when it does not,
    /// the filtered walk stands on it.
    bool filteredWalkEndsAt(KoDbStub* stub);

    ComplexPosition mComplexPosition = kNormal;
    bool mInDatabase = false;
    KoDbObjectId mOwnerId;
    KoDbSpace* mDetachedSpace = nullptr;
    KoDbSpaceChunk* mChunk = nullptr;
    int mIndex = -1;
    bool mRestartAllowed = false;
    KoDbFilterStack* mFilterStack = nullptr;
    std::shared_ptr<KoDbCompositeFilteredBlockIterator> mFilteredIterator;
    bool mFiltering = false;
    KoDbStub* mPendingStub = nullptr;
};

/// A forward walk over a list in a database, answering the stubs that pass a mask as the steps of a
/// KoDbSpaceIterator set on the list do, without being registered: it takes no lock and makes no entry. Its position
/// holds only while no list releases a block or moves an entry (`holds`): a caller whose work between steps may change
/// a list asks before each step, and where the position no longer holds walks on with a registered iterator.
class KoDbSpaceQuickWalk
{
public:
    /// Readies the list (a conversion or partial open it waits for) and stands on its first entry that passes the
    /// mask, which it answers; null when there is none.
    KoDbStub* start(KoDbSpace& space, std::uint32_t mask);
    /// The next entry that passes the mask; null at the end.
    KoDbStub* step();
    bool holds() const;

private:
    KoDbSpaceChunk* mChunk = nullptr;
    int mIndex = -1;
    std::uint32_t mMask = 0;
    std::uint32_t mMoves = 0;
};

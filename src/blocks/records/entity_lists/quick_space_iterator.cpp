/*
 * Keeps one current stub in step with up to three orders: the list of its space, an optional queue
 * sorted by draw order, and the host's regeneration queue. startScan() picks the space, setSpace()
 * finds its first acceptable stub and may sort the rest, and the methods that move replace the
 * stub and bring the list position and the queue index after it. The getters of drawing state go
 * through cacheIrec(), which opens the entity once for a position and leaves it open. A move
 * therefore calls release() before it takes the next stub, or the entity left behind would stay
 * open and its cached state would be read as the new one's.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/record_index.h>

#include "blocks/records/entity_lists/quick_space_iterator.h"
#include "blocks/records/entity_lists/space.h"

KoDbQuickSpaceIterator::~KoDbQuickSpaceIterator()
{
    release();
}

bool KoDbQuickSpaceIterator::accepted(const KoDbStub* stub)
{
    // Only what has an object, in memory or in the file, is handed out.
    return stub && stub->forwarded() && stub->forwarded()->targetWord() != 0 &&
           (kodb::space::effectiveFlags(stub) & kodb::space::kSkipErasedMask) == 0;
}

void KoDbQuickSpaceIterator::release()
{
    // The pointer, not the state bits, says whether there is an entity to close, so callers may
    // have cleared the bits before.
    if (mOpenEntity) {
        (void)mOpenEntity->close();
        mOpenEntity = nullptr;
    }
    // Clears the bits that belong to one stub and keeps the one that belongs to the whole scan:
    // 0xF becomes 0x8. Losing that last bit would let the scan start paper space again.
    mState &= kPaperSpaceStarted;
}

namespace {

// The model and paper space blocks of the calling thread's working database, from the database's own block table.
// The document's globals name the spaces of whichever database was last made working, on any thread and in any
// database of the document, so they cannot tell which drawing this thread regenerates.
void workingSpaces(KoDbObjectId& modelSpace, KoDbObjectId& paperSpace)
{
    // Nulled before anything can fail: without a working database or a readable block table the
    // caller gets null ids, which setSpace() turns into a walk that is already at its end.
    modelSpace.setNull();
    paperSpace.setNull();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    KoDbBlockTable* blocks = nullptr;
    if (!working || working->getSymbolTable(blocks, KoDb::kForRead) != Tarn::eOk)
        return;
    modelSpace = blocks->modelSpaceId();
    paperSpace = blocks->paperSpaceId();
    (void)blocks->close();
}

} // namespace

void KoDbQuickSpaceIterator::startScan(bool sorted)
{
    // A new scan must forget that an earlier one reached paper space, else it would end after
    // model space. An entity still open is closed by setSpace() below.
    mState = 0;
    KoDbObjectId modelSpace;
    workingSpaces(modelSpace, mPaperSpace);
    setSpace(modelSpace, sorted);
    // With nothing to give in model space the scan begins in paper space, and the bit is set here
    // so that nextEntityWithSpaceSwitch() does not walk it a second time.
    if (!mCurrent && !mPaperSpace.isNull()) {
        setSpace(mPaperSpace, sorted);
        mState |= kPaperSpaceStarted;
    }
}

void KoDbQuickSpaceIterator::setSpace(KoDbObjectId spaceOwnerId, bool sorted)
{
    release();
    mCurrent = nullptr;
    mSorted = sorted;
    mSortedIndex = -1;
    // An empty queue makes usesDrawOrder() false, so the walk follows the list until
    // buildDrawOrderQueue() has filled the queue for the new space.
    mDrawOrder.clear();
    mOwner = spaceOwnerId;
    KoDbObject* owner = nullptr;
    KoDbSpace* space = nullptr;
    if (!spaceOwnerId.isNull()) {
        // A space the document names but that cannot be reached leaves regeneration nothing sound to walk.
        const Tarn::ErrorStatus reached = spaceOwnerId.stub()->getObject(owner);
        if (reached != Tarn::eOk)
            KODB_FATAL(reached);
        space = owner ? kodb::space::ownedSpaceOf(owner) : nullptr;
    }
    // A null id, an owner without a list and a list outside a database all end here: mCurrent
    // stays null and the walk is over before it begins.
    if (!space || !space->isInDatabase()) {
        (void)mPosition.setSpace(nullptr, false, false, kodb::space::kDefaultSkipMask);
        return;
    }
    (void)mPosition.setSpace(space, false, false, kodb::space::kDefaultSkipMask);
    mCurrent = mPosition.getStub();
    // accepted() asks for more than the mask does, namely an object behind the stub, so the first
    // stub of the list may still have to be passed over.
    if (mCurrent && !accepted(mCurrent))
        (void)nextAccepted();
    if (sorted && mCurrent)
        (void)buildDrawOrderQueue(spaceOwnerId);
}

bool KoDbQuickSpaceIterator::buildDrawOrderQueue(KoDbObjectId blockId)
{
    // mCurrent must not be null here, which setSpace() checks before the call. The early returns
    // leave mCurrent alone, so the walk then goes on in list order from the same stub.
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbSortentsTable* table = nullptr;
    // The block of an external drawing keeps its order with the list it borrows; without that list there is
    // none. The record's own lookup follows the loan.
    const bool found = block && block->getSortentsTable(table, KoDb::kForRead, false) == Tarn::eOk && table;
    if (!found) {
        (void)block->close();
        return false;
    }
    // The capacities of the chunks give the queue its initial size without a walk that counts
    // stubs: chunks of 16 and 32 slots ask for 48 entries.
    std::int32_t slots = 0;
    if (KoDbSpace* holder = mCurrent->space())
        for (KoDbSpaceChunk* chunk = holder->firstChunk(); chunk; chunk = chunk->next)
            slots += chunk->capacity;
    mDrawOrder.setInitialCapacity(slots);
    // This loop uses up the list: nextAccepted() leaves mCurrent null at the end, which is why the
    // position is set anew from the queue below.
    for (KoDbStub* stub = mCurrent; stub; stub = nextAccepted()) {
        // The key begins as the stub's own handle, and sortAs() may put another in its place. Its
        // status is not looked at, so a stub is queued whichever handle it ends up with.
        KoDbHandle handle = stub->ownHandle();
        (void)table->sortAs(KoDbObjectId(stub), handle);
        mDrawOrder.add(handle.value(), stub);
    }
    mDrawOrder.sort();
    mSortedIndex = mDrawOrder.count() > 0 ? 0 : -1;
    // Standing on entry 0 means that the first step in draw order goes to entry 1, because
    // nextEntityWithSpaceSwitch() raises the index before it reads.
    if (mSortedIndex == 0) {
        mCurrent = mDrawOrder.at(0).stub;
        mPosition.setPosition(mCurrent);
        mState &= kPaperSpaceStarted;
    }
    (void)table->close();
    (void)block->close();
    return true;
}

KoDbStub* KoDbQuickSpaceIterator::nextAccepted()
{
    // At the end of the walk further calls keep answering null and leave the position alone.
    if (!mCurrent)
        return nullptr;
    release();
    // The stub is replaced only after release(), and the loop repeats until accepted() agrees or
    // the list runs out.
    do
        mCurrent = mPosition.nextStub(false, true, kodb::space::kDefaultSkipMask);
    while (mCurrent && !accepted(mCurrent));
    return mCurrent;
}

KoDbStub* KoDbQuickSpaceIterator::nextEntityWithSpaceSwitch()
{
    if (!mCurrent)
        return nullptr;
    if (usesDrawOrder()) {
        release();
        mCurrent = nullptr;
        // Entries are tested again because an entity may have been erased since the queue was
        // sorted. With three entries and the index at 2, the index becomes 3, the loop does not
        // run, and mCurrent stays null for the switch of space below.
        while (++mSortedIndex < mDrawOrder.count())
            if (accepted(mDrawOrder.at(mSortedIndex).stub)) {
                mCurrent = mDrawOrder.at(mSortedIndex).stub;
                mPosition.setPosition(mCurrent);
                break;
            }
    } else {
        (void)nextAccepted();
    }
    // The switch needs the paper space id that startScan() stored, so a walk begun by setSpace()
    // alone on a new iterator ends with its own space.
    if (!mCurrent && !(mState & kPaperSpaceStarted) && !mPaperSpace.isNull()) {
        setSpace(mPaperSpace, mSorted);
        // Set even when paper space turned out to be empty, so the switch is made once in a scan.
        mState |= kPaperSpaceStarted;
    }
    return mCurrent;
}

void KoDbQuickSpaceIterator::setPosition(KoDbStub* stub)
{
    // Staying on the same stub keeps its entity open and the cached state valid.
    if (stub == mCurrent)
        return;
    release();
    mPosition.setPosition(stub);
    mCurrent = stub;
    // The queue index has to follow, or the next step in draw order would go on from the stub left
    // behind.
    if (usesDrawOrder())
        mSortedIndex = mDrawOrder.seek(stub);
}

namespace {

// A link of the regeneration queue as the stub's record keeps it; a set low bit is no link.
KoDbStub* queueLink(std::uint64_t word)
{
    // A word of 0x1 gives null and 0x7f00 gives the stub at that address. A word of 0 comes out as
    // null as well, so callers have one test for the end of the queue.
    return (word & KoDbStubVecInfo::kNoQueueLink) != 0 ? nullptr : reinterpret_cast<KoDbStub*>(word);
}

} // namespace

void KoDbQuickSpaceIterator::refreshQueueLinks()
{
    const KoDbStubVecInfo* record = mCurrent ? kodbStubRecord(*mCurrent) : nullptr;
    mQueueNext = record ? queueLink(record->queueNext) : nullptr;
    mQueuePrevious = record ? queueLink(record->queuePrevious) : nullptr;
    // Both links count as known even without a stub or a record: they are then known to be null,
    // and are not read again before the next move.
    mState |= kQueueNextKnown | kQueuePreviousKnown;
}

void KoDbQuickSpaceIterator::setPositionAtQueueHead(KoDbStub* stub)
{
    setPosition(stub);
    // Read here in any case, because setPosition() returns early for the same stub and would leave
    // an older link in place.
    const KoDbStubVecInfo* record = mCurrent ? kodbStubRecord(*mCurrent) : nullptr;
    mQueueNext = record ? queueLink(record->queueNext) : nullptr;
    // Only the next link is marked. If prevQueueStub() is called from here, it finds its own bit
    // clear and reads both links itself.
    mState |= kQueueNextKnown;
}

void KoDbQuickSpaceIterator::setPositionAtQueueTail(KoDbStub* stub)
{
    setPosition(stub);
    refreshQueueLinks();
}

KoDbStub* KoDbQuickSpaceIterator::nextQueueStub()
{
    // A link that is already known is used as it was read on arrival, even if the stub's record
    // has changed since.
    if (!(mState & kQueueNextKnown))
        refreshQueueLinks();
    KoDbStub* next = mQueueNext;
    release();
    mCurrent = next;
    if (next)
        mPosition.setPosition(next);
    // A null stub has no entry to seek, so the index goes back to -1.
    if (usesDrawOrder())
        mSortedIndex = next ? mDrawOrder.seek(next) : -1;
    refreshQueueLinks();
    return mCurrent;
}

KoDbStub* KoDbQuickSpaceIterator::prevQueueStub()
{
    // Without a current stub there is nothing to step from: the links are refreshed to null and
    // the answer is null.
    if (mCurrent) {
        if (!(mState & kQueuePreviousKnown))
            refreshQueueLinks();
        KoDbStub* previous = mQueuePrevious;
        release();
        mCurrent = previous;
        if (previous)
            mPosition.setPosition(previous);
        if (usesDrawOrder())
            mSortedIndex = previous ? mDrawOrder.seek(previous) : -1;
    }
    refreshQueueLinks();
    return mCurrent;
}

namespace {

// The table index of a layer, through the last two layers this walk asked for: runs of entities share a few
// layers. The cache lives with the walk, so that no answer outlives the drawing it came from.
std::uint16_t layerIndexOf(KoDbQuickSpaceIterator::LayerCache& recent, KoDbObjectId layer)
{
    // A null layer goes past the cache, so that it cannot match an entry that was never filled.
    if (!layer.isNull() && recent[0].layer == layer)
        return static_cast<std::uint16_t>(recent[0].index);
    if (!layer.isNull() && recent[1].layer == layer) {
        // The older hit moves to the front, so two layers that take turns both stay cached: for A,
        // B, A, B only the first two calls look up an index.
        std::swap(recent[0], recent[1]);
        return static_cast<std::uint16_t>(recent[0].index);
    }
    std::int32_t index = -1;
    // A failed lookup is cached like any other, as -1, and the cast to sixteen bits hands it out
    // as 65535.
    if (objectIdToIndex(index, layer, kMemberLayer) != Tarn::eOk)
        index = -1;
    recent[1] = recent[0];
    recent[0] = {layer, index};
    return static_cast<std::uint16_t>(index);
}

} // namespace

void KoDbQuickSpaceIterator::cacheIrec()
{
    if ((mState & kRecordCached) || !mCurrent)
        return;
    // Set before the work, so that an entity that cannot be opened is tried once for a position
    // and not again by each getter.
    mState |= kRecordCached;
    if (!mOpenEntity) {
        KoDbObject* object = nullptr;
        // An entity that a partial open left out is opened in full, erased or not.
        if (mCurrent->openKoDbObject(object, KoDb::kForRead, true) == Tarn::eOk) {
            mOpenEntity = KoDbEntity::cast(object);
            // An object that is not an entity is closed at once, since release() closes only what
            // mOpenEntity holds.
            if (!mOpenEntity)
                (void)object->close();
        }
    }
    const KoDbStubVecInfo* record = kodbStubRecord(*mCurrent);
    mGraphicsNode = record ? record->graphicsNode : 0;
    // Without an entity the stub is reported as an erased one (8) on layer zero. The layer comes
    // from the database of the walked block, or from the working database when the block id names
    // none.
    if (!mOpenEntity) {
        mDrawFlags = 8;
        const KoDbDatabase* database = mOwner.database();
        if (!database) {
            KoDbHostApplicationServices* host = kodbHostApplicationServices();
            database = host ? host->workingDatabase() : nullptr;
        }
        mLayerIndex = layerIndexOf(mLayers, database ? database->layerZero() : KoDbObjectId::kNull);
        return;
    }
    // The flags add up: an erased entity whose record has index flag 32 gives 8 | 32 = 40.
    mDrawFlags = 0;
    if (mOpenEntity->isErased())
        mDrawFlags |= 8;
    if (record && (record->flags & KoDbStubVecInfo::kIndexFlag32))
        mDrawFlags |= 32;
    if (record && (record->flags & KoDbStubVecInfo::kIndexFlag16))
        mDrawFlags |= 16;
    mLayerIndex = layerIndexOf(mLayers, mOpenEntity->layerId());
}

std::uint16_t KoDbQuickSpaceIterator::drawFlags()
{
    cacheIrec();
    return mDrawFlags;
}

std::uint16_t KoDbQuickSpaceIterator::layerIndex()
{
    cacheIrec();
    return mLayerIndex;
}

std::uint64_t KoDbQuickSpaceIterator::graphicsNode()
{
    cacheIrec();
    return mGraphicsNode;
}

KoDbEntity* KoDbQuickSpaceIterator::entity()
{
    cacheIrec();
    return mOpenEntity;
}

bool KoDbQuickSpaceIterator::regenEntity(bool flag, bool* result)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbGlobals* globals = kodbCurrentGlobals(host);
    if (!globals || !globals->koGiContext())
        return false;
    // entity() opens it for read and the iterator keeps it open afterwards, so it is closed by the
    // next move and not here.
    KoDbEntity* regenerated = entity();
    if (!regenerated)
        return false;
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    // Begin and end come as a pair around the call, and no return lies between them.
    if (internal)
        internal->entityRegenBegins(regenerated);
    const bool answer = kodbRegeneratePrivate(regenerated, flag, false);
    if (internal)
        internal->entityRegenEnds(regenerated);
    if (result)
        *result = answer;
    // True says only that the regeneration was run. What the entity answered reaches the caller
    // through result.
    return true;
}

void KoDbQuickSpaceIterator::createGraphics()
{
    if (!mCurrent || mCurrent->hasFlag(KoDbStub::kHasVecInfo))
        return;
    // A stub without a list, or in a list that is not graphical, gets no record.
    KoDbSpace* holder = mCurrent->space();
    if (holder && holder->isGraphical())
        (void)kodb::space::giveGraphicsRecord(mCurrent);
}

void KoDbQuickSpaceIterator::entityExtents(iestruc& box) const
{
    if (mCurrent)
        kodbGetStubExtents(*mCurrent, box);
    else
        box = iestruc{{0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
}

int KoDbQuickSpaceIterator::vpVis() const
{
    return mCurrent ? mCurrent->vpVis() : 0;
}

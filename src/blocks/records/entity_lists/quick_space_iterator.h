#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/stub_records.h>

#include "blocks/records/entity_lists/sorted_set.h"
#include "blocks/records/entity_lists/space_iterator.h"

#include <array>
#include <cstdint>

class KoDbEntity;
class KoDbStub;

/// Walks model space and then paper space of the calling thread's working database for regeneration, in list order or
/// in draw order, passing over entities that are erased, unappended, left on disk or gone from memory. The entity at
/// the position is held open for read while its drawing state is cached; moving on closes it.
class KoDbQuickSpaceIterator
{
public:
    /// Bits of the state: the drawing state of the current entity is cached, the next and the previous link of
    /// the regeneration queue are known, paper space has been started. Only the last outlives a move.
    enum StateBit : std::uint32_t {
        kRecordCached = 0x1,
        kQueueNextKnown = 0x2,
        kQueuePreviousKnown = 0x4,
        kPaperSpaceStarted = 0x8,
    };

    /// The last two layers whose table index the walk looked up, the latest first.
    struct LayerEntry
    {
        KoDbObjectId layer;
        std::int32_t index = -1;
    };
    using LayerCache = std::array<LayerEntry, 2>;

    KoDbQuickSpaceIterator() = default;
    KoDbQuickSpaceIterator(const KoDbQuickSpaceIterator&) = delete;
    KoDbQuickSpaceIterator& operator=(const KoDbQuickSpaceIterator&) = delete;
    ~KoDbQuickSpaceIterator();

    /// Starts at the model space of the calling thread's working database, or at its paper space when model space
    /// has no entity to give; at nothing without a working database.
    void startScan(bool sorted);
    /// Starts at the first entity of a space; in draw order when sorted and the block has a draw-order table.
    void setSpace(KoDbObjectId spaceOwnerId, bool sorted);
    /// The next entity, going on from model space into paper space; null at the end.
    KoDbStub* nextEntityWithSpaceSwitch();
    /// The entity at the position; null at the end.
    KoDbStub* current() const { return mCurrent; }
    std::uint32_t state() const { return mState; }
    /// Whether the walk follows a draw-order queue, and its entries.
    bool usesDrawOrder() const { return mSorted && mDrawOrder.count() > 0; }
    const SortedSet& drawOrder() const { return mDrawOrder; }

    /// The next entity of the list that the walk accepts, without a switch of space; null at the end.
    KoDbStub* nextAccepted();
    /// Stands on a stub of the list, and on its entry of the draw-order queue when there is one (-1 without).
    void setPosition(KoDbStub* stub);
    /// Stands on a stub that heads the host's regeneration queue, and learns the stub queued after it.
    void setPositionAtQueueHead(KoDbStub* stub);
    /// Stands on a stub that ends the host's regeneration queue, and learns its neighbours in the queue.
    void setPositionAtQueueTail(KoDbStub* stub);
    /// Moves to the stub queued after, or before, the current one; null when the queue has none there.
    KoDbStub* nextQueueStub();
    KoDbStub* prevQueueStub();

    /// Regenerates the current entity through the document's graphics context, telling the host's internal
    /// services when it begins and ends. With result the entity's answer is stored there. False when the
    /// current document has no graphics context or there is no entity.
    bool regenEntity(bool flag, bool* result = nullptr);
    /// Gives the current stub the record that graphics keep for it, when its list is graphical.
    void createGraphics();
    /// The cached box of the current entity in the integer form of the indexes.
    void entityExtents(iestruc& box) const;
    /// 1 when the current entity belongs to paper space, else 0.
    int vpVis() const;

    /// The cached drawing state of the current entity (erased 8, index flags 32 and 16), its layer's table
    /// index and what the host's graphics keep for it.
    std::uint16_t drawFlags();
    std::uint16_t layerIndex();
    std::uint64_t graphicsNode();
    /// The entity held open for read at the position; null when there is none.
    KoDbEntity* entity();

private:
    static bool accepted(const KoDbStub* stub);
    /// Orders the rest of the block from the current stub by the sort handles of its draw-order table; false,
    /// leaving list order, without table.
    bool buildDrawOrderQueue(KoDbObjectId blockId);
    /// Closes the entity held and forgets the cached state.
    void release();
    /// Reads the current stub's links of the regeneration queue.
    void refreshQueueLinks();
    void cacheIrec();

    bool mSorted = false;
    std::int32_t mSortedIndex = -1;
    SortedSet mDrawOrder;
    KoDbSpaceIterator mPosition;
    KoDbStub* mCurrent = nullptr;
    KoDbEntity* mOpenEntity = nullptr;
    KoDbStub* mQueueNext = nullptr;
    KoDbStub* mQueuePrevious = nullptr;
    std::uint16_t mDrawFlags = 0;
    std::uint16_t mLayerIndex = 0;
    LayerCache mLayers{};
    std::uint64_t mGraphicsNode = 0;
    KoDbObjectId mOwner;
    KoDbObjectId mPaperSpace;
    std::uint32_t mState = 0;
};

#pragma once

#include <kodb/database/ids/object_id.h>

#include "blocks/records/sorted_set.h"
#include "blocks/records/space_iterator.h"

#include <cstdint>

class KoDbStub;

/// Walks model space and then paper space of the current document for regeneration, in list order or in draw
/// order, passing over entities that are erased, unappended, left on disk or gone from memory.
class KoDbQuickSpaceIterator
{
public:
    /// Bits of the state: paper space has been started.
    enum StateBit : std::uint32_t { kPaperSpaceStarted = 0x8 };

    /// Starts at the model space of the current document's globals, or at its paper space when model space has
    /// no entity to give.
    void startScan(bool sorted);
    /// Starts at the first entity of a space; in draw order when sorted.
    void setSpace(KoDbObjectId spaceOwnerId, bool sorted);
    /// The next entity, going on from model space into paper space; null at the end.
    KoDbStub* nextEntityWithSpaceSwitch();
    /// The entity at the position; null at the end.
    KoDbStub* current() const { return mCurrent; }
    std::uint32_t state() const { return mState; }

private:
    static bool accepted(const KoDbStub* stub);

    bool mSorted = false;
    std::int32_t mSortedIndex = -1;
    SortedSet mDrawOrder;
    KoDbSpaceIterator mPosition;
    KoDbStub* mCurrent = nullptr;
    KoDbObjectId mPaperSpace;
    std::uint32_t mState = 0;
};

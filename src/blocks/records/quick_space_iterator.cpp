/*
 * Lays a walk over a list iterator and hands out only the stubs that pass one acceptance test. A
 * scan takes both space ids from the current globals and begins in model space; when a space runs
 * out, the step itself moves on to paper space, once. In list order each step reads the list as it
 * is then, while a sorted walk first gathers the whole space and steps through that snapshot. The
 * current stub carries the outcome between calls: once it is null, further steps answer null.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/records/quick_space_iterator.h"
#include "blocks/records/space.h"

#include <vector>

bool KoDbQuickSpaceIterator::accepted(const KoDbStub* stub)
{
    // Only what has an object, in memory or in the file, is handed out.
    return stub && stub->forwarded() && stub->forwarded()->targetWord() != 0 &&
           (kodb::space::effectiveFlags(stub) & kodb::space::kSkipErasedMask) == 0;
}

void KoDbQuickSpaceIterator::startScan(bool sorted)
{
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    mState = 0;
    // Without globals both ids are null, and the walk is over before it starts.
    mPaperSpace = globals ? globals->paperSpaceBlockId() : KoDbObjectId::kNull;
    setSpace(globals ? globals->modelSpaceBlockId() : KoDbObjectId::kNull, sorted);
    if (!mCurrent && !mPaperSpace.isNull()) {
        setSpace(mPaperSpace, sorted);
        // Set after the call, as a sign that the switch is spent; without it the end of paper
        // space would start paper space again.
        mState |= kPaperSpaceStarted;
    }
}

void KoDbQuickSpaceIterator::setSpace(KoDbObjectId spaceOwnerId, bool sorted)
{
    mCurrent = nullptr;
    // Keeps 0x8 if it was set and drops any other bit, so changing the space does not allow a
    // second switch.
    mState &= kPaperSpaceStarted;
    mSorted = sorted;
    mSortedIndex = -1;
    mDrawOrder.clear();
    KoDbObject* owner = nullptr;
    if (spaceOwnerId.isNull() || spaceOwnerId.stub()->getObject(owner) != Tarn::eOk || !owner) {
        (void)mPosition.setSpace(nullptr, false, false, kodb::space::kDefaultSkipMask);
        return;
    }
    KoDbSpace* space = kodb::space::ownedSpaceOf(owner);
    if (!space || !space->isInDatabase()) {
        (void)mPosition.setSpace(nullptr, false, false, kodb::space::kDefaultSkipMask);
        return;
    }
    (void)mPosition.setSpace(space, false, false, kodb::space::kDefaultSkipMask);
    if (!sorted) {
        mCurrent = mPosition.getStub();
        // The mask alone does not rule out a stub that has no object behind it, so stepping goes
        // on until one is accepted.
        while (mCurrent && !accepted(mCurrent))
            mCurrent = mPosition.nextStub(false, true, kodb::space::kDefaultSkipMask);
        return;
    }
    // Draw order: the entities by their sort handles from the block's table.
    std::vector<KoDbObjectId> listed;
    for (KoDbStub* stub = mPosition.getStub(); stub;
         stub = mPosition.nextStub(false, true, kodb::space::kDefaultSkipMask))
        if (accepted(stub))
            listed.push_back(stub);
    KoArray<KoDbObjectId> input;
    for (const KoDbObjectId id : listed)
        input.append(id);
    KoArray<KoDbObjectId> ordered;
    (void)sortIdsByDrawOrder(input, ordered, spaceOwnerId);
    // The place in the sorted array becomes the key: for C, A, B the keys are 0, 1, 2, and the
    // walk starts at C.
    for (int at = 0; at < ordered.length(); ++at)
        mDrawOrder.add(static_cast<std::uint64_t>(at), ordered[at].stub());
    if (mDrawOrder.count() > 0) {
        mSortedIndex = 0;
        mCurrent = mDrawOrder.at(0).stub;
        // Gathering ran the list iterator to its end, so it is set back onto the entity being
        // handed out.
        mPosition.setPosition(mCurrent);
    }
}

KoDbStub* KoDbQuickSpaceIterator::nextEntityWithSpaceSwitch()
{
    if (!mCurrent)
        return nullptr;
    if (mSorted) {
        mCurrent = nullptr;
        // The test is repeated here because an entity may have been erased since the snapshot was
        // taken. With three entries and index 0, the loop tries 1 and 2 and ends at 3.
        while (++mSortedIndex < mDrawOrder.count())
            if (accepted(mDrawOrder.at(mSortedIndex).stub)) {
                mCurrent = mDrawOrder.at(mSortedIndex).stub;
                mPosition.setPosition(mCurrent);
                break;
            }
    } else {
        do
            mCurrent = mPosition.nextStub(false, true, kodb::space::kDefaultSkipMask);
        while (mCurrent && !accepted(mCurrent));
    }
    // Only startScan fills in the paper space id, so a walk begun by setSpace on a fresh iterator
    // ends with its one space.
    if (!mCurrent && !(mState & kPaperSpaceStarted) && !mPaperSpace.isNull()) {
        setSpace(mPaperSpace, mSorted);
        mState |= kPaperSpaceStarted;
    }
    return mCurrent;
}

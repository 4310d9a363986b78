#include <kodb/database/objects/object_reactor.h>

#include <kodb/runtime/classes/rx_registration.h>

#include "database/objects/reactor_list.h"

#include <new>
#include <utility>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbObjectReactor, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbEntityReactor, KoDbObjectReactor)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbChangeInformation, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbObjectReactor2, KoDbObjectReactor)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbEntityReactor2, KoDbEntityReactor)

void KoDbObjectReactor::cancelled(const KoDbObject*) {}
void KoDbObjectReactor::copied(const KoDbObject*, const KoDbObject*) {}
void KoDbObjectReactor::erased(const KoDbObject*, bool) {}
void KoDbObjectReactor::goodbye(const KoDbObject*) {}
void KoDbObjectReactor::openedForModify(const KoDbObject*) {}
void KoDbObjectReactor::modified(const KoDbObject*) {}
void KoDbObjectReactor::subObjModified(const KoDbObject*, const KoDbObject*) {}
void KoDbObjectReactor::modifyUndone(const KoDbObject*) {}
void KoDbObjectReactor::modifiedXData(const KoDbObject*) {}
void KoDbObjectReactor::unappended(const KoDbObject*) {}
void KoDbObjectReactor::reappended(const KoDbObject*) {}
void KoDbObjectReactor::objectClosed(KoDbObjectId) {}

void KoDbEntityReactor::modifiedGraphics(const KoDbEntity*) {}
void KoDbEntityReactor::dragCloneToBeDeleted(const KoDbEntity*, const KoDbEntity*) {}

void KoDbObjectReactor2::modified(const KoDbObject*, const KoArray<KoDbChangeInformation*>*, bool) {}
void KoDbEntityReactor2::modified(const KoDbObject*, const KoArray<KoDbChangeInformation*>*, bool) {}

bool kodbIsPersistentReactor(const void* entry) noexcept
{
    return KoDbReactorList::isPersistent(entry);
}

KoDbObjectId kodbPersistentReactorObjectId(const void* entry) noexcept
{
    return KoDbReactorList::isPersistent(entry) ? KoDbReactorList::persistentId(entry) : KoDbObjectId::kNull;
}

bool KoDbReactorList::contains(const void* entry) const
{
    return mIndex ? mIndex->contains(entry) : mEntries.contains(const_cast<void*>(entry));
}

void KoDbReactorList::indexEntries() noexcept
{
    // The index only speeds up the searches: without room for it, the list is searched entry by entry.
    try {
        mIndex = std::make_unique<std::unordered_set<const void*>>();
        mIndex->reserve(static_cast<std::size_t>(mEntries.length()) * 2);
        for (const void* entry : mEntries)
            mIndex->insert(entry);
    } catch (const std::bad_alloc&) {
        mIndex.reset();
    }
}

bool KoDbReactorList::add(void* entry)
{
    if (contains(entry))
        return false;
    return addAbsent(entry);
}

bool KoDbReactorList::addAbsent(void* entry)
{
    const int before = mEntries.length();
    mEntries.append(entry);
    if (mEntries.length() == before)
        return false;
    if (!mUnheardOfListChanges.isEmpty() && mUnheardOfListChanges.append(0) < 0) {
        mEntries.removeLast();
        return false;
    }
    ++mChanges;
    mTransient += isPersistent(entry) ? 0 : 1;
    mHearingListChanges += isPersistent(entry) ? 1 : 0;
    if (mHearing && mHearing->append(mEntries.length() - 1) < 0)
        dropHearing();
    if (mIndex) {
        // An index that cannot take the entry goes: one that missed it would answer that the entry is absent.
        try {
            mIndex->insert(entry);
        } catch (const std::bad_alloc&) {
            mIndex.reset();
        }
    } else if (mEntries.length() >= kIndexedFrom) {
        indexEntries();
    }
    return true;
}

namespace {

// Grows the array as an append would, keeping its elements: the next append finds its room.
template <class T>
bool roomForOne(KoArray<T>& array)
{
    if (array.length() < array.physicalLength())
        return true;
    if (array.append(T{}) < 0)
        return false;
    array.removeLast();
    return true;
}

} // namespace

bool KoDbReactorList::makeRoomForOne()
{
    return roomForOne(mEntries) && (mUnheardOfListChanges.isEmpty() || roomForOne(mUnheardOfListChanges));
}

bool KoDbReactorList::remove(const void* entry)
{
    if (mIndex && !mIndex->contains(entry))
        return false;
    int index = 0;
    if (!mEntries.find(const_cast<void*>(entry), index))
        return false;
    mEntries.removeAt(index);
    const bool hearing = isPersistent(entry) && !unheardOfListChangesAt(index);
    if (!mUnheardOfListChanges.isEmpty())
        mUnheardOfListChanges.removeAt(index);
    if (mHearing) {
        KoArray<int>& hearing = *mHearing;
        int place = hearingPlace(index);
        if (place < hearing.length() && hearing[place] == index)
            hearing.removeAt(place);
        for (; place < hearing.length(); ++place)
            --hearing[place];
    }
    removedAt(index);
    ++mChanges;
    if (mIndex)
        mIndex->erase(entry);
    mTransient -= isPersistent(entry) ? 0 : 1;
    mHearingListChanges -= hearing ? 1 : 0;
    return true;
}

void KoDbReactorList::keep(Kept& kept) const
{
    kept.entries = mEntries;
    kept.marks = mUnheardOfListChanges;
    if (kept.entries.length() != mEntries.length() || kept.marks.length() != mUnheardOfListChanges.length()) {
        kept.entries.setLogicalLength(0);
        kept.marks.setLogicalLength(0);
        throw std::bad_alloc();
    }
}

bool KoDbReactorList::restore(Kept& kept) noexcept
{
    if (walked())
        return false;
    std::swap(mEntries, kept.entries);
    std::swap(mUnheardOfListChanges, kept.marks);
    ++mChanges;
    mTransient = 0;
    mHearingListChanges = 0;
    for (int at = 0; at < mEntries.length(); ++at) {
        mTransient += isPersistent(mEntries[at]) ? 0 : 1;
        mHearingListChanges += isPersistent(mEntries[at]) && !unheardOfListChangesAt(at) ? 1 : 0;
    }
    // The index goes rather than being made again where there may be no memory for it: the next add indexes a
    // long list again. The places of those that hear are made again when memory allows; without them, every entry
    // is looked at.
    mIndex.reset();
    mHearingStale = false;
    if (mUnheardOfListChanges.isEmpty())
        dropHearing();
    else
        keepHearing();
    return true;
}

bool KoDbReactorList::makeMarks()
{
    // The marks take room from the first one on; without room the entry stays among those told.
    if (!mUnheardOfListChanges.isEmpty())
        return true;
    const int length = mEntries.length();
    if (mUnheardOfListChanges.setLogicalLength(length).length() != length) {
        mUnheardOfListChanges.setLogicalLength(0);
        return false;
    }
    for (int at = 0; at < length; ++at)
        mUnheardOfListChanges[at] = 0;
    keepHearing();
    return true;
}

void KoDbReactorList::markUnheardOfListChangesAt(int index)
{
    if (!isPersistent(mEntries[index]) || unheardOfListChangesAt(index) || !makeMarks())
        return;
    mUnheardOfListChanges[index] = kUnheard;
    --mHearingListChanges;
    if (mHearing)
        if (const int place = hearingPlace(index); place < mHearing->length() && (*mHearing)[place] == index)
            mHearing->removeAt(place);
}

void KoDbReactorList::markUnplacedAt(int index)
{
    if (!isPersistent(mEntries[index]) || unheardOfListChangesAt(index) || !makeMarks())
        return;
    mUnheardOfListChanges[index] = kUnplaced;
    --mHearingListChanges;
    // A pass puts aside the entries it meets one after the other from the front: taking each out at once would
    // move the rest of the array every time.
    constexpr int kMovedAtOnce = 64;
    if (mHearing) {
        const int place = hearingPlace(index);
        if (place < mHearing->length() && (*mHearing)[place] == index) {
            if (mHearing->length() - place <= kMovedAtOnce)
                mHearing->removeAt(place);
            else
                mHearingStale = true;
        }
    }
}

void KoDbReactorList::restorePlacedAt(int index)
{
    if (!unplacedAt(index))
        return;
    mUnheardOfListChanges[index] = 0;
    ++mHearingListChanges;
    if (mHearing) {
        const int place = hearingPlace(index);
        const int before = mHearing->length();
        // Without room for it, every entry is looked at again. One left in by the pass that put it aside is there.
        if ((place == before || (*mHearing)[place] != index) && mHearing->insertAt(place, index).length() == before)
            dropHearing();
    }
}

void KoDbReactorList::keepHearing()
{
    const int length = mEntries.length();
    if (!mHearing)
        mHearing.reset(new (std::nothrow) KoArray<int>(0, 8));
    if (!mHearing || mHearing->setLogicalLength(length).length() != length) {
        dropHearing();
        return;
    }
    int kept = 0;
    for (int at = 0; at < length; ++at)
        if (!unheardOfListChangesAt(at))
            (*mHearing)[kept++] = at;
    mHearing->setLogicalLength(kept);
}

void KoDbReactorList::dropHearing()
{
    mHearing.reset();
}

int KoDbReactorList::hearingPlace(int index) const
{
    const KoArray<int>& hearing = *mHearing;
    int low = 0;
    int high = hearing.length();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (hearing[middle] < index)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int KoDbReactorList::nextHearingListChangesFrom(int index) const
{
    if (!mHearing)
        return index;
    const int place = hearingPlace(index);
    return place < mHearing->length() ? (*mHearing)[place] : mEntries.length();
}

int KoDbReactorList::persistentCount() const
{
    int count = 0;
    for (void* entry : mEntries)
        count += isPersistent(entry) && !persistentId(entry).isNull() ? 1 : 0;
    return count;
}

void KoDbReactorList::removePersistent()
{
    for (int index = mEntries.length() - 1; index >= 0; --index) {
        if (isPersistent(mEntries[index])) {
            if (mIndex)
                mIndex->erase(mEntries[index]);
            mEntries.removeAt(index);
            if (!mUnheardOfListChanges.isEmpty())
                mUnheardOfListChanges.removeAt(index);
            ++mChanges;
            removedAt(index);
        }
    }
    mHearingListChanges = 0;
    // What is left is transient, and every entry hears.
    if (mHearing)
        keepHearing();
}

void KoDbReactorList::removedAt(int index)
{
    if (mCursor >= 0 && index <= mCursor)
        --mCursor;
    const auto stepBack = [index](int& cursor) {
        if (cursor >= 0 && index <= cursor)
            --cursor;
    };
    for (int pass = 0; pass < mPasses && pass < kPassesBeside; ++pass)
        stepBack(mInterrupted[static_cast<std::size_t>(pass)]);
    for (int& cursor : mInterruptedDeeper)
        stepBack(cursor);
}

void KoDbReactorList::beginPass()
{
    if (mPasses < kPassesBeside)
        mInterrupted[static_cast<std::size_t>(mPasses)] = mCursor;
    else
        mInterruptedDeeper.append(mCursor);
    ++mPasses;
    mCursor = 0;
}

void KoDbReactorList::endPass()
{
    if (mHearingStale) {
        mHearingStale = false;
        if (mHearing)
            keepHearing();
    }
    if (mPasses == 0) {
        mCursor = -1;
        return;
    }
    --mPasses;
    if (mPasses < kPassesBeside) {
        mCursor = mInterrupted[static_cast<std::size_t>(mPasses)];
        return;
    }
    // A deeper pass whose cursor found no room to be kept ends at no entry.
    if (mInterruptedDeeper.length() <= mPasses - kPassesBeside) {
        mCursor = -1;
        return;
    }
    mCursor = mInterruptedDeeper.last();
    mInterruptedDeeper.removeLast();
}

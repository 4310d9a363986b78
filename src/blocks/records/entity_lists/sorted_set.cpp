/*
 * Collects keyed stubs in one vector in arrival order; sort then arranges them by key, and seek
 * scans linearly.
 */
#include "blocks/records/entity_lists/sorted_set.h"

#include <algorithm>

void SortedSet::add(std::uint64_t key, KoDbStub* stub)
{
    if (mEntries.capacity() == 0)
        mEntries.reserve(static_cast<std::size_t>(mInitialCapacity > 0 ? mInitialCapacity : 1024));
    mEntries.push_back({key, stub});
}

void SortedSet::sort()
{
    std::stable_sort(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

std::int32_t SortedSet::seek(const KoDbStub* stub) const
{
    for (std::size_t at = 0; at < mEntries.size(); ++at)
        if (mEntries[at].stub == stub)
            return static_cast<std::int32_t>(at);
    return -1;
}

void SortedSet::clear()
{
    // Swapping with an empty vector gives the memory back, so the next add reserves the initial
    // capacity again.
    std::vector<Entry>().swap(mEntries);
}

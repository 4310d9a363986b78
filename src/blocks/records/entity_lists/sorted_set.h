#pragma once

#include <cstdint>
#include <vector>

class KoDbStub;

/// The entities of a block by a sort key (their draw-order handle, or their own handle), for walking a block in
/// draw order beside a space iterator.
class SortedSet
{
public:
    struct Entry
    {
        std::uint64_t key;
        KoDbStub* stub;
    };

    explicit SortedSet(int = 0) {}

    /// The room the first growth makes; 0 means 1024.
    void setInitialCapacity(std::int32_t entries) { mInitialCapacity = entries; }
    void add(std::uint64_t key, KoDbStub* stub);
    /// Orders the entries by key; equal keys keep the order they came in.
    void sort();
    /// The index of the entry of a stub; -1 when it is not held.
    std::int32_t seek(const KoDbStub* stub) const;
    /// Frees the entries; the initial capacity stays for the next growth.
    void clear();

    std::int32_t count() const { return static_cast<std::int32_t>(mEntries.size()); }
    const Entry& at(std::int32_t index) const { return mEntries[static_cast<std::size_t>(index)]; }

private:
    std::int32_t mInitialCapacity = 0;
    std::vector<Entry> mEntries;
};

#pragma once

#include <kodb/database/ids/object_id.h>

#include <cstdint>
#include <vector>

/// The kinds of reference that a filer records, as their codes.
enum class KoDbReferenceKind : std::uint8_t {
    kSoftOwnership = 2,
    kHardOwnership = 3,
    kSoftPointer = 4,
    kHardPointer = 5,
};

/// The references that pass through a filer, in order: the owner filers and the clone filers walk the objects an
/// object owns or refers to through it.
class KoDbIdRefQueue
{
public:
    struct Reference
    {
        KoDbObjectId id;
        KoDbReferenceKind kind;
    };

    void add(KoDbObjectId id, KoDbReferenceKind kind);
    void append(const KoDbIdRefQueue& other);
    /// Empties the queue; its room is kept for the next record.
    void clear()
    {
        mReferences.clear();
        mNext = 0;
        mHasOwnership = false;
    }
    bool isEmpty() const { return mNext >= mReferences.size(); }
    /// Takes the next reference in the order of recording; false when none is left.
    bool next(Reference& reference);
    /// Whether an ownership reference was recorded.
    bool hasOwnershipReferences() const { return mHasOwnership; }
    const std::vector<Reference>& references() const { return mReferences; }
    /// Hands every recorded reference over to `into` without copying them, in their order, and empties the queue,
    /// which takes the room that `into` had.
    void handOver(std::vector<Reference>& into)
    {
        into.clear();
        into.swap(mReferences);
        clear();
    }

private:
    std::vector<Reference> mReferences;
    std::size_t mNext = 0;
    bool mHasOwnership = false;
};

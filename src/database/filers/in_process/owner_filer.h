#pragma once

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/object_id.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/id_ref_queue.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

/// Learns which objects an object owns or points to by letting it file itself: every operation goes on to the
/// target filer, and the ids of the kinds asked for are queued on the side. An object that holds references it
/// does not file as ids hands them over through addReferences, and they come out first.
class KoDbOwnerFiler : public KoDbZsfFiler
{
public:
    /// The target is not owned and must outlive the filer.
    explicit KoDbOwnerFiler(KoDbZsfFiler& target) : mTarget(target) {}

#include "database/filers/zsf_filer_operations.inc"
    void resetFilerStatus() override;
    Tarn::ErrorStatus zsfVersion(KoDb::KoDbZsfVersion& version,
                                 KoDb::MaintenanceReleaseVersion& maintenance) const override;
    Tarn::ErrorStatus readAddress(void** address) override;
    Tarn::ErrorStatus writeAddress(const void* address) override;
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override;
    bool usesReferences() const override;
    KoDbAuditInfo* getAuditInfo() const override;

    /// The next owned id (hard or soft ownership, possibly null); false when none is left. Pointers passed on the
    /// way are dropped.
    bool getNextOwnedObject(KoDbObjectId& id);
    bool moreOwnedObjects() const;
    /// The next hard reference (hard pointer or hard ownership); false when none is left.
    bool getNextHardObject(KoDbObjectId& id);
    bool moreHardObjects() const;
    /// Whether a non-null ownership reference was queued.
    bool hasOwnershipReferences() const
    {
        return mHasOwnership;
    }

protected:
    void queue(KoDbObjectId id, KoDbReferenceKind kind);
    /// Puts one reference in front of those pending.
    void queueFront(KoDbObjectId id, KoDbReferenceKind kind);
    /// Puts a queue's references in front of the pending ones when it holds ownership references, and empties it.
    void takeFront(KoDbIdRefQueue& queue);

private:
    bool takeNext(KoDbObjectId& id, KoDbReferenceKind first, KoDbReferenceKind second);
    bool holds(KoDbReferenceKind first, KoDbReferenceKind second) const;

    KoDbZsfFiler& mTarget;
    std::deque<KoDbIdRefQueue::Reference> mPending;
    bool mHasOwnership = false;
};

/// Collects what an object owns, for its permanent deletion.
class KoDbOwneeGathererFiler : public KoDbOwnerFiler
{
public:
    using KoDbOwnerFiler::KoDbOwnerFiler;
    KoDb::FilerType filerType() const override { return KoDb::kIdFiler; }
};

/// Counts the hard pointers to a set of candidate objects, for purge: each reference to a candidate, directly or
/// through a forwarding stub, adds one to the counter at the candidate's index. Everything else is discarded.
class KoDbRefCountFiler : public KoDbOwnerFiler
{
public:
    /// Both arrays are the caller's, of the same length, and must outlive the filer.
    KoDbRefCountFiler(const KoDbObjectId* candidates, std::uint32_t* counts, std::size_t length);

    KoDb::FilerType filerType() const override { return KoDb::kPurgeFiler; }
    Tarn::ErrorStatus filerStatus() const override { return Tarn::eOk; }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override;
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) override;
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override;

private:
    void count(KoDbObjectId id);

    KoDbDummyZsfFiler mDiscard;
    std::uint32_t* mCounts;
    // The places of each candidate's stub among the candidates, so that a reference is counted in constant time.
    std::unordered_multimap<const KoDbStub*, std::size_t> mPlaces;
};

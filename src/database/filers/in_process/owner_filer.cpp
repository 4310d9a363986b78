/*
 * Lets an object write itself through to a target filer while the ids it files as ownership are
 * kept in a pending queue on the side. The ownership writes and addReferences fill that queue; the
 * getNext methods then drain it from the front, and the more methods look into it without changing
 * it. Status, position and bytes live in the target, so the only state here is the queue and the
 * flag that tells whether an ownership was seen. The counting filer at the end reuses this with a
 * target that discards, and turns hard pointers into counter increments instead of queue entries.
 */
#include "database/filers/in_process/owner_filer.h"

#include <kodb/database/ids/stub.h>

// Every operation goes on to the target; only the ownership writes queue their ids as well.

#define KODB_FORWARD(result, name, parameter)    \
    result KoDbOwnerFiler::name(parameter value) \
    {                                            \
        return mTarget.name(value);              \
    }

// Pointer ids are forwarded like plain values and are not queued, so a pointer reference gets into
// the pending queue only through queue, queueFront or takeFront.
KODB_FORWARD(Tarn::ErrorStatus, readHardOwnershipId, KoDbHardOwnershipId*)
KODB_FORWARD(Tarn::ErrorStatus, readSoftOwnershipId, KoDbSoftOwnershipId*)
KODB_FORWARD(Tarn::ErrorStatus, readHardPointerId, KoDbHardPointerId*)
KODB_FORWARD(Tarn::ErrorStatus, writeHardPointerId, const KoDbHardPointerId&)
KODB_FORWARD(Tarn::ErrorStatus, readSoftPointerId, KoDbSoftPointerId*)
KODB_FORWARD(Tarn::ErrorStatus, writeSoftPointerId, const KoDbSoftPointerId&)
KODB_FORWARD(Tarn::ErrorStatus, readInt8, std::int8_t*)
KODB_FORWARD(Tarn::ErrorStatus, writeInt8, std::int8_t)
KODB_FORWARD(Tarn::ErrorStatus, readString, KoString&)
KODB_FORWARD(Tarn::ErrorStatus, readString, char16_t**)
KODB_FORWARD(Tarn::ErrorStatus, writeString, const KoString&)
KODB_FORWARD(Tarn::ErrorStatus, writeString, const char16_t*)
KODB_FORWARD(Tarn::ErrorStatus, readBChunk, kds_binary*)
KODB_FORWARD(Tarn::ErrorStatus, writeBChunk, const kds_binary&)
KODB_FORWARD(Tarn::ErrorStatus, readKoDbHandle, KoDbHandle*)
KODB_FORWARD(Tarn::ErrorStatus, writeKoDbHandle, const KoDbHandle&)
KODB_FORWARD(Tarn::ErrorStatus, readInt32, std::int32_t*)
KODB_FORWARD(Tarn::ErrorStatus, writeInt32, std::int32_t)
KODB_FORWARD(Tarn::ErrorStatus, readInt16, std::int16_t*)
KODB_FORWARD(Tarn::ErrorStatus, writeInt16, std::int16_t)
KODB_FORWARD(Tarn::ErrorStatus, readUInt32, std::uint32_t*)
KODB_FORWARD(Tarn::ErrorStatus, writeUInt32, std::uint32_t)
KODB_FORWARD(Tarn::ErrorStatus, readUInt16, std::uint16_t*)
KODB_FORWARD(Tarn::ErrorStatus, writeUInt16, std::uint16_t)
KODB_FORWARD(Tarn::ErrorStatus, readUInt8, std::uint8_t*)
KODB_FORWARD(Tarn::ErrorStatus, writeUInt8, std::uint8_t)
KODB_FORWARD(Tarn::ErrorStatus, readBoolean, std::int32_t*)
KODB_FORWARD(Tarn::ErrorStatus, writeBoolean, std::int32_t)
KODB_FORWARD(Tarn::ErrorStatus, readBool, bool*)
KODB_FORWARD(Tarn::ErrorStatus, writeBool, bool)
KODB_FORWARD(Tarn::ErrorStatus, readDouble, double*)
KODB_FORWARD(Tarn::ErrorStatus, writeDouble, double)
KODB_FORWARD(Tarn::ErrorStatus, readPoint2d, KoGePoint2d*)
KODB_FORWARD(Tarn::ErrorStatus, writePoint2d, const KoGePoint2d&)
KODB_FORWARD(Tarn::ErrorStatus, readPoint3d, KoGePoint3d*)
KODB_FORWARD(Tarn::ErrorStatus, writePoint3d, const KoGePoint3d&)
KODB_FORWARD(Tarn::ErrorStatus, readVector2d, KoGeVector2d*)
KODB_FORWARD(Tarn::ErrorStatus, writeVector2d, const KoGeVector2d&)
KODB_FORWARD(Tarn::ErrorStatus, readVector3d, KoGeVector3d*)
KODB_FORWARD(Tarn::ErrorStatus, writeVector3d, const KoGeVector3d&)
KODB_FORWARD(Tarn::ErrorStatus, readScale3d, KoGeScale3d*)
KODB_FORWARD(Tarn::ErrorStatus, writeScale3d, const KoGeScale3d&)
KODB_FORWARD(Tarn::ErrorStatus, readAddress, void**)
KODB_FORWARD(Tarn::ErrorStatus, writeAddress, const void*)
KODB_FORWARD(void, setFilerStatus, Tarn::ErrorStatus)

#undef KODB_FORWARD

Tarn::ErrorStatus KoDbOwnerFiler::filerStatus() const
{
    // There is no status of its own to consult: a failure in the target shows here at once, and
    // setting or resetting the status acts on the target too.
    return mTarget.filerStatus();
}
KoDb::FilerType KoDbOwnerFiler::filerType() const
{
    return mTarget.filerType();
}
void KoDbOwnerFiler::resetFilerStatus()
{
    mTarget.resetFilerStatus();
}
Tarn::ErrorStatus KoDbOwnerFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                             KoDb::MaintenanceReleaseVersion& maintenance) const
{
    return mTarget.zsfVersion(version, maintenance);
}
Tarn::ErrorStatus KoDbOwnerFiler::readBytes(void* bytes, std::uint32_t count)
{
    return mTarget.readBytes(bytes, count);
}
Tarn::ErrorStatus KoDbOwnerFiler::writeBytes(const void* bytes, std::uint32_t count)
{
    return mTarget.writeBytes(bytes, count);
}
Tarn::ErrorStatus KoDbOwnerFiler::seek(std::int64_t offset, std::int32_t method)
{
    return mTarget.seek(offset, method);
}
std::int64_t KoDbOwnerFiler::tell() const
{
    return mTarget.tell();
}
KoDbAuditInfo* KoDbOwnerFiler::getAuditInfo() const
{
    return mTarget.getAuditInfo();
}
bool KoDbOwnerFiler::usesReferences() const
{
    return true;
}

Tarn::ErrorStatus KoDbOwnerFiler::writeHardOwnershipId(const KoDbHardOwnershipId& id)
{
    // The target writes first and its status decides: an id it refused is not queued, so the queue
    // holds no ownership that the target failed to take.
    const Tarn::ErrorStatus status = mTarget.writeHardOwnershipId(id);
    if (status == Tarn::eOk)
        queue(id, KoDbReferenceKind::kHardOwnership);
    return status;
}

Tarn::ErrorStatus KoDbOwnerFiler::writeSoftOwnershipId(const KoDbSoftOwnershipId& id)
{
    const Tarn::ErrorStatus status = mTarget.writeSoftOwnershipId(id);
    if (status == Tarn::eOk)
        queue(id, KoDbReferenceKind::kSoftOwnership);
    return status;
}

// A null id is queued like any other but leaves mHasOwnership alone. The flag is not lowered when
// the queue is drained, so it tells that a non-null ownership was once queued, not that one is
// still pending.
void KoDbOwnerFiler::queue(KoDbObjectId id, KoDbReferenceKind kind)
{
    mPending.push_back({id, kind});
    if (!id.isNull() && (kind == KoDbReferenceKind::kHardOwnership || kind == KoDbReferenceKind::kSoftOwnership))
        mHasOwnership = true;
}

void KoDbOwnerFiler::queueFront(KoDbObjectId id, KoDbReferenceKind kind)
{
    mPending.push_front({id, kind});
    if (!id.isNull() && (kind == KoDbReferenceKind::kHardOwnership || kind == KoDbReferenceKind::kSoftOwnership))
        mHasOwnership = true;
}

void KoDbOwnerFiler::takeFront(KoDbIdRefQueue& queue)
{
    if (queue.hasOwnershipReferences()) {
        const auto& references = queue.references();
        // Inserting the whole range at once keeps its order: with A, B pending and X, Y handed
        // over, the result is X, Y, A, B. Pushing them to the front one by one would give Y, X, A,
        // B.
        mPending.insert(mPending.begin(), references.begin(), references.end());
        mHasOwnership = true;
    }
    // The queue is emptied in both cases, so references from a queue without ownerships do not
    // reach the pending ones.
    queue.clear();
}

Tarn::ErrorStatus KoDbOwnerFiler::addReferences(KoDbIdRefQueue& queue)
{
    takeFront(queue);
    return Tarn::eOk;
}

// Searching consumes: entries of other kinds in front of the match are removed for good. With a
// hard pointer A before a hard ownership B, getNextOwnedObject gives B and drops A, and a later
// getNextHardObject no longer finds A. When it answers false, the pending queue is empty and id is
// unchanged.
bool KoDbOwnerFiler::takeNext(KoDbObjectId& id, KoDbReferenceKind first, KoDbReferenceKind second)
{
    while (!mPending.empty()) {
        // Taken as a copy, because pop_front destroys the element that front refers to.
        const KoDbIdRefQueue::Reference reference = mPending.front();
        mPending.pop_front();
        if (reference.kind == first || reference.kind == second) {
            id = reference.id;
            return true;
        }
    }
    return false;
}

// True exactly when takeNext with the same two kinds would succeed. It scans past other kinds
// without removing them, so its cost grows with the entries before the first match.
bool KoDbOwnerFiler::holds(KoDbReferenceKind first, KoDbReferenceKind second) const
{
    for (const auto& reference : mPending)
        if (reference.kind == first || reference.kind == second)
            return true;
    return false;
}

bool KoDbOwnerFiler::getNextOwnedObject(KoDbObjectId& id)
{
    return takeNext(id, KoDbReferenceKind::kHardOwnership, KoDbReferenceKind::kSoftOwnership);
}
bool KoDbOwnerFiler::moreOwnedObjects() const
{
    return holds(KoDbReferenceKind::kHardOwnership, KoDbReferenceKind::kSoftOwnership);
}
bool KoDbOwnerFiler::getNextHardObject(KoDbObjectId& id)
{
    return takeNext(id, KoDbReferenceKind::kHardPointer, KoDbReferenceKind::kHardOwnership);
}
bool KoDbOwnerFiler::moreHardObjects() const
{
    return holds(KoDbReferenceKind::kHardPointer, KoDbReferenceKind::kHardOwnership);
}

// The base is constructed before mDiscard, which is fine only as long as the base constructor just
// binds the reference and calls nothing on it. The counters are not zeroed here; counting adds to
// the values the caller put there.
KoDbRefCountFiler::KoDbRefCountFiler(const KoDbObjectId* candidates, std::uint32_t* counts, std::size_t length)
    : KoDbOwnerFiler(mDiscard), mCounts(counts)
{
    mPlaces.reserve(length);
    // A candidate listed twice gets two entries under one stub, so a reference to it raises the
    // counters at both indices.
    for (std::size_t i = 0; i < length; ++i)
        mPlaces.emplace(candidates[i].stub(), i);
}

void KoDbRefCountFiler::count(KoDbObjectId id)
{
    if (id.isNull() || !id.isValid())
        return;
    const KoDbStub* stub = id.stub();
    // Both the stub the id names and the one it forwards to are looked up. If candidate 0 forwards
    // to candidate 1, a pointer to candidate 0 adds one to counters 0 and 1, while a pointer to
    // candidate 1 adds one to counter 1 only.
    const KoDbStub* target = stub->forwarded();
    auto add = [&](const KoDbStub* key) {
        const auto [first, last] = mPlaces.equal_range(key);
        for (auto at = first; at != last; ++at)
            ++mCounts[at->second];
    };
    add(stub);
    // Without this test, a stub that forwards to itself would be counted twice for one reference.
    if (target != stub)
        add(target);
}

// Counts at once and neither queues the id nor passes it to the target, so pointers written this
// way do not show up in getNextHardObject.
Tarn::ErrorStatus KoDbRefCountFiler::writeHardPointerId(const KoDbHardPointerId& id)
{
    count(id);
    return Tarn::eOk;
}

// A soft pointer leaves the counters untouched.
Tarn::ErrorStatus KoDbRefCountFiler::writeSoftPointerId(const KoDbSoftPointerId&)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbRefCountFiler::addReferences(KoDbIdRefQueue& queue)
{
    // A queue with ownerships goes whole into the pending references, to be drained by the getNext
    // methods, and raises no counter here. Otherwise it is read to its end on the spot, and only
    // its hard pointers count.
    if (queue.hasOwnershipReferences()) {
        takeFront(queue);
        return Tarn::eOk;
    }
    KoDbIdRefQueue::Reference reference{};
    while (queue.next(reference))
        if (reference.kind == KoDbReferenceKind::kHardPointer)
            count(reference.id);
    queue.clear();
    return Tarn::eOk;
}

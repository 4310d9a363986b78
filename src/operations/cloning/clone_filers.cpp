// The filers of clone operations and the caches that keep them between clones.

#include "operations/cloning/clone_filers.h"

#include <kodb/database/objects/object.h>

#include <kodb/runtime/classes/rx_registration.h>

#include <array>
#include <mutex>

// Carries object data in memory while objects are cloned and their ids translated. The clone
// filers queue the references met during filing, which the default clones then take off one by
// one; the translating filers rewrite ids as they are written and note whether one changed. At the
// end a small locked store keeps used clone filers, which pass through releaseCloneFiler to be
// emptied before the next clone takes them.
KORX_CONS_DEFINE_MEMBERS(KoDbDeepCloneFiler, KoDbZsfFiler)
KORX_CONS_DEFINE_MEMBERS(KoDbWblockCloneFiler, KoDbDeepCloneFiler)

void KoDbDeepCloneFiler::clear()
{
    // An aborted clone can leave references pending. They are taken off and dropped, or the next
    // clone to use this filer would follow them.
    KoDbObjectId drained;
    while (getNextOwnedObject(drained) || getNextHardObject(drained)) {
    }
    buffer.reset();
}

Tarn::ErrorStatus KoDbDeepCloneFiler::fileOwnedIdsOf(const KoDbObject& object)
{
    // While this is set, filerType answers kIdFiler, which the object sees during zsfOut.
    mMoving = true;
    const Tarn::ErrorStatus status = object.zsfOut(this);
    mMoving = false;
    return status;
}

Tarn::ErrorStatus KoDbWblockCloneFiler::writeHardPointerId(const KoDbHardPointerId& id)
{
    // The id is queued only after it was written, so a failed write leaves no reference to follow.
    const Tarn::ErrorStatus status = KoDbOwnerFiler::writeHardPointerId(id);
    if (status == Tarn::eOk)
        queue(id, KoDbReferenceKind::kHardPointer);
    return status;
}

Tarn::ErrorStatus KoDbWblockCloneFiler::writeSoftOwnershipId(const KoDbSoftOwnershipId& id)
{
    // A wblock does not take soft-owned objects along: the id is only written.
    return buffer.writeSoftOwnershipId(id);
}

Tarn::ErrorStatus KoDbWblockCloneFiler::addReferences(KoDbIdRefQueue& queue)
{
    const auto& references = queue.references();
    // Each one is put at the front, so going backwards keeps their order: a, b, c handed over
    // before a pending d come out as a, b, c, d.
    for (auto at = references.rbegin(); at != references.rend(); ++at)
        queueFront(at->id, at->kind);
    queue.clear();
    return Tarn::eOk;
}

// Translation

Tarn::ErrorStatus KoDbIdXlateFiler::translate(KoDbObjectId id)
{
    // The answer of compute is not used: whatever value the pair then holds is written.
    // KoDbPtrXlateFiler differs, as it keeps an id that has no pair.
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    (void)mMap.compute(pair);
    if (pair.value() != id)
        mChanged = true;
    return writeAddress(pair.value().stub());
}

Tarn::ErrorStatus KoDbIdXlateFiler::writeHardOwnershipId(const KoDbHardOwnershipId& id)
{
    return translate(id);
}
Tarn::ErrorStatus KoDbIdXlateFiler::writeSoftOwnershipId(const KoDbSoftOwnershipId& id)
{
    return translate(id);
}
Tarn::ErrorStatus KoDbIdXlateFiler::writeHardPointerId(const KoDbHardPointerId& id)
{
    return translate(id);
}
Tarn::ErrorStatus KoDbIdXlateFiler::writeSoftPointerId(const KoDbSoftPointerId& id)
{
    return translate(id);
}

Tarn::ErrorStatus KoDbPtrXlateFiler::translate(KoDbObjectId id, bool on)
{
    if (on && !id.isNull()) {
        KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
        // An id mapped to itself does not count as a change.
        if (mMap.compute(pair) && pair.value() != id) {
            mChanged = true;
            return writeAddress(pair.value().stub());
        }
    }
    return writeAddress(id.stub());
}

Tarn::ErrorStatus KoDbPtrXlateFiler::writeHardPointerId(const KoDbHardPointerId& id)
{
    return translate(id, mHardPointers);
}
Tarn::ErrorStatus KoDbPtrXlateFiler::writeSoftPointerId(const KoDbSoftPointerId& id)
{
    return translate(id, mSoftPointers);
}

// Caches

namespace kodb::cloning {
namespace {

constexpr std::size_t kKeptFilers = 3;
// Thread rule: the kept filers are the process's, taken and given back under the lock by any thread that clones.
std::mutex gKeptFilersLock;
std::array<std::unique_ptr<KoDbDeepCloneFiler>, kKeptFilers> gDeepFilers;
// Held by the base type, so that take serves both arrays.
std::array<std::unique_ptr<KoDbDeepCloneFiler>, kKeptFilers> gWblockFilers;

std::unique_ptr<KoDbDeepCloneFiler> take(std::array<std::unique_ptr<KoDbDeepCloneFiler>, kKeptFilers>& slots)
{
    const std::lock_guard<std::mutex> hold(gKeptFilersLock);
    // Moving the filer out empties its slot, so no two clones can share one and the slot is free
    // for a later release.
    for (auto& slot : slots)
        if (slot)
            return std::move(slot);
    return nullptr;
}

} // namespace

std::unique_ptr<KoDbDeepCloneFiler> takeDeepCloneFiler()
{
    if (auto kept = take(gDeepFilers))
        return kept;
    return std::make_unique<KoDbDeepCloneFiler>();
}

std::unique_ptr<KoDbDeepCloneFiler> takeWblockCloneFiler()
{
    if (auto kept = take(gWblockFilers))
        return kept;
    return std::make_unique<KoDbWblockCloneFiler>();
}

Tarn::ErrorStatus releaseCloneFiler(std::unique_ptr<KoDbDeepCloneFiler> filer, Tarn::ErrorStatus status)
{
    if (!filer)
        return status;
    filer->clear();
    // The wblock class is tested because it derives from the deep one: a test for the deep class
    // would match both kinds. It must come before the filer is moved away.
    auto& slots = KoDbWblockCloneFiler::cast(filer.get()) ? gWblockFilers : gDeepFilers;
    {
        const std::lock_guard<std::mutex> hold(gKeptFilersLock);
        for (auto& slot : slots)
            if (!slot) {
                // With no free slot the filer stays with this function and is deleted on return.
                // If five nested clones release theirs into empty slots, three are kept and two
                // deleted.
                slot = std::move(filer);
                break;
            }
    }
    return status;
}

void emptyCloneFilerCaches()
{
    // Filers in use by a clone are not in the slots and so are not touched.
    const std::lock_guard<std::mutex> hold(gKeptFilersLock);
    for (auto& slot : gDeepFilers)
        slot.reset();
    for (auto& slot : gWblockFilers)
        slot.reset();
}

} // namespace kodb::cloning

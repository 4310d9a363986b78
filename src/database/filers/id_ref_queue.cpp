#include "database/filers/id_ref_queue.h"

void KoDbIdRefQueue::add(KoDbObjectId id, KoDbReferenceKind kind)
{
    mReferences.push_back({id, kind});
    if (!id.isNull() && (kind == KoDbReferenceKind::kHardOwnership || kind == KoDbReferenceKind::kSoftOwnership))
        mHasOwnership = true;
}

void KoDbIdRefQueue::append(const KoDbIdRefQueue& other)
{
    mReferences.insert(mReferences.end(), other.mReferences.begin(), other.mReferences.end());
    mHasOwnership = mHasOwnership || other.mHasOwnership;
}

bool KoDbIdRefQueue::next(Reference& reference)
{
    if (mNext >= mReferences.size())
        return false;
    reference = mReferences[mNext++];
    return true;
}

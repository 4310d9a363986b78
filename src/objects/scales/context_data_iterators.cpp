/*
 * Walks the data that an object keeps for the contexts of a collection, and holds back their
 * reload while they are rebuilt. Each class finds its sub-manager in its constructor, through the
 * object's protocol extension, and does nothing when there is none. One iterator only reads; the
 * other also locks the collection to the context it stands on and restores the former lock at its
 * end. The refresher keeps the update flag off while it lives.
 */
#include <kodb/objects/scales/context_data_iterators.h>

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>

#include <memory>

namespace {

KoDbContextDataSubManager* subManagerOf(const KoDbObject* object, const KoString& collectionName, bool update)
{
    KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    return pe ? pe->getContextDataSubManager(object, collectionName, true, update) : nullptr;
}

} // namespace

KoDbObjectContextDataIterNoLock::KoDbObjectContextDataIterNoLock(const KoDbObject* object,
                                                                 const KoString& collectionName)
    : mSubManager(subManagerOf(object, collectionName, true))
{}

KoDbObjectContextDataIterNoLock::KoDbObjectContextDataIterNoLock(const KoDbObject* object)
    : KoDbObjectContextDataIterNoLock(object, KoDbObjectContextDataManager::mAnnotationScaleCollectionName)
{}

KoDbObjectContextDataIterNoLock::KoDbObjectContextDataIterNoLock(KoDbObjectContextDataManager* manager,
                                                                 const KoDbObject* object)
{
    KoDbContextDataSubManager* cached =
        manager ? manager->getSubManager(KoDbObjectContextDataManager::mAnnotationScaleCollectionName) : nullptr;
    mSubManager =
        cached ? cached : subManagerOf(object, KoDbObjectContextDataManager::mAnnotationScaleCollectionName, true);
}

bool KoDbObjectContextDataIterNoLock::done() const
{
    // The default counts as one when no other data are held, so an object with a default only is
    // visited once: position 0 is below 1, position 1 is not.
    return !mSubManager || mPosition >= mSubManager->numContexts(true);
}

KoDbObjectContextData* KoDbObjectContextDataIterNoLock::next()
{
    if (!mSubManager)
        return nullptr;
    return mSubManager->getContextData(mPosition++, true);
}

KoDbObjectContextDataIterator::KoDbObjectContextDataIterator(const KoDbObject* object, const KoString& collectionName)
    : mSubManager(subManagerOf(object, collectionName, true))
{
    if (!mSubManager)
        return;
    mCount = mSubManager->numContexts(false);
    if (mCount >= 1)
        mCollection = mSubManager->contextCollection(object);
    else
        mCount = 1;
    if (mCollection && mCollection->locked()) {
        // The context in force is kept before the first step, since each step replaces the lock;
        // the destructor locks it again and frees it.
        mLockedBefore = mCollection->currentContext(object);
        (void)mCollection->unlockContext();
    }
    (void)next();
}

KoDbObjectContextDataIterator::~KoDbObjectContextDataIterator()
{
    if (mCollection) {
        (void)mCollection->unlockContext();
        if (mLockedBefore)
            (void)mCollection->lockContext(mLockedBefore);
    }
    delete mLockedBefore;
}

bool KoDbObjectContextDataIterator::done() const
{
    return !mSubManager || mPosition >= mSubManager->numContexts(true);
}

bool KoDbObjectContextDataIterator::next()
{
    if (!mSubManager)
        return false;
    ++mPosition;
    if (mPosition >= mCount)
        return false;
    if (mCollection) {
        // The context that a data answers is ours to free once the lock is set; a data without one
        // leaves the collection unlocked.
        KoDbObjectContextData* data = mSubManager->getContextData(mPosition, true);
        (void)mCollection->unlockContext();
        if (std::unique_ptr<KoDbObjectContext> context(data ? data->context() : nullptr); context)
            (void)mCollection->lockContext(context.get());
    }
    return true;
}

KoDbObjectContextData* KoDbObjectContextDataIterator::current() const
{
    return mSubManager ? mSubManager->getContextData(mPosition, true) : nullptr;
}

KoDbObjectContextDataRefresher::KoDbObjectContextDataRefresher(const KoDbObject* object, const KoString& collectionName)
    : mSubManager(subManagerOf(object, collectionName, false))
{
    if (!mSubManager)
        return;
    // The flag is kept and not taken for true: a refresher within another one reads false and
    // gives back false, so the outer one's hold lasts.
    mRestore = mSubManager->getUpdate();
    mSubManager->setUpdate(false);
}

KoDbObjectContextDataRefresher::KoDbObjectContextDataRefresher(const KoDbObject* object, const KoString& collectionName,
                                                               bool)
    : mSubManager(subManagerOf(object, collectionName, false)), mRestore(true)
{
    if (!mSubManager)
        return;
    // The stored copies stay in the dictionary. As mRestore is true, the first update after this
    // object ends loads the data from them again.
    mSubManager->setUpdate(false);
    (void)mSubManager->removeAllContextData(false);
}

KoDbObjectContextDataRefresher::~KoDbObjectContextDataRefresher()
{
    if (mSubManager)
        mSubManager->setUpdate(mRestore);
}

// The iterator over what an object owns, on top of the walk of entity lists.

#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/objects/object_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbObjectIterator, KoRxObject)

KoDbObjectIterator::KoDbObjectIterator(const KoDbObject* owner)
    : mOwner(owner), mWalk(std::make_unique<KoDbSpaceIterator>())
{
    start();
}

KoDbObjectIterator::~KoDbObjectIterator() = default;

void KoDbObjectIterator::start(bool atEnd, bool skipErased)
{
    // The old position goes first, so that a null owner or an owner without a list leaves the
    // iterator done instead of on its former entry.
    mWalk->clearPosition();
    KoDbSpace* list = mOwner ? kodb::space::ownedSpaceOf(mOwner) : nullptr;
    if (!list)
        return;
    // Decides how the other methods work: a list in a database is walked by stubs and answers
    // through objectId(), any other list is walked by entries and answers through entity(). The
    // getter that does not fit the list gives null.
    mInDatabase = list->isInDatabase();
    const std::uint32_t mask = skipErased ? kodb::space::kSkipErasedMask : kodb::space::kDefaultSkipMask;
    (void)mWalk->setSpace(list, atEnd, true, mInDatabase ? mask : 0);
}

void KoDbObjectIterator::step(bool backward, bool skipErased)
{
    if (!mWalk->hasPosition())
        return;
    // Outside a database the entries are walked without a mask, so skipErased has no effect on
    // this branch.
    if (!mInDatabase) {
        (void)mWalk->nextEntry(backward);
        return;
    }
    const std::uint32_t mask = skipErased ? kodb::space::kSkipErasedMask : kodb::space::kDefaultSkipMask;
    (void)mWalk->nextStub(backward, skipErased, mask);
}

bool KoDbObjectIterator::done() const
{
    return !mWalk->hasPosition();
}

KoDbObjectId KoDbObjectIterator::objectId() const
{
    return mInDatabase ? KoDbObjectId(mWalk->getStub()) : KoDbObjectId::kNull;
}

KoDbEntity* KoDbObjectIterator::entity() const
{
    return mInDatabase ? nullptr : mWalk->getEntry();
}

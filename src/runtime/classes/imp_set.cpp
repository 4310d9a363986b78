#include "runtime/classes/imp_set.h"

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <memory>
#include <new>

KORX_NO_CONS_DEFINE_MEMBERS(KoRxSet, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoRxImpSet, KoRxSet)
KORX_DEFINE_MEMBERS_WITH(KoRxGenTypedSet, KoRxImpSet,
                         []() -> KoRxObject* { return new KoRxGenTypedSet(false, KoRxObject::desc()); })
KORX_NO_CONS_DEFINE_MEMBERS(KoRxImpSetIterator, KoRxIterator)

bool KoRxImpSetIterator::isEqualTo(const KoRxObject* other) const
{
    const KoRxImpSetIterator* that = KoRxImpSetIterator::cast(other);
    return that && mInner.isEqualTo(&that->mInner);
}

KoRxImpSet::KoRxImpSet() = default;

KoRxImpSet::~KoRxImpSet()
{
    KoRxImpSet::removeAll();
}

KoRxObject* KoRxImpSet::clone() const
{
    auto* copied = new KoRxImpSet;
    for (KoRxGenLinkedListIterator it(&mList, true); !it.done(); it.next())
        copied->add(it.object());
    return copied;
}

bool KoRxImpSet::isEqualTo(const KoRxObject* other) const
{
    const KoRxImpSet* that = KoRxImpSet::cast(other);
    if (!that || that->numElements() != numElements())
        return false;
    for (KoRxGenLinkedListIterator it(&mList, true); !it.done(); it.next())
        if (!that->has(it.object()))
            return false;
    return true;
}

void KoRxImpSet::add(KoRxObject* object)
{
    if (object && !has(object))
        mList.addNewLastEntry(object);
}

void KoRxImpSet::remove(const KoRxObject* object)
{
    if (!object)
        return;
    KoRxImpSetIterator it(&mList);
    for (; !it.done(); it.next()) {
        if (object->isEqualTo(it.object())) {
            removeAtIterator(&it);
            return;
        }
    }
}

void KoRxImpSet::removeAll()
{
    KoRxImpSetIterator it(&mList);
    while (!it.done())
        removeAtIterator(&it);
}

bool KoRxImpSet::has(const KoRxObject* object) const
{
    if (!object)
        return false;
    for (KoRxGenLinkedListIterator it(&mList, true); !it.done(); it.next())
        if (object->isEqualTo(it.object()))
            return true;
    return false;
}

std::int32_t KoRxImpSet::numElements() const
{
    return mList.count();
}

void KoRxImpSet::keepOnly(const KoRxSet* other)
{
    if (!other) {
        removeAll();
        return;
    }
    KoRxImpSetIterator it(&mList);
    while (!it.done()) {
        if (other->has(it.object()))
            it.next();
        else
            removeAtIterator(&it);
    }
}

void KoRxImpSet::addAll(const KoRxSet* other)
{
    if (!other)
        return;
    std::unique_ptr<KoRxIterator> it(other->newIterator());
    for (; !it->done(); it->next())
        add(it->object());
}

KoRxIterator* KoRxImpSet::newIterator() const
{
    return new KoRxImpSetIterator(&mList);
}

KoRxImpSetIterator* KoRxImpSet::initIterator(void* storage) const
{
    return storage ? new (storage) KoRxImpSetIterator(&mList) : nullptr;
}

void KoRxImpSet::append(KoRxObject* object)
{
    if (object)
        mList.addNewLastEntry(object);
}

void KoRxImpSet::removeAtIterator(KoRxImpSetIterator* iterator)
{
    if (iterator)
        (void)mList.removeAtIterator(&iterator->mInner);
}

KoRxGenTypedSet::KoRxGenTypedSet(bool ownsObjects, const KoRxClass* elementClass)
    : mOwnsObjects(ownsObjects), mElementClass(elementClass)
{}

KoRxGenTypedSet::~KoRxGenTypedSet()
{
    KoRxImpSetIterator it(&mList);
    while (!it.done())
        KoRxGenTypedSet::removeAtIterator(&it);
}

KoRxObject* KoRxGenTypedSet::clone() const
{
    auto* copied = new KoRxGenTypedSet(mOwnsObjects, mElementClass);
    for (KoRxGenLinkedListIterator it(&mList, true); !it.done(); it.next())
        copied->add(mOwnsObjects ? it.object()->clone() : it.object());
    return copied;
}

bool KoRxGenTypedSet::isEqualTo(const KoRxObject* other) const
{
    const KoRxGenTypedSet* that = KoRxGenTypedSet::cast(other);
    return that && that->mOwnsObjects == mOwnsObjects && mElementClass &&
           mElementClass->isEqualTo(that->mElementClass) && KoRxImpSet::isEqualTo(other);
}

bool KoRxGenTypedSet::isOfType(const KoRxObject* object) const
{
    return object && object->isKindOf(mElementClass);
}

void KoRxGenTypedSet::add(KoRxObject* object)
{
    if (isOfType(object))
        KoRxImpSet::add(object);
}

void KoRxGenTypedSet::append(KoRxObject* object)
{
    if (isOfType(object))
        KoRxImpSet::append(object);
}

void KoRxGenTypedSet::addAll(const KoRxSet* other)
{
    const KoRxImpSet* source = KoRxImpSet::cast(other);
    if (!source)
        return;
    const KoRxGenTypedSet* typed = KoRxGenTypedSet::cast(other);
    const bool copyElements = mOwnsObjects && typed && typed->mOwnsObjects;
    std::unique_ptr<KoRxIterator> it(source->newIterator());
    for (; !it->done(); it->next()) {
        KoRxObject* element = it->object();
        if (!copyElements) {
            add(element);
        } else if (!has(element)) {
            KoRxObject* copied = element->clone();
            if (isOfType(copied))
                add(copied);
            else
                delete copied;
        }
    }
}

void KoRxGenTypedSet::removeAtIterator(KoRxImpSetIterator* iterator)
{
    if (!iterator)
        return;
    if (mOwnsObjects)
        delete iterator->object();
    KoRxImpSet::removeAtIterator(iterator);
}

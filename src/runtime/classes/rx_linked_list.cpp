#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_linked_list.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_CONS_DEFINE_MEMBERS(KoRxGenLinkedList, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoRxGenLinkedListIterator, KoRxIterator)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxGenTableEntry, KoRxObject)

/// A node of KoRxGenLinkedList.
struct KoRxGenLinkedListNode
{
    KoRxGenLinkedListNode* next = nullptr;
    KoRxGenLinkedListNode* previous = nullptr;
    KoRxObject* object = nullptr;
};

KoRxGenLinkedListIterator::KoRxGenLinkedListIterator(const KoRxGenLinkedList* list, bool forward)
    : mList(list), mForward(forward)
{
    if (list) {
        KoRxGenLinkedListIterator start = list->resetIterator(forward);
        mNode = start.mNode;
    }
}

KoRxObject* KoRxGenLinkedListIterator::object() const
{
    return mNode ? mNode->object : nullptr;
}

bool KoRxGenLinkedListIterator::next()
{
    if (mNode)
        mNode = mForward ? mNode->next : mNode->previous;
    return mNode != nullptr;
}

bool KoRxGenLinkedListIterator::isEqualTo(const KoRxObject* other) const
{
    const KoRxGenLinkedListIterator* that = KoRxGenLinkedListIterator::cast(other);
    return that && that->mNode == mNode;
}

KoRxGenLinkedList::~KoRxGenLinkedList()
{
    while (removeFirstEntry()) {
    }
}

void KoRxGenLinkedList::linkBefore(KoRxGenLinkedListNode* node, KoRxObject* object)
{
    auto* added = new KoRxGenLinkedListNode{node, node ? node->previous : mTail, object};
    (added->previous ? added->previous->next : mHead) = added;
    (node ? node->previous : mTail) = added;
    ++mCount;
}

void KoRxGenLinkedList::linkAfter(KoRxGenLinkedListNode* node, KoRxObject* object)
{
    linkBefore(node ? node->next : mHead, object);
}

void KoRxGenLinkedList::unlink(KoRxGenLinkedListNode* node)
{
    (node->previous ? node->previous->next : mHead) = node->next;
    (node->next ? node->next->previous : mTail) = node->previous;
    delete node;
    --mCount;
}

void KoRxGenLinkedList::addNewFirstEntry(KoRxObject* object)
{
    linkBefore(mHead, object);
}

void KoRxGenLinkedList::addNewLastEntry(KoRxObject* object)
{
    linkBefore(nullptr, object);
}

KoRxObject* KoRxGenLinkedList::getFirstEntry() const
{
    return mHead ? mHead->object : nullptr;
}

KoRxObject* KoRxGenLinkedList::getLastEntry() const
{
    return mTail ? mTail->object : nullptr;
}

bool KoRxGenLinkedList::removeFirstEntry()
{
    if (!mHead)
        return false;
    unlink(mHead);
    return true;
}

bool KoRxGenLinkedList::removeLastEntry()
{
    if (!mTail)
        return false;
    unlink(mTail);
    return true;
}

bool KoRxGenLinkedList::removeAtIterator(KoRxGenLinkedListIterator* iterator)
{
    if (!iterator || iterator->done())
        return false;
    KoRxGenLinkedListNode* node = iterator->mNode;
    iterator->next();
    unlink(node);
    return true;
}

void KoRxGenLinkedList::insertAtIterator(KoRxGenLinkedListIterator* iterator, KoRxObject* object, bool after)
{
    if (!iterator)
        return;
    if (iterator->done()) {
        if (iterator->forward())
            addNewLastEntry(object);
        else
            addNewFirstEntry(object);
        return;
    }
    // "After" in the direction of travel is behind the node in head-to-tail order for a forward walk.
    if (after == iterator->forward())
        linkAfter(iterator->mNode, object);
    else
        linkBefore(iterator->mNode, object);
}

void KoRxGenLinkedList::addAfterIterator(KoRxGenLinkedListIterator* iterator, KoRxObject* object)
{
    insertAtIterator(iterator, object, true);
}

void KoRxGenLinkedList::addBeforeIterator(KoRxGenLinkedListIterator* iterator, KoRxObject* object)
{
    insertAtIterator(iterator, object, false);
}

KoRxGenLinkedListIterator* KoRxGenLinkedList::newIterator(bool forward) const
{
    return new KoRxGenLinkedListIterator(this, forward);
}

KoRxGenLinkedListIterator KoRxGenLinkedList::resetIterator(bool forward) const
{
    KoRxGenLinkedListIterator iterator;
    iterator.mList = this;
    iterator.mForward = forward;
    iterator.mNode = forward ? mHead : mTail;
    return iterator;
}

bool KoRxGenLinkedList::isEqualTo(const KoRxObject* other) const
{
    const KoRxGenLinkedList* that = KoRxGenLinkedList::cast(other);
    if (!that || that->mCount != mCount)
        return false;
    for (auto *a = mHead, *b = that->mHead; a; a = a->next, b = b->next)
        if (a->object != b->object)
            return false;
    return true;
}

bool KoRxGenTableEntry::isEqualTo(const KoRxObject* other) const
{
    const KoRxGenTableEntry* that = KoRxGenTableEntry::cast(other);
    if (!that || !mKey || !mValue)
        return that && that->mKey == mKey && that->mValue == mValue;
    return mKey->isEqualTo(that->mKey) && mValue->isEqualTo(that->mValue);
}

KoRxGenLinkedList* newKoRxGenLinkedList()
{
    return new KoRxGenLinkedList;
}

KoRxGenTableEntry* newKoRxGenTableEntry(KoRxObject* key, KoRxObject* value)
{
    return new KoRxGenTableEntry(key, value);
}

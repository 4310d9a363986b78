#pragma once

#include <kodb/runtime/classes/rx_iterator.h>

#include <cstdint>

class KoRxGenLinkedList;
struct KoRxGenLinkedListNode;

/// Walks a KoRxGenLinkedList from head to tail (forward) or from tail to head.
class KODB_API KoRxGenLinkedListIterator : public KoRxIterator
{
    KORX_DECLARE_MEMBERS(KoRxGenLinkedListIterator);

    /// An iterator of no list, standing on nothing, that walks forward.
    KoRxGenLinkedListIterator() = default;
    /// Stands on the head of the list (forward) or on its tail.
    KoRxGenLinkedListIterator(const KoRxGenLinkedList* list, bool forward);

    bool done() const override { return !mNode; }
    bool next() override;
    KoRxObject* object() const override;
    /// The other is an iterator of this class standing on the same node.
    bool isEqualTo(const KoRxObject* other) const override;
    bool forward() const { return mForward; }

private:
    friend class KoRxGenLinkedList;
    KoRxGenLinkedListNode* mNode = nullptr;
    const KoRxGenLinkedList* mList = nullptr;
    bool mForward = true;
};

/// A doubly linked list of object pointers, null among them. It frees its nodes and never the objects.
class KODB_API KoRxGenLinkedList : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxGenLinkedList);

    KoRxGenLinkedList() = default;
    KoRxGenLinkedList(const KoRxGenLinkedList&) = delete;
    ~KoRxGenLinkedList() override;

    void addNewFirstEntry(KoRxObject* object);
    void addNewLastEntry(KoRxObject* object);
    /// The object at the head or the tail; null when the list is empty.
    KoRxObject* getFirstEntry() const;
    KoRxObject* getLastEntry() const;
    /// Unlinks the head or the tail; false when the list is empty.
    bool removeFirstEntry();
    bool removeLastEntry();
    /// Moves the iterator on in its direction, then unlinks the node it stood on. False when it is done.
    bool removeAtIterator(KoRxGenLinkedListIterator* iterator);
    /// Links a new node next to the iterator's, "after" and "before" meant in its direction of travel. A done
    /// iterator's list gets the object at the end it walks towards. The iterator does not move.
    void addAfterIterator(KoRxGenLinkedListIterator* iterator, KoRxObject* object);
    void addBeforeIterator(KoRxGenLinkedListIterator* iterator, KoRxObject* object);
    /// A new iterator on the head (forward) or the tail; the caller deletes it.
    KoRxGenLinkedListIterator* newIterator(bool forward = true) const;
    /// The same iterator by value, for the caller's own storage.
    KoRxGenLinkedListIterator resetIterator(bool forward = true) const;
    std::int32_t count() const { return mCount; }
    /// The same object pointers in the same order.
    bool isEqualTo(const KoRxObject* other) const override;

private:
    void insertAtIterator(KoRxGenLinkedListIterator* iterator, KoRxObject* object, bool after);
    void linkBefore(KoRxGenLinkedListNode* node, KoRxObject* object);
    void linkAfter(KoRxGenLinkedListNode* node, KoRxObject* object);
    void unlink(KoRxGenLinkedListNode* node);

    KoRxGenLinkedListNode* mHead = nullptr;
    KoRxGenLinkedListNode* mTail = nullptr;
    std::int32_t mCount = 0;
};

/// A pair of a key and a value; it owns neither.
class KODB_API KoRxGenTableEntry : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxGenTableEntry);

    KoRxGenTableEntry(KoRxObject* key = nullptr, KoRxObject* value = nullptr) : mKey(key), mValue(value) {}
    KoRxObject* getKey() const { return mKey; }
    void setKey(KoRxObject* key) { mKey = key; }
    KoRxObject* getValue() const { return mValue; }
    void setValue(KoRxObject* value) { mValue = value; }
    /// The other is an entry whose key and value this entry's key and value take as equal; entries of null
    /// pointers are equal when they hold the same pointers.
    bool isEqualTo(const KoRxObject* other) const override;

private:
    KoRxObject* mKey;
    KoRxObject* mValue;
};

/// An empty list; the caller deletes it.
KODB_API KoRxGenLinkedList* newKoRxGenLinkedList();
/// A new pair of the two pointers; the caller deletes it.
KODB_API KoRxGenTableEntry* newKoRxGenTableEntry(KoRxObject* key, KoRxObject* value);

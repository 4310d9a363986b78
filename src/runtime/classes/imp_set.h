#pragma once

#include <kodb/runtime/classes/rx_set.h>

#include <cstdint>

class KoRxGenLinkedList;

/// A node of KoRxGenLinkedList.
struct KoRxGenLinkedListNode
{
    KoRxGenLinkedListNode* next = nullptr;
    KoRxGenLinkedListNode* previous = nullptr;
    KoRxObject* object = nullptr;
};

/// Walks a KoRxGenLinkedList from head to tail (forward) or from tail to head.
class KODB_API KoRxGenLinkedListIterator : public KoRxIterator
{
    KORX_DECLARE_MEMBERS(KoRxGenLinkedListIterator);

    KoRxGenLinkedListIterator() = default;
    KoRxGenLinkedListIterator(const KoRxGenLinkedList* list, bool forward);

    bool done() const override { return !mNode; }
    bool next() override;
    KoRxObject* object() const override { return mNode ? mNode->object : nullptr; }
    bool isEqualTo(const KoRxObject* other) const override;
    bool forward() const { return mForward; }

private:
    friend class KoRxGenLinkedList;
    KoRxGenLinkedListNode* mNode = nullptr;
    const KoRxGenLinkedList* mList = nullptr;
    bool mForward = true;
};

/// A doubly linked list of object pointers. It frees its nodes and never the objects.
class KODB_API KoRxGenLinkedList : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxGenLinkedList);

    KoRxGenLinkedList() = default;
    KoRxGenLinkedList(const KoRxGenLinkedList&) = delete;
    ~KoRxGenLinkedList() override;

    void addNewFirstEntry(KoRxObject* object);
    void addNewLastEntry(KoRxObject* object);
    KoRxObject* getFirstEntry() const { return mHead ? mHead->object : nullptr; }
    KoRxObject* getLastEntry() const { return mTail ? mTail->object : nullptr; }
    bool removeFirstEntry();
    bool removeLastEntry();
    /// Moves the iterator on in its direction, then unlinks the node it stood on. False when it is done.
    bool removeAtIterator(KoRxGenLinkedListIterator* iterator);
    /// Links a new node next to the iterator's, "after" and "before" meant in its direction of travel. A done
    /// iterator's list gets the object at the end it walks towards. The iterator does not move.
    void addAfterIterator(KoRxGenLinkedListIterator* iterator, KoRxObject* object);
    void addBeforeIterator(KoRxGenLinkedListIterator* iterator, KoRxObject* object);
    KoRxGenLinkedListIterator* newIterator(bool forward = true) const;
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

/// The iterator of KoRxImpSet.
class KODB_API KoRxImpSetIterator : public KoRxIterator
{
    KORX_DECLARE_MEMBERS(KoRxImpSetIterator);

    explicit KoRxImpSetIterator(const KoRxGenLinkedList* list) : mInner(list, true) {}
    bool done() const override { return mInner.done(); }
    bool next() override { return mInner.next(); }
    KoRxObject* object() const override { return mInner.object(); }
    bool isEqualTo(const KoRxObject* other) const override;

private:
    friend class KoRxImpSet;
    KoRxGenLinkedListIterator mInner;
};

/// The set kept on a linked list in the order of addition.
class KODB_API KoRxImpSet : public KoRxSet
{
    KORX_DECLARE_MEMBERS(KoRxImpSet);

    KoRxImpSet();
    ~KoRxImpSet() override;

    KoRxObject* clone() const override;
    /// The same elements, in any order.
    bool isEqualTo(const KoRxObject* other) const override;
    void add(KoRxObject* object) override;
    void remove(const KoRxObject* object) override;
    void removeAll() override;
    bool has(const KoRxObject* object) const override;
    std::int32_t numElements() const override;
    void keepOnly(const KoRxSet* other) override;
    void addAll(const KoRxSet* other) override;
    KoRxIterator* newIterator() const override;
    /// Builds an iterator on the first element in the caller's storage.
    virtual KoRxImpSetIterator* initIterator(void* storage) const;
    /// Appends without the test for an equal element.
    virtual void append(KoRxObject* object);
    virtual void removeAtIterator(KoRxImpSetIterator* iterator);

protected:
    KoRxGenLinkedList mList;
};

/// A set that admits only objects of one class, and may own them.
class KODB_API KoRxGenTypedSet : public KoRxImpSet
{
    KORX_DECLARE_MEMBERS(KoRxGenTypedSet);

    KoRxGenTypedSet(bool ownsObjects, const KoRxClass* elementClass);
    ~KoRxGenTypedSet() override;

    KoRxObject* clone() const override;
    bool isEqualTo(const KoRxObject* other) const override;
    void add(KoRxObject* object) override;
    void addAll(const KoRxSet* other) override;
    void append(KoRxObject* object) override;
    void removeAtIterator(KoRxImpSetIterator* iterator) override;
    virtual bool isOfType(const KoRxObject* object) const;
    bool ownsObjects() const { return mOwnsObjects; }

private:
    bool mOwnsObjects;
    const KoRxClass* mElementClass;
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
    bool isEqualTo(const KoRxObject* other) const override;

private:
    KoRxObject* mKey;
    KoRxObject* mValue;
};

KODB_API KoRxGenLinkedList* newKoRxGenLinkedList();
KODB_API KoRxGenTableEntry* newKoRxGenTableEntry(KoRxObject* key, KoRxObject* value);

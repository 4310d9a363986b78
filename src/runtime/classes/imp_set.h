#pragma once

#include <kodb/runtime/classes/rx_linked_list.h>
#include <kodb/runtime/classes/rx_set.h>

#include <cstdint>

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

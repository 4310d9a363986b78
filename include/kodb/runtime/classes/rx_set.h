#pragma once

#include <kodb/runtime/classes/rx_iterator.h>

#include <cstdint>

/// A set of run-time objects in the order they were added, unique by isEqualTo. It does not own its elements,
/// unless it is a typed set made to own them.
class KODB_API KoRxSet : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxSet);

    /// Adds an object that the set does not hold yet; null is ignored.
    virtual void add(KoRxObject* object) = 0;
    /// Removes the first element that the object equals.
    virtual void remove(const KoRxObject* object) = 0;
    virtual void removeAll() = 0;
    virtual bool has(const KoRxObject* object) const = 0;
    virtual std::int32_t numElements() const = 0;
    /// Removes every element that the other set does not hold; with null, every element.
    virtual void keepOnly(const KoRxSet* other) = 0;
    virtual void addAll(const KoRxSet* other) = 0;
    /// A new iterator on the first element; the caller deletes it.
    virtual KoRxIterator* newIterator() const = 0;
};

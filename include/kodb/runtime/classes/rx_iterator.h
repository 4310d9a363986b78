#pragma once

#include <kodb/runtime/classes/rx_object.h>

/// Walks the elements of a run-time container.
class KODB_API KoRxIterator : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoRxIterator);

    /// True once the walk has passed the last element.
    virtual bool done() const = 0;
    /// Moves to the next element; answers whether the iterator stands on one.
    virtual bool next() = 0;
    /// The current element, null when done.
    virtual KoRxObject* object() const = 0;
};

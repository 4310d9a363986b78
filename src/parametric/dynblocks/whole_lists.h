#pragma once

// Filling a caller's list whole or not at all, as the dynamic blocks do it: the appends themselves go through the
// library's WholeAppend; room made ahead lets a fill that must not fail halfway take no memory on the way.

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include "foundation/basics/whole_append.h"

namespace kodb::dynblocks {

using kodb::WholeAppend;

/// Gives the list room for count elements in all, keeping what it holds: false, the list as it was, when there is
/// none. Appends up to that count need no memory then.
template <class T, class R>
bool roomFor(KoArray<T, R>& list, int count)
{
    if (list.physicalLength() < count)
        list.setPhysicalLength(count);
    return list.physicalLength() >= count;
}

/// Makes the list hold the one value: eOutOfMemory, the list as it was, when it has no room for it.
template <class T, class R>
Tarn::ErrorStatus replaceWithOne(KoArray<T, R>& list, const T& value)
{
    if (!roomFor(list, 1))
        return Tarn::eOutOfMemory;
    list.setLogicalLength(0);
    list.append(value);
    return Tarn::eOk;
}

} // namespace kodb::dynblocks

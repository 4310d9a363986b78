#pragma once

// Filling a caller's list whole or not at all: a query that cannot grow the list answers eOutOfMemory with the
// list as it came, rather than eOk with part of what it asked for.

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

namespace kodb::dynblocks {

/// Appends to a caller's list. The first value the list cannot take gives the list back the length it had when
/// the fill began; what follows is not appended, and status() answers eOutOfMemory.
template <class T, class R>
class WholeAppend
{
public:
    explicit WholeAppend(KoArray<T, R>& list) : mList(list), mBefore(list.length()) {}
    WholeAppend(const WholeAppend&) = delete;
    WholeAppend& operator=(const WholeAppend&) = delete;

    /// False once the list has refused a value.
    bool add(const T& value)
    {
        if (mWhole && mList.append(value) < 0) {
            mList.setLogicalLength(mBefore);
            mWhole = false;
        }
        return mWhole;
    }
    /// Takes the list back to its length at the start, as a fill that fails for another reason must.
    void undo() { mList.setLogicalLength(mBefore); }
    bool whole() const { return mWhole; }
    Tarn::ErrorStatus status() const { return mWhole ? Tarn::eOk : Tarn::eOutOfMemory; }

private:
    KoArray<T, R>& mList;
    int mBefore;
    bool mWhole = true;
};

template <class T, class R>
WholeAppend(KoArray<T, R>&) -> WholeAppend<T, R>;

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

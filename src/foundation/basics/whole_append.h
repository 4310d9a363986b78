// Appending a query's answers to the caller's arrays so that they end whole or as they came. An array whose growth
// finds no memory keeps what it held and takes nothing, so a query that went on after such an append would hand out
// a list with a hole in it and answer eOk: the caller could not tell it from a whole one.
#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include <initializer_list>

namespace kodb {

/// Appends to one caller's array, remembering the length it came with. Once an append finds no room the later ones
/// are not tried; `finish` (or `finishAll` over several arrays filled side by side) then gives the array back at
/// that length and answers eOutOfMemory.
template <class T, class R = KoArrayDefaultReallocator<T>>
class WholeAppend
{
public:
    explicit WholeAppend(KoArray<T, R>& array) : mArray(array), mFirst(array.length()) {}

    /// Appends value unless an earlier append failed; false once one has found no room.
    bool add(const T& value)
    {
        mWhole = mWhole && mArray.append(value) >= 0;
        return mWhole;
    }

    /// Appends every value of a range (an array or a container) in its order.
    template <class Range>
    bool addAll(const Range& values)
    {
        for (const auto& value : values)
            if (!add(value))
                return false;
        return true;
    }
    bool addAll(std::initializer_list<T> values) { return addAll<std::initializer_list<T>>(values); }

    /// True while every append found room.
    bool whole() const { return mWhole; }
    /// The length the array came with: what this query appended starts there.
    int first() const { return mFirst; }

    /// Gives the array back as it came.
    void takeBack() { mArray.setLogicalLength(mFirst); }

    /// eOk when every append found room; otherwise the array is given back as it came and eOutOfMemory.
    Tarn::ErrorStatus finish();

private:
    KoArray<T, R>& mArray;
    const int mFirst;
    bool mWhole = true;
};

/// The same for a list of new objects handed to the caller, which owns them once they are in it: an object that finds
/// no room, or comes after one that found none, is deleted, and a list given back loses, deleted, what this query
/// put in it.
template <class T>
class WholeHandout
{
public:
    explicit WholeHandout(KoArray<T*>& list) : mList(list), mFirst(list.length()) {}

    /// Hands object out unless an earlier one failed; false, with object deleted, once one has found no room.
    bool add(T* object)
    {
        mWhole = mWhole && mList.append(object) >= 0;
        if (!mWhole)
            delete object;
        return mWhole;
    }

    bool whole() const { return mWhole; }
    int first() const { return mFirst; }

    /// Deletes what this query handed out and gives the list back as it came.
    void takeBack()
    {
        for (int at = mFirst; at < mList.length(); ++at)
            delete mList[at];
        mList.setLogicalLength(mFirst);
    }

    /// eOk when every object found room; otherwise the list is given back as it came and eOutOfMemory.
    Tarn::ErrorStatus finish();

private:
    KoArray<T*>& mList;
    const int mFirst;
    bool mWhole = true;
};

/// For arrays filled side by side: eOk when every one of them took all it was given, otherwise all of them are given
/// back as they came and eOutOfMemory.
template <class... Appends>
Tarn::ErrorStatus finishAll(Appends&... appends)
{
    if ((appends.whole() && ...))
        return Tarn::eOk;
    (appends.takeBack(), ...);
    return Tarn::eOutOfMemory;
}

template <class T, class R>
Tarn::ErrorStatus WholeAppend<T, R>::finish()
{
    return finishAll(*this);
}

template <class T>
Tarn::ErrorStatus WholeHandout<T>::finish()
{
    return finishAll(*this);
}

} // namespace kodb

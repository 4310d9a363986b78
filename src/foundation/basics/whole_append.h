// Filling a caller's list whole or not at all. An array whose growth finds no memory keeps what it held and takes
// nothing, so a query that went on after such an append would hand out a list with a hole in it and answer eOk: the
// caller could not tell it from a whole one. With these the query answers eOutOfMemory with the list as it came.
#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include <initializer_list>
#include <type_traits>

namespace kodb {

/// Appends to a caller's list. The first value the list cannot take gives the list back the length it had when the
/// fill began; what follows is not appended, and status() answers eOutOfMemory. Lists filled side by side end
/// through finishAll.
template <class T, class R = KoArrayDefaultReallocator<T>>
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

    /// Appends every value of a range (an array or a container) in its order.
    template <class Range>
    bool addAll(const Range& values)
    {
        for (const auto& value : values)
            if (!add(value))
                return false;
        return mWhole;
    }
    bool addAll(std::initializer_list<T> values) { return addAll<std::initializer_list<T>>(values); }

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

/// The same for a list of new objects handed to the caller, who owns them once they are in it: an object the list
/// cannot take, or one that comes after it, is deleted, and so is every object this fill handed out before, the list
/// given back as it came.
template <class T>
class WholeHandout
{
public:
    explicit WholeHandout(KoArray<T*>& list) : mList(list), mBefore(list.length()) {}
    WholeHandout(const WholeHandout&) = delete;
    WholeHandout& operator=(const WholeHandout&) = delete;

    /// Hands object out; false, with object deleted, once the list has refused one.
    bool add(T* object)
    {
        if (mWhole && mList.append(object) < 0) {
            undo();
            mWhole = false;
        }
        if (!mWhole)
            delete object;
        return mWhole;
    }

    /// Deletes what this fill handed out and gives the list back as it came.
    void undo()
    {
        for (int at = mBefore; at < mList.length(); ++at)
            delete mList[at];
        mList.setLogicalLength(mBefore);
    }
    bool whole() const { return mWhole; }
    Tarn::ErrorStatus status() const { return mWhole ? Tarn::eOk : Tarn::eOutOfMemory; }

private:
    KoArray<T*>& mList;
    int mBefore;
    bool mWhole = true;
};

/// What a rollback does with a value it takes back out of the list: nothing, for a list of values.
struct KeepTakenBack
{};

/// Gives a caller's list back the length it had when this was made, unless the fill's answer keeps what it appended:
/// for a fill of many steps, any of which may run short, or let std::bad_alloc out, after earlier ones appended.
/// TakeBack, where given, is called with each value taken back, for a list of new objects the caller would own.
template <class T, class R = KoArrayDefaultReallocator<T>, class TakeBack = KeepTakenBack>
class ListRollback
{
public:
    explicit ListRollback(KoArray<T, R>& list) : mList(list), mBefore(list.length()) {}
    ~ListRollback()
    {
        if (mKept)
            return;
        if constexpr (!std::is_same_v<TakeBack, KeepTakenBack>)
            for (int at = mBefore; at < mList.length(); ++at)
                TakeBack{}(mList[at]);
        mList.setLogicalLength(mBefore);
    }
    ListRollback(const ListRollback&) = delete;
    ListRollback& operator=(const ListRollback&) = delete;

    /// Passes the fill's answer on: the list keeps what was appended unless the answer is eOutOfMemory.
    Tarn::ErrorStatus answer(Tarn::ErrorStatus status)
    {
        mKept = status != Tarn::eOutOfMemory;
        return status;
    }

private:
    KoArray<T, R>& mList;
    int mBefore;
    bool mKept = false;
};

template <class T, class R>
ListRollback(KoArray<T, R>&) -> ListRollback<T, R>;

/// For lists filled side by side: eOk when every one took all it was given; otherwise all of them are given back as
/// they came and eOutOfMemory.
template <class... Fills>
Tarn::ErrorStatus finishAll(Fills&... fills)
{
    if ((fills.whole() && ...))
        return Tarn::eOk;
    (fills.undo(), ...);
    return Tarn::eOutOfMemory;
}

} // namespace kodb

#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

/// Moves elements of a KoArray as raw memory. Only for types that may be copied byte by byte.
template <class T>
struct KoArrayMemCopyReallocator
{
    static_assert(std::is_trivially_copyable_v<T>, "a memory-copied element must be trivially copyable");

    /// Copies count elements into storage that does not overlap the source.
    static void copy(T* target, T* source, int count)
    {
        if (count > 0)
            std::memcpy(static_cast<void*>(target), static_cast<const void*>(source), sizeof(T) * count);
    }

    /// Moves count elements within one buffer; the ranges may overlap.
    static void shift(T* target, T* source, int count)
    {
        if (count > 0)
            std::memmove(static_cast<void*>(target), static_cast<const void*>(source), sizeof(T) * count);
    }
};

/// Moves elements of a KoArray one at a time through the element's own assignment.
template <class T>
struct KoArrayObjectCopyReallocator
{
    static void copy(T* target, T* source, int count)
    {
        for (int i = 0; i < count; ++i)
            target[i] = std::move(source[i]);
    }

    static void shift(T* target, T* source, int count)
    {
        if (target < source) {
            for (int i = 0; i < count; ++i)
                target[i] = std::move(source[i]);
        } else {
            for (int i = count - 1; i >= 0; --i)
                target[i] = std::move(source[i]);
        }
    }
};

/// Elements that may be copied as bytes are, all others through their assignment.
template <class T>
using KoArrayDefaultReallocator =
    std::conditional_t<std::is_trivially_copyable_v<T>, KoArrayMemCopyReallocator<T>, KoArrayObjectCopyReallocator<T>>;

/// The growable array of the library's interfaces.
///
/// It keeps a buffer of physicalLength() default-constructed elements, of which the first logicalLength() are in
/// use. A full array doubles while its buffer is under 64 KiB; past that it grows by 64 KiB worth of elements or
/// by half its capacity, whichever is more, so that appending stays linear in time. It never grows by less than
/// its grow length. Indices are 32-bit and are not checked in release builds: an index must lie within the
/// logical length (insertAt also takes the logical length itself).
///
/// The array owns its buffer. When memory runs out, the capacity becomes 0 and nothing is written; the array
/// stays usable.
template <class T, class R = KoArrayDefaultReallocator<T>>
class KoArray
{
public:
    using value_type = T;

    /// Allocates physicalLength elements at once; growLength must be at least 1.
    explicit KoArray(int physicalLength = 0, int growLength = 8);
    KoArray(const KoArray& other);
    KoArray(KoArray&& other) noexcept;
    ~KoArray() { delete[] mArray; }

    /// Copies the elements in use. When memory runs out, both lengths become 0.
    KoArray& operator=(const KoArray& other);
    KoArray& operator=(KoArray&& other) noexcept;

    /// Equal when both hold equal elements in the same order; the capacities do not matter.
    bool operator==(const KoArray& other) const;

    T& operator[](int index)
    {
        assert(isValid(index));
        return mArray[index];
    }
    const T& operator[](int index) const
    {
        assert(isValid(index));
        return mArray[index];
    }
    T& at(int index) { return (*this)[index]; }
    const T& at(int index) const { return (*this)[index]; }
    KoArray& setAt(int index, const T& value)
    {
        (*this)[index] = value;
        return *this;
    }
    T& first() { return (*this)[0]; }
    const T& first() const { return (*this)[0]; }
    T& last() { return (*this)[mLogicalLen - 1]; }
    const T& last() const { return (*this)[mLogicalLen - 1]; }

    /// Adds a copy of value at the end and returns its index, or -1 when memory ran out.
    int append(const T& value);
    /// Adds copies of the other's elements; grows to exactly the summed length when it must grow.
    KoArray& append(const KoArray& other);
    /// Moves the elements from index on up by one and stores a copy of value there. The value may be an element
    /// of this array.
    KoArray& insertAt(int index, const T& value);

    KoArray& removeAt(int index);
    /// Removes the first element equal to value at or after start; false when there is none.
    bool remove(const T& value, int start = 0);
    KoArray& removeFirst() { return removeAt(0); }
    KoArray& removeLast() { return removeAt(mLogicalLen - 1); }
    /// Removes the elements from startIndex to endIndex, both included.
    KoArray& removeSubArray(int startIndex, int endIndex);
    KoArray& removeAll() { return setLogicalLength(0); }

    bool contains(const T& value, int start = 0) const { return firstEqual(value, start) >= 0; }
    /// The index of the first element equal to value, or -1.
    int find(const T& value) const { return firstEqual(value, 0); }
    /// True with the index of the first element equal to value at or after start; false, leaving index alone,
    /// when there is none.
    bool find(const T& value, int& index, int start = 0) const;

    int length() const { return mLogicalLen; }
    int logicalLength() const { return mLogicalLen; }
    int physicalLength() const { return mPhysicalLen; }
    int growLength() const { return mGrowLen; }
    bool isEmpty() const { return mLogicalLen == 0; }
    /// Sets the least growth step; a value below 1 is taken as 1.
    KoArray& setGrowLength(int growLength)
    {
        mGrowLen = growLength < 1 ? 1 : growLength;
        return *this;
    }
    /// Grows by the growth rule when needed; a negative length is taken as 0. New elements keep whatever the
    /// buffer held: default-constructed ones or earlier values.
    KoArray& setLogicalLength(int length);
    /// Replaces the buffer by one of exactly length elements, keeping those that fit.
    KoArray& setPhysicalLength(int length);

    KoArray& reverse();
    KoArray& swap(int i, int j);

    T* asArrayPtr() { return mArray; }
    const T* asArrayPtr() const { return mArray; }
    T* begin() { return mArray; }
    T* end() { return mArray + mLogicalLen; }
    const T* begin() const { return mArray; }
    const T* end() const { return mArray + mLogicalLen; }

    bool isValid(int index) const { return index >= 0 && index < mLogicalLen; }

private:
    static constexpr std::size_t kLargeBuffer = 65536;

    int firstEqual(const T& value, int start) const;
    int grownLength(int needed) const;
    bool reserve(int needed);

    T* mArray = nullptr;
    int mPhysicalLen = 0;
    int mLogicalLen = 0;
    int mGrowLen = 8;
};

template <class T, class R>
KoArray<T, R>::KoArray(int physicalLength, int growLength) : mGrowLen(growLength < 1 ? 1 : growLength)
{
    if (physicalLength > 0) {
        mArray = new (std::nothrow) T[physicalLength];
        mPhysicalLen = mArray ? physicalLength : 0;
    }
}

template <class T, class R>
KoArray<T, R>::KoArray(const KoArray& other) : mGrowLen(other.mGrowLen)
{
    *this = other;
}

template <class T, class R>
KoArray<T, R>::KoArray(KoArray&& other) noexcept
    : mArray(std::exchange(other.mArray, nullptr)), mPhysicalLen(std::exchange(other.mPhysicalLen, 0)),
      mLogicalLen(std::exchange(other.mLogicalLen, 0)), mGrowLen(other.mGrowLen)
{}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::operator=(const KoArray& other)
{
    if (this == &other)
        return *this;
    if (mPhysicalLen < other.mLogicalLen) {
        delete[] mArray;
        mArray = new (std::nothrow) T[other.mLogicalLen];
        mPhysicalLen = mArray ? other.mLogicalLen : 0;
        if (!mArray) {
            mLogicalLen = 0;
            return *this;
        }
    }
    mLogicalLen = other.mLogicalLen;
    for (int i = 0; i < mLogicalLen; ++i)
        mArray[i] = other.mArray[i];
    return *this;
}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::operator=(KoArray&& other) noexcept
{
    if (this != &other) {
        delete[] mArray;
        mArray = std::exchange(other.mArray, nullptr);
        mPhysicalLen = std::exchange(other.mPhysicalLen, 0);
        mLogicalLen = std::exchange(other.mLogicalLen, 0);
        mGrowLen = other.mGrowLen;
    }
    return *this;
}

template <class T, class R>
bool KoArray<T, R>::operator==(const KoArray& other) const
{
    if (mLogicalLen != other.mLogicalLen)
        return false;
    for (int i = 0; i < mLogicalLen; ++i) {
        if (!(mArray[i] == other.mArray[i]))
            return false;
    }
    return true;
}

template <class T, class R>
int KoArray<T, R>::grownLength(int needed) const
{
    const std::int64_t current = mPhysicalLen;
    std::int64_t step = current;
    if (current * static_cast<std::int64_t>(sizeof(T)) >= static_cast<std::int64_t>(kLargeBuffer)) {
        const std::int64_t byBytes = static_cast<std::int64_t>(kLargeBuffer / sizeof(T));
        step = byBytes > current / 2 ? byBytes : current / 2;
    }
    if (step < mGrowLen)
        step = mGrowLen;
    std::int64_t grown = current + step;
    if (grown < needed)
        grown = needed;
    constexpr std::int64_t kMaxLength = 0x7fffffff;
    return static_cast<int>(grown > kMaxLength ? kMaxLength : grown);
}

template <class T, class R>
bool KoArray<T, R>::reserve(int needed)
{
    if (needed <= mPhysicalLen)
        return true;
    setPhysicalLength(grownLength(needed));
    return mPhysicalLen >= needed;
}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::setPhysicalLength(int length)
{
    if (length < 0)
        length = 0;
    if (length == mPhysicalLen)
        return *this;
    T* buffer = length > 0 ? new (std::nothrow) T[length] : nullptr;
    // A buffer that cannot be had leaves the array as it was: its elements are not given up for a size it can't
    // reach, and the caller sees the capacity unchanged.
    if (length > 0 && !buffer)
        return *this;
    const int kept = length < mLogicalLen ? length : mLogicalLen;
    R::copy(buffer, mArray, kept);
    delete[] mArray;
    mArray = buffer;
    mPhysicalLen = buffer ? length : 0;
    if (mLogicalLen > mPhysicalLen)
        mLogicalLen = mPhysicalLen;
    return *this;
}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::setLogicalLength(int length)
{
    if (length < 0)
        length = 0;
    if (!reserve(length))
        length = mPhysicalLen < length ? mPhysicalLen : length;
    mLogicalLen = length;
    return *this;
}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::insertAt(int index, const T& value)
{
    assert(index >= 0 && index <= mLogicalLen);
    T copy(value);
    if (!reserve(mLogicalLen + 1))
        return *this;
    R::shift(mArray + index + 1, mArray + index, mLogicalLen - index);
    mArray[index] = std::move(copy);
    ++mLogicalLen;
    return *this;
}

template <class T, class R>
int KoArray<T, R>::append(const T& value)
{
    const int before = mLogicalLen;
    insertAt(mLogicalLen, value);
    return mLogicalLen > before ? before : -1;
}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::append(const KoArray& other)
{
    const int count = other.mLogicalLen;
    if (count == 0)
        return *this;
    if (mPhysicalLen < mLogicalLen + count) {
        setPhysicalLength(mLogicalLen + count);
        if (mPhysicalLen < mLogicalLen + count)
            return *this;
    }
    // Appending an array to itself reads the elements before the length changes.
    for (int i = 0; i < count; ++i)
        mArray[mLogicalLen + i] = other.mArray[i];
    mLogicalLen += count;
    return *this;
}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::removeAt(int index)
{
    if (mLogicalLen == 0)
        return *this;
    assert(isValid(index));
    R::shift(mArray + index, mArray + index + 1, mLogicalLen - index - 1);
    --mLogicalLen;
    return *this;
}

template <class T, class R>
bool KoArray<T, R>::remove(const T& value, int start)
{
    const int index = firstEqual(value, start);
    if (index < 0)
        return false;
    removeAt(index);
    return true;
}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::removeSubArray(int startIndex, int endIndex)
{
    assert(isValid(startIndex) && isValid(endIndex) && startIndex <= endIndex);
    const int count = endIndex - startIndex + 1;
    R::shift(mArray + startIndex, mArray + endIndex + 1, mLogicalLen - endIndex - 1);
    mLogicalLen -= count;
    return *this;
}

template <class T, class R>
int KoArray<T, R>::firstEqual(const T& value, int start) const
{
    for (int i = start < 0 ? 0 : start; i < mLogicalLen; ++i) {
        if (mArray[i] == value)
            return i;
    }
    return -1;
}

template <class T, class R>
bool KoArray<T, R>::find(const T& value, int& index, int start) const
{
    const int found = firstEqual(value, start);
    if (found < 0)
        return false;
    index = found;
    return true;
}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::reverse()
{
    for (int i = 0, j = mLogicalLen - 1; i < j; ++i, --j)
        std::swap(mArray[i], mArray[j]);
    return *this;
}

template <class T, class R>
KoArray<T, R>& KoArray<T, R>::swap(int i, int j)
{
    assert(isValid(i) && isValid(j));
    std::swap(mArray[i], mArray[j]);
    return *this;
}

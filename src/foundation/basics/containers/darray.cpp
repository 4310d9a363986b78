/*
 * Keeps a growable array of untyped pointers, in a small buffer inside the object or, when more
 * room is needed, in a heap block. Changes of room go through resize, which keeps mSlots,
 * mCapacity and mLength in step; indexing and adding reach it through extendArray. A growth that
 * the allocator refuses leaves the array as it was, so callers test the capacity again afterwards.
 * Trailing null slots do not count as elements, and length() trims them. What the elements point
 * to is not freed here.
 */
#include <kodb/foundation/basics/darray.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

constexpr std::int32_t kFirstRoom = 10;

} // namespace

Darray::Darray()
{
    resize(kFirstRoom);
}

Darray::Darray(const Darray& other)
{
    copyFrom(other);
}

Darray& Darray::operator=(const Darray& other)
{
    if (this != &other) {
        resize(0);
        copyFrom(other);
    }
    return *this;
}

Darray::~Darray()
{
    resize(0);
}

void Darray::copyFrom(const Darray& other)
{
    // The copy takes over the other array's capacity, not just its length. If the heap refuses the
    // block, the count and mLength below are cut to the room there is.
    resize(other.mCapacity);
    const std::int32_t count = other.mCapacity < mCapacity ? other.mCapacity : mCapacity;
    std::memcpy(mSlots, other.mSlots, sizeof(void*) * count);
    mLength = other.mLength < mCapacity ? other.mLength : mCapacity;
}

void Darray::init(std::int32_t n)
{
    // -1 empties the array but keeps its room; another value also sets the room.
    const std::int32_t room = n == -1 ? mCapacity : n;
    std::memset(mSlots, 0, sizeof(void*) * mCapacity);
    mLength = 0;
    resize(room);
}

void Darray::resize(std::int32_t n)
{
    if (n < 0)
        n = 0;
    // Zero gives back the heap block and leaves capacity 0 although the built-in slots are
    // current, so the next element has to pass through resize again.
    if (n == 0) {
        if (!usesBuiltIn())
            delete[] mSlots;
        mSlots = mBuiltIn;
        std::memset(mBuiltIn, 0, sizeof mBuiltIn);
        mCapacity = 0;
        mLength = 0;
        return;
    }
    if (usesBuiltIn()) {
        if (n <= kBuiltIn) {
            for (std::int32_t i = n; i < kBuiltIn; ++i)
                mBuiltIn[i] = nullptr;
            // The capacity is the full built-in count even for a smaller n; the slots from n on
            // were nulled, and mLength is cut to n at the end.
            mCapacity = kBuiltIn;
        } else {
            // The heap block comes from the library's allocator, as every array's growth does, so that a shortage
            // is the allocator's answer and a test can make one.
            auto** block = new (std::nothrow) void*[static_cast<std::size_t>(n)]();
            if (!block)
                return; // the array keeps what it had
            std::memcpy(block, mBuiltIn, sizeof mBuiltIn);
            std::memset(mBuiltIn, 0, sizeof mBuiltIn);
            mSlots = block;
            mCapacity = n;
        }
    } else if (n <= kBuiltIn) {
        std::memcpy(mBuiltIn, mSlots, sizeof(void*) * n);
        for (std::int32_t i = n; i < kBuiltIn; ++i)
            mBuiltIn[i] = nullptr;
        delete[] mSlots;
        mSlots = mBuiltIn;
        mCapacity = kBuiltIn;
    } else if (n != mCapacity) {
        // The trailing parentheses null the new slots, so those past the copied ones read as
        // empty.
        auto** block = new (std::nothrow) void*[static_cast<std::size_t>(n)]();
        if (!block)
            return;
        std::memcpy(block, mSlots, sizeof(void*) * static_cast<std::size_t>(std::min(n, mCapacity)));
        delete[] mSlots;
        mSlots = block;
        mCapacity = n;
    }
    if (mLength > mCapacity)
        mLength = mCapacity;
    if (mLength > n)
        mLength = n;
}

void Darray::extendArray(std::int32_t n)
{
    if (n <= mCapacity)
        return;
    // Half as much again as asked, and at least four more than now, so that repeated adds do not
    // reallocate each time. With capacity 10, n = 11 gives 16; with capacity 4, n = 5 gives 7,
    // which the floor raises to 8.
    std::int32_t target = static_cast<std::int32_t>(n * 1.5);
    if (target < mCapacity + 4)
        target = mCapacity + 4;
    resize(target);
}

std::int32_t Darray::findLength() const
{
    std::int32_t length = mLength;
    while (length > 0 && !mSlots[length - 1])
        --length;
    return length;
}

std::int32_t Darray::length()
{
    // Only a null last slot starts the scan, and nulls between elements still count: A, null, B,
    // null has length 3.
    if (mLength != 0 && !mSlots[mLength - 1])
        mLength = findLength();
    return mLength;
}

void*& Darray::operator[](std::int32_t index)
{
    // Thread rule: each thread's own sink for indexes out of range, so that no two threads write one.
    thread_local void* sOutside = nullptr;
    if (index < 0)
        return sOutside = nullptr;
    if (index >= mCapacity)
        extendArray(index + 1);
    if (index >= mCapacity)
        return sOutside = nullptr; // the heap refused to grow
    // Even a read past the last element raises mLength; length() trims the slots again if they
    // stay null. The returned reference holds only until the next resize.
    if (index >= mLength)
        mLength = index + 1;
    return mSlots[index];
}

void Darray::add(std::int32_t index, void* element)
{
    const std::int32_t count = length();
    if (count >= mCapacity)
        extendArray(count + 1);
    if (count >= mCapacity)
        return;
    // An index outside 0 to count - 1 appends. An appended null is trimmed by the next length()
    // call.
    if (index >= 0 && index < count) {
        std::memmove(mSlots + index + 1, mSlots + index, sizeof(void*) * (count - index));
        mSlots[index] = element;
    } else {
        mSlots[count] = element;
    }
    mLength = count + 1;
}

std::int32_t Darray::add(void* element)
{
    const std::int32_t index = length();
    add(index, element);
    return index;
}

void Darray::add(const Darray& other)
{
    const std::int32_t count = other.findLength();
    for (std::int32_t i = 0; i < count; ++i)
        add(other.mSlots[i]);
}

void Darray::del(std::int32_t index)
{
    if (index < 0 || index >= mLength)
        return;
    std::memmove(mSlots + index, mSlots + index + 1, sizeof(void*) * (mLength - index - 1));
    --mLength;
    mSlots[mLength] = nullptr;
}

std::int32_t Darray::del(void* element)
{
    const std::int32_t index = find(element);
    if (index >= 0)
        del(index);
    return index;
}

void Darray::del(const Darray& other)
{
    const std::int32_t count = other.findLength();
    for (std::int32_t i = 0; i < count; ++i)
        (void)del(other.mSlots[i]);
}

std::int32_t Darray::find(void* element, std::int32_t start) const
{
    for (std::int32_t i = start < 0 ? 0 : start; i < mLength; ++i) {
        if (mSlots[i] == element)
            return i;
    }
    return -1;
}

std::int32_t Darray::merge(void* element)
{
    if (!element || find(element) >= 0)
        return 0;
    add(element);
    return 1;
}

std::int32_t Darray::merge(const Darray& other)
{
    std::int32_t added = 0;
    const std::int32_t count = other.findLength();
    for (std::int32_t i = 0; i < count; ++i)
        added += merge(other.mSlots[i]);
    return added;
}

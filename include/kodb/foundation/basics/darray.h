#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// An older array of untyped pointers that keeps up to four in a buffer of its own before it takes a heap block.
/// Every slot past the logical length is null, and trailing nulls do not count: length() trims them.
class KODB_API Darray
{
public:
    /// Starts with room for 10.
    Darray();
    Darray(const Darray& other);
    Darray& operator=(const Darray& other);
    ~Darray();

    /// Empties the array and makes room for n pointers; -1 keeps the present room.
    void init(std::int32_t n = -1);
    /// Sets the room to n (exactly n on the heap, else the four built-in slots); cuts the length to it.
    void resize(std::int32_t n);
    /// Makes room for at least n: one and a half times n, and at least four more than now.
    void extendArray(std::int32_t n);

    /// Inserts at index, moving the following slots up; an index at or past the end appends.
    void add(std::int32_t index, void* element);
    /// Appends and returns the new element's index.
    std::int32_t add(void* element);
    void add(const Darray& other);
    /// Removes the slot at index; nothing for an index past the end.
    void del(std::int32_t index);
    /// Removes the first slot holding the element and returns its index, or -1.
    std::int32_t del(void* element);
    /// Removes every element of other.
    void del(const Darray& other);
    /// The index of the first slot at or after start holding the element, or -1.
    std::int32_t find(void* element, std::int32_t start = 0) const;
    /// Adds the element unless it is null or present; 1 when added.
    std::int32_t merge(void* element);
    /// Merges each element of other; returns how many were added.
    std::int32_t merge(const Darray& other);

    /// One past the last non-null slot, 0 when all are null.
    std::int32_t findLength() const;
    /// The logical length, after trimming trailing nulls.
    std::int32_t length();
    std::int32_t capacity() const { return mCapacity; }
    /// The slot at index, growing the array to hold it.
    void*& operator[](std::int32_t index);
    void* at(std::int32_t index) const { return index >= 0 && index < mCapacity ? mSlots[index] : nullptr; }
    /// Whether the four built-in slots are in use.
    bool usesBuiltIn() const { return mSlots == mBuiltIn; }

private:
    static constexpr std::int32_t kBuiltIn = 4;

    void copyFrom(const Darray& other);

    void** mSlots = mBuiltIn;
    std::int32_t mCapacity = kBuiltIn;
    std::int32_t mLength = 0;
    void* mBuiltIn[kBuiltIn] = {};
};

#pragma once

#include "database/objects/object_memory.h"
#include "foundation/basics/bit_count.h"

#include <cstdint>
#include <cstring>

namespace kodb {

/// The rarely set values of an entity (linetype scale, explicit ids, thickness, a stored normal, vertex values),
/// kept in one array of 8-byte slots that holds only the values that differ from their defaults. Each value has a
/// fixed key from 0 to 31; the slots lie in key order, so that the slot of a key is the number of present keys
/// below it. A value that returns to its default gives its slot back, and an entity that sets none carries no
/// array at all.
///
/// While every present value is zero there is no array either: a new entity holds its three null reference ids
/// that way, and most take the database's defaults, which give the slots back, without ever allocating. The
/// first array has room for three slots; beyond three it grows by one slot at a time, and a removal that leaves it
/// at most half full cuts it to its exact size: entities change these values rarely, and the size matters more
/// than the copy. The arrays come from the heaps of the implementation objects, as many entities made outside a
/// drawing take one each.
class OptionalSlots
{
public:
    OptionalSlots() = default;
    OptionalSlots(const OptionalSlots& other) : mPresent(other.mPresent) { copySlots(other); }
    ~OptionalSlots() { freeArray(); }
    OptionalSlots& operator=(const OptionalSlots& other)
    {
        if (this != &other) {
            mPresent = other.mPresent;
            copySlots(other);
        }
        return *this;
    }

    bool has(int key) const { return (mPresent & bit(key)) != 0; }
    /// The keys present, one bit each.
    std::uint32_t presentKeys() const { return mPresent; }
    int count() const { return kodb::bitCount(mPresent); }

    /// The slot index of a key, present or not: the number of present keys below it.
    int position(int key) const { return kodb::bitCount(mPresent & (bit(key) - 1u)); }

    std::uint64_t raw(int key, std::uint64_t absent = 0) const
    {
        if (!has(key))
            return absent;
        return mSlots ? mSlots[position(key)] : 0;
    }
    double real(int key, double absent) const
    {
        if (!has(key))
            return absent;
        const std::uint64_t bits = raw(key);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    /// Stores a value, inserting its slot when the key was absent. Every new entity stores three zeros this way:
    /// that case is answered in line.
    void setRaw(int key, std::uint64_t value)
    {
        if (!mSlots && value == 0) {
            mPresent |= bit(key);
            return;
        }
        storeInSlot(key, value);
    }
    void setReal(int key, double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        setRaw(key, bits);
    }

    /// Gives a key's slot back; nothing happens when it is absent. The last slot frees the array. Without an
    /// array, the common case, it is answered in line.
    void clear(int key)
    {
        if (!has(key))
            return;
        if (!mSlots) {
            mPresent &= ~bit(key);
            return;
        }
        removeSlot(key);
    }

    /// Stores a real, or gives its slot back when it equals the default bit for bit. With zeroIgnoresSign, -0.0
    /// counts as the default 0.0 too.
    void setRealOrDefault(int key, double value, double absent, bool zeroIgnoresSign = false)
    {
        std::uint64_t bits = 0;
        std::uint64_t absentBits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        std::memcpy(&absentBits, &absent, sizeof(absentBits));
        constexpr std::uint64_t kSign = 0x8000000000000000ull;
        const bool isDefault = zeroIgnoresSign && absentBits == 0 ? (bits & ~kSign) == 0 : bits == absentBits;
        if (isDefault)
            clear(key);
        else
            setRaw(key, bits);
    }

    /// Whether the array is allocated, and how many slots it has room for; for tests of the storage rule.
    bool hasStorage() const { return mSlots != nullptr; }
    int capacity() const { return mCapacity; }

private:
    static constexpr int kFirstCapacity = 3;

    [[gnu::noinline]] void storeInSlot(int key, std::uint64_t value)
    {
        if (!mSlots)
            makeArray(count() + (has(key) ? 0 : 1));
        const int at = position(key);
        if (has(key)) {
            mSlots[at] = value;
            return;
        }
        const int before = count();
        if (before < mCapacity) {
            for (int i = before; i > at; --i)
                mSlots[i] = mSlots[i - 1];
        } else {
            const int capacity = before < kFirstCapacity ? kFirstCapacity : before + 1;
            std::uint64_t* grown = newArray(capacity);
            for (int i = 0; i < at; ++i)
                grown[i] = mSlots[i];
            for (int i = at; i < before; ++i)
                grown[i + 1] = mSlots[i];
            freeArray();
            mSlots = grown;
            mCapacity = static_cast<std::uint8_t>(capacity);
        }
        mSlots[at] = value;
        mPresent |= bit(key);
    }
    [[gnu::noinline]] void removeSlot(int key)
    {
        const int at = position(key);
        const int after = count() - 1;
        mPresent &= ~bit(key);
        if (after == 0) {
            freeArray();
            return;
        }
        if (mCapacity > kFirstCapacity && after <= mCapacity / 2) {
            std::uint64_t* shrunk = newArray(after);
            for (int i = 0; i < at; ++i)
                shrunk[i] = mSlots[i];
            for (int i = at; i < after; ++i)
                shrunk[i] = mSlots[i + 1];
            freeArray();
            mSlots = shrunk;
            mCapacity = static_cast<std::uint8_t>(after);
            return;
        }
        for (int i = at; i < after; ++i)
            mSlots[i] = mSlots[i + 1];
    }

    static std::uint32_t bit(int key) { return 1u << key; }
    /// Room for `capacity` slots, not initialised.
    static std::uint64_t* newArray(int capacity)
    {
        return static_cast<std::uint64_t*>(
            kodb::allocateObjectBlock(static_cast<std::size_t>(capacity) * sizeof(std::uint64_t)));
    }
    void freeArray()
    {
        kodb::freeObjectBlock(mSlots, static_cast<std::size_t>(mCapacity) * sizeof(std::uint64_t));
        mSlots = nullptr;
        mCapacity = 0;
    }
    /// An array of zeros for the present keys, with room for at least `slots`.
    void makeArray(int slots)
    {
        const int capacity = slots < kFirstCapacity ? kFirstCapacity : slots;
        mSlots = newArray(capacity);
        mCapacity = static_cast<std::uint8_t>(capacity);
        std::memset(mSlots, 0, static_cast<std::size_t>(capacity) * sizeof(std::uint64_t));
    }
    void copySlots(const OptionalSlots& other)
    {
        const int n = other.mSlots ? other.count() : 0;
        // An array of the same size is written over in place.
        if (mCapacity != n) {
            if (mSlots)
                freeArray();
            if (n == 0)
                return;
            mSlots = newArray(n);
            mCapacity = static_cast<std::uint8_t>(n);
        }
        for (int i = 0; i < n; ++i)
            mSlots[i] = other.mSlots[i];
    }

    // The pointer first, so that the thirteen bytes end in three of padding that a holder's next fields may take
    // (a member marked [[no_unique_address]]).
    std::uint64_t* mSlots = nullptr;
    std::uint32_t mPresent = 0;
    std::uint8_t mCapacity = 0;
};

static_assert(sizeof(OptionalSlots) == 2 * sizeof(void*));

} // namespace kodb

#include "database/entities/optional_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kodb::OptionalSlots;

// The slots must stay in key order whatever order the values arrive and leave in.
TEST(OptionalSlots, KeepsKeyOrderAcrossInsertionsAndRemovals)
{
    OptionalSlots slots;
    EXPECT_FALSE(slots.hasStorage());
    for (int key : {4, 0, 7, 2})
        slots.setRaw(key, 100u + static_cast<unsigned>(key));
    EXPECT_EQ(slots.count(), 4);
    EXPECT_EQ(slots.position(0), 0);
    EXPECT_EQ(slots.position(2), 1);
    EXPECT_EQ(slots.position(3), 2); // an absent key's place
    EXPECT_EQ(slots.position(4), 2);
    EXPECT_EQ(slots.position(7), 3);
    for (int key : {0, 2, 4, 7})
        EXPECT_EQ(slots.raw(key), 100u + static_cast<unsigned>(key));

    slots.setRaw(4, 1); // overwriting keeps the count
    EXPECT_EQ(slots.count(), 4);
    slots.clear(2);
    slots.clear(5); // absent: nothing happens
    EXPECT_EQ(slots.count(), 3);
    EXPECT_EQ(slots.raw(0), 100u);
    EXPECT_EQ(slots.raw(4), 1u);
    EXPECT_EQ(slots.raw(7), 107u);
    EXPECT_EQ(slots.raw(2, 9), 9u);

    for (int key : {0, 4, 7})
        slots.clear(key);
    EXPECT_EQ(slots.count(), 0);
    EXPECT_FALSE(slots.hasStorage());
}

// Three slots live in the first array; past that it grows one at a time and is cut back when half empty. Values
// must survive every move, in place or into a new array.
TEST(OptionalSlots, RoomOfTheArrayFollowsTheStorageRule)
{
    OptionalSlots slots;
    slots.setRaw(6, 6);
    EXPECT_EQ(slots.capacity(), 3);
    slots.setRaw(1, 1);
    slots.setRaw(3, 3);
    EXPECT_EQ(slots.capacity(), 3);
    for (int key : {0, 9, 4, 8})
        slots.setRaw(key, static_cast<unsigned>(key));
    EXPECT_EQ(slots.count(), 7);
    EXPECT_EQ(slots.capacity(), 7);
    for (int key : {0, 9, 3})
        slots.clear(key);
    EXPECT_EQ(slots.capacity(), 7); // four of seven still used
    slots.clear(6);
    EXPECT_EQ(slots.capacity(), 3); // cut to size at half
    for (int key : {1, 4, 8})
        EXPECT_EQ(slots.raw(key, 99), static_cast<unsigned>(key));
    slots.clear(8);
    slots.clear(1);
    EXPECT_EQ(slots.capacity(), 3);
    EXPECT_EQ(slots.raw(4), 4u);
    slots.clear(4);
    EXPECT_FALSE(slots.hasStorage());
    EXPECT_EQ(slots.capacity(), 0);
}

// Zeros are held without an array until a value that is not zero needs one; then they keep their places.
TEST(OptionalSlots, ZerosNeedNoArray)
{
    OptionalSlots slots;
    for (int key : {1, 2, 4})
        slots.setRaw(key, 0);
    EXPECT_EQ(slots.count(), 3);
    EXPECT_FALSE(slots.hasStorage());
    EXPECT_EQ(slots.raw(2, 7), 0u);
    OptionalSlots copy = slots;
    EXPECT_EQ(copy.count(), 3);
    EXPECT_FALSE(copy.hasStorage());
    slots.clear(2);
    EXPECT_FALSE(slots.hasStorage());
    slots.setRaw(3, 33);
    slots.setReal(0, 1.5);
    EXPECT_TRUE(slots.hasStorage());
    EXPECT_EQ(slots.count(), 4);
    EXPECT_EQ(slots.real(0, 0.0), 1.5);
    EXPECT_EQ(slots.raw(1, 9), 0u);
    EXPECT_EQ(slots.raw(3), 33u);
    EXPECT_EQ(slots.raw(4, 9), 0u);
    copy = slots;
    EXPECT_EQ(copy.raw(3), 33u);
    EXPECT_EQ(copy.raw(4, 9), 0u);
}

TEST(OptionalSlots, RealsAtTheirDefaultGiveTheirSlotBack)
{
    struct Case
    {
        double value;
        double absent;
        bool zeroIgnoresSign;
        bool stored;
    };
    const std::vector<Case> cases = {
        {1.0, 1.0, false, false},        {1.0000001, 1.0, false, true}, {0.0, 0.0, true, false},
        {-0.0, 0.0, true, false},        {-0.0, 0.0, false, true},      {2.5, 0.0, true, true},
        {std::nan(""), 0.0, true, true},
    };
    for (const Case& c : cases) {
        OptionalSlots slots;
        slots.setReal(1, 3.0); // a neighbour that must survive
        slots.setRealOrDefault(3, c.value, c.absent, c.zeroIgnoresSign);
        EXPECT_EQ(slots.has(3), c.stored) << c.value;
        EXPECT_EQ(slots.real(1, 0.0), 3.0);
        if (!c.stored) {
            EXPECT_EQ(slots.real(3, c.absent), c.absent);
        }
    }
}

TEST(OptionalSlots, CopiesAreIndependent)
{
    OptionalSlots a;
    a.setReal(0, 2.0);
    a.setReal(5, 4.0);
    OptionalSlots b = a;
    b.clear(0);
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(b.count(), 1);
    EXPECT_EQ(b.real(5, 0.0), 4.0);
    a = b;
    EXPECT_EQ(a.count(), 1);
    EXPECT_FALSE(a.has(0));

    // Over an array of the same size the copy is written in place, and still independent.
    OptionalSlots c;
    c.setRaw(1, 11);
    c.setRaw(2, 22);
    OptionalSlots d;
    d.setRaw(3, 33);
    d.setRaw(4, 44);
    d = c;
    c.setRaw(2, 7);
    EXPECT_EQ(d.raw(1), 11u);
    EXPECT_EQ(d.raw(2), 22u);
    EXPECT_FALSE(d.has(3));
    d = OptionalSlots();
    EXPECT_EQ(d.count(), 0);
    EXPECT_FALSE(d.hasStorage());

    // Three values fill the first array exactly, so a copy of three onto three stays in the array it has.
    OptionalSlots full;
    for (int key = 0; key < 3; ++key)
        full.setRaw(key, 100 + key);
    OptionalSlots over;
    for (int key = 4; key < 7; ++key)
        over.setRaw(key, 200 + key);
    over = full;
    full.setRaw(1, 9);
    ASSERT_EQ(over.count(), 3);
    EXPECT_EQ(over.capacity(), 3);
    for (int key = 0; key < 3; ++key)
        EXPECT_EQ(over.raw(key), 100u + key);
    EXPECT_FALSE(over.has(4));

    // Keys present with zero values hold no array: the copy keeps the keys and gives its own array back.
    OptionalSlots zeros;
    zeros.setRaw(2, 0);
    zeros.setRaw(5, 0);
    over = zeros;
    EXPECT_EQ(over.presentKeys(), (1u << 2) | (1u << 5));
    EXPECT_FALSE(over.hasStorage());
    EXPECT_EQ(over.raw(5), 0u);
    over.setRaw(5, 55);
    EXPECT_EQ(over.raw(5), 55u);
    EXPECT_EQ(over.raw(2), 0u);
    EXPECT_EQ(zeros.raw(5), 0u);
}

} // namespace

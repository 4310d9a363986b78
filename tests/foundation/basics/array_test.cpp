/*
 * Checks how the array picks a new capacity, and what its editing, searching, copying and moving
 * leave behind. The growth cases fill an array to its capacity and force one more element in, so
 * that the physical length shows the rule. The later cases use small arrays whose contents can be
 * followed by hand, including ones that are inserted into or appended to themselves.
 */
#include <kodb/foundation/basics/array.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(KoArray, GrowsByItsRule)
{
    struct Case
    {
        int capacity;
        int grow;
        int expected;
    };
    // Doubling under 64 KiB, then 64 KiB worth of elements, never less than the grow length.
    for (const Case& c : {Case{0, 8, 8}, Case{3, 8, 11}, Case{100, 8, 200}, Case{8192, 8, 16384}, Case{10000, 8, 18192},
                          Case{4, 1000, 1004}}) {
        // The logical length is set to the whole capacity, so the append must grow. With 3 and 8,
        // doubling gives 6 but the grow length gives 11, which wins. With 10000 doubles, 64 KiB
        // adds 8192 elements and gives 18192.
        KoArray<double> array(c.capacity, c.grow);
        array.setLogicalLength(c.capacity);
        array.append(1.0);
        EXPECT_EQ(array.physicalLength(), c.expected) << c.capacity;
        EXPECT_EQ(array.length(), c.capacity + 1);
        EXPECT_EQ(array.last(), 1.0);
    }
    KoArray<std::int32_t> ints(16384, 8);
    ints.setLogicalLength(16385);
    EXPECT_EQ(ints.physicalLength(), 32768);
}

TEST(KoArray, AppendsAMillionWithFewReallocations)
{
    // Growing by a fixed 64 KiB would take some 75 buffers for a million integers and copy quadratically.
    KoArray<std::int32_t> ints;
    KoArray<std::string> texts;
    int buffers = 0;
    const std::int32_t* previous = nullptr;
    for (int i = 0; i < 1000000; ++i) {
        ints.append(i);
        texts.append("x");
        // A changed data pointer counts as a new buffer.
        if (ints.asArrayPtr() != previous) {
            previous = ints.asArrayPtr();
            ++buffers;
        }
    }
    EXPECT_LT(buffers, 30);
    EXPECT_EQ(ints.length(), 1000000);
    EXPECT_EQ(ints[999999], 999999);
    EXPECT_EQ(texts.length(), 1000000);
    // For large arrays the step is half the capacity: 50000 here, well over the 8192 doubles that
    // fit in 64 KiB.
    KoArray<double> large(100000, 8);
    large.setLogicalLength(100001);
    EXPECT_EQ(large.physicalLength(), 150000);
}

TEST(KoArray, LengthsAndRemoval)
{
    KoArray<int> array;
    array.setLogicalLength(-5);
    EXPECT_EQ(array.length(), 0);
    for (int i = 0; i < 6; ++i)
        array.append(i * 10);
    // Index 7 equals the length after the first insertion, so 99 goes to the end.
    array.insertAt(0, -1).insertAt(7, 99);
    // Removing index 3 takes out 20. The range 4 to 5 includes both ends and takes out 40 and 50.
    array.removeAt(3).removeSubArray(4, 5);
    const int expected[] = {-1, 0, 10, 30, 99};
    ASSERT_EQ(array.length(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array[i], expected[i]);
    int index = 123;
    // A failed search leaves the caller's index as it was.
    EXPECT_FALSE(array.find(7, index));
    EXPECT_EQ(index, 123);
    EXPECT_TRUE(array.find(30, index));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(array.find(99), 4);
    // The search starts at index 1 and so misses the -1 at index 0.
    EXPECT_FALSE(array.find(-1, index, 1));
    EXPECT_TRUE(array.contains(99, 4));
    EXPECT_TRUE(array.remove(10));
    EXPECT_FALSE(array.remove(10));
    // A physical length below the logical one cuts elements off.
    array.setPhysicalLength(2);
    EXPECT_EQ(array.length(), 2);
    array.removeAll();
    EXPECT_TRUE(array.isEmpty());
    array.removeAt(0); // nothing to remove
    EXPECT_EQ(array.length(), 0);
}

TEST(KoArray, InsertingAnElementOfItselfSurvivesTheMove)
{
    // Room for one element only, so the insertion below has to replace the buffer.
    KoArray<std::string> texts(1, 1);
    texts.append("first");
    texts.insertAt(0, texts[0]); // the reference dies when the buffer is replaced
    ASSERT_EQ(texts.length(), 2);
    EXPECT_EQ(texts[0], "first");
    EXPECT_EQ(texts[1], "first");
}

TEST(KoArray, AppendingAnArrayTakesExactlyTheRoom)
{
    KoArray<int> full(4, 8);
    full.setLogicalLength(4);
    KoArray<int> more;
    for (int i = 0; i < 3; ++i)
        more.append(i);
    // 4 and 3 elements make exactly 7; the growth rule would have given 12.
    full.append(more);
    EXPECT_EQ(full.physicalLength(), 7);
    EXPECT_EQ(full.length(), 7);
    // Appending to itself must read the 7 old elements while storage changes; element 13 is a copy
    // of element 6.
    full.append(full);
    EXPECT_EQ(full.length(), 14);
    EXPECT_EQ(full[13], 2);
}

TEST(KoArray, CopiesAndMoves)
{
    KoArray<std::string> a;
    a.append("one");
    a.append("two");
    KoArray<std::string> b(a);
    EXPECT_TRUE(a == b);
    // Writing to the copy must leave the source alone.
    b[1] = "deux";
    EXPECT_FALSE(a == b);
    KoArray<std::string>& alias = b;
    b = alias;
    EXPECT_EQ(b.length(), 2);
    KoArray<std::string> c(std::move(b));
    EXPECT_EQ(c[1], "deux");
    EXPECT_EQ(b.length(), 0);
    c.reverse();
    EXPECT_EQ(c[0], "deux");
    a = c;
    EXPECT_EQ(a[1], "one");
}

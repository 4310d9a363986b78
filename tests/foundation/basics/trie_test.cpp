/*
 * Tests a trie over byte labels whose nodes are known by number, from the growing array to the
 * ordered iterator. The base class adds and finds children, KoHsTrie follows whole keys and
 * attaches values to nodes, and the iterator visits those values in key order. Randomized tests
 * use fixed seeds and compare the trie with a std::map that receives the same insertions.
 */
#include <kodb/foundation/basics/trie.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Collects a node's labels in the order the trie links them. Only nodes with children are asked
// for a first label, and a negative label ends the walk, since 0 is a valid one.
std::vector<int> labelsOf(const KoHsTrieBase& trie, std::int32_t node)
{
    std::vector<int> labels;
    if (trie.hasChildren(node)) {
        for (int label = trie.firstLabel(node); label >= 0; label = trie.nextLabel(node, label))
            labels.push_back(label);
    }
    return labels;
}

// Puts the most significant byte first, so that comparing keys byte by byte agrees with comparing
// the numbers. 0x1A2B becomes six zero bytes, then 0x1A and 0x2B.
std::vector<std::uint8_t> bigEndian(std::uint64_t value)
{
    std::vector<std::uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (7 - i)));
    return bytes;
}

} // namespace

TEST(KoHsLargeArray, GrowsByPages)
{
    // The constructor's value is what get returns for an index never set, be it negative, past the
    // end or next to a set one.
    KoHsLargeArray<std::int32_t> array(-7);
    EXPECT_EQ(array.get(5000), -7);
    EXPECT_EQ(array.get(-1), -7);
    array.set(2050, 3);
    EXPECT_EQ(array.get(2050), 3);
    EXPECT_EQ(array.get(2049), -7);
    EXPECT_EQ(array.highestIndex(), 2050);
    KoHsLargeArray<std::int32_t> copy = array;
    EXPECT_EQ(copy.get(2050), 3);
}

TEST(KoHsTrie, AddingChildren)
{
    KoHsTrieBase trie(true);
    const std::int32_t first = trie.addChild(KoHsTrieBase::kRoot, 77);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(trie.highWaterMark(), 258);
    // Adding a label that is already there returns the existing node and counts it as found.
    EXPECT_EQ(trie.addChild(KoHsTrieBase::kRoot, 77), first);
    EXPECT_EQ(trie.statistics().childrenFound, 1);
    EXPECT_EQ(trie.parent(first), KoHsTrieBase::kRoot);

    KoHsTrieBase ring;
    // The labels are added out of order but must be listed in ascending order.
    const std::int32_t five = ring.addChild(0, 5);
    const std::int32_t two = ring.addChild(0, 2);
    const std::int32_t nine = ring.addChild(0, 9);
    EXPECT_EQ(labelsOf(ring, 0), (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(ring.child(0, 5), five);
    EXPECT_EQ(ring.child(0, 2), two);
    EXPECT_EQ(ring.child(0, 9), nine);
    EXPECT_EQ(ring.child(0, 3), KoHsTrieBase::kNone);

    KoHsTrieBase single;
    // Label 0 is an ordinary label and must not be taken for the absence of a child.
    const std::int32_t zero = single.addChild(0, 0);
    EXPECT_EQ(labelsOf(single, 0), std::vector<int>{0});
    EXPECT_EQ(single.child(0, 0), zero);
}

TEST(KoHsTrie, RelocationKeepsEveryNode)
{
    // Children of several nodes compete for the same cells, so bases move; nodes must stay where they were.
    KoHsTrieBase trie;
    std::map<std::pair<std::int32_t, int>, std::int32_t> made;
    std::mt19937 random(7);
    std::vector<std::int32_t> nodes{0};
    for (int i = 0; i < 3000; ++i) {
        // Parents are drawn from all nodes made so far, so the trie grows both wide and deep.
        const std::int32_t parent = nodes[random() % nodes.size()];
        const int label = static_cast<int>(random() % 256);
        const std::int32_t node = trie.addChild(parent, static_cast<std::uint8_t>(label));
        const auto key = std::make_pair(parent, label);
        // A repeated pair of parent and label must give the node it got the first time, even if
        // its siblings were moved since.
        if (made.count(key)) {
            EXPECT_EQ(made[key], node);
        } else {
            made[key] = node;
            nodes.push_back(node);
        }
    }
    std::map<std::int32_t, std::vector<int>> expected;
    for (const auto& [key, node] : made) {
        // Looks up every edge again after the last insertion, which catches nodes lost in a later
        // move. The map sorts by parent and then label, so the expected labels come out ascending.
        EXPECT_EQ(trie.child(key.first, static_cast<std::uint8_t>(key.second)), node);
        expected[key.first].push_back(key.second);
    }
    for (const auto& [parent, labels] : expected)
        EXPECT_EQ(labelsOf(trie, parent), labels) << parent;
    EXPECT_EQ(nodes.size(), made.size() + 1);

    // The root's five children sit in cells 257 to 261; a grandchild then takes cell 263, so the root's sixth
    // child (label 6 at 257 + 6) moves all six to the base 265 above the mark, which rises by 256.
    KoHsTrieBase exact;
    std::int32_t children[5];
    for (int label = 0; label < 5; ++label)
        children[label] = exact.addChild(0, static_cast<std::uint8_t>(label));
    EXPECT_EQ(exact.highWaterMark(), 262);
    // Label 5 in cell 263 means this child has the base 258, one above the root's 257. The cell
    // ranges of different parents overlap.
    const std::int32_t grandchild = exact.addChild(children[0], 5);
    EXPECT_EQ(exact.highWaterMark(), 264);
    const std::int32_t sixth = exact.addChild(0, 6);
    EXPECT_EQ(exact.highWaterMark(), 265 + 256);
    // The cells have moved but the node numbers have not, so numbers returned earlier stay usable.
    for (int label = 0; label < 5; ++label)
        EXPECT_EQ(exact.child(0, static_cast<std::uint8_t>(label)), children[label]);
    EXPECT_EQ(exact.child(0, 6), sixth);
    EXPECT_EQ(exact.child(children[0], 5), grandchild);
    EXPECT_EQ(labelsOf(exact, 0), (std::vector<int>{0, 1, 2, 3, 4, 6}));

    // Five labels or more reserve a whole range above the new base.
    KoHsTrieBase many;
    for (int label = 0; label < 6; ++label)
        (void)many.addChild(0, static_cast<std::uint8_t>(label * 40));
    const std::int32_t before = many.highWaterMark();
    const std::int32_t other = many.addChild(0, 1);
    EXPECT_GE(many.highWaterMark(), before);
    EXPECT_EQ(labelsOf(many, 0), (std::vector<int>{0, 1, 40, 80, 120, 160, 200}));
    EXPECT_EQ(many.child(0, 1), other);
}

TEST(KoHsTrie, InsertsAndFinds)
{
    KoHsTrie<std::uint32_t> handles;
    const auto key = bigEndian(0x1A2B);
    // The result tells whether the key's node was there before: false for the first insertion,
    // true for the second, which replaces 42 with 43.
    EXPECT_FALSE(handles.insert(key.data(), 8, 42));
    EXPECT_TRUE(handles.insert(key.data(), 8, 43));
    std::uint32_t value = 0;
    EXPECT_TRUE(handles.find(key.data(), 8, value));
    EXPECT_EQ(value, 43u);
    const auto absent = bigEndian(0x1A2C);
    EXPECT_FALSE(handles.find(absent.data(), 8, value));
    EXPECT_FALSE(handles.insert(absent.data(), 8, 0));
    EXPECT_FALSE(handles.find(absent.data(), 8, value)); // the default is no value
    EXPECT_FALSE(handles.find(key.data(), 4, value));    // an inner node holds none

    KoHsTrie<std::u16string> names(false, false, u"");
    const std::uint8_t empty = 0;
    // The empty key leads to the root, which exists from the start, so even this first insertion
    // returns true.
    EXPECT_TRUE(names.insert(&empty, 0, u"root"));
    const std::uint8_t ab[] = {'a', 'b'};
    EXPECT_FALSE(names.insert(ab, 2, u"ab"));
    std::u16string text;
    EXPECT_TRUE(names.find(ab, 2, text));
    EXPECT_EQ(text, u"ab");

    KoHsTrie<std::int32_t> numbers;
    // The first number contributes its low byte, 0x05, as a label and is stored whole at that
    // node. The second contributes four labels, lowest byte first: 1, 2, 3, 4.
    const std::int32_t last = numbers.addNumbers(0, 0x105, 0x04030201);
    EXPECT_EQ(numbers.value(last), 0x04030201);
    const std::uint8_t path[] = {0x05, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(numbers.findNode(path, 5), last);
    EXPECT_EQ(numbers.value(numbers.findNode(path, 1)), 0x105);
    // A number stored this way can be read with value, yet hasValue does not report it.
    EXPECT_FALSE(numbers.hasValue(last));
}

TEST(KoHsTrie, IteratesInKeyOrder)
{
    KoHsTrie<std::uint32_t> trie;
    std::map<std::vector<std::uint8_t>, std::uint32_t> expected;
    std::mt19937 random(11);
    // Values start at 1 because 0 is the default and would count as no value. If a random key
    // repeats, the later value wins in both containers.
    for (std::uint32_t i = 1; i <= 500; ++i) {
        const auto key = bigEndian(random() % 100000);
        (void)trie.insert(key.data(), 8, i);
        expected[key] = i;
    }
    KoHsTrieIterator<std::uint32_t> iter(trie);
    auto want = expected.begin();
    // The map orders its byte vectors lexicographically, so both walks can go in step. The
    // assertion stops the test before an end iterator is dereferenced, and the check after the
    // loop finds keys the trie left out.
    for (iter.start(); !iter.done(); iter.next(), ++want) {
        ASSERT_NE(want, expected.end());
        EXPECT_EQ(iter.key(), want->first);
        EXPECT_EQ(iter.value(), want->second);
    }
    EXPECT_EQ(want, expected.end());

    KoHsTrie<std::uint32_t> empty;
    KoHsTrieIterator<std::uint32_t> none(empty);
    // On an empty trie, start must lead straight to done, as there is no value to stand on.
    none.start();
    EXPECT_TRUE(none.done());
}

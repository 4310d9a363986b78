/*
 * Checks the pieces a history is stored with, byte by byte and without any drawing: the run-length
 * coding of 32-bit values, the sparse array, the trie and the text form. Writers send their output
 * to a collector of bytes, which is compared with expected bytes or given to a reader to go the
 * way back. Damaged input is built by hand from the same words and must end in an exception.
 */
#include "formats/history/history_filers.h"
#include "formats/history/large_array.h"
#include "formats/history/save_history.h"
#include "formats/history/trie.h"

#include <kodb/foundation/basics/sha1.h>

#include <gtest/gtest.h>

using namespace kodb::history;

namespace {

/// Collects what a filer writes as bytes: 8-bit values as one byte, 32-bit values as four, little-endian.
class ByteOut : public KoHsOutFiler
{
public:
    std::vector<std::uint8_t> bytes;
    std::uint32_t writeUInt8(std::uint8_t value) override
    {
        bytes.push_back(value);
        return 0;
    }
    std::uint32_t writeInt16(std::int16_t value) override
    {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        return 0;
    }
    std::uint32_t writeInt32(std::int32_t value) override
    {
        // Shifts the unsigned form, so negative values come out as their plain bit pattern: -1
        // gives four bytes FF, and 300 gives 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        return 0;
    }
    // A double leaves no bytes; none of the tests here writes one.
    std::uint32_t writeDouble(double) override { return 0; }
    std::uint32_t writeBytes(const void* data, std::uint32_t length) override
    {
        (void)writeInt32(static_cast<std::int32_t>(length));
        bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(data),
                     static_cast<const std::uint8_t*>(data) + length);
        return 0;
    }
    // The count in front includes the closing zero: a text of two characters gives the count 3,
    // the two characters and a 0, eight bytes in all.
    std::uint32_t writeString(const std::u16string& value) override
    {
        (void)writeInt16(static_cast<std::int16_t>(value.size() + 1));
        for (const char16_t c : value)
            (void)writeInt16(static_cast<std::int16_t>(c));
        return writeInt16(0);
    }
};

std::vector<std::uint8_t> coded(const std::vector<std::int32_t>& values)
{
    ByteOut out;
    KoHsLongRLEOutFiler rle(out);
    rle.enable();
    for (const std::int32_t value : values)
        (void)rle.writeInt32(value);
    // The coder holds back a run until it knows where the run ends, so without this the last run
    // would be missing from the bytes.
    rle.flushAndDisable();
    return out.bytes;
}

// The caller has to say how many values to expect, as this loop does not look for an end in the
// bytes.
std::vector<std::int32_t> decoded(const std::vector<std::uint8_t>& bytes, std::size_t count)
{
    KoHsKoFsReader in(bytes);
    KoHsLongRLEInFiler rle(in);
    rle.enable();
    std::vector<std::int32_t> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(rle.readInt32());
    return values;
}

} // namespace

TEST(HistoryCoding, RunsOfEqualAndConsecutiveValues)
{
    struct Case
    {
        std::vector<std::int32_t> values;
        std::vector<std::uint8_t> bytes;
    };
    // Round brackets matter: this is 300 elements of value 1, while braces would give the two
    // elements 300 and 1.
    const std::vector<std::int32_t> threeHundredOnes(300, 1);
    const Case cases[] = {
        {{5, 5, 5, 5}, {0xA8, 5, 3}},
        {{7, 8, 9}, {0xE8, 7, 2}},
        {{0, 1}, {0xD8, 1}},
        {{300}, {0x48, 0x2C, 0x01, 0, 0}},
        {{0}, {0x58}},
        {threeHundredOnes, {0xA0, 1, 0x2C, 0x01, 0, 0}},
        // An equal run never turns into a consecutive one.
        {{4, 4, 5}, {0xA8, 4, 1, 0x68, 5}},
        {{-1, 7}, {0x48, 0xFF, 0xFF, 0xFF, 0xFF, 0x68, 7}},
    };
    // Each case goes both ways, so a mistake that coder and decoder share still shows against the
    // fixed bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        EXPECT_EQ(coded(c.values), c.bytes);
        EXPECT_EQ(decoded(c.bytes, c.values.size()), c.values);
    }
    // A 64-bit value is two 32-bit values, and joins a run with its neighbours.
    ByteOut out;
    KoHsLongRLEOutFiler rle(out);
    rle.enable();
    (void)rle.writeInt32(0);
    (void)rle.writeInt64(1);
    rle.flushAndDisable();
    // The high half goes first: the coder sees 0, then 0 and 1 from the 64-bit value. The two
    // zeros form one run and the 1 stands alone; with the low half first, 0 and 1 would have
    // joined as consecutive values.
    EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{0x98, 1, 0x68, 1}));
    // Every other write sends the pending run first.
    ByteOut mixed;
    KoHsLongRLEOutFiler around(mixed);
    around.enable();
    (void)around.writeInt32(9);
    (void)around.writeUInt8(0xEE);
    around.flushAndDisable();
    // The 9 was still pending when the byte came and has to land before it, or the reader would
    // meet the values in the wrong order.
    EXPECT_EQ(mixed.bytes, (std::vector<std::uint8_t>{0x68, 9, 0xEE}));
}

TEST(HistoryCoding, LargeArraysAnswerTheirDefault)
{
    KoHsLargeArray<std::int32_t> array(-1);
    // Asking past the end gives the default and allocates nothing; the blocks counted below come
    // from the one write.
    EXPECT_EQ(array.at(5000), -1);
    EXPECT_EQ(array.blockCount(), 0u);
    array.set(5000, 7);
    EXPECT_EQ(array.blockCount(), 5u);
    EXPECT_EQ(array.at(5000), 7);
    EXPECT_EQ(array.at(4999), -1);
    EXPECT_EQ(array.at(-3), -1);
    EXPECT_EQ(array.highestIndex(), 5000);
}

TEST(HistoryCoding, TriesFileBreadthFirstAndIterateInKeyOrder)
{
    KoHsTrie<std::int32_t> one(-1);
    const std::uint8_t key[2] = {4, 9};
    // The result tells whether the key already had a value: false for the new key, true when 78
    // replaces 77.
    EXPECT_FALSE(one.insert(key, 2, 77));
    EXPECT_TRUE(one.insert(key, 2, 78));
    ByteOut out;
    one.write(out);
    // Parameter 8, no parents, the root's value, then per level a count, its label and the child's value.
    std::vector<std::uint8_t> expected = {8, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // Read as two levels: one child, label 4, whose value is the default -1 because no key ends
    // there; then one child, label 9, with 78; then 0 children for that leaf.
    for (const std::int32_t w : {1, 4, -1, 1, 9, 78, 0})
        for (int i = 0; i < 4; ++i)
            expected.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(w) >> (8 * i)));
    EXPECT_EQ(out.bytes, expected);

    KoHsTrie<std::int32_t> handles(-1);
    // Inserted out of order on purpose. The iterator goes by key bytes, and this matches the order
    // of the numbers only because the keys have one length and start with the high byte.
    for (const std::uint64_t handle : {0x300ull, 0x2Aull, 0x1FFFFull, 0x2Bull}) {
        std::uint8_t bytes[8];
        handleKey(handle, bytes);
        (void)handles.insert(bytes, 8, static_cast<std::int32_t>(handle & 0xFF));
    }
    std::vector<std::uint64_t> order;
    for (KoHsTrieIterator<std::int32_t> at(handles); !at.done(); at.next())
        order.push_back(at.keyAsNumber());
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0x2A, 0x2B, 0x300, 0x1FFFF}));

    // Through a file and back: the same keys and values.
    ByteOut filed;
    handles.write(filed);
    KoHsTrie<std::int32_t> read(-1);
    KoHsKoFsReader in(filed.bytes);
    read.read(in);
    std::uint8_t bytes[8];
    handleKey(0x300, bytes);
    ASSERT_NE(read.find(bytes, 8), nullptr);
    // The value kept for 0x300 is its low byte, 0. That differs from the default -1, so it counts
    // as a value and is found.
    EXPECT_EQ(*read.find(bytes, 8), 0);
    handleKey(0x2B, bytes);
    EXPECT_EQ(*read.find(bytes, 8), 0x2B);
}

TEST(HistoryCoding, DamagedTriesAreRefused)
{
    const auto words = [](std::initializer_list<std::int32_t> list) {
        ByteOut out;
        for (const std::int32_t w : list)
            (void)out.writeInt32(w);
        return out.bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // In each case the first word is the root's value and the second its number of children. A
    // label is one byte, so more than 256 children cannot be told apart; the short case promises
    // three and ends after one label.
    const Case cases[] = {
        {"too many children", words({-1, 257})},
        {"negative count", words({-1, -4})},
        {"label outside a byte", words({-1, 1, 256, -1, 0})},
        {"repeated label", words({-1, 2, 5, 5, -1, -1})},
        {"node number 0", words({-1, 1, 5, -1, 0})},
        {"short", words({-1, 3, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The change records keep node numbers: the last case's number 0 is impossible.
        KoHsTrie<std::int32_t> trie(-1, true, true);
        // The header announces node numbers in its last byte, 1 here against 0 in the file above,
        // to match the trie that reads it.
        std::vector<std::uint8_t> framed = {8, 0, 0, 0, 1};
        framed.insert(framed.end(), c.bytes.begin(), c.bytes.end());
        KoHsKoFsReader whole(framed);
        EXPECT_THROW(trie.read(whole), KoHsException);
    }
}

TEST(HistoryCoding, TextDumpReadsBackWordsOfAnyLength)
{
    KoHsSimpleTextFiler out;
    (void)out.writeInt32(-42);
    (void)out.writeInt64(0x123456789ABCDEFll);
    const std::u16string longWord(3000, u'w');
    (void)out.writeString(longWord);
    (void)out.writeUInt8(7);
    // The text has to be read with the same types in the same order as it was written.
    KoHsSimpleTextFiler in(out.text());
    EXPECT_EQ(in.readInt32(), -42);
    EXPECT_EQ(in.readInt64(), 0x123456789ABCDEFll);
    EXPECT_EQ(in.readString(), longWord);
    EXPECT_EQ(in.readUInt8(), 7);
    // Nothing left, or a word that is no number: the scan fails rather than giving a value.
    EXPECT_THROW((void)in.readInt32(), KoHsException);
    KoHsSimpleTextFiler notNumber("seven\n");
    EXPECT_THROW((void)notNumber.readInt32(), KoHsException);
}

// The digests of objects lie under keys of 10 bytes: a second insertion of a key overwrites its digest, and the
// default digest is stored like any other, leaving the key without a value of its own.
TEST(HistoryCoding, DigestsAreKeptAndOverwrittenUnderTheirKeys)
{
    KoHsTrie<SHA1Result> digests;
    const std::uint8_t key[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    SHA1Result first, second;
    // The two digests differ at opposite ends, so an overwrite that copied only part of the 20
    // bytes would show.
    first.bytes[0] = 0xAB;
    second.bytes[19] = 0xCD;
    EXPECT_FALSE(digests.insert(key, 10, first));
    EXPECT_TRUE(digests.insert(key, 10, second));
    ASSERT_NE(digests.find(key, 10), nullptr);
    EXPECT_EQ(*digests.find(key, 10), second);
    EXPECT_TRUE(digests.insert(key, 10, SHA1Result{}));
    EXPECT_EQ(digests.find(key, 10), nullptr);
    // Names the base class because the trie's own find answers with a pointer to the value, null
    // here. The base one gives the node's number, which shows that the key's path is still there.
    const std::int32_t node = digests.KoHsTrieBase::find(key, 10);
    ASSERT_GE(node, 0);
    EXPECT_EQ(digests.value(node), SHA1Result{});
    EXPECT_FALSE(digests.hasValue(node));
}

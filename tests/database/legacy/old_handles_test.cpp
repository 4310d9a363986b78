/*
 * Checks the helpers for eight-byte handles: parsing hex text, testing for null, copying,
 * ordering, translating one handle into another, and coding block structure strings. Handles are
 * plain byte arrays with the most significant byte first, which the parsing and ordering cases
 * both rely on. The tests share no state.
 */
#include <kodb/database/legacy/old_handles.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(OldHandles, TextBecomesRightAlignedBytes)
{
    struct Case
    {
        const char16_t* text;
        int result;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {u" 1F", 1, {0, 0, 0, 0, 0, 0, 0, 0x1F}},
        {u"ABC", 1, {0, 0, 0, 0, 0, 0, 0x0A, 0xBC}},
        {u"abc", 1, {0, 0, 0, 0, 0, 0, 0x0A, 0xBC}},
        {u"", 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {u"FFFFFFFFFFFFFFFF", 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        // Starts as nines so that a byte the parser left unwritten would show: "ABC" must give six
        // zero bytes, then 0x0A and 0xBC.
        KoDbOldHandle handle = {9, 9, 9, 9, 9, 9, 9, 9};
        ASSERT_EQ(aschand(c.text, handle), c.result);
        EXPECT_EQ(std::vector<std::uint8_t>(handle, handle + 8), c.bytes);
    }
    KoDbOldHandle handle = {};
    EXPECT_EQ(aschand(u"12345678901234567", handle), 0); // 17 digits
    EXPECT_EQ(aschand(u"12G", handle), 0);
    KoDbOldHandle zero = {};
    EXPECT_EQ(isnulhnd(zero), 1);
    KoDbOldHandle copy;
    sethandle(copy, zero);
    EXPECT_EQ(isnulhnd(copy), 1);
}

TEST(OldHandles, HandlesOrderByTheirFirstDifferingByte)
{
    struct Case
    {
        KoDbOldHandle a;
        KoDbOldHandle b;
        int order;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 5}, {0, 0, 0, 0, 0, 0, 0, 5}, 0},
        {{1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0xFF}, 1},     // the first byte weighs most
        {{0, 0, 0, 0, 0, 0, 0, 0x7F}, {0, 0, 0, 0, 0, 0, 0, 0x80}, -1}, // bytes compare unsigned
        {{0, 0, 0, 2, 9, 9, 9, 9}, {0, 0, 0, 3, 0, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cmphandle(c.a, c.b), c.order);
        // Swapping the arguments must negate the result exactly, so the values are -1, 0 and 1.
        EXPECT_EQ(cmphandle(c.b, c.a), -c.order);
    }
}

TEST(OldHandles, TranslationKeepsTheFirstOfEachFileHandle)
{
    KoDbOldHandleTranslation table;
    const KoDbOldHandle file = {0, 0, 0, 0, 0, 0, 1, 0x20};
    // Differs from `file` only in the byte before the last; a lookup comparing just the last byte,
    // 0x20, would return 0xA here instead of 0xB.
    const KoDbOldHandle sameBucket = {0, 0, 0, 0, 0, 0, 2, 0x20};
    const KoDbOldHandle a = {0, 0, 0, 0, 0, 0, 0, 0xA};
    const KoDbOldHandle b = {0, 0, 0, 0, 0, 0, 0, 0xB};
    EXPECT_EQ(table.add(file, a), 0);
    // The refused duplicate neither replaces `a` nor counts: the count ends at 2 and `file` still
    // translates to 0xA.
    EXPECT_EQ(table.add(file, b), -1);
    EXPECT_EQ(table.add(sameBucket, b), 0);
    EXPECT_EQ(table.count(), 2);
    KoDbOldHandle out = {};
    ASSERT_EQ(table.translate(file, out), 1);
    EXPECT_EQ(out[7], 0xA);
    ASSERT_EQ(table.translate(sameBucket, out), 1);
    EXPECT_EQ(out[7], 0xB);
    const KoDbOldHandle missing = {0, 0, 0, 0, 0, 0, 3, 0x20};
    EXPECT_EQ(table.translate(missing, out), 0);
}

TEST(OldHandles, BlockStructureCodes)
{
    EXPECT_EQ(str_to_ccode(u"{"), 0);
    EXPECT_EQ(str_to_ccode(u"}"), 1);
    EXPECT_EQ(str_to_ccode(u"{POLY"), 2);
    // Matching is case sensitive, and null gets the same -1 as unknown text.
    EXPECT_EQ(str_to_ccode(u"{poly"), -1);
    EXPECT_EQ(str_to_ccode(nullptr), -1);
}

} // namespace

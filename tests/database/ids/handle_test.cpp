/*
 * Checks that a KoDbHandle, a 64-bit number, survives its conversions to and from UTF-16
 * hexadecimal text, a byte string without leading zeros and a fixed eight-byte form. Where a form
 * can be read back, the test writes it, reads it again and compares. The tests share no state and
 * need no database.
 */
#include <kodb/database/ids/handle.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(Handle, ParsesHexadecimalText)
{
    struct Case
    {
        const char16_t* text;
        std::uint64_t value;
    };
    // Leading blanks are skipped, but a bad character or a trailing blank makes the result 0
    // instead of keeping the digits read so far: "1G" is 0, not 1. Sixteen digits fill the 64
    // bits, and a seventeenth gives 0.
    const Case cases[] = {
        {u"  1F", 0x1F},
        {u"1F ", 0},
        {u"1G", 0},
        {u"", 0},
        {nullptr, 0},
        {u"ffffFFFFffffFFFF", 0xFFFFFFFFFFFFFFFF},
        {u"12345678901234567", 0},
        {u"0", 0},
        {u"aB", 0xAB},
        {u"09afAF", 0x09AFAF},
        // The characters on either side of each run of digits, and wide characters whose low byte is a digit.
        {u"1/", 0},
        {u"1:", 0},
        {u"1@", 0},
        {u"1`", 0},
        {u"1g", 0},
        {u"1\u0131", 0},
        {u"\u0141", 0},
        {u"1\uFF21", 0},
        {u"   ffffFFFFffffFFFF", 0xFFFFFFFFFFFFFFFF},
    };
    for (const Case& c : cases) {
        const std::u16string shown = c.text ? c.text : u"(null)";
        EXPECT_EQ(KoDbHandle(c.text).value(), c.value) << std::string(shown.begin(), shown.end());
    }
}

TEST(Handle, PrintsUpperCaseWithoutLeadingZeros)
{
    char16_t text[KoDbHandle::kTextCapacity];
    KoDbHandle().getIntoAsciiBuffer(text);
    EXPECT_EQ(std::u16string(text), u"0");
    KoDbHandle(0x1F).getIntoAsciiBuffer(text);
    EXPECT_EQ(std::u16string(text), u"1F");
    KoDbHandle(0xFEDCBA9876543210).getIntoAsciiBuffer(text);
    EXPECT_EQ(std::u16string(text), u"FEDCBA9876543210");
    EXPECT_EQ(KoDbHandle(text).value(), 0xFEDCBA9876543210);
}

TEST(Handle, ValueBytesDropLeadingZerosAndRoundTrip)
{
    std::uint8_t length = 99;
    std::uint8_t bytes[8] = {};
    // 0x100000000 needs five bytes, 01 00 00 00 00: zeros after the first significant byte stay.
    KoDbHandle(0x100000000).getValueBytes(length, bytes);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 0);

    KoDbHandle().getValueBytes(length, bytes);
    EXPECT_EQ(length, 0);

    KoDbHandle(0x2A05).getValueBytes(length, bytes);
    ASSERT_EQ(length, 2);
    KoDbHandle back;
    back.setValueBytes(length, bytes);
    EXPECT_EQ(back.value(), 0x2A05u);

    // Nine bytes exceed the handle's eight, and the earlier 0x2A05 gives way to null.
    back.setValueBytes(9, bytes);
    EXPECT_TRUE(back.isNull());
}

TEST(Handle, OldTypeIsMostSignificantFirst)
{
    std::uint8_t bytes[8];
    KoDbHandle(0x0102030405060708).copyToOldType(bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[7], 8);
    KoDbHandle back;
    back.copyFromOldType(bytes);
    EXPECT_EQ(back.value(), 0x0102030405060708u);
}

TEST(Handle, ArithmeticWraps)
{
    KoDbHandle h(~std::uint64_t{0});
    h += KoDbHandle(2);
    EXPECT_EQ(h.value(), 1u);
    EXPECT_EQ((KoDbHandle(0) - KoDbHandle(1)).value(), ~std::uint64_t{0});
    // The low 32 bits alone would order these the other way round.
    EXPECT_LT(KoDbHandle(1), KoDbHandle(0x100000000));
}

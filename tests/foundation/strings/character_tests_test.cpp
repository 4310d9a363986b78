/*
 * Covers the small character and string functions: classes and case, hexadecimal digits, trimming,
 * growing buffers, keyword matching, escapes and text read by code page. Several of them change
 * their arguments in place or hand memory to the caller, so the tests follow pointers, capacities
 * and lengths as well as the text. Successive calls on the same buffer build on each other and
 * cannot be reordered.
 */
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/character_tests.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/interop/guid.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CharacterTests, ClassesAndCase)
{
    // The class functions promise only a nonzero result for yes, so the tests compare with 0 and
    // not with 1.
    EXPECT_NE(koutIsPrint(u' '), 0);
    EXPECT_EQ(koutIsGraph(u' '), 0);
    EXPECT_NE(koutIsGraph(u'!'), 0);
    EXPECT_NE(koutIsUpper(u'\u00C9'), 0);
    EXPECT_NE(koutIsLower(u'\u00E9'), 0);
    // The classes go by Unicode and not by ASCII: this is an Arabic-Indic digit, and the
    // ideographic space and a Chinese character follow below.
    EXPECT_NE(koutIsDigit(u'\u0663'), 0);
    EXPECT_NE(koutIsXDigit(u'f'), 0);
    EXPECT_EQ(koutIsXDigit(u'g'), 0);
    EXPECT_NE(koutIsCntrl(u'\n'), 0);
    EXPECT_NE(koutIsSpace(u'\u3000'), 0);
    EXPECT_NE(koutIsAlpha(u'\u4E2D'), 0);
    EXPECT_NE(koutIsAlNum(u'7'), 0);
    EXPECT_NE(koutIsPunct(u'-'), 0);
    EXPECT_EQ(koutToUpper(u'\u00E9'), u'\u00C9');
    EXPECT_EQ(koutToLower(u'\u0416'), u'\u0436');
    EXPECT_EQ(koutXStrLength(u"abc"), 3);
    EXPECT_EQ(koutXStrLength(nullptr), 0);
    EXPECT_TRUE(kodb::isWordCharacter(u'a'));
    EXPECT_TRUE(kodb::isWordCharacter(u'\''));
    EXPECT_FALSE(kodb::isWordCharacter(u'7'));
    EXPECT_FALSE(kodb::isWordCharacter(u'['));
}

TEST(CharacterTests, HexDigitsAndIdentifiers)
{
    std::int32_t value = -1;
    EXPECT_TRUE(kodb::hexDigitValue(u'b', value));
    EXPECT_EQ(value, 11);
    EXPECT_FALSE(kodb::hexDigitValue(u'g', value));
    // The unchecked form simply counts on past f, so callers must know already that the character
    // is a hexadecimal digit.
    EXPECT_EQ(kodb::hexDigitValueUnchecked(u'g'), 16);
    std::uint8_t byte = 0;
    // The digit is shifted and combined with the bits already there: A shifted by 4 is 0xA0, and 5
    // makes it 0xA5. The target therefore has to start at 0.
    EXPECT_TRUE(kodb::orHexDigit(u'A', byte, 4));
    EXPECT_TRUE(kodb::orHexDigit(u'5', byte, 0));
    EXPECT_EQ(byte, 0xA5);
    std::uint16_t word = 0;
    EXPECT_FALSE(kodb::orHexDigit(u'x', word, 12));
    EXPECT_EQ(word, 0);

    kodb::platform::Guid guid;
    guid.data1 = 0x12AB;
    guid.data2 = 0xC;
    guid.data3 = 0xFFFF;
    guid.data4 = {1, 2, 3, 4, 5, 6, 7, 0xEE};
    // Fields are padded with zeros to their full width, so 0xC becomes 000c, and the first two
    // bytes of data4 form a group of their own.
    EXPECT_EQ(kodb::registryGuidText(guid), u"{000012ab-000c-ffff-0102-0304050607ee}");
}

TEST(CharacterTests, TidyingAndKeeping)
{
    // A writable array, because the trimming happens in place; the blank between a and b stays.
    char16_t text[] = u"  a b \t";
    koutTrimWhiteSpace(text);
    EXPECT_EQ(std::u16string(text), u"a b");
    koutTrimWhiteSpace(nullptr);

    char16_t* buffer = nullptr;
    std::int32_t capacity = -1;
    char16_t* first = xstring_save_ex(u"ab", &buffer, &capacity);
    // The capacity counts the terminator: two characters need 3 places, and the longer text below
    // needs 11 + 1 = 12.
    EXPECT_EQ(capacity, 3);
    EXPECT_EQ(xstring_save_ex(u"a", &buffer, &capacity), first); // fits: kept
    EXPECT_EQ(std::u16string(buffer), u"a");
    xstring_save_ex(u"longer text", &buffer, &capacity);
    EXPECT_EQ(capacity, 12);
    EXPECT_EQ(std::u16string(buffer), u"longer text");
    // Saving the buffer into itself must return the same pointer, not a copy of memory given up on
    // the way.
    EXPECT_EQ(xstring_save_ex(buffer, &buffer, &capacity), buffer);
    // A null source resets pointer and capacity, which also leaves the test nothing to delete.
    EXPECT_EQ(xstring_save_ex(nullptr, &buffer, &capacity), nullptr);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(capacity, 0);
}

TEST(CharacterTests, EscapesAndKeywords)
{
    // The form is a backslash, u or U, a plus sign and four hexadecimal digits. A missing plus, a
    // wrong digit, too few digits or bytes above 0x7F are refused.
    EXPECT_TRUE(isVUD("\\u+00aF"));
    EXPECT_FALSE(isVUD("\\U00AF"));
    EXPECT_FALSE(isVUD("\\U+00G0"));
    EXPECT_FALSE(isVUD("\\U+00"));
    EXPECT_FALSE(isVUD("\\U+00\xC1\xC1"));

    // The capitals of the keyword are the shortest input allowed: ENDpoint needs at least "end",
    // in either case, and input beyond the minimum must go on matching.
    EXPECT_TRUE(matchKeyword(u"ENDpoint", u"end"));
    EXPECT_TRUE(matchKeyword(u"ENDpoint", u"ENDPO"));
    EXPECT_FALSE(matchKeyword(u"ENDpoint", u"en"));
    EXPECT_FALSE(matchKeyword(u"ENDpoint", u"endpoints"));
    EXPECT_TRUE(matchKeyword(u"NEA", u"nea"));
    EXPECT_FALSE(matchKeyword(u"NEA", u"ne"));
    EXPECT_TRUE(matchKeyword(u"_Center", u"_c"));
    // A keyword without capitals demands nothing, so even empty input matches it.
    EXPECT_TRUE(matchKeyword(u"center", u""));
    EXPECT_FALSE(matchKeyword(u"Center", u""));
    EXPECT_TRUE(matchKeyword(u"", u""));
    EXPECT_TRUE(matchKeyword(u"MIDpoint", u"midP"));

    // Eight characters and the terminator: the prefix \M+, the index digit 5 for code page 936 and
    // four hexadecimal digits for the two bytes.
    char escape[9];
    ASSERT_TRUE(kodb::multibyteEscape(u'\u4E2D', escape, 936));
    EXPECT_STREQ(escape, "\\M+5D6D0");
    EXPECT_FALSE(kodb::multibyteEscape(u'\u4E2D', escape, 1252));
    // The index comes from the escape itself or, as in the next call, from double-byte text in the
    // given code page. Plain ASCII needs none and gives 0.
    EXPECT_EQ(kodb::escapeIndexNeeded("ab\\M+182A0", 1252), 1);
    EXPECT_EQ(kodb::escapeIndexNeeded("ab\xA4\xA4", 950), 2);
    EXPECT_EQ(kodb::escapeIndexNeeded("plain", 932), 0);
    EXPECT_TRUE(kodb::needsCodePage(u"x\u3042", 2, 932));
    EXPECT_FALSE(kodb::needsCodePage(u"x\u00E9", 2, 932));
    EXPECT_EQ(kodb::codePageOfEscapeIndex(3), 949u);
    EXPECT_EQ(kodb::codePageOfEscapeIndex(6), 0u);

    char16_t path[261];
    // The path buffer takes 260 characters and a terminator, so 261 characters are refused and 260
    // pass.
    const std::u16string tooLong(261, u'p');
    EXPECT_EQ(kodb::copyPathText(path, tooLong.c_str()), nullptr);
    EXPECT_NE(kodb::copyPathText(path, tooLong.substr(1).c_str()), nullptr);
    EXPECT_EQ(std::u16string(kodb::upperPathText(path)), std::u16string(260, u'P'));
    char16_t name[64];
    EXPECT_EQ(kodb::copyNameText(name, nullptr), nullptr);

    std::int32_t length = 0;
    char16_t* text = nullptr;
    rvxstring1(length, text, 22, 4, "a\x82\xA0z");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"a\u3042z");
    // The length goes in as bytes and comes out as characters: 0x82 0xA0 is one character, so 4
    // becomes 3.
    EXPECT_EQ(length, 3);
    // The text was allocated for the caller, who has to delete it as an array.
    delete[] text;
    // Bytes that begin with a zero give no text, and the length stays at 5.
    rvxstring1(length, text, 30, 5, "\0abcd");
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 5);
}

} // namespace

namespace {

TEST(CharacterTests, NormalisesACallersString)
{
    char16_t* text = nullptr;
    // A null pointer is accepted and replaced by an allocated empty string.
    ASSERT_EQ(koutXStrNormalize(text, true), Tarn::eOk);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"");
    const char16_t source[] = u"la\\U+00e9x";
    ASSERT_EQ(koutUpdString(source, text), Tarn::eOk);
    // Resolves the \U+00e9 escape and keeps the case; with true, as in the call below, the text is
    // also put in capitals.
    ASSERT_EQ(koutXStrNormalize(text, false), Tarn::eOk);
    EXPECT_EQ(std::u16string(text), u"la\u00E9x");
    ASSERT_EQ(koutXStrNormalize(text, true), Tarn::eOk);
    EXPECT_EQ(std::u16string(text), u"LA\u00C9X");
    void* buffer = text;
    // The string came from the library, so it goes back through koutDelBuffer and not through
    // delete.
    koutDelBuffer(buffer);
}

} // namespace

/*
 * Checks KoString's two text forms, its storage at the inline limits, comparison, search, number
 * parsing, formatting, resource loading and trimming. Results are mostly read back through wide(),
 * which copies the text into a std::u16string so that gtest compares contents and not addresses.
 * KoStringImp is used where the public calls do not reach: to hand over a malloc'ed block and to
 * ask which form a string holds. The tests share no fixture, and each builds its own strings.
 */
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/modules/module.h>

#include "foundation/strings/ko_string_imp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

std::u16string wide(const KoString& s)
{
    return s.kwszPtr();
}

TEST(KoString, KeepsBothFormsOnceConverted)
{
    KoString s(u"\u4E2D");
    // The multibyte page in force has no place for U+4E2D, so it is spelled as a seven-byte
    // escape. The later lines need a page such as 1252, in which byte E9 is U+00E9.
    EXPECT_STREQ(s.kszPtr(), "\\U+4E2D");
    const char16_t* before = s.kwszPtr();
    // Both arguments are plain pointers, so this compares addresses: asking again must not build a
    // new buffer, or a pointer handed out earlier would go stale.
    EXPECT_EQ(s.kszPtr(), s.kszPtr());
    EXPECT_EQ(s.kwszPtr(), before);

    KoString back("\\U+4E2D");
    EXPECT_EQ(wide(back), u"\u4E2D");
    // The length counts decoded characters: seven bytes of escape are one character.
    EXPECT_EQ(back.length(), 1);

    KoString latin(u"caf\u00E9");
    EXPECT_STREQ(latin.kszPtr(), "caf\xE9");
    KoString narrow("caf\xE9");
    EXPECT_EQ(wide(narrow), u"caf\u00E9");
}

TEST(KoString, InlineAndHeapLimits)
{
    // Texts on both sides of the inline limits survive copies and appends unchanged.
    for (const char16_t* text : {u"abcdef", u"abcdefg", u"", u"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"}) {
        // Six units and a terminator take 14 bytes and seven take 16, so the first two texts lie
        // on either side of a limit. The narrow pair further down does the same with 15 and 16
        // bytes.
        KoString s(text);
        KoString copy(s);
        EXPECT_EQ(wide(copy), text);
        EXPECT_EQ(copy.isEmpty(), *text == 0);
    }
    for (const char* text : {"abcdefghijklmn", "abcdefghijklmno"}) {
        KoString s(text);
        EXPECT_STREQ(KoString(s).kszPtr(), text);
    }
    KoString s(u"abcde");
    // Five units grow to six and then to eight, so the second append has to carry the text over
    // the limit.
    s.append("x");
    EXPECT_EQ(wide(s), u"abcdex");
    s.append("yz");
    EXPECT_EQ(wide(s), u"abcdexyz");
    KoString mb("abc");
    mb.append("\xE9");
    // Appending wide text to multibyte text joins two forms, and byte E9 must come out as U+00E9
    // and not be copied as it stands.
    mb.append(u"\u4E2D");
    EXPECT_EQ(wide(mb), u"abc\u00E9\u4E2D");
    KoString widened(u"\u4E2D");
    widened.append("\xE9!");
    EXPECT_EQ(wide(widened), u"\u4E2D\u00E9!");
    EXPECT_STREQ(widened.kszPtr(), "\\U+4E2D\xE9!");
    KoString self(u"ab");
    // The source is the string being changed. The second call sees the already doubled text, so
    // the length goes from 2 to 4 to 8.
    self.append(self).append(self);
    EXPECT_EQ(wide(self), u"abababab");
    // The new text lies inside the string's own storage, so that storage must not be released or
    // overwritten before the text has been taken from it.
    self.assign(self.kwszPtr() + 2);
    EXPECT_EQ(wide(self), u"ababab");
    EXPECT_EQ(wide(KoString(u"b").precat(u"a").concat('c')), u"abc");
}

// A block of std::malloc's taken as the string's own text reads as a copy of it would, on both sides of the inline
// limit, replaces what the string held, and behaves like any other string after.
TEST(KoString, TakesAMallocedTextAsItsOwn)
{
    // Allocates the text and its terminator with malloc. The test never frees the block, because
    // ownership passes to the string in adoptUC.
    const auto taken = [](const std::u16string& text) {
        auto* block = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
        std::copy(text.begin(), text.end(), block);
        block[text.size()] = 0;
        return block;
    };
    for (const char16_t* text :
         {u"", u"abcdef", u"abcdefg", u"Living room\\P24 m", u"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"}) {
        KoString s(u"what it held before, long enough for the heap");
        KoStringImp::adoptUC(s, taken(text));
        EXPECT_EQ(wide(s), text);
        EXPECT_EQ(s.isEmpty(), *text == 0);
        EXPECT_EQ(s, KoString(text));
        // The copy is made before the append, so it shows that changing s leaves a string copied
        // from it untouched.
        KoString copy(s);
        s.append(u"!");
        EXPECT_EQ(wide(s), std::u16string(text) + u"!");
        EXPECT_EQ(wide(copy), text);
    }
    KoString none(u"held");
    // A null block leaves the string empty and does not keep the old text.
    KoStringImp::adoptUC(none, nullptr);
    EXPECT_TRUE(none.isEmpty());
}

TEST(KoString, Comparisons)
{
    // compare accepts both narrow and wide pointers, so the cast says which one is meant. Null
    // counts as an empty text.
    EXPECT_EQ(KoString().compare(static_cast<const char16_t*>(nullptr)), 0);
    EXPECT_EQ(KoString(u"a").compare(static_cast<const char16_t*>(nullptr)), 1);
    EXPECT_EQ(KoString().compare(u"a"), -1);
    EXPECT_EQ(KoString(u"abc").compareNoCase(u"ABD"), -1);
    EXPECT_EQ(KoString(u"abc").compareNoCase("ABC"), 0);
    EXPECT_EQ(KoString("abc").compare(KoString(u"abd")), -1);
    EXPECT_EQ(KoString(u"abd").compare(KoString("abc")), 1);
    EXPECT_EQ(KoString("abc").compare("abc"), 0);
    // Folding to upper case puts the underscore after the letters.
    EXPECT_EQ(KoString(u"_").compareNoCase(u"a"), 1);
    // An escape in the multibyte text is the character it stands for.
    EXPECT_EQ(KoString(u"x\u4E2D").compare("x\\U+4E2D"), 0);
    EXPECT_EQ(KoString(u"\u00E9").compareNoCase(u"\u00C9"), 0);
    EXPECT_NE(KoString(u"\u00E9").compare(u"\u00C9"), 0);

    // match returns how many leading characters agree, so a full match returns the length, as in
    // the third case.
    EXPECT_EQ(KoString(u"abcd").match(u"abXd"), 2);
    EXPECT_EQ(KoString("abcd").matchNoCase(u"ABxd"), 2);
    EXPECT_EQ(KoString("abcd").match("abcd"), 4);
    EXPECT_EQ(KoString().match(u"a"), 0);
}

TEST(KoString, SearchAndSubstrings)
{
    KoString s(u"abcabc");
    // Searching for the zero character finds the terminator, whose index is the length.
    EXPECT_EQ(s.find(u'\0'), 6);
    EXPECT_EQ(KoString().find(u'a'), -1);
    EXPECT_EQ(s.find(u'c'), 2);
    EXPECT_EQ(s.findRev(u'c'), 5);
    EXPECT_EQ(s.find(u"ca"), 2);
    // An ASCII text sought in a wide one keeps its own form.
    const KoString ab("ab");
    EXPECT_EQ(s.findRev(ab), 3);
    EXPECT_EQ(s.find(ab), 0);
    // The b at 1 and the b at 4 each start a match that fails on the next character.
    EXPECT_EQ(s.find(KoString("bd")), -1);
    EXPECT_TRUE(KoStringImp::holdsMB(ab));
    EXPECT_EQ(s.find(u"x"), -1);
    EXPECT_EQ(s.findOneOf(u"xc"), 2);
    EXPECT_EQ(s.findOneOfRev(u"ab"), 4);
    EXPECT_EQ(s.findOneOf(u""), -1);
    // The earliest position in the string decides, not the order of the set: b at 1 comes before c
    // at 2.
    EXPECT_EQ(FindOneOf(s, "cb"), 1);
    // Multibyte text is searched by bytes: the escape is seven of them.
    KoString mb("\\U+4E2Dx");
    EXPECT_EQ(mb.find(u'x'), 7);

    KoString abc(u"abc");
    // Out-of-range arguments are clamped: more characters than there are gives the whole text, a
    // negative start counts as 0, and a count of -1 runs to the end.
    EXPECT_EQ(wide(abc.substrRev(10)), u"abc");
    EXPECT_EQ(wide(abc.substr(-5, 2)), u"ab");
    EXPECT_EQ(wide(abc.substr(1, -1)), u"bc");
    EXPECT_EQ(wide(abc.substrRev(2)), u"bc");
    EXPECT_TRUE(abc.substr(5, 1).isEmpty());
    EXPECT_STREQ(KoString("hello").substr(1, 3).kszPtr(), "ell");
}

TEST(KoString, Numbers)
{
    EXPECT_EQ(KoString(u"-12").asDeci(), -12);
    EXPECT_EQ(KoString("ff").asUHex(), 255u);
    // A trailing character spoils the whole number. Without a flag the error reads as 0, which a
    // caller cannot tell from a real zero.
    EXPECT_EQ(KoString(u"12x").asDeci(), 0);
    EXPECT_EQ(KoString(u"12x").asDeci(KoString::kMinusOneOnError), -1);
    EXPECT_EQ(KoString(u"4294967295").asUDeci(), 4294967295u);
    // The value is 2 to the power of 32, one more than 32 bits hold.
    EXPECT_EQ(KoString(u"4294967296").asDeci(KoString::kMinusOneOnError), -1);
    EXPECT_EQ(KoString().asDeci(KoString::kMinusOneOnError), 0);
    EXPECT_EQ(KoString().asDeci(KoString::kMinusOneOnError | KoString::kEmptyIsError), -1);
    EXPECT_EQ(KoString(u"-").asDeci(KoString::kMinusOneOnError), -1);
    EXPECT_EQ(KoString(u"18446744073709551615").asUDeci64(), ~std::uint64_t{0});
    // The error value -1 has the same bits as the largest 64-bit number, so this result equals
    // that of the valid text above.
    EXPECT_EQ(KoString(u"18446744073709551616").asUDeci64(KoString::kMinusOneOnError), ~std::uint64_t{0});
    EXPECT_EQ(KoString(u"-1f").asHex64(), -31);
    EXPECT_EQ(KoString(u"\u0663").asDeci(), 3); // digits of any script
    try {
        (void)KoString(u"99999999999").asUDeci(KoString::kThrowOnError);
        FAIL() << "no overflow reported";
    } catch (const KoStringParseError& e) {
        EXPECT_STREQ(e.text, "Overflow While Parsing KoString");
    }

    EXPECT_EQ(wide(KoString(KoString::kSigned, static_cast<std::uint32_t>(-42))), u"-42");
    EXPECT_EQ(wide(KoString(KoString::kUnsigned, 0xFFFFFFFFu)), u"4294967295");
    EXPECT_EQ(wide(KoString(KoString::kHex, 0x1Fu)), u"1f");
    EXPECT_EQ(wide(KoString(0x400 | KoString::kHex, 0u)), u"0");
    EXPECT_TRUE(KoString(7, 5u).isEmpty());

    EXPECT_EQ(wide(KoString(KoDbHandle(0x1F))), u"1f");
    EXPECT_EQ(wide(KoString(KoDbHandle(0))), u"0");
    KoString handle;
    handle.assign(KoDbHandle(0xFEDCBA9876543210ull));
    EXPECT_EQ(wide(handle), u"fedcba9876543210");
    // The top bit is set and all sixteen digits are in use, so the way back must parse the value
    // as unsigned.
    EXPECT_EQ(handle.asKoDbHandle().value(), 0xFEDCBA9876543210ull);
}

TEST(KoString, Formatting)
{
    KoString s("old");
    s.format(u"%s=%d %.2f", u"width", 12, 0.5);
    EXPECT_EQ(wide(s), u"width=12 0.50");
    s.format(nullptr);
    EXPECT_TRUE(s.isEmpty());
    // 300 characters and two brackets make 302, which shows that a long result is not cut.
    const std::u16string longText(300, u'x');
    s.format(u"[%s]", longText.c_str());
    EXPECT_EQ(s.length(), 302);
}

TEST(KoString, Resources)
{
    KoString s(u"kept");
    // A failed load returns false and leaves the old text in place, here and for the module
    // overloads below.
    EXPECT_FALSE(s.loadString(4000000000u));
    EXPECT_EQ(wide(s), u"kept");
    ASSERT_TRUE(s.loadString(9169));
    EXPECT_NE(s.find(u"%d"), -1);
    EXPECT_FALSE(KoString(KoString::kResource, 9169u).isEmpty());
    EXPECT_FALSE(loadResourceString(9169).isEmpty());

    kodb::platform::Module language;
    ASSERT_EQ(language.load(u"kodb17enures.dll"), kodb::platform::SystemError::success);
    EXPECT_EQ(wide(KoString(&language, 9169)), wide(loadResourceString(9169)));
    KoString fromModule(u"kept");
    EXPECT_FALSE(fromModule.loadString(&language, 4000000000u));
    EXPECT_FALSE(fromModule.loadString(nullptr, 9169));
    // A module that has loaded nothing is refused just as a null pointer is.
    const kodb::platform::Module none;
    EXPECT_FALSE(fromModule.loadString(&none, 9169));
    EXPECT_EQ(wide(fromModule), u"kept");
    EXPECT_TRUE(loadResourceString(4000000000u).isEmpty());
}

TEST(KoString, Trimming)
{
    KoString s(u"  a b  ");
    TrimString(s);
    EXPECT_EQ(wide(s), u"a b");
    KoString blank(u"   ");
    TrimString(blank);
    EXPECT_TRUE(wide(blank).empty());
    KoString right(u" x ");
    TrimRightString(right);
    EXPECT_EQ(wide(right), u" x");
    // This returns true for equal texts, the reverse of compareNoCase, which returns 0 for them.
    EXPECT_TRUE(compareNoCaseKoString(KoString(u"Layer"), KoString("LAYER")));
}

} // namespace

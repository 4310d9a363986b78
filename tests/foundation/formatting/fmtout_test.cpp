#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/formatting/fmtout.h>

#include "foundation/formatting/fixed_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

template <typename... Args>
std::u16string fmt(const char16_t* format, Args... args)
{
    char16_t buffer[512];
    const std::int32_t count = asprintf(buffer, format, args...);
    EXPECT_EQ(count, static_cast<std::int32_t>(std::u16string(buffer).size()));
    return buffer;
}

TEST(FormattedOutput, Reals)
{
    EXPECT_EQ(fmt(u"%5.2f", -0.001), u" 0.00");
    EXPECT_EQ(fmt(u"%+.1f", 2.25), u"+2.3");
    EXPECT_EQ(fmt(u"%+d", 5), u"5");
    EXPECT_EQ(fmt(u"%e", 0.0), u"0.000000E+000");
    EXPECT_EQ(fmt(u"%e", 15.0), u"1.500000E+001");
    EXPECT_EQ(fmt(u"%.2e", 123456.0), u"1.23E+005");
    EXPECT_EQ(fmt(u"%.2e", 1e-123), u"1.00E-123");
    EXPECT_EQ(fmt(u"%g", 3.14159), u"3.141590");
    EXPECT_EQ(fmt(u"%g", 123456.0), u"1.234560E+005");
    EXPECT_EQ(fmt(u"%g", 0.0001), u"0.000100");
    EXPECT_EQ(fmt(u"%.10f", 123456789.0), u"123456789.0000000");
    EXPECT_EQ(fmt(u"%.3f", 1234567890123456.0), u"1234567890123456");
    EXPECT_EQ(fmt(u"%.0f", 2.5), u"3");
    EXPECT_EQ(fmt(u"%f", 1.0), u"1.000000");
    EXPECT_EQ(fmt(u"%.2f", 0.005), u"0.01");
    EXPECT_EQ(fmt(u"%.4f", 0.000123), u"0.0001");
    EXPECT_EQ(fmt(u"%.15f", 0.1), u"0.100000000000000");
}

// The fixed-point text made without a format is the engine's "%.*f", also at the precisions it bounds and past the
// length of its scratch.
TEST(FormattedOutput, FixedTextIsTheFormatsText)
{
    struct Case
    {
        double value;
        int precision;
    };
    for (const Case c :
         {Case{10.0, 4}, Case{-0.001, 2}, Case{2.5, 0}, Case{0.005, 2}, Case{-12.3456, 3}, Case{1234567890123456.0, 3},
          Case{1e20, 2}, Case{1e130, 4}, Case{0.1, 15}, Case{1.0, 200}, Case{3.25, -1}, Case{0.0, 6}, Case{-0.0, 1}}) {
        SCOPED_TRACE(std::to_string(c.value) + " " + std::to_string(c.precision));
        EXPECT_EQ(kodb::fixedText(c.value, c.precision), fmt(u"%.*f", c.precision, c.value));
    }
}

// Infinities and values that are no number have texts of their own in every notation, and a width pads them as it
// pads digits.
TEST(FormattedOutput, InfinitiesAndValuesThatAreNoNumberHaveTextsOfTheirOwn)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    ASSERT_EQ(kodb::fixedText(nan, 3), u"nan");
    ASSERT_EQ(kodb::fixedText(inf, 3), u"inf");
    EXPECT_EQ(kodb::fixedText(-inf, 0), u"-inf");
    EXPECT_EQ(fmt(u"%e|%g|%f", nan, nan, -nan), u"nan|nan|nan");
    EXPECT_EQ(fmt(u"%e|%g|%+f|%+e", inf, -inf, inf, inf), u"inf|-inf|+inf|inf");
    EXPECT_EQ(fmt(u"%6.2f|%-5g|", inf, nan), u"   inf|nan  |");
}

TEST(FormattedOutput, IntegersAndTexts)
{
    EXPECT_EQ(fmt(u"%x", 255), u"FF");
    EXPECT_EQ(fmt(u"%x", -1), u"FFFFFFFFFFFFFFFF");
    EXPECT_EQ(fmt(u"%05d", -42), u"-0042");
    EXPECT_EQ(fmt(u"%-5d|", 7), u"7    |");
    EXPECT_EQ(fmt(u"%.2d", 5), u"0.05");
    EXPECT_EQ(fmt(u"%.2d", 12345), u"123.45");
    EXPECT_EQ(fmt(u"%.3d", -7), u"-0.007");
    EXPECT_EQ(fmt(u"%.0d", 123), u"123.");
    EXPECT_EQ(fmt(u"%b %o", 5, 8), u"101 10");
    EXPECT_EQ(fmt(u"%I64d", std::int64_t{-1234567890123}), u"-1234567890123");
    EXPECT_EQ(fmt(u"%3s|", static_cast<const char16_t*>(nullptr)), u"   |");
    EXPECT_EQ(fmt(u"%.2s", u"abc"), u"ab");
    EXPECT_EQ(fmt(u"%c", static_cast<int>(u'\u4E2D')), u"\u4E2D");
    EXPECT_EQ(fmt(u"100%%"), u"100%");
    EXPECT_EQ(fmt(u"% d"), u" d");
    EXPECT_EQ(fmt(u"%E"), u"E");
    EXPECT_EQ(fmt(u"%2$s %1$s", u"a", u"b"), u"b a");
    EXPECT_EQ(fmt(u"%*d", 4, 7), u"   7");
    EXPECT_EQ(fmt(u"%40d", 1).size(), 40u);
}

TEST(FormattedOutput, BoundedStore)
{
    char16_t buffer[4];
    EXPECT_EQ(asprintf_s(buffer, 4, u"ab%s", u"cde"), -1);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(asprintf_s(buffer, 4, u"%d", 123), 3);
    EXPECT_EQ(std::u16string(buffer), u"123");
}

TEST(FormattedOutput, TextBuffers)
{
    char16_t* slot = nullptr;
    char16_t* first = strsave(u"hello", &slot);
    EXPECT_EQ(std::u16string(slot), u"hello");
    EXPECT_EQ(strsave(u"help", &slot), first); // reused: shorter by less than 16
    EXPECT_EQ(std::u16string(slot), u"help");
    strsave(u"a much longer text than before", &slot);
    EXPECT_EQ(std::u16string(slot), u"a much longer text than before");
    EXPECT_EQ(strsave(nullptr, &slot), nullptr);
    EXPECT_EQ(slot, nullptr);
    char16_t target[4];
    EXPECT_EQ(std::u16string(astrncpy(target, u"abcdef", 3)), u"abc");
    EXPECT_EQ(std::u16string(astrncpy(target, nullptr, 3)), u"");
    EXPECT_EQ(GetLastCharacter(u"xyz"), u'z');
    EXPECT_EQ(GetLastCharacter(u""), 0);
}

TEST(FormattedInput, Integers)
{
    std::int32_t value = -1;
    EXPECT_EQ(asscanf(u"0x1F", u"%i", &value), 1);
    EXPECT_EQ(value, 31);
    EXPECT_EQ(asscanf(u"017", u"%i", &value), 1);
    EXPECT_EQ(value, 15);
    char16_t rest = 0;
    EXPECT_EQ(asscanf(u"0xZ", u"%x%c", &value, &rest), 2);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(rest, u'x');
    EXPECT_EQ(asscanf(u"", u"%d", &value), -1);
    EXPECT_EQ(asscanf(u"   ", u"%d", &value), -1);
    EXPECT_EQ(asscanf(u"abc", u"%d", &value), 0);
    EXPECT_EQ(asscanf(u"-12 +5", u"%d %d", &value, &value), 2);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(asscanf(u"- 5", u"%d", &value), 0);
    std::int16_t small = 0;
    std::int64_t big = 0;
    EXPECT_EQ(asscanf(u"7 9000000000", u"%hd %I64d", &small, &big), 2);
    EXPECT_EQ(small, 7);
    EXPECT_EQ(big, 9000000000);
    char16_t word[8];
    std::int32_t consumed = 0;
    EXPECT_EQ(asscanf(u" ab cd", u"%s%n", word, &consumed), 1);
    EXPECT_EQ(std::u16string(word), u"ab");
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(asscanf(u"abcdefgh", u"%3s", word), 1);
    EXPECT_EQ(std::u16string(word), u"abc");
}

// Suppressed conversions read without storing or counting, literals and %% must match, %c takes its width of
// characters, blanks included, and the bases read their own digits.
TEST(FormattedInput, SuppressionLiteralsCharactersAndBases)
{
    std::int32_t first = 0, second = 0;
    EXPECT_EQ(asscanf(u"1 2 3", u"%*d %d %d", &first, &second), 2);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(asscanf(u"a=7,8", u" a = %d , %d", &first, &second), 2);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 8);
    EXPECT_EQ(asscanf(u"a:7", u"a=%d", &first), 0);
    EXPECT_EQ(asscanf(u"a", u"a=%d", &first), 0);
    EXPECT_EQ(asscanf(u"  ", u"a=%d", &first), -1);
    EXPECT_EQ(asscanf(u"50% 9", u"%d%% %d", &first, &second), 2);
    EXPECT_EQ(second, 9);
    char16_t letters[4] = {u'.', u'.', u'.', u'.'};
    EXPECT_EQ(asscanf(u" x yz", u"%3c", letters), 1);
    EXPECT_EQ(std::u16string(letters, 4), u" x .");
    EXPECT_EQ(asscanf(u"", u"%c", letters), -1);
    struct Case
    {
        const char16_t* text;
        const char16_t* format;
        std::int32_t count;
        std::int32_t value;
    };
    const Case cases[] = {
        {u"101", u"%b", 1, 5}, {u"17", u"%o", 1, 15},      {u"ff", u"%X", 1, 255},
        {u"-3", u"%u", 0, 0},  {u"12345", u"%3d", 1, 123}, {u"9", u"%ld", 1, 9},
    };
    for (const Case& c : cases) {
        std::int32_t value = 0;
        EXPECT_EQ(asscanf(c.text, c.format, &value), c.count) << c.value;
        EXPECT_EQ(value, c.value);
    }
    std::int64_t big = 0;
    EXPECT_EQ(asscanf(u"-9000000000", u"%Id", &big), 1);
    EXPECT_EQ(big, -9000000000);
    double real = 0.0;
    EXPECT_EQ(asscanf(u"x 2.5", u"x %*f"), 0);
    EXPECT_EQ(asscanf(u"2.5", u"%G", &real), 1);
    EXPECT_EQ(real, 2.5);
}

TEST(FormattedInput, RealsReadTheWholeExponent)
{
    double value = 0.0;
    EXPECT_EQ(asscanf(u"1e123", u"%lf", &value), 1);
    EXPECT_NEAR(value / 1e123, 1.0, 1e-14);
    EXPECT_EQ(asscanf(u"-2.5E-3", u"%le", &value), 1);
    EXPECT_DOUBLE_EQ(value, -0.0025);
    float single = 0.0f;
    EXPECT_EQ(asscanf(u"0.5", u"%f", &single), 1);
    EXPECT_EQ(single, 0.5f);
    EXPECT_EQ(asscanf(u"1e999999999999", u"%lf", &value), 1);
    EXPECT_TRUE(std::isinf(value));
    EXPECT_EQ(asscanf(u".", u"%lf", &value), 0);
    const std::u16string longDigits(5000, u'9');
    EXPECT_EQ(asscanf(longDigits.c_str(), u"%lf", &value), 1);
    EXPECT_TRUE(std::isinf(value));
}

TEST(FormattedInput, NumbersAsUsersTypeThem)
{
    struct Case
    {
        const char16_t* text;
        bool trailing;
        std::int32_t count;
        double value;
    };
    const Case cases[] = {
        {u"3/4", false, 3, 0.75},   {u"-1 1/2", false, 6, -1.5}, {u"1-1/2", false, 5, 1.5}, {u"5/4", false, 3, 1.25},
        {u"2.5e3", false, 5, 2500}, {u"12abc", true, 2, 12},     {u"-0.5", false, 4, -0.5}, {u"1 3/2", false, 0, 0},
        {u"1/0", false, 0, 0},      {u"--2", false, 0, 0},       {u"12abc", false, 0, 0},   {u"", false, 0, 0},
        {u"x", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::u16string(c.text).size()));
        double result = -99.0;
        EXPECT_EQ(scanrval(c.text, &result, c.trailing), c.count);
        EXPECT_DOUBLE_EQ(result, c.count ? c.value : -99.0);
    }
    const char16_t* cursor = u"abc";
    EXPECT_EQ(scannat(&cursor), -1.0);
    EXPECT_EQ(std::u16string(cursor), u"abc");
    cursor = u"42x";
    EXPECT_EQ(scannat(&cursor), 42.0);
    EXPECT_EQ(*cursor, u'x');
}

} // namespace

namespace {

TEST(FormattedOutput, NumbersInAnyRadix)
{
    char16_t out[70];
    ASSERT_TRUE(longToString(255, out, 70, 16));
    EXPECT_EQ(std::u16string(out), u"FF");
    ASSERT_TRUE(longToString(-5, out, 70, -10));
    EXPECT_EQ(std::u16string(out), u"-5");
    ASSERT_TRUE(longToString(-1, out, 70, 2));
    EXPECT_EQ(std::u16string(out), std::u16string(64, u'1'));
    ASSERT_TRUE(longToString(34, out, 70, 35));
    EXPECT_EQ(std::u16string(out), u"Y");
    EXPECT_FALSE(longToString(1, out, 70, 36));
    EXPECT_FALSE(longToString(1, out, 70, 1));
    EXPECT_FALSE(longToString(1, nullptr, 70, 10));
    EXPECT_FALSE(longToString(100, out, 3, 10));
    EXPECT_TRUE(longToString(100, out, 4, 10));
}

} // namespace

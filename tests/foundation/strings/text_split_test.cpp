/*
 * Checks how text is cut into tokens and how the digits of numbers are regrouped. The splitting
 * cases go through a helper that hands kodbSplitText a vector already holding a token, so each
 * case also shows that old contents are replaced and that the returned count equals the vector's
 * size. The regrouping test changes the separators by saving win.ini and then calling
 * IS_WinIniChanged, and it removes the section the same way.
 */
#include <kodb/foundation/basics/international.h>
#include <kodb/foundation/strings/text_split.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::u16string>;

Tokens split(const char16_t* text, const char16_t* delimiters, std::uint32_t options)
{
    Tokens tokens{u"stale"};
    const std::int32_t count = kodbSplitText(text, delimiters, tokens, options);
    EXPECT_EQ(count, static_cast<std::int32_t>(tokens.size()));
    return tokens;
}

TEST(TextSplit, Options)
{
    using namespace kodb::split;
    EXPECT_EQ(split(u"a,,b", u",", 0), (Tokens{u"a", u"", u"b"}));
    EXPECT_EQ(split(u"a,,b", u",", kMergeDelimiters | kDropEmpty), (Tokens{u"a", u"b"}));
    // kDropEmpty without kMergeDelimiters keeps the empty token between two commas.
    EXPECT_EQ(split(u"a,,b", u",", kDropEmpty), (Tokens{u"a", u"", u"b"}));
    EXPECT_EQ(split(u"x=\"a,b\",c", u",", kQuotes), (Tokens{u"x=a,b", u"c"}));
    EXPECT_EQ(split(u"'it\"s',b", u",", kQuotes), (Tokens{u"it\"s", u"b"}));
    EXPECT_EQ(split(u" a , b ", u",", kTrim), (Tokens{u"a", u"b"}));
    EXPECT_EQ(split(u"a,", u",", 0), (Tokens{u"a", u""}));
    EXPECT_EQ(split(u",,a", u",", kMergeDelimiters), (Tokens{u"a"}));
    // The escaping backslash stays in the token; it only stops the comma from separating.
    EXPECT_EQ(split(u"a\\,b,c", u",", kEscapes), (Tokens{u"a\\,b", u"c"}));
    EXPECT_EQ(split(u"a\\\\,b", u",", kEscapes), (Tokens{u"a\\\\", u"b"}));
    // Each unit of the delimiter string separates by itself, so both the semicolon and the blank
    // cut here.
    EXPECT_EQ(split(u"a;b c", u"; ", 0), (Tokens{u"a", u"b", u"c"}));
    EXPECT_EQ(split(u"", u",", 0), Tokens{});
    EXPECT_EQ(split(u"\"open", u",", kQuotes), (Tokens{u"open"}));
}

TEST(TextSplit, NumberRegrouping)
{
    char16_t out[64];
    EXPECT_EQ(std::u16string(IS_ReformatDimNumber(u"1234567.891", out, 64, u',', u'.')), u"1,234,567.891");
    EXPECT_EQ(std::u16string(IS_ReformatDimNumber(u"1234567.891", out, 64, u'.', u',')), u"1.234.567,891");
    EXPECT_EQ(std::u16string(IS_ReformatDimNumber(u"12 345", out, 64, u',', u'.')), u"12 345");
    EXPECT_EQ(std::u16string(IS_ReformatDimNumber(u"-1234", out, 64, u',', u'.')), u"-1,234");
    EXPECT_EQ(std::u16string(IS_ReformatDimNumber(u"1234.5678", out, 64, 0, 0)), u"1234.5678");
    // The user's separators come from the international settings: none for thousands in a new profile.
    EXPECT_EQ(std::u16string(IS_ReformatNumber(u"x=1234.5", out, 64)), u"x=1234.5");
    kodb::platform::IniFile profile;
    profile.write(u"intl", u"sThousand", u",");
    profile.write(u"intl", u"sDecimal", u",");
    ASSERT_EQ(profile.save(kodb::platform::configurationFolder() + u"/win.ini"), kodb::platform::SystemError::success);
    IS_WinIniChanged();
    // With a comma for both separators, 1234.5 becomes 1,234 and then ,5.
    EXPECT_EQ(std::u16string(IS_ReformatNumber(u"x=1234.5", out, 64)), u"x=1,234,5");
    profile.removeSection(u"intl");
    ASSERT_EQ(profile.save(kodb::platform::configurationFolder() + u"/win.ini"), kodb::platform::SystemError::success);
    IS_WinIniChanged();
    // Long results are cut to the caller's buffer, never beyond it.
    const std::u16string digits(1000, u'9');
    char16_t small[8] = {};
    small[7] = u'#';
    // Size 7 leaves room for six units and the terminating null, and the mark in small[7] must
    // survive.
    EXPECT_EQ(std::u16string(IS_ReformatDimNumber(digits.c_str(), small, 7, u',', u'.')), u"9,999,");
    EXPECT_EQ(small[7], u'#');
    char16_t* copy = IS_ReformatDimNumber(digits.c_str(), nullptr, 0, u',', u'.');
    ASSERT_NE(copy, nullptr);
    // 1000 digits make one leading digit and 333 groups of three, so 333 separators are added.
    EXPECT_EQ(std::u16string(copy).size(), 1000u + 333u);
    std::free(copy);
    EXPECT_EQ(IS_ReformatNumber(u"1", nullptr, 5), nullptr);
}

} // namespace

/*
 * Checks how CLocale describes a language id and how it maps case, all against literal
 * expectations. An id yields its language parts, code pages and names. Case mapping rewrites a
 * mutable buffer in place and returns its length, so the upper helper checks that count before it
 * hands the text back.
 */
#include <kodb/foundation/basics/locale.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string upper(const CLocale& locale, std::u16string text)
{
    // The by-value parameter is the buffer that gets rewritten. The count must equal the length,
    // since the mapping can neither grow nor shorten the text.
    EXPECT_EQ(locale.StringToUpper(text.data()), static_cast<std::int32_t>(text.size()));
    return text;
}

} // namespace

TEST(CLocale, DescribesALocale)
{
    const CLocale english(0x0409);
    // The id holds the primary language in its low ten bits and the sublanguage above them: 0x0409
    // gives 9 and 1.
    EXPECT_EQ(english.languageId(), 0x0409);
    EXPECT_EQ(english.primaryLanguage(), 9);
    EXPECT_EQ(english.subLanguage(), 1);
    EXPECT_EQ(english.ansiCodePage(), 1252);
    EXPECT_EQ(english.codePageClass(), 1);
    EXPECT_EQ(english.languageName(), u"English");
    EXPECT_EQ(english.abbreviatedName(), u"ENG");
    EXPECT_EQ(english.selectionName(), u"English.1252");
    EXPECT_EQ(english.ansiName(), u"ANSI_1252");
    EXPECT_EQ(english.oemName(), u"437");

    const CLocale german(0x0407);
    EXPECT_EQ(german.languageName(), u"Deutsch");
    EXPECT_EQ(german.selectionName(), u"German.1252");
    const CLocale japanese(0x0411);
    EXPECT_EQ(japanese.ansiCodePage(), 932);
    EXPECT_EQ(japanese.codePageClass(), 2);
}

TEST(CLocale, CaseMapping)
{
    const CLocale english(0x0409);
    EXPECT_EQ(upper(english, u"abc xyz"), u"ABC XYZ");
    std::u16string mixed = u"D\u00c9J\u00c0 Vu";
    // The count covers the whole text, including the space and the letters that were already lower
    // case.
    EXPECT_EQ(english.StringToLower(mixed.data()), 7);
    EXPECT_EQ(mixed, u"d\u00e9j\u00e0 vu");
    EXPECT_EQ(upper(english, u"caf\u00e9"), u"CAF\u00c9");
    EXPECT_EQ(upper(english, u"stra\u00dfe"), u"STRA\u00dfE"); // no room in place for SS

    const CLocale french(0x040C);
    // The sublanguage decides here: 0x040C drops accents in upper case, while 0x0C0C, with the
    // same primary language, keeps them.
    EXPECT_EQ(upper(french, u"\u00e9t\u00e9"), u"ETE");
    const CLocale canadian(0x0C0C);
    EXPECT_EQ(canadian.subLanguage(), 3);
    EXPECT_EQ(upper(canadian, u"\u00e9t\u00e9"), u"\u00c9T\u00c9");

    std::u16string text = u"plain";
    EXPECT_EQ(ucase(text.data()), 5);
    EXPECT_EQ(text, u"PLAIN");
    EXPECT_EQ(lcase(text.data()), 5);
    EXPECT_EQ(text, u"plain");
    EXPECT_EQ(ucase(nullptr), 0);
}

#include "text/editor/script_service.h"

#include <gtest/gtest.h>
#include <unicode/ubrk.h>

namespace kodb::text {
namespace {

std::string stops(std::u16string_view text, std::uint8_t trait)
{
    const std::vector<std::uint8_t> t = script::traits(text);
    std::string out;
    for (std::uint8_t v : t)
        out += (v & trait) ? '|' : '.';
    return out;
}

TEST(ScriptService, ClustersAreOneCaretStop)
{
    // A letter with a combining accent, and a sequence of emoji joined into one picture.
    EXPECT_EQ(stops(u"e\u0301x", kCharacterStop), "|.|");
    EXPECT_EQ(stops(u"\U0001F469\u200D\U0001F4BBa", kCharacterStop), "|....|");
    EXPECT_EQ(stops(u"\U0001F1E9\U0001F1EA", kCharacterStop), "|...");
}

TEST(ScriptService, CaretStopsAreTheClusterRules)
{
    // Every code unit between two letters, and beside a line's own marks, against the cluster iterator itself.
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* clusters = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::size_t differ = 0;
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        const std::u16string text{
            u'x', static_cast<char16_t>(c), u'\uF8F6', static_cast<char16_t>(c), static_cast<char16_t>(c), u'y'};
        std::string expected(text.size(), '.');
        ubrk_setText(clusters, reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(text.size()),
                     &status);
        for (std::int32_t at = ubrk_first(clusters); at != UBRK_DONE; at = ubrk_next(clusters))
            if (at < static_cast<std::int32_t>(text.size()))
                expected[static_cast<std::size_t>(at)] = '|';
        const std::string seen = stops(text, kCharacterStop);
        const std::vector<std::uint8_t> layout = script::breakTraits(text);
        std::string laid;
        for (std::uint8_t v : layout)
            laid += (v & kCharacterStop) ? '|' : '.';
        if (seen != expected || laid != expected)
            ++differ;
    }
    ubrk_close(clusters);
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(stops(u"ab\r\ncd", kCharacterStop), "|||.||");
}

TEST(ScriptService, LayoutTraitsAreTheBreaksAndStopsOfAllTraits)
{
    for (const std::u16string_view text : {u"Pump 100001 feeds the north tank", u"e\u0301x \u6F22\u5B57\u3002 don't",
                                           u"\U0001F469\u200D\U0001F4BB ab", u"\u05D0\u05D1 (cd) 12.5-3", u""}) {
        const std::vector<std::uint8_t> all = script::traits(text);
        std::vector<std::uint8_t> wanted;
        for (std::uint8_t v : all)
            wanted.push_back(static_cast<std::uint8_t>(v & (kCharacterStop | kSoftBreak)));
        EXPECT_EQ(script::breakTraits(text), wanted);
    }
}

TEST(ScriptService, LinesBreakBetweenWordsAndIdeographs)
{
    EXPECT_EQ(stops(u"ab cd", kSoftBreak), "...|.");
    // Ideographs break between any two, but a closing mark stays with what it closes.
    EXPECT_EQ(stops(u"\u6F22\u5B57\u304B", kSoftBreak), ".||");
    EXPECT_EQ(stops(u"\u6F22\u3002\u5B57", kSoftBreak), "..|");
    EXPECT_TRUE(script::isIdeographic(U'\u6F22'));
    EXPECT_FALSE(script::isIdeographic(U'a'));
}

TEST(ScriptService, WordsForSelectionKeepTheirPunctuation)
{
    EXPECT_EQ(stops(u"don't go", kWordStop), "|.....|.");
    EXPECT_EQ(stops(u"end. go", kWordStop), "|..|.|.");
    EXPECT_EQ(stops(u"don't go", kSelectionWordStop), "|.....|.");
    EXPECT_EQ(stops(u"end. go", kSelectionWordStop), "|....|.");
    // A run of ideographs is one word, up to the punctuation after it; a character of no kind stands alone.
    EXPECT_EQ(stops(u"\u6F22\u5B57 \u304B\u306A\u3002x", kSelectionWordStop), "|..|.|.");
    EXPECT_EQ(stops(u"ab\u200Bcd", kSelectionWordStop), "|.||.");
    EXPECT_EQ(stops(u"a b", kWhiteSpace), ".|.");
}

TEST(ScriptService, RightToLeftRunsComeInDisplayOrder)
{
    const std::u16string text = u"ab \u05D0\u05D1 cd";
    const std::vector<BidiRun> runs = script::visualRuns(text, false);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].rightToLeft);
    EXPECT_TRUE(runs[1].rightToLeft);
    EXPECT_EQ(runs[1].first, 3);
    EXPECT_EQ(runs[1].last, 4);
    EXPECT_EQ(script::reversed(u"\u05D0(\u05D1)"), u"(\u05D1)\u05D0"); // brackets mirror as they reverse
    EXPECT_EQ(script::visualRuns(u"plain", false).size(), 1u);
    EXPECT_TRUE(script::hasRightToLeft(u"x\u0627"));
}

TEST(ScriptService, CaseMapsByTheRootRules)
{
    EXPECT_EQ(script::toUpper(u"stra\u00DFe"), u"STRASSE");
    EXPECT_EQ(script::toLower(u"\u0130"), u"i\u0307");
}

} // namespace
} // namespace kodb::text

#include "text/editor/char_classes.h"

#include <kodb/text/editor/text_editor.h>

namespace kodb::text {
namespace {

TEST(CharacterClasses, KindsSymbolsAndCase)
{
    EXPECT_EQ(chars::CharType(u','), chars::kPunctuation);
    EXPECT_EQ(chars::CharType(u' '), chars::kSpace);
    EXPECT_EQ(chars::CharType(u'A'), chars::kLetterOrDigit);
    EXPECT_EQ(chars::CharType(u'\u6F22'), chars::kIdeograph);
    // The runtime's classes: a plus sign is punctuation, and only the ASCII digits are digits.
    EXPECT_EQ(chars::CharType(u'+'), chars::kPunctuation);
    EXPECT_EQ(chars::CharType(u'7'), chars::kLetterOrDigit);
    EXPECT_TRUE(chars::IsDigit(u'7'));
    EXPECT_FALSE(chars::IsDigit(0xFF17));
    EXPECT_FALSE(chars::IsDigit(0x0667));
    EXPECT_EQ(chars::SymbolFromChar(u'd'), marks::kDegree);
    EXPECT_EQ(chars::SymbolFromChar(u'x'), 0);
    EXPECT_EQ(chars::RemapSymbolChar(marks::kDiameter, 0), u'\u2205');
    EXPECT_EQ(chars::RemapSymbolChar(marks::kDegree, 0), u'\u00B0');
    EXPECT_EQ(chars::UpperCaseChar(0x040C, u'\u00E9'), u'E');
    EXPECT_EQ(chars::UpperCaseChar(0x0C0C, u'\u00E9'), u'\u00C9');
    EXPECT_EQ(chars::UpperCaseChar(0x041F, u'i'), u'\u0130'); // Turkish dotted capital
    EXPECT_EQ(chars::LowerCaseChar(0x0409, u'Q'), u'q');
    EXPECT_TRUE(chars::IsTarnkitSymbol(0x2220));
    EXPECT_TRUE(chars::IsSeparator(u')'));
    EXPECT_TRUE(chars::IsNeutralChar(marks::kParagraphEnd));
    EXPECT_TRUE(chars::IsDigitWide(0xFF15));
}

TEST(CharacterClasses, MarksNeedALetterOfTheirScript)
{
    EXPECT_TRUE(chars::valid_char(u'a', u""));
    EXPECT_TRUE(chars::valid_char(u'\u0301', u""));  // a mark of every script
    EXPECT_FALSE(chars::valid_char(u'\u0E31', u"")); // a Thai vowel mark without its consonant
    EXPECT_FALSE(chars::valid_char(u'\u0E31', u"a"));
    EXPECT_TRUE(chars::valid_char(u'\u0E31', u"\u0E01"));
    EXPECT_TRUE(chars::valid_char(u'\u093F', u"\u0915")); // a Devanagari vowel sign after its consonant
    // Scripts that check no sequences take their marks anywhere: an Arabic honorific sign, a Hebrew point.
    EXPECT_TRUE(chars::valid_char(u'\u0610', u""));
    EXPECT_TRUE(chars::valid_char(u'\u05B8', u"a"));
    EXPECT_TRUE(chars::valid_char(u'\u0E01', u"", u"\u05B8"));
    // What is put before a mark must carry it: a consonant of its script, not one of another or a bare mark.
    EXPECT_TRUE(chars::valid_char(u'\u0E01', u"", u"\u0E31"));
    EXPECT_FALSE(chars::valid_char(u'\u0915', u"\u0E01", u"\u0E31"));
    EXPECT_FALSE(chars::valid_char(u'\u0E31', u"\u0E01", u"\u093F"));
    EXPECT_TRUE(chars::valid_char(u'\u0E2D', u"\u0E01", u"\u0E31x"));
}

} // namespace
} // namespace kodb::text

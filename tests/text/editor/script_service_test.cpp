#include "text/editor/script_service.h"

#include <gtest/gtest.h>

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

/*
 * Checks the wildcard matcher with a table of texts and patterns, with patterns of many stars, and
 * through the overloads that report where the match lies. The wcmatch calls return a bool, while
 * koutWcMatch returns 5100 for a match and -5001 for none, also for a null text.
 */
#include <kodb/foundation/strings/wildcard.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Wildcards, PatternLanguage)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* pattern;
        bool ignoreCase;
        bool matches;
    };
    // A tilde negates just the alternative it opens: "x,~a*" takes x by its first part and bcd by
    // its second. A backquote makes the next unit literal, so "a``,b" means a` or b.
    const Case cases[] = {
        {u"ABC", u"a*", true, true},
        {u"ABC", u"a*", false, false},
        {u"bcd", u"~a*", false, true},
        {u"abc", u"~a*", false, false},
        {u"x", u"x,~a*", false, true},
        {u"bcd", u"x,~a*", false, true},
        {u"1a2", u"#?#", false, true},
        {u"a1", u"@@", false, false},
        {u"-", u".", false, true},
        {u"a", u".", false, false},
        {u"a   b", u"a b", false, true},
        {u"a b", u"a  b", false, false},
        {u"bx", u"[a-c]x", false, true},
        {u"bx", u"[~a-c]x", false, false},
        {u"]", u"[]a]", false, true},
        {u"-", u"[a-]", false, true},
        {u"-", u"[-a]", false, true},
        {u"a,b", u"a`,b", false, true},
        {u"a,b", u"a``,b", false, false},
        {u"b", u"a``,b", false, true},
        {u"", u"*", false, true},
        {u"", u"*a", false, false},
        {u"", u"", false, true},
        {u"a", u"", false, false},
        {u"a", u"[abc", false, false},
        {u"a", u"[", false, false},
        {u"a*b", u"a`*b", false, true},
        {u"axb", u"a`*b", false, false},
        {u"a`", u"a`", false, true},
        {u"abcab", u"*ab", false, true},
        {u"Stra\u00DFe", u"strasse", true, true},
        {u"Strasse", u"Stra\u00DFe", false, true},
        // Only the sharp s stands for the pair: other units whose low byte is zero do not.
        {u"\u0100", u"ss", false, false},
        {u"\u4E00", u"ss", true, false},
        {u"x", u"x,", false, true},
        {u"", u"x,", false, true},
        {u"\u00E9", u"\u00C9", true, true},
        {u"B", u"[a-c]", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.pattern, c.pattern + std::u16string(c.pattern).size()));
        EXPECT_EQ(wcmatch(c.text, c.pattern, c.ignoreCase, false), c.matches);
    }
    // The last argument makes the comma an ordinary unit; otherwise the pattern would mean a or b.
    EXPECT_TRUE(wcmatch(u"a,b", u"a,b", false, true));
    EXPECT_FALSE(koutWcMatchEx(nullptr, u"*", false));
    EXPECT_EQ(koutWcMatch(u"ABC", u"A*"), 5100);
    EXPECT_EQ(koutWcMatch(u"ABC", u"a*"), -5001);
    EXPECT_EQ(koutWcMatch(u"ABC", u"X*,A?C"), 5100);
    EXPECT_EQ(koutWcMatch(u"ABC", u"~A*"), -5001);
    EXPECT_EQ(koutWcMatch(nullptr, u"A*"), -5001);
}

TEST(Wildcards, BacktrackingStaysCheap)
{
    // Matching that tried every way of sharing 3000 units among 40 stars would practically not
    // end.
    const std::u16string text(3000, u'a');
    std::u16string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += u"*a";
    EXPECT_FALSE(wcmatch(text.c_str(), (pattern + u"*b").c_str(), false, false));
    EXPECT_TRUE(wcmatch(text.c_str(), (pattern + u"*").c_str(), false, false));
    EXPECT_TRUE(wcmatch((text + u"b").c_str(), (pattern + u"*b").c_str(), false, false));
}

TEST(Wildcards, TracksTheMiddleOfAStarPattern)
{
    // -9 is no possible index, so a result that was not written would show.
    std::int32_t first = -9;
    std::int32_t last = -9;
    EXPECT_TRUE(wcmatch(u"abcd", u"*bc*", &first, &last, false, false));
    // Both indices are inclusive and cover what lies between the outer stars: bc is at 1 to 2.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    EXPECT_TRUE(wcmatch(u"xxabc d", u"*c d*", &first, &last, false, false));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 6);
    // Without a leading star the range begins at the start of the text and here takes in all of
    // it.
    EXPECT_TRUE(wcmatch(u"abcd", u"a*", &first, &last, false, false));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 3);
}

} // namespace

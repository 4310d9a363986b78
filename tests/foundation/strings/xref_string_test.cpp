/*
 * Checks the string class: searches that give an index or -1, pieces, trimming, comparison,
 * replacement, formatting and conversion to a plain pointer. The text() helper copies the contents
 * out so that they can be compared.
 */
#include <kodb/foundation/strings/xref_string.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string text(const QvXREFString& s)
{
    return s.text();
}

TEST(XrefString, SearchesAndPieces)
{
    const QvXREFString path(u"C:\\dir\\file.zsf");
    EXPECT_EQ(path.Find(u"x"), -1);
    EXPECT_EQ(path.find_first_of(u"#"), -1);
    EXPECT_EQ(path.Find(u"\\"), 2);
    // The search begins at index 3, past the first backslash, and the result still counts from the
    // start of the string.
    EXPECT_EQ(path.Find(u"\\", 3), 6);
    EXPECT_EQ(path.ReverseFind(u"\\"), 6);
    EXPECT_EQ(path.find_last_of(u"\\/"), 6);
    EXPECT_EQ(text(path.Mid(3, 3)), u"dir");
    EXPECT_EQ(text(path.Left(2)), u"C:");
    EXPECT_EQ(text(path.Right(3)), u"zsf");
    EXPECT_EQ(text(QvXREFString(u"  ab  ").leftTrim(u" ").rightTrim(u" ")), u"ab");
    EXPECT_EQ(text(QvXREFString(u"   ").leftTrim(u" ")), u"");
    EXPECT_EQ(QvXREFString(u"abc").CompareNoCase(u"ABD"), -1);
    EXPECT_EQ(QvXREFString(u"abc").CompareNoCase(u"ABC"), 0);
    EXPECT_EQ(QvXREFString(u"b").Compare(u"a"), 1);
    EXPECT_EQ(QvXREFString(u"\u00E9").CollateNoCase(u"\u00C9"), 0);
    QvXREFString upper(u"Mixed");
    upper.MakeUpper();
    EXPECT_EQ(text(upper), u"MIXED");
    upper.MakeLower();
    EXPECT_EQ(text(upper + u"!"), u"mixed!");
}

TEST(XrefString, ReplaceFormatAndConversion)
{
    QvXREFString s(u"xABCyabcz");
    EXPECT_EQ(s.Replace(u"abc", u"-", true, 1), 1);
    EXPECT_EQ(text(s), u"x-yabcz");
    EXPECT_EQ(s.Replace(u"", u"q", false, 0), 0);
    QvXREFString grow(u"aaa");
    // A count of 0 replaces every match, and inserted text is not searched again.
    EXPECT_EQ(grow.Replace(u"a", u"bcd", false, 0), 3);
    EXPECT_EQ(text(grow), u"bcdbcdbcd");

    QvXREFString f;
    f.Format(u"%s-%d", u"ab", 7);
    EXPECT_EQ(text(f), u"ab-7");
    const std::u16string huge(2000, u'h');
    f.Format(u"%s", huge.c_str());
    // A result that is too long leaves the string empty rather than cut.
    EXPECT_TRUE(f.IsEmpty());
    f.FormatMessageW(u"%2 then %1%n100%%", u"one", u"two");
    EXPECT_EQ(text(f), u"two then one\n100%");

    const char16_t* first = s;
    // The copy keeps the contents of the first conversion for comparison after the second.
    const std::u16string copied = first;
    const char16_t* second = s;
    EXPECT_EQ(std::u16string(second), copied);
}

} // namespace

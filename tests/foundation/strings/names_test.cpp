/*
 * Checks the helpers that compare, look up, normalise, split and trim wide text. compareNames is
 * the reference for names: sameName has to give the same verdict, and nameHash has to give equal
 * names equal hashes, or a hashed lookup would miss a name that a sorted search finds.
 * findSortedName knows nothing of Record and reaches the entries through the recordName callback.
 * Several helpers edit their argument in place or return pointers into it, so those cases use
 * local arrays that can be written to.
 */
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/foundation/strings/wide_string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(CaseInsensitiveComparisons, StayApart)
{
    EXPECT_EQ(koStricmp(u"ABC", u"abc"), 0);
    EXPECT_EQ(koStricmp(u"abc", u"abcd"), -1);
    EXPECT_EQ(koStricmp(u"abcd", u"abc"), 1);
    // Folding to lower case puts the underscore before the letters ...
    EXPECT_EQ(koStricmp(u"_", u"A"), -1);
    // ... where names collate it by the collation.
    EXPECT_EQ(koStricmp(nullptr, nullptr), 0);
    // Here null sorts before the empty text, whereas compareNames below treats the two as equal.
    EXPECT_EQ(koStricmp(nullptr, u""), -1);
    EXPECT_EQ(koStricmp(u"x\u00C9", u"X\u00E9"), 0);
    EXPECT_EQ(koStricmp(u"x\u00C9a", u"X\u00E9b"), -1);
    EXPECT_EQ(koStrnicmp(u"abcX", u"ABCy", 3), 0);
    // The count reaches past both ends, so the terminator decides and the shorter text comes
    // first.
    EXPECT_EQ(koStrnicmp(u"ab", u"abc", 5), -1);
    EXPECT_EQ(koStrnicmp(u"ab", u"x", 0), 0);

    EXPECT_EQ(kodb::compareNames(u"Layer1", u"LAYER1"), 0);
    EXPECT_EQ(kodb::compareNames(u"", u"a"), -1);
    EXPECT_EQ(kodb::compareNames(u"", nullptr), 0);
    // Escapes are decoded before the comparison, so both sides fold to the same three letters.
    EXPECT_EQ(koutCompareStringLocale(u"\\U+00C9t\\U+00E9", u"\u00E9T\u00C9"), 0);
    EXPECT_EQ(koutCompareStringLocale(nullptr, u"a"), -1);

    std::vector<const char16_t*> names = {u"b", u"LAYER1", u"a", u"Layer1"};
    // The entries hold addresses of elements in names, so names must not grow or be reordered
    // while they are in use.
    std::vector<const char16_t* const*> entries;
    for (const char16_t* const& n : names)
        entries.push_back(&n);
    std::sort(entries.begin(), entries.end(), [](auto l, auto r) { return kodb::compareNameEntries(l, r) < 0; });
    // compareNames calls these two equal, and std::sort does not keep the order of equal elements.
    // The entry comparison therefore has to break the tie itself, and it puts the capital A before
    // the small one.
    EXPECT_EQ(std::u16string(*entries[2]), u"LAYER1");
    EXPECT_EQ(std::u16string(*entries[3]), u"Layer1");
}

// One entry of the sorted table: an erased entry keeps its name and its place in the order.
struct Record
{
    const char16_t* name;
    bool erased;
};

// Callback for findSortedName. The index arrives untyped and must point to an array of Record; the
// erased mark goes back through the reference.
const char16_t* recordName(const void* index, std::int32_t position, bool& erased)
{
    const Record& r = static_cast<const Record*>(index)[position];
    erased = r.erased;
    return r.name;
}

// The quick equality answers as the full comparison does, and names it holds equal hash alike: pairs that agree as
// units, differ only in case (ASCII and not), differ beyond case, and fold alike while the collation keeps them apart.
TEST(CaseInsensitiveComparisons, QuickEqualityAgreesWithTheComparison)
{
    const std::pair<const char16_t*, const char16_t*> pairs[] = {
        {u"Door", u"Door"},
        {u"Door", u"DOOR"},
        {u"Door", u"Doors"},
        {u"Door", u""},
        {u"", nullptr},
        {u"a_b", u"A_B"},
        {u"a-b", u"a_b"},
        {u"\u00E9", u"\u00C9"},
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9"},
        {u"\u00C9", u"E"},
        {u"E\u0301", u"\u00C9"},
        {u"F\u0131le", u"FILE"},
        {u"F\u0131le", u"F\u0131LE"},
        {u"\u0394a", u"\u03B4A"},
        {u"Stra\u00DFe", u"STRASSE"},
        {u"x\u00ADy", u"xy"},
        {u"tab\tx", u"TAB\tX"},
    };
    for (const auto& [left, right] : pairs) {
        // The expected answer is taken from compareNames and not written into the table, so the
        // pairs stay valid whichever way the collation decides them.
        const bool equal = kodb::compareNames(left, right) == 0;
        EXPECT_EQ(kodb::sameName(left, right), equal) << testing::PrintToString(std::u16string(left ? left : u""));
        EXPECT_EQ(kodb::sameName(right, left), equal);
        // Only equal names are bound to share a hash; different names may collide.
        if (equal) {
            EXPECT_EQ(kodb::nameHash(left), kodb::nameHash(right));
        }
    }
    // Fixed answers, because the loop above would also pass if both functions were wrong in the
    // same way.
    EXPECT_TRUE(kodb::sameName(u"Door", u"dOOR"));
    EXPECT_FALSE(kodb::sameName(u"F\u0131le", u"FILE"));
    EXPECT_NE(kodb::nameHash(u"Door"), kodb::nameHash(u"Doors"));
}

TEST(SortedNames, SearchAndInsertionPoints)
{
    // The table is in name order, with two entries that differ only in case, the first of them
    // erased. The first flag of findSortedName lets erased entries count, the second asks for an
    // insertion point.
    const Record records[] = {{u"", false}, {u"alpha", true}, {u"Alpha", false}, {u"beta", false}, {u"gamma", true}};
    EXPECT_EQ(kodb::findSortedName(u"x", records, 0, recordName, true, false), -1);
    EXPECT_EQ(kodb::findSortedName(u"ALPHA", records, 5, recordName, true, false), 1);
    // With erased entries left out, the search has to move on from the match at 1 to its equal
    // neighbour at 2.
    EXPECT_EQ(kodb::findSortedName(u"ALPHA", records, 5, recordName, false, false), 2);
    EXPECT_EQ(kodb::findSortedName(u"gamma", records, 5, recordName, false, false), -1);
    EXPECT_EQ(kodb::findSortedName(u"\\U+0062eta", records, 5, recordName, false, false), 3);
    // The insertion point lies behind all equal names, so 3 and not 1 or 2. A name greater than
    // all others gets 5, the end of the table.
    EXPECT_EQ(kodb::findSortedName(u"alpha", records, 5, recordName, true, true), 3);
    EXPECT_EQ(kodb::findSortedName(u"delta", records, 5, recordName, true, true), 4);
    EXPECT_EQ(kodb::findSortedName(u"zeta", records, 5, recordName, true, true), 5);
    EXPECT_EQ(kodb::findSortedName(u"", records, 5, recordName, true, false), 0);
}

TEST(StringBuf, NormalisesOnDemand)
{
    KoStringBuf buffer(u"abc");
    EXPECT_EQ(std::u16string(buffer.kwszNormalized()), u"ABC");
    EXPECT_EQ(buffer.state(), 2u);
    EXPECT_TRUE(KoStringBuf::isXStrUcase(u"ABC"));
    EXPECT_FALSE(KoStringBuf::isXStrUcase(u"AbC"));
    EXPECT_FALSE(KoStringBuf::isXStrNorm(u"a\\U+0041"));
    // Lower-case letters are no obstacle here: this check is about escapes, isXStrUcase about
    // case.
    EXPECT_TRUE(KoStringBuf::isXStrNorm(u"plain"));

    // Upper-casing has to follow decoding, or U+00E9 would stay small. The last escape has a zero
    // second byte and adds nothing to the terminated result.
    buffer = u"x\\U+00e9\\M+182A0\\M+18200";
    EXPECT_EQ(std::u16string(buffer.kwszNormalized()), u"X\u00C9\u3042");

    const std::u16string longName(100, u'n');
    buffer = longName.c_str();
    EXPECT_EQ(buffer.capacity(), 109u);
    EXPECT_EQ(std::u16string(buffer.text()), longName);
    buffer = buffer.text() + 90; // a text inside its own storage
    EXPECT_EQ(std::u16string(buffer.text()), std::u16string(10, u'n'));
    // The 100 units above needed more than the basic 64, and clear() brings the capacity back to
    // that.
    buffer.clear();
    EXPECT_EQ(buffer.capacity(), 64u);

    buffer = u" \t a b \u3000";
    EXPECT_EQ(std::u16string(buffer.trimWhiteSpace()), u"a b");
    std::u16string tidy = u"  layer\\U+00e9 ";
    // With true the text is also normalised: its escape is decoded and its letters are
    // upper-cased.
    kodb::trimWhiteSpace(tidy, true);
    EXPECT_EQ(tidy, u"LAYER\u00C9");

    char16_t small[4];
    // The size includes the terminator, so three characters fit, and the return value counts those
    // written.
    EXPECT_EQ(kodb::kodbNormalizeEscapes(u"abcdef", small, 4, false), 3);
    EXPECT_EQ(std::u16string(small), u"abc");
}

TEST(WideStrings, Helpers)
{
    std::int32_t head = -1;
    const char16_t* tail = nullptr;
    // head receives the length of the part before the separator, and tail points behind it.
    EXPECT_TRUE(koutSplitString(head, tail, u"key=value", u'='));
    EXPECT_EQ(head, 3);
    EXPECT_EQ(std::u16string(tail), u"value");
    EXPECT_TRUE(koutSplitString(head, tail, u"key=", u'='));
    // An empty tail is reported as null, not as a pointer to an empty text. With both parts empty
    // the split is refused.
    EXPECT_EQ(tail, nullptr);
    EXPECT_TRUE(koutSplitString(head, tail, u"=value", u'='));
    EXPECT_EQ(head, 0);
    EXPECT_FALSE(koutSplitString(head, tail, u"=", u'='));
    EXPECT_FALSE(koutSplitString(head, tail, u"abc", u'='));

    char16_t drive[256], dir[256], name[256], ext[256];
    ko_tsplitpath(u"C:\\dir\\sub\\file.ext", drive, dir, name, ext);
    EXPECT_EQ(std::u16string(drive), u"C:");
    EXPECT_EQ(std::u16string(dir), u"\\dir\\sub\\");
    EXPECT_EQ(std::u16string(name), u"file");
    EXPECT_EQ(std::u16string(ext), u".ext");
    // A dot before the last slash belongs to the directory and must not start an extension.
    ko_tsplitpath(u"dir.d/file", nullptr, dir, name, ext);
    EXPECT_EQ(std::u16string(dir), u"dir.d/");
    EXPECT_EQ(std::u16string(name), u"file");
    EXPECT_EQ(std::u16string(ext), u"");
    const std::u16string longPath = u"/" + std::u16string(400, u'x');
    ko_tsplitpath(longPath.c_str(), nullptr, nullptr, name, nullptr);
    // The 400 characters are cut to 255, which with the terminator fill the 256 units of name.
    EXPECT_EQ(std::u16string(name).size(), 255u);

    char16_t padded[6] = {9, 9, 9, 9, 9, 9};
    ko_tcsncpy(padded, u"ab", 5);
    // The rest of the five units is filled with zeros, and the sixth must stay untouched.
    EXPECT_EQ(std::u16string(padded, 5), std::u16string(u"ab\0\0\0", 5));
    EXPECT_EQ(padded[5], 9);
    EXPECT_EQ(ko_tcscmp(nullptr, u"a"), -1);
    EXPECT_EQ(ko_tcscmp(u"b", u"a"), 1);
    EXPECT_EQ(ko_tcsncmp(u"abc", u"abd", 2), 0);
    EXPECT_NE(ko_tcschr(u"abc", 0), nullptr);
    EXPECT_EQ(ko_tcschr(u"abc", u'x'), nullptr);
    EXPECT_TRUE(ko_istlower(u'\u00E9'));
    EXPECT_FALSE(ko_istlower(u'A'));

    char16_t line[] = u"value ; note";
    // The comment goes and so does the blank before it, leaving five characters.
    EXPECT_EQ(commstrip(line, u';'), 5);
    EXPECT_EQ(std::u16string(line), u"value");
    char16_t blank[] = u"    ";
    EXPECT_EQ(commstrip(blank, u';'), 0);

    char16_t list[] = u"  one two  three ";
    const char16_t* tokens[2] = {};
    EXPECT_EQ(LoadArrayFromSpaceDelimitedString(list, tokens, sizeof(tokens[0]), 2), 2);
    EXPECT_EQ(std::u16string(tokens[1]), u"two");

    // The suffix is written in base 20 with digits 0 to 9 and a to j: 419 is 1 * 400 + 0 * 20 +
    // 19, hence 10j.
    EXPECT_EQ(kodb::numberSuffix(u"A$", 419), u"A$10j");
    EXPECT_EQ(kodbWcsLength(u"abc"), 3);
    EXPECT_EQ(kodbWcsLength(nullptr), 0);

    struct Case
    {
        const char16_t* text;
        bool removed;
        const char16_t* after;
    };
    // A separator is removed only if the whole number is well formed: three digits after each one,
    // a digit before the first, none after the decimal point, and only one decimal point. A
    // refused text stays as it was.
    const Case numbers[] = {
        {u"1,234,567.5 mm", true, u"1234567.5 mm"},
        {u"x=12,345", true, u"x=12345"},
        {u"1,23", false, u"1,23"},
        {u"1234.5", false, u"1234.5"},
        {u"1,234.5,6", false, u"1,234.5,6"},
        {u"1,234.5.6", false, u"1,234.5.6"},
        {u",123", false, u",123"},
    };
    for (const Case& c : numbers) {
        std::u16string text = c.text;
        EXPECT_EQ(kodbRemoveThousandsSeparator(text, u',', u'.'), c.removed);
        EXPECT_EQ(text, c.after);
    }
    std::u16string same = u"1.234";
    // With one character in both roles a group cannot be told from a fraction, so nothing is
    // removed.
    EXPECT_FALSE(kodbRemoveThousandsSeparator(same, u'.', u'.'));
    std::vector<char16_t*> texts;
    EXPECT_EQ(kodb::findOrAddString(u"Name", texts), 0);
    EXPECT_EQ(kodb::findOrAddString(u"NAME", texts), 0);
    EXPECT_EQ(kodb::findOrAddString(u"other", texts), 1);
    // The vector holds texts that findOrAddString allocated, so they are freed one by one. The
    // loop takes references because kodbDelString also sets the pointer to null.
    for (char16_t*& t : texts)
        kodbDelString(t);
    EXPECT_EQ(texts[0], nullptr);
}

} // namespace

/*
 * Checks the lookups that lead between code pages, character sets, locales, languages and escape
 * indexes, and what they return for values outside their tables. Further tests cover the choice of
 * a language for a character, line breaking, and reading the language of a font collection from a
 * file built byte by byte. Where the fallback is the system code page, the expected value is
 * computed at run time, since it depends on the machine.
 */
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/text/code_page_table.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(CodePages, MappingsThroughTheCharacterSet)
{
    EXPECT_EQ(KoCodePage::CodePageToCharSet(1252), 0);
    EXPECT_EQ(KoCodePage::CharSetToCodePage(0), 1252u);
    // 437 shares character set 0 with 1252, so the way back from the set gives 1252 and the
    // original page is lost.
    EXPECT_EQ(KoCodePage::CodePageToCharSet(437), 0);
    EXPECT_EQ(KoCodePage::CharSetToCodePageIndex(136), 2);
    EXPECT_EQ(KoCodePage::CodePageIndexToCodePage(2), 950u);
    // Character set 1 and the unknown 99 both fall back to the system code page.
    EXPECT_EQ(KoCodePage::CharSetToCodePage(1), kodb::systemCodePage());
    EXPECT_EQ(KoCodePage::CharSetToCodePage(99), kodb::systemCodePage());
    EXPECT_EQ(KoCodePage::CodePageIdToCodePage(CODE_PAGE_DOS932), 932u);
    // An id the table does not know gives 1252, whereas winCodePageFromId returns 0 for id 1
    // further down.
    EXPECT_EQ(KoCodePage::CodePageIdToCodePage(static_cast<code_page_id>(45)), 1252u);
    EXPECT_EQ(KoCodePage::CodePageIdToCodePageIndex(CODE_PAGE_GB2312), 5);
    EXPECT_EQ(KoCodePage::CodePageToCodePageId(949), CODE_PAGE_ANSI_949);
    EXPECT_TRUE(KoCodePage::CodePageIsDoubleByte(1361));
    EXPECT_FALSE(KoCodePage::CodePageIsDoubleByte(1251));
    EXPECT_EQ(KoCodePage::LCIDToCharSet(0x411), 128);
    EXPECT_EQ(KoCodePage::LCIDToCodePage(0x419), 1251u);
    EXPECT_EQ(KoCodePage::LanguageToCodePageIndex(0x0412), 3);
    EXPECT_EQ(KoCodePage::CharSetToLanguage(204), 1049);
    EXPECT_EQ(KoCodePage::CharSetToLCID(263), 1102u);
    EXPECT_EQ(KoCodePage::LCIDToCharSet(0x12345), KoCodePage::CodePageToCharSet(kodb::systemCodePage()));
    // Locales the table lacks below its highest one, and its highest.
    EXPECT_EQ(KoCodePage::LCIDToCharSet(0), KoCodePage::CodePageToCharSet(kodb::systemCodePage()));
    EXPECT_EQ(KoCodePage::LCIDToCharSet(0x400), KoCodePage::CodePageToCharSet(kodb::systemCodePage()));
    EXPECT_EQ(KoCodePage::LCIDToCharSet(0x4001), 178);
    EXPECT_EQ(KoCodePage::LCIDToCharSet(0x409), 0);
    EXPECT_EQ(KoCodePage::LCIDCount(), 160);
    EXPECT_EQ(KoCodePage::LCIDEntry(0), 0x403u);
    // Index 500 is beyond the 160 entries and gives the first entry instead of reading outside the
    // table.
    EXPECT_EQ(KoCodePage::LCIDEntry(500), 0x403u);
    EXPECT_EQ(KoCodePage::CodePageEntry(10), 874u);
    EXPECT_EQ(KoCodePage::CodePageEntry(14), 1252u);
    // Arabic and Hebrew run from right to left, English does not.
    EXPECT_TRUE(KoCodePage::LanguageIsRtoL(0x0401));
    EXPECT_TRUE(KoCodePage::LanguageIsRtoL(0x040D));
    EXPECT_FALSE(KoCodePage::LanguageIsRtoL(0x0409));
    EXPECT_TRUE(KoCodePage::IsLeadByte(932, 0x82));
    EXPECT_FALSE(KoCodePage::IsLeadByte(0x82));

    EXPECT_EQ(winCodePageFromId(45), 1252u);
    EXPECT_EQ(winCodePageFromId(1), 0u);
    // Two neighbouring ids mark the limit: 33 counts as new and 32 does not. The pair below does
    // the same at 30 and 29.
    EXPECT_TRUE(IsNewR14Codepage(33));
    EXPECT_FALSE(IsNewR14Codepage(32));
    EXPECT_TRUE(IsNewSysCodePageAndUSEnglishZsf(30, 44));
    EXPECT_FALSE(IsNewSysCodePageAndUSEnglishZsf(29, 44));
}

TEST(CodePages, IdsByName)
{
    code_page_id id = CODE_PAGE_UNDEFINED;
    EXPECT_TRUE(KoCodePage::getCodePageIdFromName(id, u"ansi_1252"));
    EXPECT_EQ(id, CODE_PAGE_ANSI_1252);
    // Case does not matter, and the start of a name is enough: dos9 finds DOS932.
    EXPECT_TRUE(KoCodePage::getCodePageIdFromName(id, u"dos9"));
    EXPECT_EQ(id, CODE_PAGE_DOS932);
    EXPECT_FALSE(KoCodePage::getCodePageIdFromName(id, u"klingon"));
    // A failed lookup still writes the id, so a caller cannot count on keeping its earlier value.
    EXPECT_EQ(id, CODE_PAGE_ASCII);
    EXPECT_EQ(std::u16string(codePageNameFromId(CODE_PAGE_BIG5)), u"big5_m");
    EXPECT_EQ(std::u16string(codePageNameFromId(static_cast<code_page_id>(99))), u"ANSI_1252");
}

TEST(CodePages, LanguageOfACharacter)
{
    // The two languages are tried in order. The Chinese character is not in the English set, so
    // the Japanese language is chosen; A already fits the first.
    EXPECT_EQ(KoCodePage::LanguageFromUnicode(u'\u4E2D', 0x0409, 0x0411), 0x0411);
    EXPECT_EQ(KoCodePage::LanguageFromUnicode(u'A', 0x0409, 0x0411), 0x0409);
    EXPECT_EQ(KoCodePage::LanguageFromUnicode(u'1', 0x0409, 0x0411), 0x0409);
    // Hebrew needs neither: the language of the first set that has it.
    EXPECT_EQ(KoCodePage::LanguageFromUnicode(u'\u05D0', 0x0409, 0x0411), 1037);
    // A Hangul syllable fits neither candidate and gives Korean, 1042.
    EXPECT_EQ(KoCodePage::LanguageFromUnicode(u'\uAC00', 0x0409, 0x0411), 1042);
}

TEST(CodePages, LineBreaks)
{
    struct Case
    {
        char16_t c;
        std::int32_t breakClass;
    };
    // Some entries sit at a limit: U+4E00 is in class 12, while U+4DC0, shortly before it, is
    // still in class 11 with the letters.
    const Case cases[] = {{u' ', 26},     {u'\t', 15},    {u'\n', 22}, {u'\v', 27}, {u'\f', 27},     {u'\r', 21},
                          {u'\x01', 19},  {u'(', 0},      {u']', 1},   {u'}', 1},   {u'"', 2},       {u'!', 5},
                          {u'/', 6},      {u',', 7},      {u'$', 8},   {u'%', 9},   {u'7', 10},      {u'a', 11},
                          {u'#', 11},     {u'@', 11},     {u'-', 14},  {u'|', 15},  {u'\u4E00', 12}, {u'\u4DC0', 11},
                          {u'\uA015', 4}, {u'\u0E01', 28}};
    for (const Case& c : cases)
        EXPECT_EQ(KoCodePage::LineBreakClass(c.c), c.breakClass) << std::hex << static_cast<int>(c.c);

    const std::int32_t words[] = {11, 26, 11};
    // Starting at -1 shows that the call fills every slot. The blank gets action 1 and the last
    // element 0.
    std::int32_t actions[3] = {-1, -1, -1};
    EXPECT_EQ(KoCodePage::AnalyzeLineBreaks(words, actions, 3), 3);
    EXPECT_EQ(std::vector<std::int32_t>(actions, actions + 3), (std::vector<std::int32_t>{3, 1, 0}));
    const std::int32_t open[] = {0, 11};
    EXPECT_EQ(KoCodePage::AnalyzeLineBreaks(open, actions, 2), 2);
    EXPECT_EQ(actions[0], 3);
    EXPECT_EQ(actions[1], 0);
    const std::int32_t hard[] = {11, 27, 11, 11};
    // Class 27, which vertical tab and form feed have, ends the run: the call returns 2, counting
    // that element, and the caller goes on from there.
    EXPECT_EQ(KoCodePage::AnalyzeLineBreaks(hard, actions, 4), 2);
    EXPECT_EQ(KoCodePage::AnalyzeLineBreaks(hard, actions, 0), 0);
    const std::int32_t thai[] = {11, 28, 28, 28, 11};
    std::int32_t thaiActions[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(KoCodePage::AnalyzeLineBreaks(thai, thaiActions, 5), 5);
    // Only checks that a run of Thai characters leaves no slot unfilled, not which breaks are
    // chosen.
    for (std::int32_t a : thaiActions)
        EXPECT_GE(a, 0);
}

TEST(CodePages, FontCollectionLanguage)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kodb-collection-test.ttc";
    // The lambda returns nothing, as ASSERT_NE requires; a failure there leaves the lambda but not
    // the test.
    auto write = [&](const std::vector<unsigned char>& bytes) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    // A collection of one font whose name table holds one record in Japanese (0x411).
    std::vector<unsigned char> bytes = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
    // One table entry: the name table starts at 44, which is 16 header bytes plus these 28, and is
    // 18 bytes long. Changing either block means changing these offsets too.
    const std::vector<unsigned char> font = {0,   1,   0, 0, 0, 1, 0, 0, 0, 0,  0, 0, 'n', 'a',
                                             'm', 'e', 0, 0, 0, 0, 0, 0, 0, 44, 0, 0, 0,   18};
    bytes.insert(bytes.end(), font.begin(), font.end());
    // The header counts one record, whose language is the pair 4, 0x11, that is 0x411; it leads to
    // character set 128.
    const std::vector<unsigned char> names = {0, 0, 0, 1, 0, 18, 0, 3, 0, 1, 4, 0x11, 0, 1, 0, 0, 0, 0};
    bytes.insert(bytes.end(), names.begin(), names.end());
    write(bytes);
    const std::u16string name = path.u16string();
    EXPECT_EQ(ttcCharacterSet(name.c_str()), 128);
    // A damaged count is refused without reading past the file.
    bytes[11] = 0xFF;
    bytes[10] = 0xFF;
    write(bytes);
    EXPECT_EQ(ttcCharacterSet(name.c_str()), -1);
    // The tag of a single font is not that of a collection, so the answer is -1, the same as for
    // the removed file below.
    write({'O', 'T', 'T', 'O'});
    EXPECT_EQ(ttcCharacterSet(name.c_str()), -1);
    std::filesystem::remove(path);
    EXPECT_EQ(ttcCharacterSet(name.c_str()), -1);
}

TEST(CodePages, TheDoubleByteSetsByTheirEscapeIndex)
{
    // The index that the \M+ escapes write before the bytes names one character set and its code page.
    struct Set
    {
        std::int32_t index;
        std::int32_t charSet;
        std::uint32_t codePage;
    };
    const Set sets[] = {{1, 128, 932}, {2, 136, 950}, {3, 129, 949}, {4, 130, 1361}, {5, 134, 936}};
    for (const Set& set : sets) {
        SCOPED_TRACE(set.index);
        // Index, character set and code page must agree in a circle, so a change to one table
        // shows up here.
        EXPECT_EQ(KoCodePage::CodePageIndexToCharSet(set.index), set.charSet);
        EXPECT_EQ(KoCodePage::CodePageToCodePageIndex(set.codePage), set.index);
        EXPECT_EQ(KoCodePage::CharSetToCodePage(set.charSet), set.codePage);
        EXPECT_TRUE(KoCodePage::CharSetIsDoubleByte(set.charSet));
    }
    // Index 0 stands for no double-byte set, and indexes on either side of 1 to 5 get character
    // set 0 as well.
    for (const std::int32_t index : {-1, 0, 6, 128})
        EXPECT_EQ(KoCodePage::CodePageIndexToCharSet(index), 0) << index;
    for (const std::int32_t charSet : {0, 1, 2, 161, 163, 222, 238, 255, 256})
        EXPECT_FALSE(KoCodePage::CharSetIsDoubleByte(charSet)) << charSet;
    for (const std::uint32_t codePage : {1252u, 1250u, 1258u, 874u, 437u, 65001u})
        EXPECT_EQ(KoCodePage::CodePageToCodePageIndex(codePage), 0) << codePage;
}

} // namespace

/*
 * Checks the code page tables in both directions, first by a sweep over the characters each page
 * can encode and then by known pairs that a consistent but wrong table would fail. The last test
 * covers the system code page, a setting of the whole process that it must put back.
 */
#include <kodb/platform/text/code_page_table.h>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kAllPages[] = {874,  932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258,
                                       1361, 437, 850, 852, 855, 857,  860,  861,  863,  864,  865,  866,  869};

TEST(CodePageTable, EveryCharacterOfEveryPageSurvivesThereAndBack)
{
    for (std::uint32_t page : kAllPages) {
        SCOPED_TRACE(page);
        const kodb::CodePageTable* table = kodb::codePageTable(page);
        ASSERT_NE(table, nullptr);
        int characters = 0;
        // Starts at 1 because encode answers 0 for a character the page lacks, which a code of 0
        // could not be told from.
        for (unsigned c = 1; c < 0x10000; ++c) {
            const std::uint16_t code = table->encode(static_cast<char16_t>(c));
            if (code == 0)
                continue;
            ++characters;
            // Codes from 0x100 up hold the lead byte in the high half: 0x82A0 is decoded as 0x82,
            // then 0xA0.
            const char16_t back = code < 0x100 ? table->decode(static_cast<std::uint8_t>(code))
                                               : table->decode(static_cast<std::uint8_t>(code >> 8),
                                                               static_cast<std::uint8_t>(code & 0xFF));
            ASSERT_EQ(back, c) << std::hex << "code " << code;
            if (code >= 0x100) {
                ASSERT_TRUE(table->isLeadByte(static_cast<std::uint8_t>(code >> 8)));
            }
        }
        // A floor on the count, since a table that encoded nothing would pass the loop without a
        // single check.
        EXPECT_GE(characters, table->isDoubleByte() ? 7000 : 200);
    }
}

TEST(CodePageTable, KnownCharactersAndLeadBytes)
{
    struct Case
    {
        std::uint32_t page;
        char16_t character;
        std::uint16_t code;
    };
    // A code of 0 marks a character that the page does not have.
    const Case cases[] = {
        {1252, u'\u00E9', 0xE9},   {1252, u'\u20AC', 0x80},  {1251, u'\u0416', 0xC6},  {437, u'\u2502', 0xB3},
        {932, u'\u3042', 0x82A0},  {936, u'\u4E2D', 0xD6D0}, {949, u'\uAC00', 0xB0A1}, {950, u'\u4E2D', 0xA4A4},
        {1361, u'\uAC00', 0x8861}, {874, u'\u0E01', 0xA1},   {1252, u'\u4E2D', 0},     {932, u'\u00E9', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(kodb::codePageTable(c.page)->encode(c.character), c.code);
    }
    const kodb::CodePageTable* sjis = kodb::codePageTable(932);
    EXPECT_TRUE(sjis->isLeadByte(0x82));
    EXPECT_FALSE(sjis->isLeadByte(0xB1)); // half-width katakana stand alone
    EXPECT_EQ(sjis->decode(0xB1), u'\uFF71');
    EXPECT_FALSE(sjis->isLeadByte('A'));
    EXPECT_FALSE(kodb::codePageTable(1252)->isDoubleByte());
    // No best fit: the page lacks the character, so it has no code, rather than that of a plain letter.
    EXPECT_EQ(kodb::codePageTable(1252)->encode(u'\u0101'), 0);
}

TEST(CodePageTable, UnknownPagesAndTheSystemSetting)
{
    EXPECT_EQ(kodb::codePageTable(1200), nullptr);
    EXPECT_EQ(kodb::codePageTable(0), nullptr);
    EXPECT_EQ(kodb::systemCodePage(), 1252u);
    EXPECT_EQ(kodb::oemCodePage(), 437u);
    // An unknown page is refused and the setting stays as it was.
    EXPECT_FALSE(kodb::setSystemCodePage(12345));
    EXPECT_EQ(kodb::systemCodePage(), 1252u);
    ASSERT_TRUE(kodb::setSystemCodePage(932));
    EXPECT_EQ(kodb::systemCodePage(), 932u);
    // The OEM page follows the system page: 437 goes with 1252, and 932 with itself.
    EXPECT_EQ(kodb::oemCodePage(), 932u);
    ASSERT_TRUE(kodb::setSystemCodePage(1252));
}

} // namespace

#include "fonts/font_table_access.h"
#include "fonts/outline_fonts.h"
#include "fonts/shape_store.h"
#include "support/test_host.h"

#include <kodb/database/core/database.h>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace kodb {
namespace {

/// Opens the file that Fontconfig names for a family with FreeType, apart from the library's own cache.
struct ReferenceFace
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    explicit ReferenceFace(const char* family)
    {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && FT_Init_FreeType(&library) == 0)
            (void)FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face);
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    ~ReferenceFace()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    long advance(char16_t c) const
    {
        if (FT_Load_Char(face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
            return -1;
        return face->glyph->metrics.horiAdvance;
    }
};

TEST(OutlineFonts, WidthsAgreeWithFreeType)
{
    ReferenceFace reference("DejaVu Sans");
    ASSERT_NE(reference.face, nullptr);
    OutlineFontMetrics metrics;
    const std::uint64_t key = findTrueTypeFont(u"DejaVu Sans", false, false, -1, -1, &metrics);
    ASSERT_NE(key, 0u);
    EXPECT_DOUBLE_EQ(metrics.designSize, reference.face->units_per_EM);
    OutlineFontRecord* record = outlineFontRecord(key);
    ASSERT_NE(record, nullptr);
    long total = 0;
    const std::u16string text = u"Hello, world";
    for (char16_t c : text) {
        EXPECT_EQ(glyphMetrics(*record, c).advance(), reference.advance(c)) << static_cast<char>(c);
        total += reference.advance(c);
    }
    OutlineRunMeasure run;
    ASSERT_TRUE(
        measureTrueTypeRun(key, text.c_str(), text.size(), metrics.designSize / metrics.heightRatio, 1.0, false, run));
    ASSERT_EQ(run.widths.size(), text.size() + 1);
    EXPECT_FLOAT_EQ(run.widths.back(), static_cast<float>(metrics.designSize));
    // At a height that makes one design unit one drawing unit, the cell box spans the advances.
    EXPECT_NEAR(run.cellBox[1].x - run.cellBox[0].x, static_cast<double>(total), 1e-6);

    // Wider tracking spaces the characters by a whole number of units each.
    OutlineRunMeasure spaced;
    ASSERT_TRUE(measureTrueTypeRun(key, text.c_str(), text.size(), metrics.designSize / metrics.heightRatio, 1.5, false,
                                   spaced));
    EXPECT_GT(spaced.cellBox[1].x, run.cellBox[1].x);
    EXPECT_FALSE(measureTrueTypeRun(key, text.c_str(), 0, 1.0, 1.0, false, run));
}

TEST(OutlineFonts, RequestsResolvingToOneFaceShareAKey)
{
    const std::uint64_t plain = findTrueTypeFont(u"DejaVu Sans", false, false, -1, -1, nullptr);
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(findTrueTypeFont(u"DejaVu Sans", false, false, -1, -1, nullptr), plain);
    // A face the machine lacks resolves to the substitute Fontconfig picks, which may be the same face.
    const std::uint64_t missing = findTrueTypeFont(u"No Such Face Anywhere", false, false, -1, -1, nullptr);
    EXPECT_NE(missing, 0u);
    ASSERT_NE(outlineFontRecord(plain), nullptr);
    EXPECT_EQ(outlineFontRecord(plain)->description.face, u"DejaVu Sans");
    EXPECT_EQ(outlineFontRecord(0), nullptr);
}

TEST(OutlineFonts, ARequestAskedAgainKeepsItsAnswerWithoutMatchingAgain)
{
    OutlineFontMetrics first;
    const std::uint64_t key = findTrueTypeFont(u"DejaVu Sans", true, false, 0, -1, &first);
    ASSERT_NE(key, 0u);
    // Text asks about its font for every character it reads: a request asked again is answered without matching.
    const std::uint64_t matchedBefore = outlineFontMatches();
    for (int i = 0; i < 10000; ++i) {
        OutlineFontMetrics again;
        ASSERT_EQ(findTrueTypeFont(u"DejaVu Sans", true, false, 0, -1, &again), key);
        ASSERT_EQ(again.heightRatio, first.heightRatio);
        ASSERT_EQ(again.diameterCharacter, first.diameterCharacter);
    }
    EXPECT_EQ(outlineFontMatches(), matchedBefore);
    // Once the records are cleared, a request opens its face anew.
    clearOutlineFonts();
    EXPECT_EQ(outlineFontRecord(key), nullptr);
    EXPECT_NE(findTrueTypeFont(u"DejaVu Sans", true, false, 0, -1, nullptr), 0u);
    EXPECT_EQ(outlineFontMatches(), matchedBefore + 1);
}

TEST(OutlineFonts, GlyphCachePagesAndCopies)
{
    GlyphMetricsCache cache;
    cache.entryFor(0x4E2D).bWidth = 7;
    EXPECT_TRUE(cache.hasPage(0x4E));
    EXPECT_FALSE(cache.hasPage(0x4F));
    EXPECT_EQ(cache.entryFor(0x4E2D).bWidth, 7);
    GlyphMetricsCache copy = cache;
    GlyphMetricsCache::clearPages(copy);
    EXPECT_FALSE(copy.hasPage(0x4E));
    EXPECT_EQ(cache.entryFor(0x4E2D).bWidth, 7);
}

TEST(OutlineFonts, KeysAndTheStoreRecord)
{
    EXPECT_EQ(outlineFontKey(u"T", false, true, 0, 34), u"T01000034");
    EXPECT_EQ(outlineFontKey(u"T", true, false, 1234, 7), u"T10234007");
    ASSERT_EQ(findOutlineFont(nullptr, u"DejaVu Sans", false, false, 0, 34, 64), 0);
    const fs_ent& font = shld().textFont;
    EXPECT_TRUE(font.isOutline());
    EXPECT_NE(font.outlineHandle, 0u);
    EXPECT_EQ(font.fileName, u"DejaVu Sans00000034");
    EXPECT_GT(font.capScale, 1.0);
    EXPECT_TRUE(findGlyph(u'A'));
}

// A font the drawing has recorded is found again by its key, and becomes the record that the drawing routines
// ask, though another font was loaded in between.
TEST(OutlineFonts, ARecordedFontBecomesCurrentAgain)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(findOutlineFont(nullptr, u"DejaVu Sans", true, false, 0, 34, 64, &database), 0);
    const std::uint64_t handle = tt_font_handle();
    ASSERT_NE(handle, 0u);
    fs_rec() = fs_ent{};
    shld().textFont = fs_ent{};
    ASSERT_EQ(findOutlineFont(nullptr, u"DejaVu Sans", true, false, 0, 34, 64, &database), 0);
    EXPECT_EQ(tt_font_handle(), handle);
    EXPECT_EQ(shld().textFont.fileName, u"DejaVu Sans10000034");
}

// An outline font file that is not installed under its name is looked for as a font's full name, then as a
// typeface; the weight of the face found decides bold.
TEST(OutlineFonts, AFileNameMayNameAFaceInstead)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    shld().textFont = fs_ent{};
    ASSERT_EQ(loadFontFile(u"DejaVu Sans Bold.ttf", kUseTextFont, &database), 1);
    EXPECT_TRUE(shld().textFont.isOutline());
    EXPECT_EQ(shld().textFont.fileName, u"DejaVu Sans Bold.ttf");
    fs_ent recorded;
    ASSERT_GE(findFontRecord(u"DejaVu Sans Bold.ttf", recorded, &database), 0);
    // The face made is the bold one, as a request for the bold typeface would make it.
    EXPECT_EQ(tt_font_handle(), findTrueTypeFont(u"DejaVu Sans", true, false, -1, -1, nullptr));
    ASSERT_EQ(loadFontFile(u"DejaVu Serif.ttf", kUseTextFont, &database), 1);
    EXPECT_EQ(tt_font_handle(), findTrueTypeFont(u"DejaVu Serif", false, false, -1, -1, nullptr));
    EXPECT_EQ(loadFontFile(u"No Such Face At All.ttf", kUseTextFont, &database), 0);
}

} // namespace
} // namespace kodb

namespace kodb {
namespace {

TEST(OutlineFonts, JoinedScriptsMeasureShaped)
{
    OutlineFontMetrics metrics;
    const std::uint64_t key = findTrueTypeFont(u"DejaVu Sans", false, false, -1, -1, &metrics);
    ASSERT_NE(key, 0u);
    const double height = metrics.designSize / metrics.heightRatio; // one design unit, one drawing unit
    auto width = [&](const std::u16string& text) {
        OutlineRunMeasure run;
        EXPECT_TRUE(measureTrueTypeRun(key, text.c_str(), text.size(), height, 1.0, false, run));
        return std::make_pair(run.cellBox[1].x - run.cellBox[0].x, run.widths);
    };
    // Arabic letters joined in a word take other forms, with other advances, than the letters alone.
    const std::u16string word = u"\u0633\u0644\u0627\u0645";
    const auto [shaped, widths] = width(word);
    double alone = 0.0;
    for (std::size_t i = 0; i < word.size(); ++i)
        alone += widths[i];
    EXPECT_GT(shaped, 0.0);
    EXPECT_NE(shaped, alone);
    // Latin text is not shaped: its width is the sum of its characters.
    const auto [latin, latinWidths] = width(u"HIH");
    EXPECT_DOUBLE_EQ(latin, latinWidths[0] + latinWidths[1] + latinWidths[2]);
}

} // namespace
} // namespace kodb

/*
 * Checks how percent codes are resolved into characters, how underlines and overlines are
 * reported, and how large the boxes of texts are. The code tests rewrite a buffer and compare
 * strings, so they need no font; the others first load a font through the fixture, and the
 * functions measure in whatever font is current. Lines come back through a callback that gathers
 * them in a shared list, which has to be emptied before each run.
 */
#include "shape_font_fixture.h"
#include <kodb/database/core/database.h>
#include <kodb/fonts/text_style.h>

#include "fonts/text_boxes.h"
#include "support/recording_draw.h"

#include <kodb/graphics/interface/draw.h>

#include <vector>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

// The text is taken by value because the function rewrites the buffer in place. The length goes in
// as the full size and comes back shortened, so what lies past it is left over and is cut off.
std::u16string processed(std::u16string text, bool draw = false)
{
    std::int32_t length = static_cast<std::int32_t>(text.size());
    process_uc_string(text.data(), length, TextParams{}, draw, nullptr, nullptr);
    return text.substr(0, static_cast<std::size_t>(length));
}

// A numeric code takes up to three digits, so "%%0651" is 65 and then '1', while "%%65" ends with
// the text. A pair at the end vanishes, a toggle leaves no character, and a single '%' stays.
TEST(PercentCodes, ResolveInPlace)
{
    EXPECT_EQ(processed(u"%%d"), u"\u00B0");
    EXPECT_EQ(processed(u"%%%"), u"%");
    EXPECT_EQ(processed(u"ab%%"), u"ab");
    EXPECT_EQ(processed(u"%%x"), u"x");
    EXPECT_EQ(processed(u"%1"), u"%1");
    EXPECT_EQ(processed(u"%%0651"), u"A1");
    EXPECT_EQ(processed(u"%%65"), u"A");
    EXPECT_EQ(processed(u"%%p%%u"), u"\u00B1");
    EXPECT_EQ(processed(u"plain % text"), u"plain % text");
}

// The callback is a plain function, so the segments go to a global, and every run must clear it
// first.
std::vector<std::pair<KoGePoint3d, KoGePoint3d>> gSegments;
void collect(const KoGePoint3d& from, const KoGePoint3d& to, const void*)
{
    gSegments.emplace_back(from, to);
}

TEST_F(ShapeFontTest, UnderlineToggledAroundTwoCharactersReportsOneSegment)
{
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    gSegments.clear();
    std::u16string text = u"ab%%uXY%%u";
    std::int32_t length = static_cast<std::int32_t>(text.size());
    TextParams params;
    params.height = 8.0;
    // The length goes in as 10 and comes back as 4, since each toggle takes three characters out.
    // The ends of the line are measured in the resolved text "abXY", not at the indices of the
    // input.
    process_uc_string(text.data(), length, params, true, collect, nullptr);
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(length)), u"abXY");
    ASSERT_EQ(gSegments.size(), 1u);
    // The known font's characters are 6 units wide at height 8: index 2 lies at 12, index 4 at 24.
    EXPECT_DOUBLE_EQ(gSegments[0].first.x, 12.0);
    EXPECT_DOUBLE_EQ(gSegments[0].second.x, 24.0);
    // The underline lies 0.2 of the height below the base line: 0.2 * 8 = 1.6.
    EXPECT_DOUBLE_EQ(gSegments[0].first.y, -1.6);

    gSegments.clear();
    params.flags = TextParams::kOverlined;
    // Without codes in the text, the flag alone asks for the line, and it spans both characters: 2
    // * 6 = 12.
    process_underoverline(u"AB", 2, params, collect, nullptr);
    ASSERT_EQ(gSegments.size(), 1u);
    EXPECT_DOUBLE_EQ(gSegments[0].second.x, 12.0);
}

TEST(PercentCodes, TranslateSignsBack)
{
    // The output can outgrow the input, as one sign becomes three characters: the two signs in the
    // last case give six.
    char16_t out[64];
    EXPECT_TRUE(xlateToPercentPercentCodes(out, u"\\U+00B0Z"));
    EXPECT_EQ(std::u16string(out), u"%%dZ");
    // The result tells whether anything was translated. An escape for a character without a
    // percent code gives false, but the text is still copied out.
    EXPECT_FALSE(xlateToPercentPercentCodes(out, u"\\U+0041"));
    EXPECT_EQ(std::u16string(out), u"\\U+0041");
    EXPECT_TRUE(xlateToPercentPercentCodes(out, u"\u00B1\u2205"));
    EXPECT_EQ(std::u16string(out), u"%%p%%c");
}

// A box measured for a world draw has the draw's context load the style: the context knows its drawing.
TEST_F(ShapeFontTest, TheWorldDrawsContextLoadsTheStyleOfABox)
{
    struct StyleContext final : KoGiContext
    {
        std::vector<std::int32_t> loaded;
        KoDbDatabase* database() const override { return nullptr; }
        bool isPlotGeneration() const override { return false; }
        bool isPsOut() const override { return false; }
        bool isBoundaryClipping() const override { return false; }
        // It only notes the index and reports success, so the font loaded by the test stays
        // current for the measuring.
        std::int32_t setTextStyle(std::int32_t index) override
        {
            loaded.push_back(index);
            return 1;
        }
    };
    struct ContextDraw final : RecordingDraw
    {
        StyleContext styles;
        KoGiContext* context() override { return &styles; }
    };
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    ContextDraw draw;
    KoGePoint2d low, high;
    EXPECT_EQ(txtbox(u"AB", 8.0, 0, -1, false, 0, 3, 1.0, 0.0, low, high, 0, &draw), 0);
    shpbox(u'A', 5, 8.0, low, high, &draw);
    // One load for each box, in the order of the calls: style 3 from txtbox, then 5 from shpbox.
    EXPECT_EQ(draw.styles.loaded, (std::vector<std::int32_t>{3, 5}));
}

TEST_F(ShapeFontTest, QuickBoxesAtUnitHeight)
{
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    KoGePoint3d corners[4];
    EXPECT_EQ(qtxtbox(u"AB", corners, -1, false, 0), 0);
    // The box is at height 1, so two characters of 6/8 give 1.5 and a single one 0.75.
    EXPECT_DOUBLE_EQ(corners[2].x, 1.5);
    EXPECT_DOUBLE_EQ(corners[2].y, 1.0);
    EXPECT_EQ(qtxtboundingbox(u"A", corners, -1, false, 0), 0);
    EXPECT_DOUBLE_EQ(corners[1].x, 0.75);
    EXPECT_DOUBLE_EQ(corners[2].y, 1.0);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST_F(ShapeFontTest, TextBoxesInTheCurrentFontByItsKind)
{
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    KoGePoint2d low, high;
    // The toggle takes no width: 2 * 6/8 * 2 * 0.5 = 1.5. The width factor leaves the height at 2.
    ASSERT_EQ(uctxtbox(u"A%%uB", 2.0, 0, -1, false, 0, 0.5, 0.0, low, high, nullptr), 0);
    EXPECT_DOUBLE_EQ(high.x, 1.5); // two characters 6 of 8 units wide, at height 2, half as wide
    EXPECT_DOUBLE_EQ(high.y, 2.0);

    // With an outline font current, the context measures in it: spaces kept on request, width scaled.
    KoDbDatabase database{false, true};
    mHost.setWorkingDatabase(&database);
    KoGiTextStyle style;
    ASSERT_EQ(style.setFont(u"DejaVu Sans", false, false, 0, 34), Tarn::eOk);
    ASSERT_EQ(style.loadStyleRec() & 1, 1);
    // Makes sure that an outline font is now current; otherwise the boxes below would still be
    // measured in the shape font.
    ASSERT_NE(tt_font_handle(), 0u);
    KoGePoint2d wideLow, wideHigh, spacedLow, spacedHigh;
    ASSERT_EQ(uctxtbox(u"Hi", 1.0, 0, -1, false, 0, 1.0, 0.0, low, high, nullptr), 0);
    ASSERT_EQ(uctxtbox(u"Hi", 1.0, 0, -1, false, 0, 2.0, 0.0, wideLow, wideHigh, nullptr), 0);
    // Widths are compared as differences because the box of an outline text need not start at 0.
    EXPECT_NEAR(wideHigh.x - wideLow.x, 2 * (high.x - low.x), 1e-9);
    EXPECT_NEAR(high.y, 1.0, 0.05);
    // The third argument asks for the trailing spaces to be kept, so the box must grow past that
    // of "Hi".
    ASSERT_EQ(uctxtbox(u"Hi  ", 1.0, 1, -1, false, 0, 1.0, 0.0, spacedLow, spacedHigh, nullptr), 0);
    EXPECT_GT(spacedHigh.x, high.x + 0.3);
    EXPECT_EQ(uctxtbox(u"", 1.0, 0, -1, false, 0, 1.0, 0.0, low, high, nullptr), -1);
    // The database is local and must be detached from the host before it goes.
    mHost.setWorkingDatabase(nullptr);
}

} // namespace
} // namespace kodb::test

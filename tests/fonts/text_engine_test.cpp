/*
 * Runs the text engine on styles and checks what it hands to its callbacks. A style names a font
 * file in the fixture's folder or an installed typeface; the engine loads it, and the data pointer
 * carries a collecting object through to the callback. Shape fonts come out as polylines, while
 * outline fonts come out as a resolved string with a font handle, plus polylines for underlines.
 * The working database has to be set before a style is used, which the fixture class here does for
 * each test.
 */
#include "shape_font_fixture.h"

#include <kodb/database/core/database.h>
#include <kodb/fonts/text_engine.h>
#include <kodb/fonts/text_style.h>
#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/geometry/linear/point2d.h>

#include <memory>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

// The points of all polylines lie one after another in a single list, and counts cuts it up: with
// counts 5 and 5, the second polyline starts at points[5].
struct Collected
{
    std::vector<std::int32_t> counts;
    std::vector<KoGePoint3d> points;
    std::u16string text;
    std::uint64_t font = 0;
};

// The number of points is not passed, so it is summed from the counts. Counts are appended but
// points replaced, so the two agree only if a collector receives one call.
void takePolylines(std::int32_t count, const KoGePoint3d* points, const std::int32_t* counts, void* data)
{
    auto* out = static_cast<Collected*>(data);
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        out->counts.push_back(counts[i]);
        total += counts[i];
    }
    out->points.assign(points, points + total);
}

void takeText(std::uint64_t font, const char16_t* text, std::int32_t length, void* data)
{
    auto* out = static_cast<Collected*>(data);
    out->font = font;
    // The string is copied by its length, without relying on a closing 0.
    out->text.assign(text, static_cast<std::size_t>(length));
}

class TextEngineTest : public ShapeFontTest
{
protected:
    // The base runs first, as the host and folder it provides are used here. The fixture's
    // recorder is then switched off so that the strokes reach the engine. The font is written as a
    // file because the styles load it by name.
    void SetUp() override
    {
        ShapeFontTest::SetUp();
        setShapeOutput(nullptr);
        mHost.setWorkingDatabase(&mDatabase);
        ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    }
    // The reverse order of the setup: the database is detached before the base takes down its
    // part.
    void TearDown() override
    {
        mHost.setWorkingDatabase(nullptr);
        ShapeFontTest::TearDown();
    }
    KoDbDatabase mDatabase{false, true};
    std::unique_ptr<KoGiTextEngine> mEngine{KoGiTextEngine::create()};
};

TEST_F(TextEngineTest, ShapeTextBecomesOnePolylinePerStroke)
{
    KoGiTextStyle style(u"known.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    Collected out;
    mEngine->polylineText(style, u"AB", -1, false, 0.01, &out, takePolylines);
    ASSERT_EQ(out.counts.size(), 2u);
    // The box has four corners, and the fifth point closes it.
    EXPECT_EQ(out.counts[0], 5);
    // At unit height the box of 'B' starts 6/8 along.
    EXPECT_DOUBLE_EQ(out.points[5].x, 0.75);
    EXPECT_DOUBLE_EQ(out.points[6].y, 1.0);

    KoGiTextStyle underlined(u"known.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, true);
    Collected lined;
    // The underline comes from the style, so it is added even to raw text, as a third polyline
    // after the two strokes.
    mEngine->polylineText(underlined, u"AB", -1, true, 0.01, &lined, takePolylines);
    EXPECT_EQ(lined.counts.size(), 3u);

    KoGePoint2d size;
    mEngine->extents(style, u"AB", -1, false, false, size);
    EXPECT_DOUBLE_EQ(size.x, 1.5);
}

TEST_F(TextEngineTest, PolylineTextTakesTheCharactersItsLengthNames)
{
    KoGiTextStyle plain(u"known.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    KoGiTextStyle underlined(u"known.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, true);
    // Below -1, ~length characters are taken as they stand: the buffer need not end with a 0.
    const std::vector<char16_t> unended{u'A', u'B'};
    // Each letter gives one polyline and an underline one more. A length of -1 runs to the closing
    // 0, and a positive length is an upper limit that a 0 can end sooner, so 9 still gives two
    // letters. ~2 is -3 and reads exactly two characters.
    const struct
    {
        const KoGiTextStyle& style;
        const char16_t* text;
        std::int32_t length;
        std::size_t polylines;
    } rows[] = {
        {plain, u"ABXX", -1, 4},
        {plain, u"ABXX", 2, 2},
        {plain, unended.data(), ~2, 2},
        {plain, u"AB\0XX", 9, 2},
        {underlined, unended.data(), ~2, 3},
        {underlined, u"ABXX", 1, 2},
    };
    for (const auto& row : rows) {
        Collected out;
        mEngine->polylineText(row.style, row.text, row.length, false, 0.01, &out, takePolylines);
        EXPECT_EQ(out.counts.size(), row.polylines) << row.length;
    }
}

TEST_F(TextEngineTest, CirclesAreSampledWithinTheDeviation)
{
    // Radius 4 in a font 8 units high becomes 0.5 at unit height, the radius used in the checks
    // below.
    ShapeFontBuilder::write(mFolder / "round.shx",
                            B::shapeFile({B::description(8, 0, 0), shape(u'O', {10, 4, 0x00, 0}, "O")}));
    KoGiTextStyle style(u"round.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    Collected coarse, fine;
    mEngine->polylineText(style, u"O", -1, false, 0.05, &coarse, takePolylines);
    mEngine->polylineText(style, u"O", -1, false, 0.001, &fine, takePolylines);
    ASSERT_EQ(coarse.counts.size(), 1u);
    ASSERT_EQ(fine.counts.size(), 1u);
    EXPECT_GT(fine.counts[0], coarse.counts[0]);
    // 2 acos(0.998) is about 0.1265, and 2 pi / 0.1265 is about 49.7, so 50 chords are needed,
    // which take 51 points.
    EXPECT_EQ(fine.counts[0], 51); // chords of 2 acos(1 - 0.001 / 0.5) each
    // The circle starts at the pen, at the origin, so its centre lies half a unit to the left.
    for (const KoGePoint3d& p : fine.points)
        EXPECT_NEAR(std::hypot(p.x + 0.5, p.y), 0.5, 1e-9);
}

TEST_F(TextEngineTest, ArcsOfAScaledUpRadiusTakeBoundedPoints)
{
    // Two scale-ups by 255 make radius 200 more than a million units at unit height: a full circle, then half of
    // one, that a deviation of 0.01 would cut into hundreds of thousands of chords.
    ShapeFontBuilder::write(
        mFolder / "huge.shx",
        B::shapeFile({B::description(8, 0, 0), shape(u'O', {4, 255, 4, 255, 10, 200, 0x00, 10, 200, 0x04, 0}, "O")}));
    KoGiTextStyle style(u"huge.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    Collected out;
    mEngine->polylineText(style, u"O", -1, false, 0.01, &out, takePolylines);
    ASSERT_EQ(out.counts.size(), 2u);
    // A full circle is limited to 512 chords and a half circle to its share of 256; each has one
    // point more than it has chords.
    EXPECT_EQ(out.counts[0], 513);
    EXPECT_EQ(out.counts[1], 257);
    const double radius = 200.0 * 255 * 255 / 8;
    // The distance is divided by the radius because at 1,625,625 units rounding alone would exceed
    // a small absolute tolerance.
    for (const KoGePoint3d& p : out.points)
        EXPECT_NEAR(std::hypot(p.x + radius, p.y) / radius, 1.0, 1e-12);
    EXPECT_NEAR(out.points[512].x, 0.0, 1e-6); // the circle closes where it began
}

TEST_F(TextEngineTest, ATextGivesBoundedPointsForEachCharacter)
{
    // Eighty circles of 497 chords each: more than a text of one character may give.
    std::vector<std::uint8_t> circles;
    for (int i = 0; i < 80; ++i)
        circles.insert(circles.end(), {10, 4, 0x00});
    circles.push_back(0);
    ShapeFontBuilder::write(mFolder / "busy.shx", B::shapeFile({B::description(8, 0, 0), shape(u' ', {2, 0x10, 0}),
                                                                shape(u'O', circles, "O")}));
    KoGiTextStyle style(u"busy.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    Collected out;
    mEngine->polylineText(style, u"O", -1, false, 1e-5, &out, takePolylines);
    // The limit for one character is 2 << 14 = 32768 points, while the whole shape would give 80 *
    // 498 = 39840. The lower bound below makes sure that the text is cut near the limit and not
    // dropped altogether.
    EXPECT_LE(out.points.size(), 2u << 14);
    EXPECT_GT(out.points.size(), 30000u);
    EXPECT_TRUE(printed(u"the rest is left out"));

    // A longer text may give more: its spaces leave room for the circles.
    Collected longer;
    // The notice of the first run would otherwise still be found by the last check.
    clearPrinted();
    mEngine->polylineText(style, u"O  ", -1, false, 1e-5, &longer, takePolylines);
    // All the circles are there: 497 chords give 498 points each, 39840 in total, which the limit
    // for three characters allows.
    EXPECT_EQ(longer.points.size(), 80 * 498u);
    EXPECT_FALSE(printed(u"the rest is left out"));
}

TEST_F(TextEngineTest, OutlineTextHandsOverTheResolvedString)
{
    KoGiTextStyle style;
    ASSERT_EQ(style.setFont(u"DejaVu Sans", false, false, 0, 34), Tarn::eOk);
    style.setUnderlined(true);
    Collected out;
    // The percent code is resolved before the string is handed over, so the callback gets two
    // characters, not four.
    mEngine->outlineText(style, u"5%%d", -1, false, &out, takeText, takePolylines);
    EXPECT_EQ(out.text, u"5\u00B0");
    EXPECT_NE(out.font, 0u);
    EXPECT_EQ(out.counts.size(), 1u); // the underline
    Collected none;
    // An outline font has no strokes to give, so this callback adds nothing. The same holds for
    // the style below, whose font file cannot be found.
    mEngine->polylineText(style, u"5", -1, false, 0.01, &none, takePolylines);
    EXPECT_TRUE(none.counts.empty());

    KoGiTextStyle missing(u"nowhere.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    mEngine->polylineText(missing, u"A", -1, false, 0.01, &none, takePolylines);
    EXPECT_TRUE(none.counts.empty());
}

// The callbacks of outline text see the identity as the legacy transform, and the caller's comes back after.
void takeTextAndTransform(std::uint64_t font, const char16_t* text, std::int32_t length, void* data)
{
    takeText(font, text, length, data);
    // The matrix element is kept as the x of a point, so that the test can read after the call
    // what was current during it.
    static_cast<Collected*>(data)->points.emplace_back(mp_state().current.m[3], 0.0, 0.0);
}

TEST_F(TextEngineTest, OutlineTextDrawsUnderTheIdentityAndRestoresTheCallersTransform)
{
    KoGiTextStyle style;
    ASSERT_EQ(style.setFont(u"DejaVu Sans", false, false, 0, 34), Tarn::eOk);
    flagmat moved{};
    // Starting from a freshly initialised transform, only element 3 is changed. The callback must
    // then see 0 and the caller 7, which tells the two matrices apart.
    initStructTransform(&mp_state());
    moved = mp_state().current;
    moved.m[3] = 7.0;
    moved.flags |= 0x0008;
    mp_set(&moved);
    // The depth is taken after mp_set, so an equal depth later shows that outlineText took off
    // whatever it had put on the stack.
    const std::size_t saved = mp_depth();
    Collected out;
    mEngine->outlineText(style, u"A", -1, false, &out, takeTextAndTransform, nullptr);
    ASSERT_EQ(out.points.size(), 1u);
    EXPECT_EQ(out.points[0].x, 0.0);
    EXPECT_EQ(mp_state().current.m[3], 7.0);
    EXPECT_EQ(mp_depth(), saved);
    (void)mp_pop();
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST_F(TextEngineTest, OutlineTextResolvesCodesAndKeepsEscapesAndWideCharacters)
{
    KoGiTextStyle style;
    ASSERT_EQ(style.setFont(u"DejaVu Sans", false, false, 0, 34), Tarn::eOk);
    // Only percent codes are resolved for an outline font. The \U+ and \M+ escapes are handed over
    // as written, unlike in shape text, where they select a character. Raw text keeps its percent
    // codes too.
    const struct
    {
        std::u16string text;
        bool raw;
        std::u16string drawn;
    } rows[] = {
        {u"%%c10 %%p0.5", false, u"\u220510 \u00B10.5"},
        {u"\\U+00B0 \\M+18CAEA", false, u"\\U+00B0 \\M+18CAEA"},
        {u"\u4E2D\u6587 %%d", false, u"\u4E2D\u6587 \u00B0"},
        {u"%%d", true, u"%%d"},
    };
    for (const auto& row : rows) {
        Collected out;
        mEngine->outlineText(style, row.text.c_str(), -1, row.raw, &out, takeText, takePolylines);
        EXPECT_EQ(out.text, row.drawn);
        // The handle passed to the callback is that of the font now current, and a zero handle
        // would mean that no outline font was loaded.
        EXPECT_EQ(out.font, kodb::tt_font_handle());
        EXPECT_NE(out.font, 0u);
    }
    // The same strings draw nothing as polylines while the outline font is current.
    Collected none;
    mEngine->polylineText(style, u"\u4E2D%%d", -1, false, 0.01, &none, takePolylines);
    EXPECT_TRUE(none.counts.empty());
}

} // namespace
} // namespace kodb::test

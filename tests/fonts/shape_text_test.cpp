/*
 * Draws and measures texts in small shape fonts built by the tests, and judges them by where the
 * pen ends, which lines were recorded and how many characters were counted. Loading a font through
 * the fixture makes it current, and the text functions work on that shared state instead of taking
 * a font argument. A drawn text runs between shpset, which gives its height and origin, and
 * shpunset, and its end position is read between the two. Box measuring and counting are called
 * without that pair.
 */
#include "shape_font_fixture.h"

#include "fonts/shape_text.h"
#include "fonts/unicode_font.h"
#include "support/recording_draw.h"

#include <kodb/database/core/database.h>
#include <kodb/graphics/interface/traits.h>

#include <algorithm>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

/// A font that tells its characters apart by how far each moves: code n (below 128) moves n / 8 units right,
/// 256 to 258 move 100, 101 and 102 / 8, so that the end of a text tells which codes were drawn.
std::vector<ShapeDefinition> movingFont()
{
    std::vector<ShapeDefinition> font{B::description(8, 2, 0)};
    for (std::uint16_t code = 32; code < 128; ++code)
        font.push_back(shape(code, {2, 8, static_cast<std::uint8_t>(code), 0, 1, 0}));
    // The move is split because one displacement is a signed byte and reaches 127 at most: 174 is
    // 127 + 47, and 123 is 127 - 4, where the cast turns -4 into 252.
    for (std::uint16_t code : {174, 123})
        font.push_back(shape(code, {2, 8, 127, 0, 8, static_cast<std::uint8_t>(code - 127), 0, 1, 0}));
    for (std::uint16_t code : {127, 128, 129})
        (void)code;
    return font;
}

class ShapeTextTest : public ShapeFontTest
{
protected:
    /// Draws the text at height 8 (one shape unit a drawing unit) and gives the advance and the count.
    double advance(const std::u16string& text, std::int32_t* counted = nullptr, std::int32_t count = -1,
                   bool raw = false)
    {
        const double origin[2] = {0, 0};
        (void)shpset(0.0, 8.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr);
        const std::int32_t n = shtext(text.c_str(), true, count, raw);
        if (counted)
            *counted = n;
        // The end position is read before shpunset, while the settings made for this text still
        // hold.
        const double x = getfontcurpos().x;
        shpunset();
        return x;
    }
};

TEST_F(ShapeTextTest, PercentCodesOfShapeFonts)
{
    std::vector<ShapeDefinition> font = movingFont();
    font.push_back(shape(248, {2, 8, 100, 0, 1, 0}, "degree"));
    font.push_back(shape(241, {2, 8, 101, 0, 1, 0}, "plusminus"));
    ASSERT_EQ(load("moving.shx", B::shapeFile(font)), 1);

    struct Case
    {
        std::u16string text;
        double advance;
        std::int32_t count;
    };
    // The advance is the sum of the codes drawn, so a wrong or missing character shows in it:
    // "ABC" must end at 198. A numeric code takes three digits at most, which leaves the '9' of
    // "%%1749" as a character of its own.
    const Case cases[] = {
        {u"ABC", 65 + 66 + 67, 3},
        {u"%%d", 100, 1},         // shape 256, taken from 248
        {u"%%P", 101, 1},         // shape 257, from 241
        {u"%%%", 37, 1},          // one '%'
        {u"%%x", 0, 0},           // dropped with the pair
        {u"%%o", 0, 0},           // a toggle counts nothing
        {u"A%%", 65, 1},          // a pair at the end stops the walk
        {u"%%1749", 174 + 57, 2}, // code 174, then '9'
        {u"%A", 37 + 65, 2},      // one '%' is an ordinary character
        {u"\\U+0041", 65, 1},
    };
    for (const Case& c : cases) {
        std::int32_t counted = 0;
        EXPECT_NEAR(advance(c.text, &counted), c.advance, 1e-9) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(counted, c.count) << std::string(c.text.begin(), c.text.end());
    }
    std::int32_t counted = 0;
    // Raw text takes a percent code as plain characters: '%', '%' and 'd' move 37 + 37 + 100 =
    // 174, where the resolved sign moves only 100.
    EXPECT_NEAR(advance(u"%%d", &counted, -1, true), 37 + 37 + 100, 1e-9);
    EXPECT_EQ(counted, 0); // raw drawing gives 0
    // With drawing off, a raw text does give its count: 3 characters here, and 7 for the escape on
    // the next line, which stays undecoded.
    EXPECT_EQ(shtext(u"%%d", false, -1, true), 3);
    EXPECT_EQ(shtext(u"\\U+0041", false, -1, true), 7);
    EXPECT_NEAR(advance(u"%%d", &counted, 2), 0, 1e-9); // the letter lies past the limit
    // A count below -1 is the complement of a length and takes the characters as they stand: -3 is
    // ~2, so two '%' are drawn, ending at 74, and "dAB" is left out.
    EXPECT_NEAR(advance(u"%%dAB", &counted, -3), 37 + 37, 1e-9);
    EXPECT_EQ(counted, 2);
}

TEST_F(ShapeTextTest, UnderlineRunsBelowTheToggledCharacters)
{
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    const double origin[2] = {0, 0};
    (void)shpset(0.0, 1.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr);
    // The four letters are counted; the two toggles add nothing.
    ASSERT_EQ(shtext(u"A%%uBC%%uD", true, -1, false), 4);
    shpunset();
    // The call to back() below needs at least one recorded segment.
    ASSERT_FALSE(mDrawn.lines.empty());
    // The known font's characters advance 6 units of 8: 0.75 at height 1.
    const RecordedShapes::Segment& line = mDrawn.lines.back();
    // The checks in the loop run only for a segment at y = -0.2, so without this flag a missing
    // underline would pass unnoticed.
    bool found = false;
    for (const RecordedShapes::Segment& s : mDrawn.lines)
        if (std::abs(s.from.y + 0.2) < 1e-9 && std::abs(s.to.y + 0.2) < 1e-9) {
            // B starts after one character, at 0.75, and C ends after three, at 2.25. Both ends of
            // the line lie 0.15 to the left of that.
            EXPECT_NEAR(s.from.x, 0.75 - 0.15, 1e-9);
            EXPECT_NEAR(s.to.x, 2.25 - 0.15, 1e-9);
            found = true;
        }
    EXPECT_TRUE(found) << line.from.y;
}

TEST_F(ShapeTextTest, TextBoxOfTheKnownFont)
{
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    KoGePoint2d low, high;
    EXPECT_EQ(shapeTextBox(u"AB", 8.0, 0, -1, false, 0, 1.0, 0.0, low, high, nullptr), 0);
    EXPECT_DOUBLE_EQ(low.x, 0.0);
    EXPECT_DOUBLE_EQ(low.y, 0.0);
    EXPECT_DOUBLE_EQ(high.x, 12.0);
    EXPECT_DOUBLE_EQ(high.y, 8.0);
    // Trailing spaces widen a horizontal text's box.
    EXPECT_EQ(shapeTextBox(u"A  ", 8.0, 0, -1, false, 0, 1.0, 0.0, low, high, nullptr), 0);
    EXPECT_DOUBLE_EQ(high.x, 18.0);
    // An empty text gives -1 but still sets the corners: high.x held 18 from the call before and
    // must now be 0.
    EXPECT_EQ(shapeTextBox(u"", 8.0, 0, -1, false, 0, 1.0, 0.0, low, high, nullptr), -1);
    EXPECT_DOUBLE_EQ(high.x, 0.0);
    shapeBox(u'I', 8.0, low, high, nullptr);
    EXPECT_DOUBLE_EQ(high.x, 6.0); // putting the pen down at the end counts
    EXPECT_DOUBLE_EQ(high.y, 8.0);
    // Measuring walks the same shapes as drawing, yet none of their strokes may reach the
    // recorder.
    EXPECT_TRUE(mDrawn.lines.empty());
}

TEST_F(ShapeTextTest, BigFontPairsAndEscapes)
{
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    // The range 0x81 to 0x81 makes 0x81 the first half of a pair, so the characters 0x81 and 0x40
    // are read together as shape 0x8140 and count as one.
    ASSERT_EQ(load("big.shx",
                   B::bigFont({B::description(8, 0, 0, {8}), shape(0x8140, {0x84, 0x80, 0}), shape(0x1234, {0x8C, 0})},
                              16, {{0x81, 0x81}}),
                   4),
              1);
    const double origin[2] = {0, 0};
    (void)shpset(0.0, 8.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr);
    ASSERT_EQ(shtext(u"\u0081\u0040", true, -1, false), 1);
    EXPECT_NEAR(getfontcurpos().x, 8, 1e-9);
    EXPECT_NEAR(getfontcurpos().y, 8, 1e-9);
    // This text starts where the last one ended, as no shpset comes between: its shape moves 8
    // down, from y = 8 to 0. A fresh start would end at -8.
    ASSERT_EQ(shtext(u"\\M+11234", true, -1, false), 1);
    EXPECT_NEAR(getfontcurpos().y, 0, 1e-9);
    shpunset();
}

TEST_F(ShapeTextTest, UnicodeFontsReadTheirOwnPercentCodes)
{
    std::vector<ShapeDefinition> font{B::description(8, 2, 0)};
    // The mask keeps each displacement within a signed byte. Only 0xB0 changes, to 0x30, so the
    // degree sign is expected to move 48.
    for (std::uint16_t code : {37, 65, 66, 120, 123, 0xB0})
        font.push_back(shape(code, {2, 8, static_cast<std::uint8_t>(code & 0x7F), 0, 1, 0}));
    ASSERT_EQ(load("uni.shx", B::unicodeFont(font)), 1);
    struct Case
    {
        std::u16string text;
        double advance;
        std::int32_t count;
    };
    // Unlike the older shape fonts above, a unicode font keeps the letter of an unknown code:
    // "%%x" draws 'x' and moves 120 instead of dropping it. "%%d" leads to character 0xB0 itself,
    // not to shape 256.
    const Case cases[] = {
        {u"%%d", 0x30, 1},         {u"%%%", 37, 1}, {u"%%123", 123, 1},  {u"%%x", 120, 1},
        {u"A%B", 65 + 37 + 66, 3}, {u"A%%", 65, 1}, {u"A%", 65 + 37, 2},
    };
    for (const Case& c : cases) {
        std::int32_t counted = 0;
        EXPECT_NEAR(advance(c.text, &counted), c.advance, 1e-9) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(counted, c.count) << std::string(c.text.begin(), c.text.end());
    }
}

// A unicode font's strokes go to the world draw unfilled and in a continuous line; the entity's own fill and
// linetype come back after the text.
TEST_F(ShapeTextTest, UnicodeFontTextDrawsUnfilledInAContinuousLine)
{
    std::vector<ShapeDefinition> font{B::description(8, 2, 0)};
    font.push_back(shape(65, {1, 8, 8, 0, 0}));
    ASSERT_EQ(load("strokes.shx", B::unicodeFont(font)), 1);
    KoDbDatabase database(true, true);
    mHost.setWorkingDatabase(&database);
    RecordingDraw draw;
    draw.subEntityTraits().setFillType(kKoGiFillAlways);
    // Setting the fill above is recorded too; clearing makes lines[0] the first call that the text
    // itself makes.
    draw.clear();
    // The fixture's recorder is taken out so that the strokes go to the world draw given to
    // shpset. It is put back once the text is done.
    setShapeOutput(nullptr);
    const double origin[2] = {0, 0};
    (void)shpset(0.0, 8.0, origin, 1.0, 0.0, 0, nullptr, 0.0, &draw, 0, nullptr);
    EXPECT_EQ(shtext(u"A", true, -1, false), 1);
    shpunset();
    setShapeOutput(&mDrawn);
    // The host must let go of the database before this local object is destroyed.
    mHost.setWorkingDatabase(nullptr);
    const std::vector<std::string>& lines = draw.lines();
    // Two calls set the traits and two restore them, so a drawn stroke makes at least five. The
    // check also guards the indexing from the end below.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "fill 2");
    EXPECT_EQ(lines[1], "linetype");
    EXPECT_EQ(lines[lines.size() - 2], "fill 1");
    EXPECT_EQ(lines.back(), "linetype");
    EXPECT_EQ(draw.subEntityTraits().lineTypeId(), KoDbObjectId::kNull);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("polyline", 0) == 0; }));
}

TEST_F(ShapeTextTest, CountsEightBitTexts)
{
    bool unicode = false, multibyte = false;
    // The escape counts as one character: 'a', 'b', the sign and 'c' make 4. Each flag tells which
    // kind of escape was met.
    EXPECT_EQ(mbCIFstrlen("ab\\U+00B0c", unicode, multibyte), 4);
    EXPECT_TRUE(unicode);
    EXPECT_FALSE(multibyte);
    EXPECT_EQ(mbCIFstrlen("\\M+18140x", unicode, multibyte), 2);
    EXPECT_TRUE(multibyte);
}

} // namespace
} // namespace kodb::test

#include "shape_font_fixture.h"

#include <kodb/geometry/legacy/flagmat.h>
#include <kodb/platform/files/file_faults.h>

#include <cmath>
#include <numbers>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;
constexpr double kPi = std::numbers::pi;

/// A text font whose above is 1, so that one shape unit is one drawing unit at height 1, with the given shapes.
class InterpreterTest : public ShapeFontTest
{
protected:
    std::int32_t loadShapes(std::vector<ShapeDefinition> shapes)
    {
        shapes.insert(shapes.begin(), B::description(1, 0, 0));
        return load("shapes.shx", B::shapeFile(shapes));
    }
    KoGePoint3d end() const { return getfontcurpos(); }
};

void expectPoint(const KoGePoint3d& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

TEST_F(InterpreterTest, VectorBytesMoveByLengthAndDirection)
{
    ASSERT_EQ(loadShapes({shape(65, {0x2B, 0}), shape(66, {0x10, 2, 0x14, 1, 0x18, 0})}), 1);
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), -1, -2);
    ASSERT_EQ(mDrawn.lines.size(), 1u);

    mDrawn.lines.clear();
    ASSERT_EQ(draw(66), 0);
    expectPoint(end(), 0, 1);
    EXPECT_EQ(mDrawn.lines.size(), 2u); // the pen-up move draws nothing
}

// While drawing, the host learns the plane of the text, and its transform into the world is the one used.
TEST_F(InterpreterTest, TheHostPlacesTheTextPlane)
{
    struct PlacingHost : TestHost
    {
        std::vector<KoGeVector3d> told;
        std::int32_t _entToWorldTransform(const double normal[3], flagmat* out) override
        {
            told.emplace_back(normal[0], normal[1], normal[2]);
            (void)unimat(out);
            out->m[3] = 100.0; // a move along x
            (void)setflags(out);
            return 1;
        }
    };
    ASSERT_EQ(loadShapes({shape(65, {0x2B, 0})}), 1);
    PlacingHost host;
    const double origin[2] = {0, 0};
    const KoGeVector3d up(0, 0, 1);
    (void)shpset(0.0, 1.0, origin, 1.0, 0.0, 0, &up, 0.0, nullptr, 0, nullptr);
    ASSERT_EQ(shdraw(65, false), 0);
    shpunset();
    expectPoint(end(), 99, -2);
    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_EQ(host.told[0].z, 1.0);
    // A measure does not ask.
    setSizeOnlyMode(1);
    (void)shpset(0.0, 1.0, origin, 1.0, 0.0, 0, &up, 0.0, nullptr, 0, nullptr);
    shpunset();
    setSizeOnlyMode(0);
    EXPECT_EQ(host.told.size(), 1u);
}

TEST_F(InterpreterTest, DisplacementsUseTheirOwnBytes)
{
    ASSERT_EQ(loadShapes({shape(65, {8, 3, static_cast<std::uint8_t>(-4), 0}),
                          shape(66, {9, 3, 0, 0, 4, 2, 2, 0, 0, 0x10, 0})}),
              1);
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), 3, -4);
    ASSERT_EQ(draw(66), 0);
    expectPoint(end(), 6, 6);
    EXPECT_EQ(mDrawn.lines.size(), 5u);
}

TEST_F(InterpreterTest, ScaleCodesDivideAndMultiply)
{
    ASSERT_EQ(loadShapes({shape(65, {4, 4, 0x10, 3, 2, 0x10, 0})}), 1);
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), 6, 0);
}

TEST_F(InterpreterTest, ZeroDivisorFailsTheShape)
{
    ASSERT_EQ(loadShapes({shape(65, {3, 0, 0x10, 0})}), 1);
    EXPECT_EQ(draw(65), -1);
    EXPECT_TRUE(printed(u"divides its scale by 0"));
}

TEST_F(InterpreterTest, PositionStackHoldsFourAndReportsMisuse)
{
    ASSERT_EQ(loadShapes({shape(65, {5, 0x10, 5, 0x10, 5, 0x10, 5, 0x10, 6, 6, 6, 6, 0}), shape(66, {5, 5, 5, 5, 5, 0}),
                          shape(67, {6, 0})}),
              1);
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), 0, 0);
    EXPECT_EQ(draw(66), -1);
    EXPECT_TRUE(printed(u"overflow"));
    EXPECT_EQ(draw(67), -1);
    EXPECT_TRUE(printed(u"underflow"));
}

TEST_F(InterpreterTest, CodeFourteenSkipsOneCommandInHorizontalText)
{
    // 14 before "3, 2": the divide and its operand are skipped, then 0x10 moves one unit.
    // 14 before "9, (1, 1), (0, 0)": the whole run is skipped.
    ASSERT_EQ(loadShapes({shape(65, {14, 3, 2, 0x10, 0}), shape(66, {14, 9, 1, 1, 0, 0, 0x10, 0})}), 1);
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), 1, 0);
    ASSERT_EQ(draw(66), 0);
    expectPoint(end(), 1, 0);

    shapeStyleState().vertical = true;
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), 0.5, 0);
}

TEST_F(InterpreterTest, UnknownCodeAndTruncatedDefinitionsFail)
{
    ASSERT_EQ(loadShapes({shape(65, {15, 0}), shape(66, {9, 1})}), 1);
    EXPECT_EQ(draw(65), -1);
    EXPECT_TRUE(printed(u"Unknown code 15 in shape 65"));
    clearPrinted();
    EXPECT_EQ(draw(70), -1);
    EXPECT_TRUE(printed(u"No shape or character 70"));
}

TEST_F(InterpreterTest, OctantArcs)
{
    // Radius 1 from (0, 0): 0x00 is a full circle about (-1, 0); 0x82 runs clockwise to octant 6;
    // 0x04 is the upper half circle.
    ASSERT_EQ(loadShapes({shape(65, {10, 1, 0x00, 0}), shape(66, {10, 1, 0x82, 0}), shape(67, {10, 1, 0x04, 0})}), 1);
    ASSERT_EQ(draw(65), 0);
    ASSERT_EQ(mDrawn.arcs.size(), 1u);
    expectPoint(mDrawn.arcs[0].center, -1, 0);
    EXPECT_DOUBLE_EQ(mDrawn.arcs[0].sweep, 0.0);
    expectPoint(end(), 0, 0);

    ASSERT_EQ(draw(66), 0);
    expectPoint(end(), -1, -1);
    EXPECT_NEAR(mDrawn.arcs[1].sweep, kPi / 2, 1e-12);

    ASSERT_EQ(draw(67), 0);
    expectPoint(end(), -2, 0);
    // The octants' sines and cosines are exact: half a turn ends on the axis, not a rounding away from it.
    EXPECT_EQ(end().y, 0.0);
    EXPECT_NEAR(mDrawn.arcs[2].sweep, kPi, 1e-12);
    EXPECT_NEAR(mDrawn.arcs[2].start.x, 1, 1e-12);
}

TEST_F(InterpreterTest, FractionalArcEndsAtItsOctantWhenTheEndOffsetIsZero)
{
    // Start offset 0, end offset 0, radius 2, counterclockwise from octant 0 for 2 octants: ends at octant 2.
    ASSERT_EQ(loadShapes({shape(65, {11, 0, 0, 0, 2, 0x02, 0})}), 1);
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), -2, 2);
}

TEST_F(InterpreterTest, BulgeArcs)
{
    ASSERT_EQ(loadShapes({shape(65, {12, 4, 0, 0, 0}), shape(66, {12, 4, 0, 127, 0}),
                          shape(67, {13, 2, 0, 127, 2, 0, static_cast<std::uint8_t>(-127), 0, 0, 0})}),
              1);
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), 4, 0);
    EXPECT_EQ(mDrawn.lines.size(), 1u);
    ASSERT_EQ(draw(66), 0);
    ASSERT_EQ(mDrawn.arcs.size(), 1u);
    expectPoint(mDrawn.arcs[0].center, 2, 0);
    EXPECT_NEAR(mDrawn.arcs[0].radius, 2, 1e-9);
    EXPECT_NEAR(mDrawn.arcs[0].sweep, kPi, 1e-9);
    ASSERT_EQ(draw(67), 0);
    expectPoint(end(), 4, 0);
    EXPECT_EQ(mDrawn.arcs.size(), 3u);
}

TEST_F(InterpreterTest, SubshapesAndTheirCycles)
{
    ASSERT_EQ(loadShapes({shape(65, {0x10, 7, 66, 0x10, 0}), shape(66, {0x14, 0}), shape(67, {7, 67, 0}),
                          shape(68, {7, 69, 0}), shape(69, {7, 68, 0})}),
              1);
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), 2, 1);
    EXPECT_EQ(draw(67), -1);
    EXPECT_TRUE(printed(u"calls itself"));
    clearPrinted();
    EXPECT_EQ(draw(68), -1); // two shapes that call each other stop at the bound
    EXPECT_TRUE(printed(u"calls itself"));
}

TEST_F(InterpreterTest, ACharacterReadsBoundedBytesWithItsSubshapes)
{
    // 65 calls 66 sixty-four times, 66 calls 67 as often, and 67 draws sixty-four vectors: 262,144 vectors in all.
    std::vector<std::uint8_t> calls65, calls66, vectors(64, 0x10);
    for (int i = 0; i < 64; ++i) {
        calls65.insert(calls65.end(), {7, 66});
        calls66.insert(calls66.end(), {7, 67});
    }
    calls65.push_back(0);
    calls66.push_back(0);
    vectors.push_back(0);
    // A definition as long as a font file can hold stays within what a character may read.
    std::vector<std::uint8_t> longest(65533, 0x10);
    longest.push_back(0);
    ASSERT_EQ(loadShapes({shape(65, calls65), shape(66, calls66), shape(67, vectors), shape(68, {0x10, 0}),
                          shape(69, longest, "")}),
              1);
    EXPECT_EQ(draw(65), -1);
    EXPECT_TRUE(printed(u"Shape 65 and its subshapes are too long"));
    EXPECT_LT(mDrawn.lines.size(), kMaxCharacterBytes);
    EXPECT_GT(mDrawn.lines.size(), kMaxCharacterBytes / 2);

    // The next character has all its bytes again.
    mDrawn.lines.clear();
    clearPrinted();
    ASSERT_EQ(draw(68), 0);
    EXPECT_EQ(mDrawn.lines.size(), 1u);
    ASSERT_EQ(draw(69), 0);
    EXPECT_EQ(mDrawn.lines.size(), 65534u);
    EXPECT_FALSE(printed(u"too long"));
}

TEST_F(InterpreterTest, OperandBytesOf255AreMinusOne)
{
    // 8 (-1, -1) is a diagonal step, not the end of the definition; so is the pair of a run of 9, and a bulge
    // of -1 / 127 is an arc.
    ASSERT_EQ(loadShapes(
                  {shape(65, {8, 0xFF, 0xFF, 0}), shape(66, {9, 0xFF, 0xFF, 0, 0, 0}), shape(67, {12, 2, 0, 0xFF, 0})}),
              1);
    ASSERT_EQ(draw(65), 0);
    expectPoint(end(), -1, -1);
    ASSERT_EQ(draw(66), 0);
    expectPoint(end(), -1, -1);
    ASSERT_EQ(draw(67), 0);
    expectPoint(end(), 2, 0);
    EXPECT_EQ(mDrawn.arcs.size(), 1u);
    EXPECT_FALSE(printed(u"Unknown code"));
}

TEST_F(InterpreterTest, SizeOnlyModesMeasureWhatWouldBeDrawn)
{
    ASSERT_EQ(loadShapes({shape(65, {0x20, 2, 0x24, 0}), shape(66, {10, 1, 0x00, 0})}), 1);
    KoGePoint2d low, high;
    setSizeOnlyMode(1);
    ASSERT_EQ(draw(65), 0);
    getShxExtents(low, high);
    EXPECT_DOUBLE_EQ(high.y, 0.0); // the pen-up move does not count
    EXPECT_DOUBLE_EQ(high.x, 2.0);
    setSizeOnlyMode(0);
    setSizeOnlyMode(2);
    ASSERT_EQ(draw(65), 0);
    getShxExtents(low, high);
    EXPECT_DOUBLE_EQ(high.y, 2.0);
    setSizeOnlyMode(0);

    // A full circle measures its enclosing square.
    setSizeOnlyMode(1);
    ASSERT_EQ(draw(66), 0);
    getShxExtents(low, high);
    EXPECT_DOUBLE_EQ(low.x, -2.0);
    EXPECT_DOUBLE_EQ(low.y, -1.0);
    EXPECT_DOUBLE_EQ(high.x, 0.0);
    EXPECT_DOUBLE_EQ(high.y, 1.0);
    setSizeOnlyMode(0);
    EXPECT_TRUE(mDrawn.lines.empty());
}

TEST_F(InterpreterTest, TrackingStretchesEachCharacter)
{
    ASSERT_EQ(loadShapes({shape(65, {0x10, 7, 66, 0}), shape(66, {0x10, 0})}), 1);
    std::int32_t counter = 0;
    shapeStyleState().trackingFactor = 2.0;
    const double origin[2] = {0, 0};
    (void)shpset(0.0, 1.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr);
    setTrackingData(&counter);
    ASSERT_EQ(shdraw(65, false), 0);
    ASSERT_EQ(shdraw(66, false), 0);
    setTrackingData(nullptr);
    shpunset();
    expectPoint(end(), 6, 0);
    EXPECT_EQ(counter, 2);
}

struct TransformCase
{
    std::int32_t flags;
    double x, y;
};

TEST_F(InterpreterTest, TransformScalesMirrorsAndObliques)
{
    // A (8, 8) displacement in a font whose above is 8, height 2, width factor 0.5.
    std::vector<ShapeDefinition> shapes{B::description(8, 0, 0), shape(65, {8, 8, 8, 0}), shape(66, {0x14, 0})};
    ASSERT_EQ(load("eight.shx", B::shapeFile(shapes)), 1);
    for (const TransformCase& c : {TransformCase{0, 1, 2}, {2, -1, 2}, {4, 1, -2}, {6, -1, -2}}) {
        const double origin[2] = {10, 20};
        (void)shpset(0.0, 2.0, origin, 0.5, 0.0, c.flags, nullptr, 0.0, nullptr, 0, nullptr);
        ASSERT_EQ(shdraw(65, false), 0);
        shpunset();
        expectPoint(end(), 10 + c.x, 20 + c.y);
    }
    const double origin[2] = {0, 0};
    (void)shpset(0.0, 8.0, origin, 1.0, 15 * kPi / 180, 0, nullptr, 0.0, nullptr, 0, nullptr);
    ASSERT_EQ(shdraw(66, false), 0);
    shpunset();
    expectPoint(end(), std::tan(15 * kPi / 180), 1);
    (void)shpset(kPi / 2, 8.0, origin, 0.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr);
    EXPECT_TRUE(std::isfinite(shapeTransform()(0, 0)));
    shpunset();
}

TEST_F(InterpreterTest, ExtendedBigFontSubshapeDrawsInItsBox)
{
    // The big font's above is 8 and its width 8; the box of the extended subshape is 4 by 4 at (0, 0).
    ASSERT_EQ(load("big.shx",
                   B::bigFont({B::description(8, 0, 0, {8, 0}), shape(0x8140, {0x80, 0}),
                               shape(0x8141, {7, 0, 0x81, 0x40, 0, 0, 4, 4, 0})},
                              16, {{0x81, 0x81}}),
                   4),
              1);
    ASSERT_EQ(draw(0x8141, 8.0), 0);
    ASSERT_FALSE(mDrawn.lines.empty());
    // Eight units in a box four units wide, in a font of width 8: 8 * (4 / 8 + 4) / 8 = 4.5.
    EXPECT_NEAR(mDrawn.lines[0].to.x - mDrawn.lines[0].from.x, 4.5, 1e-9);
}

TEST_F(InterpreterTest, RepeatedBigFontSubshapesWalkTheIndexOnce)
{
    // Forty codes that hash to the slot of 0x8140 come first, so that finding it takes forty-one probes.
    constexpr std::uint16_t kSlots = 64;
    std::vector<ShapeDefinition> shapes{B::description(8, 0, 0, {8, 0})};
    for (std::uint32_t k = 1; shapes.size() <= 40; ++k) {
        const auto swapped = static_cast<std::uint16_t>(0x4081 % kSlots + k * kSlots);
        const auto code = static_cast<std::uint16_t>((swapped >> 8) | (swapped << 8));
        if (code != 0x8140 && code != 0x8141)
            shapes.push_back(shape(code, {0}));
    }
    std::vector<std::uint8_t> calls;
    for (int i = 0; i < 30; ++i)
        calls.insert(calls.end(), {7, 0, 0x81, 0x40, 0, 0, 4, 4});
    calls.push_back(0);
    shapes.push_back(shape(0x8140, {0x10, 0}));
    shapes.push_back(shape(0x8141, calls));
    ASSERT_EQ(load("chain.shx", B::bigFont(shapes, kSlots, {{0x81, 0x81}}), 4), 1);
    platform::clearFileFaults();
    ASSERT_EQ(draw(0x8141, 8.0), 0);
    EXPECT_GE(mDrawn.lines.size(), 30u);
    // The chain is walked once; each call then reads the subshape's bytes and the caller's again.
    EXPECT_LT(platform::fileOperationCount(platform::FileOperation::read), 41u + 4 * 30u);
    platform::clearFileFaults();
}

TEST_F(InterpreterTest, UnicodeFontGlyphsDrawThroughTheSameCommands)
{
    ASSERT_EQ(load("uni.shx", B::unicodeFont({B::description(1, 0, 0), shape(0x4E00, {0x10, 7, 0x4E, 0x01, 0}),
                                              shape(0x4E01, {0x14, 0}), shape(u'?', {0x20, 0}),
                                              shape(0x4E02, {7, 0x4E, 0x03, 0}), shape(0x4E03, {7, 0x4E, 0x02, 0})})),
              1);
    const double origin[2] = {0, 0};
    EXPECT_EQ(shpset(0.0, 1.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr), 0);
    ASSERT_EQ(shdraw(0x4E00, true), 0);
    expectPoint(end(), 1, 1);
    ASSERT_EQ(shdraw(0x5000, true), 0); // drawn as '?'
    expectPoint(end(), 3, 1);
    EXPECT_EQ(shdraw(0x4E02, true), -1); // glyphs that call each other stop at the bound
    EXPECT_TRUE(printed(u"too deeply"));
    shpunset();
}

// A code of the drawing's code page that no shape file holds reaches a unicode font through the font's own
// conversion: a Unicode font draws the character the code stands for (0x80 is the euro sign in code page 1252), a
// font of packed multibyte codes the glyph of the code itself.
TEST_F(InterpreterTest, CodePageCodesReachUnicodeFontsThroughTheirEncoding)
{
    struct Case
    {
        std::vector<std::uint8_t> encoding;
        double x, y;
    };
    const Case cases[] = {{{}, 0, 1}, {{1, 0}, 3, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(load("uni.shx", B::unicodeFont({B::description(1, 0, 0, c.encoding), shape(0x20AC, {0x14, 0}),
                                                  shape(0x80, {0x30, 0}), shape(u'?', {0x20, 0})})),
                  1);
        const double origin[2] = {0, 0};
        EXPECT_EQ(shpset(0.0, 1.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr), 0);
        EXPECT_EQ(shdraw(0x80, false), 0);
        expectPoint(end(), c.x, c.y);
        shpunset();
    }
}

// A unicode font's character goes on past a push its stack cannot hold or a pop of an empty stack, with the four
// saved positions intact; an unknown code stops it, reported as the character's.
TEST_F(InterpreterTest, UnicodeGlyphsIgnoreStackMisuseAndStopAtUnknownCodes)
{
    ASSERT_EQ(load("uni.shx",
                   B::unicodeFont({B::description(1, 0, 0),
                                   shape(0x41, {5, 0x10, 5, 0x10, 5, 0x10, 5, 0x10, 5, 0x10, 6, 6, 6, 6, 6, 0x14, 0}),
                                   shape(0x42, {0x10, 15, 0x10, 0})})),
              1);
    const double origin[2] = {0, 0};
    EXPECT_EQ(shpset(0.0, 1.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr), 0);
    // Four pushes at 0, 1, 2, 3; the fifth is ignored, the move after it taken; four pops go back to 0, the fifth
    // is ignored, and the last move is still drawn.
    ASSERT_EQ(shdraw(0x41, true), 0);
    expectPoint(end(), 0, 1);
    EXPECT_TRUE(printed(u"overflow in a unicode font character"));
    EXPECT_TRUE(printed(u"underflow in a unicode font character"));
    clearPrinted();
    EXPECT_EQ(shdraw(0x42, true), -1);
    EXPECT_TRUE(printed(u"Unknown code 15 in a unicode font character"));
    shpunset();
}

TEST_F(InterpreterTest, DisplacementRunStopsAtItsPairOrTheEnd)
{
    ASSERT_EQ(loadShapes({}), 1);
    const double origin[2] = {0, 0};
    (void)shpset(0.0, 1.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr);
    const std::uint8_t run[] = {9, 3, 0, 0, 4, 0, 0};
    EXPECT_EQ(shpDisplacements(run, run + sizeof run), run + 6);
    expectPoint(end(), 3, 4);
    const std::uint8_t open[] = {9, 3, 0, 0, 4};
    EXPECT_EQ(shpDisplacements(open, open + sizeof open), nullptr);
    shpunset();
}

TEST_F(InterpreterTest, ArcMeasuringUsesTheSagittaOrTheSquare)
{
    ASSERT_EQ(loadShapes({}), 1);
    const double origin[2] = {0, 0};
    (void)shpset(0.0, 1.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr);
    KoGePoint2d low, high;
    setSizeOnlyMode(1);
    shpArc(KoGePoint3d(0, 0, 0), 1.0, 0.0, kPi / 2);
    getShxExtents(low, high);
    EXPECT_NEAR(low.x, 0.0, 1e-12);
    // The chord's two ends, and both moved by the sagitta vector (cos 45 - 1/2, sin 45 - 1/2).
    EXPECT_NEAR(high.x, 0.5 + std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(high.y, 0.5 + std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(low.y, 0.0, 1e-12);
    setSizeOnlyMode(0);
    setSizeOnlyMode(1);
    shpArc(KoGePoint3d(0, 0, 0), 1.0, 0.0, 200 * kPi / 180);
    getShxExtents(low, high);
    EXPECT_DOUBLE_EQ(low.x, -1.0);
    EXPECT_DOUBLE_EQ(low.y, -1.0);
    setSizeOnlyMode(0);
    shpArc(KoGePoint3d(0, 0, 0), 1.0, 1.0, 1.0);
    ASSERT_EQ(mDrawn.arcs.size(), 1u);
    EXPECT_NEAR(mDrawn.arcs[0].sweep, 2 * kPi, 1e-12);
    shpunset();
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST_F(InterpreterTest, TransformMovesAndUnicodeGlyphsTrack)
{
    ASSERT_EQ(load("uni.shx", B::unicodeFont({B::description(1, 0, 0), shape(0x41, {0x10, 0})})), 1);
    const double origin[2] = {0, 0};
    (void)shpset(0.0, 1.0, origin, 1.0, 0.0, 0, nullptr, 0.0, nullptr, 0, nullptr);
    mp_trans(KoGeVector3d(5, 0, 0));
    EXPECT_DOUBLE_EQ(shapeTransform()(0, 3), 5.0);
    std::int32_t counter = 0;
    shapeStyleState().trackingFactor = 3.0;
    setTrackingData(&counter);
    ASSERT_EQ(shdraw(0x41, true), 0);
    ASSERT_EQ(shdraw(0x41, true), 0);
    setTrackingData(nullptr);
    shpunset();
    expectPoint(end(), 6, 0);
    EXPECT_EQ(counter, 2);
}

} // namespace
} // namespace kodb::test

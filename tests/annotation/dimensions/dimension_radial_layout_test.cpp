// The graphics that the layout engine gives radial and diametric dimensions, against figures worked out by hand.
//
// The drawing's text style draws with a font of known metrics: a text of n characters at height h is 0.75 n h
// wide and h high. With the default style (DIMTXT 0.18, DIMGAP 0.09, DIMASZ 0.18, DIMEXO 0.0625, DIMEXE 0.18,
// DIMCEN 0.09, DIMDEC 4) the value "R5.0000" is 0.945 wide.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/database/objects/open.h>

#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/layout/dim_layout.h"
#include "annotation/dimensions/layout_fixture.h"
#include "support/recording_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using kodb::test::Lines;
using kodb::test::Style;
using RadialLayoutTest = kodb::test::DimensionLayoutTest;

TEST_F(RadialLayoutTest, RadialGraphicsFollowTheStyle)
{
    struct Case
    {
        const char* name;
        KoGePoint3d chord;
        Style style;
        Lines expected;
    };
    // With DIMATFIT 3 the text floats: 2 DIMASZ beyond the chord point is closer than half its box (0.5625) and
    // 2 DIMASZ, so it sits 0.9225 out; the leader runs from the box edge to the arrowhead's base, the arrowhead
    // points in, and with the arrowhead outside the centre gets its mark of DIMCEN.
    // Inside, the text sits halfway between the centre and the arrowhead's base (4.82), the line broken around it.
    const std::vector<Case> cases = {
        {"text floating beside the chord",
         {5, 0, 0},
         {},
         {"line 5.36,0,0 5.18,0,0", "text \\A1;R5.0000 5.9225,0,0 5", "solid 5.18,0.03,0 5.18,-0.03,0 5,0,0",
          "line -0.09,0,0 0.09,0,0", "line 0,-0.09,0 0,0.09,0"}},
        // The arrowhead follows the leader's choice of side, not the fit decided before the text floated.
        {"text floating with DIMTMOVE 1 where it would fit inside",
         {5, 0, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimatfit(1);
             (void)s.setDimtmove(1);
         },
         {"line 5.36,0,0 5.18,0,0", "text \\A1;R5.0000 5.9225,0,0 5", "solid 5.18,0.03,0 5.18,-0.03,0 5,0,0",
          "line -0.09,0,0 0.09,0,0", "line 0,-0.09,0 0,0.09,0"}},
        {"text inside",
         {5, 0, 0},
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(1); },
         {"line 0,0,0 1.8475,0,0", "line 4.82,0,0 2.9725,0,0", "solid 4.82,0.03,0 4.82,-0.03,0 5,0,0",
          "text \\A1;R5.0000 2.41,0,0 5"}},
        // A half of a radial line is left out only for text in the line: above it (DIMTAD 1) DIMSD1 is dropped and
        // the line runs whole, the text its half height and a gap above; DIMSD2 alone is dropped always.
        {"first half suppressed under text above the line",
         {5, 0, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimatfit(1);
             (void)s.setDimtad(1);
             (void)s.setDimsd1(true);
         },
         {"line 0,0,0 4.82,0,0", "solid 4.82,0.03,0 4.82,-0.03,0 5,0,0", "text \\A1;R5.0000 2.41,0.18,0 5"}},
        {"second half suppressed alone",
         {5, 0, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimatfit(1);
             (void)s.setDimsd2(true);
         },
         {"line 0,0,0 1.8475,0,0", "line 4.82,0,0 2.9725,0,0", "solid 4.82,0.03,0 4.82,-0.03,0 5,0,0",
          "text \\A1;R5.0000 2.41,0,0 5"}},
        // DIMJUST 1 puts the text next to the centre, its box a gap and an arrow size off it (0.5625 + 0.09 +
        // 0.18); the line is broken 0.5625 to each side of it and runs on to the centre.
        {"text beside the centre",
         {5, 0, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimatfit(1);
             (void)s.setDimjust(1);
         },
         {"line 4.82,0,0 1.395,0,0", "line 0,0,0 0.27,0,0", "solid 4.82,0.03,0 4.82,-0.03,0 5,0,0",
          "text \\A1;R5.0000 0.8325,0,0 5"}},
        {"too small: the arrowhead outside with its tail, centre mark",
         {0.5, 0, 0},
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(1); },
         {"line 0.68,0,0 0.86,0,0", "solid 0.68,0.03,0 0.68,-0.03,0 0.5,0,0", "text \\A1;R0.5000 0.16,0,0 5",
          "line -0.09,0,0 0.09,0,0", "line 0,-0.09,0 0,0.09,0"}},
        // DIMTOFL draws the line inside as well, whole where the text box reaches past its ends, and leaves the
        // centre without its mark.
        {"line inside with the arrowhead outside",
         {0.5, 0, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimatfit(1);
             (void)s.setDimtofl(true);
         },
         {"line 0.68,0,0 0.86,0,0", "line 0,0,0 0.5,0,0", "solid 0.68,0.03,0 0.68,-0.03,0 0.5,0,0",
          "text \\A1;R0.5000 0.16,0,0 5"}},
        // Centre lines from 2 k to r + k on each side (k = 0.09, r = 0.5).
        {"centre lines",
         {0.5, 0, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimatfit(1);
             (void)s.setDimcen(-0.09);
         },
         {"line 0.68,0,0 0.86,0,0", "solid 0.68,0.03,0 0.68,-0.03,0 0.5,0,0", "text \\A1;R0.5000 0.16,0,0 5",
          "line -0.09,0,0 0.09,0,0", "line 0,-0.09,0 0,0.09,0", "line -0.18,0,0 -0.59,0,0", "line 0.18,0,0 0.59,0,0",
          "line 0,-0.18,0 0,-0.59,0", "line 0,0.18,0 0,0.59,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphicsOf(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), c.chord, 0.0), c.style), c.expected);
    }
}

// A radial dimension whose chord point lies in the direction (0.6, 0.8): the picture of the small circle above
// turns with it (the tail from 0.68 to 0.86 along it, the arrowhead's back 0.03 to each side, the aligned text
// 0.16 along), and the centre mark keeps the axes of the drawing (but for a trace of 1e-18).
TEST_F(RadialLayoutTest, ATurnedRadialDimensionKeepsItsCentreMarkOnTheAxes)
{
    const Lines lines = graphicsOf(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(0.3, 0.4, 0), 0.0),
                                   [](KoDbDimStyleTableRecord& s) {
                                       (void)s.setDimatfit(1);
                                       (void)s.setDimtih(false);
                                       (void)s.setDimtoh(false);
                                   });
    EXPECT_EQ(lines, (Lines{"line 0.408,0.544,0 0.516,0.688,0", "solid 0.384,0.562,0 0.432,0.526,0 0.3,0.4,0",
                            "text \\A1;R0.5000 0.096,0.128,0 5", "line -0.09,-6.9388939e-18,0 0.09,6.9388939e-18,0",
                            "line 6.9388939e-18,-0.09,0 -6.9388939e-18,0.09,0"}));
}

// A chord point off the measured arc (here the quarter from 0 to 90 degrees) gets the extension arc from the
// nearer end of the arc, DIMEXO away from it, to DIMEXE past the chord point.
TEST_F(RadialLayoutTest, ExtensionArcToAChordPointOffTheArc)
{
    const Style inside = [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(1); };
    const Lines lines = graphicsOf(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(-5, 0, 0), 0.0), inside,
                                   [](KoDbDimension& d) {
                                       auto& radial = static_cast<KoDbRadialDimension&>(d);
                                       ASSERT_EQ(radial.setExtArcStartAngle(0.0), Tarn::eOk);
                                       ASSERT_EQ(radial.setExtArcEndAngle(std::numbers::pi / 2.0), Tarn::eOk);
                                   });
    // The chord point at 180 degrees is nearer the arc's end at 90: the arc runs from 90 degrees + 0.0625 / 5 to
    // 180 degrees + 0.18 / 5.
    const Lines expected = {"line 0,0,0 -1.8475,0,0", "line -4.82,0,0 -2.9725,0,0",
                            "solid -4.82,0.03,0 -4.82,-0.03,0 -5,0,0", "text \\A1;R5.0000 -2.41,0,0 5",
                            "arc 0,0,0 5 1.58329633 3.17759265"};
    EXPECT_EQ(lines, expected);
}

// The same with the chord point in the direction (-0.6, 0.8), off the quarter: the inside picture of the first
// test turns with the line, and the extension arc runs from 90 degrees + 0.0625 / 5 to that direction (2.2142974
// rad) + 0.18 / 5.
TEST_F(RadialLayoutTest, ATurnedLineAndItsExtensionArc)
{
    const Style inside = [](KoDbDimStyleTableRecord& s) {
        (void)s.setDimatfit(1);
        (void)s.setDimtih(false);
    };
    const Lines lines = graphicsOf(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(-3, 4, 0), 0.0), inside,
                                   [](KoDbDimension& d) {
                                       auto& radial = static_cast<KoDbRadialDimension&>(d);
                                       ASSERT_EQ(radial.setExtArcStartAngle(0.0), Tarn::eOk);
                                       ASSERT_EQ(radial.setExtArcEndAngle(std::numbers::pi / 2.0), Tarn::eOk);
                                   });
    EXPECT_EQ(lines, (Lines{"line 0,0,0 -1.1085,1.478,0", "line -2.892,3.856,0 -1.7835,2.378,0",
                            "solid -2.868,3.874,0 -2.916,3.838,0 -3,4,0", "text \\A1;R5.0000 -1.446,1.928,0 5",
                            "arc 0,0,0 5 1.58329633 2.25029744"}));
}

// With DIMSE1 a chord point off the measured arc (0 to 90 degrees) whose opposite lies on it is measured from the
// opposite point: the line runs from there through the centre, and no extension arc is drawn.
TEST_F(RadialLayoutTest, ASuppressedExtensionArcRunsThroughTheCentre)
{
    const auto onQuarter = [](KoDbDimension& d) {
        auto& radial = static_cast<KoDbRadialDimension&>(d);
        ASSERT_EQ(radial.setExtArcStartAngle(0.0), Tarn::eOk);
        ASSERT_EQ(radial.setExtArcEndAngle(std::numbers::pi / 2.0), Tarn::eOk);
    };
    const Style suppressed = [](KoDbDimStyleTableRecord& s) {
        (void)s.setDimatfit(1);
        (void)s.setDimse1(true);
    };
    const Lines lines =
        graphicsOf(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(-5, 0, 0), 0.0), suppressed, onQuarter);
    // The arrowhead points at the opposite point (5, 0); the line, broken around the text near the centre, reaches
    // the chord point.
    const Lines expected = {"line 4.82,0,0 -0.4725,0,0", "line -5,0,0 0.6525,0,0",
                            "solid 4.82,0.03,0 4.82,-0.03,0 5,0,0", "text \\A1;R5.0000 0.09,0,0 5"};
    EXPECT_EQ(lines, expected);
}

// Turned into the direction (0.6, 0.8) (chord point (-3, -4), its opposite (3, 4) on the quarter), with aligned
// text, the same picture turns with the line.
TEST_F(RadialLayoutTest, ATurnedLineThroughTheCentre)
{
    const auto onQuarter = [](KoDbDimension& d) {
        auto& radial = static_cast<KoDbRadialDimension&>(d);
        ASSERT_EQ(radial.setExtArcStartAngle(0.0), Tarn::eOk);
        ASSERT_EQ(radial.setExtArcEndAngle(std::numbers::pi / 2.0), Tarn::eOk);
    };
    const Style suppressed = [](KoDbDimStyleTableRecord& s) {
        (void)s.setDimatfit(1);
        (void)s.setDimse1(true);
        (void)s.setDimtih(false);
    };
    EXPECT_EQ(
        graphicsOf(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(-3, -4, 0), 0.0), suppressed, onQuarter),
        (Lines{"line 2.892,3.856,0 -0.2835,-0.378,0", "line -3,-4,0 0.3915,0.522,0",
               "solid 2.868,3.874,0 2.916,3.838,0 3,4,0", "text \\A1;R5.0000 0.054,0.072,0 5"}));
}

// Text moved with DIMTMOVE 1 puts the arrowhead on the side of the leader, whatever the fit decided before: beyond
// the chord point outside, across the centre inside, its tail where the leader ends.
TEST_F(RadialLayoutTest, TheArrowheadOfFreeTextFollowsTheLeader)
{
    const Style moving = [](KoDbDimStyleTableRecord& s) {
        (void)s.setDimatfit(1);
        (void)s.setDimtmove(1);
    };
    const Lines lines =
        graphicsOf(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 0.0), moving,
                   [](KoDbDimension& d) { ASSERT_EQ(d.setTextPosition(KoGePoint3d(8, 0, 0)), Tarn::eOk); });
    EXPECT_EQ(lines,
              (Lines{"line 7.4375,0,0 5.18,0,0", "text \\A1;R5.0000 8,0,0 5", "solid 5.18,0.03,0 5.18,-0.03,0 5,0,0",
                     "line -0.09,0,0 0.09,0,0", "line 0,-0.09,0 0,0.09,0"}));
    // Too small for the arrowhead inside, but the text crossed the centre: the arrowhead comes inside.
    const Lines small =
        graphicsOf(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(0.5, 0, 0), 0.0), moving,
                   [](KoDbDimension& d) { ASSERT_EQ(d.setTextPosition(KoGePoint3d(-3, 0, 0)), Tarn::eOk); });
    EXPECT_EQ(small, (Lines{"line -2.4375,0,0 0.32,0,0", "text \\A1;R0.5000 -3,0,0 5",
                            "solid 0.32,0.03,0 0.32,-0.03,0 0.5,0,0"}));
}

// Text that the user placed off the line while it may not move freely (DIMTMOVE 0, DIMATFIT 1) turns the line
// towards itself: the chord point goes round to (0, 5), and the line breaks 0.5625 to each side of the text at
// (0, 2.5), its arrowhead at the new chord point.
TEST_F(RadialLayoutTest, PlacedTextTurnsTheLineTowardsItself)
{
    const Style fixed = [](KoDbDimStyleTableRecord& s) {
        (void)s.setDimatfit(1);
        (void)s.setDimtmove(0);
        (void)s.setDimtih(false);
    };
    const KoDbObjectId id = add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 0.0));
    KoDbRadialDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    overrideStyle(*dimension, fixed);
    ASSERT_EQ(dimension->setTextPosition(KoGePoint3d(0, 2.5, 0)), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_TRUE(dimension->chordPoint().isEqualTo(KoGePoint3d(0, 5, 0)));
    const KoDbObjectId block = dimension->dimBlockId();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    // The frame turns a quarter back to the world, whose cosine leaves a trace of 1e-16 in x.
    EXPECT_EQ(kodb::test::blockContentsOf(block),
              (Lines{"line 0,0,0 1.18637659e-16,1.9375,0", "line 2.95139879e-16,4.82,0 1.87524041e-16,3.0625,0",
                     "solid -0.03,4.82,0 0.03,4.82,0 0,5,0", "text \\A1;R5.0000 0,2.5,0 5"}));
}

// Text placed beyond the circle at (0, 8) turns the line towards it and the line runs on to it. Aligned text: the
// chord point goes to (0, 5) and the line from the arrowhead's back (5.18) to the text's near edge (8 - 0.5625).
// Level text (DIMTOH): the line aims at the point half the text, a gap and an arrow size (0.7425) before the
// text's middle, so the chord point is 5 (-0.7425, 8) / |(-0.7425, 8)|; the line reaches that point and a
// landing of one arrow size runs on level, ending a gap short of the text.
TEST_F(RadialLayoutTest, TextPlacedBeyondTheCircleDrawsTheLineToIt)
{
    const Lines centreMark = {"line -0.09,0,0 0.09,0,0", "line 0,-0.09,0 0,0.09,0"};
    const std::vector<std::pair<bool, Lines>> cases = {
        {false,
         {"line 3.17183521e-16,5.18,0 4.55415528e-16,7.4375,0", "solid -0.03,5.18,0 0.03,5.18,0 0,5,0",
          "text \\A1;R5.0000 0,8,0 5"}},
        {true,
         {"line -0.478711323,5.15783244,0 -0.7425,8,0", "line -0.7425,8,0 -0.5625,8,0",
          "solid -0.448839707,5.1606049,0 -0.50858294,5.15505998,0 -0.462076567,4.97860274,0",
          "text \\A1;R5.0000 0,8,0 5"}},
    };
    for (const auto& [level, lines] : cases) {
        SCOPED_TRACE(level);
        const KoDbObjectId id = add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 0.0));
        KoDbRadialDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        overrideStyle(*dimension, [level](KoDbDimStyleTableRecord& s) {
            (void)s.setDimatfit(1);
            (void)s.setDimtmove(0);
            (void)s.setDimtih(level);
            (void)s.setDimtoh(level);
        });
        ASSERT_EQ(dimension->setTextPosition(KoGePoint3d(0, 8, 0)), Tarn::eOk);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        const KoDbObjectId block = dimension->dimBlockId();
        ASSERT_EQ(dimension->close(), Tarn::eOk);
        Lines expected = lines;
        expected.insert(expected.end(), centreMark.begin(), centreMark.end());
        EXPECT_EQ(kodb::test::blockContentsOf(block), expected);
    }
}

// A diametric dimension turns both chord points about its centre towards placed text: with the text at (0, 2.5) the
// line runs from (0, -5) to (0, 5), broken 0.63 to each side of the text (x keeps traces of 1e-16 from the turn).
TEST_F(RadialLayoutTest, PlacedTextTurnsADiametricLine)
{
    const KoDbObjectId id = add(new KoDbDiametricDimension(KoGePoint3d(5, 0, 0), KoGePoint3d(-5, 0, 0), 0.0));
    KoDbDiametricDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    overrideStyle(*dimension, [](KoDbDimStyleTableRecord& s) {
        (void)s.setDimatfit(1);
        (void)s.setDimtmove(0);
        (void)s.setDimtih(false);
    });
    ASSERT_EQ(dimension->setTextPosition(KoGePoint3d(0, 2.5, 0)), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_TRUE(dimension->chordPoint().isEqualTo(KoGePoint3d(0, 5, 0)));
    EXPECT_TRUE(dimension->farChordPoint().isEqualTo(KoGePoint3d(0, -5, 0)));
    const KoDbObjectId block = dimension->dimBlockId();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
    EXPECT_EQ(kodb::test::blockContentsOf(block),
              (Lines{"line 1.10218212e-17,-4.82,0 4.20666176e-16,1.87,0",
                     "line 6.01301578e-16,4.82,0 4.97818924e-16,3.13,0", "solid -0.03,-4.82,0 0.03,-4.82,0 0,-5,0",
                     "solid -0.03,4.82,0 0.03,4.82,0 0,5,0", "text \\A1;@10.0000 0,2.5,0 5"}));
}

// The radius prefix stands before every value that has a suffix: the alternate one too, and the limits; a post text
// that places the value itself gets none.
TEST_F(RadialLayoutTest, TheRadiusPrefix)
{
    struct Case
    {
        const char* name;
        Style style;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {"alternate units",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimalt(true);
             (void)s.setDimaltf(25.4);
             (void)s.setDimaltd(2);
         },
         u"\\A1;R5.0000 [R127.00]"},
        {"value placed by the post text", [](KoDbDimStyleTableRecord& s) { (void)s.setDimpost(u"<> mm"); },
         u"\\A1;5.0000 mm"},
        {"limits",
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimlim(true);
             (void)s.setDimtp(0.1);
             (void)s.setDimtm(0.05);
         },
         u"\\A1;R\\S5.1000^4.9500;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id = add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 0.0));
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        overrideStyle(*dimension, c.style);
        std::u16string text;
        EXPECT_EQ(dimension->formatMeasurement(text, 5.0, nullptr), Tarn::eOk);
        EXPECT_EQ(text, c.expected);
        (void)dimension->close();
    }
}

// A chord point within 1e-8 of the measured arc's end counts as on the arc: with DIMSE1 the line runs from it to the
// centre as from the end itself; one further off runs through the centre to the opposite point.
TEST_F(RadialLayoutTest, AChordPointAtTheArcsEndCountsAsOnIt)
{
    const double end = 1.25 * std::numbers::pi;
    const auto onArc = [end](KoDbDimension& d) {
        auto& radial = static_cast<KoDbRadialDimension&>(d);
        ASSERT_EQ(radial.setExtArcStartAngle(0.0), Tarn::eOk);
        ASSERT_EQ(radial.setExtArcEndAngle(end), Tarn::eOk);
    };
    const Style suppressed = [](KoDbDimStyleTableRecord& s) { (void)s.setDimse1(true); };
    // The graphics with their figures to four places, so that the 1e-8 turn itself does not show.
    const auto at = [&](double angle) {
        const KoGePoint3d chord(5.0 * std::cos(angle), 5.0 * std::sin(angle), 0.0);
        Lines lines = graphicsOf(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), chord, 0.0), suppressed, onArc);
        const std::regex number(R"(-?\d+(\.\d+)?(e-?\d+)?)");
        for (std::string& line : lines) {
            std::string rounded;
            auto from = line.cbegin();
            for (std::sregex_iterator it(line.begin(), line.end(), number), last; it != last; ++it) {
                rounded.append(from, line.cbegin() + it->position());
                char figure[32];
                const double value = std::round(std::stod(it->str()) * 1e4) / 1e4;
                std::snprintf(figure, sizeof figure, "%.4f", value == 0.0 ? 0.0 : value);
                rounded += figure;
                from = line.cbegin() + it->position() + it->length();
            }
            line = rounded.append(from, line.cend());
        }
        return lines;
    };
    const Lines onTheEnd = at(end);
    EXPECT_EQ(at(end + 5e-9), onTheEnd);
    EXPECT_NE(at(end + 1e-6), onTheEnd);
}

// A leader length left from older data puts the text that far beyond the chord point, once: the text counts as
// placed by hand and the length is cleared.
TEST_F(RadialLayoutTest, AnOldLeaderLengthPlacesTheTextOnce)
{
    const KoDbObjectId id = add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 2.0));
    KoDbRadialDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    // 2 beyond the chord point, then half the text's box (0.5625) further as the text floats.
    EXPECT_EQ(dimension->leaderLength(), 0.0);
    EXPECT_FALSE(dimension->isUsingDefaultTextPosition());
    EXPECT_NEAR(dimension->textPosition().x, 7.5625, 1e-9);
    // The leader comes from outside, so the arrowhead sits outside too, its tail where the leader ends.
    const Lines expected = {"line 7,0,0 5.18,0,0", "text \\A1;R5.0000 7.5625,0,0 5",
                            "solid 5.18,0.03,0 5.18,-0.03,0 5,0,0", "line -0.09,0,0 0.09,0,0",
                            "line 0,-0.09,0 0,0.09,0"};
    EXPECT_EQ(kodb::test::blockContentsOf(dimension->dimBlockId()), expected);
    // Laid out again, the text stays where it was put.
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    EXPECT_EQ(kodb::test::blockContentsOf(dimension->dimBlockId()), expected);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// Free text on a leader keeps its place when the dimension is laid out again: horizontal text beside a line at 10
// degrees (levelled with the line's end), at 45 degrees, and level text moved with its leader (DIMTMOVE 1).
TEST_F(RadialLayoutTest, FreeTextStaysPutThroughRebuilds)
{
    struct Case
    {
        const char* name;
        double degrees;
        KoGePoint3d text;
    };
    const Case cases[] = {{"nearly level line", 10.0, KoGePoint3d(8, 1.5, 0)},
                          {"turned line", 45.0, KoGePoint3d(6, 6, 0)},
                          {"level line", 0.0, KoGePoint3d(8, 0, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double a = c.degrees * std::numbers::pi / 180.0;
        const KoDbObjectId id =
            add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5 * std::cos(a), 5 * std::sin(a), 0), 0.0));
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        overrideStyle(*dimension, [](KoDbDimStyleTableRecord& s) {
            (void)s.setDimtmove(1);
            (void)s.setDimtih(true);
            (void)s.setDimtoh(true);
        });
        ASSERT_EQ(dimension->setTextPosition(c.text), Tarn::eOk);
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        const Lines first = kodb::test::blockContentsOf(dimension->dimBlockId());
        const KoGePoint3d placed = dimension->textPosition();
        for (int run = 0; run < 2; ++run)
            ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        EXPECT_EQ(kodb::test::blockContentsOf(dimension->dimBlockId()), first);
        EXPECT_TRUE(dimension->textPosition().isEqualTo(placed))
            << dimension->textPosition().x << "," << dimension->textPosition().y;
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
}

TEST_F(RadialLayoutTest, DiametricGraphicsFollowTheStyle)
{
    struct Case
    {
        const char* name;
        double radius;
        Style style;
        Lines expected;
    };
    const std::vector<Case> cases = {
        // "@10.0000" is 8 characters: a box of 1.26. Floating text sits 0.63 + 0.36 beyond the chord point, with
        // one arrowhead; the far end keeps only the short piece beyond its arrowhead's place.
        {"text floating beside the chord",
         5,
         {},
         {"line 5.36,0,0 5.18,0,0", "line -5.18,0,0 -5.36,0,0", "text \\A1;@10.0000 5.99,0,0 5",
          "solid 5.18,0.03,0 5.18,-0.03,0 5,0,0", "line -0.09,0,0 0.09,0,0", "line 0,-0.09,0 0,0.09,0"}},
        {"text inside",
         5,
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(1); },
         {"line -4.82,0,0 -0.63,0,0", "line 4.82,0,0 0.63,0,0", "solid -4.82,0.03,0 -4.82,-0.03,0 -5,0,0",
          "solid 4.82,0.03,0 4.82,-0.03,0 5,0,0", "text \\A1;@10.0000 -1.38777878e-16,0,0 5"}},
        // In the line between inside arrowheads a diametric dimension keeps DIMSD2: only the first half and its
        // arrowhead are drawn.
        {"second half suppressed",
         5,
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimatfit(1);
             (void)s.setDimsd2(true);
         },
         {"line -4.82,0,0 -0.63,0,0", "solid -4.82,0.03,0 -4.82,-0.03,0 -5,0,0",
          "text \\A1;@10.0000 -1.38777878e-16,0,0 5"}},
        {"too small: both arrowheads outside with tails, centre mark",
         0.25,
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(1); },
         {"line -0.43,0,0 -0.61,0,0", "line 0.43,0,0 0.61,0,0", "solid -0.43,0.03,0 -0.43,-0.03,0 -0.25,0,0",
          "solid 0.43,0.03,0 0.43,-0.03,0 0.25,0,0", "text \\A1;@0.5000 0,0,0 5", "line -0.09,0,0 0.09,0,0",
          "line 0,-0.09,0 0,0.09,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphicsOf(new KoDbDiametricDimension(KoGePoint3d(c.radius, 0, 0), KoGePoint3d(-c.radius, 0, 0), 0.0),
                             c.style),
                  c.expected);
    }
}

// A jog of 45 degrees whose middle is (6, 1.5), for a chord point (10, 0) of a circle about (-100, 0) shown from
// (4, 3): the jog's ends are K = (4.5, 0) on the radius (|chord - jog| / sin 45 * sin(180 - 20.556 - 45) = 5.5
// from the chord point) and Q = 2 (6, 1.5) - K. The text "R110.0000" (1.215 wide) sits inside, halfway between K
// and the arrowhead's base.
TEST_F(RadialLayoutTest, JoggedRadialGraphics)
{
    const Lines line = {"line 6.4625,0,0 4.5,0,0", "line 9.82,0,0 7.8575,0,0", "solid 9.82,0.03,0 9.82,-0.03,0 10,0,0",
                        "text \\A1;R110.0000 7.16,0,0 5"};
    Lines jogged = {"line 4,3,0 7.5,3,0", "line 7.5,3,0 4.5,0,0"};
    jogged.insert(jogged.end(), line.begin(), line.end());
    const auto edit = [](KoDbDimension& d) {
        auto& large = static_cast<KoDbRadialDimensionLarge&>(d);
        ASSERT_EQ(large.setJogPoint(KoGePoint3d(6, 1.5, 0)), Tarn::eOk);
        ASSERT_EQ(large.setJogAngle(std::numbers::pi / 4.0), Tarn::eOk);
    };
    const auto make = [] {
        return new KoDbRadialDimensionLarge(KoGePoint3d(-100, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(4, 3, 0),
                                            KoGePoint3d(), 0.0);
    };
    EXPECT_EQ(graphicsOf(make(), {}, edit), jogged);
    // The arrowhead at the chord point is the first; with separate arrowheads the line's inset there is the first
    // one's too. A tick there (no length) lets the line run to the chord point, and the text to (4.5 + 10) / 2.
    EXPECT_EQ(graphicsOf(
                  make(),
                  [](KoDbDimStyleTableRecord& s) {
                      (void)s.setDimsah(true);
                      (void)s.setDimblk1(u"_ArchTick");
                  },
                  edit),
              (Lines{jogged[0], jogged[1], "line 6.5525,0,0 4.5,0,0", "line 10,0,0 7.9475,0,0",
                     "insert _ArchTick 10,0,0 0 0.18", "text \\A1;R110.0000 7.25,0,0 5"}));
    // The same turned into the direction (0.6, 0.8) about the origin, with aligned text: every point turns with it
    // (the override centre's x comes back from the frame as -4.4e-16).
    const Style aligned = [](KoDbDimStyleTableRecord& s) {
        (void)s.setDimtih(false);
        (void)s.setDimtoh(false);
    };
    const auto turnedEdit = [](KoDbDimension& d) {
        auto& large = static_cast<KoDbRadialDimensionLarge&>(d);
        ASSERT_EQ(large.setJogPoint(KoGePoint3d(2.4, 5.7, 0)), Tarn::eOk);
        ASSERT_EQ(large.setJogAngle(std::numbers::pi / 4.0), Tarn::eOk);
    };
    EXPECT_EQ(graphicsOf(new KoDbRadialDimensionLarge(KoGePoint3d(-60, -80, 0), KoGePoint3d(6, 8, 0),
                                                      KoGePoint3d(0, 5, 0), KoGePoint3d(), 0.0),
                         aligned, turnedEdit),
              (Lines{"line -4.4408921e-16,5,0 2.1,7.8,0", "line 2.1,7.8,0 2.7,3.6,0", "line 3.8775,5.17,0 2.7,3.6,0",
                     "line 5.892,7.856,0 4.7145,6.286,0", "solid 5.868,7.874,0 5.916,7.838,0 6,8,0",
                     "text \\A1;R110.0000 4.296,5.728,0 5"}));
    // The first half suppressed takes the jog away, not the line from its end to the chord point.
    const Lines suppressed = graphicsOf(
        make(), [](KoDbDimStyleTableRecord& s) { (void)s.setDimsd1(true); }, edit);
    EXPECT_EQ(std::count(suppressed.begin(), suppressed.end(), jogged[0]), 0);
    EXPECT_EQ(std::count(suppressed.begin(), suppressed.end(), jogged[1]), 0);
    EXPECT_EQ(std::count(suppressed.begin(), suppressed.end(), "line 4.5,0,0 10,0,0"), 1);
    // The measurement is the true radius, not the distance to the override centre.
    const KoDbObjectId id = add(new KoDbRadialDimensionLarge(KoGePoint3d(-100, 0, 0), KoGePoint3d(10, 0, 0),
                                                             KoGePoint3d(4, 3, 0), KoGePoint3d(), 0.0));
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    double value = 0.0;
    EXPECT_EQ(dimension->measurement(value), Tarn::eOk);
    EXPECT_DOUBLE_EQ(value, 110.0);
    EXPECT_FALSE(dimension->isRecomputePending());
    EXPECT_EQ(dimension->close(), Tarn::eOk);
}

// An erased block of a jogged radial or an arc-length dimension is brought back when the dimension draws, also
// while other dimensions' blocks stand in the drawing; a radial or a rotated dimension's stays erased and is not
// drawn.
TEST_F(RadialLayoutTest, AnErasedBlockIsDrawnOnlyForTheKindsThatKeepIt)
{
    struct Case
    {
        const char* name;
        KoDbDimension* made;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"jogged radial",
         new KoDbRadialDimensionLarge(KoGePoint3d(-100, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(4, 3, 0),
                                      KoGePoint3d(), 0.0),
         true},
        {"radial", new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 0.0), false},
        {"arc length",
         new KoDbArcDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(0, 5, 0), KoGePoint3d(4, 4, 0)),
         true},
        {"rotated", new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 3, 0)),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id = add(c.made);
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
        const KoDbObjectId blockId = dimension->dimBlockId();
        KoDbObject* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, blockId, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(block->erase(), Tarn::eOk);
        ASSERT_EQ(block->close(), Tarn::eOk);
        kodb::test::RecordingDraw draw;
        (void)dimension->worldDraw(&draw);
        const Lines& lines = draw.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "draw"), c.drawn ? 1 : 0);
        EXPECT_EQ(blockId.isErased(), !c.drawn);
        // The transform pushed for the block is taken off again either way.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "popTransform"), 1);
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
}

} // namespace

namespace {

// A scale that holds its own entities draws them and not its block, whatever the flag, under the dimension's
// colour and weight; without a scale nothing is drawn. Every way answers 1.
TEST_F(RadialLayoutTest, AScaleWithItsOwnEntitiesDrawsThemAndNotItsBlock)
{
    const KoDbObjectId id = add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), 0.0));
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
    ASSERT_NE(data, nullptr);
    auto& imp = *static_cast<KoDbImpDimension*>(dimension->imp());
    std::vector<std::string> seen[2];
    for (const bool flag : {true, false}) {
        kodb::test::RecordingDraw draw;
        EXPECT_EQ(kodbDrawDimensionBlock(imp, draw, draw.geometry(), flag, data), 1);
        seen[flag] = draw.lines();
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(std::count(seen[0].begin(), seen[0].end(), "draw"), 1) << "the block alone";

    const std::unique_ptr<KoDbDimLayout> layout = imp.createLayout();
    data->releaseLayoutGeometry();
    ASSERT_EQ(layout->generate(false, data), Tarn::eOk);
    ASSERT_GT(data->geometryCount(), 1u);
    for (const bool flag : {true, false}) {
        kodb::test::RecordingDraw draw;
        EXPECT_EQ(kodbDrawDimensionBlock(imp, draw, draw.geometry(), flag, data), 1);
        const std::vector<std::string>& lines = draw.lines();
        EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "draw")), data->geometryCount());
    }
    kodb::test::RecordingDraw none;
    EXPECT_EQ(kodbDrawDimensionBlock(imp, none, none.geometry(), true, nullptr), 1);
    EXPECT_TRUE(none.lines().empty());
    data->releaseLayoutGeometry();
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// The extension arc runs the short way from the end of the measured quarter to a chord point off it, whichever side
// it lies on; a DIMEXO gap wider than that way is dropped (1 on radius 5 is 0.2 rad), as the DIMEXE extension past
// the chord point is kept. Before, a chord point 0.1 rad before the start took the arc backwards round the circle.
TEST_F(RadialLayoutTest, AWideGapLeavesTheExtensionArcTheShortWay)
{
    const auto extensionArc = [&](double chordAngle, double exo, double exe) {
        const Lines lines = graphicsOf(
            new KoDbRadialDimension(KoGePoint3d(0, 0, 0),
                                    KoGePoint3d(5 * std::cos(chordAngle), 5 * std::sin(chordAngle), 0), 0.0),
            [=](KoDbDimStyleTableRecord& s) {
                (void)s.setDimatfit(1);
                (void)s.setDimexo(exo);
                (void)s.setDimexe(exe);
            },
            [](KoDbDimension& d) {
                auto& radial = static_cast<KoDbRadialDimension&>(d);
                ASSERT_EQ(radial.setExtArcStartAngle(0.0), Tarn::eOk);
                ASSERT_EQ(radial.setExtArcEndAngle(std::numbers::pi / 2.0), Tarn::eOk);
            });
        const auto arc =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("arc "); });
        return arc == lines.end() ? std::string("no arc") : *arc;
    };
    // Past the end at 90 degrees by 0.1292 rad, and before the start at 0 by 0.1 rad.
    EXPECT_EQ(extensionArc(1.7, 1.0, 0.1), "arc 0,0,0 5 1.57079633 1.72");
    EXPECT_EQ(extensionArc(-0.1, 1.0, 0.1), "arc 0,0,0 5 6.16318531 0");
    EXPECT_EQ(extensionArc(-0.1, 1.0, 0.0), "arc 0,0,0 5 6.18318531 0");
    // A gap narrower than the way stays at the arc's end.
    EXPECT_EQ(extensionArc(-0.3, 1.0, 0.0), "arc 0,0,0 5 5.98318531 6.08318531");
    EXPECT_EQ(extensionArc(-0.1, 0.0625, 0.18), "arc 0,0,0 5 6.14718531 6.27068531");
}

} // namespace

// The graphics that the layout engine gives angular, two-line angular and arc-length dimensions, against figures
// worked out by hand.
//
// The drawing's text style draws with a font of known metrics: a text of n characters at height h is 0.75 n h
// wide. With the default style (DIMTXT 0.18, DIMGAP 0.09, DIMASZ 0.18, DIMEXO 0.0625, DIMEXE 0.18, DIMAUNIT 0,
// DIMADEC 0) "90" with its degree mark is three characters, 0.405 wide. An arrowhead of size a on an arc of radius
// r spans 2 asin(a / 2r); on r = 7.0710678 that is 0.0254565.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/layout/arc_fitting.h"
#include "annotation/dimensions/layout_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using kodb::test::Lines;
using kodb::test::Style;
using ArcLayoutTest = kodb::test::DimensionLayoutTest;
using Edit = std::function<void(KoDbDimension&)>;

constexpr double kPi = std::numbers::pi;
constexpr double kHalf = 0.7071067811865476;

KoDbDimension* quarterAngle(const KoGePoint3d& arcPoint)
{
    return new KoDb3PointAngularDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(0, 10, 0), arcPoint);
}

// The extension lines of the legs (10,0) and (0,10) that reach DIMEXE inside an arc of radius 7.0710678: from
// DIMEXO before the leg point to 10 - 2.9289322 - 0.18.
const std::string kFirstLeg = "line 9.9375,8.8817842e-16,0 6.89106781,4.4408921e-16,0";
const std::string kSecondLeg = "line -8.8817842e-16,9.9375,0 -4.4408921e-16,6.89106781,0";
// The arrowheads at 0 and 90 degrees, inside, pointing at the extension lines along the chord they cover.
const std::string kFirstArrow = "solid 7.09877436,0.180367257,0 7.03877922,0.179603582,0 7.07106781,0,0";
const std::string kSecondArrow = "solid 0.179603582,7.03877922,0 0.180367257,7.09877436,0 0,7.07106781,0";

TEST_F(ArcLayoutTest, ThreePointAngularGraphicsFollowTheStyle)
{
    struct Case
    {
        const char* name;
        KoGePoint3d arcPoint;
        Style style;
        Lines expected;
        bool flipFirst = false;
    };
    const std::vector<Case> cases = {
        // The horizontal text at 45 degrees cuts the arc where its box (0.585 by 0.36 with the gaps) meets the
        // circle: at y = 4.82 (0.7500166 rad) and y = 5.18 (0.8220791 rad).
        {"text in the arc",
         {5, 5, 0},
         {},
         {kFirstLeg, kSecondLeg, "arc 0,0,0 7.07106781 0.0254565315 0.750016643",
          "arc 0,0,0 7.07106781 0.822079057 1.5453398", kFirstArrow, kSecondArrow, "text \\A1;90\\U+00B0 5,5,0 5"}},
        // The arc point in the reflex region turns the sweep round: from the second leg to the first, 270 degrees.
        {"reflex angle",
         {-5, -5, 0},
         {},
         {kSecondLeg, kFirstLeg, "arc 0,0,0 7.07106781 1.59625286 3.8916093",
          "arc 0,0,0 7.07106781 3.96367171 6.25772878",
          "solid -0.180367257,7.09877436,0 -0.179603582,7.03877922,0 0,7.07106781,0",
          "solid 7.03877922,-0.179603582,0 7.09877436,-0.180367257,0 7.07106781,0,0",
          "text \\A1;270\\U+00B0 -5,-5,0 5"}},
        // DIMJUST 1 puts the text against the end: 0.0254565 for the arrowhead, half the text's angle 0.0472530
        // and two gaps 0.0254561 before 90 degrees, at 1.4726303 rad.
        {"text against the second extension line",
         {5, 5, 0},
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimjust(1); },
         {kFirstLeg, kSecondLeg, "arc 0,0,0 7.07106781 0.0254565315 1.430966",
          "arc 0,0,0 7.07106781 1.51412239 1.5453398", kFirstArrow, kSecondArrow,
          "text \\A1;90\\U+00B0 0.693030771,7.03702411,0 5"}},
        // On radius 0.5 an arrowhead spans 0.3619729 and the text 1.8255 with its gaps: DIMATFIT 3 sends the text
        // out beyond the first extension line, one arrow's angle back, with the arc carried to it and a line one
        // arrow size long under the horizontal text.
        {"small arc: the text beyond the first extension line",
         {0.5 * kHalf, 0.5 * kHalf, 0},
         {},
         {"line 9.9375,8.8817842e-16,0 0.32,0,0", "line -8.8817842e-16,9.9375,0 0,0.32,0", "arc 0,0,0 0.5 5.9212124 0",
          "line 0.4676,-0.17705999,0 0.6476,-0.17705999,0", "arc 0,0,0 0.5 0.361972902 1.20882342",
          "solid 0.497109998,0.18245999,0 0.438090002,0.17165999,0 0.5,0,0",
          "solid 0.17165999,0.438090002,0 0.18245999,0.497109998,0 0,0.5,0",
          "text \\A1;90\\U+00B0 0.9401,-0.17705999,0 5"}},
        // DIMATFIT 1 with the text not fitting either: both go out; the arrowheads point in, each with a tail one
        // arrow size long, and the text moves two arrows' angle back.
        {"small arc: text and arrowheads outside",
         {0.5 * kHalf, 0.5 * kHalf, 0},
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(1); },
         {"line 9.9375,8.8817842e-16,0 0.32,0,0", "line -8.8817842e-16,9.9375,0 0,0.32,0", "arc 0,0,0 0.5 5.54664952 0",
          "line 0.3704,-0.335862829,0 0.5504,-0.335862829,0", "arc 0,0,0 0.5 5.5592395 5.9212124",
          "arc 0,0,0 0.5 1.93276923 2.29474213", "solid 0.438090002,-0.17165999,0 0.497109998,-0.18245999,0 0.5,0,0",
          "solid -0.18245999,0.497109998,0 -0.17165999,0.438090002,0 0,0.5,0",
          "text \\A1;90\\U+00B0 0.8429,-0.335862829,0 5"}},
        // DIMTMOVE 1 moves the text out on a leader from the arc's middle to beyond the farthest leg point
        // (10 + 2 DIMASZ), with a landing of one arrow size before the horizontal text.
        {"small arc: the text moved out on a leader",
         {0.5 * kHalf, 0.5 * kHalf, 0},
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimtmove(1); },
         {"line 9.9375,8.8817842e-16,0 0.32,0,0", "line -8.8817842e-16,9.9375,0 0,0.32,0",
          "line 0.353553391,0.353553391,0 7.32562625,7.32562625,0",
          "line 7.32562625,7.32562625,0 7.50562625,7.32562625,0", "arc 0,0,0 0.5 0.361972902 1.20882342",
          "solid 0.497109998,0.18245999,0 0.438090002,0.17165999,0 0.5,0,0",
          "solid 0.17165999,0.438090002,0 0.18245999,0.497109998,0 0,0.5,0",
          "text \\A1;90\\U+00B0 7.79812625,7.32562625,0 5"}},
        // DIMTMOVE 2 moves it out without a leader to where its width fits between the legs, at least DIMEXE past
        // the arc: 0.5 + 0.18 + half the box across (0.3341) along the middle.
        {"small arc: the text moved out freely",
         {0.5 * kHalf, 0.5 * kHalf, 0},
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimtmove(2); },
         {"line 9.9375,8.8817842e-16,0 0.32,0,0", "line -8.8817842e-16,9.9375,0 0,0.32,0",
          "arc 0,0,0 0.5 0.361972902 1.20882342", "solid 0.497109998,0.18245999,0 0.438090002,0.17165999,0 0.5,0,0",
          "solid 0.17165999,0.438090002,0 0.18245999,0.497109998,0 0,0.5,0",
          "text \\A1;90\\U+00B0 0.717082611,0.717082611,0 5"}},
        // With DIMTIX and DIMSOXD the arrowheads that do not fit are left out with the whole arc.
        {"no room for arrowheads",
         {0.1 * kHalf, 0.1 * kHalf, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimtix(true);
             (void)s.setDimsoxd(true);
         },
         {"line 9.9375,8.8817842e-16,0 -0.08,-6.9388939e-18,0", "line -8.8817842e-16,9.9375,0 6.9388939e-18,-0.08,0",
          "text \\A1;90\\U+00B0 0.0707106781,0.0707106781,0 5"}},
        // A flipped first arrowhead points back at the arc from beyond the extension line; the arc goes on
        // behind it and through the room it leaves, one arrowhead's angle each.
        {"first arrowhead flipped",
         {5, 5, 0},
         {},
         {kFirstLeg, kSecondLeg, "arc 0,0,0 7.07106781 0.0254565315 0.750016643",
          "arc 0,0,0 7.07106781 0.822079057 1.5453398",
          "solid 7.03877922,-0.179603582,0 7.09877436,-0.180367257,0 7.07106781,0,0",
          "arc 0,0,0 7.07106781 6.23228873 6.25772878", "arc 0,0,0 7.07106781 0 0.0254400481", kSecondArrow,
          "text \\A1;90\\U+00B0 5,5,0 5"},
         true},
        {"both halves suppressed",
         {5, 5, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimsd1(true);
             (void)s.setDimsd2(true);
         },
         {kFirstLeg, kSecondLeg, "text \\A1;90\\U+00B0 5,5,0 5"}},
        // One half suppressed: the arc runs only from the text to the other arrowhead, which alone is drawn.
        {"first half suppressed",
         {5, 5, 0},
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimsd1(true); },
         {kFirstLeg, kSecondLeg, "arc 0,0,0 7.07106781 0.822079057 1.5453398", kSecondArrow,
          "text \\A1;90\\U+00B0 5,5,0 5"}},
        {"second half suppressed",
         {5, 5, 0},
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimsd2(true); },
         {kFirstLeg, kSecondLeg, "arc 0,0,0 7.07106781 0.0254565315 0.750016643", kFirstArrow,
          "text \\A1;90\\U+00B0 5,5,0 5"}},
        // Aligned text above the line leaves the arc whole; with the first half suppressed the rest runs under
        // the text from its near edge, half its angle (2 asin(0.2925 / 2r) = 0.0413687) before 45 degrees, to the
        // second arrowhead. The text stands a gap and half its height (0.18) out from the arc.
        {"text above, first half suppressed",
         {5, 5, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimtad(1);
             (void)s.setDimtih(false);
             (void)s.setDimsd1(true);
         },
         {kFirstLeg, kSecondLeg, "arc 0,0,0 7.07106781 0.744029467 1.5453398", kSecondArrow,
          "text \\A1;90\\U+00B0 5.12727922,5.12727922,0 5"}},
        // The same on the reflex angle, whose arc crosses angle 0 in the frame: from the near edge of "270" with
        // its mark (0.54 wide, half its angle 2 asin(0.36 / 2r) = 0.0509172) before 225 degrees to the arrowhead
        // at 360. The text is turned to read upright, so above it lies towards the centre.
        {"reflex angle, text above, first half suppressed",
         {-5, -5, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimtad(1);
             (void)s.setDimtih(false);
             (void)s.setDimsd1(true);
         },
         {kSecondLeg, kFirstLeg, "arc 0,0,0 7.07106781 3.87607363 6.25772878",
          "solid 7.03877922,-0.179603582,0 7.09877436,-0.180367257,0 7.07106781,0,0",
          "text \\A1;270\\U+00B0 -4.87272078,-4.87272078,0 5"}},
        {"extension lines suppressed",
         {5, 5, 0},
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimse1(true);
             (void)s.setDimse2(true);
         },
         {"arc 0,0,0 7.07106781 0.0254565315 0.750016643", "arc 0,0,0 7.07106781 0.822079057 1.5453398", kFirstArrow,
          kSecondArrow, "text \\A1;90\\U+00B0 5,5,0 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool flip = c.flipFirst;
        const Edit edit = [flip](KoDbDimension& d) {
            if (flip) {
                ASSERT_EQ(d.setArrowFirstIsFlipped(true), Tarn::eOk);
            }
        };
        EXPECT_EQ(graphicsOf(quarterAngle(c.arcPoint), c.style, edit), c.expected);
    }
}

// Arrowhead blocks on the arc point along the arc at its ends: a tick, which has no length on the arc, crosses it
// at 0 and 90 degrees turned a quarter from the legs (-π/2 and π). Flipped, the first end turns back by π less
// the arrow's angle on the arc (0.0254565), and a tick a quarter more.
TEST_F(ArcLayoutTest, ArrowheadBlocksOnTheArc)
{
    const Style ticks = [](KoDbDimStyleTableRecord& s) { (void)s.setDimblk(u"_ArchTick"); };
    const auto inserts = [](const Lines& lines) {
        Lines found;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                     [](const std::string& line) { return line.starts_with("insert "); });
        return found;
    };
    EXPECT_EQ(
        inserts(graphicsOf(quarterAngle({5, 5, 0}), ticks)),
        (Lines{"insert _ArchTick 7.07106781,0,0 4.71238898 0.18", "insert _ArchTick 0,7.07106781,0 3.14159265 0.18"}));
    const Edit flipFirst = [](KoDbDimension& d) { ASSERT_EQ(d.setArrowFirstIsFlipped(true), Tarn::eOk); };
    EXPECT_EQ(
        inserts(graphicsOf(quarterAngle({5, 5, 0}), ticks, flipFirst)),
        (Lines{"insert _ArchTick 7.07106781,0,0 3.11613612 0.18", "insert _ArchTick 0,7.07106781,0 3.14159265 0.18"}));
}

TEST_F(ArcLayoutTest, TextThatTheUserPlaced)
{
    struct Case
    {
        const char* name;
        KoGePoint3d text;
        Style style;
        Lines expected;
    };
    const double beyond = 100.0 * kPi / 180.0;
    const KoGePoint3d past(7.0710678 * std::cos(beyond), 7.0710678 * std::sin(beyond), 0);
    const std::vector<Case> cases = {
        // Text 10 degrees past the second leg, on the arc's circle: the arc runs whole and the extension arc
        // reaches from 90 degrees to where the circle enters the text box (x = -0.9353804, 1.7034676 rad).
        {"beyond the second leg, with the extension arc",
         past,
         {},
         {"line 9.9375,0,0 6.8910678,1.99840144e-15,0", "line 0,9.9375,0 -2.22044605e-16,6.8910678,0",
          "arc 0,0,0 7.0710678 0.0254565315 1.5453398",
          "solid 7.09877434,0.180367257,0 7.0387792,0.179603582,0 7.0710678,-4.6629367e-15,0",
          "solid 0.179603582,7.0387792,0 0.180367257,7.09877434,0 4.4408921e-16,7.0710678,0",
          "text \\A1;90\\U+00B0 -1.22787804,6.96364239,0 5", "arc 0,0,0 7.0710678 1.57079633 1.70346762"}},
        // DIMTMOVE 1: a leader from the middle of the arc to the text's near side (9 - 0.2025 - 0.09 - 0.18) and
        // a landing one arrow size long; the arc stays where the arc point put it.
        {"far away with a leader",
         {9, 9, 0},
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimtmove(1); },
         {kFirstLeg, kSecondLeg, "line 5,5,0 8.5275,9,0", "line 8.5275,9,0 8.7075,9,0",
          "arc 0,0,0 7.07106781 0.0254565315 1.5453398", kFirstArrow, kSecondArrow, "text \\A1;90\\U+00B0 9,9,0 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoGePoint3d text = c.text;
        const Edit edit = [&text](KoDbDimension& d) {
            ASSERT_EQ(static_cast<KoDb3PointAngularDimension&>(d).setExtArcOn(true), Tarn::eOk);
            ASSERT_EQ(d.setTextPosition(text), Tarn::eOk);
        };
        EXPECT_EQ(graphicsOf(quarterAngle(KoGePoint3d(5, 5, 0)), c.style, edit), c.expected);
    }
}

// The angular extension setting draws the arc unless its bit of value 2 is set; a record that holds 0 (as another
// writer may leave it) draws it too, and no record draws none.
TEST_F(ArcLayoutTest, TheAngularExtensionSettingIsReadByItsBit)
{
    const double beyond = 100.0 * kPi / 180.0;
    const KoGePoint3d past(7.0710678 * std::cos(beyond), 7.0710678 * std::sin(beyond), 0);
    const std::string extensionArc = "arc 0,0,0 7.0710678 1.57079633 1.70346762";
    struct Case
    {
        const char* name;
        std::int32_t setting; // -1: no record
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"no record", -1, false}, {"0 stored", 0, true}, {"1", 1, true},
        {"2", 2, false},          {"3", 3, false},       {"4", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Edit edit = [&](KoDbDimension& d) {
            ASSERT_EQ(d.setTextPosition(past), Tarn::eOk);
            if (c.setting < 0)
                return;
            ASSERT_TRUE(kodbSetDimAngExtOn(&d, 1));
            resbuf* chain = koutBuildList(1001, u"TARN_DSTYLE_DIMANGULAR_EXTENSION", 1070, 387, 1070,
                                          static_cast<int>(c.setting), RTNONE);
            ASSERT_EQ(d.setXData(chain), Tarn::eOk);
            koutRelRb(chain);
            std::int32_t stored = -1;
            ASSERT_TRUE(kodbGetDimAngExtOn(&d, stored));
            ASSERT_EQ(stored, c.setting);
        };
        const Lines lines = graphicsOf(quarterAngle(KoGePoint3d(5, 5, 0)), {}, edit);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), extensionArc) != lines.end(), c.drawn);
    }
}

TEST_F(ArcLayoutTest, TwoLineAngularGraphics)
{
    // The sector of the lines from the origin along X and along the diagonal that holds (8,3): 45 degrees on
    // radius 8.5440037. The tips lie on the given lines, so no extension line is drawn.
    EXPECT_EQ(
        graphicsOf(new KoDb2LineAngularDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(0, 0, 0),
                                                 KoGePoint3d(10, 10, 0), KoGePoint3d(8, 3, 0)),
                   {}),
        (Lines{"arc 0,0,0 8.54400375 0.0210677961 0.370000637", "arc 0,0,0 8.54400375 0.41561302 0.764330367",
               "solid 8.57210601,0.180306025,0 8.51210934,0.179674002,0 8.54400375,-4.4408921e-16,0",
               "solid 6.14601894,5.89192153,0 6.1888899,5.93389868,0 6.04152299,6.04152299,0",
               "text \\A1;45\\U+00B0 7.89363019,3.26964868,0 5"}));
    // A line from (10,0) to (20,0) that does not reach the arc at radius 5: its extension line runs from DIMEXO
    // before (10,0) to DIMEXE past the tip at (5,0).
    EXPECT_EQ(
        graphicsOf(new KoDb2LineAngularDimension(KoGePoint3d(10, 0, 0), KoGePoint3d(20, 0, 0), KoGePoint3d(0, 0, 0),
                                                 KoGePoint3d(0, 10, 0), KoGePoint3d(5 * kHalf, 5 * kHalf, 0)),
                   {}),
        (Lines{"line 9.9375,8.8817842e-16,0 4.82,0,0", "arc 0,0,0 5 0.0360019443 0.735700686",
               "arc 0,0,0 5 0.837701186 1.53479438", "solid 5.02675514,0.180510838,0 4.96676486,0.179430838,0 5,0,0",
               "solid 0.179430838,4.96676486,0 0.180510838,5.02675514,0 7.10542736e-15,5,0",
               "text \\A1;90\\U+00B0 3.53553391,3.53553391,0 5"}));
}

TEST_F(ArcLayoutTest, ArcLengthGraphics)
{
    struct Case
    {
        const char* name;
        KoGePoint3d first;
        KoGePoint3d second;
        KoGePoint3d arcPoint;
        bool leader;
        Lines expected;
    };
    const double c30 = 0.8660254037844386;
    const std::vector<Case> cases = {
        // A quarter of radius 10 dimensioned at 12: radial extension lines, the text 10 pi / 2 with the arc
        // symbol before it (1.8 h = 0.324 wider), a half circle of radius 0.8 h ending 0.2 h before the text.
        {"concentric",
         {10, 0, 0},
         {0, 10, 0},
         {12 * kHalf, 12 * kHalf, 0},
         false,
         {"line 10.0625,0,0 12.18,0,0", "line 0,10.0625,0 0,12.18,0", "arc 0,0,0 12 0.0150001406 0.764403791",
          "arc 0,0,0 12 0.806842941 1.55579619",
          "solid 12.0286492,0.180219937,0 11.9686508,0.179769937,0 12,-8.8817842e-16,0",
          "solid 0.179769937,11.9686508,0 0.180219937,12.0286492,0 8.8817842e-16,12,0",
          "text \\A1;15.7080 8.48528137,8.48528137,0 5",
          "arc 7.83278137,8.41328137,0 0.144 1.23358114e-14 3.14159265"}},
        // 60 degrees of radius 10 dimensioned at 8: the dimension arc keeps radius 10 and its centre moves back
        // by 2 along the bisector; the extension lines run parallel to it and end DIMEXE past the arc.
        {"inside a small arc",
         {10, 0, 0},
         {5, 10 * c30, 0},
         {8 * c30, 8 * 0.5, 0},
         false,
         {"line 9.94587341,-0.03125,0 8.11206462,-1.09,0", "line 4.94587341,8.62900404,0 3.11206462,7.57025404,0",
          "arc -1.73205081,-1,0 10 0.018000243 0.502935942", "arc -1.73205081,-1,0 10 0.54451115 1.02919731",
          "solid 8.29632798,-0.81973729,0 8.23633041,-0.82027729,0 8.26794919,-1,0",
          "solid 3.40778423,7.54301001,0 3.43825067,7.59469943,0 3.26794919,7.66025404,0",
          "text \\A1;10.4720 6.92820323,4,0 5", "arc 6.27570323,3.928,0 0.144 0 3.14159265"}},
        // 120 degrees with a leader: from the text box's corner nearest the centre along the line to the centre,
        // to an arrowhead on the measured arc at (5, 8.66).
        {"leader to the measured arc",
         {10, 0, 0},
         {-5, 10 * c30, 0},
         {12 * 0.5, 12 * c30, 0},
         true,
         {"line 10.0625,0,0 12.18,0,0", "line -5.03125,8.71438063,0 -6.09,10.5481894,0",
          "arc 0,0,0 12 0.0150001406 1.0179349", "arc 0,0,0 12 1.0780254 2.07939496",
          "solid 12.0286492,0.180219937,0 11.9686508,0.179769937,0 12,8.8817842e-16,0",
          "solid -5.82864009,10.4550406,0 -5.85824953,10.5072257,0 -6,10.3923048,0",
          "text \\A1;20.9440 6,10.3923048,0 5", "arc 5.3475,10.3203048,0 0.144 1.23358114e-14 3.14159265",
          "line 5.1135,10.2123048,0 5,8.66025404,0",
          "solid 5.04304827,8.83758662,0 4.98320807,8.84196268,0 5,8.66025404,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool leader = c.leader;
        const Edit edit = [leader](KoDbDimension& d) {
            ASSERT_EQ(static_cast<KoDbArcDimension&>(d).setHasLeader(leader), Tarn::eOk);
        };
        EXPECT_EQ(graphicsOf(new KoDbArcDimension(KoGePoint3d(0, 0, 0), c.first, c.second, c.arcPoint), {}, edit),
                  c.expected);
    }
}

// What a kind measures and how the value reads, through the dimension's own entry points.
TEST_F(ArcLayoutTest, MeasuredValuesAndTheirTexts)
{
    struct Case
    {
        const char* name;
        std::function<KoDbDimension*()> make;
        Style style;
        double value;
        double raw;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"right angle",
         [] {
             return quarterAngle({5, 5, 0});
         },
         {},
         kPi / 2.0,
         kPi / 2.0,
         "\\A1;90\\U+00B0"},
        {"reflex angle",
         [] {
             return quarterAngle({-5, -5, 0});
         },
         {},
         3.0 * kPi / 2.0,
         3.0 * kPi / 2.0,
         "\\A1;270\\U+00B0"},
        // DIMLFAC scales lengths, not angles.
        {"no linear factor on angles",
         [] {
             return quarterAngle({5, 5, 0});
         },
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimlfac(2.0); }, kPi / 2.0, kPi / 2.0, "\\A1;90\\U+00B0"},
        {"grads with two decimals",
         [] {
             return quarterAngle({5, 5, 0});
         },
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimaunit(2);
             (void)s.setDimadec(2);
         },
         kPi / 2.0, kPi / 2.0, "\\A1;100.00g"},
        // A tolerance in grads becomes radians before it is formatted: 10 grads.
        {"tolerance in the angular unit",
         [] {
             return quarterAngle({5, 5, 0});
         },
         [](KoDbDimStyleTableRecord& s) {
             (void)s.setDimaunit(2);
             (void)s.setDimtol(true);
             (void)s.setDimtp(10.0);
             (void)s.setDimtm(10.0);
         },
         kPi / 2.0, kPi / 2.0,
         "\\A1;100g\xB1"
         "10g"},
        {"two lines, acute sector",
         [] {
             return new KoDb2LineAngularDimension({0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {10, 10, 0}, {-8, -3, 0});
         },
         {},
         kPi / 4.0,
         kPi / 4.0,
         "\\A1;45\\U+00B0"},
        {"two lines, obtuse sector",
         [] {
             return new KoDb2LineAngularDimension({0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {10, 10, 0}, {-3, 8, 0});
         },
         {},
         3.0 * kPi / 4.0,
         3.0 * kPi / 4.0,
         "\\A1;135\\U+00B0"},
        {"arc length",
         [] {
             return new KoDbArcDimension({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {12, 12, 0});
         },
         {},
         5.0 * kPi,
         5.0 * kPi,
         "\\A1;15.7080"},
        {"arc length with a linear factor",
         [] {
             return new KoDbArcDimension({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {12, 12, 0});
         },
         [](KoDbDimStyleTableRecord& s) { (void)s.setDimlfac(2.0); }, 10.0 * kPi, 5.0 * kPi, "\\A1;31.4159"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KoDbObjectId id = add(c.make());
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        if (c.style)
            overrideStyle(*dimension, c.style);
        // The rebuild measures under the new style; the text of a value gets the linear factor as a
        // measured value does.
        ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
        EXPECT_FALSE(dimension->isRecomputePending());
        EXPECT_EQ(dimension->generateLayout(), Tarn::eOk);
        double value = 0.0;
        EXPECT_EQ(dimension->measurement(value), Tarn::eOk);
        EXPECT_NEAR(value, c.value, 1e-9);
        std::u16string text;
        EXPECT_EQ(dimension->formatMeasurement(text, c.raw), Tarn::eOk);
        // Narrowed unit by unit: the plus-minus sign reads as its low byte.
        EXPECT_EQ(std::string(text.begin(), text.end()), c.text);
        EXPECT_EQ(dimension->close(), Tarn::eOk);
    }
}

// Two lines on one carrier meet at the end that the other line's points lie beyond, or at the end they share; lines
// beside each other meet nowhere. The sector of two crossing lines is the one of the four that holds the arc point.
TEST(TwoLineGeometry, TheVertexAndTheSectorOfTwoLines)
{
    struct VertexCase
    {
        const char* name;
        KoGePoint3d g;
        KoGePoint3d h;
        bool found;
        KoGePoint3d vertex;
    };
    const KoGePoint3d p(0, 0, 0);
    const KoGePoint3d q(5, 0, 0);
    for (const VertexCase& c : {VertexCase{"a shared end", {5, 0, 0}, {9, 0, 0}, true, {5, 0, 0}},
                                VertexCase{"beyond the second end", {7, 0, 0}, {10, 0, 0}, true, {5, 0, 0}},
                                VertexCase{"before the first end", {-3, 0, 0}, {-1, 0, 0}, true, {0, 0, 0}},
                                VertexCase{"over the first end", {-2, 0, 0}, {3, 0, 0}, true, {0, 0, 0}},
                                VertexCase{"over the second end", {2, 0, 0}, {7, 0, 0}, true, {5, 0, 0}},
                                VertexCase{"over both ends", {-2, 0, 0}, {7, 0, 0}, true, {5, 0, 0}},
                                VertexCase{"side by side", {0, 5, 0}, {10, 5, 0}, false, {}}}) {
        SCOPED_TRACE(c.name);
        KoGePoint3d vertex(99, 99, 0);
        EXPECT_EQ(kodbParallelLinesVertex(p, q, c.g, c.h, vertex), c.found);
        if (c.found) {
            EXPECT_TRUE(vertex.isEqualTo(c.vertex));
        }
    }

    struct SectorCase
    {
        const char* name;
        KoGePoint3d arcPoint;
        double start;
        double end;
    };
    for (const SectorCase& c : {SectorCase{"between the lines", {8, 3, 0}, 0.0, kPi / 4.0},
                                SectorCase{"the wide sector", {0, 5, 0}, kPi / 4.0, kPi},
                                SectorCase{"opposite", {-8, -3, 0}, kPi, 5.0 * kPi / 4.0},
                                SectorCase{"below the first line", {5, -1, 0}, 5.0 * kPi / 4.0, 2.0 * kPi}}) {
        SCOPED_TRACE(c.name);
        double start = -1.0;
        double end = -1.0;
        const double sweep =
            kodbSectorOfLines(c.arcPoint, KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0),
                              KoGePoint3d(0, 0, 0), KoGePoint3d(10, 10, 0), start, end);
        EXPECT_NEAR(start, c.start, 1e-12);
        EXPECT_NEAR(end, c.end, 1e-12);
        EXPECT_NEAR(sweep, c.end - c.start, 1e-12);
    }
    EXPECT_DOUBLE_EQ(kodbDistanceToLine2d(KoGePoint3d(3, -4, 0), KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)), 4.0);
}

// Where a box cuts a circle of radius 10 about the origin within a sweep: a box across the top gives two angles,
// 0.0500208 to each side of a quarter turn; a box outside the sweep, one whose edge only touches the circle and one
// whose corner lies on it give none. An end of the sweep inside the box drops the crossing next to it unless the
// ends are kept.
TEST(ArcGeometry, WhereABoxCutsACircle)
{
    const double side = std::asin(0.05);
    struct Case
    {
        const char* name;
        KoGePoint3d lo;
        KoGePoint3d hi;
        double s1;
        double s2;
        bool keepEnds;
        std::vector<double> angles;
    };
    const KoGePoint3d acrossLo(-0.5, 9.5, 0);
    const KoGePoint3d acrossHi(0.5, 10.5, 0);
    const std::vector<Case> cases = {
        {"across the top", acrossLo, acrossHi, 0.0, kPi, false, {kPi / 2.0 - side, kPi / 2.0 + side}},
        {"outside the sweep", acrossLo, acrossHi, kPi, 1.5 * kPi, false, {}},
        {"an edge touching", {-1, 10, 0}, {1, 11, 0}, 0.0, kPi, false, {}},
        {"a corner on the circle", {6, 8, 0}, {7, 9, 0}, 0.0, kPi, false, {}},
        {"the end of the sweep inside", acrossLo, acrossHi, 0.0, kPi / 2.0, false, {}},
        {"the end of the sweep inside, kept", acrossLo, acrossHi, 0.0, kPi / 2.0, true, {kPi / 2.0 - side}},
        {"the start of the sweep inside", acrossLo, acrossHi, kPi / 2.0, kPi, false, {}},
        {"a sweep across angle 0",
         {9.5, -0.5, 0},
         {10.5, 0.5, 0},
         1.5 * kPi,
         0.5 * kPi,
         false,
         {2.0 * kPi - side, side}},
        {"a box of no size", acrossLo, acrossLo, 0.0, kPi, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> angles = {-1.0};
        const std::int32_t n =
            kodbCircleBoxCrossings(c.lo, c.hi, KoGePoint3d(0, 0, 0), 10.0, c.s1, c.s2, angles, c.keepEnds);
        ASSERT_EQ(n, static_cast<std::int32_t>(c.angles.size()));
        ASSERT_EQ(angles.size(), c.angles.size() + 1); // appended after what the array held
        for (std::size_t i = 0; i < c.angles.size(); ++i)
            EXPECT_NEAR(angles[i + 1], c.angles[i], 1e-9) << i;
    }
    // The angle tests under them: strictly inside a sweep, also one across angle 0; the boundaries are not.
    EXPECT_TRUE(kodbAngleStrictlyBetween(0.1, 2.0 * kPi - 0.5, 0.5));
    EXPECT_FALSE(kodbAngleStrictlyBetween(0.5, 0.0, 0.5));
    EXPECT_FALSE(kodbAngleStrictlyBetween(0.0, 0.0, 0.5));
    EXPECT_FALSE(kodbAngleStrictlyBetween(1.0, 0.0, 0.5));
    EXPECT_DOUBLE_EQ(kodbChordAngle(-1.0, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(kodbChordAngle(1.0, 0.0), kPi);
    EXPECT_DOUBLE_EQ(kodbChordAngle(1.0, -2.0), kPi);
    EXPECT_DOUBLE_EQ(kodbChordAngle(30.0, 5.0), kPi);
    std::vector<double> sorted = {0.2, 5.9, 0.1, 6.0};
    kodbSortAnglesFrom(sorted, 5.5, 0.5);
    const std::vector<double> order = {5.9, 6.0, 0.1, 0.2};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_NEAR(sorted[i], order[i], 1e-12) << i;
}

// Lines that never meet give no vertex: the layout fails and the block stays as it was.
TEST_F(ArcLayoutTest, ParallelLinesAreRefused)
{
    const KoDbObjectId id = add(new KoDb2LineAngularDimension({0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {10, 5, 0}, {5, 2, 0}));
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId before = dimension->dimBlockId();
    EXPECT_EQ(dimension->recomputeDimBlock(true), Tarn::eInvalidInput);
    EXPECT_EQ(dimension->dimBlockId(), before);
    EXPECT_EQ(dimension->generateLayout(), Tarn::eInvalidInput);
    EXPECT_EQ(dimension->close(), Tarn::eOk);
}

// A run keeps the arc point at a third of the arc, away from the text, so that the text never hides it.
TEST_F(ArcLayoutTest, TheArcPointMovesToAThirdOfTheArc)
{
    const KoDbObjectId id = add(quarterAngle({5, 5, 0}));
    KoDb3PointAngularDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(dimension->recomputeDimBlock(true), Tarn::eOk);
    const KoGePoint3d arc = dimension->arcPoint();
    // The text sits in the middle, as far from both thirds: the first third is taken.
    EXPECT_NEAR(arc.x, 7.0710678 * std::cos(kPi / 6.0), 1e-6);
    EXPECT_NEAR(arc.y, 7.0710678 * std::sin(kPi / 6.0), 1e-6);
    EXPECT_FALSE(dimension->isRecomputePending());
    EXPECT_EQ(dimension->close(), Tarn::eOk);
}

} // namespace

// The angular layouts read an angle in the angular unit of the variables; an arc length and the other kinds take it
// as radians.
TEST_F(ArcLayoutTest, AnglesInTheAngularUnit)
{
    constexpr double kPi = std::numbers::pi;
    struct Case
    {
        std::int32_t unit;
        double angle;
        double expected;
    };
    const std::vector<Case> cases = {
        {2, 100.0, kPi / 2.0}, {0, -90.0, 1.5 * kPi}, {1, 180.0, kPi}, {3, 7.0, 7.0 - 2.0 * kPi}};
    KoDb3PointAngularDimension threePoint;
    KoDb2LineAngularDimension twoLine;
    KoDbArcDimension arc;
    KoDbRotatedDimension rotated;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        for (KoDbDimension* angular : std::vector<KoDbDimension*>{&threePoint, &twoLine}) {
            ASSERT_EQ(angular->setDimaunit(c.unit), Tarn::eOk);
            const auto layout = static_cast<KoDbImpDimension*>(angular->imp())->createLayout();
            ASSERT_TRUE(layout);
            EXPECT_NEAR(layout->angleToRadians(c.angle), c.expected, 1e-12);
        }
        for (KoDbDimension* other : std::vector<KoDbDimension*>{&arc, &rotated}) {
            ASSERT_EQ(other->setDimaunit(c.unit), Tarn::eOk);
            EXPECT_EQ(static_cast<KoDbImpDimension*>(other->imp())->createLayout()->angleToRadians(c.angle), c.angle);
        }
    }
}

namespace {

// The fit on the arc where the sweep is short for what it holds, and the text placed by DIMJUST. On radius 0.7 an
// arrowhead spans 0.2578566 and the text with its gaps 1.3720716 of the quarter's 1.5707963: it fits, but not with
// both arrowheads.
TEST_F(ArcLayoutTest, TheFitOnAShortSweepAndTheTextByItsJustification)
{
    const auto onRadius = [](double r) { return quarterAngle(KoGePoint3d(r * kHalf, r * kHalf, 0)); };
    const Lines legs07 = {"line 9.9375,8.8817842e-16,0 0.52,5.55111512e-17,0",
                          "line -8.8817842e-16,9.9375,0 -5.55111512e-17,0.52,0"};
    // DIMATFIT 1 sends the arrowheads out: each points in with a tail of one arrow size beyond it; the arc
    // between them only with DIMTOFL.
    const Lines tails = {"arc 0,0,0 0.7 5.76747204 6.02532867", "arc 0,0,0 0.7 1.82865296 2.0865096"};
    const Lines outsideArrows = {"solid 0.647106135,-0.174648902,0 0.70660815,-0.182363188,0 0.7,0,0",
                                 "solid -0.182363188,0.70660815,0 -0.174648902,0.647106135,0 0,0.7,0",
                                 "text \\A1;90\\U+00B0 0.494974747,0.494974747,0 5"};
    const auto join = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    EXPECT_EQ(graphicsOf(onRadius(0.7), [](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(1); }),
              join({legs07, tails, outsideArrows}));
    EXPECT_EQ(graphicsOf(onRadius(0.7),
                         [](KoDbDimStyleTableRecord& s) {
                             (void)s.setDimatfit(1);
                             (void)s.setDimtofl(true);
                         }),
              join({legs07, tails, {"arc 0,0,0 0.7 0 1.57079633"}, outsideArrows}));
    // On radius 0.2 the arrowheads (0.9335307 each) overfill the sweep: the text goes out beyond the first
    // extension line, two arrows' angle back, and covers the first tip. The arrowheads stay outside with their
    // tails, whatever DIMATFIT says: called in, the arc between them would run from 0.93 round to 0.64.
    for (const std::int32_t fit : {0, 1, 2, 3}) {
        SCOPED_TRACE(fit);
        EXPECT_EQ(graphicsOf(onRadius(0.2), [fit](KoDbDimStyleTableRecord& s) { (void)s.setDimatfit(fit); }),
                  (Lines{"line 9.9375,8.8817842e-16,0 0.02,1.73472348e-18,0",
                         "line -8.8817842e-16,9.9375,0 -1.73472348e-18,0.02,0", "arc 0,0,0 0.2 4.04364628 0",
                         "line -0.124,-0.156920362,0 0.056,-0.156920362,0", "arc 0,0,0 0.2 4.41612395 5.34965463",
                         "arc 0,0,0 0.2 2.504327 3.43785768",
                         "solid 0.0922091434,-0.14724514,0 0.145790857,-0.17424514,0 0.2,0,0",
                         "solid -0.17424514,0.145790857,0 -0.14724514,0.0922091434,0 0,0.2,0",
                         "text \\A1;90\\U+00B0 0.3485,-0.156920362,0 5"}));
    }
    // DIMJUST 2 puts the text against the first extension line (0.0982369 rad, mirroring DIMJUST 1); DIMJUST 3
    // and 4 on the continuation of an extension line, DIMEXE, a gap and half the text's width from the arc: inside
    // where the arc lies inside the line's origin, outside where it lies beyond it.
    const Lines arrows = {"solid 7.09877436,0.180367257,0 7.03877922,0.179603582,0 7.07106781,0,0",
                          "solid 0.179603582,7.03877922,0 0.180367257,7.09877436,0 0,7.07106781,0"};
    const auto justified = [](std::int32_t just) {
        return [just](KoDbDimStyleTableRecord& s) { (void)s.setDimjust(just); };
    };
    EXPECT_EQ(graphicsOf(quarterAngle({5, 5, 0}), justified(2)),
              join({{kFirstLeg, kSecondLeg, "arc 0,0,0 7.07106781 0.0254565315 0.0726173124",
                     "arc 0,0,0 7.07106781 0.123781044 1.5453398"},
                    arrows,
                    {"text \\A1;90\\U+00B0 7.03702411,0.693030771,0 5"}}));
    const Lines whole = {kFirstLeg, kSecondLeg, "arc 0,0,0 7.07106781 0.0254565315 1.5453398"};
    EXPECT_EQ(graphicsOf(quarterAngle({5, 5, 0}), justified(3)),
              join({whole, arrows, {"text \\A1;90\\U+00B0 6.59856781,0,0 5"}}));
    EXPECT_EQ(graphicsOf(quarterAngle({5, 5, 0}), justified(4)),
              join({whole, arrows, {"text \\A1;90\\U+00B0 0,6.59856781,0 5"}}));
    const Lines beyond = graphicsOf(quarterAngle({9, 9, 0}), justified(3));
    ASSERT_FALSE(beyond.empty());
    EXPECT_EQ(beyond.back(), "text \\A1;90\\U+00B0 13.2004221,0,0 5");
    // Nothing to write and arrowheads of size 1 without a gap on radius 10: one arc between them, each 2 asin(0.05)
    // from its extension line.
    const Lines empty = graphicsOf(
        quarterAngle({10 * kHalf, 10 * kHalf, 0}),
        [](KoDbDimStyleTableRecord& s) {
            (void)s.setDimasz(1.0);
            (void)s.setDimgap(0.0);
        },
        [](KoDbDimension& d) { ASSERT_EQ(d.setDimensionText(u" "), Tarn::eOk); });
    EXPECT_EQ(std::count_if(empty.begin(), empty.end(), [](const std::string& l) { return l.starts_with("arc "); }), 1);
    EXPECT_NE(std::find(empty.begin(), empty.end(), "arc 0,0,0 10 0.100041714 1.47075461"), empty.end());
}

} // namespace

namespace {

// Text the user placed: with DIMTMOVE 1 close to the arc it counts as inside (no leader, the arc broken round
// it); over an arrow tip, with its direction inside the sweep, it sends the arrowheads out, and the arc between
// them goes with them.
TEST_F(ArcLayoutTest, UserTextNearTheArcOrOverATip)
{
    const auto at = [](KoGePoint3d p) { return [p](KoDbDimension& d) { ASSERT_EQ(d.setTextPosition(p), Tarn::eOk); }; };
    const Style leader = [](KoDbDimStyleTableRecord& s) { (void)s.setDimtmove(1); };
    EXPECT_EQ(graphicsOf(quarterAngle({5, 5, 0}), leader, at({5.2, 5.2, 0})),
              (Lines{kFirstLeg, kSecondLeg, "arc 0,0,0 7.07106781 0.0254565315 0.789406206",
                     "arc 0,0,0 7.07106781 0.803731146 1.5453398", kFirstArrow, kSecondArrow,
                     "text \\A1;90\\U+00B0 5.2,5.2,0 5"}));
    EXPECT_EQ(
        graphicsOf(
            quarterAngle({5, 5, 0}), [](KoDbDimStyleTableRecord& s) { (void)s.setDimtmove(2); }, at({7.1, 0.3, 0})),
        (Lines{"line 9.9375,5.55111512e-17,0 6.89106781,5.55111512e-17,0",
               "line -1.11022302e-16,9.9375,0 -2.77555756e-16,6.89106781,0",
               "arc 0,0,0 7.07106781 6.23227224 6.25772878", "arc 0,0,0 7.07106781 1.59625286 1.62170939",
               "solid 7.03877922,-0.179603582,0 7.09877436,-0.180367257,0 7.07106781,0,0",
               "solid -0.180367257,7.09877436,0 -0.179603582,7.03877922,0 3.88578059e-16,7.07106781,0",
               "text \\A1;90\\U+00B0 7.1,0.3,0 5"}));
}

} // namespace

namespace {

// Small arcs of every arc kind, whatever the fit settings: where the arrowheads overfill the sweep (on radius 0.2
// each spans 0.93 rad), no piece of the dimension arc runs backwards round the circle. With DIMTIX and DIMSOXD off
// the arrowheads stay inside and the arc between them is left out.
TEST_F(ArcLayoutTest, NoPieceOfASmallDimensionArcRunsRoundTheCircle)
{
    const double sweep = 5.0 * kPi / 180.0;
    const KoGePoint3d centre(0, 0, 0);
    const auto onCircle = [&](double r, double a) { return KoGePoint3d(r * std::cos(a), r * std::sin(a), 0); };
    for (const double r : {0.2, 0.5}) {
        for (std::int32_t kind = 0; kind < 3; ++kind) {
            for (std::int32_t settings = 0; settings < 24; ++settings) {
                const std::int32_t fit = settings % 4;
                const std::int32_t just = settings / 4 % 3;
                const bool tix = settings / 12 != 0;
                SCOPED_TRACE(std::to_string(r) + " kind " + std::to_string(kind) + " fit " + std::to_string(fit) +
                             " just " + std::to_string(just) + (tix ? " tix" : ""));
                KoDbDimension* made = nullptr;
                if (kind == 0)
                    made = new KoDb3PointAngularDimension(centre, onCircle(10, 0), onCircle(10, sweep),
                                                          onCircle(r, sweep / 2));
                else if (kind == 1)
                    made = new KoDb2LineAngularDimension(centre, onCircle(10, 0), centre, onCircle(10, sweep),
                                                         onCircle(r, sweep / 2));
                else
                    made = new KoDbArcDimension(centre, onCircle(r, 0), onCircle(r, sweep), onCircle(r, sweep / 2));
                const Lines lines = graphicsOf(made, [=](KoDbDimStyleTableRecord& s) {
                    (void)s.setDimatfit(fit);
                    (void)s.setDimjust(just);
                    (void)s.setDimtix(tix);
                });
                for (const std::string& line : lines) {
                    double x = 0, y = 0, z = 0, radius = 0, from = 0, to = 0;
                    if (std::sscanf(line.c_str(), "arc %lf,%lf,%lf %lf %lf %lf", &x, &y, &z, &radius, &from, &to) !=
                            6 ||
                        std::fabs(radius - r) > 1e-6)
                        continue;
                    EXPECT_LT(std::fmod(to - from + 4.0 * kPi, 2.0 * kPi), kPi) << line;
                }
            }
        }
    }
}

} // namespace

namespace {

// Reaches the arc builder's own steps on a layout that has run once, so that its style and parts are in place.
struct ArcBuilder : KoDbDimArcBaseLayout
{
    // Parts made from here on stand in the world as given: the dimension lies in the XY plane, unturned.
    static void unturn(KoDbDimLayout& l) { l.*(&ArcBuilder::mFrameAngle) = 0.0; }
    static bool through3(KoDbDimLayout& l, const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c)
    {
        return (l.*(&ArcBuilder::addDimensionArcThrough3Points))(a, b, c);
    }
    static void tail(KoDbDimLayout& l, const KoGePoint3d& u, const KoGePoint3d& v, const KoGePoint3d& w, bool first)
    {
        l.*(&ArcBuilder::mArcCentre) = KoGePoint3d(0, 0, 0);
        (l.*(&ArcBuilder::drawFlippedArcArrowTail))(u, v, w, first);
    }
    static double farthest(KoDbDimLayout& l, const KoGePoint3d (&points)[4], const KoGePoint3d& p)
    {
        auto& arc = static_cast<KoDbDimArcBaseLayout&>(l);
        arc.*(&ArcBuilder::mWorkPoint1) = points[0];
        arc.*(&ArcBuilder::mWorkPoint2) = points[1];
        arc.*(&ArcBuilder::mWorkPoint3) = points[2];
        arc.*(&ArcBuilder::mWorkPoint4) = points[3];
        return (arc.*(&ArcBuilder::farthestDefiningPointDistance))(p);
    }
};

} // namespace

// The builder's arc steps of an angular layout: the arc through three points (none when they give no circle), the
// two pieces that carry the dimension arc past an outside arrowhead in either direction (both of no sweep when the
// points coincide), and the farthest defining point (all four lines' points for two lines, the first two else).
TEST_F(ArcLayoutTest, TheBuildersArcStepsTakeTheirPointsAsGiven)
{
    const double a = 20.0 * kPi / 180.0;
    for (const bool twoLines : {true, false}) {
        SCOPED_TRACE(twoLines ? "two lines" : "three points");
        KoDbDimension* made = twoLines ? static_cast<KoDbDimension*>(new KoDb2LineAngularDimension(
                                             KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(0, 0, 0),
                                             KoGePoint3d(0, 10, 0), KoGePoint3d(5, 5, 0)))
                                       : quarterAngle(KoGePoint3d(5, 5, 0));
        const KoDbObjectId id = add(made);
        KoDbDimension* dimension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForWrite), Tarn::eOk);
        KoDbDimensionObjectContextData* data = getDimensionAnnoScaleCurrentContextData(dimension);
        ASSERT_NE(data, nullptr);
        const std::unique_ptr<KoDbDimLayout> layout = static_cast<KoDbImpDimension*>(dimension->imp())->createLayout();
        data->releaseLayoutGeometry();
        ASSERT_EQ(layout->generate(false, data), Tarn::eOk);
        ArcBuilder::unturn(*layout);
        const auto arcsFrom = [&](std::size_t from) {
            std::vector<const KoDbArc*> arcs;
            for (std::size_t at = from; at < data->geometryCount(); ++at)
                if (const KoDbArc* arc = KoDbArc::cast(data->geometryAt(at)))
                    arcs.push_back(arc);
            return arcs;
        };

        std::size_t before = data->geometryCount();
        ASSERT_TRUE(ArcBuilder::through3(*layout, KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(-1, 0, 0)));
        std::vector<const KoDbArc*> arcs = arcsFrom(before);
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_NEAR(arcs[0]->center().distanceTo(KoGePoint3d(0, 0, 0)), 0.0, 1e-12);
        EXPECT_NEAR(arcs[0]->radius(), 1.0, 1e-12);
        EXPECT_NEAR(arcs[0]->startAngle(), 0.0, 1e-12);
        EXPECT_NEAR(arcs[0]->endAngle(), kPi, 1e-12);
        before = data->geometryCount();
        EXPECT_FALSE(ArcBuilder::through3(*layout, KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0), KoGePoint3d(3, 3, 0)));
        EXPECT_FALSE(ArcBuilder::through3(*layout, KoGePoint3d(2, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0)));
        EXPECT_EQ(data->geometryCount(), before);

        // An arrowhead turned outside at 20 degrees on a circle of 5: its tip W, its base U, V about 25 degrees.
        const auto polar = [](double r, double angle) {
            return KoGePoint3d(r * std::cos(angle), r * std::sin(angle), 0);
        };
        const KoGePoint3d w = polar(5, a);
        const KoGePoint3d u = polar(5.1, 1.25 * a);
        const KoGePoint3d v = polar(4.9, 1.25 * a);
        const KoGePoint3d mid((u.x + v.x) / 2, (u.y + v.y) / 2, 0);
        const auto angleOf = [](const KoGePoint3d& p) { return fixangle(std::atan2(p.y, p.x)); };
        const double am = angleOf(mid);
        const double ad = angleOf(KoGePoint3d(2 * mid.x - w.x, 2 * mid.y - w.y, 0));
        const double aw = angleOf(w);
        const double ae = angleOf(KoGePoint3d(2 * w.x - mid.x, 2 * w.y - mid.y, 0));
        ASSERT_GT(ad, am);
        ASSERT_LT(ae, aw);
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "first end" : "second end");
            before = data->geometryCount();
            ArcBuilder::tail(*layout, u, v, w, first);
            arcs = arcsFrom(before);
            ASSERT_EQ(arcs.size(), 2u);
            const std::pair<double, double> expected[2] = {first ? std::pair(ad, am) : std::pair(am, ad),
                                                           first ? std::pair(aw, ae) : std::pair(ae, aw)};
            for (std::size_t k = 0; k < 2; ++k) {
                EXPECT_NEAR(arcs[k]->radius(), 5.0, 1e-12);
                EXPECT_NEAR(arcs[k]->startAngle(), expected[k].first, 1e-12);
                EXPECT_NEAR(arcs[k]->endAngle(), expected[k].second, 1e-12);
            }
        }
        before = data->geometryCount();
        ArcBuilder::tail(*layout, w, w, w, true);
        arcs = arcsFrom(before);
        ASSERT_EQ(arcs.size(), 2u);
        for (const KoDbArc* arc : arcs)
            EXPECT_NEAR(arc->startAngle(), arc->endAngle(), 1e-12);

        const KoGePoint3d points[4] = {KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(5, 0, 0),
                                       KoGePoint3d(0, 2, 0)};
        EXPECT_DOUBLE_EQ(ArcBuilder::farthest(*layout, points, KoGePoint3d(0, 0, 0)), twoLines ? 5.0 : 1.0);
        data->releaseLayoutGeometry();
        ASSERT_EQ(dimension->close(), Tarn::eOk);
    }
}

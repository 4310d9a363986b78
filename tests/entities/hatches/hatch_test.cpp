// Hatches: loops, pattern lines against crossings worked out by hand, patterns from files, fills and gradients,
// filing in both formats, associativity, undo and area.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_bulges.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/annotative_content.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/text/entities/mtext.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/hatch_round_trip_list.h"
#include "entities/hatches/loops/hatch_loop_filing.h"
#include "entities/hatches/loops/hatch_loop_graph.h"
#include "support/drawing_helpers.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/runtime/classes/rx_class.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

using HatchPtr = std::unique_ptr<KoDbHatch>;

// One hatch line in the hatch's own plane, in the order the hatch gives its ends. A dot of a
// pattern is a segment of no length, its two ends equal, which is why the dash test below expects
// pairs such as 1.5 and 1.5.
struct Segment
{
    KoGePoint2d a;
    KoGePoint2d b;
};

// Pairs the two parallel arrays the hatch fills, start i with end i. A failed read marks the test
// through EXPECT, since ASSERT can't be used in a function that returns a value, and the caller
// then works on whatever the arrays held. Tests that expect a refusal therefore call
// getHatchLinesData themselves, as the ones for a too dense pattern and a too narrow loop do.
std::vector<Segment> linesOf(const KoDbHatch& hatch)
{
    KoGePoint2dArray starts, ends;
    EXPECT_EQ(hatch.getHatchLinesData(starts, ends), Tarn::eOk);
    std::vector<Segment> out;
    for (int i = 0; i < starts.length(); ++i)
        out.push_back({starts[i], ends[i]});
    return out;
}

// The x ranges drawn on the horizontal line y, sorted.
std::vector<std::pair<double, double>> spansAt(const KoDbHatch& hatch, double y)
{
    // Both ends must lie on y, so lines of another direction that merely cross it are left out.
    // The ends are put in rising x and the spans sorted, because neither a line's direction nor
    // the order of the lines is taken for granted. Spans that touch are not merged: a line split
    // at a point of contact comes back as two, so a test that may meet this has to add up lengths
    // instead of counting.
    std::vector<std::pair<double, double>> spans;
    for (const Segment& s : linesOf(hatch))
        if (std::fabs(s.a.y - y) < 1e-9 && std::fabs(s.b.y - y) < 1e-9)
            spans.emplace_back(std::min(s.a.x, s.b.x), std::max(s.a.x, s.b.x));
    std::sort(spans.begin(), spans.end());
    return spans;
}

// Makes a loop of a single edge. The curve and its kind go into parallel arrays, and the hatch
// owns the curve from the call on, so it is not deleted here. ASSERT in this helper leaves only
// the helper: a failed append marks the test, but the test that called it runs on.
void appendCircle(KoDbHatch& hatch, std::int32_t type, const KoGePoint2d& centre, double radius)
{
    KoArray<KoGeCurve2d*> edges;
    KoArray<std::int32_t> kinds;
    edges.append(new KoGeCircArc2d(centre, radius));
    kinds.append(KoDbHatch::kCirArc);
    ASSERT_EQ(hatch.appendLoop(type, edges, kinds), Tarn::eOk);
}

// Five vertices go in, the last repeating the first; that repeat is what makes the loop a closed
// polyline. Leaving it out gives an open loop, as a test further down checks. The empty bulge
// array means straight sides. With x0 below x1 and y0 below y1 the corners run counter-clockwise.
void appendRectangle(KoDbHatch& hatch, std::int32_t type, double x0, double y0, double x1, double y1)
{
    KoGePoint2dArray vertices;
    for (const KoGePoint2d& p :
         {KoGePoint2d(x0, y0), KoGePoint2d(x1, y0), KoGePoint2d(x1, y1), KoGePoint2d(x0, y1), KoGePoint2d(x0, y0)})
        vertices.append(p);
    ASSERT_EQ(hatch.appendLoop(type | KoDbHatch::kPolyline, vertices, KoGeDoubleArray()), Tarn::eOk);
}

// A 10 by 10 square with a circular island of radius 3 and, inside it, one of radius 1, hatched by horizontal
// lines one apart.
HatchPtr nestedHatch(KoDbHatch::HatchStyle style)
{
    // Style and spacing are set before setPattern, the order the tests here keep whenever spacing,
    // scale or angle change, so the definition is made with the values in force. The loops get the
    // indices 0 for the square, 1 for the large circle and 2 for the small one, which later tests
    // rely on when they name a loop by number.
    auto hatch = std::make_unique<KoDbHatch>();
    appendRectangle(*hatch, KoDbHatch::kExternal, 0, 0, 10, 10);
    appendCircle(*hatch, KoDbHatch::kOutermost, KoGePoint2d(5, 5), 3);
    appendCircle(*hatch, KoDbHatch::kDefault, KoGePoint2d(5, 5), 1);
    EXPECT_EQ(hatch->setHatchStyle(style), Tarn::eOk);
    EXPECT_EQ(hatch->setPatternSpace(1.0), Tarn::eOk);
    EXPECT_EQ(hatch->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    return hatch;
}

TEST(Hatch, NewHatchHasItsDefaults)
{
    // A hatch without loops has no box to give and says so with an error, where a box of no size
    // at the origin could pass for a real one. The type of a loop that does not exist comes back
    // as 0, so 0 from loopTypeAt does not tell a missing loop from one without flags.
    const KoDbHatch hatch;
    EXPECT_EQ(hatch.numLoops(), 0);
    EXPECT_EQ(hatch.patternScale(), 1.0);
    EXPECT_TRUE(hatch.normal().isEqualTo(KoGeVector3d::kZAxis));
    EXPECT_EQ(hatch.numSeedPoints(), 1);
    EXPECT_TRUE(hatch.lineGenerationEnabled());
    EXPECT_TRUE(hatch.originPoint().isEqualTo(KoGePoint2d(0, 0)));
    KoGePoint2d min, max;
    EXPECT_EQ(hatch.getGeomExtents2d(min, max), Tarn::eInvalidInput);
    EXPECT_EQ(hatch.loopTypeAt(0), 0);
}

TEST(Hatch, NestedIslandsFollowTheStyle)
{
    // The line y = 5 runs through the centre of both circles, so it crosses the borders at 0, 2,
    // 4, 6, 8 and 10. Normal style fills alternate stretches: 0 to 2, 4 to 6, 8 to 10. Outer style
    // stops filling after the first island, which leaves out 4 to 6. Ignore style fills straight
    // through from 0 to 10.
    const struct
    {
        KoDbHatch::HatchStyle style;
        std::vector<std::pair<double, double>> atFive;
    } cases[] = {
        {KoDbHatch::kNormal, {{0, 2}, {4, 6}, {8, 10}}},
        {KoDbHatch::kOuter, {{0, 2}, {8, 10}}},
        {KoDbHatch::kIgnore, {{0, 10}}},
    };
    for (const auto& c : cases) {
        const HatchPtr hatch = nestedHatch(c.style);
        const auto spans = spansAt(*hatch, 5.0);
        // The sizes are asserted because the loop below reads both lists by the same index; a
        // shorter expected list would be read past its end.
        ASSERT_EQ(spans.size(), c.atFive.size()) << c.style;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].first, c.atFive[i].first, 1e-12) << c.style;
            EXPECT_NEAR(spans[i].second, c.atFive[i].second, 1e-12) << c.style;
        }
    }
    // y = 7 crosses the big island at x = 5 -+ sqrt(5) and touches nothing else.
    const HatchPtr normal = nestedHatch(KoDbHatch::kNormal);
    // The line lies 2 above the centre, so half the chord of the large circle is sqrt(9 - 4), and
    // the small circle ends at y = 6, below it. That leaves one span on either side of the chord.
    const auto seven = spansAt(*normal, 7.0);
    ASSERT_EQ(seven.size(), 2u);
    EXPECT_NEAR(seven[0].second, 5 - std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(seven[1].first, 5 + std::sqrt(5.0), 1e-12);
    // y = 8 touches the top of the big island: the whole width is drawn.
    double drawn = 0.0;
    // At the point of contact, x = 5, the line may come as one piece or as two that meet there.
    // The sum of the lengths is 10 in both cases, so the check holds without fixing how the
    // contact is handled; a stretch wrongly left out would show as a shorter sum.
    for (const auto& span : spansAt(*normal, 8.0))
        drawn += span.second - span.first;
    EXPECT_NEAR(drawn, 10.0, 1e-12);
}

TEST(Hatch, LoopsOfArcsEllipsesSplinesAndBulgesAreHatched)
{
    KoDbHatch hatch;
    // A bulged polyline: the square's top edge bulges out to a half circle of radius 1 above (1, 2).
    KoGePoint2dArray vertices;
    // A bulge belongs to the segment that starts at its vertex and is the tangent of a quarter of
    // the arc's angle. The 1.0 at (2, 2) thus bends the side running to (0, 2) by 180 degrees,
    // since tan(45 degrees) is 1. Being positive it turns counter-clockwise, over (1, 3). Moving
    // the value one vertex on would bend the left side instead.
    KoGeDoubleArray bulges;
    for (const auto& [p, b] :
         {std::pair{KoGePoint2d(0, 0), 0.0}, std::pair{KoGePoint2d(2, 0), 0.0}, std::pair{KoGePoint2d(2, 2), 1.0},
          std::pair{KoGePoint2d(0, 2), 0.0}, std::pair{KoGePoint2d(0, 0), 0.0}}) {
        vertices.append(p);
        bulges.append(b);
    }
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal, vertices, bulges), Tarn::eOk);
    // An edge loop of an elliptical arc closed by a segment, and one of a spline closed by a segment.
    KoArray<KoGeCurve2d*> ellipse;
    // The arc has the radii 4 along x and 2 along y and runs from (14, 0) over (10, 2) to (6, 0).
    // The segment then goes back from (6, 0) to (14, 0), so each edge starts where the one before
    // it ends.
    KoArray<std::int32_t> ellipseKinds;
    ellipse.append(new KoGeEllipArc2d(KoGePoint2d(10, 0), KoGeVector2d(1, 0), KoGeVector2d(0, 1), 4, 2, 0, kPi));
    ellipse.append(new KoGeLineSeg2d(KoGePoint2d(6, 0), KoGePoint2d(14, 0)));
    ellipseKinds.append(KoDbHatch::kEllArc);
    ellipseKinds.append(KoDbHatch::kLine);
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal, ellipse, ellipseKinds), Tarn::eOk);
    KoGePoint2dArray control;
    for (const KoGePoint2d& p : {KoGePoint2d(20, 0), KoGePoint2d(20, 3), KoGePoint2d(24, 3), KoGePoint2d(24, 0)})
        control.append(p);
    // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. Repeating the first and the last
    // knot four times makes the curve start at (20, 0) and end at (24, 0), exactly where the
    // closing segment ends and begins.
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    KoArray<KoGeCurve2d*> spline;
    KoArray<std::int32_t> splineKinds;
    spline.append(new KoGeNurbCurve2d(3, KoGeKnotVector(8, knots), control));
    spline.append(new KoGeLineSeg2d(KoGePoint2d(24, 0), KoGePoint2d(20, 0)));
    splineKinds.append(KoDbHatch::kSpline);
    splineKinds.append(KoDbHatch::kLine);
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal, spline, splineKinds), Tarn::eOk);
    // Half a unit between the lines puts some at y = 1.5, 2.0 and 2.5, the three heights checked
    // below. With a spacing of 1 there would be none at 1.5 and 2.5.
    ASSERT_EQ(hatch.setPatternSpace(0.5), Tarn::eOk);
    // A user-defined pattern is built from spacing and angle, so a null name is accepted for it.
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, nullptr), Tarn::eOk);

    // y = 2.5 meets only the bulge, at 1 -+ sqrt(0.75); y = 1.5 the ellipse at 10 -+ 4 sqrt(1 - 0.5625).
    const auto spans = spansAt(hatch, 2.5);
    // At this height the ellipse, which ends at y = 2, and the spline, which peaks at 9 / 4 =
    // 2.25, are both out of reach. Only the half circle about (1, 2) is left.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].first, 1 - std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(spans[0].second, 1 + std::sqrt(0.75), 1e-12);
    const auto low = spansAt(hatch, 1.5);
    // The three shapes stand side by side and the spans are sorted by x, so index 0 is the bulged
    // square, 1 the ellipse and 2 the spline. For the ellipse the share of the height is 1.5 / 2 =
    // 0.75, and 0.75 squared is the 0.5625 in the formula, giving about 7.35 to 12.65.
    ASSERT_EQ(low.size(), 3u);
    EXPECT_NEAR(low[1].first, 10 - 4 * std::sqrt(1 - 0.5625), 1e-12);
    EXPECT_NEAR(low[1].second, 10 + 4 * std::sqrt(1 - 0.5625), 1e-12);
    // The spline's hump: y(t) = 9 t (1 - t) and x(t) = 20 + 4 (3t^2 - 2t^3), so y = 2 at t = 1/3 and 2/3, at
    // x = 20 + 28/27 and 24 - 28/27. The ellipse only touches y = 2.
    const auto hump = spansAt(hatch, 2.0);
    // Two spans, not three: the contact with the top of the ellipse must leave no span of its own,
    // not even one of zero length. Index 0 is the square, where the line runs along the chord
    // below the half circle, so the spline is index 1.
    ASSERT_EQ(hump.size(), 2u);
    EXPECT_NEAR(hump[1].first, 20 + 28.0 / 27.0, 1e-12);
    EXPECT_NEAR(hump[1].second, 24 - 28.0 / 27.0, 1e-12);
}

TEST(Hatch, PatternsComeFromFilesWithDashesDotsScaleAngleAndDoubling)
{
    // The host comes first because the pattern files are looked up through its search folders. Two
    // ways of finding a pattern are exercised: a custom pattern comes from a file bearing its own
    // name, a predefined one from the program's common file, which holds several patterns under
    // starred headings.
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    // The last line has no newline: it is read as any other.
    (void)folder.write("DASHDOT.pat", "*DASHDOT, dashes and dots\n; a comment\n0, 0,0, 0,1, 1,-0.5,0,-0.5 ; tail");
    // The standard file is named for the program.
    (void)folder.write("kodb.pat", "*SOLIDISH\n0,0,0,0,1\n*OTHER\n45, 0,0, 0,0.125\n");
    host.addSearchFolder(folder.path(""));
    KoDbHatch hatch;
    appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 4, 4);
    // The name is given in small letters and reported in capitals, so callers comparing names must
    // not expect the spelling they passed in.
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kCustomDefined, u"dashdot"), Tarn::eOk);
    EXPECT_EQ(hatch.patternType(), KoDbHatch::kCustomDefined);
    EXPECT_EQ(std::u16string(hatch.patternName()), u"DASHDOT");
    // On y = 1 from x = 0: a dash to 1, a dot at 1.5, a dash from 2 to 3, a dot at 3.5.
    std::vector<Segment> onOne;
    for (const Segment& s : linesOf(hatch))
        if (std::fabs(s.a.y - 1.0) < 1e-12)
            onOne.push_back(s);
    std::sort(onOne.begin(), onOne.end(), [](const Segment& a, const Segment& b) { return a.a.x < b.a.x; });
    ASSERT_EQ(onOne.size(), 4u);
    const double expected[4][2] = {{0, 1}, {1.5, 1.5}, {2, 3}, {3.5, 3.5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(onOne[i].a.x, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(onOne[i].b.x, expected[i][1], 1e-12) << i;
    }

    // Scaled 2 and turned a quarter: the dashes run up along x = 0, 2, 4, two long.
    ASSERT_EQ(hatch.setPatternScale(2.0), Tarn::eOk);
    ASSERT_EQ(hatch.setPatternAngle(kPi / 2), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kCustomDefined, u"DASHDOT"), Tarn::eOk);
    double angle = 0, bx = 0, by = 0, ox = 0, oy = 0;
    KoGeDoubleArray dashes;
    ASSERT_EQ(hatch.getPatternDefinitionAt(0, angle, bx, by, ox, oy, dashes), Tarn::eOk);
    EXPECT_NEAR(angle, kPi / 2, 1e-12);
    // The file's offset is (0, 1). Doubled it is (0, 2), and turned a quarter counter-clockwise it
    // becomes (-2, 0). The offset handed out is thus in the drawing's frame, already scaled and
    // turned, like the dash lengths checked next.
    EXPECT_NEAR(ox, -2.0, 1e-12);
    ASSERT_EQ(dashes.length(), 4);
    EXPECT_DOUBLE_EQ(dashes[0], 2.0);
    // The small amount added before fmod keeps an x lying a hair below a multiple of 2, such as
    // 3.9999999999999, from leaving a remainder near 2 in place of 0. The tolerance of 1e-6 is
    // wide enough to take up that addition.
    for (const Segment& s : linesOf(hatch))
        EXPECT_NEAR(std::fmod(s.a.x + 1e-9, 2.0), 0.0, 1e-6);

    // The offset of a 45 degree family is turned into the drawing's frame.
    ASSERT_EQ(hatch.setPatternScale(1.0), Tarn::eOk);
    ASSERT_EQ(hatch.setPatternAngle(0.0), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kPreDefined, u"OTHER"), Tarn::eOk);
    EXPECT_EQ(hatch.patternType(), KoDbHatch::kPreDefined);
    dashes.setLogicalLength(0);
    ASSERT_EQ(hatch.getPatternDefinitionAt(0, angle, bx, by, ox, oy, dashes), Tarn::eOk);
    // Along the family the offset is (0, 0.125), that is straight across lines running at 45
    // degrees. Turning it by 45 degrees gives (-0.125 sin 45, 0.125 cos 45), about (-0.088,
    // 0.088), which has the same length.
    EXPECT_NEAR(ox, -0.125 * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(oy, 0.125 * std::sqrt(0.5), 1e-12);

    // A user-defined pattern doubled has two families at right angles.
    ASSERT_EQ(hatch.setPatternDouble(true), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    EXPECT_EQ(hatch.numPatternDefinitions(), 2);
    // Unknown names and seven dashes are refused, changing nothing.
    (void)folder.write("SEVEN.pat", "*SEVEN\n0,0,0,0,1,1,-1,1,-1,1,-1,1\n");
    // The five leading numbers of the line are angle, base and offset; seven lengths follow them.
    // Both refusals here come after a valid pattern was set, so the two checks below show that a
    // pattern is examined in full before it replaces the one in use.
    EXPECT_EQ(hatch.setPattern(KoDbHatch::kCustomDefined, u"SEVEN"), Tarn::eInvalidInput);
    EXPECT_EQ(hatch.setPattern(KoDbHatch::kPreDefined, u"NOSUCH"), Tarn::eInvalidInput);
    EXPECT_EQ(hatch.patternType(), KoDbHatch::kUserDefined);
    EXPECT_EQ(hatch.numPatternDefinitions(), 2);
}

// A table handed to the hatch gives each scale its lines at that scale's pattern scale about the origin.
TEST(Hatch, APatternTableGivesTheLinesAtThePatternScale)
{
    // A fresh nested hatch has one user-defined family. The table replaces it, and the numbers
    // below are chosen so that scaling, and not turning, is what changes them.
    const HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    EXPECT_EQ(hatch->setHatchPattern(nullptr), Tarn::eInvalidInput);
    // The scale is written straight into the default scale data, without setPatternScale. Nothing
    // has been scaled yet when setHatchPattern runs, so the doubled values below can only come
    // from that call.
    hatch->hatchImp()->defaultScaleData()->scaleImp()->patternScale = 2.0;
    pd_pat table;
    pd_pat::Line line;
    line.angle = kPi / 4.0;
    line.baseX = 1.0;
    line.offsetY = 0.5;
    line.numDashes = 2;
    line.dashes[0] = 0.5;
    line.dashes[1] = -0.25;
    ASSERT_TRUE(table.append(line));
    pd_pat::Line tooMany = line;
    // The copy differs from a line just accepted in its dash count alone, so the count is what
    // gets it refused. The refused line must not take a place in the table either, which the
    // single definition below confirms.
    tooMany.numDashes = 7;
    EXPECT_FALSE(table.append(tooMany));
    // A count beyond the lines held reads only those.
    table.numLines = 5;
    ASSERT_EQ(hatch->setHatchPattern(&table, 0.0), Tarn::eOk);
    ASSERT_EQ(hatch->numPatternDefinitions(), 1);
    double angle = 0, bx = 0, by = 0, ox = 0, oy = 0;
    KoGeDoubleArray dashes;
    ASSERT_EQ(hatch->getPatternDefinitionAt(0, angle, bx, by, ox, oy, dashes), Tarn::eOk);
    EXPECT_NEAR(angle, kPi / 4.0, 1e-12);
    // Base 1.0 and offset 0.5 are doubled to 2.0 and 1.0 and keep their direction although the
    // family runs at 45 degrees. A table holds offsets in the drawing's frame already, unlike a
    // pattern file, where an offset of 0.5 across the line would come out as about 0.71 in y after
    // doubling and turning.
    EXPECT_NEAR(bx, 2.0, 1e-12);
    EXPECT_NEAR(oy, 1.0, 1e-12);
    ASSERT_EQ(dashes.length(), 2);
    EXPECT_NEAR(dashes[0], 1.0, 1e-12);
    EXPECT_NEAR(dashes[1], -0.5, 1e-12);
    EXPECT_GT(hatch->numHatchLines(), 0);
    // Two kinds of null give two errors: a missing table is invalid input, as checked at the top,
    // while a missing hatch is a null object.
    EXPECT_EQ(kodbSetHatchPattern(nullptr, &table, 0.0), Tarn::eNullObjectPointer);
}

TEST(Hatch, SolidFillDrawsTheAreaWithItsIslandsOpen)
{
    HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    // A fill has no pattern lines, so the line count falls to 0 and drawing goes through shells
    // instead. The islands are openings in the one shell counted below and not shells of their
    // own.
    ASSERT_EQ(hatch->setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    EXPECT_TRUE(hatch->isSolidFill());
    EXPECT_EQ(hatch->numHatchLines(), 0);
    kodb::test::RecordingDraw draw;
    ASSERT_TRUE(hatch->worldDraw(&draw));
    const auto shells = std::count_if(draw.lines().begin(), draw.lines().end(),
                                      [](const std::string& l) { return l.rfind("shell", 0) == 0; });
    // The recorder notes each drawn primitive as a line of text that begins with its kind, so
    // counting lines that start with "shell" counts the fills.
    EXPECT_EQ(shells, 1);
    ASSERT_EQ(hatch->setHatchStyle(KoDbHatch::kOuter), Tarn::eOk);
    // For the outer style the reported name carries the suffix ,_O. Code that compares a pattern
    // name with SOLID has to allow for it, or ask isSolidFill.
    EXPECT_EQ(std::u16string(hatch->patternName()), u"SOLID,_O");

    // Many loops are filled in groups of overlapping boxes. An island that touches only a square listed after it
    // still goes with the group that square joins: nine groups, not ten.
    KoDbHatch many;
    // Eleven loops in all. The first square stands alone. The one from 30 to 31 overlaps the one
    // from 30.5 to 32.5, and the island from 31.5 to 32 lies inside that last one, so these three
    // form one group. Seven more squares from x = 3 to x = 22 stand alone: 1 + 1 + 7 = 9. Grouping
    // in a single pass over the list would miss that the island is joined later and give ten.
    appendRectangle(many, KoDbHatch::kExternal, 0, 0, 1, 1);
    appendRectangle(many, KoDbHatch::kExternal, 30, 0, 31, 1);
    appendRectangle(many, KoDbHatch::kDefault, 31.5, 0.25, 32, 0.75);
    appendRectangle(many, KoDbHatch::kExternal, 30.5, 0, 32.5, 1);
    for (int i = 1; i <= 7; ++i)
        appendRectangle(many, KoDbHatch::kExternal, 3 * i, 0, 3 * i + 1, 1);
    ASSERT_EQ(many.setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    kodb::test::RecordingDraw groups;
    ASSERT_TRUE(many.worldDraw(&groups));
    EXPECT_EQ(std::count_if(groups.lines().begin(), groups.lines().end(),
                            [](const std::string& l) { return l.rfind("shell", 0) == 0; }),
              9);
}

TEST(Hatch, PatternLinesTakeTheHatchsColourAndAFillWithoutFacesIsDrawn)
{
    HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    ASSERT_EQ(hatch->setColorIndex(3), Tarn::eOk);
    ASSERT_GT(hatch->numHatchLines(), 0);
    kodb::test::RecordingDraw draw;
    ASSERT_TRUE(hatch->worldDraw(&draw));
    const std::vector<std::string>& lines = draw.lines();
    // If the colour is not recorded at all, the search gives the end of the list. The comparison
    // below then fails too, because the first polyline is asserted to lie before the end, so one
    // check covers both a missing colour and one set too late.
    const auto colour =
        std::find(lines.begin(), lines.end(), "trueColor " + std::to_string(hatch->entityColor().color()));
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("polyline", 0) == 0; });
    ASSERT_NE(first, lines.end());
    EXPECT_LT(colour, first);

    // Only islands under the ignore style: nothing to fill, and the draw is done.
    KoDbHatch islands;
    // The loop carries no external flag. Under the ignore style islands are passed over, which
    // leaves no border at all; drawing must still report success, or the caller would take the
    // hatch for one it has yet to draw.
    appendRectangle(islands, KoDbHatch::kDefault, 0, 0, 1, 1);
    ASSERT_EQ(islands.setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    ASSERT_EQ(islands.setHatchStyle(KoDbHatch::kIgnore), Tarn::eOk);
    kodb::test::RecordingDraw empty;
    EXPECT_TRUE(islands.worldDraw(&empty));
}

TEST(Hatch, GradientColoursFollowTheTable)
{
    KoDbHatch hatch;
    appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 10, 10);
    ASSERT_EQ(hatch.setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
    // Turning a hatch into a gradient object gives it the LINEAR gradient straight away, before
    // setGradient is called. The refusals that follow differ in their code, empty name against
    // unknown name, and both leave LINEAR in place.
    EXPECT_EQ(std::u16string(hatch.gradientName()), u"LINEAR");
    EXPECT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u""), Tarn::eInvalidInput);
    EXPECT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"NOSUCH"), Tarn::eNullHandle);
    EXPECT_EQ(std::u16string(hatch.gradientName()), u"LINEAR");
    EXPECT_EQ(hatch.setGradient(KoDbHatch::kUserDefinedGradient, u"LINEAR"), Tarn::eNotImplementedYet);
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"linear"), Tarn::eOk);
    KoCmColor stops[2];
    (void)stops[0].setRGB(255, 0, 0);
    (void)stops[1].setRGB(0, 0, 255);
    // The positions of the two stops along the gradient. The same array serves most calls below,
    // also the one with a count of 1, so there the count alone is at fault.
    const float values[2] = {0.0f, 1.0f};
    // Two stops at 0 and 1, by true colour or colour index; anything else is refused and the stops stay.
    {
        KoCmColor others[3];
        (void)others[0].setColorIndex(7);
        (void)others[1].setColorMethod(KoCmEntityColor::kByLayer);
        const float three[3] = {0.0f, 1.0f, 1.0f};
        const float shifted[2] = {0.25f, 1.0f};
        EXPECT_EQ(hatch.setGradientColors(2, others, values), Tarn::eBadColor);
        EXPECT_EQ(hatch.setGradientColors(3, others, three), Tarn::eNotImplementedYet);
        EXPECT_EQ(hatch.setGradientColors(1, others, values), Tarn::eInvalidInput);
        EXPECT_EQ(hatch.setGradientColors(2, stops, shifted), Tarn::eInvalidInput);
        (void)others[1].setColorIndex(1);
        ASSERT_EQ(hatch.setGradientColors(2, others, values), Tarn::eOk);
        std::uint32_t count = 0;
        const KoCmColor* kept = nullptr;
        const float* at = nullptr;
        ASSERT_EQ(hatch.getGradientColors(count, kept, at), Tarn::eOk);
        ASSERT_EQ(count, 2u);
        // Stops given by colour index are kept as true colours: 7 becomes white and 1 becomes red.
        // Whoever reads them back must not expect the colour method that was passed in.
        EXPECT_TRUE(kept[0].isByColor());
        EXPECT_EQ((std::array<int, 3>{kept[0].red(), kept[0].green(), kept[0].blue()}),
                  (std::array<int, 3>{255, 255, 255}));
        EXPECT_EQ((std::array<int, 3>{kept[1].red(), kept[1].green(), kept[1].blue()}),
                  (std::array<int, 3>{255, 0, 0}));
    }
    // Shift and tint are fractions, and 1.5 lies above their range. The combined call fails for
    // another reason, although 0.5 is in range: it needs the one-colour mode, which this hatch is
    // not in.
    EXPECT_EQ(hatch.setGradientShift(1.5f), Tarn::eInvalidInput);
    EXPECT_EQ(hatch.setShadeTintValue(1.5f), Tarn::eInvalidInput);
    EXPECT_EQ(hatch.setShadeTintValueAndColor2(0.5f), Tarn::eInvalidContext);
    {
        // One colour and its tint: the second stop keeps the hue and saturation at lightness 50.
        KoDbHatch tinted;
        // The one-colour mode has to be switched on before the tint is applied, as the tint
        // replaces the second stop. The first stop is pure red, and red at lightness 50 is red
        // again, so the blue that was set as second stop gives way to (255, 0, 0). A tint of 2.0
        // is refused in this mode as well.
        ASSERT_EQ(tinted.setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
        ASSERT_EQ(tinted.setGradientColors(2, stops, values), Tarn::eOk);
        ASSERT_EQ(tinted.setGradientOneColorMode(true), Tarn::eOk);
        EXPECT_EQ(tinted.setShadeTintValueAndColor2(2.0f), Tarn::eInvalidInput);
        ASSERT_EQ(tinted.setShadeTintValueAndColor2(0.5f), Tarn::eOk);
        std::uint32_t count = 0;
        const KoCmColor* kept = nullptr;
        const float* at = nullptr;
        ASSERT_EQ(tinted.getGradientColors(count, kept, at), Tarn::eOk);
        EXPECT_EQ((std::array<int, 3>{kept[1].red(), kept[1].green(), kept[1].blue()}),
                  (std::array<int, 3>{255, 0, 0}));
        EXPECT_FLOAT_EQ(tinted.getShadeTintValue(), 0.5f);
    }
    ASSERT_EQ(hatch.setGradientColors(2, stops, values), Tarn::eOk);
    // Reads the gradient at one point as three plain numbers, so that whole colours can be
    // compared in one check. The loop is the square from 0 to 10, over which the stops are spread.
    const auto colourAt = [&hatch](double x, double y) {
        KoCmColor c;
        EXPECT_EQ(hatch.evaluateGradientColorAt(KoGePoint3d(x, y, 0), c), Tarn::eOk);
        return std::array<int, 3>{c.red(), c.green(), c.blue()};
    };
    EXPECT_EQ(colourAt(0, 5), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(colourAt(10, 5), (std::array<int, 3>{0, 0, 255}));
    // Halfway across, each channel is 255 * 0.5 = 127.5, and the fraction is dropped, not rounded
    // up. The y of 1 shows that at angle 0 the height does not matter.
    EXPECT_EQ(colourAt(5, 1), (std::array<int, 3>{127, 0, 127}));
    // Turned a quarter the gradient runs upwards; a sphere is brightest (last stop) at the centre.
    ASSERT_EQ(hatch.setGradientAngle(kPi / 2), Tarn::eOk);
    // With the quarter turn the last stop is reached at the top, whatever the x. The angle stays
    // at a quarter for the spherical checks that follow, where it should make no difference beyond
    // rounding.
    EXPECT_EQ(colourAt(5, 10), (std::array<int, 3>{0, 0, 255}));
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"SPHERICAL"), Tarn::eOk);
    EXPECT_EQ(colourAt(5, 5), (std::array<int, 3>{0, 0, 255}));
    // The angle is turned in single precision: a corner may land a unit short of the first stop.
    EXPECT_GE(colourAt(0, 0)[0], 254);
    EXPECT_LE(colourAt(0, 0)[2], 1);
    // The shifted cylinder peaks a quarter of the way across.
    ASSERT_EQ(hatch.setGradientAngle(0.0), Tarn::eOk);
    // The angle is put back to 0 first. Otherwise the shift would move the peak along y, and (2.5,
    // 5) would no longer lie on it.
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"CYLINDER"), Tarn::eOk);
    ASSERT_EQ(hatch.setGradientShift(0.5f), Tarn::eOk);
    EXPECT_EQ(colourAt(2.5, 5), (std::array<int, 3>{0, 0, 255}));
    kodb::test::RecordingDraw draw;
    ASSERT_TRUE(hatch.worldDraw(&draw));
    EXPECT_TRUE(std::any_of(draw.lines().begin(), draw.lines().end(),
                            [](const std::string& l) { return l.rfind("shell", 0) == 0; }));
}

TEST(Hatch, GradientBlockRoundTripsAndRefusesShortBuffers)
{
    // INVCURVED and two unlike stops, one by true colour and one by index, are chosen because none
    // of them is what a new gradient starts with; a reader that ignored the block would be found
    // out.
    KoDbHatch hatch;
    ASSERT_EQ(hatch.setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"INVCURVED"), Tarn::eOk);
    KoCmColor stops[2];
    (void)stops[0].setRGB(1, 2, 3);
    (void)stops[1].setColorIndex(5);
    const float values[2] = {0.0f, 1.0f};
    ASSERT_EQ(hatch.setGradientColors(2, stops, values), Tarn::eOk);
    std::uint32_t size = 0;
    // A null buffer asks for the size alone. The block must then be allocated at that size before
    // the second call writes into it, and both calls have to agree on the length.
    ASSERT_EQ(kodbSerializeOutGradient(&hatch, nullptr, size, 2, KoDb::kZsf2004), Tarn::eOk);
    std::vector<unsigned char> block(size);
    std::uint32_t written = 0;
    ASSERT_EQ(kodbSerializeOutGradient(&hatch, block.data(), written, 2, KoDb::kZsf2004), Tarn::eOk);
    EXPECT_EQ(written, size);

    KoDbHatch other;
    // Each shorter length, from 0 up to one byte less than the block, is tried. The length is
    // passed by reference, so every call gets a fresh copy; using one variable throughout would
    // let a call influence the next.
    for (std::uint32_t cut = 0; cut < size; ++cut) {
        std::uint32_t given = cut;
        EXPECT_EQ(kodbSerializeInGradient(&other, block.data(), given), Tarn::eInvalidInput) << cut;
    }
    // None of the refused reads may have left a trace: one that set the gradient flag before
    // finding the block too short would show here.
    EXPECT_FALSE(other.isGradient());
    std::uint32_t given = size;
    ASSERT_EQ(kodbSerializeInGradient(&other, block.data(), given), Tarn::eOk);
    EXPECT_TRUE(other.isGradient());
    EXPECT_EQ(std::u16string(other.gradientName()), u"INVCURVED");
    std::uint32_t count = 0;
    const KoCmColor* colors = nullptr;
    const float* positions = nullptr;
    ASSERT_EQ(other.getGradientColors(count, colors, positions), Tarn::eOk);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(colors[1].colorIndex(), 5);
    // An empty hatch's block: numbers and no name; read, it counts no stops and keeps the name.
    KoDbHatch plain;
    // The same target is read into once more, after it already holds two stops. The stops have to
    // be replaced by none, while the name stays because the block brings none to put in its place.
    ASSERT_EQ(kodbSerializeOutGradient(&plain, nullptr, size, 2, KoDb::kZsf2004), Tarn::eOk);
    EXPECT_EQ(size, 52u);
    std::vector<unsigned char> empty(size);
    ASSERT_EQ(kodbSerializeOutGradient(&plain, empty.data(), size, 2, KoDb::kZsf2004), Tarn::eOk);
    ASSERT_EQ(kodbSerializeInGradient(&other, empty.data(), size), Tarn::eOk);
    ASSERT_EQ(other.getGradientColors(count, colors, positions), Tarn::eOk);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(std::u16string(other.gradientName()), u"INVCURVED");
}

// Both formats and every version give the hatch back, its pattern and its lines.
TEST(Hatch, FilingKeepsLoopsPatternAndGradient)
{
    kodb::test::TestHost host;
    KoDbDatabase working;
    host.setWorkingDatabase(&working);
    // Square and circles cover a polyline loop and edge loops of arcs; the ellipse appended below
    // adds an edge loop of another kind. Between them the geometry goes through separate branches
    // of the filing code.
    const HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    KoArray<KoGeCurve2d*> ellipse;
    KoArray<std::int32_t> kinds;
    // The long axis points along y and the parameter runs from a quarter turn to five quarters, so
    // the closed curve starts at (19, 0). A reader that assumes a long axis along x, a start at 0
    // or an end below one turn would move the ellipse or lose part of it, and its lines with it.
    ellipse.append(new KoGeEllipArc2d(KoGePoint2d(20, 0), KoGeVector2d(0, 1), KoGeVector2d(-1, 0), 2, 1, kPi / 2,
                                      2 * kPi + kPi / 2));
    kinds.append(KoDbHatch::kEllArc);
    ASSERT_EQ(hatch->appendLoop(KoDbHatch::kExternal, ellipse, kinds), Tarn::eOk);
    // An origin that is no multiple of the spacing shifts the lines. If the origin were lost in
    // filing, the line count might still agree but the ends compared below would not. setPattern
    // is called again so that the definition takes up the new origin.
    ASSERT_EQ(hatch->setOriginPoint(KoGePoint2d(0.25, 0.5)), Tarn::eOk);
    ASSERT_EQ(hatch->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    const std::vector<Segment> lines = linesOf(*hatch);
    ASSERT_FALSE(lines.empty());
    // Compares counts first and then the lines pair by pair in their order, so a reader may not
    // reorder them either. The ASSERT on the size leaves this function only, before the index
    // could run past the shorter list; the loop over versions goes on.
    const auto same = [&](const KoDbHatch& read) {
        EXPECT_EQ(read.numLoops(), hatch->numLoops());
        EXPECT_EQ(read.numPatternDefinitions(), 1);
        const std::vector<Segment> back = linesOf(read);
        ASSERT_EQ(back.size(), lines.size());
        for (std::size_t i = 0; i < back.size(); ++i) {
            EXPECT_TRUE(back[i].a.isEqualTo(lines[i].a)) << i;
            EXPECT_TRUE(back[i].b.isEqualTo(lines[i].b)) << i;
        }
    };
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsfCurrent}) {
        // The hatch is in no database, which the filer has to be told to allow. The version is set
        // before writing because it decides the layout of the record, and the filer must be wound
        // back to the start before the same data can be read.
        KoDbMemoryZsfFiler filer;
        filer.setAllowNoDatabase(true);
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(hatch->zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbHatch read;
        ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk) << version;
        SCOPED_TRACE(version);
        same(read);
    }
    const kodb::test::TempFolder folder;
    // A clone is sent each time, so the hatch that gave the expected lines stays as it was for the
    // second file form. The object comes back open and is closed before its database goes out of
    // scope.
    for (const auto form : {kodb::test::FileForm::kDrawing, kodb::test::FileForm::kExchange}) {
        KoDbDatabase back(false, true);
        KoDbObject* object =
            kodb::test::throughFile(KoDbHatch::cast(hatch->clone()), form, folder.file("hatch.file"), back);
        ASSERT_NE(object, nullptr);
        SCOPED_TRACE(static_cast<int>(form));
        same(*KoDbHatch::cast(object));
        (void)object->close();
    }
}

// A loop held per scale is filed with the geometry its data keep, also when the hatch holds none of its own.
TEST(Hatch, ALoopHeldPerScaleIsFiledWithItsDataGeometry)
{
    kodb::test::TestHost host;
    KoDbDatabase working;
    host.setWorkingDatabase(&working);
    const HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    appendRectangle(*hatch, KoDbHatch::kExternal | KoDbHatch::kIsAnnotative, 20, 0, 22, 2);
    // The rectangle was appended after the three nested loops and so is index 3. Its type is read
    // before the geometry is released and set again afterwards, which leaves a loop still marked
    // as an annotative polyline but with nothing of its own to give. The geometry is then to be
    // had from the scale data alone.
    KoHatchBoundaryLoop& own = hatch->hatchImp()->loops.back();
    const std::int32_t type = own.type();
    own.releaseGeometry();
    own.setType(type);
    // Asked for, the loop answers with the geometry its data keep, and keeps the hatch's own ids.
    {
        std::int32_t heldType = 0;
        KoGePoint2dArray vertices;
        KoGeDoubleArray bulges;
        ASSERT_EQ(hatch->getLoopAt(3, heldType, vertices, bulges), Tarn::eOk);
        // At least four corners are needed for the index below; whether the repeat of the first
        // one follows does not matter here. The third corner of the rectangle is its upper right
        // one, (22, 2).
        ASSERT_GE(vertices.length(), 4);
        EXPECT_TRUE(vertices[2].isEqualTo(KoGePoint2d(22, 2)));
        KoHatchBoundaryLoop copy;
        ASSERT_EQ(hatch->getLoopAt(3, copy), Tarn::eOk);
        ASSERT_NE(copy.polyline(), nullptr);
        EXPECT_EQ(copy.type() & KoDbHatch::kIsAnnotative, KoDbHatch::kIsAnnotative);
        // Moved, the loop moves where its geometry is kept.
        KoDbHatch moved;
        // The copy has to bring the geometry held by the scale data with it. If moving it touched
        // only the hatch's own loops, this corner would still be at x = 22 and not at 27.
        ASSERT_EQ(moved.copyFrom(hatch.get()), Tarn::eOk);
        ASSERT_EQ(moved.transformBy(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0))), Tarn::eOk);
        vertices.setLogicalLength(0);
        bulges.setLogicalLength(0);
        ASSERT_EQ(moved.getLoopAt(3, heldType, vertices, bulges), Tarn::eOk);
        ASSERT_GE(vertices.length(), 4);
        EXPECT_TRUE(vertices[2].isEqualTo(KoGePoint2d(27, 2)));
    }
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(hatch->zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbHatch read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    ASSERT_EQ(read.numLoops(), 4);
    std::int32_t readType = 0;
    KoGePoint2dArray vertices;
    KoGeDoubleArray bulges;
    ASSERT_EQ(read.getLoopAt(3, readType, vertices, bulges), Tarn::eOk);
    ASSERT_GE(vertices.length(), 4);
    // The second corner, lower right, is compared this time. Filing the hatch's own empty loop
    // would have given no vertices at all, and the length check above would have stopped the test.
    EXPECT_TRUE(vertices[1].isEqualTo(KoGePoint2d(22, 0)));
    host.setWorkingDatabase(nullptr);
}

TEST(Hatch, EllipseEdgesAreParametersInBinaryAndAnglesInExchange)
{
    // The parameter pi/4 of an ellipse of ratio 0.5 lies at the angle atan(0.5) from the centre.
    EXPECT_NEAR(kodb::ellipseAngleOfParameter(kPi / 4, 0.5), std::atan(0.5), 1e-15);
    EXPECT_NEAR(kodb::ellipseParameterOfAngle(std::atan(0.5), 0.5), kPi / 4, 1e-15);
    EXPECT_NEAR(kodb::ellipseAngleOfParameter(kPi / 2, 0.5), kPi / 2, 1e-15);
    // Within pi of the parameter, also past a whole turn.
    EXPECT_NEAR(kodb::ellipseAngleOfParameter(2 * kPi + kPi / 4, 0.5), 2 * kPi + std::atan(0.5), 1e-14);
}

TEST(Hatch, DamagedRecordsAreRefused)
{
    const HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(hatch->zsfOutFields(&filer), Tarn::eOk);
    // The length is counted in bits, as the fields of the record need not end at whole bytes.
    const std::uint64_t bits = filer.data().bitEnd();
    // Every truncation of the record fails, never reads past it, and leaves the hatch read into as it was.
    for (std::uint64_t cut = 0; cut < bits; cut += 61) {
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbMemoryZsfFiler damaged;
        damaged.setAllowNoDatabase(true);
        ASSERT_EQ(kodb::copyBitsFrom(filer, cut, damaged.data()), Tarn::eOk);
        (void)damaged.seek(0, 0);
        KoDbHatch read;
        (void)read.zsfInFields(&damaged);
        // The status of the read is passed over on purpose; what counts is that the hatch has no
        // loops afterwards. A reader that put loops into the hatch one at a time while reading
        // would fail here as soon as a cut falls behind the first loop, so the loops may be taken
        // over only at the end.
        EXPECT_EQ(read.numLoops(), 0) << cut;
    }
}

TEST(Hatch, TooDenseAPatternReportsItsFailure)
{
    KoDbHatch hatch;
    appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 1e6, 1e6);
    ASSERT_EQ(hatch.setPatternSpace(1e-3), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    KoGePoint2dArray starts, ends;
    EXPECT_EQ(hatch.getHatchLinesData(starts, ends), Tarn::eHatchTooDense);
    EXPECT_EQ(hatch.numHatchLines(), 0);
    // The first failure must be remembered. Asking for the count in between gives 0, and if that
    // were taken for a finished evaluation, the second request would report success with no lines.
    EXPECT_EQ(hatch.getHatchLinesData(starts, ends), Tarn::eHatchTooDense);
    // Nor does it explode into nothing as if it had no lines.
    KoArray<KoDbEntity*> pieces;
    EXPECT_EQ(hatch.explode(pieces), Tarn::eHatchTooDense);
    EXPECT_EQ(pieces.length(), 0);
}

TEST(Hatch, InsertingAtABadIndexIsRefused)
{
    KoDbHatch hatch;
    KoGePoint2dArray vertices;
    vertices.append(KoGePoint2d(0, 0));
    // An index equal to the number of loops appends, so on an empty hatch 0 is the one valid
    // place. The index is judged before the vertices: a single point is no usable loop either, yet
    // the answer is the index error.
    EXPECT_EQ(hatch.insertLoopAt(1, KoDbHatch::kExternal, vertices, KoGeDoubleArray()), Tarn::eInvalidIndex);
    // The curves of a refused edge loop are the hatch's all the same: it deletes them (the leak check sees it).
    KoArray<KoGeCurve2d*> edges;
    KoArray<std::int32_t> kinds;
    edges.append(new KoGeCircArc2d(KoGePoint2d(0, 0), 1));
    kinds.append(KoDbHatch::kCirArc);
    EXPECT_EQ(hatch.insertLoopAt(5, KoDbHatch::kExternal, edges, kinds), Tarn::eInvalidIndex);
    KoArray<KoDbObjectId> ids;
    EXPECT_EQ(hatch.insertLoopAt(0, KoDbHatch::kExternal, ids), Tarn::eInvalidInput);
    EXPECT_EQ(hatch.removeLoopAt(0), Tarn::eInvalidIndex);
    // The same loop twice: the second is a duplicate.
    appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 1, 1);
    appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 1, 1);
    // The mark goes to the later loop of two equal ones and the earlier one stays clean, so a pair
    // never loses both of its loops when duplicates are passed over.
    EXPECT_NE(hatch.loopTypeAt(1) & KoDbHatch::kDuplicate, 0);
    EXPECT_EQ(hatch.loopTypeAt(0) & KoDbHatch::kDuplicate, 0);
    // A loop through the same vertices from another start is the same loop; run the other way it is not.
    {
        KoDbHatch triangles;
        // The second triangle has the corners of the first in the same turning order, begun at the
        // third one. The last has the same corners in the opposite order. Comparing vertex lists
        // from the front would miss the first case; comparing corners as a set would wrongly
        // report the second.
        const std::vector<std::vector<KoGePoint2d>> corners = {
            {{0, 0}, {1, 0}, {1, 1}}, {{1, 1}, {0, 0}, {1, 0}}, {{0, 0}, {1, 1}, {1, 0}}};
        for (const auto& points : corners) {
            KoGePoint2dArray triangle;
            for (const KoGePoint2d& p : points)
                triangle.append(p);
            // A copy of the first point is appended, not a reference to it. Appending may move the
            // array to new memory, and a reference into the old memory would then be read after it
            // is gone.
            triangle.append(KoGePoint2d(triangle[0]));
            ASSERT_EQ(triangles.appendLoop(KoDbHatch::kExternal, triangle, KoGeDoubleArray()), Tarn::eOk);
        }
        EXPECT_NE(triangles.loopTypeAt(1) & KoDbHatch::kDuplicate, 0);
        EXPECT_EQ(triangles.loopTypeAt(2) & KoDbHatch::kDuplicate, 0);
    }
    // A closed polyline comes back with its first vertex again; one given without the repeat is open, is marked so,
    // and comes back as given, so that giving a loop back as it was read keeps it as it was.
    std::int32_t type = 0;
    KoGePoint2dArray back;
    KoGeDoubleArray bulges;
    ASSERT_EQ(hatch.getLoopAt(0, type, back, bulges), Tarn::eOk);
    // Four corners are stored with the closed mark; the fifth point is added on the way out so
    // that the caller gets a list that closes the loop when it is given back.
    ASSERT_EQ(back.length(), 5);
    EXPECT_TRUE(back[4].isEqualTo(back[0]));
    KoGePoint2dArray open;
    for (int i = 0; i < 4; ++i)
        open.append(KoGePoint2d(back[i]));
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal, open, KoGeDoubleArray()), Tarn::eOk);
    KoHatchBoundaryLoop openLoop;
    ASSERT_EQ(hatch.getLoopAt(hatch.numLoops() - 1, openLoop), Tarn::eOk);
    ASSERT_NE(openLoop.polyline(), nullptr);
    EXPECT_FALSE(openLoop.polyline()->closed);
    KoGePoint2dArray openBack;
    bulges.setLogicalLength(0);
    ASSERT_EQ(hatch.getLoopAt(hatch.numLoops() - 1, type, openBack, bulges), Tarn::eOk);
    // No closing point is added to an open loop. If there were one, giving the list back would
    // turn the open loop into a closed one, which the checks after the next append rule out.
    EXPECT_EQ(openBack.length(), 4);
    ASSERT_EQ(hatch.appendLoop(type, openBack, bulges), Tarn::eOk);
    KoHatchBoundaryLoop again;
    ASSERT_EQ(hatch.getLoopAt(hatch.numLoops() - 1, again), Tarn::eOk);
    ASSERT_NE(again.polyline(), nullptr);
    EXPECT_FALSE(again.polyline()->closed);
    // A closed loop whose own last vertex is its first, and a closed loop of one vertex, come back the same way too.
    const std::vector<std::vector<KoGePoint2d>> givens = {{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 0}}, {{2, 2}, {2, 2}}};
    for (const auto& given : givens) {
        KoGePoint2dArray points;
        for (const KoGePoint2d& p : given)
            points.append(p);
        ASSERT_EQ(hatch.appendLoop(KoDbHatch::kDefault, points, KoGeDoubleArray()), Tarn::eOk);
        // Taken as a number before the next append, because loops.back() is another loop
        // afterwards and the vector may have moved its elements.
        const int stored = hatch.hatchImp()->loops.back().polyline()->vertices.length();
        KoGePoint2dArray out;
        bulges.setLogicalLength(0);
        ASSERT_EQ(hatch.getLoopAt(hatch.numLoops() - 1, type, out, bulges), Tarn::eOk);
        ASSERT_EQ(hatch.appendLoop(type, out, bulges), Tarn::eOk);
        const KoHatchPolyline* copy = hatch.hatchImp()->loops.back().polyline();
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->closed) << given.size();
        EXPECT_EQ(copy->vertices.length(), stored) << given.size();
    }
}

TEST(Hatch, TransformsMoveLoopsAndPattern)
{
    const HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    // Scaling by 2 is uniform and can be carried in the hatch itself: the circles keep their kind,
    // and spacing grows with the pattern scale. On y = 10, the old y = 5, the spans are 0 to 4, 8
    // to 12 and 16 to 20.
    ASSERT_EQ(hatch->transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(hatch->patternScale(), 2.0);
    KoGePoint2d min, max;
    ASSERT_EQ(hatch->getGeomExtents2d(min, max), Tarn::eOk);
    EXPECT_NEAR(max.x, 20.0, 1e-12);
    const auto spans = spansAt(*hatch, 10.0);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_NEAR(spans[1].first, 8.0, 1e-12);
    KoGeMatrix3d squash;
    // The matrix starts as the identity, so setting one element stretches y alone. Circles would
    // not stay circles, and the hatch refuses to be changed in place; the transformed copy below
    // is the way to do it.
    squash(1, 1) = 2.0;
    EXPECT_EQ(hatch->transformBy(squash), Tarn::eCannotScaleNonUniformly);
    // A copy is carried by hand: the circles become ellipses, the rectangle an edge loop, the lines two apart.
    {
        const HatchPtr plain = nestedHatch(KoDbHatch::kNormal);
        KoDbEntity* made = nullptr;
        ASSERT_EQ(plain->getTransformedCopy(squash, made), Tarn::eOk);
        // The copy belongs to the caller and is put into a smart pointer at once. The raw variable
        // is then free to receive the next copy, and no copy is lost if an ASSERT ends the test.
        const HatchPtr squashed(KoDbHatch::cast(made));
        ASSERT_NE(squashed, nullptr);
        const auto& loops = squashed->hatchImp()->loops;
        ASSERT_EQ(loops.size(), 3u);
        EXPECT_EQ(loops[0].type() & KoDbHatch::kPolyline, 0);
        ASSERT_NE(loops[0].edges(), nullptr);
        EXPECT_EQ(loops[0].edges()->numEdges(), 4);
        ASSERT_NE(loops[1].edges(), nullptr);
        EXPECT_EQ(loops[1].edges()->kinds[0], KoDbHatch::kEllArc);
        // The copy's y = 10 is y = 5 of the source, and x is unchanged, so the spans are again 0
        // to 2, 4 to 6 and 8 to 10. Lines now lie 2 apart, which leaves y = 11 empty. Height 18
        // comes from 9, above the large circle, and has one span across the square.
        const auto spans = spansAt(*squashed, 10.0);
        ASSERT_EQ(spans.size(), 3u);
        EXPECT_NEAR(spans[0].second, 2.0, 1e-9);
        EXPECT_NEAR(spans[1].first, 4.0, 1e-9);
        EXPECT_NEAR(spans[2].second, 10.0, 1e-9);
        EXPECT_TRUE(spansAt(*squashed, 11.0).empty());
        EXPECT_EQ(spansAt(*squashed, 18.0).size(), 1u);
        // A turn and a uniform scale keep the shapes.
        ASSERT_EQ(plain->getTransformedCopy(
                      KoGeMatrix3d::rotation(0.5, KoGeVector3d::kZAxis) * KoGeMatrix3d::scaling(3.0), made),
                  Tarn::eOk);
        const HatchPtr turned(KoDbHatch::cast(made));
        EXPECT_EQ(turned->hatchImp()->loops[1].edges()->kinds[0], KoDbHatch::kCirArc);
        EXPECT_DOUBLE_EQ(turned->patternScale(), 3.0);
        // Shapes kept in the plane but not in space: the pattern grows with the loops, its scale stays.
        KoGeMatrix3d deeper = KoGeMatrix3d::scaling(2.0);
        deeper(2, 2) = 5.0;
        ASSERT_EQ(plain->getTransformedCopy(deeper, made), Tarn::eOk);
        const HatchPtr grown(KoDbHatch::cast(made));
        EXPECT_DOUBLE_EQ(grown->patternScale(), plain->patternScale());
        // A matrix that flattens z has no inverse, and such a copy is refused.
        KoGeMatrix3d flat;
        flat(2, 2) = 0.0;
        EXPECT_EQ(plain->getTransformedCopy(flat, made), Tarn::eInvalidInput);
    }
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes, ids;
    ASSERT_EQ(hatch->getGripPoints(grips, modes, ids), Tarn::eOk);
    // The single grip is the centre of the extents: the square now reaches from 0 to 20, so the
    // grip lies at (10, 10).
    ASSERT_EQ(grips.length(), 1);
    EXPECT_TRUE(grips[0].isEqualTo(KoGePoint3d(10, 10, 0)));
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(hatch->explode(pieces), Tarn::eOk);
    EXPECT_EQ(pieces.length(), hatch->numHatchLines());
    // The pieces belong to the caller, each made with its own allocation, and are deleted here.
    // setLogicalLength below only empties the array; it would not free what the entries point to.
    for (KoDbEntity* piece : pieces) {
        EXPECT_NE(KoDbLine::cast(piece), nullptr);
        delete piece;
    }
    // A fill has no lines to explode into.
    pieces.setLogicalLength(0);
    ASSERT_EQ(hatch->setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    EXPECT_EQ(hatch->explode(pieces), Tarn::eNotApplicable);
    EXPECT_EQ(pieces.length(), 0);
}

// The lines of an explosion lie in the hatch's plane at its elevation and face its way; a gradient has none.
TEST(Hatch, ExplodesIntoLinesInItsOwnPlane)
{
    kodb::test::TestHost host;
    const HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    // A tilted normal and an elevation other than 0 are needed for this check. With the z axis and
    // no elevation, lines made in the hatch's plane and never moved into space would pass
    // unnoticed.
    const KoGeVector3d normal = KoGeVector3d(0, 1, 1).normal();
    ASSERT_EQ(hatch->setNormal(normal), Tarn::eOk);
    ASSERT_EQ(hatch->setElevation(2.5), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(hatch->explode(pieces), Tarn::eOk);
    ASSERT_GT(pieces.length(), 0);
    EXPECT_EQ(pieces.length(), hatch->numHatchLines());
    for (KoDbEntity* piece : pieces) {
        // Points of a plane share the same product with its unit normal, and that product is the
        // elevation. Testing both ends against 2.5 therefore proves the line lies in the plane
        // without working out where its axes point.
        const KoDbLine* line = KoDbLine::cast(piece);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->normal().isEqualTo(normal));
        for (const KoGePoint3d& p : {line->startPoint(), line->endPoint()})
            EXPECT_NEAR(normal.dotProduct(p.asVector()), 2.5, 1e-9);
        delete piece;
    }
    pieces.setLogicalLength(0);
    // Without lines there is nothing to explode into: no loops, a loop between two lines, no line generation.
    {
        KoDbHatch empty;
        ASSERT_EQ(empty.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
        EXPECT_EQ(empty.explode(pieces), Tarn::eOk);
        KoDbHatch narrow;
        // The loop reaches from y = 0.25 to 0.75 and the lines fall on whole numbers, so none
        // meets it. Asking for the lines reports this with an error of its own, but exploding
        // treats it as success with nothing made; the caller has to look at the number of pieces.
        appendRectangle(narrow, KoDbHatch::kExternal, 0, 0.25, 1, 0.75);
        ASSERT_EQ(narrow.setPatternSpace(1.0), Tarn::eOk);
        ASSERT_EQ(narrow.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
        KoGePoint2dArray starts, ends;
        EXPECT_EQ(narrow.getHatchLinesData(starts, ends), Tarn::eAmbiguousOutput);
        EXPECT_EQ(narrow.explode(pieces), Tarn::eOk);
        (void)hatch->setLineGenerationEnabled(false);
        // Line generation is switched off for this one call and on again afterwards, so the
        // refusal of the gradient below can't be put down to it.
        EXPECT_EQ(hatch->explode(pieces), Tarn::eOk);
        EXPECT_EQ(pieces.length(), 0);
        (void)hatch->setLineGenerationEnabled(true);
    }
    ASSERT_EQ(hatch->setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
    ASSERT_EQ(hatch->setGradient(KoDbHatch::kPreDefinedGradient, u"LINEAR"), Tarn::eOk);
    EXPECT_EQ(hatch->explode(pieces), Tarn::eNotApplicable);
    EXPECT_EQ(pieces.length(), 0);
}

// A hatch made associative before it has an id reaches its boundary objects once it is added to the drawing.
TEST(Hatch, FollowsItsBoundaryUntilItIsErased)
{
    for (const bool associativeBeforeAdding : {false, true}) {
        SCOPED_TRACE(associativeBeforeAdding ? "made associative before it was added" : "made associative in place");
        KoDbDatabase drawing;
        const KoDbObjectId space = drawing.currentSpaceId();
        const KoDbObjectId circle =
            kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0));
        // A plain pointer, because the hatch goes over to the drawing when it is appended. The
        // order of the steps is what the two rounds vary: in the first the hatch is made
        // associative in the drawing, in the second before it has an id that its boundary could
        // notify.
        auto* made = new KoDbHatch;
        KoArray<KoDbObjectId> ids;
        ids.append(circle);
        if (associativeBeforeAdding) {
            ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
        }
        ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
        const KoDbObjectId id = kodb::test::appendToBlock(space, made);
        if (!associativeBeforeAdding) {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            ASSERT_EQ(hatch->setAssociative(true), Tarn::eOk);
        }
        {
            // The circle is opened in a block of its own so that it is closed before the hatch is
            // looked at. The hatch takes up the change when the circle is closed, and it could not
            // be reached for that if this test still held it open.
            KoDbObjectPointer<KoDbCircle> moved(circle, KoDb::kForWrite);
            ASSERT_EQ(moved->setCenter(KoGePoint3d(5, 0, 0)), Tarn::eOk);
        }
        {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            KoGePoint2d min, max;
            ASSERT_EQ(hatch->getGeomExtents2d(min, max), Tarn::eOk);
            // The circle of radius 2 now stands at x = 5, so its left edge is at 3. The hatch had
            // -2 there before; the new value shows that its loop was made again from the circle.
            EXPECT_NEAR(min.x, 3.0, 1e-9);
            EXPECT_TRUE(hatch->associative());
        }
        {
            KoDbObjectPointer<KoDbCircle> erased(circle, KoDb::kForWrite);
            ASSERT_EQ(erased->erase(), Tarn::eOk);
        }
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
        EXPECT_FALSE(hatch->associative());
        KoArray<KoDbObjectId> left;
        ASSERT_EQ(hatch->getAssocObjIds(left), Tarn::eOk);
        EXPECT_TRUE(left.isEmpty());
        // Erasing the circle ends the tie but not the hatch: the ids go, and the geometry last
        // taken from the circle stays as a loop of its own.
        EXPECT_EQ(hatch->numLoops(), 1);
    }
}

TEST(Hatch, OriginKeepsTheOtherExtendedData)
{
    kodb::test::TestHost host;
    KoDbDatabase working;
    host.setWorkingDatabase(&working);
    KoDbHatch hatch;
    // The origin is not a field of its own but a point in the hatch's extended data under the
    // application name TARN. Setting it must therefore edit that list and leave the items of
    // others in it alone.
    ASSERT_EQ(hatch.setOriginPoint(KoGePoint2d(1, 2)), Tarn::eOk);
    resbuf* chain = hatch.xData(u"TARN");
    ASSERT_NE(chain, nullptr);
    // The extra item is linked in at the end of the list handed out, so releasing the chain later
    // frees it too. setXData keeps what it needs, and the chain is still the caller's to release.
    resbuf* last = chain;
    while (last->rbnext)
        last = last->rbnext;
    last->rbnext = koutNewRb(1040);
    last->rbnext->resval.rreal = 7.0;
    ASSERT_EQ(hatch.setXData(chain), Tarn::eOk);
    (void)koutRelRb(chain);
    ASSERT_EQ(hatch.setOriginPoint(KoGePoint2d(3, 4)), Tarn::eOk);
    EXPECT_TRUE(hatch.originPoint().isEqualTo(KoGePoint2d(3, 4)));
    chain = hatch.xData(u"TARN");
    bool kept = false;
    // A real with the code 1040 and the value 7.0 is looked for anywhere in the list, since
    // changing the origin may alter the order of the items. Writing a new list with the origin
    // alone would lose it.
    for (const resbuf* item = chain; item; item = item->rbnext)
        kept = kept || (item->restype == 1040 && item->resval.rreal == 7.0);
    (void)koutRelRb(chain);
    EXPECT_TRUE(kept);

    // The origin is the first 1010 of the data, behind whatever items come before it.
    resbuf* front = koutNewRb(1001);
    ASSERT_EQ(koutNewString(u"TARN", front->resval.rstring), Tarn::eOk);
    front->rbnext = koutNewRb(1000);
    ASSERT_EQ(koutNewString(u"before", front->rbnext->resval.rstring), Tarn::eOk);
    front->rbnext->rbnext = koutNewRb(1040);
    front->rbnext->rbnext->resval.rreal = 7.0;
    resbuf* point = front->rbnext->rbnext->rbnext = koutNewRb(1010);
    point->resval.rpoint[0] = 5.0;
    point->resval.rpoint[1] = 6.0;
    point->rbnext = koutNewRb(1010);
    point->rbnext->resval.rpoint[0] = 8.0;
    ASSERT_EQ(hatch.setXData(front), Tarn::eOk);
    (void)koutRelRb(front);
    EXPECT_TRUE(hatch.originPoint().isEqualTo(KoGePoint2d(5, 6)));
}

} // namespace

namespace {

// Formats without gradients show a gradient as a solid fill of its first colour and give the gradient back on
// reading; a gradient that has no colours yet keeps the hatch's own colour.
TEST(HatchOlderFormats, GradientsSurviveFormatsWithoutThem)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    for (const bool coloured : {true, false}) {
        KoDbDatabase drawing;
        // The hatch gets the colour index 3 and the stops 1 and 5, three different numbers, so the
        // colour found after reading tells which of them was used.
        auto* hatch = new KoDbHatch;
        appendRectangle(*hatch, KoDbHatch::kExternal, 0, 0, 10, 10);
        ASSERT_EQ(hatch->setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
        ASSERT_EQ(hatch->setGradient(KoDbHatch::kPreDefinedGradient, u"HEMISPHERICAL"), Tarn::eOk);
        ASSERT_EQ(hatch->setGradientAngle(kPi / 4), Tarn::eOk);
        ASSERT_EQ(hatch->setColorIndex(3), Tarn::eOk);
        if (coloured) {
            KoCmColor stops[2];
            (void)stops[0].setColorIndex(1);
            (void)stops[1].setColorIndex(5);
            const float values[2] = {0.0f, 1.0f};
            ASSERT_EQ(hatch->setGradientColors(2, stops, values), Tarn::eOk);
        }
        // The handle is what survives being saved and read; an id is valid in its own drawing
        // only. It is used to find the hatch again both in the drawing read back and in the
        // original.
        const KoDbHandle handle = kodb::test::appendToBlock(drawing.currentSpaceId(), hatch).handle();
        for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsfCurrent}) {
            KoDbDatabase back(false, true);
            ASSERT_TRUE(kodb::test::saveAndReadBack(drawing, version, folder, back));
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
            KoDbObjectPointer<KoDbHatch> read(id, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            SCOPED_TRACE(version);
            EXPECT_TRUE(read->isGradient());
            EXPECT_EQ(std::u16string(read->gradientName()), u"HEMISPHERICAL");
            EXPECT_NEAR(read->gradientAngle(), kPi / 4, 1e-12);
            std::uint32_t count = 0;
            const KoCmColor* colors = nullptr;
            const float* values = nullptr;
            ASSERT_EQ(read->getGradientColors(count, colors, values), Tarn::eOk);
            EXPECT_EQ(count, coloured ? 2u : 0u);
            // Up to the 2004 version the file has no place for a gradient, so the hatch is stored
            // as a solid fill in the colour of the first stop, index 1. It keeps its own index 3
            // when there are no stops to take a colour from, and also in the current version,
            // which stores the gradient itself.
            const bool older = version <= KoDb::kZsf2004;
            EXPECT_EQ(read->colorIndex(), older && coloured ? 1 : 3);
        }
        KoDbObjectId id;
        ASSERT_EQ(drawing.getKoDbObjectId(id, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbHatch> original(id, KoDb::kForRead);
        // To write the older form the hatch is changed for the length of the save. After three
        // saves in different versions it must have its own colour again, or the drawing in memory
        // would alter each time it is stored.
        EXPECT_EQ(original->colorIndex(), 3) << "the save puts the live hatch back";
    }
}

TEST(HatchAnnotation, AHatchTakesNoStateFromAStyle)
{
    KoDbHatch hatch;
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(&hatch);
    ASSERT_NE(annotative, nullptr);
    // Starts as true so that the check below proves the call sets it. A caller reading only this
    // flag then learns correctly that nothing was altered, even though the call is not supported
    // for a hatch.
    bool changed = true;
    EXPECT_EQ(annotative->setFromStyle(&hatch, changed), Tarn::eNotImplementedYet);
    EXPECT_FALSE(changed);
}

} // namespace

namespace {

TEST(HatchLoopClasses, NestingFindsExternalAndOutermostLoops)
{
    const HatchPtr nested = nestedHatch(KoDbHatch::kNormal);
    const KoDbImpHatch& h = *nested->hatchImp();
    KoArray<int> outermost;
    // Outermost means the first level of islands: the large circle, index 1, directly inside the
    // square. The small circle is one level deeper and is not listed.
    ASSERT_EQ(h.findOutermostLoops(h.loopBoxes(), outermost), Tarn::eOk);
    ASSERT_EQ(outermost.length(), 1);
    EXPECT_EQ(outermost[0], 1);
    // The boxes are two parallel arrays with one entry per loop. Both are shortened together so
    // that the list is consistent in itself and fails solely because it has fewer boxes than the
    // hatch has loops.
    KoHatchBoxArray shorter = h.loopBoxes();
    shorter.minPoints.removeLast();
    shorter.maxPoints.removeLast();
    EXPECT_EQ(h.findExternalLoops(shorter, outermost), Tarn::eInvalidInput);

    KoDbHatch squares;
    // The three squares carry no flags, so the nesting has to be found from the boxes: the first
    // two lie apart, and the third lies within the first. External are the two with nothing around
    // them.
    appendRectangle(squares, KoDbHatch::kDefault, 0, 0, 10, 10);
    appendRectangle(squares, KoDbHatch::kDefault, 20, 0, 30, 10);
    appendRectangle(squares, KoDbHatch::kDefault, 2, 2, 4, 4);
    KoArray<int> external;
    ASSERT_EQ(squares.hatchImp()->findExternalLoops(squares.hatchImp()->loopBoxes(), external), Tarn::eOk);
    ASSERT_EQ(external.length(), 2);
    EXPECT_TRUE(external.contains(0));
    EXPECT_TRUE(external.contains(1));

    KoArray<int> picked;
    // Three refusals of different kinds come before the one success. An empty list is invalid, and
    // so is one with the index 3, past the last of the three loops. The list holds the valid 1
    // before the bad 3, and loop 1 must still be without the flag afterwards: all indices are
    // examined before the first type is changed.
    EXPECT_EQ(squares.setLoopsFlag(picked, KoDbHatch::kExternal), Tarn::eInvalidInput);
    picked.append(1);
    picked.append(3);
    EXPECT_EQ(squares.setLoopsFlag(picked, KoDbHatch::kExternal), Tarn::eInvalidInput);
    EXPECT_EQ(squares.loopTypeAt(1) & KoDbHatch::kExternal, 0);
    picked.removeLast();
    ASSERT_EQ(squares.setLoopsFlag(picked, KoDbHatch::kExternal), Tarn::eOk);
    EXPECT_NE(squares.loopTypeAt(1) & KoDbHatch::kExternal, 0);
    EXPECT_EQ(squares.loopTypeAt(0) & KoDbHatch::kExternal, 0);
}

} // namespace

namespace {

TEST(HatchRoundTripList, TheListGivesTheHatchBackAndDamagedListsAreRefused)
{
    // The outer style is used because a new hatch starts with the normal one. Had the style been
    // lost on the way, the target would show it.
    const HatchPtr hatch = nestedHatch(KoDbHatch::kOuter);
    resbuf* chain = nullptr;
    ASSERT_EQ(kodb::hatchRoundTripList(*hatch, chain), Tarn::eOk);
    ASSERT_NE(chain, nullptr);
    KoDbHatch back;
    ASSERT_EQ(back.hatchImp()->decomposeKDSList(chain, nullptr, KoDbHandle()), Tarn::eOk);
    EXPECT_EQ(back.numLoops(), 3);
    EXPECT_EQ(back.hatchStyle(), KoDbHatch::kOuter);
    // The spans are compared exactly, without a tolerance. The list carries the coordinates and
    // the pattern as full doubles, so the same crossings have to come out bit for bit.
    EXPECT_EQ(spansAt(back, 5.0), spansAt(*hatch, 5.0));

    // The marker may head the list as any text item, an application name too; the hatch's handle may stand
    // without the three axes after it.
    const std::int16_t code = chain->restype;
    chain->restype = 1001;
    KoDbHatch named;
    EXPECT_EQ(named.hatchImp()->decomposeKDSList(chain, nullptr, KoDbHandle()), Tarn::eOk);
    // The three axes are taken out of the middle of the list. The handle is linked to the item
    // behind the third axis, the third axis is then ended with null, and releasing the piece that
    // was cut out frees these three items. Without that null the rest of the list would be freed
    // along with them.
    resbuf* own = chain->rbnext;
    ASSERT_EQ(own->restype, 1000);
    resbuf* axes = own->rbnext;
    ASSERT_EQ(axes->restype, 1011);
    own->rbnext = axes->rbnext->rbnext->rbnext;
    axes->rbnext->rbnext->rbnext = nullptr;
    (void)koutRelRb(axes);
    KoDbHatch withoutAxes;
    EXPECT_EQ(withoutAxes.hatchImp()->decomposeKDSList(chain, nullptr, KoDbHandle()), Tarn::eOk);
    EXPECT_EQ(spansAt(withoutAxes, 5.0), spansAt(*hatch, 5.0));

    // Another head, even a number item, or another hatch's handle.
    chain->restype = 1070;
    KoDbHatch refused;
    EXPECT_EQ(refused.hatchImp()->decomposeKDSList(chain, nullptr, KoDbHandle()), Tarn::eInvalidInput);
    chain->restype = code;
    // The head's code has been put back, so the list is in order again and the handle alone is
    // wrong: the list names none, and the caller asks for 5. The separate error lets a caller tell
    // a list of another object from a damaged one.
    EXPECT_EQ(refused.hatchImp()->decomposeKDSList(chain, nullptr, KoDbHandle(5)), Tarn::eIllegalReplacement);
    // An edge of an unknown kind: the circle's kind 2 becomes 7.
    for (resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 1070 && item->resval.rint == KoDbHatch::kCirArc) {
            // The search stops at the first match, which spoils the large circle, loop 1, and
            // nothing else. Loop 0 comes earlier in the list and can still be read in full, which
            // the box comparison below depends on.
            item->resval.rint = 7;
            break;
        }
    EXPECT_EQ(refused.hatchImp()->decomposeKDSList(chain, nullptr, KoDbHandle()), Tarn::eInvalidInput);
    // What came before the bad edge stays: the loop list is sized and the outer loop has its geometry; the island
    // style, which comes after the loops, is not reached.
    EXPECT_EQ(refused.numLoops(), 3);
    KoGePoint2d low, high, wantLow, wantHigh;
    ASSERT_EQ(refused.findLoopBoxAt(0, low, high), Tarn::eOk);
    ASSERT_EQ(hatch->findLoopBoxAt(0, wantLow, wantHigh), Tarn::eOk);
    EXPECT_TRUE(low.isEqualTo(wantLow) && high.isEqualTo(wantHigh));
    EXPECT_EQ(refused.hatchStyle(), KoDbHatch::kNormal);
    (void)koutRelRb(chain);

    // A loop count below 1 reads no loop records; what follows is read on.
    {
        KoDbHatch empty;
        ASSERT_EQ(kodb::hatchRoundTripList(empty, chain), Tarn::eOk);
        // The first item with the code 1071 is the loop count, because the flags before it are
        // stored as 1070. An empty hatch is used so that no loop records stand behind the count,
        // and the items that follow fit what the reader expects next.
        resbuf* count = chain;
        while (count && count->restype != 1071)
            count = count->rbnext;
        ASSERT_NE(count, nullptr);
        count->resval.rlong = -3;
        KoDbHatch none;
        EXPECT_EQ(none.hatchImp()->decomposeKDSList(chain, nullptr, KoDbHandle()), Tarn::eOk);
        EXPECT_EQ(none.numLoops(), 0);
        (void)koutRelRb(chain);
    }

    // A list that breaks off anywhere is refused; cut just before its end it has given all its loops already.
    ASSERT_EQ(kodb::hatchRoundTripList(*hatch, chain), Tarn::eOk);
    // Pointers to the items are kept in order so that the list can be cut after any of them and
    // joined again without walking it each time.
    std::vector<resbuf*> listed;
    for (resbuf* item = chain; item; item = item->rbnext)
        listed.push_back(item);
    int loopsSeen = 0;
    for (std::size_t keep = 1; keep < listed.size(); ++keep) {
        // The list is ended after the first keep items and mended before the next round. The
        // mending matters twice: the next cut needs the whole list, and the release at the end
        // reaches only what is still linked.
        resbuf* rest = listed[keep - 1]->rbnext;
        listed[keep - 1]->rbnext = nullptr;
        KoDbHatch cut;
        EXPECT_EQ(cut.hatchImp()->decomposeKDSList(chain, nullptr, KoDbHandle()), Tarn::eInvalidInput) << keep;
        // More items can't give fewer loops, so the number must not fall from one cut to the next.
        // With the last cut, one item short of the end, all three loops are there although the
        // read is still refused.
        EXPECT_GE(cut.numLoops(), loopsSeen) << keep;
        loopsSeen = cut.numLoops();
        listed[keep - 1]->rbnext = rest;
    }
    EXPECT_EQ(loopsSeen, 3);
    (void)koutRelRb(chain);

    // So many loops that the list passes the limit of extended data: it ends there and says so.
    KoDbHatch big;
    // Two hundred squares of half a unit, one unit apart, each adding its vertices and flags to
    // the list. The call gives back the items made up to the limit together with the error, so a
    // caller has to release the chain in the failure case too.
    for (int i = 0; i < 200; ++i)
        appendRectangle(big, KoDbHatch::kExternal, i, 0, i + 0.5, 1);
    ASSERT_EQ(kodb::hatchRoundTripList(big, chain), Tarn::eOutOfMemory);
    int items = 0;
    for (const resbuf* item = chain; item; item = item->rbnext)
        ++items;
    EXPECT_GT(items, 100);
    (void)koutRelRb(chain);
}

} // namespace

namespace {

// A round-trip list written by hand, item by item.
class ListBuilder
{
public:
    // The builder owns the items it makes and releases them from the head, which frees the texts
    // as well. A list handed out by list() is thus good only while its builder lives. The methods
    // return the builder itself, so items can be written in one chain in the order they stand in
    // the list.
    ~ListBuilder() { (void)koutRelRb(mHead); }
    ListBuilder& text(std::int16_t code, const char16_t* value)
    {
        // The text is copied into memory that belongs to the item, since releasing the chain frees
        // it; pointing the item at the literal would have the release free memory that was not
        // allocated.
        resbuf* item = add(code);
        EXPECT_EQ(koutNewString(value, item->resval.rstring), Tarn::eOk);
        return *this;
    }
    ListBuilder& real(double value)
    {
        add(1040)->resval.rreal = value;
        return *this;
    }
    ListBuilder& int16(std::int16_t value)
    {
        add(1070)->resval.rint = value;
        return *this;
    }
    ListBuilder& int32(std::int32_t value)
    {
        add(1071)->resval.rlong = value;
        return *this;
    }
    ListBuilder& point(std::int16_t code, double x, double y, double z)
    {
        resbuf* item = add(code);
        item->resval.rpoint[0] = x;
        item->resval.rpoint[1] = y;
        item->resval.rpoint[2] = z;
        return *this;
    }
    const resbuf* list() const { return mHead; }

private:
    resbuf* add(std::int16_t code)
    {
        // Links the new item behind the last one, or makes it the head when the list is empty, and
        // remembers it as the last. The value is left for the caller to fill in, as its place
        // depends on the code.
        resbuf* item = koutNewRb(code);
        (mTail ? mTail->rbnext : mHead) = item;
        mTail = item;
        return item;
    }
    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
};

// The head, the plane and the flags of a solid fill, then one loop: a closed square of four vertices without bulges.
ListBuilder solidSquareList(bool withHandle, bool withAxes, const char16_t* name = u"SOLID")
{
    // The order of the items is the format: marker, handle and axes if wanted, elevation, normal,
    // name, two flags and the loop count. The loop brings its type, a mark for bulges, a mark for
    // closed, the vertex count and the points. Style and pattern type follow. The list stops short
    // of the seed points, which the callers add, so that one of them can test a list without them.
    ListBuilder list;
    list.text(1000, u"R14_HATCH_DATA");
    if (withHandle)
        list.text(1000, u"0");
    if (withAxes)
        list.point(1011, 1, 0, 0).point(1011, 0, 1, 0).point(1011, 0, 0, 1);
    list.real(0.0).point(1010, 0, 0, 1).text(1000, name).int16(1).int16(0).int32(1);
    list.int32(KoDbHatch::kExternal | KoDbHatch::kPolyline).int16(0).int16(1).int32(4);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 4.0}, {0.0, 4.0}})
        list.real(x).real(y);
    list.int32(0).int16(KoDbHatch::kNormal).int16(KoDbHatch::kPreDefined);
    return list;
}

// Lists made by hand read as their items say: the optional handle and axes, a long name, a closed polyline, a solid
// fill without a pattern block, no pixel size without a traced loop, seeds taken into the plane.
TEST(HatchRoundTripList, HandMadeListsReadAsTheirItemsSay)
{
    {
        ListBuilder list = solidSquareList(false, false);
        // One seed is added, given as a point in space. The plane has the z axis as its normal, so
        // (5, 6, 7) comes down to (5, 6) in the hatch.
        list.int32(1).real(5).real(6).real(7);
        KoDbHatch read;
        ASSERT_EQ(read.hatchImp()->decomposeKDSList(list.list(), nullptr, KoDbHandle()), Tarn::eOk);
        EXPECT_TRUE(read.isSolidFill());
        ASSERT_EQ(read.numLoops(), 1);
        std::int32_t type = 0;
        KoGePoint2dArray vertices;
        KoGeDoubleArray bulges;
        ASSERT_EQ(read.getLoopAt(0, type, vertices, bulges), Tarn::eOk);
        // The list marks the polyline as closed and gives four points, without repeating the
        // first. Five come out because a closed loop is handed out with its first vertex again at
        // the end.
        EXPECT_EQ(vertices.length(), 5) << "four vertices, closed";
        EXPECT_EQ(bulges.length(), 0);
        ASSERT_EQ(read.hatchImp()->seedPoints.length(), 1);
        EXPECT_TRUE(read.hatchImp()->seedPoints[0].isEqualTo(KoGePoint2d(5, 6)));
    }
    {
        // With the handle and the three axes after it.
        ListBuilder list = solidSquareList(true, true);
        list.int32(0);
        KoDbHatch read;
        EXPECT_EQ(read.hatchImp()->decomposeKDSList(list.list(), nullptr, KoDbHandle()), Tarn::eOk);
        EXPECT_EQ(read.numLoops(), 1);
    }
    {
        // Axes without the handle before them are not the elevation.
        ListBuilder list = solidSquareList(false, true);
        // Behind the marker the reader finds a point with the code 1011 where, without a handle
        // before it, it expects the elevation as a real. It must refuse it and not take the x of
        // the point for a height.
        list.int32(0);
        KoDbHatch read;
        EXPECT_EQ(read.hatchImp()->decomposeKDSList(list.list(), nullptr, KoDbHandle()), Tarn::eInvalidInput);
    }
    {
        // A name of 40 characters keeps its first 34.
        ListBuilder list = solidSquareList(false, false, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD");
        // The name has 26 letters, ten digits and four more letters. Of these the first 34 stay,
        // which ends the name at the digit 7. It is shortened without an error, so a long name
        // does not cost the hatch.
        list.int32(0);
        KoDbHatch read;
        ASSERT_EQ(read.hatchImp()->decomposeKDSList(list.list(), nullptr, KoDbHandle()), Tarn::eOk);
        EXPECT_EQ(std::u16string(read.patternName()), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567");
    }
    {
        // A solid fill's list that ends after the pattern type is refused, its loop kept.
        const ListBuilder list = solidSquareList(false, false);
        // The seed count is missing at the end, so the reader runs out of items. The loop read
        // before that stays in the hatch, as with the damaged lists above: a refused list does not
        // leave the target untouched.
        KoDbHatch read;
        EXPECT_EQ(read.hatchImp()->decomposeKDSList(list.list(), nullptr, KoDbHandle()), Tarn::eInvalidInput);
        EXPECT_EQ(read.numLoops(), 1);
    }
    {
        // An edge type 257 is a line; a traced loop brings the pixel size before the seeds.
        ListBuilder list;
        list.text(1000, u"R14_HATCH_DATA").real(0.0).point(1010, 0, 0, 1).text(1000, u"SOLID").int16(1).int16(0);
        // The derived flag marks a traced loop, and with it the list must carry one more real, the
        // pixel size, in front of the seed count. The reader has to remember while reading the
        // loops whether one of them was traced, as the size stands far behind them. The three
        // edges follow each other around a triangle.
        list.int32(1).int32(KoDbHatch::kExternal | KoDbHatch::kDerived).int32(3);
        for (const auto& [a, b] : {std::pair{KoGePoint2d(0, 0), KoGePoint2d(4, 0)},
                                   {KoGePoint2d(4, 0), KoGePoint2d(0, 4)},
                                   {KoGePoint2d(0, 4), KoGePoint2d(0, 0)}})
            list.int16(257).real(a.x).real(a.y).real(b.x).real(b.y);
        list.int32(0).int16(KoDbHatch::kNormal).int16(KoDbHatch::kPreDefined).real(0.25).int32(0);
        KoDbHatch read;
        ASSERT_EQ(read.hatchImp()->decomposeKDSList(list.list(), nullptr, KoDbHandle()), Tarn::eOk);
        EXPECT_EQ(read.hatchImp()->pixelSize, 0.25);
        KoArray<const KoGeCurve2d*> edges;
        KoArray<std::int32_t> kinds;
        std::int32_t type = 0;
        ASSERT_EQ(read.getLoopAt(0, type, edges, kinds), Tarn::eOk);
        // The kind is handed out as a plain line: whatever more the number in the list says is not
        // passed on to callers, which compare kinds for equality.
        ASSERT_EQ(kinds.length(), 3);
        EXPECT_EQ(kinds[0], KoDbHatch::kLine);
    }
    {
        // A polyline not marked closed whose last vertex repeats its first is a closed loop without the repeat.
        ListBuilder list;
        list.text(1000, u"R14_HATCH_DATA").real(0.0).point(1010, 0, 0, 1).text(1000, u"SOLID").int16(1).int16(0);
        // This time the mark for bulges is set and the one for closed is not, so three reals
        // follow for each of the four points. The last point equals the first. The reader takes it
        // off, sets the closed mark and drops the bulge belonging to it, which keeps three
        // vertices and three bulges side by side.
        list.int32(1).int32(KoDbHatch::kExternal | KoDbHatch::kPolyline).int16(1).int16(0).int32(4);
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 4.0}, {0.0, 0.0}})
            list.real(x).real(y).real(0.5);
        list.int32(0).int16(KoDbHatch::kNormal).int16(KoDbHatch::kPreDefined).int32(0);
        KoDbHatch read;
        ASSERT_EQ(read.hatchImp()->decomposeKDSList(list.list(), nullptr, KoDbHandle()), Tarn::eOk);
        const KoHatchPolyline* polyline = read.hatchImp()->loops[0].polyline();
        ASSERT_NE(polyline, nullptr);
        EXPECT_TRUE(polyline->closed);
        EXPECT_EQ(polyline->vertices.length(), 3);
        EXPECT_EQ(polyline->bulges.length(), 3);
    }
}

TEST(HatchExtents, ArcsGiveTheirTrueExtremes)
{
    // An arc from 1.0 to 2.5 radians passes its top at pi/2, between any five even samples of it.
    KoDbHatch hatch;
    KoArray<KoGeCurve2d*> edges;
    KoArray<std::int32_t> kinds;
    // Five even samples would lie at 1.0, 1.375, 1.75, 2.125 and 2.5, and the highest of them, at
    // 1.75, reaches about 0.984. The true top is 1.0, so a box made from samples would be too low
    // by more than the tolerance allows.
    auto* arc = new KoGeCircArc2d(KoGePoint2d(0, 0), 1.0, 1.0, 2.5);
    // The ends are read while the arc is still at hand: after appendLoop it belongs to the hatch.
    // The closing segment runs from the arc's end to its start, so the two edges follow each
    // other.
    const KoGePoint2d a = arc->startPoint();
    const KoGePoint2d b = arc->endPoint();
    edges.append(arc);
    edges.append(new KoGeLineSeg2d(b, a));
    kinds.append(KoDbHatch::kCirArc);
    kinds.append(KoDbHatch::kLine);
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal, edges, kinds), Tarn::eOk);
    KoGePoint2d min, max;
    ASSERT_EQ(hatch.getGeomExtents2d(min, max), Tarn::eOk);
    EXPECT_NEAR(max.y, 1.0, 1e-12);
    ASSERT_EQ(hatch.findLoopBoxAt(0, min, max), Tarn::eOk);
    EXPECT_NEAR(max.y, 1.0, 1e-12);
    EXPECT_EQ(hatch.findLoopBoxAt(1, min, max), Tarn::eInvalidIndex);
}

TEST(HatchListing, AGradientAngleListsInWholeDegrees)
{
    kodb::test::TestHost host;
    KoDbHatch hatch;
    appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 1, 1);
    ASSERT_EQ(hatch.setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"LINEAR"), Tarn::eOk);
    ASSERT_EQ(hatch.setGradientAngle(kPi / 2), Tarn::eOk);
    // The listing goes to the host's output, which the test host collects as one text. The angle
    // set as pi / 2 has to appear there in degrees.
    hatch.list();
    const std::u16string out = host.output();
    EXPECT_NE(out.find(u"90.00000"), std::u16string::npos) << kodb::test::narrow(out);
    EXPECT_NE(out.find(u"GRADIENT"), std::u16string::npos) << kodb::test::narrow(out);
    EXPECT_NE(out.find(u"centered"), std::u16string::npos) << kodb::test::narrow(out);
    EXPECT_NE(out.find(u"origin point"), std::u16string::npos) << kodb::test::narrow(out);
}

TEST(HatchListing, ASolidFillListsSolidAndAPatternItsScaleAngleAndArea)
{
    kodb::test::TestHost host;
    {
        KoDbHatch hatch;
        appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 2, 3);
        ASSERT_EQ(hatch.setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
        hatch.list();
        const std::u16string out = host.output();
        EXPECT_NE(out.find(u"pattern SOLID"), std::u16string::npos) << kodb::test::narrow(out);
        // The blanks around the word matter, as they limit the search to the word standing alone.
        // A fill has no scale to show, and listing one would suggest that it can be changed.
        EXPECT_EQ(out.find(u" scale "), std::u16string::npos) << kodb::test::narrow(out);
        EXPECT_NE(out.find(u"not associative"), std::u16string::npos) << kodb::test::narrow(out);
        EXPECT_NE(out.find(u"area"), std::u16string::npos) << kodb::test::narrow(out);
    }
    {
        KoDbHatch hatch;
        appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 2, 3);
        ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_USER"), Tarn::eOk);
        // The host's output grows with each listing and still holds the one of the solid hatch
        // above. Only the part added from here on is searched; otherwise the last check would find
        // the SOLID of the first hatch.
        const std::size_t before = host.output().size();
        hatch.list();
        const std::u16string out = host.output().substr(before);
        EXPECT_NE(out.find(u"spacing"), std::u16string::npos) << kodb::test::narrow(out);
        EXPECT_EQ(out.find(u"_USER"), std::u16string::npos) << kodb::test::narrow(out);
        EXPECT_NE(out.find(u"angle"), std::u16string::npos) << kodb::test::narrow(out);
        EXPECT_EQ(out.find(u"SOLID"), std::u16string::npos) << kodb::test::narrow(out);
    }
}

} // namespace

namespace {

TEST(HatchViewData, LinesAreMadeOnceAndKeptCompressed)
{
    const HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    KoDbHatchViewContextData* view = hatch->hatchImp()->currentViewData();
    ASSERT_NE(view, nullptr);
    // Setting up the hatch makes no lines. They are pending until something asks for them;
    // isValidHatchLines does so here, after which the flag is off and later requests use what was
    // made.
    EXPECT_TRUE(view->evaluatePending());
    EXPECT_TRUE(view->isValidHatchLines(hatch.get()));
    EXPECT_FALSE(view->evaluatePending());
    const int count = view->numHatchLines(hatch.get());
    ASSERT_GT(count, 0);
    KoGePoint2d a, b;
    // Valid indices run from 0 to count - 1, and the two nearest wrong ones on either side are
    // tried. The last line is then replaced and read back: lines are kept in compressed form, and
    // this checks that one of them can be changed there.
    EXPECT_EQ(view->getHatchLineDataAt(hatch.get(), -1, a, b), Tarn::eInvalidIndex);
    EXPECT_EQ(view->getHatchLineDataAt(hatch.get(), count, a, b), Tarn::eInvalidIndex);
    ASSERT_EQ(view->setHatchLineDataAt(count - 1, KoGePoint2d(1, 2), KoGePoint2d(3, 4)), Tarn::eOk);
    ASSERT_EQ(view->getHatchLineDataAt(hatch.get(), count - 1, a, b), Tarn::eOk);
    EXPECT_TRUE(a.isEqualTo(KoGePoint2d(1, 2)));
    EXPECT_TRUE(b.isEqualTo(KoGePoint2d(3, 4)));
    // Whether a view has changed can be judged against a viewport only. Without one the answer is
    // no, so lines already made are not thrown away.
    EXPECT_FALSE(view->viewChanged(hatch.get())) << "no viewport";
    // A change of the pattern makes the lines pending again.
    ASSERT_EQ(hatch->setPatternSpace(2.0), Tarn::eOk);
    ASSERT_EQ(hatch->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    EXPECT_TRUE(view->evaluatePending());
    // Twice the spacing in the same loops means fewer lines, so the count shows that the pending
    // evaluation was carried out and the old lines were not served again.
    EXPECT_LT(hatch->numHatchLines(), count);
}

// Lines made one by one go into the data's own open arrays, up to the host's limit, and into the block when they
// are compressed; each data keeps its own.
TEST(HatchViewData, LinesMadeOneByOneAreKeptByEachDataUpToTheLimit)
{
    // Lowers the host's limit to three lines, small enough to be reached by hand.
    class SmallLimit : public TarnInternalServices
    {
    public:
        std::int32_t maximumHatchLines() override { return 3; }
    } services;
    kodb::test::TestHost host;
    host.setInternalServices(&services);
    // Both data are made while the low limit is in force, and the service is taken away again
    // right after. The fourth line is refused below all the same, so the limit is read when the
    // data are made and kept; a change of the host's limit does not reach data that exist already.
    KoDbHatchViewContextData a;
    KoDbHatchViewContextData b;
    host.setInternalServices(nullptr);
    // Nothing to compress leaves no block; freeing then leaves nothing out.
    ASSERT_EQ(a.compressHatch(), Tarn::eOk);
    ASSERT_EQ(a.freeUncompressedHatch(), Tarn::eOk);
    // Evaluation is switched off so that asking for the count does not try to make lines. That is
    // what allows the hatch to be passed as null throughout this test.
    ASSERT_EQ(a.setEvaluateHatch(false, false), Tarn::eOk);
    EXPECT_EQ(a.numHatchLines(nullptr), 0);

    ASSERT_EQ(a.initCompression(), Tarn::eOk);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(a.appendHatchLine(KoGePoint2d(0, i), KoGePoint2d(10, i)), Tarn::eOk);
    // The fourth line is over the limit. It is refused with the error also used for a pattern too
    // dense, and the three lines before it stay.
    EXPECT_EQ(a.appendHatchLine(KoGePoint2d(0, 9), KoGePoint2d(10, 9)), Tarn::eHatchTooDense);
    EXPECT_EQ(a.numHatchLines(nullptr), 3);
    ASSERT_EQ(b.setEvaluateHatch(false, false), Tarn::eOk);
    ASSERT_EQ(b.appendHatchLine(KoGePoint2d(1, 1), KoGePoint2d(2, 2)), Tarn::eOk);
    EXPECT_EQ(b.numHatchLines(nullptr), 1) << "b has arrays of its own";
    // Freeing the open arrays must not lose the lines that have not been compressed yet: they go
    // into the block first. Index 2 then gives the third line, from (0, 2) to (10, 2), and index 3
    // is past the end.
    ASSERT_EQ(a.freeUncompressedHatch(), Tarn::eOk);
    KoGePoint2d start, end;
    ASSERT_EQ(a.getHatchLineDataAt(nullptr, 2, start, end), Tarn::eOk);
    EXPECT_TRUE(start.isEqualTo(KoGePoint2d(0, 2)));
    EXPECT_TRUE(end.isEqualTo(KoGePoint2d(10, 2)));
    EXPECT_EQ(a.getHatchLineDataAt(nullptr, 3, start, end), Tarn::eInvalidIndex);
    // Lines cut back in the open arrays are read at once and kept by the block; a physical length of 0 drops it.
    ASSERT_EQ(a.setLogicalLength(1), Tarn::eOk);
    // The shorter length holds at once, while the arrays are open, and also after compressing and
    // freeing. If the block still held the earlier three lines, they would come back at this
    // point.
    EXPECT_EQ(a.numHatchLines(nullptr), 1);
    ASSERT_EQ(a.compressHatch(), Tarn::eOk);
    ASSERT_EQ(a.freeUncompressedHatch(), Tarn::eOk);
    EXPECT_EQ(a.numHatchLines(nullptr), 1);
    ASSERT_EQ(a.setPhysicalLength(0), Tarn::eOk);
    ASSERT_EQ(a.freeUncompressedHatch(), Tarn::eOk);
    EXPECT_EQ(a.numHatchLines(nullptr), 0);
}

// The exchange reader takes the view's groups in any order; a group that does not belong there refuses the record
// and leaves the data as they were.
TEST(HatchViewData, TheExchangeReaderRefusesAGroupOfAnotherKind)
{
    KoDbHatchViewContextData written;
    // Both values differ from what new data have, 0.0 and false, so that a reader which skips a
    // group is noticed, and so that the refused read at the end can be checked against the
    // starting values.
    written.viewImp()->twist = 0.5;
    written.viewImp()->evaluationFlag = true;
    BagOutFiler out;
    ASSERT_EQ(written.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    // The end of the list is found and checked to be the flag with the code 290. A group linked
    // behind it is met by the reader after everything valid has been read, which is the hardest
    // case for leaving the data unchanged.
    resbuf* last = chain;
    while (last->rbnext)
        last = last->rbnext;
    ASSERT_EQ(last->restype, 290);
    const auto readInto = [chain](KoDbHatchViewContextData& data) {
        // Reading starts at the second item of the chain; the first is left out. The filer works
        // on the list without owning it, so the same chain can be read twice and is released once
        // at the end.
        BagInFiler in(chain->rbnext, nullptr);
        in.haltAtClassBoundries(true);
        return data.ztxInFields(&in);
    };
    KoDbHatchViewContextData read;
    ASSERT_EQ(readInto(read), Tarn::eOk);
    EXPECT_EQ(read.twistAngle(), 0.5);
    EXPECT_TRUE(read.viewImp()->evaluationFlag);
    EXPECT_TRUE(read.evaluatePending());

    // A real group is valid in itself, yet does not belong to view data. Twist and flag come
    // before it and have been read by then, so they must be held aside and put into the object
    // only once the whole record has proved good. The item is linked into the chain and is freed
    // with it.
    resbuf* stray = koutNewRb(42);
    stray->resval.rreal = 7.0;
    last->rbnext = stray;
    KoDbHatchViewContextData refused;
    EXPECT_EQ(readInto(refused), Tarn::eInvalidZtxCode);
    EXPECT_EQ(refused.twistAngle(), 0.0);
    EXPECT_FALSE(refused.viewImp()->evaluationFlag);
    (void)koutRelRb(chain);
}

} // namespace

namespace {

// Lines that cross, an arc, a polyline and a circle: the region around the point, islands included.
TEST(HatchTrace, APickedPointGivesTheLoopAroundItWithItsIslands)
{
    // Four long lines, none of which ends at a corner of the square, so corners have to be found
    // as crossings. The small circle touches nothing and becomes an island; the one centred on the
    // right side cuts a bite out of the region.
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> ids;
    // Two horizontal and two vertical lines that cross and stick out: the square (0,0)-(10,10) between them.
    for (const auto& [a, b] : {std::pair{KoGePoint3d(-2, 0, 0), KoGePoint3d(12, 0, 0)},
                               std::pair{KoGePoint3d(-2, 10, 0), KoGePoint3d(12, 10, 0)},
                               std::pair{KoGePoint3d(0, -2, 0), KoGePoint3d(0, 12, 0)},
                               std::pair{KoGePoint3d(10, -2, 0), KoGePoint3d(10, 12, 0)}})
        ids.append(kodb::test::appendToBlock(space, new KoDbLine(a, b)));
    // A circle inside, and another circle crossing the right side.
    ids.append(kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(4, 5, 0), KoGeVector3d::kZAxis, 1.5)));
    ids.append(kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(10, 5, 0), KoGeVector3d::kZAxis, 2.0)));

    auto* made = new KoDbHatch;
    ASSERT_EQ(made->setPatternSpace(0.5), Tarn::eOk);
    ASSERT_EQ(made->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    // The hatch has its pattern before it has loops, so the lines follow from the trace alone.
    // With islands wanted, loop 0 is the border around the point and loop 1 the circle inside it.
    ASSERT_EQ(made->traceBoundary(KoGePoint3d(1, 1, 0), ids, true), Tarn::eOk);
    ASSERT_EQ(made->numLoops(), 2);
    EXPECT_NE(made->loopTypeAt(0) & KoDbHatch::kExternal, 0);
    KoGePoint2d min, max;
    ASSERT_EQ(made->findLoopBoxAt(0, min, max), Tarn::eOk);
    EXPECT_NEAR(min.x, 0, 1e-9);
    EXPECT_NEAR(max.y, 10, 1e-9);
    // The corners at x = 10 remain part of the border above and below the bite, so the box still
    // reaches 10. Had the circle's outer half been followed, it would reach 12.
    EXPECT_NEAR(max.x, 10, 1e-9) << "the crossing circle cuts into the square, not out of it";
    ASSERT_EQ(made->findLoopBoxAt(1, min, max), Tarn::eOk);
    EXPECT_NEAR(min.x, 2.5, 1e-9);
    // The line y = 5 is hatched from 0 to the island, from the island to the crossing circle.
    const auto spans = spansAt(*made, 5.0);
    // The island spans 4 - 1.5 to 4 + 1.5, and the crossing circle starts at 10 - 2 = 8, which
    // gives 0 to 2.5 and 5.5 to 8 on this line.
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(spans[0].second, 2.5, 1e-9);
    EXPECT_NEAR(spans[1].first, 5.5, 1e-9);
    EXPECT_NEAR(spans[1].second, 8.0, 1e-9);
    // A point inside the island gives the island's own region; one outside everything gives none.
    KoDbHatch inner;
    // From within the circle the nearest border around the point is the circle itself, and the
    // square outside it plays no part. From (50, 50) no border can be found, and the hatch stays
    // without loops.
    ASSERT_EQ(inner.traceBoundary(KoGePoint3d(4, 5, 0), ids, true), Tarn::eOk);
    ASSERT_EQ(inner.numLoops(), 1);
    KoDbHatch outside;
    EXPECT_EQ(outside.traceBoundary(KoGePoint3d(50, 50, 0), ids, true), Tarn::eInvalidInput);
    EXPECT_EQ(outside.numLoops(), 0);
    // A point picked on a side gives the region to the left of that side, as though picked just beside it.
    KoDbHatch onSide;
    // The picked point lies on the lower line, which is drawn from x = -2 to x = 12. Its left is
    // the upper side, so the square is found; the lower side is open and would give nothing.
    ASSERT_EQ(onSide.traceBoundary(KoGePoint3d(5, 0, 0), ids, false), Tarn::eOk);
    ASSERT_EQ(onSide.numLoops(), 1);
    ASSERT_EQ(onSide.findLoopBoxAt(0, min, max), Tarn::eOk);
    EXPECT_NEAR(min.y, 0, 1e-9);
    EXPECT_NEAR(max.y, 10, 1e-9);
    // This hatch was not added to the drawing and is still owned by the test.
    delete made;
}

} // namespace

namespace {

// Draws the lines and gives their ids in the order written, so a test can name a line by its
// place, such as the hanging one at the back.
std::vector<KoDbObjectId> lines(KoDbObjectId space, std::initializer_list<std::pair<KoGePoint3d, KoGePoint3d>> ends)
{
    std::vector<KoDbObjectId> ids;
    for (const auto& [a, b] : ends)
        ids.push_back(kodb::test::appendToBlock(space, new KoDbLine(a, b)));
    return ids;
}

// The tests keep ids in a standard vector to use back and pop_back, while the hatch takes the
// library's own array.
KoArray<KoDbObjectId> arrayOf(const std::vector<KoDbObjectId>& ids)
{
    KoArray<KoDbObjectId> out;
    for (const KoDbObjectId id : ids)
        out.append(id);
    return out;
}

TEST(HatchLoopGraph, OpenCurvesFormLoopsAndDanglingOnesGo)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoDbHatch host;
    // A triangle drawn with its sides in any direction, and a line hanging off one corner.
    const auto triangle = lines(space, {{KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)},
                                        {KoGePoint3d(0, 3, 0), KoGePoint3d(4, 0, 0)},
                                        {KoGePoint3d(0, 3, 0), KoGePoint3d(0, 0, 0)},
                                        {KoGePoint3d(0, 3, 0), KoGePoint3d(-2, 5, 0)}});
    std::vector<KoHatchBoundaryLoop> loops;
    // Two of the sides are drawn against the direction of a walk around the triangle, so edges
    // have to be usable from either end. Each loop can thus be found twice, once in each
    // direction, and the repeat must be dropped. What belongs to no loop is collected in one more
    // entry at the end, holding ids but no closed border.
    ASSERT_EQ(kodb::makeLoopsFromOpenDbEntities(*host.hatchImp(), arrayOf(triangle), loops), Tarn::eOk);
    ASSERT_EQ(loops.size(), 2u) << "the reverse walk is a repeat of the first, the hanging line left over";
    EXPECT_EQ(loops[0].edges()->numEdges(), 3);
    // The loop names the three sides it is made of, not the line that hangs off it.
    ASSERT_EQ(loops[0].ids.length(), 3);
    EXPECT_FALSE(loops[0].ids.contains(triangle.back()));
    ASSERT_EQ(loops[1].ids.length(), 1);
    EXPECT_EQ(loops[1].ids[0], triangle.back());
    // An open polyline takes part by its segments: two sides of it and a line close a loop.
    {
        // The polyline gives two segments, (0, 0) to (4, 0) and (4, 0) to (0, 3), and the line
        // closes the gap between its ends. Three edges come from two objects, so its id must be
        // listed once and not once for each segment.
        auto* open = new KoDbPolyline;
        (void)open->addVertexAt(0, KoGePoint2d(0, 0));
        (void)open->addVertexAt(1, KoGePoint2d(4, 0));
        (void)open->addVertexAt(2, KoGePoint2d(0, 3));
        std::vector<KoDbObjectId> mixed{kodb::test::appendToBlock(space, open)};
        mixed.push_back(lines(space, {{KoGePoint3d(0, 3, 0), KoGePoint3d(0, 0, 0)}}).front());
        std::vector<KoHatchBoundaryLoop> closed;
        ASSERT_EQ(kodb::makeLoopsFromOpenDbEntities(*host.hatchImp(), arrayOf(mixed), closed), Tarn::eOk);
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0].edges()->numEdges(), 3);
        EXPECT_EQ(closed[0].ids.length(), 2);
    }
    // An X of two crossing lines closes no loop: all four half lines end nowhere, and both lines are left over.
    const auto cross =
        lines(space, {{KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0)}, {KoGePoint3d(0, 2, 0), KoGePoint3d(2, 0, 0)}});
    // The list is emptied so that the size below counts what the cross gives and not the
    // triangle's loops as well. The crossing at (1, 1) splits both lines, but each half ends in
    // the open, so the one entry left is the collection of what was not used.
    loops.clear();
    ASSERT_EQ(kodb::makeLoopsFromOpenDbEntities(*host.hatchImp(), arrayOf(cross), loops), Tarn::eOk);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].ids.length(), 2);
    EXPECT_FALSE(KoDbImpHatch::isClosedLoop(loops[0]));
    // The hatch takes the triangle from its three sides as one loop.
    auto sides = triangle;
    sides.pop_back();
    KoDbHatch hatch;
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal, arrayOf(sides)), Tarn::eOk);
    KoGePoint2d min, max;
    ASSERT_EQ(hatch.getGeomExtents2d(min, max), Tarn::eOk);
    EXPECT_TRUE(max.isEqualTo(KoGePoint2d(4, 3)));
}

TEST(HatchLoopGraph, ReversedEdgesKeepTheirDerivativesAsDrawn)
{
    // The twin is made as a copy of the edge and then has its ends exchanged. It remembers the
    // edge it came from by address, so the edge has to stay where it is for as long as the twin is
    // in use.
    auto* curve = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    KoHatchGraphEdge edge(curve, KoDbObjectId::kNull);
    KoHatchGraphEdge twin(edge);
    twin.swapEnds();
    EXPECT_TRUE(twin.startPoint.isEqualTo(KoGePoint3d(2, 0, 0)));
    // Swapped, not negated: the twin's start derivative still points the way the line was drawn.
    EXPECT_TRUE(twin.startDeriv.isEqualTo(edge.startDeriv));
    EXPECT_NE(twin.flags & KoHatchGraphEdge::kReversed, 0u);
    EXPECT_EQ(twin.twin, &edge);
}

// Of edges tied at the greatest angle the one that bends most to the left of the first edge that reached that angle
// wins, not of the first tied one.
TEST(HatchLoopGraph, ATieIsMeasuredFromTheEdgeThatReachedTheGreatestAngle)
{
    // Makes an edge leaving the origin at a given angle with a direction of length 1 and no bend.
    // The derivatives are set by hand so that a test can bend an edge in ways its straight line
    // would not.
    const auto lineEdge = [](double angle) {
        auto edge = std::make_unique<KoHatchGraphEdge>(
            new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(std::cos(angle), std::sin(angle), 0)), KoDbObjectId::kNull);
        edge->startDeriv.set(std::cos(angle), std::sin(angle), 0);
        edge->startSecondDeriv.set(0, 0, 0);
        return edge;
    };
    // The node stands where the arriving edge ends and lists the edges that leave from there. It
    // holds plain pointers, so the smart pointers of this test have to outlive its use.
    KoHatchGraphNode node;
    const auto arriving = lineEdge(0.0);
    arriving->endDeriv.set(1, 0, 0);
    arriving->endNode = &node;
    // Both lie within the tolerance of each other; the second reaches the greater angle.
    const auto first = lineEdge(1.0000005);
    const auto second = lineEdge(1.0000009);
    // The first bends a little to the left of its own direction, but with its strong pull along that direction to
    // the right of the second's.
    const double a = 1.0000005;
    // The bend has 100 to the left of the edge's own direction and 1e9 along it. The second edge
    // is turned by 4e-7 more, so seen from that direction the strong part counts as 1e9 * 4e-7 =
    // 400 to the right, which leaves 100 - 400 = -300. Measured from the second edge, the first
    // therefore loses against a bend of 0; measured from itself it would win with 100.
    first->startSecondDeriv.set(1e9 * std::cos(a) - 100 * std::sin(a), 1e9 * std::sin(a) + 100 * std::cos(a), 0);
    node.outgoing = {first.get(), second.get()};
    EXPECT_EQ(arriving->successor(), second.get());
    // Angles run counter-clockwise from the arriving direction: a turn to the right comes before one to the left,
    // which comes before going straight on.
    const auto straight = lineEdge(0.0);
    const auto left = lineEdge(kPi / 2);
    const auto right = lineEdge(3 * kPi / 2);
    // The turns are 0 for straight on, 90 degrees for left and 270 for right, and the greatest one
    // wins. With left and straight on the choice is left; once the right turn is added it takes
    // over.
    node.outgoing = {straight.get(), left.get()};
    EXPECT_EQ(arriving->successor(), left.get());
    node.outgoing = {straight.get(), left.get(), right.get()};
    EXPECT_EQ(arriving->successor(), right.get());
    // Gathering the edges of the nodes clears the marks of what it gathers only.
    KoHatchGraphEdge* kept = first.get();
    // This edge is in the list before the call and is marked as used. The node adds the three
    // edges it holds, which makes four. Marks are cleared on the added ones, so a new walk can use
    // them, while the mark of the edge that was there already has to stay.
    kept->flags = KoHatchGraphEdge::kUsed;
    std::vector<KoHatchGraphNode*> nodes{&node};
    std::vector<KoHatchGraphEdge*> gathered{kept};
    right->flags = KoHatchGraphEdge::kUsed;
    EXPECT_EQ(kodb::collectNodeEdges(nodes, gathered), 0);
    EXPECT_EQ(gathered.size(), 4u);
    EXPECT_EQ(kept->flags, KoHatchGraphEdge::kUsed);
    EXPECT_EQ(right->flags, 0u);
}

} // namespace

namespace {

// Undo gives back the loops, the pattern at its scale and so the lines; a deep copy has its own.
TEST(HatchUndo, UndoAndCopiesGiveTheHatchBack)
{
    KoDbDatabase database(true, true);
    HatchPtr made = nestedHatch(KoDbHatch::kNormal);
    // The spans serve as the measure for both undo and copying: they depend on the loops, the
    // spacing and the style together, so a part not given back would change them.
    const auto before = spansAt(*made, 5.0);
    KoDbObjectId id;
    KoDbHatch* added = made.release();
    // The hatch is added and closed before undo is switched on, so its creation is not part of
    // what gets undone. The mark for a command is written next, and one step of undo goes back as
    // far as that mark and no further.
    ASSERT_EQ(database.imp()->addKoDbObject(id, added), Tarn::eOk);
    ASSERT_EQ(added->close(), Tarn::eOk);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        // Four changes of different kinds are made: spacing, pattern, a loop removed and the whole
        // moved. The block closes the hatch at its end, as undo has to open it to put it back.
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
        ASSERT_EQ(hatch->setPatternSpace(0.25), Tarn::eOk);
        ASSERT_EQ(hatch->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
        ASSERT_EQ(hatch->removeLoopAt(2), Tarn::eOk);
        ASSERT_EQ(hatch->transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
    ASSERT_EQ(hatch.status(), Tarn::eOk);
    EXPECT_EQ(hatch->numLoops(), 3);
    EXPECT_DOUBLE_EQ(hatch->patternSpace(), 1.0);
    EXPECT_EQ(spansAt(*hatch.object(), 5.0), before);
    // The clone is compared as well, since it has to carry the loops and the pattern without
    // drawing on the restored hatch.
    const std::unique_ptr<KoDbHatch> copy(KoDbHatch::cast(hatch->clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(spansAt(*copy, 5.0), before);
}

} // namespace

namespace {

// An annotative hatch keeps its pattern's size on paper: at 1:2 its lines lie twice as far apart.
TEST(HatchAnnotation, EachScaleKeepsThePatternItsSize)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    // Scales are handed out as objects owned by the caller, hence the smart pointers. They name a
    // scale to the calls that take one; the collection keeps its own.
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(whole && half);
    // The current scale decides which scale's data the hatch shows. It is set before the hatch is
    // made annotative, so that 1:1 is the scale it starts with, and 1:2 is added afterwards.
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    HatchPtr made = nestedHatch(KoDbHatch::kIgnore);
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), made.release());
    int atWhole = 0;
    {
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(hatch.object())->setAnnotative(hatch.object(), true), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(hatch.object());
        ASSERT_EQ(pe->addContext(hatch.object(), *half), Tarn::eOk);
        atWhole = hatch->numHatchLines();
    }
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
    double angle = 0, bx = 0, by = 0, ox = 0, oy = 0;
    KoGeDoubleArray dashes;
    ASSERT_EQ(hatch->getPatternDefinitionAt(0, angle, bx, by, ox, oy, dashes), Tarn::eOk);
    // The distance between the lines is the length of the offset, whatever its direction. A
    // spacing of 1 becomes 2 at 1:2, because the same size on paper covers twice the distance in
    // the model. The line count falls accordingly.
    EXPECT_NEAR(std::hypot(ox, oy), 2.0, 1e-12);
    EXPECT_LT(hatch->numHatchLines(), atWhole);
    // Bound to the data of the other scale, the hatch reads that scale's pattern, and only while bound.
    KoDbHatchScaleContextData* wholeData = nullptr;
    // Looks for the data of 1:1 by the one thing that tells them apart here, an offset of length
    // 1. View data are passed over first: they are scale data too and have a pattern of their own,
    // so one of them could match as well.
    hatch->hatchImp()->forEachData([&](KoDbHatchScaleContextData& data) {
        if (KoDbHatchViewContextData::cast(&data))
            return;
        const KoHatchPattern pattern = data.hatchPattern();
        if (pattern.length() > 0 && std::abs(std::hypot(pattern[0].offsetX, pattern[0].offsetY) - 1.0) < 1e-12)
            wholeData = &data;
    });
    ASSERT_NE(wholeData, nullptr);
    KoDbHatchViewContextData wholeView;
    ASSERT_EQ(wholeView.setContext(*whole), Tarn::eOk);
    KoDbObjectContextCollection* views =
        drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION");
    ASSERT_NE(views, nullptr);
    {
        // While the lock lives, the hatch answers from the data it was given and not from those of
        // the current scale. Both collections are locked during that time, as a change of scales
        // would pull the bound data away. The end of the block releases everything, which the
        // checks after it confirm.
        const KoDbHatchEvaluationLock lock(hatch.object(), wholeData, &wholeView);
        ASSERT_TRUE(scales->locked());
        ASSERT_TRUE(views->locked());
        ASSERT_EQ(hatch->getPatternDefinitionAt(0, angle, bx, by, ox, oy, dashes), Tarn::eOk);
        EXPECT_NEAR(std::hypot(ox, oy), 1.0, 1e-12);
    }
    {
        // Without scale data there is nothing to bind to, so this lock leaves the collections
        // open. Code may thus create one without first asking whether it has data to bind.
        const KoDbHatchEvaluationLock none(hatch.object(), nullptr, hatch->hatchImp()->currentViewData());
        EXPECT_FALSE(scales->locked() || views->locked());
    }
    ASSERT_EQ(hatch->getPatternDefinitionAt(0, angle, bx, by, ox, oy, dashes), Tarn::eOk);
    EXPECT_NEAR(std::hypot(ox, oy), 2.0, 1e-12);
    EXPECT_FALSE(scales->locked());
    EXPECT_LT(hatch->numHatchLines(), atWhole);
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

TEST(HatchLoops, RemovingATracedLoopTakesItsSeedPoint)
{
    KoDbHatch hatch;
    // The first and the last square are marked as traced, the middle one is not. Seeds are kept
    // for traced loops alone and in their order, so the two seeds belong to loops 0 and 2. Loop 2
    // finds its seed at place 1, which is why a loop's index can't be used as a seed's index.
    for (int i = 0; i < 3; ++i)
        appendRectangle(hatch, i == 1 ? KoDbHatch::kExternal : KoDbHatch::kExternal | KoDbHatch::kDerived, 3 * i, 0,
                        3 * i + 1, 1);
    KoGePoint2dArray seeds;
    seeds.append(KoGePoint2d(0.5, 0.5));
    seeds.append(KoGePoint2d(6.5, 0.5));
    ASSERT_EQ(kodbSetHatchSeedPoints(&hatch, seeds), Tarn::eOk);
    ASSERT_EQ(hatch.setAssociative(true), Tarn::eOk);
    KoGePoint2d seed;
    ASSERT_TRUE(hatch.getSeedPoint(2, seed));
    EXPECT_TRUE(seed.isEqualTo(KoGePoint2d(6.5, 0.5)));
    ASSERT_EQ(hatch.hatchImp()->removeLoopAt2(2), Tarn::eOk);
    // The seed removed must be the one of loop 2. Counting without regard to the untraced loop
    // would look for a third seed and leave both in place.
    ASSERT_EQ(hatch.numSeedPoints(), 1);
    EXPECT_TRUE(hatch.hatchImp()->hatchSeedPoints()[0].isEqualTo(KoGePoint2d(0.5, 0.5)));
    EXPECT_EQ(kodbSetNumLoops(&hatch, -1), Tarn::eInvalidIndex);
    // The name is put in capitals and cut to 34 characters, which drops the last E and everything
    // after it. The call still succeeds.
    EXPECT_EQ(kodbSetPatternName(&hatch, u"a-forty-character-long-pattern-name-here"), Tarn::eOk);
    EXPECT_EQ(std::u16string(hatch.patternName()), u"A-FORTY-CHARACTER-LONG-PATTERN-NAM");
    // Simple names are those of user-defined patterns, U with or without the underscore,
    // optionally followed by a style suffix such as ,_O or ,_I. The match is on the whole name: UX
    // starts with the right letter and is still refused. Null counts as not simple.
    EXPECT_TRUE(isHatchPatternNameSimple(u"_U,_O"));
    EXPECT_FALSE(isHatchPatternNameSimple(u"ANSI31"));
    EXPECT_TRUE(isHatchPatternNameSimple(u"U"));
    EXPECT_TRUE(isHatchPatternNameSimple(u"U,_I"));
    EXPECT_FALSE(isHatchPatternNameSimple(u"UX"));
    EXPECT_FALSE(isHatchPatternNameSimple(nullptr));
}

} // namespace

namespace {

TEST(HatchAudit, ADensePatternIsScaledUpAndAFillWithoutAClosedLoopIsReported)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    auto* dense = new KoDbHatch;
    appendRectangle(*dense, KoDbHatch::kExternal, 0, 0, 1000, 1000);
    ASSERT_EQ(dense->setPatternSpace(1e-4), Tarn::eOk);
    ASSERT_EQ(dense->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    const KoDbObjectId denseId = kodb::test::appendToBlock(drawing.currentSpaceId(), dense);
    auto* open = new KoDbHatch;
    KoArray<KoGeCurve2d*> edges;
    KoArray<std::int32_t> kinds;
    edges.append(new KoGeLineSeg2d(KoGePoint2d(0, 0), KoGePoint2d(1, 0)));
    kinds.append(KoDbHatch::kLine);
    ASSERT_EQ(open->appendLoop(KoDbHatch::kExternal, edges, kinds), Tarn::eOk);
    // The mark for a loop that is not closed is set by this check and is looked at before the
    // pattern is changed to a fill; the audit below then has a loop already known to be open.
    ASSERT_EQ(open->checkLoopsGeometry(), Tarn::eOk);
    EXPECT_NE(open->loopTypeAt(0) & KoDbHatch::kNotClosed, 0);
    ASSERT_EQ(open->setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    const KoDbObjectId openId = kodb::test::appendToBlock(drawing.currentSpaceId(), open);

    KoDbAuditInfo fixing;
    fixing.setFixErrors(true);
    {
        KoDbObjectPointer<KoDbHatch> hatch(denseId, KoDb::kForWrite);
        // Repairing widens the pattern until the lines can be made, so the scale has grown and
        // there are lines afterwards. The second audit is not allowed to repair, and so it reports
        // errors left behind.
        EXPECT_EQ(hatch->audit(&fixing), Tarn::eFixedAllErrors);
        EXPECT_GT(hatch->patternScale(), 1e-4);
        EXPECT_GT(hatch->numHatchLines(), 0);
    }
    KoDbAuditInfo looking;
    KoDbObjectPointer<KoDbHatch> hatch(openId, KoDb::kForWrite);
    EXPECT_EQ(hatch->audit(&looking), Tarn::eLeftErrorsUnfixed);
}

} // namespace

namespace {

TEST(HatchAudit, EachScalesPatternIsCheckedNotOnlyTheCurrentOne)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> quarter(scales->getContext(u"1:4"));
    ASSERT_TRUE(whole && quarter);
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    auto* made = new KoDbHatch;
    appendRectangle(*made, KoDbHatch::kExternal, 0, 0, 1000, 1000);
    // At 1:1 the square takes 1000 / 0.02 = 50000 lines, at 1:4 the spacing is 0.08 and 12500 are
    // enough. The fault thus lies in one scale only.
    ASSERT_EQ(made->setPatternSpace(0.02), Tarn::eOk);
    ASSERT_EQ(made->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    KoDbObject* object = hatch.object();
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    ASSERT_EQ(pe->addContext(object, *whole), Tarn::eOk);
    ASSERT_EQ(pe->addContext(object, *quarter), Tarn::eOk);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(object)->setAnnotative(object, true), Tarn::eOk);
    // At 1:4 the lines are four times as far apart and pass the density check; at 1:1 they do not.
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(quarter.get())), Tarn::eOk);
    // These are data the hatch keeps, not a copy, so the same pointer shows the repaired pattern
    // further down. The offset is noted before the audit because the audit changes it in place.
    auto* atWhole = KoDbHatchScaleContextData::cast(pe->getContextData(object, *whole));
    ASSERT_NE(atWhole, nullptr);
    ASSERT_EQ(atWhole->hatchPattern().length(), 1);
    const double before = atWhole->hatchPattern()[0].offsetY;

    KoDbAuditInfo looking;
    EXPECT_EQ(hatch->audit(&looking), Tarn::eLeftErrorsUnfixed);
    // One error, though two scales were checked: the pattern of 1:4 passes. The audit that looks
    // leaves the fault in place, so the one that repairs finds it again and counts one fix.
    EXPECT_EQ(looking.numErrors(), 1);
    KoDbAuditInfo fixing;
    fixing.setFixErrors(true);
    EXPECT_EQ(hatch->audit(&fixing), Tarn::eFixedAllErrors);
    EXPECT_EQ(fixing.numFixes(), 1);
    // The pattern is widened in steps of ten. From 0.02 one step leads to 0.2, or 5000 lines,
    // which is accepted, and so the result is ten times the offset and not more.
    EXPECT_NEAR(atWhole->hatchPattern()[0].offsetY, before * 10.0, 1e-12);
}

TEST(HatchLoopGraph, ASplineAndALineCloseALoop)
{
    // The spline and the line share both ends, with the line running back from (4, 0). The box
    // must come from the curve itself: its control points reach y = 3, while the curve is highest
    // at the middle, where 9 * 0.5 * 0.5 = 2.25.
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoGePoint3dArray control;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 3, 0), KoGePoint3d(3, 3, 0), KoGePoint3d(4, 0, 0)})
        control.append(p);
    KoGeDoubleArray knots;
    for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(k);
    KoArray<KoDbObjectId> ids;
    ids.append(
        kodb::test::appendToBlock(space, new KoDbSpline(3, false, false, false, control, knots, KoGeDoubleArray())));
    ids.append(kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(4, 0, 0), KoGePoint3d(0, 0, 0))));
    KoDbHatch hatch;
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
    KoGePoint2d min, max;
    ASSERT_EQ(hatch.getGeomExtents2d(min, max), Tarn::eOk);
    EXPECT_NEAR(max.y, 2.25, 1e-9);
    EXPECT_NEAR(max.x, 4.0, 1e-9);
}

} // namespace

namespace {

// Switching the flag keeps each scale's pattern at its size on paper; switching it off keeps the current scale's
// look as the default.
TEST(HatchAnnotation, SwitchingTheFlagKeepsEachScalesPatternOnPaper)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> quarter(scales->getContext(u"1:4"));
    const std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(whole && quarter && half);
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    const KoDbObjectId id =
        kodb::test::appendToBlock(drawing.currentSpaceId(), nestedHatch(KoDbHatch::kNormal).release());
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    KoDbObject* object = hatch.object();
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(object);
    ASSERT_TRUE(pe && annotative);
    EXPECT_TRUE(pe->supportsCollection(object, u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION"));
    // The extensions belong to hatches and refuse any other kind of object, even when asked
    // through the extension of a hatch. An unknown collection name gives no data, without an error
    // code, so callers have to test for null.
    KoDbLine line;
    EXPECT_EQ(KoDbObjectContextPE::getObjectContextPE(object)->addContext(&line, *whole, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(annotative->setAnnotative(&line, true), Tarn::eInvalidInput);
    EXPECT_EQ(pe->createContextData(object, u"KODB_OTHER", whole.get(), nullptr, nullptr), nullptr);

    // The scales are added while the hatch is not yet annotative. Switching the flag on then has
    // to bring the pattern of each to its size, so 1:4 gets four times the offset of 1.
    ASSERT_EQ(pe->addContext(object, *whole), Tarn::eOk);
    ASSERT_EQ(pe->addContext(object, *quarter), Tarn::eOk);
    ASSERT_EQ(annotative->setAnnotative(object, true), Tarn::eOk);
    EXPECT_TRUE(annotative->annotative(object));
    EXPECT_TRUE(KoDbPaperOrientationPE::of(object)->paperOrientation(object));
    auto* atQuarter = KoDbHatchScaleContextData::cast(pe->getContextData(object, *quarter));
    ASSERT_NE(atQuarter, nullptr);
    EXPECT_DOUBLE_EQ(atQuarter->patternScale(), 4.0);
    ASSERT_EQ(atQuarter->hatchPattern().length(), 1);
    EXPECT_NEAR(atQuarter->hatchPattern()[0].offsetY, 4.0, 1e-12);
    // Switching on what is on already must change nothing. If it applied the scale once more, the
    // offset of 1:4 would be 16, and the value of 4 checked for the default data at the end would
    // not come out.
    ASSERT_EQ(annotative->setAnnotative(object, true), Tarn::eOk);

    // The current view's data is made for it and kept.
    KoDbHatchViewContextData* view = hatch->hatchImp()->currentViewData();
    // Asking twice gives the same object, so the lines made for a view are found again and need
    // not be made on each request.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view, hatch->hatchImp()->currentViewData());
    EXPECT_GT(hatch->numHatchLines(), 0);
    KoDbHatchViewContextData copy;
    // View data are a special kind of scale data with lines and a view added. Copying plain scale
    // data into them would leave those parts without a source, so it is refused; view data into
    // view data is fine.
    EXPECT_EQ(copy.copyFrom(atQuarter), Tarn::eIllegalEntityType);
    EXPECT_EQ(copy.copyFrom(view), Tarn::eOk);

    // Off with 1:4 current: 1:4's pattern stays as the default, its pattern scale back at 1.0.
    ASSERT_EQ(pe->addContext(object, *half), Tarn::eOk);
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(quarter.get())), Tarn::eOk);
    ASSERT_EQ(annotative->setAnnotative(object, false), Tarn::eOk);
    // No scale is left on the hatch. Its default data take over the offset of 4 that was on
    // display, and the pattern scale goes to 1.0 with it: left at 4, the next use of the scale
    // would widen the lines a second time.
    EXPECT_EQ(pe->numContexts(object, u"KODB_ANNOTATIONSCALES"), 0);
    auto* fallback = KoDbHatchScaleContextData::cast(pe->getDefaultContextData(object, u"KODB_ANNOTATIONSCALES", true));
    ASSERT_NE(fallback, nullptr);
    EXPECT_DOUBLE_EQ(fallback->patternScale(), 1.0);
    ASSERT_EQ(fallback->hatchPattern().length(), 1);
    EXPECT_NEAR(fallback->hatchPattern()[0].offsetY, 4.0, 1e-12);
    host.setWorkingDatabase(nullptr);
}

// A hatch takes over the scales of another's scale data with their patterns.
TEST(HatchAnnotation, AHatchInheritsTheScalesOfGivenData)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> quarter(scales->getContext(u"1:4"));
    ASSERT_TRUE(whole && quarter);
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    const KoDbObjectId sourceId =
        kodb::test::appendToBlock(drawing.currentSpaceId(), nestedHatch(KoDbHatch::kNormal).release());
    const KoDbObjectId targetId =
        kodb::test::appendToBlock(drawing.currentSpaceId(), nestedHatch(KoDbHatch::kNormal).release());
    KoDbObjectPointer<KoDbHatch> source(sourceId, KoDb::kForWrite);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(source.object());
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(source.object())->setAnnotative(source.object(), true), Tarn::eOk);
    ASSERT_EQ(pe->addContext(source.object(), *quarter), Tarn::eOk);
    // The list holds pointers into the source hatch, which therefore stays open while they are
    // used. Only 1:4 is listed, so that is what the target has to take over.
    KoArray<KoDbObjectContextData*> list;
    list.append(pe->getContextData(source.object(), *quarter));
    KoDbObjectPointer<KoDbHatch> target(targetId, KoDb::kForWrite);
    // A scale the hatch has already takes the given data's pattern too.
    ASSERT_EQ(pe->addContext(target.object(), *quarter), Tarn::eOk);
    target->hatchImp()->inheritContexts(list);
    EXPECT_TRUE(pe->hasContext(target.object(), *quarter));
    auto* taken = KoDbHatchScaleContextData::cast(pe->getContextData(target.object(), *quarter));
    ASSERT_NE(taken, nullptr);
    EXPECT_DOUBLE_EQ(taken->patternScale(), 4.0);
    ASSERT_EQ(taken->hatchPattern().length(), 1);
    EXPECT_NEAR(taken->hatchPattern()[0].offsetY, 4.0, 1e-12);
    host.setWorkingDatabase(nullptr);
}

// A loop of boundary objects earns the annotative bits of its objects, and each scale's record says whether an
// annotative object lacks that scale.
TEST(HatchAnnotation, LoopsEarnTheBitsOfTheirBoundaryObjects)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(whole && half);
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    // The text is annotative and has the current scale, 1:1, and no other. That difference to the
    // hatch, which gets 1:2 as well, is what the marks below are about.
    const KoDbObjectId textId = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
    {
        KoDbObjectPointer<KoDbMText> text(textId, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(text.object())->setAnnotative(text.object(), true), Tarn::eOk);
    }
    const KoDbObjectId id =
        kodb::test::appendToBlock(drawing.currentSpaceId(), nestedHatch(KoDbHatch::kNormal).release());
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(hatch.object());
    ASSERT_EQ(pe->addContext(hatch.object(), *whole), Tarn::eOk);
    ASSERT_EQ(pe->addContext(hatch.object(), *half), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    ids.append(textId);
    ASSERT_EQ(hatch->hatchImp()->setAssocObjIdsAt(1, ids), Tarn::eOk);
    const std::int32_t type = hatch->hatchImp()->loops[1].type();
    // The loop takes the mark for annotative from the text. Marks for an orientation to the paper
    // and for an annotative block belong to other sorts of objects and must stay off.
    EXPECT_NE(type & KoDbHatch::kIsAnnotative, 0);
    EXPECT_EQ(type & (KoDbHatch::kOrientToPaper | KoDbHatch::kIsAnnotativeBlock), 0);
    auto* atWhole = KoDbHatchScaleContextData::cast(pe->getContextData(hatch.object(), *whole));
    auto* atHalf = KoDbHatchScaleContextData::cast(pe->getContextData(hatch.object(), *half));
    ASSERT_TRUE(atWhole && atHalf && atWhole != atHalf);
    // The text has 1:1, so the loop is good at that scale. It lacks 1:2, and the data of that
    // scale note so for loop 1. The same loop thus has different types in different scale data.
    EXPECT_EQ(atWhole->loopTypeAt(1) & KoDbHatch::kDoesNotSupportScale, 0);
    EXPECT_NE(atHalf->loopTypeAt(1) & KoDbHatch::kDoesNotSupportScale, 0);
    // The per-scale geometry of the loop is kept by the scale data.
    EXPECT_NE(atHalf->loopPtrAt(1), nullptr);
    EXPECT_EQ(atHalf->loopPtrAt(0), nullptr);
    EXPECT_EQ(atHalf->loopPtrAt(3), nullptr);
    EXPECT_FALSE(hatch->hatchImp()->annoBoundariesHaveChanged());
    {
        KoDbObjectPointer<KoDbMText> text(textId, KoDb::kForWrite);
        const KoDbObjectContextPE* textContexts = KoDbObjectContextPE::getObjectContextPE(text.object());
        ASSERT_EQ(textContexts->addContext(text.object(), *half), Tarn::eOk);
    }
    // The text has received 1:2 in the meantime, but the mark in the hatch's data is not renewed
    // until this call compares the objects with the scale again.
    ASSERT_EQ(atHalf->setSupportsContext(hatch.object()), Tarn::eOk);
    EXPECT_EQ(atHalf->loopTypeAt(1) & KoDbHatch::kDoesNotSupportScale, 0);
    EXPECT_EQ(atHalf->setSupportsContext(nullptr), Tarn::eInvalidInput);
    {
        KoDbObjectPointer<KoDbMText> text(textId, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(text.object())->setAnnotative(text.object(), false), Tarn::eOk);
    }
    // The loop still carries the mark it earned, while the text is no longer annotative. The call
    // compares the two and so tells that the marks are out of date; it does not change them.
    EXPECT_TRUE(hatch->hatchImp()->annoBoundariesHaveChanged());
    // An associative hatch hears of it: its loop earns the bits again when the text is made annotative again.
    ASSERT_EQ(hatch->setAssociative(true), Tarn::eOk);
    ASSERT_EQ(hatch->hatchImp()->setAssocObjIdsAt(1, ids), Tarn::eOk);
    EXPECT_EQ(hatch->hatchImp()->loops[1].type() & KoDbHatch::kIsAnnotative, 0);
    // The hatch is closed before the text is changed. It is told of the change as an associative
    // hatch and has to be opened for writing to renew its marks, which this test must not stand in
    // the way of.
    ASSERT_EQ(hatch.close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbMText> text(textId, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(text.object())->setAnnotative(text.object(), true), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbHatch> again(id, KoDb::kForRead);
    EXPECT_NE(again->hatchImp()->loops[1].type() & KoDbHatch::kIsAnnotative, 0);
    host.setWorkingDatabase(nullptr);
}

// The view data follow the drawing's views: one for the model view of the current scale, one for each other scale
// of the hatch, none left over.
TEST(HatchAnnotation, ViewDataFollowTheDrawingsViews)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(whole && half);
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    const KoDbObjectId id =
        kodb::test::appendToBlock(drawing.currentSpaceId(), nestedHatch(KoDbHatch::kNormal).release());
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    KoDbObject* object = hatch.object();
    KoDbImpHatch& h = *hatch->hatchImp();
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    const KoString views(u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION");
    // A plain hatch keeps its default view only.
    ASSERT_EQ(h.syncViewContexts(), Tarn::eOk);
    EXPECT_EQ(pe->numContexts(object, views), 0);
    EXPECT_FALSE(h.updateBoundariesForExportLayout(0.5));

    ASSERT_EQ(KoDbAnnotativeObjectPE::of(object)->setAnnotative(object, true), Tarn::eOk);
    ASSERT_EQ(pe->addContext(object, *half), Tarn::eOk);
    // The second pass checks that repeating the step adds nothing. There are two view data, one
    // for 1:1, which the model view shows, and one for 1:2, which no view shows but the hatch has.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(h.syncViewContexts(), Tarn::eOk);
        EXPECT_EQ(pe->numContexts(object, views), 2);
    }
    ASSERT_EQ(pe->removeContext(object, *half), Tarn::eOk);
    // With 1:2 gone from the hatch, its view data have lost their reason and must go too, leaving
    // the one of the current scale.
    ASSERT_EQ(h.updateAnnotativeBoundaries(), Tarn::eOk);
    EXPECT_EQ(pe->numContexts(object, views), 1);
    // No loop is annotative: nothing to take, and the annotative hatch keeps its scale.
    EXPECT_FALSE(h.updateBoundariesForExportLayout(0.5));
    EXPECT_EQ(pe->numContexts(object, u"KODB_ANNOTATIONSCALES"), 1);
    EXPECT_EQ(h.updateXrefViewContext(*whole), Tarn::eOk);
    // A view of a scale the hatch lacks takes the pattern of its default data.
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
    ASSERT_EQ(h.syncViewContexts(), Tarn::eOk);
    // Looks through all data for views of 1:2, a scale the hatch no longer has but the drawing now
    // shows. A context is handed out as an object the caller owns; data that are no view give null
    // and are passed over. One such view is expected, and it must have the one family of the
    // default data, since there is no scale data to copy from.
    int lacking = 0;
    h.forEachData([&](KoDbHatchScaleContextData& data) {
        const auto* view = KoDbHatchViewContextData::cast(&data);
        const std::unique_ptr<KoDbObjectContext> context(view ? view->context() : nullptr);
        if (!context || context->uniqueIdentifier() != half->uniqueIdentifier())
            return;
        ++lacking;
        EXPECT_EQ(view->hatchPattern().length(), 1);
    });
    EXPECT_EQ(lacking, 1);
    host.setWorkingDatabase(nullptr);
}

TEST(HatchAnnotation, PaperOrientationFollowsTheAnnotativeState)
{
    KoDbHatch hatch;
    const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(&hatch);
    ASSERT_NE(paper, nullptr);
    // A new hatch is not annotative, so it does not turn with the paper either. Applying the turn
    // to the object itself is not supported for a hatch.
    EXPECT_FALSE(paper->paperOrientation(&hatch));
    EXPECT_EQ(paper->applyPaperOrientationTransform(&hatch, nullptr), Tarn::eNotImplementedYet);
}

// The hatch's context extension hands out the manager the hatch keeps and stores one in it; only a hatch keeps one.
TEST(HatchAnnotation, TheContextExtensionStoresAndReadsTheHatchsManager)
{
    KoDbHatch hatch;
    const auto* pe = dynamic_cast<const KoDbObjectContextHatchPE*>(KoDbObjectContextPE::getObjectContextPE(&hatch));
    ASSERT_NE(pe, nullptr);
    // Asking for default data with permission to create them is what brings the manager into
    // being. After that the manager is found without creating, and asking with permission gives
    // the same one and not a second.
    ASSERT_NE(pe->getDefaultContextData(&hatch, KoString(u"KODB_ANNOTATIONSCALES"), true), nullptr);
    KoDbObjectContextDataManager* held = pe->contextDataManager(&hatch, false);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(pe->contextDataManager(&hatch, true), held);
    // Storing null takes the manager out of the hatch but does not delete it: the pointer kept
    // here is stored again two lines on. In between the test is its only holder, so a caller that
    // does the same has to put it back or delete it.
    ASSERT_EQ(pe->saveContextDataManager(&hatch, nullptr), Tarn::eOk);
    EXPECT_EQ(pe->contextDataManager(&hatch, false), nullptr);
    ASSERT_EQ(pe->saveContextDataManager(&hatch, held), Tarn::eOk);
    EXPECT_EQ(pe->contextDataManager(&hatch, false), held);
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    // A line has no place to keep a manager, so storing is refused and asking gives null; a null
    // object has an error of its own. The hatch still holds its manager after both refusals.
    EXPECT_EQ(pe->saveContextDataManager(&line, held), Tarn::eInvalidInput);
    EXPECT_EQ(pe->contextDataManager(&line, false), nullptr);
    EXPECT_EQ(pe->saveContextDataManager(nullptr, held), Tarn::eNullObjectPointer);
    EXPECT_EQ(pe->contextDataManager(&hatch, false), held);
}

} // namespace

namespace {

// A view data without a view context shows only what has its scale: a loop whose objects lack it is not hatched
// there, unless it must be seen.
TEST(HatchViewData, LoopsWithoutTheScaleShowOnlyWhenForced)
{
    KoDbHatch hatch;
    appendRectangle(hatch, KoDbHatch::kExternal | KoDbHatch::kDoesNotSupportScale, 0, 0, 4, 4);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    // The loop is marked as lacking the scale, so no lines are made although loop and pattern are
    // in order. The count of 0 has now been worked out and kept, so setting the flag below also
    // has to make the lines pending again, or the 0 would stay.
    EXPECT_EQ(hatch.numHatchLines(), 0);
    KoArray<int> first;
    first.append(0);
    ASSERT_EQ(hatch.setLoopsFlag(first, KoDbHatch::kForceAnnoAllVisible), Tarn::eOk);
    EXPECT_GT(hatch.numHatchLines(), 0);
}

} // namespace

TEST(HatchOlderFormats, BeforeTheirFirstFormatHatchesAreSavedAsBlocksOfTheirLines)
{
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    HatchPtr pattern = nestedHatch(KoDbHatch::kNormal);
    // Counted before the hatch goes over to the drawing, as the number is compared with the lines
    // found in the block after reading.
    const std::size_t lines = linesOf(*pattern).size();
    ASSERT_GT(lines, 0u);
    // The reference that replaces a hatch in the file takes over its handle. That is why the
    // handles noted here lead to block references in the drawing read back.
    const KoDbHandle patternHandle = kodb::test::appendToBlock(drawing.currentSpaceId(), pattern.release()).handle();
    auto* solid = new KoDbHatch;
    appendRectangle(*solid, KoDbHatch::kExternal, 20, 0, 30, 10);
    ASSERT_EQ(solid->setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
    const KoDbHandle solidHandle = kodb::test::appendToBlock(drawing.currentSpaceId(), solid).handle();

    const std::u16string name = folder.file("older.ztx");
    ASSERT_EQ(kodbZtxOutAsVersion(&drawing, name.c_str(), 16, KoDb::kZsfR12, KoDb::MaintenanceReleaseVersion{}),
              Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    // Each is a reference to a block of what it drew, which keeps the hatch in its extended data.
    const struct
    {
        KoDbHandle handle;
        bool pattern;
    } cases[] = {{patternHandle, true}, {solidHandle, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern ? "pattern" : "solid");
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, c.handle), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
        ASSERT_EQ(reference.status(), Tarn::eOk);
        const std::vector<KoDbObjectId> drawn = kodb::test::entityIds(reference->blockTableRecord());
        if (c.pattern) {
            // One line entity for each pattern line. Colour index 0 stands for the colour of the
            // block reference, and layer zero works in the same way, so the lines follow whatever
            // colour and layer the reference gets.
            ASSERT_EQ(drawn.size(), lines);
            KoDbObjectPointer<KoDbLine> line(drawn.front(), KoDb::kForRead);
            ASSERT_EQ(line.status(), Tarn::eOk);
            EXPECT_EQ(line->colorIndex(), 0);
            EXPECT_EQ(line->layerId(), back.layerZero());
        } else {
            // How a fill is broken into entities is left open here; it has to draw something.
            EXPECT_FALSE(drawn.empty());
        }
        resbuf* data = reference->xData(u"TARN");
        ASSERT_NE(data, nullptr);
        // Gathers the texts of the extended data in their order. A pattern starts with HATCH and a
        // fill with some other text, and both carry the marker of the round-trip list somewhere
        // after it, from which the hatch can be made again.
        std::vector<std::u16string> texts;
        for (const resbuf* item = data; item; item = item->rbnext)
            if (item->restype == 1000 && item->resval.rstring)
                texts.emplace_back(item->resval.rstring);
        (void)koutRelRb(data);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front() == u"HATCH", c.pattern);
        EXPECT_NE(std::find(texts.begin(), texts.end(), u"R14_HATCH_DATA"), texts.end());
    }
    KoDbObjectId id;
    ASSERT_EQ(drawing.getKoDbObjectId(id, false, patternHandle), Tarn::eOk);
    EXPECT_EQ(KoDbObjectPointer<KoDbHatch>(id, KoDb::kForRead).status(), Tarn::eOk) << "the save puts the hatch back";
}

namespace {

// A memory filer that says it is recording for undo. The hatch goes by this answer when it decides
// what to write, so the test can look at an undo record without running the undo machinery.
class UndoRecordFiler : public KoDbMemoryZsfFiler
{
public:
    KoDb::FilerType filerType() const override { return KoDb::kUndoFiler; }
};

} // namespace

// The watcher keeps the boundary objects through their erase; unerased, they bound the hatch again, still erased,
// the hatch stays free of them.
TEST(Hatch, WatcherGivesBackTheBoundaryAfterAnUnerase)
{
    for (const bool unerase : {true, false}) {
        SCOPED_TRACE(unerase ? "boundary unerased" : "boundary still erased");
        KoDbDatabase drawing;
        const KoDbObjectId space = drawing.currentSpaceId();
        const KoDbObjectId circle =
            kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0));
        auto* made = new KoDbHatch;
        KoArray<KoDbObjectId> ids;
        ids.append(circle);
        ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
        // A watcher guards the tie between hatch and boundary, so a hatch that is not associative
        // can't have one.
        EXPECT_EQ(made->addOopsWatcher(), Tarn::eNotApplicable);
        ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
        const KoDbObjectId id = kodb::test::appendToBlock(space, made);
        {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            ASSERT_EQ(hatch->addOopsWatcher(), Tarn::eOk);
            EXPECT_TRUE(hatch->hasOopsWatcher());
            // Nothing can be restored while the tie is still in place. The refusal also has to
            // leave the watcher where it is, as it is needed after the erase below.
            EXPECT_EQ(hatch->restoreAssocFromOopsWatcher(), Tarn::eNotApplicable);
            // The watcher travels with the undo record of the hatch.
            UndoRecordFiler filer;
            filer.setAllowNoDatabase(true);
            ASSERT_EQ(hatch->zsfOutFields(&filer), Tarn::eOk);
            ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
            KoDbHatch copy;
            ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
            EXPECT_TRUE(copy.hasOopsWatcher());
        }
        {
            KoDbObjectPointer<KoDbCircle> erased(circle, KoDb::kForWrite);
            ASSERT_EQ(erased->erase(), Tarn::eOk);
        }
        if (unerase) {
            // The third argument allows an erased object to be opened; without it the circle could
            // not be reached to be brought back.
            KoDbObjectPointer<KoDbCircle> back(circle, KoDb::kForWrite, true);
            ASSERT_EQ(back->erase(false), Tarn::eOk);
        }
        {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            // The circle being back does not tie the hatch to it again by itself. The explicit
            // restore does, and it succeeds in both rounds: the watcher is used up either way, and
            // the hatch is associative afterwards only if the circle exists.
            ASSERT_FALSE(hatch->associative());
            ASSERT_EQ(hatch->restoreAssocFromOopsWatcher(), Tarn::eOk);
            EXPECT_FALSE(hatch->hasOopsWatcher());
            EXPECT_EQ(hatch->associative(), unerase);
        }
        if (!unerase)
            continue;
        {
            // Moving the circle shows that the tie works again and not just the flag: the left
            // edge goes to 5 - 2 = 3.
            KoDbObjectPointer<KoDbCircle> moved(circle, KoDb::kForWrite);
            ASSERT_EQ(moved->setCenter(KoGePoint3d(5, 0, 0)), Tarn::eOk);
        }
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
        KoGePoint2d min, max;
        ASSERT_EQ(hatch->getGeomExtents2d(min, max), Tarn::eOk);
        EXPECT_NEAR(min.x, 3.0, 1e-9);
    }
}

TEST(Hatch, RemovingAssociativityReachesABoundaryHeldOpenForRead)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    // The argument decides how far the call goes. With false it takes the hatch off the circle's
    // list of objects to notify, but leaves the ids and the flag; with true these go too. Each
    // round uses a circle and a hatch of its own.
    for (const bool modify : {false, true}) {
        const KoDbObjectId circle =
            kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0));
        auto* made = new KoDbHatch;
        KoArray<KoDbObjectId> ids;
        ids.append(circle);
        ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
        ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
        const KoDbObjectId id = kodb::test::appendToBlock(space, made);
        {
            // The circle is held open for reading during the whole check, so it can't be opened
            // for writing in the usual way. The hatch must still get itself off the circle's list,
            // or the circle would go on notifying a hatch that no longer follows it.
            KoDbObjectPointer<KoDbCircle> held(circle, KoDb::kForRead);
            ASSERT_TRUE(held->hasPersistentReactor(id));
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            ASSERT_EQ(hatch->hatchImp()->removeAssociativity(modify), Tarn::eOk);
            EXPECT_FALSE(held->hasPersistentReactor(id)) << modify;
            // Without modifying, the ids and the flag stay.
            EXPECT_EQ(hatch->associative(), !modify);
            KoArray<KoDbObjectId> kept;
            ASSERT_EQ(hatch->getAssocObjIds(kept), Tarn::eOk);
            EXPECT_EQ(kept.length(), modify ? 0 : 1);
            // Letting the boundary go in a drawing drops the ids with the reactors.
            if (!modify) {
                // After the call with false the flag is still on. Switching it off now clears the
                // ids as well, though the notification is gone already, so taking away what is not
                // there must not count as an error.
                ASSERT_EQ(hatch->setAssociative(false), Tarn::eOk);
                kept.setLogicalLength(0);
                ASSERT_EQ(hatch->getAssocObjIds(kept), Tarn::eOk);
                EXPECT_TRUE(kept.isEmpty());
            }
        }
    }
    // Outside a drawing only the flag goes.
    KoDbHatch loose;
    KoArray<KoDbObjectId> ids;
    ids.append(kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0)));
    // This hatch is in no drawing and has no id, so the circle was not asked to notify it and
    // there is nothing to undo there. The id stays in the loop and can be used when the hatch is
    // added later.
    ASSERT_EQ(loose.appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
    ASSERT_EQ(loose.setAssociative(true), Tarn::eOk);
    ASSERT_EQ(loose.setAssociative(false), Tarn::eOk);
    EXPECT_FALSE(loose.associative());
    KoArray<KoDbObjectId> kept;
    ASSERT_EQ(loose.getAssocObjIds(kept), Tarn::eOk);
    EXPECT_EQ(kept.length(), 1);
}

TEST(Hatch, WatcherRefusesLoopsThatChangedInNumber)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    const KoDbObjectId circle =
        kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0));
    auto* made = new KoDbHatch;
    KoArray<KoDbObjectId> ids;
    ids.append(circle);
    ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
    ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(space, made);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    // The watcher notes the boundary objects loop by loop, here for one loop. After the square is
    // added there are two, and the notes can no longer be matched to loops with certainty.
    ASSERT_EQ(hatch->addOopsWatcher(), Tarn::eOk);
    ASSERT_EQ(hatch->setAssociative(false), Tarn::eOk);
    KoGePoint2dArray square;
    for (const auto& [x, y] : {std::pair{10.0, 0.0}, {12.0, 0.0}, {12.0, 2.0}, {10.0, 2.0}, {10.0, 0.0}})
        square.append(KoGePoint2d(x, y));
    ASSERT_EQ(hatch->appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, square, KoGeDoubleArray()), Tarn::eOk);
    EXPECT_EQ(hatch->restoreAssocFromOopsWatcher(), Tarn::eNotApplicable);
    // The refused restore keeps the watcher, so the caller decides what happens to it; it is
    // removed here by the call meant for that.
    EXPECT_TRUE(hatch->hasOopsWatcher());
    EXPECT_EQ(hatch->removeOopsWatcher(), Tarn::eOk);
    EXPECT_FALSE(hatch->hasOopsWatcher());
}

// An annotative hatch anchors each scale at the centre of its extents (the current one alone in model space) and
// lists the scale it shows; one that is not annotative has no anchors and lists so.
TEST(HatchAnnotation, AnchorsAndTheListingFollowTheScales)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> quarter(scales->getContext(u"1:4"));
    ASSERT_TRUE(whole && quarter);
    // The current scale is 1:4 and the hatch will also have 1:1, so the listing and the single
    // anchor in model space can be told apart from a mere first entry.
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(quarter.get())), Tarn::eOk);
    const KoDbObjectId id =
        kodb::test::appendToBlock(drawing.currentSpaceId(), nestedHatch(KoDbHatch::kNormal).release());
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    KoDbObject* object = hatch.object();
    KoArray<KoDbGripData*> grips;
    // A hatch that is not annotative gives no anchors through this form of the call and says it is
    // not implemented for it. The plain form with points, used further down, still gives the
    // centre.
    EXPECT_EQ(hatch->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eNotImplementedYet);
    // The output collects everything listed, so each search starts at the length it had before the
    // listing in question.
    std::size_t before = host.output().size();
    hatch->list();
    EXPECT_NE(host.output().find(u"Annotative: No", before), std::u16string::npos);

    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    ASSERT_EQ(pe->addContext(object, *whole), Tarn::eOk);
    ASSERT_EQ(pe->addContext(object, *quarter), Tarn::eOk);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(object)->setAnnotative(object, true), Tarn::eOk);
    before = host.output().size();
    hatch->list();
    const std::u16string listed = host.output().substr(before);
    EXPECT_NE(listed.find(u"Annotative: Yes"), std::u16string::npos) << kodb::test::narrow(listed);
    EXPECT_NE(listed.find(u"Annotative scale: 1:4"), std::u16string::npos) << kodb::test::narrow(listed);

    // The centre comes from the plain grip call and is what the anchors are compared with, so the
    // place is not written down a second time.
    KoGePoint3dArray centre;
    KoArray<std::int32_t> modes, geometry;
    ASSERT_EQ(hatch->getGripPoints(centre, modes, geometry), Tarn::eOk);
    // In model space the current scale alone gets an anchor; in paper space each of the hatch's
    // two scales does. Both anchors lie at the same point, since the extents are the same for
    // both.
    for (const bool model : {true, false}) {
        ASSERT_EQ(drawing.setTilemode(model), Tarn::eOk);
        ASSERT_EQ(hatch->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eOk);
        ASSERT_EQ(grips.length(), model ? 1 : 2) << model;
        std::vector<double> seen;
        for (int i = 0; i < grips.length(); ++i) {
            EXPECT_TRUE(grips[i]->gripPoint().isEqualTo(centre[0]));
            // The scale an anchor stands for travels in its application data, which come as an
            // untyped pointer. The cast is right only for grips that the hatch itself made in this
            // call.
            const auto* anchor = static_cast<const AnnotationGripAppData*>(grips[i]->appData());
            ASSERT_TRUE(anchor && anchor->scale);
            double factor = 0.0;
            ASSERT_EQ(anchor->scale->getScale(factor), Tarn::eOk);
            seen.push_back(factor);
        }
        // The anchors may come in any order, so the factors are sorted before they are compared:
        // 1:4 is 0.25 and 1:1 is 1.0.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (model ? std::vector<double>{0.25} : std::vector<double>{0.25, 1.0})) << model;
        hatch->gripStatus(1);
        // The grips belong to the caller. They are deleted one by one, and the array is emptied so
        // that the next round does not count or delete them again.
        for (int i = 0; i < grips.length(); ++i)
            delete grips[i];
        grips.setLogicalLength(0);
    }
    KoDbHatch empty;
    // Without loops there are no extents and so no centre to place an anchor at.
    EXPECT_EQ(empty.getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eInvalidInput);
}

// A hatch whose boundary objects are annotative is handed to the host to trace at a scale it newly takes, once.
TEST(HatchAnnotation, ANewScaleOfAnnotativeBoundariesGoesToTheHost)
{
    struct Services : TarnInternalServices
    {
        // Notes the hatches handed over and does no tracing. The list can then show both which
        // hatch was passed and how often.
        std::vector<KoDbObjectId> traced;
        void updateHatchBoundary(const KoDbObjectId& hatch) override { traced.push_back(hatch); }
    } services;
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    host.setInternalServices(&services);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> quarter(scales->getContext(u"1:4"));
    ASSERT_TRUE(whole && quarter);
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    const KoDbObjectId textId = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
    {
        KoDbObjectPointer<KoDbMText> text(textId, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(text.object())->setAnnotative(text.object(), true), Tarn::eOk);
    }
    const KoDbObjectId id =
        kodb::test::appendToBlock(drawing.currentSpaceId(), nestedHatch(KoDbHatch::kNormal).release());
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    KoArray<KoDbObjectId> ids;
    ids.append(textId);
    // The text is made the boundary object of the large circle's loop before the scale is added.
    // The hatch has to know that its border is annotative by then, as it is the reason for going
    // to the host at all.
    ASSERT_EQ(hatch->hatchImp()->setAssocObjIdsAt(1, ids), Tarn::eOk);
    ASSERT_TRUE(hatch->hatchImp()->hasAnnotativeBoundaries());
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(hatch.object());
    // The first call brings a scale that the hatch did not have, and the host is asked to trace
    // the border at that scale. The second finds the scale in place and must not ask again, so the
    // list holds the hatch once.
    ASSERT_EQ(pe->addContext(hatch.object(), *quarter), Tarn::eOk);
    ASSERT_EQ(pe->addContext(hatch.object(), *quarter), Tarn::eOk);
    EXPECT_EQ(services.traced, std::vector<KoDbObjectId>{id});
    host.setInternalServices(nullptr);
    host.setWorkingDatabase(nullptr);
}

namespace {

TEST(HatchScaleData, TakesOneLoopForEachOfTheHatchsLoops)
{
    KoDbHatch hatch;
    appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 10, 10);
    appendRectangle(hatch, KoDbHatch::kDefault, 2, 2, 4, 4);
    KoDbHatchScaleContextData* data = hatch.hatchImp()->defaultScaleData();
    ASSERT_NE(data, nullptr);
    // One loop is offered for a hatch that has two. The lists are matched by index, so a wrong
    // number is refused and the data keep the two loops they have.
    std::vector<KoHatchBoundaryLoop> given(1);
    EXPECT_EQ(data->updateHatchBoundary(&hatch, given), Tarn::eInvalidInput);
    EXPECT_EQ(data->numLoops(), 2);
    EXPECT_EQ(data->updateHatchBoundary(nullptr, given), Tarn::eInvalidInput);

    // Each keeps the hatch's type with the polyline bit of the loop given, and no geometry of its own.
    given.clear();
    for (int i = 0; i < hatch.numLoops(); ++i) {
        KoHatchBoundaryLoop loop;
        ASSERT_EQ(hatch.getLoopAt(i, loop), Tarn::eOk);
        // The type given has the polyline mark and the mark for a duplicate, while the second loop
        // gets no marks at all. Of these the polyline mark alone may find its way into the data,
        // because it tells how the geometry is stored; everything else is taken from the hatch's
        // own loop.
        loop.setType(KoDbHatch::kPolyline | KoDbHatch::kDuplicate);
        given.push_back(loop);
    }
    given[1].setType(0);
    ASSERT_EQ(data->updateHatchBoundary(&hatch, given), Tarn::eOk);
    ASSERT_EQ(data->numLoops(), 2);
    EXPECT_EQ(data->loopTypeAt(0), hatch.loopTypeAt(0) | KoDbHatch::kPolyline);
    EXPECT_EQ(data->loopTypeAt(1), hatch.loopTypeAt(1) & ~KoDbHatch::kPolyline);
    // The loop is not annotative, so its geometry is the same at all scales and stays with the
    // hatch.
    EXPECT_EQ(data->loopPtrAt(0), nullptr);
}

} // namespace

namespace {

TEST(HatchBulges, ABulgedSegmentGivesItsArc)
{
    const double pi = std::numbers::pi;
    // One way of reading a bulge with the answer expected for it. The points are (1, 0) and (-1,
    // 0) throughout, so a bulge of 1 or -1 is half of the unit circle, above or below.
    struct Case
    {
        double bulge;
        bool normalized;
        double start, end;
        bool clockwise;
    };
    // The upper half circle read forwards; the lower one as it runs, or counter-clockwise from p2 to p1.
    for (const Case& c : {Case{1.0, false, 0.0, pi, false}, Case{1.0, true, 0.0, pi, false},
                          Case{-1.0, false, pi, 0.0, false}, Case{-1.0, true, 2 * pi, 3 * pi, true}}) {
        // The centre starts at a wrong place and the direction as the opposite of what is
        // expected. A call that leaves one of them unset is then caught and does not pass by luck.
        KoGePoint2d center(9, 9);
        double radius = 0.0, start = 0.0, end = 0.0;
        bool clockwise = !c.clockwise;
        ASSERT_EQ(getArcDataFromBulge(KoGePoint2d(1, 0), KoGePoint2d(-1, 0), c.bulge, c.normalized, center, radius,
                                      start, end, clockwise),
                  Tarn::eOk);
        EXPECT_TRUE(center.isEqualTo(KoGePoint2d(0, 0)));
        EXPECT_NEAR(radius, 1.0, 1e-12);
        // For the lower half as it runs, the angles are counted clockwise: the start at 0 is
        // written as 2 pi and the end half a turn further as 3 pi. The other form turns the same
        // arc round and gives it counter-clockwise from pi to 0, with the points exchanged.
        EXPECT_NEAR(start, c.start, 1e-12) << c.bulge << c.normalized;
        EXPECT_NEAR(end, c.end, 1e-12) << c.bulge << c.normalized;
        EXPECT_EQ(clockwise, c.clockwise);
    }
    KoGePoint2d center(9, 9);
    double radius = 5.0, start = 5.0, end = 5.0;
    bool clockwise = true;
    // A bulge of 0 is a straight segment, which has no centre or radius. The call refuses it and
    // leaves the results as they were, so the caller has to deal with straight segments
    // beforehand.
    EXPECT_EQ(
        getArcDataFromBulge(KoGePoint2d(1, 0), KoGePoint2d(-1, 0), 0.0, true, center, radius, start, end, clockwise),
        Tarn::eInvalidInput);
    EXPECT_TRUE(center.isEqualTo(KoGePoint2d(9, 9)));
    EXPECT_EQ(radius, 5.0);

    // The quarter from (0, 1) clockwise down to (1, 0): mirrored angles, the end raised above the start.
    const double quarter = std::tan(pi / 8);
    ASSERT_EQ(
        getArcDataFromBulge(KoGePoint2d(0, 1), KoGePoint2d(1, 0), -quarter, center, radius, start, end, clockwise),
        Tarn::eOk);
    EXPECT_TRUE(center.isEqualTo(KoGePoint2d(0, 0)));
    EXPECT_TRUE(clockwise);
    EXPECT_NEAR(start, 1.5 * pi, 1e-12);
    EXPECT_NEAR(end, 2 * pi, 1e-12);

    // An arc entity runs counter-clockwise, so the lower half has to start at (-1, 0) and end at
    // (1, 0), though the bulge was given the other way. The centre is lifted to the elevation of
    // 2. A straight segment gives null in place of an arc.
    std::unique_ptr<KoDbArc> arc(
        makeArcFromBulge(KoGeVector3d::kZAxis, 2.0, KoGePoint2d(1, 0), KoGePoint2d(-1, 0), -1.0));
    ASSERT_NE(arc, nullptr);
    EXPECT_TRUE(arc->center().isEqualTo(KoGePoint3d(0, 0, 2)));
    EXPECT_NEAR(arc->startAngle(), pi, 1e-12);
    EXPECT_NEAR(arc->endAngle(), 0.0, 1e-12);
    EXPECT_EQ(makeArcFromBulge(KoGeVector3d::kZAxis, 0.0, KoGePoint2d(1, 0), KoGePoint2d(-1, 0), 0.0), nullptr);

    // The objects are deleted and their places set to null, but the array keeps its length, so
    // places that correspond to another array still match. A place that is null already does no
    // harm.
    KoArray<KoGeCurve2d*> curves;
    curves.append(new KoGeLineSeg2d(KoGePoint2d(0, 0), KoGePoint2d(1, 0)));
    curves.append(nullptr);
    deleteDbVoidPtrArrayContents(curves);
    ASSERT_EQ(curves.length(), 2);
    EXPECT_EQ(curves[0], nullptr);
}

} // namespace

namespace {

TEST(HatchSubents, AMarkerPicksItsPatternLine)
{
    const HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    const int lines = hatch->numHatchLines();
    ASSERT_GT(lines, 0);
    struct Case
    {
        KoDb::SubentType type;
        std::int64_t marker;
        Tarn::ErrorStatus status;
    };
    // Markers count the pattern lines from 1, so 0 and one past the number of lines are the
    // nearest wrong ones. A face is a valid sort of part that a hatch with lines does not have,
    // and it gets another error.
    for (const Case& c :
         {Case{KoDb::kSubentEdge, 0, Tarn::eInvalidInput}, Case{KoDb::kSubentEdge, lines + 1, Tarn::eInvalidInput},
          Case{KoDb::kSubentFace, 1, Tarn::eNotApplicable}}) {
        // Set to 7 so that the check below shows the refused call putting it to 0. A caller that
        // loops over the count without looking at the status then does nothing.
        std::int32_t count = 7;
        KoDbFullSubentPath* paths = nullptr;
        EXPECT_EQ(hatch->getSubentPathsAtGsMarker(c.type, c.marker, KoGePoint3d(), KoGeMatrix3d(), count, paths),
                  c.status)
            << c.marker;
        EXPECT_EQ(count, 0);
        EXPECT_EQ(paths, nullptr);
    }
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    ASSERT_EQ(hatch->getSubentPathsAtGsMarker(KoDb::kSubentEdge, lines, KoGePoint3d(), KoGeMatrix3d(), count, paths),
              Tarn::eOk);
    ASSERT_EQ(count, 1);
    // The path carries the marker itself as its index and not the place in the array of lines; the
    // entity is made from that. The array of paths belongs to the caller and is freed once the
    // entity has been taken from it.
    EXPECT_EQ(paths[0].subentId().index(), lines);
    std::unique_ptr<KoDbEntity> line(hatch->subentPtr(paths[0]));
    delete[] paths;
    ASSERT_NE(line, nullptr);
    KoGePoint2d start, end;
    // Marker and index differ by one: the last marker belongs to the line at lines - 1. Taking the
    // marker as an index would compare with a line that does not exist.
    ASSERT_EQ(hatch->getHatchLineDataAt(lines - 1, start, end), Tarn::eOk);
    EXPECT_TRUE(static_cast<KoDbLine*>(line.get())->startPoint().isEqualTo(KoGePoint3d(start.x, start.y, 0)));
}

} // namespace

namespace {

TEST(HatchTrace, TheUserMayBreakOffAManyCurvedTrace)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    // Twelve sides of a ladder: two rails and ten rungs.
    KoArray<KoDbObjectId> ids;
    ids.append(kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 10, 0))));
    ids.append(kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(2, 0, 0), KoGePoint3d(2, 10, 0))));
    // The rungs lie at y = 0 to 9, so the point (1, 0.5) is in the lowest field, between the first
    // two. With twelve curves the trace is long enough for the host to be asked whether to go on.
    for (int i = 0; i < 10; ++i)
        ids.append(kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(0, i, 0), KoGePoint3d(2, i, 0))));
    KoDbHatch traced;
    ASSERT_EQ(traced.traceBoundary(KoGePoint3d(1, 0.5, 0), ids, false), Tarn::eOk);
    // The break is requested after a first trace has succeeded with the same point and curves, so
    // the second can fail for no other reason. A trace broken off must not leave part of a border
    // in the hatch.
    host.requestBreak();
    KoDbHatch broken;
    EXPECT_EQ(broken.traceBoundary(KoGePoint3d(1, 0.5, 0), ids, false), Tarn::eUserBreak);
    EXPECT_EQ(broken.numLoops(), 0);
}

} // namespace

namespace {

TEST(Hatch, ANewLinetypeLeavesASolidFillsGraphicsUnmarked)
{
    KoDbDatabase drawing;
    // Both kinds are checked in the same way. A fill has no lines that a linetype could change, so
    // its graphics stay valid; the pattern hatch does have lines and must be drawn anew.
    for (const bool solid : {true, false}) {
        auto* made = new KoDbHatch;
        appendRectangle(*made, KoDbHatch::kExternal, 0, 0, 4, 4);
        if (solid) {
            ASSERT_EQ(made->setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
        }
        const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), made);
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
        ASSERT_EQ(hatch.status(), Tarn::eOk);
        ASSERT_EQ(hatch->isSolidFill(), solid);
        // The baseline: opened and unchanged, the hatch must not be marked yet, or the check after
        // the linetype would prove nothing.
        ASSERT_FALSE(hatch->isModifiedGraphics());
        ASSERT_EQ(hatch->setLinetype(drawing.continuousLinetype()), Tarn::eOk);
        EXPECT_EQ(hatch->isModifiedGraphics(), !solid) << solid;
    }
}

} // namespace

namespace {

// With boundary ids a polyline loop may come without vertices: it is inserted with its ids; a bad index or id is
// refused, and the hatch with the empty loop still evaluates, files and reads back.
TEST(Hatch, AnEmptyPolylineLoopWithIdsIsInserted)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> ids;
    ids.append(kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0)));
    KoDbHatch hatch;
    // The square is the only loop so far and makes the hatch one that has lines, whatever becomes
    // of the empty loop. With one loop the places 0 and 1 are valid and 2 is not.
    appendRectangle(hatch, KoDbHatch::kExternal, 0, 0, 10, 10);
    const KoGePoint2dArray none;
    EXPECT_EQ(kodbInsertLoopAt(&hatch, 2, KoDbHatch::kDefault, none, KoGeDoubleArray(), ids), Tarn::eInvalidIndex);
    // The list has a good id in front and a null one behind it. The whole list is examined before
    // anything is inserted, so the number of loops stays at one after both refusals.
    KoArray<KoDbObjectId> bad = ids;
    bad.append(KoDbObjectId());
    EXPECT_EQ(kodbInsertLoopAt(&hatch, 0, KoDbHatch::kDefault, none, KoGeDoubleArray(), bad), Tarn::eInvalidInput);
    EXPECT_EQ(hatch.numLoops(), 1);
    ASSERT_EQ(kodbInsertLoopAt(&hatch, 0, KoDbHatch::kDefault, none, KoGeDoubleArray(), ids), Tarn::eOk);
    ASSERT_EQ(hatch.numLoops(), 2);
    // The type was given without the polyline mark. It is added on insertion, since the loop was
    // given as vertices, even though there are none.
    EXPECT_NE(hatch.loopTypeAt(0) & KoDbHatch::kPolyline, 0);
    KoArray<KoDbObjectId> kept;
    ASSERT_EQ(hatch.getAssocObjIdsAt(0, kept), Tarn::eOk);
    ASSERT_EQ(kept.length(), 1);
    EXPECT_EQ(kept[0], ids[0]);
    // Without ids the same call is refused.
    EXPECT_EQ(hatch.insertLoopAt(0, KoDbHatch::kDefault, none, KoGeDoubleArray()), Tarn::eInvalidInput);

    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    // The empty loop at place 0 is passed over when lines are made, and the square behind it still
    // gets its lines. The record below has to hold it all the same, so that loop numbers agree
    // after reading.
    EXPECT_GT(hatch.numHatchLines(), 0);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(hatch.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbHatch read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.numLoops(), 2);
}

} // namespace

// The data of one scale and of the views that show it belong together: while no view data exist the views'
// collection gives only its default data; once the drawing's views have data, each view data finds the data of its
// scale and back, and a scale the hatch lacks finds no view.
TEST(HatchAnnotation, TheDataOfAScaleAndOfItsViewsFindEachOther)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    const std::unique_ptr<KoDbObjectContext> quarter(scales->getContext(u"1:4"));
    ASSERT_TRUE(whole && half && quarter);
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    auto* made = new KoDbHatch;
    KoGePoint2dArray square;
    for (const KoGePoint2d& p : {KoGePoint2d(0, 0), KoGePoint2d(8, 0), KoGePoint2d(8, 8), KoGePoint2d(0, 8)})
        square.append(p);
    ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, square, KoGeDoubleArray()), Tarn::eOk);
    ASSERT_EQ(made->setPatternSpace(1.0), Tarn::eOk);
    ASSERT_EQ(made->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), made);
    const KoDbObjectId boundary =
        kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(8, 0, 0)));
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    KoDbObject* object = hatch.object();
    KoDbImpHatch& h = *hatch->hatchImp();
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    // Switching the flag on gives the hatch the current scale, 1:1; 1:2 is added after it. Their
    // data are kept as pointers to compare with what the searches give back.
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(object)->setAnnotative(object, true), Tarn::eOk);
    ASSERT_EQ(pe->addContext(object, *half), Tarn::eOk);
    auto* wholeData = KoDbHatchScaleContextData::cast(pe->getContextData(object, *whole));
    auto* halfData = KoDbHatchScaleContextData::cast(pe->getContextData(object, *half));
    ASSERT_TRUE(wholeData && halfData);
    // The loop turns annotative with its boundary object, and each scale keeps a loop of its own size.
    h.loops[0].setType(h.loops[0].type() | KoDbHatch::kIsAnnotative);
    h.loops[0].ids.append(boundary);
    // View data keep only the geometry of loops turned with the paper.
    const auto keepLoop = [&](KoDbHatchScaleContextData& data, double size, std::int32_t more = 0) {
        // Puts a triangle of the given size into the data of one scale. It starts from a copy of
        // the hatch's loop, so type and ids agree with it, and changes the copy only. The two
        // scales get the sizes 4 and 2 and can't be mistaken for one another.
        KoHatchBoundaryLoop loop;
        ASSERT_EQ(hatch->getLoopAt(0, loop), Tarn::eOk);
        KoHatchPolyline* polyline = loop.polyline();
        ASSERT_NE(polyline, nullptr);
        loop.setType(loop.type() | KoDbHatch::kIsAnnotative | more);
        polyline->vertices.setLogicalLength(0);
        for (const KoGePoint2d& p : {KoGePoint2d(0, 0), KoGePoint2d(size, 0), KoGePoint2d(size, size)})
            polyline->vertices.append(p);
        ASSERT_EQ(data.setLoopAt(0, loop), Tarn::eOk);
        ASSERT_NE(data.loopPtrAt(0), nullptr);
    };
    keepLoop(*wholeData, 4.0);
    keepLoop(*halfData, 2.0);
    std::vector<KoDbHatchScaleContextData*> every;
    // While there is no view data, the views' collection gives its default data, which is no data of a scale.
    EXPECT_EQ(h.everyScaleData(every), 2);
    // The return value counts the data of the scales alone, while the list also holds those of the
    // views: first 1:1 and 1:2, then the default data for views. Code that walks the list must use
    // its size and not the count returned.
    ASSERT_EQ(every.size(), 3U);
    EXPECT_EQ(every[0], wholeData);
    EXPECT_EQ(every[1], halfData);
    EXPECT_TRUE(every[2] != wholeData && every[2] != halfData);
    EXPECT_NE(KoDbHatchViewContextData::cast(every[2]), nullptr);
    EXPECT_NE(halfData->loopPtrAt(0), wholeData->loopPtrAt(0));
    EXPECT_EQ(h.viewDataOfScale(*halfData), nullptr) << "no view shows the scale yet";

    ASSERT_EQ(h.syncViewContexts(), Tarn::eOk);
    // The list is emptied before it is filled again, so the size below counts this call's entries.
    // Two scales and one view for each make four, and the default data for views no longer appear,
    // as there are real ones now.
    every.clear();
    EXPECT_EQ(h.everyScaleData(every), 2);
    EXPECT_EQ(every.size(), 4U);
    // Checked in both directions for each scale: from scale to view and back to the very same
    // object. A search that fell back to default data on the way would not return to where it
    // started.
    for (KoDbHatchScaleContextData* scale : {wholeData, halfData}) {
        KoDbHatchViewContextData* view = h.viewDataOfScale(*scale);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(h.scaleDataOfView(*view), scale);
    }
    // A scale the hatch lacks has no view.
    KoDbHatchScaleContextData lacking;
    ASSERT_EQ(lacking.setContext(*quarter), Tarn::eOk);
    EXPECT_EQ(h.viewDataOfScale(lacking), nullptr);
    // A view of no scale matches only a scale data of no scale, which this hatch has none of.
    const KoDbHatchViewContextData unscaled;
    EXPECT_EQ(h.scaleDataOfView(unscaled), nullptr);
    host.setWorkingDatabase(nullptr);
}

namespace {

// Exporting a layout at a scale that no scale of the hatch has: without annotative loops nothing is found, and the
// hatch keeps its default data.
TEST(HatchAnnotation, AnExportAtAScaleTheHatchLacksFindsNothing)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId id =
        kodb::test::appendToBlock(drawing.currentSpaceId(), nestedHatch(KoDbHatch::kNormal).release());
    {
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
        ASSERT_EQ(hatch.status(), Tarn::eOk);
        const int loops = hatch->numLoops();
        // The factor 0.125 is 1:8. The hatch is not annotative and none of its loops is, so the
        // call reports that it changed nothing, and the checks below hold it to that: loops,
        // default data and lines are as before.
        EXPECT_FALSE(hatch->hatchImp()->updateBoundariesForExportLayout(0.125));
        EXPECT_EQ(hatch->numLoops(), loops);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(hatch.object());
        ASSERT_NE(pe, nullptr);
        EXPECT_NE(pe->getDefaultContextData(hatch.object(), u"KODB_ANNOTATIONSCALES", false), nullptr);
        EXPECT_EQ(pe->numContexts(hatch.object(), u"KODB_ANNOTATIONSCALES"), 0);
        EXPECT_GT(hatch->numHatchLines(), 0);
    }
    host.setWorkingDatabase(nullptr);
}

} // namespace

namespace {

// New graphics for the annotation of model space make the lines of a hatch with annotative boundaries out of date,
// whether or not the hatch is annotative itself.
TEST(HatchAnnotation, ARegenOfAnnotationMarksTheLinesOfAnnotativeBoundaries)
{
    for (const bool annotativeHatch : {false, true}) {
        SCOPED_TRACE(annotativeHatch);
        kodb::test::TestHost host;
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        const KoDbObjectId textId = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbMText);
        {
            KoDbObjectPointer<KoDbMText> text(textId, KoDb::kForWrite);
            ASSERT_EQ(KoDbAnnotativeObjectPE::of(text.object())->setAnnotative(text.object(), true), Tarn::eOk);
        }
        const KoDbObjectId id =
            kodb::test::appendToBlock(drawing.currentSpaceId(), nestedHatch(KoDbHatch::kNormal).release());
        const auto pending = [id] {
            // Opens the hatch for this one question and closes it on return, so it does not stand
            // in the way of the marking that the queue call has to do between two questions.
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            const KoDbHatchViewContextData* view = hatch->hatchImp()->currentViewData();
            return view && view->evaluatePending();
        };
        {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            KoArray<KoDbObjectId> ids;
            ids.append(textId);
            ASSERT_EQ(hatch->hatchImp()->setAssocObjIdsAt(1, ids), Tarn::eOk);
            ASSERT_TRUE(hatch->hatchImp()->hasAnnotativeBoundaries());
            if (annotativeHatch) {
                ASSERT_EQ(KoDbAnnotativeObjectPE::of(hatch.object())->setAnnotative(hatch.object(), true), Tarn::eOk);
            }
            // Asking for the number makes the lines, after which nothing is pending. Without this
            // the flag would be on from the start and the check at the end would pass for the
            // wrong reason; the assertion after the block makes sure of it.
            EXPECT_GT(hatch->numHatchLines(), 0);
        }
        ASSERT_FALSE(pending());
        // Called with no object open, since it goes through the drawing and has to open each hatch
        // it marks.
        ASSERT_EQ(kodbQueueAnnotationEntitiesForRegen(&drawing), Tarn::eOk);
        EXPECT_TRUE(pending());
        host.setWorkingDatabase(nullptr);
    }
}

} // namespace

namespace {

// The boundary objects of all loops come once each; a loop index past the last leaves the list as it came.
TEST(HatchAssociativity, BoundaryObjectsAreListedOnceAndABadLoopChangesNothing)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    const KoDbObjectId shared =
        kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId own =
        kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 10, 0)));
    const HatchPtr hatch = nestedHatch(KoDbHatch::kNormal);
    KoArray<KoDbObjectId> first;
    // One line borders both loops and the other only the second. In the second list the shared one
    // comes last, so the order of the result tells how it was put together.
    first.append(shared);
    KoArray<KoDbObjectId> second;
    second.append(own);
    second.append(shared);
    ASSERT_EQ(hatch->hatchImp()->setAssocObjIdsAt(0, first), Tarn::eOk);
    ASSERT_EQ(hatch->hatchImp()->setAssocObjIdsAt(1, second), Tarn::eOk);
    EXPECT_EQ(hatch->hatchImp()->setAssocObjIdsAt(hatch->numLoops(), first), Tarn::eInvalidIndex);
    KoArray<KoDbObjectId> ids;
    ASSERT_EQ(hatch->getAssocObjIds(ids), Tarn::eOk);
    ASSERT_EQ(ids.length(), 2);
    // The loops are gone through in turn and an id seen before is left out: the shared line from
    // loop 0, then the line of loop 1 alone. Two ids result from three entries.
    EXPECT_EQ(ids[0], shared);
    EXPECT_EQ(ids[1], own);
    for (const int bad : {-1, hatch->numLoops()})
        EXPECT_EQ(hatch->getAssocObjIdsAt(bad, ids), Tarn::eInvalidIndex) << bad;
    // The list still has the two ids from the call before. A bad index must be noticed before the
    // list is emptied.
    EXPECT_EQ(ids.length(), 2);
    // A valid index replaces what the list held: it has two entries afterwards, not four, and
    // begins with the line that loop 1 names first. The call for the whole hatch had put that line
    // second.
    ASSERT_EQ(hatch->getAssocObjIdsAt(1, ids), Tarn::eOk);
    EXPECT_EQ(ids.length(), 2);
    EXPECT_EQ(ids[0], own);
}

} // namespace

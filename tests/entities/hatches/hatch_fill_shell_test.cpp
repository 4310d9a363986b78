// Solid and gradient fills as shells of the fill tessellator's triangles.

#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/colors/color.h>

#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>

#include "entities/hatches/fill/hatch_fill.h"
#include "entities/hatches/fill/hatch_fill_shell.h"
#include "entities/hatches/hatch_imp.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Gathers the three channels in one value, so that one expectation compares them together and a
// failure shows the whole triple.
std::array<int, 3> rgb(const KoCmColor& c)
{
    return {c.red(), c.green(), c.blue()};
}

// Half the absolute cross product of two sides, with z left out. The absolute value makes the
// winding irrelevant, so pieces cut in either direction add up: (0,0), (10,0), (0,10) gives 50.
double area(const KoGePoint3d& p, const KoGePoint3d& q, const KoGePoint3d& r)
{
    return std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2.0;
}

} // namespace

TEST(HatchFillShell, ColourAtAValueRunsBetweenTheFirstTwoStopsOrBlueAndWhite)
{
    // No colours are set yet, so the first three lookups exercise the fallback pair, blue at 0 and
    // white at 1.
    KoDbHatch hatch;
    KoCmColor c;
    ASSERT_EQ(hatch.evaluateGradientColorAt(0.0f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{0, 0, 255}));
    ASSERT_EQ(hatch.evaluateGradientColorAt(1.0f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{255, 255, 255}));
    ASSERT_EQ(hatch.evaluateGradientColorAt(0.5f, c), Tarn::eOk);
    // Half of 255 is 127.5 and comes out as 127: a channel drops its fraction and is not rounded.
    EXPECT_EQ(rgb(c), (std::array<int, 3>{127, 127, 255}));
    KoCmColor stops[2];
    (void)stops[0].setRGB(10, 200, 0);
    (void)stops[1].setRGB(20, 100, 255);
    // One value per colour, in the same order as the stops and rising from 0 to 1.
    const float values[2] = {0.0f, 1.0f};
    ASSERT_EQ(hatch.setGradientColors(2, stops, values), Tarn::eOk);
    ASSERT_EQ(hatch.evaluateGradientColorAt(0.25f, c), Tarn::eOk);
    // A quarter of the way: 10 + 2.5 gives 12, 200 - 25 gives 175, and 63.75 gives 63. The last
    // one would be 64 if channels were rounded.
    EXPECT_EQ(rgb(c), (std::array<int, 3>{12, 175, 63}));
    // Values beyond the ends keep the end colours.
    ASSERT_EQ(hatch.evaluateGradientColorAt(3.0f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{20, 100, 255}));
    ASSERT_EQ(hatch.evaluateGradientColorAt(-2.0f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{10, 200, 0}));
}

TEST(HatchFillShell, SolidTrianglesKeepTheirEdgesAndFlatOnesAreDropped)
{
    KoDbHatch hatch;
    kodb::test::RecordingDraw draw;
    KoGradientTesselateCallbackData shell(*hatch.hatchImp(), draw.geometry(), draw.subEntityTraits());
    // The one triangle with a real area, 6. The next has two equal corners, and the third has its
    // middle corner 1e-7 off the line through the others, so flatness is judged with a tolerance
    // and not by an exact zero.
    shell.addTriangle(0, 0, 4, 0, 0, 3, 1, 0, 1);
    shell.addTriangle(0, 1, 0, 1, 5, 1, 1, 1, 1);
    shell.addTriangle(0, 0, 1, 1e-7, 2, 0, 1, 1, 1);
    // A face is a corner count followed by that many vertex indices, so one triangle takes four
    // entries. Four in total means that just the first of the three calls left a face.
    ASSERT_EQ(shell.faces().size(), 4u);
    EXPECT_EQ(shell.faces()[0], 3);
    // The dropped triangles leave no vertices behind either; stray ones would not show in the face
    // list.
    EXPECT_EQ(shell.vertices().size(), 3u);
    // The lists are looked at before this call because flushing hands the shell to the geometry
    // and empties them.
    shell.flush();
    EXPECT_TRUE(shell.vertices().empty());
    // Just the start of a recorded line is compared, so the test does not depend on how the
    // recorder writes out the rest of the shell.
    EXPECT_TRUE(std::any_of(draw.lines().begin(), draw.lines().end(),
                            [](const std::string& l) { return l.rfind("shell", 0) == 0; }));
}

// The colour at the centre of every piece lies within the sample limit of what its corners give, and the pieces
// still cover the triangle.
TEST(HatchFillShell, GradientTrianglesAreCutUntilTheirColoursFollowTheGradient)
{
    KoDbHatch hatch;
    ASSERT_EQ(hatch.setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"CYLINDER"), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    KoGradientTesselateCallbackData shell(*hatch.hatchImp(), draw.geometry(), draw.subEntityTraits());
    // The box maps points to the unit square in which the gradient function is evaluated. The
    // divisions by 10 further down repeat this mapping and must change with the box.
    shell.setBox(KoGePoint2d(0, 0), KoGePoint2d(10, 10));
    // Half of the box, area 50, which is the total that the pieces are measured against below.
    shell.addTriangle(0, 0, 10, 0, 0, 10, 1, 1, 1);
    const auto& faces = shell.faces();
    const auto& vertices = shell.vertices();
    // More than four entries means more than one triangle, so the curved gradient did cause a cut.
    ASSERT_GT(faces.size(), 4u);
    // Colours run parallel to the vertices, one for each, so a vertex added by a cut needs its
    // colour as well.
    ASSERT_EQ(shell.colors().size(), vertices.size());
    const kodb::GradientFunctionRef f = hatch.hatchImp()->gradientFunction();
    double covered = 0.0;
    // Steps of four hold just as long as each face is a triangle. The assertion on the count ends
    // the test before a different face could throw the indices out of step.
    for (std::size_t i = 0; i < faces.size(); i += 4) {
        ASSERT_EQ(faces[i], 3);
        const KoGePoint3d& p = vertices[faces[i + 1]];
        const KoGePoint3d& q = vertices[faces[i + 2]];
        const KoGePoint3d& r = vertices[faces[i + 3]];
        covered += area(p, q, r);
        const auto t = [&f](const KoGePoint3d& x) { return f(x.x / 10.0, x.y / 10.0); };
        // Colours blended linearly over a triangle give the mean of the corners at its centre.
        // That mean is held against the gradient's true value there; the added 1e-6 leaves room
        // for rounding.
        EXPECT_LE(
            std::fabs((t(p) + t(q) + t(r)) / 3.0 - t(KoGePoint3d((p.x + q.x + r.x) / 3, (p.y + q.y + r.y) / 3, 0))),
            0.03 + 1e-6);
    }
    // Gaps between the pieces would make the sum smaller than 50 and overlaps would make it
    // larger.
    EXPECT_NEAR(covered, 50.0, 1e-9);
    // A linear gradient is followed exactly by any triangle: it stays whole.
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"LINEAR"), Tarn::eOk);
    // A new shell starts with empty lists, so the four entries expected below can only be the one
    // uncut triangle.
    KoGradientTesselateCallbackData linear(*hatch.hatchImp(), draw.geometry(), draw.subEntityTraits());
    linear.setBox(KoGePoint2d(0, 0), KoGePoint2d(10, 10));
    linear.addTriangle(0, 0, 10, 0, 0, 10, 1, 1, 1);
    EXPECT_EQ(linear.faces().size(), 4u);
}

// A long thin triangle of a curved gradient is cut across its longest edge first.
TEST(HatchFillShell, ThinTrianglesAreSplitAtTheirLongestEdge)
{
    KoDbHatch hatch;
    ASSERT_EQ(hatch.setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"CYLINDER"), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    KoGradientTesselateCallbackData shell(*hatch.hatchImp(), draw.geometry(), draw.subEntityTraits());
    // The box is as flat as the triangle, 100 by 1, so the gradient runs over its whole range in
    // both directions.
    shell.setBox(KoGePoint2d(0, 0), KoGePoint2d(100, 1));
    // The bottom edge is 100 long and the slanted one about 100.005, so the two differ by very
    // little and the choice between them is a real one.
    shell.addTriangle(0, 0, 100, 0, 0, 1, 1, 1, 1);
    // The first vertex made after the three corners is the middle of the longest edge, (100, 0) to (0, 1).
    ASSERT_GT(shell.vertices().size(), 3u);
    // Both edges have their middle at x = 50, so y tells them apart: 0.5 on the slanted edge, 0 on
    // the bottom one.
    EXPECT_NEAR(shell.vertices()[3].x, 50.0, 1e-12);
    EXPECT_NEAR(shell.vertices()[3].y, 0.5, 1e-12);
}

namespace {

// A rectangle 4 wide and 2 high, counter-clockwise from the origin and without bulges. The flag
// alone says whether it closes; the first vertex is not repeated at the end.
KoHatchPolyline square(bool closed)
{
    KoHatchPolyline p;
    p.closed = closed;
    for (const KoGePoint2d& v : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 2), KoGePoint2d(0, 2)})
        p.vertices.append(v);
    return p;
}

// What one call gives back. The face list holds a count and then indices into the points for each
// face, and a negative count marks a hole in the face before it.
struct Faces
{
    Tarn::ErrorStatus status = Tarn::eOk;
    KoGePoint2dArray points;
    KoArray<std::int32_t> faces;
    KoArray<std::int32_t> rectangles;
};

// Runs with fixed settings and fresh output lists, so nothing from an earlier call is counted in
// the next one.
Faces facesOf(const std::vector<kodb::LoopView>& loops)
{
    Faces out;
    out.status = kodb::makeHatchFaces(loops, 0.01, 0, false, out.points, out.faces, out.rectangles);
    return out;
}

// Copies into a vector so that a whole list can be compared with a literal and printed when it
// differs.
std::vector<std::int32_t> listOf(const KoArray<std::int32_t>& list)
{
    return std::vector<std::int32_t>(list.begin(), list.end());
}

} // namespace

// A closed polyline gives its vertices; an open one leaves its last vertex out; a closed curve among other edges
// is a hole; a text box that is an island, a loop not closed and a duplicate are passed over.
TEST(HatchFillFaces, LoopsGiveFacesHolesAndRectangles)
{
    const KoHatchPolyline closed = square(true);
    const KoHatchPolyline open = square(false);
    Faces f = facesOf({{KoDbHatch::kExternal | KoDbHatch::kPolyline, &closed, nullptr}});
    ASSERT_EQ(f.status, Tarn::eOk);
    EXPECT_EQ(listOf(f.faces), (std::vector<std::int32_t>{4, 0, 1, 2, 3}));
    f = facesOf({{KoDbHatch::kExternal | KoDbHatch::kPolyline, &open, nullptr}});
    // The vertex left out is (0, 2), leaving the triangle of the first three; the flag alone makes
    // the difference from the case above.
    EXPECT_EQ(listOf(f.faces), (std::vector<std::int32_t>{3, 0, 1, 2}));

    KoHatchEdgeList circle;
    circle.append(KoDbHatch::kCirArc, new KoGeCircArc2d(KoGePoint2d(0, 0), 1));
    f = facesOf({{KoDbHatch::kExternal, nullptr, &circle}});
    ASSERT_EQ(f.status, Tarn::eOk);
    // A circle on its own is an outline, so its count is positive. How many corners it gets
    // depends on the sampling, hence a lower bound and no exact number.
    EXPECT_GT(f.faces[0], 8);

    // Three lines close a triangle and the circle follows them in the same edge list, so the hole
    // is found from the edges and not from a loop of its own.
    KoHatchEdgeList withHole;
    withHole.append(KoDbHatch::kLine, new KoGeLineSeg2d(KoGePoint2d(0, 0), KoGePoint2d(10, 0)));
    withHole.append(KoDbHatch::kLine, new KoGeLineSeg2d(KoGePoint2d(10, 0), KoGePoint2d(5, 8)));
    withHole.append(KoDbHatch::kLine, new KoGeLineSeg2d(KoGePoint2d(5, 8), KoGePoint2d(0, 0)));
    withHole.append(KoDbHatch::kCirArc, new KoGeCircArc2d(KoGePoint2d(5, 3), 1));
    f = facesOf({{KoDbHatch::kExternal, nullptr, &withHole}});
    ASSERT_EQ(f.status, Tarn::eOk);
    ASSERT_EQ(f.faces[0], 3);
    EXPECT_TRUE(f.points[2].isEqualTo(KoGePoint2d(5, 8)));
    // The triangle takes entries 0 to 3, so entry 4 is the count of the next face. It is negative
    // because that face is a hole, and below -8 because the circle has more than eight corners.
    EXPECT_LT(f.faces[4], -8);

    KoHatchEdgeList box;
    for (int i = 0; i < 4; ++i) {
        const KoGePoint2d corners[4] = {{1, 1}, {2, 1}, {2, 1.5}, {1, 1.5}};
        box.append(KoDbHatch::kLine, new KoGeLineSeg2d(corners[i], corners[(i + 1) % 4]));
    }
    // Six loops go in and two come out, the first polyline and the plain text box. A loop flagged
    // kDoesNotSupportScale is passed over like the island, the unclosed one and the duplicate.
    f = facesOf({{KoDbHatch::kExternal | KoDbHatch::kPolyline, &closed, nullptr},
                 {KoDbHatch::kTextbox, nullptr, &box},
                 {KoDbHatch::kTextbox | KoDbHatch::kTextIsland, nullptr, &box},
                 {KoDbHatch::kNotClosed | KoDbHatch::kPolyline, &closed, nullptr},
                 {KoDbHatch::kDuplicate | KoDbHatch::kPolyline, &closed, nullptr},
                 {KoDbHatch::kDoesNotSupportScale | KoDbHatch::kPolyline, &closed, nullptr}});
    ASSERT_EQ(f.status, Tarn::eOk);
    // Four points from each of the two loops kept; a third loop let through would show here.
    EXPECT_EQ(f.points.length(), 8);
    // The text box is reported by its position, 1, after the outer polyline at 0.
    EXPECT_EQ(listOf(f.rectangles), (std::vector<std::int32_t>{1}));

    // Closed, but both vertices coincide, so no face can be made of it. That is told apart from
    // having been given no loops at all.
    KoHatchPolyline dot;
    dot.closed = true;
    dot.vertices.append(KoGePoint2d(1, 1));
    dot.vertices.append(KoGePoint2d(1, 1));
    EXPECT_EQ(facesOf({{KoDbHatch::kExternal | KoDbHatch::kPolyline, &dot, nullptr}}).status, Tarn::eAmbiguousOutput);
    EXPECT_EQ(facesOf({}).status, Tarn::eInvalidInput);
}

// A loop's box: a polyline's with its bulges exactly; a full circle's from its quarter points, an arc's from five
// points a quarter of its angle apart, a line's from its ends; a loop without points has none.
TEST(HatchLoopExtents, LoopsAreBoxedByTheirPointsAtZeroHeight)
{
    // A failed assertion leaves just this lambda, so an invalid box is not read and the remaining
    // shapes are still checked. The name tells which one failed.
    const auto expectBox = [](const KoDbExtents& box, KoGePoint3d low, KoGePoint3d high, const char* name) {
        ASSERT_TRUE(box.isValid()) << name;
        EXPECT_TRUE(box.minPoint().isEqualTo(low)) << name;
        EXPECT_TRUE(box.maxPoint().isEqualTo(high)) << name;
    };
    KoHatchEdgeList circle;
    circle.append(KoDbHatch::kCirArc, new KoGeCircArc2d(KoGePoint2d(0, 0), 1.0));
    expectBox(kodb::getLoopExtents({0, nullptr, &circle}), KoGePoint3d(-1, -1, 0), KoGePoint3d(1, 1, 0), "circle");
    KoHatchEdgeList quarter;
    // From (1, 0) to (0, 1). The box stops at 0 on the low side, where that of the full circle
    // would reach -1. The two edges do not close, and the box does not need them to.
    quarter.append(KoDbHatch::kCirArc, new KoGeCircArc2d(KoGePoint2d(0, 0), 1.0, 0.0, std::numbers::pi / 2));
    quarter.append(KoDbHatch::kLine, new KoGeLineSeg2d(KoGePoint2d(0, 1), KoGePoint2d(0, 0)));
    expectBox(kodb::getLoopExtents({0, nullptr, &quarter}), KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0), "quarter");
    // A half circle bulging below the square's bottom edge.
    KoHatchPolyline bulged = square(true);
    // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle. On the bottom
    // edge, 4 long, its radius is 2, and it reaches down to y = -2.
    bulged.bulges.append(1.0);
    // The list holds one bulge per vertex; the other three sides stay straight.
    for (int i = 1; i < bulged.vertices.length(); ++i)
        bulged.bulges.append(0.0);
    expectBox(kodb::getLoopExtents({KoDbHatch::kPolyline, &bulged, nullptr}), KoGePoint3d(0, -2, 0),
              KoGePoint3d(4, 2, 0), "bulged polyline");
    EXPECT_FALSE(kodb::getLoopExtents({0, nullptr, nullptr}).isValid());
}

// A host that breaks in through globals that allow it stops the faces where they are; globals that do not allow it
// let them all be made.
TEST(HatchFillFaces, TheHostMayBreakInWhereTheGlobalsAllowIt)
{
    kodb::test::TestHost host;
    // The break is already pending before the first call, so the allowed run stops at its first
    // chance.
    host.requestBreak();
    const KoHatchPolyline closed = square(true);
    const std::vector<kodb::LoopView> loops = {{KoDbHatch::kExternal | KoDbHatch::kPolyline, &closed, nullptr},
                                               {KoDbHatch::kPolyline, &closed, nullptr}};
    KoDbGlobals globals;
    for (const bool allowed : {false, true}) {
        // One word carries both directions: the caller sets the bit that allows a break, and the
        // interrupted bit comes back in the same word.
        std::uint32_t word = allowed ? static_cast<std::uint32_t>(KoDbGlobals::kInterruptsAllowed) : 0u;
        globals.setInterruptWord(&word);
        KoGePoint2dArray points;
        KoArray<std::int32_t> faces, rectangles;
        // The status is eOk in both runs, so a caller learns of a break from the word and not from
        // the result.
        ASSERT_EQ(kodb::makeHatchFaces(loops, 0.01, 0, false, points, faces, rectangles, &globals), Tarn::eOk);
        // Two faces of five entries each make 10 and their corners 8. Stopped, one point had been
        // taken in and no face finished.
        EXPECT_EQ(faces.length(), allowed ? 0 : 10) << allowed;
        EXPECT_EQ(points.length(), allowed ? 1 : 8) << allowed;
        EXPECT_EQ((word & KoDbGlobals::kInterrupted) != 0, allowed);
        // The globals hold the address of a local of this pass, which must be let go before it
        // goes out of scope.
        globals.setInterruptWord(nullptr);
    }
}

TEST(HatchFillFaces, AGradientIsLaidOverItsTurnedOrSquaredBox)
{
    struct Case
    {
        double angle;
        bool radial;
        KoGePoint2d min, max;
    };
    const double half = 3.141592653589793 / 2.0;
    // Straight gradients keep the 4 by 2 box at 0 and at 90 degrees. The radial one is squared to
    // the longer side about the centre (2, 1), so y runs from -1 to 3.
    for (const Case& c :
         {Case{0.0, false, {0, 0}, {4, 2}}, Case{half, false, {0, 0}, {4, 2}}, Case{0.0, true, {0, -1}, {4, 3}}}) {
        // Both corners are read and written by the call, so each case starts again from the same
        // box.
        KoGePoint2d min(0, 0), max(4, 2);
        kodb::gradientBox(static_cast<float>(std::cos(c.angle)), static_cast<float>(std::sin(c.angle)), c.radial, min,
                          max);
        // The direction passes through floats, so the corners are compared with an explicit
        // tolerance.
        EXPECT_TRUE(min.isEqualTo(c.min, KoGeTol(1e-6, 1e-6))) << c.angle << c.radial << " " << min.x << "," << min.y;
        EXPECT_TRUE(max.isEqualTo(c.max, KoGeTol(1e-6, 1e-6))) << c.angle << c.radial << " " << max.x << "," << max.y;
    }
}

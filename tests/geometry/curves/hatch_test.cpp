/*
 * Cuts small sets of plane curves, whose hits can be worked out by hand, with the parallel lines
 * of a KoGeHatch. A test fills a vector of owned curves, turns it into a list of plain pointers
 * with view, and builds the hatch from an origin, a direction, a spacing and that list. It then
 * reads single lines by index through lineOf. The expected values rely on the hits being sorted
 * along the line direction and on curves being numbered by their place in the list.
 */
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/hatch.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// The hits on one hatch line, as parallel arrays: entry i of points, codes and curves describes
// the same hit, so one index is used for the three.
struct Line
{
    KoGePoint2dArray points;
    KoGeIntArray codes;
    KoGeIntArray curves;
};

// Tests assert points.length() before reading fixed entries, since a wrong hit count would
// otherwise put the index past the end.
Line lineOf(const KoGeHatch& hatch, int index)
{
    Line line;
    hatch.getLine(index, line.points, line.codes, line.curves);
    return line;
}

// The result only borrows the curves: the vector passed in must stay alive and unchanged while the
// list is in use.
KoArray<const KoGeCurve2d*> view(const std::vector<std::unique_ptr<KoGeCurve2d>>& curves)
{
    KoArray<const KoGeCurve2d*> out;
    for (const auto& c : curves)
        out.append(c.get());
    return out;
}

// Edges run anticlockwise from the origin, and the tests rely on their order: 0 bottom, 1 right, 2
// top, 3 left. The % 4 joins the last corner back to the first.
std::vector<std::unique_ptr<KoGeCurve2d>> square(double size)
{
    std::vector<std::unique_ptr<KoGeCurve2d>> c;
    const KoGePoint2d p[4] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    for (int i = 0; i < 4; ++i)
        c.push_back(std::make_unique<KoGeLineSeg2d>(p[i], p[(i + 1) % 4]));
    return c;
}

TEST(Hatch, HorizontalLinesCrossASquareAndACircleInOrder)
{
    auto curves = square(10);
    // Appended after the four edges, so the circle is curve 4.
    curves.push_back(std::make_unique<KoGeCircArc2d>(KoGePoint2d(5, 5), 2.0));
    const auto list = view(curves);
    KoGeHatch hatch(KoGePoint2d(0, 0), KoGeVector2d(1, 0), 1.0, list);
    ASSERT_TRUE(hatch.isValid());
    int lo = 0, hi = 0;
    ASSERT_EQ(hatch.getIndexRange(lo, hi), 1);
    // The normal is the direction turned clockwise: line k lies at y = -k.
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 0);
    const Line mid = lineOf(hatch, -5); // y = 5 through the centre
    ASSERT_EQ(mid.points.length(), 4);
    // The left edge is hit at 0, the circle at 5 - 2 = 3 and 5 + 2 = 7, the right edge at 10.
    // These are hits inside the curves, for which crossingClass gives 3.
    const double xs[4] = {0, 3, 7, 10};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(mid.points[i].x, xs[i]);
        EXPECT_DOUBLE_EQ(mid.points[i].y, 5.0);
        EXPECT_EQ(KoGeHatch::crossingClass(mid.codes[i]), 3);
    }
    EXPECT_EQ(mid.curves[0], 3);
    EXPECT_EQ(mid.curves[1], 4);
    EXPECT_EQ(mid.curves[3], 1);
    // y = 7 touches the circle at its top: a pair of touch codes at (5, 7).
    const Line top = lineOf(hatch, -7);
    ASSERT_EQ(top.points.length(), 4);
    EXPECT_EQ(top.codes[1], KoGeHatch::kTouchBegin);
    EXPECT_EQ(top.codes[2], KoGeHatch::kTouchEnd);
    EXPECT_NEAR(top.points[1].x, 5.0, 1e-12);
}

TEST(Hatch, LinesThroughCornersAndAlongEdgesGiveEndCodes)
{
    const auto curves = square(4);
    const auto list = view(curves);
    const KoGeHatch hatch(KoGePoint2d(0, 0), KoGeVector2d(1, 0), 1.0, list);
    // y = 0 runs along the bottom edge: the sides end on it, the edge runs along it.
    const Line bottom = lineOf(hatch, 0);
    ASSERT_EQ(bottom.points.length(), 4);
    // The square lies above y = 0, on the negative side of the line (the normal points down).
    const int expected[4] = {KoGeHatch::kAlongBegin, KoGeHatch::kEndBelow, KoGeHatch::kAlongEnd,
                             KoGeHatch::kStartBelow};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bottom.codes[i], expected[i]) << i;
    // Diagonal lines pass the corners (0, 0) and (4, 4) exactly.
    const KoGeHatch diagonal(KoGePoint2d(0, 0), KoGeVector2d(1, 1), std::sqrt(2.0), list);
    const Line through = lineOf(diagonal, 0);
    ASSERT_EQ(through.points.length(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(KoGeHatch::crossingClass(through.codes[i]), 3);
    EXPECT_TRUE(through.points[0].isEqualTo(KoGePoint2d(0, 0)));
    EXPECT_TRUE(through.points[3].isEqualTo(KoGePoint2d(4, 4)));
}

TEST(Hatch, ArcsEllipsesAndSplinesAreCutExactly)
{
    std::vector<std::unique_ptr<KoGeCurve2d>> curves;
    // A clockwise half circle, an elliptical arc and a cubic spline.
    curves.push_back(std::make_unique<KoGeCircArc2d>(KoGePoint2d(0, 0), 2.0, 0.0, kPi, KoGeVector2d(1, 0), true));
    curves.push_back(std::make_unique<KoGeEllipArc2d>(KoGePoint2d(10, 0), KoGeVector2d(1, 0), KoGeVector2d(0, 1), 4.0,
                                                      2.0, 0.0, kPi));
    KoGePoint2dArray control;
    // These control heights give y(t) = 3(2t - 1)^3, which rises from -3 to 3 without turning
    // back, so a horizontal line between them meets the spline once.
    for (const KoGePoint2d& p : {KoGePoint2d(20, -3), KoGePoint2d(21, 3), KoGePoint2d(23, -3), KoGePoint2d(24, 3)})
        control.append(p);
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    curves.push_back(std::make_unique<KoGeNurbCurve2d>(3, KoGeKnotVector(8, knots), control));
    const auto list = view(curves);
    // Line k lies at y = -1 - k / 2, so index -4 gives y = 1.
    const KoGeHatch hatch(KoGePoint2d(0, -1), KoGeVector2d(1, 0), 0.5, list);
    const Line line = lineOf(hatch, 0); // y = -1
    // The clockwise half circle runs below the x axis; the upper half of the ellipse does not reach y = -1.
    ASSERT_EQ(line.points.length(), 3);
    EXPECT_NEAR(line.points[0].x, -std::sqrt(3.0), 1e-14);
    EXPECT_NEAR(line.points[1].x, std::sqrt(3.0), 1e-14);
    EXPECT_EQ(line.curves[2], 2);
    EXPECT_DOUBLE_EQ(line.points[2].y, -1.0);
    EXPECT_NEAR(curves[2]->distanceTo(line.points[2]), 0.0, 1e-12);
    const Line upper = lineOf(hatch, -4); // y = 1
    int onEllipse = 0;
    for (int i = 0; i < upper.points.length(); ++i)
        if (upper.curves[i] == 1) {
            ++onEllipse;
            // At y = 1 the half-height 2 gives a sine of 0.5 and a cosine of sqrt(0.75), so the
            // hits lie 4 * sqrt(0.75), about 3.46, either side of x = 10.
            EXPECT_NEAR(std::fabs(upper.points[i].x - 10.0), 4.0 * std::sqrt(0.75), 1e-13);
        }
    EXPECT_EQ(onEllipse, 2);
}

TEST(Hatch, HugeCurvesKeepTheirAccuracy)
{
    std::vector<std::unique_ptr<KoGeCurve2d>> curves;
    KoGePoint2dArray control;
    // The curve is a straight line through the origin, 2e50 wide and only 2 high. A parameter
    // error of 1e-16 would shift x by about 2e34 but y by only 2e-16, which is why x is compared
    // exactly and y within 1e-15.
    control.append(KoGePoint2d(-1e50, -1.0));
    control.append(KoGePoint2d(1e50, 1.0));
    const double knots[] = {0, 0, 1, 1};
    curves.push_back(std::make_unique<KoGeNurbCurve2d>(1, KoGeKnotVector(4, knots), control));
    const auto list = view(curves);
    const KoGeHatch hatch(KoGePoint2d(0, 0), KoGeVector2d(0, 1), 1.0, list); // vertical lines x = k
    const Line line = lineOf(hatch, 0);
    ASSERT_EQ(line.points.length(), 1);
    EXPECT_EQ(line.points[0].x, 0.0);
    EXPECT_NEAR(line.points[0].y, 0.0, 1e-15);
}

TEST(Hatch, RefusesZeroSpacing)
{
    const auto curves = square(1);
    const auto list = view(curves);
    // A zero spacing gives no distinct lines, so the hatch must report itself invalid and its
    // index range must come back with 0 instead of 1.
    KoGeHatch hatch(KoGePoint2d(0, 0), KoGeVector2d(1, 0), 0.0, list);
    EXPECT_FALSE(hatch.isValid());
    int lo = 0, hi = 0;
    EXPECT_EQ(hatch.getIndexRange(lo, hi), 0);
}

} // namespace

/*
 * Intersects pairs of 3D curves, or one curve with itself, through KoGeCurveCurveInt3d and
 * compares the outcome with hand-worked positions or with a brute-force search. The constructor
 * takes the curves and, optionally, a direction along which they are seen; the results are then
 * read from the object. Isolated points, with their parameters and tangential flags, are counted
 * apart from overlaps, which are parameter ranges on both curves. Parameters come back in the
 * order in which the curves were passed.
 */
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/curve_curve_int3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(CurveCurveInt, LineThroughAndAlongACircle)
{
    const KoGeCircArc3d circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0);
    const KoGeLineSeg3d through(KoGePoint3d(-5, 1, 0), KoGePoint3d(5, 1, 0));
    const KoGeCurveCurveInt3d crossing(through, circle);
    ASSERT_EQ(crossing.numIntPoints(), 2);
    for (int i = 0; i < 2; ++i) {
        // At y = 1 on radius 2, x is plus or minus sqrt(4 - 1). The absolute value leaves open
        // which of the two points comes first.
        EXPECT_NEAR(std::abs(crossing.intPoint(i).x), std::sqrt(3.0), 1e-12);
        EXPECT_FALSE(crossing.isTangential(i));
    }
    // A tangent line gives exactly one point, marked tangential; so does a circle touching from inside.
    const KoGeLineSeg3d touching(KoGePoint3d(-5, 2, 0), KoGePoint3d(5, 2, 0));
    const KoGeCurveCurveInt3d tangent(touching, circle);
    ASSERT_EQ(tangent.numIntPoints(), 1);
    EXPECT_TRUE(tangent.isTangential(0));
    EXPECT_TRUE(tangent.intPoint(0).isEqualTo(KoGePoint3d(0, 2, 0), KoGeTol(1e-9, 1e-9)));
    // Near a tangent point the two curves run very close together for a stretch; this must still
    // count as one point and not as a short overlap.
    EXPECT_EQ(tangent.overlapCount(), 0);
    // The centres are 0.5 apart, which equals 2.0 - 1.5, so the circles meet only at (2, 0, 0).
    const KoGeCircArc3d inner(KoGePoint3d(0.5, 0, 0), KoGeVector3d::kZAxis, 1.5);
    const KoGeCurveCurveInt3d inside(inner, circle);
    ASSERT_EQ(inside.numIntPoints(), 1);
    EXPECT_TRUE(inside.isTangential(0));
    // A spline touching a line is settled to the touching point, not only to where the gap closes.
    KoGePoint3dArray fit;
    fit.append(KoGePoint3d(-2, 4, 0));
    fit.append(KoGePoint3d(0, 0, 0));
    fit.append(KoGePoint3d(2, 4, 0));
    const KoGeNurbCurve3d parabola(fit, KoGeVector3d(1, -2, 0), KoGeVector3d(1, 2, 0));
    const KoGeLineSeg3d floor(KoGePoint3d(-3, 0, 0), KoGePoint3d(3, 0, 0));
    const KoGeCurveCurveInt3d touch(parabola, floor);
    ASSERT_EQ(touch.numIntPoints(), 1);
    EXPECT_TRUE(touch.isTangential(0));
    // The reference is the spline's own point nearest to a spot below the floor, so the test need
    // not assume where the lowest point lies. The tolerance is wide because a gap that grows with
    // the square of x hardly changes near the touch: 1e-7 in x alters it by about 1e-14.
    EXPECT_NEAR(touch.intPoint(0).x, parabola.closestPointTo(KoGePoint3d(0, -1, 0)).x, 1e-7);
    // Seen along Z a line above the circle still crosses it.
    const KoGeLineSeg3d above(KoGePoint3d(-5, 0, 3), KoGePoint3d(5, 0, 3));
    EXPECT_EQ(KoGeCurveCurveInt3d(above, circle).numIntPoints(), 0);
    // The line passes 3 above the circle, so there is no hit in space, while the view along Z
    // drops the height and leaves the hits at x = -2 and x = 2.
    EXPECT_EQ(KoGeCurveCurveInt3d(above, circle, KoGeVector3d::kZAxis).numIntPoints(), 2);
}

TEST(CurveCurveInt, StraightCurvesAndCircles)
{
    const KoGeLineSeg3d a(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0));
    // Runs against the direction of a. The shared stretch is x from 2 to 4, which is 0.5 to 1 on
    // a, and also 0.5 to 1 here, since x = 6 - 4t.
    const KoGeLineSeg3d along(KoGePoint3d(6, 0, 0), KoGePoint3d(2, 0, 0));
    const KoGeCurveCurveInt3d colinear(a, along);
    ASSERT_EQ(colinear.overlapCount(), 1);
    KoGeInterval r1, r2;
    ASSERT_TRUE(colinear.getOverlapRanges(0, r1, r2));
    EXPECT_NEAR(r1.lowerBound(), 0.5, 1e-15);
    EXPECT_NEAR(r2.upperBound(), 1.0, 1e-15);
    // Passes over a at x = 1 with a gap of 1 in z, so it meets a only when seen along Z.
    const KoGeLineSeg3d skew(KoGePoint3d(1, -1, 1), KoGePoint3d(1, 1, 1));
    EXPECT_EQ(KoGeCurveCurveInt3d(a, skew).numIntPoints(), 0);
    EXPECT_EQ(KoGeCurveCurveInt3d(a, skew, KoGeVector3d::kZAxis).numIntPoints(), 1);
    const KoGeLine3d piercing(KoGePoint3d(1, 0, -3), KoGeVector3d(0, 0, 1));
    const KoGeCircArc3d circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    const KoGeCurveCurveInt3d pierced(piercing, circle);
    ASSERT_EQ(pierced.numIntPoints(), 1);
    double t = 0, s = 0;
    ASSERT_TRUE(pierced.getIntParams(0, t, s));
    // The line starts at z = -3 with a direction of length 1, so it reaches the circle's plane at
    // (1, 0, 0) after t = 3.
    EXPECT_NEAR(t, 3.0, 1e-15);
    const KoGeCircArc3d other(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, 1.0);
    const KoGeCurveCurveInt3d two(circle, other);
    ASSERT_EQ(two.numIntPoints(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(two.intPoint(i).distanceTo(KoGePoint3d(1, 0, 0)) * two.intPoint(i).distanceTo(KoGePoint3d(0, 1, 0)),
                    0.0, 1e-15);
    // The radii 1 and 2 add up to the centre distance 3, so the circles touch from outside.
    const KoGeCircArc3d outside(KoGePoint3d(3, 0, 0), KoGeVector3d::kZAxis, 2.0);
    const KoGeCurveCurveInt3d touching(circle, outside);
    ASSERT_EQ(touching.numIntPoints(), 1);
    EXPECT_TRUE(touching.isTangential(0));
}

TEST(CurveCurveInt, UnboundedLineThroughASmallSpline)
{
    KoGePoint3dArray fit;
    fit.append(KoGePoint3d(0, 0, 0));
    fit.append(KoGePoint3d(1e-3, 2e-3, 0));
    fit.append(KoGePoint3d(2e-3, 0, 0));
    const KoGeNurbCurve3d spline(fit);
    // The line has no ends while the spline is only 2e-3 wide, so a search spread over the line's
    // length could step over it. At half the peak height the spline is met once going up and once
    // coming down.
    const KoGeLine3d line(KoGePoint3d(0, 1e-3, 0), KoGeVector3d(1, 0, 0));
    const KoGeCurveCurveInt3d crossing(line, spline);
    ASSERT_EQ(crossing.numIntPoints(), 2);
    for (int i = 0; i < 2; ++i) {
        double t = 0, s = 0;
        ASSERT_TRUE(crossing.getIntParams(i, t, s));
        // The spline was passed second, so its parameter is s.
        EXPECT_NEAR(spline.evalPoint(s).y, 1e-3, 1e-12);
    }
}

TEST(CurveCurveInt, CoincidentArcsOverlap)
{
    // Both arcs lie on the same unit circle with the same reference axis, so their parameters are
    // the same angles: 0 to 2 and 1 to 3 share 1 to 2. The shared stretch must appear as one
    // overlap, with its ends not repeated as points.
    const KoGeCircArc3d a(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 1.0, 0.0, 2.0);
    const KoGeCircArc3d b(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 1.0, 1.0, 3.0);
    const KoGeCurveCurveInt3d both(a, b);
    EXPECT_EQ(both.numIntPoints(), 0);
    ASSERT_EQ(both.overlapCount(), 1);
    KoGeInterval r1, r2;
    ASSERT_TRUE(both.getOverlapRanges(0, r1, r2));
    EXPECT_NEAR(r1.lowerBound(), 1.0, 1e-9);
    EXPECT_NEAR(r1.upperBound(), 2.0, 1e-9);
}

TEST(CurveCurveInt, SelfCrossingOfAFigureEight)
{
    KoGePoint3dArray points;
    // The 17 points cover a full turn in steps of pi / 8. The curve is at the origin for i = 0, 8
    // and 16, so the place where it closes coincides with the real crossing, yet only one point
    // may be reported.
    for (int i = 0; i <= 16; ++i) {
        const double a = i * 3.141592653589793 / 8;
        points.append(KoGePoint3d(std::sin(a), std::sin(a) * std::cos(a), 0));
    }
    const KoGeNurbCurve3d eight(points);
    const KoGeCurveCurveInt3d self(eight);
    ASSERT_EQ(self.numIntPoints(), 1);
    EXPECT_NEAR(self.intPoint(0).distanceTo(KoGePoint3d::kOrigin), 0.0, 1e-9);
}

// Every reported point lies on both curves, and every crossing of fine polylines is reported, near and far.
TEST(CurveCurveInt, RandomPlanarCurvesAgainstPolylines)
{
    // The fixed seed repeats the engine's sequence on each run. The curves share this one
    // generator, so adding, removing or reordering a draw changes the curves that follow.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (double scale : {1.0, 1e-3, 1e3}) {
        // Only the largest scale is moved away from the origin, where the coordinates have fewer
        // digits left for the shape itself.
        const KoGeVector3d shift = scale > 1.0 ? KoGeVector3d(1e6, 1e6, 0) : KoGeVector3d();
        for (int round = 0; round < 6; ++round) {
            auto point = [&] { return KoGePoint3d(unit(random), unit(random), 0) * scale + shift; };
            KoGePoint3dArray fit;
            for (int i = 0; i < 6; ++i)
                fit.append(point());
            const KoGeNurbCurve3d spline(fit);
            const KoGeEllipArc3d ellipse(point(), KoGeVector3d(1, unit(random), 0), KoGeVector3d::kYAxis, scale * 0.8,
                                         scale * 0.3);
            const KoGeCurveCurveInt3d crossings(spline, ellipse);
            // Rounding grows with the size of the coordinates, so the shift counts too: at scale
            // 1e3 the limit is about 1.4e-3, at scale 1e-3 it is 1e-12.
            const double size = scale + shift.length();
            for (int i = 0; i < crossings.numIntPoints(); ++i) {
                double t = 0, s = 0;
                ASSERT_TRUE(crossings.getIntParams(i, t, s));
                EXPECT_LE(spline.evalPoint(t).distanceTo(ellipse.evalPoint(s)), 1e-9 * size);
                EXPECT_FALSE(std::isnan(t) || std::isnan(s));
            }
            // Crossings of the dense polylines.
            KoGePoint3dArray p, q;
            // With 1000 samples on both curves the double loop tests about a million pairs of
            // chords per round, so raising the count gets costly quickly.
            spline.getSamplePoints(1000, p);
            ellipse.getSamplePoints(1000, q);
            for (int i = 0; i + 1 < p.length(); ++i) {
                for (int j = 0; j + 1 < q.length(); ++j) {
                    const KoGeVector3d d1 = p[i + 1] - p[i], d2 = q[j + 1] - q[j], r = q[j] - p[i];
                    const double den = d1.x * d2.y - d1.y * d2.x;
                    // Parallel or zero-length chords have no single crossing, and the division
                    // below would fail on them.
                    if (den == 0.0)
                        continue;
                    // Solves p[i] + d1 * u = q[j] + d2 * v by cross products. With d1 = (2, 0), d2
                    // = (0, 2) and r = (1, -1), den is 4 and both u and v are 0.5, the middle of
                    // both chords.
                    const double u = (r.x * d2.y - r.y * d2.x) / den, v = (r.x * d1.y - r.y * d1.x) / den;
                    // The ends count as hits, so a crossing at a joint may be found for two
                    // chords. That does no harm, as several chord crossings may match the same
                    // reported point.
                    if (u < 0 || u > 1 || v < 0 || v > 1)
                        continue;
                    const KoGePoint3d x = p[i] + d1 * u;
                    bool reported = false;
                    for (int k = 0; k < crossings.numIntPoints(); ++k)
                        reported = reported || crossings.intPoint(k).distanceTo(x) <= 1e-2 * scale;
                    EXPECT_TRUE(reported) << "missed a crossing near " << x.x << ", " << x.y;
                }
            }
        }
    }
}

// A curve without extent, passed in a pair or alone, must give an error status; for the pair, the
// point count must also be zero.
TEST(CurveCurveInt, PointSizedCurvesAreRefused)
{
    const KoGeLineSeg3d dot(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 0));
    const KoGeCircArc3d circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    const KoGeCurveCurveInt3d none(dot, circle);
    EXPECT_EQ(none.status(), Tarn::eDegenerateGeometry);
    EXPECT_EQ(none.numIntPoints(), 0);
    const KoGeCircArc3d zero(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 0.0);
    EXPECT_EQ(KoGeCurveCurveInt3d(zero).status(), Tarn::eDegenerateGeometry);
}

} // namespace

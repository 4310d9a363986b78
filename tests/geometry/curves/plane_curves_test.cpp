/*
 * Checks the plane curves against shapes whose answers can be worked out by hand: arcs and their
 * signed area, crossings of segments, lines and circles, and splines and transforms. Each test
 * builds its own curves and shares no state with the others. Results pass through isEqualTo or an
 * explicit tolerance, since angles and square roots are rounded.
 */
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/linear/matrix2d.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

TEST(PlaneCurves, ClockwiseArcRunsTheOtherWay)
{
    // The clockwise quarter turn about (1, 1) runs from (3, 1) down to (1, -1); counter-clockwise
    // it would end at (1, 3).
    const KoGeCircArc2d arc(KoGePoint2d(1, 1), 2.0, 0.0, kPi / 2, KoGeVector2d(1, 0), true);
    EXPECT_TRUE(arc.isClockWise());
    EXPECT_TRUE(arc.endPoint().isEqualTo(KoGePoint2d(1, -1)));
    double area = 0.0;
    ASSERT_EQ(arc.area(arc.startAng(), arc.endAng(), area), Tarn::eOk);
    // Sector pi * 2 * 2 / 4 = pi, triangle 2 * 2 / 2 = 2.
    EXPECT_NEAR(area, -(kPi - 2.0), 1e-9); // a quarter disc less its triangle, clockwise
    KoGeCircArc2d bulge;
    // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle, here passing
    // below its chord.
    ASSERT_EQ(bulge.setFromBulge(KoGePoint2d(0, 0), KoGePoint2d(2, 0), 1.0), Tarn::eOk);
    EXPECT_FALSE(bulge.isClockWise());
    EXPECT_TRUE(bulge.evalPoint(0.5 * (bulge.startAng() + bulge.endAng())).isEqualTo(KoGePoint2d(1, -1)));
}

TEST(PlaneCurves, SegmentsAndLinesMeet)
{
    const KoGeLineSeg2d a(KoGePoint2d(0, 0), KoGePoint2d(4, 4)), b(KoGePoint2d(0, 4), KoGePoint2d(4, 0));
    KoGePoint2d point;
    ASSERT_TRUE(a.intersectWith(b, point));
    EXPECT_TRUE(point.isEqualTo(KoGePoint2d(2, 2)));
    const KoGeLineSeg2d shortOne(KoGePoint2d(0, 4), KoGePoint2d(1, 3));
    // The carrier lines still cross at (2, 2), but this segment stops at (1, 3).
    EXPECT_FALSE(a.intersectWith(shortOne, point));
    KoGeLine2d bisector;
    a.getBisector(bisector);
    EXPECT_TRUE(bisector.isOn(KoGePoint2d(0, 4)));
    const KoGeCircArc2d circle(KoGePoint2d(0, 0), 1.0);
    KoGePoint2dArray points;
    KoGeLineSeg2d(KoGePoint2d(-2, 0), KoGePoint2d(2, 0)).intersectWith(circle, points);
    EXPECT_EQ(points.length(), 2);
}

TEST(PlaneCurves, NurbsAndTransforms)
{
    KoGePoint2dArray fit;
    fit.append(KoGePoint2d(0, 0));
    fit.append(KoGePoint2d(1, 2));
    fit.append(KoGePoint2d(3, 1));
    KoGeNurbCurve2d curve(fit);
    ASSERT_TRUE(curve.isValid());
    EXPECT_NEAR(curve.distanceTo(KoGePoint2d(1, 2)), 0.0, 1e-12);
    const KoGeNurbCurve2d exact(KoGeCircArc2d(KoGePoint2d(0, 0), 3.0, 0.0, kPi));
    EXPECT_NEAR(exact.evalPoint(1.0).asVector().length(), 3.0, 1e-12);
    KoGeCircArc2d circle(KoGePoint2d(1, 0), 1.0);
    // Scaling is about the origin, so the centre moves as well as the radius growing.
    EXPECT_EQ(circle.transformBy(KoGeMatrix2d::scaling(2.0)), Tarn::eOk);
    EXPECT_NEAR(circle.radius(), 2.0, 1e-15);
    EXPECT_TRUE(circle.center().isEqualTo(KoGePoint2d(2, 0)));
}

} // namespace

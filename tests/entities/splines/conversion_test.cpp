/*
 * Checks the conversions between curves, splines and the forms that hatches and the modeler take.
 * Most tests build a curve in memory, outside any drawing, call one conversion function and
 * compare end points, counts or types. The functions hand back new objects by raw pointer, and the
 * tests put them into a unique_ptr at once. The last test also switches the modeler off for one
 * call and then restores its state.
 */
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point2d.h>

#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/curve_to_spline.h"
#include "entities/splines/modeler_bridge.h"
#include "entities/splines/spline_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>

TEST(SplineConversion, AnEllipticalArcKeepsItsEnds)
{
    KoDbEllipse arc;
    // The arc covers only part of the ellipse, so its two ends differ and a spline that ran the
    // other way would fail both comparisons.
    ASSERT_EQ(arc.setParameters(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5, 0.3, 2.5),
              Tarn::eOk);
    KoDbSpline* made = nullptr;
    ASSERT_EQ(kodb::curveToSpline(&arc, made), Tarn::eOk);
    const std::unique_ptr<KoDbSpline> spline(made);
    ASSERT_NE(spline, nullptr);
    KoGePoint3d a;
    KoGePoint3d b;
    ASSERT_EQ(arc.getStartPoint(a), Tarn::eOk);
    ASSERT_EQ(spline->getStartPoint(b), Tarn::eOk);
    EXPECT_LT(a.distanceTo(b), 1e-9);
    ASSERT_EQ(arc.getEndPoint(a), Tarn::eOk);
    ASSERT_EQ(spline->getEndPoint(b), Tarn::eOk);
    EXPECT_LT(a.distanceTo(b), 1e-9);
}

TEST(SplineConversion, AClosedListIsClosedOnce)
{
    // Expects eOk in every case, also when no spline comes out, so callers have to test the
    // pointer as well.
    const auto through = [](bool closed, const KoGePoint3dArray& points) {
        KoDbSpline* spline = nullptr;
        EXPECT_EQ(kodb::splineThroughPoints(closed, points, spline), Tarn::eOk);
        return std::unique_ptr<KoDbSpline>(spline);
    };
    KoGePoint3dArray open;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0)})
        open.append(p);
    const std::unique_ptr<KoDbSpline> closing = through(true, open);
    ASSERT_NE(closing, nullptr);
    // The three points don't end where they began, so closing adds the first one again: 3 + 1 = 4
    // control points.
    EXPECT_EQ(closing->numControlPoints(), 4);
    EXPECT_TRUE(closing->isClosed());
    KoGePoint3dArray closed = open;
    closed.append(open.first());
    const std::unique_ptr<KoDbSpline> already = through(true, closed);
    ASSERT_NE(already, nullptr);
    // This list already ends at its first point and stays at 4; adding the point without looking
    // would give 5.
    EXPECT_EQ(already->numControlPoints(), 4);
    KoGePoint3dArray one;
    one.append(KoGePoint3d(0, 0, 0));
    // One point makes no curve: the status is still eOk and the result is null.
    EXPECT_EQ(through(false, one), nullptr);
}

TEST(CurveFunctions, SelfIntersections)
{
    // A loop that crosses itself once: two entries for the crossing.
    KoGePoint3dArray fit;
    // The straight line from (4,3) to (2,-2) meets y = 0 at x = 4 - 2 * 3/5 = 2.8, between the
    // first two points, so the last stretch of the curve has to cross the first.
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 3, 0), KoGePoint3d(2, -2, 0)})
        fit.append(p);
    const KoDbSpline crossing(fit);
    auto* imp = static_cast<const KoDbImpSpline*>(crossing.imp());
    CurveIntxnPtList list;
    EXPECT_EQ(kodb::modelerIntersectCurveWithSelf(imp->reachCurve(), list, false), 2);
}

TEST(SplineConversion, AHatchEdgeInThePlane)
{
    KoGePoint3dArray control;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 5), KoGePoint3d(1, 2, 5), KoGePoint3d(3, 2, 5), KoGePoint3d(4, 0, 5)})
        control.append(p);
    // Degree 3 with 4 control points needs 4 + 3 + 1 = 8 knots. Repeating each end knot four times
    // makes the spline start at the first control point and end at the last.
    KoGeDoubleArray knots;
    for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(k);
    const KoDbSpline spline(3, false, false, false, control, knots, KoGeDoubleArray());
    KoArray<std::int32_t> types;
    KoArray<KoGeNurbCurve2d*> edges;
    // The plane lies at the height of the points, z = 5, so their x and y become the edge's
    // coordinates. With true passed here the edge runs backwards: it starts at (4,0), where the
    // spline ends.
    ASSERT_EQ(kodb::splineToNurbEdge(spline, KoGePlane(KoGePoint3d(0, 0, 5), KoGeVector3d::kZAxis), true, types, edges),
              Tarn::eOk);
    ASSERT_EQ(edges.length(), 1);
    EXPECT_EQ(types[0], 4);
    const std::unique_ptr<KoGeNurbCurve2d> edge(edges[0]);
    KoGePoint2d start;
    ASSERT_TRUE(edge->hasStartPoint(start));
    EXPECT_TRUE(start.isEqualTo(KoGePoint2d(4, 0)));
}

TEST(ModelerBridge, PolylineScanAndCurvesWithoutAModeler)
{
    kodb::test::TestHost host;
    KoDbPolyline straight;
    // The points (0,0), (1,1) and (2,2) lie on one line. Closed, the scan counts the way back to
    // the start too, 3 + 1 = 4, and the result is still linear.
    for (unsigned int i = 0; i < 3; ++i)
        ASSERT_EQ(straight.addVertexAt(i, KoGePoint2d(i, i)), Tarn::eOk);
    straight.setClosed(true);
    std::int32_t count = 0;
    std::int32_t planarity = -1;
    KoGePoint3dArray points;
    KoGeDoubleArray bulges;
    ASSERT_EQ(kodb::scanLWPline(straight, count, points, bulges, planarity, true), Tarn::eOk);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(planarity, KoDb::kLinear);
    // A bulge turns the first segment into an arc, which leaves the line but stays in the plane.
    ASSERT_EQ(straight.setBulgeAt(0, 0.5), Tarn::eOk);
    // Both lists are emptied before they are used again, so the last bulge read below belongs to
    // the second scan.
    points.setLogicalLength(0);
    bulges.setLogicalLength(0);
    ASSERT_EQ(kodb::scanLWPline(straight, count, points, bulges, planarity, true), Tarn::eOk);
    EXPECT_EQ(planarity, KoDb::kPlanar);
    EXPECT_EQ(bulges.last(), 0.0);

    // Without a modeler no entity is made.
    KoGePoint3dArray fit;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0), KoGePoint3d(2, 0, 0)})
        fit.append(p);
    const KoGeNurbCurve3d curve(fit);
    // The switch outlasts this test, so the earlier state is kept and put back. The check in
    // between is an EXPECT, which lets the restore run even if it fails.
    const bool wasDisabled = kodbDisableModeler(true);
    EXPECT_EQ(kodb::modelerCurveFromGeCurve(curve, true), nullptr);
    (void)kodbDisableModeler(wasDisabled);
}

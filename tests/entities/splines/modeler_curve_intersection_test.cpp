/*
 * Intersects a spline or an elliptical arc with a line, an arc and another curve through the
 * implementation object behind the entity. Each intersection call fills a point list and a
 * separate count, and the tests compare these with points worked out by hand. The spline cases
 * share an L-shaped path of degree one, from (0,0,0) over (4,0,0) to (4,4,0). A spline or ellipse
 * must stay alive while the reference taken from it is in use.
 */
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/arrays.h>

#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/splines/modeler_curve_imp.h"
#include "support/spline_builder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using kodb::test::degreeOneSpline;

// The downcast is unchecked: it holds for a spline's implementation object, and the reference is
// good only as long as that object.
const KoDbImpModelerCurve& curveOf(const KoDbSpline& spline)
{
    return *static_cast<const KoDbImpModelerCurve*>(spline.imp());
}

// The index is not checked here, so callers assert the list's length first. The coordinates are
// compared with the library's tolerance, not bit by bit.
void expectPoint(CurveIntxnPtList& list, std::int32_t index, const KoGePoint3d& want)
{
    const CurveIntxnPoint& entry = list[index];
    EXPECT_TRUE(KoGePoint3d(entry.x, entry.y, entry.z).isEqualTo(want)) << entry.x << ' ' << entry.y << ' ' << entry.z;
}

TEST(ModelerCurveIntersection, ALineMeetsTheCurveAsSegmentOrLineOrPoint)
{
    kodb::test::TestHost host;
    const auto spline = degreeOneSpline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    const KoDbImpModelerCurve& curve = curveOf(*spline);
    // The point `at` is read only when one meeting is expected.
    struct Case
    {
        KoGePoint3d first, second;
        bool extendLine;
        std::int32_t count;
        KoGePoint3d at;
    };
    // The first segment crosses the leg y = 0 at x = 2. The second starts at y = 1 and misses it
    // until the line is extended.
    const Case cases[] = {
        {{2, -1, 0}, {2, 1, 0}, false, 1, {2, 0, 0}}, {{2, 1, 0}, {2, 2, 0}, false, 0, {}},
        {{2, 1, 0}, {2, 2, 0}, true, 1, {2, 0, 0}},  // the line through them, cut to the curve's box
        {{4, 2, 0}, {4, 2, 0}, false, 1, {4, 2, 0}}, // a point on the curve
        {{5, 2, 0}, {5, 2, 0}, false, 0, {}},
    };
    for (const Case& c : cases) {
        CurveIntxnPtList list;
        // Starting from -1 shows up a call that never writes the count.
        std::int32_t count = -1;
        ASSERT_EQ(curve.intersectWithLine(c.first, c.second, list, count, false, c.extendLine, nullptr), Tarn::eOk);
        EXPECT_EQ(count, c.count) << c.first.x << ' ' << c.first.y << ' ' << c.extendLine;
        ASSERT_EQ(list.count(), c.count);
        if (c.count == 1)
            expectPoint(list, 0, c.at);
    }
    // Seen along a normal, the curve must lie square to it.
    CurveIntxnPtList list;
    std::int32_t count = 0;
    // The path lies in the XY plane, so Z is normal to it and X is not.
    EXPECT_EQ(curve.intersectWithLine({2, -1, 0}, {2, 1, 0}, list, count, false, false, &KoGeVector3d::kZAxis),
              Tarn::eOk);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(curve.intersectWithLine({2, -1, 0}, {2, 1, 0}, list, count, false, false, &KoGeVector3d::kXAxis),
              Tarn::eGeneralModelingFailure);
}

TEST(ModelerCurveIntersection, AnArcMeetsTheCurveWithinItsAnglesOrAsAWholeCircle)
{
    kodb::test::TestHost host;
    const auto spline = degreeOneSpline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    const KoDbImpModelerCurve& curve = curveOf(*spline);
    // The value is 45 degrees. The unit circle about (4,0,0) meets the path at (4,1,0), at 90
    // degrees, and at (3,0,0), at 180 degrees: neither lies on the arc, both on the whole circle.
    const double quarter = std::numbers::pi / 4.0;
    CurveIntxnPtList list;
    std::int32_t count = -1;
    ASSERT_EQ(curve.intersectWithArc(1.0, {4, 0, 0}, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 0.0, quarter, list,
                                     count, false, false),
              Tarn::eOk);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(curve.intersectWithArc(1.0, {4, 0, 0}, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 0.0, quarter, list,
                                     count, false, true),
              Tarn::eOk);
    EXPECT_EQ(count, 2);
    // An arc without a reference direction is its center.
    CurveIntxnPtList center;
    // A unit circle about (4,2,0) would give two points, (4,1,0) and (4,3,0); the count of one
    // shows that the radius plays no part.
    ASSERT_EQ(curve.intersectWithArc(1.0, {4, 2, 0}, KoGeVector3d::kZAxis, KoGeVector3d(), 0.0, quarter, center, count,
                                     false, false),
              Tarn::eOk);
    EXPECT_EQ(count, 1);
    expectPoint(center, 0, {4, 2, 0});
}

// Asked with the other curve extended, the other answers; the entries still give this curve's parameter first.
TEST(ModelerCurveIntersection, CurvesKeepTheirParametersWhicheverAnswers)
{
    kodb::test::TestHost host;
    const auto first = degreeOneSpline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    const auto second = degreeOneSpline({{2, -1, 0}, {2, 3, 0}});
    for (bool extendOther : {false, true}) {
        CurveIntxnPtList list;
        std::int32_t count = 0;
        ASSERT_EQ(curveOf(*first).intersectWithCurve(&curveOf(*second), list, count, false, extendOther), Tarn::eOk);
        ASSERT_EQ(count, 1) << extendOther;
        expectPoint(list, 0, {2, 0, 0});
        // The meeting lies 2 of 4 units along the first leg, hence 0.5, and 1 of 4 units along the
        // other line, hence 0.25. Swapped parameters would fail here.
        EXPECT_NEAR(list[0].param1, 0.5, 1e-9) << extendOther;
        EXPECT_NEAR(list[0].param2, 0.25, 1e-9) << extendOther;
    }
    CurveIntxnPtList list;
    std::int32_t count = 0;
    EXPECT_EQ(curveOf(*first).intersectWithCurve(nullptr, list, count, false, false), Tarn::eDegenerateGeometry);
}

// An elliptical arc asked to extend meets a line or a circle as the full ellipse, and keeps its own range.
TEST(ModelerCurveIntersection, AnExtendedEllipseMeetsAsTheFullEllipse)
{
    kodb::test::TestHost host;
    const double half = std::numbers::pi;
    // Half axes 2 and 1, from angle 0 to pi: the upper half of the ellipse.
    KoDbEllipse ellipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5, 0.0, half);
    const auto& curve = static_cast<const KoDbImpModelerCurve&>(*static_cast<const KoDbImpEllipse*>(ellipse.imp()));
    for (const bool extend : {false, true}) {
        CurveIntxnPtList list;
        std::int32_t count = -1;
        // At x = 1 the ellipse has y² = 1 - 1/4, so y is about ±0.866, and the arc holds the
        // positive one.
        ASSERT_EQ(curve.intersectWithLine({1, -3, 0}, {1, 3, 0}, list, count, extend, false, nullptr), Tarn::eOk);
        ASSERT_EQ(count, extend ? 2 : 1) << extend;
        for (std::int32_t i = 0; i < count; ++i)
            EXPECT_NEAR(std::fabs(list[i].y), std::sqrt(0.75), 1e-9);
        if (!extend) {
            EXPECT_GT(list[0].y, 0.0);
        }
        CurveIntxnPtList round;
        // The equal angles are overridden by the last argument, which asks for the whole circle.
        // It meets the full ellipse at x = 4/3, y about ±0.745.
        ASSERT_EQ(curve.intersectWithArc(1.0, {2, 0, 0}, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 0.0, 0.0, round,
                                         count, extend, true),
                  Tarn::eOk);
        EXPECT_EQ(count, extend ? 2 : 1) << extend;
        double end = 0.0;
        ASSERT_EQ(ellipse.getEndParam(end), Tarn::eOk);
        EXPECT_DOUBLE_EQ(end, half);
    }
}

} // namespace

/*
 * Runs filletCurves on pairs of curves, each with its own pick point, and checks the status, the
 * side and parameter written per curve, and the three arc points. The outputs start from marker
 * values, so a test can tell whether a call wrote to them.
 */
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/splines/fillet.h>
#include <kodb/entities/splines/spline.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The caller owns the returned spline. All four points share z, so calls with different z give the
// same shape in parallel planes.
KoDbSpline* flatSpline(double z)
{
    KoGePoint3dArray points;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 4, z), KoGePoint3d(3, 3, z), KoGePoint3d(6, 4.5, z), KoGePoint3d(9, 4, z)})
        points.append(p);
    return new KoDbSpline(points);
}

} // namespace

TEST(Fillet, ASplineAndALineInItsPlane)
{
    kodb::test::TestHost host;
    const std::unique_ptr<KoDbSpline> spline(flatSpline(0.0));
    const KoDbLine line(KoGePoint3d(4, -2, 0), KoGePoint3d(4, 8, 0));
    const KoDbCurve* const curves[2] = {spline.get(), &line};
    // The second pick is on the line at y = 1, below the spline's points, whose lowest y is 3.
    const KoGePoint3d picks[2] = {KoGePoint3d(3, 3, 0), KoGePoint3d(4, 1, 0)};
    // -1 is neither of the sides accepted below, so an unwritten sides[0] fails the test.
    std::int32_t sides[2] = {-1, -1};
    double params[2] = {0.0, 0.0};
    KoGePoint3d arc[3];
    ASSERT_EQ(filletCurves(curves, picks, 0.5, sides, params, arc), Tarn::eOk);
    // The arc touches the line at the line's own parameter (its distance from the start).
    KoGePoint3d onLine;
    ASSERT_EQ(line.getPointAtParam(params[1], onLine), Tarn::eOk);
    EXPECT_NEAR(std::fabs(onLine.x - 4.0), 0.0, 1e-6);
    // Either end of the arc may be the one on the line, so the order of the ends is left open.
    const bool touchesLine = onLine.distanceTo(arc[0]) < 1e-5 || onLine.distanceTo(arc[2]) < 1e-5;
    EXPECT_TRUE(touchesLine);
    KoGePoint3d onSpline;
    ASSERT_EQ(spline->getPointAtParam(params[0], onSpline), Tarn::eOk);
    EXPECT_TRUE(onSpline.distanceTo(arc[0]) < 1e-5 || onSpline.distanceTo(arc[2]) < 1e-5);
    EXPECT_TRUE(sides[0] == 0 || sides[0] == 1);
}

TEST(Fillet, RefusesWhatHasNoFillet)
{
    kodb::test::TestHost host;
    const std::unique_ptr<KoDbSpline> low(flatSpline(0.0));
    const std::unique_ptr<KoDbSpline> high(flatSpline(2.0));
    // These lines share a plane and meet at the origin, yet the pair is expected to be refused as
    // invalid input.
    const KoDbLine a(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    const KoDbLine b(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 1, 0));
    const KoGePoint3d picks[2] = {KoGePoint3d(3, 3, 0), KoGePoint3d(3, 3, 2)};
    // 7 is no valid side; finding it again after the first refusal shows that sides[0] was left
    // alone.
    std::int32_t sides[2] = {7, 7};
    double params[2] = {0.0, 0.0};
    KoGePoint3d arc[3];
    const KoDbCurve* const parallel[2] = {low.get(), high.get()};
    EXPECT_EQ(filletCurves(parallel, picks, 0.5, sides, params, arc), Tarn::eGeneralModelingFailure);
    EXPECT_NE(host.output().find(u"one plane"), std::u16string::npos);
    EXPECT_EQ(sides[0], 7);
    const KoDbCurve* const lines[2] = {&a, &b};
    EXPECT_EQ(filletCurves(lines, picks, 0.5, sides, params, arc), Tarn::eInvalidInput);
    // One spline given twice counts as a modeling failure, whereas a null curve is invalid input.
    const KoDbCurve* const same[2] = {low.get(), low.get()};
    EXPECT_EQ(filletCurves(same, picks, 0.5, sides, params, arc), Tarn::eGeneralModelingFailure);
    const KoDbCurve* const missing[2] = {low.get(), nullptr};
    EXPECT_EQ(filletCurves(missing, picks, 0.5, sides, params, arc), Tarn::eInvalidInput);
}

/*
 * Checks the conversion between line weights and their indices, the test for colinear points and
 * the sampling of arcs into points. The number of arc samples depends on a callback that is set
 * through a free function and on the services of the current host, so the last test ends by
 * setting a callback that restores the count it started with.
 */
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw_hook.h>
#include <kodb/runtime/host/internal_services.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST(LineWeights, IndicesAndWeightsConvertBothWays)
{
    EXPECT_EQ(KoGiLineAttrUtils::kogiIndexToLineWeight(0), -3);
    EXPECT_EQ(KoGiLineAttrUtils::kogiIndexToLineWeight(24), 211);
    // An index out of range does not fail: 30 gives the same weight as 24, and -1 gives 0.
    EXPECT_EQ(KoGiLineAttrUtils::kogiIndexToLineWeight(30), 211);
    EXPECT_EQ(KoGiLineAttrUtils::kogiIndexToLineWeight(-1), 0);
    // A weight between two steps goes to the higher index: 4 still belongs to index 1, while 5 and
    // 8 share index 2.
    const std::int32_t weights[] = {-1, -3, 0, 4, 5, 8, 211, 212};
    const std::int8_t indices[] = {0, 0, 1, 1, 2, 2, 24, 25};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(KoGiLineAttrUtils::kogiLineWeightToIndex(weights[i]), indices[i]) << weights[i];
}

TEST(Colinear, TwoPointsMustShareACoordinate)
{
    KoArray<KoGePoint2d> points;
    points.append(KoGePoint2d(0, 0));
    points.append(KoGePoint2d(1, 1));
    EXPECT_FALSE(kogiAllPointsColinear(points));
    points.append(KoGePoint2d(2, 2));
    EXPECT_TRUE(kogiAllPointsColinear(points));
    // The list keeps growing, so this point is tested along with the three on the diagonal, from
    // which it is off by 0.5 in y.
    points.append(KoGePoint2d(3, 2.5));
    EXPECT_FALSE(kogiAllPointsColinear(points));
}

TEST(ArcSampling, StepsFromTheStartWithoutTheEnd)
{
    KoArray<KoGePoint2d> points;
    EXPECT_EQ(getArcSamplePoints(0, 0, 0.0, 0, 1, false, points, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(getArcSamplePoints(0, 0, -1.0, 0, 1, false, points, nullptr), Tarn::eInvalidInput);
    EXPECT_TRUE(points.isEmpty());

    // The default resolution of 36 rounds up to 36: a half circle takes 18 points.
    ASSERT_EQ(getArcSamplePoints(1, 1, 2.0, 0, std::numbers::pi, true, points, nullptr), Tarn::eOk);
    // Steps of 2 pi / 36 fit 18 times into pi; with the end point there would be 19.
    ASSERT_EQ(points.length(), 18);
    EXPECT_NEAR(points[0].x, 3.0, 1e-12);
    EXPECT_NEAR(points[1].y, 1.0 - 2.0 * std::sin(std::numbers::pi / 18), 1e-12); // mirrored
}

namespace {

double sixteen(double, double, double, KoDbGlobals*)
{
    return 16.0;
}

// With the end left out, the number of points on a full circle equals the resolution in use.
std::int32_t samplesOfAFullCircle()
{
    KoArray<KoGePoint2d> points;
    EXPECT_EQ(getArcSamplePoints(0.0, 0.0, 1.0, 0.0, 2.0 * std::numbers::pi, false, points, nullptr), Tarn::eOk);
    return points.length();
}

} // namespace

TEST(ArcSampling, AHostWithInternalServicesKeepsItsOwnResolution)
{
    kodb::test::TestHost host;
    TarnInternalServices internal;
    host.setInternalServices(&internal);
    const std::int32_t before = samplesOfAFullCircle();
    kodbSetHatchCircleTessellationCallBack(&sixteen);
    EXPECT_EQ(samplesOfAFullCircle(), before);
    // Once the host has no internal services, the same call takes effect.
    host.setInternalServices(nullptr);
    kodbSetHatchCircleTessellationCallBack(&sixteen);
    EXPECT_EQ(samplesOfAFullCircle(), 16);
    kodbSetHatchCircleTessellationCallBack([](double, double, double, KoDbGlobals*) { return 36.0; });
    EXPECT_EQ(samplesOfAFullCircle(), before);
}

/*
 * Checks that unusable doubles are replaced in place and that the result is 1 only when nothing
 * was refused. The checks run on single values, raw coordinate arrays and a geometry point.
 */
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/geometry/linear/point3d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(RealChecks, AcceptsOnlyOrdinaryValues)
{
    const double denormal = std::numeric_limits<double>::denorm_min();
    // The cases bracket the limits: a magnitude of 1e100 passes and 1e101 does not, and the
    // smallest normal number passes while a denormal does not.
    const struct
    {
        double value;
        int accepted;
    } cases[] = {
        {1.5, 1},
        {-1e100, 1},
        {1e101, 0},
        {-1e101, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {denormal, 0},
        {std::numeric_limits<double>::min(), 1},
    };
    for (const auto& c : cases) {
        // The check overwrites its argument with the default 7.0 on refusal, so it gets a copy.
        double value = c.value;
        EXPECT_EQ(KoUtil::checkRealValue(value, 7.0, u"test", u"value"), c.accepted) << c.value;
        EXPECT_EQ(value, c.accepted ? c.value : 7.0) << c.value;
    }
    double zero = -0.0;
    EXPECT_EQ(KoUtil::checkRealValue(zero, 7.0, nullptr, nullptr), 1);
    // Negative zero is accepted but loses its sign. Since -0.0 == 0.0, only signbit can show this.
    EXPECT_FALSE(std::signbit(zero));
}

TEST(RealChecks, EveryCoordinateIsReplaced)
{
    double point[3] = {1.0, std::numeric_limits<double>::infinity(), 3.0};
    EXPECT_EQ(VerifyReal::impCheck3dPoint(point, u"p"), 0);
    EXPECT_EQ(point[0], 1.0);
    EXPECT_EQ(point[1], 0.0);
    EXPECT_EQ(point[2], 3.0);
    // Both values are bad and both become zero, so the check does not stop at the first.
    double flat[2] = {std::nan(""), 1e200};
    EXPECT_EQ(VerifyReal::impCheck2dPoint(flat, u"p"), 0);
    EXPECT_EQ(flat[0], 0.0);
    EXPECT_EQ(flat[1], 0.0);
    double good[3] = {1, 2, 3};
    EXPECT_EQ(VerifyReal::impCheck3dPoint(good, u"p"), 1);
    double scalar = 2.0;
    EXPECT_EQ(VerifyReal::impCheckScalar(scalar, u"s"), 1);
}

TEST(RealChecks, GeometryPoints)
{
    KoGePoint3d point(1.0, std::numeric_limits<double>::infinity(), 3.0);
    EXPECT_EQ(VerifyReal::impCheck3dPoint(point, u"p"), 0);
    EXPECT_EQ(point.x, 1.0);
    EXPECT_EQ(point.y, 0.0);
    EXPECT_EQ(point.z, 3.0);
}

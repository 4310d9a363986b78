/*
 * Checks that kodb::normalizedAngle brings an angle in radians into the range from 0 up to, but
 * not including, a whole turn. Finite results are compared bit for bit with std::fmod, so a
 * reduction that rounds differently fails.
 */
#include <kodb/geometry/linear/angle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

TEST(NormalizedAngle, ReducesIntoOneTurnByTheExactRemainder)
{
    const struct
    {
        double angle;
        double expected;
    } cases[] = {
        {0.0, 0.0},
        {1.0, 1.0},
        {2.0 * pi, 0.0},
        {-pi / 2.0, -pi / 2.0 + 2.0 * pi},
        {7.0, std::fmod(7.0, 2.0 * pi)},
        {-7.0, std::fmod(-7.0, 2.0 * pi) + 2.0 * pi},
        {1e20, std::fmod(1e20, 2.0 * pi)},
        // The remainder of a tiny negative angle rounds up to a whole turn, which is 0.
        {-1e-20, 0.0},
    };
    for (const auto& c : cases) {
        const double reduced = kodb::normalizedAngle(c.angle);
        // Exact equality is meant: -7.0 leaves a remainder of about -0.717, and adding a turn
        // gives about 5.566.
        EXPECT_EQ(reduced, c.expected) << c.angle;
        EXPECT_GE(reduced, 0.0) << c.angle;
        EXPECT_LT(reduced, 2.0 * pi) << c.angle;
    }
}

TEST(NormalizedAngle, KeepsNegativeZeroAndGivesNaNForWhatHasNoAngle)
{
    // Negative zero compares equal to 0.0, so the sign bit has to be read directly.
    EXPECT_TRUE(std::signbit(kodb::normalizedAngle(-0.0)));
    EXPECT_TRUE(std::isnan(kodb::normalizedAngle(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(kodb::normalizedAngle(-std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(kodb::normalizedAngle(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace

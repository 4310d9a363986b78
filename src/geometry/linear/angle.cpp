/*
 * Reduces a finite angle to [0, 2 pi), returning zero when adding a turn rounds up to 2 pi.
 */
#include <kodb/geometry/linear/angle.h>

#include <cmath>
#include <numbers>

namespace kodb {

double normalizedAngle(double angle)
{
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    double reduced = std::fmod(angle, kTwoPi);
    if (reduced < 0.0)
        reduced += kTwoPi;
    return reduced >= kTwoPi ? 0.0 : reduced;
}

} // namespace kodb

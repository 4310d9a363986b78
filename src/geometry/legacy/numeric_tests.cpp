/*
 * Compares numbers, vectors and points by exact or tolerant rules, and orders angles along an arc.
 * isPointBetween rests on fuzzySignEq, which rests on isRelativelyEqual; sortAnglesAlongArc
 * unwraps angles with raiseToAtLeast before sorting.
 */
#include <kodb/geometry/legacy/numeric_tests.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/point3d.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

int isExactlyOne(const double* value)
{
    return std::bit_cast<std::uint64_t>(*value) == std::bit_cast<std::uint64_t>(1.0) ? 1 : 0;
}

bool vecWithinTol(const double v[3], double tol)
{
    for (int i = 0; i < 3; ++i)
        if (v[i] > tol || v[i] < -tol)
            return false;
    return true;
}

namespace kodb {

// For angle -7 and floor 0, two whole turns are added, giving about 5.57; an angle already at or
// above floor returns unchanged.
double raiseToAtLeast(double angle, double floor)
{
    constexpr double turn = 2.0 * std::numbers::pi;
    if (!(angle < floor) || !std::isfinite(angle) || !std::isfinite(floor))
        return angle;
    // Whole turns in one step, so that an angle far below takes no longer than one near.
    double raised = angle + std::ceil((floor - angle) / turn) * turn;
    // Rounding can leave the sum just under floor.
    if (raised < floor)
        raised += turn;
    return raised;
}

bool isRelativelyEqual(double a, double b)
{
    if (a == b)
        return true;
    // Holds when the difference is below equalPoint times the size of the mean; 1 and -1 sum to
    // zero, so they do not match.
    return std::fabs((a + b) / (a - b)) > 2.0 / KoGeContext::gTol.equalPoint();
}

int fuzzySignEq(double a, double b)
{
    if (isRelativelyEqual(a, b))
        return 0;
    return a > b ? 1 : -1;
}

// Tests a against the ends b and c in x and y only; a coordinate fuzzily equal to either end
// passes.
bool isPointBetween(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c)
{
    for (unsigned int k = 0; k < 2; ++k) {
        const int first = fuzzySignEq(b[k], a[k]);
        const int second = fuzzySignEq(a[k], c[k]);
        if (first != 0 && second != 0 && first != second)
            return false;
    }
    return true;
}

void sortAnglesAlongArc(double* angles, int count, double start, double end)
{
    // With start 6 and end 1, angle 0.5 becomes about 6.78 and so sorts after 6.1.
    const bool crossesZero = start > end;
    if (crossesZero)
        for (int i = 0; i < count; ++i)
            angles[i] = kodb::raiseToAtLeast(angles[i], start);
    // Exchanging neighbours until a pass changes nothing, as the stored order of equal angles must not change.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i)
            if (angles[i] > angles[i + 1]) {
                std::swap(angles[i], angles[i + 1]);
                swapped = true;
            }
    }
    if (crossesZero)
        for (int i = 0; i < count; ++i)
            angles[i] = fixangle(angles[i]);
}

} // namespace kodb

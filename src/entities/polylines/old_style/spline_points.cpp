/*
 * Evaluates uniform B-splines over a frame of points, either at one parameter or as a chain of
 * points with its length. Open frames go through a clamped knot vector and repeated blending;
 * closed ones use fixed polynomial weights and wrap around the frame. Both entry points split the
 * parameter into a whole span and a fraction and share the same two evaluators. Order is 3 or 4
 * throughout, one more than the degree.
 */
#include "entities/polylines/old_style/spline_points.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kodb::polylines {

namespace {

// The basis functions of a clamped uniform knot vector at u, by the recurrence of de Boor and Cox.
KoGePoint3d clampedPoint(const std::vector<KoGePoint3d>& control, int order, const std::vector<double>& knots, double u,
                         int span)
{
    // The span's knot interval [knots[span], knots[span + 1]) holds u; the order points before it count.
    std::vector<KoGePoint3d> d(static_cast<std::size_t>(order));
    for (int j = 0; j < order; ++j)
        d[static_cast<std::size_t>(j)] = control[static_cast<std::size_t>(span - order + 1 + j)];
    for (int r = 1; r < order; ++r)
        for (int j = order - 1; j >= r; --j) {
            const int i = span - order + 1 + j;
            const double left = knots[static_cast<std::size_t>(i)];
            const double right = knots[static_cast<std::size_t>(i + order - r)];
            // Repeated knots at the ends can make an interval empty; alpha 0 then avoids a
            // division by zero.
            const double alpha = right > left ? (u - left) / (right - left) : 0.0;
            const KoGePoint3d& a = d[static_cast<std::size_t>(j - 1)];
            const KoGePoint3d& b = d[static_cast<std::size_t>(j)];
            d[static_cast<std::size_t>(j)] =
                KoGePoint3d(a.x + (b.x - a.x) * alpha, a.y + (b.y - a.y) * alpha, a.z + (b.z - a.z) * alpha);
        }
    return d[static_cast<std::size_t>(order - 1)];
}

// The uniform periodic basis, per control point of a span, as coefficients of the powers of t from the highest.
constexpr double kQuadratic[3][3] = {{1, -2, 1}, {-2, 2, 1}, {1, 0, 0}};
constexpr double kCubic[4][4] = {{-1, 3, -3, 1}, {3, -6, 0, 4}, {-3, 3, 3, 1}, {1, 0, 0, 0}};

// Blends the order points from first onwards, wrapping past the end of the frame. At t = 0 a cubic
// weighs them 1/6, 4/6, 1/6 and 0.
KoGePoint3d periodicPoint(const std::vector<KoGePoint3d>& control, int order, int first, double t)
{
    const std::size_t m = control.size();
    KoGePoint3d sum(0.0, 0.0, 0.0);
    for (int j = 0; j < order; ++j) {
        double weight = 0.0;
        // Horner's scheme; the common divisor 2 or 6 is applied afterwards so that the table can
        // hold whole numbers.
        for (int p = 0; p < order; ++p)
            weight = weight * t + (order == 3 ? kQuadratic[j][p] : kCubic[j][p]);
        weight /= order == 3 ? 2.0 : 6.0;
        const KoGePoint3d& c = control[(static_cast<std::size_t>(first + j)) % m];
        sum.x += weight * c.x;
        sum.y += weight * c.y;
        sum.z += weight * c.z;
    }
    return sum;
}

// Order 4 with two spans gives 0 0 0 0 1 2 2 2 2, nine knots for five control points.
std::vector<double> clampedKnots(int order, int spans)
{
    std::vector<double> knots;
    for (int i = 0; i < order; ++i)
        knots.push_back(0.0);
    for (int i = 1; i < spans; ++i)
        knots.push_back(i);
    for (int i = 0; i < order; ++i)
        knots.push_back(spans);
    return knots;
}

} // namespace

KoGePoint3d splinePointAt(const std::vector<KoGePoint3d>& control, bool closed, int order, double u)
{
    const int m = static_cast<int>(control.size());
    if (m == 0)
        return KoGePoint3d::kOrigin;
    const int spans = closed ? m : m - order + 1;
    // Too few points for one span: the first control point stands in for the curve.
    if (spans < 1 || (!closed && m < order))
        return control.front();
    // The clamp puts the end parameter into the last span. With two spans, u = 2 gives span 1 at
    // its far end and not a span 2 that does not exist.
    const int span = std::clamp(static_cast<int>(std::floor(u)), 0, spans - 1);
    if (closed)
        return periodicPoint(control, order, span, u - span);
    // The first order - 1 knot intervals are empty, so span 0 of a cubic is knot interval 3.
    return clampedPoint(control, order, clampedKnots(order, spans), u, span + order - 1);
}

std::vector<KoGePoint3d> splinePoints(const std::vector<KoGePoint3d>& frame, bool closed, int order, int segments,
                                      double& length)
{
    std::vector<KoGePoint3d> points;
    length = 0.0;
    std::vector<KoGePoint3d> control = frame;
    if (!closed && order == 4 && control.size() == 3)
        control.insert(control.begin() + 1, control[1]);
    const int m = static_cast<int>(control.size());
    // The caller gets an empty chain and length 0 in these cases.
    if (m < 2 || segments <= 0 || (!closed && m < order))
        return points;
    // Four points at 8 segments give 32 points. The start is not repeated at the end, so length
    // leaves out the closing piece.
    if (closed) {
        for (int span = 0; span < m; ++span)
            for (int s = 0; s < segments; ++s)
                points.push_back(periodicPoint(control, order, span, static_cast<double>(s) / segments));
    } else {
        const int spans = m - order + 1;
        const std::vector<double> knots = clampedKnots(order, spans);
        for (int span = 0; span < spans; ++span) {
            // The extra point is the curve's end: two spans at 8 segments give 8 + 9 = 17 points.
            const int count = span + 1 == spans ? segments + 1 : segments;
            for (int s = 0; s < count; ++s) {
                const double t = static_cast<double>(s) / segments;
                points.push_back(clampedPoint(control, order, knots, span + t, span + order - 1));
            }
        }
    }
    for (std::size_t i = 1; i < points.size(); ++i)
        length += points[i].distanceTo(points[i - 1]);
    return points;
}

} // namespace kodb::polylines

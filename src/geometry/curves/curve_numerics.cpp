/*
 * Measures, samples and searches a curve through its evaluation, its interval and its break
 * parameters, and does the angle arithmetic shared by arcs. Ranges are first cut at the breaks, so
 * that grids and quadratures work on one smooth stretch at a time. The closest-point search
 * samples such a grid and starts a local descent from each sample that is a minimum among its
 * neighbours; the arc length sums an adaptive quadrature over the stretches. Nothing is remembered
 * between calls: results go back by value or through reference arguments.
 */
#include "geometry/curves/curve_numerics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace kodb::curves {
namespace {

// Unbounded curves are searched within this distance of parameter 0; no drawing reaches it.
constexpr double kUnboundedLimit = 1.0e10;

// Squared, so that comparing distances needs no root. With a direction, points that differ only
// along it are at distance 0.
double squaredDistance(const KoGeCurve3d& curve, const KoGePoint3d& point, double t, const KoGeVector3d* direction)
{
    const KoGeVector3d d = flatten(curve.evalPoint(t) - point, direction);
    return d.dotProduct(d);
}

// Gauss-Legendre nodes and weights of order 8 on [-1, 1], symmetric halves.
constexpr double kNodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
// The weights of one half add up to 1, so a constant speed c integrates to c * (b - a) once
// gauss() has scaled the sum by half the interval.
constexpr double kWeights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

double speed(const KoGeCurve3d& curve, double t)
{
    KoGePoint3d point;
    KoGeVector3d derivative[1];
    curve.evaluate(t, 1, point, derivative);
    return derivative[0].length();
}

// Exact for a speed that is a polynomial of degree 15 or less. The nodes lie strictly inside the
// interval, so the derivative is not asked for at a or b, where a break may sit.
double gauss(const KoGeCurve3d& curve, double a, double b)
{
    const double half = 0.5 * (b - a), middle = 0.5 * (a + b);
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
        sum += kWeights[i] * (speed(curve, middle - half * kNodes[i]) + speed(curve, middle + half * kNodes[i]));
    return sum * half;
}

// Halves the interval until the two halves agree with the whole. The budget bounds the work on an integrand
// that never settles (a cusp, or values that are not finite).
double adaptiveLength(const KoGeCurve3d& curve, double a, double b, double whole, double tol, int depth, int& budget)
{
    const double middle = 0.5 * (a + b);
    const double left = gauss(curve, a, middle), right = gauss(curve, middle, b);
    const double both = left + right;
    // The agreement is relative: with tol 1e-6 and a length of 10, the halves may differ from the
    // whole by 1e-5. The budget is one counter shared by the whole recursion, so once it is spent
    // the pending halves return the estimate they have. The tests on middle stop at neighbouring
    // doubles, which have no value between them.
    if (depth <= 0 || --budget <= 0 || !std::isfinite(both) ||
        std::abs(both - whole) <= tol * std::max(std::abs(both), 1e-300) || middle <= a || middle >= b)
        return both;
    // Each half hands its estimate down as the next whole, so a level costs two new quadratures
    // and not three.
    return adaptiveLength(curve, a, middle, left, tol, depth - 1, budget) +
           adaptiveLength(curve, middle, b, right, tol, depth - 1, budget);
}

} // namespace

void boundedRange(const KoGeCurve3d& curve, double& lo, double& hi)
{
    KoGeInterval range;
    curve.getInterval(range);
    // Each side is replaced on its own: a ray that starts at 5 keeps 5 as its lower bound.
    lo = range.isBoundedBelow() ? range.lowerBound() : -kUnboundedLimit;
    hi = range.isBoundedAbove() ? range.upperBound() : kUnboundedLimit;
}

void appendBreak(KoGeDoubleArray& params, double param)
{
    if (params.append(param) < 0) {
        params.removeAll();
        throw std::bad_alloc();
    }
}

std::vector<double> pieces(const KoGeCurve3d& curve, double lo, double hi)
{
    std::vector<double> breaks;
    curve.appendBreakParams(breaks);
    std::vector<double> result{lo};
    // The strict comparisons leave out breaks equal to lo or hi, and NaN as well, which would
    // upset the ordering the sort relies on.
    for (double t : breaks)
        if (t > lo && t < hi)
            result.push_back(t);
    result.push_back(hi);
    std::sort(result.begin(), result.end());
    // Only exactly equal values merge. When lo equals hi a single bound is left, so grid() returns
    // one parameter and arcLength() returns 0.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

std::vector<double> grid(const KoGeCurve3d& curve, double lo, double hi, int perPiece)
{
    const std::vector<double> bounds = pieces(curve, lo, hi);
    std::vector<double> result;
    // A piece gives its start and inner steps but not its end, which the next piece opens with.
    // For [0, 2] with a break at 1 and two steps per piece the grid is 0, 0.5, 1, 1.5, 2.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        for (int k = 0; k < perPiece; ++k)
            result.push_back(bounds[i] + (bounds[i + 1] - bounds[i]) * k / perPiece);
    result.push_back(hi);
    return result;
}

double turnFrom(double angle, double start)
{
    constexpr double turn = 6.283185307179586476925286766559;
    // The inner fmod keeps the sign of its argument, so a turn is added and the remainder taken
    // again. With start 0, the angle -1.571 becomes 4.712.
    return start + std::fmod(std::fmod(angle - start, turn) + turn, turn);
}

Tarn::ErrorStatus setAngleInterval(const KoGeInterval& range, double& start, double& end)
{
    constexpr double turn = 6.283185307179586476925286766559;
    // Written as a negated comparison so that a NaN bound is refused too. The outputs are assigned
    // only after all the tests have passed.
    if (!range.isBounded() || !(range.upperBound() >= range.lowerBound()) ||
        range.upperBound() - range.lowerBound() > turn * (1.0 + 1e-15))
        return Tarn::eInvalidInput;
    start = range.lowerBound();
    end = std::min(range.upperBound(), start + turn);
    return Tarn::eOk;
}

void reverseAngles(double& start, double& end)
{
    constexpr double turn = 6.283185307179586476925286766559;
    const double oldStart = start;
    // The sweep and its order survive: 0.5 to 2 becomes 4.283 to 5.783. The old start is saved
    // because the first assignment overwrites it.
    start = turn - end;
    end = turn - oldStart;
}

void trigonometricArcExtents(const KoGeCurve3d& arc, const KoGeVector3d& u, const KoGeVector3d& v, double start,
                             double end, const KoGePoint3d& startPoint, const KoGePoint3d& endPoint,
                             KoGePoint3d& minPoint, KoGePoint3d& maxPoint)
{
    KoGePoint3d low = startPoint, high = low;
    auto include = [&](const KoGePoint3d& p) {
        low.set(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high.set(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    };
    include(endPoint);
    constexpr double halfTurn = 3.141592653589793238462643383279;
    for (int k = 0; k < 3; ++k) {
        // This coordinate is constant along the arc, and the end points already carry its value.
        if (u[k] == 0.0 && v[k] == 0.0)
            continue;
        // u_k cos t + v_k sin t is greatest at this angle and least half a turn later. With u_k =
        // 0 and v_k = 3 they are pi/2 and 3 pi/2, so an arc from 0 to pi takes in only the first.
        const double critical = std::atan2(v[k], u[k]);
        for (double candidate : {critical, critical + halfTurn}) {
            const double t = turnFrom(candidate, start);
            if (t <= end)
                include(arc.evalPoint(t));
        }
    }
    minPoint = low;
    maxPoint = high;
}

KoGeVector3d unitOrZero(const KoGeVector3d& vector)
{
    const double length = vector.length();
    // A length of zero, infinity or NaN gives the zero vector, so a caller that needs a real axis
    // has to test for it.
    return length > 0.0 && std::isfinite(length) ? vector / length : KoGeVector3d::kIdentity;
}

KoGeVector3d flatten(const KoGeVector3d& vector, const KoGeVector3d* direction)
{
    if (direction == nullptr)
        return vector;
    // Right only for a unit direction: one twice as long would take away four times the component.
    return vector - *direction * vector.dotProduct(*direction);
}

double descendToClosest(const KoGeCurve3d& curve, const KoGePoint3d& point, double seed, double lo, double hi,
                        const KoGeVector3d* direction, double maxStep)
{
    // Zero, a negative value and NaN all mean no limit.
    if (!(maxStep > 0.0))
        maxStep = hi - lo;
    // Newton's method on g(t) = (C(t) - P) . C'(t), kept inside [lo, hi] and taken only while it brings the curve
    // nearer; when it stalls, a step along the descent direction shrinks until it does.
    double t = std::clamp(seed, lo, hi);
    double best = squaredDistance(curve, point, t, direction);
    double step = std::min((hi - lo) / 64.0, maxStep);
    for (int iteration = 0; iteration < 400; ++iteration) {
        KoGePoint3d at;
        KoGeVector3d derivatives[2];
        curve.evaluate(t, 2, at, derivatives);
        const KoGeVector3d offset = flatten(at - point, direction);
        const KoGeVector3d first = flatten(derivatives[0], direction);
        const KoGeVector3d second = flatten(derivatives[1], direction);
        const double g = offset.dotProduct(first);
        // The derivative of g. Where it is not positive, a Newton step could head for a farthest
        // point, so none is taken.
        const double slope = first.dotProduct(first) + offset.dotProduct(second);
        double next = t;
        if (slope > 0.0)
            next = std::clamp(t - std::clamp(g / slope, -maxStep, maxStep), lo, hi);
        double distance = squaredDistance(curve, point, next, direction);
        // A NaN distance counts as no gain. Since g is half the derivative of the squared
        // distance, a positive g means that the curve recedes as t grows, and the walk goes
        // backwards.
        if (!(distance < best) || next == t) {
            // Newton went nowhere useful: walk downhill instead.
            const double sign = g > 0.0 ? -1.0 : 1.0;
            bool moved = false;
            // Starts from the last size that worked, so the steps of later walks do not grow
            // again.
            for (double s = step; s > (hi - lo) * 1e-17 && s > 0.0; s *= 0.5) {
                const double candidate = std::clamp(t + sign * s, lo, hi);
                const double d = squaredDistance(curve, point, candidate, direction);
                if (d < best) {
                    next = candidate;
                    distance = d;
                    moved = true;
                    step = s;
                    break;
                }
            }
            // No step, however small, brings the curve nearer: t is a minimum to within rounding,
            // or sits at an end of the range.
            if (!moved)
                return t;
        }
        const double change = std::abs(next - t);
        t = next;
        best = distance;
        if (change <= 1e-15 * std::max({1.0, std::abs(t), hi - lo}))
            return t;
    }
    return t;
}

double closestParam(const KoGeCurve3d& curve, const KoGePoint3d& point, double lo, double hi,
                    const KoGeVector3d* direction)
{
    if (!(hi > lo))
        return lo;
    const std::vector<double> params = grid(curve, lo, hi, 16);
    std::vector<double> distances(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        distances[i] = squaredDistance(curve, point, params[i], direction);
    // If no distance is finite, no candidate beats infinity and the first sample is returned.
    double bestParam = params[0], bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < params.size(); ++i) {
        // Ties count as minima, and an end sample is compared with its one neighbour, so that a
        // nearest point at an end of the range is also a seed.
        const bool localMinimum = (i == 0 || distances[i] <= distances[i - 1]) &&
                                  (i + 1 == params.size() || distances[i] <= distances[i + 1]);
        if (!localMinimum)
            continue;
        // The descent is confined between the neighbouring samples, which keeps it from leaving
        // for another valley.
        const double from = params[i == 0 ? 0 : i - 1];
        const double to = params[i + 1 == params.size() ? i : i + 1];
        const double t = descendToClosest(curve, point, params[i], from, to, direction);
        const double d = squaredDistance(curve, point, t, direction);
        if (d < bestDistance) {
            bestDistance = d;
            bestParam = t;
        }
    }
    return bestParam;
}

double arcLength(const KoGeCurve3d& curve, double a, double b, double tol)
{
    const std::vector<double> bounds = pieces(curve, a, b);
    // A finer tolerance would ask for agreement that rounding can deny, and use up the budget for
    // nothing.
    const double relative = std::max(tol, 1e-14);
    double sum = 0.0;
    int budget = 1 << 16;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        // Four starting subdivisions keep a quadrature from taking a lucky symmetry for convergence.
        const double step = (bounds[i + 1] - bounds[i]) / 4.0;
        for (int k = 0; k < 4; ++k) {
            // The last quarter ends on the bound itself, so rounding in step leaves no gap.
            const double from = bounds[i] + step * k, to = k == 3 ? bounds[i + 1] : from + step;
            sum += adaptiveLength(curve, from, to, gauss(curve, from, to), relative, 40, budget);
        }
    }
    return sum;
}

double modelSize(const KoGeCurve3d& curve, double lo, double hi)
{
    double size = 0.0;
    double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
    for (double t : grid(curve, lo, hi, 4)) {
        const KoGePoint3d p = curve.evalPoint(t);
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            size = std::max(size, std::abs(c[k]));
            low[k] = std::min(low[k], c[k]);
            high[k] = std::max(high[k], c[k]);
        }
    }
    // Coordinates from -3 to 5 have the largest magnitude 5 but the extent 8, so the size is 8.
    for (int k = 0; k < 3; ++k)
        size = std::max(size, high[k] - low[k]);
    return size;
}

} // namespace kodb::curves

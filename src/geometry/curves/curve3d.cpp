/*
 * Supplies default answers to nearly every question about a 3D curve, built on what a concrete
 * kind provides: its interval, evaluate(), copy() and its type. Most searches take a finite
 * parameter range from boundedRange, cut it into a grid that respects the curve's pieces, evaluate
 * there and refine the best candidate. The short overloads funnel into one fuller form, so a kind
 * that overrides that form improves the others too. Curves returned by pointer belong to the
 * caller. The only state outside the objects is a per-thread marker used while breaks are
 * gathered.
 */
#include <kodb/geometry/curves/curve3d.h>

#include "geometry/curves/curve_numerics.h"

#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/curves/point_on_curve3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

using namespace kodb::curves;

KoGeEntity3d::~KoGeEntity3d() = default;

bool KoGeEntity3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kEntity3d || kind == type();
}

bool KoGeCurve3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kCurve3d || KoGeEntity3d::isKindOf(kind);
}

// --- Parameterisation ---------------------------------------------------------------------------------------------

void KoGeCurve3d::getInterval(KoGeInterval& range, KoGePoint3d& start, KoGePoint3d& end) const
{
    getInterval(range);
    if (range.isBoundedBelow())
        start = evalPoint(range.lowerBound());
    if (range.isBoundedAbove())
        end = evalPoint(range.upperBound());
}

// A curve without two finite ends counts as open. Otherwise the two end points are compared, not
// the tangents, so a loop with a corner at its seam is closed.
bool KoGeCurve3d::isClosed(const KoGeTol& tol) const
{
    KoGeInterval range;
    getInterval(range);
    if (!range.isBounded())
        return false;
    return evalPoint(range.lowerBound()).isEqualTo(evalPoint(range.upperBound()), tol);
}

// The default is a curve that does not repeat; period is still set, so the caller never reads an
// old value.
bool KoGeCurve3d::isPeriodic(double& period) const
{
    period = 0.0;
    return false;
}

bool KoGeCurve3d::hasStartPoint(KoGePoint3d& point) const
{
    KoGeInterval range;
    getInterval(range);
    if (!range.isBoundedBelow())
        return false;
    point = evalPoint(range.lowerBound());
    return true;
}

bool KoGeCurve3d::hasEndPoint(KoGePoint3d& point) const
{
    KoGeInterval range;
    getInterval(range);
    if (!range.isBoundedAbove())
        return false;
    point = evalPoint(range.upperBound());
    return true;
}

// --- Evaluation ---------------------------------------------------------------------------------------------------

KoGePoint3d KoGeCurve3d::evalPoint(double param) const
{
    KoGePoint3d point;
    // No derivative storage is passed, so evaluate() must not touch that pointer when asked for 0
    // derivatives.
    evaluate(param, 0, point, nullptr);
    return point;
}

KoGePoint3d KoGeCurve3d::evalPoint(double param, int numDeriv, KoGeVector3dArray& derivArray) const
{
    // The bound of 2 matches the local array below. A request for 5 derivatives yields two
    // entries, and a negative one yields an empty array.
    numDeriv = std::clamp(numDeriv, 0, 2);
    KoGePoint3d point;
    KoGeVector3d derivatives[2];
    evaluate(param, numDeriv, point, derivatives);
    derivArray.removeAll();
    for (int i = 0; i < numDeriv; ++i)
        derivArray.append(derivatives[i]);
    return point;
}

namespace {

// The curve whose breaks the default getBreakParams is gathering on this thread: its appendBreakParams, when it is
// the default too, has nothing of its own to give, so that the two defaults do not ask each other for ever.
thread_local const KoGeCurve3d* tGatheringBreaks = nullptr;

} // namespace

// This and appendBreakParams are defined in terms of each other, and a kind may override either.
// If it overrides neither, the marker makes appendBreakParams return at once and the list is
// empty.
void KoGeCurve3d::getBreakParams(KoGeDoubleArray& params) const
{
    params.removeAll();
    std::vector<double> breaks;
    {
        // Puts the former marker back when the scope ends, also after an exception. If curve A
        // asks curve B for breaks while gathering its own, the marker goes from A to B and back to
        // A, so A's guard still works afterwards.
        struct Gathering
        {
            const KoGeCurve3d* outer;
            ~Gathering() { tGatheringBreaks = outer; }
        } gathering{std::exchange(tGatheringBreaks, this)};
        appendBreakParams(breaks);
    }
    for (const double t : breaks)
        kodb::curves::appendBreak(params, t);
}

// Adds to params without clearing it, so that breaks of several curves can be collected in one
// vector.
void KoGeCurve3d::appendBreakParams(std::vector<double>& params) const
{
    // A kind of curve that gives its breaks only through getBreakParams, as one written before this entry was.
    if (tGatheringBreaks == this)
        return;
    // Reached when the call did not come from this curve's own default getBreakParams. An
    // overridden getBreakParams answers here; the default one sets the marker and comes back to
    // the early return, which ends the recursion after one round.
    KoGeDoubleArray breaks;
    getBreakParams(breaks);
    params.insert(params.end(), breaks.begin(), breaks.end());
}

// --- Points and distances -----------------------------------------------------------------------------------------

double KoGeCurve3d::paramOf(const KoGePoint3d& point, const KoGeTol& tol) const
{
    double param = 0.0;
    (void)closestPointTo(point, param, tol);
    return param;
}

bool KoGeCurve3d::isOn(const KoGePoint3d& point, const KoGeTol& tol) const
{
    double param = 0.0;
    return isOn(point, param, tol);
}

bool KoGeCurve3d::isOn(const KoGePoint3d& point, double& param, const KoGeTol& tol) const
{
    // The parameter is found in a local first, so the caller's param changes only when the point
    // is within tolerance.
    double found = 0.0;
    const KoGePoint3d nearest = closestPointTo(point, found, tol);
    if (nearest.distanceTo(point) > tol.equalPoint())
        return false;
    param = found;
    return true;
}

// Here the point tolerance serves as slack in parameter units. On an interval [0, 1] with a
// tolerance of 0.001, 1.0005 is accepted and 1.002 is not; an unbounded side accepts everything.
bool KoGeCurve3d::isOn(double param, const KoGeTol& tol) const
{
    KoGeInterval range;
    getInterval(range);
    if (range.isBoundedBelow() && param < range.lowerBound() - tol.equalPoint())
        return false;
    return !(range.isBoundedAbove() && param > range.upperBound() + tol.equalPoint());
}

KoGePoint3d KoGeCurve3d::closestPointTo(const KoGePoint3d& point, const KoGeTol& tol) const
{
    double param = 0.0;
    return closestPointTo(point, param, tol);
}

// paramOf, the point forms of isOn, distanceTo and getClosestPointTo all arrive here, so an
// override of this form serves them too. The search covers the finite range chosen by boundedRange
// and does not use the tolerance.
KoGePoint3d KoGeCurve3d::closestPointTo(const KoGePoint3d& point, double& param, const KoGeTol&) const
{
    double lo = 0.0, hi = 0.0;
    boundedRange(*this, lo, hi);
    param = closestParam(*this, point, lo, hi);
    return evalPoint(param);
}

// Unlike closestPointTo, this follows one descent from the seed, so it finds the minimum near the
// seed even if another part of the curve is closer.
KoGePoint3d KoGeCurve3d::closestPointFromSeed(const KoGePoint3d& point, double seed, double& param,
                                              const KoGeTol&) const
{
    double lo = 0.0, hi = 0.0;
    boundedRange(*this, lo, hi);
    // Steps no longer than the sampling grid keep the search from leaping into another valley.
    const double grain = (hi - lo) / (16.0 * static_cast<double>(pieces(*this, lo, hi).size() - 1));
    param = descendToClosest(*this, point, seed, lo, hi, nullptr, grain);
    return evalPoint(param);
}

Tarn::ErrorStatus KoGeCurve3d::projClosestPointTo(const KoGePoint3d& point, const KoGeVector3d& direction,
                                                  KoGePoint3d& result, double& param, const KoGeTol& tol) const
{
    // A direction without length is refused before result and param are written; the overload
    // below depends on that.
    if (direction.isZeroLength(tol))
        return Tarn::eInvalidInput;
    const KoGeVector3d unit = direction.normal();
    double lo = 0.0, hi = 0.0;
    boundedRange(*this, lo, hi);
    param = closestParam(*this, point, lo, hi, &unit);
    result = evalPoint(param);
    return Tarn::eOk;
}

KoGePoint3d KoGeCurve3d::projClosestPointTo(const KoGePoint3d& point, const KoGeVector3d& direction,
                                            const KoGeTol& tol) const
{
    // Starting from the ordinary closest point gives this form an answer when the direction is too
    // short: the call below then fails and leaves result as it is.
    KoGePoint3d result = closestPointTo(point, tol);
    double param = 0.0;
    (void)projClosestPointTo(point, direction, result, param, tol);
    return result;
}

double KoGeCurve3d::distanceTo(const KoGePoint3d& point, const KoGeTol& tol) const
{
    return closestPointTo(point, tol).distanceTo(point);
}

KoGePoint3d KoGeCurve3d::closestPointTo(const KoGeCurve3d& curve, KoGePoint3d& other, const KoGeTol&) const
{
    // The nearest pair of a coarse grid, then alternating projections of each point onto the other curve, which
    // descend the distance monotonically to a local minimum near the grid's best pair.
    double lo1 = 0.0, hi1 = 0.0, lo2 = 0.0, hi2 = 0.0;
    boundedRange(*this, lo1, hi1);
    boundedRange(curve, lo2, hi2);
    const std::vector<double> g1 = grid(*this, lo1, hi1, 16), g2 = grid(curve, lo2, hi2, 16);
    // Points of the second curve are computed once and reused for each t. Two grids of 17
    // parameters need 34 evaluations for their 289 distances.
    std::vector<KoGePoint3d> p2;
    for (double s : g2)
        p2.push_back(curve.evalPoint(s));
    // Starting from the first grid pair leaves valid parameters in place even if no distance
    // compares as smaller than the initial value.
    double bestT = g1[0], bestS = g2[0], best = 1e300;
    for (double t : g1) {
        const KoGePoint3d p = evalPoint(t);
        for (std::size_t j = 0; j < g2.size(); ++j) {
            const double d = p.distanceTo(p2[j]);
            if (d < best) {
                best = d;
                bestT = t;
                bestS = g2[j];
            }
        }
    }
    double t = bestT, s = bestS;
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double nextS = descendToClosest(curve, evalPoint(t), s, lo2, hi2);
        // Uses the point at nextS, not at the old s. Each projection then starts from the newest
        // partner, which is what keeps the distance from growing between steps.
        const double nextT = descendToClosest(*this, curve.evalPoint(nextS), t, lo1, hi1);
        // The allowance is relative for large parameters and absolute below 1, so a parameter near
        // 0 can settle as well. The loop bound ends the search when rounding keeps the pair
        // moving.
        const bool settled = std::abs(nextS - s) <= 1e-15 * std::max(1.0, std::abs(s)) &&
                             std::abs(nextT - t) <= 1e-15 * std::max(1.0, std::abs(t));
        s = nextS;
        t = nextT;
        if (settled)
            break;
    }
    other = curve.evalPoint(s);
    return evalPoint(t);
}

void KoGeCurve3d::getClosestPointTo(const KoGePoint3d& point, KoGePointOnCurve3d& result, const KoGeTol& tol) const
{
    double param = 0.0;
    (void)closestPointTo(point, param, tol);
    result.setCurve(*this);
    result.setParameter(param);
}

// --- Measures -----------------------------------------------------------------------------------------------------

double KoGeCurve3d::length(double fromParam, double toParam, double tol) const
{
    if (!std::isfinite(fromParam) || !std::isfinite(toParam))
        return 0.0;
    if (toParam < fromParam)
        return -arcLength(*this, toParam, fromParam, tol);
    return arcLength(*this, fromParam, toParam, tol);
}

double KoGeCurve3d::length(double tol) const
{
    KoGeInterval range;
    getInterval(range);
    if (!range.isBounded())
        return 0.0;
    return length(range.lowerBound(), range.upperBound(), tol);
}

// Walks from datumParam along the curve and returns the parameter reached. A negative length means
// walking the other way, and a length that goes past the end of the range gives that end.
double KoGeCurve3d::paramAtLength(double datumParam, double length, bool posParamDir, double tol) const
{
    double lo = 0.0, hi = 0.0;
    boundedRange(*this, lo, hi);
    if (length < 0.0) {
        length = -length;
        posParamDir = !posParamDir;
    }
    const double limit = posParamDir ? hi : lo;
    // this-> is needed because the argument named length hides the method. The absolute value
    // makes forward and backward walks alike.
    const double total = std::abs(this->length(datumParam, limit, tol));
    if (length >= total)
        return limit;
    // Walk piece by piece to the piece that holds the length, then bracketed Newton on L(t) - target.
    std::vector<double> bounds = pieces(*this, std::min(datumParam, limit), std::max(datumParam, limit));
    // Backward walks need the bounds in falling order, so that bounds[0] is the starting side in
    // both cases.
    if (!posParamDir)
        std::reverse(bounds.begin(), bounds.end());
    double walked = 0.0;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double piece = std::abs(this->length(bounds[i], bounds[i + 1], tol));
        // With pieces of length 3 and 4 and a wanted length of 5, the first is passed over with
        // walked = 3 and the second is searched for the remaining 2. The last piece is never
        // skipped, so a sum that rounds slightly short still ends in a search.
        if (walked + piece < length && i + 2 < bounds.size()) {
            walked += piece;
            continue;
        }
        double a = bounds[i], b = bounds[i + 1];
        const double target = length - walked;
        // The first guess assumes even speed along the piece: 2 out of 4 starts halfway. The floor
        // on piece avoids dividing by zero, and the clamp keeps the guess inside.
        double t = a + (b - a) * std::clamp(target / std::max(piece, 1e-300), 0.0, 1.0);
        for (int iteration = 0; iteration < 100; ++iteration) {
            // Measured from the start of the piece, not from a, because a moves as the bracket
            // shrinks while target stays relative to the piece.
            const double reached = std::abs(this->length(bounds[i], t, tol));
            const double error = reached - target;
            if (std::abs(error) <= tol * length)
                break;
            // Keep the bracket [a, b] in the walking direction.
            if (error > 0.0)
                b = t;
            else
                a = t;
            KoGePoint3d at;
            KoGeVector3d d[1];
            evaluate(t, 1, at, d);
            const double v = d[0].length();
            // The derivative of arc length is the speed v. When walking backward, reached grows as
            // t falls, so the correction changes sign.
            double next = t - (posParamDir ? error : -error) / std::max(v, 1e-300);
            // Written as a negated test so that a NaN step also falls back to halving the bracket,
            // as does a step that leaves it when the speed is almost zero.
            if (!(next > std::min(a, b) && next < std::max(a, b)))
                next = 0.5 * (a + b);
            if (next == t)
                break;
            t = next;
        }
        return t;
    }
    return limit;
}

// The curve is closed by the chord between its ends, so half a unit circle gives about pi/2. The
// sign is relative to the normal isPlanar happens to find; KoGeCurve2d::area corrects it for
// planar curves.
Tarn::ErrorStatus KoGeCurve3d::area(double startParam, double endParam, double& value, const KoGeTol& tol) const
{
    if (!std::isfinite(startParam) || !std::isfinite(endParam))
        return Tarn::eInvalidInput;
    KoGePlane plane;
    if (!isPlanar(plane, tol))
        return Tarn::eNonPlanarEntity;
    const KoGeVector3d normal = plane.normal();
    const KoGePoint3d origin = evalPoint(startParam);
    // Half the integral of n . ((C - C(a)) x C'): the chord back to C(a) adds nothing, being radial from it.
    const std::vector<double> params = grid(*this, std::min(startParam, endParam), std::max(startParam, endParam), 8);
    double sum = 0.0;
    // Half of an eight-point Gauss-Legendre rule on [-1, 1]; the other four nodes mirror these
    // with equal weights. The weights listed add up to 1, so both halves give 2, the length of
    // that interval.
    constexpr double nodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
    constexpr double weights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
    for (std::size_t i = 0; i + 1 < params.size(); ++i) {
        const double half = 0.5 * (params[i + 1] - params[i]), middle = 0.5 * (params[i + 1] + params[i]);
        for (int k = 0; k < 8; ++k) {
            // k from 0 to 3 takes the nodes left of the middle and 4 to 7 those on the right, with
            // k % 4 choosing the same node and weight for both.
            const double t = middle + (k < 4 ? -1.0 : 1.0) * half * nodes[k % 4];
            KoGePoint3d p;
            KoGeVector3d d[1];
            evaluate(t, 1, p, d);
            sum += weights[k % 4] * half * normal.dotProduct((p - origin).crossProduct(d[0]));
        }
    }
    // The grid always runs upward, so the direction asked for is put back here by the sign.
    value = 0.5 * sum * (endParam < startParam ? -1.0 : 1.0);
    return Tarn::eOk;
}

// The curve is sampled on a grid of its pieces, each sample evaluated once with its derivative; an extreme inside
// a step shows as a sign change of that coordinate's derivative and is bisected down to. Only the bisections
// evaluate again, so a curve of many pieces (a long helix, a spline of many control points) costs one evaluation
// per sample.
Tarn::ErrorStatus KoGeCurve3d::getGeomExtents(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const
{
    KoGeInterval range;
    getInterval(range);
    if (!range.isBounded())
        return Tarn::eInvalidInput;
    const std::vector<double> params = grid(*this, range.lowerBound(), range.upperBound(), 16);
    double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
    auto include = [&](const KoGePoint3d& p) {
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], c[k]);
            high[k] = std::max(high[k], c[k]);
        }
    };
    auto component = [](const KoGeVector3d& d, int k) { return k == 0 ? d.x : k == 1 ? d.y : d.z; };
    auto derivativeAt = [&](double t, int k) {
        KoGePoint3d p;
        KoGeVector3d d[1];
        evaluate(t, 1, p, d);
        return component(d[0], k);
    };
    std::vector<KoGeVector3d> derivatives(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        KoGePoint3d p;
        KoGeVector3d d[1];
        evaluate(params[i], 1, p, d);
        include(p);
        derivatives[i] = d[0];
    }
    for (std::size_t i = 0; i + 1 < params.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            double a = params[i], b = params[i + 1];
            double fa = component(derivatives[i], k);
            // A derivative of exactly 0 at a sample needs no search, since that sample is already
            // included. The negated form skips NaN values too.
            if (!(fa * component(derivatives[i + 1], k) < 0.0))
                continue;
            // For y = sin t between 1.5 and 1.6 the derivative goes from about 0.07 to -0.03; the
            // samples reach 0.9975 and 0.9996, and halving closes in on pi/2, where y is 1. It
            // stops when no double lies between a and b.
            for (int iteration = 0; iteration < 200 && b - a > 0.0; ++iteration) {
                const double m = 0.5 * (a + b);
                if (m <= a || m >= b)
                    break;
                const double fm = derivativeAt(m, k);
                if ((fm < 0.0) == (fa < 0.0)) {
                    a = m;
                    fa = fm;
                } else {
                    b = m;
                }
            }
            // The sign change lies between a and b, which are by then normally neighbouring
            // doubles, so both are included instead of choosing one.
            include(evalPoint(a));
            include(evalPoint(b));
        }
    }
    minPoint = KoGePoint3d(low[0], low[1], low[2]);
    maxPoint = KoGePoint3d(high[0], high[1], high[2]);
    return Tarn::eOk;
}

// --- Sampling -----------------------------------------------------------------------------------------------------

namespace {

// Measured along the unit chord, so that no square of a coordinate is taken: squares of coordinates below about
// 1e-154 or above 1e154 leave the range of a double, and a chord whose squared length underflowed or overflowed
// would measure every piece as far from it, or none.
double chordDeviation(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& p)
{
    const KoGeVector3d chord = b - a;
    const double length = chord.length();
    if (!(length > 0.0) || !std::isfinite(length))
        return p.distanceTo(a);
    const KoGeVector3d unit = chord / length;
    // Clamping measures to the segment, not to its endless line. For a chord from (0, 0) to (10,
    // 0), the point (12, 0) is 2 away, so a curve that overshoots its end is noticed.
    const double along = std::clamp((p - a).dotProduct(unit), 0.0, length);
    return p.distanceTo(a + unit * along);
}

// A piece of the curve between two samples, with how far its curve strays from its chord.
struct SamplePiece
{
    double a, b;
    KoGePoint3d pb, middle;
    double worst;
    int depth;
};

SamplePiece measurePiece(const KoGeCurve3d& curve, double a, const KoGePoint3d& pa, double b, const KoGePoint3d& pb,
                         int depth)
{
    SamplePiece piece{a, b, pb, KoGePoint3d(), 0.0, depth};
    // Looks at the quarter points as well as the middle, because an S-shaped piece can cross its
    // chord at the middle and seem straight there.
    for (int k = 1; k <= 3; ++k) {
        const KoGePoint3d p = curve.evalPoint(a + (b - a) * k / 4.0);
        piece.worst = std::max(piece.worst, chordDeviation(pa, pb, p));
        if (k == 2)
            piece.middle = p;
    }
    return piece;
}

// Besides the tolerance, splitting ends after 24 halvings, or when the midpoint rounds to an end
// and a half would be empty.
bool mustSplit(const SamplePiece& piece, double eps)
{
    const double m = 0.5 * (piece.a + piece.b);
    return piece.worst > eps && piece.depth < 24 && m > piece.a && m < piece.b;
}

// Splits the pieces in halves, a whole level at a time, while the curve strays from a chord by more than eps, and
// appends the points that end the pieces. A level that would pass `most` points is not split: the samples then
// stay evenly fine along the whole curve instead of ending in long chords, and a curve whose evaluation strays
// everywhere (as one read from damaged data may) ends in bounded time.
void refineSamples(const KoGeCurve3d& curve, std::vector<SamplePiece> pieces, const KoGePoint3d& first, double eps,
                   std::size_t most, KoGePoint3dArray& points, KoGeDoubleArray& params)
{
    for (;;) {
        const std::size_t splits = static_cast<std::size_t>(
            std::count_if(pieces.begin(), pieces.end(), [eps](const SamplePiece& p) { return mustSplit(p, eps); }));
        // Each split adds one piece, and n pieces need n + 1 points. Four pieces of which three
        // must split become seven pieces and eight points, so that level needs most to be at least
        // 8.
        if (splits == 0 || pieces.size() + splits + 1 > most)
            break;
        std::vector<SamplePiece> finer;
        finer.reserve(pieces.size() + splits);
        KoGePoint3d start = first;
        for (const SamplePiece& piece : pieces) {
            if (mustSplit(piece, eps)) {
                const double m = 0.5 * (piece.a + piece.b);
                finer.push_back(measurePiece(curve, piece.a, start, m, piece.middle, piece.depth + 1));
                finer.push_back(measurePiece(curve, m, piece.middle, piece.b, piece.pb, piece.depth + 1));
            } else {
                finer.push_back(piece);
            }
            // Must advance for split and unsplit pieces alike, or the next piece would be measured
            // from the wrong start point.
            start = piece.pb;
        }
        pieces = std::move(finer);
    }
    // Appends end points alone, because the caller has already stored the first sample; adding
    // starts too would double each joint.
    for (const SamplePiece& piece : pieces) {
        points.append(piece.pb);
        params.append(piece.b);
    }
}

} // namespace

void KoGeCurve3d::getSamplePoints(double fromParam, double toParam, double approxEps, KoGePoint3dArray& points,
                                  KoGeDoubleArray& params) const
{
    points.removeAll();
    params.removeAll();
    if (!std::isfinite(fromParam) || !std::isfinite(toParam))
        return;
    const bool backwards = toParam < fromParam;
    const double lo = std::min(fromParam, toParam), hi = std::max(fromParam, toParam);
    const double size = modelSize(*this, lo, hi);
    // A deviation below what the coordinates can resolve would only multiply points.
    const double eps = std::max(approxEps, size * 1e-12);
    const std::vector<double> starts = grid(*this, lo, hi, 4);
    // Room for an ellipse drawn to a billionth of its size (some 65,000 points), and 256 more points for each
    // quarter piece of a long curve.
    const std::size_t most = std::min<std::size_t>((1 << 17) + 256 * starts.size(), 1 << 24);
    const KoGePoint3d first = evalPoint(starts[0]);
    points.append(first);
    params.append(starts[0]);
    std::vector<SamplePiece> pieces;
    KoGePoint3d previous = first;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const KoGePoint3d next = evalPoint(starts[i + 1]);
        pieces.push_back(measurePiece(*this, starts[i], previous, starts[i + 1], next, 0));
        previous = next;
    }
    refineSamples(*this, std::move(pieces), first, eps, most, points, params);
    // Sampling always runs upward. Both arrays are reversed together, so that they begin at
    // fromParam and stay matched by index.
    if (backwards) {
        points.reverse();
        params.reverse();
    }
}

void KoGeCurve3d::getSamplePoints(int numSample, KoGePoint3dArray& points) const
{
    KoGeDoubleArray params;
    getSamplePoints(numSample, points, params);
}

void KoGeCurve3d::getSamplePoints(int numSample, KoGePoint3dArray& points, KoGeDoubleArray& params) const
{
    points.removeAll();
    params.removeAll();
    double lo = 0.0, hi = 0.0;
    boundedRange(*this, lo, hi);
    numSample = std::max(numSample, 2);
    for (int i = 0; i < numSample; ++i) {
        // Spacing is even in parameter, not in arc length: five samples on [0, 1] fall at 0, 0.25,
        // 0.5, 0.75 and 1. The last takes hi itself, so rounding cannot miss the end.
        const double t = i + 1 == numSample ? hi : lo + (hi - lo) * i / (numSample - 1);
        params.append(t);
        points.append(evalPoint(t));
    }
}

// --- Shape tests --------------------------------------------------------------------------------------------------

namespace {

// Both isLinear and isPlanar judge the curve by these points, with 16 steps to a piece.
std::vector<KoGePoint3d> shapeSamples(const KoGeCurve3d& curve)
{
    double lo = 0.0, hi = 0.0;
    boundedRange(curve, lo, hi);
    std::vector<KoGePoint3d> result;
    for (double t : grid(curve, lo, hi, 16))
        result.push_back(curve.evalPoint(t));
    return result;
}

} // namespace

bool KoGeCurve3d::isLinear(KoGeLine3d& line, const KoGeTol& tol) const
{
    const std::vector<KoGePoint3d> samples = shapeSamples(*this);
    const KoGePoint3d origin = samples.front();
    // Takes the sample farthest from the first, not the last one, because a curve that returns to
    // its start would otherwise give no direction. The long base also lessens the effect of
    // rounding.
    KoGePoint3d far = origin;
    for (const KoGePoint3d& p : samples)
        if (p.distanceTo(origin) > far.distanceTo(origin))
            far = p;
    if (far.distanceTo(origin) <= tol.equalPoint())
        return false; // a single point is no line
    const KoGeVector3d direction = (far - origin).normal();
    for (const KoGePoint3d& p : samples)
        if (flatten(p - origin, &direction).length() > tol.equalPoint())
            return false;
    line.set(origin, direction);
    return true;
}

bool KoGeCurve3d::isPlanar(KoGePlane& plane, const KoGeTol& tol) const
{
    const std::vector<KoGePoint3d> samples = shapeSamples(*this);
    KoGeLine3d line;
    // A straight curve lies in endless planes and would leave the fit below undecided, so one
    // plane through the line is picked by a perpendicular of its direction.
    if (isLinear(line, tol)) {
        (void)plane.set(line.pointOnLine(), line.direction().perpVector());
        return true;
    }
    double centre[3] = {0.0, 0.0, 0.0};
    for (const KoGePoint3d& p : samples) {
        centre[0] += p.x;
        centre[1] += p.y;
        centre[2] += p.z;
    }
    for (double& c : centre)
        c /= static_cast<double>(samples.size());
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
    for (const KoGePoint3d& p : samples) {
        const Eigen::Vector3d d(p.x - centre[0], p.y - centre[1], p.z - centre[2]);
        covariance += d * d.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(covariance);
    // Eigen sorts the eigenvalues in rising order, so column 0 is the direction in which the
    // samples spread least, the normal of the best plane. Its sign is arbitrary, which is why
    // callers must not rely on the side it faces.
    const Eigen::Vector3d n = solver.eigenvectors().col(0);
    const KoGeVector3d normal = KoGeVector3d(n.x(), n.y(), n.z()).normal();
    const KoGePoint3d origin(centre[0], centre[1], centre[2]);
    if (!normal.isUnitLength())
        return false;
    for (const KoGePoint3d& p : samples)
        if (std::abs((p - origin).dotProduct(normal)) > tol.equalPoint())
            return false;
    (void)plane.set(samples.front(), normal);
    return true;
}

bool KoGeCurve3d::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    if (other.type() != type())
        return false;
    // Valid because equal types were established just above.
    const auto& curve = static_cast<const KoGeCurve3d&>(other);
    KoGeInterval mine, theirs;
    getInterval(mine);
    curve.getInterval(theirs);
    if (mine.isBoundedBelow() != theirs.isBoundedBelow() || mine.isBoundedAbove() != theirs.isBoundedAbove() ||
        (mine.isBoundedBelow() && std::abs(mine.lowerBound() - theirs.lowerBound()) > tol.equalPoint()) ||
        (mine.isBoundedAbove() && std::abs(mine.upperBound() - theirs.upperBound()) > tol.equalPoint()))
        return false;
    double lo = 0.0, hi = 0.0;
    boundedRange(*this, lo, hi);
    // Both curves are compared at the same parameter, so equal shapes run in opposite directions
    // or at different speeds are unequal.
    for (double t : grid(*this, lo, hi, 8))
        if (!evalPoint(t).isEqualTo(curve.evalPoint(t), tol))
            return false;
    return true;
}

// --- New curves ---------------------------------------------------------------------------------------------------

Tarn::ErrorStatus KoGeCurve3d::getSplitCurves(double param, KoGeCurve3d*& piece1, KoGeCurve3d*& piece2) const
{
    piece1 = piece2 = nullptr;
    KoGeInterval range;
    getInterval(range);
    if (!std::isfinite(param) || (range.isBoundedBelow() && param < range.lowerBound()) ||
        (range.isBoundedAbove() && param > range.upperBound()))
        return Tarn::eInvalidInput;
    if (!range.isBoundedBelow() || param > range.lowerBound()) {
        std::unique_ptr<KoGeCurve3d> first(copy());
        KoGeInterval part = range;
        part.setUpper(param);
        if (first->setInterval(part) == Tarn::eOk)
            piece1 = first.release();
    }
    if (!range.isBoundedAbove() || param < range.upperBound()) {
        std::unique_ptr<KoGeCurve3d> second(copy());
        KoGeInterval part = range;
        part.setLower(param);
        if (second->setInterval(part) == Tarn::eOk)
            piece2 = second.release();
    }
    return Tarn::eOk;
}

KoGeCurve3d* KoGeCurve3d::transformedCopy(const KoGeMatrix3d& xform) const
{
    std::unique_ptr<KoGeCurve3d> result(copy());
    if (result->transformBy(xform) == Tarn::eOk)
        return result.release();
    // The image is not of this kind: the exact NURBS form maps point by point.
    std::unique_ptr<KoGeNurbCurve3d> nurbs(new KoGeNurbCurve3d(*this));
    if (!nurbs->isValid() || nurbs->transformBy(xform) != Tarn::eOk)
        return nullptr;
    return nurbs.release();
}

namespace {

// The affine map that moves every point along the direction onto the plane.
bool projectionAlong(const KoGePlane& plane, const KoGeVector3d& direction, const KoGeTol& tol, KoGeMatrix3d& result)
{
    const KoGeVector3d normal = plane.normal();
    const double along = direction.dotProduct(normal);
    // Refuses a direction parallel to the plane, where the division by along would blow up.
    // Scaling by the direction's length makes the test depend on the angle alone.
    if (direction.isZeroLength(tol) || std::abs(along) <= tol.equalVector() * direction.length())
        return false;
    const KoGePoint3d origin = plane.pointOnPlane();
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    const double n[3] = {normal.x, normal.y, normal.z};
    const double offset = (origin - KoGePoint3d::kOrigin).dotProduct(normal);
    result.setToIdentity();
    // Writes P - d * ((P - O) . n) / (d . n) as a matrix; the length and sign of d cancel. For the
    // plane z = 0 and d = (1, 0, 1), the point (3, 0, 2) goes to (1, 0, 0).
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result(r, c) = (r == c ? 1.0 : 0.0) - d[r] * n[c] / along;
        result(r, 3) = d[r] * offset / along;
    }
    (void)o;
    return true;
}

} // namespace

KoGeCurve3d* KoGeCurve3d::project(const KoGePlane& plane, const KoGeVector3d& direction, const KoGeTol& tol) const
{
    KoGeMatrix3d projection;
    if (!projectionAlong(plane, direction, tol, projection))
        return nullptr;
    // The map flattens space, so a kind that cannot hold its flattened image, such as a circle
    // turning into an ellipse, relies on the NURBS fallback in transformedCopy.
    std::unique_ptr<KoGeCurve3d> image(transformedCopy(projection));
    if (!image || image->isKindOf(KoGe::kLinearEnt3d))
        return image.release();
    // Seen edge-on a curve may have become straight: then it is the segment between its extreme points.
    KoGeLine3d line;
    if (!image->isLinear(line, tol)) {
        KoGePoint3d low, high;
        // isLinear also says no when everything falls on one point; a tiny bounding box tells that
        // case from a truly curved image.
        if (image->getGeomExtents(low, high) == Tarn::eOk && low.distanceTo(high) <= tol.equalPoint())
            return nullptr; // a single point
        return image.release();
    }
    // With a unit axis, the positions along the line are true lengths and can be compared with the
    // point tolerance.
    const KoGeVector3d axis = line.direction() / line.direction().length();
    double lo = 0.0, hi = 0.0;
    boundedRange(*image, lo, hi);
    double first = 1e300, last = -1e300;
    for (double t : grid(*image, lo, hi, 16)) {
        // The image may run back and forth over itself, so its ends need not be the ends of the
        // segment; the smallest and largest positions are taken instead.
        const double along = (image->evalPoint(t) - line.pointOnLine()).dotProduct(axis);
        first = std::min(first, along);
        last = std::max(last, along);
    }
    if (!(last - first > tol.equalPoint()))
        return nullptr;
    return new KoGeLineSeg3d(line.pointOnLine() + axis * first, line.pointOnLine() + axis * last);
}

// The plane's own normal is never parallel to the plane, so a null result here comes from the
// image, not from the direction.
KoGeCurve3d* KoGeCurve3d::orthoProject(const KoGePlane& plane, const KoGeTol& tol) const
{
    return project(plane, plane.normal(), tol);
}

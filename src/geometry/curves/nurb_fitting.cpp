// Fitting splines to points and converting other curves to NURBS. The fit is part of the file format: a fit
// spline is saved by its fit data alone and rebuilt by this code on reading, so the parameterisation and the end
// conditions must not change.

#include <kodb/geometry/curves/nurb_curve3d.h>

#include "geometry/curves/curve_numerics.h"
#include "geometry/curves/nurbs_data.h"

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/line3d.h>

#include <Eigen/Dense>
#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>
#include <new>

using kodb::NurbsData;
using kodb::spline::Homogeneous;

namespace kodb::fit {
namespace {

constexpr int kDegree = 3;

// Cumulative chord lengths from 0, with repeated points dropped. Returns false when fewer than two remain.
bool chordParams(const std::vector<KoGePoint3d>& points, std::vector<KoGePoint3d>& kept, std::vector<double>& params)
{
    kept.clear();
    params.clear();
    for (const KoGePoint3d& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
        if (!kept.empty() && p.distanceTo(kept.back()) == 0.0)
            continue;
        params.push_back(kept.empty() ? 0.0 : params.back() + p.distanceTo(kept.back()));
        kept.push_back(p);
    }
    return kept.size() >= 2 && params.back() > 0.0;
}

void addBasisRow(int row, double u, int order, const std::vector<double>& knots, int count,
                 std::vector<Eigen::Triplet<double>>& entries, int wrap = 0)
{
    const int span = kodb::spline::findSpan(kDegree, knots, count, u);
    std::vector<std::vector<double>> basis;
    kodb::spline::basisDerivatives(span, u, kDegree, knots, order, basis);
    for (int j = 0; j <= kDegree; ++j) {
        const int column = wrap > 0 ? (span - kDegree + j) % wrap : span - kDegree + j;
        if (basis[order][j] != 0.0)
            entries.emplace_back(row, column, basis[order][j]);
    }
}

bool solve(int size, const std::vector<Eigen::Triplet<double>>& entries, const Eigen::MatrixXd& right,
           Eigen::MatrixXd& solution)
{
    Eigen::SparseMatrix<double> matrix(size, size);
    matrix.setFromTriplets(entries.begin(), entries.end());
    Eigen::SparseLU<Eigen::SparseMatrix<double>> solver;
    solver.compute(matrix);
    if (solver.info() != Eigen::Success)
        return false;
    solution = solver.solve(right);
    return solver.info() == Eigen::Success && solution.allFinite();
}

void store(const std::vector<double>& knots, const Eigen::MatrixXd& solution, NurbsData& result)
{
    result = NurbsData();
    result.degree = kDegree;
    result.knots = knots;
    for (int i = 0; i < solution.rows(); ++i)
        result.points.push_back({solution(i, 0), solution(i, 1), solution(i, 2), 1.0});
}

} // namespace

bool interpolate(const std::vector<KoGePoint3d>& input, const KoGeVector3d* startTangent,
                 const KoGeVector3d* endTangent, bool periodic, NurbsData& result, std::vector<double>& params)
{
    std::vector<KoGePoint3d> points;
    if (!chordParams(input, points, params))
        return false;
    const int n = static_cast<int>(points.size());
    if (periodic) {
        // The last point repeats the first: m unique points over one period, knots at the parameters.
        const int m = n - 1;
        if (m < 3)
            return false;
        const std::vector<double> knots = kodb::spline::periodicKnots(params, kDegree);
        std::vector<Eigen::Triplet<double>> entries;
        Eigen::MatrixXd right(m, 3);
        for (int i = 0; i < m; ++i) {
            addBasisRow(i, params[i], 0, knots, m + kDegree, entries, m);
            right.row(i) << points[i].x, points[i].y, points[i].z;
        }
        Eigen::MatrixXd unique;
        if (!solve(m, entries, right, unique))
            return false;
        Eigen::MatrixXd all(m + kDegree, 3);
        for (int j = 0; j < m + kDegree; ++j)
            all.row(j) = unique.row(j % m);
        store(knots, all, result);
        result.periodic = true;
        return true;
    }
    // Clamped cubic with knots at the inner parameters: n + 2 control points, n point rows and two end rows.
    std::vector<double> knots(kDegree + 1, params.front());
    for (int i = 1; i + 1 < n; ++i)
        knots.push_back(params[i]);
    knots.insert(knots.end(), kDegree + 1, params.back());
    const int count = n + 2;
    std::vector<Eigen::Triplet<double>> entries;
    Eigen::MatrixXd right(count, 3);
    for (int i = 0; i < n; ++i) {
        addBasisRow(i, params[i], 0, knots, count, entries);
        right.row(i) << points[i].x, points[i].y, points[i].z;
    }
    // With chord-length parameters the curve runs at about unit speed, so a unit tangent is the derivative.
    addBasisRow(n, params.front(), startTangent ? 1 : 2, knots, count, entries);
    if (startTangent)
        right.row(n) << startTangent->x, startTangent->y, startTangent->z;
    else
        right.row(n) << 0.0, 0.0, 0.0;
    addBasisRow(n + 1, params.back(), endTangent ? 1 : 2, knots, count, entries);
    if (endTangent)
        right.row(n + 1) << endTangent->x, endTangent->y, endTangent->z;
    else
        right.row(n + 1) << 0.0, 0.0, 0.0;
    Eigen::MatrixXd solution;
    if (!solve(count, entries, right, solution))
        return false;
    store(knots, solution, result);
    return true;
}

bool approximate(const std::vector<KoGePoint3d>& input, const KoGeVector3d* startTangent,
                 const KoGeVector3d* endTangent, double tolerance, NurbsData& result, std::vector<double>& params)
{
    std::vector<KoGePoint3d> points;
    if (!chordParams(input, points, params))
        return false;
    const int n = static_cast<int>(points.size());
    // Least squares with the ends held (and the tangents, where given, weighted in), doubling the inner knots
    // until every point lies within the tolerance; at the limit the fit becomes the interpolation.
    for (int inner = 1; inner < n - 2; inner *= 2) {
        std::vector<double> knots(kDegree + 1, params.front());
        for (int j = 1; j <= inner; ++j) {
            const double position = static_cast<double>(j) * (n - 1) / (inner + 1);
            const int i = static_cast<int>(position);
            const double f = position - i;
            knots.push_back(params[i] + f * (params[std::min(i + 1, n - 1)] - params[i]));
        }
        knots.insert(knots.end(), kDegree + 1, params.back());
        const int count = inner + kDegree + 1;
        const int rows = n + 2 + (startTangent ? 1 : 0) + (endTangent ? 1 : 0);
        Eigen::MatrixXd a = Eigen::MatrixXd::Zero(rows, count), b(rows, 3);
        std::vector<std::vector<double>> basis;
        auto addRow = [&](int row, double u, int order, double weight) {
            const int span = kodb::spline::findSpan(kDegree, knots, count, u);
            kodb::spline::basisDerivatives(span, u, kDegree, knots, order, basis);
            for (int j = 0; j <= kDegree; ++j)
                a(row, span - kDegree + j) += weight * basis[order][j];
        };
        constexpr double heavy = 1.0e6;
        int row = 0;
        for (int i = 0; i < n; ++i, ++row) {
            const double weight = (i == 0 || i == n - 1) ? heavy : 1.0;
            addRow(row, params[i], 0, weight);
            b.row(row) << weight * points[i].x, weight * points[i].y, weight * points[i].z;
        }
        const double scale = params.back();
        auto addEnd = [&](double u, const KoGeVector3d* tangent) {
            if (!tangent)
                return;
            addRow(row, u, 1, heavy * scale);
            b.row(row) << heavy * scale * tangent->x, heavy * scale * tangent->y, heavy * scale * tangent->z;
            ++row;
        };
        addEnd(params.front(), startTangent);
        addEnd(params.back(), endTangent);
        const Eigen::MatrixXd solution = a.topRows(row).colPivHouseholderQr().solve(b.topRows(row));
        if (!solution.allFinite())
            break;
        store(knots, solution, result);
        KoGeNurbCurve3d candidate;
        KoGeKnotVector knotVector;
        for (double k : knots)
            knotVector.append(k);
        // A control point left out would make the candidate fail and the fit fall back to one through every
        // point: a shortage here is thrown, as the knots' and the solver's are.
        KoGePoint3dArray controls;
        for (int i = 0; i < count; ++i)
            if (controls.append(KoGePoint3d(solution(i, 0), solution(i, 1), solution(i, 2))) < 0)
                throw std::bad_alloc();
        if (candidate.setDefinition(kDegree, knotVector, controls, KoGeDoubleArray(), false) != Tarn::eOk)
            break;
        bool within = true;
        for (int i = 0; i < n && within; ++i) {
            double t = 0.0;
            within = candidate.closestPointTo(points[i], t).distanceTo(points[i]) <= tolerance;
        }
        if (within) {
            for (int i = 0; i < n; ++i)
                params[i] = candidate.paramOf(points[i]);
            return true;
        }
    }
    std::vector<double> exactParams;
    if (!interpolate(input, startTangent, endTangent, false, result, exactParams))
        return false;
    params = std::move(exactParams);
    return true;
}

} // namespace kodb::fit

// --- Conversion of other curves -----------------------------------------------------------------------------------

namespace {

// A rational quadratic for each quarter turn (or less) of the unit circle from `from` to `to`, taken through
// the affine map (x, y) -> c + x u + y v: exact for circular and elliptical arcs, with the knots at the angles.
void conic(const KoGePoint3d& c, const KoGeVector3d& u, const KoGeVector3d& v, double from, double to, NurbsData& data)
{
    const double sweep = to - from;
    const int pieces = std::clamp(static_cast<int>(std::ceil(sweep / (0.5 * 3.141592653589793) - 1e-12)), 1, 4);
    const double step = sweep / pieces;
    const double w = std::cos(0.5 * step);
    auto at = [&](double angle, double radius) {
        return c + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle));
    };
    data = NurbsData();
    data.degree = 2;
    data.rational = true;
    data.knots = {from, from, from};
    for (int i = 0; i < pieces; ++i) {
        const double a = from + step * i;
        const KoGePoint3d start = at(a, 1.0), middle = at(a + 0.5 * step, 1.0 / w);
        if (i == 0)
            data.points.push_back({start.x, start.y, start.z, 1.0});
        data.points.push_back({middle.x * w, middle.y * w, middle.z * w, w});
        const KoGePoint3d end = at(a + step, 1.0);
        data.points.push_back({end.x, end.y, end.z, 1.0});
        const double knot = i + 1 == pieces ? to : a + step;
        data.knots.push_back(knot);
        data.knots.push_back(knot);
    }
    data.knots.push_back(to);
}

} // namespace

KoGeNurbCurve3d::KoGeNurbCurve3d(const KoGeCurve3d& curve, double tol) : mData(new NurbsData)
{
    // A conversion that runs out of memory frees the data it made before the shortage goes on: the destructor of a
    // curve that was never made does not run.
    const auto convert = [&] {
        KoGeInterval range;
        curve.getInterval(range);
        if (!range.isBounded() || !(range.upperBound() > range.lowerBound()))
            return;
        const double lo = range.lowerBound(), hi = range.upperBound();
        if (curve.type() == KoGe::kNurbCurve3d) {
            *mData = *static_cast<const KoGeNurbCurve3d&>(curve).mData;
            return;
        }
        if (curve.isKindOf(KoGe::kLinearEnt3d)) {
            const KoGePoint3d a = curve.evalPoint(lo), b = curve.evalPoint(hi);
            mData->degree = 1;
            mData->knots = {lo, lo, hi, hi};
            mData->points = {{a.x, a.y, a.z, 1.0}, {b.x, b.y, b.z, 1.0}};
            return;
        }
        if (curve.type() == KoGe::kCircArc3d) {
            const auto& arc = static_cast<const KoGeCircArc3d&>(curve);
            conic(arc.center(), arc.refVec() * arc.radius(), arc.normal().crossProduct(arc.refVec()) * arc.radius(), lo,
                  hi, *mData);
            return;
        }
        if (curve.type() == KoGe::kEllipArc3d) {
            const auto& arc = static_cast<const KoGeEllipArc3d&>(curve);
            conic(arc.center(), arc.majorAxis() * arc.majorRadius(), arc.minorAxis() * arc.minorRadius(), lo, hi,
                  *mData);
            return;
        }
        approximateCubic(curve, lo, hi, tol, *mData);
    };
    try {
        convert();
    } catch (...) {
        delete mData;
        throw;
    }
}

bool KoGeNurbCurve3d::approximateCubic(const KoGeCurve3d& curve, double lo, double hi, double tol, NurbsData& result)
{
    // Any other curve: piece by piece, so that corners stay corners, a cubic through samples whose spans
    // deviate by less than the tolerance, refined where the fit strays.
    const double size = kodb::curves::modelSize(curve, lo, hi);
    const double eps = std::max(tol, size * 1e-13);
    const std::vector<double> bounds = kodb::curves::pieces(curve, lo, hi);
    KoGeNurbCurve3d joined;
    for (std::size_t piece = 0; piece + 1 < bounds.size(); ++piece) {
        std::vector<double> params;
        for (int k = 0; k <= 4; ++k)
            params.push_back(bounds[piece] + (bounds[piece + 1] - bounds[piece]) * k / 4.0);
        KoGeNurbCurve3d fitted;
        for (int round = 0; round < 16; ++round) {
            std::vector<KoGePoint3d> points;
            for (double t : params)
                points.push_back(curve.evalPoint(t));
            NurbsData data;
            std::vector<double> fitParams;
            KoGePoint3d p;
            KoGeVector3d d0[1], d1[1];
            curve.evaluate(params.front(), 1, p, d0);
            curve.evaluate(params.back(), 1, p, d1);
            const double l0 = d0[0].length(), l1 = d1[0].length();
            const KoGeVector3d t0 = l0 > 0.0 ? d0[0] / l0 : KoGeVector3d(), t1 = l1 > 0.0 ? d1[0] / l1 : KoGeVector3d();
            if (!kodb::fit::interpolate(points, l0 > 0.0 ? &t0 : nullptr, l1 > 0.0 ? &t1 : nullptr, false, data,
                                        fitParams))
                break;
            *fitted.mData = data;
            std::vector<double> refined;
            bool within = true;
            for (std::size_t i = 0; i + 1 < params.size(); ++i) {
                refined.push_back(params[i]);
                for (double f : {0.25, 0.5, 0.75}) {
                    const KoGePoint3d q = curve.evalPoint(params[i] + (params[i + 1] - params[i]) * f);
                    // The fit parameters follow the samples, so the nearest point lies near the same fraction.
                    double found = 0.0;
                    const double seed = fitParams.size() == params.size()
                                            ? fitParams[i] + (fitParams[i + 1] - fitParams[i]) * f
                                            : fitParams.front();
                    if (fitted.closestPointFromSeed(q, seed, found).distanceTo(q) > eps) {
                        within = false;
                        refined.push_back(0.5 * (params[i] + params[i + 1]));
                        break;
                    }
                }
            }
            refined.push_back(params.back());
            if (within)
                break;
            params = std::move(refined);
        }
        if (!fitted.isValid())
            return false;
        if (piece == 0)
            joined = fitted;
        else if (joined.joinWith(fitted, KoGeTol(std::max(eps, size * 1e-9), 1e-9)) != Tarn::eOk)
            return false;
    }
    // The approximation runs over the source's own interval.
    KoGeKnotVector knots = joined.knots();
    if (knots.setRange(lo, hi) == Tarn::eOk)
        for (std::size_t i = 0; i < joined.mData->knots.size(); ++i)
            joined.mData->knots[i] = knots[static_cast<int>(i)];
    result = *joined.mData;
    return true;
}

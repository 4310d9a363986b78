/*
 * Computes with B-splines on plain knot vectors and homogeneous control points. Evaluation finds
 * the knot span, computes the degree + 1 basis functions alive there and blends the matching
 * control points; projection then divides out the weight. Knot insertion rewrites knots and points
 * directly, whereas degree elevation samples the old curve and solves for new points through the
 * same collocation that serves interpolation. Knots must be in ascending order throughout, with as
 * many as control points + degree + 1.
 */
#include "geometry/curves/spline_math.h"

#include <Eigen/SparseLU>

#include <algorithm>
#include <cmath>

namespace kodb::spline {

int findSpan(int degree, std::span<const double> knots, int count, double u)
{
    const int last = count - 1;
    // At or past the end of the domain the search steps back over repeated knots to a span of
    // non-zero length. Degree 2 with knots 0 0 0 1 2 2 2 and four points gives span 3 for u = 2.
    if (u >= knots[last + 1]) {
        int span = last;
        while (span > degree && knots[span] >= knots[last + 1])
            --span;
        return span;
    }
    if (u <= knots[degree])
        return degree;
    // Bisection keeps knots[low] <= u < knots[high], so a u equal to an inner knot lands in the
    // span that starts there.
    int low = degree, high = last + 1;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        if (u < knots[mid])
            high = mid;
        else
            low = mid;
    }
    return low;
}

void basisDerivatives(int span, double u, int degree, std::span<const double> knots, int order,
                      std::vector<std::vector<double>>& out)
{
    const int p = degree;
    // One table serves two purposes: ndu[r][j] with r <= j holds the basis values of degree j, and
    // below the diagonal lie the knot differences that the derivatives divide by. For degree 2,
    // knots 0 0 0 1 2 2 2 and u = 0.5, the last column becomes 0.25, 0.625, 0.125, which sums to
    // 1.
    std::vector<std::vector<double>> ndu(p + 1, std::vector<double>(p + 1, 0.0));
    std::vector<double> left(p + 1), right(p + 1);
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - knots[span + 1 - j];
        right[j] = knots[span + j] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];
            // Repeated knots can make the difference zero; such a term counts as 0 by the usual
            // B-spline convention.
            const double temp = ndu[j][r] == 0.0 ? 0.0 : ndu[r][j - 1] / ndu[j][r];
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    out.assign(order + 1, std::vector<double>(p + 1, 0.0));
    for (int j = 0; j <= p; ++j)
        out[0][j] = ndu[j][p];
    // Two rows of coefficients take turns: row s1 holds those of derivative k - 1 while row s2
    // receives those of k.
    std::vector<std::vector<double>> a(2, std::vector<double>(p + 1, 0.0));
    for (int r = 0; r <= p; ++r) {
        int s1 = 0, s2 = 1;
        a[0][0] = 1.0;
        // Derivatives above the degree are left at the zeros assigned to out.
        for (int k = 1; k <= order && k <= p; ++k) {
            double d = 0.0;
            const int rk = r - k, pk = p - k;
            if (r >= k) {
                a[s2][0] = ndu[pk + 1][rk] == 0.0 ? 0.0 : a[s1][0] / ndu[pk + 1][rk];
                d = a[s2][0] * ndu[rk][pk];
            }
            // Limits j to the entries that exist in the triangle of lower-degree basis functions.
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = r - 1 <= pk ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = ndu[pk + 1][rk + j] == 0.0 ? 0.0 : (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = ndu[pk + 1][r] == 0.0 ? 0.0 : -a[s1][k - 1] / ndu[pk + 1][r];
                d += a[s2][k] * ndu[r][pk];
            }
            out[k][r] = d;
            std::swap(s1, s2);
        }
    }
    // The factors left out so far are p, then p(p - 1): 3 and 6 for a cubic.
    double factor = p;
    for (int k = 1; k <= order; ++k) {
        for (int j = 0; j <= p; ++j)
            out[k][j] *= factor;
        factor *= p - k;
    }
}

void evaluateHomogeneous(int degree, std::span<const double> knots, std::span<const Homogeneous> points, double u,
                         int order, Homogeneous* out)
{
    const int count = static_cast<int>(points.size());
    const int span = findSpan(degree, knots, count, u);
    std::vector<std::vector<double>> basis;
    basisDerivatives(span, u, degree, knots, order, basis);
    for (int k = 0; k <= order; ++k) {
        out[k] = {0.0, 0.0, 0.0, 0.0};
        for (int j = 0; j <= degree; ++j) {
            const Homogeneous& point = points[span - degree + j];
            for (int c = 0; c < 4; ++c)
                out[k][c] += basis[k][j] * point[c];
        }
    }
}

// Applies the quotient rule, solved for the highest derivative: C' = (A' - w'C) / w and C'' = (A''
// - 2w'C' - w''C) / w. Each order uses the projected lower ones, so k must ascend, and w must not
// be zero.
void projectDerivatives(const Homogeneous* in, int order, std::array<double, 3>* out)
{
    const double w = in[0][3];
    for (int k = 0; k <= order; ++k) {
        for (int c = 0; c < 3; ++c) {
            double value = in[k][c];
            if (k >= 1)
                value -= (k == 1 ? 1.0 : 2.0) * in[1][3] * out[k - 1][c];
            if (k == 2)
                value -= in[2][3] * out[0][c];
            out[k][c] = value / w;
        }
    }
}

// For degree 2, knots 0 0 0 1 1 1 and u = 0.5, points P0 P1 P2 become P0, the midpoint of P0 and
// P1, the midpoint of P1 and P2, and P2.
void insertKnot(int degree, std::vector<double>& knots, std::vector<Homogeneous>& points, double u, int times)
{
    const int p = degree;
    const int count = static_cast<int>(points.size());
    const int present = multiplicity(knots, u, 0.0);
    // Only exact repeats count as present. A knot already at full multiplicity leaves nothing to
    // insert, and the curve stays unchanged.
    times = std::min(times, p - present);
    if (times <= 0)
        return;
    const int k = insertionSpan(knots, u);
    const int s = present;
    if (k - p < 0 || k - s >= count)
        return;
    std::vector<Homogeneous> next(count + times);
    // Points outside the reach of the new knot are copied, those after it shifted by `times`; only
    // the ones between are blended.
    for (int i = 0; i <= k - p; ++i)
        next[i] = points[i];
    for (int i = k - s; i < count; ++i)
        next[i + times] = points[i];
    std::vector<Homogeneous> work(p + 1);
    for (int i = 0; i <= p - s; ++i)
        work[i] = points[k - p + i];
    int l = 0;
    for (int j = 1; j <= times; ++j) {
        l = k - p + j;
        for (int i = 0; i <= p - j - s; ++i) {
            const double alpha = (u - knots[l + i]) / (knots[i + k + 1] - knots[l + i]);
            for (int c = 0; c < 4; ++c)
                work[i][c] = alpha * work[i + 1][c] + (1.0 - alpha) * work[i][c];
        }
        // Each round shortens the working row by one and fixes its two outer points; what remains
        // after the last round fills the middle.
        next[l] = work[0];
        next[k + times - j - s] = work[p - j - s];
    }
    for (int i = l + 1; i < k - s; ++i)
        next[i] = work[i - l];
    knots.insert(knots.begin() + k + 1, times, u);
    points = std::move(next);
}

int insertionSpan(std::span<const double> knots, double u)
{
    // Yields -1 when u lies below the first knot.
    return static_cast<int>(std::upper_bound(knots.begin(), knots.end(), u) - knots.begin()) - 1;
}

bool collocate(int degree, std::span<const double> knots, std::span<const double> params,
               std::span<const Homogeneous> values, std::vector<Homogeneous>& points, int wrap)
{
    const int count = static_cast<int>(params.size());
    const int total = static_cast<int>(knots.size()) - degree - 1;
    Eigen::SparseMatrix<double> matrix(count, count);
    std::vector<Eigen::Triplet<double>> entries;
    std::vector<std::vector<double>> basis;
    for (int i = 0; i < count; ++i) {
        const int span = findSpan(degree, knots, total, params[i]);
        basisDerivatives(span, params[i], degree, knots, 0, basis);
        for (int j = 0; j <= degree; ++j) {
            // Folds periodic columns: with wrap 5, control point 6 is unknown 1. Two basis
            // functions of a row may then share a column, and setFromTriplets adds such duplicates
            // together.
            const int column = wrap > 0 ? (span - degree + j) % wrap : span - degree + j;
            if (basis[0][j] != 0.0 && column < count)
                entries.emplace_back(i, column, basis[0][j]);
        }
    }
    matrix.setFromTriplets(entries.begin(), entries.end());
    Eigen::SparseLU<Eigen::SparseMatrix<double>> solver;
    solver.compute(matrix);
    if (solver.info() != Eigen::Success)
        return false;
    Eigen::MatrixXd right(count, 4);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            right(i, c) = values[i][c];
    const Eigen::MatrixXd solution = solver.solve(right);
    // Factorization can succeed on a nearly singular matrix and still give infinities or NaN, so
    // the result is checked before `points` is touched.
    if (solver.info() != Eigen::Success || !solution.allFinite())
        return false;
    points.assign(count, Homogeneous{});
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            points[i][c] = solution(i, c);
    return true;
}

bool elevateDegree(int& degree, std::vector<double>& knots, std::vector<Homogeneous>& points, int by)
{
    if (by <= 0)
        return true;
    const int raised = degree + by;
    // Every distinct knot gains `by` in multiplicity; the end knots of a clamped curve stay clamped.
    std::vector<double> next;
    for (std::size_t i = 0; i < knots.size();) {
        std::size_t j = i;
        while (j < knots.size() && knots[j] == knots[i])
            ++j;
        next.insert(next.end(), (j - i) + by, knots[i]);
        i = j;
    }
    // Raising degree 2 with knots 0 0 0 1 1 1 by one gives 0 0 0 0 1 1 1 1, hence 8 - 3 - 1 = 4
    // points, at parameters 0, 1/3, 2/3 and 1.
    const int count = static_cast<int>(next.size()) - raised - 1;
    std::vector<double> params(count);
    for (int i = 0; i < count; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= raised; ++j)
            sum += next[i + j];
        params[i] = sum / raised;
    }
    std::vector<Homogeneous> values(count);
    for (int i = 0; i < count; ++i)
        evaluateHomogeneous(degree, knots, points, params[i], 0, &values[i]);
    std::vector<Homogeneous> solved;
    if (!collocate(raised, next, params, values, solved))
        return false;
    // The caller's degree, knots and points change together and only after the solve succeeds.
    degree = raised;
    knots = std::move(next);
    points = std::move(solved);
    return true;
}

// Breaks 0 1 3 with degree 2 have period 3 and give -3 -2 0 1 3 4 6. At least two breaks are
// needed, since m is a divisor.
std::vector<double> periodicKnots(std::span<const double> breaks, int degree)
{
    const int m = static_cast<int>(breaks.size()) - 1;
    const double period = breaks[m] - breaks[0];
    std::vector<double> knots;
    for (int i = 0; i <= m + 2 * degree; ++i) {
        const int j = i - degree;
        // Integer division truncates towards zero, so negative j is shifted first to round down:
        // for m = 2, j = -1 and j = -2 both give -1.
        const int wraps = j < 0 ? (j - m + 1) / m : j / m;
        knots.push_back(breaks[j - wraps * m] + wraps * period);
    }
    return knots;
}

int multiplicity(std::span<const double> knots, double u, double tolerance)
{
    return static_cast<int>(
        std::count_if(knots.begin(), knots.end(), [&](double knot) { return std::abs(knot - u) <= tolerance; }));
}

} // namespace kodb::spline

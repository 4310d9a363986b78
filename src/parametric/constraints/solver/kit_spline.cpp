#include "parametric/constraints/solver/kit_shape_eval.h"

#include <algorithm>

namespace kodb::constraints {

void splineRange(const SplineData& spline, double& start, double& end)
{
    const std::size_t p = static_cast<std::size_t>(spline.degree);
    const std::size_t n = spline.controlPoints.size();
    if (spline.knots.size() < n + p + 1 || n == 0) {
        start = end = 0.0;
        return;
    }
    start = spline.knots[p];
    end = spline.knots[n];
}

namespace {

int findSpan(const SplineData& spline, double t)
{
    const int p = spline.degree;
    const int n = static_cast<int>(spline.controlPoints.size()) - 1;
    const std::vector<double>& u = spline.knots;
    if (t >= u[static_cast<std::size_t>(n + 1)])
        return n;
    if (t <= u[static_cast<std::size_t>(p)])
        return p;
    int low = p;
    int high = n + 1;
    int mid = (low + high) / 2;
    while (t < u[static_cast<std::size_t>(mid)] || t >= u[static_cast<std::size_t>(mid + 1)]) {
        if (t < u[static_cast<std::size_t>(mid)])
            high = mid;
        else
            low = mid;
        mid = (low + high) / 2;
    }
    return mid;
}

} // namespace

// The basis functions and their derivatives by the triangular scheme of B-spline differentiation.
int splineBasis(const SplineData& spline, double t, int order, double* basis)
{
    const int p = spline.degree;
    const int span = findSpan(spline, t);
    const std::vector<double>& u = spline.knots;
    double ndu[16][16] = {};
    double left[16] = {};
    double right[16] = {};
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - u[static_cast<std::size_t>(span + 1 - j)];
        right[j] = u[static_cast<std::size_t>(span + j)] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];
            const double temp = ndu[j][r] != 0.0 ? ndu[r][j - 1] / ndu[j][r] : 0.0;
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    const int width = p + 1;
    for (int k = 0; k <= order; ++k)
        for (int j = 0; j <= p; ++j)
            basis[k * width + j] = 0.0;
    for (int j = 0; j <= p; ++j)
        basis[j] = ndu[j][p];
    double a[2][16] = {};
    for (int r = 0; r <= p; ++r) {
        int s1 = 0;
        int s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= std::min(order, p); ++k) {
            double d = 0.0;
            const int rk = r - k;
            const int pk = p - k;
            if (r >= k) {
                a[s2][0] = ndu[pk + 1][rk] != 0.0 ? a[s1][0] / ndu[pk + 1][rk] : 0.0;
                d = a[s2][0] * ndu[rk][pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = ndu[pk + 1][rk + j] != 0.0 ? (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j] : 0.0;
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = ndu[pk + 1][r] != 0.0 ? -a[s1][k - 1] / ndu[pk + 1][r] : 0.0;
                d += a[s2][k] * ndu[r][pk];
            }
            basis[k * width + r] = d;
            std::swap(s1, s2);
        }
    }
    double factor = p;
    for (int k = 1; k <= std::min(order, p); ++k) {
        for (int j = 0; j <= p; ++j)
            basis[k * width + j] *= factor;
        factor *= p - k;
    }
    return span;
}

} // namespace kodb::constraints

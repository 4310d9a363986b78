#pragma once

// The search for the line that touches curves, shared by the library and the modeler module: each curve is given
// as a function that yields its point and first derivative at a parameter. The line lies in the plane of the
// curves, whose normal the search takes from its starting guess; it suits planar curves, which are what tangent
// lines are drawn to.

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cmath>

namespace kodb::tangents {

struct Sample
{
    KoGePoint3d point;
    KoGeVector3d tangent;
};

constexpr int kIterations = 60;
constexpr double kConverged = 1e-12;
constexpr double kStep = 1e-7;

// How far the line from a point along the tangent misses another point, measured about the normal.
inline double miss(const KoGeVector3d& normal, const KoGeVector3d& gap, const KoGeVector3d& tangent)
{
    return normal.dotProduct(gap.crossProduct(tangent));
}

inline bool unitNormal(const KoGeVector3d& gap, const KoGeVector3d& tangent, KoGeVector3d& normal)
{
    normal = gap.crossProduct(tangent);
    const double length = normal.length();
    if (length <= 1e-12)
        return false;
    normal /= length;
    return true;
}

/// The parameter of the curve whose tangent passes through the point, searched from param; false when the search
/// does not settle.
template <typename Curve>
bool tangentThroughPoint(const Curve& curve, const KoGePoint3d& through, double& param)
{
    Sample s = curve(param);
    KoGeVector3d normal;
    if (!unitNormal(through - s.point, s.tangent, normal))
        return true; // the point lies on the tangent already
    for (int i = 0; i < kIterations; ++i) {
        s = curve(param);
        const double f = miss(normal, through - s.point, s.tangent);
        const Sample a = curve(param + kStep);
        const double slope = (miss(normal, through - a.point, a.tangent) - f) / kStep;
        if (slope == 0.0 || !std::isfinite(slope))
            return false;
        const double next = param - f / slope;
        if (!std::isfinite(next))
            return false;
        const bool done = std::abs(next - param) <= kConverged * (1.0 + std::abs(param));
        param = next;
        if (done)
            return true;
    }
    return false;
}

/// The parameters of two curves whose common tangent joins them, searched from the two given; false when the
/// search does not settle.
template <typename First, typename Second>
bool tangentToBoth(const First& first, const Second& second, double& param1, double& param2)
{
    const Sample a = first(param1);
    const Sample b = second(param2);
    KoGeVector3d normal;
    if (!unitNormal(b.point - a.point, a.tangent, normal) && !unitNormal(b.point - a.point, b.tangent, normal))
        return false;
    const auto residuals = [&](double t1, double t2, double& f1, double& f2) {
        const Sample p = first(t1);
        const Sample q = second(t2);
        const KoGeVector3d gap = q.point - p.point;
        f1 = miss(normal, gap, p.tangent);
        f2 = miss(normal, gap, q.tangent);
    };
    for (int i = 0; i < kIterations; ++i) {
        double f1 = 0.0;
        double f2 = 0.0;
        double g1 = 0.0;
        double g2 = 0.0;
        double h1 = 0.0;
        double h2 = 0.0;
        residuals(param1, param2, f1, f2);
        residuals(param1 + kStep, param2, g1, g2);
        residuals(param1, param2 + kStep, h1, h2);
        const double a11 = (g1 - f1) / kStep;
        const double a21 = (g2 - f2) / kStep;
        const double a12 = (h1 - f1) / kStep;
        const double a22 = (h2 - f2) / kStep;
        const double determinant = a11 * a22 - a12 * a21;
        if (determinant == 0.0 || !std::isfinite(determinant))
            return false;
        const double d1 = (f1 * a22 - f2 * a12) / determinant;
        const double d2 = (a11 * f2 - a21 * f1) / determinant;
        param1 -= d1;
        param2 -= d2;
        if (!std::isfinite(param1) || !std::isfinite(param2))
            return false;
        if (std::abs(d1) + std::abs(d2) <= kConverged * (1.0 + std::abs(param1) + std::abs(param2)))
            return true;
    }
    return false;
}

} // namespace kodb::tangents

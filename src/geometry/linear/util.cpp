#include <kodb/geometry/linear/util.h>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <limits>

thread_local std::int16_t KoGeUtil::exactOffset = 0;

namespace {

// Newell's normal of the points in their order: its direction says which way they turn, its length twice the
// area they enclose.
KoGeVector3d newellNormal(const KoGePoint3dArray& points, const KoGePoint3d& center)
{
    KoGeVector3d sum;
    const int n = points.length();
    for (int i = 0; i < n; ++i) {
        const KoGeVector3d a = points[i] - center, b = points[(i + 1) % n] - center;
        sum += a.crossProduct(b);
    }
    return sum;
}

KoGeVector3d orientedNormal(const KoGeVector3d& normal, const KoGeVector3d& turning)
{
    if (turning.dotProduct(normal) != 0.0)
        return turning.dotProduct(normal) < 0.0 ? -normal : normal;
    const unsigned int k = normal.largestElement();
    return normal[k] < 0.0 ? -normal : normal;
}

} // namespace

KoGePoint3d KoGeUtil::centroidOf(const KoGePoint3dArray& points)
{
    KoGeVector3d sum;
    for (int i = 0; i < points.length(); ++i)
        sum += points[i].asVector();
    return points.isEmpty() ? KoGePoint3d::kOrigin : (sum / points.length()).asPoint();
}

KoGePoint2d KoGeUtil::centroidOf(const KoGePoint2dArray& points)
{
    KoGeVector2d sum;
    for (int i = 0; i < points.length(); ++i)
        sum += points[i].asVector();
    return points.isEmpty() ? KoGePoint2d::kOrigin : (sum / points.length()).asPoint();
}

KoGeUtil::Planarity KoGeUtil::getPlaneDefinedBy(const KoGePoint3dArray& points, KoGePlane& plane, double tolerance)
{
    const KoGePoint3d center = centroidOf(points);
    double reach = 0.0, size = 0.0;
    bool finite = std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z);
    for (int i = 0; i < points.length() && finite; ++i) {
        const KoGePoint3d& p = points[i];
        finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        reach = std::max(reach, p.distanceTo(center));
        size = std::max({size, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    if (!finite || !std::isfinite(reach)) {
        (void)plane.set(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis); // a z normal never fails
        return kNonCoplanar;
    }
    const double tol = std::max(tolerance, 64.0 * std::numeric_limits<double>::epsilon() * size);
    if (reach <= tol) {
        (void)plane.set(center, KoGeVector3d::kZAxis); // a z normal never fails
        return kCoincident;
    }

    // The principal axes of the spread of the points: the one of least spread is the normal of the best plane,
    // the one of most spread the direction of the best line.
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (int i = 0; i < points.length(); ++i) {
        const KoGeVector3d d = points[i] - center;
        const Eigen::Vector3d v(d.x, d.y, d.z);
        scatter += v * v.transpose();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
    const auto& axes = solver.eigenvectors();
    const KoGeVector3d least(axes(0, 0), axes(1, 0), axes(2, 0));
    const KoGeVector3d most(axes(0, 2), axes(1, 2), axes(2, 2));

    double offLine = 0.0, offPlane = 0.0;
    for (int i = 0; i < points.length(); ++i) {
        const KoGeVector3d d = points[i] - center;
        offLine = std::max(offLine, (d - most * d.dotProduct(most)).length());
        offPlane = std::max(offPlane, std::fabs(d.dotProduct(least)));
    }
    if (offLine <= tol) {
        // Any plane through the line holds the points; take the one whose normal the line's own axes give.
        (void)plane.set(center, most.perpVector()); // a unit vector's perpendicular never fails
        return kLinear;
    }
    (void)plane.set(center, orientedNormal(least.normal(), newellNormal(points, center))); // a unit normal
    return offPlane <= tol ? kPlanar : kNonCoplanar;
}

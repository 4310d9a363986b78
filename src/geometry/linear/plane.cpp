/*
 * Reduces each way of giving a plane (normal, two axes, three points or equation coefficients) to
 * an origin and two axes, which setPlanarEnt stores. The coefficient form goes through the normal
 * form, which picks the axes itself. The set methods report degenerate input by status; a
 * constructor has no status to return.
 */
#include <kodb/geometry/linear/plane.h>

#include <cmath>

const KoGePlane KoGePlane::kXYPlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, KoGeVector3d::kYAxis);
const KoGePlane KoGePlane::kYZPlane(KoGePoint3d::kOrigin, KoGeVector3d::kYAxis, KoGeVector3d::kZAxis);
const KoGePlane KoGePlane::kZXPlane(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis);

KoGePlane::KoGePlane(const KoGePoint3d& origin, const KoGeVector3d& normal)
{
    // A normal without a direction still puts the plane at the requested origin.
    if (set(origin, normal) != Tarn::eOk)
        mOrigin = origin;
}

KoGePlane::KoGePlane(const KoGePoint3d& origin, const KoGeVector3d& axis1, const KoGeVector3d& axis2)
{
    (void)set(origin, axis1, axis2); // documented: a degenerate input leaves the XY plane
}

KoGePlane::KoGePlane(const KoGePoint3d& p1, const KoGePoint3d& origin, const KoGePoint3d& p2)
{
    (void)set(p1, origin, p2); // documented: a degenerate input leaves the XY plane
}

KoGePlane::KoGePlane(double a, double b, double c, double d)
{
    (void)set(a, b, c, d); // documented: a degenerate input leaves the XY plane
}

Tarn::ErrorStatus KoGePlane::set(const KoGePoint3d& origin, const KoGeVector3d& normal)
{
    KoGeVector3d n = normal;
    if (n.normalizeOrFail() != Tarn::eOk)
        return Tarn::eDegenerateGeometry;
    // Crossing n with axis1 in this order keeps axis1, axis2 and n right-handed: n = (0, 0, 1)
    // gives (1, 0, 0) and (0, 1, 0).
    const KoGeVector3d axis1 = n.perpVector();
    return setPlanarEnt(origin, axis1, n.crossProduct(axis1).normal());
}

Tarn::ErrorStatus KoGePlane::set(const KoGePoint3d& origin, const KoGeVector3d& axis1, const KoGeVector3d& axis2)
{
    return setPlanarEnt(origin, axis1, axis2);
}

Tarn::ErrorStatus KoGePlane::set(const KoGePoint3d& p1, const KoGePoint3d& origin, const KoGePoint3d& p2)
{
    return setPlanarEnt(origin, p1 - origin, p2 - origin);
}

Tarn::ErrorStatus KoGePlane::set(double a, double b, double c, double d)
{
    const KoGeVector3d n(a, b, c);
    // n is not a unit vector here, hence the squared length below: 2z - 6 = 0 gives the factor 6 /
    // 4 = 1.5 and the point (0, 0, 3).
    const double len = n.length();
    if (len == 0.0 || !std::isfinite(len) || !std::isfinite(d))
        return Tarn::eDegenerateGeometry;
    // The point of the plane nearest the origin.
    return set((n * (-d / (len * len))).asPoint(), n);
}

void KoGePlane::getCoefficients(double& a, double& b, double& c, double& d) const
{
    a = mNormal.x;
    b = mNormal.y;
    c = mNormal.z;
    // Chosen so that mOrigin satisfies ax + by + cz + d = 0.
    d = -mNormal.dotProduct(mOrigin.asVector());
}

KoGePlane& KoGePlane::reverseNormal()
{
    // Swapping the axes reverses their cross product, which keeps it in step with the negated
    // normal.
    std::swap(mAxis1, mAxis2);
    mNormal = -mNormal;
    return *this;
}

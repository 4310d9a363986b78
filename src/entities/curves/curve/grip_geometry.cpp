/*
 * Finds where a dragged point goes when its distance or angle is held to a given value. The drag
 * itself only picks a side; how far the point moves comes from the value given. Points placed by
 * angle go through onCircle, which works in the xy plane and gives them the z of the centre.
 */
#include "entities/curves/curve/grip_geometry.h"

#include <cmath>

namespace kodb {
namespace {

// The unit vector from one point to another; zero when they coincide.
KoGeVector3d directionBetween(const KoGePoint3d& from, const KoGePoint3d& to)
{
    if (from.isEqualTo(to))
        return KoGeVector3d::kIdentity;
    return (to - from).normal();
}

KoGePoint3d onCircle(const KoGePoint3d& center, double radius, double angle)
{
    return center + KoGeVector3d(std::cos(angle), std::sin(angle), 0.0) * radius;
}

} // namespace

bool applyPointConstraint(const PointConstraint* constraint, KoGePoint3d& point, const KoGePoint3d& base)
{
    if (!constraint)
        return false;
    KoGeVector3d w = point - base;
    const double length = w.length();
    // A point on its base has no direction; w stays zero, and a fixed distance then leaves the
    // point on the base.
    if (length != 0.0)
        w /= length;
    if (constraint->fixedDistance)
        point = base + w * constraint->distance;
    if (constraint->fixedAngle) {
        // The angle replaces what the distance step set, so the distance has to come in again as
        // the reach. From base (0, 0, 0), point (3, 4, 0) with distance 10 becomes (6, 8, 0), and
        // with angle 0 as well (10, 0, 0).
        const double reach = constraint->fixedDistance ? constraint->distance : length;
        point = onCircle(base, reach, constraint->angle);
    }
    return true;
}

double rotatePointBySide(const KoGePoint3d& a, const KoGePoint3d& center, const KoGeVector3d& side,
                         const KoGeVector3d& drag, double angle, KoGePoint3d& result)
{
    const KoGeVector3d u = directionBetween(center, a);
    const double radius = a.distanceTo(center);
    const KoGeVector3d w = (a + drag) - center;
    const double base = std::atan2(u.y, u.x);
    // The turn follows the drag if side points clockwise from the radius: a (1, 0, 0), side (0,
    // -1, 0), drag (0, -0.5, 0) and angle 0.1 about the origin answer -0.1.
    const double x = w.dotProduct(side) > 0.0 ? base - angle : base + angle;
    result = onCircle(center, radius, x);
    return x;
}

bool placePointAtAngleBySide(const KoGePoint3d& a, const KoGePoint3d& center, const KoGeVector3d& u,
                             const KoGeVector3d& v, const KoGeVector3d& drag, double angle, KoGePoint3d& result)
{
    const KoGeVector3d w = (a + drag) - center;
    const KoGeVector3d q = v.crossProduct(u);
    const double x = w.dotProduct(q) > 0.0 ? angle : -angle;
    result = onCircle(center, a.distanceTo(center), x);
    return true;
}

bool placePointAtDistanceBySide(const KoGePoint3d& a, const KoGePoint3d& b, const KoGeVector3d& drag, double distance,
                                KoGePoint3d& result)
{
    const KoGeVector3d u = directionBetween(a, b);
    const double length = a.distanceTo(b);
    // A zero drag needs its own case, since the comparison below would count it as towards b.
    if (drag.isZeroLength())
        result = a - u * distance;
    else
        result = ((a + drag) - b).length() <= length ? a + u * distance : a - u * distance;
    return true;
}

KoGeVector3d bisectorDirection(KoGeVector3d& out, const KoGePoint3d& p1, const KoGePoint3d& q1, const KoGePoint3d& p2,
                               const KoGePoint3d& q2)
{
    out = directionBetween(p1, q1) + directionBetween(p2, q2);
    // Opposite directions cancel out, and the zero sum is returned as it is.
    if (!out.isZeroLength())
        out.normalize();
    return out;
}

} // namespace kodb

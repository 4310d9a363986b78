/*
 * Compares, measures, projects and changes vectors of space. Signed angles are found by flattening
 * vectors onto a plane and reducing atan2 to a full turn, and perpVector supplies a repeatable
 * axis at right angles to a given direction. Rotation goes through a matrix and transformBy, while
 * mirroring and projection use the unit normal directly.
 */
#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/planar_entity.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cmath>
#include <numbers>

#include "geometry/linear/vector_rules.h"

// Adding it changes nothing; it is also what perpVector returns when there is no direction to work
// from.
const KoGeVector3d KoGeVector3d::kIdentity(0.0, 0.0, 0.0);
const KoGeVector3d KoGeVector3d::kXAxis(1.0, 0.0, 0.0);
const KoGeVector3d KoGeVector3d::kYAxis(0.0, 1.0, 0.0);
const KoGeVector3d KoGeVector3d::kZAxis(0.0, 0.0, 1.0);

namespace {

// The angle of (x, y) counter-clockwise from the x axis, in [0, 2 pi).
double fullTurnAngle(double y, double x)
{
    // atan2 of a tiny negative y gives -0 or a value that rounds back up to 2 pi, which the reduction makes 0.
    return kodb::normalizedAngle(std::atan2(y, x));
}

} // namespace

KoGeVector3d& KoGeVector3d::setToProduct(const KoGeMatrix3d& m, const KoGeVector3d& v)
{
    const auto& e = m.entry;
    // The fourth column is not read, so a translation has no effect on a vector.
    return set(e[0][0] * v.x + e[0][1] * v.y + e[0][2] * v.z, e[1][0] * v.x + e[1][1] * v.y + e[1][2] * v.z,
               e[2][0] * v.x + e[2][1] * v.y + e[2][2] * v.z);
}

unsigned int KoGeVector3d::largestElement() const
{
    const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    // Ties go to the lower index: (-3, 3, 1) gives 0.
    if (ax >= ay && ax >= az)
        return 0;
    return ay >= az ? 1 : 2;
}

bool KoGeVector3d::isParallelTo(const KoGeVector3d& v, const KoGeTol& tol) const
{
    return kodb::geometry::bothHaveDirections(*this, v, tol) &&
           normal(tol).crossProduct(v.normal(tol)).length() <= tol.equalVector();
}

bool KoGeVector3d::isCodirectionalTo(const KoGeVector3d& v, const KoGeTol& tol) const
{
    return kodb::geometry::areCodirectional(*this, v, tol);
}

bool KoGeVector3d::isPerpendicularTo(const KoGeVector3d& v, const KoGeTol& tol) const
{
    return kodb::geometry::arePerpendicular(*this, v, tol);
}

KoGeVector3d& KoGeVector3d::normalize(const KoGeTol& tol)
{
    (void)normalizeOrFail(tol); // a zero vector stays as it is, by this function's promise
    return *this;
}

Tarn::ErrorStatus KoGeVector3d::normalizeOrFail(const KoGeTol& tol)
{
    return kodb::geometry::normalizeOrFail(*this, tol);
}

KoGeVector3d KoGeVector3d::perpVector() const
{
    // The rule reads the unit normal, so a long vector and a short one in the same direction get one axis.
    const double len = length();
    if (len == 0.0 || !std::isfinite(len))
        return kIdentity;
    const KoGeVector3d n = *this / len;
    constexpr double nearPole = 1.0 / 64.0;
    // The seed must not be nearly parallel to n, or the cross product would shrink towards zero.
    // Outside the pole region x or y of n is at least 1/64, so crossing with z has at least that
    // length; inside it the y axis is almost square to n. Thus (0, 0, 5) gives the x axis and (1,
    // 0, 0) the y axis.
    const KoGeVector3d seed = std::fabs(n.x) < nearPole && std::fabs(n.y) < nearPole ? kYAxis : kZAxis;
    KoGeVector3d axis = seed.crossProduct(n);
    return axis / axis.length();
}

double KoGeVector3d::angleTo(const KoGeVector3d& v) const
{
    // Needs no unit vectors and stays accurate near 0 and pi, where an arc cosine loses digits.
    return std::atan2(crossProduct(v).length(), dotProduct(v));
}

double KoGeVector3d::angleTo(const KoGeVector3d& v, const KoGeVector3d& reference) const
{
    const KoGeVector3d axis = reference.normal();
    const KoGeVector3d a = orthoProject(axis);
    const KoGeVector3d b = v.orthoProject(axis);
    // Without a reference direction there is no sense of turning, so the result falls back to the
    // unsigned angle, at most pi.
    if (axis.isZeroLength())
        return angleTo(v);
    // The sign of the cross product along axis tells the sense: from x to y the angle is pi / 2
    // about z but 3 pi / 2 about -z.
    return fullTurnAngle(a.crossProduct(b).dotProduct(axis), a.dotProduct(b));
}

double KoGeVector3d::angleOnPlane(const KoGePlanarEnt& plane) const
{
    const KoGeVector3d n = plane.normal();
    // The zero direction is axis1 flattened square to the normal, so it lies in the same plane as
    // w even if the plane's axes are skewed.
    const KoGeVector3d u = plane.axis1().orthoProject(n).normal();
    const KoGeVector3d w = orthoProject(n);
    return fullTurnAngle(u.crossProduct(w).dotProduct(n), u.dotProduct(w));
}

KoGeVector3d& KoGeVector3d::rotateBy(double angle, const KoGeVector3d& axis)
{
    return transformBy(KoGeMatrix3d::rotation(angle, axis));
}

KoGeVector3d& KoGeVector3d::mirror(const KoGeVector3d& normalToPlane)
{
    const KoGeVector3d n = normalToPlane.normal();
    // Removing the normal part once would flatten the vector onto the plane; removing it twice
    // puts it on the other side.
    return *this -= n * (2.0 * dotProduct(n));
}

KoGeVector3d& KoGeVector3d::transformBy(const KoGeMatrix3d& matrix)
{
    return setToProduct(matrix, KoGeVector3d(*this));
}

KoGeVector3d KoGeVector3d::orthoProject(const KoGeVector3d& planeNormal) const
{
    const KoGeVector3d n = planeNormal.normal();
    return *this - n * dotProduct(n);
}

Tarn::ErrorStatus KoGeVector3d::project(const KoGeVector3d& planeNormal, const KoGeVector3d& projectDirection,
                                        KoGeVector3d& result, const KoGeTol& tol) const
{
    const KoGeVector3d n = planeNormal.normal(tol);
    const KoGeVector3d d = projectDirection.normal(tol);
    if (n.isZeroLength(tol) || d.isZeroLength(tol))
        return Tarn::eInvalidInput;
    const double across = d.dotProduct(n);
    // A direction lying in the plane never reaches it; result stays unwritten here, as it does for
    // a missing normal or direction.
    if (std::fabs(across) <= tol.equalVector())
        return Tarn::eInvalidInput;
    // For (3, 0, 2) onto the xy plane along (1, 0, 1), across is about 0.707 and the step 2.83,
    // which takes away (2, 0, 2) and leaves (1, 0, 0).
    result = *this - d * (dotProduct(n) / across);
    return Tarn::eOk;
}

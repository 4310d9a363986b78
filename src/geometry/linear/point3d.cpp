/*
 * Transforms points of space in place and relates them to planes by mirroring, projection and
 * conversion to plane parameters. Rotation is built as a matrix and goes through transformBy to
 * setToProduct, while the plane operations rest on the plane's normal and signed distance.
 */
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/planar_entity.h>
#include <kodb/geometry/linear/point3d.h>

#include <cmath>

const KoGePoint3d KoGePoint3d::kOrigin(0.0, 0.0, 0.0);

KoGePoint3d::KoGePoint3d(const KoGePlanarEnt& plane, const KoGePoint2d& point)
{
    *this = plane.evalPoint(point);
}

KoGePoint3d& KoGePoint3d::setToProduct(const KoGeMatrix3d& m, const KoGePoint3d& p)
{
    const auto& e = m.entry;
    double rx = e[0][0] * p.x + e[0][1] * p.y + e[0][2] * p.z + e[0][3];
    double ry = e[1][0] * p.x + e[1][1] * p.y + e[1][2] * p.z + e[1][3];
    double rz = e[2][0] * p.x + e[2][1] * p.y + e[2][2] * p.z + e[2][3];
    // An affine matrix needs no perspective divide, so w is worked out only for the others.
    if (!m.isAffine()) {
        const double w = e[3][0] * p.x + e[3][1] * p.y + e[3][2] * p.z + e[3][3];
        // A point on the vanishing plane has no image; it keeps the unscaled coordinates rather than infinity.
        if (w != 0.0) {
            rx /= w;
            ry /= w;
            rz /= w;
        }
    }
    return set(rx, ry, rz);
}

KoGePoint3d& KoGePoint3d::transformBy(const KoGeMatrix3d& matrix)
{
    // The copy keeps the source point apart from the one being written.
    return setToProduct(matrix, KoGePoint3d(*this));
}

KoGePoint3d& KoGePoint3d::rotateBy(double angle, const KoGeVector3d& axis, const KoGePoint3d& center)
{
    return transformBy(KoGeMatrix3d::rotation(angle, axis, center));
}

KoGePoint3d& KoGePoint3d::mirror(const KoGePlanarEnt& plane)
{
    // Going back one signed distance reaches the plane and a second one the mirror image: a point
    // 3 above moves by 6 and ends 3 below.
    return *this -= plane.normal() * (2.0 * plane.signedDistanceTo(*this));
}

KoGePoint3d& KoGePoint3d::scaleBy(double factor, const KoGePoint3d& center)
{
    return *this = center + (*this - center) * factor;
}

KoGePoint3d KoGePoint3d::orthoProject(const KoGePlanarEnt& plane) const
{
    return plane.closestPointTo(*this);
}

Tarn::ErrorStatus KoGePoint3d::project(const KoGePlanarEnt& plane, const KoGeVector3d& direction, KoGePoint3d& result,
                                       const KoGeTol& tol) const
{
    const KoGeVector3d d = direction.normal(tol);
    // On either failure result is not written.
    if (d.isZeroLength(tol))
        return Tarn::eInvalidInput;
    // The cosine between the unit direction and the normal; near zero the direction runs along the
    // plane and the division below would blow up.
    const double across = d.dotProduct(plane.normal());
    if (std::fabs(across) <= tol.equalVector())
        return Tarn::eInvalidInput;
    // A step t along d changes the distance to the plane by t * across, so distance / across is
    // the step to undo. Reversing d flips both signs and gives the same point.
    result = *this - d * (plane.signedDistanceTo(*this) / across);
    return Tarn::eOk;
}

KoGePoint2d KoGePoint3d::convert2d(const KoGePlanarEnt& plane) const
{
    return plane.paramOf(*this);
}

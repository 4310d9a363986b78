#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/planar_entity.h>

void KoGePlanarEnt::getCoordSystem(KoGePoint3d& origin, KoGeVector3d& axis1, KoGeVector3d& axis2) const
{
    origin = mOrigin;
    axis1 = mAxis1;
    axis2 = mAxis2;
}

KoGePoint2d KoGePlanarEnt::paramOf(const KoGePoint3d& point) const
{
    // Solve d = u a1 + v a2 in the least-squares sense, which is the projection along the normal.
    const KoGeVector3d d = point - mOrigin;
    const double a11 = mAxis1.dotProduct(mAxis1), a12 = mAxis1.dotProduct(mAxis2), a22 = mAxis2.dotProduct(mAxis2);
    const double b1 = mAxis1.dotProduct(d), b2 = mAxis2.dotProduct(d);
    const double det = a11 * a22 - a12 * a12;
    return {(b1 * a22 - b2 * a12) / det, (a11 * b2 - a12 * b1) / det};
}

Tarn::ErrorStatus KoGePlanarEnt::transformBy(const KoGeMatrix3d& matrix)
{
    const KoGePoint3d origin = matrix * mOrigin;
    // Carry the axes as differences of points, which is right for a perspective too.
    const KoGeVector3d axis1 = matrix * (mOrigin + mAxis1) - origin;
    const KoGeVector3d axis2 = matrix * (mOrigin + mAxis2) - origin;
    return setPlanarEnt(origin, axis1, axis2);
}

Tarn::ErrorStatus KoGePlanarEnt::setPlanarEnt(const KoGePoint3d& origin, const KoGeVector3d& axis1,
                                              const KoGeVector3d& axis2)
{
    if (axis1.isZeroLength() || axis2.isZeroLength() || axis1.isParallelTo(axis2))
        return Tarn::eDegenerateGeometry;
    KoGeVector3d normal = axis1.crossProduct(axis2);
    if (normal.normalizeOrFail() != Tarn::eOk)
        return Tarn::eDegenerateGeometry;
    mOrigin = origin;
    mAxis1 = axis1;
    mAxis2 = axis2;
    mNormal = normal;
    return Tarn::eOk;
}

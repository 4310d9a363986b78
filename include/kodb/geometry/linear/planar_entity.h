#pragma once

#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

/// What every flat surface has: an origin and two axes that give each point of it two coordinates. The axes
/// need not be unit vectors nor perpendicular, but they never are parallel; the normal is the unit vector of
/// their cross product.
class KODB_API KoGePlanarEnt
{
public:
    KoGePoint3d pointOnPlane() const { return mOrigin; }
    /// The unit normal, first axis × second axis.
    KoGeVector3d normal() const { return mNormal; }
    void getCoordSystem(KoGePoint3d& origin, KoGeVector3d& axis1, KoGeVector3d& axis2) const;
    KoGeVector3d axis1() const { return mAxis1; }
    KoGeVector3d axis2() const { return mAxis2; }

    /// The point with the given coordinates along the two axes.
    KoGePoint3d evalPoint(const KoGePoint2d& param) const { return mOrigin + mAxis1 * param.x + mAxis2 * param.y; }
    /// The coordinates along the two axes of the point projected onto the plane along the normal.
    KoGePoint2d paramOf(const KoGePoint3d& point) const;

    /// Positive on the side the normal points to.
    double signedDistanceTo(const KoGePoint3d& point) const { return mNormal.dotProduct(point - mOrigin); }
    double distanceTo(const KoGePoint3d& point) const { return std::fabs(signedDistanceTo(point)); }
    KoGePoint3d closestPointTo(const KoGePoint3d& point) const { return point - mNormal * signedDistanceTo(point); }
    bool isOn(const KoGePoint3d& point, const KoGeTol& tol = KoGeContext::gTol) const
    {
        return distanceTo(point) <= tol.equalPoint();
    }

    bool isParallelTo(const KoGePlanarEnt& other, const KoGeTol& tol = KoGeContext::gTol) const
    {
        return mNormal.isParallelTo(other.mNormal, tol);
    }
    bool isPerpendicularTo(const KoGePlanarEnt& other, const KoGeTol& tol = KoGeContext::gTol) const
    {
        return mNormal.isPerpendicularTo(other.mNormal, tol);
    }
    /// Parallel and through the same points, whichever way the normals point.
    bool isCoplanarTo(const KoGePlanarEnt& other, const KoGeTol& tol = KoGeContext::gTol) const
    {
        return isParallelTo(other, tol) && isOn(other.mOrigin, tol);
    }

    /// Carries origin and axes through the transform. Fails with eDegenerateGeometry, changing nothing,
    /// when the transform makes the axes parallel.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& matrix);

protected:
    KoGePlanarEnt() = default;
    /// Fails with eDegenerateGeometry, changing nothing, when the axes are parallel or either has zero length.
    Tarn::ErrorStatus setPlanarEnt(const KoGePoint3d& origin, const KoGeVector3d& axis1, const KoGeVector3d& axis2);

    KoGePoint3d mOrigin;
    KoGeVector3d mAxis1 = KoGeVector3d::kXAxis;
    KoGeVector3d mAxis2 = KoGeVector3d::kYAxis;
    KoGeVector3d mNormal = KoGeVector3d::kZAxis;
};

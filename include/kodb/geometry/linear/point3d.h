#pragma once

#include <kodb/geometry/linear/vector3d.h>

class KoGePlanarEnt;
class KoGePoint2d;

/// A position in space. The components are plain doubles that the caller may read and write.
class KODB_API KoGePoint3d
{
public:
    static const KoGePoint3d kOrigin;

    constexpr KoGePoint3d() = default;
    constexpr KoGePoint3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    /// The point of the plane at the given coordinates in the plane's own axes.
    KoGePoint3d(const KoGePlanarEnt& plane, const KoGePoint2d& point);

    KoGePoint3d& set(double xx, double yy, double zz)
    {
        x = xx, y = yy, z = zz;
        return *this;
    }
    KoGePoint3d& setToSum(const KoGePoint3d& point, const KoGeVector3d& v) { return *this = point + v; }
    KoGePoint3d& setToProduct(const KoGeMatrix3d& matrix, const KoGePoint3d& point);

    KoGePoint3d operator+(const KoGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    KoGePoint3d operator-(const KoGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    KoGeVector3d operator-(const KoGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    KoGePoint3d& operator+=(const KoGeVector3d& v) { return *this = *this + v; }
    KoGePoint3d& operator-=(const KoGeVector3d& v) { return *this = *this - v; }
    /// Scaling about the origin, as used for weighted sums of points.
    KoGePoint3d operator*(double factor) const { return {x * factor, y * factor, z * factor}; }
    KoGePoint3d operator/(double divisor) const { return {x / divisor, y / divisor, z / divisor}; }
    KoGePoint3d& operator*=(double factor) { return *this = *this * factor; }
    KoGePoint3d& operator/=(double divisor) { return *this = *this / divisor; }

    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : z; }

    double distanceTo(const KoGePoint3d& p) const { return (*this - p).length(); }
    /// True when the two points lie no further apart than the tolerance's equal-point value.
    bool isEqualTo(const KoGePoint3d& p, const KoGeTol& tol = KoGeContext::gTol) const
    {
        return distanceTo(p) <= tol.equalPoint();
    }
    bool operator==(const KoGePoint3d& p) const { return isEqualTo(p); }
    bool operator!=(const KoGePoint3d& p) const { return !isEqualTo(p); }

    KoGePoint3d& transformBy(const KoGeMatrix3d& matrix);
    /// Rotates about the axis through the given point, counter-clockwise when the axis points at the viewer.
    KoGePoint3d& rotateBy(double angle, const KoGeVector3d& axis, const KoGePoint3d& center = kOrigin);
    KoGePoint3d& mirror(const KoGePlanarEnt& plane);
    KoGePoint3d& scaleBy(double factor, const KoGePoint3d& center = kOrigin);

    /// The foot of the perpendicular from this point on the plane.
    KoGePoint3d orthoProject(const KoGePlanarEnt& plane) const;
    /// Projects this point along a direction onto the plane. Fails with eInvalidInput, leaving the result
    /// alone, when the direction lies in the plane or has zero length.
    Tarn::ErrorStatus project(const KoGePlanarEnt& plane, const KoGeVector3d& direction, KoGePoint3d& result,
                              const KoGeTol& tol = KoGeContext::gTol) const;
    /// The coordinates of this point, projected orthogonally onto the plane, in the plane's own axes.
    KoGePoint2d convert2d(const KoGePlanarEnt& plane) const;

    KoGeVector3d asVector() const { return {x, y, z}; }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline KoGePoint3d KoGeVector3d::asPoint() const
{
    return {x, y, z};
}

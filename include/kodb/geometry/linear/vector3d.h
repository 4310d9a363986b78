#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/platform/export.h>

#include <cmath>

class KoGeMatrix3d;
class KoGePlanarEnt;
class KoGePoint3d;

/// A direction and length in space. The components are plain doubles that the caller may read and write.
class KODB_API KoGeVector3d
{
public:
    static const KoGeVector3d kIdentity; ///< The zero vector.
    static const KoGeVector3d kXAxis;
    static const KoGeVector3d kYAxis;
    static const KoGeVector3d kZAxis;

    constexpr KoGeVector3d() = default;
    constexpr KoGeVector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}

    KoGeVector3d& set(double xx, double yy, double zz)
    {
        x = xx, y = yy, z = zz;
        return *this;
    }
    KoGeVector3d& setToSum(const KoGeVector3d& a, const KoGeVector3d& b) { return *this = a + b; }
    /// Sets this to the matrix applied to the vector; the matrix's translation has no effect on a vector.
    KoGeVector3d& setToProduct(const KoGeMatrix3d& matrix, const KoGeVector3d& vector);
    KoGeVector3d& setToProduct(const KoGeVector3d& vector, double factor) { return *this = vector * factor; }

    KoGeVector3d operator+(const KoGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    KoGeVector3d operator-(const KoGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    KoGeVector3d operator-() const { return {-x, -y, -z}; }
    KoGeVector3d operator*(double factor) const { return {x * factor, y * factor, z * factor}; }
    KoGeVector3d operator/(double divisor) const { return {x / divisor, y / divisor, z / divisor}; }
    KoGeVector3d& operator+=(const KoGeVector3d& v) { return *this = *this + v; }
    KoGeVector3d& operator-=(const KoGeVector3d& v) { return *this = *this - v; }
    KoGeVector3d& operator*=(double factor) { return *this = *this * factor; }
    KoGeVector3d& operator/=(double divisor) { return *this = *this / divisor; }

    /// Component 0, 1 or 2. Any other index is the caller's fault.
    double operator[](unsigned int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](unsigned int i) { return i == 0 ? x : i == 1 ? y : z; }

    double dotProduct(const KoGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    KoGeVector3d crossProduct(const KoGeVector3d& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    double lengthSqrd() const { return x * x + y * y + z * z; }
    /// The length, without overflow for components near the limits of a double.
    double length() const { return std::hypot(x, y, z); }
    /// The index (0, 1 or 2) of the component of largest magnitude; the first of equal ones.
    unsigned int largestElement() const;

    bool isZeroLength(const KoGeTol& tol = KoGeContext::gTol) const { return length() <= tol.equalVector(); }
    bool isUnitLength(const KoGeTol& tol = KoGeContext::gTol) const
    {
        return std::fabs(length() - 1.0) <= tol.equalVector();
    }
    /// True when the difference of the two vectors has zero length within the tolerance.
    bool isEqualTo(const KoGeVector3d& v, const KoGeTol& tol = KoGeContext::gTol) const
    {
        return (*this - v).length() <= tol.equalVector();
    }
    /// Direction tests compare unit vectors; a zero-length vector is parallel or perpendicular to nothing.
    bool isParallelTo(const KoGeVector3d& v, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isCodirectionalTo(const KoGeVector3d& v, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isPerpendicularTo(const KoGeVector3d& v, const KoGeTol& tol = KoGeContext::gTol) const;

    bool operator==(const KoGeVector3d& v) const { return isEqualTo(v); }
    bool operator!=(const KoGeVector3d& v) const { return !isEqualTo(v); }

    /// Makes this a unit vector. A vector of zero length within the tolerance is left as it is.
    KoGeVector3d& normalize(const KoGeTol& tol = KoGeContext::gTol);
    /// As normalize, but fails with eDegenerateGeometry for a vector of zero length, leaving it unchanged.
    Tarn::ErrorStatus normalizeOrFail(const KoGeTol& tol = KoGeContext::gTol);
    /// A unit vector in this direction; a zero-length vector comes back unchanged.
    KoGeVector3d normal(const KoGeTol& tol = KoGeContext::gTol) const { return KoGeVector3d(*this).normalize(tol); }

    /// The X axis of the arbitrary-axis system of this vector taken as a plane normal: the unit vector of
    /// (0, 1, 0) × n when both |n.x| and |n.y| of the unit normal n are below 1/64, else of (0, 0, 1) × n.
    /// It is perpendicular to this vector and the reference direction of every angle measured in that plane.
    /// A zero-length vector gives the zero vector.
    KoGeVector3d perpVector() const;

    /// The angle between the two directions, from 0 to pi; 0 when either has zero length.
    double angleTo(const KoGeVector3d& v) const;
    /// The angle from this direction to v turning counter-clockwise about the reference vector, from 0 to 2 pi.
    /// Both are first projected onto the plane normal to the reference.
    double angleTo(const KoGeVector3d& v, const KoGeVector3d& reference) const;
    /// The angle of this vector projected onto the plane, measured from the plane's first axis about its normal,
    /// from 0 to 2 pi.
    double angleOnPlane(const KoGePlanarEnt& plane) const;

    /// Rotates about the axis (through the origin) by the angle, counter-clockwise when the axis points at the
    /// viewer. A zero-length axis leaves the vector unchanged.
    KoGeVector3d& rotateBy(double angle, const KoGeVector3d& axis);
    /// Mirrors in the plane through the origin with the given normal.
    KoGeVector3d& mirror(const KoGeVector3d& normalToPlane);
    KoGeVector3d& transformBy(const KoGeMatrix3d& matrix);

    /// The part of this vector that lies in the plane with the given normal.
    KoGeVector3d orthoProject(const KoGeVector3d& planeNormal) const;
    /// Projects this vector along a direction onto the plane with the given normal. Fails with
    /// eInvalidInput, leaving the result alone, when the direction lies in the plane or has zero length.
    Tarn::ErrorStatus project(const KoGeVector3d& planeNormal, const KoGeVector3d& projectDirection,
                              KoGeVector3d& result, const KoGeTol& tol = KoGeContext::gTol) const;

    KoGePoint3d asPoint() const;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline KoGeVector3d operator*(double factor, const KoGeVector3d& v)
{
    return v * factor;
}

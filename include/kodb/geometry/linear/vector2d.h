#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/platform/export.h>

#include <cmath>

class KoGeMatrix2d;
class KoGePoint2d;

/// A direction and length in the plane. The components are plain doubles that the caller may read and write.
class KODB_API KoGeVector2d
{
public:
    static const KoGeVector2d kIdentity; ///< The zero vector.
    static const KoGeVector2d kXAxis;
    static const KoGeVector2d kYAxis;

    constexpr KoGeVector2d() = default;
    constexpr KoGeVector2d(double xx, double yy) : x(xx), y(yy) {}

    KoGeVector2d& set(double xx, double yy)
    {
        x = xx, y = yy;
        return *this;
    }
    KoGeVector2d& setToSum(const KoGeVector2d& a, const KoGeVector2d& b) { return *this = a + b; }
    /// Sets this to the matrix applied to the vector; the translation has no effect on a vector.
    KoGeVector2d& setToProduct(const KoGeMatrix2d& matrix, const KoGeVector2d& vector);
    KoGeVector2d& setToProduct(const KoGeVector2d& vector, double factor) { return *this = vector * factor; }

    KoGeVector2d operator+(const KoGeVector2d& v) const { return {x + v.x, y + v.y}; }
    KoGeVector2d operator-(const KoGeVector2d& v) const { return {x - v.x, y - v.y}; }
    KoGeVector2d operator-() const { return {-x, -y}; }
    KoGeVector2d operator*(double factor) const { return {x * factor, y * factor}; }
    KoGeVector2d operator/(double divisor) const { return {x / divisor, y / divisor}; }
    KoGeVector2d& operator+=(const KoGeVector2d& v) { return *this = *this + v; }
    KoGeVector2d& operator-=(const KoGeVector2d& v) { return *this = *this - v; }
    KoGeVector2d& operator*=(double factor) { return *this = *this * factor; }
    KoGeVector2d& operator/=(double divisor) { return *this = *this / divisor; }

    double operator[](unsigned int i) const { return i == 0 ? x : y; }
    double& operator[](unsigned int i) { return i == 0 ? x : y; }

    double dotProduct(const KoGeVector2d& v) const { return x * v.x + y * v.y; }
    /// The z component of the cross product of the two vectors taken in the XY plane.
    double crossProduct(const KoGeVector2d& v) const { return x * v.y - y * v.x; }
    double lengthSqrd() const { return x * x + y * y; }
    double length() const { return std::hypot(x, y); }
    /// The vector turned a quarter turn counter-clockwise.
    KoGeVector2d perpVector() const { return {-y, x}; }

    bool isZeroLength(const KoGeTol& tol = KoGeContext::gTol) const { return length() <= tol.equalVector(); }
    bool isUnitLength(const KoGeTol& tol = KoGeContext::gTol) const
    {
        return std::fabs(length() - 1.0) <= tol.equalVector();
    }
    bool isEqualTo(const KoGeVector2d& v, const KoGeTol& tol = KoGeContext::gTol) const
    {
        return (*this - v).length() <= tol.equalVector();
    }
    /// Direction tests compare unit vectors; a zero-length vector is parallel or perpendicular to nothing.
    bool isParallelTo(const KoGeVector2d& v, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isCodirectionalTo(const KoGeVector2d& v, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isPerpendicularTo(const KoGeVector2d& v, const KoGeTol& tol = KoGeContext::gTol) const;
    bool operator==(const KoGeVector2d& v) const { return isEqualTo(v); }
    bool operator!=(const KoGeVector2d& v) const { return !isEqualTo(v); }

    /// Makes this a unit vector. A vector of zero length within the tolerance is left as it is.
    KoGeVector2d& normalize(const KoGeTol& tol = KoGeContext::gTol);
    /// As normalize, but fails with eDegenerateGeometry for a vector of zero length, leaving it unchanged.
    Tarn::ErrorStatus normalizeOrFail(const KoGeTol& tol = KoGeContext::gTol);
    KoGeVector2d normal(const KoGeTol& tol = KoGeContext::gTol) const { return KoGeVector2d(*this).normalize(tol); }

    /// The angle from the x axis to this vector, counter-clockwise, from 0 to 2 pi; 0 for the zero vector.
    double angle() const;
    /// The angle between the two directions, from 0 to pi; 0 when either has zero length.
    double angleTo(const KoGeVector2d& v) const;
    /// The angle from this direction to v, counter-clockwise, from 0 to 2 pi.
    double angleToCcw(const KoGeVector2d& v) const;

    KoGeVector2d& rotateBy(double angle);
    /// Mirrors in the line through the origin with the given direction; a zero direction changes nothing.
    KoGeVector2d& mirror(const KoGeVector2d& line);
    KoGeVector2d& transformBy(const KoGeMatrix2d& matrix);

    KoGePoint2d asPoint() const;

    double x = 0.0;
    double y = 0.0;
};

inline KoGeVector2d operator*(double factor, const KoGeVector2d& v)
{
    return v * factor;
}

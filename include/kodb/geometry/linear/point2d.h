/*
 * Keeps positions and displacements apart by type: subtracting two points yields a vector, while
 * moving a point by a vector yields a point. The sum setter and the in-place operators build the
 * whole result before assigning it, so the source point may also be the target. Comparison goes by
 * distance and a tolerance, not by identical components.
 */
#pragma once

#include <kodb/geometry/linear/vector2d.h>

/// A position in the plane. The components are plain doubles that the caller may read and write.
class KODB_API KoGePoint2d
{
public:
    static const KoGePoint2d kOrigin;

    constexpr KoGePoint2d() = default;
    constexpr KoGePoint2d(double xx, double yy) : x(xx), y(yy) {}

    KoGePoint2d& set(double xx, double yy)
    {
        x = xx, y = yy;
        return *this;
    }
    KoGePoint2d& setToSum(const KoGePoint2d& point, const KoGeVector2d& v) { return *this = point + v; }
    KoGePoint2d& setToProduct(const KoGeMatrix2d& matrix, const KoGePoint2d& point);

    KoGePoint2d operator+(const KoGeVector2d& v) const { return {x + v.x, y + v.y}; }
    KoGePoint2d operator-(const KoGeVector2d& v) const { return {x - v.x, y - v.y}; }
    KoGeVector2d operator-(const KoGePoint2d& p) const { return {x - p.x, y - p.y}; }
    KoGePoint2d& operator+=(const KoGeVector2d& v) { return *this = *this + v; }
    KoGePoint2d& operator-=(const KoGeVector2d& v) { return *this = *this - v; }
    /// Scaling about the origin, as used for weighted sums of points.
    KoGePoint2d operator*(double factor) const { return {x * factor, y * factor}; }
    // The divisor must not be zero: nothing tests it, and IEEE division would then leave infinite
    // or NaN components.
    KoGePoint2d operator/(double divisor) const { return {x / divisor, y / divisor}; }
    KoGePoint2d& operator*=(double factor) { return *this = *this * factor; }
    KoGePoint2d& operator/=(double divisor) { return *this = *this / divisor; }

    // Index 0 picks x; every other index picks y.
    double operator[](unsigned int i) const { return i == 0 ? x : y; }
    double& operator[](unsigned int i) { return i == 0 ? x : y; }

    double distanceTo(const KoGePoint2d& p) const { return (*this - p).length(); }
    bool isEqualTo(const KoGePoint2d& p, const KoGeTol& tol = KoGeContext::gTol) const
    {
        // The limit itself still counts as equal. Equality does not chain: with a limit of 0.1,
        // points at x = 0, 0.08 and 0.16 match their neighbours, yet the outer two differ.
        return distanceTo(p) <= tol.equalPoint();
    }
    bool operator==(const KoGePoint2d& p) const { return isEqualTo(p); }
    bool operator!=(const KoGePoint2d& p) const { return !isEqualTo(p); }

    KoGePoint2d& transformBy(const KoGeMatrix2d& matrix);
    KoGePoint2d& rotateBy(double angle, const KoGePoint2d& center = kOrigin);
    /// Mirrors in the line through the point with the given direction; a zero direction changes nothing.
    KoGePoint2d& mirror(const KoGePoint2d& linePoint, const KoGeVector2d& lineDirection);
    KoGePoint2d& scaleBy(double factor, const KoGePoint2d& center = kOrigin);

    KoGeVector2d asVector() const { return {x, y}; }

    double x = 0.0;
    double y = 0.0;
};

// Defined here because vector2d.h only forward-declares the point, and returning one by value
// needs the complete type.
inline KoGePoint2d KoGeVector2d::asPoint() const
{
    return {x, y};
}

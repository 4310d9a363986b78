/*
 * Compares, measures and changes vectors of the plane. The comparisons first demand that both
 * vectors are longer than the tolerance and then work on unit vectors, so length does not affect
 * the verdict. The angles come from atan2 of cross and dot products, and the changing methods work
 * in place and return the vector.
 */
#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/vector2d.h>

#include <cmath>
#include <numbers>

#include "geometry/linear/vector_rules.h"

const KoGeVector2d KoGeVector2d::kIdentity(0.0, 0.0);
const KoGeVector2d KoGeVector2d::kXAxis(1.0, 0.0);
const KoGeVector2d KoGeVector2d::kYAxis(0.0, 1.0);

KoGeVector2d& KoGeVector2d::setToProduct(const KoGeMatrix2d& m, const KoGeVector2d& v)
{
    const auto& e = m.entry;
    // The translation column is left out, since moving the plane does not change a direction.
    return set(e[0][0] * v.x + e[0][1] * v.y, e[1][0] * v.x + e[1][1] * v.y);
}

bool KoGeVector2d::isParallelTo(const KoGeVector2d& v, const KoGeTol& tol) const
{
    return kodb::geometry::bothHaveDirections(*this, v, tol) &&
           std::fabs(normal(tol).crossProduct(v.normal(tol))) <= tol.equalVector();
}

bool KoGeVector2d::isCodirectionalTo(const KoGeVector2d& v, const KoGeTol& tol) const
{
    return kodb::geometry::areCodirectional(*this, v, tol);
}

bool KoGeVector2d::isPerpendicularTo(const KoGeVector2d& v, const KoGeTol& tol) const
{
    return kodb::geometry::arePerpendicular(*this, v, tol);
}

KoGeVector2d& KoGeVector2d::normalize(const KoGeTol& tol)
{
    (void)normalizeOrFail(tol); // a zero vector stays as it is, by this function's promise
    return *this;
}

Tarn::ErrorStatus KoGeVector2d::normalizeOrFail(const KoGeTol& tol)
{
    return kodb::geometry::normalizeOrFail(*this, tol);
}

double KoGeVector2d::angle() const
{
    return kodb::normalizedAngle(std::atan2(y, x));
}

double KoGeVector2d::angleTo(const KoGeVector2d& v) const
{
    // The absolute cross product drops the sense of turning, giving 0 to pi; neither vector needs
    // unit length.
    return std::atan2(std::fabs(crossProduct(v)), dotProduct(v));
}

double KoGeVector2d::angleToCcw(const KoGeVector2d& v) const
{
    // Dot and cross products are the x and y of v as seen from this vector: from (1, 0) to (0, -1)
    // they are 0 and -1, hence 3 pi / 2.
    return KoGeVector2d(dotProduct(v), crossProduct(v)).angle();
}

KoGeVector2d& KoGeVector2d::rotateBy(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return set(c * x - s * y, s * x + c * y);
}

KoGeVector2d& KoGeVector2d::mirror(const KoGeVector2d& line)
{
    const KoGeVector2d d = line.normal();
    if (d.isZeroLength())
        return *this;
    // Doubles the part along the line and subtracts the vector: (1, 2) across the x axis gives (2,
    // 0) - (1, 2) = (1, -2).
    return *this = d * (2.0 * dotProduct(d)) - *this;
}

KoGeVector2d& KoGeVector2d::transformBy(const KoGeMatrix2d& matrix)
{
    return setToProduct(matrix, KoGeVector2d(*this));
}

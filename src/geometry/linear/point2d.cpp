/*
 * Moves points of the plane in place, either by a 3 by 3 homogeneous matrix or by taking the
 * offset from a fixed point, changing it as a vector and adding it back. Each operation returns
 * the point itself, so calls can be chained.
 */
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/point2d.h>

const KoGePoint2d KoGePoint2d::kOrigin(0.0, 0.0);

KoGePoint2d& KoGePoint2d::setToProduct(const KoGeMatrix2d& m, const KoGePoint2d& p)
{
    const auto& e = m.entry;
    double rx = e[0][0] * p.x + e[0][1] * p.y + e[0][2];
    double ry = e[1][0] * p.x + e[1][1] * p.y + e[1][2];
    // The bottom row gives the divisor: with w = 2 the unscaled (2, 4) becomes (1, 2).
    const double w = e[2][0] * p.x + e[2][1] * p.y + e[2][2];
    // A point on the vanishing line has no image; it keeps the unscaled coordinates rather than infinity.
    if (w != 1.0 && w != 0.0) {
        rx /= w;
        ry /= w;
    }
    return set(rx, ry);
}

KoGePoint2d& KoGePoint2d::transformBy(const KoGeMatrix2d& matrix)
{
    return setToProduct(matrix, KoGePoint2d(*this));
}

KoGePoint2d& KoGePoint2d::rotateBy(double angle, const KoGePoint2d& center)
{
    // For (2, 0) turned a quarter about (1, 0), the offset (1, 0) becomes (0, 1) and the point (1,
    // 1).
    return *this = center + (*this - center).rotateBy(angle);
}

KoGePoint2d& KoGePoint2d::mirror(const KoGePoint2d& linePoint, const KoGeVector2d& lineDirection)
{
    // A zero direction leaves the offset, and so the point, where it was.
    return *this = linePoint + (*this - linePoint).mirror(lineDirection);
}

KoGePoint2d& KoGePoint2d::scaleBy(double factor, const KoGePoint2d& center)
{
    return *this = center + (*this - center) * factor;
}

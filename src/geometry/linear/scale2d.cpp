/*
 * Holds a pair of scale factors and moves them into and out of a matrix. Extraction reads the
 * lengths of the matrix axes and puts a mirror into the sign of y; removal extracts first and then
 * divides the columns by the factors found.
 */
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/scale2d.h>

#include <algorithm>
#include <cmath>

const KoGeScale2d KoGeScale2d::kIdentity(1.0, 1.0);

Tarn::ErrorStatus KoGeScale2d::invert()
{
    // Both factors are tested before either changes, so a failure leaves the scale as it was.
    if (sx == 0.0 || sy == 0.0)
        return Tarn::eDegenerateGeometry;
    set(1.0 / sx, 1.0 / sy);
    return Tarn::eOk;
}

bool KoGeScale2d::isEqualTo(const KoGeScale2d& s, const KoGeTol& tol) const
{
    return std::fabs(sx - s.sx) <= tol.equalVector() && std::fabs(sy - s.sy) <= tol.equalVector();
}

bool KoGeScale2d::isProportional(const KoGeTol& tol) const
{
    // The slack grows with the larger factor but never drops below the plain tolerance: 1e-6
    // allows 0.001 between factors near 1000.
    return std::fabs(sx - sy) <= tol.equalVector() * std::max({std::fabs(sx), std::fabs(sy), 1.0});
}

void KoGeScale2d::getMatrix(KoGeMatrix2d& matrix) const
{
    matrix.setToIdentity();
    matrix.entry[0][0] = sx;
    matrix.entry[1][1] = sy;
}

KoGeScale2d& KoGeScale2d::extractScale(const KoGeMatrix2d& matrix)
{
    KoGePoint2d origin;
    KoGeVector2d x, y;
    matrix.getCoordSystem(origin, x, y);
    // Lengths lose the sign, so the turn from x to y supplies it: axes (2, 0) and (0, -3) give the
    // scale (2, -3).
    const double ySign = x.crossProduct(y) < 0.0 ? -1.0 : 1.0;
    return set(x.length(), ySign * y.length());
}

KoGeScale2d& KoGeScale2d::removeScale(KoGeMatrix2d& matrix)
{
    extractScale(matrix);
    for (int c = 0; c < 2; ++c) {
        const double factor = (*this)[static_cast<unsigned int>(c)];
        // A column of zero length cannot be divided and stays as it is.
        if (factor == 0.0)
            continue;
        for (int r = 0; r < 2; ++r)
            matrix.entry[r][c] /= factor;
    }
    return *this;
}

/*
 * Holds three scale factors and moves them into and out of a matrix. Extraction takes the lengths
 * of the matrix axes and a sign for handedness; removal stores the extracted factors in this
 * object and divides them out of the matrix, leaving its translation alone.
 */
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/scale3d.h>

#include <algorithm>
#include <cmath>

const KoGeScale3d KoGeScale3d::kIdentity(1.0, 1.0, 1.0);

Tarn::ErrorStatus KoGeScale3d::invert()
{
    // All three are tested before any is replaced, so a failed inversion changes nothing.
    if (sx == 0.0 || sy == 0.0 || sz == 0.0)
        return Tarn::eDegenerateGeometry;
    set(1.0 / sx, 1.0 / sy, 1.0 / sz);
    return Tarn::eOk;
}

bool KoGeScale3d::isEqualTo(const KoGeScale3d& s, const KoGeTol& tol) const
{
    const double allowed = tol.equalVector();
    return std::fabs(sx - s.sx) <= allowed && std::fabs(sy - s.sy) <= allowed && std::fabs(sz - s.sz) <= allowed;
}

bool KoGeScale3d::isProportional(const KoGeTol& tol) const
{
    const double allowed = tol.equalVector() * std::max({std::fabs(sx), std::fabs(sy), std::fabs(sz), 1.0});
    // All three pairs are compared because closeness within a tolerance does not carry over: sx
    // near sy and sy near sz can still leave sz too far from sx.
    return std::fabs(sx - sy) <= allowed && std::fabs(sy - sz) <= allowed && std::fabs(sz - sx) <= allowed;
}

void KoGeScale3d::getMatrix(KoGeMatrix3d& matrix) const
{
    // Clears whatever the matrix held, translation included, before the diagonal is filled.
    matrix.setToIdentity();
    matrix.entry[0][0] = sx;
    matrix.entry[1][1] = sy;
    matrix.entry[2][2] = sz;
}

KoGeScale3d& KoGeScale3d::extractScale(const KoGeMatrix3d& matrix)
{
    KoGePoint3d origin;
    KoGeVector3d x, y, z;
    matrix.getCoordSystem(origin, x, y, z);
    // Only the third factor carries the mirror, so that a mirrored block keeps positive x and y scales.
    const double zSign = x.crossProduct(y).dotProduct(z) < 0.0 ? -1.0 : 1.0;
    return set(x.length(), y.length(), zSign * z.length());
}

KoGeScale3d& KoGeScale3d::removeScale(KoGeMatrix3d& matrix)
{
    // The factors must be read before the columns change. A matrix with diagonal (-1, 1, 1) gives
    // (1, 1, -1) and is left with (-1, 1, -1), a half turn about y without the mirror.
    extractScale(matrix);
    for (int c = 0; c < 3; ++c) {
        const double factor = (*this)[static_cast<unsigned int>(c)];
        if (factor == 0.0)
            continue;
        for (int r = 0; r < 3; ++r)
            matrix.entry[r][c] /= factor;
    }
    return *this;
}

/*
 * Implements 3-by-3 homogeneous matrices for the plane, with the axes in the first two columns and
 * the translation in the third. Builders start from the identity, which keeps the bottom row at 0,
 * 0, 1, and then overwrite the linear part and the translation. Those that work about a fixed
 * point choose the translation so that this point stays where it is. Inversion reports failure by
 * status, except in the form that returns a matrix.
 */
#include <kodb/geometry/linear/matrix2d.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/linear/square_matrix.h"

const KoGeMatrix2d KoGeMatrix2d::kIdentity;

namespace {

KoGeVector2d column(const KoGeMatrix2d& m, int c)
{
    return {m.entry[0][c], m.entry[1][c]};
}

} // namespace

KoGeMatrix2d& KoGeMatrix2d::setToIdentity()
{
    kodb::geometry::setIdentityEntries(entry);
    return *this;
}

KoGeMatrix2d KoGeMatrix2d::operator*(const KoGeMatrix2d& m) const
{
    KoGeMatrix2d result;
    kodb::geometry::multiplyEntries(entry, m.entry, result.entry);
    return result;
}

Tarn::ErrorStatus KoGeMatrix2d::invert(double tolerance)
{
    // The matrix can be its own result because the inverse is completed in a local first; on
    // failure it stays unchanged.
    return inverse(*this, tolerance);
}

Tarn::ErrorStatus KoGeMatrix2d::inverse(KoGeMatrix2d& result, double tolerance) const
{
    // The adjugate over the determinant: a 3-by-3 matrix needs no elimination.
    const auto& e = entry;
    double largest = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            largest = std::max(largest, std::fabs(e[r][c]));
    const double d = det();
    // The determinant grows with the cube of the entries, so the threshold does too, and scaling
    // the whole matrix doesn't change the verdict. With a largest entry of 10 and a tolerance of
    // 1e-10, anything up to 1e-7 is refused.
    if (d == 0.0 || !std::isfinite(d) || std::fabs(d) <= tolerance * largest * largest * largest)
        return Tarn::eDegenerateGeometry;
    KoGeMatrix2d inv;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Wrapping the indices modulo 3 gives each cofactor its sign without a separate
            // factor, and taking rows from c and columns from r transposes. For r = 0, c = 1 the
            // result is (e[2][1] * e[0][2] - e[2][2] * e[0][1]) / d.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv.entry[r][c] = (e[r1][c1] * e[r2][c2] - e[r1][c2] * e[r2][c1]) / d;
        }
    result = inv;
    return Tarn::eOk;
}

KoGeMatrix2d KoGeMatrix2d::inverse() const
{
    KoGeMatrix2d result;
    // A failed inversion gives the identity, so callers that must notice it need the form with a
    // status.
    if (inverse(result) != Tarn::eOk)
        result.setToIdentity();
    return result;
}

KoGeMatrix2d& KoGeMatrix2d::transposeIt()
{
    // Only entries above the diagonal are visited; going over all of them would swap each pair
    // back.
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c)
            std::swap(entry[r][c], entry[c][r]);
    return *this;
}

double KoGeMatrix2d::det() const
{
    const auto& e = entry;
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

bool KoGeMatrix2d::isSingular(const KoGeTol& tol) const
{
    KoGeMatrix2d unused;
    return inverse(unused, tol.equalVector()) != Tarn::eOk;
}

bool KoGeMatrix2d::isEqualTo(const KoGeMatrix2d& m, const KoGeTol& tol) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Translation entries are compared as positions, the others as vector components.
            const double allowed = c == 2 && r < 2 ? tol.equalPoint() : tol.equalVector();
            // Negated so that a NaN entry makes the matrices unequal.
            if (!(std::fabs(entry[r][c] - m.entry[r][c]) <= allowed))
                return false;
        }
    return true;
}

bool KoGeMatrix2d::isScaledOrtho(const KoGeTol& tol) const
{
    if (entry[2][0] != 0.0 || entry[2][1] != 0.0 || entry[2][2] != 1.0)
        return false;
    return column(*this, 0).isPerpendicularTo(column(*this, 1), tol);
}

bool KoGeMatrix2d::isUniScaledOrtho(const KoGeTol& tol) const
{
    if (!isScaledOrtho(tol))
        return false;
    const double lx = column(*this, 0).length(), ly = column(*this, 1).length();
    // The allowance grows with the longer axis, so the test is about proportion and not size.
    return std::fabs(lx - ly) <= tol.equalVector() * std::max(lx, ly);
}

double KoGeMatrix2d::scale() const
{
    return std::max(column(*this, 0).length(), column(*this, 1).length());
}

KoGeMatrix2d& KoGeMatrix2d::setTranslation(const KoGeVector2d& v)
{
    entry[0][2] = v.x;
    entry[1][2] = v.y;
    return *this;
}

KoGeMatrix2d& KoGeMatrix2d::setCoordSystem(const KoGePoint2d& origin, const KoGeVector2d& xAxis,
                                           const KoGeVector2d& yAxis)
{
    setToIdentity();
    entry[0][0] = xAxis.x;
    entry[1][0] = xAxis.y;
    entry[0][1] = yAxis.x;
    entry[1][1] = yAxis.y;
    return setTranslation(origin.asVector());
}

void KoGeMatrix2d::getCoordSystem(KoGePoint2d& origin, KoGeVector2d& xAxis, KoGeVector2d& yAxis) const
{
    origin = translation().asPoint();
    xAxis = column(*this, 0);
    yAxis = column(*this, 1);
}

KoGeMatrix2d& KoGeMatrix2d::setToTranslation(const KoGeVector2d& v)
{
    setToIdentity();
    return setTranslation(v);
}

KoGeMatrix2d& KoGeMatrix2d::setToRotation(double angle, const KoGePoint2d& center)
{
    setToIdentity();
    const double c = std::cos(angle), s = std::sin(angle);
    entry[0][0] = c;
    entry[0][1] = -s;
    entry[1][0] = s;
    entry[1][1] = c;
    // The translation is the center minus the turned center. A quarter turn about (1, 0) takes the
    // center to (0, 1), so the translation is (1, -1).
    return setTranslation({center.x - (c * center.x - s * center.y), center.y - (s * center.x + c * center.y)});
}

KoGeMatrix2d& KoGeMatrix2d::setToScaling(double factor, const KoGePoint2d& center)
{
    setToIdentity();
    entry[0][0] = entry[1][1] = factor;
    return setTranslation(center.asVector() * (1.0 - factor));
}

KoGeMatrix2d& KoGeMatrix2d::setToMirroring(const KoGePoint2d& center)
{
    return setToScaling(-1.0, center);
}

KoGeMatrix2d& KoGeMatrix2d::setToMirroring(const KoGePoint2d& linePoint, const KoGeVector2d& lineDirection)
{
    setToIdentity();
    const KoGeVector2d d = lineDirection.normal();
    // A line without direction leaves the identity.
    if (d.isZeroLength())
        return *this;
    // Reflection in a line through the origin is 2 d d^T - I.
    entry[0][0] = 2.0 * d.x * d.x - 1.0;
    entry[0][1] = 2.0 * d.x * d.y;
    entry[1][0] = 2.0 * d.x * d.y;
    entry[1][1] = 2.0 * d.y * d.y - 1.0;
    KoGeVector2d moved;
    // The translation is still zero here, so this is the line point under the linear reflection
    // alone.
    moved.setToProduct(*this, linePoint.asVector());
    return setTranslation(linePoint.asVector() - moved);
}

Tarn::ErrorStatus KoGeMatrix2d::setToAlignCoordSys(const KoGePoint2d& fromOrigin, const KoGeVector2d& fromXAxis,
                                                   const KoGeVector2d& fromYAxis, const KoGePoint2d& toOrigin,
                                                   const KoGeVector2d& toXAxis, const KoGeVector2d& toYAxis)
{
    // Inverting the source frame turns a point into its coordinates there, and the target frame
    // rebuilds it from them. The source axes must be independent; if not, this matrix stays as it
    // was.
    KoGeMatrix2d from, to, fromInverse;
    from.setCoordSystem(fromOrigin, fromXAxis, fromYAxis);
    to.setCoordSystem(toOrigin, toXAxis, toYAxis);
    if (Tarn::ErrorStatus es = from.inverse(fromInverse); es != Tarn::eOk)
        return es;
    *this = to * fromInverse;
    return Tarn::eOk;
}

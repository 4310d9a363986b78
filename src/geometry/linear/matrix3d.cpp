/*
 * Implements 4-by-4 homogeneous matrices for space, with the axes in the first three columns, the
 * translation in the fourth and any perspective in the bottom row. Inversion and the singularity
 * test share one elimination, while the determinant runs its own without a tolerance. Builders
 * about a fixed point or plane fill the linear part first and then the translation that goes with
 * it. Plane frames come either from a normal alone or from a planar entity with its own axes, and
 * convertToLocal uses the first sort to carry planar coordinates through a transform in space.
 */
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/planar_entity.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "geometry/linear/square_matrix.h"

const KoGeMatrix3d KoGeMatrix3d::kIdentity;

namespace {

using Entries = double[4][4];

// Gauss-Jordan elimination with partial pivoting. A pivot no larger than the tolerance times the largest
// entry makes the matrix singular.
bool invertEntries(const Entries& in, Entries& out, double tolerance)
{
    // The copy is reduced to the identity while out, starting as the identity, takes the same row
    // steps and so ends as the inverse. A failure can leave out half worked, which is why callers
    // pass a local.
    double a[4][4];
    double largest = 0.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in[r][c];
            out[r][c] = r == c ? 1.0 : 0.0;
            // Refused early, because comparisons with NaN are false and would let it pass the
            // pivot test, and an infinity would make the threshold infinite.
            if (!std::isfinite(in[r][c]))
                return false;
            largest = std::max(largest, std::fabs(in[r][c]));
        }
    if (largest == 0.0)
        return false;
    for (int col = 0; col < 4; ++col) {
        // A zero on the diagonal doesn't make a matrix singular: one that exchanges x and y has
        // zero at [0][0] but inverts after a row swap. Taking the largest candidate also limits
        // rounding error.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // The threshold follows the largest input entry, translation included. The separate test
        // for zero prevents a division by zero even under a negative tolerance.
        if (std::fabs(a[pivot][col]) <= tolerance * largest || a[pivot][col] == 0.0)
            return false;
        if (pivot != col)
            for (int c = 0; c < 4; ++c) {
                std::swap(a[pivot][c], a[col][c]);
                std::swap(out[pivot][c], out[col][c]);
            }
        const double scale = 1.0 / a[col][col];
        for (int c = 0; c < 4; ++c) {
            a[col][c] *= scale;
            out[col][c] *= scale;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0)
                continue;
            // Saved first, because the loop below clears a[r][col] on its way.
            const double factor = a[r][col];
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= factor * a[col][c];
                out[r][c] -= factor * out[col][c];
            }
        }
    }
    return true;
}

KoGeVector3d column(const KoGeMatrix3d& m, int c)
{
    return {m.entry[0][c], m.entry[1][c], m.entry[2][c]};
}

void setColumn(KoGeMatrix3d& m, int c, const KoGeVector3d& v)
{
    m.entry[0][c] = v.x;
    m.entry[1][c] = v.y;
    m.entry[2][c] = v.z;
}

// The unit axes of the arbitrary-axis system of a normal; false for a zero normal.
bool arbitraryAxes(const KoGeVector3d& normal, KoGeVector3d& x, KoGeVector3d& y, KoGeVector3d& z)
{
    z = normal.normal();
    if (z.isZeroLength())
        return false;
    x = z.perpVector();
    y = z.crossProduct(x).normal();
    return true;
}

} // namespace

KoGeMatrix3d& KoGeMatrix3d::setToIdentity()
{
    kodb::geometry::setIdentityEntries(entry);
    return *this;
}

KoGeMatrix3d KoGeMatrix3d::operator*(const KoGeMatrix3d& m) const
{
    // Writing to a separate matrix keeps the entries being read intact when a matrix is multiplied
    // by itself.
    KoGeMatrix3d result;
    kodb::geometry::multiplyEntries(entry, m.entry, result.entry);
    return result;
}

Tarn::ErrorStatus KoGeMatrix3d::invert(double tolerance)
{
    return inverse(*this, tolerance);
}

Tarn::ErrorStatus KoGeMatrix3d::inverse(KoGeMatrix3d& result, double tolerance) const
{
    // The local lets result be this very matrix, as in invert, and keeps it untouched on failure.
    Entries out;
    if (!invertEntries(entry, out, tolerance))
        return Tarn::eDegenerateGeometry;
    std::copy(&out[0][0], &out[0][0] + 16, &result.entry[0][0]);
    return Tarn::eOk;
}

KoGeMatrix3d KoGeMatrix3d::inverse() const
{
    KoGeMatrix3d result;
    // As a failure gives the identity, it can't be told from a true result here.
    if (inverse(result) != Tarn::eOk)
        result.setToIdentity();
    return result;
}

KoGeMatrix3d& KoGeMatrix3d::transposeIt()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(entry[r][c], entry[c][r]);
    return *this;
}

double KoGeMatrix3d::det() const
{
    // Reduces a copy to upper triangular form, where the determinant is the product of the pivots.
    double a[4][4];
    std::copy(&entry[0][0], &entry[0][0] + 16, &a[0][0]);
    double result = 1.0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // With no nonzero pivot left in the column the determinant is zero, and going on would
        // divide by zero.
        if (a[pivot][col] == 0.0)
            return 0.0;
        if (pivot != col) {
            for (int c = 0; c < 4; ++c)
                std::swap(a[pivot][c], a[col][c]);
            // Each exchange of two rows flips the sign of the determinant.
            result = -result;
        }
        result *= a[col][col];
        for (int r = col + 1; r < 4; ++r) {
            const double factor = a[r][col] / a[col][col];
            for (int c = col; c < 4; ++c)
                a[r][c] -= factor * a[col][c];
        }
    }
    return result;
}

bool KoGeMatrix3d::isSingular(const KoGeTol& tol) const
{
    Entries out;
    return !invertEntries(entry, out, tol.equalVector());
}

bool KoGeMatrix3d::isEqualTo(const KoGeMatrix3d& m, const KoGeTol& tol) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The first three entries of the last column are positions and get the point
            // tolerance.
            const double allowed = c == 3 && r < 3 ? tol.equalPoint() : tol.equalVector();
            if (!(std::fabs(entry[r][c] - m.entry[r][c]) <= allowed))
                return false;
        }
    return true;
}

bool KoGeMatrix3d::isAffine() const
{
    // Compared exactly: a bottom row of 0, 0, 0, 2 is not affine here, though it only divides by a
    // constant.
    return entry[3][0] == 0.0 && entry[3][1] == 0.0 && entry[3][2] == 0.0 && entry[3][3] == 1.0;
}

bool KoGeMatrix3d::isScaledOrtho(const KoGeTol& tol) const
{
    if (!isAffine())
        return false;
    const KoGeVector3d x = column(*this, 0), y = column(*this, 1), z = column(*this, 2);
    // Handedness isn't tested, so a mirroring passes as well.
    return x.isPerpendicularTo(y, tol) && y.isPerpendicularTo(z, tol) && z.isPerpendicularTo(x, tol);
}

bool KoGeMatrix3d::isUniScaledOrtho(const KoGeTol& tol) const
{
    if (!isScaledOrtho(tol))
        return false;
    const double lx = column(*this, 0).length(), ly = column(*this, 1).length(), lz = column(*this, 2).length();
    const double allowed = tol.equalVector() * std::max({lx, ly, lz});
    // All three pairs are needed: x may be close to y and y to z while x and z differ by twice the
    // allowance.
    return std::fabs(lx - ly) <= allowed && std::fabs(ly - lz) <= allowed && std::fabs(lz - lx) <= allowed;
}

double KoGeMatrix3d::scale() const
{
    // Lengths carry no sign, so a mirroring has scale 1.
    return std::max({column(*this, 0).length(), column(*this, 1).length(), column(*this, 2).length()});
}

double KoGeMatrix3d::norm() const
{
    // The largest row sum of absolute values limits how much a vector's largest coordinate can
    // grow. A row of 1, -2, 0 counts 3; the translation plays no part.
    double result = 0.0;
    for (int r = 0; r < 3; ++r)
        result = std::max(result, std::fabs(entry[r][0]) + std::fabs(entry[r][1]) + std::fabs(entry[r][2]));
    return result;
}

KoGeMatrix3d& KoGeMatrix3d::setTranslation(const KoGeVector3d& v)
{
    entry[0][3] = v.x;
    entry[1][3] = v.y;
    entry[2][3] = v.z;
    return *this;
}

KoGeMatrix3d& KoGeMatrix3d::setCoordSystem(const KoGePoint3d& origin, const KoGeVector3d& xAxis,
                                           const KoGeVector3d& yAxis, const KoGeVector3d& zAxis)
{
    // The axes are taken as given, neither normalized nor made perpendicular, so skewed or
    // stretched frames are possible.
    setToIdentity();
    setColumn(*this, 0, xAxis);
    setColumn(*this, 1, yAxis);
    setColumn(*this, 2, zAxis);
    return setTranslation(origin.asVector());
}

void KoGeMatrix3d::getCoordSystem(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis,
                                  KoGeVector3d& zAxis) const
{
    origin = translation().asPoint();
    xAxis = column(*this, 0);
    yAxis = column(*this, 1);
    zAxis = column(*this, 2);
}

KoGeMatrix3d& KoGeMatrix3d::setToTranslation(const KoGeVector3d& v)
{
    setToIdentity();
    return setTranslation(v);
}

KoGeMatrix3d& KoGeMatrix3d::setToRotation(double angle, const KoGeVector3d& axis, const KoGePoint3d& center)
{
    setToIdentity();
    const KoGeVector3d u = axis.normal();
    // Without an axis there is no rotation, and the identity is left whatever the angle.
    if (u.isZeroLength())
        return *this;
    // This is Rodrigues' formula, which needs the unit axis. A positive quarter turn about z takes
    // x to y.
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    entry[0][0] = t * u.x * u.x + c;
    entry[0][1] = t * u.x * u.y - s * u.z;
    entry[0][2] = t * u.x * u.z + s * u.y;
    entry[1][0] = t * u.x * u.y + s * u.z;
    entry[1][1] = t * u.y * u.y + c;
    entry[1][2] = t * u.y * u.z - s * u.x;
    entry[2][0] = t * u.x * u.z - s * u.y;
    entry[2][1] = t * u.y * u.z + s * u.x;
    entry[2][2] = t * u.z * u.z + c;
    // The center stays where it is: translation = center - R center.
    KoGeVector3d turned;
    turned.setToProduct(*this, center.asVector());
    return setTranslation(center.asVector() - turned);
}

KoGeMatrix3d& KoGeMatrix3d::setToScaling(double factor, const KoGePoint3d& center)
{
    setToIdentity();
    for (int i = 0; i < 3; ++i)
        entry[i][i] = factor;
    // From p' = f p + (1 - f) c: factor 2 about (1, 0, 0) needs the translation (-1, 0, 0).
    return setTranslation(center.asVector() * (1.0 - factor));
}

KoGeMatrix3d& KoGeMatrix3d::setToMirroring(const KoGePlanarEnt& plane)
{
    setToIdentity();
    // The linear part I - 2 n n^T is a reflection only for a unit normal. For the plane z = 5 the
    // translation is (0, 0, 10), so z = 3 goes to 7.
    const KoGeVector3d n = plane.normal();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            entry[r][c] -= 2.0 * n[r] * n[c];
    const double offset = n.dotProduct(plane.pointOnPlane().asVector());
    return setTranslation(n * (2.0 * offset));
}

KoGeMatrix3d& KoGeMatrix3d::setToMirroring(const KoGePoint3d& center)
{
    // In space this reverses handedness, unlike in the plane, where it is a half turn.
    return setToScaling(-1.0, center);
}

Tarn::ErrorStatus KoGeMatrix3d::setToProjection(const KoGePlanarEnt& plane, const KoGeVector3d& direction,
                                                const KoGeTol& tol)
{
    const KoGeVector3d d = direction.normal(tol);
    const KoGeVector3d n = plane.normal();
    if (d.isZeroLength(tol))
        return Tarn::eInvalidInput;
    // Both vectors have unit length, so this is the cosine between them. Near zero the direction
    // runs along the plane and can't reach it; that case returns before the matrix is changed.
    const double across = d.dotProduct(n);
    if (std::fabs(across) <= tol.equalVector())
        return Tarn::eInvalidInput;
    // p' = p - d (n.(p - o)) / (d.n)
    setToIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            entry[r][c] -= d[r] * n[c] / across;
    // For the plane z = 5 and direction (0.6, 0, 0.8) the translation is (3.75, 0, 5), which is
    // where the origin lands. The opposite direction gives the same matrix, as both signs cancel.
    const double offset = n.dotProduct(plane.pointOnPlane().asVector());
    setTranslation(d * (offset / across));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeMatrix3d::setToAlignCoordSys(const KoGePoint3d& fromOrigin, const KoGeVector3d& fromXAxis,
                                                   const KoGeVector3d& fromYAxis, const KoGeVector3d& fromZAxis,
                                                   const KoGePoint3d& toOrigin, const KoGeVector3d& toXAxis,
                                                   const KoGeVector3d& toYAxis, const KoGeVector3d& toZAxis)
{
    // The result is assigned only after the source frame has been inverted, so dependent source
    // axes leave this matrix unchanged.
    KoGeMatrix3d from, to;
    from.setCoordSystem(fromOrigin, fromXAxis, fromYAxis, fromZAxis);
    to.setCoordSystem(toOrigin, toXAxis, toYAxis, toZAxis);
    KoGeMatrix3d fromInverse;
    if (Tarn::ErrorStatus es = from.inverse(fromInverse); es != Tarn::eOk)
        return es;
    *this = to * fromInverse;
    return Tarn::eOk;
}

// The bit test accepts positive zeros alone; a normal with -0.0, which == would let through, takes
// the general path. A zero normal gives the identity.
KoGeMatrix3d& KoGeMatrix3d::setToPlaneToWorld(const KoGeVector3d& normal)
{
    // The plane of most entities is the world's own: its axes are the world's, bit for bit, and need no working.
    if (std::bit_cast<std::uint64_t>(normal.x) == 0 && std::bit_cast<std::uint64_t>(normal.y) == 0 && normal.z == 1.0)
        return setToIdentity();
    KoGeVector3d x, y, z;
    if (!arbitraryAxes(normal, x, y, z))
        return setToIdentity();
    return setCoordSystem(KoGePoint3d::kOrigin, x, y, z);
}

KoGeMatrix3d& KoGeMatrix3d::setToPlaneToWorld(const KoGePlanarEnt& plane)
{
    // The entity's axes may have any length and need not be perpendicular, so one unit in the
    // plane can be more or less than one in the world.
    return setCoordSystem(plane.pointOnPlane(), plane.axis1(), plane.axis2(), plane.normal());
}

// The transpose also relies on the frame sitting at the world origin, since it would move a
// translation into the bottom row.
KoGeMatrix3d& KoGeMatrix3d::setToWorldToPlane(const KoGeVector3d& normal)
{
    // The axes are orthonormal, so the inverse is the transpose.
    return setToPlaneToWorld(normal).transposeIt();
}

KoGeMatrix3d& KoGeMatrix3d::setToWorldToPlane(const KoGePlanarEnt& plane)
{
    // Axes of free length and angle, and an origin of its own, call for a full inverse where a
    // transpose would do for a normal alone.
    KoGeMatrix3d toWorld = planeToWorld(plane);
    // A planar entity's axes never are parallel, and its normal is a unit vector across them.
    if (toWorld.inverse(*this) != Tarn::eOk)
        setToIdentity();
    return *this;
}

// Carries the plane given by normal and elevation through this transform, and yields the 2D matrix
// from old to new plane coordinates.
Tarn::ErrorStatus KoGeMatrix3d::convertToLocal(KoGeVector3d& normal, double& elevation, KoGeMatrix2d& result) const
{
    KoGeVector3d x, y, z;
    if (!arbitraryAxes(normal, x, y, z))
        return Tarn::eDegenerateGeometry;
    // The elevation is a distance along the unit normal, so the shift happens in plane coordinates
    // before the axes are turned.
    const KoGeMatrix3d oldToWorld = planeToWorld(z) * translation(KoGeVector3d(0.0, 0.0, elevation));

    // A normal follows the inverse transpose, which keeps it across the plane also under a shear.
    KoGeMatrix3d linear = *this;
    // A translation doesn't turn a normal, and left in, it would end up in the bottom row of the
    // transposed inverse.
    linear.setTranslation(KoGeVector3d::kIdentity);
    KoGeMatrix3d normalMap;
    if (linear.inverse(normalMap) != Tarn::eOk)
        return Tarn::eDegenerateGeometry;
    KoGeVector3d newNormal;
    // Stretching x by 2 takes the in-plane direction (1, -1, 0) to (2, -1, 0); the normal (1, 1,
    // 0) must become (0.5, 1, 0) to stay across it.
    newNormal.setToProduct(normalMap.transposeIt(), z);
    if (newNormal.normalizeOrFail() != Tarn::eOk)
        return Tarn::eDegenerateGeometry;

    // The image of the plane's origin gives the new elevation: doubling about the world origin
    // takes elevation 3 along z to 6.
    const KoGePoint3d newOrigin = *this * (oldToWorld * KoGePoint3d::kOrigin);
    const double newElevation = newNormal.dotProduct(newOrigin.asVector());
    // Read from the right: old plane to world, this transform, the new normal's axes, then down by
    // the new elevation so that the plane lies at z = 0.
    const KoGeMatrix3d toNew =
        translation(KoGeVector3d(0.0, 0.0, -newElevation)) * worldToPlane(newNormal) * *this * oldToWorld;
    result.setToIdentity();
    // Points of the plane have z = 0 before and after, so the z row and column drop out and the
    // fourth column becomes the third.
    for (int r = 0; r < 2; ++r) {
        result.entry[r][0] = toNew.entry[r][0];
        result.entry[r][1] = toNew.entry[r][1];
        result.entry[r][2] = toNew.entry[r][3];
    }
    // Written last, as the inputs must survive every failing return above.
    normal = newNormal;
    elevation = newElevation;
    return Tarn::eOk;
}

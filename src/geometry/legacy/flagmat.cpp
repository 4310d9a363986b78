/*
 * Builds, multiplies, inverts and applies affine matrices of three rows by four columns, stored by
 * rows, with a flag word that records which elements may differ from the identity. Building
 * functions derive the flags through setflags, and matxmat chooses a short product from them, so
 * code that changes elements directly must bring the flags up to date. A cleared element bit has
 * to be exact, while a set one may cover an element that equals the identity's. Further flags tell
 * invmat whether transposing is enough and let extras skip work already done.
 */
#include <kodb/geometry/legacy/flagmat.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

using namespace kodb::flagbits;

namespace {

constexpr bool isDiagonal(int i)
{
    return i == 0 || i == 5 || i == 10;
}

constexpr std::uint16_t bit(int i)
{
    // Bit i stands for element i, which is row · 4 + column: 0x0033 is bits 0, 1, 4 and 5, the
    // block in x and y.
    return static_cast<std::uint16_t>(1u << i);
}

// Clears the bits of the listed elements whose value became zero (either sign).
void clearWhereZero(std::uint16_t& flags, const double* e, std::initializer_list<int> elements)
{
    for (int i : elements)
        if (e[i] == 0.0)
            flags &= static_cast<std::uint16_t>(~bit(i));
}

// Clears the bits of the listed elements whose value is exactly one.
void clearWhereOne(std::uint16_t& flags, const double* e, std::initializer_list<int> elements)
{
    for (int i : elements)
        if (e[i] == 1.0)
            flags &= static_cast<std::uint16_t>(~bit(i));
}

void copyElements(double* to, const double* from)
{
    std::memcpy(to, from, 12 * sizeof(double));
}

void identityElements(double* e)
{
    for (int i = 0; i < 12; ++i)
        e[i] = isDiagonal(i) ? 1.0 : 0.0;
}

// The full affine product b · a.
void fullProduct(double* r, const double* a, const double* b)
{
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            // a acts first and b second. The unstored fourth row counts as 0 0 0 1, so only the
            // last column takes b's own translation. r must be separate from a and b, which are
            // read throughout.
            double sum = b[row * 4] * a[col] + b[row * 4 + 1] * a[4 + col] + b[row * 4 + 2] * a[8 + col];
            if (col == 3)
                sum += b[row * 4 + 3];
            r[row * 4 + col] = sum;
        }
    }
}

} // namespace

std::uint16_t setflags(flagmat* m)
{
    std::uint16_t flags = 0;
    for (int i = 0; i < 12; ++i) {
        // The comparison is exact: a diagonal of 0.9999999 is flagged. A pure move by 5 along x
        // gives bit 3 alone, 0x0008.
        const bool trivial = isDiagonal(i) ? m->m[i] == 1.0 : m->m[i] == 0.0;
        if (!trivial)
            flags |= bit(i);
    }
    // The whole word is replaced, kGeneralInverse and the results of extras included, so a caller
    // that needs those bits must set them again afterwards, as setFlagsNonOrtho and invmat do.
    m->flags = flags;
    return flags;
}

std::uint16_t unimat(flagmat* m)
{
    identityElements(m->m);
    m->flags = 0;
    return 0;
}

std::uint16_t setpos(flagmat* m, const double origin[3])
{
    m->m[3] = origin[0];
    m->m[7] = origin[1];
    m->m[11] = origin[2];
    return setflags(m);
}

std::uint16_t setFlagsNonOrtho(flagmat* m)
{
    setflags(m);
    m->flags |= kGeneralInverse;
    return m->flags;
}

std::uint16_t mfv(flagmat* m, const double x[3], const double y[3], const double z[3], const double origin[3])
{
    for (int row = 0; row < 3; ++row) {
        // The three vectors become the columns, the images of the unit axes.
        m->m[row * 4] = x[row];
        m->m[row * 4 + 1] = y[row];
        m->m[row * 4 + 2] = z[row];
        m->m[row * 4 + 3] = origin ? origin[row] : 0.0;
    }
    return setflags(m);
}

std::uint16_t mfvf(flagmat* m, const double x[3], const double y[3], const double z[3], const double origin[3])
{
    mfv(m, x, y, z, origin);
    // The vectors need not be perpendicular or of unit length, so the transpose cannot be taken as
    // the inverse. With an identity linear part the mark is not needed.
    if (m->flags & kLinear)
        m->flags |= kGeneralInverse;
    return m->flags;
}

void unori(double axes[2][3])
{
    const double rows[2][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    std::memcpy(axes, rows, sizeof rows);
}

void makerot(double axes[2][3], const double a[3], double s, double w)
{
    // s and w are the sine and cosine of the turn, and a must have unit length. The rows receive
    // the images of the X and Y axes: about (0, 0, 1) with s = 1 and w = 0 they are (0, 1, 0) and
    // (-1, 0, 0).
    const double v = 1.0 - w;
    axes[0][0] = a[0] * a[0] * v + w;
    axes[0][1] = a[0] * a[1] * v + a[2] * s;
    axes[0][2] = a[2] * a[0] * v - a[1] * s;
    axes[1][0] = a[0] * a[1] * v - a[2] * s;
    axes[1][1] = a[1] * a[1] * v + w;
    axes[1][2] = a[2] * a[1] * v + a[0] * s;
}

std::uint16_t makecs(flagmat* m, const double origin[3], const double axes[2][3])
{
    const double zero[3] = {0.0, 0.0, 0.0};
    if (!axes) {
        unimat(m);
        return origin ? setpos(m, origin) : m->flags;
    }
    double z[3];
    cross(z, axes[0], axes[1]);
    // Parallel axes give a cross product near zero, which is kept as it is instead of being
    // divided by its tiny length.
    if (g_sqabsv(z) > 1e-20)
        g_normalize(z);
    mfv(m, axes[0], axes[1], z, origin ? origin : zero);
    // A system in the XY plane keeps an exact 1 in z, so the fast paths of the products apply.
    if (z[0] == 0.0 && z[1] == 0.0 && z[2] > 0.0) {
        m->m[10] = 1.0;
        m->flags &= static_cast<std::uint16_t>(~bit(10));
    }
    return m->flags;
}

std::uint16_t defmat(flagmat* m, const double origin[3], const double scale[3], const double axes[2][3],
                     const double* angle)
{
    // A point meets the scale first, then the slant, then the axes and the origin, because each
    // later step here multiplies from the right. The translation column is left alone, so the
    // origin is not scaled. An angle of π/4 adds column x to column y, and (0, 1) goes to (1, 1)
    // under identity axes.
    makecs(m, origin, axes);
    if (angle) {
        const double t = std::tan(*angle);
        if (t != 0.0) {
            // m · S, where S lets x gain t·y.
            for (int row = 0; row < 3; ++row)
                m->m[row * 4 + 1] += m->m[row * 4] * t;
            setFlagsNonOrtho(m);
        }
    }
    if (scale) {
        bool changed = false;
        for (int col = 0; col < 3; ++col) {
            if (std::fabs(scale[col] - 1.0) < 1e-6)
                continue;
            for (int row = 0; row < 3; ++row)
                m->m[row * 4 + col] *= scale[col];
            changed = true;
        }
        if (changed)
            setFlagsNonOrtho(m);
    }
    return m->flags;
}

std::uint16_t wtat(flagmat* m, const double n[3])
{
    // A normal straight up gives the identity whatever its length, with exact elements and no
    // flags. Other normals must have unit length, since n is stored below without being
    // normalised.
    if (n[0] == 0.0 && n[1] == 0.0 && n[2] > 0.0)
        return unimat(m);
    double x[3], y[3];
    arbaxis(x, n);
    cross(y, n, x);
    univec(y, y);
    for (int col = 0; col < 3; ++col) {
        m->m[col] = x[col];
        m->m[4 + col] = y[col];
        m->m[8 + col] = n[col];
    }
    m->m[3] = m->m[7] = m->m[11] = 0.0;
    return setflags(m);
}

std::uint16_t atwt(flagmat* m, const double n[3])
{
    if (n[0] == 0.0 && n[1] == 0.0 && n[2] > 0.0)
        return unimat(m);
    double x[3], y[3];
    arbaxis(x, n);
    cross(y, n, x);
    univec(y, y);
    // The same axes go in as columns here and as rows in wtat, so the two matrices are transposes
    // of each other.
    return mfv(m, x, y, n, nullptr);
}

namespace {

// The products of matxmat's fast paths, b · a into r with the flags f of the elements that may differ from the
// identity's. Each takes the case of its name in turn, the flags of a and b (fa, fb) telling which.

// One of the two only scales, in x and y or in all three.
void productWithScale(double* r, std::uint16_t& f, const double* A, const double* B, std::uint16_t fa, std::uint16_t fb)
{
    // The scale acts before b, so it multiplies b's columns 0 and 1. The third row needs this only
    // when b's flags say that it may hold something there.
    if ((fa & kNotXYScale) == 0) {
        // a scales x and y.
        copyElements(r, B);
        r[0] *= A[0];
        r[5] *= A[5];
        if (fb & kNotXYScale) {
            r[1] *= A[5];
            r[4] *= A[0];
            if (fb & kZCouplingOrMove) {
                r[8] *= A[0];
                r[9] *= A[5];
            }
        } else {
            // Two scales can cancel: 2 times 0.5 is exactly 1, and the bit has to go for later
            // products to take their fast path.
            clearWhereOne(f, r, {0, 5});
        }
    } else if ((fa & kNotScale) == 0) {
        // a scales x, y and z.
        copyElements(r, B);
        r[0] *= A[0];
        r[5] *= A[5];
        r[10] *= A[10];
        if (fb & kNotScale) {
            r[4] *= A[0];
            r[8] *= A[0];
            r[1] *= A[5];
            r[9] *= A[5];
            r[2] *= A[10];
            r[6] *= A[10];
        } else {
            clearWhereOne(f, r, {10, 0, 5});
        }
    } else if ((fb & kNotXYScale) == 0) {
        // b scales x and y: rows 0 and 1 of a.
        copyElements(r, A);
        // The scale acts after a, so it multiplies whole rows, the translation in elements 3 and 7
        // included.
        for (int i : {0, 1, 3})
            r[i] *= B[0];
        for (int i : {4, 5, 7})
            r[i] *= B[5];
        if (fa & kZCouplingOrMove) {
            r[2] *= B[0];
            r[6] *= B[5];
        }
    } else {
        // b scales x, y and z: every row of a.
        copyElements(r, A);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                r[row * 4 + col] *= B[row * 5];
    }
}

// One of the two only moves.
void productWithMove(double* r, std::uint16_t& f, const double* A, const double* B, std::uint16_t fb)
{
    if ((fb & kLinear) == 0) {
        // b only moves.
        copyElements(r, A);
        r[3] += B[3];
        r[7] += B[7];
        r[11] += B[11];
    } else {
        // a only moves.
        copyElements(r, B);
        for (int row = 0; row < 3; ++row)
            r[row * 4 + 3] = B[row * 4] * A[3] + B[row * 4 + 1] * A[7] + B[row * 4 + 2] * A[11] + B[row * 4 + 3];
        // b can turn the move into another axis, so the inputs' bits are not enough: a move of (5,
        // 0, 0) followed by a quarter turn about z becomes (0, 5, 0), which needs bit 7. The zeros
        // are cleared again below.
        f |= kTranslation;
    }
    clearWhereZero(f, r, {3, 7, 11});
}

// One of the two is a 2-by-2 block in x and y.
void productWithPlanar(double* r, std::uint16_t& f, const double* A, const double* B, std::uint16_t fa,
                       std::uint16_t fb)
{
    if ((fa & kNotPlanar) == 0) {
        copyElements(r, B);
        r[0] = B[0] * A[0] + B[1] * A[4];
        r[1] = B[0] * A[1] + B[1] * A[5];
        r[4] = B[4] * A[0] + B[5] * A[4];
        r[5] = B[4] * A[1] + B[5] * A[5];
        // All four elements of the block are marked first, and those that came out as 0 or 1 are
        // cleared below. Two exact quarter turns leave -1 on the diagonal and clear bits 1 and 4.
        f |= 0x0033;
        if (fb & kNotPlanar) {
            r[8] = B[8] * A[0] + B[9] * A[4];
            r[9] = B[8] * A[1] + B[9] * A[5];
            f |= 0x0300;
            clearWhereZero(f, r, {8, 9});
        }
        clearWhereZero(f, r, {4, 1});
        clearWhereOne(f, r, {10, 0, 5});
    } else {
        // b mixes rows 0 and 1 of a.
        copyElements(r, A);
        for (int col = 0; col < 4; ++col) {
            r[col] = B[0] * A[col] + B[1] * A[4 + col];
            r[4 + col] = B[4] * A[col] + B[5] * A[4 + col];
        }
        // Rows 0 and 1 are marked as a whole without looking for trivial values; that may cost a
        // later product its fast path but not its correctness.
        f |= 0x00ff;
    }
}

// Neither is of a simpler kind: by what a's third row holds.
void generalProduct(double* r, std::uint16_t& f, const double* A, const double* B, std::uint16_t fa, std::uint16_t fb)
{
    if ((fa & kThirdRowXY) && !(fa & kZCoupling) && !(fb & kZCoupling)) {
        double p[12];
        fullProduct(p, A, B);
        // Starting from the identity keeps the z row and column exact apart from the z move.
        // 0x08bb marks the seven elements copied: 0, 1, 3, 4, 5, 7 and 11.
        identityElements(r);
        for (int i : {0, 1, 4, 5, 3, 7, 11})
            r[i] = p[i];
        f |= 0x08bb;
        clearWhereZero(f, r, {3, 7, 11, 4, 1});
        clearWhereOne(f, r, {10, 0, 5});
    } else if (fa & kThirdRowXY) {
        fullProduct(r, A, B);
        f |= kElements;
        clearWhereZero(f, r, {2, 6, 8, 9, 4, 1});
        clearWhereOne(f, r, {10, 0, 5});
    } else {
        // a has no translation and no x or y terms in its third row: b's linear part times a's.
        copyElements(r, B);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                r[row * 4 + col] = B[row * 4] * A[col] + B[row * 4 + 1] * A[4 + col] + B[row * 4 + 2] * A[8 + col];
        f |= kLinear;
    }
}

} // namespace

std::uint16_t matxmat(flagmat* result, const flagmat* a, const flagmat* b)
{
    const double* A = a->m;
    const double* B = b->m;
    const std::uint16_t fa = a->flags & kElements, fb = b->flags & kElements;
    // kGeneralInverse passes on from either factor, so a product with a skewed matrix is not
    // inverted by transposing. kExtrasKnown is dropped because the determinant belongs to the
    // factors, not to the product.
    std::uint16_t f = (a->flags | b->flags) & static_cast<std::uint16_t>(~kExtrasKnown);
    double r[12];
    // The cases run from the simplest kind to the general one, and each relies on those above it
    // having been ruled out.
    if (fa == 0)
        copyElements(r, B);
    else if (fb == 0)
        copyElements(r, A);
    else if ((fa & kNotScale) == 0 || (fb & kNotScale) == 0)
        productWithScale(r, f, A, B, fa, fb);
    else if ((fb & kLinear) == 0 || (fa & kLinear) == 0)
        productWithMove(r, f, A, B, fb);
    else if ((fa & kNotPlanar) == 0 || (fb & kNotPlanar) == 0)
        productWithPlanar(r, f, A, B, fa, fb);
    else
        generalProduct(r, f, A, B, fa, fb);
    // The product is built apart and copied at the end, so result may be a or b.
    copyElements(result->m, r);
    result->flags = f;
    return f;
}

std::uint16_t invmat(flagmat* result, const flagmat* m)
{
    const double* e = m->m;
    double inv[3][3];
    // Without the flag the linear part is taken to be a rotation, whose inverse is its transpose;
    // otherwise it is eliminated against an identity matrix.
    if (!(m->flags & kGeneralInverse)) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                inv[row][col] = e[col * 4 + row];
    } else {
        double work[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                work[row][col] = e[row * 4 + col];
                inv[row][col] = row == col ? 1.0 : 0.0;
            }
        for (int col = 0; col < 3; ++col) {
            int pivot = col;
            // The largest remaining element of the column becomes the pivot, which limits rounding
            // error and avoids dividing by a zero while another row still offers something.
            for (int row = col + 1; row < 3; ++row)
                if (std::fabs(work[row][col]) > std::fabs(work[pivot][col]))
                    pivot = row;
            if (work[pivot][col] == 0.0)
                break; // singular: what was reached stands
            if (pivot != col)
                for (int k = 0; k < 3; ++k) {
                    std::swap(work[pivot][k], work[col][k]);
                    std::swap(inv[pivot][k], inv[col][k]);
                }
            const double p = work[col][col];
            if (p != 1.0)
                for (int k = 0; k < 3; ++k) {
                    work[col][k] /= p;
                    inv[col][k] /= p;
                }
            for (int row = 0; row < 3; ++row) {
                const double factor = work[row][col];
                if (row == col || factor == 0.0)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    work[row][k] -= factor * work[col][k];
                    inv[row][k] -= factor * inv[col][k];
                }
            }
        }
    }
    double r[12];
    const bool moves = (m->flags & kTranslation) != 0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            r[row * 4 + col] = inv[row][col];
        // The inverse move is the old one carried through the inverse and negated: a scale of 2
        // with a move of 6 along x gives 0.5 and -3.
        r[row * 4 + 3] = moves ? -(inv[row][0] * e[3] + inv[row][1] * e[7] + inv[row][2] * e[11]) : 0.0;
    }
    // These bits are read before result is written, because result may be m and setflags replaces
    // the word.
    const std::uint16_t kept = m->flags & (kGeneralInverse | kExtrasKnown | kNotConformal);
    copyElements(result->m, r);
    setflags(result);
    result->flags |= kept;
    return result->flags;
}

std::uint16_t extras(flagmat* m, double* determinant)
{
    // A second call returns the stored flags at once and does not write the determinant, which is
    // delivered only by the call that computes it.
    if (m->flags & kExtrasKnown)
        return m->flags;
    m->flags |= kExtrasKnown;
    const double* e = m->m;
    double det = 1.0;
    if (!(m->flags & kLinear)) {
        det = 1.0;
    } else if (m->flags & kZCouplingOrMove) {
        const double* r0 = e;
        const double* r1 = e + 4;
        const double* r2 = e + 8;
        const double l0 = g_dotp(r0, r0), l1 = g_dotp(r1, r1), l2 = g_dotp(r2, r2);
        // Angles are kept when the rows are perpendicular and equally long. Scales of 2, 2, 2 give
        // squared lengths of 4 throughout and pass; 2, 1, 1 gives 4 against 1 and is marked.
        if (std::fabs(l0 - l1) >= 1e-6 || std::fabs(l0 - l2) >= 1e-6 || std::fabs(g_dotp(r0, r1)) > 1e-10 ||
            std::fabs(g_dotp(r0, r2)) > 1e-10 || std::fabs(g_dotp(r1, r2)) > 1e-10)
            m->flags |= kNotConformal;
        det = e[0] * (e[5] * e[10] - e[6] * e[9]) - e[1] * (e[4] * e[10] - e[6] * e[8]) +
              e[2] * (e[4] * e[9] - e[5] * e[8]);
    } else {
        const double dot = e[0] * e[4] + e[1] * e[5];
        const double l0 = e[0] * e[0] + e[1] * e[1], l1 = e[4] * e[4] + e[5] * e[5];
        if (std::fabs(dot) >= 1e-6 || std::fabs(l0 - l1) >= 1e-6)
            m->flags |= kNotConformal;
        det = e[0] * e[5] - e[4] * e[1];
    }
    // The reported determinant is never zero, so a caller can divide by it; a tiny negative one
    // becomes positive here.
    if (std::fabs(det) < 1e-30)
        det = 1e-30;
    if (determinant)
        *determinant = det;
    return m->flags;
}

void vecxmat(double out[3], const double in[3], const flagmat* m, std::int32_t usage)
{
    const double* e = m->m;
    // The input is copied before the first write, so out may be in. The flags are not consulted.
    const double x = in[0], y = in[1], z = in[2];
    for (int row = 0; row < 3; ++row) {
        double v = e[row * 4] * x + e[row * 4 + 1] * y + e[row * 4 + 2] * z;
        if (usage == kVecPoint)
            v += e[row * 4 + 3];
        out[row] = v;
    }
}

void vecxmata(double* out, const double* in, const flagmat* m, std::int32_t usage, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        vecxmat(out + 3 * i, in + 3 * i, m, usage);
}

flagmat* gematToFlagmat(flagmat* result, const KoGeMatrix3d& matrix)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            result->m[row * 4 + col] = matrix.entry[row][col];
    setflags(result);
    // The source matrix may scale or skew, so any linear part other than the identity is marked
    // for the full inverse. The negated test also catches elements that are not numbers.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (!(matrix.entry[row][col] == (row == col ? 1.0 : 0.0)))
                result->flags |= kGeneralInverse;
    return result;
}

KoGeMatrix3d flagmatToGemat(const flagmat& m)
{
    KoGeMatrix3d result;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            result.entry[row][col] = m.m[row * 4 + col];
    return result;
}

#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/platform/export.h>

class KoGeMatrix3d;

/// Three scale factors, along x, y and z.
class KODB_API KoGeScale3d
{
public:
    static const KoGeScale3d kIdentity;

    constexpr KoGeScale3d() = default;
    constexpr explicit KoGeScale3d(double factor) : sx(factor), sy(factor), sz(factor) {}
    constexpr KoGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}

    KoGeScale3d& set(double x, double y, double z)
    {
        sx = x, sy = y, sz = z;
        return *this;
    }
    KoGeScale3d operator*(const KoGeScale3d& s) const { return {sx * s.sx, sy * s.sy, sz * s.sz}; }
    KoGeScale3d operator*(double factor) const { return {sx * factor, sy * factor, sz * factor}; }
    KoGeScale3d& operator*=(const KoGeScale3d& s) { return *this = *this * s; }
    KoGeScale3d& operator*=(double factor) { return *this = *this * factor; }
    KoGeScale3d& preMultBy(const KoGeScale3d& left) { return *this = left * *this; }
    KoGeScale3d& postMultBy(const KoGeScale3d& right) { return *this = *this * right; }
    KoGeScale3d& setToProduct(const KoGeScale3d& a, const KoGeScale3d& b) { return *this = a * b; }

    double operator[](unsigned int i) const { return i == 0 ? sx : i == 1 ? sy : sz; }
    double& operator[](unsigned int i) { return i == 0 ? sx : i == 1 ? sy : sz; }

    /// The reciprocal factors. Fails with eDegenerateGeometry, changing nothing, when a factor is zero.
    Tarn::ErrorStatus invert();
    /// Factors equal within the equal-vector tolerance.
    bool isEqualTo(const KoGeScale3d& s, const KoGeTol& tol = KoGeContext::gTol) const;
    /// True when the three factors are one, within the equal-vector tolerance relative to their size.
    bool isProportional(const KoGeTol& tol = KoGeContext::gTol) const;
    bool operator==(const KoGeScale3d& s) const { return isEqualTo(s); }
    bool operator!=(const KoGeScale3d& s) const { return !isEqualTo(s); }

    /// The diagonal matrix of the factors.
    void getMatrix(KoGeMatrix3d& matrix) const;
    /// The factors of a matrix: the lengths of its first three columns, the third negated when the matrix
    /// mirrors. The x and y factors are never negative.
    KoGeScale3d& extractScale(const KoGeMatrix3d& matrix);
    /// Extracts the factors as above and divides them out of the matrix's columns, leaving its rotation
    /// (and mirror) and translation. A zero column stays zero.
    KoGeScale3d& removeScale(KoGeMatrix3d& matrix);

    double sx = 1.0;
    double sy = 1.0;
    double sz = 1.0;
};

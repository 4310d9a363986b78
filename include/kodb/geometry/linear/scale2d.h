/*
 * Holds a pair of factors that combine component by component, x with x and y with y. The products
 * that change the object go through operator* and assign its finished result, so an operand may be
 * the object itself. The matrix conversions take references, so a forward declaration of the
 * matrix is enough here.
 */
#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/platform/export.h>

class KoGeMatrix2d;

/// Two scale factors, along x and y.
class KODB_API KoGeScale2d
{
public:
    static const KoGeScale2d kIdentity;

    constexpr KoGeScale2d() = default;
    // Explicit, so that a plain number does not become a scale unasked; multiplying by 2.0 takes
    // the double overload instead.
    constexpr explicit KoGeScale2d(double factor) : sx(factor), sy(factor) {}
    constexpr KoGeScale2d(double x, double y) : sx(x), sy(y) {}

    KoGeScale2d& set(double x, double y)
    {
        sx = x, sy = y;
        return *this;
    }
    KoGeScale2d operator*(const KoGeScale2d& s) const { return {sx * s.sx, sy * s.sy}; }
    KoGeScale2d operator*(double factor) const { return {sx * factor, sy * factor}; }
    KoGeScale2d& operator*=(const KoGeScale2d& s) { return *this = *this * s; }
    KoGeScale2d& operator*=(double factor) { return *this = *this * factor; }
    // The side makes no difference to the result, since the factors multiply pairwise: (2, 3) and
    // (4, 5) give (8, 15) either way.
    KoGeScale2d& preMultBy(const KoGeScale2d& left) { return *this = left * *this; }
    KoGeScale2d& postMultBy(const KoGeScale2d& right) { return *this = *this * right; }
    KoGeScale2d& setToProduct(const KoGeScale2d& a, const KoGeScale2d& b) { return *this = a * b; }

    double operator[](unsigned int i) const { return i == 0 ? sx : sy; }
    double& operator[](unsigned int i) { return i == 0 ? sx : sy; }

    /// The reciprocal factors. Fails with eDegenerateGeometry, changing nothing, when a factor is zero.
    Tarn::ErrorStatus invert();
    bool isEqualTo(const KoGeScale2d& s, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isProportional(const KoGeTol& tol = KoGeContext::gTol) const;
    bool operator==(const KoGeScale2d& s) const { return isEqualTo(s); }
    bool operator!=(const KoGeScale2d& s) const { return !isEqualTo(s); }

    void getMatrix(KoGeMatrix2d& matrix) const;
    /// The lengths of the matrix's first two columns, the second negated when the matrix mirrors.
    KoGeScale2d& extractScale(const KoGeMatrix2d& matrix);
    KoGeScale2d& removeScale(KoGeMatrix2d& matrix);

    // Starting both factors at one makes a default-constructed scale neutral in a product.
    double sx = 1.0;
    double sy = 1.0;
};

#pragma once

#include <kodb/geometry/linear/point2d.h>

/// A transform of the plane as a 3-by-3 matrix of doubles, stored by rows: entry[row][column]. Points are
/// columns multiplied from the right, so the translation is the last column.
class KODB_API KoGeMatrix2d
{
public:
    static const KoGeMatrix2d kIdentity;

    /// The identity.
    constexpr KoGeMatrix2d() : entry{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}} {}

    KoGeMatrix2d& setToIdentity();
    double operator()(unsigned int row, unsigned int column) const { return entry[row][column]; }
    double& operator()(unsigned int row, unsigned int column) { return entry[row][column]; }

    KoGeMatrix2d operator*(const KoGeMatrix2d& m) const;
    KoGeMatrix2d& operator*=(const KoGeMatrix2d& m) { return *this = *this * m; }
    KoGeMatrix2d& preMultBy(const KoGeMatrix2d& left) { return *this = left * *this; }
    KoGeMatrix2d& postMultBy(const KoGeMatrix2d& right) { return *this = *this * right; }
    KoGeMatrix2d& setToProduct(const KoGeMatrix2d& a, const KoGeMatrix2d& b) { return *this = a * b; }

    /// Inverts the matrix; fails with eDegenerateGeometry, changing nothing, when it is singular (the
    /// determinant's magnitude relative to the matrix's size no more than the tolerance).
    Tarn::ErrorStatus invert(double tolerance = 0.0);
    Tarn::ErrorStatus inverse(KoGeMatrix2d& result, double tolerance = 0.0) const;
    /// The inverse; a singular matrix gives the identity, so callers that may meet one use the status forms.
    KoGeMatrix2d inverse() const;
    KoGeMatrix2d& transposeIt();
    KoGeMatrix2d transpose() const { return KoGeMatrix2d(*this).transposeIt(); }

    double det() const;
    bool isSingular(const KoGeTol& tol = KoGeContext::gTol) const;
    bool isEqualTo(const KoGeMatrix2d& m, const KoGeTol& tol = KoGeContext::gTol) const;
    bool operator==(const KoGeMatrix2d& m) const { return isEqualTo(m); }
    bool operator!=(const KoGeMatrix2d& m) const { return !isEqualTo(m); }
    bool isScaledOrtho(const KoGeTol& tol = KoGeContext::gTol) const;
    bool isUniScaledOrtho(const KoGeTol& tol = KoGeContext::gTol) const;
    bool isMirroring() const { return det() < 0.0; }
    /// The longest of the first two columns.
    double scale() const;

    KoGeVector2d translation() const { return {entry[0][2], entry[1][2]}; }
    KoGeMatrix2d& setTranslation(const KoGeVector2d& v);
    KoGeMatrix2d& setCoordSystem(const KoGePoint2d& origin, const KoGeVector2d& xAxis, const KoGeVector2d& yAxis);
    void getCoordSystem(KoGePoint2d& origin, KoGeVector2d& xAxis, KoGeVector2d& yAxis) const;

    KoGeMatrix2d& setToTranslation(const KoGeVector2d& v);
    KoGeMatrix2d& setToRotation(double angle, const KoGePoint2d& center = KoGePoint2d::kOrigin);
    KoGeMatrix2d& setToScaling(double factor, const KoGePoint2d& center = KoGePoint2d::kOrigin);
    KoGeMatrix2d& setToMirroring(const KoGePoint2d& center);
    /// Mirrors in the line through the point with the given direction; a zero direction gives the identity.
    KoGeMatrix2d& setToMirroring(const KoGePoint2d& linePoint, const KoGeVector2d& lineDirection);
    /// See KoGeMatrix3d::setToAlignCoordSys.
    Tarn::ErrorStatus setToAlignCoordSys(const KoGePoint2d& fromOrigin, const KoGeVector2d& fromXAxis,
                                         const KoGeVector2d& fromYAxis, const KoGePoint2d& toOrigin,
                                         const KoGeVector2d& toXAxis, const KoGeVector2d& toYAxis);

    static KoGeMatrix2d translation(const KoGeVector2d& v) { return KoGeMatrix2d().setToTranslation(v); }
    static KoGeMatrix2d rotation(double angle, const KoGePoint2d& center = KoGePoint2d::kOrigin)
    {
        return KoGeMatrix2d().setToRotation(angle, center);
    }
    static KoGeMatrix2d scaling(double factor, const KoGePoint2d& center = KoGePoint2d::kOrigin)
    {
        return KoGeMatrix2d().setToScaling(factor, center);
    }
    static KoGeMatrix2d mirroring(const KoGePoint2d& linePoint, const KoGeVector2d& lineDirection)
    {
        return KoGeMatrix2d().setToMirroring(linePoint, lineDirection);
    }

    double entry[3][3];
};

inline KoGePoint2d operator*(const KoGeMatrix2d& m, const KoGePoint2d& p)
{
    KoGePoint2d result;
    return result.setToProduct(m, p);
}

inline KoGeVector2d operator*(const KoGeMatrix2d& m, const KoGeVector2d& v)
{
    KoGeVector2d result;
    return result.setToProduct(m, v);
}

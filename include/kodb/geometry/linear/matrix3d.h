#pragma once

#include <kodb/geometry/linear/point3d.h>

class KoGeMatrix2d;
class KoGePlane;

/// A transform of space as a 4-by-4 matrix of doubles, stored by rows: entry[row][column]. Points are columns
/// multiplied from the right, so the translation is the last column. A matrix whose last row is not (0, 0, 0, 1)
/// is a perspective; applied to a point it divides by the point's weight.
class KODB_API KoGeMatrix3d
{
public:
    static const KoGeMatrix3d kIdentity;

    /// The identity.
    constexpr KoGeMatrix3d()
        : entry{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}
    {}

    KoGeMatrix3d& setToIdentity();
    double operator()(unsigned int row, unsigned int column) const { return entry[row][column]; }
    double& operator()(unsigned int row, unsigned int column) { return entry[row][column]; }

    KoGeMatrix3d operator*(const KoGeMatrix3d& m) const;
    KoGeMatrix3d& operator*=(const KoGeMatrix3d& m) { return *this = *this * m; }
    KoGeMatrix3d& preMultBy(const KoGeMatrix3d& left) { return *this = left * *this; }
    KoGeMatrix3d& postMultBy(const KoGeMatrix3d& right) { return *this = *this * right; }
    KoGeMatrix3d& setToProduct(const KoGeMatrix3d& a, const KoGeMatrix3d& b) { return *this = a * b; }

    /// Inverts the matrix. Fails with eDegenerateGeometry, changing nothing, when its determinant's magnitude
    /// relative to its size is no more than the tolerance (0: only an exactly singular matrix fails).
    Tarn::ErrorStatus invert(double tolerance = 0.0);
    /// The inverse by the same rule; fails the same way, leaving the result alone.
    Tarn::ErrorStatus inverse(KoGeMatrix3d& result, double tolerance = 0.0) const;
    /// The inverse. A singular matrix has none: it gives the identity, so callers that may meet one use the
    /// status forms.
    KoGeMatrix3d inverse() const;
    KoGeMatrix3d& transposeIt();
    KoGeMatrix3d transpose() const { return KoGeMatrix3d(*this).transposeIt(); }

    double det() const;
    bool isSingular(const KoGeTol& tol = KoGeContext::gTol) const;
    /// Entries equal within the tolerance: equal-vector for the 3-by-3 part and the last row, equal-point for
    /// the translation.
    bool isEqualTo(const KoGeMatrix3d& m, const KoGeTol& tol = KoGeContext::gTol) const;
    bool operator==(const KoGeMatrix3d& m) const { return isEqualTo(m); }
    bool operator!=(const KoGeMatrix3d& m) const { return !isEqualTo(m); }

    /// True when the first three columns are perpendicular to each other and none has zero length, and the
    /// matrix has no perspective.
    bool isScaledOrtho(const KoGeTol& tol = KoGeContext::gTol) const;
    /// As isScaledOrtho, and the three columns also have one length (within the equal-vector tolerance,
    /// relative to that length). A mirror may be among them.
    bool isUniScaledOrtho(const KoGeTol& tol = KoGeContext::gTol) const;
    /// True when the determinant is negative: the transform turns a right-handed system into a left-handed one.
    bool isMirroring() const { return det() < 0.0; }
    /// True when the last row is (0, 0, 0, 1) exactly.
    bool isAffine() const;

    /// The largest factor by which the transform stretches a length: the longest of the first three columns.
    double scale() const;
    /// The largest of the absolute row sums of the 3-by-3 part.
    double norm() const;

    KoGeVector3d translation() const { return {entry[0][3], entry[1][3], entry[2][3]}; }
    KoGeMatrix3d& setTranslation(const KoGeVector3d& v);

    /// The coordinate system with the given origin and axes, which become the columns: it carries local
    /// coordinates to world coordinates.
    KoGeMatrix3d& setCoordSystem(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis,
                                 const KoGeVector3d& zAxis);
    void getCoordSystem(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis, KoGeVector3d& zAxis) const;

    KoGeMatrix3d& setToTranslation(const KoGeVector3d& v);
    /// Rotation about the axis through the center, counter-clockwise when the axis points at the viewer.
    /// A zero-length axis gives the identity.
    KoGeMatrix3d& setToRotation(double angle, const KoGeVector3d& axis,
                                const KoGePoint3d& center = KoGePoint3d::kOrigin);
    KoGeMatrix3d& setToScaling(double factor, const KoGePoint3d& center = KoGePoint3d::kOrigin);
    KoGeMatrix3d& setToMirroring(const KoGePlanarEnt& plane);
    KoGeMatrix3d& setToMirroring(const KoGePoint3d& center);
    /// Parallel projection onto the plane along the direction. Fails with eInvalidInput, changing nothing, when
    /// the direction lies in the plane or has zero length.
    Tarn::ErrorStatus setToProjection(const KoGePlanarEnt& plane, const KoGeVector3d& direction,
                                      const KoGeTol& tol = KoGeContext::gTol);
    /// The transform that carries the first coordinate system onto the second: a point with given coordinates
    /// in the first comes to the point with the same coordinates in the second. Fails with
    /// eDegenerateGeometry, changing nothing, when the first system's axes do not span space.
    Tarn::ErrorStatus setToAlignCoordSys(const KoGePoint3d& fromOrigin, const KoGeVector3d& fromXAxis,
                                         const KoGeVector3d& fromYAxis, const KoGeVector3d& fromZAxis,
                                         const KoGePoint3d& toOrigin, const KoGeVector3d& toXAxis,
                                         const KoGeVector3d& toYAxis, const KoGeVector3d& toZAxis);

    /// The arbitrary-axis system of a normal (axes perpVector, normal × perpVector, normal, all of unit length;
    /// origin at the world origin): plane coordinates to world coordinates. A zero normal gives the identity.
    KoGeMatrix3d& setToPlaneToWorld(const KoGeVector3d& normal);
    /// The plane's own system (its origin and first and second axes, and its normal) to world coordinates.
    KoGeMatrix3d& setToPlaneToWorld(const KoGePlanarEnt& plane);
    /// The inverses of the two above.
    KoGeMatrix3d& setToWorldToPlane(const KoGeVector3d& normal);
    KoGeMatrix3d& setToWorldToPlane(const KoGePlanarEnt& plane);

    static KoGeMatrix3d translation(const KoGeVector3d& v) { return KoGeMatrix3d().setToTranslation(v); }
    static KoGeMatrix3d rotation(double angle, const KoGeVector3d& axis,
                                 const KoGePoint3d& center = KoGePoint3d::kOrigin)
    {
        return KoGeMatrix3d().setToRotation(angle, axis, center);
    }
    static KoGeMatrix3d scaling(double factor, const KoGePoint3d& center = KoGePoint3d::kOrigin)
    {
        return KoGeMatrix3d().setToScaling(factor, center);
    }
    static KoGeMatrix3d mirroring(const KoGePlanarEnt& plane) { return KoGeMatrix3d().setToMirroring(plane); }
    static KoGeMatrix3d mirroring(const KoGePoint3d& center) { return KoGeMatrix3d().setToMirroring(center); }
    static KoGeMatrix3d planeToWorld(const KoGeVector3d& normal) { return KoGeMatrix3d().setToPlaneToWorld(normal); }
    static KoGeMatrix3d planeToWorld(const KoGePlanarEnt& plane) { return KoGeMatrix3d().setToPlaneToWorld(plane); }
    static KoGeMatrix3d worldToPlane(const KoGeVector3d& normal) { return KoGeMatrix3d().setToWorldToPlane(normal); }
    static KoGeMatrix3d worldToPlane(const KoGePlanarEnt& plane) { return KoGeMatrix3d().setToWorldToPlane(plane); }

    /// Reduces this transform to the plane of the given normal at the given elevation (the arbitrary-axis
    /// system of the normal moved along it by the elevation). Normal and elevation become those of the plane
    /// that the transform makes of it, and the result carries 2D coordinates in the old plane to those in the
    /// new one. Fails with eDegenerateGeometry, changing nothing, when the normal has zero length or the
    /// transform flattens the plane.
    Tarn::ErrorStatus convertToLocal(KoGeVector3d& normal, double& elevation, KoGeMatrix2d& result) const;

    double entry[4][4];
};

inline KoGePoint3d operator*(const KoGeMatrix3d& m, const KoGePoint3d& p)
{
    KoGePoint3d result;
    return result.setToProduct(m, p);
}

inline KoGeVector3d operator*(const KoGeMatrix3d& m, const KoGeVector3d& v)
{
    KoGeVector3d result;
    return result.setToProduct(m, v);
}

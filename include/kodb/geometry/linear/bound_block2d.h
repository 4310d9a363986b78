#pragma once

#include <kodb/geometry/linear/point2d.h>

/// A bounding block in the plane: either a rectangle along the axes, or a parallelogram of a base point and two
/// edge directions that may be skewed. Directions of zero length are allowed, so a block can be a segment or a
/// point. A new block is the box holding the origin only.
class KODB_API KoGeBoundBlock2d
{
public:
    KoGeBoundBlock2d();
    KoGeBoundBlock2d(const KoGePoint2d& base, const KoGeVector2d& dir1, const KoGeVector2d& dir2);

    KoGeBoundBlock2d& set(const KoGePoint2d& point1, const KoGePoint2d& point2);
    /// Fails with eDegenerateGeometry, changing nothing, when both directions have length and are parallel.
    Tarn::ErrorStatus set(const KoGePoint2d& base, const KoGeVector2d& dir1, const KoGeVector2d& dir2);

    void getMinMaxPoints(KoGePoint2d& minPoint, KoGePoint2d& maxPoint) const;
    void getBasePoint(KoGePoint2d& base) const { base = mBase; }
    void getDirections(KoGeVector2d& dir1, KoGeVector2d& dir2) const;
    KoGePoint2d center() const;

    KoGeBoundBlock2d& extend(const KoGePoint2d& point);
    KoGeBoundBlock2d& swell(double distance);
    bool contains(const KoGePoint2d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isDisjoint(const KoGeBoundBlock2d& other, const KoGeTol& tol = KoGeContext::gTol) const;

    bool isBox() const { return mIsBox; }
    KoGeBoundBlock2d& setToBox(bool toBox);
    KoGeBoundBlock2d& transformBy(const KoGeMatrix2d& matrix);

private:
    void corners(KoGePoint2d out[4]) const;
    KoGeVector2d frameCoordinates(const KoGePoint2d& point) const;
    void completeFrame();

    KoGePoint2d mBase;
    KoGeVector2d mDir[2];
    KoGeVector2d mAxis[2];
    double mExtent[2] = {0.0, 0.0};
    bool mIsBox = true;
};

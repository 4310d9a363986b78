#pragma once

#include <kodb/geometry/linear/point3d.h>

/// A bounding block in space: either a box whose edges run along the world axes, or a parallelepiped, made of a
/// base point and three edge directions that may be skewed. Directions of zero length are allowed, so a block
/// can be flat (a parallelogram), a segment or a single point; tests against it then work in the space it
/// spans, with the global tolerance as its thickness.
///
/// A new block is the box holding the origin only; set it from two points before extending it.
class KODB_API KoGeBoundBlock3d
{
public:
    KoGeBoundBlock3d();
    /// A parallelepiped; see set.
    KoGeBoundBlock3d(const KoGePoint3d& base, const KoGeVector3d& dir1, const KoGeVector3d& dir2,
                     const KoGeVector3d& dir3);

    /// The box with the two points as opposite corners, in any order.
    KoGeBoundBlock3d& set(const KoGePoint3d& point1, const KoGePoint3d& point2);
    /// The parallelepiped of the points base + a dir1 + b dir2 + c dir3 with a, b, c from 0 to 1. Fails with
    /// eDegenerateGeometry, changing nothing, when directions of non-zero length are parallel or all three
    /// lie in one plane (then the input does not say which flat block is meant).
    Tarn::ErrorStatus set(const KoGePoint3d& base, const KoGeVector3d& dir1, const KoGeVector3d& dir2,
                          const KoGeVector3d& dir3);

    /// The corners of the smallest world-aligned box that holds the block.
    void getMinMaxPoints(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const;
    /// The base point and the three edge directions; for a box, the minimum corner and its edges along x, y, z.
    void getBasePoint(KoGePoint3d& base) const { base = mBase; }
    void getDirections(KoGeVector3d& dir1, KoGeVector3d& dir2, KoGeVector3d& dir3) const;
    KoGePoint3d center() const;

    /// Grows the block just enough to hold the point; a parallelepiped grows along its own directions.
    KoGeBoundBlock3d& extend(const KoGePoint3d& point);
    /// Moves every face outwards by the distance (inwards for a negative one). A block cannot shrink below
    /// zero thickness: faces that would cross meet in the middle.
    KoGeBoundBlock3d& swell(double distance);

    /// True when the point lies in the block or within the tolerance's equal-point distance of it.
    bool contains(const KoGePoint3d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    /// True when the two blocks have no point in common, not even within the tolerance.
    bool isDisjoint(const KoGeBoundBlock3d& other, const KoGeTol& tol = KoGeContext::gTol) const;

    bool isBox() const { return mIsBox; }
    /// Turns the block into a world-aligned box (the smallest that holds it), or a box into a parallelepiped
    /// of the same points.
    KoGeBoundBlock3d& setToBox(bool toBox);

    /// A box stays a box: it becomes the box that holds the transformed block. A parallelepiped is carried
    /// exactly while the transform keeps its directions apart; one that the transform flattens further
    /// becomes the box that holds its transformed corners.
    KoGeBoundBlock3d& transformBy(const KoGeMatrix3d& matrix);

private:
    void corners(KoGePoint3d out[8]) const;
    // Coordinates of a point along the frame's unit axes, measured from the base.
    KoGeVector3d frameCoordinates(const KoGePoint3d& point) const;
    void completeFrame();

    KoGePoint3d mBase;
    KoGeVector3d mDir[3];
    // Unit axes that span space, one for each direction, and the extent of each direction along its axis;
    // an axis of a zero direction is chosen across the others.
    KoGeVector3d mAxis[3];
    double mExtent[3] = {0.0, 0.0, 0.0};
    bool mIsBox = true;
};

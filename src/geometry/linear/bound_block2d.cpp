/*
 * Keeps a parallelogram as a base corner and two side vectors, each also split into a unit axis
 * and an extent. Each change must leave mDir equal to mAxis times mExtent, and the axes
 * independent even where a side has no length, because point tests and growth divide by their
 * cross product. Corners come from the sides, point coordinates from the axes. A flag marks blocks
 * held parallel to the world axes, and transformBy chooses by it between carrying the sides over
 * and taking new bounds.
 */
#include <kodb/geometry/linear/bound_block2d.h>
#include <kodb/geometry/linear/matrix2d.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "geometry/linear/separating_axis.h"

namespace {

// Compared with the cross product of two unit directions, that is, with the sine of the angle
// between them.
constexpr double kIndependent = 1.0e-12;

} // namespace

KoGeBoundBlock2d::KoGeBoundBlock2d()
{
    set(KoGePoint2d::kOrigin, KoGePoint2d::kOrigin);
}

KoGeBoundBlock2d::KoGeBoundBlock2d(const KoGePoint2d& base, const KoGeVector2d& dir1, const KoGeVector2d& dir2)
{
    set(KoGePoint2d::kOrigin, KoGePoint2d::kOrigin);
    (void)set(base, dir1, dir2); // a degenerate input leaves the box at the origin, as documented for set
}

// The points may be any two opposite corners; equal coordinates give a side of zero extent that
// still has its axis.
KoGeBoundBlock2d& KoGeBoundBlock2d::set(const KoGePoint2d& point1, const KoGePoint2d& point2)
{
    mIsBox = true;
    mBase.set(std::min(point1.x, point2.x), std::min(point1.y, point2.y));
    mAxis[0] = KoGeVector2d::kXAxis;
    mAxis[1] = KoGeVector2d::kYAxis;
    mExtent[0] = std::fabs(point1.x - point2.x);
    mExtent[1] = std::fabs(point1.y - point2.y);
    for (int i = 0; i < 2; ++i)
        mDir[i] = mAxis[i] * mExtent[i];
    return *this;
}

Tarn::ErrorStatus KoGeBoundBlock2d::set(const KoGePoint2d& base, const KoGeVector2d& dir1, const KoGeVector2d& dir2)
{
    // Every check comes before the first write, so a refused input leaves the block as it was.
    // Sides of zero length are accepted; only two real sides that are parallel, or a length that
    // is not finite, are refused.
    const double len1 = dir1.length(), len2 = dir2.length();
    if (!std::isfinite(len1) || !std::isfinite(len2))
        return Tarn::eDegenerateGeometry;
    if (len1 > 0.0 && len2 > 0.0 && std::fabs((dir1 / len1).crossProduct(dir2 / len2)) <= kIndependent)
        return Tarn::eDegenerateGeometry;
    mIsBox = false;
    mBase = base;
    mDir[0] = dir1;
    mDir[1] = dir2;
    completeFrame();
    return Tarn::eOk;
}

void KoGeBoundBlock2d::completeFrame()
{
    for (int i = 0; i < 2; ++i) {
        mExtent[i] = mDir[i].length();
        if (mExtent[i] > 0.0)
            mAxis[i] = mDir[i] / mExtent[i];
    }
    // A side without length borrows a perpendicular of the other. The minus sign in the second
    // case gives both cases the same orientation of the axis pair.
    if (mExtent[0] > 0.0 && mExtent[1] == 0.0)
        mAxis[1] = mAxis[0].perpVector();
    else if (mExtent[0] == 0.0 && mExtent[1] > 0.0)
        mAxis[0] = -mAxis[1].perpVector();
    else if (mExtent[0] == 0.0 && mExtent[1] == 0.0) {
        mAxis[0] = KoGeVector2d::kXAxis;
        mAxis[1] = KoGeVector2d::kYAxis;
    }
}

void KoGeBoundBlock2d::getDirections(KoGeVector2d& dir1, KoGeVector2d& dir2) const
{
    dir1 = mDir[0];
    dir2 = mDir[1];
}

KoGePoint2d KoGeBoundBlock2d::center() const
{
    return mBase + (mDir[0] + mDir[1]) * 0.5;
}

// The order does not run around the outline: corners 1 and 2 are both neighbors of the base and 3
// is opposite to it.
void KoGeBoundBlock2d::corners(KoGePoint2d out[4]) const
{
    out[0] = mBase;
    out[1] = mBase + mDir[0];
    out[2] = mBase + mDir[1];
    out[3] = mBase + mDir[0] + mDir[1];
}

void KoGeBoundBlock2d::getMinMaxPoints(KoGePoint2d& minPoint, KoGePoint2d& maxPoint) const
{
    KoGePoint2d points[4];
    corners(points);
    minPoint = maxPoint = points[0];
    for (const KoGePoint2d& p : points) {
        minPoint.set(std::min(minPoint.x, p.x), std::min(minPoint.y, p.y));
        maxPoint.set(std::max(maxPoint.x, p.x), std::max(maxPoint.y, p.y));
    }
}

KoGeVector2d KoGeBoundBlock2d::frameCoordinates(const KoGePoint2d& point) const
{
    const KoGeVector2d d = point - mBase;
    const double area = mAxis[0].crossProduct(mAxis[1]);
    // Cramer's rule, giving distances along the unit axes rather than fractions of the sides. With
    // axes (1, 0) and (0.6, 0.8), the offset (1.6, 0.8) has coordinates (1, 1).
    return {d.crossProduct(mAxis[1]) / area, mAxis[0].crossProduct(d) / area};
}

KoGeBoundBlock2d& KoGeBoundBlock2d::extend(const KoGePoint2d& point)
{
    const KoGeVector2d c = frameCoordinates(point);
    for (unsigned int i = 0; i < 2; ++i) {
        // A point behind the base pulls the base back and lengthens the side by the same amount:
        // -2 on an extent of 5 makes it 7. Moving along one axis leaves the other coordinate
        // valid, so both can be computed up front.
        if (c[i] < 0.0) {
            mBase += mAxis[i] * c[i];
            mExtent[i] -= c[i];
        } else if (c[i] > mExtent[i]) {
            mExtent[i] = c[i];
        }
        mDir[i] = mAxis[i] * mExtent[i];
    }
    return *this;
}

KoGeBoundBlock2d& KoGeBoundBlock2d::swell(double distance)
{
    // Along a skewed axis a side moves further than its perpendicular distance.
    const double sine = std::fabs(mAxis[0].crossProduct(mAxis[1]));
    const double step = distance / sine;
    for (int i = 0; i < 2; ++i) {
        // Shrinking by more than the extent collapses the side onto its middle: extent 4 with step
        // -3 moves the base by 2 and leaves 0. The axis survives, so a later swell grows along it
        // again.
        if (mExtent[i] + 2.0 * step < 0.0) {
            mBase += mAxis[i] * (mExtent[i] / 2.0);
            mExtent[i] = 0.0;
        } else {
            mBase -= mAxis[i] * step;
            mExtent[i] += 2.0 * step;
        }
        mDir[i] = mAxis[i] * mExtent[i];
    }
    return *this;
}

bool KoGeBoundBlock2d::contains(const KoGePoint2d& point, const KoGeTol& tol) const
{
    const KoGeVector2d c = frameCoordinates(point);
    // The tolerance is a perpendicular distance, so it is stretched by the skew in the same way as
    // in swell.
    const double slack = tol.equalPoint() / std::fabs(mAxis[0].crossProduct(mAxis[1]));
    return c.x >= -slack && c.x <= mExtent[0] + slack && c.y >= -slack && c.y <= mExtent[1] + slack;
}

bool KoGeBoundBlock2d::isDisjoint(const KoGeBoundBlock2d& other, const KoGeTol& tol) const
{
    // Two convex polygons are apart exactly when a side normal of either separates their corners.
    KoGePoint2d mine[4], theirs[4];
    corners(mine);
    other.corners(theirs);
    // Perpendiculars of the axes rather than of the sides, so a block flattened to a segment or a
    // point still supplies two directions.
    const KoGeVector2d candidates[4] = {mAxis[0].perpVector(), mAxis[1].perpVector(), other.mAxis[0].perpVector(),
                                        other.mAxis[1].perpVector()};
    return std::any_of(std::begin(candidates), std::end(candidates),
                       [&](const KoGeVector2d& u) { return kodb::geometry::separates(u, mine, theirs, tol); });
}

// Turning the flag on replaces a skewed block by its world-aligned bounds. Turning it off keeps
// the shape, but lets a later transformBy rotate it instead of bounding it again.
KoGeBoundBlock2d& KoGeBoundBlock2d::setToBox(bool toBox)
{
    if (toBox && !mIsBox) {
        KoGePoint2d low, high;
        getMinMaxPoints(low, high);
        set(low, high);
    } else if (!toBox) {
        mIsBox = false;
    }
    return *this;
}

KoGeBoundBlock2d& KoGeBoundBlock2d::transformBy(const KoGeMatrix2d& matrix)
{
    const bool affine = matrix.entry[2][0] == 0.0 && matrix.entry[2][1] == 0.0 && matrix.entry[2][2] == 1.0;
    // set refuses sides that the matrix made parallel without changing the block, so the corners
    // read below are still the old ones.
    if (!mIsBox && affine && set(matrix * mBase, matrix * mDir[0], matrix * mDir[1]) == Tarn::eOk)
        return *this;
    KoGePoint2d points[4];
    corners(points);
    // A box stays a box: a unit square turned by 45 degrees ends as a square with sides of about
    // 1.414.
    KoGePoint2d low = matrix * points[0], high = low;
    for (const KoGePoint2d& p : points) {
        const KoGePoint2d q = matrix * p;
        low.set(std::min(low.x, q.x), std::min(low.y, q.y));
        high.set(std::max(high.x, q.x), std::max(high.y, q.y));
    }
    return set(low, high);
}

/*
 * Keeps a parallelepiped as a base corner and three edge vectors, each also split into a unit axis
 * and an extent. Edges may have no length, so a block can be flat, a segment or a point;
 * completeFrame then supplies the missing axes, since point coordinates need three independent
 * ones. Methods that resize the block change base and extent and rebuild the edges from them. A
 * flag marks blocks held parallel to the world axes, which transformBy bounds anew instead of
 * carrying their edges over.
 */
#include <kodb/geometry/linear/bound_block3d.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <algorithm>
#include <cmath>

#include "geometry/linear/separating_axis.h"

namespace {

// Below this, unit directions count as dependent: the block they would span is flatter than the input says.
constexpr double kIndependent = 1.0e-12;

// The signed volume spanned by the three vectors. For unit vectors it falls to zero as they
// approach a common plane.
double tripleProduct(const KoGeVector3d& a, const KoGeVector3d& b, const KoGeVector3d& c)
{
    return a.dotProduct(b.crossProduct(c));
}

} // namespace

KoGeBoundBlock3d::KoGeBoundBlock3d()
{
    set(KoGePoint3d::kOrigin, KoGePoint3d::kOrigin);
}

KoGeBoundBlock3d::KoGeBoundBlock3d(const KoGePoint3d& base, const KoGeVector3d& dir1, const KoGeVector3d& dir2,
                                   const KoGeVector3d& dir3)
{
    set(KoGePoint3d::kOrigin, KoGePoint3d::kOrigin);
    (void)set(base, dir1, dir2, dir3); // a degenerate input leaves the box at the origin, as documented for set
}

// Takes any two opposite corners, as the smaller coordinate of each axis goes to the base.
KoGeBoundBlock3d& KoGeBoundBlock3d::set(const KoGePoint3d& point1, const KoGePoint3d& point2)
{
    const KoGePoint3d low(std::min(point1.x, point2.x), std::min(point1.y, point2.y), std::min(point1.z, point2.z));
    const KoGeVector3d size(std::fabs(point1.x - point2.x), std::fabs(point1.y - point2.y),
                            std::fabs(point1.z - point2.z));
    mIsBox = true;
    mBase = low;
    const KoGeVector3d world[3] = {KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, KoGeVector3d::kZAxis};
    for (unsigned int i = 0; i < 3; ++i) {
        mAxis[i] = world[i];
        mExtent[i] = size[i];
        mDir[i] = world[i] * size[i];
    }
    return *this;
}

Tarn::ErrorStatus KoGeBoundBlock3d::set(const KoGePoint3d& base, const KoGeVector3d& dir1, const KoGeVector3d& dir2,
                                        const KoGeVector3d& dir3)
{
    // Copies of the arguments, so storing into mDir below cannot change an edge that is still to
    // be read.
    const KoGeVector3d dirs[3] = {dir1, dir2, dir3};
    KoGeVector3d units[3];
    int count = 0;
    for (const KoGeVector3d& d : dirs) {
        const double len = d.length();
        if (!std::isfinite(len))
            return Tarn::eDegenerateGeometry;
        if (len > 0.0)
            units[count++] = d / len;
    }
    // Only edges with a length are tested for independence: two by the sine between them, three by
    // their volume. A single edge or none cannot conflict. Nothing has been stored yet, so a
    // refusal leaves the block unchanged.
    if (count == 2 && units[0].crossProduct(units[1]).length() <= kIndependent)
        return Tarn::eDegenerateGeometry;
    if (count == 3 && std::fabs(tripleProduct(units[0], units[1], units[2])) <= kIndependent)
        return Tarn::eDegenerateGeometry;
    mIsBox = false;
    mBase = base;
    for (int i = 0; i < 3; ++i)
        mDir[i] = dirs[i];
    completeFrame();
    return Tarn::eOk;
}

void KoGeBoundBlock3d::completeFrame()
{
    int present[3], missing[3];
    int presentCount = 0, missingCount = 0;
    for (int i = 0; i < 3; ++i) {
        mExtent[i] = mDir[i].length();
        if (mExtent[i] > 0.0) {
            mAxis[i] = mDir[i] / mExtent[i];
            present[presentCount++] = i;
        } else {
            missing[missingCount++] = i;
        }
    }
    if (presentCount == 2) {
        // The present axes may be skewed, which makes their cross product shorter than 1, hence
        // the normalizing. With x and z present, the y axis is filled with x cross z, which is -y.
        // The frame can thus be left-handed, and its users divide by the signed volume or take
        // absolute values.
        mAxis[missing[0]] = mAxis[present[0]].crossProduct(mAxis[present[1]]).normal();
    } else if (presentCount == 1) {
        const KoGeVector3d& axis = mAxis[present[0]];
        mAxis[missing[0]] = axis.perpVector();
        // Needs the axis filled just before. Both factors are perpendicular unit vectors, so the
        // result is already of unit length.
        mAxis[missing[1]] = axis.crossProduct(mAxis[missing[0]]);
    } else if (presentCount == 0) {
        mAxis[0] = KoGeVector3d::kXAxis;
        mAxis[1] = KoGeVector3d::kYAxis;
        mAxis[2] = KoGeVector3d::kZAxis;
    }
}

void KoGeBoundBlock3d::getDirections(KoGeVector3d& dir1, KoGeVector3d& dir2, KoGeVector3d& dir3) const
{
    dir1 = mDir[0];
    dir2 = mDir[1];
    dir3 = mDir[2];
}

KoGePoint3d KoGeBoundBlock3d::center() const
{
    return mBase + (mDir[0] + mDir[1] + mDir[2]) * 0.5;
}

void KoGeBoundBlock3d::corners(KoGePoint3d out[8]) const
{
    // The bits of the index choose the edges to add: 5 is the base plus the first and third edge,
    // and 7 is the corner opposite the base.
    for (int i = 0; i < 8; ++i) {
        KoGePoint3d p = mBase;
        for (int k = 0; k < 3; ++k)
            if (i & (1 << k))
                p += mDir[k];
        out[i] = p;
    }
}

void KoGeBoundBlock3d::getMinMaxPoints(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const
{
    KoGePoint3d points[8];
    corners(points);
    minPoint = maxPoint = points[0];
    for (const KoGePoint3d& p : points)
        for (unsigned int k = 0; k < 3; ++k) {
            minPoint[k] = std::min(minPoint[k], p[k]);
            maxPoint[k] = std::max(maxPoint[k], p[k]);
        }
}

KoGeVector3d KoGeBoundBlock3d::frameCoordinates(const KoGePoint3d& point) const
{
    // The reciprocal basis of the frame gives the coordinates without a general solver.
    const KoGeVector3d d = point - mBase;
    // Not zero, because set refuses dependent edges and completeFrame fills in independent axes.
    // Its sign cancels in the quotients, so a left-handed frame gives correct coordinates.
    const double volume = tripleProduct(mAxis[0], mAxis[1], mAxis[2]);
    return {tripleProduct(d, mAxis[1], mAxis[2]) / volume, tripleProduct(mAxis[0], d, mAxis[2]) / volume,
            tripleProduct(mAxis[0], mAxis[1], d) / volume};
}

KoGeBoundBlock3d& KoGeBoundBlock3d::extend(const KoGePoint3d& point)
{
    const KoGeVector3d c = frameCoordinates(point);
    for (unsigned int i = 0; i < 3; ++i) {
        // The coordinates are distances along unit axes. A value of -2 on an extent of 5 moves the
        // base back by 2 and makes the extent 7; a value of 8 just sets the extent to 8.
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

KoGeBoundBlock3d& KoGeBoundBlock3d::swell(double distance)
{
    for (int i = 0; i < 3; ++i) {
        // Along a skewed axis a face moves further than its perpendicular distance.
        const KoGeVector3d faceNormal = mAxis[(i + 1) % 3].crossProduct(mAxis[(i + 2) % 3]).normal();
        // The divisor is the sine of the angle between axis and face. It is 1 for a rectangular
        // block; an axis at 30 degrees to the face has 0.5, so the step is twice the distance.
        const double step = distance / std::fabs(mAxis[i].dotProduct(faceNormal));
        // A negative distance larger than half the block collapses the extent onto its middle
        // instead of turning it negative. The axis is kept for later growth.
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

bool KoGeBoundBlock3d::contains(const KoGePoint3d& point, const KoGeTol& tol) const
{
    const KoGeVector3d c = frameCoordinates(point);
    for (int i = 0; i < 3; ++i) {
        const KoGeVector3d faceNormal = mAxis[(i + 1) % 3].crossProduct(mAxis[(i + 2) % 3]).normal();
        // Stretches the tolerance as swell does its distance, so that it holds perpendicular to
        // each face.
        const double slack = tol.equalPoint() / std::fabs(mAxis[i].dotProduct(faceNormal));
        // Written in the negative so that a NaN coordinate counts as outside.
        if (!(c[static_cast<unsigned int>(i)] >= -slack && c[static_cast<unsigned int>(i)] <= mExtent[i] + slack))
            return false;
    }
    return true;
}

bool KoGeBoundBlock3d::isDisjoint(const KoGeBoundBlock3d& other, const KoGeTol& tol) const
{
    // Two convex solids are apart exactly when some face normal of either, or some cross product of an edge of
    // each, separates their corners.
    KoGePoint3d mine[8], theirs[8];
    corners(mine);
    other.corners(theirs);
    // Three face normals of each block and nine products of edge pairs make 15. They are taken
    // from the axes, so flat blocks supply directions too.
    KoGeVector3d candidates[15];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        candidates[count++] = mAxis[(i + 1) % 3].crossProduct(mAxis[(i + 2) % 3]);
        candidates[count++] = other.mAxis[(i + 1) % 3].crossProduct(other.mAxis[(i + 2) % 3]);
    }
    for (const KoGeVector3d& a : mAxis)
        for (const KoGeVector3d& b : other.mAxis)
            candidates[count++] = a.crossProduct(b);
    for (const KoGeVector3d& candidate : candidates) {
        const double len = candidate.length();
        // Parallel edges give no direction, and dividing by their near-zero length would produce a
        // meaningless one.
        if (len <= kIndependent)
            continue;
        if (kodb::geometry::separates(candidate / len, mine, theirs, tol))
            return true;
    }
    return false;
}

// With true, a skewed block grows to its world-aligned bounds. With false only the flag changes,
// after which transformBy carries the edges over.
KoGeBoundBlock3d& KoGeBoundBlock3d::setToBox(bool toBox)
{
    if (toBox && !mIsBox) {
        KoGePoint3d low, high;
        getMinMaxPoints(low, high);
        set(low, high);
    } else if (!toBox) {
        mIsBox = false;
    }
    return *this;
}

KoGeBoundBlock3d& KoGeBoundBlock3d::transformBy(const KoGeMatrix3d& matrix)
{
    // Only an affine matrix takes a parallelepiped to a parallelepiped, so other matrices go to
    // the bounds below.
    if (!mIsBox && matrix.isAffine()) {
        const KoGePoint3d base = matrix * mBase;
        // Refused when, for example, the matrix flattens three edges into one plane while all keep
        // a length. The block is then still the old one and its corners are bounded instead.
        if (set(base, matrix * mDir[0], matrix * mDir[1], matrix * mDir[2]) == Tarn::eOk)
            return *this;
    }
    KoGePoint3d points[8];
    corners(points);
    // Starts from a transformed corner rather than from zero, so the bounds do not take in the
    // origin by accident.
    KoGePoint3d low = matrix * points[0], high = low;
    for (const KoGePoint3d& p : points) {
        const KoGePoint3d q = matrix * p;
        for (unsigned int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], q[k]);
            high[k] = std::max(high[k], q[k]);
        }
    }
    return set(low, high);
}

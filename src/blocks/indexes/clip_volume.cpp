// The clip volume of a view, against which boxes are tested quickly.

#include "blocks/indexes/clip_volume.h"

#include <kodb/geometry/linear/context.h>

std::uint32_t octantCode3d(const KoGeVector3d& v)
{
    return (v.x > 0.0 ? 0u : 1u) | (v.y > 0.0 ? 0u : 2u) | (v.z > 0.0 ? 0u : 4u);
}

KoDbClipPlane::KoDbClipPlane(const KoGeVector3d& n, const KoGePoint3d& through)
    : normal(n), offset(n.dotProduct(through.asVector())), octant(octantCode3d(n))
{}

bool KoDbClipPlane::excludesExtents(const KoDbExtents& extents) const
{
    if (octant > 7)
        return false;
    const KoGePoint3d low = extents.minPoint();
    const KoGePoint3d high = extents.maxPoint();
    // The corner lowest along the normal: the maximum where the normal's component is not positive.
    const KoGePoint3d corner((octant & 1u) ? high.x : low.x, (octant & 2u) ? high.y : low.y,
                             (octant & 4u) ? high.z : low.z);
    return normal.dotProduct(corner.asVector()) > offset;
}

KoDbClipVolume::KoDbClipVolume(bool perspective, const KoGePoint3d& from, const KoGePoint3d& to, const KoGeVector3d& up,
                               double width, double height)
{
    const KoGeVector3d v = (from - to).normal();
    const KoGeVector3d r = up.crossProduct(v).normal();
    const KoGeVector3d u = v.crossProduct(r).normal();
    const KoGePoint3d corners[4] = {to - r * (width / 2) - u * (height / 2), to + r * (width / 2) - u * (height / 2),
                                    to + r * (width / 2) + u * (height / 2), to - r * (width / 2) + u * (height / 2)};
    auto interval = [](double centre, double size) { return Interval{centre - size / 2, centre + size / 2}; };
    if (!perspective) {
        // Each interval is kept in the order in which the test reads it.
        if (v.isParallelTo(KoGeVector3d::kXAxis) && u.isParallelTo(KoGeVector3d::kZAxis)) {
            mKind = kAlongX;
            mIntervals = {interval(to.y, width), interval(to.z, height)};
            return;
        }
        if (v.isParallelTo(KoGeVector3d::kYAxis) && u.isParallelTo(KoGeVector3d::kZAxis)) {
            mKind = kAlongY;
            mIntervals = {interval(to.x, width), interval(to.z, height)};
            return;
        }
        if (v.isParallelTo(KoGeVector3d::kZAxis) && u.isParallelTo(KoGeVector3d::kYAxis)) {
            mKind = kAlongZ;
            mIntervals = {interval(to.x, width), interval(to.y, height)};
            return;
        }
    }
    // The four sides, each through an edge of the view rectangle and running along the view (a parallel view)
    // or through the camera (a perspective one), the normals pointing out.
    for (int side = 0; side < 4; ++side) {
        const KoGePoint3d& a = corners[side];
        const KoGePoint3d& b = corners[(side + 1) % 4];
        const KoGeVector3d along = perspective ? (from - a) : v;
        KoGeVector3d n = (b - a).crossProduct(along);
        const KoGePoint3d centre = to;
        if (n.dotProduct(centre - a) > 0.0)
            n = -n;
        mPlanes[static_cast<std::size_t>(side)] = KoDbClipPlane(n.normal(), a);
    }
    mKind = kGeneral;
}

int KoDbClipVolume::intersectsExtents(const KoDbExtents& extents) const
{
    const KoGePoint3d low = extents.minPoint();
    const KoGePoint3d high = extents.maxPoint();
    switch (mKind) {
    case kAlongX: return mIntervals[0].misses(low.y, high.y) || mIntervals[1].misses(low.z, high.z) ? 0 : 1;
    // A view along Y keeps the x interval first and the z interval second, and each range meets its own.
    case kAlongY: return mIntervals[0].misses(low.x, high.x) || mIntervals[1].misses(low.z, high.z) ? 0 : 1;
    case kAlongZ: return mIntervals[0].misses(low.x, high.x) || mIntervals[1].misses(low.y, high.y) ? 0 : 1;
    case kGeneral:
        for (const std::size_t plane : {1u, 3u, 0u, 2u})
            if (mPlanes[plane].excludesExtents(extents))
                return 0;
        return 1;
    }
    return 1;
}

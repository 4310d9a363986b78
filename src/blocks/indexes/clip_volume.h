#pragma once

#include <kodb/database/entities/extents.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <array>
#include <cstdint>

/// A plane of a clip volume: n·p = offset on the plane, the normal pointing out of the volume.
struct KoDbClipPlane
{
    KoGeVector3d normal;
    double offset = 0.0;
    std::uint32_t octant = 8;

    KoDbClipPlane() = default;
    KoDbClipPlane(const KoGeVector3d& n, const KoGePoint3d& through);
    /// Whether the whole box lies strictly on the side into which the normal points.
    bool excludesExtents(const KoDbExtents& extents) const;
};

/// 0 to 7: bit 0 when x is not above 0, bit 1 for y, bit 2 for z.
std::uint32_t octantCode3d(const KoGeVector3d& v);

/// The volume that a view sees, for quick tests of boxes against it. A view along a coordinate axis keeps two
/// intervals across the view; any other view keeps the four side planes of its box or pyramid.
class KoDbClipVolume
{
public:
    enum Kind : std::int32_t {
        kGeneral = 1,
        kAlongX = 2, // intervals of y, then z
        kAlongY = 3, // intervals of x, then z
        kAlongZ = 4, // intervals of x, then y
    };

    /// From the camera (from) towards the target (to), with the up direction and the width and height of the
    /// view field around the target.
    KoDbClipVolume(bool perspective, const KoGePoint3d& from, const KoGePoint3d& to, const KoGeVector3d& up,
                   double width, double height);

    Kind kind() const { return mKind; }
    /// 0 when the box lies certainly outside the volume, else 1.
    int intersectsExtents(const KoDbExtents& extents) const;

private:
    struct Interval
    {
        double low = 0.0;
        double high = 0.0;
        bool misses(double min, double max) const { return low > max || min > high; }
    };

    Kind mKind = kGeneral;
    std::array<KoDbClipPlane, 4> mPlanes;
    std::array<Interval, 2> mIntervals;
};

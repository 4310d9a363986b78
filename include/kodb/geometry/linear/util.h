#pragma once

#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/plane.h>

#include <cstdint>

/// Routines on sets of points, and the library's switches.
class KODB_API KoGeUtil
{
public:
    /// What a set of points spans, as getPlaneDefinedBy finds it.
    enum Planarity : std::int32_t {
        kNonCoplanar = 0, ///< no plane holds them all
        kPlanar = 1,      ///< one plane holds them all
        kLinear = 2,      ///< they lie on one line; every plane through it holds them
        kCoincident = 3,  ///< they are one point, or there are none
    };

    /// Finds the plane in which all the points lie, each within the tolerance. For kLinear and kCoincident the
    /// plane is one of those that hold the points; for kNonCoplanar it is the best fitting plane. The normal
    /// points to the side from which the points, in their order, turn counter-clockwise, or, when their order
    /// says nothing, along its largest positive component. The tolerance is absolute, but never taken below
    /// what rounding leaves at the points' distance from the origin.
    static Planarity getPlaneDefinedBy(const KoGePoint3dArray& points, KoGePlane& plane, double tolerance);

    /// The mean of the points; the origin for none.
    static KoGePoint3d centroidOf(const KoGePoint3dArray& points);
    static KoGePoint2d centroidOf(const KoGePoint2dArray& points);

    /// Set by a caller for the time of one offset, then put back: non-zero asks the offset of a curve that has
    /// no exact offset of its own kind for the closest fit the library can make, zero allows the coarser fit
    /// that is quicker to build. Thread rule: each thread has its own, zero when the thread starts.
    static thread_local std::int16_t exactOffset;
};

#pragma once

#include <kodb/geometry/linear/point3d.h>

class KoGePlane;

namespace kodb {

/// One operand of the intersection of straight curves: a segment by its two ends, a ray or an unbounded line by
/// its base point and a far point along its direction.
struct LinearOperand
{
    enum Kind : int {
        kSegment = 1,
        kRay = 2,
        kUnbounded = 3,
    };
    KoGePoint3d first;
    KoGePoint3d second;
    Kind kind = kSegment;

    static LinearOperand segment(const KoGePoint3d& start, const KoGePoint3d& end);
    /// The far point lies as many units out as the base point's coordinates add up to (at least one), so that the
    /// carrier is well conditioned wherever the base lies.
    static LinearOperand ray(const KoGePoint3d& base, const KoGeVector3d& direction);
    static LinearOperand unbounded(const KoGePoint3d& base, const KoGeVector3d& direction);
    /// The same operand with the kind that an extended intersection asks for.
    LinearOperand extended() const;
};

/// Where two straight operands meet in space, each within its bounds: true and the point, or false.
bool intersectLinear(const LinearOperand& a, const LinearOperand& b, KoGePoint3d& point);
/// The same when both are seen projected onto a plane: the point lies on the first operand (its carrier), at the
/// place that projects onto the crossing of the projections.
bool intersectLinearProjected(const LinearOperand& a, const LinearOperand& b, const KoGePlane& plane,
                              KoGePoint3d& point);
/// Carries a point of the plane back onto the carrier through first along direction, from the projection of that
/// carrier: the point of the carrier that projects onto it. The first point when either direction has no length.
KoGePoint3d carryBackFromPlane(const KoGePoint3d& point, const KoGePoint3d& first, const KoGeVector3d& direction,
                               const KoGePlane& plane);

} // namespace kodb

#pragma once

#include <kodb/geometry/linear/point3d.h>

#include <cstdint>

class KoDbMText;

namespace kodb {

// Geometry with which the grip editing of curves keeps a dragged point at a distance or an angle that was typed
// in. Angles are taken in the xy plane of the coordinates given.

/// What a grip was told to keep: a distance from its base point, an angle about it, or both.
struct PointConstraint
{
    bool fixedDistance = false;
    bool fixedAngle = false;
    double distance = 0.0;
    double angle = 0.0; ///< radians
};

/// Puts point at the constraint's distance and angle from base; false, changing nothing, without a constraint.
bool applyPointConstraint(const PointConstraint* constraint, KoGePoint3d& point, const KoGePoint3d& base);
/// Turns a about the centre by the angle, to the side to which the drag d carries it; answers the angle used.
double rotatePointBySide(const KoGePoint3d& a, const KoGePoint3d& center, const KoGeVector3d& side,
                         const KoGeVector3d& drag, double angle, KoGePoint3d& result);
/// The point at the absolute angle ±angle on the circle about the centre through a, the sign by the side of the
/// drag against v × u.
bool placePointAtAngleBySide(const KoGePoint3d& a, const KoGePoint3d& center, const KoGeVector3d& u,
                             const KoGeVector3d& v, const KoGeVector3d& drag, double angle, KoGePoint3d& result);
/// The point at the distance from a on the line a b: towards b unless the drag carries a away from b (away from b
/// for a zero drag).
bool placePointAtDistanceBySide(const KoGePoint3d& a, const KoGePoint3d& b, const KoGeVector3d& drag, double distance,
                                KoGePoint3d& result);
/// The sum of the unit directions p1→q1 and p2→q2, made a unit vector unless it is zero; also stored in out.
KoGeVector3d bisectorDirection(KoGeVector3d& out, const KoGePoint3d& p1, const KoGePoint3d& q1, const KoGePoint3d& p2,
                               const KoGePoint3d& q2);

/// Where corner k (1 to 4) of a multi-line text stands in its list of corner snaps: the corner at a top-left,
/// top-right or bottom-left attachment is the attachment point and shares its place with a neighbour. -1 for a
/// null text or a corner out of range. Defined with the text's grips.
std::int64_t mtextCornerSnapIndex(const KoDbMText* text, std::int32_t corner);

} // namespace kodb

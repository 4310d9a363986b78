#pragma once

#include <kodb/geometry/linear/arrays.h>

// Small 2-D tests on points that the library shares with the host (z is ignored unless said), and the angle
// bookkeeping of arc dimensions. Reals compare by the relative rule of kodb::isRelativelyEqual.

/// The angle reduced to [0, 2π), by the rule of fixangle.
KODB_API double fixAngle(double a);

namespace ShareDB {

/// 1 when the squared distance in x and y is at most 1e-20.
KODB_API int equalTo(const KoGePoint3d& p, const KoGePoint3d& q);
KODB_API double distanTo(const KoGePoint3d& p, const KoGePoint3d& q);
/// (p.x + d·cos angle, p.y + d·sin angle, 0).
KODB_API KoGePoint3d convertTo(const KoGePoint3d& p, double angle, double d);
/// The point with the smallest or largest x or y of three; the earlier on ties.
KODB_API void minX(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& out);
KODB_API void maxX(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& out);
KODB_API void minY(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& out);
KODB_API void maxY(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& out);
/// The index of the first point at the least distance in space; -1 for none.
KODB_API int getMinDistanceIndex(const KoGePoint3d& p, const KoGePoint3dArray& points);
/// 0 when relatively equal, else 1 when a > b and -1 otherwise.
KODB_API int fuzzySignEq(double a, double b);
/// 1 when p lies between a and b (in either order) in x and in y, equality counting as inside.
KODB_API int inBox(const KoGePoint3d& p, const KoGePoint3d& a, const KoGePoint3d& b);
/// The angle that a chord spans on a circle: 0 for a negative chord, π for a radius below 1e-6 in magnitude or
/// negative.
KODB_API double includedAngle(double chord, double r);
/// The direction from p to q in [0, 2π).
KODB_API double angleTo(const KoGePoint3d& p, const KoGePoint3d& q);
/// The direction of v in the plane of the normal (its arbitrary-axis system), in [0, 2π).
KODB_API double userToLocalAngle(const KoGeVector3d& normal, const KoGeVector3d& v);
/// Whether a lies strictly inside the arc from start to end, or all three are equal.
KODB_API bool inAngRange(double a, double start, double end);
/// The directions a1, a2 from the center to p1 and p2; exchanged, with the points, when the arc from a1 to a2
/// does not pass the direction to p3.
KODB_API void getAngles(const KoGePoint3d& center, KoGePoint3d& p1, KoGePoint3d& p2, const KoGePoint3d& p3, double& a1,
                        double& a2);
/// Sorts angles along the arc from start to end (see kodb::sortAnglesAlongArc).
KODB_API void sortBreaks(KoGeDoubleArray& angles, double start, double end);
/// Of the points at one and two thirds of the arc from a0 to a1 about the center: the second when p lies
/// nearer the first (and not equally near), else the first. It moves a dimension line point off the side of p.
KODB_API void bumpDimLinePnt(double a0, double a1, double r, const KoGePoint3d& p, const KoGePoint3d& center,
                             KoGePoint3d& out);
/// Moves p along the ray from the center (in x and y, keeping its z) to the distance of ref; a p on the center
/// stays.
KODB_API void computeArcPoint(KoGePoint3d& p, const KoGePoint3d& center, const KoGePoint3d& ref);
KODB_API void rSwap(double& a, double& b);

} // namespace ShareDB

#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

class KoGeCircArc3d;
class KoGePoint3d;
class KoGeVector3d;

// Arcs given by a bulge: the tangent of a quarter of the included angle, positive counter-clockwise.

/// Centre (with p1's z), radius and the angles of p1 and p2 about the centre, exchanged for a negative bulge.
/// Returns -1, writing nothing, for a bulge of zero (a straight segment has no arc); else 0.
KODB_API int bulge_to_arc(const double p1[3], const double p2[3], double b, double center[3], double* r, double* a0,
                          double* a1);
/// The same in 2-D, with the radius measured from the centre to p1.
KODB_API int vertexEdgeToArc(const double p1[2], const double p2[2], double b, double center[2], double* r, double* a0,
                             double* a1);
/// As vertexEdgeToArc, but a bulge below 1e-6 in magnitude gives 3 (straight), and the angles are not exchanged:
/// ccw tells the sense instead. Else 0.
KODB_API int bulgeToArcWithSense(const double p1[2], const double p2[2], double b, double center[2], double* r,
                                 double* a0, double* a1, bool* ccw);
/// The bulge of the arc about center from angle a0 to a1, with its end points.
KODB_API void arc_to_bulge(const double center[3], double r, double a0, double a1, double start[3], double end[3],
                           double* b);
/// The length of a bulged segment.
KODB_API double arclen(double x1, double y1, double x2, double y2, double b);
/// The bulge of the arc of radius r from the first to the second point on the side of the third.
KODB_API double newbulge(double x1, double y1, double x2, double y2, double r, double x3, double y3, double w);
/// The bulge of the arc of radius r from p1 to p2 through the side of ref, counter-clockwise when dir is non-zero.
KODB_API double g_new_bulge(const double p1[3], const double p2[3], double r, const double ref[3], int dir);
/// The unit tangent at p of an arc about center turning with the sign of b; zero for b = 0.
KODB_API void tan_vector(const double p[3], const double center[3], double b, double out[3]);

/// The arc of a bulged segment in the XY plane: centre (z 0), radius from the centre to the first point, and
/// the angles of the two points, exchanged for a negative bulge. False, writing nothing, for a bulge of zero.
KODB_API bool bulgeArc(double b, const KoGePoint3d& first, const KoGePoint3d& second, KoGePoint3d& centre,
                       double& radius, double& startAngle, double& endAngle);

/// The arc of a bulged segment whose ends are given in the entity system of the normal (their x and y; the
/// centre takes start's z), set in world coordinates with the normal, the normal's perpendicular vector as
/// reference and the angles of the ends. Fails with eDegenerateGeometry, leaving the arc alone, for a bulge of
/// zero or coincident ends.
KODB_API Tarn::ErrorStatus kodbMakeArc(const KoGePoint3d& start, const KoGePoint3d& end, double bulge,
                                       const KoGeVector3d& normal, KoGeCircArc3d& arc);

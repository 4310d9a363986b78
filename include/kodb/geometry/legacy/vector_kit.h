#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

class KoGeMatrix3d;
class KoGePoint3d;
class KoGeVector3d;

namespace kodb {
struct LegacyGeometryState;
} // namespace kodb

// The legacy layer's small geometry on plain arrays: points and vectors are three doubles (x, y, z); a function
// called 2-D reads and writes x and y only. Status results are 0 for success and -1 for degenerate input,
// predicates 1 or 0, angles radians.

/// A 2-D line a·x + b·y + c = 0.
using lineq = double[3];
/// A 2-D conic a·x² + b·x·y + c·y² + d·x + e·y + f = 0.
using quadeq = double[6];

/// A segment record of the boundary tracer: a leading value of its own, then the two ends in the plane.
struct int_ent
{
    double head;
    double x1;
    double y1;
    double x2;
    double y2;
};

/// A segment record in space: a leading value of its own, then the two ends.
struct int_3d_ent
{
    double head;
    double start[3];
    double end[3];
};

/// A circle: center x, center y, a third value that nothing sets, radius.
struct gcircle
{
    double x;
    double y;
    double unused;
    double radius;
};

KODB_API double dotp(const double u[3], const double v[3]);
KODB_API double g_dotp(const double u[3], const double v[3]);
/// u × v; out may be u or v.
KODB_API void cross(double out[3], const double u[3], const double v[3]);
KODB_API double fabsv(const double u[3]);
KODB_API double g_fabsv(const double u[3]);
KODB_API double g_sqabsv(const double u[3]);
KODB_API double g_dist(const double p[3], const double q[3]);
KODB_API double distan2(const double p[2], const double q[2]);
KODB_API double gd2p(const double p[2], const double q[2]);
KODB_API double distan(double x1, double y1, double x2, double y2);
KODB_API double distsq2(const double p[2], const double q[2]);
KODB_API double gdsq2p(const double p[2], const double q[2]);
KODB_API double g_distsq2d(const double p[2], const double q[2]);
KODB_API double distsq(double x1, double y1, double x2, double y2);
KODB_API double distsq3(const double p[3], const double q[3]);
KODB_API double g_cross2d(const double u[2], const double v[2]);
KODB_API void g_subvec(const double u[3], const double v[3], double out[3]);
KODB_API void g_addvec(const double u[3], const double v[3], double out[3]);
KODB_API void g_scale(const double u[3], double s, double out[3]);
/// out = s·u + t·v.
KODB_API void sumvec(double out[3], double s, const double u[3], double t, const double v[3]);
/// Each component replaced by its magnitude.
KODB_API void g_vfabs(double u[3]);
/// u scaled by 1 / |u|, without a test for zero: a zero vector gives non-finite components.
KODB_API void g_normalize(double u[3]);
/// 1 for x > 0, 0 for x = 0, -1 otherwise.
KODB_API int sgn(double x);
/// The point at distance d from (x, y) in the direction of the angle.
KODB_API void pconvt(double x, double y, double angle, double d, double* ox, double* oy);
/// The same for a point, keeping its z.
KODB_API void gppad(const double p[3], double angle, double d, double out[3]);
/// The direction from the first point to the second, in [0, 2π).
KODB_API double angle(double x1, double y1, double x2, double y2);
KODB_API double angle2(const double p[2], const double q[2]);
/// The distance of a 2-D point from a line.
KODB_API double g_dpl(const double p[2], const lineq l);
/// The line through two points.
KODB_API void flineq(double x1, double y1, double x2, double y2, lineq l);
/// A circle as a conic.
KODB_API void fcirceq(double x, double y, double r, quadeq q);
KODB_API void fcirceq2(const double center[2], double r, quadeq q);
/// True when the matrix's determinant is negative.
KODB_API bool isMirroringMatrix(const KoGeMatrix3d& m);

/// 4-by-4 matrices by rows: the identity; a direction (upper 3-by-3); a point (with the last column); the
/// product a·b, which may be written over either operand.
KODB_API void g_mat_ident(double m[4][4]);
KODB_API void g_mat_x_vec(const double m[4][4], const double v[3], double out[3]);
KODB_API void g_mat_x_pt(const double m[4][4], const double p[3], double out[3]);
KODB_API void g_mat_x_mat(const double a[4][4], const double b[4][4], double out[4][4]);

/// Equal, or different by less than about 1e-10 relative to their size.
KODB_API bool fuzzeq(double a, double b);
/// Each coordinate difference strictly within ±1e-6.
KODB_API bool fuzzeqpt(const double p[3], const double q[3]);
/// Whether two boxes (minimum point, maximum point) overlap in x and y; touching counts.
KODB_API bool boundingBoxesOverlap(const double e1[2][3], const double e2[2][3]);
/// The unit vector: -1, out untouched, when |u|² ≤ 1e-20; else 0. out may be u.
KODB_API int univec(double out[3], const double u[3]);
/// out = unit(p - q), or -1 with the plain difference when it is no longer than 1e-10.
KODB_API int unisub(double out[3], const double p[3], const double q[3]);
/// The two vectors equal relative to their size.
KODB_API bool eqv(const double u[3], const double v[3]);
/// The angle of (x, y) in (-π, π]; either sign of zero counts as zero.
KODB_API double tarn_atan2(double y, double x);
/// The angle reduced to [0, 2π); one too large to have a fraction gives 0.
KODB_API double fixangle(double a);
/// The arbitrary X axis of a normal; returns univec's result.
KODB_API int arbaxis(double out[3], const double n[3]);
/// A plane (unit normal, d) through p with normal n; -1 when n is within 1e-10 of zero in every component.
KODB_API int napln(double plane[4], const double p[3], const double n[3]);
/// The plane through three points, with normal (p2 - p1) × (p3 - p2).
KODB_API int hapln(double plane[4], const double p1[3], const double p2[3], const double p3[3]);
/// Where the line p + t·v meets the plane; -1 and out = p when it runs along the plane.
KODB_API int lpint(double out[3], const double p[3], const double v[3], const double plane[4]);
/// unit(p2 - p1) × unit(p3 - p1); -1 and (0, 0, 1) when that is no longer than 1e-10.
KODB_API int pcross(double out[3], const double p1[3], const double p2[3], const double p3[3]);
/// The line through two 2-D points; -1 when they coincide.
KODB_API int g_l2p(const double p[2], const double q[2], lineq l);
/// The intersection of two lines: 1, or 0 when they are (nearly) parallel.
KODB_API int gpi2l(const lineq l1, const lineq l2, double out[2]);
/// The intersection of the lines through p1, p2 and through p3, p4: 1, or 0.
KODB_API int g_pilsls2d(const double p1[2], const double p2[2], const double p3[2], const double p4[2], double out[2]);
/// Where a 2-D point lies against a segment (tol a squared distance): 3 or 5 at the ends (nearer a, else),
/// 1 between them, 2 or 4 beyond them (nearer a, else).
KODB_API int g_pils(const double p[2], const double a[2], const double b[2], double tol);
/// The nearest point of the segment to p (z = 0).
KODB_API void g_npls(const double p[2], const double a[2], const double b[2], double tol, double out[3]);
/// The angle swept from p1 to p2 about c, counter-clockwise when dir is non-zero.
KODB_API double g_subtend(const double c[2], const double p1[2], const double p2[2], int dir);
/// Bits of what a 4-by-4 matrix is, as far as asked: 1 no tilt of z, 2 conformal in x and y, 4 mirroring in x
/// and y.
KODB_API int g_mat_type(const double m[4][4], int what);
/// The arbitrary-axis matrix of a normal, entity to world.
KODB_API void g_mat_ecs_wcs(const double n[3], double m[4][4]);
/// Whether an angle lies on the arc from a0 to a1 (counter-clockwise, across zero when a1 < a0).
KODB_API bool onarc(double a, double a0, double a1, double r);
KODB_API bool onarc(double a, double a0, double a1);
/// Whether (x, y) lies on the segment, tested along the coordinate in which it extends more.
KODB_API int onseg(double x, double y, const int_ent* seg);
/// Whether p lies in the box of the segment a b widened by tol.
KODB_API int onsg3d(const double p[3], const double a[3], const double b[3], double tol);
/// Linear interpolation of b at a between (a0, b0) and (a1, b1); 0 when a1 equals a0.
KODB_API double intz(double a0, double a1, double b0, double b1, double a);
/// Chooses the coordinate in x and y in which the segment extends more: its two ends' values of it, and a (for
/// x) or b (for y). False when the segment is too short in it against its distance from the origin.
KODB_API bool setup_intz(const int_3d_ent* segment, double a, double b, double* start, double* end, double* value);
/// The intersection of two lines, as gpi2l.
KODB_API bool intline(const lineq l1, const lineq l2, double* x, double* y);
/// Whether two normals give one arbitrary-axis system.
KODB_API bool sameplane(const double n1[3], const double n2[3]);
/// The foot of the perpendicular from (x, y) to the line through (x1, y1) and (x2, y2). A segment whose squared
/// length lies below the state's length tolerance gives its first end. With clamp, a foot beyond an end becomes
/// the end nearer to it (the first on a tie). A null state is the working one.
KODB_API void lnear(double x, double y, double x1, double y1, double x2, double y2, double* ox, double* oy, int clamp,
                    kodb::LegacyGeometryState* globals);
/// Whether a point lies in the angle of at most π spanned by the rays from apex through p1 and p2.
KODB_API bool kodbIsPointBetweenRays(const KoGePoint3d& apex, const KoGePoint3d& p1, const KoGePoint3d& p2,
                                     const KoGePoint3d& point, const KoGeVector3d& normal);

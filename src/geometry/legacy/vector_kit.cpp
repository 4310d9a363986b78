/*
 * Small vector, line, plane, matrix and angle routines on plain arrays, built on each other.
 * Lengths and distances come down to dotp and distsq, directions to tarn_atan2 and fixangle,
 * intersections of two lines to meetLines, and the frame that belongs to a normal to arbaxis. A
 * line is held as the coefficients of ax + by + c = 0, a plane as a unit normal followed by its
 * offset. Return values differ in sense: routines such as univec and napln give 0 for success and
 * -1 for failure, while the two-line intersections give 1 or true when they find a point.
 */
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/legacy/numeric_tests.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double turn = 2.0 * std::numbers::pi;
// The threshold of the arbitrary axis algorithm: a unit normal whose x and y are both smaller than
// this counts as close to the world Z axis.
constexpr double nearPole = 1.0 / 64.0;

bool nearPoleOf(const double n[3])
{
    return std::fabs(n[0]) < nearPole && std::fabs(n[1]) < nearPole;
}

} // namespace

double dotp(const double u[3], const double v[3])
{
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

double g_dotp(const double u[3], const double v[3])
{
    return dotp(u, v);
}

void cross(double out[3], const double u[3], const double v[3])
{
    // All three components are computed before the first is stored, so out may be u or v.
    const double x = u[1] * v[2] - u[2] * v[1];
    const double y = u[2] * v[0] - u[0] * v[2];
    const double z = u[0] * v[1] - u[1] * v[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

double fabsv(const double u[3])
{
    return std::sqrt(dotp(u, u));
}

double g_fabsv(const double u[3])
{
    return fabsv(u);
}

double g_sqabsv(const double u[3])
{
    return dotp(u, u);
}

double g_dist(const double p[3], const double q[3])
{
    return std::sqrt(distsq3(p, q));
}

double distan2(const double p[2], const double q[2])
{
    return std::sqrt(distsq2(p, q));
}

double gd2p(const double p[2], const double q[2])
{
    return distan2(p, q);
}

double distan(double x1, double y1, double x2, double y2)
{
    return std::sqrt(distsq(x1, y1, x2, y2));
}

double distsq2(const double p[2], const double q[2])
{
    return distsq(p[0], p[1], q[0], q[1]);
}

double gdsq2p(const double p[2], const double q[2])
{
    return distsq2(p, q);
}

double g_distsq2d(const double p[2], const double q[2])
{
    return distsq2(p, q);
}

double distsq(double x1, double y1, double x2, double y2)
{
    return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
}

double distsq3(const double p[3], const double q[3])
{
    const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    return dotp(d, d);
}

double g_cross2d(const double u[2], const double v[2])
{
    return u[0] * v[1] - u[1] * v[0];
}

void g_subvec(const double u[3], const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = u[i] - v[i];
}

void g_addvec(const double u[3], const double v[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = u[i] + v[i];
}

void g_scale(const double u[3], double s, double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = s * u[i];
}

void sumvec(double out[3], double s, const double u[3], double t, const double v[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = s * u[i] + t * v[i];
}

void g_vfabs(double u[3])
{
    for (int i = 0; i < 3; ++i)
        u[i] = std::fabs(u[i]);
}

void g_normalize(double u[3])
{
    // The vector must not be zero; univec is the variant that tests the length and reports
    // failure.
    const double scale = 1.0 / std::sqrt(dotp(u, u));
    for (int i = 0; i < 3; ++i)
        u[i] *= scale;
}

int sgn(double x)
{
    return x > 0.0 ? 1 : x == 0.0 ? 0 : -1;
}

void pconvt(double x, double y, double angle, double d, double* ox, double* oy)
{
    *ox = x + d * std::cos(angle);
    *oy = y + d * std::sin(angle);
}

void gppad(const double p[3], double angle, double d, double out[3])
{
    const double z = p[2];
    pconvt(p[0], p[1], angle, d, &out[0], &out[1]);
    out[2] = z;
}

double angle(double x1, double y1, double x2, double y2)
{
    return fixangle(tarn_atan2(y2 - y1, x2 - x1));
}

double angle2(const double p[2], const double q[2])
{
    return angle(p[0], p[1], q[0], q[1]);
}

double g_dpl(const double p[2], const lineq l)
{
    // The coefficients are not normalized, so the value is divided by the length of the line's
    // normal. The line from (0, 0) to (4, 0) is (0, -4, 0), and the point (1, 3) gives 12 / 4 = 3.
    return std::fabs(l[0] * p[0] + l[1] * p[1] + l[2]) / std::sqrt(l[0] * l[0] + l[1] * l[1]);
}

void flineq(double x1, double y1, double x2, double y2, lineq l)
{
    l[0] = y2 - y1;
    l[1] = x1 - x2;
    l[2] = -((x1 - x2) * y1 + (y2 - y1) * x1);
}

// Expands (X - x)^2 + (Y - y)^2 = r^2 into coefficients with the squares first and the constant
// last. Center (1, 2) with radius 3 gives 1, 0, 1, -2, -4, -4.
void fcirceq(double x, double y, double r, quadeq q)
{
    q[0] = 1.0;
    q[1] = 0.0;
    q[2] = 1.0;
    q[3] = -2.0 * x;
    q[4] = -2.0 * y;
    q[5] = x * x + y * y - r * r;
}

void fcirceq2(const double center[2], double r, quadeq q)
{
    fcirceq(center[0], center[1], r, q);
}

bool isMirroringMatrix(const KoGeMatrix3d& m)
{
    // A negative determinant means that the matrix turns a right-handed frame into a left-handed
    // one.
    return m.det() < 0.0;
}

void g_mat_ident(double m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
}

// Transforms a direction: the translation in the fourth column is left out. The result is built
// aside, so out may be v.
void g_mat_x_vec(const double m[4][4], const double v[3], double out[3])
{
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    std::memcpy(out, r, sizeof r);
}

// Transforms a position, translation included. The bottom row is not read, so there is no
// perspective divide.
void g_mat_x_pt(const double m[4][4], const double p[3], double out[3])
{
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
    std::memcpy(out, r, sizeof r);
}

// The product applies b first and then a, as points are column vectors here. It is built aside
// because out may be one of the factors.
void g_mat_x_mat(const double a[4][4], const double b[4][4], double out[4][4])
{
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[i][k] * b[k][j];
            r[i][j] = sum;
        }
    std::memcpy(out, r, sizeof r);
}

bool fuzzeq(double a, double b)
{
    // A relative test: the difference must be below about 1e-10 of the mean. The exact comparison
    // comes first because equal values would divide by zero. Against 0 the quotient has magnitude
    // 1, so no nonzero value, however small, equals zero here.
    return a == b || std::fabs((a + b) / (a - b)) > 2e10;
}

bool fuzzeqpt(const double p[3], const double q[3])
{
    for (int i = 0; i < 3; ++i) {
        const double d = p[i] - q[i];
        // An absolute tolerance on each axis, written in the negative so that a NaN coordinate
        // makes the points differ.
        if (!(d > -1e-6 && d < 1e-6))
            return false;
    }
    return true;
}

bool boundingBoxesOverlap(const double e1[2][3], const double e2[2][3])
{
    // Only x and y are compared, with the minimum corner in row 0 and the maximum in row 1. Boxes
    // that merely touch overlap.
    for (int k = 0; k < 2; ++k)
        if (e1[1][k] < e2[0][k] || e2[1][k] < e1[0][k])
            return false;
    return true;
}

int univec(double out[3], const double u[3])
{
    const double sq = dotp(u, u);
    // Lengths up to 1e-10 are refused, and NaN with them, before out is touched. As the length is
    // taken ahead of any write, u and out may be the same array.
    if (!(sq > 1e-20))
        return -1;
    const double len = std::sqrt(sq);
    for (int i = 0; i < 3; ++i)
        out[i] = u[i] / len;
    return 0;
}

int unisub(double out[3], const double p[3], const double q[3])
{
    g_subvec(p, q, out);
    // When the points are too close together, out keeps their raw difference and the result is -1.
    return univec(out, out);
}

bool eqv(const double u[3], const double v[3])
{
    double d[3];
    g_subvec(u, v, d);
    double scale = std::max(dotp(u, u), dotp(v, v));
    const double difference = dotp(d, d);
    // Squared difference over squared size, so vectors match within 1e-10 of the longer one. If
    // both are practically zero the difference itself is compared, which avoids dividing by
    // nothing.
    return (scale < 1e-20 ? difference : difference / scale) < 1e-20;
}

// Extends atan to all four quadrants, with 0 for the origin. For y = 1, x = -1 atan gives -pi / 4
// and half a turn is added, making 3 pi / 4. A negative zero y with negative x gives pi, where
// std::atan2 would give -pi.
double tarn_atan2(double y, double x)
{
    if (x == 0.0)
        return y > 0.0 ? pi / 2.0 : y < 0.0 ? -pi / 2.0 : 0.0;
    const double a = std::atan(y / x);
    if (x < 0.0)
        return y >= 0.0 ? a + pi : a - pi;
    return a;
}

double fixangle(double a)
{
    // A magnitude at which subtracting 1 changes nothing, infinity included, has no meaningful
    // fraction of a turn left.
    if (a - 1.0 == a)
        return 0.0;
    const double quotient = a / turn;
    // Keeps the fractional turn with its sign: -pi / 2 is -0.25 turns and ends as 3 pi / 2.
    double r = (quotient - std::trunc(quotient)) * turn;
    if (r < 0.0)
        r += turn;
    // Adding a turn to a tiny negative remainder can round to exactly one turn, which has to
    // become 0 to stay in range.
    if (r >= turn)
        r -= turn;
    return r;
}

int arbaxis(double out[3], const double n[3])
{
    static const double worldY[3] = {0.0, 1.0, 0.0};
    static const double worldZ[3] = {0.0, 0.0, 1.0};
    double axis[3];
    // World Z crossed with a normal close to it would almost vanish, so world Y takes its place
    // there. For n = (0, 0, 1) this gives the x axis (1, 0, 0). Callers should pass a unit normal,
    // since the threshold is absolute.
    cross(axis, nearPoleOf(n) ? worldY : worldZ, n);
    return univec(out, axis);
}

int napln(double plane[4], const double p[3], const double n[3])
{
    double unit[3];
    if (vecWithinTol(n, 1e-10) || univec(unit, n) != 0)
        return -1;
    plane[0] = unit[0];
    plane[1] = unit[1];
    plane[2] = unit[2];
    // With this offset, dotp(plane, q) + plane[3] is the signed distance of a point q from the
    // plane.
    plane[3] = -dotp(unit, p);
    return 0;
}

// The normal follows the right-hand rule through p1, p2, p3. Points on one line give a zero cross
// product, which napln turns down.
int hapln(double plane[4], const double p1[3], const double p2[3], const double p3[3])
{
    double a[3], b[3], n[3];
    g_subvec(p2, p1, a);
    g_subvec(p3, p2, b);
    cross(n, a, b);
    return napln(plane, p1, n);
}

int lpint(double out[3], const double p[3], const double v[3], const double plane[4])
{
    const double across = dotp(plane, v);
    // A line nearly parallel to the plane has no usable intersection, so the start point is handed
    // back with -1. The threshold also scales with the length of v, which is not normalized.
    if (!(std::fabs(across) > 1e-10)) {
        std::memmove(out, p, 3 * sizeof(double));
        return -1;
    }
    // Solves for the parameter along v. For the plane z = 5, p = (1, 1, 1) and v = (0, 0, 2), t =
    // 4 / 2 = 2 and the result is (1, 1, 5).
    const double t = -(dotp(plane, p) + plane[3]) / across;
    sumvec(out, 1.0, p, t, v);
    return 0;
}

int pcross(double out[3], const double p1[3], const double p2[3], const double p3[3])
{
    double u[3], w[3];
    unisub(u, p2, p1);
    unisub(w, p3, p1);
    cross(out, u, w);
    // Both factors are unit vectors, so this length is the sine of the angle at p1, and out is
    // left with that length. Coincident points leave a factor of at most 1e-10 and fail here too,
    // falling back to world Z.
    if (fabsv(out) > 1e-10)
        return 0;
    out[0] = 0.0;
    out[1] = 0.0;
    out[2] = 1.0;
    return -1;
}

int g_l2p(const double p[2], const double q[2], lineq l)
{
    l[0] = q[1] - p[1];
    l[1] = p[0] - q[0];
    l[2] = -(l[0] * p[0] + l[1] * p[1]);
    return l[0] == 0.0 && l[1] == 0.0 ? -1 : 0;
}

namespace {

// The intersection of two lines, refused when the determinant is zero or small against the lines' alignment
// by the given factor.
bool meetLines(const double* l1, const double* l2, double alignment, double& x, double& y)
{
    const double det = l1[0] * l2[1] - l2[0] * l1[1];
    // The determinant carries the sine of the angle between the lines and the dot product its
    // cosine, both scaled alike. The test therefore bounds the tangent, whatever the size of the
    // coefficients. On refusal x and y keep their values.
    if (det == 0.0 || std::fabs(l1[0] * l2[0] + l1[1] * l2[1]) * alignment > std::fabs(det))
        return false;
    x = (l1[1] * l2[2] - l2[1] * l1[2]) / det;
    y = (l2[0] * l1[2] - l1[0] * l2[2]) / det;
    return true;
}

} // namespace

int gpi2l(const lineq l1, const lineq l2, double out[2])
{
    return meetLines(l1, l2, 1e-8, out[0], out[1]) ? 1 : 0;
}

// Meets the endless lines through the two pairs, so the point may lie outside either segment. The
// coarser factor refuses lines within about 0.001 radians of parallel, and a pair of equal points
// is refused as well.
int g_pilsls2d(const double p1[2], const double p2[2], const double p3[2], const double p4[2], double out[2])
{
    lineq a, b;
    if (g_l2p(p1, p2, a) != 0 || g_l2p(p3, p4, b) != 0)
        return 0;
    return meetLines(a, b, 0.001, out[0], out[1]) ? 1 : 0;
}

// Places a point that is already on the line of a and b. In the result, bit 1 means on the
// segment, bit 2 the end a and bit 4 the end b: 1 is inside, 3 and 5 are at an end, 2 and 4 are
// beyond one. tol is compared with squared distances.
int g_pils(const double p[2], const double a[2], const double b[2], double tol)
{
    const double da = distsq2(p, a), db = distsq2(p, b);
    if (da < tol || db < tol)
        return da < db ? 3 : 5;
    const double toA[2] = {a[0] - p[0], a[1] - p[1]}, toB[2] = {b[0] - p[0], b[1] - p[1]};
    if (toA[0] * toB[0] + toA[1] * toB[1] < 0.0)
        return 1;
    return da < db ? 2 : 4;
}

void g_npls(const double p[2], const double a[2], const double b[2], double tol, double out[3])
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double length = dx * dx + dy * dy;
    if (length == 0.0) {
        out[0] = a[0];
        out[1] = a[1];
        out[2] = 0.0;
        return;
    }
    const double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length;
    double foot[3] = {a[0] + t * dx, a[1] + t * dy, 0.0};
    const int where = g_pils(foot, a, b, tol);
    // Tests the end bits, so a foot at an end and one beyond it both snap to that end. With a =
    // (0, 0), b = (10, 0) and p = (12, 3) the foot (12, 0) has code 4 and becomes (10, 0).
    if (where & 4) {
        foot[0] = b[0];
        foot[1] = b[1];
    } else if (where & 2) {
        foot[0] = a[0];
        foot[1] = a[1];
    }
    std::memcpy(out, foot, sizeof foot);
}

double g_subtend(const double c[2], const double p1[2], const double p2[2], int dir)
{
    double u[3] = {p1[0] - c[0], p1[1] - c[1], 0.0}, w[3] = {p2[0] - c[0], p2[1] - c[1], 0.0};
    univec(u, u);
    univec(w, w);
    const double theta = std::acos(std::clamp(dotp(u, w), -1.0, 1.0));
    // acos yields the smaller angle only. If p2 lies on the other side of p1 than dir asks for
    // (nonzero is counterclockwise), the way round is the rest of the turn: a quarter turn asked
    // for clockwise is 3 pi / 2.
    if ((dir != 0 ? 1.0 : -1.0) * g_cross2d(u, w) < 0.0)
        return std::max(0.0, turn - theta);
    return theta;
}

// Tests only the properties whose bits are set in what. Bit 1 is a third column along z, bit 2
// perpendicular rows of equal length in the upper 2 by 2 part, bit 4 a mirroring in that part.
int g_mat_type(const double m[4][4], int what)
{
    int result = 0;
    if ((what & 1) && std::fabs(m[2][2]) * 1e-12 > std::fabs(m[0][2]) + std::fabs(m[1][2]))
        result |= 1;
    const double a = m[0][0], b = m[0][1], e = m[1][0], d = m[1][1];
    if (what & 2) {
        const double tol = (std::fabs(a) + std::fabs(b) + std::fabs(e) + std::fabs(d)) * 0.5e-12;
        if (std::fabs(a * e + b * d) < tol && std::fabs(a * a + b * b - e * e - d * d) < tol &&
            std::fabs(a * a + b * b - std::fabs(a * d - b * e)) < tol)
            result |= 2;
    }
    if ((what & 4) && a * d - b * e < 0.0)
        result |= 4;
    return result;
}

void g_mat_ecs_wcs(const double n[3], double m[4][4])
{
    g_mat_ident(m);
    // A normal along positive Z keeps the exact identity. Negative Z must go on, since its frame
    // differs: x = (-1, 0, 0) and y = (0, 1, 0).
    if (n[2] > 0.0 && n[2] * 1e-12 > std::fabs(n[0]) + std::fabs(n[1]))
        return;
    double z[3], x[3], y[3];
    if (univec(z, n) != 0 || arbaxis(x, z) != 0)
        return; // a zero normal has no system; the identity stands
    cross(y, z, x);
    univec(y, y);
    // The axes go into the columns, so the matrix takes local coordinates to world ones.
    for (int r = 0; r < 3; ++r) {
        m[r][0] = x[r];
        m[r][1] = y[r];
        m[r][2] = z[r];
    }
}

bool onarc(double a, double a0, double a1, double r)
{
    // From radius 1 upward the angle tolerance shrinks with the radius, which keeps it at 1e-6
    // measured along the arc.
    const double tol = r >= 1.0 ? 1e-6 / r : 1e-6;
    if (a1 > a0)
        return a0 - tol <= a && a <= a1 + tol;
    // An end not above the start means an arc across zero: from 5 to 1 it holds 6 and 0.5 but not
    // 3. Equal ends make a full circle.
    return a >= a0 - tol || a <= a1 + tol;
}

bool onarc(double a, double a0, double a1)
{
    return onarc(a, a0, a1, 0.0);
}

int onseg(double x, double y, const int_ent* seg)
{
    const double x1 = seg->x1, y1 = seg->y1, x2 = seg->x2, y2 = seg->y2;
    const double tol = 1e-12 * std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)});
    // The point is taken to be on the line, so the axis with the larger extent decides alone; the
    // other may hardly vary.
    const bool alongY = std::fabs(y2 - y1) > std::fabs(x2 - x1);
    const double v = alongY ? y : x, v1 = alongY ? y1 : x1, v2 = alongY ? y2 : x2;
    if ((v > v1 && v < v2) || (v > v2 && v < v1))
        return 1;
    const double nearer = std::fabs(v - v1) <= std::fabs(v - v2) ? v1 : v2;
    return std::fabs(v - nearer) <= tol ? 1 : 0;
}

// A box test with slack; it places the point on the segment only if the point is already known to
// be on its line.
int onsg3d(const double p[3], const double a[3], const double b[3], double tol)
{
    for (int i = 0; i < 3; ++i)
        if (!(p[i] >= std::min(a[i], b[i]) - tol && p[i] <= std::max(a[i], b[i]) + tol))
            return 0;
    return 1;
}

double intz(double a0, double a1, double b0, double b1, double a)
{
    if (a1 == a0)
        return 0.0;
    return b0 + (b1 - b0) * (a - a0) / (a1 - a0);
}

// Prepares the arguments for intz along the axis with the larger extent, so that its division is
// by the larger difference. The outputs are filled even when the result is false, which means an
// extent negligible beside the coordinates.
bool setup_intz(const int_3d_ent* segment, double a, double b, double* start, double* end, double* value)
{
    const double x1 = segment->start[0], y1 = segment->start[1], x2 = segment->end[0], y2 = segment->end[1];
    const bool alongY = std::fabs(y2 - y1) > std::fabs(x2 - x1);
    *start = alongY ? y1 : x1;
    *end = alongY ? y2 : x2;
    *value = alongY ? b : a;
    const double largest = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)});
    return !(1e-10 * largest > std::fabs(*end - *start));
}

bool intline(const lineq l1, const lineq l2, double* x, double* y)
{
    return meetLines(l1, l2, 1e-8, *x, *y);
}

bool sameplane(const double n1[3], const double n2[3])
{
    const double d = distsq3(n1, n2);
    if (d == 0.0)
        return true;
    if (!(d < 1e-20))
        return false;
    // Normals this close can still fall on different sides of the pole threshold. arbaxis would
    // then start from different world axes and their frames would not agree.
    return nearPoleOf(n1) == nearPoleOf(n2);
}

void lnear(double x, double y, double x1, double y1, double x2, double y2, double* ox, double* oy, int clamp,
           kodb::LegacyGeometryState* globals)
{
    // A null pointer selects the working state. Its tolerance is compared below with the squared
    // length.
    const kodb::LegacyGeometryState& state = globals ? *globals : kodb::workingLegacyState();
    const double dx = x2 - x1, dy = y2 - y1;
    const double length = dx * dx + dy * dy;
    // Also a segment of no length at all, whatever the tolerance, has no line to drop a perpendicular on.
    if (state.lengthTolerance > std::fabs(length) || length == 0.0) {
        *ox = x1;
        *oy = y1;
        return;
    }
    const double t = ((x - x1) * dx + (y - y1) * dy) / length;
    double fx = x1 + t * dx, fy = y1 + t * dy;
    if (clamp) {
        const double toFirst = distsq(fx, fy, x1, y1), toSecond = distsq(fx, fy, x2, y2);
        // A foot farther from one end than the segment is long lies outside it. On a segment of
        // length 10, a foot 12 from the first end has 144 > 100 and moves to the second.
        if (toFirst > length || toSecond > length) {
            const bool first = toFirst <= toSecond;
            fx = first ? x1 : x2;
            fy = first ? y1 : y2;
        }
    }
    *ox = fx;
    *oy = fy;
}

bool kodbIsPointBetweenRays(const KoGePoint3d& apex, const KoGePoint3d& p1, const KoGePoint3d& p2,
                            const KoGePoint3d& point, const KoGeVector3d& normal)
{
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    const KoGePoint3d o = toPlane * apex;
    const KoGeVector3d n = toPlane * normal;
    const KoGeVector3d r1 = toPlane * p1 - o, r2 = toPlane * p2 - o, v = toPlane * point - o;
    // A ray without length, or a point on the apex, has no direction, so the answer is false.
    if (r1.isZeroLength() || r2.isZeroLength() || v.isZeroLength())
        return false;
    double a1 = KoGeVector3d::kXAxis.angleTo(r1, n);
    double a2 = KoGeVector3d::kXAxis.angleTo(r2, n);
    double a = KoGeVector3d::kXAxis.angleTo(v, n);
    double low = std::min(a1, a2), high = std::max(a1, a2);
    if (std::fabs((high - low) - r1.angleTo(r2)) > 1e-10) {
        // The smaller angle between the rays crosses the zero direction.
        if (a > high)
            a -= turn;
        // Rays at 10 and 350 degrees differ by 340 although the angle between them is 20. The
        // range becomes -10 to 10, and a point at 355 degrees, moved to -5, is inside.
        high -= turn;
        std::swap(low, high);
    }
    return a >= low && a <= high;
}

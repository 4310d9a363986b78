#include <kodb/geometry/legacy/intersections.h>
#include <kodb/geometry/legacy/legacy_state.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Two circles in the frame of the first centre S, with the larger component of the second centre's offset as
// the first axis. Solves for the points and reports what it found.
struct CirclePair
{
    double points[2][2];
    int count;
};

struct CircleFrame
{
    double sx, sy;    // the first centre
    double dx, dy;    // the second centre, relative to the first
    double rs, rl;    // the radii about the first and the second centre
    double tolerance; // below this the discriminant counts as zero
    double floor;     // an absolute floor of that tolerance, or 0
};

CirclePair solveCircles(const CircleFrame& f, double concentric)
{
    CirclePair result{{{0.0, 0.0}, {0.0, 0.0}}, 0};
    const bool yFirst = std::fabs(f.dy) > std::fabs(f.dx);
    const double M = yFirst ? f.dy : f.dx, m = yFirst ? f.dx : f.dy;
    if (f.rl * concentric > std::fabs(M) || M == 0.0)
        return result;
    const double h = (f.rl * f.rl - M * M - m * m - f.rs * f.rs) / (-2.0 * M);
    const double slope = m / M;
    const double A = slope * slope + 1.0, B = -2.0 * h * slope, C = h * h - f.rs * f.rs;
    const double disc = B * B - 4.0 * A * C;
    const bool tangent = std::fabs(disc) < f.tolerance || std::fabs(disc) < f.floor;
    if (!tangent && disc < 0.0)
        return result;
    const double root = std::sqrt(std::fabs(disc));
    auto place = [&](double v, double* out) {
        const double u = h - slope * v;
        out[0] = f.sx + (yFirst ? v : u);
        out[1] = f.sy + (yFirst ? u : v);
    };
    place((root - B) / (2.0 * A), result.points[0]);
    result.count = 1;
    if (root != 0.0) {
        place((-B - root) / (2.0 * A), result.points[1]);
        result.count = 2;
        if (tangent) {
            result.points[0][0] = (result.points[0][0] + result.points[1][0]) / 2.0;
            result.points[0][1] = (result.points[0][1] + result.points[1][1]) / 2.0;
            result.count = 1;
        }
    }
    return result;
}

// A·t² + B·t + C = 0 as the legacy layer solves it: one root when tangent, the stable pair q / A, C / q else.
// A linear equation (A = 0) has its one root; none when B is zero too.
int solveQuadratic(double A, double B, double C, bool tangent, double roots[2])
{
    if (A == 0.0) {
        if (B == 0.0)
            return 0;
        roots[0] = -C / B;
        return 1;
    }
    const double disc = B * B - 4.0 * A * C;
    if (tangent) {
        roots[0] = -B / (2.0 * A);
        return 1;
    }
    if (disc < 0.0)
        return 0;
    const double q = -(B + (B >= 0.0 ? 1.0 : -1.0) * std::sqrt(disc)) / 2.0;
    roots[0] = q / A;
    roots[1] = q != 0.0 ? C / q : roots[0];
    return 2;
}

// The other coordinate of a point on the line, given the eliminated coordinate's partner t.
void pointOnLine(const double* l, bool eliminateX, double t, double* out)
{
    if (eliminateX) {
        out[0] = -(l[1] * t + l[2]) / l[0];
        out[1] = t;
    } else {
        out[0] = t;
        out[1] = -(l[0] * t + l[2]) / l[1];
    }
    out[2] = 0.0;
}

void store(const double points[][3], int count)
{
    auto& state = kodb::workingLegacyState();
    for (int i = 0; i < count && i < 2; ++i) {
        state.intersection[i][0] = points[i][0];
        state.intersection[i][1] = points[i][1];
    }
}

} // namespace

int intcirc(double x1, double y1, double r1, double x2, double y2, double r2)
{
    if (r1 == 0.0 && r2 == 0.0)
        return 0;
    const bool firstSmaller = r1 <= r2;
    const double sx = firstSmaller ? x1 : x2, sy = firstSmaller ? y1 : y2;
    const double lx = firstSmaller ? x2 : x1, ly = firstSmaller ? y2 : y1;
    const double rs = firstSmaller ? r1 : r2, rl = firstSmaller ? r2 : r1;
    const double largest = std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)});
    const CirclePair pair = solveCircles({sx, sy, lx - sx, ly - sy, rs, rl, rs * 8e-12 * largest, 0.0}, 1e-12);
    const double points[2][3] = {{pair.points[0][0], pair.points[0][1], 0.0},
                                 {pair.points[1][0], pair.points[1][1], 0.0}};
    store(points, pair.count);
    return pair.count;
}

int g_2picc(double r1, const double c2[3], double r2, double out[2][3])
{
    const CirclePair pair = solveCircles({0.0, 0.0, c2[0], c2[1], r1, r2, r1 * 8e-12, 1e-6}, 1e-12);
    for (int i = 0; i < pair.count; ++i) {
        out[i][0] = pair.points[i][0];
        out[i][1] = pair.points[i][1];
        out[i][2] = c2[2];
    }
    return pair.count;
}

int g_2pilc(const lineq l, double r, double out[2][3])
{
    const double a = l[0], b = l[1], c = l[2];
    if (a == 0.0 && b == 0.0)
        return 0;
    const bool eliminateX = std::fabs(a) > std::fabs(b);
    const double keep = eliminateX ? b : a, drop = eliminateX ? a : b;
    const double A = a * a + b * b, B = 2.0 * keep * c, C = c * c - drop * drop * r * r;
    const double disc = B * B - 4.0 * A * C;
    double roots[2];
    const int count = solveQuadratic(A, B, C, r * r * 1e-14 > disc * disc, roots);
    for (int i = 0; i < count; ++i)
        pointOnLine(l, eliminateX, roots[i], out[i]);
    return count;
}

int g2pilc(const lineq line, const quadeq conic, double out[2][3])
{
    double q[6], l[3];
    std::memcpy(q, conic, sizeof q);
    std::memcpy(l, line, sizeof l);
    if (l[0] == 0.0 && l[1] == 0.0)
        return 0;
    // Without an x·y term the linear terms can be taken out by moving the origin to the conic's centre; a conic
    // without a square in x or y (a parabola) has no centre and is used as it stands.
    double shiftX = 0.0, shiftY = 0.0;
    const bool centred = q[1] != 0.0 || (q[3] == 0.0 && q[4] == 0.0);
    if (!centred && q[0] != 0.0 && q[2] != 0.0) {
        shiftX = q[3] / (2.0 * q[0]);
        shiftY = q[4] / (2.0 * q[2]);
        q[5] -= q[3] * q[3] / (4.0 * q[0]) + q[4] * q[4] / (4.0 * q[2]);
        q[3] = q[4] = 0.0;
        l[2] -= l[0] * shiftX + l[1] * shiftY;
    }
    const bool eliminateX = std::fabs(l[0]) > std::fabs(l[1]);
    // The eliminated coordinate is p·t + s.
    const double p = eliminateX ? -l[1] / l[0] : -l[0] / l[1];
    const double s = eliminateX ? -l[2] / l[0] : -l[2] / l[1];
    double A, B, C;
    if (eliminateX) {
        A = q[0] * p * p + q[1] * p + q[2];
        B = 2.0 * q[0] * p * s + q[1] * s + q[3] * p + q[4];
        C = q[0] * s * s + q[3] * s + q[5];
    } else {
        A = q[0] + q[1] * p + q[2] * p * p;
        B = q[1] * s + 2.0 * q[2] * p * s + q[3] + q[4] * p;
        C = q[2] * s * s + q[4] * s + q[5];
    }
    const double disc = B * B - 4.0 * A * C;
    const bool plain = q[1] == 0.0 && q[3] == 0.0 && q[4] == 0.0;
    const bool tangent = plain ? -q[5] * 1e-18 >= disc * disc
                               : std::max(std::fabs(B * B), std::fabs(4.0 * A * C)) * 1e-10 >= std::fabs(disc);
    double roots[2];
    const int count = solveQuadratic(A, B, C, tangent, roots);
    for (int i = 0; i < count; ++i) {
        pointOnLine(l, eliminateX, roots[i], out[i]);
        out[i][0] -= shiftX;
        out[i][1] -= shiftY;
    }
    return count;
}

int intconic(const quadeq q, const lineq l)
{
    double points[2][3];
    const int count = g2pilc(l, q, points);
    store(points, count);
    return count;
}

int arcint(int n, double cx, double cy, double a0, double a1, double r)
{
    auto& points = kodb::workingLegacyState().intersection;
    auto onTheArc = [&](const double* p) { return onarc(angle(cx, cy, p[0], p[1]), a0, a1, r); };
    int count = std::clamp(n, 0, 2);
    if (count == 2 && !onTheArc(points[1]))
        count = 1;
    if (count >= 1 && !onTheArc(points[0])) {
        points[0][0] = points[1][0];
        points[0][1] = points[1][1];
        --count;
    }
    return count;
}

int arcint(int n, double cx, double cy, double a0, double a1)
{
    return arcint(n, cx, cy, a0, a1, 0.0);
}

namespace {

// The point of a line that starts at base and runs along dir and on which q lies within tol; false when q is
// not on the line.
bool pointOnLine3d(const double q[3], const double base[3], const double dir[3], double tol)
{
    int axis = -1;
    for (int k = 0; k < 3 && axis < 0; ++k)
        if (std::fabs(dir[k]) > tol)
            axis = k;
    if (axis < 0)
        return false;
    const double t = (q[axis] - base[axis]) / dir[axis];
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(base[k] + t * dir[k] - q[k]) <= tol))
            return false;
    return true;
}

// The two axes of largest magnitude of a vector, largest first.
void topAxes(const double v[3], int& first, int& second)
{
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int a, int b) { return std::fabs(v[a]) > std::fabs(v[b]); });
    first = order[0];
    second = order[1];
}

} // namespace

int int3dline(const double p[4][3], int segments, double out[3])
{
    double largest = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, std::fabs(p[i][k]));
    const double tol = 1e-8 * largest;
    double d1[3], d2[3];
    g_subvec(p[1], p[0], d1);
    g_subvec(p[3], p[2], d2);
    const double len1 = fabsv(d1), len2 = fabsv(d2);
    if (!std::isfinite(len1) || !std::isfinite(len2))
        return 0;
    if (len1 < tol && len2 < tol)
        return 0;
    if (len1 < tol || len2 < tol) {
        // A line of no length meets the other where its point lies on it.
        const double* point = len1 < tol ? p[0] : p[2];
        const double* base = len1 < tol ? p[2] : p[0];
        const double* end = len1 < tol ? p[3] : p[1];
        const double* dir = len1 < tol ? d2 : d1;
        if (!pointOnLine3d(point, base, dir, tol))
            return 0;
        if (segments && !onsg3d(point, base, end, tol))
            return 0;
        std::memmove(out, point, 3 * sizeof(double));
        return 1;
    }
    double normal[3];
    cross(normal, d1, d2);
    if (fabsv(normal) <= 1e-6 * len1 * len2)
        return 0;
    double between[3];
    g_subvec(p[2], p[0], between);
    const double lengths = len1 * len2;
    const double skewTolerance = lengths < 1e-6 ? 1e-8 : 1e-8 * lengths;
    if (std::fabs(dotp(between, normal)) > skewTolerance)
        return 0;

    // Solve p0 + t·d1 = p2 + s·d2 in the two axes that condition the system best.
    int first1, second1, first2, second2;
    topAxes(d1, first1, second1);
    topAxes(d2, first2, second2);
    int a = first1, b = first2;
    if (first1 == first2) {
        if (std::fabs(d1[second1]) > std::fabs(d2[second2]))
            a = second1;
        else
            b = second2;
    }
    auto det = [&](int i, int j) { return d2[i] * d1[j] - d1[i] * d2[j]; };
    const double wellPosed = 1e-8 * std::min(len1, len2) * std::max(len1, len2);
    if (std::fabs(det(a, b)) < wellPosed) {
        const int third = 3 - a - b;
        if (std::fabs(det(a, third)) >= std::fabs(det(third, b)))
            b = third;
        else
            a = third;
    }
    const double d = det(a, b);
    if (d == 0.0)
        return 0;
    const double t = (d2[a] * between[b] - between[a] * d2[b]) / d;
    double point[3];
    sumvec(point, 1.0, p[0], t, d1);
    if (segments && (!onsg3d(point, p[0], p[1], tol) || !onsg3d(point, p[2], p[3], tol)))
        return 0;
    std::memcpy(out, point, sizeof point);
    return 1;
}

int gcs3p(const double p1[2], const double p2[2], const double p3[2], gcircle* circle)
{
    auto bisector = [](const double* p, const double* q, double* l) {
        l[0] = q[0] - p[0];
        l[1] = q[1] - p[1];
        l[2] = -(l[0] * (p[0] + q[0]) / 2.0 + l[1] * (p[1] + q[1]) / 2.0);
        return l[0] != 0.0 || l[1] != 0.0;
    };
    double l1[3], l2[3], center[2];
    if (!bisector(p1, p2, l1) || !bisector(p2, p3, l2) || gpi2l(l1, l2, center) != 1)
        return 0;
    circle->x = center[0];
    circle->y = center[1];
    circle->radius = distan2(center, p1);
    return 1;
}

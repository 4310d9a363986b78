/*
 * Converts between a bulged segment, given by two end points and the tangent of a quarter of the
 * arc's sweep, and the centre, radius and angles of its arc. bulgeCentre does the planar geometry
 * for the functions that turn a bulge into an arc; bulgeArc and kodbMakeArc reach it through
 * vertexEdgeToArc. A positive bulge runs counter-clockwise from the first point to the second. For
 * a negative one the two angles are swapped so that they still read counter-clockwise, except in
 * bulgeToArcWithSense, which reports the direction instead.
 */
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/legacy/bulge_arcs.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr double pi = std::numbers::pi;

// The centre of the arc of a bulged segment in the XY plane; the bulge must not be zero.
void bulgeCentre(double x1, double y1, double x2, double y2, double b, double& cx, double& cy)
{
    // With b = tan(sweep / 4), k is the cotangent of half the sweep, and the centre lies k
    // half-chords to the left of the chord's middle. From (0, 0) to (2, 0), b = 0.5 gives k = 0.75
    // and the centre (1, 0.75); b = 1 gives the middle itself.
    const double k = (1.0 / b - b) / 2.0;
    cx = (x1 + x2 - (y2 - y1) * k) / 2.0;
    cy = ((x2 - x1) * k + y1 + y2) / 2.0;
}

bool usableBulge(double b)
{
    return b != 0.0 && std::isfinite(b);
}

} // namespace

int bulge_to_arc(const double p1[3], const double p2[3], double b, double center[3], double* r, double* a0, double* a1)
{
    if (!usableBulge(b))
        return -1;
    double c[3];
    bulgeCentre(p1[0], p1[1], p2[0], p2[1], b, c[0], c[1]);
    c[2] = p1[2];
    *r = distan2(p1, p2) * std::fabs(1.0 / b + b) / 4.0;
    *a0 = angle2(c, p1);
    *a1 = angle2(c, p2);
    if (b < 0.0)
        std::swap(*a0, *a1);
    center[0] = c[0];
    center[1] = c[1];
    center[2] = c[2];
    return 0;
}

int vertexEdgeToArc(const double p1[2], const double p2[2], double b, double center[2], double* r, double* a0,
                    double* a1)
{
    if (!usableBulge(b))
        return -1;
    double c[2];
    bulgeCentre(p1[0], p1[1], p2[0], p2[1], b, c[0], c[1]);
    *r = distan2(c, p1);
    *a0 = angle2(c, p1);
    *a1 = angle2(c, p2);
    if (b < 0.0)
        std::swap(*a0, *a1);
    center[0] = c[0];
    center[1] = c[1];
    return 0;
}

int bulgeToArcWithSense(const double p1[2], const double p2[2], double b, double center[2], double* r, double* a0,
                        double* a1, bool* ccw)
{
    if (!(std::fabs(b) >= 1e-6) || !std::isfinite(b))
        return 3;
    // The centre goes straight into the output while the end points are still read below, so
    // center must not share storage with p1 or p2.
    bulgeCentre(p1[0], p1[1], p2[0], p2[1], b, center[0], center[1]);
    *r = distan2(center, p1);
    *a0 = angle2(center, p1);
    *a1 = angle2(center, p2);
    *ccw = b > 0.0;
    return 0;
}

void arc_to_bulge(const double center[3], double r, double a0, double a1, double start[3], double end[3], double* b)
{
    gppad(center, a0, r, start);
    gppad(center, a1, r, end);
    // An arc across angle zero gives a negative difference: from 3π/2 to 0 it is -3π/2, one turn
    // more makes π/2, and the bulge is tan(π/8), about 0.414.
    double sweep = a1 - a0;
    if (sweep < 0.0)
        sweep += 2.0 * pi;
    *b = std::tan(sweep / 4.0);
}

double arclen(double x1, double y1, double x2, double y2, double b)
{
    const double chord = distan(x1, y1, x2, y2);
    if (!(std::fabs(b) >= 1e-6))
        return chord;
    // This is radius times sweep, with radius chord · (1/b + b) / 4 and sweep 4 · atan(b). Both
    // factors change sign with b, so the length stays positive; chord 2 and b = 1 give π.
    return chord * std::atan(b) * (1.0 / b + b);
}

double newbulge(double x1, double y1, double x2, double y2, double r, double x3, double y3, double w)
{
    const double h = distan(x1, y1, x2, y2) / 2.0;
    // Two equal points have no arc between them.
    if (h == 0.0)
        return 0.0;
    if (h >= r)
        return 1.0;
    const double delta = fixangle(angle(x1, y1, x3, y3) - angle(x1, y1, x2, y2));
    const bool minor = w > 0.0 ? delta < pi : delta >= pi;
    const double rise = std::sqrt(r * r - h * h);
    // The two bulges are reciprocal, since (r - rise)(r + rise) = h². With h = 1 and r = 1.25,
    // rise is 0.75, so the minor arc has 0.5 and the major one 2.
    const double bulge = minor ? (r - rise) / h : (r + rise) / h;
    return w < 0.0 ? -bulge : bulge;
}

double g_new_bulge(const double p1[3], const double p2[3], double r, const double ref[3], int dir)
{
    const KoGePoint3d a(p1[0], p1[1], p1[2]), b(p2[0], p2[1], p2[2]), q(ref[0], ref[1], ref[2]);
    if (a.isEqualTo(b) || r == 0.0)
        return 0.0;
    const double sense = dir != 0 ? 1.0 : -1.0;
    const KoGePoint3d middle = a + (b - a) * 0.5;
    if (q.isEqualTo(middle))
        return sense;
    const double h = a.distanceTo(b) / 2.0;
    double t = (std::sqrt(std::fmax(0.0, r * r - h * h)) + r) / h;
    const double turn = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    // t holds the major arc's bulge up to here. A reference point to the left of a
    // counter-clockwise chord, or to the right of a clockwise one, selects the minor arc.
    if (sense * turn > 0.0)
        t = 1.0 / t;
    return sense * t;
}

void tan_vector(const double p[3], const double center[3], double b, double out[3])
{
    out[0] = out[1] = out[2] = 0.0;
    if (b == 0.0)
        return;
    const double rx = center[0] - p[0], ry = center[1] - p[1];
    // A counter-clockwise arc runs a quarter turn clockwise from the direction to its centre.
    double t[3] = {b > 0.0 ? ry : -ry, b > 0.0 ? -rx : rx, 0.0};
    if (univec(t, t) == 0) {
        out[0] = t[0];
        out[1] = t[1];
    }
}

bool bulgeArc(double b, const KoGePoint3d& first, const KoGePoint3d& second, KoGePoint3d& centre, double& radius,
              double& startAngle, double& endAngle)
{
    const double p1[2] = {first.x, first.y}, p2[2] = {second.x, second.y};
    double c[2];
    if (vertexEdgeToArc(p1, p2, b, c, &radius, &startAngle, &endAngle) != 0)
        return false;
    centre.set(c[0], c[1], 0.0);
    return true;
}

Tarn::ErrorStatus kodbMakeArc(const KoGePoint3d& start, const KoGePoint3d& end, double bulge,
                              const KoGeVector3d& normal, KoGeCircArc3d& arc)
{
    const double p1[2] = {start.x, start.y}, p2[2] = {end.x, end.y};
    double centre[2], radius, startAngle, endAngle;
    // Equal points pass the bulge check but would give an arc of radius zero, so they are refused
    // here, before arc is touched.
    if (p1[0] == p2[0] && p1[1] == p2[1])
        return Tarn::eDegenerateGeometry;
    if (vertexEdgeToArc(p1, p2, bulge, centre, &radius, &startAngle, &endAngle) != 0)
        return Tarn::eDegenerateGeometry;
    const KoGePoint3d worldCentre = KoGeMatrix3d::planeToWorld(normal) * KoGePoint3d(centre[0], centre[1], start.z);
    arc.set(worldCentre, normal, normal.perpVector(), radius, startAngle, endAngle);
    return Tarn::eOk;
}

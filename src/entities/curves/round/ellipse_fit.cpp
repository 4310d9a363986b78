// An elliptical arc about a given center through three points: the conic centered there that passes through them,
// run from the first point through the second to the third.

#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/linear/point2d.h>

#include "entities/curves/curve/curve_primitives.h"
#include "entities/curves/round/ellipse_imp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
// Bounds the difference of the squared-term coefficients as well as the coefficients along the
// axes.
constexpr double kCoefficientTolerance = 1e-7;
constexpr double kSquaredAxisMinimum = 9.999999999999998e-15;

// atan2 gives angles from -pi to pi; the negative ones move up by a turn, so (0, -1) has 3 pi/2
// rather than -pi/2.
double angleOf(const KoGePoint2d& p)
{
    const double a = std::atan2(p.y, p.x);
    return a < 0.0 ? a + kTurn : a;
}

double cross(const KoGeVector2d& a, const KoGeVector2d& b)
{
    return a.x * b.y - a.y * b.x;
}

// Whether the origin lies inside the triangle of a point and the two that follow it round the origin: then no
// ellipse about the origin passes through all of them and their reflections.
bool originInside(const KoGePoint2d& pi, const KoGePoint2d& pj, const KoGePoint2d& pk)
{
    const KoGeVector2d d1 = KoGePoint2d(0, 0) - pi;
    const KoGeVector2d d2 = pj - pi;
    const KoGeVector2d d3 = pk - pi;
    const double c1 = cross(d1, d3);
    const double c2 = cross(d3, d2);
    const double c3 = cross(d2, d1);
    return (c1 * c2 > 0.0 && c2 * c3 > 0.0 && c1 * c3 > 0.0);
}

// Neither semi-axis is promised to be the longer one; fitEllipseArc puts them in order at the end.
struct Conic
{
    double theta = 0.0; // the direction of the first semi-axis
    double a = 0.0;     // along theta
    double b = 0.0;     // across it
};

// The ellipse x'²/a² + y'²/b² = 1 about the origin through three points; none for a configuration that no such
// ellipse passes through.
std::optional<Conic> conicThrough(const std::array<KoGePoint2d, 3>& p)
{
    std::array<KoGePoint2d, 6> ring;
    // An ellipse about the origin also holds the reflection of each of its points, so (2, 1)
    // brings (-2, -1) with it.
    for (int i = 0; i < 3; ++i) {
        ring[static_cast<std::size_t>(2 * i)] = p[static_cast<std::size_t>(i)];
        ring[static_cast<std::size_t>(2 * i + 1)] =
            KoGePoint2d(-p[static_cast<std::size_t>(i)].x, -p[static_cast<std::size_t>(i)].y);
    }
    std::sort(ring.begin(), ring.end(),
              [](const KoGePoint2d& l, const KoGePoint2d& r) { return angleOf(l) < angleOf(r); });
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (originInside(ring[i], ring[(i + 1) % 6], ring[(i + 2) % 6]))
            return std::nullopt;
    }
    // A x² + B xy + C y² = 1 through the three points, by Cramer's rule.
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
        const KoGePoint2d& q = p[static_cast<std::size_t>(i)];
        m[i][0] = q.x * q.x;
        m[i][1] = q.x * q.y;
        m[i][2] = q.y * q.y;
    }
    auto det = [](const double r[3][3]) {
        return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    };
    // The determinant vanishes when two points share a line through the origin: (1, 0) and (2, 0)
    // give the rows 1, 0, 0 and 4, 0, 0. fitEllipseArc sends opposite points elsewhere for this
    // reason.
    const double d = det(m);
    if (d == 0.0)
        return std::nullopt;
    double coefficients[3];
    // For each unknown, its column gives way to the right-hand side, which is 1 in all three
    // equations.
    for (int c = 0; c < 3; ++c) {
        double r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = j == c ? 1.0 : m[i][j];
        coefficients[c] = det(r) / d;
    }
    const double A = coefficients[0];
    const double B = coefficients[1];
    const double C = coefficients[2];
    Conic conic;
    // Turning by theta removes the mixed term, as tan 2 theta = B / (A - C). With A and C equal,
    // pi/4 does so for either sign of B, and for a circle any direction serves.
    conic.theta = std::fabs(A - C) < kCoefficientTolerance ? std::numbers::pi / 4.0 : 0.5 * std::atan2(B, A - C);
    const double c = std::cos(conic.theta);
    const double s = std::sin(conic.theta);
    // The coefficients of the turned equation are 1/a² and 1/b². For A = 0.25, B = 0, C = 1, theta
    // is pi/2, along is 1 and across 0.25, so a = 1 and b = 2.
    const double along = A * c * c + B * s * c + C * s * s;
    const double across = A * s * s - B * s * c + C * c * c;
    // A coefficient near zero would mean an axis without end; this bound stops semi-axes beyond
    // about 3162.
    if (std::fabs(along) < kCoefficientTolerance || std::fabs(across) < kCoefficientTolerance)
        return std::nullopt;
    const double a2 = 1.0 / along;
    const double b2 = 1.0 / across;
    // A negative square, which a hyperbola gives, is refused here too, before the roots are taken.
    if (a2 < kSquaredAxisMinimum || b2 < kSquaredAxisMinimum)
        return std::nullopt;
    conic.a = std::sqrt(a2);
    conic.b = std::sqrt(b2);
    return conic;
}

// The ellipse with one diameter from a point to its opposite, as an axis, that passes through a third point.
std::optional<Conic> conicOfDiameter(const KoGePoint2d& end, const KoGePoint2d& through)
{
    const double a = std::hypot(end.x, end.y);
    if (a < 1e-10)
        return std::nullopt;
    Conic conic;
    conic.theta = std::atan2(end.y, end.x);
    // The third point in the frame of the diameter: x along it, y across it.
    const double x = (through.x * end.x + through.y * end.y) / a;
    const double y = (-through.x * end.y + through.y * end.x) / a;
    // Solving x²/a² + y²/b² = 1 for b gives |y| / sqrt(1 - x²/a²). With end (2, 0) and through (1,
    // 1), rest is 0.75 and b about 1.155. A point on the diameter, or level with its ends or
    // beyond, leaves no ellipse.
    const double rest = 1.0 - (x * x) / (a * a);
    if (rest <= 0.0 || std::fabs(y) < 1e-10)
        return std::nullopt;
    conic.a = a;
    conic.b = std::fabs(y) / std::sqrt(rest);
    return conic;
}

double paramOf(const Conic& conic, const KoGePoint2d& p)
{
    // The ellipse parameter differs from the polar angle unless a equals b: with a = 2 and b = 1,
    // a point 45 degrees from the first axis has parameter 63.4 degrees.
    const double psi = angleOf(p) - conic.theta;
    const double t = std::atan2(std::sin(psi), (conic.b / conic.a) * std::cos(psi));
    return t < 0.0 ? t + kTurn : t;
}

bool opposite(const KoGePoint2d& p, const KoGePoint2d& q)
{
    // A vanishing cross product puts both on one line through the origin; the negative dot product
    // rules out points on the same side. The tolerance grows with the squared length of p.
    return std::fabs(cross(KoGeVector2d(p.x, p.y), KoGeVector2d(q.x, q.y))) <=
               1e-10 * std::max(1.0, p.x * p.x + p.y * p.y) &&
           (p.x * q.x + p.y * q.y) < 0.0;
}

} // namespace

namespace kodb {

// Writes to result only on success, so a caller can try another center after a failure.
Tarn::ErrorStatus fitEllipseArc(const KoGeEllipArc3d& reference, const KoGePoint3d& center, const KoGePoint3d& p1,
                                const KoGePoint3d& p2, const KoGePoint3d& p3, KoGeEllipArc3d& result)
{
    KoGePoint3dArray all;
    for (const KoGePoint3d& p : {p1, p2, p3, center})
        all.append(p);
    double origin[3];
    double n[3];
    if (planarityOfPoints(all, origin, n) != KoDb::kPlanar)
        return Tarn::eGeneralModelingFailure;
    KoGePoint3dArray curvePoints;
    for (const KoGePoint3d& p : {p1, p2, p3})
        curvePoints.append(p);
    // No ellipse meets a line three times. This call also fills n anew, so the normal below comes
    // from the curve points alone.
    if (planarityOfPoints(curvePoints, origin, n) == KoDb::kLinear)
        return Tarn::eGeneralModelingFailure;
    KoGeVector3d normal(n[0], n[1], n[2]);
    normal.normalize();
    // Keeps the side of the reference arc, so that rising parameters turn the same way as before.
    if (normal.dotProduct(reference.normal()) < 0.0)
        normal = -normal;
    // The normal, x and y form a right-handed frame, so flat angles grow counterclockwise about
    // the normal.
    const KoGeVector3d x = normal.perpVector().normal();
    const KoGeVector3d y = normal.crossProduct(x);
    auto flat = [&](const KoGePoint3d& p) {
        const KoGeVector3d v = p - center;
        return KoGePoint2d(v.dotProduct(x), v.dotProduct(y));
    };
    const std::array<KoGePoint2d, 3> q = {flat(p1), flat(p2), flat(p3)};
    std::optional<Conic> conic;
    // Two opposite points fix only a diameter and leave the conic undetermined. Taking that
    // diameter as an axis settles it, and the remaining point gives the other axis.
    if (opposite(q[0], q[2]))
        conic = conicOfDiameter(q[0], q[1]);
    else if (opposite(q[0], q[1]))
        conic = conicOfDiameter(q[0], q[2]);
    else if (opposite(q[1], q[2]))
        conic = conicOfDiameter(q[1], q[0]);
    else
        conic = conicThrough(q);
    if (!conic)
        return Tarn::eGeneralModelingFailure;
    const double t1 = paramOf(*conic, q[0]);
    double t2 = paramOf(*conic, q[1]);
    double t3 = paramOf(*conic, q[2]);
    // Both later parameters are lifted to lie at or after the first, which makes their order along
    // the turn comparable.
    if (t2 < t1)
        t2 += kTurn;
    if (t3 < t1)
        t3 += kTurn;
    double start = t1;
    double end = t3;
    // Parameters must rise from start to end. If the third point comes before the second, the arc
    // runs from the third to the first instead: 0, 270 and 90 degrees give 90 to 360, which
    // contains 270.
    if (!(t3 > t2)) {
        start = t3 > kTurn ? t3 - kTurn : t3;
        end = t1 < start ? t1 + kTurn : t1;
    }
    KoGeVector3d major = (x * std::cos(conic->theta) + y * std::sin(conic->theta)) * conic->a;
    double ratio = conic->b / conic->a;
    // The major axis must be the longer one. The new axis lies a quarter turn ahead, so the
    // parameters drop by pi/2 to name the same points; start may become negative, but the sweep is
    // unchanged.
    if (ratio > 1.0) {
        major = normal.crossProduct(major).normal() * conic->b;
        ratio = 1.0 / ratio;
        start -= std::numbers::pi / 2.0;
        end -= std::numbers::pi / 2.0;
    }
    // A full ellipse is built just for its center, axes and radii; the arc's own range enters in
    // the set call below.
    const std::unique_ptr<KoGeEllipArc3d> made(makeEllipseArc(center, reference.normal(), major, ratio, 0.0, kTurn));
    if (!made)
        return Tarn::eGeneralModelingFailure;
    result.set(made->center(), made->majorAxis(), made->minorAxis(), made->majorRadius(), made->minorRadius(), start,
               end);
    return Tarn::eOk;
}

} // namespace kodb

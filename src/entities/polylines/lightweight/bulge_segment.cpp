/*
 * Converts a segment given by two end points and a bulge into arc geometry, and answers length,
 * position, area and nearest-point questions about it. Evaluation, the on-segment test and the
 * closest-point search go through arcOfBulge and take its refusal as the sign to use straight-line
 * arithmetic, so coincident ends follow that path too. Length and area skip the arc and use closed
 * formulas in chord and bulge. Nothing is kept between calls; a caller must pass the same zero
 * tolerance throughout to get consistent answers.
 */
#include "entities/polylines/lightweight/bulge_segment.h"

#include <kodb/geometry/linear/angle.h>

#include <algorithm>
#include <cmath>

namespace kodb::polylines {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

} // namespace

// The sweep is positive for both senses, so the sense decides whether it is added to the start
// angle or taken from it.
double BulgeArc::angleAt(double f) const
{
    return normalizedAngle(ccw ? startAngle + sweep * f : startAngle - sweep * f);
}

Tarn::ErrorStatus arcOfBulge(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, BulgeArc& arc,
                             double zeroTol)
{
    if (isZeroBulge(bulge, zeroTol) || from.isEqualTo(to))
        return Tarn::eInvalidInput;
    // From (0,0) to (2,0) with bulge 0.5, k is 0.75, the centre (1,0.75) and the radius 1.25. A
    // bulge of 1 gives k = 0 and puts the centre at the middle of the chord. The sign of the bulge
    // moves the centre to one side of the chord or the other.
    const double k = (1.0 / bulge - bulge) / 2.0;
    arc.centre = KoGePoint2d((from.x + to.x - (to.y - from.y) * k) / 2.0, ((to.x - from.x) * k + from.y + to.y) / 2.0);
    arc.radius = arc.centre.distanceTo(from);
    arc.startAngle = normalizedAngle(std::atan2(from.y - arc.centre.y, from.x - arc.centre.x));
    arc.endAngle = normalizedAngle(std::atan2(to.y - arc.centre.y, to.x - arc.centre.x));
    arc.ccw = bulge > 0.0;
    // The sweep follows from the bulge itself, which stays exact for a full half circle and beyond.
    arc.sweep = 4.0 * std::atan(std::fabs(bulge));
    return Tarn::eOk;
}

double segmentLength(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, double zeroTol)
{
    const double chord = from.distanceTo(to);
    if (isZeroBulge(bulge, zeroTol))
        return chord;
    const double b = std::fabs(bulge);
    // This is radius times sweep, with radius = chord (1/b + b) / 4 and sweep = 4 atan(b). A chord
    // of 2 with bulge 1 gives pi.
    return chord * (1.0 / b + b) * std::atan(b);
}

KoGeVector2d evaluateSegment(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, double f, int order,
                             double zeroTol)
{
    BulgeArc arc;
    if (arcOfBulge(from, to, bulge, arc, zeroTol) != Tarn::eOk) {
        if (order == 0)
            return (from + (to - from) * f).asVector();
        return order == 1 ? to - from : KoGeVector2d(0.0, 0.0);
    }
    const double theta = arc.angleAt(f);
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    switch (order) {
    case 0: return arc.centre.asVector() + KoGeVector2d(c, s) * arc.radius;
    case 1: {
        const KoGeVector2d tangent = KoGeVector2d(-s, c) * (arc.radius * arc.sweep);
        return arc.ccw ? tangent : tangent * -1.0;
    }
    default: {
        const KoGeVector2d inward = KoGeVector2d(-c, -s) * (arc.radius * arc.sweep * arc.sweep);
        return arc.ccw ? inward : inward * -1.0;
    }
    }
}

double bulgeSegmentArea(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, double zeroTol)
{
    if (isZeroBulge(bulge, zeroTol))
        return 0.0;
    const double h = from.distanceTo(to);
    const double a = std::fabs(bulge);
    // For a chord of 2 and a bulge of 1 the bracket is pi, and the area pi / 2, the half disc of
    // radius 1.
    const double area = (std::atan(a) * (1.0 / (a * a) + a * a + 2.0) + (a - 1.0 / a)) * h * h / 8.0;
    return bulge < 0.0 ? -area : area;
}

bool fractionOnSegment(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, const KoGePoint2d& point,
                       double& fraction, double zeroTol, double onTol)
{
    const double tol = onTol;
    BulgeArc arc;
    if (arcOfBulge(from, to, bulge, arc, zeroTol) != Tarn::eOk) {
        const double length = from.distanceTo(to);
        if (length <= tol)
            return false;
        const KoGeVector2d u = (to - from) / length;
        const KoGeVector2d w = point - from;
        if (std::fabs(u.crossProduct(w)) >= tol)
            return false;
        const double along = w.dotProduct(u);
        if (along < -tol || along > length + tol)
            return false;
        fraction = std::clamp(along / length, 0.0, 1.0);
        return true;
    }
    if (std::fabs(arc.centre.distanceTo(point) - arc.radius) > tol)
        return false;
    const double theta = normalizedAngle(std::atan2(point.y - arc.centre.y, point.x - arc.centre.x));
    double turned = arc.ccw ? theta - arc.startAngle : arc.startAngle - theta;
    turned = normalizedAngle(turned);
    // The distance tolerance becomes an angle by dividing by the radius; the max keeps that angle
    // at 1 radian or less for tiny arcs.
    const double angularTol = tol / std::max(arc.radius, tol);
    // A point just before the start wraps to almost a full turn, so it is taken as the start
    // itself.
    if (turned > kTwoPi - angularTol)
        turned = 0.0;
    if (turned > arc.sweep + angularTol)
        return false;
    fraction = std::clamp(turned / arc.sweep, 0.0, 1.0);
    return true;
}

KoGePoint2d closestOnSegment(const KoGePoint2d& from, const KoGePoint2d& to, double bulge, const KoGePoint2d& point,
                             double zeroTol)
{
    BulgeArc arc;
    if (arcOfBulge(from, to, bulge, arc, zeroTol) != Tarn::eOk) {
        const KoGeVector2d d = to - from;
        const double lengthSqrd = d.dotProduct(d);
        if (lengthSqrd == 0.0)
            return from;
        const double f = std::clamp((point - from).dotProduct(d) / lengthSqrd, 0.0, 1.0);
        return from + d * f;
    }
    const KoGeVector2d out = point - arc.centre;
    if (out.length() > 0.0) {
        const KoGePoint2d onCircle = arc.centre + out * (arc.radius / out.length());
        double f = 0.0;
        if (fractionOnSegment(from, to, bulge, onCircle, f, zeroTol))
            return onCircle;
    }
    // Reached when the projection on the circle misses the arc, or when the point is the centre
    // and has no direction; a tie goes to the start.
    return point.distanceTo(from) <= point.distanceTo(to) ? from : to;
}

} // namespace kodb::polylines

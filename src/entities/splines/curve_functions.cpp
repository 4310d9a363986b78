// Curve functions of both forms that the modeler bridge shares: the highest order, straight edges, meeting points
// of a curve with itself, end tangents from points and the axes of an elliptical curve.

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/linear/interval.h>

#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/curves/curve/curve_primitives.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/messages.h"

#include <cmath>
#include <numbers>

namespace kodb {
namespace {

// Serves curve requests either by forwarding them to the modeler or by computing them with the
// geometry library, as the modeler flag says. An ENTITY pointer here may be a modeler entity or a
// geometry library curve cast to that type, and the code never checks which, so the flag must
// belong to the pointer. The four-point tangent hands over to the three-point one when
// neighbouring points coincide. On the library side the two axis setters change the ellipse in
// place, refuse an axis that is too short with a printed message, and finish with normaliseAxes.
constexpr std::int32_t kGeometryMaxOrder = 26;
// One limit serves for the length of a given axis, for its projection on an ellipse axis and for
// an existing minor radius.
constexpr double kShortAxis = 1e-10;
constexpr double kPi = std::numbers::pi;

} // namespace

// Order is degree plus one, so the library's 26 allows degree 25.
std::int32_t modelerGetMaxOrder(bool modeler)
{
    return modeler ? modelerHighestCurveOrder() : kGeometryMaxOrder;
}

// The library side makes no segment, so a caller that passes false must expect null.
ENTITY* modelerCreateLineSegment(bool modeler, const KoGePoint3d& start, const KoGePoint3d& end, std::int32_t flag)
{
    return modeler ? modelerMakeLineEdge(start, end, flag) : nullptr;
}

// The path check refuses a spline that crosses itself by the count of this.
std::int32_t modelerIntersectCurveWithSelf(const ENTITY* curve, CurveIntxnPtList& list, bool modeler)
{
    if (modeler)
        return modelerCurveSelfIntersections(const_cast<ENTITY*>(curve), list);
    const auto& held = *reinterpret_cast<const KoGeCurve3d*>(curve);
    CurveIntxnPtList found;
    const std::int32_t count = intersectCurveCurve(held, held, found, nullptr);
    // Leaving here keeps the end points out of the list: a closed curve without a crossing adds
    // nothing.
    if (count == 0)
        return 0;
    KoGeInterval range(1e-12);
    KoGePoint3d start;
    KoGePoint3d end;
    held.getInterval(range, start, end);
    const bool closed = held.isClosed();
    if (closed)
        list.addPoint(start.x, start.y, start.z, range.lowerBound(), range.lowerBound(), nullptr, nullptr, 0);
    for (std::int32_t i = 0; i < found.count(); ++i) {
        // Each crossing goes in twice, once for each parameter at which the curve passes through
        // it.
        const CurveIntxnPoint& p = found[i];
        list.addPoint(p.x, p.y, p.z, p.param1, p.param1, nullptr, nullptr, 0);
        list.addPoint(p.x, p.y, p.z, p.param2, p.param2, nullptr, nullptr, 0);
    }
    if (closed)
        list.addPoint(end.x, end.y, end.z, range.upperBound(), range.upperBound(), nullptr, nullptr, 0);
    // A closed curve over 0 to 8 that crosses itself once, at 2 and 5, lists the parameters 0, 2,
    // 5 and 8 and returns 4; an open one lists 2 and 5 and returns 2.
    return 2 * found.count() + (closed ? 2 : 0);
}

// The tangent at p0 of the circle through the points. For (0,0), (1,1), (2,0) the centre is (1,0)
// and the result (0,1), where the first chord would give a diagonal. Collinear points have no such
// circle and use a chord.
Tarn::ErrorStatus modelerCalculateEndTangent(const KoGePoint3d& p0, const KoGePoint3d& p1, const KoGePoint3d& p2,
                                             KoGeVector3d& tangent, bool)
{
    const KoGeVector3d u = p1 - p0;
    const KoGeVector3d v = p2 - p1;
    if (u.isZeroLength()) {
        tangent = v;
    } else if (v.isZeroLength() || u.isParallelTo(v)) {
        tangent = u;
    } else {
        KoGeCircArc3d arc;
        if (arc.set(p0, p1, p2) != Tarn::eOk) {
            tangent = u;
        } else {
            KoGeInterval range(1e-12);
            arc.getInterval(range);
            KoGePoint3d at;
            KoGeVector3d d[1];
            arc.evaluate(range.lowerBound(), 1, at, d);
            tangent = d[0];
        }
    }
    // Three coincident points leave a zero vector, which is returned as it is with eOk.
    if (!tangent.isZeroLength())
        tangent.normalize();
    return Tarn::eOk;
}

Tarn::ErrorStatus modelerCalculateEndTangent(const KoGePoint3d points[4], KoGeVector3d& tangent, bool modeler)
{
    if (modeler)
        return modelerTangentAtPoints(points, tangent);
    const double c1 = points[0].distanceTo(points[1]);
    const double c2 = points[1].distanceTo(points[2]);
    const double c3 = points[2].distanceTo(points[3]);
    // A repeated point would give two equal parameters and a division by zero in the weights
    // below, so one of the pair is dropped.
    if (c1 == 0.0)
        return modelerCalculateEndTangent(points[1], points[2], points[3], tangent, false);
    if (c2 == 0.0)
        return modelerCalculateEndTangent(points[0], points[1], points[3], tangent, false);
    if (c3 == 0.0)
        return modelerCalculateEndTangent(points[0], points[1], points[2], tangent, false);
    const double d1 = c1;
    const double d2 = c1 + c2;
    const double d3 = c1 + c2 + c3;
    // The cubic through the four points at their chord-length parameters.
    const double t[4] = {0.0, d1 / d3, d2 / d3, 1.0};
    KoGeVector3d derivative;
    // Lagrange's derivative at 0 of the interpolating cubic, coordinate by coordinate.
    for (int i = 0; i < 4; ++i) {
        // Evenly spaced points have t = 0, 1/3, 2/3, 1 and weights -5.5, 9, -4.5, 1. The weights
        // sum to zero, so moving all four points together leaves the tangent alone.
        double weight = 0.0;
        for (int m = 0; m < 4; ++m) {
            if (m == i)
                continue;
            double term = 1.0 / (t[i] - t[m]);
            for (int l = 0; l < 4; ++l)
                if (l != i && l != m)
                    term *= (0.0 - t[l]) / (t[i] - t[l]);
            weight += term;
        }
        derivative += points[i].asVector() * weight;
    }
    tangent = derivative;
    if (!tangent.isZeroLength())
        tangent.normalize();
    return Tarn::eOk;
}

void modelerSetMajorAxis(ENTITY* curve, const KoGeVector3d& axis, std::int32_t option, bool modeler)
{
    if (modeler) {
        modelerSetEllipseMajorAxis(curve, axis, option);
        return;
    }
    auto* ellipse = reinterpret_cast<KoGeEllipArc3d*>(curve);
    const double length = axis.length();
    if (length < kShortAxis) {
        (void)aprintf(kodb::messageText(kodb::msg::majorAxisTooShort));
        return;
    }
    // Option 1 turns the ellipse and scales both radii: an axis (0,10,0) with normal z and ratio
    // 0.5 gives radii 10 and 5 and the minor direction (-1,0,0).
    if (option == 1) {
        const KoGeVector3d major = axis / length;
        const KoGeVector3d minor = ellipse->normal().crossProduct(major).normal();
        ellipse->set(ellipse->center(), major, minor, length, length * ellipse->radiusRatio(), ellipse->startAng(),
                     ellipse->endAng());
    } else {
        // Any other option keeps both directions and the minor radius and takes only the axis's
        // extent along the present major axis. The new major radius can so fall below the minor
        // one, as when 5 by 3 becomes 2 by 3.
        const double projected = axis.dotProduct(ellipse->majorAxis());
        if (std::fabs(projected) < kShortAxis) {
            (void)aprintf(kodb::messageText(kodb::msg::majorAxisTooShort));
            return;
        }
        ellipse->set(ellipse->center(), ellipse->majorAxis(), ellipse->minorAxis(), std::fabs(projected),
                     ellipse->minorRadius(), ellipse->startAng(), ellipse->endAng());
    }
    normaliseAxes(*ellipse);
}

void modelerSetMinorAxis(ENTITY* curve, const KoGeVector3d& axis, bool modeler)
{
    if (modeler) {
        modelerSetEllipseMinorAxis(curve, axis, 0);
        return;
    }
    auto* ellipse = reinterpret_cast<KoGeEllipArc3d*>(curve);
    if (axis.length() < kShortAxis) {
        (void)aprintf(kodb::messageText(kodb::msg::ellipseMinorAxisTooShort));
        return;
    }
    if (std::fabs(ellipse->minorRadius()) < kShortAxis) {
        (void)aprintf(kodb::messageText(kodb::msg::ellipseMinorAxisNone));
        return;
    }
    // Only the extent along the present minor direction counts, and its sign is dropped; the axis
    // never turns the ellipse.
    const double minor = axis.dotProduct(ellipse->minorAxis());
    if (std::fabs(minor) < kShortAxis) {
        (void)aprintf(kodb::messageText(kodb::msg::ellipseMinorAxisTooShort));
        return;
    }
    ellipse->set(ellipse->center(), ellipse->majorAxis(), ellipse->minorAxis(), ellipse->majorRadius(),
                 std::fabs(minor), ellipse->startAng(), ellipse->endAng());
    normaliseAxes(*ellipse);
}

ENTITY* modelerCreateEllipse(bool modeler, const KoGePoint3d& center, const KoGeVector3d& normal,
                             const KoGeVector3d& majorAxis, double ratio, double startAngle, double endAngle,
                             std::int32_t flag)
{
    if (modeler)
        return modelerCreateEllipseEntry(center, normal, majorAxis, ratio, startAngle, endAngle, flag);
    // The result is a library arc behind an ENTITY pointer, so later calls on it must pass modeler
    // as false.
    return reinterpret_cast<ENTITY*>(makeEllipseArc(center, normal, majorAxis, ratio, startAngle, endAngle));
}

void modelerGetEllipseDefnPts(const ENTITY* curve, bool closed, KoGePoint3d points[5], bool modeler)
{
    if (modeler) {
        modelerGetEllipseDefnPtsEntry(const_cast<ENTITY*>(curve), closed ? 1 : 0, points);
        return;
    }
    const auto* ellipse = reinterpret_cast<const KoGeEllipArc3d*>(curve);
    points[0] = ellipse->center();
    if (closed) {
        // Both ends of the major axis come first, then both ends of the minor one. Radii 2 and 1
        // about the origin give (2,0), (-2,0), (0,1), (0,-1).
        const double parameters[4] = {0.0, kPi, kPi / 2.0, 3.0 * kPi / 2.0};
        for (int i = 0; i < 4; ++i)
            points[i + 1] = ellipse->evalPoint(parameters[i]);
        return;
    }
    KoGeInterval range(1e-12);
    ellipse->getInterval(range);
    points[1] = ellipse->evalPoint(range.lowerBound());
    points[2] = ellipse->evalPoint((range.lowerBound() + range.upperBound()) / 2.0);
    points[3] = ellipse->evalPoint(range.upperBound());
    // An open arc has only four points to give; the fifth is filled so that no old value stays in
    // the array.
    points[4] = KoGePoint3d::kOrigin;
}

} // namespace kodb

// The curve protocol of the 2D polyline, answered from one walk over its path vertices per query.

#include <kodb/database/core/database.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/spline_builder.h"

#include <cmath>
#include <memory>

using kodb::polylines::kBulgeZero2d;
using kodb::polylines::Path2d;

namespace {

// Where a parameter falls: the segment and the fraction within it, or a path vertex that the parameter names
// at the end of the range.
struct Place
{
    // Meaningful only while atVertex is false; segment k runs from path vertex k to the next one,
    // and on a closed path the last segment returns to vertex 0.
    std::size_t segment = 0;
    double fraction = 0.0;
    // Tells the reader which pair holds the answer: vertex when true, segment and fraction when
    // false. placeOf fills all four members each time it succeeds, so nothing stale remains from
    // an earlier use.
    bool atVertex = false;
    std::size_t vertex = 0;
};

// The place of a parameter. withEnd moves a parameter at the very end onto the last segment at fraction 1, as
// the derivatives want it.
Tarn::ErrorStatus placeOf(const Path2d& path, double param, bool withEnd, Place& place)
{
    // The whole part of the parameter picks the segment and the rest is the fraction along it.
    // With four vertices, 2.25 is a quarter of the way along segment 2, from vertex 2 towards
    // vertex 3.
    const double whole = std::trunc(param);
    if (whole < 0.0)
        return Tarn::eInvalidInput;
    const std::size_t n = path.vertices.size();
    const double f = param - whole;
    // Bounds the value before the cast below, because converting a double that does not fit into
    // size_t is undefined behaviour.
    if (whole >= static_cast<double>(n) + 1.0)
        return Tarn::eInvalidInput;
    const auto i = static_cast<std::size_t>(whole);
    // Every segment that has a following vertex in the list is settled here, for open and closed
    // paths alike. What remains is the closing segment and the exact end of the range.
    if (i + 1 < n) {
        place = {i, f, false, 0};
        return Tarn::eOk;
    }
    // The closing segment exists only on a closed path with at least two vertices. With four
    // vertices it takes the parameters from 3 up to, but not including, 4.
    if (path.closed && n >= 2 && i == n - 1) {
        place = {i, f, false, 0};
        return Tarn::eOk;
    }
    // The end of a closed path is its start point again: with four vertices, parameter 4 becomes
    // segment 3 at fraction 1, or vertex 0 when the caller does not ask for withEnd. A fraction
    // beyond the tolerance is past the end and is refused.
    if (path.closed && n >= 1 && i == n && std::fabs(f) < kBulgeZero2d) {
        if (withEnd && n >= 2)
            place = {n - 1, 1.0, false, 0};
        else
            place = {0, 0.0, true, 0};
        return Tarn::eOk;
    }
    // An open path ends at its last vertex, where no segment starts. With four vertices, parameter
    // 3 becomes segment 2 at fraction 1, or vertex 3 itself; 3.5 matches no case and ends as
    // invalid input.
    if (!path.closed && n >= 1 && i == n - 1 && std::fabs(f) < kBulgeZero2d) {
        if (withEnd && n >= 2)
            place = {n - 2, 1.0, false, 0};
        else
            place = {0, 0.0, true, n - 1};
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

// Length along the segment, arcs included, in plane units. The two distance queries both measure
// with it, which keeps them inverse to each other.
double lengthOf(const Path2d& path, std::size_t segment)
{
    return kodb::polylines::segmentLength(path.from(segment).point, path.to(segment).point, path.from(segment).bulge,
                                          kBulgeZero2d);
}

// Order 0 yields the position as a vector from the plane's origin; orders 1 and 2 yield
// derivatives by the segment fraction, which the caller still has to rescale on an arc.
KoGeVector2d evaluate(const Path2d& path, std::size_t segment, double f, int order)
{
    return kodb::polylines::evaluateSegment(path.from(segment).point, path.to(segment).point, path.from(segment).bulge,
                                            f, order, kBulgeZero2d);
}

// Shared by the first and second derivative queries, with order 1 or 2. At a vertex between two
// segments the outgoing one answers, because placeOf gives fraction 0 of the next segment there;
// only at the end of the range does the incoming segment answer.
Tarn::ErrorStatus derivative(const KoDb2dPolyline& polyline, double param, int order, KoGeVector3d& deriv)
{
    Path2d path;
    if (const Tarn::ErrorStatus status = polyline.poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    Place place;
    if (const Tarn::ErrorStatus status = placeOf(path, param, true, place); status != Tarn::eOk)
        return status;
    // Even with withEnd set, a path of one vertex is placed at that vertex. It has no segment and
    // so no direction to report.
    if (place.atVertex)
        return Tarn::eInvalidInput;
    const kodb::polylines::PathVertex& from = path.from(place.segment);
    const kodb::polylines::PathVertex& to = path.to(place.segment);
    KoGeVector2d value = evaluate(path, place.segment, place.fraction, order);
    kodb::polylines::BulgeArc arc;
    // On an arc the derivatives are taken with respect to its angle, not to the fraction of the segment.
    if (kodb::polylines::arcOfBulge(from.point, to.point, from.bulge, arc, kBulgeZero2d) == Tarn::eOk)
        value = value / (order == 1 ? arc.sweep : arc.sweep * arc.sweep);
    // The value goes through toWorld as a vector, not as a point, so it must not pick up the
    // elevation of the plane.
    deriv = path.toWorld(value);
    return Tarn::eOk;
}

// Tries the segments in order and takes the first that holds the point. Where the path crosses or
// touches itself the lowest parameter wins, so the start point of a closed path answers 0 and not
// the vertex count.
Tarn::ErrorStatus paramOf(const Path2d& path, const KoGePoint3d& point, double& param)
{
    const KoGePoint2d inPlane = path.toPlane(point);
    // The in-plane point above has lost its height, so a point straight above the curve would look
    // as if it were on it. The height is therefore compared with the elevation separately.
    KoGePoint3d check = point;
    check.transformBy(KoGeMatrix3d::worldToPlane(path.normal));
    if (std::fabs(check.z - path.elevation) > KoGeContext::gTol.equalPoint())
        return Tarn::eInvalidInput;
    // The floor of 1e-9 keeps rounding in the arc calculations from rejecting points on the curve
    // when the global tolerance is set tighter than that.
    const double tol = std::max(KoGeContext::gTol.equalPoint(), 1e-9);
    for (std::size_t k = 0; k < path.segmentCount(); ++k) {
        double f = 0.0;
        if (kodb::polylines::fractionOnSegment(path.from(k).point, path.to(k).point, path.from(k).bulge, inPlane, f,
                                               kBulgeZero2d, tol)) {
            param = static_cast<double>(k) + f;
            return Tarn::eOk;
        }
    }
    // A path of one vertex has no segment to search, yet its only point still has parameter 0.
    if (path.vertices.size() == 1 && path.vertices[0].point.isEqualTo(inPlane)) {
        param = 0.0;
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

} // namespace

Tarn::ErrorStatus KoDb2dPolyline::getStartParam(double& param) const
{
    param = 0.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::getEndParam(double& param) const
{
    const KoDbImp2dPolyline* p = poly2dImp();
    Path2d path;
    // Without a spline fit every vertex counts; there are no control vertices to leave out.
    if (const Tarn::ErrorStatus status = p->collectPath(path, !(p->flags & KoDbImp2dPolyline::kSplineFit));
        status != Tarn::eOk)
        return status;
    const double count = static_cast<double>(path.vertices.size());
    // A closed path has one segment more than an open one with the same vertices: four vertices
    // end at 4 when closed and at 3 when open. This must agree with the end cases in placeOf.
    param = p->closed() ? count : count - 1.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::getStartPoint(KoGePoint3d& point) const
{
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    if (path.vertices.empty())
        return Tarn::eDegenerateGeometry;
    point = path.toWorld(path.vertices.front().point);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::getEndPoint(KoGePoint3d& point) const
{
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    if (path.vertices.empty())
        return Tarn::eDegenerateGeometry;
    // A closed path ends where it began, so the first vertex is the answer and not the last one
    // stored.
    point = path.toWorld(path.closed ? path.vertices.front().point : path.vertices.back().point);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::getPointAtParam(double param, KoGePoint3d& point) const
{
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    Place place;
    // withEnd is false here so that the end parameter returns the stored vertex itself and not a
    // point computed at fraction 1, which could differ by rounding.
    if (const Tarn::ErrorStatus status = placeOf(path, param, false, place); status != Tarn::eOk)
        return status;
    if (place.atVertex) {
        point = path.toWorld(path.vertices[place.vertex].point);
        return Tarn::eOk;
    }
    const KoGeVector2d at = evaluate(path, place.segment, place.fraction, 0);
    // The evaluated position arrives as a vector and is wrapped as a point, so that the point form
    // of toWorld is chosen and the elevation is applied.
    point = path.toWorld(KoGePoint2d(at.x, at.y));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    return paramOf(path, point, param);
}

Tarn::ErrorStatus KoDb2dPolyline::getDistAtParam(double param, double& dist) const
{
    dist = 0.0;
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    Place place;
    // With withEnd set, the end parameter becomes the last segment at fraction 1, and the sum
    // below then covers the whole length without a separate case.
    if (const Tarn::ErrorStatus status = placeOf(path, param, true, place); status != Tarn::eOk)
        return status;
    if (place.atVertex) {
        // Only the start of a one-vertex path lands here.
        return Tarn::eOk;
    }
    double sum = 0.0;
    for (std::size_t k = 0; k < place.segment; ++k)
        sum += lengthOf(path, k);
    // Whole segments before the place are added up, and the last one counts by its fraction. With
    // lengths 3 and 4, parameter 1.5 gives 3 + 4 * 0.5 = 5.
    dist = sum + lengthOf(path, place.segment) * place.fraction;
    return Tarn::eOk;
}

// A distance equal to the whole length answers the end parameter, so that the end point can be reached by
// distance as by parameter.
Tarn::ErrorStatus KoDb2dPolyline::getParamAtDist(double dist, double& param) const
{
    if (dist < 0.0)
        return Tarn::eInvalidInput;
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    double sum = 0.0;
    const std::size_t count = path.segmentCount();
    for (std::size_t k = 0; k < count; ++k) {
        const double length = lengthOf(path, k);
        // On entry to each round sum is no greater than dist, so passing this strict test means
        // that length is above zero and the division holds. Segments of no length are skipped, and
        // a distance that falls on a vertex belongs to the segment that starts there. With lengths
        // 3 and 4, distance 5 gives 1 + (5 - 3) / 4 = 1.5.
        if (sum + length > dist) {
            param = static_cast<double>(k) + (dist - sum) / length;
            return Tarn::eOk;
        }
        sum += length;
    }
    // The strict test in the loop never accepts the full length, so it is matched here with a
    // tolerance relative to the length but not below 1e-10. At a length of 5000 the slack is 5e-7;
    // anything longer is refused and param stays untouched.
    if (count > 0 && std::fabs(dist - sum) <= 1e-10 * std::max(1.0, sum)) {
        param = static_cast<double>(count);
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDb2dPolyline::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    return getDistAtParamOfPoint(point, dist);
}

Tarn::ErrorStatus KoDb2dPolyline::getPointAtDist(double dist, KoGePoint3d& point) const
{
    return getPointAtParamOfDist(dist, point);
}

Tarn::ErrorStatus KoDb2dPolyline::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 1, deriv);
}

Tarn::ErrorStatus KoDb2dPolyline::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    return derivative(*this, param, 1, deriv);
}

Tarn::ErrorStatus KoDb2dPolyline::getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 2, deriv);
}

Tarn::ErrorStatus KoDb2dPolyline::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    return derivative(*this, param, 2, deriv);
}

// In the plane, segment by segment; with extend the first segment runs on before the start and the end segment
// after the end, an arc as its whole circle.
Tarn::ErrorStatus KoDb2dPolyline::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                                    bool extend) const
{
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    if (path.vertices.empty()) {
        pointOnCurve = KoGePoint3d::kOrigin;
        return Tarn::eOk;
    }
    const KoGePoint2d given = path.toPlane(givenPoint);
    // Starting from the first vertex gives a path without segments its answer, and gives the loop
    // a distance to beat.
    KoGePoint2d best = path.vertices.front().point;
    double bestDistance = best.distanceTo(given);
    const std::size_t count = path.segmentCount();
    // The count is unsigned, so subtracting one from zero would wrap round to a huge index.
    const std::size_t endSegment = count == 0 ? 0 : count - 1;
    for (std::size_t k = 0; k < count; ++k) {
        const KoGePoint2d& a = path.from(k).point;
        const KoGePoint2d& b = path.to(k).point;
        const double bulge = path.from(k).bulge;
        // A closed path has no free ends, so extend changes nothing there. On an open path of one
        // segment both flags are set and the segment runs on both ways.
        const bool first = extend && !path.closed && k == 0;
        const bool last = extend && !path.closed && k == endSegment;
        KoGePoint2d candidate = a;
        kodb::polylines::BulgeArc arc;
        // Coincident ends leave a zero vector between them, and the projection below would divide
        // by its squared length.
        if (a.isEqualTo(b)) {
            candidate = a;
        } else if (std::fabs(bulge) < kBulgeZero2d ||
                   kodb::polylines::arcOfBulge(a, b, bulge, arc, kBulgeZero2d) != Tarn::eOk) {
            const KoGeVector2d d = b - a;
            // Projects the point on the line as a fraction of the segment. From (0,0) to (10,0),
            // the point (13,4) gives 130 / 100 = 1.3: clamped to the end (10,0), or kept as (13,0)
            // when this is the extended last segment.
            double f = (given - a).dotProduct(d) / d.dotProduct(d);
            if (!first)
                f = std::max(f, 0.0);
            if (!last)
                f = std::min(f, 1.0);
            candidate = a + d * f;
        } else if (first || last) {
            const KoGeVector2d out = given - arc.centre;
            // Moves from the centre towards the given point by one radius. A point on the centre
            // itself has no direction and is equally far from the whole circle, so the segment's
            // start stands in.
            candidate = out.length() > 0.0 ? arc.centre + out * (arc.radius / out.length()) : a;
        } else {
            candidate = kodb::polylines::closestOnSegment(a, b, bulge, given, kBulgeZero2d);
        }
        const double distance = candidate.distanceTo(given);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    pointOnCurve = path.toWorld(best);
    return Tarn::eOk;
}

// Seen along a direction: each segment's point nearest the given one as seen along it, the end segments extended
// when asked (a line as a ray, an arc as its whole circle); a later segment wins only when strictly nearer.
Tarn::ErrorStatus KoDb2dPolyline::getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                                    KoGePoint3d& pointOnCurve, bool extend) const
{
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    // Looking along the normal, the nearest point as seen is the nearest one in the plane, so the
    // plain query answers it.
    if (direction.isParallelTo(normal()))
        return getClosestPointTo(givenPoint, pointOnCurve, extend);
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    if (path.vertices.empty()) {
        pointOnCurve = KoGePoint3d::kOrigin;
        return Tarn::eOk;
    }
    const KoGeVector3d along = direction.normal();
    // The cross product with a unit vector has the length of the distance across the line of
    // sight, so depth along the direction does not count. This is why the direction is normalised
    // first.
    const auto seenDistance = [&](const KoGePoint3d& point) {
        return (givenPoint - point).crossProduct(along).length();
    };
    KoGePoint3d best = path.toWorld(path.vertices.front().point);
    double bestDistance = seenDistance(best);
    const std::size_t count = path.segmentCount();
    // The arc angles are measured in the path's plane, so the circle built below must take that
    // plane's x axis as its zero direction.
    const KoGeVector3d xAxis = path.toWorld(KoGeVector2d(1.0, 0.0));
    for (std::size_t k = 0; k < count; ++k) {
        const KoGePoint2d& a = path.from(k).point;
        const KoGePoint2d& b = path.to(k).point;
        const double bulge = path.from(k).bulge;
        const bool first = extend && !path.closed && k == 0;
        const bool last = extend && !path.closed && k + 1 == count;
        const KoGePoint3d start = path.toWorld(a);
        const KoGePoint3d end = path.toWorld(b);
        KoGePoint3d candidate = start;
        kodb::polylines::BulgeArc arc;
        if (a.isEqualTo(b)) {
            candidate = start;
        } else if (std::fabs(bulge) < kBulgeZero2d ||
                   kodb::polylines::arcOfBulge(a, b, bulge, arc, kBulgeZero2d) != Tarn::eOk) {
            // A ray starts at its first point and runs through its second, so the first segment is
            // built from its end towards its start to run on before the path begins.
            if (first && last)
                candidate = KoGeLine3d(start, end).projClosestPointTo(givenPoint, along);
            else if (first)
                candidate = KoGeRay3d(end, start).projClosestPointTo(givenPoint, along);
            else if (last)
                candidate = KoGeRay3d(start, end).projClosestPointTo(givenPoint, along);
            else
                candidate = KoGeLineSeg3d(start, end).projClosestPointTo(givenPoint, along);
        } else {
            // The circle runs counter-clockwise about the normal, so a clockwise arc has its two
            // angles exchanged to cover the same stretch.
            const double a0 = first || last ? 0.0 : (arc.ccw ? arc.startAngle : arc.endAngle);
            const double a1 = first || last ? 2.0 * M_PI : (arc.ccw ? arc.endAngle : arc.startAngle);
            candidate = KoGeCircArc3d(path.toWorld(arc.centre), path.normal, xAxis, arc.radius, a0, a1)
                            .projClosestPointTo(givenPoint, along);
        }
        const double distance = seenDistance(candidate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    pointOnCurve = best;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::getArea(double& area) const
{
    area = 0.0;
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    const std::size_t n = path.vertices.size();
    if (n < 2)
        return Tarn::eOk;
    double sum = 0.0;
    // Shoelace sum, which holds twice the signed area. The index wraps, so an open path is
    // measured as if a straight line closed it. The square (0,0), (2,0), (2,2), (0,2) sums to 8
    // and gives 4.
    for (std::size_t i = 0; i < n; ++i) {
        const KoGePoint2d& a = path.vertices[i].point;
        const KoGePoint2d& b = path.vertices[(i + 1) % n].point;
        sum += a.x * b.y - b.x * a.y;
        // Adds the area between each arc and its chord, doubled to match the running sum. The
        // wrapped edge of an open path is only the imagined closing line, so the last vertex's
        // bulge is left out.
        if (i + 1 < n || path.closed)
            sum += 2.0 * kodb::polylines::bulgeSegmentArea(a, b, path.vertices[i].bulge, kBulgeZero2d);
    }
    // The absolute value makes the result independent of the direction in which the path runs.
    area = std::fabs(sum) / 2.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    const KoDbImp2dPolyline* p = poly2dImp();
    // The plane's origin is the point at (0, 0, elevation) in the polyline's own coordinates. No
    // vertex is read, so this also answers for a polyline without any.
    KoGePoint3d origin(0.0, 0.0, p->elevation);
    origin.transformBy(p->planeToWorld());
    (void)plane.set(origin, p->normalValue());
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::extend(double)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDb2dPolyline::getSpline(KoDbSpline*& spline) const
{
    spline = nullptr;
    const KoDbImp2dPolyline* p = poly2dImp();
    const bool fitted = (p->flags & KoDbImp2dPolyline::kSplineFit) != 0;
    std::vector<KoGePoint3d> points;
    if (const Tarn::ErrorStatus walked =
            kodb::polylines::forEachVertex(*p, KoDb::kForRead,
                                           [&](KoDbEntity& entity, KoDbObjectId) {
                                               const KoDb2dVertex* v = KoDb2dVertex::cast(&entity);
                                               // On a spline fit only the control vertices define
                                               // the curve, and the fitted ones would be taken for
                                               // control points. Without a fit every vertex is
                                               // used.
                                               if (v && (!fitted || v->vertexType() == KoDb::k2dSplineCtlVertex))
                                                   points.push_back(vertexPosition(*v));
                                               return true;
                                           });
        walked != Tarn::eOk)
        return walked;
    if (points.empty())
        return Tarn::eDegenerateGeometry;
    // Repeats the first point at the end, so that the list handed to the builder comes back to its
    // start.
    if (p->closed())
        points.push_back(points.front());
    int type = 0;
    if (fitted)
        type = p->polyType() == KoDb::k2dQuadSplinePoly ? 2 : 3;
    // A polyline outside any database falls back on the host's working one, and the pointer may
    // still be null when it is passed on.
    KoDbDatabase* database = this->database();
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    if (const Tarn::ErrorStatus status = kodb::polylines::buildSpline(points, type, p->closed(), database, spline);
        status != Tarn::eOk)
        return status;
    // The new spline belongs to the caller only on success. If the properties cannot be copied it
    // is deleted and the pointer cleared, so no caller holds a dead object.
    if (const Tarn::ErrorStatus status = spline->setPropertiesFrom(this, true); status != Tarn::eOk) {
        delete spline;
        spline = nullptr;
        return status;
    }
    return Tarn::eOk;
}

// Entities as profiles and paths: what stands in for an entity that cannot be a profile as it is, the wire of a
// curve with what it is like, whether an entity can be a path, and the crossing test of a wire's edges.

#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/surface.h>

#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/context.h>

#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/curves/curve/curve_primitives.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/curve_to_spline.h"
#include "entities/splines/spline_imp.h"
#include "solids/entities/messages.h"
#include "solids/entities/profile_conversion.h"
#include "solids/entities/sweeps/sweep_builders.h"
#include "solids/entities/sweeps/sweep_options_imp.h"
#include "solids/modeler/curve_kinds.h"
#include "solids/modeler/entity_bodies.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace kodb {
namespace {

// The limit for curve lengths, parameter spans, radii and arc sweeps, below which a curve counts
// as degenerate; an arc whose missing piece is no longer than this counts as closed.
constexpr double kShortest = 1e-7;

// Prints nothing without a host or with its reports switched off, so callers must still give the
// failure in their result.
void report(MessageId message)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && host->reportsEnabled())
        (void)aprintf(messageText(message));
}

void copy(const KoGePoint3d& point, double out[3])
{
    out[0] = point.x;
    out[1] = point.y;
    out[2] = point.z;
}

void copy(const KoGeVector3d& vector, double out[3])
{
    out[0] = vector.x;
    out[1] = vector.y;
    out[2] = vector.z;
}

/// Whether two segments meet (ends included).
bool segmentsMeet(const KoGePoint3d& a0, const KoGePoint3d& a1, const KoGePoint3d& b0, const KoGePoint3d& b1)
{
    // Solves for the parameters s and t at which the two lines come nearest, clamps them to the
    // segments and compares the points. For (0,0)-(2,2) and (0,2)-(2,0): a = c = 8, b = 0, d = -4,
    // e = 4, the denominator is 64, s = t = 0.5, and both points are (1,1), so the segments meet.
    const KoGeVector3d u = a1 - a0;
    const KoGeVector3d v = b1 - b0;
    const KoGeVector3d w = a0 - b0;
    const double a = u.dotProduct(u);
    const double b = u.dotProduct(v);
    const double c = v.dotProduct(v);
    const double d = u.dotProduct(w);
    const double e = v.dotProduct(w);
    const double denominator = a * c - b * b;
    // The denominator is a * c times the squared sine of the angle between the segments, so
    // scaling by a * c makes the limit independent of their lengths. Parallel segments, such as
    // opposite sides of a rectangle, answer false here, before the division by a value near zero.
    if (a <= 0.0 || c <= 0.0 || std::abs(denominator) <= 1e-12 * a * c)
        return false;
    const double s = std::clamp((b * e - c * d) / denominator, 0.0, 1.0);
    const double t = std::clamp((a * e - b * d) / denominator, 0.0, 1.0);
    return (a0 + u * s).isEqualTo(b0 + v * t);
}

// Traces and 2D solids go together because both give their corners by index and carry a normal of
// their own; a 3D face is handled apart, since its normal has to be worked out from its corners.
bool isTraceLike(const KoDbEntity* entity)
{
    return KoDbTrace::cast(entity) || KoDbSolid::cast(entity);
}

/// The regions of a trace, 2D solid or 3D face, from the lines around its distinct corners.
Tarn::ErrorStatus quadrilateralRegions(const KoDbEntity* entity, KoArray<KoDbEntity*>& out)
{
    std::vector<KoGePoint3d> corners;
    if (const Tarn::ErrorStatus status = quadrilateralCorners(entity, corners); status != Tarn::eOk)
        return status;
    if (corners.size() < 3)
        return Tarn::eDegenerateGeometry;
    if (corners.size() == 4) {
        // Three corners always share a plane, so the plane is laid through the first three and the
        // test falls to the fourth.
        const KoGePlane plane(corners[0], (corners[1] - corners[0]).crossProduct(corners[2] - corners[0]));
        if (!plane.isOn(corners[3]))
            return Tarn::eNonPlanarEntity;
        // Opposite sides are the pairs to test, as neighbouring sides share a corner by
        // construction. The corners (0,0), (2,2), (2,0), (0,2) form a bow tie: the first and third
        // sides cross at (1,1), and the outline is refused.
        if (segmentsMeet(corners[0], corners[1], corners[2], corners[3]) ||
            segmentsMeet(corners[1], corners[2], corners[3], corners[0]))
            return Tarn::eDegenerateGeometry;
    }
    // The lines are temporary and owned here, while curves holds bare pointers to them: lines must
    // live until createFromCurves has returned.
    std::vector<std::unique_ptr<KoDbLine>> lines;
    KoArray<void*> curves;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // The modulo closes the outline: with four corners, i = 3 joins corner 3 back to corner 0.
        lines.push_back(std::make_unique<KoDbLine>(corners[i], corners[(i + 1) % corners.size()]));
        curves.append(lines.back().get());
    }
    KoArray<void*> regions;
    const Tarn::ErrorStatus status = KoDbRegion::createFromCurves(curves, regions);
    // Whatever regions came back are handed over even when the status is a failure, so the caller
    // has to look after the contents of out in both cases.
    for (std::int32_t i = 0; i < regions.length(); ++i)
        out.append(static_cast<KoDbEntity*>(regions[i]));
    return status;
}

/// The point where two straight segments meet, added to the list; false for segments that lie on each other over
/// a stretch.
bool segmentPoints(const KoGePoint3d& a0, const KoGePoint3d& a1, const KoGePoint3d& b0, const KoGePoint3d& b1,
                   CurveIntxnPtList& points)
{
    const KoGeVector3d u = a1 - a0;
    const KoGeVector3d v = b1 - b0;
    const KoGeVector3d w = a0 - b0;
    const double a = u.dotProduct(u);
    const double b = u.dotProduct(v);
    const double c = v.dotProduct(v);
    const double d = u.dotProduct(w);
    const double e = v.dotProduct(w);
    const double denominator = a * c - b * b;
    // A segment without length adds no point and is not taken for an overlap.
    if (a <= 0.0 || c <= 0.0)
        return true;
    if (std::abs(denominator) <= 1e-12 * a * c) {
        // Parallel: apart, touching end to end, or overlapping.
        const KoGeLineSeg3d first(a0, a1);
        const KoGePoint3d ends[] = {b0, b1};
        const KoGePoint3d own[] = {a0, a1};
        std::vector<KoGePoint3d> shared;
        const KoGeLineSeg3d second(b0, b1);
        // Collects the distinct end points that lie on the other segment. On one axis, 0-2 and 1-3
        // share 1 and 2, which makes a stretch and answers false; 0-1 and 1-2 share just the point
        // 1, found from both sides but kept once, which is a touch.
        for (const KoGePoint3d& p : ends)
            if (first.isOn(p))
                shared.push_back(p);
        for (const KoGePoint3d& p : own)
            if (second.isOn(p) &&
                std::none_of(shared.begin(), shared.end(), [&](const KoGePoint3d& q) { return q.isEqualTo(p); }))
                shared.push_back(p);
        if (shared.size() >= 2)
            return false;
        // The parameters are given as 0 here; wireSelfIntersects reads the coordinates and the
        // count, not the parameters.
        for (const KoGePoint3d& p : shared)
            points.addPoint(p.x, p.y, p.z, 0.0, 0.0, nullptr, nullptr, 0);
        return true;
    }
    const double s = (b * e - c * d) / denominator;
    const double t = (a * e - b * d) / denominator;
    // The slack is in parameter units and lets a meeting at an end survive rounding; the clamp
    // below then brings the point back onto the segment.
    const double slack = 1e-12;
    if (s < -slack || s > 1.0 + slack || t < -slack || t > 1.0 + slack)
        return true;
    const KoGePoint3d on = a0 + u * std::clamp(s, 0.0, 1.0);
    // In space two lines that are not parallel may still pass each other. The nearest points then
    // differ, and the pair adds nothing.
    if (!on.isEqualTo(b0 + v * std::clamp(t, 0.0, 1.0)))
        return true;
    points.addPoint(on.x, on.y, on.z, s, t, nullptr, nullptr, 0);
    return true;
}

/// The modeler curves of a wire's edges.
Tarn::ErrorStatus edgesOf(BODY* wire, Darray& edges)
{
    return modelerGetWireEdges(wire, edges, 0);
}

/// The wire of an entity with what it is like, the outputs already at their defaults.
Tarn::ErrorStatus entityToWireBody(BODY*& wire, double startPoint[3], double endPoint[3], std::int32_t& closed,
                                   KoDb::Planarity& planarity, double normal[3], const KoDbEntity& given);

} // namespace

// Compares pairs of edges whose boxes overlap and lets them meet at common ends alone. The finding
// goes into loopStatus, and eOk says merely that the test ran, so callers must check both. When
// the edges cannot be listed, loopStatus is left untouched, so it needs a value before the call.
Tarn::ErrorStatus wireSelfIntersects(BODY* wire, WireLoopStatus& loopStatus)
{
    Darray edges;
    if (const Tarn::ErrorStatus status = edgesOf(wire, edges); status != Tarn::eOk)
        return status;
    // Switched back on just before the final return. The loops below leave by break and never by
    // return; an exit added in between would have to restore it too.
    modelerLogging(0);
    loopStatus = WireLoopStatus::kNone;
    // The modeler finds where curves meet only to its own resolution: where they meet tangentially at an end, as two
    // arcs of one ellipse at its seam do, the point found may lie that far from the end.
    const KoGeTol ends(std::max(KoGeContext::gTol.equalPoint(), modelerResabs()), KoGeContext::gTol.equalVector());
    // A second try at a loop relaxes the test to points whose coordinates each differ by less than 0.005.
    const KoDbGlobals* globals = getGlobalsOf(nullptr);
    const bool relaxed = globals && globals->relaxedLoopTolerance();
    bool straightPair = false;
    // Reads straightPair by reference, so the flag must be set for the current pair before the
    // first call. The relaxed test takes precedence; otherwise straight pairs, whose points are
    // computed here, use the default tolerance and other pairs the wider one.
    const auto matches = [&](const KoGePoint3d& p, const KoGePoint3d& q) {
        if (relaxed)
            return kodb::pointsEqualCoarse(p, q);
        return straightPair ? p.isEqualTo(q) : p.isEqualTo(q, ends);
    };
    const std::int32_t count = edges.length();
    // Only edges whose boxes overlap can meet: the pairs are found by a sweep along x.
    struct Span
    {
        double low[3];
        double high[3];
        KoGePoint3d start;
        KoGePoint3d end;
        bool straight = false;
    };
    std::vector<Span> spans(static_cast<std::size_t>(count));
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    const double slack = KoGeContext::gTol.equalPoint();
    for (std::int32_t i = 0; i < count; ++i) {
        auto* edge = static_cast<ENTITY*>(edges[i]);
        Span& span = spans[static_cast<std::size_t>(i)];
        double from = 0.0;
        double to = 0.0;
        modelerGetCurveParams(edge, from, to);
        // The range is passed in ascending order even when the edge's first parameter is the
        // larger one.
        modelerGetCurveBounds(edge, std::min(from, to), std::max(from, to), span.low, span.high);
        modelerGetCurveEndPoints(edge, span.start, span.end);
        span.straight = modelerIsLineCurve(edge) != 0;
        order[static_cast<std::size_t>(i)] = i;
    }
    // Sorts the indices and not the spans, so that spans, edges and touches all stay addressed by
    // the edge's place in the wire.
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return spans[static_cast<std::size_t>(a)].low[0] < spans[static_cast<std::size_t>(b)].low[0];
    });
    std::vector<std::int32_t> touches(static_cast<std::size_t>(count), 0);
    for (std::size_t at = 0; at < order.size() && loopStatus == WireLoopStatus::kNone; ++at) {
        const std::int32_t i = order[at];
        const Span& mine = spans[static_cast<std::size_t>(i)];
        for (std::size_t next = at + 1; next < order.size() && loopStatus == WireLoopStatus::kNone; ++next) {
            const std::int32_t j = order[next];
            const Span& theirs = spans[static_cast<std::size_t>(j)];
            // The edges are sorted by their lower x, so once one starts to the right of this box
            // the later ones do too, and the inner loop can end. With a box from x = 0 to 2, a
            // neighbour starting at 5 stops the search.
            if (theirs.low[0] > mine.high[0] + slack)
                break;
            // Separation in y or z rules out this pair alone: these axes are not sorted, so the
            // search goes on with the next edge.
            if (theirs.low[1] > mine.high[1] + slack || theirs.high[1] < mine.low[1] - slack ||
                theirs.low[2] > mine.high[2] + slack || theirs.high[2] < mine.low[2] - slack)
                continue;
            // The pair in the order of the wire: the earlier edge counts the touches at its ends.
            const std::int32_t first = std::min(i, j);
            const std::int32_t second = std::max(i, j);
            const Span& one = spans[static_cast<std::size_t>(first)];
            const Span& other = spans[static_cast<std::size_t>(second)];
            CurveIntxnPtList points;
            straightPair = one.straight && other.straight;
            if (straightPair) {
                // Two straight edges meet in one point or none, or lie on each other.
                if (!segmentPoints(one.start, one.end, other.start, other.end, points)) {
                    loopStatus = WireLoopStatus::kCrossing;
                    break;
                }
            } else {
                (void)modelerIntersectEdges(static_cast<EDGE*>(edges[first]), static_cast<EDGE*>(edges[second]),
                                            points);
            }
            // Two edges have two ends each and can properly share no more than two points, as two
            // arcs closing a circle do; a third point must lie inside an edge.
            if (points.count() >= 3) {
                loopStatus = WireLoopStatus::kCrossing;
                break;
            }
            // A point has to be an end of both edges. Where the end of one edge touches the inside
            // of the other, as in a T, the point matches on one side alone and the result is a
            // crossing.
            for (std::int32_t k = 0; k < points.count(); ++k) {
                const KoGePoint3d point(points[k].x, points[k].y, points[k].z);
                if (matches(point, one.start) || matches(point, one.end))
                    ++touches[static_cast<std::size_t>(first)];
                else
                    loopStatus = WireLoopStatus::kCrossing;
                if (!matches(point, other.start) && !matches(point, other.end))
                    loopStatus = WireLoopStatus::kCrossing;
            }
        }
    }
    // In a plain loop of edges 0 to 3, edge 0 meets 1 and 3 and counts two touches, edges 1 and 2
    // count one, and edge 3 counts none because the earlier edge takes the count. A third touch
    // therefore means that a further edge runs into the same ends.
    for (std::int32_t i = 0; i < count && loopStatus == WireLoopStatus::kNone; ++i)
        if (touches[static_cast<std::size_t>(i)] > 2)
            loopStatus = WireLoopStatus::kCrowdedEnds;
    // Two edges that lie on each other: the middle of the first lies on the second.
    if (count == 2 && loopStatus == WireLoopStatus::kNone) {
        auto* first = static_cast<ENTITY*>(edges[0]);
        auto* second = static_cast<ENTITY*>(edges[1]);
        double from = 0.0;
        double to = 0.0;
        modelerGetCurveParams(first, from, to);
        KoGePoint3d middle;
        modelerEvaluateCurve(first, (from + to) / 2.0, middle, nullptr, nullptr);
        KoGePoint3d closest;
        double param = 0.0;
        modelerClosestPointOnCurve(second, middle, closest, param, 0);
        double low = 0.0;
        double high = 0.0;
        modelerGetCurveParams(second, low, high);
        // The distance alone is not enough: the two halves of a circle lie on the same curve, so
        // the parameter must also fall within the second edge's own range.
        if (middle.distanceTo(closest) <= 1e-7 && param >= std::min(low, high) && param <= std::max(low, high))
            loopStatus = WireLoopStatus::kOverlappingPair;
    }
    modelerLogging(1);
    return Tarn::eOk;
}

// A wire whose edges cannot be listed, or that has none, answers false, and so does one whose pair
// test fails: false means that no crossing was found, not that the wire was fully tested.
bool wireCrossesItself(ENTITY* wire, bool closed)
{
    Darray edges;
    if (modelerGetWireEdges(reinterpret_cast<BODY*>(wire), edges, 0) != Tarn::eOk || edges.length() == 0)
        return false;
    if (edges.length() == 1) {
        // The edge's curve is a copy of our own.
        ENTITY* curve = modelerCurveOfEdge(static_cast<EDGE*>(edges[0]));
        CurveIntxnPtList points;
        // When the edge yields no curve, the wire itself is asked instead; the copy, if there is
        // one, is deleted right after use.
        const std::int32_t found = modelerCurveSelfIntersections(curve ? curve : wire, points);
        if (curve)
            (void)modelerDeleteEntity(curve);
        // The ends of a closed curve meet, so up to two reported points are accepted; on an open
        // curve a single one is a crossing.
        return closed ? found > 2 : found > 0;
    }
    WireLoopStatus status = WireLoopStatus::kNone;
    return wireSelfIntersects(reinterpret_cast<BODY*>(wire), status) == Tarn::eOk && status != WireLoopStatus::kNone;
}

// Fills out with new entities that replace the given one. An empty list with eOk means that no
// replacement was made: this is the answer for a multi-face region that is not to be exploded, for
// a simple polyline that bends, and for kinds not treated here.
Tarn::ErrorStatus convertProfileEntity(const KoDbEntity* entity, bool explodeMultiFaceRegions,
                                       KoArray<KoDbEntity*>& out)
{
    // Resets the length alone; entities that the list pointed to are not deleted.
    out.setLogicalLength(0);
    if (!entity || !entity->isReadEnabled())
        return Tarn::eInvalidInput;
    if (const KoDbSurface* surface = KoDbSurface::cast(entity))
        return surface->convertToRegion(out);
    if (KoDbRegion::cast(entity) && KoDbImpRevolveOptions::isMultiFaceRegion(entity))
        return explodeMultiFaceRegions ? entity->explode(out) : Tarn::eOk;
    if (isTraceLike(entity) || KoDbFace::cast(entity))
        return quadrilateralRegions(entity, out);
    if (const KoDb3dPolyline* polyline = KoDb3dPolyline::cast(entity)) {
        KoGePlane plane;
        KoDb::Planarity planarity = KoDb::kNonPlanar;
        KoGePoint3d start;
        KoGePoint3d end;
        // A polyline whose vertices all lie on one line becomes a single line between its ends. If
        // it returns to its start, that line would have no length, so this branch is passed over
        // and a fitted polyline is tried as a spline.
        if (polyline->getPlane(plane, planarity) == Tarn::eOk && planarity == KoDb::kLinear &&
            polyline->getStartPoint(start) == Tarn::eOk && polyline->getEndPoint(end) == Tarn::eOk &&
            !start.isEqualTo(end)) {
            out.append(new KoDbLine(start, end));
        } else if (polyline->polyType() != KoDb::k3dSimplePoly) {
            KoDbSpline* spline = nullptr;
            if (curveToSpline(polyline, spline) == Tarn::eOk && spline)
                out.append(spline);
        }
        return Tarn::eOk;
    }
    return Tarn::eOk;
}

// Gives the outputs their defaults before anything can fail, so they are readable after an error
// too. A null entity stands for the current entity of the working drawing. eOk can come with a
// null wire, so callers must test the wire as well as the status.
Tarn::ErrorStatus currentEntityToWireBody(BODY*& wire, double startPoint[3], double endPoint[3], std::int32_t& closed,
                                          KoDb::Planarity& planarity, double normal[3], const KoDbEntity* entity)
{
    wire = nullptr;
    copy(KoGePoint3d(), startPoint);
    copy(KoGePoint3d(), endPoint);
    closed = 0;
    planarity = KoDb::kNonPlanar;
    copy(KoGeVector3d(0, 0, 1), normal);
    if (entity)
        return entityToWireBody(wire, startPoint, endPoint, closed, planarity, normal, *entity);
    // The working drawing's current entity, whose id its globals keep as a number: only the id of a live object
    // is opened.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbGlobals* globals = getGlobalsOf(host ? host->workingDatabase() : nullptr);
    const KoDbObjectId id =
        globals ? KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(globals->GetCurrentEntityAddress()))
                : KoDbObjectId();
    if (id.isNull())
        return Tarn::eInvalidInput;
    const KoDbObjectPointer<KoDbEntity> current(id, KoDb::kForRead);
    if (current.status() != Tarn::eOk)
        return current.status();
    // The entity is still held open by the local pointer while the wire is made from it.
    return entityToWireBody(wire, startPoint, endPoint, closed, planarity, normal, *current.object());
}

namespace {

// Kinds that have no wire here, and curves that are too short, answer eOk with a null wire. Once
// the modeler entity is made, it is either deleted on the way out or handed over at the end; wire
// is assigned in that last step, so a failure never leaves it pointing at a deleted body.
Tarn::ErrorStatus entityToWireBody(BODY*& wire, double startPoint[3], double endPoint[3], std::int32_t& closed,
                                   KoDb::Planarity& planarity, double normal[3], const KoDbEntity& given)
{
    const KoDbEntity* entity = &given;
    // Rays and construction lines have no end to measure to, so they skip the length test and the
    // curve branch and get their points from the finished wire in the last branch.
    const bool unbounded = KoDbRay::cast(entity) || KoDbXline::cast(entity);
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    const bool converted = KoDbPolyline::cast(entity) || KoDbLine::cast(entity) || KoDb2dPolyline::cast(entity) ||
                           KoDbCircle::cast(entity) || KoDbArc::cast(entity) || KoDbEllipse::cast(entity) ||
                           KoDbSpline::cast(entity) || KoDb3dPolyline::cast(entity) || unbounded ||
                           isTraceLike(entity) || KoDbFace::cast(entity);
    if (!converted)
        return Tarn::eOk;
    if (curve && !unbounded) {
        double last = 0.0;
        double length = 0.0;
        if (curve->getEndParam(last) != Tarn::eOk || curve->getDistAtParam(last, length) != Tarn::eOk ||
            length <= kShortest)
            return Tarn::eOk;
    }
    ENTITY* made = convertEntityToWire(entity);
    if (!made)
        return Tarn::eOk;
    // Captures made by reference: after the wire has been replaced by a remade one, this deletes
    // the new wire and not the old one again.
    auto fail = [&](Tarn::ErrorStatus status) {
        deleteModelerEntity(made);
        return status;
    };
    if (curve && !unbounded) {
        const KoDb2dPolyline* polyline2d = KoDb2dPolyline::cast(entity);
        const KoDb3dPolyline* polyline3d = KoDb3dPolyline::cast(entity);
        const bool fitted = (polyline2d && (polyline2d->polyType() == KoDb::k2dQuadSplinePoly ||
                                            polyline2d->polyType() == KoDb::k2dCubicSplinePoly)) ||
                            (polyline3d && polyline3d->polyType() != KoDb::k3dSimplePoly);
        closed = curve->isClosed() ? 1 : 0;
        double first = 0.0;
        double last = 0.0;
        (void)curve->getStartParam(first);
        (void)curve->getEndParam(last);
        // A closed curve is exempt from this test on its parameter span.
        if (!closed && std::abs(last - first) < kShortest)
            return fail(Tarn::eDegenerateGeometry);
        if (const KoDbArc* arc = KoDbArc::cast(entity)) {
            // An arc across the zero angle gives a negative difference: from 350 to 10 degrees it
            // is -340, and a full turn added makes the sweep 20.
            double sweep = arc->endAngle() - arc->startAngle();
            if (sweep < 0.0)
                sweep += 2.0 * std::numbers::pi;
            // Compares the length of the missing piece, not its angle. At radius 10 a gap of 1e-9
            // radians is 1e-8 long, which is below the limit, so the arc counts as closed.
            if ((2.0 * std::numbers::pi - sweep) * arc->radius() <= kShortest)
                closed = 1;
            if (arc->radius() < kShortest || std::abs(sweep) < kShortest)
                return fail(Tarn::eDegenerateGeometry);
        }
        if (const KoDbCircle* circle = KoDbCircle::cast(entity); circle && circle->radius() < kShortest)
            return fail(Tarn::eDegenerateGeometry);
        if (KoDbSpline::cast(entity) || KoDbEllipse::cast(entity) || fitted) {
            Darray edges;
            ENTITY* remade = nullptr;
            // The wire of the curve's one edge is made again from that edge, which carries the curve for the
            // modeler; a free curve, which lists no edges, already stands as the curve's own wire.
            if (edgesOf(reinterpret_cast<BODY*>(made), edges) != Tarn::eOk || edges.length() > 1)
                return fail(Tarn::eDegenerateGeometry);
            if (edges.length() == 1 &&
                (modelerWireFromCurve(static_cast<ENTITY*>(edges[0]), remade, 1) != Tarn::eOk || !remade))
                return fail(Tarn::eDegenerateGeometry);
            if (remade) {
                // The old wire goes before its pointer is overwritten, so one wire is owned at a
                // time. The list of edges came from the old wire and must not be used after this.
                deleteModelerEntity(made);
                made = remade;
            }
        }
        KoGePoint3d start;
        KoGePoint3d end;
        (void)curve->getStartPoint(start);
        (void)curve->getEndPoint(end);
        if (!closed) {
            const double resabs = modelerResabs();
            // An open curve whose ends lie within the modeler's resolution is marked closed, but
            // its two points are reported as they are. A resolution that is not positive is
            // replaced by 1e-6. A curve already known to be closed gets its start as its end, so
            // the two agree exactly.
            if (start.distanceTo(end) <= (resabs > 0.0 ? resabs : 1e-6))
                closed = 1;
        } else {
            end = start;
        }
        copy(start, startPoint);
        copy(end, endPoint);
        KoGePlane plane;
        if (entity->getPlane(plane, planarity) != Tarn::eOk)
            planarity = KoDb::kNonPlanar;
        // For linear and non-planar curves the normal keeps the caller's default, the z axis.
        if (planarity == KoDb::kPlanar)
            copy(plane.normal(), normal);
        // A closed curve on one straight line runs back over itself and encloses nothing.
        if (planarity == KoDb::kLinear && closed)
            return fail(Tarn::eDegenerateGeometry);
    } else if (isTraceLike(entity)) {
        KoGePoint3d corner;
        KoGeVector3d own;
        if (const KoDbTrace* trace = KoDbTrace::cast(entity)) {
            (void)trace->getPointAt(0, corner);
            own = trace->normal();
        } else {
            const KoDbSolid* solid = KoDbSolid::cast(entity);
            (void)solid->getPointAt(0, corner);
            own = solid->normal();
        }
        // The outline closes on its first corner, which therefore serves as both start and end.
        copy(corner, startPoint);
        copy(corner, endPoint);
        closed = 1;
        planarity = KoDb::kPlanar;
        copy(own, normal);
    } else if (KoDbFace::cast(entity)) {
        std::vector<KoGePoint3d> corners;
        // A degenerate face is let through to the corner count below, where fewer than three
        // corners give eOk without a wire; degenerate curves, by contrast, answer with a failure.
        if (const Tarn::ErrorStatus status = quadrilateralCorners(entity, corners);
            status != Tarn::eOk && status != Tarn::eDegenerateGeometry)
            return fail(status);
        if (corners.size() < 3) {
            deleteModelerEntity(made);
            return Tarn::eOk;
        }
        closed = 1;
        copy(corners.front(), startPoint);
        copy(corners.front(), endPoint);
        KoGePoint3dArray points;
        for (const KoGePoint3d& corner : corners)
            points.append(corner);
        double onPlane[3];
        double across[3];
        planarity = planarityOfPoints(points, onPlane, across);
        if (planarity == KoDb::kPlanar) {
            // The normal faces the way the corners turn.
            KoGeVector3d facing(across[0], across[1], across[2]);
            // For the corners (0,0), (1,0), (1,1) the turn is (0,0,1). A plane normal of (0,0,-1)
            // gives a negative product and is reversed.
            const KoGeVector3d turn = (corners[1] - corners[0]).crossProduct(corners[2] - corners[0]);
            if (facing.dotProduct(turn) < 0.0)
                facing = -facing;
            copy(facing, normal);
        }
    } else {
        // A ray or construction line: the two points of its wire.
        planarity = KoDb::kLinear;
        Darray edges;
        // If no edge is listed, both points stay at the origin that the caller set.
        if (edgesOf(reinterpret_cast<BODY*>(made), edges) == Tarn::eOk && edges.length() > 0) {
            KoGePoint3d start;
            KoGePoint3d end;
            modelerGetCurveEndPoints(static_cast<ENTITY*>(edges[0]), start, end);
            copy(start, startPoint);
            copy(end, endPoint);
        }
    }
    wire = reinterpret_cast<BODY*>(made);
    return Tarn::eOk;
}

} // namespace

// Refuses by kind first, then by crossings, and makes the wire to hand out after that. The result
// is 1 for a usable path and 0 otherwise. A wire that comes back non-null belongs to the caller
// even when the result is 0, so it has to be checked and released separately.
std::int32_t pathIsValid(const KoDbEntity* entity, BODY*& wire)
{
    wire = nullptr;
    // A helix also casts to a spline and is kept out here, so it skips the spline tests.
    if (const KoDbSpline* spline = KoDbSpline::cast(entity); spline && !KoDbHelix::cast(entity)) {
        const auto* imp = static_cast<const KoDbImpSpline*>(spline->imp());
        if (imp && (imp->splineType() & 1u) == 0) {
            report(msg::pathSplineKind);
            return 0;
        }
        ENTITY* splineWire = convertEntityToWire(entity);
        Darray edges;
        std::int32_t crossings = 0;
        if (splineWire && edgesOf(reinterpret_cast<BODY*>(splineWire), edges) == Tarn::eOk && edges.length() == 1) {
            CurveIntxnPtList points;
            (void)modelerIntersectCurveWithSelf(modelerCurveOfEdge(static_cast<EDGE*>(edges[0])), points, true);
            crossings = points.count();
        }
        deleteModelerEntity(splineWire);
        // The same limits as for a single edge in wireCrossesItself: three points or more for a
        // closed spline, one for an open one.
        if ((spline->isClosed() && crossings >= 3) || (!spline->isClosed() && crossings >= 1)) {
            report(msg::pathCrossesItself);
            return 0;
        }
    }
    if (const KoDb3dPolyline* polyline = KoDb3dPolyline::cast(entity)) {
        KoGePlane plane;
        KoDb::Planarity planarity = KoDb::kNonPlanar;
        // A straight polyline counts as planar here. Of the non-planar ones, just the open
        // polyline without curve fitting passes both tests below.
        const bool planar = polyline->getPlane(plane, planarity) == Tarn::eOk && planarity != KoDb::kNonPlanar;
        if (!planar && polyline->polyType() != KoDb::k3dSimplePoly) {
            report(msg::pathSplineKind);
            return 0;
        }
        if (!planar && polyline->isClosed()) {
            report(msg::pathClosedNonPlanar);
            return 0;
        }
    }
    double start[3];
    double end[3];
    double normal[3];
    std::int32_t closed = 0;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    BODY* made = nullptr;
    // A null wire with eOk, as from a curve that is too short, is refused here without a message.
    if (currentEntityToWireBody(made, start, end, closed, planarity, normal, entity) != Tarn::eOk || !made)
        return 0;
    WireLoopStatus loop = WireLoopStatus::kNone;
    const Tarn::ErrorStatus tested = wireSelfIntersects(made, loop);
    ENTITY* doomed = reinterpret_cast<ENTITY*>(made);
    // Looked at before the status: a test that could not run leaves loop at kNone, so the message
    // about a crossing is printed for a crossing that was really found.
    if (loop != WireLoopStatus::kNone) {
        deleteModelerEntity(doomed);
        report(msg::pathCrossesItself);
        return 0;
    }
    if (tested != Tarn::eOk) {
        deleteModelerEntity(doomed);
        return 0;
    }
    const bool pathKind = KoDbLine::cast(entity) || KoDbCircle::cast(entity) || KoDbArc::cast(entity) ||
                          KoDbEllipse::cast(entity) || (KoDbSpline::cast(entity) && !KoDbHelix::cast(entity)) ||
                          KoDbPolyline::cast(entity) || KoDb2dPolyline::cast(entity) || KoDb3dPolyline::cast(entity);
    // Traces, 2D solids and 3D faces do make a wire but are not curves, so their wire is deleted
    // here.
    if (!KoDbCurve::cast(entity)) {
        deleteModelerEntity(doomed);
        return 0;
    }
    wire = made;
    // A curve outside the listed kinds, such as a ray, answers 0 although its wire has been handed
    // out.
    return pathKind ? 1 : 0;
}

} // namespace kodb

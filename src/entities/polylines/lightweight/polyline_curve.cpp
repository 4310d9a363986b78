// The curve protocol of the lightweight polyline, answered from its vertices in its own plane.

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"

#include <algorithm>
#include <cmath>

namespace {

// Serves both as slack on parameters in checkParam and as slack on lengths in getParamAtDist.
constexpr double kNearZero = 1e-6;
// Closer than this to a whole parameter, evaluate answers a position with the stored vertex
// itself, free of the rounding of a computed point.
constexpr double kVertexFraction = 1e-13;

} // namespace

// Accepts a parameter up to kNearZero outside the range at either end, so callers still have to
// clamp before they index. With an end parameter of 3, 3.0000005 passes and 3.00001 does not.
Tarn::ErrorStatus KoDbImpPolyline::checkParam(double param) const
{
    if (numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    if (param < -kNearZero || param > endParam() + kNearZero)
        return Tarn::eInvalidInput;
    return Tarn::eOk;
}

// Works in the polyline's own plane: order 0 gives a position, 1 and 2 the derivatives, and the
// callers take the result to world space. The whole part of the parameter picks the segment and
// the rest is the fraction along it, so 2.25 lies a quarter of the way along segment 2. On failure
// the result is left untouched.
Tarn::ErrorStatus KoDbImpPolyline::evaluate(double param, int order, KoGeVector2d& result) const
{
    const Tarn::ErrorStatus status = checkParam(param);
    if (status != Tarn::eOk)
        return status;
    const unsigned int n = numVerts();
    const double clamped = std::clamp(param, 0.0, endParam());
    unsigned int i = static_cast<unsigned int>(clamped);
    double f = clamped - i;
    if (order == 0 && (f < kVertexFraction || f > 1.0 - kVertexFraction)) {
        // The modulo brings the end of a closed polyline back to its first vertex: with 4
        // vertices, parameter 4 gives vertex 4 % 4 = 0.
        const unsigned int vertex = (f < kVertexFraction ? i : i + 1) % n;
        result = points[vertex].asVector();
        return Tarn::eOk;
    }
    // Taken before i is moved below, because it decides which way the search for a usable segment
    // goes.
    const bool atEnd = (closed() && i == n) || (!closed() && i + 1 == n);
    // No segment starts at the last vertex of an open polyline, so the end of the one before it is
    // used: with 4 vertices, parameter 3 becomes segment 2 at fraction 1.
    if (!closed() && i + 1 == n && n >= 2) {
        i = n - 2;
        f = 1.0;
    }
    // A segment without extent has no direction to give. The search goes on to the start of the
    // next segment, or, from the end of the polyline, back to the end of the previous one. It does
    // not wrap round a closed polyline, and it fails when it runs out of segments.
    while (segType(i) == KoDbPolyline::kPointSegment) {
        if (atEnd) {
            // Tested before the decrement, since i is unsigned and would wrap to a huge index.
            if (i == 0)
                return Tarn::eInvalidInput;
            --i;
            f = 1.0;
        } else {
            ++i;
            f = 0.0;
            if (i >= n)
                return Tarn::eInvalidInput;
        }
    }
    const KoDbPolyline::SegType kind = segType(i);
    if (kind != KoDbPolyline::kLineSegment && kind != KoDbPolyline::kArcSegment)
        return Tarn::eInvalidInput;
    result = kodb::polylines::evaluateSegment(points[i], points[nextIndex(i)], bulgeAt(i), f, order);
    return Tarn::eOk;
}

// Answers 0 for an index out of range and for segments that are neither line nor arc, so the sums
// over segments need no checks of their own.
double KoDbImpPolyline::lengthOf(unsigned int segment) const
{
    if (segment >= segmentCount())
        return 0.0;
    const KoDbPolyline::SegType kind = segType(segment);
    if (kind != KoDbPolyline::kLineSegment && kind != KoDbPolyline::kArcSegment)
        return 0.0;
    return kodb::polylines::segmentLength(points[segment], points[nextIndex(segment)], bulgeAt(segment));
}

// The parameter is the segment index plus the fraction along it, so a hit at 0.25 on segment 2
// gives 2.25. Every failure leaves param at 0.
bool KoDbImpPolyline::paramOnSegment(unsigned int segment, const KoGePoint2d& point, double& param) const
{
    param = 0.0;
    if (segment >= segmentCount())
        return false;
    const KoDbPolyline::SegType kind = segType(segment);
    if (kind != KoDbPolyline::kLineSegment && kind != KoDbPolyline::kArcSegment)
        return false;
    double f = 0.0;
    if (!kodb::polylines::fractionOnSegment(points[segment], points[nextIndex(segment)], bulgeAt(segment), point, f))
        return false;
    param = segment + f;
    return true;
}

bool KoDbPolyline::onSegAt(unsigned int index, const KoGePoint2d& point, double& param) const
{
    return plineImp()->paramOnSegment(index, point, param);
}

bool KoDbPolyline::isClosed() const
{
    return plineImp()->closed();
}

bool KoDbPolyline::isPeriodic() const
{
    return plineImp()->closed();
}

// Succeeds for an empty polyline too, unlike getEndParam.
Tarn::ErrorStatus KoDbPolyline::getStartParam(double& param) const
{
    param = 0.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getEndParam(double& param) const
{
    if (numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    param = plineImp()->endParam();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getStartPoint(KoGePoint3d& point) const
{
    if (numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    point = plineImp()->toWorld(plineImp()->points.front());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getEndPoint(KoGePoint3d& point) const
{
    if (numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    const KoDbImpPolyline* p = plineImp();
    // The last segment of a closed polyline runs back to the first vertex, so that is where the
    // curve ends.
    point = p->toWorld(p->closed() ? p->points.front() : p->points.back());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getPointAtParam(double param, KoGePoint3d& point) const
{
    KoGeVector2d at;
    const Tarn::ErrorStatus status = plineImp()->evaluate(param, 0, at);
    // evaluate hands back a vector even for a position; it is made a point again so that toWorld
    // treats it as a location and not as a direction.
    if (status == Tarn::eOk)
        point = plineImp()->toWorld(KoGePoint2d(at.x, at.y));
    return status;
}

Tarn::ErrorStatus KoDbPolyline::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    const KoDbImpPolyline* p = plineImp();
    if (p->numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    const KoGePoint2d inPlane = p->toPlane(point);
    const unsigned int count = p->segmentCount();
    // The lowest segment that holds the point wins, so where the polyline passes through a point
    // twice the smaller parameter is returned.
    for (unsigned int i = 0; i < count; ++i)
        if (p->paramOnSegment(i, inPlane, param))
            return Tarn::eOk;
    // A polyline of one vertex, or of coincident vertices only, has its points at the vertices.
    for (unsigned int i = 0; i < p->numVerts(); ++i)
        if (p->points[i].isEqualTo(inPlane) && (i == 0 || p->segmentCount() == 0)) {
            // When there are segments, the first vertex is the one vertex tried here; the others
            // count just when there are none.
            param = i;
            return Tarn::eOk;
        }
    return Tarn::eInvalidInput;
}

// Adds the whole segments before the parameter and then a share of the one it falls in. With
// lengths 2, 3 and 4, parameter 2.5 gives 2 + 3 + 0.5 * 4 = 7.
Tarn::ErrorStatus KoDbPolyline::getDistAtParam(double param, double& dist) const
{
    const KoDbImpPolyline* p = plineImp();
    const Tarn::ErrorStatus status = p->checkParam(param);
    if (status != Tarn::eOk)
        return status;
    const double clamped = std::min(param, p->endParam());
    const unsigned int i = static_cast<unsigned int>(std::max(clamped, 0.0));
    double total = 0.0;
    for (unsigned int k = 0; k < i; ++k)
        total += p->lengthOf(k);
    const double f = clamped - i;
    // At the end parameter i is already past the last segment, and the fraction is 0, so no length
    // is asked for.
    if (f != 0.0)
        total += f * p->lengthOf(i);
    dist = total;
    return Tarn::eOk;
}

// The inverse of getDistAtParam: segment lengths are taken off the distance until one is longer
// than what remains. With lengths 2, 3 and 4, distance 7 leaves 2 for segment 2 and gives 2 + 2 /
// 4 = 2.5.
Tarn::ErrorStatus KoDbPolyline::getParamAtDist(double dist, double& param) const
{
    const KoDbImpPolyline* p = plineImp();
    if (dist < 0.0)
        return Tarn::eInvalidInput;
    if (p->numVerts() < 2)
        return Tarn::eDegenerateGeometry;
    // Without this, a polyline that begins with a segment of zero length would answer distance 0
    // with a later parameter than 0.
    if (dist < kNearZero) {
        param = 0.0;
        return Tarn::eOk;
    }
    double remaining = dist;
    const unsigned int count = p->segmentCount();
    for (unsigned int i = 0; i < count; ++i) {
        const double length = p->lengthOf(i);
        // The strict comparison keeps a zero length out of the division below, and sends a
        // distance that ends exactly on a vertex to the start of the next segment.
        if (length > remaining) {
            param = i + remaining / length;
            return Tarn::eOk;
        }
        remaining -= length;
    }
    // All segments are used up. A remainder under the tolerance is rounding and means the end of
    // the polyline; a larger one means the distance exceeds its length.
    if (std::fabs(remaining) >= kNearZero)
        return Tarn::eInvalidInput;
    param = count;
    return Tarn::eOk;
}

// A point on no segment is at distance zero; an empty polyline leaves the distance as it was.
Tarn::ErrorStatus KoDbPolyline::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    const Tarn::ErrorStatus status = getDistAtParamOfPoint(point, dist);
    if (status == Tarn::eInvalidInput)
        dist = 0.0;
    return status;
}

// A failure leaves the origin, but an empty polyline leaves the point as it was.
Tarn::ErrorStatus KoDbPolyline::getPointAtDist(double dist, KoGePoint3d& point) const
{
    // Returns ahead of the reset below, which would otherwise overwrite the caller's point.
    if (numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    const Tarn::ErrorStatus status = getPointAtParamOfDist(dist, point);
    if (status != Tarn::eOk)
        point = KoGePoint3d::kOrigin;
    return status;
}

// At a vertex between two segments this is the derivative of the segment that starts there; at the
// last vertex of an open polyline it is that of the segment ending there. A failure leaves deriv
// as it was, unlike the form that takes a point.
Tarn::ErrorStatus KoDbPolyline::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    KoGeVector2d d;
    const Tarn::ErrorStatus status = plineImp()->evaluate(param, 1, d);
    if (status == Tarn::eOk)
        deriv = plineImp()->toWorld(d);
    return status;
}

Tarn::ErrorStatus KoDbPolyline::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    KoGeVector2d d;
    const Tarn::ErrorStatus status = plineImp()->evaluate(param, 2, d);
    if (status == Tarn::eOk)
        deriv = plineImp()->toWorld(d);
    return status;
}

// A point form that fails leaves the zero vector, whichever step failed.
Tarn::ErrorStatus KoDbPolyline::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    // The empty polyline leaves before the reset, so here deriv keeps the caller's value.
    if (numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    const Tarn::ErrorStatus status = getDerivAtParamOfPoint(point, 1, deriv);
    if (status != Tarn::eOk)
        deriv = KoGeVector3d::kIdentity;
    return status;
}

Tarn::ErrorStatus KoDbPolyline::getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    if (numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    const Tarn::ErrorStatus status = getDerivAtParamOfPoint(point, 2, deriv);
    if (status != Tarn::eOk)
        deriv = KoGeVector3d::kIdentity;
    return status;
}

Tarn::ErrorStatus KoDbPolyline::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                                  bool extend) const
{
    // With the polyline's own normal as direction, the search runs in its plane and not segment by
    // segment in space.
    return getClosestPointTo(givenPoint, normal(), pointOnCurve, extend);
}

// Seen along a direction, the point of the polyline whose projection onto the plane across that direction lies
// closest to the given point's. Along the normal that is the closest point in the polyline's own plane; along any
// other direction each segment answers for itself, and a later segment wins only when strictly closer.
Tarn::ErrorStatus KoDbPolyline::getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                                  KoGePoint3d& pointOnCurve, bool) const
{
    const KoDbImpPolyline* p = plineImp();
    if (p->numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    const KoGeVector3d n = p->normalValue();
    if (direction.isZeroLength())
        return Tarn::eInvalidInput;
    const unsigned int count = p->segmentCount();
    if (!direction.isParallelTo(n)) {
        const KoGeVector3d across = direction.normal();
        // Slides a point along the viewing direction into the plane through the given point, so
        // that depth along that direction does not count in the distance. Seen along z from the
        // origin, (3, 4, 10) becomes (3, 4, 0) at distance 5.
        const auto seen = [&](const KoGePoint3d& point) {
            return point - across * (point - givenPoint).dotProduct(across);
        };
        KoGePoint3d best = p->toWorld(p->points.front());
        // Negative means no candidate yet, so the first one is taken at whatever distance. If no
        // segment yields one, the first vertex stands as the answer.
        double bestDistance = -1.0;
        for (unsigned int i = 0; i < count; ++i) {
            KoGePoint3d candidate;
            KoGeLineSeg3d line;
            KoGeCircArc3d arc;
            switch (segType(i)) {
            case kCoincidentSegment: candidate = p->toWorld(p->points[i]); break;
            case kLineSegment:
                // The continue belongs to the loop, so a segment that cannot be built is passed
                // over without reaching the comparison.
                if (getLineSegAt(i, line) != Tarn::eOk)
                    continue;
                candidate = line.projClosestPointTo(givenPoint, across);
                break;
            case kArcSegment:
                if (getArcSegAt(i, arc) != Tarn::eOk)
                    continue;
                candidate = arc.projClosestPointTo(givenPoint, across);
                break;
            default: continue;
            }
            const double distance = seen(candidate).distanceTo(givenPoint);
            if (bestDistance < 0.0 || distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
            }
        }
        pointOnCurve = best;
        return Tarn::eOk;
    }
    // The given point slid along the normal into the polyline's plane.
    const KoGePoint2d target = p->toPlane(givenPoint);
    // Starting from the first vertex gives a polyline of one vertex, which has no segments to
    // search, its answer.
    KoGePoint2d best = p->points.front();
    double bestDistance = best.distanceTo(target);
    for (unsigned int i = 0; i < count; ++i) {
        const KoGePoint2d candidate =
            kodb::polylines::closestOnSegment(p->points[i], p->points[p->nextIndex(i)], p->bulgeAt(i), target);
        const double distance = candidate.distanceTo(target);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    pointOnCurve = p->toWorld(best);
    return Tarn::eOk;
}

namespace {

// True for a proper crossing: each segment has its ends strictly on opposite sides of the other. A
// zero product means an end lies on the other's line, so touching and collinear segments do not
// count.
bool segmentsCross(const KoGePoint2d& a, const KoGePoint2d& b, const KoGePoint2d& c, const KoGePoint2d& d)
{
    const double d1 = (b - a).crossProduct(c - a);
    const double d2 = (b - a).crossProduct(d - a);
    const double d3 = (d - c).crossProduct(a - c);
    const double d4 = (d - c).crossProduct(b - c);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

} // namespace

// Sums signed triangles from the first vertex, plus the part between chord and arc for bulged
// segments. An open polyline is closed by a straight chord. For (0,0), (4,0), (4,3), (0,3) the
// edges give 0, 6, 6 and 0, so 12. The sign follows the direction of travel and is dropped at the
// end.
Tarn::ErrorStatus KoDbPolyline::getArea(double& area) const
{
    const KoDbImpPolyline* p = plineImp();
    const unsigned int n = p->numVerts();
    area = 0.0;
    if (n == 0)
        return Tarn::eOk;
    // Measuring from the first vertex keeps the products small, and so precise, for a polyline far
    // from the origin.
    const KoGePoint2d origin = p->points.front();
    auto sum = [&](bool flipAtCrossings) {
        double total = 0.0;
        for (unsigned int k = 1; k <= n; ++k) {
            const unsigned int from = k - 1;
            const unsigned int to = k % n;
            const KoGeVector2d pv = p->points[from] - origin;
            const KoGeVector2d qv = p->points[to] - origin;
            const double bulge = (k < n || p->closed()) ? p->bulgeAt(from) : 0.0;
            if (flipAtCrossings && p->closed() && kodb::polylines::isZeroBulge(bulge)) {
                bool crossed = false;
                for (unsigned int s = 1; s <= n && !crossed; ++s) {
                    const KoGePoint2d& c = p->points[s - 1];
                    const KoGePoint2d& d = p->points[s % n];
                    if (!kodb::polylines::isZeroBulge(p->bulgeAt(s - 1)))
                        continue;
                    const KoGePoint2d& a = p->points[from];
                    const KoGePoint2d& b = p->points[to];
                    // Edges that share an end, the edge itself among them, meet without crossing.
                    if (a.isEqualTo(c) || a.isEqualTo(d) || b.isEqualTo(c) || b.isEqualTo(d))
                        continue;
                    crossed = segmentsCross(a, b, c, d);
                }
                if (crossed) {
                    // Past a crossing the outline runs the other way round, so what has been
                    // summed changes sign; the crossing edge adds nothing of its own.
                    total = -total;
                    continue;
                }
            }
            total += (pv.x * qv.y - pv.y * qv.x) / 2.0;
            total += kodb::polylines::bulgeSegmentArea(p->points[from], p->points[to], bulge);
        }
        return total;
    };
    const double first = sum(false);
    // A sum of exactly zero can come from lobes that cancel, so it is taken again with the sign
    // turned at crossings. For the closed bow tie (0,0), (2,2), (2,0), (0,2) the first pass gives
    // -2 + 2 = 0; in the second, the third edge turns -2 into 2, the area of both triangles.
    area = std::fabs(first) > 0.0 ? std::fabs(first) : std::fabs(sum(true));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    const KoDbImpPolyline* p = plineImp();
    // An empty polyline has no first vertex to read, so its plane is put through the origin.
    const KoGePoint3d through = p->numVerts() == 0 ? KoGePoint3d::kOrigin : p->toWorld(p->points.front());
    plane = KoGePlane(through, p->normalValue());
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

void KoDbPolyline::getEcs(KoGeMatrix3d& ecs) const
{
    // Depends on the normal alone; the elevation is not passed in.
    ecs = KoGeMatrix3d::planeToWorld(plineImp()->normalValue());
}

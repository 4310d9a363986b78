// Pieces of a lightweight polyline: splits, extension of its ends, and intersection segment by segment.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/entities/exploded_pieces.h"
#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Cuts a lightweight polyline into pieces, moves an end vertex along the prolongation of its
// segment, and finds intersections by turning segments into temporary entities. Positions are
// parameters whose whole part numbers a segment and whose fraction runs along it. Points to split
// at are first turned into parameters; the split by parameters then lists the vertices of each
// piece and fills a clone with them. Extension to a point checks that point, then passes a line on
// to the extension by parameter and rewrites an arc itself. The tolerance here is in parameter
// units and decides when two cuts count as one.
constexpr double kNearZero = 1e-6;

// One vertex of a piece still to be built. Bulge and widths belong to the segment that starts at
// the vertex, so the closing vertex of a piece keeps a bulge of 0.
struct PieceVertex
{
    KoGePoint2d point;
    double bulge = 0.0;
    KoDbPlineWidths widths;
};

// The bulge of the part of a segment's arc between two fractions along it.
double partBulge(double bulge, double from, double to)
{
    if (kodb::polylines::isZeroBulge(bulge))
        return 0.0;
    // A bulge is the tangent of a quarter of the arc's angle, so it cannot be scaled by the
    // fraction directly. The angle is scaled instead and turned back into a bulge: half of a
    // semicircle (bulge 1, angle pi) has the angle pi/2 and the bulge tan(pi/8), about 0.414. The
    // sign, which gives the turning direction, is put back at the end.
    const double sweep = 4.0 * std::atan(std::fabs(bulge)) * (to - from);
    const double part = std::tan(sweep / 4.0);
    return bulge < 0.0 ? -part : part;
}

double lerp(double a, double b, double f)
{
    return a + (b - a) * f;
}

// The vertices of the piece from t1 to t2, or nothing when the piece is refused.
std::optional<std::vector<PieceVertex>> pieceBetween(const KoDbImpPolyline& p, double t1, const KoGePoint2d& point1,
                                                     double t2, const KoGePoint2d& point2, bool uniform)
{
    const double n = p.endParam();
    // Bounds that run backwards or lie closer than the tolerance are refused here, which also
    // covers a cut placed exactly on an end of the polyline.
    if (t1 < 0.0 || t2 > n || t1 > t2 || t2 - t1 < kNearZero)
        return std::nullopt;
    const unsigned int i1 = static_cast<unsigned int>(t1);
    unsigned int i2 = static_cast<unsigned int>(t2);
    // With t1 = 0.5 and t2 = 2.0 the cast gives segment 2 and fraction 0, which becomes segment 1
    // with fraction 1. The piece then has the vertices point1, vertex 1 and point2. Without this
    // step a t2 equal to endParam() on an open polyline would ask for a segment that starts at the
    // last vertex.
    double f2 = t2 - i2;
    const double f1 = t1 - i1;
    // A piece that ends on a vertex ends on the segment before it.
    if (f2 < kNearZero && i2 > i1) {
        --i2;
        f2 = 1.0;
    }
    std::vector<PieceVertex> vertices;
    for (unsigned int i = i1; i <= i2; ++i) {
        if (p.segType(i) == KoDbPolyline::kEmptySegment)
            break;
        // Only the first and last segments are cut; those between run from 0 to 1. When both cuts
        // fall in one segment, i1 equals i2 and both fractions apply to it.
        const double from = i == i1 ? f1 : 0.0;
        const double to = i == i2 ? f2 : 1.0;
        const KoDbPlineWidths w = p.widthsAt(i);
        PieceVertex vertex;
        vertex.point = i == i1 ? point1 : p.points[i];
        vertex.bulge = partBulge(p.bulgeAt(i), from, to);
        // Widths taper linearly along a segment, so a cut takes the width at its fraction: from 2
        // to 4, cut at 0.25, gives 2.5. Uniform widths are passed through, since makePiece does
        // not write them to the vertices.
        vertex.widths = uniform ? w : KoDbPlineWidths{lerp(w.start, w.end, from), lerp(w.start, w.end, to)};
        vertices.push_back(vertex);
    }
    PieceVertex last;
    last.point = point2;
    // The closing vertex starts no segment of its own; it takes over the width at which the piece
    // ends.
    last.widths = vertices.empty() ? KoDbPlineWidths{} : KoDbPlineWidths{vertices.back().widths.end, 0.0};
    vertices.push_back(last);
    return vertices;
}

// Builds the polyline from a clone, so that it keeps the source's other properties while the
// vertices are replaced. Null means that the clone or a vertex could not be made, and the split
// reports that as eOutOfMemory.
std::unique_ptr<KoDbPolyline> makePiece(const KoDbPolyline& source, const std::vector<PieceVertex>& vertices,
                                        bool uniform)
{
    std::unique_ptr<KoDbPolyline> piece(KoDbPolyline::cast(source.clone()));
    if (!piece)
        return nullptr;
    piece->reset(true, static_cast<unsigned int>(vertices.size()));
    // The clone of a closed source is closed too, but a piece begins as an open path.
    piece->setClosed(false);
    for (const PieceVertex& v : vertices)
        if (piece->addVertexAt(piece->numVerts(), v.point, v.bulge, uniform ? -1.0 : v.widths.start,
                               uniform ? -1.0 : v.widths.end) != Tarn::eOk)
            return nullptr;
    KoGePoint2d first;
    KoGePoint2d last;
    // A piece that comes back to its first point, such as a whole closed polyline, would hold that
    // point twice. The copy is dropped and the closed flag stands in for it; the bulge of the
    // closing segment sits on the vertex before and is kept. A piece of two vertices is left open.
    if (piece->numVerts() > 2 && piece->getPointAt(0, first) == Tarn::eOk &&
        piece->getPointAt(piece->numVerts() - 1, last) == Tarn::eOk && first.isEqualTo(last)) {
        (void)piece->removeVertexAt(piece->numVerts() - 1);
        piece->setClosed(true);
    }
    return piece;
}

} // namespace

Tarn::ErrorStatus KoDbPolyline::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    if (params.isEmpty())
        return Tarn::eInvalidInput;
    const KoDbImpPolyline* p = plineImp();
    // The parameters are taken in the order given: a piece that would run backwards is left out. One within the
    // tolerance past an end is taken at that end.
    std::vector<double> sorted;
    for (int i = 0; i < params.length(); ++i) {
        KoGePoint3d check;
        if (const Tarn::ErrorStatus status = getPointAtParam(params[i], check); status != Tarn::eOk)
            return status;
        // getPointAtParam decides which parameters are acceptable; the clamp only brings an
        // accepted one back into the range that pieceBetween demands.
        sorted.push_back(std::clamp(params[i], 0.0, p->endParam()));
    }
    double uniformWidth = 0.0;
    const bool uniform = p->widthsUniform(uniformWidth);
    auto pointAt = [&](double t) {
        KoGeVector2d at;
        (void)p->evaluate(t, 0, at);
        return KoGePoint2d(at.x, at.y);
    };
    // With the two ends added, n cuts give n + 1 candidate pieces. Cuts at 1 and 2.5 in a polyline
    // that ends at 3 give 0 to 1, 1 to 2.5 and 2.5 to 3; cuts given as 2, 1 give 0 to 2, a refused
    // piece, and 1 to 3.
    std::vector<double> bounds{0.0};
    bounds.insert(bounds.end(), sorted.begin(), sorted.end());
    bounds.push_back(p->endParam());
    // A piece refused by its bounds is left out; one that finds no memory fails the split.
    std::vector<std::unique_ptr<KoDbPolyline>> pieces;
    for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
        const auto vertices =
            pieceBetween(*p, bounds[j], pointAt(bounds[j]), bounds[j + 1], pointAt(bounds[j + 1]), uniform);
        if (!vertices) {
            // The empty entry keeps the positions, so that front() and back() still stand for the
            // pieces at the two ends when they are joined below.
            pieces.emplace_back();
            continue;
        }
        pieces.push_back(makePiece(*this, *vertices, uniform));
        if (!pieces.back())
            return Tarn::eOutOfMemory;
    }
    // Cut in two or more places, a closed polyline's last piece runs on through vertex 0 into its first; cut in
    // one, it gives the pieces on either side of vertex 0.
    const bool joinsEnds = p->closed() && sorted.size() >= 2;
    // With two cuts or more there are at least three entries, so first and last are different
    // pieces. On a closed square cut at 1 and 3, the piece 3 to 4 takes on the vertices of 0 to 1
    // and runs 3, 0, 1. If the front entry is empty, there is nothing to carry over.
    if (joinsEnds && pieces.front() && pieces.back()) {
        KoDbPolyline* first = pieces.front().get();
        KoDbPolyline* last = pieces.back().get();
        // Starts at 1 because vertex 0 of the first piece is already the closing vertex of the
        // last one.
        for (unsigned int i = 1; i < first->numVerts(); ++i) {
            KoGePoint2d point;
            double bulge = 0.0;
            double start = -1.0;
            double end = -1.0;
            (void)first->getPointAt(i, point);
            (void)first->getBulgeAt(i, bulge);
            if (!uniform)
                (void)first->getWidthsAt(i, start, end);
            // The closing vertex was made with bulge 0. It now starts a segment, so it needs the
            // bulge of the first piece's opening segment, or an arc there would turn straight.
            if (i == 1) {
                double joinBulge = 0.0;
                (void)first->getBulgeAt(0, joinBulge);
                (void)last->setBulgeAt(last->numVerts() - 1, joinBulge);
            }
            if (last->addVertexAt(last->numVerts(), point, bulge, start, end) != Tarn::eOk)
                return Tarn::eOutOfMemory;
        }
        // Its vertices now belong to the last piece; left in, that stretch would be handed out
        // twice.
        pieces.erase(pieces.begin());
    } else if (joinsEnds && !pieces.back()) {
        pieces.pop_back();
    }
    // A piece the caller's list has no room for makes the split answer eOutOfMemory and hand out none.
    kodb::PiecesRollback rollback(curveSegments);
    for (std::unique_ptr<KoDbPolyline>& piece : pieces)
        if (piece && !kodb::appendPiece(curveSegments, piece.release()))
            return Tarn::eOutOfMemory;
    return rollback.answer(Tarn::eOk);
}

// A point that the polyline passes more than once gives a cut at each pass, each put in order among the cuts
// found so far; points passed once are taken in the order given.
Tarn::ErrorStatus KoDbPolyline::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    if (points.isEmpty())
        return Tarn::eInvalidInput;
    const KoDbImpPolyline* p = plineImp();
    std::vector<double> params;
    for (int i = 0; i < points.length(); ++i) {
        const KoGePoint2d inPlane = p->toPlane(points[i]);
        std::vector<double> found;
        // A vertex shared by two neighbouring segments is found by both at the same parameter, so
        // a value within the tolerance of the one just found is skipped.
        for (unsigned int segment = 0; segment < p->segmentCount(); ++segment) {
            double param = 0.0;
            if (p->paramOnSegment(segment, inPlane, param) &&
                (found.empty() || std::fabs(param - found.back()) >= kNearZero))
                found.push_back(param);
        }
        // No segment claims the point, so getParamAtPoint has the final word; if it fails too, the
        // whole split is refused.
        if (found.empty()) {
            double param = 0.0;
            if (getParamAtPoint(points[i], param) != Tarn::eOk)
                return Tarn::eInvalidInput;
            found.push_back(param);
        }
        if (found.size() == 1) {
            params.push_back(found.front());
            continue;
        }
        // Each pass goes to its place by value: with cuts at 1.5 and 3.0, a pass at 2.2 goes
        // between them and one at 4.0 is appended. A pass within the tolerance of the last cut is
        // dropped. In the insertion branch the last cut is greater than the new one, so the search
        // finds a place.
        for (double param : found) {
            if (params.empty() || param > params.back() + kNearZero)
                params.push_back(param);
            else if (std::fabs(param - params.back()) >= kNearZero)
                params.insert(std::find_if(params.begin(), params.end(), [&](double t) { return t > param; }), param);
        }
    }
    KoGeDoubleArray all;
    for (double param : params)
        if (all.append(param) < 0)
            return Tarn::eOutOfMemory;
    return getSplitCurves(all, curveSegments);
}

// The sign of param picks the end, negative for the start, and its size is the added length as a
// fraction of the end segment. For a line from (0,0) to (10,0), -0.2 moves the start to (-2,0) and
// 0.2 moves the end to (12,0). Closed polylines and end segments that are neither line nor arc are
// refused.
Tarn::ErrorStatus KoDbPolyline::extend(double param)
{
    KoDbImpPolyline* p = plineImp();
    if (p->closed() || p->numVerts() < 2)
        return Tarn::eInvalidInput;
    const bool atStart = param < 0.0;
    const unsigned int segment = atStart ? 0 : p->numVerts() - 2;
    const KoDbPolyline::SegType kind = p->segType(segment);
    if (kind != kLineSegment && kind != kArcSegment)
        return Tarn::eInvalidInput;
    const unsigned int moved = atStart ? 0 : p->numVerts() - 1;
    const KoGePoint2d from = p->points[segment];
    const KoGePoint2d to = p->points[segment + 1];
    KoGePoint2d newPoint;
    double newBulge = p->bulgeAt(segment);
    if (kind == kLineSegment) {
        newPoint = p->points[moved] + (to - from) * std::fabs(param);
        if (atStart)
            newPoint = from - (to - from) * std::fabs(param);
    } else {
        kodb::polylines::BulgeArc arc;
        if (kodb::polylines::arcOfBulge(from, to, newBulge, arc) != Tarn::eOk)
            return Tarn::eInvalidInput;
        // The fraction along the arc, reaching past either of its ends.
        const double f = atStart ? param : 1.0 + param;
        const double angle = arc.ccw ? arc.startAngle + arc.sweep * f : arc.startAngle - arc.sweep * f;
        newPoint = arc.centre + KoGeVector2d(std::cos(angle), std::sin(angle)) * arc.radius;
        // A move that lands on either end of the segment changes nothing and still answers eOk.
        if (newPoint.isEqualTo(from) || newPoint.isEqualTo(to))
            return Tarn::eOk;
        // The arc keeps its centre and radius and only its angle grows, so the bulge must grow
        // with it. A semicircle extended by 0.5 covers 1.5 pi, and its bulge goes from 1 to tan(3
        // pi / 8), about 2.414.
        const double sweepPart = arc.sweep * (atStart ? 1.0 - param : 1.0 + param);
        newBulge = std::tan(sweepPart / 4.0) * (newBulge < 0.0 ? -1.0 : 1.0);
    }
    // The tests that turn a request down come before this, so a refused call leaves the polyline
    // untouched.
    assertWriteEnabled();
    p->points[moved] = newPoint;
    if (kind == kArcSegment)
        (void)p->storeBulge(segment, newBulge);
    double uniformWidth = 0.0;
    // A tapered segment goes on tapering at the same rate: widths 2 to 4 extended by 0.5 at the
    // end finish at 5, and by -0.5 at the start begin at 1. A narrowing taper stops at 0 instead
    // of going negative.
    if (!p->widthsUniform(uniformWidth)) {
        KoDbPlineWidths w = p->widthsAt(segment);
        if (atStart)
            w.start = std::max(0.0, w.start + param * (w.end - w.start));
        else
            w.end = std::max(0.0, w.end + param * (w.end - w.start));
        (void)p->storeWidths(segment, w.start, w.end);
    }
    return Tarn::eOk;
}

// Extends one end up to a given point, which must lie on the prolongation of the end segment and
// not within the segment.
Tarn::ErrorStatus KoDbPolyline::extend(bool extendStart, const KoGePoint3d& toPoint)
{
    KoDbImpPolyline* p = plineImp();
    if (p->closed() || p->numVerts() < 2)
        return Tarn::eInvalidInput;
    const unsigned int segment = extendStart ? 0 : p->numVerts() - 2;
    const KoDbPolyline::SegType kind = p->segType(segment);
    const KoGePoint2d from = p->points[segment];
    const KoGePoint2d to = p->points[segment + 1];
    const KoGePoint2d target = p->toPlane(toPoint);
    // The point must lie in the polyline's plane as well as on the prolongation.
    if (p->toWorld(target).distanceTo(toPoint) > 1e-9 * std::max(1.0, toPoint.asVector().length()))
        return Tarn::eInvalidInput;
    if (kind == kLineSegment) {
        const KoGeVector2d d = to - from;
        const double length = d.length();
        // Coordinates far from the origin carry larger rounding errors, so the allowed distance
        // from the line grows with them: 1e-10 up to a coordinate of 1, and 1e-3 from 1e7 on.
        const double scale =
            std::clamp(std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(to.x), std::fabs(to.y)}), 1.0, 1e7);
        if (std::fabs(d.crossProduct(target - from)) / length > 1e-10 * scale)
            return Tarn::eInvalidInput;
        // The position along the segment, 0 at its start and 1 at its end. From (0,0) to (10,0), a
        // target at (15,0) gives 1.5 and is passed on as 0.5. A target on the end vertex itself is
        // passed on as 0, which moves nothing.
        const double s = (target - from).dotProduct(d) / (length * length);
        if (extendStart ? s > 0.0 : s < 1.0)
            return Tarn::eInvalidInput;
        return extend(extendStart ? s : s - 1.0);
    }
    if (kind != kArcSegment)
        return Tarn::eInvalidInput;
    kodb::polylines::BulgeArc arc;
    if (kodb::polylines::arcOfBulge(from, to, p->bulgeAt(segment), arc) != Tarn::eOk)
        return Tarn::eOk;
    if (std::fabs(arc.centre.distanceTo(target) - arc.radius) > 1e-10 * std::max(1.0, arc.radius))
        return Tarn::eInvalidInput;
    double fraction = 0.0;
    // A point already on the arc would shorten it rather than extend it.
    if (kodb::polylines::fractionOnSegment(from, to, p->bulgeAt(segment), target, fraction))
        return Tarn::eInvalidInput;
    // The angle the arc turns to reach the point, beyond its far end or back before its near one.
    const double angle = std::atan2(target.y - arc.centre.y, target.x - arc.centre.x);
    // The angle is measured from the end that stays put, so it is the whole new sweep and not just
    // the added part. A counterclockwise arc from 0 to 90 degrees extended to 135 degrees turns
    // 135, which gives the bulge tan(33.75 degrees), about 0.668.
    const double reference = extendStart ? arc.endAngle : arc.startAngle;
    double turned = kodb::normalizedAngle(arc.ccw == !extendStart ? angle - reference : reference - angle);
    assertWriteEnabled();
    // The sign is read before the new bulge is stored, so that the arc keeps its turning
    // direction.
    const double sign = p->bulgeAt(segment) < 0.0 ? -1.0 : 1.0;
    (void)p->storeBulge(segment, std::tan(turned / 4.0) * sign);
    if (!target.isEqualTo(extendStart ? to : from))
        p->points[extendStart ? 0 : p->numVerts() - 1] = target;
    return Tarn::eOk;
}

namespace {

// Takes this operand's extension out of the type and leaves the other operand's as it was.
KoDb::Intersect withoutThisExtension(KoDb::Intersect type)
{
    if (type == KoDb::kExtendThis)
        return KoDb::kOnBothOperands;
    if (type == KoDb::kExtendBoth)
        return KoDb::kExtendArg;
    return type;
}

bool extendsThis(KoDb::Intersect type)
{
    return type == KoDb::kExtendThis || type == KoDb::kExtendBoth;
}

// The temporary entity of one segment, with the type it is to be met with.
std::unique_ptr<KoDbCurve> segmentEntity(const KoDbImpPolyline& p, unsigned int i, unsigned int count,
                                         KoDb::Intersect& type)
{
    const KoDbPolyline::SegType kind = p.segType(i);
    const KoGePoint3d start = p.toWorld(p.points[i]);
    if (kind == KoDbPolyline::kArcSegment) {
        kodb::polylines::BulgeArc arc;
        (void)kodb::polylines::arcOfBulge(p.points[i], p.points[p.nextIndex(i)], p.bulgeAt(i), arc);
        // A database arc runs counterclockwise from its start angle to its end angle, so a
        // clockwise segment hands them over swapped.
        const double from = arc.ccw ? arc.startAngle : arc.endAngle;
        const double to = arc.ccw ? arc.endAngle : arc.startAngle;
        return std::make_unique<KoDbArc>(p.toWorld(arc.centre), p.normalValue(), arc.radius, from, to);
    }
    // A segment without length, or the only vertex of a polyline, is met as a line of zero length
    // at its point.
    if (kind != KoDbPolyline::kLineSegment)
        return std::make_unique<KoDbLine>(start, start);
    const KoGePoint3d end = p.toWorld(p.points[p.nextIndex(i)]);
    const bool first = i == 0;
    const bool last = i + 1 == count;
    // An end line may grow only away from the polyline. A single segment has two free ends and
    // stays a line, whose own extension reaches both ways.
    if (extendsThis(type) && count > 1 && (first || last)) {
        auto ray = std::make_unique<KoDbRay>();
        (void)ray->setBasePoint(first ? end : start);
        (void)ray->setUnitDir(first ? (start - end).normal() : (end - start).normal());
        // An extended ray would also reach backwards past its base point, into the side where the
        // polyline goes on.
        type = withoutThisExtension(type);
        // The ray starts at the segment's far end, so it covers the segment as well as its prolongation.
        return ray;
    }
    return std::make_unique<KoDbLine>(start, end);
}

Tarn::ErrorStatus walkSegments(const KoDbImpPolyline& p, const KoDbEntity* other, KoDb::Intersect type,
                               const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t thisMarker,
                               std::int64_t otherMarker)
{
    // A closed polyline has no free end to extend.
    if (p.closed())
        type = withoutThisExtension(type);
    const unsigned int count = p.numVerts() == 1 ? 1 : p.segmentCount();
    const int firstAdded = points.length();
    Tarn::ErrorStatus result = Tarn::eOk;
    for (unsigned int i = 0; i < count; ++i) {
        // A marker of 1 or more restricts the walk to that segment, marker 3 being index 2; with
        // lower values the whole polyline is walked.
        if (thisMarker >= 1 && static_cast<std::int64_t>(i) != thisMarker - 1)
            continue;
        // Inner segments have neighbours on both sides and are met without extension. The copy is
        // made per segment because segmentEntity may change it.
        KoDb::Intersect segmentType = (i == 0 || i + 1 == count) ? type : withoutThisExtension(type);
        const std::unique_ptr<KoDbCurve> segment = segmentEntity(p, i, count, segmentType);
        const Tarn::ErrorStatus status =
            plane ? segment->intersectWith(other, segmentType, *plane, points, thisMarker, otherMarker)
                  : segment->intersectWith(other, segmentType, points, thisMarker, otherMarker);
        // The first failure is the one reported, but the remaining segments are still walked and
        // their points kept.
        if (status != Tarn::eOk && result == Tarn::eOk)
            result = status;
    }
    // A point where two segments meet is found by both; the first copy stays.
    for (int i = points.length() - 1; i > firstAdded; --i)
        for (int j = firstAdded; j < i; ++j)
            if (points[i].isEqualTo(points[j])) {
                // Running from the back, a removal shifts only points that were already compared.
                // Points the caller had in the array before the call lie below firstAdded and are
                // not touched.
                points.removeAt(i);
                break;
            }
    return result;
}

} // namespace

Tarn::ErrorStatus KoDbPolyline::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                              std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (numVerts() == 0)
        return Tarn::eOk;
    return walkSegments(*plineImp(), other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbPolyline::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                              const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                              std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (numVerts() == 0)
        return Tarn::eOk;
    return walkSegments(*plineImp(), other, type, &projectionPlane, points, thisMarker, otherMarker);
}

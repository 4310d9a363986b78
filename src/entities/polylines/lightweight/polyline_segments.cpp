// The segments of a lightweight polyline as geometry and as entities of their own.

#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/line3d.h>

#include "database/entities/exploded_pieces.h"
#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"

#include <cmath>
#include <memory>
#include <new>

// Hands out the segments of a lightweight polyline as geometry objects, as new database entities
// and as subentity paths, and finds the parameters at which it passes a point. Segments are
// counted from 0 in the geometry calls, while graphics markers and subentity indices count from 1.
// The stored points are two-dimensional and are taken to world coordinates for the spatial
// results. Exploding and subentity access share one routine that builds the entity of a segment,
// and the caller owns what it returns.
Tarn::ErrorStatus KoDbPolyline::getLineSegAt(unsigned int index, KoGeLineSeg2d& segment) const
{
    const KoDbImpPolyline* p = plineImp();
    if (index >= p->segmentCount())
        return Tarn::eInvalidIndex;
    // The segment's kind is not looked at, so an arc segment gives its chord. nextIndex supplies
    // the end vertex, which for the closing segment of a closed polyline is vertex 0.
    segment.set(p->points[index], p->points[p->nextIndex(index)]);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getLineSegAt(unsigned int index, KoGeLineSeg3d& segment) const
{
    const KoDbImpPolyline* p = plineImp();
    if (index >= p->segmentCount())
        return Tarn::eInvalidIndex;
    segment.set(p->toWorld(p->points[index]), p->toWorld(p->points[p->nextIndex(index)]));
    return Tarn::eOk;
}

namespace {

// The start, middle and end of an arc segment in the polyline's plane.
Tarn::ErrorStatus arcPoints(const KoDbImpPolyline& p, unsigned int index, KoGePoint2d (&points)[3])
{
    if (index >= p.segmentCount())
        return Tarn::eInvalidIndex;
    const KoGePoint2d& from = p.points[index];
    const KoGePoint2d& to = p.points[p.nextIndex(index)];
    // Checked after the index, so the caller can tell a bad index (eInvalidIndex) from a segment
    // that is no arc (eInvalidInput).
    if (p.segType(index) != KoDbPolyline::kArcSegment)
        return Tarn::eInvalidInput;
    // The end points alone would fit many arcs. The point at half way settles both the radius and
    // the side on which the arc bulges.
    const KoGeVector2d middle = kodb::polylines::evaluateSegment(from, to, p.bulgeAt(index), 0.5, 0);
    points[0] = from;
    points[1] = KoGePoint2d(middle.x, middle.y);
    points[2] = to;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbPolyline::getArcSegAt(unsigned int index, KoGeCircArc2d& arc) const
{
    KoGePoint2d points[3];
    if (const Tarn::ErrorStatus status = arcPoints(*plineImp(), index, points); status != Tarn::eOk)
        return status;
    // Points through which no arc can be laid are reported as eInvalidInput, the same answer as
    // for a segment that is not an arc.
    return arc.set(points[0], points[1], points[2]) == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbPolyline::getArcSegAt(unsigned int index, KoGeCircArc3d& arc) const
{
    const KoDbImpPolyline* p = plineImp();
    KoGePoint2d points[3];
    if (const Tarn::ErrorStatus status = arcPoints(*p, index, points); status != Tarn::eOk)
        return status;
    // The three points are taken to world coordinates first, so the arc lies in the polyline's
    // plane without its normal being passed.
    return arc.set(p->toWorld(points[0]), p->toWorld(points[1]), p->toWorld(points[2])) == Tarn::eOk
               ? Tarn::eOk
               : Tarn::eInvalidInput;
}

// Appends one parameter for each pass of the polyline through the point. A point that no segment
// passes adds nothing and still answers eOk, so callers must look at the length of the array.
Tarn::ErrorStatus KoDbPolyline::getParamsAtPoint(const KoGePoint3d& point, KoGeDoubleArray& params) const
{
    const KoDbImpPolyline* p = plineImp();
    if (p->numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    const KoGePoint2d inPlane = p->toPlane(point);
    // Where two segments meet each finds the vertex; rounding must not make that two parameters.
    auto known = [&](double param) {
        // The comparison covers the whole array, including what the caller had in it before.
        // Vertex 2, found as the end of segment 1 and the start of segment 2, is thus entered
        // once.
        for (int k = 0; k < params.length(); ++k)
            if (std::fabs(params[k] - param) < 1e-9)
                return true;
        return false;
    };
    const int before = params.length();
    for (unsigned int i = 0; i < p->segmentCount(); ++i) {
        double param = 0.0;
        if (p->paramOnSegment(i, inPlane, param) && !known(param) && params.append(param) < 0) {
            // Takes back what this call added, so that a failed call leaves the array at its
            // former length.
            params.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

// Makes a new entity for one segment, owned by the caller. Null can mean a kind that has no
// entity, a bulge that makes no arc, or a failed allocation; explode tells them apart afterwards.
// The index is not checked here.
KoDbEntity* KoDbImpPolyline::segmentEntity(unsigned int index) const
{
    const KoGeVector3d normal = normalValue();
    const KoGePoint2d& from = points[index];
    const KoGePoint2d& to = points[nextIndex(index)];
    switch (segType(index)) {
    case KoDbPolyline::kPointSegment:
        // A polyline of one vertex is a point, with nothing else of the polyline's.
        return numVerts() == 1 ? new (std::nothrow) KoDbPoint(toWorld(from)) : nullptr;
    case KoDbPolyline::kLineSegment:
    case KoDbPolyline::kCoincidentSegment: {
        // Held until it is handed out: a property that memory runs out for lets the shortage out, not the line.
        std::unique_ptr<KoDbLine> line(new (std::nothrow) KoDbLine(toWorld(from), toWorld(to)));
        if (!line)
            return nullptr;
        (void)line->setNormal(normal);
        (void)line->setThickness(thicknessValue());
        (void)line->setPropertiesFrom(polyline());
        return line.release();
    }
    case KoDbPolyline::kArcSegment: {
        kodb::polylines::BulgeArc arc;
        if (kodb::polylines::arcOfBulge(from, to, bulgeAt(index), arc) != Tarn::eOk)
            return nullptr;
        // A database arc runs counterclockwise, so a clockwise segment swaps its angles; the curve
        // is the same, but its start and end change places.
        const double start = arc.ccw ? arc.startAngle : arc.endAngle;
        const double end = arc.ccw ? arc.endAngle : arc.startAngle;
        std::unique_ptr<KoDbArc> made(new (std::nothrow) KoDbArc(toWorld(arc.centre), normal, arc.radius, start, end));
        if (!made)
            return nullptr;
        (void)made->setThickness(thicknessValue());
        (void)made->setPropertiesFrom(polyline());
        return made.release();
    }
    default: return nullptr;
    }
}

// Every segment of the path; a polyline of one vertex is visited once, as its point.
Tarn::ErrorStatus KoDbPolyline::explode(KoArray<KoDbEntity*>& pieces) const
{
    const KoDbImpPolyline* p = plineImp();
    // A single vertex has no segment to its name, but it still has to be visited to become a
    // point.
    const unsigned int count = p->numVerts() == 1 ? 1 : p->segmentCount();
    bool widths = false;
    for (unsigned int i = 0; i < count; ++i) {
        // Lines and arcs carry no widths, so exploding loses them. The first width other than 0
        // records this in the database globals, and the flag stops further looking.
        if (!widths) {
            const KoDbPlineWidths w = p->widthsAt(i);
            if (w.start != 0.0 || w.end != 0.0) {
                widths = true;
                getGlobalsOf(database())->setExplodedWidths(true);
            }
        }
        KoDbEntity* piece = p->segmentEntity(i);
        if (!piece) {
            // A bulge that makes no arc gives nothing; anything else that was not made ran out of memory.
            kodb::polylines::BulgeArc arc;
            if (p->segType(i) == kArcSegment &&
                kodb::polylines::arcOfBulge(p->points[i], p->points[p->nextIndex(i)], p->bulgeAt(i), arc) != Tarn::eOk)
                continue;
            // Ends the explode at once; the pieces appended so far are not removed here.
            return Tarn::eOutOfMemory;
        }
        if (!kodb::appendPiece(pieces, piece))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

// A segment's marker is its number from 1.
Tarn::ErrorStatus KoDbPolyline::getSubentPathsAtGsMarker(KoDb::SubentType, std::int64_t gsMarker, const KoGePoint3d&,
                                                         const KoGeMatrix3d&, std::int32_t& pathCount,
                                                         KoDbFullSubentPath*& paths, std::int32_t insertCount,
                                                         const KoDbObjectId* inserts) const
{
    // The outputs are cleared first, so that a failed call never leaves the caller with an old
    // pointer or count.
    pathCount = 0;
    paths = nullptr;
    if (gsMarker < 1 || gsMarker > plineImp()->segmentCount())
        return Tarn::eInvalidInput;
    // A path that lost an insert on the way would name another segment.
    KoArray<KoDbObjectId> ids;
    for (std::int32_t i = 0; inserts && i < insertCount; ++i)
        if (ids.append(inserts[i]) < 0)
            return Tarn::eOutOfMemory;
    // Without inserts the path consists of the polyline's own id alone.
    if (ids.isEmpty() && ids.append(objectId()) < 0)
        return Tarn::eOutOfMemory;
    std::unique_ptr<KoDbFullSubentPath[]> made(new (std::nothrow) KoDbFullSubentPath[1]);
    if (!made)
        return Tarn::eOutOfMemory;
    made[0] = KoDbFullSubentPath(ids, KoDbSubentId(KoDb::kSubentEdge, gsMarker));
    // The path holds its own list of ids and its constructor returns no status, so a shorter list
    // is the sign that memory ran out while it was filled.
    if (made[0].objectIds().length() != ids.length())
        return Tarn::eOutOfMemory;
    // Ownership passes to the caller here. The array was made with new[] and must be freed with
    // delete[].
    paths = made.release();
    pathCount = 1;
    return Tarn::eOk;
}

KoDbEntity* KoDbPolyline::subentPtr(const KoDbFullSubentPath& path) const
{
    const KoDbImpPolyline* p = plineImp();
    const std::int64_t index = path.subentId().index();
    // The index counts from 1, as the markers do, and is checked before 1 is taken off for the
    // cast to unsigned.
    if (path.subentId().type() != KoDb::kSubentEdge || index < 1 || index > p->segmentCount())
        return nullptr;
    const SegType kind = p->segType(static_cast<unsigned int>(index - 1));
    // Points and empty segments are no edges and are turned down before an entity is made.
    if (kind != kLineSegment && kind != kCoincidentSegment && kind != kArcSegment)
        return nullptr;
    return p->segmentEntity(static_cast<unsigned int>(index - 1));
}

// Boundary edges of every kind of entity, in the hatch plane, grouped in loops: curves as they are (projected into
// the plane when they lie in another), texts, shapes, traces, 2D solids and 3D faces as boxes that the pattern keeps
// clear of, viewports as their frames, block references loop by loop of their entities, and anything else through
// its explosion.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/shape.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/scales/paper_orientation.h>

#include "blocks/records/entity_lists/space.h"
#include "database/entities/exploded_pieces.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kDeepestExplosion = 100;
// Ends of a region's curves this close meet.
constexpr double kRegionEndTolerance = 1e-6;

void moveEdges(KoHatchEdgeList& from, KoHatchEdgeList& to)
{
    for (int k = 0; k < from.numEdges(); ++k) {
        to.append(from.kinds[k], std::exchange(from.edges[k], nullptr));
    }
    from.kinds.setLogicalLength(0);
    from.edges.setLogicalLength(0);
}

void appendLoopEntry(kodb::EntityEdges& out, int before, std::int32_t type)
{
    const int added = out.edges.numEdges() - before;
    if (added <= 0)
        return;
    out.loopCounts.push_back(added);
    out.loopTypes.push_back(type);
}

// Each corner to the next, the last to the first; corners that coincide give no segment.
Tarn::ErrorStatus polygonEdges(const KoDbImpHatch& hatch, const std::vector<KoGePoint3d>& corners,
                               KoHatchEdgeList& edges)
{
    std::vector<KoGePoint2d> flat;
    for (const KoGePoint3d& corner : corners)
        flat.push_back(hatch.toPlane(corner));
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const KoGePoint2d& a = flat[i];
        const KoGePoint2d& b = flat[(i + 1) % flat.size()];
        if (!a.isEqualTo(b))
            edges.append(KoDbHatch::kLine, new KoGeLineSeg2d(a, b));
    }
    return Tarn::eOk;
}

// A trace and a 2D solid keep their corners in the order 1, 2, 4, 3 around their outline.
bool quadrilateralCorners(const KoDbEntity& entity, std::vector<KoGePoint3d>& corners)
{
    KoGePoint3d p[4];
    if (const auto* trace = KoDbTrace::cast(&entity)) {
        for (int i = 0; i < 4; ++i)
            if (trace->getPointAt(i, p[i]) != Tarn::eOk)
                return false;
        std::swap(p[2], p[3]);
    } else if (const auto* solid = KoDbSolid::cast(&entity)) {
        for (int i = 0; i < 4; ++i)
            if (solid->getPointAt(i, p[i]) != Tarn::eOk)
                return false;
        std::swap(p[2], p[3]);
    } else if (const auto* face = KoDbFace::cast(&entity)) {
        for (int i = 0; i < 4; ++i)
            if (face->getVertexAt(i, p[i]) != Tarn::eOk)
                return false;
    } else {
        return false;
    }
    corners.assign(p, p + 4);
    return true;
}

// The box of the shape unturned in its own plane, turned back, its lower and upper sides moved out by a quarter of
// its height and its two other sides moved along the perpendicular by as much.
Tarn::ErrorStatus shapeCorners(const KoDbShape& shape, std::vector<KoGePoint3d>& corners)
{
    std::unique_ptr<KoDbShape> flat(KoDbShape::cast(shape.clone()));
    if (!flat)
        return Tarn::eInvalidInput;
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(shape.normal());
    if (flat->transformBy(toPlane) != Tarn::eOk || flat->setRotation(0.0) != Tarn::eOk)
        return Tarn::eInvalidInput;
    KoDbExtents extents;
    if (flat->getGeomExtents(extents) != Tarn::eOk)
        return Tarn::eInvalidInput;
    const KoGePoint3d lo = extents.minPoint();
    const KoGePoint3d hi = extents.maxPoint();
    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(shape.rotation(), shape.normal(), shape.position());
    const KoGeMatrix3d back = turn * toPlane.inverse();
    KoGePoint3d box[4] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}};
    for (KoGePoint3d& corner : box)
        corner.transformBy(back);
    const KoGeVector3d h = box[3] - box[0];
    if (h.isZeroLength()) {
        corners.assign(box, box + 2);
        return Tarn::eOk;
    }
    const double quarter = h.length() / 4.0;
    const KoGeVector3d u = h.normal() * quarter;
    const KoGeVector3d w = h.perpVector().normal() * quarter;
    box[0] += -u + w;
    box[1] += -u - w;
    box[2] += u - w;
    box[3] += u + w;
    corners.assign(box, box + 4);
    return Tarn::eOk;
}

// The kinds that an explosion hands back as they are when it asks to be exploded again.
bool keptFromExplosion(const KoDbEntity& piece)
{
    return KoDbPolyline::cast(&piece) || KoDb2dPolyline::cast(&piece) || KoDb3dPolyline::cast(&piece) ||
           KoDbShape::cast(&piece) || KoDbTrace::cast(&piece) || KoDbSolid::cast(&piece) || KoDbFace::cast(&piece) ||
           KoDbViewport::cast(&piece) || KoDbBlockReference::cast(&piece) || KoDbHatch::cast(&piece) ||
           KoDbLine::cast(&piece) || KoDbArc::cast(&piece) || KoDbCircle::cast(&piece) || KoDbEllipse::cast(&piece) ||
           KoDbSpline::cast(&piece) || kodbIsTextBoundaryKind(piece);
}

// Edges of every piece of an explosion, in one list.
Tarn::ErrorStatus edgesOfPieces(const KoDbImpHatch& hatch, const KoDbEntity& entity, kodb::EntityEdges& out,
                                bool loopByPiece, int depth)
{
    KoArray<KoDbEntity*> pieces;
    Tarn::ErrorStatus status = kodb::explodeToEntities(entity, pieces, depth);
    for (int i = 0; i < pieces.length() && status == Tarn::eOk; ++i) {
        if (loopByPiece) {
            status = kodb::makeEdgesFromDbEntity(hatch, *pieces[i], out, depth + 1);
            continue;
        }
        kodb::EntityEdges piece;
        status = kodb::makeEdgesFromDbEntity(hatch, *pieces[i], piece, depth + 1);
        if (status == Tarn::eOk)
            moveEdges(piece.edges, out.edges);
    }
    for (int i = 0; i < pieces.length(); ++i)
        delete pieces[i];
    return status;
}

// A line of the explosion that runs across a vertex along its miter.
bool isMiterLine(const KoDbMline& mline, const KoDbEntity& piece)
{
    const auto* line = KoDbLine::cast(&piece);
    if (!line)
        return false;
    const KoGeVector3d along = line->endPoint() - line->startPoint();
    if (along.isZeroLength())
        return false;
    for (int i = 0; i < mline.numVertices(); ++i) {
        const KoGeVector3d miter = mline.miterAt(i);
        const KoGeVector3d toVertex = mline.vertexAt(i) - line->startPoint();
        if (along.isParallelTo(miter) && (toVertex.isZeroLength() || toVertex.isParallelTo(miter)))
            return true;
    }
    return false;
}

// Every element crosses every vertex once and runs on without a gap.
bool elementsUnbroken(const KoDbMline& mline)
{
    for (int i = 0; i < mline.numVertices(); ++i) {
        KoArray<KoGeDoubleArray*> parameters;
        if (mline.getParametersAt(i, parameters) != Tarn::eOk)
            return false;
        for (int k = 0; k < parameters.length(); ++k)
            if (!parameters[k] || parameters[k]->length() != 2)
                return false;
    }
    return true;
}

// Splits the edges into the closed chains they form, each a loop; false when some edge joins no chain.
bool splitIntoRings(KoHatchEdgeList& edges, kodb::EntityEdges& out)
{
    const KoGeTol tol(1e-6, 1e-6);
    std::vector<bool> used(static_cast<std::size_t>(edges.numEdges()), false);
    std::vector<std::vector<int>> rings;
    for (int first = 0; first < edges.numEdges(); ++first) {
        if (used[first])
            continue;
        std::vector<int> ring{first};
        used[first] = true;
        KoGePoint2d start, end;
        if (!edges.edges[first]->hasStartPoint(start) || !edges.edges[first]->hasEndPoint(end))
            return false;
        while (!end.isEqualTo(start, tol)) {
            int next = -1;
            for (int k = 0; k < edges.numEdges() && next < 0; ++k) {
                KoGePoint2d s, e;
                if (used[k] || !edges.edges[k]->hasStartPoint(s) || !edges.edges[k]->hasEndPoint(e))
                    continue;
                if (e.isEqualTo(end, tol))
                    edges.edges[k]->reverseParam();
                if (edges.edges[k]->hasStartPoint(s) && s.isEqualTo(end, tol))
                    next = k;
            }
            if (next < 0)
                return false;
            used[next] = true;
            ring.push_back(next);
            (void)edges.edges[next]->hasEndPoint(end);
        }
        rings.push_back(std::move(ring));
    }
    for (const auto& ring : rings) {
        for (const int k : ring) {
            out.edges.append(edges.kinds[k], std::exchange(edges.edges[k], nullptr));
        }
        out.loopCounts.push_back(static_cast<int>(ring.size()));
        out.loopTypes.push_back(KoDbHatch::kDefault);
    }
    edges.kinds.setLogicalLength(0);
    edges.edges.setLogicalLength(0);
    return true;
}

// The drawn lines and arcs of a multiline, less its miter lines: a closed one whose elements run unbroken gives a
// loop of each element, any other one loop of all its edges.
Tarn::ErrorStatus makeEdgesFromMline(const KoDbImpHatch& hatch, const KoDbMline& mline, kodb::EntityEdges& out,
                                     int depth)
{
    KoArray<KoDbEntity*> pieces;
    Tarn::ErrorStatus status = kodb::explodeToEntities(mline, pieces, depth);
    const bool miters = [&mline]() {
        KoDbObjectPointer<KoDbMlineStyle> style(mline.style(), KoDb::kForRead);
        return style.status() == Tarn::eOk && style->showMiters();
    }();
    kodb::EntityEdges made;
    for (int i = 0; i < pieces.length(); ++i) {
        if (status == Tarn::eOk && !(miters && isMiterLine(mline, *pieces[i]))) {
            kodb::EntityEdges piece;
            status = kodb::makeEdgesFromDbEntity(hatch, *pieces[i], piece, depth + 1);
            if (status == Tarn::eOk)
                moveEdges(piece.edges, made.edges);
        }
        delete pieces[i];
    }
    if (status != Tarn::eOk || made.edges.numEdges() == 0)
        return status;
    if (mline.closedMline() && elementsUnbroken(mline)) {
        KoHatchEdgeList copy(made.edges);
        if (splitIntoRings(copy, out))
            return Tarn::eOk;
    }
    const int before = out.edges.numEdges();
    moveEdges(made.edges, out.edges);
    appendLoopEntry(out, before, KoDbHatch::kDefault);
    return Tarn::eOk;
}

// The corners as one text-box loop; a maker that finds nothing to frame adds none.
Tarn::ErrorStatus boxLoop(const KoDbImpHatch& hatch, Tarn::ErrorStatus found, const std::vector<KoGePoint3d>& corners,
                          kodb::EntityEdges& out)
{
    const int before = out.edges.numEdges();
    if (found == Tarn::eOk && !corners.empty())
        found = polygonEdges(hatch, corners, out.edges);
    appendLoopEntry(out, before, KoDbHatch::kTextbox);
    return found;
}

Tarn::ErrorStatus makeEdgesFromCurve(const KoDbImpHatch& hatch, const KoDbCurve& curve, kodb::EntityEdges& out,
                                     int depth)
{
    const int before = out.edges.numEdges();
    const Tarn::ErrorStatus status = kodb::edgesOfCurve(hatch, curve, out.edges);
    if (status == Tarn::eNotThatKindOfClass)
        return edgesOfPieces(hatch, curve, out, false, depth);
    appendLoopEntry(out, before, KoDbHatch::kDefault);
    return status;
}

// Old-style polylines go by the segments of their explosion, one loop.
Tarn::ErrorStatus makeEdgesFrom2dPolyline(const KoDbImpHatch& hatch, const KoDb2dPolyline& polyline,
                                          kodb::EntityEdges& out, int depth)
{
    const int before = out.edges.numEdges();
    const Tarn::ErrorStatus status = edgesOfPieces(hatch, polyline, out, false, depth);
    appendLoopEntry(out, before, KoDbHatch::kDefault);
    return status;
}

Tarn::ErrorStatus makeEdgesFrom3dPolyline(const KoDbImpHatch& hatch, const KoDb3dPolyline& polyline,
                                          kodb::EntityEdges& out, int depth)
{
    const int before = out.edges.numEdges();
    const Tarn::ErrorStatus status = edgesOfPieces(hatch, polyline, out, false, depth);
    appendLoopEntry(out, before, KoDbHatch::kDefault);
    return status;
}

// An MText frames each piece it explodes into.
Tarn::ErrorStatus makeEdgesFromMText(const KoDbImpHatch& hatch, const KoDbEntity& entity, kodb::EntityEdges& out)
{
    std::vector<std::vector<KoGePoint3d>> outlines;
    const Tarn::ErrorStatus status = kodbMTextBoundaryOutlines(entity, hatch.normal, outlines);
    if (status == Tarn::eNotThatKindOfClass)
        return status;
    for (const auto& outline : outlines)
        (void)boxLoop(hatch, Tarn::eOk, outline, out);
    return status;
}

Tarn::ErrorStatus makeEdgesFromText(const KoDbImpHatch& hatch, const KoDbEntity& entity, kodb::EntityEdges& out)
{
    std::vector<KoGePoint3d> corners;
    const Tarn::ErrorStatus status = kodbTextBoundaryCorners(entity, hatch.normal, corners);
    return status == Tarn::eNotThatKindOfClass ? status : boxLoop(hatch, status, corners, out);
}

Tarn::ErrorStatus makeEdgesFromShape(const KoDbImpHatch& hatch, const KoDbShape& shape, kodb::EntityEdges& out)
{
    std::vector<KoGePoint3d> corners;
    return boxLoop(hatch, shapeCorners(shape, corners), corners, out);
}

// A trace, a 2D solid or a 3D face; a face bounds as an ordinary loop, the others as boxes.
Tarn::ErrorStatus makeEdgesFromTrace(const KoDbImpHatch& hatch, const KoDbEntity& entity, kodb::EntityEdges& out)
{
    std::vector<KoGePoint3d> corners;
    if (!quadrilateralCorners(entity, corners))
        return Tarn::eNotThatKindOfClass;
    if (!KoDbFace::cast(&entity))
        return boxLoop(hatch, Tarn::eOk, corners, out);
    const int before = out.edges.numEdges();
    const Tarn::ErrorStatus status = polygonEdges(hatch, corners, out.edges);
    appendLoopEntry(out, before, KoDbHatch::kDefault);
    return status;
}

Tarn::ErrorStatus makeEdgesFromFcf(const KoDbImpHatch& hatch, const KoDbEntity& entity, kodb::EntityEdges& out)
{
    std::vector<KoGePoint3d> corners;
    const Tarn::ErrorStatus status = kodbFcfBoundaryCorners(entity, corners);
    return status == Tarn::eNotThatKindOfClass ? status : boxLoop(hatch, status, corners, out);
}

// Each curve of a loop of several runs on from the one before; the first the way that meets the second. A loop of one
// curve runs as the region says.
bool runsAgainstLoop(const KoHatchRegionLoops& loops, std::size_t first, int count, int k, KoGePoint3d& runningEnd)
{
    const KoGeTol tol(kRegionEndTolerance, kRegionEndTolerance);
    const auto* curve = KoDbCurve::cast(loops.curves[first + static_cast<std::size_t>(k)].get());
    KoGePoint3d start, end;
    (void)curve->getStartPoint(start);
    (void)curve->getEndPoint(end);
    bool backwards = false;
    if (count == 1) {
        backwards = loops.against[first];
    } else if (k == 0) {
        const auto* next = KoDbCurve::cast(loops.curves[first + 1].get());
        KoGePoint3d nextStart, nextEnd;
        (void)next->getStartPoint(nextStart);
        (void)next->getEndPoint(nextEnd);
        backwards = !end.isEqualTo(nextStart, tol) && !end.isEqualTo(nextEnd, tol);
    } else {
        backwards = !start.isEqualTo(runningEnd, tol);
    }
    runningEnd = backwards ? start : end;
    return backwards;
}

// A region makes a loop of each of its loops, the outer boundary of each face an external one.
Tarn::ErrorStatus makeEdgesFromRegion(const KoDbImpHatch& hatch, const KoDbEntity& entity, kodb::EntityEdges& out)
{
    KoHatchRegionLoops loops;
    const Tarn::ErrorStatus status = kodbRegionBoundaryLoops(entity, loops);
    if (status == Tarn::eNotThatKindOfClass)
        return status;
    if (status != Tarn::eOk || loops.curveCounts.empty())
        return Tarn::eInvalidInput;
    std::size_t first = 0;
    for (std::size_t i = 0; i < loops.curveCounts.size(); ++i) {
        const int count = loops.curveCounts[i];
        if (count < 0 || first + static_cast<std::size_t>(count) > loops.curves.size() ||
            first + static_cast<std::size_t>(count) > loops.against.size())
            return Tarn::eInvalidInput;
        const int before = out.edges.numEdges();
        KoGePoint3d runningEnd;
        for (int k = 0; k < count; ++k) {
            const KoDbEntity* curve = loops.curves[first + static_cast<std::size_t>(k)].get();
            if (!KoDbCurve::cast(curve))
                return Tarn::eInvalidInput;
            const bool backwards = runsAgainstLoop(loops, first, count, k, runningEnd);
            if (kodb::edgesOfEntity(hatch, *curve, backwards, out.edges) != Tarn::eOk)
                return Tarn::eInvalidInput;
        }
        appendLoopEntry(out, before, i < loops.outer.size() && loops.outer[i] ? KoDbHatch::kExternal : 0);
        first += static_cast<std::size_t>(count);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus makeEdgesFromViewport(const KoDbImpHatch& hatch, const KoDbViewport& viewport, kodb::EntityEdges& out)
{
    const int before = out.edges.numEdges();
    const KoGePoint3d c = viewport.centerPoint();
    const double w = viewport.width() / 2.0;
    const double h = viewport.height() / 2.0;
    const Tarn::ErrorStatus status = polygonEdges(
        hatch, {{c.x - w, c.y - h, c.z}, {c.x + w, c.y - h, c.z}, {c.x + w, c.y + h, c.z}, {c.x - w, c.y + h, c.z}},
        out.edges);
    appendLoopEntry(out, before, KoDbHatch::kDefault);
    return status;
}

// A block reference makes loops of its own, one for each entity it holds; the block of a hatch ("*X...") makes
// none, nor does a reference whose block does not open.
Tarn::ErrorStatus makeEdgesFromBlockReference(const KoDbImpHatch& hatch, const KoDbBlockReference& reference,
                                              kodb::EntityEdges& out, int depth)
{
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(reference.blockTableRecord(), KoDb::kForRead);
        const char16_t* name = nullptr;
        if (block.status() != Tarn::eOk || block->getName(name) != Tarn::eOk)
            return Tarn::eInvalidInput;
        if (name && (name[0] == u'*') && (name[1] == u'X' || name[1] == u'x'))
            return Tarn::eInvalidInput;
    }
    return edgesOfPieces(hatch, reference, out, true, depth);
}

} // namespace

namespace kodb {

Tarn::ErrorStatus explodeToEntities(const KoDbEntity& entity, KoArray<KoDbEntity*>& result, int depth)
{
    if (depth > kDeepestExplosion)
        return Tarn::eCannotExplodeEntity;
    KoArray<KoDbEntity*> pieces;
    Tarn::ErrorStatus status = Tarn::eOk;
    // The pieces given before an explode threw are deleted: the shortage goes on without them.
    try {
        status = entity.explode(pieces);
    } catch (...) {
        kodb::deletePieces(pieces);
        throw;
    }
    if (status == Tarn::eOk) {
        // A piece the caller's list has no room for fails the explosion; the pieces after it are deleted too.
        Tarn::ErrorStatus taken = Tarn::eOk;
        for (int i = 0; i < pieces.length(); ++i) {
            if (taken == Tarn::eOk && pieces[i] && !kodb::space::isAttributeEntity(pieces[i])) {
                if (!kodb::appendPiece(result, pieces[i]))
                    taken = Tarn::eOutOfMemory;
            } else {
                delete pieces[i];
            }
        }
        return taken;
    }
    if (status != Tarn::eExplodeAgain) {
        kodb::deletePieces(pieces);
        return status;
    }
    for (int i = 0; i < pieces.length(); ++i)
        if (!pieces[i]) {
            for (int k = 0; k < pieces.length(); ++k)
                delete pieces[k];
            return Tarn::eNullObjectPointer;
        }
    // A piece of another kind is exploded in its turn, and the pieces after it still count.
    Tarn::ErrorStatus result2 = Tarn::eOk;
    int i = 0;
    try {
        for (; i < pieces.length(); ++i) {
            if (keptFromExplosion(*pieces[i])) {
                if (result2 != Tarn::eOk)
                    delete pieces[i];
                else if (!kodb::appendPiece(result, pieces[i]))
                    result2 = Tarn::eOutOfMemory;
                continue;
            }
            if (result2 == Tarn::eOk)
                result2 = explodeToEntities(*pieces[i], result, depth + 1);
            delete pieces[i];
        }
    } catch (...) {
        // The piece whose explode threw and those after it are no one's yet.
        for (; i < pieces.length(); ++i)
            delete pieces[i];
        throw;
    }
    return result2;
}

Tarn::ErrorStatus makeEdgesFromDbEntity(const KoDbImpHatch& hatch, const KoDbEntity& entity, EntityEdges& out,
                                        int depth)
{
    if (KoDbHatch::cast(&entity))
        return Tarn::eInvalidInput;
    if (const auto* polyline = KoDb2dPolyline::cast(&entity))
        return makeEdgesFrom2dPolyline(hatch, *polyline, out, depth);
    if (const auto* polyline = KoDb3dPolyline::cast(&entity))
        return makeEdgesFrom3dPolyline(hatch, *polyline, out, depth);
    if (const auto* curve = KoDbCurve::cast(&entity))
        return makeEdgesFromCurve(hatch, *curve, out, depth);
    if (const Tarn::ErrorStatus status = makeEdgesFromMText(hatch, entity, out); status != Tarn::eNotThatKindOfClass)
        return status;
    if (const Tarn::ErrorStatus status = makeEdgesFromText(hatch, entity, out); status != Tarn::eNotThatKindOfClass)
        return status;
    if (const auto* shape = KoDbShape::cast(&entity))
        return makeEdgesFromShape(hatch, *shape, out);
    if (const Tarn::ErrorStatus status = makeEdgesFromTrace(hatch, entity, out); status != Tarn::eNotThatKindOfClass)
        return status;
    if (const auto* viewport = KoDbViewport::cast(&entity))
        return makeEdgesFromViewport(hatch, *viewport, out);
    if (const Tarn::ErrorStatus status = makeEdgesFromFcf(hatch, entity, out); status != Tarn::eNotThatKindOfClass)
        return status;
    if (const Tarn::ErrorStatus status = makeEdgesFromRegion(hatch, entity, out); status != Tarn::eNotThatKindOfClass)
        return status;
    if (const auto* reference = KoDbBlockReference::cast(&entity))
        return makeEdgesFromBlockReference(hatch, *reference, out, depth);
    if (const auto* mline = KoDbMline::cast(&entity))
        return makeEdgesFromMline(hatch, *mline, out, depth);
    const int before = out.edges.numEdges();
    const Tarn::ErrorStatus status = edgesOfPieces(hatch, entity, out, false, depth);
    appendLoopEntry(out, before, KoDbHatch::kDefault);
    return status;
}

Tarn::ErrorStatus edgesOfEntity(const KoDbImpHatch& hatch, const KoDbEntity& entity, KoHatchEdgeList& edges)
{
    return edgesOfEntity(hatch, entity, false, edges);
}

Tarn::ErrorStatus edgesOfEntity(const KoDbImpHatch& hatch, const KoDbEntity& entity, bool backwards,
                                KoHatchEdgeList& edges)
{
    EntityEdges made;
    const Tarn::ErrorStatus status = makeEdgesFromDbEntity(hatch, entity, made);
    if (status != Tarn::eOk)
        return status;
    const int n = made.edges.numEdges();
    if (n == 0)
        return Tarn::eInvalidInput;
    for (int k = 0; k < n; ++k) {
        const int at = backwards ? n - 1 - k : k;
        if (backwards)
            made.edges.edges[at]->reverseParam();
        edges.append(made.edges.kinds[at], std::exchange(made.edges.edges[at], nullptr));
    }
    made.edges.kinds.setLogicalLength(0);
    made.edges.edges.setLogicalLength(0);
    return Tarn::eOk;
}

} // namespace kodb

namespace kodb {

Tarn::ErrorStatus makeLoopsFromDbEntity(const KoDbImpHatch& hatch, KoDbObjectId id, bool associative,
                                        std::vector<KoHatchBoundaryLoop>& loops)
{
    KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
    if (entity.status() != Tarn::eOk)
        return Tarn::eInvalidInput;
    // An object oriented to paper bounds the hatch as it shows in the viewport of the hatch's current view: a copy
    // turned as the viewport shows it gives the edges.
    const KoDbEntity* source = entity.object();
    std::unique_ptr<KoDbEntity> turned;
    const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(source);
    if (paper && paper->paperOrientation(entity.object()))
        if (const KoDbHatchViewContextData* view = hatch.currentViewData(); view && !view->viewportId().isNull()) {
            KoDbObjectPointer<KoDbViewport> viewport(view->viewportId(), KoDb::kForRead);
            turned.reset(viewport.status() == Tarn::eOk ? KoDbEntity::cast(source->clone()) : nullptr);
            if (turned) {
                (void)paper->setPaperOrientation(turned.get(), false);
                (void)paper->applyPaperOrientationTransform(turned.get(), viewport.object());
                source = turned.get();
            }
        }
    EntityEdges made;
    if (makeEdgesFromDbEntity(hatch, *source, made) != Tarn::eOk || made.loopCounts.empty() ||
        made.loopCounts.size() != made.loopTypes.size())
        return Tarn::eInvalidInput;
    int at = 0;
    for (std::size_t i = 0; i < made.loopCounts.size(); ++i) {
        auto edges = std::make_unique<KoHatchEdgeList>();
        for (int k = 0; k < made.loopCounts[i] && at < made.edges.numEdges(); ++k, ++at) {
            edges->append(made.edges.kinds[at], std::exchange(made.edges.edges[at], nullptr));
        }
        KoHatchBoundaryLoop loop;
        loop.setEdges(edges.release());
        loop.setType(made.loopTypes[i]);
        if (i == 0 && associative)
            loop.ids.append(id);
        loops.push_back(std::move(loop));
    }
    return Tarn::eOk;
}

} // namespace kodb

// How a 2D polyline draws, where it lies, how it moves and what it breaks into.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>

#include "database/entities/exploded_pieces.h"
#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/vertex_list.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <memory>
#include <vector>

using kodb::polylines::kBulgeZero2d;
using kodb::polylines::Path2d;

namespace {

// Smallest bulge that earns an arc a midpoint grip. The midpoint lies off the chord by the bulge
// times half the chord, so at this value a chord of length 2 bows by only 1e-6. It is separate
// from kBulgeZero2d, which decides what is drawn as an arc.
constexpr double kGripBulge = 1e-6;

// The sign of a bulge gives only the turning direction, so the size alone decides.
bool isArc(double bulge)
{
    return std::fabs(bulge) >= kBulgeZero2d;
}

// Draws one segment as a line or an arc.
void drawSegment(const Path2d& path, std::size_t segment, KoGiWorldDraw& draw)
{
    const kodb::polylines::PathVertex& from = path.from(segment);
    const kodb::polylines::PathVertex& to = path.to(segment);
    // The marker is the id of the vertex that starts the segment, which ties a picked piece back
    // to that vertex. It must be set before the geometry it applies to.
    if (!from.id.isNull())
        draw.subEntityTraits().setSelectionMarker(reinterpret_cast<std::intptr_t>(from.id.stub()));
    const KoGePoint3d start = path.toWorld(from.point);
    const KoGePoint3d end = path.toWorld(to.point);
    kodb::polylines::BulgeArc arc;
    if (isArc(from.bulge) &&
        kodb::polylines::arcOfBulge(from.point, to.point, from.bulge, arc, kBulgeZero2d) == Tarn::eOk) {
        const KoGePoint3d centre = path.toWorld(arc.centre);
        // A negative bulge turns clockwise, but the arc is swept about the path normal. Starting
        // from the segment's end covers the same arc in the other direction.
        KoGeVector3d startVector = (from.bulge < 0.0 ? end : start) - centre;
        double radius = arc.radius;
        // With no radius the start vector would have no length either, so the x axis supplies a
        // direction.
        if (radius <= 0.0) {
            radius = 0.0;
            startVector = KoGeVector3d::kXAxis;
        }
        (void)draw.geometry().circularArc(centre, radius, path.normal, startVector, arc.sweep, kKoGiArcSimple);
        return;
    }
    const KoGePoint3d points[2] = {start, end};
    (void)draw.geometry().polyline(2, points, &path.normal, -1);
}

} // namespace

bool KoDb2dPolyline::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbImp2dPolyline* p = poly2dImp();
    // The drawing's settings come from the context's database, else the polyline's own, else the host's working
    // one; without any there is nothing to draw by.
    const KoDbDatabase* database = draw->context() ? draw->context()->database() : nullptr;
    if (!database)
        database = this->database();
    if (!database)
        if (const KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    if (!database)
        return true;
    const KoGiRegenType regen = draw->regenType();
    // The fill type and thickness are set before any geometry, since traits apply to what is drawn
    // after them. Regeneration types not named here keep the fill type that was in force.
    if (regen == kKoGiStandardDisplay || regen == kKoGiForExplode || regen == kKoGiSaveWorldDrawForProxy)
        draw->subEntityTraits().setFillType(kKoGiFillNever);
    else if (regen == kKoGiHideOrShadeCommand || regen == kKoGiRenderCommand)
        draw->subEntityTraits().setFillType(kKoGiFillAlways);
    draw->subEntityTraits().setThickness(p->thickness());

    // Takes every vertex, control vertices included, for the width test and for the normal of the
    // frame. The curve itself is drawn from a second path, collected without that option.
    Path2d all;
    if (p->collectPath(all, true) != Tarn::eOk)
        return true;
    bool wide = false;
    // One width above the tolerance, at either end of any segment, sends the whole polyline
    // through the lightweight form.
    for (const kodb::polylines::PathVertex& v : all.vertices)
        wide = wide || v.startWidth > kBulgeZero2d || v.endWidth > kBulgeZero2d;
    if (all.vertices.size() < 2)
        return true;

    if (wide || isLinetypeGenerationOn()) {
        // Widths, joins and continuous linetype patterns are the lightweight polyline's to draw. A closed one is
        // drawn open, from its second vertex round to the second again.
        KoDbPolyline lightweight;
        if (p->toLightweight(lightweight) == Tarn::eOk) {
            const unsigned int n = lightweight.numVerts();
            if (lightweight.isClosed() && n >= 2) {
                // For vertices 0, 1, 2, 3 the steps below leave 1, 2, 3, 0, 1: still four
                // segments, each drawn once, with vertex 0 now in the interior. The bulges and
                // widths travel with the copied vertices, so each segment keeps its shape.
                lightweight.setClosed(false);
                KoGePoint2d point;
                double bulge = 0.0;
                double start = 0.0;
                double end = 0.0;
                (void)lightweight.getPointAt(0, point);
                (void)lightweight.getBulgeAt(0, bulge);
                (void)lightweight.getWidthsAt(0, start, end);
                (void)lightweight.addVertexAt(n, point, bulge, start, end);
                // With two vertices the list stays 0, 1, 0, which already covers both segments.
                // Vertex 0 is removed last, since removing it earlier would shift the indices used
                // above.
                if (n > 2) {
                    (void)lightweight.getPointAt(1, point);
                    (void)lightweight.getBulgeAt(1, bulge);
                    (void)lightweight.getWidthsAt(1, start, end);
                    (void)lightweight.addVertexAt(n + 1, point, bulge, start, end);
                    (void)lightweight.removeVertexAt(0);
                }
            }
            (void)draw->geometry().draw(&lightweight);
            draw->subEntityTraits().setSelectionGeom(true);
        }
    } else {
        Path2d path;
        if (p->collectPath(path) == Tarn::eOk)
            for (std::size_t k = 0; k < path.segmentCount(); ++k)
                drawSegment(path, k, *draw);
    }

    // The frame of a spline fit, when the drawing shows it.
    if ((p->flags & KoDbImp2dPolyline::kSplineFit) && database->splframe()) {
        // Set only after the curve has been drawn, so the continuous linetype affects the frame
        // alone.
        draw->subEntityTraits().setLineType(database->continuousLinetype());
        std::vector<KoGePoint3d> frame;
        (void)kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
            const KoDb2dVertex* vertex = KoDb2dVertex::cast(&entity);
            if (vertex && vertex->vertexType() == KoDb::k2dSplineCtlVertex)
                frame.push_back(vertexPosition(*vertex));
            return true;
        });
        // The control vertices are stored once each, so the frame of a closed polyline needs its
        // first point again to draw the last side.
        if (p->closed() && frame.size() > 1)
            frame.push_back(frame.front());
        if (frame.size() >= 2)
            (void)draw->geometry().polyline(static_cast<std::uint32_t>(frame.size()), frame.data(), &all.normal, -1);
    }
    // Repeats the test of the branch that raised this trait, so that it does not stay on after
    // this polyline.
    if (wide || isLinetypeGenerationOn())
        draw->subEntityTraits().setSelectionGeom(false);
    return true;
}

Tarn::ErrorStatus KoDb2dPolyline::getGeomExtents(KoDbExtents& extents) const
{
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    if (path.vertices.empty())
        return Tarn::eInvalidExtents;
    // Starts from the first vertex. The loop then adds only segment ends, because each segment's
    // start is already in the box.
    KoDbExtents box(path.toWorld(path.vertices[0].point), path.toWorld(path.vertices[0].point));
    const KoGeVector3d& n = path.normal;
    for (std::size_t k = 0; k < path.segmentCount(); ++k) {
        const double b = path.from(k).bulge;
        const KoGePoint3d s = path.toWorld(path.from(k).point);
        const KoGePoint3d e = path.toWorld(path.to(k).point);
        box.addPoint(e);
        // A straight segment lies within the box of its ends. Leaving here also keeps a zero bulge
        // out of the division below.
        if (std::fabs(b) <= kBulgeZero2d)
            continue;
        // The arc's extreme points along each world axis that it passes.
        const KoGeVector3d h = (e - s) / 2.0;
        // The centre lies on the perpendicular through the chord's middle. From (0,0) to (2,0)
        // with bulge 0.5 the factor is 0.75 / 1, so the centre is (1, 0.75) and the radius 1.25. A
        // bulge of 1 gives factor 0 and puts the centre on the chord.
        const KoGePoint3d m = s + h + n.crossProduct(h) * ((1.0 - b * b) / (2.0 * b));
        const KoGeVector3d r = s - m;
        // Directions of travel at both ends of the arc, reversed for a clockwise one. Their signs
        // on each axis tell whether the arc turns back on that axis along the way.
        KoGeVector3d ts = n.crossProduct(s - m);
        KoGeVector3d te = n.crossProduct(e - m);
        if (b < 0.0) {
            ts = -ts;
            te = -te;
        }
        const KoGeVector3d nr = n.crossProduct(r);
        // S with each coordinate that reaches a minimum replaced, then that point with each maximum replaced.
        KoGePoint3d low = s;
        bool maxima[3] = {false, false, false};
        for (int axis = 0; axis < 3; ++axis) {
            // The reach of the whole circle from its centre along this world axis, which is less
            // than the radius when the plane is tilted against the axis.
            const double q = std::sqrt(r[axis] * r[axis] + nr[axis] * nr[axis]);
            // Beyond a half circle, equal signs at both ends mean that the arc passed both a
            // minimum and a maximum; on a shorter arc equal signs mean neither.
            const bool both = std::fabs(b) > 1.0 && ts[axis] * te[axis] >= 0.0;
            // A coordinate that falls at the start and rises at the end has passed its minimum. In
            // the example with centre (1, 0.75), y travels by -1 and then by 1, so the low point
            // is 0.75 - 1.25 = -0.5.
            if ((ts[axis] <= 0.0 && te[axis] >= 0.0) || both)
                low[axis] = m[axis] - q;
            maxima[axis] = (ts[axis] >= 0.0 && te[axis] <= 0.0) || both;
        }
        box.addPoint(low);
        KoGePoint3d high = low;
        // Coordinates without an extreme keep a value that is already in the box, so neither added
        // point makes it larger than the arc needs.
        for (int axis = 0; axis < 3; ++axis)
            if (maxima[axis])
                high[axis] = m[axis] + std::sqrt(r[axis] * r[axis] + nr[axis] * nr[axis]);
        box.addPoint(high);
    }
    // Thickness sweeps the shape along the normal, so the box and its shifted copy together bound
    // the result, for a negative thickness too.
    if (thickness() != 0.0) {
        KoDbExtents raised = box;
        raised.transformBy(KoGeMatrix3d::translation(n * thickness()));
        box.addExt(raised);
    }
    extents = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::transformBy(const KoGeMatrix3d& transform)
{
    // A bulge can describe only circular arcs, and unequal scaling would turn them into ellipses.
    // The test comes before anything is changed.
    if (!transform.isUniScaledOrtho(KoGeContext::gTol))
        return Tarn::eCannotScaleNonUniformly;
    assertWriteEnabled();
    KoDbImp2dPolyline* p = poly2dImp();
    const bool mirror = transform.isMirroring();
    // The old normal and elevation are kept as copies, because each vertex is still expressed in
    // the old plane while the walk runs.
    const KoGeVector3d oldNormal = p->normalValue();
    KoGeVector3d newNormal = oldNormal;
    newNormal.transformBy(transform);
    // Scaling in the transform also stretches the normal, which has to stay a unit vector.
    newNormal.normalize();
    const double oldElevation = p->elevation;
    bool first = true;
    double newElevation = 0.0;
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*p, KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId) {
            KoDb2dVertex* vertex = KoDb2dVertex::cast(&entity);
            if (!vertex)
                return true;
            vertex->assertWriteEnabled();
            // The position is carried with the plane, so its third coordinate is the new elevation.
            KoDbImp2dVertex* v = vertex->vertex2dImp();
            // Must be computed before the vertex is transformed below, which changes the position
            // read here. At elevation 2 with a z normal, a uniform scale of 3 gives a third
            // coordinate of 6.
            KoGePoint3d place(v->position().x, v->position().y, oldElevation);
            place.transformBy(KoGeMatrix3d::planeToWorld(oldNormal));
            place.transformBy(transform);
            place.transformBy(KoGeMatrix3d::worldToPlane(newNormal));
            failure = v->transformInPolylinePlane(transform, oldNormal, newNormal, oldElevation, mirror);
            // Returning false ends the walk; the reason is kept in failure, apart from the status
            // of the walk itself.
            if (failure != Tarn::eOk)
                return false;
            // All vertices share one plane, so the first one settles the elevation for the
            // polyline.
            if (first) {
                newElevation = place.z;
                first = false;
            }
            // The height belongs to the polyline's elevation, so the vertex keeps zero as its
            // third coordinate.
            v->setPosition(KoGePoint3d(v->position().x, v->position().y, 0.0));
            return true;
        });
    if (walked != Tarn::eOk)
        return walked;
    if (failure != Tarn::eOk)
        return failure;
    (void)p->storeNormal(newNormal);
    // The plane is replaced only after the walk has succeeded for all vertices, since the vertices
    // were converted out of the old one.
    p->elevation = newElevation;
    const double scale = transform.scale();
    // Widths and thickness are lengths and scale with the geometry: a default width of 0.5 becomes
    // 1 under a scale of 2.
    p->defaultStartWidth *= scale;
    p->defaultEndWidth *= scale;
    p->storeThickness(p->thickness() * scale);
    // The status is held back so that the sequence end's extended data is transformed even if this
    // step reports an error.
    const Tarn::ErrorStatus moved = xDataTransformBy(transform);
    kodb::polylines::transformSequenceEndXData(*p, transform);
    return moved;
}

Tarn::ErrorStatus KoDb2dPolyline::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    // Checked here as well, so that a transform bound to be refused does not cost a clone first.
    if (!transform.isUniScaledOrtho(KoGeContext::gTol))
        return Tarn::eCannotScaleNonUniformly;
    auto* made = KoDb2dPolyline::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    // The copy is handed over, and becomes the caller's, only once it has been transformed; on an
    // error it is deleted and the output stays null.
    const Tarn::ErrorStatus status = made->transformBy(transform);
    if (status != Tarn::eOk) {
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::explode(KoArray<KoDbEntity*>& pieces) const
{
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    for (std::size_t k = 0; k < path.segmentCount(); ++k) {
        const kodb::polylines::PathVertex& from = path.from(k);
        const kodb::polylines::PathVertex& to = path.to(k);
        std::unique_ptr<KoDbCurve> piece;
        kodb::polylines::BulgeArc arc;
        if (std::fabs(from.bulge) >= kBulgeZero2d &&
            kodb::polylines::arcOfBulge(from.point, to.point, from.bulge, arc, kBulgeZero2d) == Tarn::eOk) {
            // The new arc runs counter-clockwise from its start angle to its end angle, so a
            // negative bulge has the two exchanged.
            const double start = from.bulge > 0.0 ? arc.startAngle : arc.endAngle;
            const double end = from.bulge > 0.0 ? arc.endAngle : arc.startAngle;
            piece = std::make_unique<KoDbArc>(path.toWorld(arc.centre), path.normal, arc.radius, start, end);
            (void)static_cast<KoDbArc*>(piece.get())->setThickness(thickness());
        } else {
            auto line = std::make_unique<KoDbLine>(path.toWorld(from.point), path.toWorld(to.point));
            (void)line->setNormal(path.normal);
            (void)line->setThickness(thickness());
            piece = std::move(line);
        }
        // Until it is released the piece is owned by the smart pointer and is freed on this
        // return. Pieces from earlier segments remain in the caller's array.
        if (const Tarn::ErrorStatus status = piece->setPropertiesFrom(this); status != Tarn::eOk)
            return status;
        if (!kodb::appendPiece(pieces, piece.release()))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

// Grips: the vertices (the frame's on a spline fit), each arc's midpoint before the vertex that ends it, each
// followed by its twin raised by the thickness.
Tarn::ErrorStatus KoDb2dPolyline::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                KoArray<std::int32_t>&) const
{
    KoDbImp2dPolyline* p = poly2dImp();
    // Asking for grips resets the recording state left on the polyline, although the method is
    // const.
    p->flags &= ~(KoDbImp2dPolyline::kGripRecording | KoDbImp2dPolyline::kGripState);
    Path2d path;
    const bool spline = (p->flags & KoDbImp2dPolyline::kSplineFit) != 0;
    if (const Tarn::ErrorStatus status = p->collectPath(path, true); status != Tarn::eOk)
        return status;
    if (spline) {
        std::vector<kodb::polylines::PathVertex> frame;
        (void)kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId id) {
            const KoDb2dVertex* vertex = KoDb2dVertex::cast(&entity);
            if (vertex && vertex->vertexType() == KoDb::k2dSplineCtlVertex)
                frame.push_back(
                    {KoGePoint2d(vertex->position().x, vertex->position().y), vertex->bulge(), 0.0, 0.0, id});
            return true;
        });
        // Only the vertex list is exchanged for the frame; the normal, elevation and closed flag
        // collected with the path still serve the code below.
        path.vertices = frame;
    }
    const double height = thickness();
    const KoGeVector3d lift = path.normal * height;
    kodb::WholeAppend grips(points);
    auto add = [&](const KoGePoint2d& at) {
        const KoGePoint3d world = path.toWorld(at);
        grips.add(world);
        if (height != 0.0)
            grips.add(world + lift);
    };
    auto midpoint = [&](const kodb::polylines::PathVertex& s, const kodb::polylines::PathVertex& e) {
        const KoGeVector2d h = (e.point - s.point) / 2.0;
        // The top of the arc lies to the right of the chord by the bulge times half its length.
        // From (0,0) to (2,0) with bulge 1 that is (1,-1); a negative bulge moves it to the left.
        return s.point + h + KoGeVector2d(h.y, -h.x) * s.bulge;
    };
    const std::size_t n = path.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && std::fabs(path.vertices[i - 1].bulge) > kGripBulge)
            add(midpoint(path.vertices[i - 1], path.vertices[i]));
        add(path.vertices[i].point);
    }
    // The closing arc has no later vertex in the list to precede, so its midpoint comes last of
    // all.
    if (path.closed && n > 1 && std::fabs(path.vertices[n - 1].bulge) > kGripBulge)
        add(midpoint(path.vertices[n - 1], path.vertices[0]));
    return grips.status();
}

Tarn::ErrorStatus KoDb2dPolyline::getStretchPoints(KoGePoint3dArray& points) const
{
    const KoDbImp2dPolyline* p = poly2dImp();
    const bool spline = (p->flags & KoDbImp2dPolyline::kSplineFit) != 0;
    const double height = thickness();
    const KoGeVector3d lift = p->normalValue() * height;
    kodb::WholeAppend stretched(points);
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
            const KoDb2dVertex* vertex = KoDb2dVertex::cast(&entity);
            // Unlike the grips, stretch points include no arc midpoints, so the two lists do not
            // share indices once the polyline has arcs.
            if (!vertex || (spline && vertex->vertexType() != KoDb::k2dSplineCtlVertex))
                return true;
            const KoGePoint3d world = vertexPosition(*vertex);
            stretched.add(world);
            if (height != 0.0)
                stretched.add(world + lift);
            // Ends the walk as soon as a point could not be appended, since the list can no longer
            // become complete.
            return stretched.whole();
        });
    if (walked != Tarn::eOk) {
        // Takes back the points added so far, so that a failed walk does not leave the caller with
        // part of a list.
        stretched.undo();
        return walked;
    }
    return stretched.status();
}

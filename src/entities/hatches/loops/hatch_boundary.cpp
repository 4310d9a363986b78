// Loops made from the entities that bound a hatch: lines, arcs, circles, ellipses, splines and lightweight
// polylines, taken into the hatch plane and chained end to end.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "entities/hatches/loops/hatch_loop_graph.h"
#include "entities/splines/curve_to_spline.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Greatest gap at which chainEdges still takes two ends for one point: ends 0.0000005 apart join,
// ends 0.00001 apart do not. The length test for lines in edgesOfCurve does not use it but the
// default tolerance of isEqualTo.
constexpr double kChainTolerance = 1e-6;

// Turns a direction into the hatch's axes and drops its part along the normal. The length survives
// only for a vector lying in the plane, so the ellipse branch checks that the normals are parallel
// before it relies on the axis lengths.
KoGeVector2d toPlaneVector(const KoDbImpHatch& hatch, const KoGeVector3d& v)
{
    KoGeVector3d w = v;
    w.transformBy(KoGeMatrix3d::worldToPlane(hatch.normal));
    return {w.x, w.y};
}

// A polyline of the hatch's plane keeps its vertices; one seen from the other side turns its bulges.
bool polylineInPlane(const KoDbImpHatch& hatch, const KoDbPolyline& polyline, KoHatchPolyline& out)
{
    const KoGeVector3d n = polyline.normal();
    // Parallel covers both directions of the normal; the sign of the dot product then tells which
    // side the polyline is seen from. A tilted polyline is refused, since its arcs would no longer
    // be circular in the hatch plane.
    if (!n.isParallelTo(hatch.normal))
        return false;
    const bool flipped = n.dotProduct(hatch.normal) < 0.0;
    for (unsigned int i = 0; i < polyline.numVerts(); ++i) {
        KoGePoint3d world;
        double bulge = 0.0;
        if (polyline.getPointAt(i, world) != Tarn::eOk || polyline.getBulgeAt(i, bulge) != Tarn::eOk)
            return false;
        out.vertices.append(hatch.toPlane(world));
        // Seen from behind, a counterclockwise arc runs clockwise while its vertices keep their
        // order, so a half circle of bulge 1 is stored as -1.
        out.bulges.append(flipped ? -bulge : bulge);
    }
    out.closed = polyline.isClosed();
    // An empty bulge list stands for straight segments throughout; otherwise there is one bulge
    // for each vertex.
    if (!out.hasBulges())
        out.bulges.setLogicalLength(0);
    return out.vertices.length() >= 2;
}

// Rebuilds the arc from its start, middle and end points taken into the plane, so neither angles
// nor the side it is seen from need converting. Three points in one line, as from an arc seen edge
// on, give no valid circle and so null. The caller owns the result.
KoGeCurve2d* arcThrough(const KoDbImpHatch& hatch, const KoDbCurve& curve)
{
    double s = 0.0, e = 0.0;
    KoGePoint3d a, m, b;
    if (curve.getStartParam(s) != Tarn::eOk || curve.getEndParam(e) != Tarn::eOk ||
        curve.getPointAtParam(s, a) != Tarn::eOk || curve.getPointAtParam((s + e) / 2.0, m) != Tarn::eOk ||
        curve.getPointAtParam(e, b) != Tarn::eOk)
        return nullptr;
    auto arc = std::make_unique<KoGeCircArc2d>(hatch.toPlane(a), hatch.toPlane(m), hatch.toPlane(b));
    return arc->isValid() ? arc.release() : nullptr;
}

// A curve other than a line that lies in a plane of another normal than the hatch's.
bool needsProjection(const KoDbImpHatch& hatch, const KoDbCurve& curve)
{
    if (KoDbLine::cast(&curve))
        return false;
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    // Codirectional is stricter than parallel: a curve with normal (0,0,-1) in a hatch with normal
    // (0,0,1) also counts as needing projection. A curve that reports no plane is left as it is.
    return curve.getPlane(plane, planarity) == Tarn::eOk && planarity == KoDb::kPlanar &&
           !plane.normal().isCodirectionalTo(hatch.normal);
}

// Null means that the curve is to be used as it stands, either because it needs no projection or
// because the projection gave nothing usable. A curve that is returned belongs to the caller.
KoDbCurve* projectedIntoHatchPlane(const KoDbImpHatch& hatch, const KoDbCurve& curve)
{
    if (!needsProjection(hatch, curve))
        return nullptr;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    KoDbCurve* projected = nullptr;
    const KoGePlane target(KoGePoint3d(0.0, 0.0, 0.0), hatch.normal);
    if (curve.getOrthoProjectedCurve(target, projected) != Tarn::eOk || !projected)
        return nullptr;
    KoGePlane after;
    // The result is kept only if it is planar and faces the same way as the hatch. edgesOfCurve
    // depends on this: needsProjection is then false for the projected curve, so its call to
    // itself goes one level deep and ends.
    if (projected->getPlane(after, planarity) != Tarn::eOk || planarity != KoDb::kPlanar ||
        !after.normal().isCodirectionalTo(hatch.normal)) {
        delete projected;
        return nullptr;
    }
    return projected;
}

} // namespace

namespace kodb {

// Tries the supported kinds in turn and appends the matching plane curves to the list, which takes
// them over. A polyline can give several edges, a line just one. The edges are not joined here;
// chainEdges does that once all objects are in. eInvalidInput marks a supported kind with unusable
// geometry, eNotThatKindOfClass a kind with no branch here.
Tarn::ErrorStatus edgesOfCurve(const KoDbImpHatch& hatch, const KoDbCurve& entity, KoHatchEdgeList& edges)
{
    // A curve of another plane, or one seen from the other side, is first projected into the hatch's.
    if (KoDbCurve* projected = projectedIntoHatchPlane(hatch, entity)) {
        const std::unique_ptr<KoDbCurve> owned(projected);
        return edgesOfCurve(hatch, *owned, edges);
    }
    if (const auto* line = KoDbLine::cast(&entity)) {
        // A line seen end on, or one without length, bounds nothing.
        const KoGePoint2d start = hatch.toPlane(line->startPoint());
        const KoGePoint2d end = hatch.toPlane(line->endPoint());
        if (start.isEqualTo(end))
            return Tarn::eInvalidInput;
        edges.append(KoDbHatch::kLine, new KoGeLineSeg2d(start, end));
        return Tarn::eOk;
    }
    if (const auto* arc = KoDbArc::cast(&entity)) {
        KoGeCurve2d* curve = arcThrough(hatch, *arc);
        if (!curve)
            return Tarn::eInvalidInput;
        edges.append(KoDbHatch::kCirArc, curve);
        return Tarn::eOk;
    }
    if (const auto* circle = KoDbCircle::cast(&entity)) {
        if (!circle->normal().isParallelTo(hatch.normal))
            return Tarn::eInvalidInput;
        edges.append(KoDbHatch::kCirArc, new KoGeCircArc2d(hatch.toPlane(circle->center()), circle->radius()));
        return Tarn::eOk;
    }
    if (const auto* ellipse = KoDbEllipse::cast(&entity)) {
        if (!ellipse->normal().isParallelTo(hatch.normal))
            return Tarn::eInvalidInput;
        // Both axes are turned, not just the major one, so the sense from major to minor follows
        // the side the ellipse is seen from and the start and end parameters hold unchanged. Each
        // axis is passed as unit direction and length: (3,4) becomes (0.6,0.8) and 5.
        const KoGeVector2d major = toPlaneVector(hatch, ellipse->majorAxis());
        const KoGeVector2d minor = toPlaneVector(hatch, ellipse->minorAxis());
        double start = 0.0, end = 0.0;
        if (ellipse->getStartParam(start) != Tarn::eOk || ellipse->getEndParam(end) != Tarn::eOk)
            return Tarn::eInvalidInput;
        edges.append(KoDbHatch::kEllArc,
                     new KoGeEllipArc2d(hatch.toPlane(ellipse->center()), major.normal(), minor.normal(),
                                        major.length(), minor.length(), start, end));
        return Tarn::eOk;
    }
    if (const auto* spline = KoDbSpline::cast(&entity)) {
        // The plane of the hatch with the axes of its coordinate system, so that the spline lands in its frame.
        const KoGeMatrix3d frame = hatch.planeToWorld();
        const KoGePlane plane(KoGePoint3d(0.0, 0.0, 0.0).transformBy(frame),
                              KoGeVector3d(1.0, 0.0, 0.0).transformBy(frame),
                              KoGeVector3d(0.0, 1.0, 0.0).transformBy(frame));
        KoArray<std::int32_t> kinds;
        KoArray<KoGeNurbCurve2d*> curves;
        // Lack of memory is passed on as such; every other failure, and a success that yields no
        // curves, becomes eInvalidInput.
        if (const Tarn::ErrorStatus status = splineToNurbEdge(*spline, plane, false, kinds, curves);
            status != Tarn::eOk || curves.isEmpty())
            return status == Tarn::eOutOfMemory ? status : Tarn::eInvalidInput;
        // Curves that the list had no room for are freed with the one it refused.
        for (int i = 0; i < curves.length(); ++i) {
            try {
                edges.append(kinds[i], curves[i]);
            } catch (...) {
                // With three curves and a throw on the second, the first already belongs to the
                // list, the second was freed by append, and the third is deleted here.
                for (int k = i + 1; k < curves.length(); ++k)
                    delete curves[k];
                throw;
            }
        }
        return Tarn::eOk;
    }
    if (const auto* polyline = KoDbPolyline::cast(&entity)) {
        KoHatchPolyline flat;
        if (!polylineInPlane(hatch, *polyline, flat))
            return Tarn::eInvalidInput;
        std::vector<std::unique_ptr<KoGeCurve2d>> curves;
        appendLoopCurves({KoDbHatch::kPolyline, &flat, nullptr}, curves);
        for (auto& c : curves) {
            // Whatever is not a line segment is recorded as a circular arc, as the segments of a
            // polyline are either straight or arcs given by a bulge.
            const std::int32_t kind = c->type() == KoGe::kLineSeg2d ? KoDbHatch::kLine : KoDbHatch::kCirArc;
            edges.append(kind, c.release());
        }
        return Tarn::eOk;
    }
    return Tarn::eNotThatKindOfClass;
}

namespace {

// Puts the edges in order, each starting where the one before ends, reversing those that run the other way.
bool chainEdges(KoHatchEdgeList& edges)
{
    // Grows the chain from edge 0: places 0 to i are settled, and the first later edge that
    // touches the end of edge i is swapped into place i + 1. With A (0,0)-(1,0), B (1,1)-(0,0) and
    // C (1,1)-(1,0), C is reversed and swapped with B, giving A, C, B, which ends at (0,0) again.
    // A failure leaves the list partly reordered.
    const int n = edges.numEdges();
    const KoGeTol tol(kChainTolerance, kChainTolerance);
    for (int i = 0; i + 1 < n; ++i) {
        KoGePoint2d end;
        if (!edges.edges[i]->hasEndPoint(end))
            return false;
        bool found = false;
        for (int j = i + 1; j < n && !found; ++j) {
            KoGePoint2d s, e;
            if (!edges.edges[j]->hasStartPoint(s) || !edges.edges[j]->hasEndPoint(e))
                continue;
            const bool forward = s.isEqualTo(end, tol);
            if (!forward && !e.isEqualTo(end, tol))
                continue;
            if (!forward)
                edges.edges[j]->reverseParam();
            std::swap(edges.edges[i + 1], edges.edges[j]);
            // The kinds run parallel to the curves, so both arrays must be swapped together.
            std::swap(edges.kinds[i + 1], edges.kinds[j]);
            found = true;
        }
        if (!found)
            return false;
    }
    KoGePoint2d first, last;
    // The chain must also come back to its start. An empty list fails here, and so does a lone
    // open edge.
    return n > 0 && edges.edges[0]->hasStartPoint(first) && edges.edges[n - 1]->hasEndPoint(last) &&
           first.isEqualTo(last, tol);
}

} // namespace

// Tries the loop graph first, then takes the objects one by one and chains their edges. The loop
// is written only on success. An empty id list ends in eInvalidInput, because chainEdges refuses
// an empty list.
Tarn::ErrorStatus loopFromObjects(const KoDbImpHatch& hatch, const KoArray<KoDbObjectId>& ids,
                                  KoHatchBoundaryLoop& loop, const KoDbObject* openAlready)
{
    // Open curves of several objects: the loop graph, when it finds exactly one closed loop; what hangs off it
    // bounds nothing (an object held open by the caller is taken as it is below).
    if (ids.length() > 1 && !openAlready) {
        std::vector<KoHatchBoundaryLoop> found;
        // Only lack of memory ends the attempt. Any other failure, or a count of closed loops
        // other than one, falls through to the plain chaining below, which must use every edge.
        const Tarn::ErrorStatus status = makeLoopsFromOpenDbEntities(hatch, ids, found);
        if (status == Tarn::eOutOfMemory)
            return status;
        if (status == Tarn::eOk) {
            std::erase_if(found, [](const KoHatchBoundaryLoop& each) { return !KoDbImpHatch::isClosedLoop(each); });
            if (found.size() == 1) {
                loop = std::move(found.front());
                loop.ids.setLogicalLength(0);
                return Tarn::eOk;
            }
        }
    }
    auto edges = std::make_unique<KoHatchEdgeList>();
    for (int i = 0; i < ids.length(); ++i) {
        const KoDbEntity* entity = nullptr;
        // Declared outside the branch so that the object stays open while entity points to it,
        // until the end of this pass.
        KoDbSmartObjectPointer<KoDbEntity> opened;
        if (openAlready && openAlready->objectId() == ids[i]) {
            entity = KoDbEntity::cast(openAlready);
        } else {
            (void)opened.open(ids[i], KoDb::kForRead);
            if (opened.status() != Tarn::eOk)
                return Tarn::eInvalidInput;
            entity = opened.object();
        }
        if (!entity)
            return Tarn::eInvalidInput;
        // A closed polyline alone keeps its form.
        if (const auto* polyline = KoDbPolyline::cast(entity); polyline && ids.length() == 1 && polyline->isClosed()) {
            auto flat = std::make_unique<KoHatchPolyline>();
            // Called directly, without the projection in edgesOfCurve, so a polyline facing the
            // other way arrives here unprojected and has its bulges turned, while a tilted one is
            // refused.
            if (!polylineInPlane(hatch, *polyline, *flat))
                return Tarn::eInvalidInput;
            loop.setPolyline(flat.release());
            return Tarn::eOk;
        }
        if (const Tarn::ErrorStatus status = edgesOfEntity(hatch, *entity, *edges); status != Tarn::eOk)
            return status;
    }
    // One edge closed in itself, such as a full circle, is already a loop and needs no chaining.
    if (edges->numEdges() == 1 && edges->edges[0]->isClosed()) {
        loop.setEdges(edges.release());
        return Tarn::eOk;
    }
    if (!chainEdges(*edges))
        return Tarn::eInvalidInput;
    loop.setEdges(edges.release());
    return Tarn::eOk;
}

// Takes the hatch off the reactors of each object, as far as they can be opened; the others are
// passed over without an error. attachToBoundary uses it to undo a half-finished attachment.
void detachFromBoundary(const KoDbHatch& hatch, const std::vector<KoDbObjectId>& ids)
{
    const KoDbObjectId self = hatch.objectId();
    for (const KoDbObjectId& id : ids) {
        KoDbObject* object = nullptr;
        if (self.isNull() || id.isNull() || kodbOpenKoDbObject(object, id, KoDb::kForWrite, true) != Tarn::eOk)
            continue;
        (void)object->removePersistentReactor(self);
        (void)object->close();
    }
}

void attachToBoundary(const KoDbHatch& hatch, const KoArray<KoDbObjectId>& ids, bool add,
                      std::vector<KoDbObjectId>* attached)
{
    const KoDbObjectId self = hatch.objectId();
    if (self.isNull()) {
        // Without an object id there is nothing to register as a reactor, so the wish to attach is
        // only noted in the flag. A removal has nothing to do in that case, and attached is left
        // untouched.
        if (add && !ids.isEmpty())
            hatch.hatchImp()->boundaryAttachPending = true;
        return;
    }
    std::vector<KoDbObjectId> taken;
    // Room for every object first, so that noting one that took the hatch cannot fail after it took it.
    if (add)
        taken.reserve(static_cast<std::size_t>(ids.length()));
    for (int i = 0; i < ids.length(); ++i) {
        KoDbObject* object = nullptr;
        if (ids[i].isNull() || kodbOpenKoDbObject(object, ids[i], KoDb::kForWrite, true) != Tarn::eOk)
            continue;
        if (add) {
            // Only objects that did not have the hatch before are noted, so undoing leaves older
            // links in place. An id listed twice is noted once, since the second time the reactor
            // is already there.
            const bool had = object->hasPersistentReactor(self);
            // Closed before a refusal for want of memory goes on, and the objects before it set back.
            try {
                object->addPersistentReactor(self);
            } catch (...) {
                (void)object->close();
                detachFromBoundary(hatch, taken);
                throw;
            }
            if (!had)
                taken.push_back(ids[i]);
        } else {
            (void)object->removePersistentReactor(self);
        }
        (void)object->close();
    }
    // On removal this hands back an empty list, as only additions are noted.
    if (attached)
        *attached = std::move(taken);
}

} // namespace kodb

// Curves of the geometry library and lightweight polylines brought into the solid modeler's world.

#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>

#include "entities/curves/curve/curve_primitives.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/modeler_bridge.h"
#include "entities/splines/spline_imp.h"

#include <memory>
#include <vector>

namespace kodb {
namespace {

// Turns geometry-library curves, lightweight polylines and splines into modeler entities that the
// caller then owns. A NURBS curve goes over as one entity, or is cut at its corners, each piece
// converted, its single edge copied and the copies joined into one wire. A polyline is first
// scanned into points and bulges in its own plane, made into a wire there and then moved to world.
// A spline hands out a copy of the modeler curve it holds, or its library curve takes the NURBS
// route.
ENTITY* pieceToModeler(const KoGeNurbCurve3d& piece)
{
    int degree = 0;
    bool rational = false;
    bool periodic = false;
    KoGeKnotVector knots;
    KoGePoint3dArray points;
    KoGeDoubleArray weights;
    piece.getDefinitionData(degree, rational, periodic, knots, points, weights);
    KoGeDoubleArray knotValues;
    for (int i = 0; i < knots.length(); ++i)
        knotValues.append(knots[i]);
    return modelerCreateSplineFromControlPts(degree, rational, piece.isClosed(), periodic, points, knotValues, weights,
                                             1e-10, 1e-10);
}

} // namespace

Tarn::ErrorStatus scanLWPline(const KoDbPolyline& polyline, std::int32_t& count, KoGePoint3dArray& points,
                              KoGeDoubleArray& bulges, std::int32_t& planarity, bool dropDuplicates)
{
    planarity = KoDb::kLinear;
    count = 0;
    const KoGeVector3d normal = polyline.normal();
    const unsigned int vertices = polyline.numVerts();
    // A closed polyline counts one vertex more, and the remainder below brings it back to the
    // first: with 3 vertices v runs from 0 to 3 and the indices are 0, 1, 2, 0. Without vertices
    // total is 0 and the loop, with its division by vertices, does not run.
    const unsigned int total = vertices + (polyline.isClosed() && vertices > 0 ? 1 : 0);
    for (unsigned int v = 0; v < total; ++v) {
        const unsigned int index = v % vertices;
        KoGePoint3d point;
        (void)polyline.getPointAt(index, point);
        wcs2ecs(normal, point);
        // The later of two equal points stays and the earlier goes with its bulge, since the bulge
        // kept must be that of the segment leaving the point; the earlier one belonged to a
        // segment of no length.
        if (dropDuplicates && count > 0 && point.isEqualTo(points.last())) {
            points.removeLast();
            bulges.removeLast();
            --count;
        }
        double bulge = 0.0;
        (void)polyline.getBulgeAt(index, bulge);
        if (v + 1 == total)
            bulge = 0.0;
        // A point or bulge without room would leave the lists short and out of step.
        if (points.append(point) < 0 || bulges.append(bulge) < 0)
            return Tarn::eOutOfMemory;
        if (bulge != 0.0)
            planarity = KoDb::kPlanar;
        ++count;
    }
    if (points.length() > 1 && planarity == KoDb::kLinear && count >= 3) {
        // A window of three neighbouring points slides along until it spans a plane.
        for (int i = 2; i < points.length(); ++i) {
            KoGePoint3dArray window;
            if (window.append(points[i - 2]) < 0 || window.append(points[i - 1]) < 0 || window.append(points[i]) < 0)
                return Tarn::eOutOfMemory;
            double o[3];
            double n[3];
            // With (0,0), (1,0), (2,0), (2,1) the first window is straight; the second, which
            // starts at (1,0), spans the plane and ends the search.
            const KoDb::Planarity found = planarityOfPoints(window, o, n);
            if (found != KoDb::kLinear) {
                planarity = found;
                break;
            }
        }
    }
    return Tarn::eOk;
}

ENTITY* modelerCurveFromGeCurve(const KoGeCurve3d& curve, bool split)
{
    if (curve.type() == KoGe::kEllipArc3d) {
        const auto& arc = static_cast<const KoGeEllipArc3d&>(curve);
        return modelerCreateEllipse(true, arc.center(), arc.normal(), arc.majorAxis() * arc.majorRadius(),
                                    arc.minorRadius() / arc.majorRadius(), arc.startAng(), arc.endAng(), 1);
    }
    if (curve.type() != KoGe::kNurbCurve3d)
        return nullptr;
    const auto& nurbs = static_cast<const KoGeNurbCurve3d&>(curve);
    // The curve is cut at each corner that lies inside it.
    std::vector<KoGeNurbCurve3d> pieces{nurbs};
    if (split) {
        // Each round looks at the last piece alone and cuts it at its lowest inner corner, so the
        // part before the cut holds no further corner. With corners at 2 and 5 in [0, 10] the
        // pieces become [0, 2] and [2, 10], then [0, 2], [2, 5] and [5, 10].
        for (;;) {
            KoGeNurbCurve3d& rest = pieces.back();
            KoGeDoubleArray corners;
            rest.getParamsOfG1Discontinuity(corners);
            KoGeInterval range(1e-12);
            KoGePoint3d start;
            KoGePoint3d end;
            rest.getInterval(range, start, end);
            double cut = 0.0;
            bool found = false;
            for (int i = 0; i < corners.length(); ++i) {
                const double t = corners[i];
                const KoGePoint3d at = rest.evalPoint(t);
                // A corner at an end is passed over: a cut there would give a piece of no extent,
                // and the loop would find the same corner again.
                if (t > range.lowerBound() && t < range.upperBound() && !at.isEqualTo(start) && !at.isEqualTo(end) &&
                    (!found || t < cut)) {
                    cut = t;
                    found = true;
                }
            }
            if (!found)
                break;
            KoGeNurbCurve3d before(rest);
            KoGeNurbCurve3d after(rest);
            if (before.setInterval(KoGeInterval(range.lowerBound(), cut)) != Tarn::eOk ||
                after.setInterval(KoGeInterval(cut, range.upperBound())) != Tarn::eOk)
                break;
            // rest refers into the vector, so it is written before push_back, which may move the
            // elements and leave the reference dangling.
            rest = before;
            pieces.push_back(after);
        }
    }
    if (pieces.size() == 1)
        return pieceToModeler(pieces.front());
    Darray collected;
    bool failed = false;
    for (const KoGeNurbCurve3d& piece : pieces) {
        ENTITY* entity = pieceToModeler(piece);
        Darray edges;
        ENTITY* copy = nullptr;
        // A piece must yield a body with exactly one edge. The edge is copied because the body it
        // belongs to is deleted right after.
        if (!entity || modelerGetWireEdges(reinterpret_cast<BODY*>(entity), edges, 0) != Tarn::eOk ||
            edges.length() != 1 || modelerCopyEntity(static_cast<ENTITY*>(edges[0]), copy, 1) != Tarn::eOk)
            failed = true;
        else
            collected.add(copy);
        (void)modelerDeleteEntity(entity, true);
        if (failed)
            break;
    }
    // The join copies the edges, so the copies made here are deleted whether it succeeds or not.
    BODY* joined = nullptr;
    if (failed || modelerWireFromEdges(collected, joined) != Tarn::eOk)
        joined = nullptr;
    for (std::int32_t i = 0; i < collected.length(); ++i)
        (void)modelerDeleteEntity(static_cast<ENTITY*>(collected[i]), true);
    return reinterpret_cast<ENTITY*>(joined);
}

Tarn::ErrorStatus modelerWireFromPolyline(const KoDbPolyline& polyline, BODY*& body)
{
    body = nullptr;
    std::int32_t count = 0;
    KoGePoint3dArray points;
    KoGeDoubleArray bulges;
    std::int32_t planarity = 0;
    if (const Tarn::ErrorStatus scanned = scanLWPline(polyline, count, points, bulges, planarity, true);
        scanned != Tarn::eOk)
        return scanned;
    // A closed polyline of one vertex scans as that vertex twice, is reduced to one point and ends
    // here.
    if (count < 2 || (count == 2 && points[0].isEqualTo(points[1])))
        return Tarn::eDegenerateGeometry;
    BODY* wire = nullptr;
    if (const Tarn::ErrorStatus made = modelerMakeWire(count, points.asArrayPtr(), bulges.asArrayPtr(), wire);
        made != Tarn::eOk)
        return made;
    if (!wire)
        return Tarn::eGeneralModelingFailure;
    // The points went to the modeler in the polyline's own plane; the wire is brought out to world.
    KoGeMatrix3d ecs;
    polyline.getEcs(ecs);
    // The wire is still owned here; deleting it leaves the caller with a null body and nothing to
    // free.
    if (const Tarn::ErrorStatus moved = modelerTransformBody(wire, ecs); moved != Tarn::eOk) {
        (void)modelerDeleteEntity(reinterpret_cast<ENTITY*>(wire));
        return moved;
    }
    body = wire;
    return Tarn::eOk;
}

Tarn::ErrorStatus splineToModelerBody(const KoDbSpline& spline, bool split, BODY*& body)
{
    body = nullptr;
    const auto* imp = static_cast<const KoDbImpSpline*>(spline.imp());
    ENTITY* wire = nullptr;
    // The spline keeps its own modeler curve, so the caller gets a copy; split plays no part on
    // this way, just on that of the NURBS curve.
    if (imp->modelerEnabled())
        wire = imp->copyModelerRep();
    else if (const KoGeNurbCurve3d* curve = imp->nurbs())
        wire = modelerCurveFromGeCurve(*curve, split);
    if (!wire)
        return Tarn::eGeneralModelingFailure;
    body = reinterpret_cast<BODY*>(wire);
    return Tarn::eOk;
}

} // namespace kodb

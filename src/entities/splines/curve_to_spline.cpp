// The spline of any curve entity, the form in which curves become modeler wires.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point2d.h>

#include "entities/curves/round/round_geometry.h"
#include "entities/splines/curve_to_spline.h"
#include "entities/splines/nurbs_data.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <memory>

namespace kodb {
namespace {

// The vertices of a simple polyline: its points at the whole parameters. False when the list had no room for one:
// a vertex left out would make another curve.
bool vertexPoints(const KoDbCurve& polyline, KoGePoint3dArray& points)
{
    double start = 0.0;
    double end = 0.0;
    if (polyline.getStartParam(start) != Tarn::eOk || polyline.getEndParam(end) != Tarn::eOk)
        return true;
    const int last = static_cast<int>(std::floor(end + 1e-9));
    const int count = polyline.isClosed() ? last : last + 1;
    for (int i = static_cast<int>(std::ceil(start - 1e-9)); i < count; ++i) {
        KoGePoint3d p;
        if (polyline.getPointAtParam(i, p) == Tarn::eOk && points.append(p) < 0)
            return false;
    }
    return true;
}

// The straight spline through a simple polyline's vertices.
Tarn::ErrorStatus throughVertices(const KoDbCurve& polyline, KoDbSpline*& spline)
{
    KoGePoint3dArray points;
    if (!vertexPoints(polyline, points))
        return Tarn::eOutOfMemory;
    return splineThroughPoints(polyline.isClosed(), points, spline);
}

} // namespace

Tarn::ErrorStatus splineThroughPoints(bool closed, const KoGePoint3dArray& points, KoDbSpline*& spline)
{
    spline = nullptr;
    if (points.length() < 2)
        return Tarn::eOk;
    KoGePoint3dArray control = points;
    if (control.length() != points.length())
        return Tarn::eOutOfMemory;
    // A closed list ends where it starts: the first point comes again unless it is there already.
    if (closed && !control.first().isEqualTo(control.last()) && control.append(control.first()) < 0)
        return Tarn::eOutOfMemory;
    const int n = control.length();
    KoGeDoubleArray knots;
    kodb::WholeAppend values(knots);
    (void)values.add(0.0);
    for (int i = 0; i < n; ++i)
        (void)values.add(static_cast<double>(i) / (n - 1));
    (void)values.add(1.0);
    if (!values.whole())
        return Tarn::eOutOfMemory;
    auto made = std::make_unique<KoDbSpline>();
    if (made->setNurbsData(1, false, closed, false, control, knots, KoGeDoubleArray(), 0.0, 0.0) == Tarn::eOutOfMemory)
        return Tarn::eOutOfMemory;
    if (!made->isNull())
        spline = made.release();
    return Tarn::eOk;
}

Tarn::ErrorStatus curveToSpline(const KoDbEntity* entity, KoDbSpline*& spline)
{
    spline = nullptr;
    if (!entity)
        return Tarn::eInvalidInput;
    if (const KoDbSpline* source = KoDbSpline::cast(entity)) {
        kodb::SplineNurbs nurbs;
        auto& [degree, rational, closed, periodic, points, knots, weights, pointTolerance, knotTolerance] = nurbs;
        if (const Tarn::ErrorStatus status = kodb::readSplineNurbs(*source, nurbs); status != Tarn::eOk)
            return status;
        auto made = std::make_unique<KoDbSpline>();
        // A copy that ran short would be a null spline, which stands for another curve.
        if (made->setNurbsData(degree, rational, closed, periodic, points, knots, weights, pointTolerance,
                               knotTolerance) == Tarn::eOutOfMemory)
            return Tarn::eOutOfMemory;
        spline = made.release();
        return Tarn::eOk;
    }
    if (const KoDbLine* line = KoDbLine::cast(entity)) {
        if (line->startPoint().isEqualTo(line->endPoint()))
            return Tarn::eOk;
        KoGePoint3dArray points;
        kodb::WholeAppend ends(points);
        if (!ends.addAll({line->startPoint(), line->endPoint()}))
            return Tarn::eOutOfMemory;
        return splineThroughPoints(false, points, spline);
    }
    if (const KoDbPolyline* polyline = KoDbPolyline::cast(entity))
        return throughVertices(*polyline, spline);
    if (const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity)) {
        if (polyline->polyType() != KoDb::k2dSimplePoly)
            return polyline->getSpline(spline);
        return throughVertices(*polyline, spline);
    }
    if (const KoDb3dPolyline* polyline = KoDb3dPolyline::cast(entity)) {
        if (polyline->polyType() != KoDb::k3dSimplePoly)
            return polyline->getSpline(spline);
        return throughVertices(*polyline, spline);
    }
    if (KoDbArc::cast(entity) || KoDbCircle::cast(entity) || KoDbEllipse::cast(entity)) {
        EllipseData data;
        if (const Tarn::ErrorStatus status = getEntityEllipseData(entity, data); status != Tarn::eOk)
            return status;
        // The elliptical form takes parameters, which differ from the angles of an ellipse of ratio below 1.
        spline =
            new KoDbSpline(data.center, data.normal, data.majorAxis, data.radiusRatio, data.startParam, data.endParam);
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

// The hatch boundary builder takes a spline of a boundary as an edge of its loop here.
Tarn::ErrorStatus splineToNurbEdge(const KoDbSpline& spline, const KoGePlane& plane, bool reverse,
                                   KoArray<std::int32_t>& edgeTypes, KoArray<KoGeNurbCurve2d*>& edges)
{
    constexpr std::int32_t kSplineEdge = 4;
    kodb::SplineNurbs nurbs;
    auto& [degree, rational, closed, periodic, points, knots, weights, pointTolerance, knotTolerance] = nurbs;
    if (const Tarn::ErrorStatus status = kodb::readSplineNurbs(spline, nurbs); status != Tarn::eOk)
        return status;
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(plane);
    KoGePoint2dArray flat;
    for (int i = 0; i < points.length(); ++i) {
        const KoGePoint3d p = KoGePoint3d(points[i]).transformBy(toPlane);
        if (flat.append(KoGePoint2d(p.x, p.y)) < 0)
            return Tarn::eOutOfMemory;
    }
    KoGeKnotVector vector(knots, 1e-9);
    if (vector.length() != knots.length())
        return Tarn::eOutOfMemory;
    if (reverse) {
        vector.reverse();
        weights.reverse();
        flat.reverse();
    }
    std::unique_ptr<KoGeNurbCurve2d> edge(weights.isEmpty()
                                              ? new KoGeNurbCurve2d(degree, vector, flat, false)
                                              : new KoGeNurbCurve2d(degree, vector, flat, weights, false));
    // The two lists go in step: an edge without its type, or a type without its edge, is none.
    if (edgeTypes.append(kSplineEdge) < 0)
        return Tarn::eOutOfMemory;
    if (edges.append(edge.get()) < 0) {
        edgeTypes.setLogicalLength(edgeTypes.length() - 1);
        return Tarn::eOutOfMemory;
    }
    (void)edge.release();
    return Tarn::eOk;
}

} // namespace kodb

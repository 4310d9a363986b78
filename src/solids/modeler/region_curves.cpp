// Curve entities as entities of the modeler, for the curve operations of regions.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/legacy/vector_kit.h>

#include "entities/curves/curve/curve_primitives.h"
#include "entities/curves/round/round_geometry.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/modeler_base/modeler_geometry_imp.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/nurbs_data.h"
#include "solids/modeler/region_curves.h"

#include <numbers>

namespace kodb {
namespace {

// The ellipse entry's creation flags: 1 for curves that stand for entities, 0 for the circles of regions.
constexpr std::int32_t kEntityEllipse = 1;
constexpr std::int32_t kRegionCircle = 0;
// A cut line whose ends meet is pushed this far off the box on the axis where it touches it.
constexpr double kPushOffBox = 1.0;
constexpr double kOnBoxTolerance = 1e-7;

struct Box
{
    KoGePoint3d low;
    KoGePoint3d high;
};

double* coordinates(KoGePoint3d& point)
{
    return &point.x;
}

const double* coordinates(const KoGePoint3d& point)
{
    return &point.x;
}

bool samePoint(const KoGePoint3d& first, const KoGePoint3d& second)
{
    return fuzzeqpt(coordinates(first), coordinates(second));
}

RegionCurveResult append(ENTITY* entity, Darray& list)
{
    if (!entity)
        return RegionCurveResult::kNone;
    if (list.at(list.add(entity)) == entity)
        return RegionCurveResult::kAppended;
    (void)modelerDeleteEntity(entity);
    return RegionCurveResult::kNoRoom;
}

// Moves a point along the direction onto the plane; it stays where it is when the direction lies in the plane.
void moveOntoPlane(KoGePoint3d& point, const double* direction, const double* plane)
{
    double moved[3];
    if (lpint(moved, coordinates(point), direction, plane) == 0)
        point.set(moved[0], moved[1], moved[2]);
}

// Two ends that a cut made one point are pulled apart: the first coordinate in which the point lies on the box,
// minimum corner first and x before y before z, is moved outwards.
void pushOffBox(KoGePoint3d& point, const Box& box)
{
    double* p = coordinates(point);
    const double* low = coordinates(box.low);
    const double* high = coordinates(box.high);
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(p[axis] - low[axis]) <= kOnBoxTolerance) {
            p[axis] -= kPushOffBox;
            return;
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(p[axis] - high[axis]) <= kOnBoxTolerance) {
            p[axis] += kPushOffBox;
            return;
        }
    }
}

RegionCurveResult linearCurve(const KoDbEntity* curve, bool extend, const Box* box, const double* plane,
                              const double* direction, Darray& list)
{
    KoGePoint3d first;
    KoGePoint3d second;
    ClipKind kind = ClipKind::kSegment;
    if (const KoDbLine* line = KoDbLine::cast(curve)) {
        first = line->startPoint();
        second = line->endPoint();
        if ((second - first).isZeroLength())
            return RegionCurveResult::kNone;
        kind = extend ? ClipKind::kUnbounded : ClipKind::kSegment;
    } else if (const KoDbXline* xline = KoDbXline::cast(curve)) {
        first = xline->basePoint();
        second = first + xline->unitDir();
        kind = ClipKind::kUnbounded;
    } else {
        const KoDbRay* ray = KoDbRay::cast(curve);
        first = ray->basePoint();
        second = first + ray->unitDir();
        kind = extend ? ClipKind::kUnbounded : ClipKind::kRay;
    }
    if (kind != ClipKind::kSegment && !box)
        return RegionCurveResult::kNone;
    if (direction) {
        if (plane) {
            moveOntoPlane(first, direction, plane);
            moveOntoPlane(second, direction, plane);
        }
        if (samePoint(first, second))
            second = first + KoGeVector3d(direction[0], direction[1], direction[2]);
    }
    if (kind != ClipKind::kSegment) {
        KoGePoint3d start = first;
        KoGePoint3d end = second;
        bool hit = false;
        clipLineToBox(second - first, first, box->low, kind, box->high, start, end, hit);
        if (hit) {
            first = start;
            second = end;
        }
        if (samePoint(first, second))
            pushOffBox(first, *box);
    }
    return append(modelerCreateLineSegment(true, first, second, 0), list);
}

RegionCurveResult roundCurve(const KoDbEntity* curve, bool extend, Darray& list)
{
    KoGePoint3d center;
    KoGeVector3d normal;
    double radius = 0.0;
    double start = 0.0;
    double end = 2.0 * std::numbers::pi;
    if (const KoDbCircle* circle = KoDbCircle::cast(curve)) {
        center = circle->center();
        normal = circle->normal();
        radius = circle->radius();
    } else {
        const KoDbArc* arc = KoDbArc::cast(curve);
        center = arc->center();
        normal = arc->normal();
        radius = arc->radius();
        if (!extend) {
            start = arc->startAngle();
            end = arc->endAngle();
            if (end <= start)
                end += 2.0 * std::numbers::pi;
        }
    }
    const double n[3] = {normal.x, normal.y, normal.z};
    double x[3] = {1.0, 0.0, 0.0};
    (void)arbaxis(x, n);
    const KoGeVector3d majorAxis = KoGeVector3d(x[0], x[1], x[2]) * radius;
    return append(modelerCreateEllipseEntry(center, normal, majorAxis, 1.0, start, end, kRegionCircle), list);
}

// The modeler's own form of an ellipse or spline: the copy that one held by the modeler keeps, or one made from
// its definition.
Tarn::ErrorStatus freeformCurve(const KoDbEntity* curve, ENTITY*& made)
{
    made = nullptr;
    const auto* held = static_cast<const KoDbImpModelerGeometry*>(curve->imp());
    if (held && held->modelerEnabled()) {
        made = held->copyModelerRep();
        return Tarn::eOk;
    }
    if (KoDbEllipse::cast(curve))
        return entityToModelerEllipse(curve, made) == Tarn::eInvalidInput ? Tarn::eInvalidInput : Tarn::eOk;
    const KoDbSpline* spline = KoDbSpline::cast(curve);
    kodb::SplineNurbs nurbs;
    auto& [degree, rational, closed, periodic, points, knots, weights, pointTolerance, knotTolerance] = nurbs;
    if (const Tarn::ErrorStatus status = kodb::readSplineNurbs(*spline, nurbs); status != Tarn::eOk)
        return status == Tarn::eOutOfMemory ? status : Tarn::eGeneralModelingFailure;
    made = modelerCreateSplineFromControlPts(degree, rational, closed, periodic, points, knots, weights, pointTolerance,
                                             knotTolerance);
    return Tarn::eOk;
}

} // namespace

// The modeler's ellipse entry takes the ellipse's parameters; for circles and arcs they are the angles.
Tarn::ErrorStatus entityToModelerEllipse(const KoDbEntity* entity, ENTITY*& curve)
{
    curve = nullptr;
    EllipseData data;
    if (const Tarn::ErrorStatus status = getEntityEllipseData(entity, data); status != Tarn::eOk)
        return status;
    curve = modelerCreateEllipseEntry(data.center, data.normal, data.majorAxis, data.radiusRatio, data.startParam,
                                      data.endParam, kEntityEllipse);
    return curve ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

// The region's intersection turns each curve into the modeler's with this, with its box and its plane.
RegionCurveResult curveToModelerEntity(const KoDbEntity* curve, std::uint32_t extend, const double* box,
                                       const double* plane, const double* direction, Darray& list)
{
    if (!curve || (extend && !box))
        return RegionCurveResult::kNone;
    if (KoDbEllipse::cast(curve) || KoDbSpline::cast(curve)) {
        ENTITY* made = nullptr;
        const Tarn::ErrorStatus status = freeformCurve(curve, made);
        if (status == Tarn::eOutOfMemory)
            return RegionCurveResult::kNoRoom;
        if (status == Tarn::eGeneralModelingFailure)
            return RegionCurveResult::kUnreadableSpline;
        if (!made)
            return RegionCurveResult::kNone;
        // The region keeps what the modeler makes of the curve among its own edges.
        ENTITY* edge = modelerGetEdgeCurve(made);
        (void)modelerDeleteEntity(made);
        return append(edge, list);
    }
    if (KoDbCircle::cast(curve) || KoDbArc::cast(curve))
        return roundCurve(curve, extend != 0, list);
    if (KoDbLine::cast(curve) || KoDbXline::cast(curve) || KoDbRay::cast(curve)) {
        Box cut;
        if (box) {
            cut.low.set(box[0], box[1], box[2]);
            cut.high.set(box[3], box[4], box[5]);
        }
        return linearCurve(curve, extend != 0, box ? &cut : nullptr, plane, direction, list);
    }
    return RegionCurveResult::kNone;
}

} // namespace kodb

// Curve entities made from the curves of the geometry library.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/curves/offset_curve3d.h>
#include <kodb/geometry/linear/interval.h>

#include "entities/curves/curve/curve_conversion_hooks.h"
#include "entities/curves/curve/curve_primitives.h"
#include "entities/curves/lines/line_imp.h"
#include "entities/curves/lines/linear_curve_imp.h"
#include "entities/curves/round/arc_imp.h"
#include "entities/curves/round/circle_imp.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/splines/nurbs_data.h"
#include "entities/splines/spline_imp.h"

#include <memory>

namespace {

// The entity to fill: a new one of the class, or the one given when it is of the class.
template <typename Entity>
Tarn::ErrorStatus prepare(KoDbCurve*& target, Entity*& entity)
{
    // The new entity goes into target at once, so a caller that later meets a failure finds it
    // there and can free it.
    if (!target) {
        entity = new Entity;
        target = entity;
        return Tarn::eOk;
    }
    // A given target of another class is refused before anything in it changes.
    entity = Entity::cast(target);
    if (!entity)
        return Tarn::eWrongObjectType;
    // The fill functions dereference imp() without a test of their own, so an entity without one
    // has to stop here.
    if (!entity->imp())
        return Tarn::eInvalidInput;
    // Some values, such as a radius, are written straight into the imp, so write access is settled
    // here for the whole fill.
    entity->assertWriteEnabled();
    return Tarn::eOk;
}

// The angles of an arc are measured from the reference vector; the entity measures them from the arbitrary axis
// of the normal.
double angleShift(const KoGeCircArc3d& arc)
{
    // With the reference vector a quarter turn about the normal from the axis, the shift is pi/2:
    // an arc from 0 to pi/2 in its own angles is stored as pi/2 to pi.
    const KoGeVector3d axis = arc.normal().perpVector();
    if (arc.refVec().isEqualTo(axis))
        return 0.0;
    return kodb::angleAboutAxis(arc.normal(), axis, arc.refVec());
}

// An arc turns about its normal: against a normal of the other side it is taken the other way round, so that it
// keeps its points.
Tarn::ErrorStatus fillRound(const KoGeCircArc3d& given, KoDbCurve*& target, const KoGeVector3d* normal)
{
    // Reversing changes the arc, so it is done on a copy and the caller's curve stays as it was.
    KoGeCircArc3d arc(given);
    if (normal && normal->dotProduct(arc.normal()) < 0.0)
        arc.reverseParam();
    const KoGeVector3d planeNormal = normal ? *normal : arc.normal();
    // The sweep picks the class, so a given target has to match the shape: a full turn asks for a
    // circle, anything less for an arc, and a mismatch ends in eWrongObjectType.
    if (arc.isClosed()) {
        KoDbCircle* circle = nullptr;
        if (const Tarn::ErrorStatus status = prepare(target, circle); status != Tarn::eOk)
            return status;
        (void)circle->setNormal(planeNormal);
        (void)circle->setCenter(arc.center());
        static_cast<KoDbImpCircle*>(circle->imp())->radius = arc.radius();
        return Tarn::eOk;
    }
    KoDbArc* entity = nullptr;
    if (const Tarn::ErrorStatus status = prepare(target, entity); status != Tarn::eOk)
        return status;
    // Taken after the possible reversal, because reversing changes the normal and the angles the
    // shift belongs to. The angles are worked out about the arc's own normal, so they suit the
    // entity when a given normal is parallel to it.
    const double shift = angleShift(arc);
    (void)entity->setNormal(planeNormal);
    (void)entity->setCenter(arc.center());
    static_cast<KoDbImpArc*>(entity->imp())->radius = arc.radius();
    (void)entity->setStartAngle(arc.startAng() + shift);
    (void)entity->setEndAngle(arc.endAng() + shift);
    return Tarn::eOk;
}

// A normal of the other side reverses the parameter direction, so that the ellipse turns about that normal.
Tarn::ErrorStatus fillEllipse(const KoGeEllipArc3d& arc, KoDbCurve*& target, const KoGeVector3d* normal)
{
    KoDbEllipse* entity = nullptr;
    if (const Tarn::ErrorStatus status = prepare(target, entity); status != Tarn::eOk)
        return status;
    // Reversing and normalising both work on this copy. The given normal only decides the
    // direction here; unlike in fillRound it is not itself stored.
    KoGeEllipArc3d held(arc);
    if (normal && normal->dotProduct(arc.normal()) < 0.0)
        held.reverseParam();
    kodb::normaliseAxes(held);
    static_cast<KoDbImpEllipse*>(entity->imp())->setFromArc(held);
    return Tarn::eOk;
}

// Expects a segment, a ray or an unbounded line, which convert has checked: whatever is not one of
// the first two is cast as a line without a further test. The normal matters to a segment alone,
// as the other two entities take just a base point and a direction.
Tarn::ErrorStatus fillStraight(const KoGeCurve3d& curve, KoDbCurve*& target, const KoGeVector3d* normal)
{
    if (curve.type() == KoGe::kLineSeg3d) {
        const auto& segment = static_cast<const KoGeLineSeg3d&>(curve);
        KoDbLine* line = nullptr;
        if (const Tarn::ErrorStatus status = prepare(target, line); status != Tarn::eOk)
            return status;
        if (normal)
            (void)line->setNormal(*normal);
        (void)line->setStartPoint(segment.startPoint());
        (void)line->setEndPoint(segment.endPoint());
        return Tarn::eOk;
    }
    if (curve.type() == KoGe::kRay3d) {
        const auto& ray = static_cast<const KoGeRay3d&>(curve);
        KoDbRay* entity = nullptr;
        if (const Tarn::ErrorStatus status = prepare(target, entity); status != Tarn::eOk)
            return status;
        // The range tells which side of the ray is bounded, and with it which of the two points is
        // a real end.
        KoGeInterval range(1e-12);
        KoGePoint3d low;
        KoGePoint3d high;
        ray.getInterval(range, low, high);
        // A ray bounded only above runs towards its end, while the entity runs away from its base
        // point, so the direction is turned. A ray along +X that ends at x = 5 gets its base at x
        // = 5 and the direction -X.
        if (range.isBoundedBelow()) {
            (void)entity->setBasePoint(low);
            (void)entity->setUnitDir(ray.direction());
        } else {
            (void)entity->setBasePoint(high);
            (void)entity->setUnitDir(-ray.direction());
        }
        return Tarn::eOk;
    }
    const auto& line = static_cast<const KoGeLinearEnt3d&>(curve);
    KoDbXline* entity = nullptr;
    if (const Tarn::ErrorStatus status = prepare(target, entity); status != Tarn::eOk)
        return status;
    (void)entity->setBasePoint(line.pointOnLine());
    (void)entity->setUnitDir(line.direction());
    return Tarn::eOk;
}

// Takes no normal, since the control points alone place the curve. A failure of setFromNurbCurve
// comes after target may already hold a new entity, which the caller then has to free.
Tarn::ErrorStatus fillSpline(const KoGeNurbCurve3d& curve, KoDbCurve*& target)
{
    KoDbSpline* entity = nullptr;
    if (const Tarn::ErrorStatus status = prepare(target, entity); status != Tarn::eOk)
        return status;
    return static_cast<KoDbImpSpline*>(entity->imp())->setFromNurbCurve(curve);
}

// Declared ahead because fillOffset and convert call each other. The recursion ends after one
// step, as fillOffset hands back only a plain segment or arc.
Tarn::ErrorStatus convert(const KoGeCurve3d& curve, KoDbCurve*& target, const KoGeVector3d* normal, const KoGeTol& tol);

// An offset of a segment or an arc is a segment or an arc again; the offset of any other curve becomes a cubic
// spline within the tolerance.
Tarn::ErrorStatus fillOffset(const KoGeOffsetCurve3d& offset, KoDbCurve*& target, const KoGeVector3d* normal,
                             const KoGeTol& tol)
{
    const KoGeCurve3d* base = offset.curve();
    KoGeInterval range(1e-12);
    offset.getInterval(range);
    // Both ends are evaluated on the offset itself, over its own range, so its trimming and
    // direction carry over to the segment.
    if (base && base->type() == KoGe::kLineSeg3d) {
        const KoGeLineSeg3d segment(offset.evalPoint(range.lowerBound()), offset.evalPoint(range.upperBound()));
        return convert(segment, target, normal, tol);
    }
    if (base && base->type() == KoGe::kCircArc3d) {
        const auto& arc = static_cast<const KoGeCircArc3d&>(*base);
        // With the two normals on the same side a positive distance shrinks the arc, otherwise it
        // grows: radius 5 and distance 2 give 3 or 7. When the radius falls to the tolerance or
        // below, as 5 - 6 = -1 does, no arc is made and the spline approximation takes over.
        const double side = arc.normal().dotProduct(offset.normal()) >= 0.0 ? -1.0 : 1.0;
        const double radius = arc.radius() + side * offset.offsetDistance();
        // A reversed offset holds its base reversed already, so the arc runs as the offset runs.
        if (radius > tol.equalPoint()) {
            // The copy keeps the base arc's centre, reference vector and angles; only the radius
            // changes.
            KoGeCircArc3d concrete(arc);
            concrete.setRadius(radius);
            return convert(concrete, target, normal, tol);
        }
    }
    // Also reached when the offset has no base curve. The validity test comes before fillSpline,
    // so a failed approximation leaves target untouched.
    const KoGeNurbCurve3d approximation(offset, tol.equalPoint());
    if (!approximation.isValid())
        return Tarn::eGeneralModelingFailure;
    return fillSpline(approximation, target);
}

// Picks the fill by type(), on which each static_cast below relies. A null target receives a new
// entity and a given one is filled in place. The tolerance reaches only offsets and composites.
Tarn::ErrorStatus convert(const KoGeCurve3d& curve, KoDbCurve*& target, const KoGeVector3d* normal, const KoGeTol& tol)
{
    if (!curve.isKindOf(KoGe::kCurve3d))
        return Tarn::eInvalidInput;
    switch (curve.type()) {
    case KoGe::kCircArc3d: return fillRound(static_cast<const KoGeCircArc3d&>(curve), target, normal);
    case KoGe::kLineSeg3d:
    case KoGe::kRay3d:
    case KoGe::kLine3d: return fillStraight(curve, target, normal);
    case KoGe::kEllipArc3d: return fillEllipse(static_cast<const KoGeEllipArc3d&>(curve), target, normal);
    case KoGe::kNurbCurve3d: return fillSpline(static_cast<const KoGeNurbCurve3d&>(curve), target);
    case KoGe::kOffsetCurve3d: return fillOffset(static_cast<const KoGeOffsetCurve3d&>(curve), target, normal, tol);
    case KoGe::kCompositeCrv3d:
        return kodb::fillPolylineFromComposite(static_cast<const KoGeCompositeCurve3d&>(curve), target, normal, tol);
    default: return Tarn::eNotImplementedYet;
    }
}

} // namespace

Tarn::ErrorStatus kodbAssignGelibCurveToKoDbCurve(const KoGeCurve3d& curve, KoDbCurve* target,
                                                  const KoGeVector3d* normal, const KoGeTol& tol)
{
    // A null target would make an entity that nobody receives.
    if (!target)
        return Tarn::eInvalidInput;
    // convert takes the pointer by reference, but prepare replaces it only when it is null, so the
    // caller's entity is the one filled. It stays the caller's on failure too and is not deleted.
    KoDbCurve* filled = target;
    return convert(curve, filled, normal, tol);
}

Tarn::ErrorStatus kodbConvertGelibCurveToKoDbCurve(const KoGeCurve3d& curve, KoDbCurve*& target,
                                                   const KoGeVector3d* normal, const KoGeTol& tol)
{
    // Cleared so that convert makes a new entity of whatever class the curve needs. An entity the
    // pointer held before is neither filled nor freed.
    target = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    // An entity made before a shortage let out is no one's: it is freed as the shortage goes on.
    try {
        status = convert(curve, target, normal, tol);
    } catch (...) {
        delete target;
        target = nullptr;
        throw;
    }
    // A fill can fail after its entity was made, as a spline can, so the entity is freed and the
    // caller gets either eOk with an entity or an error with null.
    if (status != Tarn::eOk) {
        delete target;
        target = nullptr;
    }
    return status;
}

Tarn::ErrorStatus kodbConvertKoDbCurveToGelibCurve(const KoDbCurve* curve, KoGeCurve3d*& result, const KoGeTol&)
{
    // Set before the first return, so the early errors leave null rather than an old pointer.
    result = nullptr;
    if (!curve || !curve->imp())
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = Tarn::eOk;
    // True means the curve was a polyline and status is the final answer, even when it is an
    // error.
    if (kodb::polylineGeCurve(*curve, result, status))
        return status;
    if (const KoDbLine* line = KoDbLine::cast(curve)) {
        // makeGeCurve fills a pointer to a segment, which a reference to the base class pointer
        // cannot stand in for, hence the local variable.
        KoGeLineSeg3d* segment = nullptr;
        status = static_cast<const KoDbImpLine*>(line->imp())->makeGeCurve(segment);
        result = segment;
        return status;
    }
    // The imp of an arc is reached as a KoDbImpCircle as well, so this cast holds only while
    // KoDbImpArc derives from that class.
    if (KoDbCircle::cast(curve) || KoDbArc::cast(curve))
        return static_cast<const KoDbImpCircle*>(curve->imp())->getGeCurve(result);
    if (KoDbEllipse::cast(curve)) {
        const KoGeEllipArc3d* arc = static_cast<const KoDbImpEllipse*>(curve->imp())->arc();
        if (!arc)
            return Tarn::eDegenerateGeometry;
        // The entity keeps its own arc; the caller gets a copy to own.
        result = new KoGeEllipArc3d(*arc);
        return Tarn::eOk;
    }
    if (const KoDbSpline* spline = KoDbSpline::cast(curve)) {
        const auto* imp = static_cast<const KoDbImpSpline*>(spline->imp());
        if (const KoGeNurbCurve3d* nurbs = imp->nurbs()) {
            result = new KoGeNurbCurve3d(*nurbs);
            return Tarn::eOk;
        }
        // A curve held by the modeler comes out through its definition.
        kodb::SplineNurbs nurbs;
        // The names bind to the members of nurbs by position and by reference, so they show what
        // readSplineNurbs writes afterwards. Reordering the members of SplineNurbs would silently
        // change what each name means wherever the types still fit.
        auto& [degree, rational, closed, periodic, points, knots, weights, pointTolerance, knotTolerance] = nurbs;
        if (const Tarn::ErrorStatus read = kodb::readSplineNurbs(*imp, nurbs); read != Tarn::eOk)
            return read;
        KoGeKnotVector knotVector(knots);
        // The weights are passed on only for a rational curve; otherwise the constructor without
        // weights is used.
        result = rational ? new KoGeNurbCurve3d(degree, knotVector, points, weights, periodic)
                          : new KoGeNurbCurve3d(degree, knotVector, points, periodic);
        return Tarn::eOk;
    }
    if (const KoDbRay* ray = KoDbRay::cast(curve)) {
        result = new KoGeRay3d(ray->basePoint(), ray->unitDir());
        return Tarn::eOk;
    }
    if (const KoDbXline* xline = KoDbXline::cast(curve)) {
        result = new KoGeLine3d(xline->basePoint(), xline->unitDir());
        return Tarn::eOk;
    }
    return Tarn::eNotApplicable;
}

// The fillet between two curves of which one at least is free-form: the arc of a radius tangent to both.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/splines/fillet.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/curves/curve/curve_geometry.h"
#include "entities/curves/curve/curve_primitives.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/messages.h"
#include "entities/splines/modeler_bridge.h"
#include "entities/splines/spline_imp.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Finds the arc of a given radius between two picked curves and returns its three points or adds
// it to the drawing. filletCurves picks out a free-form curve and takes one of two paths:
// filletInModeler when the modeler holds either curve, filletGeometry otherwise. Lines, arcs and
// unbounded lines are replaced by a temporary curve, so their results travel back as a point and
// are turned into a parameter of the real entity. Both paths need a common plane first, treat the
// incoming parameters as seeds, and report for each curve a side that tells how its direction runs
// against the arc.
constexpr double kParallelSquared = 1e-14;
// This serves both as a distance and as the cosine between a direction and a normal.
// kParallelSquared is compared with squared lengths, so for unit normals it stands for a sine of
// 1e-7.
constexpr double kInPlane = 1e-7;

// The free-form curve's geometry of the geometry library: the spline's held curve or the ellipse's arc.
std::unique_ptr<KoGeCurve3d> freeFormCurve(const KoDbCurve& curve)
{
    if (const KoDbSpline* spline = KoDbSpline::cast(&curve)) {
        const auto* imp = static_cast<const KoDbImpSpline*>(spline->imp());
        // A spline whose curve cannot be reached has no geometry to offer; the null result becomes
        // eDegenerateGeometry in filletCurves.
        if (!imp->reachCurve())
            return nullptr;
        // The copy lets the caller own and delete the result while the spline keeps its held
        // curve.
        if (const KoGeNurbCurve3d* held = imp->nurbs())
            return std::unique_ptr<KoGeCurve3d>(held->copy());
        return nullptr;
    }
    return kodb::geCurveOf(&curve, false);
}

// What the common plane of two curves is judged by: the planarity, the plane's point and normal, and the ends.
struct Flatness
{
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    KoGePoint3d origin;
    KoGeVector3d normal;
    KoGePoint3d start;
    KoGePoint3d end;
};

// The ends are read before the shape is judged, since two straight curves are later compared by
// their ends alone.
Flatness flatnessOf(const KoGeCurve3d& curve)
{
    Flatness flat;
    KoGeInterval range(1e-12);
    curve.getInterval(range, flat.start, flat.end);
    KoGeLine3d line;
    KoGePlane plane;
    // Straightness is tested first because a straight curve lies in many planes, and the one
    // isPlanar might name would be arbitrary. The normal of a straight curve stays zero and must
    // not be used.
    if (curve.isLinear(line)) {
        flat.planarity = KoDb::kLinear;
        flat.origin = line.pointOnLine();
    } else if (curve.isPlanar(plane)) {
        flat.planarity = KoDb::kPlanar;
        flat.origin = plane.pointOnPlane();
        flat.normal = plane.normal();
    }
    return flat;
}

// The entity's own getPlane does the judging here; when it fails, the curve counts as non-planar
// and the fillet is refused.
Flatness flatnessOf(const KoDbCurve& curve)
{
    Flatness flat;
    KoGePlane plane;
    if (curve.getPlane(plane, flat.planarity) != Tarn::eOk)
        flat.planarity = KoDb::kNonPlanar;
    flat.origin = plane.pointOnPlane();
    flat.normal = plane.normal();
    (void)curve.getStartPoint(flat.start);
    (void)curve.getEndPoint(flat.end);
    return flat;
}

// The plane of two curves as the common-plane rule judges it.
bool commonPlane(const Flatness& a, const Flatness& b, KoGePoint3d& origin, KoGeVector3d& normal)
{
    if (a.planarity == KoDb::kNonPlanar || b.planarity == KoDb::kNonPlanar)
        return false;
    if (a.planarity == KoDb::kPlanar && b.planarity == KoDb::kPlanar) {
        // Normals that point opposite ways still pass, as their cross product is zero too. The
        // second test measures how far apart parallel planes lie: z = 0 and z = 0.001 differ by
        // more than 1e-7 and are refused. The first curve's normal is the one passed on.
        const KoGeVector3d cross = a.normal.crossProduct(b.normal);
        if (cross.dotProduct(cross) > kParallelSquared ||
            std::fabs((b.origin - a.origin).dotProduct(a.normal)) > kInPlane)
            return false;
        origin = a.origin;
        normal = a.normal;
        return true;
    }
    if (a.planarity != b.planarity) {
        const Flatness& straight = a.planarity == KoDb::kLinear ? a : b;
        const Flatness& flat = a.planarity == KoDb::kPlanar ? a : b;
        const KoGeVector3d along = straight.end - straight.start;
        if (along.dotProduct(along) <= kParallelSquared || std::fabs(along.normal().dotProduct(flat.normal)) > kInPlane)
            return false;
        origin = flat.origin;
        normal = flat.normal;
        return true;
    }
    // Two straight curves have no normal of their own, so their four ends must span a plane. Ends
    // that all lie on one line fix no plane and are refused, as are those of skew lines.
    KoGePoint3dArray ends;
    for (const Flatness* curve : {&a, &b}) {
        ends.append(curve->start);
        ends.append(curve->end);
    }
    double o[3];
    double n[3];
    if (kodb::planarityOfPoints(ends, o, n) != KoDb::kPlanar)
        return false;
    origin.set(o[0], o[1], o[2]);
    normal.set(n[0], n[1], n[2]);
    return true;
}

// The held curve of a spline or an ellipse in the form that the fillet works with: the curve itself, or for an
// ellipse that the modeler holds the modeler's spline of it, which the caller deletes.
struct WorkCurve
{
    ENTITY* curve = nullptr;
    bool modeler = false;
    bool owned = false;

    WorkCurve() = default;
    WorkCurve(const WorkCurve&) = delete;
    WorkCurve& operator=(const WorkCurve&) = delete;
    ~WorkCurve()
    {
        if (owned)
            (void)kodb::modelerDeleteEntity(curve, modeler);
    }
};

// Every curve other than a spline or an ellipse counts as null here. filletModelerCurves therefore
// answers eDegenerateGeometry for a line or an arc, which has to come in as a temporary spline.
bool isNullCurve(const KoDbCurve& curve)
{
    if (const KoDbSpline* spline = KoDbSpline::cast(&curve))
        return spline->isNull();
    if (const KoDbEllipse* ellipse = KoDbEllipse::cast(&curve))
        return ellipse->isNull();
    return true;
}

bool heldByModeler(const KoDbCurve& curve)
{
    // The cast is a checked one because the curve may be a line or an arc, whose implementation
    // need not be modeler geometry.
    const auto* imp = dynamic_cast<const KoDbImpModelerGeometry*>(curve.imp());
    return imp && imp->modelerEnabled() && !imp->isNull();
}

// A spline's curve and a library ellipse's arc are only borrowed from the entity, which must
// outlive the work curve. An ellipse in the modeler gets a new spline that the work curve owns.
// Where nothing can be had, the pointer stays null for the caller to test.
void workCurveOf(const KoDbCurve& curve, WorkCurve& work)
{
    if (const KoDbSpline* spline = KoDbSpline::cast(&curve)) {
        const auto* imp = static_cast<const KoDbImpSpline*>(spline->imp());
        work.curve = const_cast<ENTITY*>(imp->reachCurve());
        work.modeler = imp->modelerEnabled();
        return;
    }
    const auto* ellipse = KoDbEllipse::cast(&curve);
    if (!ellipse)
        return;
    const auto* imp = static_cast<const KoDbImpEllipse*>(ellipse->imp());
    if (!imp->modelerEnabled()) {
        work.curve = reinterpret_cast<ENTITY*>(const_cast<KoGeEllipArc3d*>(imp->arc()));
        return;
    }
    KoDbImpEllipse::Parameters values;
    if (imp->getParameters(values) != Tarn::eOk)
        return;
    work.curve = kodb::curveFromEllipse(values.center, values.normal, values.majorAxis, values.radiusRatio,
                                        values.startParam, values.endParam, true);
    work.modeler = true;
    work.owned = true;
}

// The parameter of the point of a curve closest to a point.
double paramOfClosest(const KoDbCurve& curve, const KoGePoint3d& point)
{
    // Starting from the given point means that it is looked up itself when no closest point is
    // found; the parameter falls back to 0.
    KoGePoint3d closest = point;
    (void)curve.getClosestPointTo(point, closest, false);
    double param = 0.0;
    (void)curve.getParamAtPoint(closest, param);
    return param;
}

// Declared ahead because filletCurves calls it before its definition at the end.
Tarn::ErrorStatus addArcThrough(const KoGePoint3d arc[3]);

} // namespace

namespace kodb {

// Whether two curves lie in one plane; the plane is the first planar curve's, or that of the four end points of
// two straight ones.
bool commonCurvePlane(const KoGeCurve3d& first, const KoGeCurve3d& second, KoGePoint3d& origin, KoGeVector3d& normal)
{
    return commonPlane(flatnessOf(first), flatnessOf(second), origin, normal);
}

// The fillet of two curves of the geometry library from seed parameters; the parameters come back at the points of
// tangency.
Tarn::ErrorStatus filletGeometry(const KoGeCurve3d& c1, double& p1, const KoGeCurve3d& c2, double& p2, double radius,
                                 std::int32_t& side1, std::int32_t& side2, KoGePoint3d points[3])
{
    // The same object given twice is refused by address; two equal curves in separate objects pass
    // this test.
    if (&c1 == &c2)
        return Tarn::eGeneralModelingFailure;
    KoGePoint3d origin;
    KoGeVector3d normal;
    if (!commonCurvePlane(c1, c2, origin, normal)) {
        (void)aprintf(kodb::messageText(kodb::msg::filletNotCoplanar));
        return Tarn::eGeneralModelingFailure;
    }
    bool success = false;
    KoGeCircArc3d arc;
    // p1 and p2 go in as seeds near the picks and come out at the points of tangency, which the
    // evaluations below rely on.
    arc.set(c1, c2, radius, p1, p2, success);
    if (!success) {
        (void)aprintf(kodb::messageText(kodb::msg::filletNotFound));
        return Tarn::eGeneralModelingFailure;
    }
    KoGeInterval range(1e-12);
    arc.getInterval(range);
    const double s = range.lowerBound();
    const double e = range.upperBound();
    const KoGePoint3d a = arc.evalPoint(s);
    points[0] = a;
    points[1] = arc.evalPoint((s + e) / 2.0);
    points[2] = arc.evalPoint(e);
    KoGePoint3d q;
    KoGeVector3d d1[1];
    KoGeVector3d d2[1];
    KoGeVector3d da[1];
    KoGeVector3d de[1];
    c1.evaluate(p1, 1, q, d1);
    // The arc may start on either curve, so its start is compared with the point of tangency on
    // the first one to learn which end belongs to which curve.
    const bool startsOnFirst = a.isEqualTo(q);
    KoGePoint3d q2;
    c2.evaluate(p2, 1, q2, d2);
    KoGePoint3d at;
    arc.evaluate(s, 1, at, da);
    arc.evaluate(e, 1, at, de);
    // The derivative at the arc's end points out of the arc. Reversed, it leaves the point of
    // tangency along the arc, just as the one at the start does, and one rule fits both ends.
    const KoGeVector3d endReversed = -de[0];
    // A side is 1 when the curve runs against the arc leaving its point of tangency. For lines
    // along +x and +y and radius 1 about (1,1), the arc leaves (1,0) towards -x and (0,1) towards
    // -y, so both sides are 1: each line runs on away from the corner.
    side1 = d1[0].dotProduct(startsOnFirst ? da[0] : endReversed) < 0.0 ? 1 : 0;
    side2 = d2[0].dotProduct(startsOnFirst ? endReversed : da[0]) < 0.0 ? 1 : 0;
    return Tarn::eOk;
}

// The fillet of two modeler curves from seed parameters, in the modeler's world when one of them is the modeler's
// and in the geometry library's otherwise.
Tarn::ErrorStatus filletModelerCurves(const KoDbCurve* c1, double t1, const KoDbCurve* c2, double t2, double radius,
                                      std::int32_t& side1, double& p1, std::int32_t& side2, double& p2,
                                      KoGePoint3d points[3])
{
    if (!c1 || !c2 || c1 == c2)
        return Tarn::eGeneralModelingFailure;
    if (isNullCurve(*c1) || isNullCurve(*c2))
        return Tarn::eDegenerateGeometry;
    WorkCurve w1;
    WorkCurve w2;
    workCurveOf(*c1, w1);
    workCurveOf(*c2, w2);
    // A null pointer here means that workCurveOf found no usable geometry.
    if (!w1.curve || !w2.curve)
        return Tarn::eGeneralModelingFailure;
    KoGePoint3d origin;
    KoGeVector3d normal;
    if (!commonPlane(flatnessOf(*c1), flatnessOf(*c2), origin, normal)) {
        (void)aprintf(kodb::messageText(kodb::msg::filletNotCoplanar));
        return Tarn::eGeneralModelingFailure;
    }
    // One curve in the modeler is enough to move the whole calculation there.
    const bool modelerWorld = w1.modeler || w2.modeler;
    // The curve of the geometry library goes into the modeler for the call.
    WorkCurve converted;
    // Just when the two differ is there a curve to convert, and plain is the one outside the
    // modeler. The converted curve belongs to this function and goes when it returns.
    if (w1.modeler != w2.modeler) {
        const WorkCurve& plain = w1.modeler ? w2 : w1;
        converted.curve = kodb::modelerCurveFromGeCurve(*reinterpret_cast<const KoGeCurve3d*>(plain.curve), false);
        converted.modeler = true;
        converted.owned = true;
        if (!converted.curve)
            return Tarn::eGeneralModelingFailure;
    }
    // Each curve is used as it stands if it is already in the chosen world; the converted one
    // takes the place of the other.
    const ENTITY* m1 = w1.modeler || !modelerWorld ? w1.curve : converted.curve;
    const ENTITY* m2 = w2.modeler || !modelerWorld ? w2.curve : converted.curve;
    WorkCurve fillet;
    fillet.modeler = modelerWorld;
    fillet.owned = true;
    if (modelerWorld) {
        ENTITY* made = nullptr;
        const std::int32_t success = kodb::modelerFilletCurves(const_cast<ENTITY*>(m1), t1, const_cast<ENTITY*>(m2), t2,
                                                               normal, radius, made, p1, p2);
        // The pointer is stored before the result is tested, so that anything the modeler made
        // goes with the work curve on failure too.
        fillet.curve = made;
        if (!success) {
            return Tarn::eGeneralModelingFailure;
        }
    } else {
        // The library's set refines these two in place, so they must hold the seeds before the
        // call.
        p1 = t1;
        p2 = t2;
        bool success = false;
        KoGeCircArc3d arc;
        arc.set(*reinterpret_cast<const KoGeCurve3d*>(m1), *reinterpret_cast<const KoGeCurve3d*>(m2), radius, p1, p2,
                success);
        if (!success) {
            (void)aprintf(kodb::messageText(kodb::msg::filletNotFound));
            return Tarn::eGeneralModelingFailure;
        }
        // The arc goes on the heap as a NURBS curve behind an ENTITY pointer, so that the reading
        // of parameters and points below and the deletion are the same for both worlds.
        fillet.curve = reinterpret_cast<ENTITY*>(new KoGeNurbCurve3d(KoGeEllipArc3d(arc)));
    }
    if (!fillet.curve)
        return Tarn::eGeneralModelingFailure;
    double s = 0.0;
    double e = 0.0;
    kodb::modelerGetCurveParams(fillet.curve, s, e, modelerWorld);
    KoGePoint3d a;
    KoGePoint3d middle;
    KoGePoint3d z;
    KoGeVector3d da;
    KoGeVector3d de;
    kodb::modelerEvalCurve(fillet.curve, modelerWorld, s, a, &da, nullptr);
    kodb::modelerEvalCurve(fillet.curve, modelerWorld, (s + e) / 2.0, middle, nullptr, nullptr);
    kodb::modelerEvalCurve(fillet.curve, modelerWorld, e, z, &de, nullptr);
    de = -de;
    // The points of tangency on the curves as the modeler or the library left them, each curve in its own form,
    // and their parameters on the curves as given.
    KoGePoint3d q1;
    KoGePoint3d q2;
    KoGeVector3d d1;
    KoGeVector3d d2;
    // The found parameters belong to the working curves, and a modeler ellipse is worked on as a
    // spline whose parameters need not match its own. The points must be evaluated before p1 and
    // p2 are overwritten with parameters of the entities.
    kodb::modelerEvalCurve(w1.curve, w1.modeler, p1, q1, &d1, nullptr);
    kodb::modelerEvalCurve(w2.curve, w2.modeler, p2, q2, &d2, nullptr);
    p1 = paramOfClosest(*c1, q1);
    p2 = paramOfClosest(*c2, q2);
    // The rule for the sides is that of filletGeometry; de has already been reversed above.
    const bool startsOnFirst = a.isEqualTo(q1);
    side1 = d1.dotProduct(startsOnFirst ? da : de) < 0.0 ? 1 : 0;
    side2 = d2.dotProduct(startsOnFirst ? de : da) < 0.0 ? 1 : 0;
    points[0] = a;
    points[1] = middle;
    points[2] = z;
    return Tarn::eOk;
}

namespace {

// A fillet between a modeler curve and the temporary spline that stands for a line or an arc; the point of
// tangency on the temporary spline comes back in touch (the origin when none was found).
Tarn::ErrorStatus filletWithStandIn(const KoDbCurve* f, double t, const KoDbSpline& standIn, const KoGePoint3d& pick,
                                    double radius, std::int32_t& side1, double& p1, std::int32_t& side2,
                                    KoGePoint3d& touch, KoGePoint3d points[3])
{
    // Set before any return, so a caller never reads a point left over from an earlier call.
    touch = KoGePoint3d::kOrigin;
    if (standIn.isNull())
        return Tarn::eDegenerateGeometry;
    if (!f)
        return Tarn::eGeneralModelingFailure;
    if (isNullCurve(*f))
        return Tarn::eDegenerateGeometry;
    KoGePoint3d closest;
    double seed = 0.0;
    // The seed on the temporary spline comes from the pick, as the caller knows no parameter of a
    // curve it never sees. For the same reason the result goes back as a point and not as p2.
    static_cast<const KoDbImpSpline*>(standIn.imp())->closestPointAndParam(pick, closest, seed);
    double p2 = seed;
    const Tarn::ErrorStatus status = filletModelerCurves(f, t, &standIn, seed, radius, side1, p1, side2, p2, points);
    if (status == Tarn::eOk)
        (void)standIn.getPointAtParam(p2, touch);
    return status;
}

} // namespace

Tarn::ErrorStatus filletModelerCurveLine(const KoDbCurve* f, double t, const KoGePoint3d& lineStart,
                                         const KoGePoint3d& lineEnd, const KoGePoint3d& pick, double radius,
                                         std::int32_t& side1, double& p1, std::int32_t& side2, KoGePoint3d& touch,
                                         KoGePoint3d points[3])
{
    KoGePoint3dArray through;
    through.append(lineStart);
    through.append(lineEnd);
    // A fit through just two points with order 4 and no tolerance gives a straight cubic spline, a
    // form that filletModelerCurves accepts.
    const KoDbSpline standIn(through, 4, 0.0);
    return filletWithStandIn(f, t, standIn, pick, radius, side1, p1, side2, touch, points);
}

Tarn::ErrorStatus filletModelerCurveArc(const KoDbCurve* f, double t, const KoGePoint3d& center,
                                        const KoGeVector3d& normal, double arcRadius, double startAngle,
                                        double endAngle, const KoGeVector3d& xAxis, const KoGePoint3d& pick,
                                        double radius, std::int32_t& side1, double& p1, std::int32_t& side2,
                                        KoGePoint3d& touch, KoGePoint3d points[3])
{
    // The circle is given as an ellipse of ratio 1, for which angles and parameters agree. The
    // length of the major axis is the radius, so xAxis has to be a unit vector.
    const KoDbSpline standIn(center, normal, xAxis * arcRadius, 1.0, startAngle, endAngle);
    return filletWithStandIn(f, t, standIn, pick, radius, side1, p1, side2, touch, points);
}

} // namespace kodb

namespace {

// The fillet of a free-form curve f (at index i) with the other curve g when one of them is held by the modeler.
Tarn::ErrorStatus filletInModeler(const KoDbCurve& f, int i, const KoDbCurve& g, const KoGePoint3d picks[2],
                                  double radius, std::int32_t sides[2], double params[2], KoGePoint3d arc[3])
{
    const int j = 1 - i;
    double pf = 0.0;
    (void)f.getParamAtPoint(picks[i], pf);
    // The free-form curve is passed first whatever its place in the caller's arrays, so results go
    // to index i for it and to j for the other curve. With i = 1 the first side returned lands in
    // side[1].
    std::int32_t side[2] = {0, 0};
    double found[2] = {params[0], params[1]};
    Tarn::ErrorStatus status = Tarn::eInvalidInput;
    if (KoDbSpline::cast(&g) || KoDbEllipse::cast(&g)) {
        double pg = 0.0;
        (void)g.getParamAtPoint(picks[j], pg);
        status = kodb::filletModelerCurves(&f, pf, &g, pg, radius, side[i], found[i], side[j], found[j], arc);
        params[i] = found[i];
        params[j] = found[j];
    } else {
        KoGePoint3d touch;
        if (const KoDbLine* line = KoDbLine::cast(&g)) {
            status = kodb::filletModelerCurveLine(&f, pf, line->startPoint(), line->endPoint(), picks[j], radius,
                                                  side[i], found[i], side[j], touch, arc);
        } else if (KoDbArc::cast(&g) || KoDbCircle::cast(&g)) {
            KoGePoint3d center;
            KoGeVector3d normal;
            double r = 0.0;
            double start = 0.0;
            double end = 2.0 * std::numbers::pi;
            if (const KoDbArc* round = KoDbArc::cast(&g)) {
                center = round->center();
                normal = round->normal();
                r = round->radius();
                start = round->startAngle();
                end = round->endAngle();
                // An arc across the zero angle has its start above its end; a full turn is added
                // so that the range rises. From 350 to 10 degrees becomes 350 to 370.
                if (start > end)
                    end += 2.0 * std::numbers::pi;
            } else {
                const KoDbCircle* circle = KoDbCircle::cast(&g);
                center = circle->center();
                normal = circle->normal();
                r = circle->radius();
            }
            // The angles of an arc or circle are measured from the x axis that its normal
            // determines. With another axis the temporary spline would be turned about the centre,
            // and an arc would cover the wrong stretch.
            const double n[3] = {normal.x, normal.y, normal.z};
            double x[3] = {1.0, 0.0, 0.0};
            (void)arbaxis(x, n);
            const KoGeVector3d xAxis(x[0], x[1], x[2]);
            status = kodb::filletModelerCurveArc(&f, pf, center, normal, r, start, end, xAxis, picks[j], radius,
                                                 side[i], found[i], side[j], touch, arc);
        } else if (KoDbXline::cast(&g) || KoDbRay::cast(&g)) {
            KoDbExtents box;
            if (f.getGeomExtents(box) != Tarn::eOk)
                return Tarn::eDegenerateGeometry;
            box.addPoint(picks[j]);
            // With the pick in the box, no point of the free-form curve is farther from it than
            // the diagonal d. A box of 3 by 4 has d = 5, so the segment runs 10 to each side of
            // the pick.
            const double d = box.minPoint().distanceTo(box.maxPoint());
            KoGePoint3d base;
            KoGePoint3d on;
            (void)g.getStartPoint(base);
            (void)g.getPointAtParam(1.0, on);
            const KoGeVector3d unit = (on - base).normal();
            status = kodb::filletModelerCurveLine(&f, pf, picks[j] - unit * 2.0 * d, picks[j] + unit * 2.0 * d,
                                                  picks[j], radius, side[i], found[i], side[j], touch, arc);
        } else {
            return Tarn::eInvalidInput;
        }
        params[i] = found[i];
        double own = 0.0;
        (void)g.getParamAtPoint(touch, own);
        params[j] = own;
    }
    // The caller's sides change only on success, while params has been written by now in either
    // case.
    if (status == Tarn::eOk) {
        sides[0] = side[0];
        sides[1] = side[1];
    }
    return status;
}

} // namespace

Tarn::ErrorStatus filletCurves(const KoDbCurve* const curves[2], const KoGePoint3d picks[2], double radius,
                               std::int32_t sides[2], double params[2], KoGePoint3d* points)
{
    if (!curves || !curves[0] || !curves[1])
        return Tarn::eInvalidInput;
    auto freeForm = [](const KoDbCurve* c) { return KoDbSpline::cast(c) || KoDbEllipse::cast(c); };
    // When both curves are free-form the first is taken as f; when neither is, the call is
    // refused.
    const int i = freeForm(curves[0]) ? 0 : (freeForm(curves[1]) ? 1 : -1);
    if (i < 0)
        return Tarn::eInvalidInput;
    const int j = 1 - i;
    const KoDbCurve& f = *curves[i];
    const KoDbCurve& g = *curves[j];
    if (&f == &g)
        return Tarn::eGeneralModelingFailure;
    KoGePoint3d arc[3];
    if (heldByModeler(f) || heldByModeler(g)) {
        const Tarn::ErrorStatus status = filletInModeler(f, i, g, picks, radius, sides, params, arc);
        if (status != Tarn::eOk)
            return status;
        // With an array for the points the drawing is left alone and the caller gets the start,
        // middle and end of the arc; without one the arc becomes an entity.
        if (points) {
            for (int k = 0; k < 3; ++k)
                points[k] = arc[k];
            return Tarn::eOk;
        }
        return addArcThrough(arc);
    }
    const std::unique_ptr<KoGeCurve3d> fCurve = freeFormCurve(f);
    if (!fCurve)
        return Tarn::eDegenerateGeometry;
    double pf = 0.0;
    (void)f.getParamAtPoint(picks[i], pf);
    std::unique_ptr<KoGeCurve3d> gCurve;
    // Marks that gCurve has parameters of its own, which may differ from the entity's: a line
    // segment of the library runs from 0 to 1, a line entity by length. The seed and the result
    // are then translated through points.
    bool stands = false;
    if (freeForm(&g)) {
        gCurve = freeFormCurve(g);
    } else if (KoDbLine::cast(&g) || KoDbArc::cast(&g) || KoDbCircle::cast(&g)) {
        gCurve = kodb::geCurveOf(&g, false);
        stands = true;
    } else if (KoDbXline::cast(&g) || KoDbRay::cast(&g)) {
        // A segment about the pick that reaches past the free-form curve stands in for the unbounded line.
        KoDbExtents box;
        if (f.getGeomExtents(box) != Tarn::eOk)
            return Tarn::eDegenerateGeometry;
        box.addPoint(picks[j]);
        const double d = box.minPoint().distanceTo(box.maxPoint());
        KoGePoint3d base;
        KoGePoint3d on;
        (void)g.getStartPoint(base);
        (void)g.getPointAtParam(1.0, on);
        const KoGeVector3d unit = (on - base).normal();
        gCurve = std::make_unique<KoGeLineSeg3d>(picks[j] - unit * 2.0 * d, picks[j] + unit * 2.0 * d);
        stands = true;
    } else {
        return Tarn::eInvalidInput;
    }
    if (!gCurve)
        return Tarn::eDegenerateGeometry;
    double pg = 0.0;
    if (stands)
        pg = gCurve->paramOf(picks[j]);
    else
        (void)g.getParamAtPoint(picks[j], pg);
    // filletGeometry gets the curves in the caller's order, so the seeds are put back in that
    // order here and the sides need no swapping afterwards.
    double p1 = i == 0 ? pf : pg;
    double p2 = i == 0 ? pg : pf;
    const KoGeCurve3d& first = i == 0 ? *fCurve : *gCurve;
    const KoGeCurve3d& second = i == 0 ? *gCurve : *fCurve;
    std::int32_t side1 = 0;
    std::int32_t side2 = 0;
    const Tarn::ErrorStatus status = kodb::filletGeometry(first, p1, second, p2, radius, side1, side2, arc);
    params[0] = p1;
    params[1] = p2;
    if (stands) {
        // The parameter on a curve that stood in is that of the point of tangency on the curve itself.
        const KoGePoint3d touch = gCurve->evalPoint(j == 0 ? p1 : p2);
        double own = 0.0;
        (void)g.getParamAtPoint(touch, own);
        params[j] = own;
    }
    if (status != Tarn::eOk)
        return status;
    sides[0] = side1;
    sides[1] = side2;
    if (points) {
        for (int k = 0; k < 3; ++k)
            points[k] = arc[k];
        return Tarn::eOk;
    }
    return addArcThrough(arc);
}

namespace {

// The arc through three points, added to the current space of the working drawing.
Tarn::ErrorStatus addArcThrough(const KoGePoint3d arc[3])
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    // Tested before anything is made, so there is nothing to delete on this way out.
    if (!database)
        return Tarn::eNoDatabase;
    KoGeCircArc3d through;
    // Three points on one line, or two that coincide, define no circle; the status of set is then
    // the answer.
    if (const Tarn::ErrorStatus made = through.set(arc[0], arc[1], arc[2]); made != Tarn::eOk)
        return made;
    KoDbCurve* entity = nullptr;
    if (const Tarn::ErrorStatus made = kodbConvertGelibCurveToKoDbCurve(through, entity, nullptr, KoGeContext::gTol);
        made != Tarn::eOk || !entity) {
        delete entity;
        // A conversion that reports success but gives no entity still has to count as a failure.
        return made != Tarn::eOk ? made : Tarn::eGeneralModelingFailure;
    }
    entity->setDatabaseDefaults(database);
    KoDbBlockTableRecord* block = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, database->currentSpaceId(), KoDb::kForWrite);
        opened != Tarn::eOk) {
        // Until it is appended the entity belongs to this function, so each failure before that
        // has to delete it.
        delete entity;
        return opened;
    }
    const Tarn::ErrorStatus added = block ? block->appendKoDbEntity(entity) : Tarn::eWrongObjectType;
    // Once appended, the entity belongs to the database and may only be closed; deleting it would
    // leave the block with a dead object. If appending fails, it is still ours to delete.
    if (added == Tarn::eOk)
        (void)entity->close();
    else
        delete entity;
    (void)block->close();
    return added;
}

} // namespace

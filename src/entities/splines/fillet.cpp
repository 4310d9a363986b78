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
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/curves/curve_geometry.h"
#include "entities/curves/curve_primitives.h"
#include "entities/splines/messages.h"
#include "entities/splines/spline_imp.h"

#include <cmath>
#include <memory>

namespace {

constexpr double kParallelSquared = 1e-14;
constexpr double kInPlane = 1e-7;

// The free-form curve's geometry of the geometry library: the spline's held curve or the ellipse's arc.
std::unique_ptr<KoGeCurve3d> freeFormCurve(const KoDbCurve& curve)
{
    if (const KoDbSpline* spline = KoDbSpline::cast(&curve)) {
        const auto* imp = static_cast<const KoDbImpSpline*>(spline->imp());
        if (!imp->reachCurve())
            return nullptr;
        if (const KoGeNurbCurve3d* held = imp->nurbs())
            return std::unique_ptr<KoGeCurve3d>(held->copy());
        // TODO(solids/modeler): a curve held by the solid modeler takes part through its spline form, the other
        // curve is converted to a modeler curve, and the modeler's curve-fillet entry (181) makes the arc.
        return nullptr;
    }
    return kodb::geCurveOf(&curve, false);
}

// The planarity of a curve of the geometry library, with a point and a normal (or a direction for a line).
KoDb::Planarity planarityOf(const KoGeCurve3d& curve, KoGePoint3d& origin, KoGeVector3d& normal)
{
    KoGeLine3d line;
    if (curve.isLinear(line)) {
        origin = line.pointOnLine();
        normal = line.direction();
        return KoDb::kLinear;
    }
    KoGePlane plane;
    if (curve.isPlanar(plane)) {
        origin = plane.pointOnPlane();
        normal = plane.normal();
        return KoDb::kPlanar;
    }
    return KoDb::kNonPlanar;
}

} // namespace

namespace kodb {

// Whether two curves lie in one plane; the plane is the first planar curve's, or that of the four end points of
// two straight ones.
bool commonCurvePlane(const KoGeCurve3d& first, const KoGeCurve3d& second, KoGePoint3d& origin, KoGeVector3d& normal)
{
    KoGePoint3d o1;
    KoGePoint3d o2;
    KoGeVector3d n1;
    KoGeVector3d n2;
    const KoDb::Planarity p1 = planarityOf(first, o1, n1);
    const KoDb::Planarity p2 = planarityOf(second, o2, n2);
    if (p1 == KoDb::kNonPlanar || p2 == KoDb::kNonPlanar)
        return false;
    if (p1 == KoDb::kPlanar && p2 == KoDb::kPlanar) {
        const KoGeVector3d cross = n1.crossProduct(n2);
        if (cross.dotProduct(cross) > kParallelSquared || std::fabs((o2 - o1).dotProduct(n1)) > kInPlane)
            return false;
        origin = o1;
        normal = n1;
        return true;
    }
    if (p1 != p2) {
        const KoGeCurve3d& straight = p1 == KoDb::kLinear ? first : second;
        const KoGePoint3d& planeOrigin = p1 == KoDb::kPlanar ? o1 : o2;
        const KoGeVector3d& planeNormal = p1 == KoDb::kPlanar ? n1 : n2;
        KoGeInterval range(1e-12);
        KoGePoint3d s;
        KoGePoint3d e;
        straight.getInterval(range, s, e);
        const KoGeVector3d along = e - s;
        if (along.dotProduct(along) <= kParallelSquared || std::fabs(along.normal().dotProduct(planeNormal)) > kInPlane)
            return false;
        origin = planeOrigin;
        normal = planeNormal;
        return true;
    }
    KoGePoint3dArray ends;
    for (const KoGeCurve3d* curve : {&first, &second}) {
        KoGeInterval range(1e-12);
        KoGePoint3d s;
        KoGePoint3d e;
        curve->getInterval(range, s, e);
        ends.append(s);
        ends.append(e);
    }
    double o[3];
    double n[3];
    if (planarityOfPoints(ends, o, n) != KoDb::kPlanar)
        return false;
    origin.set(o[0], o[1], o[2]);
    normal.set(n[0], n[1], n[2]);
    return true;
}

// The fillet of two curves of the geometry library from seed parameters; the parameters come back at the points of
// tangency.
Tarn::ErrorStatus filletGeometry(const KoGeCurve3d& c1, double& p1, const KoGeCurve3d& c2, double& p2, double radius,
                                 std::int32_t& side1, std::int32_t& side2, KoGePoint3d points[3])
{
    if (&c1 == &c2)
        return Tarn::eGeneralModelingFailure;
    KoGePoint3d origin;
    KoGeVector3d normal;
    if (!commonCurvePlane(c1, c2, origin, normal))
        return Tarn::eGeneralModelingFailure;
    bool success = false;
    KoGeCircArc3d arc;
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
    const bool startsOnFirst = a.isEqualTo(q);
    KoGePoint3d q2;
    c2.evaluate(p2, 1, q2, d2);
    KoGePoint3d at;
    arc.evaluate(s, 1, at, da);
    arc.evaluate(e, 1, at, de);
    const KoGeVector3d endReversed = -de[0];
    side1 = d1[0].dotProduct(startsOnFirst ? da[0] : endReversed) < 0.0 ? 1 : 0;
    side2 = d2[0].dotProduct(startsOnFirst ? endReversed : da[0]) < 0.0 ? 1 : 0;
    return Tarn::eOk;
}

} // namespace kodb

Tarn::ErrorStatus filletCurves(const KoDbCurve* const curves[2], const KoGePoint3d picks[2], double radius,
                               std::int32_t sides[2], double params[2], KoGePoint3d* points)
{
    if (!curves || !curves[0] || !curves[1])
        return Tarn::eInvalidInput;
    auto freeForm = [](const KoDbCurve* c) { return KoDbSpline::cast(c) || KoDbEllipse::cast(c); };
    const int i = freeForm(curves[0]) ? 0 : (freeForm(curves[1]) ? 1 : -1);
    if (i < 0)
        return Tarn::eInvalidInput;
    const int j = 1 - i;
    const KoDbCurve& f = *curves[i];
    const KoDbCurve& g = *curves[j];
    if (&f == &g)
        return Tarn::eGeneralModelingFailure;
    const std::unique_ptr<KoGeCurve3d> fCurve = freeFormCurve(f);
    if (!fCurve)
        return Tarn::eDegenerateGeometry;
    double pf = 0.0;
    (void)f.getParamAtPoint(picks[i], pf);
    std::unique_ptr<KoGeCurve3d> gCurve;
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
    double p1 = i == 0 ? pf : pg;
    double p2 = i == 0 ? pg : pf;
    const KoGeCurve3d& first = i == 0 ? *fCurve : *gCurve;
    const KoGeCurve3d& second = i == 0 ? *gCurve : *fCurve;
    std::int32_t side1 = 0;
    std::int32_t side2 = 0;
    KoGePoint3d arc[3];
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
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    KoGeCircArc3d through;
    if (const Tarn::ErrorStatus made = through.set(arc[0], arc[1], arc[2]); made != Tarn::eOk)
        return made;
    KoDbCurve* entity = nullptr;
    if (const Tarn::ErrorStatus made = kodbConvertGelibCurveToKoDbCurve(through, entity, nullptr, KoGeContext::gTol);
        made != Tarn::eOk || !entity) {
        delete entity;
        return made != Tarn::eOk ? made : Tarn::eGeneralModelingFailure;
    }
    entity->setDatabaseDefaults(database);
    KoDbObject* space = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(space, database->currentSpaceId(), KoDb::kForWrite);
        opened != Tarn::eOk) {
        delete entity;
        return opened;
    }
    KoDbBlockTableRecord* block = KoDbBlockTableRecord::cast(space);
    const Tarn::ErrorStatus added = block ? block->appendKoDbEntity(entity) : Tarn::eWrongObjectType;
    if (added == Tarn::eOk)
        (void)entity->close();
    else
        delete entity;
    (void)space->close();
    return added;
}

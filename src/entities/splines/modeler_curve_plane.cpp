// The intersections of a free-form curve with another entity as seen along a projection plane, for a curve that
// the modeler holds or one that meets a curve the modeler holds. Both take part in one work plane: the curve's own
// plane when it lies in one that the projection's normal does not see edge-on, else the projection plane, onto
// which the curve is then projected too. The other entity is brought into that plane along the projection's
// normal, the two meet there, and the points are put out on this curve.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "entities/curves/curve/curve_geometry.h"
#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/curves/curve/curve_primitives.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/modeler_curve_imp.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Below this the curve's plane is seen edge-on.
constexpr double kEdgeOn = 1e-7;
// How near the image of a curve's point must come to the point seen for the two to be one.
constexpr double kSameSeen = 1e-6;

using kodb::freeFormCurveOf;

bool isRegion(const KoDbEntity& entity)
{
    KoRxDictionary* classes = korxSysClasses();
    const KoRxClass* region = classes ? KoRxClass::cast(classes->getAt(u"KoDbRegion")) : nullptr;
    return region && entity.isKindOf(region);
}

// Where the line through the point along the direction meets the plane; the point itself when it runs along it.
KoGePoint3d alongOnto(const KoGePoint3d& point, const KoGeVector3d& direction, const KoGePlane& plane)
{
    const KoGePoint3d origin = plane.pointOnPlane();
    const KoGeVector3d normal = plane.normal();
    const double o[3] = {origin.x, origin.y, origin.z};
    const double n[3] = {normal.x, normal.y, normal.z};
    double coefficients[4];
    if (napln(coefficients, o, n) != 0)
        return point;
    const double p[3] = {point.x, point.y, point.z};
    const double v[3] = {direction.x, direction.y, direction.z};
    double met[3];
    (void)lpint(met, p, v, coefficients);
    return KoGePoint3d(met[0], met[1], met[2]);
}

bool samePoint(const KoGePoint3d& a, const KoGePoint3d& b)
{
    const double p[3] = {a.x, a.y, a.z};
    const double q[3] = {b.x, b.y, b.z};
    return fuzzeqpt(p, q);
}

// The temporary full ellipse of a circle, or of an arc with the arc's angles as its parameters, in the given form.
std::unique_ptr<KoDbEllipse> roundEllipse(const KoDbEntity& entity, bool modeler)
{
    const KoDbCircle* circle = KoDbCircle::cast(&entity);
    const KoDbArc* arc = KoDbArc::cast(&entity);
    if (!circle && !arc)
        return nullptr;
    const KoGeVector3d normal = circle ? circle->normal() : arc->normal();
    const double n[3] = {normal.x, normal.y, normal.z};
    double x[3] = {1.0, 0.0, 0.0};
    (void)arbaxis(x, n);
    const double radius = circle ? circle->radius() : arc->radius();
    auto made = std::make_unique<KoDbEllipse>();
    auto* imp = static_cast<KoDbImpEllipse*>(made->imp());
    imp->takeMode(modeler);
    if (made->setParameters(circle ? circle->center() : arc->center(), normal, KoGeVector3d(x[0], x[1], x[2]) * radius,
                            1.0, arc ? arc->startAngle() : 0.0,
                            arc ? arc->endAngle() : 2.0 * std::numbers::pi) != Tarn::eOk)
        return nullptr;
    return made;
}

// The other entity when it is a line piece: its two points and how far it runs.
struct LinePiece
{
    KoGePoint3d from;
    KoGePoint3d to;
    bool unbounded = false;
    bool ray = false;
};

bool linePieceOf(const KoDbEntity& entity, bool extendOther, LinePiece& piece)
{
    if (const KoDbLine* line = KoDbLine::cast(&entity)) {
        piece.from = line->startPoint();
        piece.to = line->endPoint();
        piece.unbounded = extendOther;
    } else if (const KoDbPoint* point = KoDbPoint::cast(&entity)) {
        piece.from = piece.to = point->position();
    } else if (const KoDbXline* xline = KoDbXline::cast(&entity)) {
        piece.from = xline->basePoint();
        piece.to = piece.from + xline->unitDir();
        piece.unbounded = true;
    } else if (const KoDbRay* ray = KoDbRay::cast(&entity)) {
        piece.from = ray->basePoint();
        piece.to = piece.from + ray->unitDir();
        // An extended ray runs both ways, as a construction line does.
        piece.unbounded = extendOther;
        piece.ray = !extendOther;
    } else {
        return false;
    }
    return true;
}

// The intersections of a curve with a line piece seen along the sight; result names the list that holds them.
Tarn::ErrorStatus meetLinePiece(const KoDbImpModelerCurve& mine, LinePiece piece, bool extendThis,
                                const KoGeVector3d& sight, const KoGeVector3d& workNormal, CurveIntxnPtList& list,
                                CurveIntxnPtList& along, CurveIntxnPtList*& result)
{
    // A curve that is itself the line piece has no points of intersection with it.
    KoGePoint3d linePoint;
    KoGeVector3d lineDirection;
    if (mine.planarity(linePoint, lineDirection) == KoDb::kLinear) {
        const KoGePoint3d start = mine.startPoint();
        const KoGePoint3d end = mine.endPoint();
        if ((start.isEqualTo(piece.from) && end.isEqualTo(piece.to)) ||
            (start.isEqualTo(piece.to) && end.isEqualTo(piece.from)))
            return Tarn::eOk;
    }
    if (piece.ray && !samePoint(piece.from, piece.to)) {
        // The ray is cut to the box of the curve on its own side.
        KoGePoint3d low;
        KoGePoint3d high;
        if (const Tarn::ErrorStatus bounded = mine.getBounds(low, high); bounded != Tarn::eOk)
            return bounded;
        const double margin = 10.0 * kodb::modelerResabs(mine.modeler());
        low -= KoGeVector3d(margin, margin, margin);
        high += KoGeVector3d(margin, margin, margin);
        bool hit = false;
        KoGePoint3d from;
        KoGePoint3d to;
        kodb::clipLineToBox(piece.to - piece.from, piece.from, low, kodb::ClipKind::kRay, high, from, to, hit);
        if (!hit)
            return Tarn::eOk;
        piece.from = from;
        piece.to = to;
    }
    std::int32_t count = 0;
    Tarn::ErrorStatus status =
        mine.intersectWithLine(piece.from, piece.to, list, count, extendThis, piece.unbounded, &workNormal);
    if (status == Tarn::eOk && count > 0 && samePoint(piece.from, piece.to)) {
        // A point meets the curve along the line of sight through it; those points replace the first.
        std::int32_t found = 0;
        status = mine.intersectWithLine(piece.from, piece.from + sight, along, found, extendThis, true, &workNormal);
        result = &along;
    }
    return status;
}

} // namespace

// The projection keeps the curve's parameters unless it came back parameterised anew (a straight image is the
// segment between its extreme points): the point at the parameter counts only when it is the one seen.
KoGePoint3d KoDbImpModelerCurve::pointSeenAt(const KoGePoint3d& seen, double param, const KoGeVector3d& sight,
                                             const KoGePlane& image) const
{
    KoGePoint3d point = seen;
    if (evalPoint(param, point) == Tarn::eOk &&
        alongOnto(point, sight, image).distanceTo(seen) <= kSameSeen * std::max(1.0, seen.asVector().length()))
        return point;
    CurveIntxnPtList met;
    std::int32_t count = 0;
    if (intersectWithLine(seen, seen + sight, met, count, false, true, nullptr) != Tarn::eOk || count <= 0)
        return point;
    met.sort(false);
    return KoGePoint3d(met[0].x, met[0].y, met[0].z);
}

Tarn::ErrorStatus KoDbImpModelerCurve::intersectAlongPlane(const KoDbEntity* other, KoDb::Intersect type,
                                                           const KoGePlane& projection, KoGePoint3dArray& points,
                                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    const bool extendThis = kodb::extendsThis(type);
    const bool extendOther = kodb::extendsOther(type);
    const KoGeVector3d sight = projection.normal().normal();

    KoGePoint3d origin;
    KoGeVector3d own;
    const bool inOwnPlane = planarity(origin, own) == KoDb::kPlanar && !own.isZeroLength() &&
                            std::fabs(own.normal().dotProduct(sight)) > kEdgeOn;
    const KoGePlane work = inOwnPlane ? KoGePlane(origin, own.normal()) : projection;
    const KoGeVector3d workNormal = work.normal().normal();

    // A region meets the curve through its own intersection along the projection, with the roles exchanged.
    if (isRegion(*other))
        return intersectByOther(other, type, projection, points, thisMarker, otherMarker);

    // Seen edge-on or out of any plane, the curve takes part through its spline form projected onto the plane.
    std::unique_ptr<KoDbSpline> ownSpline;
    const KoDbImpModelerCurve* form = this;
    std::unique_ptr<KoDbCurve> flat;
    const KoDbImpModelerCurve* mine = this;
    if (!inOwnPlane) {
        if (!KoDbSpline::cast(publicObject())) {
            ownSpline.reset(toSpline());
            if (!ownSpline)
                return Tarn::eGeneralModelingFailure;
            form = freeFormCurveOf(ownSpline.get());
        }
        flat.reset(form->projectOnto(projection, nullptr));
        mine = freeFormCurveOf(flat.get());
        if (!mine)
            return Tarn::eGeneralModelingFailure;
    }

    std::unique_ptr<KoDbEllipse> round;
    const KoDbImpModelerCurve* otherCurve = freeFormCurveOf(other);
    LinePiece piece;
    bool isPiece = false;
    if (!otherCurve && (KoDbCircle::cast(other) || KoDbArc::cast(other))) {
        round = roundEllipse(*other, mine->modeler());
        otherCurve = freeFormCurveOf(round.get());
        if (!otherCurve)
            return Tarn::eGeneralModelingFailure;
    } else if (!otherCurve) {
        isPiece = linePieceOf(*other, extendOther, piece);
        if (!isPiece)
            return intersectByOther(other, type, projection, points, thisMarker, otherMarker);
    }

    CurveIntxnPtList list;
    CurveIntxnPtList along;
    CurveIntxnPtList* result = &list;
    std::int32_t count = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<KoDbCurve> otherFlat;
    if (otherCurve) {
        otherFlat.reset(otherCurve->projectOnto(work, &sight));
        if (const KoDbLine* edgeOn = KoDbLine::cast(otherFlat.get())) {
            piece.from = edgeOn->startPoint();
            piece.to = edgeOn->endPoint();
            isPiece = true;
        } else {
            otherCurve = freeFormCurveOf(otherFlat.get());
            if (!otherCurve)
                return Tarn::eGeneralModelingFailure;
        }
    } else {
        piece.from = alongOnto(piece.from, sight, work);
        piece.to = alongOnto(piece.to, sight, work);
    }

    if (isPiece) {
        status = meetLinePiece(*mine, piece, extendThis, sight, workNormal, list, along, result);
    } else {
        status = mine->intersectWithCurve(otherCurve, list, count, extendThis, extendOther);
    }

    // Points found on the projection stand for the points of the curve itself at the same parameters; they are
    // handed out all or, where the list finds no room, none.
    kodb::WholeAppend met(points);
    for (std::int32_t i = 0; i < result->count(); ++i) {
        const CurveIntxnPoint& entry = (*result)[i];
        if (!met.add(inOwnPlane ? KoGePoint3d(entry.x, entry.y, entry.z)
                                : form->pointSeenAt(KoGePoint3d(entry.x, entry.y, entry.z), entry.param1, sight, work)))
            break;
    }
    return status == Tarn::eOk ? met.status() : status;
}

// An entity of a class that this folder does not know meets the curve by its own intersection with the roles
// exchanged; its points are then brought onto this curve along the projection's normal.
Tarn::ErrorStatus KoDbImpModelerCurve::intersectByOther(const KoDbEntity* other, KoDb::Intersect type,
                                                        const KoGePlane& projection, KoGePoint3dArray& points,
                                                        std::int64_t thisMarker, std::int64_t otherMarker) const
{
    const std::int32_t before = points.length();
    const Tarn::ErrorStatus status = other->intersectWith(
        KoDbEntity::cast(publicObject()), kodb::exchangedIntersect(type), projection, points, otherMarker, thisMarker);
    const KoGeVector3d sight = projection.normal().normal();
    KoGePoint3d origin;
    KoGeVector3d own;
    const bool facing = planarity(origin, own) == KoDb::kPlanar && !own.isZeroLength() && own.isParallelTo(sight);
    for (std::int32_t i = before; i < points.length(); ++i) {
        if (facing) {
            points[i] = alongOnto(points[i], sight, KoGePlane(origin, own.normal()));
            continue;
        }
        KoGePoint3d onCurve;
        if (closestPointAlong(points[i], &sight, onCurve) == Tarn::eOk)
            points[i] = onCurve;
    }
    return status;
}

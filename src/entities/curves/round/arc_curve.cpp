// The curve protocol of an arc, its transforms and intersections. The parameter is the angle; the end parameter
// is the end angle raised by whole turns to be no smaller than the start angle.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/point_on_curve3d.h>
#include <kodb/geometry/legacy/matrix_columns.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/scale3d.h>

#include "database/entities/exploded_pieces.h"
#include "entities/curves/curve/curve_geometry.h"
#include "entities/curves/round/arc_imp.h"
#include "entities/curves/round/ellipse_imp.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Answers curve queries on an arc, and makes split, offset, projected, extended and transformed
// arcs from it. Most queries build a temporary geometry arc with workingArc() and ask that, either
// for the arc itself or for its full circle. Parameters lie between startParam() and the raised
// endParam(), while the stored angles are reduced to a turn, so code here has to keep the two
// apart. Methods that change the arc assert write access first and store angles through
// normalizedArcAngle.
constexpr double kTurn = 2.0 * std::numbers::pi;

// Shared by the first and second derivatives. As the parameter is an angle, the first derivative
// is as long as the radius, not a unit vector.
Tarn::ErrorStatus derivativeAt(const KoDbImpArc& a, double param, int order, KoGeVector3d& deriv)
{
    const KoGeCircArc3d arc = a.workingArc();
    if (!std::isfinite(param) || !arc.isOn(param))
        return Tarn::eInvalidInput;
    deriv = KoGePointOnCurve3d(arc, param).deriv(order);
    return Tarn::eOk;
}

// A parameter moved by whole turns towards the range [start, end] of the arc: below the start when it falls in
// the gap.
double intoRange(double param, double start, double end)
{
    // For the range 1 to 2, parameter 8 comes down one turn to about 1.72 and is inside. Parameter
    // 3 comes down to about -3.28, below the start, which tells callers that it lies in the gap.
    if (param < start)
        param += std::ceil((start - param) / kTurn) * kTurn;
    if (param > end)
        param -= std::ceil((param - end) / kTurn) * kTurn;
    return param;
}

// The angle of a vector of the plane, by quadrant.
double planeAngle(double x, double y)
{
    // A vertical vector is settled first because the quotient below would divide by zero; the zero
    // vector gets angle 0.
    if (x == 0.0)
        return y == 0.0 ? 0.0 : (y > 0.0 ? std::numbers::pi / 2.0 : -std::numbers::pi / 2.0);
    // The arctangent of the quotient covers only the right half plane, so for negative x half a
    // turn is added or taken off: (-1, 1) gives -π/4 + π = 3π/4. The sign bit is tested so that y
    // = -0.0 counts as below the axis.
    double angle = std::atan(y / x);
    if (x < 0.0 && !std::signbit(y))
        angle += std::numbers::pi;
    else if (x < 0.0)
        angle -= std::numbers::pi;
    return angle;
}

// A clone keeps everything but the angles, which the setters then reduce to a turn. Null when
// there is no clone, which the split methods report as eOutOfMemory.
std::unique_ptr<KoDbArc> pieceOf(const KoDbArc& arc, double start, double end)
{
    std::unique_ptr<KoDbArc> piece(KoDbArc::cast(arc.clone()));
    if (!piece)
        return nullptr;
    (void)piece->setStartAngle(start);
    (void)piece->setEndAngle(end);
    return piece;
}

} // namespace

Tarn::ErrorStatus KoDbArc::getStartParam(double& param) const
{
    param = arcImp()->startParam();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getEndParam(double& param) const
{
    // This is not endAngle(): an arc from 3π/2 to π/2 ends at parameter 5π/2.
    param = arcImp()->endParam();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getStartPoint(KoGePoint3d& point) const
{
    point = arcImp()->startPoint();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getEndPoint(KoGePoint3d& point) const
{
    point = arcImp()->endPoint();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getPointAtParam(double param, KoGePoint3d& point) const
{
    const KoGeCircArc3d arc = arcImp()->workingArc();
    // Parameters off the arc are refused and the point is left untouched.
    if (!std::isfinite(param) || !arc.isOn(param))
        return Tarn::eInvalidInput;
    point = arc.evalPoint(param);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    const KoGeCircArc3d arc = arcImp()->workingArc();
    // Found in a local first, so that param keeps its value when the point is not on the arc.
    double found = 0.0;
    if (!arc.isOn(point, found))
        return Tarn::eInvalidInput;
    param = found;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getDistAtParam(double param, double& dist) const
{
    // Arc length is the angle from the start times the radius: with radius 2 and start π/2,
    // parameter π lies at distance π.
    dist = (param - arcImp()->startParam()) * arcImp()->radius;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getParamAtDist(double dist, double& param) const
{
    // The inverse of getDistAtParam: distance π on radius 2 is π/2 past the start.
    param = dist / arcImp()->radius + arcImp()->startParam();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    return getDistAtParamOfPoint(point, dist);
}

Tarn::ErrorStatus KoDbArc::getPointAtDist(double dist, KoGePoint3d& point) const
{
    return getPointAtParamOfDist(dist, point);
}

Tarn::ErrorStatus KoDbArc::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    return derivativeAt(*arcImp(), param, 1, deriv);
}

Tarn::ErrorStatus KoDbArc::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    return derivativeAt(*arcImp(), param, 2, deriv);
}

Tarn::ErrorStatus KoDbArc::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 1, deriv);
}

Tarn::ErrorStatus KoDbArc::getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 2, deriv);
}

// With extend the whole circle is searched, so the point found may lie outside the arc.
Tarn::ErrorStatus KoDbArc::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                             bool extend) const
{
    pointOnCurve = arcImp()->workingArc(extend).closestPointTo(givenPoint);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                             KoGePoint3d& pointOnCurve, bool extend) const
{
    double param = 0.0;
    // The search needs somewhere to put the parameter; callers get only the point and the status.
    return arcImp()->workingArc(extend).projClosestPointTo(givenPoint, direction, pointOnCurve, param);
}

Tarn::ErrorStatus KoDbArc::getArea(double& area) const
{
    const KoDbImpArc* a = arcImp();
    const double sweep = a->endParam() - a->startParam();
    // This is the area between the arc and its chord, not the sector: a half circle of radius 2
    // gives (π - 0) * 4 / 2 = 2π. It grows with the sweep, so the raised end is needed.
    area = sweep == 0.0 || a->radius == 0.0 ? 0.0 : (sweep - std::sin(sweep)) * a->radius * a->radius / 2.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const
{
    const KoDbImpArc* a = arcImp();
    // A positive distance grows the radius and a negative one shrinks it: radius 5 with -2 gives
    // 3, and -5 is refused because nothing would be left of the circle.
    if (a->radius + offsetDist < 1e-10)
        return Tarn::eInvalidInput;
    auto offset = std::make_unique<KoDbArc>();
    (void)offset->setRadius(a->radius + offsetDist);
    (void)offset->setNormal(a->normalVector());
    (void)offset->setCenter(a->worldCenter());
    (void)offset->setStartAngle(a->startAngle);
    (void)offset->setEndAngle(a->endAngle);
    (void)offset->setPropertiesFrom(this, true);
    // The new arc is released here, so appendPiece takes it over.
    return kodb::appendPiece(offsetCurves, offset.release()) ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbArc::getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                             KoDbCurve*& projectedCurve) const
{
    // A direction that lies in the plane never carries a point onto it.
    if (projectionDirection.isPerpendicularTo(plane.normal()))
        return Tarn::eInvalidInput;
    // Seen at a slant a circle becomes an ellipse, so the arc is turned into one and that does the
    // projecting. The helper ellipse is freed on return; the projected curve is an object of its
    // own.
    const std::unique_ptr<KoDbEllipse> ellipse = kodb::ellipseOfRound(*this);
    if (!ellipse)
        return Tarn::eDegenerateGeometry;
    return ellipse->getProjectedCurve(plane, projectionDirection, projectedCurve);
}

Tarn::ErrorStatus KoDbArc::getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const
{
    return getProjectedCurve(plane, plane.normal(), projectedCurve);
}

Tarn::ErrorStatus KoDbArc::getSpline(KoDbSpline*& spline) const
{
    const KoGeVector3d n = normal();
    double start = startAngle();
    double end = endAngle();
    // The stored end may be below the start, and the spline needs an increasing range.
    if (end < start)
        end += 2.0 * 3.14159265358979323846;
    // The spline is built from an ellipse whose axes are equal (ratio 1.0). Its major axis is the
    // vector the arc's angles are measured from, so start and end carry over unchanged.
    auto made = std::make_unique<KoDbSpline>(center(), n, n.perpVector() * radius(), 1.0, start, end);
    if (made->isNull())
        return Tarn::eGeneralModelingFailure;
    (void)made->setPropertiesFrom(this);
    // Set only once the spline has proved valid; the caller owns it from here.
    spline = made.release();
    return Tarn::eOk;
}

// Cuts the arc at each parameter in turn and appends the pieces, the last running on to the arc's
// end. The parameters are not sorted, so they have to come in order along the arc. An arc from 0
// to π split at π/2 gives 0 to π/2 and π/2 to π.
Tarn::ErrorStatus KoDbArc::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    if (params.isEmpty())
        return Tarn::eInvalidInput;
    const KoDbImpArc* a = arcImp();
    const double start = a->startParam();
    const double end = a->endParam();
    double previous = start;
    for (int i = 0; i < params.length(); ++i) {
        if (!std::isfinite(params[i]))
            return Tarn::eInvalidInput;
        const double p = intoRange(params[i], start, end);
        // The parameter fell in the gap between the end and the start, where there is nothing to
        // split.
        if (p < start)
            return Tarn::eInvalidInput;
        // A split at the start, or a repeated one, would give a piece without sweep.
        if (p == previous)
            continue;
        if (!kodb::handOverPiece(curveSegments, pieceOf(*this, previous, p)))
            return Tarn::eOutOfMemory;
        previous = p;
    }
    // A split exactly at the end has already produced the last piece. The stored end angle will do
    // here, as the setter reduces it anyway.
    if (previous != end && !kodb::handOverPiece(curveSegments, pieceOf(*this, previous, a->endAngle)))
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

// Works like the split by parameters, but compares points, within the tolerance of isEqualTo, to
// skip repeats and to tell whether a last piece remains. The points must lie on the arc and come
// in order along it.
Tarn::ErrorStatus KoDbArc::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    if (points.isEmpty())
        return Tarn::eInvalidInput;
    const KoDbImpArc* a = arcImp();
    const KoGeCircArc3d arc = a->workingArc();
    KoGePoint3d previousPoint = arc.startPoint();
    double previousParam = a->startParam();
    for (int i = 0; i < points.length(); ++i) {
        if (points[i].isEqualTo(previousPoint))
            continue;
        double param = 0.0;
        if (!arc.isOn(points[i], param))
            return Tarn::eInvalidInput;
        if (!kodb::handOverPiece(curveSegments, pieceOf(*this, previousParam, param)))
            return Tarn::eOutOfMemory;
        previousPoint = points[i];
        previousParam = param;
    }
    if (!previousPoint.isEqualTo(arc.endPoint()) &&
        !kodb::handOverPiece(curveSegments, pieceOf(*this, previousParam, a->endAngle)))
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::extend(bool extendStart, const KoGePoint3d& toPoint)
{
    assertWriteEnabled();
    KoDbImpArc* a = arcImp();
    // The target normally lies beyond the arc, so it is looked up on the full circle.
    const KoGeCircArc3d circle = a->workingArc(true);
    double q = 0.0;
    if (!circle.isOn(toPoint, q))
        return Tarn::eInvalidInput;
    const double start = a->startParam();
    const double end = a->endParam();
    const double inRange = intoRange(q, start, end);
    // A point already on the arc extends nothing; the small slack makes the ends themselves count
    // as on it.
    if (inRange >= start - 1e-12 && inRange <= end + 1e-12)
        return Tarn::eInvalidInput;
    // Either end can reach any point of the gap: for an arc from 0 to π/2 and a point at π, moving
    // the end gives 0 to π, moving the start gives π round through 2π to π/2.
    if (extendStart)
        a->startAngle = kodb::normalizedArcAngle(q);
    else
        a->endAngle = kodb::normalizedArcAngle(q);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::extend(double newParam)
{
    assertWriteEnabled();
    if (!std::isfinite(newParam))
        return Tarn::eInvalidInput;
    KoDbImpArc* a = arcImp();
    const double start = a->startParam();
    // intoRange gives a value below the start only for the gap, so anything else is already on the
    // arc. On 0 to π/2, parameter 7 comes down to about 0.72 and is refused.
    if (intoRange(newParam, start, a->endParam()) >= start)
        return Tarn::eInvalidInput;
    // The side on which the parameter lies picks the end to move: on 0 to π/2, -π/2 moves the
    // start and π moves the end.
    if (newParam < start)
        a->startAngle = kodb::normalizedArcAngle(newParam);
    else
        a->endAngle = kodb::normalizedArcAngle(newParam);
    return Tarn::eOk;
}

// The ends are carried through the transform as unit points about the center, and their angles measured again
// in the plane of the new normal; a mirror turns the arc's sense, so the angles change places.
Tarn::ErrorStatus KoDbArc::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    // A non-uniform scale or a shear would turn the circle into something an arc cannot hold.
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    KoDbImpArc* a = arcImp();
    // Taken from the old normal, before that is replaced below.
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(a->normalVector());
    KoGePoint3d origin = KoGePoint3d::kOrigin;
    KoGePoint3d start = KoGePoint3d(std::cos(a->startAngle), std::sin(a->startAngle), 0.0).transformBy(toWorld);
    KoGePoint3d end = KoGePoint3d(std::cos(a->endAngle), std::sin(a->endAngle), 0.0).transformBy(toWorld);
    start.transformBy(transform);
    end.transformBy(transform);
    origin.transformBy(transform);
    // The world center is read and carried over before the normal changes, and stored only after
    // the new normal is in.
    const KoGePoint3d center = a->worldCenter().transformBy(transform);
    a->setNormalKeepingCenter(transformedUnitVector(a->normalVector(), transform));
    a->setWorldCenter(center);
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(a->normalVector());
    // Subtracting the transformed origin takes the translation out, leaving pure directions. A
    // uniform scale lengthens both parts alike and does not alter the angle.
    const KoGeVector3d s = (start - origin).transformBy(toPlane);
    const KoGeVector3d e = (end - origin).transformBy(toPlane);
    a->startAngle = kodb::normalizedArcAngle(planeAngle(s.x, s.y));
    a->endAngle = kodb::normalizedArcAngle(planeAngle(e.x, e.y));
    // Mirroring x in the XY plane sends the ends of the arc 0 to π/2 to π and π/2; exchanged, they
    // give the arc π/2 to π.
    if (transform.det() < 0.0)
        std::swap(a->startAngle, a->endAngle);
    a->scaleSizes(transform);
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbArc::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    return kodb::transformedCopyOfRound(*this, transform, copy);
}

Tarn::ErrorStatus KoDbArc::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                         std::int64_t thisMarker, std::int64_t otherMarker) const
{
    // The null plane asks for meeting points in space; the overload below passes its plane to the
    // same function.
    return kodb::intersectRound(*this, other, type, nullptr, points, thisMarker, otherMarker);
}

// An identical arc seen in a plane meets this one everywhere: no point stands for that, and the points the
// caller had stay as they were.
Tarn::ErrorStatus KoDbArc::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                         const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                         std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (const KoDbArc* arc = KoDbArc::cast(other)) {
        const KoDbImpArc* a = arcImp();
        KoGePoint3d otherStart;
        KoGePoint3d otherEnd;
        (void)arc->getStartPoint(otherStart);
        (void)arc->getEndPoint(otherEnd);
        // Center, ends and normal settle the matter: the ends fix the radius and the normal fixes
        // the direction of travel.
        if (arc->center().isEqualTo(a->worldCenter()) && a->startPoint().isEqualTo(otherStart) &&
            a->endPoint().isEqualTo(otherEnd) && arc->normal().isEqualTo(a->normalVector()))
            return Tarn::eOk;
    }
    return kodb::intersectRound(*this, other, type, &projectionPlane, points, thisMarker, otherMarker);
}

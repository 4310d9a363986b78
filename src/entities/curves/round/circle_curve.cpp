// The curve protocol of a circle, its transforms and intersections. The parameter is the angle about the normal
// from the normal's arbitrary X axis.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/point_on_curve3d.h>
#include <kodb/geometry/legacy/matrix_columns.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/scale3d.h>

#include "database/entities/exploded_pieces.h"
#include "entities/curves/curve/curve_geometry.h"
#include "entities/curves/round/circle_imp.h"
#include "entities/curves/round/ellipse_imp.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// The parameter is wrapped first, so 5π/2 gives the derivative at π/2. A parameter that is not
// finite is refused before deriv is touched.
Tarn::ErrorStatus derivativeAt(const KoDbImpCircle& c, double param, int order, KoGeVector3d& deriv)
{
    if (!kodb::wrapCircleParam(param))
        return Tarn::eInvalidInput;
    const KoGeCircArc3d circle = c.workingCircle();
    deriv = KoGePointOnCurve3d(circle, param).deriv(order);
    return Tarn::eOk;
}

} // namespace

bool KoDbCircle::isClosed() const
{
    return true;
}

bool KoDbCircle::isPeriodic() const
{
    return true;
}

Tarn::ErrorStatus KoDbCircle::getStartParam(double& param) const
{
    param = 0.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getEndParam(double& param) const
{
    param = kTurn;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getStartPoint(KoGePoint3d& point) const
{
    return getPointAtParam(0.0, point);
}

Tarn::ErrorStatus KoDbCircle::getEndPoint(KoGePoint3d& point) const
{
    // A parameter of exactly 2π passes wrapCircleParam unchanged, so this is the end of the turn
    // and meets the start point up to rounding.
    return getPointAtParam(kTurn, point);
}

Tarn::ErrorStatus KoDbCircle::getPointAtParam(double param, KoGePoint3d& point) const
{
    if (!kodb::wrapCircleParam(param))
        return Tarn::eInvalidInput;
    point = circleImp()->workingCircle().evalPoint(param);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    const KoGeCircArc3d circle = circleImp()->workingCircle();
    // The angle goes into a local first, so param keeps the caller's value when the point is not
    // on the circle.
    double found = 0.0;
    if (!circle.isOn(point, found))
        return Tarn::eInvalidInput;
    param = found;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getDistAtParam(double param, double& dist) const
{
    // Arc length is the angle times the radius: with radius 2, parameter π gives 2π, half the
    // circumference. The parameter is used as it comes, without wrapping.
    dist = param * circleImp()->radius;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getParamAtDist(double dist, double& param) const
{
    const double r = circleImp()->radius;
    // The distance is divided by the radius next, so a radius of practically nothing is refused
    // here.
    if (r < 1e-10)
        return Tarn::eInvalidInput;
    // With radius 2, a distance of 5π gives 2.5π, which wraps to π/2. The wrapping happens in a
    // local, so param is only written once the distance has proved finite.
    double wrapped = dist / r;
    if (!kodb::wrapCircleParam(wrapped))
        return Tarn::eInvalidInput;
    param = wrapped;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    return getDistAtParamOfPoint(point, dist);
}

Tarn::ErrorStatus KoDbCircle::getPointAtDist(double dist, KoGePoint3d& point) const
{
    return getPointAtParamOfDist(dist, point);
}

Tarn::ErrorStatus KoDbCircle::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    return derivativeAt(*circleImp(), param, 1, deriv);
}

Tarn::ErrorStatus KoDbCircle::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    return derivativeAt(*circleImp(), param, 2, deriv);
}

Tarn::ErrorStatus KoDbCircle::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 1, deriv);
}

Tarn::ErrorStatus KoDbCircle::getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 2, deriv);
}

Tarn::ErrorStatus KoDbCircle::getArea(double& area) const
{
    const double r = circleImp()->radius;
    area = std::numbers::pi * r * r;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve, bool) const
{
    pointOnCurve = circleImp()->workingCircle().closestPointTo(givenPoint);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                                KoGePoint3d& pointOnCurve, bool) const
{
    double param = 0.0;
    return circleImp()->workingCircle().projClosestPointTo(givenPoint, direction, pointOnCurve, param);
}

Tarn::ErrorStatus KoDbCircle::getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                                KoDbCurve*& projectedCurve) const
{
    // A direction perpendicular to the plane's normal runs along the plane and never meets it, so
    // there is no projection to compute.
    if (projectionDirection.isPerpendicularTo(plane.normal()))
        return Tarn::eInvalidInput;
    // Seen at a slant a circle becomes an ellipse, so the work goes to an ellipse equal to this
    // circle. It is a temporary that dies on return; only the curve it produces goes out.
    const std::unique_ptr<KoDbEllipse> ellipse = kodb::ellipseOfRound(*this);
    if (!ellipse)
        return Tarn::eDegenerateGeometry;
    return ellipse->getProjectedCurve(plane, projectionDirection, projectedCurve);
}

Tarn::ErrorStatus KoDbCircle::getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const
{
    return getProjectedCurve(plane, plane.normal(), projectedCurve);
}

Tarn::ErrorStatus KoDbCircle::getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const
{
    const KoDbImpCircle* c = circleImp();
    // A positive distance grows the circle and a negative one shrinks it: radius 5 with -2 gives
    // 3, while -5 or less leaves no circle and is refused.
    if (c->radius + offsetDist < 1e-10)
        return Tarn::eInvalidInput;
    auto offset = std::make_unique<KoDbCircle>();
    (void)offset->setRadius(c->radius + offsetDist);
    (void)offset->setNormal(c->normalVector());
    (void)offset->setCenter(c->worldCenter());
    (void)offset->setPropertiesFrom(this, true);
    return kodb::appendPiece(offsetCurves, offset.release()) ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbCircle::getOffsetCurvesGivenPlaneNormal(const KoGeVector3d&, double, KoDbVoidPtrArray&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCircle::getSpline(KoDbSpline*& spline) const
{
    const KoGeVector3d n = normal();
    // The spline is built as an ellipse whose axes are equal, hence the ratio 1.0. Its major axis
    // uses the same perpVector as workingCircle, so the spline starts where the circle's parameter
    // is 0.
    auto made =
        std::make_unique<KoDbSpline>(center(), n, n.perpVector() * radius(), 1.0, 0.0, 2.0 * 3.14159265358979323846);
    if (made->isNull())
        return Tarn::eGeneralModelingFailure;
    (void)made->setPropertiesFrom(this);
    // Ownership passes to the caller only here; on the failure above the unique_ptr still deletes
    // the spline and the output pointer stays untouched.
    spline = made.release();
    return Tarn::eOk;
}

namespace {

// The arcs of a split: from each value to the next, and from the last back round to the first.
Tarn::ErrorStatus splitIntoArcs(const KoDbCircle& circle, const std::vector<double>& params,
                                KoDbVoidPtrArray& curveSegments)
{
    // Equal neighbours would give an arc from a value to itself, so only the first of a run is
    // kept. The values are neither sorted nor wrapped, and the comparison is exact: 1, 1, 2, 4
    // becomes 1, 2, 4.
    std::vector<double> kept;
    for (double p : params)
        if (kept.empty() || p != kept.back())
            kept.push_back(p);
    // An arc that fails hands out none of the others either.
    kodb::PiecesRollback rollback(curveSegments);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const double from = kept[i];
        // The index wraps at the end of the list: 1, 2, 4 gives arcs 1 to 2, 2 to 4 and 4 to 1,
        // which together cover the whole circle.
        const double to = kept[(i + 1) % kept.size()];
        // A list that already returns to its first value needs no closing arc. With 1, 2, 1 the
        // arcs 1 to 2 and 2 to 1 fill the circle, and the third, from 1 to 1, is skipped.
        if (kept.size() > 1 && i + 1 == kept.size() && to == from)
            continue;
        auto arc = std::make_unique<KoDbArc>(circle.center(), circle.normal(), circle.radius(), from, to);
        (void)arc->setPropertiesFrom(&circle, true);
        (void)arc->setThickness(circle.thickness());
        if (!kodb::handOverPiece(curveSegments, std::move(arc)))
            return Tarn::eOutOfMemory;
    }
    return rollback.answer(Tarn::eOk);
}

} // namespace

Tarn::ErrorStatus KoDbCircle::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    // A single value is accepted here, unlike in the overload for points, which needs two.
    if (params.isEmpty())
        return Tarn::eInvalidInput;
    // All values are checked before any arc is made, so a NaN late in the list fails the request
    // without touching curveSegments.
    std::vector<double> values;
    for (int i = 0; i < params.length(); ++i) {
        if (!std::isfinite(params[i]))
            return Tarn::eInvalidInput;
        values.push_back(params[i]);
    }
    return splitIntoArcs(*this, values, curveSegments);
}

Tarn::ErrorStatus KoDbCircle::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    if (points.length() < 2)
        return Tarn::eInvalidInput;
    const KoGeCircArc3d circle = circleImp()->workingCircle();
    // Each point becomes its angle on the circle, in the order given, and one point off the circle
    // refuses the whole request. The arcs follow that order, so points handed over out of sequence
    // give arcs that overlap.
    std::vector<double> values;
    for (int i = 0; i < points.length(); ++i) {
        double param = 0.0;
        if (!circle.isOn(points[i], param))
            return Tarn::eInvalidInput;
        values.push_back(param);
    }
    return splitIntoArcs(*this, values, curveSegments);
}

Tarn::ErrorStatus KoDbCircle::extend(bool, const KoGePoint3d&)
{
    // A closed curve has no end that could be lengthened.
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbCircle::extend(double)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbCircle::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    // Only a transform that scales equally in all directions and keeps right angles leaves a
    // circle a circle; others are refused before anything changes.
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    KoDbImpCircle* c = circleImp();
    // The center is carried over in world coordinates while the old normal still applies. It can
    // only be stored after the new normal, since setWorldCenter converts into the plane of
    // whatever normal is current.
    const KoGePoint3d center = c->worldCenter().transformBy(transform);
    kodb::storeSimpleNormal(*c, transformedUnitVector(c->normalVector(), transform));
    c->setWorldCenter(center);
    c->scaleSizes(transform);
    // The extended data only has to follow a real change, so an identity transform skips it.
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

// Scales the radius and the thickness, the two lengths that the center and normal do not carry.
// The transform has to be uniform, which lets the single factor sx stand for all axes: a scale of
// 3 takes radius 2 to 6.
void KoDbImpCircle::scaleSizes(const KoGeMatrix3d& transform)
{
    KoGeScale3d scale;
    scale.extractScale(transform);
    storeRadius(radius * scale.sx);
    const double height = thickness();
    // A thickness within 1e-10 of zero counts as none and is left as stored.
    if (std::fabs(height) > 1e-10)
        storeThickness(height * transform.scale());
}

Tarn::ErrorStatus KoDbCircle::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    return kodb::transformedCopyOfRound(*this, transform, copy);
}

Tarn::ErrorStatus KoDbCircle::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                            std::int64_t thisMarker, std::int64_t otherMarker) const
{
    // A null plane asks the shared routine for the intersection in space; the other overload
    // passes the plane to project onto.
    return kodb::intersectRound(*this, other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbCircle::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                            const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                            std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return kodb::intersectRound(*this, other, type, &projectionPlane, points, thisMarker, otherMarker);
}

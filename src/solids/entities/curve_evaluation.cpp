// Evaluation of curve entities with the geometry-library curve as the second resort.

#include "solids/entities/curve_evaluation.h"

#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/interval.h>

#include <cmath>

namespace {

/// Parameters this close to the entity's ends stand for the ends of the geometry curve.
constexpr double kEndParamSlack = 1e-10;

/// The parameter of the geometry curve that stands for the entity's parameter: its interval's bounds at the
/// entity's ends, elsewhere the parameter of the entity's point there.
Tarn::ErrorStatus geometryParamOf(const KoDbCurve& curve, const KoGeCurve3d& geometry, double param, double& result)
{
    double first = 0.0;
    double last = 0.0;
    if (const Tarn::ErrorStatus status = curve.getStartParam(first); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = curve.getEndParam(last); status != Tarn::eOk)
        return status;
    KoGeInterval range(1e-12);
    KoGePoint3d start;
    KoGePoint3d end;
    geometry.getInterval(range, start, end);
    // The ends are matched by parameter, not by point: on a closed curve both ends are one point,
    // from which paramOf could not tell the bounds apart. For an entity running from 0 to 10, the
    // parameter 10 - 5e-11 lies within the slack and gives the upper bound.
    if (std::fabs(param - first) <= kEndParamSlack) {
        result = range.lowerBound();
        return Tarn::eOk;
    }
    if (std::fabs(param - last) <= kEndParamSlack) {
        result = range.upperBound();
        return Tarn::eOk;
    }
    KoGePoint3d point;
    // Between the ends the two curves may be parameterised differently, so the entity's point is
    // the bridge. The entity must therefore be able to give its point here even when a derivative
    // was refused; otherwise its failure is returned.
    if (const Tarn::ErrorStatus status = curve.getPointAtParam(param, point); status != Tarn::eOk)
        return status;
    result = geometry.paramOf(point);
    return Tarn::eOk;
}

/// The point (order 0) or the derivative of the order at the parameter, asked of the entity first.
Tarn::ErrorStatus evaluateWithFallback(const KoDbCurve* curve, double param, int order, KoGePoint3d* point,
                                       KoGeVector3d* deriv)
{
    if (!curve)
        return Tarn::eInvalidInput;
    // The order decides which output is dereferenced: point for 0, deriv for any other value. The
    // wrappers below pass null for the one not used.
    const Tarn::ErrorStatus own = order == 0   ? curve->getPointAtParam(param, *point)
                                  : order == 1 ? curve->getFirstDeriv(param, *deriv)
                                               : curve->getSecondDeriv(param, *deriv);
    if (own == Tarn::eOk)
        return Tarn::eOk;
    const std::unique_ptr<KoGeCurve3d> geometry = kodb::geometryCurveOf(curve);
    if (!geometry)
        return own;
    double at = 0.0;
    if (const Tarn::ErrorStatus status = geometryParamOf(*curve, *geometry, param, at); status != Tarn::eOk)
        return status;
    KoGeVector3dArray derivatives;
    const KoGePoint3d found = geometry->evalPoint(at, order, derivatives);
    // Order 0 never fails this test. Order 2 needs two entries, because the second derivative is
    // read from derivatives[1], behind the first.
    if (derivatives.length() < order)
        return Tarn::eGeneralModelingFailure;
    if (order == 0)
        *point = found;
    else
        *deriv = derivatives[order - 1];
    return Tarn::eOk;
}

} // namespace

namespace kodb {

std::unique_ptr<KoGeCurve3d> geometryCurveOf(const KoDbCurve* curve)
{
    KoGeCurve3d* result = nullptr;
    // The null test must stay first, as it keeps a null curve from the converter. A failed
    // conversion may still have left a curve in result, so it is deleted; result starts as null,
    // which delete accepts.
    if (!curve || kodbConvertKoDbCurveToGelibCurve(curve, result, KoGeContext::gTol) != Tarn::eOk) {
        delete result;
        return nullptr;
    }
    return std::unique_ptr<KoGeCurve3d>(result);
}

Tarn::ErrorStatus getPointWithFallback(const KoDbCurve* curve, double param, KoGePoint3d& point)
{
    return evaluateWithFallback(curve, param, 0, &point, nullptr);
}

Tarn::ErrorStatus getFirstDerivWithFallback(const KoDbCurve* curve, double param, KoGeVector3d& firstDeriv)
{
    return evaluateWithFallback(curve, param, 1, nullptr, &firstDeriv);
}

Tarn::ErrorStatus getSecondDerivWithFallback(const KoDbCurve* curve, double param, KoGeVector3d& secondDeriv)
{
    return evaluateWithFallback(curve, param, 2, nullptr, &secondDeriv);
}

Tarn::ErrorStatus pathEnds(const KoDbEntity* path, KoGePoint3d& start, KoGePoint3d& end, KoGeVector3d& startTangent,
                           KoGeVector3d& endTangent)
{
    const KoDbCurve* curve = KoDbCurve::cast(path);
    if (!curve)
        return Tarn::eInvalidInput;
    if (KoDb3dPolyline::cast(path)) {
        const std::unique_ptr<KoGeCurve3d> geometry = geometryCurveOf(curve);
        if (!geometry)
            return Tarn::eGeneralModelingFailure;
        KoGeInterval range;
        geometry->getInterval(range);
        KoGeVector3dArray derivatives;
        start = geometry->evalPoint(range.lowerBound(), 1, derivatives);
        if (derivatives.length() < 1)
            return Tarn::eGeneralModelingFailure;
        startTangent = derivatives[0];
        end = geometry->evalPoint(range.upperBound(), 1, derivatives);
        if (derivatives.length() < 1)
            return Tarn::eGeneralModelingFailure;
        endTangent = derivatives[0];
    } else {
        double first = 0.0;
        double last = 0.0;
        // A braced list is evaluated left to right, so first and last are filled before the later
        // calls use them. All six calls run before any status is tested, and the earliest failure
        // in the list is returned: if the end parameter and the end point both fail, the
        // parameter's status wins.
        for (const Tarn::ErrorStatus status :
             {curve->getStartParam(first), curve->getEndParam(last), getPointWithFallback(curve, first, start),
              getPointWithFallback(curve, last, end), getFirstDerivWithFallback(curve, first, startTangent),
              getFirstDerivWithFallback(curve, last, endTangent)})
            if (status != Tarn::eOk)
                return status;
    }
    // A zero vector has no direction to normalize. The outputs may already be written by now, so a
    // caller must not use them after a failure.
    if (startTangent.isZeroLength() || endTangent.isZeroLength())
        return Tarn::eGeneralModelingFailure;
    startTangent.normalize();
    endTangent.normalize();
    return Tarn::eOk;
}

} // namespace kodb

// The defaults of the curve protocol, for curve classes that do not provide an operation.

#include <kodb/entities/curves/curve.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/entities/entity_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbCurve, KoDbEntity)

KoDbCurve::KoDbCurve() = default;

// Passes the implementation object on to KoDbEntity, so a derived class decides what kind of
// object holds its fields.
KoDbCurve::KoDbCurve(KoDbImpEntity* imp) : KoDbEntity(imp) {}

KoDbCurve::~KoDbCurve() = default;

// A curve class that can close has to give its own answer; this default does not compare the end
// points.
bool KoDbCurve::isClosed() const
{
    return false;
}

bool KoDbCurve::isPeriodic() const
{
    return false;
}

// The output is left unwritten, here and in the other defaults that answer eNotImplementedYet, so
// a caller must test the status before reading it.
Tarn::ErrorStatus KoDbCurve::getStartParam(double&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getEndParam(double&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getStartPoint(KoGePoint3d&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getEndPoint(KoGePoint3d&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getPointAtParam(double, KoGePoint3d&) const
{
    return Tarn::eNotImplementedYet;
}

// getDerivAtParamOfPoint and getDistAtParamOfPoint both start with this conversion. While a class
// leaves it at this default, those two fail with eNotImplementedYet even if the class provides
// derivatives and distances.
Tarn::ErrorStatus KoDbCurve::getParamAtPoint(const KoGePoint3d&, double&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getDistAtParam(double, double&) const
{
    return Tarn::eNotImplementedYet;
}

// The first step of getPointAtParamOfDist, which stays unavailable until a class provides this
// conversion.
Tarn::ErrorStatus KoDbCurve::getParamAtDist(double, double&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getDistAtPoint(const KoGePoint3d&, double&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getPointAtDist(double, KoGePoint3d&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getFirstDeriv(const KoGePoint3d&, KoGeVector3d&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getFirstDeriv(double, KoGeVector3d&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getSecondDeriv(const KoGePoint3d&, KoGeVector3d&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getSecondDeriv(double, KoGeVector3d&) const
{
    return Tarn::eNotImplementedYet;
}

// Neither overload falls back on the other, so a class that supports closest points has to provide
// both the directed and the plain form.
Tarn::ErrorStatus KoDbCurve::getClosestPointTo(const KoGePoint3d&, const KoGeVector3d&, KoGePoint3d&, bool) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getClosestPointTo(const KoGePoint3d&, KoGePoint3d&, bool) const
{
    return Tarn::eNotImplementedYet;
}

// The curve pointer is not set to null here, so after a failure it still holds whatever the caller
// put in it and must not be deleted as a result.
Tarn::ErrorStatus KoDbCurve::getOrthoProjectedCurve(const KoGePlane&, KoDbCurve*&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getProjectedCurve(const KoGePlane&, const KoGeVector3d&, KoDbCurve*&) const
{
    return Tarn::eNotImplementedYet;
}

// Nothing is appended, so curves already in the array stay as they were.
Tarn::ErrorStatus KoDbCurve::getOffsetCurves(double, KoDbVoidPtrArray&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getOffsetCurvesGivenPlaneNormal(const KoGeVector3d&, double, KoDbVoidPtrArray&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getSpline(KoDbSpline*&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getSplitCurves(const KoGePoint3dArray&, KoDbVoidPtrArray&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getSplitCurves(const KoGeDoubleArray&, KoDbVoidPtrArray&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::extend(bool, const KoGePoint3d&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::extend(double)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbCurve::getArea(double&) const
{
    return Tarn::eNotImplementedYet;
}

// Works in two steps, from point to parameter and from parameter to derivative, both answered by
// the curve's own class. Order 1 selects the first derivative; every other value, 0 and 3
// included, selects the second.
Tarn::ErrorStatus KoDbCurve::getDerivAtParamOfPoint(const KoGePoint3d& point, int order, KoGeVector3d& deriv) const
{
    double param = 0.0;
    if (const Tarn::ErrorStatus status = getParamAtPoint(point, param); status != Tarn::eOk)
        return status;
    return order == 1 ? getFirstDeriv(param, deriv) : getSecondDeriv(param, deriv);
}

// Stops with the status of getParamAtPoint if the point has no parameter, leaving dist unchanged;
// otherwise the status is that of getDistAtParam.
Tarn::ErrorStatus KoDbCurve::getDistAtParamOfPoint(const KoGePoint3d& point, double& dist) const
{
    double param = 0.0;
    if (const Tarn::ErrorStatus status = getParamAtPoint(point, param); status != Tarn::eOk)
        return status;
    return getDistAtParam(param, dist);
}

// The reverse route, from distance through parameter to point; a distance that getParamAtDist
// refuses leaves the point unchanged.
Tarn::ErrorStatus KoDbCurve::getPointAtParamOfDist(double dist, KoGePoint3d& point) const
{
    double param = 0.0;
    if (const Tarn::ErrorStatus status = getParamAtDist(dist, param); status != Tarn::eOk)
        return status;
    return getPointAtParam(param, point);
}

#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/arrays.h>

class KoDbSpline;
class KoGePlane;

/// An array of new entities that an operation appends and the caller then owns.
using KoDbVoidPtrArray = KoArray<void*>;

/// The base of every curve entity: the curve protocol of parameters, points, distances, derivatives, closest
/// points, projections, offsets, splits, extensions and the area.
///
/// Each curve class chooses its own parameter; the classes say which. Every operation here is a default for a
/// class that does not provide it: isClosed and isPeriodic answer false, all others eNotImplementedYet and leave
/// their results untouched. Operations that hand out new entities (projections, offsets, splits, the spline) make
/// entities outside any database, with the common properties of this curve, and the caller owns them.
class KODB_API KoDbCurve : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbCurve);

public:
    ~KoDbCurve() override;

    virtual bool isClosed() const;
    virtual bool isPeriodic() const;

    virtual Tarn::ErrorStatus getStartParam(double& param) const;
    virtual Tarn::ErrorStatus getEndParam(double& param) const;
    virtual Tarn::ErrorStatus getStartPoint(KoGePoint3d& point) const;
    virtual Tarn::ErrorStatus getEndPoint(KoGePoint3d& point) const;

    virtual Tarn::ErrorStatus getPointAtParam(double param, KoGePoint3d& point) const;
    virtual Tarn::ErrorStatus getParamAtPoint(const KoGePoint3d& point, double& param) const;
    virtual Tarn::ErrorStatus getDistAtParam(double param, double& dist) const;
    virtual Tarn::ErrorStatus getParamAtDist(double dist, double& param) const;
    virtual Tarn::ErrorStatus getDistAtPoint(const KoGePoint3d& point, double& dist) const;
    virtual Tarn::ErrorStatus getPointAtDist(double dist, KoGePoint3d& point) const;

    virtual Tarn::ErrorStatus getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const;
    virtual Tarn::ErrorStatus getFirstDeriv(double param, KoGeVector3d& deriv) const;
    virtual Tarn::ErrorStatus getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const;
    virtual Tarn::ErrorStatus getSecondDeriv(double param, KoGeVector3d& deriv) const;

    /// The point of the curve nearest to the given one as seen along the direction (a view direction).
    virtual Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                                KoGePoint3d& pointOnCurve, bool extend = false) const;
    /// The point of the curve nearest to the given one; with extend, of the curve extended past its ends.
    virtual Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                                bool extend = false) const;

    virtual Tarn::ErrorStatus getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const;
    virtual Tarn::ErrorStatus getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                                KoDbCurve*& projectedCurve) const;
    /// Offsets in the curve's own plane; each class says to which side a positive distance goes.
    virtual Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const;
    virtual Tarn::ErrorStatus getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                              KoDbVoidPtrArray& offsetCurves) const;
    virtual Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const;
    virtual Tarn::ErrorStatus getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const;
    virtual Tarn::ErrorStatus getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const;

    /// Moves the start (fromStart) or the end to a point of the extended curve.
    virtual Tarn::ErrorStatus extend(bool extendStart, const KoGePoint3d& toPoint);
    /// Moves an end to a parameter; each class says how the parameter is read.
    virtual Tarn::ErrorStatus extend(double newParam);
    virtual Tarn::ErrorStatus getArea(double& area) const;

protected:
    /// A curve of a class outside the library, with a plain entity implementation.
    KoDbCurve();
    /// A curve whose class made its own implementation; the curve takes it over.
    explicit KoDbCurve(KoDbImpEntity* imp);

    /// The derivative of the order (1 or 2) at a point, as a class answers it that finds the point's parameter
    /// first: getParamAtPoint, whose failure passes through with the result untouched, then the derivative at that
    /// parameter. The defaults above do not use it.
    Tarn::ErrorStatus getDerivAtParamOfPoint(const KoGePoint3d& point, int order, KoGeVector3d& deriv) const;
    /// The distance along the curve to a point, as a class answers it that finds the point's parameter first:
    /// getParamAtPoint, then getDistAtParam of that parameter. The first failure passes through with the result
    /// untouched. The defaults above do not use it.
    Tarn::ErrorStatus getDistAtParamOfPoint(const KoGePoint3d& point, double& dist) const;
    /// The point at a distance along the curve, as a class answers it that finds the distance's parameter first:
    /// getParamAtDist, then getPointAtParam of that parameter. The first failure passes through with the result
    /// untouched. The defaults above do not use it.
    Tarn::ErrorStatus getPointAtParamOfDist(double dist, KoGePoint3d& point) const;
};

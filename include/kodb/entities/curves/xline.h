#pragma once

#include <kodb/entities/curves/curve.h>

class KoDbImpLinearCurve;

namespace kodb::platform {
struct Guid;
}

/// A construction line, infinite both ways, through a base point along a unit direction (+Z unless set). Its
/// parameters run over all reals; it has neither start nor end, and extend does not apply.
class KODB_API KoDbXline : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbXline);

public:
    KoDbXline();
    ~KoDbXline() override;

    KoGePoint3d basePoint() const;
    Tarn::ErrorStatus setBasePoint(const KoGePoint3d& point);
    KoGeVector3d unitDir() const;
    /// Stored as a unit vector; a zero vector stays zero.
    Tarn::ErrorStatus setUnitDir(const KoGeVector3d& direction);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

    // Curve protocol. The parameter is the signed distance from the base point along the direction.

    Tarn::ErrorStatus getStartParam(double& param) const override;
    Tarn::ErrorStatus getEndParam(double& param) const override;
    Tarn::ErrorStatus getStartPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getEndPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getPointAtParam(double param, KoGePoint3d& point) const override;
    Tarn::ErrorStatus getParamAtPoint(const KoGePoint3d& point, double& param) const override;
    /// The distance is unsigned: |param|.
    Tarn::ErrorStatus getDistAtParam(double param, double& dist) const override;
    Tarn::ErrorStatus getParamAtDist(double dist, double& param) const override;
    Tarn::ErrorStatus getDistAtPoint(const KoGePoint3d& point, double& dist) const override;
    Tarn::ErrorStatus getPointAtDist(double dist, KoGePoint3d& point) const override;
    Tarn::ErrorStatus getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getFirstDeriv(double param, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getSecondDeriv(double param, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                        KoGePoint3d& pointOnCurve, bool extend = false) const override;
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                        bool extend = false) const override;
    Tarn::ErrorStatus getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const override;
    /// eInvalidInput when the direction lies in the plane or the curve is seen end-on.
    Tarn::ErrorStatus getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                        KoDbCurve*& projectedCurve) const override;
    /// eInvalidInput when the curve runs along the current Z axis.
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    /// eInvalidInput for a zero normal or one that is not perpendicular to the direction.
    Tarn::ErrorStatus getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                      KoDbVoidPtrArray& offsetCurves) const override;
    /// eNotApplicable.
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;
    /// Lines between the points in the order given, with the unbounded pieces at the ends; eInvalidInput for
    /// none or a point off the curve.
    Tarn::ErrorStatus getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const override;
    Tarn::ErrorStatus getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const override;
    Tarn::ErrorStatus extend(bool extendStart, const KoGePoint3d& toPoint) override;
    Tarn::ErrorStatus extend(double newParam) override;
    /// eNotApplicable.
    Tarn::ErrorStatus getArea(double& area) const override;

    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    /// Planarity kLinear; the plane's normal is perpendicular to the direction.
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// Several indices or the base grip move the curve; another grip turns it. eInvalidInput for an index that
    /// names no grip or a turn onto the base point.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;

    void list() const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpLinearCurve* linearImp() const;
};

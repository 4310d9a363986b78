#pragma once

#include <kodb/entities/curves/curve.h>

class KoDbImpCircle;

namespace kodb::platform {
struct Guid;
}

/// A closed circle in the plane of its normal, with a thickness along the normal. The center is kept in the
/// coordinate system of the normal and handed out in world coordinates.
///
/// The parameter is the angle in radians from 0 to 2π, counted counter-clockwise about the normal from the
/// normal's arbitrary X axis (KoGeVector3d::perpVector). Parameters outside that range are wrapped by whole
/// turns for points and derivatives, but getDistAtParam takes them as they are. Splitting gives arcs; an offset
/// is a concentric circle.
class KODB_API KoDbCircle : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbCircle);

public:
    KoDbCircle();
    /// The normal is made a unit vector and the center stored in its coordinate system; a negative radius leaves
    /// the radius 0.
    KoDbCircle(const KoGePoint3d& center, const KoGeVector3d& normal, double radius);
    ~KoDbCircle() override;

    KoGePoint3d center() const;
    Tarn::ErrorStatus setCenter(const KoGePoint3d& center);
    double radius() const;
    /// eDegenerateGeometry, changing nothing, for a radius of 0 or less.
    Tarn::ErrorStatus setRadius(double radius);
    double thickness() const;
    Tarn::ErrorStatus setThickness(double thickness);
    KoGeVector3d normal() const;
    /// Keeps the world center. eDegenerateGeometry, changing nothing, when the squared length is below 1e-10.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

    // Curve protocol

    bool isClosed() const override;
    bool isPeriodic() const override;
    Tarn::ErrorStatus getStartParam(double& param) const override;
    Tarn::ErrorStatus getEndParam(double& param) const override;
    Tarn::ErrorStatus getStartPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getEndPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getPointAtParam(double param, KoGePoint3d& point) const override;
    /// eInvalidInput for a point off the circle.
    Tarn::ErrorStatus getParamAtPoint(const KoGePoint3d& point, double& param) const override;
    /// param × radius, without wrapping.
    Tarn::ErrorStatus getDistAtParam(double param, double& dist) const override;
    /// eInvalidInput for a radius below 1e-10; the parameter is wrapped.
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
    /// eInvalidInput when the direction lies in the plane.
    Tarn::ErrorStatus getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                        KoDbCurve*& projectedCurve) const override;
    /// A concentric circle of radius + offsetDist; eInvalidInput when that is below 1e-10.
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    /// eNotImplementedYet.
    Tarn::ErrorStatus getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                      KoDbVoidPtrArray& offsetCurves) const override;
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;
    /// Arcs between consecutive points and from the last back to the first; eInvalidInput for fewer than two
    /// points or a point off the circle.
    Tarn::ErrorStatus getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const override;
    /// Arcs between consecutive parameters and from the last back to the first; eInvalidInput for none.
    Tarn::ErrorStatus getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const override;
    /// eNotApplicable.
    Tarn::ErrorStatus extend(bool extendStart, const KoGePoint3d& toPoint) override;
    Tarn::ErrorStatus extend(double newParam) override;
    /// π r².
    Tarn::ErrorStatus getArea(double& area) const override;

    // Entity protocol

    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    /// Planarity kPlanar, the plane through the center with the normal.
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    void getEcs(KoGeMatrix3d& ecs) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// eCannotScaleNonUniformly, changing nothing, for a transform that is not a uniform scaling.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    /// eNotApplicable.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;

    /// The center and the four quadrants (none for radius 0), then the same raised by the thickness.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// Index 0 (mod 5) moves the center, 1 to 4 change the radius; eInvalidInput for an empty list.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// The center grip and, unless the radius is 0, the quadrant grips along the axes aligned with the current user
    /// system; with a thickness their raised copies.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// A center grip moves the circle; a quadrant grip sets the radius to its distance from the center.
    /// eInvalidInput for an empty list.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// 1: the grips' application data go.
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// Center, quadrant, perpendicular, tangent and nearest snaps; other modes add nothing. eOk.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;

    void list() const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;

    double drawnThickness() const override;
    /// Only with a thickness above 0, and when the entity casts shadows at all.
    bool castShadows() const override;

protected:
    explicit KoDbCircle(KoDbImpCircle* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpCircle* circleImp() const;
};

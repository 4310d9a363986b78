#pragma once

#include <kodb/entities/curves/curve.h>

class KoDbImpArc;

namespace kodb::platform {
struct Guid;
}

/// A circular arc: the circle's center, radius, normal and thickness, and a start and an end angle in radians,
/// measured counter-clockwise about the normal from the X axis of the normal's coordinate system. The arc runs
/// counter-clockwise from start to end and passes angle 0 when the end angle is the smaller; equal angles give a
/// point, not a full circle.
///
/// The parameter is the angle: the start parameter is the start angle, the end parameter the end angle raised by
/// whole turns to be no smaller. The setters keep the angles in [0, 2π); the readers take them as filed.
/// "Extended" (intersections, closest points) means the full circle.
class KODB_API KoDbArc : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbArc);

public:
    KoDbArc();
    /// A negative radius leaves the radius 0; nothing is checked.
    KoDbArc(const KoGePoint3d& center, double radius, double startAngle, double endAngle);
    KoDbArc(const KoGePoint3d& center, const KoGeVector3d& normal, double radius, double startAngle, double endAngle);
    ~KoDbArc() override;

    KoGePoint3d center() const;
    Tarn::ErrorStatus setCenter(const KoGePoint3d& center);
    double radius() const;
    /// eDegenerateGeometry, changing nothing, for a radius of 0 or less.
    Tarn::ErrorStatus setRadius(double radius);
    double thickness() const;
    Tarn::ErrorStatus setThickness(double thickness);
    double startAngle() const;
    /// Stored brought into [0, 2π); an infinite angle gives 0.
    Tarn::ErrorStatus setStartAngle(double angle);
    double endAngle() const;
    Tarn::ErrorStatus setEndAngle(double angle);
    KoGeVector3d normal() const;
    /// Keeps the world center. eDegenerateGeometry, changing nothing, when the squared length is below 1e-10.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

    // Curve protocol

    Tarn::ErrorStatus getStartParam(double& param) const override;
    Tarn::ErrorStatus getEndParam(double& param) const override;
    Tarn::ErrorStatus getStartPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getEndPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getPointAtParam(double param, KoGePoint3d& point) const override;
    /// eInvalidInput for a parameter off the arc.
    Tarn::ErrorStatus getParamAtPoint(const KoGePoint3d& point, double& param) const override;
    /// (param − start parameter) × radius, for any parameter.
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
    /// eInvalidInput when the direction lies in the plane.
    Tarn::ErrorStatus getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                        KoDbCurve*& projectedCurve) const override;
    /// A concentric arc of radius + offsetDist; eInvalidInput when that is below 1e-10.
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;
    /// Pieces between the points in the order given; eInvalidInput for none or a point off the arc (pieces made
    /// before stay in the array).
    Tarn::ErrorStatus getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const override;
    Tarn::ErrorStatus getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const override;
    /// eInvalidInput for a point off the circle or on the arc already.
    Tarn::ErrorStatus extend(bool extendStart, const KoGePoint3d& toPoint) override;
    /// A parameter before the start moves the start, any other off the arc the end; eInvalidInput on the arc.
    Tarn::ErrorStatus extend(double newParam) override;
    /// The area between the arc and its chord.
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

    /// Start, middle, end and center, then start, middle and end raised by the thickness.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// The arc through the moved start, middle and end; eInvalidInput for an empty list or collinear points.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// Start, middle, end and center grips and the three arrows beside start, middle and end, placed clear of their
    /// base grips as the view shows them; with a thickness their raised copies.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// The point grips make the arc through the three moved points; an end arrow turns its end about the center,
    /// the middle arrow sets the radius. eInvalidInput for an empty list or collinear points.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// 1: the grips' application data go.
    void gripStatus(std::int32_t status) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// End, middle, center, quadrant, perpendicular, tangent and nearest snaps; other modes add nothing.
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
    explicit KoDbArc(KoDbImpArc* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpArc* arcImp() const;
};

#pragma once

#include <kodb/entities/curves/curve.h>

class KoDbImpEllipse;

namespace kodb::platform {
struct Guid;
}

/// A full ellipse or an elliptical arc in 3D: center, unit normal, major axis (its length the major radius), the
/// ratio of minor to major radius in (0, 1], and a start and an end parameter.
///
/// A point at parameter t is center + cos t · majorAxis + sin t · minorAxis, with the minor axis normal ×
/// majorAxis scaled by the ratio. The angles of get, set, startAngle and endAngle are polar angles in the plane,
/// measured from the major axis; everything stored is a parameter. The span end − start lies in (0, 2π]; a span
/// of at least 2π − 1e-7 is a full ellipse. A new ellipse holds no curve (isNull) until set succeeds.
class KODB_API KoDbEllipse : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbEllipse);

public:
    KoDbEllipse();
    /// set with these values; a failure leaves the ellipse null.
    KoDbEllipse(const KoGePoint3d& center, const KoGeVector3d& unitNormal, const KoGeVector3d& majorAxis,
                double radiusRatio, double startAngle = 0.0, double endAngle = 6.28318530717958647692);
    ~KoDbEllipse() override;

    /// The values of a null ellipse are those of the unit circle about the origin in the XY plane; its normal is
    /// the zero vector.
    KoGePoint3d center() const;
    KoGeVector3d normal() const;
    KoGeVector3d majorAxis() const;
    KoGeVector3d minorAxis() const;
    double radiusRatio() const;
    double startAngle() const;
    double endAngle() const;
    bool isNull() const;

    /// eDegenerateGeometry for a null ellipse or a ratio in (−1e-7, 1e-7); eInvalidInput for a ratio of −1e-7 or
    /// less or above 1.0000001. A ratio just above 1 is stored as 1.
    Tarn::ErrorStatus setRadiusRatio(double ratio);
    /// eDegenerateGeometry when null.
    Tarn::ErrorStatus setCenter(const KoGePoint3d& center);
    /// The angle as a parameter; eDegenerateGeometry when null or when the two ends would meet (within 1e-7).
    Tarn::ErrorStatus setStartAngle(double angle);
    Tarn::ErrorStatus setEndAngle(double angle);
    Tarn::ErrorStatus setStartParam(double param);
    Tarn::ErrorStatus setEndParam(double param);
    /// Conversions between the polar angle and the parameter. paramAtAngle normalises its answer to lie within a
    /// turn from the start parameter.
    double paramAtAngle(double angle) const;
    double angleAtParam(double param) const;

    /// eDegenerateGeometry when null.
    Tarn::ErrorStatus get(KoGePoint3d& center, KoGeVector3d& unitNormal, KoGeVector3d& majorAxis, double& radiusRatio,
                          double& startAngle, double& endAngle) const;
    /// eGeneralModelingFailure, changing nothing, for a ratio outside [1e-6, 1.0000001], a normal or axis of no
    /// length or a major axis not in the plane of the normal. Equal angles give a full ellipse.
    Tarn::ErrorStatus set(const KoGePoint3d& center, const KoGeVector3d& unitNormal, const KoGeVector3d& majorAxis,
                          double radiusRatio, double startAngle = 0.0, double endAngle = 6.28318530717958647692);
    /// The stored form: parameters instead of angles. The end is raised by whole turns past the start and cut
    /// to a turn; eGeneralModelingFailure, changing nothing, for start and end within 1e-7, non-finite values or
    /// a degenerate definition.
    Tarn::ErrorStatus getParameters(KoGePoint3d& center, KoGeVector3d& unitNormal, KoGeVector3d& majorAxis,
                                    double& radiusRatio, double& startParam, double& endParam) const;
    Tarn::ErrorStatus setParameters(const KoGePoint3d& center, const KoGeVector3d& unitNormal,
                                    const KoGeVector3d& majorAxis, double radiusRatio, double startParam,
                                    double endParam);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

    // Curve protocol

    bool isClosed() const override;
    bool isPeriodic() const override;
    Tarn::ErrorStatus getStartParam(double& param) const override;
    Tarn::ErrorStatus getEndParam(double& param) const override;
    Tarn::ErrorStatus getStartPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getEndPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getPointAtParam(double param, KoGePoint3d& point) const override;
    /// eInvalidInput for a point off the ellipse.
    Tarn::ErrorStatus getParamAtPoint(const KoGePoint3d& point, double& param) const override;
    Tarn::ErrorStatus getDistAtParam(double param, double& dist) const override;
    Tarn::ErrorStatus getParamAtDist(double dist, double& param) const override;
    Tarn::ErrorStatus getDistAtPoint(const KoGePoint3d& point, double& dist) const override;
    Tarn::ErrorStatus getPointAtDist(double dist, KoGePoint3d& point) const override;
    Tarn::ErrorStatus getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getFirstDeriv(double param, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const override;
    Tarn::ErrorStatus getSecondDeriv(double param, KoGeVector3d& deriv) const override;
    /// With extend, the closest point of the full ellipse.
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                        KoGePoint3d& pointOnCurve, bool extend = false) const override;
    Tarn::ErrorStatus getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                        bool extend = false) const override;
    /// A line when the ellipse is seen edge-on, else an ellipse; eGeneralModelingFailure when the direction lies
    /// in the plane.
    Tarn::ErrorStatus getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const override;
    Tarn::ErrorStatus getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                        KoDbCurve*& projectedCurve) const override;
    /// eNotImplementedYet.
    Tarn::ErrorStatus getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                      KoDbVoidPtrArray& offsetCurves) const override;
    /// Elliptical arcs between consecutive points (a closed ellipse also from the last back to the first).
    Tarn::ErrorStatus getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const override;
    Tarn::ErrorStatus getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const override;
    /// eGeneralModelingFailure for a full ellipse or a parameter more than a turn from the start. The start is
    /// extended backwards to the parameter less a turn, the end forwards to it.
    Tarn::ErrorStatus extend(double newParam) override;
    Tarn::ErrorStatus extend(bool extendStart, const KoGePoint3d& toPoint) override;
    /// The area between the curve and the chord of its ends.
    Tarn::ErrorStatus getArea(double& area) const override;

    // Entity protocol

    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// Any affine transform, a non-uniform scaling included, gives an ellipse again.
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;

    /// A full ellipse: the center and the four quadrants at parameters 0, π, π/2, 3π/2; an arc: the center,
    /// start, middle and end.
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// The center grip, or more than one grip, moves the ellipse. A single quadrant grip of a full ellipse sets
    /// the major (1, 2) or minor (3, 4) radius; a curve grip of an arc refits the arc through the moved points.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    /// The center of a full ellipse, or both ends of an arc, translate; one end of an arc stretches its chord.
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// Center and quadrant snaps; a full ellipse refuses the end and midpoint snaps with eInvalidInput; the
    /// others through the curve.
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
    explicit KoDbEllipse(KoDbImpEllipse* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpEllipse* ellipseImp() const;
};

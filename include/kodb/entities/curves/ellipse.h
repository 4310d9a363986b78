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
///
/// What it adds to the promises of the curve protocol and the entity:
/// - `getParamAtPoint`: eInvalidInput for a point off the ellipse; eGeneralModelingFailure for a point more than about
/// 1e-6 off it when the solid modeler holds the curve.
/// - `getClosestPointTo`: With extend, the closest point of the full ellipse.
/// - `getOrthoProjectedCurve`: A line when the ellipse is seen edge-on, else an ellipse; eGeneralModelingFailure when
/// the direction lies in the plane.
/// - `getSplitCurves`: Elliptical arcs between consecutive points (a closed ellipse also from the last back to the
/// first).
/// - `extend`: eGeneralModelingFailure for a full ellipse or a parameter more than a turn from the start. The start is
/// extended backwards to the parameter less a turn, the end forwards to it.
/// - `getArea`: The area between the curve and the chord of its ends.
/// - `getTransformedCopy`: Any affine transform, a non-uniform scaling included, gives an ellipse again.
/// - `getGripPoints`: A full ellipse: the center and the four quadrants at parameters 0, π, π/2, 3π/2; an arc: the
/// center, start, middle and end.
/// - `moveGripPointsAt`: The center grip, or more than one grip, moves the ellipse. A single quadrant grip of a full
/// ellipse sets the major (1, 2) or minor (3, 4) radius; a curve grip of an arc refits the arc through the moved
/// points.
/// - `moveStretchPointsAt`: The center of a full ellipse, or both ends of an arc, translate; one end of an arc
/// stretches its chord.
/// - `getOsnapPoints`: Center and quadrant snaps; a full ellipse refuses the end and midpoint snaps with eInvalidInput;
/// the others through the curve. eOutOfMemory, with the list as it came, when a snap finds no room.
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
    /// eDegenerateGeometry when null; eGeneralModelingFailure, changing nothing, for a centre that a drawing file
    /// cannot hold (a coordinate that is not finite, subnormal, or beyond 1e100 in size).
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
    /// length, a major axis not in the plane of the normal, or a value that a drawing file cannot hold (as for
    /// setParameters). Equal angles give a full ellipse.
    Tarn::ErrorStatus set(const KoGePoint3d& center, const KoGeVector3d& unitNormal, const KoGeVector3d& majorAxis,
                          double radiusRatio, double startAngle = 0.0, double endAngle = 6.28318530717958647692);
    /// The stored form: parameters instead of angles. The end is raised by whole turns past the start and cut
    /// to a turn; eGeneralModelingFailure, changing nothing, for start and end within 1e-7, a value that a drawing
    /// file cannot hold (not finite, subnormal, or beyond 1e100 in size) or a degenerate definition.
    Tarn::ErrorStatus getParameters(KoGePoint3d& center, KoGeVector3d& unitNormal, KoGeVector3d& majorAxis,
                                    double& radiusRatio, double& startParam, double& endParam) const;
    Tarn::ErrorStatus setParameters(const KoGePoint3d& center, const KoGeVector3d& unitNormal,
                                    const KoGeVector3d& majorAxis, double radiusRatio, double startParam,
                                    double endParam);

#include <kodb/entities/curves/curve_overrides.inc>

    // Curve protocol

    bool isClosed() const override;
    bool isPeriodic() const override;
    /// The spline of the same curve, held as the ellipse's curve is: by the solid modeler when it holds this one's.
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;
    /// The curves at the distance in the ellipse's plane, outwards for a positive one; eInvalidOffset when none
    /// results.
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    /// eNotImplementedYet.
    Tarn::ErrorStatus getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                      KoDbVoidPtrArray& offsetCurves) const override;

    // Entity protocol

    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// A full ellipse's five grips as grip data; eNotImplementedYet for an arc, whose caller takes the grip points.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// The center grip moves the ellipse; a quadrant grip sets the major (1, 2) or minor (3, 4) radius from the
    /// drag. eInvalidInput for an empty list, eNotImplementedYet for an arc.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// Status 1 lets go of the application data of the grips handed out.
    void gripStatus(std::int32_t status) override;
    /// An ellipse that the solid modeler holds takes the colour or material for its body (a colour that the body
    /// carries goes); one of the geometry library as every entity does.
    Tarn::ErrorStatus setColorIndex(std::uint16_t colorIndex, bool doSubents = true) override;
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true) override;
    /// The curve of the ellipse's one edge (index 1) as a new ellipse while the solid modeler holds it; null
    /// otherwise.
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;

protected:
    explicit KoDbEllipse(KoDbImpEllipse* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;

private:
    KoDbImpEllipse* ellipseImp() const;
    Tarn::ErrorStatus moveArcGrips(const KoArray<std::int32_t>& grips, const KoGeVector3d& offset,
                                   KoGePoint3dArray& points);
};

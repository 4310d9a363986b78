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
///
/// What it adds to the promises of the curve protocol and the entity:
/// - `getParamAtPoint`: eInvalidInput for a parameter off the arc.
/// - `getDistAtParam`: (param − start parameter) × radius, for any parameter.
/// - `getProjectedCurve`: eInvalidInput when the direction lies in the plane.
/// - `getSplitCurves`: Pieces between the points in the order given; eInvalidInput for none or a point off the arc
/// (pieces made before stay in the array).
/// - `extend(extendStart, toPoint)`: eInvalidInput for a point off the circle or on the arc already.
/// - `extend(newParam)`: A parameter before the start moves the start, any other off the arc the end; eInvalidInput on
/// the arc.
/// - `getArea`: The area between the arc and its chord.
/// - `getPlane`: Planarity kPlanar, the plane through the center with the normal.
/// - `transformBy`: eCannotScaleNonUniformly, changing nothing, for a transform that is not a uniform scaling.
/// - `getGripPoints`: Start, middle, end and center, then start, middle and end raised by the thickness.
/// - `moveGripPointsAt`: The arc through the moved start, middle and end; eInvalidInput for an empty list or collinear
/// points.
/// - `getOsnapPoints`: End, middle, center, quadrant, perpendicular, tangent and nearest snaps; other modes add
/// nothing. eOutOfMemory, with the list as it came, when a snap finds no room.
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

#include <kodb/entities/curves/curve_overrides.inc>

    // Curve protocol

    /// A concentric arc of radius + offsetDist; eInvalidInput when that is below 1e-10.
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;

    // Entity protocol

    void getEcs(KoGeMatrix3d& ecs) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;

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

    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;

    double drawnThickness() const override;
    /// Only with a thickness above 0, and when the entity casts shadows at all.
    bool castShadows() const override;
    bool receiveShadows() const override;

protected:
    explicit KoDbArc(KoDbImpArc* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpArc* arcImp() const;
};

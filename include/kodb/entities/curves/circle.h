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
///
/// What it adds to the promises of the curve protocol and the entity:
/// - `getParamAtPoint`: eInvalidInput for a point off the circle.
/// - `getDistAtParam`: param × radius, without wrapping.
/// - `getParamAtDist`: eInvalidInput for a radius below 1e-10; the parameter is wrapped.
/// - `getProjectedCurve`: eInvalidInput when the direction lies in the plane.
/// - `getSplitCurves(points)`: Arcs between consecutive points and from the last back to the first; eInvalidInput for
/// fewer than two points or a point off the circle.
/// - `getSplitCurves(params)`: Arcs between consecutive parameters and from the last back to the first; eInvalidInput
/// for none.
/// - `extend`: eNotApplicable.
/// - `getArea`: π r².
/// - `getPlane`: Planarity kPlanar, the plane through the center with the normal.
/// - `transformBy`: eCannotScaleNonUniformly, changing nothing, for a transform that is not a uniform scaling.
/// - `getGripPoints`: The center and the four quadrants (none for radius 0), then the same raised by the thickness.
/// - `moveGripPointsAt`: Index 0 (mod 5) moves the center, 1 to 4 change the radius; eInvalidInput for an empty list.
/// - `getOsnapPoints`: Center, quadrant, perpendicular, tangent and nearest snaps; other modes add nothing.
/// eOutOfMemory, with the list as it came, when a snap finds no room.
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

#include <kodb/entities/curves/curve_overrides.inc>

    // Curve protocol

    bool isClosed() const override;
    bool isPeriodic() const override;
    /// A concentric circle of radius + offsetDist; eInvalidInput when that is below 1e-10.
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    /// eNotImplementedYet.
    Tarn::ErrorStatus getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                      KoDbVoidPtrArray& offsetCurves) const override;
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;

    // Entity protocol

    void getEcs(KoGeMatrix3d& ecs) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// eNotApplicable.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;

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

    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;

    double drawnThickness() const override;
    /// Only with a thickness above 0, and when the entity casts shadows at all.
    bool castShadows() const override;
    bool receiveShadows() const override;

protected:
    explicit KoDbCircle(KoDbImpCircle* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpCircle* circleImp() const;
};

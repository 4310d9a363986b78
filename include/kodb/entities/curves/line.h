#pragma once

#include <kodb/entities/curves/curve.h>

class KoDbImpLine;
class KoGeFastTransform;

namespace kodb::platform {
struct Guid;
}

/// A straight segment from a start point to an end point in world coordinates, with a thickness (the segment is
/// extruded by that length along its normal) and a normal (+Z unless set).
///
/// The parameter is the distance from the start point: the start is 0 and the end the length, so parameter and
/// distance are the same number. A line of zero length is a valid state; the operations that need a direction
/// refuse it with eDegenerateGeometry or eInvalidInput.
///
/// Offsets: getOffsetCurves puts a positive distance to the left of the line seen from the current Z axis,
/// getOffsetCurvesGivenPlaneNormal to the right seen from the tip of the normal. extend(double) reads its
/// parameter on the scale start 0, end 1, not on the distance scale of the other operations.
///
/// What it adds to the promises of the curve protocol and the entity:
/// - `getPointAtParam`: eInvalidInput outside 0 to the length, eDegenerateGeometry for a line of zero length.
/// - `getParamAtPoint`: eInvalidInput for a point off the segment (param is still set), eDegenerateGeometry for zero
/// length.
/// - `getProjectedCurve`: eInvalidInput when the direction lies in the plane.
/// - `getSplitCurves`: Pieces between the points in the order given (points equal to the one before are skipped).
/// eInvalidInput for an empty list or a point off the segment, before any piece is made.
/// - `extend(extendStart, toPoint)`: eInvalidInput unless the point lies on the extended line beyond the chosen end.
/// - `extend(newParam)`: The point at newParam (start 0, end 1) replaces the end when newParam > 0 and the start
/// otherwise.
/// - `getArea`: 0.
/// - `getPlane`: Planarity kLinear, the plane through the start with the normal.
/// - `transformBy`: eCannotScaleNonUniformly, changing nothing, for a transform that is not a uniform scaling.
/// - `getTransformedCopy`: Any transform: the copy keeps the side of its thickness.
/// - `getGripPoints`: Grips 0 start, 1 end, 2 midpoint, and 3 to 5 the same raised by the thickness when there is one.
/// - `moveGripPointsAt`: eInvalidInput for an empty list; each end moves at most once.
/// - `getStretchPoints`: Start and end, and both raised by the thickness when there is one.
/// - `getOsnapPoints`: End, middle, perpendicular and nearest snaps; other modes add nothing. eOutOfMemory, with the
/// list as it came, when a snap finds no room.
class KODB_API KoDbLine : public KoDbCurve
{
    KORX_DECLARE_MEMBERS(KoDbLine);

public:
    KoDbLine();
    KoDbLine(const KoGePoint3d& start, const KoGePoint3d& end);
    ~KoDbLine() override;

    KoGePoint3d startPoint() const;
    Tarn::ErrorStatus setStartPoint(const KoGePoint3d& point);
    KoGePoint3d endPoint() const;
    Tarn::ErrorStatus setEndPoint(const KoGePoint3d& point);

    /// 0 when none is stored; a thickness of 0 (of either sign) gives its storage back.
    double thickness() const;
    Tarn::ErrorStatus setThickness(double thickness);
    /// +Z unless set; the zero vector when it was set to the zero vector.
    KoGeVector3d normal() const;
    /// Stored as a unit vector. Fails with eDegenerateGeometry, changing nothing, when the squared length is
    /// below 1e-10.
    Tarn::ErrorStatus setNormal(const KoGeVector3d& normal);

    /// Exchanges start and end; thickness and normal stay.
    Tarn::ErrorStatus reverseCurve();

#include <kodb/entities/curves/curve_overrides.inc>

    // Curve protocol

    bool isClosed() const override;
    bool isPeriodic() const override;
    /// eAmbiguousOutput for a line of zero length or one that runs along the current Z axis.
    Tarn::ErrorStatus getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const override;
    /// eInvalidInput for a zero normal or one that is not perpendicular to the line.
    Tarn::ErrorStatus getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                      KoDbVoidPtrArray& offsetCurves) const override;
    /// eNotApplicable.
    Tarn::ErrorStatus getSpline(KoDbSpline*& spline) const override;

    // Entity protocol

    void getEcs(KoGeMatrix3d& ecs) const override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// eNotApplicable.
    Tarn::ErrorStatus transformBy(const KoGeFastTransform& transform);
    /// eNotApplicable.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;

    /// Start, end and midpoint grips, and with a thickness their raised copies.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// Moves the grips of the line's application data: an end keeps a length or an angle typed into its grip
    /// dimensions, and a held grip keeps the other end where it is held. eInvalidInput for an empty list.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    /// 1: the grips' application data go.
    void gripStatus(std::int32_t status) override;
    /// eNotImplementedYet: snaps need the full view matrix.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeFastTransform& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;

    // Filing

    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;

    double drawnThickness() const override;
    /// Only with a thickness above 0, and when the entity casts shadows at all.
    bool castShadows() const override;
    bool receiveShadows() const override;

protected:
    explicit KoDbLine(KoDbImpLine* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;

private:
    KoDbImpLine* lineImp() const;
};

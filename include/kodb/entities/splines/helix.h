#pragma once

#include <kodb/entities/splines/spline.h>

class KoDbImpHelix;
class KoGeHelix;

/// A helix: a spline generated from an axis (a point and a direction), a start point on the base circle, a base
/// and a top radius (a conical helix when they differ), the number of turns, the height of one turn and the
/// sense of its twist. The height is turns × turn height; the constrain value says which of turns, turn height
/// and height is held when another of them changes.
///
/// A new helix holds no curve: its setters store values until createHelix generates the curve; from then on each
/// change of a defining value generates it again. The curve follows the exact helix within a chord tolerance of a
/// 32-sided polygon of its larger radius.
///
/// What it adds to the promises of the spline:
/// - `getStartPoint`: The stored start point.
/// - `getSplitCurves`: Helixes between consecutive points, each with the axis direction, twist and constrain value.
/// - `intersectWith`: No points with itself unless a projection plane is given.
/// - `transformBy`: A uniform scale scales the radii and the turn height and keeps the turns; a mirror flips the
/// twist.
/// - `getGripPoints`: Axis point, start point, top center and end point; the grip-data form gives start, end, base
/// center, top center and a bottom grip below the base.
/// - `getOsnapPoints`: Center snaps at the axis point and the top center; end snaps add the first and last control
/// points.
/// - `explode`: A spline of the same curve.
class KODB_API KoDbHelix : public KoDbSpline
{
    KORX_DECLARE_MEMBERS(KoDbHelix);

public:
    /// Which value is held when another changes.
    enum ConstrainType : std::int32_t {
        kConstrainTurnHeight = 0,
        kConstrainTurns = 1,
        kConstrainHeight = 2,
    };

    KoDbHelix();
    ~KoDbHelix() override;

    KoGePoint3d axisPoint() const;
    /// With moveStartPoint the start point moves by the same offset.
    Tarn::ErrorStatus setAxisPoint(const KoGePoint3d& point, bool moveStartPoint = true);
    KoGePoint3d startPoint() const;
    /// A point off the base plane is projected onto it.
    Tarn::ErrorStatus setStartPoint(const KoGePoint3d& point);
    KoGeVector3d axisVector() const;
    /// eInvalidInput for a vector shorter than the resolution; stored unit; does not regenerate.
    Tarn::ErrorStatus setAxisVector(const KoGeVector3d& vector);
    double height() const;
    /// A negative height turns the axis round; eInvalidInput when the turns would pass 500.
    Tarn::ErrorStatus setHeight(double height);
    double baseRadius() const;
    /// eInvalidInput below 0; a failed regeneration puts the old start point back.
    Tarn::ErrorStatus setBaseRadius(double radius);
    double topRadius() const;
    /// eInvalidInput below 0; a failed regeneration puts the old radius back.
    Tarn::ErrorStatus setTopRadius(double radius);
    double turns() const;
    /// eInvalidInput below 0 or above 500.
    Tarn::ErrorStatus setTurns(double turns);
    double turnHeight() const;
    /// eInvalidInput below 0, or when the turns would pass 500.
    Tarn::ErrorStatus setTurnHeight(double height);
    std::int32_t twist() const;
    Tarn::ErrorStatus setTwist(std::int32_t twist);
    ConstrainType constrain() const;
    /// eInvalidInput for a value outside the three; does not regenerate.
    Tarn::ErrorStatus setConstrain(ConstrainType constrain);
    double turnSlope() const;
    double totalLength() const;

    /// Generates the curve from the defining values.
    Tarn::ErrorStatus createHelix();
    Tarn::ErrorStatus reverseCurve() override;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus getStartPoint(KoGePoint3d& point) const override;
    Tarn::ErrorStatus getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const override;
    Tarn::ErrorStatus getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    void gripStatus(std::int32_t status) override;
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
    KoDbImpHelix* helixImp() const;
};

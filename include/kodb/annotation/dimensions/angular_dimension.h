#pragma once

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/platform/export.h>

class KoDbImp3PointAngularDimension;
class KoDbImp2LineAngularDimension;

namespace kodb::platform {
struct Guid;
}

/// The angle at a vertex between the directions to two points. The vertex and the two points are the dimension's
/// own; the point that places the dimension arc lives in the per-scale data.
class KODB_API KoDb3PointAngularDimension : public KoDbDimension
{
    KORX_DECLARE_MEMBERS(KoDb3PointAngularDimension);

public:
    KoDb3PointAngularDimension();
    /// Sets the vertex, the two points, the arc point, the text (null for none) and the style in that order.
    KoDb3PointAngularDimension(const KoGePoint3d& centerPoint, const KoGePoint3d& xLine1Point,
                               const KoGePoint3d& xLine2Point, const KoGePoint3d& arcPoint,
                               const char16_t* dimText = nullptr, KoDbObjectId dimStyle = KoDbObjectId::kNull);
    ~KoDb3PointAngularDimension() override;

    /// The defining points, in world coordinates, kept once for every scale: a setter needs the dimension open for
    /// write, stores the point, has every scale rebuilt and answers eOk.
    KoGePoint3d centerPoint() const;
    Tarn::ErrorStatus setCenterPoint(const KoGePoint3d& point);
    KoGePoint3d xLine1Point() const;
    Tarn::ErrorStatus setXLine1Point(const KoGePoint3d& point);
    KoGePoint3d xLine2Point() const;
    Tarn::ErrorStatus setXLine2Point(const KoGePoint3d& point);
    /// A point on the dimension arc at the current scale, in world coordinates; (0,0,0) without per-scale data.
    KoGePoint3d arcPoint() const;
    Tarn::ErrorStatus setArcPoint(const KoGePoint3d& point);
    /// Whether extension arcs are drawn where the dimension arc passes beyond the legs; kept in extended data.
    bool extArcOn() const;
    /// eInvalidInput when the extended data cannot be written.
    Tarn::ErrorStatus setExtArcOn(bool on);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

private:
    KoDbImp3PointAngularDimension* angularImp() const;
};

/// The angle between two lines, each given by its start and end. The arc point lives in the per-scale data, kept in
/// the dimension's plane: the accessors take and give world points, with the dimension's elevation as height.
class KODB_API KoDb2LineAngularDimension : public KoDbDimension
{
    KORX_DECLARE_MEMBERS(KoDb2LineAngularDimension);

public:
    KoDb2LineAngularDimension();
    /// Sets the four line points, the arc point, the text (null for none) and the style in that order.
    KoDb2LineAngularDimension(const KoGePoint3d& xLine1Start, const KoGePoint3d& xLine1End,
                              const KoGePoint3d& xLine2Start, const KoGePoint3d& xLine2End, const KoGePoint3d& arcPoint,
                              const char16_t* dimText = nullptr, KoDbObjectId dimStyle = KoDbObjectId::kNull);
    ~KoDb2LineAngularDimension() override;

    /// The defining points, in world coordinates, kept once for every scale: a setter needs the dimension open for
    /// write, stores the point, has every scale rebuilt and answers eOk.
    KoGePoint3d xLine1Start() const;
    Tarn::ErrorStatus setXLine1Start(const KoGePoint3d& point);
    KoGePoint3d xLine1End() const;
    Tarn::ErrorStatus setXLine1End(const KoGePoint3d& point);
    KoGePoint3d xLine2Start() const;
    Tarn::ErrorStatus setXLine2Start(const KoGePoint3d& point);
    KoGePoint3d xLine2End() const;
    Tarn::ErrorStatus setXLine2End(const KoGePoint3d& point);
    /// The stored point of the current scale lifted to the elevation, in world coordinates.
    KoGePoint3d arcPoint() const;
    /// Keeps the point's position in the dimension's plane; its height is dropped.
    Tarn::ErrorStatus setArcPoint(const KoGePoint3d& point);
    bool extArcOn() const;
    Tarn::ErrorStatus setExtArcOn(bool on);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

private:
    KoDbImp2LineAngularDimension* angularImp() const;
};

/// Where the arc point and the text of a three-point angular (or arc-length) dimension go when its first leg point,
/// second leg point and vertex (points 0 to 2; point 3 is not read) move from oldPoints to newPoints: the arc keeps
/// its distance from the vertex and its share of the angle; a text inside the angle keeps its share, one outside
/// keeps its angle from the nearer leg. World points, worked in the plane of the normal. eInvalidInput for a null
/// array.
KODB_API Tarn::ErrorStatus kodbCalculate3PointAngDimArcLocation(
    const KoGePoint3d* oldPoints, const KoGePoint3d& oldArcPoint, const KoGePoint3d& oldTextPosition,
    const KoGePoint3d* newPoints, const KoGeVector3d& normal, KoGePoint3d& newArcPoint, KoGePoint3d& newTextPosition);
/// The same for a two-line angular dimension (start and end of the first line, then of the second): the sector
/// of the two lines that holds the arc point is followed. eInvalidInput for a null array, for lines that do not
/// meet, and when no sector holds the arc point.
KODB_API Tarn::ErrorStatus kodbCalculate2LineAngDimArcLocation(const KoGePoint3d* oldPoints,
                                                               const KoGePoint3d& oldArcPoint,
                                                               const KoGePoint3d& oldTextPosition,
                                                               const KoGePoint3d* newPoints, const KoGeVector3d& normal,
                                                               KoGePoint3d& newArcPoint, KoGePoint3d& newTextPosition);

#pragma once

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/platform/export.h>

class KoDbImpAlignedDimension;
class KoDbImpRotatedDimension;

namespace kodb::platform {
struct Guid;
}

/// A linear dimension whose dimension line runs parallel to the line through the origins of its two extension
/// lines. The dimension-line point lives in the per-scale data; the extension-line origins and the obliquing
/// angle of the extension lines are the dimension's own. No setter checks its value: coincident points and any
/// obliquing angle are accepted.
class KODB_API KoDbAlignedDimension : public KoDbDimension
{
    KORX_DECLARE_MEMBERS(KoDbAlignedDimension);

public:
    KoDbAlignedDimension();
    /// Sets the points, the text (null for none) and the style in that order.
    KoDbAlignedDimension(const KoGePoint3d& xLine1Point, const KoGePoint3d& xLine2Point,
                         const KoGePoint3d& dimLinePoint, const char16_t* dimText = nullptr,
                         KoDbObjectId dimStyle = KoDbObjectId::kNull);
    ~KoDbAlignedDimension() override;

    /// The defining points, in world coordinates, kept once for every scale: a setter needs the dimension open for
    /// write, stores the point, has every scale rebuilt and answers eOk.
    KoGePoint3d xLine1Point() const;
    Tarn::ErrorStatus setXLine1Point(const KoGePoint3d& point);
    KoGePoint3d xLine2Point() const;
    Tarn::ErrorStatus setXLine2Point(const KoGePoint3d& point);
    /// A point on the dimension line at the current scale; (0,0,0) without per-scale data.
    KoGePoint3d dimLinePoint() const;
    Tarn::ErrorStatus setDimLinePoint(const KoGePoint3d& point);
    double oblique() const;
    Tarn::ErrorStatus setOblique(double oblique);
    /// Whether the dimension line carries a jog symbol, kept in extended data with its position.
    bool jogSymbolOn() const;
    /// eInvalidInput when the extended data cannot be written.
    Tarn::ErrorStatus setJogSymbolOn(bool on);
    /// (0,0,0) when no position is recorded.
    KoGePoint3d jogSymbolPosition() const;
    Tarn::ErrorStatus setJogSymbolPosition(const KoGePoint3d& position);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

protected:
    explicit KoDbAlignedDimension(KoDbImpAlignedDimension* imp);
    KoDbImpAlignedDimension* alignedImp() const;
};

/// A linear dimension whose dimension line has a fixed direction, the rotation: it measures the distance of the
/// two extension-line origins along that direction.
class KODB_API KoDbRotatedDimension : public KoDbDimension
{
    KORX_DECLARE_MEMBERS(KoDbRotatedDimension);

public:
    KoDbRotatedDimension();
    /// Sets the rotation, the points, the text (null for none) and the style in that order.
    KoDbRotatedDimension(double rotation, const KoGePoint3d& xLine1Point, const KoGePoint3d& xLine2Point,
                         const KoGePoint3d& dimLinePoint, const char16_t* dimText = nullptr,
                         KoDbObjectId dimStyle = KoDbObjectId::kNull);
    ~KoDbRotatedDimension() override;

    /// The defining points, in world coordinates, kept once for every scale: a setter needs the dimension open for
    /// write, stores the point, has every scale rebuilt and answers eOk.
    KoGePoint3d xLine1Point() const;
    Tarn::ErrorStatus setXLine1Point(const KoGePoint3d& point);
    KoGePoint3d xLine2Point() const;
    Tarn::ErrorStatus setXLine2Point(const KoGePoint3d& point);
    /// A point on the dimension line at the current scale; (0,0,0) without per-scale data, which the setter then
    /// leaves as they are. eOk.
    KoGePoint3d dimLinePoint() const;
    Tarn::ErrorStatus setDimLinePoint(const KoGePoint3d& point);
    /// The angle of the extension lines, in radians; the setter has every scale rebuilt and answers eOk.
    double oblique() const;
    Tarn::ErrorStatus setOblique(double oblique);
    /// Whether the dimension line carries a jog symbol, kept in extended data with its position.
    bool jogSymbolOn() const;
    /// eInvalidInput when the extended data cannot be written.
    Tarn::ErrorStatus setJogSymbolOn(bool on);
    /// (0,0,0) when no position is recorded.
    KoGePoint3d jogSymbolPosition() const;
    Tarn::ErrorStatus setJogSymbolPosition(const KoGePoint3d& position);
    /// The direction of the dimension line in the plane, in radians.
    double rotation() const;
    /// Stored reduced to 0 up to 2π.
    Tarn::ErrorStatus setRotation(double rotation);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

private:
    KoDbImpRotatedDimension* rotatedImp() const;
};

#pragma once

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/platform/export.h>

class KoDbImpOrdinateDimension;

namespace kodb::platform {
struct Guid;
}

/// The X or the Y distance of a feature from a datum origin, written at the end of a leader. The feature's point is
/// the dimension's own; the origin and the leader's end live in the per-scale data, so that each annotation scale
/// may place the leader apart. A new ordinate dimension measures along the X axis.
class KODB_API KoDbOrdinateDimension : public KoDbDimension
{
    KORX_DECLARE_MEMBERS(KoDbOrdinateDimension);

public:
    KoDbOrdinateDimension();
    /// Measures along X when useXAxis is not 0, else along Y; sets the feature's point, the leader's end, the text
    /// (null for none) and the style in that order, leaving the origin at (0,0,0).
    KoDbOrdinateDimension(int useXAxis, const KoGePoint3d& definingPoint, const KoGePoint3d& leaderEndPoint,
                          const char16_t* dimText = nullptr, KoDbObjectId dimStyle = KoDbObjectId::kNull);
    ~KoDbOrdinateDimension() override;

    /// 1 when the X distance is measured, else 0; isUsingYAxis answers the other.
    int isUsingXAxis() const;
    int isUsingYAxis() const;
    Tarn::ErrorStatus useXAxis();
    Tarn::ErrorStatus useYAxis();
    /// The feature that is measured.
    KoGePoint3d definingPoint() const;
    Tarn::ErrorStatus setDefiningPoint(const KoGePoint3d& point);
    /// The datum origin at the current scale; (0,0,0) without per-scale data.
    KoGePoint3d origin() const;
    Tarn::ErrorStatus setOrigin(const KoGePoint3d& point);
    /// The end of the leader, where the text sits, at the current scale.
    KoGePoint3d leaderEndPoint() const;
    Tarn::ErrorStatus setLeaderEndPoint(const KoGePoint3d& point);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

private:
    KoDbImpOrdinateDimension* ordinateImp() const;
};

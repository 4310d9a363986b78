#pragma once

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/platform/export.h>

class KoDbImpArcDimension;

namespace kodb::platform {
struct Guid;
}

/// The length along an arc between its two ends, or along a part of it. The centre, the ends, the measured part and
/// the leader are the dimension's own; the point that places the dimension arc lives in the per-scale data.
class KODB_API KoDbArcDimension : public KoDbDimension
{
    KORX_DECLARE_MEMBERS(KoDbArcDimension);

public:
    KoDbArcDimension();
    /// Sets the centre, the ends, the arc point, the text (null for none) and the style; the whole arc is measured,
    /// with no leader, whose points start at the two ends.
    KoDbArcDimension(const KoGePoint3d& centerPoint, const KoGePoint3d& xLine1Point, const KoGePoint3d& xLine2Point,
                     const KoGePoint3d& arcPoint, const char16_t* dimText = nullptr,
                     KoDbObjectId dimStyle = KoDbObjectId::kNull);
    ~KoDbArcDimension() override;

    /// A format before 2007 has no such dimension: it is saved as a reference at the origin to a new anonymous
    /// dimension block of its exploded entities, and the reference takes over its extended data when exchangeXData
    /// is set. Null, saving the dimension as it is, for newer formats or when it explodes to nothing or fails.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    /// The defining points, in world coordinates, kept once for every scale: a setter needs the dimension open for
    /// write, stores the point, has every scale rebuilt and answers eOk.
    KoGePoint3d centerPoint() const;
    Tarn::ErrorStatus setCenterPoint(const KoGePoint3d& point);
    KoGePoint3d xLine1Point() const;
    Tarn::ErrorStatus setXLine1Point(const KoGePoint3d& point);
    KoGePoint3d xLine2Point() const;
    Tarn::ErrorStatus setXLine2Point(const KoGePoint3d& point);
    /// A point on the dimension arc at the current scale; (0,0,0) without per-scale data.
    KoGePoint3d arcPoint() const;
    Tarn::ErrorStatus setArcPoint(const KoGePoint3d& point);
    /// Whether only the part between the two parameters is measured.
    bool isPartial() const;
    Tarn::ErrorStatus setIsPartial(const bool& partial);
    double arcStartParam() const;
    Tarn::ErrorStatus setArcStartParam(const double& param);
    double arcEndParam() const;
    Tarn::ErrorStatus setArcEndParam(const double& param);
    /// Whether a leader runs from the text to the arc, through its two points.
    bool hasLeader() const;
    Tarn::ErrorStatus setHasLeader(const bool& leader);
    KoGePoint3d leader1Point() const;
    Tarn::ErrorStatus setLeader1Point(const KoGePoint3d& point);
    KoGePoint3d leader2Point() const;
    Tarn::ErrorStatus setLeader2Point(const KoGePoint3d& point);
    /// Where the arc-length symbol goes, the effective DIMARCSYM: 0 before the text, 1 above it, 2 nowhere.
    int arcSymbolType() const;
    /// eInvalidInput, changing nothing, for a value other than 0, 1 or 2.
    Tarn::ErrorStatus setArcSymbolType(int type);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

private:
    KoDbImpArcDimension* arcImp() const;
};

#pragma once

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/platform/export.h>

class KoDbImpRadialDimension;
class KoDbImpDiametricDimension;
class KoDbImpRadialDimensionLarge;

namespace kodb::platform {
struct Guid;
}

/// The radius of a circle or an arc: from the centre, the dimension's own, to the chord point on the curve, which
/// lives in the per-scale data. The extension-arc angles, kept in extended data, span the arc that is drawn when the
/// chord point lies off the measured arc.
class KODB_API KoDbRadialDimension : public KoDbDimension
{
    KORX_DECLARE_MEMBERS(KoDbRadialDimension);

public:
    KoDbRadialDimension();
    /// Sets the centre, the chord point, the leader length, the text (null for none) and the style in that order.
    KoDbRadialDimension(const KoGePoint3d& center, const KoGePoint3d& chordPoint, double leaderLength,
                        const char16_t* dimText = nullptr, KoDbObjectId dimStyle = KoDbObjectId::kNull);
    ~KoDbRadialDimension() override;

    /// The centre of the measured circle, in world coordinates and the same at every scale: the setter needs the
    /// dimension open for write, has every scale rebuilt and answers eOk.
    KoGePoint3d center() const;
    Tarn::ErrorStatus setCenter(const KoGePoint3d& point);
    /// At the current scale; (0,0,0) without per-scale data.
    KoGePoint3d chordPoint() const;
    Tarn::ErrorStatus setChordPoint(const KoGePoint3d& point);
    /// The length of the leader beyond the chord point; any value is accepted.
    double leaderLength() const;
    Tarn::ErrorStatus setLeaderLength(double length);
    /// 0 when no extension arc is recorded.
    double extArcStartAngle() const;
    double extArcEndAngle() const;
    /// Record the angle, keeping the other; eInvalidInput when the extended data cannot be written.
    Tarn::ErrorStatus setExtArcStartAngle(double angle);
    Tarn::ErrorStatus setExtArcEndAngle(double angle);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

private:
    KoDbImpRadialDimension* radialImp() const;
};

/// The diameter of a circle or an arc, between two opposite points of the curve; both live in the per-scale data.
class KODB_API KoDbDiametricDimension : public KoDbDimension
{
    KORX_DECLARE_MEMBERS(KoDbDiametricDimension);

public:
    KoDbDiametricDimension();
    /// Sets the two chord points, the leader length, the text (null for none) and the style in that order.
    KoDbDiametricDimension(const KoGePoint3d& chordPoint, const KoGePoint3d& farChordPoint, double leaderLength,
                           const char16_t* dimText = nullptr, KoDbObjectId dimStyle = KoDbObjectId::kNull);
    ~KoDbDiametricDimension() override;

    /// The point on the text's side, at the current scale.
    KoGePoint3d chordPoint() const;
    Tarn::ErrorStatus setChordPoint(const KoGePoint3d& point);
    /// The opposite point, at the current scale.
    KoGePoint3d farChordPoint() const;
    Tarn::ErrorStatus setFarChordPoint(const KoGePoint3d& point);
    double leaderLength() const;
    Tarn::ErrorStatus setLeaderLength(double length);
    double extArcStartAngle() const;
    double extArcEndAngle() const;
    Tarn::ErrorStatus setExtArcStartAngle(double angle);
    Tarn::ErrorStatus setExtArcEndAngle(double angle);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

private:
    KoDbImpDiametricDimension* diametricImp() const;
};

/// The radius of an arc whose centre lies far away: the dimension line starts at a displayed centre near the arc,
/// bends at a jog and ends at the chord point. The true centre is the dimension's own; the chord point, the
/// displayed centre and the jog point live in the per-scale data; the jog angle is the dimension's DIMJOGANG.
class KODB_API KoDbRadialDimensionLarge : public KoDbDimension
{
    KORX_DECLARE_MEMBERS(KoDbRadialDimensionLarge);

public:
    KoDbRadialDimensionLarge();
    /// Sets the centre, the chord point, the displayed centre, the jog point, the jog angle (as setJogAngle), the
    /// text (null for none) and the style in that order.
    KoDbRadialDimensionLarge(const KoGePoint3d& center, const KoGePoint3d& chordPoint,
                             const KoGePoint3d& overrideCenter, const KoGePoint3d& jogPoint, double jogAngle,
                             const char16_t* dimText = nullptr, KoDbObjectId dimStyle = KoDbObjectId::kNull);
    ~KoDbRadialDimensionLarge() override;

    /// A format before 2007 has no such dimension: it is saved as a reference at the origin to a new anonymous
    /// dimension block of its exploded entities, and the reference takes over its extended data when exchangeXData
    /// is set. Null, saving the dimension as it is, for newer formats or when it explodes to nothing or fails.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;

    /// The centre of the measured circle, in world coordinates and the same at every scale: the setter needs the
    /// dimension open for write, has every scale rebuilt and answers eOk.
    KoGePoint3d center() const;
    Tarn::ErrorStatus setCenter(const KoGePoint3d& point);
    /// The point on the circle at the current scale; (0,0,0) without per-scale data, which the setter then leaves
    /// as they are. eOk.
    KoGePoint3d chordPoint() const;
    Tarn::ErrorStatus setChordPoint(const KoGePoint3d& point);
    /// Where the jogged dimension line starts, at the current scale.
    KoGePoint3d overrideCenter() const;
    Tarn::ErrorStatus setOverrideCenter(const KoGePoint3d& point);
    /// The middle of the jog, at the current scale.
    KoGePoint3d jogPoint() const;
    Tarn::ErrorStatus setJogPoint(const KoGePoint3d& point);
    /// The effective DIMJOGANG.
    double jogAngle() const;
    /// Angles outside 5 to 90 degrees are ignored (still eOk).
    Tarn::ErrorStatus setJogAngle(double angle);
    double extArcStartAngle() const;
    double extArcEndAngle() const;
    Tarn::ErrorStatus setExtArcStartAngle(double angle);
    Tarn::ErrorStatus setExtArcEndAngle(double angle);

    // Edits that move one point of the current scale and keep the jog valid; a move that would break it is undone.

    /// Moves the text; the chord point and the jog follow it around the centre.
    Tarn::ErrorStatus setTextPositionPP(const KoGePoint3d& position);
    /// Slides the jog point along the jog's line, between its ends.
    Tarn::ErrorStatus setJogPointPP(const KoGePoint3d& point);
    /// Moves the displayed centre; the jog point goes to the middle and the text follows.
    Tarn::ErrorStatus setOverrideCenterPP(const KoGePoint3d& point);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

private:
    KoDbImpRadialDimensionLarge* largeImp() const;
};

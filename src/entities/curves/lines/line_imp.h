#pragma once

#include <kodb/database/entities/grip_data.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/point3d.h>

#include "database/entities/entity_imp.h"
#include "entities/curves/curve/grip_geometry.h"
#include "entities/curves/curve/simple_entity_values.h"

#include <memory>
#include <vector>

class KoGeLineSeg3d;

/// What a line attaches to each grip it hands out: which grip it is (0 start, 1 end, 2 midpoint), a length and an
/// angle typed into its grip dimensions, the ends before the current move, and the point at which the
/// associative framework holds the grip.
class KoGripLineAppData : public KoGripAppData
{
public:
    explicit KoGripLineAppData(std::int32_t index) : KoGripAppData(index) {}

    /// Clearing a flag keeps the value.
    void setFixedLength(bool fixed, double length)
    {
        mHasLength = fixed;
        if (fixed)
            mLength = length;
    }
    void setFixedAngle(bool fixed, double angle)
    {
        mHasAngle = fixed;
        if (fixed)
            mAngle = angle;
    }
    /// Neither length nor angle is fixed any more, and both are 0.
    void clearFixed()
    {
        mHasLength = mHasAngle = false;
        mLength = mAngle = 0.0;
    }
    bool hasFixedLength() const { return mHasLength; }
    bool hasFixedAngle() const { return mHasAngle; }
    double fixedAngle() const { return mAngle; }
    /// The typed length and angle as what a dragged end keeps from the other end.
    kodb::PointConstraint pointConstraint() const { return {mHasLength, mHasAngle, mLength, mAngle}; }
    /// Whether the grip is held, and where.
    bool constrained(KoGePoint3d& point) const
    {
        if (mConstrained)
            point = mConstrainedPoint;
        return mConstrained;
    }
    void setConstrained(bool constrained, const KoGePoint3d& point)
    {
        mConstrained = constrained;
        mConstrainedPoint = point;
    }

    KoGePoint3d originalStart;
    KoGePoint3d originalEnd;

private:
    bool mHasLength = false;
    bool mHasAngle = false;
    double mLength = 0.0;
    double mAngle = 0.0;
    bool mConstrained = false;
    KoGePoint3d mConstrainedPoint;
};

/// The application data of the grips a line has handed out. Most lines never hand out grips, so the list is made
/// on the first grip and let go again when the grips are done with, and lies beside the line: in the line only a
/// mark of one byte says whether it has one.
class KoGripLineAppDataList
{
public:
    using Data = std::vector<std::unique_ptr<KoGripLineAppData>>;

    KoGripLineAppDataList() = default;
    ~KoGripLineAppDataList() { clear(); }
    KoGripLineAppDataList(const KoGripLineAppDataList&) = delete;
    KoGripLineAppDataList& operator=(const KoGripLineAppDataList&) = delete;

    void clear()
    {
        if (mHeld)
            letGo();
    }
    void push_back(std::unique_ptr<KoGripLineAppData> data) { made().push_back(std::move(data)); }
    /// The last data added; only after a push_back.
    const std::unique_ptr<KoGripLineAppData>& back() const { return held()->back(); }
    template <class F>
    void forEach(F f) const
    {
        if (const Data* data = held())
            for (const auto& each : *data)
                f(*each);
    }
    std::size_t size() const
    {
        const Data* data = held();
        return data ? data->size() : 0;
    }
    bool empty() const { return size() == 0; }

private:
    Data& made();
    Data* held() const;
    void letGo() noexcept;

    bool mHeld = false;
};

/// The two callbacks that show the dimensions of a line's end grip while it is hovered and while it is dragged;
/// they are built with the dimensions.
void kodbLineHoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& lineId, double viewUnitSize,
                                 KoArray<void*>& dimensionData);
void kodbLineHotGripDimensions(KoDbGripData* grip, const KoDbObjectId& lineId, double viewUnitSize,
                               KoArray<void*>& dimensionData);

/// The fields of a line: its two points. Thickness and normal live in the entity's optional slots.
///
/// The setters here store without write enabling; the public class write-enables first.
class KoDbImpLine : public KoDbImpEntity
{
public:
    explicit KoDbImpLine(KoDbLine* line);

    KoDbLine* line() const { return static_cast<KoDbLine*>(publicEntity()); }

    /// The application data of the grips handed out, kept until the grip framework is done with them. First, so
    /// that its one byte takes the room the entity's state leaves at its end.
    mutable KoGripLineAppDataList gripAppDataList;
    KoGePoint3d start;
    KoGePoint3d end;

    KoGeVector3d normalVector() const { return kodb::storedNormal(*this); }
    void setNormalVector(const KoGeVector3d& normal) { kodb::storeSimpleNormal(*this, normal); }
    /// The normal times the thickness: the offset of the raised copy of the line.
    KoGeVector3d thicknessVector() const { return normalVector() * thickness(); }

    /// Makes the end grip's dimensions follow the line after that one grip moved; defined with the dimensions.
    void updateDynamicDimensions(const KoArray<void*>& appData) override;

    /// 1 for a line itself, 26 for an object of a class derived from it.
    std::int16_t tcode() const;

    // Filing of the line's own fields, after the entity's.
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    /// What zsfOutFields writes, into the form of the filer's writes that the entity's fields went into; defined
    /// with the line's filing, which alone uses it.
    template <class Writes>
    Tarn::ErrorStatus writeFields(const KoDbZsfFiler* filer, Writes& out) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record);

    /// A new segment of the geometry library that the caller owns; eInvalidInput (and null) for zero length.
    Tarn::ErrorStatus makeGeCurve(KoGeLineSeg3d*& segment) const;

    /// A clone of the line (common properties, thickness and normal) with other ends; null when it fails.
    KoDbLine* cloneWithEnds(const KoGePoint3d& newStart, const KoGePoint3d& newEnd) const;

private:
    template <class Writes>
    Tarn::ErrorStatus writePlainFields(Writes& out) const;
    template <class Writes>
    Tarn::ErrorStatus writeCompactFields(Writes& out) const;
    Tarn::ErrorStatus readPlainFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus readCompactFields(KoDbZsfFiler* filer);
};

// A line is made by the million: its state is the entity's and its two points.
static_assert(sizeof(KoDbImpLine) == sizeof(KoDbImpEntity) + 2 * sizeof(KoGePoint3d));

namespace kodb {

/// What the binary format writes as the geometry of a line (its ends and normal, no thickness) into a memory
/// filer; eInvalidInput for an object that is not a line.
Tarn::ErrorStatus writeLineGeometry(const KoDbObject* object, KoDbZsfFiler* filer);
/// Sets a line from start, end and normal read in that order; the filer's status, the line unchanged, when a
/// read fails.
Tarn::ErrorStatus readLineGeometry(KoDbLine* line, KoDbZsfFiler* filer);

} // namespace kodb

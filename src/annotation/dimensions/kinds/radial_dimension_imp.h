#pragma once

#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/geometry/linear/point3d.h>

#include "annotation/dimensions/dimension_imp.h"

class KoDbImpRadialDimension : public KoDbImpDimension
{
public:
    using KoDbImpDimension::KoDbImpDimension;

    KoGePoint3d center;
    double leaderLength = 0.0;

    KoDbDimensionObjectContextData* newContextData() const override;
    KoDbRadialDimensionObjectContextData* radialData() const;
    KODB_DIMENSION_KIND_FILING_OVERRIDES;
    std::int16_t dimensionType() const override { return 4; }
    void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation) override;
    void scaleLengths(double factor) override { leaderLength *= factor; }
    /// The distance of the chord point from the centre.
    Tarn::ErrorStatus computeMeasurement(double& value) const override;
    KODB_DIMENSION_KIND_GRIP_OVERRIDES;
    void listKind() const override;
    std::unique_ptr<KoDbDimLayout> createLayout() override;
};

class KoDbImpDiametricDimension : public KoDbImpDimension
{
public:
    using KoDbImpDimension::KoDbImpDimension;

    double leaderLength = 0.0;

    KoDbDimensionObjectContextData* newContextData() const override;
    KoDbDiametricDimensionObjectContextData* diametricData() const;
    KODB_DIMENSION_KIND_FILING_OVERRIDES;
    std::int16_t dimensionType() const override { return 3; }
    void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation) override;
    void scaleLengths(double factor) override { leaderLength *= factor; }
    /// The distance of the two chord points.
    Tarn::ErrorStatus computeMeasurement(double& value) const override;
    KODB_DIMENSION_KIND_GRIP_OVERRIDES;
    void listKind() const override;
    std::unique_ptr<KoDbDimLayout> createLayout() override;
};

/// The jogged radial kind adds nothing of its own: its displayed centre and jog point are per scale, its jog angle
/// is a dimension variable. The radial leader length stays 0.
class KoDbImpRadialDimensionLarge : public KoDbImpRadialDimension
{
public:
    using KoDbImpRadialDimension::KoDbImpRadialDimension;

    KoDbDimensionObjectContextData* newContextData() const override;
    KoDbRadialDimensionLargeObjectContextData* largeData() const;
    Tarn::ErrorStatus zsfOutKind(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus zsfInKind(KoDbZsfFiler* filer) override;
    std::int16_t dimensionType() const override { return 9; }
    Tarn::ErrorStatus ztxOutKind(KoDbZtxFiler* filer, const KoDbDimensionObjectContextData* data) const override;
    Tarn::ErrorStatus ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition) override;
    void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation) override;

    // The jog rules; every point is of the current scale's data.

    /// Whether the jog at the current scale is valid: eOk, else eInvalidInput.
    Tarn::ErrorStatus checkJog() const;
    double jogAngle() const;
    Tarn::ErrorStatus setTextPositionPP(const KoGePoint3d& position);
    Tarn::ErrorStatus setJogPointPP(const KoGePoint3d& point);
    Tarn::ErrorStatus setOverrideCenterPP(const KoGePoint3d& point);
    /// Moves the chord point of the grip by an offset: the chord turns about the centre, the jog and the text go
    /// with it; an edit that leaves an invalid jog is put back.
    Tarn::ErrorStatus moveJogChord(KoDbRadialDimensionLargeObjectContextData& data, const KoGeVector3d& offset);
    KODB_DIMENSION_KIND_GRIP_OVERRIDES;
    void listKind() const override;
    std::unique_ptr<KoDbDimLayout> createLayout() override;
};

#pragma once

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "annotation/dimensions/dimension_imp.h"

/// The extension-line origins and the obliquing angle of an aligned dimension; the rotated kind adds its
/// direction.
class KoDbImpAlignedDimension : public KoDbImpDimension
{
public:
    using KoDbImpDimension::KoDbImpDimension;

    KoGePoint3d xLine1Point;
    KoGePoint3d xLine2Point;
    double obliqueAngle = 0.0;

    KoDbDimensionObjectContextData* newContextData() const override;
    KoDbAlignedDimensionObjectContextData* alignedData() const;
    KODB_DIMENSION_KIND_FILING_OVERRIDES;
    std::int16_t dimensionType() const override { return 1; }
    /// The origins and every scale's dimension-line point; a mirror recomputes a nonzero obliquing angle.
    void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation) override;
    /// The direction of the extension lines that a mirror keeps, from the mapped second origin to the mapped
    /// dimension-line point, in the plane of the given normal.
    double mirroredObliqueBase(const KoGeMatrix3d& transform, const KoGeVector3d& plane) const;
    double oblique() const override { return obliqueAngle; }
    void setOblique(double angle) override { obliqueAngle = angle; }
    /// After the origins moved from outside: every scale follows them, each made the current one in its turn
    /// (see KoDbAlignedDimensionObjectContextData::updateAligned). A scale whose text was carried over is rebuilt at
    /// once, and its text then moves by what the rebuild moved the dimension-line point. The status of the last
    /// scale's update.
    Tarn::ErrorStatus updateContextPoints(const KoGePoint3d* oldPoints, const KoGePoint3d* newPoints);
    /// What the text of a scale takes of the change of its dimension-line point that a rebuild made, in the plane:
    /// all of it, but under DIMTMOVE 0 only what the point moved along the line.
    KoGeVector3d textShiftOfRebuild(const KoGeVector3d& change, const KoGePoint3d* newPoints,
                                    const KoDbDimensionObjectContextData& data) const;
    /// The distance of the origins.
    Tarn::ErrorStatus computeMeasurement(double& value) const override;
    KODB_DIMENSION_KIND_GRIP_OVERRIDES;
    bool gripsSurelyFinite(const KoDbDimensionObjectContextData* data) const override;
    void listKind() const override;
    std::unique_ptr<KoDbDimLayout> createLayout() override;
};

class KoDbImpRotatedDimension : public KoDbImpAlignedDimension
{
public:
    using KoDbImpAlignedDimension::KoDbImpAlignedDimension;

    double rotation = 0.0;

    std::int16_t dimensionType() const override { return 0; }
    void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation) override;
    Tarn::ErrorStatus ztxOutKind(KoDbZtxFiler* filer, const KoDbDimensionObjectContextData* data) const override;
    Tarn::ErrorStatus ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition) override;
    Tarn::ErrorStatus zsfOutKind(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus zsfInKind(KoDbZsfFiler* filer) override;

    /// The distance of the origins along the direction of the rotation in the plane.
    Tarn::ErrorStatus computeMeasurement(double& value) const override;
    /// The aligned kind's answer, with the rotation finite besides: its grips turn by it.
    bool gripsSurelyFinite(const KoDbDimensionObjectContextData* data) const override;
    void listKind() const override;
};

#pragma once

#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/geometry/linear/point3d.h>

#include "annotation/dimensions/dimension_imp.h"

/// The measured feature and the axis of an ordinate dimension.
class KoDbImpOrdinateDimension : public KoDbImpDimension
{
public:
    using KoDbImpDimension::KoDbImpDimension;

    /// The bit of group 70 that marks an X ordinate.
    static constexpr std::int16_t kTypeXAxis = 64;

    KoGePoint3d definingPoint;
    bool xAxis = true;

    KoDbDimensionObjectContextData* newContextData() const override;
    KoDbOrdinateDimensionObjectContextData* ordinateData() const;
    KODB_DIMENSION_KIND_FILING_OVERRIDES;
    std::int16_t dimensionType() const override { return xAxis ? 6 | kTypeXAxis : 6; }
    void takeTypeBits(std::int16_t type) override { xAxis = (type & kTypeXAxis) != 0; }
    void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation) override;
    /// The distance of the feature from the origin along the axis, in the dimension's plane.
    Tarn::ErrorStatus computeMeasurement(double& value) const override;
    std::unique_ptr<KoDbDimLayout> createLayout() override;
    KODB_DIMENSION_KIND_GRIP_OVERRIDES;
    void listKind() const override;
};

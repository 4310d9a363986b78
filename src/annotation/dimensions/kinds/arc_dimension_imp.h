#pragma once

#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/geometry/linear/point3d.h>

#include "annotation/dimensions/kinds/angular_dimension_imp.h"

class KoDbImpArcDimension : public KoDbImpArcPointDimension
{
public:
    using KoDbImpArcPointDimension::KoDbImpArcPointDimension;

    KoGePoint3d centerPoint;
    KoGePoint3d xLine1Point;
    KoGePoint3d xLine2Point;
    bool isPartial = false;
    double arcStartParam = 0.0;
    double arcEndParam = 0.0;
    bool hasLeader = false;
    KoGePoint3d leader1Point;
    KoGePoint3d leader2Point;

    KODB_DIMENSION_KIND_FILING_OVERRIDES;
    std::int16_t dimensionType() const override { return 5; }
    void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation) override;
    /// The length along the arc: of the part between the parameters when partial, else from the first end to
    /// the second on the side of the arc point.
    Tarn::ErrorStatus computeMeasurement(double& value) const override;
    KODB_DIMENSION_KIND_GRIP_OVERRIDES;
    std::unique_ptr<KoDbDimLayout> createLayout() override;
    void listKind() const override;
};

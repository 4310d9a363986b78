#pragma once

#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/geometry/linear/point3d.h>

#include "annotation/dimensions/dimension_imp.h"

/// What the angular and arc-length kinds share: their per-scale data carry the arc point.
class KoDbImpArcPointDimension : public KoDbImpDimension
{
public:
    using KoDbImpDimension::KoDbImpDimension;

    KoDbDimensionObjectContextData* newContextData() const override;
    KoDbAngularDimensionObjectContextData* angularData() const;
    /// The arc point as stored at the current scale; (0,0,0) without per-scale data.
    KoGePoint3d storedArcPoint() const;
    void storeArcPoint(const KoGePoint3d& point) const;
    /// Gives the arc point read from a drawing file to the default data, or to every scale's for files whose arc
    /// points were filed once for all scales, each without a rebuild.
    void takeFiledArcPoint(KoDbZsfFiler* filer, const KoGePoint3d& point);
    /// The arc point of every scale, mapped as a world point.
    void transformArcPoints(const KoGeMatrix3d& transform);
};

class KoDbImp3PointAngularDimension : public KoDbImpArcPointDimension
{
public:
    using KoDbImpArcPointDimension::KoDbImpArcPointDimension;

    KoGePoint3d centerPoint;
    KoGePoint3d xLine1Point;
    KoGePoint3d xLine2Point;

    KODB_DIMENSION_KIND_FILING_OVERRIDES;
    std::int16_t dimensionType() const override { return 5; }
    void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation) override;
    /// The angle at the vertex between the two legs, 0 up to π.
    Tarn::ErrorStatus computeMeasurement(double& value) const override;
    KODB_DIMENSION_KIND_GRIP_OVERRIDES;
    std::unique_ptr<KoDbDimLayout> createLayout() override;
    void listKind() const override;
};

/// The arc point of the two-line kind is kept in the dimension's plane: x and y, its height being the elevation.
class KoDbImp2LineAngularDimension : public KoDbImpArcPointDimension
{
public:
    using KoDbImpArcPointDimension::KoDbImpArcPointDimension;

    KoGePoint3d xLine1Start;
    KoGePoint3d xLine1End;
    KoGePoint3d xLine2Start;
    KoGePoint3d xLine2End;

    KODB_DIMENSION_KIND_FILING_OVERRIDES;
    std::int16_t dimensionType() const override { return 2; }
    void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation) override;
    /// The angle between the two lines on the side of the arc point, 0 up to π.
    Tarn::ErrorStatus computeMeasurement(double& value) const override;
    KODB_DIMENSION_KIND_GRIP_OVERRIDES;
    /// Where the two lines meet, in the plane; false when they are parallel.
    bool linesMeet(KoGePoint3d& vertex) const;
    std::unique_ptr<KoDbDimLayout> createLayout() override;
    void listKind() const override;
};

#pragma once

#include "annotation/dimensions/layout/arc_fitting.h"

/// The layout of three-point angular dimensions; its frame operations serve the arc-length kind too.
class KoDbDim3PointAngularLayout : public KoDbDimArcBaseLayout
{
public:
    KORX_DECLARE_MEMBERS(KoDbDim3PointAngularLayout);
    explicit KoDbDim3PointAngularLayout(KoDbImpDimension& dimension);
    double angleToRadians(double angle) const override;

protected:
    KoDbDim3PointAngularLayout(KoDbImpDimension& dimension, std::int32_t kind) : KoDbDimArcBaseLayout(dimension, kind)
    {}

    Tarn::ErrorStatus layout() override;
    void addDefinitionPoints() override;
    void computeFrameAngle() override;
    Tarn::ErrorStatus prepare(KoDbDimensionObjectContextData* data) override;
    void finish() override;
    // The text's position goes along into the frame as well.
    void transformPoints(const KoGeMatrix3d& matrix, bool withText) override;
    /// What this kind's layout and the arc length's begin with: the legs, the vertex and the arc point in the work
    /// points, the arc moved onto text that the user placed, and the sweep from the first leg to the second
    /// through the arc point, whose angles it gives.
    void startArcLayout(double& a1, double& a2);
    /// The extension line along a leg, shortened to DIMFXL when fixed-length lines are asked for.
    void drawLegExtensionLine(std::int32_t index, const KoGePoint3d& start, const KoGePoint3d& end,
                              const KoGePoint3d& origin);
    /// The extension lines from the leg points to DIMEXE beyond the dimension arc, the first along along1, the
    /// second along along2 (k1, k2 the sides of the arc, d1, d2 its distances from the leg points).
    void setExtensionLines(double along1, double along2, double k1, double k2, double d1, double d2);

    KoGePoint3d mArcPoint;
    KoGePoint3d mLeg1;
    KoGePoint3d mLeg2;
    KoGePoint3d mVertex;
};

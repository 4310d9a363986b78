#pragma once

#include "annotation/dimensions/layout/arc_fitting.h"

/// The layout of two-line angular dimensions: the angle of the sector of two lines that holds the arc point.
class KoDbDim2LineAngularLayout : public KoDbDimArcBaseLayout
{
public:
    KORX_DECLARE_MEMBERS(KoDbDim2LineAngularLayout);
    explicit KoDbDim2LineAngularLayout(KoDbImpDimension& dimension);
    double angleToRadians(double angle) const override;

protected:
    Tarn::ErrorStatus layout() override;
    void addDefinitionPoints() override;
    void computeFrameAngle() override;
    Tarn::ErrorStatus prepare(KoDbDimensionObjectContextData* data) override;
    void finish() override;
    // The arc point returns to the dimension's elevation before it leaves the frame.
    void rotateFromFrame() override;

    // The text's position goes along into the frame as well.
    void transformPoints(const KoGeMatrix3d& matrix, bool withText) override;
    /// The arc point as stored, in world coordinates.
    KoGePoint3d storedArcPoint() const;
    void addExtensionLine(std::int32_t index, const KoGePoint3d& tip, const KoGePoint3d& a, const KoGePoint3d& b,
                          const KoGePoint3d& vertex, double extra, KoDbObjectId linetype);

    KoGePoint3d mArcPoint;
    KoGePoint3d mLine1Start;
    KoGePoint3d mLine1End;
    KoGePoint3d mLine2Start;
    KoGePoint3d mLine2End;
};

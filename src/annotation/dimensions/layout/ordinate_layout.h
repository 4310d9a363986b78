#pragma once

#include "annotation/dimensions/layout/aligned_layout.h"

/// The layout of ordinate dimensions: its datum origin, feature point and leader end sit in the places of the
/// aligned kind's first origin, second origin and dimension-line point, so that the frame transforms are shared.
class KoDbDimOrdinateLayout : public KoDbDimAlignedLayout
{
public:
    KORX_DECLARE_MEMBERS(KoDbDimOrdinateLayout);
    explicit KoDbDimOrdinateLayout(KoDbImpDimension& dimension);

protected:
    Tarn::ErrorStatus layout() override;
    void addDefinitionPoints() override;
    void computeFrameAngle() override;
    Tarn::ErrorStatus prepare(KoDbDimensionObjectContextData* data) override;
    void finish() override;

    void drawLeader(double dir);
    KoGePoint3d& origin() { return mOrigin1; }
    KoGePoint3d& definingPoint() { return mOrigin2; }
    KoGePoint3d& leaderEnd() { return mDimLinePoint; }
};

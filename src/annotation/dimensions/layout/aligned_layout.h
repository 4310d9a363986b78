#pragma once

#include "annotation/dimensions/layout/dim_layout.h"

/// The layout of the aligned and rotated kinds.
class KoDbDimAlignedLayout : public KoDbDimLayout
{
public:
    KORX_DECLARE_MEMBERS(KoDbDimAlignedLayout);
    explicit KoDbDimAlignedLayout(KoDbImpDimension& dimension);

protected:
    /// For the ordinate kind, which keeps its three points where this kind keeps its own.
    KoDbDimAlignedLayout(KoDbImpDimension& dimension, std::int32_t kind);

    Tarn::ErrorStatus layout() override;
    void addDefinitionPoints() override;
    void computeFrameAngle() override;
    Tarn::ErrorStatus prepare(KoDbDimensionObjectContextData* data) override;
    void finish() override;

    /// Decides where the text goes; true when it belongs beside the first extension line.
    bool decideText();
    double obliqueFactor() const;
    void drawExtensionLines();
    void transformPoints(const KoGeMatrix3d& matrix, bool withText) override;

    KoGePoint3d mOrigin1;
    KoGePoint3d mOrigin2;
    KoGePoint3d mDimLinePoint;
    double mRotation = 0.0;
};

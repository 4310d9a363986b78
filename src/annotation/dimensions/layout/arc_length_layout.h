#pragma once

#include "annotation/dimensions/layout/angular_layout.h"

/// The layout of arc-length dimensions: the legs are the measured arc's ends, the vertex its centre.
class KoDbDimArcLayout : public KoDbDim3PointAngularLayout
{
public:
    KORX_DECLARE_MEMBERS(KoDbDimArcLayout);
    explicit KoDbDimArcLayout(KoDbImpDimension& dimension);
    /// An arc length measures no angle: the base's.
    double angleToRadians(double angle) const override;

protected:
    Tarn::ErrorStatus layout() override;
    Tarn::ErrorStatus prepare(KoDbDimensionObjectContextData* data) override;
    // The arc length is a length: it keeps the base's display value and linear scale.
    double displayValue(double value) const override { return value; }
    void applyLinearScale() override { KoDbDimLayout::applyLinearScale(); }

    /// Moves the centre of a dimension arc of the given radius along the bisector onto the arc point; false when
    /// it cannot pass through it.
    bool moveArcOntoArcPoint(const KoGePoint3d& centre, double a1, double a2, double d1, double radius);
    /// The angles of a dimension arc between extension lines parallel to the bisector m.
    void meetExtensionLines(double a1, double a2, double r, double m, double k1, double k2, double d1, double d2,
                            double& arcStart, double& arcEnd);
    void drawLeader(const KoGePoint3d& centre, double a1, double a2, double r, double measuredRadius);
};

#pragma once

#include <kodb/entities/curves/arc.h>

#include "entities/curves/circle_imp.h"

/// The fields of an arc: the circle's and the two angles, in radians about the normal.
class KoDbImpArc : public KoDbImpCircle
{
public:
    explicit KoDbImpArc(KoDbArc* arc);

    double startAngle = 0.0;
    double endAngle = 0.0;

    /// The parameters: the start angle, and the end angle raised by whole turns to be no smaller.
    double startParam() const { return startAngle; }
    double endParam() const;
    /// The arc as the geometry library's arc over the parameter range; with fullCircle, the whole circle.
    KoGeCircArc3d workingArc(bool fullCircle = false) const;
    KoGePoint3d startPoint() const;
    KoGePoint3d endPoint() const;

    /// 8 for an arc itself, 26 for an object of a class derived from it.
    std::int16_t tcode() const override;
};

namespace kodb {

/// An angle brought into [0, 2π) by whole turns; 0 for an infinite angle or one too large to have a fraction.
double normalizedArcAngle(double angle);
/// The end raised by whole turns until it is no smaller than the start; a non-finite end stays as it is.
double raisedEndAngle(double start, double end);

} // namespace kodb

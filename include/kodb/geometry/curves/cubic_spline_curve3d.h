#pragma once

#include <kodb/geometry/curves/nurb_curve3d.h>

/// A polynomial cubic B-spline: the fit curve through points, or the cubic that follows another curve within
/// a tolerance. It answers every NURBS query.
class KODB_API KoGeCubicSplineCurve3d : public KoGeNurbCurve3d
{
public:
    KoGeCubicSplineCurve3d() = default;
    /// The fit curve through the points, with natural ends.
    explicit KoGeCubicSplineCurve3d(const KoGePoint3dArray& fitPoints, const KoGeTol& tol = KoGeContext::gTol);
    /// The fit curve through the points with the end tangents.
    KoGeCubicSplineCurve3d(const KoGePoint3dArray& fitPoints, const KoGeVector3d& startDeriv,
                           const KoGeVector3d& endDeriv, const KoGeTol& tol = KoGeContext::gTol);
    /// A cubic within epsilon of the curve over its interval; invalid for an unbounded curve.
    KoGeCubicSplineCurve3d(const KoGeCurve3d& curve, double epsilon);

    KoGe::EntityId type() const override { return KoGe::kCubicSplineCurve3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeCubicSplineCurve3d* copy() const override { return new KoGeCubicSplineCurve3d(*this); }
};

#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>

class KoGeCurve3d;

/// A parameter on a curve, with the point and derivatives there. It refers to the curve, which must outlive it.
class KODB_API KoGePointOnCurve3d
{
public:
    KoGePointOnCurve3d() = default;
    explicit KoGePointOnCurve3d(const KoGeCurve3d& curve, double param = 0.0) : mCurve(&curve), mParam(param) {}

    const KoGeCurve3d* curve() const { return mCurve; }
    double parameter() const { return mParam; }
    KoGePointOnCurve3d& setCurve(const KoGeCurve3d& curve);
    KoGePointOnCurve3d& setParameter(double param);

    /// The point at the parameter; the origin without a curve.
    KoGePoint3d point() const;
    KoGePoint3d point(double param);
    /// The derivative of order 1 or 2 at the parameter; the zero vector for another order or without a curve.
    KoGeVector3d deriv(int order) const;
    KoGeVector3d deriv(int order, double param);
    /// The curvature |C' x C''| / |C'|^3; 0 where the curve has no speed.
    double curvature() const;
    bool isSingular() const;

private:
    const KoGeCurve3d* mCurve = nullptr;
    double mParam = 0.0;
};

#pragma once

#include <kodb/geometry/curves/curve3d.h>

namespace kodb {
struct CurveIntersections;
}

/// The intersections of two curves, or of one curve with itself, in space or as seen along a direction. Each
/// point knows its parameter on both curves and whether the curves touch there; stretches where they coincide
/// are overlaps, reported as a pair of parameter ranges and not as points. A tangency is exactly one point.
///
/// The points lie on both curves within the tolerance's equal-point value, scaled up to what the coordinates can
/// resolve (1e-12 of the model size). Unbounded curves are searched within 1e10 of their parameter 0.
class KODB_API KoGeCurveCurveInt3d
{
public:
    /// Intersects the curves; with a non-zero view direction, as seen along it (points are then those of the
    /// first curve). The curves must outlive this object.
    KoGeCurveCurveInt3d(const KoGeCurve3d& curve1, const KoGeCurve3d& curve2,
                        const KoGeVector3d& viewDirection = KoGeVector3d::kIdentity,
                        const KoGeTol& tol = KoGeContext::gTol);
    /// The points where the curve crosses or touches itself at two different parameters.
    explicit KoGeCurveCurveInt3d(const KoGeCurve3d& curve, const KoGeVector3d& viewDirection = KoGeVector3d::kIdentity,
                                 const KoGeTol& tol = KoGeContext::gTol);
    KoGeCurveCurveInt3d(const KoGeCurveCurveInt3d&) = delete;
    KoGeCurveCurveInt3d& operator=(const KoGeCurveCurveInt3d&) = delete;
    ~KoGeCurveCurveInt3d();

    /// eOk, or eDegenerateGeometry when a curve has no extent (a single point) and nothing was computed.
    Tarn::ErrorStatus status() const;
    int numIntPoints() const;
    /// The point on the first curve; the origin for a bad index.
    KoGePoint3d intPoint(int index) const;
    /// The parameters on the first and the second curve; false for a bad index.
    bool getIntParams(int index, double& param1, double& param2) const;
    /// True when the curves share their tangent direction at the point.
    bool isTangential(int index) const;
    int overlapCount() const;
    /// The ranges of the overlap on the first and the second curve; false for a bad index.
    bool getOverlapRanges(int index, KoGeInterval& range1, KoGeInterval& range2) const;

private:
    kodb::CurveIntersections* mResult;
};

/*
 * Builds cubic splines from fit points, with or without given end derivatives, or as an
 * approximation of another curve.
 */
#include <kodb/geometry/curves/cubic_spline_curve3d.h>

#include "geometry/curves/nurbs_data.h"

KoGeCubicSplineCurve3d::KoGeCubicSplineCurve3d(const KoGePoint3dArray& fitPoints, const KoGeTol& tol)
{
    (void)setFitData(fitPoints, KoGeVector3d(), KoGeVector3d(), false, false, tol);
}

KoGeCubicSplineCurve3d::KoGeCubicSplineCurve3d(const KoGePoint3dArray& fitPoints, const KoGeVector3d& startDeriv,
                                               const KoGeVector3d& endDeriv, const KoGeTol& tol)
{
    (void)setFitData(fitPoints, startDeriv, endDeriv, true, true, tol);
}

KoGeCubicSplineCurve3d::KoGeCubicSplineCurve3d(const KoGeCurve3d& curve, double epsilon)
{
    KoGeInterval range;
    curve.getInterval(range);
    // The source curve needs a bounded interval of positive width. Without one, or when the
    // approximation fails, the spline data stay as default construction left them, because the
    // result is moved in only on success.
    if (!range.isBounded() || !(range.upperBound() > range.lowerBound()))
        return;
    kodb::NurbsData result;
    if (approximateCubic(curve, range.lowerBound(), range.upperBound(), epsilon, result))
        data() = std::move(result);
}

bool KoGeCubicSplineCurve3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kCubicSplineCurve3d || KoGeNurbCurve3d::isKindOf(kind);
}

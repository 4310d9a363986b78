/*
 * Keeps a pointer to a curve and a current parameter, and computes point, derivatives and
 * curvature from them anew on each call. The overloads that take a parameter store it first, so
 * later calls without one use it too.
 */
#include <kodb/geometry/curves/point_on_curve3d.h>

#include <kodb/geometry/curves/curve3d.h>

// Only the address is kept, so the curve must outlive the use made of it here.
KoGePointOnCurve3d& KoGePointOnCurve3d::setCurve(const KoGeCurve3d& curve)
{
    mCurve = &curve;
    return *this;
}

KoGePointOnCurve3d& KoGePointOnCurve3d::setParameter(double param)
{
    mParam = param;
    return *this;
}

KoGePoint3d KoGePointOnCurve3d::point() const
{
    return mCurve == nullptr ? KoGePoint3d::kOrigin : mCurve->evalPoint(mParam);
}

KoGePoint3d KoGePointOnCurve3d::point(double param)
{
    mParam = param;
    return point();
}

KoGeVector3d KoGePointOnCurve3d::deriv(int order) const
{
    if (mCurve == nullptr || order < 1 || order > 2)
        return KoGeVector3d::kIdentity;
    KoGePoint3d p;
    KoGeVector3d derivatives[2];
    mCurve->evaluate(mParam, order, p, derivatives);
    return derivatives[order - 1];
}

KoGeVector3d KoGePointOnCurve3d::deriv(int order, double param)
{
    mParam = param;
    return deriv(order);
}

double KoGePointOnCurve3d::curvature() const
{
    const KoGeVector3d first = deriv(1), second = deriv(2);
    const double speed = first.length();
    if (speed == 0.0)
        return 0.0;
    // With first (2, 0, 0) and second (0, 4, 0) this is 8 / 2³ = 1.
    return first.crossProduct(second).length() / (speed * speed * speed);
}

bool KoGePointOnCurve3d::isSingular() const
{
    return deriv(1).lengthSqrd() == 0.0;
}

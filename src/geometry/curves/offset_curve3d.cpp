/*
 * Represents a curve lying at a signed distance from a base curve, shifted along the cross product
 * of a fixed unit normal and the base's unit tangent. Each object owns a private copy of its base,
 * so copying duplicates it and the destructor deletes it. Parameters are the base's own: interval
 * and break queries pass straight through, and points and derivatives are computed from the base
 * on demand.
 */
#include <kodb/geometry/curves/offset_curve3d.h>

#include <kodb/geometry/linear/matrix3d.h>

#include <cmath>

KoGeOffsetCurve3d::KoGeOffsetCurve3d(const KoGeCurve3d& baseCurve, const KoGeVector3d& planeNormal,
                                     double offsetDistance)
    : mBase(baseCurve.copy()), mDistance(offsetDistance)
{
    const double length = planeNormal.length();
    // Evaluation relies on a unit normal, or the distance would be scaled by its length; a zero
    // vector falls back to the Z axis.
    mNormal = length > 0.0 ? planeNormal / length : KoGeVector3d::kZAxis;
}

KoGeOffsetCurve3d::KoGeOffsetCurve3d(const KoGeOffsetCurve3d& other)
    : KoGeCurve3d(other), mBase(other.mBase->copy()), mNormal(other.mNormal), mDistance(other.mDistance),
      mForward(other.mForward)
{}

KoGeOffsetCurve3d& KoGeOffsetCurve3d::operator=(const KoGeOffsetCurve3d& other)
{
    if (this != &other) {
        // Copied before the old base is deleted, so an exception from the copy leaves this curve
        // intact.
        KoGeCurve3d* base = other.mBase->copy();
        delete mBase;
        mBase = base;
        mNormal = other.mNormal;
        mDistance = other.mDistance;
        mForward = other.mForward;
    }
    return *this;
}

KoGeOffsetCurve3d::~KoGeOffsetCurve3d()
{
    delete mBase;
}

bool KoGeOffsetCurve3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kOffsetCurve3d || KoGeCurve3d::isKindOf(kind);
}

bool KoGeOffsetCurve3d::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    if (other.type() != type())
        return false;
    const auto& offset = static_cast<const KoGeOffsetCurve3d&>(other);
    return std::abs(mDistance - offset.mDistance) <= tol.equalPoint() && mNormal.isEqualTo(offset.mNormal, tol) &&
           mBase->isEqualTo(*offset.mBase, tol);
}

Tarn::ErrorStatus KoGeOffsetCurve3d::transformBy(const KoGeMatrix3d& xform)
{
    if (!xform.isUniScaledOrtho(KoGeTol(1e-12, 1e-12)))
        return Tarn::eNotApplicable;
    // The transform is tried on a copy, so a base that refuses it leaves this curve unchanged.
    KoGeCurve3d* base = mBase->copy();
    if (base->transformBy(xform) != Tarn::eOk) {
        delete base;
        return Tarn::eNotApplicable;
    }
    delete mBase;
    mBase = base;
    // A mirror reverses cross products, M(N x T) = -(MN x MT): the offset keeps its side by a negated distance.
    const KoGeVector3d normal = xform * mNormal;
    const double scale = normal.length();
    mNormal = normal / scale;
    mDistance *= xform.isMirroring() ? -scale : scale;
    return Tarn::eOk;
}

void KoGeOffsetCurve3d::getInterval(KoGeInterval& range) const
{
    mBase->getInterval(range);
}

Tarn::ErrorStatus KoGeOffsetCurve3d::setInterval(const KoGeInterval& range)
{
    return mBase->setInterval(range);
}

void KoGeOffsetCurve3d::reverseParam()
{
    mBase->reverseParam();
    // Reversal flips the tangent and with it the offset direction; negating the distance keeps the
    // points where they were.
    mDistance = -mDistance;
    mForward = !mForward;
}

void KoGeOffsetCurve3d::firstOrder(double param, KoGePoint3d& point, KoGeVector3d& derivative) const
{
    KoGePoint3d base;
    KoGeVector3d d[2];
    mBase->evaluate(param, 2, base, d);
    const double speed = d[0].length();
    if (speed == 0.0) {
        point = base;
        derivative = d[0];
        return;
    }
    const KoGeVector3d tangent = d[0] / speed;
    // Derivative of the unit tangent: the second derivative less its part along the tangent, over
    // the speed. For a base (2cos t, 2sin t, 0), normal Z and distance 0.5, t = 0 gives tangent
    // (0,1,0) and turn (-1,0,0), hence point (1.5,0,0) and derivative (0,1.5,0).
    const KoGeVector3d turn = (d[1] - tangent * tangent.dotProduct(d[1])) / speed;
    point = base + mNormal.crossProduct(tangent) * mDistance;
    derivative = d[0] + mNormal.crossProduct(turn) * mDistance;
}

void KoGeOffsetCurve3d::evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const
{
    KoGeVector3d first;
    firstOrder(param, point, first);
    // With order 0 the array is not touched; orders above 2 still fill just two entries.
    if (order >= 1)
        derivatives[0] = first;
    if (order >= 2) {
        // The base gives no third derivative: a central difference of the first one, at a step that balances
        // truncation against rounding.
        KoGeInterval range;
        mBase->getInterval(range);
        const double width = range.isBounded() ? range.length() : 1.0;
        // Scaling by the larger of parameter and width keeps h from vanishing at parameter 0: a
        // width of 10 gives 6e-5 there.
        const double h = std::max(std::abs(param), width) * 6e-6;
        KoGePoint3d p;
        KoGeVector3d before, after;
        firstOrder(param - h, p, before);
        firstOrder(param + h, p, after);
        derivatives[1] = (after - before) / (2.0 * h);
    }
}

void KoGeOffsetCurve3d::appendBreakParams(std::vector<double>& params) const
{
    mBase->appendBreakParams(params);
}

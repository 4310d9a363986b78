/*
 * Models a helix whose parameter is the turning angle in radians, with radius and height changing
 * linearly over the full number of turns. set reduces its input to a unit axis and a unit start
 * direction square to it, and evaluate relies on both without checking again. transformBy and
 * reverseParam rewrite the same fields so that this stays true. The active range is held apart
 * from the turns, so trimming it does not change the shape.
 */
#include <kodb/geometry/curves/helix.h>

#include <kodb/geometry/linear/matrix3d.h>

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

} // namespace

Tarn::ErrorStatus KoGeHelix::set(const KoGePoint3d& axisPoint, const KoGeVector3d& axis,
                                 const KoGeVector3d& startVector, double baseRadius, double topRadius, double height,
                                 double turns, bool clockwise)
{
    const double axisLength = axis.length();
    // The negated comparisons also reject a NaN axis length or turn count. Every check comes
    // before the first assignment, so a refused call leaves the helix as it was.
    if (!(axisLength > 0.0) || !(turns > 0.0) || baseRadius < 0.0 || topRadius < 0.0 || !std::isfinite(height))
        return Tarn::eInvalidInput;
    const KoGeVector3d unit = axis / axisLength;
    // Strips the part of startVector that runs along the axis: with axis (0,0,2) and startVector
    // (3,0,5), across is (3,0,0) and mStart becomes (1,0,0).
    const KoGeVector3d across = startVector - unit * startVector.dotProduct(unit);
    const double acrossLength = across.length();
    if (!(acrossLength > 0.0))
        return Tarn::eInvalidInput;
    mAxisPoint = axisPoint;
    mAxis = unit;
    mStart = across / acrossLength;
    mBaseRadius = baseRadius;
    mTopRadius = topRadius;
    mHeight = height;
    mTurns = turns;
    mClockwise = clockwise;
    mLower = 0.0;
    mUpper = kTwoPi * turns;
    return Tarn::eOk;
}

bool KoGeHelix::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kHelix || KoGeCurve3d::isKindOf(kind);
}

bool KoGeHelix::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    if (other.type() != type())
        return false;
    const auto& helix = static_cast<const KoGeHelix&>(other);
    return mAxisPoint.isEqualTo(helix.mAxisPoint, tol) && mAxis.isEqualTo(helix.mAxis, tol) &&
           mStart.isEqualTo(helix.mStart, tol) && std::abs(mBaseRadius - helix.mBaseRadius) <= tol.equalPoint() &&
           std::abs(mTopRadius - helix.mTopRadius) <= tol.equalPoint() &&
           std::abs(mHeight - helix.mHeight) <= tol.equalPoint() && std::abs(mTurns - helix.mTurns) <= 1e-12 &&
           mClockwise == helix.mClockwise && std::abs(mLower - helix.mLower) <= 1e-12 &&
           std::abs(mUpper - helix.mUpper) <= 1e-12;
}

Tarn::ErrorStatus KoGeHelix::transformBy(const KoGeMatrix3d& xform)
{
    // A non-uniform scale could turn the round cross-section into an ellipse, which a single
    // radius at each end cannot describe.
    if (!xform.isUniScaledOrtho(KoGeTol(1e-12, 1e-12)))
        return Tarn::eNotApplicable;
    const KoGeVector3d axis = xform * mAxis;
    const double scale = axis.length();
    if (!(scale > 0.0))
        return Tarn::eNotApplicable;
    mAxisPoint = xform * mAxisPoint;
    mAxis = axis / scale;
    mStart = (xform * mStart) / scale;
    mBaseRadius *= scale;
    mTopRadius *= scale;
    mHeight *= scale;
    if (xform.isMirroring())
        mClockwise = !mClockwise; // a mirror turns the winding
    return Tarn::eOk;
}

void KoGeHelix::getInterval(KoGeInterval& range) const
{
    range.set(mLower, mUpper);
}

Tarn::ErrorStatus KoGeHelix::setInterval(const KoGeInterval& range)
{
    if (!range.isBounded() || !(range.upperBound() >= range.lowerBound()))
        return Tarn::eInvalidInput;
    mLower = range.lowerBound();
    mUpper = range.upperBound();
    return Tarn::eOk;
}

void KoGeHelix::reverseParam()
{
    // Seen from the top the same winding runs the same way about the reversed axis; the start moves to the end.
    const double total = kTwoPi * mTurns;
    const KoGeVector3d y = mAxis.crossProduct(mStart) * (mClockwise ? -1.0 : 1.0);
    const KoGeVector3d end = mStart * std::cos(total) + y * std::sin(total);
    mAxisPoint = mAxisPoint + mAxis * mHeight;
    mAxis = -mAxis;
    mStart = end;
    std::swap(mBaseRadius, mTopRadius);
    const double lower = mLower;
    // The point at t moves to total - t, so with two turns the range 0 to 2 pi becomes 2 pi to 4
    // pi. The old lower bound is saved first because mLower is overwritten here.
    mLower = total - mUpper;
    mUpper = total - lower;
}

void KoGeHelix::evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const
{
    const double total = kTwoPi * mTurns;
    // A fraction of the full turns, not of the active range: with two turns, height 10 and param 2
    // pi, f is 0.5 and the point sits 5 along the axis at the mean radius.
    const double f = param / total;
    const double radius = mBaseRadius + (mTopRadius - mBaseRadius) * f;
    const double radiusRate = (mTopRadius - mBaseRadius) / total;
    const KoGeVector3d y = mAxis.crossProduct(mStart) * (mClockwise ? -1.0 : 1.0);
    const double c = std::cos(param), s = std::sin(param);
    const KoGeVector3d radial = mStart * c + y * s, turning = y * c - mStart * s;
    point = mAxisPoint + mAxis * (mHeight * f) + radial * radius;
    if (order >= 1)
        derivatives[0] = mAxis * (mHeight / total) + radial * radiusRate + turning * radius;
    if (order >= 2)
        derivatives[1] = turning * (2.0 * radiusRate) - radial * radius;
}

// Breaks lie strictly inside the range: for 0 to 5 only pi is added, since 0 is the lower end and
// 2 pi is past the upper.
void KoGeHelix::appendBreakParams(std::vector<double>& params) const
{
    // A break at each half turn keeps every piece simple for the numerical methods.
    for (double t = std::ceil(mLower / (kTwoPi / 2)) * (kTwoPi / 2); t < mUpper; t += kTwoPi / 2)
        if (t > mLower)
            params.push_back(t);
}

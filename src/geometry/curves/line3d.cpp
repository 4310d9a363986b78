/*
 * Implements straight curves as a base point plus the parameter times a direction: an unbounded
 * line, a segment and a ray. The direction is not normalised, so a parameter step of 1 covers one
 * direction length, and methods that deal in distances convert by that length. The shared base
 * does the geometry and asks getInterval for the ends, which line, segment and ray each answer in
 * their own way. The segment can also be built as the common tangent of two curves, found by
 * iteration from the caller's starting parameters.
 */
#include <kodb/geometry/curves/line3d.h>

#include "geometry/curves/curve_numerics.h"

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include <algorithm>
#include <cmath>
#include <limits>

// --- The straight family ------------------------------------------------------------------------------------------

bool KoGeLinearEnt3d::isKindOf(KoGe::EntityId kind) const
{
    // Each kind answers to its own id and passes other ids to its base, so a segment also reports
    // itself as a kLinearEnt3d.
    return kind == KoGe::kLinearEnt3d || KoGeCurve3d::isKindOf(kind);
}

// Hands out the unbounded carrier; the ends of a segment or ray are dropped.
void KoGeLinearEnt3d::getLine(KoGeLine3d& line) const
{
    line.set(mPoint, mDirection);
}

// Projects the point on the carrier and returns the parameter, which may lie outside the interval.
// With base (0,0,0), direction (2,0,0) and point (6,1,0) it is 12 / 4 = 3. A zero direction gives
// 0, which stands for the base point and avoids dividing by zero.
double KoGeLinearEnt3d::footParam(const KoGePoint3d& point) const
{
    const double squared = mDirection.lengthSqrd();
    if (squared == 0.0)
        return 0.0;
    return (point - mPoint).dotProduct(mDirection) / squared;
}

bool KoGeLinearEnt3d::isParallelTo(const KoGeLinearEnt3d& other, const KoGeTol& tol) const
{
    const double a = mDirection.length(), b = other.mDirection.length();
    if (a == 0.0 || b == 0.0)
        return false;
    // The cross product of unit vectors has the sine of the angle as its length, so opposite
    // directions count as parallel too.
    return (mDirection / a).crossProduct(other.mDirection / b).length() <= tol.equalVector();
}

bool KoGeLinearEnt3d::isPerpendicularTo(const KoGeLinearEnt3d& other, const KoGeTol& tol) const
{
    const double a = mDirection.length(), b = other.mDirection.length();
    if (a == 0.0 || b == 0.0)
        return false;
    return std::abs((mDirection / a).dotProduct(other.mDirection / b)) <= tol.equalVector();
}

bool KoGeLinearEnt3d::isColinearTo(const KoGeLinearEnt3d& other, const KoGeTol& tol) const
{
    if (!isParallelTo(other, tol))
        return false;
    // With the directions parallel, the distance of one base point from the other carrier decides.
    // Intervals play no part, so two segments with a gap between them can be colinear.
    return (other.mPoint - (mPoint + mDirection * footParam(other.mPoint))).length() <= tol.equalPoint();
}

bool KoGeLinearEnt3d::intersectWith(const KoGeLinearEnt3d& other, KoGePoint3d& point, const KoGeTol& tol) const
{
    // The two feet of the common perpendicular; the lines meet when the feet coincide.
    const KoGeVector3d w = mPoint - other.mPoint;
    const double a = mDirection.dotProduct(mDirection), b = mDirection.dotProduct(other.mDirection);
    const double c = other.mDirection.dotProduct(other.mDirection);
    const double d = mDirection.dotProduct(w), e = other.mDirection.dotProduct(w);
    // Equals the squared length of the cross product of the directions, so it goes to zero as the
    // lines become parallel. Overlapping colinear lines therefore return false: they have no
    // single meeting point.
    const double denominator = a * c - b * b;
    if (a == 0.0 || c == 0.0 || isParallelTo(other, tol) || denominator <= 0.0)
        return false;
    const double s = (b * e - c * d) / denominator, t = (a * e - b * d) / denominator;
    const KoGePoint3d p = mPoint + mDirection * s, q = other.mPoint + other.mDirection * t;
    if (p.distanceTo(q) > tol.equalPoint())
        return false;
    // Turns the distance tolerance into a parameter tolerance for each line: with a point
    // tolerance of 0.01 and a direction of length 10, the parameter may overshoot its end by
    // 0.001.
    const double slack1 = tol.equalPoint() / std::sqrt(a), slack2 = tol.equalPoint() / std::sqrt(c);
    KoGeInterval mine, theirs;
    getInterval(mine);
    other.getInterval(theirs);
    auto inside = [](const KoGeInterval& range, double param, double slack) {
        return !(range.isBoundedBelow() && param < range.lowerBound() - slack) &&
               !(range.isBoundedAbove() && param > range.upperBound() + slack);
    };
    if (!inside(mine, s, slack1) || !inside(theirs, t, slack2))
        return false;
    // Written only once both interval checks have passed, so the caller's point is unchanged on
    // failure.
    point = p;
    return true;
}

bool KoGeLinearEnt3d::getPerpLine(const KoGePoint3d& point, KoGeLine3d& line, const KoGeTol& tol) const
{
    const KoGePoint3d foot = mPoint + mDirection * footParam(point);
    // A point on the carrier gives no direction for the perpendicular, so there is no line to
    // return.
    if (foot.distanceTo(point) <= tol.equalPoint())
        return false;
    line.set(foot, point - foot);
    return true;
}

void KoGeLinearEnt3d::evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const
{
    point = mPoint + mDirection * param;
    if (order >= 1)
        derivatives[0] = mDirection;
    if (order >= 2)
        derivatives[1] = KoGeVector3d::kIdentity;
}

Tarn::ErrorStatus KoGeLinearEnt3d::transformBy(const KoGeMatrix3d& xform)
{
    const KoGeVector3d direction = xform * mDirection;
    // Checked before any field changes, so a refused transform leaves the entity intact. A
    // direction that was already zero is let through, as nothing is lost. The interval needs no
    // update, because base and direction are mapped together and each parameter follows its point.
    if (direction.lengthSqrd() == 0.0 && mDirection.lengthSqrd() != 0.0)
        return Tarn::eNotApplicable; // squashed to a point
    mPoint = xform * mPoint;
    mDirection = direction;
    return Tarn::eOk;
}

// The caller owns the returned object. When the transform is refused the copy is deleted here and
// null is returned.
KoGeCurve3d* KoGeLinearEnt3d::transformedCopy(const KoGeMatrix3d& xform) const
{
    auto* result = static_cast<KoGeLinearEnt3d*>(copy());
    if (result->transformBy(xform) != Tarn::eOk) {
        delete result;
        return nullptr;
    }
    return result;
}

KoGePoint3d KoGeLinearEnt3d::closestPointTo(const KoGePoint3d& point, double& param, const KoGeTol&) const
{
    KoGeInterval range;
    getInterval(range);
    double t = footParam(point);
    // Distance grows steadily on both sides of the foot, so clamping the foot to the interval
    // gives the nearest point: on a segment ranging over 0..1, a foot at 1.4 yields the end at 1.
    if (range.isBoundedBelow())
        t = std::max(t, range.lowerBound());
    if (range.isBoundedAbove())
        t = std::min(t, range.upperBound());
    param = t;
    return evalPoint(t);
}

double KoGeLinearEnt3d::length(double fromParam, double toParam, double) const
{
    if (!std::isfinite(fromParam) || !std::isfinite(toParam))
        return 0.0;
    return (toParam - fromParam) * mDirection.length();
}

double KoGeLinearEnt3d::paramAtLength(double datumParam, double length, bool posParamDir, double) const
{
    const double speed = mDirection.length();
    if (speed == 0.0)
        return datumParam;
    // Divides by the direction length to get from distance to parameter: with direction length 5,
    // datum 0.2 and length 2 the result is 0.6. A length that runs past a bounded end stops at
    // that end.
    double t = datumParam + (posParamDir ? length : -length) / speed;
    KoGeInterval range;
    getInterval(range);
    if (range.isBoundedBelow())
        t = std::max(t, range.lowerBound());
    if (range.isBoundedAbove())
        t = std::min(t, range.upperBound());
    return t;
}

Tarn::ErrorStatus KoGeLinearEnt3d::getGeomExtents(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const
{
    KoGeInterval range;
    getInterval(range);
    if (!range.isBounded())
        return Tarn::eInvalidInput;
    // A straight piece reaches its extreme coordinates at its ends, so two points are enough. An
    // unbounded entity was refused above, having no finite box.
    const KoGePoint3d a = evalPoint(range.lowerBound()), b = evalPoint(range.upperBound());
    minPoint.set(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    maxPoint.set(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return Tarn::eOk;
}

void KoGeLinearEnt3d::getSamplePoints(double fromParam, double toParam, double, KoGePoint3dArray& points,
                                      KoGeDoubleArray& params) const
{
    // Cleared before the test, so an infinite or NaN parameter leaves both arrays empty. Otherwise
    // the two ends describe the piece exactly, whatever accuracy is asked for.
    points.removeAll();
    params.removeAll();
    if (!std::isfinite(fromParam) || !std::isfinite(toParam))
        return;
    points.append(evalPoint(fromParam));
    params.append(fromParam);
    points.append(evalPoint(toParam));
    params.append(toParam);
}

bool KoGeLinearEnt3d::isLinear(KoGeLine3d& line, const KoGeTol& tol) const
{
    if (mDirection.isZeroLength(tol) && mDirection.lengthSqrd() == 0.0)
        return false;
    line.set(mPoint, mDirection);
    return true;
}

// Many planes contain a straight line; this picks one through the base point whose normal is
// perpendicular to the direction.
bool KoGeLinearEnt3d::isPlanar(KoGePlane& plane, const KoGeTol& tol) const
{
    KoGeLine3d line;
    if (!isLinear(line, tol))
        return false;
    (void)plane.set(mPoint, mDirection.perpVector());
    return true;
}

bool KoGeLinearEnt3d::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    if (other.type() != type())
        return false;
    const auto& line = static_cast<const KoGeLinearEnt3d&>(other);
    KoGeInterval mine, theirs;
    getInterval(mine);
    line.getInterval(theirs);
    if (mine.isBoundedBelow() != theirs.isBoundedBelow() || mine.isBoundedAbove() != theirs.isBoundedAbove())
        return false;
    // The same points at the same parameters: compare at two parameters inside the interval.
    const double a = mine.isBoundedBelow() ? mine.lowerBound() : 0.0;
    // Two points at two parameters fix both the position and the speed of a straight curve. An
    // open upper end is replaced by one step past the first parameter, so a ray starting at 2 is
    // compared at 2 and 3.
    const double b = mine.isBoundedAbove() ? mine.upperBound() : a + 1.0;
    if (mine.isBoundedBelow() && std::abs(mine.lowerBound() - theirs.lowerBound()) > tol.equalPoint())
        return false;
    if (mine.isBoundedAbove() && std::abs(mine.upperBound() - theirs.upperBound()) > tol.equalPoint())
        return false;
    return evalPoint(a).isEqualTo(line.evalPoint(a), tol) && evalPoint(b).isEqualTo(line.evalPoint(b), tol);
}

void KoGeLinearEnt3d::reverseParam()
{
    // The base point stays and the point at t is now found at -t, so the range 0..1 becomes -1..0.
    // The bounds have to be swapped as well as negated to stay in order.
    mDirection = -mDirection;
    const double lower = mLower;
    mLower = -mUpper;
    mUpper = -lower;
}

// --- Line ---------------------------------------------------------------------------------------------------------

bool KoGeLine3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kLine3d || KoGeLinearEnt3d::isKindOf(kind);
}

KoGeLine3d& KoGeLine3d::set(const KoGePoint3d& point, const KoGeVector3d& direction)
{
    mPoint = point;
    mDirection = direction;
    return *this;
}

KoGeLine3d& KoGeLine3d::set(const KoGePoint3d& point1, const KoGePoint3d& point2)
{
    return set(point1, point2 - point1);
}

void KoGeLine3d::getInterval(KoGeInterval& range) const
{
    range = KoGeInterval();
}

Tarn::ErrorStatus KoGeLine3d::setInterval(const KoGeInterval& range)
{
    // A line has no ends to store, so only a range open on both sides is accepted.
    return range.isBoundedBelow() || range.isBoundedAbove() ? Tarn::eNotApplicable : Tarn::eOk;
}

// --- Segment ------------------------------------------------------------------------------------------------------

KoGeLineSeg3d::KoGeLineSeg3d() : KoGeLinearEnt3d(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis)
{
    mUpper = 1.0;
}

KoGeLineSeg3d::KoGeLineSeg3d(const KoGePoint3d& start, const KoGePoint3d& end)
{
    set(start, end);
}

KoGeLineSeg3d::KoGeLineSeg3d(const KoGePoint3d& point, const KoGeVector3d& vector)
{
    set(point, vector);
}

KoGeLineSeg3d& KoGeLineSeg3d::set(const KoGePoint3d& start, const KoGePoint3d& end)
{
    return set(start, end - start);
}

KoGeLineSeg3d& KoGeLineSeg3d::set(const KoGePoint3d& point, const KoGeVector3d& vector)
{
    mPoint = point;
    mDirection = vector;
    // Any earlier trimming is dropped: parameter 0 is the given point and 1 is the point plus the
    // vector.
    mLower = 0.0;
    mUpper = 1.0;
    return *this;
}

bool KoGeLineSeg3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kLineSeg3d || KoGeLinearEnt3d::isKindOf(kind);
}

void KoGeLineSeg3d::getInterval(KoGeInterval& range) const
{
    range.set(mLower, mUpper);
}

Tarn::ErrorStatus KoGeLineSeg3d::setInterval(const KoGeInterval& range)
{
    // The negated comparison also refuses NaN bounds, while equal bounds are allowed. The new
    // range need not lie inside the old one, so this can lengthen a segment as well as trim it.
    if (!range.isBounded() || !(range.upperBound() >= range.lowerBound()))
        return Tarn::eInvalidInput;
    mLower = range.lowerBound();
    mUpper = range.upperBound();
    return Tarn::eOk;
}

bool KoGeLineSeg3d::getBisector(KoGePlane& plane, const KoGeTol& tol) const
{
    const KoGeVector3d chord = endPoint() - startPoint();
    // Ends that coincide within tolerance define no normal. This test also keeps the division
    // below from meeting a zero length.
    if (chord.length() <= tol.equalPoint())
        return false;
    (void)plane.set(midPoint(), chord / chord.length());
    return true;
}

KoGeLineSeg3d& KoGeLineSeg3d::set(const KoGeCurve3d& curve1, const KoGeCurve3d& curve2, double& param1, double& param2,
                                  bool& success)
{
    // Newton's method on the two tangency conditions: the chord C2(s) - C1(t) is parallel to both tangents.
    success = false;
    // The caller's parameters are the starting guesses, and they decide which of several common
    // tangents is found. The search works on copies, so on failure param1, param2 and the segment
    // keep their values.
    double t = param1, s = param2;
    double lo1 = 0.0, hi1 = 0.0, lo2 = 0.0, hi2 = 0.0;
    kodb::curves::boundedRange(curve1, lo1, hi1);
    kodb::curves::boundedRange(curve2, lo2, hi2);
    for (int iteration = 0; iteration < 100; ++iteration) {
        KoGePoint3d p, q;
        KoGeVector3d dp[2], dq[2];
        curve1.evaluate(t, 2, p, dp);
        curve2.evaluate(s, 2, q, dq);
        const KoGeVector3d chord = q - p;
        // f1 = |chord x T1|^2 would be quartic; use the planar-style residuals chord x T . n with n the normal
        // of the plane of chord and tangents, expressed through the components normal to the chord.
        const KoGeVector3d n1 = chord.crossProduct(dp[0]), n2 = chord.crossProduct(dq[0]);
        const double f1 = n1.lengthSqrd(), f2 = n2.lengthSqrd();
        const double scale = chord.lengthSqrd() * std::max(dp[0].lengthSqrd(), dq[0].lengthSqrd());
        // The chord has shrunk to nothing or both tangents vanish, so there is no direction left
        // to compare.
        if (scale == 0.0)
            return *this;
        // For tangents of equal length this asks that the sine of the angle between chord and
        // tangent be at most 1e-12 at both ends. Scaling by the squared lengths makes the test
        // independent of the size of the model.
        if (f1 <= 1e-24 * scale && f2 <= 1e-24 * scale) {
            success = chord.length() > 0.0;
            break;
        }
        // Gauss-Newton on the residual vectors r1 = chord x T1, r2 = chord x T2 (six equations, two unknowns).
        const KoGeVector3d r1t = (-dp[0]).crossProduct(dp[0]) + chord.crossProduct(dp[1]);
        // Moving s shifts the far end of the chord by dq[0] and leaves the first curve's tangent
        // alone, so no second derivative enters here. In r1t and r2s, the terms that cross a
        // tangent with itself are zero and merely complete the product rule.
        const KoGeVector3d r1s = dq[0].crossProduct(dp[0]);
        const KoGeVector3d r2t = (-dp[0]).crossProduct(dq[0]);
        const KoGeVector3d r2s = dq[0].crossProduct(dq[0]) + chord.crossProduct(dq[1]);
        const double a11 = r1t.lengthSqrd() + r2t.lengthSqrd(), a12 = r1t.dotProduct(r1s) + r2t.dotProduct(r2s);
        const double a22 = r1s.lengthSqrd() + r2s.lengthSqrd();
        const double b1 = r1t.dotProduct(n1) + r2t.dotProduct(n2), b2 = r1s.dotProduct(n1) + r2s.dotProduct(n2);
        // Determinant of the 2 by 2 normal equations. It is zero when the residuals fix no unique
        // step, as with two parallel straight lines.
        const double det = a11 * a22 - a12 * a12;
        if (!(std::abs(det) > 0.0))
            return *this;
        // Solves for both steps by Cramer's rule. Clamping keeps the next evaluation inside the
        // limits obtained for each curve, so a wild step cannot leave them.
        t = std::clamp(t - (a22 * b1 - a12 * b2) / det, lo1, hi1);
        s = std::clamp(s - (a11 * b2 - a12 * b1) / det, lo2, hi2);
    }
    // Reached without success when 100 steps were not enough.
    if (!success)
        return *this;
    param1 = t;
    param2 = s;
    // Runs from the first curve to the second, with the range set back to 0..1.
    return set(curve1.evalPoint(t), curve2.evalPoint(s));
}

// --- Ray ----------------------------------------------------------------------------------------------------------

KoGeRay3d& KoGeRay3d::set(const KoGePoint3d& point, const KoGeVector3d& direction)
{
    mPoint = point;
    mDirection = direction;
    mLower = 0.0;
    return *this;
}

bool KoGeRay3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kRay3d || KoGeLinearEnt3d::isKindOf(kind);
}

void KoGeRay3d::getInterval(KoGeInterval& range) const
{
    range = KoGeInterval();
    // Only the lower end is set, so the interval stays open above.
    range.setLower(mLower);
}

Tarn::ErrorStatus KoGeRay3d::setInterval(const KoGeInterval& range)
{
    // A range with an upper end would describe a segment and a range without a lower end a line,
    // so neither is accepted. Moving the lower bound slides the start along the carrier.
    if (!range.isBoundedBelow() || range.isBoundedAbove())
        return Tarn::eNotApplicable;
    mLower = range.lowerBound();
    return Tarn::eOk;
}

// Replaces the shared reversal, which would negate the direction and make the ray cover the
// opposite side of its carrier.
void KoGeRay3d::reverseParam()
{
    // A ray cannot run towards its start: its points have no reversed parameterisation of this kind, so the
    // ray is left as it is.
}

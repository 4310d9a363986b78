/*
 * Holds a circle or arc as a centre, a unit normal, a unit reference vector in the plane, a radius
 * and two angles, and builds, measures, transforms and samples it. The three-point, bulge and
 * tangent-curve builders work out those values and hand them to the six-argument set, which brings
 * them into normal form. Angles are in radians, counted from the reference vector about the
 * normal, and serve directly as the curve parameter. Other methods lean on that form: mStart must
 * not exceed mEnd, and the span must stay within one turn.
 */
#include <kodb/geometry/curves/circ_arc3d.h>

#include "geometry/curves/curve_numerics.h"

#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

} // namespace

KoGeCircArc3d::KoGeCircArc3d() = default;

KoGeCircArc3d::KoGeCircArc3d(const KoGePoint3d& center, const KoGeVector3d& normal, double radius)
{
    set(center, normal, radius);
}

KoGeCircArc3d::KoGeCircArc3d(const KoGePoint3d& center, const KoGeVector3d& normal, const KoGeVector3d& refVec,
                             double radius, double startAngle, double endAngle)
{
    set(center, normal, refVec, radius, startAngle, endAngle);
}

KoGeCircArc3d::KoGeCircArc3d(const KoGePoint3d& start, const KoGePoint3d& middle, const KoGePoint3d& end)
{
    // For points on one line the three-point set returns before it writes a member, so the default
    // circle stays and mValid alone tells of the failure.
    mValid = set(start, middle, end) == Tarn::eOk;
}

bool KoGeCircArc3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kCircArc3d || kind == KoGe::kConic3d || KoGeCurve3d::isKindOf(kind);
}

KoGeCircArc3d& KoGeCircArc3d::set(const KoGePoint3d& center, const KoGeVector3d& normal, double radius)
{
    return set(center, normal, normal.perpVector(), radius, 0.0, kTwoPi);
}

// The vectors need not be unit or square to each other. Each reference argument is read before its
// own member is overwritten, which lets setAngles pass this object's members back in.
KoGeCircArc3d& KoGeCircArc3d::set(const KoGePoint3d& center, const KoGeVector3d& normal, const KoGeVector3d& refVec,
                                  double radius, double startAngle, double endAngle)
{
    mCenter = center;
    mNormal = kodb::curves::unitOrZero(normal);
    if (mNormal.lengthSqrd() == 0.0)
        mNormal = KoGeVector3d::kZAxis;
    // Only the part of refVec square to the normal is kept: with normal z, (3, 0, 4) becomes (3,
    // 0, 0) and then (1, 0, 0). A refVec along the normal leaves nothing, and a perpendicular of
    // the normal takes its place.
    mRefVec = kodb::curves::unitOrZero(refVec - mNormal * refVec.dotProduct(mNormal));
    if (mRefVec.lengthSqrd() == 0.0)
        mRefVec = kodb::curves::unitOrZero(mNormal.perpVector());
    mRadius = std::abs(radius);
    mStart = startAngle;
    mEnd = endAngle;
    // An end before the start is moved up to within a turn after it: from 5 to 1 the difference is
    // -4, so the end becomes 5 - 4 + 6.283 = 7.283. Equal angles stay an arc of zero sweep, while
    // an end exactly one turn below the start gives a full circle.
    if (!(mEnd > mStart))
        mEnd = mStart + std::fmod(mEnd - mStart, kTwoPi) + (mEnd - mStart == 0.0 ? 0.0 : kTwoPi);
    if (mEnd - mStart > kTwoPi)
        mEnd = mStart + kTwoPi;
    mValid = true;
    return *this;
}

Tarn::ErrorStatus KoGeCircArc3d::set(const KoGePoint3d& start, const KoGePoint3d& middle, const KoGePoint3d& end)
{
    // The centre is where the perpendicular bisectors of the two chords meet, in the plane of the three points.
    const KoGeVector3d a = start - middle, b = end - middle;
    const KoGeVector3d n = a.crossProduct(b);
    const double nn = n.lengthSqrd();
    const double scale = a.lengthSqrd() * b.lengthSqrd();
    // nn / scale is the squared sine of the angle at middle, so the points count as collinear when
    // that sine is 1e-12 or less, whatever their distances.
    if (!(nn > 1e-24 * scale) || scale == 0.0)
        return Tarn::eDegenerateGeometry;
    // For start (1, 0), middle (0, 1) and end (-1, 0), n is -2 along z, nn is 4 and the offset is
    // (0, -1), which puts the centre at the origin.
    const KoGeVector3d offset = (b * a.lengthSqrd() - a * b.lengthSqrd()).crossProduct(n) / (2.0 * nn);
    const KoGePoint3d center = middle + offset;
    // The normal turns from start through middle to end counter-clockwise.
    const KoGeVector3d normal = kodb::curves::unitOrZero((middle - start).crossProduct(end - middle));
    const KoGeVector3d ref = kodb::curves::unitOrZero(start - center);
    const KoGeVector3d y = normal.crossProduct(ref);
    const KoGeVector3d toEnd = end - center;
    // The start lies at angle 0, so the sweep is the angle of the end. atan2 gives -pi/2 for an
    // end three quarters round; the added turn makes it 3 pi/2, so that the arc runs forward
    // through middle.
    double sweep = std::atan2(toEnd.dotProduct(y), toEnd.dotProduct(ref));
    if (sweep <= 0.0)
        sweep += kTwoPi;
    set(center, normal, ref, (start - center).length(), 0.0, sweep);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeCircArc3d::setFromBulge(const KoGePoint3d& start, const KoGePoint3d& end, double bulge,
                                              const KoGeVector3d& normal)
{
    if (normal.lengthSqrd() == 0.0)
        return Tarn::eInvalidInput;
    const KoGeVector3d chord = end - start;
    const double length = chord.length();
    if (length == 0.0 || bulge == 0.0 || !std::isfinite(bulge))
        return Tarn::eDegenerateGeometry;
    // With the included angle 4 atan(b), the centre lies off the chord's midpoint by (1 - b^2) / (4 b) chords.
    const KoGeVector3d n = kodb::curves::unitOrZero(normal);
    // With a normal square to the chord this vector is as long as the chord, so the factor below
    // counts in chords. A bulge of 0.5 puts the centre 0.375 chords to the left and sweeps 4
    // atan(0.5) = 1.854; a bulge of 1 puts it on the midpoint and sweeps pi.
    const KoGeVector3d side = n.crossProduct(chord);
    const KoGePoint3d center = start + chord * 0.5 + side * ((1.0 - bulge * bulge) / (4.0 * bulge));
    const double sweep = 4.0 * std::atan(std::abs(bulge));
    // A negative bulge runs clockwise about the given normal. The sweep has to stay positive for
    // set, so the normal is flipped instead; the sign of the bulge has already put the centre on
    // the other side.
    const KoGeVector3d arcNormal = bulge > 0.0 ? n : -n;
    const KoGeVector3d ref = kodb::curves::unitOrZero(start - center);
    set(center, arcNormal, ref, (start - center).length(), 0.0, sweep);
    return Tarn::eOk;
}

void KoGeCircArc3d::getPlane(KoGePlane& plane) const
{
    (void)plane.set(mCenter, mNormal);
}

KoGeCircArc3d& KoGeCircArc3d::setCenter(const KoGePoint3d& center)
{
    mCenter = center;
    return *this;
}

KoGeCircArc3d& KoGeCircArc3d::setRadius(double radius)
{
    mRadius = std::abs(radius);
    return *this;
}

KoGeCircArc3d& KoGeCircArc3d::setAngles(double startAngle, double endAngle)
{
    // Going through set gives the new angles the same ordering and one-turn limit.
    return set(mCenter, mNormal, mRefVec, mRadius, startAngle, endAngle);
}

bool KoGeCircArc3d::isFullCircle(const KoGeTol& tol) const
{
    // The gap is measured as a length on the rim, not as an angle: with radius 10 and a tolerance
    // of 0.001 it may be up to 0.0001 radians.
    return (mEnd - mStart) * mRadius >= kTwoPi * mRadius - tol.equalPoint();
}

// Tests the whole circle without regard to mStart and mEnd, so a caller with an arc must check the
// hits against its range. The results are line parameters in units of lineDirection, in rising
// order, and only as many entries are written as the return value says.
int KoGeCircArc3d::intersectWithCircle(const KoGePoint3d& linePoint, const KoGeVector3d& lineDirection,
                                       double params[2], const KoGeTol& tol) const
{
    // In the plane of the circle: |P + t d - C|^2 = r^2. A line that only touches gives one point.
    const KoGeVector3d w = linePoint - mCenter;
    const double a = lineDirection.lengthSqrd();
    if (a == 0.0)
        return 0;
    const double foot = -w.dotProduct(lineDirection) / a;
    const double distance = (w + lineDirection * foot).length();
    if (distance > mRadius + tol.equalPoint())
        return 0;
    if (distance >= mRadius - tol.equalPoint()) {
        params[0] = foot;
        return 1;
    }
    // The factored difference of squares keeps its precision when the line passes close to the
    // rim. For radius 5 about the origin, line point (0, 3) and direction (2, 0), a is 4, foot is
    // 0 and half is sqrt(2 * 8 / 4) = 2, which gives x = -4 and x = 4.
    const double half = std::sqrt((mRadius - distance) * (mRadius + distance) / a);
    params[0] = foot - half;
    params[1] = foot + half;
    return 2;
}

// Compares the parametrisation as well as the shape: arcs whose angles differ by a full turn are
// unequal though they cover the same points.
bool KoGeCircArc3d::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    if (other.type() != type())
        return false;
    const auto& arc = static_cast<const KoGeCircArc3d&>(other);
    return mCenter.isEqualTo(arc.mCenter, tol) && std::abs(mRadius - arc.mRadius) <= tol.equalPoint() &&
           mNormal.isEqualTo(arc.mNormal, tol) && startPoint().isEqualTo(arc.startPoint(), tol) &&
           endPoint().isEqualTo(arc.endPoint(), tol) && std::abs(mStart - arc.mStart) <= tol.equalVector() &&
           std::abs(mEnd - arc.mEnd) <= tol.equalVector();
}

// Works only if the map keeps the two in-plane axes equally long and square to each other, to a
// relative 1e-12. For a circle in the xy plane, scaling by (2, 2, 5) passes and doubles the
// radius, while (2, 1, 1) is refused. The tests come before the first write, so a refusal leaves
// the arc unchanged.
Tarn::ErrorStatus KoGeCircArc3d::transformBy(const KoGeMatrix3d& xform)
{
    const KoGeVector3d x = xform * mRefVec, y = xform * yAxis();
    const double lx = x.length(), ly = y.length();
    const double scale = std::max(lx, ly);
    if (!(scale > 0.0) || std::abs(lx - ly) > 1e-12 * scale || std::abs(x.dotProduct(y)) > 1e-12 * scale * scale)
        return Tarn::eNotApplicable;
    // A mirror turns the circle about the other side: the angles stay, the normal follows x cross y.
    mCenter = xform * mCenter;
    mRefVec = x / lx;
    mNormal = kodb::curves::unitOrZero(x.crossProduct(y));
    mRadius *= lx;
    return Tarn::eOk;
}

// The caller owns the result. A map that transformBy refuses is applied to an elliptical arc made
// from this one, so the copy can be of another type.
KoGeCurve3d* KoGeCircArc3d::transformedCopy(const KoGeMatrix3d& xform) const
{
    KoGeCircArc3d circle(*this);
    if (circle.transformBy(xform) == Tarn::eOk)
        return circle.copy();
    KoGeEllipArc3d ellipse(*this);
    return ellipse.transformedCopy(xform);
}

void KoGeCircArc3d::getInterval(KoGeInterval& range) const
{
    range.set(mStart, mEnd);
}

Tarn::ErrorStatus KoGeCircArc3d::setInterval(const KoGeInterval& range)
{
    return kodb::curves::setAngleInterval(range, mStart, mEnd);
}

void KoGeCircArc3d::reverseParam()
{
    // About the negated normal the y axis flips; with the same reference vector, angle a becomes 2 pi - a.
    mNormal = -mNormal;
    kodb::curves::reverseAngles(mStart, mEnd);
}

bool KoGeCircArc3d::isPeriodic(double& period) const
{
    // The period is reported for a partial arc too, since evaluate takes angles outside mStart and
    // mEnd and gives points of the full circle.
    period = kTwoPi;
    return true;
}

void KoGeCircArc3d::evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const
{
    const double c = std::cos(param), s = std::sin(param);
    const KoGeVector3d y = yAxis();
    const KoGeVector3d radial = (mRefVec * c + y * s) * mRadius;
    point = mCenter + radial;
    if (order >= 1)
        derivatives[0] = (y * c - mRefVec * s) * mRadius;
    if (order >= 2)
        derivatives[1] = -radial;
}

double KoGeCircArc3d::angleOf(const KoGePoint3d& point) const
{
    const KoGeVector3d v = point - mCenter;
    double angle = std::atan2(v.dotProduct(yAxis()), v.dotProduct(mRefVec));
    // closestPointTo tests the result against mEnd alone, so the angle has to be counted from
    // mStart.
    angle = kodb::curves::turnFrom(angle, mStart);
    return angle;
}

KoGePoint3d KoGeCircArc3d::closestPointTo(const KoGePoint3d& point, double& param, const KoGeTol&) const
{
    const KoGeVector3d v = point - mCenter;
    const KoGeVector3d inPlane = v - mNormal * v.dotProduct(mNormal);
    // The point above the centre is equally near to all of the circle: the start is as good as any.
    double angle = inPlane.lengthSqrd() == 0.0 ? mStart : angleOf(mCenter + inPlane);
    // An angle past the end falls in the gap of the arc, where the nearest point is one of the two
    // ends; a tie goes to the start.
    if (angle > mEnd) {
        const KoGePoint3d a = evalPoint(mStart), b = evalPoint(mEnd);
        angle = a.distanceTo(point) <= b.distanceTo(point) ? mStart : mEnd;
    }
    param = angle;
    return evalPoint(angle);
}

double KoGeCircArc3d::length(double fromParam, double toParam, double) const
{
    if (!std::isfinite(fromParam) || !std::isfinite(toParam))
        return 0.0;
    return (toParam - fromParam) * mRadius;
}

double KoGeCircArc3d::paramAtLength(double datumParam, double length, bool posParamDir, double) const
{
    if (mRadius == 0.0)
        return datumParam;
    // Length over radius is the angle: on radius 2 a length of 3 moves the parameter by 1.5. The
    // clamp stops at the ends of the arc and needs mStart no greater than mEnd.
    const double t = datumParam + (posParamDir ? length : -length) / mRadius;
    return std::clamp(t, mStart, mEnd);
}

Tarn::ErrorStatus KoGeCircArc3d::getGeomExtents(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const
{
    // The circle is c + r (X cos a + Y sin a); the radius scales both axes alike and moves no extreme.
    kodb::curves::trigonometricArcExtents(*this, mRefVec, yAxis(), mStart, mEnd, startPoint(), endPoint(), minPoint,
                                          maxPoint);
    return Tarn::eOk;
}

void KoGeCircArc3d::getSamplePoints(double fromParam, double toParam, double approxEps, KoGePoint3dArray& points,
                                    KoGeDoubleArray& params) const
{
    points.removeAll();
    params.removeAll();
    if (!std::isfinite(fromParam) || !std::isfinite(toParam))
        return;
    // A chord of angle h deviates by r (1 - cos(h / 2)) from its arc.
    const double eps = std::max(approxEps, mRadius * 1e-12);
    // Solving that deviation for h gives the step. With radius 1 and eps 0.01, acos(0.99) is
    // 0.1415 and the step 0.2831, so a full turn takes 23 chords and 24 points. The clamp keeps
    // acos in its domain when eps is more than twice the radius; the least step and the largest
    // count bound the work for a tiny eps.
    const double ratio = std::clamp(1.0 - eps / std::max(mRadius, 1e-300), -1.0, 1.0);
    const double step = std::max(2.0 * std::acos(ratio), 1e-6);
    const double sweep = std::abs(toParam - fromParam);
    const int count = std::clamp(static_cast<int>(std::ceil(sweep / step)), 1, 1 << 20);
    for (int i = 0; i <= count; ++i) {
        // The last sample uses toParam itself, so rounding cannot miss the end. The signed
        // difference lets the samples run backwards as well.
        const double t = i == count ? toParam : fromParam + (toParam - fromParam) * i / count;
        params.append(t);
        points.append(evalPoint(t));
    }
}

bool KoGeCircArc3d::isLinear(KoGeLine3d&, const KoGeTol&) const
{
    return false;
}

bool KoGeCircArc3d::isPlanar(KoGePlane& plane, const KoGeTol&) const
{
    getPlane(plane);
    return true;
}

namespace {

// The unit normal of the curve at t, turned to the left of its direction about the plane's normal.
void sideAt(const KoGeCurve3d& curve, double t, const KoGeVector3d& normal, KoGePoint3d& point, KoGeVector3d& side,
            KoGeVector3d& sideRate, KoGeVector3d& tangent)
{
    KoGeVector3d d[2];
    curve.evaluate(t, 2, point, d);
    const double speed = d[0].length();
    tangent = d[0];
    if (speed == 0.0) {
        side = sideRate = KoGeVector3d::kIdentity;
        return;
    }
    const KoGeVector3d unitTangent = d[0] / speed;
    // This is the derivative of the unit tangent: the part of d[1] along the tangent changes only
    // the speed and is taken out. The output tangent keeps its full length, because the solver
    // needs the true derivative of the curve.
    const KoGeVector3d rate = (d[1] - unitTangent * unitTangent.dotProduct(d[1])) / speed;
    side = normal.crossProduct(unitTangent);
    sideRate = normal.crossProduct(rate);
}

// Two straight curves give the normal by their cross product and fail when parallel. Otherwise a
// curve that is not straight supplies its plane, the first before the second; a straight one is
// passed over because many planes contain it.
bool commonPlaneNormal(const KoGeCurve3d& curve1, const KoGeCurve3d& curve2, KoGeVector3d& normal)
{
    KoGeLine3d line1, line2;
    KoGePlane plane;
    const bool linear1 = curve1.isLinear(line1), linear2 = curve2.isLinear(line2);
    if (linear1 && linear2) {
        normal = kodb::curves::unitOrZero(line1.direction().crossProduct(line2.direction()));
        return normal.lengthSqrd() > 0.0;
    }
    if ((!linear1 && curve1.isPlanar(plane)) || (!linear2 && curve2.isPlanar(plane))) {
        normal = plane.normal();
        return true;
    }
    return false;
}

} // namespace

// param1 and param2 come in as guesses and go out as the tangent parameters, changed only on
// success. The search must not touch them, since each choice of sides starts from them and the
// solution closest to them wins.
KoGeCircArc3d& KoGeCircArc3d::set(const KoGeCurve3d& curve1, const KoGeCurve3d& curve2, double radius, double& param1,
                                  double& param2, bool& success)
{
    // The centre lies at the radius from both curves along their side normals:
    // C1(t) + r s1 N1(t) = C2(s) + r s2 N2(s), solved by Gauss-Newton for each choice of the sides s1, s2.
    success = false;
    KoGeVector3d normal;
    if (!(radius > 0.0) || !commonPlaneNormal(curve1, curve2, normal))
        return *this;
    double lo1 = 0.0, hi1 = 0.0, lo2 = 0.0, hi2 = 0.0;
    kodb::curves::boundedRange(curve1, lo1, hi1);
    kodb::curves::boundedRange(curve2, lo2, hi2);
    double bestMove = 1e300, bestT = 0.0, bestS = 0.0;
    KoGePoint3d bestCenter;
    // Take the x and y axes as unit-speed lines from the origin, radius 1 and guesses 5 and 5. The
    // four choices give centres at (1, 1), (1, -1), (-1, 1) and (-1, -1); the first has a move of
    // 4 + 4 = 8 against 10, 10 and 12 and is kept.
    for (int sides = 0; sides < 4; ++sides) {
        const double s1 = (sides & 1) ? -1.0 : 1.0, s2 = (sides & 2) ? -1.0 : 1.0;
        double t = param1, s = param2;
        bool converged = false;
        KoGePoint3d center;
        for (int iteration = 0; iteration < 60; ++iteration) {
            KoGePoint3d p, q;
            KoGeVector3d n1, n1Rate, tan1, n2, n2Rate, tan2;
            sideAt(curve1, t, normal, p, n1, n1Rate, tan1);
            sideAt(curve2, s, normal, q, n2, n2Rate, tan2);
            const KoGePoint3d c1 = p + n1 * (radius * s1), c2 = q + n2 * (radius * s2);
            const KoGeVector3d residual = c1 - c2;
            const double scale = std::max({1.0, radius, (p - KoGePoint3d::kOrigin).length()});
            if (residual.length() <= 1e-13 * scale) {
                converged = true;
                center = c1;
                break;
            }
            const KoGeVector3d jt = tan1 + n1Rate * (radius * s1), js = -(tan2 + n2Rate * (radius * s2));
            const double a11 = jt.lengthSqrd(), a12 = jt.dotProduct(js), a22 = js.lengthSqrd();
            const double b1 = jt.dotProduct(residual), b2 = js.dotProduct(residual);
            const double det = a11 * a22 - a12 * a12;
            // The determinant vanishes where the two offset curves run parallel or one of them
            // stands still. No step can be solved there, so this choice of sides is given up.
            if (!(std::abs(det) > 1e-300))
                break;
            // Cramer's rule on the normal equations. The clamps hold both parameters in range, so
            // a tangent point beyond the end of a curve is not accepted.
            t = std::clamp(t - (a22 * b1 - a12 * b2) / det, lo1, hi1);
            s = std::clamp(s - (a11 * b2 - a12 * b1) / det, lo2, hi2);
        }
        const double move = std::abs(t - param1) + std::abs(s - param2);
        if (converged && move < bestMove) {
            bestMove = move;
            bestT = t;
            bestS = s;
            bestCenter = center;
        }
    }
    if (bestMove == 1e300)
        return *this;
    const KoGePoint3d p = curve1.evalPoint(bestT), q = curve2.evalPoint(bestS);
    const KoGeVector3d from = kodb::curves::unitOrZero(p - bestCenter), to = q - bestCenter;
    // The shorter way round from the first tangent point to the second.
    KoGeVector3d arcNormal = normal;
    // With centre (1, 1) and tangent points (1, 0) and (0, 1), from is (0, -1) and to is (-1, 0).
    // Their cross product points along -z, and turning the normal over makes the sweep pi/2
    // instead of 3 pi/2.
    if (from.crossProduct(to).dotProduct(normal) < 0.0)
        arcNormal = -normal;
    const KoGeVector3d y = arcNormal.crossProduct(from);
    double sweep = std::atan2(to.dotProduct(y), to.dotProduct(from));
    if (sweep < 0.0)
        sweep += kTwoPi;
    set(bestCenter, arcNormal, from, radius, 0.0, sweep);
    param1 = bestT;
    param2 = bestS;
    success = true;
    return *this;
}

/*
 * Works out the plane of a point set, the intersections of two curves, the part of a line inside a
 * box and the angle between two vectors about an axis. Intersecting takes several steps:
 * RecenteredCurves may swap far-off curves for copies near the origin, the intersector and
 * classifySides both work on whatever the array then holds, and the shift is added back before a
 * point enters the list. The other public functions work from their arguments alone and keep no
 * state. Where there is nothing to report, output points and normals are left unwritten, so
 * callers must look at the returned kind or the hit flag first.
 */
#include "entities/curves/curve/curve_primitives.h"

#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/curves/curve_curve_int3d.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/util.h>

#include "entities/curves/curve/curve_intersection_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace kodb {
namespace {

constexpr double kRecenterThreshold = 10000.0;
constexpr double kSideStep = 1e-8;
constexpr double kSideZero = 1e-10;
constexpr double kClipSlack = 1e-7;
constexpr double kTurn = 2.0 * std::numbers::pi;

// Side codes of an intersection.
constexpr std::int32_t kEndsHere = 1;
// classifySides casts these numbers straight to CurveSegIntType, so they have to agree with that
// enumeration. A tangential code is the plain code of the same side plus 1.
constexpr std::int32_t kNeither = 0;
constexpr std::int32_t kNeitherFlagged = 2;
constexpr std::int32_t kPositive = 4;
constexpr std::int32_t kPositiveTangential = 5;
constexpr std::int32_t kNegative = 8;
constexpr std::int32_t kNegativeTangential = 9;

void copyOut(const KoGePoint3d& p, const KoGeVector3d& n, double point[3], double normal[3])
{
    point[0] = p.x;
    point[1] = p.y;
    point[2] = p.z;
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
}

KoGeVector3d lineNormal(const KoGeVector3d& direction)
{
    // A zero vector has no perpendicular of its own and falls back to +Z. Lines parallel to the xy
    // plane get +Z too: (1, 1, 0) gives (0, 0, 1).
    if (direction.isZeroLength() || direction.isPerpendicularTo(KoGeVector3d::kZAxis))
        return KoGeVector3d::kZAxis;
    return direction.perpVector();
}

double largestCoordinate(const KoGePoint3d& p)
{
    return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

// Which side of the reference the curve leaves to, between the point's parameter and one nearby.
std::int32_t classifyCrossingSide(bool before, const KoGeCurve3d& curve, double param, double nearby, bool tangential,
                                  bool sideFlag, const KoGeVector3d& reference)
{
    KoGeVector3dArray derivatives;
    KoGeVector3d d;
    // Where the curves touch, the tangent runs along both and tells no side, so the second
    // derivative decides: it shows which way the curve bends. It is not reversed for the part
    // before the point, because bending has the same sign whichever way the curve is run.
    if (tangential) {
        (void)curve.evalPoint(nearby, 2, derivatives);
        d = derivatives.length() > 1 ? derivatives[1] : KoGeVector3d::kIdentity;
    } else {
        (void)curve.evalPoint(param, 1, derivatives);
        d = derivatives.length() > 0 ? derivatives[0] : KoGeVector3d::kIdentity;
        // Walking back from the point goes against the tangent. With tangent and reference both
        // (0, 1, 0), the side before is kNegative and the side after kPositive, which is a plain
        // crossing.
        if (before)
            d = -d;
    }
    if (!d.isZeroLength())
        d.normalize();
    const double s = d.dotProduct(reference);
    // Only d has been made a unit vector; the length of the reference scales s and with it the
    // effect of the threshold.
    if (s > kSideZero)
        return tangential ? kPositiveTangential : kPositive;
    if (s < -kSideZero)
        return tangential ? kNegativeTangential : kNegative;
    return sideFlag ? kNeitherFlagged : kNeither;
}

void classifySides(const KoGeCurve3d& curve, double param, const KoGeInterval& range, bool tangential,
                   const KoGeVector3d& reference, CurveSegIntType sides[2])
{
    const double low = range.lowerBound();
    const double high = range.upperBound();
    const bool closed = curve.isClosed();
    std::int32_t before = kEndsHere;
    // Within kSideStep of the lower bound there is no curve left before the point. An open curve
    // keeps kEndsHere there, while a closed one continues at its other end, so the nearby
    // parameter wraps to just below the upper bound. The side after the point mirrors this.
    if (param > low + kSideStep)
        before = classifyCrossingSide(true, curve, param, param - kSideStep, tangential, false, reference);
    else if (closed)
        before = classifyCrossingSide(true, curve, param, high - kSideStep, tangential, false, reference);
    std::int32_t after = kEndsHere;
    if (high - kSideStep > param)
        after = classifyCrossingSide(false, curve, param, param + kSideStep, tangential, false, reference);
    else if (closed)
        after = classifyCrossingSide(false, curve, param, low + kSideStep, tangential, false, reference);
    sides[0] = static_cast<CurveSegIntType>(before);
    sides[1] = static_cast<CurveSegIntType>(after);
}

} // namespace

KoDb::Planarity planarityOfPoints(std::int32_t count, const double* coordinates, double point[3], double normal[3])
{
    // The array must hold three doubles for each point, x, y and z in turn.
    if (count <= 0 || !coordinates)
        return KoDb::kNonPlanar;
    KoGePoint3dArray points;
    for (std::int32_t i = 0; i < count; ++i)
        points.append(KoGePoint3d(coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]));
    return planarityOfPoints(points, point, normal);
}

KoDb::Planarity planarityOfPoints(const KoGePoint3dArray& points, double point[3], double normal[3])
{
    const int count = points.length();
    if (count == 0)
        return KoDb::kNonPlanar;
    if (count == 1) {
        copyOut(points[0], KoGeVector3d::kZAxis, point, normal);
        return KoDb::kLinear;
    }
    if (count == 2) {
        const KoGeVector3d d = points[1] - points[0];
        // Two equal points leave no direction to be perpendicular to, so the normal is +Z.
        copyOut(points[0], points[0].isEqualTo(points[1]) ? KoGeVector3d::kZAxis : lineNormal(d), point, normal);
        return KoDb::kLinear;
    }
    KoGePlane plane;
    const KoGeUtil::Planarity found = KoGeUtil::getPlaneDefinedBy(points, plane, KoGeContext::gTol.equalPoint());
    // Coincident points are reported as kLinear as well. No point is then farther than the first,
    // the difference below is zero, and lineNormal answers +Z.
    if (found == KoGeUtil::kLinear || found == KoGeUtil::kCoincident) {
        // The line runs from the first point to the one farthest from it.
        KoGePoint3d far = points[0];
        for (int i = 1; i < count; ++i)
            if (points[i].distanceTo(points[0]) > far.distanceTo(points[0]))
                far = points[i];
        copyOut(points[0], lineNormal(far - points[0]), point, normal);
        return KoDb::kLinear;
    }
    if (found == KoGeUtil::kPlanar) {
        copyOut(plane.pointOnPlane(), plane.normal(), point, normal);
        return KoDb::kPlanar;
    }
    return KoDb::kNonPlanar;
}

RecenteredCurves::RecenteredCurves(std::vector<const KoGeCurve3d*>& curves, double threshold)
{
    // The box gathers the extents of all curves that have them, so that one common shift serves
    // every curve and their relative position is kept. Unbounded curves, and those whose extents
    // fail, add nothing to it but are still moved with the rest.
    std::optional<std::pair<KoGePoint3d, KoGePoint3d>> box;
    for (const KoGeCurve3d* curve : curves) {
        KoGeInterval range;
        curve->getInterval(range);
        if (!range.isBounded())
            continue;
        KoGePoint3d low;
        KoGePoint3d high;
        if (curve->getGeomExtents(low, high) != Tarn::eOk)
            continue;
        if (std::max(largestCoordinate(low), largestCoordinate(high)) > threshold)
            mShifted = true;
        if (!box) {
            box.emplace(low, high);
            continue;
        }
        box->first.set(std::min(box->first.x, low.x), std::min(box->first.y, low.y), std::min(box->first.z, low.z));
        box->second.set(std::max(box->second.x, high.x), std::max(box->second.y, high.y),
                        std::max(box->second.z, high.z));
    }
    if (!mShifted || !box)
        return;
    // The shift is the middle of the common box: extents from (20000, 0, 0) to (20010, 10, 0) give
    // (20005, 5, 0), and the copies then lie within 5 of the origin in x and y.
    mShift = (box->first.asVector() + box->second.asVector()) / 2.0;
    const KoGeMatrix3d back = KoGeMatrix3d::translation(-mShift);
    std::vector<const KoGeCurve3d*> moved;
    for (const KoGeCurve3d* curve : curves) {
        std::unique_ptr<KoGeCurve3d> copy(curve->copy());
        // It is all or nothing: one curve that cannot be copied or moved drops the copies made so
        // far and leaves the caller's array as it was. mShift keeps its value then, so shift() may
        // be used only when shifted() is true.
        if (!copy || copy->transformBy(back) != Tarn::eOk) {
            mCopies.clear();
            mShifted = false;
            return;
        }
        moved.push_back(copy.get());
        mCopies.push_back(std::move(copy));
    }
    // The array is replaced only after the last copy has succeeded. Its pointers now belong to
    // mCopies and are valid no longer than this object.
    curves = moved;
}

RecenteredCurves::~RecenteredCurves() = default;

std::int32_t intersectCurveCurve(const KoGeCurve3d& first, const KoGeCurve3d& second, CurveIntxnPtList& list,
                                 const KoGeVector3d* reference)
{
    std::vector<const KoGeCurve3d*> curves = {&first, &second};
    // The references a and b may point into the copies, so this object must outlive each use of
    // them.
    const RecenteredCurves recentered(curves, kRecenterThreshold);
    const KoGeCurve3d& a = *curves[0];
    const KoGeCurve3d& b = *curves[1];
    // Identity is tested on the arguments, not on a and b: after a shift one curve given twice has
    // become two separate copies, and its self-intersections would no longer be asked for.
    const KoGeCurveCurveInt3d crossings = &first == &second ? KoGeCurveCurveInt3d(a) : KoGeCurveCurveInt3d(a, b);
    const bool equal = a.isEqualTo(b);
    KoGeInterval range(1e-12);
    a.getInterval(range);
    const std::int32_t count = crossings.numIntPoints();
    for (std::int32_t i = 0; i < count; ++i) {
        KoGePoint3d point = crossings.intPoint(i);
        double onFirst = 0.0;
        double onSecond = 0.0;
        (void)crossings.getIntParams(i, onFirst, onSecond);
        // Without a reference both sides stay 0, which is kNeither.
        CurveSegIntType sides[2] = {};
        if (reference)
            classifySides(a, onFirst, range, crossings.isTangential(i), *reference, sides);
        // Only the point needs moving back. A translation changes neither the parameters on the
        // curves nor the directions compared with the reference.
        if (recentered.shifted())
            point += recentered.shift();
        list.addPoint(point.x, point.y, point.z, onFirst, onSecond, sides, nullptr, equal ? 1 : 0);
    }
    return count;
}

void clipLineToBox(const KoGeVector3d& direction, const KoGePoint3d& point, const KoGePoint3d& boxMinimum,
                   ClipKind kind, const KoGePoint3d& boxMaximum, KoGePoint3d& start, KoGePoint3d& end, bool& hit)
{
    // These bound the parameter t of point + t × direction; an empty one means no limit yet. A ray
    // starts with t from 0 and a segment with t from 0 to 1, each widened by the slack so that an
    // end lying on the box is not lost to rounding. The start can therefore lie a little before
    // the point.
    std::optional<double> lower;
    std::optional<double> upper;
    if (kind != ClipKind::kUnbounded)
        lower = -kClipSlack;
    if (kind == ClipKind::kSegment)
        upper = 1.0 + kClipSlack;
    const double d[3] = {direction.x, direction.y, direction.z};
    const double p[3] = {point.x, point.y, point.z};
    const double low[3] = {boxMinimum.x, boxMinimum.y, boxMinimum.z};
    const double high[3] = {boxMaximum.x, boxMaximum.y, boxMaximum.z};
    for (int axis = 0; axis < 3; ++axis) {
        // Dividing by a component this small would give huge or undefined parameters.
        if (std::fabs(d[axis]) <= kClipSlack)
            continue;
        double t1 = (low[axis] - p[axis]) / d[axis];
        double t2 = (high[axis] - p[axis]) / d[axis];
        if (t1 > t2)
            std::swap(t1, t2);
        // Each axis narrows the interval. For the segment from (0, 0, 0) with direction (4, 2, 1)
        // and the box (1, 0, 0) to (2, 2, 2), the axes give 0.25 to 0.5, 0 to 1 and 0 to 2. That
        // leaves 0.25 to 0.5, so start is (1, 0.5, 0.25) and end is (2, 1, 0.5).
        lower = lower ? std::max(*lower, t1) : t1;
        upper = upper ? std::min(*upper, t2) : t2;
    }
    // A limit is still empty here only if no axis could be used; an unbounded line then gives its
    // own point as both start and end.
    const double from = lower.value_or(0.0);
    const double to = upper.value_or(0.0);
    // Equal limits count as a hit, so a line that just touches a corner yields the same point
    // twice.
    hit = !(to < from);
    if (!hit)
        return;
    start = point + direction * from;
    end = point + direction * to;
}

void clipLineToBox(const KoGeVector3d& direction, const KoGePoint3d& point, const KoGePoint3d& boxMinimum,
                   ClipKind kind, const KoGePoint3d& boxMaximum, KoGePoint3d& start, bool& hit)
{
    KoGePoint3d end;
    clipLineToBox(direction, point, boxMinimum, kind, boxMaximum, start, end, hit);
}

double angleAboutAxis(const KoGeVector3d& axis, const KoGeVector3d& u, const KoGeVector3d& v)
{
    // The cross product with the axis drops the part along the axis and turns the rest by a
    // quarter. Both vectors are turned alike, so the angle between p and q is that between u and v
    // seen along the axis.
    const KoGeVector3d p = u.crossProduct(axis).normal();
    const KoGeVector3d q = v.crossProduct(axis).normal();
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
    double angle = std::acos(std::clamp(p.dotProduct(q), -1.0, 1.0));
    // acos knows only 0 to π; the sign of the triple product tells the direction. About +Z from
    // (1, 0, 0) to (0, -1, 0) it finds π/2, the product is -1, and the answer becomes 3π/2.
    if (axis.dotProduct(u.crossProduct(v)) < 0.0)
        angle = -angle;
    if (angle < 0.0)
        angle += kTurn;
    else if (angle > kTurn)
        angle -= kTurn;
    return angle;
}

} // namespace kodb

// The curve protocol shared by the spline and the helix: parameters, points, lengths, derivatives, closest points,
// projections, splits, the area, intersections, snaps, drawing and the common rows of the listing.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>

#include "database/entities/exploded_pieces.h"
#include "entities/curves/curve/curve_geometry.h"
#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/curves/curve/curve_primitives.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/messages.h"
#include "entities/splines/modeler_bridge.h"
#include "entities/splines/modeler_curve_imp.h"
#include "entities/splines/spline_imp.h"
#include "entities/splines/tangent_lines.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Answers the questions of the curve protocol for a curve held in one of two forms, a modeler
// entity or a curve of the geometry library, with modeler() telling which. The queries fetch the
// curve through reachCurve(), report eDegenerateGeometry when there is none, and hand the pointer
// and that flag to helpers that serve both forms. The getters of points and derivatives share
// evalCurve, nearest points come from closestPointAndParam, and distances from paramAtLength and
// lengthBetweenParams. Splits work on clones and leave this curve as it is. Without a projection,
// curves of mixed forms meet in the modeler.
constexpr double kOnCurveSquared = 9.999999999999998e-13;
// Bounds the cosine between two unit vectors, so a foot may be about 1e-7 radians off the right
// angle.
constexpr double kPerpendicularTolerance = 1e-7;
// Bounds the length of the cross product of two unit vectors, which is the sine of the angle
// between them.
constexpr double kCollinearTolerance = 1e-7;
// These two stand for a place beyond the start and beyond the end when breakAtParams is to cut
// away one whole side of a value; a curve's own parameters must lie between them.
constexpr double kBreakStart = -1e10;
constexpr double kBreakEnd = 1e10;
// A split value this close to an end of the piece being cut, in parameter units, makes no piece of
// its own.
constexpr double kSplitTolerance = 1e-7;
// Decides, in parameter units, whether the first and the last split value name the ends of the
// curve.
constexpr double kNearZero = 1e-6;

// The modeler curve of a spline, or of an ellipse that the modeler holds, which meets others as a modeler curve;
// an ellipse of the geometry library meets them as its arc.
const KoDbImpModelerCurve* heldFreeFormCurve(const KoDbEntity* entity)
{
    const KoDbImpModelerCurve* imp = kodb::freeFormCurveOf(entity);
    return imp && (KoDbSpline::cast(entity) || imp->modeler()) ? imp : nullptr;
}

const KoGeCurve3d* geOf(const ENTITY* curve)
{
    // Both forms of curve travel as ENTITY pointers. The cast holds for a curve whose modeler() is
    // false; a real modeler entity is no KoGeCurve3d, so callers must look at modeler() first.
    return reinterpret_cast<const KoGeCurve3d*>(curve);
}

// Appends the points of an intersection that answered status: all of them, or none when the list finds no room for
// one, the answer then eOutOfMemory where the intersection itself answered eOk.
Tarn::ErrorStatus appendListed(CurveIntxnPtList& list, KoGePoint3dArray& points, Tarn::ErrorStatus status)
{
    kodb::WholeAppend met(points);
    for (std::int32_t i = 0; i < list.count(); ++i)
        if (!met.add(KoGePoint3d(list[i].x, list[i].y, list[i].z)))
            break;
    return status == Tarn::eOk ? met.status() : status;
}

KoDbCurve* cloneCurve(const KoDbObject* object)
{
    return KoDbCurve::cast(object->clone());
}

// The interrupt word of the document the curve belongs to.
std::uint32_t& interruptWordOf(const KoDbDatabase* database)
{
    return *getGlobalsOf(database)->interruptWord();
}

// Where the document allows it and the user asked for a break, the break is noted in its interrupt word.
bool brokenOff(const KoDbDatabase* database)
{
    return getGlobalsOf(database)->latchInterrupt() != 0;
}

} // namespace

KoDbImpModelerCurve::KoDbImpModelerCurve(KoDbEntity* owner) : KoDbImpModelerGeometry(owner, false) {}

KoDbImpModelerCurve::~KoDbImpModelerCurve() = default;

// A straight curve gets a plane too, the one that planarity() reports. For a curve in no plane the
// answer is still eOk and plane stays as it came, so a caller must look at result before it uses
// plane.
Tarn::ErrorStatus KoDbImpModelerCurve::getPlane(KoGePlane& plane, KoDb::Planarity& result) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    KoGePoint3d origin;
    KoGeVector3d normal;
    result = planarity(origin, normal);
    if (result != KoDb::kNonPlanar)
        (void)plane.set(origin, normal);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getStartParam(double& param) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    param = startParam();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getEndParam(double& param) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    param = endParam();
    return Tarn::eOk;
}

// Without a reachable curve the point stays as it was constructed and nothing tells the caller,
// which is why getStartPoint tests reachCurve() before it calls this.
KoGePoint3d KoDbImpModelerCurve::startPoint() const
{
    KoGePoint3d point;
    (void)evalPoint(startParam(), point);
    return point;
}

KoGePoint3d KoDbImpModelerCurve::endPoint() const
{
    KoGePoint3d point;
    (void)evalPoint(endParam(), point);
    return point;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getStartPoint(KoGePoint3d& point) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    point = startPoint();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getEndPoint(KoGePoint3d& point) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    return getPointAtParam(endParam(), point);
}

Tarn::ErrorStatus KoDbImpModelerCurve::evalPoint(double param, KoGePoint3d& point) const
{
    return evalCurve(param, point, nullptr, nullptr);
}

// The getters of points and derivatives end here. Null for first or second means that the
// derivative is not wanted. NaN and infinity are turned away before the helper sees them, and a
// failure leaves the outputs untouched.
Tarn::ErrorStatus KoDbImpModelerCurve::evalCurve(double param, KoGePoint3d& point, KoGeVector3d* first,
                                                 KoGeVector3d* second) const
{
    const ENTITY* held = reachCurve();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    kodb::modelerEvalCurve(held, modeler(), param, point, first, second);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getPointAtParam(double param, KoGePoint3d& point) const
{
    return evalCurve(param, point, nullptr, nullptr);
}

Tarn::ErrorStatus KoDbImpModelerCurve::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    KoGePoint3d point;
    KoGeVector3d first;
    if (const Tarn::ErrorStatus status = evalCurve(param, point, &first, nullptr); status != Tarn::eOk)
        return status;
    deriv = first;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    KoGePoint3d point;
    KoGeVector3d first;
    KoGeVector3d second;
    if (const Tarn::ErrorStatus status = evalCurve(param, point, &first, &second); status != Tarn::eOk)
        return status;
    deriv = second;
    return Tarn::eOk;
}

// A point beyond the ends counts as nearest to the nearer end.
void KoDbImpModelerCurve::closestPointAndParam(const KoGePoint3d& given, KoGePoint3d& result, double& param) const
{
    const ENTITY* held = reachCurve();
    // Should the search set no parameter, 1e10 lies outside a range such as [0, 10], and the
    // choice between the ends below decides.
    param = 1e10;
    kodb::modelerClosestPtToCurve(held, modeler(), given, result, param, false);
    const double s = startParam();
    const double e = endParam();
    if (s <= param && param <= e)
        return;
    const KoGePoint3d start = startPoint();
    const KoGePoint3d end = endPoint();
    // In a range [0, 10] a search that ends at 12 comes here: a point nearer to the end gets 10
    // and the end point. At equal distances the end wins.
    if (given.distanceTo(start) < given.distanceTo(end)) {
        param = s;
        result = start;
    } else {
        param = e;
        result = end;
    }
}

Tarn::ErrorStatus KoDbImpModelerCurve::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    KoGePoint3d closest;
    closestPointAndParam(point, closest, param);
    const KoGeVector3d gap = point - closest;
    // The bound is on the square, about 1e-12, so the point may lie some 1e-6 away; a gap of 2e-6
    // gives 4e-12 and is refused.
    if (gap.dotProduct(gap) > kOnCurveSquared)
        return Tarn::eGeneralModelingFailure;
    return Tarn::eOk;
}

double KoDbImpModelerCurve::lengthBetweenParams(double p1, double p2) const
{
    const double s = startParam();
    const double e = endParam();
    // Clamping and swapping allow values in either order and past the ends: in [0, 10] the pair 12
    // and 4 becomes 4 and 10. std::clamp needs s not above e, and a NaN would pass through it, so
    // getDistAtParam tests its value first.
    p1 = std::clamp(p1, s, e);
    p2 = std::clamp(p2, s, e);
    if (p1 > p2)
        std::swap(p1, p2);
    return kodb::curveLength(reachCurve(), modeler(), p1, p2);
}

Tarn::ErrorStatus KoDbImpModelerCurve::paramAtLength(double from, double length, double& param) const
{
    const ENTITY* held = reachCurve();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(from) || !std::isfinite(length))
        return Tarn::eInvalidInput;
    const bool found = kodb::curveParamAtLength(held, modeler(), from, length, param);
    // A user's break noted by the end of the search counts as a failure even when a parameter was
    // found, and param may already be written by then.
    return found && !(interruptWordOf(database()) & KoDbGlobals::kInterrupted) ? Tarn::eOk
                                                                               : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getDistAtParam(double param, double& dist) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    // A value past the end gives the whole length and one before the start gives the length of an
    // empty range, because lengthBetweenParams clamps it.
    dist = lengthBetweenParams(startParam(), param);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getParamAtDist(double dist, double& param) const
{
    return paramAtLength(startParam(), dist, param);
}

// With no direction this is the plain nearest point. With one, the curve is flattened along it,
// the nearest point is found on the flat curve, and that point is carried back along the direction
// to the curve itself.
Tarn::ErrorStatus KoDbImpModelerCurve::closestPointAlong(const KoGePoint3d& given, const KoGeVector3d* direction,
                                                         KoGePoint3d& result) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    double param = 0.0;
    if (!direction) {
        closestPointAndParam(given, result, param);
        return Tarn::eOk;
    }
    if (direction->isZeroLength())
        return Tarn::eInvalidInput;
    // The curve seen along the direction: projected onto the plane through the point across it.
    const KoGePlane plane(given, *direction);
    std::unique_ptr<KoDbCurve> projected(projectOnto(plane, nullptr));
    if (!projected)
        return Tarn::eGeneralModelingFailure;
    if (const KoDbImpModelerCurve* imp = kodb::freeFormCurveOf(projected.get())) {
        KoGePoint3d onFlat;
        imp->closestPointAndParam(given, onFlat, param);
        KoGePoint3d origin;
        KoGeVector3d normal;
        if (planarity(origin, normal) == KoDb::kPlanar) {
            // The line of sight through the point meets the curve's plane unless it runs along it.
            const double across = normal.dotProduct(*direction);
            if (std::fabs(across) > 1e-10) {
                // The factor is the step along direction that puts onFlat into the curve's plane.
                // For a curve in z = 5, a direction (0, 0, 2) and onFlat (3, 4, 0) it is 5 / 2 =
                // 2.5, which gives (3, 4, 5); direction need not have unit length.
                result = onFlat + *direction * (normal.dotProduct(origin - onFlat) / across);
                return Tarn::eOk;
            }
        }
        // A curve in no single plane, or one whose plane is seen edge-on, has no such formula; the
        // parameter found on the flat curve goes along to pointSeenAt.
        result = pointSeenAt(onFlat, param, *direction, plane);
        return Tarn::eOk;
    }
    // Seen edge-on the curve projects to a line: the curve meets the line of sight through its nearest point.
    KoGePoint3d nearest;
    if (projected->getClosestPointTo(given, *direction, nearest, false) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    result = nearest;
    KoGePoint3dArray met;
    const std::unique_ptr<KoDbLine> sight(new KoDbLine(nearest, nearest + *direction));
    // kExtendArg makes the short sight segment count as an endless line, so crossings on both
    // sides of nearest are found. Without a crossing the point on the projected line stands.
    if (intersectWith(sight.get(), KoDb::kExtendArg, nullptr, met, 0, 0) == Tarn::eOk && !met.isEmpty()) {
        double best = 1e300;
        for (int i = 0; i < met.length(); ++i) {
            // The crossing lowest along the direction wins: values of 3 and -2 give the one at -2.
            const double along = (met[i] - nearest).dotProduct(*direction);
            if (along < best) {
                best = along;
                result = met[i];
            }
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::pointAtDistFromNearerEnd(const KoGePoint3d& given, double length,
                                                                KoGePoint3d& point, KoGeVector3d& tangent) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    const double s = startParam();
    const double e = endParam();
    KoGePoint3d closest;
    double p = 0.0;
    closestPointAndParam(given, closest, p);
    double base = s;
    double along = length;
    // The nearer end is chosen by parameter, not by length, and from the far end the length runs
    // backwards: in [0, 10] a parameter of 7 measures from 10 with -length. A tie measures from
    // the start.
    if (std::fabs(e - p) < std::fabs(s - p)) {
        base = e;
        along = -length;
    }
    double q = 0.0;
    if (const Tarn::ErrorStatus status = paramAtLength(base, along, q); status != Tarn::eOk)
        return status;
    return evalCurve(q, point, &tangent, nullptr);
}

Tarn::ErrorStatus KoDbImpModelerCurve::getProjectedCurve(const KoGePlane& plane, const KoGeVector3d* direction,
                                                         KoDbCurve*& projected) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    KoDbCurve* made = projectOnto(plane, direction);
    if (!made)
        return Tarn::eGeneralModelingFailure;
    projected = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getSpline(KoDbSpline*& spline) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    KoDbSpline* made = toSpline();
    if (!made)
        return Tarn::eGeneralModelingFailure;
    spline = made;
    return Tarn::eOk;
}

// Pieces are cut from copies: the working copy keeps what lies before a value, a copy of it what lies after. A
// failure, of the input or for want of memory, ends the split; the pieces handed out before it are the caller's.
Tarn::ErrorStatus KoDbImpModelerCurve::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& pieces) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    const bool closedPeriodic = isPeriodic() && isClosed();
    const int count = params.length();
    // One cut opens a closed periodic curve but does not part it, so such a curve needs at least
    // two values.
    if (count == 0 || (closedPeriodic && count == 1))
        return Tarn::eGeneralModelingFailure;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(params[i]))
            return Tarn::eInvalidInput;
    std::unique_ptr<KoDbCurve> working(cloneCurve(publicObject()));
    if (!working)
        return Tarn::eOutOfMemory;
    // The cast relies on a clone having the same implementation class as the object it was cloned
    // from.
    auto impOf = [](KoDbCurve* curve) { return static_cast<KoDbImpModelerCurve*>(curve->imp()); };
    double s = startParam();
    double e = endParam();
    const bool firstAtStart = std::fabs(params[0] - s) < kNearZero;
    const bool lastAtEnd = std::fabs(params[count - 1] - e) < kNearZero;
    int first = 0;
    int last = count - 1;
    if (closedPeriodic) {
        // On a closed curve both ends are the same seam, so of the two the last is dropped: 0, 3,
        // 10 in [0, 10] leaves cuts at 0 and 3. The values 0 and 10 alone leave a single cut,
        // which fails at the test of from and to.
        if (firstAtStart && lastAtEnd)
            --last;
        const double from = params[first];
        const double to = params[last];
        if (to < from || to - from <= kSplitTolerance)
            return Tarn::eGeneralModelingFailure;
        std::unique_ptr<KoDbCurve> around(cloneCurve(publicObject()));
        if (!around)
            return Tarn::eOutOfMemory;
        KoDbEntity* spare = nullptr;
        // The working copy keeps [from, to], the other the rest around the seam.
        if (impOf(working.get())->breakAtParams(to, from, spare) != Tarn::eOk ||
            impOf(around.get())->breakAtParams(from, to, spare) != Tarn::eOk)
            return Tarn::eGeneralModelingFailure;
        delete spare;
        if (last - first == 1) {
            const bool whole =
                kodb::handOverPiece(pieces, std::move(working)) && kodb::handOverPiece(pieces, std::move(around));
            return whole ? Tarn::eOk : Tarn::eOutOfMemory;
        }
        if (!kodb::handOverPiece(pieces, std::move(around)))
            return Tarn::eOutOfMemory;
        // The rest is an open split of [from, to], whose end values are cuts already made. For 2,
        // 5, 8 in [0, 10] the piece from 8 over the seam to 2 has gone out first, and the loop
        // cuts [2, 8] at 5.
        s = from;
        e = to;
        ++first;
        --last;
    } else {
        if (count < 3 && firstAtStart && lastAtEnd)
            return kodb::handOverPiece(pieces, std::move(working)) ? Tarn::eOk : Tarn::eOutOfMemory;
        if (firstAtStart)
            ++first;
        if (lastAtEnd)
            --last;
    }
    for (int i = first; i <= last; ++i) {
        const double p = params[i];
        // Values must ascend and lie in what is still uncut, for s has moved up to the last cut;
        // 5, 3 in [0, 10] fails at 5, before a cut is made.
        if (p < s - kSplitTolerance || p > e + kSplitTolerance || (i < last && params[i + 1] < p))
            return Tarn::eGeneralModelingFailure;
        // A repeated value is skipped here: after a cut at 3, s is 3, and a second 3 no longer
        // lies above s + 1e-7.
        if (!(s + kSplitTolerance < p && p < e - kSplitTolerance))
            continue;
        std::unique_ptr<KoDbCurve> rest(cloneCurve(working.get()));
        if (!rest)
            return Tarn::eOutOfMemory;
        KoDbEntity* spare = nullptr;
        // For p = 4 in [0, 10] working loses what follows 4 and keeps [0, 4], while rest loses
        // what precedes 4 and keeps [4, 10].
        if (impOf(working.get())->breakAtParams(p, kBreakEnd, spare) != Tarn::eOk ||
            impOf(rest.get())->breakAtParams(kBreakStart, p, spare) != Tarn::eOk)
            return Tarn::eGeneralModelingFailure;
        delete spare;
        // Handed out after both cuts have succeeded, so a failed break leaves no half-made piece
        // in the list.
        if (!kodb::handOverPiece(pieces, std::move(working)))
            return Tarn::eOutOfMemory;
        working = std::move(rest);
        s = p;
    }
    return kodb::handOverPiece(pieces, std::move(working)) ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbImpModelerCurve::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& pieces) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    KoGeDoubleArray params;
    for (int i = 0; i < points.length(); ++i) {
        double p = 0.0;
        // A point off the curve counts as wrong input and ends the call before the first piece is
        // made.
        if (getParamAtPoint(points[i], p) != Tarn::eOk)
            return Tarn::eInvalidInput;
        if (params.append(p) < 0)
            return Tarn::eOutOfMemory;
    }
    // Points may come in arbitrary order, while the split by values insists on ascending ones.
    std::sort(params.begin(), params.end());
    return getSplitCurves(params, pieces);
}

Tarn::ErrorStatus KoDbImpModelerCurve::getArea(double& area) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    if (!isPlanarCurve())
        return Tarn::eNonPlanarEntity;
    const double value = kodb::curveArea(reachCurve(), modeler(), isClosed());
    // A failed computation is a failure, never an area.
    if (value < 0.0)
        return Tarn::eGeneralModelingFailure;
    area = value;
    return Tarn::eOk;
}

double KoDbImpModelerCurve::curveLength() const
{
    if (!reachCurve())
        return 0.0;
    return kodb::curveLength(reachCurve(), modeler(), startParam(), endParam());
}

Tarn::ErrorStatus KoDbImpModelerCurve::getBounds(KoGePoint3d& low, KoGePoint3d& high) const
{
    const ENTITY* held = reachCurve();
    if (!held)
        return Tarn::eDegenerateGeometry;
    kodb::getCurveBounds(held, modeler(), startParam(), endParam(), low, high);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::perpendicularPoint(const KoGePoint3d& from, KoGePoint3d& result, double& param,
                                                          bool useGuess) const
{
    const ENTITY* held = reachCurve();
    if (!held)
        return Tarn::eDegenerateGeometry;
    // With useGuess the incoming result and param are where the search starts, so the caller must
    // have set both; otherwise it starts at the beginning of the curve.
    if (!useGuess) {
        param = startParam();
        result = startPoint();
    }
    kodb::modelerClosestPtToCurve(held, modeler(), from, result, param, useGuess);
    KoGePoint3d point;
    KoGeVector3d tangent;
    kodb::modelerEvalCurve(held, modeler(), param, point, &tangent, nullptr);
    result = point;
    KoGeVector3d d = from - point;
    // A point on the curve is its own foot, and a zero vector has no direction for the test below.
    if (d.isZeroLength())
        return Tarn::eOk;
    if (tangent.isZeroLength())
        return Tarn::eGeneralModelingFailure;
    d.normalize();
    tangent.normalize();
    // The search may end at a place that is merely nearest. From (3, 4) to an end at the origin
    // with tangent (1, 0) the unit vector is (0.6, 0.8), the product 0.6, and there is no
    // perpendicular.
    return std::fabs(d.dotProduct(tangent)) > kPerpendicularTolerance ? Tarn::eGeneralModelingFailure : Tarn::eOk;
}

// The point where a line from the given point touches the curve. A straight curve touches such a line only when
// the point lies on its line, and then at its start; a planar one is searched in its plane, from the given point
// (useGuess) or from the curve's point nearest the given point brought into that plane.
Tarn::ErrorStatus KoDbImpModelerCurve::tangentPoint(const KoGePoint3d& from, KoGePoint3d& result, double& param,
                                                    bool useGuess) const
{
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    KoGePoint3d origin;
    KoGeVector3d normal;
    const KoDb::Planarity kind = planarity(origin, normal);
    if (kind == KoDb::kLinear) {
        const KoGePoint3d start = startPoint();
        KoGeVector3d toStart = start - from;
        KoGeVector3d toEnd = endPoint() - from;
        if (!toStart.isZeroLength())
            toStart.normalize();
        if (!toEnd.isZeroLength())
            toEnd.normalize();
        // A point lying on an end leaves one vector at zero, so the product is zero and the point
        // counts as on the line.
        if (toStart.crossProduct(toEnd).length() > kCollinearTolerance)
            return Tarn::eGeneralModelingFailure;
        result = start;
        param = startParam();
        return Tarn::eOk;
    }
    if (kind != KoDb::kPlanar || normal.isZeroLength())
        return Tarn::eGeneralModelingFailure;
    const KoGeVector3d unit = normal.normal();
    // Takes off the part of from that runs along the normal. For a curve in z = 2 the point (1, 1,
    // 7) becomes (1, 1, 2), as a tangent in the plane needs a point of the plane.
    const KoGePoint3d projected = from - unit * unit.dotProduct(from - origin);
    KoGePoint3d guess = result;
    if (!useGuess) {
        double ignored = 0.0;
        closestPointAndParam(projected, guess, ignored);
    }
    KoGePoint3d touch;
    KoGePoint3d through;
    if (const Tarn::ErrorStatus status =
            kodb::lineTangentTo2Curves(this, nullptr, guess, projected, 0, touch, through, false);
        status != Tarn::eOk)
        return status;
    // The search gives a touch point without a parameter; the curve's point nearest to it supplies
    // both outputs.
    closestPointAndParam(touch, result, param);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::intersectWithLine(const KoGePoint3d& first, const KoGePoint3d& second,
                                                         CurveIntxnPtList& list, std::int32_t& count, bool,
                                                         bool extendLine, const KoGeVector3d* normal) const
{
    const ENTITY* held = reachCurve();
    if (!held)
        return Tarn::eDegenerateGeometry;
    count = 0;
    // Two equal points give no direction. The line is then a single point, met when it lies on the
    // curve; intersectInModeler uses this for point entities.
    if (first.isEqualTo(second)) {
        KoGePoint3d closest;
        double param = 0.0;
        closestPointAndParam(first, closest, param);
        if (closest.isEqualTo(first)) {
            list.addPoint(closest.x, closest.y, closest.z, param, 0.0, nullptr, nullptr, 0);
            count = 1;
        }
        return Tarn::eOk;
    }
    KoGePoint3d from = first;
    KoGePoint3d to = second;
    if (extendLine) {
        KoGePoint3d low;
        KoGePoint3d high;
        kodb::getCurveBounds(held, modeler(), startParam(), endParam(), low, high);
        // The margin gives thickness to the box of a curve that lies in a coordinate plane, and
        // keeps a line that just grazes the box from being lost.
        const double margin = 10.0 * kodb::modelerResabs(modeler());
        low -= KoGeVector3d(margin, margin, margin);
        high += KoGeVector3d(margin, margin, margin);
        bool hit = false;
        // An endless line is cut down to its part inside the curve's box; a line that misses the
        // box cannot meet the curve, which is eOk with a count of 0.
        kodb::clipLineToBox(second - first, first, low, kodb::ClipKind::kUnbounded, high, from, to, hit);
        if (!hit)
            return Tarn::eOk;
    }
    if (normal) {
        KoGePoint3d origin;
        KoGeVector3d own;
        KoDb::Planarity kind = planarity(origin, own);
        if (kind == KoDb::kLinear) {
            KoGePoint3dArray corners;
            corners.append(from);
            corners.append(to);
            KoGePoint3d end;
            (void)evalStartPoint(end);
            corners.append(end);
            (void)evalEndPoint(end);
            corners.append(end);
            double point[3];
            double across[3];
            kind = kodb::planarityOfPoints(corners, point, across);
        }
        if (kind == KoDb::kNonPlanar)
            return Tarn::eGeneralModelingFailure;
        if (kind == KoDb::kPlanar) {
            // The given normal must have unit length too. The cosine may fall short of 1 by 1e-7,
            // an angle of some 4.5e-4 radians, and opposite directions agree.
            const double alignment = std::fabs(own.normal().dotProduct(*normal));
            if (alignment < 0.9999999 || alignment > 1.0000001)
                return Tarn::eGeneralModelingFailure;
        }
    }
    count = kodb::intersectCurveWithSegment(modeler(), held, from, to, list, normal);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::intersectWithArc(double radius, const KoGePoint3d& center,
                                                        const KoGeVector3d& normal, const KoGeVector3d& reference,
                                                        double startAngle, double endAngle, CurveIntxnPtList& list,
                                                        std::int32_t& count, bool, bool fullCircle) const
{
    const ENTITY* held = reachCurve();
    if (!held)
        return Tarn::eDegenerateGeometry;
    count = 0;
    // A reference this short, about 3.2e-4 at most, is taken to give no direction to measure
    // angles from, and the arc is treated as its center point.
    if (reference.lengthSqrd() <= 1e-7) {
        KoGePoint3d closest;
        double param = 0.0;
        closestPointAndParam(center, closest, param);
        if (closest.isEqualTo(center)) {
            list.addPoint(closest.x, closest.y, closest.z, param, 0.0, nullptr, nullptr, 0);
            count = 1;
        }
        return Tarn::eOk;
    }
    // The incoming end angle is dropped for a full circle, which is why intersectInModeler can
    // pass 0 for both angles of a circle.
    if (fullCircle)
        endAngle = startAngle + 2.0 * std::numbers::pi;
    count = kodb::intersectCurveArc(held, modeler(), center, normal, reference, radius, startAngle, endAngle, list);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpModelerCurve::intersectWithCurve(const KoDbImpModelerCurve* other, CurveIntxnPtList& list,
                                                          std::int32_t& count, bool, bool extendOther) const
{
    const ENTITY* held = reachCurve();
    const ENTITY* otherHeld = other ? other->reachCurve() : nullptr;
    if (!held || !otherHeld)
        return Tarn::eDegenerateGeometry;
    if (extendOther) {
        // The other curve answers with the roles exchanged; its entries come back with their parameters swapped.
        const std::int32_t before = list.count();
        // extendOther is false in this call, so the other curve does not exchange the roles again.
        const Tarn::ErrorStatus status = other->intersectWithCurve(this, list, count, true, false);
        for (std::int32_t i = before; i < list.count(); ++i)
            std::swap(list[i].param1, list[i].param2);
        return status;
    }
    if (modeler() == other->modeler()) {
        count = kodb::intersectCurves(held, otherHeld, modeler(), list, nullptr);
        return Tarn::eOk;
    }
    // The curve of the geometry library goes into the modeler for the call.
    const bool thisInModeler = modeler();
    // The entity made here is temporary and is deleted below once the crossings are found; it is
    // not cut at its corners.
    ENTITY* converted = kodb::modelerCurveFromGeCurve(*geOf(thisInModeler ? otherHeld : held), false);
    if (!converted)
        return Tarn::eGeneralModelingFailure;
    count = thisInModeler ? kodb::intersectCurves(held, converted, true, list, nullptr)
                          : kodb::intersectCurves(converted, otherHeld, true, list, nullptr);
    (void)kodb::modelerDeleteEntity(converted, true);
    return Tarn::eOk;
}

// Every other curve that the folder knows meets this one through its geometry; others are asked the question with
// the roles exchanged.
Tarn::ErrorStatus KoDbImpModelerCurve::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                     const KoGePlane* projection, KoGePoint3dArray& points,
                                                     std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (brokenOff(database()))
        return Tarn::eGeneralModelingFailure;
    const ENTITY* held = reachCurve();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!other)
        return Tarn::eInvalidInput;
    const KoDbImpModelerCurve* otherFreeForm = kodb::freeFormCurveOf(other);
    // Past this test a projection means that neither curve is held by the modeler, which the geOf
    // casts below depend on.
    if (projection && (modeler() || (otherFreeForm && otherFreeForm->modeler())))
        return intersectAlongPlane(other, type, *projection, points, thisMarker, otherMarker);
    std::unique_ptr<KoGeCurve3d> otherCurve;
    const KoGeCurve3d* otherGe = nullptr;
    if (const KoDbImpModelerCurve* imp = heldFreeFormCurve(other)) {
        const ENTITY* otherHeld = imp->reachCurve();
        if (!otherHeld)
            return Tarn::eDegenerateGeometry;
        // One modeler curve of the two is enough to send both through the modeler;
        // intersectWithCurve converts the other.
        if (imp->modeler() || modeler()) {
            CurveIntxnPtList list;
            std::int32_t count = 0;
            const Tarn::ErrorStatus status =
                intersectWithCurve(imp, list, count, kodb::extendsThis(type), kodb::extendsOther(type));
            return appendListed(list, points, status);
        }
        otherGe = geOf(otherHeld);
    } else {
        if (Tarn::ErrorStatus met = Tarn::eOk;
            !modeler() && kodb::meetPointEntity(*geOf(held), other, projection, points, met))
            return met;
        otherCurve = kodb::geCurveOf(other, kodb::extendsOther(type));
        otherGe = otherCurve.get();
    }
    if (!otherGe) {
        // When the two change places, the extension type and the markers must change places with
        // them, or the wrong curve would be extended.
        const KoDb::Intersect mirrored = kodb::exchangedIntersect(type);
        if (!projection)
            return other->intersectWith(KoDbEntity::cast(publicObject()), mirrored, points, otherMarker, thisMarker);
        return kodb::askExchanged(publicObject() ? KoDbEntity::cast(publicObject()) : nullptr, *geOf(held), other, type,
                                  projection, points, thisMarker, otherMarker);
    }
    if (modeler())
        return intersectInModeler(other, type, points);
    return kodb::appendCrossings(*geOf(held), *otherGe, projection, points);
}

// A curve held by the modeler meets the entities of the geometry library as line pieces, circular arcs and
// elliptical curves brought into the modeler.
Tarn::ErrorStatus KoDbImpModelerCurve::intersectInModeler(const KoDbEntity* other, KoDb::Intersect type,
                                                          KoGePoint3dArray& points) const
{
    const bool extendThis = kodb::extendsThis(type);
    const bool extendOther = kodb::extendsOther(type);
    CurveIntxnPtList list;
    std::int32_t count = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (const KoDbLine* line = KoDbLine::cast(other)) {
        status = intersectWithLine(line->startPoint(), line->endPoint(), list, count, extendThis, extendOther, nullptr);
    } else if (const KoDbPoint* point = KoDbPoint::cast(other)) {
        status = intersectWithLine(point->position(), point->position(), list, count, extendThis, false, nullptr);
    } else if (const KoDbXline* xline = KoDbXline::cast(other)) {
        status = intersectWithLine(xline->basePoint(), xline->basePoint() + xline->unitDir(), list, count, extendThis,
                                   true, nullptr);
    } else if (const KoDbRay* ray = KoDbRay::cast(other)) {
        const KoGePoint3d base = ray->basePoint();
        if (extendOther) {
            status = intersectWithLine(base, base + ray->unitDir(), list, count, extendThis, true, nullptr);
        } else {
            // The ray is cut to this curve's box on its own side.
            KoGePoint3d low;
            KoGePoint3d high;
            if (const Tarn::ErrorStatus bounded = getBounds(low, high); bounded != Tarn::eOk)
                return bounded;
            const double margin = 10.0 * kodb::modelerResabs(true);
            low -= KoGeVector3d(margin, margin, margin);
            high += KoGeVector3d(margin, margin, margin);
            KoGePoint3d from;
            KoGePoint3d to;
            bool hit = false;
            // A ray ends on one side, which intersectWithLine has no way to express, so it is cut
            // into a segment first.
            kodb::clipLineToBox(ray->unitDir(), base, low, kodb::ClipKind::kRay, high, from, to, hit);
            if (!hit)
                return Tarn::eOk;
            status = intersectWithLine(from, to, list, count, extendThis, false, nullptr);
        }
    } else if (KoDbArc::cast(other) || KoDbCircle::cast(other)) {
        const KoDbArc* arc = KoDbArc::cast(other);
        const KoDbCircle* circle = KoDbCircle::cast(other);
        const KoGeVector3d normal = arc ? arc->normal() : circle->normal();
        // The arc's angles count from the X axis of the plane that belongs to its normal, so that
        // axis, brought to world, is the reference.
        KoGeVector3d reference = KoGeVector3d::kXAxis;
        reference.transformBy(KoGeMatrix3d::planeToWorld(normal));
        status = intersectWithArc(arc ? arc->radius() : circle->radius(), arc ? arc->center() : circle->center(),
                                  normal, reference, arc ? arc->startAngle() : 0.0, arc ? arc->endAngle() : 0.0, list,
                                  count, extendThis, !arc || extendOther);
    } else if (const KoDbEllipse* ellipse = KoDbEllipse::cast(other)) {
        // An ellipse held by the modeler went through heldFreeFormCurve in intersectWith; the one
        // arriving here is held by the geometry library, and intersectWithCurve converts it.
        status = intersectWithCurve(static_cast<const KoDbImpEllipse*>(ellipse->imp()), list, count, extendThis,
                                    extendOther);
    } else {
        return Tarn::eGeneralModelingFailure;
    }
    return appendListed(list, points, status);
}

Tarn::ErrorStatus KoDbImpModelerCurve::getOsnapPoints(std::int32_t mode, const KoGePoint3d& pickPoint,
                                                      const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                                      KoGePoint3dArray& snapPoints) const
{
    // A snap that the user broke off gives no point, and no failure.
    if (brokenOff(database()))
        return Tarn::eOk;
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    switch (mode) {
    case KoDb::kOsModeEnd:
        // The ends of a closed curve coincide, so it gives one point.
        if (snaps.add(startPoint()) && !isClosed())
            snaps.add(endPoint());
        return snaps.status();
    case KoDb::kOsModeMid: {
        double param = 0.0;
        KoGePoint3d point;
        // Half the length, not the middle of the parameters, which can lie elsewhere on a curve
        // that runs unevenly. If the search fails there is no snap and no error.
        if (paramAtLength(startParam(), curveLength() * 0.5, param) == Tarn::eOk &&
            evalPoint(param, point) == Tarn::eOk)
            snaps.add(point);
        return snaps.status();
    }
    case KoDb::kOsModeNear: {
        // The third row of the view transform is the world direction that becomes the view's
        // depth, so nearness is judged as it looks on the screen.
        const KoGeVector3d view(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
        KoGePoint3d point;
        if (view.isZeroLength()) {
            double param = 0.0;
            closestPointAndParam(pickPoint, point, param);
            snaps.add(point);
            return snaps.status();
        }
        if (const Tarn::ErrorStatus status = closestPointAlong(pickPoint, &view, point); status != Tarn::eOk)
            return status;
        snaps.add(point);
        return snaps.status();
    }
    case KoDb::kOsModePerp:
    case KoDb::kOsModeTan: {
        KoGePoint3d point;
        double param = 0.0;
        // The curve's point nearest the pick is the guess for the search, so the pick steers which
        // of several feet or touch points is found.
        closestPointAndParam(pickPoint, point, param);
        const Tarn::ErrorStatus status = mode == KoDb::kOsModePerp ? perpendicularPoint(lastPoint, point, param, true)
                                                                   : tangentPoint(lastPoint, point, param, true);
        if (status != Tarn::eOk)
            return status;
        snaps.add(point);
        return snaps.status();
    }
    default: return Tarn::eOk;
    }
}

bool KoDbImpModelerCurve::drawCurve(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw)
{
    // A curve that the modeler holds is the modeler's to draw, as a body of any other modeler entity is.
    if (modeler()) {
        if (worldDraw)
            return KoDbImpModelerGeometry::worldDraw(worldDraw);
        KoDbImpModelerGeometry::viewportDraw(viewportDraw);
        return true;
    }
    const ENTITY* held = reachCurve();
    if (!held)
        return true;
    // One of the two draws must be given: viewportDraw is followed without a test when worldDraw
    // is null.
    KoGiGeometry& geometry = worldDraw ? static_cast<KoGiGeometry&>(worldDraw->geometry()) : viewportDraw->geometry();
    KoGePoint3dArray samples;
    const KoGeCurve3d& curve = *geOf(held);
    KoGeInterval range(1e-12);
    curve.getInterval(range);
    KoGePoint3d low;
    KoGePoint3d high;
    kodb::getCurveBounds(held, false, range.lowerBound(), range.upperBound(), low, high);
    const KoGeVector3d size = high - low;
    double extent = std::max({std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)});
    // The extent is the widest side of the box. A spline 200 wide drawn to the world gets a
    // deviation of 200 * 1e-5 = 0.002, an elliptical arc of that size 0.2 * 1e-5 = 2e-6.
    if (curve.type() == KoGe::kEllipArc3d)
        extent /= 1000.0;
    double deviation = 0.0;
    const double factor = worldDraw ? 1e-5 : 1e-6;
    deviation = std::max(deviation, extent * factor);
    // A curve whose box has no extent would otherwise ask for samples with no deviation allowed at
    // all.
    if (!(deviation > 0.0))
        deviation = 1e-9;
    KoGeDoubleArray params;
    curve.getSamplePoints(range.lowerBound(), range.upperBound(), deviation, samples, params);
    (void)geometry.polyline(static_cast<std::uint32_t>(samples.length()), samples.asArrayPtr());
    const KoDbEntity* entity = KoDbEntity::cast(publicObject());
    // curveIsSpline guards the cast below: a library curve of another type has no control points
    // to join.
    if (entity && kodb::showsSplineFrame(*entity) && kodb::curveIsSpline(held, false)) {
        const auto* nurbs = static_cast<const KoGeNurbCurve3d*>(geOf(held));
        KoGePoint3dArray frame;
        for (int i = 0; i < nurbs->numControlPoints(); ++i)
            frame.append(nurbs->controlPointAt(i));
        KoDbDatabase* database = entity->database();
        KoGiSubEntityTraits* traits = worldDraw ? &worldDraw->subEntityTraits() : nullptr;
        const KoDbObjectId continuous = database ? database->continuousLinetype() : KoDbObjectId::kNull;
        const KoDbObjectId previous = traits ? traits->lineTypeId() : KoDbObjectId::kNull;
        // The frame is drawn continuous. The linetype is switched when there are traits, which
        // viewport drawing does not take, and when it differs, and it is put back afterwards for
        // whatever is drawn next.
        const bool switchLinetype = traits && !continuous.isNull() && previous != continuous;
        if (switchLinetype)
            traits->setLineType(continuous);
        (void)geometry.polyline(static_cast<std::uint32_t>(frame.length()), frame.asArrayPtr());
        if (switchLinetype)
            traits->setLineType(previous);
    }
    return true;
}

void KoDbImpModelerCurve::listCommon() const
{
    const KoDbCurve* curve = KoDbCurve::cast(publicObject());
    curve->KoDbEntity::list();
    kodb::listCurveMeasures(*curve, isPlanar() && isClosed(), isClosed(), curveLength());
}

namespace kodb {

// Gives the ellipse in either form, unlike heldFreeFormCurve, so a caller must still look at
// modeler(). Other entities give null.
const KoDbImpModelerCurve* freeFormCurveOf(const KoDbEntity* entity)
{
    if (const KoDbSpline* spline = KoDbSpline::cast(entity))
        return static_cast<const KoDbImpModelerCurve*>(spline->imp());
    if (const KoDbEllipse* ellipse = KoDbEllipse::cast(entity))
        return static_cast<const KoDbImpEllipse*>(ellipse->imp());
    return nullptr;
}

void listCurveMeasures(const KoDbCurve& curve, bool withArea, bool closed, double length)
{
    KoDbGlobals* globals = getGlobalsOf(curve.database());
    double area = 0.0;
    // When the area cannot be found its row is left out and the area in the globals keeps its old
    // value, while the length row still follows.
    if (withArea && curve.getArea(area) == Tarn::eOk) {
        (void)aprintf(u"%18s%16s %.16q*", u"", kodb::messageText(kodb::msg::listArea), area);
        (void)aprintf(u"\n");
        if (globals)
            globals->SetArea(area);
    }
    (void)aprintf(u"%18s%16s %-9.16q0 \n", u"",
                  kodb::messageText(closed ? kodb::msg::listCircumference : kodb::msg::listLength), length);
    if (globals)
        globals->SetPerimeter(length);
}

} // namespace kodb

Tarn::ErrorStatus KoDbImpModelerCurve::setCurveColorIndex(std::uint16_t index, bool doSubents)
{
    if (modelerEnabled())
        return kodb::setModelerColorIndex(*this, index, doSubents);
    // The qualified call runs KoDbEntity's own setter, whatever a derived class defines.
    return KoDbEntity::cast(publicObject())->KoDbEntity::setColorIndex(index, doSubents);
}

Tarn::ErrorStatus KoDbImpModelerCurve::setCurveMaterial(KoDbObjectId material, bool doSubents)
{
    if (modelerEnabled())
        return KoDbImpModelerGeometry::setMaterial(material, doSubents);
    return KoDbEntity::cast(publicObject())->KoDbEntity::setMaterial(material, doSubents);
}

KoDbEntity* KoDbImpModelerCurve::curveSubentPtr(const KoDbFullSubentPath& path) const
{
    // Subentities are looked up for curves of the modeler alone; a curve of the geometry library
    // answers null.
    return modelerEnabled() ? kodb::modelerSubentPtr(*this, path) : nullptr;
}

// The held curve of the splines in both of its forms: the geometry library's curve, or the modeler's entity.

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/curves/curve/curve_primitives.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"

#include <cmath>
#include <memory>
#include <new>

namespace kodb {
namespace {

// Given to the intervals built here: the ranges read from a curve, the piece measured for bounds
// and the part kept by a trim.
constexpr double kIntervalTolerance = 1e-12;
// The largest distance, along one axis, that a fit point may lie from the centroid before
// farFromCentroid refuses the whole set.
constexpr double kFarFromCentroid = 1e15;

// With the modeler flag clear, the ENTITY pointer is only a handle whose address is that of a
// KoGeCurve3d; no ENTITY stands behind it. The cast is right only for a handle made by entityOf,
// so each caller must look at the flag first.
const KoGeCurve3d* geOf(const ENTITY* curve)
{
    return reinterpret_cast<const KoGeCurve3d*>(curve);
}

KoGeCurve3d* geOf(ENTITY* curve)
{
    return reinterpret_cast<KoGeCurve3d*>(curve);
}

// The parameter is the base type on purpose: a KoGeNurbCurve3d pointer is converted to KoGeCurve3d
// before the reinterpretation, so that geOf gets back exactly the address that was put in.
ENTITY* entityOf(KoGeCurve3d* curve)
{
    return reinterpret_cast<ENTITY*>(curve);
}

// Lets the functions that take a const curve hand it to the modeler's entries, which they call
// with a plain ENTITY pointer.
ENTITY* mutableOf(const ENTITY* curve)
{
    return const_cast<ENTITY*>(curve);
}

KoGeInterval intervalOf(const KoGeCurve3d& curve)
{
    KoGeInterval range(kIntervalTolerance);
    curve.getInterval(range);
    return range;
}

// Splines measure with finer tolerances than the library's default.
KoGeTol measureTolerance(const KoGeCurve3d& curve, double equalVector)
{
    // For a spline, points are compared at 1e-10 whatever the caller passes; only the vector part
    // is the caller's. Other kinds of curve ignore equalVector and take the library's global
    // tolerance as a whole.
    if (curve.isKindOf(KoGe::kSplineEnt3d))
        return KoGeTol(1e-10, equalVector);
    return KoGeContext::gTol;
}

// Averages the points and tests each coordinate against the average. Two points with x at 0 and
// 4e15 have their centroid at 2e15, so both lie 2e15 off and the answer is true; with x at 0 and
// 1e15 they lie 5e14 off and pass. An empty array is not far.
bool farFromCentroid(const KoGePoint3dArray& points)
{
    if (points.isEmpty())
        return false;
    KoGeVector3d sum;
    for (int i = 0; i < points.length(); ++i)
        sum += points[i].asVector();
    const KoGeVector3d centroid = sum / points.length();
    for (int i = 0; i < points.length(); ++i) {
        const KoGePoint3d& p = points[i];
        // The comparisons are negated rather than written with >, because a NaN fails every
        // comparison: in this form a NaN coordinate, or a sum that overflowed to infinity, counts
        // as far.
        if (!(std::fabs(p.x - centroid.x) <= kFarFromCentroid) || !(std::fabs(p.y - centroid.y) <= kFarFromCentroid) ||
            !(std::fabs(p.z - centroid.z) <= kFarFromCentroid))
            return true;
    }
    return false;
}

} // namespace

void modelerGetCurveParams(const ENTITY* curve, double& start, double& end, bool modeler)
{
    if (modeler) {
        // Three arguments select the modeler's own overload, so this is no recursion;
        // modelerDeleteEntity and modelerResabs pair up in the same way further down.
        modelerGetCurveParams(mutableOf(curve), start, end);
        return;
    }
    const KoGeInterval range = intervalOf(*geOf(curve));
    start = range.lowerBound();
    end = range.upperBound();
}

void modelerEvalCurve(const ENTITY* curve, bool modeler, double param, KoGePoint3d& point, KoGeVector3d* first,
                      KoGeVector3d* second)
{
    if (modeler) {
        modelerEvaluateCurve(mutableOf(curve), param, point, first, second ? second : nullptr);
        return;
    }
    KoGeVector3d derivatives[2];
    // The order is the highest derivative wanted: 0 for the point alone, 1 with first, 2 with
    // both. In the library's form second is filled only together with first; with first null it
    // stays as it was.
    const int order = first ? (second ? 2 : 1) : 0;
    geOf(curve)->evaluate(param, order, point, derivatives);
    if (first)
        *first = derivatives[0];
    if (first && second)
        *second = derivatives[1];
}

// With useGuess set, param is an input too and must hold the seed on entry; otherwise its old
// value is not used by the library's form. The modeler's form does not look at useGuess.
void modelerClosestPtToCurve(const ENTITY* curve, bool modeler, const KoGePoint3d& given, KoGePoint3d& closest,
                             double& param, bool useGuess)
{
    if (modeler) {
        modelerClosestPointOnCurve(mutableOf(curve), given, closest, param, 0);
        return;
    }
    const KoGeCurve3d& held = *geOf(curve);
    const KoGeTol tol(1e-10, 1e-10);
    closest = useGuess ? held.closestPointFromSeed(given, param, param, tol) : held.closestPointTo(given, param, tol);
    double period = 0.0;
    if (held.isPeriodic(period) && period > 0.0) {
        // The seam of a periodic curve is its start.
        const KoGeInterval range = intervalOf(held);
        const double seam = range.lowerBound();
        // Moves the parameter into the period that starts at the seam. With a seam at 2 and a
        // period of 10, 14.5 gives floor(1.25) = 1 and becomes 4.5, while 1 gives floor(-0.1) = -1
        // and becomes 11.
        param -= period * std::floor((param - seam) / period);
        // A parameter within 1e-12 of a period from the far end is the seam point again, so it is
        // reported as the start; otherwise rounding would decide between the two ends of the
        // range.
        if (param >= seam + period * (1.0 - 1e-12))
            param = seam;
    }
}

void getCurveBounds(const ENTITY* curve, bool modeler, double start, double end, KoGePoint3d& low, KoGePoint3d& high)
{
    if (modeler) {
        double minimum[3] = {};
        double maximum[3] = {};
        modelerGetCurveBounds(mutableOf(curve), start, end, minimum, maximum);
        low.set(minimum[0], minimum[1], minimum[2]);
        high.set(maximum[0], maximum[1], maximum[2]);
        return;
    }
    const KoGeCurve3d& held = *geOf(curve);
    const KoGeInterval range = intervalOf(held);
    // The extents of the whole curve serve when the asked range covers it. If they cannot be had,
    // control falls through to the trimmed copy below.
    if (start <= range.lowerBound() && end >= range.upperBound() && held.getGeomExtents(low, high) == Tarn::eOk)
        return;
    // The trim is made on a copy, since the held curve is const here and must keep its own
    // interval; the unique_ptr frees the copy on every way out.
    std::unique_ptr<KoGeCurve3d> piece(held.copy());
    // When the piece cannot be trimmed or has no extents, the box shrinks to the single point at
    // start, so low and high are set in any case.
    if (piece->setInterval(KoGeInterval(start, end, kIntervalTolerance)) != Tarn::eOk ||
        piece->getGeomExtents(low, high) != Tarn::eOk)
        low = high = held.evalPoint(start);
}

double curveLength(const ENTITY* curve, bool modeler, double from, double to)
{
    if (modeler)
        return modelerCurveLength(mutableOf(curve), from, to);
    const KoGeCurve3d& held = *geOf(curve);
    // The absolute value makes the order of from and to irrelevant to the sign. Only the point
    // part of the tolerance is used, so the 1e-13 for vectors has no effect on the result.
    return std::fabs(held.length(from, to, measureTolerance(held, 1e-13).equalPoint()));
}

bool curveParamAtLength(const ENTITY* curve, bool modeler, double from, double length, double& param)
{
    if (modeler)
        return modelerParamAtLength(mutableOf(curve), from, length, param) != 0;
    const KoGeCurve3d& held = *geOf(curve);
    // The library takes a magnitude and a direction, so the sign is split off: a length of -3
    // becomes 3 with the forward argument false, and 0 counts as forward.
    param = held.paramAtLength(from, std::fabs(length), length >= 0.0, measureTolerance(held, 1e-13).equalPoint());
    return true;
}

double curveArea(const ENTITY* curve, bool modeler, bool closed)
{
    if (modeler)
        return modelerCurveArea(mutableOf(curve), closed ? 1 : 0);
    const KoGeCurve3d& held = *geOf(curve);
    const KoGeInterval range = intervalOf(held);
    double value = 0.0;
    // Here the whole tolerance is passed, vector part included. The absolute value below keeps a
    // computed area at 0 or more, so -1 can only mean failure; closed matters to the modeler's
    // form alone.
    if (held.area(range.lowerBound(), range.upperBound(), value, measureTolerance(held, 1e-10)) != Tarn::eOk)
        return -1.0;
    return std::fabs(value);
}

bool curveIsSpline(const ENTITY* curve, bool modeler)
{
    if (!curve)
        return false;
    if (modeler)
        return modelerIsSplineCurve(mutableOf(curve)) != 0;
    // Accepts every kind of spline entity, whereas curveNumControlPoints asks for exactly a NURBS
    // curve. A spline of another kind is therefore a spline with 0 control points.
    return geOf(curve)->isKindOf(KoGe::kSplineEnt3d);
}

std::int32_t curveNumControlPoints(const ENTITY* curve, bool modeler)
{
    if (!curve)
        return 0;
    if (modeler)
        return modelerNumControlPoints(mutableOf(curve));
    const KoGeCurve3d& held = *geOf(curve);
    return held.type() == KoGe::kNurbCurve3d ? static_cast<const KoGeNurbCurve3d&>(held).numControlPoints() : 0;
}

bool curveControlPointAt(const ENTITY* curve, bool modeler, std::int32_t index, KoGePoint3d& point)
{
    // This test also turns away a null curve and, in the library's form, a curve that is not
    // NURBS, since curveNumControlPoints answers 0 for both. The unchecked cast at the end relies
    // on it.
    if (index < 0 || index >= curveNumControlPoints(curve, modeler))
        return false;
    if (modeler) {
        // The entry answers the index that follows, or nothing when the modeler lacks it.
        KoGePoint3d read;
        // Index 3 must be answered by 4. The modeler writes into a local, so that point keeps its
        // value when the answer is anything else.
        if (modelerControlPointAt(mutableOf(curve), index, read) != index + 1)
            return false;
        point = read;
        return true;
    }
    point = static_cast<const KoGeNurbCurve3d*>(geOf(curve))->controlPointAt(index);
    return true;
}

// In the library's form the curve must already be known to be a KoGeNurbCurve3d: the static_cast
// tests nothing. The same precondition holds for the weight, knot, order and fit data functions
// below.
std::int32_t curveSetControlPointAt(ENTITY* curve, bool modeler, std::int32_t index, const KoGePoint3d& point)
{
    if (modeler)
        return modelerSetControlPointAt(curve, index, point);
    auto* held = static_cast<KoGeNurbCurve3d*>(geOf(curve));
    if (index < 0 || index >= held->numControlPoints())
        return -1;
    return held->setControlPointAt(index, point) == Tarn::eOk ? 1 : -1;
}

double curveWeightAt(const ENTITY* curve, bool modeler, std::int32_t index)
{
    if (modeler)
        return modelerWeightAt(mutableOf(curve), index);
    const auto* held = static_cast<const KoGeNurbCurve3d*>(geOf(curve));
    // A curve that is not rational stores no weights, so it answers -1 even for a valid index
    // instead of an implied weight of 1.
    if (index < 0 || index >= held->numControlPoints() || !held->isRational())
        return -1.0;
    return held->weightAt(index);
}

std::int32_t curveSetWeightAt(ENTITY* curve, bool modeler, std::int32_t index, double weight)
{
    if (modeler)
        return modelerSetWeightAt(curve, index, weight);
    auto* held = static_cast<KoGeNurbCurve3d*>(geOf(curve));
    if (index < 0 || index >= held->numControlPoints())
        return -1;
    return held->setWeightAt(index, weight) == Tarn::eOk ? 1 : -1;
}

bool curveInsertKnot(ENTITY* curve, bool modeler, double param)
{
    if (modeler)
        return modelerInsertKnot(curve, param) != 0;
    return static_cast<KoGeNurbCurve3d*>(geOf(curve))->addKnot(param) == Tarn::eOk;
}

std::int32_t curveElevateOrder(ENTITY* curve, bool modeler, std::int32_t order)
{
    if (modeler)
        return modelerElevateOrder(curve, order);
    auto* held = static_cast<KoGeNurbCurve3d*>(geOf(curve));
    const int present = held->order();
    if (order < present)
        return -1;
    if (order == present)
        return 1;
    // elevateDegree takes the number of steps, not the order to reach: going from order 4 to order
    // 6 passes 2. The cases of no step and of a lower order are settled above, so the argument is
    // at least 1.
    return held->elevateDegree(order - present) == Tarn::eOk ? 1 : -1;
}

bool curveIsPeriodic(const ENTITY* curve, bool modeler)
{
    if (modeler)
        return modelerIsPeriodicCurve(mutableOf(curve)) != 0;
    double period = 0.0;
    return geOf(curve)->isPeriodic(period);
}

std::int32_t curveNumFitPoints(const ENTITY* curve, bool modeler)
{
    if (modeler)
        return modelerNumFitPoints(mutableOf(curve));
    return static_cast<const KoGeNurbCurve3d*>(geOf(curve))->numFitPoints();
}

std::int32_t curveFitPointAt(const ENTITY* curve, bool modeler, std::int32_t index, KoGePoint3d& point)
{
    if (modeler)
        return modelerFitPointAt(mutableOf(curve), index, point);
    // The library gives its fit data only as a whole, so each call copies all the points to read
    // one. To walk through them, curveGetFitData needs a single copy.
    KoGePoint3dArray points;
    KoGeTol tolerance;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    const auto* held = static_cast<const KoGeNurbCurve3d*>(geOf(curve));
    // A failed read has two meanings, told apart by hasFitData: data that are there but could not
    // be copied give -1, and no data give 0.
    if (!held->getFitData(points, tolerance, tangents, start, end))
        return held->hasFitData() ? -1 : 0;
    if (index >= 0 && index < points.length())
        point = points[index];
    return points.length();
}

bool curveHasFitData(const ENTITY* curve, bool modeler)
{
    if (modeler)
        return modelerHasFitData(mutableOf(curve)) != 0;
    return static_cast<const KoGeNurbCurve3d*>(geOf(curve))->hasFitData();
}

Tarn::ErrorStatus curveGetFitData(const ENTITY* curve, bool modeler, KoGePoint3dArray& points, double& tolerance,
                                  bool& tangentsGiven, KoGeVector3d& startTangent, KoGeVector3d& endTangent)
{
    if (modeler) {
        std::int32_t given = 0;
        modelerGetFitData(mutableOf(curve), points, tolerance, given, startTangent, endTangent);
        tangentsGiven = given != 0;
        // The entry's own result is not used here, so a shortage is inferred: an empty list
        // although the modeler counts fit points. An empty list with a count of 0 is simply a
        // curve without fit data, which is eOk.
        return points.isEmpty() && modelerNumFitPoints(mutableOf(curve)) > 0 ? Tarn::eOutOfMemory : Tarn::eOk;
    }
    const auto* held = static_cast<const KoGeNurbCurve3d*>(geOf(curve));
    KoGeTol fit;
    if (held->getFitData(points, fit, tangentsGiven, startTangent, endTangent)) {
        tolerance = fit.equalPoint();
        return Tarn::eOk;
    }
    return held->hasFitData() ? Tarn::eOutOfMemory : Tarn::eOk;
}

bool curveGetFitTolerance(const ENTITY* curve, bool modeler, double& tolerance)
{
    if (modeler)
        return modelerGetFitTolerance(mutableOf(curve), tolerance) != 0;
    const auto* held = static_cast<const KoGeNurbCurve3d*>(geOf(curve));
    KoGePoint3dArray points;
    KoGeTol fit;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    if (!held->hasFitData() || !held->getFitData(points, fit, tangents, start, end))
        return false;
    tolerance = fit.equalPoint();
    return true;
}

bool curveGetFitTangents(const ENTITY* curve, bool modeler, KoGeVector3d& startTangent, KoGeVector3d& endTangent)
{
    if (modeler)
        return modelerGetFitTangents(mutableOf(curve), startTangent, endTangent) != 0;
    const auto* held = static_cast<const KoGeNurbCurve3d*>(geOf(curve));
    KoGeVector3d start;
    KoGeVector3d end;
    bool startDefined = false;
    bool endDefined = false;
    if (!held->hasFitData() || !held->getFitTangents(start, end, startDefined, endDefined))
        return false;
    // A tangent that was not given is returned as zero, whatever getFitTangents left in it.
    // curveSetFitTangents reads a zero vector as not given, so the pair read here can be passed
    // back to it.
    startTangent = startDefined ? start : KoGeVector3d();
    endTangent = endDefined ? end : KoGeVector3d();
    return true;
}

namespace {

// The fit points and parameters of a curve with fit data: eOutOfMemory when either cannot be had whole,
// eGeneralModelingFailure without fit data.
Tarn::ErrorStatus fitPointsAndParams(const KoGeNurbCurve3d& curve, KoGePoint3dArray& points, KoGeDoubleArray& params,
                                     KoGeTol& tolerance, KoGeVector3d& start, KoGeVector3d& end)
{
    // Testing for fit data first keeps the two statuses apart: after this point a failed read can
    // only mean that existing data could not be had.
    if (!curve.hasFitData())
        return Tarn::eGeneralModelingFailure;
    bool tangents = false;
    if (!curve.getFitData(points, tolerance, tangents, start, end) || !curve.getFitParams(params))
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

} // namespace

// Both setters store the new fit data without refitting: the caller refits once both parts are in place.
Tarn::ErrorStatus curveSetFitTolerance(ENTITY* curve, bool modeler, double tolerance)
{
    if (modeler)
        return modelerSetFitTolerance(curve, tolerance) != 0 ? Tarn::eOk : Tarn::eGeneralModelingFailure;
    auto* held = static_cast<KoGeNurbCurve3d*>(geOf(curve));
    KoGePoint3dArray points;
    KoGeDoubleArray params;
    KoGeTol old;
    KoGeVector3d start;
    KoGeVector3d end;
    if (const Tarn::ErrorStatus status = fitPointsAndParams(*held, points, params, old, start, end);
        status != Tarn::eOk)
        return status;
    // The helper's read yields one flag for both tangents and drops it. getFitTangents gives a
    // flag for each end, so a curve with only a start tangent keeps just that one when its
    // tolerance changes.
    bool startDefined = false;
    bool endDefined = false;
    (void)held->getFitTangents(start, end, startDefined, endDefined);
    // The call takes the complete fit data, so the points, parameters and tangents just read are
    // handed back with only the tolerance replaced.
    held->setFitDataOnly(points, params, start, end, startDefined, endDefined, tolerance);
    return Tarn::eOk;
}

Tarn::ErrorStatus curveSetFitTangents(ENTITY* curve, bool modeler, const KoGeVector3d& startTangent,
                                      const KoGeVector3d& endTangent)
{
    if (modeler)
        return modelerSetFitTangents(curve, startTangent, endTangent) != 0 ? Tarn::eOk : Tarn::eGeneralModelingFailure;
    auto* held = static_cast<KoGeNurbCurve3d*>(geOf(curve));
    KoGePoint3dArray points;
    KoGeDoubleArray params;
    KoGeTol tolerance;
    KoGeVector3d start;
    KoGeVector3d end;
    // Points, parameters and tolerance are read in order to be stored again unchanged. The old
    // tangents in start and end are read only because the helper returns them, and are then
    // ignored.
    if (const Tarn::ErrorStatus status = fitPointsAndParams(*held, points, params, tolerance, start, end);
        status != Tarn::eOk)
        return status;
    // A tangent counts as given only when it has a length.
    held->setFitDataOnly(points, params, startTangent, endTangent, !startTangent.isZeroLength(),
                         !endTangent.isZeroLength(), tolerance.equalPoint());
    return Tarn::eOk;
}

bool curvePurgeFitData(ENTITY* curve, bool modeler)
{
    if (modeler)
        return modelerPurgeFitData(curve) != 0;
    static_cast<KoGeNurbCurve3d*>(geOf(curve))->purgeFitData();
    return true;
}

std::int32_t intersectCurves(const ENTITY* first, const ENTITY* second, bool modeler, CurveIntxnPtList& list,
                             const KoGeVector3d* reference)
{
    // In the modeler's form both entities must be edges: they are reinterpreted as EDGE without a
    // test.
    if (modeler)
        return modelerIntersectEdges(reinterpret_cast<EDGE*>(mutableOf(first)),
                                     reinterpret_cast<EDGE*>(mutableOf(second)), list);
    // One curve passed twice is let through to intersectCurveCurve, although it equals itself. Two
    // separate curves that are equal answer 0 and leave the list as it was.
    const KoGeCurve3d& a = *geOf(first);
    const KoGeCurve3d& b = *geOf(second);
    // Curves that coincide have no points of intersection.
    if (&a != &b && a.isEqualTo(b))
        return 0;
    return intersectCurveCurve(a, b, list, reference);
}

std::int32_t intersectCurveWithSegment(bool modeler, const ENTITY* curve, const KoGePoint3d& start,
                                       const KoGePoint3d& end, CurveIntxnPtList& list, const KoGeVector3d* direction)
{
    if (modeler)
        return modelerIntersectEdgeWithLine(reinterpret_cast<EDGE*>(mutableOf(curve)), start, end, list, direction);
    const KoGeLineSeg3d segment(start, end);
    // Declared outside the block below because reference may point to it until the intersection
    // call.
    KoGeVector3d normal;
    const KoGeVector3d* reference = nullptr;
    if (direction) {
        // A segment along +X with a direction of +Z gives +Y. A direction parallel to the segment,
        // or a segment without length, gives a zero vector that names no plane, so reference then
        // stays null as if no direction had been passed.
        normal = direction->crossProduct(end - start);
        if (!normal.isZeroLength()) {
            normal.normalize();
            reference = &normal;
        }
    }
    const KoGeCurve3d& held = *geOf(curve);
    if (held.isEqualTo(segment))
        return 0;
    // The list may arrive with entries from earlier calls. Remembering the count limits the loop
    // below to the entries this call appends.
    const std::int32_t before = list.count();
    const std::int32_t found = intersectCurveCurve(held, segment, list, reference);
    for (std::int32_t i = before; i < list.count(); ++i) {
        CurveIntxnPoint& entry = list[i];
        // param2 belongs to the second curve passed, which is the segment. Evaluating there
        // replaces the stored point, which may lie off the segment by the tolerance of the
        // intersection.
        const KoGePoint3d onSegment = segment.evalPoint(entry.param2);
        entry.x = onSegment.x;
        entry.y = onSegment.y;
        entry.z = onSegment.z;
    }
    return found;
}

std::int32_t intersectCurveArc(const ENTITY* curve, bool modeler, const KoGePoint3d& center, const KoGeVector3d& normal,
                               const KoGeVector3d& reference, double radius, double startAngle, double endAngle,
                               CurveIntxnPtList& list)
{
    if (modeler)
        return modelerIntersectCurveArc(mutableOf(curve), center, normal, reference, radius, startAngle, endAngle,
                                        list);
    const KoGeCircArc3d arc(center, normal, reference, radius, startAngle, endAngle);
    const KoGeCurve3d& held = *geOf(curve);
    if (held.isEqualTo(arc))
        return 0;
    return intersectCurveCurve(held, arc, list, nullptr);
}

bool curveIsLineSegment(const ENTITY* curve, bool modeler)
{
    if (!curve)
        return false;
    if (modeler)
        return modelerIsLineCurve(mutableOf(curve)) != 0;
    return geOf(curve)->type() == KoGe::kLineSeg3d;
}

Tarn::ErrorStatus lineSegmentEndPoints(const ENTITY* curve, bool modeler, KoGePoint3d& start, KoGePoint3d& end)
{
    if (!curve)
        return Tarn::eGeneralModelingFailure;
    if (modeler)
        return modelerGetLineSegmentEndPoints(mutableOf(curve), start, end);
    if (geOf(curve)->type() != KoGe::kLineSeg3d)
        return Tarn::eGeneralModelingFailure;
    const auto* segment = static_cast<const KoGeLineSeg3d*>(geOf(curve));
    start = segment->startPoint();
    end = segment->endPoint();
    return Tarn::eOk;
}

Tarn::ErrorStatus offsetCurve(const ENTITY* curve, bool modeler, double distance, const KoGeVector3d& normal,
                              std::vector<ENTITY*>& pieces)
{
    if (!curve)
        return Tarn::eInvalidOffset;
    if (modeler) {
        // The room for the curve comes first, so that a shortage leaves no curve of the modeler behind.
        pieces.reserve(pieces.size() + 1);
        ENTITY* offset = nullptr;
        if (const Tarn::ErrorStatus status = modelerOffsetCurve(mutableOf(curve), distance, normal, offset);
            status != Tarn::eOk)
            return status;
        // The modeler can report eOk and still leave no curve; that counts as no offset, so that
        // no null gets into pieces.
        if (!offset)
            return Tarn::eInvalidOffset;
        pieces.push_back(offset);
        return Tarn::eOk;
    }
    KoGeCurve3dArray made;
    if (const Tarn::ErrorStatus status = geOf(curve)->getTrimmedOffset(-distance, normal, made, KoGe::kExtend);
        status != Tarn::eOk)
        return status;
    if (made.isEmpty())
        return Tarn::eInvalidOffset;
    try {
        // The curves in made have no owner yet, and the array is not relied on to free them. If
        // there is no room, they are deleted one by one before the exception goes on. Once the
        // room is reserved, the push_back calls below cannot fail halfway, so the caller receives
        // all the curves or none.
        pieces.reserve(pieces.size() + static_cast<std::size_t>(made.length()));
    } catch (const std::bad_alloc&) {
        for (int i = 0; i < made.length(); ++i)
            delete made[i];
        throw;
    }
    for (int i = 0; i < made.length(); ++i)
        pieces.push_back(entityOf(made[i]));
    return Tarn::eOk;
}

ENTITY* projectCurve(const ENTITY* curve, bool modeler, const KoGePlane& plane, const KoGeVector3d* direction)
{
    if (modeler)
        return modelerProjectCurve(mutableOf(curve), plane.pointOnPlane(), plane.normal(), direction);
    const KoGeCurve3d& held = *geOf(curve);
    // A null projection stays null through the cast, so a failure reaches the caller as a null
    // entity.
    return entityOf(direction ? held.project(plane, *direction) : held.orthoProject(plane));
}

void hardTrimByParams(ENTITY* curve, bool modeler, bool atEnd, double param)
{
    if (modeler) {
        modelerHardTrimCurve(curve, atEnd ? 1 : 0, param);
        return;
    }
    KoGeCurve3d& held = *geOf(curve);
    const KoGeInterval range = intervalOf(held);
    // For a range of 0 to 10 and a param of 4, atEnd keeps 0 to 4 and the other case keeps 4 to
    // 10.
    const KoGeInterval kept = atEnd ? KoGeInterval(range.lowerBound(), param, kIntervalTolerance)
                                    : KoGeInterval(param, range.upperBound(), kIntervalTolerance);
    (void)held.setInterval(kept);
}

// The flag must be the one the curve was made with, because it alone decides between the modeler's
// deletion and the C++ delete. A null curve counts as deleted.
Tarn::ErrorStatus modelerDeleteEntity(ENTITY* curve, bool modeler)
{
    if (!curve)
        return Tarn::eOk;
    if (modeler)
        return modelerDeleteEntity(curve);
    delete geOf(curve);
    return Tarn::eOk;
}

ENTITY* copyCurve(const ENTITY* curve, bool modeler)
{
    // Starts as null because the status of the copy is dropped: the pointer is the only sign of
    // failure the caller gets.
    ENTITY* copy = nullptr;
    if (!curve)
        return nullptr;
    (void)modelerCopyEntity(mutableOf(curve), copy, modeler);
    return copy;
}

double modelerResabs(bool modeler)
{
    return modeler ? modelerResabs() : 1e-6;
}

KoGeTol fitToleranceOf(double tolerance)
{
    // A fit tolerance of 0.01 gives 0.01 for points and 0.00001 for directions.
    return KoGeTol(tolerance, tolerance * 0.001);
}

ENTITY* curveFromControlPoints(int degree, bool rational, bool closed, bool periodic, const KoGePoint3dArray& points,
                               const KoGeDoubleArray& knots, const KoGeDoubleArray& weights,
                               double controlPointTolerance, double knotTolerance, bool modeler)
{
    // The modeler gets the data as they are; the checks below guard the library's form only.
    if (modeler)
        return modelerCreateSplineFromControlPts(degree, rational, closed, periodic, points, knots, weights,
                                                 controlPointTolerance, knotTolerance);
    const int k = knots.length();
    const int n = points.length();
    if (degree < 1 || n == 0 || k == 0)
        return nullptr;
    // This must come before the order test further down: a NaN is neither greater nor smaller than
    // its neighbour and would slip through there.
    for (int i = 0; i < k; ++i)
        if (!std::isfinite(knots[i]))
            return nullptr;
    // A periodic curve may bring one knot per point, and must then repeat its first point as its
    // last. In every other case, periodic or not, the full count is needed: degree 3 with 5 points
    // takes 9 knots.
    if (periodic && k == n) {
        if (!points[0].isEqualTo(points[n - 1]))
            return nullptr;
    } else if (k != n + degree + 1) {
        return nullptr;
    }
    if (rational && weights.length() != n)
        return nullptr;
    const KoGeKnotVector vector(knots, knotTolerance);
    // A vector that could not copy the knots is a shortage, let out as the geometry library lets its own out, not
    // data to refuse.
    if (vector.length() != k)
        throw std::bad_alloc();
    const int m0 = vector.multiplicityAt(0);
    // The recursive call replaces the degree, points and weights by a plain line of degree 1. Its
    // 2 points and 4 knots satisfy 2 + 1 + 1 = 4, and with a knot tolerance below 1 its first knot
    // has multiplicity 2, not 4, so the recursion ends after one step.
    if (m0 == k) {
        // Knots that are all one value give the unit piece from the first point along +Z.
        KoGePoint3dArray line;
        line.append(points[0]);
        line.append(points[0] + KoGeVector3d::kZAxis);
        KoGeDoubleArray unit;
        for (const double knot : {0.0, 0.0, 1.0, 1.0})
            unit.append(knot);
        return curveFromControlPoints(1, false, false, false, line, unit, KoGeDoubleArray(), controlPointTolerance,
                                      knotTolerance, false);
    }
    const int m1 = vector.multiplicityAt(k - 1);
    for (int i = 1; i < k; ++i)
        if (knots[i - 1] > knots[i])
            return nullptr;
    // Only the knots between the two end runs are tested. For degree 3 and the knots
    // 0,0,0,0,1,2,2,2,2 both m0 and m1 are 4 and k is 9, so the loop looks at index 4 alone.
    for (int i = m0; i < k - m1; ++i)
        if (vector.multiplicityAt(i) > degree + 1)
            return nullptr;
    if (rational)
        for (int i = 0; i < n; ++i)
            if (!(std::fabs(weights[i]) >= KoGeContext::gTol.equalPoint()))
                return nullptr;
    // The weights are passed as they stand: a copy that found no room would make the spline plain.
    const KoGeDoubleArray none;
    // The definition's check may throw a shortage: the curve is freed then too.
    auto made = std::make_unique<KoGeNurbCurve3d>();
    if (made->setDefinition(degree, vector, points, rational ? weights : none, periodic) != Tarn::eOk)
        return nullptr;
    (void)closed;
    return entityOf(made.release());
}

ENTITY* curveFromFitPoints(const KoGePoint3dArray& points, int order, double fitTolerance,
                           const KoGeVector3d& startTangent, const KoGeVector3d& endTangent, bool modeler)
{
    if (modeler)
        return modelerSplineFromFitPoints(points, order, fitTolerance, startTangent, endTangent);
    // A zero tangent means not given. Given ones are reduced to unit length, so their size has no
    // influence on this form; order is used by the modeler only.
    const bool startGiven = !startTangent.isZeroLength();
    const bool endGiven = !endTangent.isZeroLength();
    const KoGeVector3d start = startGiven ? startTangent.normal() : KoGeVector3d();
    const KoGeVector3d end = endGiven ? endTangent.normal() : KoGeVector3d();
    const KoGeTol tol = fitTolerance != 0.0 ? fitToleranceOf(fitTolerance) : KoGeContext::gTol;
    // Refusing fewer than two points here also makes sure that first() and last() below have a
    // point to return.
    if (points.length() < 2 || farFromCentroid(points))
        return nullptr;
    auto* made = new KoGeNurbCurve3d(points, start, end, startGiven, endGiven, tol);
    if (!made->isValid()) {
        delete made;
        return nullptr;
    }
    double period = 0.0;
    if (points.first().isEqualTo(points.last()) && !made->isPeriodic(period)) {
        // The tangents agree when neither is given, or when both are and point the same way:
        // (2,0,0) and (5,0,0) are equal after the reduction to unit length. A single tangent, or
        // two different ones, leaves the closed curve without a period, as a smooth join would
        // contradict them.
        const bool tangentsAgree = startGiven == endGiven && (!startGiven || start.isEqualTo(end));
        if (tangentsAgree)
            (void)made->makePeriodic();
    }
    return entityOf(made);
}

ENTITY* curveFromEllipse(const KoGePoint3d& center, const KoGeVector3d& normal, const KoGeVector3d& majorAxis,
                         double ratio, double startParam, double endParam, bool modeler)
{
    if (modeler)
        return modelerSplineFromEllipse(center, normal, majorAxis, ratio, startParam, endParam);
    const double major = majorAxis.length();
    // The length test is negated so that a NaN axis is refused too. The end parameter must lie
    // above the start, so a caller with an arc across 0 has to add a full turn to the end first.
    if (!(major > 0.0) || normal.isZeroLength() || !std::isfinite(startParam) || !std::isfinite(endParam) ||
        !(endParam > startParam))
        return nullptr;
    const KoGeVector3d u = majorAxis / major;
    // Square to both the normal and the major axis, so the arc runs counter-clockwise about the
    // normal. A normal of +Z and a major axis of (4,0,0) with a ratio of 0.5 give +X and +Y with
    // the radii 4 and 2.
    const KoGeVector3d v = normal.normal().crossProduct(u).normal();
    const KoGeEllipArc3d arc(center, u, v, major, major * ratio, startParam, endParam);
    auto* made = new KoGeNurbCurve3d(arc);
    if (!made->isValid()) {
        delete made;
        return nullptr;
    }
    return entityOf(made);
}

} // namespace kodb

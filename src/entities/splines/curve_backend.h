#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/entities/splines/modeler_curves.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>

#include <cstdint>
#include <vector>

class CurveIntxnPtList;
class KoGeCurve3d;
class KoGeNurbCurve3d;
class KoGePlane;
class KoGeTol;

namespace kodb {

// The held curve of a spline or helix in both of its forms: with the modeler flag clear a curve of the geometry
// library, with it set an entity of the solid modeler reached only through the modeler's entries. Each function
// takes the curve and the flag and answers the same question of either form; a missing entry gives the answer
// its row of the entry table names.

/// The length between two parameters; −1 when it cannot be had.
double curveLength(const ENTITY* curve, bool modeler, double from, double to);
/// The parameter at the length from a parameter, backwards for a negative length; false when it cannot be had.
bool curveParamAtLength(const ENTITY* curve, bool modeler, double from, double length, double& param);
/// The absolute area bounded by the curve and its chord; −1 when the computation fails.
double curveArea(const ENTITY* curve, bool modeler, bool closed);
/// Whether the curve is a spline.
bool curveIsSpline(const ENTITY* curve, bool modeler);
/// The number of control points of a spline; 0 for a curve of another kind.
std::int32_t curveNumControlPoints(const ENTITY* curve, bool modeler);
/// The control point at an index; false, with the point untouched, for an index outside the control points.
bool curveControlPointAt(const ENTITY* curve, bool modeler, std::int32_t index, KoGePoint3d& point);
/// Replaces the control point at an index: 1, or −1 for an index outside the control points (0 when the modeler
/// lacks the entry).
std::int32_t curveSetControlPointAt(ENTITY* curve, bool modeler, std::int32_t index, const KoGePoint3d& point);
/// The weight of a control point; −1 for an index outside the control points or a curve without weights.
double curveWeightAt(const ENTITY* curve, bool modeler, std::int32_t index);
/// Sets the weight of a control point, making a curve without weights rational (every weight 1) first: 1, or −1
/// for an index outside the control points (0 when the modeler lacks the entry).
std::int32_t curveSetWeightAt(ENTITY* curve, bool modeler, std::int32_t index, double weight);
/// Adds a knot, the curve keeping its shape; false when it cannot be added.
bool curveInsertKnot(ENTITY* curve, bool modeler, double param);
/// Raises the curve's order: −1 for an order below the present one, 1 when it is the present one or was reached
/// (0 when the modeler lacks the entry).
std::int32_t curveElevateOrder(ENTITY* curve, bool modeler, std::int32_t order);
/// Whether the curve is periodic.
bool curveIsPeriodic(const ENTITY* curve, bool modeler);
/// The number of fit points; 0 without fit data.
std::int32_t curveNumFitPoints(const ENTITY* curve, bool modeler);
/// The fit point at an index into point (untouched for an index outside them); answers the number of fit points, or
/// -1 when they cannot be copied for want of memory.
std::int32_t curveFitPointAt(const ENTITY* curve, bool modeler, std::int32_t index, KoGePoint3d& point);
/// Whether the curve carries fit data.
bool curveHasFitData(const ENTITY* curve, bool modeler);
/// The fit points, the fit tolerance, whether tangents were given and the two tangents; no points (the other
/// results untouched) without fit data. eOutOfMemory, with no points, when the curve has fit points that the list
/// cannot take whole.
Tarn::ErrorStatus curveGetFitData(const ENTITY* curve, bool modeler, KoGePoint3dArray& points, double& tolerance,
                                  bool& tangentsGiven, KoGeVector3d& startTangent, KoGeVector3d& endTangent);
/// The fit tolerance; false without fit data.
bool curveGetFitTolerance(const ENTITY* curve, bool modeler, double& tolerance);
/// The fit tangents, a tangent that was not given as the zero vector; false without fit data.
bool curveGetFitTangents(const ENTITY* curve, bool modeler, KoGeVector3d& startTangent, KoGeVector3d& endTangent);
/// Stores a new fit tolerance in the fit data, to be refitted; false without fit data.
Tarn::ErrorStatus curveSetFitTolerance(ENTITY* curve, bool modeler, double tolerance);
/// Stores new fit tangents, each given only when it has a length, to be refitted; false without fit data.
Tarn::ErrorStatus curveSetFitTangents(ENTITY* curve, bool modeler, const KoGeVector3d& startTangent,
                                      const KoGeVector3d& endTangent);
/// Drops the fit data, keeping the curve; false when the modeler lacks the entry.
bool curvePurgeFitData(ENTITY* curve, bool modeler);
/// The intersections of two curves of one form into the list; none for two equal curves. The count.
std::int32_t intersectCurves(const ENTITY* first, const ENTITY* second, bool modeler, CurveIntxnPtList& list,
                             const KoGeVector3d* reference);
/// The intersections of a curve with the segment between two points into the list, each put at its point of the
/// segment; none when the curve is that segment. With a direction, the sides are judged about the normal of the
/// plane that the direction and the segment span. The count.
std::int32_t intersectCurveWithSegment(bool modeler, const ENTITY* curve, const KoGePoint3d& start,
                                       const KoGePoint3d& end, CurveIntxnPtList& list, const KoGeVector3d* direction);
/// The intersections of a curve with a circular arc (center, normal, the direction of angle 0, radius, angles) into
/// the list; none when the curve is that arc. The count.
std::int32_t intersectCurveArc(const ENTITY* curve, bool modeler, const KoGePoint3d& center, const KoGeVector3d& normal,
                               const KoGeVector3d& reference, double radius, double startAngle, double endAngle,
                               CurveIntxnPtList& list);
/// Whether the curve is a line segment.
bool curveIsLineSegment(const ENTITY* curve, bool modeler);
/// The two ends of a line segment; eGeneralModelingFailure, with the points untouched, for another curve.
Tarn::ErrorStatus lineSegmentEndPoints(const ENTITY* curve, bool modeler, KoGePoint3d& start, KoGePoint3d& end);
/// The offsets of a planar curve by a distance in the plane square to the normal, each a new curve of the same form
/// appended to pieces: the modeler's, or the geometry library's trimmed offsets by minus the distance. A positive
/// distance takes a curve running counter-clockwise about the normal outwards. eInvalidOffset when none results.
Tarn::ErrorStatus offsetCurve(const ENTITY* curve, bool modeler, double distance, const KoGeVector3d& normal,
                              std::vector<ENTITY*>& pieces);
/// The curve projected onto a plane, orthogonally without a direction; a new curve or null.
ENTITY* projectCurve(const ENTITY* curve, bool modeler, const KoGePlane& plane, const KoGeVector3d* direction);
/// Keeps the part of the curve before (atEnd) or after a parameter.
void hardTrimByParams(ENTITY* curve, bool modeler, bool atEnd, double param);
/// A copy of a curve of either form; null when the copy fails.
ENTITY* copyCurve(const ENTITY* curve, bool modeler);

/// The points where a curve meets itself, two entries each (one per parameter), a closed curve's start first and
/// its end last. The count of entries.
std::int32_t modelerIntersectCurveWithSelf(const ENTITY* curve, CurveIntxnPtList& list, bool modeler);
/// Sets the minor radius of an elliptical curve to the projection of the vector on its minor axis, keeping the
/// major radius. A vector of no length or across the minor axis, or a curve without a minor axis, changes nothing
/// (after a message).
void modelerSetMinorAxis(ENTITY* curve, const KoGeVector3d& axis, bool modeler);
/// A new elliptical curve of either form, null for a definition that makes none: the geometry library's arc
/// (see makeEllipseArc; the flag is not read) or the modeler's, to which the flag goes.
ENTITY* modelerCreateEllipse(bool modeler, const KoGePoint3d& center, const KoGeVector3d& normal,
                             const KoGeVector3d& majorAxis, double ratio, double startAngle, double endAngle,
                             std::int32_t flag);
/// The five defining points of an elliptical curve: the center, then for a closed curve the points at 0, π, π/2 and
/// 3π/2, for an open one its start, middle and end.
void modelerGetEllipseDefnPts(const ENTITY* curve, bool closed, KoGePoint3d points[5], bool modeler);

/// A curve of control-point data, or null when the data are refused: the knot count must be n + degree + 1 (or
/// n for a periodic curve whose first and last points are equal), the knots must not decrease, inner knots may
/// repeat degree + 1 times at most, and a rational curve needs a weight of some size for each point.
ENTITY* curveFromControlPoints(int degree, bool rational, bool closed, bool periodic, const KoGePoint3dArray& points,
                               const KoGeDoubleArray& knots, const KoGeDoubleArray& weights,
                               double controlPointTolerance, double knotTolerance, bool modeler);
/// A curve through (tolerance 0) or near fit points with the tangents that are not zero; null for points that lie
/// absurdly far apart. Closed points give a periodic curve unless a single tangent, or two different ones, are
/// given.
ENTITY* curveFromFitPoints(const KoGePoint3dArray& points, int order, double fitTolerance,
                           const KoGeVector3d& startTangent, const KoGeVector3d& endTangent, bool modeler);
/// The exact rational spline of an elliptical arc between two parameters.
ENTITY* curveFromEllipse(const KoGePoint3d& center, const KoGeVector3d& normal, const KoGeVector3d& majorAxis,
                         double ratio, double startParam, double endParam, bool modeler);
/// The tolerance of a fit: the distance for points and a thousandth of it for directions.
KoGeTol fitToleranceOf(double tolerance);

} // namespace kodb

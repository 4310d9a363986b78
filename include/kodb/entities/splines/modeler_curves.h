#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoGePoint3d;
class KoGeVector3d;

namespace kodb {

// A curve of a spline, ellipse or helix lives in one of two forms, which the flag modeler chooses: set, an entity
// of the solid modeler; clear, a curve of the geometry library.

/// The highest curve order that the form takes: the modeler's (0 while no modeler is loaded), or 26.
KODB_API std::int32_t modelerGetMaxOrder(bool modeler);
/// A new straight edge between two points in the modeler's form, the flag going to the modeler; null when the
/// modeler makes none or is not loaded, and always null in the geometry library's form.
KODB_API ENTITY* modelerCreateLineSegment(bool modeler, const KoGePoint3d& start, const KoGePoint3d& end,
                                          std::int32_t flag);
/// Deletes a curve of either form, such as an edge that modelerCreateLineSegment made: the modeler's answer, or
/// eOk. Null deletes nothing (eOk).
KODB_API Tarn::ErrorStatus modelerDeleteEntity(ENTITY* curve, bool modeler);
/// The length below which the form takes a value for zero: the modeler's absolute resolution (-1 while no modeler
/// is loaded), or 1e-6.
KODB_API double modelerResabs(bool modeler);
/// The parameters at which a curve of either form starts and ends: the modeler's, or the bounds of the curve's
/// interval.
KODB_API void modelerGetCurveParams(const ENTITY* curve, double& start, double& end, bool modeler);

/// The point at a parameter of a curve and the derivatives asked for (the second only with the first).
KODB_API void modelerEvalCurve(const ENTITY* curve, bool modeler, double param, KoGePoint3d& point, KoGeVector3d* first,
                               KoGeVector3d* second);
/// The point of a curve closest to a given one, and its parameter; with useGuess the search starts at param. On a
/// periodic curve the parameter is brought into the curve's range.
KODB_API void modelerClosestPtToCurve(const ENTITY* curve, bool modeler, const KoGePoint3d& given, KoGePoint3d& closest,
                                      double& param, bool useGuess);
/// The lowest and highest corners of the box about a curve between two parameters.
KODB_API void getCurveBounds(const ENTITY* curve, bool modeler, double start, double end, KoGePoint3d& low,
                             KoGePoint3d& high);
/// The unit tangent at the start of a curve through three points: the circle through them, or the first chord
/// that has a length when they lie on a line.
KODB_API Tarn::ErrorStatus modelerCalculateEndTangent(const KoGePoint3d& p0, const KoGePoint3d& p1,
                                                      const KoGePoint3d& p2, KoGeVector3d& tangent, bool modeler);
/// The same from four points, by the cubic through them at chord-length parameters.
KODB_API Tarn::ErrorStatus modelerCalculateEndTangent(const KoGePoint3d points[4], KoGeVector3d& tangent, bool modeler);
/// Sets the major axis of an elliptical curve: with option 1 the axes turn to it and the major radius becomes its
/// length, the ratio kept; otherwise its projection on the major axis becomes the major radius. A vector too short
/// for either changes nothing (after a message).
KODB_API void modelerSetMajorAxis(ENTITY* curve, const KoGeVector3d& axis, std::int32_t option, bool modeler);

} // namespace kodb

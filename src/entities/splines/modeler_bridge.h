#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>

#include <cstdint>

class KoDbPolyline;
class KoDbSpline;
class KoGeCurve3d;

namespace kodb {

/// The vertices of a lightweight polyline in the coordinate system of its normal, a closed one repeating its first
/// vertex, with the bulge of each (0 for the last), dropping a point equal to the one before when asked; the
/// planarity is 1 with a bulge, else that of the points (2 when they lie on a line). eOutOfMemory when the lists
/// cannot grow.
Tarn::ErrorStatus scanLWPline(const KoDbPolyline& polyline, std::int32_t& count, KoGePoint3dArray& points,
                              KoGeDoubleArray& bulges, std::int32_t& planarity, bool dropDuplicates);

/// A modeler entity of a curve of the geometry library: an elliptical arc, or a NURBS curve, cut at its corners
/// when asked and joined again into one wire. Null for any other curve, or when the modeler cannot make it.
ENTITY* modelerCurveFromGeCurve(const KoGeCurve3d& curve, bool split);

/// The modeler wire of a lightweight polyline, in world coordinates; the caller owns it. Repeated points are
/// dropped first; fewer than two points give eDegenerateGeometry, a modeler that makes no wire
/// eGeneralModelingFailure, and a failed call its status, each with a null body.
Tarn::ErrorStatus modelerWireFromPolyline(const KoDbPolyline& polyline, BODY*& body);

/// The modeler wire of a spline, which the caller owns: a copy of the modeler's curve that the spline holds, or
/// its curve of the geometry library brought into the modeler (cut at its corners when split is set).
/// eGeneralModelingFailure, with a null body, when no wire results.
Tarn::ErrorStatus splineToModelerBody(const KoDbSpline& spline, bool split, BODY*& body);

} // namespace kodb

#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>

#include <cstdint>

class KoDbPolyline;
class KoGeCurve3d;

namespace kodb {

/// The vertices of a lightweight polyline in the coordinate system of its normal, a closed one repeating its first
/// vertex, with the bulge of each (0 for the last), dropping a point equal to the one before when asked; the
/// planarity is 1 with a bulge, else that of the points (2 when they lie on a line).
Tarn::ErrorStatus scanLWPline(const KoDbPolyline& polyline, std::int32_t& count, KoGePoint3dArray& points,
                              KoGeDoubleArray& bulges, std::int32_t& planarity, bool dropDuplicates);

/// A modeler entity of a curve of the geometry library: an elliptical arc, or a NURBS curve, cut at its corners
/// when asked and joined again into one wire. Null for any other curve, or when the modeler cannot make it.
ENTITY* modelerCurveFromGeCurve(const KoGeCurve3d& curve, bool split);

} // namespace kodb

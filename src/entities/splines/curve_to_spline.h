#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>

#include <cstdint>

class KoDbEntity;
class KoDbSpline;
class KoGeNurbCurve2d;
class KoGePlane;

namespace kodb {

/// A new spline of a curve entity, which the caller owns: a copy of a spline, the elliptical form of an arc,
/// circle or ellipse, the spline of a spline-fit polyline, or the straight spline through the vertices of a line or
/// of a simple polyline. eOk with no spline for a line of no length or a polyline of fewer than two vertices;
/// eInvalidInput for another entity; eOutOfMemory, with no spline, when a list of its points or knots found no room.
Tarn::ErrorStatus curveToSpline(const KoDbEntity* entity, KoDbSpline*& spline);

/// The degree-1 spline through the points, closed when asked, which the caller owns: a closed list whose last point
/// differs from its first gets the first once more. No spline, with eOk, for fewer than two points or points that
/// make none; eOutOfMemory, with no spline, when its points or knots found no room.
Tarn::ErrorStatus splineThroughPoints(bool closed, const KoGePoint3dArray& points, KoDbSpline*& spline);

/// The spline as an edge of a hatch boundary in a plane: its control points taken into the plane's coordinates,
/// reversed when asked, as a 2D NURBS curve (rational when it has weights, never periodic). The edge type 4 and the
/// new curve, which the caller owns, are appended; the status of reading the spline's data, or eOutOfMemory with
/// nothing appended when a list found no room.
Tarn::ErrorStatus splineToNurbEdge(const KoDbSpline& spline, const KoGePlane& plane, bool reverse,
                                   KoArray<std::int32_t>& edgeTypes, KoArray<KoGeNurbCurve2d*>& edges);

} // namespace kodb

#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>

class KoDbEntity;
class KoDbSpline;

namespace kodb {

/// A new spline of a curve entity, which the caller owns: a copy of a spline, the elliptical form of an arc,
/// circle or ellipse, the spline of a spline-fit polyline, or the straight spline through the vertices of a line or
/// of a simple polyline. eOk with no spline for a line of no length or a polyline of fewer than two vertices;
/// eInvalidInput for another entity.
Tarn::ErrorStatus curveToSpline(const KoDbEntity* entity, KoDbSpline*& spline);

/// The degree-1 spline through the points, closed when asked: a closed list whose last point differs from its
/// first gets the first once more. Null for fewer than two points.
KoDbSpline* splineThroughPoints(bool closed, const KoGePoint3dArray& points);

} // namespace kodb

#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>

#include <vector>

class KoDbDatabase;
class KoDbSpline;

namespace kodb::polylines {

/// The spline over a polyline's frame, outside any database: type 2 quadratic, 3 cubic, 0 the drawing's
/// SPLINETYPE (cubic without a drawing). A closed frame comes with its first point repeated at the end. A cubic of
/// three points doubles the middle one; two points give a straight spline. eInvalidInput for fewer than two points,
/// eGeneralModelingFailure when the spline cannot hold the definition.
Tarn::ErrorStatus buildSpline(const std::vector<KoGePoint3d>& points, int type, bool closed,
                              const KoDbDatabase* database, KoDbSpline*& spline);

} // namespace kodb::polylines

#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/arrays.h>

class KoDbImpSpline;
class KoDbSpline;

namespace kodb {

/// The whole NURBS definition of a spline, for the readers that take all of it at once.
struct SplineNurbs
{
    int degree = 0;
    bool rational = false;
    bool closed = false;
    bool periodic = false;
    KoGePoint3dArray points;
    KoGeDoubleArray knots;
    KoGeDoubleArray weights;
    double pointTolerance = 0.0;
    double knotTolerance = 0.0;
};

/// The spline's definition with its tolerances; the status of reading it.
Tarn::ErrorStatus readSplineNurbs(const KoDbSpline& spline, SplineNurbs& nurbs);
/// The definition held by a spline's implementation; its tolerances stay 0.
Tarn::ErrorStatus readSplineNurbs(const KoDbImpSpline& spline, SplineNurbs& nurbs);

} // namespace kodb

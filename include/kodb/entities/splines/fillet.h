#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbCurve;
class KoGePoint3d;

/// The circular arc of a radius tangent to two curves near two picked points, when at least one of them is a
/// spline or an ellipse; the other may also be a line, an arc, a circle, a construction line or a ray. Neither
/// curve changes. On success sides tells on which side the fillet leaves each curve (1 when it runs against the
/// curve's direction), params the parameters of the points of tangency in each curve's own parameterization, and
/// points the arc's start, middle and end; with points null the arc is added to the current space of the working
/// drawing instead.
///
/// eInvalidInput for a missing curve, no spline or ellipse among the two, or another class; eDegenerateGeometry for
/// a curve without geometry; eGeneralModelingFailure for the same curve twice, curves in no common plane or no
/// fillet found.
KODB_API Tarn::ErrorStatus filletCurves(const KoDbCurve* const curves[2], const KoGePoint3d picks[2], double radius,
                                        std::int32_t sides[2], double params[2], KoGePoint3d* points);

#pragma once

// Points and derivatives of curve entities that fall back to the curve's geometry-library form when the entity
// itself cannot answer.

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <memory>

class KoDbCurve;
class KoDbEntity;
class KoGeCurve3d;

namespace kodb {

/// The geometry-library curve of a curve entity, made with the global tolerance; the caller owns it. Null for a
/// null entity and for one without such a form.
std::unique_ptr<KoGeCurve3d> geometryCurveOf(const KoDbCurve* curve);

/// The point, first or second derivative at a parameter of the entity. When the entity refuses, the parameter is
/// carried over to the geometry-library curve and that curve answers: eGeneralModelingFailure when it gives fewer
/// derivatives than asked, the entity's own refusal when it has no such curve. eInvalidInput for a null curve.
Tarn::ErrorStatus getPointWithFallback(const KoDbCurve* curve, double param, KoGePoint3d& point);
Tarn::ErrorStatus getFirstDerivWithFallback(const KoDbCurve* curve, double param, KoGeVector3d& firstDeriv);
Tarn::ErrorStatus getSecondDerivWithFallback(const KoDbCurve* curve, double param, KoGeVector3d& secondDeriv);

/// The ends of a path and its unit tangents there: a 3D polyline's from the bounds of its geometry curve, any other
/// curve's from its start and end parameters through the evaluation above. eInvalidInput for an entity that is no
/// curve, eGeneralModelingFailure for a zero tangent; other failures pass through.
Tarn::ErrorStatus pathEnds(const KoDbEntity* path, KoGePoint3d& start, KoGePoint3d& end, KoGeVector3d& startTangent,
                           KoGeVector3d& endTangent);

} // namespace kodb

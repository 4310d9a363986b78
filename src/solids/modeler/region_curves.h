#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class Darray;
class KoDbEntity;

namespace kodb {

/// A circle, arc or ellipse entity as an elliptical curve of the modeler. eInvalidInput for another entity,
/// eGeneralModelingFailure when the modeler gives nothing; the curve is null then.
Tarn::ErrorStatus entityToModelerEllipse(const KoDbEntity* entity, ENTITY*& curve);

/// What curveToModelerEntity answers: a modeler entity was appended, none was, a spline's definition could not
/// be read, or memory ran short (the list had no room for the entity, which is deleted, or the definition could not
/// be read for want of it).
enum class RegionCurveResult : std::int32_t {
    kNone = 0,
    kAppended = 1,
    kNoRoom = 6,
    kUnreadableSpline = 150,
};

/// The curve entity as an entity of the modeler for the curve operations of regions, appended to the list (which
/// then owns it). Lines, rays and construction lines are first moved along the direction onto the plane when both
/// are given, then cut to the box (minimum and maximum corners, six values); with the extend flag a line counts as
/// unbounded, a ray as unbounded and an arc as its whole circle, and a box is then needed. The plane is its unit
/// normal and constant (n · x + k = 0). Box, plane and direction may be null.
RegionCurveResult curveToModelerEntity(const KoDbEntity* curve, std::uint32_t extend, const double* box,
                                       const double* plane, const double* direction, Darray& list);

} // namespace kodb

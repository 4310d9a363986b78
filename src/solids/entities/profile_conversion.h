#pragma once

// The preparation of entities as profiles and paths of extrusions, revolutions, sweeps and lofts.

#include <kodb/database/entities/entity_types.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbEntity;

namespace kodb {

/// Why the curves of a loop make no region.
enum class WireLoopStatus : std::int32_t {
    kNone = 0,
    /// Two edges cross, meet away from their ends, or meet in three points or more.
    kCrossing = 1,
    /// A loop of two edges that lie on each other.
    kOverlappingPair = 2,
    /// More than two other edges touch one edge at its ends.
    kCrowdedEnds = 3,
};

/// Tests the edges of a wire against each other. eOk unless the edges cannot be listed; the finding goes into
/// loopStatus.
KODB_API Tarn::ErrorStatus wireSelfIntersects(BODY* wire, WireLoopStatus& loopStatus);
/// Whether a curve's wire crosses itself: a wire of one edge when the modeler finds a crossing on its curve (a
/// closed curve's ends count as two points), one of several edges when two of them meet away from their shared ends.
bool wireCrossesItself(ENTITY* wire, bool closed);

/// The entities that stand in for one that cannot be a profile as it is, new and the caller's: a surface's
/// regions, a multi-face region's pieces (when asked), the region of a trace, 2D solid or 3D face, the line or
/// spline of a 3D polyline. Nothing with eOk for an entity usable as it is. eDegenerateGeometry for a quadrilateral
/// of fewer than three corners or with crossing edges, eNonPlanarEntity for one out of plane.
KODB_API Tarn::ErrorStatus convertProfileEntity(const KoDbEntity* entity, bool explodeMultiFaceRegions,
                                                KoArray<KoDbEntity*>& out);

/// The wire of one curve-like entity (the current entity of the working drawing when none is given) with its ends,
/// closure, planarity and normal. A wire only with eOk; eOk without one for an entity that gives none.
KODB_API Tarn::ErrorStatus currentEntityToWireBody(BODY*& wire, double startPoint[3], double endPoint[3],
                                                   std::int32_t& closed, KoDb::Planarity& planarity, double normal[3],
                                                   const KoDbEntity* entity = nullptr);

/// Whether the entity can be a sweep or extrusion path; its wire, the caller's, is handed out for a valid one (and
/// left set for a ray, construction line or helix, which are not valid).
KODB_API std::int32_t pathIsValid(const KoDbEntity* entity, BODY*& wire);

} // namespace kodb

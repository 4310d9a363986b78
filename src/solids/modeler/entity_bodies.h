#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <vector>

class KoDbEntity;
class KoDbLine;
class KoDbHelix;

// The geometry of ordinary entities as bodies of the modeler, for sweeps, lofts, extrusions and the solid history.
// Each sets its body to null first; a null body with eOk means that the entity gives none. The bodies belong to the
// caller.

/// Chooses the conversion by the entity's class; null for an entity that gives no body or whose conversion fails.
ENTITY* convertEntityToWire(const KoDbEntity* entity);
Tarn::ErrorStatus pointToModelerBody(const KoGePoint3d& point, ENTITY*& body);
/// eOk with no body for a line of no length.
Tarn::ErrorStatus lineToModelerBody(const KoDbLine* line, ENTITY*& body);
/// A ray or construction line cut by the extents of the space that holds it, widened to its base point and one
/// unit along it: eNotImplementedYet for one that no block holds, eInvalidInput for one of another block.
Tarn::ErrorStatus unboundedLineToModelerBody(const KoDbEntity* entity, ENTITY*& body);
/// A helix of no height goes through its spline; one of no base radius starts off its axis by the resolution, in
/// the start direction or, without one, square to the axis.
Tarn::ErrorStatus helixToWire(const KoDbEntity* entity, const KoGeVector3d& startDirection, ENTITY*& body);
/// The distinct corners of a 3D face, trace or 2D solid in order around it; eDegenerateGeometry for fewer than two,
/// eInvalidInput for another entity.
Tarn::ErrorStatus quadrilateralCorners(const KoDbEntity* entity, std::vector<KoGePoint3d>& points);
/// The closed wire around a 3D face, trace or 2D solid, through its distinct corners in order; eDegenerateGeometry
/// for fewer than two, eInvalidInput for another entity.
Tarn::ErrorStatus quadrilateralToModelerWire(const KoDbEntity* entity, BODY*& wire);
/// The wire of the spline of a curve entity. The body is the modeler's own copy: it stays the caller's when the
/// spline made for the conversion goes.
Tarn::ErrorStatus splineToWire(const KoDbEntity* entity, bool split, ENTITY*& body);

#pragma once

// Whether a point picks the graphics that an annotative entity shows at the current annotation scale.

#include <kodb/platform/export.h>

class KoDbEntity;
class KoGePoint3d;

/// Whether the point, taken into the entity's coordinate system, lies on one of the objects that draw the entity at
/// the current annotation scale: within `tolerance` of a line between its ends, inside the box of a multiline text,
/// or within `tolerance` of an edge of a 2D solid's first three corners. False for null, for an entity without such
/// objects and when they cannot be listed.
KODB_API bool isPointOnContextOutline(const KoDbEntity* entity, const KoGePoint3d& point, double tolerance);

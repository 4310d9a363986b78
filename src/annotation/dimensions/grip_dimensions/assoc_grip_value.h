#pragma once

// The value callback of the associative framework that the arc's grip dimensions carry; the framework defines it.

#include <kodb/geometry/linear/vector3d.h>

class KoDbDimData;
class KoDbEntity;

namespace kodb {

/// Keeps a value typed into one of an arc's grip dimensions in the grip's application data: a radius for the
/// radius dimensions, a start or end angle for the angles at the ends. Answers the offset unchanged.
KoGeVector3d assocArcGripDimensionValue(KoDbDimData* record, KoDbEntity* entity, double value,
                                        const KoGeVector3d& offset);

} // namespace kodb

#pragma once

#include <kodb/database/ids/object_id.h>

class KoDbDatabase;

namespace kodb {

/// Runs before CANNOSCALE of a database changes to another scale: the annotation auto-scaling from the previous
/// scale to the next, then the annotation-scale reactors hear of the next one. Defined by the annotation scales.
void currentAnnotationScaleChanging(KoDbDatabase* database, KoDbObjectId previous, KoDbObjectId next);

} // namespace kodb

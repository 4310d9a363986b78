#pragma once

#include <kodb/database/ids/object_id.h>

class KoDbObject;
class KoRxClass;

/// The dimension style that a dimension names; the null id for anything else or a dimension without one. Defined by
/// the dimensions.
KoDbObjectId kodbDimensionStyleOf(const KoDbObject* object);

/// Whether the class is or derives from the dimension base class. Defined by the dimensions.
bool kodbIsDimensionClass(const KoRxClass* type);

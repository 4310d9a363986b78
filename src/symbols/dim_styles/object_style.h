#pragma once

#include <kodb/database/ids/object_id.h>

class KoDbObject;

/// The dimension style that a dimension names; the null id for anything else or a dimension without one. Defined by
/// the dimensions.
KoDbObjectId kodbDimensionStyleOf(const KoDbObject* object);

#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbEntity;

/// Erases the anonymous blocks that a dimension owns for its graphics (one per scale) with their entities; other
/// blocks it names stay. Defined by the dimensions.
Tarn::ErrorStatus kodbEraseDimensionBlocks(KoDbEntity* dimension);

class KoDbObjectId;

/// Brings up to date the dimensions that measure geometry seen through a block reference, after the reference
/// changed; the status of the last update that failed, else eOk. Defined by the dimensions.
Tarn::ErrorStatus kodbUpdateDimensionAssociations(KoDbObjectId reference);

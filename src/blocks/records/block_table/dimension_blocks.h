#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbEntity;

/// Erases the anonymous blocks that a dimension owns for its graphics (one per scale) with their entities; other
/// blocks it names stay. Defined by the dimensions.
Tarn::ErrorStatus kodbEraseDimensionBlocks(KoDbEntity* dimension);

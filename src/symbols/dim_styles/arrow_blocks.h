#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbSymbolTableRecord;

/// Gives the new block of a predefined arrowhead (index 1 to 19) its entities, drawn for a unit arrowhead whose tip
/// is the origin and which points along +X. Defined with the dimension layout, whose arrowheads they are.
/// eInvalidInput above 19; eNullObjectPointer, adding nothing, when an entity cannot be made; else the status of
/// the first append that fails (what was appended before stays).
Tarn::ErrorStatus kodbBuildArrowBlock(std::int32_t index, KoDbSymbolTableRecord* block);

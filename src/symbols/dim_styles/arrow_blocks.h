#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbSymbolTableRecord;

namespace kodb {

/// The arrowheads by their index in the table of predefined arrowheads: 0 the default (closed filled), 1 to 18 the
/// blocks that draw, 19 "_None", 20 any user block.
enum ArrowheadKind : std::int32_t {
    kArrowDefault = 0,
    kArrowClosedBlank = 1,
    kArrowClosed = 2,
    kArrowDot = 3,
    kArrowArchTick = 4,
    kArrowOblique = 5,
    kArrowOpen = 6,
    kArrowOrigin = 7,
    kArrowOrigin2 = 8,
    kArrowOpen90 = 9,
    kArrowOpen30 = 10,
    kArrowDotSmall = 11,
    kArrowDotBlank = 12,
    kArrowSmall = 13,
    kArrowBoxBlank = 14,
    kArrowBoxFilled = 15,
    kArrowDatumBlank = 16,
    kArrowDatumFilled = 17,
    kArrowIntegral = 18,
    kArrowNone = 19,
    kArrowUser = 20,
};

} // namespace kodb

/// Gives the new block of a predefined arrowhead (index 1 to 19) its entities, drawn for a unit arrowhead whose tip
/// is the origin and which points along +X. Defined with the dimension layout, whose arrowheads they are.
/// eInvalidInput above 19; eNullObjectPointer, adding nothing, when an entity cannot be made; else the status of
/// the first append that fails (what was appended before stays).
Tarn::ErrorStatus kodbBuildArrowBlock(std::int32_t index, KoDbSymbolTableRecord* block);

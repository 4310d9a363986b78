#pragma once

#include <cstdint>

/// A variable of the legacy procedural layer, as its undo records name it: the variable's name, the type of its
/// value and, for a variable that keeps its value itself, the place of the value. A variable without storage of
/// its own has its value handed over with each record.
///
/// The type says how large the value is: kinds 1, 4 and 8 take 8 bytes, kind 3 two, kind 10 four, kinds 9 and 12
/// three reals, kind 5 is a wide text with its terminator, and kinds 2 and 11 are points whose value is a pair of
/// pointers to their two coordinates. Values of any other kind take no bytes.
struct asymb
{
    const char16_t* name = nullptr;
    std::int16_t type = 0;
    void* storage = nullptr;
};

namespace kodb {

/// Whether a legacy variable's value is a point kept as two pointers to its coordinates.
inline bool isLegacyPointSymbol(std::int16_t type)
{
    return type == 2 || type == 11;
}

/// The bytes of a legacy variable's value of a fixed size, by its type; 0 for texts, points and kinds without
/// a value.
inline std::uint32_t legacySymbolValueSize(std::int16_t type)
{
    switch (type) {
    case 1:
    case 4:
    case 8: return 8;
    case 3: return 2;
    case 10: return 4;
    case 9:
    case 12: return 24;
    default: return 0;
    }
}

} // namespace kodb

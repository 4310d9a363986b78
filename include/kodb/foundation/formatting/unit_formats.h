#pragma once

#include <cstdint>

/// Unit formats of fields and their values: the linear unit systems, the base unit of area and volume suffixes, and
/// digit grouping, as flags.
namespace KoFdImp {
enum UnitFormat : std::uint32_t {
    kUnitFormatNone = 0,
    kScientific = 1,
    kDecimal = 2,
    kEngineering = 4,
    kArchitectural = 8,
    kFractional = 16,
    kCurrent = 32,
    kInches = 64,
    kFeet = 128,
    kThousands = 256,
};
}

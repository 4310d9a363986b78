#pragma once

#include <cstdint>
#include <string>

namespace kodb::tables {

/// The combined override mask's bits of one outer edge (1 top, 4 bottom, 8 left, 32 right) for the flags 0x08,
/// 0x02 and 0x10 of the edge's flag byte; 0 for any other edge.
std::uint32_t edgeFlagsToMask(std::uint32_t flags, std::uint32_t edge);
/// The edge's flag byte from the combined mask; 0 for any other edge.
std::uint32_t maskToEdgeFlags(std::uint32_t mask, std::uint32_t edge);
/// The flag word of the older records in the layout of the newer ones.
std::uint32_t convertFlagWord(std::uint32_t flags);
/// A to Z for 0 to 25, AA to ZZ for 26 to 701, empty from 702 on.
std::u16string columnLabel(std::int32_t column);
/// The sum of each character's code times its position counted from 1; 0 for a null or empty text.
double textWeight(const char16_t* text);

} // namespace kodb::tables

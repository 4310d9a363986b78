#pragma once

#include <cstdint>

namespace kodb {

/// The index of a line weight in the table of 32 (-1 gives 29); 255 for a weight not in it.
std::uint8_t lineWeightIndex(std::int32_t weight);
/// The weight at an index; 0 for an index of 32 or more.
std::int32_t lineWeightAt(std::uint32_t index);
/// The table's weight nearest to a weight.
std::int32_t nearestLineWeight(std::int32_t weight);

/// Whether a code names a zone of the time-zone table, and the zone's offset from universal time in hours.
bool findTimeZone(std::int32_t code, double* hours);
/// The first zone whose offset is exactly the given hours; false for none.
bool timeZoneOfOffset(double hours, std::int32_t* code);

} // namespace kodb

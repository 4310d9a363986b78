#pragma once

#include <kodb/foundation/formatting/units_format.h>

#include <cstdint>
#include <string>

namespace kodb {

/// The text `qformatWith` writes, whole, for callers inside the library that keep it as a string.
std::u16string formatUnitsWith(const DrawingUnits& drawing, const GlobalUnits& globals, std::int32_t mode, double value,
                               std::int32_t maxLength);

} // namespace kodb

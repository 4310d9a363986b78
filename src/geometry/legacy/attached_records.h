#pragma once

#include <cstdint>

namespace kodb {

/// Closes and frees the legacy extended-data handle that the second current-entity word of the legacy state
/// holds while the first is all ones. Defined with the extended data of objects.
void releaseLegacyRecord(std::uint64_t attached);

} // namespace kodb

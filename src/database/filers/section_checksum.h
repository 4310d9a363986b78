#pragma once

#include <cstddef>
#include <cstdint>

namespace kodb {

/// The checksum of a drawing file's sections and records, from a seed: CRC-16 of the ARC family, reflected
/// polynomial 0xA001, the register as the running checksum of the filers keeps it.
std::uint16_t sectionChecksum(const void* bytes, std::size_t count, std::uint16_t seed);

} // namespace kodb

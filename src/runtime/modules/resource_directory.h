#pragma once

#include <cstdint>

class PeFile;

namespace kodb {

/// For a resource entry that leads to a directory of further entries, the relative address of the data of that
/// directory's first entry, with its size; 0 when the entry or what it leads to lies outside the resource directory.
std::uint32_t firstLanguageData(const PeFile& image, const std::uint8_t* entry, std::uint32_t* dataSize);

} // namespace kodb

#pragma once

#include <cstdint>

namespace kodb::text {

/// Options of a search in the editor's text.
enum FindOption : std::uint32_t {
    kFindMatchCase = 0x1,
    kFindWholeWord = 0x2,
    kFindWidthInsensitive = 0x4, ///< full-width forms match their half-width ones
    kFindIgnoreDiacritics = 0x8,
    kFindWildcards = 0x10,
    kFindPatternAsIs = 0x10000000, ///< the pattern is not normalised
    kFindTextAsIs = 0x20000000,    ///< the searched text is not normalised
};

} // namespace kodb::text

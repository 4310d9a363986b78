#pragma once

#include <cstdint>
#include <string>

class KoDbDatabase;

namespace kodb {

/// Loads a font by name for a use, trying in turn the font map, the name itself, its base name, the folder the
/// host last supplied a font from, the host's alternate font and, when allowed, the host's answer. With a
/// typeface an outline font is wanted. 1 when the font was loaded, -1 when a substitute was, 0 when none was.
std::int32_t shpload(const std::u16string& name, std::uint32_t useMask, KoDbDatabase* database, bool askHost,
                     const std::u16string& typeface = {}, bool bold = false, bool italic = false,
                     std::int32_t charSet = 0, std::int32_t pitchAndFamily = 0);

/// Whether the current fonts can draw text: a description (or '?') in the text font, a unicode text font that is
/// not a shape library, or an outline font.
bool currentFontsDrawText();

/// Whether a text font is loaded that gives text: a shape for code 0 (or '?'), a unicode font that is not a shape
/// library, or any other loaded text font.
bool fontIsLoaded();

} // namespace kodb

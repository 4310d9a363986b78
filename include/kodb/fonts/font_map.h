#pragma once

#include <kodb/platform/export.h>

/// The replacement that the font map gives a font name, or null when it gives none. The text stays valid until the
/// map is reloaded or emptied.
KODB_API const char16_t* kodbGetMappedFontName(const char16_t* name);

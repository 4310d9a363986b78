#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

class KoString;

/// Fills a string with a text of the language resource module by number; empty (and false) when it has none.
KODB_API bool loadResourceString(KoString& text, std::uint32_t id);
/// Whether a language resource module is loaded: the handle of the one the library reads its texts from.
KODB_API const void* kodbResourceHandle();
/// Prints the library's failure message with a code.
KODB_API void kodbFail(std::int32_t code);

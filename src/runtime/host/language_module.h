#pragma once

#include <string_view>

namespace kodb {

/// Loads a language resource module by name in place of the one loaded before; false (keeping the one before)
/// when it cannot be loaded or is not a language module.
bool loadLanguageModule(std::u16string_view name);
/// Whether a language module is loaded.
bool hasLanguageModule();
/// Lets the language module go; the texts it gave must not be used afterwards.
void unloadLanguageModule();

/// The module of the library's own language.
inline constexpr std::u16string_view kDefaultLanguageModule = u"kodb17enures.dll";

} // namespace kodb

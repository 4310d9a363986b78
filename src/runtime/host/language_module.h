#pragma once

#include <string_view>

namespace kodb {

// The loaded language module is the process's, owned by the engine: its start-up loads it (or the first message
// looked up loads the default one) and its shut-down unloads it. Thread rule: texts may be looked up on any thread;
// loads and unloads are serialized, and a text taken from a module stays valid until unloadLanguageModule, which
// must not run while another thread still uses the library.

/// Loads a language resource module by name in place of the one loaded before; false (keeping the one before)
/// when it cannot be loaded or is not a language module.
bool loadLanguageModule(std::u16string_view name);
/// Lets the language module go; the texts it gave must not be used afterwards.
void unloadLanguageModule();

/// The module of the library's own language.
inline constexpr std::u16string_view kDefaultLanguageModule = u"kodb17enures.dll";

} // namespace kodb

#pragma once

#include <string>
#include <string_view>

namespace kodb::platform {

// Names on this system are bytes, by habit UTF-8; the library speaks UTF-16. A byte that is not part of valid UTF-8
// becomes a lone surrogate U+DC80 + byte, and such a surrogate turns back into its byte, so that every name that a
// directory holds survives the way in and out. Any other lone surrogate becomes U+FFFD.
std::string nativeFromText(std::u16string_view text);
std::u16string textFromNative(std::string_view native);

} // namespace kodb::platform

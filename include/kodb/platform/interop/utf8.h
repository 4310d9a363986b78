#pragma once

#include <string>
#include <string_view>

namespace kodb::platform {

// UTF-8 is how this system spells names and how logs and text files are written; the library speaks UTF-16.
// Both ways lose nothing: a byte that is not part of valid UTF-8 becomes a lone surrogate U+DC80 + byte, and such
// a surrogate turns back into its byte. Any other lone surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);
std::u16string utf16FromUtf8(std::string_view bytes);

} // namespace kodb::platform

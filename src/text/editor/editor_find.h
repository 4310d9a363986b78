#pragma once

#include <kodb/text/editor/find_options.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kodb::text {

/// The string as a search compares it: symbol escapes of a pattern as their symbols, letters without their
/// diacritics, lower case, half-width forms and, for wildcards, the pattern in stars. Every character of a text
/// stays at its index.
std::u16string NormalizeStringForFind(std::u16string_view s, std::uint32_t options, bool is_pattern);
/// The first occurrence of a normalised pattern in a normalised text: its first and last index.
bool FindString(std::u16string_view text, std::u16string_view pattern, std::uint32_t options, std::int32_t& first,
                std::int32_t& last);
/// The text begins with s; the narrow form compares each byte with a character of s.
bool strings_equal(std::u16string_view text, std::u16string_view s);
bool strings_equal(std::string_view text, std::u16string_view s);

} // namespace kodb::text

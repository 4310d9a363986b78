#pragma once

#include <kodb/platform/settings/settings.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kodb::platform {

// The pieces of text from which the settings store and ini files are made.

// Names of keys, values, sections and entries are equal when they are equal with case ignored.
bool sameName(std::u16string_view a, std::u16string_view b);

// A name or text in which the characters that the store's lines give a meaning (and lone surrogates) are written
// as %HH or %uHHHH, and back. Unescaping a malformed escape keeps its characters as they stand.
std::u16string escapedName(std::u16string_view name);
std::u16string unescapedName(std::u16string_view text);

// A value as "kind:data" and back; false for a line that is none.
std::u16string encodedValue(const SettingValue& value);
bool decodedValue(std::u16string_view text, SettingValue& out);
bool isStorableType(SettingType type);

std::u16string decimalText(std::uint64_t value);
bool decimalValue(std::u16string_view text, std::uint64_t& out);

} // namespace kodb::platform

#pragma once

#include <kodb/fields/values/formatter.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kodb {

/// One code found in a format: where it stands, what it is and what it carries.
struct FormatFlag
{
    std::size_t start = 0; ///< the percent sign
    std::size_t end = 0;   ///< one past the code
    std::size_t nameEnd = 0;
    std::uint32_t category = 0;
    std::uint32_t kind = 0;
    std::int32_t number = 0;
    bool hasBracket = false;
    std::vector<std::u16string> arguments;
};

/// The next code of the categories at or after `from`; false when none is left.
bool findFormatFlag(const std::u16string& format, std::size_t from, std::uint32_t categories, FormatFlag& flag);

/// Every code of the categories, removed from `work` in order; "%.30q*" takes the place of "lu" and "au" when
/// `replace`. Reading stops after as many codes as the format had characters.
std::vector<FormatFlag> takeFormatFlags(std::u16string& work, std::uint32_t categories, bool replace);

/// Removes the backslashes that escape the next character, everywhere or only outside codes.
std::u16string unescape(std::u16string_view text);
std::u16string unescapeFreeText(const std::u16string& format);

/// The text with a backslash before each character of `special` that is not escaped yet.
std::u16string escape(std::u16string_view text, std::u16string_view special);

/// An object id's number under the one integer conversion of `pattern` ("%d" when empty).
std::u16string writeIdentity(const std::u16string& pattern, std::int64_t number);

} // namespace kodb

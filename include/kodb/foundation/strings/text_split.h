#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kodb {

/// Options of `kodbSplitText`.
namespace split {
inline constexpr std::uint32_t kMergeDelimiters = 1; ///< runs of delimiters count as one; leading ones are skipped
inline constexpr std::uint32_t kDropEmpty = 2;       ///< empty tokens are dropped (only with kMergeDelimiters)
inline constexpr std::uint32_t kQuotes = 4;          ///< "..." and '...' sections do not split; quotes are dropped
inline constexpr std::uint32_t kTrim = 8;            ///< tokens lose leading and trailing white space
inline constexpr std::uint32_t kEscapes = 16;        ///< a delimiter after an odd number of backslashes is text
} // namespace split

} // namespace kodb

/// Cuts `text` into tokens at any of the `delimiters` (see kodb::split for the options). Empties `tokens` first;
/// returns the number stored. A quote after an odd number of backslashes is text too; backslashes are never
/// removed. A trailing delimiter yields a final empty token unless it is dropped.
KODB_API std::int32_t kodbSplitText(const char16_t* text, const char16_t* delimiters,
                                    std::vector<std::u16string>& tokens, std::uint32_t options);

/// True when the character at `position` follows an odd number of `escape` characters.
KODB_API bool kodbIsEscapedChar(const char16_t* text, std::int32_t position, char16_t escape);

/// Writes the numbers inside `source` with `group` between groups of three integer digits (0: no grouping) and
/// `decimal` for the point before a fraction (0: keep the point). A separator of -1 takes the user's setting.
/// The result is cut to `size` characters with its terminator. With a null `out` and a size of 0 it is returned in
/// a new buffer that the caller releases with std::free; a null `out` with a size gives null.
KODB_API char16_t* regroupNumberText(const char16_t* source, std::int32_t group, std::int32_t decimal, char16_t* out,
                                     std::int32_t size);
/// The same, by the name of the international routines.
KODB_API char16_t* IS_ReformatNumberText(const char16_t* source, std::int32_t group, std::int32_t decimal,
                                         char16_t* out, std::int32_t size);

/// Regrouping with the user's separators.
KODB_API char16_t* IS_ReformatNumber(const char16_t* source, char16_t* out, std::int32_t size);
/// Regrouping with the given separators (-1: the user's; see regroupNumberText).
KODB_API char16_t* IS_ReformatDimNumber(const char16_t* source, char16_t* out, std::int32_t size, std::int32_t group,
                                        std::int32_t decimal);

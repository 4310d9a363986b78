#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Small routines over zero-terminated wide texts that the library calls in place of the runtime's own. Texts that
/// the library hands out are allocated with new[] and released with `kodbDelString`.

/// The number of characters before the terminator; 0 for an empty or null text.
KODB_API std::int32_t kodbWcsLength(const char16_t* text);

/// Releases a text the library allocated and empties the pointer; a null pointer is left alone.
KODB_API void kodbDelString(char16_t*& text);

KODB_API char16_t* ko_tcscpy(char16_t* target, const char16_t* source);
KODB_API char16_t* ko_tcscat(char16_t* target, const char16_t* source);
/// Copies at most `count` characters and pads the rest of the `count` with zeros; no terminator when the source
/// has `count` characters or more.
KODB_API char16_t* ko_tcsncpy(char16_t* target, const char16_t* source, std::size_t count);
/// The first occurrence of `c` (the terminator when `c` is 0); null when absent.
KODB_API const char16_t* ko_tcschr(const char16_t* text, char16_t c);
/// -1, 0 or 1 by code unit. A null text sorts before any text; two nulls are equal.
KODB_API int ko_tcscmp(const char16_t* left, const char16_t* right);
/// The difference of the first differing units within `count`; 0 for a count of 0.
KODB_API int ko_tcsncmp(const char16_t* left, const char16_t* right, std::size_t count);
/// Compares at most `count` characters ignoring the case of ASCII letters; from the first unit outside 32 to 127
/// on either side, the rest is compared with the case of every letter folded to lower. -1, 0 or 1.
KODB_API int koStrnicmp(const char16_t* left, const char16_t* right, std::size_t count);
/// The letters a to z, and any lower-case letter from 123 upward.
KODB_API bool ko_istlower(char16_t c);
/// `target` = `a` followed by `b`.
KODB_API char16_t* stradd(char16_t* target, const char16_t* a, const char16_t* b);

/// The library's comparison of names ignoring case: A to Z fold to lower case (so "[" to "`" sort before the
/// letters); from the first unit outside the ASCII letters and marks, the rest compares with every letter folded
/// to lower. -1, 0 or 1; a null text sorts before any text.
KODB_API int koStricmp(const char16_t* left, const char16_t* right);

/// The ordering of sorted containers of names by `koStricmp`.
struct KODB_API KoStricmpLess
{
    bool operator()(const char16_t* left, const char16_t* right) const { return koStricmp(left, right) < 0; }
    bool operator()(const std::u16string& left, const std::u16string& right) const
    {
        return koStricmp(left.c_str(), right.c_str()) < 0;
    }
};

/// Ends a line at the first `commentChar` and trims the white space before it, in place. Returns the length left.
KODB_API std::int32_t commstrip(char16_t* text, char16_t commentChar);

/// Finds the first `separator`: the head length is its position; the tail points after it, null when nothing
/// follows. True when the head or the tail is not empty; false for a null text, a zero or an absent separator.
KODB_API bool koutSplitString(std::int32_t& headLength, const char16_t*& tail, const char16_t* text,
                              char16_t separator);

/// Splits a path into drive (two characters when the second is a colon), directory (through the last slash or
/// backslash), name and extension (from the last dot of the name). Each part is cut to 255 characters; null
/// outputs are skipped. Outputs hold 256 characters.
KODB_API void ko_tsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext);

/// Cuts `text` in place at spaces (semicolons) and stores up to `max` token pointers, `stride` bytes apart,
/// into `array`. Returns the number stored.
KODB_API std::int32_t LoadArrayFromSpaceDelimitedString(char16_t* text, void* array, std::int32_t stride,
                                                        std::int32_t max);
KODB_API std::int32_t LoadArrayFromSemicolonDelimitedString(char16_t* text, void* array, std::int32_t stride,
                                                            std::int32_t max);

/// Removes the thousands separators from the first number of `text` when that is safe: the two separators differ,
/// the number holds a thousands separator, at most one decimal separator and none in its fraction, and every
/// thousands separator stands three digits before the next or the end of the integer part. Returns whether it
/// removed them.
KODB_API bool kodbRemoveThousandsSeparator(std::u16string& text, char16_t thousands, char16_t decimal);

namespace kodb {

/// The prefix followed by `value` in base 20 (digits 0 to 9, then a to j).
KODB_API std::u16string numberSuffix(const char16_t* prefix, std::uint64_t value);

/// The index of the first text equal to `text` by `koStricmp`; when there is none, a copy (new[]) is appended.
KODB_API std::int32_t findOrAddString(std::u16string_view text, std::vector<char16_t*>& texts);

/// True while the character at `at` is not 0 and, for a limit of 0 or more, fewer than `limit` characters lie
/// behind it (from `start`).
KODB_API bool withinScan(const char16_t* start, const char16_t* at, std::int32_t limit);

/// Trims white space from both ends, after upper-case normalisation when asked.
KODB_API void trimWhiteSpace(std::u16string& text, bool upperNormalize);

/// Copies into fixed buffers of `capacity` characters, the terminating zero included. Each answers the buffer,
/// or null, leaving the buffer empty, when the text does not fit (a null buffer or capacity 0 never fits).
KODB_API char16_t* boundedCopy(char16_t* buffer, std::size_t capacity, const char16_t* text);
/// At most `count` characters of the text.
KODB_API char16_t* boundedCopy(char16_t* buffer, std::size_t capacity, const char16_t* text, std::size_t count);
/// A signed integer in decimal.
KODB_API char16_t* boundedDecimal(char16_t* buffer, std::size_t capacity, std::int64_t value);
/// What a format of the library's printf engine gives.
KODB_API char16_t* boundedFormat(char16_t* buffer, std::size_t capacity, const char16_t* format, ...);
/// The name and extension of a path (behind its last slash or backslash).
KODB_API char16_t* fileNameAndExtension(char16_t* buffer, std::size_t capacity, const char16_t* path);

/// The character `count` places into the text, or its end when it is shorter; null for null.
KODB_API const char16_t* advanceCharacters(const char16_t* text, std::size_t count);
/// Whether a text is set and holds a character.
KODB_API bool hasText(const char16_t* text);

/// The singular and the plural of a unit's name such as "meter(s)": the text before "(" begins both, the text in
/// the parentheses ends the plural, and when it holds a "." the text before the dot ends the singular and the
/// text behind it the plural ("f(oot.eet)" gives "foot" and "feet"). A name without "(" is both.
KODB_API void unitSingularAndPlural(std::u16string_view name, std::u16string& singular, std::u16string& plural);

} // namespace kodb

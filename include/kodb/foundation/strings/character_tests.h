#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

namespace kodb::platform {
struct Guid;
}

/// Character tests of the procedural interface. Each answers the type bits of the character masked by its own:
/// upper 0x001, lower 0x002, digit 0x004, space 0x008, punctuation 0x010, control 0x020, hexadecimal digit 0x080,
/// letter 0x100. Non-zero means yes. The answers are the same on every machine.
KODB_API std::int32_t koutIsUpper(char16_t c);
KODB_API std::int32_t koutIsLower(char16_t c);
KODB_API std::int32_t koutIsDigit(char16_t c);
KODB_API std::int32_t koutIsSpace(char16_t c);
KODB_API std::int32_t koutIsPunct(char16_t c);
KODB_API std::int32_t koutIsCntrl(char16_t c);
KODB_API std::int32_t koutIsXDigit(char16_t c);
KODB_API std::int32_t koutIsAlpha(char16_t c);
KODB_API std::int32_t koutIsAlNum(char16_t c);
KODB_API std::int32_t koutIsGraph(char16_t c);
KODB_API std::int32_t koutIsPrint(char16_t c);

/// The simple upper- or lower-case form of a character.
KODB_API char16_t koutToUpper(char16_t c);
KODB_API char16_t koutToLower(char16_t c);

/// Replaces the caller's string (released and allocated as result-buffer strings are) by its normalised form:
/// escapes decoded, and with `upper` upper-cased too. Returns the status of the replacement. Defined with the
/// result buffers.
KODB_API Tarn::ErrorStatus koutXStrNormalize(char16_t*& text, bool upper);

/// The number of characters before the terminator; 0 for null.
KODB_API std::int32_t koutXStrLength(const char16_t* text);

/// Removes leading and trailing white space in place; a null or empty text is left alone.
KODB_API void koutTrimWhiteSpace(char16_t* text);

/// Keeps a copy of `text` in a reusable buffer (new[]), grown when the text needs more than the string it holds.
/// A null text releases the buffer, empties it and the capacity, and gives null. Returns the buffer.
KODB_API char16_t* xstring_save_ex(const char16_t* text, char16_t** buffer, std::int32_t* capacity);

/// True when `text` begins with a Unicode escape (backslash, U or u, plus sign, four hexadecimal digits); reads no
/// more than seven bytes.
KODB_API bool isVUD(const char* text);

/// Whether a typed word selects a keyword, whole or abbreviated: the keyword's leading capitals must be typed, the
/// rest may be cut short. A leading underscore of either word is skipped.
KODB_API bool matchKeyword(const char16_t* keyword, const char16_t* typed);

namespace kodb {

/// True for letters and for every character outside the digits, the space and . , ; : ~ ` + - * / = \ ? _ ! @ # $
/// % ^ & | ( ) < > { } [ ].
KODB_API bool isWordCharacter(char16_t c);

/// The value of a hexadecimal digit; false for any other character.
KODB_API bool hexDigitValue(char16_t c, std::int32_t& value);
/// The value without a check: digits by value, A to F as 10 to 15, anything else as its code minus 87.
KODB_API std::int32_t hexDigitValueUnchecked(char16_t c);
/// ORs the value of a checked digit, shifted left by `shift`, into the target; false for a non-digit.
KODB_API bool orHexDigit(char16_t c, std::uint8_t& target, std::int32_t shift);
KODB_API bool orHexDigit(char16_t c, std::uint16_t& target, std::int32_t shift);

/// The registry form of an identifier, "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
KODB_API std::u16string registryGuidText(const platform::Guid& guid);

} // namespace kodb

#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

namespace kodb {

/// Character classes and case of UTF-16 units, the same on every machine whatever the environment's locale. ASCII
/// is answered inline; other units ask the Unicode character database. A surrogate unit belongs to no class.
namespace text {

KODB_API bool isAlphaSlow(char16_t c);
KODB_API bool isDigitSlow(char16_t c);
KODB_API bool isSpaceSlow(char16_t c);
KODB_API bool isBlankSlow(char16_t c);
KODB_API bool isUpperSlow(char16_t c);
KODB_API bool isLowerSlow(char16_t c);
KODB_API bool isPunctSlow(char16_t c);
KODB_API char16_t toUpperSlow(char16_t c);
KODB_API char16_t toLowerSlow(char16_t c);
KODB_API int digitValueSlow(char16_t c);

/// A letter of any script.
inline bool isAlpha(char16_t c)
{
    return c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : isAlphaSlow(c);
}

/// A decimal digit of any script (the Unicode class of decimal numbers).
inline bool isDigit(char16_t c)
{
    return c < 0x80 ? (c >= '0' && c <= '9') : isDigitSlow(c);
}

/// The value of a decimal digit of any script, -1 for any other unit.
inline int digitValue(char16_t c)
{
    return c < 0x80 ? (c >= '0' && c <= '9' ? c - '0' : -1) : digitValueSlow(c);
}

/// A letter or a decimal digit.
inline bool isAlnum(char16_t c)
{
    return isAlpha(c) || isDigit(c);
}

/// An ASCII hexadecimal digit.
inline bool isXDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

/// White space: space, tab, line feed, vertical tab, form feed, carriage return and the Unicode spaces and
/// separators.
inline bool isSpace(char16_t c)
{
    return c < 0x80 ? (c == ' ' || (c >= '\t' && c <= '\r')) : isSpaceSlow(c);
}

/// A blank: space, tab and the Unicode space separators.
inline bool isBlank(char16_t c)
{
    return c < 0x80 ? (c == ' ' || c == '\t') : isBlankSlow(c);
}

inline bool isUpper(char16_t c)
{
    return c < 0x80 ? (c >= 'A' && c <= 'Z') : isUpperSlow(c);
}

inline bool isLower(char16_t c)
{
    return c < 0x80 ? (c >= 'a' && c <= 'z') : isLowerSlow(c);
}

/// Punctuation and symbols: printable, not a letter, digit or space.
inline bool isPunct(char16_t c)
{
    return c < 0x80 ? (c > ' ' && c < 0x7F && !isAlnum(c)) : isPunctSlow(c);
}

/// The simple upper-case form of a unit (one unit for one unit).
inline char16_t toUpper(char16_t c)
{
    return c < 0x80 ? (c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 0x20) : c) : toUpperSlow(c);
}

/// The simple lower-case form of a unit (one unit for one unit).
inline char16_t toLower(char16_t c)
{
    return c < 0x80 ? (c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 0x20) : c) : toLowerSlow(c);
}

} // namespace text
} // namespace kodb

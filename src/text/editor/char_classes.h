#pragma once

#include <cstdint>
#include <string_view>

namespace kodb::text {

/// The classes of characters that the editor asks about: for word selection, case changes, automatic
/// formatting and font choice.
namespace chars {

bool IsUpper(char16_t c);
bool IsLower(char16_t c);
bool IsDigit(char16_t c);
bool IsAlNum(char16_t c);
bool IsHexDigit(char16_t c);
bool IsUpperWide(char16_t c);
bool IsLowerWide(char16_t c);
bool IsDigitWide(char16_t c);
bool IsWhiteSpaceChar(char16_t c);
/// Spaces, tabs and the break marks: characters that take the font around them.
bool IsNeutralChar(char16_t c);
/// The symbol marks of diameter, plus-minus and degree.
bool IsSymbolChar(char16_t c);
bool IsSpecialChar(char16_t c);
bool IsSeparator(char16_t c);
bool IsLowerCaseAccentedFrenchCharacter(char16_t c);
/// The drawing symbols that a symbol font shows.
bool IsTarnkitSymbol(char16_t c);

/// What a character is for word breaking: 1 punctuation, 2 space, 3 ideograph, 4 letter or digit, 0 other.
enum CharKind : std::int32_t { kOther = 0, kPunctuation = 1, kSpace = 2, kIdeograph = 3, kLetterOrDigit = 4 };
std::int32_t CharType(char16_t c);
/// The symbol mark of a percent escape's letter (c, d, p in either case), or 0.
char16_t SymbolFromChar(char16_t c);
/// The character that shows a symbol mark; diameter 0 takes U+2205.
char16_t RemapSymbolChar(char16_t c, char16_t diameter);
/// Case mapping in a language; upper-casing French of France drops the accents of its lower-case letters.
char16_t UpperCaseChar(std::uint16_t language, char16_t c);
char16_t LowerCaseChar(std::uint16_t language, char16_t c);

/// Whether a character may stand between the text before it and the text after it without breaking a cluster: a
/// combining mark of a script that allows marks only on its own letters needs such a letter (or a mark on one)
/// before it, and a character put before such a mark must be one. Characters below U+0100 are always valid.
bool valid_char(char16_t c, std::u16string_view before, std::u16string_view after = {});

} // namespace chars
} // namespace kodb::text

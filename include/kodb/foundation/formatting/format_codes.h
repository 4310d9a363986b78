#pragma once

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>
#include <string_view>

/// Format codes of the value formatter, each a new string.
/// "%pr" and the precision, also for 0.
KODB_API KoString kodbMakePrecisionFormat(std::int32_t precision);
/// Empty for 0, else "%nn" and the negative-number style.
KODB_API KoString kodbMakeNegativeNumberFormat(std::int32_t style);
/// Empty for 0, else "%zs" and the zero-suppression bits.
KODB_API KoString kodbMakeZeroSuppressionFormat(std::int32_t bits);
/// Empty for null, else "%tf[" text "]".
KODB_API KoString kodbMakeMTextFormat(const char16_t* text);
/// Empty for exactly 1, else "%ct8[" and the factor with up to 16 significant digits, "]".
KODB_API KoString kodbMakeConversionFactorFormat(double factor);

namespace kodb {

/// A position in a text that moves right to left, and how far it has moved.
struct NumberCursor
{
    char16_t* position;
    std::int64_t count;
};

/// Moves the cursor one character to the left and counts the step; returns the cursor as it was.
KODB_API NumberCursor qformatCursorStep(NumberCursor& cursor);

/// The next suffix of a unique name: 0 to 9, then A to Z in each place; Z wraps to 0 and carries to the left, and
/// a carry out of the leftmost place adds a place ("9" gives "A", "Z" gives "00", "AZ" gives "B0"). An empty
/// suffix gives "0".
KODB_API void advanceNameSuffix(std::u16string& suffix);

/// `base` cut to `maxLength` characters, followed by `suffix`.
KODB_API std::u16string uniqueName(std::u16string_view base, std::size_t maxLength, std::u16string_view suffix);

} // namespace kodb

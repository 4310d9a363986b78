#pragma once

#include <kodb/fields/values/formatter.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// A unit that may stand before or after a typed number.
struct KODB_API KoUnit
{
    static constexpr std::uint32_t kBefore = 1;
    static constexpr std::uint32_t kAfter = 2;

    KoString name;
    KoString translatedName; ///< may equal the name
    std::uint32_t position = 0;
    std::uint32_t unitType = 0;
    std::uint32_t unitFormat = 0;
    double factor = 1.0;
};

/// Turns typed texts into values: whole numbers, distances and angles in the drawing's units, points and dates,
/// with unit names, digit groups and decimal separators other than the point.
class KODB_API KoConverter
{
public:
    /// A distance (an angle) in the unit given, -1 for the drawing's current one. Without a reader of the host
    /// the library's own reads it: the whole trimmed text must be a number. False, `out` 0, otherwise.
    static bool toDouble(const char16_t* text, std::int32_t unit, double& out);
    static bool toAngle(const char16_t* text, std::int32_t unit, double& out);
    /// An angle in the current units into `value` (unit type angle), after putting a point in place of the first
    /// decimal separator of the number.
    static bool toAngle(const char16_t* text, KoValue& value, char16_t decimalSeparator);
    /// A trimmed text of an optional sign and digits only.
    static bool toLong(const char16_t* text, std::int32_t& out);
    /// Replaces the first separator of the text's number by a point, unless it holds one. True when it did.
    static bool convertDecimalSeparatorToDot(KoString& text, const char16_t* separators);

    /// The untyped form: true when the text reads as a number, angle, point or date; otherwise the value is the
    /// text as a string. Every out argument may be null; a thousands separator of 0 means none.
    static bool toValue(const char16_t* text, KoValue& value, std::uint32_t* unitFormat, KoString* normalized,
                        KoString* prefix, KoString* suffix, char16_t decimalSeparator, char16_t thousandsSeparator,
                        char16_t listSeparator, const KoArray<KoUnit>* units);
    static bool toValue(const char16_t* text, KoValue& value, std::uint32_t* unitFormat, KoString* normalized,
                        char16_t decimalSeparator, char16_t thousandsSeparator, char16_t listSeparator);
    static bool toValue(const char16_t* text, KoValue& value, std::uint32_t* unitFormat = nullptr,
                        KoString* normalized = nullptr);
    /// The typed form: true when the result agrees with the wanted type, with a format that writes it back the
    /// way it was typed.
    static bool toValue(const char16_t* text, KoValue& value, const KoDataType& wanted, const char16_t* currentFormat,
                        std::uint32_t parseOption, const KoDbObjectId* objectId, const KoArray<KoUnit>* units);
};

/// The number-format flags of a distance text: 1 exponent, 2 plain decimal, 4 feet and inches with a point, 8
/// without, 16 a fraction; 0 for a text that is no distance.
KODB_API std::uint32_t kodbDetectUnitFormat(const char16_t* text);
/// Removes digit groups from the text's number when they stand every three digits; false, changing nothing,
/// otherwise.
KODB_API bool kodbRemoveThousandsSeparator(KoString& text, char16_t separator, char16_t decimal = u'.');
/// Cuts the first unit of the list that stands before, and the first that stands after, the number.
KODB_API bool kodbStripUnitAffixes(const KoString& text, const KoArray<KoUnit>& units, KoString& prefix,
                                   KoString& suffix, KoString& number, std::uint32_t& unitType,
                                   std::uint32_t& unitFormat, double& factor);
/// The first position of `pattern` in `text` without regard to case; -1 for none or an empty text.
KODB_API std::int32_t kodbFindNoCase(const char16_t* text, const char16_t* pattern);

/// A date typed as year-month-day or month/day/year (two-digit years below 30 in this century), with an optional
/// hour and minute and second. False, `date` unchanged, for anything else.
KODB_API bool kodbParseDateText(const char16_t* text, kodb::platform::SystemTime& date);

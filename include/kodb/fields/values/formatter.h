#pragma once

#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoCmColor;

/// A data type with the unit type of its numbers.
struct KoDataType
{
    KoValue::DataType dataType = KoValue::kTypeNone;
    KoValue::UnitType unitType = KoValue::kUnitNone;
};

/// One item of a format string cut into its codes: the code as written (or, for the last item, all free text),
/// its kind, its decimal argument and the pieces of its bracket text.
struct KODB_API KOFD_FORMAT
{
    KoString text;
    std::uint32_t kind = 0;
    std::int32_t argument = 0;
    KoArray<KoString> arguments;
};

/// The kinds of the format codes; a mask of them selects codes.
namespace kodb::formatcode {
inline constexpr std::uint32_t kTextCase = 1;           // tc
inline constexpr std::uint32_t kFileName = 2;           // fn
inline constexpr std::uint32_t kPrefixSuffix = 4;       // ps
inline constexpr std::uint32_t kMTextPrefix = 8;        // tf
inline constexpr std::uint32_t kBytes = 32;             // by
inline constexpr std::uint32_t kThousands = 64;         // th
inline constexpr std::uint32_t kBoolean = 128;          // bl
inline constexpr std::uint32_t kEnumeration = 256;      // en
inline constexpr std::uint32_t kLineWeight = 512;       // lw
inline constexpr std::uint32_t kLinearUnits = 1024;     // lu
inline constexpr std::uint32_t kAngularUnits = 2048;    // au
inline constexpr std::uint32_t kPrecision = 8192;       // pr
inline constexpr std::uint32_t kQFlags = 16384;         // qf
inline constexpr std::uint32_t kConversion = 32768;     // ct
inline constexpr std::uint32_t kDecimalSep = 65536;     // ds
inline constexpr std::uint32_t kPointCoords = 131072;   // pt
inline constexpr std::uint32_t kListSep = 262144;       // ls
inline constexpr std::uint32_t kNamedRatio = 524288;    // sn
inline constexpr std::uint32_t kZeroSuppress = 1048576; // zs
inline constexpr std::uint32_t kNegative = 4194304;     // nn
inline constexpr std::uint32_t kFreeText = 2097152;     // the free text of a format

/// Categories of codes.
inline constexpr std::uint32_t kIntegerCodes = 1;
inline constexpr std::uint32_t kRealCodes = 2;
inline constexpr std::uint32_t kTextCodes = 4;
inline constexpr std::uint32_t kPointCodes = 16;
} // namespace kodb::formatcode

/// Reads, edits and applies format strings: free text with two-letter codes such as "%lu2%pr3%ps[,m]".
/// Formatting never fails: a value without a datum gives an empty text. Free text of a stored format is never used
/// as a printf pattern: only one numeric conversion that fits the value is honoured, any other stays literal.
class KODB_API KoFormatter
{
public:
    /// Reads the next code of the categories in `classMask` at or after `position` and removes it from `format`,
    /// putting "%.30q*" in place of "lu" and "au" unless `keepText`. `position` then points after what was put in,
    /// or is -1 when no code is left.
    static bool parseNextFormatFlag(KoString& format, std::uint32_t classMask, KoString& flagText,
                                    std::uint32_t& category, std::uint32_t& kind, std::int32_t& number,
                                    KoArray<KoString>& arguments, std::int32_t& position, bool keepText);
    static bool extract(const char16_t* format, std::uint32_t kinds, KoString& matched, KoString& rest);
    static KoString extractFormat(std::uint32_t kinds, const char16_t* format, KoString* rest = nullptr);
    static bool hasFormat(const char16_t* format, std::uint32_t kinds);
    /// Removes the codes of the kinds (or all others, with keepOnly). eInvalidInput for an empty mask.
    static Tarn::ErrorStatus deleteFormat(std::uint32_t kinds, KoString& format, bool keepOnly);
    /// Each code of `flags` replaces the one of its kind in `format`, or is added. eInvalidInput for null flags.
    static Tarn::ErrorStatus applyFormat(const char16_t* flags, KoString& format);
    static KoString getDefaultFormat(const KoDataType& type, std::uint32_t unitFormat);
    /// The codes a data type admits.
    static std::uint32_t validFormats(const KoDataType& type);
    /// Builds the format of a value whose type changes; see the parse options for bits 1 and 2. Always true.
    static bool updateFormat(const KoDataType& newType, const KoDataType& oldType, std::uint32_t unitFormat,
                             const KoValue* value, const char16_t* oldFormat, const char16_t* mtextFormat,
                             const char16_t* decimalSeparator, const char16_t* thousandsSeparator,
                             const char16_t* listSeparator, const char16_t* prefix, const char16_t* suffix,
                             std::uint32_t parseOption, KoString& result);
    /// LUNITS 1 to 5 as a unit format; anything else 0.
    static std::uint32_t lUnitToFormatType(std::int32_t lunits);
    /// "None" or the colour's display name. True.
    static bool format(const KoCmColor& color, const char16_t* format, KoString& out);
    /// The text without MText codes; `leadingFormat` receives the codes before its first character.
    static KoString stripMTextFormatting(const char16_t* text, const KoDbObjectId* textStyle, KoString& leadingFormat);

    /// The dispatcher by data type. Always true.
    static bool format(const KoValue& value, const char16_t* format, bool isMText, const KoDbObjectId* objectId,
                       KoString& result);
    static bool format(const KoValue& value, const char16_t* format, KoString& result);
    /// A new copy (std::malloc) on success, else null.
    static bool format(const KoValue& value, const char16_t* format, char16_t*& text);
    /// By unit format: presets for scientific, engineering, architectural and fractional, else full precision.
    static bool formatByUnits(const KoValue& value, std::uint32_t unitFormat, KoString& result);
    static bool format(const KoValue& value, const char16_t* format, KoValue::FormatOption option, KoString& result);
    /// The text codes (case, file-name parts, prefix and suffix, MText prefix) applied to a text.
    static bool format(const char16_t* text, const char16_t* format, bool isMText, const KoDbObjectId* objectId,
                       KoString& result);
    /// A number given with up to `digits` significant digits (at most 40), then the text codes of the format;
    /// false, with an empty result, for an invalid value.
    static bool formatPrecise(const KoValue& value, std::int32_t digits, KoString& result, const char16_t* format);

    /// The formatters of each data type: the value under the format's codes (an empty format writes it plainly, a
    /// date without codes as the locale's date); a point shows `count` coordinates, or those its format names.
    /// They always answer true.
    static bool formatInteger(std::int32_t value, const char16_t* format, KoString& result);
    static bool formatReal(double value, const char16_t* format, KoString& result);
    static bool formatPoint(const double* coordinates, const char16_t* format, KoString& result, int count);
    static bool formatDate(const kodb::platform::SystemTime& date, const char16_t* format, KoString& result);
};

/// Cuts a format into records appended to `records`, which own them (kodbDeleteArray frees them). False for null.
KODB_API bool kodbParseFormat(const char16_t* format, KoArray<KOFD_FORMAT*>& records);
KODB_API void kodbDeleteArray(KoArray<KOFD_FORMAT*>& records);
/// The unit type and unit format that a real-number format implies; both 0 when it tells nothing. eOk.
KODB_API Tarn::ErrorStatus kodbGetUnitTypeFromDoubleFormat(const char16_t* format, std::uint32_t& unitType,
                                                           std::uint32_t& unitFormat);
KODB_API KoString kodbGetDefaultFormat(const KoDataType& type, std::uint32_t unitFormat);
KODB_API KoString kodbExtractFormat(std::uint32_t kinds, const char16_t* format, KoString* rest);
/// With a text (even empty): "%ls[" text "]"; without: "%ls" and the code.
KODB_API KoString kodbMakeListSeparatorFormat(std::int32_t code, const char16_t* text);
KODB_API KoString kodbMakeThousandSeparatorFormat(std::int32_t code, const char16_t* text);
KODB_API KoString kodbMakeDecimalSeparatorFormat(std::int32_t code, const char16_t* text);
/// Empty when both are empty, else "%ps[" prefix "," suffix "]", each escaped.
KODB_API KoString kodbMakePrefixSuffixFormat(const char16_t* prefix, const char16_t* suffix);
/// "lu" arguments as unit formats: 1 to 1, 2 to 2, 3 to 4, 4 to 8, 5 to 16, 6 to 32, others to 2.
KODB_API std::uint32_t kodbTarnkitUnitToUnitType(std::int32_t lu);
/// Forward to KoFormatter::applyFormat and deleteFormat.
KODB_API Tarn::ErrorStatus kodbApplyFormat(const char16_t* format, KoString& value);
KODB_API Tarn::ErrorStatus kodbDeleteFormat(std::uint32_t kinds, KoString& value);

/// The locale's separators and grouping; ".", ",", "," and "$" and 3 when it gives none.
KODB_API KoString kodbGetSystemDecimalSeparator();
KODB_API KoString kodbGetSystemThousandsSeparator();
KODB_API KoString kodbGetSystemListSeparator();
KODB_API KoString kodbGetSystemCurrencySymbol();
KODB_API std::int32_t kodbGetSystemGrouping();

/// Puts the separator (null: ",") into the first number of the text every `grouping` digits from the right (32:
/// three, then two). False for a grouping outside 0 to 9 and 32, or a text with no number.
KODB_API bool kodbInsertThousandsSeparators(KoString& text, const char16_t* separator, std::int32_t grouping);
/// Replaces the decimal point of the text's number by the separator. False when nothing changed.
KODB_API bool kodbReplaceDecimalPoint(KoString& text, const char16_t* separator);
/// Cuts the first number of digits and points out of the text; false when there is none, or text stands on both
/// sides of it (the prefix is then the whole text).
KODB_API bool kodbSplitNumberAffixes(const char16_t* text, KoString& prefix, KoString& number, KoString& suffix);
/// Indices of the first and last character that is not white space; -1, -1 for none.
KODB_API void kodbTrimmedBounds(const char16_t* text, std::int32_t& first, std::int32_t& last);
/// Trimmed texts compared without case.
KODB_API int kodbCompareTrimmedNoCase(const char16_t* a, const char16_t* b);
/// 1 upper, 2 lower, 3 first character upper, 4 first character of every word upper; false for another mode.
KODB_API bool kodbChangeCase(KoString& text, std::int32_t mode);
/// Puts the character at `index` into upper case; an index outside the text changes nothing.
KODB_API void kodbUpperCaseAt(KoString& text, std::int32_t index);
/// A date as the C run time's broken-down time: second, minute, hour, day of the month, month - 1, year - 1900
/// (0 for earlier years), day of the week (0 Sunday) and 0 for the day of the year. True.
KODB_API bool kodbSplitSystemTime(const kodb::platform::SystemTime& date, std::int32_t (&fields)[8]);
/// Whether a text holds a "%q" conversion.
KODB_API bool kodbHasQConversion(const char16_t* text);
/// The word for a true/false value (kind 128) or an enumerated integer (kind 256) of a style.
KODB_API bool kodbGetEnumWord(std::uint32_t kind, std::int32_t style, std::int32_t value, KoString& word);

/// The name of the host's first named ratio within 1e-6 of the value; false without host services, list or match.
KODB_API bool kodbFindNamedRatio(double value, KoString& name);
/// The day of the week, 0 for Sunday to 6 for Saturday, by the Julian day number with the Gregorian reform of 1582.
KODB_API std::int32_t kodbDayOfWeek(std::int32_t day, std::int32_t month, std::int32_t year);

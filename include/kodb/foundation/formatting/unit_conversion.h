#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

/// The factor that turns a length in drawing units `from` into drawing units `to` (the values of KoDb::UnitsValue,
/// 0 unitless counting as metres): the number of `to` units in a metre over that of `from` units. eInvalidInput,
/// leaving the factor, when either lies outside 0 to 20.
KODB_API Tarn::ErrorStatus kodbGetUnitsConversion(std::int32_t from, std::int32_t to, double& factor);

/// Converts `value` between two units named by text ("inch", "meter/second^2", "sq foot"), looked up in the unit
/// definition file. 5100 with the converted value in `*result`; -5001 (result untouched) for a null name, an
/// unknown unit, a malformed expression or units of different dimensions.
KODB_API std::int32_t koutCvUnit(double value, const char16_t* fromUnit, const char16_t* toUnit, double* result);

/// Converts `count` values in place. 1 on success; 0 (values untouched) when a unit cannot be resolved or the two
/// differ in dimension.
KODB_API std::int32_t rxCvunit(double* values, const char16_t* fromUnit, const char16_t* toUnit, std::int32_t count);

/// Reads one real at the cursor, moving it past the number. Returns the number of fields read; on 0 or less the
/// cursor stays and the value is 0.
KODB_API std::int32_t get_double(const char16_t** cursor, double* value);

/// Empties the cache of recently used units without reading the file again.
KODB_API void dminit();
/// Releases the cached units and forgets the unit file, so that the next conversion reads it again.
KODB_API void dmterm();

/// Splits a pattern such as meter(s) or f(oo.ee)t into its short and long forms: text outside parentheses goes
/// to both; inside, the part before a "." to the short form and the part after it to the long one, and without a
/// "." the inside to the long form only. Outputs hold 256 characters; a null output is skipped. The pattern is
/// read up to 255 characters.
KODB_API void dms_p(const char16_t* pattern, char16_t* shortForm, char16_t* longForm);

/// Whether a header line of the unit file (leading "*" skipped) names `wanted` (upper case) in one of its
/// comma-separated names, in its short or long form.
KODB_API bool matchUnitName(const char16_t* wanted, const char16_t* headerLine);

/// The name of a header line (before the first comma; false when it has 32 characters or more) and the rest after
/// the comma (empty when it has 32 or more). Outputs hold 32 characters.
KODB_API bool parseUnitHeader(const char16_t* headerLine, char16_t* name, char16_t* rest);

namespace kodb {

/// The path of the unit definition file, found through the host from the program's name; false when the host
/// cannot find it. Defined by the host layer.
KODB_API bool findUnitDefinitionFile(std::u16string& path);

/// Tells the host's hooks that a unit conversion begins, for as long as it lives. Defined by the host layer.
class KODB_API UnitConversionHooks
{
public:
    UnitConversionHooks();
    ~UnitConversionHooks();
    UnitConversionHooks(const UnitConversionHooks&) = delete;
    UnitConversionHooks& operator=(const UnitConversionHooks&) = delete;

private:
    void* mWork[8] = {};
};

} // namespace kodb

#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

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

namespace kodb {

/// The path of the unit definition file, found through the host from the program's name; false when the host
/// cannot find it. Defined by the host layer.
KODB_API bool findUnitDefinitionFile(std::u16string& path);

/// Forgets the unit file and the cached units, so that the next conversion reads the file again.
KODB_API void resetUnitDefinitions();

} // namespace kodb

#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// The switches of kodbValidateName.
enum KoDbNameRule : std::int32_t {
    kNameShortLimit = 1,  // at most 31 characters instead of 255
    kNameStrictRules = 2, // the rules of the old file versions: letters, digits, '$', '-', '_' (and '|')
    kNameAllowBar = 4,    // '|' may stand inside the name
    kNameAllowWideLetters = 8,
};

/// Checks a symbol name: eInvalidInput for a null or empty name, an invalid character, a '|' at an end or where
/// it is not allowed, leading or trailing spaces, or an unknown switch; eStringTooLong past the length limit.
KODB_API Tarn::ErrorStatus kodbValidateName(const char16_t* name, std::int32_t rules);

namespace kodb {

/// The check of a record name without length limit; `rules` as for kodbValidateName.
KODB_API Tarn::ErrorStatus validateSymbolName(const char16_t* name, std::int32_t rules);

/// A name unique for the process: `base` followed by the time of the first such name and a counter.
KODB_API char16_t* uniqueRecordName(const char16_t* base);

} // namespace kodb

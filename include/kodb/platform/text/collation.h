#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

namespace kodb::text {

/// How `collate` weighs two texts.
enum class Collation : std::uint8_t {
    Exact,      ///< letters, accents and case all count
    IgnoreCase, ///< letters and accents count, case does not
};

/// Compares two zero-terminated wide texts by the library's collation: the root order of the Unicode collation
/// algorithm, fixed whatever the environment's locale, so that sorted names come out the same on every machine.
/// Two texts that the collation holds equal but that differ as units are ordered by their units (with case folded
/// under IgnoreCase), so that the result is a total order. Answers -1, 0 or 1. A null text counts as empty.
KODB_API int collate(const char16_t* left, const char16_t* right, Collation how);

/// The same over counted texts.
KODB_API int collate(const char16_t* left, std::int32_t leftLength, const char16_t* right, std::int32_t rightLength,
                     Collation how);

} // namespace kodb::text

#pragma once

// The table that describes the old entity types of release 12 exchange files.

#include <kodb/platform/export.h>

#include <cstdint>

/// One old entity type: its record name and its group codes, ended by 0. The points of the 3D line and face carry
/// the flag 0x2000 added to their codes, the attribute's groups the flag 0x8000. A list that starts inside another
/// runs on to that list's end.
struct KoDbLegacyExchangeType
{
    const char16_t* name;
    const std::int32_t* codes;
};

/// The flags that some codes of the table carry.
inline constexpr std::int32_t kLegacyExchangeThreeDimensional = 0x2000;
inline constexpr std::int32_t kLegacyExchangeAttribute = 0x8000;
/// The number of types, numbered 0 to 24 as the old entity kinds.
inline constexpr int kLegacyExchangeTypeCount = 25;

/// The first of the table's entries.
KODB_API const KoDbLegacyExchangeType* eztxdArr();

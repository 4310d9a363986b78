#pragma once

#include <kodb/database/resbuf/group_codes.h>

#include <array>
#include <cstdint>

namespace kodb {

/// A run of group codes whose values have one stored data type.
struct GroupCodeRange
{
    std::int16_t first;
    std::int16_t last;
    KoDbGroupCodeType type;
};

/// The stored data type of every group code that has one; all others are unknown. kodbGroupCodeToType answers
/// from this table, and the exchange reader derives the kinds of its values from it.
inline constexpr GroupCodeRange kGroupCodeRanges[] = {
    {-6, -5, kKoDbTypeNone},
    {-4, -4, kKoDbTypeText},
    {-3, -3, kKoDbTypeNone},
    {-2, -2, kKoDbTypeHardPointerId},
    {-1, -1, kKoDbTypeSoftPointerId},
    {0, 9, kKoDbTypeText},
    {10, 17, kKoDbTypePoint},
    {38, 59, kKoDbTypeReal},
    {60, 79, kKoDbTypeInt16},
    {90, 99, kKoDbTypeInt32},
    {100, 100, kKoDbTypeText},
    {101, 101, kKoDbTypeText},
    {102, 102, kKoDbTypeText},
    {105, 105, kKoDbTypeText},
    {110, 112, kKoDbTypePoint},
    {140, 149, kKoDbTypeReal},
    {170, 179, kKoDbTypeInt16},
    {210, 219, kKoDbTypePoint},
    {270, 279, kKoDbTypeInt16},
    {280, 289, kKoDbTypeInt8},
    {290, 299, kKoDbTypeInt8},
    {300, 309, kKoDbTypeText},
    {310, 319, kKoDbTypeBinaryChunk},
    {320, 329, kKoDbTypeText},
    {330, 339, kKoDbTypeSoftPointerId},
    {340, 349, kKoDbTypeHardPointerId},
    {350, 359, kKoDbTypeSoftOwnershipId},
    {360, 369, kKoDbTypeHardOwnershipId},
    {370, 379, kKoDbTypeInt16},
    {380, 389, kKoDbTypeInt16},
    {390, 399, kKoDbTypeHardPointerId},
    {400, 409, kKoDbTypeInt16},
    {410, 419, kKoDbTypeText},
    {420, 429, kKoDbTypeInt32},
    {430, 439, kKoDbTypeText},
    {440, 449, kKoDbTypeInt32},
    {450, 459, kKoDbTypeInt32},
    {460, 469, kKoDbTypeReal},
    {470, 479, kKoDbTypeText},
    {999, 1003, kKoDbTypeText},
    {1004, 1004, kKoDbTypeBinaryChunk},
    {1005, 1005, kKoDbTypeText},
    {1010, 1013, kKoDbTypePoint},
    {1040, 1042, kKoDbTypeReal},
    {1070, 1070, kKoDbTypeInt16},
    {1071, 1071, kKoDbTypeInt32},
    {5001, 5001, kKoDbTypeReal},
    {5002, 5002, kKoDbTypePoint},
    {5003, 5003, kKoDbTypeInt16},
    {5005, 5005, kKoDbTypeText},
    {5006, 5006, kKoDbTypeSoftPointerId},
    {5009, 5009, kKoDbTypePoint},
    {5010, 5010, kKoDbTypeInt32},
};

/// The lowest and highest codes of the table.
inline constexpr int kFirstTypedGroupCode = -6;
inline constexpr int kLastTypedGroupCode = 5010;

/// The stored data type of a code by a search of the table, for tables built at compile time; kodbGroupCodeToType
/// answers the same from an index.
constexpr KoDbGroupCodeType groupCodeTypeInTable(int code)
{
    for (const GroupCodeRange& range : kGroupCodeRanges)
        if (code >= range.first && code <= range.last)
            return range.type;
    return kKoDbTypeUnknown;
}

/// The type of every code from the lowest to the highest of the table, one byte each.
struct GroupCodeTypeIndex
{
    std::array<std::uint8_t, kLastTypedGroupCode - kFirstTypedGroupCode + 1> types;
    constexpr GroupCodeTypeIndex() : types()
    {
        types.fill(static_cast<std::uint8_t>(kKoDbTypeUnknown));
        for (const GroupCodeRange& range : kGroupCodeRanges)
            for (int code = range.first; code <= range.last; ++code)
                types[static_cast<std::size_t>(code - kFirstTypedGroupCode)] = static_cast<std::uint8_t>(range.type);
    }
};
inline constexpr GroupCodeTypeIndex kGroupCodeTypeIndex;

/// kodbGroupCodeToType where it is called: the readers ask it for every group.
inline KoDbGroupCodeType groupCodeType(std::int16_t code)
{
    if (code < kFirstTypedGroupCode || code > kLastTypedGroupCode)
        return code == -9999 ? kKoDbTypeNone : kKoDbTypeUnknown;
    return static_cast<KoDbGroupCodeType>(
        kGroupCodeTypeIndex.types[static_cast<std::size_t>(code - kFirstTypedGroupCode)]);
}

} // namespace kodb

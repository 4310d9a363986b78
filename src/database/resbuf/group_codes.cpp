#include <kodb/database/resbuf/group_codes.h>

#include <array>

namespace {

constexpr int kFirstCode = -6;
constexpr int kLastCode = 5010;

struct Range
{
    std::int16_t first;
    std::int16_t last;
    KoDbGroupCodeType type;
};

// The stored data type of every group code that has one; all others are unknown.
constexpr Range kRanges[] = {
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

struct Table
{
    std::array<KoDbGroupCodeType, kLastCode - kFirstCode + 1> types;
    constexpr Table() : types()
    {
        types.fill(kKoDbTypeUnknown);
        for (const Range& range : kRanges)
            for (int code = range.first; code <= range.last; ++code)
                types[static_cast<std::size_t>(code - kFirstCode)] = range.type;
    }
};

constexpr Table kTable;

} // namespace

KoDbGroupCodeType kodbGroupCodeToType(std::int16_t groupCode)
{
    if (groupCode == -9999)
        return kKoDbTypeNone;
    if (groupCode < kFirstCode || groupCode > kLastCode)
        return kKoDbTypeUnknown;
    return kTable.types[static_cast<std::size_t>(groupCode - kFirstCode)];
}

KoResbufValueKind buildlistValueKind(std::int32_t groupCode)
{
    if (groupCode == -1 || groupCode == -2)
        return kKoValueEntityName;
    if (groupCode == -3)
        return kKoValueNone;
    if (groupCode == 1071)
        return kKoValueLong;
    if (groupCode == 1004)
        return kKoValueBinaryChunk;
    int base = groupCode >= 1000 ? groupCode - 1000 : groupCode < 0 ? -groupCode : groupCode;
    base &= 0x1FF;
    if (base >= 310 && base <= 319)
        return kKoValueBinaryChunk;
    switch (base / 10) {
    case 0:
    case 10:
    case 30:
    case 31:
    case 32:
    case 41:
    case 43:
    case 47: return kKoValueText;
    case 1:
    case 11:
    case 21: return kKoValuePoint;
    case 2:
    case 3:
    case 4:
    case 5:
    case 12:
    case 13:
    case 14:
    case 46: return kKoValueReal;
    case 6:
    case 7:
    case 8:
    case 17:
    case 27:
    case 28:
    case 29:
    case 37:
    case 38:
    case 40: return kKoValueShort;
    case 9:
    case 42:
    case 44:
    case 45: return kKoValueLong;
    case 33:
    case 34:
    case 35:
    case 36:
    case 39: return kKoValueEntityName;
    default: return kKoValueInvalid;
    }
}

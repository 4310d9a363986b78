#include <kodb/database/resbuf/group_codes.h>

#include "database/resbuf/group_code_table.h"

#include <array>

KoDbGroupCodeType kodbGroupCodeToType(std::int16_t groupCode)
{
    return kodb::groupCodeType(groupCode);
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

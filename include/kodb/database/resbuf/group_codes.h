#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// Group codes are typed by two tables that differ on purpose, each serving its own reader:
///   kodbGroupCodeToType   the stored data type of a code, as objects file it (xrecords, filers, packed data); the
///                         exchange reader derives the kinds of its values from the same table;
///   buildlistValueKind    the member of a result buffer that koutBuildList sets for a code.
///
/// Where the result-buffer interface and the packed extended data differ, both hold: in a result buffer, 1002 is
/// the text "{" or "}", 1003 a layer name and 1005 a handle as hexadecimal text; packed, 1002 is one byte (0 for
/// "{", 1 for "}"), 1003 the handle of the layer record and 1005 the handle's 8 bytes. The packed codec converts.

/// The stored data type of a group code.
enum KoDbGroupCodeType : std::int32_t {
    kKoDbTypeNone = 0,
    kKoDbTypeReal = 1,
    kKoDbTypeInt32 = 2,
    kKoDbTypeInt16 = 3,
    kKoDbTypeInt8 = 4,
    kKoDbTypeText = 5,
    kKoDbTypeBinaryChunk = 6,
    kKoDbTypeHandle = 7,
    kKoDbTypeHardOwnershipId = 8,
    kKoDbTypeSoftOwnershipId = 9,
    kKoDbTypeHardPointerId = 10,
    kKoDbTypeSoftPointerId = 11,
    kKoDbTypePoint = 12,
    kKoDbTypeUnknown = 19,
};

/// The stored data type of a group code: -9999 gives none; codes not in the table (such as 20 to 37) and codes
/// outside -6 to 5010 give kKoDbTypeUnknown.
KODB_API KoDbGroupCodeType kodbGroupCodeToType(std::int16_t groupCode);

/// Whether a stored data type is one of the four kinds of object id.
inline bool kodbIsObjectIdType(KoDbGroupCodeType type)
{
    return type >= kKoDbTypeHardOwnershipId && type <= kKoDbTypeSoftPointerId;
}

/// The member of a result buffer that koutBuildList fills for a code below 5000 (and for RTDXF0).
enum KoResbufValueKind : std::int32_t {
    kKoValueInvalid = 0,
    kKoValueNone,
    kKoValueText,
    kKoValuePoint,
    kKoValueReal,
    kKoValueShort,
    kKoValueLong,
    kKoValueEntityName,
    kKoValueBinaryChunk,
};

/// A code of 1000 or more loses 1000, a negative one is negated, the result is cut to its low 9 bits and its
/// decade decides; 1071 is long, -1 and -2 entity names, -3 no value, 1004 and 310 to 319 binary chunks.
KODB_API KoResbufValueKind buildlistValueKind(std::int32_t groupCode);

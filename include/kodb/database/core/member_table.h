#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoCmColor;

/// A fixed-size legacy record of plain bytes, copied whole.
struct KoDbLegacyMemberRecord
{
    std::uint8_t bytes[104] = {};
};

/// The legacy settings record: plain values beside a colour, six texts and a legacy record that it owns. The texts
/// come from the library's string allocator (koutDelBuffer frees them), the colour and the record from new.
struct KoDbLegacySettingsRecord
{
    static constexpr int kTextCount = 6;
    std::int16_t colorIndex = 0;
    KoCmColor* color = nullptr;
    char16_t* texts[kTextCount] = {};
    KoDbLegacyMemberRecord* record = nullptr;
    std::uint8_t values[752] = {};
};

/// How one member of a caller's structure is copied to and from a separate variable. A table of these, in the
/// structure's member order, lets a caller take a snapshot of such variables into one structure and put it back.
struct LayoutMemberDescriptor
{
    /// The member's type, and so how it is copied.
    enum MemberType : std::int32_t {
        kInteger = 1,         ///< a 32-bit integer that takes variables of kind kInteger, kInt8 and kInt16
        kOtherInteger = 2,    ///< a 32-bit integer that takes variables of kind kOtherInteger, kInt8 and kInt16
        kColor = 18,          ///< a colour object, set from a 16-bit colour index
        kHandle = 19,         ///< a KoDbHandle, kept by the variable in its old 8-byte form
        kLegacyRecord = 35,   ///< a KoDbLegacyMemberRecord
        kBoolean = 36,        ///< a boolean byte
        kSettingsRecord = 37, ///< a KoDbLegacySettingsRecord, copied with what it owns
    };
    // The types 4 to 10, 12 to 15, 20, 21, 33 and 34 copy size bytes unchanged; the other types are passed over.

    /// How the variable stores its value. A descriptor whose variable kind is kSkipped is passed over.
    enum GlobalKind : std::int32_t {
        kSkipped = 0,
        kInt32 = 1,
        kOtherInt32 = 2,
        kInt8 = 5,
        kInt16 = 7,
        kByte = 36,
    };

    std::int32_t memberType = 0;
    std::int32_t offset = 0; ///< of the member inside the caller's structure, in bytes
    std::int32_t size = 0;   ///< in bytes, for the types that copy bytes
    std::int32_t globalKind = kSkipped;
    void* global = nullptr; ///< the variable
};

/// Copies the variables that the first count descriptors name into the members of the structure at locals. A
/// count below 1 copies nothing. Always eOk: the table is the caller's and is trusted as it stands.
KODB_API Tarn::ErrorStatus copyGlobalsToLocals(void* locals, int count, const LayoutMemberDescriptor* table);
/// The other way: the members of the structure at locals are written into the variables that the table names.
/// A settings record is copied with copies of what it owns, after what the receiving record owned is freed; a
/// source record without a colour gives the copy a colour by layer of its colour index.
KODB_API Tarn::ErrorStatus copyLocalsToGlobals(const void* locals, int count, const LayoutMemberDescriptor* table);

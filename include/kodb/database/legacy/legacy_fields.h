#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <span>

struct erstruc;
struct resbuf;

/// One group of an old entity type's exchange list: the group it takes, whether it may be left out (0 required,
/// any other value optional), its kind (1 to 18) and its index among the record's slots of its kind's storage.
struct KoDbLegacyGroupField
{
    std::int16_t code;
    std::uint8_t presence;
    std::uint8_t kind;
    std::uint8_t index;
};

/// What the reader of one old entity saw: how often each field of the list matched, the first z values of groups
/// 30 and 31 (set aside for the end of the entity), and the messages to report.
struct KODB_API KoDbLegacyFieldState
{
    static constexpr int kMaxFields = 64;
    std::uint8_t seen[kMaxFields] = {};
    bool hasZ30 = false;
    bool hasZ31 = false;
    double z30 = 0.0;
    double z31 = 0.0;
    /// Set once a zero scale was replaced by 1.0.
    int zeroScaleWarnings = 0;
    /// The group code of the first missing or repeated field, for the reader's message.
    std::int16_t badCode = 0;
};

/// Stores a group into every field of the list whose code is the group's (flag bits 0x2000 and 0x8000 masked off)
/// and counts it. Answers whether any field matched.
KODB_API bool kodbFillLegacyField(erstruc& record, std::span<const KoDbLegacyGroupField> fields, const resbuf& group,
                                  KoDbLegacyFieldState& state);

/// At the end of the entity: gives the optional fields never seen their defaults and checks the counts (the reader
/// decides before what a 3D point given without its z takes, and counts it whole). eMissingZtxField for a required
/// field missing or an optional one incomplete, eDuplicateZtxField for a field seen more often than it needs (a 2D
/// point may come with its z); the state names the group code.
KODB_API Tarn::ErrorStatus kodbCompleteLegacyFields(erstruc& record, std::span<const KoDbLegacyGroupField> fields,
                                                    KoDbLegacyFieldState& state);

#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/symbols/tables/legacy_record.h>

#include <cstdint>

class KoDbBlockTableRecord;

/// A block record in the form of the old procedural table interface: the common part, whose flags also say
/// whether the block is anonymous, holds attribute definitions, is an external reference and an overlay, and the
/// two address words of its definition in an old drawing file. Both words at −1 leave the block begin and end
/// pending: they are linked when the definition is read.
struct s_block : s_hdr
{
    std::int32_t definitionAddresses[2] = {0, 0};
};

/// The block flags of s_block, beside the common ones of s_hdr.
enum KoDbLegacyBlockFlag : std::uint32_t {
    kLegacyBlockAnonymous = 0x01,
    kLegacyBlockHasAttributeDefinitions = 0x02,
    kLegacyBlockExternalReference = 0x04,
    kLegacyBlockOverlay = 0x08,
};

/// The old reader's block record factory: without a record, makes a new one (eOutOfMemory when it cannot). The
/// record keeps the low 29 bits of the first address word as where its definition lies in the file being read;
/// both address words of `legacy` become −1, so that the block begin and end are pending; an external
/// reference loses the resolved bit; then the record is set from the legacy record. The record's status from
/// that is answered; a record made here is deleted again when it fails.
KODB_API Tarn::ErrorStatus blockRecordFromLegacyRecord(KoDbBlockTableRecord*& record, s_block& legacy);

#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;

/// The member kinds by which old parts of the format and the legacy interfaces refer to table records by their
/// place in their table.
enum LayoutMemberType : std::int32_t {
    kMemberLayer = 22,
    kMemberLinetype = 23,
    kMemberTextStyle = 24,
    kMemberUcs = 25,
    kMemberDimStyle = 26,
    kMemberViewportEntity = 27,
    kMemberBlock = 28,
    kMemberNone = 29, // names no table
    kMemberRegApp = 30,
};

/// The place of a record in its table: -1 (0 for viewport-entity records) for a null id or an object of another
/// kind. A kind outside 22 to 30, or 29, is a fatal misuse. Fails with the status of reaching the object.
KODB_API Tarn::ErrorStatus objectIdToIndex(std::int32_t& index, KoDbObjectId id, LayoutMemberType kind);
/// The same, answered from a two-entry cache for layers, linetypes, text styles and blocks; -1 on failure.
KODB_API std::int32_t getIndexFromId(KoDbObjectId id, LayoutMemberType kind);

/// The record at a place of the database's table of a kind: the null id for a negative index (and for 0 of the
/// viewport-entity table), eNullObjectPointer without database, eInvalidIndex past the table, eNotInDatabase
/// for kind 29 or a table the database lacks.
KODB_API Tarn::ErrorStatus indexToObjectId(KoDbObjectId& id, std::int32_t index, LayoutMemberType kind,
                                           KoDbDatabase* database);
/// The same, answered from the cache of the kind; the null id on failure.
KODB_API KoDbObjectId getIdFromIndex(std::int32_t index, LayoutMemberType kind, KoDbDatabase* database);

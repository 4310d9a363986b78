#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbDatabase;
class KoDbSymbolTable;
class KoRxClass;

namespace kodb {

/// The ten symbol tables by the index that audit and recover use for them.
enum class AuditTableKind : std::int32_t {
    kNone = 0,
    kBlock = 1,
    kLayer = 2,
    kTextStyle = 3,
    kLinetype = 4,
    kView = 5,
    kUcs = 6,
    kViewport = 7,
    kRegApp = 8,
    kDimStyle = 9,
    kVx = 10,
};

/// The table kind of a class by its fixed object type number (table and record in pairs), with whether the
/// class is the table; kNone for any other class.
AuditTableKind auditTableKindOf(const KoRxClass* aClass, bool& isTable);
/// The kind of a record class; kNone for a table class or any other class.
AuditTableKind auditRecordKindOf(const KoRxClass* aClass);
/// The kind of an object type number; isTable tells the table's number from its record's.
AuditTableKind auditTableKindOfType(std::uint16_t objectType, bool& isTable);
/// The record class of a kind, by its fixed object type number; null for kNone.
KoRxClass* auditRecordClassOf(AuditTableKind kind);
/// The id of the database's table of a kind, as its header records it; null for kNone.
KoDbObjectId auditTableIdOf(const KoDbDatabase* database, AuditTableKind kind);
/// Opens the database's table of a kind.
Tarn::ErrorStatus openAuditTable(KoDbDatabase* database, AuditTableKind kind, KoDbSymbolTable*& table,
                                 KoDb::OpenMode mode);

} // namespace kodb

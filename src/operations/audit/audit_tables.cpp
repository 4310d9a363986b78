// The symbol tables as audit and recover number them.

#include "operations/audit/audit_tables.h"

#include <kodb/database/core/database.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/core/database_imp.h"
#include "runtime/classes/class_table.h"

namespace kodb {

// Table and record types come in pairs, an even number for the table and the next odd one for its
// record, and both halves give the same kind: 50 returns kLayer with isTable true, 51 returns
// kLayer with isTable false.
AuditTableKind auditTableKindOfType(std::uint16_t objectType, bool& isTable)
{
    isTable = (objectType % 2) == 0;
    switch (objectType) {
    case 48:
    case 49: return AuditTableKind::kBlock;
    case 50:
    case 51: return AuditTableKind::kLayer;
    case 52:
    case 53: return AuditTableKind::kTextStyle;
    case 56:
    case 57: return AuditTableKind::kLinetype;
    case 60:
    case 61: return AuditTableKind::kView;
    case 62:
    case 63: return AuditTableKind::kUcs;
    case 64:
    case 65: return AuditTableKind::kViewport;
    case 66:
    case 67: return AuditTableKind::kRegApp;
    case 68:
    case 69: return AuditTableKind::kDimStyle;
    case 70:
    case 71: return AuditTableKind::kVx;
    // Parity alone would call an unlisted even number such as 54 a table, so the flag is cleared
    // again here.
    default: isTable = false; return AuditTableKind::kNone;
    }
}

AuditTableKind auditTableKindOf(const KoRxClass* aClass, bool& isTable)
{
    // Set before the null test, because a null class skips the call that would otherwise write the
    // flag.
    isTable = false;
    return aClass ? auditTableKindOfType(objectTypeOf(aClass), isTable) : AuditTableKind::kNone;
}

AuditTableKind auditRecordKindOf(const KoRxClass* aClass)
{
    bool isTable = false;
    const AuditTableKind kind = auditTableKindOf(aClass, isTable);
    // A table class is turned away here, so a kind other than kNone means that the class is a
    // record's.
    return isTable ? AuditTableKind::kNone : kind;
}

Tarn::ErrorStatus openAuditTable(KoDbDatabase* database, AuditTableKind kind, KoDbSymbolTable*& table,
                                 KoDb::OpenMode mode)
{
    // Cleared ahead of the checks, so that a null database or an unhandled kind leaves the caller
    // a null pointer, not a stale one.
    table = nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    switch (kind) {
    case AuditTableKind::kBlock: return database->getBlockTable(table, mode);
    case AuditTableKind::kLayer: return database->getLayerTable(table, mode);
    case AuditTableKind::kTextStyle: return database->getTextStyleTable(table, mode);
    case AuditTableKind::kLinetype: return database->getLinetypeTable(table, mode);
    case AuditTableKind::kView: return database->getViewTable(table, mode);
    case AuditTableKind::kUcs: return database->getUCSTable(table, mode);
    case AuditTableKind::kViewport: return database->getViewportTable(table, mode);
    case AuditTableKind::kRegApp: return database->getRegAppTable(table, mode);
    case AuditTableKind::kDimStyle: return database->getDimStyleTable(table, mode);
    // This table alone is reached through the implementation object; the others come from the
    // public database.
    case AuditTableKind::kVx: return KoDbImpDatabase::of(database)->getVXTable(table, mode);
    case AuditTableKind::kNone: break;
    }
    // Reached by kNone and by any value outside the listed kinds.
    return Tarn::eInvalidInput;
}

} // namespace kodb

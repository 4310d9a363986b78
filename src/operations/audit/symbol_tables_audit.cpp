/*
 * Opens the database's symbol tables one by one in a fixed order and runs each table's own audit
 * with the shared audit context. A table that does not open is passed over, and the result is eOk
 * in any case.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/audit/audit_info.h>

#include "symbols/tables/audit_tables.h"

Tarn::ErrorStatus KoDbDatabase::auditSymbolTables(KoDbAuditInfo* auditInfo)
{
    using Kind = kodb::AuditTableKind;
    static constexpr Kind kOrder[] = {Kind::kBlock,    Kind::kLayer,  Kind::kLinetype, Kind::kTextStyle, Kind::kView,
                                      Kind::kViewport, Kind::kRegApp, Kind::kDimStyle, Kind::kUcs,       Kind::kVx};
    // Without an audit context the tables are opened for read.
    const KoDb::OpenMode mode = auditInfo && auditInfo->fixErrors() ? KoDb::kForWrite : KoDb::kForRead;
    for (const Kind kind : kOrder) {
        KoDbObjectPointer<KoDbObject> table(kodb::auditTableIdOf(this, kind), mode);
        if (table.status() == Tarn::eOk)
            (void)table->audit(auditInfo);
    }
    return Tarn::eOk;
}

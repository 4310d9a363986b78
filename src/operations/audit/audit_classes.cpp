/*
 * Gathers the audit replacement classes into one table, where KoRxObject is paired with the
 * protocol's base class, which replaces nothing, and KoDbSymbolTableRecord with the class that
 * makes records.
 */
#include "operations/audit/audit_classes.h"

#include <kodb/database/audit/audit_recreate.h>
#include <kodb/runtime/classes/rx_object.h>
#include <kodb/symbols/tables/symbol_table_record.h>

namespace kodb {
namespace {

constexpr auto kAuditClasses = classList<KoDbAuditRecreatePE, KoDbSymbolTableRecordRecreator>;

const ExtensionEntry kAuditExtensions[] = {
    KODB_EXTENSION(KoRxObject, KoDbAuditRecreatePE, KoDbAuditRecreatePE),
    KODB_EXTENSION(KoDbSymbolTableRecord, KoDbAuditRecreatePE, KoDbSymbolTableRecordRecreator),
};

} // namespace

KODB_FOLDER_TABLE(auditClassTable, kAuditClasses, kAuditExtensions)

} // namespace kodb

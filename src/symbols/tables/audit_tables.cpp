// The symbol tables as audit and recover number them.

#include "symbols/tables/audit_tables.h"

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/core/database_imp.h"
#include "runtime/classes/class_table.h"
#include "symbols/tables/symbol_table_types.h"

#include <iterator>

namespace kodb {

// Gives the kind that a table and its records share, and tells through isTable which of the two
// the number belongs to.
AuditTableKind auditTableKindOfType(std::uint16_t objectType, bool& isTable)
{
    isTable = isTableType(objectType);
    // Clearing the lowest bit folds the two numbers of a pair into one, so a single case serves a
    // table and its records. A table's case can match only while its own number is the even one of
    // the pair.
    switch (objectType & ~1u) {
    case kBlockTableType: return AuditTableKind::kBlock;
    case kLayerTableType: return AuditTableKind::kLayer;
    case kTextStyleTableType: return AuditTableKind::kTextStyle;
    case kLinetypeTableType: return AuditTableKind::kLinetype;
    case kViewTableType: return AuditTableKind::kView;
    case kUcsTableType: return AuditTableKind::kUcs;
    case kViewportTableType: return AuditTableKind::kViewport;
    case kRegAppTableType: return AuditTableKind::kRegApp;
    case kDimStyleTableType: return AuditTableKind::kDimStyle;
    case kVxTableType: return AuditTableKind::kVx;
    // isTable is cleared again so that a number outside the ten pairs does not come back as a
    // table, whatever isTableType said of it.
    default: isTable = false; return AuditTableKind::kNone;
    }
}

AuditTableKind auditTableKindOf(const KoRxClass* aClass, bool& isTable)
{
    // Set before the null test, as a null class skips auditTableKindOfType and the caller would
    // otherwise read an unset flag.
    isTable = false;
    return aClass ? auditTableKindOfType(objectTypeOf(aClass), isTable) : AuditTableKind::kNone;
}

AuditTableKind auditRecordKindOf(const KoRxClass* aClass)
{
    bool isTable = false;
    const AuditTableKind kind = auditTableKindOf(aClass, isTable);
    // The layer table's class and the layer record's class both arrive here as kLayer; isTable
    // turns the first into kNone and lets the second through.
    return isTable ? AuditTableKind::kNone : kind;
}

KoRxClass* auditRecordClassOf(AuditTableKind kind)
{
    // Indexed by the value of AuditTableKind, so the order must follow the enumeration: kLinetype
    // is 4 and reads the fifth entry. The 0 only holds the place of kNone.
    constexpr std::uint16_t kRecordTypes[] = {0,
                                              recordTypeOf(kBlockTableType),
                                              recordTypeOf(kLayerTableType),
                                              recordTypeOf(kTextStyleTableType),
                                              recordTypeOf(kLinetypeTableType),
                                              recordTypeOf(kViewTableType),
                                              recordTypeOf(kUcsTableType),
                                              recordTypeOf(kViewportTableType),
                                              recordTypeOf(kRegAppTableType),
                                              recordTypeOf(kDimStyleTableType),
                                              recordTypeOf(kVxTableType)};
    const auto index = static_cast<std::size_t>(kind);
    // A kind cast from a stray number is refused as well: -1 becomes a huge size_t and fails the
    // upper bound.
    return index > 0 && index < std::size(kRecordTypes) ? classOfObjectType(kRecordTypes[index]) : nullptr;
}

KoDbObjectId auditTableIdOf(const KoDbDatabase* database, AuditTableKind kind)
{
    using Filed = KoDbHeader::FiledObject;
    // The same order as AuditTableKind. The first entry is a filler that is not read, because
    // index 0 is turned away below.
    constexpr Filed kTables[] = {Filed::kBlockTable,     Filed::kBlockTable,         Filed::kLayerTable,
                                 Filed::kTextStyleTable, Filed::kLinetypeTable,      Filed::kViewTable,
                                 Filed::kUcsTable,       Filed::kViewportTable,      Filed::kRegAppTable,
                                 Filed::kDimStyleTable,  Filed::kViewportEntityTable};
    const auto index = static_cast<std::size_t>(kind);
    if (!database || index == 0 || index >= std::size(kTables))
        return KoDbObjectId::kNull;
    return kodb::headerOf(database).filedObject(kTables[index]);
}

Tarn::ErrorStatus openAuditTable(KoDbDatabase* database, AuditTableKind kind, KoDbSymbolTable*& table,
                                 KoDb::OpenMode mode)
{
    // Cleared first, so that the returns for a missing database or a bad kind leave the caller a
    // null pointer.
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
    // This getter is called on the implementation object, the other nine on the database itself.
    case AuditTableKind::kVx: return KoDbImpDatabase::of(database)->getVXTable(table, mode);
    case AuditTableKind::kNone: break;
    }
    // Reached by kNone and, as the switch has no default, by a value outside the enumeration.
    return Tarn::eInvalidInput;
}

} // namespace kodb

/*
 * Gathers the base table and record classes and the registered-application pair into one
 * compile-time list, the record's number derived from its table's, and returns it through
 * symbolsClassTable().
 */
#include "symbols/tables/symbol_classes.h"

#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "symbols/tables/symbol_table_types.h"

namespace kodb {
namespace {

constexpr auto kSymbolClasses =
    classList<KoDbSymbolTable, KoDbSymbolTableRecord, Numbered<KoDbRegAppTable, kRegAppTableType>,
              Numbered<KoDbRegAppTableRecord, recordTypeOf(kRegAppTableType)>>;

} // namespace

KODB_FOLDER_TABLE(symbolsClassTable, kSymbolClasses)

} // namespace kodb

#include "symbols/tables/symbol_classes.h"

#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

namespace kodb {
namespace {

constexpr auto kSymbolClasses = classList<KoDbSymbolTable, KoDbSymbolTableRecord, Numbered<KoDbRegAppTable, 66>,
                                          Numbered<KoDbRegAppTableRecord, 67>>;

} // namespace

KODB_FOLDER_TABLE(symbolsClassTable, kSymbolClasses)

} // namespace kodb

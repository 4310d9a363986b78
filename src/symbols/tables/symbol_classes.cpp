#include "symbols/tables/symbol_classes.h"

#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>

namespace kodb {
namespace {

const ClassEntry kSymbolClasses[] = {
    KODB_CLASS(KoDbSymbolTable),
    KODB_CLASS(KoDbSymbolTableRecord),
    KODB_NUMBERED_CLASS(KoDbRegAppTable, 66),
    KODB_NUMBERED_CLASS(KoDbRegAppTableRecord, 67),
};

} // namespace

KODB_FOLDER_TABLE(symbolsClassTable, kSymbolClasses)

} // namespace kodb

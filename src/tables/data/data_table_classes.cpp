#include "tables/data/data_table_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/tables/data/data_table.h>

namespace kodb {
namespace {

constexpr auto kTableDataClasses = classList<KoDbDataCell, KoDbDataColumn, KoDbDataTable>;

} // namespace

KODB_FOLDER_TABLE(tableDataClassTable, kTableDataClasses)

} // namespace kodb

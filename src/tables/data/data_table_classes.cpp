#include "tables/data/data_table_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/tables/data/data_adapter.h>
#include <kodb/tables/data/data_link.h>
#include <kodb/tables/data/data_table.h>

namespace kodb {
namespace {

constexpr auto kTableDataClasses =
    classList<KoDbDataCell, KoDbDataColumn, KoDbDataTable, KoDbDataLink, KoDbDataLinkManager,
              KoDbDataLinkManagerReactor, KoDbDataAdapter, KoDbDataAdapterProvider, KoDbDataAdapterManager>;

} // namespace

KODB_FOLDER_TABLE(tableDataClassTable, kTableDataClasses)

} // namespace kodb

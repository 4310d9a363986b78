/*
 * Lists the run-time classes that belong to the table data and defines tableDataClassTable, which
 * hands that list out as a FolderTable. The list is a compile-time constant, so a class joins the
 * table by being added to the template arguments and by having its declaration included above.
 */
#include "tables/data/data_table_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/tables/data/data_adapter.h>
#include <kodb/tables/data/data_link.h>
#include <kodb/tables/data/data_table.h>
#include <kodb/tables/data/table_template.h>

#include "tables/data/table_data/table_records.h"

namespace kodb {
namespace {

constexpr auto kTableDataClasses =
    classList<KoDbDataCell, KoDbDataColumn, KoDbDataTable, KoDbDataLink, KoDbDataLinkManager,
              KoDbDataLinkManagerReactor, KoDbDataAdapter, KoDbDataAdapterProvider, KoDbDataAdapterManager,
              KoCellContent, KoFormattedCellContent, KoDbLinkedData, KoLinkedTableDataCell, KoLinkedTableDataRow,
              KoLinkedTableDataColumn, KoDbLinkedTableData, KoFormattedTableDataCell, KoFormattedTableDataRow,
              KoFormattedTableDataColumn, KoDbFormattedTableData, KoTableCell, KoTableRow, KoTableColumn,
              KoDbTableContent, KoDbTableTemplate>;

} // namespace

KODB_FOLDER_TABLE(tableDataClassTable, kTableDataClasses)

} // namespace kodb

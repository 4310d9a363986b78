// Whether the rows, columns and cells of a table content use a cell style.

#include <kodb/tables/data/table_content.h>

#include "tables/data/table_data/table_content_imp.h"

// Compares the ids stored in the records themselves, cells first, then rows, then columns, and
// stops at the first match. A style that a cell merely inherits is found at the row or column that
// holds it. Missing records are skipped, and a content without an implementation object uses no
// style.
bool KoDbTableContent::isCellStyleInUse(std::uint32_t cellStyleId) const
{
    const KoDbImpTableContent* content = KoDbImpTableContent::of(this);
    if (!content)
        return false;
    for (std::int32_t row = 0; row < content->numRows(); ++row)
        for (std::int32_t column = 0; column < content->numColumns(); ++column)
            if (const KoTableCell* cell = content->tableCell(row, column); cell && cell->cellStyle == cellStyleId)
                return true;
    for (std::int32_t row = 0; row < content->numRows(); ++row)
        if (const KoTableRow* record = content->tableRow(row); record && record->cellStyle == cellStyleId)
            return true;
    for (std::int32_t column = 0; column < content->numColumns(); ++column)
        if (const KoTableColumn* record = content->tableColumn(column); record && record->cellStyle == cellStyleId)
            return true;
    return false;
}

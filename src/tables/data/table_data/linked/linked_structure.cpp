/*
 * Inserts, deletes and clears rows and columns of a linked table. The public calls for rows and
 * columns share one insert and one delete routine, which check permission, clip the request,
 * prepare the object for writing and then call the step methods that change the vectors. The steps
 * keep one rule: a row has as many cells as the table has columns. References in formulas are
 * shifted along with the structure, formulas are evaluated again if that succeeded, and cells are
 * told that the layout changed.
 */
#include "tables/data/table_data/linked/linked_table_data_imp.h"

using Imp = KoDbImpLinkedTableData;
using namespace KoCellRanges;

void Imp::deleteAllRows()
{
    rows.clear();
}

void Imp::deleteAllRecords()
{
    deleteAllRows();
    // Rows go first and take their cells with them, so no row is left wider than the column list.
    columns.clear();
}

Tarn::ErrorStatus Imp::clear()
{
    prepareForWrite(true);
    deleteAllRecords();
    recomputeContentFlags();
    return Tarn::eOk;
}

// Returns the index where the row landed, or -1 if it is null or its cell count differs from the
// column count. An index outside the table means append: index 9 in a table of 4 rows becomes 4.
std::int32_t Imp::insertRowStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataRow> row)
{
    if (!row || row->numCells() != numColumns())
        return -1;
    if (index < 0 || index > numRows())
        index = numRows();
    rows.insert(rows.begin() + index, std::move(row));
    for (std::int32_t column = 0; column < numColumns(); ++column)
        updateFormatInheritance(index, column);
    return index;
}

std::int32_t Imp::insertColumnStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataColumn> column)
{
    if (!column)
        return -1;
    if (index < 0 || index > numColumns())
        index = numColumns();
    // The new cells are all created before the table is touched, so a failure here returns -1 with
    // columns and rows unchanged.
    std::vector<std::unique_ptr<KoLinkedTableDataCell>> cells;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::unique_ptr<KoLinkedTableDataCell> cell = createCell();
        if (!cell)
            return -1;
        cells.push_back(std::move(cell));
    }
    columns.insert(columns.begin() + index, std::move(column));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i]->cells.insert(rows[i]->cells.begin() + index, std::move(cells[i]));
    for (std::int32_t row = 0; row < numRows(); ++row)
        updateFormatInheritance(row, index);
    return index;
}

Tarn::ErrorStatus Imp::deleteRowsStep(std::int32_t index, std::int32_t count)
{
    if (index < 0 || count < 1 || index + count > numRows())
        return Tarn::eInvalidInput;
    rows.erase(rows.begin() + index, rows.begin() + index + count);
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::deleteColumnsStep(std::int32_t index, std::int32_t count)
{
    if (index < 0 || count < 1 || index + count > numColumns())
        return Tarn::eInvalidInput;
    // Cells leave their rows before the column records go, so both shrink by the same count.
    for (const auto& row : rows) {
        if (!row)
            return Tarn::eNullObjectPointer;
        row->cells.erase(row->cells.begin() + index, row->cells.begin() + index + count);
    }
    columns.erase(columns.begin() + index, columns.begin() + index + count);
    return Tarn::eOk;
}

// Structure changes are recorded as the whole object: a row or column takes its cells, formats and merges with it.
std::int32_t Imp::insertRecords(bool rowRecords, std::int32_t index, std::int32_t count, bool forced)
{
    if (count < 1)
        return -1;
    if (!forced && !canInsert(index, rowRecords))
        return -1;
    // The size before the insertion decides both the append position and whether references need
    // shifting.
    const std::int32_t size = rowRecords ? numRows() : numColumns();
    if (index < 0 || index > size)
        index = size;
    prepareForWrite(true);
    bool referencesUpdated = false;
    // A -1 stands for the full extent of the other axis: two rows inserted at 3 give {3, -1, 4,
    // -1}.
    const KoCellRange inserted =
        rowRecords ? KoCellRange{index, -1, index + count - 1, -1} : KoCellRange{-1, index, -1, index + count - 1};
    // References are updated only when something lies behind the insertion point. Appended records
    // move nothing.
    if (index < size)
        referencesUpdated = updateReferences(kReferencesInserted, inserted, nullptr) == Tarn::eOk;
    std::int32_t first = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t at = -1;
        if (rowRecords) {
            std::unique_ptr<KoLinkedTableDataRow> row = newRowWithCells();
            if (!row)
                return -1;
            at = insertRowStep(index + i, std::move(row));
        } else {
            std::unique_ptr<KoLinkedTableDataColumn> column = createColumn();
            if (!column)
                return -1;
            at = insertColumnStep(index + i, std::move(column));
        }
        if (at < 0)
            return first;
        // The result is the index of the first new record, not of the last one.
        if (first < 0)
            first = at;
        notifyAllCells(kChangeLayout);
    }
    if (first >= 0 && referencesUpdated)
        (void)evaluateFormulas(nullptr);
    return first;
}

std::int32_t Imp::insertRows(std::int32_t index, std::int32_t count, bool forced)
{
    return insertRecords(true, index, count, forced);
}

std::int32_t Imp::insertColumns(std::int32_t index, std::int32_t count, bool forced)
{
    return insertRecords(false, index, count, forced);
}

namespace {

// A deletion that would cut a linked range keeps the range: it starts after it or stops before it.
void keepLinkedRangeWhole(std::int32_t cutStart, std::int32_t cutEnd, std::int32_t& index, std::int32_t& count)
{
    const std::int32_t last = index + count - 1;
    if (index >= cutStart && last > cutEnd) {
        count = last - cutEnd;
        index = cutEnd + 1;
    } else if (index < cutStart) {
        count = cutStart - index;
    }
}

} // namespace

// A negative count deletes all rows (for columns: all rows and columns).
Tarn::ErrorStatus Imp::deleteRecords(bool rowRecords, std::int32_t index, std::int32_t count, bool forced)
{
    const std::int32_t size = rowRecords ? numRows() : numColumns();
    if (index < 0 || index >= size)
        return Tarn::eInvalidInput;
    if (count < 0) {
        prepareForWrite(true);
        if (rowRecords)
            deleteAllRows();
        else
            deleteAllRecords();
        recomputeContentFlags();
        return Tarn::eOk;
    }
    if (!forced && !canDelete(index, count, rowRecords))
        return Tarn::eIsWriteProtected;
    // Clips the count to what is left: 5 rows from index 8 of 10 become 2. The cell range built
    // next relies on this to stay inside the table.
    count = std::min(count, size - index);
    const KoCellRange cut = cutLinkedRanges(rowRecords ? KoCellRange{index, 0, index + count - 1, numColumns() - 1}
                                                       : KoCellRange{0, index, numRows() - 1, index + count - 1});
    if (isCellRange(cut))
        keepLinkedRangeWhole(rowRecords ? cut.topRow : cut.leftColumn, rowRecords ? cut.bottomRow : cut.rightColumn,
                             index, count);
    if (index < 0 || count < 1)
        return Tarn::eInvalidInput;
    // Comes after all the checks, so a refused deletion does not prepare the object for writing.
    prepareForWrite(true);
    const Tarn::ErrorStatus status = rowRecords ? deleteRowsStep(index, count) : deleteColumnsStep(index, count);
    const KoCellRange deleted =
        rowRecords ? KoCellRange{index, -1, index + count - 1, -1} : KoCellRange{-1, index, -1, index + count - 1};
    if (status == Tarn::eOk && updateReferences(kReferencesDeleted, deleted, nullptr) == Tarn::eOk)
        (void)evaluateFormulas(nullptr);
    // The deleted cells may have held the last field or link, so the flags are worked out again
    // from the cells that remain.
    recomputeContentFlags();
    notifyAllCells(kChangeLayout);
    return status;
}

Tarn::ErrorStatus Imp::deleteRows(std::int32_t index, std::int32_t count, bool forced)
{
    return deleteRecords(true, index, count, forced);
}

Tarn::ErrorStatus Imp::deleteColumns(std::int32_t index, std::int32_t count, bool forced)
{
    return deleteRecords(false, index, count, forced);
}

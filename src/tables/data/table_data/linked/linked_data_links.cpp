#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/tables/data/table_iterator.h>

#include "tables/data/table_data/linked/linked_table_data_imp.h"

#include <algorithm>

using Imp = KoDbImpLinkedTableData;
using namespace KoCellRanges;

// Linked ranges

KoCellRange Imp::linkRangeOf(const KoCell& anchor) const
{
    const KoLinkedTableDataCell* cell = cellAt(anchor.row, anchor.column);
    if (!cell || !cell->holdsLink())
        return {};
    const std::int32_t rowCount = std::max(cell->link->rows, 1);
    const std::int32_t columnCount = std::max(cell->link->columns, 1);
    return {anchor.row, anchor.column, anchor.row + rowCount - 1, anchor.column + columnCount - 1};
}

KoCell Imp::anchorOf(std::int32_t row, std::int32_t column) const
{
    const KoLinkedTableDataCell* cell = cellAt(row, column);
    if (!cell)
        return {};
    if (cell->holdsLink())
        return {row, column};
    for (std::int32_t r = row; r >= 0; --r)
        for (std::int32_t c = column; c >= 0; --c) {
            const KoLinkedTableDataCell* candidate = cellAt(r, c);
            if (!candidate || !candidate->holdsLink())
                continue;
            if (containsCell(linkRangeOf({r, c}), row, column))
                return {r, c};
        }
    return {};
}

void Imp::linkedRanges(std::vector<KoCellRange>& ranges, std::vector<KoCell>* anchors) const
{
    if ((contentFlags & kHasDataLink) == 0)
        return;
    for (std::int32_t row = 0; row < numRows(); ++row)
        for (std::int32_t column = 0; column < numColumns(); ++column) {
            const KoLinkedTableDataCell* cell = cellAt(row, column);
            if (!cell || !cell->holdsLink())
                continue;
            ranges.push_back(linkRangeOf({row, column}));
            if (anchors)
                anchors->push_back({row, column});
        }
}

bool Imp::canInsert(std::int32_t index, bool row) const
{
    const std::int32_t count = row ? numRows() : numColumns();
    if (index < 1 || index >= count)
        return true;
    std::vector<KoCellRange> ranges;
    linkedRanges(ranges);
    for (const KoCellRange& range : ranges) {
        const std::int32_t first = row ? range.topRow : range.leftColumn;
        const std::int32_t last = row ? range.bottomRow : range.rightColumn;
        if (first < index && index <= last)
            return false;
    }
    return true;
}

bool Imp::canDelete(std::int32_t index, std::int32_t count, bool row) const
{
    const KoCellRange deleted = row ? KoCellRange{index, 0, index + count - 1, numColumns() - 1}
                                    : KoCellRange{0, index, numRows() - 1, index + count - 1};
    std::vector<KoCellRange> ranges;
    linkedRanges(ranges);
    for (const KoCellRange& range : ranges)
        if (intersects(range, deleted) && !contains(deleted, range))
            return false;
    return true;
}

KoCellRange Imp::cutLinkedRanges(const KoCellRange& deleted) const
{
    std::vector<KoCellRange> ranges;
    linkedRanges(ranges);
    KoCellRange bound;
    for (const KoCellRange& range : ranges) {
        if (!intersects(range, deleted) || contains(deleted, range))
            continue;
        if (!isCellRange(bound)) {
            bound = range;
            continue;
        }
        bound = {std::min(bound.topRow, range.topRow), std::min(bound.leftColumn, range.leftColumn),
                 std::max(bound.bottomRow, range.bottomRow), std::max(bound.rightColumn, range.rightColumn)};
    }
    return bound;
}

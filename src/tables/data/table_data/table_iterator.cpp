/*
 * Walks a table, or a bare range without one, address by address as cells, rows, columns or the
 * anchors of data links. Construction settles the range and the mode through setUp(), then start()
 * puts the walk on its first address. The current cell is the whole position: step(), start() and
 * a successful seek() replace it, and done() is true once it is not valid. Cell options are tested
 * in accepts(), which the cell walk and seek() share.
 */
#include <kodb/tables/data/formatted_table_data.h>
#include <kodb/tables/data/table_iterator.h>

#include "tables/data/table_data/linked/linked_table_data_imp.h"
#include "tables/data/table_data/table_operations.h"

#include <algorithm>
#include <vector>

using namespace KoCellRanges;

class KoDbImpTableIterator
{
public:
    enum Mode : std::int32_t {
        kNothing = 0,
        kCells = 1,
        kRows = 2,
        kColumns = 3,
        kAnchors = 4,
    };

    const KoDbLinkedTableData* data = nullptr;
    // Data cast to a formatted table; while it is null, the options on format and merged cells are
    // not tested.
    const KoDbFormattedTableData* formatted = nullptr;
    KoCellRange range;
    std::uint32_t options = 0;
    KoCell current;
    Mode mode = kNothing;
    // Refilled at each start() in the links mode, in the order of finding, which is also the order
    // of the walk.
    KoArray<KoCell> anchors;

    bool has(std::uint32_t option) const { return (options & option) != 0; }
    void setUp(const KoCellRange* given);
    void collectAnchors(const KoCellRange& walked);
    bool accepts(const KoCell& cell) const;
    void step();
};

// Clips the given range to the table and picks the mode from its shape; no range means the whole
// table. A cell range may come with its corners in either order.
void KoDbImpTableIterator::setUp(const KoCellRange* given)
{
    if (data) {
        formatted = KoDbFormattedTableData::cast(data);
        const KoCellRange whole = wholeTable(data);
        if (!given)
            range = whole;
        else if (isRowRange(*given))
            range = intersection(*given, allRows(data));
        else if (isColumnRange(*given))
            range = intersection(*given, {-1, 0, -1, data->numColumns() - 1});
        else if (isCellRange(*given))
            range = intersection(orderCorners(*given), whole);
        else
            range = KoCellRange{};
    } else if (given) {
        // Without a table there is nothing to clip to, so the range is taken as it stands and its
        // corners must already be in order.
        range = *given;
    }
    if (isCellRange(range)) {
        // The options choose a mode for a cell range alone, and rows win over columns, columns
        // over data links. A row range or a column range fixes its own mode below.
        if (has(KoDb::kTableIteratorIterateRows))
            mode = kRows;
        else if (has(KoDb::kTableIteratorIterateColumns))
            mode = kColumns;
        else if (has(KoDb::kTableIteratorIterateDataLinks))
            mode = kAnchors;
        else
            mode = kCells;
    } else if (isRowRange(range)) {
        mode = kRows;
    } else if (isColumnRange(range)) {
        mode = kColumns;
    } else {
        mode = kNothing;
    }
}

// Each linked range is taken once: the parts of the walked range beside and below a found range are walked on
// their own, so that the cells of the found range are not visited again.
void KoDbImpTableIterator::collectAnchors(const KoCellRange& walked)
{
    // The recursion below may pass strips with no cells, such as one to the left of a link that
    // starts at the walked edge; they end here.
    if (!data || !isCellRange(walked) || walked.topRow > walked.bottomRow || walked.leftColumn > walked.rightColumn)
        return;
    const KoDbImpLinkedTableData* imp = KoDbImpLinkedTableData::of(data);
    for (std::int32_t row = walked.topRow; row <= walked.bottomRow; ++row)
        for (std::int32_t column = walked.leftColumn; column <= walked.rightColumn; ++column) {
            const KoLinkedTableDataCell* cell = imp->cellAt(row, column);
            if (!cell || !cell->isLinked())
                continue;
            const KoCell anchor = imp->anchorOf(row, column);
            if (!anchor.isValid())
                continue;
            // A link can be split between the strips made around another link and so be met more
            // than once.
            if (kodb::tabledata::indexOfCell(anchors, anchor) < 0)
                anchors.append(anchor);
            const KoCellRange link = imp->linkRangeOf(anchor);
            if (!isCellRange(link))
                continue;
            // With rows and columns 0 to 4 walked and a link over rows 1 to 2, columns 1 to 2,
            // found at (1, 1), the strips are rows 1 to 4 of column 0, rows 1 to 4 of columns 3 to
            // 4, and rows 3 to 4 of columns 1 to 2.
            collectAnchors({row, walked.leftColumn, walked.bottomRow, link.leftColumn - 1});
            collectAnchors({row, link.rightColumn + 1, walked.bottomRow, walked.rightColumn});
            collectAnchors({link.bottomRow + 1, std::max(link.leftColumn, walked.leftColumn), walked.bottomRow,
                            std::min(link.rightColumn, walked.rightColumn)});
            return;
        }
}

bool KoDbImpTableIterator::accepts(const KoCell& cell) const
{
    if (mode == kAnchors)
        return kodb::tabledata::indexOfCell(anchors, cell) >= 0;
    if (!data || options == 0)
        return true;
    if (has(KoDb::kTableIteratorSkipReadOnlyContent) && !data->isContentEditable(cell.row, cell.column))
        return false;
    if (formatted) {
        if (has(KoDb::kTableIteratorSkipReadOnlyFormat) && !formatted->isFormatEditable(cell.row, cell.column))
            return false;
        if (has(KoDb::kTableIteratorSkipMerged)) {
            // Of a merged range only the top left cell passes, so the range is visited once.
            const KoCellRange merged = formatted->getMergeRange(cell.row, cell.column);
            if (isCellRange(merged) && (merged.topRow != cell.row || merged.leftColumn != cell.column))
                return false;
        }
    }
    return true;
}

void KoDbImpTableIterator::step()
{
    const std::int32_t d = has(KoDb::kTableIteratorReverseOrder) ? -1 : 1;
    if (!isValid(range) || mode == kNothing) {
        current = KoCell{};
        return;
    }
    const bool reverse = d < 0;
    if (mode == kAnchors) {
        std::int32_t next = 0;
        // A current cell that is not valid means not started, which is why start() clears it
        // before stepping. A cell missing from the list ends the walk.
        if (current.isValid()) {
            next = kodb::tabledata::indexOfCell(anchors, current);
            next = next < 0 ? anchors.length() : next + 1;
        }
        current = next < anchors.length() ? anchors[next] : KoCell{};
        return;
    }
    KoCell candidate;
    if (current.isValid()) {
        if (mode == kCells)
            candidate = {current.row, current.column + d};
        else if (mode == kRows)
            candidate = {current.row + d, -1};
        else
            candidate = {-1, current.column + d};
    } else {
        candidate = reverse ? KoCell{range.bottomRow, range.rightColumn} : KoCell{range.topRow, range.leftColumn};
        if (mode == kRows)
            candidate.column = -1;
        else if (mode == kColumns)
            candidate.row = -1;
    }
    if (mode == kRows) {
        current = candidate.row >= range.topRow && candidate.row <= range.bottomRow ? candidate : KoCell{};
        return;
    }
    if (mode == kColumns) {
        current = candidate.column >= range.leftColumn && candidate.column <= range.rightColumn ? candidate : KoCell{};
        return;
    }
    for (;;) {
        if (candidate.row < range.topRow || candidate.row > range.bottomRow)
            break;
        // Past the end of a row the walk wraps: with columns 0 to 2, (0, 3) becomes (1, 0), and in
        // reverse (1, -1) becomes (0, 2).
        if (candidate.column < range.leftColumn || candidate.column > range.rightColumn) {
            candidate.row += d;
            candidate.column = reverse ? range.rightColumn : range.leftColumn;
            if (candidate.row < range.topRow || candidate.row > range.bottomRow)
                break;
        }
        if (accepts(candidate)) {
            current = candidate;
            return;
        }
        candidate.column += d;
    }
    current = KoCell{};
}

KoDbTableIterator::KoDbTableIterator(const KoDbLinkedTableData* data)
    : KoDbTableIterator(data, nullptr, KoDb::kTableIteratorNone)
{}

KoDbTableIterator::KoDbTableIterator(const KoDbLinkedTableData* data, const KoCellRange* range,
                                     KoDb::TableIteratorOption options)
    : mImp(std::make_unique<KoDbImpTableIterator>())
{
    mImp->data = data;
    mImp->options = options;
    // With no table the range is not set up, so the mode stays kNothing and the iterator is done
    // at once.
    if (data)
        mImp->setUp(range);
    start();
}

KoDbTableIterator::KoDbTableIterator(const KoCellRange& range, KoDb::TableIteratorOption options)
    : mImp(std::make_unique<KoDbImpTableIterator>())
{
    mImp->options = options;
    mImp->setUp(&range);
    start();
}

KoDbTableIterator::~KoDbTableIterator() = default;

void KoDbTableIterator::start()
{
    mImp->current = KoCell{};
    if (mImp->mode == KoDbImpTableIterator::kAnchors) {
        mImp->anchors.setLogicalLength(0);
        mImp->collectAnchors(mImp->range);
    }
    mImp->step();
}

void KoDbTableIterator::step()
{
    mImp->step();
}

bool KoDbTableIterator::done() const
{
    return !mImp->current.isValid();
}

const KoCell& KoDbTableIterator::getCell() const
{
    // The reference follows the walk: copy the cell to keep it across a step.
    return mImp->current;
}

std::int32_t KoDbTableIterator::getRow() const
{
    return mImp->current.row;
}

std::int32_t KoDbTableIterator::getColumn() const
{
    return mImp->current.column;
}

bool KoDbTableIterator::seek(const KoCell& cell)
{
    if (!cell.isValid() || !isValid(mImp->range) || !containsCell(mImp->range, cell.row, cell.column))
        return false;
    // Row and column addresses carry a -1 and skip this test, which needs a single cell.
    if (cell.row >= 0 && cell.column >= 0 && !mImp->accepts(cell))
        return false;
    mImp->current = cell;
    return true;
}

/*
 * Keeps the list of merged cell ranges of a formatted table in step with edits to its cells, rows,
 * columns, links and copies. Merging validates the request first, then changes the list, empties
 * the covered cells and unifies the borders. Row and column steps let the linked-table base class
 * do the structural work, then shift or resize the stored ranges and share the grid lines between
 * neighbours again. The ranges in mergedRanges stay disjoint, because a merge refuses partial
 * overlaps and absorbs ranges that lie inside it. The public methods at the end forward to this
 * implementation object.
 */
#include "tables/data/table_data/formatted/formatted_table_data_imp.h"

#include <algorithm>

using Imp = KoDbImpFormattedTableData;
using namespace KoCellRanges;

namespace {

// Sent by both merge and unmerge. Merging empties cells as well as changing which cells form a
// block, so content and layout are reported together.
constexpr std::uint32_t kMergeChange = KoDbImpLinkedTableData::kChangeContent | KoDbImpLinkedTableData::kChangeLayout;
constexpr std::int32_t kInsert = 1;
constexpr std::int32_t kDelete = 2;
// These two select the axis in adjustMergedRanges, which compares them for equality; a combination
// of both is refused there as invalid input.
constexpr std::int32_t kRows = 2;
constexpr std::int32_t kColumns = 4;

} // namespace

// A linear search that can stop at the first hit, because stored ranges never overlap. Negative
// indices address whole rows or columns elsewhere in this code, so they match nothing here. With
// no match a default range comes back, which isMerged tells apart with isCellRange.
KoCellRange Imp::getMergeRange(std::int32_t row, std::int32_t column) const
{
    for (const KoCellRange& range : mergedRanges)
        if (containsCell(range, row, column) && row >= 0 && column >= 0)
            return range;
    return {};
}

// Appends to the output without clearing it, so a caller can collect over several calls. The
// return value counts just the ranges added by this call. A range that merely touches the area
// with one cell is included whole.
std::int32_t Imp::mergedRangesIn(const KoCellRange& range, std::vector<KoCellRange>& out) const
{
    std::int32_t found = 0;
    for (const KoCellRange& merged : mergedRanges)
        if (intersects(merged, range)) {
            out.push_back(merged);
            ++found;
        }
    return found;
}

// All checks run before prepareForWrite, so a refused merge leaves the table as it was. Merging a
// single cell, or an area already inside a stored range, succeeds without changing anything.
Tarn::ErrorStatus Imp::merge(const KoCellRange& given)
{
    const auto* self = KoDbLinkedTableData::cast(publicObject());
    const KoCellRange range = orderCorners(expand(self, given));
    if (!isInside(self, range))
        return Tarn::eInvalidInput;
    if (range.topRow == range.bottomRow && range.leftColumn == range.rightColumn)
        return Tarn::eOk;
    // Every cell must be editable, since one locked cell refuses the whole merge. The bounds check
    // above has to come first because the cell pointers are dereferenced without a null test.
    for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row)
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column)
            if (!cellAt(row, column)->isContentEditable())
                return Tarn::eIsWriteProtected;
    std::vector<std::size_t> swallowed;
    // Sorts the stored ranges into three cases. With rows 2 to 4 of one column requested, a stored
    // 1 to 5 makes the call a no-op, a stored 4 to 6 refuses it, and a stored 2 to 3 is swallowed.
    // An identical range counts as the first case.
    for (std::size_t i = 0; i < mergedRanges.size(); ++i) {
        const KoCellRange& stored = mergedRanges[i];
        if (contains(stored, range))
            return Tarn::eOk;
        if (intersects(stored, range) && !contains(range, stored))
            return Tarn::eInvalidInput;
        if (contains(range, stored))
            swallowed.push_back(i);
    }
    prepareForWrite(true);
    if (swallowed.empty()) {
        mergedRanges.push_back(range);
    } else {
        // The new range takes the slot of the first swallowed one and the rest are erased from the
        // back, so that the remaining indices stay valid. With swallowed indices 1, 3 and 4, slot
        // 1 is overwritten, then 4 and 3 are erased.
        mergedRanges[swallowed.front()] = range;
        for (auto it = swallowed.rbegin(); it + 1 != swallowed.rend(); ++it)
            mergedRanges.erase(mergedRanges.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    // Only the top left cell, the anchor, keeps its contents. The other cells are emptied, and
    // unmerge does not bring their contents back.
    for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row)
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column) {
            if (row == range.topRow && column == range.leftColumn)
                continue;
            KoLinkedTableDataCell* cell = cellAt(row, column);
            if (cell->isContentEditable())
                cell->contents.clear();
        }
    recomputeFieldFlag();
    unifyMergedBorders(range);
    notifyRange(range, kMergeChange);
    return Tarn::eOk;
}

// The merged block shows one border: that of its outer cells at the anchor's side.
void Imp::unifyMergedBorders(const KoCellRange& range)
{
    // One-cell-thick strips along the four sides; inner edges are not touched here. For rows 2 to
    // 4 and columns 1 to 3, the bottom strip is row 4, columns 1 to 3, and takes its line from
    // cell (4, 1). The right strip takes its line from the top right cell (2, 3).
    const KoCellRange top{range.topRow, range.leftColumn, range.topRow, range.rightColumn};
    const KoCellRange bottom{range.bottomRow, range.leftColumn, range.bottomRow, range.rightColumn};
    const KoCellRange left{range.topRow, range.leftColumn, range.bottomRow, range.leftColumn};
    const KoCellRange right{range.topRow, range.rightColumn, range.bottomRow, range.rightColumn};
    (void)copyGridFormats({range.topRow, range.leftColumn}, top, KoDb::kHorzTop);
    (void)copyGridFormats({range.bottomRow, range.leftColumn}, bottom, KoDb::kHorzBottom);
    (void)copyGridFormats({range.topRow, range.leftColumn}, left, KoDb::kVertLeft);
    (void)copyGridFormats({range.topRow, range.rightColumn}, right, KoDb::kVertRight);
}

// Takes ownership of the cell in all cases: being passed by value, it is destroyed when the call
// is refused.
Tarn::ErrorStatus Imp::setCell(std::int32_t row, std::int32_t column, std::unique_ptr<KoLinkedTableDataCell> cell)
{
    if (!cell || !cellExists(row, column))
        return Tarn::eInvalidInput;
    prepareForWrite(true);
    rowAt(row)->cells[static_cast<std::size_t>(column)] = std::move(cell);
    // The new cell arrives with its own format and grid lines, so its inheritance and shared edges
    // are set up only once it is in place. The table-wide content flags come last, as they depend
    // on the cell now stored.
    updateFormatInheritance(row, column);
    shareGridEdge(row, column, KoDb::kHorzTop | KoDb::kHorzBottom | KoDb::kVertLeft | KoDb::kVertRight, false);
    recomputeContentFlags();
    return Tarn::eOk;
}

// Removes every stored range that meets the given area, whole, even where it reaches beyond that
// area. An area without merges still returns eOk and sends the notification.
Tarn::ErrorStatus Imp::unmerge(const KoCellRange& given)
{
    const auto* self = KoDbLinkedTableData::cast(publicObject());
    const KoCellRange range = orderCorners(expand(self, given));
    // Only the anchor's lock is tested, as it is the cell that carries the block's contents. A
    // missing anchor gives the same status as a locked one.
    const KoLinkedTableDataCell* anchor = cellAt(range.topRow, range.leftColumn);
    if (!anchor || !anchor->isContentEditable())
        return Tarn::eIsWriteProtected;
    prepareForWrite(true);
    std::erase_if(mergedRanges, [&](const KoCellRange& stored) { return intersects(stored, range); });
    notifyRange(range, kMergeChange);
    return Tarn::eOk;
}

// Sets the flag on the format and merges or unmerges the line's cells to match. Undo is recorded
// before the flag changes, so that it captures the old state.
Tarn::ErrorStatus Imp::enableMergeAll(std::int32_t row, std::int32_t column, bool enable)
{
    if (!isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    KoTableFormat* format = getFormat(row, column);
    if (!format)
        return Tarn::eInvalidInput;
    recordFormatUndo(row, column);
    notifyCellsChanged(row, column, kChangeFormat);
    // Read before the flag is set, as it serves both to detect a call that changes nothing and to
    // restore the flag when the cells cannot follow.
    const bool before = format->isMergeAllEnabled();
    if (const Tarn::ErrorStatus status = format->enableMergeAll(enable); status != Tarn::eOk)
        return status;
    if (before == enable)
        return Tarn::eOk;
    // A row or column that cannot be merged keeps its flag as it was: the flag says that it is merged.
    const Tarn::ErrorStatus status = setMergeAllCells(row, column, before, enable);
    if (status != Tarn::eOk)
        (void)format->enableMergeAll(before);
    return status;
}

Tarn::ErrorStatus Imp::setMergeAllCells(std::int32_t row, std::int32_t column, bool before, bool after)
{
    if (before == after)
        return Tarn::eOk;
    // A whole row is given as (2, -1) and a whole column as (-1, 3). Both (2, 3) and (-1, -1) are
    // refused, which makes enableMergeAll put the flag back.
    const bool isRow = row >= 0 && column < 0;
    const bool isColumn = row < 0 && column >= 0;
    if (!isRow && !isColumn)
        return Tarn::eNotApplicable;
    const KoCellRange range = rangeOf(KoDbLinkedTableData::cast(publicObject()), row, column);
    if (!isCellRange(range) || cellCount(range) < 2)
        return Tarn::eNotApplicable;
    // A range that sticks out of the line blocks both directions. For row 2, a stored range over
    // rows 2 to 3 gives eNotApplicable; without this test, unmerge would drop that range although
    // it also covers row 3.
    for (const KoCellRange& stored : mergedRanges)
        if (intersects(stored, range) && !contains(range, stored))
            return Tarn::eNotApplicable;
    if (!after)
        return unmerge(range);
    // merge would empty these cells, so the line is merged only when they hold nothing. The first
    // cell may have contents because it becomes the anchor.
    for (std::int32_t r = range.topRow; r <= range.bottomRow; ++r)
        for (std::int32_t c = range.leftColumn; c <= range.rightColumn; ++c) {
            if (r == range.topRow && c == range.leftColumn)
                continue;
            const KoLinkedTableDataCell* cell = cellAt(r, c);
            if (cell && !cell->isEmpty())
                return Tarn::eNotApplicable;
        }
    return merge(range);
}

// Moves the stored ranges to their new indices after lines were inserted or deleted. Only the list
// changes: cells, borders and notifications are left to the callers.
Tarn::ErrorStatus Imp::adjustMergedRanges(std::int32_t operation, std::int32_t kind, std::int32_t index,
                                          std::int32_t count)
{
    if (count < 1 || (operation != kInsert && operation != kDelete) || (kind != kRows && kind != kColumns))
        return Tarn::eInvalidInput;
    const bool rowsChange = kind == kRows;
    std::vector<KoCellRange> kept;
    for (KoCellRange range : mergedRanges) {
        // References into the loop's own copy of the range, so the same arithmetic serves rows and
        // columns and the stored list stays intact until it is replaced at the end.
        std::int32_t& first = rowsChange ? range.topRow : range.leftColumn;
        std::int32_t& last = rowsChange ? range.bottomRow : range.rightColumn;
        if (operation == kInsert) {
            // For a range over 2 to 4 and one new line, inserting at 2 moves it to 3 to 5,
            // inserting at 4 grows it to 2 to 5, and inserting at 5 leaves it alone.
            if (index <= first) {
                first += count;
                last += count;
            } else if (index <= last) {
                last += count;
            }
        } else {
            const std::int32_t deletedLast = index + count - 1;
            // Counts the deleted lines that belong to the range; the outer max turns a negative
            // result, meaning no contact, into 0. When all its lines are deleted the range is
            // dropped.
            const std::int32_t overlap = std::max(0, std::min(last, deletedLast) - std::max(first, index) + 1);
            if (overlap == last - first + 1)
                continue;
            last -= overlap;
            if (index < first) {
                const std::int32_t before = count - overlap;
                const std::int32_t shift = std::min(before, first - index);
                first -= shift;
                last -= shift;
            }
            last = std::max(last, first);
        }
        kept.push_back(range);
    }
    mergedRanges = std::move(kept);
    return Tarn::eOk;
}

// A merge-all line stays merged as it was where it cannot take the new cell: when it was not merged whole before,
// when a linked range lies in it, or when a locked cell would refuse the merge.
void Imp::restoreMergeAll(bool rowsAdded, std::int32_t index)
{
    // Runs after the new line exists and the stored ranges have shifted, so the length already
    // includes it.
    const auto* self = KoDbLinkedTableData::cast(publicObject());
    const std::int32_t length = rowsAdded ? numRows() : numColumns();
    if (length < 2)
        return;
    std::vector<KoCellRange> linked;
    linkedRanges(linked);
    // The extent the line had before the insertion, in the new numbering. With a length of 5 now,
    // it is 1 to 4 after an insertion at the front and 0 to 3 after one at the end.
    const std::int32_t first = index == 0 ? 1 : 0;
    const std::int32_t last = index == 0 ? length - 1 : length - 2;
    for (std::int32_t line = 0; line < (rowsAdded ? numColumns() : numRows()); ++line) {
        const KoTableFormat* format = rowsAdded ? getFormat(-1, line) : getFormat(line, -1);
        if (!format || !format->isMergeAllEnabled())
            continue;
        const KoCellRange old = rowsAdded ? KoCellRange{first, line, last, line} : KoCellRange{line, first, line, last};
        const KoCellRange whole = rowsAdded ? rangeOf(self, -1, line) : rangeOf(self, line, -1);
        // A line that had just one cell could not be stored as a merge, so it is let through and
        // becomes merged now that it has two cells.
        if (getMergeRange(old.topRow, old.leftColumn) != old && cellCount(old) != 1)
            continue;
        if (std::ranges::any_of(linked, [&](const KoCellRange& range) { return intersects(range, old); }))
            continue;
        // Tested over the new extent up front, because the copy into the new first cell below
        // would otherwise happen even though merge then refuses.
        bool editable = true;
        for (std::int32_t row = whole.topRow; row <= whole.bottomRow; ++row)
            for (std::int32_t column = whole.leftColumn; column <= whole.rightColumn; ++column)
                editable = editable && cellAt(row, column)->isContentEditable();
        if (!editable)
            continue;
        // After a front insertion the new cell becomes the anchor, and merge empties every other
        // cell. Copying the old anchor first is what keeps the block's contents.
        if (index == 0) {
            // The new first cell takes the old one's format too, with copies of its lines to share again.
            (void)copyCell(cellAt(whole.topRow, whole.leftColumn), cellAt(old.topRow, old.leftColumn), 0);
            shareGridEdge(whole.topRow, whole.leftColumn,
                          KoDb::kHorzTop | KoDb::kHorzBottom | KoDb::kVertLeft | KoDb::kVertRight, false);
        }
        (void)merge(whole);
    }
}

// Rows and columns carry their formats and grid lines; a merge-all row or column is merged again across new cells.
std::int32_t Imp::insertRowStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataRow> row)
{
    const std::int32_t before = numRows();
    // The top edges of the line at the insertion point are separated first, since that line is
    // about to get a different neighbour above. An index outside the table has no such line.
    if (index >= 0 && index < numRows())
        unshareGridEdgesOfLine(index, KoDb::kHorzTop);
    const std::int32_t at = KoDbImpLinkedTableData::insertRowStep(index, std::move(row));
    if (at < 0)
        return at;
    (void)adjustMergedRanges(kInsert, kRows, at, 1);
    refreshFormatInheritance({at, 0, at, std::max(numColumns() - 1, 0)}, 2 | 8);
    shareGridEdgesOfLine(at, KoDb::kHorzTop | KoDb::kHorzBottom);
    // A row inserted in the middle already falls inside a merged column, which adjustMergedRanges
    // extends. At either end the new row lies outside the old range, so the merge has to be
    // rebuilt.
    if (at == 0 || at >= before)
        restoreMergeAll(true, at);
    return at;
}

std::int32_t Imp::insertColumnStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataColumn> column)
{
    // The count before the insertion, needed to recognise a column added at the end: with 4
    // columns before, a returned index of 4 is an append.
    const std::int32_t before = numColumns();
    if (index >= 0 && index < numColumns())
        unshareGridEdgesOfLine(index, KoDb::kVertLeft);
    const std::int32_t at = KoDbImpLinkedTableData::insertColumnStep(index, std::move(column));
    if (at < 0)
        return at;
    (void)adjustMergedRanges(kInsert, kColumns, at, 1);
    // Uses the index returned by the base step, not the requested one. The max keeps the row bound
    // at 0 when the table has no rows.
    refreshFormatInheritance({0, at, std::max(numRows() - 1, 0), at}, 4 | 8);
    shareGridEdgesOfLine(at, KoDb::kVertLeft | KoDb::kVertRight);
    if (at == 0 || at >= before)
        restoreMergeAll(false, at);
    return at;
}

// With no rows left, no stored range could refer to an existing cell, so the list is emptied as
// well.
void Imp::deleteAllRows()
{
    KoDbImpLinkedTableData::deleteAllRows();
    mergedRanges.clear();
}

Tarn::ErrorStatus Imp::deleteRowsStep(std::int32_t index, std::int32_t count)
{
    // The outer edges of the deleted block are dealt with while its rows still exist. The stored
    // ranges are adjusted only after the base class has accepted the deletion.
    moveGridOwnersOfLine(index, KoDb::kHorzTop, true);
    moveGridOwnersOfLine(index + count - 1, KoDb::kHorzBottom, true);
    if (const Tarn::ErrorStatus status = KoDbImpLinkedTableData::deleteRowsStep(index, count); status != Tarn::eOk)
        return status;
    (void)adjustMergedRanges(kDelete, kRows, index, count);
    // Rows from the deletion point on have moved up, so their inherited formats are worked out
    // again; rows above kept their index.
    for (std::int32_t row = index; row < numRows(); ++row)
        for (std::int32_t column = 0; column < numColumns(); ++column)
            updateFormatInheritance(row, column);
    // Joins the two rows that have become neighbours. After rows 2 and 3 of 6 are deleted, row 1
    // shares its bottom edge with the former row 4, now row 2. A deletion at the very top or
    // bottom leaves no such pair.
    if (index >= 1 && index < numRows())
        shareGridEdgesOfLine(index - 1, KoDb::kHorzBottom);
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::deleteColumnsStep(std::int32_t index, std::int32_t count)
{
    moveGridOwnersOfLine(index, KoDb::kVertLeft, true);
    moveGridOwnersOfLine(index + count - 1, KoDb::kVertRight, true);
    if (const Tarn::ErrorStatus status = KoDbImpLinkedTableData::deleteColumnsStep(index, count); status != Tarn::eOk)
        return status;
    (void)adjustMergedRanges(kDelete, kColumns, index, count);
    for (std::int32_t row = 0; row < numRows(); ++row)
        for (std::int32_t column = index; column < numColumns(); ++column)
            updateFormatInheritance(row, column);
    // As for rows: the seam exists only when a column remains on both sides of the deleted block.
    if (index >= 1 && index < numColumns())
        shareGridEdgesOfLine(index - 1, KoDb::kVertRight);
    return Tarn::eOk;
}

// Inserts the lines, then repeats the merges and formats of the line named by inherit. A negative
// inherit gives a plain insertion, and a failed insertion returns its negative index.
std::int32_t Imp::insertAndInherit(bool rowsChange, std::int32_t index, std::int32_t inherit, std::int32_t count)
{
    const std::int32_t first = rowsChange ? insertRows(index, count, false) : insertColumns(index, count, false);
    if (first < 0 || inherit < 0)
        return first;
    const std::int32_t source = inherit >= first ? inherit + count : inherit;
    const KoCellRange target = rowsChange ? KoCellRange{first, 0, first + count - 1, numColumns() - 1}
                                          : KoCellRange{0, first, numRows() - 1, first + count - 1};
    const KoCell from = rowsChange ? KoCell{source, -1} : KoCell{-1, source};
    // Collected first because merge alters mergedRanges, which must not happen while it is being
    // iterated. Only merges lying wholly within the source line are repeated; one spanning several
    // lines is not.
    std::vector<KoCellRange> repeated;
    for (const KoCellRange& stored : mergedRanges) {
        const bool inside = rowsChange ? stored.topRow == source && stored.bottomRow == source
                                       : stored.leftColumn == source && stored.rightColumn == source;
        if (inside)
            repeated.push_back(stored);
    }
    for (const KoCellRange& stored : repeated)
        for (std::int32_t i = first; i < first + count; ++i)
            (void)merge(rowsChange ? KoCellRange{i, stored.leftColumn, i, stored.rightColumn}
                                   : KoCellRange{stored.topRow, i, stored.bottomRow, i});
    (void)inheritRowOrColumn(from, target);
    refreshFormatInheritance(target, 2 | 4 | 8);
    // The new cells hold copies of their source's grid formats: each edge becomes one shared line again, the one
    // above or to the left winning, as after a range copy.
    shareAllEdges();
    return first;
}

// The merged ranges that a new linked range meets go first, once the link is known to be taken.
Tarn::ErrorStatus Imp::setDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId, bool updateNow)
{
    if (!isValid(range))
        return Tarn::eOk;
    KoCell anchor;
    if (const Tarn::ErrorStatus status = checkDataLink(range, dataLinkId, anchor); status != Tarn::eOk)
        return status;
    // The link has been checked at this point, so a refused link leaves the merged ranges alone.
    // They are removed over the expanded, ordered area, while the base class receives the range as
    // given.
    prepareForWrite(true);
    const KoCellRange area = orderCorners(expand(KoDbLinkedTableData::cast(publicObject()), range));
    std::erase_if(mergedRanges, [&](const KoCellRange& stored) { return intersects(stored, area); });
    return KoDbImpLinkedTableData::setDataLink(range, dataLinkId, updateNow);
}

// A refused copy changes nothing: the ranges are checked before merges and shared edges are taken apart.
Tarn::ErrorStatus Imp::copyRange(const KoDbLinkedTableData* source, std::uint32_t option,
                                 const KoCellRange& sourceRange, const KoCellRange& targetRange, KoCellRange* outRange)
{
    const auto* self = KoDbLinkedTableData::cast(publicObject());
    if (!source)
        source = self;
    if (const Tarn::ErrorStatus status = checkCopyRanges(source, option, sourceRange, targetRange); status != Tarn::eOk)
        return status;
    const KoCellRange sr = orderCorners(sourceRange);
    const KoCellRange tr = orderCorners(targetRange);
    const auto* formatted = KoDbFormattedTableData::cast(source);
    // When this option is set, or the source is not a formatted table, the target's own ranges
    // stay and none are carried over from the source.
    const bool keepMerges = (option & KoDb::kTableCopySkipMerges) != 0;
    prepareForWrite(true);
    if (formatted && !keepMerges)
        std::erase_if(mergedRanges, [&](const KoCellRange& stored) { return contains(tr, stored); });
    // Within one table the target keeps its edges while they are taken apart, so that the lines copied onto them
    // are the ones that its neighbours share again afterwards.
    if (source == self) {
        const KoCellRange cells = intersection(tr, wholeTable(self));
        if (isCellRange(cells))
            for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
                for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
                    moveGridOwner(row, column, KoDb::kHorzTop | KoDb::kHorzBottom | KoDb::kVertLeft | KoDb::kVertRight,
                                  false);
    }
    unshareAllEdges();
    // Starts as the requested target and is passed to the base copy for the area actually filled.
    // The caller receives it even when that copy fails, but not when the checks above refuse it.
    KoCellRange result = tr;
    const Tarn::ErrorStatus status = KoDbImpLinkedTableData::copyRange(source, option, sr, tr, &result);
    if (outRange)
        *outRange = result;
    if (status == Tarn::eOk && formatted && !keepMerges) {
        const Imp* from = Imp::of(formatted);
        // The source may be this very table, so the ranges are gathered before merge changes the
        // list they come from. Those only partly inside the source area are left out.
        std::vector<KoCellRange> copied;
        for (const KoCellRange& stored : from->mergedRanges)
            if (contains(sr, stored))
                copied.push_back(stored);
        // Shifts each range by the distance between the two top left corners. With the source
        // starting at (2, 1) and the result at (5, 4), a merge from (2, 1) to (3, 2) becomes (5,
        // 4) to (6, 5).
        for (const KoCellRange& stored : copied)
            (void)merge(
                {stored.topRow - sr.topRow + result.topRow, stored.leftColumn - sr.leftColumn + result.leftColumn,
                 stored.bottomRow - sr.topRow + result.topRow, stored.rightColumn - sr.leftColumn + result.leftColumn});
    }
    // Also runs after a failed copy, because the edges were already taken apart above.
    shareAllEdges();
    return status;
}

Tarn::ErrorStatus Imp::copyWhole(const KoDbLinkedTableData* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    // Copying a table onto itself succeeds at once without touching anything.
    if (source == KoDbLinkedTableData::cast(publicObject()))
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = KoDbImpLinkedTableData::copyWhole(source, option); status != Tarn::eOk)
        return status;
    if (const auto* formatted = KoDbFormattedTableData::cast(source)) {
        const Imp* from = Imp::of(formatted);
        // Taken over after the base class has copied the table, so that each range can be tested
        // against the resulting size; ranges that do not fit are dropped.
        mergedRanges = from->mergedRanges;
        std::erase_if(mergedRanges, [&](const KoCellRange& stored) {
            return !isInside(KoDbLinkedTableData::cast(publicObject()), stored);
        });
        (void)tableFormat.copyFrom(&from->tableFormat, option);
    }
    return Tarn::eOk;
}

// Public operations

Tarn::ErrorStatus KoDbFormattedTableData::merge(const KoCellRange& range)
{
    return Imp::of(this)->merge(range);
}

Tarn::ErrorStatus KoDbFormattedTableData::unmerge(const KoCellRange& range)
{
    return Imp::of(this)->unmerge(range);
}

// Holds for every cell of a block, not just its anchor. Negative indices yield the default range.
bool KoDbFormattedTableData::isMerged(std::int32_t row, std::int32_t column) const
{
    return isCellRange(Imp::of(this)->getMergeRange(row, column));
}

KoCellRange KoDbFormattedTableData::getMergeRange(std::int32_t row, std::int32_t column) const
{
    return Imp::of(this)->getMergeRange(row, column);
}

// inherit refers to the numbering before the insertion; the shared routine corrects it for the new
// rows.
std::int32_t KoDbFormattedTableData::insertRowAndInherit(std::int32_t index, std::int32_t inherit, std::int32_t count)
{
    return Imp::of(this)->insertAndInherit(true, index, inherit, count);
}

std::int32_t KoDbFormattedTableData::insertColumnAndInherit(std::int32_t index, std::int32_t inherit,
                                                            std::int32_t count)
{
    return Imp::of(this)->insertAndInherit(false, index, inherit, count);
}

// The sub-selection of a table: a range of cells kept inside one fragment and grown over the merged ranges it
// meets, and editing one cell in place.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/entity/table_imp.h"

#include <algorithm>

namespace {

// The range grown until no merged range overlaps it in part.
KoCellRange growOverMerges(const KoDbImpTable& t, KoCellRange range)
{
    // One pass is not enough, since growing can reach a merge already looked at. Take row 0,
    // columns 1 to 2, with merges of row 1, columns 2 to 3, and then rows 0 to 1, columns 0 to 1.
    // The first pass skips the first merge and grows to rows 0 to 1, columns 0 to 2; the second
    // meets the first merge and ends at columns 0 to 3.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const KoCellRange& merged : t.contentImp()->mergedRanges) {
            if (!KoCellRanges::intersects(range, merged) || KoCellRanges::contains(range, merged))
                continue;
            range.topRow = std::min(range.topRow, merged.topRow);
            range.leftColumn = std::min(range.leftColumn, merged.leftColumn);
            range.bottomRow = std::max(range.bottomRow, merged.bottomRow);
            range.rightColumn = std::max(range.rightColumn, merged.rightColumn);
            grew = true;
        }
    }
    return range;
}

} // namespace

// Gives the table rows a fragment shows, from top to bottom, with -1 for the columns. With 10
// rows, one top and one bottom label row, fragment 0 holding rows 0 to 5 gives 0-5 and 9-9. The
// last fragment, holding rows 6 to 8, gives the repeated label 0-0 and then 6-9, its own rows
// joined to the bottom label.
std::vector<KoCellRange> KoDbImpTable::fragmentRowRanges(std::int32_t fragment) const
{
    std::vector<KoCellRange> ranges;
    // With at most one fragment the whole table is the answer and the fragment index is not looked
    // at. With more, an index out of range gives an empty list.
    if (fragments.size() <= 1) {
        if (rows() > 0)
            ranges.push_back(KoCellRange{0, -1, rows() - 1, -1});
        return ranges;
    }
    if (fragment < 0 || static_cast<std::size_t>(fragment) >= fragments.size())
        return ranges;
    const KoTableFragment& f = fragments[static_cast<std::size_t>(fragment)];
    const std::int32_t top = topLabelRows();
    const std::int32_t bottom = bottomLabelRows();
    const bool first = fragment == 0;
    const bool last = static_cast<std::size_t>(fragment) + 1 == fragments.size();
    KoCellRange own{f.firstRow, -1, f.lastRow, -1};
    if (top > 0) {
        if (first)
            own.topRow = 0;
        else
            ranges.push_back(KoCellRange{0, -1, top - 1, -1});
    }
    const bool joinBottom = bottom > 0 && last;
    if (joinBottom)
        own.bottomRow = rows() - 1;
    if (own.topRow >= 0 && own.bottomRow >= own.topRow)
        ranges.push_back(own);
    if (bottom > 0 && !last)
        ranges.push_back(KoCellRange{rows() - bottom, -1, rows() - 1, -1});
    return ranges;
}

// Finds the cells a whole row or column selection runs between. A row spans all columns, a column
// spans the first range fragmentRowRanges gives, and merged cells are then trimmed from both ends.
void KoDbImpTable::lineSpan(bool ofRow, std::int32_t index, std::int32_t fragment, std::int32_t& first,
                            std::int32_t& last) const
{
    if (ofRow) {
        first = 0;
        last = columns() - 1;
    } else {
        const std::vector<KoCellRange> ranges = fragmentRowRanges(fragment < 0 ? 0 : fragment);
        first = ranges.empty() ? 0 : ranges.front().topRow;
        last = ranges.empty() ? rows() - 1 : ranges.front().bottomRow;
    }
    auto merged = [&](std::int32_t at) {
        return ofRow ? mContent->isMerged(index, at) : mContent->isMerged(at, index);
    };
    // Both loops stop when first meets last, so one cell remains even if the whole line is merged.
    // In a row of five columns with 0 and 1 merged, the span becomes 2 to 4.
    while (first < last && merged(first))
        ++first;
    while (last > first && merged(last))
        --last;
}

// Negative columns with a valid top row ask for a whole row, negative rows with a valid left
// column for a whole column. These are filled in first because the range check that follows
// accepts real cells only. A negative fragment means the one that holds the top row.
Tarn::ErrorStatus KoDbImpTable::applySubSelection(KoCellRange range, std::int32_t fragment)
{
    if (range.leftColumn < 0 && range.rightColumn < 0 && range.topRow >= 0)
        lineSpan(true, range.topRow, fragment < 0 ? 0 : fragment, range.leftColumn, range.rightColumn);
    else if (range.topRow < 0 && range.bottomRow < 0 && range.leftColumn >= 0)
        lineSpan(false, range.leftColumn, fragment < 0 ? 0 : fragment, range.topRow, range.bottomRow);
    if (!KoCellRanges::isCellRange(range) || range.topRow > range.bottomRow || range.leftColumn > range.rightColumn ||
        range.bottomRow >= rows() || range.rightColumn >= columns())
        return Tarn::eInvalidInput;
    if (fragment < 0)
        fragment = fragments.empty() ? 0 : fragmentOfRow(range.topRow);
    if (!fragments.empty() && static_cast<std::size_t>(fragment) >= fragments.size())
        return Tarn::eInvalidInput;
    if (!fragments.empty()) {
        const KoTableFragment& f = fragments[static_cast<std::size_t>(fragment)];
        const std::int32_t top = topLabelRows();
        // The range is cut so that it stays in one part of the fragment. With two top label rows,
        // rows 1 to 6 in a later fragment become 1 to 1. In a fragment before the last that holds
        // rows 1 to 5, rows 3 to 8 become 3 to 5.
        if (fragment > 0 && range.topRow < top && range.bottomRow >= top)
            range.bottomRow = top - 1;
        else if (static_cast<std::size_t>(fragment) + 1 < fragments.size() && range.topRow >= f.firstRow &&
                 range.topRow <= f.lastRow && range.bottomRow > f.lastRow)
            range.bottomRow = f.lastRow;
    }
    // Growing comes after the cut, so the stored range holds its merges whole even where one
    // reaches past the row it was cut to.
    subSelection = growOverMerges(*this, range);
    subSelectionFragment = fragment;
    setOverlayState(KoDbTable::kSubSelectionStored, true, true);
    return Tarn::eOk;
}

// The four numbers are written in either case. eSubSelectionSetEmpty tells the caller that they do
// not describe a selection.
Tarn::ErrorStatus KoDbTable::getSubSelection(std::int32_t& minRow, std::int32_t& maxRow, std::int32_t& minColumn,
                                             std::int32_t& maxColumn) const
{
    assertReadEnabled();
    const KoCellRange& range = tableImp()->subSelection;
    minRow = range.topRow;
    maxRow = range.bottomRow;
    minColumn = range.leftColumn;
    maxColumn = range.rightColumn;
    return KoCellRanges::isValid(range) ? Tarn::eOk : Tarn::eSubSelectionSetEmpty;
}

KoCellRange KoDbTable::getSubSelection() const
{
    assertReadEnabled();
    return tableImp()->subSelection;
}

Tarn::ErrorStatus KoDbTable::setSubSelection(std::int32_t minRow, std::int32_t maxRow, std::int32_t minColumn,
                                             std::int32_t maxColumn)
{
    // KoCellRange takes top, left, bottom, right, while the arguments come as both rows and then
    // both columns.
    return setSubSelection(KoCellRange{minRow, minColumn, maxRow, maxColumn});
}

Tarn::ErrorStatus KoDbTable::setSubSelection(const KoCellRange& range)
{
    assertReadEnabled();
    return tableImp()->applySubSelection(range, -1);
}

bool KoDbTable::hasSubSelection() const
{
    assertReadEnabled();
    return KoCellRanges::isValid(tableImp()->subSelection);
}

void KoDbTable::clearSubSelection()
{
    assertReadEnabled();
    KoDbImpTable& t = *tableImp();
    t.subSelection = KoCellRange{};
    t.subSelectionFragment = -1;
    t.setOverlayState(kSubSelectionStored, false, true);
}

Tarn::ErrorStatus KoDbTable::getIndicatorSize(double& width, double& height) const
{
    assertReadEnabled();
    width = tableImp()->indicatorWidth;
    height = tableImp()->indicatorHeight;
    return Tarn::eOk;
}

// Editing a cell in place hides its generated texts, which the editor replaces while it runs.

void KoDbImpTable::setInPlaceEditCell(const KoCell& cell, std::int32_t fragment, bool begin, bool leave)
{
    auto showHidden = [&](bool visible) {
        // The list is shared between the two halves of an edit: the beginning fills it and hides
        // the texts, the end shows the same ones again and empties it. An entity that cannot be
        // opened is skipped.
        for (const KoDbObjectId& id : hiddenEntities) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
            if (entity.status() == Tarn::eOk)
                (void)entity->setVisibility(visible ? KoDb::kVisible : KoDb::kInvisible, true);
        }
    };
    if (begin) {
        editCell = cell;
        if (!hasState(KoDbTable::kInPlaceEdit))
            setOverlayState(KoDbTable::kInPlaceEdit, true, true);
        subSelection = KoCellRange{};
        subSelectionFragment = -1;
        setState(KoDbTable::kSubSelectionStored, false);
        hiddenEntities.clear();
        KoArray<KoDbObjectId> texts;
        if (entitiesInCellRange(KoCellRange{cell.row, cell.column, cell.row, cell.column}, fragment, texts,
                                KoTableEntityPool::kMText) == Tarn::eOk)
            for (int i = 0; i < texts.length(); ++i)
                hiddenEntities.push_back(texts.at(i));
        showHidden(false);
        return;
    }
    editCell = KoCell{};
    // Without leave the in-place state stays on, so a following begin for the next cell finds it
    // set and does not switch the overlay again.
    if (leave)
        setOverlayState(KoDbTable::kInPlaceEdit, false, true);
    showHidden(true);
    hiddenEntities.clear();
}

Tarn::ErrorStatus kodbBeginInPlaceEditMode(KoDbTable* table, const KoCell& cell, std::int32_t fragment)
{
    if (!table)
        return Tarn::eInvalidInput;
    KoDbImpTable::of(table)->setInPlaceEditCell(cell, fragment, true, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbEndInPlaceEditMode(KoDbTable* table, bool leaveEditMode)
{
    if (!table)
        return Tarn::eInvalidInput;
    // The ending path reads neither the cell nor the fragment, so empty values are passed for
    // them.
    KoDbImpTable::of(table)->setInPlaceEditCell(KoCell{}, -1, false, leaveEditMode);
    return Tarn::eOk;
}

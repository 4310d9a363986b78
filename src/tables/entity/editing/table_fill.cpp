// Filling cells from a block of source cells: a series continued line by line, or the source copied over and over.

#include <kodb/fields/values/series.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>

#include "foundation/basics/message.h"
#include "tables/entity/messages.h"
#include "tables/entity/table_imp.h"

#include <algorithm>
#include <vector>

namespace {

// A line of cells: a column of a range, or with rows a row.
std::vector<KoCell> lineOf(const KoCellRange& range, std::int32_t index, bool rows, bool reverse)
{
    std::vector<KoCell> cells;
    if (rows)
        for (std::int32_t c = range.leftColumn; c <= range.rightColumn; ++c)
            cells.push_back(KoCell{index, c});
    else
        for (std::int32_t r = range.topRow; r <= range.bottomRow; ++r)
            cells.push_back(KoCell{r, index});
    // Reversed, the list starts at the bottom or right end. With a source in rows 5 to 6 and a
    // target in rows 2 to 4, the seeds come as 6, 5 and the cells as 4, 3, 2, so the fill moves
    // away from the source.
    if (reverse)
        std::reverse(cells.begin(), cells.end());
    return cells;
}

// Expects ordered corners, since only the bottom and right edges are compared with the table's
// size.
bool inside(const KoDbImpTable& t, const KoCellRange& range)
{
    return KoCellRanges::isCellRange(range) && range.bottomRow < t.rows() && range.rightColumn < t.columns();
}

} // namespace

// Checks both ranges before the table is asked for write access, so a refused call ends without
// it. The work is then left to fillCells, where the null preview means that cells are really
// written.
Tarn::ErrorStatus KoDbTable::fill(const KoCellRange& range, const KoCellRange& source, KoDb::TableFillOption option)
{
    KoDbImpTable& t = *tableImp();
    const KoCellRange target = KoCellRanges::orderCorners(range);
    const bool hasSource = KoCellRanges::isValid(source);
    // An invalid source stays as it is, so that fillCells still sees it as absent and refuses the
    // fill.
    const KoCellRange from = hasSource ? KoCellRanges::orderCorners(source) : source;
    if (!inside(t, target) || (hasSource && !inside(t, from)))
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return t.fillCells(target, from, option, nullptr);
}

// The fill itself; with a preview text nothing changes, and the text tells what the last target cell would get.
Tarn::ErrorStatus KoDbImpTable::fillCells(const KoCellRange& range, const KoCellRange& source, std::uint32_t option,
                                          KoString* preview)
{
    // Emptied first, so that an early return leaves no old text behind.
    if (preview)
        *preview = KoString();
    const KoCellRange target = KoCellRanges::orderCorners(range);
    const bool hasSource = KoCellRanges::isValid(source);
    const KoCellRange from = hasSource ? KoCellRanges::orderCorners(source) : source;
    // Checked again because fill passes no preview, so a call that wants one does not come through
    // it.
    if (!inside(*this, target) || (hasSource && !inside(*this, from)))
        return Tarn::eInvalidInput;
    KoDbTableContent& c = *content();
    // A target within the source is a range drawn back: with source rows 1 to 5 and target rows 3
    // to 5, the contents of rows 3 to 5 are deleted. This must precede the overlap test below,
    // which would refuse the same ranges.
    if (hasSource && KoCellRanges::contains(from, target)) {
        if (preview)
            return Tarn::eOk;
        const Tarn::ErrorStatus status = c.deleteContent(target);
        markChanged();
        return status;
    }
    if (!hasSource || KoCellRanges::intersects(from, target))
        return Tarn::eInvalidInput;
    // With the row flag each line is a row and the fill runs across columns; without it each line
    // is a column and the fill runs down or up.
    const bool rows = (option & KoDb::kTableFillRow) != 0;
    const bool reverse = (option & KoDb::kTableFillReverse) != 0;
    const std::int32_t last = rows ? from.bottomRow : from.rightColumn;
    // A preview works the line under the fill handle only.
    const std::int32_t first = preview ? last : rows ? from.topRow : from.leftColumn;
    KoCell lastTarget;
    // Keeps the answer of the final line for the lock test at the end. A fill of formats alone
    // leaves it false, so locked content does not matter there.
    bool lastWrites = false;
    // The index counts lines of the source, and the same index picks the target line.
    for (std::int32_t index = first; index <= last; ++index) {
        const std::vector<KoCell> seeds = lineOf(from, index, rows, reverse);
        const std::vector<KoCell> cells = lineOf(target, index, rows, reverse);
        if (!cells.empty())
            lastTarget = cells.back();
        // One content that is not a plain value turns the series into a copy, for this line only.
        // A cell without contents does not count as special.
        bool special = false;
        for (const KoCell& cell : seeds)
            for (std::int32_t i = 0; i < c.numContents(cell.row, cell.column); ++i)
                special = special || c.contentType(cell.row, cell.column, i) != KoDb::kCellContentTypeValue;
        const bool series = (option & KoDb::kTableFillSeries) && !special;
        const bool copy = (option & KoDb::kTableFillCopy) || ((option & KoDb::kTableFillSeries) && special);
        lastWrites = series || copy;
        if (series) {
            KoArray<KoValue> values;
            for (const KoCell& cell : seeds) {
                KoValue value;
                if (c.getValue(cell.row, cell.column, value) == Tarn::eOk && value.dataType() != KoValue::kTypeNone)
                    values.append(value);
            }
            // Without a value to start from, the line is left as it is and the next one is tried.
            if (values.length() == 0)
                continue;
            KoValueSeries run;
            if (run.start(values, reverse) != Tarn::eOk)
                continue;
            // The seeds come out first.
            for (int i = 0; i < values.length(); ++i) {
                // As many values are dropped as there are seeds: with two seeds, the first free
                // target cell gets the third value.
                KoValue skipped;
                (void)run.next(skipped);
            }
            for (const KoCell& cell : cells) {
                // Tested before the run advances, so a covered cell uses up no value. A locked
                // cell does use one, and the series goes on behind it as if it had been filled.
                if (isCoveredByMerge(cell.row, cell.column))
                    continue;
                KoValue value;
                if (run.next(value) != Tarn::eOk)
                    break;
                // Each pass replaces the text, so the value of the last cell reached remains.
                if (preview)
                    *preview = value.format(nullptr);
                else if (c.isContentEditable(cell.row, cell.column) ||
                         (option & KoDb::kTableFillOverwriteReadOnlyContent))
                    (void)c.setValue(cell.row, cell.column, 0, value);
            }
        } else if (copy || (option & KoDb::kTableFillFormat)) {
            // The first two flags say what to leave out: a copy without the format flag skips
            // formats, and a fill of formats alone skips content.
            std::uint32_t copyOption = 0;
            if (!copy)
                copyOption |= KoDb::kTableCopySkipContent;
            if ((option & KoDb::kTableFillFormat) == 0)
                copyOption |= KoDb::kTableCopySkipFormat;
            if (option & KoDb::kTableFillOverwriteReadOnlyContent)
                copyOption |= KoDb::kTableCopyOverwriteReadOnlyContent;
            if (option & KoDb::kTableFillOverwriteReadOnlyFormat)
                copyOption |= KoDb::kTableCopyOverwriteReadOnlyFormat;
            // Cell by cell, the source line over and over, so that merged ranges in the way are passed by.
            std::size_t next = 0;
            for (const KoCell& cell : cells) {
                if (isCoveredByMerge(cell.row, cell.column))
                    continue;
                // The counter moves only for cells that are not covered. Two seeds over five free
                // cells give seeds 0, 1, 0, 1, 0.
                const KoCell& seed = seeds[next++ % seeds.size()];
                if (preview)
                    *preview = c.getText(seed.row, seed.column, 0);
                else
                    (void)c.copyFrom(&c, static_cast<KoDb::TableCopyOption>(copyOption),
                                     KoCellRange{seed.row, seed.column, seed.row, seed.column},
                                     KoCellRange{cell.row, cell.column, cell.row, cell.column}, nullptr);
            }
        }
    }
    markChanged();
    // What the last target cell would refuse shows in place of the value it would get.
    if (preview && lastTarget.isValid()) {
        // A covered cell is reported first, even if it is locked as well.
        if (isCoveredByMerge(lastTarget.row, lastTarget.column))
            *preview = kodb::messageText(kodb::msg::tableFillMerged);
        else if ((lastWrites && !(option & KoDb::kTableFillOverwriteReadOnlyContent) &&
                  !c.isContentEditable(lastTarget.row, lastTarget.column)) ||
                 ((option & KoDb::kTableFillFormat) && !(option & KoDb::kTableFillOverwriteReadOnlyFormat) &&
                  !c.isFormatEditable(lastTarget.row, lastTarget.column)))
            *preview = kodb::messageText(kodb::msg::tableFillLocked);
    }
    // Refusals by single cells are not passed on; the results of setValue and copyFrom are dropped
    // above.
    return Tarn::eOk;
}

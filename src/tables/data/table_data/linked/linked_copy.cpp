#include "tables/data/table_data/linked/linked_table_data_imp.h"

#include <algorithm>

using Imp = KoDbImpLinkedTableData;
using namespace KoCellRanges;

namespace {

std::int32_t rowsOf(const KoCellRange& range)
{
    return range.bottomRow - range.topRow + 1;
}

std::int32_t columnsOf(const KoCellRange& range)
{
    return range.rightColumn - range.leftColumn + 1;
}

bool isBlank(const KoLinkedTableDataCell* cell)
{
    return !cell || (cell->isEmpty() && !cell->holdsLink());
}

} // namespace

Tarn::ErrorStatus Imp::copyCell(KoLinkedTableDataCell* target, const KoLinkedTableDataCell* source,
                                std::uint32_t option)
{
    if (!target || !source)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = target->copyFrom(source, option);
    notifyCell(target, kChangeContent);
    return status;
}

// Every way in which a copy can be refused is found here, before any level of the table changes the target.
Tarn::ErrorStatus Imp::checkCopyRanges(const KoDbLinkedTableData* source, std::uint32_t option,
                                       const KoCellRange& sourceRange, const KoCellRange& targetRange) const
{
    const auto* self = KoDbLinkedTableData::cast(publicObject());
    if (!source)
        source = self;
    KoCellRange sr = orderCorners(sourceRange);
    KoCellRange tr = orderCorners(targetRange);
    if (!isCellRange(sr) || !isCellRange(tr))
        return Tarn::eInvalidInput;
    sr = intersection(sr, wholeTable(source));
    if (!isCellRange(sr))
        return Tarn::eOk;
    if (source == self && intersects(sr, tr))
        return Tarn::eInvalidInput;
    const bool fill = (option & KoDb::kTableCopyFillTarget) != 0;
    const bool resize = (option & KoDb::kTableCopyExpandOrShrinkTable) != 0;
    if (fill && resize)
        return Tarn::eInvalidInput;
    if (resize) {
        // The table is resized around the part of the target that it holds, from the target's own corner.
        const KoCellRange old = intersection(tr, wholeTable(self));
        return isCellRange(old) && old.topRow == tr.topRow && old.leftColumn == tr.leftColumn ? Tarn::eOk
                                                                                              : Tarn::eInvalidInput;
    }
    // Filling cuts the source down to the target; otherwise the target must hold the whole source.
    if (!fill && (rowsOf(tr) < rowsOf(sr) || columnsOf(tr) < columnsOf(sr)))
        return Tarn::eInvalidInput;
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::copyRange(const KoDbLinkedTableData* source, std::uint32_t option,
                                 const KoCellRange& sourceRange, const KoCellRange& targetRange, KoCellRange* outRange)
{
    prepareForWrite(true);
    if (outRange)
        *outRange = targetRange;
    const auto* self = KoDbLinkedTableData::cast(publicObject());
    if (!source)
        source = self;
    if (const Tarn::ErrorStatus status = checkCopyRanges(source, option, sourceRange, targetRange); status != Tarn::eOk)
        return status;
    const Imp* from = Imp::of(source);
    KoCellRange sr = intersection(orderCorners(sourceRange), wholeTable(source));
    KoCellRange tr = orderCorners(targetRange);
    if (!isCellRange(sr))
        return Tarn::eOk;
    const bool fill = (option & KoDb::kTableCopyFillTarget) != 0;
    if ((option & KoDb::kTableCopyExpandOrShrinkTable) != 0) {
        const KoCellRange sized{tr.topRow, tr.leftColumn, tr.topRow + rowsOf(sr) - 1,
                                tr.leftColumn + columnsOf(sr) - 1};
        if (const Tarn::ErrorStatus status = resizeTarget(intersection(tr, wholeTable(self)), sized);
            status != Tarn::eOk)
            return status;
        tr = sized;
    }
    if (fill) {
        sr.bottomRow = std::min(sr.bottomRow, sr.topRow + rowsOf(tr) - 1);
        sr.rightColumn = std::min(sr.rightColumn, sr.leftColumn + columnsOf(tr) - 1);
    } else {
        tr.bottomRow = std::min(tr.bottomRow, tr.topRow + rowsOf(sr) - 1);
        tr.rightColumn = std::min(tr.rightColumn, tr.leftColumn + columnsOf(sr) - 1);
    }
    // Tiles run from the side that the copy cannot overwrite before it is read.
    const bool fromTop = source != self || tr.topRow > sr.topRow;
    const bool fromLeft = source != self || tr.leftColumn > sr.leftColumn;
    Tarn::ErrorStatus last = Tarn::eOk;
    for (std::int32_t row = tr.topRow; row <= tr.bottomRow; ++row)
        for (std::int32_t column = tr.leftColumn; column <= tr.rightColumn; ++column) {
            const std::int32_t sourceRow =
                fromTop ? sr.topRow + (row - tr.topRow) % rowsOf(sr) : sr.bottomRow - (tr.bottomRow - row) % rowsOf(sr);
            const std::int32_t sourceColumn = fromLeft ? sr.leftColumn + (column - tr.leftColumn) % columnsOf(sr)
                                                       : sr.rightColumn - (tr.rightColumn - column) % columnsOf(sr);
            const KoLinkedTableDataCell* sourceCell = from->cellAt(sourceRow, sourceColumn);
            KoLinkedTableDataCell* targetCell = cellAt(row, column);
            if (!sourceCell || !targetCell)
                continue;
            last = copyCell(targetCell, sourceCell, option);
            updateFormatInheritance(row, column);
            if ((targetCell->contentKinds() & KoDb::kCellContentTypeField) != 0) {
                contentFlags |= kHasFieldContent;
                if ((option & KoDb::kTableCopySkipFieldTranslation) == 0) {
                    const KoCell to{row, column};
                    (void)updateReferences(kReferencesCopied, {sourceRow, sourceColumn, sourceRow, sourceColumn}, &to);
                }
            }
        }
    recomputeContentFlags();
    if ((contentFlags & kHasFieldContent) != 0) {
        (void)contentsGetDatabase(tr);
        (void)evaluateFormulas(&tr);
    }
    if (outRange)
        *outRange = tr;
    return last;
}

Tarn::ErrorStatus Imp::copyWhole(const KoDbLinkedTableData* source, std::uint32_t option)
{
    prepareForWrite(true);
    if (!source)
        return Tarn::eInvalidInput;
    if (source == KoDbLinkedTableData::cast(publicObject()))
        return Tarn::eOk;
    const Imp* from = Imp::of(source);
    if (numRows() < from->numRows())
        (void)insertRows(-1, from->numRows() - numRows(), true);
    if (numColumns() < from->numColumns())
        (void)insertColumns(-1, from->numColumns() - numColumns(), true);
    const KoCellRange whole = wholeTable(source);
    if (isCellRange(whole))
        if (const Tarn::ErrorStatus status =
                copyRange(source, option, whole, wholeTable(KoDbLinkedTableData::cast(publicObject())), nullptr);
            status != Tarn::eOk)
            return status;
    for (std::int32_t row = 0; row < numRows() && row < from->numRows(); ++row)
        (void)rowAt(row)->copyFrom(from->rowAt(row), option);
    for (std::int32_t column = 0; column < numColumns() && column < from->numColumns(); ++column) {
        KoLinkedTableDataColumn* mine = columnAt(column);
        const KoLinkedTableDataColumn* theirs = from->columnAt(column);
        mine->name = theirs->name;
        mine->customData = theirs->customData;
        mine->namedData = theirs->namedData;
    }
    return Tarn::eOk;
}

// Rows and columns next to the old range are reused while they are empty; only the rest is inserted or deleted.
Tarn::ErrorStatus Imp::resizeTarget(const KoCellRange& oldRange, const KoCellRange& newRange)
{
    const auto* self = KoDbLinkedTableData::cast(publicObject());
    if (!isCellRange(oldRange) || !isCellRange(newRange) || !isInside(self, oldRange))
        return Tarn::eInvalidInput;
    if (oldRange.topRow != newRange.topRow || oldRange.leftColumn != newRange.leftColumn)
        return Tarn::eInvalidInput;
    if (oldRange == newRange)
        return Tarn::eOk;
    KoCellRange current = oldRange;
    auto rowBlank = [&](std::int32_t row, std::int32_t left, std::int32_t right, const KoCellRange& skip) {
        for (std::int32_t column = 0; column < numColumns(); ++column) {
            if (column < left || column > right)
                continue;
            if (containsCell(skip, row, column))
                continue;
            if (!isBlank(cellAt(row, column)))
                return false;
        }
        return true;
    };
    auto columnBlank = [&](std::int32_t column, std::int32_t top, std::int32_t bottom, const KoCellRange& skip) {
        for (std::int32_t row = top; row <= bottom && row < numRows(); ++row)
            if (!containsCell(skip, row, column) && !isBlank(cellAt(row, column)))
                return false;
        return true;
    };
    // Rows.
    if (newRange.bottomRow < current.bottomRow) {
        std::int32_t removable = 0;
        for (std::int32_t row = current.bottomRow; row > newRange.bottomRow; --row) {
            if (!rowBlank(row, 0, numColumns() - 1, current))
                break;
            ++removable;
        }
        if (removable > 0)
            (void)deleteRows(current.bottomRow - removable + 1, removable, true);
        current.bottomRow -= removable;
    } else if (newRange.bottomRow > current.bottomRow) {
        std::int32_t reused = current.bottomRow;
        while (reused < newRange.bottomRow && reused + 1 < numRows() &&
               rowBlank(reused + 1, newRange.leftColumn, newRange.rightColumn, current))
            ++reused;
        if (reused < newRange.bottomRow)
            (void)insertRows(reused + 1, newRange.bottomRow - reused, true);
        current.bottomRow = newRange.bottomRow;
    }
    // Columns.
    if (newRange.rightColumn < current.rightColumn) {
        std::int32_t removable = 0;
        for (std::int32_t column = current.rightColumn; column > newRange.rightColumn; --column) {
            if (!columnBlank(column, 0, numRows() - 1, current))
                break;
            ++removable;
        }
        if (removable > 0)
            (void)deleteColumns(current.rightColumn - removable + 1, removable, true);
        current.rightColumn -= removable;
    } else if (newRange.rightColumn > current.rightColumn) {
        std::int32_t reused = current.rightColumn;
        while (reused < newRange.rightColumn && reused + 1 < numColumns() &&
               columnBlank(reused + 1, current.topRow, current.bottomRow, current))
            ++reused;
        if (reused < newRange.rightColumn)
            (void)insertColumns(reused + 1, newRange.rightColumn - reused, true);
        current.rightColumn = newRange.rightColumn;
    }
    // What stays of the old range outside the new one is emptied.
    for (std::int32_t row = current.topRow; row <= current.bottomRow; ++row)
        for (std::int32_t column = current.leftColumn; column <= current.rightColumn; ++column)
            if (!containsCell(newRange, row, column))
                if (KoLinkedTableDataCell* cell = cellAt(row, column); cell && !cell->contents.empty())
                    (void)clearCellContents(row, column, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::inheritRowOrColumn(const KoCell& source, const KoCellRange& target)
{
    const KoCellRange cells = intersection(orderCorners(target), wholeTable(KoDbLinkedTableData::cast(publicObject())));
    if (source.row >= 0 && source.column >= 0) {
        const KoLinkedTableDataCell* from = cellAt(source.row, source.column);
        if (!from || !isCellRange(cells))
            return Tarn::eOk;
        for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
            for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
                if (KoLinkedTableDataCell* to = cellAt(row, column); to && to != from)
                    (void)copyCell(to, from, 0);
        return Tarn::eOk;
    }
    if (source.row >= 0) {
        const KoLinkedTableDataRow* from = rowAt(source.row);
        if (!from)
            return Tarn::eInvalidInput;
        if (!isCellRange(cells))
            return Tarn::eOk;
        for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row) {
            if (row == source.row)
                continue;
            (void)rowAt(row)->copyFrom(from, 0);
            for (std::int32_t column = 0; column < numColumns(); ++column)
                (void)copyCell(cellAt(row, column), cellAt(source.row, column), 0);
        }
        return Tarn::eOk;
    }
    if (source.column >= 0) {
        const KoLinkedTableDataColumn* from = columnAt(source.column);
        if (!from)
            return Tarn::eInvalidInput;
        if (!isCellRange(cells))
            return Tarn::eOk;
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column) {
            if (column == source.column)
                continue;
            (void)columnAt(column)->copyFrom(from, 0);
            for (std::int32_t row = 0; row < numRows(); ++row)
                (void)copyCell(cellAt(row, column), cellAt(row, source.column), 0);
        }
    }
    return Tarn::eOk;
}

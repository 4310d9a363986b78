// Rows, columns and merged cells of a table: the content's operations, the table's own argument checks and the
// sub-selection kept consistent with the new shape.

#include <kodb/geometry/linear/angle.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/entity/table_imp.h"

#include <algorithm>

#include <cmath>
#include <numbers>

namespace {

void storeSubSelection(KoDbImpTable& t, const KoCellRange& range)
{
    t.subSelection = range;
}

// Rows inserted at or above the sub-selection's top move it down by their count.
void moveSubSelectionDown(KoDbImpTable& t, std::int32_t row, std::int32_t count)
{
    if (!KoCellRanges::isValid(t.subSelection) || row > t.subSelection.topRow)
        return;
    KoCellRange moved = t.subSelection;
    moved.topRow += count;
    moved.bottomRow += count;
    storeSubSelection(t, moved);
}

// Columns inserted at or left of the sub-selection's left edge move it right by their count.
void moveSubSelectionRight(KoDbImpTable& t, std::int32_t column, std::int32_t count)
{
    if (!KoCellRanges::isValid(t.subSelection) || column > t.subSelection.leftColumn)
        return;
    KoCellRange moved = t.subSelection;
    moved.leftColumn += count;
    moved.rightColumn += count;
    storeSubSelection(t, moved);
}

} // namespace

Tarn::ErrorStatus KoDbTable::insertRows(std::int32_t row, double height, std::int32_t count)
{
    if (height == 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    if (t.contentImp()->insertRowsWithHeight(row, count, height) < 0)
        return Tarn::eInvalidInput;
    moveSubSelectionDown(t, row, count);
    t.markChanged();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::insertRowsAndInherit(std::int32_t index, std::int32_t inheritFrom, std::int32_t count)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    if (t.content()->insertRowAndInherit(index, inheritFrom, count) < 0)
        return Tarn::eInvalidInput;
    moveSubSelectionDown(t, index, count);
    t.markChanged();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::insertColumns(std::int32_t column, double width, std::int32_t count)
{
    if (width == 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    if (t.contentImp()->insertColumnsWithWidth(column, count, width) < 0)
        return Tarn::eInvalidInput;
    moveSubSelectionRight(t, column, count);
    t.markChanged();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::insertColumnsAndInherit(std::int32_t index, std::int32_t inheritFrom, std::int32_t count)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    if (t.content()->insertColumnAndInherit(index, inheritFrom, count) < 0)
        return Tarn::eInvalidInput;
    moveSubSelectionRight(t, index, count);
    t.markChanged();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::deleteRows(std::int32_t row, std::int32_t count)
{
    KoDbImpTable& t = *tableImp();
    if (row == 0 && count == t.rows())
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    if (const Tarn::ErrorStatus status = t.content()->deleteRow(row, count); status != Tarn::eOk)
        return status;
    if (KoCellRanges::isValid(t.subSelection)) {
        KoCellRange kept = t.subSelection;
        const std::int32_t last = t.rows() - 1;
        kept.topRow = kept.topRow > last ? last : kept.topRow;
        kept.bottomRow = kept.bottomRow > last ? last : kept.bottomRow;
        storeSubSelection(t, kept);
    }
    t.markChanged();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::deleteColumns(std::int32_t column, std::int32_t count)
{
    KoDbImpTable& t = *tableImp();
    if (column == 0 && count == t.columns())
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    if (const Tarn::ErrorStatus status = t.content()->deleteColumn(column, count); status != Tarn::eOk)
        return status;
    if (KoCellRanges::isValid(t.subSelection)) {
        KoCellRange kept = t.subSelection;
        const std::int32_t last = t.columns() - 1;
        kept.leftColumn = kept.leftColumn > last ? last : kept.leftColumn;
        kept.rightColumn = kept.rightColumn > last ? last : kept.rightColumn;
        storeSubSelection(t, kept);
    }
    t.markChanged();
    return Tarn::eOk;
}

bool KoDbTable::canInsert(std::int32_t index, bool row) const
{
    assertReadEnabled();
    return tableImp()->content()->canInsert(index, row);
}

bool KoDbTable::canDelete(std::int32_t index, std::int32_t count, bool row) const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    if (index == 0 && count == (row ? t.rows() : t.columns()))
        return false;
    return t.content()->canDelete(index, count, row);
}

Tarn::ErrorStatus KoDbTable::mergeCells(std::int32_t minRow, std::int32_t maxRow, std::int32_t minColumn,
                                        std::int32_t maxColumn)
{
    KoDbImpTable& t = *tableImp();
    if (minRow > maxRow || minColumn > maxColumn)
        return Tarn::eInvalidInput;
    if (minRow >= t.rows() || maxRow >= t.rows() || minColumn >= t.columns() || maxColumn >= t.columns())
        return Tarn::eInvalidInput;
    if (minRow == maxRow && minColumn == maxColumn)
        return Tarn::eOk;
    assertWriteEnabled(0, 1);
    return t.marked(t.content()->merge(KoCellRange{minRow, minColumn, maxRow, maxColumn}));
}

Tarn::ErrorStatus KoDbTable::unmergeCells(std::int32_t minRow, std::int32_t maxRow, std::int32_t minColumn,
                                          std::int32_t maxColumn)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->unmerge(KoCellRange{minRow, minColumn, maxRow, maxColumn}));
}

bool KoDbTable::isMergedCell(std::int32_t row, std::int32_t column, std::int32_t* minRow, std::int32_t* maxRow,
                             std::int32_t* minColumn, std::int32_t* maxColumn) const
{
    assertReadEnabled();
    const KoDbTableContent& c = *tableImp()->content();
    if (!c.isMerged(row, column))
        return false;
    const KoCellRange range = c.getMergeRange(row, column);
    if (minRow)
        *minRow = range.topRow;
    if (maxRow)
        *maxRow = range.bottomRow;
    if (minColumn)
        *minColumn = range.leftColumn;
    if (maxColumn)
        *maxColumn = range.rightColumn;
    return true;
}

KoCellRange KoDbTable::getMergeRange(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->getMergeRange(row, column);
}

bool KoDbTable::isMergeAllEnabled(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->isMergeAllEnabled(row, column);
}

Tarn::ErrorStatus KoDbTable::enableMergeAll(std::int32_t row, std::int32_t column, bool enable)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->enableMergeAll(row, column, enable));
}

double KoDbTable::rowHeight(std::int32_t row) const
{
    assertReadEnabled();
    return tableImp()->content()->rowHeight(row);
}

double KoDbTable::columnWidth(std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->columnWidth(column);
}

Tarn::ErrorStatus KoDbTable::setRowHeight(std::int32_t row, double height)
{
    if (height <= 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return tableImp()->setRowHeightChecked(row, height);
}

Tarn::ErrorStatus KoDbTable::setColumnWidth(std::int32_t column, double width)
{
    if (width <= 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return tableImp()->setColumnWidthChecked(column, width);
}

Tarn::ErrorStatus KoDbTable::setRowHeight(double height)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    for (std::int32_t row = 0; row < t.rows(); ++row)
        (void)t.contentImp()->setRowHeight(row, height, true);
    t.markChanged();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::setColumnWidth(double width)
{
    if (width <= 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::int32_t column = 0; column < t.columns() && status == Tarn::eOk; ++column)
        status = t.contentImp()->setColumnWidth(column, width, true);
    return t.marked(status);
}

double KoDbTable::width() const
{
    assertReadEnabled();
    return tableImp()->tableWidth();
}

double KoDbTable::height() const
{
    assertReadEnabled();
    return tableImp()->tableHeight();
}

Tarn::ErrorStatus KoDbTable::setWidth(double width)
{
    if (width <= 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->contentImp()->scaleColumnsToWidth(width));
}

Tarn::ErrorStatus KoDbTable::setHeight(double height)
{
    if (height <= 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->contentImp()->scaleRowsToHeight(height));
}

KoDb::CellType KoDbTable::cellType(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    const KoDbTableContent& c = *tableImp()->content();
    if (c.numContents(row, column) > 1)
        return KoDb::kMultipleContentCell;
    switch (c.contentType(row, column, 0)) {
    case KoDb::kCellContentTypeBlock: return KoDb::kBlockCell;
    case KoDb::kCellContentTypeValue:
    case KoDb::kCellContentTypeField: return KoDb::kTextCell;
    default: return KoDb::kUnknownCell;
    }
}

Tarn::ErrorStatus KoDbTable::setCellType(std::int32_t row, std::int32_t column, KoDb::CellType type)
{
    KoDbImpTable& t = *tableImp();
    if (row >= t.rows() || column >= t.columns() || (type != KoDb::kTextCell && type != KoDb::kBlockCell))
        return Tarn::eInvalidInput;
    if (cellType(row, column) == type)
        return Tarn::eOk;
    assertWriteEnabled(0, 1);
    return t.content()->deleteContent(row, column, 0);
}

KoDb::CellState KoDbTable::cellState(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->cellState(row, column);
}

Tarn::ErrorStatus KoDbTable::setCellState(std::int32_t row, std::int32_t column, KoDb::CellState state)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setCellState(row, column, state));
}

bool KoDbTable::isEmpty(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    const KoLinkedTableDataCell* cell = KoDbImpTableContent::of(tableImp()->content())->cellAt(row, column);
    return !cell || kodb::tabledata::areContentsEmpty(*cell);
}

bool KoDbTable::isContentEditable(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->isContentEditable(row, column);
}

bool KoDbTable::isFormatEditable(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->isFormatEditable(row, column);
}

KoDb::RotationAngle KoDbTable::textRotation(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    if (row >= t.rows() || column >= t.columns())
        return KoDb::kDegreesUnknown;
    if (t.isBlockCell(row, column))
        return KoDb::kDegrees000;
    const double angle = kodb::normalizedAngle(t.content()->rotation(row, column, 0));
    constexpr double kTolerance = 1e-10;
    for (std::int32_t turn = 0; turn <= 4; ++turn)
        if (std::fabs(angle - turn * std::numbers::pi / 2.0) <= kTolerance)
            return static_cast<KoDb::RotationAngle>(turn % 4);
    return KoDb::kDegreesUnknown;
}

Tarn::ErrorStatus KoDbTable::setTextRotation(std::int32_t row, std::int32_t column, KoDb::RotationAngle rotation)
{
    KoDbImpTable& t = *tableImp();
    if (row >= t.rows() || column >= t.columns() || static_cast<std::uint32_t>(rotation) > 3u)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    const Tarn::ErrorStatus status = t.content()->setRotation(
        row, column, 0, kodb::tabledata::quarterTurnToAngle(static_cast<std::int32_t>(rotation)));
    if (status != Tarn::eOk)
        return status;
    // A turned text may no longer fit across its column.
    t.invalidateCell(row, column, 7);
    t.fitColumnWidth(column);
    t.markChanged();
    return Tarn::eOk;
}

// Ranges.

KoCellRange KoDbImpTable::allColumnsRange() const
{
    if (rows() == 0 || columns() == 0)
        return KoCellRange{};
    return KoCellRange{-1, 0, -1, columns() - 1};
}

KoCellRange KoDbImpTable::bottomLabelRange() const
{
    const std::int32_t labels = bottomLabelRows();
    if (labels <= 0 || rows() == 0)
        return KoCellRange{};
    return KoCellRange{std::max(0, rows() - labels), -1, rows() - 1, -1};
}

bool KoDbImpTable::isInMergedRange(const KoCellRange& range) const
{
    if (!KoCellRanges::isCellRange(range) || !mContent->isMerged(range.topRow, range.leftColumn))
        return false;
    return KoCellRanges::contains(mContent->getMergeRange(range.topRow, range.leftColumn), range);
}

bool KoDbImpTable::isBlockCell(std::int32_t row, std::int32_t column) const
{
    return isInTable(row, column) && mContent->contentType(row, column, 0) == KoDb::kCellContentTypeBlock;
}

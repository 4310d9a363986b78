/*
 * Carries a table content through undo, copying and filing, adding the table style and the cell
 * styles to what the formatted table data already handles. Copying and filing run the base step
 * first and stop if it fails. Undo instead splits by record class, and writes the present state as
 * a redo record before it puts the old one back. Range copies pair each target cell with a source
 * cell by wrapping round the source range. Reading sets the table style id before format
 * inheritance is refreshed, because the refresh looks cell styles up in that table style.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "tables/data/table_data/record_filing.h"
#include "tables/data/table_data/table_content_imp.h"

using Imp = KoDbImpTableContent;
using namespace KoCellRanges;
using namespace kodb::tabledata;

namespace {

// ztxOutFields writes the table style id under this group and ztxInFields accepts no other, so the
// two must stay in step.
constexpr std::int16_t kGroupTableStyle = 340;
constexpr std::int32_t kAllKinds = 15;

} // namespace

// The values are read in the order in which the records write them: index and size, or row, column
// and style id. A failed read returns before anything is changed.
Tarn::ErrorStatus Imp::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (recordClass != KoDbTableContent::desc())
        return KoDbImpFormattedTableData::applyPartialUndo(filer, recordClass);
    std::int32_t kind = 0;
    if (filer->readInt32(&kind) != Tarn::eOk)
        return filer->filerStatus();
    if (kind == kRecordRowHeight || kind == kRecordColumnWidth) {
        std::int32_t index = 0;
        double size = 0.0;
        if (filer->readInt32(&index) != Tarn::eOk || filer->readDouble(&size) != Tarn::eOk)
            return filer->filerStatus();
        // The size goes back as it was, also the 0.0 of a row that never had a height, which the setters refuse.
        KoTableRow* row = kind == kRecordRowHeight ? tableRow(index) : nullptr;
        // The kind lets at most one of the two pointers be set, so testing the row is enough to
        // choose between height and width below.
        KoTableColumn* column = kind == kRecordColumnWidth ? tableColumn(index) : nullptr;
        // A record for a row or column that is not there is passed over without an error.
        if (!row && !column)
            return Tarn::eOk;
        // The redo record needs the size as it is now, so it must be written before the assignment
        // below.
        if (KoDbZsfFiler* redo = startRecord(KoDbTableContent::desc(), kind)) {
            (void)redo->writeInt32(index);
            (void)redo->writeDouble(row ? row->height : column->width);
        }
        if (row)
            row->height = size;
        else
            column->width = size;
        markChanged(row ? index : -1, column ? index : -1, kChangeContent | kChangeFormat | kChangeGrid, true);
        return Tarn::eOk;
    }
    if (kind == kRecordCellStyle) {
        std::int32_t row = 0;
        std::int32_t column = 0;
        std::int32_t id = 0;
        if (filer->readInt32(&row) != Tarn::eOk || filer->readInt32(&column) != Tarn::eOk ||
            filer->readInt32(&id) != Tarn::eOk)
            return filer->filerStatus();
        // Records the cell's own id, not an inherited one, which redo would otherwise turn into a
        // style of the cell itself. It must come before setCellStyleId replaces the id.
        if (KoDbZsfFiler* redo = startRecord(KoDbTableContent::desc(), kRecordCellStyle)) {
            (void)redo->writeInt32(row);
            (void)redo->writeInt32(column);
            (void)redo->writeInt32(static_cast<std::int32_t>(cellStyleIdAt(row, column, false, nullptr)));
        }
        (void)withoutRecords([&] { return setCellStyleId(row, column, static_cast<std::uint32_t>(id), false, false); });
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::copyWhole(const KoDbLinkedTableData* source, std::uint32_t option)
{
    if (!source)
        return Tarn::eInvalidInput;
    if (source == KoDbLinkedTableData::cast(publicObject()))
        return Tarn::eOk;
    if (const Tarn::ErrorStatus status = KoDbImpFormattedTableData::copyWhole(source, option); status != Tarn::eOk)
        return status;
    // Only a table content brings a table style. When the styles differ, setTableStyleId remaps
    // the ids and refreshes inheritance once the style is open; when they agree, the refresh alone
    // is left to do.
    if (const auto* content = KoDbTableContent::cast(source)) {
        // The copy itself is done: a style that cannot be taken over leaves the content with its own.
        if (Imp::of(content)->tableStyleId != tableStyleId)
            (void)setTableStyleId(Imp::of(content)->tableStyleId, 0);
        else
            refreshAllInheritance();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::copyRange(const KoDbLinkedTableData* source, std::uint32_t option,
                                 const KoCellRange& sourceRange, const KoCellRange& targetRange, KoCellRange* outRange)
{
    const auto* self = KoDbLinkedTableData::cast(publicObject());
    // No source means a copy within this table.
    if (!source)
        source = self;
    const auto* content = KoDbTableContent::cast(source);
    const Imp* from = content ? Imp::of(content) : nullptr;
    // Cell style ids have meaning only within their table style, so they are not copied between
    // contents whose table styles differ. A content without a table style takes them as they are.
    if (from && (option & KoDb::kTableCopySkipFormat) == 0 && tableStyleId.isValid() &&
        from->tableStyleId != tableStyleId)
        option |= KoDb::kTableCopySkipCellStyle;
    // Starts as the requested target, and the base copy replaces it with the range it filled; the
    // loops below work on that.
    KoCellRange result = targetRange;
    const Tarn::ErrorStatus status =
        KoDbImpFormattedTableData::copyRange(source, option, sourceRange, targetRange, &result);
    if (outRange)
        *outRange = result;
    if (status != Tarn::eOk)
        return status;
    if (!from)
        return Tarn::eOk;
    // The wrapping below divides by the range's size, which needs ordered corners to be positive.
    const KoCellRange sr = orderCorners(sourceRange);
    // The cell styles go cell by cell, as the copy paired the cells.
    if ((option & (KoDb::kTableCopySkipFormat | KoDb::kTableCopySkipCellStyle)) == 0)
        for (std::int32_t row = result.topRow; row <= result.bottomRow; ++row)
            for (std::int32_t column = result.leftColumn; column <= result.rightColumn; ++column) {
                // Wraps round the source: with source rows 2 to 3 and a target from row 5 to 8,
                // row 7 takes 2 + (7 - 5) % 2 = 2 and row 8 takes row 3.
                const std::int32_t sourceRow = sr.topRow + (row - result.topRow) % (sr.bottomRow - sr.topRow + 1);
                const std::int32_t sourceColumn =
                    sr.leftColumn + (column - result.leftColumn) % (sr.rightColumn - sr.leftColumn + 1);
                if (const KoTableCell* cell = from->tableCell(sourceRow, sourceColumn))
                    (void)setCellStyleId(row, column, cell->cellStyle, false, false);
            }
    // Label or data cells of the source leave only their format: the class is that of the cell that was copied.
    const bool labels = (option & KoDb::kTableCopySkipLabelCell) != 0;
    const bool data = (option & KoDb::kTableCopySkipDataCell) != 0;
    if (labels || data)
        for (std::int32_t row = result.topRow; row <= result.bottomRow; ++row)
            for (std::int32_t column = result.leftColumn; column <= result.rightColumn; ++column) {
                // Linked cells keep their contents and their locks.
                KoFormattedTableDataCell* cell = formattedCell(row, column);
                if (!cell || (cell->state & KoDb::kCellStateLinked) != 0)
                    continue;
                const std::int32_t sourceRow = sr.topRow + (row - result.topRow) % (sr.bottomRow - sr.topRow + 1);
                const std::int32_t sourceColumn =
                    sr.leftColumn + (column - result.leftColumn) % (sr.rightColumn - sr.leftColumn + 1);
                // The class is asked of the source content, whose styles decide it even when the
                // cell styles were not copied. Class 1 answers to the label option and class 2 to
                // the data option.
                const std::int32_t cellClass = from->cellClassAt(sourceRow, sourceColumn);
                if (!((labels && cellClass == 1) || (data && cellClass == 2)))
                    continue;
                // The format of the first value or field content moves up to the cell before the
                // contents are cleared, or it would go with them. Later contents are not looked
                // at, even if the first has no format of its own.
                for (std::int32_t i = 0; i < cell->numContents(); ++i) {
                    const KoDb::CellContentType kind = cell->contentAt(i)->contentType();
                    if (kind != KoDb::kCellContentTypeValue && kind != KoDb::kCellContentTypeField)
                        continue;
                    if (const KoContentFormat* own = cell->contentFormat(i)) {
                        cell->format.formatData().content = *own;
                        (void)cell->format.setOverride(own->overrideMask, true);
                    }
                    break;
                }
                (void)clearCellContents(row, column, false);
                // The emptied cell also drops these locks, so that it can be filled and formatted
                // again.
                cell->state &= ~(KoDb::kCellStateContentLocked | KoDb::kCellStateDataLocked |
                                 KoDb::kCellStateFormatLocked | KoDb::kCellStateFormatReadOnly);
            }
    if ((option & KoDb::kTableCopySkipFormat) == 0) {
        // Heights and widths are not repeated as cells are: source rows 2 to 4 copied to rows 5 to
        // 10 give min(2, 5) + 1 = 3 heights, and the other rows keep theirs.
        const std::int32_t rowCount = std::min(sr.bottomRow - sr.topRow, result.bottomRow - result.topRow) + 1;
        const std::int32_t columnCount =
            std::min(sr.rightColumn - sr.leftColumn, result.rightColumn - result.leftColumn) + 1;
        // A height of 0.0 means that the row never had one, so it is not passed on.
        if ((option & KoDb::kTableCopyRowHeight) != 0)
            for (std::int32_t i = 0; i < rowCount; ++i)
                if (const KoTableRow* record = from->tableRow(sr.topRow + i); record && record->height != 0.0)
                    (void)setRowHeight(result.topRow + i, record->height, true);
        if ((option & KoDb::kTableCopyColumnWidth) != 0)
            for (std::int32_t i = 0; i < columnCount; ++i)
                if (const KoTableColumn* record = from->tableColumn(sr.leftColumn + i))
                    (void)setColumnWidth(result.leftColumn + i, record->width, true);
    }
    refreshAllInheritance();
    return Tarn::eOk;
}

// Filing

Tarn::ErrorStatus KoDbTableContent::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The base fields come first and the style id last; zsfInFields must read in the same order.
    const Imp* imp = Imp::of(this);
    if (const Tarn::ErrorStatus status = imp->KoDbImpFormattedTableData::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeHardPointerId(KoDbHardPointerId(imp->tableStyleId));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbTableContent::zsfInFields(KoDbZsfFiler* filer)
{
    Imp* imp = Imp::of(this);
    // Must come before the base reads, as that already replaces the data.
    imp->prepareWholeChange();
    if (const Tarn::ErrorStatus status = imp->KoDbImpFormattedTableData::zsfInFields(filer, true); status != Tarn::eOk)
        return status;
    KoDbHardPointerId id;
    // The id is read into a local, so a failed read leaves the present table style id untouched.
    if (filer->readHardPointerId(&id) != Tarn::eOk)
        return filer->filerStatus();
    imp->tableStyleId = id;
    imp->shareAllEdges();
    imp->notifyAllAfterRead();
    imp->refreshFormatInheritance(wholeTable(this), kAllKinds);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbTableContent::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Imp* imp = Imp::of(this);
    if (const Tarn::ErrorStatus status = imp->KoDbImpFormattedTableData::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(100, u"KoDbTableContent");
    (void)filer->writeObjectId(kGroupTableStyle, imp->tableStyleId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbTableContent::ztxInFields(KoDbZtxFiler* filer)
{
    Imp* imp = Imp::of(this);
    imp->prepareWholeChange();
    if (const Tarn::ErrorStatus status = imp->KoDbImpFormattedTableData::ztxInFields(filer); status != Tarn::eOk)
        return filer->filerStatus();
    // Without this class's marker the table style stays as it was, and the notification and
    // refresh below are not reached.
    if (!filer->atSubclassData(u"KoDbTableContent"))
        return filer->filerStatus();
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        // An item of another group belongs to whoever reads next, so it is put back and the loop
        // ends.
        if (item.restype != kGroupTableStyle) {
            (void)filer->pushBackItem();
            break;
        }
        imp->tableStyleId = idOf(item);
    }
    imp->notifyAllAfterRead();
    imp->refreshFormatInheritance(wholeTable(this), kAllKinds);
    // Running out of items is a normal end of the data here, not an error.
    const Tarn::ErrorStatus status = filer->filerStatus();
    return status == Tarn::eEndOfFile ? Tarn::eOk : status;
}

#include "tables/data/data_table_imp.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/foundation/strings/ko_string.h>

namespace {

using Kind = KoDbImpDataTable::UndoKind;

// Reads the typed cells of one row as the record keeps them: a type, then the value.
Tarn::ErrorStatus readTypedRow(KoDbZsfFiler* filer, std::int32_t count, KoArray<KoDbDataCell>& cells)
{
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t type = 0;
        if (filer->readInt32(&type) != Tarn::eOk)
            return filer->filerStatus();
        KoDbDataCell cell;
        if (const Tarn::ErrorStatus status =
                kodb::datatable::readCellValue(filer, static_cast<std::uint32_t>(type), cell);
            status != Tarn::eOk)
            return status;
        cells.append(cell);
    }
    return Tarn::eOk;
}

} // namespace

// A record is always read to its end; a step whose counts no longer match the table is passed over. The operations
// called here write the records that redo plays.
Tarn::ErrorStatus KoDbDataTable::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (!filer || !recordClass)
        return Tarn::eInvalidInput;
    if (recordClass != KoDbDataTable::desc())
        return KoDbObject::applyPartialUndo(filer, recordClass);
    std::int32_t kind = 0;
    std::int32_t k0 = 0;
    std::int32_t r0 = 0;
    if (filer->readInt32(&kind) != Tarn::eOk || filer->readInt32(&k0) != Tarn::eOk ||
        filer->readInt32(&r0) != Tarn::eOk)
        return filer->filerStatus();
    const auto k = static_cast<std::int64_t>(numColumns());
    const auto r = static_cast<std::int64_t>(numRows());
    std::int32_t n = 0;
    switch (kind) {
    case Kind::kUndoRowsPhysical:
        if (filer->readInt32(&n) != Tarn::eOk)
            return filer->filerStatus();
        if (static_cast<std::uint32_t>(n) > numRowsPhysicalSize())
            return setNumRowsPhysicalSize(static_cast<std::uint32_t>(n));
        return Tarn::eOk;
    case Kind::kUndoRowsGrow:
        if (filer->readInt32(&n) != Tarn::eOk)
            return filer->filerStatus();
        return setNumRowsGrowSize(static_cast<std::uint32_t>(n));
    case Kind::kUndoColsPhysical:
        if (filer->readInt32(&n) != Tarn::eOk)
            return filer->filerStatus();
        if (static_cast<std::uint32_t>(n) > numColsPhysicalSize())
            return setNumColsPhysicalSize(static_cast<std::uint32_t>(n));
        return Tarn::eOk;
    case Kind::kUndoColsGrow:
        if (filer->readInt32(&n) != Tarn::eOk)
            return filer->filerStatus();
        return setNumColsGrowSize(static_cast<std::uint32_t>(n));
    case Kind::kUndoName: {
        KoString name;
        if (filer->readString(name) != Tarn::eOk)
            return filer->filerStatus();
        return setTableName(name.kwszPtr() ? name.kwszPtr() : u"");
    }
    case Kind::kUndoAppendColumn:
        if (k == k0 + 1 && k >= 1)
            return removeColumnAt(static_cast<std::uint32_t>(k - 1));
        return Tarn::eOk;
    case Kind::kUndoInsertColumn:
        if (filer->readInt32(&n) != Tarn::eOk)
            return filer->filerStatus();
        if (k == k0 + 1 && n >= 0 && n < k)
            return removeColumnAt(static_cast<std::uint32_t>(n));
        return Tarn::eOk;
    case Kind::kUndoRemoveColumn: {
        std::int32_t type = 0;
        KoString name;
        if (filer->readInt32(&n) != Tarn::eOk || filer->readInt32(&type) != Tarn::eOk ||
            filer->readString(name) != Tarn::eOk)
            return filer->filerStatus();
        std::vector<KoDbDataCell> cells;
        for (std::int32_t row = 0; row < r0; ++row) {
            KoDbDataCell cell;
            if (const Tarn::ErrorStatus status =
                    kodb::datatable::readCellValue(filer, static_cast<std::uint32_t>(type), cell);
                status != Tarn::eOk)
                return status;
            cells.push_back(std::move(cell));
        }
        if (r != r0 || k != k0 - 1 || n < 0)
            return Tarn::eOk;
        const auto cellType = static_cast<KoDbDataCell::CellType>(type);
        const auto index = static_cast<std::uint32_t>(n);
        (void)(index < k ? insertColumnAt(index, cellType, name.kwszPtr()) : appendColumn(cellType, name.kwszPtr()));
        const std::uint32_t at = std::min(index, numColumns() - 1);
        for (std::uint32_t row = 0; row < cells.size(); ++row)
            (void)setCellAt(row, at, cells[row]);
        return Tarn::eOk;
    }
    case Kind::kUndoSetRow:
    case Kind::kUndoSetCell: {
        std::int32_t row = 0;
        std::int32_t column = 0;
        if (filer->readInt32(&row) != Tarn::eOk ||
            (kind == Kind::kUndoSetCell && filer->readInt32(&column) != Tarn::eOk))
            return filer->filerStatus();
        KoArray<KoDbDataCell> cells;
        if (const Tarn::ErrorStatus status = readTypedRow(filer, kind == Kind::kUndoSetCell ? 1 : k0, cells);
            status != Tarn::eOk)
            return status;
        if (r != r0 || k != k0 || row < 0)
            return Tarn::eOk;
        if (kind == Kind::kUndoSetCell)
            return column < 0
                       ? Tarn::eOk
                       : setCellAt(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), cells[0]);
        for (std::int32_t c = 0; c < cells.length(); ++c)
            (void)setCellAt(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(c), cells[c]);
        return Tarn::eOk;
    }
    case Kind::kUndoAppendRow:
        if (r == r0 + 1 && r > 0)
            return removeRowAt(static_cast<std::uint32_t>(r - 1));
        return Tarn::eOk;
    case Kind::kUndoInsertRow:
        if (filer->readInt32(&n) != Tarn::eOk)
            return filer->filerStatus();
        if (r == r0 + 1 && r > 0 && n >= 0)
            return removeRowAt(static_cast<std::uint32_t>(n));
        return Tarn::eOk;
    case Kind::kUndoRemoveRow: {
        if (filer->readInt32(&n) != Tarn::eOk)
            return filer->filerStatus();
        KoArray<KoDbDataCell> cells;
        if (const Tarn::ErrorStatus status = readTypedRow(filer, k0, cells); status != Tarn::eOk)
            return status;
        if (r == r0 - 1 && k == k0 && n >= 0)
            return insertRowAt(static_cast<std::uint32_t>(n), cells, true);
        return Tarn::eOk;
    }
    default: return Tarn::eInvalidInput;
    }
}

#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

namespace KoDb {

/// The state word of a table cell, one bit each.
enum CellState : std::uint32_t {
    kCellStateNone = 0,
    kCellStateContentLocked = 1,
    kCellStateDataLocked = 2,
    /// The cell lies in a range linked to a data link.
    kCellStateLinked = 4,
    /// A linked cell whose contents changed since the last transfer.
    kCellStateContentModified = 8,
    kCellStateFormatLocked = 16,
    kCellStateFormatReadOnly = 32,
    /// Set on a linked cell when its format or grid lines change; cleared with the link.
    kCellStateFormatModified = 64,
    kCellStateContentEditLocks = 3,
    kCellStateFormatLocks = 48,
};

/// What the contents of a cell hold; the kinds of a cell are the or of its contents' kinds.
enum CellContentType : std::uint32_t {
    kCellContentTypeUnknown = 0,
    kCellContentTypeValue = 1,
    kCellContentTypeField = 2,
    kCellContentTypeBlock = 4,
};

/// Options of the cell operations that set a field.
enum CellOption : std::uint32_t {
    kCellOptionNone = 0,
    /// Take the field's data type and format into the cell's content.
    kInheritCellFormat = 1,
};

/// Options of copies between table data, one bit each. The names say what a set bit does.
enum TableCopyOption : std::uint32_t {
    kTableCopyNone = 0,
    kTableCopyExpandOrShrinkTable = 0x1,
    kTableCopySkipContent = 0x2,
    kTableCopySkipValue = 0x4,
    kTableCopySkipField = 0x8,
    kTableCopySkipFormula = 0x10,
    kTableCopySkipBlock = 0x20,
    kTableCopySkipDataLink = 0x40,
    kTableCopySkipLabelCell = 0x80,
    kTableCopySkipDataCell = 0x100,
    kTableCopySkipFormat = 0x200,
    kTableCopySkipCellStyle = 0x400,
    kTableCopyConvertFormatToOverrides = 0x800,
    kTableCopySkipCellState = 0x1000,
    kTableCopySkipContentFormat = 0x2000,
    kTableCopySkipDissimilarContentFormat = 0x4000,
    kTableCopySkipGeometry = 0x8000,
    kTableCopySkipMerges = 0x10000,
    kTableCopyFillTarget = 0x20000,
    kTableCopyOverwriteReadOnlyContent = 0x40000,
    kTableCopyOverwriteReadOnlyFormat = 0x80000,
    kTableCopyOverwriteContentModifiedAfterUpdate = 0x100000,
    kTableCopyOverwriteFormatModifiedAfterUpdate = 0x200000,
    kTableCopyOnlyContentModifiedAfterUpdate = 0x400000,
    kTableCopyOnlyFormatModifiedAfterUpdate = 0x800000,
    kTableCopyRowHeight = 0x1000000,
    kTableCopyColumnWidth = 0x2000000,
    kTableCopyFullCellState = 0x4000000,
    kTableCopyForceContentCopy = 0x8000000,
    kTableCopyConvertFieldToValue = 0x10000000,
    kTableCopySkipFieldTranslation = 0x20000000,
};

/// Options of KoDbTableIterator, one bit each.
enum TableIteratorOption : std::uint32_t {
    kTableIteratorNone = 0,
    /// The table's sub-selection instead of the given range (tables only).
    kTableIteratorIterateSelection = 1,
    kTableIteratorIterateRows = 2,
    kTableIteratorIterateColumns = 4,
    kTableIteratorReverseOrder = 8,
    /// Skips cells whose contents cannot be edited.
    kTableIteratorSkipReadOnlyContent = 16,
    /// Skips cells whose format cannot be edited.
    kTableIteratorSkipReadOnlyFormat = 32,
    /// Visits each merged range once, at its top-left cell.
    kTableIteratorSkipMerged = 64,
    /// Visits the anchor cell of each range linked to a data link.
    kTableIteratorIterateDataLinks = 128,
};

} // namespace KoDb

/// One cell, or a row (column -1) or a column (row -1) of a table. (-1, -1) is the null cell.
struct KoCell
{
    std::int32_t row = -1;
    std::int32_t column = -1;

    /// Whether the row or the column is 0 or more.
    bool isValid() const { return row >= 0 || column >= 0; }
    bool operator==(const KoCell& other) const { return row == other.row && column == other.column; }
    bool operator!=(const KoCell& other) const { return !(*this == other); }
};

/// A rectangle of cells: all four values 0 or more. Whole rows have negative columns, whole columns negative rows.
/// (-1, -1, -1, -1) is the invalid range.
struct KoCellRange
{
    std::int32_t topRow = -1;
    std::int32_t leftColumn = -1;
    std::int32_t bottomRow = -1;
    std::int32_t rightColumn = -1;

    bool operator==(const KoCellRange& other) const
    {
        return topRow == other.topRow && leftColumn == other.leftColumn && bottomRow == other.bottomRow &&
               rightColumn == other.rightColumn;
    }
    bool operator!=(const KoCellRange& other) const { return !(*this == other); }
};

class KoDbLinkedTableData;

/// The tests and set operations of cell ranges. They allocate nothing and never fail.
namespace KoCellRanges {

KODB_API bool isCellRange(const KoCellRange& range);
/// Top and bottom 0 or more, left and right negative.
KODB_API bool isRowRange(const KoCellRange& range);
/// Left and right 0 or more, top and bottom negative.
KODB_API bool isColumnRange(const KoCellRange& range);
/// One of the three kinds.
KODB_API bool isValid(const KoCellRange& range);
KODB_API bool intersects(const KoCellRange& a, const KoCellRange& b);
/// Whether b lies inside a; a row range compares rows only, a column range columns only.
KODB_API bool contains(const KoCellRange& a, const KoCellRange& b);
KODB_API bool containsCell(const KoCellRange& range, std::int32_t row, std::int32_t column);
/// The common part, or the invalid range when they do not meet.
KODB_API KoCellRange intersection(const KoCellRange& a, const KoCellRange& b);
/// Swaps top and bottom, left and right, where they are reversed.
KODB_API KoCellRange orderCorners(const KoCellRange& range);
/// Rows and columns for a cell range, rows for a row range, columns for a column range, 0 otherwise.
KODB_API std::int32_t cellCount(const KoCellRange& range);
/// The whole rows of a row range and the whole columns of a column range as cell ranges of the table.
KODB_API KoCellRange expand(const KoDbLinkedTableData* table, const KoCellRange& range);
/// A row address gives that row, a column address that column, a cell the cell, anything else the whole table.
KODB_API KoCellRange rangeOf(const KoDbLinkedTableData* table, std::int32_t row, std::int32_t column);
/// (0, 0, rows - 1, columns - 1), or the invalid range for a table without rows or columns.
KODB_API KoCellRange wholeTable(const KoDbLinkedTableData* table);
/// (0, -1, rows - 1, -1), or the invalid range for an empty table.
KODB_API KoCellRange allRows(const KoDbLinkedTableData* table);
/// Corners in order and both of them existing cells.
KODB_API bool isInside(const KoDbLinkedTableData* table, const KoCellRange& range);
/// Whether the range, expanded, lies inside the whole table.
KODB_API bool lastsToTheEdge(const KoDbLinkedTableData* table, const KoCellRange& range);

} // namespace KoCellRanges

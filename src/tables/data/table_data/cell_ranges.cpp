/*
 * Classifies and compares ranges of table cells whose kind lies in the signs of their bounds: four
 * non-negative bounds are a block of cells, negative columns mean whole rows, negative rows mean
 * whole columns, and other mixtures are invalid. The comparing functions classify first and then
 * compare only the axes that count for that pair, with both ends of a span included. The functions
 * that take a table turn open axes into real bounds from its current row and column counts.
 * Nothing is kept between calls, so an expanded range goes stale when the table grows or shrinks.
 */
#include <kodb/tables/data/cell_range.h>
#include <kodb/tables/data/linked_table_data.h>

#include <algorithm>

namespace KoCellRanges {

// The order of the corners is not checked: top row 3 with bottom row 1 still passes.
bool isCellRange(const KoCellRange& r)
{
    return r.topRow >= 0 && r.leftColumn >= 0 && r.bottomRow >= 0 && r.rightColumn >= 0;
}

bool isRowRange(const KoCellRange& r)
{
    return r.topRow >= 0 && r.bottomRow >= 0 && r.leftColumn < 0 && r.rightColumn < 0;
}

bool isColumnRange(const KoCellRange& r)
{
    return r.topRow < 0 && r.bottomRow < 0 && r.leftColumn >= 0 && r.rightColumn >= 0;
}

bool isValid(const KoCellRange& r)
{
    return isCellRange(r) || isRowRange(r) || isColumnRange(r);
}

namespace {

// Both ends belong to their span, so 0 to 2 and 2 to 5 meet. Each span must run from low to high.
bool spansMeet(std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1)
{
    return a0 <= b1 && b0 <= a1;
}

bool spanInside(std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1)
{
    return a0 <= b0 && b1 <= a1;
}

} // namespace

bool intersects(const KoCellRange& a, const KoCellRange& b)
{
    if (isCellRange(a) && isCellRange(b))
        return spansMeet(a.topRow, a.bottomRow, b.topRow, b.bottomRow) &&
               spansMeet(a.leftColumn, a.rightColumn, b.leftColumn, b.rightColumn);
    // Columns are left out here because a row range has none to compare. A row range and a column
    // range do not count as meeting.
    if (isRowRange(a) || isRowRange(b))
        return isValid(a) && isValid(b) && !isColumnRange(a) && !isColumnRange(b) &&
               spansMeet(a.topRow, a.bottomRow, b.topRow, b.bottomRow);
    if (isColumnRange(a) || isColumnRange(b))
        return isValid(a) && isValid(b) && spansMeet(a.leftColumn, a.rightColumn, b.leftColumn, b.rightColumn);
    return false;
}

// The first range is the outer one, and equal ranges contain each other.
bool contains(const KoCellRange& a, const KoCellRange& b)
{
    if (isCellRange(a) && isCellRange(b))
        return spanInside(a.topRow, a.bottomRow, b.topRow, b.bottomRow) &&
               spanInside(a.leftColumn, a.rightColumn, b.leftColumn, b.rightColumn);
    if (isRowRange(a) || isRowRange(b))
        return isValid(a) && isValid(b) && !isColumnRange(a) && !isColumnRange(b) &&
               spanInside(a.topRow, a.bottomRow, b.topRow, b.bottomRow);
    if (isColumnRange(a) || isColumnRange(b))
        return isValid(a) && isValid(b) && spanInside(a.leftColumn, a.rightColumn, b.leftColumn, b.rightColumn);
    return false;
}

bool containsCell(const KoCellRange& r, std::int32_t row, std::int32_t column)
{
    const bool rowInside = row >= r.topRow && row <= r.bottomRow;
    const bool columnInside = column >= r.leftColumn && column <= r.rightColumn;
    // A negative row or column leaves that axis untested: row 2 with column -1 asks only whether
    // the range covers row 2. With both negative the answer is false.
    if (isCellRange(r)) {
        if (row >= 0 && column >= 0)
            return rowInside && columnInside;
        if (row >= 0)
            return rowInside;
        return column >= 0 && columnInside;
    }
    if (isRowRange(r))
        return row >= 0 && rowInside;
    if (isColumnRange(r))
        return column >= 0 && columnInside;
    return false;
}

KoCellRange intersection(const KoCellRange& a, const KoCellRange& b)
{
    if (!intersects(a, b))
        return {};
    // A negative bound means an open axis, so the other range's bound wins. Rows 1 to 4 with the
    // cells from (2, 3) to (6, 5) give top 2, left 3, bottom 4, right 5.
    auto larger = [](std::int32_t x, std::int32_t y) { return x < 0 ? y : (y < 0 ? x : std::max(x, y)); };
    auto smaller = [](std::int32_t x, std::int32_t y) { return x < 0 ? y : (y < 0 ? x : std::min(x, y)); };
    return {larger(a.topRow, b.topRow), larger(a.leftColumn, b.leftColumn), smaller(a.bottomRow, b.bottomRow),
            smaller(a.rightColumn, b.rightColumn)};
}

KoCellRange orderCorners(const KoCellRange& r)
{
    KoCellRange out = r;
    if (out.topRow > out.bottomRow)
        std::swap(out.topRow, out.bottomRow);
    if (out.leftColumn > out.rightColumn)
        std::swap(out.leftColumn, out.rightColumn);
    return out;
}

std::int32_t cellCount(const KoCellRange& r)
{
    // Bounds are inclusive, hence the + 1: rows 1 to 3 by columns 1 to 2 give 3 * 2 = 6. Row and
    // column ranges count rows or columns, not cells, as no table is at hand.
    if (isCellRange(r))
        return (r.bottomRow - r.topRow + 1) * (r.rightColumn - r.leftColumn + 1);
    if (isRowRange(r))
        return r.bottomRow - r.topRow + 1;
    if (isColumnRange(r))
        return r.rightColumn - r.leftColumn + 1;
    return 0;
}

KoCellRange expand(const KoDbLinkedTableData* table, const KoCellRange& r)
{
    if (!table)
        return r;
    // A table without columns gives right column -1, which isInside then refuses.
    if (isRowRange(r))
        return {r.topRow, 0, r.bottomRow, table->numColumns() - 1};
    if (isColumnRange(r))
        return {0, r.leftColumn, table->numRows() - 1, r.rightColumn};
    return r;
}

KoCellRange wholeTable(const KoDbLinkedTableData* table)
{
    if (!table || table->numRows() < 1 || table->numColumns() < 1)
        return {};
    return {0, 0, table->numRows() - 1, table->numColumns() - 1};
}

KoCellRange allRows(const KoDbLinkedTableData* table)
{
    if (!table || table->numRows() < 1)
        return {};
    // The -1 columns keep this a row range, whatever the number of columns.
    return {0, -1, table->numRows() - 1, -1};
}

KoCellRange rangeOf(const KoDbLinkedTableData* table, std::int32_t row, std::int32_t column)
{
    if (!table)
        return {};
    // A negative index means the whole axis, and two of them the whole table. The indexes are not
    // checked against the table's size.
    if (row >= 0 && column < 0)
        return {row, 0, row, table->numColumns() - 1};
    if (row < 0 && column >= 0)
        return {0, column, table->numRows() - 1, column};
    if (row >= 0 && column >= 0)
        return {row, column, row, column};
    return wholeTable(table);
}

bool isInside(const KoDbLinkedTableData* table, const KoCellRange& r)
{
    if (!table || !isCellRange(r) || r.topRow > r.bottomRow || r.leftColumn > r.rightColumn)
        return false;
    return r.bottomRow < table->numRows() && r.rightColumn < table->numColumns();
}

bool lastsToTheEdge(const KoDbLinkedTableData* table, const KoCellRange& r)
{
    // Open ranges must become cells and reversed corners must be swapped first, since isInside
    // refuses both. In a table of 5 rows and 3 columns, rows 4 to 2 become (2, 0) to (4, 2), which
    // lies inside.
    return isInside(table, orderCorners(expand(table, r)));
}

} // namespace KoCellRanges

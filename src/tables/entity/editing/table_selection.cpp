// The sub-selection of a table: a range of cells kept inside one fragment and grown over the merged ranges it
// meets, and editing one cell in place.

#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>

#include "foundation/basics/whole_append.h"
#include "tables/data/table_data/table_content_imp.h"
#include "tables/entity/table_imp.h"

#include <algorithm>
#include <cmath>

namespace {

// The range grown until no merged range overlaps it in part.
KoCellRange growOverMerges(const KoDbImpTable& t, KoCellRange range)
{
    // One pass isn't enough, because growing over one merged range can bring in another that was
    // already passed. Take the range at row 1, columns 1-2, with merges listed as row 2, columns
    // 2-3, then column 1, rows 1-2. Pass one skips the first and grows over the second to rows
    // 1-2; pass two now meets the first and grows to columns 1-3; pass three changes nothing. The
    // loop ends because the range only grows, and never past the outer bounds of the merges it
    // meets.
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

// Lists the blocks of consecutive rows that a fragment shows, in the order top labels, own rows,
// bottom labels. The columns stay -1 because only the rows count here. With 12 rows, 2 top label
// rows, 1 bottom label row and a middle fragment holding rows 5-8, the result is 0-1, 5-8 and
// 11-11. Rows in different blocks aren't neighbours in the table, so a range stretched from one
// block to another would take in rows this fragment doesn't show.
std::vector<KoCellRange> KoDbImpTable::fragmentRowRanges(std::int32_t fragment) const
{
    std::vector<KoCellRange> ranges;
    // An unbroken table has one block whatever fragment number is passed, so the number is not
    // checked here. A table without rows gives an empty list, which callers have to expect.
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
    // In the first fragment the top labels run straight on into its own rows, so they become one
    // block starting at row 0. Later fragments repeat the labels, which therefore stay a separate
    // block.
    if (top > 0) {
        if (first)
            own.topRow = 0;
        else
            ranges.push_back(KoCellRange{0, -1, top - 1, -1});
    }
    // The last fragment is the mirror case: the bottom labels follow its own rows directly, so its
    // block is stretched to the end of the table instead of getting a second entry.
    const bool joinBottom = bottom > 0 && last;
    if (joinBottom)
        own.bottomRow = rows() - 1;
    // A fragment whose own rows are unset or empty adds no block, so no inverted range reaches the
    // callers.
    if (own.topRow >= 0 && own.bottomRow >= own.topRow)
        ranges.push_back(own);
    if (bottom > 0 && !last)
        ranges.push_back(KoCellRange{rows() - bottom, -1, rows() - 1, -1});
    return ranges;
}

// Gives the first and last cell of a whole row or column, for selections that name only the line.
// The fragment matters only for columns, since a row has the same columns in each fragment.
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
    // Merged cells at both ends are trimmed so that a later growOverMerges doesn't pull
    // neighbouring lines into the selection: if column 0 is merged over rows 0-1, selecting row 0
    // starts at column 1 and stays one row high. Trimming stops when one cell is left, so the span
    // is never emptied. A title row merged over columns 0-3 shrinks to column 3, and the growth
    // then restores 0-3.
    while (first < last && merged(first))
        ++first;
    while (last > first && merged(last))
        --last;
}

// Stores a new sub-selection after expanding, checking, clipping and growing it, in that order.
// Every rejection happens before a member is written, so a failed call leaves the previous
// selection and its overlay state as they were.
Tarn::ErrorStatus KoDbImpTable::applySubSelection(KoCellRange range, std::int32_t fragment)
{
    // A range with negative columns stands for whole rows, one with negative rows for a whole
    // column. The missing pair is filled in here because the check below accepts complete cell
    // ranges only.
    if (range.leftColumn < 0 && range.rightColumn < 0 && range.topRow >= 0)
        lineSpan(true, range.topRow, fragment < 0 ? 0 : fragment, range.leftColumn, range.rightColumn);
    else if (range.topRow < 0 && range.bottomRow < 0 && range.leftColumn >= 0)
        lineSpan(false, range.leftColumn, fragment < 0 ? 0 : fragment, range.topRow, range.bottomRow);
    if (!KoCellRanges::isCellRange(range) || range.topRow > range.bottomRow || range.leftColumn > range.rightColumn ||
        range.bottomRow >= rows() || range.rightColumn >= columns())
        return Tarn::eInvalidInput;
    if (fragment < 0)
        fragment = fragments.empty() ? 0 : fragmentOfRow(range.topRow);
    // The cast also turns a negative fragment number into a huge one, so a row that belongs to no
    // fragment is rejected by the same comparison.
    if (!fragments.empty() && static_cast<std::size_t>(fragment) >= fragments.size())
        return Tarn::eInvalidInput;
    if (!fragments.empty()) {
        const KoTableFragment& f = fragments[static_cast<std::size_t>(fragment)];
        const std::int32_t top = topLabelRows();
        // The row where the selection starts decides which block it stays in. With 2 top label
        // rows and a fragment owning rows 5-8, a range over rows 1-6 is cut to row 1, and one over
        // rows 7-10 is cut to rows 7-8. The last fragment needs no cut at its end.
        if (fragment > 0 && range.topRow < top && range.bottomRow >= top)
            range.bottomRow = top - 1;
        else if (static_cast<std::size_t>(fragment) + 1 < fragments.size() && range.topRow >= f.firstRow &&
                 range.topRow <= f.lastRow && range.bottomRow > f.lastRow)
            range.bottomRow = f.lastRow;
    }
    // Growth comes after the clipping, so a merged range touched by the clipped selection is still
    // stored whole. Clipping afterwards could split it again.
    subSelection = growOverMerges(*this, range);
    subSelectionFragment = fragment;
    setOverlayState(KoDbTable::kSubSelectionStored, true, true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::getSubSelection(std::int32_t& minRow, std::int32_t& maxRow, std::int32_t& minColumn,
                                             std::int32_t& maxColumn) const
{
    assertReadEnabled();
    const KoCellRange& range = tableImp()->subSelection;
    // The bounds are written even when nothing is selected; the status, not the numbers, tells the
    // caller whether they mean anything.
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
    // The arguments come as a row pair and a column pair, while KoCellRange is filled as top,
    // left, bottom, right, so the middle two change places.
    return setSubSelection(KoCellRange{minRow, minColumn, maxRow, maxColumn});
}

Tarn::ErrorStatus KoDbTable::setSubSelection(const KoCellRange& range)
{
    assertReadEnabled();
    // Passing -1 lets applySubSelection derive the fragment from the range's top row.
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
    // The fragment is reset along with the range, since reselectSubRegion reads both together.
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
    // Opens each remembered text by id and switches its visibility. An entity that can't be opened
    // is passed over, so one erased or locked text doesn't stop the rest.
    auto showHidden = [&](bool visible) {
        for (const KoDbObjectId& id : hiddenEntities) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
            if (entity.status() == Tarn::eOk)
                (void)entity->setVisibility(visible ? KoDb::kVisible : KoDb::kInvisible, true);
        }
    };
    // Beginning drops any sub-selection, so cell editing and a stored range don't exist side by
    // side. The overlay state is set only if it isn't on yet, which lets editing move on to
    // another cell after an end call that kept the mode.
    if (begin) {
        editCell = cell;
        if (!hasState(KoDbTable::kInPlaceEdit))
            setOverlayState(KoDbTable::kInPlaceEdit, true, true);
        subSelection = KoCellRange{};
        subSelectionFragment = -1;
        setState(KoDbTable::kSubSelectionStored, false);
        // The list has to hold exactly the texts of this cell before they are hidden, because the
        // end call makes visible what is in the list and nothing else.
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
    // Without leave, the cell is released and its texts return, but the in-place state stays on
    // for the next cell.
    if (leave)
        setOverlayState(KoDbTable::kInPlaceEdit, false, true);
    // The texts must be shown before the list is cleared; afterwards their ids would be gone and
    // they would stay invisible.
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
    // The empty cell and the -1 are placeholders: the ending branch reads neither.
    KoDbImpTable::of(table)->setInPlaceEditCell(KoCell{}, -1, false, leaveEditMode);
    return Tarn::eOk;
}

// Picking. Everything is measured in the view plane: the pick's distance along the projected column and row axes
// from each fragment's origin, in those oblique axes.

namespace {

// Maps points to the view plane and measures them there. x and y are the projected column and row
// axes at unit length, sx and sy the lengths they had before that, so a table distance times sx or
// sy gives the distance seen in the plane.
struct ViewFrame
{
    KoGeMatrix3d toPlane;
    KoGeVector3d x;
    KoGeVector3d y;
    double sx = 1.0;
    double sy = 1.0;

    KoGePoint3d project(const KoGePoint3d& point) const
    {
        KoGePoint3d p = point;
        p.transformBy(toPlane);
        p.z = 0.0;
        return p;
    }
    // The oblique coordinates of a point from an origin.
    void measure(const KoGePoint3d& origin, const KoGePoint3d& point, double& u, double& v) const
    {
        // Solves d = u*x + v*y by Cramer's rule, because the projected axes need not be at right
        // angles. With x = (1, 0), y = (0.6, 0.8) and d = (2.2, 1.6), det is 0.8, u is (1.76 -
        // 0.96) / 0.8 = 1 and v is 1.6 / 0.8 = 2.
        const KoGeVector3d d = point - origin;
        const double det = x.x * y.y - x.y * y.x;
        // Parallel axes span no plane, so there is no solution; the zero result avoids the
        // division.
        if (det == 0.0) {
            u = v = 0.0;
            return;
        }
        u = (d.x * y.y - d.y * y.x) / det;
        v = (x.x * d.y - x.y * d.x) / det;
    }
};

} // namespace

// Finds the cell under a pick by walking the fragments and adding up column widths and row heights
// in the view plane. Option bit 1 accepts picks outside the table, bit 2 reports grid lines
// instead of cells, bit 4 also looks for the content within the cell. A non-negative onlyFragment
// limits the search to that fragment. The item and hit are reset first, so failures don't leave
// old results in them.
Tarn::ErrorStatus KoDbImpTable::pickCell(const KoGePoint3d& pick, const KoGeVector3d& viewDirection, double xTolerance,
                                         double yTolerance, std::uint32_t options, std::int32_t onlyFragment,
                                         KoTableItem& item, std::uint32_t& hit, KoArray<KoDbFullSubentPath>* paths)
{
    item = KoTableItem{};
    hit = KoDb::kTableHitNone;
    // Seen edge on, the table projects to a line and no cell can be told from another.
    if (viewDirection.isPerpendicularTo(normal()))
        return Tarn::eInvalidInput;
    // An annotative table shows at 1/s of its own size: the pick and its apertures go back to the table's units.
    KoGePoint3d at = pick;
    if (const double s = displayScale(); s != 0.0) {
        // The offset from the table's position is scaled, not the point itself, so the position
        // stays fixed. With s = 50, a pick 2 units away is measured at 100, and an aperture of 0.1
        // becomes 5.
        at = tablePosition() + (pick - tablePosition()) * s;
        xTolerance *= s;
        yTolerance *= s;
    }
    ViewFrame frame;
    frame.toPlane = KoGeMatrix3d::worldToPlane(-viewDirection);
    const KoGePoint3d p = frame.project(at);
    const bool indicators = hasState(KoDbTable::kIndicatorsDrawn);
    const double iw = indicators ? indicatorWidth : 0.0;
    const double ih = indicators ? indicatorHeight : 0.0;
    const KoGePoint3d zero = frame.project(KoGePoint3d());
    // Subtracting the projected zero point leaves a pure direction, free of any shift the plane
    // transform adds.
    frame.x = frame.project(KoGePoint3d() + mDirection) - zero;
    frame.y = frame.project(KoGePoint3d() + rowAxis()) - zero;
    frame.sx = frame.x.length();
    frame.sy = frame.y.length();
    // An axis pointing along the view direction has no length in the plane, and the normalisation
    // below would divide by zero.
    if (frame.sx == 0.0 || frame.sy == 0.0)
        return Tarn::eInvalidInput;
    frame.x /= frame.sx;
    frame.y /= frame.sy;
    const double W = tableWidth();
    const std::int32_t fragmentCount = std::max<std::int32_t>(1, static_cast<std::int32_t>(fragments.size()));
    const std::int32_t first = onlyFragment >= 0 ? onlyFragment : 0;
    const std::int32_t last = onlyFragment >= 0 ? onlyFragment : fragmentCount - 1;
    bool haveOutside = false;
    KoTableItem outside;
    for (std::int32_t f = first; f <= last; ++f) {
        const KoGePoint3d origin = frame.project(fragmentOrigin(f) - mDirection * iw - rowAxis() * ih);
        const std::vector<std::int32_t> drawn = fragmentRows(f);
        double H = 0.0;
        for (std::int32_t row : drawn)
            H += mContent->rowHeight(row);
        double u = 0.0;
        double v = 0.0;
        frame.measure(origin, p, u, v);
        const bool out = u < -xTolerance || u > W * frame.sx + iw + xTolerance || v < -yTolerance ||
                         v > H * frame.sy + ih + yTolerance;
        // A pick that misses this fragment may still lie in a later one, so the search goes on.
        if (out && (options & 1) == 0)
            continue;
        std::int32_t column = 0;
        if (u < 0.0) {
            column = 0;
        } else if (u < iw) {
            hit |= KoDb::kTableHitRowIndicator;
        } else if (u > W * frame.sx + iw) {
            column = columns() - 1;
        } else {
            // Walks the right edges until one reaches the pick. Seen face on, without indicators
            // and with columns 10 and 20 wide, u = 17 passes the edge at 10 and stops at 30,
            // giving column 1. A pick exactly on an edge goes to the column on its left.
            double right = iw;
            for (std::int32_t c = 0; c < columns(); ++c) {
                right += mContent->columnWidth(c) * frame.sx;
                if (right >= u) {
                    column = c;
                    break;
                }
            }
        }
        // Rows are searched in the drawn list, not by plain index, because a fragment with
        // repeated labels shows rows that don't follow each other in the table.
        std::int32_t row = drawn.empty() ? 0 : drawn.front();
        if (v < 0.0) {
            row = topLabelRows() > 0 ? 0 : row;
        } else if (v < ih) {
            hit |= KoDb::kTableHitColumnIndicator;
            row = f == 0 ? 0 : row;
        } else if (v > H * frame.sy + ih) {
            row = bottomLabelRows() > 0 ? rows() - 1 : (drawn.empty() ? 0 : drawn.back());
        } else {
            double lower = ih;
            for (std::int32_t r : drawn) {
                lower += mContent->rowHeight(r) * frame.sy;
                if (lower >= v) {
                    row = r;
                    break;
                }
            }
        }
        if (options & 2) {
            // The comparisons are strict, so a zero aperture never strikes a line.
            bool struck = std::fabs(iw - u) < xTolerance || std::fabs(ih - v) < yTolerance;
            double right = iw;
            for (std::int32_t c = 0; c < columns() && !struck; ++c) {
                right += mContent->columnWidth(c) * frame.sx;
                // Inside a merged range there is no line to hit, so a column edge counts only
                // where the range ends. If columns 1-2 are merged in this row, the edge after
                // column 1 is ignored and the one after column 2 counts.
                if (std::fabs(right - u) < xTolerance &&
                    (!mContent->isMerged(row, c) || mContent->getMergeRange(row, c).rightColumn == c))
                    struck = true;
            }
            double lower = ih;
            for (std::int32_t r : drawn) {
                if (struck)
                    break;
                lower += mContent->rowHeight(r) * frame.sy;
                if (std::fabs(lower - v) < yTolerance &&
                    (!mContent->isMerged(r, column) || mContent->getMergeRange(r, column).bottomRow == r))
                    struck = true;
            }
            if (struck) {
                // The item stays reset on this path; callers learn what was struck from hit and
                // from the status.
                hit |= KoDb::kTableHitGridLine;
                return Tarn::eWrongCellType;
            }
        }
        // A cell pick is moved to the origin of its merged range, so each spot in a merged range
        // reports the same cell. Picks on an indicator keep the row or column they point at, which
        // pickSubRegion needs to select that line.
        if (hit == KoDb::kTableHitNone) {
            const KoCell origin2 = mergeOrigin(row, column);
            row = origin2.row;
            column = origin2.column;
            hit = KoDb::kTableHitCell;
        }
        if (out) {
            // An outside result is only a fallback: if another fragment really contains the pick,
            // that one wins.
            outside = KoTableItem{row, column, -1, f};
            haveOutside = true;
            continue;
        }
        item = KoTableItem{row, column, -1, f};
        if (options & 4)
            item.contentIndex = pickContent(frame.toPlane, p, frame.x, frame.y, frame.sx, frame.sy, row, column, f);
        break;
    }
    // The row is still negative when no fragment contained the pick.
    if (item.row < 0) {
        if (!haveOutside)
            return Tarn::eOutOfRange;
        item = outside;
    }
    if (paths)
        return appendSelectionPaths(KoCellRange{item.row, item.column, item.row, item.column}, item.fragmentIndex,
                                    *paths);
    return Tarn::eOk;
}

// Tells which of several contents in a cell was picked. The pick must already be projected, and x
// and y must be the unit axes of the same plane, since only the cell corner is projected here.
std::int32_t KoDbImpTable::pickContent(const KoGeMatrix3d& toPlane, const KoGePoint3d& pick, const KoGeVector3d& x,
                                       const KoGeVector3d& y, double sx, double sy, std::int32_t row,
                                       std::int32_t column, std::int32_t fragment)
{
    // With one content or none there is nothing to choose, so the layout isn't needed.
    if (mContent->numContents(row, column) < 2)
        return 0;
    // Content offsets are measured downwards from the cell corner. Where the row axis runs the
    // other way, y is turned round so that v grows in the same direction as the offsets.
    ViewFrame frame{toPlane, x, downAxis().dotProduct(rowAxis()) < 0 ? -y : y, sx, sy};
    double u = 0.0;
    double v = 0.0;
    frame.measure(frame.project(cellCorner(row, column, fragment)), pick, u, v);
    const KoTableCellLayout& layout = cellLayout(row, column);
    std::int32_t xCandidate = -1;
    std::int32_t yCandidate = -1;
    for (std::size_t i = 0; i < layout.contents.size(); ++i) {
        const KoTableContentLayout& c = layout.contents[i];
        const double x0 = c.boxOffset.dotProduct(mDirection) * sx;
        const double y0 = c.boxOffset.dotProduct(downAxis()) * sy;
        const bool inX = u >= x0 && u <= x0 + c.extentWidth * sx;
        const bool inY = v >= y0 && v <= y0 + c.extentHeight * sy;
        if (inX && inY)
            return static_cast<std::int32_t>(i);
        // When no box holds the pick, the last content that lines up with it in one direction is
        // taken. Setting one candidate clears the other, so at most one is left at the end; if
        // neither was set, the result is -1.
        if (inX) {
            xCandidate = static_cast<std::int32_t>(i);
            yCandidate = -1;
        } else if (inY) {
            yCandidate = static_cast<std::int32_t>(i);
            xCandidate = -1;
        }
    }
    return xCandidate >= 0 ? xCandidate : yCandidate;
}

// Builds one path per grid line around the range, the table's id first and the line's id after it.
// Paths are appended, so entries already in the array stay; a caller wanting a fresh list empties
// it first.
Tarn::ErrorStatus KoDbImpTable::appendSelectionPaths(const KoCellRange& range, std::int32_t fragment,
                                                     KoArray<KoDbFullSubentPath>& paths) const
{
    if (!table()->database())
        return Tarn::eNotInDatabase;
    KoArray<KoDbObjectId> lines;
    if (const Tarn::ErrorStatus status = entitiesInCellRange(range, fragment, lines, KoTableEntityPool::kLine);
        status != Tarn::eOk)
        return status;
    for (int i = 0; i < lines.length(); ++i) {
        KoArray<KoDbObjectId> ids;
        ids.append(table()->objectId());
        ids.append(lines.at(i));
        paths.append(KoDbFullSubentPath(ids, KoDbSubentId()));
    }
    return Tarn::eOk;
}

bool KoDbTable::hitTest(const KoGePoint3d& point, const KoGeVector3d& viewDirection, double xAperture, double yAperture,
                        std::int32_t& row, std::int32_t& column)
{
    KoTableItem item;
    std::uint32_t hit = 0;
    // Options 0 means picks outside and grid lines get no special treatment, and row and column
    // are written only on a hit.
    if (tableImp()->pickCell(point, viewDirection, xAperture, yAperture, 0, -1, item, hit, nullptr) != Tarn::eOk)
        return false;
    row = item.row;
    column = item.column;
    return true;
}

bool KoDbTable::hitTest(const KoGePoint3d& point, const KoGeVector3d& viewDirection, double xAperture, double yAperture,
                        std::int32_t& row, std::int32_t& column, std::int32_t& content, KoDb::TableHitItem& item)
{
    KoTableItem found;
    const bool hit = kodbTableHitTest(this, point, viewDirection, xAperture, yAperture, found, item);
    // Unlike the shorter overload, this one writes its results on a miss too, so callers must look
    // at the return value first.
    row = found.row;
    column = found.column;
    content = found.contentIndex;
    return hit;
}

KoCell kodbGetNextCell(const KoDbTable* table, const KoCell& cell, std::int32_t fragment, std::int32_t& nextFragment,
                       std::uint32_t options)
{
    if (!table || !table->tableImp())
        return KoCell{};
    std::int32_t found = fragment;
    const KoCell next = table->tableImp()->nextCell(cell, found, options);
    // The caller's fragment is left alone when there is no next cell.
    if (next.isValid())
        nextFragment = found;
    return next;
}

bool kodbTableHitTest(const KoDbTable* table, const KoGePoint3d& point, const KoGeVector3d& viewDirection,
                      double xAperture, double yAperture, KoTableItem& item, KoDb::TableHitItem& hit)
{
    hit = KoDb::kTableHitNone;
    if (!table || !table->tableImp())
        return false;
    std::uint32_t bits = 0;
    // Option 6 combines the grid line test with the content search. On a struck line the function
    // returns false, yet hit still names the line.
    const Tarn::ErrorStatus status =
        table->tableImp()->pickCell(point, viewDirection, xAperture, yAperture, 6, -1, item, bits, nullptr);
    hit = static_cast<KoDb::TableHitItem>(bits);
    return status == Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::select(const KoGePoint3d& point, const KoGeVector3d& viewDirection, const KoGeVector3d&,
                                    double xAperture, double yAperture, bool allowOutside, bool inPickFirst,
                                    std::int32_t& row, std::int32_t& column, KoArray<KoDbFullSubentPath>* paths)
{
    KoTableItem item;
    std::uint32_t hit = 0;
    // Grid lines are tested only outside pick-first use; with inPickFirst a pick near a line goes
    // to the cell.
    const std::uint32_t options = (allowOutside ? 1u : 0u) | (inPickFirst ? 0u : 2u);
    const Tarn::ErrorStatus status =
        tableImp()->pickCell(point, viewDirection, xAperture, yAperture, options, -1, item, hit, paths);
    row = item.row;
    column = item.column;
    return status;
}

// Turns two picks into a cell range within the fragment of the first pick. It only reports the
// range: the stored sub-selection is read for includeCurrent but not changed.
Tarn::ErrorStatus KoDbImpTable::pickSubRegion(const KoGePoint3d& first, const KoGePoint3d& second,
                                              const KoGeVector3d& viewDirection, double xAperture, double yAperture,
                                              bool includeCurrent, bool inPickFirst, KoCellRange& range,
                                              std::int32_t& fragment, KoArray<KoDbFullSubentPath>* paths)
{
    range = KoCellRange{};
    fragment = -1;
    KoTableItem a;
    std::uint32_t hitA = 0;
    Tarn::ErrorStatus status =
        pickCell(first, viewDirection, xAperture, yAperture, inPickFirst ? 0u : 2u, -1, a, hitA, nullptr);
    // A struck grid line is passed on as it is, so the caller can tell it from a miss; other
    // failures become eOutOfRange.
    if (status == Tarn::eWrongCellType)
        return status;
    if (status != Tarn::eOk)
        return Tarn::eOutOfRange;
    KoTableItem b = a;
    std::uint32_t hitB = 0;
    KoCellRange picked{a.row, a.column, a.row, a.column};
    if (!first.isEqualTo(second)) {
        // The second pick is tied to the first one's fragment and may lie outside it, so a drag
        // that overshoots the table ends at its edge cells.
        if (pickCell(second, viewDirection, 0.0, 0.0, 1, a.fragmentIndex, b, hitB, nullptr) != Tarn::eOk)
            return Tarn::eOutOfRange;
        // The corners are sorted so that dragging up or left works too: picks at row 4, column 3
        // and row 2, column 1 give rows 2-4, columns 1-3.
        picked = KoCellRanges::orderCorners(KoCellRange{a.row, a.column, b.row, b.column});
        if (fragments.size() > 1 && topLabelRows() + bottomLabelRows() > 0)
            for (const KoCellRange& rows : fragmentRowRanges(a.fragmentIndex))
                if (rows.topRow <= a.row && a.row <= rows.bottomRow) {
                    // Keeps the range in the block of rows where the drag began. With labels in
                    // rows 0-1 and own rows 5-8, a drag from row 6 up to row 0 gives 0-6 and is
                    // cut to 5-6, leaving out rows 2-4, which this fragment doesn't show.
                    picked.topRow = std::max(picked.topRow, rows.topRow);
                    picked.bottomRow = std::min(picked.bottomRow, rows.bottomRow);
                }
    }
    // Both bits in one pick mean the corner where the indicator strips meet. The picks are tested
    // separately, so one in the row strip and one in the column strip don't count as a corner.
    constexpr std::uint32_t kCorner = KoDb::kTableHitRowIndicator | KoDb::kTableHitColumnIndicator;
    if ((hitA & kCorner) == kCorner || (hitB & kCorner) == kCorner) {
        const std::vector<KoCellRange> ranges = fragmentRowRanges(a.fragmentIndex);
        if (!ranges.empty()) {
            const bool firstFragment = a.fragmentIndex == 0 || ranges.size() == 1;
            const bool lastFragment = static_cast<std::size_t>(a.fragmentIndex) + 1 == fragments.size();
            const KoCellRange& rows = firstFragment ? ranges.front() : lastFragment ? ranges.back() : ranges[1];
            picked = KoCellRange{rows.topRow, 0, rows.bottomRow, columns() - 1};
        }
    } else {
        // Only the columns are replaced here, so dragging along the row strip from row 3 to row 5
        // selects three whole rows.
        if ((hitA | hitB) & KoDb::kTableHitRowIndicator)
            lineSpan(true, picked.topRow, a.fragmentIndex, picked.leftColumn, picked.rightColumn);
        if ((hitA | hitB) & KoDb::kTableHitColumnIndicator)
            lineSpan(false, picked.leftColumn, a.fragmentIndex, picked.topRow, picked.bottomRow);
    }
    // The union is the box around both ranges: a stored cell at row 1, column 1 and a picked one
    // at row 3, column 3 give nine cells.
    if (includeCurrent && KoCellRanges::isValid(subSelection)) {
        picked.topRow = std::min(picked.topRow, subSelection.topRow);
        picked.leftColumn = std::min(picked.leftColumn, subSelection.leftColumn);
        picked.bottomRow = std::max(picked.bottomRow, subSelection.bottomRow);
        picked.rightColumn = std::max(picked.rightColumn, subSelection.rightColumn);
    }
    range = growOverMerges(*this, picked);
    fragment = a.fragmentIndex;
    if (paths)
        status = appendSelectionPaths(range, fragment, *paths);
    return status == Tarn::eOk ? Tarn::eOk : status;
}

Tarn::ErrorStatus KoDbTable::selectSubRegion(const KoGePoint3d& first, const KoGePoint3d& second,
                                             const KoGeVector3d& viewDirection, const KoGeVector3d&, double xAperture,
                                             double yAperture, KoDb::SelectType, bool includeCurrentSelection,
                                             bool inPickFirst, std::int32_t& minRow, std::int32_t& maxRow,
                                             std::int32_t& minColumn, std::int32_t& maxColumn,
                                             KoArray<KoDbFullSubentPath>* paths)
{
    KoCellRange range;
    std::int32_t fragment = -1;
    const Tarn::ErrorStatus status =
        tableImp()->pickSubRegion(first, second, viewDirection, xAperture, yAperture, includeCurrentSelection,
                                  inPickFirst, range, fragment, paths);
    // On failure these are the bounds of a reset or partly finished pick, so the status must be
    // checked before they are used.
    minRow = range.topRow;
    maxRow = range.bottomRow;
    minColumn = range.leftColumn;
    maxColumn = range.rightColumn;
    return status;
}

Tarn::ErrorStatus kodbSelectSubRegion(KoDbTable* table, const KoGePoint3d& first, const KoGePoint3d& second,
                                      const KoGeVector3d& viewDirection, const KoGeVector3d&, double xAperture,
                                      double yAperture, KoDb::SelectType, bool includeCurrentSelection,
                                      bool inPickFirst, KoCellRange& range, std::int32_t& fragment,
                                      KoArray<KoDbFullSubentPath>* paths)
{
    if (!table || !table->tableImp())
        return Tarn::eInvalidInput;
    return table->tableImp()->pickSubRegion(first, second, viewDirection, xAperture, yAperture, includeCurrentSelection,
                                            inPickFirst, range, fragment, paths);
}

bool KoDbTable::reselectSubRegion(KoArray<KoDbFullSubentPath>& paths)
{
    paths.setLogicalLength(0);
    const KoDbImpTable& t = *tableImp();
    // The result is true even if no path was added, so callers have to look at the array to see
    // whether anything is selected.
    if (KoCellRanges::isValid(t.subSelection))
        (void)t.appendSelectionPaths(t.subSelection, t.subSelectionFragment, paths);
    return true;
}

// The next cell in a direction, over merged ranges and past the cells the options skip.
KoCell KoDbImpTable::nextCell(const KoCell& from, std::int32_t& fragment, std::uint32_t options) const
{
    if (!isInTable(from.row, from.column))
        return KoCell{};
    if (fragment < 0)
        fragment = fragments.empty() ? 0 : fragmentOfRow(from.row);
    if (!fragments.empty() && static_cast<std::size_t>(fragment) >= fragments.size())
        return KoCell{};
    // The low four bits give the direction: 1 right, 2 left, 4 down, 8 up, with right as the
    // default. Bits 16 and 32 skip cells whose content or format can't be edited, and 64 skips
    // block cells.
    std::uint32_t direction = options & 15u;
    if (direction == 0)
        direction = 1;
    // In a table that flows upwards the next row is drawn higher, so down and up change places: 4
    // ^ 12 is 8 and 8 ^ 12 is 4.
    if (flowsUp() && (direction & 12u))
        direction ^= 12u;
    const std::int32_t top = topLabelRows();
    const std::int32_t bottom = bottomLabelRows();
    // Label rows repeated in a fragment are walked on their own. Leaving them would lead to rows
    // that may be shown in another fragment, so the walk ends there instead.
    const bool inTopLabels = fragment > 0 && from.row < top;
    const bool inBottomLabels =
        static_cast<std::size_t>(fragment) + 1 < fragments.size() && from.row >= rows() - bottom;
    KoCell at = from;
    // Bounded by the number of cells: every step moves on.
    for (std::int32_t guard = 0; guard <= rows() * columns(); ++guard) {
        const KoCellRange span = cellSpan(at.row, at.column);
        const std::int32_t rowSpan = span.bottomRow - span.topRow + 1;
        const std::int32_t columnSpan = span.rightColumn - span.leftColumn + 1;
        KoCell next = at;
        if (direction & 1u) {
            // Steps past the whole merged range, then wraps to the next row. In a four-column
            // table, a cell merged over columns 2-3 gives 2 + 2 = 4, so the walk continues at
            // column 0 below it.
            next.column = span.leftColumn + columnSpan;
            if (next.column >= columns()) {
                next.column = 0;
                next.row = at.row + rowSpan;
                if (next.row >= rows())
                    return KoCell{};
            }
        } else if (direction & 2u) {
            next.column = at.column - 1;
            if (next.column < 0) {
                next.column = columns() - 1;
                next.row = at.row - 1;
                if (next.row < 0)
                    return KoCell{};
            }
        } else if (direction & 4u) {
            next.row = span.topRow + rowSpan;
            if (next.row >= rows())
                return KoCell{};
        } else {
            next.row = at.row - 1;
            if (next.row < 0)
                return KoCell{};
        }
        // A step may land in the middle of a merged range; its origin stands for the whole range.
        next = mergeOrigin(next.row, next.column);
        if ((direction & 3u) && next.row != at.row && next.column == at.column - 1)
            return KoCell{};
        if ((inTopLabels && next.row >= top) || (inBottomLabels && next.row < rows() - bottom))
            return KoCell{};
        // The position moves before the skip test, so a skipped cell becomes the start of the next
        // step.
        at = next;
        const bool skip = ((options & 16u) && !mContent->isContentEditable(at.row, at.column)) ||
                          ((options & 32u) && !mContent->isFormatEditable(at.row, at.column)) ||
                          ((options & 64u) && isBlockCell(at.row, at.column));
        if (skip)
            continue;
        // In repeated labels the caller's fragment is kept, because the row number alone can't
        // tell which repetition is meant.
        if (!inTopLabels && !inBottomLabels && !fragments.empty())
            fragment = fragmentOfRow(at.row);
        return at;
    }
    return KoCell{};
}

Tarn::ErrorStatus KoDbTable::select_next_cell(std::int32_t direction, std::int32_t& row, std::int32_t& column,
                                              KoArray<KoDbFullSubentPath>* paths, bool textCellsOnly)
{
    const KoDbImpTable& t = *tableImp();
    // Translates the direction codes to nextCell's bits: 3 is left, 4 down, 5 up, and other values
    // mean right.
    std::uint32_t options = direction == 3 ? 2u : direction == 4 ? 4u : direction == 5 ? 8u : 1u;
    if (textCellsOnly)
        options |= 64u;
    std::int32_t fragment = -1;
    const KoCell next = t.nextCell(KoCell{row, column}, fragment, options);
    if (next.row < 0)
        return Tarn::eInvalidInput;
    // Row and column move before the paths are built, so they hold the new cell even if building
    // the paths fails.
    row = next.row;
    column = next.column;
    if (paths)
        return t.appendSelectionPaths(KoCellRange{row, column, row, column}, fragment, *paths);
    return Tarn::eOk;
}

// Measures a range as distances along the column and row axes from its fragment's origin, and on
// request adds the corner points. The four distances are zeroed first, so invalid input yields an
// empty outline.
Tarn::ErrorStatus KoDbImpTable::rangeOutline(const KoCellRange& range, std::int32_t fragment, double& x0, double& x1,
                                             double& y0, double& y1, KoGePoint3dArray* points) const
{
    x0 = x1 = y0 = y1 = 0.0;
    if (!KoCellRanges::isCellRange(range) || range.bottomRow >= rows() || range.rightColumn >= columns())
        return Tarn::eInvalidInput;
    // A row that belongs to no fragment falls back to fragment 0.
    const std::int32_t f = fragment < 0 ? std::max(0, fragmentOfRow(range.topRow)) : fragment;
    const KoGePoint3d origin = fragmentOrigin(f);
    const KoGeVector3d x = columnAxis();
    const KoGeVector3d y = rowAxis();
    const KoGePoint3d start = rowStart(range.topRow, range.leftColumn, f);
    x0 = (start - origin).dotProduct(x);
    y0 = (start - origin).dotProduct(y);
    x1 = x0;
    // The right edge is the left edge plus the widths covered: starting at 10 with columns 20 and
    // 30 wide, x1 is 60.
    for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column)
        x1 += mContent->columnWidth(column);
    y1 = y0 + rowRangeHeight(range.topRow, range.bottomRow);
    if (!points)
        return Tarn::eOk;
    // Four corners or none.
    kodb::WholeAppend corners(*points);
    (void)corners.addAll(
        {origin + x * x0 + y * y0, origin + x * x1 + y * y0, origin + x * x1 + y * y1, origin + x * x0 + y * y1});
    return corners.status();
}

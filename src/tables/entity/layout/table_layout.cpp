// Layout of a table: every cell's contents measured through the table's own MText, rows and columns raised until
// the contents fit, the extra size of merged cells spread over what they span, and every content placed inside its
// cell. The results stay in each cell's layout record, so that a regeneration measures only what changed.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/field.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>

#include "fields/objects/field_imp.h"
#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/data/table_data/table_records.h"
#include "tables/entity/table_imp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// cellLayout() is the gate to a cell's record: when the state bits call for it, it runs
// measureCell(), placeLines() and placeContents() in that order, each building on what the one
// before left in the record. layoutTable() drives it over the whole table, first for column widths
// and then for row heights, because the height of a wrapped text follows from its width. A change
// of size makes records stale, so the fitting methods invalidate the cells they touch and refresh
// them at once. The minimum sizes and kodbGetContentExtents() read the same records. Places inside
// a cell are reckoned in its own axes, x along the columns and y downwards, and stored as vectors.
constexpr double kPi = std::numbers::pi;
constexpr double kAngleTolerance = 1e-6;
// Growth below this counts as rounding noise: fitColumnWidth() and fitRowHeight() then leave the
// size and the records as they are, which saves measuring the whole column or row again.
constexpr double kSizeTolerance = 1e-6;

bool near(double a, double b)
{
    return std::fabs(a - b) <= kAngleTolerance;
}

// Values and fields are both measured through the MText; blocks go through blockContentExtents()
// instead.
bool isText(KoDb::CellContentType type)
{
    return type == KoDb::kCellContentTypeValue || type == KoDb::kCellContentTypeField;
}

// A null id and a style that cannot be opened both count as not vertical.
bool textStyleIsVertical(const KoDbObjectId& id)
{
    if (id.isNull())
        return false;
    KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
    return style.status() == Tarn::eOk && style->isVertical();
}

// A point inside a cell: x along the column axis, y down the cell.
struct Local
{
    double x = 0.0;
    double y = 0.0;
};

Local operator+(Local a, Local b)
{
    return {a.x + b.x, a.y + b.y};
}

Local operator-(Local a, Local b)
{
    return {a.x - b.x, a.y - b.y};
}

Local midpoint(Local a, Local b)
{
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

// The point of a rectangle that an MText attachment names.
Local alignmentPoint(Local corner, double width, double height, std::int32_t alignment)
{
    if (alignment < 1 || alignment > 9)
        alignment = 1;
    // The nine attachments run row by row: 6 gives column 5 % 3 = 2 and row 5 / 3 = 1, which is
    // the right edge at half height. A number outside 1 to 9 has become 1 above, the upper left
    // corner.
    const std::int32_t column = (alignment - 1) % 3;
    const std::int32_t row = (alignment - 1) / 3;
    return {corner.x + width * column / 2.0, corner.y + height * row / 2.0};
}

// The same point of four corners listed upper left, upper right, lower right, lower left.
Local anchorOf(const Local c[4], std::int32_t alignment)
{
    // Works from corners and not from a width and a height, so it holds for a turned rectangle as
    // well: the centre is the midpoint of two opposite corners at whatever angle. Numbers outside
    // 2 to 9 fall to the first corner, which agrees with alignmentPoint().
    switch (alignment) {
    case 2: return midpoint(c[0], c[1]);
    case 3: return c[1];
    case 4: return midpoint(c[0], c[3]);
    case 5: return midpoint(c[0], c[2]);
    case 6: return midpoint(c[1], c[2]);
    case 7: return c[3];
    case 8: return midpoint(c[3], c[2]);
    case 9: return c[2];
    default: return c[0];
    }
}

} // namespace

// Cell geometry.

KoGeVector3d KoDbImpTable::downAxis() const
{
    // The order of the product matters: direction (1, 0, 0) and normal (0, 0, 1) give (0, -1, 0),
    // which is down. Swapped operands would point up.
    return mDirection.crossProduct(normal()).normal();
}

// The direction in which row numbers grow. It turns round with the flow, while downAxis() stays
// the same, so rows are stacked along this one and contents inside a cell are placed along the
// other.
KoGeVector3d KoDbImpTable::rowAxis() const
{
    const KoGeVector3d down = downAxis();
    return flowsUp() ? -down : down;
}

bool KoDbImpTable::flowsUp() const
{
    return mContent->flowDirection() == KoDb::kBtoT;
}

double KoDbImpTable::tableRotation() const
{
    // The angle of the direction in the plane of the normal, measured from the plane's own x axis.
    const KoGeMatrix3d ecs = KoGeMatrix3d::planeToWorld(normal());
    KoGeVector3d local = mDirection;
    local.transformBy(ecs.inverse());
    return kodb::normalizedAngle(std::atan2(local.y, local.x));
}

double KoDbImpTable::tableWidth() const
{
    double sum = 0.0;
    for (std::int32_t column = 0; column < columns(); ++column)
        sum += mContent->columnWidth(column);
    return sum;
}

double KoDbImpTable::tableHeight() const
{
    return rowRangeHeight(0, rows() - 1);
}

// Both ends count. A bottom before the top gives 0, which is what tableHeight() gets for a table
// without rows, where the call is (0, -1).
double KoDbImpTable::rowRangeHeight(std::int32_t top, std::int32_t bottom) const
{
    double sum = 0.0;
    for (std::int32_t row = top; row <= bottom; ++row)
        sum += mContent->rowHeight(row);
    return sum;
}

// Without rows or columns the ends would come out as -1, so a default range is returned instead.
KoCellRange KoDbImpTable::fullRange() const
{
    if (rows() == 0 || columns() == 0)
        return KoCellRange{};
    return KoCellRange{0, 0, rows() - 1, columns() - 1};
}

// An unmerged cell is its own span of one, so callers can loop over a range without asking first
// whether the cell is merged.
KoCellRange KoDbImpTable::cellSpan(std::int32_t row, std::int32_t column) const
{
    if (mContent->isMerged(row, column))
        return mContent->getMergeRange(row, column);
    return KoCellRange{row, column, row, column};
}

KoCell KoDbImpTable::mergeOrigin(std::int32_t row, std::int32_t column) const
{
    const KoCellRange span = cellSpan(row, column);
    return KoCell{span.topRow, span.leftColumn};
}

// True for the cells of a merge other than its upper left one, which stands for the whole range.
// An unmerged cell is its own origin and gives false.
bool KoDbImpTable::isCoveredByMerge(std::int32_t row, std::int32_t column) const
{
    const KoCell origin = mergeOrigin(row, column);
    return origin.row != row || origin.column != column;
}

// Takes one edge at a time; a combination of edge bits matches no case and gives false. In a merge
// of rows 1 to 3 the top edge of row 2 lies inside, the top edge of row 1 does not.
bool KoDbImpTable::isEdgeInsideMerge(std::int32_t row, std::int32_t column, std::uint32_t edge) const
{
    if (!mContent->isMerged(row, column))
        return false;
    const KoCellRange span = mContent->getMergeRange(row, column);
    switch (edge) {
    case KoDb::kHorzTop: return row != span.topRow;
    case KoDb::kHorzBottom: return row != span.bottomRow;
    case KoDb::kVertLeft: return column != span.leftColumn;
    case KoDb::kVertRight: return column != span.rightColumn;
    default: return false;
    }
}

// A merged cell is measured over its whole span, whichever of its cells is asked for. With
// eInvalidInput the two results are not touched.
Tarn::ErrorStatus KoDbImpTable::cellSize(std::int32_t row, std::int32_t column, bool inner, double& width,
                                         double& height) const
{
    if (!isInTable(row, column))
        return Tarn::eInvalidInput;
    const KoCellRange span = cellSpan(row, column);
    width = 0.0;
    for (std::int32_t c = span.leftColumn; c <= span.rightColumn; ++c)
        width += mContent->columnWidth(c);
    height = rowRangeHeight(span.topRow, span.bottomRow);
    if (inner) {
        const double h = mContent->margin(row, column, KoDb::kCellMarginLeft);
        const double v = mContent->margin(row, column, KoDb::kCellMarginTop);
        // Margins come off only where something remains, so the inner size does not turn to zero
        // or below: with a margin of 1, a width of 10 becomes 8, but a width of 2 stays 2. The
        // left margin stands for both sides, and the top margin for top and bottom.
        if (width > 2.0 * h)
            width -= 2.0 * h;
        if (height > 2.0 * v)
            height -= 2.0 * v;
    }
    return Tarn::eOk;
}

KoGePoint3d KoDbImpTable::tablePosition() const
{
    return worldPosition();
}

// Rows are stepped in the order in which the fragment lists them, not by row number. A negative
// fragment means the one that holds the row. A row that the fragment does not list gives the point
// past its last row, because the loop then never breaks off.
KoGePoint3d KoDbImpTable::rowStart(std::int32_t row, std::int32_t column, std::int32_t fragment) const
{
    if (fragment < 0)
        fragment = fragmentOfRow(row);
    KoGePoint3d point = fragmentOrigin(fragment);
    for (std::int32_t c = 0; c < column && c < columns(); ++c)
        point += mDirection * mContent->columnWidth(c);
    const KoGeVector3d axis = rowAxis();
    for (std::int32_t drawn : fragmentRows(fragment)) {
        if (drawn == row)
            break;
        point += axis * mContent->rowHeight(drawn);
    }
    return point;
}

// rowStart() gives the edge where a row begins along the flow. In a table that flows up this is
// the lower edge, so the height of the cell, or of its merge, is added to reach the upper corner.
KoGePoint3d KoDbImpTable::cellCorner(std::int32_t row, std::int32_t column, std::int32_t fragment) const
{
    KoGePoint3d corner = rowStart(row, column, fragment);
    if (flowsUp()) {
        double width = 0.0;
        double height = 0.0;
        (void)cellSize(row, column, false, width, height);
        corner += rowAxis() * height;
    }
    return corner;
}

// Reading direction.

bool KoDbImpTable::readsHorizontally(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    if (!isText(mContent->contentType(row, column, content)))
        return false;
    const double r = kodb::normalizedAngle(mContent->rotation(row, column, content));
    // A full turn is tested beside 0, because an angle a hair below 0 may be normalized to just
    // under 2 pi and is still flat.
    const bool flat = near(r, 0.0) || near(r, kPi) || near(r, 2.0 * kPi);
    const bool vertical = textStyleIsVertical(mContent->textStyle(row, column, content));
    // A vertical text style turns the answer round: at rotation 0 such a text does not read
    // horizontally, and readsVertically() says yes to it.
    return vertical ? !flat : flat;
}

bool KoDbImpTable::readsVertically(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    if (!isText(mContent->contentType(row, column, content)))
        return false;
    const double r = kodb::normalizedAngle(mContent->rotation(row, column, content));
    const bool upright = near(r, kPi / 2.0) || near(r, 3.0 * kPi / 2.0);
    const bool vertical = textStyleIsVertical(mContent->textStyle(row, column, content));
    return vertical ? !upright : upright;
}

// Invalidation.

void KoDbImpTable::invalidateCell(std::int32_t row, std::int32_t column, std::uint32_t mask)
{
    if (KoTableCell* record = cell(row, column))
        (void)record->setLayoutState(mask, true);
}

void KoDbImpTable::invalidateRange(const KoCellRange& range, std::uint32_t mask)
{
    if (!KoCellRanges::isCellRange(range))
        return;
    for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row)
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column)
            invalidateCell(row, column, mask);
}

void KoDbImpTable::markAllCellsChanged()
{
    // Bit 1 stands for measured and bit 2 for placed, as set by measureCell() and cellLayout(); 7
    // includes both, so a cell marked here starts again from the measuring.
    invalidateRange(fullRange(), 7);
}

// The records.

namespace {

// Keeps a cell's record out of reach of the change marks that measuring itself causes (a scale stored for an
// auto-scaled block).
class LayoutLock
{
public:
    // The former lock state is remembered and put back by the destructor, so a lock inside another
    // does not open the outer one. The cell must not be null and has to outlive the lock.
    explicit LayoutLock(KoTableCell* cell) : mCell(cell), mWas(cell->lockLayout(true)) {}
    ~LayoutLock() { (void)mCell->lockLayout(mWas); }
    LayoutLock(const LayoutLock&) = delete;
    LayoutLock& operator=(const LayoutLock&) = delete;

private:
    KoTableCell* mCell;
    bool mWas;
};

} // namespace

// Brings a cell's record up to date before handing it out, so code that needs extents or positions
// goes through here. The reference is to the cell's own record, and a later call for the same cell
// may change what it shows.
KoTableCellLayout& KoDbImpTable::cellLayout(std::int32_t row, std::int32_t column)
{
    KoTableCell* record = cell(row, column);
    if (!record) {
        // Thread rule: written only here, to give readers of a missing cell an empty record; never read back.
        thread_local KoTableCellLayout empty;
        // Emptied on each call, so that nothing a caller wrote into it reaches the next one. The
        // next call for a missing cell on the same thread empties it again.
        empty = KoTableCellLayout{};
        return empty;
    }
    const std::size_t count = static_cast<std::size_t>(std::max(0, mContent->numContents(row, column)));
    const bool had = record->hasLayout();
    KoTableCellLayout& layout = record->makeLayout();
    if (had && layout.state != 0 && layout.contents.size() >= count)
        return layout;
    // Fewer content records than contents leaves some contents without figures. A new content also
    // changes the room of the others, so all the steps are undone, not just the missing ones made
    // up.
    if (had && layout.contents.size() < count)
        kodb::tabledata::clearLayoutState(layout, 7);
    LayoutLock lock(record);
    if ((layout.state & 1) == 0) {
        (void)measureCell(row, column, layout);
        placeLines(row, column, layout);
        placeContents(row, column, layout);
        layout.state |= 2;
    } else if ((layout.state & 2) == 0) {
        placeLines(row, column, layout);
        placeContents(row, column, layout);
        layout.state |= 2;
    }
    if (layout.contents.size() > count)
        layout.contents.resize(count);
    return layout;
}

void KoDbImpTable::refreshCell(std::int32_t row, std::int32_t column)
{
    (void)cellLayout(row, column);
}

void KoDbImpTable::refreshRange(const KoCellRange& range)
{
    if (!KoCellRanges::isCellRange(range))
        return;
    for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row)
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column)
            refreshCell(row, column);
}

// Measuring.

Tarn::ErrorStatus KoDbImpTable::measureContent(std::int32_t row, std::int32_t column, std::int32_t content,
                                               double width, KoTableContentLayout& record)
{
    const KoDb::CellContentType type = mContent->contentType(row, column, content);
    const double rotation = mContent->rotation(row, column, content);
    if (type == KoDb::kCellContentTypeBlock) {
        double w = 0.0;
        double h = 0.0;
        if (blockContentExtents(row, column, content, mContent->scale(row, column, content), rotation, nullptr, w, h)) {
            // The extents come from a probe that is already scaled and rotated, so the box and the
            // room it takes in the cell are the same.
            record.textBoxWidth = record.extentWidth = w;
            record.textBoxHeight = record.extentHeight = h;
        }
        return Tarn::eOk;
    }
    if (!isText(type))
        return Tarn::eInvalidInput;

    // One MText serves one content after another, so the properties that bear on its size are set
    // afresh each time. Whatever is left out here would carry over from the content measured
    // before.
    KoDbMText& m = *measurer;
    m.setDatabaseDefaults(drawing());
    if (const KoDbObjectId style = mContent->textStyle(row, column, content); style.isValid())
        (void)m.setTextStyle(style);
    const KoString text = mContent->getText(row, column, content);
    (void)m.setContents(text.kwszPtr());
    // A field content is measured by its field, which the measurer only borrows.
    bool borrowed = false;
    if (type == KoDb::kCellContentTypeField) {
        KoDbField* field = nullptr;
        if (mContent->getField(row, column, content, field, KoDb::kForWrite) == Tarn::eOk && field) {
            KoDbObjectId shown;
            borrowed = m.setField(u"TEXT", field, shown) == Tarn::eOk;
            // Only a field with an object id is closed; one without an id does not live in a
            // database.
            if (field->objectId().isValid())
                (void)field->close();
        }
    }
    (void)m.setWidth(width > 0.0 ? width : 0.0);
    (void)m.setTextHeight(mContent->textHeight(row, column, content));
    (void)m.setLineWeight(KoDb::kLnWtByLayer);
    (void)m.setNormal(normal());
    (void)m.setDirection(KoGeVector3d(mDirection).rotateBy(rotation, normal()));
    (void)m.setAttachment(KoDbMText::kTopLeft);
    (void)m.setUseWordBreak(true);
    // The size is read while the field is still attached, since the field supplies the text. It is
    // taken back right afterwards, before the measurer is used for another content.
    double measuredWidth = m.actualWidth();
    const double measuredHeight = m.actualHeight();
    if (borrowed)
        (void)kodb::fields::takeBackField(m, u"TEXT", KoDbObjectId::kNull);
    // A little slack is added, but no more than the wrap width allows: at a width of 4, a measured
    // 2.5 becomes 2.6 and 3.95 becomes 4. A width of 0 stays 0, so an empty text takes no room.
    if (measuredWidth != 0.0)
        measuredWidth = std::min(measuredWidth + 0.1, width);

    if (readsHorizontally(row, column, content)) {
        record.textBoxWidth = record.extentWidth = measuredWidth;
        record.textBoxHeight = record.extentHeight = measuredHeight;
    } else if (readsVertically(row, column, content)) {
        // The line of text runs along the height of the cell, so the two figures change places:
        // measured 4 wide and 1 high, it takes 1 in width and 4 in height.
        record.textBoxWidth = record.extentWidth = measuredHeight;
        record.textBoxHeight = record.extentHeight = measuredWidth;
    } else {
        record.textBoxWidth = measuredWidth;
        record.textBoxHeight = measuredHeight;
        // The upright rectangle around the turned box. The absolute values make it hold in all
        // quadrants: a text 4 by 1 turned by 30 degrees needs about 4 * 0.866 + 1 * 0.5 = 3.96 in
        // width and 4 * 0.5 + 1 * 0.866 = 2.87 in height.
        const double c = std::fabs(std::cos(rotation));
        const double s = std::fabs(std::sin(rotation));
        record.extentWidth = measuredWidth * c + measuredHeight * s;
        record.extentHeight = measuredWidth * s + measuredHeight * c;
    }
    return Tarn::eOk;
}

bool KoDbImpTable::blockContentExtents(std::int32_t row, std::int32_t column, std::int32_t content, double scale,
                                       double rotation, KoGePoint3d* upperLeft, double& width, double& height) const
{
    const KoDbObjectId blockId = mContent->getBlockTableRecordId(row, column, content);
    if (blockId.isNull())
        return false;
    // The probe is a local reference that is never added to a drawing; it exists just to have its
    // extents taken. When a step fails, false is returned and the results keep their old values.
    KoDbBlockReference probe;
    if (KoDbDatabase* db = drawing())
        probe.setDatabaseDefaults(db);
    if (probe.setBlockTableRecord(blockId) != Tarn::eOk)
        return false;
    // A scale of 0 counts as 1, since a block scaled to nothing would have no extents to measure.
    if (scale == 0.0)
        scale = 1.0;
    (void)probe.setScaleFactors(KoGeScale3d(scale, scale, scale));
    (void)probe.setRotation(kodb::normalizedAngle(rotation));
    KoDbExtents extents;
    if (probe.getGeomExtents(extents) != Tarn::eOk)
        return false;
    width = extents.maxPoint().x - extents.minPoint().x;
    height = extents.maxPoint().y - extents.minPoint().y;
    // The probe is not moved from its default position, so this corner is relative to the
    // insertion point. It pairs the least x with the greatest y, because y runs upwards here.
    if (upperLeft)
        *upperLeft = KoGePoint3d(extents.minPoint().x, extents.maxPoint().y, 0.0);
    return true;
}

// Finds the extents of the contents and from them the size the cell needs. The order is blocks of
// fixed scale, then auto-scaled blocks, then texts, because each group is fitted into the room
// that the earlier ones leave. The results hold for the present size of the cell; a new column
// width calls for a new measuring.
Tarn::ErrorStatus KoDbImpTable::measureCell(std::int32_t row, std::int32_t column, KoTableCellLayout& layout)
{
    const double h = mContent->margin(row, column, KoDb::kCellMarginLeft);
    const double v = mContent->margin(row, column, KoDb::kCellMarginTop);
    const double sH = mContent->margin(row, column, KoDb::kCellMarginHorzSpacing);
    const double sV = mContent->margin(row, column, KoDb::kCellMarginVertSpacing);
    const KoDb::CellContentLayout flow = mContent->contentLayout(row, column);
    const double t = mContent->textHeight(row, column, 0);
    const std::int32_t n = std::max(0, mContent->numContents(row, column));
    double W = 0.0;
    double H = 0.0;
    (void)cellSize(row, column, true, W, H);
    layout.contents.resize(static_cast<std::size_t>(n));

    // Blocks at their own scale first; texts and auto-scaled blocks take the room they leave.
    std::int32_t texts = 0;
    std::int32_t autoScaled = 0;
    // The sums start with the gaps between the contents: three contents with a spacing of 0.5
    // begin at 1.0. A single content has no gap.
    double summedWidth = n > 1 ? sH * (n - 1) : 0.0;
    double summedHeight = n > 1 ? sV * (n - 1) : 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const KoDb::CellContentType type = mContent->contentType(row, column, i);
        if (isText(type)) {
            ++texts;
        } else if (mContent->isAutoScale(row, column, i)) {
            ++autoScaled;
        } else {
            KoTableContentLayout& record = layout.contents[static_cast<std::size_t>(i)];
            (void)measureContent(row, column, i, W, record);
            summedWidth += record.extentWidth;
            summedHeight += record.extentHeight;
        }
    }
    const std::int32_t deferred = texts + autoScaled;
    // The texts of a stacked-horizontal cell share what the blocks of both kinds leave.
    double blocksWidth = summedWidth;
    for (std::int32_t i = 0; i < n; ++i) {
        if (isText(mContent->contentType(row, column, i)) || !mContent->isAutoScale(row, column, i))
            continue;
        double boxWidth = W;
        double boxHeight = H;
        if (n > 1) {
            if (flow == KoDb::kCellContentLayoutStackedVertical) {
                // The divisor cannot be 0, because the block at hand was itself counted in the
                // first loop.
                boxHeight = (H - summedHeight) / deferred;
            } else {
                // The rest of the width is shared evenly. With W = 10, one fixed block of width 3,
                // one text, one auto-scaled block and a spacing of 0.5, the sum is 4 and each of
                // the two gets (10 - 4) / 2 = 3.
                boxWidth = (W - summedWidth) / deferred;
                // In a flow layout a share narrower than two text heights is given up for the full
                // width.
                if (flow == KoDb::kCellContentLayoutFlow && boxWidth < 2.0 * t)
                    boxWidth = W;
            }
        }
        // When the others leave no room, the fitting is skipped and the block is measured at the
        // scale it already has.
        if (boxWidth > 0.0 && boxHeight > 0.0) {
            double blockWidth = 0.0;
            double blockHeight = 0.0;
            if (blockContentExtents(row, column, i, 1.0, mContent->rotation(row, column, i), nullptr, blockWidth,
                                    blockHeight)) {
                // Measured at scale 1, so each ratio is the scale that would fill the box in that
                // direction, and the smaller one fits both. A block 6 by 2 in a box 3 by 2 gives
                // 0.5 and 1, so 0.5. A side of length 0 sets a ratio of 1 instead of a division by
                // zero.
                const double byWidth = blockWidth == 0.0 ? 1.0 : boxWidth / blockWidth;
                const double byHeight = blockHeight == 0.0 ? 1.0 : boxHeight / blockHeight;
                double fit = std::min(byWidth, byHeight);
                if (fit == 0.0)
                    fit = 1.0;
                // The scale is stored in the content, which needs the table open for writing; a
                // table open just for reading is measured at its stored scale. The store has to
                // come before measureContent(), which reads the scale back from the content.
                if (table()->isWriteEnabled())
                    (void)mContent->setScale(row, column, i, fit);
            }
        }
        (void)measureContent(row, column, i, boxWidth, layout.contents[static_cast<std::size_t>(i)]);
        blocksWidth += layout.contents[static_cast<std::size_t>(i)].extentWidth;
    }

    // The width a flowing text wraps at: what is left on the line of the first text.
    double flowWidth = W;
    if (flow == KoDb::kCellContentLayoutFlow) {
        double used = 0.0;
        bool lineHasContent = false;
        for (std::int32_t i = 0; i < n; ++i) {
            // The contents before the first text decide how far along the line that text starts,
            // so the walk ends there.
            if (isText(mContent->contentType(row, column, i)))
                break;
            const double width = layout.contents[static_cast<std::size_t>(i)].extentWidth;
            if (lineHasContent && used + width + sH > W) {
                used = 0.0;
                lineHasContent = false;
            }
            used += width + sH;
            lineHasContent = true;
        }
        // With W = 10, a leading block of width 3 and a spacing of 0.5, used is 3.5 and the text
        // wraps at 6.5. If less than two text heights were left, it would wrap at the full 10. The
        // one figure serves all the flowing texts of the cell.
        flowWidth = W - used < 2.0 * t ? W : W - used;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        if (!isText(mContent->contentType(row, column, i)))
            continue;
        double wrap = W;
        // A text that reads vertically runs along the height of the cell, so it wraps at H
        // whatever the layout is.
        if (readsVertically(row, column, i))
            wrap = H;
        else if (flow == KoDb::kCellContentLayoutStackedHorizontal)
            wrap = (W - blocksWidth) / texts;
        else if (flow == KoDb::kCellContentLayoutFlow)
            wrap = flowWidth;
        // Blocks wider than the cell make the share zero or negative, so it is raised to one text
        // height. With W = 4, blocks of 5 and two texts, the share would be -0.5.
        if (n >= 2 && flow == KoDb::kCellContentLayoutStackedHorizontal && wrap < t)
            wrap = t;
        (void)measureContent(row, column, i, wrap, layout.contents[static_cast<std::size_t>(i)]);
    }

    // The lines and what they need.
    double widest = 0.0;
    double total = 0.0;
    std::int32_t lines = 0;
    double lineWidth = 0.0;
    double lineHeight = 0.0;
    bool lineOpen = false;
    for (std::int32_t i = 0; i < n; ++i) {
        const KoTableContentLayout& record = layout.contents[static_cast<std::size_t>(i)];
        lineWidth += (lineOpen ? sH : 0.0) + record.extentWidth;
        lineHeight = std::max(lineHeight, record.extentHeight);
        lineOpen = true;
        bool ends = i == n - 1 || flow == KoDb::kCellContentLayoutStackedVertical;
        // Looks ahead to the next content. With W = 10, a spacing of 0.5 and widths 4, 5 and 3,
        // the first two make 9.5 and stay together; 9.5 + 0.5 + 3 is over 10, so the third opens a
        // second line. A horizontally stacked cell ends its one line with the last content.
        if (!ends && flow == KoDb::kCellContentLayoutFlow)
            ends = lineWidth + sH + layout.contents[static_cast<std::size_t>(i + 1)].extentWidth > W;
        if (ends) {
            widest = std::max(widest, lineWidth);
            // The vertical spacing goes between lines, so the first line adds none.
            total += lineHeight + (lines > 0 ? sV : 0.0);
            ++lines;
            lineWidth = 0.0;
            lineHeight = 0.0;
            lineOpen = false;
        }
    }
    // The need is stated with the margins, so it can be compared directly with a column width or a
    // row height. A cell without contents needs just its margins.
    layout.requiredWidth = widest + 2.0 * h;
    layout.requiredHeight = total + 2.0 * v;
    layout.state |= 1;
    return Tarn::eOk;
}

// Placing.

namespace {

// Cell coordinates into a vector in the drawing. localOf() undoes it through dot products, which
// works because the two axes are perpendicular and of unit length.
KoGeVector3d offsetOf(const KoDbImpTable& t, Local p)
{
    return t.columnAxis() * p.x + t.downAxis() * p.y;
}

Local localOf(const KoDbImpTable& t, const KoGeVector3d& v)
{
    return {v.dotProduct(t.columnAxis()), v.dotProduct(t.downAxis())};
}

} // namespace

// Splits the contents into lines and gives each a first offset, packed from the upper left inner
// corner with no regard to the alignment. placeContents() takes the lines and offsets from here
// and shifts them.
void KoDbImpTable::placeLines(std::int32_t row, std::int32_t column, KoTableCellLayout& layout)
{
    const double h = mContent->margin(row, column, KoDb::kCellMarginLeft);
    const double v = mContent->margin(row, column, KoDb::kCellMarginTop);
    const double sH = mContent->margin(row, column, KoDb::kCellMarginHorzSpacing);
    const double sV = mContent->margin(row, column, KoDb::kCellMarginVertSpacing);
    const KoDb::CellContentLayout flow = mContent->contentLayout(row, column);
    double cellWidth = 0.0;
    double cellHeight = 0.0;
    (void)cellSize(row, column, false, cellWidth, cellHeight);
    const double W = cellWidth - 2.0 * h;
    const std::size_t n =
        std::min(layout.contents.size(), static_cast<std::size_t>(std::max(0, mContent->numContents(row, column))));

    Local origin{h, v};
    Local cursor = origin;
    std::int32_t line = 0;
    double lineWidth = 0.0;
    double lineHeight = 0.0;
    bool lineOpen = false;
    for (std::size_t i = 0; i < n; ++i) {
        KoTableContentLayout& record = layout.contents[i];
        record.boxOffset = offsetOf(*this, cursor);
        record.line = line;
        const double width = record.extentWidth;
        // A content without width takes no spacing either, so an empty text does not push its
        // neighbours along.
        if (width != 0.0)
            cursor.x += width + sH;
        if (lineOpen && lineWidth != 0.0 && width != 0.0)
            lineWidth += sH;
        lineWidth += width;
        lineHeight = std::max(lineHeight, record.extentHeight);
        lineOpen = true;
        bool ends = i + 1 == n || flow == KoDb::kCellContentLayoutStackedVertical;
        // The same comparison as at the end of measureCell(). The two have to change together, or
        // the lines placed would not be the ones whose size was reported.
        if (!ends && flow == KoDb::kCellContentLayoutFlow)
            ends = lineWidth + sH + layout.contents[i + 1].extentWidth > W;
        if (ends) {
            // A new line starts at the left inner edge, below the tallest content of the line just
            // ended.
            origin.y += lineHeight + sV;
            cursor = origin;
            lineWidth = 0.0;
            lineHeight = 0.0;
            lineOpen = false;
            ++line;
        }
    }
}

// Turns the first offsets of placeLines() into the final ones and derives the insertion positions
// from them. It overwrites the offsets it starts from, so it has to follow a fresh placeLines()
// and is not meant to run twice on the same ones.
void KoDbImpTable::placeContents(std::int32_t row, std::int32_t column, KoTableCellLayout& layout)
{
    const double h = mContent->margin(row, column, KoDb::kCellMarginLeft);
    const double v = mContent->margin(row, column, KoDb::kCellMarginTop);
    const double sH = mContent->margin(row, column, KoDb::kCellMarginHorzSpacing);
    const double sV = mContent->margin(row, column, KoDb::kCellMarginVertSpacing);
    const std::int32_t alignment = mContent->alignment(row, column);
    double cellWidth = 0.0;
    double cellHeight = 0.0;
    (void)cellSize(row, column, false, cellWidth, cellHeight);
    const std::size_t n =
        std::min(layout.contents.size(), static_cast<std::size_t>(std::max(0, mContent->numContents(row, column))));

    // Each content's anchor: where its MText attachment or its block's insertion point lies.
    std::vector<Local> offsets(n);
    std::vector<Local> positions(n);
    for (std::size_t i = 0; i < n; ++i) {
        const KoTableContentLayout& record = layout.contents[i];
        const std::int32_t index = static_cast<std::int32_t>(i);
        const Local at = localOf(*this, record.boxOffset);
        offsets[i] = at;
        const double rotation = kodb::normalizedAngle(mContent->rotation(row, column, index));
        Local c[4];
        if (isText(mContent->contentType(row, column, index)) && !readsHorizontally(row, column, index) &&
            !readsVertically(row, column, index)) {
            // The text's own box, centred in the rotated extent and turned about the centre. The down axis runs
            // against the plane's y, so the turn goes the other way in these coordinates.
            const Local centre{at.x + record.extentWidth / 2.0, at.y + record.extentHeight / 2.0};
            const double hw = record.textBoxWidth / 2.0;
            const double hh = record.textBoxHeight / 2.0;
            const Local raw[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
            const double cs = std::cos(rotation);
            const double sn = std::sin(rotation);
            for (int k = 0; k < 4; ++k)
                c[k] = centre + Local{raw[k].x * cs + raw[k].y * sn, -raw[k].x * sn + raw[k].y * cs};
        } else {
            const Local box[4] = {at,
                                  {at.x + record.extentWidth, at.y},
                                  {at.x + record.extentWidth, at.y + record.extentHeight},
                                  {at.x, at.y + record.extentHeight}};
            // Quarter turns cycle the corners; any other turn leaves them.
            const std::int32_t places = std::max(0, kodb::tabledata::angleToQuarterTurn(rotation));
            for (int k = 0; k < 4; ++k)
                c[(k + places) % 4] = box[k];
        }
        Local anchor = anchorOf(c, alignment);
        if (mContent->contentType(row, column, index) == KoDb::kCellContentTypeBlock) {
            double w = 0.0;
            double hgt = 0.0;
            KoGePoint3d upperLeft;
            if (blockContentExtents(row, column, index, mContent->scale(row, column, index), rotation, &upperLeft, w,
                                    hgt))
                anchor = c[0] - Local{upperLeft.x, -upperLeft.y};
        }
        positions[i] = anchor;
    }

    // Lines are aligned across the inner box, contents within their line, then the block of lines down the box.
    const Local inner{h, v};
    const double innerWidth = cellWidth - 2.0 * h;
    const double innerHeight = cellHeight - 2.0 * v;
    double widest = 0.0;
    double linesHeight = 0.0;
    std::size_t first = 0;
    std::int32_t lineCount = 0;
    while (first < n) {
        std::size_t last = first;
        // Contents of one line are neighbours with the same line number, as placeLines() gave them
        // out.
        while (last + 1 < n && layout.contents[last + 1].line == layout.contents[first].line)
            ++last;
        double width = 0.0;
        double height = 0.0;
        for (std::size_t i = first; i <= last; ++i) {
            width += layout.contents[i].extentWidth + (i > first ? sH : 0.0);
            height = std::max(height, layout.contents[i].extentHeight);
        }
        // A copy on purpose: the loop below moves offsets[first] in its first turn, while the
        // later contents still have to be compared with the old corner.
        const Local lineCorner = offsets[first];
        // The whole line moves by one amount, which keeps its spacing. With a left margin of 1, an
        // inner width of 10 and a line of width 4, alignment 2 gives 6 - 3 = 3; alignment 1 gives
        // 0.
        const double across = alignmentPoint(inner, innerWidth, innerHeight, alignment).x -
                              alignmentPoint(lineCorner, width, height, alignment).x;
        for (std::size_t i = first; i <= last; ++i) {
            // Lower contents are set within the height of their line: in a line of height 2, a
            // content of height 1 moves down by 0.5 for a middle alignment, by 1 for a bottom one
            // and not at all for a top one.
            const double down =
                alignmentPoint(lineCorner, width, height, alignment).y -
                alignmentPoint(offsets[i], layout.contents[i].extentWidth, layout.contents[i].extentHeight, alignment)
                    .y;
            offsets[i] = offsets[i] + Local{across, down};
            positions[i] = positions[i] + Local{across, down};
        }
        widest = std::max(widest, width);
        linesHeight += height + (lineCount > 0 ? sV : 0.0);
        ++lineCount;
        first = last + 1;
    }
    // Now the lines move down together as one block. For an inner height of 10 and lines of 4 in
    // all, a middle alignment gives 3 and a bottom one 6. Lines taller than the inner box give a
    // negative shift, so middle and bottom text then rises above the inner edge.
    const double down = alignmentPoint(inner, innerWidth, innerHeight, alignment).y -
                        alignmentPoint(inner, widest, linesHeight, alignment).y;
    for (std::size_t i = 0; i < n; ++i) {
        offsets[i].y += down;
        positions[i].y += down;
        layout.contents[i].boxOffset = offsetOf(*this, offsets[i]);
        layout.contents[i].position = offsetOf(*this, positions[i]);
    }
}

// Rows and columns.

Tarn::ErrorStatus KoDbImpTable::setColumnWidthChecked(std::int32_t column, double width)
{
    // Sizes of zero or below are refused before the content is touched, so nothing is marked as
    // changed.
    if (width <= 0.0)
        return Tarn::eInvalidInput;
    return marked(mContentImp->setColumnWidth(column, width, true));
}

Tarn::ErrorStatus KoDbImpTable::setRowHeightChecked(std::int32_t row, double height)
{
    if (height <= 0.0)
        return Tarn::eInvalidInput;
    return marked(mContentImp->setRowHeight(row, height, true));
}

namespace {

// Tells whether a cell may drive the size of its column or row. A block counts once it has a block
// id; a text counts with a field or any characters. One content that shows is enough.
bool hasContentToShow(const KoDbTableContent& c, std::int32_t row, std::int32_t column)
{
    for (std::int32_t i = 0; i < c.numContents(row, column); ++i) {
        if (c.contentType(row, column, i) == KoDb::kCellContentTypeBlock) {
            if (c.getBlockTableRecordId(row, column, i).isValid())
                return true;
        } else if (c.getFieldId(row, column, i).isValid() || !c.getText(row, column, i).isEmpty()) {
            return true;
        }
    }
    return false;
}

} // namespace

void KoDbImpTable::fitColumnWidth(std::int32_t column)
{
    // Below zero means that no cell has been considered yet. If the column holds nothing but cells
    // merged across columns, it stays so, and the comparison with the present width ends the
    // method without a change.
    double need = -1.0;
    KoCell needing;
    for (std::int32_t row = 0; row < rows(); ++row) {
        const KoCellRange span = cellSpan(row, column);
        // Cells merged across columns are left to spreadMergedWidths(); counted here, their whole
        // need would fall on this one column.
        if (span.leftColumn != span.rightColumn || isCoveredByMerge(row, column))
            continue;
        // The first cell that counts sets the floor, one text height and two margins: 0.18 and
        // 0.06 give 0.30. Empty cells are not measured, so an empty column still gets this much.
        if (need < 0.0)
            need = mContent->textHeight(row, column, 0) + 2.0 * mContent->margin(row, column, KoDb::kCellMarginLeft);
        if (hasContentToShow(*mContent, row, column)) {
            const double required = cellLayout(row, column).requiredWidth;
            if (required > need) {
                need = required;
                needing = KoCell{row, column};
            }
        }
        // Goes to the last row of a merge that runs down the column, since its other rows have no
        // contents of their own to fit.
        row = span.bottomRow;
    }
    const double have = mContent->columnWidth(column);
    // The column only grows. A width that is already enough is kept, even when the contents would
    // do with less.
    if (need <= have || need - have < kSizeTolerance)
        return;
    (void)mContentImp->setColumnWidth(column, need, false);
    // The cell that set the width keeps its measure; the others wrap at the new width.
    KoCellRange range{0, column, rows() - 1, column};
    // A merge that crosses this column has a new width too, so the range is widened until the
    // cells it covers are measured again. The test runs against the range as widened so far, so
    // the result can reach further with each merge.
    for (const KoCellRange& merged : mContentImp->mergedRanges)
        if (KoCellRanges::intersects(range, merged)) {
            range.leftColumn = std::min(range.leftColumn, merged.leftColumn);
            range.rightColumn = std::max(range.rightColumn, merged.rightColumn);
        }
    for (std::int32_t row = range.topRow; row <= range.bottomRow; ++row)
        for (std::int32_t c = range.leftColumn; c <= range.rightColumn; ++c) {
            const bool keeps = needing.row == row && needing.column == c;
            invalidateCell(row, c, keeps ? 2u : 3u);
            refreshCell(row, c);
        }
    // The record of a merge belongs to its upper left cell, which may be in a column to the left,
    // so that cell is brought up to date here.
    for (const KoCellRange& merged : mContentImp->mergedRanges)
        if (merged.leftColumn != column && merged.leftColumn <= column && column <= merged.rightColumn) {
            invalidateCell(merged.topRow, merged.leftColumn, 3);
            refreshCell(merged.topRow, merged.leftColumn);
        }
}

// The counterpart of fitColumnWidth() for rows. It relies on settled column widths, because the
// required height of a text depends on where it wraps.
void KoDbImpTable::fitRowHeight(std::int32_t row)
{
    double need = -1.0;
    KoCell needing;
    for (std::int32_t column = 0; column < columns(); ++column) {
        const KoCellRange span = cellSpan(row, column);
        if (span.topRow != span.bottomRow || isCoveredByMerge(row, column))
            continue;
        // The floor for a row is four thirds of the text height and two margins: 0.18 and 0.06
        // give 0.24 + 0.12 = 0.36.
        if (need < 0.0)
            need = mContent->textHeight(row, column, 0) * 4.0 / 3.0 +
                   2.0 * mContent->margin(row, column, KoDb::kCellMarginTop);
        if (hasContentToShow(*mContent, row, column)) {
            const double required = cellLayout(row, column).requiredHeight;
            if (required > need) {
                need = required;
                needing = KoCell{row, column};
            }
        }
        column = span.rightColumn;
    }
    const double have = mContent->rowHeight(row);
    if (need <= have || need - have < kSizeTolerance)
        return;
    (void)mContentImp->setRowHeight(row, need, false);
    // The range covers the whole row and is then stretched over the merges it meets, as their
    // height has changed with this row.
    KoCellRange range{row, 0, row, columns() - 1};
    for (const KoCellRange& merged : mContentImp->mergedRanges)
        if (KoCellRanges::intersects(range, merged)) {
            range.topRow = std::min(range.topRow, merged.topRow);
            range.bottomRow = std::max(range.bottomRow, merged.bottomRow);
        }
    for (std::int32_t r = range.topRow; r <= range.bottomRow; ++r)
        for (std::int32_t column = range.leftColumn; column <= range.rightColumn; ++column) {
            const bool keeps = needing.row == r && needing.column == column;
            invalidateCell(r, column, keeps ? 2u : 3u);
            refreshCell(r, column);
        }
    for (const KoCellRange& merged : mContentImp->mergedRanges)
        if (merged.topRow != row && merged.topRow <= row && row <= merged.bottomRow) {
            invalidateCell(merged.topRow, merged.leftColumn, 3);
            refreshCell(merged.topRow, merged.leftColumn);
        }
}

void KoDbImpTable::spreadMergedWidths()
{
    // Works on a copy, so the loop does not depend on the list staying as it is while sizes are
    // being set.
    const std::vector<KoCellRange> merged = mContentImp->mergedRanges;
    for (const KoCellRange& range : merged) {
        if (range.leftColumn == range.rightColumn)
            continue;
        bool horizontalText = false;
        for (std::int32_t i = 0; i < mContent->numContents(range.topRow, range.leftColumn); ++i)
            horizontalText = horizontalText || readsHorizontally(range.topRow, range.leftColumn, i);
        // Text that reads horizontally wraps to the width it is given, so it does not force the
        // columns apart; the row heights take it up later. Blocks and turned texts do count.
        if (horizontalText)
            continue;
        double current = 0.0;
        for (std::int32_t c = range.leftColumn; c <= range.rightColumn; ++c)
            current += mContent->columnWidth(c);
        const double required = cellLayout(range.topRow, range.leftColumn).requiredWidth;
        if (required <= current)
            continue;
        // Growth is shared in proportion: widths 2 and 3 with a need of 6 give a factor of 1.2 and
        // become 2.4 and 3.6. When the widths add up to 0, the factor of 1 avoids the division.
        const double factor = current == 0.0 ? 1.0 : required / current;
        for (std::int32_t c = range.leftColumn; c <= range.rightColumn; ++c)
            (void)mContentImp->setColumnWidth(c, mContent->columnWidth(c) * factor, true);
    }
}

// Here horizontal text counts as well, unlike in spreadMergedWidths(), because its height is fixed
// once the widths are.
void KoDbImpTable::spreadMergedHeights()
{
    const std::vector<KoCellRange> merged = mContentImp->mergedRanges;
    for (const KoCellRange& range : merged) {
        if (range.topRow == range.bottomRow)
            continue;
        const double current = rowRangeHeight(range.topRow, range.bottomRow);
        const double required = cellLayout(range.topRow, range.leftColumn).requiredHeight;
        if (required <= current)
            continue;
        // Two rows of 1 with a need of 3 get a factor of 1.5 each, so their ratio to each other is
        // kept.
        const double factor = current == 0.0 ? 1.0 : required / current;
        for (std::int32_t r = range.topRow; r <= range.bottomRow; ++r)
            (void)mContentImp->setRowHeight(r, mContent->rowHeight(r) * factor, true);
    }
}

bool KoDbImpTable::layoutTable()
{
    if (rows() == 0 || columns() == 0)
        return true;
    // The order matters. Single columns are fitted before merged ones, so that a merge spreads
    // just what its columns still lack. Both come before the rows, because each wider column can
    // shorten the text in it. The merged heights come last for the same reason as the merged
    // widths.
    refreshRange(fullRange());
    for (std::int32_t column = 0; column < columns(); ++column)
        fitColumnWidth(column);
    spreadMergedWidths();
    for (std::int32_t row = 0; row < rows(); ++row)
        fitRowHeight(row);
    spreadMergedHeights();
    return true;
}

// Minimum sizes.

double KoDbImpTable::minimumCellWidth(std::int32_t row, std::int32_t column)
{
    const double h = mContent->margin(row, column, KoDb::kCellMarginLeft);
    const double sH = mContent->margin(row, column, KoDb::kCellMarginHorzSpacing);
    const double t = mContent->textHeight(row, column, 0);
    const bool summed = mContent->contentLayout(row, column) == KoDb::kCellContentLayoutStackedHorizontal;
    const KoTableCellLayout& layout = cellLayout(row, column);
    double figure = 0.0;
    for (std::size_t i = 0; i < layout.contents.size(); ++i) {
        const std::int32_t index = static_cast<std::int32_t>(i);
        // Contents that can give way count as one text height: horizontal text, which can wrap,
        // and auto-scaled blocks, which can shrink. The rest count with their measured width.
        const bool narrow = readsHorizontally(row, column, index) ||
                            (mContent->contentType(row, column, index) == KoDb::kCellContentTypeBlock &&
                             mContent->isAutoScale(row, column, index));
        const double one = narrow ? t : layout.contents[i].extentWidth;
        // Side by side the widths add up, otherwise the widest one decides. For a block of 3 and a
        // wrapping text of height 0.2 with a spacing of 0.1 and margins of 0.06, the figure is 3.3
        // and the cell needs 3.42.
        figure = summed ? figure + one + (i > 0 ? sH : 0.0) : std::max(figure, one);
    }
    return 2.0 * h + std::max(t, figure);
}

// The mirror of minimumCellWidth(), with the heights added up in a vertical stack. A horizontal
// text counts with its height as wrapped at the present width, so the answer can change when the
// columns do.
double KoDbImpTable::minimumCellHeight(std::int32_t row, std::int32_t column)
{
    const double v = mContent->margin(row, column, KoDb::kCellMarginTop);
    const double sV = mContent->margin(row, column, KoDb::kCellMarginVertSpacing);
    const double t = mContent->textHeight(row, column, 0) * 4.0 / 3.0;
    const bool summed = mContent->contentLayout(row, column) == KoDb::kCellContentLayoutStackedVertical;
    const KoTableCellLayout& layout = cellLayout(row, column);
    double figure = 0.0;
    for (std::size_t i = 0; i < layout.contents.size(); ++i) {
        const std::int32_t index = static_cast<std::int32_t>(i);
        // Vertically read text can wrap along the height, so it gives way here, where in the width
        // it counts in full.
        const bool low = readsVertically(row, column, index) ||
                         (mContent->contentType(row, column, index) == KoDb::kCellContentTypeBlock &&
                          mContent->isAutoScale(row, column, index));
        const double one = low ? t : layout.contents[i].extentHeight;
        figure = summed ? figure + one + (i > 0 ? sV : 0.0) : std::max(figure, one);
    }
    return 2.0 * v + std::max(t, figure);
}

// Const for the caller, yet the cells that are out of date are measured on the way and their
// records filled. A column without rows gives 0.
double KoDbTable::minimumColumnWidth(std::int32_t column) const
{
    assertReadEnabled();
    KoDbImpTable& t = *tableImp();
    double widest = 0.0;
    for (std::int32_t row = 0; row < t.rows(); ++row)
        widest = std::max(widest, t.minimumCellWidth(row, column));
    return widest;
}

double KoDbTable::minimumRowHeight(std::int32_t row) const
{
    assertReadEnabled();
    KoDbImpTable& t = *tableImp();
    double tallest = 0.0;
    for (std::int32_t column = 0; column < t.columns(); ++column)
        tallest = std::max(tallest, t.minimumCellHeight(row, column));
    return tallest;
}

// Each column stands at its own minimum, so the cells are looked at once per column; the read
// assertion is made in minimumColumnWidth().
double KoDbTable::minimumTableWidth() const
{
    double sum = 0.0;
    for (std::int32_t column = 0; column < numColumns(); ++column)
        sum += minimumColumnWidth(column);
    return sum;
}

double KoDbTable::minimumTableHeight() const
{
    double sum = 0.0;
    for (std::int32_t row = 0; row < numRows(); ++row)
        sum += minimumRowHeight(row);
    return sum;
}

Tarn::ErrorStatus kodbGetContentExtents(const KoDbTable* table, const KoCell& cell, std::int32_t content, double& width,
                                        double& height)
{
    // The table pointer is the only thing tested here, not whether it is open. With eInvalidInput,
    // here and below, the two results keep their old values.
    if (!table || !table->tableImp())
        return Tarn::eInvalidInput;
    KoDbImpTable& t = *table->tableImp();
    if (!t.isInTable(cell.row, cell.column) || content < 0)
        return Tarn::eInvalidInput;
    const KoTableCellLayout& layout = t.cellLayout(cell.row, cell.column);
    width = 0.0;
    height = 0.0;
    // A content number past the end is not an error: it gives eOk and a size of 0 by 0, while a
    // negative one was refused above.
    if (static_cast<std::size_t>(content) < layout.contents.size()) {
        width = layout.contents[static_cast<std::size_t>(content)].extentWidth;
        height = layout.contents[static_cast<std::size_t>(content)].extentHeight;
    }
    return Tarn::eOk;
}

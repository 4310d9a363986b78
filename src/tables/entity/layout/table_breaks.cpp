// Breaking a table into fragments, the rows that each fragment draws, and the break settings.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/entity/table_imp.h"

#include <algorithm>
#include <new>

namespace {

// Fitting rows compares sums of row heights, so a fragment may run over its limit by this much
// before it is cut. With a limit of 2.0, a sum of 2.005 still fits and a sum of 2.02 starts the
// next fragment.
constexpr double kBreakTolerance = 0.01;
constexpr double kDefaultTextHeight = 0.18;
// The gap between fragments is this factor times the text height. When defaultTextHeight() falls
// back to its constant, that gives 5.5 * 0.18 = 0.99.
constexpr double kSpacingPerTextHeight = 5.5;
// A fragment's settings are made up to its index only when few are missing: a far index is a caller's slip.
constexpr std::size_t kMaxMissingSettings = 10;

} // namespace

// Takes the data row's text height from the table style or, when no style is set, the height of
// the first cell. A table without cells, or a style that does not open, gets the constant. Break
// spacing and the thickness of the overlay's frames both derive from this value.
double KoDbImpTable::defaultTextHeight() const
{
    const KoDbObjectId styleId = mContent->tableStyleId();
    if (styleId.isNull())
        return rows() > 0 && columns() > 0 ? mContent->textHeight(0, 0) : kDefaultTextHeight;
    KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForRead);
    return style.status() == Tarn::eOk ? style->textHeight(KoDb::kDataRow) : kDefaultTextHeight;
}

// Makes the break data on first use and fixes its spacing from the text height of that moment, so
// a later style change leaves the stored spacing alone. The getters test breaks for null instead
// of calling this, which keeps a query from creating data.
KoTableBreakData& KoDbImpTable::breakData()
{
    if (!breaks) {
        breaks = std::make_unique<KoTableBreakData>();
        breaks->spacing = kSpacingPerTextHeight * defaultTextHeight();
    }
    return *breaks;
}

// The result points into the vector and is good only until the list grows again. It is null for a
// negative index, for an absent entry when create is false, and for an index too far past the end.
// With 3 entries, index 12 needs 10 more and is served; index 13 needs 11 and is refused.
KoTableBreakSettings* KoDbImpTable::fragmentSettings(std::int32_t index, bool create)
{
    if (index < 0)
        return nullptr;
    std::vector<KoTableBreakSettings>* list = breaks ? &breaks->fragmentSettings : nullptr;
    const std::size_t at = static_cast<std::size_t>(index);
    if (list && at < list->size())
        return &(*list)[at];
    if (!create)
        return nullptr;
    list = &breakData().fragmentSettings;
    // The subtraction is unsigned but cannot wrap: an index inside an existing list has already
    // returned above, so at + 1 is larger than the size here.
    const std::size_t missing = at + 1 - list->size();
    if (missing < 1 || missing > kMaxMissingSettings)
        return nullptr;
    list->resize(at + 1);
    return &(*list)[at];
}

// Stores the full table height for fragment 0 unless flag bit 2 and a non-zero height are already
// there. Later fragments borrow this entry's height, and with the full height the whole body fits
// one fragment, so switching breaking on does not by itself cut the table.
void KoDbImpTable::initialiseFirstFragment()
{
    KoTableBreakSettings* first = fragmentSettings(0, true);
    if (first && ((first->flags & 2) == 0 || first->height == 0.0)) {
        first->height = tableHeight();
        first->flags |= 2;
    }
}

void kodb::tabledata::markTableGridChanged(KoDbTable& table)
{
    markTableChanged(*KoDbImpTable::of(&table)->content(), 4);
}

Tarn::ErrorStatus KoDbImpTable::breakChanged()
{
    // Shared ending of the break setters. It marks the change but does not itself call
    // computeFragments(), so fragments keeps the earlier result until the next pass.
    markAllCellsChanged();
    markChanged();
    return Tarn::eOk;
}

// The breaking pass.

namespace {

// The rows that merged cells tie to the row, as one group that no fragment boundary may cut.
std::int32_t groupEnd(const KoDbImpTable& t, std::int32_t row)
{
    std::int32_t last = row;
    // The bound moves while the loop runs, which follows chains of merges. With merged rows 2-4
    // and 4-6, starting at row 2 sets last to 4, and reaching row 4 then raises it to 6.
    for (std::int32_t r = row; r <= last; ++r)
        for (const KoCellRange& merged : t.contentImp()->mergedRanges)
            if (merged.topRow <= r && r <= merged.bottomRow)
                last = std::max(last, merged.bottomRow);
    return last;
}

} // namespace

// Rebuilds fragments from the row heights and break data; the row queries and the iterator below
// read its result. A fragment's firstRow to lastRow spans body rows, while repeated labels are
// kept as counts in the break data. Six rows of height 1 with one repeated top label and a first
// height of 3 leave 2 for the body, giving rows 1-2, 3-4 and 5.
bool KoDbImpTable::computeFragments()
{
    for (KoTableFragment& fragment : fragments)
        fragment = KoTableFragment{};
    // The counts are cleared ahead of the early returns. Left over from an earlier pass, they
    // would make the iterator draw label rows a second time in an unbroken table.
    if (breaks) {
        breaks->topLabelRows = 0;
        breaks->bottomLabelRows = 0;
    }
    const std::int32_t rowCount = rows();
    if (rowCount == 0) {
        fragments.clear();
        return true;
    }
    if (!breaks || (breaks->options & KoDb::kTableBreakEnableBreaking) == 0) {
        fragments.resize(1);
        fragments[0] = KoTableFragment{KoGeVector3d(), 0, rowCount - 1};
        return true;
    }
    KoTableBreakData& b = *breaks;
    KoGeVector3d placement = mDirection;
    if (b.flowDirection == KoDb::kTableBreakFlowLeft)
        placement = -mDirection;
    else if (b.flowDirection == KoDb::kTableBreakFlowDownOrUp)
        placement = rowAxis();
    if (b.options & KoDb::kTableBreakRepeatTopLabels)
        b.topLabelRows = kodb::tabledata::leadingRowsOfKind(*mContent);
    if (b.options & KoDb::kTableBreakRepeatBottomLabels)
        b.bottomLabelRows = kodb::tabledata::trailingRowsOfKind(*mContent);
    // If the labels would use up the table, both counts are dropped and their rows become body
    // rows. This must come before the label height and the body's bounds are worked out from the
    // counts.
    if (b.topLabelRows + b.bottomLabelRows >= rowCount)
        b.topLabelRows = b.bottomLabelRows = 0;
    // With a count of 0 the ranges are 0 to -1 and rowCount to rowCount - 1, both empty.
    const double labels =
        rowRangeHeight(0, b.topLabelRows - 1) + rowRangeHeight(rowCount - b.bottomLabelRows, rowCount - 1);
    const double width = tableWidth();

    std::size_t used = 0;
    double height = 0.0;
    double limit = 0.0;
    std::int32_t row = b.topLabelRows;
    const std::int32_t lastBody = rowCount - b.bottomLabelRows - 1;
    // Opens fragment k at the current row: chooses its height limit, then its place, and leaves
    // its row range empty. The previous fragment must be complete by now, because a downward flow
    // measures its rows to place this one.
    auto startFragment = [&](std::size_t k) {
        if (fragments.size() <= k)
            fragments.resize(k + 1);
        const KoTableBreakSettings* own = k < b.fragmentSettings.size() ? &b.fragmentSettings[k] : nullptr;
        // An entry's own height counts for fragment 0, or for a later one when manual heights are
        // allowed. Otherwise a later fragment uses the first entry's height, and without any entry
        // the limit is the table height.
        if (own && (own->flags & 2) && own->height != 0.0 &&
            (k == 0 || (b.options & KoDb::kTableBreakAllowManualHeights)))
            limit = own->height;
        else if (k >= 1 && !b.fragmentSettings.empty())
            limit = b.fragmentSettings[0].height;
        else
            limit = tableHeight();
        // Labels are drawn inside the fragment, so they use up part of its height. A limit of 0
        // still works, because the loop below gives a fragment its first group regardless.
        limit = std::max(0.0, limit - labels);
        KoTableFragment& fragment = fragments[k];
        if (k == 0) {
            fragment.offset = KoGeVector3d();
        } else if (own && (own->flags & 1) && (b.options & KoDb::kTableBreakAllowManualPositions)) {
            fragment.offset = own->offset;
        } else {
            const KoTableFragment& previous = fragments[k - 1];
            const double step = b.flowDirection == KoDb::kTableBreakFlowDownOrUp
                                    ? labels + rowRangeHeight(previous.firstRow, previous.lastRow)
                                    : width;
            // Offsets build on the previous fragment, so one placed by hand carries its followers
            // along. Flowing right with a width of 10 and spacing of 1, computed offsets are 0, 11
            // and 22.
            fragment.offset = previous.offset + placement * (step + b.spacing);
        }
        fragment.firstRow = row;
        fragment.lastRow = row - 1;
        height = 0.0;
        used = k + 1;
    };
    startFragment(0);
    while (row <= lastBody) {
        // The group is cut at the last body row, so a merge that reaches into the bottom labels
        // does not pull them into the body.
        const std::int32_t end = std::min(groupEnd(*this, row), lastBody);
        const double group = rowRangeHeight(row, end);
        KoTableFragment& fragment = fragments[used - 1];
        const bool hasRow = fragment.lastRow >= fragment.firstRow;
        // An empty fragment accepts its first group even when that is taller than the limit.
        // Without the hasRow test, such a group would open new fragments forever, since row does
        // not advance on this path.
        if (hasRow && height + group - limit > kBreakTolerance) {
            startFragment(used);
            continue;
        }
        height += group;
        fragments[used - 1].lastRow = end;
        row = end + 1;
    }
    // Drops fragments that remain from an earlier pass with more breaks.
    fragments.resize(used);
    return true;
}

// Repeated labels appear in more than one fragment, so they get a fixed answer: the first fragment
// for top labels, the last for bottom ones. A row that no range holds also gets the last, which is
// -1 while there are no fragments.
std::int32_t KoDbImpTable::fragmentOfRow(std::int32_t row) const
{
    if (row < 0 || row < topLabelRows())
        return 0;
    const std::int32_t last = static_cast<std::int32_t>(fragments.size()) - 1;
    if (row >= rows() - bottomLabelRows())
        return last;
    for (std::size_t k = 0; k < fragments.size(); ++k)
        if (fragments[k].firstRow <= row && row <= fragments[k].lastRow)
            return static_cast<std::int32_t>(k);
    return last;
}

KoGePoint3d KoDbImpTable::fragmentOrigin(std::int32_t fragment) const
{
    if (fragment < 0 || static_cast<std::size_t>(fragment) >= fragments.size())
        return tablePosition();
    return tablePosition() + fragments[static_cast<std::size_t>(fragment)].offset;
}

std::vector<std::int32_t> KoDbImpTable::fragmentRows(std::int32_t fragment) const
{
    std::vector<std::int32_t> drawn;
    if (fragment < 0 || static_cast<std::size_t>(fragment) >= fragments.size()) {
        // Before any breaking pass every row is drawn in one piece.
        if (fragments.empty() && fragment <= 0)
            for (std::int32_t row = 0; row < rows(); ++row)
                drawn.push_back(row);
        return drawn;
    }
    KoTableFragmentRowIterator it(*this);
    // The fragment test ends the loop, because next() runs on into the following fragment by
    // itself.
    for (it.start(fragment); !it.done() && it.fragment() == fragment; it.next())
        drawn.push_back(it.row());
    return drawn;
}

// Counts repeated labels too, so the heights of all fragments can add up to more than the table's.
double KoDbImpTable::fragmentHeight(std::int32_t fragment) const
{
    if (fragment < 0 || static_cast<std::size_t>(fragment) >= fragments.size())
        return 0.0;
    double height = 0.0;
    for (std::int32_t row : fragmentRows(fragment))
        height += mContent->rowHeight(row);
    return height;
}

// The fragment row iterator.

void KoTableFragmentRowIterator::start(std::int32_t fragment)
{
    mFragment = fragment;
    mPosition = 0;
    mVisual = 0;
    // A fragment of -1 is the finished state, so an index out of range starts the iterator already
    // at its end.
    if (fragment < 0 || static_cast<std::size_t>(fragment) >= mTable.fragments.size()) {
        mFragment = -1;
        mPhase = 0;
        return;
    }
    // Phase 1 walks the top labels, phase 2 the fragment's body rows and phase 3 the bottom
    // labels.
    mPhase = mTable.topLabelRows() > 0 ? 1 : 2;
    settle();
}

// Moves on through the phases until the position names a row, or past the fragment.
void KoTableFragmentRowIterator::settle()
{
    while (mFragment >= 0) {
        const KoTableFragment& f = mTable.fragments[static_cast<std::size_t>(mFragment)];
        // The body is clamped to the rows the table has now, in case it shrank since the last
        // breaking pass. A length of zero or less makes the loop pass over the phase.
        std::int32_t length = 0;
        if (mPhase == 1)
            length = mTable.topLabelRows();
        else if (mPhase == 2)
            length = f.firstRow < 0 ? 0 : std::min(f.lastRow, mTable.rows() - 1) - f.firstRow + 1;
        else if (mPhase == 3)
            length = mTable.bottomLabelRows();
        if (mPosition < length)
            return;
        mPosition = 0;
        if (mPhase < 3) {
            ++mPhase;
            continue;
        }
        const std::int32_t next = mFragment + 1;
        mVisual = 0;
        if (static_cast<std::size_t>(next) >= mTable.fragments.size()) {
            mFragment = -1;
            mPhase = 0;
            return;
        }
        mFragment = next;
        mPhase = mTable.topLabelRows() > 0 ? 1 : 2;
    }
}

void KoTableFragmentRowIterator::next()
{
    // Stepping a finished iterator starts again at fragment 0, so a loop must test done() before
    // it calls this.
    if (done()) {
        start(0);
        return;
    }
    ++mPosition;
    ++mVisual;
    settle();
}

std::int32_t KoTableFragmentRowIterator::row() const
{
    if (done())
        return -1;
    switch (mPhase) {
    case 1: return mPosition;
    case 2: return mTable.fragments[static_cast<std::size_t>(mFragment)].firstRow + mPosition;
    default: return mTable.rows() - mTable.bottomLabelRows() + mPosition;
    }
}

bool KoTableFragmentRowIterator::isLastDrawn() const
{
    // Tells whether this is the last row of its fragment, not of the table: the last bottom label
    // or, without bottom labels, the last body row.
    if (done())
        return false;
    const KoTableFragment& f = mTable.fragments[static_cast<std::size_t>(mFragment)];
    if (mTable.bottomLabelRows() == 0)
        return mPhase == 2 && f.firstRow + mPosition == f.lastRow;
    return mPhase == 3 && mPosition == mTable.bottomLabelRows() - 1;
}

// The public settings.

Tarn::ErrorStatus KoDbTable::enableBreak(bool enable)
{
    KoDbImpTable& t = *tableImp();
    if (isBreakEnabled() == enable)
        return Tarn::eOk;
    assertWriteEnabled(0, 1);
    // The undo record comes before breakData(), which may create the settings that are about to
    // change.
    t.recordUndo(KoDbImpTable::kUndoBreaks);
    KoTableBreakData& b = t.breakData();
    b.options = enable ? (b.options | KoDb::kTableBreakEnableBreaking) : (b.options & ~1u);
    if (enable)
        t.initialiseFirstFragment();
    return t.breakChanged();
}

bool KoDbTable::isBreakEnabled() const
{
    assertReadEnabled();
    return tableImp()->breaks && (tableImp()->breaks->options & KoDb::kTableBreakEnableBreaking) != 0;
}

KoDb::TableBreakOption KoDbTable::breakOption() const
{
    assertReadEnabled();
    return static_cast<KoDb::TableBreakOption>(tableImp()->breaks ? tableImp()->breaks->options : 0u);
}

Tarn::ErrorStatus KoDbTable::setBreakOption(KoDb::TableBreakOption option)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    t.recordUndo(KoDbImpTable::kUndoBreaks);
    // Read before the options are overwritten; afterwards a switch from off to on could not be
    // told, and the first fragment would get no starting height.
    const bool wasEnabled = t.breaks && (t.breaks->options & KoDb::kTableBreakEnableBreaking);
    t.breakData().options = option;
    if (!wasEnabled && (option & KoDb::kTableBreakEnableBreaking))
        t.initialiseFirstFragment();
    return t.breakChanged();
}

KoDb::TableBreakFlowDirection KoDbTable::breakFlowDirection() const
{
    assertReadEnabled();
    return static_cast<KoDb::TableBreakFlowDirection>(tableImp()->breaks ? tableImp()->breaks->flowDirection
                                                                         : KoDb::kTableBreakFlowRight);
}

Tarn::ErrorStatus KoDbTable::setBreakFlowDirection(KoDb::TableBreakFlowDirection direction)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    t.recordUndo(KoDbImpTable::kUndoBreaks);
    t.breakData().flowDirection = direction;
    kodb::tabledata::markTableGridChanged(*this);
    return t.breakChanged();
}

double KoDbTable::breakSpacing() const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    // Without break data this gives the same value that breakData() would store.
    return t.breaks ? t.breaks->spacing : kSpacingPerTextHeight * t.defaultTextHeight();
}

Tarn::ErrorStatus KoDbTable::setBreakSpacing(double spacing)
{
    if (spacing < 0.0)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    t.recordUndo(KoDbImpTable::kUndoBreaks);
    t.breakData().spacing = spacing;
    kodb::tabledata::markTableGridChanged(*this);
    return t.breakChanged();
}

KoGeVector3d KoDbTable::breakOffset(std::int32_t fragment) const
{
    assertReadEnabled();
    const KoTableBreakData* b = tableImp()->breaks.get();
    // Answers with the offset that was set, not the place that the breaking pass computed.
    if (!b || fragment < 0 || static_cast<std::size_t>(fragment) >= b->fragmentSettings.size())
        return KoGeVector3d();
    return b->fragmentSettings[static_cast<std::size_t>(fragment)].offset;
}

Tarn::ErrorStatus KoDbTable::setBreakOffset(std::int32_t fragment, const KoGeVector3d& offset)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    t.recordUndo(KoDbImpTable::kUndoBreaks);
    KoTableBreakSettings* settings = t.fragmentSettings(fragment, true);
    if (!settings)
        return Tarn::eInvalidInput;
    // The offset takes effect in computeFragments() only with manual positions allowed, and not
    // for fragment 0, which stays at the table's position.
    settings->offset = offset;
    settings->flags |= 1;
    return t.breakChanged();
}

double KoDbTable::breakHeight(std::int32_t fragment) const
{
    assertReadEnabled();
    const KoTableBreakData* b = tableImp()->breaks.get();
    if (!b || fragment < 0 || static_cast<std::size_t>(fragment) >= b->fragmentSettings.size())
        return 0.0;
    return b->fragmentSettings[static_cast<std::size_t>(fragment)].height;
}

Tarn::ErrorStatus KoDbTable::setBreakHeight(std::int32_t fragment, double height)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    t.recordUndo(KoDbImpTable::kUndoBreaks);
    // A height of 0 gives the first fragment every row, and makes a later one take the first's height and its
    // computed place.
    const bool later = height == 0.0 && fragment > 0;
    KoTableBreakSettings* settings = t.fragmentSettings(fragment, !later);
    if (!settings)
        return Tarn::eInvalidInput;
    if (later) {
        settings->height = 0.0;
        // Keeps bit 2 and clears the position bit, so flags of 3 become 2. The height of 0 then
        // makes computeFragments() pass over this entry's own height.
        settings->flags &= 2u;
    } else {
        settings->height = height == 0.0 ? t.tableHeight() : height;
        settings->flags |= 2u;
    }
    return t.breakChanged();
}

// Appends the pieces of the range to the list and returns how many were added. With fragments of
// rows 1-4 and 5-9, the range 3-7 becomes 3-4 and 5-7. A range whose top row is in no fragment,
// such as a repeated label, goes in whole.
std::int32_t splitAtBreaks(const KoDbTable* table, const KoCellRange& range, KoArray<KoCellRange>& pieces)
{
    if (!table || !table->tableImp())
        return 0;
    // A list that cannot grow lets the shortage out with the list as it was, where a count with pieces missing
    // would send its caller past the list's end.
    const int start = pieces.length();
    const auto add = [&pieces, start](const KoCellRange& piece) {
        if (pieces.append(piece) < 0) {
            pieces.setLogicalLength(start);
            throw std::bad_alloc();
        }
    };
    const std::vector<KoTableFragment>& fragments = table->tableImp()->fragments;
    std::size_t k = 0;
    while (k < fragments.size() && !(fragments[k].firstRow <= range.topRow && range.topRow <= fragments[k].lastRow))
        ++k;
    if (k == fragments.size()) {
        add(range);
        return 1;
    }
    std::int32_t count = 0;
    KoCellRange piece = range;
    // The strict comparison stops at the fragment that holds the bottom row, so a range ending
    // exactly on a fragment's last row leaves no empty piece behind.
    for (; k < fragments.size() && fragments[k].lastRow < range.bottomRow; ++k) {
        piece.bottomRow = fragments[k].lastRow;
        add(piece);
        ++count;
        piece.topRow = piece.bottomRow + 1;
    }
    piece.bottomRow = range.bottomRow;
    add(piece);
    return count + 1;
}

std::int32_t KoDbTable::numFragments() const
{
    assertReadEnabled();
    return static_cast<std::int32_t>(tableImp()->fragments.size());
}

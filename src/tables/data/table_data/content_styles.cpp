/*
 * Finds, changes and remaps the cell styles of a table content, and reads its grid lines through
 * them. Rows, columns and cells store style ids; the ids are looked up in the table style, and the
 * style found becomes the parent of the record's format. Changes of an id meet in setCellStyleId,
 * which stores it and rebuilds the parents that depend on it. A new table style is set in a fixed
 * order: its id first, then the remapped cell style ids, then all parents. Grid lines are read by
 * finding the format that holds the line and weighing it against the neighbour's.
 */
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/data/table_data/table_content_imp.h"

#include <cmath>
#include <map>

using Imp = KoDbImpTableContent;
using namespace KoCellRanges;

namespace {

constexpr std::uint32_t kStyleChange = KoDbImpLinkedTableData::kChangeFormat | KoDbImpLinkedTableData::kChangeGrid;
// cellStyleIdAt reports one of these levels to tell which record supplied the id, and 0 when none
// did.
constexpr std::int32_t kLevelCell = 8;
constexpr std::int32_t kLevelColumn = 4;
constexpr std::int32_t kLevelRow = 2;
constexpr std::int32_t kLevelTable = 1;
// Merge options of a change of table style.
constexpr std::uint32_t kMergeUniqueName = 1;
// A style of the same name takes over the old one's properties. Without this bit and the unique
// name bit, the style already there is used unchanged.
constexpr std::uint32_t kMergeOverwrite = 2;
// Where the new table style has a style of the same name, the old properties become overrides on
// each record that used it, so the records keep their look.
constexpr std::uint32_t kMergeConvertToOverrides = 4;
// A name that the new table style lacks is not created there, and its users end up without that
// style.
constexpr std::uint32_t kMergeSkipMissing = 8;

// A table style finds its cell styles by name, so an id takes a search through all the names. Id 0
// means no style and is never looked up.
const KoCellStyle* styleById(const KoDbTableStyle* style, std::uint32_t id)
{
    if (!style || id == 0)
        return nullptr;
    std::vector<KoString> names;
    (void)style->getCellStyles(names);
    for (const KoString& name : names)
        if (const KoCellStyle* cell = style->cellStyle(name.kwszPtr());
            cell && static_cast<std::uint32_t>(cell->id()) == id)
            return cell;
    return nullptr;
}

} // namespace

// Takes a callable because the table style stays open only while the local pointer lives. The
// callable must accept null, which it gets when there is no table style or it cannot be opened.
template <typename Use>
auto Imp::useTableStyle(Use use) const
{
    // While setTableStyle is at work, the style it was given serves directly instead of being
    // opened a second time.
    if (styleInHand && styleInHand->objectId() == tableStyleId)
        return use(styleInHand);
    KoDbObjectPointer<KoDbTableStyle> style;
    const bool opened = tableStyleId.isValid() && style.open(tableStyleId, KoDb::kForRead) == Tarn::eOk;
    return use(opened ? static_cast<const KoDbTableStyle*>(style.object()) : nullptr);
}

// A cell's own id wins, then its column's, then its row's. If the cell has none, the column has 7
// and the row has 5, inherit gives 7 at level 4, and without inherit the answer is 0 at level 0.
std::uint32_t Imp::cellStyleIdAt(std::int32_t row, std::int32_t column, bool inherit, std::int32_t* level) const
{
    auto answer = [&](std::uint32_t id, std::int32_t at) {
        if (level)
            *level = id == 0 ? 0 : at;
        return id;
    };
    // Two negative indexes address the table itself, which has a fixed style id rather than a
    // stored one.
    if (row < 0 && column < 0)
        return answer(kTableStyle, kLevelTable);
    if (row >= 0 && column >= 0) {
        if (const KoTableCell* cell = tableCell(row, column); cell && cell->cellStyle != 0)
            return answer(cell->cellStyle, kLevelCell);
        if (!inherit)
            return answer(0, 0);
        if (const KoTableColumn* record = tableColumn(column); record && record->cellStyle != 0)
            return answer(record->cellStyle, kLevelColumn);
        if (const KoTableRow* record = tableRow(row); record && record->cellStyle != 0)
            return answer(record->cellStyle, kLevelRow);
        return answer(0, 0);
    }
    if (row >= 0) {
        const KoTableRow* record = tableRow(row);
        return answer(record ? record->cellStyle : 0, kLevelRow);
    }
    const KoTableColumn* record = tableColumn(column);
    return answer(record ? record->cellStyle : 0, kLevelColumn);
}

const KoCellStyle* Imp::tableStyleCellStyle(std::int32_t row, std::int32_t column) const
{
    if (tableStyleId.isNull() || (row < 0 && column < 0))
        return nullptr;
    const std::uint32_t id = cellStyleIdAt(row, column, false, nullptr);
    if (id == 0)
        return nullptr;
    return useTableStyle([&](const KoDbTableStyle* style) { return styleById(style, id); });
}

// Asks the cell's own style, then the row's, then the column's. Class 0 means that none of them
// has a style that the table style knows.
std::int32_t Imp::cellClassAt(std::int32_t row, std::int32_t column) const
{
    if (const KoCellStyle* style = tableStyleCellStyle(row, column))
        return style->cellClass();
    if (row >= 0 && column >= 0) {
        if (const KoCellStyle* style = tableStyleCellStyle(row, -1))
            return style->cellClass();
        if (const KoCellStyle* style = tableStyleCellStyle(-1, column))
            return style->cellClass();
    }
    return 0;
}

// A record with a cell style of its own inherits from that style alone, not from its row and column.
void Imp::updateFormatInheritance(std::int32_t row, std::int32_t column)
{
    KoTableFormat* format = getFormat(row, column);
    if (!format)
        return;
    // An id that the table style does not hold counts as no style, and the record falls back to
    // the base rules for its parents.
    if (tableStyleId.isValid()) {
        const std::uint32_t id = cellStyleIdAt(row, column, false, nullptr);
        const KoCellStyle* cell =
            id == 0 ? nullptr : useTableStyle([&](const KoDbTableStyle* style) { return styleById(style, id); });
        if (cell) {
            // Replaces all earlier parents with this one, so row and column formats no longer
            // reach the record.
            format->parents().assign(1, const_cast<KoCellStyle*>(cell));
            return;
        }
    }
    KoDbImpFormattedTableData::updateFormatInheritance(row, column);
}

// An index of -1 stands for the whole axis: both for the table, one for a row or a column.
void Imp::refreshAllInheritance()
{
    updateFormatInheritance(-1, -1);
    for (std::int32_t row = 0; row < numRows(); ++row)
        updateFormatInheritance(row, -1);
    for (std::int32_t column = 0; column < numColumns(); ++column)
        updateFormatInheritance(-1, column);
    for (std::int32_t row = 0; row < numRows(); ++row)
        for (std::int32_t column = 0; column < numColumns(); ++column)
            updateFormatInheritance(row, column);
}

Tarn::ErrorStatus Imp::setCellStyle(std::int32_t row, std::int32_t column, const char16_t* name)
{
    if (!isFormatEditable(row, column))
        return Tarn::eIsWriteProtected;
    prepareForWrite();
    // Keeps the record's own id from before the change. applyPartialUndo reads the three numbers
    // back in this order.
    if (KoDbZsfFiler* filer = startRecord(KoDbTableContent::desc(), kRecordCellStyle)) {
        (void)filer->writeInt32(row);
        (void)filer->writeInt32(column);
        (void)filer->writeInt32(static_cast<std::int32_t>(cellStyleIdAt(row, column, false, nullptr)));
    }
    // An empty name takes the style away but keeps the overrides, whereas naming a style clears
    // them so that it shows in full.
    if (!name || !*name)
        return setCellStyleId(row, column, 0, false, false);
    if (tableStyleId.isNull())
        return Tarn::eNotApplicable;
    const KoCellStyle* cell = nullptr;
    bool opened = false;
    // Whether the table style opened is kept apart from the cell style found, so that an unknown
    // name and an unreadable table style give different errors.
    useTableStyle([&](const KoDbTableStyle* style) {
        opened = style != nullptr;
        cell = style ? style->cellStyle(name) : nullptr;
        return 0;
    });
    // The lookup does not pass on why the opening failed, so the style is opened once more just
    // for its status.
    if (!opened) {
        KoDbObjectPointer<KoDbTableStyle> refused(tableStyleId, KoDb::kForRead);
        return refused.status() != Tarn::eOk ? refused.status() : Tarn::eKeyNotFound;
    }
    if (!cell)
        return Tarn::eKeyNotFound;
    return setCellStyleId(row, column, static_cast<std::uint32_t>(cell->id()), true, false);
}

// Stores an id and brings the dependent formats into line with it. Id 0 removes the style from a
// cell or column. With clearOverrides the formats lose their own settings, and with keepMergeAll
// the merged cells are left as they are.
Tarn::ErrorStatus Imp::setCellStyleId(std::int32_t row, std::int32_t column, std::uint32_t id, bool clearOverrides,
                                      bool keepMergeAll)
{
    // True for a whole row or column only: (2, -1) passes, (2, 3) and (-1, -1) do not.
    const bool whole = (row >= 0) != (column >= 0);
    // Must be read before the id changes, since the new style can bring another merge setting.
    const bool mergeAllBefore = whole && formatOrDefault(row, column).isMergeAllEnabled();
    prepareForWrite();
    if (row >= 0 && column >= 0) {
        KoTableCell* cell = tableCell(row, column);
        if (!cell)
            return Tarn::eNullObjectPointer;
        cell->cellStyle = id;
    } else if (row >= 0) {
        KoTableRow* record = tableRow(row);
        if (!record)
            return Tarn::eNullObjectPointer;
        // A row does not go without a style: 0 is replaced by the default for rows.
        record->cellStyle = id == 0 ? defaultCellStyleId() : id;
    } else if (column >= 0) {
        KoTableColumn* record = tableColumn(column);
        if (!record)
            return Tarn::eNullObjectPointer;
        record->cellStyle = id;
    }
    updateFormatInheritance(row, column);
    // The cells of a row can have the row's format among their parents, so they are rebuilt after
    // the row itself. The same holds for a column below.
    if (row >= 0 && column < 0)
        for (std::int32_t c = 0; c < numColumns(); ++c)
            updateFormatInheritance(row, c);
    if (column >= 0 && row < 0)
        for (std::int32_t r = 0; r < numRows(); ++r)
            updateFormatInheritance(r, column);
    if (clearOverrides) {
        (void)removeAllOverrides(row, column);
        // Overrides on the single cells would still cover the new style, so they go as well. The
        // isCellRange test skips the loop when the table has no cells along the row or column.
        if (whole) {
            const KoCellRange cells = rangeOf(KoDbLinkedTableData::cast(publicObject()), row, column);
            for (std::int32_t r = cells.topRow; isCellRange(cells) && r <= cells.bottomRow; ++r)
                for (std::int32_t c = cells.leftColumn; c <= cells.rightColumn; ++c)
                    (void)removeAllOverrides(r, c);
        }
    }
    // Passes the merge setting from before and the one in force now, so that the merged cells can
    // follow a change between them.
    if (!keepMergeAll && whole)
        (void)setMergeAllCells(row, column, mergeAllBefore, formatOrDefault(row, column).isMergeAllEnabled());
    markChanged(row, column, kStyleChange, false);
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::setTableStyleId(const KoDbObjectId& id, std::uint32_t options)
{
    if (id == tableStyleId)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbTableStyle> style(id, KoDb::kForWrite);
    // The id is taken even when the style cannot be opened, so an error from here does not mean
    // that nothing changed. Cell style ids and inheritance stay as they were in that case.
    if (style.status() != Tarn::eOk) {
        prepareWholeChange();
        tableStyleId = id;
        return style.status();
    }
    return setTableStyle(style.object(), options);
}

Tarn::ErrorStatus Imp::setTableStyle(KoDbTableStyle* style, std::uint32_t options)
{
    if (!style)
        return Tarn::eInvalidInput;
    prepareWholeChange();
    // The validity test lets a style without an id through, as two null ids would otherwise pass
    // for the same style.
    if (style->objectId() == tableStyleId && tableStyleId.isValid())
        return Tarn::eOk;
    // The old id is kept so that the remapping can open the old style and find names by the ids in
    // use.
    const KoDbObjectId old = tableStyleId;
    tableStyleId = style->objectId();
    // The new id and this pointer must both be set before the remapping, because useTableStyle
    // compares them. The pointer belongs to the caller, so it is cleared once the parents are
    // refreshed.
    styleInHand = style;
    remapCellStyles(options, style, old);
    refreshAllInheritance();
    styleInHand = nullptr;
    return Tarn::eOk;
}

namespace {

// Takes a cell style of the old table style into the new one; out receives the id it has there (0 for none).
Tarn::ErrorStatus mergeCellStyle(KoDbTableStyle* target, const KoDbTableStyle* source, std::uint32_t oldId,
                                 std::uint32_t options, std::uint32_t& out)
{
    out = 0;
    if (!source)
        return Tarn::eInvalidInput;
    target->assertWriteEnabled();
    const KoCellStyle* from = styleById(source, oldId);
    if (!from)
        return Tarn::eKeyNotFound;
    KoString name = from->name();
    const KoCellStyle* existing = target->cellStyle(name.kwszPtr());
    bool create = false;
    // With options 0, a missing name is created and a present one gives its id without being
    // changed. A skipped style returns eOk with out still 0.
    if (!existing) {
        if ((options & kMergeSkipMissing) != 0)
            return Tarn::eOk;
        create = true;
    } else if ((options & kMergeUniqueName) != 0) {
        // Even when the name exists, the old style comes in as a separate one under a free name.
        KoString unique;
        if (const Tarn::ErrorStatus status = target->getUniqueCellStyleName(name.kwszPtr(), unique);
            status != Tarn::eOk)
            return status;
        name = unique;
        create = true;
    } else if ((options & kMergeOverwrite) == 0) {
        out = static_cast<std::uint32_t>(existing->id());
        return Tarn::eOk;
    }
    if (name.isEmpty())
        return Tarn::eInvalidInput;
    if (create)
        if (const Tarn::ErrorStatus status = target->createCellStyle(name.kwszPtr()); status != Tarn::eOk)
            return status;
    auto* at = const_cast<KoCellStyle*>(target->cellStyle(name.kwszPtr()));
    if (!at)
        return Tarn::eCreateFailed;
    // The copy can bring along the id and name of the old style, so those that hold in the new
    // table style are saved here and put back after it.
    const std::int32_t id = at->id();
    const KoString keptName = at->name();
    const Tarn::ErrorStatus copied = at->copyFrom(from, 0);
    at->setId(id);
    at->setName(keptName);
    out = static_cast<std::uint32_t>(id);
    return copied;
}

} // namespace

void Imp::remapCellStyles(std::uint32_t options, KoDbTableStyle* newStyle, const KoDbObjectId& oldStyleId)
{
    // Rows and columns come before cells, each addressed with -1 for the axis it spans.
    std::vector<KoCell> addresses;
    for (std::int32_t row = 0; row < numRows(); ++row)
        addresses.push_back({row, -1});
    for (std::int32_t column = 0; column < numColumns(); ++column)
        addresses.push_back({-1, column});
    for (std::int32_t row = 0; row < numRows(); ++row)
        for (std::int32_t column = 0; column < numColumns(); ++column)
            addresses.push_back({row, column});
    // Marks, in place of a new id, a style whose properties are to become overrides.
    constexpr std::uint32_t kConvert = 0xFFFFFFFFu;
    std::map<std::uint32_t, std::uint32_t> mapped;
    // Gathers the ids in use so that each is merged once, however many records share it. With the
    // unique name option, merging per record would create a new style for every one.
    for (const KoCell& address : addresses)
        mapped[cellStyleIdAt(address.row, address.column, false, nullptr)] = 0;
    KoDbObjectPointer<KoDbTableStyle> old;
    const bool oldOpen = oldStyleId.isValid() && old.open(oldStyleId, KoDb::kForRead) == Tarn::eOk;
    for (auto& [used, result] : mapped) {
        if (used == 0)
            continue;
        if (oldOpen && (options & kMergeConvertToOverrides) != 0) {
            // Conversion applies only where the new table style has the same name; other styles go
            // on to the merge below.
            const KoCellStyle* from = styleById(old.object(), used);
            if (from && newStyle->cellStyle(from->name().kwszPtr())) {
                result = kConvert;
                continue;
            }
        }
        if (oldOpen) {
            std::uint32_t id = 0;
            // A style that cannot be merged leaves its users without one.
            result = mergeCellStyle(newStyle, old.object(), used, options, id) == Tarn::eOk ? id : 0;
        } else {
            // Without the old table style there are no names to go by, so an id survives only if
            // the new style holds the same id.
            result = styleById(newStyle, used) ? used : 0;
        }
    }
    for (const KoCell& address : addresses) {
        // Reads only the record's own id, so the rows and columns already rewritten in this loop
        // do not affect what the cells give.
        const std::uint32_t own = cellStyleIdAt(address.row, address.column, false, nullptr);
        std::uint32_t next = mapped[own];
        if (next == kConvert) {
            // The old style's properties are copied into the format and marked as overrides, so
            // they hold without the old style as a parent.
            if (const KoCellStyle* from = oldOpen ? styleById(old.object(), own) : nullptr)
                if (KoTableFormat* format = getFormat(address.row, address.column)) {
                    (void)format->copyFrom(from, 0);
                    (void)format->setOverrideMask(0x7FFFF);
                    // Walks the grid line types, one bit each, from 1 up to kVertRight, and marks
                    // the properties of each line as overridden.
                    for (std::uint32_t type = 1; type <= KoDb::kVertRight; type <<= 1)
                        (void)format->setGridOverrideMask(type, KoDb::kGridPropAll);
                }
            next = 0;
        }
        // A row needs a style, so its position picks one: row 0 the title, row 1 the header, the
        // rest data.
        if (next == 0 && address.column < 0 && address.row >= 0)
            next = address.row == 0 ? kTitleStyle : address.row == 1 ? kHeaderStyle : kDataStyle;
        (void)setCellStyleId(address.row, address.column, next, false, false);
    }
}

// No flag is stored: a title is shown exactly when row 0 has the title style. A table without rows
// counts as suppressed.
bool Imp::isTitleSuppressed() const
{
    const KoTableRow* first = tableRow(0);
    return !first || first->cellStyle != kTitleStyle;
}

bool Imp::isHeaderSuppressed() const
{
    // The header stands below the title, so it is looked for in row 1, or in row 0 when there is
    // no title.
    const KoTableRow* header = tableRow(isTitleSuppressed() ? 0 : 1);
    return !header || header->cellStyle != kHeaderStyle;
}

Tarn::ErrorStatus Imp::suppressHeaderRow(bool suppress)
{
    if (numRows() == 0)
        return Tarn::eNotApplicable;
    if (isHeaderSuppressed() == suppress)
        return Tarn::eOk;
    const std::int32_t header = isTitleSuppressed() ? 0 : 1;
    // A table with nothing but a title row has no place for a header.
    if (header >= numRows())
        return Tarn::eNotApplicable;
    // The last argument keeps the merged cells as they are while the row changes its role.
    return setCellStyleId(header, -1, suppress ? kDataStyle : kHeaderStyle, false, true);
}

Tarn::ErrorStatus Imp::suppressTitleRow(bool suppress)
{
    if (numRows() == 0)
        return Tarn::eNotApplicable;
    if (isTitleSuppressed() == suppress)
        return Tarn::eOk;
    // Must be read before row 0 changes, as the place of the header depends on the title.
    const bool headerShown = !isHeaderSuppressed();
    // The header moves with the title: title, header, data becomes header, data, data, and showing
    // the title again gives title, header, data.
    if (suppress) {
        (void)setCellStyleId(0, -1, headerShown ? kHeaderStyle : kDataStyle, false, true);
        if (headerShown && numRows() >= 2)
            (void)setCellStyleId(1, -1, kDataStyle, false, true);
    } else {
        (void)setCellStyleId(0, -1, kTitleStyle, false, true);
        if (headerShown && numRows() >= 2)
            (void)setCellStyleId(1, -1, kHeaderStyle, false, true);
    }
    return Tarn::eOk;
}

// Styled reading of grid lines: the inside lines of a cell style, row, column or table apply between cells that
// share that level.
const KoGridFormat& Imp::getGridFormat(std::int32_t row, std::int32_t column, std::uint32_t property,
                                       std::uint32_t type) const
{
    return getStyledGridFormat(row, column, property, type, true);
}

namespace {

// The bottom edge of a cell is the top edge of the one below it, so a shared line has two names.
// Inside lines have no opposite and give 0, which isOuter relies on.
std::uint32_t oppositeOf(std::uint32_t type)
{
    switch (type) {
    case KoDb::kHorzTop: return KoDb::kHorzBottom;
    case KoDb::kHorzBottom: return KoDb::kHorzTop;
    case KoDb::kVertLeft: return KoDb::kVertRight;
    case KoDb::kVertRight: return KoDb::kVertLeft;
    default: return 0;
    }
}

bool isOuter(std::uint32_t type)
{
    return oppositeOf(type) != 0;
}

const KoGridFormat* gridOf(const KoTableFormat* format, std::uint32_t type)
{
    if (!format || !format->data())
        return nullptr;
    const auto found = format->data()->gridFormats.find(type);
    return found == format->data()->gridFormats.end() ? nullptr : found->second.get();
}

// When several properties are asked for at once, all of them must be overridden.
bool overridesGrid(const KoTableFormat* format, std::uint32_t property, std::uint32_t type)
{
    const KoGridFormat* grid = gridOf(format, type);
    return grid && (grid->overrideMask & property) == property;
}

// Searches the format itself and then its parents in order, depth first. Inside lines count as
// well, because an edge between two cells may be drawn with them. The depth limit ends the search
// if parents refer to each other in a circle.
const KoTableFormat* holderOf(const KoTableFormat* format, std::uint32_t property, std::uint32_t type, int depth = 0)
{
    if (!format || depth > 16)
        return nullptr;
    if (overridesGrid(format, property, type) || overridesGrid(format, property, KoDb::kHorzInside) ||
        overridesGrid(format, property, KoDb::kVertInside))
        return format;
    for (const KoTableFormat* parent : format->parents())
        if (const KoTableFormat* found = holderOf(parent, property, type, depth + 1))
            return found;
    return nullptr;
}

// Expects a single property; a combination of several gives false. Double line spacing counts as
// different from 1e-6 upwards.
bool valueDiffersFromDefault(std::uint32_t property, const KoGridFormat& grid)
{
    const KoGridFormat& d = KoTableFormat::defaultGridFormat();
    switch (property) {
    case KoDb::kGridPropLineStyle: return grid.lineStyle != d.lineStyle;
    case KoDb::kGridPropLineWeight: return grid.lineWeight != d.lineWeight;
    case KoDb::kGridPropLinetype: return grid.linetype != d.linetype;
    case KoDb::kGridPropColor: return !(grid.color == d.color);
    case KoDb::kGridPropVisibility: return grid.visibility != d.visibility;
    case KoDb::kGridPropDoubleLineSpacing: return std::fabs(grid.doubleLineSpacing - d.doubleLineSpacing) >= 1e-6;
    default: return false;
    }
}

} // namespace

// Finds the line for one edge of a cell in three steps: the format that holds it, whether the edge
// or the inside line applies, and whether the neighbour across the edge has the better claim.
const KoGridFormat& Imp::getStyledGridFormat(std::int32_t row, std::int32_t column, std::uint32_t property,
                                             std::uint32_t type, bool followNeighbour) const
{
    // Inside lines, and the lines of whole rows, columns or the table, have no single neighbour to
    // weigh, so the plain reading serves.
    if (!isOuter(type) || row < 0 || column < 0)
        return plainGridFormat(row, column, property, type);
    const KoTableFormat* holder = holderOf(getFormat(row, column), property, type);
    if (!holder)
        return KoTableFormat::defaultGridFormat();
    const bool horizontal = type == KoDb::kHorzTop || type == KoDb::kHorzBottom;
    // For the top edge of row 3 the neighbour is row 2 in the same column; for the left edge of
    // column 3 it is column 2 in the same row.
    const std::int32_t nRow = type == KoDb::kHorzTop ? row - 1 : type == KoDb::kHorzBottom ? row + 1 : row;
    const std::int32_t nColumn = type == KoDb::kVertLeft ? column - 1 : type == KoDb::kVertRight ? column + 1 : column;
    const bool hasNeighbour = cellExists(nRow, nColumn);
    std::uint32_t effective = type;
    const std::uint32_t inside = horizontal ? KoDb::kHorzInside : KoDb::kVertInside;
    // A merged range counts as one cell, so its outer rows and columns decide whether the edge
    // lies on the table's border.
    const KoCellRange merged = getMergeRange(row, column);
    const std::int32_t first =
        horizontal ? (isCellRange(merged) ? merged.topRow : row) : (isCellRange(merged) ? merged.leftColumn : column);
    const std::int32_t last = horizontal ? (isCellRange(merged) ? merged.bottomRow : row)
                                         : (isCellRange(merged) ? merged.rightColumn : column);
    const std::int32_t count = horizontal ? numRows() : numColumns();
    const bool towardsStart = type == KoDb::kHorzTop || type == KoDb::kVertLeft;
    // In a table of 5 rows, the bottom edge of row 3 is an inner one (3 < 4), but that of a merge
    // over rows 2 to 4 is not (4 < 4 fails).
    const bool innerEdge = towardsStart ? first > 0 : last < count - 1;
    // The kind of the holder decides between which cells its inside lines run. For kind 5 these
    // are neighbours with the same cell style, inherited ones included.
    switch (holder->formatKind()) {
    case 5:
        if (hasNeighbour && cellStyleIdAt(row, column, true, nullptr) == cellStyleIdAt(nRow, nColumn, true, nullptr))
            effective = inside;
        break;
    // Cells of one row meet at their left and right edges, so only vertical edges change here; for
    // kind 3 only horizontal ones do.
    case 2:
        if (!horizontal && innerEdge)
            effective = inside;
        break;
    case 3:
        if (horizontal && innerEdge)
            effective = inside;
        break;
    case 4:
        if (innerEdge)
            effective = inside;
        break;
    default: break;
    }
    // The holder may have been found by another of its lines, so the one chosen here can be
    // missing and the default stands in.
    const KoGridFormat* ownGrid = gridOf(holder, effective);
    const KoGridFormat& own = ownGrid ? *ownGrid : KoTableFormat::defaultGridFormat();
    // A property that the cell's side overrides is final, and the neighbour is not asked.
    if (!followNeighbour || !hasNeighbour || (own.overrideMask & property) == property)
        return own;
    // A neighbour that nothing gives a line for this edge leaves it to the cell.
    if (!holderOf(getFormat(nRow, nColumn), property, oppositeOf(type)))
        return own;
    // The last argument keeps the neighbour from asking back, which would never end.
    const KoGridFormat& theirs = getStyledGridFormat(nRow, nColumn, property, oppositeOf(type), false);
    if ((theirs.overrideMask & property) == property)
        return theirs;
    // Neither side overrides the property. A side with a cell style beats one without, and a style
    // set on the cell itself beats an inherited one; if both are set on the cells, this cell wins.
    if (holder->formatKind() == 5) {
        std::int32_t ownLevel = 0;
        std::int32_t theirLevel = 0;
        const std::uint32_t ownId = cellStyleIdAt(row, column, true, &ownLevel);
        const std::uint32_t theirId = cellStyleIdAt(nRow, nColumn, true, &theirLevel);
        if ((ownId != 0 && theirId == 0) || ownLevel == kLevelCell)
            return own;
        if (theirLevel == kLevelCell || (ownId == 0 && theirId != 0))
            return theirs;
    }
    // As a last resort a value that differs from the default beats the default, this cell's side
    // first.
    if (valueDiffersFromDefault(property, own))
        return own;
    if (valueDiffersFromDefault(property, theirs))
        return theirs;
    return own;
}

// Public operations

Tarn::ErrorStatus KoDbTableContent::setTableStyleId(const KoDbObjectId& tableStyleId)
{
    // The 8 is kMergeSkipMissing: a style whose name the new table style lacks is not created
    // there. Cells and columns that used it are left without one, and rows get the style for their
    // position.
    return Imp::of(this)->setTableStyleId(tableStyleId, 8);
}

KoString KoDbTableContent::cellStyle(std::int32_t row, std::int32_t column) const
{
    const Imp* imp = Imp::of(this);
    // Only the record's own style is named; a cell that merely inherits one gives an empty string.
    const std::uint32_t id = imp->cellStyleIdAt(row, column, false, nullptr);
    if (id == 0 || imp->tableStyleId.isNull())
        return KoString();
    // An id that the table style does not hold also gives an empty name.
    const KoCellStyle* cell = imp->useTableStyle([&](const KoDbTableStyle* style) { return styleById(style, id); });
    return cell ? cell->name() : KoString();
}

Tarn::ErrorStatus KoDbTableContent::setCellStyle(std::int32_t row, std::int32_t column, const char16_t* name)
{
    return Imp::of(this)->setCellStyle(row, column, name);
}

std::uint32_t KoDbTableContent::cellStyleIdAt(std::int32_t row, std::int32_t column, bool inherit,
                                              std::int32_t* level) const
{
    return Imp::of(this)->cellStyleIdAt(row, column, inherit, level);
}

std::int32_t KoDbTableContent::cellClassAt(std::int32_t row, std::int32_t column) const
{
    return Imp::of(this)->cellClassAt(row, column);
}

bool KoDbTableContent::isTitleSuppressed() const
{
    return Imp::of(this)->isTitleSuppressed();
}

bool KoDbTableContent::isHeaderSuppressed() const
{
    return Imp::of(this)->isHeaderSuppressed();
}

Tarn::ErrorStatus KoDbTableContent::suppressTitleRow(bool suppress)
{
    return Imp::of(this)->suppressTitleRow(suppress);
}

Tarn::ErrorStatus KoDbTableContent::suppressHeaderRow(bool suppress)
{
    return Imp::of(this)->suppressHeaderRow(suppress);
}

/*
 * Helpers for table contents: they convert angles and flags, merge and compare, read and copy grid
 * lines and cell formats, and reset layout state. They hold no state of their own; results go back
 * as return values, through reference parameters or into the content itself. Some go through the
 * public calls of the content, others reach its inner cells through the of() functions. The older
 * override flags share one table of bits per row kind, which serves both directions of the
 * conversion. The last functions count label rows at the top and bottom and decide whether a table
 * holds more than the older format can keep.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

using namespace KoCellRanges;

namespace kodb::tabledata {

namespace {

constexpr double kTolerance = 1e-6;

bool nearZero(double value)
{
    return std::fabs(value) < kTolerance;
}

} // namespace

// Turns 0 to 3 give 0, a quarter, a half and three quarters of a turn in radians; a count outside
// that range gives 0.
double quarterTurnToAngle(std::int32_t turns)
{
    return turns >= 0 && turns <= 3 ? turns * std::numbers::pi / 2 : 0.0;
}

// The way back from quarterTurnToAngle, within kTolerance. An angle that is no multiple of a
// quarter turn, such as pi / 4, gives -1.
std::int32_t angleToQuarterTurn(double angle)
{
    constexpr double kTurn = 2 * std::numbers::pi;
    const double normal = kodb::normalizedAngle(angle);
    // An angle a hair below zero can normalize to just under a full turn, so both ends count as 0.
    if (nearZero(normal) || nearZero(normal - kTurn))
        return 0;
    for (std::int32_t turns = 1; turns <= 3; ++turns)
        if (nearZero(normal - turns * std::numbers::pi / 2))
            return turns;
    return -1;
}

// Answers which mask settles the bit: 0 for the first, 1 for the second, 2 for the third, -1 for
// none. For kind 1 the earliest mask with the bit wins, so bit 4 in masks 0, 4 and 4 gives 1; kind
// 3 looks at the third mask alone.
std::int32_t pickMaskForRowKind(std::int32_t rowKind, std::uint32_t bit, std::uint32_t first, std::uint32_t second,
                                std::uint32_t third)
{
    const bool inFirst = (first & bit) != 0;
    const bool inSecond = (second & bit) != 0;
    const bool inThird = (third & bit) != 0;
    switch (rowKind) {
    case 1: return inFirst ? 0 : inSecond ? 1 : inThird ? 2 : -1;
    case 2: return inFirst && inSecond ? 1 : inThird ? 2 : -1;
    case 3: return inThird ? 2 : -1;
    default: return -1;
    }
}

std::int32_t indexOfCell(const KoArray<KoCell>& list, const KoCell& address)
{
    // The search is linear and gives the first match, or -1; the address may itself be an element
    // of the list.
    for (std::int32_t i = 0; i < list.length(); ++i)
        if (&list[i] == &address || (list[i].row == address.row && list[i].column == address.column))
            return i;
    return -1;
}

bool addressesDiffer(const KoCell& address, const KoCell& packed)
{
    return address != packed;
}

Tarn::ErrorStatus mergeBySpan(KoDbFormattedTableData& content, std::int32_t row, std::int32_t column,
                              const std::int32_t spans[3])
{
    // spans[1] counts columns and spans[2] counts rows; spans[0] is not read. A span below 1
    // counts as 1, so a single cell needs no merge. Row 2, column 1 with spans of 3 columns and 2
    // rows merges rows 2 to 3 and columns 1 to 3.
    if (spans[1] < 2 && spans[2] < 2)
        return Tarn::eOk;
    // The last row and column are reckoned in 64 bits: spans that reach past the 32-bit range reach past any
    // table, as a range outside the table does.
    const std::int64_t bottom = std::int64_t{row} + std::max(spans[2], 1) - 1;
    const std::int64_t right = std::int64_t{column} + std::max(spans[1], 1) - 1;
    constexpr std::int64_t kLast = std::numeric_limits<std::int32_t>::max();
    if (bottom > kLast || right > kLast)
        return Tarn::eInvalidInput;
    return content.merge({row, column, static_cast<std::int32_t>(bottom), static_cast<std::int32_t>(right)});
}

// Compares one property, so the argument must be a single bit: a combination of bits matches no
// case and answers false, as a null format does. The spacing is compared within kTolerance.
bool gridPropertyEquals(const KoGridFormat& grid, std::uint32_t property, const KoGridFormat* other)
{
    if (!other)
        return false;
    switch (property) {
    case KoDb::kGridPropLineStyle: return grid.lineStyle == other->lineStyle;
    case KoDb::kGridPropLineWeight: return grid.lineWeight == other->lineWeight;
    case KoDb::kGridPropLinetype: return grid.linetype == other->linetype;
    case KoDb::kGridPropColor: return grid.color == other->color;
    case KoDb::kGridPropVisibility: return grid.visibility == other->visibility;
    case KoDb::kGridPropDoubleLineSpacing: return nearZero(grid.doubleLineSpacing - other->doubleLineSpacing);
    default: return false;
    }
}

// Moves an address to the cell of its merged range that lies on the asked edges. In a range over
// rows 1 to 3 and columns 2 to 4, the bottom edge takes (1, 2) to (3, 2). Bottom wins over top and
// right over left; a direction without an edge bit keeps its index.
KoCell mergedEdgeCell(const KoDbFormattedTableData& content, const KoCell& address, std::uint32_t edges)
{
    const KoCellRange merged = content.getMergeRange(address.row, address.column);
    if (!isCellRange(merged))
        return address;
    KoCell cell = address;
    if ((edges & KoDb::kHorzBottom) != 0)
        cell.row = merged.bottomRow;
    else if ((edges & KoDb::kHorzTop) != 0)
        cell.row = merged.topRow;
    if ((edges & KoDb::kVertRight) != 0)
        cell.column = merged.rightColumn;
    else if ((edges & KoDb::kVertLeft) != 0)
        cell.column = merged.leftColumn;
    return cell;
}

// Gathers the properties on which the lines of the types mask agree. On entry propertyMask names
// the properties wanted; on return its remaining bits name those that the lines read have in
// common, with values from the first line read.
Tarn::ErrorStatus commonGridProperty(const KoTableFormat& format, std::uint32_t types, KoGridProperty& property)
{
    std::vector<std::uint32_t> lines;
    // The line types are single bits, so doubling up to kVertRight visits each of them.
    for (std::uint32_t bit = 1; bit <= KoDb::kVertRight; bit <<= 1)
        if ((types & bit) != 0)
            lines.push_back(bit);
    if (lines.empty())
        return Tarn::eInvalidInput;
    std::uint32_t mask = property.propertyMask & KoDb::kGridPropAll;
    // An empty request stands for all grid properties.
    if (mask == 0)
        mask = KoDb::kGridPropAll;
    property.propertyMask = mask;
    Tarn::ErrorStatus status = Tarn::eOk;
    bool first = true;
    for (const std::uint32_t type : lines) {
        KoGridProperty scratch;
        scratch.propertyMask = property.propertyMask;
        status = format.getGridProperty(type, scratch);
        if (status != Tarn::eOk)
            continue;
        if (first) {
            // The first line that can be read supplies the values; later lines can only take bits
            // out of the mask.
            property = scratch;
            first = false;
            continue;
        }
        // If two lines differ in weight alone, the weight bit goes and the others stay. Later
        // reads ask just for the bits left, and a mismatch in a property already dropped changes
        // nothing.
        std::uint32_t& kept = property.propertyMask;
        if (scratch.lineStyle != property.lineStyle)
            kept &= ~std::uint32_t(KoDb::kGridPropLineStyle);
        if (scratch.lineWeight != property.lineWeight)
            kept &= ~std::uint32_t(KoDb::kGridPropLineWeight);
        if (scratch.linetype != property.linetype)
            kept &= ~std::uint32_t(KoDb::kGridPropLinetype);
        if (!(scratch.color == property.color))
            kept &= ~std::uint32_t(KoDb::kGridPropColor);
        if (scratch.visibility != property.visibility)
            kept &= ~std::uint32_t(KoDb::kGridPropVisibility);
        if (scratch.doubleLineSpacing != property.doubleLineSpacing)
            kept &= ~std::uint32_t(KoDb::kGridPropDoubleLineSpacing);
        // With no common property left, further lines cannot bring one back.
        if (kept == 0)
            break;
    }
    return status;
}

// A format may have no data at all, so that is checked before its map of grid formats is searched.
bool hasGridFormat(const KoTableFormat& format, std::uint32_t type)
{
    return format.data() && format.data()->gridFormats.count(type) != 0;
}

// A line type without a grid format of its own overrides nothing and gives 0.
std::uint32_t gridOverrideMask(const KoTableFormat& format, std::uint32_t type)
{
    if (!hasGridFormat(format, type))
        return 0;
    return format.data()->gridFormats.at(type)->overrideMask;
}

Tarn::ErrorStatus clearGridOverrides(KoTableFormat& format)
{
    // Only the override marks go; the values of the grid formats stay, and types without an entry
    // get none.
    for (std::uint32_t type = 1; type <= KoDb::kVertRight; type <<= 1)
        if (hasGridFormat(format, type))
            format.formatData().gridFormats.at(type)->overrideMask = 0;
    return Tarn::eOk;
}

// A negative content index stands for the content settings of the cell's own format, not for one
// of its contents. The first pointer leads into data that the cell's format holds, so it must not
// outlive that data.
KoContentFormat* formatSettingsOf(KoFormattedTableDataCell& cell, std::int32_t content)
{
    if (content < 0)
        return &cell.format.formatData().content;
    return cell.makeContentFormat(content);
}

// Bit 1 clears the measured sizes, and either of bits 1 and 2 clears the offset and the line. Flag
// 2 therefore resets the position and keeps the sizes, while flag 4 alone changes nothing here.
void resetContentGeometry(KoTableContentLayout& layout, std::uint32_t flags)
{
    if ((flags & 1) != 0) {
        layout.textBoxWidth = 0.0;
        layout.textBoxHeight = 0.0;
        layout.extentWidth = 0.0;
        layout.extentHeight = 0.0;
    }
    if ((flags & 3) != 0) {
        layout.boxOffset = KoGeVector3d();
        layout.line = 0;
    }
}

void clearLayoutState(KoTableCellLayout& layout, std::uint32_t mask)
{
    // The state bits of the mask go in every case; the required size goes only with bit 1. The
    // same mask then decides what each content loses.
    layout.state &= ~mask;
    if ((mask & 1) != 0) {
        layout.requiredWidth = 0.0;
        layout.requiredHeight = 0.0;
    }
    for (KoTableContentLayout& content : layout.contents)
        resetContentGeometry(content, mask);
}

// Folds change bits into layout bits: 4 or 8 gives 4, 1 or 2 gives 3, and both groups together
// give 7. A change of 10 (8 and 2) thus gives 7, a change of 8 gives 4.
std::uint32_t layoutMaskOfChange(std::uint32_t changes)
{
    const bool look = (changes & 12) != 0;
    const bool measure = (changes & 3) != 0;
    return look && measure ? 7u : look ? 4u : measure ? 3u : 0u;
}

Tarn::ErrorStatus takeTableStyle(KoDbTableContent& content, KoDbTableStyle* style, std::uint32_t options)
{
    return KoDbImpTableContent::of(&content)->setTableStyle(style, options);
}

Tarn::ErrorStatus applyOlderEdgeFormats(KoDbFormattedTableData& content, std::int32_t row, std::int32_t column,
                                        std::uint32_t applyMask, std::uint32_t leaveMask, std::uint32_t properties,
                                        const std::vector<const KoTableCellEdge*>& edges)
{
    // Exactly four edges are needed, in the order top, right, bottom, left; an entry may be null.
    // The address must be a real cell, and the check comes before the first change.
    if (edges.size() != 4 || row < 0 || column < 0 || row >= content.numRows() || column >= content.numColumns())
        return Tarn::eInvalidInput;
    // The two arrays run in step with the edges, so entry i of each must mean the same side.
    constexpr std::uint32_t kEdgeBits[] = {1, 2, 4, 8};
    constexpr KoDb::GridLineType kLines[] = {KoDb::kHorzTop, KoDb::kVertRight, KoDb::kHorzBottom, KoDb::kVertLeft};
    for (std::size_t i = 0; i < 4; ++i) {
        const KoTableCellEdge* edge = edges[i];
        // leaveMask wins over applyMask: with 15 to apply and 2 to leave, the right edge keeps its
        // format. For the others the properties are added to the overrides already set.
        if (!edge || (applyMask & kEdgeBits[i]) == 0 || (leaveMask & kEdgeBits[i]) != 0)
            continue;
        (void)content.setGridColor(row, column, kLines[i], edge->color);
        (void)content.setGridLineWeight(row, column, kLines[i], edge->lineWeight);
        (void)content.setGridVisibility(row, column, kLines[i], edge->visibility);
        (void)content.setOverride(row, column, kLines[i], content.getOverride(row, column, kLines[i]) | properties);
    }
    return Tarn::eOk;
}

// Packs the column into the upper 16 bits and the row into the lower, so row 2, column 3 gives
// 196610. Keys are distinct for indices from 0 to 65535; higher bits are cut off.
std::uint32_t gridMapKey(const KoCell& cell)
{
    return (static_cast<std::uint32_t>(cell.column) & 0xFFFFu) << 16 | (static_cast<std::uint32_t>(cell.row) & 0xFFFFu);
}

Tarn::ErrorStatus setGridMapEntry(GridFormatMap& map, const KoCell& cell, std::uint32_t type,
                                  const KoGridProperty& property)
{
    // Creates the entries for the cell and the line type as needed and replaces a property already
    // filed there.
    map[gridMapKey(cell)][type] = property;
    return Tarn::eOk;
}

Tarn::ErrorStatus fillGridFormatMap(const KoDbFormattedTableData& content, const KoCellRange& range, GridFormatMap& map)
{
    // The range is expanded first, then ordered and clipped to the table; if no cells are left,
    // the map is not touched.
    const KoCellRange cells = intersection(orderCorners(expand(&content, range)), wholeTable(&content));
    if (!isCellRange(cells))
        return Tarn::eInvalidInput;
    // Just the four outer lines of each cell are filed. A line between two neighbours appears
    // under both keys, as the bottom of one and the top of the other.
    constexpr KoDb::GridLineType kOuter[] = {KoDb::kHorzTop, KoDb::kHorzBottom, KoDb::kVertLeft, KoDb::kVertRight};
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column)
            for (const KoDb::GridLineType type : kOuter) {
                KoGridProperty property;
                (void)content.getGridProperty(row, column, type, property);
                (void)setGridMapEntry(map, {row, column}, type, property);
            }
    return Tarn::eOk;
}

Tarn::ErrorStatus copyCellFormatToRange(KoDbFormattedTableData& content, const KoCell& source, const KoCellRange& range)
{
    auto* imp = KoDbImpFormattedTableData::of(&content);
    const KoFormattedTableDataCell* from = imp->formattedCell(source.row, source.column);
    const KoCellRange cells = intersection(orderCorners(expand(&content, range)), wholeTable(&content));
    if (!from || !isCellRange(cells))
        return Tarn::eInvalidInput;
    // Called after the checks and before the first cell changes, so refused input does not reach
    // it.
    imp->prepareForWrite(true);
    constexpr std::uint32_t kLocks = KoDb::kCellStateContentLocked | KoDb::kCellStateDataLocked;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column) {
            KoFormattedTableDataCell* to = imp->formattedCell(row, column);
            // The source may lie inside the range and must not be copied onto itself.
            if (!to || to == from)
                continue;
            (void)to->copyFormatFrom(from, 0);
            // The two lock bits come from the source, set or clear; the other state bits of the
            // target stay.
            to->state = (to->state & ~kLocks) | (from->state & kLocks);
            imp->updateFormatInheritance(row, column);
        }
    // Edges are shared between neighbours, so this runs once, after the cells of the range have
    // their new formats.
    imp->shareAllEdges();
    return Tarn::eOk;
}

// Brings the value contents in line with the data type of their cells: a value that differs is
// marked as overriding, one that agrees takes over the cell's format string. A missing cell ends
// the pass with eInvalidInput, and cells before it keep their changes.
Tarn::ErrorStatus rederiveDataFormats(KoDbFormattedTableData& content)
{
    auto* imp = KoDbImpFormattedTableData::of(&content);
    for (std::int32_t row = 0; row < imp->numRows(); ++row)
        for (std::int32_t column = 0; column < imp->numColumns(); ++column) {
            KoFormattedTableDataCell* cell = imp->formattedCell(row, column);
            if (!cell)
                return Tarn::eInvalidInput;
            for (std::int32_t i = 0; i < cell->numContents(); ++i) {
                auto* value = KoFormattedCellContent::cast(cell->contentAt(i));
                if (!value || value->contentType() != KoDb::kCellContentTypeValue)
                    continue;
                KoValue::DataType inherited = KoValue::kTypeNone;
                KoValue::UnitType unit = KoValue::kUnitNone;
                (void)cell->format.getDataType(inherited, unit);
                KoContentFormat* own = value->contentFormat();
                const bool overrides = own && (own->overrideMask & KoDb::kCellPropDataType) != 0;
                // An override mark already present is respected even when the types agree. A
                // content without a valid value cannot conflict, so it inherits unless it is
                // marked.
                if (overrides || (value->rawValue().isValid() && value->rawValue().dataType() != inherited)) {
                    value->makeContentFormat().overrideMask |= KoDb::kCellPropDataType | KoDb::kCellPropDataFormat;
                } else {
                    KoString format;
                    (void)cell->format.format(format);
                    // The format is set on a copy, which then replaces the held value; a null
                    // format string is passed as an empty one.
                    KoValue held = value->rawValue();
                    (void)held.setFormat(format.kwszPtr() ? format.kwszPtr() : u"");
                    value->setRawValue(held);
                }
                // Only the first value content of a cell is treated; contents of other kinds
                // before it are passed over.
                break;
            }
        }
    return Tarn::eOk;
}

void markTableChanged(KoDbTableContent& content, std::uint32_t flags)
{
    KoDbImpTableContent::of(&content)->markTableChanged(flags);
}

// Older override flags

namespace {

// The older flag bits for one kind of row, with the id of the cell style that belongs to it.
struct RowTypeFlags
{
    std::int32_t rowType;
    std::uint32_t styleId;
    std::uint32_t color;
    std::uint32_t background;
    std::uint32_t backgroundNone;
    std::uint32_t alignment;
    std::uint32_t textStyle;
    std::uint32_t textHeight;
    std::uint32_t dataType;
};

// Within a column the bit doubles from title to header to data, for example 32, 64 and 128 for the
// color. No two entries share a bit, so the flags of the three kinds can be joined in one word.
constexpr RowTypeFlags kRowTypes[] = {
    {KoDb::kTitleRow, 1, 32, 256, 2048, 16384, 131072, 1048576, 8388608},
    {KoDb::kHeaderRow, 2, 64, 512, 4096, 32768, 262144, 2097152, 16777216},
    {KoDb::kDataRow, 3, 128, 1024, 8192, 65536, 524288, 4194304, 33554432},
};

constexpr std::uint32_t kHorzMargins = KoDb::kCellPropMarginLeft | KoDb::kCellPropMarginRight;
constexpr std::uint32_t kVertMargins = KoDb::kCellPropMarginTop | KoDb::kCellPropMarginBottom;
// These flags lie below the row bits and have no version per row kind: a margin flag set for one
// kind holds for all.
constexpr std::uint32_t kFlagFlow = 4;
constexpr std::uint32_t kFlagHorzMargin = 8;
constexpr std::uint32_t kFlagVertMargin = 16;

const RowTypeFlags* flagsOf(std::int32_t rowType)
{
    for (const RowTypeFlags& flags : kRowTypes)
        if (flags.rowType == rowType)
            return &flags;
    // A row type without an entry counts as a data row, so the result is never null and callers
    // can dereference it.
    return &kRowTypes[2];
}

} // namespace

// Maps current property bits to the older flags of one row kind. A title row that overrides the
// content color and the left margin gives 32 + 8 = 40.
std::uint32_t olderFlagsOfCellProperties(std::uint32_t properties, std::int32_t rowType)
{
    const RowTypeFlags& row = *flagsOf(rowType);
    std::uint32_t flags = 0;
    if ((properties & KoDb::kCellPropContentColor) != 0)
        flags |= row.color;
    // The older flags have two background bits where the properties have one, so both are set: 256
    // + 2048 for a title row.
    if ((properties & KoDb::kCellPropBackgroundColor) != 0)
        flags |= row.background | row.backgroundNone;
    if ((properties & KoDb::kCellPropAlignment) != 0)
        flags |= row.alignment;
    if ((properties & KoDb::kCellPropTextStyle) != 0)
        flags |= row.textStyle;
    if ((properties & KoDb::kCellPropTextHeight) != 0)
        flags |= row.textHeight;
    if ((properties & (KoDb::kCellPropDataType | KoDb::kCellPropDataFormat)) != 0)
        flags |= row.dataType;
    if ((properties & kHorzMargins) != 0)
        flags |= kFlagHorzMargin;
    if ((properties & kVertMargins) != 0)
        flags |= kFlagVertMargin;
    return flags;
}

// Flags that belong to the table and not to a row kind. The style may be null; the title and
// header bits are then left out, while flow and margins are still read.
std::uint32_t olderTableWideFlags(const KoDbTableContent& content, const KoDbTableStyle* style)
{
    std::uint32_t flags = 0;
    if (style && content.numRows() > 0) {
        // The bit records a difference from the style, not the suppression itself: a title hidden
        // in both sets nothing.
        if (style->isTitleSuppressed() != content.isTitleSuppressed())
            flags |= 1;
        if (style->isHeaderSuppressed() != content.isHeaderSuppressed())
            flags |= 2;
    }
    // The address with -1 for row and column reads the overrides of the table as a whole.
    const std::uint32_t table = content.getOverride(-1, -1, -1);
    if ((table & KoDb::kCellPropFlowDirBtoT) != 0)
        flags |= kFlagFlow;
    if ((table & kHorzMargins) != 0)
        flags |= kFlagHorzMargin;
    if ((table & kVertMargins) != 0)
        flags |= kFlagVertMargin;
    return flags;
}

std::uint32_t olderTableOverrideFlags(const KoDbTableContent& content)
{
    const auto* imp = KoDbImpTableContent::of(&content);
    KoDbObjectPointer<KoDbTableStyle> style;
    // An id that is not valid is not opened. If the style cannot be had, the result is just the
    // table-wide flags.
    const bool styled = imp->tableStyleId.isValid() && style.open(imp->tableStyleId, KoDb::kForRead) == Tarn::eOk;
    std::uint32_t flags = olderTableWideFlags(content, styled ? style.object() : nullptr);
    if (!styled)
        return flags;
    std::vector<KoString> names;
    (void)style->getCellStyles(names);
    for (const RowTypeFlags& row : kRowTypes)
        for (const KoString& name : names) {
            const KoCellStyle* cell = style->cellStyle(name.kwszPtr());
            // Cell styles are matched by id, so their names do not matter, and styles with ids
            // other than 1 to 3 add nothing. Overrides of the style and of its content settings
            // both count.
            if (cell && static_cast<std::uint32_t>(cell->id()) == row.styleId)
                flags |= olderFlagsOfCellProperties(cell->overrideMask() | cell->dataOrDefault().content.overrideMask,
                                                    row.rowType);
        }
    return flags;
}

// The reverse of olderFlagsOfCellProperties, but coarser: a left margin alone goes out as flag 8
// and comes back as left and right. Either background bit is enough, and the data type flag
// restores both type and format.
std::uint32_t cellPropertiesFromOlderFlags(std::uint32_t flags, std::int32_t rowType)
{
    const RowTypeFlags& row = *flagsOf(rowType);
    std::uint32_t properties = 0;
    if ((flags & kFlagVertMargin) != 0)
        properties |= kVertMargins;
    if ((flags & kFlagHorzMargin) != 0)
        properties |= kHorzMargins;
    if ((flags & row.color) != 0)
        properties |= KoDb::kCellPropContentColor;
    if ((flags & (row.background | row.backgroundNone)) != 0)
        properties |= KoDb::kCellPropBackgroundColor;
    if ((flags & row.alignment) != 0)
        properties |= KoDb::kCellPropAlignment;
    if ((flags & row.textStyle) != 0)
        properties |= KoDb::kCellPropTextStyle;
    if ((flags & row.textHeight) != 0)
        properties |= KoDb::kCellPropTextHeight;
    if ((flags & row.dataType) != 0)
        properties |= KoDb::kCellPropDataType | KoDb::kCellPropDataFormat;
    return properties;
}

namespace {

// A count of label rows grows or shrinks until no merged range crosses its boundary.
std::int32_t keepMergesWhole(const KoDbImpTableContent& imp, std::int32_t count, bool fromTop)
{
    const std::int32_t rows = imp.numRows();
    // Each new count may cut another merged range, so the ranges are gathered afresh, for at most
    // 50 passes.
    for (int pass = 0; pass < 50 && count > 0; ++pass) {
        const KoCellRange covered =
            fromTop ? KoCellRange{0, -1, count - 1, -1} : KoCellRange{rows - count, -1, rows - 1, -1};
        std::vector<KoCellRange> merged;
        (void)imp.mergedRangesIn(covered, merged);
        bool crossed = false;
        for (const KoCellRange& range : merged) {
            if (contains(covered, range))
                continue;
            // The count moves back so that the merged range falls outside. From the top, a count
            // of 3 and a merge over rows 2 to 4 gives 2. From the bottom of 10 rows, a count of 3
            // and a merge over rows 5 to 7 also gives 2.
            crossed = true;
            if (fromTop)
                count = range.topRow == count ? 0 : range.topRow;
            else
                count = rows - range.bottomRow - 1;
            // The remaining ranges were gathered for the old count and are not used further.
            break;
        }
        if (!crossed)
            break;
    }
    return count;
}

} // namespace

std::int32_t leadingRowsOfKind(const KoDbTableContent& content)
{
    const auto* imp = KoDbImpTableContent::of(&content);
    std::int32_t count = 0;
    // Counts rows from the top while the class of the whole row, read with column -1, is 1; the
    // first other row ends the count. The result may then shrink so as not to cut a merge.
    while (count < imp->numRows() && imp->cellClassAt(count, -1) == 1)
        ++count;
    return keepMergesWhole(*imp, count, true);
}

std::int32_t trailingRowsOfKind(const KoDbTableContent& content)
{
    const auto* imp = KoDbImpTableContent::of(&content);
    std::int32_t count = 0;
    // The same count from the last row upwards: with 6 rows, the rows asked are 5, 4, 3 and so on.
    while (count < imp->numRows() && imp->cellClassAt(imp->numRows() - 1 - count, -1) == 1)
        ++count;
    return keepMergesWhole(*imp, count, false);
}

// Every margin is compared with both margins of the table, as the older format keeps one pair for all cells.
bool needsCurrentTableFormat(const KoDbTableContent& content, bool tableFlag)
{
    const auto* imp = KoDbImpTableContent::of(&content);
    // A data link settles the answer before rows, columns and cells are looked at.
    if (tableFlag || (imp->contentFlags & KoDbImpLinkedTableData::kHasDataLink) != 0)
        return true;
    const std::int32_t rows = imp->numRows();
    const std::int32_t columns = imp->numColumns();
    const bool title = !imp->isTitleSuppressed();
    const bool header = !imp->isHeaderSuppressed();
    // The kind a row has by position alone: with title and header shown, rows 0 and 1 are 1 and 2
    // and the rest 3. With the title suppressed, row 0 is 2 and row 1 already 3.
    auto impliedKind = [&](std::int32_t row) -> std::uint32_t {
        if (row == 0)
            return title ? 1u : header ? 2u : 3u;
        if (row == 1)
            return title && header ? 2u : 3u;
        return 3u;
    };
    const double horizontal = imp->tableFormat.margin(KoDb::kCellMarginLeft);
    const double vertical = imp->tableFormat.margin(KoDb::kCellMarginTop);
    // Tests what rows, columns and cells have in common: a tool tip, a margin unlike the table's,
    // a grid line that is not single or one with a linetype set.
    auto special = [&](const KoTableFormat& format, const KoString& toolTip) {
        if (!toolTip.isEmpty())
            return true;
        for (const std::uint32_t side : {1u, 2u, 4u, 8u}) {
            const double margin = format.margin(side);
            if (!nearZero(margin - horizontal) || !nearZero(margin - vertical))
                return true;
        }
        for (std::uint32_t type = 1; type <= KoDb::kVertRight; type <<= 1)
            if (format.gridLineStyle(type) != KoDb::kGridLineStyleSingle || format.gridLinetype(type).isValid())
                return true;
        return false;
    };
    for (std::int32_t row = 0; row < rows; ++row) {
        const KoTableRow* record = imp->tableRow(row);
        const std::uint32_t style = record->cellStyle;
        // A style of 0 means none is set. A set style is acceptable only if it repeats the kind
        // implied by position: 2 on row 0 passes when the title is suppressed and the header
        // shown.
        if ((style != 0 && style > 3) || (style != 0 && style != impliedKind(row)))
            return true;
        if (record->customData != 0 || !record->namedData.empty() || special(record->format, record->toolTip))
            return true;
    }
    for (std::int32_t column = 0; column < columns; ++column) {
        const KoTableColumn* record = imp->tableColumn(column);
        // Kinds follow from the row position, so a column with a cell style of its own cannot be
        // implied and counts at once, whatever the id.
        if (record->cellStyle != 0 || !record->name.isEmpty() || record->customData != 0 ||
            !record->namedData.empty() || special(record->format, record->toolTip))
            return true;
    }
    for (std::int32_t row = 0; row < rows; ++row)
        for (std::int32_t column = 0; column < columns; ++column) {
            const KoTableCell* cell = imp->tableCell(row, column);
            // A cell may hold at most one content, and a single state bit, such as a lock, is
            // enough to answer true.
            if (cell->cellStyle != 0 || cell->numContents() > 1 || cell->state != 0 || cell->customData != 0 ||
                !cell->namedData.empty() || special(cell->format, cell->toolTip))
                return true;
        }
    return false;
}

} // namespace kodb::tabledata

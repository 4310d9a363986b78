// Binary filing of a table. Copies, undo and clones carry the whole table content (the live record); drawing
// files hold the older table model: sizes, one record per cell and the overrides of the row types.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>

#include "database/entities/entity_imp.h"
#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/data/table_data/table_records.h"
#include "tables/entity/table_edge_flags.h"
#include "tables/entity/table_imp.h"

#include <algorithm>
#include <limits>

namespace {

// The flag of the file record that says the rows run down.
constexpr std::uint16_t kFlowsDownFlag = 0x0010;
// Versions from here on keep the value of a cell and the data types of the row types.
constexpr std::int32_t kValueRecordVersion = 26;

// Older cell override bits.
enum CellBit : std::uint32_t {
    // Bits 0 to 5 and 18 belong to the cell and its first content. Bits 6 to 17 are taken by the
    // edges, as the three functions below work them out, so a new flag must not fall in that
    // range.
    kCellAlignment = 1u << 0,
    kCellBackgroundNone = 1u << 1,
    kCellBackground = 1u << 2,
    kCellContentColor = 1u << 3,
    kCellTextStyle = 1u << 4,
    kCellTextHeight = 1u << 5,
    kCellDataType = 1u << 18,
};

// Works out the bit that says an edge's colour follows in the cell record. The argument is an
// index into kEdgeMasks and kEdgeLines, 0 to 3, not a mask: the right edge, index 1, gives bit 7.
std::uint32_t edgeColorBit(std::int32_t e)
{
    return 1u << (6 + e);
}
std::uint32_t edgeWeightBit(std::int32_t e)
{
    return 1u << (10 + e);
}
// Visibilities take bits 14 to 17, so the left edge, index 3, ends right below kCellDataType at
// bit 18.
std::uint32_t edgeVisibilityBit(std::int32_t e)
{
    return 1u << (14 + e);
}

// The edges of the older model in their order (top, right, bottom, left) and their grid line types.
constexpr std::uint32_t kEdgeMasks[4] = {1, 2, 4, 8};
// Runs parallel to kEdgeMasks: an index must mean the same side in both, since olderCell and
// readCellRecord test the mask from one array and pass on the line type from the other for the
// same edge.
constexpr KoDb::GridLineType kEdgeLines[4] = {KoDb::kHorzTop, KoDb::kVertRight, KoDb::kHorzBottom, KoDb::kVertLeft};
// The grid properties that an edge record of the older model carries.
constexpr std::uint32_t kEdgeGridProperties =
    KoDb::kGridPropColor | KoDb::kGridPropLineWeight | KoDb::kGridPropVisibility;

// Row types in the order of the file record: title, header, data.
constexpr std::int32_t kRecordRowTypes[3] = {KoDb::kTitleRow, KoDb::kHeaderRow, KoDb::kDataRow};

// A cell's property overrides in the older cell bits 0 to 5 and 18.
std::uint32_t cellBitsOfProperties(std::uint32_t properties)
{
    return kodb::tables::convertFlagWord(properties);
}

// Gives the colour that is written in place of a fill of none. The record's fill slot holds a true
// colour, so the absence of a fill has a flag of its own, and on reading that flag wins over this
// colour.
KoCmColor byBlock()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kByBlock);
    return color;
}

KoCmColor none()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kNone);
    return color;
}

// Asks the filer for the version being written or read. The answer starts at kZsfCurrent, so a
// filer that leaves it alone is treated as filing the current version.
std::int32_t versionOf(KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    return static_cast<std::int32_t>(version);
}

// The row types' style values against which the file record keeps only what differs.
struct StyleLook
{
    // Null when the style cannot be opened. The comparisons then run against fixed values: a
    // default colour, weight -2 and visibility 0.
    const KoDbTableStyle* style = nullptr;
    std::int32_t rowType = KoDb::kDataRow;

    KoCmColor color(std::uint32_t type) const
    {
        return style ? style->gridColor(static_cast<std::int32_t>(type), rowType) : KoCmColor();
    }
    std::int32_t weight(std::uint32_t type) const
    {
        return style ? style->gridLineWeight(static_cast<std::int32_t>(type), rowType) : -2;
    }
    std::int32_t visibility(std::uint32_t type) const
    {
        // The answer is turned round: true from the style gives 0 and false gives 1, the numbering
        // in which the cell's own visibility is compared.
        return style && !style->gridVisibility(static_cast<std::int32_t>(type), rowType) ? 1 : 0;
    }
};

} // namespace

// The live record.

Tarn::ErrorStatus KoDbImpTable::writeLiveRecord(KoDbZsfFiler* filer) const
{
    // The fields go out in the order in which readLiveRecord takes them back: content, flags,
    // direction, break data, fragments. Nothing in the record names them, so a field added on one
    // side must be added at the same place on the other.
    const Tarn::ErrorStatus status = mContent->zsfOutFields(filer);
    (void)filer->writeUInt16(tableFlags);
    (void)filer->writeVector3d(mDirection);
    (void)filer->writeInt32(breaks ? 1 : 0);
    if (breaks) {
        (void)filer->writeInt32(static_cast<std::int32_t>(breaks->options));
        (void)filer->writeInt32(breaks->flowDirection);
        (void)filer->writeDouble(breaks->spacing);
        (void)filer->writeInt32(breaks->topLabelRows);
        (void)filer->writeInt32(breaks->bottomLabelRows);
        (void)filer->writeInt32(static_cast<std::int32_t>(breaks->fragmentSettings.size()));
        for (const KoTableBreakSettings& settings : breaks->fragmentSettings) {
            (void)filer->writeVector3d(settings.offset);
            (void)filer->writeDouble(settings.height);
            (void)filer->writeInt32(static_cast<std::int32_t>(settings.flags));
        }
    }
    (void)filer->writeInt32(static_cast<std::int32_t>(fragments.size()));
    for (const KoTableFragment& fragment : fragments) {
        (void)filer->writeVector3d(fragment.offset);
        (void)filer->writeInt32(fragment.firstRow);
        (void)filer->writeInt32(fragment.lastRow);
    }
    return status;
}

// Takes back what writeLiveRecord wrote, then adjusts the table to the kind of filer that carried
// it. The fields go straight into the table, so an early return on a read error leaves it with the
// part that was read, and without the filer-specific step and markAllCellsChanged.
Tarn::ErrorStatus KoDbImpTable::readLiveRecord(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = mContent->zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    std::int32_t hasBreaks = 0;
    if (filer->readUInt16(&tableFlags) != Tarn::eOk || filer->readVector3d(&mDirection) != Tarn::eOk ||
        filer->readInt32(&hasBreaks) != Tarn::eOk)
        return filer->filerStatus();
    // The value 1 alone announces break data. Any other value takes the branch that drops the
    // breaks the table held, so an undo back to a state without breaks removes them.
    if (hasBreaks == 1) {
        KoTableBreakData& b = breakData();
        std::int32_t options = 0;
        std::int32_t count = 0;
        if (filer->readInt32(&options) != Tarn::eOk || filer->readInt32(&b.flowDirection) != Tarn::eOk ||
            filer->readDouble(&b.spacing) != Tarn::eOk || filer->readInt32(&b.topLabelRows) != Tarn::eOk ||
            filer->readInt32(&b.bottomLabelRows) != Tarn::eOk || filer->readInt32(&count) != Tarn::eOk)
            return filer->filerStatus();
        b.options = static_cast<std::uint32_t>(options);
        // The table may already hold settings when a record is read into it, so they go before the
        // new ones are appended; otherwise two kept and two read would make four. The fragments
        // are cleared below for the same reason.
        b.fragmentSettings.clear();
        // Each setting is read before it is kept, so that a damaged count ends with the input.
        for (std::int32_t i = 0; i < count; ++i) {
            KoTableBreakSettings settings;
            std::int32_t flags = 0;
            if (filer->readVector3d(&settings.offset) != Tarn::eOk ||
                filer->readDouble(&settings.height) != Tarn::eOk || filer->readInt32(&flags) != Tarn::eOk)
                return filer->filerStatus();
            settings.flags = static_cast<std::uint32_t>(flags);
            b.fragmentSettings.push_back(settings);
        }
    } else {
        breaks.reset();
    }
    fragments.clear();
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    for (std::int32_t i = 0; i < count; ++i) {
        KoTableFragment fragment;
        if (filer->readVector3d(&fragment.offset) != Tarn::eOk || filer->readInt32(&fragment.firstRow) != Tarn::eOk ||
            filer->readInt32(&fragment.lastRow) != Tarn::eOk)
            return filer->filerStatus();
        fragments.push_back(fragment);
    }
    // The record is the same for copies, clones, id translation and undo; what differs is the
    // state that may be kept afterwards. Copies and the two kinds of clone drop kBlockGenerated
    // and kStyleReactor, which came across from the source table with tableFlags.
    switch (filer->filerType()) {
    case KoDb::kCopyFiler:
    case KoDb::kDeepCloneFiler:
    case KoDb::kWblockCloneFiler: setTableFlag(KoDbTable::kBlockGenerated | KoDbTable::kStyleReactor, false); break;
    case KoDb::kIdXlateFiler:
        clearGraphicsModified();
        setTableFlag(KoDbTable::kContentChanged, false);
        break;
    case KoDb::kUndoFiler: {
        indicatorWidth = indicatorHeight = 0.0;
        double width = 0.0;
        double height = 0.0;
        (void)indicatorSizes(width, height);
        break;
    }
    default: break;
    }
    markAllCellsChanged();
    return Tarn::eOk;
}

// The file record.

std::uint32_t KoDbImpTable::tableOverrideMask(const KoDbTableStyle* style) const
{
    // Gathers the mask that says which overrides follow in the table part of the file record. The
    // first row of a row type speaks for the whole type, so an override that sits on a later row
    // alone is not picked up by the loop. A type without rows adds nothing there.
    std::uint32_t mask = kodb::tabledata::olderTableWideFlags(*mContent, style);
    for (std::int32_t r = 0; r < 3; ++r) {
        const std::vector<std::int32_t> first = rowsOfType(kRecordRowTypes[r], true);
        if (!first.empty())
            mask |= kodb::tabledata::olderFlagsOfCellProperties(mContent->getOverride(first.front(), -1, -1),
                                                                kRecordRowTypes[r]);
    }
    return mask;
}

// Packs the overridden grid lines of one property into 18 bits, six for each row type in record
// order. Line i of row type r lands at bit 6 * r + i: a header line (r = 1) with the value 1 << 3
// gives bit 9. The first row of a type stands for the type, and a type without rows leaves its six
// bits clear.
std::uint32_t KoDbImpTable::borderMask(std::uint32_t property) const
{
    std::uint32_t mask = 0;
    for (std::int32_t r = 0; r < 3; ++r) {
        const std::vector<std::int32_t> first = rowsOfType(kRecordRowTypes[r], true);
        if (first.empty())
            continue;
        const KoTableFormat& format = mContentImp->formatOrDefault(first.front(), -1);
        for (std::int32_t i = 0; i < 6; ++i)
            if (format.isGridOverridden(property, 1u << i))
                mask |= 1u << (6 * r + i);
    }
    return mask;
}

// Writes flags, style, direction, sizes, cells row by row, the table-wide overrides and then the
// borders. readFileRecord follows the same sequence without markers, so order, types and version
// conditions have to change on both sides together. The results of the single writes are dropped,
// and the filer's status answers for the whole.
Tarn::ErrorStatus KoDbImpTable::writeFileRecord(KoDbZsfFiler* filer) const
{
    const std::int32_t version = versionOf(filer);
    // The direction shares the flags word. It is added to the written copy, so tableFlags itself
    // stays as it was, and readFileRecord takes the bit out again.
    const bool down = mContent->flowDirection() == KoDb::kTtoB;
    (void)filer->writeUInt16(static_cast<std::uint16_t>(tableFlags | (down ? kFlowsDownFlag : 0)));
    (void)filer->writeHardPointerId(KoDbHardPointerId(mContent->tableStyleId()));
    (void)filer->writeVector3d(mDirection);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(columns()));
    (void)filer->writeUInt32(static_cast<std::uint32_t>(rows()));
    // Sizes follow the order of the counts, columns before rows: a table of 3 columns and 5 rows
    // has 3 widths followed by 5 heights.
    for (std::int32_t column = 0; column < columns(); ++column)
        (void)filer->writeDouble(mContent->columnWidth(column));
    for (std::int32_t row = 0; row < rows(); ++row)
        (void)filer->writeDouble(mContent->rowHeight(row));

    KoDbObjectPointer<KoDbTableStyle> style(mContent->tableStyleId(), KoDb::kForRead);
    // The pointer is good as long as the object pointer above holds the style open, which covers
    // the cells and the mask. If the style cannot be opened it is null: the edges are then
    // compared with the fixed values of StyleLook, and bitsDifferingFromStyle adds nothing.
    const KoDbTableStyle* s = style.status() == Tarn::eOk ? style.object() : nullptr;
    const bool titleShown = rows() > 0 && mContentImp->cellStyleIdAt(0, -1, false, nullptr) == 1;
    for (std::int32_t row = 0; row < rows(); ++row)
        for (std::int32_t column = 0; column < columns(); ++column)
            (void)writeCellRecord(filer, row, column, StyleLookArgs{s, olderRowType(row)}, version);

    // The mask tells the reader which values follow, in ascending bit order. From bit 5 on, a
    // property takes three bits, for title, header and data: the text height of the data rows is
    // 20 + 2, bit 22. Bit 1 has no value behind it; being set is its whole message.
    const std::uint32_t mask = tableOverrideMask(s);
    (void)filer->writeBool(mask != 0);
    if (mask != 0) {
        (void)filer->writeUInt32(mask);
        if (mask & (1u << 0))
            (void)filer->writeBool(titleShown ? false : true);
        if (mask & (1u << 2))
            (void)filer->writeInt16(static_cast<std::int16_t>(mContent->flowDirection()));
        // One side stands for the pair. The reader sets both left and right from this value, and
        // both top and bottom from the next.
        if (mask & (1u << 3))
            (void)filer->writeDouble(mContent->margin(-1, -1, KoDb::kCellMarginLeft));
        if (mask & (1u << 4))
            (void)filer->writeDouble(mContent->margin(-1, -1, KoDb::kCellMarginTop));
        const KoDbTable& t = *table();
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (5 + r)))
                (void)t.contentColor(static_cast<KoDb::RowType>(kRecordRowTypes[r])).zsfOutAsTrueColor(filer);
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (8 + r)))
                (void)filer->writeBool(t.isBackgroundColorNone(static_cast<KoDb::RowType>(kRecordRowTypes[r])));
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (11 + r))) {
                const KoCmColor fill = t.backgroundColor(static_cast<KoDb::RowType>(kRecordRowTypes[r]));
                (void)(fill.isNone() ? byBlock() : fill).zsfOutAsTrueColor(filer);
            }
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (14 + r)))
                (void)filer->writeInt16(
                    static_cast<std::int16_t>(t.alignment(static_cast<KoDb::RowType>(kRecordRowTypes[r]))));
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (17 + r)))
                (void)filer->writeHardPointerId(
                    KoDbHardPointerId(t.textStyle(static_cast<KoDb::RowType>(kRecordRowTypes[r]))));
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (20 + r)))
                (void)filer->writeDouble(t.textHeight(static_cast<KoDb::RowType>(kRecordRowTypes[r])));
        // For versions below kValueRecordVersion no values are written for bits 23 to 25, even if
        // the mask has them set. readFileRecord makes the same version test; without it, it would
        // take the start of the border part for a data type.
        if (version >= kValueRecordVersion)
            for (std::int32_t r = 0; r < 3; ++r)
                if (mask & (1u << (23 + r))) {
                    KoValue::DataType dataType = KoValue::kTypeNone;
                    KoValue::UnitType unitType = KoValue::kUnitNone;
                    (void)t.getDataType(dataType, unitType, static_cast<KoDb::RowType>(kRecordRowTypes[r]));
                    (void)filer->writeUInt32(static_cast<std::uint32_t>(dataType));
                    (void)filer->writeUInt32(static_cast<std::uint32_t>(unitType));
                    const char16_t* format = t.format(static_cast<KoDb::RowType>(kRecordRowTypes[r]));
                    (void)filer->writeString(format ? format : u"");
                }
    }

    const std::uint32_t properties[3] = {KoDb::kGridPropColor, KoDb::kGridPropLineWeight, KoDb::kGridPropVisibility};
    for (std::uint32_t property : properties) {
        const std::uint32_t border = borderMask(property);
        (void)filer->writeBool(border > 0);
        if (border == 0)
            continue;
        (void)filer->writeUInt32(border);
        for (std::int32_t k = 0; k < 18; ++k) {
            if ((border & (1u << k)) == 0)
                continue;
            const auto rowType = static_cast<KoDb::RowType>(kRecordRowTypes[k / 6]);
            const auto line = static_cast<KoDb::GridLineType>(1u << (k % 6));
            const KoDbTable& t = *table();
            if (property == KoDb::kGridPropColor)
                (void)t.gridColor(line, rowType).zsfOutAsTrueColor(filer);
            else if (property == KoDb::kGridPropLineWeight)
                (void)filer->writeInt16(static_cast<std::int16_t>(t.gridLineWeight(line, rowType)));
            else
                (void)filer->writeInt16(static_cast<std::int16_t>(t.gridVisibility(line, rowType)));
        }
    }
    return filer->filerStatus();
}

// Finds which of the three row types stands for a row in the file record. One title row and one
// header row are allowed for at the top, so rows 0 and 1 alone can be something other than data.
// With both shown the rows run title, header, data; with a header and no title, they run header,
// data, data.
std::int32_t KoDbImpTable::olderRowType(std::int32_t row) const
{
    const bool titleShown = rows() > 0 && mContentImp->cellStyleIdAt(0, -1, false, nullptr) == 1;
    const std::int32_t afterTitle = titleShown ? 1 : 0;
    // The header is looked for right below the title, or in row 0 when there is no title. The
    // bound comes first, so that no lookup goes past the end when the title is the whole table.
    const bool headerShown = afterTitle < rows() && mContentImp->cellStyleIdAt(afterTitle, -1, false, nullptr) == 2;
    if (row == 0)
        return titleShown ? KoDb::kTitleRow : headerShown ? KoDb::kHeaderRow : KoDb::kDataRow;
    if (row == 1 && titleShown && headerShown)
        return KoDb::kHeaderRow;
    return KoDb::kDataRow;
}

// Works out how the cell looks in the older model: its place in a merged range, the edges that
// need values of their own, and the override mask. writeCellRecord takes both masks from here, so
// a bit set here commits it to writing the value that goes with the bit.
KoDbImpTable::OlderCell KoDbImpTable::olderCell(std::int32_t row, std::int32_t column, const StyleLookArgs& look) const
{
    const KoDbTableContent& c = *mContent;
    OlderCell older;
    if (c.isMerged(row, column)) {
        const KoCellRange span = c.getMergeRange(row, column);
        // The top left cell of a merged range carries the span; the others are covered and keep
        // the spans they start with. A range over columns 1 to 3 of one row gives the cell in
        // column 1 the width 3 and the height 1.
        older.covered = span.topRow != row || span.leftColumn != column;
        if (!older.covered) {
            older.mergedWidth = std::abs(span.rightColumn - span.leftColumn) + 1;
            older.mergedHeight = std::abs(span.bottomRow - span.topRow) + 1;
        }
    }
    // The edges that differ from the row type's style, with the values the cell has. A right or bottom edge
    // inside the table is the left or top edge of the neighbour, which keeps it.
    const StyleLook style{look.style, look.rowType};
    older.mask = cellBitsOfProperties(c.getOverride(row, column, -1));
    for (std::int32_t e = 0; e < 4; ++e) {
        // A skipped edge leaves its bit in edgeMask clear, so writeCellRecord passes over it. In a
        // table of three columns the cell in column 1 gives no right edge, while the one in column
        // 2 does.
        if ((e == 1 && column != columns() - 1) || (e == 2 && row != rows() - 1))
            continue;
        const KoDb::GridLineType line = kEdgeLines[e];
        KoDb::GridLineType compared = line;
        const KoTableFormat* own = mContentImp->getFormat(row, column);
        // Between two cells of the same cell style the shared line is an inner line of that style.
        // An edge that inherits is therefore compared with the inside line; against the outer top
        // or left line, an untouched cell would seem to differ wherever the style draws its inner
        // lines in another way. The colour override alone decides here whether the edge inherits.
        const bool inherits = own && !own->isGridOverridden(KoDb::kGridPropColor, line);
        const KoCell across = neighbourAcross(0, row, column, line);
        if (inherits && across.row >= 0 &&
            mContentImp->cellStyleIdAt(across.row, across.column, true, nullptr) ==
                mContentImp->cellStyleIdAt(row, column, true, nullptr))
            compared = (e == 0 || e == 2) ? KoDb::kHorzInside : KoDb::kVertInside;
        KoTableCellEdge& edge = older.edges[e];
        edge.color = c.gridColor(row, column, line);
        edge.lineWeight = c.gridLineWeight(row, column, line);
        edge.visibility = c.gridVisibility(row, column, line);
        if (!(edge.color == style.color(compared)) || edge.lineWeight != style.weight(compared) ||
            edge.visibility != style.visibility(compared)) {
            older.edgeMask |= kEdgeMasks[e];
            older.mask |= kodb::tables::edgeFlagsToMask(kEdgeGridProperties, line);
        }
    }
    older.mask |= cellBitsOfProperties(c.numContents(row, column) > 0 ? c.getOverride(row, column, 0) : 0);
    // Runs last because it is given the mask gathered so far and leaves alone the properties
    // already named in it.
    older.mask |= bitsDifferingFromStyle(row, column, look, older.mask);
    return older;
}

// What the cell shows otherwise than its row type's cell style, though inherited from its row or column: an older
// program, which knows only the cell and the style, is given it as the cell's own.
std::uint32_t KoDbImpTable::bitsDifferingFromStyle(std::int32_t row, std::int32_t column, const StyleLookArgs& look,
                                                   std::uint32_t mask) const
{
    const KoDbTableStyle* style = look.style;
    if (!style)
        return 0;
    const KoDbTableContent& c = *mContent;
    const bool hasContent = c.numContents(row, column) > 0;
    std::uint32_t bits = 0;
    if (!(mask & kCellAlignment) &&
        static_cast<std::int32_t>(c.alignment(row, column)) != style->alignment(look.rowType))
        bits |= kCellAlignment;
    // The two background bits are set as a pair: the flag tells a fill of none from a real colour,
    // and the colour follows it. With the colour bit alone, a fill of none would come back as the
    // by-block colour written in its place.
    if (!(mask & kCellBackground) && !(c.backgroundColor(row, column) == style->backgroundColor(look.rowType)))
        bits |= kCellBackgroundNone | kCellBackground;
    // Colour, text style and text height belong to content 0, so they are compared when the cell
    // has one. Alignment and background belong to the cell and are compared for empty cells too.
    if (hasContent) {
        if (!(mask & kCellContentColor) && !(c.contentColor(row, column, 0) == style->color(look.rowType)))
            bits |= kCellContentColor;
        if (!(mask & kCellTextStyle) && c.textStyle(row, column, 0) != style->textStyle(look.rowType))
            bits |= kCellTextStyle;
        if (!(mask & kCellTextHeight) && c.textHeight(row, column, 0) != style->textHeight(look.rowType))
            bits |= kCellTextHeight;
    }
    return bits;
}

// Writes one cell in the layout that readCellRecord expects: a fixed head, the content by kind,
// the overrides that the mask names and, from kValueRecordVersion on, the value. Cells follow one
// another without a length, so one value too many or too few would shift the rest of the table.
Tarn::ErrorStatus KoDbImpTable::writeCellRecord(KoDbZsfFiler* filer, std::int32_t row, std::int32_t column,
                                                const StyleLookArgs& look, std::int32_t version) const
{
    const KoDbTableContent& c = *mContent;
    const KoDb::CellContentType type =
        c.numContents(row, column) > 0 ? c.contentType(row, column, 0) : KoDb::kCellContentTypeUnknown;
    // Values and fields share type 1, blocks are type 2, and anything else, an empty cell
    // included, is type 0. Types 0 and 2 take the same branch below, so an empty cell is also
    // written with a block id and a scale, which is then 1.0.
    const std::int16_t cellType = (type == KoDb::kCellContentTypeValue || type == KoDb::kCellContentTypeField) ? 1
                                  : type == KoDb::kCellContentTypeBlock                                        ? 2
                                                                                                               : 0;
    const OlderCell older = olderCell(row, column, look);
    const std::uint32_t edgeMask = older.edgeMask;
    const std::uint32_t mask = older.mask;
    const bool covered = older.covered;
    const std::int32_t mergedWidth = older.mergedWidth;
    const std::int32_t mergedHeight = older.mergedHeight;
    const KoTableCellEdge* edges = older.edges;

    (void)filer->writeInt16(cellType);
    (void)filer->writeUInt8(static_cast<std::uint8_t>(edgeMask));
    (void)filer->writeBool(covered);
    (void)filer->writeBool(c.numContents(row, column) > 0 && c.isAutoScale(row, column, 0));
    (void)filer->writeInt32(mergedWidth);
    (void)filer->writeInt32(mergedHeight);
    (void)filer->writeDouble(c.numContents(row, column) > 0 ? c.rotation(row, column, 0) : 0.0);
    if (cellType == 1) {
        const KoDbObjectId field = c.getFieldId(row, column, 0);
        (void)filer->writeHardPointerId(KoDbHardPointerId(field));
        // Up to kZsf2007 a cell without a field also carries its value as formatted text. Nothing
        // in the record announces the string, so the reader has to test the same two conditions, a
        // null field and the version.
        if (field.isNull() && version <= KoDb::kZsf2007) {
            KoValue value;
            (void)c.getValue(row, column, value);
            (void)filer->writeString(value.format(KoValue::kFormatDefault));
        }
    } else {
        (void)filer->writeHardPointerId(KoDbHardPointerId(c.getBlockTableRecordId(row, column, 0)));
        (void)filer->writeDouble(c.numContents(row, column) > 0 ? c.scale(row, column, 0) : 1.0);
        // A cell may have no record or no content. The list of attribute values then stays empty,
        // and a single false stands for it in the file.
        const KoTableCell* record = cell(row, column);
        const KoCellContent* content = record ? record->contentAt(0) : nullptr;
        std::vector<std::pair<KoDbObjectId, KoCellContent::AttributeValue>> values;
        if (content)
            for (const auto& [id, value] : content->attributes())
                values.emplace_back(id, value);
        // Saved bytes follow the handles, never the addresses.
        std::sort(values.begin(), values.end(),
                  [](const auto& a, const auto& b) { return a.first.handle() < b.first.handle(); });
        (void)filer->writeBool(!values.empty());
        if (!values.empty()) {
            (void)filer->writeUInt16(static_cast<std::uint16_t>(values.size()));
            for (const auto& [id, value] : values) {
                (void)filer->writeSoftPointerId(KoDbSoftPointerId(id));
                (void)filer->writeInt16(static_cast<std::int16_t>(value.value));
                (void)filer->writeString(value.text);
            }
        }
    }
    (void)filer->writeBool(mask != 0);
    // The byte after the mask is what readCellRecord takes as its set of virtual edges. Zero says
    // that there are none, so the reader expects values for the edges named in edgeMask.
    if (mask != 0) {
        (void)filer->writeUInt32(mask);
        (void)filer->writeUInt8(0);
        const KoCmColor fill = c.backgroundColor(row, column);
        if (mask & kCellAlignment)
            (void)filer->writeInt16(static_cast<std::int16_t>(c.alignment(row, column)));
        if (mask & kCellBackgroundNone)
            (void)filer->writeBool(fill.isNone());
        if (mask & kCellBackground)
            (void)(fill.isNone() ? byBlock() : fill).zsfOutAsTrueColor(filer);
        if (mask & kCellContentColor)
            (void)c.contentColor(row, column, 0).zsfOutAsTrueColor(filer);
        if (mask & kCellTextStyle)
            (void)filer->writeHardPointerId(KoDbHardPointerId(c.textStyle(row, column, 0)));
        if (mask & kCellTextHeight)
            (void)filer->writeDouble(c.textHeight(row, column, 0));
        // Two masks decide about an edge: edgeMask lets it in, and the cell's mask picks its
        // values. An edgeMask of 9 stands for top and left; with the colour bits 6 and 9 set and
        // no other edge bits, two colours are written and nothing else.
        for (std::int32_t e = 0; e < 4; ++e) {
            if ((edgeMask & kEdgeMasks[e]) == 0)
                continue;
            if (mask & edgeColorBit(e))
                (void)edges[e].color.zsfOutAsTrueColor(filer);
            if (mask & edgeWeightBit(e))
                (void)filer->writeInt16(static_cast<std::int16_t>(edges[e].lineWeight));
            if (mask & edgeVisibilityBit(e))
                (void)filer->writeInt16(static_cast<std::int16_t>(edges[e].visibility));
        }
    }
    // The leading zero is a word that the reader takes and does not use. The value follows for
    // cells of any type, so the reader can take it without a test of its own.
    if (version >= kValueRecordVersion) {
        (void)filer->writeUInt32(0);
        // A cell without a value of its own gives a text that holds none.
        KoValue value(KoValue::kTypeString);
        if (type == KoDb::kCellContentTypeValue)
            (void)c.getValue(row, column, value);
        (void)value.zsfOutFields(filer);
    }
    return filer->filerStatus();
}

// Works in two stages: the whole record is read into locals, and then the settings are made on the
// content. A record that breaks off in the middle thus returns its error before the cell has been
// touched. The reads have to mirror the order of writeCellRecord.
Tarn::ErrorStatus KoDbImpTable::readCellRecord(KoDbZsfFiler* filer, std::int32_t row, std::int32_t column,
                                               std::int32_t version)
{
    KoDbTableContent& c = *mContent;
    std::int16_t cellType = 0;
    std::uint8_t edgeMask = 0;
    bool covered = false;
    bool autoScale = false;
    // The second entry is the number of columns spanned and the third the number of rows, in the
    // order of the record. Both start at 1, the span of a cell on its own.
    std::int32_t spans[3] = {0, 1, 1};
    double rotation = 0.0;
    if (filer->readInt16(&cellType) != Tarn::eOk || filer->readUInt8(&edgeMask) != Tarn::eOk ||
        filer->readBool(&covered) != Tarn::eOk || filer->readBool(&autoScale) != Tarn::eOk ||
        filer->readInt32(&spans[1]) != Tarn::eOk || filer->readInt32(&spans[2]) != Tarn::eOk ||
        filer->readDouble(&rotation) != Tarn::eOk)
        return filer->filerStatus();
    KoDbHardPointerId fieldId;
    KoDbHardPointerId blockId;
    double scale = 1.0;
    KoString text;
    bool hasText = false;
    std::vector<std::tuple<KoDbSoftPointerId, std::int16_t, KoString>> attributes;
    if (cellType == 1) {
        if (filer->readHardPointerId(&fieldId) != Tarn::eOk)
            return filer->filerStatus();
        // With a field, or from a later version, the record has no string here. Reading one anyway
        // would eat into the override flag that comes next.
        if (fieldId.isNull() && version <= KoDb::kZsf2007) {
            if (filer->readString(text) != Tarn::eOk)
                return filer->filerStatus();
            hasText = true;
        }
    } else {
        bool present = false;
        if (filer->readHardPointerId(&blockId) != Tarn::eOk || filer->readDouble(&scale) != Tarn::eOk ||
            filer->readBool(&present) != Tarn::eOk)
            return filer->filerStatus();
        std::uint16_t count = 0;
        if (present && filer->readUInt16(&count) != Tarn::eOk)
            return filer->filerStatus();
        for (std::uint16_t i = 0; i < count; ++i) {
            KoDbSoftPointerId id;
            std::int16_t index = 0;
            KoString value;
            if (filer->readSoftPointerId(&id) != Tarn::eOk || filer->readInt16(&index) != Tarn::eOk ||
                filer->readString(value) != Tarn::eOk)
                return filer->filerStatus();
            attributes.emplace_back(id, index, value);
        }
    }
    bool overrides = false;
    if (filer->readBool(&overrides) != Tarn::eOk)
        return filer->filerStatus();
    std::uint32_t mask = 0;
    std::uint8_t virtualEdges = 0;
    KoTableCellEdge edges[4];
    std::int16_t alignment = 0;
    bool fillNone = false;
    KoCmColor fill;
    KoCmColor contentColor;
    KoDbHardPointerId textStyle;
    double textHeight = 0.0;
    // The reads follow the order in which the values were written, and their single results are
    // passed over. The check of the filer's status at the end of the block returns a failure
    // before anything is applied.
    if (overrides) {
        if (filer->readUInt32(&mask) != Tarn::eOk || filer->readUInt8(&virtualEdges) != Tarn::eOk)
            return filer->filerStatus();
        if (mask & kCellAlignment)
            (void)filer->readInt16(&alignment);
        if (mask & kCellBackgroundNone)
            (void)filer->readBool(&fillNone);
        if (mask & kCellBackground)
            (void)fill.zsfInAsTrueColor(filer);
        if (mask & kCellContentColor)
            (void)contentColor.zsfInAsTrueColor(filer);
        if (mask & kCellTextStyle)
            (void)filer->readHardPointerId(&textStyle);
        if (mask & kCellTextHeight)
            (void)filer->readDouble(&textHeight);
        for (std::int32_t e = 0; e < 4; ++e) {
            // An edge marked virtual has no values in the record even if edgeMask names it, so it
            // is passed over to keep the reads in step.
            if ((edgeMask & kEdgeMasks[e]) == 0 || (virtualEdges & kEdgeMasks[e]) != 0)
                continue;
            edges[e].lineWeight = 0;
            if (mask & edgeColorBit(e))
                (void)edges[e].color.zsfInAsTrueColor(filer);
            std::int16_t value = 0;
            if ((mask & edgeWeightBit(e)) && filer->readInt16(&value) == Tarn::eOk)
                edges[e].lineWeight = value;
            value = 0;
            if ((mask & edgeVisibilityBit(e)) && filer->readInt16(&value) == Tarn::eOk)
                edges[e].visibility = value;
        }
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
    }
    KoValue value;
    bool hasValue = false;
    if (version >= kValueRecordVersion) {
        std::uint32_t unused = 0;
        if (filer->readUInt32(&unused) != Tarn::eOk)
            return filer->filerStatus();
        // A call for recovery is handed up as it is. For other failures the filer's own status
        // goes first, and the status of the value is used when the filer reports none.
        const Tarn::ErrorStatus read = value.zsfInFields(filer);
        if (read == Tarn::eZsfNeedsRecovery)
            return read;
        if (read != Tarn::eOk)
            return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : read;
        hasValue = true;
    }

    // The content first: the content-level settings need it.
    if (blockId.isValid()) {
        (void)c.setBlockTableRecordId(row, column, 0, blockId);
        for (const auto& [id, index, attributeText] : attributes)
            (void)c.setBlockAttributeValue(row, column, 0, id, attributeText.kwszPtr());
        (void)c.setScale(row, column, 0, scale);
    } else if (fieldId.isValid()) {
        (void)c.setFieldId(row, column, 0, fieldId);
    } else if (hasValue && value.dataType() != KoValue::kTypeNone && (cellType == 1 || value.isValid())) {
        // An empty cell's record ends with a text that holds no value: the cell stays empty.
        (void)c.setValue(row, column, 0, value);
        // The record keeps no data type of its own: the value's stands for it.
        (void)mContentImp->dataTypeFromValue(row, column, 0);
    } else if (hasText) {
        // The record's text stands as it was written: a value kept beside the table may take its place later.
        (void)c.setValue(row, column, 0, KoValue(text.kwszPtr()));
    }
    if (c.numContents(row, column) > 0) {
        (void)c.setRotation(row, column, 0, rotation);
        if (autoScale)
            (void)c.setAutoScale(row, column, 0, true);
    }
    // A fill of none beats the colour in the same record, which is then just the by-block colour
    // that the writer put there. Content settings are left out for a cell that stayed empty, and a
    // null text style or a height of zero or less is not applied.
    if (overrides) {
        if (mask & kCellAlignment)
            (void)c.setAlignment(row, column, static_cast<KoDb::CellAlignment>(alignment));
        if (fillNone)
            (void)c.setBackgroundColor(row, column, none());
        else if (mask & kCellBackground)
            (void)c.setBackgroundColor(row, column, fill);
        if ((mask & kCellContentColor) && c.numContents(row, column) > 0)
            (void)c.setContentColor(row, column, 0, contentColor);
        if ((mask & kCellTextStyle) && textStyle.isValid() && c.numContents(row, column) > 0)
            (void)c.setTextStyle(row, column, 0, textStyle);
        if ((mask & kCellTextHeight) && textHeight > 0.0 && c.numContents(row, column) > 0)
            (void)c.setTextHeight(row, column, 0, textHeight);
        setLegacyOverrides(row, column, mask);
        // Each edge is marked for the properties that its bits in the mask name.
        const std::vector<const KoTableCellEdge*> records = {&edges[0], &edges[1], &edges[2], &edges[3]};
        for (std::int32_t e = 0; e < 4; ++e)
            if (const std::uint32_t properties = kodb::tables::maskToEdgeFlags(mask, kEdgeLines[e]))
                (void)kodb::tabledata::applyOlderEdgeFormats(c, row, column, edgeMask & kEdgeMasks[e], virtualEdges,
                                                             properties, records);
    }
    // Covered cells add nothing, as the range is described by its top left cell. The rows are
    // passed before the columns here, the reverse of their order in the record.
    if (!covered)
        keepMergedRange(row, column, spans[2], spans[1]);
    return Tarn::eOk;
}

// Notes a merged range for readFileRecord, which merges the collected ranges once the rows exist.
// A span of 1 in both directions is an ordinary cell and leaves nothing to note; zero and negative
// spans are treated alike.
void KoDbImpTable::keepMergedRange(std::int32_t row, std::int32_t column, std::int32_t rowSpan, std::int32_t columnSpan)
{
    if (rowSpan <= 1 && columnSpan <= 1)
        return;
    // The spans come from the file: the far end is worked out wide, so that no span can wrap it round.
    const auto end = [](std::int32_t first, std::int32_t span) {
        // A span of 3 from row 2 ends at 2 + 3 - 1 = 4, and a span of 0 counts as 1. A span of
        // 2147483647 from row 5 comes to 2147483651, more than 32 bits can hold with a sign, and
        // is cut to 2147483647.
        const std::int64_t last = static_cast<std::int64_t>(first) + std::max(span, 1) - 1;
        return static_cast<std::int32_t>(std::min<std::int64_t>(last, std::numeric_limits<std::int32_t>::max()));
    };
    pendingMerges.push_back(KoCellRange{row, column, end(row, rowSpan), end(column, columnSpan)});
}

// Turns the bits of the older mask into override marks at two levels: alignment and background at
// the cell, addressed with -1 as its content index, and the rest at content 0. The caller must
// have set the content first, since an empty cell gets no content marks. Edge bits are left to
// readCellRecord.
void KoDbImpTable::setLegacyOverrides(std::int32_t row, std::int32_t column, std::uint32_t mask)
{
    KoDbTableContent& c = *mContent;
    std::uint32_t cellLevel = 0;
    std::uint32_t contentLevel = 0;
    if (mask & kCellAlignment)
        cellLevel |= KoDb::kCellPropAlignment;
    if (mask & (kCellBackgroundNone | kCellBackground))
        cellLevel |= KoDb::kCellPropBackgroundColor;
    if (mask & kCellContentColor)
        contentLevel |= KoDb::kCellPropContentColor;
    if (mask & kCellTextStyle)
        contentLevel |= KoDb::kCellPropTextStyle;
    if (mask & kCellTextHeight)
        contentLevel |= KoDb::kCellPropTextHeight;
    // One older bit opens into two properties here, the type and its format, whereas the two
    // background bits above fold into one.
    if (mask & kCellDataType)
        contentLevel |= KoDb::kCellPropDataType | KoDb::kCellPropDataFormat;
    (void)c.setOverride(row, column, -1, cellLevel);
    if (c.numContents(row, column) > 0)
        (void)c.setOverride(row, column, 0, c.getOverride(row, column, 0) | contentLevel);
}

// Replaces the content with what writeFileRecord wrote. Sizes and cells come first, then the
// merges, title and header, the overrides of the row types and the borders, since the steps that
// work on rows by type need the rows to be there.
Tarn::ErrorStatus KoDbImpTable::readFileRecord(KoDbZsfFiler* filer)
{
    KoDbTable& t = *table();
    if (filer->readUInt16(&tableFlags) != Tarn::eOk)
        return filer->filerStatus();
    const std::int32_t version = versionOf(filer);
    // A read that stops among the cells returns before the clearing that follows the merges, so
    // ranges from it may still be waiting here.
    pendingMerges.clear();
    (void)mContent->setSize(0, 0);
    std::int32_t flow = KoDb::kBtoT;
    if (tableFlags & kFlowsDownFlag) {
        flow = KoDb::kTtoB;
        tableFlags = static_cast<std::uint16_t>(tableFlags & ~kFlowsDownFlag);
    }
    KoDbHardPointerId styleId;
    std::uint32_t columnCount = 0;
    std::uint32_t rowCount = 0;
    if (filer->readHardPointerId(&styleId) != Tarn::eOk || filer->readVector3d(&mDirection) != Tarn::eOk ||
        filer->readUInt32(&columnCount) != Tarn::eOk || filer->readUInt32(&rowCount) != Tarn::eOk)
        return filer->filerStatus();
    if (styleId.isValid())
        (void)mContentImp->setTableStyleId(styleId, 8);
    // The sizes are read before anything is made for them, and rows are made one by one as their cells arrive: a
    // damaged count runs out of input before it can allocate more than the file holds.
    std::vector<double> widths;
    for (std::uint32_t i = 0; i < columnCount; ++i) {
        double width = 0.0;
        if (filer->readDouble(&width) != Tarn::eOk)
            return filer->filerStatus();
        widths.push_back(width);
    }
    std::vector<double> heights;
    for (std::uint32_t i = 0; i < rowCount; ++i) {
        double height = 0.0;
        if (filer->readDouble(&height) != Tarn::eOk)
            return filer->filerStatus();
        heights.push_back(height);
    }
    // With no columns or no rows the writer puts out no cell records either. The content then
    // stays at size 0, and reading goes on with the overrides.
    if (!widths.empty() && !heights.empty()) {
        (void)mContent->setSize(1, static_cast<std::int32_t>(widths.size()));
        for (std::size_t column = 0; column < widths.size(); ++column)
            (void)mContentImp->setColumnWidth(static_cast<std::int32_t>(column), widths[column], true);
        for (std::size_t row = 0; row < heights.size(); ++row) {
            // Row 0 was made by setSize above, so appending starts with the second row.
            if (row > 0 && mContent->appendRow(1) < 0)
                return Tarn::eOutOfMemory;
            (void)mContentImp->setRowHeight(static_cast<std::int32_t>(row), heights[row], true);
            for (std::size_t column = 0; column < widths.size(); ++column) {
                const Tarn::ErrorStatus status =
                    readCellRecord(filer, static_cast<std::int32_t>(row), static_cast<std::int32_t>(column), version);
                if (status != Tarn::eOk)
                    return status;
            }
        }
    }
    // Merged ranges reach rows read later; they are merged once every row is there.
    for (const KoCellRange& range : pendingMerges)
        (void)mContent->merge(range);
    pendingMerges.clear();
    (void)mContent->setFlowDirection(static_cast<KoDb::FlowDirection>(flow));

    // The overrides of the whole table and the row types.
    bool present = false;
    if (filer->readBool(&present) != Tarn::eOk)
        return filer->filerStatus();
    std::uint32_t mask = 0;
    if (present && filer->readUInt32(&mask) != Tarn::eOk)
        return filer->filerStatus();
    // Bits 0 and 1 say that the title and the header are suppressed. The style can add to that but
    // not take it back, so it is opened when at least one of the two is not yet suppressed.
    bool titleSuppressed = (mask & 1u) != 0;
    bool headerSuppressed = (mask & 2u) != 0;
    if (!titleSuppressed || !headerSuppressed) {
        KoDbObjectPointer<KoDbTableStyle> style(mContent->tableStyleId(), KoDb::kForRead);
        if (style.status() == Tarn::eOk) {
            titleSuppressed = titleSuppressed || style->isTitleSuppressed();
            headerSuppressed = headerSuppressed || style->isHeaderSuppressed();
        }
    }
    if (rows() > 0) {
        (void)mContent->suppressTitleRow(titleSuppressed);
        (void)mContent->suppressHeaderRow(headerSuppressed);
    }
    if (present) {
        if (mask & 1u) {
            bool title = false;
            // The value behind bit 0 has the last word on the title: with the bit set and the
            // value false, the title suppressed above is brought back. The read stands first in
            // the condition because the value must be taken from the record even when the table
            // has no rows.
            if (filer->readBool(&title) == Tarn::eOk && rows() > 0)
                (void)mContent->suppressTitleRow(title);
        }
        if (mask & (1u << 2)) {
            std::int16_t direction = 0;
            if (filer->readInt16(&direction) == Tarn::eOk)
                (void)mContent->setFlowDirection(static_cast<KoDb::FlowDirection>(direction));
        }
        if (mask & (1u << 3)) {
            double margin = 0.0;
            if (filer->readDouble(&margin) == Tarn::eOk)
                (void)mContent->setMargin(-1, -1, KoDb::kCellMarginLeft | KoDb::kCellMarginRight, margin);
        }
        if (mask & (1u << 4)) {
            double margin = 0.0;
            if (filer->readDouble(&margin) == Tarn::eOk)
                (void)mContent->setMargin(-1, -1, KoDb::kCellMarginTop | KoDb::kCellMarginBottom, margin);
        }
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (5 + r))) {
                KoCmColor color;
                if (color.zsfInAsTrueColor(filer) == Tarn::eOk)
                    (void)t.setContentColor(color, kRecordRowTypes[r]);
            }
        // The flags for a fill of none come before the fill colours in the record, so they are
        // held back and applied after them. Applied at once, a none would be overwritten by the
        // by-block colour that was written in its place.
        bool fillNone[3] = {false, false, false};
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (8 + r))) {
                std::int32_t flag = 0;
                if (filer->readBoolean(&flag) == Tarn::eOk)
                    fillNone[r] = flag != 0;
            }
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (11 + r))) {
                KoCmColor color;
                if (color.zsfInAsTrueColor(filer) == Tarn::eOk)
                    (void)t.setBackgroundColor(color, kRecordRowTypes[r]);
            }
        for (std::int32_t r = 0; r < 3; ++r)
            if (fillNone[r])
                (void)t.setBackgroundColor(none(), kRecordRowTypes[r]);
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (14 + r))) {
                std::int16_t alignment = 0;
                if (filer->readInt16(&alignment) == Tarn::eOk)
                    (void)t.setAlignment(static_cast<KoDb::CellAlignment>(alignment), kRecordRowTypes[r]);
            }
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (17 + r))) {
                KoDbHardPointerId id;
                if (filer->readHardPointerId(&id) == Tarn::eOk && id.isValid())
                    (void)t.setTextStyle(id, kRecordRowTypes[r]);
            }
        for (std::int32_t r = 0; r < 3; ++r)
            if (mask & (1u << (20 + r))) {
                double height = 0.0;
                if (filer->readDouble(&height) == Tarn::eOk && height > 0.0)
                    (void)t.setTextHeight(height, kRecordRowTypes[r]);
            }
        if (version >= kValueRecordVersion)
            for (std::int32_t r = 0; r < 3; ++r)
                if (mask & (1u << (23 + r))) {
                    std::uint32_t dataType = 0;
                    std::uint32_t unitType = 0;
                    KoString format;
                    // Type, unit and format are set together: nothing reaches the table until the
                    // last of the three has been read.
                    if (filer->readUInt32(&dataType) == Tarn::eOk && filer->readUInt32(&unitType) == Tarn::eOk &&
                        filer->readString(format) == Tarn::eOk) {
                        (void)t.setDataType(static_cast<KoValue::DataType>(dataType),
                                            static_cast<KoValue::UnitType>(unitType), kRecordRowTypes[r]);
                        (void)t.setFormat(format.kwszPtr(), kRecordRowTypes[r]);
                    }
                }
        // What the mask names stays overridden on the rows of each type, whatever the values set marked.
        for (std::int32_t r : {2, 0, 1})
            for (std::int32_t row : rowsOfType(kRecordRowTypes[r], false))
                (void)mContent->setOverride(row, -1, -1,
                                            kodb::tabledata::cellPropertiesFromOlderFlags(mask, kRecordRowTypes[r]));
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
    }

    const std::uint32_t properties[3] = {KoDb::kGridPropColor, KoDb::kGridPropLineWeight, KoDb::kGridPropVisibility};
    for (std::uint32_t property : properties) {
        bool has = false;
        if (filer->readBool(&has) != Tarn::eOk)
            return filer->filerStatus();
        if (!has)
            continue;
        std::uint32_t border = 0;
        if (filer->readUInt32(&border) != Tarn::eOk)
            return filer->filerStatus();
        for (std::int32_t k = 0; k < 18; ++k) {
            if ((border & (1u << k)) == 0)
                continue;
            const std::int32_t rowType = kRecordRowTypes[k / 6];
            const std::int32_t line = 1 << (k % 6);
            if (property == KoDb::kGridPropColor) {
                KoCmColor color;
                if (color.zsfInAsTrueColor(filer) == Tarn::eOk)
                    (void)t.setGridColor(color, line, rowType);
            } else {
                std::int16_t value = 0;
                if (filer->readInt16(&value) != Tarn::eOk)
                    break;
                if (property == KoDb::kGridPropLineWeight)
                    (void)t.setGridLineWeight(value, line, rowType);
                else
                    (void)t.setGridVisibility(value, line, rowType);
            }
        }
        if (filer->filerStatus() != Tarn::eOk)
            return filer->filerStatus();
    }

    // What a drawing of the 2004 formats or older kept of the row types' data types and the cells' values.
    if (version <= KoDb::kZsf2007 && table()->database())
        (void)restoreOlderCells();
    // Comes after sizes, merges and margins have been set, because the fit starts from the size of
    // the cell.
    fitAutoScaledBlocks();
    mContentImp->refreshFormatInheritance(fullRange(), 15);
    afterFileRead();
    return filer->filerStatus();
}

// Fits auto-scaled blocks to their cells again; the scale that the record gave them is replaced
// here. Cells whose count of contents is not exactly one, or whose content is no block, keep what
// they have.
void KoDbImpTable::fitAutoScaledBlocks()
{
    for (std::int32_t row = 0; row < rows(); ++row)
        for (std::int32_t column = 0; column < columns(); ++column) {
            if (mContent->numContents(row, column) != 1 ||
                mContent->contentType(row, column, 0) != KoDb::kCellContentTypeBlock ||
                !mContent->isAutoScale(row, column, 0))
                continue;
            double width = 0.0;
            double height = 0.0;
            (void)cellSize(row, column, false, width, height);
            double blockWidth = 0.0;
            double blockHeight = 0.0;
            double fit = 1.0;
            // The block is measured at scale 1.0, so the ratios of cell to block are the new scale
            // itself and not a correction to the old one. Without extents the fit stays at 1.
            if (blockContentExtents(row, column, 0, 1.0, mContent->rotation(row, column, 0), nullptr, blockWidth,
                                    blockHeight)) {
                // The smaller ratio wins, so that the block fits in both directions: a cell of 40
                // by 10 and a block of 20 by 10 give 2 and 1, and the scale is 1. A block without
                // width or height gets the ratio 1 in that direction instead of a division by
                // zero.
                const double sx = blockWidth != 0.0 ? width / blockWidth : 1.0;
                const double sy = blockHeight != 0.0 ? height / blockHeight : 1.0;
                fit = std::min(sx, sy);
                if (fit == 0.0)
                    fit = 1.0;
            }
            (void)mContent->setScale(row, column, 0, fit);
        }
}

// Settles state that readFileRecord has not set from the record: the label rows of the breaks, the
// fragment list and the annotative state. One fragment spans the whole table, its last row
// included, so five rows give 0 to 4 and no rows give 0 to -1.
void KoDbImpTable::afterFileRead()
{
    if (breaks) {
        breaks->topLabelRows = 0;
        breaks->bottomLabelRows = 0;
    }
    fragments.assign(1, KoTableFragment{KoGeVector3d(), 0, rows() - 1});
    // The file's table is never annotative: a record that says otherwise is not followed.
    if (const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(table());
        annotative && annotative->annotative(table()))
        (void)annotative->setAnnotative(table(), false);
    markAllCellsChanged();
}

// Does for this way of reading what readFileRecord does near its end: up to kZsf2007 the kept cell
// data is restored. Pending changes are applied after that, so they meet the restored cells.
Tarn::ErrorStatus KoDbImpTable::ztxInFromVersion(std::int32_t version, std::int32_t)
{
    if (version <= KoDb::kZsf2007)
        (void)restoreOlderCells();
    applyPendingChanges();
    return Tarn::eOk;
}

KoDbObject* KoDbTable::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* standIn = KoDbBlockReference::decomposeForSave(version, replaceId, exchangeXData);
    if (static_cast<std::int32_t>(version) <= KoDb::kZsf2007 && database())
        (void)tableImp()->keepOlderCells();
    return standIn;
}

// The public filing.

Tarn::ErrorStatus KoDbTable::zsfOutFields(KoDbZsfFiler* filer) const
{
    // A file filer gets the file record and the other kinds get the live record. zsfInFields makes
    // the same choice, and on both sides the fields of the base class come first; a failure there
    // ends the filing before any table data is touched.
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbBlockReference::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpTable& t = *tableImp();
    // The flag is cleared before the record is written, because tableFlags is part of both
    // records: cleared afterwards, it would still be saved as set.
    if (database())
        t.setTableFlag(kNewTable, false);
    if (filer->filerType() != KoDb::kFileFiler)
        return t.writeLiveRecord(filer);
    return t.writeFileRecord(filer);
}

// Here kNewTable is cleared after the reading, the other way round from zsfOutFields, since both
// records overwrite tableFlags and could bring the flag back. It is cleared after a failed read as
// well, and the caller gets the status of the read.
Tarn::ErrorStatus KoDbTable::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbBlockReference::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpTable& t = *tableImp();
    const Tarn::ErrorStatus status =
        filer->filerType() != KoDb::kFileFiler ? t.readLiveRecord(filer) : t.readFileRecord(filer);
    if (database())
        t.setTableFlag(kNewTable, false);
    return status;
}

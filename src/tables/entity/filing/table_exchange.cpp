// Exchange filing of a table: the older table model as groups, the row types' sections matched back to their row
// types by the order in which they come, and the style settings kept until the table's style can be read.

#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/runtime/classes/rx_event.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/data/table_data/table_records.h"
#include "tables/entity/table_imp.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace {

// From this version on, a cell record ends with its full value under 92 and 301, and a row type's
// section carries data type, unit and format under 97, 98 and 4. Below it neither is written.
constexpr std::int32_t kValueVersion = 26;
// From this version on a colour is written by its own ztxOut and may carry more than an index;
// below it only the colour index goes out.
constexpr std::int32_t kTrueColorVersion = 25;
// Longest piece of cell text per group, in char16_t units. The reader joins the pieces in the
// order they come.
constexpr std::size_t kTextChunk = 250;
// Upper limit on the cell text kept while reading; longer text is cut in readExchangeCell.
constexpr std::size_t kMostText = 32000;

// Row types as the masks number them (0 title, 1 header, 2 data) in the order the sections come: data, title, header.
constexpr std::int32_t kSectionOrder[3] = {2, 0, 1};
// Turns mask numbering into the KoDb::RowType flags that the table's methods take. The index must
// be 0 to 2, so a row type of -1 has to be dropped before it gets here.
constexpr std::int32_t kRowTypeOf[3] = {KoDb::kTitleRow, KoDb::kHeaderRow, KoDb::kDataRow};

// Grid line types by index 0 to 5 (1, 2, 4, 8, 16, 32) and their groups.
constexpr std::int16_t kLineWeightGroup[6] = {274, 275, 276, 277, 278, 279};
// Both this list and the line weight list run without gaps, and the reader relies on it: it gets
// the line index back by subtracting 284 or 274, so 287 is index 3.
constexpr std::int16_t kVisibilityGroup[6] = {284, 285, 286, 287, 288, 289};
// A colour's group is 62 plus its base. Index 3 (left) therefore shares group 63 with the fills,
// and index 0 (top) shares 64 with the content colours; the table reader tells them apart by
// counting.
constexpr std::int32_t kColorBase[6] = {2, 3, 4, 1, 6, 7};

// A handle that does not resolve gives the null id, so callers test the id and need no error path
// of their own.
KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// A filer that cannot tell its version is treated as current, so writer and reader both take the
// newest layout in that case.
std::int32_t versionOf(KoDbZtxFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance{};
    return filer->zsfVersion(version, maintenance) == Tarn::eOk ? static_cast<std::int32_t>(version)
                                                                : static_cast<std::int32_t>(KoDb::kZsfCurrent);
}

// Works on a copy because the colour passed in must stay as it is, while a colour of "none" is
// turned into ByBlock before writing. That a fill is "none" is carried apart from the colour, by
// group 283.
void writeColor(KoDbZtxFiler* filer, const KoCmColor& color, std::int32_t base, std::int32_t version)
{
    KoCmColor written = color;
    if (written.isNone())
        (void)written.setColorMethod(KoCmEntityColor::kByBlock);
    if (version >= kTrueColorVersion)
        (void)written.ztxOut(filer, base);
    else
        (void)filer->writeInt16(static_cast<std::int16_t>(62 + base), static_cast<std::int16_t>(written.colorIndex()));
}

// The item must be the one read last from the filer. For newer versions it is pushed back, because
// ztxIn has to read the colour's first group itself along with those that follow it; older
// versions hold the whole colour in this one item.
KoCmColor readColor(KoDbZtxFiler* filer, const resbuf& item, std::int32_t base, std::int32_t version)
{
    KoCmColor color;
    if (version >= kTrueColorVersion) {
        (void)filer->pushBackItem();
        (void)color.ztxIn(filer, base);
    } else {
        (void)color.setColorIndex(static_cast<std::uint16_t>(item.resval.rint));
    }
    return color;
}

void writeTextStyleName(KoDbZtxFiler* filer, const KoDbObjectId& id)
{
    KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
    KoString name;
    if (style.status() == Tarn::eOk && style->getName(name) == Tarn::eOk)
        (void)filer->writeString(7, name);
}

// Looks a style up by name and gives the null id when there is no database, no name, no such
// record, or when the record is a shape file, which is no text style. Callers skip the setting
// when the id is not valid.
KoDbObjectId textStyleNamed(KoDbDatabase* database, const char16_t* name)
{
    if (!database || !name)
        return KoDbObjectId::kNull;
    KoDbTextStyleTable* table = nullptr;
    if (database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    // The result is kept and tested only after the table is closed, so the failing path does not
    // leave the symbol table open.
    const Tarn::ErrorStatus found = table->getAt(name, id);
    (void)table->close();
    if (found != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbTextStyleTableRecord> style(id, KoDb::kForRead);
    return style.status() == Tarn::eOk && !style->isShapeFile() ? id : KoDbObjectId::kNull;
}

// Which row type (mask numbering) the n-th occurrence of a row-type group belongs to, given the mask bit that
// each row type has for the property; -1 for none.
std::int32_t occurrenceRowType(std::int32_t n, bool data, bool title, bool header)
{
    // Sections come as data, title, header, so the first occurrence belongs to the first of these
    // that has its bit. With data and header set, occurrence 0 gives 2 and occurrence 1 gives 1;
    // with all three set, the occurrences give 2, 0, 1.
    if (n == 0)
        return data ? 2 : title ? 0 : header ? 1 : -1;
    if (n == 1)
        return data && title ? 0 : header ? 1 : -1;
    if (n == 2)
        return header ? 1 : -1;
    return -1;
}

std::int32_t occurrenceOfBits(std::int32_t n, std::uint32_t mask, std::int32_t firstBit, std::int32_t stride)
{
    return occurrenceRowType(n, (mask >> (firstBit + 2 * stride)) & 1u, (mask >> firstBit) & 1u,
                             (mask >> (firstBit + stride)) & 1u);
}

} // namespace

// Writing.

void KoDbImpTable::writeExchangeCell(KoDbZtxFiler* filer, std::int32_t row, std::int32_t column,
                                     const StyleLookArgs& look, std::int32_t version) const
{
    const KoDbTableContent& c = *mContent;
    const bool hasContent = c.numContents(row, column) > 0;
    const KoDb::CellContentType type = hasContent ? c.contentType(row, column, 0) : KoDb::kCellContentTypeUnknown;
    // A field counts as a value, so type 1 covers both and type 2 is a block. Everything else, an
    // empty cell included, is 0.
    const std::int16_t cellType = (type == KoDb::kCellContentTypeValue || type == KoDb::kCellContentTypeField) ? 1
                                  : type == KoDb::kCellContentTypeBlock                                        ? 2
                                                                                                               : 0;
    // Gives the cell in terms of the older model: bits for what the cell overrides, bits for the
    // edges it writes, and its merged size. The groups below follow these bits, so a property
    // whose bit is clear is mostly left out.
    const OlderCell older = olderCell(row, column, look);
    (void)filer->writeInt16(171, cellType);
    (void)filer->writeInt16(172, static_cast<std::int16_t>(older.edgeMask));
    (void)filer->writeInt16(173, older.covered ? 1 : 0);
    (void)filer->writeInt16(174, hasContent && c.isAutoScale(row, column, 0) ? 1 : 0);
    (void)filer->writeInt32(175, older.mergedWidth);
    (void)filer->writeInt32(176, older.mergedHeight);
    // Older versions have a 16-bit group for the mask, so bits 16 and 17, the visibility of edges
    // 2 and 3, do not fit in it. Later versions use a 32-bit group.
    if (version <= KoDb::kZsf2007)
        (void)filer->writeInt16(177, static_cast<std::int16_t>(older.mask));
    else
        (void)filer->writeUInt32(91, older.mask);
    (void)filer->writeInt16(178, 0);
    (void)filer->writeDouble(145, hasContent ? c.rotation(row, column, 0) : 0.0);
    // An empty cell, type 0, takes this branch as well as a block cell. The reader makes block
    // content only when the id under 340 is valid.
    if (cellType != 1) {
        (void)filer->writeObjectId(340, c.getBlockTableRecordId(row, column, 0));
        (void)filer->writeDouble(144, hasContent ? c.scale(row, column, 0) : 1.0);
        std::vector<std::pair<KoDbObjectId, KoString>> values;
        if (const KoTableCell* record = cell(row, column))
            if (const KoCellContent* content = record->contentAt(0))
                for (const auto& [id, value] : content->attributes())
                    values.emplace_back(id, value.text);
        // Sorting by handle makes the order of the attributes in the output independent of the
        // order in which the content holds them.
        std::sort(values.begin(), values.end(),
                  [](const auto& a, const auto& b) { return a.first.handle() < b.first.handle(); });
        (void)filer->writeInt16(179, static_cast<std::int16_t>(values.size()));
        // The id under 331 must come right before its text under 300, since the reader gives each
        // text to the last id it has seen.
        for (const auto& [id, text] : values) {
            (void)filer->writeObjectId(331, id);
            (void)filer->writeString(300, text);
        }
    } else if (const KoDbObjectId field = c.getFieldId(row, column, 0); field.isValid()) {
        (void)filer->writeObjectId(344, field);
    } else if (version <= KoDb::kZsf2007) {
        // Only the older versions get the text as such here; for later ones the value block at the
        // end of the record carries it.
        KoValue value;
        (void)c.getValue(row, column, value);
        const std::u16string text(value.format(KoValue::kFormatDefault).kwszPtr());
        std::size_t at = 0;
        // Full pieces go out under group 3 while more than a piece remains, and the rest goes
        // under group 1. 600 units give 250, 250 and 100; 500 give 250 and 250; an empty text
        // still gives one empty group 1. The rest is never larger than a piece, and the
        // subtraction cannot wrap.
        while (text.size() - at > kTextChunk) {
            (void)filer->writeString(3, KoString(text.substr(at, kTextChunk).c_str()));
            at += kTextChunk;
        }
        (void)filer->writeString(1, KoString(text.substr(at).c_str()));
    }
    // Read once, because three later groups depend on it: the fill itself, the content colour and
    // the "no fill" flag.
    const KoCmColor fill = c.backgroundColor(row, column);
    if (older.mask & 1u)
        (void)filer->writeInt16(170, static_cast<std::int16_t>(c.alignment(row, column)));
    if (older.mask & (1u << 4))
        writeTextStyleName(filer, c.textStyle(row, column, 0));
    if (older.mask & (1u << 2))
        writeColor(filer, fill, 1, version);
    // The content colour also goes out when the fill is overridden with "none". The reader takes
    // it over only when bit 3 is set, so in that case the extra group has no effect on reading.
    if ((older.mask & (1u << 3)) || ((older.mask & (1u << 2)) && fill.isNone()))
        writeColor(filer, c.contentColor(row, column, 0), 2, version);
    if (older.mask & (1u << 1))
        (void)filer->writeInt16(283, fill.isNone() ? 1 : 0);
    if (older.mask & (1u << 5))
        (void)filer->writeDouble(140, c.textHeight(row, column, 0));
    // The edges right, bottom, left, top, with the groups of their line types.
    constexpr std::int32_t kEdges[4] = {1, 2, 3, 0};
    constexpr std::int16_t kWeight[4] = {279, 275, 276, 278};
    constexpr std::int16_t kVisibility[4] = {289, 285, 286, 288};
    constexpr std::int32_t kBase[4] = {7, 3, 4, 6};
    // In the cell mask, edge e has its colour at bit 6 + e, its line weight at 10 + e and its
    // visibility at 14 + e. Edge 1, for example, uses bits 7, 11 and 15. An edge missing from the
    // edge mask writes nothing, whatever these bits say.
    for (const std::int32_t e : kEdges) {
        if ((older.edgeMask & (1u << e)) == 0)
            continue;
        if (older.mask & (1u << (10 + e)))
            (void)filer->writeInt16(kWeight[e], static_cast<std::int16_t>(older.edges[e].lineWeight));
        // A visibility of 0 is not written even when its bit is set.
        if ((older.mask & (1u << (14 + e))) && older.edges[e].visibility != 0)
            (void)filer->writeInt16(kVisibility[e], static_cast<std::int16_t>(older.edges[e].visibility));
        if (older.mask & (1u << (6 + e)))
            writeColor(filer, older.edges[e].color, kBase[e], version);
    }
    // The value's own fields follow the 301 marker, and the reader hands the filer over to KoValue
    // at that point. A cell that holds no plain value writes a default KoValue, so that the record
    // has the same shape for every kind of cell.
    if (version >= kValueVersion) {
        (void)filer->writeInt32(92, 0);
        (void)filer->writeString(301, u"CELL_VALUE");
        KoValue value;
        if (type == KoDb::kCellContentTypeValue)
            (void)c.getValue(row, column, value);
        (void)value.ztxOutFields(filer);
    }
}

// Writes in a fixed order that ztxInFields depends on: masks first, then the row types' sections,
// row heights, column widths and at last the cells, row by row. The groups in the sections do not
// name their row type, so a change in order or condition here must be matched in the reader.
Tarn::ErrorStatus KoDbTable::ztxOutFields(KoDbZtxFiler* filer) const
{
    assertReadEnabled();
    if (KoDbBlockReference::ztxOutFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    const KoDbImpTable& t = *tableImp();
    const KoDbTableContent& c = *t.content();
    const std::int32_t version = versionOf(filer);
    KoDbObjectPointer<KoDbTableStyle> style(c.tableStyleId(), KoDb::kForRead);
    // The mask tells what the table overrides against its style; a style that cannot be opened is
    // passed as null. Bits 0 to 4 are title, header, flow and the two margins. Then come three
    // bits per property, for title, header and data: content colour from 5, no fill from 8, fill
    // from 11, alignment from 14, text style from 17, text height from 20, data type from 23.
    const std::uint32_t mask = t.tableOverrideMask(style.status() == Tarn::eOk ? style.object() : nullptr);
    // One mask each for colour, line weight and visibility, written under 94, 95 and 96 in that
    // order. The reader keeps the same indices.
    const std::uint32_t borders[3] = {t.borderMask(KoDb::kGridPropColor), t.borderMask(KoDb::kGridPropLineWeight),
                                      t.borderMask(KoDb::kGridPropVisibility)};
    (void)filer->writeString(100, u"KoDbTable");
    (void)filer->writeObjectId(342, c.tableStyleId());
    (void)filer->writeObjectId(343, blockTableRecord());
    (void)filer->writeVector3d(11, t.mDirection);
    const bool down = c.flowDirection() == KoDb::kTtoB;
    (void)filer->writeInt32(90, t.tableFlags | (down ? 0x0010 : 0));
    (void)filer->writeInt32(91, t.rows());
    (void)filer->writeInt32(92, t.columns());
    (void)filer->writeUInt32(93, mask);
    (void)filer->writeUInt32(94, borders[0]);
    (void)filer->writeUInt32(95, borders[1]);
    (void)filer->writeUInt32(96, borders[2]);
    if (mask & (1u << 2))
        (void)filer->writeInt16(70, static_cast<std::int16_t>(c.flowDirection()));
    // One margin stands for both sides: the left one for left and right, the top one for top and
    // bottom. The reader sets both sides from it.
    if (mask & (1u << 3))
        (void)filer->writeDouble(40, c.margin(-1, -1, KoDb::kCellMarginLeft));
    if (mask & (1u << 4))
        (void)filer->writeDouble(41, c.margin(-1, -1, KoDb::kCellMarginTop));
    if (mask & 1u)
        (void)filer->writeInt16(280, c.isTitleSuppressed() ? 1 : 0);
    if (mask & 2u)
        (void)filer->writeInt16(281, c.isHeaderSuppressed() ? 1 : 0);
    const bool anyBorder = borders[0] || borders[1] || borders[2];
    for (const std::int32_t r : kSectionOrder) {
        const auto rowType = static_cast<KoDb::RowType>(kRowTypeOf[r]);
        if (mask != 0) {
            if (mask & (1u << (17 + r)))
                writeTextStyleName(filer, textStyle(rowType));
            if (mask & (1u << (20 + r)))
                (void)filer->writeDouble(140, textHeight(rowType));
            if (mask & (1u << (14 + r)))
                (void)filer->writeInt16(170, static_cast<std::int16_t>(alignment(rowType)));
            if (version >= kValueVersion && (mask & (1u << (23 + r)))) {
                KoValue::DataType dataType = KoValue::kTypeNone;
                KoValue::UnitType unitType = KoValue::kUnitNone;
                (void)getDataType(dataType, unitType, rowType);
                (void)filer->writeInt32(97, static_cast<std::int32_t>(dataType));
                (void)filer->writeInt32(98, static_cast<std::int32_t>(unitType));
                const char16_t* format = this->format(rowType);
                (void)filer->writeString(4, format ? format : u"");
            }
            // The fills of all row types and then all content colours are written inside the data
            // section, which comes first, and before any line colour. The reader needs this: as
            // many 63 groups as there are fill bits are fills, and the later ones are left lines.
            // The same holds for 64 and top lines.
            if (r == 2) {
                for (const std::int32_t k : kSectionOrder)
                    if (mask & (1u << (11 + k)))
                        writeColor(filer, backgroundColor(static_cast<KoDb::RowType>(kRowTypeOf[k])), 1, version);
                for (const std::int32_t k : kSectionOrder)
                    if (mask & (1u << (5 + k)))
                        writeColor(filer, contentColor(static_cast<KoDb::RowType>(kRowTypeOf[k])), 2, version);
            }
            // Comes after the fill of the same row type, so that on reading "no fill" is applied
            // last and wins.
            if (mask & (1u << (8 + r)))
                (void)filer->writeInt16(283, isBackgroundColorNone(rowType) ? 1 : 0);
        }
        if (anyBorder)
            for (std::int32_t i = 0; i < 6; ++i) {
                // Border masks hold six bits per row type, with title at 0 to 5, header at 6 to 11
                // and data at 12 to 17. The left line (index 3) of the data rows is bit 15.
                const std::uint32_t bit = 1u << (6 * r + i);
                const auto line = static_cast<KoDb::GridLineType>(1u << i);
                if (borders[1] & bit)
                    (void)filer->writeInt16(kLineWeightGroup[i],
                                            static_cast<std::int16_t>(gridLineWeight(line, rowType)));
                if (borders[2] & bit)
                    (void)filer->writeInt16(kVisibilityGroup[i],
                                            static_cast<std::int16_t>(gridVisibility(line, rowType)));
                if (borders[0] & bit)
                    writeColor(filer, gridColor(line, rowType), kColorBase[i], version);
            }
    }
    for (std::int32_t row = 0; row < t.rows(); ++row)
        (void)filer->writeDouble(141, c.rowHeight(row));
    for (std::int32_t column = 0; column < t.columns(); ++column)
        (void)filer->writeDouble(142, c.columnWidth(column));
    // The pointer borrows from the object pointer above, which stays open until the end of the
    // method, so the cells can use it.
    const KoDbTableStyle* s = style.status() == Tarn::eOk ? style.object() : nullptr;
    for (std::int32_t row = 0; row < t.rows(); ++row)
        for (std::int32_t column = 0; column < t.columns(); ++column)
            t.writeExchangeCell(filer, row, column, KoDbImpTable::StyleLookArgs{s, t.olderRowType(row)}, version);
    // The table owns the fields of its cells, which its record names by pointer: they are written with the objects
    // that the table owns.
    if (database()) {
        std::vector<KoDbObjectId> fields;
        (void)t.contentImp()->collectTableFields(fields, nullptr, nullptr);
        for (const KoDbObjectId& field : fields)
            filer->writeOwnedObjectLater(field);
    }
    return filer->filerStatus();
}

// Reading.

namespace {

// What the record of one cell said.
struct ExchangeCell
{
    std::int16_t cellType = 0;
    std::uint32_t edgeMask = 0;
    bool covered = false;
    bool autoScale = false;
    // Entry 1 takes the merged width from 175, entry 2 the merged height from 176. Both start at
    // 1, a cell that covers only itself.
    std::int32_t spans[3] = {0, 1, 1};
    std::uint32_t mask = 0;
    std::uint32_t virtualEdges = 0;
    double rotation = 0.0;
    KoDbObjectId block;
    double scale = 1.0;
    std::vector<std::pair<KoDbObjectId, KoString>> attributes;
    KoDbObjectId field;
    std::u16string text;
    bool hasText = false;
    // Optional members tell "not in the record" from a value that happens to be zero, so that only
    // what was given is set on the cell.
    std::optional<std::int16_t> alignment;
    KoDbObjectId textStyle;
    std::optional<KoCmColor> fill;
    std::optional<KoCmColor> contentColor;
    bool fillNone = false;
    std::optional<double> textHeight;
    KoTableCellEdge edges[4];
    bool hasValue = false;
    KoValue value;
};

} // namespace

// Gathers the groups of one record into an ExchangeCell and sets the table only afterwards,
// because what a group means can hang on later ones. kEndOfFile says that no record began here,
// which the caller accepts; a value block that cannot be read gives kInvalidZtxCode and ends the
// table's reading.
Tarn::ErrorStatus KoDbImpTable::readExchangeCell(KoDbZtxFiler* filer, std::int32_t row, std::int32_t column,
                                                 std::int32_t version)
{
    ExchangeCell cell;
    // An edge whose line weight is missing from the record then goes on with 0 and not with
    // whatever KoTableCellEdge starts with.
    for (KoTableCellEdge& edge : cell.edges)
        edge.lineWeight = 0;
    bool started = false;
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& v = item.resval;
        bool used = true;
        switch (item.restype) {
        case 171:
            // Group 171 opens a record, so a second one belongs to the next cell: it is pushed
            // back and ends this one.
            if (started) {
                used = false;
                break;
            }
            started = true;
            cell.cellType = static_cast<std::int16_t>(v.rint);
            break;
        case 172: cell.edgeMask = static_cast<std::uint32_t>(v.rint) & 15u; break;
        case 173: cell.covered = v.rint != 0; break;
        case 174: cell.autoScale = v.rint != 0; break;
        case 175: cell.spans[1] = v.rlong; break;
        case 176: cell.spans[2] = v.rlong; break;
        // The mask was written as a signed 16-bit number. Going through uint16_t keeps the sign
        // from spreading: 0x8001 comes in as -32767 and must become 0x8001, not 0xFFFF8001, which
        // would switch on every higher bit.
        case 177: cell.mask = static_cast<std::uint16_t>(v.rint); break;
        case 91: cell.mask = static_cast<std::uint32_t>(v.rlong); break;
        case 178: cell.virtualEdges = static_cast<std::uint32_t>(v.rint) & 15u; break;
        case 179: break;
        case 145: cell.rotation = v.rreal; break;
        case 340: cell.block = idOf(item); break;
        case 144: cell.scale = v.rreal; break;
        case 331: cell.attributes.emplace_back(idOf(item), KoString()); break;
        case 300:
            // A text that comes before any attribute id has nothing to belong to and is dropped.
            if (!cell.attributes.empty())
                cell.attributes.back().second = v.rstring;
            break;
        case 344: cell.field = idOf(item); break;
        case 3:
        case 1:
            // The test comes before the append, so the text can pass the limit by the last piece:
            // 31900 units plus 250 make 32150, which is cut to 32000 after the loop.
            if (cell.text.size() < kMostText)
                cell.text += v.rstring ? v.rstring : u"";
            cell.hasText = true;
            break;
        case 170: cell.alignment = static_cast<std::int16_t>(v.rint); break;
        case 7: cell.textStyle = textStyleNamed(table()->database(), v.rstring); break;
        case 63: cell.fill = readColor(filer, item, 1, version); break;
        case 64: cell.contentColor = readColor(filer, item, 2, version); break;
        case 283: cell.fillNone = v.rint != 0; break;
        case 140: cell.textHeight = v.rreal; break;
        case 279: cell.edges[0].lineWeight = v.rint; break;
        case 275: cell.edges[1].lineWeight = v.rint; break;
        case 276: cell.edges[2].lineWeight = v.rint; break;
        case 278: cell.edges[3].lineWeight = v.rint; break;
        case 289: cell.edges[0].visibility = v.rint; break;
        case 285: cell.edges[1].visibility = v.rint; break;
        case 286: cell.edges[2].visibility = v.rint; break;
        case 288: cell.edges[3].visibility = v.rint; break;
        case 69: cell.edges[0].color = readColor(filer, item, 7, version); break;
        case 65: cell.edges[1].color = readColor(filer, item, 3, version); break;
        case 66: cell.edges[2].color = readColor(filer, item, 4, version); break;
        case 68: cell.edges[3].color = readColor(filer, item, 6, version); break;
        case 92: break;
        case 301:
            // Reads all the groups of the value itself, so the loop goes on behind them with the
            // next group of the cell.
            if (cell.value.ztxInFields(filer) != Tarn::eOk)
                return Tarn::eInvalidZtxCode;
            cell.hasValue = true;
            break;
        default: used = false; break;
        }
        // A group that is not the cell's goes back to the filer, so the next cell or the table's
        // own loop sees it.
        if (!used) {
            (void)filer->pushBackItem();
            break;
        }
    }
    if (!started)
        return Tarn::eEndOfFile;
    if (cell.text.size() > kMostText)
        cell.text.resize(kMostText);

    KoDbTableContent& c = *mContent;
    // One kind of content is set, and the first that the record gives wins: block, field, value,
    // then plain text. Later versions ignore plain text, as their value block carries it.
    if (cell.block.isValid()) {
        (void)c.setBlockTableRecordId(row, column, 0, cell.block);
        for (const auto& [id, text] : cell.attributes)
            (void)c.setBlockAttributeValue(row, column, 0, id, text.kwszPtr());
        (void)c.setScale(row, column, 0, cell.scale);
    } else if (cell.field.isValid()) {
        (void)c.setFieldId(row, column, 0, cell.field);
    } else if (cell.hasValue && cell.value.dataType() != KoValue::kTypeNone) {
        (void)c.setValue(row, column, 0, cell.value);
        (void)mContentImp->dataTypeFromValue(row, column, 0);
    } else if (cell.hasText && version <= KoDb::kZsf2007) {
        // The text stands as it was written: a value kept beside the table may take its place later.
        (void)c.setValue(row, column, 0, KoValue(cell.text.c_str()));
    }
    // Asked only now, after the content was set. Rotation, scale, content colour, text style and
    // text height belong to a content, so a cell without one skips them.
    const bool hasContent = c.numContents(row, column) > 0;
    if (hasContent) {
        (void)c.setRotation(row, column, 0, cell.rotation);
        if (cell.autoScale)
            (void)c.setAutoScale(row, column, 0, true);
    }
    if (cell.alignment)
        (void)c.setAlignment(row, column, static_cast<KoDb::CellAlignment>(*cell.alignment));
    // "No fill" goes before a fill colour in the same record, because the writer stores a "none"
    // fill as ByBlock and the colour alone would read back wrong.
    if (cell.fillNone) {
        KoCmColor none;
        (void)none.setColorMethod(KoCmEntityColor::kNone);
        (void)c.setBackgroundColor(row, column, none);
    } else if (cell.fill) {
        (void)c.setBackgroundColor(row, column, *cell.fill);
    }
    if (hasContent && cell.contentColor && (cell.mask & (1u << 3)))
        (void)c.setContentColor(row, column, 0, *cell.contentColor);
    if (hasContent && cell.textStyle.isValid())
        (void)c.setTextStyle(row, column, 0, cell.textStyle);
    if (hasContent && cell.textHeight && *cell.textHeight > 0.0)
        (void)c.setTextHeight(row, column, 0, *cell.textHeight);
    // Bit 0 marks the alignment as the cell's own, and bits 1 and 2, no fill and fill colour, both
    // mark the background. A mask of 5 thus sets both override flags. With a mask of 0 neither
    // these overrides nor the edges are touched.
    if (cell.mask != 0) {
        std::uint32_t cellLevel = 0;
        if (cell.mask & 1u)
            cellLevel |= KoDb::kCellPropAlignment;
        if (cell.mask & 6u)
            cellLevel |= KoDb::kCellPropBackgroundColor;
        (void)c.setOverride(row, column, -1, cellLevel);
        const std::vector<const KoTableCellEdge*> records = {&cell.edges[0], &cell.edges[1], &cell.edges[2],
                                                             &cell.edges[3]};
        (void)kodb::tabledata::applyOlderEdgeFormats(
            c, row, column, cell.edgeMask, cell.virtualEdges,
            KoDb::kGridPropColor | KoDb::kGridPropLineWeight | KoDb::kGridPropVisibility, records);
    }
    // Only the first cell of a merged range keeps the range; the cells it covers would bring it in
    // again. The height in entry 2 is passed before the width in entry 1.
    if (!cell.covered)
        keepMergedRange(row, column, cell.spans[2], cell.spans[1]);
    return Tarn::eOk;
}

// Hands the table what had to wait for its style. It runs either at the end of ztxInFields or from
// the reactor when the whole exchange read is complete, and does nothing when no changes are
// waiting.
void KoDbImpTable::applyPendingChanges()
{
    if (!pending)
        return;
    // The changes are moved out and the member cleared before anything is set, so a second call,
    // even one made during the steps below, finds nothing to do.
    const PendingChanges changes = std::move(*pending);
    pending.reset();
    // The flag is up just while the changes are made and is taken down near the end; a new early
    // return in between would leave it set.
    setTableFlag(KoDbTable::kNewTable, true);
    // The style the record names, or the one the table has applied again.
    if (changes.tableStyle.isValid() && changes.tableStyle != mContent->tableStyleId())
        (void)mContentImp->setTableStyleId(changes.tableStyle, 8);
    else if (changes.tableStyle.isValid())
        mContentImp->refreshAllInheritance();
    // A row that the record keeps shown takes its style's suppression.
    bool titleSuppressed = changes.titleSuppressed;
    bool headerSuppressed = changes.headerSuppressed;
    // The suppressions are joined by "or": a title shown in the record but suppressed in the style
    // ends up suppressed, and one suppressed in the record stays so without asking the style. If
    // the style cannot be opened, the record's own settings stand.
    if (changes.tableStyle.isValid() && (!titleSuppressed || !headerSuppressed)) {
        KoDbObjectPointer<KoDbTableStyle> style(changes.tableStyle, KoDb::kForRead);
        if (style.status() == Tarn::eOk) {
            titleSuppressed = titleSuppressed || style->isTitleSuppressed();
            headerSuppressed = headerSuppressed || style->isHeaderSuppressed();
        }
    }
    if (rows() > 0) {
        (void)mContent->suppressTitleRow(titleSuppressed);
        (void)mContent->suppressHeaderRow(headerSuppressed);
    }
    if (changes.flowGiven)
        (void)mContent->setFlowDirection(static_cast<KoDb::FlowDirection>(changes.flowDirection));
    setTableFlag(KoDbTable::kNewTable, false);
    markAllCellsChanged();
    markChanged();
}

namespace {

// Waits for the end of an exchange read, when the table's style can be opened, to hand the table its settings.
class KoDbImpTableRxReactor : public KoRxEventReactor
{
public:
    // Keeps the id and not a pointer, since the table is closed between the read and the event.
    // The reactor is made with new and deletes itself on either event, so nobody else may delete
    // it.
    explicit KoDbImpTableRxReactor(KoDbObjectId table) : mTable(table) {}
    void ztxInComplete(KoDbDatabase*) override
    {
        {
            // The inner block closes the table before finish() deletes the reactor. If the table
            // can no longer be opened, the changes are passed over and the reactor still goes
            // away.
            KoDbObjectPointer<KoDbTable> table(mTable, KoDb::kForWrite);
            if (table.status() == Tarn::eOk)
                KoDbImpTable::of(table.object())->applyPendingChanges();
        }
        finish();
    }
    void abortZtxIn(KoDbDatabase*) override { finish(); }

private:
    // Takes the reactor off the list before deleting it, so that no later event reaches a dead
    // object. No member may be touched after this call.
    void finish()
    {
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
            events->removeReactor(this);
        delete this;
    }
    KoDbObjectId mTable;
};

} // namespace

namespace {

// A group of a row type's section or borders, kept until the rows are there.
struct RowTypeSetting
{
    std::int16_t group = 0;
    // Numbered as in the masks: 0 title, 1 header, 2 data. Settings that still have -1 after
    // matching are never stored.
    std::int32_t rowType = -1;
    std::int32_t integer = 0;
    double real = 0.0;
    std::u16string text;
    KoCmColor color;
    /// The index 0 to 5 of the grid line type, for the border groups; 1000 marks a line colour.
    std::int32_t line = 0;
};

// Applies the settings in the order of the file, which matters for "no fill" after fill and for 98
// after 97. Each setting must have a row type of 0 to 2, because it is used as an index without a
// test.
void applyRowTypeSettings(KoDbTable& table, const std::vector<RowTypeSetting>& settings)
{
    std::int32_t dataTypes[3] = {-1, -1, -1};
    for (const RowTypeSetting& s : settings) {
        const std::int32_t rowType = kRowTypeOf[s.rowType];
        // Turns the line index into the grid line flag, so index 3 becomes 8.
        const std::int32_t line = 1 << s.line;
        switch (s.group) {
        case 7:
            if (const KoDbObjectId id = textStyleNamed(table.database(), s.text.c_str()); id.isValid())
                (void)table.setTextStyle(id, rowType);
            break;
        case 140:
            if (s.real > 0.0)
                (void)table.setTextHeight(s.real, rowType);
            break;
        case 170: (void)table.setAlignment(static_cast<KoDb::CellAlignment>(s.integer), rowType); break;
        case 283:
            if (s.integer != 0)
                (void)table.setBackgroundColorNone(true, rowType);
            break;
        // Data type and unit are set by one call but come as two groups. The type is remembered
        // here and used when 98 follows for the same row type; a 98 without a type before it sets
        // nothing.
        case 97: dataTypes[s.rowType] = s.integer; break;
        case 98:
            if (dataTypes[s.rowType] >= 0)
                (void)table.setDataType(static_cast<KoValue::DataType>(dataTypes[s.rowType]),
                                        static_cast<KoValue::UnitType>(s.integer), rowType);
            break;
        case 4: (void)table.setFormat(s.text.c_str(), rowType); break;
        case 63: (void)table.setBackgroundColor(s.color, rowType); break;
        case 64: (void)table.setContentColor(s.color, rowType); break;
        case 1000: (void)table.setGridColor(s.color, line, rowType); break;
        default:
            if (s.group >= 274 && s.group <= 279)
                (void)table.setGridLineWeight(s.integer, line, rowType);
            else if (s.group >= 284 && s.group <= 289)
                (void)table.setGridVisibility(s.integer, line, rowType);
            break;
        }
    }
}

} // namespace

// Reads in two stages: what can be set at once goes to the table, while row type settings, merges
// and everything that needs the style are kept until the cells are there. The masks 93 to 96 must
// come before the row types' groups, since each group is matched with the masks as they stand at
// that moment.
Tarn::ErrorStatus KoDbTable::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbBlockReference::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbTable"))
        return filer->filerStatus();
    KoDbImpTable& t = *tableImp();
    KoDbTableContent& c = *t.content();
    const std::int32_t version = versionOf(filer);
    (void)c.setSize(0, 0);
    t.pending = std::make_unique<KoDbImpTable::PendingChanges>();
    t.pendingMerges.clear();
    std::uint32_t mask = 0;
    std::uint32_t borders[3] = {0, 0, 0};
    std::int32_t rowsWanted = 0;
    std::int32_t columnsWanted = 0;
    // Counts how often each group has come, starting from 0 at its first use. Groups 63 and 64
    // have their own counters, because each carries two kinds of colour.
    std::map<std::int16_t, std::int32_t> seen;
    std::int32_t backgrounds = 0;
    std::int32_t contentColors = 0;
    std::int32_t leftLines = 0;
    std::int32_t topLines = 0;
    // The sizes are kept as they come and rows and columns made only when the cells follow, so that counts a file
    // does not back with data allocate nothing.
    std::vector<double> heights;
    std::vector<double> widths;
    std::vector<RowTypeSetting> settings;
    while (true) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const KoResbufValue& v = item.resval;
        const std::int16_t group = item.restype;
        if (group >= 171 && group <= 179) {
            (void)filer->pushBackItem();
            // The size follows from the heights and widths that really came, not from the counts:
            // a count of 1000 rows with three heights makes three rows. It has to be set before
            // the cells, whose setters need existing rows and columns.
            if (!widths.empty() && !heights.empty() && c.numRows() == 0) {
                (void)c.setSize(static_cast<std::int32_t>(heights.size()), static_cast<std::int32_t>(widths.size()));
                for (std::size_t i = 0; i < widths.size(); ++i)
                    (void)t.contentImp()->setColumnWidth(static_cast<std::int32_t>(i), widths[i], true);
                for (std::size_t i = 0; i < heights.size(); ++i)
                    (void)t.contentImp()->setRowHeight(static_cast<std::int32_t>(i), heights[i], true);
            }
            // Cells come row by row without naming their place, so this must run in the writer's
            // order. A missing record leaves its cell empty and is no error; any other failure
            // ends the reading.
            for (std::int32_t row = 0; row < c.numRows(); ++row)
                for (std::int32_t column = 0; column < c.numColumns(); ++column) {
                    const Tarn::ErrorStatus status = t.readExchangeCell(filer, row, column, version);
                    if (status != Tarn::eOk && status != Tarn::eEndOfFile)
                        return Tarn::eInvalidZtxCode;
                }
            continue;
        }
        switch (group) {
        case 342: t.pending->tableStyle = idOf(item); break;
        case 343: (void)setBlockTableRecord(idOf(item)); break;
        case 11: t.mDirection = KoGeVector3d(v.rpoint[0], v.rpoint[1], v.rpoint[2]); break;
        case 90: t.tableFlags = static_cast<std::uint16_t>(v.rlong); break;
        case 91: rowsWanted = v.rlong; break;
        case 92: columnsWanted = v.rlong; break;
        case 93:
            mask = static_cast<std::uint32_t>(v.rlong);
            // Bit 2 of the mask, not the presence of group 70, decides whether the table's flow
            // direction goes before the style's.
            t.pending->flowGiven = (mask & (1u << 2)) != 0;
            break;
        case 94: borders[0] = static_cast<std::uint32_t>(v.rlong); break;
        case 95: borders[1] = static_cast<std::uint32_t>(v.rlong); break;
        case 96: borders[2] = static_cast<std::uint32_t>(v.rlong); break;
        case 70: t.pending->flowDirection = v.rint; break;
        case 40: (void)c.setMargin(-1, -1, KoDb::kCellMarginLeft | KoDb::kCellMarginRight, v.rreal); break;
        case 41: (void)c.setMargin(-1, -1, KoDb::kCellMarginTop | KoDb::kCellMarginBottom, v.rreal); break;
        case 280: t.pending->titleSuppressed = v.rint != 0; break;
        case 281: t.pending->headerSuppressed = v.rint != 0; break;
        case 141:
            if (static_cast<std::int32_t>(heights.size()) < rowsWanted)
                heights.push_back(v.rreal);
            break;
        case 142:
            if (static_cast<std::int32_t>(widths.size()) < columnsWanted)
                widths.push_back(v.rreal);
            break;
        default: {
            // The row types' groups: each belongs to the row type that its occurrence names; they are applied
            // once the rows are there.
            RowTypeSetting setting{
                group,       -1, item.resval.rint, item.resval.rreal, item.resval.rstring ? item.resval.rstring : u"",
                KoCmColor(), 0};
            if (group == 7) {
                // A post-increment hands over the occurrence number counted from 0. With bits 17
                // and 19 set, the first group 7 is for data rows and the second for title rows.
                setting.rowType = occurrenceOfBits(seen[group]++, mask, 17, 1);
            } else if (group == 140) {
                setting.rowType = occurrenceOfBits(seen[group]++, mask, 20, 1);
            } else if (group == 170) {
                setting.rowType = occurrenceOfBits(seen[group]++, mask, 14, 1);
            } else if (group == 283) {
                setting.rowType = occurrenceOfBits(seen[group]++, mask, 8, 1);
            } else if (group == 97 || group == 98 || group == 4) {
                setting.rowType = occurrenceOfBits(seen[group]++, mask, 23, 1);
            } else if (group == 63 || group == 64) {
                const std::int32_t base = group - 62;
                setting.color = readColor(filer, item, base, version);
                // The fills (content colours) of the row types first, then left (top) line colours.
                const std::int32_t firstBit = group == 63 ? 11 : 5;
                // Row types that have a fill (or content colour) bit, in the order of writing.
                // With bits 11 and 13 set this is data, title: the first two 63 groups are fills,
                // and the third is a left line.
                std::vector<std::int32_t> owners;
                for (const std::int32_t r : kSectionOrder)
                    if (mask & (1u << (firstBit + r)))
                        owners.push_back(r);
                std::int32_t& n = group == 63 ? backgrounds : contentColors;
                if (n < static_cast<std::int32_t>(owners.size())) {
                    setting.rowType = owners[static_cast<std::size_t>(n++)];
                } else {
                    // Line colours keep a count of their own that starts at 0 once the fills are
                    // used up. If the colour mask has bits 3 and 15, the first left line goes to
                    // the data rows and the second to the title rows.
                    std::int32_t& lines = group == 63 ? leftLines : topLines;
                    setting.line = group == 63 ? 3 : 0;
                    setting.rowType = occurrenceOfBits(lines++, borders[0], setting.line, 6);
                    // The marker replaces 63 or 64, which would otherwise be applied as a fill or
                    // content colour.
                    setting.group = 1000;
                }
            } else if (group == 65 || group == 66 || group == 68 || group == 69) {
                const std::int32_t line = group == 65 ? 1 : group == 66 ? 2 : group == 68 ? 4 : 5;
                setting.color = readColor(filer, item, kColorBase[line], version);
                setting.line = line;
                setting.rowType = occurrenceOfBits(seen[group]++, borders[0], line, 6);
                setting.group = 1000;
            } else if (group >= 274 && group <= 279) {
                setting.line = group - 274;
                setting.rowType = occurrenceOfBits(seen[group]++, borders[1], setting.line, 6);
            } else if (group >= 284 && group <= 289) {
                setting.line = group - 284;
                setting.rowType = occurrenceOfBits(seen[group]++, borders[2], setting.line, 6);
            }
            if (setting.rowType >= 0)
                settings.push_back(std::move(setting));
            break;
        }
        }
    }
    // Merging waits until all cells are read, since a range reaches over cells whose records come
    // after that of its first cell.
    for (const KoCellRange& range : t.pendingMerges)
        (void)c.merge(range);
    t.pendingMerges.clear();
    applyRowTypeSettings(*this, settings);
    t.fitAutoScaledBlocks();
    if (filer->filerType() == KoDb::kFileFiler) {
        t.clearGraphicsModified();
        t.setTableFlag(kContentChanged, false);
    } else if (filer->filerType() == KoDb::kBagFiler) {
        t.setTableFlag(kContentChanged, true);
    }
    // The table starts as one fragment over all rows, without an offset. With no rows its last row
    // is -1.
    t.fragments.assign(1, KoTableFragment{KoGeVector3d(), 0, t.rows() - 1});
    if (t.pending->tableStyle.isValid()) {
        KoDbObjectPointer<KoDbTableStyle> style(t.pending->tableStyle, KoDb::kForRead);
        // Opening the style is only a test whether it is there yet; it is closed again before the
        // changes are applied, which open it anew. In an exchange file the style may come after
        // the table, and then a reactor applies the changes at the end of the read.
        if (style.status() == Tarn::eOk) {
            (void)style.close();
            t.applyPendingChanges();
        } else if (KoDbEventImp* events = KoDbEventImp::koDbEventObj(); events && !objectId().isNull()) {
            events->addReactor(new KoDbImpTableRxReactor(objectId()));
        }
    } else {
        t.applyPendingWithoutStyle();
    }
    t.mContentImp->refreshFormatInheritance(t.fullRange(), 15);
    t.markAllCellsChanged();
    return Tarn::eOk;
}

// Without a table style the rows take the standard cell styles that the suppressions give them.
void KoDbImpTable::applyPendingWithoutStyle()
{
    if (!pending)
        return;
    const PendingChanges changes = std::move(*pending);
    pending.reset();
    constexpr std::uint32_t kTitleStyle = 1;
    constexpr std::uint32_t kHeaderStyle = 2;
    constexpr std::uint32_t kDataStyle = 3;
    // With title and header both shown, row 0 is title and row 1 header. With only one of them
    // shown, row 0 takes it and row 1 is already data; with neither, every row is data.
    const bool title = !changes.titleSuppressed;
    const bool header = !changes.headerSuppressed;
    for (std::int32_t row = 0; row < rows(); ++row) {
        std::uint32_t id = kDataStyle;
        if (row == 0)
            id = title ? kTitleStyle : header ? kHeaderStyle : kDataStyle;
        else if (row == 1)
            id = title && header ? kHeaderStyle : kDataStyle;
        (void)mContentImp->setCellStyleId(row, -1, id, false, true);
    }
    // The override bit is added to those the table already has, so that margins and others set
    // while reading stay overridden.
    if (changes.flowGiven) {
        (void)mContent->setFlowDirection(static_cast<KoDb::FlowDirection>(changes.flowDirection));
        (void)mContent->setOverride(-1, -1, -1, mContent->getOverride(-1, -1, -1) | KoDb::kCellPropFlowDirBtoT);
    }
}

// Formats of a table's cells, rows, columns and of the whole table, its grid lines and override codes, and the
// older interface that addresses whole row types.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/entity/table_edge_flags.h"
#include "tables/entity/table_imp.h"

namespace {

// The older interface names the edges of a cell by another mask.
std::uint32_t gridTypesOfEdges(std::int32_t edges)
{
    // Bits 1, 4 and 8 keep their place, while bit 2 moves to 32. For edges 3 the result is 32 | 1
    // = 33, and for 15 it is 32 | 13 = 45. Bits above 8 are dropped.
    return static_cast<std::uint32_t>((edges & 2) * 16 | (edges & 13));
}

// Stored as a background to say that there is none; isNone on the background then answers true.
KoCmColor noneColor()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kNone);
    return color;
}

// The replacement given to a background that is switched back on, where no earlier colour is
// known.
KoCmColor byBlockColor()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kByBlock);
    return color;
}

// The cell style id that a row type stands for: title 1, header 2, data 3.
std::uint32_t styleIdOfRowType(std::int32_t rowType)
{
    // Compares whole values, not bits, so a combination of row types falls to the default and
    // counts as data.
    switch (rowType) {
    case KoDb::kTitleRow: return KoDbImpTableContent::kTitleStyle;
    case KoDb::kHeaderRow: return KoDbImpTableContent::kHeaderStyle;
    default: return KoDbImpTableContent::kDataStyle;
    }
}

// The order in which forRowTypes goes through the types. It matters for the result: the status of
// the last row touched wins, so header rows, when present and asked for, have the last word.
constexpr std::int32_t kRowTypeOrder[3] = {KoDb::kDataRow, KoDb::kTitleRow, KoDb::kHeaderRow};

} // namespace

// Finds rows by the cell style set on the row itself. Only in a table without a valid table style,
// and only for a row without a style of its own, does the position decide. For three such rows the
// title is {0}, the header {1} and the data {2}.
std::vector<std::int32_t> KoDbImpTable::rowsOfType(std::int32_t rowType, bool firstOnly) const
{
    std::vector<std::int32_t> found;
    const std::uint32_t wanted = styleIdOfRowType(rowType);
    // Read once, as it holds for the whole table: with a valid table style, position never decides
    // and only style ids are compared.
    const bool styled = mContent->tableStyleId().isValid();
    for (std::int32_t row = 0; row < rows(); ++row) {
        // Column -1 addresses the row as a whole instead of one of its cells.
        const std::uint32_t own = mContentImp->cellStyleIdAt(row, -1, false, nullptr);
        bool matches = own == wanted;
        if (!styled && own == KoDbImpTableContent::kNoStyle) {
            // Without a style, the first two rows are the title and the header by their place.
            if (rowType == KoDb::kTitleRow) {
                // Only row 0 can be the title by its place, so the search ends at the first
                // unstyled row whether or not it was taken.
                if (row == 0)
                    found.push_back(row);
                break;
            }
            if (rowType == KoDb::kHeaderRow) {
                // Row 0 is skipped and the search goes on, row 1 is taken, and any unstyled row
                // from 1 onwards ends the loop.
                if (row == 1)
                    found.push_back(row);
                if (row >= 1)
                    break;
                continue;
            }
            // Data by place starts at the third row. With firstOnly set, the search then stops at
            // that row.
            matches = row >= 2;
        }
        if (matches) {
            found.push_back(row);
            if (firstOnly)
                break;
        }
    }
    // Row indexes in ascending order, or an empty list when no row fits; callers must handle the
    // empty case.
    return found;
}

namespace {

// Runs a whole-row setter over every row of each row type of the mask; the status of the last call.
template <typename Set>
Tarn::ErrorStatus forRowTypes(const KoDbImpTable& t, std::int32_t rowTypes, Set set)
{
    // Stays eOk when the mask selects no type or no row is found. Later rows overwrite the status
    // of earlier ones, so a failure in the middle can be followed by eOk. The row list for a type
    // is complete before set runs on it, so changes made by set do not disturb that loop.
    Tarn::ErrorStatus status = Tarn::eOk;
    for (std::int32_t type : kRowTypeOrder)
        if (rowTypes & type)
            for (std::int32_t row : t.rowsOfType(type, false))
                status = set(row);
    return status;
}

// The format that a row type's getters read: that of its first row, else the defaults.
const KoTableFormat& rowTypeFormat(const KoDbImpTable& t, std::int32_t rowType)
{
    // One row is enough, so the search stops at the first match. Rows of the same type that were
    // given different formats are not compared.
    const std::vector<std::int32_t> rows = t.rowsOfType(rowType, true);
    if (rows.empty()) {
        // Static because the function returns a reference, which must outlive the call.
        static const KoTableFormat kDefault;
        return kDefault;
    }
    // The callers read one property from this reference at once and do not keep it across a change
    // to the content.
    return t.contentImp()->formatOrDefault(rows.front(), -1);
}

} // namespace

// Per cell.

KoDbObjectId KoDbTable::textStyle(std::int32_t row, std::int32_t column) const
{
    // Text style, height, colour and scaling belong to a single content, hence the index; the
    // short forms stand for content 0. Alignment, background and margins below take no index
    // because they belong to the cell.
    return textStyle(row, column, 0);
}

KoDbObjectId KoDbTable::textStyle(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->textStyle(row, column, content);
}

Tarn::ErrorStatus KoDbTable::setTextStyle(std::int32_t row, std::int32_t column, const KoDbObjectId& id)
{
    return setTextStyle(row, column, 0, id);
}

// The id is passed to the content unchecked, and its status decides whether the table is marked.
Tarn::ErrorStatus KoDbTable::setTextStyle(std::int32_t row, std::int32_t column, std::int32_t content,
                                          const KoDbObjectId& id)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setTextStyle(row, column, content, id));
}

double KoDbTable::textHeight(std::int32_t row, std::int32_t column) const
{
    return textHeight(row, column, 0);
}

double KoDbTable::textHeight(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->textHeight(row, column, content);
}

Tarn::ErrorStatus KoDbTable::setTextHeight(std::int32_t row, std::int32_t column, double height)
{
    return setTextHeight(row, column, 0, height);
}

Tarn::ErrorStatus KoDbTable::setTextHeight(std::int32_t row, std::int32_t column, std::int32_t content, double height)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setTextHeight(row, column, content, height));
}

KoCmColor KoDbTable::contentColor(std::int32_t row, std::int32_t column) const
{
    return contentColor(row, column, 0);
}

KoCmColor KoDbTable::contentColor(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->contentColor(row, column, content);
}

Tarn::ErrorStatus KoDbTable::setContentColor(std::int32_t row, std::int32_t column, const KoCmColor& color)
{
    return setContentColor(row, column, 0, color);
}

// Sets the colour of one content; the background behind it is a separate property with its own
// setter.
Tarn::ErrorStatus KoDbTable::setContentColor(std::int32_t row, std::int32_t column, std::int32_t content,
                                             const KoCmColor& color)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setContentColor(row, column, content, color));
}

KoDb::CellAlignment KoDbTable::alignment(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->alignment(row, column);
}

Tarn::ErrorStatus KoDbTable::setAlignment(std::int32_t row, std::int32_t column, KoDb::CellAlignment alignment)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setAlignment(row, column, alignment));
}

KoCmColor KoDbTable::backgroundColor(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->backgroundColor(row, column);
}

Tarn::ErrorStatus KoDbTable::setBackgroundColor(std::int32_t row, std::int32_t column, const KoCmColor& color)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setBackgroundColor(row, column, color));
}

bool KoDbTable::isBackgroundColorNone(std::int32_t row, std::int32_t column) const
{
    // The read check happens inside backgroundColor, so none is needed here.
    return backgroundColor(row, column).isNone();
}

// Switching on stores the colour method none. Switching off writes ByBlock, but only where the
// background is none at present; an existing colour is kept, so calling this with false twice has
// the same effect as calling it once.
Tarn::ErrorStatus KoDbTable::setBackgroundColorNone(std::int32_t row, std::int32_t column, bool none)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    Tarn::ErrorStatus status = Tarn::eOk;
    if (none)
        status = t.content()->setBackgroundColor(row, column, noneColor());
    else if (t.content()->backgroundColor(row, column).isNone())
        status = t.content()->setBackgroundColor(row, column, byBlockColor());
    // Reached in all three cases, also when an existing colour was left alone.
    t.markChanged();
    return status;
}

double KoDbTable::rotation(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->rotation(row, column, content);
}

Tarn::ErrorStatus KoDbTable::setRotation(std::int32_t row, std::int32_t column, std::int32_t content, double rotation)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setRotation(row, column, content, rotation));
}

// The block names for rotation and scale are shorthand for content 0, not separate properties: a
// value written by setRotation with index 0 is the one read here.
double KoDbTable::blockRotation(std::int32_t row, std::int32_t column) const
{
    return rotation(row, column, 0);
}

Tarn::ErrorStatus KoDbTable::setBlockRotation(std::int32_t row, std::int32_t column, double rotation)
{
    return setRotation(row, column, 0, rotation);
}

double KoDbTable::scale(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->scale(row, column, content);
}

Tarn::ErrorStatus KoDbTable::setScale(std::int32_t row, std::int32_t column, std::int32_t content, double scale)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setScale(row, column, content, scale));
}

double KoDbTable::blockScale(std::int32_t row, std::int32_t column) const
{
    return scale(row, column, 0);
}

Tarn::ErrorStatus KoDbTable::setBlockScale(std::int32_t row, std::int32_t column, double scale)
{
    return setScale(row, column, 0, scale);
}

bool KoDbTable::isAutoScale(std::int32_t row, std::int32_t column) const
{
    return isAutoScale(row, column, 0);
}

bool KoDbTable::isAutoScale(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->isAutoScale(row, column, content);
}

Tarn::ErrorStatus KoDbTable::setAutoScale(std::int32_t row, std::int32_t column, bool autoScale)
{
    return setAutoScale(row, column, 0, autoScale);
}

// The same flag that setBlockTableRecordId writes from its autoFit argument.
Tarn::ErrorStatus KoDbTable::setAutoScale(std::int32_t row, std::int32_t column, std::int32_t content, bool autoScale)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setAutoScale(row, column, content, autoScale));
}

double KoDbTable::margin(std::int32_t row, std::int32_t column, KoDb::CellMargin margin) const
{
    assertReadEnabled();
    return tableImp()->content()->margin(row, column, margin);
}

Tarn::ErrorStatus KoDbTable::setMargin(std::int32_t row, std::int32_t column, KoDb::CellMargin margin, double value)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setMargin(row, column, margin, value));
}

KoDb::CellContentLayout KoDbTable::contentLayout(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->contentLayout(row, column);
}

Tarn::ErrorStatus KoDbTable::setContentLayout(std::int32_t row, std::int32_t column, KoDb::CellContentLayout layout)
{
    assertWriteEnabled(0, 1);
    return tableImp()->content()->setContentLayout(row, column, layout);
}

KoString KoDbTable::dataFormat(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->dataFormat(row, column);
}

KoString KoDbTable::dataFormat(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    // The qualified name picks the base class's indexed version and, as C++ prescribes, switches
    // off virtual dispatch. Dropping the qualifier could select a different function.
    return tableImp()->content()->KoDbLinkedTableData::dataFormat(row, column, content);
}

Tarn::ErrorStatus KoDbTable::setDataFormat(std::int32_t row, std::int32_t column, const char16_t* format)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setDataFormat(row, column, format));
}

Tarn::ErrorStatus KoDbTable::setDataFormat(std::int32_t row, std::int32_t column, std::int32_t content,
                                           const char16_t* format)
{
    assertWriteEnabled(0, 1);
    // Qualified for the same reason as the getter, so that reading and writing by content index go
    // through the same class.
    return tableImp()->marked(tableImp()->content()->KoDbLinkedTableData::setDataFormat(row, column, content, format));
}

// Hands out a pointer into formatCache, one entry per cell key. It lasts until the next call for
// that cell, which erases the entry before anything else is read.
const char16_t* KoDbTable::format(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    // Only the upper bounds are tested, and null marks a cell beyond them. With 3 rows, row 3
    // gives null, while row 2 goes on.
    if (row >= t.rows() || column >= t.columns())
        return nullptr;
    const std::uint32_t key = tableCellKey(row, column);
    // Erased first, so that a format which has become empty leaves no old string behind.
    t.formatCache.erase(key);
    const KoString text = t.content()->KoDbLinkedTableData::dataFormat(row, column, 0);
    // An empty format is answered with a literal, which needs no cache entry and is never freed.
    // Callers can thus tell no format from a cell out of bounds, which gives null.
    if (text.isEmpty())
        return u"";
    auto& held = t.formatCache[key];
    // A heap copy, since the local text dies on return while the pointer must remain usable.
    held = std::make_unique<KoString>(text);
    return held->kwszPtr();
}

Tarn::ErrorStatus KoDbTable::setFormat(std::int32_t row, std::int32_t column, const char16_t* format)
{
    assertWriteEnabled(0, 1);
    return tableImp()->content()->KoDbLinkedTableData::setDataFormat(row, column, 0, format);
}

Tarn::ErrorStatus KoDbTable::getDataType(std::int32_t row, std::int32_t column, KoValue::DataType& dataType,
                                         KoValue::UnitType& unitType) const
{
    assertReadEnabled();
    return tableImp()->content()->getDataType(row, column, dataType, unitType);
}

Tarn::ErrorStatus KoDbTable::getDataType(std::int32_t row, std::int32_t column, std::int32_t content,
                                         KoValue::DataType& dataType, KoValue::UnitType& unitType) const
{
    assertReadEnabled();
    // Uses the base class's indexed version, like the indexed data format calls.
    return tableImp()->content()->KoDbLinkedTableData::getDataType(row, column, content, dataType, unitType);
}

Tarn::ErrorStatus KoDbTable::setDataType(std::int32_t row, std::int32_t column, KoValue::DataType dataType,
                                         KoValue::UnitType unitType)
{
    assertWriteEnabled(0, 1);
    return tableImp()->content()->setDataType(row, column, dataType, unitType);
}

Tarn::ErrorStatus KoDbTable::setDataType(std::int32_t row, std::int32_t column, std::int32_t content,
                                         KoValue::DataType dataType, KoValue::UnitType unitType)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(
        tableImp()->content()->KoDbLinkedTableData::setDataType(row, column, content, dataType, unitType));
}

KoString KoDbTable::cellStyle(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->cellStyle(row, column);
}

// Applies a named style and then, for a whole row or column, repairs the table's sub-selection if
// the style brought a new merge with it.
Tarn::ErrorStatus KoDbTable::setCellStyle(std::int32_t row, std::int32_t column, const char16_t* name)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    // True when exactly one index is negative. (3, -1) is a whole row and counts, (-1, 2) is a
    // whole column and counts, while (3, 2) and (-1, -1) do not.
    const bool line = (row < 0) != (column < 0);
    // An invalid sub-selection has nothing to grow, so it is left as it is.
    const bool watch = line && KoCellRanges::isValid(t.subSelection);
    // Must be counted before the style is set, since the comparison afterwards is how a new merge
    // is noticed.
    const std::size_t mergesBefore = t.contentImp()->mergedRanges.size();
    // A refused style returns before the table is marked and before the selection is looked at.
    if (const Tarn::ErrorStatus status = t.content()->setCellStyle(row, column, name); status != Tarn::eOk)
        return status;
    t.markChanged();
    // A style may merge the row (a title does): the selection then grows over the merged ranges it meets.
    if (watch && t.contentImp()->mergedRanges.size() != mergesBefore) {
        // Worked on as a copy and tested in its grown state, so one merged range can bring the
        // next into reach. The list is passed once, in its order.
        KoCellRange grown = t.subSelection;
        for (const KoCellRange& merged : t.contentImp()->mergedRanges)
            if (KoCellRanges::intersects(grown, merged)) {
                // The result is the smallest range that covers both. A selection of row 0, column
                // 1 that meets a merge over row 0, columns 0 to 3 becomes row 0, columns 0 to 3.
                grown.topRow = std::min(grown.topRow, merged.topRow);
                grown.leftColumn = std::min(grown.leftColumn, merged.leftColumn);
                grown.bottomRow = std::max(grown.bottomRow, merged.bottomRow);
                grown.rightColumn = std::max(grown.rightColumn, merged.rightColumn);
            }
        t.subSelection = grown;
    }
    return Tarn::eOk;
}

// Grid lines.

std::int32_t KoDbTable::gridLineStyle(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const
{
    assertReadEnabled();
    return tableImp()->content()->gridLineStyle(row, column, type);
}

// Setters of grid lines take a mask and can change several lines at once, while the matching
// getters ask for one line type.
Tarn::ErrorStatus KoDbTable::setGridLineStyle(std::int32_t row, std::int32_t column, std::uint32_t types,
                                              std::int32_t style)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setGridLineStyle(row, column, types, style));
}

std::int32_t KoDbTable::gridLineWeight(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const
{
    assertReadEnabled();
    return tableImp()->content()->gridLineWeight(row, column, type);
}

Tarn::ErrorStatus KoDbTable::setGridLineWeight(std::int32_t row, std::int32_t column, std::uint32_t types,
                                               std::int32_t weight)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setGridLineWeight(row, column, types, weight));
}

KoDbObjectId KoDbTable::gridLinetype(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const
{
    assertReadEnabled();
    const KoDbObjectId id = tableImp()->content()->gridLinetype(row, column, type);
    // A null id from the content means that the line names no linetype, and the table's own
    // linetype is reported instead. The caller therefore cannot see from the result which of the
    // two it came from.
    return id.isNull() ? linetypeId() : id;
}

Tarn::ErrorStatus KoDbTable::setGridLinetype(std::int32_t row, std::int32_t column, std::uint32_t types,
                                             const KoDbObjectId& linetype)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setGridLinetype(row, column, types, linetype));
}

KoCmColor KoDbTable::gridColor(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const
{
    assertReadEnabled();
    return tableImp()->content()->gridColor(row, column, type);
}

Tarn::ErrorStatus KoDbTable::setGridColor(std::int32_t row, std::int32_t column, std::uint32_t types,
                                          const KoCmColor& color)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setGridColor(row, column, types, color));
}

std::int32_t KoDbTable::gridVisibility(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const
{
    assertReadEnabled();
    return tableImp()->content()->gridVisibility(row, column, type);
}

Tarn::ErrorStatus KoDbTable::setGridVisibility(std::int32_t row, std::int32_t column, std::uint32_t types,
                                               std::int32_t visibility)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setGridVisibility(row, column, types, visibility));
}

double KoDbTable::gridDoubleLineSpacing(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const
{
    assertReadEnabled();
    return tableImp()->content()->gridDoubleLineSpacing(row, column, type);
}

Tarn::ErrorStatus KoDbTable::setGridDoubleLineSpacing(std::int32_t row, std::int32_t column, std::uint32_t types,
                                                      double spacing)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setGridDoubleLineSpacing(row, column, types, spacing));
}

Tarn::ErrorStatus KoDbTable::getGridProperty(std::int32_t row, std::int32_t column, KoDb::GridLineType type,
                                             KoGridProperty& property) const
{
    assertReadEnabled();
    return tableImp()->content()->getGridProperty(row, column, type, property);
}

// Hands over a whole KoGridProperty in one call, where the setters above change one aspect each.
Tarn::ErrorStatus KoDbTable::setGridProperty(std::int32_t row, std::int32_t column, std::uint32_t types,
                                             const KoGridProperty& property)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setGridProperty(row, column, types, property));
}

// Asks for one property on behalf of a whole range; how cells that differ are combined is decided
// by the content.
Tarn::ErrorStatus KoDbTable::getGridProperty(const KoCellRange& range, std::uint32_t types,
                                             KoGridProperty& property) const
{
    assertReadEnabled();
    return tableImp()->content()->getGridProperty(range, types, property);
}

Tarn::ErrorStatus kodbGetCommonGridProperty(const KoDbTable* table, const KoCellRange& range,
                                            std::uint32_t gridLineTypes, KoGridProperty& property)
{
    // Both pointers are tested because the call goes on to the content directly and not through a
    // member of the table.
    if (!table || !table->tableImp())
        return Tarn::eInvalidInput;
    return table->tableImp()->content()->getGridProperty(range, gridLineTypes, property);
}

Tarn::ErrorStatus KoDbTable::setGridProperty(const KoCellRange& range, std::uint32_t types,
                                             const KoGridProperty& property)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setGridProperty(range, types, property));
}

std::int32_t KoDbTable::gridLineWeight(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edge) const
{
    // The cast selects the overload for a single line type; without it the converted number would
    // not match that enum parameter. Pass one edge only: edge 2 becomes line type 32.
    return gridLineWeight(row, column, static_cast<KoDb::GridLineType>(gridTypesOfEdges(edge)));
}

Tarn::ErrorStatus KoDbTable::setGridLineWeight(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edges,
                                               std::int32_t weight)
{
    // The converted mask is a std::uint32_t and so picks the overload with that parameter, not
    // this one again. Several edges may be combined here, and the write check and marking happen
    // there.
    return setGridLineWeight(row, column, gridTypesOfEdges(edges), weight);
}

KoCmColor KoDbTable::gridColor(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edge) const
{
    return gridColor(row, column, static_cast<KoDb::GridLineType>(gridTypesOfEdges(edge)));
}

Tarn::ErrorStatus KoDbTable::setGridColor(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edges,
                                          const KoCmColor& color)
{
    return setGridColor(row, column, gridTypesOfEdges(edges), color);
}

// Follows the edge weight and colour getters: the older edge is translated and the line type
// overload does the read check.
std::int32_t KoDbTable::gridVisibility(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edge) const
{
    return gridVisibility(row, column, static_cast<KoDb::GridLineType>(gridTypesOfEdges(edge)));
}

Tarn::ErrorStatus KoDbTable::setGridVisibility(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edges,
                                               std::int32_t visibility)
{
    return setGridVisibility(row, column, gridTypesOfEdges(edges), visibility);
}

// Overrides.

std::uint32_t KoDbTable::getOverride(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    // The result is a bit mask, and content selects whose overrides are meant; cellStyleOverrides
    // passes -1 here to ask for the cell itself.
    return tableImp()->content()->getOverride(row, column, content);
}

// Grid overrides are kept per line type, so each edge of a cell has its own mask, separate from
// the one asked for by content.
std::uint32_t KoDbTable::getOverride(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const
{
    assertReadEnabled();
    return tableImp()->content()->getOverride(row, column, type);
}

// Writes the mask itself, so 0 is how clearTableStyleOverrides wipes a row's overrides.
Tarn::ErrorStatus KoDbTable::setOverride(std::int32_t row, std::int32_t column, std::int32_t content,
                                         std::uint32_t mask)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setOverride(row, column, content, mask));
}

Tarn::ErrorStatus KoDbTable::setOverride(std::int32_t row, std::int32_t column, KoDb::GridLineType type,
                                         std::uint32_t mask)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setOverride(row, column, type, mask));
}

Tarn::ErrorStatus KoDbTable::removeAllOverrides(std::int32_t row, std::int32_t column)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->removeAllOverrides(row, column));
}

// Returns nothing, so the status of the removal is lost; use removeAllOverrides when the outcome
// matters.
void KoDbTable::clearCellOverrides(std::int32_t row, std::int32_t column)
{
    assertWriteEnabled(0, 1);
    (void)tableImp()->content()->removeAllOverrides(row, column);
    // Marked without regard to the status, unlike in removeAllOverrides.
    tableImp()->markChanged();
}

namespace {

// Turns each set bit into the number base + bit, in ascending order. Mask 5 with base 130 gives
// 130 and 132. Bits at or above the given count are ignored, and the count must not exceed 32 for
// the shift to be valid.
void appendCodes(std::uint32_t mask, std::int32_t bits, std::int32_t base, KoArray<std::int32_t>& codes)
{
    for (std::int32_t bit = 0; bit < bits; ++bit)
        if (mask & (1u << bit))
            codes.append(base + bit);
}

} // namespace

// Reports a cell's overrides as a list of numbers from 130 to 148, one for each set bit of a
// combined mask.
bool KoDbTable::cellStyleOverrides(std::int32_t row, std::int32_t column, KoArray<std::int32_t>& codes) const
{
    assertReadEnabled();
    const KoDbTableContent& c = *tableImp()->content();
    // The cell's override mask in the older layout: its properties, then the grid properties of its four edges.
    std::uint32_t mask = c.getOverride(row, column, -1);
    // The overrides of content 0 are added only when the cell has a content at all; further
    // contents do not take part.
    if (c.numContents(row, column) > 0)
        mask |= c.getOverride(row, column, 0);
    // Converted before the edges are added, because the edge flags come out of edgeFlagsToMask
    // already in the older layout.
    std::uint32_t legacy = kodb::tables::convertFlagWord(mask);
    for (const KoDb::GridLineType line : {KoDb::kHorzTop, KoDb::kVertRight, KoDb::kHorzBottom, KoDb::kVertLeft})
        legacy |= kodb::tables::edgeFlagsToMask(c.getOverride(row, column, line), line);
    appendCodes(legacy, 19, 130, codes);
    // The array is not emptied at the start, so codes that the caller left in it also make this
    // true. Pass an empty array to learn about this cell alone.
    return codes.length() != 0;
}

// Builds four separate blocks of codes: 1 to 26 for general properties, then 40 to 57 for line
// colour, 70 to 87 for line weight and 100 to 117 for visibility. The blocks do not overlap, so a
// code alone tells which mask it came from.
bool KoDbTable::tableStyleOverrides(KoArray<std::int32_t>& codes) const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    // Keeps the table style open for read while its object is in use and closes it when the method
    // ends.
    KoDbObjectPointer<KoDbTableStyle> style(t.content()->tableStyleId(), KoDb::kForRead);
    // A style that cannot be opened is passed as null rather than ending the method, so the border
    // codes are still gathered.
    appendCodes(t.tableOverrideMask(style.status() == Tarn::eOk ? style.object() : nullptr), 26, 1, codes);
    appendCodes(t.borderMask(KoDb::kGridPropColor), 18, 40, codes);
    appendCodes(t.borderMask(KoDb::kGridPropLineWeight), 18, 70, codes);
    appendCodes(t.borderMask(KoDb::kGridPropVisibility), 18, 100, codes);
    // As in cellStyleOverrides, codes already present in the array count as well.
    return codes.length() != 0;
}

// Option 2 clears single cells, option 1 the table and its rows, and option 0 both. With another
// value neither part runs, but the table is still marked as changed.
void KoDbTable::clearTableStyleOverrides(std::int32_t option)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    KoDbTableContent& c = *t.content();
    // The cell pass calls removeAllOverrides for each row and column in turn, and one failing cell
    // does not stop the others.
    if (option == 0 || option == 2)
        for (std::int32_t row = 0; row < t.rows(); ++row)
            for (std::int32_t column = 0; column < t.columns(); ++column)
                (void)c.removeAllOverrides(row, column);
    // The pair (-1, -1) addresses the table as a whole. After it the rows are cleared, each with
    // column -1, over the three row types joined in mask 7.
    if (option == 0 || option == 1) {
        (void)c.removeAllOverrides(-1, -1);
        (void)forRowTypes(t, 7, [&](std::int32_t row) {
            (void)c.setOverride(row, -1, -1, 0);
            // Runs through 1, 2, 4, 8, 16 and 32, the six grid line types, since each keeps its
            // own mask and is not covered by the call for the row itself.
            for (std::uint32_t type = 1; type <= 32; type <<= 1)
                (void)c.setOverride(row, -1, static_cast<KoDb::GridLineType>(type), 0);
            // forRowTypes needs a status from its setter; the statuses of the single calls are
            // dropped on purpose of the void result.
            return Tarn::eOk;
        });
    }
    (void)c.setFlowDirection(c.flowDirection());
    t.markChanged();
}

// The older interface by row type.

KoDbObjectId KoDbTable::textStyle(KoDb::RowType rowType) const
{
    assertReadEnabled();
    // Speaks for the row type through its first row only, and gives a default format's style when
    // the table has no such row.
    return rowTypeFormat(*tableImp(), rowType).textStyle();
}

// Here rowTypes is a mask, so several types can be set in one call, whereas the getter above takes
// one type. The status is that of the last row set, and it also decides whether marked records a
// change.
Tarn::ErrorStatus KoDbTable::setTextStyle(const KoDbObjectId& id, std::int32_t rowTypes)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    // Column -1 puts the style on the row itself, which is also where rowTypeFormat reads it back.
    return t.marked(forRowTypes(t, rowTypes, [&](std::int32_t row) { return t.content()->setTextStyle(row, -1, id); }));
}

double KoDbTable::textHeight(KoDb::RowType rowType) const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    // Without a table style the height is fixed at 0.18, and the rows are not consulted, even if
    // one of them has a height of its own.
    if (t.content()->tableStyleId().isNull())
        return 0.18;
    return rowTypeFormat(t, rowType).textHeight();
}

// A mask that matches no row leaves everything as it is and answers eOk.
Tarn::ErrorStatus KoDbTable::setTextHeight(double height, std::int32_t rowTypes)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    return t.marked(
        forRowTypes(t, rowTypes, [&](std::int32_t row) { return t.content()->setTextHeight(row, -1, height); }));
}

KoCmColor KoDbTable::contentColor(KoDb::RowType rowType) const
{
    assertReadEnabled();
    return rowTypeFormat(*tableImp(), rowType).color();
}

Tarn::ErrorStatus KoDbTable::setContentColor(const KoCmColor& color, std::int32_t rowTypes)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    return t.marked(
        forRowTypes(t, rowTypes, [&](std::int32_t row) { return t.content()->setContentColor(row, -1, color); }));
}

// Reads the row's own format; a colour set on a single cell of that row does not show here, but in
// the overload with row and column.
KoCmColor KoDbTable::backgroundColor(KoDb::RowType rowType) const
{
    assertReadEnabled();
    return rowTypeFormat(*tableImp(), rowType).backgroundColor();
}

Tarn::ErrorStatus KoDbTable::setBackgroundColor(const KoCmColor& color, std::int32_t rowTypes)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    return t.marked(
        forRowTypes(t, rowTypes, [&](std::int32_t row) { return t.content()->setBackgroundColor(row, -1, color); }));
}

bool KoDbTable::isBackgroundColorNone(KoDb::RowType rowType) const
{
    return backgroundColor(rowType).isNone();
}

// Applies the per-cell rule row by row: none is written to all matching rows, while switching off
// touches only rows whose background is none.
Tarn::ErrorStatus KoDbTable::setBackgroundColorNone(bool none, std::int32_t rowTypes)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    const Tarn::ErrorStatus status = forRowTypes(t, rowTypes, [&](std::int32_t row) {
        if (none)
            return t.content()->setBackgroundColor(row, -1, noneColor());
        // Asked for each row separately, since rows of one type may differ: one may get ByBlock
        // while the next keeps its colour.
        if (t.contentImp()->formatOrDefault(row, -1).backgroundColor().isNone())
            return t.content()->setBackgroundColor(row, -1, byBlockColor());
        // A row that already has a colour needs no change and counts as success.
        return Tarn::eOk;
    });
    // Marks the table whatever the rows reported, so the status is returned separately.
    t.markChanged();
    return status;
}

KoDb::CellAlignment KoDbTable::alignment(KoDb::RowType rowType) const
{
    assertReadEnabled();
    return rowTypeFormat(*tableImp(), rowType).alignment();
}

Tarn::ErrorStatus KoDbTable::setAlignment(KoDb::CellAlignment alignment, std::int32_t rowTypes)
{
    // Accepts exactly one row type. A combined mask, which setTextHeight and the other setters
    // take, is refused here, and so is 0. The check comes before the write assertion, so a bad
    // argument is answered in either open mode.
    if (rowTypes != KoDb::kDataRow && rowTypes != KoDb::kTitleRow && rowTypes != KoDb::kHeaderRow)
        return Tarn::eInvalidInput;
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    return t.marked(
        forRowTypes(t, rowTypes, [&](std::int32_t row) { return t.content()->setAlignment(row, -1, alignment); }));
}

// Answers eOk even when the format's own getDataType fails, since that status is dropped. The two
// outputs are then as that call left them.
Tarn::ErrorStatus KoDbTable::getDataType(KoValue::DataType& dataType, KoValue::UnitType& unitType,
                                         KoDb::RowType rowType) const
{
    assertReadEnabled();
    (void)rowTypeFormat(*tableImp(), rowType).getDataType(dataType, unitType);
    return Tarn::eOk;
}

// Goes over the matching rows with both types together and returns the status of the last row.
Tarn::ErrorStatus KoDbTable::setDataType(KoValue::DataType dataType, KoValue::UnitType unitType, std::int32_t rowTypes)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    return forRowTypes(t, rowTypes,
                       [&](std::int32_t row) { return t.content()->setDataType(row, -1, dataType, unitType); });
}

// Works like the cell form of format: the text is kept in rowTypeFormatCache under the row type,
// and the pointer lasts until the next call with the same type.
const char16_t* KoDbTable::format(KoDb::RowType rowType) const
{
    assertReadEnabled();
    // Null answers a value without any of the three low bits; an existing type without a format
    // gets an empty string further down.
    if ((rowType & 7) == 0)
        return nullptr;
    const KoDbImpTable& t = *tableImp();
    // The old entry goes first, so an empty result leaves nothing cached for this type.
    t.rowTypeFormatCache.erase(rowType);
    KoString text;
    (void)rowTypeFormat(t, rowType).format(text);
    if (text.isEmpty())
        return u"";
    auto& held = t.rowTypeFormatCache[rowType];
    // Copied to the heap and owned by the cache, because the local string ends with the method.
    held = std::make_unique<KoString>(text);
    return held->kwszPtr();
}

Tarn::ErrorStatus KoDbTable::setFormat(const char16_t* format, std::int32_t rowTypes)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    // Written to the row as a whole with column -1, one matching row after the other.
    return forRowTypes(t, rowTypes, [&](std::int32_t row) { return t.content()->setDataFormat(row, -1, format); });
}

namespace {

Tarn::ErrorStatus checkRowTypeGrid(std::int32_t gridLineTypes, std::int32_t rowTypes)
{
    // Requires at least one known bit in each mask and does not refuse extra ones: line types 64
    // fail, but 65 pass because bit 1 is set.
    return (gridLineTypes & 63) == 0 || (rowTypes & 7) == 0 ? Tarn::eInvalidInput : Tarn::eOk;
}

} // namespace

// The type is not checked as in the setter; it goes straight to the format of the first matching
// row.
KoCmColor KoDbTable::gridColor(KoDb::GridLineType type, KoDb::RowType rowType) const
{
    assertReadEnabled();
    return rowTypeFormat(*tableImp(), rowType).gridColor(type);
}

Tarn::ErrorStatus KoDbTable::setGridColor(const KoCmColor& color, std::int32_t gridLineTypes, std::int32_t rowTypes)
{
    // An empty mask would otherwise set nothing and still return eOk, since forRowTypes starts
    // from that status. Here the caller is told about it, before write access is asserted.
    if (const Tarn::ErrorStatus status = checkRowTypeGrid(gridLineTypes, rowTypes); status != Tarn::eOk)
        return status;
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    return t.marked(forRowTypes(t, rowTypes, [&](std::int32_t row) {
        // The line types travel as one mask, so each row needs a single call for all its lines.
        return t.content()->setGridColor(row, -1, static_cast<std::uint32_t>(gridLineTypes), color);
    }));
}

// A table without rows of this type answers from the default format, so the result alone does not
// show whether such a row exists.
std::int32_t KoDbTable::gridLineWeight(KoDb::GridLineType type, KoDb::RowType rowType) const
{
    assertReadEnabled();
    return rowTypeFormat(*tableImp(), rowType).gridLineWeight(type);
}

Tarn::ErrorStatus KoDbTable::setGridLineWeight(std::int32_t weight, std::int32_t gridLineTypes, std::int32_t rowTypes)
{
    // The same gate as in setGridColor, so the three row type grid setters refuse the same
    // arguments.
    if (const Tarn::ErrorStatus status = checkRowTypeGrid(gridLineTypes, rowTypes); status != Tarn::eOk)
        return status;
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    return t.marked(forRowTypes(t, rowTypes, [&](std::int32_t row) {
        return t.content()->setGridLineWeight(row, -1, static_cast<std::uint32_t>(gridLineTypes), weight);
    }));
}

std::int32_t KoDbTable::gridVisibility(KoDb::GridLineType type, KoDb::RowType rowType) const
{
    assertReadEnabled();
    return rowTypeFormat(*tableImp(), rowType).gridVisibility(type);
}

// Parameters run value first, then line types, then row types, all plain integers. The compiler
// will not notice swapped arguments, and only an empty mask is caught below.
Tarn::ErrorStatus KoDbTable::setGridVisibility(std::int32_t visibility, std::int32_t gridLineTypes,
                                               std::int32_t rowTypes)
{
    if (const Tarn::ErrorStatus status = checkRowTypeGrid(gridLineTypes, rowTypes); status != Tarn::eOk)
        return status;
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    return t.marked(forRowTypes(t, rowTypes, [&](std::int32_t row) {
        // Sets the row's own lines; cells are not visited one by one, so nothing here clears an
        // override that a single cell carries.
        return t.content()->setGridVisibility(row, -1, static_cast<std::uint32_t>(gridLineTypes), visibility);
    }));
}

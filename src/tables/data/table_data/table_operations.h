#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/tables/data/cell_range.h>
#include <kodb/tables/styles/table_format.h>

#include <cstdint>
#include <map>
#include <vector>

class KoDbTable;
class KoDbTableContent;
class KoDbTableStyle;
class KoDbFormattedTableData;
class KoDbLinkedData;
class KoFormattedTableDataCell;
class KoCellContent;
class KoLinkedTableDataCell;
class KoLinkedTableData;
class KoDbLinkedTableData;
class KoDbObjectId;
class KoValue;
struct KoTableCellLayout;
struct KoTableContentLayout;

/// Operations that the table entity, the table style and the levels of table data share.
namespace kodb::tabledata {

/// 0 to 3 quarter turns as radians; any other count 0.0.
double quarterTurnToAngle(std::int32_t turns);
/// The quarter turn of an angle within 1e-6, or -1.
std::int32_t angleToQuarterTurn(double angle);
/// Which of three masks supplies a bit for a row kind (1 title, 2 header, 3 data); -1 when none does.
std::int32_t pickMaskForRowKind(std::int32_t rowKind, std::uint32_t bit, std::uint32_t first, std::uint32_t second,
                                std::uint32_t third);
/// The index of the first element of the list that is the address (row and column equal), -1 when none is.
std::int32_t indexOfCell(const KoArray<KoCell>& list, const KoCell& address);
/// True unless both row and column agree.
bool addressesDiffer(const KoCell& address, const KoCell& packed);
/// Merges the range that the spans (second the column span, third the row span) give at the cell.
Tarn::ErrorStatus mergeBySpan(KoDbFormattedTableData& content, std::int32_t row, std::int32_t column,
                              const std::int32_t spans[3]);
/// Whether a grid format agrees with another on one property; false for a null other or another bit.
bool gridPropertyEquals(const KoGridFormat& grid, std::uint32_t property, const KoGridFormat* other);
/// The cell of the merged range that holds the address on the edges of the mask (the address itself unmerged).
KoCell mergedEdgeCell(const KoDbFormattedTableData& content, const KoCell& address, std::uint32_t edges);
/// The grid properties on which the line types of a format agree; the block's mask loses the others.
Tarn::ErrorStatus commonGridProperty(const KoTableFormat& format, std::uint32_t types, KoGridProperty& property);
bool hasGridFormat(const KoTableFormat& format, std::uint32_t type);
std::uint32_t gridOverrideMask(const KoTableFormat& format, std::uint32_t type);
Tarn::ErrorStatus clearGridOverrides(KoTableFormat& format);
/// The content format of a content (made on first use), or for a negative index the cell's own format's content
/// settings; null for a missing content.
KoContentFormat* formatSettingsOf(KoFormattedTableDataCell& cell, std::int32_t content);
/// Bit 1 zeroes the sizes of a content's layout; bits 1 or 2 its offset and line.
void resetContentGeometry(KoTableContentLayout& layout, std::uint32_t flags);
/// Clears the state bits of the mask (1 measured, 2 placed, 4 graphics current); with bit 1 the required size goes
/// too, and every content loses what the bits stood for.
void clearLayoutState(KoTableCellLayout& layout, std::uint32_t mask);
/// The layout bits that a change of a cell makes stale: contents and formats (1, 2) its measure and places (3), grid
/// lines and sizes (4, 8) its graphics (4), both kinds all (7).
std::uint32_t layoutMaskOfChange(std::uint32_t changes);
/// Moves the content to a table style (open for write), taking the cell styles that it uses into the style by the
/// merge options.
Tarn::ErrorStatus takeTableStyle(KoDbTableContent& content, KoDbTableStyle* style, std::uint32_t options);
/// Gives a cell the edges of an older table (top, right, bottom, left): each edge of the apply mask (1, 2, 4, 8)
/// that the leave mask does not name and that has a record takes its colour, weight and visibility, and its grid
/// properties of the mask count as overridden. eInvalidInput unless there are four records and the cell exists.
Tarn::ErrorStatus applyOlderEdgeFormats(KoDbFormattedTableData& content, std::int32_t row, std::int32_t column,
                                        std::uint32_t applyMask, std::uint32_t leaveMask, std::uint32_t properties,
                                        const std::vector<const KoTableCellEdge*>& edges);
/// The grid lines of cells by a key of the cell (the column's low 16 bits above the row's) and the line type.
using GridFormatMap = std::map<std::uint32_t, std::map<std::uint32_t, KoGridProperty>>;
std::uint32_t gridMapKey(const KoCell& cell);
/// Stores a copy of the property for the cell and line type, making the entries that are missing. eOk.
Tarn::ErrorStatus setGridMapEntry(GridFormatMap& map, const KoCell& cell, std::uint32_t type,
                                  const KoGridProperty& property);
/// Fills the map with the four outer edges of every cell of the range, as the content reads them.
Tarn::ErrorStatus fillGridFormatMap(const KoDbFormattedTableData& content, const KoCellRange& range,
                                    GridFormatMap& map);
/// Every cell of the range but the source takes the source's format and its content locks.
Tarn::ErrorStatus copyCellFormatToRange(KoDbFormattedTableData& content, const KoCell& source,
                                        const KoCellRange& range);
/// The first value content of every cell takes its data format again from the format it inherits, unless it
/// overrides its data type or holds another type. eInvalidInput at a missing cell record.
Tarn::ErrorStatus rederiveDataFormats(KoDbFormattedTableData& content);
/// Tells every cell of the content of a change.
void markTableChanged(KoDbTableContent& content, std::uint32_t flags);
/// Every cell of the table's content changed in its grid lines (flag 4), as the table's breaks move them. Defined
/// with the table.
void markTableGridChanged(KoDbTable& table);

/// The override flags of the older table format that the content's formats and cell styles stand for.
std::uint32_t olderTableOverrideFlags(const KoDbTableContent& content);
/// Its table-wide flags (1 to 16): title and header suppression that differ from the style (none without a style or
/// rows), and the whole-table format's flow direction and margins.
std::uint32_t olderTableWideFlags(const KoDbTableContent& content, const KoDbTableStyle* style);
/// The flags of a row type (1 data, 2 title, 4 header) that cell properties stand for, margins included.
std::uint32_t olderFlagsOfCellProperties(std::uint32_t properties, std::int32_t rowType);
/// The cell properties that the older flags of a row type (1 data, 2 title, 4 header) stand for.
std::uint32_t cellPropertiesFromOlderFlags(std::uint32_t flags, std::int32_t rowType);
/// The rows from the top (bottom) that are label rows, kept whole with the merged ranges that cross them.
std::int32_t leadingRowsOfKind(const KoDbTableContent& content);
std::int32_t trailingRowsOfKind(const KoDbTableContent& content);
/// Whether the content uses what the older table format cannot hold; tableFlag is the table's own demand.
bool needsCurrentTableFormat(const KoDbTableContent& content, bool tableFlag);

// Contents of one cell, for the fill, in-place editing and the older-format round trip.

/// A value content without a valid value, or with an empty text of the string or general type; a field content
/// without a field; a block content without a block. Contents of another kind are not empty.
bool isContentEmpty(const KoCellContent& content);
/// Every content empty; also a cell without contents.
bool areContentsEmpty(const KoLinkedTableDataCell& cell);
/// Content 0 (made when the cell has none) holds a copy of the value alone; the cell is marked changed.
/// eInvalidInput for a null cell.
Tarn::ErrorStatus setContentValue(KoLinkedTableDataCell* cell, const KoValue& value);
/// The same for the cell at the row and column; eInvalidInput when it does not exist.
Tarn::ErrorStatus setContentValue(KoDbLinkedTableData& data, std::int32_t row, std::int32_t column,
                                  const KoValue& value);
/// Content 0 (made when missing) is cleared and, unless the id is null, refers to the field.
Tarn::ErrorStatus setContentField(KoLinkedTableDataCell* cell, const KoDbObjectId& fieldId);
/// Content 0 (made when missing) shows the block; eIsWriteProtected for a cell whose contents are locked, which
/// then stays as it was.
Tarn::ErrorStatus setContentBlock(KoLinkedTableDataCell* cell, const KoDbObjectId& blockId);
/// With option bit 2, a text that replaces a text keeps the leading MText formatting of the one it replaces.
Tarn::ErrorStatus setContentValueKeepingFormat(KoCellContent& content, const KoValue& value, std::uint32_t options);

} // namespace kodb::tabledata

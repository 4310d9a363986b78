#pragma once

#include <kodb/blocks/references/block_reference.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/tables/data/cell_range.h>
#include <kodb/tables/data/data_link.h>
#include <kodb/tables/data/linked_table_data.h>
#include <kodb/tables/styles/table_format.h>

#include <cstdint>

class KoDbDataLink;
class KoDbFormattedTableData;
class KoDbFullSubentPath;
class KoDbImpTable;
class KoDbLinkedTableData;
class KoDbTableContent;
class KoDbTableTemplate;

namespace KoDb {

/// What a cell holds as a whole.
enum CellType : std::int32_t {
    kUnknownCell = 0,
    kTextCell = 1,
    kBlockCell = 2,
    kMultipleContentCell = 3,
};

/// The quarter turns of a cell's text; kDegreesUnknown for any other angle.
enum RotationAngle : std::int32_t {
    kDegreesUnknown = -1,
    kDegrees000 = 0,
    kDegrees090 = 1,
    kDegrees180 = 2,
    kDegrees270 = 3,
};

/// The edges of a cell in the older interface; (mask & 2) * 16 | (mask & 13) gives the grid line types.
enum CellEdgeMask : std::int32_t {
    kTopMask = 1,
    kRightMask = 2,
    kBottomMask = 4,
    kLeftMask = 8,
};

/// How a table breaks into fragments, one bit each.
enum TableBreakOption : std::uint32_t {
    kTableBreakNone = 0,
    kTableBreakEnableBreaking = 1,
    kTableBreakRepeatTopLabels = 2,
    kTableBreakRepeatBottomLabels = 4,
    kTableBreakAllowManualPositions = 8,
    kTableBreakAllowManualHeights = 16,
};

/// Where the fragments of a broken table go, each from the one before.
enum TableBreakFlowDirection : std::int32_t {
    kTableBreakFlowRight = 1,
    /// Down for a table whose rows run down, up for one whose rows run up.
    kTableBreakFlowDownOrUp = 2,
    kTableBreakFlowLeft = 4,
};

/// The kind of a sub-region selection; accepted, and every kind selects the same.
enum SelectType : std::int32_t {
    kWindow = 1,
    kCrossing = 2,
};

/// What a pick found, one bit each; several fragments may add up bits.
enum TableHitItem : std::uint32_t {
    kTableHitNone = 0,
    kTableHitCell = 1,
    kTableHitRowIndicator = 2,
    kTableHitColumnIndicator = 4,
    kTableHitGridLine = 8,
};

/// How cells are filled from a block of source cells, one bit each.
enum TableFillOption : std::uint32_t {
    kTableFillNone = 0,
    /// Each source row extends sideways; clear, each source column extends downward.
    kTableFillRow = 1,
    /// Runs from the end of the source toward its start.
    kTableFillReverse = 2,
    kTableFillSeries = 4,
    kTableFillCopy = 8,
    /// The formats too; alone, the formats only.
    kTableFillFormat = 16,
    kTableFillOverwriteReadOnlyContent = 32,
    kTableFillOverwriteReadOnlyFormat = 64,
};

} // namespace KoDb

/// What a pick of a table found: the cell, the content in it (-1 when not asked for or none) and the fragment.
struct KoTableItem
{
    std::int32_t row = -1;
    std::int32_t column = -1;
    std::int32_t contentIndex = -1;
    std::int32_t fragmentIndex = -1;
};

/// A grid of cells drawn as the reference of an anonymous block ("*T") that the table generates from its content.
/// The rows, columns, cells, contents, formats, merged ranges, cell styles and data links live in a table content
/// that the table owns (kodbGetTableData hands it out); nearly every cell, row and column operation here is the
/// content's own, and once it succeeds the table marks itself changed. Closing a changed table lays it out again,
/// breaks it into fragments and rewrites its block, once per close.
///
/// Rows and columns count from 0. A cell is (row, column); a negative column addresses a whole row, a negative
/// row a whole column, both negative the whole table. The forms without a content index work on content 0.
/// Getters of a missing cell read what the content reads for it; setters answer its status.
class KODB_API KoDbTable : public KoDbBlockReference
{
    KORX_DECLARE_MEMBERS(KoDbTable);

public:
    /// The table flags (16 bits).
    enum TableFlag : std::uint16_t {
        kContentChanged = 0x0001,
        kBlockGenerated = 0x0002,
        kStyleReactor = 0x0004,
        kUpdatingFromStyle = 0x0008,
        kRegenRequested = 0x0040,
        kInvisibleGridSuppressed = 0x0080,
        kNewTable = 0x0100,
    };
    /// The state flags (32 bits).
    enum StateFlag : std::uint32_t {
        kSkipNextRegen = 0x0001,
        kRegenSuppressed = 0x0002,
        kHighlighted = 0x0004,
        kSubSelectionStored = 0x0008,
        kIndicatorsDrawn = 0x0010,
        kInPlaceEdit = 0x0020,
        kDragRedrawOff = 0x0040,
        kApplyingPartialUndo = 0x0080,
        kNoPartialUndo = 0x0100,
        kRegenerating = 0x0200,
    };

    /// One row and one column, direction (1, 0, 0), flags kNewTable.
    KoDbTable();
    /// As above, then a copy of the source (the option always adds 1) when it is not null.
    KoDbTable(const KoDbLinkedTableData* source, KoDb::TableCopyOption option);
    ~KoDbTable() override;

    /// Registers the class as rxInit() does, with the callback that names its application.
    static void rxInit(KoRxAppNameCallback callback);

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

    // The table as a whole.

    KoDbObjectId tableStyle() const;
    /// A null id takes the drawing's current table style. The table follows its style's changes while both are in
    /// one drawing. eOk.
    Tarn::ErrorStatus setTableStyle(const KoDbObjectId& id);
    /// A new template, not in a database and owned by the caller, with the table style and a copy of the content
    /// of this table as the option allows. A failed copy leaves none: the template is null and the copy's status
    /// is returned.
    Tarn::ErrorStatus createTemplate(KoDbTableTemplate*& tableTemplate, KoDb::TableCopyOption option) const;
    std::int32_t numRows() const;
    std::int32_t numColumns() const;
    /// Grows a one-row table to n rows: eInvalidInput for n < 1, eNotApplicable when it has more rows already.
    Tarn::ErrorStatus setNumRows(std::int32_t n);
    Tarn::ErrorStatus setNumColumns(std::int32_t n);
    /// eInvalidInput when either is 0; else the content's setSize.
    Tarn::ErrorStatus setSize(std::int32_t rows, std::int32_t columns);
    /// The column axis in world coordinates, of unit length.
    KoGeVector3d direction() const;
    /// eInvalidInput for a zero vector; the insertion point moves so that the rows stay where they are.
    Tarn::ErrorStatus setDirection(const KoGeVector3d& direction);
    double vertCellMargin() const;
    double horzCellMargin() const;
    /// eInvalidInput for a negative margin.
    Tarn::ErrorStatus setVertCellMargin(double margin);
    Tarn::ErrorStatus setHorzCellMargin(double margin);
    bool isTitleSuppressed() const;
    bool isHeaderSuppressed() const;
    Tarn::ErrorStatus suppressTitleRow(bool suppress);
    Tarn::ErrorStatus suppressHeaderRow(bool suppress);
    KoDb::FlowDirection flowDirection() const;
    /// eInvalidInput for a value other than 0 or 1; the insertion point moves so that the rows stay in place.
    Tarn::ErrorStatus setFlowDirection(KoDb::FlowDirection direction);
    /// 2 title, 4 header, 1 data; a row beyond the table is a data row.
    KoDb::RowType rowType(std::int32_t row) const;
    /// Invisible grid lines draw nothing while set; else they draw on "Defpoints".
    void suppressInvisibleGrid(bool suppress);
    bool isInvisibleGridSuppressed() const;
    /// The block reference's setters; the table always reports eOk.
    Tarn::ErrorStatus setPosition(const KoGePoint3d& position) override;
    Tarn::ErrorStatus setRotation(double angle) override;
    /// The block reference's rotation.
    double rotation() const;

    // Rows, columns and merged cells.

    /// eInvalidInput for a height of exactly 0 or when the content refuses; the sub-selection moves down with its
    /// rows.
    Tarn::ErrorStatus insertRows(std::int32_t row, double height, std::int32_t count = 1);
    Tarn::ErrorStatus insertRowsAndInherit(std::int32_t index, std::int32_t inheritFrom, std::int32_t count);
    Tarn::ErrorStatus insertColumns(std::int32_t column, double width, std::int32_t count = 1);
    Tarn::ErrorStatus insertColumnsAndInherit(std::int32_t index, std::int32_t inheritFrom, std::int32_t count);
    /// eInvalidInput for deleting every row; the sub-selection is kept inside what remains.
    Tarn::ErrorStatus deleteRows(std::int32_t row, std::int32_t count = 1);
    Tarn::ErrorStatus deleteColumns(std::int32_t column, std::int32_t count = 1);
    bool canInsert(std::int32_t index, bool row) const;
    /// False for deleting every row (column).
    bool canDelete(std::int32_t index, std::int32_t count, bool row) const;
    /// eInvalidInput for reversed bounds or bounds outside the table; a single cell is eOk without change.
    Tarn::ErrorStatus mergeCells(std::int32_t minRow, std::int32_t maxRow, std::int32_t minColumn,
                                 std::int32_t maxColumn);
    Tarn::ErrorStatus unmergeCells(std::int32_t minRow, std::int32_t maxRow, std::int32_t minColumn,
                                   std::int32_t maxColumn);
    /// Writes the merged range into the outputs that are given; false, leaving them, for a cell not merged.
    bool isMergedCell(std::int32_t row, std::int32_t column, std::int32_t* minRow = nullptr,
                      std::int32_t* maxRow = nullptr, std::int32_t* minColumn = nullptr,
                      std::int32_t* maxColumn = nullptr) const;
    KoCellRange getMergeRange(std::int32_t row, std::int32_t column) const;
    bool isMergeAllEnabled(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus enableMergeAll(std::int32_t row, std::int32_t column, bool enable);
    double rowHeight(std::int32_t row) const;
    double columnWidth(std::int32_t column) const;
    /// eInvalidInput for a size that is not above 0. Layout only ever raises these.
    Tarn::ErrorStatus setRowHeight(std::int32_t row, double height);
    Tarn::ErrorStatus setColumnWidth(std::int32_t column, double width);
    /// Every row's height; eOk.
    Tarn::ErrorStatus setRowHeight(double height);
    /// Every column's width; eInvalidInput for a width that is not above 0.
    Tarn::ErrorStatus setColumnWidth(double width);
    double width() const;
    double height() const;
    /// Spread over the columns (rows) in proportion to their sizes; eInvalidInput for a size that is not above 0.
    Tarn::ErrorStatus setWidth(double width);
    Tarn::ErrorStatus setHeight(double height);
    /// The largest minimum cell width over the column's rows.
    virtual double minimumColumnWidth(std::int32_t column) const;
    virtual double minimumRowHeight(std::int32_t row) const;
    virtual double minimumTableWidth() const;
    virtual double minimumTableHeight() const;
    KoDb::CellType cellType(std::int32_t row, std::int32_t column) const;
    /// eInvalidInput outside the table or for a type other than text or block; a cell of another type loses
    /// content 0.
    Tarn::ErrorStatus setCellType(std::int32_t row, std::int32_t column, KoDb::CellType type);
    KoDb::CellState cellState(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setCellState(std::int32_t row, std::int32_t column, KoDb::CellState state);
    bool isEmpty(std::int32_t row, std::int32_t column) const;
    bool isContentEditable(std::int32_t row, std::int32_t column) const;
    bool isFormatEditable(std::int32_t row, std::int32_t column) const;
    /// The quarter turn of content 0; kDegreesUnknown outside the table or for another angle, kDegrees000 for a
    /// block.
    KoDb::RotationAngle textRotation(std::int32_t row, std::int32_t column) const;
    /// Turns content 0; the column widens when the turned contents no longer fit.
    Tarn::ErrorStatus setTextRotation(std::int32_t row, std::int32_t column, KoDb::RotationAngle rotation);

    // Formats.

    KoDbObjectId textStyle(std::int32_t row, std::int32_t column) const;
    KoDbObjectId textStyle(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setTextStyle(std::int32_t row, std::int32_t column, const KoDbObjectId& id);
    Tarn::ErrorStatus setTextStyle(std::int32_t row, std::int32_t column, std::int32_t content, const KoDbObjectId& id);
    double textHeight(std::int32_t row, std::int32_t column) const;
    double textHeight(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setTextHeight(std::int32_t row, std::int32_t column, double height);
    Tarn::ErrorStatus setTextHeight(std::int32_t row, std::int32_t column, std::int32_t content, double height);
    KoCmColor contentColor(std::int32_t row, std::int32_t column) const;
    KoCmColor contentColor(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setContentColor(std::int32_t row, std::int32_t column, const KoCmColor& color);
    Tarn::ErrorStatus setContentColor(std::int32_t row, std::int32_t column, std::int32_t content,
                                      const KoCmColor& color);
    KoDb::CellAlignment alignment(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setAlignment(std::int32_t row, std::int32_t column, KoDb::CellAlignment alignment);
    KoCmColor backgroundColor(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setBackgroundColor(std::int32_t row, std::int32_t column, const KoCmColor& color);
    /// True when the cell has no background fill.
    bool isBackgroundColorNone(std::int32_t row, std::int32_t column) const;
    /// True gives the colour none; false gives a cell without fill the colour by block. Marks the table in
    /// every case.
    Tarn::ErrorStatus setBackgroundColorNone(std::int32_t row, std::int32_t column, bool none);
    double rotation(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setRotation(std::int32_t row, std::int32_t column, std::int32_t content, double rotation);
    double blockRotation(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setBlockRotation(std::int32_t row, std::int32_t column, double rotation);
    double scale(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setScale(std::int32_t row, std::int32_t column, std::int32_t content, double scale);
    double blockScale(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setBlockScale(std::int32_t row, std::int32_t column, double scale);
    bool isAutoScale(std::int32_t row, std::int32_t column) const;
    bool isAutoScale(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setAutoScale(std::int32_t row, std::int32_t column, bool autoScale);
    Tarn::ErrorStatus setAutoScale(std::int32_t row, std::int32_t column, std::int32_t content, bool autoScale);
    double margin(std::int32_t row, std::int32_t column, KoDb::CellMargin margin) const;
    Tarn::ErrorStatus setMargin(std::int32_t row, std::int32_t column, KoDb::CellMargin margin, double value);
    KoDb::CellContentLayout contentLayout(std::int32_t row, std::int32_t column) const;
    /// Leaves the table unmarked.
    Tarn::ErrorStatus setContentLayout(std::int32_t row, std::int32_t column, KoDb::CellContentLayout layout);
    KoString dataFormat(std::int32_t row, std::int32_t column) const;
    KoString dataFormat(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setDataFormat(std::int32_t row, std::int32_t column, const char16_t* format);
    Tarn::ErrorStatus setDataFormat(std::int32_t row, std::int32_t column, std::int32_t content,
                                    const char16_t* format);
    /// The data format of content 0, held by the table until the same cell is asked again; empty, never null,
    /// for no format; null outside the table.
    const char16_t* format(std::int32_t row, std::int32_t column) const;
    /// The data format of content 0; leaves the table unmarked.
    Tarn::ErrorStatus setFormat(std::int32_t row, std::int32_t column, const char16_t* format);
    Tarn::ErrorStatus getDataType(std::int32_t row, std::int32_t column, KoValue::DataType& dataType,
                                  KoValue::UnitType& unitType) const;
    Tarn::ErrorStatus getDataType(std::int32_t row, std::int32_t column, std::int32_t content,
                                  KoValue::DataType& dataType, KoValue::UnitType& unitType) const;
    /// Leaves the table unmarked.
    Tarn::ErrorStatus setDataType(std::int32_t row, std::int32_t column, KoValue::DataType dataType,
                                  KoValue::UnitType unitType);
    Tarn::ErrorStatus setDataType(std::int32_t row, std::int32_t column, std::int32_t content,
                                  KoValue::DataType dataType, KoValue::UnitType unitType);
    KoString cellStyle(std::int32_t row, std::int32_t column) const;
    /// A style that merges a row grows the sub-selection over the merged ranges it meets.
    Tarn::ErrorStatus setCellStyle(std::int32_t row, std::int32_t column, const char16_t* name);

    // Grid lines: getters take one grid line type, setters a mask of them.

    std::int32_t gridLineStyle(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridLineStyle(std::int32_t row, std::int32_t column, std::uint32_t types, std::int32_t style);
    std::int32_t gridLineWeight(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridLineWeight(std::int32_t row, std::int32_t column, std::uint32_t types,
                                        std::int32_t weight);
    /// The table's own linetype where the content has none.
    KoDbObjectId gridLinetype(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridLinetype(std::int32_t row, std::int32_t column, std::uint32_t types,
                                      const KoDbObjectId& linetype);
    KoCmColor gridColor(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridColor(std::int32_t row, std::int32_t column, std::uint32_t types, const KoCmColor& color);
    std::int32_t gridVisibility(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridVisibility(std::int32_t row, std::int32_t column, std::uint32_t types,
                                        std::int32_t visibility);
    double gridDoubleLineSpacing(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridDoubleLineSpacing(std::int32_t row, std::int32_t column, std::uint32_t types,
                                               double spacing);
    Tarn::ErrorStatus getGridProperty(std::int32_t row, std::int32_t column, KoDb::GridLineType type,
                                      KoGridProperty& property) const;
    Tarn::ErrorStatus setGridProperty(std::int32_t row, std::int32_t column, std::uint32_t types,
                                      const KoGridProperty& property);
    Tarn::ErrorStatus getGridProperty(const KoCellRange& range, std::uint32_t types, KoGridProperty& property) const;
    Tarn::ErrorStatus setGridProperty(const KoCellRange& range, std::uint32_t types, const KoGridProperty& property);
    /// The older forms by edge mask.
    std::int32_t gridLineWeight(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edge) const;
    Tarn::ErrorStatus setGridLineWeight(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edges,
                                        std::int32_t weight);
    KoCmColor gridColor(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edge) const;
    Tarn::ErrorStatus setGridColor(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edges,
                                   const KoCmColor& color);
    std::int32_t gridVisibility(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edge) const;
    Tarn::ErrorStatus setGridVisibility(std::int32_t row, std::int32_t column, KoDb::CellEdgeMask edges,
                                        std::int32_t visibility);

    // Overrides.

    std::uint32_t getOverride(std::int32_t row, std::int32_t column, std::int32_t content) const;
    std::uint32_t getOverride(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setOverride(std::int32_t row, std::int32_t column, std::int32_t content, std::uint32_t mask);
    Tarn::ErrorStatus setOverride(std::int32_t row, std::int32_t column, KoDb::GridLineType type, std::uint32_t mask);
    Tarn::ErrorStatus removeAllOverrides(std::int32_t row, std::int32_t column);
    void clearCellOverrides(std::int32_t row, std::int32_t column);
    /// Appends the older override codes of the cell (130 on); true when the array then holds any.
    bool cellStyleOverrides(std::int32_t row, std::int32_t column, KoArray<std::int32_t>& codes) const;
    /// Appends the table's codes (1 on), then the grid colour (40 on), weight (70 on) and visibility (100 on) codes
    /// of the row types.
    bool tableStyleOverrides(KoArray<std::int32_t>& codes) const;
    /// 0 everything, 1 the table and row-type overrides only, 2 the cells' only.
    void clearTableStyleOverrides(std::int32_t option = 0);

    // The older interface by row type (1 data, 2 title, 4 header; setters take a mask of them).

    KoDbObjectId textStyle(KoDb::RowType rowType) const;
    Tarn::ErrorStatus setTextStyle(const KoDbObjectId& id, std::int32_t rowTypes = 7);
    double textHeight(KoDb::RowType rowType) const;
    Tarn::ErrorStatus setTextHeight(double height, std::int32_t rowTypes = 7);
    KoCmColor contentColor(KoDb::RowType rowType) const;
    Tarn::ErrorStatus setContentColor(const KoCmColor& color, std::int32_t rowTypes = 7);
    KoCmColor backgroundColor(KoDb::RowType rowType) const;
    Tarn::ErrorStatus setBackgroundColor(const KoCmColor& color, std::int32_t rowTypes = 7);
    bool isBackgroundColorNone(KoDb::RowType rowType) const;
    Tarn::ErrorStatus setBackgroundColorNone(bool none, std::int32_t rowTypes = 7);
    KoDb::CellAlignment alignment(KoDb::RowType rowType) const;
    /// eInvalidInput unless exactly one row type is given.
    Tarn::ErrorStatus setAlignment(KoDb::CellAlignment alignment, std::int32_t rowTypes);
    Tarn::ErrorStatus getDataType(KoValue::DataType& dataType, KoValue::UnitType& unitType,
                                  KoDb::RowType rowType) const;
    Tarn::ErrorStatus setDataType(KoValue::DataType dataType, KoValue::UnitType unitType, std::int32_t rowTypes = 7);
    const char16_t* format(KoDb::RowType rowType) const;
    Tarn::ErrorStatus setFormat(const char16_t* format, std::int32_t rowTypes = 7);
    KoCmColor gridColor(KoDb::GridLineType type, KoDb::RowType rowType) const;
    Tarn::ErrorStatus setGridColor(const KoCmColor& color, std::int32_t gridLineTypes, std::int32_t rowTypes);
    std::int32_t gridLineWeight(KoDb::GridLineType type, KoDb::RowType rowType) const;
    Tarn::ErrorStatus setGridLineWeight(std::int32_t weight, std::int32_t gridLineTypes, std::int32_t rowTypes);
    std::int32_t gridVisibility(KoDb::GridLineType type, KoDb::RowType rowType) const;
    Tarn::ErrorStatus setGridVisibility(std::int32_t visibility, std::int32_t gridLineTypes, std::int32_t rowTypes);

    // Contents.

    std::int32_t numContents(std::int32_t row, std::int32_t column) const;
    KoDb::CellContentType contentType(std::int32_t row, std::int32_t column) const;
    KoDb::CellContentType contentType(std::int32_t row, std::int32_t column, std::int32_t content) const;
    /// Its index, or -1.
    std::int32_t createContent(std::int32_t row, std::int32_t column, std::int32_t index);
    Tarn::ErrorStatus moveContent(std::int32_t row, std::int32_t column, std::int32_t from, std::int32_t to);
    Tarn::ErrorStatus deleteContent(std::int32_t row, std::int32_t column, std::int32_t content);
    Tarn::ErrorStatus deleteContent(std::int32_t row, std::int32_t column);
    Tarn::ErrorStatus deleteContent(const KoCellRange& range);
    Tarn::ErrorStatus deleteCellContent(std::int32_t row, std::int32_t column);
    /// Deletes content 0 and leaves the table unmarked.
    Tarn::ErrorStatus resetValue(std::int32_t row, std::int32_t column);
    KoValue value(std::int32_t row, std::int32_t column) const;
    KoValue value(std::int32_t row, std::int32_t column, std::int32_t content) const;
    KoValue value(std::int32_t row, std::int32_t column, std::int32_t content, KoValue::FormatOption option) const;
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, const KoValue& value);
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, const KoValue& value,
                               KoValue::ParseOption option);
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, std::int32_t content, const KoValue& value);
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, std::int32_t content, const KoValue& value,
                               KoValue::ParseOption option);
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, const char16_t* text,
                               KoValue::ParseOption option);
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, std::int32_t content, const char16_t* text,
                               KoValue::ParseOption option);
    /// The text of content 0, held by the table until the same cell is asked again.
    const char16_t* textString(std::int32_t row, std::int32_t column) const;
    const char16_t* textStringConst(std::int32_t row, std::int32_t column) const;
    KoString textString(std::int32_t row, std::int32_t column, std::int32_t content) const;
    /// Always eOk.
    Tarn::ErrorStatus textString(std::int32_t row, std::int32_t column, KoValue::FormatOption option,
                                 KoString& text) const;
    Tarn::ErrorStatus textString(std::int32_t row, std::int32_t column, std::int32_t content,
                                 KoValue::FormatOption option, KoString& text) const;
    /// eInvalidInput for a null text; else the text parsed with option 16 into content 0.
    Tarn::ErrorStatus setTextString(std::int32_t row, std::int32_t column, const char16_t* text);
    Tarn::ErrorStatus setTextString(std::int32_t row, std::int32_t column, std::int32_t content, const char16_t* text);
    KoDbObjectId fieldId(std::int32_t row, std::int32_t column) const;
    KoDbObjectId fieldId(std::int32_t row, std::int32_t column, std::int32_t content) const;
    /// The content's status; the table is marked only when it succeeded. The table owns the field from then on;
    /// a field that is not a text field becomes one under the same id, whose one child is the field as it was.
    Tarn::ErrorStatus setFieldId(std::int32_t row, std::int32_t column, const KoDbObjectId& fieldId);
    Tarn::ErrorStatus setFieldId(std::int32_t row, std::int32_t column, const KoDbObjectId& fieldId,
                                 KoDb::CellOption option);
    Tarn::ErrorStatus setFieldId(std::int32_t row, std::int32_t column, std::int32_t content,
                                 const KoDbObjectId& fieldId, KoDb::CellOption option);
    KoString getFormula(std::int32_t row, std::int32_t column, std::int32_t content) const;
    bool hasFormula(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setFormula(std::int32_t row, std::int32_t column, std::int32_t content, const char16_t* formula);
    KoDbObjectId blockTableRecordId(std::int32_t row, std::int32_t column) const;
    KoDbObjectId blockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t content) const;
    /// Sets the block and, once that succeeded, the content's auto-scale to autoFit.
    Tarn::ErrorStatus setBlockTableRecordId(std::int32_t row, std::int32_t column, const KoDbObjectId& blockId,
                                            bool autoFit);
    Tarn::ErrorStatus setBlockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t content,
                                            const KoDbObjectId& blockId, bool autoFit);
    /// A new text that the caller frees with delete[]; eOk, also for an empty value.
    Tarn::ErrorStatus getBlockAttributeValue(std::int32_t row, std::int32_t column, const KoDbObjectId& attdefId,
                                             char16_t*& value) const;
    Tarn::ErrorStatus getBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t content,
                                             const KoDbObjectId& attdefId, char16_t*& value) const;
    /// Content 0; leaves the table unmarked.
    Tarn::ErrorStatus setBlockAttributeValue(std::int32_t row, std::int32_t column, const KoDbObjectId& attdefId,
                                             const char16_t* value);
    Tarn::ErrorStatus setBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t content,
                                             const KoDbObjectId& attdefId, const char16_t* value);
    std::int32_t getCustomData(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setCustomData(std::int32_t row, std::int32_t column, std::int32_t data);
    Tarn::ErrorStatus getCustomData(std::int32_t row, std::int32_t column, const char16_t* key, KoValue* data) const;
    Tarn::ErrorStatus setCustomData(std::int32_t row, std::int32_t column, const char16_t* key, const KoValue* data);
    KoString getToolTip(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setToolTip(std::int32_t row, std::int32_t column, const char16_t* toolTip);
    const char16_t* getColumnName(std::int32_t column) const;
    Tarn::ErrorStatus setColumnName(std::int32_t column, const char16_t* name);

    // Data links.

    Tarn::ErrorStatus setDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId, bool update);
    Tarn::ErrorStatus setDataLink(std::int32_t row, std::int32_t column, const KoDbObjectId& dataLinkId, bool update);
    KoDbObjectId getDataLink(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus getDataLink(std::int32_t row, std::int32_t column, KoDbDataLink*& dataLink,
                                  KoDb::OpenMode mode) const;
    std::int32_t getDataLink(const KoCellRange* range, KoArray<KoDbObjectId>& dataLinkIds) const;
    KoCellRange getDataLinkRange(std::int32_t row, std::int32_t column) const;
    bool isLinked(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus removeDataLink();
    Tarn::ErrorStatus removeDataLink(std::int32_t row, std::int32_t column);
    Tarn::ErrorStatus updateDataLink(KoDb::UpdateDirection direction, KoDb::UpdateOption option);
    Tarn::ErrorStatus updateDataLink(std::int32_t row, std::int32_t column, KoDb::UpdateDirection direction,
                                     KoDb::UpdateOption option);

    // Copies.

    /// The reference's copy and the other table's content, direction, flags, breaks and valid sub-selection;
    /// eInvalidInput from anything but a table.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus copyFrom(const KoDbLinkedTableData* source, KoDb::TableCopyOption option);
    Tarn::ErrorStatus copyFrom(const KoDbLinkedTableData* source, KoDb::TableCopyOption option,
                               const KoCellRange& sourceRange, const KoCellRange& targetRange,
                               KoCellRange* newTargetRange);
    Tarn::ErrorStatus copyFrom(const KoDbTable* source, KoDb::TableCopyOption option, const KoCellRange& sourceRange,
                               const KoCellRange& targetRange, KoCellRange* newTargetRange);

    // Regeneration.

    /// Lays the table out and rewrites its block now; forced, every cell is measured again and a suppression
    /// ends. The failure of writing the block, which keeps the table marked for the next close.
    Tarn::ErrorStatus recomputeTableBlock(bool force);
    /// Builds the graphics in memory, for a table outside a drawing.
    Tarn::ErrorStatus generateLayout();
    void suppressRegenerateTable(bool suppress);
    bool isRegenerateTableSuppressed() const;
    /// Asks the next close to regenerate the block.
    void setRegen();

    // Breaks.

    Tarn::ErrorStatus enableBreak(bool enable);
    bool isBreakEnabled() const;
    KoDb::TableBreakOption breakOption() const;
    Tarn::ErrorStatus setBreakOption(KoDb::TableBreakOption option);
    KoDb::TableBreakFlowDirection breakFlowDirection() const;
    Tarn::ErrorStatus setBreakFlowDirection(KoDb::TableBreakFlowDirection direction);
    double breakSpacing() const;
    /// eInvalidInput for a negative spacing.
    Tarn::ErrorStatus setBreakSpacing(double spacing);
    /// The zero vector (height 0) for a fragment without settings.
    KoGeVector3d breakOffset(std::int32_t fragment) const;
    Tarn::ErrorStatus setBreakOffset(std::int32_t fragment, const KoGeVector3d& offset);
    double breakHeight(std::int32_t fragment) const;
    Tarn::ErrorStatus setBreakHeight(std::int32_t fragment, double height);
    /// The number of fragments that the last breaking pass made.
    std::int32_t numFragments() const;

    // Picking, selection and editing in place.

    bool hitTest(const KoGePoint3d& point, const KoGeVector3d& viewDirection, double xAperture, double yAperture,
                 std::int32_t& row, std::int32_t& column);
    bool hitTest(const KoGePoint3d& point, const KoGeVector3d& viewDirection, double xAperture, double yAperture,
                 std::int32_t& row, std::int32_t& column, std::int32_t& content, KoDb::TableHitItem& item);
    Tarn::ErrorStatus select(const KoGePoint3d& point, const KoGeVector3d& viewDirection,
                             const KoGeVector3d& viewXDirection, double xAperture, double yAperture, bool allowOutside,
                             bool inPickFirst, std::int32_t& row, std::int32_t& column,
                             KoArray<KoDbFullSubentPath>* paths = nullptr);
    Tarn::ErrorStatus selectSubRegion(const KoGePoint3d& first, const KoGePoint3d& second,
                                      const KoGeVector3d& viewDirection, const KoGeVector3d& viewXDirection,
                                      double xAperture, double yAperture, KoDb::SelectType type,
                                      bool includeCurrentSelection, bool inPickFirst, std::int32_t& minRow,
                                      std::int32_t& maxRow, std::int32_t& minColumn, std::int32_t& maxColumn,
                                      KoArray<KoDbFullSubentPath>* paths = nullptr);
    bool reselectSubRegion(KoArray<KoDbFullSubentPath>& paths);
    Tarn::ErrorStatus select_next_cell(std::int32_t direction, std::int32_t& row, std::int32_t& column,
                                       KoArray<KoDbFullSubentPath>* paths = nullptr, bool textCellsOnly = true);
    /// eSubSelectionSetEmpty when none is stored; the outputs are written all the same.
    Tarn::ErrorStatus getSubSelection(std::int32_t& minRow, std::int32_t& maxRow, std::int32_t& minColumn,
                                      std::int32_t& maxColumn) const;
    KoCellRange getSubSelection() const;
    Tarn::ErrorStatus setSubSelection(std::int32_t minRow, std::int32_t maxRow, std::int32_t minColumn,
                                      std::int32_t maxColumn);
    Tarn::ErrorStatus setSubSelection(const KoCellRange& range);
    bool hasSubSelection() const;
    void clearSubSelection();
    /// The width of the row indicators and the height of the column indicators drawn at the last draw.
    Tarn::ErrorStatus getIndicatorSize(double& width, double& height) const;

    // Cell geometry.

    /// The four corners of the cell (of its whole merged range), or of its inner box without outer; eInvalidInput
    /// outside the table.
    Tarn::ErrorStatus getCellExtents(std::int32_t row, std::int32_t column, bool outerCell,
                                     KoGePoint3dArray& points) const;
    KoGePoint3d attachmentPoint(std::int32_t row, std::int32_t column, std::int32_t content = 0) const;

    // Grips. The grips are handed out as grip data, whose application data the table owns until its next grip
    // request; the point forms do nothing and a table has no stretch points (eNotApplicable).

    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// eNotApplicable while a cell is edited in place.
    Tarn::ErrorStatus getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                    const KoGeVector3d& viewDirection, std::int32_t flags) const override;
    /// eInvalidInput for no grips, a null first one or one of a fragment or column the table does not have.
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset,
                                       std::int32_t flags) override;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    void gripStatus(std::int32_t status) override;

    /// Fills the range from the source range as a series or by copies.
    Tarn::ErrorStatus fill(const KoCellRange& range, const KoCellRange& source, KoDb::TableFillOption option);

    /// Copies, undo and clones carry the whole table; drawing files the older model of one record per cell.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The older model as groups; the style settings read wait until the table's style can be opened.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    /// The corners of every fragment.
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    /// eCannotScaleNonUniformly, changing nothing, for a matrix that is not uniformly scaled orthogonal; sizes,
    /// margins and text heights follow the scale, and a mirror keeps the table reading left to right.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// Takes uneven scales too: widths follow the x scale, heights, texts and blocks the y scale.
    Tarn::ErrorStatus getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const override;
    /// The entities of the block (or, outside a drawing, those built in memory), new, with the table's look where
    /// they take it by block.
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    void list() const override;
    /// A clone in another drawing leaves the objects kept for older releases behind; one that stays in the drawing
    /// and has data links is updated from their sources when the clone ends.
    Tarn::ErrorStatus deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                bool isPrimary = true) const override;
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;
    /// The table's style: a change of it that the style flags as such rebuilds the table.
    void modified(const KoDbObject* object) override;

    KoDbImpTable* tableImp() const;

protected:
    explicit KoDbTable(KoDbImpTable* imp);
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subErase(bool erasing) override;
    /// The block reference's traits, with an edge style of no modifiers.
    std::uint32_t setAttributes(KoGiDrawableTraits* traits) override;
    /// For the 2004 formats and older, keeps the data types of the row types and the values of the cells beside
    /// the table, where a later read finds them.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus subClose() override;
};

/// The table's content as formatted table data, owned by the table: eInvalidInput, with data null, for a null
/// table.
KODB_API Tarn::ErrorStatus kodbGetTableData(const KoDbTable* table, KoDbFormattedTableData*& data);
/// The grid properties that the grid line types agree on over the range of the table's cells (the property's mask
/// keeps only those); eInvalidInput for a null table.
KODB_API Tarn::ErrorStatus kodbGetCommonGridProperty(const KoDbTable* table, const KoCellRange& range,
                                                     std::uint32_t gridLineTypes, KoGridProperty& property);
/// Cuts the range after the last row of each fragment that it crosses, beginning with the fragment that holds its
/// top row, and appends the pieces; without fragments, or when no fragment holds the top row, the range itself.
/// Answers the number of pieces (0 for a null table).
KODB_API std::int32_t splitAtBreaks(const KoDbTable* table, const KoCellRange& range, KoArray<KoCellRange>& pieces);
/// Sets or clears table flags, recorded for undo; nothing for a null table.
KODB_API void kodbSetTableFlag(KoDbTable* table, std::uint16_t bits, bool on);
/// Sets or clears bits of the table's state flags, the word of its editing states (KoDbTable::StateFlag), with no
/// change record; nothing for a null table.
KODB_API void kodbSetTableEditFlag(KoDbTable* table, std::uint32_t bits, bool on);
/// The sub-region selection of KoDbTable::selectSubRegion, answering a range and the fragment that holds it.
KODB_API Tarn::ErrorStatus kodbSelectSubRegion(KoDbTable* table, const KoGePoint3d& first, const KoGePoint3d& second,
                                               const KoGeVector3d& viewDirection, const KoGeVector3d& viewXDirection,
                                               double xAperture, double yAperture, KoDb::SelectType type,
                                               bool includeCurrentSelection, bool inPickFirst, KoCellRange& range,
                                               std::int32_t& fragment, KoArray<KoDbFullSubentPath>* paths);
/// The bits of a move from cell to cell.
struct KoTableInt
{
    enum NavigationOption : std::uint32_t {
        kNavigateRight = 0x01, ///< also when no direction is given
        kNavigateLeft = 0x02,
        kNavigateDown = 0x04,
        kNavigateUp = 0x08,
        kSkipLockedContent = 0x10,
        kSkipLockedFormat = 0x20,
        kSkipBlockCells = 0x40,
    };
};
/// The cell next to the cell in the direction of the option bits, passing over the cells they skip, in the fragment
/// given (-1: the one that shows the cell's row); nextFragment receives the fragment of the cell found. The null
/// cell when there is none or for a null table; nextFragment is then left as it was.
KODB_API KoCell kodbGetNextCell(const KoDbTable* table, const KoCell& cell, std::int32_t fragment,
                                std::int32_t& nextFragment, std::uint32_t options);
/// The pick of KoDbTable::hitTest with the fragment; false for a null table.
KODB_API bool kodbTableHitTest(const KoDbTable* table, const KoGePoint3d& point, const KoGeVector3d& viewDirection,
                               double xAperture, double yAperture, KoTableItem& item, KoDb::TableHitItem& hit);
/// eInvalidInput for a null table.
KODB_API Tarn::ErrorStatus kodbBeginInPlaceEditMode(KoDbTable* table, const KoCell& cell, std::int32_t fragment);
KODB_API Tarn::ErrorStatus kodbEndInPlaceEditMode(KoDbTable* table, bool leaveEditMode);
/// The width and height that one content takes in the table's axes: eInvalidInput for a null table, a cell
/// outside it or a negative index; 0 x 0 for an index past the contents.
KODB_API Tarn::ErrorStatus kodbGetContentExtents(const KoDbTable* table, const KoCell& cell, std::int32_t content,
                                                 double& width, double& height);
/// Where the content's text is attached, in the fragment given (-1: the fragment of the row); the origin for a
/// null table.
KODB_API KoGePoint3d kodbGetAttachmentPoint(const KoDbTable* table, const KoCell& cell, std::int32_t content,
                                            std::int32_t fragment);
/// The table's content object; null for a null table.
KODB_API const KoDbTableContent* kodbGetConstContent(const KoDbTable* table);
/// The sub-selected cell range; the empty range for a null table.
KODB_API void kodbGetSubSelection(const KoDbTable* table, KoCellRange& range);
/// Sets the sub-selection as the table's own setter does, in the fragment given (-1: the fragment of its top row);
/// eInvalidInput for a null table.
KODB_API Tarn::ErrorStatus kodbSetSubSelection(KoDbTable* table, const KoCellRange& range, std::int32_t fragment);
/// Sets a content from a text as typed into a cell: the parse options always include 16 (a leading "=" makes a
/// formula, field codes a field). eInvalidInput for a null table.
KODB_API Tarn::ErrorStatus kodbSetValue(KoDbTable* table, std::int32_t row, std::int32_t column, std::int32_t content,
                                        const char16_t* text, KoValue::ParseOption option);
/// The table's `getCellExtents`; eInvalidInput for a null table.
KODB_API Tarn::ErrorStatus kodbGetCellExtents(const KoDbTable* table, std::int32_t row, std::int32_t column,
                                              bool outerCell, KoGePoint3dArray& points);
/// Turns the moving of field references on structure changes of the table's cells on or off; answers whether it
/// was on before, false for a null table.
KODB_API bool kodbEnableFieldTranslation(KoDbTable* table, bool enable);
/// Moves the cell references of the fields in the table's cells after the rows or columns of the range were inserted
/// or deleted, or after the range's cell was copied to the second range's top left cell (kind kCopied).
/// eInvalidInput for a null table or a copy without the second range; eInvalidContext while field translation is
/// off.
KODB_API Tarn::ErrorStatus kodbTranslateFields(KoDbTable* table, KoFdUpdateTableCellRefContext::Kind updateContext,
                                               const KoCellRange& range, const KoCellRange* range2);
/// Before a drawing file is written: keeps what the file's table record loses (breaks and fragments, cells of
/// several contents, cells of their own cell style) beside it, in the table's extension dictionary. eNoDatabase
/// outside a drawing, eNotApplicable for a table that loses nothing.
KODB_API Tarn::ErrorStatus kodbKeepTableRoundTrip(KoDbTable* table);
/// After a drawing file was read: takes what was kept back into the table. eOk when nothing was kept.
KODB_API Tarn::ErrorStatus kodbRestoreTableRoundTrip(KoDbTable* table);

namespace ShareDB {

/// Gives every row of the table the data row height of `lines` lines in the style, the first row the title row
/// height unless the title is suppressed, and the header row (the first row when the title is suppressed) the
/// header row height unless the header is suppressed. false when the style cannot be opened.
KODB_API bool setTableHeight(int lines, KoDbObjectId styleId, KoDbTable* table);

} // namespace ShareDB

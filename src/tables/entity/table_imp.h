#pragma once

#include <kodb/database/entities/grip_data.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/tables/data/cell_range.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_format.h>

#include "blocks/references/block_reference_imp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class KoDbAnnotScaleObjectContextData;
class KoDbEntity;
class KoGiCommonDraw;
class KoGiGeometry;
class KoDbImpTableContent;
class KoDbObjectContext;
class KoDbMText;
class KoDbTableContent;
class KoDbTableStyle;
class KoDbTableGeometry;
class KoTableCell;
struct KoTableCellLayout;
struct KoTableContentLayout;

/// The entities that generation made for a table, kept by kind so that the next generation changes them in place
/// and the block keeps its handles. Kinds: 1 MText, 2 block reference, 4 solid, 8 line.
class KoTableEntityPool
{
public:
    enum Kind : std::uint32_t {
        kMText = 1,
        kReference = 2,
        kSolid = 4,
        kLine = 8,
        kAllKinds = 15,
    };
    /// A pooled entity: its id once it is in a database, else the entity itself, which the pool owns.
    struct Entry
    {
        KoDbObjectId id;
        std::unique_ptr<KoDbEntity> held;
    };

    KoTableEntityPool();
    ~KoTableEntityPool();
    KoTableEntityPool(const KoTableEntityPool&) = delete;
    KoTableEntityPool& operator=(const KoTableEntityPool&) = delete;

    /// The next entity of the kind: a pooled one opened for write (its id's open with the locked-layer override), or
    /// a new one outside any database. Null for a kind without a class or an entity that does not open. The
    /// caller closes what it takes; closing one that is in no database does nothing.
    KoDbEntity* take(std::uint32_t kind);
    /// Every cursor back to 0; the entities stay.
    void resetPool();
    /// Every pooled line counts as taken; eInvalidInput without a line list.
    Tarn::ErrorStatus keepGridLines();
    /// Adds an entity of the block, by id.
    void addExisting(std::uint32_t kind, KoDbObjectId id);
    /// Empties the lists; an entity held outside a database is deleted. With removeFields, the MTexts lose their
    /// "TEXT" field first.
    void releasePool(bool removeFields);
    std::vector<Entry>& entries(std::uint32_t kind) { return mLists[kind]; }
    std::int32_t used(std::uint32_t kind) const;
    bool empty() const;

private:
    std::map<std::uint32_t, std::vector<Entry>> mLists;
    std::map<std::uint32_t, std::int32_t> mUsed;
};

/// The settings of one fragment that the user gave: bit 1 of flags the offset set, bit 2 the height.
struct KoTableBreakSettings
{
    KoGeVector3d offset;
    double height = 0.0;
    std::uint32_t flags = 0;
};

/// How a table breaks, made on first need.
struct KoTableBreakData
{
    std::uint32_t options = 0;
    std::int32_t flowDirection = KoDb::kTableBreakFlowRight;
    double spacing = 0.0;
    std::vector<KoTableBreakSettings> fragmentSettings;
    std::int32_t topLabelRows = 0;
    std::int32_t bottomLabelRows = 0;
};

/// One part of a broken table: its origin less the table's position, and its own rows.
struct KoTableFragment
{
    KoGeVector3d offset;
    std::int32_t firstRow = -1;
    std::int32_t lastRow = -1;
};

/// The rows that a fragment draws: its repeated top label rows, its own rows, its repeated bottom label rows.
class KoTableFragmentRowIterator
{
public:
    explicit KoTableFragmentRowIterator(const KoDbImpTable& table) : mTable(table) {}
    void start(std::int32_t fragment);
    void next();
    bool done() const { return mFragment < 0 || mPosition < 0; }
    std::int32_t row() const;
    std::int32_t visualIndex() const { return mVisual; }
    bool isLastDrawn() const;
    std::int32_t fragment() const { return mFragment; }
    std::int32_t phase() const { return mPhase; }

private:
    void settle();
    const KoDbImpTable& mTable;
    std::int32_t mFragment = -1;
    std::int32_t mPosition = -1;
    std::int32_t mPhase = 0;
    std::int32_t mVisual = 0;
};

/// The application data of one grip of a table, owned by the table and used again at the next grip request.
/// Kinds 0 to 3 are the edges of the sub-selection, 4 its fill handle, 5 the origin of a fragment, 6 to 8 the
/// top-right, bottom-right and bottom-left corners of the first fragment, 9 a column boundary and 10 the bottom of a
/// fragment. Of an annotative table, the record's scale is that of the representation current when the grip was
/// made, and isDefault tells whether it is the table's default one.
struct KoTableGripRecord : AnnotationGripAppData
{
    std::int32_t kind = 0;
    std::int32_t fragment = 0;
    /// The column boundary of a kind 9 grip, else -1.
    std::int32_t column = -1;
    KoDbObjectId table;
};

/// The select-grip protocol of tables: a grip of an annotative table in a layout viewport may be selected only
/// where its representation shows.
class KoDbTableSelectGrip : public KoDbSelectGrip
{
public:
    bool SelectGrip(KoDbEntity* entity, KoGiViewportDraw* draw, void* appData) const override;
};

/// The fields of a table beyond those of a block reference. The content holds the cells; the table holds its
/// direction, flags, fragments, selection and the machinery that turns the content into its block.
class KoDbImpTable : public KoDbImpBlockReference
{
public:
    explicit KoDbImpTable(KoDbTable* table);
    ~KoDbImpTable() override;

    KoDbTable* table() const { return static_cast<KoDbTable*>(publicEntity()); }
    static KoDbImpTable* of(const KoDbTable* table) { return static_cast<KoDbImpTable*>(table->imp()); }

    KoDbTableContent* content() const { return mContent.get(); }
    KoDbImpTableContent* contentImp() const { return mContentImp; }
    KoTableCell* cell(std::int32_t row, std::int32_t column) const;
    std::int32_t rows() const;
    std::int32_t columns() const;
    bool isInTable(std::int32_t row, std::int32_t column) const;

    // Flags and change marks.

    bool hasTableFlag(std::uint16_t bits) const { return (tableFlags & bits) != 0; }
    void setTableFlag(std::uint16_t bits, bool on);
    bool hasState(std::uint32_t bits) const { return (stateFlags & bits) != 0; }
    void setState(std::uint32_t bits, bool on);
    /// Sets the content-changed bit.
    void markChanged() { tableFlags |= KoDbTable::kContentChanged; }
    /// The status, after marking the table when it is eOk.
    Tarn::ErrorStatus marked(Tarn::ErrorStatus status);
    /// Every cell measured, placed and drawn anew.
    void markAllCellsChanged();
    /// The database of the table, else the host's working database.
    KoDbDatabase* drawing() const;

    // Partial undo.

    enum UndoKind : std::int32_t {
        kUndoContent = 0,
        kUndoTableFlags = 1,
        kUndoStateFlags = 2,
        kUndoPosition = 3,
        kUndoDirection = 4,
        kUndoBreaks = 5,
    };
    /// Writes the head of a record of the kind; null when nothing is being recorded.
    KoDbZsfFiler* startUndo(UndoKind kind) const;
    /// Records the current value of a kind (1 to 5).
    void recordUndo(UndoKind kind) const;
    Tarn::ErrorStatus applyUndo(KoDbZsfFiler* filer);
    /// The filer of the content's change records, for a content held outside a database.
    KoDbZsfFiler* contentChangeFiler(bool force);

    // Annotation scales.

    /// Whether the table's annotative extension calls it annotative.
    bool isAnnotativeTable() const;
    /// The table's annotation-scale data that is current, the default allowed; null for a table that is not
    /// annotative.
    KoDbAnnotScaleObjectContextData* currentScaleData() const;
    /// The scale of the data; 0 without data or a scale.
    static double scaleOf(const KoDbAnnotScaleObjectContextData* data);
    /// The scale of the current data, 0 for a table that is not annotative or has none: what maps the table's
    /// own units to the display by 1/s about the insertion point.
    double displayScale() const { return scaleOf(currentScaleData()); }
    /// A point of the table as an annotative table shows it at its current scale.
    KoGePoint3d toDisplay(const KoGePoint3d& point) const;
    /// An annotative table turned plain (shrunk by its current scale) or made annotative (grown by the scale
    /// current in its drawing); eOk.
    virtual Tarn::ErrorStatus rescaleAnnotative(bool toAnnotative);

    // Geometry of the table.

    KoGeVector3d columnAxis() const { return mDirection; }
    /// eInvalidInput for a zero vector; recorded for undo, stored of unit length.
    Tarn::ErrorStatus storeDirection(const KoGeVector3d& direction);
    /// direction x normal, negated for a table whose rows run up.
    KoGeVector3d rowAxis() const;
    /// direction x normal, never negated: the way contents run down inside a cell.
    KoGeVector3d downAxis() const;
    double tableRotation() const;
    bool flowsUp() const;
    double tableWidth() const;
    double tableHeight() const;
    double rowRangeHeight(std::int32_t top, std::int32_t bottom) const;
    KoCellRange fullRange() const;
    /// Every column, rows open; invalid for a table without cells.
    KoCellRange allColumnsRange() const;
    /// The bottom label rows, columns open; invalid when there are none.
    KoCellRange bottomLabelRange() const;
    /// One merged range of the content holds the whole range.
    bool isInMergedRange(const KoCellRange& range) const;
    /// Content 0 of the cell is a block.
    bool isBlockCell(std::int32_t row, std::int32_t column) const;
    /// The top-left cell of the cell's merged range, or the cell itself.
    KoCell mergeOrigin(std::int32_t row, std::int32_t column) const;
    bool isCoveredByMerge(std::int32_t row, std::int32_t column) const;
    /// The merged range of the cell, or the cell alone.
    KoCellRange cellSpan(std::int32_t row, std::int32_t column) const;
    bool isEdgeInsideMerge(std::int32_t row, std::int32_t column, std::uint32_t edge) const;
    /// The size of the cell over its merged range, with inner less the margins where it exceeds them.
    Tarn::ErrorStatus cellSize(std::int32_t row, std::int32_t column, bool inner, double& width, double& height) const;
    /// The reference corner of the cell in the fragment (-1: the row's) as drawn: its upper left corner.
    KoGePoint3d cellCorner(std::int32_t row, std::int32_t column, std::int32_t fragment) const;
    /// The corner without the move of a table whose rows run up: where its row starts.
    KoGePoint3d rowStart(std::int32_t row, std::int32_t column, std::int32_t fragment) const;
    KoGePoint3d tablePosition() const;
    KoDb::RowType rowType(std::int32_t row) const;
    /// The rows of a row type by their cell styles (by position without a table style); with firstOnly one.
    std::vector<std::int32_t> rowsOfType(std::int32_t rowType, bool firstOnly) const;

    // Layout.

    /// The layout record of the cell, brought up to date; a shared empty one for a missing cell.
    KoTableCellLayout& cellLayout(std::int32_t row, std::int32_t column);
    void refreshCell(std::int32_t row, std::int32_t column);
    void refreshRange(const KoCellRange& range);
    bool layoutTable();
    Tarn::ErrorStatus measureCell(std::int32_t row, std::int32_t column, KoTableCellLayout& layout);
    Tarn::ErrorStatus measureContent(std::int32_t row, std::int32_t column, std::int32_t content, double width,
                                     KoTableContentLayout& record);
    void placeLines(std::int32_t row, std::int32_t column, KoTableCellLayout& layout);
    void placeContents(std::int32_t row, std::int32_t column, KoTableCellLayout& layout);
    void fitColumnWidth(std::int32_t column);
    void fitRowHeight(std::int32_t row);
    void spreadMergedWidths();
    void spreadMergedHeights();
    double minimumCellWidth(std::int32_t row, std::int32_t column);
    double minimumCellHeight(std::int32_t row, std::int32_t column);
    /// Sets a size as the user's: eInvalidInput for one not above 0; the table is marked.
    Tarn::ErrorStatus setColumnWidthChecked(std::int32_t column, double width);
    Tarn::ErrorStatus setRowHeightChecked(std::int32_t row, double height);
    /// The size of a block content at the scale and turn, in the table's axes, with the upper left corner of its
    /// extents; false when it has no block or no extents.
    bool blockContentExtents(std::int32_t row, std::int32_t column, std::int32_t content, double scale, double rotation,
                             KoGePoint3d* upperLeft, double& width, double& height) const;
    bool readsHorizontally(std::int32_t row, std::int32_t column, std::int32_t content) const;
    bool readsVertically(std::int32_t row, std::int32_t column, std::int32_t content) const;
    /// Clears layout state bits of a cell (its merged range's top-left cell too, with the range).
    void invalidateCell(std::int32_t row, std::int32_t column, std::uint32_t mask);
    void invalidateRange(const KoCellRange& range, std::uint32_t mask);

    // Breaking.

    double defaultTextHeight() const;
    KoTableBreakData& breakData();
    KoTableBreakSettings* fragmentSettings(std::int32_t index, bool create);
    void initialiseFirstFragment();
    bool computeFragments();
    std::int32_t fragmentOfRow(std::int32_t row) const;
    KoGePoint3d fragmentOrigin(std::int32_t fragment) const;
    double fragmentHeight(std::int32_t fragment) const;
    std::vector<std::int32_t> fragmentRows(std::int32_t fragment) const;
    std::int32_t topLabelRows() const { return breaks ? breaks->topLabelRows : 0; }
    std::int32_t bottomLabelRows() const { return breaks ? breaks->bottomLabelRows : 0; }
    /// The breaking setters' common ending: every cell laid out anew and the table marked.
    Tarn::ErrorStatus breakChanged();

    // Generation.

    enum GenerationMode : std::uint32_t {
        kGrid = 1,
        kContents = 2,
        kFullGeneration = 3,
    };
    /// The entity of the kind from the pool with the table's database defaults, layer, linetype, material and
    /// normal; null when none can be had.
    KoDbEntity* takeEntity(std::uint32_t kind);
    bool generateFragmentContents(std::int32_t fragment, bool withDatabase);
    bool generateFragmentGrid(std::int32_t fragment);
    void addGridLine(const KoGePoint3d& start, const KoGePoint3d& end, std::uint32_t kind,
                     const KoGridProperty& format);
    /// One line of the graphics from the pool: on "Defpoints" with option bit 1 (false when that layer cannot be
    /// had), invisible with bit 8, with the table's layer, material and normal otherwise; false without a line.
    bool makeLineEntity(const KoGePoint3d& start, const KoGePoint3d& end, const KoCmColor& color,
                        const KoDbObjectId& linetype, KoDb::LineWeight lineWeight, KoDbDatabase* database,
                        std::uint32_t options);
    /// Gives the reference of a block content one attribute per non-constant attribute definition of the block,
    /// with the cell's value for it; false when the block has none (the reference's old attributes go all the same)
    /// or cannot be read.
    /// Whether a cell, row, column or the table has the cell style as its own.
    bool usesCellStyle(std::uint32_t cellStyleId) const;
    bool buildCellAttributes(std::int32_t row, std::int32_t column, std::int32_t content, KoDbBlockReference* reference,
                             const KoDbObjectId& blockId) const;
    Tarn::ErrorStatus loadBlockIntoPool();
    Tarn::ErrorStatus writeTableBlock();
    /// The field that a field content's MText shows once it is in the block: the cell's own (lent: the table keeps
    /// owning it) or a copy that the MText owns.
    Tarn::ErrorStatus fieldForBlockText(std::int32_t row, std::int32_t column, std::int32_t content, bool foreign,
                                        KoDbObjectId& fieldId, bool& lent);
    /// Shows a field content in an MText outside the block's drawing: its code between field markers, the MText's
    /// field evaluated through the table content.
    void showFieldCode(KoDbMText& text, const KoDbObjectId& fieldId);
    /// Takes the "TEXT" field out of an MText of the block: a field of the table's cells goes back to the table, a
    /// copy that the MText owns is erased. A field dictionary left empty goes, unless it is kept for the field that
    /// the text shows again when the block is written.
    void dropTextField(KoDbMText& text, bool keepDictionary = false) const;
    /// Removes the field dictionaries that the texts kept through a generation and that are still empty.
    void settleKeptFieldDictionaries();
    void showBlockTextField(KoDbMText& text, std::int32_t index);
    Tarn::ErrorStatus entitiesInCellRange(const KoCellRange& range, std::int32_t fragment, KoArray<KoDbObjectId>& ids,
                                          std::uint32_t kinds) const;
    /// The grid format of a cell's edge as generation reads it (the merged range's boundary cell for the edge),
    /// from the map of the whole table's edges while a generation pass holds one.
    KoGridProperty edgeFormat(std::int32_t row, std::int32_t column, std::uint32_t edge) const;
    /// The grid formats of every cell's outer edges, gathered once by a generation pass that draws the grid.
    const std::map<std::uint32_t, std::map<std::uint32_t, KoGridProperty>>* gridFormats = nullptr;
    /// The cell across an edge as drawn in the fragment, or (-1, -1).
    KoCell neighbourAcross(std::int32_t fragment, std::int32_t row, std::int32_t column, std::uint32_t edge) const;

    // Regeneration.

    Tarn::ErrorStatus recompute(bool force);
    Tarn::ErrorStatus regenerate(bool withDatabase, std::uint32_t mode);
    bool generationPass(std::uint32_t mode, bool withDatabase);
    void keepSubSelectionInside();
    /// Draws what generation made, or the block, with the overlay; the shared body of both draws, which first
    /// brings the in-memory graphics of a changed table up to date.
    bool drawTable(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw);
    /// Each representation that shows in the draw.
    bool drawRepresentations(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw, KoDbDatabase* db);
    /// One representation, at annotation scale s in a viewport: the in-memory entities while they stand for the
    /// table, else the block, then the overlay when one is wanted.
    bool drawWithContext(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw, double s);
    /// The block with the host's outline-text switch around it; false without geometry.
    bool drawBlockWithTextSwitch(KoGiCommonDraw& draw, KoGiWorldDraw* worldDraw);
    /// The block's entities with their by-block values taken from the table and by-layer ones from their layer.
    bool drawBlockGraphics(KoGiCommonDraw& draw, KoGiGeometry& geometry, KoGiWorldDraw* worldDraw);
    /// The row and column indicators with the highlighted range, the frames of the marked ranges and the frame of
    /// the sub-selection; false outside a drawing or when no label can be made.
    bool drawOverlay(KoGiCommonDraw& draw, KoGiGeometry& geometry);
    void setOverlayState(std::uint32_t mask, bool on, bool queue);
    /// The width of the row indicators and the height of the column indicators, computed on first need;
    /// eNoDatabase outside a drawing.
    Tarn::ErrorStatus indicatorSizes(double& width, double& height);

    // Selection.

    /// The row ranges of a fragment that a selection may not leave: the top labels, its own rows, the bottom labels.
    std::vector<KoCellRange> fragmentRowRanges(std::int32_t fragment) const;
    /// The first and last cell of a row (a column, in the fragment) that are not merged.
    void lineSpan(bool ofRow, std::int32_t index, std::int32_t fragment, std::int32_t& first, std::int32_t& last) const;
    Tarn::ErrorStatus applySubSelection(KoCellRange range, std::int32_t fragment);
    void setInPlaceEditCell(const KoCell& cell, std::int32_t fragment, bool begin, bool leave);
    /// The pick search: option bits 1 allow a point outside the table, 2 report grid lines, 4 find the content.
    Tarn::ErrorStatus pickCell(const KoGePoint3d& pick, const KoGeVector3d& viewDirection, double xTolerance,
                               double yTolerance, std::uint32_t options, std::int32_t onlyFragment, KoTableItem& item,
                               std::uint32_t& hit, KoArray<KoDbFullSubentPath>* paths);
    std::int32_t pickContent(const KoGeMatrix3d& toPlane, const KoGePoint3d& pick, const KoGeVector3d& x,
                             const KoGeVector3d& y, double sx, double sy, std::int32_t row, std::int32_t column,
                             std::int32_t fragment);
    Tarn::ErrorStatus pickSubRegion(const KoGePoint3d& first, const KoGePoint3d& second,
                                    const KoGeVector3d& viewDirection, double xAperture, double yAperture,
                                    bool includeCurrent, bool inPickFirst, KoCellRange& range, std::int32_t& fragment,
                                    KoArray<KoDbFullSubentPath>* paths);
    /// The offsets of the range's left and right edges along the columns and of its top and bottom along the rows
    /// from the origin of the fragment (-1: the one showing its top row), with the four corners (top-left,
    /// top-right, bottom-right, bottom-left) appended to the points when given; eInvalidInput, all 0, for an
    /// invalid range; eOutOfMemory, with the points as they came, when the four find no room.
    Tarn::ErrorStatus rangeOutline(const KoCellRange& range, std::int32_t fragment, double& x0, double& x1, double& y0,
                                   double& y1, KoGePoint3dArray* points) const;
    /// The paths (table, grid line) of the range's lines in the fragment; eNotInDatabase outside a drawing.
    Tarn::ErrorStatus appendSelectionPaths(const KoCellRange& range, std::int32_t fragment,
                                           KoArray<KoDbFullSubentPath>& paths) const;
    /// Option bits 1 right, 2 left, 4 down, 8 up; 16, 32 and 64 skip cells of locked contents, of locked formats
    /// and of blocks. The null cell when there is none.
    KoCell nextCell(const KoCell& from, std::int32_t& fragment, std::uint32_t options) const;

    // Grips.

    /// The records handed out at the last grip request go back to the free list, their contexts deleted.
    void recycleGripRecords();
    /// A record from the free list (a new one when it is empty), counted as handed out.
    KoTableGripRecord* takeGripRecord();
    /// Moves a fragment's origin: the whole table, or with manual positions a later fragment alone, the ones
    /// after it kept where they are.
    Tarn::ErrorStatus moveFragment(std::int32_t fragment, const KoGePoint3d& origin);
    std::vector<std::unique_ptr<KoTableGripRecord>> gripRecords;
    std::vector<std::unique_ptr<KoTableGripRecord>> freeGripRecords;

    /// The fill of cells from a source range (KoDb::TableFillOption bits). With a preview text nothing changes:
    /// the text receives what the last target cell of the line under the fill handle would show, or why it
    /// would refuse it. eInvalidInput for ranges outside the table or overlapping in part.
    Tarn::ErrorStatus fillCells(const KoCellRange& range, const KoCellRange& source, std::uint32_t option,
                                KoString* preview);

    // The fill handle's menu and wide border lines.

    /// A command of the menu sets the fill mode of every table (an unknown one keeps it); the menu closes.
    void setFillModeFromMenu(std::uint32_t command);
    /// A filled band of the width along p to q, its ends pushed out (flags 1 start, 2 end) or pulled in (4, 8) by
    /// half the width; true, or false with the band deleted when the list has no room for it.
    bool addWideLineSolid(KoArray<KoDbEntity*>& pieces, const KoGePoint3d& p, const KoGePoint3d& q, double width,
                          std::uint32_t endFlags) const;

    // Filing.

    /// The style and row type whose grid lines a cell record of the older model compares with.
    struct StyleLookArgs
    {
        const KoDbTableStyle* style = nullptr;
        std::int32_t rowType = KoDb::kDataRow;
    };
    /// What the older model keeps of a cell: its edges that differ from the row type's style, its merge and the
    /// older override bits.
    struct OlderCell
    {
        std::uint32_t edgeMask = 0;
        bool covered = false;
        std::int32_t mergedWidth = 1;
        std::int32_t mergedHeight = 1;
        std::uint32_t mask = 0;
        KoTableCellEdge edges[4];
    };
    OlderCell olderCell(std::int32_t row, std::int32_t column, const StyleLookArgs& look) const;
    /// The older override bits, not in the mask yet, of what the cell shows otherwise than the row type's style.
    std::uint32_t bitsDifferingFromStyle(std::int32_t row, std::int32_t column, const StyleLookArgs& look,
                                         std::uint32_t mask) const;
    /// The row type whose cell style the older model gives a row: row 0 title, header or data as they are shown,
    /// row 1 header or data, later rows data.
    std::int32_t olderRowType(std::int32_t row) const;
    void writeExchangeCell(KoDbZtxFiler* filer, std::int32_t row, std::int32_t column, const StyleLookArgs& look,
                           std::int32_t version) const;
    Tarn::ErrorStatus readExchangeCell(KoDbZtxFiler* filer, std::int32_t row, std::int32_t column,
                                       std::int32_t version);
    /// Hands the table what an exchange read kept for its style, once the style can be opened.
    void applyPendingChanges();
    /// What an exchange read kept, for a table without a table style.
    void applyPendingWithoutStyle();
    Tarn::ErrorStatus writeLiveRecord(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus readLiveRecord(KoDbZsfFiler* filer);
    Tarn::ErrorStatus writeFileRecord(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus readFileRecord(KoDbZsfFiler* filer);
    Tarn::ErrorStatus writeCellRecord(KoDbZsfFiler* filer, std::int32_t row, std::int32_t column,
                                      const StyleLookArgs& look, std::int32_t version) const;
    Tarn::ErrorStatus readCellRecord(KoDbZsfFiler* filer, std::int32_t row, std::int32_t column, std::int32_t version);
    /// The older override mask of the whole table: suppressions that differ from the style, the flow and margins
    /// of the whole table and the overrides of each row type's first row.
    std::uint32_t tableOverrideMask(const KoDbTableStyle* style) const;
    /// Bit 6 r + i: the first row of row type r (title, header, data) overrides the grid property on line type 2^i.
    std::uint32_t borderMask(std::uint32_t property) const;
    void fitAutoScaledBlocks();
    /// The merged ranges of the cell records read so far.
    std::vector<KoCellRange> pendingMerges;
    /// Keeps the range of the cell record read at the row and column, when it spans more than its cell. A span
    /// below one counts as one; one that reaches past the largest index ends there, where no table has a cell.
    void keepMergedRange(std::int32_t row, std::int32_t column, std::int32_t rowSpan, std::int32_t columnSpan);
    void afterFileRead();

    /// The older override bits of a cell record as property overrides: the cell-level bits replace the cell
    /// format's mask, the content-level bits join content 0's.
    void setLegacyOverrides(std::int32_t row, std::int32_t column, std::uint32_t mask);

    // What the drawing's record has no room for (the round trip).

    /// Field evaluation switched off for the older program (its options parked in the fields), or put back.
    void roundTripFieldEvalOptions(bool restore);
    /// Whether a cell of the range differs from the kept copy: its number of contents, its content type or the
    /// checksum of its text.
    bool findChangedCell(const KoCellRange& range, const KoDbTableContent& saved) const;
    /// For the 2004 formats and older: the data types of the row types and every cell's value beside the table.
    Tarn::ErrorStatus keepOlderCells();
    /// Takes them back after such a read, cell by cell where the text is still the one saved. eKeyNotFound without
    /// an extension dictionary or without the cells' data.
    Tarn::ErrorStatus restoreOlderCells();
    void restoreOlderCell(std::int32_t row, std::int32_t column, double checksum, std::uint32_t mask,
                          const KoDbObjectId& valueId);
    bool needsWholeRoundTrip() const;
    Tarn::ErrorStatus keepWholeContent();
    Tarn::ErrorStatus restoreWholeContent();
    Tarn::ErrorStatus splitIntoFragmentTables(std::vector<KoDbObjectId>& pieces);
    Tarn::ErrorStatus splitFragment(std::int32_t k, std::vector<KoDbObjectId>& pieces);
    /// Takes the rows of the tables saved per fragment back into this table, each becoming fragment k + 1; with
    /// allManual every one's position becomes its fragment's offset. eInvalidInput without break data.
    Tarn::ErrorStatus joinFragmentTables(const std::vector<KoDbObjectId>& pieces, bool allManual);
    bool fragmentTablesAgree(const std::vector<KoDbObjectId>& pieces) const;
    /// False when the fragment tables no longer agree with the table, which then keeps no breaks.
    bool mergeFromOlderRelease(KoDbTableContent& copy, KoDbTableGeometry* geometry,
                               const std::vector<KoDbObjectId>& pieces);
    void eraseFragmentTables(const std::vector<KoDbObjectId>& pieces);
    void mergeCellsFromCopy(KoDbTableContent& copy, KoDbTableGeometry* geometry);
    /// A cell of several contents shown to the older program as one new anonymous block of what was drawn for it.
    Tarn::ErrorStatus showAsOneBlock(std::int32_t row, std::int32_t column, KoDbTableContent& copy);
    void eraseShownBlock(std::int32_t row, std::int32_t column, KoDbTableGeometry* geometry);
    bool restoreCellLayouts(const KoDbTableGeometry& geometry);
    /// Erases the copy and the geometry object that a read kept and lets go of their ids.
    void releaseKeptCopies();

    // The object.

    void attachToStub(KoDbStub* stub, bool newObject) override;
    Tarn::ErrorStatus ztxInFromVersion(std::int32_t version, std::int32_t maintenance) override;

    // Fields, in the order of the data model.

    std::unique_ptr<KoDbTableContent> mContent;
    std::uint16_t tableFlags = KoDbTable::kNewTable;
    KoGeVector3d mDirection = KoGeVector3d::kXAxis;
    std::unique_ptr<KoTableBreakData> breaks;
    std::vector<KoTableFragment> fragments;
    KoDbImpTableContent* mContentImp = nullptr;
    std::uint32_t stateFlags = 0;
    KoCellRange subSelection;
    KoCellRange drawnSubSelection;
    std::int32_t subSelectionFragment = -1;
    std::unique_ptr<KoDbMText> measurer;
    double indicatorWidth = 0.0;
    double indicatorHeight = 0.0;
    double indicatorContentHeight = 0.0;
    KoCell editCell;
    std::vector<KoDbObjectId> hiddenEntities;
    /// What an exchange read found of the table's style settings, waiting until the style can be opened.
    struct PendingChanges
    {
        KoDbObjectId tableStyle;
        bool titleSuppressed = false;
        bool headerSuppressed = false;
        bool flowGiven = false;
        std::int32_t flowDirection = 0;
        /// Per row type (data, title, header) the values read for it.
        std::unique_ptr<KoTableFormat> rowTypeFormats[3];
    };
    std::unique_ptr<PendingChanges> pending;
    mutable std::map<std::uint32_t, std::unique_ptr<KoString>> formatCache;
    mutable std::map<std::int32_t, std::unique_ptr<KoString>> rowTypeFormatCache;
    mutable std::map<std::uint32_t, std::unique_ptr<KoString>> textCache;
    KoTableEntityPool pool;
    /// Per MText that a generation into the drawing took from the pool, in order: the field it shows once it is in
    /// the block (null for none), and whether the field stays the table's.
    std::vector<std::pair<KoDbObjectId, bool>> blockTextFields;
    /// The MTexts of the block whose fields a generation took back while keeping their field dictionaries, so that
    /// a text shown with a field again keeps its own; those left without a field lose it when the block is written.
    std::vector<KoDbObjectId> textsKeepingFieldDictionaries;
    KoTableEntityPool overlayPool;
    KoGePoint3d lastGenerationPosition;
    /// The copy of the content and the table geometry id that a save made for older releases and a read took back;
    /// both null after every generation pass.
    KoDbObjectId olderReleaseCopyId;
    KoDbObjectId tableGeometryId;
};

/// The checksum of a text by which a read tells a cell that another program changed: every character's code times
/// its position, counted from 1; 0 for no text.
double tableTextChecksum(const char16_t* text);
/// The checksum of content 0's text (a value's or a field's), 0 for a block or an empty cell.
double tableCellChecksum(const KoDbTableContent& content, std::int32_t row, std::int32_t column);
bool sameTableChecksum(double a, double b);

/// The key of a cell in the format cache: the column's low 16 bits above the row's.
inline std::uint32_t tableCellKey(std::int32_t row, std::int32_t column)
{
    return (static_cast<std::uint32_t>(column) << 16) | (static_cast<std::uint32_t>(row) & 0xFFFFu);
}

/// The fill mode of the fill handle (20 at start-up), and the commands of its menu that choose it: 38914 to 38918
/// for the modes 20, 4, 24, 8 and 16; 0 for any other.
std::uint32_t kodbTableFillMode();
std::uint32_t fillModeToMenuCommand(std::uint32_t mode);
std::uint32_t menuCommandToFillMode(std::uint32_t command);
/// The colour of the row and column indicators from the user's current profile; false, leaving the colour, when
/// the profile holds none that reads.
bool kodbTableIndicatorColor(KoCmColor& color);
/// The message of a table grip's record (kinds 4 to 10; empty for the others), in the one text buffer of the tips
/// that the next call replaces; the break height of a fragment bottom while the table breaks. Null without a table
/// or a record.
const char16_t* kodbTableEditMessage(const KoDbTable* table, const KoTableGripRecord* record);
/// The right-click menu of the fill handle: the five commands in order, the current mode's checked, and
/// tableFillMenuItemSelected to run the one chosen; the table becomes the one whose menu is open.
/// eNotImplementedYet, with no menu, when the table does not open.
Tarn::ErrorStatus tableFillGripRtClk(KoDbGripData* grip, const KoDbObjectId& entityId,
                                     std::vector<KoDbGripMenuItem>& menu, KoDbGripMenuCommandFunc& command);
/// The command chosen from the fill handle's menu reaches the table whose menu is open; nothing when none is open
/// or the command is 0, and the menu stays open when that table does not open.
void tableFillMenuItemSelected(std::int32_t item);

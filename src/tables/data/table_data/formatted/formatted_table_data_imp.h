#pragma once

#include <kodb/tables/data/formatted_table_data.h>

#include "tables/data/table_data/linked/linked_table_data_imp.h"

#include <cstdint>
#include <vector>

/// The state of a KoDbFormattedTableData: the table format and the merged ranges, over formatted records.
class KoDbImpFormattedTableData : public KoDbImpLinkedTableData
{
public:
    /// The kinds of change record of this level; stored in undo records.
    enum RecordKind : std::int32_t {
        kRecordFormat = 1,
        kRecordGrid = 2,
    };

    explicit KoDbImpFormattedTableData(KoDbObject* owner);
    ~KoDbImpFormattedTableData() override;

    static KoDbImpFormattedTableData* of(const KoDbFormattedTableData* data)
    {
        return static_cast<KoDbImpFormattedTableData*>(data->imp());
    }

    std::unique_ptr<KoLinkedTableDataCell> createCell() const override;
    std::unique_ptr<KoLinkedTableDataRow> createRow() const override;
    std::unique_ptr<KoLinkedTableDataColumn> createColumn() const override;
    const KoCellContent& defaultContent() const override;

    KoFormattedTableDataCell* formattedCell(std::int32_t row, std::int32_t column) const
    {
        return static_cast<KoFormattedTableDataCell*>(cellAt(row, column));
    }
    /// The format that row and column select; null when the record does not exist.
    KoTableFormat* getFormat(std::int32_t row, std::int32_t column) const;
    /// The selected format, or the default one.
    const KoTableFormat& formatOrDefault(std::int32_t row, std::int32_t column) const;
    bool isFormatEditable(std::int32_t row, std::int32_t column) const;

    void updateFormatInheritance(std::int32_t row, std::int32_t column) override;
    /// Mask bit 1 the table, 2 the rows of the range, 4 its columns, 8 its cells.
    void refreshFormatInheritance(const KoCellRange& range, std::uint32_t kinds);
    void notifyCell(KoLinkedTableDataCell* cell, std::uint32_t flags) override;
    void notifyCellsChanged(std::int32_t row, std::int32_t column, std::uint32_t flags);

    void recordFormatUndo(std::int32_t row, std::int32_t column) const;
    void recordGridUndo(std::int32_t row, std::int32_t column, std::uint32_t types) const;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    // Content-level properties.

    /// The content's format when it overrides the property, else null.
    const KoContentFormat* overridingContentFormat(std::int32_t row, std::int32_t column, std::int32_t content,
                                                   std::uint32_t property) const;
    /// Writes a property on the cell's own format (content -1) or on a content's format.
    template <typename Value, typename Read, typename Store>
    Tarn::ErrorStatus setContentProperty(std::int32_t row, std::int32_t column, std::int32_t content,
                                         std::uint32_t property, const Value& value, Read read, Store store);
    Tarn::ErrorStatus getDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                  KoValue::DataType& dataType, KoValue::UnitType& unitType) const override;
    Tarn::ErrorStatus setDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                  const KoValue::DataType* dataType, const KoValue::UnitType* unitType,
                                  const char16_t* format) override;
    KoString dataFormat(std::int32_t row, std::int32_t column, std::int32_t index) const override;
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, std::int32_t index, const KoValue& value,
                               std::uint32_t option) override;
    KoString toolTip(std::int32_t row, std::int32_t column) const override;
    /// Clears the overrides of one content (-1: the cell format).
    Tarn::ErrorStatus clearContentOverrides(std::int32_t row, std::int32_t column, std::int32_t content);
    Tarn::ErrorStatus removeAllOverrides(std::int32_t row, std::int32_t column);
    /// Before a field goes into a content (flag 1): the field's single child field and the content agree on a
    /// format. eInvalidInput for the null id; the field's open status.
    Tarn::ErrorStatus syncFieldFormat(std::int32_t row, std::int32_t column, std::int32_t content,
                                      const KoDbObjectId& fieldId, std::uint32_t flags);
    /// The content takes the data type and format of its field (a field that does not open gives a string).
    Tarn::ErrorStatus dataTypeFromField(std::int32_t row, std::int32_t column, std::int32_t content);
    /// The content takes the data type, unit and format of its value.
    Tarn::ErrorStatus dataTypeFromValue(std::int32_t row, std::int32_t column, std::int32_t content);

    // Grid lines.

    /// The format across the edge, or null.
    KoTableFormat* getNeighbourFormat(std::int32_t row, std::int32_t column, std::uint32_t type) const;
    virtual const KoGridFormat& getGridFormat(std::int32_t row, std::int32_t column, std::uint32_t property,
                                              std::uint32_t type) const;
    const KoGridFormat& plainGridFormat(std::int32_t row, std::int32_t column, std::uint32_t property,
                                        std::uint32_t type) const;
    template <typename Store>
    Tarn::ErrorStatus setGrid(std::int32_t row, std::int32_t column, std::uint32_t types, bool share, Store store);
    Tarn::ErrorStatus getGridProperty(std::int32_t row, std::int32_t column, std::uint32_t type,
                                      KoGridProperty& property) const;
    Tarn::ErrorStatus setGridProperty(std::int32_t row, std::int32_t column, std::uint32_t types,
                                      const KoGridProperty& property);
    Tarn::ErrorStatus setGridProperty(const KoCellRange& range, std::uint32_t types, const KoGridProperty& property);
    Tarn::ErrorStatus getGridProperty(const KoCellRange& range, std::uint32_t types, KoGridProperty& property) const;
    void shareGridEdge(std::int32_t row, std::int32_t column, std::uint32_t types, bool create);
    /// Every cell of a row line (types 5) or column line (types 40), and the row or column format.
    void shareGridEdgesOfLine(std::int32_t index, std::uint32_t types);
    void unshareGridEdge(std::int32_t row, std::int32_t column, std::uint32_t types);
    void unshareGridEdgesOfLine(std::int32_t index, std::uint32_t type);
    void moveGridOwner(std::int32_t row, std::int32_t column, std::uint32_t types, bool towardsNeighbour);
    void moveGridOwnersOfLine(std::int32_t index, std::uint32_t type, bool towardsNeighbour);
    void removeGridFormats(std::int32_t row, std::int32_t column, std::uint32_t types);
    Tarn::ErrorStatus copyGridFormats(const KoCell& source, const KoCellRange& range, std::uint32_t type);
    /// Every cell, row and column shares its four outer edges, without making grid formats.
    void shareAllEdges();
    void unshareAllEdges();

    // Merged cells and structure.

    KoCellRange getMergeRange(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus merge(const KoCellRange& range);
    /// Gives the outer border of a merged block the edges of its cells at the anchor's sides.
    void unifyMergedBorders(const KoCellRange& range);
    /// Merges each merge-all column (after rows were added) or row (after columns) over the new cell at index.
    void restoreMergeAll(bool rowsAdded, std::int32_t index);
    /// Stores a cell record in place of the one at the address, which then inherits as its neighbours do.
    Tarn::ErrorStatus setCell(std::int32_t row, std::int32_t column, std::unique_ptr<KoLinkedTableDataCell> cell);
    Tarn::ErrorStatus unmerge(const KoCellRange& range);
    Tarn::ErrorStatus enableMergeAll(std::int32_t row, std::int32_t column, bool enable);
    Tarn::ErrorStatus setMergeAllCells(std::int32_t row, std::int32_t column, bool before, bool after);
    Tarn::ErrorStatus adjustMergedRanges(std::int32_t operation, std::int32_t kind, std::int32_t index,
                                         std::int32_t count);
    /// Appends the merged ranges that meet the range; how many.
    std::int32_t mergedRangesIn(const KoCellRange& range, std::vector<KoCellRange>& out) const;
    void deleteAllRows() override;
    std::int32_t insertRowStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataRow> row) override;
    std::int32_t insertColumnStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataColumn> column) override;
    Tarn::ErrorStatus deleteRowsStep(std::int32_t index, std::int32_t count) override;
    Tarn::ErrorStatus deleteColumnsStep(std::int32_t index, std::int32_t count) override;
    std::int32_t insertAndInherit(bool rows, std::int32_t index, std::int32_t inherit, std::int32_t count);
    Tarn::ErrorStatus setDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId, bool updateNow) override;

    // Copies.

    Tarn::ErrorStatus copyRange(const KoDbLinkedTableData* source, std::uint32_t option, const KoCellRange& sourceRange,
                                const KoCellRange& targetRange, KoCellRange* outRange) override;
    Tarn::ErrorStatus copyWhole(const KoDbLinkedTableData* source, std::uint32_t option) override;

    // Filing.

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer, bool replay);
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    /// After a read: shared edges and parents rebuilt.
    void afterRead();

    KoTableFormat tableFormat;
    std::vector<KoCellRange> mergedRanges;
};

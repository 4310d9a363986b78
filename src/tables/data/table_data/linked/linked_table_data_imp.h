#pragma once

#include <kodb/tables/data/linked_table_data.h>

#include "database/objects/object_imp.h"
#include "tables/data/table_data/table_records.h"

#include <cstdint>
#include <memory>
#include <vector>

class KoDbTableIterator;

/// The state of a KoDbLinkedData.
class KoDbImpLinkedData : public KoDbImpObject
{
public:
    explicit KoDbImpLinkedData(KoDbObject* owner) : KoDbImpObject(owner) {}
    ~KoDbImpLinkedData() override;

    static KoDbImpLinkedData* of(const KoDbLinkedData* data) { return static_cast<KoDbImpLinkedData*>(data->imp()); }

    virtual Tarn::ErrorStatus clear() { return Tarn::eOk; }
    virtual bool isEmpty() const { return true; }

    KoString name;
    KoString description;
};

/// The state of a KoDbLinkedTableData, and the operations that the formatted level and the table content extend.
class KoDbImpLinkedTableData : public KoDbImpLinkedData
{
public:
    /// Bits of the control flags.
    enum ControlFlag : std::int32_t {
        kFieldTranslationOff = 1,
        kChangeRecordsOff = 4,
    };
    /// Bits of the content flags.
    enum ContentFlag : std::int32_t {
        kHasFieldContent = 1,
        kHasDataLink = 2,
    };
    /// The kinds of change record of this level; stored in undo records.
    enum RecordCode : std::int32_t {
        kRecordCellContent = 1,
        kRecordCreateContent = 2,
        kRecordDeleteContent = 3,
        kRecordMoveContent = 4,
        kRecordColumnName = 9,
        kRecordToolTip = 10,
        kRecordCustomData = 11,
        kRecordNamedData = 12,
        kRecordControlFlags = 13,
        kRecordCellState = 14,
    };
    /// Change flags of cell notifications.
    enum ChangeFlag : std::uint32_t {
        kChangeContent = 1,
        kChangeFormat = 2,
        kChangeGrid = 4,
        kChangeLayout = 8,
    };

    explicit KoDbImpLinkedTableData(KoDbObject* owner) : KoDbImpLinkedData(owner) {}
    ~KoDbImpLinkedTableData() override;

    static KoDbImpLinkedTableData* of(const KoDbLinkedTableData* data)
    {
        return static_cast<KoDbImpLinkedTableData*>(data->imp());
    }

    // Records of this level's class.
    virtual std::unique_ptr<KoLinkedTableDataCell> createCell() const;
    virtual std::unique_ptr<KoLinkedTableDataRow> createRow() const;
    virtual std::unique_ptr<KoLinkedTableDataColumn> createColumn() const;
    /// A new row with one new cell per column.
    std::unique_ptr<KoLinkedTableDataRow> newRowWithCells() const;

    std::int32_t numRows() const { return static_cast<std::int32_t>(rows.size()); }
    std::int32_t numColumns() const { return static_cast<std::int32_t>(columns.size()); }
    bool cellExists(std::int32_t row, std::int32_t column) const
    {
        return row >= 0 && column >= 0 && row < numRows() && column < numColumns();
    }
    KoLinkedTableDataRow* rowAt(std::int32_t row) const
    {
        return row >= 0 && row < numRows() ? rows[static_cast<std::size_t>(row)].get() : nullptr;
    }
    KoLinkedTableDataColumn* columnAt(std::int32_t column) const
    {
        return column >= 0 && column < numColumns() ? columns[static_cast<std::size_t>(column)].get() : nullptr;
    }
    KoLinkedTableDataCell* cellAt(std::int32_t row, std::int32_t column) const
    {
        const KoLinkedTableDataRow* record = cellExists(row, column) ? rowAt(row) : nullptr;
        return record ? record->cellAt(column) : nullptr;
    }
    /// The content for reading: a cell without contents answers content 0 with a shared empty content.
    const KoCellContent* readContent(std::int32_t row, std::int32_t column, std::int32_t index) const;
    /// The content for writing: a cell without contents first gets one. Null for a missing cell or index.
    KoCellContent* writeContent(std::int32_t row, std::int32_t column, std::int32_t index);
    virtual const KoCellContent& defaultContent() const;

    // Writing and change records.

    /// Opens the object for write: in a database with a whole undo copy (autoUndo) or for partial records.
    void prepareForWrite(bool wholeCopy = false) const;
    /// The filer that change records go to now, null when none are written. With force the whole object is
    /// recorded instead and the filer is not to be written.
    virtual KoDbZsfFiler* changeRecordFiler(bool force) const;
    /// Starts a change record of the class with the kind; null when nothing is recorded.
    KoDbZsfFiler* startRecord(KoRxClass* recordClass, std::int32_t kind) const;
    bool recordsSuppressed() const { return (controlFlags & kChangeRecordsOff) != 0; }
    /// Runs a change with change records off, as replays and the linking of ranges do.
    template <typename Change>
    auto withoutRecords(Change change)
    {
        const std::int32_t before = controlFlags;
        controlFlags |= kChangeRecordsOff;
        struct Restore
        {
            KoDbImpLinkedTableData* data;
            std::int32_t flags;
            ~Restore() { data->controlFlags = flags; }
        } restore{this, before};
        return change();
    }
    void recordCell(std::int32_t code, std::int32_t row, std::int32_t column) const;
    void recordCellText(std::int32_t code, std::int32_t row, std::int32_t column, const KoString& text) const;
    void recordCellInt(std::int32_t code, std::int32_t row, std::int32_t column, std::int32_t value) const;
    void recordNamedData(std::int32_t row, std::int32_t column) const;
    void recordControlFlags() const;
    virtual Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass);

    // Notifications and flags.

    /// Tells a cell of a change: a content change of a linked cell marks it modified.
    virtual void notifyCell(KoLinkedTableDataCell* cell, std::uint32_t flags);
    void notifyCell(std::int32_t row, std::int32_t column, std::uint32_t flags);
    void notifyAllCells(std::uint32_t flags);
    void notifyRange(const KoCellRange& range, std::uint32_t flags);
    void recomputeFieldFlag();
    void recomputeLinkFlag();
    void recomputeContentFlags()
    {
        recomputeFieldFlag();
        recomputeLinkFlag();
    }

    // Structure. The steps insert or delete one kind of record and are what the levels above extend.

    std::int32_t insertRecords(bool rowRecords, std::int32_t index, std::int32_t count, bool forced);
    std::int32_t insertRows(std::int32_t index, std::int32_t count, bool forced);
    std::int32_t insertColumns(std::int32_t index, std::int32_t count, bool forced);
    Tarn::ErrorStatus deleteRecords(bool rowRecords, std::int32_t index, std::int32_t count, bool forced);
    Tarn::ErrorStatus deleteRows(std::int32_t index, std::int32_t count, bool forced);
    Tarn::ErrorStatus deleteColumns(std::int32_t index, std::int32_t count, bool forced);
    virtual std::int32_t insertRowStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataRow> row);
    virtual std::int32_t insertColumnStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataColumn> column);
    virtual Tarn::ErrorStatus deleteRowsStep(std::int32_t index, std::int32_t count);
    virtual Tarn::ErrorStatus deleteColumnsStep(std::int32_t index, std::int32_t count);
    void deleteAllRecords();
    /// Deletes every row with what hangs on the rows (the formatted level adds its merged ranges).
    virtual void deleteAllRows();
    Tarn::ErrorStatus clear() override;
    bool isEmpty() const override { return rows.empty(); }
    /// After a record was made or replaced: the formatted level rebuilds the parents of its format.
    virtual void updateFormatInheritance(std::int32_t row, std::int32_t column);

    // Contents and values.

    Tarn::ErrorStatus deleteContentAt(std::int32_t row, std::int32_t column, std::int32_t index, bool record);
    Tarn::ErrorStatus clearCellContents(std::int32_t row, std::int32_t column, bool keepFirst);
    virtual Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, std::int32_t index, const KoValue& value,
                                       std::uint32_t option);
    virtual Tarn::ErrorStatus getDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                          KoValue::DataType& dataType, KoValue::UnitType& unitType) const;
    virtual Tarn::ErrorStatus setDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                          const KoValue::DataType* dataType, const KoValue::UnitType* unitType,
                                          const char16_t* format);
    virtual KoString dataFormat(std::int32_t row, std::int32_t column, std::int32_t index) const;
    virtual KoString toolTip(std::int32_t row, std::int32_t column) const;
    /// Sets a formula's or a text's field code on the content's field or a new one. eNotApplicable when the code
    /// holds no field, so that the text is stored as a value.
    Tarn::ErrorStatus placeFieldCode(std::int32_t row, std::int32_t column, std::int32_t index, const KoString& code,
                                     const char16_t* formulaText);
    /// The tool tip of a linked cell with its data link's state; empty for another cell.
    KoString linkedToolTip(std::int32_t row, std::int32_t column) const;
    /// Stores a field (by id in a database, else the object) in a content; flag bit 1 follows.
    Tarn::ErrorStatus setFieldHolder(std::int32_t row, std::int32_t column, std::int32_t index,
                                     const KoDbObjectId& fieldId, KoDbField* field);
    /// The table data's id for data links and formulas: a content held by a table answers the table's.
    virtual KoDbObjectId targetId() const { return publicObject()->objectId(); }
    /// The database of the object's id, else the host's working database.
    KoDbDatabase* tableDatabase() const;
    /// Gives the contents of the range the table data's database; eIsWriteProtected at a locked cell.
    Tarn::ErrorStatus contentsGetDatabase(const KoCellRange& range);

    // Formula references and evaluation.

    enum ReferenceChange : std::int32_t {
        kReferencesInserted = 1,
        kReferencesDeleted = 2,
        kReferencesCopied = 4,
    };
    Tarn::ErrorStatus updateReferences(ReferenceChange kind, const KoCellRange& range, const KoCell* copiedTo);
    Tarn::ErrorStatus evaluateFormulas(const KoCellRange* range);

    // Data links.

    KoCell anchorOf(std::int32_t row, std::int32_t column) const;
    KoCellRange linkRangeOf(const KoCell& anchor) const;
    /// The distinct linked ranges of the table with their anchors.
    void linkedRanges(std::vector<KoCellRange>& ranges, std::vector<KoCell>* anchors = nullptr) const;
    bool canInsert(std::int32_t index, bool row) const;
    bool canDelete(std::int32_t index, std::int32_t count, bool row) const;
    /// The bounding range of the linked ranges that the deletion cuts, or the invalid range.
    KoCellRange cutLinkedRanges(const KoCellRange& deleted) const;
    /// The checks of a link before anything changes; anchor receives the range's top-left cell.
    Tarn::ErrorStatus checkDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId, KoCell& anchor) const;
    virtual Tarn::ErrorStatus setDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId, bool updateNow);
    /// Called by a data link for this target: transfers every range of this table data that names the link.
    Tarn::ErrorStatus updateFromDataLink(KoDbDataLink* link, std::int32_t direction, std::uint32_t option);
    Tarn::ErrorStatus transfer(const KoCell& anchor, KoDbDataLink& link, std::int32_t direction, std::uint32_t option);
    Tarn::ErrorStatus removeDataLink(std::int32_t row, std::int32_t column);
    Tarn::ErrorStatus updateDataLink(std::int32_t row, std::int32_t column, std::int32_t direction,
                                     std::uint32_t option);
    /// The same two updates for a cell given as one address: with the data link the transfer of its range, without
    /// it the update through the cell's own link.
    Tarn::ErrorStatus updateDataLinkAt(const KoCell& cell, KoDbDataLink& link, std::int32_t direction,
                                       std::uint32_t option)
    {
        return transfer(cell, link, direction, option);
    }
    Tarn::ErrorStatus updateDataLinkAt(const KoCell& cell, std::int32_t direction, std::uint32_t option)
    {
        return updateDataLink(cell.row, cell.column, direction, option);
    }
    /// Registers (or unregisters) the table data as a target of every data link of its anchors.
    Tarn::ErrorStatus registerWithDataLinks(bool add) const;

    // Copies.

    virtual Tarn::ErrorStatus copyRange(const KoDbLinkedTableData* source, std::uint32_t option,
                                        const KoCellRange& sourceRange, const KoCellRange& targetRange,
                                        KoCellRange* outRange);
    virtual Tarn::ErrorStatus copyWhole(const KoDbLinkedTableData* source, std::uint32_t option);
    /// eInvalidInput when copyRange would refuse these ranges and this option; it changes nothing.
    Tarn::ErrorStatus checkCopyRanges(const KoDbLinkedTableData* source, std::uint32_t option,
                                      const KoCellRange& sourceRange, const KoCellRange& targetRange) const;
    /// Makes the table around the old range hold the new one (same top-left corner).
    Tarn::ErrorStatus resizeTarget(const KoCellRange& oldRange, const KoCellRange& newRange);
    /// The cell-to-cell copy that range copies use.
    virtual Tarn::ErrorStatus copyCell(KoLinkedTableDataCell* target, const KoLinkedTableDataCell* source,
                                       std::uint32_t option);
    Tarn::ErrorStatus inheritRowOrColumn(const KoCell& source, const KoCellRange& target);

    // Filing.

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    std::vector<std::unique_ptr<KoLinkedTableDataRow>> rows;
    std::vector<std::unique_ptr<KoLinkedTableDataColumn>> columns;
    std::int32_t customData = 0;
    KoDbCustomDataMap namedData;
    std::int32_t controlFlags = 0;
    std::int32_t contentFlags = 0;
};

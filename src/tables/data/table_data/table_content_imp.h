#pragma once

#include <kodb/tables/data/table_content.h>
#include <kodb/tables/data/table_template.h>

#include "tables/data/table_data/formatted/formatted_table_data_imp.h"

#include <cstdint>

class KoDbTableStyle;
class KoCellStyle;

/// The state of a KoDbTableContent: its table style, and how it is held by a table outside the database.
class KoDbImpTableContent : public KoDbImpFormattedTableData
{
public:
    /// The kinds of change record of this level; stored in undo records.
    enum RecordKind : std::int32_t {
        kRecordRowHeight = 1,
        kRecordColumnWidth = 2,
        kRecordCellStyle = 3,
    };
    /// The fixed cell style ids.
    enum StyleId : std::uint32_t {
        kNoStyle = 0,
        kTitleStyle = 1,
        kHeaderStyle = 2,
        kDataStyle = 3,
        kTableStyle = 4,
    };

    explicit KoDbImpTableContent(KoDbObject* owner) : KoDbImpFormattedTableData(owner) {}
    ~KoDbImpTableContent() override;

    static KoDbImpTableContent* of(const KoDbTableContent* content)
    {
        return static_cast<KoDbImpTableContent*>(content->imp());
    }

    std::unique_ptr<KoLinkedTableDataCell> createCell() const override;
    std::unique_ptr<KoLinkedTableDataRow> createRow() const override;
    std::unique_ptr<KoLinkedTableDataColumn> createColumn() const override;
    KoTableRow* tableRow(std::int32_t row) const { return static_cast<KoTableRow*>(rowAt(row)); }
    KoTableColumn* tableColumn(std::int32_t column) const { return static_cast<KoTableColumn*>(columnAt(column)); }
    KoTableCell* tableCell(std::int32_t row, std::int32_t column) const
    {
        return static_cast<KoTableCell*>(cellAt(row, column));
    }

    KoDbObjectId contentId() const;
    KoDbObjectId targetId() const override { return contentId(); }
    KoDbZsfFiler* changeRecordFiler(bool force) const override;
    KoDbZsfFiler* holdingTableChangeFiler(bool force) const;
    /// Records the whole content (or the table that holds it) before a change that is not recorded in steps.
    void prepareWholeChange() const;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    Tarn::ErrorStatus setRowHeight(std::int32_t row, double height, bool notifyContent);
    Tarn::ErrorStatus setColumnWidth(std::int32_t column, double width, bool notifyContent);
    // The table inserts rows and columns of given sizes and spreads a new total over them.
    std::int32_t insertRowsWithHeight(std::int32_t index, std::int32_t count, double height);
    std::int32_t insertColumnsWithWidth(std::int32_t index, std::int32_t count, double width);
    Tarn::ErrorStatus scaleRowsToHeight(double total);
    Tarn::ErrorStatus scaleColumnsToWidth(double total);
    std::int32_t insertRowStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataRow> row) override;
    std::int32_t insertColumnStep(std::int32_t index, std::unique_ptr<KoLinkedTableDataColumn> column) override;
    Tarn::ErrorStatus deleteRowsStep(std::int32_t index, std::int32_t count) override;
    Tarn::ErrorStatus deleteColumnsStep(std::int32_t index, std::int32_t count) override;
    /// Tells the cells of the address (a row, column or the table expanded) and the merged ranges that meet it.
    void markChanged(std::int32_t row, std::int32_t column, std::uint32_t flags, bool mergedToo);
    void markTableChanged(std::uint32_t flags);

    // Cell styles.

    std::uint32_t cellStyleIdAt(std::int32_t row, std::int32_t column, bool inherit, std::int32_t* level) const;
    /// The table style's cell style of the own id of the address; null when there is none.
    const KoCellStyle* tableStyleCellStyle(std::int32_t row, std::int32_t column) const;
    std::int32_t cellClassAt(std::int32_t row, std::int32_t column) const;
    void updateFormatInheritance(std::int32_t row, std::int32_t column) override;
    void refreshAllInheritance();
    Tarn::ErrorStatus setCellStyle(std::int32_t row, std::int32_t column, const char16_t* name);
    Tarn::ErrorStatus setCellStyleId(std::int32_t row, std::int32_t column, std::uint32_t id, bool clearOverrides,
                                     bool keepMergeAll);
    Tarn::ErrorStatus setTableStyleId(const KoDbObjectId& id, std::uint32_t options);
    Tarn::ErrorStatus setTableStyle(KoDbTableStyle* style, std::uint32_t options);
    void remapCellStyles(std::uint32_t options, KoDbTableStyle* newStyle, const KoDbObjectId& oldStyleId);
    bool isTitleSuppressed() const;
    bool isHeaderSuppressed() const;
    Tarn::ErrorStatus suppressTitleRow(bool suppress);
    Tarn::ErrorStatus suppressHeaderRow(bool suppress);
    const KoGridFormat& getGridFormat(std::int32_t row, std::int32_t column, std::uint32_t property,
                                      std::uint32_t type) const override;
    const KoGridFormat& getStyledGridFormat(std::int32_t row, std::int32_t column, std::uint32_t property,
                                            std::uint32_t type, bool followNeighbour) const;

    // Fields.

    std::int32_t collectCellFields(const KoCellRange& range, std::vector<KoDbObjectId>& ids,
                                   const char16_t* evaluatorId, std::vector<KoCell>* cells) const;
    std::int32_t collectTableFields(std::vector<KoDbObjectId>& ids, const char16_t* evaluatorId,
                                    std::vector<KoCell>* cells) const;
    static constexpr std::uint32_t defaultCellStyleId() { return kDataStyle; }
    Tarn::ErrorStatus tagFieldsWithOwnerTable(const std::vector<KoDbObjectId>& ids, const KoValue* value) const;

    // Copies and filing.

    Tarn::ErrorStatus copyRange(const KoDbLinkedTableData* source, std::uint32_t option, const KoCellRange& sourceRange,
                                const KoCellRange& targetRange, KoCellRange* outRange) override;
    Tarn::ErrorStatus copyWhole(const KoDbLinkedTableData* source, std::uint32_t option) override;
    void notifyAllAfterRead();

    /// Hands the table style to use: the one at hand while the content moves to it, else opened for read (null
    /// when it does not open).
    template <typename Use>
    auto useTableStyle(Use use) const;

    KoDbObjectId tableStyleId;
    /// The style that a move to it holds open, so that the content's look-ups need not open it again.
    const KoDbTableStyle* styleInHand = nullptr;
    KoDbObjectId substituteId;
    KoDbTable* holdingTable = nullptr;
    KoArray<KoCellRange> rangesToMark;
};

/// The state of a KoDbTableTemplate: a table content and nothing more.
class KoDbImpTableTemplate : public KoDbImpTableContent
{
public:
    explicit KoDbImpTableTemplate(KoDbObject* owner) : KoDbImpTableContent(owner) {}
    ~KoDbImpTableTemplate() override;
};

/// The table that holds a content in memory answers the filer for the content's change records, null when
/// nothing is recorded now; it writes the head that hands the record to its content first. With force it opens
/// itself for write with a whole undo copy and answers a filer that is not to be written.
KoDbZsfFiler* kodbHoldingTableChangeFiler(KoDbTable* table, bool force);

#pragma once

#include <kodb/tables/data/formatted_table_data.h>

#include <cstdint>

class KoDbTable;
class KoDbImpTableContent;
class KoDbObjectIdArray;

/// Formatted table data with what a drawn table needs beyond formats: a table style, a cell style for each cell,
/// row and column, row heights and column widths. A table entity keeps its grid in one of these outside the
/// database: the content then reports the table's id as its own and records its changes in the table's undo.
class KODB_API KoDbTableContent : public KoDbFormattedTableData
{
    KORX_DECLARE_MEMBERS(KoDbTableContent);

public:
    KoDbTableContent();
    ~KoDbTableContent() override;

    KoDbObjectId tableStyleId() const;
    /// Moves the content to another table style, taking the cell styles that it uses into the new one.
    Tarn::ErrorStatus setTableStyleId(const KoDbObjectId& tableStyleId);
    /// The name of the own cell style of the cell, row, column or (both -1) the table; empty when it has none.
    KoString cellStyle(std::int32_t row, std::int32_t column) const;
    /// An empty name removes the own style (a row falls back to the data style). eNotApplicable without a table
    /// style, eKeyNotFound for a name that the style lacks (case is ignored), eIsWriteProtected for a locked cell.
    Tarn::ErrorStatus setCellStyle(std::int32_t row, std::int32_t column, const char16_t* name);
    /// The own cell style id (inherit: else the column's, then the row's); level receives 8 cell, 4 column, 2 row,
    /// 1 table, 0 none. The table always has 4.
    std::uint32_t cellStyleIdAt(std::int32_t row, std::int32_t column, bool inherit,
                                std::int32_t* level = nullptr) const;
    /// Whether a cell, a row or a column has the cell style of the id as its own.
    bool isCellStyleInUse(std::uint32_t cellStyleId) const;
    /// The class of the cell style that applies: 1 label, 2 data, 0 none.
    std::int32_t cellClassAt(std::int32_t row, std::int32_t column) const;
    /// 0.0 for a missing row.
    double rowHeight(std::int32_t row) const;
    /// eInvalidInput for a missing row or a height of 0; negative heights are kept.
    Tarn::ErrorStatus setRowHeight(std::int32_t row, double height);
    double columnWidth(std::int32_t column) const;
    Tarn::ErrorStatus setColumnWidth(std::int32_t column, double width);
    bool isTitleSuppressed() const;
    bool isHeaderSuppressed() const;
    /// eNotApplicable for a content without rows.
    Tarn::ErrorStatus suppressTitleRow(bool suppress);
    Tarn::ErrorStatus suppressHeaderRow(bool suppress);

    /// The content's own id, or outside a database the id of the table that holds it.
    KoDbObjectId contentId() const;
    /// Set by the table that holds the content in memory; not owned, not filed.
    void setHoldingTable(KoDbTable* table, const KoDbObjectId& tableId);
    KoDbTable* holdingTable() const;
    /// The ranges that the table's edit overlay frames (the cells that a formula being edited refers to, say), as
    /// the host marks them. Kept in memory only: neither filed, copied nor undone.
    const KoArray<KoCellRange>& rangesToMark() const;
    void setRangesToMark(const KoArray<KoCellRange>& ranges);

    using KoDbFormattedTableData::copyFrom;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbTableContent(KoDbImpTableContent* imp);
};

/// With set, every field of the list that opens for write learns the content as its owner table (the data entry
/// "_OwnerTablePtr", on its child fields too); without, the entry goes. Fields that do not open are passed over.
/// eInvalidInput for a null content.
KODB_API Tarn::ErrorStatus kodbSetOwnerTableOfFields(KoDbTableContent* content, const KoDbObjectIdArray& fields,
                                                     bool set);
/// The same for an array of field ids.
KODB_API Tarn::ErrorStatus kodbSetOwnerTableOfFieldIds(KoDbTableContent* content, const KoArray<KoDbObjectId>& ids,
                                                       bool set);
/// The same for the expression fields in the cells of the range; eOk when there are none.
KODB_API Tarn::ErrorStatus kodbSetOwnerTableOfExpressionFields(KoDbTableContent* content, const KoCellRange& range,
                                                               bool set);

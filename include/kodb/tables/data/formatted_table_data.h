#pragma once

#include <kodb/tables/data/linked_table_data.h>
#include <kodb/tables/styles/table_format.h>

#include <cstdint>

class KoDbImpFormattedTableData;

/// Linked table data with formats: every row, column and cell and the table as a whole carry a table format,
/// every content may carry a content format of its own, neighbouring cells share the grid format of their common
/// edge, and rectangles of cells can be merged.
///
/// Row and column select the format: both 0 or more the cell's, a negative column the row's, a negative row the
/// column's, both negative the table's. The forms without a content index work on that format itself (content
/// -1); a content index 0 or more addresses one content of a cell. Getters of a missing record read the default
/// format. Setters answer eInvalidInput for a missing record and eIsWriteProtected for a cell whose format is
/// locked (state bits 16 or 32).
class KODB_API KoDbFormattedTableData : public KoDbLinkedTableData
{
    KORX_DECLARE_MEMBERS(KoDbFormattedTableData);

public:
    KoDbFormattedTableData();
    ~KoDbFormattedTableData() override;

    using KoDbLinkedTableData::dataFormat;
    using KoDbLinkedTableData::getDataType;
    using KoDbLinkedTableData::setDataFormat;
    using KoDbLinkedTableData::setDataType;
    using KoDbLinkedTableData::setFieldId;

    /// The cell's format (content -1).
    Tarn::ErrorStatus getDataType(std::int32_t row, std::int32_t column, KoValue::DataType& dataType,
                                  KoValue::UnitType& unitType) const;
    Tarn::ErrorStatus setDataType(std::int32_t row, std::int32_t column, KoValue::DataType dataType,
                                  KoValue::UnitType unitType);
    KoString dataFormat(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setDataFormat(std::int32_t row, std::int32_t column, const char16_t* format);

    double rotation(std::int32_t row, std::int32_t column) const;
    double rotation(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setRotation(std::int32_t row, std::int32_t column, double rotation);
    Tarn::ErrorStatus setRotation(std::int32_t row, std::int32_t column, std::int32_t content, double rotation);
    double scale(std::int32_t row, std::int32_t column) const;
    double scale(std::int32_t row, std::int32_t column, std::int32_t content) const;
    /// eInvalidInput for 0.
    Tarn::ErrorStatus setScale(std::int32_t row, std::int32_t column, double scale);
    Tarn::ErrorStatus setScale(std::int32_t row, std::int32_t column, std::int32_t content, double scale);
    bool isAutoScale(std::int32_t row, std::int32_t column) const;
    bool isAutoScale(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setAutoScale(std::int32_t row, std::int32_t column, bool autoScale);
    Tarn::ErrorStatus setAutoScale(std::int32_t row, std::int32_t column, std::int32_t content, bool autoScale);
    double textHeight(std::int32_t row, std::int32_t column) const;
    double textHeight(std::int32_t row, std::int32_t column, std::int32_t content) const;
    /// eInvalidInput for a height that is not above 0.
    Tarn::ErrorStatus setTextHeight(std::int32_t row, std::int32_t column, double height);
    Tarn::ErrorStatus setTextHeight(std::int32_t row, std::int32_t column, std::int32_t content, double height);
    KoCmColor contentColor(std::int32_t row, std::int32_t column) const;
    KoCmColor contentColor(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setContentColor(std::int32_t row, std::int32_t column, const KoCmColor& color);
    Tarn::ErrorStatus setContentColor(std::int32_t row, std::int32_t column, std::int32_t content,
                                      const KoCmColor& color);
    KoDbObjectId textStyle(std::int32_t row, std::int32_t column) const;
    KoDbObjectId textStyle(std::int32_t row, std::int32_t column, std::int32_t content) const;
    /// eInvalidInput for the null id.
    Tarn::ErrorStatus setTextStyle(std::int32_t row, std::int32_t column, const KoDbObjectId& textStyle);
    Tarn::ErrorStatus setTextStyle(std::int32_t row, std::int32_t column, std::int32_t content,
                                   const KoDbObjectId& textStyle);
    KoDb::CellAlignment alignment(std::int32_t row, std::int32_t column) const;
    /// Also on a cell whose format is locked: alignment follows the contents, not the look.
    Tarn::ErrorStatus setAlignment(std::int32_t row, std::int32_t column, KoDb::CellAlignment alignment);
    KoCmColor backgroundColor(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setBackgroundColor(std::int32_t row, std::int32_t column, const KoCmColor& color);
    /// Every cell of the range; eOk.
    Tarn::ErrorStatus setBackgroundColor(const KoCellRange& range, const KoCmColor& color);
    KoDb::CellContentLayout contentLayout(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setContentLayout(std::int32_t row, std::int32_t column, KoDb::CellContentLayout layout);
    KoDb::FlowDirection flowDirection() const;
    Tarn::ErrorStatus setFlowDirection(KoDb::FlowDirection direction);
    /// One margin.
    double margin(std::int32_t row, std::int32_t column, KoDb::CellMargin margin) const;
    /// Every margin of the mask.
    Tarn::ErrorStatus setMargin(std::int32_t row, std::int32_t column, std::uint32_t margins, double value);
    bool isMergeAllEnabled(std::int32_t row, std::int32_t column) const;
    /// Keeps a row or column merged across the whole table while set.
    Tarn::ErrorStatus enableMergeAll(std::int32_t row, std::int32_t column, bool enable);
    /// The override mask of a content (or, with -1, of the cell format and its content level).
    std::uint32_t getOverride(std::int32_t row, std::int32_t column, std::int32_t content) const;
    Tarn::ErrorStatus setOverride(std::int32_t row, std::int32_t column, std::int32_t content, std::uint32_t mask);
    /// The grid properties that the format overrides on one grid line type.
    std::uint32_t getOverride(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setOverride(std::int32_t row, std::int32_t column, KoDb::GridLineType type, std::uint32_t mask);
    Tarn::ErrorStatus removeAllOverrides(std::int32_t row, std::int32_t column);
    /// True for rows, columns and the table; for a cell, false when it is missing or its format is locked.
    bool isFormatEditable(std::int32_t row, std::int32_t column) const;
    /// With kInheritCellFormat the content takes the field's data type and format.
    Tarn::ErrorStatus setFieldId(std::int32_t row, std::int32_t column, std::int32_t content,
                                 const KoDbObjectId& fieldId, KoDb::CellOption option);

    // Grid lines. Getters take one grid line type, setters a mask of them. Neighbouring cells share the grid format
    // of their common edge: setting the bottom of one cell sets the top of the cell below.

    std::int32_t gridLineStyle(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridLineStyle(std::int32_t row, std::int32_t column, std::uint32_t types, std::int32_t style);
    std::int32_t gridLineWeight(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridLineWeight(std::int32_t row, std::int32_t column, std::uint32_t types,
                                        std::int32_t weight);
    KoDbObjectId gridLinetype(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridLinetype(std::int32_t row, std::int32_t column, std::uint32_t types,
                                      const KoDbObjectId& linetype);
    KoCmColor gridColor(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridColor(std::int32_t row, std::int32_t column, std::uint32_t types, const KoCmColor& color);
    /// 0 visible, 1 invisible.
    std::int32_t gridVisibility(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridVisibility(std::int32_t row, std::int32_t column, std::uint32_t types,
                                        std::int32_t visibility);
    double gridDoubleLineSpacing(std::int32_t row, std::int32_t column, KoDb::GridLineType type) const;
    Tarn::ErrorStatus setGridDoubleLineSpacing(std::int32_t row, std::int32_t column, std::uint32_t types,
                                               double spacing);
    /// Fills the properties of the record's mask (all for 0); eOk.
    Tarn::ErrorStatus getGridProperty(std::int32_t row, std::int32_t column, KoDb::GridLineType type,
                                      KoGridProperty& property) const;
    Tarn::ErrorStatus setGridProperty(std::int32_t row, std::int32_t column, std::uint32_t types,
                                      const KoGridProperty& property);
    /// Sets the outer lines of the mask on the range's edges and the inside lines between its cells.
    Tarn::ErrorStatus setGridProperty(const KoCellRange& range, std::uint32_t types, const KoGridProperty& property);
    /// The properties on which every cell of the range agrees for the grid line types of the mask; the record's
    /// mask loses the others. eInvalidInput for a range without cells or a mask without line types.
    Tarn::ErrorStatus getGridProperty(const KoCellRange& range, std::uint32_t types, KoGridProperty& property) const;

    // Merged cells.

    /// eInvalidInput for a range outside the table or one that overlaps a merged range in part, eIsWriteProtected
    /// for a range with locked contents. The cells other than the top-left one lose their contents.
    Tarn::ErrorStatus merge(const KoCellRange& range);
    /// Unmerges every merged range that overlaps the range; eIsWriteProtected when its top-left cell is missing or
    /// locked.
    Tarn::ErrorStatus unmerge(const KoCellRange& range);
    bool isMerged(std::int32_t row, std::int32_t column) const;
    /// The merged range that holds the cell, or the invalid range.
    KoCellRange getMergeRange(std::int32_t row, std::int32_t column) const;
    /// Inserts count rows at the index that take the formats, merges and contents of the row inherit; the index of
    /// the first new row, or a negative result.
    std::int32_t insertRowAndInherit(std::int32_t index, std::int32_t inherit, std::int32_t count);
    std::int32_t insertColumnAndInherit(std::int32_t index, std::int32_t inherit, std::int32_t count);

    using KoDbLinkedTableData::copyFrom;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbFormattedTableData(KoDbImpFormattedTableData* imp);
};

#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/database/objects/object.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/export.h>
#include <kodb/tables/data/cell_range.h>
#include <kodb/tables/data/data_link.h>

#include <cstdint>

class KoDbDataLink;
class KoDbLinkedTableData;
class KoDbField;
class KoDbObjectIdArray;
class KoDbTableIterator;
class KoDbImpLinkedData;
class KoDbImpLinkedTableData;

/// What a structure change or a copy of table data tells the formula fields of its cells, so that their evaluator
/// can move their cell references. It stands under the data key "KoFdUpdateTableCellRefContext" of the translation
/// that the table data runs over each formula field.
struct KoFdUpdateTableCellRefContext
{
    enum Kind : std::int32_t {
        kInserted = 1,
        kDeleted = 2,
        kCopied = 4,
    };
    /// The table data's id; null when it has none, and then table names the object.
    KoDbObjectId tableId;
    const KoDbLinkedTableData* table = nullptr;
    Kind kind = kInserted;
    /// The rows or columns inserted or deleted, or the cell copied.
    KoCellRange range;
    /// Where a copied cell went; (0, 0) otherwise.
    std::int32_t copiedToRow = 0;
    std::int32_t copiedToColumn = 0;
    bool singleCellCopy = false;
};

/// The base of all table data: an object with a name and a description.
class KODB_API KoDbLinkedData : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbLinkedData);

public:
    KoDbLinkedData();
    ~KoDbLinkedData() override;

    /// The name, owned by the object; empty by default.
    const char16_t* name() const;
    /// eInvalidInput for a null name.
    Tarn::ErrorStatus setName(const char16_t* name);
    const char16_t* description() const;
    /// A null text stores the empty description.
    Tarn::ErrorStatus setDescription(const char16_t* description);
    /// Deletes every row and column; the name, description and custom data stay.
    virtual Tarn::ErrorStatus clear();
    /// True when there are no rows.
    virtual bool isEmpty() const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    /// For derived classes that make their own implementation object.
    explicit KoDbLinkedData(KoDbImpLinkedData* imp);
};

/// A grid of rows and columns whose cells hold contents (values, fields and blocks), tool tips, custom data, a
/// state word and links to data links. Row and column addresses follow one rule: both 0 or more is a cell, a
/// negative column a row, a negative row a column, both negative the table as a whole.
///
/// Getters never fail: a missing cell reads as empty (0, the empty text, the null id). Setters answer eInvalidInput
/// for a missing record and eIsWriteProtected for a cell whose contents are locked (state bits 1 or 2). The forms
/// without a content index address content 0.
///
/// Every change first opens the object for write; in a database it is recorded for undo, outside one the table
/// that holds the data records it.
class KODB_API KoDbLinkedTableData : public KoDbLinkedData
{
    KORX_DECLARE_MEMBERS(KoDbLinkedTableData);

public:
    KoDbLinkedTableData();
    ~KoDbLinkedTableData() override;

    // Structure.

    std::int32_t numRows() const;
    std::int32_t numColumns() const;
    /// A negative count leaves that dimension alone; 0 deletes all rows (for columns: all rows and columns).
    /// eInvalidInput when both are negative.
    Tarn::ErrorStatus setSize(std::int32_t rows, std::int32_t columns);
    /// Inserts count new rows before the index (a negative index appends). The index of the first new row, or -1
    /// for a count below 1 or an insertion that would split a linked range.
    std::int32_t insertRow(std::int32_t index, std::int32_t count);
    std::int32_t insertColumn(std::int32_t index, std::int32_t count);
    std::int32_t appendRow(std::int32_t count);
    std::int32_t appendColumn(std::int32_t count);
    /// A negative count deletes all rows. eInvalidInput for an index outside the table, eIsWriteProtected for a
    /// deletion that would cut a linked range.
    Tarn::ErrorStatus deleteRow(std::int32_t index, std::int32_t count);
    /// A negative count deletes all rows and columns.
    Tarn::ErrorStatus deleteColumn(std::int32_t index, std::int32_t count);
    /// Whether inserting before the index keeps every linked range whole.
    bool canInsert(std::int32_t index, bool row) const;
    /// Whether deleting count rows (columns) from the index cuts no linked range.
    bool canDelete(std::int32_t index, std::int32_t count, bool row) const;
    /// The column's name, owned by the table; null for a missing column.
    const char16_t* getColumnName(std::int32_t column) const;
    Tarn::ErrorStatus setColumnName(std::int32_t column, const char16_t* name);
    /// A new iterator that the caller deletes.
    KoDbTableIterator* getIterator() const;
    KoDbTableIterator* getIterator(const KoCellRange* range, KoDb::TableIteratorOption options) const;

    // Contents.

    std::int32_t numContents(std::int32_t row, std::int32_t column) const;
    /// A new content at the index, or at the end for an index outside the contents; its index, -1 for a missing
    /// cell.
    std::int32_t createContent(std::int32_t row, std::int32_t column, std::int32_t index);
    /// eInvalidInput for a source that is not a content, a negative target or equal indexes; a target past the
    /// end appends.
    Tarn::ErrorStatus moveContent(std::int32_t row, std::int32_t column, std::int32_t from, std::int32_t to);
    /// An index that does not exist does nothing (eOk).
    Tarn::ErrorStatus deleteContent(std::int32_t row, std::int32_t column, std::int32_t index);
    Tarn::ErrorStatus deleteContent(std::int32_t row, std::int32_t column);
    /// Deletes every content of every editable cell of the range.
    Tarn::ErrorStatus deleteContent(const KoCellRange& range);
    /// 1 value, 2 field, 4 block; 0 when missing.
    KoDb::CellContentType contentType(std::int32_t row, std::int32_t column) const;
    KoDb::CellContentType contentType(std::int32_t row, std::int32_t column, std::int32_t index) const;

    Tarn::ErrorStatus getValue(std::int32_t row, std::int32_t column, KoValue& value) const;
    Tarn::ErrorStatus getValue(std::int32_t row, std::int32_t column, std::int32_t index, KoValue::FormatOption option,
                               KoValue& value) const;
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, const KoValue& value);
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, std::int32_t index, const KoValue& value);
    /// With parse option 16 a text that starts with "=" becomes a formula and a text with field codes a field;
    /// an empty text then deletes the content. With 4 a text is converted to the content's data type (8 lets the
    /// conversion choose the type); a text that does not convert gives eInvalidInput.
    Tarn::ErrorStatus setValue(std::int32_t row, std::int32_t column, std::int32_t index, const KoValue& value,
                               KoValue::ParseOption option);
    KoString getText(std::int32_t row, std::int32_t column) const;
    KoString getText(std::int32_t row, std::int32_t column, std::int32_t index) const;
    KoString getText(std::int32_t row, std::int32_t column, std::int32_t index, KoValue::FormatOption option) const;
    Tarn::ErrorStatus setText(std::int32_t row, std::int32_t column, const char16_t* text);
    /// eInvalidInput for a null text.
    Tarn::ErrorStatus setText(std::int32_t row, std::int32_t column, std::int32_t index, const char16_t* text);
    bool hasFormula(std::int32_t row, std::int32_t column, std::int32_t index) const;
    /// The field code of the content's formula; empty when it holds none.
    KoString getFormula(std::int32_t row, std::int32_t column, std::int32_t index) const;
    /// setValue of the text with parse options 17.
    Tarn::ErrorStatus setFormula(std::int32_t row, std::int32_t column, std::int32_t index, const char16_t* formula);
    KoString dataFormat(std::int32_t row, std::int32_t column) const;
    KoString dataFormat(std::int32_t row, std::int32_t column, std::int32_t index) const;
    Tarn::ErrorStatus setDataFormat(std::int32_t row, std::int32_t column, const char16_t* format);
    Tarn::ErrorStatus setDataFormat(std::int32_t row, std::int32_t column, std::int32_t index, const char16_t* format);
    Tarn::ErrorStatus getDataType(std::int32_t row, std::int32_t column, KoValue::DataType& dataType,
                                  KoValue::UnitType& unitType) const;
    Tarn::ErrorStatus getDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                  KoValue::DataType& dataType, KoValue::UnitType& unitType) const;
    Tarn::ErrorStatus setDataType(std::int32_t row, std::int32_t column, KoValue::DataType dataType,
                                  KoValue::UnitType unitType);
    Tarn::ErrorStatus setDataType(std::int32_t row, std::int32_t column, std::int32_t index, KoValue::DataType dataType,
                                  KoValue::UnitType unitType);
    KoDbObjectId getFieldId(std::int32_t row, std::int32_t column) const;
    KoDbObjectId getFieldId(std::int32_t row, std::int32_t column, std::int32_t index) const;
    Tarn::ErrorStatus setFieldId(std::int32_t row, std::int32_t column, const KoDbObjectId& fieldId);
    Tarn::ErrorStatus setFieldId(std::int32_t row, std::int32_t column, std::int32_t index,
                                 const KoDbObjectId& fieldId);
    /// Opens the content's field; the caller closes it.
    Tarn::ErrorStatus getField(std::int32_t row, std::int32_t column, std::int32_t index, KoDbField*& field,
                               KoDb::OpenMode mode) const;
    KoDbObjectId getBlockTableRecordId(std::int32_t row, std::int32_t column) const;
    KoDbObjectId getBlockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t index) const;
    Tarn::ErrorStatus setBlockTableRecordId(std::int32_t row, std::int32_t column, const KoDbObjectId& blockId);
    Tarn::ErrorStatus setBlockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t index,
                                            const KoDbObjectId& blockId);
    /// The text of the attribute definition in a block content; empty when there is none.
    KoString getBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                    const KoDbObjectId& attributeId) const;
    Tarn::ErrorStatus setBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                             const KoDbObjectId& attributeId, const char16_t* text);

    // Custom data, tool tips and state.

    /// The integer of a cell, row, column or (both negative) the table; 0 for a missing record.
    std::int32_t getCustomData(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus setCustomData(std::int32_t row, std::int32_t column, std::int32_t data);
    /// eInvalidInput for a null name or a missing record, eKeyNotFound for a name without a value.
    Tarn::ErrorStatus getCustomData(std::int32_t row, std::int32_t column, const char16_t* name, KoValue* value) const;
    /// A null value removes the name (eKeyNotFound when it had none).
    Tarn::ErrorStatus setCustomData(std::int32_t row, std::int32_t column, const char16_t* name, const KoValue* value);
    /// The tool tip of a row, a column or a cell (with the data link's state for a linked cell).
    KoString getToolTip(std::int32_t row, std::int32_t column) const;
    /// eInvalidInput for the table as a whole or a missing record; a null text stores the empty tip.
    Tarn::ErrorStatus setToolTip(std::int32_t row, std::int32_t column, const char16_t* toolTip);
    KoDb::CellState cellState(std::int32_t row, std::int32_t column) const;
    /// Bit 4 (linked) keeps its value.
    Tarn::ErrorStatus setCellState(std::int32_t row, std::int32_t column, KoDb::CellState state);
    bool isContentEditable(std::int32_t row, std::int32_t column) const;
    bool isLinked(std::int32_t row, std::int32_t column) const;

    // Data links.

    /// Links a cell, row or column range to a data link and, with updateNow, fills it from the source. A range of
    /// another kind does nothing (eOk). Everything is checked before a cell changes: a null id gives eInvalidInput,
    /// a link that does not open its status, a locked or linked anchor eIsWriteProtected.
    Tarn::ErrorStatus setDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId, bool updateNow);
    Tarn::ErrorStatus setDataLink(std::int32_t row, std::int32_t column, const KoDbObjectId& dataLinkId,
                                  bool updateNow);
    /// The data link whose range holds the cell, or the null id.
    KoDbObjectId getDataLink(std::int32_t row, std::int32_t column) const;
    /// Opens it; eKeyNotFound when the cell has none.
    Tarn::ErrorStatus getDataLink(std::int32_t row, std::int32_t column, KoDbDataLink*& dataLink,
                                  KoDb::OpenMode mode) const;
    /// Appends the ids of the linked ranges inside the range (all of them for null); how many it appended.
    std::int32_t getDataLink(const KoCellRange* range, KoDbObjectIdArray& dataLinkIds) const;
    /// The linked range that holds the cell, or the invalid range.
    KoCellRange getDataLinkRange(std::int32_t row, std::int32_t column) const;
    Tarn::ErrorStatus removeDataLink(std::int32_t row, std::int32_t column);
    /// Unlinks every range; the first failure, after all were tried.
    Tarn::ErrorStatus removeDataLink();
    Tarn::ErrorStatus updateDataLink(std::int32_t row, std::int32_t column, KoDb::UpdateDirection direction,
                                     KoDb::UpdateOption option);
    /// Updates every range; the first failure, after all were tried.
    Tarn::ErrorStatus updateDataLink(KoDb::UpdateDirection direction, KoDb::UpdateOption option);

    // Copies and formulas.

    /// Copies the source range of the source (this object for null) onto the target range. outRange, when given,
    /// receives the final target range. eInvalidInput for ranges that are not cell ranges, for overlapping ranges
    /// within one object, for options 0x1 and 0x20000 together, and for a target smaller than the source.
    Tarn::ErrorStatus copyFrom(const KoDbLinkedTableData* source, KoDb::TableCopyOption option,
                               const KoCellRange& sourceRange, const KoCellRange& targetRange, KoCellRange* outRange);
    /// Copies the whole source; this object grows to hold it but never shrinks.
    Tarn::ErrorStatus copyFrom(const KoDbLinkedTableData* source, KoDb::TableCopyOption option);
    using KoDbObject::copyFrom;
    /// Evaluates the formulas of every cell.
    Tarn::ErrorStatus evaluateFormula();
    /// Turns the updating of field references on structure changes and copies on or off; answers whether it was
    /// on before.
    bool enableFieldTranslation(bool enable);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

protected:
    explicit KoDbLinkedTableData(KoDbImpLinkedTableData* imp);
    Tarn::ErrorStatus subErase(bool erasing) override;
};

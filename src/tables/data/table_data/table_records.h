#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/fields/values/value.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/runtime/classes/rx_object.h>
#include <kodb/tables/data/cell_range.h>
#include <kodb/tables/styles/table_format.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbField;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoDbImpLinkedTableData;

/// Named values of a cell, row, column, table or data link: null until something is stored. Keys compare as
/// written.
class KoDbCustomDataMap
{
public:
    KoDbCustomDataMap() = default;
    KoDbCustomDataMap(const KoDbCustomDataMap& other) { assign(other); }
    KoDbCustomDataMap& operator=(const KoDbCustomDataMap& other)
    {
        assign(other);
        return *this;
    }

    /// A null value removes the name: eKeyNotFound when it had none. eInvalidInput for a null name.
    Tarn::ErrorStatus set(const char16_t* name, const KoValue* value);
    /// eInvalidInput for a null name or output, eKeyNotFound for a name without a value.
    Tarn::ErrorStatus get(const char16_t* name, KoValue* value) const;
    void assign(const KoDbCustomDataMap& other);
    void clear() { mValues.reset(); }
    bool empty() const { return !mValues || mValues->empty(); }
    std::size_t size() const { return mValues ? mValues->size() : 0; }

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

private:
    using Map = std::map<std::u16string, std::unique_ptr<KoValue>>;
    std::unique_ptr<Map> mValues;
};

/// Where the layout of a table placed one content of a cell.
struct KoTableContentLayout
{
    KoGeVector3d boxOffset;
    KoGeVector3d position;
    double textBoxWidth = 0.0;
    double textBoxHeight = 0.0;
    double extentWidth = 0.0;
    double extentHeight = 0.0;
    std::int32_t line = 0;
};

/// The laid-out geometry of a table cell: bit 1 of the state measured, bit 2 placed, bit 4 graphics current.
struct KoTableCellLayout
{
    std::uint32_t state = 0;
    double requiredWidth = 0.0;
    double requiredHeight = 0.0;
    std::vector<KoTableContentLayout> contents;
    KoDbObjectId id;
};

/// One content of a table cell: a value, a field or a block with its attribute values. A field content refers to
/// its field by id when the field is in a database, else it owns the field object.
class KoCellContent : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoCellContent);

public:
    struct AttributeValue
    {
        std::int32_t value = 0;
        KoString text;
    };

    KoCellContent();
    ~KoCellContent() override;
    KoCellContent(const KoCellContent&) = delete;
    KoCellContent& operator=(const KoCellContent&) = delete;

    KoRxObject* clone() const override;
    /// eInvalidInput unless the source is a content; else copyFrom(source, 0).
    Tarn::ErrorStatus copyFrom(const KoRxObject* source) override;
    /// With option 0x10000000 a field becomes a value content holding the field's value; otherwise the field is
    /// copied into a new field, added to the source field's database when it has one.
    virtual Tarn::ErrorStatus copyFrom(const KoCellContent* source, std::uint32_t option);
    bool isEqualTo(const KoRxObject* other) const override;

    KoDb::CellContentType contentType() const { return static_cast<KoDb::CellContentType>(mType); }
    const KoValue& rawValue() const { return mValue; }
    /// Frees a held field, clears the value and makes this a value content.
    void reset();
    void setRawValue(const KoValue& value);
    /// A null id leaves a value content.
    void setFieldId(const KoDbObjectId& fieldId);
    /// Takes over a field outside a database.
    void setFieldObject(KoDbField* field);
    /// eInvalidInput for the null id.
    Tarn::ErrorStatus setBlockId(const KoDbObjectId& blockId);
    /// The id of a field content that refers to its field by id; null otherwise.
    KoDbObjectId fieldId() const;
    /// The field that a content outside a database owns; null otherwise.
    KoDbField* heldField() const { return mField.get(); }
    /// Hands the held field over to the caller; the content then holds nothing until it is given a field again.
    KoDbField* releaseHeldField() { return mField.release(); }
    KoDbObjectId blockId() const;
    bool hasField() const { return mType == KoDb::kCellContentTypeField && (fieldId().isValid() || mField); }
    /// Whether the content holds a field of the expression evaluator.
    bool hasFormula() const;
    /// Opens the field of a field content (the held one outside a database); the caller closes it with
    /// closeField.
    Tarn::ErrorStatus openField(KoDbField*& field, KoDb::OpenMode mode) const;
    void closeField(KoDbField* field) const;

    /// The value, read from the field for a field content; option 8 strips text formatting.
    Tarn::ErrorStatus getValue(KoValue& value, std::uint32_t option = 0) const;
    KoString getText(std::uint32_t option) const;
    /// The cached text of a value, the evaluated text of a field.
    KoString getText() const;
    /// The same as a pointer: into a buffer of the process that the next call overwrites for a value, into the
    /// field's text for a field, to the empty text otherwise. eOk.
    Tarn::ErrorStatus getTextPointer(const char16_t*& text) const;
    /// Either output may be null, not both (eInvalidInput).
    Tarn::ErrorStatus getDataType(KoValue::DataType* dataType, KoValue::UnitType* unitType, KoString* format) const;
    KoString getFormat() const;

    const std::map<KoDbObjectId, AttributeValue>& attributes() const { return mAttributes; }
    Tarn::ErrorStatus setAttributeValue(const KoDbObjectId& attributeId, const char16_t* text, std::int32_t value = 0);
    /// The text shown for an attribute definition of the content's block: the one set for it, else the
    /// definition's own (the contents of a multi-line definition). Empty for another kind of content or a null id.
    KoString blockAttributeValue(const KoDbObjectId& attributeId) const;
    /// Sets the text of an attribute definition of the content's block, named by its id or by its position among
    /// the block's definitions (from 1); the other of the two is looked up in the block. eNotApplicable for another
    /// kind of content; eInvalidInput for a null text, or a null id with a position that the block does not have,
    /// storing nothing.
    Tarn::ErrorStatus setBlockAttributeValue(const KoDbObjectId& attributeId, std::int32_t position,
                                             const char16_t* text);
    /// A field that the content owns outside a database joins the database; the content then refers to it by id.
    Tarn::ErrorStatus setDatabase(KoDbDatabase* database);

    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

private:
    std::int32_t mType = KoDb::kCellContentTypeValue;
    KoValue mValue;
    std::map<KoDbObjectId, AttributeValue> mAttributes;
    std::unique_ptr<KoDbField, void (*)(KoDbField*)> mField;
};

/// A cell content with a content format of its own, made on the first content-level write.
class KoFormattedCellContent : public KoCellContent
{
    KORX_DECLARE_MEMBERS(KoFormattedCellContent);

public:
    KoFormattedCellContent();
    ~KoFormattedCellContent() override;

    KoRxObject* clone() const override;
    using KoCellContent::copyFrom;
    Tarn::ErrorStatus copyFrom(const KoCellContent* source, std::uint32_t option) override;

    KoContentFormat* contentFormat() const { return mFormat.get(); }
    KoContentFormat& makeContentFormat();
    /// The properties ever written on this content.
    std::uint32_t setMask = 0;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    std::unique_ptr<KoContentFormat> mFormat;
};

/// The data link of a linked range, kept by its anchor (top-left) cell. Flag bit 1: set but not yet filled.
struct KoDataLinkRecord
{
    KoDbObjectId dataLinkId;
    std::int32_t flags = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    /// Where a cell linked on its own lies in the link's source, and the object it stands for; kept in memory only.
    std::int32_t rowOffset = 0;
    std::int32_t columnOffset = 0;
    KoDbObjectId linkedObject;
};

class KoLinkedTableDataColumn : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoLinkedTableDataColumn);

public:
    KoLinkedTableDataColumn();
    ~KoLinkedTableDataColumn() override;

    /// Name, integer and named custom data; not the tool tip.
    virtual Tarn::ErrorStatus copyFrom(const KoLinkedTableDataColumn* source, std::uint32_t option);
    Tarn::ErrorStatus copyFrom(const KoRxObject* source) override;

    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    KoString name;
    KoString toolTip;
    std::int32_t customData = 0;
    KoDbCustomDataMap namedData;
};

class KoLinkedTableDataCell;

class KoLinkedTableDataRow : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoLinkedTableDataRow);

public:
    KoLinkedTableDataRow();
    ~KoLinkedTableDataRow() override;

    /// Integer and named custom data only.
    virtual Tarn::ErrorStatus copyFrom(const KoLinkedTableDataRow* source, std::uint32_t option);
    Tarn::ErrorStatus copyFrom(const KoRxObject* source) override;

    std::int32_t numCells() const { return static_cast<std::int32_t>(cells.size()); }
    KoLinkedTableDataCell* cellAt(std::int32_t index) const
    {
        return index >= 0 && index < numCells() ? cells[static_cast<std::size_t>(index)].get() : nullptr;
    }

    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    std::vector<std::unique_ptr<KoLinkedTableDataCell>> cells;
    KoString toolTip;
    std::int32_t customData = 0;
    KoDbCustomDataMap namedData;
};

/// One cell: state word, contents in display order, tool tip, custom data and, on the anchor of a linked range,
/// the range's data link.
class KoLinkedTableDataCell : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoLinkedTableDataCell);

public:
    KoLinkedTableDataCell();
    ~KoLinkedTableDataCell() override;

    /// eInvalidInput unless the source is a cell; else copyFrom(source, 0).
    Tarn::ErrorStatus copyFrom(const KoRxObject* source) override;
    /// The cell copy of table data copies with the copy options (KoDb::TableCopyOption).
    virtual Tarn::ErrorStatus copyFrom(const KoLinkedTableDataCell* source, std::uint32_t option);
    /// A new content of this cell's level.
    virtual std::unique_ptr<KoCellContent> createContent() const;
    /// A new empty cell of this cell's level.
    virtual std::unique_ptr<KoLinkedTableDataCell> makeEmpty() const;
    /// Hears of a change (1 content, 2 format, 4 grid lines, 8 layout) after the table data updated the state.
    virtual void changed(std::uint32_t flags);

    bool isContentEditable() const { return (state & KoDb::kCellStateContentEditLocks) == 0; }
    bool isFormatEditable() const { return (state & KoDb::kCellStateFormatLocks) == 0; }
    bool holdsLink() const { return link && link->dataLinkId.isValid(); }
    bool isLinked() const { return (state & KoDb::kCellStateLinked) != 0 || holdsLink(); }
    std::int32_t numContents() const { return static_cast<std::int32_t>(contents.size()); }
    KoCellContent* contentAt(std::int32_t index) const
    {
        return index >= 0 && index < numContents() ? contents[static_cast<std::size_t>(index)].get() : nullptr;
    }
    /// The or of the contents' kinds; 1 without contents.
    std::uint32_t contentKinds() const;
    /// Empty: no content holds a value, a field or a block.
    bool isEmpty() const;

    virtual Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    virtual Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    virtual Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;

    std::uint32_t state = 0;
    std::vector<std::unique_ptr<KoCellContent>> contents;
    KoString toolTip;
    std::int32_t customData = 0;
    KoDbCustomDataMap namedData;
    std::unique_ptr<KoDataLinkRecord> link;
};

class KoFormattedTableDataColumn : public KoLinkedTableDataColumn
{
    KORX_DECLARE_MEMBERS(KoFormattedTableDataColumn);

public:
    KoFormattedTableDataColumn();
    ~KoFormattedTableDataColumn() override;
    using KoLinkedTableDataColumn::copyFrom;
    Tarn::ErrorStatus copyFrom(const KoLinkedTableDataColumn* source, std::uint32_t option) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoTableFormat format;
};

class KoFormattedTableDataRow : public KoLinkedTableDataRow
{
    KORX_DECLARE_MEMBERS(KoFormattedTableDataRow);

public:
    KoFormattedTableDataRow();
    ~KoFormattedTableDataRow() override;
    using KoLinkedTableDataRow::copyFrom;
    Tarn::ErrorStatus copyFrom(const KoLinkedTableDataRow* source, std::uint32_t option) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoTableFormat format;
};

class KoFormattedTableDataCell : public KoLinkedTableDataCell
{
    KORX_DECLARE_MEMBERS(KoFormattedTableDataCell);

public:
    KoFormattedTableDataCell();
    ~KoFormattedTableDataCell() override;
    using KoLinkedTableDataCell::copyFrom;
    Tarn::ErrorStatus copyFrom(const KoLinkedTableDataCell* source, std::uint32_t option) override;
    std::unique_ptr<KoCellContent> createContent() const override;
    std::unique_ptr<KoLinkedTableDataCell> makeEmpty() const override;

    /// The content's format, or null when the content is missing or has none.
    KoContentFormat* contentFormat(std::int32_t content) const;
    /// Makes it when missing; null for a missing content.
    KoContentFormat* makeContentFormat(std::int32_t content);
    /// Copies the formats of another cell with the copy options; eInvalidInput for a cell of another level.
    Tarn::ErrorStatus copyFormatFrom(const KoFormattedTableDataCell* source, std::uint32_t option);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoTableFormat format;
    /// The table data whose format operations the content-level copies go through; set by the table data.
    KoDbImpLinkedTableData* owner = nullptr;
};

class KoTableColumn : public KoFormattedTableDataColumn
{
    KORX_DECLARE_MEMBERS(KoTableColumn);

public:
    KoTableColumn();
    ~KoTableColumn() override;
    using KoFormattedTableDataColumn::copyFrom;
    /// Also the cell style (unless 0x200 or 0x400) and the width (unless 0x8000).
    Tarn::ErrorStatus copyFrom(const KoLinkedTableDataColumn* source, std::uint32_t option) override;
    /// eInvalidInput for 0.
    Tarn::ErrorStatus setWidth(double width);
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    std::uint32_t cellStyle = 0;
    double width = 1.0;
};

class KoTableRow : public KoFormattedTableDataRow
{
    KORX_DECLARE_MEMBERS(KoTableRow);

public:
    KoTableRow();
    ~KoTableRow() override;
    using KoFormattedTableDataRow::copyFrom;
    Tarn::ErrorStatus copyFrom(const KoLinkedTableDataRow* source, std::uint32_t option) override;
    /// eInvalidInput for 0.
    Tarn::ErrorStatus setHeight(double height);
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    std::uint32_t cellStyle = 0;
    double height = 0.0;
};

class KoTableCell : public KoFormattedTableDataCell
{
    KORX_DECLARE_MEMBERS(KoTableCell);

public:
    KoTableCell();
    ~KoTableCell() override;
    using KoFormattedTableDataCell::copyFrom;
    Tarn::ErrorStatus copyFrom(const KoLinkedTableDataCell* source, std::uint32_t option) override;
    std::unique_ptr<KoLinkedTableDataCell> makeEmpty() const override;
    /// Makes stale what the change (1 content, 2 format, 4 grid lines, 8 sizes) touches of the layout record.
    void changed(std::uint32_t flags) override;

    /// The layout record, or a shared empty one for a cell without its own.
    const KoTableCellLayout& layout() const;
    bool hasLayout() const { return mLayout != nullptr; }
    KoTableCellLayout& makeLayout();
    /// Sets or clears the lock of the layout record; answers whether it was set.
    bool lockLayout(bool lock);
    bool isLayoutLocked() const { return (mLockFlags & 1) != 0; }
    /// Sets or (clear) clears state bits of the record: eNotApplicable without a record or while it is locked.
    Tarn::ErrorStatus setLayoutState(std::uint32_t mask, bool clear);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    std::uint32_t cellStyle = 0;

private:
    std::unique_ptr<KoTableCellLayout> mLayout;
    std::uint32_t mLockFlags = 0;
};

/*
 * Forms the public side of the linked table data: the methods find the implementation object
 * through dataOf, and many do no more than pass the call on. Overloads without a content index
 * work on content 0. Edits made here look up the cell, check the arguments and often the edit
 * lock, record the old state, and then change the data. That order matters, because a record made
 * after the change would hold the new value, and a refused call should leave no record behind.
 */
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/field.h>
#include <kodb/tables/data/table_iterator.h>

#include "tables/data/table_data/linked/linked_table_data_imp.h"

using Imp = KoDbImpLinkedTableData;

namespace {

// Gives a mutable reference even for a const table, so the compiler won't stop a const method from
// changing data through it.
Imp& dataOf(const KoDbLinkedTableData* data)
{
    return *Imp::of(data);
}

} // namespace

// Creates the implementation with a pointer back to this object and hands it to the base class.
KoDbLinkedTableData::KoDbLinkedTableData() : KoDbLinkedData(new KoDbImpLinkedTableData(this)) {}

// For a caller that brings its own implementation object, such as a derived class with an extended
// one.
KoDbLinkedTableData::KoDbLinkedTableData(KoDbImpLinkedTableData* imp) : KoDbLinkedData(imp) {}

KoDbLinkedTableData::~KoDbLinkedTableData() = default;

std::int32_t KoDbLinkedTableData::numRows() const
{
    return dataOf(this).numRows();
}

std::int32_t KoDbLinkedTableData::numColumns() const
{
    return dataOf(this).numColumns();
}

// A negative size leaves that direction alone, but both can't be negative. Rows are settled before
// columns. Going from 5 rows to 3 deletes 2 from index 3; going from 3 to 5 appends 2. The status
// is that of the last deletion that ran, so a column deletion replaces the rows' result, and
// insertions don't affect it.
Tarn::ErrorStatus KoDbLinkedTableData::setSize(std::int32_t rows, std::int32_t columns)
{
    if (rows < 0 && columns < 0)
        return Tarn::eInvalidInput;
    Imp& data = dataOf(this);
    Tarn::ErrorStatus status = Tarn::eOk;
    // Emptying the table has its own branch, which passes -1 as the count instead of the number of
    // rows.
    if (rows == 0 && data.numRows() > 0)
        status = data.deleteRows(0, -1, true);
    else if (rows > data.numRows())
        (void)data.insertRows(-1, rows - data.numRows(), true);
    else if (rows >= 0 && rows < data.numRows())
        status = data.deleteRows(rows, data.numRows() - rows, true);
    if (columns == 0 && data.numColumns() > 0)
        status = data.deleteColumns(0, -1, true);
    else if (columns > data.numColumns())
        (void)data.insertColumns(-1, columns - data.numColumns(), true);
    else if (columns >= 0 && columns < data.numColumns())
        status = data.deleteColumns(columns, data.numColumns() - columns, true);
    return status;
}

std::int32_t KoDbLinkedTableData::insertRow(std::int32_t index, std::int32_t count)
{
    return dataOf(this).insertRows(index, count, false);
}

std::int32_t KoDbLinkedTableData::insertColumn(std::int32_t index, std::int32_t count)
{
    return dataOf(this).insertColumns(index, count, false);
}

std::int32_t KoDbLinkedTableData::appendRow(std::int32_t count)
{
    // Index -1 stands for the end, as in setSize.
    return insertRow(-1, count);
}

std::int32_t KoDbLinkedTableData::appendColumn(std::int32_t count)
{
    return insertColumn(-1, count);
}

Tarn::ErrorStatus KoDbLinkedTableData::deleteRow(std::int32_t index, std::int32_t count)
{
    return dataOf(this).deleteRows(index, count, false);
}

Tarn::ErrorStatus KoDbLinkedTableData::deleteColumn(std::int32_t index, std::int32_t count)
{
    return dataOf(this).deleteColumns(index, count, false);
}

bool KoDbLinkedTableData::canInsert(std::int32_t index, bool row) const
{
    return dataOf(this).canInsert(index, row);
}

bool KoDbLinkedTableData::canDelete(std::int32_t index, std::int32_t count, bool row) const
{
    return dataOf(this).canDelete(index, count, row);
}

// A null result means that the column doesn't exist, while a column without a name gives an empty
// string. The text belongs to the column, so the caller must not free it or keep it across
// setColumnName.
const char16_t* KoDbLinkedTableData::getColumnName(std::int32_t column) const
{
    const KoLinkedTableDataColumn* record = dataOf(this).columnAt(column);
    if (!record)
        return nullptr;
    return record->name.kwszPtr() ? record->name.kwszPtr() : u"";
}

// A null name is refused; an empty string takes the name away.
Tarn::ErrorStatus KoDbLinkedTableData::setColumnName(std::int32_t column, const char16_t* name)
{
    Imp& data = dataOf(this);
    KoLinkedTableDataColumn* record = data.columnAt(column);
    if (!record || !name)
        return Tarn::eInvalidInput;
    // The old name goes into the record before it is replaced. The column index travels in the
    // first position, with -1 in the second.
    data.recordCellText(Imp::kRecordColumnName, column, -1, record->name);
    record->name = KoString(name);
    return Tarn::eOk;
}

// The iterator is created with new, and the caller must delete it.
KoDbTableIterator* KoDbLinkedTableData::getIterator() const
{
    return new KoDbTableIterator(this);
}

KoDbTableIterator* KoDbLinkedTableData::getIterator(const KoCellRange* range, KoDb::TableIteratorOption options) const
{
    return new KoDbTableIterator(this, range, options);
}

// Contents

std::int32_t KoDbLinkedTableData::numContents(std::int32_t row, std::int32_t column) const
{
    // A cell that doesn't exist counts as having no contents, so 0 doesn't prove that the cell is
    // there.
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    return cell ? cell->numContents() : 0;
}

// Returns the index where the new content really went, or -1 if there is no such cell. An index
// outside the present contents appends: with 2 contents, index 1 inserts before the second, while
// -1 or 5 appends and returns 2.
std::int32_t KoDbLinkedTableData::createContent(std::int32_t row, std::int32_t column, std::int32_t index)
{
    Imp& data = dataOf(this);
    KoLinkedTableDataCell* cell = data.cellAt(row, column);
    if (!cell)
        return -1;
    // Recorded while the cell still has its old list of contents.
    data.recordCell(Imp::kRecordCreateContent, row, column);
    data.prepareForWrite();
    std::unique_ptr<KoCellContent> content = cell->createContent();
    data.notifyCell(cell, Imp::kChangeContent);
    if (index >= 0 && index < cell->numContents()) {
        cell->contents.insert(cell->contents.begin() + index, std::move(content));
        return index;
    }
    cell->contents.push_back(std::move(content));
    return cell->numContents() - 1;
}

// The target index counts positions after the content has been taken out. With contents A, B, C,
// moving 0 to 1 gives B, A, C, and moving 0 to 5 gives B, C, A, since a target past the end
// appends. Moving to the same index is refused as invalid.
Tarn::ErrorStatus KoDbLinkedTableData::moveContent(std::int32_t row, std::int32_t column, std::int32_t from,
                                                   std::int32_t to)
{
    Imp& data = dataOf(this);
    KoLinkedTableDataCell* cell = data.cellAt(row, column);
    if (!cell || from < 0 || from >= cell->numContents() || to < 0 || to == from)
        return Tarn::eInvalidInput;
    if (!cell->isContentEditable())
        return Tarn::eIsWriteProtected;
    data.recordCell(Imp::kRecordMoveContent, row, column);
    data.prepareForWrite();
    // Ownership moves out first, so that erasing the slot doesn't destroy the content.
    std::unique_ptr<KoCellContent> moved = std::move(cell->contents[static_cast<std::size_t>(from)]);
    cell->contents.erase(cell->contents.begin() + from);
    if (to >= cell->numContents())
        cell->contents.push_back(std::move(moved));
    else
        cell->contents.insert(cell->contents.begin() + to, std::move(moved));
    data.notifyCell(cell, Imp::kChangeContent);
    return Tarn::eOk;
}

// The checks and the record are left to the implementation.
Tarn::ErrorStatus KoDbLinkedTableData::deleteContent(std::int32_t row, std::int32_t column, std::int32_t index)
{
    return dataOf(this).deleteContentAt(row, column, index, true);
}

Tarn::ErrorStatus KoDbLinkedTableData::deleteContent(std::int32_t row, std::int32_t column)
{
    return deleteContent(row, column, 0);
}

// Clears a whole range, cell by cell. The iterator passes over cells with read-only content, so
// these are skipped without an error. The status is that of the last cell cleared, or eOk if none
// had contents. setDataLink uses this to empty a range before linking it.
Tarn::ErrorStatus KoDbLinkedTableData::deleteContent(const KoCellRange& range)
{
    Imp& data = dataOf(this);
    KoDbTableIterator cells(this, &range, KoDb::kTableIteratorSkipReadOnlyContent);
    Tarn::ErrorStatus status = Tarn::eOk;
    for (; !cells.done(); cells.step())
        if (numContents(cells.getRow(), cells.getColumn()) > 0)
            status = data.clearCellContents(cells.getRow(), cells.getColumn(), false);
    return status;
}

KoDb::CellContentType KoDbLinkedTableData::contentType(std::int32_t row, std::int32_t column) const
{
    return contentType(row, column, 0);
}

// A missing cell or content gives the unknown type rather than an error.
KoDb::CellContentType KoDbLinkedTableData::contentType(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    const KoCellContent* content = cell ? cell->contentAt(index) : nullptr;
    return content ? content->contentType() : KoDb::kCellContentTypeUnknown;
}

Tarn::ErrorStatus KoDbLinkedTableData::getValue(std::int32_t row, std::int32_t column, KoValue& value) const
{
    return getValue(row, column, 0, KoValue::kFormatDefault, value);
}

// Asks for the content through readContent and leaves the value as it was if there is none.
Tarn::ErrorStatus KoDbLinkedTableData::getValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                                KoValue::FormatOption option, KoValue& value) const
{
    const KoCellContent* content = dataOf(this).readContent(row, column, index);
    if (!content)
        return Tarn::eInvalidInput;
    return content->getValue(value, option);
}

Tarn::ErrorStatus KoDbLinkedTableData::setValue(std::int32_t row, std::int32_t column, const KoValue& value)
{
    return setValue(row, column, 0, value, KoValue::kParseDefault);
}

Tarn::ErrorStatus KoDbLinkedTableData::setValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                                const KoValue& value)
{
    return setValue(row, column, index, value, KoValue::kParseDefault);
}

// The other setValue overloads and setFormula end here; the checks on cell and index are left to
// the implementation.
Tarn::ErrorStatus KoDbLinkedTableData::setValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                                const KoValue& value, KoValue::ParseOption option)
{
    return dataOf(this).setValue(row, column, index, value, option);
}

KoString KoDbLinkedTableData::getText(std::int32_t row, std::int32_t column) const
{
    return getText(row, column, 0);
}

// A missing content gives an empty string, the same as a content without text; numContents can
// tell them apart.
KoString KoDbLinkedTableData::getText(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    const KoCellContent* content = dataOf(this).readContent(row, column, index);
    return content ? content->getText() : KoString();
}

KoString KoDbLinkedTableData::getText(std::int32_t row, std::int32_t column, std::int32_t index,
                                      KoValue::FormatOption option) const
{
    const KoCellContent* content = dataOf(this).readContent(row, column, index);
    return content ? content->getText(option) : KoString();
}

Tarn::ErrorStatus KoDbLinkedTableData::setText(std::int32_t row, std::int32_t column, const char16_t* text)
{
    return setText(row, column, 0, text);
}

// The text is handed over with the option to convert it to a value, so what is stored need not be
// a string. Null is refused and doesn't clear the cell; the edit lock is tested here, before the
// value is built.
Tarn::ErrorStatus KoDbLinkedTableData::setText(std::int32_t row, std::int32_t column, std::int32_t index,
                                               const char16_t* text)
{
    Imp& data = dataOf(this);
    KoLinkedTableDataCell* cell = data.cellAt(row, column);
    if (!cell || !text)
        return Tarn::eInvalidInput;
    if (!cell->isContentEditable())
        return Tarn::eIsWriteProtected;
    return data.setValue(row, column, index, KoValue(text), KoValue::kConvertTextToValue);
}

bool KoDbLinkedTableData::hasFormula(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    const KoCellContent* content = cell ? cell->contentAt(index) : nullptr;
    return content && content->hasFormula();
}

// Gives the code of the field behind the content. A cell without a formula and a field that can't
// be opened both give an empty string.
KoString KoDbLinkedTableData::getFormula(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    const KoCellContent* content = cell ? cell->contentAt(index) : nullptr;
    if (!content || !content->hasFormula())
        return KoString();
    KoDbField* field = nullptr;
    if (content->openField(field, KoDb::kForRead) != Tarn::eOk)
        return KoString();
    const char16_t* code = field->getFieldCode(KoDbField::kFieldCode | KoDbField::kStripOptions | KoDbField::kRawCode);
    // Copied before the field is closed, because the code's buffer belongs to the field.
    KoString formula = code ? KoString(code) : KoString();
    content->closeField(field);
    return formula;
}

// The formula is passed as text to be parsed for field code, and null is treated as empty text.
Tarn::ErrorStatus KoDbLinkedTableData::setFormula(std::int32_t row, std::int32_t column, std::int32_t index,
                                                  const char16_t* formula)
{
    return setValue(row, column, index, KoValue(formula ? formula : u""),
                    static_cast<KoValue::ParseOption>(KoValue::kParseTextForFieldCode | KoValue::kSetDefaultFormat));
}

KoString KoDbLinkedTableData::dataFormat(std::int32_t row, std::int32_t column) const
{
    return dataFormat(row, column, 0);
}

KoString KoDbLinkedTableData::dataFormat(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    return dataOf(this).dataFormat(row, column, index);
}

Tarn::ErrorStatus KoDbLinkedTableData::setDataFormat(std::int32_t row, std::int32_t column, const char16_t* format)
{
    return setDataFormat(row, column, 0, format);
}

// Goes through the same implementation method as setDataType, with null in place of the data type
// and unit, so that only the format is given.
Tarn::ErrorStatus KoDbLinkedTableData::setDataFormat(std::int32_t row, std::int32_t column, std::int32_t index,
                                                     const char16_t* format)
{
    if (!format)
        return Tarn::eInvalidInput;
    return dataOf(this).setDataType(row, column, index, nullptr, nullptr, format);
}

Tarn::ErrorStatus KoDbLinkedTableData::getDataType(std::int32_t row, std::int32_t column, KoValue::DataType& dataType,
                                                   KoValue::UnitType& unitType) const
{
    return getDataType(row, column, 0, dataType, unitType);
}

Tarn::ErrorStatus KoDbLinkedTableData::getDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                                   KoValue::DataType& dataType, KoValue::UnitType& unitType) const
{
    return dataOf(this).getDataType(row, column, index, dataType, unitType);
}

Tarn::ErrorStatus KoDbLinkedTableData::setDataType(std::int32_t row, std::int32_t column, KoValue::DataType dataType,
                                                   KoValue::UnitType unitType)
{
    return setDataType(row, column, 0, dataType, unitType);
}

// The counterpart of setDataFormat: type and unit are given, and the format is passed as null.
Tarn::ErrorStatus KoDbLinkedTableData::setDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                                   KoValue::DataType dataType, KoValue::UnitType unitType)
{
    return dataOf(this).setDataType(row, column, index, &dataType, &unitType, nullptr);
}

KoDbObjectId KoDbLinkedTableData::getFieldId(std::int32_t row, std::int32_t column) const
{
    return getFieldId(row, column, 0);
}

KoDbObjectId KoDbLinkedTableData::getFieldId(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    const KoCellContent* content = cell ? cell->contentAt(index) : nullptr;
    if (!content)
        return KoDbObjectId::kNull;
    // A field object held by the content takes precedence over the stored id, in the same order as
    // in getField.
    if (KoDbField* held = content->heldField())
        return held->objectId();
    return content->fieldId();
}

Tarn::ErrorStatus KoDbLinkedTableData::setFieldId(std::int32_t row, std::int32_t column, const KoDbObjectId& fieldId)
{
    return setFieldId(row, column, 0, fieldId);
}

// Passes the field by id, with null in place of a field object.
Tarn::ErrorStatus KoDbLinkedTableData::setFieldId(std::int32_t row, std::int32_t column, std::int32_t index,
                                                  const KoDbObjectId& fieldId)
{
    return dataOf(this).setFieldHolder(row, column, index, fieldId, nullptr);
}

Tarn::ErrorStatus KoDbLinkedTableData::getField(std::int32_t row, std::int32_t column, std::int32_t index,
                                                KoDbField*& field, KoDb::OpenMode mode) const
{
    // Set to null first, so that the caller finds no stale pointer after a failure.
    field = nullptr;
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    if (!cell)
        return Tarn::eInvalidInput;
    const KoCellContent* content = cell->contentAt(index);
    if (!content)
        return Tarn::eInvalidInput;
    // A held field is handed out as it is: the open mode isn't applied and nothing is opened. The
    // pointer still belongs to the content, so the caller must not delete it.
    if (KoDbField* held = content->heldField()) {
        field = held;
        return Tarn::eOk;
    }
    const KoDbObjectId id = content->fieldId();
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbObject* object = nullptr;
    // Opened from the database in the caller's mode, so the caller has to close it. Asking for the
    // field class is what makes the cast below valid.
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode, KoDbField::desc());
    field = status == Tarn::eOk ? static_cast<KoDbField*>(object) : nullptr;
    return status;
}

KoDbObjectId KoDbLinkedTableData::getBlockTableRecordId(std::int32_t row, std::int32_t column) const
{
    return getBlockTableRecordId(row, column, 0);
}

KoDbObjectId KoDbLinkedTableData::getBlockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    const KoCellContent* content = cell ? cell->contentAt(index) : nullptr;
    return content ? content->blockId() : KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbLinkedTableData::setBlockTableRecordId(std::int32_t row, std::int32_t column,
                                                             const KoDbObjectId& blockId)
{
    return setBlockTableRecordId(row, column, 0, blockId);
}

// A null block id is refused, so this can't be used to take a block away. The checks on cell, lock
// and id come before the record, so a call that they refuse leaves none.
Tarn::ErrorStatus KoDbLinkedTableData::setBlockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t index,
                                                             const KoDbObjectId& blockId)
{
    Imp& data = dataOf(this);
    KoLinkedTableDataCell* cell = data.cellAt(row, column);
    if (!cell || index < 0)
        return Tarn::eInvalidInput;
    if (!cell->isContentEditable())
        return Tarn::eIsWriteProtected;
    if (blockId.isNull())
        return Tarn::eInvalidInput;
    data.recordCell(Imp::kRecordCellContent, row, column);
    data.prepareForWrite();
    KoCellContent* content = data.writeContent(row, column, index);
    if (!content)
        return Tarn::eInvalidInput;
    // Noted before the block replaces the content, as the old type is gone afterwards. The field
    // flag needs working out again only if a field was replaced.
    const bool hadField = content->contentType() == KoDb::kCellContentTypeField;
    data.notifyCell(cell, Imp::kChangeContent);
    const Tarn::ErrorStatus status = content->setBlockId(blockId);
    if (hadField)
        data.recomputeFieldFlag();
    return status;
}

KoString KoDbLinkedTableData::getBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                                     const KoDbObjectId& attributeId) const
{
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    const KoCellContent* content = cell ? cell->contentAt(index) : nullptr;
    return content ? content->blockAttributeValue(attributeId) : KoString();
}

Tarn::ErrorStatus KoDbLinkedTableData::setBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t index,
                                                              const KoDbObjectId& attributeId, const char16_t* text)
{
    Imp& data = dataOf(this);
    KoLinkedTableDataCell* cell = data.cellAt(row, column);
    if (!cell)
        return Tarn::eInvalidInput;
    if (!cell->isContentEditable())
        return Tarn::eIsWriteProtected;
    KoCellContent* content = cell->contentAt(index);
    if (!content)
        return Tarn::eInvalidInput;
    // Only a block has attributes; another content type gives eNotApplicable, while a missing cell
    // or content gives eInvalidInput.
    if (content->contentType() != KoDb::kCellContentTypeBlock)
        return Tarn::eNotApplicable;
    if (attributeId.isNull() || !text)
        return Tarn::eInvalidInput;
    data.recordCell(Imp::kRecordCellContent, row, column);
    data.prepareForWrite();
    data.notifyCell(cell, Imp::kChangeContent);
    return content->setBlockAttributeValue(attributeId, 0, text);
}

// Custom data, tool tips and state

std::int32_t KoDbLinkedTableData::getCustomData(std::int32_t row, std::int32_t column) const
{
    // The signs of the indexes choose the owner: (2, 3) is a cell, (2, -1) row 2, (-1, 3) column
    // 3, and (-1, -1) the table data as a whole. A missing owner gives 0, the same as a stored 0.
    const Imp& data = dataOf(this);
    if (row >= 0 && column >= 0) {
        const KoLinkedTableDataCell* cell = data.cellAt(row, column);
        return cell ? cell->customData : 0;
    }
    if (row >= 0) {
        const KoLinkedTableDataRow* record = data.rowAt(row);
        return record ? record->customData : 0;
    }
    if (column >= 0) {
        const KoLinkedTableDataColumn* record = data.columnAt(column);
        return record ? record->customData : 0;
    }
    return data.customData;
}

// Chooses the owner by the same rule as getCustomData, but reports a missing one as eInvalidInput.
Tarn::ErrorStatus KoDbLinkedTableData::setCustomData(std::int32_t row, std::int32_t column, std::int32_t value)
{
    Imp& data = dataOf(this);
    std::int32_t* slot = nullptr;
    if (row >= 0 && column >= 0) {
        KoLinkedTableDataCell* cell = data.cellAt(row, column);
        slot = cell ? &cell->customData : nullptr;
    } else if (row >= 0) {
        KoLinkedTableDataRow* record = data.rowAt(row);
        slot = record ? &record->customData : nullptr;
    } else if (column >= 0) {
        KoLinkedTableDataColumn* record = data.columnAt(column);
        slot = record ? &record->customData : nullptr;
    } else {
        slot = &data.customData;
    }
    if (!slot)
        return Tarn::eInvalidInput;
    // The slot still holds the old value here, which is what the record needs.
    data.recordCellInt(Imp::kRecordCustomData, row, column, *slot);
    *slot = value;
    return Tarn::eOk;
}

namespace {

// Finds the named data by the same index rule as the plain number above. The pointer leads into
// the table data itself, so writing through it changes the table; null means that the cell, row or
// column doesn't exist.
KoDbCustomDataMap* namedDataAt(Imp& data, std::int32_t row, std::int32_t column)
{
    if (row >= 0 && column >= 0) {
        KoLinkedTableDataCell* cell = data.cellAt(row, column);
        return cell ? &cell->namedData : nullptr;
    }
    if (row >= 0) {
        KoLinkedTableDataRow* record = data.rowAt(row);
        return record ? &record->namedData : nullptr;
    }
    if (column >= 0) {
        KoLinkedTableDataColumn* record = data.columnAt(column);
        return record ? &record->namedData : nullptr;
    }
    return &data.namedData;
}

} // namespace

Tarn::ErrorStatus KoDbLinkedTableData::getCustomData(std::int32_t row, std::int32_t column, const char16_t* name,
                                                     KoValue* value) const
{
    const KoDbCustomDataMap* map = namedDataAt(dataOf(this), row, column);
    if (!map)
        return Tarn::eInvalidInput;
    return map->get(name, value);
}

Tarn::ErrorStatus KoDbLinkedTableData::setCustomData(std::int32_t row, std::int32_t column, const char16_t* name,
                                                     const KoValue* value)
{
    Imp& data = dataOf(this);
    KoDbCustomDataMap* map = namedDataAt(data, row, column);
    if (!map || !name)
        return Tarn::eInvalidInput;
    // The change is tried on a copy. If the map refuses it, neither the table nor its records have
    // changed; if not, the old map is recorded before the copy replaces it.
    KoDbCustomDataMap changed = *map;
    const Tarn::ErrorStatus status = changed.set(name, value);
    if (status != Tarn::eOk)
        return status;
    data.recordNamedData(row, column);
    *map = changed;
    return Tarn::eOk;
}

KoString KoDbLinkedTableData::getToolTip(std::int32_t row, std::int32_t column) const
{
    return dataOf(this).toolTip(row, column);
}

// Null takes the tool tip away. Two negative indexes are refused, since the table data as a whole
// has no tool tip here.
Tarn::ErrorStatus KoDbLinkedTableData::setToolTip(std::int32_t row, std::int32_t column, const char16_t* toolTip)
{
    Imp& data = dataOf(this);
    const KoString text = toolTip ? KoString(toolTip) : KoString();
    if (row >= 0 && column >= 0) {
        KoLinkedTableDataCell* cell = data.cellAt(row, column);
        if (!cell)
            return Tarn::eInvalidInput;
        // A cell's old tip is recorded as text. The row and column branches below call
        // prepareForWrite(true) instead and make no such record.
        data.recordCellText(Imp::kRecordToolTip, row, column, cell->toolTip);
        cell->toolTip = text;
        return Tarn::eOk;
    }
    data.prepareForWrite(true);
    if (row >= 0) {
        KoLinkedTableDataRow* record = data.rowAt(row);
        if (!record)
            return Tarn::eInvalidInput;
        record->toolTip = text;
        return Tarn::eOk;
    }
    if (column >= 0) {
        KoLinkedTableDataColumn* record = data.columnAt(column);
        if (!record)
            return Tarn::eInvalidInput;
        record->toolTip = text;
        return Tarn::eOk;
    }
    return Tarn::eInvalidInput;
}

KoDb::CellState KoDbLinkedTableData::cellState(std::int32_t row, std::int32_t column) const
{
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    return static_cast<KoDb::CellState>(cell ? cell->state : 0);
}

// The linked bit can't be changed here: the caller's is dropped and the cell's own is kept. It has
// to match the link records, which setDataLink and removeDataLink look after. The other bits are
// replaced as a whole, so a caller that wants to change one must start from cellState.
Tarn::ErrorStatus KoDbLinkedTableData::setCellState(std::int32_t row, std::int32_t column, KoDb::CellState state)
{
    Imp& data = dataOf(this);
    KoLinkedTableDataCell* cell = data.cellAt(row, column);
    if (!cell)
        return Tarn::eInvalidInput;
    data.recordCellInt(Imp::kRecordCellState, row, column, static_cast<std::int32_t>(cell->state));
    cell->state = (state & ~KoDb::kCellStateLinked) | (cell->state & KoDb::kCellStateLinked);
    return Tarn::eOk;
}

bool KoDbLinkedTableData::isContentEditable(std::int32_t row, std::int32_t column) const
{
    // A negative index or a missing cell counts as editable, so true doesn't prove that there is a
    // cell to write to.
    if (row < 0 || column < 0)
        return true;
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    return !cell || cell->isContentEditable();
}

bool KoDbLinkedTableData::isLinked(std::int32_t row, std::int32_t column) const
{
    const KoLinkedTableDataCell* cell = dataOf(this).cellAt(row, column);
    return cell && cell->isLinked();
}

// Takes the same path as a link's fill, which calls copyRange directly; a write-back comes through
// here on the cache table.
Tarn::ErrorStatus KoDbLinkedTableData::copyFrom(const KoDbLinkedTableData* source, KoDb::TableCopyOption option,
                                                const KoCellRange& sourceRange, const KoCellRange& targetRange,
                                                KoCellRange* outRange)
{
    return dataOf(this).copyRange(source, option, sourceRange, targetRange, outRange);
}

Tarn::ErrorStatus KoDbLinkedTableData::copyFrom(const KoDbLinkedTableData* source, KoDb::TableCopyOption option)
{
    return dataOf(this).copyWhole(source, option);
}

Tarn::ErrorStatus KoDbLinkedTableData::evaluateFormula()
{
    return dataOf(this).evaluateFormulas(nullptr);
}

// Returns the former setting, so that a caller can switch translation off for a while and pass the
// result back to restore it.
bool KoDbLinkedTableData::enableFieldTranslation(bool enable)
{
    Imp& data = dataOf(this);
    // The flag is stored the other way round: a set bit means off, so cleared flags mean that
    // translation is on.
    const bool wasOn = (data.controlFlags & Imp::kFieldTranslationOff) == 0;
    // Recorded before the bit changes, even if the new setting equals the old.
    data.recordControlFlags();
    if (enable)
        data.controlFlags &= ~Imp::kFieldTranslationOff;
    else
        data.controlFlags |= Imp::kFieldTranslationOff;
    return wasOn;
}

Tarn::ErrorStatus KoDbLinkedTableData::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    // Both pointers are needed: the filer supplies the recorded data, and the class is passed on
    // with it to the implementation.
    if (!filer || !recordClass)
        return Tarn::eInvalidInput;
    return dataOf(this).applyPartialUndo(filer, recordClass);
}

Tarn::ErrorStatus KoDbLinkedTableData::zsfInFields(KoDbZsfFiler* filer)
{
    return dataOf(this).zsfInFields(filer);
}

Tarn::ErrorStatus KoDbLinkedTableData::zsfOutFields(KoDbZsfFiler* filer) const
{
    return dataOf(this).zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbLinkedTableData::ztxInFields(KoDbZtxFiler* filer)
{
    return dataOf(this).ztxInFields(filer);
}

Tarn::ErrorStatus KoDbLinkedTableData::ztxOutFields(KoDbZtxFiler* filer) const
{
    return dataOf(this).ztxOutFields(filer);
}

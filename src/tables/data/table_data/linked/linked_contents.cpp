#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/expression_text.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_evaluation.h>
#include <kodb/fields/values/formatter.h>

#include "fields/objects/table_formulas.h"
#include "foundation/strings/ascii_case.h"
#include "tables/data/table_data/content_fields.h"
#include "tables/data/table_data/linked/linked_table_data_imp.h"
#include "tables/data/table_data/table_operations.h"

#include <string>

using Imp = KoDbImpLinkedTableData;
using namespace KoCellRanges;

namespace {

constexpr const char16_t* kExpressionEvaluator = u"KoExpr";
constexpr const char16_t* kOwnerTableKey = u"_OwnerTablePtr";
constexpr const char16_t* kReferenceUpdateKey = u"KoFdUpdateTableCellRefContext";
// Field-code flags: a text field that keeps the children whose text still stands in its code.
constexpr std::int32_t kFormulaCodeFlags = KoDbField::kPreserveFields | KoDbField::kTextField;

bool isText(const KoValue& value)
{
    return value.dataType() == KoValue::kTypeString || value.dataType() == KoValue::kTypeGeneral;
}

std::u16string plainText(const char16_t* text)
{
    KoString leading;
    const KoString plain = KoFormatter::stripMTextFormatting(text, nullptr, leading);
    return plain.kwszPtr() ? std::u16string(plain.kwszPtr()) : std::u16string();
}

bool hasFieldCodes(const std::u16string& text)
{
    const std::size_t open = text.find(u"%<");
    return open != std::u16string::npos && text.find(u">%", open + 2) != std::u16string::npos;
}

// A formula typed over a field that is one expression field and no text keeps that expression field: only its
// expression changes, so its format and options stay.
bool rebuildsFormula(KoDbField& field, const char16_t* formula, Tarn::ErrorStatus& status)
{
    const char16_t* childEvaluator = nullptr;
    if (field.childCount() != 1 || !kodbHasSingleFieldWithoutText(&field, nullptr, &childEvaluator) ||
        !childEvaluator || !kodb::equalsAsciiNoCase(childEvaluator, kExpressionEvaluator))
        return false;
    KoString expression;
    if (kodbMakeExpression(formula, expression) != Tarn::eOk)
        return false;
    KoDbField* child = nullptr;
    if (field.getChild(0, child, KoDb::kForWrite) != Tarn::eOk || !child)
        return false;
    status = child->setFieldCode(expression.kwszPtr() ? expression.kwszPtr() : u"", KoDbField::kPreserveOptions);
    const char16_t* reference = child->getFieldCode(KoDbField::kObjectReference | KoDbField::kAddMarkers);
    const std::u16string code = reference ? reference : u"";
    KoArray<KoDbField*> children;
    children.append(child);
    if (status == Tarn::eOk)
        status = field.setFieldCode(code.c_str(), KoDbField::kTextField, &children);
    if (child->objectId().isValid())
        (void)child->close();
    return true;
}

// The owner-table entry that expression fields in a table read: the address of the table data as 8 bytes.
KoValue ownerTableValue(const KoDbLinkedTableData* table)
{
    const auto* address = &table;
    return KoValue(static_cast<const void*>(address), static_cast<std::uint32_t>(sizeof(table)));
}

} // namespace

Tarn::ErrorStatus Imp::deleteContentAt(std::int32_t row, std::int32_t column, std::int32_t index, bool record)
{
    KoLinkedTableDataCell* cell = cellAt(row, column);
    if (!cell)
        return Tarn::eInvalidInput;
    if (index < 0 || index >= cell->numContents())
        return Tarn::eOk;
    if (!cell->isContentEditable())
        return Tarn::eIsWriteProtected;
    if (record)
        recordCell(kRecordDeleteContent, row, column);
    prepareForWrite();
    const bool hadField = cell->contentAt(index)->contentType() == KoDb::kCellContentTypeField;
    notifyCell(cell, kChangeContent);
    cell->contents.erase(cell->contents.begin() + index);
    if (hadField)
        recomputeFieldFlag();
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::clearCellContents(std::int32_t row, std::int32_t column, bool keepFirst)
{
    KoLinkedTableDataCell* cell = cellAt(row, column);
    if (!cell)
        return Tarn::eInvalidInput;
    recordCell(kRecordDeleteContent, row, column);
    prepareForWrite();
    const bool hadField = (cell->contentKinds() & KoDb::kCellContentTypeField) != 0;
    const std::size_t keep = keepFirst && !cell->contents.empty() ? 1 : 0;
    cell->contents.erase(cell->contents.begin() + static_cast<std::ptrdiff_t>(keep), cell->contents.end());
    notifyCell(cell, kChangeContent);
    if (hadField)
        recomputeFieldFlag();
    return Tarn::eOk;
}

Tarn::ErrorStatus Imp::setFieldHolder(std::int32_t row, std::int32_t column, std::int32_t index,
                                      const KoDbObjectId& fieldId, KoDbField* field)
{
    KoLinkedTableDataCell* cell = cellAt(row, column);
    if (!cell)
        return Tarn::eInvalidInput;
    if (!cell->isContentEditable())
        return Tarn::eIsWriteProtected;
    recordCell(kRecordCellContent, row, column);
    prepareForWrite();
    KoCellContent* content = writeContent(row, column, index);
    if (!content)
        return Tarn::eInvalidInput;
    const bool hadField = content->contentType() == KoDb::kCellContentTypeField;
    notifyCell(cell, kChangeContent);
    if (fieldId.isValid())
        content->setFieldId(fieldId);
    else
        content->setFieldObject(field);
    if (content->contentType() == KoDb::kCellContentTypeField) {
        contentFlags |= kHasFieldContent;
        // The field given to the cell belongs to the table data from now on.
        if (KoDbDatabase* database = targetId().database())
            (void)kodb::tabledata::postContentField(*content, database, targetId());
    } else if (hadField)
        recomputeFieldFlag();
    return Tarn::eOk;
}

// A typed text becomes a formula, a field or a converted value here; everything else is stored as it is.
Tarn::ErrorStatus Imp::setValue(std::int32_t row, std::int32_t column, std::int32_t index, const KoValue& value,
                                std::uint32_t option)
{
    KoLinkedTableDataCell* cell = cellAt(row, column);
    if (!cell || index < 0)
        return Tarn::eInvalidInput;
    if (!cell->isContentEditable())
        return Tarn::eIsWriteProtected;
    recordCell(kRecordCellContent, row, column);
    prepareForWrite();
    KoValue stored = value;
    const KoCellContent* existing = cell->contentAt(index);
    const bool hadField = existing && existing->contentType() == KoDb::kCellContentTypeField;
    if ((option & KoValue::kParseTextForFieldCode) != 0 && isText(stored)) {
        const char16_t* text = nullptr;
        (void)stored.get(text);
        if (!text || !*text)
            return withoutRecords([&] { return deleteContentAt(row, column, index, false); });
        const std::u16string plain = plainText(text);
        const bool literal = plain.size() >= 2 && plain[0] == u'\'' && plain[1] == u'=';
        const bool formula = !literal && plain.size() >= 2 && plain[0] == u'=';
        if (literal) {
            std::u16string kept(text);
            if (const std::size_t quote = kept.find(u'\''); quote != std::u16string::npos)
                kept.erase(quote, 1);
            (void)stored.set(stored.dataType(), kept.c_str());
        } else if (formula || hasFieldCodes(plain)) {
            KoString code;
            if (formula) {
                if (const Tarn::ErrorStatus made =
                        kodb::makeExpressionFieldCodeIn(plain.c_str(), publicObject(), nullptr, code);
                    made != Tarn::eOk)
                    return made;
            } else {
                code = KoString(text);
            }
            const Tarn::ErrorStatus placed =
                placeFieldCode(row, column, index, code, formula ? plain.c_str() : nullptr);
            if (placed != Tarn::eNotApplicable)
                return placed;
        }
    }
    KoCellContent* content = writeContent(row, column, index);
    if (!content) {
        if (index != cell->numContents())
            return Tarn::eInvalidInput;
        cell->contents.push_back(cell->createContent());
        content = cell->contentAt(index);
    }
    if ((option & KoValue::kConvertTextToValue) != 0 && isText(stored)) {
        const char16_t* text = nullptr;
        (void)stored.get(text);
        KoValue::DataType type = KoValue::kTypeNone;
        KoValue::UnitType unit = KoValue::kUnitNone;
        (void)getDataType(row, column, index, type, unit);
        const KoString format = dataFormat(row, column, index);
        const bool open =
            type == KoValue::kTypeGeneral || type == KoValue::kTypeNone || (option & KoValue::kChangeDataType) != 0;
        KoValue converted;
        const std::uint32_t parse = open ? option | KoValue::kSetDefaultFormat : option;
        if (!converted.parse(text, open ? KoValue::kTypeNone : type, open ? KoValue::kUnitNone : unit, format.kwszPtr(),
                             static_cast<KoValue::ParseOption>(parse), nullptr))
            return Tarn::eInvalidInput;
        if ((option & KoValue::kChangeDataType) != 0 && converted.dataType() != type) {
            const KoValue::DataType newType = converted.dataType();
            const KoValue::UnitType newUnit = converted.unitType();
            (void)setDataType(row, column, index, &newType, &newUnit, converted.getFormat());
        }
        stored = converted;
    }
    notifyCell(cell, kChangeContent);
    (void)kodb::tabledata::setContentValueKeepingFormat(*content, stored, option);
    if (hadField)
        recomputeFieldFlag();
    return Tarn::eOk;
}

// Sets the code on the content's field, or on a new one, and stores the field when it computes something.
Tarn::ErrorStatus Imp::placeFieldCode(std::int32_t row, std::int32_t column, std::int32_t index, const KoString& code,
                                      const char16_t* formulaText)
{
    const KoCellContent* existing = cellAt(row, column)->contentAt(index);
    KoDbField* field = nullptr;
    std::unique_ptr<KoDbField> made;
    if (existing && existing->contentType() == KoDb::kCellContentTypeField) {
        if (const Tarn::ErrorStatus opened = existing->openField(field, KoDb::kForWrite); opened != Tarn::eOk)
            return opened;
    } else {
        made = std::make_unique<KoDbField>();
        field = made.get();
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!made && formulaText && rebuildsFormula(*field, formulaText, status)) {
        existing->closeField(field);
        (void)evaluateFormulas(nullptr);
        contentFlags |= kHasFieldContent;
        return status;
    }
    status = field->setFieldCode(code.kwszPtr() ? code.kwszPtr() : u"", kFormulaCodeFlags);
    if (field->childCount() < 1 && !made) {
        existing->closeField(field);
        return Tarn::eNotApplicable;
    }
    if (field->childCount() < 1)
        return Tarn::eNotApplicable;
    if (made) {
        const KoValue owner = ownerTableValue(KoDbLinkedTableData::cast(publicObject()));
        (void)field->setData(kOwnerTableKey, &owner, true);
        (void)field->evaluate(KoDbField::kDemand, tableDatabase());
        (void)field->setData(kOwnerTableKey, nullptr, true);
        if (const Tarn::ErrorStatus stored = setFieldHolder(row, column, index, KoDbObjectId::kNull, made.release());
            stored != Tarn::eOk)
            return stored;
        if (publicObject()->database()) {
            const KoCellRange cell{row, column, row, column};
            (void)contentsGetDatabase(cell);
        }
    } else {
        existing->closeField(field);
        (void)evaluateFormulas(nullptr);
    }
    contentFlags |= kHasFieldContent;
    return status;
}

Tarn::ErrorStatus Imp::getDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                   KoValue::DataType& dataType, KoValue::UnitType& unitType) const
{
    dataType = KoValue::kTypeNone;
    unitType = KoValue::kUnitNone;
    const KoCellContent* content = readContent(row, column, index);
    if (!content)
        return Tarn::eInvalidInput;
    return content->getDataType(&dataType, &unitType, nullptr);
}

Tarn::ErrorStatus Imp::setDataType(std::int32_t row, std::int32_t column, std::int32_t index,
                                   const KoValue::DataType* dataType, const KoValue::UnitType* unitType,
                                   const char16_t* format)
{
    if (!cellExists(row, column) || index < 0)
        return Tarn::eInvalidInput;
    KoCellContent* content = writeContent(row, column, index);
    if (!content)
        return Tarn::eInvalidInput;
    if (content->contentType() != KoDb::kCellContentTypeValue)
        return Tarn::eNotApplicable;
    KoValue value = content->rawValue();
    if (dataType && unitType && value.dataType() != *dataType) {
        if (!value.isValid())
            (void)value.reset(*dataType);
        else if (!value.convertTo(*dataType, *unitType))
            return Tarn::eInvalidInput;
    }
    if (unitType)
        (void)value.setUnitType(*unitType);
    if (format)
        (void)value.setFormat(format);
    content->setRawValue(value);
    return Tarn::eOk;
}

KoString Imp::dataFormat(std::int32_t row, std::int32_t column, std::int32_t index) const
{
    const KoCellContent* content = index < 0 ? nullptr : readContent(row, column, index);
    return content ? content->getFormat() : KoString();
}

KoString Imp::toolTip(std::int32_t row, std::int32_t column) const
{
    if (row >= 0 && column >= 0) {
        const KoLinkedTableDataCell* cell = cellAt(row, column);
        if (!cell)
            return KoString();
        KoString linked = linkedToolTip(row, column);
        return linked.isEmpty() ? cell->toolTip : linked;
    }
    if (row >= 0) {
        const KoLinkedTableDataRow* record = rowAt(row);
        return record ? record->toolTip : KoString();
    }
    if (column >= 0) {
        const KoLinkedTableDataColumn* record = columnAt(column);
        return record ? record->toolTip : KoString();
    }
    return KoString();
}

// Formulas

// Each formula field learns its table through the owner-table entry while it is evaluated.
Tarn::ErrorStatus Imp::evaluateFormulas(const KoCellRange* range)
{
    const KoDbLinkedTableData* table = KoDbLinkedTableData::cast(publicObject());
    const KoValue owner = ownerTableValue(table);
    KoDbDatabase* database = tableDatabase();
    Tarn::ErrorStatus result = Tarn::eOk;
    const KoCellRange cells = range ? intersection(orderCorners(*range), wholeTable(table)) : wholeTable(table);
    if ((contentFlags & kHasFieldContent) == 0 || !isCellRange(cells))
        return Tarn::eOk;
    for (std::int32_t row = cells.topRow; row <= cells.bottomRow; ++row)
        for (std::int32_t column = cells.leftColumn; column <= cells.rightColumn; ++column) {
            KoLinkedTableDataCell* cell = cellAt(row, column);
            if (!cell)
                continue;
            bool evaluated = false;
            for (const auto& content : cell->contents) {
                if (!content->hasFormula())
                    continue;
                KoDbField* field = nullptr;
                if (content->openField(field, KoDb::kForWrite) != Tarn::eOk)
                    continue;
                (void)field->setData(kOwnerTableKey, &owner, true);
                const Tarn::ErrorStatus status = field->evaluate(KoDbField::kDemand, database);
                (void)field->setData(kOwnerTableKey, nullptr, true);
                content->closeField(field);
                if (status != Tarn::eOk && result == Tarn::eOk)
                    result = status;
                evaluated = true;
            }
            if (evaluated)
                cell->changed(kChangeContent);
        }
    return result;
}

Tarn::ErrorStatus Imp::updateReferences(ReferenceChange kind, const KoCellRange& range, const KoCell* copiedTo)
{
    if ((controlFlags & kFieldTranslationOff) != 0)
        return Tarn::eInvalidContext;
    if ((contentFlags & kHasFieldContent) == 0)
        return Tarn::eOk;
    KoFdUpdateTableCellRefContext update;
    update.tableId = targetId();
    update.table = KoDbLinkedTableData::cast(publicObject());
    update.kind = static_cast<KoFdUpdateTableCellRefContext::Kind>(kind);
    update.range = range;
    if (copiedTo) {
        update.copiedToRow = copiedTo->row;
        update.copiedToColumn = copiedTo->column;
        update.singleCellCopy = true;
    }
    KoFdTranslateFieldContext context;
    context.flags = KoFd::kTranslateByEvaluator;
    context.data = &update;
    context.dataSize = sizeof(update);
    context.dataKey = kReferenceUpdateKey;
    auto translateCell = [&](KoLinkedTableDataCell* cell) {
        for (const auto& content : cell->contents) {
            if (!content->hasField())
                continue;
            KoDbField* field = nullptr;
            if (content->openField(field, KoDb::kForWrite) != Tarn::eOk)
                continue;
            (void)kodbTranslateFields(field, context);
            content->closeField(field);
        }
    };
    if (kind == kReferencesCopied && copiedTo) {
        if (KoLinkedTableDataCell* cell = cellAt(copiedTo->row, copiedTo->column))
            translateCell(cell);
        return Tarn::eOk;
    }
    for (const auto& row : rows)
        for (const auto& cell : row->cells)
            translateCell(cell.get());
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::evaluateAsTableFormula(KoDbObject* tableData, KoDbField& field)
{
    const auto* table = KoDbLinkedTableData::cast(tableData);
    if (!table)
        return Tarn::eInvalidInput;
    const KoValue owner = ownerTableValue(table);
    (void)field.setData(kOwnerTableKey, &owner, true);
    const Tarn::ErrorStatus status = field.evaluate(KoDbField::kDemand, Imp::of(table)->tableDatabase());
    (void)field.setData(kOwnerTableKey, nullptr, true);
    return status;
}

bool kodb::isTableData(const KoDbObject* object)
{
    return KoDbLinkedTableData::cast(object) != nullptr;
}

std::vector<KoDbObjectId> kodb::cellFieldIds(const KoDbObject* tableData)
{
    std::vector<KoDbObjectId> ids;
    const auto* table = KoDbLinkedTableData::cast(tableData);
    if (!table)
        return ids;
    const Imp* imp = Imp::of(table);
    for (std::int32_t row = 0; row < table->numRows(); ++row)
        for (std::int32_t column = 0; column < table->numColumns(); ++column)
            if (const KoLinkedTableDataCell* cell = imp->cellAt(row, column))
                for (const auto& content : cell->contents)
                    if (const KoDbObjectId id = content->fieldId(); id.isValid())
                        ids.push_back(id);
    return ids;
}

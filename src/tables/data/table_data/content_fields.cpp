#include <kodb/database/core/database.h>
#include <kodb/fields/objects/field.h>

#include "tables/data/table_data/content_fields.h"
#include "tables/data/table_data/linked/linked_table_data_imp.h"

namespace kodb::tabledata {

// The control flag that keeps field references as they are also marks the table data as evaluating a field.
Tarn::ErrorStatus evaluateCellField(KoDbLinkedTableData& table, KoDbField* field)
{
    if (!field)
        return Tarn::eInvalidInput;
    KoDbImpLinkedTableData* imp = KoDbImpLinkedTableData::of(&table);
    const std::int32_t before = imp->controlFlags;
    imp->controlFlags |= KoDbImpLinkedTableData::kFieldTranslationOff;
    const Tarn::ErrorStatus status = field->evaluate(KoDbField::kDemand, imp->tableDatabase());
    imp->controlFlags = before;
    return status;
}

Tarn::ErrorStatus contentField(const KoCellContent& content, KoDbField*& field, KoDb::OpenMode mode, bool single,
                               bool* isSingle)
{
    field = nullptr;
    if (isSingle)
        *isSingle = false;
    if (!content.hasField())
        return Tarn::eNullObjectId;
    if (const Tarn::ErrorStatus status = content.openField(field, mode); status != Tarn::eOk)
        return status;
    const bool one = kodbHasSingleFieldWithoutText(field);
    if (isSingle)
        *isSingle = one;
    if (single && one && field->childCount() == 1) {
        KoDbField* child = nullptr;
        if (field->getChild(0, child, mode) == Tarn::eOk && child) {
            content.closeField(field);
            field = child;
        }
    }
    return Tarn::eOk;
}

namespace {

// The texts that show a cell, its MText in the table's block and the one it is measured with, take its field as
// their "TEXT" field, and a text takes its field as a text field: it would set a field of another kind again as
// the text of its code, which for a field that its evaluator alone defines (no code, as a module's evaluator makes
// them) is an empty pair of markers, losing the evaluator and the value. So the cell's field becomes a text field
// whose one child is the field as it was.
void keepAsTextField(KoDbField& field)
{
    if (!field.isTextField())
        (void)field.convertToTextField();
}

} // namespace

Tarn::ErrorStatus postContentField(KoCellContent& content, KoDbDatabase* database, const KoDbObjectId& owner)
{
    if (!database)
        return Tarn::eInvalidInput;
    if (!content.hasField())
        return Tarn::eNotApplicable;
    if (KoDbField* held = content.heldField()) {
        // The field joins the drawing with the child fields it holds: a child left held would not be filed.
        const Tarn::ErrorStatus status = held->postInDatabase(database);
        const KoDbObjectId id = held->objectId();
        if (id.isNull())
            return status == Tarn::eOk ? Tarn::eNotInDatabase : status;
        if (owner.isValid())
            (void)held->setOwnerId(owner);
        keepAsTextField(*held);
        KoDbField* added = content.releaseHeldField();
        (void)added->close();
        content.setFieldId(id);
        return Tarn::eOk;
    }
    KoDbField* field = nullptr;
    if (content.openField(field, KoDb::kForWrite) != Tarn::eOk)
        return Tarn::eOk;
    if (owner.isValid() && field->ownerId() != owner)
        (void)field->setOwnerId(owner);
    keepAsTextField(*field);
    content.closeField(field);
    return Tarn::eOk;
}

Tarn::ErrorStatus setContentFormat(KoCellContent& content, const KoValue::DataType* dataType, const char16_t* format)
{
    if (!dataType && !format)
        return Tarn::eInvalidInput;
    if (content.hasField()) {
        if (!format)
            return Tarn::eNotApplicable;
        KoDbField* field = nullptr;
        bool isSingle = false;
        if (contentField(content, field, KoDb::kForWrite, true, &isSingle) != Tarn::eOk || !field)
            return Tarn::eNotApplicable;
        Tarn::ErrorStatus status = Tarn::eNotApplicable;
        if (!dataType || field->dataType() == *dataType)
            status = field->setFormat(format);
        if (field->objectId().isValid())
            (void)field->close();
        return status;
    }
    if (content.contentType() == KoDb::kCellContentTypeValue && format) {
        KoValue value = content.rawValue();
        (void)value.setFormat(format);
        content.setRawValue(value);
    }
    return Tarn::eOk;
}

} // namespace kodb::tabledata

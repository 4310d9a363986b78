// Small operations on the contents of one cell: emptiness, and content 0 set to a value, a field or a block.

#include <kodb/fields/values/formatter.h>
#include <kodb/tables/data/linked_table_data.h>

#include "tables/data/table_data/linked/linked_table_data_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/data/table_data/table_records.h"

namespace kodb::tabledata {

namespace {

constexpr std::uint32_t kCellChangedContent = 1;

// General values count as text too, since they may hold a string; textOf then finds out whether
// they do.
bool isText(KoValue::DataType type)
{
    return type == KoValue::kTypeString || type == KoValue::kTypeGeneral;
}

const char16_t* textOf(const KoValue& value)
{
    const char16_t* text = nullptr;
    return isText(value.dataType()) && value.get(text) ? text : nullptr;
}

// Makes content 0 when the cell has none, so setting a value, field or block works on a fresh
// cell. The result can be null when no content could be made, and the callers test for it.
KoCellContent* firstContent(KoLinkedTableDataCell& cell)
{
    if (cell.contents.empty())
        if (std::unique_ptr<KoCellContent> made = cell.createContent())
            cell.contents.push_back(std::move(made));
    return cell.contentAt(0);
}

} // namespace

// Emptiness depends on the kind of content: a number is not empty even when it is 0, while a text
// without characters is.
bool isContentEmpty(const KoCellContent& content)
{
    switch (content.contentType()) {
    case KoDb::kCellContentTypeValue: {
        const KoValue& value = content.rawValue();
        if (!value.isValid())
            return true;
        if (!isText(value.dataType()))
            return false;
        // A value of a text type that yields no string counts as empty.
        const char16_t* text = textOf(value);
        return !text || *text == u'\0';
    }
    case KoDb::kCellContentTypeField: return !content.hasField();
    case KoDb::kCellContentTypeBlock: return content.blockId().isNull();
    default: return false;
    }
}

// A cell without contents is empty, and null entries in the list are passed over.
bool areContentsEmpty(const KoLinkedTableDataCell& cell)
{
    for (const auto& content : cell.contents)
        if (content && !isContentEmpty(*content))
            return false;
    return true;
}

Tarn::ErrorStatus setContentValue(KoLinkedTableDataCell* cell, const KoValue& value)
{
    KoCellContent* content = cell ? firstContent(*cell) : nullptr;
    if (!content)
        return Tarn::eInvalidInput;
    content->setRawValue(value);
    cell->changed(kCellChangedContent);
    return Tarn::eOk;
}

// When there is no cell at the address, the null pointer becomes eInvalidInput in the overload for
// a cell.
Tarn::ErrorStatus setContentValue(KoDbLinkedTableData& data, std::int32_t row, std::int32_t column,
                                  const KoValue& value)
{
    return setContentValue(KoDbImpLinkedTableData::of(&data)->cellAt(row, column), value);
}

Tarn::ErrorStatus setContentField(KoLinkedTableDataCell* cell, const KoDbObjectId& fieldId)
{
    KoCellContent* content = cell ? firstContent(*cell) : nullptr;
    if (!content)
        return Tarn::eInvalidInput;
    cell->changed(kCellChangedContent);
    content->setFieldId(fieldId);
    return Tarn::eOk;
}

Tarn::ErrorStatus setContentBlock(KoLinkedTableDataCell* cell, const KoDbObjectId& blockId)
{
    KoCellContent* content = cell ? firstContent(*cell) : nullptr;
    if (!content)
        return Tarn::eInvalidInput;
    // A write-protected cell refuses the block before any change is reported.
    if (!cell->isContentEditable())
        return Tarn::eIsWriteProtected;
    cell->changed(kCellChangedContent);
    return content->setBlockId(blockId);
}

// Puts the formatting codes that lead the present text in front of the new text. This needs the
// option, a value content with text in it, and a new value that is text; otherwise the new value
// goes in as given.
Tarn::ErrorStatus setContentValueKeepingFormat(KoCellContent& content, const KoValue& value, std::uint32_t options)
{
    KoValue replacement = value;
    if ((options & KoValue::kPreserveMtextFormat) != 0 && content.contentType() == KoDb::kCellContentTypeValue)
        if (const char16_t* present = textOf(content.rawValue()); present && *present)
            if (const char16_t* text = textOf(value)) {
                KoString leading;
                (void)KoFormatter::stripMTextFormatting(present, nullptr, leading);
                // If the leading codes are \C1; and the new text is New, the stored text is
                // \C1;New, in the data type of the new value.
                if (!leading.isEmpty()) {
                    leading += text;
                    (void)replacement.set(value.dataType(), leading.kwszPtr());
                }
            }
    content.setRawValue(replacement);
    return Tarn::eOk;
}

} // namespace kodb::tabledata

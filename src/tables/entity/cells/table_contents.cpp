// Contents, values, fields, blocks, custom data and data links of a table's cells, and copies into the table.

#include <kodb/database/ids/object_id_array.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/entity/table_imp.h"

#include <algorithm>

// Forwards calls on a table's cells to the content object behind the table's implementation, and
// keeps the open-mode checks and change marking on the table's side. Getters assert read access
// before asking the content, and setters assert write access before touching it. Where a setter
// uses marked, the content's status passes through it, so that a refused change does not mark the
// table. Overloads without a content index work on content 0, often by calling the indexed form,
// which then does the checks. Text given out as a bare pointer may live in a cache on the
// implementation or be allocated for the caller.
std::int32_t KoDbTable::numContents(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->numContents(row, column);
}

// A cell can hold several contents; this form answers for content 0 alone and leaves the read
// check to the indexed form.
KoDb::CellContentType KoDbTable::contentType(std::int32_t row, std::int32_t column) const
{
    return contentType(row, column, 0);
}

KoDb::CellContentType KoDbTable::contentType(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->contentType(row, column, content);
}

// The result is the index of the new content, not a status, so it cannot go through marked as in
// the other content edits; the change is recorded by hand instead.
std::int32_t KoDbTable::createContent(std::int32_t row, std::int32_t column, std::int32_t index)
{
    assertWriteEnabled(0, 1);
    const std::int32_t made = tableImp()->content()->createContent(row, column, index);
    // An index of -1 means that the content made nothing, so the table stays unmarked. Any other
    // index, 0 included, counts as a change.
    if (made != -1)
        tableImp()->markChanged();
    return made;
}

// Both positions belong to the same cell: from and to are content indexes, not rows or columns.
Tarn::ErrorStatus KoDbTable::moveContent(std::int32_t row, std::int32_t column, std::int32_t from, std::int32_t to)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->moveContent(row, column, from, to));
}

// The three deleteContent forms differ in reach: one content of a cell, a cell without naming a
// content, or a range of cells. The content object does the removal and judges bad indexes; its
// status comes back to the caller.
Tarn::ErrorStatus KoDbTable::deleteContent(std::int32_t row, std::int32_t column, std::int32_t content)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->deleteContent(row, column, content));
}

Tarn::ErrorStatus KoDbTable::deleteContent(std::int32_t row, std::int32_t column)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->deleteContent(row, column));
}

Tarn::ErrorStatus KoDbTable::deleteContent(const KoCellRange& range)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->deleteContent(range));
}

// Narrower than deleteContent(row, column): the fixed index 0 limits the removal to the first
// content of the cell.
Tarn::ErrorStatus KoDbTable::deleteCellContent(std::int32_t row, std::int32_t column)
{
    return deleteContent(row, column, 0);
}

// The value is reset by deleting content 0, not by writing an empty KoValue over it.
Tarn::ErrorStatus KoDbTable::resetValue(std::int32_t row, std::int32_t column)
{
    assertWriteEnabled(0, 1);
    return tableImp()->content()->deleteContent(row, column, 0);
}

// Reads content 0 with the default format option; the four-argument form does the work for both
// shorter ones.
KoValue KoDbTable::value(std::int32_t row, std::int32_t column) const
{
    return value(row, column, 0, KoValue::kFormatDefault);
}

KoValue KoDbTable::value(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    return value(row, column, content, KoValue::kFormatDefault);
}

KoValue KoDbTable::value(std::int32_t row, std::int32_t column, std::int32_t content,
                         KoValue::FormatOption option) const
{
    assertReadEnabled();
    // Starts out default-constructed and is filled by getValue, whose status is dropped. A caller
    // therefore cannot tell a failed read from the returned value alone, and has to check the row,
    // column and content beforehand if that matters.
    KoValue result;
    (void)tableImp()->content()->getValue(row, column, content, option, result);
    return result;
}

// Passing the literal 0 as third argument selects the indexed overload, where the write check and
// the marking happen.
Tarn::ErrorStatus KoDbTable::setValue(std::int32_t row, std::int32_t column, const KoValue& value)
{
    return setValue(row, column, 0, value);
}

Tarn::ErrorStatus KoDbTable::setValue(std::int32_t row, std::int32_t column, const KoValue& value,
                                      KoValue::ParseOption option)
{
    return setValue(row, column, 0, value, option);
}

// No parse option is passed on here, so the choice of a default stays with the content object. The
// next overload hands over the caller's option.
Tarn::ErrorStatus KoDbTable::setValue(std::int32_t row, std::int32_t column, std::int32_t content, const KoValue& value)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setValue(row, column, content, value));
}

Tarn::ErrorStatus KoDbTable::setValue(std::int32_t row, std::int32_t column, std::int32_t content, const KoValue& value,
                                      KoValue::ParseOption option)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setValue(row, column, content, value, option));
}

Tarn::ErrorStatus KoDbTable::setValue(std::int32_t row, std::int32_t column, const char16_t* text,
                                      KoValue::ParseOption option)
{
    return setValue(row, column, 0, text, option);
}

Tarn::ErrorStatus KoDbTable::setValue(std::int32_t row, std::int32_t column, std::int32_t content, const char16_t* text,
                                      KoValue::ParseOption option)
{
    // Null is turned away before a KoValue is built from the pointer. The write check comes later,
    // in the indexed setValue, so a null text is refused without it.
    if (!text)
        return Tarn::eInvalidInput;
    return setValue(row, column, content, KoValue(text), option);
}

// The caller gets a pointer into a string that the table keeps in textCache, one entry per cell
// key. The pointer stays good only until the next call for the same cell, which replaces that
// string; copy the text if it must live longer.
const char16_t* KoDbTable::textString(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    const KoDbImpTable& t = *tableImp();
    // A reference to the cache slot, created empty on the first request for this cell. The cache
    // can be filled from a const method because it hangs off the implementation object.
    auto& held = t.textCache[tableCellKey(row, column)];
    // The string sits behind a unique_ptr, so its address does not depend on where the cache
    // stores its entries. The assignment destroys the string held before.
    held = std::make_unique<KoString>(t.content()->getText(row, column, 0));
    return held->kwszPtr();
}

// Shares the cache entry of textString, so a call to either one ends the life of a pointer that
// the other returned for the same cell.
const char16_t* KoDbTable::textStringConst(std::int32_t row, std::int32_t column) const
{
    return textString(row, column);
}

// Returns the string by value, so it needs no cache and the result is not affected by later calls.
KoString KoDbTable::textString(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->getText(row, column, content);
}

Tarn::ErrorStatus KoDbTable::textString(std::int32_t row, std::int32_t column, KoValue::FormatOption option,
                                        KoString& text) const
{
    return textString(row, column, 0, option, text);
}

// The text is overwritten with whatever the content formats, and the status is eOk in every case;
// it carries no news about a bad cell or content index.
Tarn::ErrorStatus KoDbTable::textString(std::int32_t row, std::int32_t column, std::int32_t content,
                                        KoValue::FormatOption option, KoString& text) const
{
    assertReadEnabled();
    text = tableImp()->content()->getText(row, column, content, option);
    return Tarn::eOk;
}

// Takes the setValue route with the text wrapped in a KoValue, while the indexed form below hands
// the raw text to the content's setText. A change to one route does not reach the other.
Tarn::ErrorStatus KoDbTable::setTextString(std::int32_t row, std::int32_t column, const char16_t* text)
{
    if (!text)
        return Tarn::eInvalidInput;
    return setValue(row, column, 0, KoValue(text), static_cast<KoValue::ParseOption>(16));
}

// The pointer goes on unchecked, so the handling of a null text is up to the content's setText.
Tarn::ErrorStatus KoDbTable::setTextString(std::int32_t row, std::int32_t column, std::int32_t content,
                                           const char16_t* text)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setText(row, column, content, text));
}

KoDbObjectId KoDbTable::fieldId(std::int32_t row, std::int32_t column) const
{
    return fieldId(row, column, 0);
}

KoDbObjectId KoDbTable::fieldId(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->getFieldId(row, column, content);
}

// Both forms without a content index answer the content's status and mark the table only when it succeeded: a
// refused field must not look set.
Tarn::ErrorStatus KoDbTable::setFieldId(std::int32_t row, std::int32_t column, const KoDbObjectId& fieldId)
{
    return setFieldId(row, column, 0, fieldId, KoDb::kCellOptionNone);
}

Tarn::ErrorStatus KoDbTable::setFieldId(std::int32_t row, std::int32_t column, const KoDbObjectId& fieldId,
                                        KoDb::CellOption option)
{
    return setFieldId(row, column, 0, fieldId, option);
}

Tarn::ErrorStatus KoDbTable::setFieldId(std::int32_t row, std::int32_t column, std::int32_t content,
                                        const KoDbObjectId& fieldId, KoDb::CellOption option)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setFieldId(row, column, content, fieldId, option));
}

KoString KoDbTable::getFormula(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->getFormula(row, column, content);
}

bool KoDbTable::hasFormula(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->hasFormula(row, column, content);
}

// The formula text is passed to the content as it is; nothing here parses or checks it.
Tarn::ErrorStatus KoDbTable::setFormula(std::int32_t row, std::int32_t column, std::int32_t content,
                                        const char16_t* formula)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setFormula(row, column, content, formula));
}

KoDbObjectId KoDbTable::blockTableRecordId(std::int32_t row, std::int32_t column) const
{
    return blockTableRecordId(row, column, 0);
}

KoDbObjectId KoDbTable::blockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t content) const
{
    assertReadEnabled();
    return tableImp()->content()->getBlockTableRecordId(row, column, content);
}

Tarn::ErrorStatus KoDbTable::setBlockTableRecordId(std::int32_t row, std::int32_t column, const KoDbObjectId& blockId,
                                                   bool autoFit)
{
    return setBlockTableRecordId(row, column, 0, blockId, autoFit);
}

// Sets the block first and its automatic scaling second, as two calls on the same content. Only
// the first decides the returned status.
Tarn::ErrorStatus KoDbTable::setBlockTableRecordId(std::int32_t row, std::int32_t column, std::int32_t content,
                                                   const KoDbObjectId& blockId, bool autoFit)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    const Tarn::ErrorStatus status = t.content()->setBlockTableRecordId(row, column, content, blockId);
    // Leaves before autoFit is applied, so a refused block changes neither the scaling flag nor
    // the table's change mark.
    if (status != Tarn::eOk)
        return status;
    (void)t.content()->setAutoScale(row, column, content, autoFit);
    // Marks by hand, since two content calls make up one change and the status of the second is
    // dropped.
    t.markChanged();
    return Tarn::eOk;
}

namespace {

// Allocates with new[], so whoever receives the pointer must free it with delete[]. The copy is
// needed because kwszPtr points into a KoString that the caller may hold only as a temporary.
char16_t* copyOut(const KoString& text)
{
    // The view measures up to the first zero character and needs a non-null pointer. For "AB" it
    // has size 2, so 3 units are allocated and the last one is the terminator.
    const std::u16string_view view(text.kwszPtr());
    auto* out = new char16_t[view.size() + 1];
    std::copy(view.begin(), view.end(), out);
    out[view.size()] = 0;
    return out;
}

} // namespace

Tarn::ErrorStatus KoDbTable::getBlockAttributeValue(std::int32_t row, std::int32_t column, const KoDbObjectId& attdefId,
                                                    char16_t*& value) const
{
    return getBlockAttributeValue(row, column, 0, attdefId, value);
}

// Gives the caller a fresh array to release with delete[]. The incoming pointer is overwritten
// without being freed, so it must not own anything; the status is eOk whatever text the content
// returned.
Tarn::ErrorStatus KoDbTable::getBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t content,
                                                    const KoDbObjectId& attdefId, char16_t*& value) const
{
    assertReadEnabled();
    value = copyOut(tableImp()->content()->getBlockAttributeValue(row, column, content, attdefId));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTable::setBlockAttributeValue(std::int32_t row, std::int32_t column, const KoDbObjectId& attdefId,
                                                    const char16_t* value)
{
    assertWriteEnabled(0, 1);
    return tableImp()->content()->setBlockAttributeValue(row, column, 0, attdefId, value);
}

Tarn::ErrorStatus KoDbTable::setBlockAttributeValue(std::int32_t row, std::int32_t column, std::int32_t content,
                                                    const KoDbObjectId& attdefId, const char16_t* value)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setBlockAttributeValue(row, column, content, attdefId, value));
}

std::int32_t KoDbTable::getCustomData(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->getCustomData(row, column);
}

Tarn::ErrorStatus KoDbTable::setCustomData(std::int32_t row, std::int32_t column, std::int32_t data)
{
    assertWriteEnabled(0, 1);
    return tableImp()->content()->setCustomData(row, column, data);
}

// This form stores values under a text key, apart from the overload that reads a single integer
// for the cell. The result goes through the data pointer and the status tells whether the content
// accepted the request.
Tarn::ErrorStatus KoDbTable::getCustomData(std::int32_t row, std::int32_t column, const char16_t* key,
                                           KoValue* data) const
{
    assertReadEnabled();
    return tableImp()->content()->getCustomData(row, column, key, data);
}

Tarn::ErrorStatus KoDbTable::setCustomData(std::int32_t row, std::int32_t column, const char16_t* key,
                                           const KoValue* data)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setCustomData(row, column, key, data));
}

KoString KoDbTable::getToolTip(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->getToolTip(row, column);
}

Tarn::ErrorStatus KoDbTable::setToolTip(std::int32_t row, std::int32_t column, const char16_t* toolTip)
{
    assertWriteEnabled(0, 1);
    return tableImp()->content()->setToolTip(row, column, toolTip);
}

// Passes on the content's own pointer; unlike textString, no copy is cached on the table.
const char16_t* KoDbTable::getColumnName(std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->getColumnName(column);
}

Tarn::ErrorStatus KoDbTable::setColumnName(std::int32_t column, const char16_t* name)
{
    assertWriteEnabled(0, 1);
    return tableImp()->content()->setColumnName(column, name);
}

// Data links.

Tarn::ErrorStatus KoDbTable::setDataLink(const KoCellRange& range, const KoDbObjectId& dataLinkId, bool update)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setDataLink(range, dataLinkId, update));
}

Tarn::ErrorStatus KoDbTable::setDataLink(std::int32_t row, std::int32_t column, const KoDbObjectId& dataLinkId,
                                         bool update)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->setDataLink(row, column, dataLinkId, update));
}

KoDbObjectId KoDbTable::getDataLink(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->getDataLink(row, column);
}

// The mode concerns the data link object, not the table, for which read access is enough here.
Tarn::ErrorStatus KoDbTable::getDataLink(std::int32_t row, std::int32_t column, KoDbDataLink*& dataLink,
                                         KoDb::OpenMode mode) const
{
    assertReadEnabled();
    return tableImp()->content()->getDataLink(row, column, dataLink, mode);
}

// Collects the ids in a local array of the type that the content fills, then appends them one by
// one. The caller's array is not emptied first, so ids already in it stay in front.
std::int32_t KoDbTable::getDataLink(const KoCellRange* range, KoArray<KoDbObjectId>& dataLinkIds) const
{
    assertReadEnabled();
    KoDbObjectIdArray ids;
    const std::int32_t found = tableImp()->content()->getDataLink(range, ids);
    for (int i = 0; i < ids.length(); ++i)
        dataLinkIds.append(ids.at(i));
    // This is the number reported by the content, not the length of the caller's array, which may
    // have held ids before.
    return found;
}

KoCellRange KoDbTable::getDataLinkRange(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->getDataLinkRange(row, column);
}

bool KoDbTable::isLinked(std::int32_t row, std::int32_t column) const
{
    assertReadEnabled();
    return tableImp()->content()->isLinked(row, column);
}

// Works on the links of the table as a whole; the overload with row and column narrows it to the
// link at one cell.
Tarn::ErrorStatus KoDbTable::removeDataLink()
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->removeDataLink());
}

Tarn::ErrorStatus KoDbTable::removeDataLink(std::int32_t row, std::int32_t column)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->removeDataLink(row, column));
}

// The direction and option go to the content unchanged, here for the table's links together and in
// the next overload for one cell.
Tarn::ErrorStatus KoDbTable::updateDataLink(KoDb::UpdateDirection direction, KoDb::UpdateOption option)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->updateDataLink(direction, option));
}

Tarn::ErrorStatus KoDbTable::updateDataLink(std::int32_t row, std::int32_t column, KoDb::UpdateDirection direction,
                                            KoDb::UpdateOption option)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->updateDataLink(row, column, direction, option));
}

// Copies.

Tarn::ErrorStatus KoDbTable::copyFrom(const KoDbLinkedTableData* source, KoDb::TableCopyOption option)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(tableImp()->content()->copyFrom(source, option));
}

// Both ranges are passed on, and newTargetRange is an output pointer that the content receives as
// given.
Tarn::ErrorStatus KoDbTable::copyFrom(const KoDbLinkedTableData* source, KoDb::TableCopyOption option,
                                      const KoCellRange& sourceRange, const KoCellRange& targetRange,
                                      KoCellRange* newTargetRange)
{
    assertWriteEnabled(0, 1);
    return tableImp()->marked(
        tableImp()->content()->copyFrom(source, option, sourceRange, targetRange, newTargetRange));
}

Tarn::ErrorStatus KoDbTable::copyFrom(const KoDbTable* source, KoDb::TableCopyOption option,
                                      const KoCellRange& sourceRange, const KoCellRange& targetRange,
                                      KoCellRange* newTargetRange)
{
    // Checked first because the next step reaches through the source to its content.
    if (!source)
        return Tarn::eInvalidInput;
    // The other table's content serves as linked table data, so this ends in the overload above,
    // which asserts write access on this table and marks it.
    return copyFrom(source->tableImp()->content(), option, sourceRange, targetRange, newTargetRange);
}

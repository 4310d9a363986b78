// A table template made from a table, and a table made from a template.

#include <kodb/tables/data/table_template.h>
#include <kodb/tables/entity/table.h>

#include "tables/entity/table_imp.h"

#include <memory>

// The template is cleared before the copy, so nothing from an earlier capture stays behind, and
// the expand-or-shrink option is added to whatever the caller asked for.
Tarn::ErrorStatus KoDbTableTemplate::capture(const KoDbTable* table, KoDb::TableCopyOption option)
{
    assertWriteEnabled();
    if (!table)
        return Tarn::eInvalidInput;
    const KoDbImpTable* imp = KoDbImpTable::of(table);
    const KoDbTableContent* content = imp ? imp->content() : nullptr;
    if (!content)
        return Tarn::eNullObjectPointer;
    (void)clear();
    return copyFrom(content, static_cast<KoDb::TableCopyOption>(option | KoDb::kTableCopyExpandOrShrinkTable));
}

Tarn::ErrorStatus KoDbTableTemplate::createTable(KoDbTable*& table, KoDb::TableCopyOption option) const
{
    // The nothrow form gives null when memory runs out, which becomes eCreateFailed. A table that
    // was made belongs to the caller.
    table = new (std::nothrow) KoDbTable(this, static_cast<KoDb::TableCopyOption>(option | 1u));
    return table ? Tarn::eOk : Tarn::eCreateFailed;
}

Tarn::ErrorStatus KoDbTable::createTemplate(KoDbTableTemplate*& tableTemplate, KoDb::TableCopyOption option) const
{
    assertReadEnabled();
    tableTemplate = new KoDbTableTemplate;
    const KoDbTableContent* content = KoDbImpTable::of(this)->content();
    // Starting from an error sends a table without content through the same cleanup as a failed
    // copy: the template is deleted and the caller's pointer set to null.
    Tarn::ErrorStatus status = Tarn::eNullObjectPointer;
    if (content) {
        (void)tableTemplate->setTableStyleId(content->tableStyleId());
        status = tableTemplate->copyFrom(content, option);
    }
    if (status == Tarn::eOk)
        return Tarn::eOk;
    delete tableTemplate;
    tableTemplate = nullptr;
    return status;
}

// How a table hears that the fields of its cells changed.

#include <kodb/fields/objects/field.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/entity/table_field_hook.h>

#include "tables/entity/table_imp.h"

// Connects a table to field events by marking its cells changed or by turning fields into plain
// text. Both operations cast the incoming object to a table and then run inside withWriteAccess,
// which borrows write access when the table is open only for read and gives it back afterwards.
KORX_CONS_DEFINE_MEMBERS(KoDbFieldHookTable, KoDbFieldHook)

KoDbFieldHookTable::KoDbFieldHookTable() = default;

KoDbFieldHookTable::~KoDbFieldHookTable() = default;

namespace {

// Runs the change with the table open for write, given back to read afterwards when it was open for read.
template <typename Change>
Tarn::ErrorStatus withWriteAccess(KoDbTable& table, Change change)
{
    // Remembered before upgrading, since afterwards the table reports write access in either case.
    const bool upgraded = !table.isWriteEnabled();
    if (upgraded)
        if (const Tarn::ErrorStatus status = table.upgradeOpen(); status != Tarn::eOk)
            return status;
    // Runs only with write access; a failed upgrade has already returned its status. The change
    // itself returns nothing, so eOk below says that it ran, not that each step in it succeeded.
    change();
    if (upgraded)
        (void)table.downgradeOpen();
    return Tarn::eOk;
}

} // namespace

// Evaluates no field itself: it marks the cells and the table as changed.
Tarn::ErrorStatus KoDbFieldHookTable::updateFields(KoDbObject* object, std::int32_t)
{
    KoDbTable* table = KoDbTable::cast(object);
    if (!table)
        return Tarn::eInvalidInput;
    return withWriteAccess(*table, [&] {
        KoDbImpTable& t = *KoDbImpTable::of(table);
        table->assertWriteEnabled(0, 1);
        t.markAllCellsChanged();
        t.markChanged();
    });
}

// Visits each content of each cell and replaces a field by its current text, but only a field
// without child fields.
Tarn::ErrorStatus KoDbFieldHookTable::convertFieldsToText(KoDbObject* object)
{
    KoDbTable* table = KoDbTable::cast(object);
    if (!table)
        return Tarn::eInvalidInput;
    return withWriteAccess(*table, [&] {
        KoDbTableContent& c = *KoDbImpTable::of(table)->content();
        for (std::int32_t row = 0; row < c.numRows(); ++row)
            for (std::int32_t column = 0; column < c.numColumns(); ++column)
                for (std::int32_t i = 0; i < c.numContents(row, column); ++i) {
                    KoDbField* field = nullptr;
                    if (c.getField(row, column, i, field, KoDb::kForRead) != Tarn::eOk || !field)
                        continue;
                    // Must be read before close, after which the pointer is no longer used.
                    const bool plain = field->childCount() == 0;
                    (void)field->close();
                    if (!plain)
                        continue;
                    // Taken before setValue, which overwrites the content that the text comes
                    // from.
                    const KoString text = c.getText(row, column, i);
                    (void)table->setValue(row, column, i, KoValue(text.kwszPtr()));
                }
    });
}

Tarn::ErrorStatus KoDbFieldHookTable::fieldChanged(KoDbObject*, KoDbField* field, std::int32_t)
{
    return field ? Tarn::eNotImplementedYet : Tarn::eInvalidInput;
}

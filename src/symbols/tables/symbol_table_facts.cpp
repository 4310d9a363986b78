/*
 * Answers name look-ups in a symbol table known by its id, opening the table for read and closing
 * it again within the call, so that callers need not manage an open table.
 */
#include <kodb/database/objects/open.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/entities/facts/symbol_table_facts.h"

namespace kodb {

Tarn::ErrorStatus symbolRecordNamed(KoDbObjectId tableId, const char16_t* name, KoDbObjectId& id)
{
    KoDbSymbolTable* table = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(table, tableId, KoDb::kForRead); opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus found = table->getAt(name, id);
    const Tarn::ErrorStatus closed = table->close();
    // A failed look-up outranks the status of the close.
    return found != Tarn::eOk ? found : closed;
}

bool symbolTableHas(KoDbObjectId tableId, const char16_t* name)
{
    KoDbSymbolTable* table = nullptr;
    // A table that does not open gives the same answer as a missing name.
    if (kodbOpenKoDbObject(table, tableId, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool has = table->has(name);
    (void)table->close();
    return has;
}

} // namespace kodb

#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

namespace kodb {

// What entities need to know of the symbol tables that they name records of; the symbol tables answer.

/// The record of a name in the symbol table of an id: the status of opening the table or of its search.
Tarn::ErrorStatus symbolRecordNamed(KoDbObjectId tableId, const char16_t* name, KoDbObjectId& id);
/// Whether the symbol table of an id opens and holds a record of the name.
bool symbolTableHas(KoDbObjectId tableId, const char16_t* name);

} // namespace kodb

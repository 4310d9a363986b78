#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

namespace kodb {

// What the database needs to know of dictionaries; the dictionaries answer.

/// The entry of a name in the dictionary of an id: the status of opening the dictionary or of its search.
Tarn::ErrorStatus dictionaryEntryNamed(KoDbObjectId dictionaryId, const char16_t* name, KoDbObjectId& id);

} // namespace kodb

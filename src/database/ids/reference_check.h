#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

class KoDbDatabase;

namespace kodb {

/// Whether an object of `database` may keep a reference to the object of the id: eOk for the null id, a marker
/// and an id of that database (of any live database while the holder is in none); eInvalidInput for an id whose
/// database is gone, eWrongDatabase for an id of another database. A reference to another database's object would
/// outlive that database in this one.
Tarn::ErrorStatus checkOwnReference(const KoDbDatabase* database, KoDbObjectId id);

} // namespace kodb

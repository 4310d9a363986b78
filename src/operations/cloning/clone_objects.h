#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/foundation/basics/array.h>

#include <cstdint>

class KoDbDatabase;

namespace kodb::cloning {

/// The core of deepCloneObjects, wblockCloneObjects and the named wblock, run on the database that holds the
/// objects: begins the clone (or joins the running one), lets each object clone itself under the owner, places
/// clones that have no owner yet, and ends the clone unless deferXlation. A failure aborts the clone.
Tarn::ErrorStatus cloneObjects(KoDbDatabase& database, const KoArray<KoDbObjectId>& objectIds, KoDbObjectId ownerId,
                               const char16_t* name, std::int32_t uniqueName, KoDbIdMapping& idMap,
                               KoDb::DuplicateRecordCloning drc, bool deep, bool deferXlation);

} // namespace kodb::cloning

#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

class KoDbDimension;
class KoDmComponent;

// The last dimension of the current document, which a host continues from: kept in the current globals, by id for a
// dimension in a drawing and as the object itself for one in none.
namespace ShareDB {

/// The handle of the last dimension; null without globals or without one.
KODB_API KoDmComponent* getLastDim();
/// A handle of the id replaces the one before: eNullObjectPointer without globals.
KODB_API Tarn::ErrorStatus setLastDim(KoDbObjectId id);
/// A handle of the dimension's id, or of the dimension itself when it has none (the handle then owns it), replaces
/// the one before; a null dimension leaves none. eNullObjectPointer without globals.
KODB_API Tarn::ErrorStatus setLastDim(KoDbDimension* dimension);
/// The last dimension opened for read: one in no drawing, or one of the host's working drawing in its current space;
/// null otherwise (whatever was opened is closed again).
KODB_API KoDbDimension* openLastDim();
/// Closes what openLastDim opened.
KODB_API void closeLastDim();
/// A copy of the last dimension that openLastDim finds, the caller's; null when there is none.
KODB_API KoDbDimension* cloneLastDim();

} // namespace ShareDB

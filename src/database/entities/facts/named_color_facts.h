#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

class KoCmColor;
class KoDbDatabase;

namespace kodb {

/// The colour object that the drawing's colour dictionary holds for a named colour, under its key: made and added
/// when there is none. Tells whether the dictionary opened; a status on every failure. Defined by the
/// dictionaries.
Tarn::ErrorStatus namedColorEntry(KoDbDatabase* database, const KoCmColor& color, KoDbObjectId& id, bool& opened);

} // namespace kodb

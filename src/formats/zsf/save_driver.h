#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbDatabase;
struct SecurityParams;

namespace kodb::zsf {

class ZsfFileInt;

/// Writes the whole database into a file opened for writing, in the file's format version. Every change the
/// save makes to the live database (preparing objects for an older format) happens inside a transaction that is
/// aborted at the end, so the database is left as it was, the header's save stamps aside. The file stays open;
/// on failure it holds a partial drawing and the database's next incremental save must be a full one.
/// With prepareOlderVersion, objects are first prepared for a format older than the current one.
Tarn::ErrorStatus saveToFile(KoDbDatabase& database, ZsfFileInt& file, const SecurityParams* security,
                             bool emergencySave, bool prepareOlderVersion = false);

} // namespace kodb::zsf

#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbAuditInfo;
class KoDbDatabase;
class KoZsfFileHandle;

/// Makes a new database, without default contents, and reads an open drawing file into it: 0 with the database
/// in result (which then owns the file), 2 for a file of a later release, -1 for any other failure (result null).
/// keepUndoRecording leaves undo recording on in the new database; noDocument makes it stand alone. An audit
/// asks for the salvage of a damaged file, which this build does not do yet (-1).
KODB_API std::int32_t kodbReadDrawing(KoDbDatabase** result, KoZsfFileHandle* file, KoDbAuditInfo* auditInfo,
                                      bool announce, bool keepUndoRecording, bool noDocument, bool skipLayoutSetup,
                                      const char16_t* password);

/// Why the last read of a drawing file by KoDbDatabase::readZsfFile on this thread failed: the file, the part of it
/// that failed where one is known (its opening, object map, header or classes section, the sections beside its
/// objects, its objects or its protection), the status by name and meaning and, for an opening refused for what
/// the file holds, what the reader found there. Empty after a read that succeeded.
/// Valid until the thread's next read.
KODB_API const char16_t* kodbLastZsfReadMessage();

/// Plot styles of a drawing of release 14 or older, as the host's preferences ask: without the host's internal
/// services, colour-dependent plot styles. A host whose new drawings use named plot styles gets them, unless the
/// file kept its own plot-style values: the colours are translated by the host's pen table, and the current plot
/// style (with the defaults of the plot-style dictionary when no pen table can be used) follows the host's default
/// plot-style names. Always eOk.
KODB_API Tarn::ErrorStatus setupPlotStyleForR14AndOlder(KoDbDatabase* database);

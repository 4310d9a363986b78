#pragma once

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

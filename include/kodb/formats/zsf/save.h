#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

class KoDbDatabase;
struct SecurityParams;

/// Saves a database in the current format (version 27), in the formats of releases 14 (21), 2000 (23) and 2004
/// (25), without protection. The reactors are asked first: a vetoed save leaves an existing file untouched. The
/// file is written beside the target and renamed over it, so that a failed save leaves the file that was there.
/// eInvalidInput for a partially opened database, eRirLockFileFound beside a lock file. The hook of
/// kodbSetBeforeSaveFuncPointer runs once the reactors agreed.
KODB_API Tarn::ErrorStatus kodbSaveAsCurrent(KoDbDatabase* database, const char16_t* fileName);
KODB_API Tarn::ErrorStatus kodbSaveAsR14(KoDbDatabase* database, const char16_t* fileName);
KODB_API Tarn::ErrorStatus kodbSaveAs2000(KoDbDatabase* database, const char16_t* fileName);
KODB_API Tarn::ErrorStatus kodbSaveAs2004(KoDbDatabase* database, const char16_t* fileName);
/// KoDbDatabase::saveAs(fileName, security).
KODB_API Tarn::ErrorStatus kodbSaveAs(KoDbDatabase* database, const char16_t* fileName,
                                      const SecurityParams* security = nullptr);

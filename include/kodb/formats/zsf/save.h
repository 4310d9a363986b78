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

/// Whether a save by name gives the drawing a new version identifier (VERSIONGUID); on for every new database.
KODB_API void kodbiSetUpdateVersionGuidInSaveHook(KoDbDatabase* database, bool on);

/// Brings the drawing's file up to date with what changed since it was last read or saved whole: only the changed
/// objects, the header, the classes and the object map are written, into a copy of that file which then replaces
/// fileName in one rename (the old fileName kept as ".bak" when the host's preferences ask for a backup and
/// noBackup is clear). sameFile tells that fileName is the drawing's own file, which stays attached.
/// eNotImplementedYet when the host offers no internal services; eZsfNeedsAFullSave when a full save is needed:
/// a file of another format, one changed since, too many changes, or a full save that is due.
KODB_API Tarn::ErrorStatus kodbIncrementalSaveAs(KoDbDatabase* database, const char16_t* fileName, bool noBackup,
                                                 bool sameFile);

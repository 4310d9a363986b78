#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoZsfFileHandle;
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

/// Opens a drawing file for writing in a format version (21, 23, 25 or 27), replacing any file of that name: the
/// handle to give kodbSaveAsZsf, closed by KoZsfFileHandle::close. Null with eInvalidInput for another version, or
/// with the status of the file system.
KODB_API KoZsfFileHandle* kodbOpenFileForWrite(const char16_t* fileName, KoDb::KoDbZsfVersion version,
                                               Tarn::ErrorStatus& status);

/// Writes the whole database into a file opened for writing, in the file's format version, what an older format
/// cannot hold prepared for it first; the database is left as it was, the header's save stamps aside. An
/// emergency save writes the objects in handle order only and marks the file as unfinished. The file stays open.
KODB_API Tarn::ErrorStatus kodbSaveAsZsf(KoDbDatabase* database, KoZsfFileHandle* file,
                                         const SecurityParams* security = nullptr, bool emergencySave = false);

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

/// The room of a file name that getZSFTempFileName gives, its terminating zero included.
inline constexpr std::uint32_t kZsfTempFileNameRoom = 260;

/// Makes a new empty file under a name that no file had, in `directory` (the host's temporary folder when null or
/// empty), its name beginning with `prefix`, and gives its path in `result`, which holds kZsfTempFileNameRoom
/// characters and is emptied first. The caller removes the file. eFilerError when the path does not fit or the
/// file system gives no reason; otherwise the status of the file system's failure.
KODB_API Tarn::ErrorStatus getZSFTempFileName(const char16_t* prefix, const char16_t* directory, char16_t* result);

namespace ShareDB {

/// The name of the user who runs the process, asked of the system once and kept for the process; asked again while
/// it is empty.
KODB_API const char16_t* getCachedUserName();

} // namespace ShareDB

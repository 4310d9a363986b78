#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbBlockTableRecord;
class KoDbDatabase;

/// The host's context of a reference file search, which the library never looks into: host function 54 makes one
/// for a drawing, host function 90 receives it with each search, and host function 55 ends it.
struct KoProjectInfo;

namespace KoDb {

/// The command an operation on external references runs under.
enum XrefCmd : std::int32_t {
    kXrefCmdAttach = 0,  ///< attach a file as a new (or existing) reference
    kXrefCmdResolve = 1, ///< resolve a reference of a drawing just read
    kXrefCmdReload = 2,  ///< read a reference's file again
    kXrefCmdOverlay = 5, ///< attach as an overlay: drawings that attach the host do not see it
};

/// The subcommand that reactors hear an operation on external references as.
enum KoXrefSubCommand : std::int32_t {
    kXrefAttach = 0,
    kXrefBind = 1,
    kXrefDetach = 4,
    kXrefOverlay = 3,
    kXrefReload = 5,
    kXrefResolve = 6,
    kXrefUnload = 7,
    kXrefXBind = 8,
};

} // namespace KoDb

// External references. A reference is a block of the host drawing that stands for another drawing file. The file
// is read into a database of its own that the host keeps (and deletes with itself); the block borrows that
// drawing's model space instead of holding copies, and the layers, linetypes, text styles, dimension styles and
// applications that the drawing uses come into the host as records named "REF|NAME", to which the drawing's own
// records forward. A path is stored as given (either separator, any case) and searched for as described with
// kodbFindXrefFile.

/// Attaches the drawing at path as the reference `name` (derived from the file name when null) and reads it, with
/// the drawings it references in turn. blockId gets the block. An existing reference of that name is loaded again
/// if it is not loaded. eInvalidInput for a null host or path; an attach that fails (eFileNotFound,
/// eFileAccessErr, eDuplicateRecordName for a name an ordinary block holds, eSelfReference for the host itself,
/// ...) leaves the host as it was.
KODB_API Tarn::ErrorStatus kodbAttachXref(KoDbDatabase* host, const char16_t* path, const char16_t* name,
                                          KoDbObjectId& blockId);
/// The same as an overlay: the drawings nested in it are loaded, but a drawing that attaches this host does not
/// see the overlay.
KODB_API Tarn::ErrorStatus kodbOverlayXref(KoDbDatabase* host, const char16_t* path, const char16_t* name,
                                           KoDbObjectId& blockId);
/// The same two without undo recording of the attach itself.
KODB_API Tarn::ErrorStatus kodbiAttachXrefNoUndo(KoDbDatabase* host, const char16_t* path, const char16_t* name,
                                                 KoDbObjectId& blockId);
KODB_API Tarn::ErrorStatus kodbiOverlayXrefNoUndo(KoDbDatabase* host, const char16_t* path, const char16_t* name,
                                                  KoDbObjectId& blockId);

/// Resolves every reference of a drawing that is not loaded (after a read). A reference whose file is missing
/// stays unresolved with the file-not-found status; the call still answers eOk. With keepStatus the dependent
/// records keep their resolution state. The host defaults to the working database.
KODB_API Tarn::ErrorStatus kodbResolveCurrentXRefs(KoDbDatabase* host, bool relink = true, bool keepStatus = false);
KODB_API Tarn::ErrorStatus resolveCurrentXRefs(KoDbDatabase* host);
/// The function called last by kodbResolveCurrentXRefs with the host; null for none. Thread rule: set by the host
/// while no resolution runs.
KODB_API void kodbSetXResolveCurrentXrefsCBFunc(void (*callback)(KoDbDatabase*));

/// Reads chosen references again (an unloaded one is loaded). A file that is missing or cannot be read leaves
/// the reference unresolved and answers eFileNotFound or eFileAccessErr; other failures take the reload back.
/// eInvalidInput for an empty list or no host, eWrongObjectType for an id that is no reference of the host.
KODB_API Tarn::ErrorStatus kodbReloadXrefs(KoDbDatabase* host, const KoArray<KoDbObjectId>& blocks, bool quiet = false);
/// The same, only pointing each block at the drawing already loaded for it, without reading.
KODB_API Tarn::ErrorStatus kodbXrefReloadJustWithRedirection(KoDbDatabase* host, const KoArray<KoDbObjectId>& blocks,
                                                             bool quiet = false);
/// Unloads chosen references: their blocks keep path and references but show nothing until reloaded.
/// eInvalidInput, eWrongObjectType as kodbReloadXrefs.
KODB_API Tarn::ErrorStatus kodbUnloadXrefs(KoDbDatabase* host, const KoArray<KoDbObjectId>& blocks, bool quiet = false);
/// Detaches a reference: its block, the references to it in the host and its dependent records go, with the
/// references nested in it that nothing else needs. eNotAnXref for a block that is no reference; eDuplicateKey,
/// changing nothing, when it is still needed by another reference or block.
KODB_API Tarn::ErrorStatus kodbDetachXref(KoDbDatabase* host, KoDbObjectId blockId);

/// Binds resolved references into the host: their entities become the block's own and their dependent records
/// ordinary ones, named "REF$0$NAME" (the lowest free number), or in insert mode "NAME", merged into a record of
/// that name the host has. With allowUnresolved a reference that is not loaded becomes a block with a text that
/// names its file. A refused bind (a listed reference not loaded, or nested below one not bound with it) answers
/// eXRefDependent; eInvalidInput for an empty list, eWrongObjectType for an id that is no reference.
KODB_API Tarn::ErrorStatus kodbBindXrefs(KoDbDatabase* host, const KoArray<KoDbObjectId>& blocks, bool insertMode,
                                         bool allowUnresolved = false, bool quiet = false);
/// Binds chosen dependent records (of loaded references) alone: each becomes an ordinary record "REF$0$NAME";
/// a layer takes its dependent linetype along. Registered applications are accepted and left as they are. There is
/// no insert mode for single records: asking for it is told and binds as above. Unless quiet, the count bound of
/// each kind is told. eInvalidInput for an empty list, eWrongObjectType for a record that is not dependent.
KODB_API Tarn::ErrorStatus kodbXBindXrefs(KoDbDatabase* host, const KoArray<KoDbObjectId>& symbols,
                                          bool insertMode = false, bool quiet = false);

/// Whether a stored reference path is relative: it names no drive ("C:"), no server ("\\srv") and does not begin
/// with a separator.
KODB_API bool xrefIsRelativePath(const char16_t* path);
/// Finds the file of a reference path for a host drawing: a relative path against searchBase (the folder of the
/// referencing drawing; the host's folder when null), then against the host's folder, then the bare file name in
/// the host's folder, then through the host's file search. fullPath (at least 260 units) receives the file found.
/// Files are only looked for and read as drawings, nothing else.
KODB_API bool kodbFindXrefFile(KoDbDatabase* host, const char16_t* path, const char16_t* searchBase, char16_t* fullPath,
                               std::int32_t bufferLength);

/// Whether a drawing is locked by its lock file: the path with its extension (what follows the last '.' behind
/// the last separator) replaced by ".zsk", or ".zsk" appended, names an existing file.
KODB_API bool kodbZskFileExists(const char16_t* path);
/// Escapes a reference name for a wildcard pattern: every character that is neither a letter, a digit nor white
/// space gets a backquote before it, unless a backquote stands before it already.
KODB_API void kodbIntMungeXrefName(std::u16string& name);
/// The text of a message of external references by its set and number: set 57 the kinds of records (1 to 46),
/// set 377 what resolving, binding and cleaning up tell (1 to 79). Never null: another set or number, or a number
/// without a text, gives the empty text.
using KoDbXrefMessageFunction = const char16_t* (*)(std::int32_t set, std::int32_t number);
/// The message function of external references. It looks each text up once and keeps it for the process.
KODB_API KoDbXrefMessageFunction getXmsgFuncPtr();
/// The empty block of a drawing at which nested references that must draw nothing are pointed, made on first
/// request. eNoDatabase for a null database.
KODB_API Tarn::ErrorStatus kodbiGetTerminatorBlockId(KoDbDatabase* database, KoDbObjectId& id);
/// Sets or clears the reference mark of a block record open for write (recorded for undo). eNullObjectPointer
/// for a null record.
KODB_API Tarn::ErrorStatus kodbiSetXrefFlags(KoDbBlockTableRecord* block, bool on);
/// Whether the file of a loaded reference changed since its drawing was read: changed is set when its size or
/// time differs from those recorded at the read (and is true for a block that is no loaded reference). Answers
/// whether the file was found; false for a null block or one that is no reference.
KODB_API bool koedHasXrefChanged(KoDbBlockTableRecord* block, bool useCachedInfo, bool& changed);
/// Makes a dependent linetype or text style depend on another reference block, the text styles of a linetype's
/// shapes with it, and marks it resolved; with report a record that was resolved already is told. eOk and no change
/// for a record that is not dependent; eWrongDatabase when record and block lie in different drawings;
/// eWrongObjectType for a record of another kind.
KODB_API Tarn::ErrorStatus kodbMoveXrefDependency(KoDbObjectId recordId, KoDbObjectId blockId, bool report);
/// The function told, while a reference's file is looked for, the name of the drawing that places the reference
/// and the reference's path; null for none. Thread rule: set by the host while no resolution runs.
KODB_API void setParentNameCallbackFuncPtr(void (*callback)(const char16_t* name, const char16_t* path));

/// A record of the list kodbFindXrefs makes; the caller frees the list.
struct XrefFileData
{
    char16_t* name = nullptr;
    char16_t* path = nullptr;
    KoDbObjectId blockId;
    XrefFileData* next = nullptr;
    ~XrefFileData();
};
/// Reads a drawing file into a new database (the caller's) and lists its reference blocks. False, database null,
/// when the file does not read.
KODB_API bool kodbFindXrefs(const char16_t* fileName, XrefFileData*& list, KoDbDatabase*& database,
                            bool noDocument = false);
/// Every reference drawing of the database whose file is path lets the file go, loading first what it still reads
/// from it. 1 when a drawing of that file was found, else 0.
KODB_API std::int32_t kodbReleaseXrefFileLockForFile(KoDbDatabase* database, const char16_t* path);
/// Has the drawing file of every reference drawing of the database flush its buffers. eNullObjectPointer for a
/// null database; else the first failure met, or eOk. Defined with the drawing files.
KODB_API Tarn::ErrorStatus kodbFlushXrefFileBuffers(KoDbDatabase* database);
/// For a host without its own message output (host function 46): deletes a drawing the host read for itself,
/// as the working database for the time of its destruction, and clears the host file words of the current
/// globals. Nothing for a null database or a host with that output.
KODB_API void kodbReleaseHostZsf(KoDbDatabase* database);
/// The full path from which a reference's database was read; null for a null database or one not read as such.
KODB_API const char16_t* kodbOriginalXrefFullPathFor(const KoDbDatabase* database);

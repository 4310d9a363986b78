// The ways into a save: the target version, the events around it, and the file that replaces the target only
// when everything was written.

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_replacement.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/host/process_settings.h>

#include "database/core/database_imp.h"
#include "database/core/save_notices.h"
#include "database/undo/undo_controller_imp.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/reading/partial_open.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/writing/save_driver.h"
#include "foundation/basics/held_exception.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace kodb::zsf {

using kodb::platform::FileReplacement;

namespace {

/// Begins the replacement of the target and makes its scratch file: null, with the status, for a target that
/// cannot be written or whose scratch cannot be made.
ZsfFileInt* openScratch(FileReplacement& replacement, const std::u16string& target, KoDb::KoDbZsfVersion version,
                        Tarn::ErrorStatus& status)
{
    status = mapSystemError(replacement.begin(target));
    if (status != Tarn::eOk)
        return nullptr;
    // The open may make the file before its container fails to start; the replacement removes it then.
    return ZsfFileInt::openForWrite(replacement.scratch().c_str(), version, status);
}

/// Writes the database into the scratch file and, when everything was written, flushed and closed, renames it over
/// the target in one step. On any failure the scratch file is removed and the target is as it was.
Tarn::ErrorStatus writeAndReplace(KoDbDatabase& database, FileReplacement& replacement, ZsfFileInt* file,
                                  const std::u16string& target, const SecurityParams* security,
                                  bool prepareOlderVersion)
{
    // A failed allocation while the drawing is written goes on to the caller: the scratch is closed all the same,
    // and the replacement removes it.
    struct CloseIfThrown
    {
        ~CloseIfThrown()
        {
            KoZsfFileHandle* handle = file;
            if (handle)
                try {
                    (void)KoZsfFileHandle::close(handle);
                } catch (...) {
                }
        }
        ZsfFileInt* file;
    } closeIfThrown{file};
    Tarn::ErrorStatus status = saveToFile(database, *file, security, false, prepareOlderVersion);
    closeIfThrown.file = nullptr;
    KoZsfFileHandle* handle = file;
    const Tarn::ErrorStatus closed = KoZsfFileHandle::close(handle);
    if (status == Tarn::eOk)
        status = closed;
    if (status == Tarn::eOk)
        status = mapSystemError(replacement.complete());
    if (status != Tarn::eOk)
        return status;
    fileStateOf(database).lastFile = target;
    return status;
}

KoDbEventImp* events()
{
    return KoDbEventImp::koDbEventObj();
}

/// Tells the listeners how the save ended, keeping a listener's exception with the others.
void tellSaveEnded(KoDbDatabase* database, const char16_t* fileName, Tarn::ErrorStatus status, HeldException& held)
{
    KoDbEventImp* broadcaster = events();
    if (!broadcaster)
        return;
    held.run([&] {
        if (status == Tarn::eOk)
            broadcaster->sendSaveComplete(database, fileName);
        else
            broadcaster->sendAbortSave(database);
    });
}

/// The direct path: the reactors are asked before anything is written.
Tarn::ErrorStatus saveDirect(KoDbDatabase* database, const char16_t* fileName, KoDb::KoDbZsfVersion version,
                             const SecurityParams* security)
{
    if (!database || !fileName)
        return Tarn::eInvalidInput;
    if (!isSaveVersion(version))
        return Tarn::eInvalidInput;
    if (database->isPartiallyOpened())
        return Tarn::eInvalidInput;
    const std::u16string target = fileName;
    if (kodbRirFileExists(target))
        return Tarn::eRirLockFileFound;
    const KoDbUndoRedoKeeper redo(*database);
    // An index that cannot be rebuilt is left as it was: it does not stop the save.
    (void)KoDbIndexFilterManager::updateIndexes(database);
    // The file is made before the reactors are asked: a target that cannot be written, or that another open holds
    // (the drawing's own file among them), is refused with no event.
    FileReplacement replacement;
    Tarn::ErrorStatus status = Tarn::eOk;
    ZsfFileInt* file = openScratch(replacement, target, version, status);
    if (!file)
        return status;
    // Refused before the write: the scratch is closed, and the replacement removes it.
    const auto closeScratch = [&file] {
        KoZsfFileHandle* handle = file;
        (void)KoZsfFileHandle::close(handle);
    };
    if (const Tarn::ErrorStatus busy = mapSystemError(replacement.targetIsFree()); busy != Tarn::eOk) {
        closeScratch();
        return busy;
    }
    // A host callback that throws does not stop the save: the exception goes on once the save is done.
    kodb::HeldException held;
    if (events())
        if (const Tarn::ErrorStatus veto = sendBeginSaveHolding(database, fileName, held); veto != Tarn::eOk) {
            closeScratch();
            held.rethrow();
            return veto;
        }
    if (KoDbBeforeSaveFunc hook = kodbBeforeSaveFuncPointer())
        held.run([&] { hook(database); });
    // The direct path saves as the whole save of a drawing does, with undo recording on.
    status = writeAndReplace(*database, replacement, file, target, security, true);
    tellSaveEnded(database, fileName, status, held);
    held.rethrow();
    return status;
}

/// The replace path: every object still in the file is read and the file let go first, since the target may be
/// the drawing's own file.
Tarn::ErrorStatus saveReplacing(KoDbDatabase& database, const char16_t* fileName, KoDb::KoDbZsfVersion version,
                                const SecurityParams* security)
{
    const std::u16string target = fileName;
    if (kodbRirFileExists(target))
        return Tarn::eRirLockFileFound;
    const KoDbUndoRedoKeeper redo(database);
    kodb::HeldException held;
    if (events())
        if (const Tarn::ErrorStatus veto = sendBeginSaveHolding(&database, fileName, held); veto != Tarn::eOk) {
            held.rethrow();
            return veto;
        }
    // What a partial open kept is recorded before every object is read for the save.
    Tarn::ErrorStatus status = database.isPartiallyOpened() ? preprocessBeforePartialOpenSave(database) : Tarn::eOk;
    if (status == Tarn::eOk)
        status = database.closeInput(true);
    if (status == Tarn::eOk)
        (void)KoDbIndexFilterManager::updateIndexes(&database);
    if (status == Tarn::eOk)
        if (fileStateOf(database).updateVersionGuidInSave)
            status = KoDbImpDatabase::of(&database)->header().newVersionGuid();
    FileReplacement replacement;
    if (status == Tarn::eOk)
        if (ZsfFileInt* file = openScratch(replacement, target, version, status))
            status = writeAndReplace(database, replacement, file, target, security, version != KoDb::kZsf2010);
    tellSaveEnded(&database, fileName, status, held);
    held.rethrow();
    return status;
}

} // namespace

} // namespace kodb::zsf

namespace kodb::zsf {
namespace {

/// The save that reads every object still in the file and lets the file go first.
Tarn::ErrorStatus saveWhole(KoDbDatabase& database, const char16_t* fileName, KoDb::KoDbZsfVersion version,
                            const SecurityParams* security)
{
    // A database that the host does not show has no extents worth keeping: the save records them as empty.
    const KoDbUndoRedoKeeper redo(database);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || host->workingDatabase() != &database) {
        KoDbHeader& header = KoDbImpDatabase::of(&database)->header();
        header.storeValue(kodb::HeaderKey::kExtmax, kodb::HeaderValue::ofPoint(1e-20, 1e-20, 1e-20));
        header.storeValue(kodb::HeaderKey::kExtmin, kodb::HeaderValue::ofPoint(1e20, 1e20, 1e20));
    }
    return kodb::holdingCallbacks([&] { return saveReplacing(database, fileName, version, security); });
}

/// Takes the file that a save just wrote up as the drawing's input, opened as the drawing's file was; a partially
/// opened drawing then lets go of the objects that the save wrote. The status of the open or of the letting go;
/// a file that cannot be taken up is remembered, so that the next save writes there.
Tarn::ErrorStatus takeUpSavedFile(KoDbDatabase& database, DrawingFileState& state, const DrawingFileState::OwnFile& own,
                                  bool saved)
{
    Tarn::ErrorStatus reopened = Tarn::eOk;
    ZsfFileInt* file = ZsfFileInt::openForRead(own.name.c_str(), own.access, own.share, false, reopened);
    const bool attached = file && !file->needsRecovery();
    if (attached) {
        state.attachInput(file);
        if (saved && database.isPartiallyOpened())
            reopened = postprocessAfterPartialOpenSave(database);
    } else if (file) {
        KoZsfFileHandle* handle = file;
        (void)KoZsfFileHandle::close(handle);
        reopened = Tarn::eZsfNeedsRecovery;
    }
    // Every object is in memory after the save, so the drawing does without its file until the next save there.
    state.detachedOwnFile = attached ? DrawingFileState::OwnFile{} : own;
    return file ? reopened : Tarn::eOk;
}

} // namespace
} // namespace kodb::zsf

Tarn::ErrorStatus KoDbDatabase::saveAs(const char16_t* fileName, bool closeInputFirst, KoDb::KoDbZsfVersion version,
                                       const SecurityParams* security)
{
    if (!fileName || !kodb::zsf::isSaveVersion(version))
        return Tarn::eInvalidInput;
    if (!closeInputFirst)
        return kodb::holdingCallbacks([&] { return kodb::zsf::saveDirect(this, fileName, version, security); });
    // A partially opened drawing goes on from the file it was saved to, opened as its own file was, and keeps in
    // memory only what it held before.
    kodb::zsf::DrawingFileState* state = isPartiallyOpened() ? kodb::zsf::existingFileStateOf(*this) : nullptr;
    kodb::zsf::DrawingFileState::OwnFile own{fileName};
    if (state && state->input) {
        own.access = state->input->access();
        own.share = state->input->share();
    }
    const Tarn::ErrorStatus saved = kodb::zsf::saveWhole(*this, fileName, version, security);
    if (saved != Tarn::eOk || !state)
        return saved;
    return kodb::zsf::takeUpSavedFile(*this, *state, own, true);
}

Tarn::ErrorStatus KoDbDatabase::saveAs(const char16_t* fileName, const SecurityParams* security)
{
    return saveAs(fileName, true, KoDb::kZsf2010, security);
}

Tarn::ErrorStatus KoDbDatabase::saveAs(KoZsfFileHandle* file, const SecurityParams* security, bool emergencySave)
{
    if (!file)
        return Tarn::eInvalidInput;
    return kodb::holdingCallbacks([&] {
        return kodb::zsf::saveToFile(*this, *static_cast<kodb::zsf::ZsfFileInt*>(file), security, emergencySave);
    });
}

Tarn::ErrorStatus KoDbDatabase::save()
{
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices(); host && host->tarnInternalServices())
        return Tarn::eFileInternalErr;
    kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(*this);
    if (!state || (!state->input && state->detachedOwnFile.name.empty()))
        return Tarn::eNoInputFiler;
    kodb::zsf::DrawingFileState::OwnFile own = state->detachedOwnFile;
    if (state->input)
        own = {state->input->fileName(), state->input->access(), state->input->share()};
    // A listener's exception from the save waits until the drawing has taken its file up again.
    kodb::HeldException held;
    Tarn::ErrorStatus saved = Tarn::eOk;
    held.run([&] { saved = kodb::zsf::saveWhole(*this, own.name.c_str(), KoDb::kZsf2010, nullptr); });
    const Tarn::ErrorStatus reopened = kodb::zsf::takeUpSavedFile(*this, *state, own, saved == Tarn::eOk);
    held.rethrow();
    if (saved != Tarn::eOk)
        return saved;
    // The status tells whether the file holds the new drawing, which a failure to take it up again leaves so.
    return reopened;
}

KoZsfFileHandle* kodbOpenFileForWrite(const char16_t* fileName, KoDb::KoDbZsfVersion version, Tarn::ErrorStatus& status)
{
    return kodb::zsf::ZsfFileInt::openForWrite(fileName, version, status);
}

Tarn::ErrorStatus kodbSaveAsZsf(KoDbDatabase* database, KoZsfFileHandle* file, const SecurityParams* security,
                                bool emergencySave)
{
    if (!database || !file)
        return Tarn::eInvalidInput;
    auto& output = *static_cast<kodb::zsf::ZsfFileInt*>(file);
    // The host's windows show views that the drawing does not have yet: the working drawing takes them first,
    // and its document is marked as saving while the file is written.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    kodb::zsf::pushHostState(*database);
    KoDbGlobals* globals = kodbCurrentGlobals(host);
    const bool wasSaving = globals->savingDrawing();
    globals->setSavingDrawing(true);
    const Tarn::ErrorStatus status =
        kodb::holdingCallbacks([&] { return kodb::zsf::saveToFile(*database, output, security, emergencySave, true); });
    globals->setSavingDrawing(wasSaving);
    // The file carries the drawing's first save as its creation time and this one as its access and write times.
    kodb::zsf::DrawingFileState& state = kodb::zsf::fileStateOf(*database);
    const kodb::platform::FileTime now = kodb::platform::universalNow();
    if (state.creationFileTime.ticks == 0)
        state.creationFileTime = now;
    (void)output.setFileTimes(state.creationFileTime, now, now);
    return status;
}

Tarn::ErrorStatus kodbSaveAsCurrent(KoDbDatabase* database, const char16_t* fileName)
{
    return kodb::holdingCallbacks([&] { return kodb::zsf::saveDirect(database, fileName, KoDb::kZsf2010, nullptr); });
}

Tarn::ErrorStatus kodbSaveAsR14(KoDbDatabase* database, const char16_t* fileName)
{
    return kodb::holdingCallbacks([&] { return kodb::zsf::saveDirect(database, fileName, KoDb::kZsfR14, nullptr); });
}

Tarn::ErrorStatus kodbSaveAs2000(KoDbDatabase* database, const char16_t* fileName)
{
    return kodb::holdingCallbacks([&] { return kodb::zsf::saveDirect(database, fileName, KoDb::kZsf2004, nullptr); });
}

Tarn::ErrorStatus kodbSaveAs2004(KoDbDatabase* database, const char16_t* fileName)
{
    return kodb::holdingCallbacks([&] { return kodb::zsf::saveDirect(database, fileName, KoDb::kZsf2007, nullptr); });
}

Tarn::ErrorStatus kodbSaveAs(KoDbDatabase* database, const char16_t* fileName, const SecurityParams* security)
{
    if (!database)
        return Tarn::eInvalidInput;
    return database->saveAs(fileName, security);
}

void kodbiSetUpdateVersionGuidInSaveHook(KoDbDatabase* database, bool on)
{
    if (database)
        kodb::zsf::fileStateOf(*database).updateVersionGuidInSave = on;
}

Tarn::ErrorStatus getZSFTempFileName(const char16_t* prefix, const char16_t* directory, char16_t* result)
{
    if (!result)
        return Tarn::eInvalidInput;
    result[0] = 0;
    std::u16string folder = directory ? directory : u"";
    if (folder.empty()) {
        char16_t temporary[kZsfTempFileNameRoom] = {};
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            (void)host->getTempPath(kZsfTempFileNameRoom, temporary);
        folder = *temporary ? std::u16string(temporary) : kodb::platform::temporaryFolder();
    }
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
        folder += u'/';
    kodb::platform::File file;
    std::u16string path;
    const kodb::platform::SystemError made = file.createTemporary(folder, prefix ? prefix : u"", u".tmp", path);
    if (made != kodb::platform::SystemError::success)
        return kodb::zsf::mapSystemError(made);
    (void)file.close();
    if (path.size() >= kZsfTempFileNameRoom) {
        (void)kodb::platform::removeFile(path);
        return Tarn::eFilerError;
    }
    std::copy(path.begin(), path.end(), result);
    result[path.size()] = 0;
    return Tarn::eOk;
}

const char16_t* ShareDB::getCachedUserName()
{
    // The name the sharing record stores, of at most 256 characters. Thread rule: each thread's own copy.
    thread_local std::u16string cached;
    if (cached.empty())
        cached = kodb::platform::userName().substr(0, 256);
    return cached.c_str();
}

// The ways into a save: the target version, the events around it, and the file that replaces the target only
// when everything was written.

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/header/header.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/process_settings.h>

#include "database/core/database_imp.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/reading/partial_open.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/writing/save_driver.h"

#include <atomic>
#include <string>

namespace kodb::zsf {

namespace {

/// Writes the database into a scratch file beside the target and, when everything was written, flushed and
/// closed, renames it over the target in one step. On any failure the scratch file is removed and the target is
/// as it was.
Tarn::ErrorStatus writeAndReplace(KoDbDatabase& database, const std::u16string& target, KoDb::KoDbZsfVersion version,
                                  const SecurityParams* security, bool prepareOlderVersion)
{
    const std::u16string scratch = scratchNameBeside(target);
    Tarn::ErrorStatus status = Tarn::eOk;
    ZsfFileInt* file = ZsfFileInt::openForWrite(scratch.c_str(), version, status);
    if (!file)
        return status;
    status = saveToFile(database, *file, security, false, prepareOlderVersion);
    KoZsfFileHandle* handle = file;
    const Tarn::ErrorStatus closed = KoZsfFileHandle::close(handle);
    if (status == Tarn::eOk)
        status = closed;
    if (status == Tarn::eOk) {
        const kodb::platform::SystemError renamed = kodb::platform::renameFile(scratch, target, true);
        if (renamed != kodb::platform::SystemError::success)
            status = mapSystemError(renamed);
    }
    if (status != Tarn::eOk) {
        (void)kodb::platform::removeFile(scratch);
        return status;
    }
    fileStateOf(database).lastFile = target;
    return status;
}

KoDbEventImp* events()
{
    return KoDbEventImp::koDbEventObj();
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
    if (lockFileExists(target))
        return Tarn::eRirLockFileFound;
    // An index that cannot be rebuilt is left as it was: it does not stop the save.
    (void)KoDbIndexFilterManager::updateIndexes(database);
    if (KoDbEventImp* broadcaster = events())
        if (const Tarn::ErrorStatus veto = broadcaster->sendBeginSave(database, fileName); veto != Tarn::eOk)
            return veto;
    if (KoDbBeforeSaveFunc hook = kodbBeforeSaveFuncPointer())
        hook(database);
    const Tarn::ErrorStatus status = writeAndReplace(*database, target, version, security, version != kVersionRE1021);
    if (KoDbEventImp* broadcaster = events()) {
        if (status == Tarn::eOk)
            broadcaster->sendSaveComplete(database, fileName);
        else
            broadcaster->sendAbortSave(database);
    }
    return status;
}

/// The replace path: every object still in the file is read and the file let go first, since the target may be
/// the drawing's own file.
Tarn::ErrorStatus saveReplacing(KoDbDatabase& database, const char16_t* fileName, KoDb::KoDbZsfVersion version,
                                const SecurityParams* security)
{
    const std::u16string target = fileName;
    if (lockFileExists(target))
        return Tarn::eRirLockFileFound;
    if (KoDbEventImp* broadcaster = events())
        if (const Tarn::ErrorStatus veto = broadcaster->sendBeginSave(&database, fileName); veto != Tarn::eOk)
            return veto;
    // What a partial open kept is recorded before every object is read for the save.
    Tarn::ErrorStatus status = database.isPartiallyOpened() ? preprocessBeforePartialOpenSave(database) : Tarn::eOk;
    if (status == Tarn::eOk)
        status = database.closeInput(true);
    if (status == Tarn::eOk)
        (void)KoDbIndexFilterManager::updateIndexes(&database);
    if (status == Tarn::eOk)
        if (fileStateOf(database).updateVersionGuidInSave)
            status = KoDbImpDatabase::of(&database)->header().newVersionGuid();
    if (status == Tarn::eOk)
        status = writeAndReplace(database, target, version, security, version != kVersionRE1021);
    if (KoDbEventImp* broadcaster = events()) {
        if (status == Tarn::eOk)
            broadcaster->sendSaveComplete(&database, fileName);
        else
            broadcaster->sendAbortSave(&database);
    }
    return status;
}

} // namespace

} // namespace kodb::zsf

using kodb::zsf::kVersionKO1014;
using kodb::zsf::kVersionKO1015;
using kodb::zsf::kVersionRE1021;
using kodb::zsf::kVersionVU1018;

Tarn::ErrorStatus KoDbDatabase::saveAs(const char16_t* fileName, bool closeInputFirst, KoDb::KoDbZsfVersion version,
                                       const SecurityParams* security)
{
    if (!fileName || !kodb::zsf::isSaveVersion(version))
        return Tarn::eInvalidInput;
    if (!closeInputFirst)
        return kodb::zsf::saveDirect(this, fileName, version, security);
    // A database that the host does not show has no extents worth keeping: the save records them as empty.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || host->workingDatabase() != this) {
        KoDbHeader& header = mImp->header();
        header.storeValue(kodb::HeaderKey::kExtmax, kodb::HeaderValue::ofPoint(1e-20, 1e-20, 1e-20));
        header.storeValue(kodb::HeaderKey::kExtmin, kodb::HeaderValue::ofPoint(1e20, 1e20, 1e20));
    }
    return kodb::zsf::saveReplacing(*this, fileName, version, security);
}

Tarn::ErrorStatus KoDbDatabase::saveAs(const char16_t* fileName, const SecurityParams* security)
{
    return saveAs(fileName, true, kVersionRE1021, security);
}

Tarn::ErrorStatus KoDbDatabase::saveAs(KoZsfFileHandle* file, const SecurityParams* security, bool emergencySave)
{
    if (!file)
        return Tarn::eInvalidInput;
    return kodb::zsf::saveToFile(*this, *static_cast<kodb::zsf::ZsfFileInt*>(file), security, emergencySave);
}

Tarn::ErrorStatus KoDbDatabase::save()
{
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices(); host && host->tarnInternalServices())
        return Tarn::eFileInternalErr;
    kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(*this);
    if (!state || !state->input)
        return Tarn::eNoInputFiler;
    const std::u16string name = state->input->fileName();
    const kodb::platform::FileAccess access = state->input->access();
    const kodb::platform::FileShare share = state->input->share();
    const Tarn::ErrorStatus saved = saveAs(name.c_str(), nullptr);
    Tarn::ErrorStatus reopened = Tarn::eOk;
    kodb::zsf::ZsfFileInt* file = kodb::zsf::ZsfFileInt::openForRead(name.c_str(), access, share, false, reopened);
    if (file && file->needsRecovery()) {
        KoZsfFileHandle* handle = file;
        (void)KoZsfFileHandle::close(handle);
        reopened = Tarn::eZsfNeedsRecovery;
    } else if (file) {
        state->attachInput(file);
        if (saved == Tarn::eOk && isPartiallyOpened())
            reopened = kodb::zsf::postprocessAfterPartialOpenSave(*this);
    } else if (reopened == Tarn::eOk) {
        reopened = Tarn::eFileInternalErr;
    }
    return saved != Tarn::eOk ? saved : reopened;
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
    return kodb::zsf::saveToFile(*database, *static_cast<kodb::zsf::ZsfFileInt*>(file), security, emergencySave, true);
}

Tarn::ErrorStatus kodbSaveAsCurrent(KoDbDatabase* database, const char16_t* fileName)
{
    return kodb::zsf::saveDirect(database, fileName, kVersionRE1021, nullptr);
}

Tarn::ErrorStatus kodbSaveAsR14(KoDbDatabase* database, const char16_t* fileName)
{
    return kodb::zsf::saveDirect(database, fileName, kVersionKO1014, nullptr);
}

Tarn::ErrorStatus kodbSaveAs2000(KoDbDatabase* database, const char16_t* fileName)
{
    return kodb::zsf::saveDirect(database, fileName, kVersionKO1015, nullptr);
}

Tarn::ErrorStatus kodbSaveAs2004(KoDbDatabase* database, const char16_t* fileName)
{
    return kodb::zsf::saveDirect(database, fileName, kVersionVU1018, nullptr);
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

// The ways into writing and reading exchange files: versions, the file beside the target, the events, and the
// remote files of the host.

#include <kodb/attachments/sections/section_manager.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/header/header.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_replacement.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "formats/release12/exchange.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/containers/versions.h"
#include "formats/zsf/sections/older_versions.h"
#include "formats/zsf/writing/messages.h"
#include "formats/zsf/writing/save_driver.h"
#include "formats/ztx/messages.h"
#include "formats/ztx/ztx_parser.h"
#include "formats/ztx/ztx_reader.h"
#include "formats/ztx/ztx_writer.h"
#include "foundation/basics/held_exception.h"
#include "foundation/basics/status_description.h"
#include "foundation/strings/ascii_case.h"
#include "runtime/host/fatal.h"
#include "runtime/host/owned_progress_meter.h"
#include "symbols/views/view_records_imp.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The maintenance releases that exchange files of versions 25 and 23 record.
constexpr KoDb::MaintenanceReleaseVersion kMaintenance2007 = static_cast<KoDb::MaintenanceReleaseVersion>(104);
constexpr KoDb::MaintenanceReleaseVersion kMaintenance2004 = static_cast<KoDb::MaintenanceReleaseVersion>(18);

// Thread rule: each thread's own, like the last error.
thread_local std::u16string lastReadMessage;

// The host's progress meter of one write: a step for each object, its text naming the file (left out when too long
// to show); stopped and deleted when the write ends, however it ends.
class WriteProgress
{
public:
    WriteProgress(KoDbDatabase& database, const std::u16string& fileName)
    {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        mMeter.reset(host ? host->newProgressMeter() : nullptr);
        if (!mMeter)
            return;
        kodb::callHost([&] {
            mMeter->setLimit(static_cast<std::int32_t>(KoDbImpDatabase::of(&database)->handleTable().stubCount()));
        });
        const std::u16string shown = fileName.size() > 200 ? std::u16string() : fileName;
        kodb::callHost([&] { mMeter->start(kodb::formatMessage(kodb::msg::saveProgress, shown.c_str()).c_str()); });
    }
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;

    KoDbHostApplicationProgressMeter* meter() const { return mMeter.get(); }

private:
    kodb::OwnedProgressMeter mMeter;
};

// Makes a drawing the host's working database, with its values in the host's document globals, for as long as it
// lives; then the drawing that was working before is current again with its own globals, however the write ended.
// Without a host there is no working database to move.
class WorkingDuringWrite
{
public:
    explicit WorkingDuringWrite(KoDbDatabase& database)
    {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (!host || host->workingDatabase() == &database)
            return;
        mImp = KoDbImpDatabase::of(&database);
        mPrevious = host->workingDatabase();
        mImp->toCurrent(true);
    }
    ~WorkingDuringWrite()
    {
        if (!mImp)
            return;
        if (KoDbImpDatabase* previous = KoDbImpDatabase::of(mPrevious))
            previous->toCurrent(true);
        else
            mImp->fromCurrent();
    }
    WorkingDuringWrite(const WorkingDuringWrite&) = delete;
    WorkingDuringWrite& operator=(const WorkingDuringWrite&) = delete;

private:
    KoDbImpDatabase* mImp = nullptr;
    KoDbDatabase* mPrevious = nullptr;
};

// Writes into a scratch file beside the target and renames it over the target only when all of it was written.
Tarn::ErrorStatus writeLocal(KoDbDatabase& database, const std::u16string& target, std::int32_t precision,
                             KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance,
                             bool saveThumbnailImage)
{
    using namespace kodb::platform;
    FileReplacement replacement;
    Tarn::ErrorStatus status = kodb::zsf::mapSystemError(replacement.begin(target));
    if (status != Tarn::eOk)
        return status;
    const KoDbUndoRedoKeeper redo(database);
    // A listener that throws does not stop the write: the exception goes on once the file is in place.
    kodb::HeldException held;
    File file;
    // A missing folder or a refused access gives the status that a drawing-file save gives.
    if (const SystemError opened = file.open(replacement.scratch(), FileAccess::write, FileShare::none,
                                             FileDisposition::createAlways, FileOptions{.writesOutEarly = true});
        opened != SystemError::success)
        return kodb::zsf::mapSystemError(opened);
    {
        const WriteProgress progress(database, target);
        kodb::ztx::ZtxOutFiler filer(file, precision, version, maintenance);
        if (precision < 0)
            filer.port().writeRaw(kodb::ztx::kBinarySentinel, kodb::ztx::kBinarySentinelSize);
        KoDbEventImp* events = KoDbEventImp::koDbEventObj();
        if (events)
            held.run([&] { events->sendBeginZtxOut(&database); });
        // The preview is written as the database keeps it: nothing here renders a drawing into an image, so a
        // preview that UPDATETHUMBNAIL asks to be made anew stays the one the drawing holds.
        {
            // Like a save: what the write changes for an older format is taken back with the transaction.
            const kodb::zsf::OutputGuard guard(database);
            if (version != KoDb::kZsfCurrent) {
                KoDbImpDatabase::of(&database)->header().writeDictionaryVariables(static_cast<std::int32_t>(version),
                                                                                  maintenance);
                status = kodb::zsf::prepareForOlderVersion(database, version, true);
            } else {
                kodb::putViewSunsBeforeZtxOut(database);
            }
            if (status == Tarn::eOk) {
                kodb::zsf::copyHeaderFromWorkingGlobals(database, true, true);
                const std::vector<std::uint8_t>& preview = KoDbImpDatabase::of(&database)->previewImage(0);
                const WorkingDuringWrite working(database);
                status = kodb::ztx::writeDatabase(database, filer, saveThumbnailImage ? &preview : nullptr,
                                                  progress.meter());
            }
        }
        if (events)
            held.run([&] {
                if (status == Tarn::eOk)
                    events->sendZtxOutComplete(&database);
                else
                    events->sendAbortZtxOut(&database);
            });
    }
    // On the device before the rename, so that the target never names a file whose data a crash could lose.
    if (status == Tarn::eOk && file.flush() != SystemError::success)
        status = Tarn::eFilerError;
    if (file.close() != SystemError::success && status == Tarn::eOk)
        status = Tarn::eFilerError;
    if (status == Tarn::eOk)
        status = kodb::zsf::mapSystemError(replacement.complete());
    held.rethrow();
    return status;
}

Tarn::ErrorStatus ztxOutImp(KoDbDatabase* database, const char16_t* fileName, std::int32_t precision,
                            KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance,
                            bool saveThumbnailImage)
{
    if (!database || !fileName || !*fileName || precision < -1 || precision > 16 || !KoDbImpDatabase::of(database))
        return Tarn::eInvalidInput;
    if (version < KoDb::kZsfR11 || !kodb::ztx::versionName(static_cast<std::int32_t>(version)))
        return Tarn::eInvalidInput;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->isURL(fileName))
        return writeLocal(*database, fileName, precision, version, maintenance, saveThumbnailImage);
    // A remote target: written locally first, and sent only when the write succeeded, so that a failed write
    // never replaces the remote file.
    std::u16string local;
    {
        kodb::platform::File temporary;
        if (temporary.createTemporary(kodb::platform::temporaryFolder(), u"KO$", u".ztx", local) !=
            kodb::platform::SystemError::success)
            return Tarn::eInetFileGenericError;
    }
    Tarn::ErrorStatus status = writeLocal(*database, local, precision, version, maintenance, saveThumbnailImage);
    if (status == Tarn::eOk) {
        const Tarn::ErrorStatus sent = host->putRemoteFile(fileName, local.c_str());
        if (sent != Tarn::eInetOk && sent != Tarn::eInetInCache)
            status = sent;
    }
    (void)kodb::platform::removeFile(local);
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbDatabase::ztxOut(const char16_t* fileName, std::int32_t precision, bool saveThumbnailImage)
{
    return kodb::holdingCallbacks([&] {
        return ztxOutImp(this, fileName, precision, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent, saveThumbnailImage);
    });
}

Tarn::ErrorStatus KoDbDatabase::ztxIn(const char16_t* fileName, const char16_t* logFileName)
{
    lastReadMessage.clear();
    if (!fileName)
        return Tarn::eInvalidInput;
    // The objects a read adds would go with the transaction that an end or abort takes down.
    if (kodb::undo::refusesTransactions(mImp))
        return Tarn::eInProcessOfCommitting;
    std::u16string name = fileName;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && host->isURL(fileName)) {
        char16_t local[4096] = {};
        const Tarn::ErrorStatus fetched = host->getRemoteFile(fileName, local, false);
        if (fetched != Tarn::eInetOk && fetched != Tarn::eInetInCache)
            return fetched;
        name = local;
    }
    // The log is made before the read: a read whose log cannot be written is not begun.
    using namespace kodb::platform;
    File log;
    const bool logged = logFileName && *logFileName;
    if (logged &&
        log.open(logFileName, FileAccess::write, FileShare::read, FileDisposition::openAlways) != SystemError::success)
        return Tarn::eFileAccessErr;
    std::vector<std::u16string> notes;
    // A listener's or meter's exception from the read waits until the drawing and its log are done.
    kodb::HeldException held;
    kodb::HeldForOperation meters;
    const Tarn::ErrorStatus status =
        kodb::ztx::readZtxFile(*this, name, lastReadMessage, nullptr, false, &notes, false, &held);
    // The drawing knows the file it was read from, whatever the read reached.
    mImp->setFileName(fileName);
    mImp->setOriginalFileName(fileName);
    // An exchange file may have been written from a decomposed drawing; whether it recomposes does not decide
    // the read.
    if (status == Tarn::eOk) {
        (void)kodbCompositionManager()->recompose(this);
        // The field list of an exchange file is never trusted: it is made again from the fields read.
        (void)kodbUpdateFieldList(this, false);
        // The section planes read register with the drawing's manager, made when the drawing holds any.
        (void)kodbSyncSectionManager(this, true);
    }
    // A failure names the file and the status with its meaning, then what the reader found and where.
    if (status != Tarn::eOk && lastReadMessage.find(tarnErrorStatusText(status)) == std::u16string::npos) {
        std::u16string reason =
            kodb::formatMessage(kodb::msg::ztxReadFailed, name.c_str(), kodb::describeStatus(status).c_str());
        if (!lastReadMessage.empty()) {
            if (!notes.empty() && notes.back() == lastReadMessage)
                notes.pop_back();
            lastReadMessage[0] = kodb::asciiUpper(lastReadMessage[0]);
            reason += u" " + lastReadMessage;
        }
        lastReadMessage = std::move(reason);
    }
    // What the read passed over goes to the log, or without one to the host's display, before any failure.
    if (!lastReadMessage.empty() && (notes.empty() || notes.back() != lastReadMessage))
        notes.push_back(lastReadMessage);
    if (!logged && host)
        for (const std::u16string& line : notes) {
            kodb::callHost([&] {
                host->displayString(line.c_str(), static_cast<std::int32_t>(line.size()));
                host->displayString(u"\n", 1);
            });
        }
    if (logged && !notes.empty()) {
        std::string bytes;
        for (const std::u16string& line : notes) {
            for (const char16_t c : line)
                bytes.push_back(c < 128 ? static_cast<char>(c) : '?');
            bytes += "\n";
        }
        std::size_t written = 0;
        (void)log.seek(0, SeekOrigin::end);
        (void)log.write(bytes.data(), bytes.size(), written);
    }
    held.rethrow();
    meters.rethrow();
    return status;
}

Tarn::ErrorStatus kodbZtxOutAs2004(KoDbDatabase* database, const char16_t* fileName, std::int32_t precision)
{
    return kodb::holdingCallbacks(
        [&] { return ztxOutImp(database, fileName, precision, KoDb::kZsf2007, kMaintenance2007, false); });
}

Tarn::ErrorStatus kodbZtxOutAs2000(KoDbDatabase* database, const char16_t* fileName, std::int32_t precision)
{
    return kodb::holdingCallbacks(
        [&] { return ztxOutImp(database, fileName, precision, KoDb::kZsf2004, kMaintenance2004, false); });
}

Tarn::ErrorStatus kodbZtxOutAsR12(KoDbDatabase* database, const char16_t* fileName, std::int32_t precision)
{
    if (!database || !fileName || precision < -1 || precision > 16)
        return Tarn::eInvalidInput;
    // The release 12 form is written by its own writer, which decomposes what that release lacks itself.
    return kodb::holdingCallbacks([&] { return kodb::release12::writeR12Exchange(*database, fileName, precision); });
}

Tarn::ErrorStatus kodbZtxOutAsVersion(KoDbDatabase* database, const char16_t* fileName, std::int32_t precision,
                                      KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance,
                                      bool saveThumbnailImage)
{
    return kodb::holdingCallbacks(
        [&] { return ztxOutImp(database, fileName, precision, version, maintenance, saveThumbnailImage); });
}

Tarn::ErrorStatus kodbGetThumbnailBitmapFromZtxFile(const char16_t* fileName, void*& bitmap, std::uint32_t& size)
{
    bitmap = nullptr;
    size = 0;
    if (!fileName)
        return Tarn::eNoFileName;
    kodb::ztx::KoDbZtxinParser parser;
    if (const Tarn::ErrorStatus status = parser.create(fileName); status != Tarn::eOk)
        return status;
    const std::vector<std::uint8_t> image = parser.thumbnailBitmap();
    if (image.empty())
        return Tarn::eNoThumbnailBitmap;
    bitmap = std::malloc(image.size());
    if (!bitmap)
        return Tarn::eOutOfMemory;
    std::memcpy(bitmap, image.data(), image.size());
    size = static_cast<std::uint32_t>(image.size());
    return Tarn::eOk;
}

const char16_t* kodbLastZtxReadMessage()
{
    return lastReadMessage.c_str();
}

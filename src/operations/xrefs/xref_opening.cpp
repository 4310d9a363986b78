// Opening the files of referenced drawings: in place or through a local copy as the host asks, read into a
// database of their own, found through the search and the host's redirection, or replaced by a notice.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/xrefs/xref_paths.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/files/copy_stamp.h>
#include <kodb/storage/files/pathname.h>
#include <kodb/text/entities/text.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/block_table/messages.h"
#include "database/core/database_imp.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_copies.h"
#include "operations/xrefs/xref_files.h"
#include "operations/xrefs/xref_internal.h"

#include <string>

namespace kodb::xrefs {

namespace {

constexpr std::int16_t kLoadInPlace = 1;
// The host's function for a reference whose drawing is locked or does not open in place: it hears the handle it
// gets (none), the reference's request and the path.
using HostXrefUnavailable = void (*)(KoZsfFileHandle* handle, const KoMTEXRefInfo* request, const char16_t* path);
// The kind of file a reference names, and the redirection asked of a path to be read.
constexpr std::int32_t kXrefDrawingKind = 1;
constexpr std::int32_t kRedirectToRead = 1;

// A copy stands for the file it copies: its handle reports that file's name.
KoZsfFileHandle* openCopyUnlessLocked(const std::u16string& copy, const std::u16string& source)
{
    if (isDrawingLocked(copy.c_str()))
        return nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    return openXrefDrawingFile(copy.c_str(), source.c_str(), status);
}

std::u16string lastComponent(const std::u16string& path)
{
    std::u16string name;
    return getPathBaseName(path.c_str(), name) == kPathOk ? name : std::u16string();
}

} // namespace

bool openXrefForDemandLoad(KoZsfFileHandle*& handle, const KoMTEXRefInfo& request)
{
    handle = nullptr;
    const std::u16string path = request.foundPath;
    if (path.empty())
        return false;
    KoDbPathname parsed;
    KoDbPathname parent;
    std::u16string stem;
    if (parsed.ParseFromHostBase(path.c_str()) != kPathOk)
        return false;
    parsed.GetParent(parent);
    parsed.GetFilename(stem);
    if (parent.GetFullPath().empty() || parent.AppendSlash() != kPathOk || stem.empty())
        return false;
    if (demandLoadMode() == kLoadInPlace) {
        if (!isDrawingLocked(path.c_str())) {
            Tarn::ErrorStatus status = Tarn::eOk;
            handle = openXrefDrawingFile(path.c_str(), nullptr, status);
        }
        // A drawing that is locked or does not open gives no handle; the host hears of it where it asks to.
        if (!handle)
            if (const auto unavailable = reinterpret_cast<HostXrefUnavailable>(kodbHostCallback(113)))
                unavailable(handle, &request, path.c_str());
        return handle != nullptr;
    }
    std::u16string folder;
    std::u16string copy;
    if (!getXrefCopyFolder(folder) || findXrefCopyName(copy, folder, stem, path.c_str()) == 0)
        return false;
    bool made = false;
    if (!kodb::platform::pathExists(copy)) {
        if (isDrawingLocked(path.c_str()))
            return false;
        made = copyFileRaw(path.c_str(), copy.c_str());
        if (!made || !stampCopy(path, copy)) {
            if (made)
                (void)kodb::platform::removeFile(copy);
            return false;
        }
    }
    handle = openCopyUnlessLocked(copy, path);
    if (!handle && made)
        (void)kodb::platform::removeFile(copy);
    return handle != nullptr;
}

bool loadXrefDrawing(KoMTEXRefManager& state, KoMTEXRefInfo* request, std::unique_ptr<KoDbDatabase>& database,
                     bool& keptOpen)
{
    database.reset();
    keptOpen = false;
    if (!request || request->loadPath.empty())
        return false;
    // A copy reports the file it copies, so that the drawing's own references are found beside that file.
    const bool readsCopy = !request->originalInUse && request->loadPath != request->foundPath;
    Tarn::ErrorStatus status = Tarn::eOk;
    KoZsfFileHandle* handle =
        openXrefDrawingFile(request->loadPath.c_str(), readsCopy ? request->foundPath.c_str() : nullptr, status);
    if (!handle) {
        // The source that does not open here goes to the task manager once, as a new job; the record waits for it.
        if (request->originalInUse && !request->handedOn) {
            request->handedOn = true;
            if (state.handOnLoad(*request)) {
                request->awaitingLoadTask = true;
                return false;
            }
        }
        tell(state.database(), formatMessage(kodb::messageText(kodb::msg::xrefCannotOpen), request->foundPath));
        return false;
    }
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    const bool versionKnown = xrefDrawingVersion(handle, version);
    auto read = std::make_unique<KoDbDatabase>(false, true);
    status = readXrefDrawingFrom(*read, handle);
    // A copy of a release read page by page stays with the drawing, which reads its objects as they are needed;
    // the original file of a reference is never held, and every other drawing is loaded whole and lets go of it.
    const bool onDemand = versionKnown && loadsOnDemand(version);
    const bool staysOpen = readsCopy && onDemand;
    if (status == Tarn::eOk && !staysOpen)
        status = read->closeInput(true);
    if (status != Tarn::eOk) {
        KoDbDatabase* host = state.database();
        tell(host, formatMessage(kodb::messageText(kodb::msg::xrefReadFailed), request->storedPath));
        tell(host, kodb::messageText(status == Tarn::eNotImplementedYet ? kodb::msg::xrefReadUnfinished
                                                                        : kodb::msg::xrefCheckAccess));
        return false;
    }
    // A drawing the user does not take into the host stays out of it: its block names the file instead.
    if (!userTakesMixedDrawings(*state.database(), *read, true, request->storedPath)) {
        (void)read->closeInput(false);
        if (KoDbObjectPointer<KoDbBlockTableRecord> block(request->blockId.stub()->forwarded(), KoDb::kForWrite);
            block.status() == Tarn::eOk)
            (void)replaceXrefByNotice(*state.database(), *block.object(), request->storedPath);
        return false;
    }
    keptOpen = staysOpen;
    if (readsCopy && !onDemand)
        tellDrawingReadWhole(*read, true);
    KoDbImpDatabase::of(read.get())->setOriginalXrefFullPath(request->foundPath.c_str());
    recordXrefFileState(*read, request->foundPath);
    database = std::move(read);
    return true;
}

void recordXrefFileState(KoDbDatabase& xref, const std::u16string& foundPath)
{
    kodb::platform::FileAttributes attributes;
    if (kodb::platform::fileAttributes(foundPath, attributes) != kodb::platform::SystemError::success)
        return;
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(&xref);
    imp.setXreffileSize(static_cast<std::int32_t>(attributes.size));
    imp.setXreffileLdTd(
        static_cast<std::int32_t>((attributes.lastWrite.ticks - kodb::platform::kFileTimeAtUnixEpoch) / 10000000));
    imp.setXrefFileWriteTicks(static_cast<std::int64_t>(attributes.lastWrite.ticks));
}

bool xrefFileAsRead(const KoDbDatabase& xref, const std::u16string& path)
{
    kodb::platform::FileAttributes attributes;
    if (kodb::platform::fileAttributes(path, attributes) != kodb::platform::SystemError::success)
        return false;
    const KoDbImpDatabase& imp = *KoDbImpDatabase::of(&xref);
    return static_cast<std::int32_t>(attributes.size) == imp.XreffileSize() &&
           static_cast<std::int64_t>(attributes.lastWrite.ticks) == imp.xrefFileWriteTicks();
}

bool locateXrefFile(KoDbDatabase* host, const std::u16string& path, std::u16string& found, std::u16string& name,
                    const std::u16string& base, const char16_t* referencing, const char16_t* redirectTo,
                    KoProjectInfo* project, std::int32_t command, bool* redirected, std::u16string_view parentPath,
                    bool* tookParentPath)
{
    if (tookParentPath)
        *tookParentPath = false;
    if (redirected)
        *redirected = false;
    if (path.empty())
        return false;
    found.clear();
    if (redirectTo && redirectTo[0]) {
        KoDbPathname from;
        KoDbPathname full;
        std::u16string fullPath;
        // Without a base of its own the path is read beside the drawing that references it.
        const std::u16string& beside = base.empty() && referencing ? std::u16string(referencing) : base;
        if (from.ParseFromHostBase(beside.c_str()) == kPathOk) {
            KoDbPathname folder;
            from.GetParent(folder);
            if (full.ParseRelative(path.c_str(), &folder) == kPathOk)
                fullPath = full.GetFullPath();
        }
        std::u16string resolved;
        if (resolveReferencePath(resolved, fullPath.empty() ? path.c_str() : fullPath.c_str(), referencing, redirectTo,
                                 kXrefDrawingKind, kRedirectToRead, command) &&
            !resolved.empty()) {
            found = resolved;
            name = lastComponent(found);
            if (redirected)
                *redirected = true;
            return true;
        }
    }
    std::u16string candidate;
    const bool located = xrefFileSearch(host, path, base, candidate, project, referencing, redirectTo, command,
                                        parentPath, tookParentPath);
    name = lastComponent(candidate.empty() ? path : candidate);
    if (located)
        found = candidate;
    return located;
}

Tarn::ErrorStatus replaceXrefByNotice(KoDbDatabase& database, KoDbBlockTableRecord& block, const std::u16string& path)
{
    // The block keeps no entity of its own and lends none of its drawing's; one text names the file instead.
    Tarn::ErrorStatus status = block.blockImp()->setSubspace(nullptr, block.xrefDatabase(true) != nullptr);
    if (status != Tarn::eOk)
        return status;
    const std::u16string line = formatMessage(kodb::messageText(kodb::msg::unresolvedReference), path);
    auto* text = new KoDbText(KoGePoint3d(0, 0, 0), line.c_str(), KoDbObjectId::kNull, 0.0, 0.0);
    text->setDatabaseDefaults(&database);
    if ((status = block.appendKoDbEntity(text)) != Tarn::eOk) {
        delete text;
        return status;
    }
    (void)text->close();
    using HostBlockChanged = void (*)(KoDbDatabase*, std::int32_t, std::int32_t, std::int32_t);
    if (const auto changed =
            reinterpret_cast<HostBlockChanged>(kodbHostCallback(KoDbHostCallback::kBlockContentsChanged)))
        changed(&database, 1, 1, 0);
    return Tarn::eOk;
}

} // namespace kodb::xrefs

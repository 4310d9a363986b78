// The driver of reference resolution: attach, overlay, resolve and reload each run passes of the worker that
// finds and reads a reference's drawing, insert what was read, and go on with the references it nests.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/xrefs/xref_graph.h>
#include <kodb/operations/xrefs/xref_paths.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_document.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/copy_stamp.h>
#include <kodb/storage/files/pathname.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_copies.h"
#include "operations/xrefs/xref_files.h"
#include "operations/xrefs/xref_internal.h"
#include "operations/xrefs/xref_merge.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include <kodb/database/dependencies/file_dependency.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kodb::xrefs {

namespace {

// What one run of the worker ended with.
enum Outcome : int {
    kRead = -1,          // the drawing was read
    kNothingToDo = -2,   // the block has no references
    kUnloaded = -3,      // the block is unloaded
    kStopped = -4,       // vetoed, or the file was not found or did not open
    kFailed = -5,        // refused, or the read failed
    kAlreadyLoaded = -6, // the block has its drawing already
    kStillReflects = -7, // the drawing loaded for the block is the file's
};

// The working state of the resolution of one reference.
struct XrefResolveContext
{
    /// The host defaults to the working database.
    XrefResolveContext(KoDb::XrefCmd kind, KoDbDatabase* database, bool silent)
        : command(kind), host(database), quiet(silent)
    {
        if (!host)
            if (const KoDbHostApplicationServices* services = kodbHostApplicationServices())
                host = services->workingDatabase();
    }

    KoDb::XrefCmd command = KoDb::kXrefCmdAttach;
    KoDbDatabase* host = nullptr;
    KoProjectInfo* project = nullptr;
    bool quiet = false;
    bool fileNameOnly = false;
    bool redirectOnly = false;
    std::u16string name;
    std::u16string path;
    std::u16string foundPath;
    KoDbObjectId blockId;
    KoGePoint3d insertionBase;
    Tarn::ErrorStatus failure = Tarn::eOk;
};

using BlockPointer = KoDbObjectPointer<KoDbBlockTableRecord>;

// Above this many annotation scales a referenced drawing is worth a warning.
constexpr std::uint32_t kManyScales = 100;

bool isAttach(KoDb::XrefCmd command)
{
    return command == KoDb::kXrefCmdAttach || command == KoDb::kXrefCmdOverlay;
}

Tarn::ErrorStatus sendItem(KoDb::XrefCmd command, KoDbDatabase* host, std::int32_t activity, const char16_t* path,
                           KoDbObjectId blockId)
{
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    if (!events)
        return Tarn::eOk;
    switch (command) {
    case KoDb::kXrefCmdAttach: return events->sendXrefSubcommandAttachItem(host, activity, path);
    case KoDb::kXrefCmdOverlay: return events->sendXrefSubcommandOverlayItem(host, activity, path);
    case KoDb::kXrefCmdReload: return events->sendXrefSubcommandReloadItem(host, activity, blockId);
    default: return Tarn::eOk;
    }
}

// The block name a path stands for: its file name without the drawing extension.
std::u16string nameFromPath(const std::u16string& path)
{
    char16_t* name = nullptr;
    if (KoDbSymbolUtilities::servicesPtr106()->getBlockNameFromDrawingFileName(name, path.c_str()) != Tarn::eOk ||
        !name)
        return std::u16string();
    std::u16string result(name);
    delete[] name;
    return result;
}

void tellLine(const XrefResolveContext& context, kodb::MessageId message, std::u16string_view first = {},
              std::u16string_view second = {})
{
    if (!context.quiet)
        tell(context.host, formatMessage(kodb::messageText(message), first, second));
}

// The host functions of a new attach: the name and path of a reference that the caller gave no path for, asked of
// the host (83: false when the user declined; nameFromPath asks for the name to be taken from the path), an
// adjustment of a path the host chose (84), and a valid name in place of an invalid one (77: false when it gives
// none).
using HostAsksForXref = bool (*)(KoDbDatabase* host, std::int32_t command, std::u16string& name, std::u16string& path,
                                 bool& nameFromPath);
using HostAdjustsPath = void (*)(std::u16string& path);
using HostReplacesName = bool (*)(const char16_t* invalidName, std::u16string& validName);

// Without a path the host chooses the reference; outcome 0 when it did.
int askHostForXref(XrefResolveContext& context)
{
    const auto ask = reinterpret_cast<HostAsksForXref>(kodbHostCallback(83));
    context.failure = Tarn::eInvalidInput;
    if (!ask)
        return kFailed;
    std::u16string name;
    std::u16string path;
    bool nameFromPath = false;
    if (!ask(context.host, context.command, name, path, nameFromPath) || path.empty()) {
        context.failure = Tarn::eUserBreak;
        return kFailed;
    }
    context.path = path;
    if (nameFromPath) {
        KoDbPathname parsed;
        if (parsed.Parse(path.c_str()) != kPathOk) {
            tellLine(context, kodb::msg::xrefNoNameInPath, path);
            return kStopped;
        }
        context.name.clear();
    } else {
        context.name = name;
        if (const auto adjust = reinterpret_cast<HostAdjustsPath>(kodbHostCallback(84)))
            adjust(context.path);
    }
    context.failure = Tarn::eOk;
    return 0;
}

// The name repaired where it can be, and checked; an invalid one may be replaced by the host unless quiet.
bool settleXrefName(XrefResolveContext& context)
{
    const KoDbSymbolUtilities::InternalServices* rules = KoDbSymbolUtilities::servicesPtr106();
    char16_t* repaired = nullptr;
    if (rules->repairSymbolName(repaired, context.name.c_str(), false) == Tarn::eOk && repaired)
        context.name = repaired;
    delete[] repaired;
    if (rules->validateSymbolName(context.name.c_str(), false) == Tarn::eOk)
        return true;
    const auto replace = reinterpret_cast<HostReplacesName>(kodbHostCallback(77));
    std::u16string valid;
    if (context.quiet || !replace || !replace(context.name.c_str(), valid) ||
        rules->validateSymbolName(valid.c_str(), false) != Tarn::eOk)
        return false;
    context.name = valid;
    return true;
}

// A new attach: the name given or derived from the path, checked, and the host's block of that name, when it
// is a reference, taken as the one to attach again.
int settleNewAttach(XrefResolveContext& context, BlockPointer& block)
{
    if (context.path.empty())
        if (const int asked = askHostForXref(context); asked != 0)
            return asked;
    if (context.name.empty())
        context.name = nameFromPath(context.path);
    if (context.name.empty()) {
        tellLine(context, kodb::msg::xrefNoNameInPath, context.path);
        context.failure = Tarn::eInvalidInput;
        return kStopped;
    }
    if (!settleXrefName(context)) {
        context.failure = Tarn::eInvalidSymbolTableName;
        return kFailed;
    }
    KoDbBlockTable* table = nullptr;
    if (const Tarn::ErrorStatus status = context.host->getSymbolTable(table, KoDb::kForRead); status != Tarn::eOk)
        return status;
    KoDbObjectId existing;
    const Tarn::ErrorStatus found = table->getAt(context.name.c_str(), existing);
    (void)table->close();
    if (found == Tarn::eKeyNotFound) {
        if (!isSameDrawingName(context.path.c_str(), context.host))
            return 0;
        context.failure = Tarn::eSelfReference;
        return kFailed;
    }
    if (found != Tarn::eOk)
        return found;
    if (const Tarn::ErrorStatus opened = block.open(existing, KoDb::kForWrite); opened != Tarn::eOk)
        return opened;
    if (!block->isFromExternalReference()) {
        (void)block.close();
        tellLine(context, kodb::msg::xrefNameIsBlock, context.name);
        context.failure = Tarn::eDuplicateRecordName;
        return kFailed;
    }
    context.blockId = existing;
    return 0;
}

// What there is to do for a block that exists: nothing, an unloaded one, one already loaded.
int checkExistingBlock(XrefResolveContext& context, KoDbBlockTableRecord& block, bool nested)
{
    if ((nested || !isAttach(context.command)) && !context.redirectOnly && !block.hasBlockReferences() &&
        context.command != KoDb::kXrefCmdReload)
        return kNothingToDo;
    if (!nested && isAttach(context.command) && block.isUnloaded()) {
        (void)block.setIsUnloaded(false);
        (void)block.blockImp()->queueBlkRefsForRegen();
    }
    if (block.isUnloaded()) {
        if (!context.quiet)
            tellReference(context.host, context.name, context.path);
        tellLine(context, kodb::msg::xrefIsUnloaded, context.name);
        return kUnloaded;
    }
    if (!isAttach(context.command))
        return 0;
    if (nested && block.xrefDatabase()) {
        // The drawing was read for another reference of this run: the block stands resolved with it.
        block.blockImp()->setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
        if (!context.quiet)
            tellReference(context.host, context.name, context.path);
        tellLine(context, kodb::msg::xrefNestedLoaded, context.name);
        return kAlreadyLoaded;
    }
    if (!nested && block.xrefDatabase()) {
        tellLine(context,
                 context.command == KoDb::kXrefCmdOverlay ? kodb::msg::xrefOverlayLoaded : kodb::msg::xrefAlreadyLoaded,
                 context.name);
        const std::vector<KoDbObjectId> ids{block.objectId()};
        return sendSubCommandStart(context.host, subCommandOf(context.command), ids) == Tarn::eOk ? kAlreadyLoaded
                                                                                                  : kStopped;
    }
    return 0;
}

// The drawing loaded for the block still is the file found: the same full path, the file as it was read (the
// drawing let go of its input when it was read, so the size and write time recorded then stand for it), and
// something in its model space.
KoDbDatabase* databaseStillReflecting(const KoDbBlockTableRecord* block, const std::u16string& found)
{
    KoDbDatabase* loaded = block ? block->xrefDatabase(true) : nullptr;
    if (!loaded)
        return nullptr;
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(loaded);
    const char16_t* recorded = imp->originalXrefFullPath();
    if (!recorded || !sameStoredPath(recorded, found) ||
        (!imp->databaseReflectsFile(found.c_str()) && !xrefFileAsRead(*loaded, found)))
        return nullptr;
    BlockPointer space(imp->modelSpaceId(), KoDb::kForRead);
    if (space.status() != Tarn::eOk)
        return nullptr;
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (space->newIterator(walk) != Tarn::eOk || !walk)
        return nullptr;
    const bool holdsSomething = !walk->done();
    delete walk;
    return holdsSomething ? loaded : nullptr;
}

bool isOpenFailure(Tarn::ErrorStatus status)
{
    switch (status) {
    case Tarn::eFileNotFound:
    case Tarn::eFileAccessErr:
    case Tarn::eFileSharingViolation:
    case Tarn::eCantOpenFile:
    case Tarn::eUnsupportedFileFormat:
    case Tarn::eObsoleteFileFormat: return true;
    default: return false;
    }
}

// The host brings its current settings up to date once a drawing's records came in, for its working drawing.
void refreshHostSettings(KoDbDatabase& host)
{
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    if (!services || services->workingDatabase() != &host)
        return;
    if (KoDbHostDocument* document = services->hostDocument(&host))
        document->refreshCurrentSettings();
}

// What the host hears of a resolution: a reference whose file failed (function 73 with the host, 1, 1 and 0),
// a drawing brought in (85), the block a run ended with for its working drawing (76), and a drawing about to be
// taken in from elsewhere (80, with its working drawing).
using HostReferencesChanged = void (*)(KoDbDatabase*, std::int32_t, std::int32_t, std::int32_t);
using HostDrawingInserted = void (*)(std::int32_t command, KoDbDatabase* host, KoDbDatabase* xref, const char16_t* name,
                                     const char16_t* foundPath, const char16_t* path);
using HostXrefResolved = void (*)(const KoDbObjectId& blockId);
using HostTakesDrawing = void (*)(KoDbDatabase* working);

void tellHostXrefFailed(KoDbDatabase* host)
{
    if (const auto changed =
            reinterpret_cast<HostReferencesChanged>(kodbHostCallback(KoDbHostCallback::kBlockContentsChanged)))
        changed(host, 1, 1, 0);
}

void tellHostInserted(const XrefResolveContext& context, KoDbDatabase* xref)
{
    if (const auto inserted = reinterpret_cast<HostDrawingInserted>(kodbHostCallback(85)))
        inserted(context.command, context.host, xref, context.name.c_str(), context.foundPath.c_str(),
                 context.path.c_str());
}

void tellHostResolved(KoDbDatabase* host, KoDbObjectId blockId)
{
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    if (!services || services->workingDatabase() != host)
        return;
    if (const auto resolved = reinterpret_cast<HostXrefResolved>(kodbHostCallback(76)))
        resolved(blockId);
}

void tellHostTakesDrawing()
{
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    if (const auto takes = reinterpret_cast<HostTakesDrawing>(kodbHostCallback(80)))
        takes(services ? services->workingDatabase() : nullptr);
}

// The product the host is, as the messages of releases name it.
std::u16string productText()
{
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    return services && services->product() ? services->product() : u"";
}

// Why the file found did not open: an unreadable release and one the host cannot read are told apart, as is a
// file that may not be read and one whose header is no drawing's.
void tellOpenFailure(const XrefResolveContext& context, Tarn::ErrorStatus status)
{
    switch (status) {
    case Tarn::eUnsupportedFileFormat:
    case Tarn::eObsoleteFileFormat:
        tellLine(context, kodb::msg::xrefCannotOpen, context.foundPath);
        tellLine(context, kodb::msg::xrefNeedsNewerProduct, productText());
        break;
    case Tarn::eFileAccessErr:
        tellLine(context, kodb::msg::xrefReadFailed, context.foundPath);
        tellLine(context, kodb::msg::xrefCheckAccess);
        break;
    case Tarn::eBadZsfHeader: tellLine(context, kodb::msg::xrefNotInserted, context.foundPath); break;
    default: tellLine(context, kodb::msg::xrefCannotOpen, context.foundPath); break;
    }
}

// Why a drawing that opened was not read: it stopped short, the file failed, or it is of a later release.
void tellReadFailure(const XrefResolveContext& context, Tarn::ErrorStatus status)
{
    tellLine(context, kodb::msg::xrefReadFailed, context.foundPath);
    if (status == Tarn::eNotImplementedYet) {
        tellLine(context, kodb::msg::xrefReadUnfinished);
    } else if (static_cast<std::int32_t>(status) < 0) {
        tellLine(context, kodb::msg::xrefCheckAccess);
    } else if (!context.quiet) {
        constexpr int kLaterRelease = 21;
        KoString line;
        line.format(kodb::messageText(kodb::msg::xrefLaterRelease), kLaterRelease, productText().c_str());
        tell(context.host, line.kwszPtr());
    }
}

// Opens the file found and reads it into a database of its own, loaded whole and let go. Where the host loads
// references on demand, the file is opened as it asks (through a local copy, say); otherwise, or when that gives
// no handle, the file found is opened itself. The block keeps why the open failed, or that the read found the
// file in need of recovery.
int readDrawing(XrefResolveContext& context, KoDbBlockTableRecord* block, bool handedOut,
                std::unique_ptr<KoDbDatabase>& read)
{
    KoMTEXRefInfo request;
    request.foundPath = context.foundPath;
    request.storedPath = context.path;
    KoZsfFileHandle* handle = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!openXrefForDemandLoad(handle, request))
        handle = openXrefDrawingFile(context.foundPath.c_str(), nullptr, status);
    if (block)
        block->blockImp()->setXrefReadSubstatus(handle ? Tarn::eOk : status);
    if (!handle) {
        tellOpenFailure(context, status);
        context.failure = isOpenFailure(status) ? status : Tarn::eFileAccessErr;
        // A file the host's resolution handed out was there to be read: its open failed, nothing is missing.
        return handedOut ? kFailed : kStopped;
    }
    // The host hears that a drawing is read (78) and that the read is over (79), unless quiet.
    using HostNotice = void (*)();
    const bool told = !context.quiet && !QuietMessages::active();
    if (const auto reading = reinterpret_cast<HostNotice>(kodbHostCallback(78)); reading && told)
        reading();
    read = std::make_unique<KoDbDatabase>(false, true);
    status = readXrefDrawingFrom(*read, handle);
    if (status == Tarn::eOk)
        status = read->closeInput(true);
    if (const auto readDone = reinterpret_cast<HostNotice>(kodbHostCallback(79)); readDone && told)
        readDone();
    if (status == Tarn::eOk &&
        !userTakesMixedDrawings(*context.host, *read, context.command == KoDb::kXrefCmdResolve, context.path)) {
        read.reset();
        context.failure = Tarn::eUserBreak;
        return kFailed;
    }
    // The host hears of the drawing read whole for a reference: here a drawing always is, whatever its version.
    if (status == Tarn::eOk)
        tellDrawingReadWhole(*read, false);
    if (status != Tarn::eOk) {
        read.reset();
        if (status == Tarn::eZsfNeedsRecovery) {
            if (block)
                block->blockImp()->setXrefReadSubstatus(status);
            tellLine(context, kodb::msg::xrefNeedsRecovery, context.foundPath);
        } else {
            tellReadFailure(context, status);
        }
        context.failure = Tarn::eFileAccessErr;
        return kFailed;
    }
    context.insertionBase = read->insbase();
    KoDbImpDatabase* imp = KoDbImpDatabase::of(read.get());
    imp->setOriginalXrefFullPath(context.foundPath.c_str());
    recordXrefFileState(*read, context.foundPath);
    tellHostTakesDrawing();
    return kRead;
}

// A path from a drive, a server or the root of this system names a file of this machine's; the host tells of any
// other whether it is a web address.
bool isLocalReferencePath(const std::u16string& path)
{
    const bool drive = path.size() >= 2 && path[1] == u':' &&
                       ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z'));
    return drive || (!path.empty() && (path[0] == u'\\' || path[0] == u'/'));
}

// The remote name of a file the host fetched: empty for a file of this machine's own.
std::u16string remoteNameOf(KoDbHostApplicationServices& services, const std::u16string& local)
{
    constexpr std::size_t kRemoteNameLength = 1024;
    std::vector<char16_t> remote(kRemoteNameLength, 0);
    if (local.empty() || !services.isRemoteFile(local.c_str(), remote.data()))
        return std::u16string();
    remote.back() = 0;
    return remote.data();
}

// A reference on a server is fetched through the host, and its local copy is what is searched and read: a reload
// of a copy the host fetched fetches it anew (the new copy becomes the block's path), a reload of a relative path
// of a drawing fetched from a server fetches it from beside that drawing's address, and a path the host calls a
// web address is fetched as it stands.
void fetchRemote(XrefResolveContext& context, const std::u16string& parentPath, std::u16string& searched)
{
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    if (!services || context.redirectOnly || !isOrdinaryDrawingFile(context.path.c_str()))
        return;
    std::u16string local;
    Tarn::ErrorStatus status = Tarn::eOk;
    const bool localPath = isLocalReferencePath(context.path);
    if (context.command == KoDb::kXrefCmdReload) {
        if (const std::u16string remote = remoteNameOf(*services, context.path); !remote.empty()) {
            if (TransferFile(local, remote, status, false) && !local.empty())
                searched = context.path = local;
            return;
        }
        const std::u16string parentUrl = localPath ? std::u16string() : remoteNameOf(*services, parentPath);
        std::u16string url;
        if (!parentUrl.empty() && ConstructXrefURL(url, context.path.c_str(), parentUrl) &&
            TransferFile(local, url, status, false) && !local.empty()) {
            searched = local;
            return;
        }
    }
    if (!localPath && services->isURL(context.path.c_str()) && TransferFile(local, context.path, status, false) &&
        !local.empty())
        searched = local;
}

using HostOutputChoice = bool (*)();

// The host that shows messages of its own, and chose not to have them in its second output, sees which reference
// a run works on: the command's title, then the reference's name and path.
void tellHeader(const XrefResolveContext& context)
{
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    const auto print = reinterpret_cast<KoDbHostMessageFunction>(kodbHostCallback(46));
    const auto second = reinterpret_cast<HostOutputChoice>(kodbHostCallback(51));
    if (context.quiet || QuietMessages::active() || !print || !second || second() || !services ||
        services->workingDatabase() != context.host)
        return;
    kodb::MessageId title = kodb::msg::xrefTitleResolve;
    switch (context.command) {
    case KoDb::kXrefCmdReload: title = kodb::msg::xrefTitleReload; break;
    case KoDb::kXrefCmdAttach: title = kodb::msg::xrefTitleAttach; break;
    case KoDb::kXrefCmdOverlay: title = kodb::msg::xrefTitleOverlay; break;
    default: break;
    }
    KoString line;
    line.format(u"\n%s %s \"%s\": %s\n", kodb::messageText(title), kodb::messageText(kodb::msg::xrefReferenceTitle),
                context.name.c_str(), context.path.c_str());
    print(u"%s", line.kwszPtr());
}

// Thread rule: set by the host while no resolution runs; read by the worker.
void (*gParentNameCallback)(const char16_t*, const char16_t*) = nullptr;

// The host's function of referencing drawings hears, with the reference's path, each drawing that places the
// block: by the name of the reference through which the host has it, or by the host's own name (also for a block
// not made yet, which the host is about to place).
void tellReferencingDrawings(const XrefResolveContext& context, const KoDbBlockTableRecord* block)
{
    if (!gParentNameCallback)
        return;
    const std::u16string hostName = hostDisplayName(*context.host);
    KoArray<KoDbObjectId> references;
    if (!block || block->getBlockReferenceIds(references) != Tarn::eOk || references.isEmpty()) {
        gParentNameCallback(hostName.c_str(), context.path.c_str());
        return;
    }
    std::vector<KoDbDatabase*> told;
    for (const KoDbObjectId reference : references) {
        KoDbDatabase* drawing = reference.database();
        if (std::find(told.begin(), told.end(), drawing) != told.end())
            continue;
        told.push_back(drawing);
        std::u16string name = hostName;
        if (drawing && drawing != context.host) {
            const BlockPointer through(drawing->xrefBlockId(), KoDb::kForRead);
            const char16_t* text = nullptr;
            if (through.status() == Tarn::eOk && through->getName(text) == Tarn::eOk && text)
                name = text;
        }
        gParentNameCallback(name.c_str(), context.path.c_str());
    }
}

// One run of the worker for one reference: its name and path settled, its file found and read.
int locateAndRead(XrefResolveContext& context, bool nested, BlockPointer& block, const std::u16string& searchBase,
                  std::unique_ptr<KoDbDatabase>& read)
{
    if (!nested && isAttach(context.command) && !block.object()) {
        if (const int settled = settleNewAttach(context, block); settled != 0)
            return settled;
    }
    if (block.object()) {
        const char16_t* name = nullptr;
        (void)block->getName(name);
        context.name = name ? name : u"";
        if (context.path.empty() || !isAttach(context.command) || nested)
            context.path = block->pathName();
        if (const int checked = checkExistingBlock(context, *block.object(), nested); checked != 0)
            return checked;
    }
    // Every command but a reload tells its start; a listener may veto it.
    if (context.command != KoDb::kXrefCmdReload) {
        std::vector<KoDbObjectId> ids;
        if (block.object())
            ids.push_back(block->objectId());
        if (sendSubCommandStart(context.host, subCommandOf(context.command), ids) != Tarn::eOk) {
            context.failure = Tarn::eVetoed;
            return kStopped;
        }
    }
    tellHeader(context);
    // The host goes by the name the host shows for it, where it gives one; that is the base of the search unless
    // the caller gave another.
    const std::u16string parent = searchBase.empty() ? searchBaseFrom(hostDisplayName(*context.host)) : searchBase;
    std::u16string searched = context.path;
    fetchRemote(context, parent, searched);
    tellReferencingDrawings(context, block.object());
    std::u16string fileName;
    // The host may resolve the reference by its path, its parent and its name before any search (a path on a
    // server, say); a design file being converted is the converter's to find.
    const bool asksHost = !context.redirectOnly && isOrdinaryDrawingFile(context.path.c_str());
    bool handedOut = false;
    const std::u16string fromParent = block.object() ? block->pathNameFromParent() : u"";
    bool tookParentPath = false;
    if (!locateXrefFile(context.host, searched, context.foundPath, fileName, parent, parent.c_str(),
                        asksHost ? context.name.c_str() : nullptr, context.project, context.command, &handedOut,
                        fromParent, &tookParentPath)) {
        // The drawing is named by its file name, with the drawing extension when the path gives none.
        if (fileName.empty())
            tellLine(context, kodb::msg::xrefBadPath, context.path);
        else
            tellLine(context, kodb::msg::xrefNotFound,
                     fileName.find(u'.') == std::u16string::npos ? fileName + u".zsf" : fileName);
        context.failure = Tarn::eFileNotFound;
        return kStopped;
    }
    // The path by which the nesting drawing names the reference found the file: the block keeps that path.
    if (tookParentPath) {
        context.path = fromParent;
        (void)block->setPathName(fromParent.c_str());
    }
    if (KoDbDatabase* loaded = databaseStillReflecting(block.object(), context.foundPath)) {
        (void)loaded;
        return kStillReflects;
    }
    if (isAttach(context.command) &&
        sendItem(context.command, context.host, 2, context.foundPath.c_str(), KoDbObjectId()) != Tarn::eOk) {
        (void)sendItem(context.command, context.host, 6, context.foundPath.c_str(), KoDbObjectId());
        context.failure = Tarn::eVetoed;
        return kFailed;
    }
    const std::u16string hostFile = fileNameOf(*context.host);
    if (!hostFile.empty() && kodb::platform::absolutePath(kodb::platform::withSlashes(hostFile)) ==
                                 kodb::platform::absolutePath(kodb::platform::withSlashes(context.foundPath))) {
        tellLine(context, kodb::msg::xrefNamesHost, context.foundPath);
        context.failure = Tarn::eSelfReference;
        return kFailed;
    }
    return readDrawing(context, block.object(), handedOut, read);
}

// The typed opens of the resolution: an object of another class gives eNotThatKindOfClass.
template <class T>
Tarn::ErrorStatus kodbOpenObject(T*& object, KoDbObjectId id, KoDb::OpenMode mode, bool openErased = false)
{
    return kodbOpenKoDbObject(object, id, mode, openErased);
}

Tarn::ErrorStatus kodbOpenDictionary(KoDbDictionary*& dictionary, KoDbObjectId id, KoDb::OpenMode mode,
                                     bool openErased = false)
{
    return kodbOpenObject(dictionary, id, mode, openErased);
}

// A new reference block for an attach or a resolve.
Tarn::ErrorStatus makeXrefBlock(XrefResolveContext& context, BlockPointer& block)
{
    if (context.name.empty())
        return Tarn::eInvalidInput;
    KoDbBlockTable* table = nullptr;
    Tarn::ErrorStatus status = context.host->getSymbolTable(table, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    auto* record = new KoDbBlockTableRecord;
    status = record->setName(context.name.c_str());
    if (status == Tarn::eOk)
        status = record->setPathName(context.path.c_str());
    KoDbImpBlockTableRecord& state = *record->blockImp();
    state.setXrefFlags(true, context.command == KoDb::kXrefCmdOverlay);
    state.setXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve, true);
    state.setXrefResolvedFlag(context.command == KoDb::kXrefCmdResolve);
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = table->add(id, record);
    (void)table->close();
    if (status != Tarn::eOk) {
        delete record;
        return status;
    }
    context.blockId = id;
    (void)block.acquire(record);
    return Tarn::eOk;
}

// The block keeps the reference's path as the caller gave it, or with rewrite its file name alone, unless the host
// calls the path remote.
Tarn::ErrorStatus setXrefPathName(KoDbBlockTableRecord& block, const std::u16string& path, bool rewrite)
{
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    std::u16string name;
    if (!rewrite || (services && services->isURL(path.c_str())) || getPathBaseName(path.c_str(), name) != kPathOk)
        name = path;
    return block.setPathName(name.c_str());
}

// The block takes the drawing's path and base and lends its model space; the attribute definitions it shows are
// the drawing's, none of its own.
Tarn::ErrorStatus lendModelSpace(XrefResolveContext& context, KoDbBlockTableRecord& block, KoDbDatabase& xref)
{
    Tarn::ErrorStatus status = setXrefPathName(block, context.path, context.fileNameOnly);
    if (status == Tarn::eOk)
        status = block.setOrigin(context.insertionBase);
    if (status != Tarn::eOk)
        return status;
    block.blockImp()->setHasAttributeDefinitions(false);
    KoDbBlockTableRecord* space = nullptr;
    if ((status = kodbOpenObject(space, KoDbImpDatabase::of(&xref)->modelSpaceId(), KoDb::kForRead)) != Tarn::eOk)
        return status;
    status = block.blockImp()->setSubspace(&space->blockImp()->entities(), true);
    (void)space->close();
    return status;
}

// The host's own outputs for what a resolution tells: its message output when its output choice says so, else its
// second one. A host without them sees the line as every other line of the references.
// The host's notice that a run takes up the next reference that the drawings read brought.
using HostNextXref = void (*)();
using HostMessageLevel = std::int16_t (*)();

bool hostHasOutputs()
{
    return kodbHostCallback(46) && kodbHostCallback(50) && kodbHostCallback(51);
}

void printThroughHost(const XrefResolveContext& context, const std::u16string& line)
{
    if (!hostHasOutputs()) {
        tell(context.host, line);
        return;
    }
    const bool first = reinterpret_cast<HostOutputChoice>(kodbHostCallback(51))();
    const auto print = reinterpret_cast<KoDbHostMessageFunction>(kodbHostCallback(first ? 46 : 50));
    print(u"%s", line.c_str());
}

// Whether what a resolution found is told: not when quiet, only for the working database, and not above the
// host's message level 1.
bool tellsFindings(const XrefResolveContext& context)
{
    if (context.quiet || QuietMessages::active())
        return false;
    if (const auto level = reinterpret_cast<HostMessageLevel>(kodbHostCallback(81)); level && level() >= 2)
        return false;
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    return services && services->workingDatabase() == context.host;
}

void tellFinding(const XrefResolveContext& context, kodb::MessageId message, std::u16string_view first = {},
                 std::u16string_view second = {})
{
    if (tellsFindings(context))
        printThroughHost(context, formatMessage(kodb::messageText(message), first, second));
}

// The block stands resolved with the drawing read; whether it was found at the path it stores is kept.
void markXrefResolved(XrefResolveContext& context, KoDbBlockTableRecord& block, bool samePath)
{
    KoDbImpBlockTableRecord& state = *block.blockImp();
    state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    state.setXrefFlag(KoDbImpBlockTableRecord::kXrefFoundElsewhere, !samePath);
    if (context.command == KoDb::kXrefCmdReload) {
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefReloadPending, false);
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefFileChanged, true);
    }
}

// A drawing whose insertion failed stays with the host, since its records may forward into the host already; the
// caller's hold on it ends.
void releaseFailedXrefDatabase(XrefResolveContext& context, std::unique_ptr<KoDbDatabase>& read)
{
    KoDbImpDatabase::of(context.host)->addXDb(read.release());
}

// The block is done with: closed, and the caller holds it no more.
Tarn::ErrorStatus closeXrefBlock(BlockPointer& block)
{
    return block.object() ? block.close() : Tarn::eOk;
}

// A drawing with very many annotation scales slows every drawing that references it: the host is warned.
void warnOfManyScales(const XrefResolveContext& context, const KoDbDatabase& xref)
{
    if (context.quiet || QuietMessages::active())
        return;
    KoDbDictionary* scales = nullptr;
    if (kodbOpenDictionary(scales, xref.scaleListDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return;
    const std::uint32_t entries = scales->numEntries();
    (void)scales->close();
    if (entries <= kManyScales)
        return;
    const auto count = static_cast<int>(entries);
    const char16_t* file = xref.originalFileName();
    KoString line;
    if (file && file[0])
        line.format(kodb::messageText(kodb::msg::xrefManyScalesIn), file, count);
    else
        line.format(kodb::messageText(kodb::msg::xrefManyScales), count);
    printThroughHost(context, line.kwszPtr());
    printThroughHost(context, kodb::messageText(kodb::msg::xrefManyScalesAdvice));
}

// Inserts a read drawing into the host: its records come in, the block lends its model space, and the host keeps
// the drawing from now on. A block made here goes again when that fails.
Tarn::ErrorStatus resolveXrefBlock(XrefResolveContext& context, std::unique_ptr<KoDbDatabase>& read,
                                   BlockPointer& block, std::vector<PendingXref>& pending)
{
    if (context.command != KoDb::kXrefCmdResolve)
        if (KoDbUndoController* undo = KoDbImpDatabase::of(context.host)->activeUndoController())
            (void)undo->setUndoRequiresRegen();
    warnOfManyScales(context, *read);
    const bool made = !block.object();
    if (made)
        if (const Tarn::ErrorStatus status = makeXrefBlock(context, block); status != Tarn::eOk)
            return status;
    KoDbImpDatabase::of(read.get())->setXrefBlockId(context.blockId);
    // A reload reads the dependent records afresh.
    if (context.command == KoDb::kXrefCmdReload)
        removeDependentRecords(context.command, *context.host, context.blockId);
    XrefMerge merge;
    merge.host = context.host;
    merge.xref = read.get();
    merge.block = context.blockId;
    merge.name = context.name;
    merge.path = context.path;
    merge.pending = &pending;
    Tarn::ErrorStatus status = mergeXrefTables(merge);
    // The styles the drawing's texts now use are the host's: their fonts are loaded for the host.
    if (status == Tarn::eOk) {
        refreshHostSettings(*context.host);
        reloadStyleFonts(merge, context.host);
    }
    if (status == Tarn::eOk)
        status = lendModelSpace(context, *block.object(), *read);
    if (status != Tarn::eOk) {
        if (made) {
            (void)block->erase(true);
            (void)block.close();
        }
        releaseFailedXrefDatabase(context, read);
        return status;
    }
    if (context.foundPath.empty())
        if (const char16_t* original = KoDbImpDatabase::of(read.get())->originalXrefFullPath())
            context.foundPath = original;
    const bool samePath = context.foundPath.empty() || sameStoredPath(context.foundPath, context.path);
    if (samePath)
        tellFinding(context, kodb::msg::xrefLoaded, context.name);
    else
        tellFinding(context, kodb::msg::xrefFoundAt, context.name, context.foundPath);
    KoDbImpDatabase& host = *KoDbImpDatabase::of(context.host);
    host.addXDb(read.release());
    markXrefResolved(context, *block.object(), samePath);
    // A drawing read for a drawing being opened may be newer than what the host last saw of it.
    if (context.command == KoDb::kXrefCmdResolve) {
        bool changed = false;
        (void)koedHasXrefChanged(block.object(), true, changed);
        if (changed) {
            block->blockImp()->setXrefFlag(KoDbImpBlockTableRecord::kXrefFileChanged, true);
            tellFinding(context, kodb::msg::xrefFileChanged, context.name);
        }
    }
    // The host depends on the file from now on; a reload finds the entry there and refreshes it.
    const std::int32_t entry = host.fileDependencies().createEntry(u"Tarn:XRef", context.foundPath.c_str(), true,
                                                                   context.command == KoDb::kXrefCmdReload);
    if (entry != 0 && context.command == KoDb::kXrefCmdReload)
        (void)host.fileDependencies().updateEntry(entry);
    (void)sendItem(context.command, context.host, 3, context.foundPath.c_str(), context.blockId);
    return Tarn::eOk;
}

// What the attach changes of the drawing read is recorded apart from its ordinary undo.
void beginAttachRecording(KoDbDatabase& xref)
{
    (void)KoDbImpDatabase::of(&xref)->recordXrefAttach(true);
}

// The recording ends; a drawing that did not go in is no reference of the host's block any more.
void endAttachRecording(KoDbDatabase& xref, bool attached)
{
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(&xref);
    if (attached) {
        (void)imp.recordXrefAttach(false);
        return;
    }
    // A failed attach may have stopped before the drawing took the block's id, and the end then refuses: the
    // drawing stops recording all the same.
    if (imp.recordXrefAttach(false) != Tarn::eOk && imp.usesXrefUndoController()) {
        imp.setXrefUndoControllerInUse(false);
        imp.disableUndoRecording(true);
    }
    imp.setXrefBlockId(KoDbObjectId());
}

// The block stands resolved with the drawing it has, without reading; whether it was found at its stored path
// is kept.
Tarn::ErrorStatus markResolved(XrefResolveContext& context, KoDbBlockTableRecord& block)
{
    KoDbImpBlockTableRecord& state = *block.blockImp();
    state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
    state.setXrefFlag(KoDbImpBlockTableRecord::kXrefFoundElsewhere,
                      !context.foundPath.empty() && !sameStoredPath(context.foundPath, context.path));
    if (context.command == KoDb::kXrefCmdReload) {
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefReloadPending, false);
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefFileChanged, true);
    }
    return Tarn::eOk;
}

// The records of the drawing bound again that depend on its own references are its own copies, read with its
// file, of what those references bring the host themselves: each is erased and stands resolved. The references
// the drawing nests come up next, as after a read. Only the drawing's own records count: the ids of those it
// brought forward to the host's.
void settleReboundDrawingRecords(KoDbDatabase& host, KoDbDatabase& xref, std::vector<PendingXref>& pending)
{
    const KoDbObjectId tables[] = {xref.blockTableId(),     xref.layerTableId(),  xref.linetypeTableId(),
                                   xref.textStyleTableId(), xref.regAppTableId(), xref.dimStyleTableId()};
    for (const KoDbObjectId table : tables)
        for (const KoDbObjectId id : kodb::liveRecordIds(table)) {
            KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
            if (record.status() != Tarn::eOk)
                continue;
            if (record->database() != &xref) {
                // A nested reference of the drawing stands for the host's block, which takes its place.
                const auto* block = KoDbBlockTableRecord::cast(record.object());
                if (block && block->isFromExternalReference() && record->database() == &host)
                    pending.push_back({record->objectId(), &xref});
                continue;
            }
            if (!record->isDependent() || record.object()->upgradeOpen() != Tarn::eOk)
                continue;
            (void)record->erase(true);
            record->recordImp()->setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
        }
}

// The drawing loaded for the block still is its file: the block is bound to it again, as a restore that
// listeners hear begin and end, and lends its model space anew. While it is bound again the placements the drawing
// holds of its nested references are taken out, as when it goes; a reload gives the layers it brought the
// drawing's settings again. Once it is bound the same drawing places its nested references as before.
Tarn::ErrorStatus rebindXref(XrefResolveContext& context, KoDbBlockTableRecord& block,
                             std::vector<PendingXref>& pending)
{
    KoDbDatabase* xref = block.xrefDatabase(true);
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    if (events)
        events->sendBeginRestore(context.host, context.name.c_str(), xref);
    if (KoDbUndoController* undo = KoDbImpDatabase::of(context.host)->activeUndoController())
        (void)undo->setUndoRequiresRegen();
    KoDbImpBlockTableRecord& state = *block.blockImp();
    (void)state.eraseBlkRefIds(true);
    state.setHasAttributeDefinitions(false);
    Tarn::ErrorStatus status = Tarn::eOk;
    // A reload merges the layers again, as a read would bring them.
    if (context.command == KoDb::kXrefCmdReload) {
        if ((status = remergeXrefLayers(*context.host, *xref, block.objectId())) != Tarn::eOk) {
            (void)unresolveBlock(context.command, block, *context.host);
            if (events)
                events->sendAbortRestore(context.host);
            return status;
        }
        refreshHostSettings(*context.host);
        reloadDependentStyleFonts(*context.host, *xref);
    }
    settleReboundDrawingRecords(*context.host, *xref, pending);
    KoDbBlockTableRecord* space = nullptr;
    if ((status = kodbOpenObject(space, KoDbImpDatabase::of(xref)->modelSpaceId(), KoDb::kForRead)) == Tarn::eOk) {
        status = state.setSubspace(&space->blockImp()->entities(), true);
        (void)space->close();
    }
    if (status == Tarn::eOk)
        status = markResolved(context, block);
    if (status != Tarn::eOk) {
        // The placements of the nested references come back, and the block is not loaded: the unload takes
        // them out again as it does for every drawing that goes.
        (void)state.eraseBlkRefIds(false);
        (void)unresolveBlock(context.command, block, *context.host);
        if (events)
            events->sendAbortRestore(context.host);
        return status;
    }
    (void)state.eraseBlkRefIds(false);
    tellLine(context, kodb::msg::xrefRelinked, context.name);
    if (events)
        events->sendEndRestore(context.host);
    return status;
}

// What a failed or empty run leaves: the block stays a reference that is not loaded.
void leaveUnresolved(XrefResolveContext& context, BlockPointer& block)
{
    if (block.object())
        (void)unresolveBlock(context.command, *block.object(), *context.host);
}

// The file of the drawing that places a reference: its file name, or for a drawing read for a reference (which
// keeps no file name of its own) the file it was read from.
std::u16string parentFileOf(const KoDbDatabase& parent)
{
    std::u16string file = fileNameOf(parent);
    if (file.empty())
        if (const char16_t* original = KoDbImpDatabase::of(&parent)->originalXrefFullPath())
            file = original;
    return file;
}

struct Pass
{
    KoDb::XrefCmd command;
    KoDbObjectId block;
    KoDbDatabase* parent;
};

} // namespace

void markXrefsInserted(KoDbDatabase& host)
{
    host.setXrefChangeFlags(host.xrefChangeFlags() | KoDbDatabase::kXrefsInserted | KoDbDatabase::kXrefsToRedraw);
}

Tarn::ErrorStatus insertReadDrawing(KoDbDatabase& host, KoDbObjectId blockId, std::unique_ptr<KoDbDatabase>& read,
                                    const std::u16string& foundPath, std::vector<PendingXref>& pending)
{
    BlockPointer block(blockId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return block.status();
    XrefResolveContext context(KoDb::kXrefCmdResolve, &host, false);
    context.blockId = blockId;
    const char16_t* name = nullptr;
    (void)block->getName(name);
    context.name = name ? name : u"";
    context.path = block->pathName();
    context.foundPath = foundPath;
    tellHeader(context);
    if (block->isUnloaded()) {
        tellReference(context.host, context.name, context.path);
        tellLine(context, kodb::msg::xrefIsUnloaded, context.name);
        return unresolveBlock(context.command, *block.object(), host);
    }
    context.insertionBase = read->insbase();
    tellHostTakesDrawing();
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    KoDbDatabase* xref = read.get();
    beginAttachRecording(*xref);
    if (events)
        events->sendBeginAttach(&host, foundPath.c_str(), xref);
    Tarn::ErrorStatus status = resolveXrefBlock(context, read, block, pending);
    const bool inserted = status == Tarn::eOk;
    if (status != Tarn::eOk) {
        if (events)
            events->sendAbortAttach(xref);
        endAttachRecording(*xref, false);
        leaveUnresolved(context, block);
        if (status == Tarn::eStringTooLong || status == Tarn::eDuplicateRecordName)
            status = Tarn::eOk;
        else
            tellLine(context, kodb::msg::xrefNotInserted, context.path);
    } else {
        if (events)
            events->sendOtherAttach(&host, xref);
        endAttachRecording(*xref, true);
        markXrefsInserted(host);
    }
    if (events)
        events->sendEndAttach(&host);
    if (inserted) {
        tellHostInserted(context, xref);
        tellHostResolved(&host, context.blockId);
    }
    return status;
}

Tarn::ErrorStatus xresolve(KoDb::XrefCmd command, KoDbObjectId& blockId, bool fileNameOnly, const char16_t* name,
                           const char16_t* path, KoDbDatabase* host, KoDbObjectId* resultId, KoProjectInfo* project,
                           bool redirectOnly, bool quiet, bool markChanged)
{
    if (!host)
        if (const KoDbHostApplicationServices* services = kodbHostApplicationServices())
            host = services->workingDatabase();
    if (!host)
        return Tarn::eNoDatabase;
    const ProjectContext searches(project, host);
    // The host's preferences are read afresh for each run: it may have stored a record of its own meanwhile.
    resetDemandLoadMode();
    BlockPointer block;
    if (!blockId.isNull())
        if (const Tarn::ErrorStatus opened = block.open(blockId, KoDb::kForWrite); opened != Tarn::eOk)
            return opened;
    std::vector<PendingXref> pending;
    std::vector<KoDbObjectId> handled;
    Tarn::ErrorStatus result = Tarn::eOk;
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    bool attachBegun = false;
    Pass pass{command, blockId, nullptr};
    for (int number = 1;; ++number) {
        const bool nested = number > 1;
        XrefResolveContext context(pass.command, host, quiet);
        context.project = searches.get();
        context.fileNameOnly = fileNameOnly;
        context.redirectOnly = redirectOnly;
        context.blockId = pass.block;
        if (!nested) {
            context.name = name ? name : u"";
            context.path = path ? path : u"";
        }
        KoDbDatabase* parent = pass.parent;
        if (pass.command == KoDb::kXrefCmdReload && !pass.block.isNull()) {
            if (sendItem(pass.command, host, 2, nullptr, pass.block) != Tarn::eOk) {
                (void)sendItem(pass.command, host, 6, nullptr, pass.block);
                return Tarn::eVetoed;
            }
            if (!parent)
                parent = parentDatabaseOfBlock(*host, pass.block);
        }
        const std::u16string searchBase = parent ? searchBaseFrom(parentFileOf(*parent)) : std::u16string();
        std::unique_ptr<KoDbDatabase> read;
        const int outcome = locateAndRead(context, nested, block, searchBase, read);
        KoDbImpBlockTableRecord* state = block.object() ? block->blockImp() : nullptr;
        if (state && outcome != kAlreadyLoaded)
            state->setStateFlag(KoDbImpBlockTableRecord::kXrefFileNotFound, outcome == kStopped);
        Tarn::ErrorStatus status = Tarn::eOk;
        if (outcome >= 0) {
            status = static_cast<Tarn::ErrorStatus>(outcome);
        } else if (outcome == kStillReflects) {
            status = rebindXref(context, *block.object(), pending);
        } else if (outcome == kAlreadyLoaded) {
            if (!nested)
                pending.clear();
        } else if (outcome == kUnloaded || outcome == kNothingToDo) {
            leaveUnresolved(context, block);
        } else if (outcome == kStopped || outcome == kFailed) {
            const bool tolerated = pass.command == KoDb::kXrefCmdResolve || (nested && isAttach(pass.command));
            if (!tolerated) {
                status = context.failure != Tarn::eOk ? context.failure : Tarn::eFileAccessErr;
                tellHostXrefFailed(host);
            }
            leaveUnresolved(context, block);
        } else if (redirectOnly) {
            status = markResolved(context, *block.object());
        } else {
            attachBegun = true;
            KoDbDatabase* xref = read.get();
            beginAttachRecording(*xref);
            if (events)
                events->sendBeginAttach(host, context.foundPath.c_str(), xref);
            status = resolveXrefBlock(context, read, block, pending);
            if (status != Tarn::eOk) {
                if (events)
                    events->sendAbortAttach(xref);
                endAttachRecording(*xref, false);
                leaveUnresolved(context, block);
                if (pass.command == KoDb::kXrefCmdResolve &&
                    (status == Tarn::eStringTooLong || status == Tarn::eDuplicateRecordName))
                    status = Tarn::eOk;
                else
                    tellLine(context, kodb::msg::xrefNotInserted, context.path);
            } else {
                if (events)
                    events->sendOtherAttach(host, xref);
                endAttachRecording(*xref, true);
                if (markChanged)
                    markXrefsInserted(*host);
                if (!nested)
                    blockId = context.blockId;
                tellHostInserted(context, xref);
            }
        }
        if (pass.command == KoDb::kXrefCmdReload && !context.blockId.isNull()) {
            // A reload that failed puts back the path that a redirection saved.
            if (status != Tarn::eOk && block.object())
                (void)block->blockImp()->swapTempXrefPath();
            (void)sendItem(pass.command, host, status == Tarn::eOk ? 3 : 6, nullptr, context.blockId);
        }
        if (!nested && status == Tarn::eOk && !context.blockId.isNull())
            blockId = context.blockId;
        result = status;
        if (!context.blockId.isNull())
            handled.push_back(context.blockId);
        (void)closeXrefBlock(block);
        if (status == Tarn::eOk && pass.command == KoDb::kXrefCmdReload && block.object())
            block->blockImp()->removeTempXrefPath(); // the path read is the block's own from now on
        if (status != Tarn::eOk)
            break;
        // The references the drawings read bring, one by one; those handled already are passed over.
        bool next = false;
        while (!pending.empty() && !next) {
            const PendingXref item = pending.front();
            pending.erase(pending.begin());
            // A drawing that places, through others, one read in this run already closes a circle: it is not
            // read again, and the post-processing breaks the circle.
            if (std::find(handled.begin(), handled.end(), item.block) != handled.end())
                continue;
            if (block.open(item.block, KoDb::kForWrite) != Tarn::eOk)
                continue;
            if (block->blockImp()->hasXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve)) {
                (void)block.close();
                continue;
            }
            KoDb::XrefCmd nestedCommand = command;
            if (isAttach(command))
                nestedCommand = block->isFromOverlayReference() ? KoDb::kXrefCmdOverlay : KoDb::kXrefCmdAttach;
            pass = Pass{nestedCommand, item.block, item.parent};
            next = true;
            // The host hears that the next reference of the run is taken up.
            if (const auto taken = reinterpret_cast<HostNextXref>(kodbHostCallback(118)))
                taken();
        }
        if (!next)
            break;
    }
    if (attachBegun && events)
        events->sendEndAttach(host);
    if (result == Tarn::eOk) {
        if (resultId)
            *resultId = blockId;
        tellHostResolved(host, blockId);
    } else if (command != KoDb::kXrefCmdResolve) {
        tellHostRolledBack();
    }
    return result;
}

} // namespace kodb::xrefs

namespace {

// The attach driver of attach and overlay.
Tarn::ErrorStatus attachDriver(KoDb::XrefCmd command, KoDbDatabase* host, const char16_t* path, const char16_t* name,
                               KoDbObjectId& blockId, bool markChanged)
{
    // Without a path the host chooses the file, when it can (its function 83).
    if (!host || ((!path || !*path) && !kodbHostCallback(83)))
        return Tarn::eInvalidInput;
    if (!path)
        path = u"";
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    auto item = [&](std::int32_t activity) {
        if (!events)
            return Tarn::eOk;
        return command == KoDb::kXrefCmdOverlay ? events->sendXrefSubcommandOverlayItem(host, activity, path)
                                                : events->sendXrefSubcommandAttachItem(host, activity, path);
    };
    if (const Tarn::ErrorStatus answer = item(0); answer != Tarn::eOk) {
        (void)item(6);
        return answer;
    }
    blockId = KoDbObjectId();
    Tarn::ErrorStatus status =
        kodb::xrefs::xresolve(command, blockId, false, name, path, host, nullptr, nullptr, false, false, markChanged);
    if (status == Tarn::eOk)
        status = kodb::xrefs::postProcessXrefChanges(command, host, blockId, false);
    if (status == Tarn::eOk)
        host->setXrefsChanged(true);
    (void)item(status == Tarn::eOk ? 4 : 6);
    return status;
}

} // namespace

void setParentNameCallbackFuncPtr(void (*callback)(const char16_t* name, const char16_t* path))
{
    kodb::xrefs::gParentNameCallback = callback;
}

Tarn::ErrorStatus kodbAttachXref(KoDbDatabase* host, const char16_t* path, const char16_t* name, KoDbObjectId& blockId)
{
    return attachDriver(KoDb::kXrefCmdAttach, host, path, name, blockId, true);
}

Tarn::ErrorStatus kodbOverlayXref(KoDbDatabase* host, const char16_t* path, const char16_t* name, KoDbObjectId& blockId)
{
    return attachDriver(KoDb::kXrefCmdOverlay, host, path, name, blockId, true);
}

Tarn::ErrorStatus kodbiAttachXrefNoUndo(KoDbDatabase* host, const char16_t* path, const char16_t* name,
                                        KoDbObjectId& blockId)
{
    return attachDriver(KoDb::kXrefCmdAttach, host, path, name, blockId, false);
}

Tarn::ErrorStatus kodbiOverlayXrefNoUndo(KoDbDatabase* host, const char16_t* path, const char16_t* name,
                                         KoDbObjectId& blockId)
{
    return attachDriver(KoDb::kXrefCmdOverlay, host, path, name, blockId, false);
}

namespace {

// Thread rule: set by the host while no resolution runs; read by kodbResolveCurrentXRefs.
void (*gResolveCurrentCallback)(KoDbDatabase*) = nullptr;

} // namespace

void kodbSetXResolveCurrentXrefsCBFunc(void (*callback)(KoDbDatabase*))
{
    gResolveCurrentCallback = callback;
}

namespace {

// The host functions around resolving all references of a drawing: whether the host wants the resolution told
// (asked with 0), the end of that telling, and the text the host adds to it.
using HostAnswersFor = bool (*)(std::int32_t);
using HostEnds = void (*)();
using HostText = const char16_t* (*)();

// Tells the host that the references of its working database are being resolved; answers whether the host's
// end of it is owed.
bool announceResolveAll(KoDbDatabase& host)
{
    const auto print = reinterpret_cast<KoDbHostMessageFunction>(kodbHostCallback(50));
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    if (!print || !services || services->workingDatabase() != &host)
        return false;
    const KoDbHostPreferences* preferences = getPrefsVariable();
    const auto wanted = reinterpret_cast<HostAnswersFor>(kodbHostCallback(74));
    if (preferences && preferences->xrefMessages && wanted && wanted(0) && services->readyToDisplayMessages())
        kodb::xrefs::tell(&host, kodb::messageText(kodb::msg::xrefResolvingAll));
    const auto text = reinterpret_cast<HostText>(kodbHostCallback(112));
    const char16_t* added = text ? text() : nullptr;
    const std::u16string line =
        kodb::xrefs::formatMessage(kodb::messageText(kodb::msg::xrefResolvingAllFor), added ? added : u"");
    print(u"%s", line.c_str());
    return true;
}

// Resolves the references one by one, all in one project context of the host's.
Tarn::ErrorStatus resolveEachXref(KoDbDatabase& host, const std::vector<KoDbObjectId>& blocks)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        const kodb::xrefs::ProjectContext searches(nullptr, &host);
        for (KoDbObjectId id : blocks) {
            {
                const KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
                if (block.status() != Tarn::eOk ||
                    block->blockImp()->hasXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve))
                    continue;
            }
            KoDbObjectId resolved = id;
            status = kodb::xrefs::xresolve(KoDb::kXrefCmdResolve, resolved, false, nullptr, nullptr, &host, nullptr,
                                           searches.get(), false, false, true);
            if (status != Tarn::eOk)
                break;
        }
    }
    if (status == Tarn::eOk)
        status = kodb::xrefs::postProcessXrefChanges(KoDb::kXrefCmdResolve, &host, KoDbObjectId(), false);
    return status;
}

} // namespace

Tarn::ErrorStatus kodbResolveCurrentXRefs(KoDbDatabase* host, bool relink, bool keepStatus)
{
    if (!host)
        if (const KoDbHostApplicationServices* services = kodbHostApplicationServices())
            host = services->workingDatabase();
    if (!host)
        return Tarn::eNoDatabase;
    kodb::xrefs::refreshWatcher(*host);
    // Only a drawing read afresh has every reference loaded in the background.
    if (keepStatus)
        relink = false;
    const bool hadDependents = !keepStatus && kodb::xrefs::resetPendingDependents(*host);
    const std::vector<KoDbObjectId> blocks = kodb::xrefs::xrefBlockIds(*host);
    if (!hadDependents && blocks.empty()) {
        host->setXrefsChanged(true);
        return Tarn::eOk;
    }
    const bool announced = announceResolveAll(*host);
    Tarn::ErrorStatus status = Tarn::eOk;
    const KoDbHostPreferences* preferences = getPrefsVariable();
    if (!blocks.empty() && relink && preferences && preferences->xrefLoadingMode == 2) {
        // The host loads references in the background: every file is copied while the others are read.
        status = kodb::xrefs::resolveThroughCopies(*host);
    } else if (!blocks.empty()) {
        status = resolveEachXref(*host, blocks);
    }
    if (announced)
        if (const auto ends = reinterpret_cast<HostEnds>(kodbHostCallback(75)))
            ends();
    if (gResolveCurrentCallback)
        gResolveCurrentCallback(host);
    host->setXrefsChanged(true);
    return status;
}

Tarn::ErrorStatus resolveCurrentXRefs(KoDbDatabase* host)
{
    return kodbResolveCurrentXRefs(host, true, false);
}

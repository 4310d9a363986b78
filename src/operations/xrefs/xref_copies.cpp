// Loading a drawing's references through copies made in the background: the scan of a drawing's reference
// blocks, the copy tasks, and the run that reads each copy as it is ready and carries it into the host.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/operations/xrefs/xref_graph.h>
#include <kodb/operations/xrefs/xref_paths.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/system/machine.h>
#include <kodb/storage/files/copy_stamp.h>
#include <kodb/storage/files/pathname.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "foundation/strings/ascii_case.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_copies.h"
#include "operations/xrefs/xref_files.h"
#include "operations/xrefs/xref_internal.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <string>
#include <vector>

namespace {

constexpr std::size_t kCopyBlock = 32768;

using BlockPointer = KoDbObjectPointer<KoDbBlockTableRecord>;

} // namespace

bool findXrefCopy(std::u16string& name, const std::u16string& folder, const std::u16string& stem,
                  const char16_t* source, bool& upToDate)
{
    const int found = kodb::xrefs::findXrefCopyName(name, folder, stem, source);
    upToDate = found == 1;
    return found != 0;
}

bool KoMTEXRefFileCopyTaskBase::startXrefCopy(KoMTEXRefInfo* record, const char16_t* folder)
{
    using namespace kodb::platform;
    if (mCancelled)
        return false;
    mDone = mEnabled = mStarted = false;
    mSourceFile.reset();
    mLocalFile.reset();
    mLocalPath.clear();
    if (!record)
        return false;
    record->loadPath.clear();
    record->originalInUse = true;
    record->ready = false;
    mSource = record->foundPath;
    mSourceFile = std::make_unique<File>();
    if (mSourceFile->open(mSource, FileAccess::read, FileShare::readWrite, FileDisposition::openExisting) !=
        SystemError::success) {
        mSourceFile.reset();
        return false;
    }
    mRecord = record;
    record->loadPath = mSource;
    const std::u16string where = folder && folder[0] ? std::u16string(folder) : temporaryFolder() + u"/";
    // The copy is named for the reference, not for its file: two references of one file each have their own.
    const std::u16string stem = record->name.substr(0, record->name.find(u'.'));
    bool upToDate = false;
    if (findXrefCopy(mLocalPath, where, stem, mSource.c_str(), upToDate)) {
        record->loadPath = mLocalPath;
        record->originalInUse = false;
        mDone = upToDate;
    } else {
        mDone = true; // every copy name holds another copy: the source itself is read
    }
    if (mDone) {
        (void)mSourceFile->close();
        mSourceFile.reset();
    } else {
        mLocalFile = std::make_unique<File>();
        if (mLocalFile->open(mLocalPath, FileAccess::write, FileShare::none, FileDisposition::createAlways) !=
            SystemError::success) {
            (void)mSourceFile->close();
            mSourceFile.reset();
            mLocalFile.reset();
            record->loadPath = mSource;
            record->originalInUse = true;
            mDone = true;
        }
    }
    mEnabled = true;
    return true;
}

bool KoMTEXRefFileCopyTaskBase::begin()
{
    if (!mEnabled)
        return false;
    mStarted = true;
    return true;
}

std::int32_t KoMTEXRefFileCopyTaskBase::execute()
{
    using namespace kodb::platform;
    if (mDone)
        return 0;
    // A read that fails is no end of the source: like a failed write it leaves the copy cut, and the source is
    // read instead.
    std::vector<std::uint8_t> block(kCopyBlock);
    bool whole = true;
    for (;;) {
        std::size_t read = 0;
        if (mSourceFile->read(block.data(), block.size(), read) != SystemError::success) {
            whole = false;
            break;
        }
        std::size_t written = 0;
        if (read > 0 && (mLocalFile->write(block.data(), read, written) != SystemError::success || written != read)) {
            whole = false;
            break;
        }
        if (read < block.size())
            break;
    }
    whole = mLocalFile->close() == SystemError::success && whole;
    (void)mSourceFile->close();
    mSourceFile.reset();
    mLocalFile.reset();
    if (whole)
        return kodb::xrefs::stampCopy(mSource, mLocalPath) ? 0 : 1;
    if (!mRecord->originalInUse)
        (void)removeFile(mLocalPath);
    mRecord->loadPath = mSource;
    mRecord->originalInUse = true;
    mDone = true;
    return 0;
}

void KoMTEXRefFileCopyTaskBase::complete(std::int32_t status)
{
    if (status == 0)
        mRecord->copyComplete = true;
    mRecord->ready = true;
    mSourceFile.reset();
    mLocalFile.reset();
    mDone = false;
    mEnabled = false;
    mStarted = false;
}

KoMTEXRefManager::KoMTEXRefManager(KoDbDatabase* database)
    : mDatabase(database), mTasks(KoMTEManager::getManager()), mGraph(std::make_unique<KoDbXrefGraph>())
{
    if (database) {
        mHostPath = kodb::xrefs::fileNameOf(*database);
        if (mHostPath.empty() && database->originalFileName())
            mHostPath = database->originalFileName();
    }
    const std::size_t last = mHostPath.find_last_of(u"\\/");
    mHostFolder = last == std::u16string::npos ? std::u16string() : mHostPath.substr(0, last + 1);
}

KoMTEXRefManager::~KoMTEXRefManager()
{
    reset();
}

void KoMTEXRefManager::reset()
{
    mQueued.clear();
    mAll.clear();
    mFound.clear();
    mOwned.clear();
}

KoMTEXRefInfo* KoMTEXRefManager::newRecord()
{
    mOwned.push_back(std::make_unique<KoMTEXRefInfo>());
    return mOwned.back().get();
}

bool KoMTEXRefManager::findInfoByName(const KoMTEXRefInfo* record, KoMTEXRefInfo** found) const
{
    if (!found || !record || record->name.empty())
        return false;
    *found = nullptr;
    const std::u16string wanted = kodb::asciiLowercase(record->name);
    for (KoMTEXRefInfo* each : mAll)
        if (kodb::asciiLowercase(each->name) == wanted) {
            *found = each;
            return true;
        }
    return false;
}

bool KoMTEXRefManager::findBlockByName(const char16_t* name, KoDbDatabase* database, KoDbObjectId& id)
{
    if (!name || !database)
        return false;
    KoDbBlockTable* table = nullptr;
    if (database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return false;
    KoDbObjectId found;
    const bool has = table->getAt(name, found) == Tarn::eOk && !found.isNull();
    (void)table->close();
    if (has)
        id = found;
    return has;
}

namespace {

// The host's block for a nested reference: the block the nested one forwards to, the host's of its name, or a
// new one that takes over the nested block's references and to which the nested block forwards.
KoDbObjectId hostBlockFor(KoDbDatabase& host, KoDbObjectId nested, const std::u16string& name)
{
    KoDbObjectId id(nested.stub()->forwarded());
    if (id.database() == &host)
        return id;
    if (KoMTEXRefManager::findBlockByName(name.c_str(), &host, id))
        return id;
    KoDbBlockTable* table = nullptr;
    if (host.getSymbolTable(table, KoDb::kForWrite) != Tarn::eOk)
        return KoDbObjectId();
    auto* block = new KoDbBlockTableRecord;
    KoDbObjectId made;
    if (block->setName(name.c_str()) != Tarn::eOk || table->add(made, block) != Tarn::eOk) {
        delete block;
        (void)table->close();
        return KoDbObjectId();
    }
    (void)table->close();
    kodbSetBlockTableRecordIsFromExternalReference(block, true);
    const BlockPointer source(nested, KoDb::kForRead);
    if (source.status() == Tarn::eOk)
        (void)block->blockImp()->copyBlkRefIdsFrom(*source->blockImp());
    (void)block->close();
    (void)nested.stub()->setForwardingStub(made.stub(), false, false);
    return made;
}

} // namespace

void KoMTEXRefManager::settleUnloaded(KoMTEXRefInfo& record, KoDbObjectId blockId)
{
    record.blockId = record.nested ? hostBlockFor(*mDatabase, blockId, record.name) : blockId;
    BlockPointer block(record.blockId, KoDb::kForWrite);
    if (block.status() == Tarn::eOk) {
        if (record.nested)
            (void)block->setPathName(record.storedPath.c_str());
        (void)block->setIsUnloaded(true);
        block->blockImp()->setStateFlag(KoDbImpBlockTableRecord::kXrefFileNotFound, false);
        kodb::xrefs::resolveUnloadedXref(*block.object(), *mDatabase);
    }
    record.loadPath.clear();
    record.ready = true;
    record.processed = true;
    kodb::xrefs::tellReference(mDatabase, record.name, record.storedPath);
    kodb::xrefs::tell(mDatabase, kodb::xrefs::formatMessage(kodb::messageText(kodb::msg::xrefIsUnloaded), record.name));
}

void KoMTEXRefManager::settleMissing(KoMTEXRefInfo& record, KoDbObjectId blockId, bool ready)
{
    record.blockId = record.nested ? hostBlockFor(*mDatabase, blockId, record.name) : blockId;
    BlockPointer block(record.blockId, KoDb::kForWrite);
    if (block.status() == Tarn::eOk) {
        kodb::xrefs::resolveUnloadedXref(*block.object(), *mDatabase);
        block->blockImp()->setStateFlag(KoDbImpBlockTableRecord::kXrefFileNotFound, true);
    }
    record.loadPath.clear();
    record.ready = ready;
    record.processed = true;
}

bool KoMTEXRefManager::startCopyTask(KoMTEXRefInfo& record, const char16_t* copyFolder)
{
    std::unique_ptr<KoMTEXRefFileCopyTaskBase> task;
    if (isLocalDrivePath(record.foundPath))
        task = std::make_unique<KoMTEXRefLocalFileCopyTask>();
    else
        task = std::make_unique<KoMTEXRefFileCopyTask>();
    if (task->startXrefCopy(&record, copyFolder) && mTasks && mTasks->AddTask(task.get()) == KoMTE::eOk) {
        (void)task.release(); // the worker deletes it
        return true;
    }
    // A copy that cannot be prepared leaves the reference to be read from its own file.
    record.loadPath = record.foundPath;
    record.originalInUse = true;
    record.ready = true;
    return false;
}

void KoMTEXRefManager::queueCopy(KoMTEXRefInfo& record, const char16_t* copyFolder)
{
    (void)startCopyTask(record, copyFolder);
    mQueued.push_back(&record);
}

bool KoMTEXRefManager::handOnLoad(KoMTEXRefInfo& record)
{
    std::u16string folder;
    (void)kodb::xrefs::getXrefCopyFolder(folder);
    return startCopyTask(record, folder.empty() ? nullptr : folder.c_str());
}

void KoMTEXRefManager::addNode(KoMTEXRefInfo& record, KoDbXrefGraphNode* parent)
{
    if (!parent)
        return;
    auto* node = new KoDbXrefGraphNode(record.name.c_str(), record.blockId, nullptr, KoDb::kXrefStatusNone);
    if (mGraph->addNode(node) != Tarn::eOk) {
        delete node;
        return;
    }
    (void)mGraph->addEdge(parent, node);
    record.node = node;
}

bool KoMTEXRefManager::refersToHostDrawing(const std::u16string& path, const std::u16string& found) const
{
    if (mHostPath.empty())
        return false;
    return (!path.empty() && kodb::xrefs::sameStoredPath(path, mHostPath)) ||
           (!found.empty() && isSameFilePath(found.c_str(), mHostPath.c_str()));
}

bool KoMTEXRefManager::collectXrefs(KoDbDatabase* database, bool* unused, KoDbXrefGraphNode* parent,
                                    const char16_t* copyFolder, KoProjectInfo* searchContext)
{
    (void)unused;
    if (!database || !mDatabase)
        return true;
    const bool nested = database != mDatabase;
    KoMTEXRefInfo* parentRecord = nullptr;
    for (KoMTEXRefInfo* each : mAll)
        if (parent && each->node == parent)
            parentRecord = each;
    // Files of these releases do not record which blocks their references place, so every block is looked at.
    constexpr std::int32_t kLastUntrackedMaintenance = 127;
    const bool oldFormat = database->originalFileVersion() < KoDb::kZsfR12 ||
                           (database->originalFileVersion() == KoDb::kZsfR12 &&
                            database->originalFileMaintenanceVersion() <= kLastUntrackedMaintenance);
    for (const KoDbObjectId id : kodb::xrefs::xrefBlockIds(*database)) {
        BlockPointer block(id, KoDb::kForRead);
        if (block.status() != Tarn::eOk || (!block->hasBlockReferences() && !oldFormat))
            continue;
        // A reference of the host that this session handled already is left as it is.
        if (!nested && block->blockImp()->hasXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve))
            continue;
        KoMTEXRefInfo& record = *newRecord();
        record.nested = nested;
        record.blockId = id;
        const char16_t* name = nullptr;
        (void)block->getName(name);
        record.name = name ? name : u"";
        if (nested && parentRecord) {
            record.referenceName = parentRecord->nested ? parentRecord->referenceName : parentRecord->name;
            // A reference of its parent's name would be taken for the parent: it gets a name of its own.
            if (KoDbSymbolUtilities::servicesPtr106()->compareSymbolName(record.name.c_str(),
                                                                         parentRecord->name.c_str()) == 0) {
                (void)block.close();
                if (!kodb::xrefs::makeUniqueNestedXrefName(id, record.name, parentRecord->name, *database, *mDatabase))
                    continue;
                if (block.open(id, KoDb::kForRead) != Tarn::eOk)
                    continue;
            }
        }
        record.overlay = block->isFromOverlayReference();
        if (nested && record.overlay)
            continue;
        record.unloaded = block->isUnloaded();
        KoDbObjectId hostBlock;
        if (findBlockByName(record.name.c_str(), mDatabase, hostBlock)) {
            const BlockPointer own(hostBlock, KoDb::kForRead);
            if (own.status() == Tarn::eOk)
                record.unloaded = own->isUnloaded();
        }
        KoMTEXRefInfo* earlier = nullptr;
        if (findInfoByName(&record, &earlier) &&
            !(earlier->processed && !earlier->database && earlier->foundPath.empty()))
            continue;
        const std::u16string keptPath = block->pathName();
        record.storedPath = keptPath;
        if (record.storedPath.empty())
            record.storedPath = record.name;
        (void)block.close();
        if (record.unloaded) {
            settleUnloaded(record, id);
            addNode(record, parent);
            continue;
        }
        const std::u16string base = parentRecord ? parentRecord->foundPath : mHostPath;
        std::u16string found;
        const bool located = kodb::xrefs::locateXrefFile(mDatabase, record.storedPath, found, record.fileName, base,
                                                         mHostPath.c_str(), nullptr, searchContext);
        mAll.push_back(&record);
        // A reference to the host drawing itself is followed only as an overlay of the host's own.
        if (!(record.overlay && !nested) && refersToHostDrawing(keptPath, located ? found : std::u16string())) {
            if (!nested)
                kodb::xrefs::tell(
                    mDatabase, kodb::xrefs::formatMessage(kodb::messageText(kodb::msg::xrefNestsItself), record.name));
            continue;
        }
        if (!located) {
            settleMissing(record, id, false);
            addNode(record, parent);
            continue;
        }
        // A file that does not open as a drawing leaves the reference unresolved, told once.
        Tarn::ErrorStatus opened = Tarn::eOk;
        if (kodb::xrefs::getFileAccess(found.c_str()) == 0 || !probeDrawingFile(this, found.c_str(), opened)) {
            if (BlockPointer failed(record.nested ? hostBlockFor(*mDatabase, id, record.name) : id, KoDb::kForWrite);
                failed.status() == Tarn::eOk)
                failed->blockImp()->setXrefReadSubstatus(opened);
            settleMissing(record, id, true);
            addNode(record, parent);
            continue;
        }
        if (earlier)
            earlier->ready = true;
        record.foundPath = found;
        // A found path that does not parse leaves this reference unresolved; the scan goes on with the next.
        KoDbPathname parsed;
        if (parsed.ParseFromHostBase(found.c_str()) != kPathOk) {
            record.foundPath.clear();
            settleMissing(record, id, false);
            addNode(record, parent);
            continue;
        }
        if (nested)
            record.blockId = hostBlockFor(*mDatabase, id, record.name);
        const std::u16string key = kodb::asciiUppercase(found);
        const auto same = mFound.find(key);
        if (same == mFound.end()) {
            mFound.emplace(key, &record);
            queueCopy(record, copyFolder);
        } else if (same->second->database) {
            // The drawing was read already, so nothing will hand this one on: it is read now, from the same place.
            record.loadPath = same->second->loadPath;
            record.originalInUse = same->second->originalInUse.load();
            record.ready = true;
            mQueued.push_back(&record);
        } else {
            // One file for two references: each reads its own copy of the drawing, from the same place. Where
            // that is is known once the first one's copy is done: its worker may still change it now.
            same->second->waiting.push_back(&record);
        }
        addNode(record, parent);
    }
    return true;
}

namespace kodb::xrefs {

namespace {

// Whether a record still waits to be read: its copy may become ready between two looks, so the run ends only
// when every record is settled.
bool copiesPending(const std::vector<KoMTEXRefInfo*>& queued)
{
    for (const KoMTEXRefInfo* record : queued)
        if (!record->processed)
            return true;
    return false;
}

// Reads one ready record's drawing and carries it into the host; the drawing's own references join the scan.
void loadRecord(KoMTEXRefManager& manager, KoMTEXRefInfo& record, const std::u16string& copyFolder,
                KoProjectInfo* searchContext)
{
    KoDbDatabase& host = *manager.database();
    std::unique_ptr<KoDbDatabase> read;
    bool keptOpen = false;
    if (!loadXrefDrawing(manager, &record, read, keptOpen)) {
        // A record handed to a new job is read again once that job is done.
        if (record.awaitingLoadTask) {
            record.awaitingLoadTask = false;
            return;
        }
        record.processed = true;
        return;
    }
    KoDbDatabase* xref = read.get();
    std::vector<PendingXref> pending;
    const KoDbObjectId block(record.blockId.stub()->forwarded());
    if (insertReadDrawing(host, block, read, record.foundPath, pending) != Tarn::eOk) {
        record.processed = true;
        return;
    }
    record.database = xref;
    record.processed = true;
    for (KoMTEXRefInfo* waiting : record.waiting) {
        waiting->loadPath = record.loadPath;
        waiting->ready = true;
        manager.queued().push_back(waiting);
    }
    (void)manager.collectXrefs(xref, nullptr, record.node, copyFolder.empty() ? nullptr : copyFolder.c_str(),
                               searchContext);
}

} // namespace

Tarn::ErrorStatus resolveThroughCopies(KoDbDatabase& host)
{
    KoMTEXRefManager manager(&host);
    auto* root = new KoDbXrefGraphNode(manager.hostPath().c_str(), KoDbObjectId(), &host, KoDb::kXrefStatusResolved);
    if (manager.graph().addNode(root) != Tarn::eOk) {
        delete root;
        return Tarn::eOutOfMemory;
    }
    std::u16string copyFolder;
    (void)getXrefCopyFolder(copyFolder);
    {
        // The files are searched in one project context of the host's, ended before the post-processing.
        const ProjectContext searches(nullptr, &host);
        (void)manager.collectXrefs(&host, nullptr, root, copyFolder.empty() ? nullptr : copyFolder.c_str(),
                                   searches.get());
        KoMTEManager* tasks = KoMTEManager::getManager();
        for (;;) {
            bool loaded = false;
            for (std::size_t i = 0; i < manager.queued().size(); ++i) {
                KoMTEXRefInfo* record = manager.queued()[i];
                if (record->processed || !record->ready)
                    continue;
                loadRecord(manager, *record, copyFolder, searches.get());
                loaded = true;
            }
            if (loaded)
                continue;
            if (!copiesPending(manager.queued()))
                break;
            // A copy that no worker will run any more is read from its source.
            if (!tasks || tasks->isShuttingDown())
                for (KoMTEXRefInfo* record : manager.queued())
                    if (!record->ready) {
                        record->loadPath = record->foundPath;
                        record->ready = true;
                    }
            kodb::platform::yieldThread();
        }
    }
    return postProcessXrefChanges(KoDb::kXrefCmdResolve, &host, KoDbObjectId(), false);
}

} // namespace kodb::xrefs

#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/platform/files/file.h>
#include <kodb/runtime/host/task_manager.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KoDbBlockTableRecord;
class KoDbDatabase;
class KoZsfFileHandle;
struct KoProjectInfo;
class KoDbXrefGraph;
class KoDbXrefGraphNode;

/// What one load of references knows of one reference: its block, where its file was found, and from where its
/// drawing is read (a local copy made in the background, or the file itself).
struct KoMTEXRefInfo
{
    std::u16string name;
    std::u16string foundPath;
    std::u16string storedPath;
    std::u16string fileName;
    std::u16string loadPath;
    /// For a nested block, the name of the top-level reference through which it is reached.
    std::u16string referenceName;
    KoDbObjectId blockId;
    /// The record's file can be read now; also set on records that are not to be reported missing.
    std::atomic<bool> ready{false};
    /// Settled without a file to read (unloaded or missing).
    bool processed = false;
    bool nested = false;
    bool overlay = false;
    bool unloaded = false;
    /// The local path names the source itself, not a copy.
    std::atomic<bool> originalInUse{false};
    std::atomic<bool> copyComplete{false};
    /// Handed to the task manager once already after its file did not open: it is not handed on again.
    bool handedOn = false;
    /// Waits to be read again once the task it was handed to is done.
    bool awaitingLoadTask = false;
    KoDbDatabase* database = nullptr;
    /// Records that found the same file before it was read, and wait for it.
    std::vector<KoMTEXRefInfo*> waiting;
    KoDbXrefGraphNode* node = nullptr;
};

/// A copy of a referenced drawing into a local file, run by a worker of the background task manager. The loader
/// prepares it (init), the worker copies and stamps the copy; when that fails the reference reads its source.
class KoMTEXRefFileCopyTaskBase : public KoMTETask
{
public:
    KoMTEXRefFileCopyTaskBase() = default;
    /// Prepares the copy of a record's file: opens the source and finds the name of its local copy in folder (the
    /// system's temporary folder when null), which the record loads from then, made anew unless an up-to-date copy
    /// is there. When no copy name is free the record loads its source and nothing is copied. False, the record's
    /// file to load empty, for a cancelled job, a null record or a source that does not open.
    bool startXrefCopy(KoMTEXRefInfo* record, const char16_t* folder);
    /// A cancelled job prepares nothing.
    void cancel() { mCancelled = true; }

    bool begin() override;
    std::int32_t execute() override;
    void complete(std::int32_t status) override;

protected:
    std::u16string mSource;
    KoMTEXRefInfo* mRecord = nullptr;
    std::u16string mLocalPath;
    std::unique_ptr<kodb::platform::File> mSourceFile;
    std::unique_ptr<kodb::platform::File> mLocalFile;
    bool mDone = false;
    bool mEnabled = false;
    bool mStarted = false;
    bool mCancelled = false;
};

/// Looks for the name of a local copy of source in folder; false when every name holds another copy. upToDate
/// tells whether the name found holds an up-to-date copy already.
bool findXrefCopy(std::u16string& name, const std::u16string& folder, const std::u16string& stem,
                  const char16_t* source, bool& upToDate);

/// A copy from a network or other remote place: up to four at once.
class KoMTEXRefFileCopyTask : public KoMTETaskOf<KoMTEXRefFileCopyTask, KoMTEXRefFileCopyTaskBase>
{
public:
    std::int32_t maxConcurrent() const override { return 4; }
};

/// A copy from a drive of this machine: one at a time.
class KoMTEXRefLocalFileCopyTask : public KoMTETaskOf<KoMTEXRefLocalFileCopyTask, KoMTEXRefFileCopyTaskBase>
{
public:
    std::int32_t maxConcurrent() const override { return 1; }
};

/// The state of one load of a drawing's references through background copies.
class KoMTEXRefManager
{
public:
    explicit KoMTEXRefManager(KoDbDatabase* database);
    virtual ~KoMTEXRefManager();
    KoMTEXRefManager(const KoMTEXRefManager&) = delete;
    KoMTEXRefManager& operator=(const KoMTEXRefManager&) = delete;

    /// Forgets every record of the load.
    void reset();

    /// Makes a record for every reference block of the database that is placed, drops what is not to be
    /// followed, marks unloaded and missing ones, and queues a copy of each file found; each record gets a node
    /// below parent. The files are searched in the host's project context. Always true.
    bool collectXrefs(KoDbDatabase* database, bool* unused, KoDbXrefGraphNode* parent, const char16_t* copyFolder,
                      KoProjectInfo* searchContext);
    /// Whether a block's path names the host drawing itself: the host's file as the path stands (case ignored), or
    /// found, the file that the host's search found for it, is the host's file.
    bool refersToHostDrawing(const std::u16string& path, const std::u16string& found) const;
    /// The first record of the load with the record's name (case ignored).
    bool findInfoByName(const KoMTEXRefInfo* record, KoMTEXRefInfo** found) const;
    /// The block of that name in a database.
    static bool findBlockByName(const char16_t* name, KoDbDatabase* database, KoDbObjectId& id);

    /// Hands a record whose file did not open to the task manager as a new job, which copies the file to the host's
    /// copy folder or leaves the record to read its source; the record is ready once that is done. False, the
    /// record left to read its source at once, when no job takes it.
    bool handOnLoad(KoMTEXRefInfo& record);

    KoDbDatabase* database() const { return mDatabase; }
    const std::u16string& hostPath() const { return mHostPath; }
    const std::u16string& hostFolder() const { return mHostFolder; }
    KoDbXrefGraph& graph() { return *mGraph; }
    /// The records whose file is being copied or can be read, oldest first.
    std::vector<KoMTEXRefInfo*>& queued() { return mQueued; }

private:
    KoMTEXRefInfo* newRecord();
    void settleMissing(KoMTEXRefInfo& record, KoDbObjectId blockId, bool ready);
    void settleUnloaded(KoMTEXRefInfo& record, KoDbObjectId blockId);
    void queueCopy(KoMTEXRefInfo& record, const char16_t* copyFolder);
    bool startCopyTask(KoMTEXRefInfo& record, const char16_t* copyFolder);
    void addNode(KoMTEXRefInfo& record, KoDbXrefGraphNode* parent);

    KoDbDatabase* mDatabase;
    KoMTEManager* mTasks;
    std::u16string mHostPath;
    std::u16string mHostFolder;
    std::unique_ptr<KoDbXrefGraph> mGraph;
    std::vector<KoMTEXRefInfo*> mQueued;
    std::vector<KoMTEXRefInfo*> mAll;
    std::vector<std::unique_ptr<KoMTEXRefInfo>> mOwned;
    std::map<std::u16string, KoMTEXRefInfo*> mFound;
};

namespace kodb::xrefs {

/// Opens a reference's drawing (the record's found path) for reading as the host asks: in demand-load mode 1 the
/// file itself unless its drawing is locked; otherwise, when the host asks for copies (mode 2), an up-to-date
/// local copy in its copy folder, made and stamped now when there is none and the source is not locked, whose
/// handle reports the file it copies. True with a handle; a copy made for a handle that could not be had goes.
bool openXrefForDemandLoad(KoZsfFileHandle*& handle, const KoMTEXRefInfo& request);
/// Reads the file a record loads (its copy or its file) into a new database; a copy's drawing reports the file it
/// copies. A copy of a release read page by page stays with the drawing, which reads its objects as they are
/// needed (keptOpen); every other drawing is loaded whole and lets go of its file, and the host hears when the
/// version kept a copy from staying (its function 56). False, told, when the file does not open (7175) or the read
/// fails (7177, then 7178 when the read stopped short or 7180).
bool loadXrefDrawing(KoMTEXRefManager& state, KoMTEXRefInfo* request, std::unique_ptr<KoDbDatabase>& database,
                     bool& keptOpen);
/// Finds the file of a stored path: with redirectTo, the host's redirection of the path read against base's
/// folder decides it; otherwise the reference search (itself redirected by the host). found gets the file, name
/// its last part (of the path when nothing was found); true when found. The search runs in the project context;
/// where the path leads nowhere it tries parentPath, and tookParentPath says whether that found the file.
bool locateXrefFile(KoDbDatabase* host, const std::u16string& path, std::u16string& found, std::u16string& name,
                    const std::u16string& base, const char16_t* referencing, const char16_t* redirectTo,
                    KoProjectInfo* project = nullptr, std::int32_t command = KoDb::kXrefCmdResolve,
                    bool* redirected = nullptr, std::u16string_view parentPath = {}, bool* tookParentPath = nullptr);
/// Empties a reference block and puts one text at the origin that names its file; the host hears that the block
/// changed (its function 73 with the database, 1, 1 and 0).
Tarn::ErrorStatus replaceXrefByNotice(KoDbDatabase& database, KoDbBlockTableRecord& block, const std::u16string& path);

/// Resolves the references of a drawing through background copies, nested ones included, then post-processes.
Tarn::ErrorStatus resolveThroughCopies(KoDbDatabase& host);

} // namespace kodb::xrefs

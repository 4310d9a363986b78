#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/files/file.h>
#include <kodb/runtime/host/task_manager.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KoDbDatabase;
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
    /// Opens the source and makes the local file in folder (the system's temporary folder when empty); the record
    /// then loads from the copy. False, the record loading its source, when either file cannot be had.
    bool init(KoMTEXRefInfo& record, const std::u16string& folder);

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
};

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
    /// below parent. Always true.
    bool collectXrefs(KoDbDatabase* database, bool* unused, KoDbXrefGraphNode* parent, const char16_t* copyFolder,
                      void* searchContext);
    /// The first record of the load with the record's name (case ignored).
    bool findInfoByName(const KoMTEXRefInfo* record, KoMTEXRefInfo** found) const;
    /// The block of that name in a database.
    static bool findBlockByName(const char16_t* name, KoDbDatabase* database, KoDbObjectId& id);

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

/// Resolves the references of a drawing through background copies, nested ones included, then post-processes.
Tarn::ErrorStatus resolveThroughCopies(KoDbDatabase& host);

} // namespace kodb::xrefs

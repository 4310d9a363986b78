// Giving the host's records of a reference their own names back, for editing the reference in place, and taking
// them back into the reference.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/tables/symbol_table_record.h>

#include "database/core/database_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "operations/xrefs/xref_internal.h"
#include "operations/xrefs/xref_merge.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Thread rule: both are written by the restores on the thread that holds the host's document. The records that
// took their own names back, by the drawing whose restore gave them back; a drawing's entry is read only while
// its database says it is restored.
bool gRestoreRunning = false;
std::map<const KoDbDatabase*, std::vector<KoDbObjectId>>& restoredRecords()
{
    static std::map<const KoDbDatabase*, std::vector<KoDbObjectId>> records;
    return records;
}

// The host's records to which the drawing's own records forward.
std::vector<KoDbObjectId> forwardedRecords(KoDbDatabase& xref, const KoDbDatabase* host)
{
    std::vector<KoDbObjectId> ids;
    KoDbHandleTableIterator walk(KoDbImpDatabase::of(&xref)->handleTable());
    for (walk.start(); !walk.done(); walk.step()) {
        KoDbStub* stub = walk.stub();
        if (!stub->isForwarding())
            continue;
        KoDbStub* target = stub->forwarded();
        if (target && target->database() == host &&
            std::find(ids.begin(), ids.end(), KoDbObjectId(target)) == ids.end())
            ids.emplace_back(target);
    }
    return ids;
}

struct Running
{
    Running() { gRestoreRunning = true; }
    ~Running() { gRestoreRunning = false; }
};

// The undo of the drawing learns of a restore, so that undoing it does the other one.
void recordRestore(const KoDbImpDatabase& imp, KoDbDatabase* database, std::uint16_t kind)
{
    KoDbImpUndoController* undo = kodb::undo::activeController(&imp);
    if (undo && undo->isRecording()) {
        undo->writeXrefRestore(database, kind);
        undo->writeTrailer();
    }
}

// The controller that recorded the drawing's attach.
KoDbImpXrefUndoController* attachRecording(const KoDbImpDatabase& imp)
{
    return static_cast<KoDbImpXrefUndoController*>(imp.xrefUndoController());
}

} // namespace

Tarn::ErrorStatus KoDbDatabase::restoreOriginalXrefSymbols()
{
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(this);
    if (!isAnActiveXref() || !attachRecording(imp) || gRestoreRunning)
        return Tarn::eNotApplicable;
    if (imp.xrefSymbolsRestored())
        return Tarn::eAlreadyInDb;
    const Running running;
    KoDbDatabase* host = xrefBlockId().database();
    std::vector<KoDbObjectId>& restored = restoredRecords()[this];
    restored.clear();
    for (const KoDbObjectId id : forwardedRecords(*this, host)) {
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk || !record->isDependent() ||
            record->recordImp()->xrefBlockId() != xrefBlockId())
            continue;
        KoDbImpSymbolTableRecord& state = *record->recordImp();
        const std::u16string name = state.name();
        if (const std::size_t bar = name.find(u'|'); bar != std::u16string::npos)
            state.assignName(name.substr(bar + 1).c_str());
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
        state.setDependent(false);
        (void)state.setXrefBlockId(KoDbObjectId());
        restored.push_back(id);
    }
    imp.xrefSymbolsRestored() = true;
    recordRestore(imp, this, KoDbImpUndoController::kXrefRestoreOriginal);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDatabase::restoreForwardingXrefSymbols()
{
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(this);
    KoDbImpXrefUndoController* recording = attachRecording(imp);
    if (!imp.xrefSymbolsRestored() || !recording || gRestoreRunning)
        return Tarn::eNotApplicable;
    if (!isAnActiveXref())
        return Tarn::eIllegalReplacement;
    const Running running;
    const KoDbObjectId blockId = xrefBlockId();
    KoDbDatabase* host = blockId.database();
    std::u16string prefix;
    bool overlay = false;
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return block.status();
        const char16_t* name = nullptr;
        (void)block->getName(name);
        prefix = name ? name : u"";
        overlay = block->isFromOverlayReference();
    }
    (void)overlay; // an overlay's records take their names back as an attachment's do
    const auto entry = restoredRecords().find(this);
    const std::vector<KoDbObjectId> restored =
        entry != restoredRecords().end() ? entry->second : std::vector<KoDbObjectId>();
    restoredRecords().erase(this);
    recordRestore(imp, this, KoDbImpUndoController::kXrefRestoreForwarding);
    // What the attach recorded and an undo took back since comes again; nothing was undone when something was
    // recorded after it, and then nothing is played.
    (void)recording->redoXrefAttach();
    for (const KoDbObjectId id : restored) {
        KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForWrite);
        if (record.status() != Tarn::eOk || record->isDependent())
            continue;
        KoDbImpSymbolTableRecord& state = *record->recordImp();
        state.assignName((prefix + u"|" + state.name()).c_str());
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kResolved);
        state.setDependent(true);
        (void)state.setXrefBlockId(blockId);
    }
    // The redo ends as a command of its own; what the drawing gained while it was edited comes into the host.
    if (recording->isRecording())
        recording->writeControl(KoDbImpUndoController::kCommand);
    kodb::xrefs::XrefMerge merge;
    merge.host = host;
    merge.xref = this;
    merge.block = blockId;
    merge.name = prefix;
    const Tarn::ErrorStatus status = kodb::xrefs::mergeXrefTables(merge);
    if (status == Tarn::eOk)
        imp.xrefSymbolsRestored() = false;
    (void)recording->closeUndoFiles();
    if (host)
        kodb::xrefs::dropStaleBlockReferences(*host);
    return status;
}

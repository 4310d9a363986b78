// Reloading, unloading and detaching chosen references.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/operations/xrefs/xref_graph.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/lock_service.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_internal.h"

#include <string>
#include <vector>

namespace kodb::xrefs {

namespace {

using BlockPointer = KoDbObjectPointer<KoDbBlockTableRecord>;

// The commands as the host's views of references hear of them.
constexpr std::int32_t kHostReloadCommand = 2;
constexpr std::int32_t kHostDetachCommand = 4;
constexpr std::int32_t kHostUnloadCommand = 6;
// The undo mode a detach leaves behind it.
constexpr std::int16_t kDetachUndoMode = 0x80;

// A null host stands for the working database. The result can still be null, when the host gives
// no services or has no working database, so reloadList and kodbUnloadXrefs test it before they
// use it.
KoDbDatabase* hostOrWorking(KoDbDatabase* host)
{
    if (host)
        return host;
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    return services ? services->workingDatabase() : nullptr;
}

// The nodes after the root whose blocks are listed; eWrongObjectType for an id no node has.
Tarn::ErrorStatus matchNodes(const KoDbXrefGraph& graph, const KoArray<KoDbObjectId>& blocks,
                             std::vector<KoDbXrefGraphNode*>& nodes)
{
    // The first id without a node ends the search, so after a failure nodes may hold only part of
    // the list; the callers return then and do not read it. The root is refused like an unknown
    // id, since it stands for the host drawing itself.
    for (const KoDbObjectId id : blocks) {
        KoDbXrefGraphNode* node = graph.xrefNode(id);
        if (!node || node == graph.firstNode())
            return Tarn::eWrongObjectType;
        // An id listed twice gives one node: A, B, A becomes A, B, so no reference is unloaded or
        // told to the host twice.
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end())
            nodes.push_back(node);
    }
    // Reached with no nodes only when blocks was empty, because every id either adds or finds its
    // node or has already returned.
    return nodes.empty() ? Tarn::eInvalidInput : Tarn::eOk;
}

// The nodes chosen get kMarkSelected, and with every nested one kMarkInList.
void listWithNested(KoDbXrefGraph& graph, std::vector<KoDbXrefGraphNode*>& nodes)
{
    // The caller's list is replaced by the longer one with the nested references. From here on
    // only kMarkSelected tells the chosen nodes from those that came with them.
    KoArray<KoDbGraphNode*> list;
    for (KoDbXrefGraphNode* node : nodes) {
        (void)node->markAs(KoDbGraphNode::kMarkSelected);
        list.append(node);
    }
    graph.getOutgoing(list);
    nodes.clear();
    for (KoDbGraphNode* node : list)
        nodes.push_back(static_cast<KoDbXrefGraphNode*>(node));
}

// Null when no controller is active or the active one is of another class. markSubCommand and
// undoSubCommand then do nothing.
KoDbImpUndoController* undoControllerOf(KoDbDatabase& host)
{
    return dynamic_cast<KoDbImpUndoController*>(KoDbImpDatabase::of(&host)->activeUndoController());
}

// A sub-command boundary that a failure takes the host back to.
void markSubCommand(KoDbDatabase& host)
{
    if (KoDbImpUndoController* undo = undoControllerOf(host))
        undo->writeControl(0x800);
}

// The counterpart of markSubCommand. A caller has to write that boundary before its first change
// to a block, or the change would lie outside what is undone here.
void undoSubCommand(KoDbDatabase& host)
{
    if (KoDbImpUndoController* undo = undoControllerOf(host))
        (void)undo->undoSubCommandInternal(1, 1);
}

// Without an event object nobody can object, so the answer is eOk. The reload sends activity 0
// before it starts and heeds the answer; 4 closes a reload that stands, 5 comes before a rollback
// and 6 after a rollback or a refusal, and the answers to these are ignored.
Tarn::ErrorStatus sendReloadItem(KoDbDatabase* host, std::int32_t activity, KoDbObjectId id)
{
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    return events ? events->sendXrefSubcommandReloadItem(host, activity, id) : Tarn::eOk;
}

Tarn::ErrorStatus sendUnloadItem(KoDbDatabase* host, std::int32_t activity, KoDbObjectId id)
{
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    return events ? events->sendXrefSubcommandUnloadItem(host, activity, id) : Tarn::eOk;
}

// Beside the activities that frame the whole detach, 2 is sent before each block is erased, and
// its answer can still stop everything; 3 follows once that block is gone.
Tarn::ErrorStatus sendDetachItem(KoDbDatabase* host, std::int32_t activity, KoDbObjectId id)
{
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    return events ? events->sendXrefSubcommandDetachItem(host, activity, id) : Tarn::eOk;
}

// The reload of a node list: unloaded ones are loaded again; a failure other than a missing or unreadable file
// takes the reload back.
Tarn::ErrorStatus xreloadGuts(KoDbXrefGraph& graph, std::vector<KoDbXrefGraphNode*>& nodes, bool& undone,
                              KoDbDatabase* host, bool redirectOnly)
{
    undone = false;
    // Both questions come before any mark, message or change, so a refusal leaves nothing to take
    // back. Only a refusal of the second is answered with activity 6.
    if (sendSubCommandStart(host, subCommandOf(KoDb::kXrefCmdReload), nodes) != Tarn::eOk)
        return Tarn::eVetoed;
    if (sendReloadItem(host, 0, KoDbObjectId()) != Tarn::eOk) {
        (void)sendReloadItem(host, 6, KoDbObjectId());
        return Tarn::eVetoed;
    }
    // Done before the host is told, so that tellHostXrefNodes gets the nested references as well
    // as the chosen ones.
    listWithNested(graph, nodes);
    const bool interactive = hostViewsInteractive(host);
    if (interactive) {
        if (kodbHostLockService() && hostWantsXrefNotice())
            tell(host, kodb::messageText(kodb::msg::xrefResolvingAll));
        tellHostXrefCommand(kHostReloadCommand);
        tellHostXrefNodes(nodes);
    }
    // Has to precede the loop below: clearing the unloaded flags is already part of what a failed
    // reload undoes.
    markSubCommand(*host);
    for (KoDbXrefGraphNode* node : nodes) {
        // The list now holds nested nodes too. One of them that is unloaded keeps its flag,
        // because only a chosen reference is asked back.
        if (!node->isMarkedAs(KoDbGraphNode::kMarkSelected) || node->xrefStatus() != KoDb::kXrefStatusUnloaded)
            continue;
        BlockPointer block(node->blockId(), KoDb::kForWrite);
        if (block.status() != Tarn::eOk) {
            (void)sendReloadItem(host, 4, KoDbObjectId());
            return block.status();
        }
        (void)block->setIsUnloaded(false);
    }
    Tarn::ErrorStatus status = reloadXrefs(graph, host, redirectOnly);
    // A file that is missing or cannot be read leaves the reload standing, but its status still
    // goes to the caller; reloadList then does not call setXrefsChanged, which it does for eOk
    // alone.
    if (status == Tarn::eOk || status == Tarn::eFileNotFound || status == Tarn::eFileAccessErr) {
        if (interactive)
            tellHostXrefCommandEnds();
        (void)sendReloadItem(host, 4, KoDbObjectId());
        return status;
    }
    (void)sendReloadItem(host, 5, KoDbObjectId());
    tellHostRolledBack();
    undoSubCommand(*host);
    undone = true;
    if (interactive)
        tellHostXrefCommandEnds();
    (void)sendReloadItem(host, 6, KoDbObjectId());
    return status;
}

Tarn::ErrorStatus reloadList(KoDbDatabase* host, const KoArray<KoDbObjectId>& blocks, bool quiet, bool redirectOnly)
{
    // Lives until the function returns, so quiet covers the building of the graph as well as the
    // reload.
    const QuietMessages silence(quiet);
    host = hostOrWorking(host);
    if (!host || blocks.isEmpty())
        return Tarn::eInvalidInput;
    // A reference that is not loaded reaches the nested references its drawing had through its ghost entries, so
    // that they are read again with it.
    KoDbXrefGraph graph;
    Tarn::ErrorStatus status = getXrefGraphForDb(host, graph, true, false);
    if (status != Tarn::eOk)
        return status;
    std::vector<KoDbXrefGraphNode*> nodes;
    if ((status = matchNodes(graph, blocks, nodes)) != Tarn::eOk)
        return status;
    bool undone = false;
    status = xreloadGuts(graph, nodes, undone, host, redirectOnly);
    if (status == Tarn::eOk)
        host->setXrefsChanged(true);
    return status;
}

} // namespace

// Works from the marks in the graph and takes no node list, so listWithNested has to run first;
// with no kMarkSelected node the answer is eInvalidInput. An unload ends here too, after it has
// set the unloaded flag on its blocks.
Tarn::ErrorStatus reloadXrefs(KoDbXrefGraph& graph, KoDbDatabase* host, bool redirectOnly)
{
    std::vector<KoDbObjectId> chosen;
    // Becomes true when any chosen block reports eBadVisibilityValue and stays true. The queueing
    // call stands to the left of the ||, so it runs for every chosen block even when the flag is
    // already set.
    bool regenerate = false;
    // Starts at 1 because node 0 is the root, the host itself.
    for (int i = 1; i < graph.numNodes(); ++i) {
        KoDbXrefGraphNode* node = graph.xrefNode(i);
        if (!node->isMarkedAs(KoDbGraphNode::kMarkInList))
            continue;
        BlockPointer block(node->blockId(), KoDb::kForWrite);
        if (block.status() != Tarn::eOk)
            continue;
        KoDbImpBlockTableRecord& state = *block->blockImp();
        // Cleared on all listed blocks before the first resolve. The loop further down skips a
        // chosen block that carries the flag again, which works only if no old flag is left from
        // an earlier command.
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve, false);
        state.setXrefResolvedFlag(true);
        if (node->isMarkedAs(KoDbGraphNode::kMarkSelected)) {
            chosen.push_back(node->blockId());
            // References that could not all be queued ask for the whole drawing to be drawn again.
            regenerate = state.queueBlkRefsForRegen() == Tarn::eBadVisibilityValue || regenerate;
        }
    }
    if (chosen.empty())
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // One search context serves all the resolves, and the braces end it before the
        // post-processing starts.
        const ProjectContext searches(nullptr, host);
        for (KoDbObjectId id : chosen) {
            {
                // The inner braces close the block before xresolve is called, which would
                // otherwise meet it still open for read.
                const BlockPointer block(id, KoDb::kForRead);
                if (block.status() != Tarn::eOk ||
                    block->blockImp()->hasXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve))
                    continue;
            }
            KoDbObjectId reloaded = id;
            status = xresolve(KoDb::kXrefCmdReload, reloaded, false, nullptr, nullptr, host, nullptr, searches.get(),
                              redirectOnly, false, true);
            // The first failure ends the loop and the chosen references after it are not resolved.
            // The clean-up and the notices below still run.
            if (status != Tarn::eOk)
                break;
        }
    }
    dropStaleBlockReferences(*host);
    const Tarn::ErrorStatus post = postProcessXrefChanges(KoDb::kXrefCmdReload, host, KoDbObjectId(), false);
    using HostNotice = void (*)();
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    // A full redraw concerns only the drawing the host is showing as its working one. A callback
    // the host has not set is null and is passed over.
    if (regenerate && services && services->workingDatabase() == host)
        if (const auto redraw = reinterpret_cast<HostNotice>(kodbHostCallback(45)))
            redraw();
    // Sent whatever the status and whichever database was reloaded.
    if (const auto reloaded = reinterpret_cast<HostNotice>(kodbHostCallback(120)))
        reloaded();
    // A failure of the resolve outranks one of the post-processing.
    return status != Tarn::eOk ? status : post;
}

namespace {

// What a detached reference contributed goes: its dependent records, the layer states that came with it, and
// the references its drawing made of its own references. The block is the one open for write, or opened here.
void eraseXrefDependentRecords(std::int32_t mode, KoDbObjectId blockId, KoDbDatabase* host, KoDbBlockTableRecord* block)
{
    removeDependentRecords(mode, *host, blockId);
    // Stays empty when the caller hands over its own open block, which is then left open. A block
    // opened here closes when own goes out of scope.
    BlockPointer own;
    if (!block && own.open(blockId, KoDb::kForWrite) == Tarn::eOk)
        block = own.object();
    if (block && block->xrefDatabase(true))
        (void)block->blockImp()->eraseBlkRefIds(true);
}

// The nodes that something outside the list still needs are marked referenced, with all below them.
void checkForMultipleRefs(std::vector<KoDbXrefGraphNode*>& nodes, KoDbXrefGraph& graph)
{
    // Expects the marks of listWithNested. Example: the host attaches A and B, both attach C, and
    // A is to be detached, so the list is A, C. A is reached only from the root and is selected,
    // so it is not needed; C is also reached from B, which is not in the list, so C is marked and
    // stays.
    KoDbDatabase* host = graph.firstNode()->database();
    for (KoDbXrefGraphNode* node : nodes) {
        if (node->isMarkedAs(KoDbGraphNode::kMarkReferenced))
            continue;
        bool needed = false;
        for (int i = 0; i < node->numIn() && !needed; ++i) {
            KoDbGraphNode* from = node->in(i);
            const bool fromRoot = from == graph.rootNode();
            // An edge from the root is what the detach of a chosen node removes, so it does not
            // hold that node; it does hold a nested one, which the host then attaches in its own
            // right. An edge from another node holds only if that node is not going as well.
            needed = fromRoot ? !node->isMarkedAs(KoDbGraphNode::kMarkSelected)
                              : !from->isMarkedAs(KoDbGraphNode::kMarkInList);
        }
        if (!needed && node->isMarkedAs(KoDbGraphNode::kMarkFirstLevel)) {
            // A reference placed inside an ordinary block of the host is still needed there.
            const BlockPointer block(node->blockId(), KoDb::kForRead);
            KoArray<KoDbObjectId> references;
            if (block.status() == Tarn::eOk)
                (void)block->getBlockReferenceIds(references);
            const KoDbImpDatabase* imp = KoDbImpDatabase::of(host);
            for (const KoDbObjectId reference : references) {
                if (reference.database() != host)
                    continue;
                const KoDbObjectPointer<KoDbEntity> entity(reference, KoDb::kForRead);
                if (entity.status() != Tarn::eOk)
                    continue;
                const KoDbObjectId owner = entity->ownerId();
                // Placements in model space, paper space or another layout do not hold the
                // reference, as xdetachGuts erases them with it. One inside an ordinary block
                // does.
                if (owner == imp->modelSpaceId() || owner == imp->paperSpaceId())
                    continue;
                const BlockPointer ownerBlock(owner, KoDb::kForRead);
                if (ownerBlock.status() == Tarn::eOk && !ownerBlock->isLayout()) {
                    needed = true;
                    break;
                }
            }
        }
        // Marking the whole tree also corrects nodes judged earlier: a nested node visited before
        // its parent passes as not needed while the parent is in the list, and is marked once the
        // parent proves to be needed.
        if (needed)
            (void)node->markTree(KoDbGraphNode::kMarkReferenced);
    }
}

// A line to the host's message function while its views follow the command, else to its display.
void tellInteractive(KoDbDatabase* host, const std::u16string& line)
{
    // The line is passed as an argument to a fixed format, so a percent sign in a reference's name
    // is printed as it stands.
    if (const auto print = reinterpret_cast<KoDbHostMessageFunction>(kodbHostCallback(46)))
        print(u"%s", line.c_str());
    else
        tell(host, line);
}

Tarn::ErrorStatus xdetachGuts(KoDbXrefGraph& graph, std::vector<KoDbXrefGraphNode*>& nodes, KoDbDatabase* host)
{
    if (sendDetachItem(host, 0, KoDbObjectId()) != Tarn::eOk) {
        (void)sendDetachItem(host, 6, KoDbObjectId());
        return Tarn::eVetoed;
    }
    listWithNested(graph, nodes);
    // Reads kMarkSelected and kMarkInList, so it has to follow listWithNested.
    checkForMultipleRefs(nodes, graph);
    const bool interactive = hostViewsInteractive(host);
    if (interactive) {
        if (kodbHostLockService() && hostWantsXrefNotice())
            tell(host, kodb::messageText(kodb::msg::xrefDetaching));
        tellHostXrefCommand(kHostDetachCommand);
        tellHostXrefNodes(nodes);
    }
    KoDbTransactionManager* transactions = host->transactionManager();
    // From here on each way out has to end or abort the transaction. A refusal in the loop aborts
    // it and takes back the references already detached; a break goes on to endTransaction, which
    // keeps them.
    if (!transactions || !transactions->startTransaction())
        return Tarn::eNoActiveTransactions;
    Tarn::ErrorStatus status = Tarn::eOk;
    bool chosenKept = false;
    int detached = 0;
    // Goes through the whole graph and decides by the marks; nodes is not read again.
    for (int i = 1; i < graph.numNodes(); ++i) {
        KoDbXrefGraphNode* node = graph.xrefNode(i);
        // A nested reference still needed stays without a word. If the chosen one is needed, all
        // below it carry the mark too, so with a single choice nothing is detached and the result
        // is eDuplicateKey.
        if (node->isMarkedAs(KoDbGraphNode::kMarkReferenced)) {
            if (node->isMarkedAs(KoDbGraphNode::kMarkSelected)) {
                // The reference chosen is still needed: it stays, and the detach says so.
                chosenKept = true;
                if (interactive)
                    tellInteractive(host, formatMessage(kodb::messageText(kodb::msg::xrefStillNeeded), node->name()));
                // Without a lock service the loop stops here; with one it goes on, and chosenKept
                // gives the same status at the end.
                if (!kodbHostLockService()) {
                    status = Tarn::eDuplicateKey;
                    break;
                }
            }
            continue;
        }
        if (!node->isMarkedAs(KoDbGraphNode::kMarkInList))
            continue;
        // Asked before the block is opened, so that a listener does not find it open for write.
        if (const Tarn::ErrorStatus answer = sendDetachItem(host, 2, node->blockId()); answer != Tarn::eOk) {
            (void)sendDetachItem(host, 6, node->blockId());
            if (interactive)
                tellHostXrefCommandEnds();
            (void)transactions->abortTransaction();
            return answer;
        }
        BlockPointer block(node->blockId(), KoDb::kForWrite);
        if ((status = block.status()) != Tarn::eOk) {
            (void)sendDetachItem(host, 6, node->blockId());
            break;
        }
        // The open block is handed over because eraseXrefDependentRecords would otherwise try to
        // open it a second time for write.
        eraseXrefDependentRecords(KoDb::kXrefDetach, node->blockId(), host, block.object());
        // Only a reference attached by the host itself has its placements erased here. They are
        // opened even on a locked layer, and one that cannot be opened is passed over.
        if (node->isMarkedAs(KoDbGraphNode::kMarkFirstLevel)) {
            KoArray<KoDbObjectId> references;
            (void)block->getBlockReferenceIds(references);
            for (const KoDbObjectId reference : references) {
                if (reference.database() != host)
                    continue;
                KoDbObject* placed = nullptr;
                if (kodbForceOpenObjectOnLockedLayer(placed, reference, KoDb::kForWrite) != Tarn::eOk)
                    continue;
                (void)placed->erase(true);
                (void)placed->close();
            }
        }
        // The host is told while the block is still open and not yet erased.
        tellHostDetaching(block.object());
        tellHostXrefDone(host, node->name());
        if (block->xrefDatabase(true))
            (void)block->blockImp()->setSubspace(nullptr, true);
        // After the erase the block is closed before activity 3 goes out, and only a block that
        // got this far is counted.
        if ((status = block->erase(true)) != Tarn::eOk)
            break;
        (void)block.close();
        (void)sendDetachItem(host, 3, node->blockId());
        ++detached;
    }
    // The root is not a reference, so it is left out: a graph of 4 nodes is fully detached at 3.
    // One reference that was kept prevents the notice.
    if (const KoDbHostApplicationServices* services = kodbHostApplicationServices();
        services && services->workingDatabase() == host && detached == graph.numNodes() - 1)
        tellHostAllDetached();
    // Written before the transaction ends.
    if (KoDbUndoController* undo = KoDbImpDatabase::of(host)->activeUndoController())
        undo->writeMode(kDetachUndoMode, nullptr, 0, true);
    if (interactive)
        tellHostXrefCommandEnds();
    (void)sendDetachItem(host, 4, KoDbObjectId());
    // A failure to end the transaction is reported only when nothing failed before it.
    if (const Tarn::ErrorStatus ended = transactions->endTransaction(); ended != Tarn::eOk && status == Tarn::eOk)
        status = ended;
    // A detach that kept the reference chosen did not do what was asked.
    if (status == Tarn::eOk && chosenKept)
        status = Tarn::eDuplicateKey;
    else if (status == Tarn::eOk && detached == 0)
        status = Tarn::eNotApplicable;
    return status;
}

Tarn::ErrorStatus xunloadGuts(KoDbXrefGraph& graph, std::vector<KoDbXrefGraphNode*>& nodes, KoDbDatabase* host,
                              bool quiet)
{
    if (sendSubCommandStart(host, KoDb::kXrefUnload, nodes) != Tarn::eOk)
        return Tarn::eVetoed;
    if (sendUnloadItem(host, 0, KoDbObjectId()) != Tarn::eOk) {
        (void)sendUnloadItem(host, 6, KoDbObjectId());
        return Tarn::eVetoed;
    }
    // Comes before the first setIsUnloaded, so that undoSubCommand below can take the flags back
    // too.
    markSubCommand(*host);
    // Holds only the references unloaded by this call. Those passed over get no kMarkSelected, and
    // reloadXrefs does not resolve them as chosen ones.
    std::vector<KoDbXrefGraphNode*> chosen;
    for (KoDbXrefGraphNode* node : nodes) {
        BlockPointer block(node->blockId(), KoDb::kForWrite);
        if (block.status() != Tarn::eOk) {
            (void)sendUnloadItem(host, 4, KoDbObjectId());
            return block.status();
        }
        if (node->xrefStatus() == KoDb::kXrefStatusUnloaded &&
            !block->blockImp()->hasStateFlag(KoDbImpBlockTableRecord::kUnloadedState))
            continue;
        (void)block->setIsUnloaded(true);
        const char16_t* name = nullptr;
        (void)block->getName(name);
        tellHostXrefDone(host, name ? name : u"");
        (void)block.close();
        node->setXrefStatus(KoDb::kXrefStatusUnresolved);
        chosen.push_back(node);
    }
    // Nothing left to unload counts as success; the user is told unless the call is quiet.
    if (chosen.empty()) {
        if (!quiet)
            tell(host, formatMessage(kodb::messageText(kodb::msg::xrefNothingUnloaded),
                                     kodb::messageText(kodb::msg::xrefUnloadedAlready)));
        return Tarn::eOk;
    }
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    const bool working = services && services->workingDatabase() == host;
    if (hostViewsInteractive(host)) {
        if (!quiet && hostWantsXrefNotice())
            tell(host, kodb::messageText(kodb::msg::xrefResolvingAll));
        tellHostXrefCommand(kHostUnloadCommand);
    }
    listWithNested(graph, chosen);
    if (working)
        tellHostXrefNodes(chosen);
    // The unload takes effect by resolving the blocks again with their unloaded flag set. Unlike
    // in xreloadGuts, every status but eOk rolls back, a missing file included.
    const Tarn::ErrorStatus status = reloadXrefs(graph, host, false);
    if (status == Tarn::eOk) {
        if (working)
            tellHostXrefCommandEnds();
        (void)sendUnloadItem(host, 4, KoDbObjectId());
        return status;
    }
    (void)sendUnloadItem(host, 5, KoDbObjectId());
    tellHostRolledBack();
    undoSubCommand(*host);
    if (working)
        tellHostXrefCommandEnds();
    (void)sendUnloadItem(host, 6, KoDbObjectId());
    return status;
}

} // namespace

} // namespace kodb::xrefs

using namespace kodb::xrefs;

Tarn::ErrorStatus kodbReloadXrefs(KoDbDatabase* host, const KoArray<KoDbObjectId>& blocks, bool quiet)
{
    return reloadList(host, blocks, quiet, false);
}

Tarn::ErrorStatus kodbXrefReloadJustWithRedirection(KoDbDatabase* host, const KoArray<KoDbObjectId>& blocks, bool quiet)
{
    // Here a null host is an error, whereas kodbReloadXrefs lets reloadList fall back to the
    // working database.
    if (!host || blocks.isEmpty())
        return Tarn::eInvalidInput;
    return reloadList(host, blocks, quiet, true);
}

Tarn::ErrorStatus kodbUnloadXrefs(KoDbDatabase* host, const KoArray<KoDbObjectId>& blocks, bool quiet)
{
    host = hostOrWorking(host);
    if (!host || blocks.isEmpty())
        return Tarn::eInvalidInput;
    KoDbXrefGraph graph;
    // Built without the ghost entries that reloadList asks for.
    Tarn::ErrorStatus status = getXrefGraphForDb(host, graph, false, false);
    if (status != Tarn::eOk)
        return status;
    std::vector<KoDbXrefGraphNode*> nodes;
    if ((status = matchNodes(graph, blocks, nodes)) != Tarn::eOk)
        return status;
    // Undo is forced on only after the last early return, and the same controller is released
    // right after xunloadGuts, so no path leaves it forced. The rollback inside xunloadGuts
    // depends on the changes having been recorded.
    KoDbUndoController* undo = KoDbImpDatabase::of(host)->activeUndoController();
    if (undo)
        (void)undo->setForcedOn();
    status = xunloadGuts(graph, nodes, host, quiet);
    if (undo)
        (void)undo->clearForcedOn();
    return status;
}

Tarn::ErrorStatus kodbDetachXref(KoDbDatabase* host, KoDbObjectId blockId)
{
    // No fallback to the working database here: a detach needs its host named.
    if (!host)
        return Tarn::eInvalidInput;
    const char16_t* ownName = nullptr;
    std::u16string name;
    {
        // The braces close the block before the detach, which has to open it for write.
        const BlockPointer block(blockId, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return block.status();
        if (!block->isFromExternalReference())
            return Tarn::eNotApplicable;
        if (const Tarn::ErrorStatus status = block->getName(ownName); status != Tarn::eOk)
            return status;
        // Copied while the block is open, so that nothing later depends on how long the pointer
        // from getName stays valid.
        name = ownName ? ownName : u"";
    }
    KoDbXrefGraph graph;
    if (const Tarn::ErrorStatus status = getXrefGraphForDb(host, graph, false, false); status != Tarn::eOk)
        return status;
    std::vector<KoDbXrefGraphNode*> nodes;
    // The node is looked up by name, not by block id, and the first match wins. The root at 0 is
    // left out, so the host cannot be chosen for its own detach.
    for (int i = 1; i < graph.numNodes(); ++i)
        if (sameStoredPath(graph.xrefNode(i)->name(), name)) {
            nodes.push_back(graph.xrefNode(i));
            break;
        }
    if (nodes.empty())
        return Tarn::eNotApplicable;
    return xdetachGuts(graph, nodes, host);
}

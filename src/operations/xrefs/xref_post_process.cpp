// After references were attached, resolved or reloaded: cycles are broken, every reference block remembers the
// references its drawing nests, and what nothing needs any more goes.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/xrefs/xref_graph.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_internal.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <string>

namespace kodb::xrefs {

namespace {

using BlockPointer = KoDbObjectPointer<KoDbBlockTableRecord>;

Tarn::ErrorStatus rememberNestedReferences(KoDbXrefGraph& graph)
{
    for (int i = 1; i < graph.numNodes(); ++i) {
        KoDbXrefGraphNode* node = graph.xrefNode(i);
        BlockPointer block(node->blockId(), KoDb::kForWrite);
        if (block.status() != Tarn::eOk)
            return block.status();
        const Tarn::ErrorStatus status = node->xrefStatus() == KoDb::kXrefStatusResolved
                                             ? block->blockImp()->transferGhostReferencesFrom(node)
                                             : block->blockImp()->transferGhostReferencesTo(node, false);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// A nested reference that only the erased one placed goes with it, and so on down.
void eraseOrphan(KoDbXrefGraph& graph, KoDbXrefGraphNode* node, KoDbDatabase& host)
{
    for (int i = node->numOut(); i-- > 0;) {
        auto* nested = static_cast<KoDbXrefGraphNode*>(node->out(i));
        if (nested->numIn() == 1)
            eraseOrphan(graph, nested, host);
    }
    BlockPointer block(node->blockId(), KoDb::kForWrite);
    if (block.status() == Tarn::eOk) {
        KoDbImpBlockTableRecord& state = *block->blockImp();
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve, true);
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefResolveCreated, false);
        tell(&host, formatMessage(kodb::messageText(kodb::msg::xrefOrphanRemoved), node->name()));
        if (block->xrefDatabase(true))
            (void)unresolveBlock(KoDb::kXrefCmdResolve, *block.object(), host);
        state.setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
        (void)block->erase(true);
    }
    (void)graph.delNode(node);
}

// Every reference block is marked as handled; after a resolve, one that nothing places goes, and one without
// references is told and emptied.
void tidyBlocks(KoDb::XrefCmd command, KoDbXrefGraph& graph, KoDbDatabase& host)
{
    (void)graph.markUnresolvedTrees();
    for (int i = 1; i < graph.numNodes(); ++i) {
        KoDbXrefGraphNode* node = graph.xrefNode(i);
        BlockPointer block(node->blockId(), KoDb::kForWrite);
        if (block.status() != Tarn::eOk)
            continue;
        KoDbImpBlockTableRecord& state = *block->blockImp();
        if (state.hasXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve)) {
            state.setXrefFlag(KoDbImpBlockTableRecord::kXrefResolveCreated, false);
            continue;
        }
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve, true);
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefResolveCreated, false);
        if (command == KoDb::kXrefCmdResolve && node->numIn() == 0 && !block->hasBlockReferences()) {
            (void)block.close();
            eraseOrphan(graph, node, host);
            --i;
            continue;
        }
        if (block->hasBlockReferences())
            continue;
        const kodb::MessageId why = block->isUnloaded() ? kodb::msg::xrefIsUnloaded
                                    : node->isMarkedAs(KoDbGraphNode::kMarkUnresolvedTree)
                                        ? kodb::msg::xrefInUnresolvedTree
                                        : kodb::msg::xrefNotReferenced;
        tell(&host, formatMessage(kodb::messageText(why), node->name()));
        if (block->isResolved())
            (void)unresolveBlock(command, *block.object(), host);
    }
}

// Dependent records that no loaded reference stands for any more go, once a resolve has run.
void sweepUnresolvedDependents(KoDbDatabase& host)
{
    std::u16string removed;
    for (const KoDbObjectId table :
         {host.layerTableId(), host.linetypeTableId(), host.textStyleTableId(), host.dimStyleTableId()})
        for (const KoDbObjectId id : kodb::liveRecordIds(table)) {
            KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
            if (record.status() != Tarn::eOk || !record->isDependent() || record->isResolved())
                continue;
            const KoDbObjectPointer<KoDbBlockTableRecord> block(record->recordImp()->xrefBlockId(), KoDb::kForRead);
            // A reference that is there but not loaded keeps its records while the host keeps their settings.
            if (block.status() == Tarn::eOk && host.visretain() && !block->isErased())
                continue;
            if (record.object()->upgradeOpen() != Tarn::eOk)
                continue;
            const char16_t* name = nullptr;
            (void)record->getName(name);
            if (record->erase(true) == Tarn::eOk) {
                if (!removed.empty())
                    removed += u", ";
                removed += name ? name : u"";
            }
        }
    if (!removed.empty())
        tell(&host, formatMessage(kodb::messageText(kodb::msg::xrefDependentsRemoved), removed));
}

} // namespace

Tarn::ErrorStatus postProcessXrefChanges(KoDb::XrefCmd command, KoDbDatabase* host, KoDbObjectId blockId,
                                         bool interactive)
{
    if (!host)
        return Tarn::eNoDatabase;
    KoDbXrefGraph graph;
    Tarn::ErrorStatus status = getXrefGraphForDb(host, graph, false, false);
    if (status != Tarn::eOk)
        return status;
    const bool attaching = command == KoDb::kXrefCmdAttach || command == KoDb::kXrefCmdOverlay;
    status = breakCycles(host, graph, attaching && !interactive, true, false, blockId);
    if (status != Tarn::eOk)
        return status;
    if ((status = rememberNestedReferences(graph)) != Tarn::eOk || attaching)
        return status;
    tidyBlocks(command, graph, *host);
    if (command == KoDb::kXrefCmdResolve)
        sweepUnresolvedDependents(*host);
    return Tarn::eOk;
}

} // namespace kodb::xrefs

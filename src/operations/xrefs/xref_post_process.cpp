// After references were attached, resolved or reloaded: cycles are broken, every reference block remembers the
// references its drawing nests, and what nothing needs any more goes: blocks nothing places, and dependent records
// whose reference is gone or loaded again without them.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/operations/xrefs/xref_graph.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/sym_util.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_internal.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <string>

namespace kodb::xrefs {

namespace {

using BlockPointer = KoDbObjectPointer<KoDbBlockTableRecord>;

// Each reference keeps its nested ones while it is not loaded; one that is not loaded takes them back into the
// graph, as new nodes only when createMissing.
Tarn::ErrorStatus rememberNestedReferences(KoDbXrefGraph& graph, bool createMissing)
{
    // Node 0 is the root, the host drawing itself, so the walk starts at 1. A block that cannot be
    // opened ends the whole step with its status, and postProcessXrefChanges then stops before any
    // tidying.
    for (int i = 1; i < graph.numNodes(); ++i) {
        KoDbXrefGraphNode* node = graph.xrefNode(i);
        BlockPointer block(node->blockId(), KoDb::kForWrite);
        if (block.status() != Tarn::eOk)
            return block.status();
        // The direction depends on the node: a resolved block takes its nested references from the
        // graph, and any other gives the graph the ones it remembered. Only the second case uses
        // createMissing.
        const Tarn::ErrorStatus status = node->xrefStatus() == KoDb::kXrefStatusResolved
                                             ? block->blockImp()->transferGhostReferencesFrom(node)
                                             : block->blockImp()->transferGhostReferencesTo(node, createMissing);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// A nested reference that only the erased one placed goes with it, and so on down.
void eraseOrphan(KoDbXrefGraph& graph, KoDbXrefGraphNode* node, KoDbDatabase& host)
{
    // The walk runs backwards because the recursive call deletes the nested node from the graph.
    // With three nested nodes, losing number 2 leaves 0 and 1 where they were.
    for (int i = node->numOut(); i-- > 0;) {
        auto* nested = static_cast<KoDbXrefGraphNode*>(node->out(i));
        // The node being erased is still in the graph and counts here, so 1 means that nothing
        // else places the nested reference. One that a second drawing also places has 2 and stays.
        if (nested->numIn() == 1)
            eraseOrphan(graph, nested, host);
    }
    BlockPointer block(node->blockId(), KoDb::kForWrite);
    if (block.status() == Tarn::eOk) {
        KoDbImpBlockTableRecord& state = *block->blockImp();
        // xresolve and resolveEachXref pass over a block with this mark, so a block on its way out
        // is not taken up again.
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve, true);
        state.setXrefResolvedFlag(false);
        tellReference(&host, node->name(), block->pathName() ? block->pathName() : u"");
        tell(&host, formatMessage(kodb::messageText(kodb::msg::xrefNotReferenced), node->name()));
        tell(&host, formatMessage(kodb::messageText(kodb::msg::xrefOrphanRemoved), node->name()));
        if (block->xrefDatabase(true))
            (void)unresolveBlock(KoDb::kXrefCmdResolve, *block.object(), host);
        // Set outside the test above, so the block also ends unresolved when it had no drawing to
        // unload.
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
    // The number of nodes is asked for on each turn, since eraseOrphan shrinks the graph during
    // the walk.
    for (int i = 1; i < graph.numNodes(); ++i) {
        KoDbXrefGraphNode* node = graph.xrefNode(i);
        BlockPointer block(node->blockId(), KoDb::kForWrite);
        if (block.status() != Tarn::eOk)
            continue;
        KoDbImpBlockTableRecord& state = *block->blockImp();
        // A block that already bears the mark, from an earlier run or from makeXrefBlock, only
        // loses its resolved flag. It is neither told nor erased here.
        if (state.hasXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve)) {
            state.setXrefResolvedFlag(false);
            continue;
        }
        state.setXrefFlag(KoDbImpBlockTableRecord::kXrefSkipResolve, true);
        state.setXrefResolvedFlag(false);
        // Only a resolve erases. After a reload, a block that nothing places stays in the table
        // and is told and unloaded further down.
        if (command == KoDb::kXrefCmdResolve && node->numIn() == 0 && !block->hasBlockReferences()) {
            (void)block.close();
            // eraseOrphan opens the block for write itself, which is why it was closed first. If
            // that open failed, the node would leave the graph while the block stayed.
            eraseOrphan(graph, node, host);
            --i;
            continue;
        }
        if (block->hasBlockReferences())
            continue;
        // The first reason that fits is the one told: an unloaded block inside an unresolved tree
        // is told as unloaded.
        const kodb::MessageId why = block->isUnloaded() ? kodb::msg::xrefIsUnloaded
                                    : node->isMarkedAs(KoDbGraphNode::kMarkUnresolvedTree)
                                        ? kodb::msg::xrefInUnresolvedTree
                                        : kodb::msg::xrefNotReferenced;
        tellReference(&host, node->name(), block->pathName() ? block->pathName() : u"");
        tell(&host, formatMessage(kodb::messageText(why), node->name()));
        if (block->isResolved())
            (void)unresolveBlock(command, *block.object(), host);
    }
}

} // namespace

// Resolved records are left alone. A failure returns at once, and what was erased or changed in
// earlier tables stays so.
Tarn::ErrorStatus cleanUpXrefDependentRecords(KoDbXrefGraph& graph, bool report)
{
    const KoDbXrefGraphNode* root = graph.firstNode();
    if (!root || !root->database())
        return Tarn::eInvalidInput;
    KoDbDatabase& drawing = *root->database();
    struct Table
    {
        SymUtil::symEnumType kind;
        kodb::MessageId name;
    };
    static constexpr Table kTables[] = {
        {SymUtil::kLayerTable, kodb::msg::xrefTableLayers},
        {SymUtil::kLinetypeTable, kodb::msg::xrefTableLinetypes},
        {SymUtil::kTextStyleTable, kodb::msg::xrefTableTextStyles},
        {SymUtil::kDimStyleTable, kodb::msg::xrefTableDimStyles},
    };
    for (const Table& table : kTables) {
        const std::u16string tableName = kodb::messageText(table.name);
        // Hidden layers are asked for as well, or their dependent records would be missed.
        SymUtil::Iterator walk(table.kind, &drawing, SymUtil::kXrefDependentOnly | SymUtil::kIncludeHiddenLayers);
        if (walk.status() != Tarn::eOk)
            return walk.status();
        std::int32_t count = 0;
        for (; !walk.done(); walk.step()) {
            KoDbSymbolTableRecord* record = nullptr;
            const Tarn::ErrorStatus status = walk.getRecord(record, KoDb::kForRead);
            if (status != Tarn::eOk)
                return status;
            KoDbImpSymbolTableRecord& state = *record->recordImp();
            if (state.isResolved()) {
                (void)record->close();
                continue;
            }
            // Dimension styles are only told, never erased or made the drawing's own here.
            if (table.kind != SymUtil::kDimStyleTable) {
                const KoDbObjectId blockId = state.xrefBlockId();
                // No node means that the reference is gone, for instance because tidyBlocks just
                // erased it as an orphan. Its records are then treated like those that a loaded
                // reference no longer brings.
                const KoDbXrefGraphNode* node = blockId.isNull() ? nullptr : graph.xrefNode(blockId);
                if (node && node->xrefStatus() != KoDb::kXrefStatusResolved) {
                    // A reference that is there but not loaded keeps its records; while the drawing keeps them
                    // they are not worth telling either.
                    if (drawing.keepXrefDependents()) {
                        (void)record->close();
                        continue;
                    }
                } else if (record->upgradeOpen() == Tarn::eOk) {
                    const std::u16string_view name = state.name();
                    // A name such as "plan|walls" belongs to a reference, and its record is
                    // erased. A plain "walls" becomes an ordinary record of the drawing, except
                    // for a text style, which is erased under either name.
                    if (table.kind != SymUtil::kTextStyleTable && name.find(u'|') == std::u16string_view::npos)
                        state.setXrefDependentFlag(false);
                    else
                        (void)record->erase(true);
                }
            }
            if (report) {
                if (++count == 1)
                    tell(&drawing, formatMessage(kodb::messageText(kodb::msg::xrefDependentsHeader), tableName));
                // The record is still open, so its name can be read even if it was erased just
                // above.
                tell(&drawing, formatMessage(kodb::messageText(kodb::msg::xrefDependentItem), tableName, state.name()));
            }
            (void)record->close();
        }
        if (report && count > 0) {
            KoString line;
            line.format(kodb::messageText(kodb::msg::xrefDependentsCount), static_cast<int>(count), tableName.c_str());
            tell(&drawing, line.kwszPtr());
        }
    }
    return Tarn::eOk;
}

// The order matters: nested references are remembered while the graph still has all its nodes,
// tidyBlocks then deletes some, and the record cleanup relies on those being gone.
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
    // xresolve passes over blocks it has already handled and leaves circles standing. They are
    // broken before the blocks remember what they nest.
    status = breakCycles(host, graph, attaching && !interactive, true, false, blockId);
    if (status != Tarn::eOk)
        return status;
    const bool createMissing = command == KoDb::kXrefCmdResolve && host->keepXrefDependents();
    // An attach ends here, with eOk if all went well. Its block may not be placed yet, and
    // tidyBlocks unloads a resolved, unmarked block that nothing places.
    if ((status = rememberNestedReferences(graph, createMissing)) != Tarn::eOk || attaching)
        return status;
    tidyBlocks(command, graph, *host);
    // The cleanup runs for any host drawing, but its messages appear only for the working
    // database.
    if (command == KoDb::kXrefCmdResolve)
        return cleanUpXrefDependentRecords(graph, kodbHostApplicationServices() &&
                                                      kodbHostApplicationServices()->workingDatabase() == host);
    return Tarn::eOk;
}

} // namespace kodb::xrefs

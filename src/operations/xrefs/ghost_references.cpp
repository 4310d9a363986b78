// The ghost entries of a reference block: the nested references of its drawing, kept while it is not loaded.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/xrefs/xref_graph.h>

#include "blocks/records/block_table/block_table_record_imp.h"

#include <algorithm>

// Rebuilds the ghost entries from the node's outgoing edges; entries of other kinds are kept. A
// null node just clears the ghosts.
Tarn::ErrorStatus KoDbImpBlockTableRecord::transferGhostReferencesFrom(const KoDbXrefGraphNode* node)
{
    assertWriteEnabled(0, 0);
    (void)mReferences.removeIf([](const ReferenceEntry& entry) { return entry.kind == kGhostReference; });
    if (!node)
        return Tarn::eOk;
    for (int i = 0; i < node->numOut(); ++i) {
        // A nested node without a block has no id to remember and is skipped.
        const KoDbObjectId nested = static_cast<const KoDbXrefGraphNode*>(node->out(i))->blockId();
        if (!nested.isNull())
            mReferences.push_back({nested, kGhostReference});
    }
    return Tarn::eOk;
}

// The way back: each ghost entry becomes an edge from the node to the nested reference's node.
// With create set, a missing node is made and its erased block revived.
Tarn::ErrorStatus KoDbImpBlockTableRecord::transferGhostReferencesTo(KoDbXrefGraphNode* node, bool create)
{
    assertWriteEnabled(0, 0);
    if (!node)
        return Tarn::eNullObjectPointer;
    auto* graph = static_cast<KoDbXrefGraph*>(node->owner());
    if (!graph)
        return Tarn::eOwnerNotSet;
    ReferenceList& entries = mReferences;
    Tarn::ErrorStatus status = Tarn::eOk;
    // Runs backwards because slots are removed on the way: removing slot 2 does not move slots 1
    // and 0, which are still to come.
    for (std::size_t i = entries.slotCount(); i-- > 0;) {
        if (entries.slot(i).kind != kGhostReference)
            continue;
        const KoDbObjectId nested = entries.slot(i).id;
        KoDbXrefGraphNode* target = graph->xrefNode(nested);
        if (!target && create) {
            // The last argument lets an erased block open too, which is the state expected of a
            // ghost.
            KoDbObjectPointer<KoDbBlockTableRecord> block(nested, KoDb::kForWrite, true);
            if (block.status() != Tarn::eOk)
                return block.status();
            if (!block->isErased()) {
                // A live block that nothing told the graph of is no ghost any more.
                entries.removeSlot(i);
                continue;
            }
            (void)block->erase(false);
            const char16_t* name = nullptr;
            (void)block->getName(name);
            target = new KoDbXrefGraphNode(name, nested, block->xrefDatabase(),
                                           static_cast<KoDb::XrefStatus>(block->xrefStatus()));
            // The graph owns the node once it is added; until then a failure has to delete it
            // here.
            if ((status = graph->addNode(target)) != Tarn::eOk) {
                delete target;
                return status;
            }
        }
        // Without create, a ghost unknown to the graph is dropped and is no error.
        if (!target) {
            entries.removeSlot(i);
            continue;
        }
        if ((status = graph->addEdge(node, target)) != Tarn::eOk)
            return status;
    }
    return status;
}

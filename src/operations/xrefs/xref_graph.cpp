// The reference tree of a drawing and the breaking of its cycles.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/operations/xrefs/xref_graph.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_internal.h"
#include "runtime/host/fatal.h"
#include "symbols/layer_states/xref_names.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

KoDbXrefGraphNode::KoDbXrefGraphNode(const char16_t* name, KoDbObjectId blockId, KoDbDatabase* database,
                                     KoDb::XrefStatus status)
    : KoDbGraphNode(database), mBlockId(blockId), mStatus(status)
{
    setName(name);
}

KoDbXrefGraphNode::~KoDbXrefGraphNode() = default;

const char16_t* KoDbXrefGraphNode::name() const
{
    return mName ? mName.get() : u"";
}

void KoDbXrefGraphNode::setName(const char16_t* name)
{
    if (!name) {
        mName.reset();
        return;
    }
    const std::u16string_view text(name);
    try {
        mName = std::make_unique<char16_t[]>(text.size() + 1);
    } catch (const std::bad_alloc&) {
        kodb::hostFatalError({u"Out of Memory in KoDbXrefGraphNode()\n"});
        mName.reset();
        return;
    }
    std::copy(text.begin(), text.end(), mName.get());
    mName[text.size()] = 0;
}

Tarn::ErrorStatus KoDbXrefGraphNode::xrefReadSubstatus() const
{
    const KoDbObjectPointer<KoDbBlockTableRecord> block(mBlockId, KoDb::kForRead, true);
    if (block.status() != Tarn::eOk)
        return Tarn::eInvalidOpenState;
    const KoDbImpBlockTableRecord* state = block->blockImp();
    return state ? state->xrefReadSubstatus() : Tarn::eInvalidInput;
}

KoDbXrefGraph::KoDbXrefGraph(KoDbXrefGraphNode* root) : KoDbGraph(root) {}

KoDbXrefGraph::~KoDbXrefGraph() = default;

KoDbXrefGraphNode* KoDbXrefGraph::xrefNode(const char16_t* name) const
{
    if (!name)
        return nullptr;
    for (int i = 0; i < numNodes(); ++i)
        if (std::u16string_view(xrefNode(i)->name()) == name)
            return xrefNode(i);
    return nullptr;
}

KoDbXrefGraphNode* KoDbXrefGraph::xrefNode(KoDbObjectId blockId) const
{
    if (blockId.isNull())
        return nullptr;
    for (int i = 0; i < numNodes(); ++i)
        if (xrefNode(i)->blockId() == blockId)
            return xrefNode(i);
    return nullptr;
}

KoDbXrefGraphNode* KoDbXrefGraph::xrefNode(const KoDbDatabase* database) const
{
    for (int i = 0; i < numNodes(); ++i)
        if (xrefNode(i)->database() == database)
            return xrefNode(i);
    return nullptr;
}

bool KoDbXrefGraph::markUnresolvedTrees()
{
    clearAll(KoDbGraphNode::kMarkUnresolvedTree);
    if (numNodes() < 2)
        return false;
    bool marked = false;
    for (int i = 1; i < numNodes(); ++i) {
        KoDbXrefGraphNode* node = xrefNode(i);
        const KoDb::XrefStatus status = node->xrefStatus();
        if (status == KoDb::kXrefStatusResolved || status == KoDb::kXrefStatusUnreferenced ||
            node->isMarkedAs(KoDbGraphNode::kMarkUnresolvedTree))
            continue;
        (void)node->markTree(KoDbGraphNode::kMarkUnresolvedTree);
        marked = true;
    }
    return marked;
}

bool KoDbXrefGraph::findCycles(KoDbGraphNode* start)
{
    if (!KoDbGraph::findCycles(start))
        return false;
    if (rootNode() && rootNode()->isCycleNode())
        return true;
    // Cycles below references that the host drawing does not place are none of its business.
    (void)clearAllCycles();
    return false;
}

KoDbXrefGraphNode* findOrAddXrefNode(KoDbObjectId blockId, KoDbXrefGraph& graph)
{
    if (KoDbXrefGraphNode* node = graph.xrefNode(blockId))
        return node;
    auto* node = new KoDbXrefGraphNode(nullptr, blockId, nullptr, KoDb::kXrefStatusResolved);
    if (graph.addNode(node) != Tarn::eOk) {
        delete node;
        return nullptr;
    }
    return node;
}

namespace {

std::int32_t changeStateOf(const KoDbImpBlockTableRecord& state)
{
    if (state.hasXrefFlag(KoDbImpBlockTableRecord::kXrefReloadPending))
        return KoDbXrefGraphNode::kReloadPending;
    if (state.hasXrefFlag(KoDbImpBlockTableRecord::kXrefFileChanged))
        return KoDbXrefGraphNode::kFileChanged;
    if (state.hasXrefFlag(KoDbImpBlockTableRecord::kXrefFoundElsewhere))
        return KoDbXrefGraphNode::kFoundElsewhere;
    return KoDbXrefGraphNode::kUnchanged;
}

// The block opened for read or, while someone is changing it, as it stands; null with the open's failure.
KoDbBlockTableRecord* blockAsItStands(KoDbObjectPointer<KoDbBlockTableRecord>& block, KoDbObjectId id,
                                      Tarn::ErrorStatus& status)
{
    status = block.status();
    if (status == Tarn::eOk)
        return block.object();
    if (status != Tarn::eWasOpenForWrite && status != Tarn::eWasOpenForUndo)
        return nullptr;
    KoDbObject* held = nullptr;
    KoDbBlockTableRecord* record = id.stub()->getObject(held) == Tarn::eOk ? KoDbBlockTableRecord::cast(held) : nullptr;
    status = record ? Tarn::eOk : Tarn::eWrongObjectType;
    return record;
}

// What the build saw of the references' states, for the host's notice of them.
struct StatesSeen
{
    bool resolved = false;
    bool unresolved = false;
    bool reloadPending = false;
};

// One node per reference block of the drawing, after the root.
Tarn::ErrorStatus addBlockNodes(KoDbDatabase& database, KoDbXrefGraph& graph, StatesSeen& seen)
{
    for (const KoDbObjectId id : kodb::xrefs::xrefBlockIds(database)) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
        Tarn::ErrorStatus opened = Tarn::eOk;
        const KoDbBlockTableRecord* record = blockAsItStands(block, id, opened);
        if (!record)
            return opened;
        const char16_t* name = nullptr;
        (void)record->getName(name);
        const auto status = static_cast<KoDb::XrefStatus>(record->xrefStatus());
        KoDbDatabase* xref = status == KoDb::kXrefStatusResolved ? record->xrefDatabase() : nullptr;
        auto* node = new KoDbXrefGraphNode(name, id, xref, status);
        if (status == KoDb::kXrefStatusResolved) {
            node->setChangeState(changeStateOf(*record->blockImp()));
            seen.resolved = true;
            seen.reloadPending = seen.reloadPending || node->changeState() == KoDbXrefGraphNode::kReloadPending;
        } else if (status == KoDb::kXrefStatusNotFound || status == KoDb::kXrefStatusUnresolved) {
            seen.unresolved = true;
        }
        if (const Tarn::ErrorStatus added = graph.addNode(node); added != Tarn::eOk) {
            delete node;
            return added;
        }
    }
    return Tarn::eOk;
}

// An edge from every drawing that places the node's block to the node, one per drawing.
Tarn::ErrorStatus addIncomingEdges(KoDbXrefGraph& graph, KoDbXrefGraphNode* node, bool includeGhosts)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(node->blockId(), KoDb::kForRead);
    Tarn::ErrorStatus opened = Tarn::eOk;
    KoDbBlockTableRecord* record = blockAsItStands(block, node->blockId(), opened);
    if (!record)
        return opened;
    KoArray<KoDbObjectId> references;
    (void)record->getBlockReferenceIds(references);
    std::vector<KoDbXrefGraphNode*> sources;
    for (const KoDbObjectId reference : references) {
        KoDbXrefGraphNode* from = graph.xrefNode(reference.database());
        if (!from || from->xrefStatus() != KoDb::kXrefStatusResolved || from == node)
            continue;
        if (std::find(sources.begin(), sources.end(), from) != sources.end())
            continue;
        sources.push_back(from);
        if (const Tarn::ErrorStatus added = graph.addEdge(from, node); added != Tarn::eOk)
            return added;
    }
    if (!includeGhosts || node->xrefStatus() == KoDb::kXrefStatusResolved || node == graph.rootNode())
        return Tarn::eOk;
    if (block.status() == Tarn::eOk)
        if (const Tarn::ErrorStatus upgraded = block->upgradeOpen(); upgraded != Tarn::eOk)
            return upgraded;
    return record->blockImp()->transferGhostReferencesTo(node, false);
}

// The host's function told that a drawing's references changed: the drawing, 1, whether some reference is
// missing or unresolved, and whether some waits to be reloaded.
using HostXrefStatesChanged = void (*)(KoDbDatabase*, std::int32_t, std::int32_t, std::int32_t);

} // namespace

Tarn::ErrorStatus getXrefGraphForDb(KoDbDatabase* database, KoDbXrefGraph& graph, bool includeGhosts, bool skipHostHook)
{
    if (!database)
        return Tarn::eNoDatabase;
    graph.reset();
    const KoDbObjectId placeholder = kodb::xrefs::placeholderBlockIfAny(*database);
    // The root is the host drawing, by the name the host gives its working drawing where it gives one.
    const std::u16string rootName = kodb::xrefs::hostNameOfDrawing(kodb::xrefs::HostDrawingName::kWorking, database)
                                        .value_or(kodb::xrefs::fileNameOf(*database));
    auto* root = new KoDbXrefGraphNode(rootName.c_str(), placeholder, database, KoDb::kXrefStatusResolved);
    Tarn::ErrorStatus status = graph.addNode(root);
    if (status != Tarn::eOk) {
        delete root;
        return status;
    }
    StatesSeen seen;
    status = addBlockNodes(*database, graph, seen);
    for (int i = placeholder.isNull() ? 1 : 0; status == Tarn::eOk && i < graph.numNodes(); ++i)
        status = addIncomingEdges(graph, graph.xrefNode(i), includeGhosts);
    if (status != Tarn::eOk) {
        graph.reset();
        return status;
    }
    if (!skipHostHook && (seen.resolved || seen.unresolved))
        if (const auto changed =
                reinterpret_cast<HostXrefStatesChanged>(kodbHostCallback(KoDbHostCallback::kBlockContentsChanged)))
            changed(database, 1, seen.unresolved ? 1 : 0, seen.reloadPending ? 1 : 0);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbGetHostZsfXrefGraph(KoDbDatabase* database, KoDbXrefGraph& graph, bool includeGhosts,
                                          bool skipHostHook)
{
    return getXrefGraphForDb(database, graph, includeGhosts, skipHostHook);
}

namespace {

KoDbDatabase* parentFromNode(const KoDbXrefGraph& graph, const KoDbXrefGraphNode* node)
{
    if (node->numIn() > 0)
        return static_cast<const KoDbXrefGraphNode*>(node->in(0))->database();
    return graph.firstNode()->database();
}

} // namespace

bool getImmediateParentDB(KoDbDatabase* database, KoDbDatabase** parent, KoDbDatabase* host, bool includeGhosts)
{
    if (!database || !parent)
        return false;
    if (!host)
        if (const KoDbHostApplicationServices* services = kodbHostApplicationServices())
            host = services->workingDatabase();
    if (database == host) {
        *parent = host;
        return true;
    }
    if (!host)
        return false;
    KoDbXrefGraph graph;
    if (getXrefGraphForDb(host, graph, includeGhosts, true) != Tarn::eOk)
        return false;
    const KoDbXrefGraphNode* node = graph.xrefNode(database);
    if (!node || node == graph.firstNode())
        return false;
    *parent = parentFromNode(graph, node);
    return true;
}

namespace kodb::xrefs {

KoDbDatabase* parentDatabaseOfBlock(KoDbDatabase& host, KoDbObjectId blockId)
{
    if (blockId == placeholderBlockIfAny(host))
        return &host;
    KoDbXrefGraph graph;
    if (getXrefGraphForDb(&host, graph, true, true) != Tarn::eOk)
        return &host;
    const KoDbXrefGraphNode* node = graph.xrefNode(blockId);
    KoDbDatabase* parent = node ? parentFromNode(graph, node) : nullptr;
    return parent ? parent : &host;
}

} // namespace kodb::xrefs

namespace {

// The host's functions around the breaking of cycles: told before the work, and asked after the report whether
// the drawings may change (non-zero: the status to stop with).
constexpr std::int32_t kHostCyclesBegin = 115;
constexpr std::int32_t kHostCyclesReported = 116;
using HostCyclesBegin = void (*)();
using HostCyclesReported = std::int32_t (*)();

struct BrokenEdge
{
    KoDbXrefGraphNode* from;
    KoDbXrefGraphNode* to;
};

// Walks from the root along the cycle edges until a node comes round again; that edge is taken out.
Tarn::ErrorStatus peelCycles(KoDbXrefGraph& graph, std::vector<BrokenEdge>& broken)
{
    for (int guard = 0; graph.findCycles() && guard < 4096; ++guard) {
        graph.clearAll(KoDbGraphNode::kMarkVisited);
        std::vector<KoDbGraphNode*> stack;
        KoDbGraphNode* node = graph.rootNode();
        for (;;) {
            (void)node->markAs(KoDbGraphNode::kMarkVisited);
            stack.push_back(node);
            const KoArray<KoDbGraphNode*>* out = node->cycleOut();
            if (!out || out->isEmpty())
                return Tarn::eInvalidInput; // the search answered a cycle that the walk cannot find
            KoDbGraphNode* next = (*out)[0];
            if (!next->isMarkedAs(KoDbGraphNode::kMarkVisited)) {
                node = next;
                continue;
            }
            broken.push_back({static_cast<KoDbXrefGraphNode*>(node), static_cast<KoDbXrefGraphNode*>(next)});
            if (const Tarn::ErrorStatus status = graph.breakCycleEdge(node, next); status != Tarn::eOk)
                return status;
            break;
        }
    }
    graph.clearAll(KoDbGraphNode::kMarkVisited);
    return Tarn::eOk;
}

std::u16string sourceName(const KoDbXrefGraph& graph, const KoDbXrefGraphNode* from)
{
    return from == graph.firstNode() ? std::u16string(kodb::messageText(kodb::msg::xrefHostDrawing))
                                     : std::u16string(from->name());
}

// The drawing of the source no longer places the target: the host forgets its references to the block, a
// referencing drawing's reference is redirected to an empty block.
void applyBrokenEdge(KoDbDatabase& host, const KoDbXrefGraph& graph, const BrokenEdge& edge)
{
    KoDbObjectPointer<KoDbBlockTableRecord> target(edge.to->blockId(), KoDb::kForWrite);
    if (target.status() != Tarn::eOk)
        return;
    if (edge.from == graph.firstNode()) {
        target->blockImp()->removeBlkRefIdsFrom(&host);
        return;
    }
    KoDbDatabase* source = edge.from->database();
    KoDbObjectId referencedBlock;
    for (const auto& entry : target->blockImp()->referenceEntries()) {
        if (entry.kind == KoDbImpBlockTableRecord::kPlainReference && entry.id.database() == source) {
            const KoDbObjectPointer<KoDbBlockReference> reference(entry.id, KoDb::kForRead);
            if (reference.status() == Tarn::eOk)
                referencedBlock = reference->blockTableRecord();
            break;
        }
    }
    target->blockImp()->removeBlkRefIdsFrom(source);
    (void)target.close();
    if (referencedBlock.isNull())
        return;
    KoDbObjectId placeholder;
    if (kodb::xrefs::placeholderBlock(host, placeholder) != Tarn::eOk)
        return;
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->sendRedirected(placeholder, referencedBlock);
    (void)referencedBlock.stub()->changeForwardingStub(placeholder.stub());
}

} // namespace

namespace kodb::xrefs {

Tarn::ErrorStatus breakCycles(KoDbDatabase* database, KoDbXrefGraph& graph, bool report, bool reportEdges,
                              bool graphOnly, KoDbObjectId attachedBlock)
{
    if (!database)
        return Tarn::eNoDatabase;
    if (!attachedBlock.isNull())
        if (KoDbXrefGraphNode* node = graph.xrefNode(attachedBlock); node && graph.firstNode())
            (void)graph.addEdge(graph.firstNode(), node);
    if (!graph.findCycles())
        return Tarn::eOk;
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    report = report && services && services->workingDatabase() == database;
    if (report)
        if (const auto begins = reinterpret_cast<HostCyclesBegin>(kodbHostCallback(kHostCyclesBegin)))
            begins();
    std::vector<BrokenEdge> broken;
    if (const Tarn::ErrorStatus status = peelCycles(graph, broken); status != Tarn::eOk)
        return status;
    if (graphOnly)
        return Tarn::eOk;
    if (report) {
        for (const BrokenEdge& edge : broken)
            tell(database, formatMessage(kodb::messageText(kodb::msg::xrefCircular), edge.to->name(),
                                         sourceName(graph, edge.from)));
        // The host may stop here, having been told what would change.
        if (const auto reported = reinterpret_cast<HostCyclesReported>(kodbHostCallback(kHostCyclesReported)))
            if (const std::int32_t answer = reported(); answer != 0)
                return static_cast<Tarn::ErrorStatus>(answer);
    }
    for (const BrokenEdge& edge : broken) {
        if (reportEdges)
            tell(database, formatMessage(kodb::messageText(kodb::msg::xrefCircularEdgeBroken), edge.to->name(),
                                         sourceName(graph, edge.from)));
        applyBrokenEdge(*database, graph, edge);
    }
    return Tarn::eOk;
}

} // namespace kodb::xrefs

std::vector<std::u16string> kodb::xrefFilterNames(KoDbDatabase* database)
{
    std::vector<std::u16string> names;
    KoDbXrefGraph graph;
    if (!database || getXrefGraphForDb(database, graph, false, true) != Tarn::eOk)
        return names;
    const auto* rules = KoDbSymbolUtilities::servicesPtr106();
    for (int i = 1; i < graph.numNodes(); ++i) {
        std::u16string name = graph.xrefNode(i)->name();
        char16_t* repaired = nullptr;
        if (rules->repairSymbolName(repaired, name.c_str(), false) == Tarn::eOk && repaired) {
            name = repaired;
            delete[] repaired;
        }
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

Tarn::ErrorStatus kodbXrefBreakCycles(KoDbDatabase* database, KoDbXrefGraph& graph, bool report, bool reportEdges,
                                      bool graphOnly)
{
    return kodb::xrefs::breakCycles(database, graph, report, reportEdges, graphOnly, KoDbObjectId());
}

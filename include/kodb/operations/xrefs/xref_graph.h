#pragma once

#include <kodb/database/ids/graph.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

class KoDbDatabase;

namespace KoDb {

/// How an external reference stands, as its block table record tells it.
enum XrefStatus : std::int32_t {
    kXrefStatusNone = 0,         ///< the block is no external reference
    kXrefStatusResolved = 1,     ///< its drawing is loaded and lent to the block
    kXrefStatusUnloaded = 2,     ///< unloaded on request
    kXrefStatusUnreferenced = 3, ///< not loaded, and no reference places the block
    kXrefStatusNotFound = 4,     ///< the last search for its file failed
    kXrefStatusUnresolved = 5,   ///< not loaded, though references place the block
};

} // namespace KoDb

/// One drawing of the reference tree: the host drawing (the root) or one external reference block of it. The
/// node's data is the drawing's database, null while the reference is not loaded.
class KODB_API KoDbXrefGraphNode : public KoDbGraphNode
{
public:
    /// How a resolved reference changed since it was loaded: the flags of its block, highest first.
    enum ChangeState : std::int32_t {
        kUnchanged = 1,
        kFoundElsewhere = 2,
        kFileChanged = 3,
        kReloadPending = 4,
    };

    KoDbXrefGraphNode(const char16_t* name, KoDbObjectId blockId, KoDbDatabase* database, KoDb::XrefStatus status);
    ~KoDbXrefGraphNode() override;

    /// The block's name; for the root the host drawing's file name. Never null.
    const char16_t* name() const;
    void setName(const char16_t* name);
    KoDbObjectId blockId() const { return mBlockId; }
    void setBlockId(KoDbObjectId id) { mBlockId = id; }
    KoDbDatabase* database() const { return static_cast<KoDbDatabase*>(data()); }
    void setDatabase(KoDbDatabase* database) { setData(database); }
    KoDb::XrefStatus xrefStatus() const { return mStatus; }
    void setXrefStatus(KoDb::XrefStatus status) { mStatus = status; }
    /// 0 for a node that is not resolved, else a ChangeState.
    std::int32_t changeState() const { return mChangeState; }
    void setChangeState(std::int32_t state) { mChangeState = state; }
    /// The status with which the last read of the reference's drawing ended: eOk, the open's failure, or
    /// eZsfNeedsRecovery. eInvalidOpenState when the block does not open.
    Tarn::ErrorStatus xrefReadSubstatus() const;

private:
    std::unique_ptr<char16_t[]> mName;
    KoDbObjectId mBlockId;
    KoDb::XrefStatus mStatus;
    std::int32_t mChangeState = 0;
};

/// The reference tree of a drawing at one moment: the root is the host drawing, every other node an external
/// reference block of it, with an edge from a drawing to each reference it places directly. Built by
/// getXrefGraphForDb and owned by whoever built it; it does not follow later changes.
class KODB_API KoDbXrefGraph : public KoDbGraph
{
public:
    explicit KoDbXrefGraph(KoDbXrefGraphNode* root = nullptr);
    ~KoDbXrefGraph() override;

    KoDbXrefGraphNode* xrefNode(int index) const { return static_cast<KoDbXrefGraphNode*>(node(index)); }
    /// The node of the drawing itself; null for a graph without nodes.
    KoDbXrefGraphNode* firstNode() const { return static_cast<KoDbXrefGraphNode*>(rootNode()); }
    /// The first node of exactly that name (case counts), of that block, or of that database; null when none.
    KoDbXrefGraphNode* xrefNode(const char16_t* name) const;
    KoDbXrefGraphNode* xrefNode(KoDbObjectId blockId) const;
    KoDbXrefGraphNode* xrefNode(const KoDbDatabase* database) const;

    /// Marks every node that is neither resolved nor unreferenced, and all that lies below it, as in an
    /// unresolved tree; answers whether any node was marked.
    bool markUnresolvedTrees();
    /// The cycle search of the base; cycles that the host drawing cannot reach are forgotten and answer false.
    bool findCycles(KoDbGraphNode* start = nullptr) override;
};

/// The node of a block, added with no name, no database and the resolved status when the graph lacks it.
KODB_API KoDbXrefGraphNode* findOrAddXrefNode(KoDbObjectId blockId, KoDbXrefGraph& graph);

/// Builds the reference graph of a drawing: the root, a node for every external reference block, and an edge from
/// each drawing that places a reference to the reference. With includeGhosts a reference that is not loaded gets
/// edges to the references its drawing placed when it was last loaded. eNoDatabase for a null database; on any
/// failure the graph is left empty.
KODB_API Tarn::ErrorStatus getXrefGraphForDb(KoDbDatabase* database, KoDbXrefGraph& graph, bool includeGhosts = false,
                                             bool skipHostHook = false);
/// The same under the name hosts know it by.
KODB_API Tarn::ErrorStatus kodbGetHostZsfXrefGraph(KoDbDatabase* database, KoDbXrefGraph& graph, bool includeGhosts,
                                                   bool skipHostHook = false);

/// The drawing that places a loaded reference's drawing: the host for one attached to it directly, else the drawing
/// of the first reference that nests it. False for null arguments or a database the host's graph does not hold.
/// The host defaults to the host application's working database.
KODB_API bool getImmediateParentDB(KoDbDatabase* database, KoDbDatabase** parent, KoDbDatabase* host = nullptr,
                                   bool includeGhosts = false);

/// Breaks every cycle of references that the host drawing reaches: each edge that closes one is removed from the
/// graph and, unless graphOnly, from the drawings (the host forgets its references to that block, or the
/// referencing drawing's reference is redirected to an empty block). With report the broken edges are told
/// through the host's messages.
KODB_API Tarn::ErrorStatus kodbXrefBreakCycles(KoDbDatabase* database, KoDbXrefGraph& graph, bool report,
                                               bool reportEdges, bool graphOnly);

#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockTableRecord;
class KoDbEvalContext;
class KoDbEvalExpr;
class KoDbEvalIdMap;

/// How an edge is reported to callers: its two node ids, its flags and how many times it was added.
class KODB_API KoDbEvalEdgeInfo
{
public:
    static constexpr std::uint32_t kInvertible = 0x04;
    static constexpr std::uint32_t kSuppressed = 0x10;

    KoDbEvalEdgeInfo() = default;
    KoDbEvalEdgeInfo(std::uint32_t from, std::uint32_t to, std::uint32_t flags, std::uint32_t refCount)
        : mFrom(from), mTo(to), mFlags(flags), mRefCount(refCount)
    {}

    std::uint32_t from() const { return mFrom; }
    std::uint32_t to() const { return mTo; }
    std::uint32_t flags() const { return mFlags; }
    std::uint32_t refCount() const { return mRefCount; }
    bool isSuppressed() const { return (mFlags & kSuppressed) != 0; }
    bool isInvertible() const { return (mFlags & kInvertible) != 0; }
    bool operator==(const KoDbEvalEdgeInfo& other) const = default;

private:
    std::uint32_t mFrom = 0;
    std::uint32_t mTo = 0;
    std::uint32_t mFlags = 0;
    std::uint32_t mRefCount = 0;
};

/// A directed graph of evaluation expressions: an edge says that its to node consumes the result of its from
/// node. A graph in a database owns its expressions by id; a graph outside one holds them by pointer and deletes
/// them with itself. Node ids start at 1 and are never reused while a node holds them. Editing needs the graph
/// open for write; expressions are opened and closed by the graph as it tells them of changes.
class KODB_API KoDbEvalGraph : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbEvalGraph);

public:
    KoDbEvalGraph();
    ~KoDbEvalGraph() override;

    /// Adds an expression that is in no graph and has no owner: eNullObjectPointer, eNotOpenForWrite,
    /// eWrongDatabase (another database), eInvalidOwnerObject or eGraphNodeAlreadyExists. An expression outside
    /// the graph's database is added to it; the graph becomes its owner.
    virtual Tarn::ErrorStatus addNode(KoDbEvalExpr* expression, std::uint32_t& nodeId);
    /// Unlinks the node's edges, tells the neighbours and flags the node erased; its expression leaves the graph
    /// with node id 0 but is not deleted. eNullObjectPointer for a node the graph does not have.
    virtual Tarn::ErrorStatus removeNode(KoDbEvalExpr* expression);
    virtual Tarn::ErrorStatus removeNode(std::uint32_t nodeId);
    /// Empties the array and fills it with the ids of the live nodes, in node order. eOutOfMemory when it cannot
    /// grow, the list then being short.
    virtual Tarn::ErrorStatus getAllNodes(KoArray<std::uint32_t>& nodeIds) const;
    /// Opens a node's expression (erased objects included); one held by pointer is handed out as it is.
    /// eNullObjectPointer, eKeyNotFound for an unknown id, or the open's status.
    virtual Tarn::ErrorStatus getNode(std::uint32_t nodeId, KoDb::OpenMode mode, KoDbObject*& object) const;
    /// Adds an edge, or for an invertible one the pair from → to and to → from. An edge already there is counted
    /// up (and left as it is when its invertibility differs): eGraphEdgeAlreadyExists. eNullObjectPointer for a
    /// missing node.
    virtual Tarn::ErrorStatus addEdge(std::uint32_t fromId, std::uint32_t toId, bool invertible);
    Tarn::ErrorStatus addEdge(std::uint32_t fromId, std::uint32_t toId);
    /// Counts the edge (and its inverse) down; at 0 it is unlinked. eGraphNodeNotFound or eGraphEdgeNotFound.
    virtual Tarn::ErrorStatus removeEdge(std::uint32_t fromId, std::uint32_t toId);
    /// Append one new edge description per edge of the node, suppressed ones included; the caller deletes them.
    /// eNullObjectPointer for an unknown node; eOutOfMemory, appending none, when the array cannot grow.
    virtual Tarn::ErrorStatus getIncomingEdges(std::uint32_t nodeId, KoArray<KoDbEvalEdgeInfo*>& edges) const;
    virtual Tarn::ErrorStatus getOutgoingEdges(std::uint32_t nodeId, KoArray<KoDbEvalEdgeInfo*>& edges) const;
    /// eNullObjectPointer when there is no such edge.
    virtual Tarn::ErrorStatus getEdgeInfo(std::uint32_t fromId, std::uint32_t toId, KoDbEvalEdgeInfo& info) const;
    /// Moves every node and edge of another graph (open for write, of the same database) into this one under
    /// new node ids; `idMap` receives the renumbering, owned by the caller. eNullObjectPointer, eSelfReference,
    /// eWrongDatabase, eNotOpenForWrite, eWrongObjectType (a node whose expression cannot be opened).
    virtual Tarn::ErrorStatus addGraph(KoDbEvalGraph* other, KoDbEvalIdMap*& idMap);
    /// Activates the listed nodes first when a list is given, then evaluates the active nodes in dependency
    /// order, those on cycles last. The first failure ends the walk and is the result; every node then hears
    /// graphEvalAbort, else graphEvalEnd.
    virtual Tarn::ErrorStatus evaluate(const KoDbEvalContext* context, const KoArray<std::uint32_t>* nodeIds);
    Tarn::ErrorStatus evaluate(const KoDbEvalContext* context);
    Tarn::ErrorStatus evaluate();
    /// Activates the listed nodes and everything downstream of them; the flow through an invertible pair goes
    /// one way only. `activated` receives the active ids; `cyclic` the active ids left on or behind a cycle, with
    /// eGraphCyclesFound when there are any.
    virtual Tarn::ErrorStatus activate(const KoArray<std::uint32_t>& nodeIds, KoArray<std::uint32_t>* activated,
                                       KoArray<std::uint32_t>* cyclic);
    Tarn::ErrorStatus activate(const KoArray<std::uint32_t>& nodeIds, KoArray<std::uint32_t>* activated);
    Tarn::ErrorStatus activate(const KoArray<std::uint32_t>& nodeIds);
    /// eGraphNodeNotFound for an unknown node.
    virtual Tarn::ErrorStatus getIsActive(std::uint32_t nodeId, bool& active) const;
    /// The same number of nodes, and each graph a subgraph of the other.
    virtual bool equals(const KoDbEvalGraph* other) const;
    /// Every node has a node of the same id in the other graph with an equal expression and the same edges.
    virtual bool isSubgraphOf(const KoDbEvalGraph* other) const;
    /// Adds a graph that is in no database, and its expressions, to a database; the nodes then hold ids.
    /// eWrongDatabase when it is in one already, eNoDatabase for a null database.
    virtual Tarn::ErrorStatus postInDatabase(KoDbObjectId& graphId, KoDbDatabase* database);

    /// A graph under a key of the named-objects dictionary.
    static Tarn::ErrorStatus createGraph(KoDbDatabase* database, const char16_t* key);
    static Tarn::ErrorStatus getGraph(KoDbDatabase* database, const char16_t* key, KoDbEvalGraph*& graph,
                                      KoDb::OpenMode mode);
    static bool hasGraph(KoDbDatabase* database, const char16_t* key);
    static Tarn::ErrorStatus removeGraph(KoDbDatabase* database, const char16_t* key);
    /// A graph under a key of an object's extension dictionary.
    static Tarn::ErrorStatus createGraph(KoDbObject* object, const char16_t* key);
    static Tarn::ErrorStatus replaceGraph(KoDbObject* object, const char16_t* key, KoDbObjectId graphId);
    static Tarn::ErrorStatus getGraph(const KoDbObject* object, const char16_t* key, KoDbEvalGraph*& graph,
                                      KoDb::OpenMode mode);
    static bool hasGraph(const KoDbObject* object, const char16_t* key);
    static Tarn::ErrorStatus removeGraph(KoDbObject* object, const char16_t* key);

    /// Both formats compact the graph first: removed nodes and edges are dropped and the rest renumbered.
    /// A damaged record (an index outside the records, a duplicate node id) leaves the graph empty and fails.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Replaces this graph by a copy of another's nodes and edges, each expression cloned. eWrongObjectType.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// The object's audit, then the graph's ids, indexes, id map and edge lists.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    /// The last node id handed out and the highest in use.
    std::uint32_t lastNodeId() const;
    std::uint32_t maxNodeId() const;
};

/// The key of the graph of a dynamic block definition in its block's extension dictionary.
inline constexpr const char16_t* kodbEnhancedBlockKey = u"TARN_ENHANCEDBLOCK";

/// Told by createGraph and replaceGraph (with true) and removeGraph (with false) after the graph of an object
/// changed: a block table record that carries the identity of a dynamic block gets a new one, or loses it with
/// its graph, upgraded for the change when it is open for read. Defined with the dynamic blocks.
KODB_API Tarn::ErrorStatus kodbiGraphPresenceChanged(KoDbObject* object, bool hasGraph);
/// Removes a node from a graph open for write and erases its expression when that lies in a database; one outside
/// a database is left as it is. Stops at the first failure (an unknown node leaves the graph as it was).
KODB_API Tarn::ErrorStatus kodbDetachAndEraseObject(KoDbEvalGraph* graph, std::uint32_t nodeId);
/// Takes a node out of a chain and joins its predecessor to its successor (see the graph's documentation of
/// node chains). Both outputs are 0 first. eInvalidInput for a node with several outgoing edges.
KODB_API Tarn::ErrorStatus kodbCollapseGraphNode(KoDbEvalGraph* graph, std::uint32_t nodeId,
                                                 std::uint32_t& predecessorId, std::uint32_t& successorId);
/// Whether two block definitions are the same dynamic block: false when both carry a dynamic block identifier
/// and they differ; otherwise whether both have a graph under kodbEnhancedBlockKey and the graphs are equal.
KODB_API bool kodbEqualBlockDefinitions(const KoDbBlockTableRecord* first, const KoDbBlockTableRecord* second);

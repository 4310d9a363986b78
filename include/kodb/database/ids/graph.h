#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

class KoDbGraph;

/// A node of a directed graph: the caller's data pointer, mark bits and its edges. Parallel edges are allowed.
/// The graph that a node is added to owns it; deleting a node disconnects it from every other node.
class KODB_API KoDbGraphNode
{
public:
    enum Marks : std::uint8_t {
        kMarkVisited = 0x01,
        kMarkReferenced = 0x02,
        kMarkSelected = 0x04,
        kMarkInList = 0x08,
        kMarkFirstLevel = 0x10, // kept by the graph: the root refers to the node
        kMarkUnresolvedTree = 0x20,
    };

    explicit KoDbGraphNode(void* data = nullptr) : mData(data) {}
    virtual ~KoDbGraphNode();
    KoDbGraphNode(const KoDbGraphNode&) = delete;
    KoDbGraphNode& operator=(const KoDbGraphNode&) = delete;

    void* data() const { return mData; }
    void setData(void* data) { mData = data; }
    KoDbGraph* owner() const { return mOwner; }

    int numOut() const { return mOut.length(); }
    int numIn() const { return mIn.length(); }
    KoDbGraphNode* out(int index) const { return mOut[index]; }
    KoDbGraphNode* in(int index) const { return mIn[index]; }
    void setEdgeGrowthRate(int outGrowth, int inGrowth);

    /// An edge from this node to `to`: eNullObjectPointer, eOwnerNotSet, eInvalidOwnerObject.
    Tarn::ErrorStatus addRefTo(KoDbGraphNode* to);
    /// Removes the first such edge: eNullObjectPointer, eOwnerNotSet, eKeyNotFound, eInvalidIndex.
    Tarn::ErrorStatus removeRefTo(KoDbGraphNode* to);
    /// Removes every edge of the node, incoming first; answers the first failure.
    Tarn::ErrorStatus disconnectAll();

    std::uint8_t marks() const { return mMarks; }
    /// Whether any of the bits is set.
    bool isMarkedAs(std::uint8_t bits) const { return (mMarks & bits) != 0; }
    /// eInvalidInput for kMarkFirstLevel and the bits above 0x20, which only the graph may change.
    Tarn::ErrorStatus markAs(std::uint8_t bits);
    Tarn::ErrorStatus clear(std::uint8_t bits);
    /// Marks this node and, depth first, every node reachable from it that carries none of the bits, appending
    /// each to list when one is given.
    Tarn::ErrorStatus markTree(std::uint8_t bits, KoArray<KoDbGraphNode*>* list = nullptr);

    /// The edges among the nodes that the last cycle search left; null when there are none.
    const KoArray<KoDbGraphNode*>* cycleOut() const { return mCycleOut.get(); }
    const KoArray<KoDbGraphNode*>* cycleIn() const { return mCycleIn.get(); }
    bool isCycleNode() const { return mCycleOut || mCycleIn; }

private:
    friend class KoDbGraph;
    Tarn::ErrorStatus dropCycleEdgeTo(KoDbGraphNode* to);
    Tarn::ErrorStatus dropAllCycleEdges();
    void dirty();

    KoArray<KoDbGraphNode*> mOut{0, 4};
    KoArray<KoDbGraphNode*> mIn{0, 2};
    void* mData;
    std::uint8_t mMarks = 0;
    KoDbGraph* mOwner = nullptr;
    std::unique_ptr<KoArray<KoDbGraphNode*>> mCycleOut;
    std::unique_ptr<KoArray<KoDbGraphNode*>> mCycleIn;
};

/// A directed graph that owns its nodes; the first node added is its root. It finds the nodes that lie on a
/// cycle or lead into one. No locks: a graph belongs to the thread that built it.
class KODB_API KoDbGraph
{
public:
    explicit KoDbGraph(KoDbGraphNode* root = nullptr);
    virtual ~KoDbGraph();
    KoDbGraph(const KoDbGraph&) = delete;
    KoDbGraph& operator=(const KoDbGraph&) = delete;

    int numNodes() const { return mNodes.length(); }
    KoDbGraphNode* node(int index) const { return mNodes[index]; }
    KoDbGraphNode* rootNode() const { return mNodes.isEmpty() ? nullptr : mNodes[0]; }
    bool isEmpty() const { return mNodes.isEmpty(); }
    void setNodeGrowthRate(int growth) { mNodes.setGrowLength(growth); }

    /// eNullObjectPointer, eInvalidOwnerObject for a node of a graph already.
    Tarn::ErrorStatus addNode(KoDbGraphNode* node);
    Tarn::ErrorStatus addEdge(KoDbGraphNode* from, KoDbGraphNode* to);
    /// Removes and deletes a node: eNullObjectPointer, eInvalidOwnerObject, eKeyNotFound.
    virtual Tarn::ErrorStatus delNode(KoDbGraphNode* node);
    /// Deletes every node.
    void reset();
    void clearAll(std::uint8_t bits);

    /// Extends list by every node reachable from its nodes, each once (marking them kMarkInList).
    void getOutgoing(KoArray<KoDbGraphNode*>& list);

    /// The cycle search; with a start node it continues the peeling of an earlier full search from it. Answers
    /// whether cycles exist; an unchanged graph answers the previous result without searching.
    virtual bool findCycles(KoDbGraphNode* start = nullptr);
    /// Removes an edge that closes a cycle and searches again from its source.
    Tarn::ErrorStatus breakCycleEdge(KoDbGraphNode* from, KoDbGraphNode* to);
    /// The nodes that the last search left: on a cycle or leading into one. Null when none.
    const KoArray<KoDbGraphNode*>* cycleList() const { return mCycleList.get(); }

protected:
    Tarn::ErrorStatus clearAllCycles();

private:
    friend class KoDbGraphNode;

    KoArray<KoDbGraphNode*> mNodes{0, 8};
    std::unique_ptr<KoArray<KoDbGraphNode*>> mCycleList;
    bool mDirty = false;
};

/// A stack of nodes for walks.
class KODB_API KoDbGraphStack
{
public:
    KoDbGraphStack(int initPhysicalLength = 0, int growLength = 8) : mNodes(initPhysicalLength, growLength) {}
    Tarn::ErrorStatus push(KoDbGraphNode* node);
    /// The last node pushed, or null when empty.
    KoDbGraphNode* pop();
    bool isEmpty() const { return mNodes.isEmpty(); }

private:
    KoArray<KoDbGraphNode*> mNodes;
};

/// A node that carries an object id.
class KODB_API KoDbObjectIdGraphNode : public KoDbGraphNode
{
public:
    explicit KoDbObjectIdGraphNode(KoDbObjectId id) : mId(id) {}
    KoDbObjectId id() const { return mId; }

private:
    KoDbObjectId mId;
};

/// A graph of object ids whose nodes can be found by id: the reference graph of purge.
class KODB_API KoDbObjectIdGraph : public KoDbGraph
{
public:
    KoDbObjectIdGraph();
    ~KoDbObjectIdGraph() override;

    /// Adds the node and indexes it by its id; eDuplicateKey for an id already present.
    Tarn::ErrorStatus addNode(KoDbObjectIdGraphNode* node);
    /// The node of an id, or null.
    KoDbObjectIdGraphNode* findNode(KoDbObjectId id) const;
    Tarn::ErrorStatus delNode(KoDbGraphNode* node) override;

private:
    struct Index;
    std::unique_ptr<Index> mIndex;
};

/// The largest member of a sparse set of 32-bit numbers kept as four levels of 256 (level 1 by bits 24-31, level
/// 2 by 16-23, level 3 by 8-15, leaves of 256 bits by 0-7). False for a null or empty table.
KODB_API bool kodbHighestSetBit(void* const* table, std::uint32_t& number);

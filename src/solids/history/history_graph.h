#pragma once

// Opening a history's graph and its nodes for a while: objects in a database are closed again when done, those
// held by pointer are left as they are.

#include <kodb/database/objects/object.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "solids/history/history_imp.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace kodb::history {

/// The graph of a history, open in a mode while this lives.
class GraphAccess
{
public:
    GraphAccess(const KoDbImpShHistory& history, KoDb::OpenMode mode, bool openErased = false);
    ~GraphAccess();
    GraphAccess(const GraphAccess&) = delete;
    GraphAccess& operator=(const GraphAccess&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    KoDbEvalGraph* get() const { return mGraph; }
    KoDbEvalGraph* operator->() const { return mGraph; }
    KoDbEvalGraph& operator*() const { return *mGraph; }

private:
    KoDbEvalGraph* mGraph = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectPointer;
};

/// A node of a graph open in a mode while this lives; get() is null (with eOk) for a node of another class.
template <typename Node>
class NodeAccess
{
public:
    NodeAccess(const KoDbEvalGraph& graph, std::uint32_t nodeId, KoDb::OpenMode mode)
    {
        KoDbObject* object = nullptr;
        mStatus = graph.getNode(nodeId, mode, object);
        if (mStatus != Tarn::eOk)
            return;
        mOpened = object;
        mNode = Node::cast(object);
        if (!mNode && std::is_same_v<Node, KoDbShHistoryNode>)
            mStatus = Tarn::eWrongObjectType;
    }
    ~NodeAccess() { closeIfResident(mOpened); }
    NodeAccess(const NodeAccess&) = delete;
    NodeAccess& operator=(const NodeAccess&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    Node* get() const { return mNode; }
    Node* operator->() const { return mNode; }
    KoDbObject* object() const { return mOpened; }
    /// Upgrades a node in a database from read to write.
    Tarn::ErrorStatus upgrade() const
    {
        return mOpened && !mOpened->objectId().isNull() && !mOpened->isWriteEnabled() ? mOpened->upgradeOpen()
                                                                                      : Tarn::eOk;
    }

private:
    KoDbObject* mOpened = nullptr;
    Node* mNode = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eNullObjectPointer;
};

/// Every node of a history, listed with its graph open for read before a walk changes any of them, so that a list
/// that cannot be had changes nothing: status() is the graph's or the listing's failure. A history without nodes
/// (or, for a walk that needs one, without a sink) opens nothing and lists none, with eOk.
class EveryNode
{
public:
    EveryNode(const KoDbImpShHistory& history, bool needsSink, bool openErased = false);
    EveryNode(const EveryNode&) = delete;
    EveryNode& operator=(const EveryNode&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    /// The graph, null when there is nothing to walk.
    KoDbEvalGraph* graph() const { return mGraph ? mGraph->get() : nullptr; }
    const KoArray<std::uint32_t>& ids() const { return mIds; }

private:
    std::optional<GraphAccess> mGraph;
    KoArray<std::uint32_t> mIds;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

/// Whether the calling thread is moving the nodes of a history back after a move of them that failed: a primitive
/// then keeps the sub-entity map its move built, which serves its body wherever the body lies, so that moving back
/// takes no memory for a map.
bool movingNodesBack();

/// The walks of the history over nodes listed before: each node moved, coloured or given the material.
Tarn::ErrorStatus transformNodes(KoDbShHistory& history, const EveryNode& nodes, const KoGeMatrix3d& transform);
Tarn::ErrorStatus colorNodes(const EveryNode& nodes, const KoCmColor& color);
Tarn::ErrorStatus materialNodes(const EveryNode& nodes, KoDbObjectId materialId);

/// Takes a node out of the graph: erased when it is in a database, deleted when the graph held it by pointer.
Tarn::ErrorStatus removeAndEraseGraphNode(KoDbEvalGraph& graph, std::uint32_t nodeId);
// The graph services of the edits, on a graph open for write.

// Each edit lists the edges it needs before it changes the graph: a list that cannot be had (eOutOfMemory) is the
// answer, with the graph as it was.

/// Appends the nodes whose edges leave a node; the listing's failure appends none and is the answer.
Tarn::ErrorStatus outgoingNodes(const KoDbEvalGraph& graph, std::uint32_t nodeId, std::vector<std::uint32_t>& to);
/// Takes out a source node: eOk doing nothing for a node with operands; to is the node that consumed it.
Tarn::ErrorStatus removeLeafNode(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t& to);
/// Takes out a node of one operand and at most one consumer, joining the two: eInvalidInput otherwise.
Tarn::ErrorStatus removeNodeSpliced(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t& from, std::uint32_t& to);
/// Puts a new node in the place of a source node with one consumer; nothing for any other node. The replacement is
/// the graph's or deleted, whatever the answer.
Tarn::ErrorStatus replaceLeafNode(KoDbEvalGraph& graph, std::uint32_t nodeId, KoDbShHistoryNode* replacement,
                                  std::uint32_t& newId);

/// The same in a history's graph, opened for write here: eInvalidInput without a graph. The replacement is the
/// graph's or deleted, whatever the answer.
Tarn::ErrorStatus replaceLeafNodeInHistory(KoDbImpShHistory& history, std::uint32_t nodeId,
                                           KoDbShHistoryNode* replacement, std::uint32_t& newId);

/// The last sub-entity colour or material node of the run that follows a node, each the one consumer of the one
/// before; the node itself when none follows. listed is the failure of an edge list that could not be had, which
/// ends the run short.
std::uint32_t lastSubentDisplayNodeAfter(const KoDbEvalGraph& graph, std::uint32_t nodeId, Tarn::ErrorStatus& listed);
/// Puts a new node between a node (or, with afterDisplayNodes, the display nodes that follow it) and its one
/// consumer, which takes the new node as its operand in its place; after is the node the new one follows, which the
/// caller connects to it. eInvalidInput unless that node has exactly one consumer; a failure or a throw leaves the
/// consumer joined to its old operand.
Tarn::ErrorStatus insertNodeAfter(KoDbEvalGraph& graph, bool afterDisplayNodes, std::uint32_t setNodeId,
                                  std::uint32_t newNodeId, std::uint32_t& after);
/// Takes a node of one operand and at most one consumer out of its chain, joining the two, and keeps it in the
/// graph without edges, so that reattachNode can put it back: from is its operand, to its consumer (0 for none).
/// eInvalidInput for another node; any failure leaves the graph as it was.
Tarn::ErrorStatus detachNodeSpliced(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t& from, std::uint32_t& to);
/// Puts a node that detachNodeSpliced took out back between from and to (its consumer again, unless 0); a failure
/// for want of memory leaves it out.
Tarn::ErrorStatus reattachNode(KoDbEvalGraph& graph, std::uint32_t nodeId, std::uint32_t from, std::uint32_t to);
/// Whether a node has no incoming edges; false with the listing's failure when they cannot be read.
Tarn::ErrorStatus isLeaf(const KoDbEvalGraph& graph, std::uint32_t nodeId, bool& leaf);
/// Appends the nodes whose edges come into a node; the listing's failure appends none and is the answer.
Tarn::ErrorStatus incomingNodes(const KoDbEvalGraph& graph, std::uint32_t nodeId, std::vector<std::uint32_t>& from);

} // namespace kodb::history

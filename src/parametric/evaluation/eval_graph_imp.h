#pragma once

// The state of an evaluation graph, shared by the files of its topics.

#include <kodb/parametric/evaluation/eval_expr.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/objects/object_imp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kodb::evaluation {

// Node and edge flags.
inline constexpr std::uint32_t kErased = 0x01;
inline constexpr std::uint32_t kActive = 0x02;
inline constexpr std::uint32_t kInvertible = 0x04;
inline constexpr std::uint32_t kMarked = 0x08;
inline constexpr std::uint32_t kSuppressed = 0x10;
inline constexpr std::uint32_t kHeldById = 0x20;
inline constexpr std::uint32_t kTraversed = 0x40;
inline constexpr std::uint32_t kNotFollowed = 0x80;
/// The bits that live for one activation or evaluation and never reach a file.
inline constexpr std::uint32_t kTransient = 0x5B;
/// The bits that the flag reset clears.
inline constexpr std::uint32_t kResetMask = 0x5A;
/// A link that is not there, wherever an index is stored.
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;

struct EvalEdge;

struct EvalNode
{
    std::uint32_t index = 0;
    std::uint32_t id = 0;
    KoDbObjectId objectId;           // the expression, when the node holds it by id
    KoDbEvalExpr* pointer = nullptr; // the expression, when the graph is in no database
    EvalEdge* firstIn = nullptr;
    EvalEdge* lastIn = nullptr;
    EvalEdge* firstOut = nullptr;
    EvalEdge* lastOut = nullptr;
    std::uint32_t flags = 0;

    bool erased() const { return (flags & kErased) != 0; }
    bool active() const { return (flags & kActive) != 0; }
    bool hasExpression() const { return pointer != nullptr || !objectId.isNull(); }
};

struct EvalEdge
{
    std::uint32_t index = 0;
    std::uint32_t flags = 0;
    std::uint32_t refCount = 1;
    EvalNode* to = nullptr;
    EvalNode* from = nullptr;
    EvalEdge* prevIn = nullptr;
    EvalEdge* nextIn = nullptr;
    EvalEdge* prevOut = nullptr;
    EvalEdge* nextOut = nullptr;
    EvalEdge* partner = nullptr;

    bool erased() const { return (flags & kErased) != 0; }
};

/// An expression opened by the graph for the time of a scope; one held by pointer is handed out unopened.
class OpenedNode
{
public:
    OpenedNode() = default;
    OpenedNode(const OpenedNode&) = delete;
    OpenedNode& operator=(const OpenedNode&) = delete;
    ~OpenedNode() { close(); }

    Tarn::ErrorStatus open(const EvalNode& node, KoDb::OpenMode mode);
    void close();
    KoDbEvalExpr* get() const { return mExpr; }
    KoDbEvalExpr* operator->() const { return mExpr; }

private:
    KoDbEvalExpr* mExpr = nullptr;
    KoDbObject* mObject = nullptr;
    bool mOpened = false;
};

/// The result of the topological order: the nodes in order and the active nodes that could not be ordered.
struct EvalOrder
{
    std::vector<EvalNode*> ordered;
    std::vector<EvalNode*> unordered;
};

} // namespace kodb::evaluation

class KoDbImpEvalGraph : public KoDbImpObject
{
public:
    using EvalNode = kodb::evaluation::EvalNode;
    using EvalEdge = kodb::evaluation::EvalEdge;

    explicit KoDbImpEvalGraph(KoDbEvalGraph* owner) : KoDbImpObject(owner) {}
    ~KoDbImpEvalGraph() override;

    KoDbEvalGraph* graph() const { return static_cast<KoDbEvalGraph*>(publicObject()); }

    // The core: records, lists, lookup, the order and the flags.
    EvalNode* findNode(std::uint32_t id) const;
    EvalEdge* findEdge(const EvalNode* from, const EvalNode* to) const;
    Tarn::ErrorStatus registerNode(std::unique_ptr<EvalNode> node);
    std::uint32_t nextNodeId();
    void linkEdge(EvalEdge* edge);
    void releaseEdge(EvalEdge* edge);
    void releaseCompletely(EvalEdge* edge);
    void clearNodeEdges(EvalNode* node);
    void resetFlags();
    static std::uint32_t pendingInputs(const EvalNode* node);
    kodb::evaluation::EvalOrder topologicalOrder();
    void compact();
    /// Deletes expressions held by pointer and every record.
    void clear();

    std::vector<std::unique_ptr<EvalNode>> nodes;
    std::vector<std::unique_ptr<EvalEdge>> edges;
    std::map<std::uint32_t, EvalNode*> nodeMap;
    std::uint32_t lastNodeId = 0;
    std::uint32_t maxNodeId = 0;
};

namespace kodb::evaluation {

inline KoDbImpEvalGraph* impOf(const KoDbEvalGraph* graph)
{
    return static_cast<KoDbImpEvalGraph*>(graph->imp());
}

/// Links the records read with indexes in place of pointers. False, leaving the links unset, when an index lies
/// outside the records; `nodeLinks` holds four per node, `edgeLinks` seven per edge (from, to and five links).
bool linkRecords(KoDbImpEvalGraph& graph, const std::vector<std::uint32_t>& nodeLinks,
                 const std::vector<std::uint32_t>& edgeLinks);

} // namespace kodb::evaluation

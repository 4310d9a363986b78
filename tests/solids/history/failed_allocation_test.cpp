// The history's walks over every node when the list of its nodes cannot grow: the walk answers the failure and
// leaves every node as it was, or answers eOk with every node changed.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/sweep_options.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_node.h>
#include <kodb/solids/history/history_subents.h>
#include <kodb/solids/history/operation_nodes.h>
#include <kodb/solids/history/primitive_nodes.h>
#include <kodb/solids/history/swept_nodes.h>
#include <kodb/solids/modeler/modeler_interface.h>

#include "database/filers/binary/memory_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/modeler/pers_subent_manager_imp.h"
#include "solids/modeler/pers_subent_naming.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;
using kodb::history::GraphAccess;
using kodb::history::NodeAccess;

class HistoryFailedAllocation : public SolidTest
{};

// A box joined with four cylinders, recorded: nine nodes, one more than the node list holds before it grows again.
KoDbObjectId buildNineNodes(KoDbDatabase& drawing)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    EXPECT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    EXPECT_EQ(solid->createBox(4, 4, 2), Tarn::eOk);
    for (int i = 0; i < 4; ++i) {
        const KoDbObjectId toolId = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> tool(toolId, KoDb::kForWrite);
        EXPECT_EQ(tool->setRecordHistory(true), Tarn::eOk);
        EXPECT_EQ(tool->createFrustum(3, 0.5, 0.5, 0.5), Tarn::eOk);
        EXPECT_EQ(tool->transformBy(KoGeMatrix3d::translation(KoGeVector3d(i - 1.5, 2.0, 0))), Tarn::eOk);
        EXPECT_EQ(solid->booleanOper(KoDb::kBoolUnite, tool.object()), Tarn::eOk);
        EXPECT_EQ(tool->erase(), Tarn::eOk);
    }
    return id;
}

// A box with a round hole through it, recorded: the box and the frustum taken out of it under a subtraction.
KoDbObjectId buildBoxWithAHole(KoDbDatabase& drawing)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    EXPECT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    EXPECT_EQ(solid->createBox(4, 4, 2), Tarn::eOk);
    const KoDbObjectId holeId = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> hole(holeId, KoDb::kForWrite);
    EXPECT_EQ(hole->setRecordHistory(true), Tarn::eOk);
    EXPECT_EQ(hole->createFrustum(4, 0.5, 0.5, 0.5), Tarn::eOk);
    EXPECT_EQ(solid->booleanOper(KoDb::kBoolSubtract, hole.object()), Tarn::eOk);
    EXPECT_EQ(hole->erase(), Tarn::eOk);
    return id;
}

// A solid made by one sweep of each kind, recorded: its one node keeps the entities it was made from.
KoDbObjectId buildSwept(KoDbDatabase& drawing, const std::function<Tarn::ErrorStatus(KoDb3dSolid&)>& make)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    EXPECT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    EXPECT_EQ(make(*solid), Tarn::eOk);
    return id;
}

// What a walk may change of a node: where its body lies, its colour and its material.
struct NodeState
{
    bool body = false;
    KoGePoint3d lowest;
    KoCmColor color;
    KoDbObjectId material;
    bool operator==(const NodeState& other) const
    {
        return body == other.body && lowest.isEqualTo(other.lowest) && color == other.color &&
               material == other.material;
    }
};

void PrintTo(const NodeState& node, std::ostream* out)
{
    *out << (node.body ? "body at (" : "no body (") << node.lowest.x << ", " << node.lowest.y << ", " << node.lowest.z
         << ")";
}

struct HistoryState
{
    std::uint32_t sink = 0;
    std::vector<NodeState> nodes;
};

HistoryState stateOf(KoDbShHistory& history)
{
    HistoryState state;
    state.sink = history.getSinkId();
    GraphAccess graph(*kodb::history::impOf(&history), KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return state;
    KoArray<std::uint32_t> ids;
    EXPECT_EQ(graph->getAllNodes(ids), Tarn::eOk);
    for (int i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShHistoryNode> node(*graph, ids[i], KoDb::kForRead);
        EXPECT_EQ(node.status(), Tarn::eOk);
        if (node.status() != Tarn::eOk)
            continue;
        // Nodes that the last evaluation did not reach carry no body.
        KoDbExtents extents;
        const bool body = node->getSubentPathGeomExtents(extents) == Tarn::eOk;
        state.nodes.push_back({body, body ? extents.minPoint() : KoGePoint3d(), node->color(), node->nodeMaterialId()});
    }
    return state;
}

// The state of a solid's history, read with the history opened for read and closed again.
HistoryState historyStateOf(KoDbImp3dSolid& imp)
{
    KoDbShHistory* history = nullptr;
    EXPECT_EQ(imp.openHistory(KoDb::kForRead, history, false), Tarn::eOk);
    HistoryState state = history ? stateOf(*history) : HistoryState{};
    if (history)
        imp.closeHistory(history);
    return state;
}

struct Walk
{
    const char* name;
    std::function<Tarn::ErrorStatus(KoDbShHistory&, KoDbObjectId)> run;
    // Whether a walk that answered eOk did its whole work.
    std::function<bool(const HistoryState& before, const HistoryState& after)> done;
};

// Whether every node changed, passing over those without a body when bodiesOnly.
bool everyNodeChanged(const HistoryState& before, const HistoryState& after, bool bodiesOnly)
{
    if (after.nodes.size() != before.nodes.size())
        return false;
    for (std::size_t i = 0; i < before.nodes.size(); ++i)
        if ((!bodiesOnly || before.nodes[i].body) && after.nodes[i] == before.nodes[i])
            return false;
    return true;
}

TEST_F(HistoryFailedAllocation, AWalkWhoseNodeListCannotGrowChangesNoNode)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    const std::vector<Walk> walks{
        {"transformBy",
         [](KoDbShHistory& history, KoDbObjectId) {
             return history.transformBy(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)));
         },
         [](const HistoryState& before, const HistoryState& after) { return everyNodeChanged(before, after, true); }},
        {"setColor", [&](KoDbShHistory& history, KoDbObjectId) { return history.setColor(red); },
         [](const HistoryState& before, const HistoryState& after) { return everyNodeChanged(before, after, false); }},
        {"setMaterial", [](KoDbShHistory& history, KoDbObjectId other) { return history.setMaterial(other); },
         [](const HistoryState& before, const HistoryState& after) { return everyNodeChanged(before, after, false); }},
        {"purgeGraph", [](KoDbShHistory& history, KoDbObjectId) { return history.purgeGraph(); },
         [](const HistoryState&, const HistoryState& after) { return after.sink == 0 && after.nodes.empty(); }},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        int failures = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            KoDbDatabase drawing;
            const KoDbObjectId id = buildNineNodes(drawing);
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid.status(), Tarn::eOk);
            KoDbShHistory* history = nullptr;
            ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForWrite, history, false),
                      Tarn::eOk);
            const HistoryState before = stateOf(*history);
            ASSERT_EQ(before.nodes.size(), 9u);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                ScopedNothrowAllocationFault fault(nth);
                status = walk.run(*history, id);
                fired = fault.failed();
            }
            const HistoryState after = stateOf(*history);
            if (status == Tarn::eOk) {
                EXPECT_TRUE(walk.done(before, after));
            } else {
                ++failures;
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(after.sink, before.sink);
                EXPECT_EQ(after.nodes, before.nodes);
            }
            EXPECT_EQ(history->close(), Tarn::eOk);
            if (!fired)
                break;
        }
        // The list grows twice for nine nodes, and each growth that fails is a failure of the walk.
        EXPECT_GE(failures, 2);
    }
}

struct Listing
{
    const char* name;
    // The list's status and what it gave; a list without a status answers eOk.
    std::function<Tarn::ErrorStatus(KoDbShHistory&, std::vector<std::int64_t>&)> run;
};

template <class T>
void give(const KoArray<T>& from, std::vector<std::int64_t>& to)
{
    for (int i = 0; i < from.length(); ++i)
        to.push_back(static_cast<std::int64_t>(from[i]));
}

// The lists a history gives of its nodes, its leaves and its primitives are whole, or empty with the failure; never
// a part given as all.
TEST_F(HistoryFailedAllocation, AListOfNodesThatCannotGrowIsWholeOrNone)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const std::vector<Listing> listings{
        {"node walk",
         [](KoDbShHistory& history, std::vector<std::int64_t>& out) {
             KoDbShNodeIterator nodes(&history, KoDb::kForRead);
             for (nodes.start(); !nodes.done(); nodes.step())
                 out.push_back(nodes.currentId());
             return nodes.status();
         }},
        {"leaf walk",
         [](KoDbShHistory& history, std::vector<std::int64_t>& out) {
             KoDbShNodeIterator nodes(&history, KoDb::kForRead, true);
             for (nodes.start(); !nodes.done(); nodes.step())
                 out.push_back(nodes.currentId());
             return nodes.status();
         }},
        {"leaves",
         [](KoDbShHistory& history, std::vector<std::int64_t>& out) {
             KoArray<std::uint32_t> leaves;
             const Tarn::ErrorStatus status = kodb::history::impOf(&history)->getLeafNodeIds(leaves);
             give(leaves, out);
             return status;
         }},
        {"leaves and first level",
         [](KoDbShHistory& history, std::vector<std::int64_t>& out) {
             KoArray<std::uint32_t> leaves;
             KoArray<std::uint32_t> firstLevel;
             const Tarn::ErrorStatus status = kodb::history::impOf(&history)->splitLeafNodes(leaves, firstLevel);
             give(leaves, out);
             give(firstLevel, out);
             return status;
         }},
        {"primitive indices",
         [](KoDbShHistory& history, std::vector<std::int64_t>& out) {
             KoArray<std::int64_t> indices;
             history.getAllPrimitiveIndices(indices);
             give(indices, out);
             return Tarn::eOk;
         }},
    };
    KoDbDatabase drawing;
    const KoDbObjectId id = buildNineNodes(drawing);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    ASSERT_EQ(solid.status(), Tarn::eOk);
    KoDbShHistory* history = nullptr;
    ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
    for (const Listing& listing : listings) {
        SCOPED_TRACE(listing.name);
        std::vector<std::int64_t> whole;
        ASSERT_EQ(listing.run(*history, whole), Tarn::eOk);
        ASSERT_GE(whole.size(), 5u);
        int failures = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            std::vector<std::int64_t> listed;
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                ScopedNothrowAllocationFault fault(nth);
                status = listing.run(*history, listed);
                fired = fault.failed();
            }
            if (status != Tarn::eOk) {
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
            if (status != Tarn::eOk || listed.empty()) {
                ++failures;
                EXPECT_TRUE(listed.empty());
            } else {
                EXPECT_EQ(listed, whole);
            }
            if (!fired)
                break;
        }
        EXPECT_GE(failures, 1);
    }
    EXPECT_EQ(history->close(), Tarn::eOk);
}

// A creation starts the history again: it answers eOk with its node alone, or fails with the old nodes or none;
// never the new node beside old ones that the purge could not list.
TEST_F(HistoryFailedAllocation, ACreationWhosePurgeCannotListTheNodesJoinsNoneOfThem)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int failures = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        KoDbDatabase drawing;
        const KoDbObjectId id = buildNineNodes(drawing);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForWrite, history, false), Tarn::eOk);
        const HistoryState before = stateOf(*history);
        BODY* body = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            ScopedNothrowAllocationFault fault(nth);
            status = history->createBox(1, 2, 3, body);
            fired = fault.failed();
        }
        kodb::history::deleteModelerBody(body);
        const HistoryState after = stateOf(*history);
        if (status == Tarn::eOk) {
            EXPECT_EQ(after.nodes.size(), 1u);
            EXPECT_NE(after.sink, 0u);
        } else {
            ++failures;
            const bool asItWas = after.sink == before.sink && after.nodes == before.nodes;
            EXPECT_TRUE(asItWas || (after.sink == 0 && after.nodes.empty())) << after.nodes.size() << " nodes";
        }
        EXPECT_EQ(history->close(), Tarn::eOk);
        if (!fired)
            break;
    }
    EXPECT_GE(failures, 2);
}

// A box united with a cylinder, one face of the box coloured: the colour node stands between the box and the union.
KoDbObjectId buildColouredUnion(KoDbDatabase& drawing)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    EXPECT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    EXPECT_EQ(solid->createBox(4, 4, 2), Tarn::eOk);
    const std::vector<KoDbSubentId> faces = subentsOf(*solid, KoDb::kSubentFace);
    EXPECT_FALSE(faces.empty());
    KoCmColor red;
    EXPECT_EQ(red.setColorIndex(1), Tarn::eOk);
    if (!faces.empty()) {
        EXPECT_EQ(solid->setSubentColor(faces[0], red), Tarn::eOk);
    }
    const KoDbObjectId toolId = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> tool(toolId, KoDb::kForWrite);
    EXPECT_EQ(tool->setRecordHistory(true), Tarn::eOk);
    EXPECT_EQ(tool->createFrustum(3, 0.5, 0.5, 0.5), Tarn::eOk);
    EXPECT_EQ(solid->booleanOper(KoDb::kBoolUnite, tool.object()), Tarn::eOk);
    EXPECT_EQ(tool->erase(), Tarn::eOk);
    return id;
}

// A live node as the edits see it: its class, the nodes its edges come from, and the operand ids it keeps itself.
struct GraphNode
{
    std::uint32_t id = 0;
    std::u16string kind;
    std::vector<std::uint32_t> from;
    std::vector<std::uint32_t> kept;
    bool operator==(const GraphNode&) const = default;
};

void PrintTo(const GraphNode& node, std::ostream* out)
{
    *out << node.id << ' ' << std::string(node.kind.begin(), node.kind.end()) << " from";
    for (const std::uint32_t id : node.from)
        *out << ' ' << id;
    *out << " keeps";
    for (const std::uint32_t id : node.kept)
        *out << ' ' << id;
}

std::vector<GraphNode> graphOf(const KoDbEvalGraph& graph)
{
    std::vector<GraphNode> nodes;
    KoArray<std::uint32_t> ids;
    EXPECT_EQ(graph.getAllNodes(ids), Tarn::eOk);
    for (int i = 0; i < ids.length(); ++i) {
        GraphNode node{ids[i], {}, {}, {}};
        KoArray<KoDbEvalEdgeInfo*> edges;
        EXPECT_EQ(graph.getIncomingEdges(ids[i], edges), Tarn::eOk);
        for (int e = 0; e < edges.length(); ++e) {
            node.from.push_back(edges[e]->from());
            delete edges[e];
        }
        NodeAccess<KoDbShHistoryNode> opened(graph, ids[i], KoDb::kForRead);
        EXPECT_EQ(opened.status(), Tarn::eOk);
        if (opened.get()) {
            node.kind = opened->isA()->name();
            if (auto* boolean = KoDbShBoolean::cast(opened.get()))
                node.kept = {boolean->firstOperandId(), boolean->secondOperandId()};
            else if (auto* color = KoDbShSubentColor::cast(opened.get()))
                node.kept = {color->operandId()};
        }
        nodes.push_back(node);
    }
    return nodes;
}

// The id of the first node of a class, 0 when there is none.
std::uint32_t firstOf(const std::vector<GraphNode>& nodes, const std::u16string& kind, std::uint32_t besides = 0)
{
    for (const GraphNode& node : nodes)
        if (node.kind == kind && node.id != besides)
            return node.id;
    return 0;
}

struct Edit
{
    const char* name;
    // Runs the edit on the history's graph, open for write; out takes what it answers besides its status.
    std::function<Tarn::ErrorStatus(KoDbEvalGraph&, const std::vector<GraphNode>&, std::vector<std::uint32_t>& out)>
        run;
    // What the caller does to the graph first, outside the failures.
    std::function<void(KoDbEvalGraph&, std::vector<std::uint32_t>& made)> prepare;
};

// The graph's edits list every edge they need, and take every record, before they change anything they could not set
// back: one that runs out of memory answers the failure or lets it out with the graph as it was, and one that answers
// eOk has done what it does with memory enough.
TEST_F(HistoryFailedAllocation, AnEditWhoseEdgeListsCannotGrowLeavesTheGraphAsItWas)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    namespace h = kodb::history;
    const std::vector<Edit> edits{
        {"removeLeafNode",
         [](KoDbEvalGraph& graph, const std::vector<GraphNode>& nodes, std::vector<std::uint32_t>& out) {
             std::uint32_t to = 0;
             const Tarn::ErrorStatus status = h::removeLeafNode(graph, firstOf(nodes, u"KoDbShCylinder"), to);
             out = {to};
             return status;
         },
         nullptr},
        {"removeNodeSpliced",
         [](KoDbEvalGraph& graph, const std::vector<GraphNode>& nodes, std::vector<std::uint32_t>& out) {
             std::uint32_t from = 0;
             std::uint32_t to = 0;
             const Tarn::ErrorStatus status =
                 h::removeNodeSpliced(graph, firstOf(nodes, u"KoDbShSubentColor"), from, to);
             out = {from, to};
             return status;
         },
         nullptr},
        {"replaceLeafNode",
         [](KoDbEvalGraph& graph, const std::vector<GraphNode>& nodes, std::vector<std::uint32_t>& out) {
             std::uint32_t newId = 0;
             const Tarn::ErrorStatus status =
                 h::replaceLeafNode(graph, firstOf(nodes, u"KoDbShCylinder"), new KoDbShBrep, newId);
             out = {newId};
             return status;
         },
         nullptr},
        {"insertNodeAfter",
         [](KoDbEvalGraph& graph, const std::vector<GraphNode>& nodes, std::vector<std::uint32_t>& out) {
             const std::uint32_t box = firstOf(nodes, u"KoDbShBox");
             const std::uint32_t made = firstOf(nodes, u"KoDbShSubentColor", firstOf(nodes, u"KoDbShSubentColor"));
             std::uint32_t after = 0;
             const Tarn::ErrorStatus status = h::insertNodeAfter(graph, true, box, made, after);
             out = {after};
             return status;
         },
         [](KoDbEvalGraph& graph, std::vector<std::uint32_t>& made) {
             auto color = std::make_unique<KoDbShSubentColor>();
             std::uint32_t id = 0;
             ASSERT_EQ(graph.addNode(color.get(), id), Tarn::eOk);
             h::closeIfResident(color.release());
             made.push_back(id);
         }},
    };
    // Each edit under both kinds of shortage: the forms that answer null, and those that throw.
    std::vector<std::pair<const Edit*, bool>> runs;
    for (const bool nothrow : {true, false})
        for (const Edit& edit : edits)
            runs.emplace_back(&edit, nothrow);
    for (const auto& [run, nothrow] : runs) {
        const Edit& edit = *run;
        SCOPED_TRACE(testing::Message() << edit.name << (nothrow ? ", answering null" : ", throwing"));
        std::vector<GraphNode> whole;
        std::vector<std::uint32_t> wholeOut;
        int failures = 0;
        for (std::int64_t nth = 0;; ++nth) {
            SCOPED_TRACE(nth);
            KoDbDatabase drawing;
            const KoDbObjectId id = buildColouredUnion(drawing);
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid.status(), Tarn::eOk);
            KoDbShHistory* history = nullptr;
            ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForWrite, history, false),
                      Tarn::eOk);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool thrown = false;
            bool fired = false;
            std::vector<GraphNode> before;
            std::vector<GraphNode> after;
            std::vector<std::uint32_t> out;
            // Room for what an edit answers, so that the answer takes nothing once the edit is done.
            out.reserve(2);
            {
                GraphAccess graph(*kodb::history::impOf(history), KoDb::kForWrite);
                ASSERT_EQ(graph.status(), Tarn::eOk);
                std::vector<std::uint32_t> made;
                if (edit.prepare)
                    edit.prepare(*graph, made);
                before = graphOf(*graph);
                ASSERT_EQ(before.size(), 4u + made.size());
                if (nth == 0) {
                    // The edit with memory enough, as the measure of the rest.
                    ASSERT_EQ(edit.run(*graph, before, wholeOut), Tarn::eOk);
                    whole = graphOf(*graph);
                    ASSERT_NE(whole, before);
                } else {
                    ScopedEitherAllocationFault fault(nothrow, nth);
                    try {
                        status = edit.run(*graph, before, out);
                    } catch (const std::bad_alloc&) {
                        thrown = true;
                    }
                    fired = fault.failed();
                }
                after = graphOf(*graph);
            }
            EXPECT_EQ(history->close(), Tarn::eOk);
            if (nth == 0)
                continue;
            if (!thrown && status == Tarn::eOk) {
                EXPECT_EQ(after, whole);
                EXPECT_EQ(out, wholeOut);
            } else {
                ++failures;
                if (!thrown) {
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                }
                EXPECT_EQ(after, before);
            }
            if (!fired)
                break;
        }
        EXPECT_GE(failures, 1);
    }
}

// A primitive that a conversion to a stored body could not replace, its edges not listed for want of memory, keeps
// its step, so that the names of its parts stay its own; before, it stayed in the graph with no step.
TEST_F(HistoryFailedAllocation, AConversionWhoseEdgeListsCannotGrowLeavesThePrimitiveItsStep)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int failures = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        KoDbDatabase drawing;
        const KoDbObjectId id = buildColouredUnion(drawing);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForWrite, history, false), Tarn::eOk);
        std::int64_t position = 0;
        std::uint32_t cylinder = 0;
        std::uint32_t step = 0;
        {
            GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
            ASSERT_EQ(graph.status(), Tarn::eOk);
            const std::vector<GraphNode> nodes = graphOf(*graph);
            for (std::size_t i = 0; i < nodes.size(); ++i)
                if (nodes[i].kind == u"KoDbShCylinder")
                    position = static_cast<std::int64_t>(i) + 1;
            cylinder = firstOf(nodes, u"KoDbShCylinder");
            NodeAccess<KoDbShHistoryNode> node(*graph, cylinder, KoDb::kForRead);
            ASSERT_EQ(node.status(), Tarn::eOk);
            step = node->stepId();
        }
        ASSERT_NE(step, 0u);
        const KoDbSubentId face(KoDb::kSubentOfClass, position);
        KoArray<KoDbFullSubentPath> paths;
        (void)paths.append(KoDbFullSubentPath(id, face));
        BODY* body = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            ScopedNothrowAllocationFault fault(nth);
            status = history->convertToBrepAtSubentPaths(paths, body);
            fired = fault.failed();
        }
        kodb::history::deleteModelerBody(body);
        {
            GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
            ASSERT_EQ(graph.status(), Tarn::eOk);
            const std::vector<GraphNode> nodes = graphOf(*graph);
            if (firstOf(nodes, u"KoDbShCylinder") == cylinder) {
                ++failures;
                EXPECT_NE(status, Tarn::eOk);
                NodeAccess<KoDbShHistoryNode> node(*graph, cylinder, KoDb::kForRead);
                ASSERT_EQ(node.status(), Tarn::eOk);
                EXPECT_EQ(node->stepId(), step);
            }
        }
        EXPECT_EQ(history->close(), Tarn::eOk);
        if (!fired)
            break;
    }
    EXPECT_GE(failures, 1);
}

struct SolidChange
{
    const char* name;
    std::function<Tarn::ErrorStatus(KoDb3dSolid&, KoDbDatabase&)> run;
    // Whether every node took the change that answered eOk.
    std::function<bool(const HistoryState& before, const HistoryState& after)> done;
};

// What a change of the solid shows outside its history: where the body lies and how it looks.
struct SolidLook
{
    KoGePoint3d lowest;
    KoCmColor color;
    // By handle, so that looks in two drawings compare.
    std::uint64_t material = 0;
    // How many of the persistent names of the drawing are marked mirrored.
    int mirroredNames = 0;
    bool operator==(const SolidLook& other) const
    {
        return lowest.isEqualTo(other.lowest) && color == other.color && material == other.material &&
               mirroredNames == other.mirroredNames;
    }
};

void PrintTo(const SolidLook& look, std::ostream* out)
{
    *out << "body at (" << look.lowest.x << ", " << look.lowest.y << ", " << look.lowest.z << "), "
         << look.mirroredNames << " names mirrored";
}

SolidLook lookOf(const KoDb3dSolid& solid)
{
    KoDbExtents extents;
    EXPECT_EQ(solid.getGeomExtents(extents), Tarn::eOk);
    SolidLook look{extents.minPoint(), solid.color(), solid.materialId().handle().value()};
    if (KoDbPersSubentManager* manager = kodb::history::openPersSubentManager(&solid, KoDb::kForRead)) {
        const auto& book = *static_cast<const KoDbImpPersSubentManager*>(manager->imp())->naming();
        for (const std::uint32_t name : book.getAllObjectIds())
            look.mirroredNames += book.object(name)->mirrored ? 1 : 0;
        (void)manager->close();
    }
    return look;
}

bool everyNodeIs(const HistoryState& after, const KoCmColor* color, const KoDbObjectId* material)
{
    for (const NodeState& node : after.nodes)
        if ((color && !(node.color == *color)) || (material && node.material != *material))
            return false;
    return !after.nodes.empty();
}

// A move, colour or material of a solid that runs out of memory on the way leaves body and history as they were;
// one that answers eOk has changed both, and a mirror has flipped every persistent name. Either way the body is
// what its history evaluates to.
TEST_F(HistoryFailedAllocation, ASolidChangeThatRunsOutOfMemoryLeavesBodyAndHistoryAsOne)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    static KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    const std::vector<SolidChange> changes{
        {"transformBy",
         [](KoDb3dSolid& solid, KoDbDatabase&) {
             return solid.transformBy(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)));
         },
         [](const HistoryState& before, const HistoryState& after) { return everyNodeChanged(before, after, true); }},
        {"mirror",
         [](KoDb3dSolid& solid, KoDbDatabase&) {
             return solid.transformBy(KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d(3, 0, 0), KoGeVector3d::kXAxis)));
         },
         [](const HistoryState& before, const HistoryState& after) { return everyNodeChanged(before, after, true); }},
        {"setColor", [](KoDb3dSolid& solid, KoDbDatabase&) { return solid.setColor(red); },
         [](const HistoryState&, const HistoryState& after) { return everyNodeIs(after, &red, nullptr); }},
        {"setColorIndex", [](KoDb3dSolid& solid, KoDbDatabase&) { return solid.setColorIndex(1); },
         [](const HistoryState&, const HistoryState& after) { return everyNodeIs(after, &red, nullptr); }},
        {"setMaterial",
         [](KoDb3dSolid& solid, KoDbDatabase& drawing) { return solid.setMaterial(drawing.globalMaterial()); },
         [](const HistoryState&, const HistoryState& after) {
             return !after.nodes.empty() && after.nodes.front().material.isValid() &&
                    everyNodeIs(after, nullptr, &after.nodes.front().material);
         }},
    };
    for (const SolidChange& change : changes) {
        SCOPED_TRACE(change.name);
        int failures = 0;
        SolidLook whole;
        // The change with memory enough comes first, as the measure of the rest.
        for (std::int64_t nth = 0;; ++nth) {
            SCOPED_TRACE(nth);
            KoDbDatabase drawing;
            const KoDbObjectId id = buildNineNodes(drawing);
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid.status(), Tarn::eOk);
            auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
            const SolidLook lookBefore = lookOf(*solid);
            HistoryState before;
            {
                KoDbShHistory* history = nullptr;
                ASSERT_EQ(imp->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
                before = stateOf(*history);
                imp->closeHistory(history);
            }
            ASSERT_EQ(before.nodes.size(), 9u);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            if (nth == 0) {
                status = change.run(*solid, drawing);
                fired = true;
            } else {
                ScopedNothrowAllocationFault fault(nth);
                status = change.run(*solid, drawing);
                fired = fault.failed();
            }
            const SolidLook lookAfter = lookOf(*solid);
            if (nth == 0) {
                ASSERT_EQ(status, Tarn::eOk);
                whole = lookAfter;
            }
            HistoryState after;
            {
                KoDbShHistory* history = nullptr;
                ASSERT_EQ(imp->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
                after = stateOf(*history);
                imp->closeHistory(history);
            }
            if (status == Tarn::eOk) {
                EXPECT_TRUE(change.done(before, after));
                EXPECT_EQ(lookAfter, whole);
                EXPECT_FALSE(lookAfter == lookBefore);
            } else {
                ++failures;
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(lookAfter, lookBefore);
                EXPECT_EQ(after.nodes, before.nodes);
            }
            // The history evaluated again gives the body the solid holds.
            ASSERT_EQ(imp->reevaluateHistory(false, nullptr), Tarn::eOk);
            EXPECT_TRUE(lookOf(*solid).lowest.isEqualTo(lookAfter.lowest));
            if (!fired)
                break;
        }
        EXPECT_GE(failures, 2);
    }
}

// A move or a mirror that runs out of memory anywhere, by a failure that throws or by one that answers null, also in
// a command that undo records, leaves the solid, its body, its persistent names and every node of its history as they
// were, each node closed again; one that goes through has moved all of them. Undo of the command takes back what went
// through and nothing else. While memory stays short, the moving back of the nodes that had moved takes none.
TEST_F(HistoryFailedAllocation, AMoveOrMirrorThatRunsOutOfMemoryLeavesBodyAndHistoryAsTheyWere)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    static constexpr std::int64_t kForGood = -1;
    struct Move
    {
        const char* name;
        KoGeMatrix3d matrix;
        // Whether the move is made in a command that undo records.
        bool recorded;
        // For memory that stays short, how many allocations after the first failure one more fails: each in turn;
        // kForGood for memory that runs out and stays so, every allocation after the first failing too.
        std::vector<std::int64_t> again{0};
    };
    const KoGeMatrix3d shift = KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0));
    const KoGeMatrix3d mirror = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d(3, 0, 0), KoGeVector3d::kXAxis));
    const std::vector<Move> moves{
        {"transformBy", shift, false},
        {"mirror", mirror, false},
        {"transformBy recorded", shift, true},
        {"mirror recorded", mirror, true},
        {"transformBy, memory staying short", shift, false, {1, 2, 3, 4}},
        {"transformBy, memory out for good", shift, false, {kForGood}},
        {"mirror, memory out for good", mirror, false, {kForGood}},
        {"transformBy recorded, memory out for good", shift, true, {kForGood}},
        {"mirror recorded, memory out for good", mirror, true, {kForGood}},
    };
    struct Solid
    {
        const char* name;
        std::function<KoDbObjectId(KoDbDatabase&)> build;
        // How many of the sweep's failures must be seen at least.
        int failures;
        // Whether the moves recorded for undo and memory that stays short are tried too: for a history of several
        // nodes, which a failed move moves back; the moves of one node record as any other.
        bool everyMove = false;
    };
    const std::vector<Solid> solids{
        // Each primitive's move takes memory for its map, and a mirror for its names.
        {"nine nodes", buildNineNodes, 5, true},
        {"extrusion",
         [](KoDbDatabase& drawing) {
             return buildSwept(drawing, [](KoDb3dSolid& solid) {
                 const KoDbCircle profile(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
                 KoDbSweepOptions options;
                 return solid.createExtrudedSolid(&profile, KoGeVector3d(0, 0, 2), options);
             });
         },
         1},
        {"sweep",
         [](KoDbDatabase& drawing) {
             return buildSwept(drawing, [](KoDb3dSolid& solid) {
                 const KoDbCircle profile(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
                 const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
                 KoDbSweepOptions options;
                 return solid.createSweptSolid(&profile, &path, options);
             });
         },
         1},
        {"revolve",
         [](KoDbDatabase& drawing) {
             return buildSwept(drawing, [](KoDb3dSolid& solid) {
                 const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
                 KoDbRevolveOptions options;
                 return solid.createRevolvedSolid(&side, KoGePoint3d(), KoGeVector3d::kZAxis, 2 * 3.141592653589793,
                                                  0.0, options);
             });
         },
         1},
        {"loft",
         [](KoDbDatabase& drawing) {
             return buildSwept(drawing, [](KoDb3dSolid& solid) {
                 KoDbCircle bottom(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
                 KoDbCircle top(KoGePoint3d(0, 0, 1), KoGeVector3d::kZAxis, 2.0);
                 KoArray<KoDbEntity*> sections;
                 sections.append(&bottom);
                 sections.append(&top);
                 KoDbLoftOptions options;
                 return solid.createLoftedSolid(sections, KoArray<KoDbEntity*>(), nullptr, options);
             });
         },
         1},
    };
    int lastingFailures = 0;
    for (const Solid& made : solids)
        for (const auto& [name, move, recorded, agains] : moves)
            for (const std::int64_t again : agains) {
                if ((again > 0 || recorded) && !made.everyMove)
                    continue;
                SCOPED_TRACE(made.name);
                SCOPED_TRACE(name);
                SCOPED_TRACE(again);
                int failures = 0;
                SolidLook whole;
                HistoryState wholeHistory;
                // The allocations of the move with memory enough: each is the first to fail in turn.
                std::int64_t allocations = 0;
                for (std::int64_t nth = 0; nth <= allocations; ++nth) {
                    SCOPED_TRACE(nth);
                    KoDbDatabase drawing;
                    const KoDbObjectId id = made.build(drawing);
                    // Lines changed in the command and held open take every filer that undo keeps for reuse, so
                    // that each record of the move needs memory of its own.
                    std::vector<KoDbObjectId> lines;
                    std::vector<std::unique_ptr<KoDbObjectPointer<KoDbLine>>> held;
                    if (recorded) {
                        for (int i = 0; i < 6; ++i)
                            lines.push_back(appendToBlock(drawing.currentSpaceId(),
                                                          new KoDbLine(KoGePoint3d(0, i, 0), KoGePoint3d(1, i, 0))));
                        startCommand(drawing);
                        for (const KoDbObjectId line : lines) {
                            held.push_back(std::make_unique<KoDbObjectPointer<KoDbLine>>(line, KoDb::kForWrite));
                            ASSERT_EQ((*held.back())->setColorIndex(1), Tarn::eOk);
                        }
                    }
                    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
                    ASSERT_EQ(solid.status(), Tarn::eOk);
                    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
                    const SolidLook lookBefore = lookOf(*solid);
                    const HistoryState before = historyStateOf(*imp);
                    ASSERT_FALSE(before.nodes.empty());
                    Tarn::ErrorStatus status = Tarn::eOk;
                    try {
                        std::optional<ScopedAllocationFault> fault;
                        std::optional<ScopedLastingAllocationFault> forGood;
                        if (nth > 0 && again == kForGood)
                            forGood.emplace(nth);
                        else if (nth > 0)
                            fault.emplace(nth, again);
                        const std::int64_t start = threadAllocationCount();
                        status = solid->transformBy(move);
                        if (nth == 0)
                            allocations = threadAllocationCount() - start;
                    } catch (const std::bad_alloc&) {
                        status = Tarn::eOutOfMemory;
                    }
                    const SolidLook lookAfter = lookOf(*solid);
                    const HistoryState after = historyStateOf(*imp);
                    if (nth == 0) {
                        ASSERT_EQ(status, Tarn::eOk);
                        whole = lookAfter;
                        wholeHistory = after;
                        ASSERT_TRUE(everyNodeChanged(before, after, true));
                    }
                    if (status == Tarn::eOk) {
                        EXPECT_EQ(lookAfter, whole);
                        // Where each node's body lies: their materials are ids of another drawing.
                        ASSERT_EQ(after.nodes.size(), wholeHistory.nodes.size());
                        for (std::size_t i = 0; i < after.nodes.size(); ++i) {
                            EXPECT_EQ(after.nodes[i].body, wholeHistory.nodes[i].body);
                            EXPECT_TRUE(after.nodes[i].lowest.isEqualTo(wholeHistory.nodes[i].lowest)) << i;
                        }
                    } else {
                        ++failures;
                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                        EXPECT_EQ(lookAfter, lookBefore);
                        EXPECT_EQ(after.nodes, before.nodes);
                    }
                    // Every node opens for write again, and the history evaluated again gives the body the solid holds.
                    {
                        KoDbShHistory* history = nullptr;
                        ASSERT_EQ(imp->openHistory(KoDb::kForWrite, history, false), Tarn::eOk);
                        GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
                        ASSERT_EQ(graph.status(), Tarn::eOk);
                        KoArray<std::uint32_t> ids;
                        ASSERT_EQ(graph->getAllNodes(ids), Tarn::eOk);
                        for (int i = 0; i < ids.length(); ++i)
                            EXPECT_EQ(NodeAccess<KoDbShHistoryNode>(*graph, ids[i], KoDb::kForWrite).status(),
                                      Tarn::eOk);
                        imp->closeHistory(history);
                    }
                    ASSERT_EQ(imp->reevaluateHistory(false, nullptr), Tarn::eOk);
                    EXPECT_TRUE(lookOf(*solid).lowest.isEqualTo(lookAfter.lowest));
                    // Undo of the command takes back whatever was moved, and only that.
                    if (recorded) {
                        held.clear();
                        ASSERT_EQ(solid.close(), Tarn::eOk);
                        ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
                        KoDbObjectPointer<KoDb3dSolid> undone(id, KoDb::kForRead);
                        ASSERT_EQ(undone.status(), Tarn::eOk);
                        imp = static_cast<KoDbImp3dSolid*>(undone->imp());
                        EXPECT_EQ(lookOf(*undone), lookBefore);
                        EXPECT_EQ(historyStateOf(*imp).nodes, before.nodes);
                    }
                }
                if (again == 0)
                    EXPECT_GE(failures, made.failures);
                else
                    lastingFailures += failures;
            }
    EXPECT_GE(lastingFailures, 10);
}

// A node that does not open for the move ends it as a shortage does: the nodes before it and the body go back, and
// the node's refusal is the answer.
TEST_F(HistoryFailedAllocation, AMoveThatANodeRefusesLeavesBodyAndHistoryAsTheyWere)
{
    KoDbDatabase drawing;
    const KoDbObjectId id = buildNineNodes(drawing);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid.status(), Tarn::eOk);
    auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
    const SolidLook lookBefore = lookOf(*solid);
    const HistoryState before = historyStateOf(*imp);
    KoDbObjectId sixth;
    {
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(imp->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
        GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
        KoArray<std::uint32_t> ids;
        if (graph.status() == Tarn::eOk && graph->getAllNodes(ids) == Tarn::eOk && ids.length() > 5)
            sixth = NodeAccess<KoDbObject>(*graph, ids[5], KoDb::kForRead).object()->objectId();
        imp->closeHistory(history);
    }
    ASSERT_EQ(before.nodes.size(), 9u);
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // The sixth node is held open for write elsewhere.
        KoDbObjectPointer<KoDbShHistoryNode> held(sixth, KoDb::kForWrite);
        ASSERT_EQ(held.status(), Tarn::eOk);
        status = solid->transformBy(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)));
    }
    EXPECT_NE(status, Tarn::eOk);
    EXPECT_EQ(lookOf(*solid), lookBefore);
    EXPECT_EQ(historyStateOf(*imp).nodes, before.nodes);
}

} // namespace

namespace {

// A stored body given a new body, and a history started with one, while each allocation in turn answers null or
// throws: the node holds a copy of the new body with eOk, or keeps the body it had, with caches that find its parts,
// and answers the failure; the caller's body stays the caller's either way. Before, a copy that found no memory cost
// the node its body with eOk, a history started on such a copy held a stored body with no body, and a refresh of the
// caches that threw left the node without its map of parts.
// A loft node that was moved builds in its own frame from copies of its curves: with memory short for a copy or its
// place in the list, it builds nothing rather than a loft through fewer sections.
TEST_F(HistoryFailedAllocation, AMovedLoftBuildsThroughEverySectionOrAnswersTheShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    std::unique_ptr<KoDbShLoft> loft;
    KoDbExtents whole;
    const auto setup = [&] {
        loft = std::make_unique<KoDbShLoft>();
        KoDbCircle bottom(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
        KoDbCircle middle(KoGePoint3d(0, 0, 1), KoGeVector3d::kZAxis, 3.0);
        KoDbCircle top(KoGePoint3d(0, 0, 2), KoGeVector3d::kZAxis, 1.0);
        KoArray<KoDbEntity*> sections;
        sections.append(&bottom);
        sections.append(&middle);
        sections.append(&top);
        ASSERT_EQ(loft->setCrossSectionCurves(sections), Tarn::eOk);
        ASSERT_EQ(loft->transformBy(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0))), Tarn::eOk);
        loft->deleteBody();
    };
    setup();
    ASSERT_EQ(loft->evaluate(nullptr), Tarn::eOk);
    ASSERT_EQ(loft->getSubentPathGeomExtents(whole), Tarn::eOk);
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        setup, [&] { status = loft->evaluate(nullptr); },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                KoDbExtents extents;
                ASSERT_EQ(loft->getSubentPathGeomExtents(extents), Tarn::eOk);
                EXPECT_TRUE(extents.minPoint().isEqualTo(whole.minPoint()));
                EXPECT_TRUE(extents.maxPoint().isEqualTo(whole.maxPoint()));
            } else {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
        });
    EXPECT_GT(failures, 0);
}

// A loft node read from a file holds every section the file gives, or answers the shortage.
TEST_F(HistoryFailedAllocation, ALoftReadFromAFileHoldsEverySectionOrAnswersTheShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbShLoft written;
    {
        KoDbCircle bottom(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
        KoDbCircle middle(KoGePoint3d(0, 0, 1), KoGeVector3d::kZAxis, 3.0);
        KoDbCircle top(KoGePoint3d(0, 0, 2), KoGeVector3d::kZAxis, 1.0);
        KoArray<KoDbEntity*> sections;
        sections.append(&bottom);
        sections.append(&middle);
        sections.append(&top);
        ASSERT_EQ(written.setCrossSectionCurves(sections), Tarn::eOk);
    }
    KoDbDatabase drawing;
    KoDbMemoryZsfFiler filer(&drawing);
    filer.setVersion(KoDb::kZsf2010, KoDb::kMReleaseCurrent);
    ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
    std::unique_ptr<KoDbShLoft> read;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            read = std::make_unique<KoDbShLoft>();
            ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        },
        [&] { status = read->zsfInFields(&filer); },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                EXPECT_EQ(read->numCrossSections(), 3);
            } else {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
        });
    EXPECT_GT(failures, 0);
}

// A swept node copied while each allocation in turn answers null or throws: the copy holds every curve of the
// original, its body and its place, or there is no copy. Before, a curve that found no memory was left out of the
// copy (a loft through fewer sections, a sweep without its profile), and a body that could not be copied cost the
// copy its transform too.
TEST_F(HistoryFailedAllocation, ASweptNodesCopyHoldsEveryCurveOrIsNone)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoGeMatrix3d moved = KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0));
    KoDbCircle bottom(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
    KoDbCircle middle(KoGePoint3d(0, 0, 1), KoGeVector3d::kZAxis, 3.0);
    KoDbCircle top(KoGePoint3d(0, 0, 2), KoGeVector3d::kZAxis, 1.0);
    const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 2));
    KoDbShLoft loft;
    {
        KoArray<KoDbEntity*> sections;
        sections.append(&bottom);
        sections.append(&middle);
        sections.append(&top);
        ASSERT_EQ(loft.setCrossSectionCurves(sections), Tarn::eOk);
        ASSERT_EQ(loft.evaluate(nullptr), Tarn::eOk);
        ASSERT_EQ(loft.setPathCurve(&path), Tarn::eOk);
        ASSERT_EQ(loft.transformBy(moved), Tarn::eOk);
        ASSERT_FALSE(loft.isEmptyBody());
    }
    KoDbShExtrusion extrusion;
    ASSERT_EQ(extrusion.setSweepEntity(KoDbEntity::cast(bottom.clone())), Tarn::eOk);
    ASSERT_EQ(extrusion.setPathEntity(KoDbEntity::cast(path.clone())), Tarn::eOk);
    KoDbShSweep sweep;
    ASSERT_EQ(sweep.setSweepEntity(KoDbEntity::cast(bottom.clone())), Tarn::eOk);
    ASSERT_EQ(sweep.setPathEntity(KoDbEntity::cast(path.clone())), Tarn::eOk);
    KoDbShRevolve revolve;
    ASSERT_EQ(revolve.setSweepEntity(KoDbEntity::cast(top.clone())), Tarn::eOk);
    struct Case
    {
        const char* name;
        const KoDbShPrimitive& node;
        // Whether a copy holds what the original holds.
        std::function<bool(const KoRxObject& copy)> whole;
    };
    const std::vector<Case> cases = {
        {"loft", loft,
         [&](const KoRxObject& copy) {
             const KoDbShLoft* other = KoDbShLoft::cast(&copy);
             return other && other->numCrossSections() == 3 && other->getPathEntity() && !other->isEmptyBody() &&
                    other->transform() == moved;
         }},
        {"extrusion", extrusion,
         [](const KoRxObject& copy) {
             const KoDbShExtrusion* other = KoDbShExtrusion::cast(&copy);
             return other && other->sweepEntity() && other->pathEntity();
         }},
        {"sweep", sweep,
         [](const KoRxObject& copy) {
             const KoDbShSweep* other = KoDbShSweep::cast(&copy);
             return other && other->sweepEntity() && other->pathEntity();
         }},
        {"revolve", revolve,
         [](const KoRxObject& copy) {
             const KoDbShRevolve* other = KoDbShRevolve::cast(&copy);
             return other && other->sweepEntity();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::unique_ptr<KoRxObject> copy(c.node.clone());
            ASSERT_NE(copy, nullptr);
            ASSERT_TRUE(c.whole(*copy));
        }
        int failures = 0;
        for (const bool nothrow : {true, false}) {
            SCOPED_TRACE(nothrow ? "null answers" : "throws");
            std::unique_ptr<KoRxObject> copy;
            sweepAllocations(
                nothrow, [&] { copy.reset(); },
                [&] {
                    try {
                        copy.reset(c.node.clone());
                    } catch (const std::bad_alloc&) {
                        copy.reset();
                    }
                },
                [&](bool) {
                    if (copy) {
                        EXPECT_TRUE(c.whole(*copy));
                    } else {
                        ++failures;
                    }
                    copy.reset();
                });
        }
        EXPECT_GT(failures, 0);
    }
}

TEST_F(HistoryFailedAllocation, AStoredBodyThatCannotCopyItsNewBodyKeepsTheOldOne)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDb3dSolid box;
    ASSERT_EQ(box.createBox(1, 2, 3), Tarn::eOk);
    KoDb3dSolid ball;
    ASSERT_EQ(ball.createSphere(2), Tarn::eOk);
    auto* oldBody = static_cast<BODY*>(box.body());
    auto* newBody = static_cast<BODY*>(ball.body());
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "answering null" : "throwing");
        std::unique_ptr<KoDbShBrep> node;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool threw = false;
        int failures = 0;
        sweepAllocations(
            nothrow,
            [&] {
                node = std::make_unique<KoDbShBrep>();
                ASSERT_EQ(node->setBody(oldBody), Tarn::eOk);
            },
            [&] {
                threw = false;
                try {
                    status = node->setBody(newBody);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool) {
                BODY* held = node->bodyForSharing();
                ASSERT_NE(held, nullptr);
                EXPECT_NE(held, newBody);
                if (!threw && status == Tarn::eOk) {
                    EXPECT_TRUE(kodbModelerAreBodiesIdentical(held, newBody, false));
                } else {
                    ++failures;
                    EXPECT_TRUE(kodbModelerAreBodiesIdentical(held, oldBody, false));
                }
                // The parts of the body held are still found through the node's caches.
                KoArray<std::int64_t> markers;
                const KoDbFullSubentPath whole(KoDbObjectId(), KoDb::kSubentOfClass, 1);
                EXPECT_EQ(node->getGsMarkersAtSubentPath(whole, markers, 1), Tarn::eOk);
                EXPECT_FALSE(markers.isEmpty());
            });
        // The copy takes no memory of the kind that answers null.
        EXPECT_GT(failures, nothrow ? -1 : 0);

        int created = 0;
        std::unique_ptr<KoDbShHistory> history;
        sweepAllocations(
            nothrow, [&] { history.reset(); },
            [&] {
                threw = false;
                try {
                    history = std::make_unique<KoDbShHistory>();
                    status = history->createBrep(KoCmColor(), KoDbObjectId(), newBody);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool) {
                if (threw || status != Tarn::eOk)
                    return;
                ++created;
                GraphAccess graph(*kodb::history::impOf(history.get()), KoDb::kForRead);
                ASSERT_EQ(graph.status(), Tarn::eOk);
                NodeAccess<KoDbShBrep> brep(*graph, kodb::history::impOf(history.get())->sinkId, KoDb::kForRead);
                ASSERT_EQ(brep.status(), Tarn::eOk);
                EXPECT_NE(brep->bodyForSharing(), nullptr) << "a stored body without its body";
            });
        history.reset();
        EXPECT_GT(created, 0);
    }
}

// A node's evaluation scope tells the context's callback how the node ended without taking memory, so that it can
// end while a shortage that throws unwinds the evaluation; before, its end looked the callback up again, and a
// refused lookup there ended the process.
TEST_F(HistoryFailedAllocation, AnEvaluationScopeEndsWithoutAllocating)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    struct Heard : KoDbShEvaluateCallback
    {
        std::vector<std::string> told;
        void nodeSucceeded(KoDbShHistoryNode*) override { told.emplace_back("succeeded"); }
        void nodeFailed(KoDbShHistoryNode*) override { told.emplace_back("failed"); }
    } heard;
    heard.told.reserve(4);
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(kodb::history::kCallbackKey, &heard));
    KoDbShBox node;
    for (const bool success : {true, false}) {
        auto scope = std::make_unique<kodb::history::SolidHistoryEvalScope>(&node, &context);
        if (success)
            scope->setSuccess();
        const std::int64_t before = threadAllocationCount();
        scope.reset();
        EXPECT_EQ(threadAllocationCount(), before);
    }
    EXPECT_EQ(heard.told, (std::vector<std::string>{"succeeded", "failed"}));
}

// A colour stamped on a stored body's face that runs out of memory, by a failure that throws or one that answers
// null, puts the body back as it was, and the caller's set then names the parts of the body that stands: reading
// through it again reads no body or map the take-back freed.
TEST_F(HistoryFailedAllocation, AFailedStampOnAStoredBodyLeavesTheCallersSetOnTheBodyThatStands)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoCmColor red;
    KoCmColor blue;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);
    for (const bool nothrow : {false, true}) {
        SCOPED_TRACE(nothrow ? "answered" : "thrown");
        int failures = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            KoDbDatabase drawing;
            const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
            ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
            KoDbSubentId face = subentsOf(*solid, KoDb::kSubentFace).front();
            ASSERT_EQ(solid->setSubentColor(face, red), Tarn::eOk);
            auto* imp = static_cast<KoDbImp3dSolid*>(solid->imp());
            KoDbShHistory* history = nullptr;
            ASSERT_EQ(imp->openHistory(KoDb::kForWrite, history, false), Tarn::eOk);
            KoArray<KoDbFullSubentPath> paths;
            (void)paths.append(KoDbFullSubentPath(id, KoDbSubentId(KoDb::kSubentFace, 1)));
            BODY* body = nullptr;
            ASSERT_EQ(history->convertToBrepAtSubentPaths(paths, body), Tarn::eOk);
            kodb::history::deleteModelerBody(body);
            body = nullptr;
            // The stored body is the second node.
            KoDbShHistory::addPrimitiveIndex(face, 2);
            KoDbShSubents set(imp->solidBody(), imp->indexMap(), &face, false);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool thrown = false;
            bool fired = false;
            try {
                ScopedEitherAllocationFault fault(nothrow, nth);
                status = history->setSubentDisplay(set, KoDbShColorProperty(blue), body);
                fired = fault.failed();
            } catch (const std::bad_alloc&) {
                thrown = true;
                fired = true;
            }
            if (status != Tarn::eOk || thrown) {
                EXPECT_EQ(body, nullptr);
            }
            // A failure before the set found its node leaves nothing to take back.
            if ((status != Tarn::eOk || thrown) && set.resolvedToBrep()) {
                ++failures;
                BODY* standing = nullptr;
                {
                    GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
                    ASSERT_EQ(graph.status(), Tarn::eOk);
                    NodeAccess<KoDbShBrep> brep(*graph, set.nodeId(), KoDb::kForRead);
                    ASSERT_EQ(brep.status(), Tarn::eOk);
                    standing = brep->bodyForSharing();
                }
                ASSERT_NE(standing, nullptr);
                EXPECT_EQ(set.resolvedBody(), standing);
                EXPECT_NE(set.entityAt(0), nullptr);
            }
            kodb::history::deleteModelerBody(body);
            EXPECT_EQ(history->close(), Tarn::eOk);
            if (!fired)
                break;
        }
        EXPECT_GE(failures, 1);
    }
}

// A transaction of the book of names whose copy of the book finds no memory begins no level: the next one records
// its change.
TEST(PersSubentNamingFailedAllocation, ATransactionThatCannotBeginLeavesTheNextOneToRecord)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    struct Record : PersSubentNaming::OutputStream, PersSubentNaming::UndoStreamProvider
    {
        std::vector<std::uint32_t> values;
        void writeUInt32(std::uint32_t value) override { values.push_back(value); }
        PersSubentNaming::InputStream* inputStream() override { return nullptr; }
        PersSubentNaming::OutputStream* outputStream() override { return this; }
    } record;
    PersSubentNaming::PersSubentManager book;
    for (int i = 0; i < 4; ++i)
        (void)book.generateNewId();
    bool thrown = false;
    try {
        ScopedAllocationFault fault(1);
        book.transactionBegin(record);
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    ASSERT_TRUE(thrown);
    book.transactionBegin(record);
    (void)book.generateNewId();
    book.transactionEnd();
    EXPECT_FALSE(record.values.empty());
}

// A fillet's radii and setbacks given when there is no memory for them: eOutOfMemory with the list as it was, or
// eOk with every value, and a copy out the same; before, the list came out empty with eOk.
TEST(FilletFailedAllocation, ValuesAreTakenAndGivenWholeOrRefused)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoArray<double> values;
    for (int at = 0; at < 12; ++at)
        values.append(0.5 + at);
    KoArray<double> before;
    before.append(9.0);
    using Set = Tarn::ErrorStatus (KoDbShFillet::*)(const KoArray<double>&);
    const struct
    {
        const char* name;
        Set set;
        std::function<KoArray<double>(const KoDbShFillet&)> get;
    } lists[] = {
        {"radii", &KoDbShFillet::setRadiuses,
         [](const KoDbShFillet& node) {
             KoArray<double> radii;
             EXPECT_EQ(node.getRadiuses(radii), Tarn::eOk);
             return radii;
         }},
        {"start setbacks", &KoDbShFillet::setStartSetbacks,
         [](const KoDbShFillet& node) { return node.startSetbacks(); }},
        {"end setbacks", &KoDbShFillet::setEndSetbacks, [](const KoDbShFillet& node) { return node.endSetbacks(); }},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        std::unique_ptr<KoDbShFillet> node;
        Tarn::ErrorStatus status = Tarn::eOk;
        const int reached = sweepNothrowAllocations(
            [&] {
                node = std::make_unique<KoDbShFillet>();
                ASSERT_EQ(((*node).*list.set)(before), Tarn::eOk);
            },
            [&] { status = ((*node).*list.set)(values); },
            [&](bool fired) {
                EXPECT_TRUE(list.get(*node) == (status == Tarn::eOk ? values : before));
                EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
            });
        EXPECT_GT(reached, 0);
    }
    KoDbShFillet node;
    ASSERT_EQ(node.setRadiuses(values), Tarn::eOk);
    KoArray<double> out;
    Tarn::ErrorStatus status = Tarn::eOk;
    const int reached =
        sweepNothrowAllocations([&] { out = before; }, [&] { status = node.getRadiuses(out); },
                                [&](bool fired) {
                                    EXPECT_TRUE(out == (status == Tarn::eOk ? values : before));
                                    EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory))
                                        << status;
                                });
    EXPECT_GT(reached, 0);
}

// Sweep options whose implementation found no memory read as the defaults in the history too: a history started
// with them, by an extrusion or a sweep, and an extrusion node given them make a body as the defaults do. Before,
// the history's sweep and the extrusion's setter stepped through the missing implementation.
TEST_F(HistoryFailedAllocation, OptionsThatFoundNoMemoryStartAHistoryAsTheDefaults)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    std::optional<KoDbSweepOptions> unmade;
    {
        ScopedNothrowAllocationFault fault(1);
        unmade.emplace();
        ASSERT_TRUE(fault.failed());
    }
    ASSERT_EQ(unmade->imp(), nullptr);
    const KoDbCircle circle(KoGePoint3d(3, 0, 0), KoGeVector3d::kZAxis, 1);
    const KoDbLine path(KoGePoint3d(3, 0, 0), KoGePoint3d(3, 0, 5));
    for (const KoDbEntity* along : {static_cast<const KoDbEntity*>(nullptr), static_cast<const KoDbEntity*>(&path)}) {
        SCOPED_TRACE(along ? "swept" : "extruded");
        KoDbShHistory history;
        BODY* body = nullptr;
        const KoGeVector3d direction = along ? KoGeVector3d() : KoGeVector3d(0, 0, 2);
        EXPECT_EQ(history.createSweptSolid(&circle, along, direction, *unmade, body), Tarn::eOk);
        EXPECT_NE(body, nullptr);
        EXPECT_EQ(history.numNodes(), 1);
        kodb::history::deleteModelerBody(body);
    }
    KoDbShExtrusion extrusion;
    ASSERT_EQ(extrusion.setSweepEntity(KoDbEntity::cast(circle.clone())), Tarn::eOk);
    EXPECT_EQ(extrusion.setExtrude(KoGeVector3d(0, 0, 2), *unmade), Tarn::eOk);
    EXPECT_EQ(extrusion.direction(), KoGeVector3d(0, 0, 2));
}

// A solid that records its history extruded, swept, revolved or lofted in a drawing while each allocation throws in
// turn: whatever the creation answers or lets out, the drawing gone takes every block the creation took with it.
// Before, a throw while the new body was named left the body and the wires it was named from behind.
TEST_F(HistoryFailedAllocation, ACreationThatRecordsItsHistoryLeavesNothingBehindWhenMemoryThrows)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbCircle circle(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
    const KoDbCircle higher(KoGePoint3d(0, 0, 1), KoGeVector3d::kZAxis, 2.0);
    const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
    const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    const std::vector<std::pair<const char*, std::function<Tarn::ErrorStatus(KoDb3dSolid&)>>> makers{
        {"extrusion",
         [&](KoDb3dSolid& solid) {
             KoDbSweepOptions options;
             return solid.createExtrudedSolid(&circle, KoGeVector3d(0, 0, 2), options);
         }},
        {"sweep",
         [&](KoDb3dSolid& solid) {
             KoDbSweepOptions options;
             return solid.createSweptSolid(&circle, &path, options);
         }},
        {"revolve",
         [&](KoDb3dSolid& solid) {
             KoDbRevolveOptions options;
             return solid.createRevolvedSolid(&side, KoGePoint3d(), KoGeVector3d::kZAxis, 2 * 3.141592653589793, 0.0,
                                              options);
         }},
        {"loft",
         [&](KoDb3dSolid& solid) {
             KoArray<KoDbEntity*> sections;
             sections.append(const_cast<KoDbCircle*>(&circle));
             sections.append(const_cast<KoDbCircle*>(&higher));
             KoDbLoftOptions options;
             return solid.createLoftedSolid(sections, KoArray<KoDbEntity*>(), nullptr, options);
         }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        // Whether the allocation that was to fail came, and whether the shortage was let out.
        const auto create = [&make = make](std::int64_t nth, bool& fired, bool& thrown) {
            KoDbDatabase drawing;
            const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
            ScopedAllocationFault fault(nth);
            thrown = false;
            try {
                (void)make(*solid);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            fired = fault.failed();
        };
        bool fired = false;
        bool thrown = false;
        create(0, fired, thrown);
        int throws = 0;
        for (std::int64_t nth = 1; !HasFatalFailure(); ++nth) {
            SCOPED_TRACE(nth);
            const std::int64_t liveBefore = threadLiveBlocks();
            create(nth, fired, thrown);
            if (!fired)
                break;
            throws += thrown ? 1 : 0;
            if (thrown) {
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            }
        }
        EXPECT_GT(throws, 0);
    }
}

// The grips a solid hands out while memory runs out: its one primitive's (with their dimensions asked for), its own
// over a history of several nodes, and a face's and an edge's. Each request gives every grip where a request with
// memory gives them, or eOutOfMemory with none handed out.
TEST_F(HistoryFailedAllocation, ASolidsGripsAreAllHandedOutOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // A view from which every grip of the primitives can be used.
    KoViewport view;
    view.viewDirection = KoGeVector3d(-1, -2, -3).normal();
    view.screenXDirection = view.viewDirection.perpVector().normal();
    view.screenYDirection = view.viewDirection.crossProduct(view.screenXDirection).normal();
    kodbCurrentGlobals(&mHost)->SetCurrentViewport(&view);
    struct Forget
    {
        KoDbGlobals* globals;
        ~Forget() { globals->SetCurrentViewport(nullptr); }
    } forget{kodbCurrentGlobals(&mHost)};
    const auto primitive = [](std::function<Tarn::ErrorStatus(KoDb3dSolid&)> make) {
        return [make](KoDbDatabase& drawing) { return buildSwept(drawing, make); };
    };
    const KoDbCircle circle(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
    const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
    const std::vector<std::pair<const char*, std::function<KoDbObjectId(KoDbDatabase&)>>> solids{
        {"box", primitive([](KoDb3dSolid& solid) { return solid.createBox(2, 3, 4); })},
        {"wedge", primitive([](KoDb3dSolid& solid) { return solid.createWedge(2, 3, 4); })},
        {"cylinder", primitive([](KoDb3dSolid& solid) { return solid.createFrustum(3, 1, 1, 1); })},
        {"cone", primitive([](KoDb3dSolid& solid) { return solid.createFrustum(3, 1, 1, 0); })},
        {"frustum", primitive([](KoDb3dSolid& solid) { return solid.createFrustum(3, 1, 1, 0.5); })},
        {"sphere", primitive([](KoDb3dSolid& solid) { return solid.createSphere(2); })},
        {"torus", primitive([](KoDb3dSolid& solid) { return solid.createTorus(3, 1); })},
        {"pyramid", primitive([](KoDb3dSolid& solid) { return solid.createPyramid(3, 5, 1); })},
        {"extrusion", primitive([&](KoDb3dSolid& solid) {
             KoDbSweepOptions options;
             return solid.createExtrudedSolid(&circle, KoGeVector3d(0, 0, 2), options);
         })},
        {"sweep", primitive([&](KoDb3dSolid& solid) {
             KoDbSweepOptions options;
             return solid.createSweptSolid(&circle, &path, options);
         })},
        {"revolve", primitive([&](KoDb3dSolid& solid) {
             KoDbRevolveOptions options;
             return solid.createRevolvedSolid(&side, KoGePoint3d(), KoGeVector3d::kZAxis, 2 * 3.141592653589793, 0.0,
                                              options);
         })},
        {"loft", primitive([](KoDb3dSolid& solid) {
             KoDbCircle bottom(KoGePoint3d(), KoGeVector3d::kZAxis, 1.0);
             KoDbCircle top(KoGePoint3d(0, 0, 1), KoGeVector3d::kZAxis, 2.0);
             KoArray<KoDbEntity*> sections;
             sections.append(&bottom);
             sections.append(&top);
             KoDbLoftOptions options;
             return solid.createLoftedSolid(sections, KoArray<KoDbEntity*>(), nullptr, options);
         })},
        {"nine nodes", buildNineNodes},
    };
    for (const auto& [name, build] : solids) {
        SCOPED_TRACE(name);
        KoDbDatabase drawing;
        const KoDbObjectId id = build(drawing);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        EXPECT_GT(sweepGripHandout([&](KoArray<KoDbGripData*>& grips) {
                      return solid->getGripPoints(grips, 0.01, 5, view.viewDirection, 4);
                  }),
                  0);
        solid->gripStatus(kGripsDone);
    }
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    for (const KoDb::SubentType type : {KoDb::kSubentFace, KoDb::kSubentEdge}) {
        SCOPED_TRACE(type);
        const KoDbFullSubentPath part(id, KoDbSubentId(type, 1));
        EXPECT_GT(sweepGripHandout([&](KoArray<KoDbGripData*>& grips) {
                      return solid->getGripPointsAtSubentPath(part, grips, 0.01, 5, view.viewDirection, 0);
                  }),
                  0);
    }
    solid->gripStatus(kGripsDone);
}

// The top and bottom faces of a box gripped and dragged up together while memory runs out: the box rises whole with
// eOk, or stays where it was with a failure; a face left behind would stretch or squash it.
TEST_F(HistoryFailedAllocation, FacesDraggedTogetherMoveTogetherOrNotAtAll)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoGeVector3d up(0, 0, 1);
    KoDbDatabase drawing;
    KoDbObjectId id;
    KoArray<KoDbGripData*> grips;
    KoArray<KoDbFullSubentPath> faces;
    KoArray<void*> records;
    const auto drop = [&] {
        for (KoDbGripData* grip : grips)
            delete grip;
        grips.setLogicalLength(0);
    };
    const auto lowest = [&] {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
        KoDbExtents box;
        EXPECT_EQ(solid->getGeomExtents(box), Tarn::eOk);
        return box;
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            drop();
            faces.setLogicalLength(0);
            records.setLogicalLength(0);
            if (!id.isNull()) {
                KoDbObjectPointer<KoDb3dSolid> old(id, KoDb::kForWrite);
                ASSERT_EQ(old->erase(), Tarn::eOk);
            }
            id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
            for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
                const KoDbFullSubentPath path(id, face);
                ASSERT_EQ(solid->getGripPointsAtSubentPath(path, grips, 0.01, 5, KoGeVector3d(0, 0, -1), 0), Tarn::eOk);
                if (std::abs(std::abs(grips.last()->gripPoint().z) - 1.0) < 1e-9) {
                    faces.append(path);
                    records.append(grips.last()->appData());
                }
            }
            ASSERT_EQ(faces.length(), 2);
        },
        [&] {
            KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
            status = solid->moveGripPointsAtSubentPaths(faces, records, up, 0);
        },
        [&](bool) {
            const KoDbExtents box = lowest();
            const double rise = status == Tarn::eOk ? 1.0 : 0.0;
            EXPECT_NEAR(box.minPoint().z, -1.0 + rise, 1e-9) << status;
            EXPECT_NEAR(box.maxPoint().z, 1.0 + rise, 1e-9) << status;
            if (status != Tarn::eOk)
                ++failures;
        });
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        solid->gripStatus(kGripsDone);
    }
    drop();
    EXPECT_GT(failures, 0);
}

} // namespace

// The history node behind a face of a box with a hole, picked while each allocation that answers null fails in turn:
// the box's node with eOk, or a failure with no paths; a step that found no room in the list would leave the face
// naming nothing with eOk.
TEST_F(HistoryFailedAllocation, TheNodeBehindAPickedFaceIsNamedOrThePickFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbDatabase drawing;
    const KoDbObjectId id = buildBoxWithAHole(drawing);
    ASSERT_FALSE(HasFailure());
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    std::int64_t marker = 0;
    for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
        KoDbExtents extents;
        ASSERT_EQ(solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, face), extents), Tarn::eOk);
        if (extents.maxPoint().z < -0.9 && extents.minPoint().x < -1.9) {
            KoArray<std::int64_t> markers;
            ASSERT_EQ(solid->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, face), markers), Tarn::eOk);
            marker = markers[0];
        }
    }
    ASSERT_NE(marker, 0);
    std::int64_t node = 0;
    {
        std::int32_t count = 0;
        KoDbFullSubentPath* paths = nullptr;
        ASSERT_EQ(solid->getSubentPathsAtGsMarker(KoDb::kSubentOfClass, marker, KoGePoint3d(), KoGeMatrix3d(), count,
                                                  paths, 0, nullptr),
                  Tarn::eOk);
        const std::unique_ptr<KoDbFullSubentPath[]> owned(paths);
        ASSERT_EQ(count, 1);
        node = paths[0].subentId().index();
        ASSERT_NE(node, 0);
    }
    const int failures = sweepMarkerPaths(*solid, KoDb::kSubentOfClass, marker, {},
                                          [&](std::int32_t count, const KoDbFullSubentPath* paths) {
                                              ASSERT_EQ(count, 1);
                                              EXPECT_EQ(paths[0].subentId().type(), KoDb::kSubentOfClass);
                                              EXPECT_EQ(paths[0].subentId().index(), node);
                                              ASSERT_EQ(paths[0].objectIds().length(), 1);
                                              EXPECT_EQ(paths[0].objectIds()[0], id);
                                          });
    EXPECT_GT(failures, 0);
}

// A face of the box behind a box with a hole, and the box's node itself, picked at markers that carry the box's
// primitive index while each allocation that answers null fails in turn: a path from the solid with eOk, or
// eOutOfMemory with no paths; a path that found no room for the solid's id would name no entity.
TEST_F(HistoryFailedAllocation, APartOfANodePickedAtItsMarkerIsNamedOrThePickFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbDatabase drawing;
    const KoDbObjectId id = buildBoxWithAHole(drawing);
    ASSERT_FALSE(HasFailure());
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForRead);
    for (const KoDb::SubentType type : {KoDb::kSubentFace, KoDb::kSubentOfClass}) {
        SCOPED_TRACE(type);
        const std::int64_t marker = kodb::modelerFaceIndexToGsMarker(1, 1);
        const int failures =
            sweepMarkerPaths(*solid, type, marker, {}, [&](std::int32_t count, const KoDbFullSubentPath* paths) {
                ASSERT_EQ(count, 1);
                EXPECT_EQ(paths[0].subentId().type(), type);
                EXPECT_EQ(type == KoDb::kSubentFace ? KoDbShHistory::primitiveIndex(paths[0].subentId())
                                                    : paths[0].subentId().index(),
                          1);
                ASSERT_EQ(paths[0].objectIds().length(), 1);
                EXPECT_EQ(paths[0].objectIds()[0], id);
            });
        EXPECT_GT(failures, 0);
    }
}

// The graphics markers of a box's face, of a pyramid's base, and of each node of a box with a hole, while each
// allocation that answers null fails in turn: every marker, or eOutOfMemory with the caller's list as it came; a
// marker that found no room would leave part of the face or node unhighlighted with eOk, and so would edges of a face
// that the modeler could not list.
TEST_F(HistoryFailedAllocation, TheMarkersOfAFaceOrANodeAreAllGivenOrNone)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbDatabase drawing;
    const KoDbObjectId loose = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    {
        KoDbObjectPointer<KoDb3dSolid> box(loose, KoDb::kForWrite);
        ASSERT_EQ(box->createBox(2, 2, 2), Tarn::eOk);
    }
    const KoDbObjectId recorded = buildBoxWithAHole(drawing);
    ASSERT_FALSE(HasFailure());
    // A pyramid's base has twelve edges, more than the modeler's list of a face's edges holds before it grows.
    const KoDbObjectId pyramid = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    std::vector<KoDbFullSubentPath> paths;
    {
        KoDbObjectPointer<KoDb3dSolid> box(loose, KoDb::kForRead);
        paths.emplace_back(loose, subentsOf(*box, KoDb::kSubentFace).front());
        KoDbObjectPointer<KoDb3dSolid> solid(pyramid, KoDb::kForWrite);
        ASSERT_EQ(solid->createPyramid(3, 12, 2, 1), Tarn::eOk);
        std::size_t most = 0;
        for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
            KoArray<std::int64_t> markers;
            const KoDbFullSubentPath path(pyramid, face);
            if (solid->getGsMarkersAtSubentPath(path, markers) == Tarn::eOk &&
                static_cast<std::size_t>(markers.length()) > most) {
                most = static_cast<std::size_t>(markers.length());
                paths.resize(1);
                paths.push_back(path);
            }
        }
        ASSERT_EQ(most, 13u);
    }
    // A fillet's node shows as the parts its step named and those made from the edge it rounded.
    const KoDbObjectId rounded = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(rounded, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
        KoDbSubentId edge = subentsOf(*solid, KoDb::kSubentEdge).front();
        KoArray<KoDbSubentId*> edges;
        (void)edges.append(&edge);
        KoGeDoubleArray radii;
        KoGeDoubleArray none;
        (void)radii.append(0.5);
        (void)none.append(0.0);
        ASSERT_EQ(solid->filletEdges(edges, radii, none, none), Tarn::eOk);
    }
    for (std::uint32_t index = 1; index <= 3; ++index)
        paths.emplace_back(rounded, KoDbSubentId(KoDb::kSubentOfClass, index));
    for (std::uint32_t index = 1; index <= 3; ++index)
        paths.emplace_back(recorded, KoDbSubentId(KoDb::kSubentOfClass, index));
    int answered = 0;
    for (const KoDbFullSubentPath& path : paths) {
        SCOPED_TRACE(testing::Message() << "type " << path.subentId().type() << " index " << path.subentId().index());
        KoDbObjectPointer<KoDb3dSolid> solid(path.objectIds().last(), KoDb::kForRead);
        KoArray<std::int64_t> whole;
        if (solid->getGsMarkersAtSubentPath(path, whole) != Tarn::eOk || whole.isEmpty())
            continue;
        ++answered;
        KoArray<std::int64_t> start;
        (void)start.append(7);
        EXPECT_GT(
            sweepListQuery(
                start, [&](KoArray<std::int64_t>& markers) { return solid->getGsMarkersAtSubentPath(path, markers); }),
            0);
    }
    EXPECT_GE(answered, 4);
}

namespace {

// The parts of a filleted box made from the edges the fillet rounded, found while each allocation that answers null
// fails in turn: all of them, or eOutOfMemory with none; before, an edge of the body that the modeler could not list
// for want of memory was taken for one that nothing was made from, with eOk.
TEST_F(HistoryFailedAllocation, ThePartsMadeFromABlendsEdgesAreFoundWholeOrNone)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbDatabase drawing;
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    std::vector<KoDbSubentId> chosen = subentsOf(*solid, KoDb::kSubentEdge);
    KoArray<KoDbSubentId*> edges;
    KoGeDoubleArray radii;
    KoGeDoubleArray none;
    for (KoDbSubentId& edge : chosen) {
        (void)edges.append(&edge);
        (void)radii.append(0.3);
        (void)none.append(0.0);
    }
    ASSERT_EQ(solid->filletEdges(edges, radii, none, none), Tarn::eOk);
    KoArray<std::uint32_t> rounded;
    {
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, history, false), Tarn::eOk);
        {
            GraphAccess graph(*kodb::history::impOf(history), KoDb::kForRead);
            KoArray<std::uint32_t> ids;
            ASSERT_EQ(graph->getAllNodes(ids), Tarn::eOk);
            for (const std::uint32_t node : ids) {
                NodeAccess<KoDbShHistoryNode> opened(*graph, node, KoDb::kForRead);
                if (const auto* fillet = KoDbShFillet::cast(opened.get()))
                    rounded = fillet->edgeIds();
            }
        }
        (void)history->close();
    }
    ASSERT_FALSE(rounded.isEmpty());
    KoDbPersSubentManager* manager = kodb::history::openPersSubentManager(solid.object(), KoDb::kForRead);
    ASSERT_NE(manager, nullptr);
    BODY* body = static_cast<KoDbImp3dSolid*>(solid->imp())->solidBody();
    const auto find = [&](KoArray<ENTITY*>& parts) {
        return kodb::findEntitiesMadeFromIds(*manager, body, rounded, parts);
    };
    KoArray<ENTITY*> whole;
    EXPECT_EQ(find(whole), Tarn::eOk);
    EXPECT_FALSE(whole.isEmpty());
    EXPECT_GT(sweepListQuery(KoArray<ENTITY*>(), find), 0);
    (void)manager->close();
}

} // namespace

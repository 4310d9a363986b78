/*
 * Drives an evaluation graph through its calls for nodes, edges, activation, evaluation, copying,
 * comparison and merging, then checks the keyed context and the connectable base. The graph tests
 * share a fixture whose recording expressions write each callback into one log, which a test
 * empties between steps so that it compares just the calls of the step at hand. The tests of
 * memory shortage arm a fault at the nth allocation and raise nth until a pass ends without the
 * fault firing, checking after each failure what the call left behind. Ownership runs through all
 * of it: a graph deletes the expressions it still holds, while one taken out belongs to the test.
 */
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_expr.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "parametric/evaluation/eval_edges.h"
#include "support/allocations/counting_allocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// An expression that writes what it is told into a shared log.
class Recorder : public KoDbEvalExpr
{
public:
    // The log is borrowed and must outlive the recorder. A result other than eOk makes this one
    // node fail when it is evaluated.
    Recorder(std::vector<std::string>* log, std::string name, Tarn::ErrorStatus result = Tarn::eOk)
        : mLog(log), mName(std::move(name)), mResult(result)
    {}

    // Logs before it answers, so a node that fails still leaves its "eval" line ahead of the
    // aborts that follow.
    Tarn::ErrorStatus evaluate(const KoDbEvalContext*) override
    {
        mLog->push_back("eval " + mName);
        return mResult;
    }
    // The suffix keeps the active flag: "start a+" for a node that takes part in the evaluation,
    // "start idle-" for one that is told of it but does not.
    void graphEvalStart(bool active) override { mLog->push_back("start " + mName + (active ? "+" : "-")); }
    void graphEvalEnd(bool active) override { mLog->push_back("end " + mName + (active ? "+" : "-")); }
    void graphEvalAbort(bool active) override { mLog->push_back("abort " + mName + (active ? "+" : "-")); }
    // Both ends of an edge are told, so one addition from 1 to 2 gives two lines, "edge a 1>2" and
    // "edge b 1>2". The flag is left out of the log.
    void adjacentEdgeAdded(std::uint32_t from, std::uint32_t to, bool) override
    {
        mLog->push_back("edge " + mName + " " + std::to_string(from) + ">" + std::to_string(to));
    }
    // The name is the neighbour that hears, the number is the node that went: "gone a 2" means a
    // was told that node 2 is gone.
    void adjacentNodeRemoved(std::uint32_t id) override { mLog->push_back("gone " + mName + " " + std::to_string(id)); }

private:
    std::vector<std::string>* mLog;
    std::string mName;
    Tarn::ErrorStatus mResult;
};

// Overrides nothing, so what a test reads from it is the base class's own answer. It also serves
// as an operand of another type when expressions are compared.
class Connectable : public KoDbEvalConnectable
{};

// Keeps the order and any repeats of the list, as the calls under test are given exactly these
// ids.
KoArray<std::uint32_t> ids(std::initializer_list<std::uint32_t> list)
{
    KoArray<std::uint32_t> result;
    for (const std::uint32_t id : list)
        result.append(id);
    return result;
}

// Copies into a standard vector, which the test macros can compare and print whole; the order of
// the ids is part of each comparison.
std::vector<std::uint32_t> vec(const KoArray<std::uint32_t>& array)
{
    std::vector<std::uint32_t> result;
    for (int i = 0; i < array.length(); ++i)
        result.push_back(array[i]);
    return result;
}

// A graph outside any database, holding its expressions by pointer.
class LooseGraph : public testing::Test
{
protected:
    // A fresh graph gives out 1, 2, 3 in the order of these calls, and the literal ids in expected
    // log lines rest on that. The check is an EXPECT because the ASSERT macros return without a
    // value and cannot be used in a function that returns one.
    std::uint32_t add(const std::string& name, Tarn::ErrorStatus result = Tarn::eOk)
    {
        std::uint32_t id = 0;
        EXPECT_EQ(graph.addNode(new Recorder(&log, name, result), id), Tarn::eOk);
        return id;
    }
    // Swapping with an empty vector hands over the lines and clears the log in one step, so the
    // next call gives just what was logged in between.
    std::vector<std::string> take()
    {
        std::vector<std::string> result;
        result.swap(log);
        return result;
    }

    // Must stay declared before the graph. Members are destroyed in reverse order, so the graph
    // and the recorders it holds go while the log they point to still exists.
    std::vector<std::string> log;
    KoDbEvalGraph graph;
};

TEST_F(LooseGraph, NodesTakeIdsFromOneAndFindTheirGraph)
{
    auto* expression = new KoDbEvalExpr;
    std::uint32_t id = 0;
    ASSERT_EQ(graph.addNode(expression, id), Tarn::eOk);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(expression->nodeId(), 1u);
    KoDbEvalGraph* found = nullptr;
    ASSERT_EQ(expression->getGraph(found, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(found, &graph);
    // The same expression cannot be added twice, even to the graph that already holds it.
    EXPECT_EQ(graph.addNode(expression, id), Tarn::eGraphNodeAlreadyExists);
    EXPECT_EQ(graph.addNode(nullptr, id), Tarn::eNullObjectPointer);

    // Removal sets the expression's own id back to 0, and from then on asking it for its graph
    // answers eNullNodeId.
    ASSERT_EQ(graph.removeNode(expression), Tarn::eOk);
    EXPECT_EQ(expression->nodeId(), 0u);
    EXPECT_EQ(expression->getGraph(found, KoDb::kForRead), Tarn::eNullNodeId);
    // The two calls name the same missing node differently: removal by id answers
    // eNullObjectPointer, the lookup below answers eKeyNotFound.
    EXPECT_EQ(graph.removeNode(1u), Tarn::eNullObjectPointer);
    KoDbObject* object = nullptr;
    EXPECT_EQ(graph.getNode(1, KoDb::kForRead, object), Tarn::eKeyNotFound);
    delete expression; // a removed expression is the caller's again
}

// A list of the nodes that runs out of memory as it grows is a failure, never a shorter list given as whole.
TEST_F(LooseGraph, ANodeListThatCannotGrowIsAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Forty nodes make a list the empty array has to allocate for, which gives the fault something
    // to hit.
    for (int i = 0; i < 40; ++i)
        (void)add("n" + std::to_string(i));
    int faults = 0;
    // The loop has no bound of its own. It ends with the first pass in which the call makes fewer
    // than nth allocations, so the fault stays unfired.
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        KoArray<std::uint32_t> nodes;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            // The fault is confined to this block so that the checks after it allocate
            // undisturbed. Whether it fired has to be read before it goes out of scope.
            kodb::test::ScopedAllocationFault fault(nth);
            status = graph.getAllNodes(nodes);
            fired = fault.failed();
        }
        if (!fired) {
            EXPECT_EQ(status, Tarn::eOk);
            EXPECT_EQ(nodes.length(), 40);
            break;
        }
        ++faults;
        EXPECT_EQ(status, Tarn::eOutOfMemory);
    }
    // Without this, a call that made no allocation would leave the loop on its first pass and the
    // test would have shown nothing.
    EXPECT_GE(faults, 1);
}

// The node list is the graph's alone, whatever the array held before.
TEST_F(LooseGraph, TheNodeListReplacesWhatTheArrayHeld)
{
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    // None of 7, 8 and 9 is a node of this graph, so a value left over from before would show in
    // the comparison.
    KoArray<std::uint32_t> nodes = ids({7, 8, 9});
    ASSERT_EQ(graph.getAllNodes(nodes), Tarn::eOk);
    EXPECT_EQ(vec(nodes), (std::vector<std::uint32_t>{a, b}));
}

// An edge list that runs out of memory as the caller's array grows is a failure that appends nothing and leaves
// what the array held; so is one whose copy of an edge throws, which lets the failure out. One that does not appends
// every edge.
TEST_F(LooseGraph, AnEdgeListThatCannotGrowAppendsNothing)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const std::uint32_t hub = add("hub");
    // Each other node is joined to the hub both ways, so the hub has forty incoming and forty
    // outgoing edges and both lists are put to the same test.
    for (int i = 0; i < 40; ++i) {
        const std::uint32_t other = add("n" + std::to_string(i));
        ASSERT_EQ(graph.addEdge(other, hub), Tarn::eOk);
        ASSERT_EQ(graph.addEdge(hub, other), Tarn::eOk);
    }
    // Stands for what the caller's array held beforehand. It lives on the stack and must not be
    // deleted with the edges the graph appends.
    KoDbEvalEdgeInfo held(1, 2, 0, 1);
    for (const bool nothrow : {true, false}) {
        for (const bool incoming : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << (nothrow ? "answering null, " : "throwing, ") << (incoming ? "incoming" : "outgoing"));
            int faults = 0;
            for (std::int64_t nth = 1;; ++nth) {
                SCOPED_TRACE(nth);
                KoArray<KoDbEvalEdgeInfo*> edges;
                edges.append(&held);
                Tarn::ErrorStatus status = Tarn::eOk;
                bool thrown = false;
                bool fired = false;
                {
                    // The first argument chooses how the shortage shows itself, as a null answer
                    // or as a thrown bad_alloc; the second says which allocation it strikes.
                    kodb::test::ScopedEitherAllocationFault fault(nothrow, nth);
                    try {
                        status = incoming ? graph.getIncomingEdges(hub, edges) : graph.getOutgoingEdges(hub, edges);
                    } catch (const std::bad_alloc&) {
                        thrown = true;
                    }
                    fired = fault.failed();
                }
                // Stops here if the array came back empty, since the next check reads its first
                // element.
                ASSERT_GE(edges.length(), 1);
                EXPECT_EQ(edges[0], &held);
                // The appended edge records belong to the caller and are freed on success and
                // failure alike. The loop starts at 1 to pass over the stack object at index 0.
                for (int i = 1; i < edges.length(); ++i)
                    delete edges[i];
                if (!fired) {
                    EXPECT_EQ(status, Tarn::eOk);
                    // The one edge held before plus the forty appended.
                    EXPECT_EQ(edges.length(), 41);
                    break;
                }
                ++faults;
                // Either form of failure will do, but one must reach the caller; a fault that
                // fired and was answered with eOk fails here.
                EXPECT_TRUE(thrown || status == Tarn::eOutOfMemory) << status;
                EXPECT_EQ(edges.length(), 1);
            }
            EXPECT_GE(faults, 1);
        }
    }
}

TEST_F(LooseGraph, EdgesCountTheirAdditionsAndTellBothEnds)
{
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    take();
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    EXPECT_EQ(take(), (std::vector<std::string>{"edge a 1>2", "edge b 1>2"}));
    // The answer reads like a refusal, yet the edge's count goes up: the info read below has a
    // count of 2 for a single edge.
    EXPECT_EQ(graph.addEdge(a, b), Tarn::eGraphEdgeAlreadyExists);
    EXPECT_EQ(graph.addEdge(a, 9), Tarn::eNullObjectPointer);
    KoDbEvalEdgeInfo info;
    ASSERT_EQ(graph.getEdgeInfo(a, b, info), Tarn::eOk);
    EXPECT_EQ(info, KoDbEvalEdgeInfo(a, b, 0, 2));

    // Each removal takes back one addition. The count goes from 2 to 1 with the edge still there,
    // and the second removal takes the edge out.
    ASSERT_EQ(graph.removeEdge(a, b), Tarn::eOk);
    ASSERT_EQ(graph.getEdgeInfo(a, b, info), Tarn::eOk);
    EXPECT_EQ(info.refCount(), 1u);
    ASSERT_EQ(graph.removeEdge(a, b), Tarn::eOk);
    EXPECT_EQ(graph.getEdgeInfo(a, b, info), Tarn::eNullObjectPointer);
    // Removal tells a missing edge between known nodes from an unknown node, which the next line
    // answers with eGraphNodeNotFound.
    EXPECT_EQ(graph.removeEdge(a, b), Tarn::eGraphEdgeNotFound);
    EXPECT_EQ(graph.removeEdge(a, 9), Tarn::eGraphNodeNotFound);

    KoArray<KoDbEvalEdgeInfo*> edges;
    EXPECT_EQ(graph.getIncomingEdges(9, edges), Tarn::eNullObjectPointer);
    EXPECT_TRUE(edges.isEmpty());

    // An invertible pair replaces a plain edge the other way.
    ASSERT_EQ(graph.addEdge(b, a), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(a, b, true), Tarn::eOk);
    // The pair made from a to b is listed at b as well, as b's outgoing half. One edge with a
    // count of 1 shows that the plain edge from b to a is gone and not kept beside it or added to
    // its count.
    ASSERT_EQ(graph.getOutgoingEdges(b, edges), Tarn::eOk);
    ASSERT_EQ(edges.length(), 1);
    EXPECT_TRUE(edges[0]->isInvertible());
    EXPECT_EQ(edges[0]->refCount(), 1u);
    delete edges[0];
}

TEST_F(LooseGraph, EdgesReadAsValuesAreTheOnesTheEdgeListsGive)
{
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    const std::uint32_t c = add("c");
    const std::uint32_t d = add("d");
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eGraphEdgeAlreadyExists); // counted twice
    ASSERT_EQ(graph.addEdge(c, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(b, d), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(d, c, true), Tarn::eOk);
    // The nodes have ids 1 to 4, so 9 belongs to none of them. It checks that both ways of reading
    // answer the same failure and give no edges.
    for (const std::uint32_t node : {a, b, c, d, 9u}) {
        for (const bool incoming : {true, false}) {
            KoArray<KoDbEvalEdgeInfo*> listed;
            const Tarn::ErrorStatus listStatus =
                incoming ? graph.getIncomingEdges(node, listed) : graph.getOutgoingEdges(node, listed);
            std::vector<KoDbEvalEdgeInfo> expected;
            for (int i = 0; i < listed.length(); ++i) {
                // Copied by value before the record is freed, so the expected list outlives the
                // records the graph handed over.
                expected.push_back(*listed[i]);
                delete listed[i];
            }
            std::vector<KoDbEvalEdgeInfo> values;
            EXPECT_EQ(kodb::evaluation::appendEdgeInfos(graph, node, incoming, values), listStatus);
            // Vectors compare element by element, so the two calls must agree on the order of the
            // edges as well as on their ends, flags and counts.
            EXPECT_EQ(values, expected) << "node " << node << (incoming ? " in" : " out");
        }
    }
}

TEST_F(LooseGraph, RemovingANodeUnlinksItAndTellsItsNeighbours)
{
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    const std::uint32_t c = add("c");
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(b, c), Tarn::eOk);
    take();
    KoDbObject* removed = nullptr;
    // The pointer is fetched while the node is still in the graph; after the erasure the graph no
    // longer gives it out, and the test needs it to delete the object.
    ASSERT_EQ(graph.getNode(b, KoDb::kForRead, removed), Tarn::eOk);
    ASSERT_EQ(kodbDetachAndEraseObject(&graph, b), Tarn::eOk);
    std::unique_ptr<KoDbObject> owned(removed);
    const std::vector<std::string> told = take();
    // Searches for the two lines and does not compare the whole log, so the order of the notices
    // and any other lines are left open.
    EXPECT_NE(std::find(told.begin(), told.end(), "gone a 2"), told.end());
    EXPECT_NE(std::find(told.begin(), told.end(), "gone c 2"), told.end());
    KoArray<KoDbEvalEdgeInfo*> edges;
    ASSERT_EQ(graph.getOutgoingEdges(a, edges), Tarn::eOk);
    EXPECT_TRUE(edges.isEmpty());
    KoArray<std::uint32_t> live;
    ASSERT_EQ(graph.getAllNodes(live), Tarn::eOk);
    // The remaining nodes keep their ids, 1 and 3; nothing is renumbered to close the gap.
    EXPECT_EQ(vec(live), (std::vector<std::uint32_t>{a, c}));
}

TEST_F(LooseGraph, ACollapsedNodeJoinsItsNeighbours)
{
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    const std::uint32_t c = add("c");
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(b, c), Tarn::eOk);
    KoDbObject* middle = nullptr;
    ASSERT_EQ(graph.getNode(b, KoDb::kForRead, middle), Tarn::eOk);
    // Preset to an id that no node here has, so the checks below show that the call wrote both
    // values.
    std::uint32_t before = 9;
    std::uint32_t after = 9;
    // In a -> b -> c the node b has one input and one output, so it can be taken out and a joined
    // straight to c. The two ends come back in before and after.
    ASSERT_EQ(kodbCollapseGraphNode(&graph, b, before, after), Tarn::eOk);
    std::unique_ptr<KoDbObject> owned(middle);
    EXPECT_EQ(before, a);
    EXPECT_EQ(after, c);
    KoDbEvalEdgeInfo info;
    EXPECT_EQ(graph.getEdgeInfo(a, c, info), Tarn::eOk);

    // A node with two outputs stays.
    const std::uint32_t d = add("d");
    ASSERT_EQ(graph.addEdge(a, d), Tarn::eOk);
    // After the first collapse a leads to c, and now to d as well. With two outputs there is no
    // single successor to join, so the call refuses and a remains.
    EXPECT_EQ(kodbCollapseGraphNode(&graph, a, before, after), Tarn::eInvalidInput);
    bool active = true;
    EXPECT_EQ(graph.getIsActive(a, active), Tarn::eOk);
    // Asking for the state of the collapsed node fails, which shows that b itself left the graph
    // and not merely its edges.
    EXPECT_EQ(graph.getIsActive(b, active), Tarn::eGraphNodeNotFound);
}

// A collapse that runs through sources lists every edge it needs first: one whose list cannot grow answers the
// failure with the whole chain in place, where it would have taken out the sources before it; one that can takes out
// both sources and joins the last node's neighbours.
TEST_F(LooseGraph, ACollapseWhoseEdgeListsCannotGrowLeavesTheChainWhole)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        // Built anew on each pass, because a collapse that succeeds changes the chain and every
        // nth has to start from the same one.
        KoDbEvalGraph chain;
        // While the pass runs, both this vector and the chain point at the same expressions. The
        // release at its end leaves each one with a single owner, so that none is deleted twice.
        std::vector<std::unique_ptr<KoDbEvalExpr>> held;
        std::vector<std::uint32_t> ids;
        for (int i = 0; i < 5; ++i) {
            held.push_back(std::make_unique<KoDbEvalExpr>());
            std::uint32_t id = 0;
            ASSERT_EQ(chain.addNode(held.back().get(), id), Tarn::eOk);
            ids.push_back(id);
        }
        // source -> first -> middle -> last, and other -> middle: the source and the first go in turn, then the
        // middle, with one input left, is spliced out between other and last.
        const std::uint32_t source = ids[0], first = ids[1], middle = ids[2], last = ids[3], other = ids[4];
        ASSERT_EQ(chain.addEdge(source, first), Tarn::eOk);
        ASSERT_EQ(chain.addEdge(first, middle), Tarn::eOk);
        ASSERT_EQ(chain.addEdge(other, middle), Tarn::eOk);
        ASSERT_EQ(chain.addEdge(middle, last), Tarn::eOk);
        std::uint32_t before = 9;
        std::uint32_t after = 9;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            // This kind of shortage is reported through the status, so the call needs no handler
            // for an exception.
            kodb::test::ScopedNothrowAllocationFault fault(nth);
            status = kodbCollapseGraphNode(&chain, source, before, after);
            fired = fault.failed();
        }
        KoArray<std::uint32_t> left;
        ASSERT_EQ(chain.getAllNodes(left), Tarn::eOk);
        KoDbEvalEdgeInfo info;
        if (status == Tarn::eOk) {
            EXPECT_FALSE(fired);
            // Nodes 1, 2 and 3 are gone, leaving 4 and 5. The list comes in the order of the ids,
            // hence last before other.
            EXPECT_EQ(vec(left), (std::vector<std::uint32_t>{last, other}));
            EXPECT_EQ(chain.getEdgeInfo(other, last, info), Tarn::eOk);
            EXPECT_EQ(before, other);
            EXPECT_EQ(after, last);
        } else {
            ++faults;
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            // The whole list is compared: had the collapse begun to take nodes out before its
            // lists were ready, source would be missing here.
            EXPECT_EQ(vec(left), ids);
            EXPECT_EQ(chain.getEdgeInfo(source, first, info), Tarn::eOk);
            EXPECT_EQ(chain.getEdgeInfo(middle, last, info), Tarn::eOk);
            // The joining edge must not exist either, or the chain would be whole but no longer
            // the same.
            EXPECT_NE(chain.getEdgeInfo(other, last, info), Tarn::eOk);
        }
        // The graph deletes the expressions it still holds; those it let go are the test's.
        for (std::size_t i = 0; i < held.size(); ++i)
            if (left.contains(ids[i]))
                (void)held[i].release();
        if (!fired)
            break;
    }
    // One or two faults could all fall in the first list the call makes; asking for three carries
    // the shortage further into the collapse.
    EXPECT_GE(faults, 3);
}

TEST_F(LooseGraph, ActivationFlowsDownstreamAndOneWayThroughAnInvertiblePair)
{
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    const std::uint32_t c = add("c");
    const std::uint32_t d = add("d");
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(b, c, true), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(d, a), Tarn::eOk);
    KoArray<std::uint32_t> activated;
    KoArray<std::uint32_t> cyclic;
    // The graph is d -> a -> b with b and c an invertible pair. Starting from b, activation
    // reaches c and leaves a and d alone, since they lie upstream.
    ASSERT_EQ(graph.activate(ids({b}), &activated, &cyclic), Tarn::eOk);
    EXPECT_EQ(vec(activated), (std::vector<std::uint32_t>{b, c}));
    EXPECT_TRUE(cyclic.isEmpty());
    // Preset to the opposite of the expected answer, so that a call which leaves the flag
    // untouched fails the check.
    bool active = false;
    ASSERT_EQ(graph.getIsActive(c, active), Tarn::eOk);
    EXPECT_TRUE(active);
    ASSERT_EQ(graph.getIsActive(a, active), Tarn::eOk);
    EXPECT_FALSE(active);
    KoArray<KoDbEvalEdgeInfo*> edges;
    ASSERT_EQ(graph.getOutgoingEdges(c, edges), Tarn::eOk);
    ASSERT_EQ(edges.length(), 1);
    // The pair was entered from b, so its half leading back from c to b is suppressed; otherwise b
    // and c would each wait for the other.
    EXPECT_TRUE(edges[0]->isSuppressed());
    delete edges[0];
}

TEST_F(LooseGraph, EvaluationRunsInDependencyOrderWithCyclesLast)
{
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    const std::uint32_t c = add("c");
    const std::uint32_t d = add("d");
    ASSERT_EQ(graph.addEdge(c, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(b, a), Tarn::eOk);
    // This edge and the next make c and d depend on each other, while b and a hang downstream of
    // that loop.
    ASSERT_EQ(graph.addEdge(d, c), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(c, d), Tarn::eOk);
    KoArray<std::uint32_t> cyclic;
    EXPECT_EQ(graph.activate(ids({a, b, c, d}), nullptr, &cyclic), Tarn::eGraphCyclesFound);
    // All four nodes are reported, a and b among them, though the loop itself is just c and d: a
    // node that depends on a cycle counts as cyclic too.
    EXPECT_EQ(vec(cyclic), (std::vector<std::uint32_t>{a, b, c, d}));
    take();
    const KoArray<std::uint32_t> all = ids({a, b, c, d});
    // Cycles do not stop an evaluation. It answers eOk and runs the cyclic nodes in the order of
    // their ids.
    ASSERT_EQ(graph.evaluate(nullptr, &all), Tarn::eOk);
    const std::vector<std::string> told = take();
    // The log opens with one "start" line for each of the four nodes, so the evaluations are
    // entries 4 to 7.
    const std::vector<std::string> evaluated(told.begin() + 4, told.begin() + 8);
    EXPECT_EQ(evaluated, (std::vector<std::string>{"eval a", "eval b", "eval c", "eval d"}));

    // Without the cycle the order follows the edges, breadth first in the order they were added.
    ASSERT_EQ(graph.removeEdge(d, c), Tarn::eOk);
    ASSERT_EQ(graph.evaluate(nullptr, &all), Tarn::eOk);
    const std::vector<std::string> ordered = take();
    // The edges left are c -> b, b -> a and c -> d. c has no input and goes first, then b and d,
    // which it feeds, then a, which waits for b.
    EXPECT_EQ(std::vector<std::string>(ordered.begin() + 4, ordered.begin() + 8),
              (std::vector<std::string>{"eval c", "eval b", "eval d", "eval a"}));
}

// A failure ends the walk: what comes after it would consume a result that was not made.
TEST_F(LooseGraph, AFailedNodeStopsTheEvaluationAndEveryNodeHearsTheAbort)
{
    const std::uint32_t a = add("a", Tarn::eInvalidInput);
    const std::uint32_t b = add("b");
    const std::uint32_t idle = add("idle");
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    take();
    const KoArray<std::uint32_t> start = ids({a});
    EXPECT_EQ(graph.evaluate(nullptr, &start), Tarn::eInvalidInput);
    // Only a was asked for, but b starts active because it is downstream. b is then never
    // evaluated, and every node, the idle one included, hears an abort in place of an end.
    EXPECT_EQ(take(), (std::vector<std::string>{"start a+", "start b+", "start idle-", "eval a", "abort a+", "abort b+",
                                                "abort idle-"}));
    bool active = true;
    ASSERT_EQ(graph.getIsActive(b, active), Tarn::eOk);
    EXPECT_FALSE(active); // the flags live for one evaluation
    (void)idle;
}

TEST_F(LooseGraph, IdsFillTheFirstGapOnceTheHighestIsFreed)
{
    for (int i = 0; i < 5; ++i)
        add("n");
    EXPECT_EQ(add("six"), 6u);
    std::vector<KoDbObject*> removed;
    for (const std::uint32_t id : {2u, 4u, 5u}) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(graph.getNode(id, KoDb::kForRead, object), Tarn::eOk);
        // Removal does not delete the object, so the pointers are kept and freed at the end of the
        // test.
        removed.push_back(object);
        ASSERT_EQ(graph.removeNode(id), Tarn::eOk);
    }
    // Writing compacts the graph: the removed records leave the id map.
    KoDbMemoryZsfFiler filer;
    // What is written is not looked at; the call is made for its effect on the graph, and the ids
    // checked below depend on it.
    ASSERT_EQ(graph.zsfOutFields(&filer), Tarn::eOk);
    // Ids 2, 4 and 5 are free and the lowest is given out. lastNodeId follows the id given last,
    // while maxNodeId stays at 6 because node 6 is still there.
    EXPECT_EQ(add("next"), 2u);
    EXPECT_EQ(graph.lastNodeId(), 2u);
    EXPECT_EQ(graph.maxNodeId(), 6u);
    for (KoDbObject* object : removed)
        delete object;
}

TEST_F(LooseGraph, GraphsCompareByNodesExpressionsAndEdges)
{
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    KoDbEvalGraph copy;
    ASSERT_EQ(copy.copyFrom(&graph), Tarn::eOk);
    EXPECT_TRUE(copy.equals(&graph));
    KoDbEvalEdgeInfo info;
    ASSERT_EQ(copy.getEdgeInfo(a, b, info), Tarn::eOk);
    ASSERT_EQ(copy.removeEdge(a, b), Tarn::eOk);
    // The copy now has the same nodes and one edge fewer, so it fits inside the original but not
    // the other way round, and equality needs both.
    EXPECT_TRUE(copy.isSubgraphOf(&graph));
    EXPECT_FALSE(graph.isSubgraphOf(&copy));
    EXPECT_FALSE(copy.equals(&graph));
    // A copy of a graph with a removed edge leaves the edge out; copied again, nothing changes.
    KoDbEvalGraph again;
    ASSERT_EQ(again.copyFrom(&copy), Tarn::eOk);
    EXPECT_TRUE(again.equals(&copy));
    EXPECT_NE(again.getEdgeInfo(a, b, info), Tarn::eOk);
    KoDbEvalGraph third;
    ASSERT_EQ(third.copyFrom(&again), Tarn::eOk);
    EXPECT_TRUE(third.equals(&again));
    EXPECT_TRUE(third.isSubgraphOf(&graph));

    KoDbEvalExpr plain;
    Connectable connectable;
    // Expressions of different types are unequal, and so is a null operand, which is answered with
    // false and not an error.
    EXPECT_FALSE(plain.equals(&connectable));
    EXPECT_TRUE(plain.equals(&plain));
    EXPECT_FALSE(plain.equals(nullptr));
}

// A node or an edge, an invertible pair among them, that a throwing shortage stops is not added in part: the
// graph keeps its nodes, its edges and the ids it hands out next. The expressions hear quietly, so that every
// allocation is the graph's.
TEST_F(LooseGraph, ANodeOrEdgeThatRunsOutOfMemoryLeavesTheGraphAsItWas)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    ASSERT_EQ(graph.addNode(new KoDbEvalExpr, a), Tarn::eOk);
    ASSERT_EQ(graph.addNode(new KoDbEvalExpr, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(b, a), Tarn::eOk);
    // Gives the incoming edges and then the outgoing ones, by value, so a list taken before the
    // fault can be compared with one taken after it.
    const auto edges = [this](std::uint32_t node) {
        std::vector<KoDbEvalEdgeInfo> all;
        EXPECT_EQ(kodb::evaluation::appendEdgeInfos(graph, node, true, all), Tarn::eOk);
        EXPECT_EQ(kodb::evaluation::appendEdgeInfos(graph, node, false, all), Tarn::eOk);
        return all;
    };
    // The edge goes first and the graph is kept between the rounds, so the node round starts from
    // a graph that already holds the invertible pair.
    for (const bool edge : {true, false}) {
        int faults = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (edge ? "edge" : "node") << ", nth " << nth);
            KoArray<std::uint32_t> nodesBefore;
            ASSERT_EQ(graph.getAllNodes(nodesBefore), Tarn::eOk);
            const std::vector<KoDbEvalEdgeInfo> aBefore = edges(a);
            const std::vector<KoDbEvalEdgeInfo> bBefore = edges(b);
            const std::uint32_t lastBefore = graph.lastNodeId();
            // Made before the fault is armed, so that its own allocation is not counted among the
            // graph's.
            auto* made = new KoDbEvalExpr;
            // Frees the expression in every pass where the graph did not take it, which covers
            // each failed addition and the whole edge round.
            std::unique_ptr<KoDbEvalExpr> owned(made);
            bool thrown = false;
            bool fired = false;
            std::uint32_t id = 0;
            {
                kodb::test::ScopedAllocationFault fault(nth);
                try {
                    if (edge) {
                        EXPECT_EQ(graph.addEdge(a, b, true), Tarn::eOk);
                    } else {
                        EXPECT_EQ(graph.addNode(made, id), Tarn::eOk);
                    }
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
                fired = fault.failed();
            }
            if (!thrown) {
                // A pass that ends without a throw must be one in which the fault did not fire; a
                // shortage that the graph swallowed would be caught here.
                EXPECT_FALSE(fired);
                // Once the node is added the graph owns the expression, so the test has to let go
                // of it.
                if (!edge)
                    (void)owned.release();
                break;
            }
            ++faults;
            KoArray<std::uint32_t> nodesAfter;
            ASSERT_EQ(graph.getAllNodes(nodesAfter), Tarn::eOk);
            EXPECT_EQ(vec(nodesAfter), vec(nodesBefore));
            EXPECT_EQ(edges(a), aBefore);
            EXPECT_EQ(edges(b), bBefore);
            // The last id must not move either, or the next node added would skip a number after a
            // failed attempt.
            EXPECT_EQ(graph.lastNodeId(), lastBefore);
            EXPECT_EQ(made->nodeId(), 0u);
        }
        EXPECT_GE(faults, 1);
    }
    // The pair took the place of the edge it reverses.
    KoDbEvalEdgeInfo info;
    ASSERT_EQ(graph.getEdgeInfo(a, b, info), Tarn::eOk);
    EXPECT_TRUE(info.isInvertible());
}

// A comparison whose edge lists run out of memory, of this graph or of the other, of either kind, is false or lets
// the failure out, and frees every list it took: before, the list of this graph leaked when the other's failed.
TEST_F(LooseGraph, AComparisonThatRunsOutOfMemoryFreesTheListsItTook)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    const std::uint32_t c = add("c");
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(b, c), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(a, c), Tarn::eOk);
    KoDbEvalGraph copy;
    ASSERT_EQ(copy.copyFrom(&graph), Tarn::eOk);
    ASSERT_TRUE(graph.isSubgraphOf(&copy));
    for (const bool nothrow : {true, false}) {
        int faults = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (nothrow ? "answering null" : "throwing") << ", nth " << nth);
            // A comparison that throws leaves this false, so the one check below holds for both
            // kinds of shortage.
            bool result = false;
            bool fired = false;
            {
                kodb::test::ScopedEitherAllocationFault fault(nothrow, nth);
                // The count of live blocks is taken just before and just after the comparison, so
                // a list that was made and not freed shows as a difference.
                const std::int64_t before = kodb::test::threadLiveBlocks();
                try {
                    result = graph.isSubgraphOf(&copy);
                } catch (const std::bad_alloc&) {
                }
                EXPECT_EQ(kodb::test::threadLiveBlocks(), before) << "blocks left behind";
                fired = fault.failed();
            }
            if (!fired) {
                EXPECT_TRUE(result);
                break;
            }
            ++faults;
            EXPECT_FALSE(result);
        }
        // A single fault could strike the first list, when there is nothing yet to free. From the
        // second on, earlier allocations are outstanding when the failure comes.
        EXPECT_GE(faults, 2);
    }
}

// The copy's records file exactly as the source's: every link of every node and edge, after the source was
// compacted past a removed node and a removed edge.
TEST_F(LooseGraph, ACopyFilesItsRecordsAsItsSourceDoes)
{
    const std::uint32_t a = add("a");
    const std::uint32_t b = add("b");
    const std::uint32_t c = add("c");
    const std::uint32_t d = add("d");
    const std::uint32_t e = add("e");
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(a, c), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(b, d), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(c, d, true), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(a, e), Tarn::eOk);
    // Gives this edge a count of 2, so the comparison of bytes covers counts as well as links.
    ASSERT_EQ(graph.addEdge(a, e), Tarn::eGraphEdgeAlreadyExists);
    ASSERT_EQ(graph.addEdge(e, d), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(c, e), Tarn::eOk);
    // The edge had a count of 1, so this removes it. Together with the removal of b, which also
    // takes a -> b and b -> d, it leaves gaps among the source's records.
    ASSERT_EQ(graph.removeEdge(c, e), Tarn::eOk);
    KoDbObject* removed = nullptr;
    ASSERT_EQ(graph.getNode(b, KoDb::kForRead, removed), Tarn::eOk);
    ASSERT_EQ(graph.removeNode(b), Tarn::eOk);
    const std::unique_ptr<KoDbObject> gone(removed);
    // Returns a copy of the bytes, as the filer that holds them ends with the call.
    const auto filed = [](const KoDbEvalGraph& source) {
        KoDbZsfCopyFiler filer;
        EXPECT_EQ(source.zsfOutFields(&filer), Tarn::eOk);
        return std::vector<std::uint8_t>(filer.data(), filer.data() + filer.size());
    };
    KoDbEvalGraph copy;
    ASSERT_EQ(copy.copyFrom(&graph), Tarn::eOk);
    // Equal bytes are a stricter demand than equals(): the order and the links of the records must
    // match too, not just the nodes and edges they describe.
    EXPECT_EQ(filed(copy), filed(graph));
    EXPECT_TRUE(copy.equals(&graph));
    KoDbEvalGraph again;
    ASSERT_EQ(again.copyFrom(&copy), Tarn::eOk);
    EXPECT_EQ(filed(again), filed(graph));
    (void)d;
}

TEST_F(LooseGraph, AddGraphMovesNodesUnderNewIds)
{
    const std::uint32_t a = add("a");
    KoDbEvalGraph other;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    // These recorders write to the fixture's log although they start in another graph; the fixture
    // outlives both graphs' use of it.
    ASSERT_EQ(other.addNode(new Recorder(&log, "x"), x), Tarn::eOk);
    ASSERT_EQ(other.addNode(new Recorder(&log, "y"), y), Tarn::eOk);
    ASSERT_EQ(other.addEdge(x, y), Tarn::eOk);
    KoDbEvalIdMap* map = nullptr;
    // Moving a graph into itself is refused, so the map is made by the next call and handed to the
    // caller to delete.
    EXPECT_EQ(graph.addGraph(&graph, map), Tarn::eSelfReference);
    ASSERT_EQ(graph.addGraph(&other, map), Tarn::eOk);
    const std::unique_ptr<KoDbEvalIdMap> owned(map);
    // In their own graph x and y were 1 and 2. Id 1 is taken here by a, so they become 2 and 3,
    // and the map leads from the old id to the new.
    EXPECT_EQ(map->find(x), 2u);
    EXPECT_EQ(map->find(y), 3u);
    KoDbEvalEdgeInfo info;
    EXPECT_EQ(graph.getEdgeInfo(2, 3, info), Tarn::eOk);
    KoArray<std::uint32_t> rest;
    ASSERT_EQ(other.getAllNodes(rest), Tarn::eOk);
    // The nodes are moved and not copied: the other graph is left empty, and each expression has
    // one owner.
    EXPECT_TRUE(rest.isEmpty());
    (void)a;
}

TEST(EvalContext, KeepsTheFirstValueOfAKeyAndWalksInKeyOrder)
{
    KoDbEvalContext context;
    int one = 1;
    int two = 2;
    context.insertAt(KoDbEvalContextPair(u"b", &one));
    // A second value for a key already there is dropped without notice, so the lookup of "b" below
    // still finds the first.
    context.insertAt(KoDbEvalContextPair(u"b", &two));
    context.insertAt(KoDbEvalContextPair(u"a", &two));
    // A pair with a null key is not kept; the walk below meets just the two named keys.
    context.insertAt(KoDbEvalContextPair(nullptr, &two));
    KoDbEvalContextPair pair(u"b", nullptr);
    ASSERT_EQ(context.getAt(pair), Tarn::eOk);
    EXPECT_EQ(pair.value(), &one);
    // Keys are told apart by case, so "B" is missing although "b" is there.
    KoDbEvalContextPair missing(u"B", nullptr);
    EXPECT_EQ(context.getAt(missing), Tarn::eInvalidKey);

    std::unique_ptr<KoDbEvalContextIterator> iterator(context.newIterator());
    std::u16string keys;
    for (; !iterator->done(); iterator->next())
        keys += iterator->contextPair().key();
    // "b" went in first, yet the walk gives "a" before it: the order comes from the keys and not
    // from the insertions.
    EXPECT_EQ(keys, u"ab");
    // Past the last pair the iterator still answers, with a null key, so done() has to be asked
    // before a key is used as text.
    EXPECT_EQ(iterator->contextPair().key(), nullptr);
    KoDbEvalContextIterator unattached;
    EXPECT_TRUE(unattached.done());
    EXPECT_FALSE(unattached.next());

    kodbSetEvalMode(context, 2);
    EXPECT_TRUE(kodbHasEvalMode(context, 2));
    // Unlike insertAt, setting the mode replaces the earlier one, so a context has one mode at a
    // time.
    kodbSetEvalMode(context, 3);
    EXPECT_FALSE(kodbHasEvalMode(context, 2));
    EXPECT_TRUE(kodbHasEvalMode(context, 3));
    // The mode is an ordinary entry under its own key, and removing that key clears it.
    context.removeAt(kodbEvalModeKey);
    EXPECT_FALSE(kodbHasEvalMode(context, 3));
}

TEST(EvalContext, FindsKeysThatShareHeadsInSmallAndLargeContexts)
{
    // Keys of one length and of several, that share heads; the first few fit a small context, all of them do not.
    const std::u16string keys[] = {u"KEY",  u"KEYS", u"KEY_A", u"KEY_B", u"KEY_AB", u"KEX",   u"KEZ",
                                   u"KEY_", u"K",    u"KE",    u"KEYA",  u"KEY_BA", u"KEY_AA"};
    // The numbers themselves do not matter. The address of each element tells which entry a lookup
    // found, so the vector must not be resized while contexts point into it.
    std::vector<int> values(std::size(keys));
    // First 3 keys, then all 13, so that lookups are tried in a context of either size.
    for (const std::size_t held : {std::size_t{3}, std::size(keys)}) {
        KoDbEvalContext context;
        for (std::size_t i = 0; i < held; ++i)
            context.insertAt(KoDbEvalContextPair(keys[i].c_str(), &values[i]));
        // Goes through all the keys, also those not inserted. With 3 held, "KEY_B" must miss
        // although "KEY_A" is there, and the pair's value must stay null.
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            KoDbEvalContextPair pair(keys[i].c_str(), nullptr);
            EXPECT_EQ(context.getAt(pair), i < held ? Tarn::eOk : Tarn::eInvalidKey) << i;
            EXPECT_EQ(pair.value(), i < held ? &values[i] : nullptr) << i;
        }
        KoDbEvalContextPair none(u"", nullptr);
        EXPECT_EQ(context.getAt(none), Tarn::eInvalidKey);
        // "KEY" is the head of "KEYS", and both are held in either size. Removing the shorter must
        // leave the longer one findable.
        context.removeAt(u"KEY");
        KoDbEvalContextPair removed(u"KEY", nullptr);
        EXPECT_EQ(context.getAt(removed), Tarn::eInvalidKey);
        KoDbEvalContextPair kept(u"KEYS", nullptr);
        EXPECT_EQ(context.getAt(kept), Tarn::eOk);
    }
}

TEST(EvalConnectable, HasNoConnectionsOfItsOwn)
{
    Connectable node;
    KoDbEvalVariant value;
    // A name that is not there is an error for the value, whereas listing the names below succeeds
    // with an empty list.
    EXPECT_EQ(node.getConnectionValue(KoString(u"any"), value), Tarn::eKeyNotFound);
    EXPECT_FALSE(node.hasConnectionNamed(KoString(u"any")));
    KoArray<KoString> names;
    EXPECT_EQ(node.getConnectionNames(names), Tarn::eOk);
    EXPECT_TRUE(names.isEmpty());
}

} // namespace

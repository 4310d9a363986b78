/*
 * Tests the graph classes and kodbHighestSetBit(): the search for cycles and its stored list,
 * marks and edge counts, the collection of reachable nodes, and deletion. Nodes made with new are
 * handed to a graph by addNode(), and an edge from a node without a graph is refused. The two
 * local helpers bring node lists into one order, so the tests compare which nodes are listed and
 * not their sequence.
 */
#include <kodb/database/ids/graph.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<KoDbGraphNode*> nodes(const KoArray<KoDbGraphNode*>* list)
{
    std::vector<KoDbGraphNode*> out;
    // A graph without cycles gives a null list, which becomes an empty vector here.
    if (list)
        out.assign(list->begin(), list->end());
    std::sort(out.begin(), out.end());
    return out;
}

// The list is taken by value, so a braced list can be passed and the copy sorted by address just
// as nodes() does.
std::vector<KoDbGraphNode*> sorted(std::vector<KoDbGraphNode*> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

TEST(Graph, FindsTheNodesOnOrLeadingIntoCycles)
{
    KoDbGraph graph;
    auto* p = new KoDbGraphNode;
    auto* q = new KoDbGraphNode;
    auto* r = new KoDbGraphNode;
    auto* s = new KoDbGraphNode;
    auto* t = new KoDbGraphNode;
    for (KoDbGraphNode* node : {p, q, r, s, t})
        ASSERT_EQ(graph.addNode(node), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(p, q), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(q, r), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(r, p), Tarn::eOk);
    // s lies on no cycle but leads into one, so it is expected in the list. t has no edges and is
    // left out.
    ASSERT_EQ(graph.addEdge(s, p), Tarn::eOk);

    EXPECT_TRUE(graph.findCycles());
    EXPECT_EQ(nodes(graph.cycleList()), sorted({p, q, r, s}));
    EXPECT_TRUE(graph.findCycles()); // unchanged: the answer of the last search

    // Breaking the edge that closes the cycle empties the list.
    ASSERT_EQ(graph.breakCycleEdge(r, p), Tarn::eOk);
    // Without r to p only the chain s, p, q, r remains, so all four nodes drop out at once, before
    // findCycles() runs again.
    EXPECT_EQ(graph.cycleList(), nullptr);
    EXPECT_FALSE(graph.findCycles());
}

TEST(Graph, ASelfEdgeIsACycleButASingleNodeGraphNeverReportsOne)
{
    KoDbGraph single;
    auto* alone = new KoDbGraphNode;
    ASSERT_EQ(single.addNode(alone), Tarn::eOk);
    ASSERT_EQ(alone->addRefTo(alone), Tarn::eOk);
    // The self edge exists, yet with one node the answer is false. The same edge in the two-node
    // graph below is reported.
    EXPECT_FALSE(single.findCycles());
    EXPECT_EQ(single.cycleList(), nullptr);

    KoDbGraph pair;
    auto* a = new KoDbGraphNode;
    auto* b = new KoDbGraphNode;
    ASSERT_EQ(pair.addNode(a), Tarn::eOk);
    ASSERT_EQ(pair.addNode(b), Tarn::eOk);
    ASSERT_EQ(b->addRefTo(b), Tarn::eOk);
    EXPECT_TRUE(pair.findCycles());
    EXPECT_EQ(nodes(pair.cycleList()), std::vector<KoDbGraphNode*>{b});
}

TEST(Graph, TheRootMarksItsFirstLevelUntilItsLastEdgeGoes)
{
    auto* root = new KoDbGraphNode;
    KoDbGraph graph(root);
    auto* child = new KoDbGraphNode;
    ASSERT_EQ(graph.addNode(child), Tarn::eOk);
    ASSERT_EQ(root->addRefTo(child), Tarn::eOk);
    // The second reference to the same child counts separately: the first removal leaves one and
    // the mark stays, the second takes the mark away, and a third finds nothing to remove.
    ASSERT_EQ(root->addRefTo(child), Tarn::eOk);
    ASSERT_EQ(root->removeRefTo(child), Tarn::eOk);
    EXPECT_TRUE(child->isMarkedAs(KoDbGraphNode::kMarkFirstLevel));
    ASSERT_EQ(root->removeRefTo(child), Tarn::eOk);
    EXPECT_FALSE(child->isMarkedAs(KoDbGraphNode::kMarkFirstLevel));
    EXPECT_EQ(root->removeRefTo(child), Tarn::eKeyNotFound);

    // This mark follows the root's edges alone, so callers can neither set nor clear it.
    EXPECT_EQ(child->markAs(KoDbGraphNode::kMarkFirstLevel), Tarn::eInvalidInput);
    EXPECT_EQ(child->clear(KoDbGraphNode::kMarkFirstLevel), Tarn::eInvalidInput);

    // This node lives on the stack and is not added to a graph, so it has no owner.
    KoDbGraphNode stray;
    EXPECT_EQ(stray.addRefTo(child), Tarn::eOwnerNotSet);
    // A node of no graph is not one of another graph: the edge fails as the node's own would.
    EXPECT_EQ(graph.addEdge(&stray, child), Tarn::eOwnerNotSet);
    EXPECT_EQ(graph.breakCycleEdge(&stray, child), Tarn::eOwnerNotSet);
    EXPECT_EQ(graph.addNode(child), Tarn::eInvalidOwnerObject);
}

TEST(Graph, GetOutgoingCollectsACycleOnceAndDeletedNodesLeaveNoEdges)
{
    KoDbGraph graph;
    auto* a = new KoDbGraphNode;
    auto* b = new KoDbGraphNode;
    auto* c = new KoDbGraphNode;
    for (KoDbGraphNode* node : {a, b, c})
        ASSERT_EQ(graph.addNode(node), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(a, b), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(b, c), Tarn::eOk);
    ASSERT_EQ(graph.addEdge(c, a), Tarn::eOk);

    KoArray<KoDbGraphNode*> list(0, 8);
    // The list is both input and output: it starts with a, gains b and c, and does not take a
    // again when c leads back to it.
    list.append(a);
    graph.getOutgoing(list);
    EXPECT_EQ(nodes(&list), sorted({a, b, c}));
    EXPECT_TRUE(a->isMarkedAs(KoDbGraphNode::kMarkSelected));

    ASSERT_EQ(graph.delNode(b), Tarn::eOk);
    // The only edge out of a went to b and the only edge into c came from b, so both counts fall
    // to 0. The edge from c to a is not affected.
    EXPECT_EQ(a->numOut(), 0);
    EXPECT_EQ(c->numIn(), 0);
    EXPECT_EQ(graph.numNodes(), 2);
}

TEST(Graph, AnIdGraphFindsItsNodesByIdUntilTheyAreDeleted)
{
    KoDbObjectIdGraph graph;
    // The address is made up and serves only as a key; nothing in this test may follow it to a
    // stub.
    const KoDbObjectId id(reinterpret_cast<KoDbStub*>(0x1000));
    auto* node = new KoDbObjectIdGraphNode(id);
    EXPECT_EQ(graph.findNode(id), nullptr);
    ASSERT_EQ(graph.addNode(node), Tarn::eOk);
    EXPECT_EQ(graph.findNode(id), node);
    ASSERT_EQ(graph.delNode(node), Tarn::eOk);
    EXPECT_EQ(graph.findNode(id), nullptr);
}

TEST(Graph, TheHighestMemberOfASparseBitTable)
{
    // A number is split into four parts of eight bits: three levels of 256 pointers, then a leaf
    // of 32 bytes with one bit per member. Null pointers stand for empty ranges.
    std::uint8_t leafLow[32] = {};
    std::uint8_t leafHigh[32] = {};
    void* level3Low[256] = {};
    void* level3High[256] = {};
    void* level2Low[256] = {};
    void* level2High[256] = {};
    void* table[256] = {};
    // Starts at 1 so that the later result 0 is seen to have been written.
    std::uint32_t number = 1;
    EXPECT_FALSE(kodbHighestSetBit(nullptr, number));
    EXPECT_FALSE(kodbHighestSetBit(table, number));

    level3Low[0] = leafLow;
    level2Low[0] = level3Low;
    table[0] = level2Low;
    EXPECT_FALSE(kodbHighestSetBit(table, number)); // every leaf empty
    leafLow[0] = 1;
    ASSERT_TRUE(kodbHighestSetBit(table, number));
    EXPECT_EQ(number, 0u);

    leafLow[0] |= 1u << 5;
    // Byte 31, bit 7 is member 31 * 8 + 7 = 255 of its leaf. With index 255 on the three levels
    // above, the number is 0xFFFFFFFF, which must win over members 0 and 5.
    leafHigh[31] = 0x80;
    level3High[255] = leafHigh;
    level2High[255] = level3High;
    table[255] = level2High;
    ASSERT_TRUE(kodbHighestSetBit(table, number));
    EXPECT_EQ(number, 4294967295u);
}

/*
 * Checks that an evaluation graph keeps its nodes, values and edges through drawing files,
 * exchange files and undo, and that audits and damaged records are handled. The round trip and
 * undo tests turn the graph into lines of text and compare the lists, so a lost node or a wrong
 * edge count shows up as a differing line. One builder fills the graph for the round trips and the
 * damaged exchange records, while the binary records are written word by word. Graphs and nodes
 * are closed after use because later steps open them again.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/evaluation/eval_expr.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kKey = u"TEST_GRAPH";

// Renders a value so that equal results in two databases give equal text. Of a text only the
// length is shown, and of an id only whether it is null. Reals have the six decimals of
// std::to_string, so 2.5 gives "real 2.500000".
std::string describe(const KoDbEvalVariant& value)
{
    switch (value.type()) {
    case KoDbEvalVariant::kReal: return "real " + std::to_string(value.real());
    case KoDbEvalVariant::kInt16: return "short " + std::to_string(value.int16());
    case KoDbEvalVariant::kInt32: return "long " + std::to_string(value.int32());
    case KoDbEvalVariant::kText: return "text of " + std::to_string(std::u16string(value.text()).size());
    case KoDbEvalVariant::kPoint3d:
        return "point " + std::to_string(value.x()) + "," + std::to_string(value.y()) + "," + std::to_string(value.z());
    case KoDbEvalVariant::kObjectId: return value.objectId().isNull() ? "null id" : "id";
    case KoDbEvalVariant::kNone: return "none";
    default: return "type " + std::to_string(value.type());
    }
}

// The nodes with their values and the edges with their counts and flags, in node order.
std::vector<std::string> describe(const KoDbEvalGraph& graph)
{
    std::vector<std::string> lines;
    KoArray<std::uint32_t> nodes;
    EXPECT_EQ(graph.getAllNodes(nodes), Tarn::eOk);
    for (int i = 0; i < nodes.length(); ++i) {
        KoDbObject* object = nullptr;
        EXPECT_EQ(graph.getNode(nodes[i], KoDb::kForRead, object), Tarn::eOk);
        // A node of another class gets no line of its own, though its edges are still listed.
        if (auto* expression = KoDbEvalExpr::cast(object)) {
            lines.push_back(std::to_string(nodes[i]) + ": " + describe(expression->value()) + " as " +
                            std::to_string(expression->nodeId()));
        }
        if (object && object->database()) {
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        // The edge records belong to the caller, so each one is deleted below once it is printed.
        KoArray<KoDbEvalEdgeInfo*> edges;
        EXPECT_EQ(graph.getOutgoingEdges(nodes[i], edges), Tarn::eOk);
        for (int e = 0; e < edges.length(); ++e) {
            // An invertible edge is listed from both of its ends: the one edge between 2 and 3
            // gives "2>3 x1 inv" and "3>2 x1 inv".
            lines.push_back(std::to_string(edges[e]->from()) + ">" + std::to_string(edges[e]->to()) + " x" +
                            std::to_string(edges[e]->refCount()) + (edges[e]->isInvertible() ? " inv" : ""));
            delete edges[e];
        }
    }
    return lines;
}

// Callers pass the new object to addNode, which places it in the database, and then close it
// rather than delete it.
KoDbEvalExpr* expressionWith(const KoDbEvalVariant& value)
{
    auto* expression = new KoDbEvalExpr;
    expression->setValue(value);
    return expression;
}

// Builds a graph of five values under the key; the fourth node is removed again, so that the files hold a
// compacted graph.
void buildGraph(KoDbDatabase& database)
{
    // The key holds one graph, so a second create is refused. A failed ASSERT in this helper ends
    // the helper, not the test that called it.
    ASSERT_EQ(KoDbEvalGraph::createGraph(&database, kKey), Tarn::eOk);
    EXPECT_EQ(KoDbEvalGraph::createGraph(&database, kKey), Tarn::eAlreadyInDb);
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(&database, kKey, graph, KoDb::kForWrite), Tarn::eOk);
    // Six values get the ids 1 to 6 in this order, and ids[3] is node 4. Once it is erased, 1, 2,
    // 3, 5 and 6 remain, and the files have to keep that gap.
    const std::vector<KoDbEvalVariant> values = {KoDbEvalVariant(2.5),
                                                 KoDbEvalVariant(u"width"),
                                                 KoDbEvalVariant(KoGePoint3d(1, 2, 3)),
                                                 KoDbEvalVariant(std::int16_t{7}),
                                                 KoDbEvalVariant(database.blockTableId()),
                                                 KoDbEvalVariant(std::int32_t{-4})};
    std::vector<std::uint32_t> ids;
    for (const KoDbEvalVariant& value : values) {
        KoDbEvalExpr* expression = expressionWith(value);
        std::uint32_t id = 0;
        // Adding gives the expression an object id and makes the graph its owner, but leaves it
        // open, hence the close below.
        ASSERT_EQ(graph->addNode(expression, id), Tarn::eOk);
        EXPECT_FALSE(expression->objectId().isNull());
        EXPECT_EQ(expression->ownerId(), graph->objectId());
        ASSERT_EQ(expression->close(), Tarn::eOk);
        ids.push_back(id);
    }
    ASSERT_EQ(graph->addEdge(ids[0], ids[1]), Tarn::eOk);
    // This is not a plain refusal: the existing edge gains a second reference, which is why
    // kExpected has "1>2 x2".
    ASSERT_EQ(graph->addEdge(ids[0], ids[1]), Tarn::eGraphEdgeAlreadyExists);
    ASSERT_EQ(graph->addEdge(ids[1], ids[2], true), Tarn::eOk);
    // This edge starts at node 4 and goes away with it, so 4>5 is absent from the expected lines
    // while 5>6 stays.
    ASSERT_EQ(graph->addEdge(ids[3], ids[4]), Tarn::eOk);
    ASSERT_EQ(graph->addEdge(ids[4], ids[5]), Tarn::eOk);
    ASSERT_EQ(kodbDetachAndEraseObject(graph, ids[3]), Tarn::eOk);
    ASSERT_EQ(graph->close(), Tarn::eOk);
}

// The state after a round trip. Ids are not renumbered when the record is compacted, so 5 follows
// 3, and the object id held by node 5 comes back null.
const std::vector<std::string> kExpected = {"1: real 2.500000 as 1",
                                            "1>2 x2",
                                            "2: text of 5 as 2",
                                            "2>3 x1 inv",
                                            "3: point 1.000000,2.000000,3.000000 as 3",
                                            "3>2 x1 inv",
                                            "5: null id as 5",
                                            "5>6 x1",
                                            "6: long -4 as 6"};

// A missing graph gives an empty list, which differs from the expected lines, so the failure is
// reported without a null graph being used.
std::vector<std::string> graphOf(KoDbDatabase& database)
{
    KoDbEvalGraph* graph = nullptr;
    EXPECT_EQ(KoDbEvalGraph::getGraph(&database, kKey, graph, KoDb::kForRead), Tarn::eOk);
    if (!graph)
        return {};
    std::vector<std::string> lines = describe(*graph);
    EXPECT_EQ(graph->close(), Tarn::eOk);
    return lines;
}

TEST(EvalGraphFiling, ADrawingFileKeepsTheGraphItsValuesAndItsEdgesInEveryVersion)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2007, static_cast<KoDb::KoDbZsfVersion>(27)}) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::u16string name = folder.path("graph.zsf").u16string();
        // Declared outside the block so that the lines outlive the saved database; the file is
        // read only after that database is gone.
        std::vector<std::string> before;
        {
            KoDbDatabase database(true, true);
            buildGraph(database);
            before = graphOf(database);
            ASSERT_EQ(database.saveAs(name.c_str(), true, version), Tarn::eOk);
        }
        std::vector<std::string> expected = kExpected;
        // Removed with its edges; in memory the object id value keeps its id.
        for (std::string& line : before)
            if (line == "5: id as 5")
                line = "5: null id as 5";
        EXPECT_EQ(before, expected);
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
        EXPECT_EQ(graphOf(read), expected);
    }
}

TEST(EvalGraphFiling, AnExchangeFileKeepsTheGraphInTextAndBinaryForm)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    for (const std::int32_t precision : {16, -1}) {
        SCOPED_TRACE(precision);
        const std::u16string name = folder.path("graph.ztx").u16string();
        {
            KoDbDatabase database(true, true);
            // Set for the build and the export, and reset before the block destroys the database,
            // so that the host is not left with a dead pointer.
            host.setWorkingDatabase(&database);
            buildGraph(database);
            ASSERT_EQ(database.ztxOut(name.c_str(), precision), Tarn::eOk);
            host.setWorkingDatabase(nullptr);
        }
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.ztxIn(name.c_str()), Tarn::eOk);
        EXPECT_EQ(graphOf(read), kExpected);
    }
}

// The body of a graph record after the object's data, written by hand; the expression of each node is an id.
void writeBody(KoDbZsfFiler& filer, const std::vector<std::uint32_t>& words, KoDbObjectId expression)
{
    // After three leading words each node takes eight places, so the expressions of the two nodes
    // sit at 3 + 3 = 6 and 11 + 3 = 14. They are written as ownership references; the numbers at
    // those places in words only keep the later positions aligned.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i == 6 || i == 14)
            ASSERT_EQ(filer.writeHardOwnershipId(KoDbHardOwnershipId(expression)), Tarn::eOk);
        else
            ASSERT_EQ(filer.writeUInt32(words[i]), Tarn::eOk);
    }
}

// Reads a hand-written graph record into a graph of a database.
Tarn::ErrorStatus readBody(const std::vector<std::uint32_t>& words, std::vector<std::uint32_t>& nodes,
                           const std::function<void(KoDbEvalGraph&)>& check = {})
{
    // A fresh database for each call keeps one record from affecting the next. The single
    // expression added here serves both nodes.
    KoDbDatabase database(false, true);
    KoDbObjectId expression;
    auto* node = new KoDbEvalExpr;
    EXPECT_EQ(database.addKoDbObject(expression, node), Tarn::eOk);
    EXPECT_EQ(node->close(), Tarn::eOk);
    auto* graph = new KoDbEvalGraph;
    KoDbObjectId graphId;
    EXPECT_EQ(database.addKoDbObject(graphId, graph), Tarn::eOk);
    KoDbMemoryZsfFiler filer(&database);
    // The qualified call writes the base class part alone. The graph's own reading expects that
    // part first, so the hand-written words have to follow it.
    EXPECT_EQ(graph->KoDbObject::zsfOutFields(&filer), Tarn::eOk);
    writeBody(filer, words, expression);
    EXPECT_EQ(filer.seek(0, 0), Tarn::eOk);
    const Tarn::ErrorStatus status = graph->zsfInFields(&filer);
    KoArray<std::uint32_t> live;
    // Taken even when reading failed, because the damaged-record test needs to see that no node is
    // left.
    EXPECT_EQ(graph->getAllNodes(live), Tarn::eOk);
    nodes.clear();
    for (int i = 0; i < live.length(); ++i)
        nodes.push_back(live[i]);
    // Runs before the close, while the graph is still open; the graph and its database are gone
    // once this function returns.
    if (check)
        check(*graph);
    EXPECT_EQ(graph->close(), Tarn::eOk);
    return status;
}

TEST(EvalGraphFiling, ADamagedBinaryRecordLeavesTheGraphEmpty)
{
    // The value of a link that leads nowhere. The record below holds nodes 1 and 2 at indices 0
    // and 1, and the edge 1>2 at index 0. The first node starts at word 3 and the second at word
    // 11; the edge count is word 19 and the edge starts at word 20.
    constexpr std::uint32_t none = 0xFFFFFFFF;
    // last, max, node count, nodes (index, flags, id, expression, four links), edge count, edges (index, flags,
    // count, from, to, five links).
    const std::vector<std::uint32_t> sound = {2, 2, 2,    0,    0, 1, 0, none, none, 0, 0,    1,    0,    2,    0,
                                              0, 0, none, none, 1, 0, 0, 1,    0,    1, none, none, none, none, none};
    struct Case
    {
        const char* what;
        std::size_t word;
        std::uint32_t value;
        Tarn::ErrorStatus status;
    };
    // Word 23 is the edge's from index, where 2 is one past the two nodes. Word 17 belongs to the
    // second node's outgoing list; a 0 there names the edge although it leaves the first node.
    const Case cases[] = {
        {"an edge link past the edges", 7, 5, Tarn::eInvalidInput},
        {"a from node past the nodes", 23, 2, Tarn::eInvalidInput},
        {"an inverse past the edges", 29, 1, Tarn::eInvalidInput},
        {"a list that holds an edge of another node", 17, 0, Tarn::eInvalidInput},
        {"two nodes with one id", 13, 1, Tarn::eGraphNodeAlreadyExists},
        {"a node count past the data", 2, 1000000, Tarn::eEndOfFile},
    };
    std::vector<std::uint32_t> nodes;
    EXPECT_EQ(readBody(sound, nodes), Tarn::eOk);
    EXPECT_EQ(nodes, (std::vector<std::uint32_t>{1, 2}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> words = sound;
        words[c.word] = c.value;
        const Tarn::ErrorStatus status = readBody(words, nodes);
        // For data that runs out the exact status is left open, and any failure will do.
        if (c.status == Tarn::eEndOfFile) {
            EXPECT_NE(status, Tarn::eOk);
        } else {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_TRUE(nodes.empty());
    }
}

// A last id above the highest means ids above the highest are in use: the audit raises the highest, never lowers it.
TEST(EvalGraphAudit, RaisesTheHighestIdToTheLastOne)
{
    // This record has the last id 5, the highest id 2, nodes 1 and 2 without links, and no edges.
    constexpr std::uint32_t none = 0xFFFFFFFF;
    const std::vector<std::uint32_t> words = {5,    2, 2, 0, 0, 1,    0,    none, none, none,
                                              none, 1, 0, 2, 0, none, none, none, none, 0};
    std::vector<std::uint32_t> nodes;
    ASSERT_EQ(readBody(words, nodes,
                       [](KoDbEvalGraph& graph) {
                           // The pass without fixing comes first. It must report the error and
                           // leave the highest id at 2, so that the second pass finds the same
                           // error and raises the id to 5.
                           for (const bool fix : {false, true}) {
                               KoDbAuditInfo info;
                               info.setFixErrors(fix);
                               info.setAuditPass(KoDbAuditInfo::PASS2);
                               // The graph's audit answers eOk here even though it counts an
                               // error, unlike the expression's audit in the next test, so the
                               // count is what shows the finding.
                               EXPECT_EQ(graph.audit(&info), Tarn::eOk);
                               EXPECT_EQ(info.numErrors(), 1);
                               EXPECT_EQ(graph.maxNodeId(), fix ? 5u : 2u);
                           }
                       }),
              Tarn::eOk);
    EXPECT_EQ(nodes, (std::vector<std::uint32_t>{1, 2}));
}

TEST(EvalExprAudit, GivesAnExpressionTheIdOfTheNodeThatHoldsIt)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_EQ(KoDbEvalGraph::createGraph(&database, kKey), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(&database, kKey, graph, KoDb::kForWrite), Tarn::eOk);
    auto* expression = new KoDbEvalExpr;
    std::uint32_t id = 0;
    ASSERT_EQ(graph->addNode(expression, id), Tarn::eOk);
    ASSERT_EQ(graph->close(), Tarn::eOk);
    // The graph gave its first node another id, and 7 contradicts it on purpose. The graph is
    // closed by now, while the expression is still open.
    expression->setNodeId(7);
    for (const bool fix : {false, true}) {
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        info.setAuditPass(KoDbAuditInfo::PASS2);
        EXPECT_EQ(expression->audit(&info), fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(info.numErrors(), 1);
        EXPECT_EQ(expression->nodeId(), fix ? id : 7u);
    }
    KoDbAuditInfo clean;
    clean.setAuditPass(KoDbAuditInfo::PASS2);
    EXPECT_EQ(expression->audit(&clean), Tarn::eOk);
    EXPECT_EQ(clean.numErrors(), 0);
    ASSERT_EQ(expression->close(), Tarn::eOk);
}

TEST(EvalExprFiling, AnOlderRecordStartsWithTheNodeIdAndHoldsTheValueOnlyInOneRelease)
{
    for (const int maintenance : {69, 55}) {
        SCOPED_TRACE(maintenance);
        KoDbDatabase database(false, true);
        auto* read = new KoDbEvalExpr;
        ASSERT_EQ(database.addKoDbObject(read), Tarn::eOk);
        KoDbMemoryZsfFiler filer(&database);
        filer.setVersion(KoDb::kZsf2007, static_cast<KoDb::MaintenanceReleaseVersion>(maintenance));
        ASSERT_EQ(read->KoDbObject::zsfOutFields(&filer), Tarn::eOk);
        // The node id 4 comes first. The last two items, a code of 40 and a double, become the
        // value 1.5 at maintenance 69; at 55 the same data leaves the value empty.
        ASSERT_EQ(filer.writeUInt32(4), Tarn::eOk);
        ASSERT_EQ(filer.writeUInt32(27), Tarn::eOk);
        ASSERT_EQ(filer.writeUInt32(53), Tarn::eOk);
        ASSERT_EQ(filer.writeInt16(40), Tarn::eOk);
        ASSERT_EQ(filer.writeDouble(1.5), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        ASSERT_EQ(read->zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(read->nodeId(), 4u);
        EXPECT_EQ(describe(read->value()), maintenance == 69 ? "real 1.500000" : "none");
        ASSERT_EQ(read->close(), Tarn::eOk);
    }
}

} // namespace

namespace {

KoDbBlockTableRecord* openBlock(KoDbObjectId id, KoDb::OpenMode mode)
{
    KoDbBlockTableRecord* block = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(block, id, mode), Tarn::eOk);
    return block;
}

// The graph must already exist under the key, as none is created here. It is closed again so that
// the comparison that follows can open it.
void addValueNode(KoDbBlockTableRecord* block, double value)
{
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(block, kodbEnhancedBlockKey, graph, KoDb::kForWrite), Tarn::eOk);
    KoDbEvalExpr* expression = expressionWith(KoDbEvalVariant(value));
    std::uint32_t id = 0;
    ASSERT_EQ(graph->addNode(expression, id), Tarn::eOk);
    ASSERT_EQ(expression->close(), Tarn::eOk);
    ASSERT_EQ(graph->close(), Tarn::eOk);
}

TEST(EvalGraphLookup, BlockDefinitionsCompareByTheirGraphs)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId firstId = kodb::test::addBlock(database, u"FIRST");
    const KoDbObjectId secondId = kodb::test::addBlock(database, u"SECOND");
    KoDbBlockTableRecord* first = openBlock(firstId, KoDb::kForWrite);
    KoDbBlockTableRecord* second = openBlock(secondId, KoDb::kForWrite);

    // Nothing is made by looking.
    KoDbEvalGraph* graph = nullptr;
    EXPECT_EQ(KoDbEvalGraph::getGraph(first, kodbEnhancedBlockKey, graph, KoDb::kForRead), Tarn::eKeyNotFound);
    EXPECT_FALSE(KoDbEvalGraph::hasGraph(first, kodbEnhancedBlockKey));
    // Had the lookup made a place for the graph, the block would now have an extension dictionary.
    EXPECT_TRUE(first->extensionDictionary().isNull());
    EXPECT_FALSE(kodbEqualBlockDefinitions(first, second));

    ASSERT_EQ(KoDbEvalGraph::createGraph(first, kodbEnhancedBlockKey), Tarn::eOk);
    EXPECT_EQ(KoDbEvalGraph::createGraph(first, kodbEnhancedBlockKey), Tarn::eAlreadyInDb);
    ASSERT_EQ(KoDbEvalGraph::createGraph(second, kodbEnhancedBlockKey), Tarn::eOk);
    EXPECT_TRUE(kodbEqualBlockDefinitions(first, second));
    addValueNode(first, 1.0);
    EXPECT_FALSE(kodbEqualBlockDefinitions(first, second));
    addValueNode(second, 2.0);
    EXPECT_TRUE(kodbEqualBlockDefinitions(first, second)); // the values are the nodes' results, not their kind

    ASSERT_EQ(KoDbEvalGraph::removeGraph(second, kodbEnhancedBlockKey), Tarn::eOk);
    EXPECT_FALSE(KoDbEvalGraph::hasGraph(second, kodbEnhancedBlockKey));
    EXPECT_FALSE(kodbEqualBlockDefinitions(first, second));
    ASSERT_EQ(first->close(), Tarn::eOk);
    ASSERT_EQ(second->close(), Tarn::eOk);
}

} // namespace

namespace {

// The graph's exchange groups, and the first group of a code after `skip` others of that code.
resbuf* exchangeGroups(KoDbDatabase& database)
{
    KoDbEvalGraph* graph = nullptr;
    EXPECT_EQ(KoDbEvalGraph::getGraph(&database, kKey, graph, KoDb::kForRead), Tarn::eOk);
    BagOutFiler out;
    EXPECT_EQ(graph->ztxOutFields(&out), Tarn::eOk);
    EXPECT_EQ(graph->close(), Tarn::eOk);
    // The chain outlives the filer and belongs to the caller, which frees it with koutRelRb.
    return out.getResBufChain();
}

resbuf* groupAt(resbuf* chain, std::int16_t code, int skip)
{
    // skip is counted down only on groups with the wanted code, because && stops at a mismatch.
    // For code 91 and a skip of 2, the third 91 is answered.
    for (resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == code && skip-- == 0)
            return item;
    return nullptr;
}

TEST(EvalGraphFiling, ADamagedExchangeRecordLeavesTheGraphEmpty)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    buildGraph(database);
    // A code of 0 means no change. Otherwise the group found by code and skip gets newCode and
    // value.
    struct Case
    {
        const char* what;
        std::int16_t code;
        int skip;
        std::int16_t newCode;
        std::int32_t value;
        Tarn::ErrorStatus status;
    };
    // The first 91 is the first node's index; the third is the first edge's from node (after the second node).
    const Case cases[] = {
        {"nothing changed", 0, 0, 0, 0, Tarn::eOk},
        {"a node far past the others", 91, 0, 91, 1000000, Tarn::eInvalidInput},
        {"an edge from a node that is not there", 91, 2, 91, 99, Tarn::eInvalidInput},
        {"a node id above the highest", 95, 0, 95, 99, Tarn::eInvalidInput},
        {"a reference count of 0", 94, 0, 94, 0, Tarn::eInvalidInput},
        {"an edge link past the edges", 92, 0, 92, 77, Tarn::eInvalidInput},
        {"a group that does not belong", 94, 0, 41, 0, Tarn::eInvalidResBuf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resbuf* chain = exchangeGroups(database);
        if (c.code != 0) {
            resbuf* item = groupAt(chain, c.code, c.skip);
            ASSERT_NE(item, nullptr);
            item->restype = c.newCode;
            // The member that is set has to suit the new code: 41 takes a real and leaves value
            // unused, while the others go through rlong.
            if (c.newCode == 41)
                item->resval.rreal = 1.0;
            else
                item->resval.rlong = c.value;
        }
        // Each case reads into a new graph rather than the one under the key, so the source stays
        // intact for the next round.
        auto* graph = new KoDbEvalGraph;
        ASSERT_EQ(database.addKoDbObject(graph), Tarn::eOk);
        {
            BagInFiler in(chain->rbnext, &database); // past the record's type
            in.haltAtClassBoundries(true);
            EXPECT_EQ(graph->ztxInFields(&in), c.status);
        }
        (void)koutRelRb(chain);
        KoArray<std::uint32_t> nodes;
        ASSERT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
        // Five nodes remain of the six that buildGraph added. A refused record must leave none,
        // not even those read before the fault.
        EXPECT_EQ(nodes.length(), c.status == Tarn::eOk ? 5 : 0);
        ASSERT_EQ(graph->erase(), Tarn::eOk);
        ASSERT_EQ(graph->close(), Tarn::eOk);
    }
}

} // namespace

namespace {

TEST(EvalGraphUndo, EveryEditOfAGraphIsUndoneAndRedone)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto* made = new KoDbEvalGraph;
    KoDbObjectId graphId;
    ASSERT_EQ(database.addKoDbObject(graphId, made), Tarn::eOk);
    ASSERT_EQ(made->close(), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Opens the graph by id each time, so it sees what undo or redo put there and holds nothing
    // open between steps.
    const auto state = [&] {
        KoDbObjectPointer<KoDbEvalGraph> graph(graphId, KoDb::kForRead);
        return describe(*graph.object());
    };
    const auto addValue = [](KoDbEvalGraph& graph, double value) {
        KoDbEvalExpr* expression = expressionWith(KoDbEvalVariant(value));
        std::uint32_t id = 0;
        ASSERT_EQ(graph.addNode(expression, id), Tarn::eOk);
        ASSERT_EQ(expression->close(), Tarn::eOk);
    };
    // The first two operations make nodes 1 and 2, which the later ones name by number, so the
    // order is fixed. The repeated addEdge answers eGraphEdgeAlreadyExists but still changes the
    // reference count, so it too has to be undone.
    const std::vector<std::function<void(KoDbEvalGraph&)>> operations = {
        [&](KoDbEvalGraph& g) { addValue(g, 1.0); },
        [&](KoDbEvalGraph& g) { addValue(g, 2.0); },
        [](KoDbEvalGraph& g) { ASSERT_EQ(g.addEdge(1, 2), Tarn::eOk); },
        [](KoDbEvalGraph& g) { ASSERT_EQ(g.addEdge(1, 2), Tarn::eGraphEdgeAlreadyExists); },
        [](KoDbEvalGraph& g) { ASSERT_EQ(g.removeEdge(1, 2), Tarn::eOk); },
        [](KoDbEvalGraph& g) { ASSERT_EQ(g.addEdge(2, 1, true), Tarn::eOk); },
        [](KoDbEvalGraph& g) { ASSERT_EQ(kodbDetachAndEraseObject(&g, 1), Tarn::eOk); },
    };
    // Holds one entry more than there are operations: states[i - 1] is the graph before operation
    // i, counted from 1, and states[i] the graph after it.
    std::vector<std::vector<std::string>> states{state()};
    for (const auto& operation : operations) {
        // Starts a new command, so that undoCommand(1) takes back this one operation.
        controller.writeControl(KoDbImpUndoController::kCommand);
        KoDbObjectPointer<KoDbEvalGraph> graph(graphId, KoDb::kForWrite);
        ASSERT_EQ(graph.status(), Tarn::eOk);
        operation(*graph.object());
        // Closed by hand because state() opens the same graph before this pointer goes out of
        // scope.
        ASSERT_EQ(graph.close(), Tarn::eOk);
        states.push_back(state());
    }
    // Goes from the last operation back to the first. The second undo checks that a redone step
    // can be undone again, and it leaves the graph as it was before operation i, where the next
    // round begins.
    for (std::size_t i = operations.size(); i > 0; --i) {
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(state(), states[i - 1]) << "undo of operation " << i;
        ASSERT_EQ(controller.redo(), Tarn::eOk);
        EXPECT_EQ(state(), states[i]) << "redo of operation " << i;
        ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
        EXPECT_EQ(state(), states[i - 1]) << "second undo of operation " << i;
    }
}

} // namespace

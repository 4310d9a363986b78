// Graphs of dynamic block definitions through clones between drawings.

#include "parametric/dynblocks/references/eval_graph_clone_reactor.h"
#include <kodb/blocks/records/block_table.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "parametric/dynblocks/door_drawing.h"

#include <gtest/gtest.h>

namespace {

using namespace kodb::test;

int nodeCount(KoDbObjectId blockId)
{
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
        return -1;
    KoDbEvalGraph* graph = nullptr;
    int count = -1;
    if (KoDbEvalGraph::getGraph(block, kDoorGraphKey, graph, KoDb::kForRead) == Tarn::eOk) {
        KoArray<std::uint32_t> nodes;
        (void)graph->getAllNodes(nodes);
        count = nodes.length();
        (void)graph->close();
    }
    (void)block->close();
    return count;
}

// A "Door" of the destination's own, whose graph holds one parameter.
KoDbObjectId ownDoor(KoDbDatabase& database)
{
    const KoDbObjectId block = addBlock(database, u"Door");
    (void)appendToBlock(block, new KoDbLine({0, 0, 0}, {4, 0, 0}));
    KoDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(KoDbEvalGraph::createGraph(record, kDoorGraphKey), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
    std::uint32_t node = 0;
    auto* width = new KoDbBlockLinearParameter;
    EXPECT_EQ(graph->addNode(width, node), Tarn::eOk);
    EXPECT_EQ(width->close(), Tarn::eOk);
    EXPECT_EQ(graph->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    return block;
}

KoDbObjectId blockNamed(KoDbDatabase& database, const char16_t* name)
{
    KoDbBlockTable* table = nullptr;
    KoDbObjectId id;
    if (database.getSymbolTable(table, KoDb::kForRead) == Tarn::eOk) {
        (void)table->getAt(name, id);
        (void)table->close();
    }
    return id;
}

TEST(GraphClone, AnInsertCarriesTheGraphIntoANewBlockAndLeavesAKeptDuplicatesGraphAlone)
{
    DoorDrawing source;
    const int doorNodes = nodeCount(source.block);
    ASSERT_GT(doorNodes, 1);

    KoDbDatabase fresh{true, true};
    ASSERT_EQ(fresh.insert(KoGeMatrix3d(), &source.database), Tarn::eOk);
    const KoDbObjectId carried = blockNamed(fresh, u"Door");
    ASSERT_FALSE(carried.isNull());
    EXPECT_EQ(nodeCount(carried), doorNodes);

    KoDbDatabase keeping{true, true};
    const KoDbObjectId kept = ownDoor(keeping);
    ASSERT_EQ(nodeCount(kept), 1);
    ASSERT_EQ(keeping.insert(KoGeMatrix3d(), &source.database), Tarn::eOk);
    EXPECT_EQ(blockNamed(keeping, u"Door"), kept);
    EXPECT_EQ(nodeCount(kept), 1);
    source.host.setWorkingDatabase(&source.database);
}

TEST(GraphClone, ThePairHookRecordsBothPairsWithTheirFlags)
{
    DoorDrawing source;
    KoDbDatabase other{true, true};
    const KoDbObjectId withGraph = ownDoor(other);
    const KoDbObjectId plain = addBlock(other, u"Plain");

    KoDbEvalGraphCloneReactor reactor;
    reactor.addDuplicateBlockIds(source.block, withGraph, withGraph);
    EXPECT_EQ(reactor.pairHookStatus(), Tarn::eOk);
    KoDbIdPair first(source.block, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(reactor.duplicatePairs().compute(first));
    EXPECT_EQ(first.value(), withGraph);
    EXPECT_FALSE(first.isCloned());
    EXPECT_TRUE(first.isPrimary());
    KoDbIdPair second(withGraph, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(reactor.duplicateTargets().compute(second));
    EXPECT_EQ(second.value(), withGraph);

    // The same source again replaces its entry; a block without a graph is neither primary nor owner-translated.
    const KoDbObjectId bare = addBlock(source.database, u"Bare");
    reactor.addDuplicateBlockIds(bare, plain, plain);
    KoDbIdPair none(bare, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(reactor.duplicatePairs().compute(none));
    EXPECT_FALSE(none.isPrimary());
    EXPECT_FALSE(none.isOwnerXlated());
    reactor.addDuplicateBlockIds(source.block, plain, plain);
    ASSERT_TRUE(reactor.duplicatePairs().compute(first));
    EXPECT_EQ(first.value(), plain);
    EXPECT_FALSE(first.isPrimary());
    EXPECT_TRUE(first.isOwnerXlated());

    reactor.addDuplicateBlockIds(KoDbObjectId(), plain, plain);
    EXPECT_NE(reactor.pairHookStatus(), Tarn::eOk);
}

} // namespace

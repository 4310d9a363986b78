// Graphs of dynamic block definitions through clones between drawings.

#include "parametric/dynblocks/references/reactors/eval_graph_clone_reactor.h"
#include <kodb/blocks/records/block_table.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "parametric/dynblocks/door_drawing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kodb::test;

// Gives -1 both when the block cannot be opened and when it holds no graph under kDoorGraphKey, so
// a missing graph is told apart from an empty one, which gives 0. The graph is fetched through the
// open block, and the block is closed after it on either path.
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
    // The name is what matters: it equals that of the source drawing's definition, so a later
    // insert meets a duplicate.
    const KoDbObjectId block = addBlock(database, u"Door");
    (void)appendToBlock(block, new KoDbLine({0, 0, 0}, {4, 0, 0}));
    KoDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
    // The graph is first created on the record, which needs the record open for write, and then
    // opened for write by a separate call, because nodes are added to the graph and not to the
    // block.
    EXPECT_EQ(KoDbEvalGraph::createGraph(record, kDoorGraphKey), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
    std::uint32_t node = 0;
    auto* width = new KoDbBlockLinearParameter;
    // One node is enough to recognise this graph afterwards: nodeCount gives 1 for it, while the
    // source's door is asserted to have more. The node id that comes back is not needed.
    EXPECT_EQ(graph->addNode(width, node), Tarn::eOk);
    EXPECT_EQ(width->close(), Tarn::eOk);
    EXPECT_EQ(graph->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    return block;
}

// The id starts out null and is returned that way if the block table cannot be opened, so callers
// check for null or compare with an id they already know.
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

// The collection of references for the clone reactor: what carries a representation that the collector admits is
// listed, erased or not; what carries none is passed over; what is no reference is refused.
TEST(GraphClone, TheReferenceCollectionListsTheReferencesThatCarryARepresentation)
{
    DoorDrawing door;
    // This reference never has a property set, so it stands for the kind that carries no
    // representation, although it refers to the same definition as the others.
    const KoDbObjectId plain =
        appendToBlock(door.database.currentSpaceId(), new KoDbBlockReference({30, 0, 0}, door.block));
    const KoDbObjectId erased =
        appendToBlock(door.database.currentSpaceId(), new KoDbBlockReference({60, 0, 0}, door.block));
    const KoDbObjectId line = appendToBlock(door.database.currentSpaceId(), new KoDbLine({0, 0, 0}, {1, 0, 0}));
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    // The value has to be set while the reference is still alive; it is erased just below, and its
    // id is then used for the collection.
    ASSERT_EQ(setProperty(erased, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
    {
        KoDbBlockReference* gone = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(gone, erased, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(gone->erase(), Tarn::eOk);
        ASSERT_EQ(gone->close(), Tarn::eOk);
    }
    using kodb::dynblocks::collectDynamicReference;
    kodb::dynblocks::DynamicReferenceCollector all;
    EXPECT_EQ(collectDynamicReference(all, KoDbObjectId::kNull), Tarn::eNullObjectId);
    EXPECT_EQ(collectDynamicReference(all, line), Tarn::eNotThatKindOfClass);
    // Success does not mean that the reference was listed: this call returns eOk, yet the id is
    // absent from ids() below.
    EXPECT_EQ(collectDynamicReference(all, plain), Tarn::eOk);
    EXPECT_EQ(collectDynamicReference(all, door.reference), Tarn::eOk);
    EXPECT_EQ(collectDynamicReference(all, erased), Tarn::eOk);
    // The comparison is of whole vectors, so it also fixes the order, which is that of the calls,
    // and shows that the refused and the passed-over ids left nothing behind.
    EXPECT_EQ(all.ids(), (std::vector<KoDbObjectId>{door.reference, erased}));

    // A collector that admits only the references of another definition lists none, and is told the definition.
    struct OtherBlock : kodb::dynblocks::DynamicReferenceCollector
    {
        // Mutable because accepts is const and still has to record what it was asked.
        mutable std::vector<KoDbObjectId> asked;
        bool accepts(const KoDbBlockReference&, KoDbObjectId original) const override
        {
            // Recording before refusing lets the test tell a reference that was turned down here
            // from one that never got this far.
            asked.push_back(original);
            return false;
        }
    } other;
    EXPECT_EQ(collectDynamicReference(other, door.reference), Tarn::eOk);
    EXPECT_EQ(collectDynamicReference(other, plain), Tarn::eOk);
    EXPECT_TRUE(other.ids().empty());
    // Two calls leave one entry: the plain reference is passed over before accepts is asked. The
    // id handed in is that of the definition, door.block, even though the reference has had a
    // property changed.
    EXPECT_EQ(other.asked, std::vector<KoDbObjectId>{door.block});
}

TEST(GraphClone, AnInsertCarriesTheGraphIntoANewBlockAndLeavesAKeptDuplicatesGraphAlone)
{
    DoorDrawing source;
    const int doorNodes = nodeCount(source.block);
    // With a single node the source's graph could not be told from the one that ownDoor builds,
    // and the last count of this test would pass even if the kept graph had been replaced.
    ASSERT_GT(doorNodes, 1);

    KoDbDatabase fresh{true, true};
    ASSERT_EQ(fresh.insert(KoGeMatrix3d(), &source.database), Tarn::eOk);
    const KoDbObjectId carried = blockNamed(fresh, u"Door");
    ASSERT_FALSE(carried.isNull());
    EXPECT_EQ(nodeCount(carried), doorNodes);

    KoDbDatabase keeping{true, true};
    // The namesake has to exist before the insert, since it is the clash of names that makes the
    // destination keep its own block.
    const KoDbObjectId kept = ownDoor(keeping);
    ASSERT_EQ(nodeCount(kept), 1);
    ASSERT_EQ(keeping.insert(KoGeMatrix3d(), &source.database), Tarn::eOk);
    EXPECT_EQ(blockNamed(keeping, u"Door"), kept);
    // A count equal to doorNodes here would mean that the source's graph had been written over the
    // kept one.
    EXPECT_EQ(nodeCount(kept), 1);
    // The databases declared after source are destroyed before it, so the host is pointed at the
    // one that outlives them.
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
    // The pair serves as a key: compute looks up its source id and fills in the target and the
    // flags. All flags start false, so a true one below must come from the map.
    KoDbIdPair first(source.block, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(reactor.duplicatePairs().compute(first));
    EXPECT_EQ(first.value(), withGraph);
    EXPECT_FALSE(first.isCloned());
    EXPECT_TRUE(first.isPrimary());
    // The second map is keyed by the target block, so the lookup starts from withGraph and not
    // from the source.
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
    // Now the source has a graph and the target has none: the pair is owner-translated and not
    // primary. The key still holds withGraph and a true primary flag from the first lookup, so the
    // checks also show that compute overwrites both.
    reactor.addDuplicateBlockIds(source.block, plain, plain);
    ASSERT_TRUE(reactor.duplicatePairs().compute(first));
    EXPECT_EQ(first.value(), plain);
    EXPECT_FALSE(first.isPrimary());
    EXPECT_TRUE(first.isOwnerXlated());

    // The outcome of the hook is read through pairHookStatus. The null source comes last, after
    // the lookups that rely on a good status.
    reactor.addDuplicateBlockIds(KoDbObjectId(), plain, plain);
    EXPECT_NE(reactor.pairHookStatus(), Tarn::eOk);
}

} // namespace

#include <kodb/database/entities/entity_types.h>

#include <memory>
#include <vector>

namespace {

struct BlockSettings
{
    bool explodable;
    KoDbBlockTableRecord::BlockScaling scaling;
    KoDb::UnitsValue units;
};

BlockSettings settingsOf(KoDbObjectId blockId)
{
    // These values are returned if the block cannot be opened; the failed expectation below still
    // marks the test as failed.
    BlockSettings settings{true, KoDbBlockTableRecord::kAny, KoDb::kUnitsUndefined};
    KoDbBlockTableRecord* block = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
    // in a function that returns one. Hence the separate check of the pointer.
    EXPECT_EQ(kodbOpenKoDbObject(block, blockId, KoDb::kForRead), Tarn::eOk);
    if (block) {
        settings = {block->explodable(), block->blockScaling(), block->blockInsertUnits()};
        (void)block->close();
    }
    return settings;
}

void setSettings(KoDbObjectId blockId, const BlockSettings& settings)
{
    KoDbBlockTableRecord* block = nullptr;
    // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_EQ(kodbOpenKoDbObject(block, blockId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(block->setExplodable(settings.explodable), Tarn::eOk);
    ASSERT_EQ(block->setBlockScaling(settings.scaling), Tarn::eOk);
    ASSERT_EQ(block->setBlockInsertUnits(settings.units), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
}

// A drawing inserted as a block gives the block the settings of its model space, and a drawing written out takes
// those of the space it was written from; a destination's own namesake and the space an insert fills keep theirs.
TEST(BlockDataClone, ClonedBlocksTakeTheSettingsOfTheirSources)
{
    DoorDrawing source;
    // Each field differs from the fallback in settingsOf and from what the untouched blocks are
    // expected to report below, so a setting that was not carried over shows up.
    const BlockSettings millimetres{false, KoDbBlockTableRecord::kUniform, KoDb::kUnitsMillimeters};
    setSettings(source.database.currentSpaceId(), millimetres);
    // The definition gets the same settings as the space, so that the checks on the kept namesake
    // would notice if the source's had been copied onto it.
    setSettings(source.block, millimetres);

    KoDbDatabase taking{true, true};
    KoDbObjectId inserted;
    ASSERT_EQ(taking.insert(inserted, u"Plan", &source.database), Tarn::eOk);
    const BlockSettings took = settingsOf(inserted);
    EXPECT_FALSE(took.explodable);
    EXPECT_EQ(took.scaling, KoDbBlockTableRecord::kUniform);
    EXPECT_EQ(took.units, KoDb::kUnitsMillimeters);

    KoDbDatabase* raw = nullptr;
    ASSERT_EQ(source.database.wblock(raw), Tarn::eOk);
    // The database comes back as a raw pointer that the caller has to delete; the unique_ptr takes
    // it over at once, so a later failure does not leak it.
    const std::unique_ptr<KoDbDatabase> written(raw);
    const BlockSettings wrote = settingsOf(written->currentSpaceId());
    EXPECT_FALSE(wrote.explodable);
    EXPECT_EQ(wrote.units, KoDb::kUnitsMillimeters);

    KoDbDatabase keeping{true, true};
    const KoDbObjectId kept = ownDoor(keeping);
    ASSERT_EQ(keeping.insert(KoGeMatrix3d(), &source.database), Tarn::eOk);
    EXPECT_EQ(blockNamed(keeping, u"Door"), kept);
    EXPECT_TRUE(settingsOf(kept).explodable);
    EXPECT_EQ(settingsOf(kept).units, KoDb::kUnitsUndefined);
    // The source's space was set to not explodable, so true here means that the insert left the
    // settings of the space it filled alone.
    EXPECT_TRUE(settingsOf(keeping.currentSpaceId()).explodable);
    source.host.setWorkingDatabase(&source.database);
}

// The block that a reference shows, for each reference of a space.
std::vector<KoDbObjectId> shownBlocks(KoDbObjectId space)
{
    // Stays empty if the space cannot be opened. Otherwise there is one entry per reference in the
    // order of the walk, and a block shown twice is listed twice, so the size counts references.
    std::vector<KoDbObjectId> shown;
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, space, KoDb::kForRead) != Tarn::eOk)
        return shown;
    KoDbBlockTableRecordIterator* raw = nullptr;
    (void)block->newIterator(raw);
    const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    for (; walk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        KoDbBlockReference* reference = nullptr;
        // The typed open doubles as the filter: an entity that is no block reference fails it and
        // the walk goes on.
        if (walk->getEntityId(id) == Tarn::eOk && kodbOpenKoDbObject(reference, id, KoDb::kForRead) == Tarn::eOk) {
            shown.push_back(reference->blockTableRecord());
            (void)reference->close();
        }
    }
    (void)block->close();
    return shown;
}

// A copied reference of a dynamic block keeps its own anonymous block when its definition came along, and goes
// back to the definition that the destination kept in its place otherwise: its values were of another graph.
TEST(BlockDataClone, CopiedReferencesFollowTheDefinitionTheDestinationHolds)
{
    DoorDrawing source;
    ASSERT_EQ(setProperty(source.reference, u"Distance", KoDbEvalVariant(15.0)), Tarn::eOk);
    // Confirms that the value took effect in the source, so that the 15.0 found after the insert
    // is a result of the cloning.
    ASSERT_DOUBLE_EQ(source.shownWidth(), 15.0);

    KoDbDatabase fresh{true, true};
    ASSERT_EQ(fresh.insert(KoGeMatrix3d(), &source.database), Tarn::eOk);
    const std::vector<KoDbObjectId> carried = shownBlocks(fresh.currentSpaceId());
    ASSERT_EQ(carried.size(), 1u);
    // Showing something other than the definition means that the reference kept a block of its
    // own; the width below shows that its geometry came along.
    EXPECT_NE(carried[0], blockNamed(fresh, u"Door"));
    std::vector<KoDbObjectId> freshReferences;
    {
        KoDbBlockTableRecord* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, fresh.currentSpaceId(), KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(space->newIterator(raw), Tarn::eOk);
        const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
        KoDbObjectId id;
        // A new iterator stands on the first entity, so no step is needed; that entity is taken to
        // be the one reference counted above.
        ASSERT_EQ(walk->getEntityId(id), Tarn::eOk);
        freshReferences.push_back(id);
        ASSERT_EQ(space->close(), Tarn::eOk);
    }
    EXPECT_DOUBLE_EQ(shownWidth(freshReferences[0]), 15.0);

    KoDbDatabase keeping{true, true};
    const KoDbObjectId kept = ownDoor(keeping);
    ASSERT_EQ(keeping.insert(KoGeMatrix3d(), &source.database), Tarn::eOk);
    const std::vector<KoDbObjectId> shown = shownBlocks(keeping.currentSpaceId());
    ASSERT_EQ(shown.size(), 1u);
    // The reference shows the kept definition itself, so the 15.0 set in the source no longer has
    // a block of its own here.
    EXPECT_EQ(shown[0], kept);
    source.host.setWorkingDatabase(&source.database);
}

} // namespace

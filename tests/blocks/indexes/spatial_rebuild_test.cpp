// Full and incremental rebuilds of a spatial index: the grid, the ids it cannot place, what an update keeps, and
// the check of the tree against its block.

#include <kodb/blocks/indexes/index_update.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/runtime/host/host_preferences.h>

#include "blocks/indexes/spatial_index_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using kodb::indexes::TreeNode;

const TreeNode* holderOf(const TreeNode& node, KoDbObjectId id)
{
    for (const auto& item : node.items)
        if (item.second == id)
            return &node;
    for (const auto& child : node.children)
        if (const TreeNode* found = holderOf(*child, id))
            return found;
    return nullptr;
}

class SpatialRebuildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbIndexFilterManager::addIndex(KoDbBlockTableRecord::cast(record), new KoDbSpatialIndex),
                  Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }

    KoDbObjectId line(const KoGePoint3d& from, const KoGePoint3d& to)
    {
        return kodb::test::appendToBlock(block, new KoDbLine(from, to));
    }

    void moveLine(KoDbObjectId id, const KoGePoint3d& from, const KoGePoint3d& to)
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbLine::cast(object)->setStartPoint(from), Tarn::eOk);
        ASSERT_EQ(KoDbLine::cast(object)->setEndPoint(to), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }

    // Runs the work on the block's index, open for write.
    void withIndex(const std::function<void(KoDbSpatialIndex&)>& work)
    {
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForRead), Tarn::eOk);
        KoDbIndex* index = nullptr;
        ASSERT_EQ(KoDbIndexFilterManager::getIndex(KoDbBlockTableRecord::cast(record), KoDbSpatialIndex::desc(),
                                                   KoDb::kForWrite, index),
                  Tarn::eOk);
        work(*KoDbSpatialIndex::cast(index));
        EXPECT_EQ(index->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }

    Tarn::ErrorStatus update(KoDbSpatialIndex& index, KoDbIndexUpdateData& data)
    {
        KoDbBlockChangeIterator changes(&data, block);
        return index.rebuildModified(changes);
    }

    // A block whose references the index cannot place: the walk of referencing blocks marked it.
    KoDbObjectId unplaceableBlock()
    {
        const KoDbObjectId marked = kodb::test::addBlock(database, u"Marked");
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, marked, KoDb::kForWrite), Tarn::eOk);
        kodb::blockRecordImpOf(object)->setStateFlag(KoDbImpBlockTableRecord::kReachesExternalDrawing, true);
        EXPECT_EQ(object->close(), Tarn::eOk);
        (void)kodb::test::appendToBlock(marked, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
        return marked;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block = kodb::test::addBlock(database, u"Indexed");
};

// The grid covers the entities' extents and 0.15 of their size on every side; a block without extents gets 0,0,0
// to 1,1,0. A flat axis gets the largest scale, and every key along it is 0.
TEST_F(SpatialRebuildTest, TheGridCoversTheExtentsWithAMargin)
{
    withIndex([&](KoDbSpatialIndex& index) {
        ASSERT_EQ(index.rebuildFull(), Tarn::eOk);
        const KoDbImpSpatialIndex& imp = *index.spatialImp();
        EXPECT_TRUE(imp.span.minPoint().isEqualTo(KoGePoint3d(-0.15, -0.15, 0)));
        EXPECT_TRUE(imp.span.maxPoint().isEqualTo(KoGePoint3d(1.15, 1.15, 0)));
        EXPECT_EQ(imp.frame.scale[2], 1e10);
        ASSERT_NE(imp.root, nullptr);
        EXPECT_EQ(imp.root->children.size(), 4u);
        EXPECT_FALSE(index.needsFullRebuild());
    });
    const KoDbObjectId first = line(KoGePoint3d(0, 0, 5), KoGePoint3d(10, 5, 5));
    const KoDbObjectId second = line(KoGePoint3d(2, 20, 5), KoGePoint3d(3, 4, 5));
    withIndex([&](KoDbSpatialIndex& index) {
        ASSERT_EQ(index.rebuildFull(), Tarn::eOk);
        const KoDbImpSpatialIndex& imp = *index.spatialImp();
        EXPECT_TRUE(imp.span.minPoint().isEqualTo(KoGePoint3d(-1.5, -3, 5)));
        EXPECT_TRUE(imp.span.maxPoint().isEqualTo(KoGePoint3d(11.5, 23, 5)));
        EXPECT_EQ(imp.frame.scale[2], 1e10);
        EXPECT_EQ(index.entityCount(), 2);
        for (const KoDbObjectId id : {first, second}) {
            const TreeNode* holder = holderOf(*imp.root, id);
            ASSERT_NE(holder, nullptr);
            for (const auto& item : holder->items)
                if (item.second == id) {
                    EXPECT_EQ(item.first.min[2], 0);
                    EXPECT_EQ(item.first.max[2], 0);
                }
        }
    });
}

// More than 5000 entities that cannot be placed fail a full rebuild and leave no tree; after a reset, the next
// incremental update builds the whole tree.
TEST_F(SpatialRebuildTest, TooManyUnplacedEntitiesFailAFullRebuild)
{
    const KoDbObjectId marked = unplaceableBlock();
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
    for (int i = 0; i < 5001; ++i) {
        auto* reference = new KoDbBlockReference(KoGePoint3d(i, 0, 0), marked);
        KoDbObjectId id;
        ASSERT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, reference), Tarn::eOk);
        ASSERT_EQ(reference->close(), Tarn::eOk);
    }
    ASSERT_EQ(object->close(), Tarn::eOk);
    withIndex([&](KoDbSpatialIndex& index) {
        EXPECT_EQ(index.rebuildFull(), Tarn::eBufferTooSmall);
        EXPECT_EQ(index.spatialImp()->root, nullptr);
        EXPECT_TRUE(index.spatialImp()->overflow.empty());
        EXPECT_EQ(index.spatialImp()->frame.scale[0], 1.0);
    });
    ASSERT_EQ(kodbOpenKoDbObject(object, marked, KoDb::kForWrite), Tarn::eOk);
    kodb::blockRecordImpOf(object)->setStateFlag(KoDbImpBlockTableRecord::kReachesExternalDrawing, false);
    ASSERT_EQ(object->close(), Tarn::eOk);
    withIndex([&](KoDbSpatialIndex& index) {
        KoDbIndexUpdateData data;
        ASSERT_EQ(update(index, data), Tarn::eOk);
        EXPECT_NE(index.spatialImp()->root, nullptr);
        EXPECT_EQ(index.entityCount() + static_cast<std::int32_t>(index.spatialImp()->overflow.size()), 5001);
    });
}

// An update keeps a changed entity in its node while it still lies there, drops an erased one, and builds the
// whole tree again for a change where no node holds anything.
TEST_F(SpatialRebuildTest, AnUpdateKeepsWhatStillLiesInItsNode)
{
    std::vector<KoDbObjectId> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(line(KoGePoint3d(i % 8, i / 8, 0), KoGePoint3d(i % 8 + 0.5, i / 8 + 0.5, 0)));
    lines.push_back(line(KoGePoint3d(99.5, 99.5, 0), KoGePoint3d(100, 100, 0)));
    const KoDbObjectId marked = unplaceableBlock();
    auto* placedLater = new KoDbBlockReference(KoGePoint3d(1, 1, 0), marked);
    const KoDbObjectId reference = kodb::test::appendToBlock(block, placedLater);
    withIndex([&](KoDbSpatialIndex& index) { ASSERT_EQ(index.rebuildFull(), Tarn::eOk); });

    moveLine(lines[3], KoGePoint3d(3.1, 0.1, 0), KoGePoint3d(3.4, 0.4, 0));
    KoDbObject* erased = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(erased, lines[4], KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(erased->erase(), Tarn::eOk);
    ASSERT_EQ(erased->close(), Tarn::eOk);
    withIndex([&](KoDbSpatialIndex& index) {
        KoDbImpSpatialIndex& imp = *index.spatialImp();
        EXPECT_EQ(imp.overflow, std::vector<KoDbObjectId>{reference});
        const TreeNode* before = holderOf(*imp.root, lines[3]);
        ASSERT_NE(before, nullptr);
        const auto placeIn = [](const TreeNode& node, KoDbObjectId id) {
            return std::find_if(node.items.begin(), node.items.end(),
                                [id](const auto& item) { return item.second == id; }) -
                   node.items.begin();
        };
        const auto place = placeIn(*before, lines[3]);
        ASSERT_LT(place + 1, static_cast<std::ptrdiff_t>(before->items.size())) << "not the last of its node";
        // Held, so that a tree built anew could not take its place in memory.
        const std::shared_ptr<TreeNode> root = imp.root;
        KoDbIndexUpdateData data;
        ASSERT_EQ(data.addId(lines[3]), Tarn::eOk);
        ASSERT_EQ(data.setIdFlags(lines[3], KoDbIndexUpdateData::kModified), Tarn::eOk);
        ASSERT_EQ(data.addId(lines[4]), Tarn::eOk);
        ASSERT_EQ(data.setIdFlags(lines[4], KoDbIndexUpdateData::kErased), Tarn::eOk);
        ASSERT_EQ(data.addId(reference), Tarn::eOk);
        ASSERT_EQ(data.setIdFlags(reference, KoDbIndexUpdateData::kModified), Tarn::eOk);
        ASSERT_EQ(update(index, data), Tarn::eOk);
        EXPECT_EQ(imp.root, root);
        EXPECT_EQ(holderOf(*imp.root, lines[3]), before);
        EXPECT_EQ(placeIn(*before, lines[3]), place) << "it stayed where it was, not taken out and put back";
        EXPECT_EQ(holderOf(*imp.root, lines[4]), nullptr);
        EXPECT_EQ(imp.overflow, std::vector<KoDbObjectId>{reference}) << "still without extents, it stays";
        std::uint64_t word = 1;
        ASSERT_EQ(data.getIdData(lines[3], word), Tarn::eOk);
        EXPECT_EQ(word, 0u) << "the kept extents are let go";
    });

    // The reference's block loses its mark: the reference leaves the overflow list for the tree.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, marked, KoDb::kForWrite), Tarn::eOk);
    kodb::blockRecordImpOf(object)->setStateFlag(KoDbImpBlockTableRecord::kReachesExternalDrawing, false);
    ASSERT_EQ(object->close(), Tarn::eOk);
    withIndex([&](KoDbSpatialIndex& index) {
        KoDbImpSpatialIndex& imp = *index.spatialImp();
        KoDbIndexUpdateData data;
        ASSERT_EQ(data.addId(reference), Tarn::eOk);
        ASSERT_EQ(data.setIdFlags(reference, KoDbIndexUpdateData::kModified), Tarn::eOk);
        const std::shared_ptr<TreeNode> root = imp.root;
        ASSERT_EQ(update(index, data), Tarn::eOk);
        EXPECT_TRUE(imp.overflow.empty());
        EXPECT_NE(holderOf(*imp.root, reference), nullptr);
        EXPECT_EQ(imp.root, root);
    });

    // Beyond the box of the nodes that hold anything: the whole tree is built again.
    moveLine(lines[5], KoGePoint3d(150, 10, 0), KoGePoint3d(151, 11, 0));
    withIndex([&](KoDbSpatialIndex& index) {
        KoDbImpSpatialIndex& imp = *index.spatialImp();
        const std::shared_ptr<TreeNode> root = imp.root;
        KoDbIndexUpdateData data;
        ASSERT_EQ(data.addId(lines[5]), Tarn::eOk);
        ASSERT_EQ(data.setIdFlags(lines[5], KoDbIndexUpdateData::kModified), Tarn::eOk);
        ASSERT_EQ(update(index, data), Tarn::eOk);
        EXPECT_NE(imp.root, root);
        EXPECT_GT(imp.span.maxPoint().x, 151.0);
        EXPECT_NE(holderOf(*imp.root, lines[5]), nullptr);
        EXPECT_EQ(holderOf(*imp.root, lines[4]), nullptr);
    });
}

// The tree is checked against its block: an entity may lie a few cells outside its node, not more. With the host's
// diagnostic switch on, a rebuild that leaves a tree that does not stand stops the program; a rebuild that is busy
// refuses another.
TEST_F(SpatialRebuildTest, TheTreeIsCheckedAgainstItsBlock)
{
    std::vector<KoDbObjectId> lines;
    for (int i = 0; i < 20; ++i)
        lines.push_back(line(KoGePoint3d(i * 5, i * 5, 0), KoGePoint3d(i * 5 + 1, i * 5 + 1, 0)));
    withIndex([&](KoDbSpatialIndex& index) {
        ASSERT_EQ(index.rebuildFull(), Tarn::eOk);
        EXPECT_TRUE(index.spatialImp()->treeStands());
        index.spatialImp()->busy = 1;
        EXPECT_EQ(index.rebuildFull(), Tarn::eInvalidInput);
        KoDbIndexUpdateData data;
        EXPECT_EQ(update(index, data), Tarn::eInvalidInput);
        index.spatialImp()->busy = 0;
    });
    // Within its node's box, away from where it was placed: the tree still stands.
    KoGePoint3d low, high;
    withIndex([&](KoDbSpatialIndex& index) {
        const KoDbImpSpatialIndex& imp = *index.spatialImp();
        const TreeNode* holder = holderOf(*imp.root, lines[10]);
        ASSERT_NE(holder, nullptr);
        low = KoGePoint3d(imp.frame.lowestOf(0, holder->box.min[0]), imp.frame.lowestOf(1, holder->box.min[1]), 0);
        high = KoGePoint3d(imp.frame.lowestOf(0, holder->box.max[0]), imp.frame.lowestOf(1, holder->box.max[1]), 0);
    });
    moveLine(lines[10], low, low + (high - low) * 0.1);
    withIndex([&](KoDbSpatialIndex& index) { EXPECT_TRUE(index.spatialImp()->treeStands()); });
    moveLine(lines[10], high + (high - low) * 0.5, high + (high - low));
    withIndex([&](KoDbSpatialIndex& index) { EXPECT_FALSE(index.spatialImp()->treeStands()); });

    KoDbHostPreferences& preferences = *getPrefsVariable();
    const std::uint16_t diagnostics = preferences.diagnostics;
    withIndex([&](KoDbSpatialIndex& index) {
        KoDbIndexUpdateData unaware;
        EXPECT_EQ(update(index, unaware), Tarn::eOk) << "the check runs only at the host's asking";
        preferences.diagnostics |= KoDbHostPreferences::kCheckSpatialTree;
        EXPECT_THROW((void)update(index, unaware), kodb::test::FatalError);
        index.spatialImp()->busy = 0;
        EXPECT_EQ(index.rebuildFull(), Tarn::eOk) << "a tree built anew stands";
    });
    preferences.diagnostics = diagnostics;
}

} // namespace

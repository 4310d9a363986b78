// The spatial index: placement of boxes in the tree, queries against a plain walk, the spatial filter's volume,
// and the manager that keeps indexes and filters with their objects.

#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "blocks/indexes/spatial_index_imp.h"
#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numbers>
#include <random>
#include <set>

namespace {

using kodb::indexes::childCode;
using kodb::indexes::QuantizedBox;

QuantizedBox box(std::uint16_t x0, std::uint16_t x1, std::uint16_t y0 = 10, std::uint16_t y1 = 20)
{
    QuantizedBox b;
    b.min = {x0, y0, 10};
    b.max = {x1, y1, 20};
    return b;
}

TEST(SpatialIndexTree, BoxesGoToTheirOctantsBandsOrStay)
{
    QuantizedBox node;
    node.min = {0, 0, 0};
    node.max = {1600, 1600, 1600};
    // The midplane of each axis is at 800, a sixteenth of the node 100.
    EXPECT_EQ(childCode(node, box(10, 20)), 0u);
    EXPECT_EQ(childCode(node, box(900, 1000)), 1u);
    // Straddling x by less than a sixteenth on the upper side: the lower octant, decided by the tolerance.
    EXPECT_EQ(childCode(node, box(600, 850)), 8u);
    // By less than a sixteenth on the lower side: the upper one.
    EXPECT_EQ(childCode(node, box(750, 1200)), 9u);
    // Straddling for real in x alone: a band (with the tolerance bit); in x and y: the node itself.
    EXPECT_EQ(childCode(node, box(100, 1500)), 24u);
    EXPECT_EQ(childCode(node, box(100, 1500, 100, 1500)), 255u);
}

using kodb::indexes::TreeNode;

std::size_t nodeCount(const TreeNode& node)
{
    std::size_t count = 1;
    for (const auto& child : node.children)
        count += nodeCount(*child);
    return count;
}

// The node that holds the id, or null.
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

QuantizedBox point(std::uint16_t x, std::uint16_t y, std::uint16_t z)
{
    QuantizedBox b;
    b.min = {x, y, z};
    b.max = {x, y, z};
    return b;
}

TEST(SpatialIndexTree, TheStartingTreeHoldsTheLooseQuartersOfTheLowerHalfTwice)
{
    const std::shared_ptr<TreeNode> root = kodb::indexes::initialTree();
    EXPECT_EQ(nodeCount(*root), 21u);
    EXPECT_EQ(root->code, 255);
    ASSERT_EQ(root->children.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const TreeNode& child = *root->children[i];
        EXPECT_EQ(child.code, 8 + i);
        EXPECT_EQ(child.parent, root.get());
        EXPECT_EQ(kodb::indexes::depthOf(child), 2);
        ASSERT_EQ(child.children.size(), 4u);
        EXPECT_EQ(kodb::indexes::depthOf(*child.children[3]), 3);
    }
    // The upper half along x, loose: a sixteenth of the grid below its middle; the lower half along z, loose.
    const TreeNode& upperX = *root->children[1];
    EXPECT_EQ(upperX.box.min, (std::array<std::uint16_t, 3>{28672, 0, 0}));
    EXPECT_EQ(upperX.box.max, (std::array<std::uint16_t, 3>{65535, 36862, 36862}));
}

// A child serves its own code, the code without the loose bit, and, when it keeps an axis whole, a code that halves
// that axis and agrees on the rest.
TEST(SpatialIndexTree, AChildIsFoundByItsCodeTheTightCodeOrTheAxisItKeeps)
{
    TreeNode node;
    node.box = point(0, 0, 0);
    node.box.max = {1600, 1600, 1600};
    TreeNode& keepsX = kodb::indexes::addChild(node, 8 | 16);
    TreeNode& looseUpperX = kodb::indexes::addChild(node, 9);
    TreeNode& tightUpperY = kodb::indexes::addChild(node, 2);
    EXPECT_EQ(&kodb::indexes::addChild(node, 9), &looseUpperX) << "a code is made once";
    ASSERT_EQ(node.children.size(), 3u);
    EXPECT_EQ(node.children[0]->code, 2);
    EXPECT_EQ(node.children[1]->code, 9);
    EXPECT_EQ(node.children[2]->code, 24);
    struct Row
    {
        std::uint32_t wanted;
        const TreeNode* found;
    };
    for (const Row row : {Row{9, &looseUpperX}, Row{1, &looseUpperX}, Row{2, &tightUpperY}, Row{8, &keepsX},
                          Row{24, &keepsX}, Row{10, nullptr}, Row{0, nullptr}, Row{3, nullptr}}) {
        SCOPED_TRACE(row.wanted);
        EXPECT_EQ(kodb::indexes::findChild(node, row.wanted), row.found);
    }
    // A loose band keeps the whole of x and halves the rest.
    EXPECT_EQ(keepsX.box.min[0], 0);
    EXPECT_EQ(keepsX.box.max[0], 1600);
    EXPECT_EQ(keepsX.box.max[1], 900);
}

class SpatialTreeInsertion : public ::testing::Test
{
protected:
    KoDbObjectId newId()
    {
        KoDbObjectId id;
        EXPECT_EQ(database.getKoDbObjectId(id, true, KoDbHandle(++handle)), Tarn::eOk);
        return id;
    }
    Tarn::ErrorStatus insert(const QuantizedBox& box, KoDbObjectId id)
    {
        return kodb::indexes::insert(*root, id, box, measure);
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    std::uint64_t handle = 0x10000;
    std::shared_ptr<TreeNode> root = kodb::indexes::initialTree();
    std::function<Tarn::ErrorStatus(KoDbObjectId, QuantizedBox&)> measure = [](KoDbObjectId, QuantizedBox&) {
        ADD_FAILURE() << "no box should need measuring";
        return Tarn::eInvalidExtents;
    };
};

// Boxes go down to the fourth level at least; one that straddles two middles of a node stays in that node.
TEST_F(SpatialTreeInsertion, BoxesGoDownToTheMinimumDepthUnlessTheyStraddle)
{
    const KoDbObjectId small = newId();
    ASSERT_EQ(insert(point(100, 100, 100), small), Tarn::eOk);
    const TreeNode* holder = holderOf(*root, small);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(kodb::indexes::depthOf(*holder), 4);
    EXPECT_EQ(holder->code & 8, 8) << "cells made on the way down are loose";
    EXPECT_EQ(root->reach.min, point(100, 100, 100).min);

    QuantizedBox across = point(10000, 10000, 100);
    across.max = {50000, 50000, 100};
    const KoDbObjectId wide = newId();
    ASSERT_EQ(insert(across, wide), Tarn::eOk);
    EXPECT_EQ(holderOf(*root, wide), root.get());

    // Straddling the middle along x alone: down through cells that keep x whole.
    QuantizedBox band = point(10000, 100, 100);
    band.max[0] = 50000;
    const KoDbObjectId banded = newId();
    ASSERT_EQ(insert(band, banded), Tarn::eOk);
    holder = holderOf(*root, banded);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(kodb::indexes::depthOf(*holder), 4);
    for (const TreeNode* at = holder; at != root.get(); at = at->parent)
        EXPECT_EQ(at->code, 8 | 16);
    EXPECT_EQ(root->children.size(), 5u);
}

// A leaf of depth d takes 100 + 2d ids; the next one splits it and its ids go two levels down. From depth 6 on a
// full leaf opens a cell only for a box that lies in one half along every axis.
TEST_F(SpatialTreeInsertion, FullLeavesSplitTwoLevelsDownUntilTheSixthLevel)
{
    std::vector<KoDbObjectId> ids;
    for (int i = 0; i < 108; ++i) {
        ids.push_back(newId());
        ASSERT_EQ(insert(point(100, 100, 100), ids.back()), Tarn::eOk);
    }
    const TreeNode* leaf = holderOf(*root, ids[0]);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(kodb::indexes::depthOf(*leaf), 4);
    EXPECT_EQ(leaf->items.size(), 108u);
    EXPECT_TRUE(leaf->children.empty());

    ids.push_back(newId());
    ASSERT_EQ(insert(point(100, 100, 100), ids.back()), Tarn::eOk);
    EXPECT_TRUE(leaf->items.empty());
    const TreeNode* deeper = holderOf(*root, ids[0]);
    ASSERT_NE(deeper, nullptr);
    EXPECT_EQ(kodb::indexes::depthOf(*deeper), 6);
    EXPECT_EQ(deeper->parent->parent, leaf);
    for (const KoDbObjectId id : ids)
        EXPECT_EQ(holderOf(*root, id), deeper);

    // The sixth level takes 112, then opens a tight cell of its own code.
    for (int i = 0; i < 200 && deeper->items.size() < 112; ++i) {
        ids.push_back(newId());
        ASSERT_EQ(insert(point(100, 100, 100), ids.back()), Tarn::eOk);
    }
    EXPECT_TRUE(deeper->children.empty());
    const KoDbObjectId beyond = newId();
    ASSERT_EQ(insert(point(100, 100, 100), beyond), Tarn::eOk);
    const TreeNode* tight = holderOf(*root, beyond);
    ASSERT_NE(tight, nullptr);
    EXPECT_EQ(tight->parent, deeper);
    EXPECT_LE(tight->code, 7);
    EXPECT_EQ(deeper->items.size(), 112u);

    // A full leaf from the sixth level on keeps a box that only the tolerance puts in a half.
    TreeNode full;
    full.box.min = {0, 0, 0};
    full.box.max = {1600, 1600, 1600};
    TreeNode* at = &full;
    for (int level = 1; level < 6; ++level)
        at = &kodb::indexes::addChild(*at, 0);
    at->box = full.box;
    for (int i = 0; i < 112; ++i)
        at->items.emplace_back(point(10, 10, 10), newId());
    QuantizedBox nearMiddle = point(750, 10, 10);
    nearMiddle.max[0] = 820;
    ASSERT_EQ(kodb::indexes::insert(*at, newId(), nearMiddle, measure), Tarn::eOk);
    EXPECT_EQ(at->items.size(), 113u);
    EXPECT_TRUE(at->children.empty());
}

// A leaf read from a file knows only its ids: a split measures them, and a failure to measure ends it.
TEST_F(SpatialTreeInsertion, ASplitMeasuresIdsReadFromAFile)
{
    TreeNode* leaf = root->children[0]->children[0].get();
    leaf = &kodb::indexes::addChild(*leaf, 8);
    ASSERT_EQ(kodb::indexes::depthOf(*leaf), 4);
    for (int i = 0; i < 108; ++i)
        leaf->items.emplace_back(leaf->box, newId());
    leaf->boxesFromStore = true;
    int measured = 0;
    measure = [&](KoDbObjectId, QuantizedBox& box) {
        ++measured;
        box = point(100, 100, 100);
        return Tarn::eOk;
    };
    const KoDbObjectId added = newId();
    ASSERT_EQ(insert(point(100, 100, 100), added), Tarn::eOk);
    EXPECT_EQ(measured, 108);
    EXPECT_FALSE(leaf->boxesFromStore);
    const TreeNode* holder = holderOf(*root, added);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(kodb::indexes::depthOf(*holder), 6);
    EXPECT_EQ(holder->items.size(), 109u);

    std::shared_ptr<TreeNode> again = kodb::indexes::initialTree();
    TreeNode* other = &kodb::indexes::addChild(*again->children[0]->children[0], 8);
    for (int i = 0; i < 108; ++i)
        other->items.emplace_back(other->box, newId());
    other->boxesFromStore = true;
    measure = [](KoDbObjectId, QuantizedBox&) { return Tarn::eWasErased; };
    EXPECT_EQ(kodb::indexes::insert(*again, newId(), point(100, 100, 100), measure), Tarn::eWasErased);
}

TEST(SpatialIndexCells, CapacityFollowsDepthAndTheBusyMarkPairs)
{
    struct Row
    {
        std::int32_t depth;
        std::int32_t capacity;
    };
    for (const Row row : {Row{1, 10}, Row{3, 10}, Row{4, 40}, Row{5, 40}, Row{6, 64}, Row{20, 64}}) {
        SCOPED_TRACE(row.depth);
        EXPECT_EQ(kodb::indexes::cellCapacity(row.depth), row.capacity);
    }
    std::uint32_t mark = 0;
    EXPECT_EQ(kodb::indexes::markIdle(mark), Tarn::eInvalidInput);
    EXPECT_EQ(kodb::indexes::markBusy(mark), Tarn::eOk);
    EXPECT_EQ(mark, 1u);
    EXPECT_EQ(kodb::indexes::markBusy(mark), Tarn::eInvalidInput);
    EXPECT_EQ(kodb::indexes::markIdle(mark), Tarn::eOk);
    EXPECT_EQ(mark, 0u);
    mark = 7;
    EXPECT_EQ(kodb::indexes::markIdle(mark), Tarn::eInvalidInput);
    EXPECT_EQ(mark, 7u);
}

class SpatialIndexTest : public ::testing::Test
{
protected:
    KoDbObjectId modelSpace() const { return database.imp()->modelSpaceId(); }

    // Random short lines, some flat, some raised, and a few long ones that cross much of the drawing.
    std::vector<KoDbObjectId> fill(KoDbBlockTableRecord& record, int count)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> at(-1000.0, 1000.0);
        std::uniform_real_distribution<double> step(-20.0, 20.0);
        std::vector<KoDbObjectId> ids;
        for (int i = 0; i < count; ++i) {
            const KoGePoint3d start(at(random), at(random), i % 3 == 0 ? at(random) / 10 : 0.0);
            const double reach = i % 50 == 0 ? 40.0 : 1.0;
            const KoGePoint3d end = start + KoGeVector3d(step(random), step(random), 0.0) * reach;
            auto* line = new KoDbLine(start, end);
            KoDbObjectId id;
            EXPECT_EQ(record.appendKoDbEntity(id, line), Tarn::eOk);
            EXPECT_EQ(line->close(), Tarn::eOk);
            ids.push_back(id);
        }
        return ids;
    }

    static bool meets(const KoDbExtents& a, const KoDbExtents& b)
    {
        return a.minPoint().x <= b.maxPoint().x && b.minPoint().x <= a.maxPoint().x &&
               a.minPoint().y <= b.maxPoint().y && b.minPoint().y <= a.maxPoint().y &&
               a.minPoint().z <= b.maxPoint().z && b.minPoint().z <= a.maxPoint().z;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

// A query finds exactly what a plain walk finds in a window; the candidates hold all of it.
TEST_F(SpatialIndexTest, AQueryFindsAllThatAPlainWalkFinds)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, modelSpace(), KoDb::kForWrite), Tarn::eOk);
    auto* record = KoDbBlockTableRecord::cast(object);
    const std::vector<KoDbObjectId> ids = fill(*record, 5000);
    KoDbSpatialIndex index;
    ASSERT_EQ(index.rebuildFrom(*record), Tarn::eOk);
    EXPECT_EQ(index.entityCount(), 5000);
    ASSERT_EQ(object->close(), Tarn::eOk);

    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(-1100.0, 1100.0);
    std::uniform_real_distribution<double> size(0.0, 300.0);
    for (int query = 0; query < 40; ++query) {
        const KoGePoint3d low(at(random), at(random), query % 2 ? -1.0 : -200.0);
        const KoDbExtents window(low, low + KoGeVector3d(size(random), size(random), query % 2 ? 2.0 : 400.0));
        std::set<KoDbObjectId> walked;
        for (const KoDbObjectId id : ids) {
            KoDbEntity* entity = nullptr;
            ASSERT_EQ(kodbOpenKoDbEntity(entity, id, KoDb::kForRead), Tarn::eOk);
            KoDbExtents extents;
            ASSERT_EQ(entity->getGeomExtents(extents), Tarn::eOk);
            if (meets(extents, window))
                walked.insert(id);
            ASSERT_EQ(entity->close(), Tarn::eOk);
        }
        std::set<KoDbObjectId> found;
        const auto walk = index.query(window);
        ASSERT_EQ(walk->start(), Tarn::eOk);
        for (; !walk->id().isNull(); (void)walk->next())
            found.insert(walk->id());
        EXPECT_EQ(found, walked) << "query " << query;
        std::set<KoDbObjectId> candidates;
        const auto near = index.candidates(window);
        ASSERT_EQ(near->start(), Tarn::eOk);
        for (; !near->id().isNull(); (void)near->next())
            candidates.insert(near->id());
        EXPECT_TRUE(std::includes(candidates.begin(), candidates.end(), walked.begin(), walked.end()));
    }
}

TEST_F(SpatialIndexTest, AFilterKeepsItsVolumeWhenAClipIsRefused)
{
    KoDbSpatialFilter filter;
    KoGePoint2dArray square;
    square.append(KoGePoint2d(0, 0));
    square.append(KoGePoint2d(2, 2));
    ASSERT_EQ(filter.setDefinition(square, KoGeVector3d::kZAxis, 0.0, 4.0, 1.0, true), Tarn::eOk);
    KoGePoint2dArray wide;
    wide.append(KoGePoint2d(-5, -5));
    wide.append(KoGePoint2d(5, 5));
    EXPECT_EQ(filter.setDefinition(wide, KoGeVector3d::kZAxis, 0.0, 5.0, 5.0, true), Tarn::eInvalidInput);
    EXPECT_EQ(filter.setDefinition(wide, KoGeVector3d::kZAxis, 0.0, 4.0, 5.0, true), Tarn::eInvalidInput);
    KoDbExtents bounds;
    ASSERT_EQ(filter.queryBounds(bounds), Tarn::eOk);
    // The box is widened by a hair on x and y, so that what lies on the border stays inside.
    EXPECT_NEAR(bounds.minPoint().x, 0.0, 1e-12);
    EXPECT_NEAR(bounds.maxPoint().x, 2.0, 1e-12);
    EXPECT_EQ(bounds.minPoint().z, 1.0);
    EXPECT_EQ(bounds.maxPoint().z, 4.0);
}

// Carried by a turned reference into its space, the bounds hold every corner of the clip volume.
TEST_F(SpatialIndexTest, TheBoundsOfATurnedReferenceHoldTheWholeVolume)
{
    KoDbSpatialFilter filter;
    KoGePoint2dArray square;
    square.append(KoGePoint2d(0, 0));
    square.append(KoGePoint2d(4, 2));
    ASSERT_EQ(filter.setDefinition(square, KoGeVector3d::kZAxis, 0.0, 3.0, -1.0, true), Tarn::eOk);
    KoDbBlockReference reference;
    ASSERT_EQ(reference.setPosition(KoGePoint3d(10, 5, 0)), Tarn::eOk);
    ASSERT_EQ(reference.setRotation(std::numbers::pi / 6), Tarn::eOk);
    ASSERT_EQ(reference.setScaleFactors(KoGeScale3d(2, 2, 2)), Tarn::eOk);
    KoDbExtents bounds;
    ASSERT_EQ(filter.queryBounds(bounds, &reference), Tarn::eOk);
    const KoGeMatrix3d toSpace = reference.blockTransform();
    for (const double x : {0.0, 4.0})
        for (const double y : {0.0, 2.0})
            for (const double z : {-1.0, 3.0}) {
                const KoGePoint3d p = toSpace * KoGePoint3d(x, y, z);
                EXPECT_GE(p.x, bounds.minPoint().x - 1e-9);
                EXPECT_LE(p.x, bounds.maxPoint().x + 1e-9);
                EXPECT_GE(p.y, bounds.minPoint().y - 1e-9);
                EXPECT_LE(p.y, bounds.maxPoint().y + 1e-9);
                EXPECT_GE(p.z, bounds.minPoint().z - 1e-9);
                EXPECT_LE(p.z, bounds.maxPoint().z + 1e-9);
            }
}

// An index kept with its record finds the record through its owners, rebuilds from it and serves a filter.
TEST_F(SpatialIndexTest, TheManagerKeepsTheIndexWithItsRecord)
{
    constexpr int kLines = 1600; // enough for the block to count as large, which keeps its index
    ASSERT_EQ(database.setIndexctl(2), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, modelSpace(), KoDb::kForWrite), Tarn::eOk);
    auto* record = KoDbBlockTableRecord::cast(object);
    (void)fill(*record, kLines);
    EXPECT_EQ(KoDbIndexFilterManager::numIndexes(record), 0);
    ASSERT_EQ(KoDbIndexFilterManager::addIndex(record, new KoDbSpatialIndex), Tarn::eOk);
    EXPECT_EQ(KoDbIndexFilterManager::numIndexes(record), 1);
    ASSERT_EQ(object->close(), Tarn::eOk);

    ASSERT_EQ(KoDbIndexFilterManager::updateIndexes(&database), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, modelSpace(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbIndexFilterManager::numIndexes(KoDbBlockTableRecord::cast(object)), 1);
    KoDbIndex* index = nullptr;
    ASSERT_EQ(
        KoDbIndexFilterManager::getIndex(KoDbBlockTableRecord::cast(object), KoDbIndex::desc(), KoDb::kForRead, index),
        Tarn::eOk);
    EXPECT_EQ(index->objectBeingIndexedId(), modelSpace());
    EXPECT_EQ(KoDbSpatialIndex::cast(index)->entityCount(), kLines);
    EXPECT_TRUE(index->lastUpdatedAtU() == database.tduupdate());
    EXPECT_TRUE(index->isUptoDate());
    KoDbSpatialFilter everything;
    KoGePoint2dArray all;
    all.append(KoGePoint2d(-5000, -5000));
    all.append(KoGePoint2d(5000, 5000));
    ASSERT_EQ(everything.setDefinition(all, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
    std::unique_ptr<KoDbFilteredBlockIterator> walk(index->newIterator(&everything));
    ASSERT_NE(walk, nullptr);
    int count = 0;
    ASSERT_EQ(walk->start(), Tarn::eOk);
    for (; !walk->id().isNull(); (void)walk->next())
        ++count;
    EXPECT_EQ(count, kLines);
    ASSERT_EQ(index->close(), Tarn::eOk);
    KoDbIndex* none = nullptr;
    EXPECT_EQ(KoDbIndexFilterManager::getIndex(KoDbBlockTableRecord::cast(object), KoDbSpatialFilter::desc(),
                                               KoDb::kForRead, none),
              Tarn::eKeyNotFound);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

// Copies of associative dimensions: the copy's association follows the map onto copied geometry, and watches
// whatever geometry it measures once the copy is done.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Each test gets a fresh fixture, so the map holds pairs of that test alone. A test builds the
// measured line, clones through the shared map and looks the copies up in it. It then reads the
// link both ways: associationsOf goes from an entity to its associations, measuredBy from an
// association back to its geometry.
class AssociatedCloneTest : public ::testing::Test
{
protected:
    KoDbObjectId modelSpace() { return database.imp()->modelSpaceId(); }

    // Takes a newly made entity, appends it to the model space and closes both, so that a clone or
    // a later open finds neither still held open.
    KoDbObjectId add(KoDbEntity* entity)
    {
        KoDbBlockTableRecord* space = nullptr;
        KoDbObjectId id;
        EXPECT_EQ(kodbOpenKoDbObject(space, modelSpace(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        return id;
    }

    // A dimension whose end is bound to the end of the line.
    void addMeasuredLine()
    {
        line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
        // The second definition point coincides with the line's end at (10, 0, 0), so point
        // reference 1, bound below to the end snap of that line, agrees with the dimension's own
        // geometry.
        dimension = add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
        const KoDbFullSubentPath path(line, KoDb::kSubentNone, 0);
        auto* assoc = new KoDbDimAssoc;
        ASSERT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
        ASSERT_EQ(assoc->setPointRef(1, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr)),
                  Tarn::eOk);
        // The association's id comes back through the last argument. Tests compare it with the ids
        // of copied associations to tell the original from the copy.
        ASSERT_EQ(kodbPostDimAssoc(dimension, assoc, association), Tarn::eOk);
    }

    // Serves for a dimension and for the geometry it measures alike, since both lead to the
    // association. The result is a standard vector so that tests can compare and sort it directly.
    static std::vector<KoDbObjectId> associationsOf(KoDbObjectId entity)
    {
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(kodbGetDimAssocIds(entity, ids), Tarn::eOk);
        return std::vector<KoDbObjectId>(ids.begin(), ids.end());
    }

    // The last id of the main path of the association's point reference 1.
    static KoDbObjectId measuredBy(KoDbObjectId assocId)
    {
        KoDbDimAssoc* assoc = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(assoc, assocId, KoDb::kForRead), Tarn::eOk);
        KoDbFullSubentPath path;
        // The cast gives null where reference 1 is missing or of another kind. The path then stays
        // empty and the null id is returned, which no expected line equals.
        if (auto* ref = KoDbOsnapPointRef::cast(assoc->pointRef(1)))
            ref->getIdPath(path);
        EXPECT_EQ(assoc->close(), Tarn::eOk);
        return path.objectIds().isEmpty() ? KoDbObjectId() : path.objectIds().last();
    }

    // Copies the objects into the model space.
    void copy(std::initializer_list<KoDbObjectId> objects)
    {
        KoArray<KoDbObjectId> ids;
        for (KoDbObjectId id : objects)
            ids.append(id);
        ASSERT_EQ(database.deepCloneObjects(ids, modelSpace(), map), Tarn::eOk);
    }

    // Answers only after copy has filled the map. The key goes in with a null value and cleared
    // flags, and compute completes the pair.
    KoDbObjectId cloneOf(KoDbObjectId source)
    {
        KoDbIdPair pair(source, KoDbObjectId(), false, false, false);
        EXPECT_TRUE(map.compute(pair));
        return pair.value();
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbIdMapping map;
    KoDbObjectId line;
    KoDbObjectId dimension;
    KoDbObjectId association;
};

TEST_F(AssociatedCloneTest, ACopiedDimensionWatchesTheLineItMeasures)
{
    addMeasuredLine();
    // The line is left out of the list, so the map has no counterpart for it and the copied
    // association must go on naming the original.
    copy({dimension});
    const std::vector<KoDbObjectId> copied = associationsOf(cloneOf(dimension));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0], association);
    EXPECT_EQ(measuredBy(copied[0]), line);
    // The line was not copied: both associations watch it now.
    std::vector<KoDbObjectId> watching = associationsOf(line);
    // Both lists are sorted because the order in which a line lists its associations is no part of
    // what is tested.
    std::sort(watching.begin(), watching.end());
    std::vector<KoDbObjectId> both{association, copied[0]};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(watching, both);
}

TEST_F(AssociatedCloneTest, ACopyOfLineAndDimensionMeasuresTheCopiedLine)
{
    addMeasuredLine();
    // With both in one clone, the map leads from the line to its copy. Each association then
    // watches one line: the original keeps the original, the copy takes the copied line.
    copy({line, dimension});
    const KoDbObjectId copiedLine = cloneOf(line);
    const std::vector<KoDbObjectId> copied = associationsOf(cloneOf(dimension));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(measuredBy(copied[0]), copiedLine);
    EXPECT_EQ(associationsOf(copiedLine), std::vector<KoDbObjectId>{copied[0]});
    EXPECT_EQ(associationsOf(line), std::vector<KoDbObjectId>{association});
    EXPECT_EQ(measuredBy(association), line);
}

// Writing a measured line out to another drawing leaves the drawing it came from unchanged.
TEST_F(AssociatedCloneTest, AWblockOfAnAssociationLeavesItsSourceUnchanged)
{
    addMeasuredLine();
    (void)kodbSetDbmod(&database, 0);
    // The modification state was just set to 0, so a change that the clone makes to the source
    // shows as another value below.
    KoDbDatabase other(true, true);
    KoArray<KoDbObjectId> ids;
    ids.append(line);
    ids.append(dimension);
    KoDbIdMapping written;
    ASSERT_EQ(database.wblockCloneObjects(ids, other.imp()->modelSpaceId(), written, KoDb::kDupIgnore), Tarn::eOk);
    EXPECT_EQ(kodbGetDbmod(&database), 0);
    EXPECT_EQ(associationsOf(line), std::vector<KoDbObjectId>{association});
    KoDbIdPair copied(dimension, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(written.compute(copied));
    EXPECT_EQ(associationsOf(copied.value()).size(), 1u);
}

// Outside a clone, swapping references through a map moves the association to the mapped geometry.
TEST_F(AssociatedCloneTest, SwappingReferencesThroughAMapRebindsTheAssociation)
{
    addMeasuredLine();
    const KoDbObjectId other = add(new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    ASSERT_EQ(map.setDestDb(&database), Tarn::eOk);
    // The pair is entered by hand with its cloned flag off, since the other line was drawn
    // separately and is no copy.
    ASSERT_EQ(map.assign(KoDbIdPair(line, other, false, false, false)), Tarn::eOk);
    KoDbDimAssoc* assoc = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(assoc, association, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(assoc->swapReferences(map), Tarn::eOk);
    // Closed before the checks, because measuredBy opens the same association again.
    ASSERT_EQ(assoc->close(), Tarn::eOk);
    EXPECT_EQ(measuredBy(association), other);
    EXPECT_EQ(associationsOf(other), std::vector<KoDbObjectId>{association});
    // Rebinding has two halves: the new line gains the association, and the old one must lose it,
    // or it would go on notifying a dimension that no longer measures it.
    EXPECT_TRUE(associationsOf(line).empty());
}

} // namespace

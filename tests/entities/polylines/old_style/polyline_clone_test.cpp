/*
 * Clones a 2D polyline within model space and checks that the copy has vertices of its own. The
 * source is built and closed first, the clone is found through the id mapping, and the copy is
 * then read through its vertex iterator and its end point.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/polylines/polyline2d.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A copy of a polyline in the same drawing comes with copies of its vertices, owned by the copy.
TEST(PolylineClone, ADeepCloneCopiesTheVertices)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    // The vertices are appended while the polyline isn't in a drawing yet; adding it to the space
    // below brings them in with it.
    auto* polyline = new KoDb2dPolyline;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 3, 0)})
        ASSERT_EQ(polyline->appendVertex(new KoDb2dVertex(p)), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, polyline), Tarn::eOk);
    ASSERT_EQ(polyline->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);

    KoArray<KoDbObjectId> ids;
    ids.append(id);
    KoDbIdMapping map;
    ASSERT_EQ(drawing.deepCloneObjects(ids, drawing.imp()->modelSpaceId(), map), Tarn::eOk);
    // The pair goes in with the source's id as its key and a null value; compute looks up the key
    // and fills in the id of the copy.
    KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
    ASSERT_TRUE(map.compute(pair));
    ASSERT_FALSE(pair.value().isNull());
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, pair.value(), KoDb::kForRead), Tarn::eOk);
    auto* copy = KoDb2dPolyline::cast(object);
    ASSERT_NE(copy, nullptr);
    std::vector<KoDbObjectId> vertices;
    // The iterator is the caller's to delete, hence the unique_ptr.
    std::unique_ptr<KoDbObjectIterator> walk(copy->vertexIterator());
    for (; !walk->done(); walk->step())
        vertices.push_back(walk->objectId());
    // The walk yields the three vertices and doesn't count the sequence end.
    ASSERT_EQ(vertices.size(), 3u);
    KoDbObject* vertex = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(vertex, vertices[2], KoDb::kForRead), Tarn::eOk);
    // If the copy shared the source's vertices, the owner would still be the source polyline.
    EXPECT_EQ(vertex->ownerId(), pair.value());
    EXPECT_TRUE(KoDb2dVertex::cast(vertex)->position().isEqualTo({4, 3, 0}));
    ASSERT_EQ(vertex->close(), Tarn::eOk);
    // The end point is asked of the copy itself, so its curve functions have to reach the cloned
    // vertices too.
    KoGePoint3d end;
    ASSERT_EQ(copy->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo({4, 3, 0}));
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

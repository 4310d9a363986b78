// A polyline of every kind that closes after a change is redrawn by the host and heard by its reactors.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>

#include "support/redraw_watch.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Three points in the plane z = 0, so the 2D and the 3D polyline can be made from the same list.
// They form an open outline, which gives closing it a visible effect.
KoArray<KoGePoint3d> corners()
{
    KoArray<KoGePoint3d> points;
    for (const KoGePoint3d& point : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 3, 0)})
        points.append(point);
    return points;
}

// One row of the test: make returns a new entity that is in no drawing yet, and change alters an
// entity that the caller has open for write.
struct Kind
{
    std::string name;
    std::function<KoDbEntity*()> make;
    std::function<Tarn::ErrorStatus(KoDbEntity*)> change;
};

std::vector<Kind> kinds()
{
    return {
        {"lightweight",
         [] {
             auto* polyline = new KoDbPolyline;
             (void)polyline->addVertexAt(0, KoGePoint2d(0, 0));
             (void)polyline->addVertexAt(1, KoGePoint2d(4, 0));
             (void)polyline->addVertexAt(2, KoGePoint2d(4, 3));
             return polyline;
         },
         [](KoDbEntity* entity) {
             // The lambda answers eOk itself, so that this kind fits the same signature as the two
             // whose makeClosed returns a status.
             KoDbPolyline::cast(entity)->setClosed(true);
             return Tarn::eOk;
         }},
        {"2d", [] { return new KoDb2dPolyline(KoDb::k2dSimplePoly, corners()); },
         [](KoDbEntity* entity) { return KoDb2dPolyline::cast(entity)->makeClosed(); }},
        {"3d", [] { return new KoDb3dPolyline(KoDb::k3dSimplePoly, corners()); },
         [](KoDbEntity* entity) { return KoDb3dPolyline::cast(entity)->makeClosed(); }},
    };
}

} // namespace

TEST(PolylineClose, AChangedPolylineIsRedrawnAndHeardWhenItCloses)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    kodb::test::RedrawRecorder graphics;
    // The host keeps pointers to these two locals. It was declared first and is destroyed last, so
    // both are taken back at the end of the test.
    host.setGraphicsServices(&graphics);
    host.setWorkingDatabase(&database);
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForWrite), Tarn::eOk);
        KoDbEntity* entity = kind.make();
        KoDbObjectId id;
        ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, entity), Tarn::eOk);
        ASSERT_EQ(entity->close(), Tarn::eOk);
        ASSERT_EQ(space->close(), Tarn::eOk);
        // Adding the entity may have caused a redraw of its own, which must not count below.
        graphics.redrawn.clear();

        // A new watch for each kind starts its count at zero. It lives for one turn of the loop,
        // so it must be off the entity before the turn ends.
        kodb::test::GraphicsWatch watch;
        KoDbObject* object = nullptr;
        // Read, or opened for write and left as it was: nothing to redraw.
        for (const KoDb::OpenMode mode : {KoDb::kForRead, KoDb::kForWrite}) {
            ASSERT_EQ(kodbOpenKoDbObject(object, id, mode), Tarn::eOk);
            ASSERT_EQ(object->close(), Tarn::eOk);
        }
        EXPECT_TRUE(graphics.redrawn.empty());

        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        auto* polyline = KoDbEntity::cast(object);
        polyline->addReactor(&watch);
        ASSERT_EQ(kind.change(polyline), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        // The check comes after the close, since that is when the redraw is due. The pointer
        // serves as an address to compare here; the entity isn't read through it.
        EXPECT_EQ(graphics.redrawn, std::vector<const KoDbEntity*>{polyline});
        EXPECT_EQ(watch.heard, 1);

        // Taking the reactor off needs the entity open for write again. The count was checked
        // before this, so a call caused by this second close can't disturb it.
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
        polyline->removeReactor(&watch);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    host.setWorkingDatabase(nullptr);
    host.setGraphicsServices(nullptr);
}

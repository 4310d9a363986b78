/*
 * Checks the free functions that build 2D and 3D polylines from point arrays and walk their
 * vertices, and how a color set on a polyline reaches those vertices. The builder test keeps its
 * polylines outside a drawing, each owned by a unique_ptr. The other two tests append theirs to
 * the model space of a local database, where each object that was opened has to be closed again.
 * The host is declared first in each test, so it is destroyed after the database and the
 * polylines.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/polyline_functions.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

KoArray<KoGePoint3d> pointsOf(std::initializer_list<KoGePoint3d> points)
{
    KoArray<KoGePoint3d> array;
    for (const KoGePoint3d& point : points)
        array.append(point);
    return array;
}

TEST(PolylineFunctions, MakePlineBuildsEveryForm)
{
    kodb::test::TestHost host;
    const KoArray<KoGePoint3d> points = pointsOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    KoDb2dPolyline* flat = nullptr;
    ASSERT_EQ(kodbMakePline(points, flat), Tarn::eOk);
    std::unique_ptr<KoDb2dPolyline> owned(flat);
    double end = 0.0;
    ASSERT_EQ(flat->getEndParam(end), Tarn::eOk);
    // Three points of an open polyline make two segments, so the parameter runs from 0 to 2.
    EXPECT_EQ(end, 2.0);
    EXPECT_FALSE(flat->isClosed());

    KoDb3dPolyline* space = nullptr;
    ASSERT_EQ(kodbMakePline(points, space), Tarn::eOk);
    std::unique_ptr<KoDb3dPolyline> ownedSpace(space);
    ASSERT_EQ(space->getEndParam(end), Tarn::eOk);
    EXPECT_EQ(end, 2.0);

    KoArray<double> bulges;
    bulges.append(1.0);
    // The pointer starts as a non-null value that is never dereferenced, so the null check below
    // shows that the refused call wrote its output. One bulge for three points is the refused
    // input.
    KoDb2dPolyline* refused = reinterpret_cast<KoDb2dPolyline*>(1);
    EXPECT_EQ(kodbMakePline(points, bulges, refused), Tarn::eInvalidInput);
    EXPECT_EQ(refused, nullptr);
    // With these two there is one bulge for each of the three points, the count that the next call
    // accepts.
    bulges.append(0.0);
    bulges.append(0.0);
    const KoGeMatrix3d raised = KoGeMatrix3d::translation({0, 0, 5});
    KoDb2dPolyline* arcs = nullptr;
    ASSERT_EQ(kodbMakePline(points, bulges, raised, arcs), Tarn::eOk);
    std::unique_ptr<KoDb2dPolyline> ownedArcs(arcs);
    KoGePoint3d middle;
    // Bulge 1 is a half circle. Over the chord from (0, 0) to (1, 0) its radius is 0.5, and as a
    // positive bulge turns counterclockwise it swings to the right of the chord, which puts its
    // middle at (0.5, -0.5).
    ASSERT_EQ(arcs->getPointAtParam(0.5, middle), Tarn::eOk);
    // The vertices keep their z out of the plane; the curve lies at the polyline's elevation.
    EXPECT_TRUE(middle.isEqualTo({0.5, -0.5, 0}));
}

TEST(PolylineFunctions, TheVertexWalkStopsOrWrapsAtTheEnd)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* polyline = new KoDb3dPolyline(KoDb::k3dSimplePoly, pointsOf({{0, 0, 0}, {4, 0, 1}, {4, 4, 2}, {0, 4, 1}}));
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, polyline), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
    // The polyline is still open from its append, so it can be fitted without being opened by its
    // id. The four points it was built from become the control vertices that the walk below
    // filters for.
    ASSERT_EQ(polyline->splineFit(KoDb::k3dCubicSplinePoly, 2), Tarn::eOk);
    // The control vertices in order, from the header on.
    std::vector<KoGePoint3d> frame;
    KoDbVertex* vertex = nullptr;
    ASSERT_EQ(getNextVertex(polyline, vertex, kNextVertexControlOnly), Tarn::eOk);
    for (;;) {
        KoGePoint3d position;
        (void)getVertexPositionAndFlags(vertex, position);
        frame.push_back(position);
        KoDbVertex* next = nullptr;
        // The next vertex is fetched while the current one is still open, because the walk starts
        // from it. The current one is closed before the status is looked at, so the last vertex is
        // closed too when the loop breaks.
        const Tarn::ErrorStatus status = getNextVertex(vertex, next, kNextVertexControlOnly);
        ASSERT_EQ(vertex->close(), Tarn::eOk);
        if (status != Tarn::eOk) {
            EXPECT_EQ(status, Tarn::eIteratorDone);
            break;
        }
        vertex = next;
    }
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_TRUE(frame[3].isEqualTo({0, 4, 1}));
    // The two filters exclude each other, so asking for both is an error and not an empty walk.
    EXPECT_EQ(getNextVertex(polyline, vertex, kNextVertexControlOnly | kNextVertexNotControl), Tarn::eInvalidInput);

    // From the last vertex: the end, and with the wrap of a closed curve the first again.
    ASSERT_EQ(getNextVertex(polyline, vertex, kNextVertexBackward), Tarn::eOk);
    std::int32_t word = 0;
    KoDbVertex* after = nullptr;
    // The wrap flag alone does not lead around an open polyline. The same call succeeds only once
    // makeClosed has run.
    EXPECT_EQ(getNextVertex(vertex, after, kNextVertexWrap, &word), Tarn::eIteratorDone);
    EXPECT_EQ(word & 2, 2);
    ASSERT_EQ(polyline->makeClosed(), Tarn::eOk);
    ASSERT_EQ(getNextVertex(vertex, after, kNextVertexWrap, &word), Tarn::eOk);
    KoGePoint3d first;
    EXPECT_EQ(getVertexPositionAndFlags(after, first), 32 + 16);
    EXPECT_TRUE(first.isEqualTo({0, 0, 0}));
    ASSERT_EQ(after->close(), Tarn::eOk);
    ASSERT_EQ(vertex->close(), Tarn::eOk);
    ASSERT_EQ(polyline->close(), Tarn::eOk);
}

} // namespace

namespace {

// A property given to a polyline goes to its vertices and its sequence end too, unless it is asked not to.
TEST(PolylineProperties, VerticesFollowTheirPolyline)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto* polyline = new KoDb2dPolyline;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)})
        ASSERT_EQ(polyline->appendVertex(new KoDb2dVertex(p)), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, polyline), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
    ASSERT_EQ(polyline->setColorIndex(3), Tarn::eOk);
    // With false the color stops at the polyline: the vertices keep the 3 of the call before,
    // while the polyline itself changes to 5.
    ASSERT_EQ(polyline->setColorIndex(5, false), Tarn::eOk);
    // The write access ends here, so that the polyline can be opened for reading by its id.
    ASSERT_EQ(polyline->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    KoDbVertex* vertex = nullptr;
    ASSERT_EQ(getNextVertex(KoDbEntity::cast(object), vertex, 0), Tarn::eOk);
    EXPECT_EQ(vertex->colorIndex(), 3);
    EXPECT_EQ(KoDbEntity::cast(object)->colorIndex(), 5);
    ASSERT_EQ(vertex->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

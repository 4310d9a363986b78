/*
 * Exercises points, traces, 2D solids, 3D faces and shapes through their public calls: geometry
 * edits, grips, snaps, intersections, filing, sub-entity paths and drawing. Filing tests write an
 * object into a memory filer, rewind it and read a second object, or feed hand-built resbuf chains
 * through a BagInFiler and check that a refused record leaves its target as it was. Drawing tests
 * send an entity to a recording sink and compare the recorded text or polylines. Where a test
 * needs a host, it declares it before the database, so the database is destroyed first. Entities
 * added to a database are closed at the end and not deleted.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/shape.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/objects/xdata.h"
#include "entities/planar/entity_factory.h"
#include "support/recording_draw.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

TEST(Point, NormalRotationAndTransforms)
{
    KoDbPoint point(KoGePoint3d(1, 2, 3));
    // A vector of length 1e-6 counts as having no direction and is refused, while (0,0,2) is
    // accepted and comes back as a unit vector.
    EXPECT_EQ(point.setNormal(KoGeVector3d(0, 0, 1e-6)), Tarn::eDegenerateGeometry);
    ASSERT_EQ(point.setNormal(KoGeVector3d(0, 0, 2)), Tarn::eOk);
    EXPECT_TRUE(point.normal().isEqualTo(KoGeVector3d::kZAxis));
    ASSERT_EQ(point.setThickness(1.5), Tarn::eOk);

    // The three transforms build on each other. The shift moves (1,2,3) to (2,3,4) and leaves the
    // rotation at 0, the quarter turn about the normal goes into the rotation, and the scaling by
    // 2 takes the thickness from 1.5 to 3.
    ASSERT_EQ(point.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 1, 1))), Tarn::eOk);
    EXPECT_TRUE(point.position().isEqualTo(KoGePoint3d(2, 3, 4)));
    EXPECT_EQ(point.ecsRotation(), 0.0);
    ASSERT_EQ(point.transformBy(KoGeMatrix3d::rotation(std::numbers::pi / 2, KoGeVector3d::kZAxis)), Tarn::eOk);
    EXPECT_NEAR(point.ecsRotation(), std::numbers::pi / 2, 1e-12);
    ASSERT_EQ(point.transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_NEAR(point.thickness(), 3.0, 1e-12);

    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    // The point still has its thickness here, and it answers with two grips.
    ASSERT_EQ(point.getGripPoints(grips, modes, ids), Tarn::eOk);
    EXPECT_EQ(grips.length(), 2);
}

// A world point in the extended data moves with the point, also when the point is only shifted.
TEST(Point, ItsExtendedDataMovesWithIt)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The application name has to be registered in the database before extended data under that
    // name is attached.
    ASSERT_TRUE(kodb::registerApplication(&database, u"PXAPP"));
    auto* point = new KoDbPoint(KoGePoint3d(1, 1, 0));
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, point), Tarn::eOk);
    // The chain is a 1001 group with the application name, followed by a 1011 group with a world
    // position equal to the point's own, (1,1). Starting from the same place is what lets the loop
    // below compare the two after each move.
    resbuf* data = koutNewRb(1001);
    (void)koutNewString(u"PXAPP", data->resval.rstring);
    data->rbnext = koutNewRb(1011);
    data->rbnext->resval.rpoint[0] = 1.0;
    data->rbnext->resval.rpoint[1] = 1.0;
    // The chain is released right after this call, so the checks below read what the point itself
    // holds.
    ASSERT_EQ(point->setXData(data), Tarn::eOk);
    (void)koutRelRb(data);
    // The moves add up: (1,1,0) is shifted to (1,6,0), then turned a quarter about the origin to
    // (-6,1,0). A pure shift has a turn of its own in the list because it is the case in which
    // nothing but the position changes.
    for (const KoGeMatrix3d& move :
         {KoGeMatrix3d::translation(KoGeVector3d(0, 5, 0)), KoGeMatrix3d::rotation(M_PI / 2.0, KoGeVector3d::kZAxis)}) {
        ASSERT_EQ(point->transformBy(move), Tarn::eOk);
        // Each call hands out a chain that the test releases. Its first node is the application
        // name, so the position is in the next one.
        resbuf* moved = point->xData(u"PXAPP");
        ASSERT_NE(moved, nullptr);
        const KoGePoint3d at(moved->rbnext->resval.rpoint[0], moved->rbnext->resval.rpoint[1], 0.0);
        EXPECT_TRUE(at.isEqualTo(point->position())) << at.x << "," << at.y;
        (void)koutRelRb(moved);
    }
    ASSERT_EQ(point->close(), Tarn::eOk);
}

TEST(Point, FilingInBothFormats)
{
    kodb::test::TestHost host;
    KoDbPoint point(KoGePoint3d(1, 2, 3));
    ASSERT_EQ(point.setEcsRotation(0.5), Tarn::eOk);
    ASSERT_EQ(point.setThickness(2.0), Tarn::eOk);
    KoDbMemoryZsfFiler filer;
    // The point belongs to no database, so the filer is told to accept that.
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(point.zsfOutFields(&filer), Tarn::eOk);
    // The same filer serves for writing and reading, so it has to go back to its start before the
    // fields are read.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbPoint read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_TRUE(read.position().isEqualTo(point.position()));
    EXPECT_EQ(read.ecsRotation(), 0.5);
    EXPECT_EQ(read.thickness(), 2.0);

    // Group 10 is the position and must be present; group 50, the rotation, does not make up for
    // it. Group 40 does not belong to a point. In the third chain it comes after a valid position,
    // so the refusal falls when that position has already been read.
    const double at[3] = {4, 5, 6};
    const struct
    {
        resbuf* chain;
        Tarn::ErrorStatus expected;
    } cases[] = {
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbPoint", 10, at, 50, 0.25, RTNONE), Tarn::eOk},
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbPoint", 50, 0.25, RTNONE), Tarn::eMissingZtxField},
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbPoint", 10, at, 40, 1.0, RTNONE), Tarn::eInvalidZtxCode},
    };
    for (const auto& c : cases) {
        BagInFiler in(c.chain, nullptr);
        in.haltAtClassBoundries(true);
        KoDbPoint target(KoGePoint3d(9, 9, 9));
        EXPECT_EQ(target.ztxInFields(&in), c.expected);
        // Both sides are booleans: the target holds (4,5,6) exactly when the record was accepted.
        // After a refusal, the third chain's included, the new position must not show.
        EXPECT_EQ(target.position().isEqualTo(KoGePoint3d(4, 5, 6)), c.expected == Tarn::eOk);
        (void)koutRelRb(c.chain);
    }
}

TEST(Point, IntersectsPointsAndLines)
{
    KoDbPoint point(KoGePoint3d(1, 1, 0));
    KoDbPoint same(KoGePoint3d(1, 1, 0));
    KoDbPoint above(KoGePoint3d(1, 1, 5));
    KoDbLine through(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0));
    KoDbLine short_(KoGePoint3d(2, 2, 0), KoGePoint3d(3, 3, 0));
    KoGePoint3dArray met;
    ASSERT_EQ(point.intersectWith(&same, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 1);
    // Emptied between the calls so that each count covers one intersection.
    met.setLogicalLength(0);
    // Seen along the plane's Z normal, (1,1,0) and (1,1,5) fall on the same place, so points that
    // are 5 apart in space meet here.
    ASSERT_EQ(
        point.intersectWith(&above, KoDb::kOnBothOperands, KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis), met),
        Tarn::eOk);
    EXPECT_EQ(met.length(), 1);
    met.setLogicalLength(0);
    ASSERT_EQ(point.intersectWith(&through, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 1);
    met.setLogicalLength(0);
    // The line is extended only when the type says so, from either side.
    ASSERT_EQ(point.intersectWith(&short_, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 0);
    // The line is now the receiver, so kExtendThis applies to it. Prolonged backwards from (2,2,0)
    // it passes through (1,1,0), which the segment itself does not reach.
    ASSERT_EQ(short_.intersectWith(&point, KoDb::kExtendThis, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 1);
}

TEST(Trace, CornersShareTheirPlaneAndTheOutlineRunsAcross)
{
    // Corners are given in zigzag order: 0 and 1 along one long side, 2 and 3 along the other in
    // the same direction. The outline therefore runs 0, 1, 3, 2 and not 0, 1, 2, 3.
    KoDbTrace trace(KoGePoint3d(0, 0, 5), KoGePoint3d(4, 0, 5), KoGePoint3d(0, 2, 5), KoGePoint3d(4, 2, 5));
    // The corners have one elevation in common. Giving corner 2 the height 7 lifts corner 0 from 5
    // to 7 as well.
    ASSERT_EQ(trace.setPointAt(2, KoGePoint3d(0, 2, 7)), Tarn::eOk);
    KoGePoint3d corner;
    ASSERT_EQ(trace.getPointAt(0, corner), Tarn::eOk);
    EXPECT_EQ(corner.z, 7.0);
    // Corners are numbered 0 to 3, so 4 is the first index out of range.
    EXPECT_EQ(trace.getPointAt(4, corner), Tarn::eInvalidIndex);

    // Edge 2 runs from corner 1 to corner 3.
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    // Corner 1 is at (4,0,7) and corner 3 at (4,2,7), which puts the middle of the edge at
    // (4,1,7).
    ASSERT_EQ(
        trace.getOsnapPoints(KoDb::kOsModeMid, 2, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_TRUE(snaps[0].isEqualTo(KoGePoint3d(4, 1, 7)));
    // The trace has no thickness yet, so its markers end at 4 and 5 is refused. This call has to
    // stay ahead of setThickness, which makes 5 a valid edge.
    EXPECT_EQ(
        trace.getOsnapPoints(KoDb::kOsModeEnd, 5, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eInvalidInput);
    ASSERT_EQ(trace.setThickness(2.0), Tarn::eOk);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    ASSERT_EQ(trace.getGripPoints(grips, modes, ids), Tarn::eOk);
    // Four corners, and the same four raised by the thickness.
    EXPECT_EQ(grips.length(), 8);

    // Index 0 is valid and 8 is one past the last grip. The call must refuse the list as a whole:
    // corner 0 still has x = 0 afterwards, so the valid index ahead of the bad one was not acted
    // on.
    KoArray<std::int32_t> bad;
    bad.append(0);
    bad.append(8);
    EXPECT_EQ(trace.moveGripPointsAt(bad, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    ASSERT_EQ(trace.getPointAt(0, corner), Tarn::eOk);
    EXPECT_EQ(corner.x, 0.0);

    // A line across the middle meets the two long edges.
    KoDbLine across(KoGePoint3d(2, -1, 7), KoGePoint3d(2, 3, 7));
    KoGePoint3dArray met;
    // The line lies at height 7, the plane the corners were lifted to, and runs from y = -1 to 3
    // at x = 2. It crosses the edges at y = 0 and y = 2 and misses the short ones at x = 0 and x =
    // 4.
    ASSERT_EQ(trace.intersectWith(&across, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 2);
}

TEST(Trace, ItsEdgesAreSubEntitiesNumberedAsTheirMarkers)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* trace = new KoDbTrace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
    KoDbFullSubentPath* paths = nullptr;
    std::int32_t count = -1;
    const KoGeMatrix3d view;
    // The trace is in no database yet, so no path can name it. The count starts at -1 to show that
    // the refusal writes 0 into it.
    EXPECT_EQ(trace->getSubentPathsAtGsMarker(KoDb::kSubentEdge, 2, KoGePoint3d(), view, count, paths),
              Tarn::eNoDatabase);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(trace->setThickness(2.0), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, trace), Tarn::eOk);
    // Outside every space a path needs the inserts that lead to the trace.
    EXPECT_EQ(trace->getSubentPathsAtGsMarker(KoDb::kSubentEdge, 2, KoGePoint3d(), view, count, paths),
              Tarn::eInvalidInput);
    // The trace's own id stands for both inserts. The test looks at how many ids the path carries,
    // not at what they refer to.
    const KoDbObjectId inserts[2] = {id, id};
    // On success the call allocates the array of paths, and the caller has to release it with
    // delete[].
    ASSERT_EQ(trace->getSubentPathsAtGsMarker(KoDb::kSubentEdge, 10, KoGePoint3d(), view, count, paths, 2, inserts),
              Tarn::eOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(paths[0].subentId(), KoDbSubentId(KoDb::kSubentEdge, 10));
    EXPECT_EQ(paths[0].objectIds().length(), 2);
    // Edge 10 stands at corner 1: a side line raised by the thickness, with the trace's properties.
    const std::unique_ptr<KoDbEntity> side(trace->subentPtr(paths[0]));
    // Released as soon as subentPtr has used the path, ahead of the assertions, since a failing
    // ASSERT returns from the test at once. The entity from subentPtr also belongs to the caller,
    // hence the unique_ptr.
    delete[] paths;
    ASSERT_NE(side, nullptr);
    const auto* line = KoDbLine::cast(side.get());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->startPoint().isEqualTo(KoGePoint3d(1, 0, 0)));
    EXPECT_TRUE(line->endPoint().isEqualTo(KoGePoint3d(1, 0, 2)));
    EXPECT_EQ(line->layerId(), trace->layerId());

    // With a thickness the valid edges are 1 to 12: four of the outline, four raised and four
    // sides. The rows take the last valid number, the numbers just outside at either end, and a
    // face, which a trace does not offer whatever the index. Each row goes from path to marker and
    // from marker to path, and both directions must give the same status.
    const struct
    {
        KoDb::SubentType type;
        std::int64_t index;
        Tarn::ErrorStatus expected;
    } rows[] = {{KoDb::kSubentEdge, 12, Tarn::eOk},
                {KoDb::kSubentEdge, 13, Tarn::eInvalidIndex},
                {KoDb::kSubentEdge, 0, Tarn::eInvalidIndex},
                {KoDb::kSubentFace, 3, Tarn::eWrongSubentityType}};
    for (const auto& row : rows) {
        KoArray<std::int64_t> markers;
        EXPECT_EQ(trace->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, row.type, row.index), markers), row.expected)
            << row.index;
        // A refused path must leave the marker list empty.
        EXPECT_EQ(markers.length(), row.expected == Tarn::eOk ? 1 : 0);
        EXPECT_EQ(trace->getSubentPathsAtGsMarker(row.type, row.index, KoGePoint3d(), view, count, paths, 1, inserts),
                  row.expected)
            << row.index;
        // A path array is there to release just for the row that succeeds.
        if (row.expected == Tarn::eOk)
            delete[] paths;
    }
    EXPECT_EQ(trace->subentPtr(KoDbFullSubentPath(id, KoDb::kSubentEdge, 13)), nullptr);
    // Without a thickness only the outline's edges are there.
    ASSERT_EQ(trace->setThickness(0.0), Tarn::eOk);
    KoArray<std::int64_t> markers;
    // Edge 5, the first raised one, was valid while the thickness was 2; now the range ends at 4.
    EXPECT_EQ(trace->getGsMarkersAtSubentPath(KoDbFullSubentPath(id, KoDb::kSubentEdge, 5), markers),
              Tarn::eInvalidIndex);
    ASSERT_EQ(trace->close(), Tarn::eOk);
}

TEST(Trace, TheSolidIsNoTraceAndNotPlanar)
{
    KoDbSolid solid(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0));
    // The cast goes by class: a solid is not a kind of trace, although both have four corners and
    // are filed with the same groups.
    EXPECT_EQ(KoDbTrace::cast(&solid), nullptr);
    KoGePlane plane;
    // Starts at kNonPlanar so that the kPlanar found at the end must have been written by the
    // trace's getPlane.
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    EXPECT_EQ(solid.getPlane(plane, planarity), Tarn::eNotApplicable);
    // Corners 2 and 3 coincide, and the trace still reports a plane.
    KoDbTrace trace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(0, 1, 0));
    EXPECT_EQ(trace.getPlane(plane, planarity), Tarn::eOk);
    EXPECT_EQ(planarity, KoDb::kPlanar);
}

TEST(Trace, FilingKeepsTheNormalStatesAndRefusesIncompleteRecords)
{
    kodb::test::TestHost host;
    KoDbTrace trace(KoGePoint3d(0, 0, 1), KoGePoint3d(1, 0, 1), KoGePoint3d(0, 1, 1), KoGePoint3d(1, 1, 1));
    // The normal is tilted off the Z axis before filing, so the corner comparison below is not
    // limited to a trace lying parallel to the XY plane.
    ASSERT_EQ(trace.setNormal(KoGeVector3d(0, 1, 1)), Tarn::eOk);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(trace.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbTrace read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    for (int i = 0; i < 4; ++i) {
        KoGePoint3d a;
        KoGePoint3d b;
        ASSERT_EQ(trace.getPointAt(i, a), Tarn::eOk);
        ASSERT_EQ(read.getPointAt(i, b), Tarn::eOk);
        EXPECT_TRUE(a.isEqualTo(b)) << i;
    }

    const double p[3] = {1, 2, 3};
    // The groups 10 to 13 are the four corners and each is required: the second chain leaves out
    // 12. The third has all four and then a group 40, which is foreign to the class, so it is
    // refused after the corners have been read.
    const struct
    {
        resbuf* chain;
        Tarn::ErrorStatus expected;
    } cases[] = {
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbTrace", 10, p, 11, p, 12, p, 13, p, RTNONE), Tarn::eOk},
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbTrace", 10, p, 11, p, 13, p, RTNONE),
         Tarn::eMissingZtxField},
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbTrace", 10, p, 11, p, 12, p, 13, p, 40, 1.0, RTNONE),
         Tarn::eInvalidZtxCode},
    };
    for (const auto& c : cases) {
        BagInFiler in(c.chain, nullptr);
        in.haltAtClassBoundries(true);
        // The target is a solid, yet the records are headed KoDbTrace: the solid reads its fields
        // under that class name too.
        KoDbSolid target;
        EXPECT_EQ(target.ztxInFields(&in), c.expected);
        KoGePoint3d corner;
        // Corner 2 belongs to group 12, the one missing from the second chain. It may hold (1,2,3)
        // for the accepted record alone.
        ASSERT_EQ(target.getPointAt(2, corner), Tarn::eOk);
        EXPECT_EQ(corner.isEqualTo(KoGePoint3d(1, 2, 3)), c.expected == Tarn::eOk);
        (void)koutRelRb(c.chain);
    }
}

TEST(Face, EdgesSnapsAndMirroring)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The flags give the visibility of edges 0 to 3, edge n running from vertex n to the next one
    // and edge 3 back to vertex 0.
    KoDbFace* face = new KoDbFace(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(2, 2, 0),
                                  KoGePoint3d(0, 2, 0), false, true, true, false);
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, face), Tarn::eOk);
    // With edges 0 and 3 hidden, vertex 0 offers no end point unless the frame is shown.
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(
        face->getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    // Vertex 0 lies between the hidden edges 3 and 0. The other three vertices each touch edge 1
    // or 2, which are visible.
    EXPECT_EQ(snaps.length(), 3);
    ASSERT_EQ(database.setSplframe(true), Tarn::eOk);
    // The array still holds the first three snaps, so it is emptied for the second count.
    snaps.setLogicalLength(0);
    ASSERT_EQ(
        face->getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    EXPECT_EQ(snaps.length(), 4);

    KoArray<std::int32_t> outside;
    // Vertices are numbered 0 to 3, so 4 is the first index refused.
    outside.append(4);
    EXPECT_EQ(face->moveGripPointsAt(outside, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);

    // This leaves edge 0 as the single hidden edge, so it can be followed through the mirroring.
    ASSERT_EQ(face->makeEdgeVisibleAt(3), Tarn::eOk);
    // Mirroring also reverses the vertex order: the new vertices are the old 3, 2, 1, 0. Old
    // vertex 3 at (0,2,0) lies on the mirror plane and becomes the first. The flags have to move
    // with their edges: the new edge 2 joins old vertices 1 and 0, so it is the old hidden edge 0,
    // and the new edge 0 is the old visible edge 2.
    ASSERT_EQ(face->transformBy(KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis))),
              Tarn::eOk);
    KoGePoint3d first;
    ASSERT_EQ(face->getVertexAt(0, first), Tarn::eOk);
    EXPECT_TRUE(first.isEqualTo(KoGePoint3d(0, 2, 0)));
    bool visible = true;
    ASSERT_EQ(face->isEdgeVisibleAt(2, visible), Tarn::eOk);
    EXPECT_FALSE(visible);
    ASSERT_EQ(face->isEdgeVisibleAt(0, visible), Tarn::eOk);
    EXPECT_TRUE(visible);

    // A listing heads the face with its own name, and another entity with its class name.
    face->list();
    // rfind with position 0 tests for a prefix. The point's listing is searched for anywhere
    // instead, because the host's output already holds the face's.
    EXPECT_EQ(host.output().rfind(u"3D FACE\n", 0), 0u) << std::string(host.output().begin(), host.output().end());
    KoDbPoint point;
    point.list();
    EXPECT_NE(host.output().find(u"KoDbPoint\n"), std::u16string::npos);
    ASSERT_EQ(face->close(), Tarn::eOk);
}

TEST(Face, FilingRefusesIncompleteRecordsAndKeepsTheFlags)
{
    kodb::test::TestHost host;
    // With three points given, the fourth vertex repeats the third, which is why vertex 3 is
    // expected at (1,1,2) after reading. Edge 1 is the single hidden one.
    KoDbFace face(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 2), true, false, true, true);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(face.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbFace read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    // Set to true beforehand, so that false can only come from the call.
    bool visible = true;
    ASSERT_EQ(read.isEdgeVisibleAt(1, visible), Tarn::eOk);
    EXPECT_FALSE(visible);
    KoGePoint3d v;
    ASSERT_EQ(read.getVertexAt(3, v), Tarn::eOk);
    EXPECT_TRUE(v.isEqualTo(KoGePoint3d(1, 1, 2)));

    const double p[3] = {1, 2, 3};
    // Group 11, the second vertex, is left out. The face read above is the target, so vertex 0
    // must still be (0,0,0) and not the (1,2,3) that came with group 10.
    resbuf* chain = koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbFace", 10, p, 12, p, 13, p, RTNONE);
    BagInFiler in(chain, nullptr);
    in.haltAtClassBoundries(true);
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eMissingZtxField);
    ASSERT_EQ(read.getVertexAt(0, v), Tarn::eOk);
    EXPECT_TRUE(v.isEqualTo(KoGePoint3d(0, 0, 0)));
    (void)koutRelRb(chain);
}

TEST(EntityFactory, ObjectTypesAndRecyclingKinds)
{
    kodb::test::TestHost host;
    const struct
    {
        std::int32_t type;
        const KoRxClass* made;
    } cases[] = {{16, KoDb3dPolyline::desc()}, {17, KoDbArc::desc()},   {18, KoDbCircle::desc()},
                 {19, KoDbLine::desc()},       {27, KoDbPoint::desc()}, {28, KoDbFace::desc()},
                 {31, KoDbSolid::desc()},      {32, KoDbTrace::desc()}, {35, KoDbEllipse::desc()},
                 {36, KoDbSpline::desc()},     {40, KoDbRay::desc()},   {41, KoDbXline::desc()},
                 {77, KoDbPolyline::desc()},   {501, KoDbHelix::desc()}};
    for (const auto& c : cases) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodb::newEntityOfObjectType(c.type, entity), Tarn::eOk) << c.type;
        // The factory hands over a new object that the caller must delete; taking it into a
        // unique_ptr before the checks covers an early return.
        std::unique_ptr<KoDbEntity> owned(entity);
        ASSERT_NE(entity, nullptr);
        // isA gives the exact class, so an object of a derived class would not pass.
        EXPECT_EQ(entity->isA(), c.made) << c.type;
    }
    KoDbEntity* none = nullptr;
    // An object type for which no entity is made gives an error and leaves the pointer null.
    EXPECT_EQ(kodb::newEntityOfObjectType(20, none), Tarn::eInvalidInput);
    EXPECT_EQ(none, nullptr);
    // Kinds are a second numbering, apart from the object types: a solid is kind 4 but type 31, a
    // line kind 8 but type 19. Not every class has a kind: a trace gives 0, and a number without a
    // class, such as 3, gives null.
    EXPECT_EQ(kodb::entityClassOfKind(4), KoDbSolid::desc());
    EXPECT_EQ(kodb::entityKindOfClass(KoDbLine::desc()), 8);
    EXPECT_EQ(kodb::entityKindOfClass(KoDbTrace::desc()), 0);
    EXPECT_EQ(kodb::entityClassOfKind(3), nullptr);
}

TEST(Shape, ValuesAndARigidMotionKeepsSizeAndWidth)
{
    KoDbShape shape(KoGePoint3d(1, 2, 0), 1.0, 0.0, 1.0);
    // Angles are brought into one positive turn: -π/2 comes back as 3π/2.
    ASSERT_EQ(shape.setRotation(-std::numbers::pi / 2), Tarn::eOk);
    EXPECT_NEAR(shape.rotation(), 3 * std::numbers::pi / 2, 1e-12);
    // Back to 0, so that the quarter turn below gives exactly π/2.
    ASSERT_EQ(shape.setRotation(0.0), Tarn::eOk);
    ASSERT_EQ(shape.setOblique(0.5), Tarn::eOk);
    // A rotation about the normal through the position changes neither size nor width factor nor slant.
    ASSERT_EQ(
        shape.transformBy(KoGeMatrix3d::rotation(std::numbers::pi / 2, KoGeVector3d::kZAxis, KoGePoint3d(1, 2, 0))),
        Tarn::eOk);
    EXPECT_NEAR(shape.size(), 1.0, 1e-9);
    EXPECT_NEAR(shape.widthFactor(), 1.0, 1e-9);
    EXPECT_NEAR(shape.oblique(), 0.5, 1e-9);
    EXPECT_NEAR(shape.rotation(), std::numbers::pi / 2, 1e-9);
    EXPECT_TRUE(shape.position().isEqualTo(KoGePoint3d(1, 2, 0)));
    // The scaling is about the origin, so it moves the position from (1,2,0) to (2,4,0) as well.
    // That is where the (3,4,0) after the later shift by 1 comes from. The width factor is a ratio
    // and stays at 1.
    ASSERT_EQ(shape.transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_NEAR(shape.size(), 2.0, 1e-9);
    EXPECT_NEAR(shape.widthFactor(), 1.0, 1e-9);
    // A translation moves only the position.
    ASSERT_EQ(shape.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 0, 0))), Tarn::eOk);
    EXPECT_NEAR(shape.size(), 2.0, 1e-12);
    EXPECT_TRUE(shape.position().isEqualTo(KoGePoint3d(3, 4, 0)));

    // Moving no grips at all is an error here and not a call without effect. An index past the
    // shape's grips, here 2, gets the same status.
    KoArray<std::int32_t> none;
    EXPECT_EQ(shape.moveGripPointsAt(none, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    KoArray<std::int32_t> third;
    third.append(2);
    EXPECT_EQ(shape.moveGripPointsAt(third, KoGeVector3d(1, 0, 0)), Tarn::eInvalidInput);
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(
        shape.getOsnapPoints(KoDb::kOsModeIns, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    EXPECT_EQ(snaps.length(), 1);
}

TEST(Shape, FilingAndIncompleteExchangeRecords)
{
    kodb::test::TestHost host;
    // Size 0.5 and width factor 0.75 are given different values, so a mix-up of the two in filing
    // would show.
    KoDbShape shape(KoGePoint3d(1, 2, 3), 0.5, 1.0, 0.75);
    ASSERT_EQ(shape.setShapeNumber(12), Tarn::eOk);
    ASSERT_EQ(shape.setThickness(2.0), Tarn::eOk);
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(shape.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbShape read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.shapeNumber(), 12);
    EXPECT_EQ(read.size(), 0.5);
    EXPECT_EQ(read.widthFactor(), 0.75);
    EXPECT_EQ(read.thickness(), 2.0);
    EXPECT_TRUE(read.position().isEqualTo(KoGePoint3d(1, 2, 3)));

    const double p[3] = {1, 2, 3};
    const struct
    {
        resbuf* chain;
        // The group whose absence causes the refusal: 40 is the size and 2 the shape's name. The
        // status is the same for both, so this value just labels a failure message.
        std::int16_t missing;
    } cases[] = {
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbShape", 10, p, RTNONE), 40},
        {koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbShape", 10, p, 40, 1.0, RTNONE), 2},
    };
    for (const auto& c : cases) {
        BagInFiler in(c.chain, nullptr);
        in.haltAtClassBoundries(true);
        KoDbShape target;
        EXPECT_EQ(target.ztxInFields(&in), Tarn::eMissingZtxField) << c.missing;
        (void)koutRelRb(c.chain);
    }
}

// A shape named in a record whose shape file does not load, and that the host cannot supply, is refused; so is
// one given by number.
TEST(Shape, AnExchangeRecordWhoseShapeFileDoesNotLoadIsRefused)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing(true, true);
    {
        // The Standard style is turned into a shape file style whose file cannot be found. The
        // table is opened for reading just to look up the id, the record for writing because it is
        // changed. Both are closed within this block, before the exchange records below make use
        // of the style.
        KoDbObject* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, drawing.textStyleTableId(), KoDb::kForRead), Tarn::eOk);
        KoDbObjectId standard;
        ASSERT_EQ(static_cast<KoDbSymbolTable*>(table)->getAt(u"Standard", standard), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, standard, KoDb::kForWrite), Tarn::eOk);
        auto* style = static_cast<KoDbTextStyleTableRecord*>(record);
        style->setIsShapeFile(1);
        ASSERT_EQ(style->setFileName(u"nowhere-to-be-found.shx"), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    const double p[3] = {1, 2, 3};
    // The first chain names its shape with group 2, the second gives a number with group 70. Both
    // have the position and the size, so they are not refused for a missing field.
    resbuf* chains[] = {
        koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbShape", 10, p, 40, 1.0, 2, u"box", RTNONE),
        koutBuildList(100, u"KoDbEntity", 8, u"0", 100, u"KoDbShape", 10, p, 40, 1.0, 70, 5, RTNONE),
    };
    for (resbuf* chain : chains) {
        // Unlike the filers in the tests above, this one is given a drawing, where the text styles
        // are looked up.
        BagInFiler in(chain, &drawing);
        in.haltAtClassBoundries(true);
        KoDbShape target;
        EXPECT_EQ(target.ztxInFields(&in), Tarn::eMissingSymbolTableRec);
        // The refusal is recorded in the filer too, so whoever reads on from it can see it.
        EXPECT_EQ(in.filerStatus(), Tarn::eMissingSymbolTableRec);
        (void)koutRelRb(chain);
    }
}

TEST(Face, TheMeshShowsTheVisibilityOfTheFaceEdges)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // Edges 1 and 2 hidden: the mesh's edges are face edges 0, 2, 3 and 1.
    KoDbFace* face = new KoDbFace(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(2, 2, 0),
                                  KoGePoint3d(0, 2, 0), true, false, false, true);
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, face), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(face->worldDraw(&draw));
    // back() on an empty vector is undefined, so the test must stop here if nothing was drawn.
    ASSERT_FALSE(draw.lines().empty());
    // The mesh takes its vertices row by row, so it lists face vertices 0, 1, 3, 2. Its edges are
    // the two rows and then the two columns: face edges 0, 2, 3, 1. With the flags 1,0,0,1 for
    // edges 0 to 3 this gives 1,0,1,0.
    EXPECT_EQ(draw.lines().back(), "mesh 2x2 0,0,0 2,0,0 0,2,0 2,2,0 edges visibility 1,0,1,0");
    // Showing the frame overrides the hidden flags in drawing, so the same face now gives four
    // visible edges.
    ASSERT_EQ(database.setSplframe(true), Tarn::eOk);
    draw.clear();
    EXPECT_TRUE(face->worldDraw(&draw));
    EXPECT_EQ(draw.lines().back(), "mesh 2x2 0,0,0 2,0,0 0,2,0 2,2,0 edges visibility 1,1,1,1");
    ASSERT_EQ(face->close(), Tarn::eOk);
}

TEST(Trace, ItsShellsMarkTheirEdgesWithTheEdgeNumbers)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* trace = new KoDbTrace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
    ASSERT_EQ(trace->setThickness(2.0), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, trace), Tarn::eOk);
    // The trace draws in the world only for recorded graphics.
    KoGiCommandBuffer buffer;
    ProxyContextImp context;
    // Recording the trace into a buffer and playing the buffer back into the sink gives the shells
    // as text.
    ASSERT_EQ(context.record(trace, &buffer, &database), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    ASSERT_TRUE(buffer.drawIt(&draw, &database));
    std::vector<std::string> markers;
    // Each shell line is cut down to its part about edges. A shell without that part makes substr
    // throw, which fails the test as well.
    for (const std::string& line : draw.lines())
        if (line.rfind("shell", 0) == 0)
            markers.push_back(line.substr(line.find(" edges")));
    // The six shells are the outline, the raised outline and one side for each outline edge. The
    // side on edge n has the markers n, the upright at its end, n + 4 for the raised edge, and the
    // upright at its start. Side 2 is 2, 11, 6, 10. Uprights are numbered along the outline, 9 at
    // corner 0, 10 at corner 1, 11 at corner 3 and 12 at corner 2, and neighbouring sides share
    // one, so side 4 closes with 9. These are the numbers the sub-entity calls accept.
    EXPECT_EQ(markers,
              (std::vector<std::string>{
                  " edges markers 1,2,3,4 visibility 1,1,1,1", " edges markers 5,6,7,8 visibility 1,1,1,1",
                  " edges markers 1,10,5,9 visibility 1,1,1,1", " edges markers 2,11,6,10 visibility 1,1,1,1",
                  " edges markers 3,12,7,11 visibility 1,1,1,1", " edges markers 4,9,8,12 visibility 1,1,1,1"}));
    ASSERT_EQ(trace->close(), Tarn::eOk);
}

namespace {

// Gives a test access to the host's plot switch. It has to be set before anything is drawn,
// because the switch is read once in a process.
class PlottingHost : public kodb::test::TestHost
{
public:
    void plot(const char16_t* value) { tarnInternalSetvar(u"plotgen", const_cast<char16_t*>(value)); }
};

} // namespace

namespace {

// The two ends of each polyline a point drew per viewport, PDMODE 2 and PDSIZE -10 (a share of the view).
std::vector<std::vector<KoGePoint3d>> crossOfAShareOfTheView()
{
    // The caller must have a host alive before calling. The checks in here are EXPECT and not
    // ASSERT because ASSERT returns without a value, which a function with a result does not
    // allow.
    KoDbDatabase database(true, true);
    EXPECT_EQ(database.setPdmode(2), Tarn::eOk);
    EXPECT_EQ(database.setPdsize(-10.0), Tarn::eOk);
    KoDbPoint* point = new KoDbPoint(KoGePoint3d(1, 1, 0));
    KoDbObjectId id;
    EXPECT_EQ(database.imp()->addKoDbObject(id, point), Tarn::eOk);
    kodb::test::ViewportSink sink;
    point->viewportDraw(&sink);
    // The point has to be closed while the database still exists, which is until this function
    // returns.
    EXPECT_EQ(point->close(), Tarn::eOk);
    return sink.lines.polylines;
}

} // namespace

TEST(Point, ASizeFromTheViewIsAShareOfTheCurrentViewport)
{
    {
        kodb::test::TestHost host;
        // Without a current viewport the figure has no size.
        const auto none = crossOfAShareOfTheView();
        // Both strokes of the cross are still drawn, but each has its two ends in the same place.
        ASSERT_EQ(none.size(), 2u);
        EXPECT_TRUE(none[0][0].isEqualTo(none[0][1]));
        // 10 per cent of a current viewport 200 pixels high, halved, at 4 pixels a unit: a cross reaching 2.5.
        KoViewport current;
        current.pixelHeight = 200;
        KoDbGlobals* globals = getGlobalsOf(nullptr);
        globals->SetCurrentViewport(&current);
        // A figure whose size follows the view has the host's spatial index sort its entities again.
        struct Counting final : TarnInternalServices
        {
            int reclassified = 0;
            void reclassifyOctTree() override { ++reclassified; }
        } internal;
        // Installed after the first drawing, so the single call counted below belongs to the
        // drawing with a viewport.
        host.setInternalServices(&internal);
        const auto shown = crossOfAShareOfTheView();
        // The services object and the viewport are locals that the host and the globals merely
        // point to. Both pointers are taken back before the locals end, and before the ASSERT
        // below, which could leave the test early.
        host.setInternalServices(nullptr);
        EXPECT_EQ(internal.reclassified, 1);
        globals->SetCurrentViewport(nullptr);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_TRUE(shown[0][0].isEqualTo(KoGePoint3d(-1.5, 1, 0)));
        EXPECT_TRUE(shown[1][1].isEqualTo(KoGePoint3d(1, 3.5, 0)));
    }
}

// The host's plot switch is read once in a process: the plotting case runs in a process of its own, started
// afresh for this test alone.
TEST(Point, ASizeFromTheViewIsMeasuredInModelUnitsWhilePlotting)
{
    // The threadsafe style runs the test binary again for the child, while the fast style would
    // fork this process along with a switch that may already have been read. The child reports
    // through its exit code, since its expectations do not reach the parent. Around (1,1,0) the
    // arm is 20 model units long, so x runs from -19 to 21 and y up to 21.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // While plotting: 10 per cent of the view drawn, 200 units high, halved, carried from eye to model units.
    EXPECT_EXIT(
        {
            PlottingHost host;
            host.plot(u"1");
            const auto plotted = crossOfAShareOfTheView();
            const bool right = plotted.size() == 2 && plotted[0][0].isEqualTo(KoGePoint3d(-19, 1, 0)) &&
                               plotted[0][1].isEqualTo(KoGePoint3d(21, 1, 0)) &&
                               plotted[1][1].isEqualTo(KoGePoint3d(1, 21, 0));
            std::exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Point, ItsFigureIsDrawnWithLineWeightNought)
{
    kodb::test::TestHost host;
    KoDbPoint point(KoGePoint3d(1, 2, 3));
    // The point is given a weight of its own, so the 0 found below cannot come from an unset
    // property.
    ASSERT_EQ(point.setLineWeight(KoDb::kLnWt050), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    auto* traits = KoGiDrawableTraits::cast(&draw.subEntityTraits());
    ASSERT_NE(traits, nullptr);
    (void)point.setAttributes(traits);
    ASSERT_FALSE(draw.lines().empty());
    // The zero has to be the last thing recorded: a weight set after it would replace it in the
    // traits.
    EXPECT_EQ(draw.lines().back(), "lineWeight 0");
    EXPECT_EQ(traits->lineWeight(), 0);
}

// An entity that stands for its box meets others through the box's edges, each point once; a failure leaves the
// caller's points as they were.
TEST(Shape, ItMeetsOthersThroughTheEdgesOfItsBox)
{
    kodb::test::TestHost host;
    const KoDbLine across(KoGePoint3d(-5, 0, 0), KoGePoint3d(5, 0, 0));
    // The box is that of a trace with no thickness, so it has no height and the line lies in its
    // plane.
    KoDbTrace flat(KoGePoint3d(-1, -1, 0), KoGePoint3d(1, -1, 0), KoGePoint3d(-1, 1, 0), KoGePoint3d(1, 1, 0));
    KoGePoint3dArray points;
    // A point is put in first to show that results are added behind what the caller already has:
    // one before and two found makes three.
    points.append(KoGePoint3d(9, 9, 9));
    ASSERT_EQ(flat.boundingBoxIntersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    // Of the flat box, the line crosses the two sides along y, once each; its edges of no length are passed over.
    ASSERT_EQ(points.length(), 3);
    // Either crossing may come first, so the order is left open.
    EXPECT_TRUE(points[1].isEqualTo(KoGePoint3d(-1, 0, 0)) || points[1].isEqualTo(KoGePoint3d(1, 0, 0)));
    // A default ellipse is used as an operand that cannot be intersected. The exact status is left
    // open; what counts is that it is not eOk and that the three points are still there.
    const KoDbEllipse nothing;
    const Tarn::ErrorStatus refused = flat.boundingBoxIntersectWith(&nothing, KoDb::kOnBothOperands, points);
    EXPECT_NE(refused, Tarn::eOk);
    EXPECT_EQ(points.length(), 3);
}

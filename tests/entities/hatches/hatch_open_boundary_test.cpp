// Loops from boundary objects that close only together, through the loop graph with what it leaves over, and
// through the trace around a picked point.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/selection_set.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/geometry/curves/curve2d.h>

#include "database/undo/undo_controller_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary_set.h"
#include "entities/hatches/loops/hatch_loop_graph.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Appends one line per pair and returns the ids in the order of the pairs. The tests rely on that
// order when they pick a side by index, such as ids[3] for the fourth.
KoArray<KoDbObjectId> lines(KoDbObjectId space, std::initializer_list<std::pair<KoGePoint3d, KoGePoint3d>> ends)
{
    KoArray<KoDbObjectId> ids;
    for (const auto& [a, b] : ends)
        ids.append(kodb::test::appendToBlock(space, new KoDbLine(a, b)));
    return ids;
}

// Whether each edge starts where the one before it ends, the first where the last ends.
bool runsEndToEnd(const KoHatchEdgeList& edges)
{
    // The remainder compares the last edge with the first. A single edge is compared with itself,
    // so it passes just when it closes on its own; an empty list fails, and so does an edge
    // without end points.
    const int n = edges.numEdges();
    for (int i = 0; i < n; ++i) {
        KoGePoint2d end, start;
        if (!edges.edges[i]->hasEndPoint(end) || !edges.edges[(i + 1) % n]->hasStartPoint(start) ||
            !end.isEqualTo(start))
            return false;
    }
    return n > 0;
}

TEST(HatchOpenBoundary, ALoopOfSidesDrawnEitherWayRunsEndToEnd)
{
    KoDbDatabase drawing;
    // Stays without loops of its own: what is found comes back in the vector.
    KoDbHatch host;
    // A 4 by 3 triangle. Going round from the origin, the second side is needed from (4, 0) to (0,
    // 3) but is drawn the other way, so its edge has to be reversed for the loop to run end to
    // end.
    const auto sides = lines(drawing.currentSpaceId(), {{KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)},
                                                        {KoGePoint3d(0, 3, 0), KoGePoint3d(4, 0, 0)},
                                                        {KoGePoint3d(0, 3, 0), KoGePoint3d(0, 0, 0)}});
    std::vector<KoHatchBoundaryLoop> loops;
    ASSERT_EQ(kodb::makeLoopsFromOpenDbEntities(*host.hatchImp(), sides, loops), Tarn::eOk);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(runsEndToEnd(*loops[0].edges()));
    EXPECT_TRUE(KoDbImpHatch::isClosedLoop(loops[0]));

    // Two arcs and two lines close only together, whichever way each runs; a hatch among them takes no part.
    KoArray<KoDbObjectId> stadium = lines(drawing.currentSpaceId(), {{KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)},
                                                                     {KoGePoint3d(4, 2, 0), KoGePoint3d(0, 2, 0)}});
    // Centred on (4, 1), from (4, 0) up to (4, 2), it joins the right ends of the two lines.
    stadium.append(kodb::test::appendToBlock(
        drawing.currentSpaceId(), new KoDbArc(KoGePoint3d(4, 1, 0), 1, -std::numbers::pi / 2, std::numbers::pi / 2)));
    // Centred on (0, 1), from (0, 2) round through (-1, 1) to (0, 0), which closes the ring.
    stadium.append(
        kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbArc(KoGePoint3d(0, 1, 0), 1, std::numbers::pi / 2,
                                                                        3 * std::numbers::pi / 2)));
    stadium.append(kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbHatch));
    // Emptied so that the count below is that of the second call alone.
    loops.clear();
    ASSERT_EQ(kodb::makeLoopsFromOpenDbEntities(*host.hatchImp(), stadium, loops), Tarn::eOk);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].edges()->numEdges(), 4);
    // Five objects were given and four are named: the hatch gives neither an edge nor an id.
    EXPECT_EQ(loops[0].ids.length(), 4);
    EXPECT_TRUE(runsEndToEnd(*loops[0].edges()));
}

// What no loop takes is one more loop, open here; the insertion from objects takes the one closed loop.
TEST(HatchOpenBoundary, WhatHangsOffTheLoopIsLeftOverAsALoopOfItsOwn)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoDbHatch host;
    // The second and fourth sides run against the others, so the loop again has to turn edges
    // round.
    const auto square = lines(space, {{KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)},
                                      {KoGePoint3d(4, 4, 0), KoGePoint3d(4, 0, 0)},
                                      {KoGePoint3d(4, 4, 0), KoGePoint3d(0, 4, 0)},
                                      {KoGePoint3d(0, 0, 0), KoGePoint3d(0, 4, 0)}});
    KoArray<KoDbObjectId> ids = square;
    // Touches the square with one end, at (4, 4); its other end meets nothing.
    const KoDbObjectId hanging =
        kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(4, 4, 0), KoGePoint3d(6, 7, 0)));
    ids.append(hanging);
    std::vector<KoHatchBoundaryLoop> loops;
    ASSERT_EQ(kodb::makeLoopsFromOpenDbEntities(*host.hatchImp(), ids, loops), Tarn::eOk);
    // The closed loop comes first and the leftover last, which the indices below depend on.
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_TRUE(KoDbImpHatch::isClosedLoop(loops[0]));
    EXPECT_EQ(loops[0].ids.length(), 4);
    EXPECT_EQ(loops[0].type(), 0);
    ASSERT_EQ(loops[1].edges()->numEdges(), 1);
    EXPECT_FALSE(KoDbImpHatch::isClosedLoop(loops[1]));
    ASSERT_EQ(loops[1].ids.length(), 1);
    EXPECT_EQ(loops[1].ids[0], hanging);
    // The leftover has type 0 like the closed loop, without a flag for being open. The two are
    // told apart by isClosedLoop and not by the type.
    EXPECT_EQ(loops[1].type(), 0);

    KoDbHatch hatch;
    // The whole set goes in, hanging line included, and one loop is inserted.
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
    ASSERT_EQ(hatch.numLoops(), 1);
    KoGePoint2d min, max;
    ASSERT_EQ(hatch.getGeomExtents2d(min, max), Tarn::eOk);
    // The box ends at the square's corner; had the hanging line been taken in, it would reach (6,
    // 7).
    EXPECT_TRUE(max.isEqualTo(KoGePoint2d(4, 4)));
    // Two lines that do not close leave only an open loop over, and insert nothing.
    KoArray<KoDbObjectId> two;
    // The bottom side and the hanging line share no end: one stops at (4, 0), the other starts at
    // (4, 4).
    two.append(square[0]);
    two.append(hanging);
    loops.clear();
    ASSERT_EQ(kodb::makeLoopsFromOpenDbEntities(*host.hatchImp(), two, loops), Tarn::eOk);
    ASSERT_EQ(loops.size(), 1u);
    // Both lines land in the same leftover loop although they do not touch, so the edges of such a
    // loop need not be connected.
    EXPECT_EQ(loops[0].edges()->numEdges(), 2);
    EXPECT_EQ(hatch.appendLoop(KoDbHatch::kDefault, two), Tarn::eInvalidInput);
    // The refused call leaves the loop inserted before it in place.
    EXPECT_EQ(hatch.numLoops(), 1);
}

// A loop made from objects with one hanging off it is traced again as that one loop.
TEST(HatchOpenBoundary, ALoopOfObjectsIsTracedAgainWithoutWhatHangsOffIt)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    // The host refers to the drawing and outlives it, being declared first, so the reference is
    // taken back at the end of the test.
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> ids = lines(space, {{KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)},
                                              {KoGePoint3d(4, 0, 0), KoGePoint3d(4, 4, 0)},
                                              {KoGePoint3d(4, 4, 0), KoGePoint3d(0, 4, 0)},
                                              {KoGePoint3d(0, 4, 0), KoGePoint3d(0, 0, 0)},
                                              {KoGePoint3d(4, 4, 0), KoGePoint3d(6, 7, 0)}});
    auto* made = new KoDbHatch;
    // Set before the loop is appended, so that the hatch keeps the objects the loop is made from;
    // the trace below starts from them.
    ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
    ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(space, made);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
    ASSERT_EQ(hatch.status(), Tarn::eOk);
    std::vector<KoHatchBoundaryLoop> loops;
    KoGePoint2dArray seeds;
    KoArray<KoDbObjectId> traced, handed;
    // The set passed in is empty, so the objects traced are the ones the hatch itself keeps,
    // hanging line included.
    ASSERT_EQ(hatch->hatchImp()->traceHatchBoundary(loops, KoArray<KoDbObjectId>(), seeds, traced, handed), Tarn::eOk);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(KoDbImpHatch::isClosedLoop(loops[0]));
    host.setWorkingDatabase(nullptr);
}

// A traced loop of lines and arcs is a polyline, a circle its two halves; one with an ellipse an edge loop. An
// associative hatch keeps the objects each loop runs along.
TEST(HatchOpenBoundary, ATracedLoopOfLinesAndArcsIsAPolylineOfItsObjects)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    // Each line runs past the corners by 1, so no two ends meet. The 10 by 10 region appears only
    // once the lines are cut where they cross.
    const KoArray<KoDbObjectId> square = lines(space, {{KoGePoint3d(-1, 0, 0), KoGePoint3d(11, 0, 0)},
                                                       {KoGePoint3d(-1, 10, 0), KoGePoint3d(11, 10, 0)},
                                                       {KoGePoint3d(0, -1, 0), KoGePoint3d(0, 11, 0)},
                                                       {KoGePoint3d(10, 11, 0), KoGePoint3d(10, -1, 0)}});
    KoArray<KoDbObjectId> ids = square;
    const KoDbObjectId circle =
        kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(5, 5, 0), KoGeVector3d::kZAxis, 2));
    ids.append(circle);
    // Lies well off the square and bounds nothing; it must not turn up among the objects of a
    // loop.
    const KoDbObjectId away =
        kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(20, 0, 0), KoGePoint3d(30, 0, 0)));
    ids.append(away);
    for (const bool associative : {true, false}) {
        SCOPED_TRACE(associative);
        auto* made = new KoDbHatch;
        ASSERT_EQ(made->setAssociative(associative), Tarn::eOk);
        const KoDbObjectId id = kodb::test::appendToBlock(space, made);
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
        // The last argument asks for islands too, which is why the circle inside the square gives
        // a second loop.
        ASSERT_EQ(hatch->traceBoundary(KoGePoint3d(1, 1, 0), ids, true), Tarn::eOk);
        ASSERT_EQ(hatch->numLoops(), 2);
        std::int32_t type = 0;
        KoGePoint2dArray vertices;
        KoGeDoubleArray bulges;
        ASSERT_EQ(hatch->getLoopAt(0, type, vertices, bulges), Tarn::eOk);
        // A traced loop is marked as derived, and as a polyline because its edges are lines and
        // arcs.
        EXPECT_EQ(type, KoDbHatch::kExternal | KoDbHatch::kDerived | KoDbHatch::kPolyline);
        EXPECT_EQ(vertices.length(), 5) << "four corners, the first again";
        for (int i = 0; i < bulges.length(); ++i)
            EXPECT_EQ(bulges[i], 0.0);
        // The arrays are used again, so they are emptied first and the lengths below count the
        // second loop alone.
        vertices.setLogicalLength(0);
        bulges.setLogicalLength(0);
        ASSERT_EQ(hatch->getLoopAt(1, type, vertices, bulges), Tarn::eOk);
        EXPECT_NE(type & KoDbHatch::kPolyline, 0);
        ASSERT_EQ(vertices.length(), 3);
        ASSERT_EQ(bulges.length(), 3);
        // A bulge of size 1 is a half circle. The sign depends on the direction the loop runs in,
        // which the test leaves open.
        EXPECT_NEAR(std::fabs(bulges[0]), 1.0, 1e-12);
        // The same sign on both halves takes the loop once round the circle; opposite signs would
        // lead it back along the half it came by.
        EXPECT_NEAR(bulges[1], bulges[0], 1e-12);
        // The circle has radius 2, so the ends of a diameter lie 4 apart.
        EXPECT_NEAR(vertices[0].distanceTo(vertices[1]), 4.0, 1e-9) << "the two ends of a diameter";
        KoArray<KoDbObjectId> outer, island;
        ASSERT_EQ(hatch->getAssocObjIdsAt(0, outer), Tarn::eOk);
        ASSERT_EQ(hatch->getAssocObjIdsAt(1, island), Tarn::eOk);
        if (associative) {
            // The four sides and nothing else: neither the circle, which belongs to the island,
            // nor the line far off.
            EXPECT_EQ(outer.length(), 4);
            for (int i = 0; i < square.length(); ++i)
                EXPECT_TRUE(outer.contains(square[i]));
            ASSERT_EQ(island.length(), 1);
            EXPECT_EQ(island[0], circle);
        } else {
            // Without associativity the calls still succeed and give empty lists, so an empty list
            // is not an error.
            EXPECT_TRUE(outer.isEmpty());
            EXPECT_TRUE(island.isEmpty());
        }
    }
    // A line hanging into the region is a dead end of its trace; one outside it is not. With no region round the
    // point, every object that leads nowhere is.
    const KoDbObjectId inward =
        kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(0, 8, 0), KoGePoint3d(2, 8, 0)));
    // A copy, so that the set used in both passes above stays as it was.
    KoArray<KoDbObjectId> withStubs = ids;
    withStubs.append(inward);
    KoArray<KoDbObjectId> deadEnds;
    KoDbHatch stubbed;
    // The dead ends come back through an optional pointer. The overshooting ends of the sides lie
    // outside the region and are not reported.
    ASSERT_EQ(stubbed.traceBoundary(KoGePoint3d(1, 1, 0), withStubs, false, &deadEnds), Tarn::eOk);
    ASSERT_EQ(deadEnds.length(), 1);
    EXPECT_EQ(deadEnds[0], inward);
    deadEnds.setLogicalLength(0);
    // The point lies above the far line, with nothing around it. The trace fails, yet it still
    // fills the list of dead ends.
    EXPECT_EQ(stubbed.traceBoundary(KoGePoint3d(25, 5, 0), withStubs, false, &deadEnds), Tarn::eInvalidInput);
    EXPECT_TRUE(deadEnds.contains(inward) && deadEnds.contains(away));
    // An ellipse in the boundary keeps its loop an edge loop.
    KoArray<KoDbObjectId> oval;
    oval.append(kodb::test::appendToBlock(
        space, new KoDbEllipse(KoGePoint3d(50, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5)));
    KoDbHatch around;
    ASSERT_EQ(around.traceBoundary(KoGePoint3d(50, 0, 0), oval, false), Tarn::eOk);
    ASSERT_EQ(around.numLoops(), 1);
    // The loop is inserted as well, but without the polyline flag.
    EXPECT_EQ(around.loopTypeAt(0) & KoDbHatch::kPolyline, 0);
}

// A traced loop follows its objects by tracing again from its point: made from the objects alone, a square cut by a
// line would give the whole square.
TEST(HatchOpenBoundary, AMovedObjectTracesTheLoopAgainFromItsPoint)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> ids = lines(space, {{KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)},
                                              {KoGePoint3d(10, 0, 0), KoGePoint3d(10, 10, 0)},
                                              {KoGePoint3d(10, 10, 0), KoGePoint3d(0, 10, 0)},
                                              {KoGePoint3d(0, 10, 0), KoGePoint3d(0, 0, 0)}});
    // Splits the square into two halves at x = 5; the picked point (1, 1) lies in the left one.
    const KoDbObjectId cut =
        kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(5, 0, 0), KoGePoint3d(5, 10, 0)));
    ids.append(cut);
    auto* made = new KoDbHatch;
    ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
    // Traced before the hatch joins the drawing; the objects and the point are kept with it from
    // here on.
    ASSERT_EQ(made->traceBoundary(KoGePoint3d(1, 1, 0), ids, false), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(space, made);
    // Opens the hatch for each reading and closes it on return, so it is not held open while the
    // line is being changed.
    const auto rightOfLoop = [id] {
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
        KoGePoint2d min, max;
        EXPECT_EQ(hatch->getGeomExtents2d(min, max), Tarn::eOk);
        return max.x;
    };
    // The loop ends at the cut; the whole square would give 10.
    EXPECT_NEAR(rightOfLoop(), 5.0, 1e-9);
    {
        // The block closes the line before the hatch is read again. Both ends move by 1, so the
        // cut stays upright and the left part grows to x = 6.
        KoDbObjectPointer<KoDbLine> moved(cut, KoDb::kForWrite);
        ASSERT_EQ(moved->setStartPoint(KoGePoint3d(6, 0, 0)), Tarn::eOk);
        ASSERT_EQ(moved->setEndPoint(KoGePoint3d(6, 10, 0)), Tarn::eOk);
    }
    EXPECT_NEAR(rightOfLoop(), 6.0, 1e-9);
}

// Names a circle whose loop joins those of the trace, and drops the object it is told to from the set to trace.
class JoiningProvider : public KoDbGetset
{
public:
    // Takes the object to add and the object to remove, in that order.
    JoiningProvider(KoDbObjectId join, KoDbObjectId drop) : mJoin(join), mDrop(drop) {}
    // Works on two sets: the first is the one traced through, from which an object is removed, and
    // the second collects objects whose own loops are to be added. Both are changed in place.
    int munchset(KoDbSSet* set, munched_set_tag**, int mode, KoDbSSet* second) override
    {
        EXPECT_EQ(mode, 2);
        const ent_id joined{0, mJoin};
        (void)second->grow(&joined);
        const ent_id dropped{0, mDrop};
        (void)set->del(&dropped);
        // This result does not stop the trace: the test below still gets the loop of the object
        // added here.
        return -1;
    }

private:
    KoDbObjectId mJoin;
    KoDbObjectId mDrop;
};

// A trace again from a seed tells the objects at which it turned back: a line hanging into the region, not one
// sticking out of it. The provider shapes the set traced through and adds objects of its own.
TEST(HatchOpenBoundary, ATraceAgainTellsItsDeadEndsAndTakesWhatTheProviderGives)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> ids = lines(space, {{KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)},
                                              {KoGePoint3d(10, 0, 0), KoGePoint3d(10, 10, 0)},
                                              {KoGePoint3d(10, 10, 0), KoGePoint3d(0, 10, 0)},
                                              {KoGePoint3d(0, 10, 0), KoGePoint3d(0, 0, 0)},
                                              {KoGePoint3d(0, 5, 0), KoGePoint3d(3, 5, 0)},
                                              {KoGePoint3d(10, 5, 0), KoGePoint3d(13, 5, 0)}});
    // Starts on the left side at (0, 5) and ends inside the square at (3, 5).
    const KoDbObjectId inward = ids[4];
    // Starts on the right side at (10, 5) and runs away from the square.
    const KoDbObjectId outward = ids[5];
    // Apart from the square and not among the ids, so it can only come in through the provider.
    const KoDbObjectId circle =
        kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(30, 0, 0), KoGeVector3d::kZAxis, 1));
    auto* made = new KoDbHatch;
    ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
    KoGePoint2dArray vertices;
    for (const KoGePoint2d& p :
         {KoGePoint2d(0, 0), KoGePoint2d(10, 0), KoGePoint2d(10, 10), KoGePoint2d(0, 10), KoGePoint2d(0, 0)})
        vertices.append(p);
    // The loop is put in by hand as derived, so no trace has run yet and the hatch holds just what
    // the next calls give it.
    ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal | KoDbHatch::kDerived | KoDbHatch::kPolyline, vertices,
                               KoGeDoubleArray()),
              Tarn::eOk);
    // Needs loop 0 to exist, so it follows appendLoop. Both stubs are kept with the loop although
    // they do not bound it; that is how they reach the trace.
    ASSERT_EQ(made->hatchImp()->setAssocObjIdsAt(0, ids), Tarn::eOk);
    KoGePoint2dArray seeds;
    // The point the trace starts from, inside the square and clear of the stub at y = 5.
    seeds.append(KoGePoint2d(1, 1));
    ASSERT_EQ(made->setHatchSeedPoints(seeds), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(space, made);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
    ASSERT_EQ(hatch.status(), Tarn::eOk);
    // Refers into the open hatch, so it is good for as long as the pointer above keeps the hatch
    // open.
    const KoDbImpHatch& h = *hatch->hatchImp();

    std::vector<KoHatchBoundaryLoop> loops;
    KoGePoint2dArray kept;
    KoArray<KoDbObjectId> traced, deadEnds;
    // With no set given, the kept objects are traced from the seed. The square is found again as
    // one loop, and the line at which the trace turned back is told separately.
    ASSERT_EQ(h.traceHatchBoundary(loops, KoArray<KoDbObjectId>(), kept, traced, deadEnds), Tarn::eOk);
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_EQ(deadEnds.length(), 1);
    EXPECT_EQ(deadEnds[0], inward);
    EXPECT_FALSE(deadEnds.contains(outward));

    // The provider takes the right side out of the set, so the seed lies in no region; the circle it names gives
    // its own loop.
    std::vector<KoHatchBoundaryLoop> found;
    KoArray<KoDbObjectId> ends;
    // Removes the side from (10, 0) to (10, 10). The square is then open on the right and nothing
    // encloses the seed.
    JoiningProvider provider(circle, ids[1]);
    // Finding no region is not a failure here, because the provider's object still gives a loop.
    ASSERT_EQ(h.traceDerivedLoop(ids, KoGePoint2d(1, 1), provider, ends, found), Tarn::eOk);
    ASSERT_EQ(found.size(), 1u);
    KoGePoint2d min, max;
    ASSERT_TRUE(KoDbImpHatch::loopBox(found[0], min, max));
    // The lower corner of the circle's box: centre (30, 0) less the radius 1.
    EXPECT_TRUE(min.isEqualTo(KoGePoint2d(29, -1)));
    // The bottom and top sides now end loose at x = 10, so they count as dead ends beside the
    // stub.
    EXPECT_TRUE(ends.contains(inward) && ends.contains(ids[0]) && ends.contains(ids[2]))
        << "with no region round the seed, every object that leads nowhere";
    host.setWorkingDatabase(nullptr);
}

// Ends within 1e-6 share a node; a curve without a parameter range makes no edge.
TEST(HatchOpenBoundary, NodesJoinEndsWithinTheirToleranceAndCurvesWithoutLengthGo)
{
    kodb::HatchLoopGraph graph;
    // The first call makes the node. The second point, 5e-7 away, gets the same one back, while
    // the third, 2e-6 away, gets its own, so three calls leave two nodes.
    KoHatchGraphNode* node = kodb::findOrAddNode(graph.nodes, KoGePoint3d(1, 1, 0));
    EXPECT_EQ(kodb::findOrAddNode(graph.nodes, KoGePoint3d(1 + 5e-7, 1, 0)), node);
    EXPECT_NE(kodb::findOrAddNode(graph.nodes, KoGePoint3d(1 + 2e-6, 1, 0)), node);
    EXPECT_EQ(graph.nodes.size(), 2u);
    // The first line has equal ends and so no length; it must be passed over without stopping the
    // second.
    std::vector<KoDbEntity*> entities{new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 0)),
                                      new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0))};
    // The result is 0 although edges were made, so it is not a count of them.
    EXPECT_EQ(kodb::makeGraphEdges(entities, KoDbObjectId::kNull, graph.edges), 0);
    ASSERT_EQ(graph.edges.size(), 2u) << "the line of some length and its twin";
    // An edge is followed by its twin, the same curve run the other way, and the twin points back
    // to it.
    EXPECT_EQ(graph.edges[1]->twin, graph.edges[0]);
    EXPECT_NE(graph.edges[1]->flags & KoHatchGraphEdge::kReversed, 0u);
}

// What a traced boundary used up leaves the candidates, and so do the objects that bound through what they hold.
TEST(HatchOpenBoundary, ATracedBoundaryTakesWhatItUsedOutOfTheCandidates)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    const KoArray<KoDbObjectId> candidates = lines(space, {{KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)},
                                                           {KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0)},
                                                           {KoGePoint3d(0, 2, 0), KoGePoint3d(1, 2, 0)}});
    // Never traced and not named below; it goes because it is a kind of object that bounds through
    // what it holds.
    const KoDbObjectId mline = kodb::test::appendToBlock(space, new KoDbMline);
    KoDbSSet set;
    // The first candidate goes in twice, so that removal has to take out each entry of an object
    // and not just the first it meets.
    for (const KoDbObjectId id : {candidates[0], mline, candidates[1], candidates[0], candidates[2]}) {
        const ent_id entry{0, id};
        (void)set.grow(&entry);
    }
    removeBoundaryEntities(set, KoArray<KoDbObjectId>());
    // The count of 5 shows that the set keeps duplicates, and that the multiline stays as long as
    // nothing was traced.
    EXPECT_EQ(set.count(), 5) << "nothing traced, nothing used";
    KoArray<KoDbObjectId> traced;
    traced.append(candidates[0]);
    removeBoundaryEntities(set, traced);
    // Two entries of the traced line and the multiline go, which leaves 5 - 3 = 2.
    ASSERT_EQ(set.count(), 2);
    (void)set.rwsel();
    // Reading goes through the set entry by entry from where it was rewound, so the next two reads
    // also check that the remaining candidates kept their order.
    ent_id entry;
    ASSERT_NE(set.rdsel(&entry), 0);
    EXPECT_EQ(entry.id, candidates[1]);
    ASSERT_NE(set.rdsel(&entry), 0);
    EXPECT_EQ(entry.id, candidates[2]);
}

// The boundary tolerance lets a trace bridge gaps up to half of it: a side in two pieces, a side that stops short of
// the next one's middle and one that stops short of its end. Lines beside parallel ones join within an eighth of it.
TEST(HatchOpenBoundary, ATraceBridgesGapsWithinTheBoundaryTolerance)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    // The gaps are 0.04 in the bottom side, 0.03 at the top of the right side and 0.03 under the
    // left side. The bottom side starts at x = -1, so the left one falls short of a point along it
    // and not of its end.
    const KoArray<KoDbObjectId> gapped = lines(space, {{KoGePoint3d(-1, 0, 0), KoGePoint3d(4.98, 0, 0)},
                                                       {KoGePoint3d(5.02, 0, 0), KoGePoint3d(10, 0, 0)},
                                                       {KoGePoint3d(10, 0, 0), KoGePoint3d(10, 9.97, 0)},
                                                       {KoGePoint3d(10, 10, 0), KoGePoint3d(0, 10, 0)},
                                                       {KoGePoint3d(0, 10, 0), KoGePoint3d(0, 0.03, 0)}});
    KoDbGlobals* globals = getGlobalsOf(&drawing);
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->boundaryTolerance(), 0.0);
    KoDbHatch exact;
    // With a tolerance of 0 the same objects enclose nothing, so the success below is owed to the
    // tolerance alone.
    EXPECT_EQ(exact.traceBoundary(KoGePoint3d(5, 5, 0), gapped, false), Tarn::eInvalidInput);
    // Half of 0.1 is 0.05, more than the widest gap of 0.04.
    globals->setBoundaryTolerance(0.1);
    KoDbHatch bridged;
    ASSERT_EQ(bridged.traceBoundary(KoGePoint3d(5, 5, 0), gapped, false), Tarn::eOk);
    ASSERT_EQ(bridged.numLoops(), 1);
    const KoHatchBoundaryLoop& loop = bridged.hatchImp()->loops[0];
    EXPECT_TRUE(KoDbImpHatch::isClosedLoop(loop));
    ASSERT_NE(loop.polyline(), nullptr);
    const KoGePoint2dArray& corners = loop.polyline()->vertices;
    // The stretch of the bottom side from x = -1 to 0 lies outside the region and must leave no
    // corner; the 1e-9 allows for rounding.
    for (int i = 0; i < corners.length(); ++i)
        EXPECT_TRUE(corners[i].x > -1e-9 && corners[i].x < 10 + 1e-9 && corners[i].y > -1e-9 &&
                    corners[i].y < 10 + 1e-9)
            << corners[i].x << " " << corners[i].y;
    // Both ends of the gap are kept as corners, so they are not pulled together into one point.
    EXPECT_TRUE(corners.contains(KoGePoint2d(4.98, 0)) && corners.contains(KoGePoint2d(5.02, 0)))
        << "the gap in the side is closed by a line";

    // Two halves of a side, one beside the other and overlapping it.
    for (const auto& [apart, joins] : {std::pair{0.005, true}, std::pair{0.02, false}}) {
        SCOPED_TRACE(apart);
        // The right side is two upright lines, one up to y = 6 and the other from y = 5, so they
        // run beside each other for 1 unit. Their ends do not meet, and the trace has to step
        // across between them.
        const KoArray<KoDbObjectId> strip =
            lines(space, {{KoGePoint3d(20, 0, 0), KoGePoint3d(30, 0, 0)},
                          {KoGePoint3d(30, 0, 0), KoGePoint3d(30, 6, 0)},
                          {KoGePoint3d(30 + apart, 5, 0), KoGePoint3d(30 + apart, 10, 0)},
                          {KoGePoint3d(30 + apart, 10, 0), KoGePoint3d(20, 10, 0)},
                          {KoGePoint3d(20, 10, 0), KoGePoint3d(20, 0, 0)}});
        KoDbHatch hatch;
        EXPECT_EQ(hatch.traceBoundary(KoGePoint3d(25, 5, 0), strip, false), joins ? Tarn::eOk : Tarn::eInvalidInput);
    }
    // A negative tolerance is not kept; it reads back as 0, the value that bridges nothing.
    globals->setBoundaryTolerance(-1.0);
    EXPECT_EQ(globals->boundaryTolerance(), 0.0);
}

// A traced loop keeps its objects and its point through a file of either form, so that in the drawing read back it
// follows a moved object by being traced again; an erased object lets the hatch go of its boundary.
TEST(HatchOpenBoundary, ATracedLoopFollowsItsObjectsAfterAFileOfEitherForm)
{
    const kodb::test::TempFolder folder;
    // Ids belong to one database, so the objects are found again by their handles, which the file
    // carries.
    KoDbHandle hatchHandle, cutHandle, sideHandle;
    KoDbDatabase drawing;
    {
        const KoDbObjectId space = drawing.currentSpaceId();
        KoArray<KoDbObjectId> ids = lines(space, {{KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)},
                                                  {KoGePoint3d(10, 0, 0), KoGePoint3d(10, 10, 0)},
                                                  {KoGePoint3d(10, 10, 0), KoGePoint3d(0, 10, 0)},
                                                  {KoGePoint3d(0, 10, 0), KoGePoint3d(0, 0, 0)}});
        const KoDbObjectId cut =
            kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(5, 0, 0), KoGePoint3d(5, 10, 0)));
        ids.append(cut);
        auto* made = new KoDbHatch;
        ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
        const KoDbObjectId id = kodb::test::appendToBlock(space, made);
        // Here the hatch is already in the drawing when it is traced. The block closes it before
        // the drawing is saved.
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
        ASSERT_EQ(hatch->traceBoundary(KoGePoint3d(1, 1, 0), ids, false), Tarn::eOk);
        hatchHandle = id.handle();
        cutHandle = cut.handle();
        // The left side, which bounds the traced half; erasing the right side would not touch the
        // loop.
        sideHandle = ids[3].handle();
    }
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "exchange" : "drawing");
        const std::u16string name = folder.file(exchange ? "traced.ztx" : "traced.zsf");
        // The drawing itself is not changed in this loop, so both forms write the same state; the
        // changes below are made to the copy read back.
        ASSERT_EQ(exchange ? drawing.ztxOut(name.c_str()) : drawing.saveAs(name.c_str(), true, KoDb::kZsfCurrent),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId id, cut, side;
        // Looks each object up in the new database, which gives it an id of its own there.
        ASSERT_EQ(back.getKoDbObjectId(id, false, hatchHandle), Tarn::eOk);
        ASSERT_EQ(back.getKoDbObjectId(cut, false, cutHandle), Tarn::eOk);
        ASSERT_EQ(back.getKoDbObjectId(side, false, sideHandle), Tarn::eOk);
        const auto rightOfLoop = [id] {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            KoGePoint2d min, max;
            EXPECT_EQ(hatch->getGeomExtents2d(min, max), Tarn::eOk);
            return max.x;
        };
        {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            EXPECT_TRUE(hatch->associative());
            ASSERT_EQ(hatch->numLoops(), 1);
            EXPECT_NE(hatch->loopTypeAt(0) & KoDbHatch::kDerived, 0);
            KoArray<KoDbObjectId> objects;
            ASSERT_EQ(hatch->getAssocObjIdsAt(0, objects), Tarn::eOk);
            // Bottom, top, left and the cut. The right side at x = 10 was in the set traced
            // through, but does not bound the left half.
            EXPECT_EQ(objects.length(), 4) << "three sides and the cut";
            // The picked point comes back as the seed, without which the loop could not be traced
            // again after the move.
            EXPECT_EQ(hatch->numSeedPoints(), 1);
        }
        // Checked before anything moves: reading the file leaves the loop as it was.
        EXPECT_NEAR(rightOfLoop(), 5.0, 1e-9);
        {
            KoDbObjectPointer<KoDbLine> moved(cut, KoDb::kForWrite);
            ASSERT_EQ(moved->setStartPoint(KoGePoint3d(6, 0, 0)), Tarn::eOk);
            ASSERT_EQ(moved->setEndPoint(KoGePoint3d(6, 10, 0)), Tarn::eOk);
        }
        // Reaching 6 takes the objects and the seed together: the five lines' outline alone would
        // give 10, and an untouched loop 5.
        EXPECT_NEAR(rightOfLoop(), 6.0, 1e-9);
        {
            KoDbObjectPointer<KoDbLine> erased(side, KoDb::kForWrite);
            // A side of the region is gone, so no new loop can be traced from the seed.
            ASSERT_EQ(erased->erase(), Tarn::eOk);
        }
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
        // The hatch gives up its tie to the objects and keeps the last loop, still ending at 6 and
        // not back at the 5 it was read with.
        EXPECT_FALSE(hatch->associative());
        ASSERT_EQ(hatch->numLoops(), 1) << "the loop stays where it was";
        EXPECT_NEAR(rightOfLoop(), 6.0, 1e-9);
    }
}

// Undo of a command that moved a boundary object puts the object and the loop traced again after it back.
TEST(HatchOpenBoundary, UndoPutsBackALoopTracedAgainAfterAMove)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> ids = lines(space, {{KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)},
                                              {KoGePoint3d(10, 0, 0), KoGePoint3d(10, 10, 0)},
                                              {KoGePoint3d(10, 10, 0), KoGePoint3d(0, 10, 0)},
                                              {KoGePoint3d(0, 10, 0), KoGePoint3d(0, 0, 0)}});
    const KoDbObjectId cut =
        kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(5, 0, 0), KoGePoint3d(5, 10, 0)));
    ids.append(cut);
    auto* made = new KoDbHatch;
    ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
    ASSERT_EQ(made->traceBoundary(KoGePoint3d(1, 1, 0), ids, false), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(space, made);
    const auto rightOfLoop = [id] {
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
        KoGePoint2d min, max;
        EXPECT_EQ(hatch->getGeomExtents2d(min, max), Tarn::eOk);
        return max.x;
    };
    // Recording is turned on once the drawing is complete, so the move is what the test goes on to
    // take back.
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.undoController());
    // Marks where a command begins. Undoing one command takes back what was recorded after this
    // mark, so it has to come before the line is opened.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbLine> moved(cut, KoDb::kForWrite);
        ASSERT_EQ(moved->setStartPoint(KoGePoint3d(6, 0, 0)), Tarn::eOk);
        ASSERT_EQ(moved->setEndPoint(KoGePoint3d(6, 10, 0)), Tarn::eOk);
    }
    // Shows that the loop did follow the move; without this the check after the undo could pass on
    // a loop that had never changed.
    EXPECT_NEAR(rightOfLoop(), 6.0, 1e-9);
    // One step takes back both the edit of the line and the new loop, as they fall into the same
    // command.
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    KoDbObjectPointer<KoDbLine> line(cut, KoDb::kForRead);
    EXPECT_TRUE(line->startPoint().isEqualTo(KoGePoint3d(5, 0, 0)));
    // The loop is back at the cut's old place, in step with the line.
    EXPECT_NEAR(rightOfLoop(), 5.0, 1e-9);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
    // Putting the line back does not cost the hatch its tie to its objects.
    EXPECT_TRUE(hatch->associative());
}

// Pieces of one curve that a loop runs on from one to the next are one edge: the outline of an ellipse with a chord
// across it is the whole ellipse.
TEST(HatchOpenBoundary, ALoopRunningOnAlongOneCurveHasOneEdgeOfIt)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> ids = lines(space, {{KoGePoint3d(-5, -5, 0), KoGePoint3d(5, -5, 0)},
                                              {KoGePoint3d(5, -5, 0), KoGePoint3d(5, 5, 0)},
                                              {KoGePoint3d(5, 5, 0), KoGePoint3d(-5, 5, 0)},
                                              {KoGePoint3d(-5, 5, 0), KoGePoint3d(-5, -5, 0)}});
    ids.append(kodb::test::appendToBlock(
        space, new KoDbEllipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5)));
    // Crosses the ellipse at x = 1, where its half height is about 1.94, and sticks out on both
    // sides. The ellipse is thereby cut into two pieces.
    ids.append(kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(1, -3, 0), KoGePoint3d(1, 3, 0))));
    KoDbHatch around;
    // The picked point lies in the corner of the square outside the ellipse, whose half width is
    // 4, so the ellipse is an island of that region.
    ASSERT_EQ(around.traceBoundary(KoGePoint3d(4.5, 4.5, 0), ids, true), Tarn::eOk);
    ASSERT_EQ(around.numLoops(), 2);
    const KoHatchEdgeList* island = around.hatchImp()->loops[1].edges();
    ASSERT_NE(island, nullptr);
    // The outline runs over both pieces of the ellipse. They are joined into one edge, where the
    // cuts would otherwise leave two.
    ASSERT_EQ(island->numEdges(), 1);
    EXPECT_EQ(island->kinds[0], KoDbHatch::kEllArc);
    // The joined edge closes on itself, so this single edge is enough to make a closed loop.
    EXPECT_TRUE(island->edges[0]->isClosed());
    EXPECT_TRUE(KoDbImpHatch::isClosedLoop(around.hatchImp()->loops[1]));
    // Right of the chord the loop is the chord and one elliptical arc, across the point where the ellipse's
    // parameter starts.
    KoDbHatch beside;
    ASSERT_EQ(beside.traceBoundary(KoGePoint3d(3, 0, 0), ids, false), Tarn::eOk);
    const KoHatchEdgeList* right = beside.hatchImp()->loops[0].edges();
    ASSERT_NE(right, nullptr);
    // The ellipse's parameter starts at (4, 0), in the middle of this arc. The arc still has to be
    // one edge beside the chord; split at that point, the loop would have three.
    ASSERT_EQ(right->numEdges(), 2);
    EXPECT_TRUE(runsEndToEnd(*right));
}

} // namespace

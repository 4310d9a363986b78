// The grips, stretch points and snaps of curves, and where they meet other entities, whose caller's list cannot grow:
// every query answers eOk with all of them, or eOutOfMemory with the list as it came; before, a point that found no
// room was left out with eOk.
// This program counts every allocation.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/point.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "support/allocations/grip_sweep.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

using namespace kodb::test;

// The entities are built before any sweep begins, so the sweeps bear on the grip queries and not
// on construction. Thickness is set on the line, arc and circle so that their raised grips have to
// find room as well.
TEST(CurveGripsFailedAllocation, EveryGripIsGivenOrAFailure)
{
    // The sweeps rest on counted allocations, so a build without the count reports a skip rather
    // than a pass that proves nothing.
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Declared ahead of the entities, so it is destroyed after them.
    TestHost host;
    auto raised = std::make_unique<KoDbLine>(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 1, 0));
    ASSERT_EQ(raised->setThickness(2.0), Tarn::eOk);
    auto arc = std::make_unique<KoDbArc>(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, 2.0, 0.0, 2.0);
    ASSERT_EQ(arc->setThickness(1.0), Tarn::eOk);
    auto circle = std::make_unique<KoDbCircle>(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 3.0);
    ASSERT_EQ(circle->setThickness(1.0), Tarn::eOk);
    auto ray = std::make_unique<KoDbRay>();
    ASSERT_EQ(ray->setBasePoint(KoGePoint3d(1, 2, 0)), Tarn::eOk);
    // The table holds plain pointers. The line, arc, circle and ray stay owned by their
    // unique_ptrs, while the two ellipses are created in place and belong to the table until they
    // are deleted below.
    const struct
    {
        const char* name;
        const KoDbEntity* entity;
        // Tells whether the form that hands out grip data is swept as well as the one that gives
        // points.
        bool gripData;
    } entities[] = {
        {"line", raised.get(), true},
        {"arc", arc.get(), true},
        {"circle", circle.get(), true},
        {"ellipse",
         new KoDbEllipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5, 0.0,
                         2 * std::numbers::pi),
         true},
        {"elliptical arc",
         new KoDbEllipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5, 0.0, 2.0), false},
        {"ray", ray.get(), false},
    };
    for (const auto& each : entities) {
        SCOPED_TRACE(each.name);
        // A result of zero fails the test, so a sweep that exercised nothing cannot pass
        // unnoticed.
        EXPECT_GT(sweepGripPoints(*each.entity), 0);
        if (each.gripData) {
            EXPECT_GT(sweepGripData(*each.entity, 4), 0);
        }
    }
    // These indices are the places of the two ellipses in the table. A row added or moved ahead of
    // them has to change the indices too, or a pointer owned by a unique_ptr would be deleted
    // twice.
    delete entities[3].entity;
    delete entities[4].entity;
    // A line's end snaps, raised ones among them.
    KoGePoint3dArray held;
    // The list starts with a point that no snap of this line could give, so the caller's own entry
    // can be told from what a query added.
    held.append(KoGePoint3d(-7, -7, -7));
    EXPECT_GT(sweepListFill(held,
                            [&](KoGePoint3dArray& points) {
                                // The ids are made anew on each call, so nothing from one attempt
                                // is carried into the next; only the list of points is under test.
                                KoArray<std::int32_t> ids;
                                return raised->getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(), KoGePoint3d(),
                                                              KoGeMatrix3d(), points, ids);
                            }),
              0);
}

// Each row pairs an entity with the snap modes that suit it and the points the snap is asked from.
TEST(CurveSnapsFailedAllocation, EverySnapIsGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 3.0);
    ASSERT_EQ(circle.setThickness(1.0), Tarn::eOk);
    KoDbCircle flat(KoGePoint3d(1, 0, 0), KoGeVector3d::kZAxis, 2.0);
    KoDbArc arc(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0, 0.0, 4.0);
    ASSERT_EQ(arc.setThickness(1.0), Tarn::eOk);
    // Like the arc above, the ellipse stops at 4.0 and not at a full turn, so it has ends and a
    // middle to snap to.
    const KoDbEllipse ellipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5, 0.0, 4.0);
    KoDbRay ray;
    ASSERT_EQ(ray.setBasePoint(KoGePoint3d(-1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(ray.setUnitDir(KoGeVector3d(0.6, 0.8, 0)), Tarn::eOk);
    KoDbXline xline;
    ASSERT_EQ(xline.setBasePoint(KoGePoint3d(2, 1, 0)), Tarn::eOk);
    ASSERT_EQ(xline.setUnitDir(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    SnapAt outside;
    // The last point lies outside every round curve here: it is √37, about 6.08, from the origin,
    // against radii of 3 and 2 and a longest half-axis of 4. From inside a circle there would be
    // no tangent to find.
    outside.pick = KoGePoint3d(1, 3, 0);
    outside.last = KoGePoint3d(6, 1, 0);
    // Copying an initializer_list copies only a reference to its elements. The rows that use these
    // two lists therefore depend on them staying in scope for as long as the table is read.
    const std::initializer_list<std::int32_t> round = {KoDb::kOsModeCen, KoDb::kOsModeQuad, KoDb::kOsModePerp,
                                                       KoDb::kOsModeTan, KoDb::kOsModeNear};
    // The perpendicular mode is missing from this list because the open curves are asked for it in
    // rows of their own.
    const std::initializer_list<std::int32_t> open = {KoDb::kOsModeEnd,  KoDb::kOsModeMid, KoDb::kOsModeCen,
                                                      KoDb::kOsModeQuad, KoDb::kOsModeTan, KoDb::kOsModeNear};
    // The perpendicular foot that lies on the arc.
    SnapAt below = outside;
    // The line from here through the arc's center crosses the full circle at about 1.37 and 4.51
    // radians. The arc runs from 0 to 4, so only the first foot lies on it.
    below.last = KoGePoint3d(-1, -5, 0);
    // The entity and the points are held by reference, so everything named in the rows has to be
    // declared before the table and outlive it.
    const struct
    {
        const char* name;
        const KoDbEntity& entity;
        std::initializer_list<std::int32_t> modes;
        const SnapAt& at;
    } snaps[] = {
        {"raised circle", circle, round, outside},
        {"flat circle", flat, {KoDb::kOsModeQuad, KoDb::kOsModeTan}, outside},
        {"raised arc", arc, open, outside},
        {"arc from below", arc, {KoDb::kOsModePerp}, below},
        {"elliptical arc", ellipse, open, outside},
        {"elliptical arc from outside", ellipse, {KoDb::kOsModePerp}, outside},
        {"ray", ray, {KoDb::kOsModeEnd, KoDb::kOsModePerp, KoDb::kOsModeNear}, outside},
        {"construction line", xline, {KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeNear}, outside},
    };
    for (const auto& each : snaps) {
        SCOPED_TRACE(each.name);
        EXPECT_GT(sweepSnaps(each.entity, each.modes, each.at), 0);
    }
}

// Where a curve meets another, in space and seen along a plane, into a list that cannot grow: eOk with every point, or
// eOutOfMemory with the list as it came; before, a point that found no room was left out with eOk.
TEST(CurveIntersectionsFailedAllocation, TheMeetingPointsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    // At y = 1 this line crosses the circle of radius 3 at x = ±√8, about ±2.83, well inside its
    // ends at ±4, so both points count.
    const KoDbLine line(KoGePoint3d(-4, 1, 0), KoGePoint3d(4, 1, 0));
    const KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 3.0);
    // The two circles meet at x = 2.25, y = ±1.98, which gives the list two points to find room
    // for.
    const KoDbCircle other(KoGePoint3d(2, 0, 0), KoGeVector3d::kZAxis, 2.0);
    const KoDbArc arc(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0, 0.0, 4.0);
    // The ellipse has a half-height of 2, the radius of the arc, so they touch at (0, 2). The
    // matching point (0, -2) lies at 4.71, past the 4.0 where both curves end.
    const KoDbEllipse ellipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5, 0.0, 4.0);
    KoDbRay ray;
    ASSERT_EQ(ray.setBasePoint(KoGePoint3d(-5, -2, 0)), Tarn::eOk);
    ASSERT_EQ(ray.setUnitDir(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    KoDbXline xline;
    ASSERT_EQ(xline.setBasePoint(KoGePoint3d(1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(xline.setUnitDir(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    // Seen along the x axis, this construction line is one point of the plane.
    KoDbXline endOn;
    // At z = 5 this line stays clear of the circle, which lies in z = 0.
    ASSERT_EQ(endOn.setBasePoint(KoGePoint3d(0, 1, 5)), Tarn::eOk);
    ASSERT_EQ(endOn.setUnitDir(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    // This one, seen along the x axis, meets the circle and the ellipse in space as well.
    KoDbXline endOnMeeting;
    // In space it crosses the circle at x = ±√8 and the ellipse at x = ±√12, and both of those
    // ellipse points come before its end at 4.0.
    ASSERT_EQ(endOnMeeting.setBasePoint(KoGePoint3d(0, 1, 0)), Tarn::eOk);
    ASSERT_EQ(endOnMeeting.setUnitDir(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    const KoDbPoint onLine(KoGePoint3d(1, 1, 0));
    const KoDbPoint onCircle(KoGePoint3d(0, 3, 0));
    // In space this point is 4 above the circle. Seen along z it falls on (3, 0), which is on the
    // circle, so its row needs the ground plane.
    const KoDbPoint above(KoGePoint3d(3, 0, 4));
    // Off the line at y = 1, but on the construction line x = 1, which is the one it is paired
    // with.
    const KoDbPoint offLine(KoGePoint3d(1, 7, 0));
    const KoDbPoint overLine(KoGePoint3d(2, 1, 9));
    const KoGePlane ground(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    const KoGePlane side(KoGePoint3d(0, 0, 0), KoGeVector3d::kXAxis);
    const struct
    {
        const char* name;
        const KoDbEntity& entity;
        const KoDbEntity& other;
        // Null selects the overload that meets the curves in space; otherwise they are met as seen
        // along the normal of this plane.
        const KoGePlane* plane;
    } meetings[] = {
        {"ray and line", ray, xline, nullptr},
        {"construction line and line", xline, line, nullptr},
        {"construction line and line, seen", xline, line, &ground},
        {"ray and circle", ray, circle, nullptr},
        {"construction line and circle", xline, circle, nullptr},
        {"line and circle", line, circle, nullptr},
        {"circle and circle", circle, other, nullptr},
        {"circle and circle, seen", circle, other, &ground},
        {"arc and ellipse", arc, ellipse, nullptr},
        {"ellipse and line", ellipse, line, nullptr},
        {"line and point", line, onLine, nullptr},
        {"construction line and point", xline, offLine, nullptr},
        {"circle and point", circle, onCircle, nullptr},
        {"circle and point, seen", circle, above, &ground},
        {"line and point, seen", line, overLine, &ground},
        {"construction line seen end-on", endOn, circle, &side},
        {"construction line seen end-on, meeting a circle", endOnMeeting, circle, &side},
        {"construction line seen end-on, meeting an ellipse", endOnMeeting, ellipse, &side},
    };
    // One list serves all the rows: the sweep starts from its single point, which must still be
    // there alone whenever a query fails.
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const auto& each : meetings) {
        SCOPED_TRACE(each.name);
        // Both overloads run through the same sweep, so the rule of a whole answer or an untouched
        // list is held to for each pair alike.
        EXPECT_GT(sweepListFill(held,
                                [&](KoGePoint3dArray& points) {
                                    return each.plane ? each.entity.intersectWith(&each.other, KoDb::kOnBothOperands,
                                                                                  *each.plane, points, 0, 0)
                                                      : each.entity.intersectWith(&each.other, KoDb::kOnBothOperands,
                                                                                  points, 0, 0);
                                }),
                  0);
    }
}

} // namespace

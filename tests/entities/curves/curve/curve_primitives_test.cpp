/*
 * Checks the kodb curve and grip helpers on small inputs whose answers can be worked out by hand.
 * The helpers report through output arguments as well as their return value, so a status is mostly
 * asserted first and the outputs are read after it. The intersection tests run through
 * CurveIntxnPtList, whose entries carry the point, a parameter on each curve and codes for the
 * sides of the crossing. The remaining tests cover clipping a line to a box, angles about an axis,
 * and the constraint and side rules for dragged points.
 */
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>

#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/curves/curve/curve_primitives.h"
#include "entities/curves/curve/grip_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(CurvePrimitives, PlanarityOfPoints)
{
    double point[3];
    double normal[3];
    // Coincident points fix no plane and not even a direction, yet the answer is kLinear and the
    // normal is still filled in, with z = 1. The three points on a line below get the same.
    const double twoEqual[] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(kodb::planarityOfPoints(2, twoEqual, point, normal), KoDb::kLinear);
    EXPECT_EQ(normal[2], 1.0);
    const double onALine[] = {0, 0, 0, 1, 1, 0, 2, 2, 0};
    EXPECT_EQ(kodb::planarityOfPoints(3, onALine, point, normal), KoDb::kLinear);
    EXPECT_EQ(normal[2], 1.0);
    // These four points lie in the plane z = x, so the unit normal is (0.707, 0, -0.707) or its
    // opposite. Only the magnitude of the component is compared, since either sign describes the
    // same plane.
    const double tiltedSquare[] = {0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0};
    ASSERT_EQ(kodb::planarityOfPoints(4, tiltedSquare, point, normal), KoDb::kPlanar);
    EXPECT_NEAR(std::fabs(normal[0]), std::sqrt(0.5), 1e-12);
    // Three of the points lie in z = 0 and the fourth stands at z = 1, so no single plane holds
    // them. An empty set, with a null array, gets the same kNonPlanar answer.
    const double corner[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(kodb::planarityOfPoints(4, corner, point, normal), KoDb::kNonPlanar);
    EXPECT_EQ(kodb::planarityOfPoints(0, nullptr, point, normal), KoDb::kNonPlanar);
}

// Far from the origin the curves are intersected near it and the points put back where the curves are.
TEST(CurvePrimitives, FarCurvesAreIntersectedNearTheOrigin)
{
    const KoGeVector3d z(0, 0, 1);
    const KoGeCircArc3d a(KoGePoint3d(20000, 20000, 0), z, 1.0);
    // Unit circles with centers one apart meet halfway between them, at x = 20000.5 and y = 20000
    // ± 0.866. The order of the two points is left open, so the loop checks only what holds for
    // both.
    const KoGeCircArc3d b(KoGePoint3d(20001, 20000, 0), z, 1.0);
    CurveIntxnPtList list;
    ASSERT_EQ(kodb::intersectCurveCurve(a, b, list, nullptr), 2);
    for (int i = 0; i < 2; ++i) {
        const KoGePoint3d p(list[i].x, list[i].y, list[i].z);
        EXPECT_NEAR(p.x, 20000.5, 1e-8);
        EXPECT_NEAR(p.distanceTo(a.center()), 1.0, 1e-8);
        // The parameter has to fit the curve as the caller passed it, so evaluating it on the far
        // circle must give back the listed point.
        EXPECT_NEAR(a.evalPoint(list[i].param1).distanceTo(p), 0.0, 1e-8);
        EXPECT_EQ(list[i].value, 0);
    }
}

TEST(CurvePrimitives, TheSidesOfACrossing)
{
    const KoGeLineSeg3d line(KoGePoint3d(-1, 0, 0), KoGePoint3d(1, 0, 0));
    const KoGeLineSeg3d across(KoGePoint3d(0, -1, 0), KoGePoint3d(0, 1, 0));
    // The reference runs the same way as the first line, so of the two side codes the one before
    // the crossing reads 8 (against it) and the one after reads 4 (along it).
    const KoGeVector3d reference(1, 0, 0);
    CurveIntxnPtList list;
    ASSERT_EQ(kodb::intersectCurveCurve(line, across, list, &reference), 1);
    EXPECT_EQ(list[0].types1[0], 8); // before the point the line runs back along the reference
    EXPECT_EQ(list[0].types1[1], 4);
    CurveIntxnPtList atStart;
    const KoGeLineSeg3d fromCrossing(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    ASSERT_EQ(kodb::intersectCurveCurve(fromCrossing, across, atStart, &reference), 1);
    // This line begins at the crossing and has nothing before it, so the first side reads 1
    // instead of 8.
    EXPECT_EQ(atStart[0].types1[0], 1);
}

TEST(CurvePrimitives, TheListGrowsByFourAndSortsStably)
{
    CurveIntxnPtList list;
    for (double p : {3.0, 1.0, 2.0, 1.0, 5.0})
        list.addPoint(p, 0, 0, p, -p, nullptr, nullptr, static_cast<std::int32_t>(list.count()));
    // The fifth point no longer fits in the first four places, so the capacity goes from 4 to 8.
    // Each point's value is its place of insertion, which makes the order after sorting traceable.
    EXPECT_EQ(list.capacity(), 8);
    // An index outside the list, below zero or equal to the count, gives the first entry.
    EXPECT_EQ(&list[-1], &list[0]);
    EXPECT_EQ(&list[5], &list[0]);
    list.sort(true);
    EXPECT_EQ(list[0].param1, 1.0);
    EXPECT_EQ(list[0].value, 1);
    EXPECT_EQ(list[1].value, 3); // equal keys keep their order
    EXPECT_EQ(list[4].param1, 5.0);
    // With false the key is param2, the negated param1, so the point that came last now comes
    // first.
    list.sort(false);
    EXPECT_EQ(list[0].param2, -5.0);
}

TEST(CurvePrimitives, ClipLineToBox)
{
    KoGePoint3d start;
    KoGePoint3d end;
    bool hit = false;
    // For a segment the length of the direction counts: from x = -1 a step of 2 ends at x = 1,
    // short of the box's far face at x = 3.
    kodb::clipLineToBox(KoGeVector3d(2, 0, 0), KoGePoint3d(-1, 0.5, 0.5), KoGePoint3d(0, 0, 0),
                        kodb::ClipKind::kSegment, KoGePoint3d(3, 1, 1), start, end, hit);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(start.x, 0.0, 1e-12);
    EXPECT_NEAR(end.x, 1.0, 1e-6); // the segment ends inside the box
    kodb::clipLineToBox(KoGeVector3d(-1, 0, 0), KoGePoint3d(-1, 0.5, 0.5), KoGePoint3d(0, 0, 0), kodb::ClipKind::kRay,
                        KoGePoint3d(3, 1, 1), start, end, hit);
    EXPECT_FALSE(hit);

    // The entry-point form: an unbounded line through the box enters it at x = 0, whichever way it was given.
    KoGePoint3d entry(9, 9, 9);
    kodb::clipLineToBox(KoGeVector3d(1, 0, 0), KoGePoint3d(5, 0.5, 0.5), KoGePoint3d(0, 0, 0),
                        kodb::ClipKind::kUnbounded, KoGePoint3d(3, 1, 1), entry, hit);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(entry.isEqualTo(KoGePoint3d(0, 0.5, 0.5)));
    // Set back to a marker so that the entry found above cannot pass for a result; a miss has to
    // leave the point as it was.
    entry = KoGePoint3d(9, 9, 9);
    kodb::clipLineToBox(KoGeVector3d(1, 0, 0), KoGePoint3d(5, 0.5, 0.5), KoGePoint3d(0, 0, 0), kodb::ClipKind::kRay,
                        KoGePoint3d(3, 1, 1), entry, hit);
    EXPECT_FALSE(hit); // the ray starts past the box and points away from it
    EXPECT_TRUE(entry.isEqualTo(KoGePoint3d(9, 9, 9)));
}

TEST(CurvePrimitives, AnglesAboutAnAxis)
{
    const KoGeVector3d z(0, 0, 1);
    EXPECT_NEAR(kodb::angleAboutAxis(z, KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0)), kPi / 2.0, 1e-12);
    // Swapping the vectors gives 270 degrees and not -90: the angle is the turn about the axis
    // from the first vector to the second, without a sign.
    EXPECT_NEAR(kodb::angleAboutAxis(z, KoGeVector3d(0, 1, 0), KoGeVector3d(1, 0, 0)), 3.0 * kPi / 2.0, 1e-12);
}

TEST(GripGeometry, ConstraintsAndSides)
{
    // With both length and angle held, the point's own place no longer matters: 2 units at 90
    // degrees from (1, 1) is (1, 3). With neither held the point stays and the call still
    // succeeds; only a null constraint gives false.
    kodb::PointConstraint both{true, true, 2.0, kPi / 2.0};
    KoGePoint3d p(5, 5, 0);
    ASSERT_TRUE(kodb::applyPointConstraint(&both, p, KoGePoint3d(1, 1, 0)));
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 3.0, 1e-12);
    kodb::PointConstraint none;
    KoGePoint3d q(5, 5, 0);
    ASSERT_TRUE(kodb::applyPointConstraint(&none, q, KoGePoint3d(1, 1, 0)));
    EXPECT_EQ(q.x, 5.0);
    EXPECT_FALSE(kodb::applyPointConstraint(nullptr, q, KoGePoint3d(1, 1, 0)));

    KoGePoint3d placed;
    ASSERT_TRUE(kodb::placePointAtDistanceBySide(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGeVector3d(0, 0, 0), 1.0,
                                                 placed));
    EXPECT_EQ(placed.x, -1.0); // a zero drag goes away from B
    ASSERT_TRUE(kodb::placePointAtDistanceBySide(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGeVector3d(1, 0, 0), 1.0,
                                                 placed));
    EXPECT_EQ(placed.x, 1.0);
    KoGeVector3d bisector;
    // The arms point exactly opposite ways and cancel, so the result is a zero vector, which a
    // caller has to expect before normalizing it.
    kodb::bisectorDirection(bisector, KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 0, 0),
                            KoGePoint3d(-1, 0, 0));
    EXPECT_TRUE(bisector.isZeroLength());
}

TEST(GripGeometry, TurnedAndPlacedPointsFollowTheSideOfTheDrag)
{
    const KoGePoint3d center(0, 0, 0);
    const KoGePoint3d a(2, 0, 0);
    const double quarter = kPi / 2.0;
    KoGePoint3d result;
    // When the two direction vectors agree the quarter turn is applied negatively, taking (2, 0)
    // to (0, -2); when they oppose each other it stays positive. The return value is the signed
    // angle that was used.
    EXPECT_NEAR(kodb::rotatePointBySide(a, center, KoGeVector3d(0, 1, 0), KoGeVector3d(0, 1, 0), quarter, result),
                -quarter, 1e-12);
    EXPECT_TRUE(result.isEqualTo(KoGePoint3d(0, -2, 0)));
    EXPECT_NEAR(kodb::rotatePointBySide(a, center, KoGeVector3d(0, 1, 0), KoGeVector3d(0, -1, 0), quarter, result),
                quarter, 1e-12);
    EXPECT_TRUE(result.isEqualTo(KoGePoint3d(0, 2, 0)));

    // q = v x u is +Z for u = X and v = Y; a drag along it keeps the angle's sign.
    EXPECT_TRUE(kodb::placePointAtAngleBySide(a, center, KoGeVector3d(0, 1, 0), KoGeVector3d(1, 0, 0),
                                              KoGeVector3d(0, 0, 1), quarter, result));
    EXPECT_TRUE(result.isEqualTo(KoGePoint3d(0, 2, 0)));
    EXPECT_TRUE(kodb::placePointAtAngleBySide(a, center, KoGeVector3d(0, 1, 0), KoGeVector3d(1, 0, 0),
                                              KoGeVector3d(0, 0, -1), quarter, result));
    EXPECT_TRUE(result.isEqualTo(KoGePoint3d(0, -2, 0)));
}

} // namespace

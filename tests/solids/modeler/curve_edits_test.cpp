/*
 * Runs the library's curve functions on the modeler's own curves and checks the answers against
 * geometry worked out by hand. A test builds ENTITY curves or bodies, passes them on with the flag
 * that selects modeler mode, and reads back lengths, end points, parameters or counts. Edits such
 * as trims and knot insertions change the curve in place, so the steps within a test depend on
 * their order; offsets, projections, joins and copies hand back new entities. The tests delete the
 * curves they receive, while OwnedBody holds the bodies. Refused input shows as a null pointer, a
 * zero or negative result or a failure status.
 */
#include <kodb/database/entities/entity_types.h>
#include <kodb/entities/splines/modeler_curves.h>
#include <kodb/geometry/linear/plane.h>

#include "database/filers/binary/memory_filer.h"
#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/splines/curve_backend.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/stored_bodies.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using kodb::test::SolidModelerTest;

constexpr double pi = std::numbers::pi;

// Compares the coordinates one by one, so a failure names the axis that is off. The checks are
// EXPECT, not ASSERT, so the calling test goes on and still reaches its clean-up.
void expectPoint(const KoGePoint3d& actual, const KoGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

// Starts from -1, a length no curve can have, so a call that fails without writing also spoils the
// caller's comparison. Works on modeler curves only, as the measuring function is the modeler's.
double lengthOf(ENTITY* curve)
{
    double length = -1.0;
    EXPECT_EQ(kodb::modelerGetLength(curve, length), Tarn::eOk);
    return length;
}

// The library's curve functions in modeler mode reach the modeler's own trims, projections and offsets.
TEST_F(SolidModelerTest, ModelerCurvesAreTrimmedProjectedAndOffset)
{
    // The vector (2, 0, 0) sets both the radius and the direction of angle 0, and the ratio of 1
    // makes the ellipse round: a half circle of radius 2, 2 * pi long, with the angle as its
    // parameter.
    ENTITY* arc = kodb::modelerCreateEllipseEntry({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 1.0, 0.0, pi, 1);
    ASSERT_NE(arc, nullptr);
    // The trims work in place, each on what the last one left. This one leaves 0 to pi/2, of
    // length 2 * pi/2 = pi; the next leaves pi/4 to pi/2, of length 2 * pi/4 = pi/2.
    kodb::hardTrimByParams(arc, true, true, pi / 2); // keeps the quarter before
    EXPECT_NEAR(lengthOf(arc), pi, 1e-9);
    kodb::hardTrimByParams(arc, true, false, pi / 4); // keeps the eighth after
    EXPECT_NEAR(lengthOf(arc), pi / 2, 1e-9);
    // The range is now pi/4 to pi/2, about 0.785 to 1.571, so 5.0 lies beyond its end and the
    // length has to stay pi/2.
    kodb::hardTrimByParams(arc, true, false, 5.0); // outside the curve: nothing changes
    EXPECT_NEAR(lengthOf(arc), pi / 2, 1e-9);

    // A counter-clockwise arc offset by a positive distance moves outwards.
    std::vector<ENTITY*> pieces;
    // The radius grows from 2 to 3 over the same sweep of pi/4, which gives 3 * pi/4; an inward
    // offset would give pi/4. The result is a list of new curves, deleted apart from the arc.
    ASSERT_EQ(kodb::offsetCurve(arc, true, 1.0, KoGeVector3d(0, 0, 1), pieces), Tarn::eOk);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_NEAR(lengthOf(pieces[0]), 3.0 * pi / 4, 1e-9);
    for (ENTITY* piece : pieces)
        (void)kodb::modelerDeleteEntity(piece);

    // A line projected along a slanted direction onto z = 0, and square to it.
    ENTITY* line = kodb::modelerMakeLineEdge({0, 0, 1}, {2, 0, 1}, 1);
    const KoGePlane ground(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1));
    // From (0, 0, 1) one step along (1, 0, -1) reaches z = 0 at (1, 0, 0), and (2, 0, 1) lands on
    // (3, 0, 0) in the same way: the line moves by 1 in x and keeps its length.
    const KoGeVector3d slant(1, 0, -1);
    ENTITY* along = kodb::projectCurve(line, true, ground, &slant);
    ASSERT_NE(along, nullptr);
    KoGePoint3d start;
    KoGePoint3d end;
    kodb::modelerGetCurveEndPoints(along, start, end);
    expectPoint(start, KoGePoint3d(1, 0, 0));
    expectPoint(end, KoGePoint3d(3, 0, 0));
    // Without a direction the projection runs along the plane's normal, so (0, 0, 1) drops
    // straight to the origin.
    ENTITY* square = kodb::projectCurve(line, true, ground, nullptr);
    ASSERT_NE(square, nullptr);
    kodb::modelerGetCurveEndPoints(square, start, end);
    expectPoint(start, KoGePoint3d(0, 0, 0));
    // A direction that lies in the plane never carries a point at z = 1 down to z = 0, so there is
    // no curve to return and nothing more to delete.
    const KoGeVector3d inPlane(1, 0, 0);
    EXPECT_EQ(kodb::projectCurve(line, true, ground, &inPlane), nullptr);
    for (ENTITY* curve : {arc, line, along, square})
        (void)kodb::modelerDeleteEntity(curve);
}

} // namespace

namespace {

// A cubic of four control points; its knots as a flat list.
ENTITY* cubic()
{
    KoGePoint3dArray points;
    points.append(KoGePoint3d(0, 0, 0));
    points.append(KoGePoint3d(1, 2, 0));
    points.append(KoGePoint3d(3, 2, 0));
    points.append(KoGePoint3d(4, 0, 0));
    KoGeDoubleArray knots;
    // Four points of degree 3 need 4 + 3 + 1 = 8 knots. Repeating each end value four times clamps
    // the curve, so it starts at the first control point and ends at the last, which the end point
    // checks rely on.
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(knot);
    // The weights stay empty because the curve is not rational; the editing test depends on that
    // when it first asks for a weight.
    return kodb::modelerCreateSplineFromControlPts(3, 0, 0, 0, points, knots, KoGeDoubleArray(), 0.0, 0.0);
}

TEST_F(SolidModelerTest, ModelerLineSegmentsRunBetweenTheirPoints)
{
    ENTITY* line = kodb::modelerCreateLineSegment(true, KoGePoint3d(1, 2, 3), KoGePoint3d(4, 6, 3), 0);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(kodb::curveIsLineSegment(line, true));
    EXPECT_FALSE(kodb::curveIsSpline(line, true));
    KoGePoint3d start, end;
    ASSERT_EQ(kodb::lineSegmentEndPoints(line, true, start, end), Tarn::eOk);
    expectPoint(start, KoGePoint3d(1, 2, 3));
    expectPoint(end, KoGePoint3d(4, 6, 3));
    // The ends differ by (3, 4, 0), so the length is the square root of 9 + 16, which is 5.
    EXPECT_NEAR(lengthOf(line), 5.0, 1e-9);

    // Its range, its copy and the modeler's resolution, through the functions of both forms.
    double from = -1.0;
    double to = -1.0;
    // The range itself is not compared with fixed numbers, since what matters is that evaluating
    // at its two limits gives the two end points, in the right order.
    kodb::modelerGetCurveParams(line, from, to, true);
    KoGePoint3d at;
    kodb::modelerEvalCurve(line, true, to, at, nullptr, nullptr);
    expectPoint(at, KoGePoint3d(4, 6, 3));
    kodb::modelerEvalCurve(line, true, from, at, nullptr, nullptr);
    expectPoint(at, KoGePoint3d(1, 2, 3));
    ENTITY* copy = nullptr;
    ASSERT_EQ(kodb::modelerCopyEntity(line, copy, true), Tarn::eOk);
    ASSERT_NE(copy, nullptr);
    // A different pointer shows that the copy is an entity of its own; it is deleted here while
    // the line stays in use.
    EXPECT_NE(copy, line);
    EXPECT_NEAR(lengthOf(copy), 5.0, 1e-9);
    EXPECT_EQ(kodb::modelerDeleteEntity(copy, true), Tarn::eOk);
    // Pointing copy at the line first makes the null check below mean something: a copy that fails
    // has to clear its output, not leave the old pointer standing. The line is not lost, as its
    // own variable still holds it.
    copy = line;
    EXPECT_EQ(kodb::modelerCopyEntity(nullptr, copy, true), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(copy, nullptr);
    // The resolution is only held between bounds: it must be positive to serve as a tolerance and
    // far smaller than the unit-sized shapes used here.
    EXPECT_GT(kodb::modelerResabs(true), 0.0);
    EXPECT_LT(kodb::modelerResabs(true), 1e-3);
    EXPECT_EQ(kodb::modelerDeleteEntity(line, true), Tarn::eOk);
}

TEST_F(SolidModelerTest, ModelerSplinesAreReadAndEdited)
{
    ENTITY* spline = cubic();
    ASSERT_NE(spline, nullptr);
    EXPECT_TRUE(kodb::curveIsSpline(spline, true));
    EXPECT_FALSE(kodb::curveIsPeriodic(spline, true));
    // Order is degree plus one, so 26 allows curves up to degree 25; the cubic here has order 4.
    EXPECT_EQ(kodb::modelerGetMaxOrder(true), 26);
    EXPECT_EQ(kodb::curveNumControlPoints(spline, true), 4);
    KoGePoint3d point(9, 9, 9);
    ASSERT_TRUE(kodb::curveControlPointAt(spline, true, 0, point));
    expectPoint(point, KoGePoint3d(0, 0, 0));
    // Four control points have the indices 0 to 3, so 4 is the first one refused. The setter
    // reports the same kind of error as -1 and success as 1, and a refused index leaves the other
    // points alone.
    EXPECT_FALSE(kodb::curveControlPointAt(spline, true, 4, point));
    EXPECT_EQ(kodb::curveSetControlPointAt(spline, true, 1, KoGePoint3d(1, 3, 0)), 1);
    EXPECT_EQ(kodb::curveSetControlPointAt(spline, true, 7, KoGePoint3d(1, 3, 0)), -1);
    ASSERT_TRUE(kodb::curveControlPointAt(spline, true, 1, point));
    expectPoint(point, KoGePoint3d(1, 3, 0));

    EXPECT_EQ(kodb::curveWeightAt(spline, true, 0), -1.0); // not rational yet
    // Setting a single weight makes the whole spline rational: the others take the neutral weight
    // 1, so index 0 goes from -1, meaning no weights, to 1. The comparisons are exact because the
    // values are simple and come back as they were set.
    EXPECT_EQ(kodb::curveSetWeightAt(spline, true, 2, 2.0), 1);
    EXPECT_EQ(kodb::curveWeightAt(spline, true, 2), 2.0);
    EXPECT_EQ(kodb::curveWeightAt(spline, true, 0), 1.0);

    // A knot inserted inside the range adds one control point, 4 to 5, and is a refinement that
    // keeps the curve's shape.
    EXPECT_TRUE(kodb::curveInsertKnot(spline, true, 0.5));
    EXPECT_EQ(kodb::curveNumControlPoints(spline, true), 5);
    // The cubic has order 4. Asking for 3 would lower it and is refused with -1; 5 raises it by
    // one and gives 1.
    EXPECT_EQ(kodb::curveElevateOrder(spline, true, 3), -1);
    EXPECT_EQ(kodb::curveElevateOrder(spline, true, 5), 1);
    KoGePoint3d start;
    KoGePoint3d end;
    kodb::modelerGetCurveEndPoints(spline, start, end);
    // The clamped end still lies on the last control point. None of the edits may move it: they
    // changed an inner point and an inner weight, added a knot and raised the order.
    expectPoint(end, KoGePoint3d(4, 0, 0));
    (void)kodb::modelerDeleteEntity(spline);
}

TEST_F(SolidModelerTest, ModelerCurvesMeasureLengthsAreasAndBounds)
{
    // A half circle of radius 2: its area against the chord is half the disc.
    ENTITY* arc = kodb::modelerCreateEllipseEntry({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 1.0, 0.0, pi, 1);
    // The whole disc has an area of 4 * pi, so the half has 2 * pi. The check allows 1e-4, far
    // more than those on lengths and parameters.
    EXPECT_NEAR(kodb::curveArea(arc, true, false), 2 * pi, 1e-4);
    double param = 0.0;
    // On radius 2 a length of pi covers an angle of pi / 2, so length and parameter differ here
    // and cannot be mixed up unnoticed.
    ASSERT_TRUE(kodb::curveParamAtLength(arc, true, 0.0, pi, param)); // a quarter of the way round the circle
    EXPECT_NEAR(param, pi / 2, 1e-9);
    // A negative length walks backwards: from the end at pi, a length of pi takes off pi / 2 of
    // angle and reaches the same middle point as the forward walk.
    ASSERT_TRUE(kodb::curveParamAtLength(arc, true, pi, -pi, param));
    EXPECT_NEAR(param, pi / 2, 1e-9);
    KoGePoint3d low;
    KoGePoint3d high;
    // Only the upper half is present, so y runs from 0 to 2 while x spans -2 to 2. A lower bound
    // of -2 in y would mean that the full circle had been measured.
    kodb::getCurveBounds(arc, true, 0.0, pi, low, high);
    EXPECT_NEAR(low.x, -2.0, 1e-6);
    EXPECT_NEAR(high.y, 2.0, 1e-6);
    EXPECT_NEAR(low.y, 0.0, 1e-6);
    (void)kodb::modelerDeleteEntity(arc);
}

} // namespace

namespace {

// A spline fitted through points keeps them, with its tolerance and tangents, through edits, refits, copies and
// the stored form; purging drops them and keeps the curve.
TEST_F(SolidModelerTest, FittedSplinesKeepTheirFitData)
{
    KoGePoint3dArray points;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(3, 1, 0)})
        points.append(p);
    // A zero vector stands for a tangent that is not given: the start is left free here and the
    // end is fixed along +X. Both are read back below in that form.
    ENTITY* spline = kodb::modelerSplineFromFitPoints(points, 4, 0.0, KoGeVector3d(), KoGeVector3d(1, 0, 0));
    ASSERT_NE(spline, nullptr);
    EXPECT_TRUE(kodb::curveHasFitData(spline, true));
    EXPECT_EQ(kodb::curveNumFitPoints(spline, true), 4);
    // Interpolated: the curve passes through every fit point.
    for (int i = 0; i < 4; ++i) {
        // Searching for the closest point avoids having to know the parameter at which the curve
        // passes each fit point; a distance near zero is enough. The index in the message tells
        // which point was missed.
        KoGePoint3d closest;
        double param = 0.0;
        kodb::modelerClosestPointOnCurve(spline, points[i], closest, param, 0);
        EXPECT_LT(closest.distanceTo(points[i]), 1e-9) << i;
    }
    KoGeVector3d start;
    KoGeVector3d end;
    ASSERT_TRUE(kodb::curveGetFitTangents(spline, true, start, end));
    EXPECT_TRUE(start.isZeroLength());
    EXPECT_TRUE(end.isEqualTo(KoGeVector3d(1, 0, 0)));
    // Only the start is replaced. The zero vector for the end leaves the earlier +X in place, so
    // one tangent can be changed without repeating the other.
    ASSERT_EQ(kodb::curveSetFitTangents(spline, true, KoGeVector3d(0, 1, 0), KoGeVector3d()), Tarn::eOk);
    ASSERT_TRUE(kodb::curveGetFitTangents(spline, true, start, end));
    EXPECT_TRUE(start.isEqualTo(KoGeVector3d(0, 1, 0)));
    EXPECT_TRUE(end.isEqualTo(KoGeVector3d(1, 0, 0))); // a tangent of no length is not taken
    // The tolerance is set before the refit and read after it, which shows that refitting uses the
    // stored fit data without dropping it.
    ASSERT_EQ(kodb::curveSetFitTolerance(spline, true, 0.01), Tarn::eOk);
    EXPECT_EQ(kodb::modelerRefitCurve(spline), 1);
    double tolerance = 0.0;
    ASSERT_TRUE(kodb::curveGetFitTolerance(spline, true, tolerance));
    EXPECT_EQ(tolerance, 0.01);

    // The round trip goes through a filer in memory, so the stored form is tested without a file
    // on disk.
    auto filer = std::make_unique<KoDbMemoryZsfFiler>();
    ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(filer.get(), spline, nullptr), Tarn::eOk);
    // Writing leaves the filer's position behind the data, so it has to go back to the start
    // before the entity can be read.
    ASSERT_EQ(filer->seek(0, 0), Tarn::eOk);
    ENTITY* back = nullptr;
    ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(filer.get(), back), Tarn::eOk);
    KoGePoint3dArray backPoints;
    bool given = false;
    // The restored curve must carry the edited state: the start tangent set later and the
    // tolerance of 0.01, not the values the spline was first made with.
    ASSERT_EQ(kodb::curveGetFitData(back, true, backPoints, tolerance, given, start, end), Tarn::eOk);
    ASSERT_EQ(backPoints.length(), 4);
    EXPECT_TRUE(backPoints[3].isEqualTo(KoGePoint3d(3, 1, 0)));
    EXPECT_EQ(tolerance, 0.01);
    EXPECT_TRUE(given);
    EXPECT_TRUE(start.isEqualTo(KoGeVector3d(0, 1, 0)));

    // The copy is taken from the restored curve, so the fit data has by now passed through edits,
    // storage and copying.
    ENTITY* copy = kodb::copyCurve(back, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(kodb::curveNumFitPoints(copy, true), 4);
    // Purging works on the copy alone and removes only the fit data; the entity is still a spline
    // afterwards.
    EXPECT_TRUE(kodb::curvePurgeFitData(copy, true));
    EXPECT_FALSE(kodb::curveHasFitData(copy, true));
    EXPECT_TRUE(kodb::curveIsSpline(copy, true));
    for (ENTITY* curve : {spline, back, copy})
        (void)kodb::modelerDeleteEntity(curve);
}

} // namespace

namespace {

TEST_F(SolidModelerTest, GripsOfBodiesAndKinksOfSplines)
{
    kodb::test::OwnedBody box;
    // The box is centred on the origin, so its corners lie at plus and minus 1 on each axis. That
    // is why the absolute x of every grip has to be 1.
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box.out()), Tarn::eOk);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    ASSERT_EQ(kodb::modelerGetGripPoints(box.entity(), grips, modes), Tarn::eOk);
    // One grip for each corner, with the modes in a second array that runs parallel to the points.
    // Both lengths are asserted first because the checks below index into them.
    ASSERT_EQ(grips.length(), 8);
    ASSERT_EQ(modes.length(), 8);
    EXPECT_EQ(modes[0], KoDb::kOsModeEnd);
    for (int i = 0; i < grips.length(); ++i)
        EXPECT_NEAR(std::abs(grips[i].x), 1.0, 1e-12);

    // A degree-1 spline through three points has a kink at its middle knot.
    KoGePoint3dArray points;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0), KoGePoint3d(2, 0, 0)})
        points.append(p);
    KoGeDoubleArray knots;
    // Three points of degree 1 need 3 + 1 + 1 = 5 knots. The inner knot 0.5 belongs to the middle
    // point (1, 1, 0), where the direction turns from (1, 1) to (1, -1).
    for (const double knot : {0.0, 0.0, 0.5, 1.0, 1.0})
        knots.append(knot);
    ENTITY* polyline = kodb::modelerCreateSplineFromControlPts(1, 0, 0, 0, points, knots, KoGeDoubleArray(), 0, 0);
    ASSERT_NE(polyline, nullptr);
    std::int32_t several = 0;
    Darray pieces;
    // The flag says whether the curve fell into more than one piece. The pieces are curves of
    // their own, so they are deleted here and the polyline separately at the end.
    ASSERT_EQ(kodb::modelerSplitCurveAtKinks(polyline, 0, several, pieces), Tarn::eOk);
    EXPECT_EQ(several, 1);
    ASSERT_EQ(pieces.length(), 2);
    KoGePoint3d start;
    KoGePoint3d end;
    // The second piece has to begin exactly at the kink, which also shows that the pieces come in
    // the curve's own order.
    kodb::modelerGetCurveEndPoints(static_cast<ENTITY*>(pieces[1]), start, end);
    expectPoint(start, KoGePoint3d(1, 1, 0));
    for (int i = 0; i < pieces.length(); ++i)
        (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(pieces[i]));
    ENTITY* smooth = cubic();
    Darray whole;
    // A curve without kinks still gives one piece, a new entity beside the original, so both are
    // deleted. The flag held 1 from the polyline and must be written back to 0.
    ASSERT_EQ(kodb::modelerSplitCurveAtKinks(smooth, 0, several, whole), Tarn::eOk);
    EXPECT_EQ(several, 0);
    EXPECT_EQ(whole.length(), 1);
    (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(whole[0]));
    (void)kodb::modelerDeleteEntity(smooth);
    (void)kodb::modelerDeleteEntity(polyline);
}

} // namespace

namespace {

// The library's intersections of curves in modeler mode: two circles, a circle and a segment, a line and an arc.
TEST_F(SolidModelerTest, ModelerCurvesMeet)
{
    ENTITY* left = kodb::modelerCreateEllipseEntry({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, 2 * pi, 1);
    ENTITY* right = kodb::modelerCreateEllipseEntry({1, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, 2 * pi, 1);
    CurveIntxnPtList both;
    // Unit circles about x = 0 and x = 1 meet halfway, at x = 0.5, where y squared is 1 - 0.25 =
    // 0.75. The order of the two points is left open by comparing the absolute y.
    ASSERT_EQ(kodb::intersectCurves(left, right, true, both, nullptr), 2);
    for (std::int32_t i = 0; i < both.count(); ++i) {
        EXPECT_NEAR(both[i].x, 0.5, 1e-7);
        EXPECT_NEAR(std::abs(both[i].y), std::sqrt(0.75), 1e-7);
    }
    CurveIntxnPtList self;
    // A circle coincides with itself along its whole length, so there are no separate meeting
    // points and the count is 0.
    EXPECT_EQ(kodb::intersectCurves(left, left, true, self, nullptr), 0);

    CurveIntxnPtList crossing;
    // The segment stops at the circle's centre, so it passes only the crossing at (-1, 0, 0); the
    // one at (1, 0, 0) lies beyond its end and must not be counted.
    ASSERT_EQ(
        kodb::intersectCurveWithSegment(true, left, KoGePoint3d(-2, 0, 0), KoGePoint3d(0, 0, 0), crossing, nullptr), 1);
    EXPECT_NEAR(crossing[0].x, -1.0, 1e-7);
    EXPECT_NEAR(crossing[0].param2, 0.5, 1e-7); // halfway along the segment

    // At y = 0.5 the unit circle has x of about plus and minus 0.866, well within the line. Those
    // points lie at the angles pi/6 and 5 * pi/6, inside 0 to pi and outside pi to 2 * pi.
    ENTITY* line = kodb::modelerMakeLineEdge({-3, 0.5, 0}, {3, 0.5, 0}, 1);
    CurveIntxnPtList arcs;
    // The upper half of the unit circle about the origin meets y = 0.5 twice; the lower half not at all.
    EXPECT_EQ(kodb::intersectCurveArc(line, true, KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0),
                                      1.0, 0.0, pi, arcs),
              2);
    CurveIntxnPtList none;
    EXPECT_EQ(kodb::intersectCurveArc(line, true, KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(1, 0, 0),
                                      1.0, pi, 2 * pi, none),
              0);
    for (ENTITY* curve : {left, right, line})
        (void)kodb::modelerDeleteEntity(curve);
}

} // namespace

namespace {

TEST_F(SolidModelerTest, EndTangentsExplodedPiecesAndRestoredBodies)
{
    // Four points on the unit circle from angle 0: the tangent at the first is +Y.
    const KoGePoint3d onCircle[4] = {{1, 0, 0},
                                     {std::cos(0.5), std::sin(0.5), 0},
                                     {std::cos(1.0), std::sin(1.0), 0},
                                     {std::cos(1.5), std::sin(1.5), 0}};
    KoGeVector3d tangent;
    ASSERT_EQ(kodb::modelerCalculateEndTangent(onCircle, tangent, true), Tarn::eOk);
    EXPECT_NEAR(tangent.length(), 1.0, 1e-12);
    // The direction is worked out from four sample points and not from the circle itself, so it
    // gets a wider tolerance than the length of 1 does.
    EXPECT_NEAR(tangent.y, 1.0, 1e-3);
    // Four equal points define no direction, so the call must fail instead of returning a vector
    // that could not be brought to length 1.
    const KoGePoint3d same[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    EXPECT_EQ(kodb::modelerCalculateEndTangent(same, tangent, true), Tarn::eGeneralModelingFailure);

    kodb::test::OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box.out()), Tarn::eOk);
    Darray faces;
    // Exploding gives each face as a body of its own and leaves the box whole, which is used again
    // at the end. Each piece is measured before it is deleted.
    ASSERT_EQ(kodb::modelerExplodeBody(box.entity(), faces), Tarn::eOk);
    ASSERT_EQ(faces.length(), 6);
    double total = 0.0;
    for (int i = 0; i < faces.length(); ++i) {
        total += kodb::test::area(static_cast<BODY*>(faces[i]));
        (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(faces[i]));
    }
    // The faces come in pairs of 1 * 2, 1 * 3 and 2 * 3, together 22.
    EXPECT_NEAR(total, 2 * (2 + 3 + 6), 1e-9);
    // A free curve has nothing to fall apart into, so exploding it gives one copy of the same
    // kind. Copy and original are deleted separately.
    ENTITY* arc = kodb::modelerCreateEllipseEntry({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, pi, 1);
    Darray copies;
    ASSERT_EQ(kodb::modelerExplodeBody(arc, copies), Tarn::eOk);
    ASSERT_EQ(copies.length(), 1);
    EXPECT_EQ(kodb::modelerIsArcCurve(static_cast<ENTITY*>(copies[0])), 1);
    (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(copies[0]));
    (void)kodb::modelerDeleteEntity(arc);
    EXPECT_EQ(kodb::modelerUpgradeOldBody(box.entity()), Tarn::eOk);
}

} // namespace

namespace {

// A figure eight made as a closed degree-1 spline crosses itself once: two entries for the crossing between the
// entries of the start and the end.
TEST_F(SolidModelerTest, AModelerCurveFindsWhereItCrossesItself)
{
    KoGePoint3dArray points;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 2, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0), KoGePoint3d(0, 0, 0)})
        points.append(p);
    KoGeDoubleArray knots;
    // Five points of degree 1 need seven knots, and each of the four legs takes a quarter of the
    // range. The first leg and the third, which covers 0.5 to 0.75, are the two diagonals.
    for (const double knot : {0.0, 0.0, 0.25, 0.5, 0.75, 1.0, 1.0})
        knots.append(knot);
    ENTITY* eight = kodb::modelerCreateSplineFromControlPts(1, 0, 1, 0, points, knots, KoGeDoubleArray(), 0, 0);
    ASSERT_NE(eight, nullptr);
    CurveIntxnPtList list;
    // Each passage through a point gets its own entry, sorted by parameter: start, first passage,
    // second passage, end.
    ASSERT_EQ(kodb::modelerIntersectCurveWithSelf(eight, list, true), 4);
    EXPECT_EQ(list[0].param1, 0.0);
    EXPECT_NEAR(list[1].x, 1.0, 1e-7);
    EXPECT_NEAR(list[1].y, 1.0, 1e-7);
    // The diagonals cross at (1, 1), the middle of both legs: 0 + 0.125 on the first and 0.5 +
    // 0.125 = 0.625 on the third.
    EXPECT_NEAR(list[1].param1, 0.125, 1e-7);
    EXPECT_NEAR(list[2].param1, 0.625, 1e-7);
    EXPECT_EQ(list[3].param1, 1.0);

    ENTITY* arc = kodb::modelerCreateEllipseEntry({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1.0, 0.0, pi, 1);
    CurveIntxnPtList none;
    // An open arc that does not cross itself gives an empty result; its two ends are not listed as
    // they are for the closed curve.
    EXPECT_EQ(kodb::modelerIntersectCurveWithSelf(arc, none, true), 0);
    (void)kodb::modelerDeleteEntity(arc);
    (void)kodb::modelerDeleteEntity(eight);
}

} // namespace

namespace {

// Two lines that meet square at the origin, rounded with a radius of 1: the arc touches each a unit from the
// corner, about the centre (1, 1).
TEST_F(SolidModelerTest, AFilletTouchesBothCurves)
{
    ENTITY* along = kodb::modelerMakeLineEdge({0, 0, 0}, {4, 0, 0}, 1);
    ENTITY* up = kodb::modelerMakeLineEdge({0, 0, 0}, {0, 4, 0}, 1);
    ENTITY* fillet = nullptr;
    double first = 0.0;
    double second = 0.0;
    ASSERT_EQ(kodb::modelerFilletCurves(along, 0.5, up, 0.5, KoGeVector3d(0, 0, 1), 1.0, fillet, first, second), 1);
    ASSERT_NE(fillet, nullptr);
    EXPECT_NEAR(first, 1.0, 1e-9);
    EXPECT_NEAR(second, 1.0, 1e-9);
    KoGePoint3d start;
    KoGePoint3d end;
    kodb::modelerGetCurveEndPoints(fillet, start, end);
    expectPoint(start, KoGePoint3d(1, 0, 0));
    expectPoint(end, KoGePoint3d(0, 1, 0));
    // The length tells the wanted quarter circle, pi / 2, from the remaining three quarters
    // between the same two points, which would be 3 * pi / 2.
    EXPECT_NEAR(lengthOf(fillet), pi / 2, 1e-9);
    // No circle of the radius touches these two within their ranges.
    ENTITY* far = kodb::modelerMakeLineEdge({10, 5, 0}, {12, 5, 0}, 1);
    // The lines are parallel and 5 apart, while a circle of radius 1 can only touch parallel lines
    // that are 2 apart. The result is 0 and no entity is made.
    ENTITY* none = nullptr;
    EXPECT_EQ(kodb::modelerFilletCurves(along, 0.5, far, 0.5, KoGeVector3d(0, 0, 1), 1.0, none, first, second), 0);
    EXPECT_EQ(none, nullptr);
    for (ENTITY* curve : {along, up, fillet, far})
        (void)kodb::modelerDeleteEntity(curve);
}

} // namespace

namespace {

// The poles of a sphere are edges that are points: they have no entity to become, no grip of their own, and say
// where they lie. The seam, a box's edges and faces convert and have grips; a whole body has none.
TEST_F(SolidModelerTest, PointEdgesHaveNoEntityToBecome)
{
    kodb::test::OwnedBody sphere;
    ASSERT_EQ(kodb::modelerMakeSphere(2, sphere.out()), Tarn::eOk);
    Darray edges;
    ASSERT_EQ(kodb::getAllEdges(sphere.get(), edges, 0), Tarn::eOk);
    std::vector<double> poles;
    std::int32_t curves = 0;
    // The loop sorts the sphere's edges into poles and curves without relying on their order. The
    // edges belong to the sphere, so none is deleted here.
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        auto* edge = static_cast<ENTITY*>(edges[i]);
        // The point starts at a value that lies on no part of the sphere. A pole must overwrite it
        // and an ordinary edge must leave it as it is, which the two branches check.
        KoGePoint3d point(9, 9, 9);
        if (kodb::modelerIsVertexEdge(edge, point)) {
            EXPECT_NE(kodb::modelerIsUnconvertible(edge), 0);
            EXPECT_NEAR(std::hypot(point.x, point.y), 0.0, 1e-9);
            poles.push_back(point.z);
            EXPECT_FALSE(kodb::modelerHasGripPoint(edge));
        } else {
            EXPECT_TRUE(kodb::modelerHasGripPoint(edge));
            EXPECT_EQ(kodb::modelerIsUnconvertible(edge), 0);
            EXPECT_EQ(point, KoGePoint3d(9, 9, 9));
            ++curves;
        }
    }
    // Sorting puts the pole at z = -2 first whatever the order of the edges, and the count is
    // asserted before the two are indexed.
    std::sort(poles.begin(), poles.end());
    ASSERT_EQ(poles.size(), 2u);
    EXPECT_NEAR(poles[0], -2.0, 1e-9);
    EXPECT_NEAR(poles[1], 2.0, 1e-9);
    EXPECT_EQ(curves, 1);

    kodb::test::OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box.out()), Tarn::eOk);
    Darray boxEdges;
    Darray faces;
    ASSERT_EQ(kodb::getAllEdges(box.get(), boxEdges, 0), Tarn::eOk);
    ASSERT_EQ(kodb::getAllFaces(box.get(), faces, 0), Tarn::eOk);
    KoGePoint3d point;
    for (std::int32_t i = 0; i < boxEdges.length(); ++i) {
        EXPECT_FALSE(kodb::modelerIsVertexEdge(static_cast<ENTITY*>(boxEdges[i]), point));
        EXPECT_EQ(kodb::modelerIsUnconvertible(static_cast<ENTITY*>(boxEdges[i])), 0);
    }
    for (std::int32_t i = 0; i < faces.length(); ++i) {
        EXPECT_TRUE(kodb::modelerHasGripPoint(static_cast<ENTITY*>(faces[i])));
        EXPECT_FALSE(kodb::modelerIsVertexEdge(static_cast<ENTITY*>(faces[i]), point));
        EXPECT_EQ(kodb::modelerIsUnconvertible(static_cast<ENTITY*>(faces[i])), 0);
    }
    // The two questions differ for a whole body: it can be converted, yet it has no grip point. A
    // null entity also simply has none.
    EXPECT_EQ(kodb::modelerIsUnconvertible(box.entity()), 0);
    EXPECT_FALSE(kodb::modelerHasGripPoint(box.entity()));
    EXPECT_FALSE(kodb::modelerHasGripPoint(nullptr));
}

// A curve becomes a wire of one edge of its own, which explodes back into the curve; the curve stays the
// caller's. What is not a curve gives no wire.
TEST_F(SolidModelerTest, ACurveBecomesAWireOfOneEdge)
{
    ENTITY* arc = kodb::modelerCreateEllipseEntry({0, 0, 0}, {0, 0, 1}, {2, 0, 0}, 1.0, 0.0, pi, 1);
    ASSERT_NE(arc, nullptr);
    ENTITY* made = nullptr;
    ASSERT_EQ(kodb::modelerWireFromCurve(arc, made, 0), Tarn::eOk);
    ASSERT_NE(made, nullptr);
    // From here the wire belongs to this holder, which also covers an early return from the
    // assertions below. The arc is deleted right after, so what follows shows that the wire has
    // geometry of its own.
    kodb::test::OwnedBody wire(reinterpret_cast<BODY*>(made));
    (void)kodb::modelerDeleteEntity(arc);
    EXPECT_EQ(kodb::isRegion(made), 0);
    Darray pieces;
    ASSERT_EQ(kodb::modelerExplodeBody(made, pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 1);
    auto* piece = static_cast<ENTITY*>(pieces[0]);
    EXPECT_EQ(kodb::modelerIsArcCurve(piece), 1);
    // A half circle of radius 2 is 2 * pi long, so the curve came through the wire without a
    // change in shape or range.
    EXPECT_NEAR(lengthOf(piece), 2 * pi, 1e-9);
    (void)kodb::modelerDeleteEntity(piece);

    kodb::test::OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, box.out()), Tarn::eOk);
    // Starting from the box's own entity shows that a refused call sets its output to null. The
    // box still owns the body, so nothing is lost.
    ENTITY* none = box.entity();
    EXPECT_EQ(kodb::modelerWireFromCurve(box.entity(), none, 0), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(none, nullptr);
}

} // namespace

namespace {

// A face of a box becomes a region of its own and an edge a wire, each the caller's; an edge also gives its curve.
// Whole bodies and free curves are not sub-entities.
TEST_F(SolidModelerTest, SubEntitiesBecomeBodiesAndCurvesOfTheirOwn)
{
    kodb::test::OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box.out()), Tarn::eOk);
    Darray faces;
    Darray edges;
    ASSERT_EQ(kodb::getAllFaces(box.get(), faces, 0), Tarn::eOk);
    ASSERT_EQ(kodb::getAllEdges(box.get(), edges, 0), Tarn::eOk);
    double faceAreas = 0.0;
    for (std::int32_t i = 0; i < faces.length(); ++i) {
        // The holder lives for one pass of the loop, so each region is freed before the next is
        // made and the box's own faces stay untouched.
        kodb::test::OwnedBody face;
        ASSERT_EQ(kodb::modelerBodyFromSubentity(static_cast<ENTITY*>(faces[i]), face.out()), Tarn::eOk);
        EXPECT_EQ(kodb::isRegion(face.entity()), 1);
        faceAreas += kodb::test::area(face.get());
    }
    EXPECT_NEAR(faceAreas, 2 * (2 + 3 + 6), 1e-9);
    double edgeLengths = 0.0;
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        kodb::test::OwnedBody wire;
        ASSERT_EQ(kodb::modelerBodyFromSubentity(reinterpret_cast<ENTITY*>(edge), wire.out()), Tarn::eOk);
        EXPECT_EQ(kodb::test::counts(wire.get()).edges, 1);
        // The curve is a free entity that no body holds, so it has to be deleted here, unlike the
        // edge, which stays part of the box.
        ENTITY* curve = kodb::modelerCurveOfEdge(edge);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(kodb::modelerIsLineCurve(curve), 1);
        edgeLengths += lengthOf(curve);
        // The cast hands in something that is not an edge on purpose: the function looks at what
        // the entity really is and gives null. A face gets the same answer below.
        EXPECT_EQ(kodb::modelerCurveOfEdge(reinterpret_cast<EDGE*>(curve)), nullptr);
        (void)kodb::modelerDeleteEntity(curve);
    }
    // A box has four edges along each axis, so the lengths add up to 4 * 6 = 24.
    EXPECT_NEAR(edgeLengths, 4 * (1 + 2 + 3), 1e-9);
    EXPECT_EQ(kodb::modelerCurveOfEdge(static_cast<EDGE*>(faces[0])), nullptr);
    BODY* none = box.get();
    EXPECT_EQ(kodb::modelerBodyFromSubentity(box.entity(), none), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(none, nullptr);
}

} // namespace

namespace {

using kodb::test::SolidModelerTest;

// A cubic through four control points with clamped ends.
ENTITY* cubic(std::initializer_list<KoGePoint3d> points)
{
    KoGePoint3dArray poles;
    for (const KoGePoint3d& p : points)
        poles.append(p);
    KoGeDoubleArray knots;
    // These eight knots fit exactly four points of degree 3, so the list passed in must hold four
    // points.
    for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(k);
    return kodb::modelerCreateSplineFromControlPts(3, 0, 0, 0, poles, knots, KoGeDoubleArray(), 1e-10, 1e-10);
}

// Splines of the modeler join where their ends meet, whichever way the second runs, and close and open again.
TEST_F(SolidModelerTest, ModelerSplinesJoinCloseAndOpen)
{
    ENTITY* first = cubic({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
    ENTITY* onward = cubic({{3, 0, 0}, {4, -1, 0}, {5, -1, 0}, {6, 0, 0}});
    // The same control points as the curve above in reverse order, so it covers the same path but
    // runs towards the shared point (3, 0, 0). Joining has to turn it round.
    ENTITY* backward = cubic({{6, 0, 0}, {5, -1, 0}, {4, -1, 0}, {3, 0, 0}});
    ENTITY* apart = cubic({{9, 9, 0}, {10, 9, 0}, {11, 9, 0}, {12, 9, 0}});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(onward, nullptr);
    ASSERT_NE(backward, nullptr);
    ASSERT_NE(apart, nullptr);
    // Measured once for both rounds, since the reversed curve is as long as the one it mirrors.
    const double whole = lengthOf(first) + lengthOf(onward);
    for (ENTITY* second : {onward, backward}) {
        // The join returns a new curve and leaves its inputs intact, which lets the first spline
        // be used in both rounds and again afterwards. Either way the result runs from the first
        // spline's start to x = 6.
        ENTITY* joined = kodb::modelerJoinCurves(first, second);
        ASSERT_NE(joined, nullptr);
        KoGePoint3d start;
        KoGePoint3d end;
        kodb::modelerGetCurveEndPoints(joined, start, end);
        expectPoint(start, KoGePoint3d(0, 0, 0));
        expectPoint(end, KoGePoint3d(6, 0, 0));
        EXPECT_NEAR(lengthOf(joined), whole, 1e-6);
        (void)kodb::modelerDeleteEntity(joined);
    }
    // The other spline starts at (9, 9, 0), away from both ends of the first, so there is no
    // common point to join at.
    EXPECT_EQ(kodb::modelerJoinCurves(first, apart), nullptr);

    // An open curve cannot be made periodic; one that closes on itself can, and opens again.
    EXPECT_EQ(kodb::modelerMakeCurvePeriodic(first), Tarn::eGeneralModelingFailure);
    // The refused call must leave the curve as it was, still open.
    EXPECT_EQ(kodb::modelerIsPeriodicCurve(first), 0);
    // The first and last control points coincide, which is what lets the curve close. The
    // directions there differ, (2, 2) leaving and (2, -2) arriving, so meeting ends are enough.
    ENTITY* loop = cubic({{0, 0, 0}, {2, 2, 0}, {-2, 2, 0}, {0, 0, 0}});
    ASSERT_NE(loop, nullptr);
    ASSERT_EQ(kodb::modelerMakeCurvePeriodic(loop), Tarn::eOk);
    EXPECT_NE(kodb::modelerIsPeriodicCurve(loop), 0);
    ASSERT_EQ(kodb::modelerMakeCurveOpen(loop), Tarn::eOk);
    EXPECT_EQ(kodb::modelerIsPeriodicCurve(loop), 0);
    for (ENTITY* curve : {first, onward, backward, apart, loop})
        (void)kodb::modelerDeleteEntity(curve);
}

} // namespace

/*
 * Exercises the spline entity through its public calls and its implementation object, from
 * construction and editing to grips, undo and stored records. A spline here either keeps fit
 * points with a tolerance or is given by control points, knots and weights, and its flags word
 * tells which fit form holds and whether the curve is planar, closed or periodic. Many tests
 * change one side and check that the other follows, or that a refused call leaves the spline as it
 * was. Each test builds its own splines. Those that need a host create it first, so that it is
 * destroyed after the entities and filers that work under it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/splines/messages.h"
#include "entities/splines/nurbs_data.h"
#include "entities/splines/spline_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Order and repeated points are kept. The tests rely on both: a last point equal to the first
// makes a closed loop, and two equal points make fit data that must be refused.
KoGePoint3dArray pointsOf(std::initializer_list<KoGePoint3d> points)
{
    KoGePoint3dArray made;
    for (const KoGePoint3d& p : points)
        made.append(p);
    return made;
}

// An empty list gives an empty array, which stands for a spline without weights in the table of
// control-point cases.
KoGeDoubleArray valuesOf(std::initializer_list<double> values)
{
    KoGeDoubleArray made;
    for (const double v : values)
        made.append(v);
    return made;
}

// Reads the flags word from the implementation object by an unchecked downcast. The tests mask the
// result, since other bits may be set beside the ones in question.
std::uint32_t flagsOf(const KoDbSpline& spline)
{
    return static_cast<const KoDbImpSpline*>(spline.imp())->splineType();
}

// Five distinct points in the plane z = 0, starting at the origin. Tests elsewhere depend on the
// count, on the plane and on that start, so a change here reaches the grip, undo, record and
// offset tests.
KoGePoint3dArray fivePoints()
{
    return pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 3, 0}, {6, 0, 0}});
}

} // namespace

// Asking isNull builds nothing, which is why it can still answer true here. The getEndPoint call
// is the first to need a curve, and it leaves a default one with two fit points that ends at
// (1,0,0).
TEST(Spline, ANullSplineGetsTheDefaultFitCurveOnFirstReach)
{
    KoDbSpline spline;
    EXPECT_TRUE(spline.isNull());
    KoGePoint3d end;
    ASSERT_EQ(spline.getEndPoint(end), Tarn::eOk);
    EXPECT_FALSE(spline.isNull());
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(1, 0, 0)));
    // Masking both fit bits and comparing with one proves two things at once: the curve passes
    // through its points, and the bit for a fit within a tolerance is clear.
    EXPECT_EQ(flagsOf(spline) & (KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear), KoDbImpSpline::kFitThrough);
    EXPECT_EQ(spline.numFitPoints(), 2);
}

// The knots must number the control points plus the degree plus one: 4 + 3 + 1 = 8 for the clamped
// case, so seven are refused. An inner value may not occur five times at degree 3, though a run of
// five at the end is accepted. A weight of zero is refused while a negative one is not.
TEST(Spline, ControlPointDataFollowTheRulesOfKnotsAndWeights)
{
    const struct
    {
        const char* name;
        int points;
        std::initializer_list<double> knots;
        bool periodic;
        std::initializer_list<double> weights;
        bool built;
    } cases[] = {
        {"clamped", 4, {0, 0, 0, 0, 1, 1, 1, 1}, false, {}, true},
        {"a knot short", 4, {0, 0, 0, 0, 1, 1, 1}, false, {}, false},
        {"inner knot too often", 9, {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2}, false, {}, false},
        {"decreasing knot", 6, {0, 0, 0, 0, 2, 1, 3, 3, 3, 3}, false, {}, false},
        {"long end runs", 5, {0, 0, 0, 0, 1, 1, 1, 1, 1}, false, {}, true},
        {"zero weight", 4, {0, 0, 0, 0, 1, 1, 1, 1}, false, {1, 0, 1, 1}, false},
        {"negative weight", 4, {0, 0, 0, 0, 1, 1, 1, 1}, false, {1, -2, 1, 1}, true},
        {"periodic, open ends", 4, {0, 1, 2, 3}, true, {}, false},
    };
    for (const auto& c : cases) {
        KoGePoint3dArray control;
        // The points zigzag between y = 0 and y = 2 and never coincide, so a refusal comes from
        // the knots, the weights or the periodic flag and not from the points.
        for (int i = 0; i < c.points; ++i)
            control.append(KoGePoint3d(i, (i % 2) * 2.0, 0));
        const KoGeDoubleArray weights = valuesOf(c.weights);
        // The constructor returns no status; refused data show only in that the spline stays null.
        // The rational flag is set just when the case brings weights.
        KoDbSpline spline(3, !weights.isEmpty(), false, c.periodic, control, valuesOf(c.knots), weights);
        EXPECT_EQ(!spline.isNull(), c.built) << c.name;
    }
    // Knots that are all one value give the unit piece from the first point along +Z.
    KoDbSpline flat(3, false, false, false, pointsOf({{1, 2, 3}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}),
                    valuesOf({0, 0, 0, 0, 0, 0, 0, 0}), KoGeDoubleArray());
    // The second, third and fourth control points are given up here: the piece runs from (1,2,3)
    // to (1,2,4), one unit along Z.
    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(flat.getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(flat.getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(start.isEqualTo(KoGePoint3d(1, 2, 3)));
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(1, 2, 4)));
}

// The edits of a control-point spline in place: a weight makes a plain spline rational with the others at 1; a knot
// or a raised degree keeps the shape; indices outside the control points and a lowered degree are refused.
TEST(Spline, ControlPointEditsInPlaceKeepTheShapeOrAreRefused)
{
    // Five control points of degree 3 take nine knots, and the one inner knot at 0.5 makes two
    // spans. There are no weights yet, so the spline starts out plain.
    KoDbSpline spline(3, false, false, false, pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 3, 0}, {6, 0, 0}}),
                      valuesOf({0, 0, 0, 0, 0.5, 1, 1, 1, 1}), KoGeDoubleArray());
    ASSERT_FALSE(spline.isRational());
    KoGePoint3d point;
    // Valid indices run from 0 to 4, so -1 and 5 are the nearest ones outside. The setter and the
    // getter refuse them with the same status.
    EXPECT_EQ(spline.getControlPointAt(-1, point), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(spline.setControlPointAt(5, point), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(spline.setWeightAt(-1, 2.0), Tarn::eGeneralModelingFailure);
    // The answer -1 has two causes: index 0 exists but a plain spline has no weight to give, and
    // index 99 does not exist. A caller cannot tell them apart from the value.
    EXPECT_EQ(spline.weightAt(0), -1.0);
    EXPECT_EQ(spline.weightAt(99), -1.0);
    ASSERT_EQ(spline.setWeightAt(1, 2.0), Tarn::eOk);
    EXPECT_TRUE(spline.isRational());
    EXPECT_EQ(spline.weightAt(0), 1.0);
    EXPECT_EQ(spline.weightAt(1), 2.0);

    // Samples the curve at five fixed parameters. The same parameters are used before and after
    // the edits, so the comparison would also catch a curve of equal shape whose parameters had
    // shifted.
    const auto shape = [&spline] {
        std::vector<KoGePoint3d> points;
        for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            KoGePoint3d p;
            EXPECT_EQ(spline.getPointAtParam(t, p), Tarn::eOk);
            points.push_back(p);
        }
        return points;
    };
    // Taken after the weight was set, because a new weight does change the shape. Only the knot
    // and the raised degree are expected to keep it.
    const std::vector<KoGePoint3d> before = shape();
    // One inserted knot adds one control point, from five to six.
    ASSERT_EQ(spline.insertKnot(0.25), Tarn::eOk);
    EXPECT_EQ(spline.numControlPoints(), 6);
    // The argument is the degree wanted, not an amount to add. From degree 3, asking for 2 is
    // refused, 3 succeeds and changes nothing, and 4 raises it.
    EXPECT_EQ(spline.elevateDegree(2), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(spline.elevateDegree(3), Tarn::eOk);
    EXPECT_EQ(spline.degree(), 3);
    ASSERT_EQ(spline.elevateDegree(4), Tarn::eOk);
    EXPECT_EQ(spline.degree(), 4);
    const std::vector<KoGePoint3d> after = shape();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(before[i].isEqualTo(after[i])) << i;
}

TEST(Spline, FitDataEditsAndTheirRefusals)
{
    KoDbSpline spline(fivePoints());
    ASSERT_FALSE(spline.isNull());
    // Fit data need two points that differ. One point, or the same point twice, is refused, and
    // the count of five below shows that the old fit data survive the refusal.
    const KoGePoint3dArray one = pointsOf({{1, 1, 0}});
    const KoGePoint3dArray same = pointsOf({{1, 1, 0}, {1, 1, 0}});
    EXPECT_EQ(spline.setFitData(one, 3, 0.0, KoGeVector3d(), KoGeVector3d()), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(spline.setFitData(same, 3, 0.0, KoGeVector3d(), KoGeVector3d()), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(spline.numFitPoints(), 5);

    // A negative tolerance is refused. A positive one turns the exact fit into a near fit, and
    // zero turns it back, so the two fit bits change places with the tolerance.
    EXPECT_EQ(spline.setFitTol(-1.0), Tarn::eGeneralModelingFailure);
    ASSERT_EQ(spline.setFitTol(0.5), Tarn::eOk);
    EXPECT_EQ(flagsOf(spline) & (KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear), KoDbImpSpline::kFitNear);
    EXPECT_EQ(spline.fitTolerance(), 0.5);
    ASSERT_EQ(spline.setFitTol(0.0), Tarn::eOk);
    EXPECT_EQ(flagsOf(spline) & (KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear), KoDbImpSpline::kFitThrough);

    // An insertion index out of range is moved to the nearer end instead of being refused: -5
    // inserts in front and 1000 appends. The five points become seven, so the new ones stand at 0
    // and 6.
    ASSERT_EQ(spline.insertFitPointAt(-5, KoGePoint3d(-1, -1, 0)), Tarn::eOk);
    ASSERT_EQ(spline.insertFitPointAt(1000, KoGePoint3d(8, 1, 0)), Tarn::eOk);
    KoGePoint3d first;
    KoGePoint3d last;
    ASSERT_EQ(spline.getFitPointAt(0, first), Tarn::eOk);
    ASSERT_EQ(spline.getFitPointAt(6, last), Tarn::eOk);
    EXPECT_TRUE(first.isEqualTo(KoGePoint3d(-1, -1, 0)));
    EXPECT_TRUE(last.isEqualTo(KoGePoint3d(8, 1, 0)));
    // Removal does not adjust the index as insertion does. With seven points, 7 is one past the
    // last and is refused.
    EXPECT_EQ(spline.removeFitPointAt(7), Tarn::eInvalidInput);

    // Two points are the least a fit can have, so neither may be removed.
    KoDbSpline two(pointsOf({{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(two.removeFitPointAt(0), Tarn::eGeneralModelingFailure);

    // Fit data of a tolerance fit are dropped on update.
    ASSERT_EQ(spline.setFitTol(0.25), Tarn::eOk);
    ASSERT_EQ(spline.updateFitData(), Tarn::eOk);
    EXPECT_FALSE(spline.hasFitData());
    // Once the fit data are gone, reading a fit point does not apply, and a second removal of the
    // fit data fails because none are left to purge.
    EXPECT_EQ(spline.getFitPointAt(0, first), Tarn::eNotApplicable);
    EXPECT_EQ(spline.purgeFitData(), Tarn::eGeneralModelingFailure);
}

TEST(Spline, ReversingKeepsTheShapeAndReversesTheKnotIntervals)
{
    // The parameter runs from 0 to 3 with one inner knot at 1, which makes the intervals 1 and 2
    // long. Unequal intervals are needed here, since a reversal that forgot the knots would pass
    // with equal ones.
    KoDbSpline spline(3, false, false, false, pointsOf({{0, 0, 0}, {1, 3, 0}, {3, 3, 0}, {5, 1, 0}, {6, 4, 0}}),
                      valuesOf({0, 0, 0, 0, 1, 3, 3, 3, 3}), KoGeDoubleArray());
    ASSERT_FALSE(spline.isNull());
    KoGePoint3d before;
    ASSERT_EQ(spline.getPointAtParam(0.5, before), Tarn::eOk);
    ASSERT_EQ(spline.reverseCurve(), Tarn::eOk);
    kodb::SplineNurbs nurbs;
    ASSERT_EQ(kodb::readSplineNurbs(spline, nurbs), Tarn::eOk);
    ASSERT_EQ(nurbs.knots.length(), 9);
    // Reversal takes a parameter t to 3 - t. The inner knot moves from 1 to 2, and the point once
    // at 0.5 is found at 2.5.
    EXPECT_DOUBLE_EQ(nurbs.knots[4], 2.0);
    EXPECT_EQ(nurbs.pointTolerance, 1e-10);
    KoGePoint3d after;
    ASSERT_EQ(spline.getPointAtParam(2.5, after), Tarn::eOk);
    EXPECT_LT(after.distanceTo(before), 1e-9);
}

TEST(Spline, AreaNeedsAPlaneAndTheEndsSnapOnceWhenClosed)
{
    // These four points lie in no common plane, so there is no area to measure and the status says
    // so.
    KoDbSpline skew(pointsOf({{0, 0, 0}, {1, 2, 1}, {3, 1, -1}, {4, 3, 2}}));
    double area = 0.0;
    EXPECT_EQ(skew.getArea(area), Tarn::eNonPlanarEntity);

    // The first point repeated at the end closes the curve. The square through the corners has an
    // area of 4; the curve through them is not that square, so the test sets only a lower bound.
    KoDbSpline loop(pointsOf({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}));
    ASSERT_TRUE(loop.isClosed());
    ASSERT_EQ(loop.getArea(area), Tarn::eOk);
    EXPECT_GT(area, 3.0);
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(
        loop.getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    // Start and end coincide on a closed curve, so the end snap gives one point and not the same
    // point twice.
    EXPECT_EQ(snaps.length(), 1);
}

// Cut twice, a closed loop gives the piece between the cuts and the piece that runs on round the seam, whole.
TEST(Spline, SplittingALoopJoinsThePieceAcrossTheSeam)
{
    KoDbSpline loop(pointsOf({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}));
    ASSERT_TRUE(loop.isClosed());
    ASSERT_TRUE(loop.isPeriodic());
    double s = 0.0;
    double e = 0.0;
    ASSERT_EQ(loop.getStartParam(s), Tarn::eOk);
    ASSERT_EQ(loop.getEndParam(e), Tarn::eOk);
    KoGeDoubleArray params;
    // The cuts lie at a quarter and at three quarters of the parameter range, both away from the
    // seam, so that one piece has to cross it.
    params.append(s + (e - s) * 0.25);
    params.append(s + (e - s) * 0.75);
    KoGePoint3d first;
    KoGePoint3d second;
    ASSERT_EQ(loop.getPointAtParam(params[0], first), Tarn::eOk);
    ASSERT_EQ(loop.getPointAtParam(params[1], second), Tarn::eOk);
    KoDbVoidPtrArray pieces;
    ASSERT_EQ(loop.getSplitCurves(params, pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 2);
    // Pieces come in order of their start: the first runs from cut one to cut two, the second from
    // cut two past the seam back to cut one. Were the loop also cut at its seam, there would be
    // three pieces.
    const KoGePoint3d ends[2][2] = {{first, second}, {second, first}};
    double total = 0.0;
    for (int i = 0; i < 2; ++i) {
        auto* piece = static_cast<KoDbCurve*>(pieces[i]);
        KoGePoint3d start;
        KoGePoint3d end;
        ASSERT_EQ(piece->getStartPoint(start), Tarn::eOk);
        ASSERT_EQ(piece->getEndPoint(end), Tarn::eOk);
        EXPECT_TRUE(start.isEqualTo(ends[i][0])) << i;
        EXPECT_TRUE(end.isEqualTo(ends[i][1])) << i;
        double pieceEnd = 0.0;
        double length = 0.0;
        ASSERT_EQ(piece->getEndParam(pieceEnd), Tarn::eOk);
        ASSERT_EQ(piece->getDistAtParam(pieceEnd, length), Tarn::eOk);
        total += length;
        // The split curves belong to the caller, who deletes each one.
        delete piece;
    }
    double whole = 0.0;
    ASSERT_EQ(loop.getDistAtParam(e, whole), Tarn::eOk);
    // The two lengths must add up to the loop's. This catches a gap or an overlap at the seam that
    // the end points alone would not show, and the tolerance scales with the length.
    EXPECT_NEAR(total, whole, 1e-6 * whole);
}

TEST(Spline, GripsAreTheFitPointsAndTheFrameWhenShown)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbSpline* spline = new KoDbSpline(fivePoints());
    KoDbObjectId id;
    // The spline is created on the heap and given to the database. From here on the test closes it
    // and never deletes it.
    ASSERT_EQ(database.imp()->addKoDbObject(id, spline), Tarn::eOk);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(spline->getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_EQ(grips.length(), 5);
    for (int i = 0; i < modes.length(); ++i)
        EXPECT_EQ(modes[i], KoDb::kOsModeNode);

    ASSERT_EQ(database.setSplframe(true), Tarn::eOk);
    // The arrays are emptied so that the lengths checked below count the grips of the second call
    // alone.
    grips.setLogicalLength(0);
    modes.setLogicalLength(0);
    ids.setLogicalLength(0);
    ASSERT_EQ(spline->getGripPoints(grips, modes, ids), Tarn::eOk);
    const int controls = spline->numControlPoints();
    // The fit grips come first and the control grips after them, so control point n has grip index
    // 5 + n. The ids mark the two ends of the frame: 1 for its first control point and 2 for its
    // last.
    ASSERT_EQ(grips.length(), 5 + controls);
    EXPECT_EQ(modes[5], KoDb::kOsModeEnd);
    EXPECT_EQ(ids[5], 1);
    EXPECT_EQ(ids[5 + controls - 1], 2);

    // The end control points of a fit spline stay; moving another one keeps the spline passing through its fit
    // points.
    KoArray<std::int32_t> first;
    // Grip 5 is control point 0. The move answers eOk although the point stays where it was, so
    // the status alone does not tell a caller that anything moved.
    first.append(5);
    KoGePoint3d before;
    ASSERT_EQ(spline->getControlPointAt(0, before), Tarn::eOk);
    ASSERT_EQ(spline->moveGripPointsAt(first, KoGeVector3d(1, 1, 0)), Tarn::eOk);
    KoGePoint3d after;
    ASSERT_EQ(spline->getControlPointAt(0, after), Tarn::eOk);
    EXPECT_TRUE(after.isEqualTo(before));
    ASSERT_EQ(spline->close(), Tarn::eOk);
}

// Grip moves as the grips' own rules give them: a control grip of an exact fit moves its control point and the fit
// data are updated; a fit grip moved onto its neighbour drops the duplicate and refits through the rest; every
// grip stretched moves the whole spline, fit data included; a periodic spline's control grips are all nodes.
TEST(Spline, GripMovesFollowTheirGrips)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The frame has to be shown before the move, because the control grips get their indices,
    // behind the five fit grips, only while it is.
    ASSERT_EQ(database.setSplframe(true), Tarn::eOk);
    auto* framed = new KoDbSpline(fivePoints());
    KoDbObjectId id;
    ASSERT_EQ(database.imp()->addKoDbObject(id, framed), Tarn::eOk);
    KoGePoint3dArray fitBefore;
    int degree = 0;
    double tolerance = -1.0;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    ASSERT_EQ(framed->getFitData(fitBefore, degree, tolerance, tangents, start, end), Tarn::eOk);
    // The update keeps the fit points only of an exact fit, so a tolerance of zero is a
    // precondition of the comparisons that follow.
    ASSERT_EQ(tolerance, 0.0);
    KoGePoint3d control;
    ASSERT_EQ(framed->getControlPointAt(1, control), Tarn::eOk);
    KoArray<std::int32_t> sixth;
    // Grip 6 is control point 1, the first one that is not an end and so may move.
    sixth.append(6);
    ASSERT_EQ(framed->moveGripPointsAt(sixth, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    KoGePoint3d moved;
    ASSERT_EQ(framed->getControlPointAt(1, moved), Tarn::eOk);
    EXPECT_TRUE(moved.isEqualTo(control + KoGeVector3d(0, 1, 0)));
    // The update of an exact cubic fit leaves its fit points as they were: the spline keeps them and its fit form.
    KoGePoint3dArray fitAfter;
    ASSERT_EQ(framed->getFitData(fitAfter, degree, tolerance, tangents, start, end), Tarn::eOk);
    EXPECT_TRUE(fitAfter == fitBefore);
    EXPECT_TRUE(static_cast<KoDbImpSpline*>(framed->imp())->splineType() & KoDbImpSpline::kFitThrough);
    ASSERT_EQ(framed->close(), Tarn::eOk);

    // The middle point (2,2,0) moved by (2,-2,0) lands on (4,0,0), the last point. One of the two
    // is dropped, and the two points left are still enough for a fit.
    KoDbSpline three(pointsOf({{0, 0, 0}, {2, 2, 0}, {4, 0, 0}}));
    KoArray<std::int32_t> second;
    second.append(1);
    ASSERT_EQ(three.moveGripPointsAt(second, KoGeVector3d(2, -2, 0)), Tarn::eOk);
    KoGePoint3dArray left;
    ASSERT_EQ(three.getFitData(left, degree, tolerance, tangents, start, end), Tarn::eOk);
    ASSERT_EQ(left.length(), 2);
    EXPECT_TRUE(left[0].isEqualTo(KoGePoint3d(0, 0, 0)));
    EXPECT_TRUE(left[1].isEqualTo(KoGePoint3d(4, 0, 0)));

    KoDbSpline whole(fivePoints());
    // The list names all five fit points, so the call shifts the spline as a whole and each fit
    // point moves by the same vector.
    KoArray<std::int32_t> every;
    for (int i = 0; i < 5; ++i)
        every.append(i);
    ASSERT_EQ(whole.moveStretchPointsAt(every, KoGeVector3d(1, 1, 1)), Tarn::eOk);
    KoGePoint3dArray shifted;
    ASSERT_EQ(whole.getFitData(shifted, degree, tolerance, tangents, start, end), Tarn::eOk);
    const KoGePoint3dArray original = fivePoints();
    ASSERT_EQ(shifted.length(), original.length());
    for (int i = 0; i < shifted.length(); ++i)
        EXPECT_TRUE(shifted[i].isEqualTo(original[i] + KoGeVector3d(1, 1, 1))) << i;

    KoDbSpline loop(pointsOf({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}));
    // Without fit data the grips are the control points, even though no frame is shown. A periodic
    // curve has no end among them, hence the node mode and the id 0 throughout.
    ASSERT_EQ(loop.purgeFitData(), Tarn::eOk);
    ASSERT_TRUE(loop.isPeriodic());
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(loop.getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_GT(modes.length(), 0);
    for (int i = 0; i < modes.length(); ++i) {
        EXPECT_EQ(modes[i], KoDb::kOsModeNode) << i;
        EXPECT_EQ(ids[i], 0) << i;
    }
}

namespace {

// A host whose message query answers as a test sets it.
class QuietHost : public kodb::test::TestHost
{
public:
    bool reportsEnabled() override { return reports; }
    bool reports = true;
};

} // namespace

// A fit grip moved onto the only other fit point would leave one: the spline is unchanged and the move answers
// eOk, with the refusal printed only when the host lets messages through.
TEST(Spline, AFitGripMoveLeavingTooFewPointsIsRefused)
{
    for (const bool reports : {true, false}) {
        SCOPED_TRACE(reports);
        QuietHost host;
        host.reports = reports;
        KoDbSpline two(pointsOf({{0, 0, 0}, {4, 0, 0}}));
        KoGePoint3dArray before;
        int degree = 0;
        double tolerance = 0.0;
        bool tangents = false;
        KoGeVector3d start;
        KoGeVector3d end;
        ASSERT_EQ(two.getFitData(before, degree, tolerance, tangents, start, end), Tarn::eOk);
        ASSERT_EQ(before.length(), 2);
        KoGePoint3d controlBefore;
        ASSERT_EQ(two.getControlPointAt(0, controlBefore), Tarn::eOk);
        const int controls = two.numControlPoints();
        KoArray<std::int32_t> first;
        first.append(0);
        // Remembers how much output there was before the move. The search below starts at this
        // mark, so earlier text cannot count as the refusal.
        const std::size_t mark = host.output().size();
        // The first point (0,0,0) moved by 4 along X falls on the second, (4,0,0). Dropping the
        // duplicate would leave a single point, one fewer than a fit needs.
        ASSERT_EQ(two.moveGripPointsAt(first, KoGeVector3d(4, 0, 0)), Tarn::eOk);
        KoGePoint3dArray after;
        ASSERT_EQ(two.getFitData(after, degree, tolerance, tangents, start, end), Tarn::eOk);
        EXPECT_TRUE(after == before);
        EXPECT_EQ(two.numControlPoints(), controls);
        KoGePoint3d controlAfter;
        ASSERT_EQ(two.getControlPointAt(0, controlAfter), Tarn::eOk);
        EXPECT_TRUE(controlAfter.isEqualTo(controlBefore));
        // The text is looked up through its message id, so the test does not depend on the
        // wording.
        const bool printed =
            host.output().find(kodb::messageText(kodb::msg::splineTooFewFitPoints), mark) != std::u16string::npos;
        EXPECT_EQ(printed, reports);
    }
}

// A periodic spline made open keeps its shape and loses the periodic bit; an open one is left as it is; a spline made
// open whose curve has no fit data any more loses the fit bits too.
TEST(Spline, APeriodicSplineIsMadeOpen)
{
    KoDbSpline loop(pointsOf({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}}));
    // undoPeriodic is called on the implementation object. It shares its state with the entity, so
    // loop.isPeriodic and the flags word must both change after it.
    auto* imp = static_cast<KoDbImpSpline*>(loop.imp());
    ASSERT_TRUE(loop.isPeriodic());
    ASSERT_TRUE(imp->splineType() & KoDbImpSpline::kPeriodic);
    // Noted before the call, since the check on the fit bits further down says something only
    // about a spline that had fit data to begin with.
    const bool hadFit = loop.hasFitData();
    KoGePoint3d before;
    double start = 0.0;
    ASSERT_EQ(loop.getStartParam(start), Tarn::eOk);
    ASSERT_EQ(loop.getPointAtParam(start + 0.3, before), Tarn::eOk);
    ASSERT_EQ(imp->undoPeriodic(), Tarn::eOk);
    EXPECT_FALSE(loop.isPeriodic());
    EXPECT_FALSE(imp->splineType() & KoDbImpSpline::kPeriodic);
    KoGePoint3d closest;
    // The old point is looked for by position and not by its parameter, because the opened curve
    // need keep only its shape.
    ASSERT_EQ(loop.getClosestPointTo(before, closest), Tarn::eOk);
    EXPECT_NEAR(closest.distanceTo(before), 0.0, 1e-9);
    // The fit bits stand where fit data are left, and only there.
    ASSERT_TRUE(hadFit);
    EXPECT_EQ((imp->splineType() & (KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear)) != 0, loop.hasFitData());

    KoDbSpline open(fivePoints());
    auto* openImp = static_cast<KoDbImpSpline*>(open.imp());
    // The entire flags word is compared, not just the periodic bit: on an open spline the call
    // must not disturb anything.
    const std::uint32_t flags = openImp->splineType();
    ASSERT_EQ(openImp->undoPeriodic(), Tarn::eOk);
    EXPECT_EQ(openImp->splineType(), flags);
    EXPECT_TRUE(open.hasFitData());
}

// While the modeler holds the data in deferred form, a spline's record keeps only its flags word beside the
// common data, and an ellipse's nothing at all.
TEST(Spline, DeferredDataLeaveOnlyTheFlagsToTheRecord)
{
    kodb::test::TestHost host;
    KoDbSpline spline(fivePoints());
    auto* imp = static_cast<KoDbImpSpline*>(spline.imp());
    // A distinctive flags word, set by hand. The reader below starts with flags of its own, so
    // finding this value there proves that it came from the record.
    imp->setSplineType(0x2A);
    imp->setHoldsDeferredData(true);
    KoDbEllipse ellipse(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, KoGeVector3d(3, 0, 0), 0.5);
    static_cast<KoDbImpEllipse*>(ellipse.imp())->setHoldsDeferredData(true);

    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(spline.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(ellipse.zsfOutFields(&filer), Tarn::eOk);
    (void)filer.writeInt32(27);

    // The readers hold other geometry, which the deferred records leave alone.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbSpline read(pointsOf({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));
    auto* readImp = static_cast<KoDbImpSpline*>(read.imp());
    // The reading object is put into deferred form as well, to match the form in which the record
    // was written.
    readImp->setHoldsDeferredData(true);
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(readImp->splineType(), 0x2Au);
    // Three fit points are the reader's own; the writer had five. The ellipse likewise keeps its
    // center at (7,7,0) and does not take over (1,2,0).
    EXPECT_EQ(read.numFitPoints(), 3);
    KoDbEllipse readEllipse(KoGePoint3d(7, 7, 0), KoGeVector3d::kZAxis, KoGeVector3d(1, 0, 0), 0.5);
    static_cast<KoDbImpEllipse*>(readEllipse.imp())->setHoldsDeferredData(true);
    ASSERT_EQ(readEllipse.zsfInFields(&filer), Tarn::eOk);
    EXPECT_TRUE(readEllipse.center().isEqualTo({7, 7, 0}));
    std::int32_t next = 0;
    ASSERT_EQ(filer.readInt32(&next), Tarn::eOk);
    EXPECT_EQ(next, 27);
}

// A binary record of a fit spline holds its fit data alone, from which the reader builds the control points again;
// one of control points keeps an inner knot closer to its neighbour than the standard knot tolerance, which the
// reader lowers to a tenth of the smallest gap.
TEST(Spline, BinaryRecordsRoundTripTheFitAndTheControlForms)
{
    kodb::test::TestHost host;
    const KoDbSpline fit(fivePoints());
    // The inner knot stands at 1e-11, nearer to the four zeros than a tolerance of 1e-10 can
    // separate. A reader that merged the two values would lose it.
    const KoDbSpline control(3, false, false, false, pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 3, 0}, {6, 0, 0}}),
                             valuesOf({0, 0, 0, 0, 1e-11, 1, 1, 1, 1}), KoGeDoubleArray());
    ASSERT_FALSE(control.isNull());
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    // Written from the implementation object, so that the record begins with the form's number and
    // can be checked directly. Both splines go into one filer, and the second can be read only if
    // the first was consumed exactly.
    ASSERT_EQ(static_cast<const KoDbImpSpline*>(fit.imp())->zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(static_cast<const KoDbImpSpline*>(control.imp())->zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    std::int32_t scenario = 0;
    std::int32_t degree = 0;
    ASSERT_EQ(filer.readInt32(&scenario), Tarn::eOk);
    ASSERT_EQ(filer.readInt32(&degree), Tarn::eOk);
    // The record opens with 2 for the fit form, followed by the degree. After this look the filer
    // is set back to the start for the actual reading.
    EXPECT_EQ(scenario, 2);
    EXPECT_EQ(degree, 3);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);

    KoDbSpline readFit;
    KoDbSpline readControl;
    ASSERT_EQ(static_cast<KoDbImpSpline*>(readFit.imp())->zsfInFields(&filer), Tarn::eOk);
    ASSERT_EQ(static_cast<KoDbImpSpline*>(readControl.imp())->zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(readFit.numFitPoints(), 5);
    // The record carries no control points for this form, so equal counts and positions mean that
    // the refit from the five points is repeatable.
    EXPECT_EQ(readFit.numControlPoints(), fit.numControlPoints());
    KoGePoint3d a;
    KoGePoint3d b;
    for (int i = 0; i < fit.numControlPoints(); ++i) {
        ASSERT_EQ(fit.getControlPointAt(i, a), Tarn::eOk);
        ASSERT_EQ(readFit.getControlPointAt(i, b), Tarn::eOk);
        EXPECT_TRUE(a.isEqualTo(b)) << i;
    }
    EXPECT_FALSE(readControl.hasFitData());
    kodb::SplineNurbs controlData;
    ASSERT_EQ(kodb::readSplineNurbs(readControl, controlData), Tarn::eOk);
    // Nine knots and five control points are the full numbers written, so the close knot is still
    // there.
    EXPECT_EQ(controlData.knots.length(), 9);
    EXPECT_EQ(controlData.points.length(), 5);
    EXPECT_EQ(controlData.knotTolerance, 1e-10);

    // A record whose knot tolerance spans an inner gap: the reader lowers it and keeps the knot.
    KoDbMemoryZsfFiler coarse;
    // This record is written by hand, field by field in the reader's order: form 1, degree, three
    // flags, two tolerances, the counts of knots and points, one more flag, then the knots and the
    // points. A change in the order of the fields must be repeated here.
    coarse.setAllowNoDatabase(true);
    (void)coarse.writeInt32(1);
    (void)coarse.writeInt32(3);
    (void)coarse.writeBool(false);
    (void)coarse.writeBool(false);
    (void)coarse.writeBool(false);
    (void)coarse.writeDouble(0.5);
    (void)coarse.writeDouble(1e-10);
    (void)coarse.writeInt32(9);
    (void)coarse.writeInt32(5);
    (void)coarse.writeBool(false);
    // The gap from 0.0 to 0.3 is smaller than the tolerance of 0.5 in the record. Taken as
    // written, the tolerance would make the inner knot one with the four before it.
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 0.3, 1.0, 1.0, 1.0, 1.0})
        (void)coarse.writeDouble(knot);
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 1, 0), KoGePoint3d(4, 3, 0), KoGePoint3d(6, 0, 0)})
        (void)coarse.writePoint3d(p);
    ASSERT_EQ(coarse.seek(0, 0), Tarn::eOk);
    KoDbSpline readCoarse;
    ASSERT_EQ(static_cast<KoDbImpSpline*>(readCoarse.imp())->zsfInFields(&coarse), Tarn::eOk);
    kodb::SplineNurbs read;
    ASSERT_EQ(kodb::readSplineNurbs(readCoarse, read), Tarn::eOk);
    EXPECT_EQ(read.knots.length(), 9);
    EXPECT_EQ(read.points.length(), 5);
}

TEST(Spline, BinaryRecordsOfNullAndDamagedSplines)
{
    kodb::test::TestHost host;
    // A null spline reads back as a null spline, and the record holds nothing more for a reader to misread.
    KoDbSpline none;
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(static_cast<KoDbImpSpline*>(none.imp())->zsfOutFields(&filer), Tarn::eOk);
    (void)filer.writeInt32(27);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    // The reading spline starts with five fit points, so it can end up null only through the
    // record.
    KoDbSpline read(fivePoints());
    ASSERT_EQ(static_cast<KoDbImpSpline*>(read.imp())->zsfInFields(&filer), Tarn::eOk);
    EXPECT_TRUE(read.isNull());
    std::int32_t next = 0;
    ASSERT_EQ(filer.readInt32(&next), Tarn::eOk);
    EXPECT_EQ(next, 27);

    // Each case goes wrong at another field: a form number that is neither 1 nor 2, a count below
    // zero, and a count of 1 << 30 with a single point behind it. The last must fail by running
    // out of data, or before.
    const struct
    {
        const char* name;
        std::int32_t scenario;
        std::int32_t count;
        bool truncated;
    } damaged[] = {
        {"unknown scenario", 3, 0, false},
        {"negative count", 2, -4, false},
        {"count beyond the data", 2, 1 << 30, true},
    };
    for (const auto& d : damaged) {
        KoDbMemoryZsfFiler bad;
        bad.setAllowNoDatabase(true);
        (void)bad.writeInt32(d.scenario);
        (void)bad.writeInt32(3);
        (void)bad.writeDouble(0.0);
        (void)bad.writeVector3d(KoGeVector3d());
        (void)bad.writeVector3d(KoGeVector3d());
        (void)bad.writeInt32(d.count);
        (void)bad.writePoint3d(KoGePoint3d(9, 9, 9));
        ASSERT_EQ(bad.seek(0, 0), Tarn::eOk);
        // The spline has valid data before the bad record is read. Its five points must still be
        // there afterwards, so the reader may not replace anything until it has the new data
        // complete.
        KoDbSpline target(fivePoints());
        EXPECT_NE(static_cast<KoDbImpSpline*>(target.imp())->zsfInFields(&bad), Tarn::eOk) << d.name;
        EXPECT_EQ(target.numFitPoints(), 5) << d.name;
    }
}

TEST(Spline, ExchangeInputRefusesWhatMakesNoSpline)
{
    kodb::test::TestHost host;
    const double p0[3] = {0, 0, 0};
    const double p1[3] = {1, 2, 0};
    const double p2[3] = {3, 1, 0};
    const double p3[3] = {4, 3, 0};
    // In the chains 100 names the class, 70 holds the flags, 71 the degree, 40 a knot, 10 a
    // control point and 11 a fit point. A degree of 0 or 100001 is refused, and so are control
    // points without knots. Missing weights are accepted, as are three fit points at degree 3.
    const struct
    {
        const char* name;
        resbuf* chain;
        bool accepted;
    } cases[] = {
        {"degree 0", koutBuildList(100, u"KoDbSpline", 71, 0, RTNONE), false},
        {"degree past the limit", koutBuildList(100, u"KoDbSpline", 71, 100001, RTNONE), false},
        {"no knots", koutBuildList(100, u"KoDbSpline", 71, 3, 10, p0, 10, p1, 10, p2, 10, p3, RTNONE), false},
        {"no weights",
         koutBuildList(100, u"KoDbSpline", 70, 8, 71, 3, 40, 0.0, 40, 0.0, 40, 0.0, 40, 0.0, 40, 1.0, 40, 1.0, 40, 1.0,
                       40, 1.0, 10, p0, 10, p1, 10, p2, 10, p3, RTNONE),
         true},
        {"fit points", koutBuildList(100, u"KoDbSpline", 71, 3, 11, p0, 11, p1, 11, p2, RTNONE), true},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.chain, nullptr) << c.name;
        BagInFiler in(c.chain, nullptr);
        // The filer has to stop at class names and be moved onto the spline's own data first; only
        // then can ztxInFields read the fields that belong to it.
        in.haltAtClassBoundries(true);
        ASSERT_TRUE(in.atSubclassData(u"KoDbSpline")) << c.name;
        KoDbSpline spline;
        // Only success or failure is compared, so the status with which a chain is refused may
        // vary.
        EXPECT_EQ(static_cast<KoDbImpSpline*>(spline.imp())->ztxInFields(&in) == Tarn::eOk, c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_FALSE(spline.isNull()) << c.name;
            EXPECT_FALSE(spline.isRational()) << c.name;
        }
        (void)koutRelRb(c.chain);
    }
}

// The exchange record's flags tell a planar and a linear spline, and only a planar one writes its plane's normal.
TEST(Spline, TheExchangeFlagsAndNormalFollowThePlaneOfTheControlPoints)
{
    kodb::test::TestHost host;
    const KoGeDoubleArray knots = valuesOf({0, 0, 0, 0, 1, 1, 1, 1});
    // The planar bit is worth 8 and the linear bit 16, so a straight spline gives 8 + 16 = 24. A
    // line lies in many planes, yet it counts as planar and a normal is written for it.
    const struct
    {
        const char* name;
        KoGePoint3dArray points;
        std::int16_t flags;
        bool normal;
    } cases[] = {
        {"linear", pointsOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}), 24, true},
        {"planar", pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 3, 0}}), 8, true},
        {"in space", pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 1, 2}, {4, 3, -1}}), 0, false},
    };
    for (const auto& c : cases) {
        KoDbSpline spline(3, false, false, false, c.points, knots, KoGeDoubleArray());
        ASSERT_FALSE(spline.isNull()) << c.name;
        BagOutFiler out;
        ASSERT_EQ(static_cast<KoDbImpSpline*>(spline.imp())->ztxOutFields(&out), Tarn::eOk) << c.name;
        resbuf* chain = out.getResBufChain();
        bool normal = false;
        // The value -1 is not among the expected flags, so a record without a flags row fails and
        // does not pass for the case that expects 0.
        int flags = -1;
        // The chain is walked to its end because the normal, group 210, may stand anywhere in it.
        // The chain is released by the test once it has been read.
        for (const resbuf* item = chain; item; item = item->rbnext) {
            normal = normal || item->restype == 210;
            if (item->restype == 70)
                flags = item->resval.rint;
        }
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_EQ(normal, c.normal) << c.name;
        (void)koutRelRb(chain);
    }
}

// A plain spline lists no weights and no tolerance rows for the standard tolerances; a rational one lists a weight
// for each control point.
TEST(Spline, TheListShowsWeightsOnlyOfARationalSpline)
{
    kodb::test::TestHost host;
    const KoGePoint3dArray points = pointsOf({{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {4, 3, 0}});
    const KoGeDoubleArray knots = valuesOf({0, 0, 0, 0, 1, 1, 1, 1});
    // Counts how often a word occurs, moving on by one character after each hit. An empty word is
    // not used here.
    const auto count = [](const std::u16string& text, const std::u16string& word) {
        int found = 0;
        for (std::size_t at = text.find(word); at != std::u16string::npos; at = text.find(word, at + 1))
            ++found;
        return found;
    };
    KoDbSpline plain(3, false, false, false, points, knots, KoGeDoubleArray());
    plain.list();
    // A copy of the output so far. The host goes on collecting, and the length of this copy later
    // cuts the plain spline's listing off, so that the weights counted are the rational one's.
    const std::u16string listed = host.output();
    EXPECT_NE(listed.find(u"Control Points:"), std::u16string::npos);
    EXPECT_EQ(count(listed, u"Weight"), 0);
    EXPECT_EQ(count(listed, u"Tolerance"), 0);
    KoDbSpline rational(3, true, false, false, points, knots, valuesOf({1, 2, 2, 1}));
    ASSERT_TRUE(rational.isRational());
    rational.list();
    // Four control points give four rows, also for the two whose weight is 1.
    EXPECT_EQ(count(host.output().substr(listed.size()), u"Weight"), 4);
}

// Two open planar pieces joined end to end into a closed curve in space: the flags word follows the joined curve.
TEST(Spline, AJoinedSplinesFlagsFollowTheJoinedCurve)
{
    kodb::test::TestHost host;
    const KoGeDoubleArray knots = valuesOf({0, 0, 0, 0, 1, 1, 1, 1});
    // The first piece lies in z = 0 and runs from (0,0,0) to (3,0,0). The second starts there,
    // leaves the plane at (2,-1,3) and returns to the origin, so the joined curve is closed but no
    // longer planar.
    KoDbSpline first(3, false, false, false, pointsOf({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}), knots,
                     KoGeDoubleArray());
    const KoDbSpline second(3, false, false, false, pointsOf({{3, 0, 0}, {2, -1, 3}, {1, -1, 2}, {0, 0, 0}}), knots,
                            KoGeDoubleArray());
    auto* imp = static_cast<KoDbImpSpline*>(first.imp());
    // Checked before the join: planar and not closed. Both bits have to flip, so flags left over
    // from the first piece cannot pass.
    ASSERT_EQ(flagsOf(first) & (KoDbImpSpline::kPlanar | KoDbImpSpline::kClosed), KoDbImpSpline::kPlanar);
    ASSERT_EQ(imp->concatenateWith(*static_cast<const KoDbImpSpline*>(second.imp())), Tarn::eOk);
    ASSERT_TRUE(first.isClosed());
    ASSERT_FALSE(first.isPlanar());
    EXPECT_EQ(flagsOf(first) & (KoDbImpSpline::kPlanar | KoDbImpSpline::kClosed | KoDbImpSpline::kFitThrough),
              KoDbImpSpline::kClosed);
}

TEST(Spline, ProjectionAndTransformedCopyHaveNoFitData)
{
    KoDbSpline spline(pointsOf({{0, 0, 0}, {1, 2, 1}, {3, 1, -1}, {4, 3, 2}}));
    KoDbCurve* projected = nullptr;
    ASSERT_EQ(spline.getOrthoProjectedCurve(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis), projected),
              Tarn::eOk);
    // The projected curve belongs to the caller. The unique_ptr takes it over before the checks,
    // so it is freed even when one of them ends the test early.
    std::unique_ptr<KoDbCurve> owned(projected);
    const KoDbSpline* flat = KoDbSpline::cast(projected);
    ASSERT_NE(flat, nullptr);
    EXPECT_FALSE(flat->hasFitData());
    EXPECT_TRUE(flagsOf(*flat) & KoDbImpSpline::kPlanar);
    KoDbCurve* along = nullptr;
    // The X direction lies in the plane z = 0 itself. Moving along it never brings a point onto
    // the plane, so there is no projection and the call fails.
    EXPECT_EQ(
        spline.getProjectedCurve(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis), KoGeVector3d::kXAxis, along),
        Tarn::eGeneralModelingFailure);

    KoDbEntity* copy = nullptr;
    ASSERT_EQ(spline.getTransformedCopy(KoGeMatrix3d::translation(KoGeVector3d(0, 0, 5)), copy), Tarn::eOk);
    std::unique_ptr<KoDbEntity> ownedCopy(copy);
    const KoDbSpline* moved = KoDbSpline::cast(copy);
    ASSERT_NE(moved, nullptr);
    EXPECT_FALSE(moved->hasFitData());
    KoGePoint3d start;
    ASSERT_EQ(moved->getStartPoint(start), Tarn::eOk);
    // The source starts at the origin, so the shift by 5 along Z shows directly in the start point
    // of the copy.
    EXPECT_TRUE(start.isEqualTo(KoGePoint3d(0, 0, 5)));
}

// The transform of a spline in a drawing is undone by its own record, and only that record is replayed.
TEST(Spline, UndoOfATransformMovesTheSplineBack)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId id;
    KoDbSpline* added = new KoDbSpline(fivePoints());
    ASSERT_EQ(database.imp()->addKoDbObject(id, added), Tarn::eOk);
    ASSERT_EQ(added->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    // Recording is switched on only after the spline has been added and closed. Undoing the
    // command therefore takes back the later changes and leaves the spline itself in the drawing.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(database.undoController());
    // Marks the start of a command. The undoCommand(1) further down goes back to this mark, across
    // all the changes made while the object is open.
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbSpline::cast(object)->transformBy(KoGeMatrix3d::translation(KoGeVector3d(3, 0, 0))), Tarn::eOk);
    ASSERT_EQ(KoDbSpline::cast(object)->setColorIndex(4), Tarn::eOk);
    // The start goes to (3,0,0) and is then turned by one radian to about (1.62, 2.52, 0). It
    // returns to the origin only if the rotation is undone before the shift; the other order would
    // miss it.
    ASSERT_EQ(KoDbSpline::cast(object)->transformBy(KoGeMatrix3d::rotation(1.0, KoGeVector3d::kZAxis)), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    KoGePoint3d start;
    ASSERT_EQ(KoDbSpline::cast(object)->getStartPoint(start), Tarn::eOk);
    EXPECT_LT(start.distanceTo(KoGePoint3d::kOrigin), 1e-9);
    EXPECT_NE(KoDbSpline::cast(object)->colorIndex(), 4);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST(Spline, ALengthIsMeasuredFromTheNearerEnd)
{
    KoDbSpline spline(pointsOf({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}));
    auto* imp = static_cast<const KoDbImpSpline*>(spline.imp());
    KoGePoint3d point;
    KoGeVector3d tangent;
    // The point (9,1,0) is nearer to the end (10,0,0), so 2 units are measured back from there to
    // x = 8. From (1,1,0) the start is nearer, and the result is x = 2.
    ASSERT_EQ(imp->pointAtDistFromNearerEnd(KoGePoint3d(9, 1, 0), 2.0, point, tangent), Tarn::eOk);
    EXPECT_LT(point.distanceTo(KoGePoint3d(8, 0, 0)), 1e-6);
    ASSERT_EQ(imp->pointAtDistFromNearerEnd(KoGePoint3d(1, 1, 0), 2.0, point, tangent), Tarn::eOk);
    EXPECT_LT(point.distanceTo(KoGePoint3d(2, 0, 0)), 1e-6);
}

// Seen along a direction, a straight spline whose parameter does not follow its length gives the point of it on
// the line of sight: its image on the plane across the direction is parameterised anew.
TEST(Spline, TheNearestPointAlongASightLiesOnTheLineOfSight)
{
    // The first span covers 2 units and the second 8, though each is one unit of parameter. The
    // point (5,0,0) therefore has the parameter 1 + 3/8 = 1.375, and one found by length in
    // proportion, 1.0, would be wrong.
    KoDbSpline spline(1, false, false, false, pointsOf({{0, 0, 0}, {2, 0, 0}, {10, 0, 0}}), valuesOf({0, 0, 1, 2, 2}),
                      KoGeDoubleArray(), 0.0, 0.0);
    struct Row
    {
        KoGePoint3d given;
        KoGeVector3d sight;
        KoGePoint3d expected;
    };
    // What counts is the distance seen across the sight direction. In the second row the line of
    // sight does not meet the spline, but both share x = 7 when seen along it. The last row looks
    // past the end at x = 12 and gets the end point.
    const Row rows[] = {
        {{5, 1, 7}, {0, 0, 1}, {5, 0, 0}},
        {{7, 3, -2}, {0, 1, 1}, {7, 0, 0}},
        {{1, 4, 0}, {0, -1, 0}, {1, 0, 0}},
        {{12, 2, 0}, {0, 0, 1}, {10, 0, 0}},
    };
    for (const Row& row : rows) {
        KoGePoint3d nearest;
        ASSERT_EQ(spline.getClosestPointTo(row.given, row.sight, nearest, false), Tarn::eOk);
        EXPECT_LT(nearest.distanceTo(row.expected), 1e-7) << nearest.x << ' ' << nearest.y << ' ' << nearest.z;
    }
    // The nearest snap takes the view direction from the view transform.
    KoGeMatrix3d view;
    // The third row of the view matrix holds the view direction, here Z. Seen that way, (3,2,5)
    // falls nearest to (3,0,0).
    view(2, 0) = 0.0;
    view(2, 1) = 0.0;
    view(2, 2) = 1.0;
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(spline.getOsnapPoints(KoDb::kOsModeNear, 0, {3, 2, 5}, {3, 2, 5}, view, snaps, ids), Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_LT(snaps[0].distanceTo({3, 0, 0}), 1e-7);
}

TEST(Spline, AUserBreakStopsAnIntersectionOrASnapWhereTheDocumentAllowsIt)
{
    kodb::test::TestHost host;
    KoDbSpline spline(fivePoints());
    const KoDbLine line(KoGePoint3d(2, -5, 0), KoGePoint3d(2, 5, 0));
    // A reference to the word itself, not a copy: the test sets and clears bits in it, and the
    // spline calls act on them. The word outlasts this spline, so its old value is kept and put
    // back at the end.
    std::uint32_t& word = *getGlobalsOf(spline.database())->interruptWord();
    const std::uint32_t before = word;
    KoGePoint3dArray met;
    double param = 0.0;

    host.requestBreak();
    // The break is already requested, but without the bit that allows interruption the
    // intersection runs to its end and finds its one point.
    ASSERT_EQ(spline.intersectWith(&line, KoDb::kOnBothOperands, met), Tarn::eOk); // breaks not allowed
    EXPECT_EQ(met.length(), 1);
    word |= KoDbGlobals::kInterruptsAllowed;
    met.setLogicalLength(0);
    // Now the same call is broken off. It fails, gives no points and leaves the interrupted bit
    // set, and that bit stays after the call.
    EXPECT_EQ(spline.intersectWith(&line, KoDb::kOnBothOperands, met), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(met.length(), 0);
    EXPECT_TRUE(word & KoDbGlobals::kInterrupted);
    // A snap broken off gives no point and no failure.
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    EXPECT_EQ(spline.getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d::kOrigin, KoGePoint3d::kOrigin,
                                    KoGeMatrix3d::kIdentity, snaps, ids),
              Tarn::eOk);
    EXPECT_EQ(snaps.length(), 0);
    // A length measured while the break is noted is not trusted; once the host clears it, it is.
    host.requestBreak(false);
    // The host no longer asks for a break, but the interrupted bit from before is still set and is
    // enough to make the measurement fail. Clearing the bit is up to the caller.
    EXPECT_EQ(spline.getParamAtDist(1.0, param), Tarn::eGeneralModelingFailure);
    word &= ~KoDbGlobals::kInterrupted;
    EXPECT_EQ(spline.getParamAtDist(1.0, param), Tarn::eOk);
    // The list is empty at this point, as the failed call added nothing, so a length of one is
    // this call's own result.
    ASSERT_EQ(spline.intersectWith(&line, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 1);
    ASSERT_EQ(spline.getOsnapPoints(KoDb::kOsModeEnd, 0, KoGePoint3d::kOrigin, KoGePoint3d::kOrigin,
                                    KoGeMatrix3d::kIdentity, snaps, ids),
              Tarn::eOk);
    EXPECT_EQ(snaps.length(), 2);
    word = before;
}

// A plain spline offset in its plane comes back as splines that keep the distance, with its properties; before,
// the offset's pieces came back joined in a composite that only lines and arcs convert, and nothing came back.
TEST(Spline, AnOffsetInItsPlaneGivesSplinesAtTheDistance)
{
    KoDbSpline spline(fivePoints(), 3, 0.0);
    // The case is meant for a spline that the modeler does not handle, so the test stops if that
    // should change.
    ASSERT_FALSE(static_cast<const KoDbImpSpline*>(spline.imp())->modelerEnabled());
    ASSERT_EQ(spline.setColorIndex(3), Tarn::eOk);
    KoDbVoidPtrArray offsets;
    ASSERT_EQ(spline.getOffsetCurvesGivenPlaneNormal(KoGeVector3d::kZAxis, 0.25, offsets), Tarn::eOk);
    ASSERT_GE(offsets.length(), 1);
    for (void* each : offsets) {
        // The array holds bare pointers that the caller must free. Each is wrapped before its
        // checks, and the cast below gives only another view of the same object.
        std::unique_ptr<KoDbEntity> entity(static_cast<KoDbEntity*>(each));
        const KoDbSpline* offset = KoDbSpline::cast(entity.get());
        ASSERT_NE(offset, nullptr);
        EXPECT_EQ(offset->colorIndex(), 3);
        double start = 0.0;
        double end = 0.0;
        ASSERT_EQ(offset->getStartParam(start), Tarn::eOk);
        ASSERT_EQ(offset->getEndParam(end), Tarn::eOk);
        // Nine points inside the parameter range are sampled and the two ends are left out. For
        // each, the nearest point on the source must be 0.25 away, within 1e-3, since an offset of
        // a spline is in general only approximated by another spline.
        for (int i = 1; i < 10; ++i) {
            KoGePoint3d point;
            ASSERT_EQ(offset->getPointAtParam(start + (end - start) * i / 10.0, point), Tarn::eOk);
            KoGePoint3d nearest;
            ASSERT_EQ(spline.getClosestPointTo(point, nearest), Tarn::eOk);
            EXPECT_NEAR(point.distanceTo(nearest), 0.25, 1e-3);
            EXPECT_NEAR(point.z, 0.0, 1e-9);
        }
    }
}

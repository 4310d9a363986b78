/*
 * Checks arcs through their public calls, and through their stored fields where a case needs
 * values the setters would change. The thread through the cases is how angles are treated: setters
 * reduce them to one turn, parameters run on past a turn when the arc crosses angle zero, and
 * drawing takes the sweep from the angles as stored. Other cases cover area, offsets, splits,
 * transforms, grips, stretching, exchange output and the arc of a bulge. The last ones measure the
 * extents of thick arcs and circles.
 */
#include <kodb/database/entities/extents.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "entities/curves/round/arc_imp.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTurn = 2.0 * kPi;

// Gives the stored fields for direct writing, which skips the reduction to one turn that the angle
// setters make.
KoDbImpArc& impOf(KoDbArc& arc)
{
    return *static_cast<KoDbImpArc*>(arc.imp());
}

TEST(Arc, SettersKeepTheAnglesWithinOneTurn)
{
    // Stored angles run from 0 up to but not including a full turn: -pi/2 gains one turn, 7 pi
    // loses three and leaves pi, and a full turn becomes 0. Infinity and 1e300, where a turn is
    // far below a double's precision, are stored as 0 without an error.
    const struct
    {
        double given;
        double stored;
    } cases[] = {
        {-kPi / 2.0, 3.0 * kPi / 2.0},
        {2.0 * kPi, 0.0},
        {7.0 * kPi, kPi},
        {std::numeric_limits<double>::infinity(), 0.0},
        {1e300, 0.0},
    };
    KoDbArc arc;
    for (const auto& c : cases) {
        ASSERT_EQ(arc.setStartAngle(c.given), Tarn::eOk);
        EXPECT_NEAR(arc.startAngle(), c.stored, 1e-12) << c.given;
    }
}

TEST(Arc, TheEndParameterIsRaisedPastTheStart)
{
    KoDbArc arc(KoGePoint3d(0, 0, 0), 2.0, 3.0 * kPi / 2.0, kPi / 2.0);
    double end = 0.0;
    ASSERT_EQ(arc.getEndParam(end), Tarn::eOk);
    // The end angle pi/2 lies below the start 3 pi/2, so a turn is added: pi/2 + 2 pi = 5 pi/2.
    // The parameter 2 pi then falls inside the range and gives the point at angle 0.
    EXPECT_NEAR(end, 5.0 * kPi / 2.0, 1e-15);
    KoGePoint3d point;
    ASSERT_EQ(arc.getPointAtParam(2.0 * kPi, point), Tarn::eOk);
    EXPECT_NEAR(point.x, 2.0, 1e-12);
    // Angles filed far apart: the range is found at once, not turn by turn.
    impOf(arc).startAngle = 1e12;
    impOf(arc).endAngle = -1e12;
    ASSERT_EQ(arc.getEndParam(end), Tarn::eOk);
    EXPECT_GE(end, 1e12);
    // Neighbouring doubles near 1e12 are about 1.2e-4 apart, so the upper bound needs slack of
    // that order for rounding.
    EXPECT_LT(end, 1e12 + 2.0 * kPi + 1e-3);
}

TEST(Arc, AreaOffsetSplitAndExtend)
{
    kodb::test::TestHost host;
    KoDbArc arc(KoGePoint3d(0, 0, 0), 2.0, 0.0, kPi / 2.0);
    double value = 0.0;
    ASSERT_EQ(arc.getArea(value), Tarn::eOk);
    // The area is that between arc and chord: the sector 1/2 · 2² · pi/2 = pi, less the triangle
    // 1/2 · 2 · 2 = 2.
    EXPECT_NEAR(value, kPi - 2.0, 1e-15);
    ASSERT_EQ(arc.getDistAtParam(kPi / 2.0, value), Tarn::eOk);
    EXPECT_NEAR(value, kPi, 1e-15);

    KoDbVoidPtrArray curves;
    // An offset of -2 would shrink the radius 2 to nothing and is refused without adding a curve,
    // so the first entry below comes from the offset by 1, with radius 2 + 1 = 3.
    EXPECT_EQ(arc.getOffsetCurves(-2.0, curves), Tarn::eInvalidInput);
    ASSERT_EQ(arc.getOffsetCurves(1.0, curves), Tarn::eOk);
    std::unique_ptr<KoDbArc> offset(static_cast<KoDbArc*>(curves[0]));
    EXPECT_EQ(offset->radius(), 3.0);
    EXPECT_EQ(offset->endAngle(), kPi / 2.0);

    KoDbArc half(KoGePoint3d(0, 0, 0), 1.0, 0.0, kPi);
    KoGeDoubleArray params;
    params.append(kPi / 2.0);
    params.append(0.0);
    KoDbVoidPtrArray pieces;
    ASSERT_EQ(half.getSplitCurves(params, pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 3);
    // Pieces follow the parameters in the order given. After the cut at pi/2 the next one goes to
    // 0, so the middle piece runs from pi/2 round through a turn to 0, and the last from 0 to pi.
    const double expected[3][2] = {{0.0, kPi / 2.0}, {kPi / 2.0, 0.0}, {0.0, kPi}};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<KoDbArc> piece(static_cast<KoDbArc*>(pieces[i]));
        EXPECT_NEAR(piece->startAngle(), expected[i][0], 1e-15) << i;
        EXPECT_NEAR(piece->endAngle(), expected[i][1], 1e-15) << i;
    }

    KoDbArc quarter(KoGePoint3d(0, 0, 0), 1.0, 0.0, kPi / 2.0);
    // The parameter decides which end moves. One inside the arc, such as pi/4, is refused, one
    // past the end moves the end, and one before the start moves the start, so -pi/4 is stored as
    // 7 pi/4.
    EXPECT_EQ(quarter.extend(kPi / 4.0), Tarn::eInvalidInput);
    ASSERT_EQ(quarter.extend(kPi), Tarn::eOk);
    EXPECT_NEAR(quarter.endAngle(), kPi, 1e-15);
    ASSERT_EQ(quarter.extend(-kPi / 4.0), Tarn::eOk);
    EXPECT_NEAR(quarter.startAngle(), 7.0 * kPi / 4.0, 1e-15);
    // By now the arc runs from 7 pi/4 to pi, so the point at pi/4 already lies on it and cannot
    // extend the start. The next point lies about 7.07 from the center, far off the circle of
    // radius 1.
    EXPECT_EQ(quarter.extend(true, KoGePoint3d(std::cos(kPi / 4.0), std::sin(kPi / 4.0), 0)), Tarn::eInvalidInput);
    EXPECT_EQ(quarter.extend(true, KoGePoint3d(5, 5, 0)), Tarn::eInvalidInput);
}

TEST(Arc, AnArcAcrossZeroRunsItsParametersPastOneTurn)
{
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 3.0 * kPi / 2.0, kPi / 2.0);
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(arc.getStartParam(start), Tarn::eOk);
    ASSERT_EQ(arc.getEndParam(end), Tarn::eOk);
    EXPECT_DOUBLE_EQ(start, 3.0 * kPi / 2.0);
    EXPECT_DOUBLE_EQ(end, 5.0 * kPi / 2.0);
    KoGePoint3d point;
    ASSERT_EQ(arc.getPointAtParam(kTurn, point), Tarn::eOk);
    EXPECT_LE(point.distanceTo(KoGePoint3d(1, 0, 0)), 1e-12);
    // Past the end there is no point, though there is a distance.
    EXPECT_EQ(arc.getPointAtParam(3.0 * kPi, point), Tarn::eInvalidInput);
    // Distance is radius times the parameter's lead over the start: 3 pi - 3 pi/2 = 3 pi/2, more
    // than the arc's whole length of pi.
    double dist = 0.0;
    ASSERT_EQ(arc.getDistAtParam(3.0 * kPi, dist), Tarn::eOk);
    EXPECT_DOUBLE_EQ(dist, 3.0 * kPi / 2.0);

    // The projection direction lies in the plane itself, so a line along it never reaches the
    // plane from outside. The output pointer must stay null.
    KoDbCurve* projected = nullptr;
    EXPECT_EQ(
        arc.getProjectedCurve(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis), KoGeVector3d::kXAxis, projected),
        Tarn::eInvalidInput);
    EXPECT_EQ(projected, nullptr);
}

TEST(Arc, AMirrorKeepsTheArcRunningCounterClockwise)
{
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, kPi / 2.0);
    // The mirror turns the sense of rotation: (1, 0) goes to (-1, 0) while (0, 1) stays. To run
    // counterclockwise about the same normal the ends change places, giving pi/2 to pi.
    ASSERT_EQ(arc.transformBy(KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d(1, 0, 0)))),
              Tarn::eOk);
    EXPECT_NEAR(arc.normal().z, 1.0, 1e-15);
    EXPECT_NEAR(arc.startAngle(), kPi / 2.0, 1e-12);
    EXPECT_NEAR(arc.endAngle(), kPi, 1e-12);

    KoDbArc scaled(KoGePoint3d(1, 0, 0), 1.0, 0.0, kPi / 2.0);
    ASSERT_EQ(scaled.setThickness(1.0), Tarn::eOk);
    ASSERT_EQ(scaled.transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_NEAR(scaled.radius(), 2.0, 1e-15);
    EXPECT_NEAR(scaled.center().x, 2.0, 1e-15);
    EXPECT_NEAR(scaled.thickness(), 2.0, 1e-15);
}

// An identical arc seen in a plane is no list of points; the caller's points stay.
// A uniform scale grows radius, center distance and a real thickness; a non-uniform one leaves the arc to a copy,
// which is an ellipse with the arc's properties.
TEST(Arc, ScalesUniformlyAndCopiesOtherwiseAsAnEllipse)
{
    kodb::test::TestHost host;
    // The thickness 1e-11 counts as zero and is not scaled, while 1.0 doubles with the radius.
    for (const double thickness : {1.0, 1e-11}) {
        KoDbArc arc({1, 1, 0}, 1.0, 0.0, kPi / 2.0);
        ASSERT_EQ(arc.setThickness(thickness), Tarn::eOk);
        ASSERT_EQ(arc.transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
        EXPECT_DOUBLE_EQ(arc.radius(), 2.0);
        EXPECT_TRUE(arc.center().isEqualTo({2, 2, 0}));
        EXPECT_DOUBLE_EQ(arc.thickness(), thickness == 1.0 ? 2.0 : 1e-11);
    }

    KoDbArc arc({0, 0, 0}, 1.0, 0.0, kPi / 2.0);
    ASSERT_EQ(arc.setColorIndex(3), Tarn::eOk);
    KoGeMatrix3d stretch;
    // Only x is stretched, by 3, so the start (1, 0, 0) goes to (3, 0, 0) and the end (0, 1, 0)
    // stays.
    stretch.entry[0][0] = 3.0;
    EXPECT_EQ(arc.transformBy(stretch), Tarn::eCannotScaleNonUniformly);
    // The refused transform must leave the arc untouched, because the copy is made from it next.
    EXPECT_DOUBLE_EQ(arc.radius(), 1.0);
    EXPECT_DOUBLE_EQ(arc.endAngle(), kPi / 2.0);
    KoDbEntity* copy = nullptr;
    ASSERT_EQ(arc.getTransformedCopy(stretch, copy), Tarn::eOk);
    std::unique_ptr<KoDbEntity> owned(copy);
    const KoDbEllipse* ellipse = KoDbEllipse::cast(copy);
    ASSERT_NE(ellipse, nullptr);
    EXPECT_EQ(copy->colorIndex(), 3);
    KoGePoint3d end;
    ASSERT_EQ(ellipse->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo({0, 1, 0}));
    KoGePoint3d start;
    ASSERT_EQ(ellipse->getStartPoint(start), Tarn::eOk);
    EXPECT_TRUE(start.isEqualTo({3, 0, 0}));
}

TEST(Arc, AnIdenticalArcInAPlaneAddsNothingAndKeepsWhatWasThere)
{
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, kPi / 2.0);
    KoDbArc same(KoGePoint3d(0, 0, 0), 1.0, 0.0, kPi / 2.0);
    // This point lies on neither arc, so finding it alone afterwards tells an untouched list from
    // one that was cleared and refilled.
    KoGePoint3dArray points;
    points.append(KoGePoint3d(7, 7, 7));
    ASSERT_EQ(
        arc.intersectWith(&same, KoDb::kOnBothOperands, KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d(0, 0, 1)), points),
        Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_EQ(points[0].x, 7.0);
}

TEST(Arc, ExchangeWritesTheAnglesAfterTheCircle)
{
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.5, 1.5);
    BagOutFiler out;
    ASSERT_EQ(arc.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    std::vector<std::int16_t> codes;
    for (const resbuf* node = chain; node; node = node->rbnext)
        codes.push_back(node->restype);
    (void)koutRelRb(chain);
    ASSERT_GE(codes.size(), 4u);
    // Only the tail is compared, since the circle's groups come before it. The codes were copied
    // out first because the chain is already released here.
    EXPECT_EQ(std::vector<std::int16_t>(codes.end() - 3, codes.end()), (std::vector<std::int16_t>{100, 50, 51}));
}

TEST(Arc, GripsFollowThreePointsAndStretchKeepsTheHeight)
{
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, kPi / 2.0);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(arc.getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_EQ(grips.length(), 4);
    EXPECT_NEAR(grips[1].x, std::sqrt(0.5), 1e-12);
    KoArray<std::int32_t> middle;
    // Index 1 is the middle of the arc. Moving it refits the circle through the old start, the
    // moved middle and the old end, so both ends must stay where they were.
    middle.append(1);
    ASSERT_EQ(arc.moveGripPointsAt(middle, KoGeVector3d(0.5, 0.5, 0)), Tarn::eOk);
    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(arc.getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(arc.getEndPoint(end), Tarn::eOk);
    EXPECT_LE(start.distanceTo(KoGePoint3d(1, 0, 0)), 1e-9);
    EXPECT_LE(end.distanceTo(KoGePoint3d(0, 1, 0)), 1e-9);
    KoGePoint3d through;
    // The moved middle is its own closest point only if the new arc passes through it.
    ASSERT_EQ(arc.getClosestPointTo(KoGePoint3d(std::sqrt(0.5) + 0.5, std::sqrt(0.5) + 0.5, 0), through), Tarn::eOk);
    EXPECT_LE(through.distanceTo(KoGePoint3d(std::sqrt(0.5) + 0.5, std::sqrt(0.5) + 0.5, 0)), 1e-9);

    // Equal angles make an arc with no height. Moving its start from (1, 0) to (2, 0) gives a
    // chord without a bulge, and no circle fits that.
    KoDbArc line(KoGePoint3d(0, 0, 0), 1.0, 0.0, 0.0);
    KoArray<std::int32_t> first;
    first.append(0);
    EXPECT_EQ(line.moveStretchPointsAt(first, KoGeVector3d(1, 0, 0)), Tarn::eDegenerateGeometry);
}

TEST(Arc, StretchingOneEndKeepsTheHeightAndBothMoveTheArc)
{
    kodb::test::TestHost host;
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, kPi);
    KoArray<std::int32_t> end;
    end.append(1);
    ASSERT_EQ(arc.moveStretchPointsAt(end, KoGeVector3d(-2, 0, 0)), Tarn::eOk);
    // The chord from (1,0) to (-3,0) with the half circle's height 1 above it.
    KoGePoint3d start;
    KoGePoint3d finish;
    ASSERT_EQ(arc.getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(arc.getEndPoint(finish), Tarn::eOk);
    EXPECT_LE(start.distanceTo(KoGePoint3d(1, 0, 0)), 1e-9);
    EXPECT_LE(finish.distanceTo(KoGePoint3d(-3, 0, 0)), 1e-9);
    KoGePoint3d top;
    // Half the chord is 2 and the height is 1, so the radius becomes (2² + 1²) / 2 = 2.5 with the
    // center at (-1, -1.5). The point straight above the middle of the chord finds the top at y =
    // 1.
    ASSERT_EQ(arc.getClosestPointTo(KoGePoint3d(-1, 5, 0), top), Tarn::eOk);
    EXPECT_LE(top.distanceTo(KoGePoint3d(-1, 1, 0)), 1e-9);

    // Both ends, and the raised copies standing in for them on a thick arc, move the arc whole.
    ASSERT_EQ(arc.setThickness(1.0), Tarn::eOk);
    const double radius = arc.radius();
    // Center and radius are copied before the stretch, as they are the reference for a move that
    // must shift the one and keep the other.
    const KoGePoint3d center = arc.center();
    KoArray<std::int32_t> both;
    both.append(2);
    both.append(3);
    ASSERT_EQ(arc.moveStretchPointsAt(both, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    EXPECT_TRUE(arc.center().isEqualTo(center + KoGeVector3d(0, 1, 0)));
    EXPECT_DOUBLE_EQ(arc.radius(), radius);
    EXPECT_EQ(arc.moveStretchPointsAt(KoArray<std::int32_t>(), KoGeVector3d(0, 1, 0)), Tarn::eInvalidInput);
}

// The values of the one arc an arc draws: its radius, start vector and sweep.
struct DrawnArc
{
    // No case expects -1, so a curve that draws no arc at all fails the comparison instead of
    // passing on defaults.
    double radius = -1.0;
    KoGeVector3d start;
    double sweep = -1.0;
};

// Reads the values back from the text that the recording draw keeps. Should several arcs be drawn,
// the last one counts.
DrawnArc drawnArc(KoDbArc& arc)
{
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(arc.worldDraw(&draw));
    DrawnArc drawn;
    for (const std::string& line : draw.lines()) {
        if (line.rfind("arc ", 0) != 0)
            continue;
        // The fields are split at blanks, which works because a vector is written as three numbers
        // joined by commas. Center and normal are read only to get past them.
        std::istringstream in(line.substr(4));
        std::string center, radius, normal, start, sweep;
        in >> center >> radius >> normal >> start >> sweep;
        drawn.radius = std::stod(radius);
        drawn.sweep = std::stod(sweep);
        double v[3] = {};
        std::sscanf(start.c_str(), "%lf,%lf,%lf", &v[0], &v[1], &v[2]);
        drawn.start.set(v[0], v[1], v[2]);
    }
    return drawn;
}

TEST(Arc, DrawsOneArcWithTheSweepAsStored)
{
    struct Case
    {
        double radius, start, end;
        DrawnArc drawn;
    };
    // One turn at most is added to a negative difference: pi/2 - 3 pi/2 becomes pi, but 0 - 100
    // becomes 2 pi - 100 and stays negative. Equal angles draw a sweep of 0, not a full circle.
    // With radius 0 the start vector is the X axis, whatever the start angle.
    const Case cases[] = {
        {1.0, 3.0 * kPi / 2.0, kPi / 2.0, {1.0, {0, -1, 0}, kPi}},
        {1.0, 1.0, 1.0, {1.0, {std::cos(1.0), std::sin(1.0), 0}, 0.0}},
        {0.0, 1.0, 2.0, {0.0, {1, 0, 0}, 1.0}},
        // Angles filed far apart keep their sweep; the start is taken from the angles reduced to one turn.
        {2.0, 0.0, 100.0, {2.0, {2, 0, 0}, 100.0}},
        {2.0, 100.0, 0.0, {2.0, {2.0 * std::cos(100.0), 2.0 * std::sin(100.0), 0}, kTurn - 100.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        KoDbArc arc;
        // The fields are written directly because the setters would reduce an angle of 100 to one
        // turn and the far-apart cases would be lost.
        impOf(arc).radius = c.radius;
        impOf(arc).startAngle = c.start;
        impOf(arc).endAngle = c.end;
        const DrawnArc drawn = drawnArc(arc);
        EXPECT_NEAR(drawn.radius, c.drawn.radius, 1e-8);
        EXPECT_NEAR(drawn.sweep, c.drawn.sweep, 1e-7);
        EXPECT_LE((drawn.start - c.drawn.start).length(), 1e-7);
    }
}

TEST(Arc, ABulgeGivesTheArcBetweenTwoPoints)
{
    const double first[2] = {0.0, 0.0};
    const double second[2] = {2.0, 0.0};
    KoGePoint3d center;
    double radius = 0.0;
    double start = 0.0;
    double end = 0.0;
    // A bulge is the tangent of a quarter of the sweep, so 1 means a half circle: the chord of
    // length 2 gives radius 1 about (1, 0). A positive bulge runs counterclockwise from the first
    // point, at angle pi, to the second, at 0.
    kodb::bulgeArc(1.0, first, second, center, radius, start, end);
    EXPECT_NEAR(center.x, 1.0, 1e-15);
    EXPECT_NEAR(radius, 1.0, 1e-15);
    EXPECT_NEAR(start, kPi, 1e-15);
    EXPECT_NEAR(end, 0.0, 1e-15);
    // A negative bulge runs clockwise from first to second. The angles are still given
    // counterclockwise, so start and end change places.
    kodb::bulgeArc(-1.0, first, second, center, radius, start, end);
    EXPECT_NEAR(start, 0.0, 1e-15);
    EXPECT_NEAR(end, kPi, 1e-15);
}

} // namespace

// The extents of a thick circle or arc hold its copy raised by the thickness along the normal, for a negative
// thickness below it.
template <class Round>
KoDbExtents thickExtents(Round& round, double thickness)
{
    // The thickness stays set on the caller's curve, so the box is returned by value and later
    // calls on the same curve do not change it.
    EXPECT_EQ(round.setThickness(thickness), Tarn::eOk);
    KoDbExtents box;
    EXPECT_EQ(round.getGeomExtents(box), Tarn::eOk);
    return box;
}

TEST(Arc, TheExtentsOfAThickArcOrCircleHoldItsRaisedCopy)
{
    KoDbCircle circle(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, 1.0);
    KoDbArc arc(KoGePoint3d(0, 0, 0), 1.0, 0.0, kPi / 2.0);
    KoDbArc tilted(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0), 1.0, 0.0, kPi / 2.0);
    // Entries of a braced list are evaluated in order, so the circle is measured at thickness 3
    // before it is set to -3. The tilted arc has its normal along X, so its thickness of 2 shows
    // in x and not in z.
    const struct
    {
        KoDbExtents box;
        KoGePoint3d low, high;
    } cases[] = {
        {thickExtents(circle, 3.0), {0, 1, 0}, {2, 3, 3}},
        {thickExtents(circle, -3.0), {0, 1, -3}, {2, 3, 0}},
        {thickExtents(arc, 2.0), {0, 0, 0}, {1, 1, 2}},
        {thickExtents(tilted, 2.0), {0, 0, 0}, {2, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.box.minPoint().isEqualTo(c.low, KoGeTol(1e-9, 1e-9))) << c.low.z;
        EXPECT_TRUE(c.box.maxPoint().isEqualTo(c.high, KoGeTol(1e-9, 1e-9))) << c.high.z;
    }
}

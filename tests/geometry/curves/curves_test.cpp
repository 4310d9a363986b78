/*
 * Checks the 3D curve classes against exact values, dense sampling and one another. sampleCurves
 * builds a mixed set of curves that the CurveFamily test measures at three scales, with
 * polylineLength as an independent measure of length. Two small subclasses override virtual
 * methods and count the calls, which shows how the base class methods reach them. The remaining
 * tests take one kind of curve or one query at a time, including degenerate input that must be
 * refused with a status or give an invalid curve.
 */
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/cubic_spline_curve3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/helix.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/curves/offset_curve3d.h>
#include <kodb/geometry/curves/point_on_curve3d.h>
#include <kodb/geometry/curves/polyline3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// A family of curves of every kind at a given scale and position, for the randomised checks.
std::vector<std::unique_ptr<KoGeCurve3d>> sampleCurves(double scale, const KoGeVector3d& shift, std::mt19937& random)
{
    // The generator comes in by reference, so successive calls go on through one sequence and give
    // different curves. C++ leaves the order in which arguments are evaluated open, so another
    // compiler may build other points from the same seed.
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto point = [&] { return KoGePoint3d(unit(random), unit(random), unit(random)) * scale + shift; };
    std::vector<std::unique_ptr<KoGeCurve3d>> curves;
    curves.emplace_back(new KoGeLineSeg3d(point(), point()));
    // The normal has a z of 1 and the reference direction has an x of 1 and no z, so whatever the
    // random parts are, neither is zero and the two are not parallel. The arc spans 3.7 radians,
    // more than a half circle.
    curves.emplace_back(new KoGeCircArc3d(point(), KoGeVector3d(unit(random), unit(random), 1.0),
                                          KoGeVector3d(1.0, unit(random), 0.0), scale * 0.7, 0.3, 4.0));
    // Only the first axis has a z part, so the two cannot be parallel, but in general they are not
    // perpendicular as given.
    curves.emplace_back(new KoGeEllipArc3d(point(), KoGeVector3d(1.0, unit(random), 0.2),
                                           KoGeVector3d(unit(random), 1.0, 0.0), scale, scale * 0.4, -1.0, 2.5));
    KoGePoint3dArray fit;
    for (int i = 0; i < 7; ++i)
        fit.append(point());
    curves.emplace_back(new KoGeNurbCurve3d(fit));
    KoGePoint3dArray controls;
    for (int i = 0; i < 6; ++i)
        controls.append(point());
    // Six control points of degree 3 need 6 + 3 + 1 = 10 knots. The fourfold end knots make the
    // curve start and end on its outer control points.
    const double knots[] = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
    KoGeDoubleArray weights;
    // The weights run 0.5, 0.75, 1.0 and repeat, so the spline is truly rational.
    for (int i = 0; i < 6; ++i)
        weights.append(0.5 + 0.25 * (i % 3));
    curves.emplace_back(new KoGeNurbCurve3d(3, KoGeKnotVector(10, knots), controls, weights));
    curves.emplace_back(new KoGePolyline3d(controls));
    auto* helix = new KoGeHelix;
    // The two radii differ, which makes the helix conical, and 2.5 turns end it on the side
    // opposite its start. The random flag picks the sense of turning.
    EXPECT_EQ(helix->set(point(), KoGeVector3d(unit(random), unit(random), 1.0), KoGeVector3d(1, 0, 0), scale * 0.5,
                         scale * 0.2, scale * 2.0, 2.5, random() % 2 == 0),
              Tarn::eOk);
    curves.emplace_back(helix);
    // The line ends and the arc starts at this same point, so the composite has no gap.
    const KoGePoint3d corner = point();
    KoGeCurve3dArray pieces;
    pieces.append(new KoGeLineSeg3d(point(), corner));
    KoGeCircArc3d* arc = new KoGeCircArc3d;
    EXPECT_EQ(
        arc->set(corner, corner + KoGeVector3d(0.3, 0.6, 0.1) * scale, corner + KoGeVector3d(0.9, 0.1, 0) * scale),
        Tarn::eOk);
    pieces.append(arc);
    curves.emplace_back(new KoGeCompositeCurve3d(pieces));
    const KoGeCircArc3d flat(point(), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, scale, 0.5, 2.5);
    curves.emplace_back(new KoGeOffsetCurve3d(flat, KoGeVector3d::kZAxis, scale * 0.25));
    // Index 2 is the elliptical arc appended above. A curve inserted before it would silently
    // change what the cubic approximates.
    curves.emplace_back(new KoGeCubicSplineCurve3d(*curves[2], scale * 1e-6));
    return curves;
}

// The length of a fine polyline with a vertex at every break of the curve, so that corners are not cut.
double polylineLength(const KoGeCurve3d& curve, int steps)
{
    KoGeInterval range;
    curve.getInterval(range);
    KoGeDoubleArray breaks;
    curve.getBreakParams(breaks);
    // The bounds are used in the order given, so the breaks must ascend. A break equal to an end
    // of the range only adds a span of length zero.
    std::vector<double> bounds{range.lowerBound()};
    for (double t : breaks)
        bounds.push_back(t);
    bounds.push_back(range.upperBound());
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        KoGePoint3d previous = curve.evalPoint(bounds[k]);
        for (int i = 1; i <= steps; ++i) {
            // With a break at 1 on the range 0 to 2 and two steps, the vertices fall at 0, 0.5, 1,
            // 1.5 and 2. Chords are never longer than the curve they cut, so the sum approaches
            // the length from below.
            const KoGePoint3d p = curve.evalPoint(bounds[k] + (bounds[k + 1] - bounds[k]) * i / steps);
            sum += p.distanceTo(previous);
            previous = p;
        }
    }
    return sum;
}

// A kind of curve of a caller's own that gives its breaks through getBreakParams alone: two unit legs at a right
// angle, the corner at parameter 1.
class Corner : public KoGeCurve3d
{
public:
    KoGe::EntityId type() const override { return KoGe::kCurve3d; }
    KoGeCurve3d* copy() const override { return new Corner(*this); }
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d&) override { return Tarn::eNotApplicable; }
    void getInterval(KoGeInterval& range) const override { range.set(0.0, 2.0); }
    Tarn::ErrorStatus setInterval(const KoGeInterval&) override { return Tarn::eNotApplicable; }
    void reverseParam() override {}
    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override
    {
        // The corner itself belongs to the first leg: at 1.0 the derivative is still the X axis,
        // and just above it turns to the Y axis. A parameter of 1.5 gives the point (1, 0.5, 0).
        const bool first = param <= 1.0;
        point = first ? KoGePoint3d(param, 0, 0) : KoGePoint3d(1, param - 1.0, 0);
        // derivatives[0] holds the first derivative and derivatives[1] the second. Entries are
        // written only up to the order asked for, so a caller with order 0 may pass no array.
        if (order > 0)
            derivatives[0] = first ? KoGeVector3d::kXAxis : KoGeVector3d::kYAxis;
        if (order > 1)
            derivatives[1] = KoGeVector3d();
    }
    void getBreakParams(KoGeDoubleArray& params) const override
    {
        ++asked;
        // The caller's array may hold old values, so it is emptied before the break is added.
        params.removeAll();
        params.append(1.0);
    }
    // Mutable because getBreakParams is const and still has to count its calls.
    mutable int asked = 0;
};

TEST(CurveBreaks, BreaksGivenThroughGetBreakParamsReachTheNumericalMethodsAndComposites)
{
    Corner corner;
    const KoGeCurve3d& curve = corner;
    EXPECT_NEAR(curve.length(0.0, 2.0), 2.0, 1e-9);
    // A right length alone could be luck; the counter proves that the length computation asked for
    // the breaks.
    EXPECT_GT(corner.asked, 0);
    std::vector<double> appended;
    curve.appendBreakParams(appended);
    EXPECT_EQ(appended, std::vector<double>{1.0});

    KoGeCurve3dArray pieces;
    pieces.append(new Corner);
    pieces.append(new KoGeLineSeg3d(KoGePoint3d(1, 1, 0), KoGePoint3d(2, 1, 0)));
    const KoGeCompositeCurve3d joined(pieces);
    KoGeDoubleArray breaks;
    joined.getBreakParams(breaks);
    // The first piece takes the parameters 0 to 2 of the composite, so its own corner stays at 1
    // and the joint falls at 2. The end of the last piece is not a break.
    ASSERT_EQ(breaks.length(), 2);
    EXPECT_NEAR(breaks[0], 1.0, 1e-12);
    EXPECT_NEAR(breaks[1], 2.0, 1e-12);

    // A kind that gives no breaks either way gives none, and a line's list comes back empty.
    const KoGeLineSeg3d line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    // An entry is left in the array on purpose, to show that the call clears it.
    breaks.append(5.0);
    line.getBreakParams(breaks);
    EXPECT_TRUE(breaks.isEmpty());
}

class CurveFamily : public testing::TestWithParam<double>
{};

// Closest points, lengths, bounds and samples checked against dense sampling, far from and near to the origin.
TEST_P(CurveFamily, AgreesWithDenseSampling)
{
    const double scale = GetParam();
    // A fixed seed makes every run of a given build repeat the same curves and targets.
    std::mt19937 random(7);
    // Of the three scales only 50 is moved away from the origin; 1 and 1e-4 stay around it.
    const KoGeVector3d shift = scale > 1.0 ? KoGeVector3d(1e6, -2e6, 5e5) : KoGeVector3d();
    for (int round = 0; round < 5; ++round) {
        for (const auto& curve : sampleCurves(scale, shift, random)) {
            SCOPED_TRACE(curve->type());
            KoGeInterval range;
            curve->getInterval(range);
            std::vector<KoGePoint3d> dense;
            for (int i = 0; i <= 2000; ++i)
                dense.push_back(curve->evalPoint(range.lowerBound() + range.length() * i / 2000));
            // Rounding grows with the size of the coordinates, not with that of the curve. At
            // scale 50 the shift is about 2.3e6 long, so a slack of 1e-9 * size is about 2.3e-3
            // there and just 1e-13 at scale 1e-4.
            const double size = std::max(scale, shift.length());

            const double length = curve->length();
            EXPECT_NEAR(length, polylineLength(*curve, 4000), 1e-6 * scale);
            // A round trip: the parameter found for half the length must give half the length back
            // when measured.
            const double half = curve->paramAtLength(range.lowerBound(), 0.5 * length);
            EXPECT_NEAR(curve->length(range.lowerBound(), half), 0.5 * length, 1e-8 * length + 1e-9 * size);

            KoGePoint3d low, high;
            ASSERT_EQ(curve->getGeomExtents(low, high), Tarn::eOk);
            for (const KoGePoint3d& p : dense) {
                EXPECT_GE(p.x, low.x - 1e-9 * size);
                EXPECT_LE(p.y, high.y + 1e-9 * size);
            }

            // The range of 1.5 puts many targets outside the cube of side 2 from which the random
            // points are drawn.
            std::uniform_real_distribution<double> unit(-1.5, 1.5);
            for (int k = 0; k < 5; ++k) {
                const KoGePoint3d target = KoGePoint3d(unit(random), unit(random), unit(random)) * scale + shift;
                double param = 0.0;
                const KoGePoint3d nearest = curve->closestPointTo(target, param);
                // The returned point and the returned parameter must describe the same place on
                // the curve.
                EXPECT_TRUE(nearest.isEqualTo(curve->evalPoint(param), KoGeTol(1e-9 * size, 1e-9)));
                // No dense sample may be nearer than the reported point. This catches a search
                // that settles on a local minimum, which the check above would let through.
                const double distance = nearest.distanceTo(target);
                for (const KoGePoint3d& p : dense)
                    ASSERT_GE(p.distanceTo(target), distance - 1e-9 * size);
            }

            KoGePoint3dArray samples;
            KoGeDoubleArray params;
            const double eps = scale * 1e-3;
            curve->getSamplePoints(range.lowerBound(), range.upperBound(), eps, samples, params);
            ASSERT_GE(samples.length(), 2);
            for (int i = 0; i + 1 < samples.length(); ++i) {
                // The middle is taken in parameter, not along the chord, and its distance to the
                // chord must stay within the tolerance asked for.
                const KoGePoint3d middle = curve->evalPoint(0.5 * (params[i] + params[i + 1]));
                const KoGeLineSeg3d chord(samples[i], samples[i + 1]);
                EXPECT_LE(chord.distanceTo(middle), eps * 1.0001 + 1e-9 * size);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, CurveFamily, testing::Values(1.0, 1e-4, 50.0));

// A spline read from damaged data may live at a scale where its evaluation rounds to noise, so that no piece ever
// comes near its chord: its sampling ends after a bounded number of points rather than splitting each piece to
// the depth limit.
TEST(CurveSampling, ACurveThatNeverComesNearItsChordsGivesBoundedPoints)
{
    const double scale = 1e-226;
    // Five control points of degree 3 take nine knots. The knots are scaled too, so the parameter
    // range is as tiny as the points.
    const double knots[] = {0, 0, 0, 0, 0.5 * scale, scale, scale, scale, scale};
    KoGePoint3dArray controls;
    for (int i = 0; i < 5; ++i)
        controls.append(KoGePoint3d(scale * i, scale * (i % 2 ? 3 : -3), scale * i * i));
    const KoGeNurbCurve3d spline(3, KoGeKnotVector(9, knots), controls);
    ASSERT_TRUE(spline.isValid());
    KoGePoint3dArray points;
    KoGeDoubleArray params;
    // The tolerance of 1e-256 is far below the rounding of coordinates near 1e-226, which is about
    // 1e-242, so no amount of splitting can meet it.
    spline.getSamplePoints(0.0, scale, scale * 1e-30, points, params);
    EXPECT_GE(points.length(), 2);
    // The limit is 262144 points.
    EXPECT_LE(points.length(), 1 << 18);
}

// A curve sampled at a tolerance in proportion to its size gives the same points at any scale that a double holds:
// at sizes whose squares leave the range of a double, the chords are still measured rightly, where every piece
// once looked far from its chord and was split until the point limit (over a hundred thousand points, seconds of
// work for a six-point spline from a damaged record).
TEST(CurveSampling, TheNumberOfSamplesDoesNotDependOnTheScale)
{
    // Only the points and the tolerance are scaled. The knots stay as they are, so the same
    // parameters should be sampled at each scale.
    const auto sampled = [](double scale) {
        const double knots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
        KoGePoint3dArray controls;
        for (int i = 0; i < 6; ++i)
            controls.append(KoGePoint3d(i, i % 2 ? 3 : -3, i * i) * scale);
        const KoGeNurbCurve3d spline(3, KoGeKnotVector(10, knots), controls);
        KoGePoint3dArray points;
        KoGeDoubleArray params;
        spline.getSamplePoints(0.0, 3.0, 1e-5 * scale, points, params);
        return points.length();
    };
    const int plain = sampled(1.0);
    // These limits keep the reference count meaningful: enough points to show a change of 5
    // percent, yet far from any point limit.
    ASSERT_GT(plain, 8);
    ASSERT_LT(plain, 2000);
    // Squared, 1e-180 gives 1e-360, which underflows to zero, and 1e170 gives 1e340, which
    // overflows to infinity.
    for (const double scale : {1e-180, 1e-300, 1e170, 1e300}) {
        SCOPED_TRACE(scale);
        EXPECT_NEAR(sampled(scale), plain, 0.05 * plain);
    }
}

// Curves a user can make, sampled as finely as their callers ask (an ellipse drawn at the modeler's deviation, a
// helix of many turns, a spline of few spans round a large circle): every chord keeps within the tolerance from
// the first piece to the last.
TEST(CurveSampling, FineTolerancesAreMetAlongTheWholeCurve)
{
    // Each case owns its curve, which makes the struct movable but not copyable.
    struct Case
    {
        std::unique_ptr<KoGeCurve3d> curve;
        double eps;
    };
    std::vector<Case> cases;
    // The tolerance works out at 2e-7 for an ellipse 200 across.
    cases.push_back({std::make_unique<KoGeEllipArc3d>(KoGePoint3d(5, 5, 0), KoGeVector3d::kXAxis, KoGeVector3d::kYAxis,
                                                      100.0, 50.0),
                     200.0 / 1000.0 * 1e-6});
    auto helix = std::make_unique<KoGeHelix>();
    ASSERT_EQ(helix->set(KoGePoint3d(), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 10.0, 10.0, 20.0, 20.0, false),
              Tarn::eOk);
    cases.push_back({std::move(helix), 1e-4});
    // A closed cubic of four spans through the corners of a square of side 2000.
    KoGePoint3dArray controls;
    // The index runs round the corners (1000, 1000), (1000, -1000), (-1000, -1000), (-1000, 1000),
    // and points 4 to 6 repeat points 0 to 2. Three repeated points are what closes a cubic with
    // evenly spaced knots.
    for (int i = 0; i < 7; ++i)
        controls.append(KoGePoint3d(i % 4 < 2 ? 1000 : -1000, (i + 1) % 4 < 2 ? 1000 : -1000, 0));
    // Seven points and degree 3 need eleven knots. Without repeated end knots the curve runs only
    // from knot 3 to knot 7, which gives the four spans.
    const double knots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    cases.push_back({std::make_unique<KoGeNurbCurve3d>(3, KoGeKnotVector(11, knots), controls), 1e-5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curve->type());
        KoGeInterval range;
        c.curve->getInterval(range);
        KoGePoint3dArray samples;
        KoGeDoubleArray params;
        c.curve->getSamplePoints(range.lowerBound(), range.upperBound(), c.eps, samples, params);
        ASSERT_GE(samples.length(), 2);
        double worst = 0.0;
        for (int i = 0; i + 1 < samples.length(); ++i) {
            const KoGeLineSeg3d chord(samples[i], samples[i + 1]);
            // The quarter points matter as well as the middle: a piece with an inflection can
            // cross its chord at the middle and look flat there.
            for (double f : {0.25, 0.5, 0.75})
                worst =
                    std::max(worst, chord.distanceTo(c.curve->evalPoint(params[i] + (params[i + 1] - params[i]) * f)));
        }
        EXPECT_LE(worst, c.eps * 1.0001);
    }
}

TEST(SplineKinds, HelixPolylineAndCubic)
{
    KoGeHelix helix;
    ASSERT_EQ(helix.set(KoGePoint3d::kOrigin, KoGeVector3d(0, 0, 2), KoGeVector3d(1, 0, 0), 1.0, 1.0, 3.0, 2.0, false),
              Tarn::eOk);
    // The parameter is the angle turned. A quarter turn out of two turns climbs 3 * (pi / 2) / (4
    // * pi) = 0.375, so the axis vector of length 2 gives just a direction and does not scale the
    // height.
    EXPECT_TRUE(helix.evalPoint(kPi / 2).isEqualTo(KoGePoint3d(0, 1, 0.375)));
    // Unrolled, a cylindrical helix is a straight line: 2 turns of 2 pi round and 3 up.
    EXPECT_NEAR(helix.length(), std::hypot(4 * kPi, 3.0), 1e-9);
    KoGeHelix reversed(helix);
    reversed.reverseParam();
    KoGeInterval range;
    reversed.getInterval(range);
    EXPECT_TRUE(reversed.evalPoint(range.lowerBound()).isEqualTo(helix.evalPoint(4 * kPi)));
    // One unit before the end of the reversed helix lies one unit after the start of the original
    // one.
    EXPECT_TRUE(reversed.evalPoint(range.upperBound() - 1.0).isEqualTo(helix.evalPoint(1.0)));
    // A start direction parallel to the axis has no part across it, so the helix has no place to
    // begin.
    EXPECT_EQ(helix.set(KoGePoint3d::kOrigin, KoGeVector3d(0, 0, 1), KoGeVector3d(0, 0, 5), 1, 1, 1, 1, false),
              Tarn::eInvalidInput);

    KoGePoint3dArray points;
    points.append(KoGePoint3d(0, 0, 0));
    points.append(KoGePoint3d(3, 0, 0));
    points.append(KoGePoint3d(3, 4, 0));
    const KoGePolyline3d polyline(points);
    EXPECT_EQ(polyline.length(), 7.0);
    KoGeAugPolyline3d sampled(helix, 0.0, kPi, 1e-3);
    ASSERT_GE(sampled.numFitPoints(), 3);
    // The polyline keeps the derivative of the sampled curve at its points, not the direction of
    // its own chords.
    EXPECT_TRUE(sampled.getD1Vector(0).isEqualTo(KoGePointOnCurve3d(helix, 0.0).deriv(1)));
    sampled.reverseParam();
    // After reversal index 0 is the former last point, at pi, and the derivative there changes its
    // sign.
    EXPECT_TRUE(sampled.getD1Vector(0).isEqualTo(-KoGePointOnCurve3d(helix, kPi).deriv(1)));
    double param = 0.0;
    EXPECT_TRUE(polyline.closestPointTo(KoGePoint3d(5, 2, 0), param).isEqualTo(KoGePoint3d(3, 2, 0)));
    // Each leg takes one unit of parameter whatever its length. The point (3, 2, 0) is 2 of 4
    // along the second leg, hence 1 + 0.5.
    EXPECT_EQ(param, 1.5);

    const KoGeEllipArc3d ellipse(KoGePoint3d(1, 1, 1), KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, 3.0, 1.0);
    const KoGeCubicSplineCurve3d cubic(ellipse, 1e-7);
    ASSERT_TRUE(cubic.isValid());
    EXPECT_EQ(cubic.type(), KoGe::kCubicSplineCurve3d);
    EXPECT_FALSE(cubic.isRational());
    // 200 steps of pi / 100 go once round the whole ellipse.
    for (int i = 0; i <= 200; ++i)
        EXPECT_LE(ellipse.distanceTo(cubic.evalPoint(kPi * i / 100)), 1e-7);
}

TEST(LineSeg, RunsFromZeroToOneAndTrims)
{
    KoGeLineSeg3d segment(KoGePoint3d(1, 1, 0), KoGePoint3d(3, 1, 0));
    KoGeInterval range;
    segment.getInterval(range);
    EXPECT_EQ(range.lowerBound(), 0.0);
    EXPECT_EQ(range.upperBound(), 1.0);
    // The point is off the segment, so its foot counts: (2.5 - 1) / 2 = 0.75.
    EXPECT_NEAR(segment.paramOf(KoGePoint3d(2.5, 7, 0)), 0.75, 1e-15);
    EXPECT_EQ(segment.length(), 2.0);
    KoGeCurve3d *first = nullptr, *second = nullptr;
    // The cut lies at x = 1 + 0.25 * 2 = 1.5, which leaves a second piece of length 1.5. Both
    // pieces are new objects that the caller has to delete.
    ASSERT_EQ(segment.getSplitCurves(0.25, first, second), Tarn::eOk);
    std::unique_ptr<KoGeCurve3d> a(first), b(second);
    EXPECT_TRUE(static_cast<KoGeLineSeg3d*>(a.get())->endPoint().isEqualTo(KoGePoint3d(1.5, 1, 0)));
    EXPECT_NEAR(b->length(), 1.5, 1e-15);
    // 2.0 lies outside the range 0 to 1.
    EXPECT_EQ(segment.getSplitCurves(2.0, first, second), Tarn::eInvalidInput);
    segment.reverseParam();
    EXPECT_TRUE(segment.startPoint().isEqualTo(KoGePoint3d(3, 1, 0)));
}

TEST(LineSeg, TangentToTwoCircles)
{
    const KoGeCircArc3d left(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    const KoGeCircArc3d right(KoGePoint3d(5, 0, 0), KoGeVector3d::kZAxis, 2.0);
    // Both parameters are passed as variables that hold a starting value. Two circles this far
    // apart have four common tangents, and the checks below accept any one of them.
    double t = 1.5, s = 1.5;
    bool success = false;
    KoGeLineSeg3d tangent;
    tangent.set(left, right, t, s, success);
    ASSERT_TRUE(success);
    // Perpendicular to both radii at the touching points.
    const KoGeVector3d along = tangent.endPoint() - tangent.startPoint();
    EXPECT_NEAR(along.dotProduct(tangent.startPoint() - left.center()), 0.0, 1e-9);
    EXPECT_NEAR(along.dotProduct(tangent.endPoint() - right.center()), 0.0, 1e-9);
}

TEST(CircArc, FromThreePointsAndFromBulge)
{
    KoGeCircArc3d arc;
    // The order is start, a point on the way, end. The middle point decides the sense of turning:
    // going through (0, 1, 0) is counterclockwise about +Z, which gives the normal checked below.
    ASSERT_EQ(arc.set(KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(-1, 0, 0)), Tarn::eOk);
    EXPECT_TRUE(arc.center().isEqualTo(KoGePoint3d::kOrigin));
    EXPECT_NEAR(arc.radius(), 1.0, 1e-15);
    EXPECT_NEAR(arc.endAng() - arc.startAng(), kPi, 1e-15);
    EXPECT_NEAR(arc.normal().z, 1.0, 1e-15);
    // Three points on one line have no circle through them.
    EXPECT_EQ(arc.set(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 1), KoGePoint3d(2, 2, 2)), Tarn::eDegenerateGeometry);

    // A bulge of 1 is a half circle; a negative one turns clockwise about +Z.
    ASSERT_EQ(arc.setFromBulge(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), -1.0), Tarn::eOk);
    EXPECT_TRUE(arc.center().isEqualTo(KoGePoint3d(1, 0, 0)));
    // A bulge is the tangent of a quarter of the swept angle, so tan(pi / 4) = 1 is a half turn.
    // Clockwise from (0, 0) to (2, 0) the arc passes over the top, at (1, 1).
    EXPECT_TRUE(arc.evalPoint(0.5 * (arc.startAng() + arc.endAng())).isEqualTo(KoGePoint3d(1, 1, 0)));
    EXPECT_TRUE(arc.endPoint().isEqualTo(KoGePoint3d(2, 0, 0)));
    // With equal ends there is no chord from which to find a centre.
    EXPECT_EQ(arc.setFromBulge(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 0), 1.0), Tarn::eDegenerateGeometry);
}

TEST(CircArc, ReverseKeepsPointsAndExtentsAreTight)
{
    KoGeCircArc3d arc(KoGePoint3d(2, 3, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 2.0, 0.25 * kPi, 0.75 * kPi);
    // The ends are read before the reversal, as arc is changed in place.
    const KoGePoint3d start = arc.startPoint(), end = arc.endPoint();
    arc.reverseParam();
    EXPECT_TRUE(arc.startPoint().isEqualTo(end));
    EXPECT_TRUE(arc.endPoint().isEqualTo(start));
    KoGePoint3d low, high;
    ASSERT_EQ(arc.getGeomExtents(low, high), Tarn::eOk);
    // The top of the circle, at 90 degrees, lies inside the arc, so high.y is 3 + 2. The bottom
    // does not, so low.y comes from the ends at 45 and 135 degrees: 3 + 2 * sin(45) = 3 + sqrt(2).
    // The full circle would give 1.
    EXPECT_NEAR(high.y, 5.0, 1e-15);
    EXPECT_NEAR(low.y, 3.0 + std::sqrt(2.0), 1e-14);
}

TEST(CircArc, NonUniformScaleGivesAnEllipseWithPrincipalAxes)
{
    const KoGeCircArc3d circle(KoGePoint3d(1, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(1, 1, 0), 1.0, 0.2, 2.0);
    KoGeMatrix3d stretch;
    stretch(0, 0) = 3.0; // x three times, with a shear
    stretch(0, 1) = 0.5;
    // A circular arc cannot hold this image, so transformBy refuses. It is tried on a temporary
    // copy, and transformedCopy is free to answer with another kind of curve.
    EXPECT_EQ(KoGeCircArc3d(circle).transformBy(stretch), Tarn::eNotApplicable);
    std::unique_ptr<KoGeCurve3d> image(circle.transformedCopy(stretch));
    ASSERT_TRUE(image && image->type() == KoGe::kEllipArc3d);
    const auto& ellipse = static_cast<const KoGeEllipArc3d&>(*image);
    EXPECT_NEAR(ellipse.majorAxis().dotProduct(ellipse.minorAxis()), 0.0, 1e-14);
    EXPECT_GE(ellipse.majorRadius(), ellipse.minorRadius());
    // Every point of the arc maps onto the ellipse at the shifted parameter.
    for (double t = 0.2; t <= 2.0; t += 0.3) {
        // The ellipse may start at another angle, because its axes are turned to the principal
        // directions, but parameter steps are kept: t = 0.5 on the circle is startAng() + 0.3
        // here.
        const double shifted = ellipse.startAng() + (t - 0.2);
        EXPECT_TRUE(ellipse.evalPoint(shifted).isEqualTo(stretch * circle.evalPoint(t), KoGeTol(1e-12, 1e-12)));
    }
    // Seen edge-on the circle becomes a segment across its diameter.
    KoGeCircArc3d full(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0);
    // The circle lies in the XY plane and the view runs along Y, within that plane. The radius of
    // 2 gives a segment of length 4.
    std::unique_ptr<KoGeCurve3d> flat(
        full.project(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kYAxis), KoGeVector3d::kYAxis));
    ASSERT_TRUE(flat && flat->type() == KoGe::kLineSeg3d);
    EXPECT_NEAR(static_cast<KoGeLineSeg3d&>(*flat).length(), 4.0, 1e-14);
}

TEST(Nurbs, DefinitionRules)
{
    KoGePoint3dArray four;
    for (int i = 0; i < 4; ++i)
        four.append(KoGePoint3d(i, i * i, 0));
    const double good[] = {0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_TRUE(KoGeNurbCurve3d(3, KoGeKnotVector(8, good), four).isValid());
    // A cubic with four control points needs exactly eight knots, so seven are refused.
    EXPECT_FALSE(KoGeNurbCurve3d(3, KoGeKnotVector(7, good), four).isValid());
    const double decreasing[] = {0, 0, 0, 0, 2, 1, 3, 3, 3, 3};
    // Ten knots go with six control points, so the count is right and only the step from 2 down to
    // 1 makes the curve invalid.
    KoGePoint3dArray six = four;
    six.append(KoGePoint3d(5, 1, 0));
    six.append(KoGePoint3d(6, 0, 0));
    EXPECT_FALSE(KoGeNurbCurve3d(3, KoGeKnotVector(10, decreasing), six).isValid());
    KoGeDoubleArray zero;
    for (int i = 0; i < 4; ++i)
        zero.append(i == 2 ? 0.0 : 1.0);
    EXPECT_FALSE(KoGeNurbCurve3d(3, KoGeKnotVector(8, good), four, zero).isValid());
    // Only a weight of zero is refused here; a negative one passes.
    zero[2] = -2.0;
    EXPECT_TRUE(KoGeNurbCurve3d(3, KoGeKnotVector(8, good), four, zero).isValid());
}

TEST(Nurbs, ExactConicsAndShapeKeepingEdits)
{
    const KoGeCircArc3d arc(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 1, 1), KoGeVector3d(1, 0, 0), 2.5, 0.1, 5.9);
    KoGeNurbCurve3d nurbs(arc);
    ASSERT_TRUE(nurbs.isValid());
    KoGeNurbCurve3d edited(nurbs);
    ASSERT_EQ(edited.insertKnot(2.0, 2), Tarn::eOk);
    ASSERT_EQ(edited.elevateDegree(2), Tarn::eOk);
    // The conic starts as a rational curve of degree 2, and raising it by 2 gives 4.
    EXPECT_EQ(edited.degree(), 4);
    for (int i = 0; i <= 50; ++i) {
        const double t = 0.1 + 5.8 * i / 50;
        // Only the distance to the arc is compared, since at the same parameter the spline and the
        // arc need not be at the same point. The edited spline must match point by point, because
        // neither edit may change the parameterisation.
        EXPECT_NEAR(arc.distanceTo(nurbs.evalPoint(t)), 0.0, 1e-12);
        EXPECT_TRUE(edited.evalPoint(t).isEqualTo(nurbs.evalPoint(t), KoGeTol(1e-11, 1e-11)));
    }
    EXPECT_NEAR(nurbs.length(), arc.length(), 1e-10);

    KoGeNurbCurve3d trimmed(nurbs);
    ASSERT_EQ(trimmed.setInterval(KoGeInterval(1.0, 3.0)), Tarn::eOk);
    // Trimming keeps the parameter values: 2.2 still means the same point and is not mapped to a
    // new range.
    EXPECT_TRUE(trimmed.evalPoint(2.2).isEqualTo(nurbs.evalPoint(2.2), KoGeTol(1e-12, 1e-12)));
    EXPECT_TRUE(trimmed.evalPoint(1.0).isEqualTo(nurbs.evalPoint(1.0), KoGeTol(1e-12, 1e-12)));
}

TEST(Nurbs, FitsThroughPointsWithChordLengthAndNaturalEnds)
{
    KoGePoint3dArray points;
    points.append(KoGePoint3d(0, 0, 0));
    points.append(KoGePoint3d(3, 4, 0));
    points.append(KoGePoint3d(6, 0, 1));
    points.append(KoGePoint3d(9, 4, 0));
    const KoGeNurbCurve3d curve(points);
    ASSERT_TRUE(curve.isValid());
    EXPECT_EQ(curve.degree(), 3);
    KoGeDoubleArray params;
    ASSERT_TRUE(curve.getFitParams(params));
    // Parameters grow by the distance between the points: from (0, 0) to (3, 4) that is 5.
    EXPECT_NEAR(params[1], 5.0, 1e-15);
    for (int i = 0; i < points.length(); ++i)
        EXPECT_TRUE(curve.evalPoint(params[i]).isEqualTo(points[i], KoGeTol(1e-12, 1e-12)));
    KoGePointOnCurve3d at(curve, params[0]);
    // Without given tangents the second derivative vanishes at the ends.
    EXPECT_NEAR(at.deriv(2).length(), 0.0, 1e-12);

    // With tangents given, the ends follow them; a closed set without tangents closes smoothly.
    const KoGeNurbCurve3d tangent(points, KoGeVector3d(0, 2, 0), KoGeVector3d(1, 0, 0));
    KoGePointOnCurve3d start(tangent, 0.0);
    // Only the direction is compared, because normal() drops the length of the derivative.
    EXPECT_NEAR(start.deriv(1).normal().y, 1.0, 1e-12);
    // Repeating the first point is what marks the set as closed.
    points.append(KoGePoint3d(0, 0, 0));
    const KoGeNurbCurve3d closed(points);
    double period = 0.0;
    ASSERT_TRUE(closed.isPeriodic(period));
    KoGeInterval range;
    closed.getInterval(range);
    KoGePointOnCurve3d a(closed, range.lowerBound()), b(closed, range.upperBound());
    // The first and second derivatives agree where the end meets the start, which a curve with
    // natural ends would not ensure.
    EXPECT_TRUE(a.deriv(1).isEqualTo(b.deriv(1), KoGeTol(1e-9, 1e-9)));
    EXPECT_TRUE(a.deriv(2).isEqualTo(b.deriv(2), KoGeTol(1e-9, 1e-9)));

    KoGePoint3dArray same;
    same.append(KoGePoint3d(1, 1, 1));
    same.append(KoGePoint3d(1, 1, 1));
    // Two equal points have a chord of length zero and so give no parameter range.
    EXPECT_FALSE(KoGeNurbCurve3d(same).isValid());
}

TEST(Nurbs, FitWithinToleranceStaysNearThePoints)
{
    KoGePoint3dArray points;
    for (int i = 0; i <= 40; ++i)
        points.append(KoGePoint3d(i * 0.25, std::sin(i * 0.25), 0));
    const KoGeNurbCurve3d curve(points, KoGeTol(1e-3, 1e-6));
    ASSERT_TRUE(curve.isValid());
    // A cubic that passes through all 41 points and has two end conditions needs 43 control
    // points. Fewer show that the tolerance was used to simplify the curve.
    EXPECT_LT(curve.numControlPoints(), 43);
    for (const KoGePoint3d& p : points)
        EXPECT_LE(curve.distanceTo(p), 1e-3);
}

TEST(Nurbs, PeriodicAndOpenRoundTrip)
{
    KoGePoint3dArray points;
    for (int i = 0; i < 6; ++i)
        points.append(KoGePoint3d(std::cos(i * kPi / 3), std::sin(i * kPi / 3), 0));
    points.append(points[0]);
    KoGeNurbCurve3d curve(points);
    ASSERT_TRUE(curve.isValid());
    // makeOpen and makePeriodic change the curve in place, so each works on a copy and the
    // original stays for comparison.
    KoGeNurbCurve3d open(curve);
    ASSERT_EQ(open.makeOpen(), Tarn::eOk);
    double period = 0.0;
    EXPECT_FALSE(open.isPeriodic(period));
    KoGeNurbCurve3d again(open);
    ASSERT_EQ(again.makePeriodic(), Tarn::eOk);
    // The points are the corners of a regular hexagon with sides of length 1. Chord lengths
    // therefore give the range 0 to 6, which this loop covers.
    for (double t = 0.0; t < 6.0; t += 0.37) {
        EXPECT_TRUE(open.evalPoint(t).isEqualTo(curve.evalPoint(t), KoGeTol(1e-11, 1e-11)));
        EXPECT_TRUE(again.evalPoint(t).isEqualTo(curve.evalPoint(t), KoGeTol(1e-9, 1e-9)));
    }
    // An open curve with a corner at its seam stays open.
    KoGePoint3dArray corner;
    corner.append(KoGePoint3d(0, 0, 0));
    corner.append(KoGePoint3d(1, 0, 0));
    corner.append(KoGePoint3d(0, 1, 0));
    corner.append(KoGePoint3d(0, 0, 0));
    // The start tangent is +X and the end tangent -X, so the first derivatives cannot agree at the
    // seam.
    KoGeNurbCurve3d pointed(corner, KoGeVector3d(1, 0, 0), KoGeVector3d(1, 0, 0) * -1.0);
    EXPECT_EQ(pointed.makePeriodic(), Tarn::eNotApplicable);
}

TEST(Nurbs, JoinKeepsBothShapes)
{
    const KoGeCircArc3d arc(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 1.0, 0.0, kPi / 2);
    KoGeNurbCurve3d first(arc);
    // The line begins at (0, 1, 0), where the quarter circle ends; joinWith needs the two to meet.
    // The pieces differ in degree, and only the arc needs unequal weights.
    const KoGeNurbCurve3d second(KoGeLineSeg3d(KoGePoint3d(0, 1, 0), KoGePoint3d(-2, 1, 0)));
    ASSERT_EQ(first.joinWith(second), Tarn::eOk);
    KoGePoint3d end;
    ASSERT_TRUE(first.hasEndPoint(end));
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(-2, 1, 0)));
    EXPECT_NEAR(first.length(), kPi / 2 + 2.0, 1e-9);
    // The joined curve now ends at (-2, 1, 0), away from the start of the second curve, so the
    // same call is refused.
    EXPECT_EQ(first.joinWith(second), Tarn::eInvalidInput);
}

} // namespace

namespace {

TEST(CurveQueries, SeedsDirectionsAreasAndFillets)
{
    const KoGeCircArc3d circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0);
    double area = 0.0;
    ASSERT_EQ(circle.area(0.0, 2 * kPi, area), Tarn::eOk);
    EXPECT_NEAR(area, 4 * kPi, 1e-12);

    // Above a W, from a seed on the first peak the local search stays there; the global one takes the second.
    KoGePoint3dArray fit;
    // The points are (0, 0), (1, 4), (2, 0), (3, 4) and (4, 0), with peaks at x = 1 and x = 3.
    for (int i = 0; i <= 4; ++i)
        fit.append(KoGePoint3d(i, (i % 2) * 4.0, 0));
    const KoGeNurbCurve3d w(fit);
    double param = 0.0;
    // The target is about 1.9 from the fit point (1, 4) and 1.1 from (3, 4), so the local and the
    // global answer must differ.
    const KoGePoint3d target(2.6, 5, 0);
    const KoGePoint3d local = w.closestPointFromSeed(target, w.paramOf(KoGePoint3d(1, 4, 0)), param);
    EXPECT_LT(local.x, 2.0);
    EXPECT_GT(w.closestPointTo(target).x, 2.0);

    // Seen from above, the point over the segment is on it.
    const KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0));
    KoGePoint3d seen;
    ASSERT_EQ(segment.projClosestPointTo(KoGePoint3d(1, 0, 9), KoGeVector3d(0, 0, 1), seen, param), Tarn::eOk);
    EXPECT_TRUE(seen.isEqualTo(KoGePoint3d(1, 0, 0)));
    // A zero vector gives no direction to look along.
    EXPECT_EQ(segment.projClosestPointTo(KoGePoint3d(1, 0, 9), KoGeVector3d(), seen, param), Tarn::eInvalidInput);

    // The fillet of radius 1 between the axes touches both at distance 1 from the corner.
    const KoGeLineSeg3d x(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0)), y(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 5, 0));
    // Both parameters go in as starting values and come back as the touching points: 0.4 is 2
    // units along a segment of length 5, and the result of 0.2 is 1 unit.
    double t = 0.4, s = 0.4;
    bool success = false;
    KoGeCircArc3d fillet;
    fillet.set(x, y, 1.0, t, s, success);
    ASSERT_TRUE(success);
    EXPECT_TRUE(fillet.center().isEqualTo(KoGePoint3d(1, 1, 0)));
    EXPECT_NEAR(t, 0.2, 1e-12);
    EXPECT_NEAR(fillet.endAng() - fillet.startAng(), kPi / 2, 1e-12);

    // An ellipse seen along its normal keeps its shape; a circle seen obliquely becomes an ellipse.
    const KoGePlane ground(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis);
    std::unique_ptr<KoGeCurve3d> oblique(circle.project(ground, KoGeVector3d(1, 0, 1)));
    ASSERT_TRUE(oblique);
    EXPECT_EQ(oblique->type(), KoGe::kCircArc3d); // a circle in the plane itself stays put
    const KoGeCircArc3d tilted(KoGePoint3d(0, 0, 5), KoGeVector3d(1, 0, 1), 1.0);
    std::unique_ptr<KoGeCurve3d> shadow(tilted.orthoProject(ground));
    ASSERT_TRUE(shadow && shadow->type() == KoGe::kEllipArc3d);
    // The circle's normal is at 45 degrees to that of the plane, so one radius keeps its length of
    // 1 and the other shrinks to cos(45) = sqrt(0.5).
    EXPECT_NEAR(static_cast<KoGeEllipArc3d&>(*shadow).minorRadius(), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(shadow->evalPoint(1.0).z, 0.0, 1e-12);
    // A planar spline seen edge-on becomes the segment it covers; a segment seen end-on, nothing.
    KoGePoint3dArray inXZ;
    inXZ.append(KoGePoint3d(0, 0, 0));
    inXZ.append(KoGePoint3d(1, 0, 2));
    inXZ.append(KoGePoint3d(3, 0, -1));
    const KoGeNurbCurve3d spline(inXZ);
    std::unique_ptr<KoGeCurve3d> edge(spline.orthoProject(ground));
    ASSERT_TRUE(edge && edge->type() == KoGe::kLineSeg3d);
    // Seen along Z only the x values remain, and they run from 0 to 3.
    EXPECT_NEAR(edge->length(), 3.0, 1e-9);
    const KoGeLineSeg3d upright(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 4));
    // Both ends fall on one point, and the result is a null pointer that callers have to expect.
    EXPECT_EQ(upright.orthoProject(ground), nullptr);
}

TEST(CurveQueries, ClosestPairOfTwoCurves)
{
    const KoGeLineSeg3d a(KoGePoint3d(-3, 0, 0), KoGePoint3d(3, 0, 0));
    const KoGeLineSeg3d b(KoGePoint3d(1, -3, 2), KoGePoint3d(1, 3, 2));
    KoGePoint3d onB;
    // The return value is the point on the curve the call is made on, and the other curve's point
    // comes back through the argument. In plan the segments cross at (1, 0), two units apart in z.
    const KoGePoint3d onA = a.closestPointTo(b, onB);
    EXPECT_TRUE(onA.isEqualTo(KoGePoint3d(1, 0, 0), KoGeTol(1e-9, 1e-9)));
    EXPECT_TRUE(onB.isEqualTo(KoGePoint3d(1, 0, 2), KoGeTol(1e-9, 1e-9)));
    const KoGeCircArc3d circle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0);
    const KoGeLineSeg3d above(KoGePoint3d(-5, 3, 1), KoGePoint3d(5, 3, 1));
    const KoGePoint3d onCircle = circle.closestPointTo(above, onB);
    // The line passes at y = 3 and z = 1, so the nearest pair is at x = 0 on both.
    EXPECT_TRUE(onCircle.isEqualTo(KoGePoint3d(0, 1, 0), KoGeTol(1e-9, 1e-9)));
    EXPECT_TRUE(onB.isEqualTo(KoGePoint3d(0, 3, 1), KoGeTol(1e-9, 1e-9)));
}

TEST(CurveQueries, DiscontinuitiesOfAJoinedSpline)
{
    // Each segment takes one unit of parameter, so the speeds are 1, 1 and 2. The joint at 1 turns
    // at equal speed, and the joint at 2 goes straight on but twice as fast.
    KoGeNurbCurve3d joined(KoGeLineSeg3d(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    ASSERT_EQ(joined.joinWith(KoGeNurbCurve3d(KoGeLineSeg3d(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0)))), Tarn::eOk);
    ASSERT_EQ(joined.joinWith(KoGeNurbCurve3d(KoGeLineSeg3d(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 3, 0)))), Tarn::eOk);
    KoGeDoubleArray c1, g1;
    joined.getParamsOfC1Discontinuity(c1);
    joined.getParamsOfG1Discontinuity(g1);
    EXPECT_EQ(c1.length(), 2); // the corner and the change of speed
    ASSERT_EQ(g1.length(), 1); // only the corner turns
    EXPECT_NEAR(g1[0], 1.0, 1e-12);
}

TEST(CurveQueries, ZeroSizedCurvesGiveFiniteAnswers)
{
    const KoGeLineSeg3d dot(KoGePoint3d(1, 2, 3), KoGePoint3d(1, 2, 3));
    const KoGeCircArc3d zero(KoGePoint3d(1, 2, 3), KoGeVector3d::kZAxis, 0.0);
    const KoGeCurve3d* curves[] = {&dot, &zero};
    for (const KoGeCurve3d* curve : curves) {
        double param = 0.0;
        EXPECT_TRUE(curve->closestPointTo(KoGePoint3d(5, 5, 5), param).isEqualTo(KoGePoint3d(1, 2, 3)));
        // A projection divided by the squared length would give NaN here, so the parameter is
        // checked as well as the point.
        EXPECT_TRUE(std::isfinite(param));
        EXPECT_EQ(curve->length(), 0.0);
        // A length of 1 cannot be reached on a curve of length 0, and the answer still has to be a
        // number.
        EXPECT_TRUE(std::isfinite(curve->paramAtLength(0.0, 1.0)));
        KoGePoint3dArray points;
        KoGeDoubleArray params;
        curve->getSamplePoints(0.0, 1.0, 1e-3, points, params);
        EXPECT_GE(points.length(), 2);
        KoGeLine3d line;
        // A single point has no direction, so it does not count as linear.
        EXPECT_FALSE(curve->isLinear(line));
    }
    KoGePoint3dArray same;
    same.append(KoGePoint3d(1, 1, 1));
    same.append(KoGePoint3d(1, 1, 1));
    same.append(KoGePoint3d(1, 1, 1));
    // Fitting within a tolerance must refuse coincident points too, although one point would lie
    // within 0.1 of all three.
    EXPECT_FALSE(KoGeNurbCurve3d(same, KoGeTol(0.1, 1e-4)).isValid());
}

} // namespace

namespace {

TEST(KnotVector, MultiplicitiesRangeAndReversal)
{
    const double values[] = {0, 0, 0, 0, 1, 3, 3, 3, 3};
    KoGeKnotVector knots(9, values);
    // The two overloads differ by argument type: a double is looked up as a knot value, an int as
    // an index. Writing 0 for 0.0 would ask for the first knot instead.
    EXPECT_EQ(knots.multiplicityAt(0.0), 4);
    EXPECT_EQ(knots.multiplicityAt(4), 1);
    EXPECT_EQ(knots.numIntervals(), 3);
    EXPECT_TRUE(knots.isNonDecreasing());
    KoGeKnotVector reversed(knots);
    reversed.reverse();
    // Each knot v becomes 0 + 3 - v in reverse order, so the inner knot 1 moves to 2 and the ends
    // stay.
    const double expected[] = {0, 0, 0, 0, 2, 3, 3, 3, 3};
    EXPECT_EQ(reversed, KoGeKnotVector(9, expected));
    ASSERT_EQ(knots.setRange(10.0, 16.0), Tarn::eOk);
    // The range 0 to 3 is stretched to 10 to 16, so the knot 1 goes to 10 + 1 * 2.
    EXPECT_EQ(knots[4], 12.0);
    EXPECT_EQ(KoGeKnotVector().setRange(0.0, 1.0), Tarn::eInvalidInput);

    // End runs longer than the order are accepted; an inner run longer than the order is not.
    KoGePoint3dArray five;
    for (int i = 0; i < 5; ++i)
        five.append(KoGePoint3d(i, 0, 0));
    // The order of a cubic is 4, and here the last value occurs five times. The count is still 5 +
    // 3 + 1 = 9, so the length of the run is all that is in question.
    const double longEnd[] = {0, 0, 0, 0, 1, 1, 1, 1, 1};
    EXPECT_TRUE(KoGeNurbCurve3d(3, KoGeKnotVector(9, longEnd), five).isValid());
    KoGePoint3dArray nine;
    for (int i = 0; i < 9; ++i)
        nine.append(KoGePoint3d(i, i % 2, 0));
    // Thirteen knots suit nine points of degree 3, so the run of five inside the range is the sole
    // reason for the refusal.
    const double innerRun[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2};
    EXPECT_FALSE(KoGeNurbCurve3d(3, KoGeKnotVector(13, innerRun), nine).isValid());
}

TEST(Nurbs, CompactPeriodicFormRoundTrips)
{
    KoGePoint3dArray ring;
    for (int i = 0; i < 5; ++i)
        ring.append(KoGePoint3d(std::cos(i * kPi / 2), std::sin(i * kPi / 2), 0)); // the last repeats the first
    const double knots[] = {0, 1, 2, 3, 4};
    // In this form there is one knot for each point and no added end knots, unlike the eight knots
    // that four points need in the full form.
    const KoGeNurbCurve3d curve(3, KoGeKnotVector(5, knots), ring, true);
    ASSERT_TRUE(curve.isValid());
    int degree = 0;
    // periodic starts as the opposite of what is expected, so the call must have written it.
    bool rational = true, periodic = false;
    KoGeKnotVector back;
    KoGePoint3dArray points;
    KoGeDoubleArray weights;
    curve.getDefinitionData(degree, rational, periodic, back, points, weights);
    EXPECT_TRUE(periodic);
    // The knots come back as they were given, not as a longer list that evaluation may need.
    EXPECT_EQ(back, KoGeKnotVector(5, knots));
    ASSERT_EQ(points.length(), 5);
    EXPECT_TRUE(points[4].isEqualTo(points[0]));
    KoGePointOnCurve3d start(curve, 0.0), end(curve, 4.0);
    EXPECT_TRUE(start.point().isEqualTo(end.point()));
    EXPECT_TRUE(start.deriv(2).isEqualTo(end.deriv(2), KoGeTol(1e-12, 1e-12)));
    // The period is 4, so 5.5 wraps to 1.5.
    EXPECT_TRUE(curve.evalPoint(5.5).isEqualTo(curve.evalPoint(1.5))); // one period on
    ring[4] = KoGePoint3d(9, 9, 9);
    // Once the last point no longer repeats the first, the ring is not closed and the curve is
    // refused.
    EXPECT_FALSE(KoGeNurbCurve3d(3, KoGeKnotVector(5, knots), ring, true).isValid());
}

} // namespace

// Circular and elliptical arcs hold at most one turn: a wider or an unbounded interval is refused and changes
// nothing, and reversing maps the angles a to 2 pi - a.
TEST(Arcs, TakeIntervalsOfAtMostOneTurnAndReverseTheirAngles)
{
    const KoGeCircArc3d circle(KoGePoint3d(1, 2, 3), KoGeVector3d::kZAxis, 2.0);
    const KoGeEllipArc3d ellipse(circle);
    const KoGeCurve3d* const arcs[] = {&circle, &ellipse};
    for (const KoGeCurve3d* original : arcs) {
        // Each arc is changed through a copy, which leaves the const originals alone.
        std::unique_ptr<KoGeCurve3d> arc(original->copy());
        ASSERT_EQ(arc->setInterval(KoGeInterval(0.5, 2.0)), Tarn::eOk);
        // One turn is about 6.283, so 7.0 is too wide.
        EXPECT_EQ(arc->setInterval(KoGeInterval(0.0, 7.0)), Tarn::eInvalidInput);
        EXPECT_EQ(arc->setInterval(KoGeInterval(true, 1.0)), Tarn::eInvalidInput);
        KoGeInterval range;
        arc->getInterval(range);
        // Both refused calls must have left the interval of the last accepted one.
        EXPECT_DOUBLE_EQ(range.lowerBound(), 0.5);
        EXPECT_DOUBLE_EQ(range.upperBound(), 2.0);

        const KoGePoint3d start = arc->evalPoint(0.5), end = arc->evalPoint(2.0);
        arc->reverseParam();
        arc->getInterval(range);
        // The order of the ends swaps with the reversal: 0.5 to 2.0 becomes about 4.283 to 5.783.
        EXPECT_NEAR(range.lowerBound(), 2.0 * kPi - 2.0, 1e-12);
        EXPECT_NEAR(range.upperBound(), 2.0 * kPi - 0.5, 1e-12);
        EXPECT_TRUE(arc->evalPoint(range.lowerBound()).isEqualTo(end));
        EXPECT_TRUE(arc->evalPoint(range.upperBound()).isEqualTo(start));

        // A turn of exactly 2 pi is allowed and may start at any angle, here 1.0.
        ASSERT_EQ(arc->setInterval(KoGeInterval(1.0, 1.0 + 2.0 * kPi)), Tarn::eOk);
        arc->getInterval(range);
        EXPECT_DOUBLE_EQ(range.upperBound() - range.lowerBound(), 2.0 * kPi);
    }
}

namespace {

// A cubic spline that winds round the z axis, counting how often it is evaluated.
class CountingSpline : public KoGeNurbCurve3d
{
public:
    using KoGeNurbCurve3d::KoGeNurbCurve3d;
    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override
    {
        // The count goes up before the call is passed on, so the shape stays that of the base
        // class. evaluate is virtual, so evaluations made inside the base class count as well.
        ++count;
        KoGeNurbCurve3d::evaluate(param, order, point, derivatives);
    }
    mutable long long count = 0;
};

// The extents of a curve of many pieces are found in about one evaluation per sample: each of the 16 samples of a
// piece is evaluated once, and only the few steps that hold an extreme are bisected. They hold a dense sampling
// and are as tight as it.
TEST(Curve3d, ExtentsOfACurveOfManyPiecesEvaluateEachSampleOnce)
{
    constexpr int kCount = 400;
    KoGePoint3dArray points;
    for (int i = 0; i < kCount; ++i) {
        // Twelve points make one turn and z rises slowly. The 33 turns give x and y very many
        // local extremes, which would make a search of every step expensive.
        const double angle = i * 2 * kPi / 12;
        points.append(KoGePoint3d(std::cos(angle), std::sin(angle), 0.01 * i));
    }
    // Clamped ends and one piece between each two interior knots.
    const int pieces = kCount - 3;
    // With 397 pieces the list holds 3 + 398 + 3 = 404 knots, as 400 points of degree 3 need. The
    // loop adds the fourth copy of each end value.
    std::vector<double> knots{0, 0, 0};
    for (int i = 0; i <= pieces; ++i)
        knots.push_back(i);
    knots.insert(knots.end(), {double(pieces), double(pieces), double(pieces)});
    const CountingSpline curve(3, KoGeKnotVector(static_cast<int>(knots.size()), knots.data()), points);
    ASSERT_TRUE(curve.isValid());
    KoGePoint3d low, high;
    ASSERT_EQ(curve.getGeomExtents(low, high), Tarn::eOk);
    // The limit is 2 * 6353 = 12706 evaluations: one for each sample and as many again for
    // bisection. It is checked here because the sampling below raises the same counter.
    EXPECT_LT(curve.count, 2 * (16 * pieces + 1));

    KoGeInterval range;
    curve.getInterval(range);
    // The starting values lie beyond any coordinate, so the first sample replaces them.
    double dense[2][3] = {{1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}};
    for (int i = 0; i <= 20000; ++i) {
        const KoGePoint3d p = curve.evalPoint(range.lowerBound() + range.length() * i / 20000);
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            dense[0][k] = std::min(dense[0][k], c[k]);
            dense[1][k] = std::max(dense[1][k], c[k]);
        }
    }
    const double found[2][3] = {{low.x, low.y, low.z}, {high.x, high.y, high.z}};
    for (int k = 0; k < 3; ++k) {
        // The box must enclose the samples with no slack at all, and the checks after this one
        // limit how far it may stand off.
        EXPECT_LE(found[0][k], dense[0][k]) << k;
        EXPECT_GE(found[1][k], dense[1][k]) << k;
        EXPECT_NEAR(found[0][k], dense[0][k], 1e-4) << k;
        EXPECT_NEAR(found[1][k], dense[1][k], 1e-4) << k;
    }
}

} // namespace

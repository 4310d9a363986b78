// The grips, stretch points and snaps of splines and helices, and where a spline meets other entities, whose caller's
// list cannot grow: eOk with all of them, or eOutOfMemory with the list as it came; before, a point that found no
// room was left out with eOk, and a helix's grip data that found none leaked. Splits, offsets, copies and reads of
// splines under a shortage are here too. This program counts every allocation.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/splines/curve_to_spline.h"
#include "entities/splines/nurbs_data.h"
#include "entities/splines/spline_imp.h"

#include "support/allocations/curve_sweep.h"
#include "support/allocations/grip_sweep.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;

TEST(SplineGripsFailedAllocation, EveryGripIsGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 5; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    const KoDbSpline spline(fits);
    KoDbHelix helix;
    ASSERT_EQ(helix.setTopRadius(2.0), Tarn::eOk);
    ASSERT_EQ(helix.createHelix(), Tarn::eOk);
    EXPECT_GT(sweepGripPoints(spline), 0);
    EXPECT_GT(sweepGripPoints(helix), 0);
    EXPECT_GT(sweepGripData(helix), 0);
}

TEST(SplineSnapsFailedAllocation, EverySnapIsGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 5; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    const KoDbSpline spline(fits);
    KoDbHelix helix;
    ASSERT_EQ(helix.setTopRadius(2.0), Tarn::eOk);
    ASSERT_EQ(helix.createHelix(), Tarn::eOk);
    SnapAt at;
    at.pick = KoGePoint3d(1.2, 1.1, 0);
    at.last = KoGePoint3d(1.5, 3, 0);
    // A search of the curve that samples it more coarsely for want of memory ends within its tolerance.
    constexpr double kSearched = 1e-7;
    {
        SCOPED_TRACE("spline");
        EXPECT_GT(
            sweepSnaps(spline,
                       {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeTan, KoDb::kOsModeNear}, at,
                       kSearched),
            0);
    }
    {
        // The axis points come after the curve's own snaps, and a failure takes both back.
        SCOPED_TRACE("helix");
        EXPECT_GT(sweepSnaps(helix, {KoDb::kOsModeEnd, KoDb::kOsModeCen, KoDb::kOsModeNear}, at, kSearched), 0);
    }
}

// An exact fit of a degree other than three takes its fit points from the control points anew: each run answers
// eOk with the points a run with memory gives, or eOutOfMemory with the fit data as they were. Before, a point
// that found no room was left out and the rest shifted, with eOk.
// Where a spline meets a line, a circle, another spline or a point, in space and seen along a plane, into a list that
// cannot grow: eOk with every point, or eOutOfMemory with the list as it came; before, a point that found no room was
// left out with eOk.
TEST(SplineIntersectionsFailedAllocation, TheMeetingPointsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 5; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    const KoDbSpline spline(fits);
    KoGePoint3dArray across;
    for (int i = 0; i < 5; ++i)
        across.append(KoGePoint3d(i, 1 - i % 2, 0));
    const KoDbSpline other(across);
    const KoDbLine line(KoGePoint3d(-1, 0.5, 0), KoGePoint3d(5, 0.5, 0));
    const KoDbCircle circle(KoGePoint3d(2, 0.5, 0), KoGeVector3d::kZAxis, 1.2);
    const KoDbPoint start(KoGePoint3d(0, 0, 0));
    const KoDbPoint over(KoGePoint3d(0, 0, 6));
    const KoGePlane ground(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    const struct
    {
        const char* name;
        const KoDbEntity& other;
        const KoGePlane* plane;
    } meetings[] = {
        {"line", line, nullptr},        {"line, seen", line, &ground},    {"circle", circle, nullptr},
        {"spline", other, nullptr},     {"spline, seen", other, &ground}, {"point", start, nullptr},
        {"point, seen", over, &ground},
    };
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const auto& each : meetings) {
        SCOPED_TRACE(each.name);
        EXPECT_GT(sweepListFill(held,
                                [&](KoGePoint3dArray& points) {
                                    return each.plane
                                               ? spline.intersectWith(&each.other, KoDb::kOnBothOperands, *each.plane,
                                                                      points, 0, 0)
                                               : spline.intersectWith(&each.other, KoDb::kOnBothOperands, points, 0, 0);
                                }),
                  0);
    }
}

TEST(SplineGripsFailedAllocation, FitDataUpdatedUnderShortageAreWholeOrAsTheyWere)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray controls;
    KoGePoint3dArray fits;
    KoGeDoubleArray params;
    for (int i = 0; i < 6; ++i) {
        controls.append(KoGePoint3d(i, (i * i) % 3, 0));
        fits.append(KoGePoint3d(i, 5, 0));
        params.append(i);
    }
    const double knots[] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    KoGeNurbCurve3d quadratic(2, KoGeKnotVector(9, knots), controls);
    quadratic.setFitDataOnly(fits, params, KoGeVector3d::kXAxis, KoGeVector3d::kXAxis, false, false, 0.0);
    const auto make = [&] {
        auto made = std::make_unique<KoDbSpline>();
        EXPECT_EQ(static_cast<KoDbImpSpline*>(made->imp())->setFromNurbCurve(quadratic), Tarn::eOk);
        return made;
    };
    const auto fitPoints = [](const KoDbSpline& spline) {
        KoGePoint3dArray points;
        int degree = 0;
        double tolerance = -1.0;
        bool tangents = false;
        KoGeVector3d start;
        KoGeVector3d end;
        EXPECT_EQ(spline.getFitData(points, degree, tolerance, tangents, start, end), Tarn::eOk);
        return points;
    };
    const std::unique_ptr<KoDbSpline> reference = make();
    ASSERT_EQ(reference->degree(), 2);
    const KoGePoint3dArray before = fitPoints(*reference);
    ASSERT_EQ(reference->updateFitData(), Tarn::eOk);
    const KoGePoint3dArray updated = fitPoints(*reference);
    ASSERT_GT(updated.length(), 2);
    ASSERT_FALSE(updated == before);
    std::unique_ptr<KoDbSpline> spline;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations([&] { spline = make(); }, [&] { status = spline->updateFitData(); },
                            [&](bool fired) {
                                if (status == Tarn::eOk) {
                                    EXPECT_TRUE(fitPoints(*spline) == updated);
                                    return;
                                }
                                ++failures;
                                EXPECT_TRUE(fired);
                                EXPECT_EQ(status, Tarn::eOutOfMemory);
                                EXPECT_TRUE(fitPoints(*spline) == before);
                            });
    EXPECT_GT(failures, 0);
}

// What a fit spline shows of itself: its fit points and tolerance, and its control points.
struct FitState
{
    KoGePoint3dArray fits;
    double tolerance = -1.0;
    KoGeVector3d start;
    KoGeVector3d end;
    KoGePoint3dArray controls;
    bool operator==(const FitState& other) const
    {
        return fits == other.fits && tolerance == other.tolerance && start.isEqualTo(other.start) &&
               end.isEqualTo(other.end) && controls == other.controls;
    }
};

FitState fitStateOf(const KoDbSpline& spline)
{
    FitState state;
    int degree = 0;
    bool tangents = false;
    EXPECT_EQ(spline.getFitData(state.fits, degree, state.tolerance, tangents, state.start, state.end), Tarn::eOk);
    for (int i = 0; i < spline.numControlPoints(); ++i) {
        KoGePoint3d point;
        EXPECT_EQ(spline.getControlPointAt(i, point), Tarn::eOk);
        state.controls.append(point);
    }
    return state;
}

// A fit spline's fit data read into a list, and its fit tolerance and tangents changed, while memory runs out: each
// run answers eOk with what a run with memory gives, or eOutOfMemory with the list, or the spline, as it came.
TEST(SplineGripsFailedAllocation, FitDataReadOrChangedUnderShortageAreWholeOrAsTheyWere)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 6; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    const KoDbSpline read(fits);
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    EXPECT_GT(sweepListQuery(held,
                             [&](KoGePoint3dArray& points) {
                                 int degree = 0;
                                 double tolerance = 0.0;
                                 bool tangents = false;
                                 KoGeVector3d start;
                                 KoGeVector3d end;
                                 return read.getFitData(points, degree, tolerance, tangents, start, end);
                             }),
              0);

    const std::pair<const char*, std::function<Tarn::ErrorStatus(KoDbSpline&)>> changes[] = {
        {"setFitTol", [](KoDbSpline& spline) { return spline.setFitTol(0.25); }},
        {"setFitTangents",
         [](KoDbSpline& spline) { return spline.setFitTangents(KoGeVector3d(0, 1, 0), KoGeVector3d(1, 1, 0)); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        KoDbSpline reference(fits);
        const FitState before = fitStateOf(reference);
        ASSERT_EQ(change(reference), Tarn::eOk);
        const FitState after = fitStateOf(reference);
        ASSERT_FALSE(after == before);
        std::unique_ptr<KoDbSpline> spline;
        Tarn::ErrorStatus status = Tarn::eOk;
        int failures = 0;
        sweepNothrowAllocations([&] { spline = std::make_unique<KoDbSpline>(fits); }, [&] { status = change(*spline); },
                                [&](bool fired) {
                                    if (status == Tarn::eOk) {
                                        // A fit made while memory ran short may take more control points than
                                        // one with memory; it still keeps the new fit data and their tolerance.
                                        const FitState now = fitStateOf(*spline);
                                        EXPECT_TRUE(now.fits == after.fits);
                                        EXPECT_EQ(now.tolerance, after.tolerance);
                                        EXPECT_TRUE(now.start.isEqualTo(after.start) && now.end.isEqualTo(after.end));
                                        for (const KoGePoint3d& fit : now.fits) {
                                            KoGePoint3d near;
                                            ASSERT_EQ(spline->getClosestPointTo(fit, near), Tarn::eOk);
                                            EXPECT_LE(near.distanceTo(fit), after.tolerance + 1e-9);
                                        }
                                        return;
                                    }
                                    ++failures;
                                    EXPECT_TRUE(fired);
                                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                                    EXPECT_TRUE(fitStateOf(*spline) == before);
                                });
        EXPECT_GT(failures, 0);
    }
}

// Splits of a spline, each allocation failing to null or throwing in turn: eOk with every piece, or a failure with
// nothing left behind and the pieces made before it kept; before, a piece that its list could not take leaked and was
// left out with eOk, a split point that found no room was dropped, and a curve whose definition check threw leaked.
TEST(SplineSplitsFailedAllocation, EveryPieceIsHandedOverOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 7; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    const KoDbSpline spline(fits);
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(spline.getStartParam(start), Tarn::eOk);
    ASSERT_EQ(spline.getEndParam(end), Tarn::eOk);
    KoGeDoubleArray params;
    KoGePoint3dArray points;
    for (int i = 1; i < 5; ++i) {
        const double param = start + (end - start) * i / 5.0;
        KoGePoint3d point;
        ASSERT_EQ(spline.getPointAtParam(param, point), Tarn::eOk);
        params.append(param);
        points.append(point);
    }
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
    } calls[] = {
        {"at parameters", [&](KoDbVoidPtrArray& out) { return spline.getSplitCurves(params, out); }},
        {"at points", [&](KoDbVoidPtrArray& out) { return spline.getSplitCurves(points, out); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_GT(sweepHandedCurves(call.run, OnFailure::madeKept), 0);
    }
}

// Splits of a helix, each allocation that answers null failing in turn (a helix fits each piece anew through
// thousands of allocations that throw, too many to fail each in turn): eOk with every piece, or eOutOfMemory with the
// pieces made before it kept and nothing left behind; before, a piece its list could not take was left out and
// leaked with eOk, and a piece whose fitting ran short was another helix, given with eOk.
TEST(SplineSplitsFailedAllocation, AHelixSplitIsWholeOrAShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbHelix helix;
    ASSERT_EQ(helix.setTopRadius(2.0), Tarn::eOk);
    ASSERT_EQ(helix.setTurns(1.0), Tarn::eOk);
    ASSERT_EQ(helix.createHelix(), Tarn::eOk);
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(helix.getStartParam(start), Tarn::eOk);
    ASSERT_EQ(helix.getEndParam(end), Tarn::eOk);
    KoGeDoubleArray params;
    params.append((start + end) / 2);
    KoGePoint3d middle;
    ASSERT_EQ(helix.getPointAtParam(params[0], middle), Tarn::eOk);
    KoGePoint3dArray points;
    points.append(middle);
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
    } calls[] = {
        {"at parameters", [&](KoDbVoidPtrArray& out) { return helix.getSplitCurves(params, out); }},
        {"at points", [&](KoDbVoidPtrArray& out) { return helix.getSplitCurves(points, out); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_GT(sweepHandedCurves(call.run, OnFailure::madeKept, false), 0);
    }
}

// A spline as text, for telling whether a copy or a read gave the same spline: its fit points where it has them,
// else its control points, knots and weights.
std::string describeSpline(const KoDbSpline& spline)
{
    std::ostringstream out;
    if (spline.isNull())
        return "null";
    if (spline.hasFitData()) {
        KoGePoint3dArray points;
        int degree = 0;
        double tolerance = 0.0;
        bool tangents = false;
        KoGeVector3d start;
        KoGeVector3d end;
        if (spline.getFitData(points, degree, tolerance, tangents, start, end) != Tarn::eOk)
            return "no fit data";
        out << "fit of degree " << degree;
        for (const KoGePoint3d& p : points)
            out << " (" << p.x << ' ' << p.y << ' ' << p.z << ')';
        return out.str();
    }
    kodb::SplineNurbs nurbs;
    if (kodb::readSplineNurbs(spline, nurbs) != Tarn::eOk)
        return "no control data";
    out << "degree " << nurbs.degree << (nurbs.rational ? " rational" : "");
    for (const KoGePoint3d& p : nurbs.points)
        out << " (" << p.x << ' ' << p.y << ' ' << p.z << ')';
    for (const double knot : nurbs.knots)
        out << ' ' << knot;
    for (const double weight : nurbs.weights)
        out << " w" << weight;
    return out.str();
}

// A spline as its reader sees it: its curve, its control points and the flags word it keeps beside them.
std::string describeWithFlags(const KoDbSpline& spline)
{
    std::ostringstream out;
    out << describeSpline(spline) << " controls";
    for (int i = 0; i < spline.numControlPoints(); ++i) {
        KoGePoint3d p;
        if (spline.getControlPointAt(i, p) == Tarn::eOk)
            out << " (" << p.x << ' ' << p.y << ' ' << p.z << ')';
    }
    out << " flags " << static_cast<const KoDbImpSpline*>(spline.imp())->splineType();
    return out.str();
}

// A spline copied, or read from the exchange format, while a list of its points, knots or weights cannot grow: the
// same spline, or no copy and a read that answers eOutOfMemory (or lets the thrown shortage out); before, the value
// that found no room was dropped and the copy or the read made another spline from the rest with eOk.
TEST(SplineFilingFailedAllocation, ACopyOrAReadIsTheSameSplineOrAShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 7; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    const KoDbSpline fitted(fits);
    KoGePoint3dArray controls;
    KoGeDoubleArray knots;
    KoGeDoubleArray weights;
    for (int i = 0; i < 6; ++i) {
        controls.append(KoGePoint3d(i, i % 3, 0));
        weights.append(1.0 + i * 0.25);
    }
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0})
        knots.append(knot);
    const KoDbSpline rational(3, true, false, false, controls, knots, weights);
    for (const KoDbSpline* source : {&fitted, &rational}) {
        const std::string whole = describeSpline(*source);
        SCOPED_TRACE(whole);
        ASSERT_FALSE(source->isNull());
        std::unique_ptr<KoDbSpline> copy;
        int failures = 0;
        // The geometry library lets its own shortage out as a throw, which the copy passes on.
        const auto copyOf = [&] {
            try {
                copy.reset(KoDbSpline::cast(source->clone()));
            } catch (const std::bad_alloc&) {
                copy.reset();
            }
        };
        sweepNothrowAllocations([&] { copy.reset(); }, copyOf,
                                [&](bool fired) {
                                    if (!copy) {
                                        ++failures;
                                        EXPECT_TRUE(fired);
                                        return;
                                    }
                                    EXPECT_EQ(describeSpline(*copy), whole) << "a copy";
                                });
        EXPECT_GT(failures, 0);

        BagOutFiler out;
        ASSERT_EQ(static_cast<const KoDbImpSpline*>(source->imp())->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        std::unique_ptr<BagInFiler> in;
        std::unique_ptr<KoDbSpline> read;
        Tarn::ErrorStatus status = Tarn::eOk;
        failures = 0;
        sweepNothrowAllocations(
            [&] {
                in = std::make_unique<BagInFiler>(chain, nullptr);
                read = std::make_unique<KoDbSpline>();
            },
            [&] {
                try {
                    status = static_cast<KoDbImpSpline*>(read->imp())->ztxInFields(in.get());
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
            },
            [&](bool fired) {
                if (status != Tarn::eOk) {
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    return;
                }
                EXPECT_EQ(describeSpline(*read), whole) << "a read";
            });
        EXPECT_GT(failures, 0);
        in.reset();
        (void)koutRelRb(chain);
    }
}

// A curve turned into a spline, and a spline into a hatch boundary's edge, each allocation failing to null or
// throwing in turn: the same spline or edge, or a failure (eOutOfMemory, or the thrown shortage) with no spline, the
// lists as they came and nothing left behind; before, a vertex, knot or control point that found no room was left
// out and another spline given with eOk, a line gave no spline with eOk, and an edge its list could not take leaked
// with its type listed.
TEST(SplineConversionFailedAllocation, ASplineOrAnEdgeIsWholeOrAShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPolyline polyline;
    for (unsigned int i = 0; i < 6; ++i)
        ASSERT_EQ(polyline.addVertexAt(i, KoGePoint2d(i, (i * 7) % 3)), Tarn::eOk);
    const KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 1, 0));
    KoGePoint3dArray controls;
    KoGeDoubleArray knots;
    KoGeDoubleArray weights;
    for (int i = 0; i < 6; ++i) {
        controls.append(KoGePoint3d(i, i % 3, 0));
        weights.append(1.0 + i * 0.25);
    }
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0})
        knots.append(knot);
    const KoDbSpline rational(3, true, false, false, controls, knots, weights);
    const struct
    {
        const char* name;
        const KoDbEntity* entity;
    } sources[] = {{"polyline", &polyline}, {"line", &line}, {"spline", &rational}};
    for (const auto& [name, entity] : sources) {
        SCOPED_TRACE(name);
        KoDbSpline* made = nullptr;
        ASSERT_EQ(kodb::curveToSpline(entity, made), Tarn::eOk);
        ASSERT_NE(made, nullptr);
        const std::string whole = describeSpline(*made);
        delete made;
        for (const bool nothrow : {true, false}) {
            SCOPED_TRACE(nothrow ? "failing to null" : "throwing");
            Tarn::ErrorStatus status = Tarn::eOk;
            std::int64_t live = 0;
            int failures = 0;
            sweepAllocations(
                nothrow,
                [&] {
                    made = nullptr;
                    live = threadLiveBlocks();
                },
                [&] {
                    try {
                        status = kodb::curveToSpline(entity, made);
                    } catch (const std::bad_alloc&) {
                        status = Tarn::eOutOfMemory;
                    }
                },
                [&](bool fired) {
                    if (status == Tarn::eOk) {
                        EXPECT_NE(made, nullptr);
                        if (made) {
                            EXPECT_EQ(describeSpline(*made), whole);
                        }
                    } else {
                        ++failures;
                        EXPECT_TRUE(fired);
                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                        EXPECT_EQ(made, nullptr);
                    }
                    delete made;
                    EXPECT_EQ(threadLiveBlocks(), live) << "left behind";
                });
            EXPECT_GT(failures, 0);
        }
    }

    const KoGePlane plane(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    KoArray<std::int32_t> types;
    KoArray<KoGeNurbCurve2d*> edges;
    ASSERT_EQ(kodb::splineToNurbEdge(rational, plane, true, types, edges), Tarn::eOk);
    ASSERT_EQ(edges.length(), 1);
    EXPECT_EQ(edges[0]->numControlPoints(), 6);
    delete edges[0];
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "an edge, failing to null" : "an edge, throwing");
        Tarn::ErrorStatus status = Tarn::eOk;
        std::int64_t live = 0;
        int failures = 0;
        sweepAllocations(
            nothrow,
            [&] {
                types = KoArray<std::int32_t>();
                edges = KoArray<KoGeNurbCurve2d*>();
                live = threadLiveBlocks();
            },
            [&] {
                try {
                    status = kodb::splineToNurbEdge(rational, plane, true, types, edges);
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
            },
            [&](bool fired) {
                EXPECT_EQ(types.length(), edges.length());
                if (status == Tarn::eOk) {
                    // The curve the geometry library builds under a shortage may come out empty, which it does
                    // not tell; the edge's presence is what is checked here.
                    ASSERT_EQ(edges.length(), 1);
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_EQ(edges.length(), 0);
                }
                for (KoGeNurbCurve2d* edge : edges)
                    delete edge;
                types = KoArray<std::int32_t>();
                edges = KoArray<KoGeNurbCurve2d*>();
                EXPECT_EQ(threadLiveBlocks(), live) << "left behind";
            });
        EXPECT_GT(failures, 0);
    }
}

// A spline's fit grips and control grips moved while memory runs out, each allocation that answers null failing in
// turn: eOk with the spline a move with memory gives, or a shortage with the spline as it was; before, a grip or a fit
// point that found no room was left out and another spline made with eOk, and a move of control grips whose fit
// points then found no room kept the control points moved.
TEST(SplineGripsFailedAllocation, AGripMoveIsWholeOrAShortage)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 6; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    const KoDbSpline fitted(fits);
    KoGePoint3dArray controls;
    KoGeDoubleArray knots;
    for (int i = 0; i < 6; ++i)
        controls.append(KoGePoint3d(i, i % 3, 0));
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0})
        knots.append(knot);
    const KoDbSpline plain(3, false, false, false, controls, knots, KoGeDoubleArray());
    // A drawing that shows control frames gives a fit spline control grips after its fit grips: grip 1 is a fit
    // point, grip 8 the third control point.
    KoDbDatabase framed;
    ASSERT_EQ(framed.setSplframe(true), Tarn::eOk);
    const KoDbObjectId space = framed.currentSpaceId();
    const KoGeVector3d offset(0.0, 0.5, 0.25);
    const struct
    {
        const char* name;
        const KoDbSpline* source;
        bool inDrawing;
        std::vector<std::int32_t> grips;
        bool nothrow;
    } moves[] = {
        {"fit grips", &fitted, false, {1, 3}, true},
        {"control grips", &plain, false, {1, 3}, true},
        {"fit and control grips", &fitted, true, {1, 8}, true},
        {"fit and control grips, allocations that throw", &fitted, true, {1, 8}, false},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        KoArray<std::int32_t> moved;
        for (const std::int32_t grip : move.grips)
            moved.append(grip);
        // Each run moves a fresh copy of the source, in the drawing when asked.
        KoDbSpline* spline = nullptr;
        KoDbObjectId id;
        std::unique_ptr<KoDbSpline> loose;
        const auto fresh = [&] {
            if (!move.inDrawing) {
                loose.reset(KoDbSpline::cast(move.source->clone()));
                spline = loose.get();
                return;
            }
            id = appendToBlock(space, KoDbSpline::cast(move.source->clone()));
            spline = nullptr;
        };
        const auto onSpline = [&](KoDb::OpenMode mode, const std::function<void(KoDbSpline&)>& use) {
            if (!move.inDrawing) {
                use(*spline);
                return;
            }
            KoDbObjectPointer<KoDbSpline> opened(id, mode);
            ASSERT_EQ(opened.status(), Tarn::eOk);
            use(*opened.object());
        };
        std::string before;
        fresh();
        onSpline(KoDb::kForRead, [&](KoDbSpline& s) { before = describeWithFlags(s); });
        std::string whole;
        onSpline(KoDb::kForWrite, [&](KoDbSpline& s) {
            KoGePoint3dArray grips;
            KoArray<std::int32_t> modes;
            KoArray<std::int32_t> ids;
            ASSERT_EQ(s.getGripPoints(grips, modes, ids), Tarn::eOk);
            EXPECT_EQ(grips.length(), move.inDrawing ? 6 + s.numControlPoints() : 6);
            ASSERT_EQ(s.moveGripPointsAt(moved, offset), Tarn::eOk);
            whole = describeWithFlags(s);
        });
        SCOPED_TRACE(whole);
        ASSERT_NE(whole, before);
        Tarn::ErrorStatus status = Tarn::eOk;
        int failures = 0;
        sweepAllocations(
            move.nothrow, fresh,
            [&] {
                // The geometry library, and the opening of the spline, let their shortage out as a throw.
                try {
                    onSpline(KoDb::kForWrite, [&](KoDbSpline& s) { status = s.moveGripPointsAt(moved, offset); });
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
            },
            [&](bool fired) {
                onSpline(KoDb::kForRead, [&](KoDbSpline& s) {
                    if (status == Tarn::eOk) {
                        EXPECT_EQ(describeWithFlags(s), whole);
                        return;
                    }
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_EQ(describeWithFlags(s), before);
                });
            });
        EXPECT_GT(failures, 0);
    }
}

// A spline's offset in a plane whose pieces are fitted one by one, with a shortage thrown while the second piece is
// being converted (every allocation of such an offset failing in turn would take millions of runs, so the test
// counts its way to the middle of the second piece's fit): the throw comes out with the first piece handed out after
// the caller's own, as a conversion that fails leaves the pieces before it, and nothing else left behind; so does a
// list that answers it has no room for the last piece, with the two before it. Before, the pieces were taken back.
TEST(SplineOffsetsFailedAllocation, AShortageWhileAPieceIsConvertedKeepsThePiecesBefore)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 9; ++i)
        fits.append(KoGePoint3d(i * 0.5, std::sin(i * 0.5 * M_PI), 0));
    const KoDbSpline spline(fits);
    constexpr double distance = 0.3;

    // What converting each piece of the geometry's offset takes, the pieces of its one composite.
    std::vector<std::int64_t> converting;
    {
        const KoGeNurbCurve3d* held = static_cast<const KoDbImpSpline*>(spline.imp())->nurbs();
        ASSERT_NE(held, nullptr);
        KoGeCurve3dArray offsets;
        ASSERT_EQ(held->getTrimmedOffset(-distance, KoGeVector3d::kZAxis, offsets, KoGe::kExtend), Tarn::eOk);
        ASSERT_EQ(offsets.length(), 1);
        const std::unique_ptr<KoGeCurve3d> offset(offsets[0]);
        ASSERT_EQ(offset->type(), KoGe::kCompositeCrv3d);
        const auto& composite = static_cast<const KoGeCompositeCurve3d&>(*offset);
        for (int k = 0; k < composite.numCurves(); ++k) {
            KoDbCurve* made = nullptr;
            const std::int64_t before = threadAllocationCount();
            ASSERT_EQ(kodbConvertGelibCurveToKoDbCurve(*composite.curveAt(k), made, nullptr, KoGeContext::gTol),
                      Tarn::eOk);
            converting.push_back(threadAllocationCount() - before);
            delete made;
        }
    }
    ASSERT_EQ(converting.size(), 3u);

    KoDbLine held(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    KoDbVoidPtrArray curves;
    curves.append(&held);
    const std::int64_t before = threadAllocationCount();
    ASSERT_EQ(spline.getOffsetCurvesGivenPlaneNormal(KoGeVector3d::kZAxis, distance, curves), Tarn::eOk);
    const std::int64_t whole = threadAllocationCount() - before;
    ASSERT_EQ(curves.length(), 4);
    const std::string first = describeCurve(*static_cast<const KoDbCurve*>(curves[1]));
    for (int i = 1; i < curves.length(); ++i)
        delete static_cast<KoDbEntity*>(curves[i]);
    curves = KoDbVoidPtrArray();
    curves.append(&held);

    // The middle of the second piece's fit, counted back from the end past the third piece.
    const std::int64_t nth = whole - converting[2] - converting[1] / 2;
    const std::int64_t live = threadLiveBlocks();
    bool thrown = false;
    {
        ScopedAllocationFault fault(nth);
        try {
            (void)spline.getOffsetCurvesGivenPlaneNormal(KoGeVector3d::kZAxis, distance, curves);
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        EXPECT_TRUE(fault.failed());
    }
    EXPECT_TRUE(thrown);
    ASSERT_EQ(curves.length(), 2);
    EXPECT_EQ(curves[0], &held);
    EXPECT_EQ(describeCurve(*static_cast<const KoDbCurve*>(curves[1])), first);
    for (int i = 1; i < curves.length(); ++i)
        delete static_cast<KoDbEntity*>(curves[i]);
    EXPECT_EQ(threadLiveBlocks(), live) << "left behind";

    // A list that cannot grow for the last piece keeps the two handed out before it: its growth is the last of the
    // allocations that answer null.
    const auto fresh = [&] {
        curves = KoDbVoidPtrArray(0, 1);
        curves.append(&held);
    };
    fresh();
    std::int64_t nulled = 0;
    {
        ScopedNothrowAllocationFault count(0);
        ASSERT_EQ(spline.getOffsetCurvesGivenPlaneNormal(KoGeVector3d::kZAxis, distance, curves), Tarn::eOk);
        nulled = ScopedNothrowAllocationFault::seen();
    }
    ASSERT_EQ(curves.length(), 4);
    std::vector<std::string> pieces;
    for (int i = 1; i < curves.length(); ++i) {
        pieces.push_back(describeCurve(*static_cast<const KoDbCurve*>(curves[i])));
        delete static_cast<KoDbEntity*>(curves[i]);
    }
    fresh();
    const std::int64_t liveShort = threadLiveBlocks();
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        ScopedNothrowAllocationFault fault(nulled);
        status = spline.getOffsetCurvesGivenPlaneNormal(KoGeVector3d::kZAxis, distance, curves);
        EXPECT_TRUE(fault.failed());
    }
    EXPECT_EQ(status, Tarn::eOutOfMemory);
    ASSERT_EQ(curves.length(), 3);
    EXPECT_EQ(curves[0], &held);
    for (int i = 1; i < curves.length(); ++i) {
        EXPECT_EQ(describeCurve(*static_cast<const KoDbCurve*>(curves[i])), pieces[i - 1]);
        delete static_cast<KoDbEntity*>(curves[i]);
    }
    curves.setLogicalLength(1);
    EXPECT_EQ(threadLiveBlocks(), liveShort) << "left behind";
}

// A spline moved while memory runs short, each allocation that answers null failing in turn: the move is done, its
// flags word as the move leaves it or as it was when reading the moved curve ran short, and answers eOk; before, a
// shortage in that read answered eOutOfMemory with the spline already moved.
TEST(SplineTransformFailedAllocation, AMoveIsDoneWhateverTheFlagsReadFinds)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoGePoint3dArray fits;
    for (int i = 0; i < 5; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    const KoGeMatrix3d move = KoGeMatrix3d::translation(KoGeVector3d(2, 3, 4));
    std::unique_ptr<KoDbSpline> spline;
    std::uint32_t flags = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    const int runs = sweepNothrowAllocations(
        [&] {
            spline = std::make_unique<KoDbSpline>(fits);
            flags = static_cast<const KoDbImpSpline*>(spline->imp())->splineType();
        },
        [&] { status = spline->transformBy(move); },
        [&](bool) {
            EXPECT_EQ(status, Tarn::eOk);
            KoGePoint3d start;
            ASSERT_EQ(spline->getStartPoint(start), Tarn::eOk);
            EXPECT_TRUE(start.isEqualTo(KoGePoint3d(2, 3, 4)));
            EXPECT_EQ(static_cast<const KoDbImpSpline*>(spline->imp())->splineType(), flags);
        });
    EXPECT_GT(runs, 0);
}

// The splines the sweeps change: a fit spline through six points, and a control-point spline of degree three over
// six points whose one free inner knot is the one given.
struct SweptSplines
{
    explicit SweptSplines(double innerKnot)
    {
        for (int i = 0; i < 6; ++i) {
            fits.append(KoGePoint3d(i, i % 2, 0));
            controls.append(KoGePoint3d(i, i % 3, i % 2));
        }
        for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, innerKnot, 3.0, 3.0, 3.0, 3.0})
            knots.append(knot);
        fitted = std::make_unique<KoDbSpline>(fits);
        plain = std::make_unique<KoDbSpline>(3, false, false, false, controls, knots, KoGeDoubleArray());
    }
    KoGePoint3dArray fits;
    KoGePoint3dArray controls;
    KoGeDoubleArray knots;
    std::unique_ptr<KoDbSpline> fitted;
    std::unique_ptr<KoDbSpline> plain;
};

// A change made to a copy of the source while memory runs out, each allocation that answers null failing in turn:
// eOk with the spline the change gives with memory, or a shortage with the spline as it was. The geometry library
// lets its own shortage out as a throw.
void sweepSplineChange(const KoDbSpline& source, const std::function<Tarn::ErrorStatus(KoDbSpline&)>& change)
{
    const std::string before = describeWithFlags(source);
    SCOPED_TRACE(before);
    std::unique_ptr<KoDbSpline> spline(KoDbSpline::cast(source.clone()));
    ASSERT_EQ(change(*spline), Tarn::eOk);
    const std::string after = describeWithFlags(*spline);
    ASSERT_NE(after, before);
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations([&] { spline.reset(KoDbSpline::cast(source.clone())); },
                            [&] {
                                try {
                                    status = change(*spline);
                                } catch (const std::bad_alloc&) {
                                    status = Tarn::eOutOfMemory;
                                }
                            },
                            [&](bool fired) {
                                if (status == Tarn::eOk) {
                                    EXPECT_EQ(describeWithFlags(*spline), after);
                                    return;
                                }
                                ++failures;
                                EXPECT_TRUE(fired);
                                EXPECT_EQ(status, Tarn::eOutOfMemory);
                                EXPECT_EQ(describeWithFlags(*spline), before);
                            });
    EXPECT_GT(failures, 0);
}

// A spline given a new curve while memory runs out, each allocation that answers null failing in turn: eOk with the
// curve and flags a run with memory gives, or a shortage with the spline's own curve and flags; before, the new
// curve was held with the flags of the old one (a fit spline's fit bits on a curve without fit data, a plane's bit on
// a curve out of it).
TEST(SplineCurveFailedAllocation, ANewCurveIsHeldWithItsFlagsOrNotAtAll)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const SweptSplines splines(2.0);
    const KoGePoint3dArray& fits = splines.fits;
    const KoGePoint3dArray& controls = splines.controls;
    const KoGeDoubleArray& knots = splines.knots;
    const KoDbSpline& fitted = *splines.fitted;
    const KoDbSpline& plain = *splines.plain;
    const KoGeNurbCurve3d library(3, KoGeKnotVector(knots.length(), knots.asArrayPtr()), controls);
    const struct
    {
        const char* name;
        const KoDbSpline* source;
        std::function<Tarn::ErrorStatus(KoDbSpline&)> change;
    } changes[] = {
        {"control points for fit data", &fitted,
         [&](KoDbSpline& spline) {
             return spline.setNurbsData(3, false, false, false, controls, knots, KoGeDoubleArray());
         }},
        {"fit data for control points", &plain,
         [&](KoDbSpline& spline) {
             return spline.setFitData(fits, 3, 0.0, KoGeVector3d::kXAxis, KoGeVector3d::kXAxis);
         }},
        {"a library curve for fit data", &fitted,
         [&](KoDbSpline& spline) { return static_cast<KoDbImpSpline*>(spline.imp())->setFromNurbCurve(library); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        sweepSplineChange(*change.source, change.change);
    }
}

// A spline reversed or extended while memory runs out, each allocation that answers null failing in turn: eOk with
// the spline a change with memory gives, or a shortage with the spline as it was. Before, a fit spline whose fit data
// found no room was reversed as a control-point spline and lost its fit data with eOk, a reversed knot that found
// none was read past the end of the list, and an extension was fitted through the samples that found room.
TEST(SplineCurveFailedAllocation, AReversalOrAnExtensionIsWholeOrTheSplineAsItWas)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const SweptSplines splines(2.5);
    const KoDbSpline& fitted = *splines.fitted;
    const KoDbSpline& plain = *splines.plain;
    double end = 0.0;
    ASSERT_EQ(plain.getEndParam(end), Tarn::eOk);
    const struct
    {
        const char* name;
        const KoDbSpline* source;
        std::function<Tarn::ErrorStatus(KoDbSpline&)> change;
    } changes[] = {
        {"a fit spline reversed", &fitted, [](KoDbSpline& s) { return s.reverseCurve(); }},
        {"a control-point spline reversed", &plain, [](KoDbSpline& s) { return s.reverseCurve(); }},
        {"a control-point spline extended", &plain, [&](KoDbSpline& s) { return s.extend(end + 1.0); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        sweepSplineChange(*change.source, change.change);
    }
}

} // namespace

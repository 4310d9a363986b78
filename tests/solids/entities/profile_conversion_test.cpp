/*
 * Runs drawing entities through the profile conversion calls and checks the regions, wire bodies
 * and splines that come back. Quadrilaterals go in as entities and come out as region entities
 * that the test deletes, while curves, faces and paths come out as wire bodies that go back
 * through modelerDeleteEntity. The spline tests turn the modeler setting on just while a spline is
 * built, so that the modeler holds it, and turn it off again before the spline is queried or
 * extended. Tests that need a current entity or a listing reach them through the shared mHost,
 * whose state has to be put back when it is changed.
 */
#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/solids/entities/region.h>

#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solid_support.h"
#include "solids/entities/profile_conversion.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

using namespace kodb::test;
using kodb::WireLoopStatus;

constexpr double pi = std::numbers::pi;

using ProfileConversion = SolidTest;

// Gives -1.0 unless the array holds exactly one entity, so an empty or split result cannot match
// the positive area a successful case expects. The cast is unchecked: the single entity must
// really be a region.
double regionArea(const KoArray<KoDbEntity*>& out)
{
    double area = -1.0;
    if (out.length() == 1) {
        EXPECT_EQ(static_cast<const KoDbRegion*>(out[0])->getArea(area), Tarn::eOk);
    }
    return area;
}

// The converted entities belong to the caller, who deletes them here. Setting the length to zero
// drops the dangling pointers, so the array can be filled again.
void release(KoArray<KoDbEntity*>& out)
{
    for (std::int32_t i = 0; i < out.length(); ++i)
        delete out[i];
    out.setLogicalLength(0);
}

// Quadrilaterals stand in as the regions of their distinct corners; crossing, flat or bent ones are refused.
TEST_F(ProfileConversion, QuadrilateralsBecomeRegions)
{
    // The bow-tie face and the trace have the same four corners. Taken in order they give edges
    // (1,0)-(0,1) and (1,1)-(0,0), which cross at (0.5, 0.5), so the face is refused. The trace
    // swaps its last two corners and bounds the unit square, area 1.
    const struct
    {
        const char* name;
        std::unique_ptr<KoDbEntity> entity;
        Tarn::ErrorStatus status;
        // Compared just for cases that expect eOk; the -1.0 of the refused ones is a filler.
        double area;
    } cases[] = {
        {"a face with two equal corners is a triangle",
         std::make_unique<KoDbFace>(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0),
                                    KoGePoint3d(0, 2, 0)),
         Tarn::eOk, 2.0},
        {"a face of two corners",
         std::make_unique<KoDbFace>(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(2, 0, 0),
                                    KoGePoint3d(0, 0, 0)),
         Tarn::eDegenerateGeometry, -1.0},
        {"a bow-tie face",
         std::make_unique<KoDbFace>(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0),
                                    KoGePoint3d(1, 1, 0)),
         Tarn::eDegenerateGeometry, -1.0},
        {"a bent face",
         std::make_unique<KoDbFace>(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 1),
                                    KoGePoint3d(0, 1, 0)),
         Tarn::eNonPlanarEntity, -1.0},
        {"a trace runs its corners across: a square",
         std::make_unique<KoDbTrace>(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0),
                                     KoGePoint3d(1, 1, 0)),
         Tarn::eOk, 1.0},
    };
    // Taken by reference because each case owns its entity through a unique_ptr and cannot be
    // copied.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KoArray<KoDbEntity*> out;
        EXPECT_EQ(kodb::convertProfileEntity(c.entity.get(), false, out), c.status);
        if (c.status == Tarn::eOk) {
            EXPECT_NEAR(regionArea(out), c.area, 1e-9);
        }
        // Runs for refused cases too, where it copes with an empty array.
        release(out);
    }
    KoArray<KoDbEntity*> out;
    // A full circle succeeds but produces no entity, so eOk alone does not promise that out[0]
    // exists; callers have to look at the length as well.
    const KoDbCircle usable(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
    EXPECT_EQ(kodb::convertProfileEntity(&usable, false, out), Tarn::eOk);
    EXPECT_EQ(out.length(), 0);
    EXPECT_EQ(kodb::convertProfileEntity(nullptr, false, out), Tarn::eInvalidInput);
}

// A curve's wire comes with its ends, closure and plane; a curve too short gives none, an arc short of a full turn
// by less than the resolution counts as closed.
TEST_F(ProfileConversion, CurvesGiveWiresWithWhatTheyAreLike)
{
    // These outputs are reused by each call below. The starting values of closed and planarity
    // differ from what the first checked wire must report, so a call that left them unwritten
    // would fail.
    double start[3];
    double end[3];
    double normal[3];
    std::int32_t closed = -1;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    BODY* wire = nullptr;

    // Success with a null wire is a legal result: the 1e-8 long line is no error, but it has
    // nothing to build.
    const KoDbLine tiny(KoGePoint3d(0, 0, 0), KoGePoint3d(1e-8, 0, 0));
    ASSERT_EQ(kodb::currentEntityToWireBody(wire, start, end, closed, planarity, normal, &tiny), Tarn::eOk);
    EXPECT_EQ(wire, nullptr);

    // On a unit circle the missing angle of 1e-8 is also a gap of about 1e-8 in length, the same
    // size as the line above that was too short to count.
    const KoDbArc almost(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0, 0.0, 2 * pi - 1e-8);
    ASSERT_EQ(kodb::currentEntityToWireBody(wire, start, end, closed, planarity, normal, &almost), Tarn::eOk);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(planarity, KoDb::kPlanar);
    EXPECT_DOUBLE_EQ(normal[2], 1.0);
    (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(wire));

    // A straight line lies in many planes, so it reports kLinear, and its normal is not looked at.
    const KoDbLine line(KoGePoint3d(1, 2, 3), KoGePoint3d(4, 2, 3));
    ASSERT_EQ(kodb::currentEntityToWireBody(wire, start, end, closed, planarity, normal, &line), Tarn::eOk);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(planarity, KoDb::kLinear);
    EXPECT_DOUBLE_EQ(end[0], 4.0);
    (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(wire));
    // A null entity means the current one of the working drawing. This test has not named any yet,
    // so the call has nothing to open.
    EXPECT_EQ(kodb::currentEntityToWireBody(wire, start, end, closed, planarity, normal, nullptr), Tarn::eInvalidInput);

    // A 3D face's plane comes from its distinct corners, facing the way they turn; corners on one line are linear.
    for (const bool straight : {false, true}) {
        // The flat case is a square of side 2 running counterclockwise seen from +z, hence the
        // normal of +1 in z. The straight case has corners at x = 0, 2, 3 and 3 on one axis, the
        // last two coinciding, so no plane can be derived from them.
        const KoDbFace face(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0),
                            straight ? KoGePoint3d(3, 0, 0) : KoGePoint3d(2, 2, 0),
                            KoGePoint3d(straight ? 3 : 0, straight ? 0 : 2, 0));
        ASSERT_EQ(kodb::currentEntityToWireBody(wire, start, end, closed, planarity, normal, &face), Tarn::eOk);
        EXPECT_EQ(planarity, straight ? KoDb::kLinear : KoDb::kPlanar);
        if (!straight) {
            EXPECT_DOUBLE_EQ(normal[2], 1.0);
        }
        // Whether the straight face yields a wire is left open, so the deletion has to allow for
        // null.
        if (wire)
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(wire));
    }

    // Without an entity, the working drawing's current one; a number that names no live object opens nothing.
    KoDbDatabase drawing;
    // The call with a null entity looks in the host's working drawing, so the drawing must be set
    // before the current entity is named and looked up.
    mHost.setWorkingDatabase(&drawing);
    KoDbGlobals* globals = getGlobalsOf(&drawing);
    ASSERT_NE(globals, nullptr);
    const KoDbObjectId id =
        appendToBlock(drawing.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 5, 0)));
    // The value 12345 goes first as an address with no object behind it, then the id of the line
    // just appended, which ends at y = 5.
    for (const std::uint64_t address : {std::uint64_t{12345}, id.asValue()}) {
        globals->SetCurrentEntityAddress(static_cast<std::int64_t>(address));
        const Tarn::ErrorStatus status =
            kodb::currentEntityToWireBody(wire, start, end, closed, planarity, normal, nullptr);
        EXPECT_EQ(status, address == id.asValue() ? Tarn::eOk : Tarn::eInvalidInput);
        // The pointer may still hold the address of a wire deleted earlier, so on the failing pass
        // this also requires the call to reset it to null.
        EXPECT_EQ(wire != nullptr, status == Tarn::eOk);
        if (wire) {
            EXPECT_DOUBLE_EQ(end[1], 5.0);
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(wire));
        }
    }
    globals->SetCurrentEntityAddress(0);
    // The drawing is a local of this test, so the host must let go of it before it is destroyed at
    // the closing brace.
    mHost.setWorkingDatabase(nullptr);
}

// An open 3D polyline out of one plane is a path; closed it is not. A wire whose edges cross is found out.
TEST_F(ProfileConversion, PathsAndCrossingWires)
{
    // The first three points lie in z = 0 and the last rises to z = 1, so no single plane holds
    // the path.
    KoArray<KoGePoint3d> bent;
    bent.append(KoGePoint3d(0, 0, 0));
    bent.append(KoGePoint3d(1, 0, 0));
    bent.append(KoGePoint3d(1, 1, 0));
    bent.append(KoGePoint3d(1, 1, 1));
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        KoDb3dPolyline path(KoDb::k3dSimplePoly, bent, closed);
        BODY* wire = nullptr;
        // The result is 1 or 0 rather than an error status, and a valid path also hands over a
        // wire that the caller must delete.
        EXPECT_EQ(kodb::pathIsValid(&path, wire), closed ? 0 : 1);
        EXPECT_EQ(wire != nullptr, !closed);
        if (wire)
            (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(wire));
    }

    // Both point lists repeat their first point to close the loop. In the figure of eight, edge
    // (0,0)-(1,1) meets edge (1,0)-(0,1) at (0.5, 0.5), in the middle of both.
    const struct
    {
        const char* name;
        std::vector<KoGePoint3d> points;
        WireLoopStatus status;
    } wires[] = {
        {"a square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, WireLoopStatus::kNone},
        {"a figure of eight", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, WireLoopStatus::kCrossing},
    };
    for (const auto& w : wires) {
        SCOPED_TRACE(w.name);
        BODY* wire = nullptr;
        // One bulge goes with each point, and zero makes the edge straight.
        const std::vector<double> bulges(w.points.size(), 0.0);
        ASSERT_EQ(
            kodb::modelerMakeWire(static_cast<std::int32_t>(w.points.size()), w.points.data(), bulges.data(), wire),
            Tarn::eOk);
        // Starts at a value that neither case expects, so a call that left it unwritten would fail
        // the comparison.
        WireLoopStatus status = WireLoopStatus::kCrowdedEnds;
        // A crossing is a finding and not a failure: the call returns eOk for both wires and
        // reports through status.
        EXPECT_EQ(kodb::wireSelfIntersects(wire, status), Tarn::eOk);
        EXPECT_EQ(status, w.status);
        (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(wire));
    }
}

// A spline that the modeler holds gives its definition as it was made: degree, control points, knots and weights.
TEST_F(ProfileConversion, AModelerSplineGivesItsNurbsData)
{
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    // The setting is read when the spline is built, so it has to be on before the constructor and
    // can go back to 0 right after it.
    globals->setModelerSetting(1);
    KoGePoint3dArray points;
    for (const KoGePoint3d& point :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 2, 1), KoGePoint3d(4, 0, 1), KoGePoint3d(6, 1, 0)})
        points.append(point);
    // Five control points of degree 3 need 5 + 3 + 1 = 9 knots. The ends are repeated four times,
    // and the inner knot at 0.5 makes two spans, so knot order is tested too.
    KoGeDoubleArray knots;
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 1.0, 1.0, 1.0})
        knots.append(knot);
    // Unequal weights make the spline truly rational, so dropped or reordered weights would show.
    KoGeDoubleArray weights;
    for (const double weight : {1.0, 2.0, 1.0, 0.5, 1.0})
        weights.append(weight);
    const KoDbSpline spline(3, true, false, false, points, knots, weights);
    globals->setModelerSetting(0);

    // Each of these four starts out different from its expected value, so none can pass by being
    // left alone.
    int degree = 0;
    bool rational = false;
    bool closed = true;
    bool periodic = true;
    KoGePoint3dArray gotPoints;
    KoGeDoubleArray gotKnots;
    KoGeDoubleArray gotWeights;
    double pointTolerance = -1.0;
    double knotTolerance = -1.0;
    ASSERT_EQ(spline.getNurbsData(degree, rational, closed, periodic, gotPoints, gotKnots, gotWeights, pointTolerance,
                                  knotTolerance),
              Tarn::eOk);
    EXPECT_EQ(degree, 3);
    EXPECT_TRUE(rational);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(periodic);
    // Lengths are asserted before each loop, which stops the test instead of indexing past the end
    // of a shorter result.
    ASSERT_EQ(gotPoints.length(), points.length());
    for (int i = 0; i < points.length(); ++i)
        EXPECT_TRUE(gotPoints[i].isEqualTo(points[i])) << i;
    ASSERT_EQ(gotKnots.length(), knots.length());
    for (int i = 0; i < knots.length(); ++i)
        EXPECT_NEAR(gotKnots[i], knots[i], 1e-12) << i;
    ASSERT_EQ(gotWeights.length(), weights.length());
    for (int i = 0; i < weights.length(); ++i)
        EXPECT_NEAR(gotWeights[i], weights[i], 1e-12) << i;
    // Its degree, and the order that its listing shows, are those of its definition.
    EXPECT_EQ(spline.degree(), 3);
    // The host's output accumulates, so the text from here on is just what list() writes. The
    // order looked for in it is degree 3 + 1 = 4.
    const std::size_t before = mHost.output().size();
    spline.list();
    const std::u16string listed = mHost.output().substr(before);
    EXPECT_NE(listed.find(u" 4\n"), std::u16string::npos) << std::string(listed.begin(), listed.end());
}

} // namespace

// A spline that the modeler holds is offset by the modeler, in the spline's plane; a zero distance is refused.
TEST_F(ProfileConversion, AModelerSplineIsOffsetInItsPlane)
{
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    globals->setModelerSetting(1);
    KoGePoint3dArray fit;
    // All three fit points have z = 0 and are not on one line, so they fix the plane in which the
    // offset must stay.
    for (const KoGePoint3d& point : {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 1, 0), KoGePoint3d(4, 0, 0)})
        fit.append(point);
    const KoDbSpline spline(fit, 3, 0.0);
    globals->setModelerSetting(0);
    KoDbVoidPtrArray offsets;
    EXPECT_EQ(spline.getOffsetCurves(0.0, offsets), Tarn::eInvalidInput);
    ASSERT_EQ(spline.getOffsetCurves(0.5, offsets), Tarn::eOk);
    // The same array went through the refused call above, so a length of 1 also shows that the
    // refusal added nothing.
    ASSERT_EQ(offsets.length(), 1);
    // The array holds bare void pointers that delete nothing, so the test takes ownership of the
    // new curve here.
    std::unique_ptr<KoDbCurve> offset(static_cast<KoDbCurve*>(offsets[0]));
    KoGePoint3d start;
    ASSERT_EQ(offset->getStartPoint(start), Tarn::eOk);
    EXPECT_NEAR(start.z, 0.0, 1e-9);
    // The offset leaves the start square to the curve, so its distance equals the offset of 0.5.
    // Which side it falls on is not checked.
    EXPECT_NEAR(start.distanceTo(KoGePoint3d(0, 0, 0)), 0.5, 1e-6);
}

// A spline that the modeler holds extends as one of the geometry library does, to a parameter beyond its end and
// to a point on the curve run on beyond its start, and stays with the modeler.
TEST_F(ProfileConversion, AModelerSplineExtendsLikeAGeometrySpline)
{
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    KoGePoint3dArray points;
    for (const KoGePoint3d& point :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 2, 0), KoGePoint3d(4, 0, 0)})
        points.append(point);
    KoGeDoubleArray knots;
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(knot);
    const KoGeDoubleArray weights;
    globals->setModelerSetting(1);
    KoDbSpline held(3, false, false, false, points, knots, weights);
    globals->setModelerSetting(0);
    // An identical twin built with the setting off, which serves as the reference for the extended
    // end and length.
    KoDbSpline plain(3, false, false, false, points, knots, weights);
    const auto* heldImp = static_cast<const KoDbImpModelerGeometry*>(held.imp());
    ASSERT_TRUE(heldImp->modelerEnabled());

    ASSERT_EQ(plain.extend(1.5), Tarn::eOk);
    ASSERT_EQ(held.extend(1.5), Tarn::eOk);
    // With these control points the curve is x = 3t + 3t² - 2t³, y = 6t - 6t². At t = -0.5 that
    // gives (-0.5, -4.5), so the point lies exactly on the curve run on backwards.
    ASSERT_EQ(plain.extend(true, KoGePoint3d(-0.5, -4.5, 0)), Tarn::eOk);
    ASSERT_EQ(held.extend(true, KoGePoint3d(-0.5, -4.5, 0)), Tarn::eOk);
    EXPECT_TRUE(heldImp->modelerEnabled());
    KoGePoint3d start;
    KoGePoint3d end;
    KoGePoint3d expected;
    ASSERT_EQ(held.getStartPoint(start), Tarn::eOk);
    EXPECT_TRUE(start.isEqualTo(KoGePoint3d(-0.5, -4.5, 0)));
    ASSERT_EQ(held.getEndPoint(end), Tarn::eOk);
    ASSERT_EQ(plain.getEndPoint(expected), Tarn::eOk);
    // Guards the comparison that follows: two splines that both failed to grow would agree with
    // each other as well.
    EXPECT_GT(end.distanceTo(KoGePoint3d(4, 0, 0)), 0.5);
    EXPECT_LT(end.distanceTo(expected), 1e-6);
    double length = 0.0;
    double plainLength = 0.0;
    double last = 0.0;
    double plainLast = 0.0;
    // Each spline is measured up to its own end parameter, because the test does not require the
    // two parameters to be equal.
    ASSERT_EQ(held.getEndParam(last), Tarn::eOk);
    ASSERT_EQ(plain.getEndParam(plainLast), Tarn::eOk);
    ASSERT_EQ(held.getDistAtParam(last, length), Tarn::eOk);
    ASSERT_EQ(plain.getDistAtParam(plainLast, plainLength), Tarn::eOk);
    EXPECT_NEAR(length, plainLength, 1e-6);
    // A parameter inside the curve extends nothing.
    EXPECT_EQ(held.extend(last / 2), Tarn::eGeneralModelingFailure);
}

// A spline extended to a point runs on along its own curve to the point's foot, at the end asked for, held by the
// modeler or by the geometry library; a foot on the curve or beyond the other end extends nothing. The curve is
// (t, t³) for t in [0, 1].
TEST_F(ProfileConversion, ASplineExtendsToTheFootOfAPoint)
{
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    KoGePoint3dArray points;
    for (const KoGePoint3d& point :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1.0 / 3, 0, 0), KoGePoint3d(2.0 / 3, 0, 0), KoGePoint3d(1, 1, 0)})
        points.append(point);
    KoGeDoubleArray knots;
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(knot);
    // Half a unit off the curve at t = -1, square to it.
    const KoGeVector3d across = KoGeVector3d(-3, 1, 0).normal() * 0.5;
    // The tangent at t = -1 is (1, 3), and (-3, 1) is square to it, so the shifted point keeps its
    // foot at (-1, -1). The foot of (0.5, 1) falls near t = 0.94, inside the curve. The point (3,
    // 27) is at t = 3, past the end, while the start is asked for.
    const struct
    {
        const char* name;
        bool atStart;
        KoGePoint3d point;
        Tarn::ErrorStatus status;
        // For the refused cases this is the original end, which shows that a failed extension
        // leaves that end where it was.
        KoGePoint3d reached;
    } cases[] = {
        {"a point on the curve beyond the end", false, KoGePoint3d(2, 8, 0), Tarn::eOk, KoGePoint3d(2, 8, 0)},
        {"a point beside the curve before the start", true, KoGePoint3d(-1, -1, 0) + across, Tarn::eOk,
         KoGePoint3d(-1, -1, 0)},
        {"a point whose foot lies on the curve", false, KoGePoint3d(0.5, 1, 0), Tarn::eGeneralModelingFailure,
         KoGePoint3d(1, 1, 0)},
        {"a point beyond the other end", true, KoGePoint3d(3, 27, 0), Tarn::eGeneralModelingFailure,
         KoGePoint3d(0, 0, 0)},
    };
    for (const bool modeler : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (modeler ? ", held by the modeler" : ""));
            globals->setModelerSetting(modeler ? 1 : 0);
            // Built afresh for each case, since a successful extension changes the spline. The
            // empty weights go with the rational flag being false.
            KoDbSpline spline(3, false, false, false, points, knots, KoGeDoubleArray());
            globals->setModelerSetting(0);
            EXPECT_EQ(spline.extend(c.atStart, c.point), c.status);
            KoGePoint3d end;
            ASSERT_EQ(c.atStart ? spline.getStartPoint(end) : spline.getEndPoint(end), Tarn::eOk);
            EXPECT_LT(end.distanceTo(c.reached), 1e-6);
        }
    }
}

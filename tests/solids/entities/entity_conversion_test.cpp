/*
 * Checks how modeler edges and faces, and curves of the geometry library, become database
 * entities, and how splines and ellipses behave when either side holds their curve. Most
 * conversions run through acisEntity2KoDbEntity, whose first argument tells whether the ENTITY
 * pointer is a modeler entity or a geometry curve cast to that type, and whose third tells whether
 * the input is consumed. The fixture keeps the wire alive from which an edge was taken. The
 * modeler setting belongs to the globals of the host, so code that switches it on puts it back to
 * 0 before going on.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/cubic_spline_curve3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/curves/offset_curve3d.h>
#include <kodb/geometry/curves/polyline3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/material.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/surface.h>

#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solid_support.h"
#include "solids/modeler/entity_bodies.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace kodb::test;

// Keeps one wire at a time for the edges that a test borrows from it, and deletes the last one
// when the test ends.
class EntityConversion : public SolidTest
{
protected:
    /// The first edge of the entity's wire, which the test's wire keeps.
    ENTITY* firstEdgeOf(const KoDbEntity& entity)
    {
        // The new wire replaces the pointer without deleting the earlier wire, so a test that
        // calls this twice deletes the first wire in between.
        mWire = convertEntityToWire(&entity);
        Darray edges;
        // No wire, a failed listing and a wire without edges all give null, which the tests check
        // before they use the edge.
        if (!mWire || kodb::modelerGetWireEdges(reinterpret_cast<BODY*>(mWire), edges, 0) != Tarn::eOk ||
            edges.length() == 0)
            return nullptr;
        // The edge is part of the wire and is valid only as long as mWire is; the caller must not
        // delete it.
        return static_cast<ENTITY*>(edges[0]);
    }
    void TearDown() override
    {
        // The wire goes first, before the base class takes down what it set up for the test.
        if (mWire)
            (void)kodb::modelerDeleteEntity(mWire);
        SolidTest::TearDown();
    }

    // Null until a wire is made, so a test that never asks for an edge leaves nothing to delete.
    ENTITY* mWire = nullptr;
};

// A straight edge becomes a line on the normal given, else on +Z, and stays the caller's; an arc whose normal points
// against the one given turns round to it with its angles mirrored and keeps its points.
TEST_F(EntityConversion, EdgesBecomeCurvesOnTheNormalGiven)
{
    const KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 3));
    ENTITY* edge = firstEdgeOf(line);
    ASSERT_NE(edge, nullptr);
    // This normal is not perpendicular to the line, as (0, 1, 0) · (1, 2, 3) = 2; the conversion
    // is expected to take it just as it is given.
    const KoGeVector3d across(0, 1, 0);
    const std::unique_ptr<KoDbEntity> plain(acisEntity2KoDbEntity(true, edge, false, false, nullptr, false));
    const std::unique_ptr<KoDbEntity> given(acisEntity2KoDbEntity(true, edge, false, false, &across, false));
    ASSERT_TRUE(KoDbLine::cast(plain.get()) && KoDbLine::cast(given.get()));
    EXPECT_TRUE(KoDbLine::cast(plain.get())->normal().isEqualTo(KoGeVector3d::kZAxis));
    EXPECT_TRUE(KoDbLine::cast(given.get())->normal().isEqualTo(across));
    // Measuring the edge after both conversions shows that neither consumed it: its length is
    // still √(1 + 4 + 9) = √14.
    double length = 0.0;
    ASSERT_EQ(kodb::modelerGetLength(edge, length), Tarn::eOk);
    EXPECT_NEAR(length, std::sqrt(14.0), 1e-9);
    (void)kodb::modelerDeleteEntity(mWire);

    // About +Z this arc runs from (1, 0, 0) to (0, 1, 0).
    const KoDbArc quarter(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 1.0, 0.0, std::numbers::pi / 2.0);
    edge = firstEdgeOf(quarter);
    ASSERT_NE(edge, nullptr);
    const KoGeVector3d down(0, 0, -1);
    const std::unique_ptr<KoDbEntity> turned(acisEntity2KoDbEntity(true, edge, false, false, &down, false));
    const KoDbArc* arc = KoDbArc::cast(turned.get());
    ASSERT_NE(arc, nullptr);
    EXPECT_TRUE(arc->normal().isEqualTo(down));
    // With the normal -Z the arc's own x axis is the world's -X and its y axis stays +Y. Angle π/2
    // is then the point (0, 1, 0) and angle π the point (1, 0, 0), so the angles 0 to π/2 become
    // π/2 to π.
    EXPECT_NEAR(arc->startAngle(), std::numbers::pi / 2.0, 1e-12);
    EXPECT_NEAR(arc->endAngle(), std::numbers::pi, 1e-12);
    KoGePoint3d start;
    KoGePoint3d end;
    ASSERT_EQ(arc->getStartPoint(start), Tarn::eOk);
    ASSERT_EQ(arc->getEndPoint(end), Tarn::eOk);
    // The points are those of the quarter in the opposite order, because turning the normal over
    // reverses the sense of the arc.
    EXPECT_TRUE(start.isEqualTo(KoGePoint3d(0, 1, 0)));
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(1, 0, 0)));
}

// A flat face of a solid becomes a region and a curved one a surface; the faces stay the solid's.
TEST_F(EntityConversion, FacesBecomeRegionsOrSurfaces)
{
    // A frustum with equal radii is a cylinder: two flat caps and one curved side, hence two
    // regions and one surface below.
    KoDb3dSolid cylinder;
    ASSERT_EQ(cylinder.createFrustum(2, 1, 1, 1), Tarn::eOk);
    int regions = 0;
    int surfaces = 0;
    for (const KoDbSubentId& id : subentsOf(cylinder, KoDb::kSubentFace)) {
        // The pointer leads to the solid's own face, not to a copy, so the conversion is told not
        // to consume it.
        auto* face = static_cast<ENTITY*>(cylinder.internalSubentPtr(id));
        const std::unique_ptr<KoDbEntity> made(acisEntity2KoDbEntity(true, face, false, false, nullptr, false));
        regions += KoDbRegion::cast(made.get()) != nullptr;
        surfaces += KoDbSurface::cast(made.get()) != nullptr;
    }
    EXPECT_EQ(regions, 2);
    EXPECT_EQ(surfaces, 1);
    // The volume π · 1² · 2 after all conversions shows that the solid still has its faces.
    EXPECT_NEAR(volumeOf(cylinder), 2.0 * std::numbers::pi, 1e-9);
}

// Without the modeler the entity is a curve of the geometry library, taken over when consumed: each kind becomes its
// entity, the ellipse and the spline keeping a curve of the geometry library, an offset curve a spline close to it;
// an unbounded line gives nothing.
TEST(EntityConversionWithoutModeler, GeometryCurvesBecomeTheirEntities)
{
    // The cast is unchecked, so this may be asked only of entities whose implementation is modeler
    // geometry; the loop below asks it of ellipses and splines alone.
    const auto held = [](const KoDbEntity* entity) {
        return !static_cast<const KoDbImpModelerGeometry*>(entity->imp())->modelerEnabled();
    };
    const KoGeVector3d down(0, 0, -1);
    KoGePoint3dArray points;
    for (const KoGePoint3d& point : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 1, 0)})
        points.append(point);
    const KoGeNurbCurve3d nurbs(points);
    // One input curve, the normal to convert it with, and the check that the entity made must
    // pass. A null check means that no entity is expected.
    struct Case
    {
        const char* name;
        // Allocated with new and handed over with the consume flag set, so the test itself never
        // deletes it.
        KoGeCurve3d* curve;
        const KoGeVector3d* normal;
        // A plain function pointer takes only lambdas without captures, so the arc's check spells
        // out the vector (0, 0, -1) instead of using down.
        bool (*fits)(const KoDbEntity*);
    };
    // The spline case copies nurbs, since a consumed curve must come from the heap while nurbs is
    // a local that the offset case uses too. The nearly full arc spans 2π - 1e-8 at radius 1, so
    // its ends lie about 1e-8 apart, and it is expected to close into a circle.
    const Case cases[] = {
        {"segment", new KoGeLineSeg3d(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0)), nullptr,
         [](const KoDbEntity* e) {
             return KoDbLine::cast(e) && KoDbLine::cast(e)->normal().isEqualTo(KoGeVector3d::kZAxis);
         }},
        {"arc against the normal",
         new KoGeCircArc3d(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 1.0, 0.0,
                           std::numbers::pi / 2.0),
         &down,
         [](const KoDbEntity* e) {
             return KoDbArc::cast(e) && KoDbArc::cast(e)->normal().isEqualTo(KoGeVector3d(0, 0, -1));
         }},
        {"ellipse", new KoGeEllipArc3d(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, 2.0, 1.0),
         nullptr, [](const KoDbEntity* e) { return KoDbEllipse::cast(e) != nullptr; }},
        {"spline", new KoGeNurbCurve3d(nurbs), nullptr,
         [](const KoDbEntity* e) { return KoDbSpline::cast(e) != nullptr; }},
        {"offset", new KoGeOffsetCurve3d(nurbs, KoGeVector3d::kZAxis, 0.25), nullptr,
         [](const KoDbEntity* e) { return KoDbSpline::cast(e) != nullptr; }},
        {"arc whose ends meet within 1e-7",
         new KoGeCircArc3d(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 1.0, 0.0,
                           2.0 * std::numbers::pi - 1e-8),
         nullptr, [](const KoDbEntity* e) { return KoDbCircle::cast(e) != nullptr; }},
        {"cubic spline", new KoGeCubicSplineCurve3d(points), nullptr,
         [](const KoDbEntity* e) { return KoDbSpline::cast(e) != nullptr; }},
        {"polyline", new KoGePolyline3d(points), nullptr,
         [](const KoDbEntity* e) { return KoDbSpline::cast(e) != nullptr; }},
        {"unbounded line", new KoGeLine3d(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<KoDbEntity> made(
            acisEntity2KoDbEntity(false, reinterpret_cast<ENTITY*>(c.curve), true, false, c.normal, false));
        // This check comes before the assertion that an entity was made, as null is the right
        // answer here.
        if (!c.fits) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(c.fits(made.get()));
        // Lines, arcs and circles are left out, as the cast inside held is meant for entities that
        // keep a curve object.
        if (KoDbEllipse::cast(made.get()) || KoDbSpline::cast(made.get())) {
            EXPECT_TRUE(held(made.get()));
        }
    }
}

// The curves of the tests of modeler curves: a spline and an elliptical arc, held by the modeler or by the geometry
// library.
struct HeldCurves
{
    std::unique_ptr<KoDbCurve> spline;
    std::unique_ptr<KoDbCurve> ellipse;
};

// Builds both curves while the setting has the wanted value and then sets it to 0. What holds a
// curve is settled when it is made: the tests find the curves still with the modeler after the
// setting is off. A caller that needs the setting on for a later call must switch it on again
// itself.
HeldCurves curvesHeldBy(kodb::test::TestHost& host, bool modeler)
{
    KoDbGlobals* globals = kodbCurrentGlobals(&host);
    globals->setModelerSetting(modeler ? 1 : 0);
    KoGePoint3dArray points;
    for (const KoGePoint3d& point :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 0), KoGePoint3d(3, 2, 0), KoGePoint3d(4, 0, 0)})
        points.append(point);
    KoGeDoubleArray knots;
    // A cubic with four control points needs 4 + 3 + 1 = 8 knots. Four equal knots at each end
    // make the curve start at the first control point and end at the last, (4, 0, 0).
    for (const double knot : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(knot);
    // The empty last array means no weights. The ellipse has radii 2 and 1 and runs from angle 0
    // to 2, so it is open and its two ends differ.
    HeldCurves curves{std::make_unique<KoDbSpline>(3, false, false, false, points, knots, KoGeDoubleArray()),
                      std::make_unique<KoDbEllipse>(KoGePoint3d(1, 1, 0), KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0),
                                                    0.5, 0.0, 2.0)};
    globals->setModelerSetting(0);
    return curves;
}

// The cast is unchecked, so the entity must be of a kind whose implementation is modeler geometry,
// such as the splines and ellipses here.
bool heldByModeler(const KoDbEntity& entity)
{
    return static_cast<const KoDbImpModelerGeometry*>(entity.imp())->modelerEnabled();
}

// A spline explodes into a spline of its curve with its properties, held by the modeler only while the document's
// modeler setting is on; an ellipse does not explode.
TEST_F(EntityConversion, ASplineExplodesIntoASplineOfItsCurve)
{
    for (const bool modeler : {true, false}) {
        SCOPED_TRACE(modeler ? "held by the modeler" : "held by the geometry library");
        HeldCurves curves = curvesHeldBy(mHost, modeler);
        // Makes sure that the curve is held as this pass wants it; otherwise both passes could
        // test the same case.
        ASSERT_EQ(heldByModeler(*curves.spline), modeler);
        ASSERT_EQ(curves.spline->setColorIndex(3), Tarn::eOk);
        KoArray<KoDbEntity*> pieces;
        ASSERT_EQ(curves.spline->explode(pieces), Tarn::eOk);
        ASSERT_EQ(pieces.length(), 1);
        // The caller owns the pieces. The array still holds the same pointer, which must not be
        // deleted through it as well.
        const std::unique_ptr<KoDbEntity> piece(pieces[0]);
        const KoDbSpline* spline = KoDbSpline::cast(piece.get());
        ASSERT_NE(spline, nullptr);
        // False in both passes, because curvesHeldBy has set the setting back to 0 before the
        // spline explodes.
        EXPECT_FALSE(heldByModeler(*spline));
        EXPECT_EQ(spline->colorIndex(), 3);
        KoGePoint3d end;
        double length = 0.0;
        double expected = 0.0;
        double last = 0.0;
        ASSERT_EQ(spline->getEndPoint(end), Tarn::eOk);
        EXPECT_TRUE(end.isEqualTo(KoGePoint3d(4, 0, 0)));
        // Each spline is measured up to its own end parameter, so the lengths can be compared even
        // if the two are parametrised differently.
        ASSERT_EQ(spline->getEndParam(last), Tarn::eOk);
        ASSERT_EQ(spline->getDistAtParam(last, length), Tarn::eOk);
        ASSERT_EQ(curves.spline->getEndParam(last), Tarn::eOk);
        ASSERT_EQ(curves.spline->getDistAtParam(last, expected), Tarn::eOk);
        EXPECT_NEAR(length, expected, 1e-6);
        EXPECT_EQ(curves.ellipse->explode(pieces), Tarn::eNotApplicable);
    }
    // While the setting is on, the piece of a spline that the modeler holds stays with the modeler.
    const HeldCurves held = curvesHeldBy(mHost, true);
    // curvesHeldBy has just switched the setting off, so it is put on again around the explosion
    // alone.
    kodbCurrentGlobals(&mHost)->setModelerSetting(1);
    KoArray<KoDbEntity*> kept;
    const Tarn::ErrorStatus status = held.spline->explode(kept);
    // The setting goes back before the status is asserted, since a failed assertion leaves the
    // test at once and would leave the setting on.
    kodbCurrentGlobals(&mHost)->setModelerSetting(0);
    ASSERT_EQ(status, Tarn::eOk);
    ASSERT_EQ(kept.length(), 1);
    // Takes the piece over, so that it is deleted even when the check below fails.
    const std::unique_ptr<KoDbEntity> keptPiece(kept[0]);
    EXPECT_TRUE(heldByModeler(*keptPiece));
    // A spline made without any curve data has nothing to explode and refuses, just as the ellipse
    // does.
    KoDbSpline empty;
    KoArray<KoDbEntity*> none;
    EXPECT_EQ(empty.explode(none), Tarn::eNotApplicable);
}

// A curve that the modeler holds is its own one edge: the path of edge 1 gives a new entity of its kind along the
// same curve, any other path nothing; a curve of the geometry library has no sub-entities.
TEST_F(EntityConversion, AModelerCurveGivesItsEdge)
{
    // Edges are counted from 1, so the path with index 2 names an edge that the curve does not
    // have.
    const KoDbFullSubentPath edge(KoDbObjectId(), KoDb::kSubentEdge, 1);
    const KoDbFullSubentPath second(KoDbObjectId(), KoDb::kSubentEdge, 2);
    const KoDbFullSubentPath face(KoDbObjectId(), KoDb::kSubentFace, 1);
    for (const bool modeler : {true, false}) {
        SCOPED_TRACE(modeler ? "held by the modeler" : "held by the geometry library");
        HeldCurves curves = curvesHeldBy(mHost, modeler);
        for (const KoDbCurve* curve : {curves.spline.get(), curves.ellipse.get()}) {
            SCOPED_TRACE(curve == curves.spline.get() ? "spline" : "ellipse");
            const std::unique_ptr<KoDbEntity> made(curve->subentPtr(edge));
            // Wrapping the result at once deletes an entity that is returned against expectation.
            EXPECT_EQ(std::unique_ptr<KoDbEntity>(curve->subentPtr(second)), nullptr);
            EXPECT_EQ(std::unique_ptr<KoDbEntity>(curve->subentPtr(face)), nullptr);
            if (!modeler) {
                EXPECT_EQ(made, nullptr);
                continue;
            }
            ASSERT_NE(made, nullptr);
            // The class must be the same as well, so a spline may not come back as some other kind
            // of curve with the same ends.
            EXPECT_TRUE(made->isA() == curve->isA());
            KoGePoint3d start;
            KoGePoint3d end;
            KoGePoint3d expectedStart;
            KoGePoint3d expectedEnd;
            ASSERT_EQ(KoDbCurve::cast(made.get())->getStartPoint(start), Tarn::eOk);
            ASSERT_EQ(KoDbCurve::cast(made.get())->getEndPoint(end), Tarn::eOk);
            ASSERT_EQ(curve->getStartPoint(expectedStart), Tarn::eOk);
            ASSERT_EQ(curve->getEndPoint(expectedEnd), Tarn::eOk);
            EXPECT_TRUE(start.isEqualTo(expectedStart));
            EXPECT_TRUE(end.isEqualTo(expectedEnd));
        }
    }
}

// A colour index or material given to a curve that the modeler holds goes to its body, which counts a change (its
// graphics and display cache follow); a curve of the geometry library takes them as every entity does.
TEST_F(EntityConversion, AModelerCurveTakesColourAndMaterialForItsBody)
{
    KoDbDatabase drawing;
    KoDbDictionary* materials = nullptr;
    // The dictionary is opened for writing so that it can take the material; both are closed again
    // before the curves refer to the material by its id.
    ASSERT_EQ(drawing.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
    auto* steel = new KoDbMaterial;
    ASSERT_EQ(steel->setName(u"Steel"), Tarn::eOk);
    KoDbObjectId steelId;
    ASSERT_EQ(materials->setAt(u"Steel", steel, steelId), Tarn::eOk);
    (void)steel->close();
    (void)materials->close();
    for (const bool modeler : {true, false}) {
        SCOPED_TRACE(modeler ? "held by the modeler" : "held by the geometry library");
        HeldCurves curves = curvesHeldBy(mHost, modeler);
        for (KoDbCurve* curve : {curves.spline.get(), curves.ellipse.get()}) {
            SCOPED_TRACE(curve == curves.spline.get() ? "spline" : "ellipse");
            const auto* imp = static_cast<const KoDbImpModelerGeometry*>(curve->imp());
            // The count is read afresh for each curve. From n, a modeler curve goes to n + 1 with
            // the colour, stays there when 300 is refused, and reaches n + 2 with the material; a
            // geometry curve stays at n.
            const std::uint32_t before = imp->changeCount();
            ASSERT_EQ(curve->setColorIndex(5), Tarn::eOk);
            EXPECT_EQ(curve->colorIndex(), 5);
            EXPECT_EQ(imp->changeCount(), before + (modeler ? 1 : 0));
            // A colour index beyond the valid range is refused before anything changes, so the
            // earlier colour 5 stays.
            EXPECT_EQ(curve->setColorIndex(300), Tarn::eInvalidIndex);
            EXPECT_EQ(curve->colorIndex(), 5);
            ASSERT_EQ(curve->setMaterial(steelId), Tarn::eOk);
            EXPECT_EQ(curve->materialId(), steelId);
            EXPECT_EQ(imp->changeCount(), before + (modeler ? 2 : 0));
        }
    }
}

} // namespace

namespace {

// The ends of a converted curve.
bool runsBetween(const KoDbEntity* entity, const KoGePoint3d& from, const KoGePoint3d& to)
{
    // An entity that is no curve, or a curve that cannot give one of its ends, answers false. The
    // order counts: for a reversed curve the caller swaps the two points.
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    KoGePoint3d start;
    KoGePoint3d end;
    return curve && curve->getStartPoint(start) == Tarn::eOk && curve->getEndPoint(end) == Tarn::eOk &&
           start.isEqualTo(from) && end.isEqualTo(to);
}

} // namespace

// Against a normal of the other side an arc and an elliptical arc turn round to it and keep their points, with the
// modeler or without.
TEST_F(EntityConversion, CurvesTurnedToTheNormalGivenKeepTheirPoints)
{
    const KoGeVector3d down(0, 0, -1);
    const KoGePoint3d from(2, 0, 0);
    const KoGePoint3d to(0, 1, 0);
    // With the long radius 2 along x and the ratio 0.5, angle 0 is (2, 0, 0) and angle π/2 is (0,
    // 1, 0).
    const KoDbEllipse quarter(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d(2, 0, 0), 0.5, 0.0,
                              std::numbers::pi / 2.0);
    ASSERT_TRUE(runsBetween(&quarter, from, to));
    ENTITY* edge = firstEdgeOf(quarter);
    ASSERT_NE(edge, nullptr);
    const std::unique_ptr<KoDbEntity> turned(acisEntity2KoDbEntity(true, edge, false, false, &down, false));
    ASSERT_NE(KoDbEllipse::cast(turned.get()), nullptr);
    EXPECT_TRUE(KoDbEllipse::cast(turned.get())->normal().isEqualTo(down));
    // The ends are swapped, as the turned normal reverses the direction while the points stay.
    EXPECT_TRUE(runsBetween(turned.get(), to, from));

    const KoGeEllipArc3d geometryQuarter(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, 2.0, 1.0,
                                         0.0, std::numbers::pi / 2.0);
    const KoGeCircArc3d geometryArc(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, 1.0, 0.0,
                                    std::numbers::pi / 2.0);
    // The casts give both pointers one type, without which the list in braces has no common
    // element type.
    for (const KoGeCurve3d* curve :
         {static_cast<const KoGeCurve3d*>(&geometryQuarter), static_cast<const KoGeCurve3d*>(&geometryArc)}) {
        SCOPED_TRACE(curve->type());
        // The curves are parametrised by angle, so these are their ends: (2, 0, 0) and (0, 1, 0)
        // for the ellipse, (1, 0, 0) and (0, 1, 0) for the arc.
        const KoGePoint3d first = curve->evalPoint(0.0);
        const KoGePoint3d last = curve->evalPoint(std::numbers::pi / 2.0);
        // The curves are locals, so they must not be consumed; the const_cast serves only the
        // parameter's type.
        const std::unique_ptr<KoDbEntity> made(acisEntity2KoDbEntity(
            false, reinterpret_cast<ENTITY*>(const_cast<KoGeCurve3d*>(curve)), false, false, &down, false));
        ASSERT_NE(made, nullptr);
        // Asking any curve for its plane lets one check serve the arc and the ellipse alike.
        KoGePlane plane;
        KoDb::Planarity planarity = KoDb::kNonPlanar;
        ASSERT_EQ(KoDbCurve::cast(made.get())->getPlane(plane, planarity), Tarn::eOk);
        EXPECT_TRUE(plane.normal().isParallelTo(down));
        // Either direction is accepted here; only the pair of end points has to be kept.
        EXPECT_TRUE(runsBetween(made.get(), first, last) || runsBetween(made.get(), last, first));
    }
}

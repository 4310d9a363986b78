/*
 * Builds extruded, revolved, swept, lofted and planar surfaces, and solids from the same kinds of
 * profile, and compares their areas, volumes and extents with values worked out by hand. A create
 * call takes the caller's curves with an option object; the surface then answers through getters
 * for its own curves, options and body, which must stay in step when it is changed, moved, cloned
 * or written to a file and read back. A refused creation must leave the object null and without
 * inputs. Some tests switch state that outlives them, such as the working database, the working
 * coordinate system or the angle formatter, and put it back before they end.
 */
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/solids/entities/procedural_surfaces.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>

#include "solid_support.h"
#include "solids/entities/sweeps/sweep_options_imp.h"
#include "support/temp_folder.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>

namespace {

using namespace kodb::test;

// Circles of radius 1 are the usual profile here, so most expected values are small multiples of
// this: a rim of 2 pi and a disc of pi.
constexpr double pi = std::numbers::pi;

// Starts from -1, which no expected area equals, so a getArea that fails without writing also
// fails the caller's comparison. The status is checked with EXPECT because an ASSERT returns
// without a value and cannot be used in a function that returns one.
double areaOf(const KoDbSurface& surface)
{
    double area = -1.0;
    EXPECT_EQ(surface.getArea(area), Tarn::eOk);
    return area;
}

// The height comes before the x offset, so unitCircle(2.0) is raised by 2 and unitCircle(0.0, x)
// is moved sideways. The normal is +z in both cases, which makes an extrusion or a straight path
// along z perpendicular to the circle.
KoDbCircle unitCircle(double z = 0.0, double x = 0.0)
{
    return KoDbCircle(KoGePoint3d(x, 0, z), KoGeVector3d(0, 0, 1), 1.0);
}

using ProceduralSurface = SolidTest;

// An extruded circle is the side of a cylinder; a new height makes it again along the same direction, and a zero
// height is kept without a body of no size.
TEST_F(ProceduralSurface, AnExtrudedCircleIsACylinderWhoseHeightCanChange)
{
    KoDbCircle circle = unitCircle();
    KoDbExtrudedSurface surface;
    // Neither a null profile nor a direction of zero length may leave anything behind: the surface
    // is still null and has no sweep entity after both calls, and the same object is then used for
    // the creation that succeeds.
    EXPECT_EQ(surface.createExtrudedSurface(nullptr, KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eInvalidInput);
    EXPECT_EQ(surface.createExtrudedSurface(&circle, KoGeVector3d(), KoDbSweepOptions()), Tarn::eInvalidInput);
    EXPECT_TRUE(surface.isNull());
    EXPECT_EQ(surface.getSweepEntity(), nullptr);

    ASSERT_EQ(surface.createExtrudedSurface(&circle, KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eOk);
    // The side of a cylinder is the rim times the height: 2 pi * 2 = 4 pi. The two discs at the
    // ends are not part of the surface.
    EXPECT_NEAR(areaOf(surface), 4.0 * pi, 1e-6);
    EXPECT_DOUBLE_EQ(surface.getHeight(), 2.0);
    ASSERT_NE(surface.getSweepEntity(), nullptr);
    // The surface holds its own copy of the profile, not the caller's circle, so the local circle
    // may change or go out of scope without touching the surface.
    EXPECT_NE(surface.getSweepEntity(), &circle);

    // Only the length of the sweep vector changes: (0, 0, 2) becomes (0, 0, 5), and the body is
    // made again from the kept circle, giving 2 pi * 5 = 10 pi.
    ASSERT_EQ(surface.setHeight(5.0), Tarn::eOk);
    EXPECT_TRUE(surface.getSweepVec().isEqualTo(KoGeVector3d(0, 0, 5)));
    EXPECT_NEAR(areaOf(surface), 10.0 * pi, 1e-6);

    // A draft the modeler cannot give an open sweep is refused, and nothing changes.
    KoDbSweepOptions drafted;
    drafted.setDraftAngle(0.1);
    EXPECT_NE(surface.setSweepOptions(drafted), Tarn::eOk);
    KoDbSweepOptions kept;
    surface.getSweepOptions(kept);
    EXPECT_EQ(kept.draftAngle(), 0.0);
    EXPECT_NEAR(areaOf(surface), 10.0 * pi, 1e-6);

    // The profile moves with the body.
    ASSERT_EQ(surface.transformBy(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0))), Tarn::eOk);
    // The profile is asked for again after the move instead of using a pointer fetched earlier.
    // Its centre has gone from the origin to (10, 0, 0), the same translation the body took.
    const auto* moved = KoDbCircle::cast(surface.getSweepEntity());
    ASSERT_NE(moved, nullptr);
    EXPECT_TRUE(moved->center().isEqualTo(KoGePoint3d(10, 0, 0)));
}

// A line beside the axis turns into the side of a cylinder; one across the axis is refused; a zero angle is stored
// and keeps the body.
TEST_F(ProceduralSurface, ARevolvedLineIsACylinderAndALineAcrossTheAxisIsRefused)
{
    const KoDbLine beside(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    KoDbRevolvedSurface surface;
    ASSERT_EQ(
        surface.createRevolvedSurface(&beside, KoGePoint3d(), KoGeVector3d(0, 0, 1), 2 * pi, 0.0, KoDbRevolveOptions()),
        Tarn::eOk);
    // The line stands at distance 1 from the z axis and is 2 long, so a whole turn covers 2 pi * 1
    // * 2 = 4 pi and the half turn set below covers 2 pi.
    EXPECT_NEAR(areaOf(surface), 4.0 * pi, 1e-6);
    EXPECT_DOUBLE_EQ(surface.getRevolveAngle(), 2 * pi);

    ASSERT_EQ(surface.setRevolveAngle(pi), Tarn::eOk);
    EXPECT_NEAR(areaOf(surface), 2.0 * pi, 1e-6);
    // The angle and the body part ways here: the getter reports 0, while the area is still the 2
    // pi of the half turn made before. The whole turn set next builds the body again.
    ASSERT_EQ(surface.setRevolveAngle(0.0), Tarn::eOk);
    EXPECT_EQ(surface.getRevolveAngle(), 0.0);
    EXPECT_NEAR(areaOf(surface), 2.0 * pi, 1e-6);

    // Listed, a revolve angle of a whole turn shows as 360; the formatter's switch is left as it was found.
    ASSERT_EQ(surface.setRevolveAngle(2 * pi), Tarn::eOk);
    // Both settings of the switch are tried, since the listing has to show 360 whichever way it
    // finds it and must hand the same value back.
    for (const bool fullTurn : {false, true}) {
        kodb::angleFormatterFullTurn = fullTurn;
        // The host's output only grows during the test, so its length is noted before listing and
        // the new text is cut off from there. Without that, a 360 from the first pass would
        // satisfy the second.
        const std::size_t before = mHost.output().size();
        surface.list();
        const std::u16string listed = mHost.output().substr(before);
        EXPECT_NE(listed.find(u"360"), std::u16string::npos) << std::string(listed.begin(), listed.end());
        EXPECT_EQ(kodb::angleFormatterFullTurn, fullTurn);
    }
    // The last pass leaves the switch on. It is a global, so it is turned off again for whatever
    // formats angles next.
    kodb::angleFormatterFullTurn = false;

    // The axis is listed in the user's coordinates: along the world's x, it runs along -y of a coordinate system
    // turned a quarter about z.
    const KoDbLine aside(KoGePoint3d(0, 1, 0), KoGePoint3d(2, 1, 0));
    // The axis vector is 3 long, but the listing is expected to show a component of -1, not -3:
    // the direction is listed as a unit vector.
    KoDbRevolvedSurface turned;
    ASSERT_EQ(turned.createRevolvedSurface(&aside, KoGePoint3d(), KoGeVector3d(3, 0, 0), pi, 0.0, KoDbRevolveOptions()),
              Tarn::eOk);
    // The current state is remembered by pointer because the one installed below is a local
    // variable. It has to be put back before that local goes out of scope, and it is put back
    // right after the listing, before the first ASSERT that could leave the test early.
    kodb::LegacyGeometryState* working = &kodb::workingLegacyState();
    kodb::LegacyGeometryState quarter;
    kodb::LegacyUcsPlane plane;
    // The user's x axis is the world's y, (0, 1), and the user's y axis is the world's -x, (-1,
    // 0). The world direction (1, 0) then has the user components 1*0 + 0*1 = 0 along x and 1*(-1)
    // + 0*0 = -1 along y.
    plane.xAxis[0] = 0.0;
    plane.xAxis[1] = 1.0;
    plane.yAxis[0] = -1.0;
    plane.yAxis[1] = 0.0;
    kodb::setLegacyCoordinateSystem(quarter, plane);
    kodb::setWorkingLegacyState(&quarter);
    const std::size_t mark = mHost.output().size();
    turned.list();
    kodb::setWorkingLegacyState(working);
    const std::u16string axis = mHost.output().substr(mark);
    // The inner search finds the heading and the outer one the first "Y =" after it, so the Y of
    // the axis point cannot be taken by mistake if it is listed earlier. If the heading is absent,
    // the outer search starts at npos and also returns npos, so the one assertion below covers
    // both.
    const std::size_t y = axis.find(u"Y =", axis.find(u"Axis direction"));
    ASSERT_NE(y, std::u16string::npos) << std::string(axis.begin(), axis.end());
    // Skips the three characters of "Y =" and then any padding, so the comparison does not depend
    // on the width of the number's column.
    const std::size_t value = axis.find_first_not_of(u' ', y + 3);
    EXPECT_EQ(axis.substr(value, 2), u"-1") << std::string(axis.begin(), axis.end());

    // Runs from x = -1 to x = 1 at height 1 and so passes through the z axis at its middle. Turned
    // about that axis, its two halves would sweep over the same ground.
    const KoDbLine across(KoGePoint3d(-1, 0, 1), KoGePoint3d(1, 0, 1));
    KoDbRevolvedSurface refused;
    EXPECT_EQ(
        refused.createRevolvedSurface(&across, KoGePoint3d(), KoGeVector3d(0, 0, 1), pi, 0.0, KoDbRevolveOptions()),
        Tarn::eInvalidInput);
    EXPECT_TRUE(refused.isNull());
    EXPECT_EQ(refused.getRevolveEntity(), nullptr);
    // The profile is the line that worked above, so the angle alone is the cause of the refusal: a
    // zero angle is accepted by setRevolveAngle on a surface that has a body, but not when the
    // surface is being made.
    EXPECT_EQ(
        refused.createRevolvedSurface(&beside, KoGePoint3d(), KoGeVector3d(0, 0, 1), 0.0, 0.0, KoDbRevolveOptions()),
        Tarn::eInvalidInput);
}

// A circle swept along a straight path is a cylinder whose length is the path's.
TEST_F(ProceduralSurface, ASweptCircleFollowsItsPath)
{
    KoDbCircle circle = unitCircle();
    const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
    KoDbSweptSurface surface;
    EXPECT_EQ(surface.createSweptSurface(&circle, nullptr, KoDbSweepOptions()), Tarn::eInvalidInput);
    ASSERT_EQ(surface.createSweptSurface(&circle, &path, KoDbSweepOptions()), Tarn::eOk);
    // The rim times the length of the path: 2 pi * 3 = 6 pi. The path length is also asked for by
    // itself below, because it is read from the kept path and not from the body.
    EXPECT_NEAR(areaOf(surface), 6.0 * pi, 1e-4);
    double length = 0.0;
    ASSERT_EQ(surface.getPathLength(length), Tarn::eOk);
    EXPECT_NEAR(length, 3.0, 1e-9);

    // Aligned to the path, the profile moves to where the path starts.
    const KoDbLine away(KoGePoint3d(10, 0, 0), KoGePoint3d(10, 0, 3));
    KoDbSweepOptions aligned;
    aligned.setAlign(KoDbSweepOptions::kAlignSweepEntityToPath);
    KoDbSweptSurface placed;
    // The circle lies about the origin and the path starts at x = 10. Area alone would not show
    // where the tube ended up, so the extents are checked: the smallest x is 10 - 1 = 9, and the
    // tube reaches the path's end at z = 3.
    ASSERT_EQ(placed.createSweptSurface(&circle, &away, aligned), Tarn::eOk);
    EXPECT_NEAR(areaOf(placed), 6.0 * pi, 1e-4);
    KoDbExtents extents;
    ASSERT_EQ(placed.getGeomExtents(extents), Tarn::eOk);
    EXPECT_NEAR(extents.minPoint().x, 9.0, 1e-6);
    EXPECT_NEAR(extents.maxPoint().z, 3.0, 1e-6);

    // A scaled sweep along a closed path is refused by the path check.
    const KoDbCircle closedPath(KoGePoint3d(), KoGeVector3d(0, 1, 0), 5.0);
    KoDbSweepOptions scaled;
    scaled.setScaleFactor(2.0);
    KoDbSweptSurface refused;
    EXPECT_EQ(refused.createSweptSurface(&circle, &closedPath, scaled), Tarn::eInvalidInput);
    EXPECT_TRUE(refused.isNull());
    EXPECT_EQ(refused.getPathEntity(), nullptr);
}

// Circles lofted are the side of a cylinder, also far from the origin, where the loft is built near it and moved
// back; fewer than two sections are refused.
TEST_F(ProceduralSurface, LoftedCirclesMakeACylinderNearAndFarFromTheOrigin)
{
    for (const double x : {0.0, 10000.0}) {
        KoDbCircle bottom = unitCircle(0.0, x);
        KoDbCircle middle = unitCircle(1.0, x);
        KoDbCircle top = unitCircle(2.0, x);
        KoArray<KoDbEntity*> sections;
        sections.append(&bottom);
        sections.append(&middle);
        sections.append(&top);
        KoDbLoftedSurface surface;
        ASSERT_EQ(surface.createLoftedSurface(sections, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()), Tarn::eOk)
            << x;
        // The sections stand at heights 0, 1 and 2, so the loft is 2 high and its side is 2 pi * 2
        // = 4 pi at either distance from the origin.
        EXPECT_NEAR(areaOf(surface), 4.0 * pi, 1e-4) << x;
        ASSERT_EQ(surface.numCrossSections(), 3);
        EXPECT_NE(surface.getCrossSection(0), &bottom);
        KoDbExtents extents;
        ASSERT_EQ(surface.getGeomExtents(extents), Tarn::eOk);
        // Area does not change when a body is shifted, so the position is checked separately. The
        // smallest x has to be -1 in the first pass and 9999 in the second, which shows that the
        // loft was moved back to its sections.
        EXPECT_NEAR(extents.minPoint().x, x - 1.0, 1e-6);

        KoDbLoftOptions ruled;
        ruled.setRuled(true);
        // The options are changed on a surface that already has a body and sections, and have to
        // be accepted there and read back from the surface itself.
        ASSERT_EQ(surface.setLoftOptions(ruled), Tarn::eOk);
        KoDbLoftOptions kept;
        surface.getLoftOptions(kept);
        EXPECT_TRUE(kept.ruled());
    }
    KoDbCircle only = unitCircle();
    KoArray<KoDbEntity*> one;
    one.append(&only);
    KoDbLoftedSurface refused;
    EXPECT_NE(refused.createLoftedSurface(one, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()), Tarn::eOk);
    EXPECT_EQ(refused.numCrossSections(), 0);
}

// A transform that a kept curve cannot take (a circle scaled in one direction) moves neither the body nor the curves
// of any kind: body and inputs stay in step.
TEST_F(ProceduralSurface, ATransformAnInputRefusesLeavesTheSurfaceAsItWas)
{
    KoGeMatrix3d stretch;
    // Doubles x and leaves y and z alone. The unit circle would turn into an ellipse with half
    // axes 2 and 1, which a circle entity cannot hold.
    stretch.entry[0][0] = 2.0;
    KoDbCircle bottom = unitCircle();
    KoDbCircle top = unitCircle(2.0);
    KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
    KoArray<KoDbEntity*> sections;
    sections.append(&bottom);
    sections.append(&top);
    KoDbExtrudedSurface extruded;
    KoDbSweptSurface swept;
    KoDbLoftedSurface lofted;
    KoDbRevolvedSurface revolved;
    // Stands in the xz plane and spans x from 2 to 4, clear of the z axis it is revolved about, so
    // the half turn does not run through itself.
    const KoDbCircle beside(KoGePoint3d(3, 0, 0), KoGeVector3d(0, 1, 0), 1.0);
    ASSERT_EQ(extruded.createExtrudedSurface(&bottom, KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eOk);
    ASSERT_EQ(swept.createSweptSurface(&bottom, &path, KoDbSweepOptions()), Tarn::eOk);
    ASSERT_EQ(lofted.createLoftedSurface(sections, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()), Tarn::eOk);
    ASSERT_EQ(
        revolved.createRevolvedSurface(&beside, KoGePoint3d(), KoGeVector3d(0, 0, 1), pi, 0.0, KoDbRevolveOptions()),
        Tarn::eOk);
    // The four objects have different types, so the list names the common base class explicitly;
    // the compiler could not deduce one element type from their addresses.
    for (KoDbSurface* surface : std::initializer_list<KoDbSurface*>{&extruded, &swept, &lofted, &revolved}) {
        SCOPED_TRACE(surface == &lofted     ? "lofted"
                     : surface == &swept    ? "swept"
                     : surface == &revolved ? "revolved"
                                            : "extruded");
        // Area and extents are taken before the attempt and compared after it, which covers the
        // body. The radius read at the end covers the kept curve, so a change made to only one of
        // the two would still be noticed.
        const double area = areaOf(*surface);
        KoDbExtents before;
        ASSERT_EQ(surface->getGeomExtents(before), Tarn::eOk);
        EXPECT_NE(surface->transformBy(stretch), Tarn::eOk);
        KoDbExtents after;
        ASSERT_EQ(surface->getGeomExtents(after), Tarn::eOk);
        EXPECT_NEAR(areaOf(*surface), area, 1e-6);
        EXPECT_TRUE(after.maxPoint().isEqualTo(before.maxPoint()));
        // Each kind hands out its profile through a different getter, so the right one is chosen
        // by comparing addresses. All four profiles were circles of radius 1.
        const KoDbEntity* kept = surface == &lofted     ? lofted.getCrossSection(0)
                                 : surface == &swept    ? swept.getSweepEntity()
                                 : surface == &revolved ? revolved.getRevolveEntity()
                                                        : extruded.getSweepEntity();
        const auto* circle = KoDbCircle::cast(kept);
        ASSERT_NE(circle, nullptr);
        EXPECT_NEAR(circle->radius(), 1.0, 1e-12);
    }
}

// Each kind keeps what it was made from through both file forms.
TEST_F(ProceduralSurface, EachKindKeepsItsInputsInBothFormats)
{
    TempFolder folder;
    const KoDbCircle circle = unitCircle();
    const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
    const KoDbLine beside(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    for (const FileForm form : {FileForm::kDrawing, FileForm::kExchange}) {
        // The suffix follows the form and is joined to a name of its own for each kind of surface,
        // so no file in the folder is written twice.
        const std::string suffix = form == FileForm::kExchange ? ".ztx" : ".zsf";
        {
            auto* made = new KoDbExtrudedSurface;
            KoDbSweepOptions options;
            // The options must travel with the surface as well as the curves. This vector is set
            // before the creation and compared again on the surface that was read back.
            options.setTwistRefVec(KoGeVector3d(1, 2, 3));
            ASSERT_EQ(made->createExtrudedSurface(&circle, KoGeVector3d(0, 0, 2), options), Tarn::eOk);
            KoDbDatabase back(false, true);
            KoDbObject* read = throughFile(made, form, folder.file("extruded" + suffix), back);
            // The object read back is used through a cast pointer, and the entities reached from
            // it belong to it, so all the checks come before the close at the end of the block.
            // The later blocks keep to the same order.
            const auto* surface = KoDbExtrudedSurface::cast(read);
            ASSERT_NE(surface, nullptr);
            EXPECT_DOUBLE_EQ(surface->getHeight(), 2.0);
            ASSERT_NE(KoDbCircle::cast(surface->getSweepEntity()), nullptr);
            KoDbSweepOptions kept;
            surface->getSweepOptions(kept);
            EXPECT_TRUE(kept.twistRefVec().isEqualTo(KoGeVector3d(1, 2, 3)));
            EXPECT_NEAR(areaOf(*surface), 4.0 * pi, 1e-6);
            (void)read->close();
        }
        {
            // A trace kept as the profile keeps its thickness and the normal of its plane.
            KoDbTrace trace(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(0, 1, 0), KoGePoint3d(1, 1, 0));
            ASSERT_EQ(trace.setThickness(0.5), Tarn::eOk);
            // The normal has length 1, as 0.36 + 0.64 = 1. The extrusion vector (0, 1.2, 1.6)
            // below is twice the normal, so the trace is extruded by 2 at right angles to its own
            // plane.
            ASSERT_EQ(trace.setNormal(KoGeVector3d(0, 0.6, 0.8)), Tarn::eOk);
            auto* made = new KoDbExtrudedSurface;
            ASSERT_EQ(made->createExtrudedSurface(&trace, KoGeVector3d(0, 1.2, 1.6), KoDbSweepOptions()), Tarn::eOk);
            ASSERT_NE(KoDbTrace::cast(made->getSweepEntity()), nullptr);
            KoDbDatabase back(false, true);
            KoDbObject* read = throughFile(made, form, folder.file("trace" + suffix), back);
            const auto* surface = KoDbExtrudedSurface::cast(read);
            ASSERT_NE(surface, nullptr);
            const auto* kept = KoDbTrace::cast(surface->getSweepEntity());
            ASSERT_NE(kept, nullptr);
            EXPECT_DOUBLE_EQ(kept->thickness(), 0.5);
            EXPECT_TRUE(kept->normal().isEqualTo(KoGeVector3d(0, 0.6, 0.8)));
            (void)read->close();
        }
        {
            auto* made = new KoDbRevolvedSurface;
            KoDbRevolveOptions options;
            options.setCloseToAxis(true);
            ASSERT_EQ(made->createRevolvedSurface(&beside, KoGePoint3d(), KoGeVector3d(0, 0, 1), pi, 0.0,
                                                  KoDbRevolveOptions()),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            KoDbObject* read = throughFile(made, form, folder.file("revolved" + suffix), back);
            const auto* surface = KoDbRevolvedSurface::cast(read);
            ASSERT_NE(surface, nullptr);
            // The angle and the axis are read back as well as the line, since the profile alone
            // would not be enough to make the body again.
            EXPECT_DOUBLE_EQ(surface->getRevolveAngle(), pi);
            EXPECT_TRUE(surface->getAxisVec().isEqualTo(KoGeVector3d(0, 0, 1)));
            EXPECT_NE(KoDbLine::cast(surface->getRevolveEntity()), nullptr);
            (void)read->close();
        }
        {
            auto* made = new KoDbSweptSurface;
            ASSERT_EQ(made->createSweptSurface(&circle, &path, KoDbSweepOptions()), Tarn::eOk);
            KoDbDatabase back(false, true);
            KoDbObject* read = throughFile(made, form, folder.file("swept" + suffix), back);
            const auto* surface = KoDbSweptSurface::cast(read);
            ASSERT_NE(surface, nullptr);
            EXPECT_NE(KoDbCircle::cast(surface->getSweepEntity()), nullptr);
            EXPECT_NE(KoDbLine::cast(surface->getPathEntity()), nullptr);
            (void)read->close();
        }
        {
            auto* made = new KoDbLoftedSurface;
            KoDbCircle bottom = unitCircle(0.0);
            KoDbCircle top = unitCircle(2.0);
            KoArray<KoDbEntity*> sections;
            sections.append(&bottom);
            sections.append(&top);
            ASSERT_EQ(made->createLoftedSurface(sections, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            KoDbObject* read = throughFile(made, form, folder.file("lofted" + suffix), back);
            const auto* surface = KoDbLoftedSurface::cast(read);
            ASSERT_NE(surface, nullptr);
            // The order of the sections must survive too: the one at index 1 has to be the upper
            // circle at z = 2. The loft was made without guide curves or a path, and it must come
            // back with none of either.
            ASSERT_EQ(surface->numCrossSections(), 2);
            EXPECT_EQ(surface->numGuideCurves(), 0);
            EXPECT_EQ(surface->getPathEntity(), nullptr);
            const auto* second = KoDbCircle::cast(surface->getCrossSection(1));
            ASSERT_NE(second, nullptr);
            EXPECT_NEAR(second->center().z, 2.0, 1e-12);
            (void)read->close();
        }
    }
}

// Polylines of the older kinds are kept as modeler data and come back as the entities their bodies stand for: a
// simple 2D polyline as a lightweight one of its shape, a spline-fit one as a spline-fit 2D polyline again, a 3D
// polyline path as a 3D polyline; the drawing reads in both forms.
TEST_F(ProceduralSurface, OlderPolylinesKeptAsInputsComeBackFromTheirBodies)
{
    TempFolder folder;
    KoDbDatabase settings;
    // The host points to this local database for the whole test, and the last line sets it to null
    // before the database is destroyed.
    mHost.setWorkingDatabase(&settings);
    KoArray<KoGePoint3d> corners;
    for (const KoGePoint3d& point :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0), KoGePoint3d(0, 1, 0)})
        corners.append(point);
    const KoDb2dPolyline square(KoDb::k2dSimplePoly, corners, 0.0, true);
    KoDb2dPolyline fitted(KoDb::k2dSimplePoly, corners, 0.0, false);
    // Turns the open simple polyline into a cubic spline-fit one. Such a curve begins and ends at
    // its first and last control corner, which is why the ends read back below are (0, 0, 0) and
    // (0, 1, 0).
    ASSERT_EQ(fitted.splineFit(KoDb::k2dCubicSplinePoly, 8), Tarn::eOk);
    KoArray<KoGePoint3d> bends;
    for (const KoGePoint3d& point :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3), KoGePoint3d(0, 3, 4), KoGePoint3d(2, 3, 5)})
        bends.append(point);
    const KoDb3dPolyline path(KoDb::k3dSimplePoly, bends, false);
    for (const FileForm form : {FileForm::kDrawing, FileForm::kExchange}) {
        SCOPED_TRACE(form == FileForm::kExchange ? "exchange" : "drawing");
        const std::string suffix = form == FileForm::kExchange ? ".ztx" : ".zsf";
        {
            auto* made = new KoDbExtrudedSurface;
            ASSERT_EQ(made->createExtrudedSurface(&square, KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eOk);
            KoDbDatabase back(false, true);
            KoDbObject* read = throughFile(made, form, folder.file("square" + suffix), back);
            const auto* surface = KoDbExtrudedSurface::cast(read);
            ASSERT_NE(surface, nullptr);
            // The entity that went in was a KoDb2dPolyline, and the one that comes out is a
            // KoDbPolyline. Closing is a property of it and not a repeated corner, so a unit
            // square has 4 vertices and area 1.
            const auto* profile = KoDbPolyline::cast(surface->getSweepEntity());
            ASSERT_NE(profile, nullptr);
            EXPECT_EQ(profile->numVerts(), 4u);
            EXPECT_TRUE(profile->isClosed());
            double area = 0.0;
            EXPECT_EQ(profile->getArea(area), Tarn::eOk);
            EXPECT_NEAR(area, 1.0, 1e-9);
            (void)read->close();
        }
        {
            auto* made = new KoDbExtrudedSurface;
            ASSERT_EQ(made->createExtrudedSurface(&fitted, KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eOk);
            KoDbDatabase back(false, true);
            KoDbObject* read = throughFile(made, form, folder.file("fitted" + suffix), back);
            const auto* surface = KoDbExtrudedSurface::cast(read);
            ASSERT_NE(surface, nullptr);
            const auto* profile = KoDb2dPolyline::cast(surface->getSweepEntity());
            ASSERT_NE(profile, nullptr);
            EXPECT_EQ(profile->polyType(), KoDb::k2dCubicSplinePoly);
            KoGePoint3d start;
            KoGePoint3d end;
            ASSERT_EQ(profile->getStartPoint(start), Tarn::eOk);
            ASSERT_EQ(profile->getEndPoint(end), Tarn::eOk);
            EXPECT_TRUE(start.isEqualTo(KoGePoint3d(0, 0, 0)));
            EXPECT_TRUE(end.isEqualTo(KoGePoint3d(0, 1, 0)));
            (void)read->close();
        }
        {
            const KoDbCircle circle(KoGePoint3d(), KoGeVector3d(0, 0, 1), 0.5);
            auto* made = new KoDbSweptSurface;
            ASSERT_EQ(made->createSweptSurface(&circle, &path, KoDbSweepOptions()), Tarn::eOk);
            KoDbDatabase back(false, true);
            KoDbObject* read = throughFile(made, form, folder.file("path" + suffix), back);
            const auto* surface = KoDbSweptSurface::cast(read);
            ASSERT_NE(surface, nullptr);
            const auto* kept = KoDb3dPolyline::cast(surface->getPathEntity());
            ASSERT_NE(kept, nullptr);
            double length = 0.0;
            double last = 0.0;
            // The distance at the end parameter is measured from the start of the curve, so
            // together the two calls give the length of the whole polyline.
            ASSERT_EQ(kept->getEndParam(last), Tarn::eOk);
            ASSERT_EQ(kept->getDistAtParam(last, length), Tarn::eOk);
            // The lengths of the three segments: 3 straight up, then a step of (0, 3, 1) with
            // sqrt(9 + 1), then a step of (2, 0, 1) with sqrt(4 + 1), about 8.40 in all.
            EXPECT_NEAR(length, 3.0 + std::sqrt(10.0) + std::sqrt(5.0), 1e-9);
            (void)read->close();
        }
    }
    mHost.setWorkingDatabase(nullptr);
}

// An entity becomes the surface it stands for: a thick circle its extrusion, a closed curve or a bow-tie 2D solid
// its filling, a point none; an open curve is refused. A planar surface explodes into its region.
TEST_F(ProceduralSurface, EntitiesBecomeTheSurfacesTheyStandFor)
{
    KoDbSurface* made = nullptr;
    const KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(KoDbSurface::createFrom(&line, made), Tarn::eInvalidInput);
    EXPECT_EQ(made, nullptr);
    const KoDbPoint point(KoGePoint3d(1, 2, 3));
    // Success with a null result is a valid answer and differs from the refusal of the line above,
    // so a caller has to test the pointer as well as the status.
    EXPECT_EQ(KoDbSurface::createFrom(&point, made), Tarn::eOk);
    EXPECT_EQ(made, nullptr);

    KoDbCircle thick = unitCircle();
    ASSERT_EQ(thick.setThickness(5.0), Tarn::eOk);
    ASSERT_EQ(KoDbSurface::createFrom(&thick, made), Tarn::eOk);
    // The caller owns what createFrom returns. The surface goes into a unique_ptr at once because
    // the same raw pointer is written again by the next call.
    std::unique_ptr<KoDbSurface> extruded(made);
    const auto* asExtruded = KoDbExtrudedSurface::cast(extruded.get());
    ASSERT_NE(asExtruded, nullptr);
    // The thickness of 5 becomes the length of the sweep vector and the circle's normal its
    // direction, giving (0, 0, 5).
    EXPECT_TRUE(asExtruded->getSweepVec().isEqualTo(KoGeVector3d(0, 0, 5)));

    const KoDbCircle flat = unitCircle();
    ASSERT_EQ(KoDbSurface::createFrom(&flat, made), Tarn::eOk);
    std::unique_ptr<KoDbSurface> disc(made);
    ASSERT_NE(KoDbPlaneSurface::cast(disc.get()), nullptr);
    EXPECT_NEAR(areaOf(*disc), pi, 1e-6);

    // Corners in stored order 0, 1, 2, 3 drawn 0-1-3-2: a bow tie of two triangles of area 1 each.
    const KoDbSolid bowTie(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 2, 0), KoGePoint3d(2, 2, 0), KoGePoint3d(2, 0, 0));
    ASSERT_EQ(KoDbSurface::createFrom(&bowTie, made), Tarn::eOk);
    std::unique_ptr<KoDbSurface> tie(made);
    ASSERT_NE(KoDbPlaneSurface::cast(tie.get()), nullptr);
    // The sides from (0, 2) to (2, 0) and from (2, 2) to (0, 0) cross at (1, 1). The two triangles
    // run in opposite directions, so a plain signed area over the outline would cancel to 0; the
    // expected 2 counts both of them.
    EXPECT_NEAR(areaOf(*tie), 2.0, 1e-6);

    // The colour is set on the surface before it is exploded, to see that the region made from it
    // takes it over.
    ASSERT_EQ(disc->setColorIndex(3), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(disc->explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 1);
    std::unique_ptr<KoDbEntity> region(pieces[0]);
    ASSERT_NE(KoDbRegion::cast(region.get()), nullptr);
    EXPECT_EQ(region->colorIndex(), 3);
    KoDbPlaneSurface empty;
    EXPECT_EQ(empty.explode(pieces), Tarn::eNotApplicable);
}

// Solids come from profiles under option objects the way surfaces do, closed: an extruded or swept circle is a
// cylinder, a revolved line closed to the axis a cylinder too, two lofted circles a frustum; the options come back
// marked for solids.
TEST_F(ProceduralSurface, SolidsFromProfilesUnderOptions)
{
    const KoDbCircle circle = unitCircle();
    {
        KoDb3dSolid solid;
        KoDbSweepOptions options;
        // The options go in as made by default, and the check below reads the solid mark from the
        // caller's own object: the call writes to its argument, and later calls in this block pass
        // the marked object on.
        ASSERT_EQ(solid.createExtrudedSolid(&circle, KoGeVector3d(0, 0, 2), options), Tarn::eOk);
        EXPECT_NEAR(volumeOf(solid), 2.0 * pi, 1e-6);
        EXPECT_TRUE(options.imp()->solid);
        // An open line encloses no area, so there is nothing to fill between its two ends and no
        // solid can come from it.
        const KoDbLine open(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
        KoDb3dSolid refused;
        EXPECT_EQ(refused.createExtrudedSolid(&open, KoGeVector3d(0, 0, 2), options), Tarn::eInvalidInput);
        EXPECT_TRUE(refused.isNull());
    }
    {
        KoDb3dSolid solid;
        const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
        KoDbSweepOptions options;
        ASSERT_EQ(solid.createSweptSolid(&circle, &path, options), Tarn::eOk);
        EXPECT_NEAR(volumeOf(solid), 3.0 * pi, 1e-4);
        // A path that sets off in the circle's own plane is refused.
        const KoDbLine flat(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 0, 0));
        KoDb3dSolid refused;
        EXPECT_EQ(refused.createSweptSolid(&circle, &flat, options), Tarn::eGeneralModelingFailure);
        EXPECT_TRUE(refused.isNull());
    }
    {
        KoDb3dSolid solid;
        // The profile is an open line and yet gives a solid, because the sweep is closed to the
        // axis: a cylinder of radius 1 and height 2, with volume 2 pi.
        const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
        KoDbRevolveOptions options;
        ASSERT_EQ(solid.createRevolvedSolid(&side, KoGePoint3d(), KoGeVector3d(0, 0, 1), 2 * pi, 0.0, options),
                  Tarn::eOk);
        EXPECT_NEAR(volumeOf(solid), 2.0 * pi, 1e-6);
    }
    {
        KoDb3dSolid solid;
        KoDbCircle bottom = unitCircle();
        KoDbCircle top(KoGePoint3d(0, 0, 1), KoGeVector3d(0, 0, 1), 2.0);
        KoArray<KoDbEntity*> sections;
        sections.append(&bottom);
        sections.append(&top);
        KoDbLoftOptions options;
        ASSERT_EQ(solid.createLoftedSolid(sections, KoArray<KoDbEntity*>(), nullptr, options), Tarn::eOk);
        // A frustum of height 1 with radii 1 and 2 has the volume pi / 3 * (1 + 1 * 2 + 4) = 7 pi
        // / 3.
        EXPECT_NEAR(volumeOf(solid), 7.0 * pi / 3.0, 1e-4);

        // Regions as sections give their outer boundaries: a disc with a hole lofts as its rim does.
        KoDbCircle hole(KoGePoint3d(), KoGeVector3d(0, 0, 1), 0.5);
        KoArray<void*> curves;
        curves.append(&bottom);
        curves.append(&hole);
        curves.append(&top);
        KoArray<void*> regions;
        ASSERT_EQ(KoDbRegion::createFromCurves(curves, regions), Tarn::eOk);
        // One region is expected for each curve and in the order given, so 0 is the lower disc, 1
        // the hole and 2 the upper disc. The caller owns all three, and each goes straight into a
        // unique_ptr.
        ASSERT_EQ(regions.length(), 3);
        std::unique_ptr<KoDbRegion> rim(static_cast<KoDbRegion*>(regions[0]));
        const std::unique_ptr<KoDbRegion> inner(static_cast<KoDbRegion*>(regions[1]));
        std::unique_ptr<KoDbRegion> lid(static_cast<KoDbRegion*>(regions[2]));
        ASSERT_EQ(rim->booleanOper(KoDb::kBoolSubtract, inner.get()), Tarn::eOk);
        KoArray<KoDbEntity*> faces;
        faces.append(rim.get());
        faces.append(lid.get());
        KoDb3dSolid fromRegions;
        ASSERT_EQ(fromRegions.createLoftedSolid(faces, KoArray<KoDbEntity*>(), nullptr, options), Tarn::eOk);
        // The same volume as the loft of the bare circles. If the hole of radius 0.5 were carried
        // through the loft, the result would be smaller.
        EXPECT_NEAR(volumeOf(fromRegions), 7.0 * pi / 3.0, 1e-4);
    }
    {
        // The top face of a box extruded by its height along its normal; a curved face is refused.
        KoDb3dSolid box;
        ASSERT_EQ(box.createBox(1, 1, 1), Tarn::eOk);
        KoDbSweepOptions options;
        bool extruded = false;
        // Tries the faces until one can be extruded, so that no particular numbering of them is
        // assumed. Any face of the unit box has area 1, and a height of 2 makes a volume of 2.
        for (std::int32_t index = 1; index <= 6 && !extruded; ++index) {
            KoDb3dSolid solid;
            if (solid.createExtrudedSolid(&box, KoDbSubentId(KoDb::kSubentFace, index), 2.0, options) != Tarn::eOk)
                continue;
            EXPECT_NEAR(volumeOf(solid), 2.0, 1e-9);
            extruded = true;
        }
        EXPECT_TRUE(extruded);
        KoDb3dSolid cylinder;
        ASSERT_EQ(cylinder.createFrustum(2, 1, 1, 1), Tarn::eOk);
        bool curvedRefused = false;
        // The cylinder has three faces, its two flat ends and its side, and the index of the side
        // is not assumed. It is enough that one of them is refused as not planar; once that has
        // happened, the || skips the remaining calls.
        for (std::int32_t index = 1; index <= 3; ++index) {
            KoDb3dSolid solid;
            curvedRefused =
                curvedRefused || solid.createExtrudedSolid(&cylinder, KoDbSubentId(KoDb::kSubentFace, index), 1.0,
                                                           options) == Tarn::eNonPlanarEntity;
        }
        EXPECT_TRUE(curvedRefused);
    }
}

// The release-12 format knows no solids: a reference to a block of the box's edges stands in for it. A swept
// surface saved into the 2010 pre-release notes that its options are in the current layout; into 2010, nothing.
TEST_F(ProceduralSurface, OlderFormatsGetStandInsAndMarkers)
{
    KoDbDatabase drawing;
    auto* box = new KoDb3dSolid;
    ASSERT_EQ(box->createBox(1, 1, 1), Tarn::eOk);
    const KoDbObjectId boxId = appendToBlock(drawing.currentSpaceId(), box);
    {
        // The box is opened again by its id after it was added to the drawing, and the inner block
        // closes that access before the swept surface is handled.
        KoDbObjectPointer<KoDb3dSolid> solid(boxId, KoDb::kForRead);
        ASSERT_EQ(solid.status(), Tarn::eOk);
        KoDbObjectId replaceId;
        bool exchange = true;
        // A null result means that the solid is saved as it is. For the older format the call
        // returns a new object that the caller has to delete, hence the unique_ptr.
        EXPECT_EQ(solid->decomposeForSave(KoDb::kZsfR13, replaceId, exchange), nullptr);
        std::unique_ptr<KoDbObject> standIn(solid->decomposeForSave(KoDb::kZsfR12, replaceId, exchange));
        auto* reference = KoDbBlockReference::cast(standIn.get());
        ASSERT_NE(reference, nullptr);
        // The unit box has 12 edges, but the count is 24, which is four edges for each of its six
        // faces: an edge shared by two faces is counted twice.
        EXPECT_EQ(entityCount(reference->blockTableRecord()), 24);
    }

    KoDbCircle circle = unitCircle();
    const KoDbLine path(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 3));
    auto* swept = new KoDbSweptSurface;
    ASSERT_EQ(swept->createSweptSurface(&circle, &path, KoDbSweepOptions()), Tarn::eOk);
    const KoDbObjectId sweptId = appendToBlock(drawing.currentSpaceId(), swept);
    const auto markers = [&](KoDb::KoDbZsfVersion version) {
        KoDbObjectPointer<KoDbSweptSurface> surface(sweptId, KoDb::kForRead);
        KoDbObjectId replaceId;
        bool exchange = false;
        EXPECT_EQ(surface->decomposeForSave(version, replaceId, exchange), nullptr);
        resbuf* data = surface->xData(u"TARN");
        int found = 0;
        // The type code is tested first because the value is a union: its string member may be
        // read only in an item of code 1000, which holds a string. The chain belongs to the caller
        // and is released once it has been counted.
        for (const resbuf* item = data; item; item = item->rbnext)
            found += item->restype == 1000 && std::u16string_view(item->resval.rstring) == u"KoDbSavedByObjectVersion";
        (void)koutRelRb(data);
        return found;
    };
    // The plain 2010 version is asked first. The mark sits on the surface itself, so one left by
    // the pre-release call could otherwise be counted here.
    EXPECT_EQ(markers(KoDb::kZsf2010), 0);
    EXPECT_EQ(markers(KoDb::kZsf2010Beta), 1);
}

// A clone of a lofted surface owns copies of its sections: the source can go and the clone's stay.
TEST_F(ProceduralSurface, AClonedLoftOwnsItsSections)
{
    KoDbCircle bottom = unitCircle(0.0);
    KoDbCircle middle = unitCircle(1.0);
    KoDbCircle top = unitCircle(2.0);
    KoArray<KoDbEntity*> sections;
    sections.append(&bottom);
    sections.append(&middle);
    sections.append(&top);
    // Held by a unique_ptr and not as a local object, so that it can be destroyed in the middle of
    // the test while the clone lives on.
    auto source = std::make_unique<KoDbLoftedSurface>();
    ASSERT_EQ(source->createLoftedSurface(sections, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()), Tarn::eOk);
    std::unique_ptr<KoDbLoftedSurface> clone(KoDbLoftedSurface::cast(source->clone()));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->numCrossSections(), 3);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_NE(clone->getCrossSection(i), source->getCrossSection(i));
    EXPECT_EQ(clone->getPathEntity(), nullptr);
    // From here on only the clone exists. Reading the top section's centre and the area afterwards
    // would fail if the clone shared its curves or its body with the source.
    source.reset();
    const auto* last = KoDbCircle::cast(clone->getCrossSection(2));
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->center().z, 2.0, 1e-12);
    EXPECT_NEAR(areaOf(*clone), 4.0 * pi, 1e-4);
}

} // namespace

namespace {

// A profile that crosses itself is refused; a path that crosses itself is refused but still described.
TEST_F(ProceduralSurface, ProfilesAndPathsThatCrossThemselvesAreRefused)
{
    KoDbPolyline eight;
    // In this order the side from (0, 0) to (2, 2) and the side from (2, 0) to (0, 2) are both
    // drawn, and they cross at (1, 1).
    const KoGePoint2d corners[] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    for (unsigned i = 0; i < 4; ++i)
        ASSERT_EQ(eight.addVertexAt(i, corners[i]), Tarn::eOk);
    eight.setClosed(true);
    KoDbSweepOptions options;
    std::int32_t planarity = -1;
    KoGePoint3d point;
    KoGeVector3d vector;
    bool closed = false;
    double length = 0.0;
    EXPECT_EQ(options.checkSweepCurve(&eight, planarity, point, vector, closed, length), Tarn::eInvalidInput);

    // The same corners in order bound a square, which passes.
    KoDbPolyline square;
    const KoGePoint2d around[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (unsigned i = 0; i < 4; ++i)
        ASSERT_EQ(square.addVertexAt(i, around[i]), Tarn::eOk);
    square.setClosed(true);
    EXPECT_EQ(options.checkSweepCurve(&square, planarity, point, vector, closed, length), Tarn::eOk);
    EXPECT_NEAR(length, 8.0, 1e-6);

    // Cleared beforehand so that the 1 read after the next call can only have been written by it:
    // the path is described in the options even though its status is a refusal.
    options.imp()->pathKind = 0;
    EXPECT_EQ(options.checkPathCurve(&eight), Tarn::eInvalidInput);
    EXPECT_EQ(options.imp()->pathKind, 1);
    EXPECT_EQ(options.checkPathCurve(&square), Tarn::eOk);
}

} // namespace

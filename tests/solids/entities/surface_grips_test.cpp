#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/solids/entities/procedural_surfaces.h>

#include "solid_support.h"
#include "solids/entities/surfaces/procedural_surfaces_imp.h"
#include "solids/entities/sweeps/sweep_grips.h"

#include <functional>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;

constexpr double pi = std::numbers::pi;

double areaOf(const KoDbSurface& surface)
{
    double area = -1.0;
    EXPECT_EQ(surface.getArea(area), Tarn::eOk);
    return area;
}

// Surfaces gripped in a view looked at along a direction; the grips of the last request are kept.
class SurfaceGrips : public SolidTest
{
protected:
    void SetUp() override
    {
        SolidTest::SetUp();
        look(KoGeVector3d(-1, -2, -3));
    }
    void TearDown() override
    {
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(nullptr);
        forget();
        SolidTest::TearDown();
    }

    void look(const KoGeVector3d& direction)
    {
        view.viewDirection = direction.normal();
        view.screenXDirection = direction.perpVector().normal();
        view.screenYDirection = direction.crossProduct(view.screenXDirection).normal();
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(&view);
    }

    void forget()
    {
        for (KoDbGripData* grip : grips)
            delete grip;
        grips.setLogicalLength(0);
    }

    /// The grips of the surface, asked anew.
    Tarn::ErrorStatus gripsOf(KoDbEntity& surface)
    {
        surface.gripStatus(kGripsDone);
        forget();
        return surface.getGripPoints(grips, 0.01, 5, view.viewDirection, 0);
    }

    static const ShPrimitiveAppData& data(const KoDbGripData* grip)
    {
        return *static_cast<const ShPrimitiveAppData*>(grip->appData());
    }

    /// The grips of a kind, in order.
    std::vector<KoDbGripData*> ofKind(std::uint32_t kind) const
    {
        std::vector<KoDbGripData*> found;
        for (KoDbGripData* grip : grips)
            if (data(grip).gripTag == kind)
                found.push_back(grip);
        return found;
    }

    static Tarn::ErrorStatus move(KoDbEntity& surface, std::initializer_list<KoDbGripData*> moved,
                                  const KoGeVector3d& offset, std::int32_t flags = 0)
    {
        KoArray<void*> appData;
        for (KoDbGripData* grip : moved)
            (void)appData.append(grip->appData());
        return surface.moveGripPointsAt(appData, offset, flags);
    }

    KoViewport view;
    KoArray<KoDbGripData*> grips;
};

// An extruded circle shows the circle's grips and one height grip at the end of its vector; the height grip
// changes the height, a profile grip the radius, and a move the surface cannot be built from changes nothing.
TEST_F(SurfaceGrips, AnExtrusionIsEditedThroughItsProfileAndItsHeight)
{
    const KoDbCircle circle(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
    KoDbExtrudedSurface surface;
    ASSERT_EQ(surface.createExtrudedSurface(&circle, KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eOk);

    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    const std::vector<KoDbGripData*> profile = ofKind(kSweepProfileGrip);
    const std::vector<KoDbGripData*> height = ofKind(kExtrusionGrip);
    ASSERT_EQ(profile.size(), 5u);
    ASSERT_EQ(height.size(), 1u);
    EXPECT_EQ(grips.length(), 6);
    EXPECT_TRUE(height[0]->gripPoint().isEqualTo(KoGePoint3d(0, 0, 2)));
    EXPECT_NE(height[0]->viewportDraw(), profile[0]->viewportDraw());
    EXPECT_EQ(profile[0]->flags() & 0x80u, 0x80u);
    EXPECT_EQ(height[0]->flags() & 0x80u, 0u);
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const auto& swept = static_cast<const SweptSurfaceAppData&>(data(profile[i]));
        EXPECT_EQ(swept.gripIndex, i);
        EXPECT_TRUE(swept.currentPoint.isEqualTo(profile[i]->gripPoint()));
        EXPECT_TRUE(swept.previousPoint.isEqualTo(i == 0 ? KoGePoint3d() : profile[i - 1]->gripPoint()));
        // The profile is drawn in its own plane.
        EXPECT_NEAR(std::abs(swept.firstDirection.crossProduct(swept.secondDirection).normal().z), 1.0, 1e-9);
    }
    // The profile's grips move in the profile's plane.
    EXPECT_TRUE(static_cast<KoDbImpExtrudedSurface*>(surface.imp())
                    ->options.profileGripNormal.isEqualTo(KoGeVector3d(0, 0, 1)));

    // Asked twice without the host being done, each record is kept once.
    std::vector<void*> first;
    for (KoDbGripData* grip : grips)
        first.push_back(grip->appData());
    KoArray<KoDbGripData*> again;
    ASSERT_EQ(surface.getGripPoints(again, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    EXPECT_EQ(static_cast<KoDbImpExtrudedSurface*>(surface.imp())->options.grips.length(), 12);
    for (KoDbGripData* grip : again)
        delete grip;

    // The height grip, moved to an exact place.
    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    ASSERT_EQ(move(surface, {ofKind(kExtrusionGrip)[0]}, KoGeVector3d(5, 0, 1), 1), Tarn::eOk);
    EXPECT_TRUE(surface.getSweepVec().isEqualTo(KoGeVector3d(0, 0, 3)));
    EXPECT_NEAR(areaOf(surface), 6.0 * pi, 1e-6);

    // Dragged on screen rather than placed, the height grip scales the vector by how far it went along it.
    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    ASSERT_EQ(move(surface, {ofKind(kExtrusionGrip)[0]}, KoGeVector3d(0, 0, 1.5), 0), Tarn::eOk);
    EXPECT_TRUE(surface.getSweepVec().isEqualTo(KoGeVector3d(0, 0, 4.5)));
    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    ASSERT_EQ(move(surface, {ofKind(kExtrusionGrip)[0]}, KoGeVector3d(0, 0, -1.5), 0), Tarn::eOk);
    EXPECT_TRUE(surface.getSweepVec().isEqualTo(KoGeVector3d(0, 0, 3)));
    EXPECT_NEAR(areaOf(surface), 6.0 * pi, 1e-6);

    // A quadrant grip dragged outward in the plane (the lift out of it is dropped) doubles the radius.
    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    ASSERT_EQ(move(surface, {ofKind(kSweepProfileGrip)[1]}, KoGeVector3d(1, 0, 7)), Tarn::eOk);
    EXPECT_NEAR(KoDbCircle::cast(surface.getSweepEntity())->radius(), 2.0, 1e-9);
    EXPECT_NEAR(areaOf(surface), 12.0 * pi, 1e-6);

    // A height grip pulled down to the profile leaves nothing to extrude: refused, nothing changes.
    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    EXPECT_NE(move(surface, {ofKind(kExtrusionGrip)[0]}, KoGeVector3d(0, 0, -3), 1), Tarn::eOk);
    EXPECT_TRUE(surface.getSweepVec().isEqualTo(KoGeVector3d(0, 0, 3)));
    EXPECT_NEAR(KoDbCircle::cast(surface.getSweepEntity())->radius(), 2.0, 1e-9);
    EXPECT_NEAR(areaOf(surface), 12.0 * pi, 1e-6);

    // Seen straight along the vector, the extrusion has no height grip.
    look(KoGeVector3d(0, 0, -1));
    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    EXPECT_TRUE(ofKind(kExtrusionGrip).empty());
    EXPECT_EQ(ofKind(kSweepProfileGrip).size(), 5u);

    // The frame of a profile grip is the profile's plane.
    KoGeVector3d normal;
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    ASSERT_EQ(surface.getGripEntityUCS(grips[0]->appData(), normal, origin, xAxis), Tarn::eOk);
    EXPECT_TRUE(normal.isParallelTo(KoGeVector3d(0, 0, 1)));
    EXPECT_EQ(surface.getGripEntityUCS(nullptr, normal, origin, xAxis), Tarn::eInvalidInput);

    surface.gripStatus(kGripsDone);
    EXPECT_EQ(static_cast<KoDbImpExtrudedSurface*>(surface.imp())->options.grips.length(), 0);
}

// A circle swept along a polyline shows the circle's grips and one grip per vertex, each knowing the vertex
// before it; moving the last vertex lengthens the sweep.
TEST_F(SurfaceGrips, ASweepIsEditedThroughItsPath)
{
    const KoDbCircle circle(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
    KoDbPolyline path;
    ASSERT_EQ(path.addVertexAt(0, KoGePoint2d(0, 0)), Tarn::eOk);
    ASSERT_EQ(path.addVertexAt(1, KoGePoint2d(0, 3)), Tarn::eOk);
    ASSERT_EQ(path.transformBy(KoGeMatrix3d::rotation(pi / 2, KoGeVector3d(1, 0, 0))), Tarn::eOk);
    KoDbSweptSurface surface;
    ASSERT_EQ(surface.createSweptSurface(&circle, &path, KoDbSweepOptions()), Tarn::eOk);
    ASSERT_NEAR(areaOf(surface), 6.0 * pi, 1e-4);

    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    EXPECT_EQ(ofKind(kSweepProfileGrip).size(), 5u);
    EXPECT_TRUE(ofKind(kExtrusionGrip).empty());
    const std::vector<KoDbGripData*> vertices = ofKind(kSweepPathGrip);
    ASSERT_GE(vertices.size(), 2u);
    KoDbGripData* end = nullptr;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const auto& swept = static_cast<const SweptSurfaceAppData&>(data(vertices[i]));
        EXPECT_EQ(swept.gripIndex, i);
        if (i > 0) {
            EXPECT_TRUE(swept.previousPoint.isEqualTo(vertices[i - 1]->gripPoint()));
        }
        if (vertices[i]->gripPoint().isEqualTo(KoGePoint3d(0, 0, 3)))
            end = vertices[i];
    }
    ASSERT_NE(end, nullptr);
    ASSERT_EQ(move(surface, {end}, KoGeVector3d(0, 0, 2)), Tarn::eOk);
    EXPECT_NEAR(areaOf(surface), 10.0 * pi, 1e-4);

    // The end brought back onto the start leaves a path of no length: refused, path and body as they were.
    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    KoDbGripData* last = nullptr;
    for (KoDbGripData* grip : ofKind(kSweepPathGrip))
        if (grip->gripPoint().isEqualTo(KoGePoint3d(0, 0, 5)))
            last = grip;
    ASSERT_NE(last, nullptr);
    EXPECT_NE(move(surface, {last}, KoGeVector3d(0, 0, -5)), Tarn::eOk);
    KoGePoint3d pathEnd;
    ASSERT_EQ(KoDbCurve::cast(surface.getPathEntity())->getEndPoint(pathEnd), Tarn::eOk);
    EXPECT_TRUE(pathEnd.isEqualTo(KoGePoint3d(0, 0, 5)));
    EXPECT_NEAR(areaOf(surface), 10.0 * pi, 1e-4);

    // Grips of no kind the sweep knows are refused, and nothing changes.
    ShPrimitiveAppData stranger;
    stranger.gripTag = 42;
    KoArray<void*> strangers;
    (void)strangers.append(&stranger);
    EXPECT_EQ(surface.moveGripPointsAt(strangers, KoGeVector3d(1, 0, 0), 0), Tarn::eInvalidInput);
    EXPECT_NEAR(areaOf(surface), 10.0 * pi, 1e-4);
}

// A line revolved about the Z axis shows its grips and the axis grip; the axis grip moved away widens the
// cylinder, and a profile grip moved onto the axis side changes the shape.
TEST_F(SurfaceGrips, ARevolveIsEditedThroughItsProfileAndAxis)
{
    const KoDbLine line(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    KoDbRevolvedSurface surface;
    ASSERT_EQ(
        surface.createRevolvedSurface(&line, KoGePoint3d(), KoGeVector3d(0, 0, 1), 2 * pi, 0.0, KoDbRevolveOptions()),
        Tarn::eOk);
    ASSERT_NEAR(areaOf(surface), 4.0 * pi, 1e-4);

    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    const std::vector<KoDbGripData*> profile = ofKind(kRevolveProfileGrip);
    const std::vector<KoDbGripData*> axis = ofKind(kRevolveAxisGrip);
    ASSERT_EQ(profile.size(), 3u);
    ASSERT_EQ(axis.size(), 1u);
    EXPECT_TRUE(axis[0]->gripPoint().isEqualTo(surface.getAxisPnt()));

    // The profile's frame: from the axis towards the line's middle, in the plane of both.
    KoGeVector3d normal;
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    ASSERT_EQ(surface.getGripEntityUCS(profile[0]->appData(), normal, origin, xAxis), Tarn::eOk);
    EXPECT_TRUE(origin.isEqualTo(KoGePoint3d(1, 0, 1)));
    EXPECT_TRUE(xAxis.isEqualTo(KoGeVector3d(1, 0, 0)));
    EXPECT_TRUE(normal.isParallelTo(KoGeVector3d(0, 1, 0)));

    ASSERT_EQ(move(surface, {axis[0]}, KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    EXPECT_NEAR(areaOf(surface), 8.0 * pi, 1e-4);

    // The line's end grip moved across the axis makes a profile the revolve refuses: nothing changes.
    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    const KoGePoint3d axisBefore = surface.getAxisPnt();
    EXPECT_NE(move(surface, {ofKind(kRevolveProfileGrip)[1]}, KoGeVector3d(-4, 0, 0)), Tarn::eOk);
    EXPECT_TRUE(KoDbLine::cast(surface.getRevolveEntity())->endPoint().isEqualTo(KoGePoint3d(1, 0, 2)));
    EXPECT_TRUE(surface.getAxisPnt().isEqualTo(axisBefore));
    EXPECT_NEAR(areaOf(surface), 8.0 * pi, 1e-4);
}

// Two circles lofted: the grips of each section and none for guides; moving the upper circle up makes the side
// taller; with a guide the whole surface moves.
TEST_F(SurfaceGrips, ALoftIsEditedThroughItsSections)
{
    KoDbCircle lower(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
    KoDbCircle upper(KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, 1), 1.0);
    KoArray<KoDbEntity*> sections;
    (void)sections.append(&lower);
    (void)sections.append(&upper);
    KoDbLoftedSurface surface;
    ASSERT_EQ(surface.createLoftedSurface(sections, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()), Tarn::eOk);
    ASSERT_NEAR(areaOf(surface), 4.0 * pi, 1e-3);

    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    const std::vector<KoDbGripData*> grips6 = ofKind(kLoftSectionGrip);
    ASSERT_EQ(grips6.size(), 10u);
    EXPECT_EQ(data(grips6[0]).entityIndex, 0u);
    EXPECT_EQ(data(grips6[5]).entityIndex, 1u);
    KoGeVector3d normal;
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    ASSERT_EQ(surface.getGripEntityUCS(grips6[5]->appData(), normal, origin, xAxis), Tarn::eOk);
    EXPECT_TRUE(normal.isParallelTo(KoGeVector3d(0, 0, 1)));
    EXPECT_NEAR(origin.z, 2.0, 1e-9);
    // A record that names a section or guide the loft does not have names nothing, however far beyond the end.
    for (const std::uint32_t tag : {kLoftSectionGrip, kLoftGuideGrip})
        for (const std::uint32_t index : {2u, 3u, 0x80000000u, 0xFFFFFFFFu}) {
            ShPrimitiveAppData beyond;
            beyond.gripTag = tag;
            beyond.entityIndex = index;
            EXPECT_EQ(surface.getGripEntityUCS(&beyond, normal, origin, xAxis), Tarn::eInvalidInput)
                << tag << " " << index;
        }

    // The centre grip of the upper circle carries it up.
    ASSERT_EQ(move(surface, {grips6[5]}, KoGeVector3d(0, 0, 1)), Tarn::eOk);
    EXPECT_NEAR(areaOf(surface), 6.0 * pi, 1e-3);
    EXPECT_NEAR(KoDbCircle::cast(surface.getCrossSection(1))->center().z, 3.0, 1e-9);

    // The upper circle brought down onto the lower one leaves no loft: refused, nothing changes.
    ASSERT_EQ(gripsOf(surface), Tarn::eOk);
    EXPECT_NE(move(surface, {ofKind(kLoftSectionGrip)[5]}, KoGeVector3d(0, 0, -3)), Tarn::eOk);
    EXPECT_NEAR(KoDbCircle::cast(surface.getCrossSection(1))->center().z, 3.0, 1e-9);
    EXPECT_NEAR(areaOf(surface), 6.0 * pi, 1e-3);
}

// The grips of a loft's section that lies in no plane are drawn in the user coordinate system; those of a section
// in a plane in the frame of that plane.
TEST_F(SurfaceGrips, TheGripsOfASectionInNoPlaneLieInTheUserCoordinateSystem)
{
    KoArray<KoGePoint3d> corners;
    for (const KoGePoint3d& corner :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 1), KoGePoint3d(0, 1, 0)})
        (void)corners.append(corner);
    KoDb3dPolyline twisted(KoDb::k3dSimplePoly, corners, true);
    KoDbCircle level(KoGePoint3d(0, 0, 3), KoGeVector3d(1, 0, 0), 1.0);
    KoArray<KoDbEntity*> sections;
    (void)sections.append(&twisted);
    (void)sections.append(&level);
    KoDbImpLoftOptions options;
    ASSERT_EQ(kodb::buildLoftGrips(options, grips, sections, KoArray<KoDbEntity*>(), nullptr, 0, nullptr), Tarn::eOk);
    ASSERT_EQ(grips.length(), 9);
    for (KoDbGripData* grip : grips) {
        const ShPrimitiveAppData& record = data(grip);
        SCOPED_TRACE(record.entityIndex);
        if (record.entityIndex == 0) {
            EXPECT_TRUE(record.firstDirection.isEqualTo(KoGeVector3d(1, 0, 0)));
            EXPECT_TRUE(record.secondDirection.isEqualTo(KoGeVector3d(0, 1, 0)));
        } else {
            EXPECT_NEAR(record.firstDirection.dotProduct(KoGeVector3d(1, 0, 0)), 0.0, 1e-12);
            EXPECT_TRUE(record.firstDirection.crossProduct(record.secondDirection).isParallelTo(KoGeVector3d(1, 0, 0)));
        }
    }
    options.gripStatus(kGripsDone);
    forget();
}

// Profile grips move across the frame that places the profile: the path's when the profile is turned onto the path,
// else its own; while the frame they need is not known they move freely.
TEST_F(SurfaceGrips, ProfileGripsMoveAcrossTheFrameThatPlacesTheProfile)
{
    const KoDbCircle profile(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
    const KoDbLine path(KoGePoint3d(), KoGePoint3d(5, 0, 0));
    const KoGeMatrix3d tilted = KoGeMatrix3d::rotation(pi / 2, KoGeVector3d(0, 1, 0));
    struct Case
    {
        KoDbSweepOptions::AlignOption align;
        bool withPath;
        bool pathFrame;
        KoGeVector3d normal;
    };
    for (const Case& each : {Case{KoDbSweepOptions::kNoAlignment, true, true, KoGeVector3d(0, 0, 1)},
                             Case{KoDbSweepOptions::kAlignSweepEntityToPath, false, true, KoGeVector3d(0, 0, 1)},
                             Case{KoDbSweepOptions::kAlignSweepEntityToPath, true, true, KoGeVector3d(1, 0, 0)},
                             Case{KoDbSweepOptions::kAlignSweepEntityToPath, true, false, KoGeVector3d()}}) {
        SCOPED_TRACE(testing::Message() << each.align << each.withPath << each.pathFrame);
        KoDbImpSweepOptions options;
        options.align = each.align;
        options.sweepTransformComputed = true;
        options.pathTransform = tilted;
        options.pathTransformComputed = each.pathFrame;
        ASSERT_EQ(kodb::buildSweepGrips(options, grips, 0.01, 5, view.viewDirection, 0, &profile,
                                        each.withPath ? &path : nullptr, KoGeVector3d(0, 0, 1), 0),
                  Tarn::eOk);
        EXPECT_TRUE(options.profileGripNormal.isEqualTo(each.normal) ||
                    options.profileGripNormal.isEqualTo(-each.normal))
            << options.profileGripNormal.x << " " << options.profileGripNormal.y << " " << options.profileGripNormal.z;
        options.gripStatus(kGripsDone);
        forget();
    }
}

// The grips of a section that gives no frame at all, a point, are drawn in the current view's screen directions
// when the host has internal services and the surface lies in a drawing; otherwise they get no axes.
TEST_F(SurfaceGrips, TheGripsOfASectionWithoutFrameLieInTheScreenForASurfaceInADrawing)
{
    KoDbDatabase drawing;
    TarnInternalServices internal;
    mHost.setInternalServices(&internal);
    KoDbPoint spot(KoGePoint3d(1, 2, 3));
    KoArray<KoDbEntity*> sections;
    (void)sections.append(&spot);
    for (const KoDbDatabase* database : {static_cast<const KoDbDatabase*>(nullptr), &std::as_const(drawing)}) {
        SCOPED_TRACE(database != nullptr);
        KoDbImpLoftOptions options;
        ASSERT_EQ(kodb::buildLoftGrips(options, grips, sections, KoArray<KoDbEntity*>(), nullptr, 0, database),
                  Tarn::eOk);
        ASSERT_EQ(grips.length(), 1);
        const ShPrimitiveAppData& record = data(grips[0]);
        EXPECT_TRUE(record.firstDirection.isEqualTo(database ? view.screenXDirection : KoGeVector3d()));
        EXPECT_TRUE(record.secondDirection.isEqualTo(database ? view.screenYDirection : KoGeVector3d()));
        options.gripStatus(kGripsDone);
        forget();
    }
    mHost.setInternalServices(nullptr);
}

// With a host that runs a reduced modeler, no surface hands out the grips that edit its inputs.
TEST_F(SurfaceGrips, AReducedModelerLeavesThePlainGripPoints)
{
    const KoDbCircle circle(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
    const KoDbLine line(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    const KoDbLine path(KoGePoint3d(), KoGePoint3d(0, 0, 3));
    KoDbCircle upper(KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, 1), 1.0);
    KoDbCircle lower(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
    KoArray<KoDbEntity*> sections;
    (void)sections.append(&lower);
    (void)sections.append(&upper);
    KoDbExtrudedSurface extruded;
    KoDbSweptSurface swept;
    KoDbRevolvedSurface revolved;
    KoDbLoftedSurface lofted;
    ASSERT_EQ(extruded.createExtrudedSurface(&circle, KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eOk);
    ASSERT_EQ(swept.createSweptSurface(&circle, &path, KoDbSweepOptions()), Tarn::eOk);
    ASSERT_EQ(
        revolved.createRevolvedSurface(&line, KoGePoint3d(), KoGeVector3d(0, 0, 1), 2 * pi, 0.0, KoDbRevolveOptions()),
        Tarn::eOk);
    ASSERT_EQ(lofted.createLoftedSurface(sections, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()), Tarn::eOk);

    class RegionsOnly : public TestHost
    {
    public:
        std::int32_t modelerKind() override { return 1; }
    } reduced;
    for (KoDbEntity* surface : std::initializer_list<KoDbEntity*>{&extruded, &swept, &revolved, &lofted}) {
        EXPECT_EQ(surface->getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eNotImplementedYet);
        EXPECT_EQ(grips.length(), 0);
    }
}

// A revolve's profile grips move the profile, kept across a direction of unit length; its axis grip alone moves
// the point by the whole offset when there is no direction.
TEST_F(SurfaceGrips, ProfileGripsMoveTheProfileOrThePoint)
{
    KoDbLine profile(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
    KoGePoint3d point;
    ShPrimitiveAppData axis;
    axis.gripTag = kRevolveAxisGrip;
    ShPrimitiveAppData end;
    end.gripTag = kRevolveProfileGrip;
    end.gripIndex = 1;
    KoArray<void*> axisOnly;
    (void)axisOnly.append(&axis);
    ASSERT_EQ(kodb::moveProfileGrips(KoGeVector3d(), axisOnly, KoGeVector3d(1, 2, 3), 0, &profile, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(1, 2, 3)));
    // With a profile grip among them the profile moves, and the point stays; the part along the direction is
    // dropped.
    KoArray<void*> both;
    (void)both.append(&axis);
    (void)both.append(&end);
    ASSERT_EQ(kodb::moveProfileGrips(KoGeVector3d(0, 0, 1), both, KoGeVector3d(1, 0, 5), 0, &profile, point),
              Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(1, 2, 3)));
    EXPECT_TRUE(profile.endPoint().isEqualTo(KoGePoint3d(2, 0, 2)));
    EXPECT_TRUE(profile.startPoint().isEqualTo(KoGePoint3d(1, 0, 0)));
    // No move, no change; grips of another kind are refused.
    EXPECT_EQ(kodb::moveProfileGrips(KoGeVector3d(), both, KoGeVector3d(), 0, &profile, point), Tarn::eOk);
    ShPrimitiveAppData other;
    other.gripTag = kLoftSectionGrip;
    KoArray<void*> strangers;
    (void)strangers.append(&other);
    EXPECT_EQ(kodb::moveProfileGrips(KoGeVector3d(), strangers, KoGeVector3d(1, 0, 0), 0, &profile, point),
              Tarn::eInvalidInput);
}

// In a drawing each kind's grip move is one step of the command: a refused move keeps body and inputs, undo
// brings back the surface as it was before the move, and redo the moved one.
TEST_F(SurfaceGrips, AGripMoveInADrawingIsUndoneAndRedone)
{
    struct Case
    {
        const char* name;
        std::function<KoDbSurface*()> make;
        // A measure of the input the grip moves.
        std::function<double(KoDbSurface&)> input;
        std::uint32_t kind;
        KoGePoint3d at;
        KoGeVector3d offset;
        std::int32_t flags;
        KoGeVector3d refused;
    };
    const KoDbCircle circle(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
    const std::vector<Case> cases = {
        {"extrusion height",
         [&] {
             auto* s = new KoDbExtrudedSurface;
             EXPECT_EQ(s->createExtrudedSurface(&circle, KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eOk);
             return s;
         },
         [](KoDbSurface& s) { return KoDbExtrudedSurface::cast(&s)->getSweepVec().z; }, kExtrusionGrip,
         KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, 1), 1, KoGeVector3d(0, 0, -3)},
        {"extrusion profile",
         [&] {
             auto* s = new KoDbExtrudedSurface;
             EXPECT_EQ(s->createExtrudedSurface(&circle, KoGeVector3d(0, 0, 2), KoDbSweepOptions()), Tarn::eOk);
             return s;
         },
         [](KoDbSurface& s) { return KoDbCircle::cast(KoDbExtrudedSurface::cast(&s)->getSweepEntity())->radius(); },
         kSweepProfileGrip, KoGePoint3d(1, 0, 0), KoGeVector3d(1, 0, 0), 0, KoGeVector3d(-2, 0, 0)},
        {"sweep path",
         [&] {
             const KoDbLine path(KoGePoint3d(), KoGePoint3d(0, 0, 3));
             auto* s = new KoDbSweptSurface;
             EXPECT_EQ(s->createSweptSurface(&circle, &path, KoDbSweepOptions()), Tarn::eOk);
             return s;
         },
         [](KoDbSurface& s) { return KoDbLine::cast(KoDbSweptSurface::cast(&s)->getPathEntity())->endPoint().z; },
         kSweepPathGrip, KoGePoint3d(0, 0, 3), KoGeVector3d(0, 0, 2), 0, KoGeVector3d(0, 0, -5)},
        {"sweep profile",
         [&] {
             const KoDbLine path(KoGePoint3d(), KoGePoint3d(0, 0, 3));
             auto* s = new KoDbSweptSurface;
             EXPECT_EQ(s->createSweptSurface(&circle, &path, KoDbSweepOptions()), Tarn::eOk);
             return s;
         },
         [](KoDbSurface& s) { return KoDbCircle::cast(KoDbSweptSurface::cast(&s)->getSweepEntity())->radius(); },
         kSweepProfileGrip, KoGePoint3d(1, 0, 0), KoGeVector3d(1, 0, 0), 0, KoGeVector3d(-2, 0, 0)},
        {"revolve profile",
         [] {
             const KoDbLine side(KoGePoint3d(1, 0, 0), KoGePoint3d(1, 0, 2));
             auto* s = new KoDbRevolvedSurface;
             EXPECT_EQ(s->createRevolvedSurface(&side, KoGePoint3d(), KoGeVector3d(0, 0, 1), 2 * pi, 0.0,
                                                KoDbRevolveOptions()),
                       Tarn::eOk);
             return s;
         },
         [](KoDbSurface& s) { return KoDbLine::cast(KoDbRevolvedSurface::cast(&s)->getRevolveEntity())->endPoint().z; },
         kRevolveProfileGrip, KoGePoint3d(1, 0, 2), KoGeVector3d(0, 0, 1), 0, KoGeVector3d(-4, 0, 0)},
        {"loft section",
         [] {
             KoDbCircle lower(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
             KoDbCircle upper(KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, 1), 1.0);
             KoArray<KoDbEntity*> sections;
             (void)sections.append(&lower);
             (void)sections.append(&upper);
             auto* s = new KoDbLoftedSurface;
             EXPECT_EQ(s->createLoftedSurface(sections, KoArray<KoDbEntity*>(), nullptr, KoDbLoftOptions()), Tarn::eOk);
             return s;
         },
         [](KoDbSurface& s) { return KoDbCircle::cast(KoDbLoftedSurface::cast(&s)->getCrossSection(1))->center().z; },
         kLoftSectionGrip, KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, 1), 0, KoGeVector3d(0, 0, -3)},
    };
    for (const Case& c : cases) {
        KoDbDatabase drawing;
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), c.make());
        const auto measure = [&](double& area, double& input) {
            KoDbObjectPointer<KoDbSurface> surface(id, KoDb::kForRead);
            ASSERT_EQ(surface.status(), Tarn::eOk);
            area = areaOf(*surface);
            input = c.input(*surface);
        };
        // Moves the grip of the case's kind at the point; with none there the move is not made.
        const auto gripMove = [&](const KoGePoint3d& at, const KoGeVector3d& offset) {
            KoDbObjectPointer<KoDbSurface> surface(id, KoDb::kForWrite);
            EXPECT_EQ(gripsOf(*surface), Tarn::eOk) << c.name;
            KoDbGripData* found = nullptr;
            for (KoDbGripData* grip : ofKind(c.kind))
                if (!found && grip->gripPoint().isEqualTo(at))
                    found = grip;
            EXPECT_NE(found, nullptr) << c.name;
            const Tarn::ErrorStatus status = found ? move(*surface, {found}, offset, c.flags) : Tarn::eInvalidInput;
            surface->gripStatus(kGripsDone);
            forget();
            return status;
        };
        double areaBefore = 0.0;
        double inputBefore = 0.0;
        measure(areaBefore, inputBefore);

        startCommand(drawing);
        ASSERT_EQ(gripMove(c.at, c.offset), Tarn::eOk) << c.name;
        double areaMoved = 0.0;
        double inputMoved = 0.0;
        measure(areaMoved, inputMoved);
        EXPECT_GT(std::abs(areaMoved - areaBefore), 1e-3) << c.name;
        EXPECT_GT(std::abs(inputMoved - inputBefore), 1e-9) << c.name;

        // A refused move in the drawing changes neither body nor inputs.
        startCommand(drawing);
        EXPECT_NE(gripMove(c.at + c.offset, c.refused), Tarn::eOk) << c.name;
        double area = 0.0;
        double input = 0.0;
        measure(area, input);
        EXPECT_NEAR(area, areaMoved, 1e-6) << c.name;
        EXPECT_NEAR(input, inputMoved, 1e-9) << c.name;

        ASSERT_EQ(controller(drawing).undoCommand(2), Tarn::eOk) << c.name;
        measure(area, input);
        EXPECT_NEAR(area, areaBefore, 1e-6) << c.name;
        EXPECT_NEAR(input, inputBefore, 1e-9) << c.name;
        ASSERT_EQ(controller(drawing).redo(), Tarn::eOk) << c.name;
        measure(area, input);
        EXPECT_NEAR(area, areaMoved, 1e-6) << c.name;
        EXPECT_NEAR(input, inputMoved, 1e-9) << c.name;
    }
}

} // namespace

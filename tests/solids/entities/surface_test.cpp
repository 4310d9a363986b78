/*
 * Checks modeler surfaces against areas, volumes and counts that can be worked out by hand: making
 * them from a square or from an exploded solid, thickening, converting, copying and filing them.
 * The fixture builds its square by way of a polyline and a region. Raw pointers that an operation
 * hands out belong to the test, which deletes them or gives them to a smart pointer. A drawing
 * made the host's working database is taken off the host again while it still exists.
 */
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/solids/entities/procedural_surfaces.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solid_support.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

class Surface : public SolidTest
{
protected:
    /// A planar surface over a square of the side.
    std::unique_ptr<KoDbPlaneSurface> square(double side)
    {
        // The outline lives on the stack and the curve list merely borrows it, so it must outlast
        // createFromCurves. Side 2 gives corners (0,0), (2,0), (2,2) and (0,2), area 4.
        KoDbPolyline outline;
        const KoGePoint2d corners[] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
        for (const KoGePoint2d& corner : corners)
            EXPECT_EQ(outline.addVertexAt(outline.numVerts(), corner), Tarn::eOk);
        outline.setClosed(true);
        KoArray<void*> curves;
        curves.append(&outline);
        KoArray<void*> regions;
        EXPECT_EQ(KoDbRegion::createFromCurves(curves, regions), Tarn::eOk);
        // The region is new and owned here; it is freed on return, once the surface has been built
        // from it. An empty list gives null instead of a read of element 0.
        std::unique_ptr<KoDbRegion> region(regions.isEmpty() ? nullptr : static_cast<KoDbRegion*>(regions[0]));
        auto surface = std::make_unique<KoDbPlaneSurface>();
        EXPECT_EQ(surface->createFromRegion(region.get()), Tarn::eOk);
        return surface;
    }
};

// A planar surface of a square thickens into a box, and its NURBS form keeps its area; a NURBS surface is no source
// of another.
TEST_F(Surface, APlanarSurfaceThickensAndTurnsIntoItsNurbsForm)
{
    const std::unique_ptr<KoDbPlaneSurface> plane = square(2);
    double area = 0.0;
    ASSERT_EQ(plane->getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 4.0, 1e-9);
    KoDb3dSolid* solid = nullptr;
    ASSERT_EQ(plane->thicken(0.5, false, solid), Tarn::eOk);
    ASSERT_NE(solid, nullptr);
    // Area 4 times thickness 0.5 gives 2.
    EXPECT_NEAR(volumeOf(*solid), 2.0, 1e-9);
    delete solid;

    KoDbNurbSurface nurbs;
    ASSERT_EQ(nurbs.createNurbSurface(plane.get()), Tarn::eOk);
    ASSERT_EQ(nurbs.getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 4.0, 1e-6);
    // The conversion leaves its source intact, which the region conversion below relies on.
    EXPECT_FALSE(plane->isNull());
    KoDbNurbSurface other;
    EXPECT_EQ(other.createNurbSurface(&nurbs), Tarn::eInvalidInput);
    EXPECT_EQ(other.createNurbSurface(nullptr), Tarn::eInvalidInput);
    EXPECT_TRUE(other.isNull());

    // The regions replace what the list held.
    KoArray<KoDbEntity*> regions;
    (void)regions.append(nullptr);
    ASSERT_EQ(plane->convertToRegion(regions), Tarn::eOk);
    ASSERT_EQ(regions.length(), 1);
    EXPECT_NE(KoDbRegion::cast(regions[0]), nullptr);
    delete regions[0];
    // A surface that is no region, curved or of flat walls, makes none and says why.
    KoDbPolyline outline;
    for (unsigned i = 0; i < 4; ++i)
        ASSERT_EQ(outline.addVertexAt(i, KoGePoint2d(i == 1 || i == 2 ? 2.0 : 0.0, i >= 2 ? 2.0 : 0.0)), Tarn::eOk);
    outline.setClosed(true);
    const KoDbCircle circle(KoGePoint3d(), KoGeVector3d(0, 0, 1), 1.0);
    for (const KoDbEntity* profile :
         {static_cast<const KoDbEntity*>(&circle), static_cast<const KoDbEntity*>(&outline)}) {
        KoDbExtrudedSurface walls;
        ASSERT_EQ(walls.createExtrudedSurface(profile, KoGeVector3d(0, 0, 3), KoDbSweepOptions()), Tarn::eOk);
        EXPECT_EQ(walls.convertToRegion(regions), Tarn::eNonPlanarEntity);
        // After the successful conversion the list held one entry, already deleted, so 0 shows
        // that a refused call empties the list too.
        EXPECT_EQ(regions.length(), 0);
    }
}

// The curved face of a cylinder explodes into a surface; the flat ones into regions.
TEST_F(Surface, CurvedFacesOfASolidExplodeIntoSurfaces)
{
    KoDb3dSolid cylinder;
    ASSERT_EQ(cylinder.createFrustum(2, 1, 1, 1), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(cylinder.explode(pieces), Tarn::eOk);
    int surfaces = 0;
    int regions = 0;
    for (KoDbEntity* piece : pieces) {
        // The cast gives null for another class, so a piece adds to one count at most. The
        // cylinder's one wall and two caps make 1 and 2.
        surfaces += KoDbSurface::cast(piece) ? 1 : 0;
        regions += KoDbRegion::cast(piece) ? 1 : 0;
        delete piece;
    }
    EXPECT_EQ(surfaces, 1);
    EXPECT_EQ(regions, 2);
}

// A copy takes the source's display cache and index map with its body: it draws the isolines that the source's
// display shows, whatever its own fields, and numbers its faces as the source does.
TEST_F(Surface, ACopyDrawsWithTheSourcesDisplay)
{
    KoDb3dSolid cylinder;
    ASSERT_EQ(cylinder.createFrustum(2, 1, 1, 1), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(cylinder.explode(pieces), Tarn::eOk);
    std::unique_ptr<KoDbSurface> source;
    for (KoDbEntity* piece : pieces) {
        // The first surface is kept and the rest are deleted, as the caller owns what explode
        // returns.
        if (!source && KoDbSurface::cast(piece))
            source.reset(KoDbSurface::cast(piece));
        else
            delete piece;
    }
    ASSERT_NE(source, nullptr);
    // The fields say 1 while the display is set to 6 by 6 below, so the number of lines drawn
    // tells which of the two a copy follows.
    ASSERT_EQ(source->setUIsolineDensity(1), Tarn::eOk);
    ASSERT_EQ(source->setVIsolineDensity(1), Tarn::eOk);
    auto* display = static_cast<KoDbImpModelerGeometry*>(source->imp())->displayCache();
    ASSERT_EQ(kodb::modelerSetDisplayIsolines(display, 1, 6, 6), Tarn::eOk);
    KoDbDatabase drawing;
    mHost.setWorkingDatabase(&drawing);
    const auto drawn = [](KoDbSurface& surface) {
        RecordingDraw draw;
        (void)surface.worldDraw(&draw);
        std::size_t polylines = 0;
        // A position of 0 from rfind with start 0 is a prefix test.
        for (const std::string& line : draw.lines())
            polylines += line.rfind("polyline ", 0) == 0 ? 1 : 0;
        return polylines;
    };
    // Created through the source's runtime class, so the copy has the same concrete type,
    // whichever surface class explode produced.
    std::unique_ptr<KoDbSurface> copy(KoDbSurface::cast(source->isA()->create()));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->copyFrom(source.get()), Tarn::eOk);
    EXPECT_EQ(copy->uIsolineDensity(), 1);
    EXPECT_EQ(drawn(*copy), drawn(*source));
    EXPECT_GT(drawn(*copy), 6u);
    EXPECT_EQ(subentsOf(*copy, KoDb::kSubentFace), subentsOf(*source, KoDb::kSubentFace));
    mHost.setWorkingDatabase(nullptr);
}

// The isoline densities start from SURFU and SURFV and travel with the body in both formats.
TEST_F(Surface, IsolinesStartFromTheDrawingAndTravelInBothFormats)
{
    TempFolder folder;
    for (const bool exchange : {false, true}) {
        const std::u16string path = folder.file(exchange ? "surface.ztx" : "surface.zsf");
        KoDbHandle handle;
        {
            // The inner scope destroys the drawing before the file is read, so the values can come
            // from nowhere else.
            KoDbDatabase drawing;
            mHost.setWorkingDatabase(&drawing);
            // Made after the working database is set, since the starting density is compared with
            // that drawing's SURFU.
            std::unique_ptr<KoDbPlaneSurface> made = square(3);
            EXPECT_EQ(made->uIsolineDensity(), drawing.surfu());
            // 9 and 11 differ, so a swap of U and V would show.
            ASSERT_EQ(made->setUIsolineDensity(9), Tarn::eOk);
            ASSERT_EQ(made->setVIsolineDensity(11), Tarn::eOk);
            // The release passes ownership to the drawing. The handle is kept because it is what
            // finds the surface again in the second database.
            handle = appendToBlock(drawing.currentSpaceId(), made.release()).handle();
            ASSERT_EQ(exchange ? drawing.ztxOut(path.c_str()) : drawing.saveAs(path.c_str(), true, KoDb::kZsfCurrent),
                      Tarn::eOk);
            mHost.setWorkingDatabase(nullptr);
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbPlaneSurface> read(id, KoDb::kForRead);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(read->uIsolineDensity(), 9);
        EXPECT_EQ(read->vIsolineDensity(), 11);
        double area = 0.0;
        ASSERT_EQ(read->getArea(area), Tarn::eOk);
        EXPECT_NEAR(area, 9.0, 1e-9);
    }
}

} // namespace

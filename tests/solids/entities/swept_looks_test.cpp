#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>

#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solid_support.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <string>

namespace {

using namespace kodb::test;

class SweptLooks : public SolidTest
{
protected:
    /// A region of the unit square in the xy plane, with its face in red and its edges in blue.
    static std::unique_ptr<KoDbRegion> colouredSquare()
    {
        KoDbPolyline outline;
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}})
            EXPECT_EQ(outline.addVertexAt(outline.numVerts(), KoGePoint2d(x, y)), Tarn::eOk);
        outline.setClosed(true);
        KoArray<void*> curves;
        curves.append(&outline);
        KoArray<void*> regions;
        EXPECT_EQ(KoDbRegion::createFromCurves(curves, regions), Tarn::eOk);
        std::unique_ptr<KoDbRegion> region(regions.isEmpty() ? nullptr : static_cast<KoDbRegion*>(regions[0]));
        if (region)
            colourParts(*region);
        return region;
    }

    static void colourParts(KoDbEntity& entity)
    {
        KoCmEntityColor red;
        KoCmEntityColor blue;
        EXPECT_EQ(red.setColorIndex(1), Tarn::eOk);
        EXPECT_EQ(blue.setColorIndex(5), Tarn::eOk);
        const auto* geometry = static_cast<const KoDbImpModelerGeometry*>(entity.imp());
        for (const KoDbSubentId& face : subentsOf(entity, KoDb::kSubentFace))
            EXPECT_EQ(kodb::modelerSetColorEntry(geometry->acisSubentPtr(face), red, 0), Tarn::eOk);
        for (const KoDbSubentId& edge : subentsOf(entity, KoDb::kSubentEdge))
            EXPECT_EQ(kodb::modelerSetColorEntry(geometry->acisSubentPtr(edge), blue, 0), Tarn::eOk);
    }

    /// The parts of the solid whose own colour has the index, each told by its box: "z0" for one at height 0,
    /// "z2" at height 2, "side" for any other.
    static std::multiset<std::string> partsOfColour(const KoDb3dSolid& solid, KoDb::SubentType type,
                                                    std::uint16_t index)
    {
        std::multiset<std::string> found;
        for (const KoDbSubentId& part : subentsOf(solid, type)) {
            KoCmColor color;
            if (solid.getSubentColor(part, color) != Tarn::eOk || color.isByLayer() || color.isByBlock() ||
                color.colorIndex() != index)
                continue;
            KoDbExtents box;
            EXPECT_EQ(solid.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, part), box), Tarn::eOk);
            const double low = box.minPoint().z;
            const double high = box.maxPoint().z;
            found.insert(std::abs(high - low) > 1e-9 ? "side" : "z" + std::to_string(std::lround(low)));
        }
        return found;
    }
};

// A region's coloured face gives its colour to the faces of the solid where the sweep began and ended, and its
// coloured edges to theirs: nothing else of the solid takes a colour.
TEST_F(SweptLooks, ARegionsLooksReachTheEndsOfTheSolidsSweptFromIt)
{
    const std::unique_ptr<KoDbRegion> square = colouredSquare();
    ASSERT_NE(square, nullptr);
    const KoDbLine up(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 2));
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDb3dSolid&)> make;
        std::multiset<std::string> faces;
        std::size_t edges; // edges of the ends in blue
    } cases[] = {
        {"extruded", [&](KoDb3dSolid& s) { return s.extrude(square.get(), 2.0); }, {"z0", "z2"}, 8},
        {"tapered", [&](KoDb3dSolid& s) { return s.extrude(square.get(), 2.0, 0.1); }, {"z0", "z2"}, 8},
        {"along a path", [&](KoDb3dSolid& s) { return s.extrudeAlongPath(square.get(), &up); }, {"z0", "z2"}, 8},
        {"revolved a quarter",
         [&](KoDb3dSolid& s) {
             return s.revolve(square.get(), KoGePoint3d(-1, 0, 0), KoGeVector3d(0, 1, 0), std::numbers::pi / 2);
         },
         {"z0", "side"},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KoDb3dSolid solid;
        ASSERT_EQ(c.make(solid), Tarn::eOk);
        EXPECT_EQ(partsOfColour(solid, KoDb::kSubentFace, 1), c.faces);
        EXPECT_EQ(partsOfColour(solid, KoDb::kSubentEdge, 5).size(), c.edges);
        EXPECT_TRUE(partsOfColour(solid, KoDb::kSubentFace, 5).empty());
    }
}

// A flat surface thickened keeps its face's colour on both sides of the slab, and its edges' on both outlines.
TEST_F(SweptLooks, AThickenedSurfaceKeepsItsLooksOnBothSides)
{
    const std::unique_ptr<KoDbRegion> square = colouredSquare();
    ASSERT_NE(square, nullptr);
    KoDbPlaneSurface surface;
    ASSERT_EQ(surface.createFromRegion(square.get()), Tarn::eOk);
    colourParts(surface);
    for (const bool bothSides : {false, true}) {
        SCOPED_TRACE(bothSides);
        KoDb3dSolid* made = nullptr;
        ASSERT_EQ(surface.thicken(bothSides ? 4.0 : 2.0, bothSides, made), Tarn::eOk);
        std::unique_ptr<KoDb3dSolid> solid(made);
        ASSERT_NE(solid, nullptr);
        const std::multiset<std::string> faces = partsOfColour(*solid, KoDb::kSubentFace, 1);
        EXPECT_EQ(faces.size(), 2u);
        EXPECT_EQ(faces.count("side"), 0u);
        EXPECT_EQ(partsOfColour(*solid, KoDb::kSubentEdge, 5).size(), 8u);
    }
}

} // namespace

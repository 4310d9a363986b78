#include <kodb/database/entities/entity.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/solids/modeler/solid_markers.h>

#include "entities/modeler_base/modeler_geometry_imp.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/modeler_wrappers.h"
#include "support/recording_draw.h"
#include "support/viewport_sink.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kodb::test::SolidModelerTest;

/// An entity whose geometry is one body of the modeler.
class Shape : public KoDbEntity
{
public:
    Shape() : KoDbEntity(new KoDbImpModelerGeometry(this, true)) {}
    KoDbImpModelerGeometry& geometry() { return *static_cast<KoDbImpModelerGeometry*>(imp()); }
};

std::size_t linesStartingWith(const kodb::test::RecordingDraw& draw, const std::string& start)
{
    std::size_t count = 0;
    for (const std::string& line : draw.lines())
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

// Each edge is drawn once with its own marker, and the markers read back as the edges' indexes.
TEST_F(SolidModelerTest, ABodyDrawsItsEdgesWithTheirMarkers)
{
    Shape shape;
    BODY* box = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box), Tarn::eOk);
    shape.geometry().setEntity(reinterpret_cast<ENTITY*>(box));
    kodb::test::RecordingDraw draw;
    ASSERT_TRUE(
        kodb::modelerWorldDraw(&draw, KoCmEntityColor(), &shape.geometry(), nullptr, nullptr, 0, 0, 0, nullptr));
    EXPECT_EQ(linesStartingWith(draw, "polyline"), 12u);
    EXPECT_EQ(linesStartingWith(draw, "shell"), 0u);
    for (std::int32_t index = 1; index <= 12; ++index)
        EXPECT_EQ(linesStartingWith(draw, "marker " + std::to_string(kodb::modelerEdgeIndexToGsMarker(index, 0))), 1u);
    for (std::int32_t index : {1, 12}) {
        const std::int64_t marker = kodb::modelerEdgeIndexToGsMarker(index, 0);
        EXPECT_EQ(kodb::modelerGsMarkerType(marker), KoDb::kSubentEdge);
        EXPECT_EQ(kodb::modelerGsMarkerEdgeIndex(marker), index);
        EXPECT_EQ(kodb::modelerGsMarkerFaceIndex(marker), 0);
        EXPECT_EQ(kodb::modelerGsMarkerNodeId(marker), 0);
    }
    EXPECT_EQ(kodb::modelerGsMarkerType(12345), 0);
    EXPECT_EQ(kodb::modelerIsGsMarker(-1), 0);
    // The library's own reading of them.
    const std::int64_t edge = edgeSolidIndexToGsMarker(7);
    EXPECT_TRUE(isSolidEdgeGsMarker(edge));
    EXPECT_FALSE(isSolidFaceGsMarker(edge));
    EXPECT_EQ(gsMarkerToSolidIndex(edge), 7u);
    EXPECT_EQ(gsMarkerToSolidIndex(kodb::modelerFaceIndexToGsMarker(3, 0)), 3u);
    EXPECT_EQ(gsMarkerToSolidIndex(kodb::modelerVertexIndexToGsMarker(2, 0)), 2u);
    EXPECT_EQ(gsMarkerToSolidIndex(12345), 0u);
    const std::int64_t face = faceSolidIndexToGsMarker(4);
    EXPECT_TRUE(isSolidFaceGsMarker(face));
    EXPECT_EQ(gsMarkerToSolidIndex(face), 4u);
    EXPECT_TRUE(isValidSolidGsMarker(face));
    EXPECT_TRUE(isValidSolidGsMarker(edge));
    EXPECT_FALSE(isValidSolidGsMarker(-1));
    EXPECT_FALSE(gsMarkerIsFromSilhouette(edge));
    EXPECT_EQ(gsMarkerBrandFromSilhouette(edge), 0u);
}

// A body that no entity holds draws the same way, through the drawing of bodies.
TEST_F(SolidModelerTest, ABodyOfNoEntityDrawsItsEdges)
{
    kodb::test::OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 2, 3, box.out()), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    ASSERT_EQ(kodb::modelerDrawBody(box.get(), &draw, KoCmEntityColor(), KoDbObjectId(), nullptr, nullptr, 0, nullptr),
              Tarn::eOk);
    EXPECT_EQ(linesStartingWith(draw, "polyline"), 12u);
    EXPECT_EQ(linesStartingWith(draw, "marker " + std::to_string(kodb::modelerEdgeIndexToGsMarker(5, 0))), 1u);
    EXPECT_EQ(kodb::modelerDrawBody(nullptr, &draw, KoCmEntityColor(), KoDbObjectId(), nullptr, nullptr, 0, nullptr),
              Tarn::eGeneralModelingFailure);
}

// A cylinder in wireframe draws its three edges (two circles and the seam) and, for its curved face, the draw's
// four isolines of each parameter.
TEST_F(SolidModelerTest, ACurvedFaceDrawsItsIsolines)
{
    Shape shape;
    BODY* cylinder = nullptr;
    ASSERT_EQ(kodb::modelerMakeFrustum(2, 1, 1, 1, cylinder), Tarn::eOk);
    shape.geometry().setEntity(reinterpret_cast<ENTITY*>(cylinder));
    kodb::test::RecordingDraw draw;
    ASSERT_TRUE(
        kodb::modelerWorldDraw(&draw, KoCmEntityColor(), &shape.geometry(), nullptr, nullptr, 0, 0, 0, nullptr));
    EXPECT_EQ(linesStartingWith(draw, "polyline"), 3u + 8u);
}

// The polylines of the recording that run through many points (the isolines and curved edges), counted by whether
// their points all share x and y (a line of constant u on an upright cylinder) or all share z (a line of constant
// v, or a circle at an end).
struct IsolineKinds
{
    std::size_t upright = 0;
    std::size_t level = 0;
};

IsolineKinds isolineKinds(const kodb::test::RecordingDraw& draw)
{
    IsolineKinds kinds;
    for (const std::string& line : draw.lines()) {
        if (line.rfind("polyline", 0) != 0)
            continue;
        std::istringstream words(line.substr(8));
        std::vector<KoGePoint3d> points;
        std::string word;
        while (words >> word && word != "marker" && word != "normal") {
            KoGePoint3d p;
            EXPECT_EQ(std::sscanf(word.c_str(), "%lf,%lf,%lf", &p.x, &p.y, &p.z), 3) << word;
            points.push_back(p);
        }
        if (points.size() <= 10)
            continue; // a straight edge
        bool upright = true;
        bool level = true;
        for (const KoGePoint3d& p : points) {
            upright = upright && std::abs(p.x - points[0].x) < 1e-6 && std::abs(p.y - points[0].y) < 1e-6;
            level = level && std::abs(p.z - points[0].z) < 1e-6;
        }
        kinds.upright += upright ? 1 : 0;
        kinds.level += level ? 1 : 0;
    }
    return kinds;
}

// A surface's display asks for its own numbers of isolines of u and of v, in place of the draw's four.
TEST_F(SolidModelerTest, TheDisplayCacheChoosesTheIsolinesOfEachParameter)
{
    Shape shape;
    BODY* cylinder = nullptr;
    ASSERT_EQ(kodb::modelerMakeFrustum(2, 1, 1, 1, cylinder), Tarn::eOk);
    shape.geometry().setEntity(reinterpret_cast<ENTITY*>(cylinder));
    void* cache = nullptr;
    ASSERT_EQ(kodb::modelerCreateDisplayCache(cache), Tarn::eOk);
    struct Case
    {
        std::uint16_t u;
        std::uint16_t v;
    };
    for (const Case c : {Case{1, 0}, Case{0, 2}, Case{3, 1}}) {
        ASSERT_EQ(kodb::modelerSetDisplayIsolines(cache, 1, c.u, c.v), Tarn::eOk);
        kodb::test::RecordingDraw draw;
        ASSERT_TRUE(
            kodb::modelerWorldDraw(&draw, KoCmEntityColor(), &shape.geometry(), cache, nullptr, 0, 0, 0, nullptr));
        EXPECT_EQ(linesStartingWith(draw, "polyline"), 3u + c.u + c.v) << c.u << " " << c.v;
        const IsolineKinds kinds = isolineKinds(draw);
        EXPECT_EQ(kinds.upright, c.u) << c.u << " " << c.v;
        EXPECT_EQ(kinds.level, c.v + 2u) << c.u << " " << c.v; // and the two end circles
    }
    EXPECT_EQ(kodb::modelerSetDisplayIsolines(nullptr, 1, 1, 1), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(kodb::modelerDeleteDisplayCache(cache), Tarn::eOk);
}

// A region to be filled draws its face as a shell of triangles as well as its edges.
TEST_F(SolidModelerTest, ARegionDrawsItsFaceAsTriangles)
{
    Shape shape;
    BODY* region = nullptr;
    const KoGePoint3d points[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    ASSERT_EQ(kodb::makeRegion(4, points, nullptr, region), Tarn::eOk);
    shape.geometry().setEntity(reinterpret_cast<ENTITY*>(region));
    kodb::test::RecordingDraw draw;
    ASSERT_TRUE(
        kodb::modelerWorldDraw(&draw, KoCmEntityColor(), &shape.geometry(), nullptr, nullptr, 1, 0, 0, nullptr));
    EXPECT_EQ(linesStartingWith(draw, "shell"), 1u);
    EXPECT_EQ(linesStartingWith(draw, "polyline"), 4u);
}

// Looked at down the z axis, a sphere's silhouette is its equator, drawn with the sphere face's silhouette marker;
// a box has no curved face and no silhouette.
TEST_F(SolidModelerTest, ASphereSeenFromAboveShowsItsEquator)
{
    BODY* ball = nullptr;
    ASSERT_EQ(kodb::modelerMakeSphere(2, ball), Tarn::eOk);
    kodb::test::ViewportSink view;
    ASSERT_EQ(kodb::modelerDrawSilhouettes(ball, &view, KoCmEntityColor(), nullptr, 0, nullptr), Tarn::eOk);
    ASSERT_GT(view.lines.polylines.size(), 20u);
    for (const auto& line : view.lines.polylines)
        for (const KoGePoint3d& p : line) {
            EXPECT_NEAR(p.z, 0.0, 0.05);
            EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 0.01);
        }
    const std::int64_t marker = kodb::modelerFaceIndexToGsMarker(1, 0);
    bool marked = false;
    for (const std::string& line : view.traitsSink.lines())
        if (line.rfind("marker ", 0) == 0 && std::stoll(line.substr(7)) != 0) {
            const std::int64_t used = std::stoll(line.substr(7));
            marked = true;
            EXPECT_EQ(kodb::modelerGsMarkerIsFromSilhouette(used), 1);
            EXPECT_EQ(kodb::modelerGsMarkerFaceIndex(used), kodb::modelerGsMarkerFaceIndex(marker));
        }
    EXPECT_TRUE(marked);
    (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(ball));

    BODY* box = nullptr;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, box), Tarn::eOk);
    kodb::test::ViewportSink plain;
    EXPECT_TRUE(kodb::modelerViewportDraw(reinterpret_cast<ENTITY*>(box), &plain, KoCmEntityColor(), nullptr, 0, 0, 0,
                                          nullptr));
    EXPECT_TRUE(plain.lines.polylines.empty());
    (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(box));
    EXPECT_EQ(kodb::modelerDrawSilhouettes(nullptr, &plain, KoCmEntityColor(), nullptr, 0, nullptr),
              Tarn::eGeneralModelingFailure);
}

} // namespace

/*
 * Draws small test shapes through a recording context into a command buffer, then checks what
 * comes back out of the recording. Two tests turn the buffer into separate entities and inspect
 * their types, positions and text properties, while another records straight into a proxy and asks
 * for its extents. Each test creates a host and a database first, and asserts that recording
 * succeeded before it reads any result.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/fonts/text_style.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/text/entities/text.h>

#include "database/proxies/proxy_records.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

// Draws, inside a shift by (10, 0, 0): a square shell whose second edge is hidden, a 2 by 2 mesh and a
// construction line.
class Pieces : public KoGiDrawable
{
public:
    bool worldDraw(KoGiWorldDraw* draw) override
    {
        KoGiWorldGeometry& geometry = draw->geometry();
        (void)geometry.pushModelTransform(KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0)));
        const KoGePoint3d square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // The leading 4 is the number of vertices in the face and the rest are indices into the
        // square, so the list passed to the shell has five entries for four points.
        const std::int32_t face[5] = {4, 0, 1, 2, 3};
        // One flag per edge, in face order: entry 1 belongs to the edge from vertex 1 to vertex 2,
        // (1, 0) to (1, 1) before the shift.
        const std::uint8_t visibility[4] = {kKoGiVisible, kKoGiInvisible, kKoGiVisible, kKoGiVisible};
        KoGiEdgeData edges;
        edges.setVisibility(visibility);
        (void)geometry.shell(4, square, 5, face, &edges);
        (void)geometry.mesh(2, 2, square);
        (void)geometry.xline(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 2, 0));
        (void)geometry.popModelTransform();
        return true;
    }
};

TEST(RecordedPieces, ShellsMeshesAndUnboundedLinesComeApartThroughTheirTransforms)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoGiCommandBuffer buffer;
    Pieces drawable;
    ProxyContextImp context;
    ASSERT_EQ(context.record(&drawable, &buffer, &database), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(kodb::explodeRecordedGraphics(buffer, pieces), Tarn::eOk);
    int lines = 0, meshes = 0, xlines = 0;
    for (int i = 0; i < pieces.length(); ++i) {
        if (auto* line = KoDbLine::cast(pieces[i])) {
            ++lines;
            // The square's x values are 0 and 1, so shifted lines start at 10 or 11; a lost
            // transform would give 0 or 1 and fail here.
            EXPECT_GE(line->startPoint().x, 10.0);
            // The hidden edge runs from (11, 0) to (11, 1).
            EXPECT_FALSE(line->startPoint().isEqualTo(KoGePoint3d(11, 0, 0)) &&
                         line->endPoint().isEqualTo(KoGePoint3d(11, 1, 0)));
        }
        meshes += KoDbPolygonMesh::cast(pieces[i]) != nullptr;
        if (auto* xline = KoDbXline::cast(pieces[i])) {
            ++xlines;
            EXPECT_TRUE(xline->basePoint().isEqualTo(KoGePoint3d(10, 0, 0)));
        }
        // The test owns the exploded entities. Deletion comes last because the cast pointers above
        // refer to the same object.
        delete pieces[i];
    }
    // Four shell edges less the hidden one give three lines; the mesh must stay one entity and add
    // no lines of its own.
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(meshes, 1);
    EXPECT_EQ(xlines, 1);
}

// A construction line reaches infinity: no box holds the proxy's graphics.
TEST(RecordedPieces, GraphicsWithAConstructionLineHaveNoExtents)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbZombieEntity proxy;
    Pieces drawable;
    ProxyContextImp context;
    // Recording goes directly into the proxy's own graphics, so the extents query below works on
    // these pieces.
    ASSERT_EQ(context.record(&drawable, &proxy.graphics(), &database), Tarn::eOk);
    KoDbExtents extents;
    EXPECT_EQ(proxy.getGeomExtents(extents), Tarn::eInvalidExtents);
}

// Draws a styled text that reads backwards, which no MText can show.
class BackwardText : public KoGiDrawable
{
public:
    bool worldDraw(KoGiWorldDraw* draw) override
    {
        KoGiTextStyle style;
        style.setTextSize(2.5);
        style.setBackward(true);
        return draw->geometry().text(KoGePoint3d(1, 2, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, u"AB", -1, false,
                                     style);
    }
};

TEST(RecordedPieces, ABackwardStyledTextKeepsItsSizeAndMirroring)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoGiCommandBuffer buffer;
    BackwardText drawable;
    ProxyContextImp context;
    ASSERT_EQ(context.record(&drawable, &buffer, &database), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(kodb::explodeRecordedGraphics(buffer, pieces), Tarn::eOk);
    // Stops the test before the first element is read if the text was lost or split.
    ASSERT_EQ(pieces.length(), 1);
    const auto* text = KoDbText::cast(pieces[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_DOUBLE_EQ(text->height(), 2.5);
    // Backward text must come back as mirroring in X alone; mirroring in Y would turn it upside
    // down.
    EXPECT_TRUE(text->isMirroredInX());
    EXPECT_FALSE(text->isMirroredInY());
    delete pieces[0];
}

} // namespace

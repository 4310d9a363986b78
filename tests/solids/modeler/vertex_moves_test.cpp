#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/modeler_base/modeler_tweak.h"
#include "solids/modeler/modeler_support.h"

#include <string>
#include <vector>

namespace {

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

// The vertex of a body that stands at a point, through the point that the modeler grips it by.
ENTITY* vertexAt(BODY* body, const KoGePoint3d& point)
{
    void* map = nullptr;
    EXPECT_EQ(kodb::modelerNewIndexMap(map), Tarn::eOk);
    ENTITY* found = nullptr;
    auto* entity = reinterpret_cast<ENTITY*>(body);
    EXPECT_EQ(kodb::modelerStartSubentIteration(map, entity, KoDb::kSubentVertex), Tarn::eOk);
    for (KoDbSubentId id;;) {
        EXPECT_EQ(kodb::modelerNextSubentId(map, entity, KoDb::kSubentVertex, id), Tarn::eOk);
        if (id.type() == KoDb::kSubentNone)
            break;
        ENTITY* vertex = kodb::modelerSubentOfId(map, entity, id);
        KoGePoint3d at;
        if (vertex && kodb::modelerGetPointOnFace(reinterpret_cast<FACE*>(vertex), at) == Tarn::eOk &&
            at.distanceTo(point) < 1e-9)
            found = vertex;
    }
    EXPECT_EQ(kodb::modelerDeleteIndexMap(map), Tarn::eOk);
    return found;
}

Tarn::ErrorStatus moveCorners(BODY* body, const std::vector<KoGePoint3d>& corners, const KoGeVector3d& by)
{
    std::vector<ModelerTweakRecord> records;
    for (const KoGePoint3d& corner : corners) {
        ENTITY* vertex = vertexAt(body, corner);
        EXPECT_NE(vertex, nullptr);
        records.push_back({vertex, KoGeMatrix3d::translation(by), 1});
    }
    Darray list;
    for (ModelerTweakRecord& record : records)
        (void)list.add(&record);
    return kodb::modelerTweakEntities(list, 2, 2, 0, 0);
}

// A vertex stands where the modeler grips it; an edge is gripped at its middle, a face at a point on it.
TEST_F(SolidModelerTest, VerticesEdgesAndFacesAreGrippedWhereTheyAre)
{
    OwnedBody cube;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
    const kodb::test::Counts before = kodb::test::counts(cube.get());
    EXPECT_EQ(before.vertices, 8);
    ENTITY* corner = vertexAt(cube.get(), KoGePoint3d(1, -1, 1));
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(kodb::modelerHasGripPoint(corner));
    Darray edges;
    ASSERT_EQ(kodb::getAllEdges(cube.get(), edges, 0), Tarn::eOk);
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        KoGePoint3d middle;
        ASSERT_EQ(kodb::modelerGetPointOnFace(static_cast<FACE*>(edges[i]), middle), Tarn::eOk);
        // The middle of an edge of the cube has one coordinate 0 and two of size 1.
        const double sum = std::abs(middle.x) + std::abs(middle.y) + std::abs(middle.z);
        EXPECT_NEAR(sum, 2.0, 1e-9);
    }
    KoGePoint3d nowhere;
    EXPECT_EQ(kodb::modelerGetPointOnFace(reinterpret_cast<FACE*>(cube.entity()), nowhere),
              Tarn::eGeneralModelingFailure);
}

// Corners of a cube of side 2 about the origin moved up, against the volumes worked out by hand: one corner lifts
// the top into two triangles and adds a tetrahedron of 2/3; two corners of one edge tilt the top as one face and
// add a wedge of 2.
TEST_F(SolidModelerTest, MovedCornersTakeTheirFacesWith)
{
    struct Case
    {
        std::string name;
        std::vector<KoGePoint3d> corners;
        KoGeVector3d by;
        double volume;
        std::int32_t faces;
    };
    const Case cases[] = {
        {"one corner up", {{1, 1, 1}}, {0, 0, 1}, 8.0 + 2.0 / 3.0, 7},
        {"an edge up", {{1, 1, 1}, {-1, 1, 1}}, {0, 0, 1}, 10.0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedBody cube;
        ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
        ASSERT_EQ(moveCorners(cube.get(), c.corners, c.by), Tarn::eOk);
        EXPECT_EQ(kodb::isSolid(cube.entity(), 0), 1);
        EXPECT_EQ(kodb::modelerCheckEntity(cube.entity()), Tarn::eOk);
        EXPECT_NEAR(kodb::test::massProps(cube.get()).volume, c.volume, 1e-6);
        EXPECT_EQ(kodb::test::counts(cube.get()).faces, c.faces);
        EXPECT_EQ(kodb::test::counts(cube.get()).vertices, 8);
        for (const KoGePoint3d& corner : c.corners)
            EXPECT_NE(vertexAt(cube.get(), corner + c.by), nullptr);
    }
}

// A face keeps its colour when a corner of it moves, and so do the faces the move does not reach; a face that a
// corner leaves flat keeps it too.
TEST_F(SolidModelerTest, FacesKeepTheirColoursWhenACornerMoves)
{
    OwnedBody cube;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
    Darray faces;
    ASSERT_EQ(kodb::getAllFaces(cube.get(), faces, 0), Tarn::eOk);
    KoCmEntityColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    for (std::int32_t i = 0; i < faces.length(); ++i)
        ASSERT_EQ(kodb::modelerSetColorEntry(static_cast<ENTITY*>(faces[i]), red, 0), Tarn::eOk);
    ASSERT_EQ(moveCorners(cube.get(), {{1, 1, 1}}, {0, 0, 1}), Tarn::eOk);
    Darray after;
    ASSERT_EQ(kodb::getAllFaces(cube.get(), after, 0), Tarn::eOk);
    ASSERT_EQ(after.length(), 7);
    for (std::int32_t i = 0; i < after.length(); ++i) {
        KoCmEntityColor color;
        ASSERT_EQ(kodb::modelerGetColor(static_cast<ENTITY*>(after[i]), color), Tarn::eOk) << i;
        EXPECT_EQ(color.colorIndex(), 1) << i;
    }
}

// Corners of curved faces, and moves the faces cannot follow, are refused and leave the body as it was.
TEST_F(SolidModelerTest, AVertexMoveThatFacesCannotFollowChangesNothing)
{
    OwnedBody cylinder;
    ASSERT_EQ(kodb::modelerMakeFrustum(2, 1, 1, 1, cylinder.out()), Tarn::eOk);
    const double volume = kodb::test::massProps(cylinder.get()).volume;
    void* map = nullptr;
    ASSERT_EQ(kodb::modelerNewIndexMap(map), Tarn::eOk);
    ENTITY* seam = kodb::modelerSubentOfId(map, cylinder.entity(), KoDbSubentId(KoDb::kSubentVertex, 1));
    ASSERT_NE(seam, nullptr);
    ModelerTweakRecord record{seam, KoGeMatrix3d::translation(KoGeVector3d(0, 0, 1)), 1};
    Darray list;
    (void)list.add(&record);
    EXPECT_EQ(kodb::modelerTweakEntities(list, 2, 2, 0, 0), Tarn::eGeneralModelingFailure);
    EXPECT_NEAR(kodb::test::massProps(cylinder.get()).volume, volume, 1e-9);
    EXPECT_EQ(kodb::modelerDeleteIndexMap(map), Tarn::eOk);

    OwnedBody cube;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
    // Two corners of the top across its diagonal bend it out of any plane; a corner pushed through the cube to
    // the far side turns it inside out.
    EXPECT_EQ(moveCorners(cube.get(), {{1, 1, 1}, {-1, -1, 1}}, {0, 0, 1}), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(moveCorners(cube.get(), {{1, 1, 1}}, {-3, -3, -3}), Tarn::eGeneralModelingFailure);
    EXPECT_NEAR(kodb::test::massProps(cube.get()).volume, 8.0, 1e-9);
    EXPECT_EQ(kodb::test::counts(cube.get()).faces, 6);
}

} // namespace

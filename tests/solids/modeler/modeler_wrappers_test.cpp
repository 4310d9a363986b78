#include <kodb/database/entities/subent_path.h>
#include <kodb/database/filers/filer_types.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/filers/binary/memory_filer.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/modeler_wrappers.h"
#include "solids/modeler/stored_bodies.h"
#include "support/bare_database.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <vector>

namespace {

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

constexpr double pi = std::numbers::pi;

FACE* faceAt(Darray& faces, std::int32_t index)
{
    return static_cast<FACE*>(faces[index]);
}

TEST_F(SolidModelerTest, ASubentMapIsMadeAndDeleted)
{
    void* map = kodb::modelerCreateSubentMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(kodb::modelerDeleteIndexMap(map), Tarn::eOk);
}

// The ids of one kind that the walk of a map built from a body gives, in order, up to the null id that ends it.
std::vector<KoDbSubentId> walkOf(void* map, KoDb::SubentType type)
{
    const auto kind = static_cast<std::uint32_t>(type);
    kodb::modelerStartSubentWalk(map, kind);
    std::vector<KoDbSubentId> ids;
    for (KoDbSubentId id = kodb::modelerNextSubent(map, kind); id.type() != KoDb::kSubentNone && ids.size() < 100;
         id = kodb::modelerNextSubent(map, kind))
        ids.push_back(id);
    return ids;
}

// A map built from a box walks its 6 faces, 12 edges and 8 vertices without being handed the box: ids of the kind
// asked, numbered from 1, each naming a part of the box that the map finds again; the walk ends with the null id
// and stays ended. A walk of no face, edge or vertex, or of another kind than the one started, gives nothing.
TEST_F(SolidModelerTest, AMapBuiltFromABodyWalksItsFacesEdgesAndVertices)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 3, 4, box.out()), Tarn::eOk);
    void* map = kodb::modelerBuildSubentMap(box.get());
    ASSERT_NE(map, nullptr);
    const struct
    {
        KoDb::SubentType type;
        std::size_t count;
    } kinds[] = {{KoDb::kSubentFace, 6}, {KoDb::kSubentEdge, 12}, {KoDb::kSubentVertex, 8}};
    for (const auto& kind : kinds) {
        const std::vector<KoDbSubentId> ids = walkOf(map, kind.type);
        ASSERT_EQ(ids.size(), kind.count) << kind.type;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(ids[i], KoDbSubentId(kind.type, static_cast<std::int64_t>(i + 1)));
            ENTITY* part = kodb::modelerSubentOfId(map, box.entity(), ids[i]);
            ASSERT_NE(part, nullptr);
            KoDbSubentId back;
            EXPECT_EQ(kodb::modelerSubentIdOf(map, box.entity(), part, back), Tarn::eOk);
            EXPECT_EQ(back, ids[i]);
        }
        EXPECT_EQ(kodb::modelerNextSubent(map, static_cast<std::uint32_t>(kind.type)), KoDbSubentId());
    }
    // Two walks of the same map give the same ids.
    EXPECT_EQ(walkOf(map, KoDb::kSubentEdge), walkOf(map, KoDb::kSubentEdge));
    kodb::modelerStartSubentWalk(map, KoDb::kSubentFace);
    EXPECT_EQ(kodb::modelerNextSubent(map, KoDb::kSubentEdge), KoDbSubentId());
    for (const KoDb::SubentType other : {KoDb::kSubentNone, KoDb::kSubentOfClass})
        EXPECT_TRUE(walkOf(map, other).empty()) << other;
    EXPECT_EQ(kodb::modelerReleaseSubentMap(map), Tarn::eOk);
    EXPECT_EQ(map, nullptr);
}

// A map made empty, or reset, or given no map at all, walks nothing; so does one whose body has gone since it was
// built. One whose body was changed walks the body as it is now.
TEST_F(SolidModelerTest, AMapWalksNothingWithoutItsBodyAndFollowsABodyThatChanged)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box.out()), Tarn::eOk);
    void* empty = kodb::modelerCreateSubentMap();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(walkOf(empty, KoDb::kSubentFace).empty());
    void* reset = kodb::modelerBuildSubentMap(box.get());
    ASSERT_EQ(walkOf(reset, KoDb::kSubentFace).size(), 6u);
    EXPECT_EQ(kodb::modelerResetSubentMap(reset), Tarn::eOk);
    EXPECT_TRUE(walkOf(reset, KoDb::kSubentFace).empty());
    EXPECT_TRUE(walkOf(nullptr, KoDb::kSubentFace).empty());
    EXPECT_EQ(kodb::modelerBuildSubentMap(nullptr), nullptr);

    // The boolean keeps the second body with the result and deletes the first.
    OwnedBody corner;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, corner.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerTransformBody(corner.get(), KoGeMatrix3d::translation(KoGeVector3d(1, 1, 1))), Tarn::eOk);
    void* ofKept = kodb::modelerBuildSubentMap(box.get());
    void* ofConsumed = kodb::modelerBuildSubentMap(corner.get());
    ASSERT_NE(ofConsumed, nullptr);
    ASSERT_EQ(walkOf(ofConsumed, KoDb::kSubentVertex).size(), 8u);
    BODY* tool = corner.release();
    BODY* blank = box.get();
    ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolSubtract, tool, blank), Tarn::eOk);
    ASSERT_EQ(blank, box.get());
    EXPECT_EQ(tool, nullptr);
    EXPECT_TRUE(walkOf(ofConsumed, KoDb::kSubentFace).empty());
    EXPECT_TRUE(walkOf(ofConsumed, KoDb::kSubentVertex).empty());
    const kodb::test::Counts now = kodb::test::counts(box.get());
    EXPECT_EQ(now.faces, 9);
    EXPECT_EQ(walkOf(ofKept, KoDb::kSubentFace).size(), static_cast<std::size_t>(now.faces));
    EXPECT_EQ(walkOf(ofKept, KoDb::kSubentEdge).size(), static_cast<std::size_t>(now.edges));
    EXPECT_EQ(walkOf(ofKept, KoDb::kSubentVertex).size(), static_cast<std::size_t>(now.vertices));
    box.reset();
    EXPECT_TRUE(walkOf(ofKept, KoDb::kSubentEdge).empty());
    for (void* map : {empty, reset, ofKept, ofConsumed})
        EXPECT_EQ(kodb::modelerReleaseSubentMap(map), Tarn::eOk);
}

TEST_F(SolidModelerTest, CurvatureOfCirclesAndLines)
{
    ENTITY* circle = kodb::modelerCreateEllipseEntry({1, 1, 0}, {0, 0, 1}, {2, 0, 0}, 1.0, 0.0, 2 * pi, 1);
    ENTITY* line = kodb::modelerMakeLineEdge({0, 0, 0}, {3, 0, 0}, 1);
    double k[3] = {9, 9, 9};
    // At angle 0 the circle's point is (3, 1, 0); its centre of curvature lies along -X at half the curvature.
    ASSERT_EQ(kodb::modelerEvalCurveCurvature(circle, 0.0, k), Tarn::eOk);
    EXPECT_NEAR(k[0], -0.5, 1e-9);
    EXPECT_NEAR(k[1], 0.0, 1e-9);
    ASSERT_EQ(kodb::modelerEvalCurveCurvature(line, 0.5, k), Tarn::eOk);
    EXPECT_EQ(k[0], 0.0);
    EXPECT_EQ(k[1], 0.0);
    EXPECT_EQ(kodb::modelerEvalCurveCurvature(circle, 0.0, nullptr), Tarn::eGeneralModelingFailure);
    (void)kodb::modelerDeleteEntity(circle);
    (void)kodb::modelerDeleteEntity(line);
}

// The principal moments of a moved box from its moments about the world's axes agree with those the mass
// properties give and with the formula about its centroid.
TEST_F(SolidModelerTest, PrincipalMomentsFromMomentsAboutTheAxes)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 3, 4, box.out()), Tarn::eOk);
    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(0.3, KoGeVector3d(0, 0, 1));
    ASSERT_EQ(kodb::modelerTransformBody(box.get(), KoGeMatrix3d::translation({5, -2, 7}) * turn), Tarn::eOk);
    const kodb::test::MassProps props = kodb::test::massProps(box.get());
    const double centroid[3] = {props.centroid.x, props.centroid.y, props.centroid.z};
    double principal[3] = {};
    KoGeVector3d axes[3];
    ASSERT_EQ(kodb::modelerGetPrincipalMoments(props.volume, centroid, props.moments, props.products, principal, axes),
              Tarn::eOk);
    std::array<double, 3> got{principal[0], principal[1], principal[2]};
    std::array<double, 3> expected{24.0 / 12 * (9 + 16), 24.0 / 12 * (4 + 16), 24.0 / 12 * (4 + 9)};
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-6);
    // The smallest moment turns about the box's longest edge: Z, which the turn about Z leaves alone.
    const int smallest = static_cast<int>(std::min_element(principal, principal + 3) - principal);
    EXPECT_NEAR(std::abs(axes[smallest].z), 1.0, 1e-9);
    EXPECT_EQ(kodb::modelerGetPrincipalMoments(1.0, nullptr, props.moments, props.products, principal, axes),
              Tarn::eGeneralModelingFailure);
}

// Faces without a colour or material of their own take those of the body they came from, unless the result shows
// them anyway.
TEST_F(SolidModelerTest, FacesTakeTheColourAndMaterialOfTheirBody)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, box.out()), Tarn::eOk);
    Darray faces;
    ASSERT_EQ(kodb::getAllFaces(box.get(), faces, 0), Tarn::eOk);
    ASSERT_EQ(faces.length(), 6);
    KoCmColor own;
    ASSERT_EQ(own.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(kodb::modelerSetColorEntry(reinterpret_cast<ENTITY*>(faceAt(faces, 0)), own.entityColor(), 0), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    KoCmColor blue;
    ASSERT_EQ(blue.setColorIndex(5), Tarn::eOk);

    ASSERT_EQ(kodb::addColor(box.get(), red, red), Tarn::eOk);
    KoCmEntityColor got;
    EXPECT_NE(kodb::modelerGetColor(reinterpret_cast<ENTITY*>(faceAt(faces, 1)), got), Tarn::eOk);
    ASSERT_EQ(kodb::addColor(box.get(), red, blue), Tarn::eOk);
    for (std::int32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(kodb::modelerGetColor(reinterpret_cast<ENTITY*>(faceAt(faces, i)), got), Tarn::eOk);
        EXPECT_EQ(got.colorIndex(), i == 0 ? 3 : 1) << "face " << i;
    }
    EXPECT_EQ(kodb::addColor(nullptr, red, blue), Tarn::eGeneralModelingFailure);

    KoDbDatabase database{false, true};
    const KoDbObjectId material = kodb::test::addObject(database, new KoDbXrecord);
    const KoDbObjectId shown = kodb::test::addObject(database, new KoDbXrecord);
    EXPECT_FALSE(kodb::modelerHasSubentMaterials(box.entity()));
    ASSERT_EQ(kodb::modelerSetFaceMaterialKey(faceAt(faces, 2), 77, 1), Tarn::eOk);
    EXPECT_TRUE(kodb::modelerHasSubentMaterials(box.entity()));
    ASSERT_EQ(kodb::addMaterial(box.get(), shown, shown), Tarn::eOk);
    std::uint64_t key = 0;
    EXPECT_NE(kodb::modelerGetFaceMaterialKey(faceAt(faces, 0), key), Tarn::eOk);
    ASSERT_EQ(kodb::addMaterial(box.get(), material, shown), Tarn::eOk);
    for (std::int32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(kodb::modelerGetFaceMaterialKey(faceAt(faces, i), key), Tarn::eOk);
        EXPECT_EQ(key, i == 2 ? 77u : material.handle().value()) << "face " << i;
    }
    // Removed, the faces show the body's material again.
    ASSERT_EQ(kodb::modelerRemoveSubentMaterials(box.entity()), Tarn::eOk);
    EXPECT_FALSE(kodb::modelerHasSubentMaterials(box.entity()));
    EXPECT_NE(kodb::modelerGetFaceMaterialKey(faceAt(faces, 2), key), Tarn::eOk);
    EXPECT_EQ(kodb::modelerRemoveSubentMaterials(nullptr), Tarn::eGeneralModelingFailure);
}

// Index values set on faces and edges before a transformation find them again after it: only those whose values
// include the one asked for, faces before edges, and none for another name, a name of no values or no body.
TEST_F(SolidModelerTest, SubentitiesAreFoundByTheIndexTheyCarry)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box.out()), Tarn::eOk);
    Darray faces;
    Darray edges;
    ASSERT_EQ(kodb::getAllFaces(box.get(), faces, 0), Tarn::eOk);
    ASSERT_EQ(kodb::getAllEdges(box.get(), edges, 0), Tarn::eOk);
    for (std::int32_t i = 0; i < faces.length(); ++i)
        ASSERT_EQ(kodb::modelerAddNamedValue(static_cast<ENTITY*>(faces[i]), "FaceSubentIndex", i + 1), Tarn::eOk);
    ASSERT_EQ(kodb::modelerAddNamedValue(static_cast<ENTITY*>(edges[5]), "FaceSubentIndex", 8), Tarn::eOk);
    ASSERT_EQ(kodb::modelerAddNamedValue(static_cast<ENTITY*>(edges[5]), "FaceSubentIndex", 3), Tarn::eOk);
    ASSERT_EQ(kodb::modelerAddNamedValue(static_cast<ENTITY*>(edges[7]), "EdgeSubentIndex", 3), Tarn::eOk);
    // Vertices carry their index too.
    void* map = nullptr;
    ASSERT_EQ(kodb::modelerNewIndexMap(map), Tarn::eOk);
    ENTITY* vertex = kodb::modelerSubentOfId(map, box.entity(), KoDbSubentId(KoDb::kSubentVertex, 4));
    ASSERT_NE(vertex, nullptr);
    ASSERT_EQ(kodb::modelerAddNamedValue(vertex, "VertexSubentIndex", 4), Tarn::eOk);
    KoArray<std::int32_t> carried;
    EXPECT_EQ(kodb::modelerGetNamedValues(vertex, "VertexSubentIndex", carried), 1);
    KoGePoint3d before;
    ASSERT_EQ(kodb::modelerGetFaceCenter(static_cast<FACE*>(faces[2]), before), Tarn::eOk);
    ASSERT_EQ(kodb::modelerTransformBody(box.get(), KoGeMatrix3d::translation(KoGeVector3d(10, 0, 0))), Tarn::eOk);

    Darray atVertex;
    kodb::modelerSetSubentName(box.entity(), "VertexSubentIndex", 4, atVertex);
    ASSERT_EQ(atVertex.length(), 1);
    EXPECT_EQ(kodb::modelerSubentOfId(map, box.entity(), KoDbSubentId(KoDb::kSubentVertex, 4)), atVertex[0]);
    EXPECT_EQ(kodb::modelerDeleteIndexMap(map), Tarn::eOk);

    Darray found;
    kodb::modelerSetSubentName(box.entity(), "FaceSubentIndex", 3, found);
    ASSERT_EQ(found.length(), 2);
    EXPECT_EQ(kodb::isFace(static_cast<ENTITY*>(found[0])), 1);
    EXPECT_EQ(kodb::isFace(static_cast<ENTITY*>(found[1])), 0);
    KoGePoint3d after;
    ASSERT_EQ(kodb::modelerGetFaceCenter(static_cast<FACE*>(found[0]), after), Tarn::eOk);
    EXPECT_NEAR(after.distanceTo(before + KoGeVector3d(10, 0, 0)), 0.0, 1e-9);

    const struct
    {
        ENTITY* body;
        const char* name;
        std::int32_t value;
    } none[] = {{box.entity(), "VertexSubentIndex", 3},
                {box.entity(), "FaceSubentIndex", 9},
                {box.entity(), nullptr, 3},
                {nullptr, "FaceSubentIndex", 3}};
    for (const auto& c : none) {
        Darray nothing;
        kodb::modelerSetSubentName(c.body, c.name, c.value, nothing);
        EXPECT_EQ(nothing.length(), 0) << (c.name ? c.name : "no name") << ' ' << c.value;
    }
}

TEST_F(SolidModelerTest, CleanDisplayMarksOnFacesAndEdges)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, box.out()), Tarn::eOk);
    Darray faces;
    Darray edges;
    ASSERT_EQ(kodb::getAllFaces(box.get(), faces, 0), Tarn::eOk);
    ASSERT_EQ(kodb::getAllEdges(box.get(), edges, 0), Tarn::eOk);
    auto* face = static_cast<ENTITY*>(faces[4]);
    auto* edge = static_cast<ENTITY*>(edges[2]);

    KoArray<std::int32_t> values;
    values.append(7);
    EXPECT_EQ(kodb::getCleanDisplayValues(face, values), 0);
    EXPECT_EQ(values.length(), 0);
    ASSERT_EQ(kodb::addCleanDisplayValue(face, 4), Tarn::eOk);
    ASSERT_EQ(kodb::addCleanDisplayValue(face, 9), Tarn::eOk);
    KoArray<std::int32_t> replacement;
    replacement.append(1);
    replacement.append(2);
    replacement.append(3);
    ASSERT_EQ(kodb::setCleanDisplayValues(edge, replacement), Tarn::eOk);
    replacement.removeAll();
    replacement.append(5);
    ASSERT_EQ(kodb::setCleanDisplayValues(edge, replacement), Tarn::eOk);
    ASSERT_EQ(kodb::getCleanDisplayValues(face, values), 2);
    EXPECT_EQ(values[0], 4);
    EXPECT_EQ(values[1], 9);

    // A copy of the body keeps the marks; the listing gives faces before edges.
    ENTITY* copy = nullptr;
    ASSERT_EQ(kodb::modelerCopyEntityEntry(box.entity(), copy), Tarn::eOk);
    const OwnedBody copied(reinterpret_cast<BODY*>(copy));
    Darray marked;
    KoArray<std::int32_t> all;
    KoArray<std::int32_t> counts;
    kodb::findCleanDisplayEntities(copy, marked, all, counts);
    ASSERT_EQ(marked.length(), 2);
    ASSERT_EQ(counts.length(), 2);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 1);
    ASSERT_EQ(all.length(), 3);
    EXPECT_EQ(all[2], 5);
    EXPECT_EQ(kodb::isFace(static_cast<ENTITY*>(marked[0])), 1);
    EXPECT_EQ(kodb::addCleanDisplayValue(nullptr, 1), Tarn::eGeneralModelingFailure);

    // The marks are stored with the body, in the stream and in the text form.
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2000, KoDb::kZsf2010}) {
        KoDbMemoryZsfFiler filer;
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(kodbAcisSaveEntityToZsfFiler2(&filer, box.entity(), nullptr), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        ENTITY* restored = nullptr;
        ASSERT_EQ(kodbAcisRestoreEntityFromZsfFiler(&filer, restored), Tarn::eOk);
        const OwnedBody back(reinterpret_cast<BODY*>(restored));
        Darray found;
        KoArray<std::int32_t> foundValues;
        KoArray<std::int32_t> foundCounts;
        kodb::findCleanDisplayEntities(restored, found, foundValues, foundCounts);
        ASSERT_EQ(foundValues.length(), 3) << "version " << version;
        EXPECT_EQ(foundValues[0], 4);
        EXPECT_EQ(foundValues[1], 9);
        EXPECT_EQ(foundValues[2], 5);
    }
}

} // namespace

/*
 * Drives the corner grips of a 3D solid from request to result, checking position, volume and
 * topology. A test builds a box, names a corner by its subentity path, and asks the solid for
 * grips, which are appended to the fixture's shared list. The app data of a grip, not the grip
 * itself, is what a drag hands back to the solid together with the path. Other moves skip the drag
 * and transform the path directly. The list is freed at tear-down, so a test must not delete its
 * grips.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/planar/point.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/solids/entities/solid3d.h>

#include <kodb/foundation/basics/darray.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/history_node.h>

#include "solids/entities/grip_support.h"
#include "solids/entities/solid3d_imp.h"
#include "solids/entities/solid_support.h"
#include "support/temp_folder.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kodb::test;

class VertexGrips : public SolidTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first and the base tear-down last, so the host's working database
        // is set and cleared between the two.
        SolidTest::SetUp();
        mHost.setWorkingDatabase(&drawing);
    }
    void TearDown() override
    {
        // The host lets go of the drawing here because the drawing is a member and dies with the
        // fixture, right after tear-down.
        mHost.setWorkingDatabase(nullptr);
        // The list holds plain pointers that the test owns. Freeing them here also covers a test
        // that an ASSERT ended early.
        for (KoDbGripData* grip : grips)
            delete grip;
        SolidTest::TearDown();
    }

    /// The path of the solid's vertex at a point; a null path when it has none there.
    static KoDbFullSubentPath vertexAt(const KoDb3dSolid& solid, const KoGePoint3d& point)
    {
        // A vertex's extents shrink to a point, so the box's minimum is the vertex's position. A
        // vertex whose extents cannot be had is passed over, and callers recognise a miss by the
        // type kSubentNone.
        for (const KoDbSubentId& vertex : subentsOf(solid, KoDb::kSubentVertex)) {
            const KoDbFullSubentPath path(solid.objectId(), vertex);
            KoDbExtents box;
            if (solid.getSubentPathGeomExtents(path, box) == Tarn::eOk && box.minPoint().distanceTo(point) < 1e-9)
                return path;
        }
        return {};
    }

    KoDbDatabase drawing;
    // Grows with each request for grips and is not emptied between requests within a test, so an
    // index into it depends on what was asked before.
    KoArray<KoDbGripData*> grips;
};

// Every corner of a box has a grip where it stands, drawn as a vertex grip, and the vertex turns into a point
// entity there.
TEST_F(VertexGrips, EachCornerOfABoxHasAGripAtItsPlace)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    // The box is centred on the origin: sides 2, 4 and 6 put the corners at x = ±1, y = ±2, z =
    // ±3, which is why absolute values are compared below.
    ASSERT_EQ(solid->createBox(2, 4, 6), Tarn::eOk);
    const std::vector<KoDbSubentId> vertices = subentsOf(*solid, KoDb::kSubentVertex);
    ASSERT_EQ(vertices.size(), 8u);
    for (const KoDbSubentId& vertex : vertices) {
        const KoDbFullSubentPath path(id, vertex);
        // The length before the call is the index of the grip the call appends: 0 for the first
        // corner, 7 for the last.
        const std::int32_t before = grips.length();
        ASSERT_EQ(solid->getGripPointsAtSubentPath(path, grips, 0.01, 5, KoGeVector3d(0, 0, -1), 0), Tarn::eOk);
        ASSERT_EQ(grips.length(), before + 1);
        const KoGePoint3d at = grips[before]->gripPoint();
        EXPECT_NEAR(std::abs(at.x), 1.0, 1e-9);
        EXPECT_NEAR(std::abs(at.y), 2.0, 1e-9);
        EXPECT_NEAR(std::abs(at.z), 3.0, 1e-9);
        EXPECT_EQ(grips[before]->viewportDraw(), &kodb::drawVertexGrip);
        // App data comes untyped and the cast is unchecked, so this relies on vertex grips
        // carrying a ShPrimitiveAppData.
        const auto& record = *static_cast<const ShPrimitiveAppData*>(grips[before]->appData());
        EXPECT_EQ(record.path.subentId(), vertex);
        EXPECT_EQ(record.gripPoint, at);
        // The entity made for the vertex belongs to the caller, hence the unique_ptr.
        std::unique_ptr<KoDbEntity> point(solid->subentPtr(path));
        ASSERT_NE(KoDbPoint::cast(point.get()), nullptr);
        EXPECT_EQ(KoDbPoint::cast(point.get())->position(), at);
    }
    solid->gripStatus(kGripsDone);
}

// Dragging a corner's grip up by one lifts that corner: the top breaks into two triangles and the solid grows by
// the tetrahedron between them and the old top; undo puts the corner back.
TEST_F(VertexGrips, ACornersGripMovesTheCornerAndUndoPutsItBack)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    {
        // The box is made and the solid closed before the command starts, so undoing one command
        // takes back the move and not the box.
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    }
    startCommand(drawing);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        const KoDbFullSubentPath corner = vertexAt(*solid, KoGePoint3d(1, 1, 1));
        ASSERT_EQ(corner.subentId().type(), KoDb::kSubentVertex);
        ASSERT_EQ(solid->getGripPointsAtSubentPath(corner, grips, 0.01, 5, KoGeVector3d(0, 0, -1), 0), Tarn::eOk);
        ASSERT_EQ(grips.length(), 1);
        KoArray<KoDbFullSubentPath> paths;
        (void)paths.append(corner);
        // Runs parallel to the paths: one app data record for one path.
        KoArray<void*> moved;
        (void)moved.append(grips[0]->appData());
        ASSERT_EQ(solid->moveGripPointsAtSubentPaths(paths, moved, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
        solid->subentGripStatus(kGripsDone, corner);
        // Faces, edges and vertices: a box has 6/12/8, and splitting the top along a diagonal adds
        // one face and one edge.
        EXPECT_EQ(topologyOf(*solid), "7/13/8");
        EXPECT_EQ(vertexAt(*solid, KoGePoint3d(1, 1, 1)).subentId().type(), KoDb::kSubentNone);
        EXPECT_EQ(vertexAt(*solid, KoGePoint3d(1, 1, 2)).subentId().type(), KoDb::kSubentVertex);
        // A move the faces cannot follow is refused and changes nothing.
        const KoDbFullSubentPath through = vertexAt(*solid, KoGePoint3d(-1, -1, -1));
        KoArray<KoDbFullSubentPath> deep;
        (void)deep.append(through);
        // Takes the corner from (-1, -1, -1) to (2, 2, 3), out past the lifted corner at (1, 1,
        // 2).
        EXPECT_EQ(solid->transformSubentPathsBy(deep, KoGeMatrix3d::translation(KoGeVector3d(3, 3, 4))),
                  Tarn::eGeneralModelingFailure);
    }
    // The top folds along the diagonal between the lifted corner's two neighbours. The raised
    // triangle has area 2 and the lift is 1, so the gain is 2 · 1 / 3 = 2/3. A fold along the
    // other diagonal would raise both triangles and gain 4/3.
    EXPECT_NEAR(volumeAt(id), 8.0 + 2.0 / 3.0, 1e-9);
    ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
    EXPECT_NEAR(volumeAt(id), 8.0, 1e-9);
}

// A corner of a box that a solid records in its history, with a face's colour after it, is moved through the
// history: the box gives way to a stored body whose corner moves, and the solid takes what the history evaluates
// to. A move onto the corner below is refused and leaves the solid its body and its history.
TEST_F(VertexGrips, ACornerOfARecordedBoxMovesThroughTheHistory)
{
    // Both rounds share the drawing and the grip list but build a solid of their own.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused);
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
        // A face's colour is a second node: the history now stands between the solid and its body's parts.
        KoCmColor red;
        ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
        ASSERT_EQ(solid->setSubentColor(subentsOf(*solid, KoDb::kSubentFace).front(), red), Tarn::eOk);
        // Counts the history's nodes and closes it again, so nothing stays open when it is opened
        // for write below. A solid without a history answers -1, which no real count can equal.
        const auto nodes = [&] {
            KoDbShHistory* held = nullptr;
            EXPECT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForRead, held, false), Tarn::eOk);
            const std::int32_t count = held ? held->numNodes() : -1;
            if (held) {
                EXPECT_EQ(held->close(), Tarn::eOk);
            }
            return count;
        };
        ASSERT_EQ(nodes(), 2);
        KoDbShHistory* history = nullptr;
        ASSERT_EQ(static_cast<KoDbImp3dSolid*>(solid->imp())->openHistory(KoDb::kForWrite, history, false), Tarn::eOk);
        // Declared outside the block because it is used after the node and the history are closed.
        KoDbSubentId corner;
        {
            KoDbShHistoryNode* node = nullptr;
            // Node 1 is the box, the first thing recorded; the cast below confirms that it is a
            // primitive.
            ASSERT_EQ(history->getNodeAtSubentPath(KoDbSubentId(KoDb::kSubentOfClass, 1), KoDb::kForWrite, node),
                      Tarn::eOk);
            auto* box = KoDbShPrimitive::cast(node);
            ASSERT_NE(box, nullptr);
            box->modified();
            void* map = nullptr;
            ASSERT_EQ(kodb::modelerNewIndexMap(map), Tarn::eOk);
            auto* body = reinterpret_cast<ENTITY*>(box->bodyForSharing());
            // Vertex indices start at 1, and a box has eight. The corner is looked up in the box
            // node's own body, not in the solid's.
            for (std::int32_t index = 1; index <= 8; ++index) {
                ENTITY* vertex = kodb::modelerSubentOfId(map, body, KoDbSubentId(KoDb::kSubentVertex, index));
                KoGePoint3d at;
                if (vertex && kodb::modelerGetPointOnFace(reinterpret_cast<FACE*>(vertex), at) == Tarn::eOk &&
                    at.distanceTo(KoGePoint3d(1, 1, 1)) < 1e-9)
                    corner = box->acisSubentId(vertex);
            }
            (void)kodb::modelerDeleteIndexMap(map);
            (void)node->close();
        }
        // Node and history are both closed before the solid is asked to move the corner, since
        // that move works on the history itself.
        ASSERT_EQ(history->close(), Tarn::eOk);
        // If no vertex stood at (1, 1, 1), the id is still the default one and the test stops
        // here.
        ASSERT_EQ(corner.type(), KoDb::kSubentVertex);
        // Marks the vertex id as belonging to node 1, the same number the box was fetched by, so
        // the path leads to the box's corner.
        KoDbShHistory::addPrimitiveIndex(corner, 1);
        KoArray<KoDbFullSubentPath> paths;
        (void)paths.append(KoDbFullSubentPath(id, corner));
        if (refused) {
            // Moving (1, 1, 1) down by 2 lands on (1, 1, -1) and would shrink the edge between
            // them to nothing.
            EXPECT_EQ(solid->transformSubentPathsBy(paths, KoGeMatrix3d::translation(KoGeVector3d(0, 0, -2))),
                      Tarn::eGeneralModelingFailure);
            EXPECT_NEAR(volumeOf(*solid), 8.0, 1e-9);
            EXPECT_TRUE(solid->recordHistory());
            EXPECT_EQ(nodes(), 2);
            // Leaves before any grip is requested, so the other round still finds its grip at
            // index 0.
            continue;
        }
        ASSERT_EQ(solid->getGripPointsAtSubentPath(paths[0], grips, 0.01, 5, KoGeVector3d(0, 0, -1), 0), Tarn::eOk);
        ASSERT_EQ(grips.length(), 1);
        EXPECT_LT(grips[0]->gripPoint().distanceTo(KoGePoint3d(1, 1, 1)), 1e-9);
        ASSERT_EQ(solid->transformSubentPathsBy(paths, KoGeMatrix3d::translation(KoGeVector3d(0, 0, 1))), Tarn::eOk);
        solid->gripStatus(kGripsDone);
        EXPECT_NEAR(volumeOf(*solid), 8.0 + 2.0 / 3.0, 1e-9);
        EXPECT_EQ(topologyOf(*solid), "7/13/8");
    }
}

// A corner moved on a solid that is in no drawing stays moved in its copy and its clone, and in a drawing file of
// an old and of the current version, in both forms.
TEST_F(VertexGrips, AMovedCornerOutsideADrawingTravelsWithTheSolid)
{
    // Held by a plain pointer until it is appended to the drawing further down; the copy and the
    // clone are taken before that.
    auto* solid = new KoDb3dSolid;
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    KoArray<KoDbFullSubentPath> paths;
    (void)paths.append(vertexAt(*solid, KoGePoint3d(1, 1, 1)));
    ASSERT_EQ(paths[0].subentId().type(), KoDb::kSubentVertex);
    ASSERT_EQ(solid->getGripPointsAtSubentPath(paths[0], grips, 0.01, 5, KoGeVector3d(0, 0, -1), 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 1);
    KoArray<void*> moved;
    (void)moved.append(grips[0]->appData());
    ASSERT_EQ(solid->moveGripPointsAtSubentPaths(paths, moved, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
    solid->gripStatus(kGripsDone);
    const double volume = 8.0 + 2.0 / 3.0;
    KoDb3dSolid copy;
    ASSERT_EQ(copy.copyFrom(solid), Tarn::eOk);
    const std::unique_ptr<KoDb3dSolid> clone(KoDb3dSolid::cast(solid->clone()));
    ASSERT_TRUE(clone);
    for (const KoDb3dSolid* held : std::initializer_list<const KoDb3dSolid*>{solid, &copy, clone.get()}) {
        EXPECT_NEAR(volumeOf(*held), volume, 1e-9);
        EXPECT_EQ(topologyOf(*held), "7/13/8");
    }
    TempFolder folder;
    // The handle is kept rather than the object id, because an id belongs to one open database
    // while the handle is filed with the object.
    const KoDbHandle handle = appendToBlock(drawing.currentSpaceId(), solid).handle();
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2010}) {
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (exchange ? " exchange" : " drawing"));
            // Version and extension together give the four rounds four different files.
            const std::u16string path = folder.file("v" + std::to_string(version) + (exchange ? ".ztx" : ".zsf"));
            ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&drawing, path.c_str(), 16, version, KoDb::kMReleaseCurrent)
                               : drawing.saveAs(path.c_str(), true, version),
                      Tarn::eOk);
            // A new database for each round, so the solid found in it can have come from that
            // round's file alone.
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk);
            KoDbObjectId id;
            ASSERT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
            KoDbObjectPointer<KoDb3dSolid> read(id, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            EXPECT_NEAR(volumeOf(*read), volume, 1e-9);
            EXPECT_EQ(topologyOf(*read), "7/13/8");
        }
    }
}

} // namespace

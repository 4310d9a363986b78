/*
 * Builds small polygon and polyface meshes whose counts and coordinates can be worked out by hand,
 * and checks what editing, drawing, copying, filing and failing allocations leave of them. The
 * helpers grid, pyramid and polyface make meshes outside any drawing; verticesOf, countOf,
 * groupsOf and listOf read back their lists and exchange groups. A mesh put into a drawing is
 * reached by its ids instead: the unique_ptr releases it for closing, and the block is closed
 * before the database ends. The test host keeps plain pointers to the working database, globals
 * and graphics, so a test that sets them sets them back to null before those objects end.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/legacy/legacy_entities.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/entities/planar/face.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "support/drawing_context.h"
#include "support/recording_draw.h"
#include "support/redraw_watch.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Points go in row by row: vertex (i, j) has index i * n + j with x = j and y = i, so in a 2 by 3
// grid index 5 lies at (2, 1, 1). Unless flat is set, z alternates between 0 and 1 from one
// neighbour to the next, which keeps the surface from being plane. The mesh is in no drawing and
// belongs to the caller.
std::unique_ptr<KoDbPolygonMesh> grid(std::int16_t m, std::int16_t n, bool mClosed = false, bool nClosed = false,
                                      bool flat = false)
{
    KoArray<KoGePoint3d> points;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            points.append(KoGePoint3d(j, i, flat ? 0 : (i + j) % 2));
    return std::make_unique<KoDbPolygonMesh>(KoDb::kSimpleMesh, m, n, points, mClosed, nClosed);
}

// Gives the vertices in list order, fitted and control ones alike. It is used here for meshes
// outside a drawing, where the iterator hands out the object itself. The pointers still belong to
// the mesh, so they must not outlive it or a straightening, which removes the fitted vertices.
std::vector<KoDbPolygonMeshVertex*> verticesOf(const KoDbPolygonMesh& mesh)
{
    std::vector<KoDbPolygonMeshVertex*> out;
    // The iterator is a new object that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<KoDbObjectIterator> walk(mesh.vertexIterator());
    for (; !walk->done(); walk->step())
        out.push_back(KoDbPolygonMeshVertex::cast(walk->entity()));
    return out;
}

// Counts by walking the whole list anew, so a call after a fit or a straightening sees the
// vertices as they then are.
int countOf(const KoDbPolygonMesh& mesh, KoDb::Vertex3dType type)
{
    int count = 0;
    for (const KoDbPolygonMeshVertex* v : verticesOf(mesh))
        count += v->vertexType() == type ? 1 : 0;
    return count;
}

// Writes the entity to a chain of result buffers and keeps the integer groups from 66 to 75. A
// group that comes more than once keeps its last value. The map holds copies, so it stays valid
// after the chain is released.
std::map<int, int> groupsOf(const KoDbEntity& entity)
{
    BagOutFiler out;
    EXPECT_EQ(entity.ztxOutFields(&out), Tarn::eOk);
    std::map<int, int> groups;
    resbuf* chain = out.getResBufChain();
    // The range matters for the union in the buffer: only groups whose value is read as an integer
    // may go through rint, and the point and real groups lie outside it.
    for (resbuf* rb = chain; rb; rb = rb->rbnext)
        if (rb->restype >= 66 && rb->restype <= 75)
            groups[rb->restype] = rb->resval.rint;
    (void)koutRelRb(chain);
    return groups;
}

TEST(PolygonMesh, SurfaceFitsMakeTheirGrid)
{
    kodb::test::TestHost host;
    // One fit to try: the type and the size of the control grid, then the rows and columns that
    // the fitted grid must have. The densities asked for are 6 by 6 in every case.
    struct Case
    {
        KoDb::PolyMeshType type;
        std::int16_t m;
        std::int16_t n;
        bool mClosed;
        std::int16_t rows;
        std::int16_t columns;
    };
    // An open direction gives one row more than the density, 6 + 1 = 7, since both ends are drawn;
    // the closed cubic one gives 6, since its last row would repeat its first. The Bezier case is
    // closed in m and still expects 7.
    const Case cases[] = {
        {KoDb::kCubicSurfaceMesh, 4, 4, false, 7, 7},
        {KoDb::kCubicSurfaceMesh, 4, 4, true, 6, 7},
        {KoDb::kQuadSurfaceMesh, 3, 5, false, 7, 7},
        {KoDb::kBezierSurfaceMesh, 2, 2, true, 7, 7},
    };
    for (const Case& c : cases) {
        auto mesh = grid(c.m, c.n, c.mClosed);
        ASSERT_EQ(mesh->surfaceFit(c.type, 6, 6), Tarn::eOk) << c.type;
        EXPECT_EQ(mesh->mSurfaceDensity(), c.rows);
        EXPECT_EQ(mesh->nSurfaceDensity(), c.columns);
        // The list holds both grids at once: for the first case 7 * 7 = 49 fitted and 4 * 4 = 16
        // control vertices.
        EXPECT_EQ(countOf(*mesh, KoDb::k3dFitVertex), c.rows * c.columns);
        EXPECT_EQ(countOf(*mesh, KoDb::k3dControlVertex), c.m * c.n);
        EXPECT_EQ(mesh->polyMeshType(), c.type);
        // Straightening must undo the fit fully: the control vertices become simple ones, and the
        // list shrinks back to m * n entries, so no fitted vertex is left behind.
        ASSERT_EQ(mesh->straighten(), Tarn::eOk);
        EXPECT_EQ(countOf(*mesh, KoDb::k3dSimpleVertex), c.m * c.n);
        EXPECT_EQ(verticesOf(*mesh).size(), static_cast<std::size_t>(c.m * c.n));
    }
    // An open cubic patch starts and ends at the corners of its grid.
    auto patch = grid(4, 4);
    ASSERT_EQ(patch->surfaceFit(KoDb::kCubicSurfaceMesh, 6, 6), Tarn::eOk);
    // The list starts with one control vertex, and the 49 fitted ones follow it, so index 1 is the
    // first fitted vertex and index 49 the last. The corner (3, 3) of the grid has z = (3 + 3) % 2
    // = 0.
    const std::vector<KoDbPolygonMeshVertex*> v = verticesOf(*patch);
    EXPECT_TRUE(v[1]->position().isEqualTo(v[0]->position()));
    EXPECT_TRUE(v[49]->position().isEqualTo({3, 3, 0}));

    auto small = grid(3, 3);
    // A cubic fit needs more than three vertices in a direction. The refusal must leave the mesh a
    // simple one, as the next check shows.
    EXPECT_EQ(small->surfaceFit(KoDb::kCubicSurfaceMesh, 6, 6), Tarn::eTooFewVertices);
    EXPECT_EQ(small->polyMeshType(), KoDb::kSimpleMesh);
    // This grid is also too small for a cubic fit, yet the answer is eInvalidInput: the density is
    // checked before the number of vertices.
    EXPECT_EQ(small->surfaceFit(KoDb::kCubicSurfaceMesh, 1, 6), Tarn::eInvalidInput);
    EXPECT_EQ(small->setPolyMeshType(static_cast<KoDb::PolyMeshType>(3)), Tarn::eInvalidInput);
    // Setting the type only marks the mesh; unlike surfaceFit it makes no fitted vertices.
    ASSERT_EQ(small->setPolyMeshType(KoDb::kQuadSurfaceMesh), Tarn::eOk);
    EXPECT_EQ(countOf(*small, KoDb::k3dFitVertex), 0);
    // With two rows left, the quadratic type set above no longer has the vertices for a fit, and
    // bit 4 of group 70 has to be clear in what is written.
    ASSERT_EQ(small->setMSize(2), Tarn::eOk);
    EXPECT_EQ(groupsOf(*small)[70] & 4, 0);
}

// A host that records the graphics changes of the vertices that a straightening changes.
class StraightenRecordingGlobals : public KoDbGlobals
{
public:
    // Reads the field at each call, so the test can change the answer between passes while the
    // host keeps the same object.
    std::int16_t GetRecordFitGraphics() const override { return recording; }
    std::int16_t recording = 0;
};

// In a drawing whose host records graphics changes, every vertex that a straightening keeps is marked as changed
// and so redrawn when it closes; for any other host only what the straightening changed is.
TEST(PolygonMesh, StraighteningMarksItsVerticesForARecordingHost)
{
    kodb::test::TestHost host;
    kodb::test::RedrawRecorder graphics;
    host.setGraphicsServices(&graphics);
    StraightenRecordingGlobals document;
    host.setWorkingGlobals(&document);
    // Each pass has a drawing and a mesh of its own, so that nothing marked in the pass without
    // recording can count in the one with it.
    for (const std::int16_t recording : {0, 1}) {
        document.recording = recording;
        KoDbDatabase drawing;
        host.setWorkingDatabase(&drawing);
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        auto mesh = grid(4, 4);
        KoDbObjectId id;
        // Once appended, the mesh and its vertices have ids. The unique_ptr still holds the mesh
        // and must let it go by release before the end of the pass, as the drawing owns it from
        // here on.
        ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, mesh.get()), Tarn::eOk);
        ASSERT_EQ(mesh->surfaceFit(KoDb::kCubicSurfaceMesh, 6, 6), Tarn::eOk);
        // The control vertices become simple ones first, so that the straightening changes none of them.
        ASSERT_EQ(mesh->straighten(), Tarn::eOk);
        ASSERT_EQ(mesh->surfaceFit(KoDb::kCubicSurfaceMesh, 6, 6), Tarn::eOk);
        // The ids are gathered before the second straightening, while the fitted vertices can
        // still be told from the others by their type. Of the list, the 4 * 4 = 16 vertices that
        // are not fitted remain.
        std::vector<KoDbObjectId> control;
        {
            std::unique_ptr<KoDbObjectIterator> walk(mesh->vertexIterator());
            for (; !walk->done(); walk->step()) {
                // In a drawing each vertex is opened by its id; the pointer closes it again at the
                // end of the turn, before the mesh is straightened.
                KoDbObjectPointer<KoDbPolygonMeshVertex> v(walk->objectId(), KoDb::kForRead);
                ASSERT_EQ(v.status(), Tarn::eOk);
                if (v->vertexType() != KoDb::k3dFitVertex)
                    control.push_back(walk->objectId());
            }
        }
        ASSERT_EQ(control.size(), 16u);
        // The fits and the first straightening have redrawn vertices too; without this they would
        // be counted.
        graphics.redrawn.clear();
        ASSERT_EQ(mesh->straighten(), Tarn::eOk);
        int redrawnControl = 0;
        // The recorder also hears of other entities, so only those whose id is among the kept
        // vertices are counted.
        for (const KoDbEntity* entity : graphics.redrawn)
            redrawnControl += std::count(control.begin(), control.end(), entity->objectId()) > 0 ? 1 : 0;
        EXPECT_EQ(redrawnControl, recording != 0 ? 16 : 0) << recording;
        // The mesh is closed before its block, and the block before the drawing ends with the
        // pass.
        ASSERT_EQ(mesh.release()->close(), Tarn::eOk);
        ASSERT_EQ(space->close(), Tarn::eOk);
        // The drawing ends with this pass, so the host must let go of it first.
        host.setWorkingDatabase(nullptr);
    }
    // The globals and the recorder were made after the host and so are destroyed before it; the
    // host must not keep pointers to them.
    host.setWorkingGlobals(nullptr);
    host.setGraphicsServices(nullptr);
}

TEST(PolygonMesh, GripsMoveInTheOrderTheyCome)
{
    kodb::test::TestHost host;
    // The indices in the order they are given, which of the two calls moves them, and how many
    // vertices must have moved.
    struct Case
    {
        std::vector<std::int32_t> indices;
        bool stretch;
        int moved;
    };
    // The same three grips are given in both orders. Moved as grips, all three go along in
    // descending order but only one in ascending order; moved as stretch points, the ascending
    // order moves all three.
    for (const Case& c : {Case{{5, 2, 0}, false, 3}, Case{{0, 2, 5}, false, 1}, Case{{0, 2, 5}, true, 3}}) {
        auto mesh = grid(2, 3);
        KoArray<std::int32_t> indices;
        for (const std::int32_t i : c.indices)
            indices.append(i);
        const KoGeVector3d offset(0, 0, 10);
        ASSERT_EQ(c.stretch ? mesh->moveStretchPointsAt(indices, offset) : mesh->moveGripPointsAt(indices, offset),
                  Tarn::eOk);
        int moved = 0;
        // The grid's own z is 0 or 1, so a z of 10 or more marks a moved vertex: indices 0 and 2
        // come to 10, and index 5, which starts at 1, to 11.
        for (const KoDbPolygonMeshVertex* v : verticesOf(*mesh))
            moved += v->position().z >= 10 ? 1 : 0;
        EXPECT_EQ(moved, c.moved);
    }
}

TEST(PolygonMesh, MirroringReversesTheRowsAndSnapsComeOnce)
{
    kodb::test::TestHost host;
    auto mesh = grid(2, 3);
    KoGeMatrix3d mirror;
    // The plane through the origin with the x axis as its normal turns x into -x and leaves y and
    // z.
    mirror.setToMirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis));
    ASSERT_EQ(mesh->transformBy(mirror), Tarn::eOk);
    // Before, index 0 was at x = 0 and index 2 at x = 2. Mirroring alone would give 0 and -2; the
    // expected -2 and 0 show that each row of three was also turned round, which keeps the side
    // the surface faces in step with the mirroring.
    const std::vector<KoDbPolygonMeshVertex*> v = verticesOf(*mesh);
    EXPECT_TRUE(v[0]->position().isEqualTo({-2, 0, 0}));
    EXPECT_TRUE(v[2]->position().isEqualTo({0, 0, 0}));

    // A flat square of side 1, so that lines in the plane z = 0 can meet its edges.
    auto square = grid(2, 2, false, false, true);
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(
        square->getOsnapPoints(1, 0, KoGePoint3d::kOrigin, KoGePoint3d::kOrigin, KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    // The four edges have eight ends, but each corner is shared by two of them and must come once.
    EXPECT_EQ(snaps.length(), 4);
    // The line at x = 0.5 runs from y = -1 to y = 2 and so crosses the edges at y = 0 and y = 1.
    KoDbLine across(KoGePoint3d(0.5, -1, 0), KoGePoint3d(0.5, 2, 0));
    KoGePoint3dArray points;
    ASSERT_EQ(square->intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 2);
    // Through a corner that two edges share, the point comes once.
    KoDbLine diagonal(KoGePoint3d(-1, -1, 0), KoGePoint3d(0.5, 0.5, 0));
    // The points of the line before are dropped, so that the length counts this call alone.
    points.setLogicalLength(0);
    ASSERT_EQ(square->intersectWith(&diagonal, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 1);

    // The grid's markers name no sub-entities.
    KoDbFullSubentPath* paths = nullptr;
    // Starts at -1 to show that the refused call itself sets the count to 0.
    std::int32_t count = -1;
    EXPECT_EQ(
        square->getSubentPathsAtGsMarker(KoDb::kSubentFace, 1, KoGePoint3d(), KoGeMatrix3d::kIdentity, count, paths),
        Tarn::eWrongSubentityType);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(paths, nullptr);
    KoArray<std::int64_t> markers;
    EXPECT_EQ(square->getGsMarkersAtSubentPath(KoDbFullSubentPath(KoDbObjectId(), KoDb::kSubentFace, 1), markers),
              Tarn::eWrongSubentityType);
}

// Sizes that no vertex list bears are shown as far as the vertices go, and allocate nothing of their own.
TEST(PolygonMesh, SizesThatTheListDoesNotHoldDrawNothing)
{
    kodb::test::TestHost host;
    auto mesh = grid(2, 2);
    // The sizes are taken without a check against the list: 32000 * 32000 would be 1,024,000,000
    // points, while the mesh has four. Whatever walks the grid has to go by the vertices that are
    // there.
    ASSERT_EQ(mesh->setMSize(32000), Tarn::eOk);
    ASSERT_EQ(mesh->setNSize(32000), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(mesh->worldDraw(&draw));
    // With 0 as the place to search from, rfind finds only a match at the start of the line, so
    // this asks that no line begins with "mesh".
    for (const std::string& line : draw.lines())
        EXPECT_NE(line.rfind("mesh", 0), 0u) << line;
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(mesh->getGripPoints(grips, modes, ids), Tarn::eOk);
    // Grips come from the vertex list and not from the sizes, so the four real vertices still give
    // four.
    EXPECT_EQ(grips.length(), 4);
    // A negative size is taken as well; drawing and snapping then succeed and simply have nothing
    // to give.
    ASSERT_EQ(mesh->setMSize(-3), Tarn::eOk);
    EXPECT_TRUE(mesh->worldDraw(&draw));
    KoGePoint3dArray snaps;
    EXPECT_EQ(
        mesh->getOsnapPoints(1, 0, KoGePoint3d::kOrigin, KoGePoint3d::kOrigin, KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    EXPECT_EQ(snaps.length(), 0);

    // A mesh in no drawing draws with the settings of the working one.
    KoDbDatabase working;
    host.setWorkingDatabase(&working);
    // Closed in n, the shown grid repeats its first column at the end: 3 rows by 4 + 1 = 5
    // columns.
    auto closed = grid(3, 4, false, true);
    kodb::test::RecordingDraw shown;
    EXPECT_TRUE(closed->worldDraw(&shown));
    bool drawn = false;
    for (const std::string& line : shown.lines())
        drawn = drawn || line.rfind("mesh 3x5", 0) == 0;
    EXPECT_TRUE(drawn);
    host.setWorkingDatabase(nullptr);
}

// The drawing that the context names comes first: its SPLFRAME shows a fitted mesh's control points.
TEST(PolygonMesh, TheContextsDrawingChoosesTheShownGrid)
{
    kodb::test::TestHost host;
    KoDbDatabase working;
    host.setWorkingDatabase(&working);
    auto fitted = grid(4, 4);
    // A density of 2 gives 2 + 1 = 3 fitted rows and columns, a size that cannot be mistaken for
    // the 4 by 4 control grid.
    ASSERT_EQ(fitted->surfaceFit(KoDb::kCubicSurfaceMesh, 2, 2), Tarn::eOk);
    KoDbDatabase framed;
    ASSERT_EQ(framed.setSplframe(true), Tarn::eOk);
    // Gives the size part of the first mesh line: the search for a space starts at 5, just past
    // "mesh ", so the text is cut after "3x3". Without a mesh line the answer is empty, which
    // fails the comparison.
    const auto primitive = [&](kodb::test::RecordingDraw& draw) {
        EXPECT_TRUE(fitted->worldDraw(&draw));
        for (const std::string& line : draw.lines())
            if (line.rfind("mesh", 0) == 0)
                return line.substr(0, line.find(' ', 5));
        return std::string();
    };
    kodb::test::RecordingDraw plain;
    // This context names no drawing, so the working one decides, and the fitted grid is shown.
    EXPECT_EQ(primitive(plain), "mesh 3x3");
    kodb::test::DrawingDraw frame(&framed);
    EXPECT_EQ(primitive(frame), "mesh 4x4");
    host.setWorkingDatabase(nullptr);
}

TEST(PolygonMesh, TheExchangeRecordCarriesSizesDensitiesAndType)
{
    kodb::test::TestHost host;
    KoDbPolygonMesh mesh;
    // A mesh made without points already writes 16 in group 70.
    EXPECT_EQ(groupsOf(mesh).at(70), 16);
    auto fitted = grid(3, 3);
    // Two different densities, so that the two directions cannot be mixed up unnoticed: 4 gives 4
    // + 1 = 5 in group 73.
    ASSERT_EQ(fitted->surfaceFit(KoDb::kQuadSurfaceMesh, 4, 5), Tarn::eOk);
    const std::map<int, int> groups = groupsOf(*fitted);
    EXPECT_EQ(groups.at(71), 3);
    EXPECT_EQ(groups.at(73), 5);
    EXPECT_EQ(groups.at(75), 5);
}

TEST(FaceRecord, CornersCarryTheirEdgesVisibility)
{
    // Corners are indexed from 0 and hold vertex numbers from 1. A negative number hides the edge
    // that starts at its corner, and 0 stands for no vertex.
    KoDbFaceRecord face(1, -2, 3, 0);
    bool visible = true;
    ASSERT_EQ(face.isEdgeVisibleAt(1, visible), Tarn::eOk);
    EXPECT_FALSE(visible);
    // An empty corner has no edge to show, so its edge counts as not visible.
    ASSERT_EQ(face.isEdgeVisibleAt(3, visible), Tarn::eOk);
    EXPECT_FALSE(visible);
    std::int16_t number = 9;
    // Four corners have indices 0 to 3; a refused index leaves the caller's number as it was.
    EXPECT_EQ(face.getVertexAt(4, number), Tarn::eInvalidFaceVertexIndex);
    EXPECT_EQ(number, 9);
    // Visibility is the sign of the number: showing the edge turns -2 into 2.
    ASSERT_EQ(face.makeEdgeVisibleAt(1), Tarn::eOk);
    ASSERT_EQ(face.getVertexAt(1, number), Tarn::eOk);
    EXPECT_EQ(number, 2);
    // Zero has no sign to carry the mark, so hiding the edge of an empty corner leaves it 0.
    ASSERT_EQ(face.makeEdgeInvisibleAt(3), Tarn::eOk);
    ASSERT_EQ(face.getVertexAt(3, number), Tarn::eOk);
    EXPECT_EQ(number, 0);
}

// A square base of side 4 with its apex at (2, 2, 3): vertices 1 to 4 are the base, 5 is the apex.
// The face list has the base first and then four triangles, whose fourth number is 0. All vertices
// go in before the first face, since a vertex is refused after one.
std::unique_ptr<KoDbPolyFaceMesh> pyramid()
{
    auto mesh = std::make_unique<KoDbPolyFaceMesh>();
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 4, 0), KoGePoint3d(0, 4, 0), KoGePoint3d(2, 2, 3)})
        EXPECT_EQ(mesh->appendVertex(new KoDbPolyFaceMeshVertex(p)), Tarn::eOk);
    // The face {3, -4, 5, 0} is the one with a hidden edge; the tests for mirroring rely on its
    // place at index 3.
    for (const auto& [a, b, c, d] :
         {std::tuple<int, int, int, int>{1, 2, 3, 4}, {1, 2, 5, 0}, {2, 3, 5, 0}, {3, -4, 5, 0}, {4, 1, 5, 0}})
        EXPECT_EQ(
            mesh->appendFaceRecord(new KoDbFaceRecord(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b),
                                                      static_cast<std::int16_t>(c), static_cast<std::int16_t>(d))),
            Tarn::eOk);
    return mesh;
}

// A polyface mesh in no drawing draws by the drawing that the context names, and draws nothing without any.
TEST(PolyFaceMesh, DrawingTakesTheContextsDrawing)
{
    kodb::test::TestHost host;
    auto mesh = pyramid();
    // worldDraw must answer true in both cases, so whether anything was drawn is told by the
    // recorded lines alone.
    const auto drawn = [&](kodb::test::RecordingDraw& draw) {
        EXPECT_TRUE(mesh->worldDraw(&draw));
        return !draw.lines().empty();
    };
    kodb::test::RecordingDraw none;
    EXPECT_FALSE(drawn(none));
    KoDbDatabase drawing;
    kodb::test::DrawingDraw named(&drawing);
    EXPECT_TRUE(drawn(named));
}

TEST(PolyFaceMesh, FacesNameVerticesThatCameBefore)
{
    kodb::test::TestHost host;
    auto mesh = pyramid();
    EXPECT_EQ(mesh->numVertices(), 5);
    EXPECT_EQ(mesh->numFaces(), 5);
    // A refused vertex is not taken over by the mesh, so one on the stack will do here.
    KoDbPolyFaceMeshVertex late;
    EXPECT_EQ(mesh->appendVertex(&late), Tarn::eVertexAfterFace);
    // The mesh has five vertices, so 6 names none. The refused record stays with the caller, who
    // deletes it.
    auto* far = new KoDbFaceRecord(1, 6, 2, 0);
    EXPECT_EQ(mesh->appendFaceRecord(far), Tarn::eInvalidMeshVertexIndex);
    delete far;
    // The sign only hides an edge: -5 is checked as vertex 5, and the record now belongs to the
    // mesh as its sixth face.
    auto* hidden = new KoDbFaceRecord(1, -5, 2, 0);
    EXPECT_EQ(mesh->appendFaceRecord(hidden), Tarn::eOk);
    KoDbExtents box;
    ASSERT_EQ(mesh->getGeomExtents(box), Tarn::eOk);
    // x and y reach 4 at the base, and z reaches 3 at the apex.
    EXPECT_TRUE(box.maxPoint().isEqualTo({4, 4, 3}));
    const std::map<int, int> groups = groupsOf(*mesh);
    EXPECT_EQ(groups.at(70), 64);
    EXPECT_EQ(groups.at(71), 5);
    EXPECT_EQ(groups.at(72), 6);
    // Listing walks every vertex and face.
    mesh->list();
}

TEST(PolyFaceMesh, MirroringTurnsEveryFace)
{
    kodb::test::TestHost host;
    auto mesh = pyramid();
    KoGeMatrix3d mirror;
    mirror.setToMirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis));
    ASSERT_EQ(mesh->transformBy(mirror), Tarn::eOk);
    std::vector<std::vector<std::int16_t>> faces;
    std::unique_ptr<KoDbObjectIterator> walk(mesh->vertexIterator());
    // The iterator gives vertices and face records from the same list; the cast picks out the
    // faces.
    for (; !walk->done(); walk->step())
        if (const auto* face = KoDbFaceRecord::cast(walk->entity())) {
            std::vector<std::int16_t> numbers(4);
            for (std::uint16_t k = 0; k < 4; ++k)
                EXPECT_EQ(face->getVertexAt(k, numbers[k]), Tarn::eOk);
            faces.push_back(numbers);
        }
    ASSERT_EQ(faces.size(), 5u);
    // Mirroring turns the solid inside out, so every face reverses its corners to keep facing
    // outward. In a triangle just the three used numbers turn round, and the 0 stays last.
    EXPECT_EQ(faces[0], (std::vector<std::int16_t>{4, 3, 2, 1}));
    // The hidden edge from 4 to 5 stays hidden as the edge from 5 to 4.
    EXPECT_EQ(faces[3], (std::vector<std::int16_t>{-5, 4, 3, 0}));
}

// A face that names a vertex the mesh lacks, as a damaged file may hold, is passed over.
TEST(PolyFaceMesh, AFaceBeyondTheVerticesIsPassedOver)
{
    kodb::test::TestHost host;
    auto mesh = std::make_unique<KoDbPolyFaceMesh>();
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 4, 0)})
        ASSERT_EQ(mesh->appendVertex(new KoDbPolyFaceMeshVertex(p)), Tarn::eOk);
    auto* face = new KoDbFaceRecord(1, 2, 3, 0);
    ASSERT_EQ(mesh->appendFaceRecord(face), Tarn::eOk);
    auto* broken = new KoDbFaceRecord(1, 2, 3, 0);
    // Appending is where the numbers are checked against the vertices; setVertexAt on a record
    // already in the list is not held to them, so 300 can be set in a mesh of three vertices.
    ASSERT_EQ(mesh->appendFaceRecord(broken), Tarn::eOk);
    // The numbers change after the check, as reading a damaged record would leave them.
    ASSERT_EQ(broken->setVertexAt(2, 300), Tarn::eOk);
    KoGePoint3dArray snaps;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(
        mesh->getOsnapPoints(2, 0, KoGePoint3d::kOrigin, KoGePoint3d::kOrigin, KoGeMatrix3d::kIdentity, snaps, ids),
        Tarn::eOk);
    // Only the intact triangle counts, with one snap for each of its three edges. The broken face
    // gives nothing, not even for the edge between its two good corners.
    EXPECT_EQ(snaps.length(), 3);
    kodb::test::RecordingDraw draw;
    EXPECT_TRUE(mesh->worldDraw(&draw));
    // At x = 2 the line meets the edge along y = 0 at (2, 0) and the slanting edge at (2, 2); the
    // third edge lies at x = 4.
    KoDbLine across(KoGePoint3d(2, -1, 0), KoGePoint3d(2, 5, 0));
    KoGePoint3dArray points;
    ASSERT_EQ(mesh->intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 2);
}

// What a mesh's list holds, in order: a vertex by its x, a face record by its first number negated.
std::vector<double> listOf(const KoDbPolyFaceMesh& mesh, std::vector<const KoDbEntity*>* objects = nullptr)
{
    std::vector<double> out;
    std::unique_ptr<KoDbObjectIterator> walk(mesh.vertexIterator());
    for (; !walk->done(); walk->step()) {
        // The iterator may give no object for an entry in a drawing; it is then opened by its id.
        KoDbEntity* entity = walk->entity();
        if (!entity) {
            EXPECT_EQ(kodbOpenKoDbEntity(entity, walk->objectId(), KoDb::kForRead), Tarn::eOk);
        }
        // The addresses are kept for comparing places before and after a copy. They may not be
        // followed later, as the entries are closed below and a copy may delete them.
        if (objects)
            objects->push_back(entity);
        if (const auto* vertex = KoDbPolyFaceMeshVertex::cast(entity))
            out.push_back(vertex->position().x);
        else if (const auto* face = KoDbFaceRecord::cast(entity)) {
            std::int16_t first = 0;
            EXPECT_EQ(face->getVertexAt(0, first), Tarn::eOk);
            // The minus sign tells faces from vertices: the pyramid reads 0, 4, 4, 0, 2, -1, -1,
            // -2, -3, -4.
            out.push_back(-first);
        }
        // Entries outside a drawing have no id and were not opened, so there is nothing to close.
        if (walk->objectId()) {
            EXPECT_EQ(entity->close(), Tarn::eOk);
        }
    }
    return out;
}

// Makes a receiver for the copy tests. Its vertices start at x = 100, far from the pyramid's 0 to
// 4, so one that was kept without taking the new position shows up. Its faces name no vertex,
// which is accepted even when there are none.
std::unique_ptr<KoDbPolyFaceMesh> polyface(int vertices, int faces)
{
    auto mesh = std::make_unique<KoDbPolyFaceMesh>();
    for (int i = 0; i < vertices; ++i)
        EXPECT_EQ(mesh->appendVertex(new KoDbPolyFaceMeshVertex(KoGePoint3d(100 + i, 0, 0))), Tarn::eOk);
    for (int i = 0; i < faces; ++i)
        EXPECT_EQ(mesh->appendFaceRecord(new KoDbFaceRecord(0, 0, 0, 0)), Tarn::eOk);
    return mesh;
}

// A copy reuses the receiver's own vertices and faces where the kinds agree and keeps the list in its order.
TEST(PolyFaceMesh, CopyingReusesTheOwnEntriesInPlace)
{
    kodb::test::TestHost host;
    auto source = pyramid();
    const std::vector<double> wanted = listOf(*source);
    // How many vertices and faces the receiver has before the copy, and where its own objects must
    // be found after it.
    struct Row
    {
        int vertices;
        int faces;
        std::vector<int> reused; // places in the copy that hold the receiver's own objects
    };
    // The copy has vertices at places 0 to 4 and faces at 5 to 9. With 2 vertices and 3 faces,
    // places 0 and 1 and 5 to 7 are reused and the rest made new. With 6 and 1, one vertex is
    // surplus and the single face moves to place 5.
    for (const Row& row : {Row{2, 3, {0, 1, 5, 6, 7}}, Row{6, 1, {0, 1, 2, 3, 4, 5}}, Row{0, 7, {5, 6, 7, 8, 9}},
                           Row{5, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}}) {
        auto mesh = polyface(row.vertices, row.faces);
        std::vector<const KoDbEntity*> before;
        (void)listOf(*mesh, &before);
        ASSERT_EQ(mesh->copyFrom(source.get()), Tarn::eOk) << row.vertices << "/" << row.faces;
        std::vector<const KoDbEntity*> after;
        EXPECT_EQ(listOf(*mesh, &after), wanted) << row.vertices << "/" << row.faces;
        EXPECT_EQ(mesh->numVertices(), 5);
        EXPECT_EQ(mesh->numFaces(), 5);
        // Only the reused places are checked: a deleted entry's address may come back for a new one.
        ASSERT_EQ(after.size(), wanted.size());
        for (const int i : row.reused)
            EXPECT_NE(std::find(before.begin(), before.end(), after[i]), before.end()) << row.vertices << " " << i;
    }
    KoDbPolygonMesh other;
    // Only a mesh of the same kind can be copied from; a polygon mesh is refused.
    EXPECT_EQ(pyramid()->copyFrom(&other), Tarn::eIllegalEntityType);
}

// In a drawing the surplus entries are erased rather than deleted, and erased ones come back when reused.
TEST(PolyFaceMesh, CopyingInADrawingErasesTheSurplus)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto small = polyface(0, 0);
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, small.get()), Tarn::eOk);
    // The mesh is already in the drawing, so these entries get ids of their own: the four vertices
    // are own[0] to own[3] and the seven faces own[4] to own[10].
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(small->appendVertex(new KoDbPolyFaceMeshVertex(KoGePoint3d(100 + i, 0, 0))), Tarn::eOk);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(small->appendFaceRecord(new KoDbFaceRecord(0, 0, 0, 0)), Tarn::eOk);
    std::vector<KoDbObjectId> own;
    {
        // The inner block ends the walk before the copy changes the list that it goes through.
        std::unique_ptr<KoDbObjectIterator> walk(small->vertexIterator());
        for (; !walk->done(); walk->step())
            own.push_back(walk->objectId());
    }
    ASSERT_EQ(own.size(), 11u);
    // The temporary pyramid lives until the end of the statement, long enough for the copy to read
    // it.
    ASSERT_EQ(small->copyFrom(pyramid().get()), Tarn::eOk);
    EXPECT_EQ(listOf(*small), listOf(*pyramid()));
    std::vector<KoDbObjectId> live;
    {
        std::unique_ptr<KoDbObjectIterator> walk(small->vertexIterator());
        for (; !walk->done(); walk->step())
            live.push_back(walk->objectId());
    }
    // Five vertices and five faces; the two erased faces are not met by the walk.
    ASSERT_EQ(live.size(), 10u);
    // Four own vertices, a new fifth, then five of the seven own faces; the last two are erased.
    EXPECT_EQ(std::vector<KoDbObjectId>(live.begin(), live.begin() + 4),
              std::vector<KoDbObjectId>(own.begin(), own.begin() + 4));
    EXPECT_EQ(std::vector<KoDbObjectId>(live.begin() + 5, live.end()),
              std::vector<KoDbObjectId>(own.begin() + 4, own.begin() + 9));
    EXPECT_TRUE(own[9].isErased());
    EXPECT_TRUE(own[10].isErased());
    ASSERT_EQ(small.release()->close(), Tarn::eOk);
    ASSERT_EQ(space->close(), Tarn::eOk);
}

// Both meshes go through an exchange file with their vertices and faces.
TEST(Meshes, AnExchangeFileGivesTheMeshesBack)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-meshes";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "meshes.ztx").u16string();
    // Ids belong to one database, so the handles are kept to find the same entities after the file
    // is read into another.
    KoDbHandle polygonHandle;
    KoDbHandle polyfaceHandle;
    {
        KoDbDatabase drawing;
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        // The fit has 3 + 1 = 4 rows and columns, as many as the control grid, so the file carries
        // 16 fitted and 16 control vertices.
        auto polygon = grid(4, 4);
        ASSERT_EQ(polygon->surfaceFit(KoDb::kCubicSurfaceMesh, 3, 3), Tarn::eOk);
        auto polyface = pyramid();
        KoDbObjectId id;
        ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, polygon.get()), Tarn::eOk);
        // The handle is taken at once, since the same id variable serves for the second mesh.
        polygonHandle = id.handle();
        ASSERT_EQ(polygon.release()->close(), Tarn::eOk);
        ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, polyface.get()), Tarn::eOk);
        polyfaceHandle = id.handle();
        ASSERT_EQ(polyface.release()->close(), Tarn::eOk);
        ASSERT_EQ(space->close(), Tarn::eOk);
        ASSERT_EQ(drawing.ztxOut(name.c_str()), Tarn::eOk);
    }
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_EQ(back.getKoDbObjectId(id, false, polygonHandle), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const auto* polygon = KoDbPolygonMesh::cast(object);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->polyMeshType(), KoDb::kCubicSurfaceMesh);
    EXPECT_EQ(polygon->mSurfaceDensity(), 4);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(polygon->getGripPoints(grips, modes, ids), Tarn::eOk);
    // Of the 32 vertices in the list only one of the two grids gives grips.
    EXPECT_EQ(grips.length(), 16);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(back.getKoDbObjectId(id, false, polyfaceHandle), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const auto* polyface = KoDbPolyFaceMesh::cast(object);
    ASSERT_NE(polyface, nullptr);
    EXPECT_EQ(polyface->numFaces(), 5);
    KoGePoint3dArray positions;
    ASSERT_EQ(polyface->getVertexPositions(positions), Tarn::eOk);
    EXPECT_EQ(positions.length(), 5);
    ASSERT_EQ(object->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

TEST(Meshes, ExplodingGivesAFacePerCellAndFace)
{
    kodb::test::TestHost host;
    auto closed = grid(3, 4, false, true);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(closed->explode(pieces), Tarn::eOk);
    // Open in m, the 3 rows make 2 bands of cells. Each band has 3 cells between its 4 columns and
    // one more that closes it, so 8 in all.
    EXPECT_EQ(pieces.length(), 2 * 3 + 2);
    for (KoDbEntity* piece : pieces) {
        EXPECT_NE(KoDbFace::cast(piece), nullptr);
        // The pieces are in no drawing and belong to the caller.
        delete piece;
    }
    // The deleted pieces must leave the list before it is used again, or their pointers would be
    // counted and deleted a second time.
    pieces.setLogicalLength(0);
    auto both = grid(3, 4, true, true);
    ASSERT_EQ(both->explode(pieces), Tarn::eOk);
    // Closed both ways, every vertex starts a cell: 3 * 4 = 12.
    EXPECT_EQ(pieces.length(), 3 * 4);
    for (KoDbEntity* piece : pieces)
        delete piece;
    pieces.setLogicalLength(0);

    auto mesh = pyramid();
    ASSERT_EQ(mesh->explode(pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 5);
    // The piece at 0 is the square base, so 1 is the first triangle. A face entity has four
    // corners, and a triangle gives its third one twice, here the apex.
    const auto* triangle = KoDbFace::cast(pieces[1]);
    ASSERT_NE(triangle, nullptr);
    KoGePoint3d third;
    KoGePoint3d fourth;
    ASSERT_EQ(triangle->getVertexAt(2, third), Tarn::eOk);
    ASSERT_EQ(triangle->getVertexAt(3, fourth), Tarn::eOk);
    EXPECT_TRUE(third.isEqualTo(fourth));
    for (KoDbEntity* piece : pieces)
        delete piece;
}

} // namespace

namespace {

// Takes an entity through an old record and back, and returns null if the entity made from it is
// of another class. Kind 19 serves both meshes and kind 20 their vertices and face records, so the
// kind alone does not settle the class; the record has to say more.
template <typename Entity>
std::unique_ptr<Entity> throughLegacyRecord(const KoDbEntity& source, std::int16_t expectedKind)
{
    erstruc record;
    EXPECT_EQ(source.fillLegacyRecord(record), Tarn::eOk);
    EXPECT_EQ(record.kind(), expectedKind);
    KoDbEntity* made = nullptr;
    EXPECT_EQ(KoDbSystemInternals::newKoDbEntityFromErstruc(made, record), Tarn::eOk);
    std::unique_ptr<KoDbEntity> owned(made);
    // The class is checked while owned still holds the entity, so one of the wrong class is
    // deleted on return. It is released only when the cast is sure to succeed.
    if (!Entity::cast(owned.get()))
        return nullptr;
    return std::unique_ptr<Entity>(Entity::cast(owned.release()));
}

TEST(Meshes, OldEntityRecordsCarryTheMeshesTheirVerticesAndFaces)
{
    kodb::test::TestHost host;
    auto mesh = grid(3, 4, true, false);
    // The densities are set without a fit and differ from each other and from the sizes 3 and 4,
    // so a value put into the wrong place would be noticed.
    ASSERT_EQ(mesh->setMSurfaceDensity(7), Tarn::eOk);
    ASSERT_EQ(mesh->setNSurfaceDensity(9), Tarn::eOk);
    ASSERT_EQ(mesh->setPolyMeshType(KoDb::kCubicSurfaceMesh), Tarn::eOk);
    const auto meshBack = throughLegacyRecord<KoDbPolygonMesh>(*mesh, 19);
    ASSERT_NE(meshBack, nullptr);
    EXPECT_EQ(meshBack->mSize(), 3);
    EXPECT_EQ(meshBack->nSize(), 4);
    EXPECT_TRUE(meshBack->isMClosed());
    EXPECT_FALSE(meshBack->isNClosed());
    EXPECT_EQ(meshBack->mSurfaceDensity(), 7);
    EXPECT_EQ(meshBack->nSurfaceDensity(), 9);
    EXPECT_EQ(meshBack->polyMeshType(), KoDb::kCubicSurfaceMesh);

    KoDbPolyFaceMesh faces;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), KoGePoint3d(1, 1, 0)})
        ASSERT_EQ(faces.appendVertex(new KoDbPolyFaceMeshVertex(p)), Tarn::eOk);
    ASSERT_EQ(faces.appendFaceRecord(new KoDbFaceRecord(1, -2, 3, 0)), Tarn::eOk);
    const auto facesBack = throughLegacyRecord<KoDbPolyFaceMesh>(faces, 19);
    ASSERT_NE(facesBack, nullptr);
    EXPECT_EQ(facesBack->numVertices(), 3);
    EXPECT_EQ(facesBack->numFaces(), 1);

    // The vertices of the two kinds of mesh go through records of the same kind and must still
    // come back as their own classes.
    const KoDbPolygonMeshVertex control(KoGePoint3d(1, 2, 3));
    const auto controlBack = throughLegacyRecord<KoDbPolygonMeshVertex>(control, 20);
    ASSERT_NE(controlBack, nullptr);
    EXPECT_TRUE(controlBack->position().isEqualTo(KoGePoint3d(1, 2, 3)));
    const KoDbPolyFaceMeshVertex corner(KoGePoint3d(4, 5, 6));
    const auto cornerBack = throughLegacyRecord<KoDbPolyFaceMeshVertex>(corner, 20);
    ASSERT_NE(cornerBack, nullptr);
    EXPECT_TRUE(cornerBack->position().isEqualTo(KoGePoint3d(4, 5, 6)));

    // A face record's numbers after the first empty corner are dropped on the way back.
    KoDbFaceRecord face(1, -2, 0, 4);
    const auto faceBack = throughLegacyRecord<KoDbFaceRecord>(face, 20);
    ASSERT_NE(faceBack, nullptr);
    const std::int16_t expected[4] = {1, -2, 0, 0};
    for (std::uint16_t i = 0; i < 4; ++i) {
        // Starts at a value that no corner is expected to hold, so a call that wrote nothing would
        // fail the comparison.
        std::int16_t number = 99;
        ASSERT_EQ(faceBack->getVertexAt(i, number), Tarn::eOk);
        EXPECT_EQ(number, expected[i]) << i;
    }
}

} // namespace

namespace {

// Keeps every notice as a pair of addresses, in the order they come. They are compared and not
// followed, so it does not matter that the objects are closed by then.
class SubObjectWatcher : public KoDbObjectReactor
{
public:
    void subObjModified(const KoDbObject* object, const KoDbObject* subObject) override
    {
        heard.emplace_back(object, subObject);
    }
    std::vector<std::pair<const KoDbObject*, const KoDbObject*>> heard;
};

} // namespace

// A changed face record tells its mesh, and the mesh its reactors. A mesh someone holds open for notify is not
// reached again, and the face record closes quietly.
TEST(PolyFaceMesh, AChangedFaceRecordTellsItsMesh)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* mesh = new KoDbPolyFaceMesh;
    KoDbObjectId meshId;
    ASSERT_EQ(database.imp()->addKoDbObject(meshId, mesh), Tarn::eOk);
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 3, 0)}) {
        KoDbObjectId vertexId;
        auto* vertex = new KoDbPolyFaceMeshVertex(p);
        ASSERT_EQ(mesh->appendVertex(vertexId, vertex), Tarn::eOk);
        // Appending with an id leaves the vertex open, so it is closed here.
        ASSERT_EQ(vertex->close(), Tarn::eOk);
    }
    KoDbObjectId faceId;
    auto* face = new KoDbFaceRecord(1, 2, 3, 0);
    ASSERT_EQ(mesh->appendFaceRecord(faceId, face), Tarn::eOk);
    ASSERT_EQ(face->close(), Tarn::eOk);
    SubObjectWatcher watcher;
    mesh->addReactor(&watcher);
    // The mesh has to be closed before the first change, so that the closing face record can open
    // it to pass the notice on.
    ASSERT_EQ(mesh->close(), Tarn::eOk);

    // The notice goes out when the record closes, which the pointer does at the end of this
    // function; the watcher is therefore looked at after the call. The face's address is taken
    // anew at each opening, for the comparison.
    const auto change = [&](std::int16_t number) {
        KoDbObjectPointer<KoDbFaceRecord> record(faceId, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        ASSERT_EQ(record->setVertexAt(2, number), Tarn::eOk);
        face = record.object();
    };
    change(-3);
    using Heard = std::vector<std::pair<const KoDbObject*, const KoDbObject*>>;
    // Exactly one notice is expected, naming the mesh first and the changed face second.
    EXPECT_EQ(watcher.heard, (Heard{{mesh, face}}));

    watcher.heard.clear();
    KoDbObject* held = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(held, meshId, KoDb::kForNotify), Tarn::eOk);
    change(3);
    // The change itself succeeds, but no notice comes through, and the closing face must not end
    // in a fatal error either.
    EXPECT_TRUE(watcher.heard.empty());
    EXPECT_TRUE(host.fatalErrors().empty());
    ASSERT_EQ(held->close(), Tarn::eOk);

    // The watcher is destroyed before the database, so the mesh must forget it first; that takes
    // the mesh open for write.
    ASSERT_EQ(kodbOpenKoDbObject(held, meshId, KoDb::kForWrite), Tarn::eOk);
    held->removeReactor(&watcher);
    ASSERT_EQ(held->close(), Tarn::eOk);
}

#include "support/drawing_helpers.h"

// A face record lies in the block of its mesh, also while the mesh is open for write; outside a drawing it lies in
// none.
TEST(PolyFaceMesh, AFaceRecordLiesInTheBlockOfItsMesh)
{
    kodb::test::TestHost host;
    const KoDbFaceRecord loose(1, 2, 3, 0);
    EXPECT_TRUE(loose.blockId().isNull());

    KoDbDatabase database;
    const KoDbObjectId block = kodb::test::addBlock(database, u"FACES");
    const KoDbObjectId meshId = kodb::test::appendToBlock(block, new KoDbPolyFaceMesh);
    KoDbObjectPointer<KoDbPolyFaceMesh> mesh(meshId, KoDb::kForWrite);
    ASSERT_EQ(mesh.status(), Tarn::eOk);
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(2, 3, 0)}) {
        KoDbObjectId vertexId;
        auto* vertex = new KoDbPolyFaceMeshVertex(p);
        ASSERT_EQ(mesh->appendVertex(vertexId, vertex), Tarn::eOk);
        ASSERT_EQ(vertex->close(), Tarn::eOk);
    }
    KoDbObjectId faceId;
    auto* face = new KoDbFaceRecord(1, 2, 3, 0);
    ASSERT_EQ(mesh->appendFaceRecord(faceId, face), Tarn::eOk);
    // Asked while both the mesh and the face are still open for write.
    EXPECT_EQ(face->blockId(), block);
    ASSERT_EQ(face->close(), Tarn::eOk);
    ASSERT_EQ(mesh->close(), Tarn::eOk);

    KoDbObjectPointer<KoDbFaceRecord> reopened(faceId, KoDb::kForRead);
    ASSERT_EQ(reopened.status(), Tarn::eOk);
    // Asked again with the face opened alone, after the mesh was closed.
    EXPECT_EQ(reopened->blockId(), block);
}

#include "support/allocations/counting_allocator.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/reactor_copies.h"

#include <functional>

namespace {

// A mesh whose reactor list cannot take every reactor of the mesh it copies keeps its own: it holds either all of
// its source's or its own, never a part of each.
TEST(Meshes, ACopyThatCannotTakeEveryReactorOfItsSourceKeepsItsOwn)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    const std::vector<KoDbObjectId> watchers = kodb::test::addWatchers(drawing, 5);
    // Two of its own against three of the source's, with none in common: the receiver must find
    // room for more than it has, and a mixed list cannot pass for either.
    const std::vector<KoDbObjectId> own{watchers[0], watchers[1]};
    const std::vector<KoDbObjectId> theirs{watchers[2], watchers[3], watchers[4]};
    // Functions rather than meshes, since each kind needs two: one to copy to and one to copy
    // from.
    const std::pair<const char*, std::function<KoDbEntity*()>> kinds[] = {
        {"polygon mesh", [] { return grid(2, 3).release(); }},
        {"polyface mesh", [] { return pyramid().release(); }},
    };
    for (const auto& [kind, make] : kinds) {
        // Puts a new mesh into model space with the given reactors and closes it, so that the copy
        // can open both meshes by id. The block is closed when its pointer leaves scope.
        const auto placed = [&](const std::vector<KoDbObjectId>& ids) {
            KoDbEntity* mesh = make();
            KoDbObjectId id;
            KoDbObjectPointer<KoDbBlockTableRecord> space(drawing.imp()->modelSpaceId(), KoDb::kForWrite);
            EXPECT_EQ(space->appendKoDbEntity(id, mesh), Tarn::eOk);
            for (const KoDbObjectId reactor : ids)
                mesh->addPersistentReactor(reactor);
            EXPECT_EQ(mesh->close(), Tarn::eOk);
            return id;
        };
        const KoDbObjectId target = placed(own);
        const KoDbObjectId source = placed(theirs);
        SCOPED_TRACE(kind);
        EXPECT_GE(kodb::test::copiesRefusedKeepingOwnReactors(target, source, own, theirs), 1);
    }
}

// A polyface mesh's vertex positions given to a list that cannot grow: eOutOfMemory with the list as it was, or eOk
// with every position; before, positions were left out with eOk.
TEST(Meshes, VertexPositionsAreAllGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const std::unique_ptr<KoDbPolyFaceMesh> mesh = pyramid();
    KoGePoint3dArray held;
    // A point that is not one of the pyramid's, so that a list left as it was can be told from one
    // that was emptied.
    held.append(KoGePoint3d(9, 9, 9));
    EXPECT_GT(kodb::test::sweepListFill(held, [&](KoGePoint3dArray& list) { return mesh->getVertexPositions(list); }),
              0);
}

// A polygon mesh's grips and stretch points into a list that cannot grow: eOk with all, or eOutOfMemory with the
// list as it came; before, a vertex that found no room was left out with eOk.
TEST(PolygonMesh, EveryGripIsGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    // Nine vertices, each giving a grip, so the list has to grow.
    auto mesh = grid(3, 3);
    EXPECT_GT(kodb::test::sweepGripPoints(*mesh), 0);
}

// The snaps of both meshes' edges into a list that cannot grow: eOk with all, or eOutOfMemory with the list as it
// came; before, a point that found no room was left out with eOk.
TEST(Meshes, EverySnapIsGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    const auto closed = grid(3, 3, true, true);
    const auto faces = pyramid();
    // The points lie off the corners and edges of the grid, so the modes that depend on them have
    // something to work out.
    const kodb::test::SnapAt at{0, KoGePoint3d(1.2, 0.9, 0), KoGePoint3d(5, 1, 0), KoGeMatrix3d()};
    // The casts bring both meshes to one pointer type, which the braced list needs.
    for (const KoDbEntity* mesh :
         {static_cast<const KoDbEntity*>(closed.get()), static_cast<const KoDbEntity*>(faces.get())}) {
        SCOPED_TRACE(mesh == closed.get() ? "polygon mesh" : "polyface mesh");
        EXPECT_GT(kodb::test::sweepSnaps(
                      *mesh, {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeNear}, at),
                  0);
    }
}

} // namespace

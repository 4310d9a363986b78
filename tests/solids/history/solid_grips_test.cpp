#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/grip_app_data.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/history/grip_app_data.h>

#include "graphics/interface/lines_only_geometry.h"
#include "solids/entities/grip_support.h"
#include "solids/entities/solid_support.h"
#include "support/viewport_sink.h"

#include <string_view>
#include <vector>

namespace {

using namespace kodb::test;

class SolidGrips : public SolidTest
{
protected:
    void SetUp() override
    {
        SolidTest::SetUp();
        view.viewDirection = KoGeVector3d(-1, -2, -3).normal();
        view.screenXDirection = view.viewDirection.perpVector().normal();
        view.screenYDirection = view.viewDirection.crossProduct(view.screenXDirection).normal();
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(&view);
        mHost.setWorkingDatabase(&drawing);
    }
    void TearDown() override
    {
        mHost.setWorkingDatabase(nullptr);
        kodbCurrentGlobals(&mHost)->SetCurrentViewport(nullptr);
        for (KoDbGripData* grip : grips)
            delete grip;
        SolidTest::TearDown();
    }

    static const ShPrimitiveAppData& data(const KoDbGripData* grip)
    {
        return *static_cast<const ShPrimitiveAppData*>(grip->appData());
    }

    KoDbDatabase drawing;
    KoViewport view;
    KoArray<KoDbGripData*> grips;
};

// A solid without history has no grips of its own; one whose history is a single box shows the box's grips, and
// moving one of them changes the solid.
TEST_F(SolidGrips, TheSolidsOwnGripsAreThoseOfItsSinglePrimitive)
{
    const KoDbObjectId plainId = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    {
        KoDbObjectPointer<KoDb3dSolid> plain(plainId, KoDb::kForWrite);
        ASSERT_EQ(plain->createBox(2, 2, 2), Tarn::eOk);
        EXPECT_EQ(plain->getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eNotImplementedYet);
        EXPECT_EQ(grips.length(), 0);
        KoGeVector3d normal;
        KoGePoint3d origin;
        KoGeVector3d xAxis;
        EXPECT_EQ(plain->getGripEntityUCS(nullptr, normal, origin, xAxis), Tarn::eNotImplementedYet);
    }

    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
    ASSERT_EQ(solid->getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    ASSERT_GT(grips.length(), 1);
    KoDbGripData* top = nullptr;
    for (KoDbGripData* grip : grips)
        if (grip->gripPoint().isEqualTo(KoGePoint3d(0, 0, 1)))
            top = grip;
    ASSERT_NE(top, nullptr);
    EXPECT_NE(data(top).nodeId, 0u);
    KoGeVector3d normal;
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    EXPECT_EQ(solid->getGripEntityUCS(top->appData(), normal, origin, xAxis), Tarn::eOk);
    // The top face's grip, moved up by one exactly, makes the box 3 high.
    KoArray<void*> moved;
    (void)moved.append(top->appData());
    ASSERT_EQ(solid->moveGripPointsAt(moved, KoGeVector3d(0, 0, 1), 2), Tarn::eOk);
    EXPECT_NEAR(volumeOf(*solid), 12.0, 1e-6);
    solid->gripStatus(kGripsDone);
}

// A solid whose history has more than one primitive is gripped as a whole: one square grip at the middle of the bottom
// of its box, with the two axes of the coordinate system, which the host's status for the grips frees.
TEST_F(SolidGrips, ASolidOfSeveralPrimitivesHasOneGripAtTheBottomOfItsBox)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->setRecordHistory(true), Tarn::eOk);
    ASSERT_EQ(solid->createBox(4, 2, 2), Tarn::eOk);
    {
        const KoDbObjectId toolId = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
        KoDbObjectPointer<KoDb3dSolid> tool(toolId, KoDb::kForWrite);
        ASSERT_EQ(tool->setRecordHistory(true), Tarn::eOk);
        ASSERT_EQ(tool->createBox(2, 2, 2), Tarn::eOk);
        ASSERT_EQ(tool->transformBy(KoGeMatrix3d::translation(KoGeVector3d(2, 0, 1))), Tarn::eOk);
        ASSERT_EQ(solid->booleanOper(KoDb::kBoolUnite, tool.object()), Tarn::eOk);
        ASSERT_EQ(tool->erase(), Tarn::eOk);
    }
    ASSERT_EQ(solid->getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 1);
    // The union spans x from -2 to 3 and z from -1 to 2.
    EXPECT_TRUE(grips[0]->gripPoint().isEqualTo(KoGePoint3d(0.5, 0, -1)))
        << grips[0]->gripPoint().x << " " << grips[0]->gripPoint().y << " " << grips[0]->gripPoint().z;
    EXPECT_EQ(grips[0]->viewportDraw(), &kodb::drawSquareGrip);
    EXPECT_NE(grips[0]->flags() & 0x80u, 0u);
    const ShPrimitiveAppData& record = data(grips[0]);
    EXPECT_EQ(record.gripIndex, 0u);
    EXPECT_EQ(record.gripTag, 0u);
    EXPECT_TRUE(record.firstDirection.isEqualTo(KoGeVector3d::kXAxis));
    EXPECT_TRUE(record.secondDirection.isEqualTo(KoGeVector3d::kYAxis));
    solid->gripStatus(kGripsDone);
    for (KoDbGripData* grip : grips)
        delete grip;
    grips.setLogicalLength(0);

    // In a coordinate system turned a quarter about z, the grip takes its axes, scaled or not.
    ASSERT_EQ(drawing.setUcsxdir(KoGeVector3d(0, 2, 0)), Tarn::eOk);
    ASSERT_EQ(drawing.setUcsydir(KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(solid->getGripPoints(grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 1);
    EXPECT_TRUE(data(grips[0]).firstDirection.isEqualTo(KoGeVector3d::kYAxis));
    EXPECT_TRUE(data(grips[0]).secondDirection.isEqualTo(-KoGeVector3d::kXAxis));
    solid->gripStatus(kGripsDone);
}

// A face, an edge: one grip each, on the part, drawn as an ellipse or a bar in the grip's plane, with the path of the
// part; a vertex or another type is refused or gives none; the host's status for a part frees that part's record.
TEST_F(SolidGrips, APartOfTheSolidHasAGripDrawnByItsKind)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
    ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);

    const KoDbFullSubentPath face(id, KoDbSubentId(KoDb::kSubentFace, 1));
    ASSERT_EQ(solid->getGripPointsAtSubentPath(face, grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 1);
    const ShPrimitiveAppData& onFace = data(grips[0]);
    EXPECT_EQ(onFace.gripIndex, 1u);
    EXPECT_EQ(onFace.path.subentId().type(), KoDb::kSubentFace);
    EXPECT_EQ(grips[0]->flags(), 0x80u);
    ASSERT_NE(grips[0]->toolTipFunc(), nullptr);
    EXPECT_EQ(std::u16string_view(grips[0]->toolTipFunc()(grips[0])), u"Drag to move this face, edge or vertex");
    // The point lies on the box's surface, the axes in the face's plane.
    const KoGePoint3d p = grips[0]->gripPoint();
    EXPECT_NEAR(std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}), 1.0, 1e-9);
    EXPECT_NEAR(onFace.firstDirection.dotProduct(onFace.secondDirection), 0.0, 1e-9);

    // Without the extended viewport geometry the ellipse is not drawn.
    ViewportSink plain;
    grips[0]->viewportDraw()(grips[0], &plain, id, 0, p, 10);
    EXPECT_TRUE(plain.lines.polygons.empty());
    EXPECT_TRUE(plain.lines.polylines.empty());

    const KoDbFullSubentPath edge(id, KoDbSubentId(KoDb::kSubentEdge, 1));
    ASSERT_EQ(solid->getGripPointsAtSubentPath(edge, grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 2);
    const ShPrimitiveAppData& onEdge = data(grips[1]);
    EXPECT_EQ(onEdge.path.subentId().type(), KoDb::kSubentEdge);
    EXPECT_NE(grips[1]->viewportDraw(), grips[0]->viewportDraw());
    // The bar: 10 pixels at 4 to the unit, a fifth of a half along the first axis, one and a half along the second.
    ViewportSink bar;
    grips[1]->viewportDraw()(grips[1], &bar, id, 0, grips[1]->gripPoint(), 10);
    ASSERT_EQ(bar.lines.polygons.size(), 1u);
    const std::vector<KoGePoint3d>& corners = bar.lines.polygons[0];
    ASSERT_EQ(corners.size(), 4u);
    const KoGeVector3d a = onEdge.firstDirection.normal();
    const KoGeVector3d b = onEdge.secondDirection.normal();
    EXPECT_NEAR((corners[1] - corners[0]).dotProduct(a), 2 * 10.0 / 4.0 / 2.5, 1e-9);
    EXPECT_NEAR((corners[3] - corners[0]).dotProduct(b), 2 * 10.0 / 4.0 * 1.5, 1e-9);
    // The outline is drawn for a grip at rest in a drawing that fills, not for a hovered one.
    ASSERT_TRUE(drawing.fillmode());
    ASSERT_EQ(bar.lines.polylines.size(), 1u);
    EXPECT_EQ(bar.lines.polylines[0].size(), 5u);
    ViewportSink hovered;
    grips[1]->viewportDraw()(grips[1], &hovered, id, 1, grips[1]->gripPoint(), 10);
    EXPECT_EQ(hovered.lines.polygons.size(), 1u);
    EXPECT_TRUE(hovered.lines.polylines.empty());

    const KoDbFullSubentPath wrong(id, KoDbSubentId(KoDb::kSubentMlineCache, 1));
    EXPECT_EQ(solid->getGripPointsAtSubentPath(wrong, grips, 0.01, 5, view.viewDirection, 0), Tarn::eInvalidInput);

    // Done with the face's grip, its record goes; the edge's stays until the grips are done.
    solid->subentGripStatus(kGripsDone, face);
    solid->subentGripStatus(kGripsDone, edge);
    solid->gripStatus(kGripsDone);
}

// A face's grip moves the face: the box's top pulled up by one makes it 3 high, and undo lowers it again; a move
// without records or with a missing one is refused.
TEST_F(SolidGrips, AFacesGripMovesTheFaceAndUndoPutsItBack)
{
    const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDb3dSolid);
    KoDbFullSubentPath top;
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->createBox(2, 2, 2), Tarn::eOk);
        for (const KoDbSubentId& face : subentsOf(*solid, KoDb::kSubentFace)) {
            KoDbExtents box;
            if (solid->getSubentPathGeomExtents(KoDbFullSubentPath(id, face), box) == Tarn::eOk &&
                std::abs(box.minPoint().z - 1) < 1e-9 && std::abs(box.maxPoint().z - 1) < 1e-9)
                top = KoDbFullSubentPath(id, face);
        }
    }
    ASSERT_EQ(top.subentId().type(), KoDb::kSubentFace);
    KoArray<KoDbFullSubentPath> paths;
    (void)paths.append(top);

    startCommand(drawing);
    {
        KoDbObjectPointer<KoDb3dSolid> solid(id, KoDb::kForWrite);
        ASSERT_EQ(solid->getGripPointsAtSubentPath(top, grips, 0.01, 5, view.viewDirection, 0), Tarn::eOk);
        ASSERT_EQ(grips.length(), 1);
        EXPECT_NEAR(grips[0]->gripPoint().z, 1.0, 1e-9);
        KoArray<void*> none;
        EXPECT_EQ(solid->moveGripPointsAtSubentPaths(paths, none, KoGeVector3d(0, 0, 1), 0), Tarn::eInvalidInput);
        KoArray<void*> missing;
        (void)missing.append(nullptr);
        EXPECT_EQ(solid->moveGripPointsAtSubentPaths(paths, missing, KoGeVector3d(0, 0, 1), 0), Tarn::eInvalidInput);
        EXPECT_NEAR(volumeOf(*solid), 8.0, 1e-9);
        KoArray<void*> moved;
        (void)moved.append(grips[0]->appData());
        ASSERT_EQ(solid->moveGripPointsAtSubentPaths(paths, moved, KoGeVector3d(0, 0, 1), 0), Tarn::eOk);
        solid->subentGripStatus(kGripsDone, top);
    }
    EXPECT_NEAR(volumeAt(id), 12.0, 1e-9);
    ASSERT_EQ(controller(drawing).undoCommand(1), Tarn::eOk);
    EXPECT_NEAR(volumeAt(id), 8.0, 1e-9);
}

// A viewport draw whose geometry draws elliptical arcs too, keeping them and the circular arcs through three points.
class EllipseSink : public ViewportSink
{
public:
    struct Arcs : kodb::LinesOnlyGeometry<KoGiViewportGeometry2>
    {
        struct Ellipse
        {
            KoGePoint3d center;
            double major;
            double minor;
        };
        std::vector<Ellipse> ellipses;
        std::vector<std::vector<KoGePoint3d>> arcs;
        void getModelToWorldTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::kIdentity; }
        void getWorldToModelTransform(KoGeMatrix3d& m) const override { m = KoGeMatrix3d::kIdentity; }
        bool pushModelTransform(const KoGeVector3d&) override { return false; }
        bool pushModelTransform(const KoGeMatrix3d&) override { return false; }
        bool popModelTransform() override { return false; }
        bool circle(const KoGePoint3d&, double, const KoGeVector3d&) const override { return false; }
        bool circle(const KoGePoint3d&, const KoGePoint3d&, const KoGePoint3d&) const override { return false; }
        bool circularArc(const KoGePoint3d&, double, const KoGeVector3d&, const KoGeVector3d&, double,
                         KoGiArcType) const override
        {
            return false;
        }
        bool circularArc(const KoGePoint3d& start, const KoGePoint3d& through, const KoGePoint3d& end,
                         KoGiArcType) const override
        {
            const_cast<Arcs*>(this)->arcs.push_back({start, through, end});
            return true;
        }
        bool polyline(std::uint32_t, const KoGePoint3d*, const KoGeVector3d*, std::int64_t) const override
        {
            return false;
        }
        bool polygon(std::uint32_t, const KoGePoint3d*) const override { return false; }
        bool polygonEye(std::uint32_t, const KoGePoint3d*) const override { return false; }
        bool polylineEye(std::uint32_t, const KoGePoint3d*) const override { return false; }
        bool polygonDc(std::uint32_t, const KoGePoint3d*) const override { return false; }
        bool polylineDc(std::uint32_t, const KoGePoint3d*) const override { return false; }
        bool pushPositionTransform(KoGiTransformBehavior, const KoGePoint2d&) override { return false; }
        bool pushScaleTransform(KoGiTransformBehavior, const KoGePoint2d&) override { return false; }
        bool pushOrientationTransform(KoGiTransformBehavior) override { return false; }
        bool popTransform() override { return false; }
        bool ellipticalArc(const KoGePoint3d& center, const KoGeVector3d&, double major, double minor, double, double,
                           double, KoGiArcType) const override
        {
            const_cast<Arcs*>(this)->ellipses.push_back({center, major, minor});
            return true;
        }
    };
    mutable Arcs arcs;
    KoGiViewportGeometry& geometry() const override { return arcs; }
};

// A face grip and a vertex grip are filled ellipses of one size; the vertex's outline is 0.7 the face's, and none
// is drawn when the drawing does not fill.
TEST_F(SolidGrips, FaceAndVertexGripsAreEllipses)
{
    ShPrimitiveAppData record;
    record.gripPoint = KoGePoint3d(1, 1, 0);
    record.firstDirection = KoGeVector3d(2, 0, 0);
    record.secondDirection = KoGeVector3d(0, 3, 0);
    KoDbGripData grip(record.gripPoint, &record);
    EllipseSink face;
    kodb::drawFaceGrip(&grip, &face, KoDbObjectId(), 0, record.gripPoint, 10);
    EllipseSink vertex;
    kodb::drawVertexGrip(&grip, &vertex, KoDbObjectId(), 0, record.gripPoint, 10);
    ASSERT_EQ(face.arcs.ellipses.size(), 1u);
    ASSERT_EQ(vertex.arcs.ellipses.size(), 1u);
    EXPECT_DOUBLE_EQ(face.arcs.ellipses[0].major, 2.5);
    EXPECT_DOUBLE_EQ(vertex.arcs.ellipses[0].major, 2.5);
    EXPECT_DOUBLE_EQ(vertex.arcs.ellipses[0].minor, 2.5);
    ASSERT_EQ(face.arcs.arcs.size(), 1u);
    ASSERT_EQ(vertex.arcs.arcs.size(), 1u);
    EXPECT_TRUE(face.arcs.arcs[0][0].isEqualTo(KoGePoint3d(3.5, 1, 0)));
    EXPECT_TRUE(vertex.arcs.arcs[0][0].isEqualTo(KoGePoint3d(1 + 2.5 * 0.7, 1, 0)));
    EXPECT_TRUE(vertex.arcs.arcs[0][1].isEqualTo(KoGePoint3d(1, 1 + 2.5 * 0.7, 0)));

    ASSERT_EQ(drawing.setFillmode(false), Tarn::eOk);
    EllipseSink unfilled;
    kodb::drawFaceGrip(&grip, &unfilled, KoDbObjectId(), 0, record.gripPoint, 10);
    EXPECT_EQ(unfilled.arcs.ellipses.size(), 1u);
    EXPECT_TRUE(unfilled.arcs.arcs.empty());
}

} // namespace

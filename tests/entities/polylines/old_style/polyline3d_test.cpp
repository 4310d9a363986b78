/*
 * Exercises 3D polylines through curve parameters, splitting, spline fitting, intersection,
 * exploding, transforms, drawing and file round trips, then the conversion of splines into
 * polylines. Small helpers build a polyline from a point list and collect its vertices, so that
 * most tests work on an object outside a drawing. The tests that need object ids, a sequence end
 * or a file put the polyline in a database, where it has to be closed again. Each test makes its
 * TestHost first, so the host is destroyed after the databases and entities declared below it.
 * Settings shared through the host or the process are put back before a test ends.
 */
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/entities/splines/spline_to_polyline.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "support/drawing_context.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// The result belongs to no database, so the unique_ptr owns it until a test releases it to a
// drawing or to a file helper. It starts as a simple polyline without fit vertices.
std::unique_ptr<KoDb3dPolyline> make(std::initializer_list<KoGePoint3d> points, bool closed = false)
{
    KoArray<KoGePoint3d> array;
    for (const KoGePoint3d& point : points)
        array.append(point);
    return std::make_unique<KoDb3dPolyline>(KoDb::k3dSimplePoly, array, closed);
}

// The pointers are borrowed from the polyline and must not outlive it or be kept across a call
// that changes its vertices. It asks the iterator for entities rather than ids, which suits
// polylines outside a database.
std::vector<KoDb3dPolylineVertex*> verticesOf(const KoDb3dPolyline& polyline)
{
    std::vector<KoDb3dPolylineVertex*> out;
    std::unique_ptr<KoDbObjectIterator> walk(polyline.vertexIterator());
    for (; !walk->done(); walk->step())
        out.push_back(KoDb3dPolylineVertex::cast(walk->entity()));
    return out;
}

// Counts over the whole vertex list, so control and fit vertices of the same polyline can be told
// apart.
int countOf(const KoDb3dPolyline& polyline, KoDb::Vertex3dType type)
{
    int count = 0;
    for (const KoDb3dPolylineVertex* v : verticesOf(polyline))
        count += v->vertexType() == type ? 1 : 0;
    return count;
}

TEST(Polyline3d, TheParameterRunsOverTheCurvePoints)
{
    kodb::test::TestHost host;
    auto open = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    double end = 0.0;
    // Each segment spans one unit of parameter: three open points give two segments and an end of
    // 2.
    ASSERT_EQ(open->getEndParam(end), Tarn::eOk);
    EXPECT_EQ(end, 2.0);
    KoGePoint3d point;
    // Parameter 1.5 is halfway along the second segment, from (1,0,0) to (1,1,0).
    ASSERT_EQ(open->getPointAtParam(1.5, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo({1, 0.5, 0}));
    double dist = 0.0;
    ASSERT_EQ(open->getDistAtParam(2.0, dist), Tarn::eOk);
    EXPECT_DOUBLE_EQ(dist, 2.0);
    double param = 0.0;
    // The two segments have length 1 each, so a distance of 2.5 lies past the total of 2 and is
    // refused, not clamped.
    EXPECT_EQ(open->getParamAtDist(2.5, param), Tarn::eInvalidInput);
    KoGeVector3d deriv;
    // At a vertex between two segments the derivative is that of the segment that follows:
    // parameter 1.0 gives the upward direction of the second segment, not the x direction of the
    // first.
    ASSERT_EQ(open->getFirstDeriv(1.0, deriv), Tarn::eOk);
    EXPECT_TRUE(deriv.isEqualTo({0, 1, 0}));
    ASSERT_EQ(open->getParamAtPoint({1, 0, 0}, param), Tarn::eOk);
    EXPECT_EQ(param, 1.0);

    auto closed = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
    // Closing adds the segment back to the start, so the same three points now end at 3, and that
    // parameter gives the first point again.
    ASSERT_EQ(closed->getEndParam(end), Tarn::eOk);
    EXPECT_EQ(end, 3.0);
    ASSERT_EQ(closed->getPointAtParam(3.0, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo({0, 0, 0}));
    ASSERT_EQ(closed->getFirstDeriv(0.0, deriv), Tarn::eOk);
    EXPECT_TRUE(deriv.isEqualTo({1, 0, 0}));

    // With no vertices there is no curve to evaluate, and even parameter 0 gives an error.
    KoDb3dPolyline empty;
    EXPECT_EQ(empty.getPointAtParam(0.0, point), Tarn::eNullExtents);
}

// A refused parameter deletes only the piece under construction: the pieces cut before it are the caller's.
TEST(Polyline3d, ASplitRefusedHalfwayKeepsThePiecesBeforeIt)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    // Both cases begin with the valid 0.5 and differ only in how the second parameter leaves the
    // range 0 to 2.
    const struct
    {
        const char* name;
        std::initializer_list<double> params;
    } cases[] = {{"negative", {0.5, -0.5}}, {"past the end", {0.5, 2.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KoGeDoubleArray params;
        for (const double t : c.params)
            params.append(t);
        KoDbVoidPtrArray curves;
        // The call fails and still fills the array. The cut at 0.5 halves the first segment of
        // length 4, so the one piece runs from (0,0,0) to (2,0,0).
        EXPECT_EQ(polyline->getSplitCurves(params, curves), Tarn::eInvalidInput);
        ASSERT_EQ(curves.length(), 1);
        auto* first = static_cast<KoDb3dPolyline*>(curves[0]);
        KoGePoint3d start;
        KoGePoint3d end;
        ASSERT_EQ(first->getStartPoint(start), Tarn::eOk);
        ASSERT_EQ(first->getEndPoint(end), Tarn::eOk);
        EXPECT_TRUE(start.isEqualTo({0, 0, 0}));
        EXPECT_TRUE(end.isEqualTo({2, 0, 0}));
        // The array holds untyped pointers, so each must be cast back to an entity for its
        // destructor to run.
        for (void* curve : curves)
            delete static_cast<KoDbEntity*>(curve);
    }
}

TEST(Polyline3d, SplineFitsKeepTheirFrameAndReuseTheirVertices)
{
    kodb::test::TestHost host;
    auto quadratic = make({{0, 0, 0}, {4, 0, 1}, {4, 4, 2}, {8, 4, 3}});
    // A quadratic curve over four frame points has two spans. At 8 segments each that makes 16
    // segments and 17 fit vertices, with the four original points kept as control vertices.
    ASSERT_EQ(quadratic->splineFit(KoDb::k3dQuadSplinePoly, 8), Tarn::eOk);
    EXPECT_EQ(countOf(*quadratic, KoDb::k3dFitVertex), 17);
    EXPECT_EQ(countOf(*quadratic, KoDb::k3dControlVertex), 4);
    const std::vector<KoDb3dPolylineVertex*> v = verticesOf(*quadratic);
    // The fit vertices begin right after the first control vertex, so code that walks the list
    // must look at the vertex type and not assume that the whole frame comes first.
    EXPECT_EQ(v[0]->vertexType(), KoDb::k3dControlVertex);
    EXPECT_EQ(v[1]->vertexType(), KoDb::k3dFitVertex);
    double end = 0.0;
    // The parameter counts only the segments of the fitted curve, 16 here; the control vertices in
    // the same list add nothing to it.
    ASSERT_EQ(quadratic->getEndParam(end), Tarn::eOk);
    EXPECT_EQ(end, 16.0);
    KoGePoint3d last;
    ASSERT_EQ(quadratic->getEndPoint(last), Tarn::eOk);
    EXPECT_TRUE(last.isEqualTo({8, 4, 3}));
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    // Grips match the four frame points, not the 17 fit vertices.
    ASSERT_EQ(quadratic->getGripPoints(grips, modes, ids), Tarn::eOk);
    EXPECT_EQ(grips.length(), 4);
    // Straightening drops the fit vertices and returns the frame to a simple polyline of four
    // vertices.
    ASSERT_EQ(quadratic->straighten(), Tarn::eOk);
    EXPECT_EQ(quadratic->polyType(), KoDb::k3dSimplePoly);
    EXPECT_EQ(verticesOf(*quadratic).size(), 4u);

    auto closed = make({{0, 0, 0}, {4, 0, 0}, {4, 4, 1}, {0, 4, 1}, {-2, 2, 0}}, true);
    // A closed cubic has one span for each of its five points, and a count of -8 still gives 8
    // segments a span: 5 * 8 = 40. No extra end vertex is added, because the curve closes on its
    // first one. A count of 0 is refused below.
    ASSERT_EQ(closed->splineFit(KoDb::k3dCubicSplinePoly, -8), Tarn::eOk);
    EXPECT_EQ(countOf(*closed, KoDb::k3dFitVertex), 40);
    EXPECT_EQ(closed->polyType(), KoDb::k3dCubicSplinePoly);
    EXPECT_EQ(closed->splineFit(KoDb::k3dCubicSplinePoly, 0), Tarn::eInvalidInput);

    auto two = make({{0, 0, 0}, {1, 1, 1}});
    // Two points are too few for a fit, and the refusal leaves the type as it was.
    EXPECT_EQ(two->splineFit(KoDb::k3dCubicSplinePoly, 8), Tarn::eNotApplicable);
    EXPECT_EQ(two->polyType(), KoDb::k3dSimplePoly);

    // Relabelling changes no vertex.
    auto relabel = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    ASSERT_EQ(relabel->setPolyType(KoDb::k3dCubicSplinePoly), Tarn::eOk);
    EXPECT_EQ(countOf(*relabel, KoDb::k3dSimpleVertex), 3);
    // The enumeration value is checked, so a number outside the accepted kinds is an error and is
    // not stored.
    EXPECT_EQ(relabel->setPolyType(static_cast<KoDb::Poly3dType>(3)), Tarn::eInvalidInput);
}

TEST(Polyline3d, ARefitInADrawingReusesItsErasedVertices)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto made = make({{0, 0, 0}, {4, 0, 1}, {4, 4, 2}, {8, 4, 3}});
    KoDbObjectId id;
    // The drawing takes the polyline over only when this succeeds, so the unique_ptr lets go on
    // the next line and not before. The polyline stays open for later calls and must be closed at
    // the end.
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, made.get()), Tarn::eOk);
    KoDb3dPolyline* polyline = made.release();
    ASSERT_EQ(space->close(), Tarn::eOk);
    // Ids, unlike the pointers of verticesOf, show whether a refit used the same database objects
    // or made new ones.
    auto idsOf = [&] {
        std::vector<KoDbObjectId> ids;
        std::unique_ptr<KoDbObjectIterator> walk(polyline->vertexIterator());
        for (; !walk->done(); walk->step())
            ids.push_back(walk->objectId());
        return ids;
    };
    ASSERT_EQ(polyline->splineFit(KoDb::k3dQuadSplinePoly, 4), Tarn::eOk);
    const std::vector<KoDbObjectId> first = idsOf();
    // The same fit again must give the same ids in the same order. Each list holds 4 control
    // vertices and 2 * 4 + 1 = 9 fit vertices.
    ASSERT_EQ(polyline->splineFit(KoDb::k3dQuadSplinePoly, 4), Tarn::eOk);
    EXPECT_EQ(idsOf(), first);
    ASSERT_EQ(polyline->splineFit(KoDb::k3dQuadSplinePoly, 2), Tarn::eOk);
    // With 2 segments a span the fit needs 2 * 2 + 1 = 5 vertices beside the 4 of the frame; the
    // surplus ones no longer show up in the walk.
    EXPECT_EQ(idsOf().size(), 4u + 5u);
    ASSERT_EQ(polyline->close(), Tarn::eOk);
}

// A world point in the extended data of the sequence end moves with the polyline.
TEST(Polyline3d, ATransformMovesTheSequenceEndsExtendedData)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    // The application name is registered in this drawing before the extended data below is headed
    // with it.
    ASSERT_TRUE(kodb::registerApplication(&drawing, u"PXAPP"));
    KoDbObject* space = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(space, drawing.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
    auto made = make({{0, 0, 0}, {4, 0, 1}});
    KoDbObjectId id;
    ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, made.get()), Tarn::eOk);
    KoDb3dPolyline* polyline = made.release();
    ASSERT_EQ(space->close(), Tarn::eOk);
    KoDbSequenceEnd* end = nullptr;
    ASSERT_EQ(polyline->openSequenceEnd(end, KoDb::kForWrite), Tarn::eOk);
    // The first record names the application and the second holds the point, whose y is 0 before
    // the move. The chain remains the caller's after setXData and is released here.
    resbuf* data = koutNewRb(1001);
    (void)koutNewString(u"PXAPP", data->resval.rstring);
    data->rbnext = koutNewRb(1011);
    data->rbnext->resval.rpoint[0] = 1.0;
    ASSERT_EQ(end->setXData(data), Tarn::eOk);
    (void)koutRelRb(data);
    // The sequence end is closed before the transform, so that it is not still held open for
    // writing while the polyline moves it.
    ASSERT_EQ(end->close(), Tarn::eOk);

    ASSERT_EQ(polyline->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 5, 0))), Tarn::eOk);
    ASSERT_EQ(polyline->openSequenceEnd(end, KoDb::kForRead), Tarn::eOk);
    // This chain is the caller's to release. Its first record is the application name, so the
    // point is in the next one, with y moved from 0 to 5.
    resbuf* moved = end->xData(u"PXAPP");
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->rbnext, nullptr);
    EXPECT_EQ(moved->rbnext->resval.rpoint[1], 5.0);
    (void)koutRelRb(moved);
    ASSERT_EQ(end->close(), Tarn::eOk);
    ASSERT_EQ(polyline->close(), Tarn::eOk);
}

TEST(Polyline3d, AreaNeedsAPlaneAndExplodingGivesLines)
{
    kodb::test::TestHost host;
    // The square stands upright in the plane x = 0, so its area of 100 can't come from the x and y
    // coordinates alone.
    auto square = make({{0, 0, 0}, {0, 10, 0}, {0, 10, 10}, {0, 0, 10}}, true);
    double area = 0.0;
    ASSERT_EQ(square->getArea(area), Tarn::eOk);
    EXPECT_DOUBLE_EQ(area, 100.0);
    EXPECT_TRUE(square->isPlanar());
    KoArray<KoDbEntity*> pieces;
    // A closed polyline also gives its closing segment, hence four pieces from four points. They
    // belong to the caller.
    ASSERT_EQ(square->explode(pieces), Tarn::eOk);
    EXPECT_EQ(pieces.length(), 4);
    for (KoDbEntity* piece : pieces)
        delete piece;
    // The first three points lie in z = 0 and the fourth leaves it, so there is no common plane
    // and no area.
    auto bent = make({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}});
    EXPECT_EQ(bent->getArea(area), Tarn::eInvalidInput);
    EXPECT_FALSE(bent->isPlanar());
    auto single = make({{1, 2, 3}});
    // The pointers in the array were deleted above, so they are dropped before it is used again.
    pieces.setLogicalLength(0);
    EXPECT_EQ(single->explode(pieces), Tarn::eInvalidInput);
    KoDbEntity* copy = nullptr;
    // Resetting one diagonal entry makes the scaling uneven: x by 1, y and z by 2. A transformed
    // copy is refused for such a matrix, while the transform in place works and takes the end
    // (1,1,1) to (1,2,2).
    KoGeMatrix3d squash = KoGeMatrix3d::scaling(2.0);
    squash(0, 0) = 1.0;
    EXPECT_EQ(bent->getTransformedCopy(squash, copy), Tarn::eNotImplementedYet);
    EXPECT_EQ(bent->transformBy(squash), Tarn::eOk);
    KoGePoint3d end;
    ASSERT_EQ(bent->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo({1, 2, 2}));
}

TEST(Polyline3d, AnExtendedEndFindsWhatLiesBeyondIt)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    // The line lies at y = 5 and the polyline stops at (2,2,0), so they meet only when the last
    // segment is extended upward, at (2,5,0).
    KoDbLine across(KoGePoint3d(0, 5, 0), KoGePoint3d(4, 5, 0));
    KoGePoint3dArray points;
    ASSERT_EQ(polyline->intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 0);
    ASSERT_EQ(polyline->intersectWith(&across, KoDb::kExtendThis, points), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_TRUE(points[0].isEqualTo({2, 5, 0}));
    // A point at a shared vertex is found once.
    KoDbLine through(KoGePoint3d(1, -1, 0), KoGePoint3d(3, 1, 0));
    // Clears the earlier hit so that the count belongs to this call. The line passes through
    // (2,0,0), which both segments share.
    points.setLogicalLength(0);
    ASSERT_EQ(polyline->intersectWith(&through, KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 1);
}

TEST(Polyline3d, SplinesFollowTheFrame)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 0}, {4, 0, 1}, {4, 4, 2}, {8, 4, 3}, {8, 8, 3}});
    KoDbSpline* spline = nullptr;
    ASSERT_EQ(polyline->getSpline(spline), Tarn::eOk);
    std::unique_ptr<KoDbSpline> owned(spline);
    // The five vertices become the control points of a cubic spline, one for one.
    EXPECT_EQ(spline->degree(), 3);
    EXPECT_EQ(spline->numControlPoints(), 5);

    KoDb2dPolyline flat;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 4.0}, {0.0, 4.0}})
        ASSERT_EQ(flat.appendVertex(new KoDb2dVertex(KoGePoint3d(x, y, 0))), Tarn::eOk);
    ASSERT_EQ(flat.makeClosed(), Tarn::eOk);
    KoDbSpline* closed = nullptr;
    ASSERT_EQ(flat.getSpline(closed), Tarn::eOk);
    std::unique_ptr<KoDbSpline> ownedClosed(closed);
    // A closed frame gives a periodic spline with three control points more than its vertices: 4 +
    // 3 = 7.
    EXPECT_EQ(closed->numControlPoints(), 7);
    EXPECT_TRUE(closed->isPeriodic());

    KoDb2dPolyline lone;
    ASSERT_EQ(lone.appendVertex(new KoDb2dVertex(KoGePoint3d(1, 1, 0))), Tarn::eOk);
    KoDbSpline* none = nullptr;
    // One vertex makes no curve; the call fails and leaves the output pointer null.
    EXPECT_EQ(lone.getSpline(none), Tarn::eInvalidInput);
    EXPECT_EQ(none, nullptr);
}

TEST(Polyline3d, TheExchangeRecordCarriesTheKindInItsFlags)
{
    kodb::test::TestHost host;
    auto polyline = make({{0, 0, 0}, {4, 0, 0}, {4, 4, 1}, {0, 4, 1}}, true);
    ASSERT_EQ(polyline->setPolyType(KoDb::k3dCubicSplinePoly), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(polyline->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    // Starting from -1 makes a missing record fail the comparison below instead of passing
    // unnoticed.
    int flags = -1;
    int curveType = -1;
    for (resbuf* rb = chain; rb; rb = rb->rbnext) {
        if (rb->restype == 70)
            flags = rb->resval.rint;
        if (rb->restype == 75)
            curveType = rb->resval.rint;
    }
    EXPECT_EQ(flags, 13);
    EXPECT_EQ(curveType, 6);
    // Reading starts at the second record of the same chain, so the chain can be released only
    // after the fields have been read.
    BagInFiler in(chain->rbnext, nullptr);
    in.haltAtClassBoundries(true);
    KoDb3dPolyline read;
    ASSERT_EQ(read.ztxInFields(&in), Tarn::eOk);
    EXPECT_TRUE(read.isClosed());
    EXPECT_EQ(read.polyType(), KoDb::k3dCubicSplinePoly);
    (void)koutRelRb(chain);
}

// A drawing's exchange file gives the polyline its vertices back, of their own class.
TEST(Polyline3d, AnExchangeFileGivesThePolylineWithItsVertices)
{
    kodb::test::TestHost host;
    // The whole folder is removed at the end, so the test of the short polyline further down uses
    // another name.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-polyline3d";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "vertices.ztx").u16string();
    auto made = make({{0, 0, 0}, {4, 0, 2}, {4, 4, 1}, {0, 4, -1}});
    ASSERT_EQ(made->splineFit(KoDb::k3dQuadSplinePoly, 4), Tarn::eOk);
    KoDbDatabase back(false, true);
    // The released polyline is handed over to the helper, and what comes back is a different
    // object, read into the second database and closed here before the folder is removed.
    KoDbObject* object = kodb::test::throughFile(made.release(), kodb::test::FileForm::kExchange, name, back);
    auto* polyline = KoDb3dPolyline::cast(object);
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->polyType(), KoDb::k3dQuadSplinePoly);
    double end = 0.0;
    ASSERT_EQ(polyline->getEndParam(end), Tarn::eOk);
    // Two quadratic spans of 4 segments give 8, which shows that the fit vertices came back and
    // are still told apart from the frame.
    EXPECT_EQ(end, 8.0);
    KoGePoint3d last;
    ASSERT_EQ(polyline->getEndPoint(last), Tarn::eOk);
    EXPECT_TRUE(last.isEqualTo({0, 4, -1}));
    ASSERT_EQ(object->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

// A spline-fit polyline shows its frame by the setting of the drawing its context names before any other.
TEST(Polyline3d, TheFrameShowsByTheSettingOfTheContextsDrawing)
{
    kodb::test::TestHost host;
    KoDbDatabase working;
    KoDbDatabase shown;
    // Only this drawing gets the setting, while the other is the working one, so the two drawings
    // below differ only in the context.
    ASSERT_EQ(shown.setSplframe(true), Tarn::eOk);
    host.setWorkingDatabase(&working);
    auto polyline = make({{0, 0, 0}, {4, 0, 2}, {4, 4, 1}, {0, 4, -1}});
    ASSERT_EQ(polyline->splineFit(KoDb::k3dQuadSplinePoly, 2), Tarn::eOk);
    const auto segments = [&](kodb::test::RecordingDraw& draw) {
        (void)polyline->worldDraw(&draw);
        int count = 0;
        // Counts the recorded lines that begin with the word "polyline"; rfind with position 0 is
        // a test for a prefix.
        for (const std::string& line : draw.lines())
            count += line.rfind("polyline", 0) == 0 ? 1 : 0;
        return count;
    };
    kodb::test::RecordingDraw plain;
    const int curve = segments(plain);
    EXPECT_EQ(curve, 2 * 2);
    kodb::test::DrawingDraw framed(&shown);
    // The four frame points add three segments to the curve's 2 * 2 = 4, which makes 7.
    EXPECT_EQ(segments(framed), curve + 3);
    // The working database is a local of this test, so the host drops its pointer before it goes.
    host.setWorkingDatabase(nullptr);
}

// A host that records the graphics changes of fitted vertices.
class FitRecordingGlobals : public KoDbGlobals
{
public:
    // Returns the field at each call, so a test can switch the behaviour between passes without
    // installing another object.
    std::int16_t GetRecordFitGraphics() const override { return recording; }
    std::int16_t recording = 0;
};

// A spline fit keeps the polyline's graphics mark and, where the host records graphics changes, gives it to the
// vertices it changes; a straightening keeps the mark only for such a host.
TEST(Polyline3d, FitsKeepTheGraphicsMarkOfThePolyline)
{
    kodb::test::TestHost host;
    FitRecordingGlobals document;
    host.setWorkingGlobals(&document);
    const auto marked = [](const KoDbObject& object) {
        return object.imp()->hasFlag(KoDbImpObject::kGraphicsModified);
    };
    for (const std::int16_t recording : {0, 1}) {
        document.recording = recording;
        for (const bool mark : {false, true}) {
            auto polyline = make({{0, 0, 0}, {4, 0, 2}, {4, 4, 1}, {0, 4, -1}});
            // The vertices get the opposite mark first, so a vertex that agrees with the polyline
            // afterwards can only have got its mark from the fit.
            for (KoDb3dPolylineVertex* v : verticesOf(*polyline))
                v->recordGraphicsModified(!mark);
            polyline->recordGraphicsModified(mark);
            ASSERT_EQ(polyline->splineFit(KoDb::k3dQuadSplinePoly, 4), Tarn::eOk);
            EXPECT_EQ(marked(*polyline), mark);
            for (const KoDb3dPolylineVertex* v : verticesOf(*polyline)) {
                // Without recording the marks of the vertices are left open; with it, control and
                // fit vertices alike must match the polyline.
                EXPECT_TRUE(recording == 0 || marked(*v) == mark);
            }
            // Clearing the mark gives both passes the same start: straightening then sets it when
            // recording is 0 and leaves it clear when recording is 1.
            polyline->recordGraphicsModified(false);
            ASSERT_EQ(polyline->straighten(), Tarn::eOk);
            EXPECT_EQ(marked(*polyline), recording == 0);
        }
    }
    host.setWorkingGlobals(nullptr);
}

// A drawing file whose polyline kept one vertex gives it a second at the same place, and the drawing is saved
// whole next time.
TEST(Polyline3d, AShortPolylineFromADrawingFileGainsAVertex)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-polyline3d-short";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "short.zsf").u16string();
    KoDbDatabase back(false, true);
    KoDbObject* object =
        kodb::test::throughFile(make({{1, 2, 3}}).release(), kodb::test::FileForm::kDrawing, name, back);
    auto* polyline = KoDb3dPolyline::cast(object);
    ASSERT_NE(polyline, nullptr);
    int count = 0;
    std::unique_ptr<KoDbObjectIterator> walk(polyline->vertexIterator());
    for (; !walk->done(); walk->step())
        ++count;
    // The file was written with one vertex, so the second comes from reading it. It sits at
    // (1,2,3) as well, which is why the end point below equals the start.
    EXPECT_EQ(count, 2);
    KoGePoint3d end;
    ASSERT_EQ(polyline->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo({1, 2, 3}));
    EXPECT_TRUE(KoDbImpDatabase::of(&back)->fullSaveRequired());
    ASSERT_EQ(object->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// Builds a cubic with four control points, so it needs 4 + 3 + 1 = 8 knots; four equal ones at
// each end make it start and end on its outer control points. Three points have z = 3, so only
// lastZ decides whether the curve is flat. The caller owns the result.
KoDbSpline* splineAt(double lastZ)
{
    KoGePoint3dArray control;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 3), KoGePoint3d(2, 3, 3), KoGePoint3d(4, -3, 3), KoGePoint3d(6, 0, lastZ)})
        control.append(p);
    KoGeDoubleArray knots;
    for (const double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0})
        knots.append(k);
    return new KoDbSpline(3, false, false, false, control, knots, KoGeDoubleArray());
}

TEST(SplineToPolyline, AFlatSplineGivesALightweightPolylineAtItsHeight)
{
    kodb::test::TestHost host;
    std::unique_ptr<KoDbSpline> flat(splineAt(3.0));
    ASSERT_FALSE(flat->isNull());
    KoDbCurve* made = nullptr;
    ASSERT_EQ(flat->toPolyline(made, 10), Tarn::eOk);
    std::unique_ptr<KoDbCurve> owned(made);
    const auto* light = KoDbPolyline::cast(made);
    ASSERT_NE(light, nullptr);
    // The height is kept once as the elevation, and the end point brings it back as z = 3.
    EXPECT_EQ(light->elevation(), 3.0);
    EXPECT_GT(light->numVerts(), 10u);
    KoGePoint3d end;
    ASSERT_EQ(light->getEndPoint(end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo({6, 0, 3}));

    // A last point 0.1 off the plane is enough to get a 3D polyline instead.
    std::unique_ptr<KoDbSpline> bent(splineAt(3.1));
    KoDbCurve* spatial = nullptr;
    ASSERT_EQ(bent->toPolyline(spatial, 10), Tarn::eOk);
    std::unique_ptr<KoDbCurve> ownedSpatial(spatial);
    EXPECT_NE(KoDb3dPolyline::cast(spatial), nullptr);

    KoDbCurve* refused = nullptr;
    EXPECT_EQ(flat->toPolyline(refused, 10, nullptr, 1), Tarn::eInvalidInput);
    int limit = 0;
    // The output pointer can be used again because the first polyline is held by its own
    // unique_ptr. The call above with 1 as its last argument is refused; 20 is accepted and fills
    // the limit.
    ASSERT_EQ(flat->toPolyline(made, 10, &limit, 20), Tarn::eOk);
    std::unique_ptr<KoDbCurve> limited(made);
    EXPECT_GE(limit, 0);
}

// The settings choose arcs between the samples and the old-style polyline; a spline through fit points passes
// through each of them.
TEST(SplineToPolyline, TheSettingsChooseArcsAndTheOldStyleAndFitPointsStayOnIt)
{
    kodb::test::TestHost host;
    std::unique_ptr<KoDbSpline> flat(splineAt(3.0));
    // The settings are shared by the process. This saves them on construction and restores them on
    // destruction, which also covers the early return of a failed ASSERT.
    struct Restore
    {
        std::int32_t type = kodbPlineType();
        std::int32_t mode = kodbPlineConvertMode();
        ~Restore()
        {
            kodbPlineType() = type;
            kodbPlineConvertMode() = mode;
        }
    } restore;

    kodbPlineConvertMode() = 1;
    KoDbCurve* made = nullptr;
    ASSERT_EQ(flat->toPolyline(made, 10), Tarn::eOk);
    std::unique_ptr<KoDbCurve> arcs(made);
    const auto* light = KoDbPolyline::cast(made);
    ASSERT_NE(light, nullptr);
    double largest = 0.0;
    // The last vertex of an open polyline starts no segment, so its bulge is left out. Writing i +
    // 1 on the left avoids an unsigned wrap if there are no vertices.
    for (unsigned int i = 0; i + 1 < light->numVerts(); ++i) {
        double bulge = 0.0;
        ASSERT_EQ(light->getBulgeAt(i, bulge), Tarn::eOk);
        largest = std::max(largest, std::fabs(bulge));
    }
    // Straight segments have a bulge of 0, so one clearly larger value shows that arcs were made.
    EXPECT_GT(largest, 1e-3);
    kodbPlineConvertMode() = 0;

    // With this setting at 0 the same flat spline becomes an old-style 2D polyline; it goes to 2
    // below because the last part expects a lightweight one.
    kodbPlineType() = 0;
    ASSERT_EQ(flat->toPolyline(made, 10), Tarn::eOk);
    std::unique_ptr<KoDbCurve> old(made);
    const auto* oldStyle = KoDb2dPolyline::cast(made);
    ASSERT_NE(oldStyle, nullptr);
    EXPECT_EQ(oldStyle->elevation(), 3.0);
    kodbPlineType() = 2;

    KoGePoint3dArray fit;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(2.3, 1.7, 0), KoGePoint3d(5, -1, 0), KoGePoint3d(8.1, 0.4, 0)})
        fit.append(p);
    KoDbSpline through(fit);
    ASSERT_EQ(through.toPolyline(made, 5), Tarn::eOk);
    std::unique_ptr<KoDbCurve> pinned(made);
    const auto* onFit = KoDbPolyline::cast(made);
    ASSERT_NE(onFit, nullptr);
    // Only the two inner fit points are searched for, as the curve's ends are vertices in any
    // case.
    for (int k = 1; k < 3; ++k) {
        bool found = false;
        for (unsigned int i = 0; i < onFit->numVerts(); ++i) {
            KoGePoint3d vertex;
            ASSERT_EQ(onFit->getPointAt(i, vertex), Tarn::eOk);
            // The tolerance is tight enough that a sample merely near the fit point does not
            // count; the point itself must be a vertex.
            found = found || vertex.isEqualTo(fit[k], KoGeTol(1e-12, 1e-12));
        }
        EXPECT_TRUE(found) << k;
    }
}

} // namespace

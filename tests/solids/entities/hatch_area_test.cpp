// The area of hatches through the regions of the solid modeler: islands, styles, every kind of edge.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/solids/entities/region.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "solid_support.h"
#include "support/drawing_helpers.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace kodb::test;
constexpr double kPi = std::numbers::pi;

class HatchArea : public SolidTest
{};

void appendSquare(KoDbHatch& hatch, std::int32_t type, double x0, double y0, double size)
{
    KoGePoint2dArray vertices;
    for (const KoGePoint2d& p : {KoGePoint2d(x0, y0), KoGePoint2d(x0 + size, y0), KoGePoint2d(x0 + size, y0 + size),
                                 KoGePoint2d(x0, y0 + size), KoGePoint2d(x0, y0)})
        vertices.append(p);
    ASSERT_EQ(hatch.appendLoop(type | KoDbHatch::kPolyline, vertices, KoGeDoubleArray()), Tarn::eOk);
}

void appendEdges(KoDbHatch& hatch, std::int32_t type, std::initializer_list<KoGeCurve2d*> curves)
{
    KoArray<KoGeCurve2d*> edges;
    KoArray<std::int32_t> kinds;
    for (KoGeCurve2d* curve : curves) {
        edges.append(curve);
        kinds.append(curve->type() == KoGe::kLineSeg2d   ? KoDbHatch::kLine
                     : curve->type() == KoGe::kCircArc2d ? KoDbHatch::kCirArc
                                                         : KoDbHatch::kEllArc);
    }
    ASSERT_EQ(hatch.appendLoop(type, edges, kinds), Tarn::eOk);
}

TEST_F(HatchArea, IslandsFollowTheStyle)
{
    KoDbHatch hatch;
    appendSquare(hatch, KoDbHatch::kExternal, 0, 0, 10);
    appendEdges(hatch, KoDbHatch::kOutermost, {new KoGeCircArc2d(KoGePoint2d(5, 5), 3)});
    appendEdges(hatch, KoDbHatch::kDefault, {new KoGeCircArc2d(KoGePoint2d(5, 5), 1)});
    const struct
    {
        KoDbHatch::HatchStyle style;
        double area;
    } cases[] = {{KoDbHatch::kNormal, 100 - 8 * kPi}, {KoDbHatch::kOuter, 100 - 9 * kPi}, {KoDbHatch::kIgnore, 100}};
    for (const auto& c : cases) {
        ASSERT_EQ(hatch.setHatchStyle(c.style), Tarn::eOk);
        double area = -1.0;
        ASSERT_EQ(hatch.getArea(area), Tarn::eOk) << c.style;
        EXPECT_NEAR(area, c.area, 1e-6) << c.style;
    }
}

TEST_F(HatchArea, ClockwiseEllipticalEdgesKeepTheirSide)
{
    // Half an ellipse below the x axis, run clockwise from (-2, 0) to (2, 0) with the minor axis on the right, and
    // closed by the segment back.
    KoDbHatch hatch;
    appendEdges(hatch, KoDbHatch::kExternal,
                {new KoGeEllipArc2d(KoGePoint2d(0, 0), KoGeVector2d(-1, 0), KoGeVector2d(0, 1), 2, 1, 0, kPi),
                 new KoGeLineSeg2d(KoGePoint2d(2, 0), KoGePoint2d(-2, 0))});
    double area = -1.0;
    ASSERT_EQ(hatch.getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, kPi, 1e-6);
    // An elliptical edge's angles are parameters; the ellipse entity takes polar angles: a sector of an eighth of
    // the parameter range, closed through the centre, is an eighth of the ellipse.
    KoDbHatch sector;
    const KoGePoint2d end(2 * std::cos(kPi / 4), std::sin(kPi / 4));
    appendEdges(sector, KoDbHatch::kExternal,
                {new KoGeEllipArc2d(KoGePoint2d(0, 0), KoGeVector2d(1, 0), KoGeVector2d(0, 1), 2, 1, 0, kPi / 4),
                 new KoGeLineSeg2d(end, KoGePoint2d(0, 0)), new KoGeLineSeg2d(KoGePoint2d(0, 0), KoGePoint2d(2, 0))});
    ASSERT_EQ(sector.getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, kPi / 4, 1e-6);
    // No external loop, no area.
    KoDbHatch plain;
    appendSquare(plain, KoDbHatch::kDefault, 0, 0, 1);
    EXPECT_EQ(plain.getArea(area), Tarn::eInvalidInput);
    EXPECT_EQ(area, 0.0);
}

// A region with a hole bounds a hatch by two loops: its outer boundary external, the hole plain, each running end to
// end; the hatch they make has the region's area.
TEST_F(HatchArea, ARegionWithAHoleGivesItsOuterLoopAndItsHole)
{
    auto* square = new KoDbPolyline;
    for (const KoGePoint2d& p : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 4), KoGePoint2d(0, 4)})
        (void)square->addVertexAt(square->numVerts(), p);
    square->setClosed(true);
    auto* circle = new KoDbCircle(KoGePoint3d(2, 2, 0), KoGeVector3d::kZAxis, 1);
    KoArray<void*> curves;
    curves.append(square);
    curves.append(circle);
    KoArray<void*> made;
    ASSERT_EQ(KoDbRegion::createFromCurves(curves, made), Tarn::eOk);
    delete square;
    delete circle;
    ASSERT_EQ(made.length(), 2);
    std::unique_ptr<KoDbRegion> outer(static_cast<KoDbRegion*>(made[0]));
    std::unique_ptr<KoDbRegion> hole(static_cast<KoDbRegion*>(made[1]));
    ASSERT_EQ(outer->booleanOper(KoDb::kBoolSubtract, hole.get()), Tarn::eOk);

    KoDbHatch hatch;
    kodb::EntityEdges edges;
    ASSERT_EQ(kodb::makeEdgesFromDbEntity(*hatch.hatchImp(), *outer, edges), Tarn::eOk);
    ASSERT_EQ(edges.loopTypes, (std::vector<std::int32_t>{KoDbHatch::kExternal, KoDbHatch::kDefault}));
    ASSERT_EQ(edges.loopCounts.size(), 2u);
    int at = 0;
    for (std::size_t i = 0; i < edges.loopCounts.size(); ++i) {
        const int count = edges.loopCounts[i];
        KoArray<KoGeCurve2d*> loop;
        KoArray<std::int32_t> kinds;
        for (int k = 0; k < count; ++k, ++at) {
            KoGePoint2d end, next;
            ASSERT_TRUE(edges.edges.edges[at]->hasEndPoint(end));
            ASSERT_TRUE(edges.edges.edges[k + 1 < count ? at + 1 : at + 1 - count]->hasStartPoint(next));
            EXPECT_TRUE(end.isEqualTo(next)) << at;
            loop.append(edges.edges.edges[at]->copy());
            kinds.append(edges.edges.kinds[at]);
        }
        ASSERT_EQ(hatch.appendLoop(edges.loopTypes[i], loop, kinds), Tarn::eOk);
    }
    double area = 0.0;
    ASSERT_EQ(hatch.getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 16 - kPi, 1e-6);
}

// Traced loops hold pieces of an ellipse, cut from it where a chord meets it; the island's run backwards. Each
// piece keeps its own ends and side, and the seam of the ellipse is no corner of a loop.
TEST_F(HatchArea, TracedPiecesOfAnEllipseKeepTheirSide)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> ids;
    const KoGePoint3d corners[] = {KoGePoint3d(-5, -5, 0), KoGePoint3d(5, -5, 0), KoGePoint3d(5, 5, 0),
                                   KoGePoint3d(-5, 5, 0)};
    for (int i = 0; i < 4; ++i)
        ids.append(appendToBlock(space, new KoDbLine(corners[i], corners[(i + 1) % 4])));
    ids.append(
        appendToBlock(space, new KoDbEllipse(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5)));
    ids.append(appendToBlock(space, new KoDbLine(KoGePoint3d(0, -3, 0), KoGePoint3d(0, 3, 0))));
    const struct
    {
        KoGePoint3d seed;
        bool islands;
        double area;
    } cases[] = {{KoGePoint3d(1, 0, 0), false, 4 * kPi},
                 {KoGePoint3d(-1, 0, 0), false, 4 * kPi},
                 {KoGePoint3d(4.5, 4.5, 0), true, 100 - 8 * kPi}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed.x);
        KoDbHatch hatch;
        ASSERT_EQ(hatch.traceBoundary(c.seed, ids, c.islands), Tarn::eOk);
        ASSERT_EQ(hatch.numLoops(), c.islands ? 2 : 1);
        double area = -1.0;
        EXPECT_EQ(hatch.getArea(area), Tarn::eOk);
        EXPECT_NEAR(area, c.area, 1e-6);
    }
}

// A traced piece of a spline bounds by that piece only: half an arch cut at its top.
TEST_F(HatchArea, ATracedPieceOfASplineBoundsByItsOwnStretch)
{
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    KoGePoint3dArray control;
    for (const KoGePoint3d& p : {KoGePoint3d(0, 0, 0), KoGePoint3d(5, 10, 0), KoGePoint3d(10, 0, 0)})
        control.append(p);
    KoGeDoubleArray knots;
    for (const double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0})
        knots.append(k);
    KoArray<KoDbObjectId> ids;
    ids.append(
        appendToBlock(space, new KoDbSpline(2, false, false, false, control, knots, KoGeDoubleArray(), 0.0, 0.0)));
    ids.append(appendToBlock(space, new KoDbLine(KoGePoint3d(-1, 0, 0), KoGePoint3d(11, 0, 0))));
    ids.append(appendToBlock(space, new KoDbLine(KoGePoint3d(5, -1, 0), KoGePoint3d(5, 6, 0))));
    for (const double x : {2.0, 8.0}) {
        SCOPED_TRACE(x);
        KoDbHatch hatch;
        ASSERT_EQ(hatch.traceBoundary(KoGePoint3d(x, 1, 0), ids, false), Tarn::eOk);
        double area = -1.0;
        EXPECT_EQ(hatch.getArea(area), Tarn::eOk);
        EXPECT_NEAR(area, 50.0 / 3.0, 1e-6);
    }
}

// A side that folds back across its neighbour just beside their corner makes no region at first; the area takes it
// on a second try, where points that close count as the corner. The globals' switch is off again afterwards.
TEST_F(HatchArea, ALoopFoldingBackBesideACornerGetsItsAreaOnASecondTry)
{
    const auto foldedTriangle = [](const KoGePoint2d& dip) {
        KoGePoint2dArray control;
        for (const KoGePoint2d& p : {KoGePoint2d(10, 0), dip, KoGePoint2d(5, 5)})
            control.append(p);
        KoGeKnotVector knots;
        for (const double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0})
            knots.append(k);
        KoArray<KoGeCurve2d*> edges;
        KoArray<std::int32_t> kinds;
        edges.append(new KoGeLineSeg2d(KoGePoint2d(5, 5), KoGePoint2d(0, 0)));
        kinds.append(KoDbHatch::kLine);
        edges.append(new KoGeLineSeg2d(KoGePoint2d(0, 0), KoGePoint2d(10, 0)));
        kinds.append(KoDbHatch::kLine);
        // The spline dips below the bottom side as it leaves the corner and crosses it again a little way in.
        edges.append(new KoGeNurbCurve2d(2, knots, control, false));
        kinds.append(KoDbHatch::kSpline);
        auto hatch = std::make_unique<KoDbHatch>();
        EXPECT_EQ(hatch->appendLoop(KoDbHatch::kExternal, edges, kinds), Tarn::eOk);
        return hatch;
    };
    double area = -1.0;
    ASSERT_EQ(foldedTriangle(KoGePoint2d(9.99, -0.01))->getArea(area), Tarn::eOk);
    EXPECT_NEAR(area, 25.0, 0.05);
    EXPECT_FALSE(getGlobalsOf(nullptr)->relaxedLoopTolerance());
    // A crossing further from the corner than the relaxed test allows still makes no region.
    EXPECT_EQ(foldedTriangle(KoGePoint2d(9.9, -0.1))->getArea(area), Tarn::eInvalidInput);
    EXPECT_FALSE(getGlobalsOf(nullptr)->relaxedLoopTolerance());
}

} // namespace

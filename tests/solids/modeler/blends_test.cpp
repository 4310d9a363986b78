#include "solids/modeler/modeler_support.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

using kodb::test::Counts;
using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

constexpr double pi = std::numbers::pi;

// The edge of a box centred on the origin that runs along z at x = +a/2, y = +b/2.
EDGE* verticalEdge(BODY* box, double a, double b)
{
    Darray edges;
    EXPECT_EQ(kodb::getAllEdges(box, edges, 0), Tarn::eOk);
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        auto* edge = static_cast<EDGE*>(edges[i]);
        KoGePoint3d start;
        KoGePoint3d end;
        kodb::modelerGetCurveEndPoints(reinterpret_cast<ENTITY*>(edge), start, end);
        if (std::abs(start.x - a / 2) < 1e-9 && std::abs(start.y - b / 2) < 1e-9 && std::abs(end.x - start.x) < 1e-9 &&
            std::abs(end.y - start.y) < 1e-9)
            return edge;
    }
    return nullptr;
}

TEST_F(SolidModelerTest, AFilletAndAChamferTakeTheirVolumes)
{
    const double a = 4.0, b = 3.0, h = 2.0, r = 0.5;
    {
        // A round of radius r along an edge of length h takes (1 - pi/4) r^2 h.
        OwnedBody box;
        ASSERT_EQ(kodb::modelerMakeBox(a, b, h, box.out()), Tarn::eOk);
        Darray edges;
        (void)edges.add(verticalEdge(box.get(), a, b));
        ASSERT_NE(edges[0], nullptr);
        EXPECT_EQ(kodb::modelerValidEdgesForBlend(edges), 1);
        ASSERT_EQ(kodb::modelerSetEntityRounds(edges, r, 0.0, 0.0), Tarn::eOk);
        Darray changed;
        ASSERT_EQ(kodb::modelerPerformBlend(edges, changed), Tarn::eOk);
        ASSERT_EQ(changed.length(), 1);
        EXPECT_EQ(changed[0], box.get());
        EXPECT_NEAR(kodb::test::massProps(box.get()).volume, a * b * h - (1.0 - pi / 4.0) * r * r * h, 1e-7);
        EXPECT_EQ(kodb::test::counts(box.get()), (Counts{7, 15, 10}));
    }
    {
        // A chamfer of distances d1 and d2 takes the triangle d1 d2 / 2 along the edge.
        OwnedBody box;
        ASSERT_EQ(kodb::modelerMakeBox(a, b, h, box.out()), Tarn::eOk);
        EDGE* edge = verticalEdge(box.get(), a, b);
        Darray faces;
        ASSERT_EQ(kodb::getAllEdgeFaces(edge, faces, 0), Tarn::eOk);
        ASSERT_EQ(faces.length(), 2);
        Darray edges;
        (void)edges.add(edge);
        ASSERT_EQ(kodb::modelerSetEdgeChamfer(edges, static_cast<FACE*>(faces[0]), 0.5, 1.0), Tarn::eOk);
        Darray changed;
        ASSERT_EQ(kodb::modelerPerformBlend(edges, changed), Tarn::eOk);
        EXPECT_NEAR(kodb::test::massProps(box.get()).volume, a * b * h - 0.5 * 1.0 / 2.0 * h, 1e-9);
        EXPECT_EQ(kodb::test::counts(box.get()), (Counts{7, 15, 10}));
    }
}

TEST_F(SolidModelerTest, BlendsNeedMarkedEdgesWithTwoFaces)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, box.out()), Tarn::eOk);
    Darray edges;
    (void)edges.add(verticalEdge(box.get(), 1, 1));
    Darray changed;
    EXPECT_EQ(kodb::modelerPerformBlend(edges, changed), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(kodb::modelerSetEntityRounds(edges, 0.0, 0.0, 0.0), Tarn::eGeneralModelingFailure);
    // A round too large for the box fails and leaves it as it was.
    ASSERT_EQ(kodb::modelerSetEntityRounds(edges, 5.0, 0.0, 0.0), Tarn::eOk);
    EXPECT_NE(kodb::modelerPerformBlend(edges, changed), Tarn::eOk);
    EXPECT_NEAR(kodb::test::massProps(box.get()).volume, 1.0, 1e-12);

    // The kernel cannot set a round back from its vertices: a setback at either end is refused and marks nothing,
    // so a blend asked for next has no round to make.
    (void)kodb::modelerDeleteImplicitBlends(edges);
    for (const auto& [start, end] : {std::pair{0.1, 0.0}, std::pair{0.0, 0.1}, std::pair{-0.1, 0.0}})
        EXPECT_EQ(kodb::modelerSetEntityRounds(edges, 0.2, start, end), Tarn::eGeneralModelingFailure) << start << end;
    EXPECT_EQ(kodb::modelerPerformBlend(edges, changed), Tarn::eGeneralModelingFailure);
    EXPECT_NEAR(kodb::test::massProps(box.get()).volume, 1.0, 1e-12);

    OwnedBody ball;
    ASSERT_EQ(kodb::modelerMakeSphere(1, ball.out()), Tarn::eOk);
    Darray seams;
    ASSERT_EQ(kodb::getAllEdges(ball.get(), seams, 0), Tarn::eOk);
    EXPECT_EQ(kodb::modelerValidEdgesForBlend(seams), 0);
}

} // namespace

// Solid and gradient fills as shells of the fill tessellator's triangles.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/colors/color.h>

#include "entities/hatches/hatch_fill_shell.h"
#include "entities/hatches/hatch_imp.h"
#include "support/recording_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

std::array<int, 3> rgb(const KoCmColor& c)
{
    return {c.red(), c.green(), c.blue()};
}

double area(const KoGePoint3d& p, const KoGePoint3d& q, const KoGePoint3d& r)
{
    return std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2.0;
}

} // namespace

TEST(HatchFillShell, ColourAtAValueRunsBetweenTheFirstTwoStopsOrBlueAndWhite)
{
    KoDbHatch hatch;
    KoCmColor c;
    ASSERT_EQ(hatch.evaluateGradientColorAt(0.0f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{0, 0, 255}));
    ASSERT_EQ(hatch.evaluateGradientColorAt(1.0f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{255, 255, 255}));
    ASSERT_EQ(hatch.evaluateGradientColorAt(0.5f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{127, 127, 255}));
    KoCmColor stops[2];
    (void)stops[0].setRGB(10, 200, 0);
    (void)stops[1].setRGB(20, 100, 255);
    const float values[2] = {0.0f, 1.0f};
    ASSERT_EQ(hatch.setGradientColors(2, stops, values), Tarn::eOk);
    ASSERT_EQ(hatch.evaluateGradientColorAt(0.25f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{12, 175, 63}));
    // Values beyond the ends keep the end colours.
    ASSERT_EQ(hatch.evaluateGradientColorAt(3.0f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{20, 100, 255}));
    ASSERT_EQ(hatch.evaluateGradientColorAt(-2.0f, c), Tarn::eOk);
    EXPECT_EQ(rgb(c), (std::array<int, 3>{10, 200, 0}));
}

TEST(HatchFillShell, SolidTrianglesKeepTheirEdgesAndFlatOnesAreDropped)
{
    KoDbHatch hatch;
    kodb::test::RecordingDraw draw;
    KoGradientTesselateCallbackData shell(*hatch.hatchImp(), draw.geometry(), draw.subEntityTraits());
    shell.addTriangle(0, 0, 4, 0, 0, 3, 1, 0, 1);
    shell.addTriangle(0, 1, 0, 1, 5, 1, 1, 1, 1);
    shell.addTriangle(0, 0, 1, 1e-7, 2, 0, 1, 1, 1);
    ASSERT_EQ(shell.faces().size(), 4u);
    EXPECT_EQ(shell.faces()[0], 3);
    EXPECT_EQ(shell.vertices().size(), 3u);
    shell.flush();
    EXPECT_TRUE(shell.vertices().empty());
    EXPECT_TRUE(std::any_of(draw.lines().begin(), draw.lines().end(),
                            [](const std::string& l) { return l.rfind("shell", 0) == 0; }));
}

// The colour at the centre of every piece lies within the sample limit of what its corners give, and the pieces
// still cover the triangle.
TEST(HatchFillShell, GradientTrianglesAreCutUntilTheirColoursFollowTheGradient)
{
    KoDbHatch hatch;
    ASSERT_EQ(hatch.setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"CYLINDER"), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    KoGradientTesselateCallbackData shell(*hatch.hatchImp(), draw.geometry(), draw.subEntityTraits());
    shell.setBox(KoGePoint2d(0, 0), KoGePoint2d(10, 10));
    shell.addTriangle(0, 0, 10, 0, 0, 10, 1, 1, 1);
    const auto& faces = shell.faces();
    const auto& vertices = shell.vertices();
    ASSERT_GT(faces.size(), 4u);
    ASSERT_EQ(shell.colors().size(), vertices.size());
    const kodb::GradientFunctionRef f = hatch.hatchImp()->gradientFunction();
    double covered = 0.0;
    for (std::size_t i = 0; i < faces.size(); i += 4) {
        ASSERT_EQ(faces[i], 3);
        const KoGePoint3d& p = vertices[faces[i + 1]];
        const KoGePoint3d& q = vertices[faces[i + 2]];
        const KoGePoint3d& r = vertices[faces[i + 3]];
        covered += area(p, q, r);
        const auto t = [&f](const KoGePoint3d& x) { return f(x.x / 10.0, x.y / 10.0); };
        EXPECT_LE(
            std::fabs((t(p) + t(q) + t(r)) / 3.0 - t(KoGePoint3d((p.x + q.x + r.x) / 3, (p.y + q.y + r.y) / 3, 0))),
            0.03 + 1e-6);
    }
    EXPECT_NEAR(covered, 50.0, 1e-9);
    // A linear gradient is followed exactly by any triangle: it stays whole.
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"LINEAR"), Tarn::eOk);
    KoGradientTesselateCallbackData linear(*hatch.hatchImp(), draw.geometry(), draw.subEntityTraits());
    linear.setBox(KoGePoint2d(0, 0), KoGePoint2d(10, 10));
    linear.addTriangle(0, 0, 10, 0, 0, 10, 1, 1, 1);
    EXPECT_EQ(linear.faces().size(), 4u);
}

// A long thin triangle of a curved gradient is cut across its longest edge first.
TEST(HatchFillShell, ThinTrianglesAreSplitAtTheirLongestEdge)
{
    KoDbHatch hatch;
    ASSERT_EQ(hatch.setHatchObjectType(KoDbHatch::kGradientObject), Tarn::eOk);
    ASSERT_EQ(hatch.setGradient(KoDbHatch::kPreDefinedGradient, u"CYLINDER"), Tarn::eOk);
    kodb::test::RecordingDraw draw;
    KoGradientTesselateCallbackData shell(*hatch.hatchImp(), draw.geometry(), draw.subEntityTraits());
    shell.setBox(KoGePoint2d(0, 0), KoGePoint2d(100, 1));
    shell.addTriangle(0, 0, 100, 0, 0, 1, 1, 1, 1);
    // The first vertex made after the three corners is the middle of the longest edge, (100, 0) to (0, 1).
    ASSERT_GT(shell.vertices().size(), 3u);
    EXPECT_NEAR(shell.vertices()[3].x, 50.0, 1e-12);
    EXPECT_NEAR(shell.vertices()[3].y, 0.5, 1e-12);
}

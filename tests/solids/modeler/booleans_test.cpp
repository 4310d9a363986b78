#include "solids/modeler/modeler_support.h"

#include <kodb/geometry/linear/matrix3d.h>

#include <cmath>
#include <numbers>

namespace {

using kodb::test::Counts;
using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

constexpr double pi = std::numbers::pi;

void moveBy(BODY* body, double x, double y, double z)
{
    KoGeMatrix3d shift;
    shift(0, 3) = x;
    shift(1, 3) = y;
    shift(2, 3) = z;
    ASSERT_EQ(kodb::modelerTransformBody(body, shift), Tarn::eOk);
}

struct Case
{
    const char* name;
    KoDb::BoolOperType operation;
    double volume;
    Counts counts;
};

TEST_F(SolidModelerTest, BooleansOfBoxesCylindersAndSpheresGiveKnownVolumes)
{
    // A 10 cube and a cylinder of radius 2 through it along z; a second cube moved by 5 along x; a sphere of
    // radius 3 at a corner of the first cube, an eighth of it inside.
    struct Made
    {
        OwnedBody blank;
        OwnedBody tool;
    };
    const auto cube = [](OwnedBody& body) { ASSERT_EQ(kodb::modelerMakeBox(10, 10, 10, body.out()), Tarn::eOk); };
    const double cylinder = pi * 4.0 * 10.0;
    const double eighth = 4.0 / 3.0 * pi * 27.0 / 8.0;

    {
        Made m;
        cube(m.blank);
        ASSERT_EQ(kodb::modelerMakeFrustum(10, 2, 2, 2, m.tool.out()), Tarn::eOk);
        BODY* tool = m.tool.get();
        BODY* blank = m.blank.get();
        ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolSubtract, tool, blank), Tarn::eOk);
        EXPECT_EQ(tool, nullptr);
        EXPECT_EQ(blank, m.blank.get());
        (void)m.tool.release();
        EXPECT_NEAR(kodb::test::massProps(m.blank.get()).volume, 1000.0 - cylinder, 1e-6);
        EXPECT_EQ(kodb::test::counts(m.blank.get()), (Counts{7, 15, 10}));
    }
    const Case cases[] = {
        {"unite", KoDb::kBoolUnite, 1500.0, {6, 12, 8}},
        {"intersect", KoDb::kBoolIntersect, 500.0, {6, 12, 8}},
        {"subtract", KoDb::kBoolSubtract, 500.0, {6, 12, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Made m;
        cube(m.blank);
        cube(m.tool);
        moveBy(m.tool.get(), 5, 0, 0);
        BODY* blank = m.blank.get();
        BODY* tool = m.tool.release();
        ASSERT_EQ(kodb::modelerBoolOperBodies(c.operation, tool, blank), Tarn::eOk);
        EXPECT_EQ(tool, nullptr);
        EXPECT_NEAR(kodb::test::massProps(blank).volume, c.volume, 1e-6);
        EXPECT_EQ(kodb::test::counts(blank), c.counts);
    }
    {
        Made m;
        cube(m.blank);
        ASSERT_EQ(kodb::modelerMakeSphere(3, m.tool.out()), Tarn::eOk);
        moveBy(m.tool.get(), 5, 5, 5);
        BODY* blank = m.blank.get();
        BODY* tool = m.tool.release();
        ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolIntersect, tool, blank), Tarn::eOk);
        EXPECT_NEAR(kodb::test::massProps(blank).volume, eighth, 1e-6);
    }
}

// A sphere that touches each face of a box from inside: their intersection is the sphere, their union the box,
// and the box less the sphere keeps the difference; none of them turns inside out where the faces only touch.
TEST_F(SolidModelerTest, ASphereTangentToTheFacesOfABoxCombinesWithItSoundly)
{
    const double sphere = 4.0 / 3.0 * pi;
    const struct
    {
        const char* name;
        KoDb::BoolOperType operation;
        double volume;
    } cases[] = {
        {"intersect", KoDb::kBoolIntersect, sphere},
        {"unite", KoDb::kBoolUnite, 8.0},
        {"subtract", KoDb::kBoolSubtract, 8.0 - sphere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedBody box;
        OwnedBody ball;
        ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box.out()), Tarn::eOk);
        ASSERT_EQ(kodb::modelerMakeSphere(1, ball.out()), Tarn::eOk);
        BODY* blank = box.get();
        BODY* tool = ball.release();
        ASSERT_EQ(kodb::modelerBoolOperBodies(c.operation, tool, blank), Tarn::eOk);
        ASSERT_NE(blank, nullptr);
        EXPECT_NEAR(kodb::test::massProps(blank).volume, c.volume, 1e-4);
    }
}

// Taking all of a body away leaves nothing: the blank goes with the tool and both pointers are cleared. A body
// cannot be its own tool.
TEST_F(SolidModelerTest, ABooleanThatLeavesNothingClearsBothBodies)
{
    OwnedBody blank;
    OwnedBody tool;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, blank.out()), Tarn::eOk);
    BODY* same = blank.get();
    BODY* self = blank.get();
    EXPECT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolUnite, same, self), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(self, blank.get());
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, tool.out()), Tarn::eOk);
    BODY* taken = tool.release();
    BODY* whole = blank.release();
    ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolSubtract, taken, whole), Tarn::eOk);
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(whole, nullptr);
}

// Two boxes side by side unite into one box of six faces; with the "merge" option off the faces of each stay apart.
TEST_F(SolidModelerTest, TheMergeOptionDecidesWhetherFacesInOneSurfaceBecomeOne)
{
    std::int32_t merge = -1;
    ASSERT_EQ(kodb::modelerGetOption("merge", merge), Tarn::eOk);
    EXPECT_EQ(merge, 1);
    EXPECT_EQ(kodb::modelerSetOption("resabs", 0), Tarn::eInvalidInput);
    EXPECT_EQ(kodb::modelerGetOption(nullptr, merge), Tarn::eInvalidInput);
    for (const std::int32_t on : {1, 0}) {
        SCOPED_TRACE(on);
        ASSERT_EQ(kodb::modelerSetOption("merge", on), Tarn::eOk);
        ASSERT_EQ(kodb::modelerGetOption("merge", merge), Tarn::eOk);
        EXPECT_EQ(merge, on);
        OwnedBody left;
        OwnedBody right;
        ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, left.out()), Tarn::eOk);
        ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, right.out()), Tarn::eOk);
        moveBy(right.get(), 2, 0, 0);
        BODY* blank = left.get();
        BODY* tool = right.release();
        ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolUnite, tool, blank), Tarn::eOk);
        EXPECT_NEAR(kodb::test::massProps(left.get()).volume, 16.0, 1e-9);
        EXPECT_EQ(kodb::test::counts(left.get()).faces, on ? 6 : 10);
    }
    ASSERT_EQ(kodb::modelerSetOption("merge", 1), Tarn::eOk);
}

} // namespace

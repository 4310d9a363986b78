#include "solids/modeler/body_placement.h"
#include "solids/modeler/modeler_support.h"

#include <cmath>

namespace {

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

void expectPoint(const KoGePoint3d& actual, const KoGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST(BodyPlacement, FramesAboutADirection)
{
    KoGeVector3d first;
    KoGeVector3d second;
    KoGeVector3d direction(0, 0, 5);
    ASSERT_TRUE(perpendicularFrame(first, second, direction));
    EXPECT_EQ(direction, KoGeVector3d(0, 0, 1));
    EXPECT_EQ(second, KoGeVector3d(0, 1, 0));
    EXPECT_EQ(first, KoGeVector3d(1, 0, 0));
    KoGeVector3d unit(7, 7, 7);
    EXPECT_FALSE(normalizeVector(unit, KoGeVector3d(1e-21, 0, 0)));
    EXPECT_EQ(unit, KoGeVector3d(7, 7, 7));
}

// The point kept is the one nearest the centre of the box wherever the box lies: moved with the box, the answer
// moves with it.
TEST(BodyPlacement, WhereALineLeavesABoxDoesNotDependOnWhereTheBoxLies)
{
    const KoGeVector3d direction(1.0, 0.5, 0.0);
    for (const double shift : {0.0, 10.0, -40.0}) {
        SCOPED_TRACE(shift);
        const KoGePoint3d low(shift - 1, shift - 1, shift - 1);
        const KoGePoint3d high(shift + 1, shift + 1, shift + 1);
        const KoGePoint3d inside(shift, shift, shift);
        KoGePoint3d found;
        ASSERT_EQ(intersectLineWithBox(low, high, inside, direction, found), Tarn::eOk);
        expectPoint(found, KoGePoint3d(shift + 1, shift + 0.5, shift));
        KoGePoint3d onMaximum;
        KoGePoint3d onMinimum;
        ASSERT_EQ(intersectLineWithBoxBothWays(low, high, inside, direction, onMaximum, onMinimum), Tarn::eOk);
        expectPoint(onMaximum, KoGePoint3d(shift + 1, shift + 0.5, shift));
        expectPoint(onMinimum, KoGePoint3d(shift - 1, shift - 0.5, shift));
    }
    KoGePoint3d unused;
    EXPECT_EQ(intersectLineWithBox({0, 0, 0}, {1, 1, 1}, {2, 0, 0}, direction, unused), Tarn::eInvalidInput);
    EXPECT_EQ(intersectLineWithBox({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, direction, unused), Tarn::eInvalidInput);
    EXPECT_EQ(intersectLineWithBox({0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {0, 0, 0}, unused), Tarn::eInvalidInput);
}

TEST_F(SolidModelerTest, ACubeAlongADirectionStartsAtThePoint)
{
    OwnedBody cube;
    ASSERT_EQ(makeCubeAlongDirection(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 0, -2), 4.0, cube.out()), Tarn::eOk);
    const kodb::test::MassProps props = kodb::test::massProps(cube.get());
    EXPECT_NEAR(props.volume, 64.0, 1e-9);
    expectPoint(KoGePoint3d(std::round(props.centroid.x * 1e9) / 1e9, std::round(props.centroid.y * 1e9) / 1e9,
                            std::round(props.centroid.z * 1e9) / 1e9),
                KoGePoint3d(1, 2, 1));
    // A direction of no length places nothing: the box made for it goes again and none is handed out.
    EXPECT_EQ(makeCubeAlongDirection(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 0, 0), 4.0, cube.out()),
              Tarn::eDegenerateGeometry);
    EXPECT_EQ(cube.get(), nullptr);
}

} // namespace

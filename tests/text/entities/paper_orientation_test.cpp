#include <kodb/entities/curves/line.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kThirty = std::numbers::pi / 6.0;

// The direction in which a text's baseline runs, in the world.
KoGeVector3d baseline(double rotation, const KoGeVector3d& normal)
{
    KoGeVector3d x = normal.perpVector().normal();
    x.rotateBy(rotation, normal);
    return x;
}

} // namespace

// A text turned by 30 degrees, seen through a viewport twisted by 30 degrees, ends reading along the viewport's x
// axis, turned about its own base point.
TEST(PaperOrientation, TextsTurnIntoTheViewportsAxesAboutTheirBasePoint)
{
    kodb::test::TestHost host;
    KoDbViewport viewport;
    ASSERT_EQ(viewport.setViewDirection(KoGeVector3d::kZAxis), Tarn::eOk);
    ASSERT_EQ(viewport.setTwistAngle(kThirty), Tarn::eOk);
    const KoGeVector3d expected(std::cos(-kThirty), std::sin(-kThirty), 0.0);

    KoDbText text;
    ASSERT_EQ(text.setPosition(KoGePoint3d(5, 6, 0)), Tarn::eOk);
    ASSERT_EQ(text.setRotation(kThirty), Tarn::eOk);
    const KoDbPaperOrientationPE* pe = KoDbPaperOrientationPE::of(&text);
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->applyPaperOrientationTransform(&text, &viewport), Tarn::eOk);
    EXPECT_TRUE(baseline(text.rotation(), text.normal()).isEqualTo(expected));
    EXPECT_EQ(text.position(), KoGePoint3d(5, 6, 0));

    KoDbMText mtext;
    ASSERT_EQ(mtext.setLocation(KoGePoint3d(1, 2, 0)), Tarn::eOk);
    ASSERT_EQ(mtext.setRotation(kThirty), Tarn::eOk);
    pe = KoDbPaperOrientationPE::of(&mtext);
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->applyPaperOrientationTransform(&mtext, &viewport), Tarn::eOk);
    EXPECT_TRUE(mtext.direction().normal().isEqualTo(expected));
    EXPECT_EQ(mtext.location(), KoGePoint3d(1, 2, 0));

    // Anything else, or no viewport, is refused and left as it was.
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(pe->applyPaperOrientationTransform(&line, &viewport), Tarn::eInvalidInput);
    EXPECT_EQ(line.endPoint(), KoGePoint3d(1, 0, 0));
    const double before = mtext.rotation();
    EXPECT_EQ(pe->applyPaperOrientationTransform(&mtext, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(mtext.rotation(), before);
}

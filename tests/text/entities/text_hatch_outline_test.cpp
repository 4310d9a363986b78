// The box a hatch keeps clear around a text or an MText of its boundary.

#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/text/entities/mtext.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "text/entities/text_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kodb::test {
namespace {

using TextHatchOutlineTest = TextTest;

// "AB" at height 2 covers (1, 2) to (4, 4); the hatch keeps a quarter of its height clear on every side.
TEST_F(TextHatchOutlineTest, ATextGivesItsBoxWithAMarginOfAQuarterOfItsHeight)
{
    const auto text = makeText(u"AB");
    std::vector<KoGePoint3d> corners;
    ASSERT_EQ(kodbTextBoundaryCorners(*text, KoGeVector3d::kZAxis, corners), Tarn::eOk);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_TRUE(corners[0].isEqualTo(KoGePoint3d(0.5, 1.5, 0))) << corners[0].x << "," << corners[0].y;
    EXPECT_TRUE(corners[2].isEqualTo(KoGePoint3d(4.5, 4.5, 0))) << corners[2].x << "," << corners[2].y;
    // Through a hatch: one loop around the text.
    KoArray<KoDbObjectId> ids;
    ids.append(add(makeText(u"AB").release()));
    KoDbHatch hatch;
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kTextbox, ids), Tarn::eOk);
    KoGePoint2d min, max;
    ASSERT_EQ(hatch.findLoopBoxAt(0, min, max), Tarn::eOk);
    EXPECT_NEAR(min.x, 0.5, 1e-9);
    EXPECT_NEAR(max.y, 4.5, 1e-9);
}

TEST_F(TextHatchOutlineTest, ATextSeenEdgeOnOrEmptyGivesNoBox)
{
    const auto text = makeText(u"AB");
    std::vector<KoGePoint3d> corners;
    EXPECT_EQ(kodbTextBoundaryCorners(*text, KoGeVector3d::kXAxis, corners), Tarn::eInvalidInput);
    const auto empty = makeText(u"");
    EXPECT_EQ(kodbTextBoundaryCorners(*empty, KoGeVector3d::kZAxis, corners), Tarn::eOk);
    EXPECT_TRUE(corners.empty());
    KoDbLine line;
    EXPECT_EQ(kodbTextBoundaryCorners(line, KoGeVector3d::kZAxis, corners), Tarn::eNotThatKindOfClass);
}

// An MText's box grows by a quarter of its text height on every side, from the side it is attached by.
TEST_F(TextHatchOutlineTest, AnMTextGivesItsBoxWithTheMargin)
{
    for (const auto attachment : {KoDbMText::kTopLeft, KoDbMText::kTopRight, KoDbMText::kMiddleCenter}) {
        KoDbMText mtext;
        mtext.setDatabaseDefaults(&mDrawing);
        ASSERT_EQ(mtext.setTextHeight(2.0), Tarn::eOk);
        ASSERT_EQ(mtext.setContents(u"ABCD"), Tarn::eOk);
        ASSERT_EQ(mtext.setAttachment(attachment), Tarn::eOk);
        KoGePoint3dArray bounds;
        ASSERT_EQ(mtext.getBoundingPoints(bounds), Tarn::eOk);
        std::vector<KoGePoint3d> corners;
        ASSERT_EQ(kodbTextBoundaryCorners(mtext, KoGeVector3d::kZAxis, corners), Tarn::eOk);
        ASSERT_EQ(corners.size(), 4u);
        const double width = mtext.actualWidth() + 1.0;
        const double height = mtext.actualHeight() + 1.0;
        EXPECT_NEAR(corners[0].distanceTo(corners[1]), width, 1e-9);
        EXPECT_NEAR(corners[1].distanceTo(corners[2]), height, 1e-9);
        if (attachment == KoDbMText::kTopLeft) {
            EXPECT_TRUE(corners[0].isEqualTo(bounds[0] + KoGeVector3d(-0.5, 0.5, 0)))
                << corners[0].x << "," << corners[0].y;
        }
        if (attachment == KoDbMText::kTopRight) {
            EXPECT_TRUE(corners[1].isEqualTo(bounds[1] + KoGeVector3d(0.5, 0.5, 0)))
                << corners[1].x << "," << corners[1].y;
        }
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// An MText bounds a hatch line by line: each piece it explodes into gives a box loop of its own.
TEST_F(TextHatchOutlineTest, AnMTextGivesALoopForEachOfItsLines)
{
    KoDbMText mtext;
    mtext.setDatabaseDefaults(&mDrawing);
    ASSERT_EQ(mtext.setTextHeight(2.0), Tarn::eOk);
    ASSERT_EQ(mtext.setContents(u"AB\\PCDEF"), Tarn::eOk);
    KoDbHatch hatch;
    kodb::EntityEdges out;
    ASSERT_EQ(kodb::makeEdgesFromDbEntity(*hatch.hatchImp(), mtext, out), Tarn::eOk);
    ASSERT_EQ(out.loopCounts, (std::vector<int>{4, 4}));
    EXPECT_EQ(out.loopTypes, (std::vector<std::int32_t>{KoDbHatch::kTextbox, KoDbHatch::kTextbox}));
}

} // namespace
} // namespace kodb::test

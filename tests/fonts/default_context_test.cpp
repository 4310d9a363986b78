#include "fonts/outline_fonts.h"
#include "fonts/shape_store.h"
#include "fonts/text_boxes.h"

#include <kodb/fonts/default_context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include <gtest/gtest.h>

namespace kodb {
namespace {

class DefaultContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        openShapeCache();
        ASSERT_EQ(findOutlineFont(nullptr, u"DejaVu Sans", false, false, 0, 34, 64), 0);
    }
    KoGiDefaultContext mContext;
};

TEST_F(DefaultContextTest, TextBoxOffsetsTheCellByThePosition)
{
    TextParams params;
    params.height = 2.0;
    KoGePoint3d corners[4];
    float widths[4] = {};
    ASSERT_EQ(mContext.getTextBox(KoGePoint3d(10, 20, 0), u"Hi!", -1, params, corners, widths), 0);
    EXPECT_LT(corners[0].y, 20.0); // the cell reaches below the base line
    EXPECT_GT(corners[1].x, 10.0);
    EXPECT_FLOAT_EQ(widths[3], static_cast<float>(fs_rec().emHeight));
}

TEST_F(DefaultContextTest, ExtentsTrimSpacesUnlessAskedAndRefuseEmptyRuns)
{
    KoGePoint2d min, max;
    EXPECT_EQ(mContext.getTextExtents(u"   ", 0, 1.0, false, -1, false, 0, 0, 1.0, 0.0, min, max), -1);
    EXPECT_EQ(max.x, 0.0);
    EXPECT_EQ(mContext.getTextExtents(u"H", 0, 1.0, false, 0, false, 0, 0, 1.0, 0.0, min, max), -1);
    ASSERT_EQ(mContext.getTextExtents(u" H ", 0, 1.0, false, -1, false, 0, 0, 1.0, 0.0, min, max), 0);
    const double trimmed = max.x - min.x;
    ASSERT_EQ(mContext.getTextExtents(u" H ", 0, 1.0, true, -1, false, 0, 0, 1.0, 0.0, min, max), 0);
    EXPECT_GT(max.x - min.x, trimmed);
    // A capital stands as high as the text.
    ASSERT_EQ(mContext.getTextExtents(u"H", 0, 1.0, false, -1, false, 0, 0, 1.0, 0.0, min, max), 0);
    EXPECT_NEAR(max.y, 1.0, 1e-9);
}

TEST_F(DefaultContextTest, ModelTransformsStackOnTheIdentity)
{
    KoGeMatrix3d shift;
    shift.setToTranslation(KoGeVector3d(1, 2, 3));
    mContext.pushModelTransform(shift);
    mContext.pushModelTransform(shift);
    EXPECT_DOUBLE_EQ(mContext.modelTransform()(0, 3), 2.0);
    mContext.popModelTransform();
    mContext.popModelTransform();
    mContext.popModelTransform();
    EXPECT_DOUBLE_EQ(mContext.modelTransform()(0, 3), 0.0);
    OutlineFontMetrics metrics;
    EXPECT_NE(mContext.findTrueTypeFont(u"DejaVu Sans", false, false, -1, -1, &metrics), 0u);
    EXPECT_EQ(metrics.diameterCharacter, u'\u2205');
}

} // namespace
} // namespace kodb

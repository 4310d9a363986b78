#include "fonts/outline_fonts.h"
#include "fonts/shape_store.h"
#include "fonts/text_boxes.h"
#include "support/test_host.h"

#include <kodb/database/core/database.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include <kodb/fonts/default_context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include <gtest/gtest.h>

namespace kodb {
namespace {

// The context measures for the working drawing, whose first text style names the outline face.
class DefaultContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        openShapeCache();
        mHost.setWorkingDatabase(&mDatabase);
        KoDbSymbolTable* table = nullptr;
        ASSERT_EQ(mDatabase.getTextStyleTable(table, KoDb::kForRead), Tarn::eOk);
        KoDbSymbolTableRecord* record = nullptr;
        ASSERT_EQ(table->getAt(u"Standard", record, KoDb::kForWrite), Tarn::eOk);
        (void)table->close();
        ASSERT_EQ(KoDbTextStyleTableRecord::cast(record)->setFont(u"DejaVu Sans", 0, 0, 0, 34), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        ASSERT_EQ(findOutlineFont(nullptr, u"DejaVu Sans", false, false, 0, 34, 64), 0);
    }
    void TearDown() override { mHost.setWorkingDatabase(nullptr); }
    test::TestHost mHost;
    KoDbDatabase mDatabase{true, true};
    KoGiDefaultContext mContext;
};

TEST_F(DefaultContextTest, ExtentsNeedAStyleThatLoads)
{
    mHost.setWorkingDatabase(nullptr);
    KoGePoint2d min(7, 7), max(7, 7);
    EXPECT_EQ(mContext.getTextExtents(u"H", 0, 1.0, false, -1, false, 0, 0, 1.0, 0.0, min, max), -1);
    EXPECT_EQ(min.x, 7.0); // left as they were
    EXPECT_EQ(max.y, 7.0);
}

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

namespace kodb {
namespace {

// The outline path resolves the percent codes before it measures; an escape reaches the font as the characters
// it is written with, and a character outside one byte is measured as the font's own glyph of that code.
TEST_F(DefaultContextTest, OutlineTextMeasuresCodesEscapesAndWideCharacters)
{
    auto width = [&](const std::u16string& text, bool raw = false) {
        KoGePoint2d min, max;
        EXPECT_EQ(mContext.getTextExtents(text.c_str(), 0, 1.0, true, -1, raw, 0, 0, 1.0, 0.0, min, max), 0);
        return max.x - min.x;
    };
    EXPECT_DOUBLE_EQ(width(u"5%%d"), width(u"5\u00B0"));
    EXPECT_DOUBLE_EQ(width(u"%%p"), width(u"\u00B1"));
    EXPECT_DOUBLE_EQ(width(u"%%c"), width(std::u16string(1, fs_rec().diameterCharacter)));
    EXPECT_DOUBLE_EQ(width(u"100%%%"), width(u"100%"));
    // Raw text keeps its codes.
    EXPECT_GT(width(u"%%d", true), width(u"\u00B0"));

    EXPECT_DOUBLE_EQ(width(u"\\U+00B0"), width(u"\\U+00B0", true));
    EXPECT_GT(width(u"\\U+00B0"), 3 * width(u"\u00B0"));
    EXPECT_DOUBLE_EQ(width(u"\\M+18CAEA"), width(u"\\M+18CAEA", true));

    // A wide character the face has is measured by its own glyph; one it lacks by the default character's.
    const double greek = width(u"\u03A9");
    EXPECT_GT(greek, 0.0);
    EXPECT_NE(greek, width(u"\u4E2D"));
    EXPECT_GT(width(u"\u4E2D"), 0.0);
    EXPECT_DOUBLE_EQ(width(u"\u4E2D"), width(u"\u4E2E"));
    EXPECT_DOUBLE_EQ(width(u"A\u03A9"), width(u"A") + greek);
}

} // namespace
} // namespace kodb

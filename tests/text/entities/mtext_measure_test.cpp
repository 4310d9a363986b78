// What texts of visible characters measure: every format code and percent code, alone and together, at the
// start, in the middle and at the end, in a shape font, an outline font, a shape font with a big font and a font
// that is missing (drawn in the host's alternate font), measures wider than nothing, and the extents hold it.

#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "support/shape_font_builder.h"
#include "text_fixture.h"

#include <string>

namespace kodb::test {
namespace {

// A host whose alternate font is the font of known metrics, as a host names one for fonts it cannot find.
class AlternateFontHost : public TestHost
{
public:
    const char16_t* alternateFont() override { return u"known.shx"; }
};

class MeasureTest : public TextTest
{
protected:
    enum Font { kShape, kOutline, kBigFont, kMissing, kFontCount };

    void SetUp() override
    {
        TextTest::SetUp();
        mAlternate.addSearchFolder(mFolder);
        mAlternate.setWorkingDatabase(&mDrawing);
        ShapeFontBuilder::write(mFolder / "kobig.shx",
                                ShapeFontBuilder::bigFont({ShapeFontBuilder::description(8, 0, 0, {8}),
                                                           ShapeDefinition{0x82A0, "", {0x10, 0}}},
                                                          8, {{0x81, 0x9F}}));
        mStyles[kShape] = mStyle;
        mStyles[kOutline] = addStyle(u"Outline", [](KoDbTextStyleTableRecord& record) {
            return record.setFont(u"DejaVu Sans", false, false, 0, 34);
        });
        mStyles[kBigFont] = addStyle(u"Big", [](KoDbTextStyleTableRecord& record) {
            const Tarn::ErrorStatus status = record.setFileName(u"known.shx");
            return status != Tarn::eOk ? status : record.setBigFontFileName(u"kobig.shx");
        });
        mStyles[kMissing] = addStyle(
            u"Missing", [](KoDbTextStyleTableRecord& record) { return record.setFileName(u"no_such_font.shx"); });
    }
    void TearDown() override
    {
        mAlternate.setWorkingDatabase(nullptr);
        TextTest::TearDown();
    }

    template <typename Set>
    KoDbObjectId addStyle(const char16_t* name, Set set)
    {
        KoDbObjectPointer<KoDbTextStyleTable> table(mDrawing.textStyleTableId(), KoDb::kForWrite);
        EXPECT_EQ(table.status(), Tarn::eOk);
        auto* record = new KoDbTextStyleTableRecord;
        EXPECT_EQ(record->setName(name), Tarn::eOk);
        EXPECT_EQ(set(*record), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(table->add(id, record), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        return id;
    }

    AlternateFontHost mAlternate;
    KoDbObjectId mStyles[kFontCount];
};

const char* const kFontNames[] = {"shape font", "outline font", "big font", "missing font"};

std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Each code, and the percent codes, before, inside and after the visible words.
const char16_t* const kCodes[] = {
    u"\\LUNDER\\l",
    u"\\OOVER\\o",
    u"\\KSTRUCK\\k",
    u"\\A1;MIDDLE",
    u"\\C1;RED",
    u"\\c16711680;TRUE",
    u"\\H2x;BIG",
    u"\\H0.5;SMALL",
    u"\\W0.8;NARROW",
    u"\\Q15;SLANTED",
    u"\\T1.5;TRACKED",
    u"\\Fknown.shx;FILE",
    u"\\fDejaVu Sans|b1|i0|c0|p34;FACE",
    u"\\S1/2;",
    u"\\S3^4;",
    u"\\S5#6;",
    u"\\pxi-1,l2,t3;INDENTED",
    u"A\\~B",
    u"\\\\ \\{ \\}",
    u"\\U+0041\\U+0042",
    u"{GROUP}",
    u"ONE\\PTWO",
    u"%%d",
    u"%%p",
    u"%%c",
    u"%%%",
    u"%%065",
    u"%%d DEGREE %%p PLUS %%c DIAMETER",
    u"\\LUNDER\\l \\OOVER\\o %%d",
};

TEST_F(MeasureTest, EveryCodeAtEveryPlaceMeasuresWhatItShows)
{
    const KoDbMText::FlowDirection flows[] = {KoDbMText::kLtoR, KoDbMText::kTtoB, KoDbMText::kByStyle};
    for (int font = 0; font < kFontCount; ++font) {
        for (const char16_t* code : kCodes) {
            const std::u16string alone = code;
            for (const std::u16string& contents :
                 {alone, alone + u" END", u"START " + alone + u" END", u"START " + alone}) {
                for (const KoDbMText::FlowDirection flow : flows) {
                    SCOPED_TRACE(std::string(kFontNames[font]) + " [" + narrow(contents) + "] flow " +
                                 std::to_string(int(flow)));
                    KoDbMText m;
                    m.setDatabaseDefaults(&mDrawing);
                    (void)m.setContents(contents.c_str());
                    ASSERT_EQ(m.setTextStyle(mStyles[font]), Tarn::eOk);
                    ASSERT_EQ(m.setTextHeight(2.0), Tarn::eOk);
                    ASSERT_EQ(m.setWidth(200.0), Tarn::eOk);
                    ASSERT_EQ(m.setFlowDirection(flow), Tarn::eOk);
                    EXPECT_GT(m.actualWidth(), 0.0);
                    EXPECT_GT(m.actualHeight(), 0.0);
                    KoDbExtents extents;
                    ASSERT_EQ(m.getGeomExtents(extents), Tarn::eOk);
                    // The text stands along the axes here: its box spans what it measures.
                    const KoGeVector3d size = extents.maxPoint() - extents.minPoint();
                    EXPECT_GE(size.x + 1e-9, m.actualWidth());
                    EXPECT_GE(size.y + 1e-9, m.actualHeight());
                }
            }
        }
    }
}

// A style that names no font draws in the host's alternate font, an MText of it as a single-line text of it does,
// whatever font was current before.
TEST_F(MeasureTest, AStyleThatNamesNoFontDrawsInTheAlternateFont)
{
    const KoDbObjectId bare = addStyle(u"Bare", [](KoDbTextStyleTableRecord&) { return Tarn::eOk; });
    for (const KoDbObjectId before : {mStyles[kOutline], bare}) {
        KoDbMText first;
        first.setDatabaseDefaults(&mDrawing);
        (void)first.setContents(u"FIRST");
        ASSERT_EQ(first.setTextStyle(before), Tarn::eOk);
        EXPECT_GT(first.actualWidth(), 0.0);

        KoDbMText m;
        m.setDatabaseDefaults(&mDrawing);
        (void)m.setContents(u"PLAIN");
        ASSERT_EQ(m.setTextStyle(bare), Tarn::eOk);
        ASSERT_EQ(m.setTextHeight(2.0), Tarn::eOk);
        EXPECT_DOUBLE_EQ(m.actualWidth(), 0.75 * 5 * 2.0);
        EXPECT_DOUBLE_EQ(m.actualHeight(), 2.0);
    }
}

TEST_F(MeasureTest, SingleLineTextsOfPercentCodesMeasureWhatTheyShow)
{
    const char16_t* const percents[] = {u"%%d",   u"%%p",         u"%%c",        u"%%%",
                                        u"%%065", u"%%uUNDER%%u", u"%%oOVER%%o", u"%%d DEGREE %%p PLUS %%c DIAMETER"};
    for (int font = 0; font < kFontCount; ++font) {
        for (const char16_t* code : percents) {
            const std::u16string alone = code;
            for (const std::u16string& contents :
                 {alone, alone + u" END", u"START " + alone + u" END", u"START " + alone}) {
                SCOPED_TRACE(std::string(kFontNames[font]) + " [" + narrow(contents) + "]");
                KoDbText text(KoGePoint3d(1.0, 2.0, 0.0), contents.c_str(), mStyles[font], 2.0, 0.0);
                text.setDatabaseDefaults(&mDrawing);
                ASSERT_EQ(text.setTextStyle(mStyles[font]), Tarn::eOk);
                KoDbExtents extents;
                ASSERT_EQ(text.getGeomExtents(extents), Tarn::eOk);
                EXPECT_GT(extents.maxPoint().x - extents.minPoint().x, 0.0);
                EXPECT_GT(extents.maxPoint().y - extents.minPoint().y, 0.0);
            }
        }
    }
}

// Text that flows down stands its lines side by side: it measures across the pitches of its lines less the one
// interline that the first line has no neighbour before it to need. Lines spaced closer than that interline add up
// to less than it, and such a text measures nothing across, never less. At height 1.5 the interline is 1; an exactly
// spaced line stands 4/3 of the height wide, and a line of the known font, which draws only across, as wide as its
// characters are long (1.125 each).
TEST_F(TextTest, TextThatFlowsDownMeasuresItsPitchesLessOneInterlineAndNeverBelowNothing)
{
    struct Case
    {
        const char16_t* contents;
        KoDb::LineSpacingStyle style;
        double factor;
        int columns;
        double across;
    };
    const Case cases[] = {
        {u"ONE", KoDb::kExactly, 1.0, 0, 3.0 * 1.0 - 1.0},
        {u"ONE", KoDb::kExactly, 0.5, 0, 3.0 * 0.5 - 1.0},
        {u"ONE", KoDb::kExactly, 0.3, 0, 0.0},
        {u"ONE\\PTWO", KoDb::kExactly, 0.3, 0, 2 * 3.0 * 0.3 - 1.0},
        {u"ONE", KoDb::kAtLeast, 1.0, 0, 4.375 * 1.0 - 1.0},
        {u"ONE", KoDb::kAtLeast, 0.4, 0, 4.375 * 0.4 - 1.0},
        {u"O", KoDb::kAtLeast, 1.0, 0, 2.125 * 1.0 - 1.0},
        {u"O", KoDb::kAtLeast, 0.4, 0, 0.0},
        // Texts of a seeded drawing, in four static columns: a line each, spaced closer than the interline.
        {u"\\A1;\\S1/2; \\S3^4; \\S5#6;", KoDb::kAtLeast, 0.2898, 4, 0.0},
        {u"Area ---- of ----", KoDb::kExactly, 0.3224, 4, 0.0},
        {u"Area ---- of ----", KoDb::kExactly, 1.0, 4, 3.0 * 1.0 - 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.contents) + " factor " + std::to_string(c.factor));
        KoDbMText m;
        m.setDatabaseDefaults(&mDrawing);
        ASSERT_EQ(m.setTextStyle(mStyle), Tarn::eOk);
        (void)m.setContents(c.contents);
        ASSERT_EQ(m.setTextHeight(1.5), Tarn::eOk);
        ASSERT_EQ(m.setWidth(12.8), Tarn::eOk);
        ASSERT_EQ(m.setAttachment(KoDbMText::kTopLeft), Tarn::eOk);
        ASSERT_EQ(m.setFlowDirection(KoDbMText::kTtoB), Tarn::eOk);
        ASSERT_EQ(m.setLineSpacingStyle(c.style), Tarn::eOk);
        ASSERT_EQ(m.setLineSpacingFactor(c.factor), Tarn::eOk);
        if (c.columns) {
            ASSERT_EQ(m.setStaticColumns(2.6, 0.85, c.columns), Tarn::eOk);
        }
        EXPECT_NEAR(m.actualWidth(), c.across, 1e-9);
        EXPECT_GT(m.actualHeight(), 0.0);
    }
}

} // namespace
} // namespace kodb::test

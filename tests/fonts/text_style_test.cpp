#include "runtime/host/machine_fonts.h"
#include "shape_font_fixture.h"

#include "fonts/font_map.h"
#include "fonts/font_resolution.h"
#include "support/drawing_helpers.h"
#include "support/fresh_process.h"
#include "support/recording_draw.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/fonts/text_style.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include <thread>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

TEST(GraphicsTextStyle, SettersKeepValuesInRange)
{
    KoGiTextStyle style;
    style.setTextSize(0.0);
    EXPECT_DOUBLE_EQ(style.textSize(), 0.2);
    style.setTextSize(3.0);
    EXPECT_DOUBLE_EQ(style.textSize(), 3.0);
    style.setXScale(0.0);
    EXPECT_DOUBLE_EQ(style.xScale(), 1.0);
    style.setObliquingAngle(1.5);
    EXPECT_DOUBLE_EQ(style.obliquingAngle(), 0.0);
    style.setObliquingAngle(-0.2);
    EXPECT_DOUBLE_EQ(style.obliquingAngle(), -0.2);
    style.setObliquingAngle(4.9);
    EXPECT_DOUBLE_EQ(style.obliquingAngle(), 4.9);
    style.setTrackingPercent(2.0);
    style.setTrackingPercent(5.0);
    EXPECT_DOUBLE_EQ(style.trackingPercent(), 2.0);
    EXPECT_EQ(style.fileName(), nullptr);
    style.setBigFontFileName(u"big.shx");
    style.setBigFontFileName(nullptr);
    EXPECT_EQ(std::u16string(style.bigFontFileName()), u"big.shx");
}

TEST(GraphicsTextStyle, OutlineFontFilesGiveTheirTypeface)
{
    KoGiTextStyle style;
    style.setFileName(u"DEJAVUSANS.TTF");
    char16_t* face = nullptr;
    bool bold = true, italic = true;
    std::int32_t charset = 0, pitch = 5;
    ASSERT_EQ(style.font(face, bold, italic, charset, pitch), Tarn::eOk);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(std::u16string(face), u"DejaVu Sans");
    EXPECT_FALSE(bold);
    EXPECT_EQ(charset, 1);
    delete[] face;
    style.setFileName(u"romans.shx");
    ASSERT_EQ(style.font(face, bold, italic, charset, pitch), Tarn::eOk);
    EXPECT_EQ(face, nullptr);
}

class StyleLoadTest : public ShapeFontTest
{
protected:
    void SetUp() override
    {
        ShapeFontTest::SetUp();
        mHost.setWorkingDatabase(&mDatabase);
    }
    void TearDown() override
    {
        mHost.setWorkingDatabase(nullptr);
        ShapeFontTest::TearDown();
    }
    /// Gives the drawing's style "Standard" the font file.
    static void standardUses(KoDbDatabase& drawing, const char16_t* file)
    {
        KoDbObject* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, drawing.textStyleTableId(), KoDb::kForRead), Tarn::eOk);
        KoDbObjectId first;
        ASSERT_EQ(static_cast<KoDbSymbolTable*>(table)->getAt(u"Standard", first), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        KoDbObject* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, first, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(static_cast<KoDbTextStyleTableRecord*>(record)->setFileName(file), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    /// Writes "known.shx" and "half.shx", the known font whose character 0 is narrower, so that the two measure
    /// a text apart.
    void writeKnownAndHalfFonts() const
    {
        ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
        std::vector<ShapeDefinition> half = B::knownTextFont();
        for (ShapeDefinition& definition : half)
            if (definition.number == 0)
                definition = B::description(4, 1, 0);
        ShapeFontBuilder::write(mFolder / "half.shx", B::shapeFile(half));
    }
    KoDbDatabase mDatabase{false, true};
};

TEST_F(StyleLoadTest, LoadsItsFontsAndMeasuresAtItsSize)
{
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    KoGiTextStyle style(u"known.shx", nullptr, 2.0, 1.0, 0.0, 1.0, false, false, false, false, true);
    EXPECT_EQ(style.loadStyleRec() & 1, 1);
    EXPECT_EQ(shld().textFont.fileName, u"known.shx");
    // The document draws text by the settings of the style loaded last.
    EXPECT_DOUBLE_EQ(kodbCurrentGlobals(&mHost)->textDrawSettings().textSize, 2.0);
    KoGePoint2d low, high;
    ASSERT_EQ(style.extentsBox(u"AB", false, -1, false, low, high), Tarn::eOk);
    EXPECT_DOUBLE_EQ(high.x, 2 * 12.0 / 8.0); // two characters 6 of 8 units wide, at size 2
    EXPECT_DOUBLE_EQ(high.y, 2.0);
    EXPECT_DOUBLE_EQ(low.y, -0.4); // underlined: 0.2 below the base line
    const KoGePoint2d size = style.extents(u"AB", false, -1, false);
    EXPECT_DOUBLE_EQ(size.x, 3.0);
    // The corners of the last measure are the document's.
    double lower[2];
    double upper[2];
    kodbCurrentGlobals(&mHost)->getTextExtents(lower, upper);
    EXPECT_DOUBLE_EQ(lower[1], -0.4);
    EXPECT_DOUBLE_EQ(upper[0], 3.0);
    EXPECT_DOUBLE_EQ(upper[1], 2.0);

    // The settings are left even when the fonts cannot be loaded.
    KoGiTextStyle missing(u"nowhere.shx", u"nobig.shx", 1.5, 0.8, 0.25, 1.0, true, true, true, false, false);
    EXPECT_EQ(missing.loadStyleRec(), 2 | 4);
    const KoDbGlobals::TextDrawSettings& settings = kodbCurrentGlobals(&mHost)->textDrawSettings();
    EXPECT_EQ(settings.generationFlags, 2 | 4);
    EXPECT_TRUE(settings.vertical);
    EXPECT_DOUBLE_EQ(settings.textSize, 1.5);
    EXPECT_DOUBLE_EQ(settings.widthFactor, 0.8);
    EXPECT_DOUBLE_EQ(settings.obliquingAngle, 0.25);
}

/// A host's graphics context, of which measuring needs no more than that it is there.
class HostGraphics : public KoDbHostGraphicsServices
{
public:
    Tarn::ErrorStatus pushMarkerOverride(KoGiSubEntityTraits*, bool, std::int64_t) override { return Tarn::eOk; }
    Tarn::ErrorStatus popMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
    Tarn::ErrorStatus clearMarkerOverride(KoGiSubEntityTraits*) override { return Tarn::eOk; }
};

// A string is measured in its own coordinates within the caller's drawing, unless the host draws through a
// graphics context of its own: then the caller's drawing is left alone, and a mirrored width becomes 1.
TEST_F(StyleLoadTest, AHostGraphicsContextTakesOverTheMeasuring)
{
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    KoGiTextStyle style(u"known.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    (void)style.loadStyleRec();
    kodb::test::RecordingDraw draw;
    KoGePoint2d low, high;
    ASSERT_EQ(style.extentsBox(u"A", false, -1, false, low, high, &draw), Tarn::eOk);
    ASSERT_FALSE(draw.lines().empty());
    EXPECT_EQ(draw.lines().front().rfind("pushMatrix", 0), 0u);
    EXPECT_EQ(draw.lines().back(), "popTransform");
    style.setXScale(-2.0);
    EXPECT_EQ(style.xScale(), -2.0);

    HostGraphics graphics;
    mHost.setGraphicsServices(&graphics);
    draw.clear();
    ASSERT_EQ(style.extentsBox(u"A", false, -1, false, low, high, &draw), Tarn::eOk);
    EXPECT_TRUE(draw.lines().empty());
    style.setXScale(-2.0);
    EXPECT_EQ(style.xScale(), 1.0);
    mHost.setGraphicsServices(nullptr);
}

// While a style measures, the document's globals show it measuring, as a host may ask in a call the measure makes;
// the host's own mark comes back after. A measure on one thread leaves another thread's text engine free to load
// and cache the styles of its own text, and a mark that the host set still holds for every thread.
TEST_F(StyleLoadTest, TheDocumentShowsAMeasureWhileItRuns)
{
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    KoDbDatabase drawing;
    mHost.setWorkingDatabase(&drawing);
    standardUses(drawing, u"known.shx");
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    ASSERT_NE(globals, nullptr);
    KoGiTextStyle style(u"known.shx", nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    (void)style.loadStyleRec();
    mHost.measuringSeen.clear();
    KoGePoint2d low, high;
    ASSERT_EQ(style.extentsBox(u"A", false, -1, false, low, high), Tarn::eOk);
    ASSERT_FALSE(mHost.measuringSeen.empty());
    EXPECT_TRUE(mHost.measuringSeen.back());
    EXPECT_FALSE(globals->measuringText());

    mHost.cacheIndices = true;
    {
        const MeasuringTextScope measuring;
        EXPECT_TRUE(globals->measuringText());
        std::int32_t cached = -2;
        std::thread([&] {
            initCachedTextFontIndices();
            (void)getts(0, &drawing);
            cached = cachedStyleIndex();
        }).join();
        EXPECT_EQ(cached, 0);
    }
    EXPECT_FALSE(globals->measuringText());

    globals->setMeasuringText(true);
    {
        const MeasuringTextScope measuring;
        std::int32_t cached = -2;
        std::thread([&] {
            initCachedTextFontIndices();
            (void)getts(0, &drawing);
            cached = cachedStyleIndex();
        }).join();
        EXPECT_EQ(cached, -1);
    }
    EXPECT_TRUE(globals->measuringText());
    globals->setMeasuringText(false);
    mHost.cacheIndices = false;
    mHost.setWorkingDatabase(&mDatabase);
}

// A text of a drawing that is not the working one is measured in its own drawing's fonts, also when the engine
// caches the style it loaded last: the working drawing's style of the same index is not taken for it.
TEST_F(StyleLoadTest, AnotherDrawingsTextIsMeasuredInItsOwnFonts)
{
    writeKnownAndHalfFonts();
    KoDbDatabase working;
    KoDbDatabase other;
    standardUses(working, u"known.shx");
    standardUses(other, u"half.shx");
    const auto width = [](KoDbDatabase& drawing) {
        auto* text = new KoDbText(KoGePoint3d(0, 0, 0), u"AB");
        EXPECT_EQ(text->setHeight(2.0), Tarn::eOk);
        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), text);
        KoDbObjectPointer<KoDbText> opened(id, KoDb::kForRead);
        KoDbExtents extents;
        EXPECT_EQ(opened->getGeomExtents(extents), Tarn::eOk);
        return extents.maxPoint().x - extents.minPoint().x;
    };
    mHost.setWorkingDatabase(&other);
    const double own = width(other);
    mHost.cacheIndices = true;
    mHost.setWorkingDatabase(&working);
    (void)getts(0, &working);
    EXPECT_EQ(cachedStyleIndex(), 0);
    EXPECT_DOUBLE_EQ(width(other), own);
    mHost.cacheIndices = false;
    mHost.setWorkingDatabase(&mDatabase);
}

// Measuring goes through the text boxes of style 0; the drawing's style 0 names another font, which must not
// take the place of the measuring style's own.
TEST_F(StyleLoadTest, MeasuringKeepsTheStylesOwnFonts)
{
    writeKnownAndHalfFonts();
    KoDbDatabase drawing;
    mHost.setWorkingDatabase(&drawing);
    standardUses(drawing, u"half.shx");
    KoGiTextStyle style(u"known.shx", nullptr, 2.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    EXPECT_EQ(style.loadStyleRec() & 1, 1);
    KoGePoint2d low, high;
    ASSERT_EQ(style.extentsBox(u"AB", false, -1, false, low, high), Tarn::eOk);
    EXPECT_DOUBLE_EQ(high.x, 3.0); // the known font's 6 of 8 units, twice, at size 2; the other font gives 6
    EXPECT_EQ(shld().textFont.fileName, u"known.shx");
    EXPECT_FALSE(kodbCurrentGlobals(&mHost)->measuringText());
    mHost.setWorkingDatabase(&mDatabase);
}

TEST_F(StyleLoadTest, OutlineTypefaceLoadsAndMeasures)
{
    KoGiTextStyle style;
    ASSERT_EQ(style.setFont(u"DejaVu Sans", false, false, 0, 34), Tarn::eOk);
    style.setTextSize(1.0);
    EXPECT_EQ(style.loadStyleRec() & 1, 1);
    EXPECT_NE(tt_font_handle(), 0u);
    KoGePoint2d low, high;
    ASSERT_EQ(style.extentsBox(u"Hi", false, -1, false, low, high), Tarn::eOk);
    EXPECT_GT(high.x, low.x);
    // A capital stands one unit high at size 1.
    EXPECT_NEAR(high.y, 1.0, 0.05);
}

TEST_F(StyleLoadTest, ShploadResolvesThroughFoldersAndTheHost)
{
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    EXPECT_EQ(shpload(u"elsewhere/known.shx", kUseTextFont, &mDatabase, false), 1);
    EXPECT_EQ(shpload(u"", kUseBigFont, &mDatabase, false), 0);
    EXPECT_EQ(shpload(u"gone.shx", kUseTextFont, &mDatabase, false), 0);
    EXPECT_EQ(shpload(u"known.shx", kUseTextFont, nullptr, false), 0);
    EXPECT_EQ(shpload(std::u16string(1024, u'a'), kUseTextFont, &mDatabase, false), 0);
    EXPECT_TRUE(printed(u"too long"));
    EXPECT_EQ(loadFontFile(u"type1.pfb", kUseTextFont, &mDatabase), 0);
    EXPECT_TRUE(currentFontsDrawText());

    // The host's answer is read from its file, not from what the drawing recorded under that name earlier.
    KoDbDatabase drawing{true, true};
    const std::u16string path = u"answer.shx";
    ShapeFontBuilder::write(mFolder / "answer.shx", B::shapeFile(B::knownTextFont()));
    ASSERT_EQ(loadFontFile(path, kUseTextFont, &drawing), 1);
    std::vector<ShapeDefinition> taller = B::knownTextFont();
    taller[0] = B::description(10, 2, 0);
    ShapeFontBuilder::write(mFolder / "answer.shx", B::shapeFile(taller));
    ASSERT_EQ(loadFontFile(path, kUseTextFont, &drawing), 1);
    EXPECT_DOUBLE_EQ(shld().textFont.above, 8.0); // a plain load takes the record
    mHost.answer = path;
    KoDbGlobals* globals = kodbCurrentGlobals(&mHost);
    ASSERT_NE(globals, nullptr);
    globals->setFontLoaded(false);
    EXPECT_EQ(shpload(u"lost.shx", kUseTextFont, &drawing, true), -1);
    EXPECT_DOUBLE_EQ(shld().textFont.above, 10.0);
    EXPECT_TRUE(globals->fontLoaded()); // the host is told that its answer is current
    EXPECT_FALSE(hostSuppliedFont());
    mHost.answer.clear();
    // Without the map the substitution left, the drawing's record of the answer still names the lost font: the
    // answer stands in for it again, without asking.
    unloadMaps();
    shld().textFont = fs_ent{};
    EXPECT_EQ(shpload(u"lost.shx", kUseTextFont, &drawing, false), -1);
    EXPECT_EQ(shld().textFont.fileName, u"answer.shx");
    EXPECT_TRUE(substitutedFontName().empty());
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST_F(StyleLoadTest, FontIsLoadedFollowsTheTextFont)
{
    EXPECT_FALSE(fontIsLoaded());
    ASSERT_EQ(load("lib.shx", B::shapeFile({shape(5, {0x10, 0})}), 2), 1);
    EXPECT_TRUE(fontIsLoaded()); // a loaded shape library still counts
    ASSERT_EQ(load("uni.shx", B::unicodeFont({B::description(8, 0, 0, {2})}), 2), 1);
    EXPECT_FALSE(fontIsLoaded()); // a unicode shape library does not
    ASSERT_EQ(load("known.shx", B::shapeFile(B::knownTextFont())), 1);
    EXPECT_TRUE(fontIsLoaded());
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST_F(StyleLoadTest, CurrentStyleLoadsItsFontAndBigFont)
{
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    ShapeFontBuilder::write(mFolder / "big.shx",
                            B::bigFont({B::description(8, 0, 0, {8}), shape(0x8140, {0x10, 0})}, 8, {{0x81, 0x81}}));
    ts_rec() = ts_rec_struc{};
    ts_rec().fontFile = u"known";
    ts_rec().bigFontFile = u"big";
    EXPECT_EQ(loadStyleFonts(&mDatabase), 1);
    EXPECT_TRUE(bfResident());
    EXPECT_EQ(shld().textFont.fileName, u"known.shx");

    ts_rec().bigFontFile.clear();
    EXPECT_EQ(loadStyleFonts(&mDatabase), 1);
    EXPECT_FALSE(bfResident());

    ts_rec().flags = ts_rec_struc::kShapeLibrary; // a text font named by a shape-library style
    EXPECT_EQ(loadStyleFonts(&mDatabase), -1);
    ts_rec().flags = ts_rec_struc::kUnusable;
    EXPECT_EQ(loadStyleFonts(&mDatabase), 0);
    ts_rec() = ts_rec_struc{};
    ts_rec().fontFile = u"missing";
    EXPECT_EQ(loadStyleFonts(&mDatabase), -1);
    EXPECT_EQ(getts(-1, &mDatabase), 0);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

/// A host whose alternate font stands in for fonts it cannot find.
class AlternateHost : public TestHost
{
public:
    const char16_t* alternateFont() override { return u"known.shx"; }
};

TEST(MissingFonts, MeasureThroughTheSubstitute)
{
    AlternateHost host;
    KoDbDatabase database(false, true);
    host.setWorkingDatabase(&database);
    const auto folder = std::filesystem::temp_directory_path() / ("kodb-alternate-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    host.addSearchFolder(folder);
    ShapeFontBuilder::write(folder / "known.shx", B::shapeFile(B::knownTextFont()));
    openShapeCache();
    unloadMaps();

    KoGiTextStyle style(u"lost.shx", nullptr, 8.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    const std::int32_t loaded = style.loadStyleRec();
    EXPECT_EQ(loaded & 1, 1);
    EXPECT_EQ(loaded & 8, 8); // a substitute
    EXPECT_EQ(shld().textFont.fileName, u"known.shx");
    KoGePoint2d low, high;
    ASSERT_EQ(style.extentsBox(u"AB", false, -1, false, low, high), Tarn::eOk);
    EXPECT_DOUBLE_EQ(high.x, 12.0);
    // The next request for the lost font is answered by the map the substitution left.
    EXPECT_EQ(std::u16string(mapFontName(u"lost.shx")), u"known.shx");
    EXPECT_EQ(std::u16string(style.fileName()), u"known.shx");

    // A typeface that is not installed: the alternate stands in, and the style names it in place of the face.
    KoGiTextStyle faced;
    ASSERT_EQ(faced.setFont(u"No Such Face Anywhere", false, false, 0, 34), Tarn::eOk);
    EXPECT_EQ(faced.loadStyleRec() & 1, 1);
    EXPECT_EQ(std::u16string(faced.fileName()), u"known.shx");
    char16_t* face = nullptr;
    bool bold = false, italic = false;
    std::int32_t charSet = 0, pitch = 0;
    ASSERT_EQ(faced.font(face, bold, italic, charSet, pitch), Tarn::eOk);
    EXPECT_EQ(face, nullptr);
    delete[] face;
    unloadMaps();
    host.setWorkingDatabase(nullptr);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

/// A host that leaves the alternate font to the base, as a host that names none does.
class BaseAlternateHost : public TestHost
{
public:
    const char16_t* alternateFont() override { return KoDbHostApplicationServices::alternateFont(); }
};

// A text style names a font that nothing supplies: the base host's alternate, the machine's sans-serif outline
// font, stands in, so the text has its width, and the host is told once, naming the font file that was sought.
template <const char16_t* Spelling>
void measureInAFontThatIsMissing()
{
    const std::u16string& family = machineSansSerifFamily();
    BaseAlternateHost host;
    ASSERT_NE(host.alternateFont(), nullptr);
    EXPECT_EQ(std::u16string(host.alternateFont()), family);
    KoDbDatabase database;
    host.setWorkingDatabase(&database);
    unloadMaps();
    for (const char16_t* text : {u"AB", u"ABCD"}) {
        KoGiTextStyle style(Spelling, nullptr, 8.0, 1.0, 0.0, 1.0, false, false, false, false, false);
        EXPECT_EQ(style.loadStyleRec() & 1, 1);
        KoGePoint2d low, high;
        ASSERT_EQ(style.extentsBox(text, false, -1, false, low, high), Tarn::eOk);
        EXPECT_GT(high.x - low.x, 0.0) << narrow(text);
    }
    const std::u16string& said = host.output();
    const std::size_t first = said.find(family);
    EXPECT_NE(first, std::u16string::npos) << narrow(said);
    EXPECT_EQ(said.find(family, first + family.size()), std::u16string::npos) << "told once: " << narrow(said);
    EXPECT_NE(said.find(u"No font txt.shx is found"), std::u16string::npos) << narrow(said);
    unloadMaps();
    host.setWorkingDatabase(nullptr);
}

constexpr char16_t kBareName[] = u"txt";
constexpr char16_t kFileName[] = u"txt.shx";

// Each spelling is the first request of a process of its own, as the notice is given once in a process.
TEST(MissingFonts, TheBaseHostStandsInTheMachinesOutlineFontAndSaysSoOnce)
{
    if (machineSansSerifFamily().empty())
        GTEST_SKIP() << "the machine has no outline font";
    for (void (*body)() : {&measureInAFontThatIsMissing<kBareName>, &measureInAFontThatIsMissing<kFileName>})
        inFreshProcess(body);
}

} // namespace
} // namespace kodb::test

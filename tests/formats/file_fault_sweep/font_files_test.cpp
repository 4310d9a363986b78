// The same sweep over shape fonts: a font whose file fails to read does not load, and loads once it reads; a shape
// whose bytes fail to read is not drawn, and draws the next time.

#include "fonts/shape_font_fixture.h"
#include "sweep.h"

using kodb::test::shape;
using kodb::test::ShapeFontBuilder;
using sweep::sweepCall;
using sweep::Trial;

namespace {

class FontFileFaultSweep : public kodb::test::ShapeFontTest
{
public:
    /// A fresh store with the font file in place.
    void reset()
    {
        kodb::unloadBigFont();
        kodb::openShapeCache();
        ShapeFontBuilder::write(
            mFolder / "sweep.shx",
            ShapeFontBuilder::shapeFile({ShapeFontBuilder::description(1, 0, 0), shape(65, {0x2B, 0}),
                                         shape(66, {0x10, 2, 0x14, 1, 0x18, 0})}));
    }
    std::int32_t loadFont() { return kodb::loadFontFile(u"sweep.shx", 1, nullptr); }
    /// Draws both shapes; eOk when both drew their lines.
    Tarn::ErrorStatus drawBoth()
    {
        mDrawn.lines.clear();
        const bool drew = draw(65) == 0 && draw(66) == 0;
        return drew && mDrawn.lines.size() == 3 ? Tarn::eOk : Tarn::eFilerError;
    }
};

class LoadTrial : public Trial
{
public:
    explicit LoadTrial(FontFileFaultSweep& test) : mTest(test) { mTest.reset(); }
    Tarn::ErrorStatus act() override { return mTest.loadFont() == 1 ? Tarn::eOk : Tarn::eFilerError; }
    void judge(Tarn::ErrorStatus status) override
    {
        if (status != Tarn::eOk) {
            EXPECT_EQ(mTest.loadFont(), 1) << "the load again";
        }
        EXPECT_EQ(mTest.drawBoth(), Tarn::eOk) << "the shapes of the font";
    }

private:
    FontFileFaultSweep& mTest;
};

class DrawTrial : public Trial
{
public:
    explicit DrawTrial(FontFileFaultSweep& test) : mTest(test)
    {
        mTest.reset();
        EXPECT_EQ(mTest.loadFont(), 1);
    }
    Tarn::ErrorStatus act() override { return mTest.drawBoth(); }
    void judge(Tarn::ErrorStatus) override { EXPECT_EQ(mTest.drawBoth(), Tarn::eOk) << "the shapes again"; }

private:
    FontFileFaultSweep& mTest;
};

} // namespace

TEST_F(FontFileFaultSweep, LoadingAndDrawingAShapeFont)
{
    sweepCall("font load", [this] { return std::unique_ptr<Trial>(new LoadTrial(*this)); });
    sweepCall("shape draw", [this] { return std::unique_ptr<Trial>(new DrawTrial(*this)); });
}

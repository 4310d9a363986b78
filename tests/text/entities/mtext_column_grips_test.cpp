// The stretch points of an MText with columns, the drawing of its column grips, its node snap, and what the host
// shows while a long text draws.

#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/text/entities/mtext.h>

#include "fonts/shape_font_fixture.h"
#include "support/recording_draw.h"
#include "support/viewport_sink.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text_fixture.h"

namespace kodb::test {
namespace {

// Two static columns of width 4 and gutter 1 (width 9) and height 6, attached top left at the origin.
std::unique_ptr<KoDbMText> twoColumns(KoDbObjectId style, KoDbMText::AttachmentPoint attachment = KoDbMText::kTopLeft)
{
    auto m = std::make_unique<KoDbMText>();
    EXPECT_EQ(m->setContents(u"AB CD"), 0);
    EXPECT_EQ(m->setTextStyle(style), Tarn::eOk);
    EXPECT_EQ(m->setTextHeight(0.25), Tarn::eOk);
    EXPECT_EQ(m->setAttachment(attachment), Tarn::eOk);
    EXPECT_EQ(m->setWidth(20.0), Tarn::eOk);
    EXPECT_EQ(m->setStaticColumns(4.0, 1.0, 2), Tarn::eOk);
    EXPECT_EQ(m->setHeight(6.0), Tarn::eOk);
    return m;
}

std::vector<KoGePoint3d> stretchPoints(const KoDbMText& m)
{
    KoGePoint3dArray points;
    EXPECT_EQ(m.getStretchPoints(points), Tarn::eOk);
    return std::vector<KoGePoint3d>(points.asArrayPtr(), points.asArrayPtr() + points.length());
}

void expectPoints(const std::vector<KoGePoint3d>& got, const std::vector<KoGePoint3d>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i].isEqualTo(expected[i])) << i << ": " << got[i].x << "," << got[i].y;
}

TEST_F(TextTest, ColumnsStretchByTheirLocationHeightAndWidth)
{
    auto m = twoColumns(mStyle);
    expectPoints(stretchPoints(*m), {KoGePoint3d(0, 0, 0), KoGePoint3d(0, -6, 0), KoGePoint3d(9, 0, 0)});
    auto right = twoColumns(mStyle, KoDbMText::kBottomRight);
    expectPoints(stretchPoints(*right), {KoGePoint3d(0, 0, 0), KoGePoint3d(0, 6, 0), KoGePoint3d(-9, 0, 0)});
    // The width point widens the text and its gutter; the location point moves it; the height point makes it taller.
    KoArray<std::int32_t> width;
    width.append(2);
    ASSERT_EQ(m->moveStretchPointsAt(width, KoGeVector3d(1, 0, 0)), Tarn::eOk);
    double gutter = 0.0;
    ASSERT_EQ(m->getColumnGutterWidth(gutter), Tarn::eOk);
    EXPECT_NEAR(m->width(), 10.0, 1e-12);
    EXPECT_NEAR(gutter, 2.0, 1e-12);
    KoArray<std::int32_t> height;
    height.append(1);
    ASSERT_EQ(m->moveStretchPointsAt(height, KoGeVector3d(0, -1, 0)), Tarn::eOk);
    EXPECT_NEAR(m->height(), 7.0, 1e-12);
    KoArray<std::int32_t> location;
    location.append(0);
    ASSERT_EQ(m->moveStretchPointsAt(location, KoGeVector3d(1, 1, 0)), Tarn::eOk);
    EXPECT_TRUE(m->location().isEqualTo(KoGePoint3d(1, 1, 0)));
    // Columns of their own height have no common height point; a single column no width point.
    auto own = twoColumns(mStyle);
    ASSERT_EQ(own->setDynamicColumns(4.0, 1.0, false), Tarn::eOk);
    ASSERT_EQ(own->setColumnCount(1), Tarn::eOk);
    expectPoints(stretchPoints(*own), {KoGePoint3d(0, 0, 0)});
    // Without columns the grip points stand in: the four corners of a top-left text.
    auto plain = std::make_unique<KoDbMText>();
    ASSERT_EQ(plain->setContents(u"AB"), 0);
    ASSERT_EQ(plain->setTextStyle(mStyle), Tarn::eOk);
    ASSERT_EQ(plain->setWidth(10.0), Tarn::eOk);
    EXPECT_EQ(stretchPoints(*plain).size(), 4u);
}

// In a layout a paper-oriented text has its location grip alone.
TEST_F(TextTest, APaperOrientedTextInALayoutHasOnlyItsLocationGrip)
{
    const KoDbObjectId id = add(twoColumns(mStyle).release());
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
    ASSERT_EQ(m.status(), Tarn::eOk);
    const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(m.object());
    ASSERT_NE(paper, nullptr);
    ASSERT_EQ(paper->setPaperOrientation(m.object(), true), Tarn::eOk);
    for (const bool model : {true, false}) {
        SCOPED_TRACE(model);
        ASSERT_EQ(mDrawing.setTilemode(model), Tarn::eOk);
        KoArray<KoDbGripData*> grips;
        ASSERT_EQ(m->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eOk);
        ASSERT_EQ(grips.length(), model ? 5 : 1);
        EXPECT_TRUE(grips[0]->gripPoint().isEqualTo(m->location()));
        for (int i = 0; i < grips.length(); ++i)
            delete grips[i];
        m->gripStatus(1);
    }
}

// The column width grip draws itself as a filled arrow of two grip sizes pointing along the text; the grips of
// the other kinds keep the annotation grip square.
TEST_F(TextTest, TheColumnGripsDrawThemselves)
{
    const KoDbObjectId id = add(twoColumns(mStyle).release());
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForRead);
    ASSERT_EQ(m.status(), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(m->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 5);
    KoDbGripData* columnWidth = grips[1];
    ASSERT_EQ(static_cast<const MTextGripAppData*>(columnWidth->appData())->kind, 9);
    ViewportSink sink;
    ASSERT_TRUE(columnWidth->viewportDraw());
    // Four pixels to the unit: a grip of 4 pixels makes an arrow 2 units long.
    columnWidth->viewportDraw()(columnWidth, &sink, id, 0, columnWidth->gripPoint(), 4);
    ASSERT_EQ(sink.lines.polygons.size(), 1u);
    const std::vector<KoGePoint3d>& arrow = sink.lines.polygons[0];
    ASSERT_EQ(arrow.size(), 4u);
    EXPECT_TRUE(arrow[0].isEqualTo(KoGePoint3d(5, 0, 0)));
    EXPECT_TRUE(arrow[2].isEqualTo(KoGePoint3d(3.5, 0, 0)));
    // The corner grip of kind 3 is not this routine's.
    ViewportSink other;
    drawMTextAnnotationGrip(*m->mtextImp(), grips[2], &other, id, 0, grips[2]->gripPoint(), 4);
    EXPECT_TRUE(other.lines.polygons.empty());
    for (int i = 0; i < grips.length(); ++i)
        delete grips[i];
    m->gripStatus(1);
}

// The host can switch the node snap of text off.
TEST_F(TextTest, TheHostCanSwitchTheMTextNodeSnapOff)
{
    auto m = std::make_unique<KoDbMText>();
    ASSERT_EQ(m->setContents(u"AB"), 0);
    ASSERT_EQ(m->setTextStyle(mStyle), Tarn::eOk);
    ASSERT_EQ(m->setWidth(10.0), Tarn::eOk);
    const auto snaps = [&] {
        KoGePoint3dArray points;
        KoArray<std::int32_t> ids;
        EXPECT_EQ(m->getOsnapPoints(KoDb::kOsModeNode, 0, KoGePoint3d(), KoGePoint3d(), KoGeMatrix3d(), points, ids),
                  Tarn::eOk);
        return points.length();
    };
    EXPECT_EQ(snaps(), 3);
    KoDbHostPreferences* preferences = getPrefsVariable();
    preferences->textNodeSnapOff = true;
    EXPECT_EQ(snaps(), 0);
    preferences->textNodeSnapOff = false;
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

class NoticeHost : public FontTestHost
{
public:
    class Meter : public KoDbHostApplicationProgressMeter
    {
    public:
        explicit Meter(std::vector<std::u16string>& shown) : mShown(shown) {}
        void start(const char16_t* text) override { mShown.emplace_back(text ? text : u""); }
        void stop() override { mShown.emplace_back(u"stop"); }

    private:
        std::vector<std::u16string>& mShown;
    };
    KoDbHostApplicationProgressMeter* newProgressMeter() override { return new Meter(shown); }
    bool drawsTextFrames(const KoDbDatabase*) override { return frames; }
    std::vector<std::u16string> shown;
    bool frames = false;
};

std::size_t polylinesOf(const RecordingDraw& draw)
{
    return static_cast<std::size_t>(std::count_if(draw.lines().begin(), draw.lines().end(),
                                                  [](const std::string& l) { return l.rfind("polyline", 0) == 0; }));
}

// Laying out more than 4000 units shows the host's notice for the time of the drawing; a document that shows
// texts as frames gets the frame of the box too.
TEST(MTextDrawing, LongTextsShowANoticeAndFramesAreDrawnWhenAskedFor)
{
    NoticeHost host;
    for (const std::size_t length : {std::size_t{4000}, std::size_t{4001}}) {
        KoDbMText m;
        ASSERT_EQ(m.setContents(std::u16string(length, u'x').c_str()), 0);
        RecordingDraw draw;
        host.shown.clear();
        EXPECT_TRUE(m.worldDraw(&draw));
        EXPECT_EQ(host.shown.size(), length > 4000 ? 2u : 0u) << length;
        EXPECT_EQ(polylinesOf(draw), 0u);
    }
    EXPECT_EQ(host.shown.back(), u"stop");
    host.frames = true;
    KoDbMText framed;
    ASSERT_EQ(framed.setContents(u"AB"), 0);
    ASSERT_EQ(framed.setWidth(10.0), Tarn::eOk);
    RecordingDraw draw;
    EXPECT_TRUE(framed.worldDraw(&draw));
    EXPECT_EQ(polylinesOf(draw), 1u);
}

} // namespace
} // namespace kodb::test

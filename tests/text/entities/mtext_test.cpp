// The MText: its values and limits, its per-scale data, its filing in both formats and every version, its
// geometry, transforms and grips, and what it draws and explodes into.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/recording/command_buffer.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/process_settings.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/mtext_context_data.h>
#include <kodb/text/entities/text.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/undo/undo_controller_imp.h"
#include "entities/curves/curve/grip_geometry.h"
#include "fields/values/memory_ztx_filer.h"
#include "fonts/font_state.h"
#include "objects/scales/context_data_state.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/recording_draw.h"
#include "symbols/text_styles/text_style_font.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/mtext/mtext_loader.h"
#include "text/entities/mtext/mtext_size.h"
#include "text_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace kodb::test {
namespace {

constexpr double kPi = std::numbers::pi;

struct MTextState
{
    std::u16string contents;
    KoGePoint3d location;
    KoGeVector3d direction, normal;
    double textHeight, width, height, lineSpacing;
    std::int32_t attachment, flow, lineSpacingStyle;
    bool fill;
    bool operator==(const MTextState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MTextState& s)
{
    return out << std::string(s.contents.begin(), s.contents.end()) << " at " << s.location.x << "," << s.location.y
               << "," << s.location.z << " dir " << s.direction.x << "," << s.direction.y << " height " << s.textHeight
               << " width " << s.width << "x" << s.height << " attach " << s.attachment << " flow " << s.flow
               << " spacing " << s.lineSpacingStyle << "/" << s.lineSpacing << " fill " << s.fill;
}

MTextState stateOf(const KoDbMText& m)
{
    char16_t* contents = m.contents();
    MTextState s{contents,       m.location(),      m.direction(),        m.normal(),
                 m.textHeight(), m.width(),         m.height(),           m.lineSpacingFactor(),
                 m.attachment(), m.flowDirection(), m.lineSpacingStyle(), m.backgroundFillOn()};
    delete[] contents;
    return s;
}

std::unique_ptr<KoDbMText> makeMText(KoDbObjectId style, const char16_t* contents = u"AB CD")
{
    auto m = std::make_unique<KoDbMText>();
    EXPECT_EQ(m->setContents(contents), 0);
    EXPECT_EQ(m->setTextStyle(style), Tarn::eOk);
    EXPECT_EQ(m->setTextHeight(2.0), Tarn::eOk);
    EXPECT_EQ(m->setLocation(KoGePoint3d(1, 2, 0)), Tarn::eOk);
    EXPECT_EQ(m->setWidth(20.0), Tarn::eOk);
    return m;
}

// Contents handed over as a string are stored as the same text given by its characters: a null ends them, and the
// limit cuts them as it cuts a text.
TEST(MText, ContentsHandedOverAreStoredAsTheirText)
{
    TestHost host;
    const std::size_t limit = KoDbImpMText::kMaxContents;
    std::u16string cutInPair(limit + 5, u'x');
    cutInPair[limit - 1] = u'\xD83D';
    cutInPair[limit] = u'\xDE00';
    const std::u16string cases[] = {u"",
                                    u"12.50",
                                    u"{\\fArial|b1;4.0}\\P<>",
                                    std::u16string(u"before\0after", 12),
                                    std::u16string(limit + 1, u'y'),
                                    cutInPair};
    for (const std::u16string& text : cases) {
        KoDbMText byCharacters;
        KoDbMText handedOver;
        const std::int32_t answer = byCharacters.setContents(text.c_str());
        EXPECT_EQ(kodb::setMTextContents(handedOver, std::u16string(text)), answer) << text.size();
        EXPECT_EQ(stateOf(handedOver), stateOf(byCharacters));
        EXPECT_EQ(handedOver.mtextImp()->contents, byCharacters.mtextImp()->contents);
        EXPECT_EQ(handedOver.mtextImp()->contentsTruncated, byCharacters.mtextImp()->contentsTruncated);
        EXPECT_EQ(handedOver.hasFields(), byCharacters.hasFields());
    }
}

TEST(MText, ValuesAreCheckedBeforeTheyAreStored)
{
    TestHost host;
    KoDbMText m;
    EXPECT_EQ(m.attachment(), KoDbMText::kTopLeft);
    EXPECT_EQ(m.setContents(std::u16string(32000, u'a').c_str()), 0);
    EXPECT_EQ(m.setContents(std::u16string(32001, u'a').c_str()), 1);
    char16_t* contents = m.contents();
    EXPECT_EQ(std::u16string(contents).size(), 32000u);
    delete[] contents;
    // Contents that a file holds past the limit are cut before a character that would lose its second half.
    m.mtextImp()->contents = std::u16string(31999, u'a') + u"\U0001F600b";
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(m.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbMText read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.mtextImp()->contents, std::u16string(31999, u'a'));
    EXPECT_EQ(m.setLineSpacingFactor(0.25), Tarn::eOk);
    EXPECT_EQ(m.setLineSpacingFactor(4.0), Tarn::eOk);
    EXPECT_EQ(m.setLineSpacingFactor(4.0001), Tarn::eInvalidInput);
    EXPECT_EQ(m.lineSpacingFactor(), 4.0);
    for (const int d : {0, 2, 4, 6})
        EXPECT_EQ(m.setFlowDirection(static_cast<KoDbMText::FlowDirection>(d)), Tarn::eInvalidInput) << d;
    EXPECT_EQ(m.setFlowDirection(KoDbMText::kTtoB), Tarn::eOk);
    EXPECT_EQ(m.setTextHeight(0.0), Tarn::eInvalidInput);
    EXPECT_EQ(m.setAttachment(static_cast<KoDbMText::AttachmentPoint>(10)), Tarn::eInvalidInput);

    EXPECT_EQ(m.setColumnType(KoDbMText::kStaticColumns), Tarn::eNotApplicable); // no width yet
    ASSERT_EQ(m.setWidth(5.0), Tarn::eOk);
    EXPECT_EQ(m.setStaticColumns(10.0, 2.0, 101), Tarn::eInvalidInput);
    ASSERT_EQ(m.setStaticColumns(10.0, 2.0, 3), Tarn::eOk);
    EXPECT_EQ(m.width(), 34.0);
    // Each size of static columns fits the width to them again.
    ASSERT_EQ(m.setColumnCount(2), Tarn::eOk);
    EXPECT_EQ(m.width(), 22.0);
    ASSERT_EQ(m.setColumnWidth(4.0), Tarn::eOk);
    EXPECT_EQ(m.width(), 10.0);
    ASSERT_EQ(m.setColumnGutterWidth(1.0), Tarn::eOk);
    EXPECT_EQ(m.width(), 9.0);
    EXPECT_EQ(m.setColumnGutterWidth(-1.0), Tarn::eInvalidInput);
    // A size that is no finite real would make the width so too.
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
        EXPECT_EQ(m.setColumnWidth(bad), Tarn::eInvalidInput) << bad;
        EXPECT_EQ(m.setColumnGutterWidth(bad), Tarn::eInvalidInput) << bad;
    }
    EXPECT_EQ(m.width(), 9.0);
    KoDbMText plain;
    EXPECT_EQ(plain.setColumnCount(2), Tarn::eNotApplicable);
    EXPECT_EQ(plain.setColumnGutterWidth(1.0), Tarn::eNotApplicable);
    EXPECT_EQ(m.setColumnCount(0), Tarn::eInvalidInput);
    EXPECT_EQ(m.setColumnWidth(0.0), Tarn::eInvalidInput);
    ASSERT_EQ(m.setDynamicColumns(10.0, 0.0, true), Tarn::eOk);
    double height = 0.0;
    EXPECT_EQ(m.getColumnHeight(0, height), Tarn::eNotApplicable);

    double factor = 0.0;
    EXPECT_EQ(m.getBackgroundScaleFactor(factor), Tarn::eNotApplicable);
    ASSERT_EQ(m.setBackgroundFill(true), Tarn::eOk);
    ASSERT_EQ(m.getBackgroundScaleFactor(factor), Tarn::eOk);
    EXPECT_EQ(factor, 1.5);
    EXPECT_TRUE(m.useBackgroundColorOn());
    ASSERT_EQ(m.setBackgroundScaleFactor(2.0), Tarn::eOk);
    ASSERT_EQ(m.setBackgroundFill(false), Tarn::eOk);
    ASSERT_EQ(m.setBackgroundFill(true), Tarn::eOk);
    ASSERT_EQ(m.getBackgroundScaleFactor(factor), Tarn::eOk);
    EXPECT_EQ(factor, 2.0);
}

TEST(MTextContextData, PlacesItsBoxByItsAttachment)
{
    TestHost host;
    KoDbMTextObjectContextData data;
    EXPECT_EQ(data.columnType(), KoDbMText::kNoColumns);
    EXPECT_TRUE(data.columnAutoHeight());
    ASSERT_EQ(data.setDefinedWidth(-5.0), Tarn::eOk);
    EXPECT_EQ(data.definedWidth(), 0.0);
    ASSERT_EQ(data.setColumnCount(3), Tarn::eOk);
    EXPECT_EQ(data.columnCount(), 0); // no columns: the setter changes nothing
    ASSERT_EQ(data.setColumnType(KoDbMText::kStaticColumns), Tarn::eOk);
    ASSERT_EQ(data.setColumnCount(3), Tarn::eOk);
    EXPECT_EQ(data.columnCount(), 3);
    ASSERT_EQ(data.setColumnType(KoDbMText::kNoColumns), Tarn::eOk);
    EXPECT_EQ(data.columnCount(), 0);

    ASSERT_EQ(data.setAttachment(KoDbMText::kBottomCenter), Tarn::eOk);
    ASSERT_EQ(data.setHorizontalMode(KoDb::kTextMid), Tarn::eOk);
    EXPECT_EQ(data.attachment(), 22);

    ASSERT_EQ(data.setAttachment(KoDbMText::kTopLeft), Tarn::eOk);
    ASSERT_EQ(data.setDefinedWidth(10.0), Tarn::eOk);
    ASSERT_EQ(data.setDefinedHeight(5.0), Tarn::eOk);
    EXPECT_EQ(data.setAttachmentMovingLocation(static_cast<KoDbMText::AttachmentPoint>(0), KoGeVector3d::kZAxis, 1.0),
              Tarn::eInvalidInput);
    ASSERT_EQ(data.setAttachmentMovingLocation(KoDbMText::kBottomRight, KoGeVector3d::kZAxis, 1.0), Tarn::eOk);
    EXPECT_TRUE(data.location().isEqualTo(KoGePoint3d(10, -5, 0)));

    // A mirror that keeps the reading direction flips top and bottom.
    ASSERT_EQ(data.setAttachment(KoDbMText::kBottomLeft), Tarn::eOk);
    ASSERT_EQ(data.setDirection(KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    const KoGeMatrix3d aboutX = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kYAxis));
    ASSERT_EQ(data.transformBy(aboutX, KoGeVector3d::kZAxis, kPi, true, 1.0), Tarn::eOk);
    EXPECT_EQ(data.attachment(), KoDbMText::kTopLeft);

    KoArray<KoGePoint3d> corners;
    ASSERT_EQ(data.setAttachment(KoDbMText::kTopLeft), Tarn::eOk);
    ASSERT_EQ(data.setDirection(KoGeVector3d::kXAxis), Tarn::eOk);
    ASSERT_EQ(data.setLocation(KoGePoint3d::kOrigin), Tarn::eOk);
    data.getCorners(corners, KoGeVector3d::kZAxis, false, 1.0);
    ASSERT_EQ(corners.length(), 4);
    EXPECT_TRUE(corners[3].isEqualTo(KoGePoint3d(10, -5, 0)));

    // The audit repairs an invalid measured size to 0, not just counting it.
    data.mtextImp()->values.actualWidth = std::nan("");
    KoDbAuditInfo info;
    info.setFixErrors(true);
    EXPECT_EQ(data.audit(&info, nullptr), Tarn::eFixedAllErrors);
    EXPECT_EQ(data.actualWidth(), 0.0);
}

// The setters refuse, changing nothing, what the MText's own setters refuse and what a file could not give back:
// the data still files and reads back whole after every refusal.
// The angle of an MText is measured from the x axis of the user coordinate system of the drawing that holds it,
// though another drawing's globals are the working ones; a text in no drawing takes the working coordinate system.
TEST(MTextContextData, TheAngleIsTakenInTheCoordinateSystemOfTheTextsOwnDrawing)
{
    TestHost host;
    KoDbGlobals own, working;
    host.setWorkingGlobals(&own);
    {
        KoDbDatabase drawing(true, true);
        host.setWorkingGlobals(&working);
        kodb::LegacyUcsPlane quarterTurn; // x along the world's y
        quarterTurn.xAxis[0] = 0.0;
        quarterTurn.xAxis[1] = 1.0;
        quarterTurn.yAxis[0] = -1.0;
        quarterTurn.yAxis[1] = 0.0;
        setcs(quarterTurn, &drawing);
        kodb::LegacyUcsPlane halfTurn; // x along the world's -x
        halfTurn.xAxis[0] = -1.0;
        halfTurn.yAxis[1] = -1.0;
        setcs(halfTurn, nullptr);
        ASSERT_NEAR(own.legacyState().ucsAngle, kPi / 2, 1e-12);
        ASSERT_NEAR(working.legacyState().ucsAngle, kPi, 1e-12);

        auto outside = std::make_unique<KoDbMText>();
        ASSERT_EQ(outside->setRotation(0.25), Tarn::eOk);
        EXPECT_TRUE(outside->direction().isEqualTo(KoGeVector3d(std::cos(kPi + 0.25), std::sin(kPi + 0.25), 0)));
        EXPECT_NEAR(outside->rotation(), 0.25, 1e-12);

        const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), new KoDbMText);
        KoDbObjectPointer<KoDbMText> inside(id, KoDb::kForWrite);
        ASSERT_EQ(inside.status(), Tarn::eOk);
        ASSERT_EQ(inside->setRotation(0.25), Tarn::eOk);
        EXPECT_TRUE(inside->direction().isEqualTo(KoGeVector3d(std::cos(kPi / 2 + 0.25), std::sin(kPi / 2 + 0.25), 0)))
            << inside->direction().x << "," << inside->direction().y;
        EXPECT_NEAR(inside->rotation(), 0.25, 1e-12);
        ASSERT_EQ(inside->setDirection(KoGeVector3d(0, 1, 0)), Tarn::eOk);
        EXPECT_NEAR(inside->rotation(), 0.0, 1e-12);
        ASSERT_EQ(inside->setNormal(KoGeVector3d(0, 0, 1)), Tarn::eOk);
        EXPECT_TRUE(inside->direction().isEqualTo(KoGeVector3d(0, 1, 0)));
        (void)inside.close();
    }
    host.setWorkingGlobals(nullptr);
}

TEST(MTextContextData, RefusesWhatItsFilesOrALayoutCouldNotTake)
{
    TestHost host;
    using Data = KoDbMTextObjectContextData;
    Data data;
    ASSERT_EQ(data.setColumnType(KoDbMText::kDynamicColumns), Tarn::eOk);
    ASSERT_EQ(data.setColumnAutoHeight(false), Tarn::eOk);
    ASSERT_EQ(data.setColumnCount(2), Tarn::eOk);
    ASSERT_EQ(data.setColumnHeight(1, 7.0), Tarn::eOk);
    ASSERT_EQ(data.setDefinedWidth(10.0), Tarn::eOk);
    const auto values = [](const Data& d) {
        std::ostringstream out;
        out << d.location().x << d.location().y << d.location().z << ' ' << d.direction().x << d.direction().y
            << d.direction().z << ' ' << d.definedWidth() << d.actualWidth() << d.definedHeight() << d.actualHeight()
            << ' ' << d.columnType() << d.columnCount() << d.columnWidth() << d.columnGutter() << d.columnHeight(0)
            << d.columnHeight(1);
        return out.str();
    };
    const std::string before = values(data);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, std::function<Tarn::ErrorStatus(Data&)>> refused[] = {
        {"location NaN", [&](Data& d) { return d.setLocation(KoGePoint3d(nan, 0, 0)); }},
        {"location infinite", [&](Data& d) { return d.setLocation(KoGePoint3d(0, 0, -inf)); }},
        {"direction NaN", [&](Data& d) { return d.setDirection(KoGeVector3d(1, nan, 0)); }},
        {"direction without length", [](Data& d) { return d.setDirection(KoGeVector3d(0, 0, 0)); }},
        {"defined width NaN", [&](Data& d) { return d.setDefinedWidth(nan); }},
        {"actual width infinite", [&](Data& d) { return d.setActualWidth(inf); }},
        {"defined height NaN", [&](Data& d) { return d.setDefinedHeight(nan); }},
        {"actual height infinite", [&](Data& d) { return d.setActualHeight(inf); }},
        {"column type 3", [](Data& d) { return d.setColumnType(static_cast<KoDbMText::ColumnType>(3)); }},
        {"column count 101", [](Data& d) { return d.setColumnCount(101); }},
        {"column count -1", [](Data& d) { return d.setColumnCount(-1); }},
        {"column width NaN", [&](Data& d) { return d.setColumnWidth(nan); }},
        {"column gutter infinite", [&](Data& d) { return d.setColumnGutter(inf); }},
        {"column height NaN", [&](Data& d) { return d.setColumnHeight(0, nan); }},
        {"column height past any count", [](Data& d) { return d.setColumnHeight(100, 1.0); }},
        {"column height far past",
         [](Data& d) { return d.setColumnHeight(std::numeric_limits<std::int32_t>::max(), 1.0); }},
    };
    for (const auto& [what, set] : refused) {
        EXPECT_EQ(set(data), Tarn::eInvalidInput) << what;
        EXPECT_EQ(values(data), before) << what;
    }
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    ASSERT_EQ(data.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    Data read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(values(read), before);

    // What the setters still take: a negative size stores 0, a negative column height (what a layout
    // measured) stays, an attachment of the single-line forms is taken.
    EXPECT_EQ(data.setActualWidth(-1.0), Tarn::eOk);
    EXPECT_EQ(data.actualWidth(), 0.0);
    EXPECT_EQ(data.setColumnHeight(0, -3.0), Tarn::eOk);
    EXPECT_EQ(data.columnHeight(0), -3.0);
    EXPECT_EQ(data.setAttachment(static_cast<KoDbMText::AttachmentPoint>(22)), Tarn::eOk);

    // The MText answers the refusal of its height, where it answered eOk with nothing stored.
    KoDbMText m;
    EXPECT_EQ(m.setHeight(nan), Tarn::eInvalidInput);
}

TEST(MTextContextData, ExchangeRecordsNeedEveryGroup)
{
    TestHost host;
    KoDbDatabase database(false, true);
    KoDbMTextObjectContextData data;
    ASSERT_EQ(data.setAttachment(KoDbMText::kMiddleCenter), Tarn::eOk);
    ASSERT_EQ(data.setColumnType(KoDbMText::kDynamicColumns), Tarn::eOk);
    ASSERT_EQ(data.setColumnAutoHeight(false), Tarn::eOk);
    ASSERT_EQ(data.setColumnCount(2), Tarn::eOk);
    ASSERT_EQ(data.setColumnHeight(1, 7.0), Tarn::eOk);
    const auto readBack = [&](std::int16_t drop) {
        BagOutFiler out;
        EXPECT_EQ(data.ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        for (resbuf* item = chain; item && item->rbnext; item = item->rbnext)
            if (item->rbnext->restype == drop) {
                resbuf* gone = item->rbnext;
                item->rbnext = gone->rbnext;
                gone->rbnext = nullptr;
                (void)koutRelRb(gone);
                break;
            }
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbMTextObjectContextData read;
        const Tarn::ErrorStatus status = read.ztxInFields(&in);
        (void)koutRelRb(chain);
        return std::pair{status, read.columnHeight(1)};
    };
    EXPECT_EQ(readBack(-1), std::pair(Tarn::eOk, 7.0));
    EXPECT_EQ(readBack(43).first, Tarn::eMissingZtxField);

    // An attachment of 0 in the file (the 70 after the scale's 340) is read as top left.
    BagOutFiler out;
    ASSERT_EQ(data.ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    bool afterScale = false;
    for (resbuf* item = chain; item; item = item->rbnext) {
        if (item->restype == 340)
            afterScale = true;
        else if (afterScale && item->restype == 70) {
            item->resval.rint = 0;
            break;
        }
    }
    ASSERT_TRUE(afterScale);
    {
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        KoDbMTextObjectContextData read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
        EXPECT_EQ(read.attachment(), KoDbMText::kTopLeft);
    }
    (void)koutRelRb(chain);
}

TEST_F(TextTest, MTextInEveryVersionAndBothFormatsComesBack)
{
    auto m = makeMText(mStyle, u"{\\LAB} CD\\PEF");
    ASSERT_EQ(m->setAttachment(KoDbMText::kMiddleCenter), Tarn::eOk);
    ASSERT_EQ(m->setLineSpacingStyle(KoDb::kExactly), Tarn::eOk);
    ASSERT_EQ(m->setBackgroundFill(true), Tarn::eOk);
    ASSERT_EQ(m->setHeight(6.0), Tarn::eOk);
    const MTextState state = stateOf(*m);
    for (const KoDb::KoDbZsfVersion version :
         {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsfCurrent}) {
        SCOPED_TRACE(version);
        KoDbMemoryZsfFiler filer;
        filer.setAllowNoDatabase(true);
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(m->zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbMText read;
        ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
        MTextState got = stateOf(read);
        // What older formats leave out of the record.
        if (version <= KoDb::kZsf2007)
            got.height = state.height;
        if (version < KoDb::kZsf2007)
            got.fill = state.fill;
        if (version <= KoDb::kZsfR14) {
            got.lineSpacingStyle = state.lineSpacingStyle;
            got.lineSpacing = state.lineSpacing;
        }
        EXPECT_EQ(got, state);
    }
    // An entity list carries everything, the placement of the current scale among it.
    BagOutFiler out;
    ASSERT_EQ(m->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    BagInFiler in(chain->rbnext, &mDrawing);
    in.haltAtClassBoundries(true);
    KoDbMText read;
    const Tarn::ErrorStatus status = read.ztxInFields(&in);
    EXPECT_TRUE(status == Tarn::eOk || status == Tarn::eEndOfFile) << status;
    MTextState got = stateOf(read);
    EXPECT_NEAR(got.direction.x, 1.0, 1e-12);
    got.direction = state.direction;
    EXPECT_EQ(got, state);
    (void)koutRelRb(chain);
}

// Older versions file contents in the drawing's code page, a character that it lacks as an escape; reading resolves
// the escapes of the text and leaves an escaped backslash, and the text after it, as written.
TEST_F(TextTest, MultibyteContentsOfOlderVersionsComeBackWide)
{
    const std::u16string contents = u"{\\fArial|b0|i0|c0;\u0416}\\\\U+0041 \u00B0\\P\u00E9";
    auto m = makeMText(mStyle, contents.c_str());
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        KoDbMemoryZsfFiler filer;
        filer.setAllowNoDatabase(true);
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        ASSERT_EQ(m->zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbMText read;
        ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(stateOf(read).contents, contents);
    }
    // The bytes of a Japanese drawing: a character whose second byte is a backslash stays one character.
    kodb::MTextLoader loader;
    EXPECT_EQ(loader.load("\x83\x5C\\P{\\C1;\x93\xFA}", 932), u"\u30BD\\P{\\C1;\u65E5}");
    EXPECT_EQ(loader.load("\\U+0416", 0), u"\u0416");
}

TEST_F(TextTest, AnEarlyReleaseThirteenRecordSpellsOutTheStylesDirection)
{
    KoDbObject* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, mStyle, KoDb::kForWrite), Tarn::eOk);
    KoDbTextStyleTableRecord::cast(record)->setIsVertical(1);
    ASSERT_EQ(record->close(), Tarn::eOk);
    struct Case
    {
        KoDb::KoDbZsfVersion version;
        std::int32_t maintenance, flow, written, read;
    };
    // Only an early release 13 target (maintenance 127 or less) resolves "by style"; reading such a file takes
    // the style's own direction back to "by style", and leaves every other direction alone.
    const Case cases[] = {
        {KoDb::kZsfR13, 100, KoDbMText::kByStyle, KoDbMText::kTtoB, KoDbMText::kByStyle},
        {KoDb::kZsfR13, 100, KoDbMText::kLtoR, KoDbMText::kLtoR, KoDbMText::kLtoR},
        {KoDb::kZsfR13, 100, KoDbMText::kRtoL, KoDbMText::kRtoL, KoDbMText::kRtoL},
        {KoDb::kZsfR13, 127, KoDbMText::kTtoB, KoDbMText::kTtoB, KoDbMText::kByStyle},
        {KoDb::kZsfR13, 128, KoDbMText::kByStyle, KoDbMText::kByStyle, KoDbMText::kByStyle},
        {KoDb::kZsfR14, 0, KoDbMText::kTtoB, KoDbMText::kTtoB, KoDbMText::kTtoB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.maintenance << " flow " << c.flow);
        auto m = makeMText(mStyle);
        m->mtextImp()->flowDirection = c.flow;
        KoDbMemoryZsfFiler filer;
        filer.setDatabase(&mDrawing);
        filer.setVersion(c.version, static_cast<KoDb::MaintenanceReleaseVersion>(c.maintenance));
        ASSERT_EQ(m->mtextImp()->zsfOutFields(&filer), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoGePoint3d point;
        KoGeVector3d vector;
        double real = 0.0;
        KoDbHardPointerId style;
        std::int32_t attachment = 0;
        std::int32_t flow = 0;
        (void)filer.readPoint3d(&point);
        (void)filer.readVector3d(&vector);
        (void)filer.readVector3d(&vector);
        (void)filer.readDouble(&real);
        (void)filer.readHardPointerId(&style);
        (void)filer.readDouble(&real);
        (void)filer.readInt32(&attachment);
        ASSERT_EQ(filer.readInt32(&flow), Tarn::eOk);
        EXPECT_EQ(flow, c.written);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbMText read;
        ASSERT_EQ(read.setTextStyle(mStyle), Tarn::eOk);
        ASSERT_EQ(read.mtextImp()->zsfInFields(&filer), Tarn::eOk);
        EXPECT_EQ(read.flowDirection(), c.read);
    }
}

TEST_F(TextTest, TheMTextAuditRepairsDirectionAndSpacing)
{
    const KoDbObjectId id = add(makeMText(mStyle).release());
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    KoDbImpMText& m = *KoDbMText::cast(object)->mtextImp();
    m.flowDirection = 0;
    m.lineSpacingStyle = 3;
    KoDbAuditInfo check;
    EXPECT_EQ(KoDbMText::cast(object)->audit(&check), Tarn::eLeftErrorsUnfixed);
    EXPECT_EQ(check.numErrors(), 2);
    EXPECT_EQ(m.flowDirection, 0);
    KoDbAuditInfo info;
    info.setFixErrors(true);
    EXPECT_EQ(KoDbMText::cast(object)->audit(&info), Tarn::eFixedAllErrors);
    EXPECT_EQ(info.numErrors(), 2);
    EXPECT_EQ(m.flowDirection, KoDbMText::kByStyle);
    EXPECT_EQ(m.lineSpacingStyle, KoDb::kAtLeast);
    (void)object->close();
}

// The contents go out in pieces of 250 characters, the last one in code 1 (empty for empty contents); codes read
// back as the older values they stand for, and a text past the limit is cut.
TEST_F(TextTest, MTextExchangeGroupsOfContentsAttachmentAndFlow)
{
    const auto groups = [](const KoDbMText& m, std::int16_t code) {
        BagOutFiler out;
        EXPECT_EQ(m.ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        std::vector<std::size_t> sizes;
        for (const resbuf* item = chain; item; item = item->rbnext)
            if (item->restype == code)
                sizes.push_back(std::u16string_view(item->resval.rstring ? item->resval.rstring : u"").size());
        (void)koutRelRb(chain);
        return sizes;
    };
    const std::u16string a251(251, u'a');
    EXPECT_EQ(groups(*makeMText(mStyle, a251.c_str()), 3), std::vector<std::size_t>{250});
    EXPECT_EQ(groups(*makeMText(mStyle, a251.c_str()), 1), std::vector<std::size_t>{1});
    const std::u16string a250(250, u'a');
    EXPECT_TRUE(groups(*makeMText(mStyle, a250.c_str()), 3).empty());
    EXPECT_EQ(groups(*makeMText(mStyle, a250.c_str()), 1), std::vector<std::size_t>{250});
    EXPECT_EQ(groups(*makeMText(mStyle, u""), 1), std::vector<std::size_t>{0});

    // Read back with one group set to a value of the older forms.
    auto m = makeMText(mStyle);
    const auto readWith = [&](std::int16_t code, std::int32_t value) {
        BagOutFiler out;
        EXPECT_EQ(m->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        for (resbuf* item = chain; item; item = item->rbnext)
            if (item->restype == code)
                item->resval.rint = static_cast<std::int16_t>(value);
        BagInFiler in(chain->rbnext, &mDrawing);
        in.haltAtClassBoundries(true);
        auto read = std::make_unique<KoDbMText>();
        EXPECT_EQ(read->ztxInFields(&in), Tarn::eOk);
        (void)koutRelRb(chain);
        return read;
    };
    EXPECT_EQ(readWith(71, 0)->attachment(), KoDbMText::kTopLeft);
    EXPECT_EQ(readWith(71, 10)->attachment(), KoDbMText::kTopLeft);
    EXPECT_EQ(readWith(72, 7)->flowDirection(), KoDbMText::kByStyle);

    // An empty text reads back as no contents; a text past the limit keeps its first 32000 characters.
    for (const std::size_t length : {std::size_t{0}, std::size_t{33000}}) {
        BagOutFiler out;
        auto holder = makeMText(mStyle, u"x");
        EXPECT_EQ(holder->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        for (resbuf* item = chain; item; item = item->rbnext)
            if (item->restype == 1) {
                std::free(item->resval.rstring);
                item->resval.rstring = nullptr;
                (void)koutNewString(std::u16string(length, u'b').c_str(), item->resval.rstring);
            }
        BagInFiler in(chain->rbnext, &mDrawing);
        in.haltAtClassBoundries(true);
        KoDbMText read;
        EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
        (void)koutRelRb(chain);
        char16_t* contents = read.contents();
        EXPECT_EQ(std::u16string(contents ? contents : u"").size(), std::min<std::size_t>(length, 32000)) << length;
        delete[] contents;
    }
}

TEST_F(TextTest, TheMTextExchangeReaderKeepsItsGroupsConsistent)
{
    auto m = makeMText(mStyle);
    const auto readWith = [&](auto change) {
        BagOutFiler out;
        EXPECT_EQ(m->ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        change(chain);
        BagInFiler in(chain->rbnext, &mDrawing);
        in.haltAtClassBoundries(true);
        KoDbMText read;
        const Tarn::ErrorStatus status = read.ztxInFields(&in);
        (void)koutRelRb(chain);
        return std::pair{status, read.useBackgroundColorOn()};
    };
    // The drawing's background colour as the fill's colour needs no colour groups.
    ASSERT_EQ(m->setBackgroundFill(true), Tarn::eOk);
    ASSERT_EQ(m->setBackgroundFill(false), Tarn::eOk);
    const auto [status, useBackground] = readWith([](resbuf*) {});
    EXPECT_EQ(status, Tarn::eOk);
    EXPECT_TRUE(useBackground);
    // A fill of its own without its colour is refused.
    ASSERT_EQ(m->setBackgroundFill(true), Tarn::eOk);
    const auto refused = readWith([](resbuf* chain) {
        for (resbuf* item = chain; item && item->rbnext; item = item->rbnext)
            while (item->rbnext && (item->rbnext->restype == 63 || item->rbnext->restype == 421 ||
                                    item->rbnext->restype == 45 || item->rbnext->restype == 441)) {
                resbuf* gone = item->rbnext;
                item->rbnext = gone->rbnext;
                gone->rbnext = nullptr;
                (void)koutRelRb(gone);
            }
    });
    EXPECT_EQ(refused.first, Tarn::eMissingZtxField);
}

TEST_F(TextTest, ColumnGroupsTakeAtMostTheirCountOfHandles)
{
    KoDbMText m;
    const KoDbObjectId a = add(makeText(u"A").release());
    const auto build = [&](std::int16_t count, int handles) {
        resbuf* head = koutNewRb(1070);
        head->resval.rint = count;
        resbuf* tail = head;
        for (int i = 0; i < handles; ++i) {
            tail->rbnext = koutNewRb(1005);
            tail = tail->rbnext;
            char16_t text[32];
            const std::string hex = [&] {
                std::ostringstream s;
                s << std::hex << std::uppercase << a.handle().value();
                return s.str();
            }();
            std::copy(hex.begin(), hex.end(), text);
            text[hex.size()] = 0;
            (void)koutNewString(text, tail->resval.rstring);
        }
        tail->rbnext = koutNewRb(1000);
        (void)koutNewString(u"TARN_MTEXT_COLUMNS_END", tail->rbnext->resval.rstring);
        return head;
    };
    for (const auto& [count, handles, handled] :
         {std::tuple{2, 2, true}, std::tuple{1, 3, false}, std::tuple{0, 1, true}, std::tuple{101, 0, true}}) {
        resbuf* chain = build(static_cast<std::int16_t>(count), handles);
        const resbuf* item = chain;
        EXPECT_EQ(kodb::applyMTextGroupCode(&m, item, 47, nullptr), handled) << count << " " << handles;
        (void)koutRelRb(chain);
    }
    EXPECT_EQ(m.mtextImp()->savedColumnIds.size(), 2u);
    resbuf* factor = koutNewRb(1040);
    factor->resval.rreal = 10.0;
    const resbuf* item = factor;
    EXPECT_TRUE(kodb::applyMTextGroupCode(&m, item, 44, nullptr));
    EXPECT_EQ(m.lineSpacingFactor(), 4.0);
    (void)koutRelRb(factor);
}

std::int32_t keepsTheMiddle()
{
    return 0;
}

struct MiddleKeepingHost : TarnInternalServices
{
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        return number == KoDbHostCallback::kMTextHalfResize ? reinterpret_cast<TarnHostFunction>(&keepsTheMiddle)
                                                            : nullptr;
    }
};

// With a corner attachment the corner at the location is the location grip; the other corners resize the box,
// and a middle attachment follows a moved side by half only when the host keeps the middle.
TEST_F(TextTest, MTextCornerGripsResizeFromTheSideTheyStandOn)
{
    auto m = makeMText(mStyle);
    ASSERT_EQ(m->setHeight(5.0), Tarn::eOk);
    ASSERT_EQ(m->setAttachment(KoDbMText::kBottomRight), Tarn::eOk);
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes, ids;
    ASSERT_EQ(m->getGripPoints(points, modes, ids), Tarn::eOk);
    ASSERT_EQ(points.length(), 4);
    EXPECT_TRUE(points[3].isEqualTo(m->location()));

    KoArray<std::int32_t> topLeft;
    topLeft.append(0);
    ASSERT_EQ(m->moveGripPointsAt(topLeft, KoGeVector3d(-2, 1, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(m->width(), 22.0);
    EXPECT_DOUBLE_EQ(m->height(), 6.0);
    EXPECT_TRUE(m->location().isEqualTo(KoGePoint3d(1, 2, 0)));

    KoArray<std::int32_t> atLocation;
    atLocation.append(3);
    ASSERT_EQ(m->moveGripPointsAt(atLocation, KoGeVector3d(1, 1, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(m->width(), 22.0);
    EXPECT_TRUE(m->location().isEqualTo(KoGePoint3d(2, 3, 0)));

    // Middle centre: grip 2 is the top right corner (the location comes first).
    ASSERT_EQ(m->setAttachment(KoDbMText::kMiddleCenter), Tarn::eOk);
    const KoGePoint3d before = m->location();
    KoArray<std::int32_t> topRight;
    topRight.append(2);
    ASSERT_EQ(m->moveGripPointsAt(topRight, KoGeVector3d(2, 2, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(m->width(), 24.0);
    EXPECT_TRUE(m->location().isEqualTo(before));
    MiddleKeepingHost services;
    mHost.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    ASSERT_EQ(m->moveGripPointsAt(topRight, KoGeVector3d(2, 2, 0)), Tarn::eOk);
    kodbFillHostCallbackTable(nullptr);
    mHost.setInternalServices(nullptr);
    EXPECT_DOUBLE_EQ(m->width(), 26.0);
    EXPECT_TRUE(m->location().isEqualTo(before + KoGeVector3d(1, 1, 0)));
}

// The mask is filled in the fill's colour, so that the text drawn over it shows; the traits are given back.
TEST_F(TextTest, MTextBackgroundMaskIsFilledInItsOwnColour)
{
    auto m = makeMText(mStyle);
    ASSERT_EQ(m->setBackgroundFill(true), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setRGB(255, 0, 0), Tarn::eOk);
    ASSERT_EQ(m->setBackgroundFillColor(red), Tarn::eOk);
    ASSERT_EQ(m->setUseBackgroundColor(false), Tarn::eOk);
    RecordingDraw draw;
    EXPECT_TRUE(m->worldDraw(&draw));
    const std::vector<std::string>& lines = draw.lines();
    const auto polygon =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("polygon", 0) == 0; });
    ASSERT_NE(polygon, lines.end()) << ::testing::PrintToString(lines);
    const auto colour = std::find(std::reverse_iterator(polygon), lines.rend(),
                                  "trueColor " + std::to_string(red.entityColor().color()));
    EXPECT_NE(colour, lines.rend()) << ::testing::PrintToString(lines);
    EXPECT_EQ(kodbGetIgnorePlotStyleSettingsForFill(), 0);
}

std::uint32_t blueBehindTheDrawing()
{
    return 0xFF0000u; // red in the lowest byte
}
// Thread rule: the test that reads it through the host sets it, on its own thread.
bool gLeaveFillsOut = false;
bool leaveFillsOut()
{
    return gLeaveFillsOut;
}
bool keepFills()
{
    return false;
}

/// A host that tells the colour behind its drawing and whether texts' fills are left out.
struct BackgroundHost : TarnInternalServices
{
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        switch (number) {
        case KoDbHostCallback::kBackgroundColor: return reinterpret_cast<TarnHostFunction>(&blueBehindTheDrawing);
        case KoDbHostCallback::kSuppressBackgroundFill: return reinterpret_cast<TarnHostFunction>(&leaveFillsOut);
        case KoDbHostCallback::kKeepBackgroundFill: return reinterpret_cast<TarnHostFunction>(&keepFills);
        default: return nullptr;
        }
    }
};

// A mask in the colour behind the drawing takes the colour that the host tells; a host may leave the fill out.
TEST_F(TextTest, MTextBackgroundMaskFollowsTheHostsBackground)
{
    auto m = makeMText(mStyle);
    ASSERT_EQ(m->setBackgroundFill(true), Tarn::eOk);
    ASSERT_EQ(m->setUseBackgroundColor(true), Tarn::eOk);
    const auto fills = [&] {
        RecordingDraw draw;
        EXPECT_TRUE(m->worldDraw(&draw));
        const std::vector<std::string>& lines = draw.lines();
        const auto polygon =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("polygon", 0) == 0; });
        if (polygon == lines.end())
            return std::string("none");
        const auto set = std::find_if(std::reverse_iterator(polygon), lines.rend(),
                                      [](const std::string& l) { return l.rfind("trueColor", 0) == 0; });
        return set == lines.rend() ? std::string() : *set;
    };
    KoCmEntityColor black;
    ASSERT_EQ(black.setRGB(0, 0, 0), Tarn::eOk);
    EXPECT_EQ(fills(), "trueColor " + std::to_string(black.color()));
    BackgroundHost services;
    mHost.setInternalServices(&services);
    kodbFillHostCallbackTable(&services);
    KoCmEntityColor blue;
    ASSERT_EQ(blue.setRGB(0, 0, 255), Tarn::eOk);
    EXPECT_EQ(fills(), "trueColor " + std::to_string(blue.color()));
    gLeaveFillsOut = true;
    EXPECT_EQ(fills(), "none");
    gLeaveFillsOut = false;
    kodbFillHostCallbackTable(nullptr);
    mHost.setInternalServices(nullptr);
}

// The fill is drawn with the drawing's material "Basic" when it has one; graphics recorded for a proxy of a format
// before the 2000 one take its colour as an index.
TEST_F(TextTest, MTextBackgroundTakesTheBasicMaterialAndIndexColoursForOldProxies)
{
    KoCmColor red;
    ASSERT_EQ(red.setRGB(255, 0, 0), Tarn::eOk);
    const auto fillColour = [&](const std::vector<std::string>& lines) {
        const auto polygon =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("polygon", 0) == 0; });
        const auto set = std::find_if(std::reverse_iterator(polygon), lines.rend(), [](const std::string& l) {
            return l.rfind("color ", 0) == 0 || l.rfind("trueColor ", 0) == 0;
        });
        return polygon == lines.end() || set == lines.rend() ? std::string() : *set;
    };
    const KoDbObjectId id = add(makeMText(mStyle).release());
    {
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
        ASSERT_EQ(m->setBackgroundFill(true), Tarn::eOk);
        ASSERT_EQ(m->setBackgroundFillColor(red), Tarn::eOk);
        ASSERT_EQ(m->setUseBackgroundColor(false), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForRead);
    for (const auto& [version, expected] :
         {std::pair{std::int32_t{KoDb::kZsfR14}, std::string("color 1")},
          {std::int32_t{KoDb::kZsf2000}, "trueColor " + std::to_string(red.entityColor().color())}}) {
        KoGiCommandBuffer buffer;
        ProxyContextImp proxy;
        ASSERT_EQ(proxy.record(m.object(), &buffer, &mDrawing, version), Tarn::eOk);
        RecordingDraw replayed;
        (void)buffer.drawIt(&replayed, &mDrawing);
        EXPECT_EQ(fillColour(replayed.lines()), expected) << version << ::testing::PrintToString(replayed.lines());
    }

    RecordingDraw plain;
    EXPECT_TRUE(m->worldDraw(&plain));
    EXPECT_EQ(std::count(plain.lines().begin(), plain.lines().end(), "material"), 0);
    {
        KoDbDictionary* materials = nullptr;
        ASSERT_EQ(mDrawing.getMaterialDictionary(materials, KoDb::kForWrite), Tarn::eOk);
        KoDbObjectId basic;
        auto* material = new KoDbMaterial;
        ASSERT_EQ(material->setName(u"Basic"), Tarn::eOk);
        ASSERT_EQ(materials->setAt(u"Basic", material, basic), Tarn::eOk);
        EXPECT_EQ(material->close(), Tarn::eOk);
        EXPECT_EQ(materials->close(), Tarn::eOk);
    }
    RecordingDraw withBasic;
    EXPECT_TRUE(m->worldDraw(&withBasic));
    const std::vector<std::string>& lines = withBasic.lines();
    const auto material = std::find(lines.begin(), lines.end(), "material");
    ASSERT_NE(material, lines.end()) << ::testing::PrintToString(lines);
    const auto polygon =
        std::find_if(material, lines.end(), [](const std::string& l) { return l.rfind("polygon", 0) == 0; });
    ASSERT_NE(polygon, lines.end());
    EXPECT_NE(std::find(polygon, lines.end(), "material null"), lines.end()) << "the material is given back";
}

// The heights of the mask's boxes that a draw of the text fills, along the text's y axis (the world's here).
std::vector<double> maskHeights(KoDbMText& m)
{
    RecordingDraw draw;
    EXPECT_TRUE(m.worldDraw(&draw));
    std::vector<double> heights;
    for (const std::string& line : draw.lines()) {
        if (line.rfind("polygon", 0) != 0)
            continue;
        std::istringstream points(line.substr(7));
        double low = std::numeric_limits<double>::max(), high = -low;
        std::string point;
        while (points >> point) {
            const double y = std::stod(point.substr(point.find(',') + 1));
            low = std::min(low, y);
            high = std::max(high, y);
        }
        heights.push_back(high - low);
    }
    return heights;
}

// Without columns the mask of a text in a drawing spans its defined height, taller or shorter than its lines; that
// of a text in no drawing spans its lines. Each column's mask spans the column's height, in a drawing or not. The
// border is half the text height on every side.
TEST_F(TextTest, MTextBackgroundMaskSpansTheDefinedHeightOfATextInADrawing)
{
    struct Case
    {
        double definedHeight;
        bool columns, inDrawing;
    };
    for (const Case c : {Case{10.0, false, true}, Case{1.0, false, true}, Case{10.0, false, false},
                         Case{1.0, false, false}, Case{10.0, true, true}, Case{10.0, true, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.definedHeight << (c.columns ? " columns" : "") << (c.inDrawing ? " in a drawing" : ""));
        auto made = makeMText(mStyle, u"AB CD");
        ASSERT_EQ(made->setBackgroundFill(true), Tarn::eOk);
        ASSERT_EQ(made->setHeight(c.definedHeight), Tarn::eOk);
        if (c.columns) {
            ASSERT_EQ(made->setStaticColumns(8.0, 1.0, 2), Tarn::eOk);
        }
        std::optional<KoDbObjectPointer<KoDbMText>> held;
        KoDbMText* m = made.get();
        if (c.inDrawing) {
            held.emplace(add(made.release()), KoDb::kForRead);
            ASSERT_EQ(held->status(), Tarn::eOk);
            m = held->object();
        }
        const double lines = m->actualHeight();
        ASSERT_GT(lines, 0.0);
        ASSERT_LT(lines, 10.0);
        const double expected = (c.columns || c.inDrawing ? c.definedHeight : lines) + 2.0;
        const std::vector<double> heights = maskHeights(*m);
        ASSERT_EQ(heights.size(), c.columns ? 2u : 1u);
        for (const double h : heights)
            EXPECT_NEAR(h, expected, 1e-9);
    }
}

// A text of columns frames each column, still or dragged, and a text without columns frames none; a drag of long
// contents draws only the frame of the text.
TEST_F(TextTest, MTextDraggedShowsItsFrames)
{
    const auto polylines = [](const RecordingDraw& draw) {
        return std::count_if(draw.lines().begin(), draw.lines().end(),
                             [](const std::string& l) { return l.rfind("polyline", 0) == 0; });
    };
    auto m = makeMText(mStyle, u"AB\\NCD");
    ASSERT_EQ(m->setStaticColumns(8.0, 1.0, 2), Tarn::eOk);
    ASSERT_EQ(m->setHeight(6.0), Tarn::eOk);
    RecordingDraw still;
    EXPECT_TRUE(m->worldDraw(&still));
    EXPECT_EQ(polylines(still), 2) << ::testing::PrintToString(still.lines());
    RecordingDraw plainDraw;
    EXPECT_TRUE(makeMText(mStyle, u"AB\\NCD")->worldDraw(&plainDraw));
    EXPECT_EQ(polylines(plainDraw), 0);
    RecordingDraw dragged;
    dragged.setDragging(true);
    EXPECT_TRUE(m->worldDraw(&dragged));
    EXPECT_EQ(polylines(dragged), 2) << ::testing::PrintToString(dragged.lines());

    const std::u16string longest(1000, u'x');
    for (const auto& [contents, frameOnly] : {std::pair{longest, false}, std::pair{longest + u"x", true}}) {
        auto plain = makeMText(mStyle, contents.c_str());
        RecordingDraw draw;
        draw.setDragging(true);
        EXPECT_TRUE(plain->worldDraw(&draw));
        const bool anyText = std::any_of(draw.lines().begin(), draw.lines().end(),
                                         [](const std::string& l) { return l.rfind("styledText", 0) == 0; });
        EXPECT_EQ(anyText, !frameOnly) << contents.size();
        EXPECT_EQ(polylines(draw), frameOnly ? 1 : 0) << contents.size();
    }
}

// The layout kept for a data is of its scale: the data taken to another scale lays the text out again, at the
// height that scale gives.
TEST_F(TextTest, AnMTextIsLaidOutAgainWhenItsDataChangesScale)
{
    auto m = makeMText(mStyle, u"AB");
    KoDbImpMText& imp = *m->mtextImp();
    KoDbMTextObjectContextData* data = imp.currentData();
    ASSERT_NE(data, nullptr);
    const kodb::text::TextLayout* before = imp.layout();
    ASSERT_NE(before, nullptr);
    const double height = before->actualHeight();
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    std::unique_ptr<KoDbObjectContext> half(scales->getContext(u"1:2"));
    ASSERT_TRUE(half);
    ASSERT_EQ(data->setContext(*half), Tarn::eOk);
    double ratio = 0.0;
    ASSERT_EQ(data->getScale(ratio), Tarn::eOk);
    ASSERT_DOUBLE_EQ(ratio, 0.5);
    const kodb::text::TextLayout* after = imp.layout();
    ASSERT_NE(after, nullptr);
    EXPECT_DOUBLE_EQ(after->actualHeight(), height / ratio);
    EXPECT_DOUBLE_EQ(data->actualHeight(), height / ratio);
}

// The data an MText stands by is that of the drawing's current scale once it has data of more than one scale, and
// whatever the extension of its class answers when a host puts its own in place.
// The drawing's scales 1:1 and 1:2.
std::pair<std::unique_ptr<KoDbObjectContext>, std::unique_ptr<KoDbObjectContext>> wholeAndHalf(KoDbDatabase& drawing)
{
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    if (!scales)
        return {};
    return {std::unique_ptr<KoDbObjectContext>(scales->getContext(u"1:1")),
            std::unique_ptr<KoDbObjectContext>(scales->getContext(u"1:2"))};
}

TEST_F(TextTest, AnMTextStandsByTheDataOfTheCurrentScaleAndOfItsClasssExtension)
{
    auto [whole, half] = wholeAndHalf(mDrawing);
    ASSERT_TRUE(whole && half);
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    const KoDbObjectId id = add(makeMText(mStyle).release());
    {
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(m.object())->setAnnotative(m.object(), true), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(m.object());
        ASSERT_EQ(pe->addContext(m.object(), *whole), Tarn::eOk);
        ASSERT_EQ(m->setLocation(KoGePoint3d(1.0, 0.0, 0.0)), Tarn::eOk);
        // With the data of one scale only, that data answers at any scale.
        ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
        EXPECT_TRUE(m->location().isEqualTo(KoGePoint3d(1.0, 0.0, 0.0)));
        ASSERT_EQ(pe->addContext(m.object(), *half), Tarn::eOk);
        ASSERT_EQ(m->setLocation(KoGePoint3d(2.0, 0.0, 0.0)), Tarn::eOk);
    }
    for (const bool atHalf : {true, false, true}) {
        SCOPED_TRACE(atHalf);
        ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast((atHalf ? half : whole).get())), Tarn::eOk);
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForRead);
        EXPECT_TRUE(m->location().isEqualTo(KoGePoint3d(atHalf ? 2.0 : 1.0, 0.0, 0.0)));
    }

    // A host's extension of its own decides, also for a text whose one data would answer otherwise.
    struct HostExtension : KoDbObjectContextMTextPE
    {
        KoDbObjectContextData* getCurrentContextData(const KoDbObject*, const KoString&, bool) const override
        {
            return answer;
        }
        KoDbMTextObjectContextData* answer = nullptr;
    } host;
    KoDbMTextObjectContextData own;
    host.answer = &own;
    auto loose = makeMText(mStyle);
    ASSERT_NE(getMTextAnnoScaleCurrentContextData(loose.get()), nullptr);
    KoRxObject* stock = KoDbMText::desc()->addX(KoDbObjectContextInterface::desc(), &host);
    KoDbMTextObjectContextData* answered = getMTextAnnoScaleCurrentContextData(loose.get());
    (void)KoDbMText::desc()->addX(KoDbObjectContextInterface::desc(), stock);
    EXPECT_EQ(answered, &own);
    EXPECT_NE(getMTextAnnoScaleCurrentContextData(loose.get()), &own);
}

// An MText without scales given its first scale from its own default data, as a template, takes the default's sizes
// at the new scale; before, the default data were freed when the first scale's data took their place and then read.
TEST_F(TextTest, AnMTextsFirstScaleMayTakeItsDefaultDataAsTemplate)
{
    auto [whole, half] = wholeAndHalf(mDrawing);
    ASSERT_TRUE(whole && half);
    const KoDbObjectId id = add(makeMText(mStyle).release());
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(m.object());
    auto* lone =
        KoDbMTextObjectContextData::cast(pe->getDefaultContextData(m.object(), u"KODB_ANNOTATIONSCALES", true));
    ASSERT_NE(lone, nullptr);
    ASSERT_EQ(lone->setContext(*whole), Tarn::eOk);
    ASSERT_EQ(lone->setDefinedWidth(8.0), Tarn::eOk);
    ASSERT_EQ(pe->addContext(m.object(), *half, lone), Tarn::eOk);
    const auto* made = KoDbMTextObjectContextData::cast(pe->getContextData(m.object(), *half));
    ASSERT_NE(made, nullptr);
    EXPECT_DOUBLE_EQ(made->definedWidth(), 16.0);
}

// The text height answered is the stored one in the units of the current scale: 2.5 at a scale of 1:2 reads 5.
// An MText without contents has no line, so no ascent or descent.
TEST_F(TextTest, AnMTextsHeightIsOfTheCurrentScaleAndAnEmptyOneHasNoAscent)
{
    auto [whole, half] = wholeAndHalf(mDrawing);
    ASSERT_TRUE(whole && half);
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    const KoDbObjectId id = add(makeMText(mStyle).release());
    {
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(m.object())->setAnnotative(m.object(), true), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(m.object());
        ASSERT_EQ(pe->addContext(m.object(), *whole), Tarn::eOk);
        ASSERT_EQ(pe->addContext(m.object(), *half), Tarn::eOk);
        ASSERT_EQ(m->setTextHeight(2.5), Tarn::eOk);
    }
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForRead);
        ASSERT_EQ(m.status(), Tarn::eOk);
        EXPECT_DOUBLE_EQ(m->textHeight(), 5.0);
    }
    auto empty = makeMText(mStyle, u"");
    EXPECT_EQ(empty->ascent(), 0.0);
    EXPECT_EQ(empty->descent(), 0.0);
}

// The current scale data handed on to several steps are those each step would look up: the data of the current
// scale, not the default ones, and the steps store and answer what the MText's own setters and getters do.
TEST_F(TextTest, StepsHandedTheCurrentDataDoWhatTheMTextsOwnDo)
{
    auto [whole, half] = wholeAndHalf(mDrawing);
    ASSERT_TRUE(whole && half);
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    const auto annotative = [&] {
        const KoDbObjectId id = add(makeMText(mStyle).release());
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
        EXPECT_EQ(KoDbAnnotativeObjectPE::of(m.object())->setAnnotative(m.object(), true), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(m.object());
        EXPECT_EQ(pe->addContext(m.object(), *whole), Tarn::eOk);
        EXPECT_EQ(pe->addContext(m.object(), *half), Tarn::eOk);
        return id;
    };
    const KoDbObjectId own = annotative();
    const KoDbObjectId handed = annotative();
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbMText> m(own, KoDb::kForWrite);
        EXPECT_EQ(m->setTextHeight(3.0), Tarn::eOk);
        EXPECT_EQ(m->setAttachment(KoDbMText::kBottomRight), Tarn::eOk);
        EXPECT_EQ(m->setLocation(KoGePoint3d(5.0, 6.0, 0.0)), Tarn::eOk);
        EXPECT_EQ(m->setAttachment(static_cast<KoDbMText::AttachmentPoint>(0)), Tarn::eInvalidInput);
    }
    {
        KoDbObjectPointer<KoDbMText> m(handed, KoDb::kForWrite);
        kodb::MTextCurrentData current(*m);
        EXPECT_EQ(kodb::setMTextTextHeight(*m, 3.0, current), Tarn::eOk);
        EXPECT_EQ(kodb::setMTextAttachment(*m, KoDbMText::kBottomRight, current), Tarn::eOk);
        EXPECT_EQ(kodb::setMTextLocation(*m, KoGePoint3d(5.0, 6.0, 0.0), current), Tarn::eOk);
        EXPECT_EQ(kodb::setMTextAttachment(*m, static_cast<KoDbMText::AttachmentPoint>(0), current),
                  Tarn::eInvalidInput);
        EXPECT_EQ(current.get(), getMTextAnnoScaleCurrentContextData(m.object()));
        EXPECT_EQ(kodb::mtextAttachment(current), m->attachment());
        EXPECT_TRUE(kodb::mtextDirection(*m, current).isEqualTo(m->direction()));
    }
    for (const bool atHalf : {true, false}) {
        SCOPED_TRACE(atHalf);
        ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast((atHalf ? half : whole).get())), Tarn::eOk);
        KoDbObjectPointer<KoDbMText> a(own, KoDb::kForRead);
        KoDbObjectPointer<KoDbMText> b(handed, KoDb::kForRead);
        EXPECT_EQ(stateOf(*b), stateOf(*a));
        EXPECT_EQ(b->attachment(), atHalf ? KoDbMText::kBottomRight : KoDbMText::kTopLeft);
    }
}

// A new MText holds its default placement from the start, alike under its class's own extension and under a host's
// that adds nothing: one manager held by the MText, whose sub-manager of the annotation scales holds the default and
// nothing else, loaded from nothing, or left to load later while the loading of stored data is put off.
TEST_F(TextTest, ANewMTextHoldsTheDefaultDataTheLookUpWouldMake)
{
    struct HostExtension : KoDbObjectContextMTextPE
    {
    } host;
    struct Made
    {
        int subManagers = -1;
        bool scales = false;
        bool update = false;
        bool inStep = false;
        int data = -1;
        bool isDefault = false;
        bool modified = false;
        bool mtextData = false;
        bool found = false;
        bool operator==(const Made&) const = default;
    };
    const auto made = [](const KoDbMText& m) {
        Made seen;
        const KoDbObjectContextDataManager* manager = m.mtextImp()->contextManager();
        if (!manager)
            return seen;
        seen.subManagers = manager->numSubManagers();
        KoDbContextDataSubManager* scales =
            manager->getSubManager(KoDbObjectContextDataManager::mAnnotationScaleCollectionName);
        if (!scales)
            return seen;
        seen.scales = scales->contextCollectionName() == KoString(u"KODB_ANNOTATIONSCALES");
        seen.update = scales->getUpdate();
        seen.inStep = scales->inStep();
        seen.data = scales->numContexts(false);
        const KoDbObjectContextData* byDefault = scales->getDefaultContextData();
        if (!byDefault)
            return seen;
        seen.isDefault = byDefault->isDefaultContextData();
        seen.modified = byDefault->isModified();
        seen.mtextData = KoDbMTextObjectContextData::cast(byDefault) != nullptr;
        seen.found = getMTextAnnoScaleDefaultContextData(&m) == byDefault;
        return seen;
    };
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred);
        kodb::contextDataLoadingDeferred() = deferred;
        const KoDbMText stock;
        KoRxObject* own = KoDbMText::desc()->addX(KoDbObjectContextInterface::desc(), &host);
        const KoDbMText hosted;
        (void)KoDbMText::desc()->addX(KoDbObjectContextInterface::desc(), own);
        kodb::contextDataLoadingDeferred() = false;
        const Made expected{1, true, deferred, true, 0, true, true, true, true};
        EXPECT_TRUE(made(stock) == expected);
        EXPECT_TRUE(made(hosted) == expected);
    }
}

// The key of a text's measured size matches the text while nothing the size depends on changed: each change below,
// of the text, its style or the fonts, makes the text differ from the key taken before it, and match its own again.
// A text takes the size kept with a key only while it matches it.
TEST_F(TextTest, TheSizeKeyOfAnMTextHoldsEverythingItsSizeDependsOn)
{
    KoDbObjectId other;
    {
        KoDbTextStyleTable* table = nullptr;
        ASSERT_EQ(mDrawing.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbTextStyleTableRecord;
        ASSERT_EQ(record->setName(u"Other"), Tarn::eOk);
        ASSERT_EQ(record->setFileName(u"known.shx"), Tarn::eOk);
        ASSERT_EQ(table->add(other, record), Tarn::eOk);
        (void)record->close();
        (void)table->close();
    }
    const auto plain = [&] {
        auto m = std::make_unique<KoDbMText>();
        EXPECT_EQ(m->setContents(u"AB CD"), 0);
        EXPECT_EQ(m->setTextStyle(mStyle), Tarn::eOk);
        EXPECT_EQ(m->setTextHeight(2.0), Tarn::eOk);
        return m;
    };
    // Whether the text takes the size kept with a key: it then holds that size, else it keeps its own.
    const auto adopts = [](KoDbMText& text, kodb::MTextSizeKey key, const KoDbTextStyleTableRecord* style = nullptr) {
        const KoDbMTextObjectContextData* data = getMTextAnnoScaleCurrentContextData(&text);
        EXPECT_NE(data, nullptr);
        if (!data)
            return false;
        const double width = data->actualWidth();
        const double height = data->actualHeight();
        const bool adopted = kodb::adoptMTextSizeIfSame(text, key, width + 7.5, height + 3.25, style);
        EXPECT_EQ(data->actualWidth(), adopted ? width + 7.5 : width);
        EXPECT_EQ(data->actualHeight(), adopted ? height + 3.25 : height);
        return adopted;
    };
    auto m = plain();
    const auto restyle = [&](const std::function<void(KoDbTextStyleTableRecord&)>& change) {
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(m->textStyle(), KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        change(*record.object());
    };
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"contents", [&] { (void)m->setContents(u"AB CE"); }},
        {"height", [&] { (void)m->setTextHeight(2.5); }},
        {"line spacing", [&] { (void)m->setLineSpacingFactor(1.5); }},
        {"line spacing style", [&] { (void)m->setLineSpacingStyle(KoDb::kExactly); }},
        {"flow direction", [&] { (void)m->setFlowDirection(KoDbMText::kTtoB); }},
        {"normal", [&] { (void)m->setNormal(KoGeVector3d(0.0, 0.6, 0.8)); }},
        {"text style", [&] { (void)m->setTextStyle(other); }},
        {"style name", [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setName(u"Renamed"); }); }},
        {"typeface",
         [&] {
             restyle(
                 [](KoDbTextStyleTableRecord& r) { EXPECT_EQ(r.setFont(u"DejaVu Serif", 0, 0, 0, 34), Tarn::eOk); });
         }},
        {"bold", [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setFont(u"DejaVu Serif", 1, 0, 0, 34); }); }},
        {"italic",
         [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setFont(u"DejaVu Serif", 1, 1, 0, 34); }); }},
        {"charset",
         [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setFont(u"DejaVu Serif", 1, 1, 2, 34); }); }},
        {"pitch and family",
         [&] {
             restyle(
                 [](KoDbTextStyleTableRecord& r) { EXPECT_EQ(r.setFont(u"DejaVu Serif", 1, 1, 2, 18), Tarn::eOk); });
         }},
        {"font file", [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setFileName(u"other.shx"); }); }},
        {"big font file",
         [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setBigFontFileName(u"big.shx"); }); }},
        {"fixed height", [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setTextSize(0.5); }); }},
        {"width factor", [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setXScale(2.0); }); }},
        {"oblique angle", [&] { restyle([](KoDbTextStyleTableRecord& r) { (void)r.setObliquingAngle(0.2); }); }},
        {"vertical", [&] { restyle([](KoDbTextStyleTableRecord& r) { r.setIsVertical(1); }); }},
        {"annotative style",
         [&] {
             restyle([](KoDbTextStyleTableRecord& r) {
                 ASSERT_EQ(KoDbAnnotativeObjectPE::of(&r)->setAnnotative(&r, true), Tarn::eOk);
             });
         }},
        {"fonts", [] { kodb::fontStateChanged(); }},
        {"working drawing", [&] { mHost.setWorkingDatabase(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<kodb::MTextSizeKey> before = kodb::mtextSizeKey(*m);
        ASSERT_TRUE(before);
        EXPECT_TRUE(adopts(*m, *before));
        c.change();
        EXPECT_FALSE(adopts(*m, *before));
        const std::optional<kodb::MTextSizeKey> after = kodb::mtextSizeKey(*m);
        ASSERT_TRUE(after);
        EXPECT_TRUE(adopts(*m, *after));
    }

    // A text sized by more than the key holds has none, and matches no key.
    const auto loose = [&] {
        auto text = plain();
        (void)text->setTextStyle(other);
        return text;
    };
    m = loose();
    const std::optional<kodb::MTextSizeKey> key = kodb::mtextSizeKey(*m);
    ASSERT_TRUE(key);
    // A style that the caller holds open stands in for the text's own only when it is that style.
    {
        KoDbObjectPointer<KoDbTextStyleTableRecord> own(other, KoDb::kForRead);
        KoDbObjectPointer<KoDbTextStyleTableRecord> standard(mStyle, KoDb::kForRead);
        ASSERT_EQ(own.status(), Tarn::eOk);
        ASSERT_EQ(standard.status(), Tarn::eOk);
        EXPECT_TRUE(adopts(*m, *key, own.object()));
        EXPECT_TRUE(adopts(*m, *key, standard.object()));
        const std::optional<kodb::MTextSizeKey> held = kodb::mtextSizeKey(*m, standard.object());
        ASSERT_TRUE(held);
        EXPECT_EQ(held->styleName, u"Renamed");
    }
    const std::vector<Case> keyless = {
        {"defined width", [&] { (void)m->setWidth(20.0); }},
        {"defined height", [&] { (void)m->setHeight(5.0); }},
        {"no text style", [&] { (void)m->setTextStyle(KoDbObjectId()); }},
    };
    for (const Case& c : keyless) {
        SCOPED_TRACE(c.name);
        m = loose();
        ASSERT_TRUE(adopts(*m, *key));
        c.change();
        EXPECT_FALSE(kodb::mtextSizeKey(*m));
        EXPECT_FALSE(adopts(*m, *key));
    }
}

// A key passes over the values of a style that did not change since it was taken, and the stamp that tells so
// moves on with every change: a style closed unchanged still matches (and the key takes its new stamp), one being
// changed never does until it matches again, and an undone change is a change.
TEST_F(TextTest, TheSizeKeyFollowsItsStyleThroughOpensAndUndo)
{
    auto m = std::make_unique<KoDbMText>();
    ASSERT_EQ(m->setContents(u"AB CD"), 0);
    ASSERT_EQ(m->setTextStyle(mStyle), Tarn::eOk);
    const auto adopts = [&](kodb::MTextSizeKey& key, const KoDbTextStyleTableRecord* style = nullptr) {
        return kodb::adoptMTextSizeIfSame(*m, key, 1.0, 1.0, style);
    };
    const auto stampNow = [&] {
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(mStyle, KoDb::kForRead);
        return record.status() == Tarn::eOk ? kodb::textStyleChangeStamp(*record.object()) : 0;
    };
    std::optional<kodb::MTextSizeKey> key = kodb::mtextSizeKey(*m);
    ASSERT_TRUE(key);
    EXPECT_NE(key->styleStamp, 0u);
    EXPECT_EQ(key->styleStamp, stampNow());
    {
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(mStyle, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        EXPECT_EQ(kodb::textStyleChangeStamp(*record.object()), 0u);
    }
    const std::uint64_t reopened = stampNow();
    EXPECT_NE(reopened, key->styleStamp);
    EXPECT_TRUE(adopts(*key));
    EXPECT_EQ(key->styleStamp, reopened);
    {
        // A style under change, even handed over by its holder, is compared value by value.
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(mStyle, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        ASSERT_EQ(record->setXScale(1.5), Tarn::eOk);
        EXPECT_FALSE(adopts(*key, record.object()));
        ASSERT_EQ(record->setXScale(1.0), Tarn::eOk);
        EXPECT_TRUE(adopts(*key, record.object()));
        EXPECT_EQ(key->styleStamp, 0u);
    }
    EXPECT_TRUE(adopts(*key));
    EXPECT_EQ(key->styleStamp, stampNow());

    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(mStyle, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        ASSERT_EQ(record->setObliquingAngle(0.25), Tarn::eOk);
    }
    EXPECT_FALSE(adopts(*key));
    std::optional<kodb::MTextSizeKey> changed = kodb::mtextSizeKey(*m);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(adopts(*changed));
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_FALSE(adopts(*changed));
    EXPECT_TRUE(adopts(*key));
}

// Every way a style's values change gives it a stamp that no key taken before holds: a redo, a change made and kept
// in a transaction, with its record closed there or left to the end, and a copy from another drawing that replaces it.
TEST_F(TextTest, TheSizeKeySeesEveryWayItsStyleChanges)
{
    auto m = std::make_unique<KoDbMText>();
    ASSERT_EQ(m->setContents(u"AB CD"), 0);
    ASSERT_EQ(m->setTextStyle(mStyle), Tarn::eOk);
    const auto adopts = [&](kodb::MTextSizeKey key) { return kodb::adoptMTextSizeIfSame(*m, key, 1.0, 1.0); };
    const auto keyNow = [&](const char* when) {
        std::optional<kodb::MTextSizeKey> key = kodb::mtextSizeKey(*m);
        EXPECT_TRUE(key) << when;
        EXPECT_NE(key ? key->styleStamp : 0u, 0u) << when;
        return key.value_or(kodb::MTextSizeKey{});
    };
    const auto xScale = [&] {
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(mStyle, KoDb::kForRead);
        return record.status() == Tarn::eOk ? record->xScale() : 0.0;
    };

    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(mStyle, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        ASSERT_EQ(record->setXScale(1.25), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    const kodb::MTextSizeKey undone = keyNow("undone");
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(xScale(), 1.25);
    EXPECT_FALSE(adopts(undone));

    KoDbTransactionManager* transactions = mDrawing.transactionManager();
    for (const bool closedInside : {true, false}) {
        const kodb::MTextSizeKey before = keyNow("transaction");
        ASSERT_NE(transactions->startTransaction(), nullptr);
        KoDbObject* object = nullptr;
        ASSERT_EQ(transactions->getObject(object, mStyle, KoDb::kForWrite), Tarn::eOk);
        auto* record = KoDbTextStyleTableRecord::cast(object);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->setXScale(closedInside ? 1.5 : 1.75), Tarn::eOk);
        if (closedInside) {
            ASSERT_EQ(record->close(), Tarn::eOk);
        }
        ASSERT_EQ(transactions->endTransaction(), Tarn::eOk);
        EXPECT_EQ(xScale(), closedInside ? 1.5 : 1.75);
        EXPECT_FALSE(adopts(before)) << closedInside;
    }

    // An aborted change leaves the values the key was taken with.
    const kodb::MTextSizeKey kept = keyNow("aborted");
    ASSERT_NE(transactions->startTransaction(), nullptr);
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(transactions->getObject(object, mStyle, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbTextStyleTableRecord::cast(object)->setXScale(3.0), Tarn::eOk);
    }
    ASSERT_EQ(transactions->abortTransaction(), Tarn::eOk);
    EXPECT_EQ(xScale(), 1.75);
    EXPECT_TRUE(adopts(kept));
    {
        // The values read back in vouch for themselves once the style is closed from a write again.
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(mStyle, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
    }

    KoDbDatabase source(true, true);
    KoDbObjectId standard;
    {
        KoDbSymbolTable* table = nullptr;
        ASSERT_EQ(source.getTextStyleTable(table, KoDb::kForRead), Tarn::eOk);
        ASSERT_EQ(table->getAt(u"Standard", standard), Tarn::eOk);
        (void)table->close();
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(standard, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        ASSERT_EQ(record->setXScale(2.0), Tarn::eOk);
    }
    const kodb::MTextSizeKey replaced = keyNow("replaced");
    KoArray<KoDbObjectId> ids;
    ids.append(standard);
    KoDbIdMapping map;
    ASSERT_EQ(source.wblockCloneObjects(ids, mDrawing.textStyleTableId(), map, KoDb::kDupReplace), Tarn::eOk);
    EXPECT_EQ(xScale(), 2.0);
    EXPECT_FALSE(adopts(replaced));
}

// The notice of a long text goes on line by line: once as each line is laid out and once as it is drawn.
TEST_F(TextTest, ALongTextsNoticeFollowsItsLines)
{
    std::u16string contents;
    for (const char16_t c : {u'x', u'y', u'z'})
        contents += (contents.empty() ? u"" : u"\\P") + std::u16string(1500, c);
    auto m = makeMText(mStyle, contents.c_str());
    ASSERT_EQ(m->setWidth(0.0), Tarn::eOk);
    RecordingDraw draw;
    EXPECT_TRUE(m->worldDraw(&draw));
    ASSERT_EQ(mHost.progress().size(), 1u);
    const ProgressRecord& notice = mHost.progress().front();
    EXPECT_TRUE(notice.stopped);
    EXPECT_EQ(notice.limit, 3);
    EXPECT_EQ(notice.steps, 6);
}

// Rule lines are drawn solid; graphics for a proxy get no colour by layer or by block.
TEST_F(TextTest, MTextRuleLinesAreSolidAndProxyColoursStandAlone)
{
    const KoDbObjectId id = add(makeMText(mStyle, u"\\LAB\\l \\C1;CD").release());
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const std::unique_ptr<KoDbObject, decltype([](KoDbObject* o) { (void)o->close(); })> closer(object);
    auto* m = KoDbMText::cast(object);
    ASSERT_NE(m, nullptr);
    RecordingDraw draw;
    EXPECT_TRUE(m->worldDraw(&draw));
    const std::vector<std::string>& lines = draw.lines();
    const auto rule =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("polyline", 0) == 0; });
    ASSERT_NE(rule, lines.end()) << ::testing::PrintToString(lines);
    EXPECT_EQ(*(rule - 1), "linetype");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "color 256"), 1) << ::testing::PrintToString(lines);

    RecordingDraw proxy;
    proxy.setRegenType(kKoGiSaveWorldDrawForProxy);
    EXPECT_TRUE(m->worldDraw(&proxy));
    EXPECT_EQ(std::count(proxy.lines().begin(), proxy.lines().end(), "color 256"), 0)
        << ::testing::PrintToString(proxy.lines());
    EXPECT_EQ(std::count(proxy.lines().begin(), proxy.lines().end(), "color 1"), 1);
}

TEST_F(TextTest, MTextGeometryFollowsItsBox)
{
    auto m = makeMText(mStyle);
    KoGePoint3dArray points;
    KoArray<std::int32_t> modes, ids;
    ASSERT_EQ(m->getGripPoints(points, modes, ids), Tarn::eOk);
    EXPECT_EQ(points.length(), 4);
    ASSERT_EQ(m->setAttachment(KoDbMText::kMiddleCenter), Tarn::eOk);
    points.removeAll();
    ASSERT_EQ(m->getGripPoints(points, modes, ids), Tarn::eOk);
    EXPECT_EQ(points.length(), 5);
    ASSERT_EQ(m->setAttachment(KoDbMText::kTopLeft), Tarn::eOk);

    // Dragging the top right corner of a top-left text widens it and makes it taller, moving the top up.
    ASSERT_EQ(m->setHeight(5.0), Tarn::eOk);
    KoArray<std::int32_t> topRight;
    topRight.append(1);
    ASSERT_EQ(m->moveGripPointsAt(topRight, KoGeVector3d(2, 1, 0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(m->width(), 22.0);
    EXPECT_DOUBLE_EQ(m->height(), 6.0);
    EXPECT_TRUE(m->location().isEqualTo(KoGePoint3d(1, 3, 0)));

    KoGePoint3dArray snaps;
    ASSERT_EQ(m->getOsnapPoints(KoDb::kOsModeNode, 0, {}, {}, KoGeMatrix3d(), snaps, ids), Tarn::eOk);
    EXPECT_EQ(snaps.length(), 3);

    // The extents hold every run the engine draws.
    KoDbExtents extents;
    ASSERT_EQ(m->getGeomExtents(extents), Tarn::eOk);
    RecordingDraw draw;
    EXPECT_TRUE(m->worldDraw(&draw));
    int texts = 0;
    for (const std::string& line : draw.lines()) {
        if (line.rfind("styledText ", 0) != 0)
            continue;
        ++texts;
        std::istringstream fields(line.substr(11));
        double x = 0, y = 0, z = 0;
        char comma = 0;
        fields >> x >> comma >> y >> comma >> z;
        const KoGePoint3d lo = extents.minPoint();
        const KoGePoint3d hi = extents.maxPoint();
        EXPECT_TRUE(x >= lo.x - 1e-9 && x <= hi.x + 1e-9 && y >= lo.y - 1e-9 && y <= hi.y + 1e-9) << line;
    }
    EXPECT_GT(texts, 0);
}

TEST_F(TextTest, AnMTextTransformAndItsInverseCancel)
{
    const KoGeMatrix3d transforms[] = {
        KoGeMatrix3d::translation(KoGeVector3d(3, -4, 5)),
        KoGeMatrix3d::rotation(0.7, KoGeVector3d::kZAxis, KoGePoint3d(1, 1, 0)),
        KoGeMatrix3d::rotation(0.4, KoGeVector3d(1, 1, 0).normal(), KoGePoint3d(2, 0, 1)),
        KoGeMatrix3d::scaling(2.5, KoGePoint3d(-1, 3, 0)),
    };
    for (const KoGeMatrix3d& t : transforms) {
        auto m = makeMText(mStyle);
        const MTextState state = stateOf(*m);
        ASSERT_EQ(m->transformBy(t), Tarn::eOk);
        ASSERT_EQ(m->transformBy(t.inverse()), Tarn::eOk);
        const MTextState back = stateOf(*m);
        EXPECT_TRUE(back.location.isEqualTo(state.location));
        EXPECT_TRUE(back.direction.isEqualTo(state.direction));
        EXPECT_TRUE(back.normal.isEqualTo(state.normal));
        EXPECT_NEAR(back.textHeight, state.textHeight, 1e-9);
        EXPECT_NEAR(back.width, state.width, 1e-9);
    }
    auto m = makeMText(mStyle);
    KoGeMatrix3d stretch;
    stretch(0, 0) = 2.0;
    EXPECT_EQ(m->transformBy(stretch), Tarn::eCannotScaleNonUniformly);
    KoDbEntity* copy = nullptr;
    EXPECT_EQ(m->getTransformedCopy(stretch, copy), Tarn::eExplodeBeforeTransform);
    EXPECT_EQ(copy, nullptr);

    // MIRRTEXT off keeps the text readable; on, the normal turns over.
    const KoGeMatrix3d aboutY = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis));
    ASSERT_EQ(m->transformBy(aboutY), Tarn::eOk);
    EXPECT_TRUE(m->normal().isEqualTo(KoGeVector3d::kZAxis));
    EXPECT_TRUE(m->direction().isEqualTo(KoGeVector3d::kXAxis));
    EXPECT_EQ(m->attachment(), KoDbMText::kTopRight);
    ASSERT_EQ(mDrawing.setMirrtext(true), Tarn::eOk);
    auto mirrored = makeMText(mStyle);
    ASSERT_EQ(mirrored->transformBy(aboutY), Tarn::eOk);
    EXPECT_TRUE(mirrored->normal().isEqualTo(-KoGeVector3d::kZAxis));
}

TEST_F(TextTest, CopyUndoAndDrawingFilesGiveTheMTextBack)
{
    auto made = makeMText(mStyle, u"AB\\PCD");
    ASSERT_EQ(made->setAttachment(KoDbMText::kBottomRight), Tarn::eOk);
    const MTextState state = stateOf(*made);
    const std::unique_ptr<KoDbMText> copy(KoDbMText::cast(made->clone()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(stateOf(*copy), state);
    const KoDbObjectId id = add(made.release());

    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbMText::cast(object)->transformBy(KoGeMatrix3d::rotation(1.0, KoGeVector3d::kZAxis)), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const MTextState undone = stateOf(*KoDbMText::cast(object));
    EXPECT_TRUE(undone.location.isEqualTo(state.location));
    EXPECT_TRUE(undone.direction.isEqualTo(state.direction));
    (void)object->close();

    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(object, backId, KoDb::kForRead), Tarn::eOk);
        const auto* read = KoDbMText::cast(object);
        ASSERT_TRUE(read);
        MTextState got = stateOf(*read);
        if (version <= KoDb::kZsf2007)
            got.height = state.height;
        EXPECT_TRUE(got.location.isEqualTo(state.location));
        got.location = state.location;
        EXPECT_EQ(got, state);
        (void)object->close();
    }
}

// An MText exploded when its list of pieces cannot grow: eOutOfMemory, or eOk with every piece; before, a piece that
// found no room was dropped and leaked, and the explode answered eOk.
TEST_F(TextTest, AnMTextExplodeWithoutRoomForAPieceFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto m = makeMText(mStyle, u"{\\LAB} CD\\PEF\\PGH IJ\\PKL\\PMN\\POP\\PQR\\PST");
    EXPECT_GT(kodb::test::sweepExplode(*m), 0);
}

TEST_F(TextTest, AnMTextExplodesIntoTextsAndGivesItsPlainText)
{
    auto m = makeMText(mStyle, u"{\\LAB} CD\\PEF");
    char16_t* plain = m->text();
    EXPECT_EQ(std::u16string(plain), u"AB CD\r\nEF");
    delete[] plain;
    EXPECT_EQ(kodbStripMTextFormatting(u"", KoDbObjectId::kNull, 0), nullptr);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(m->explode(pieces), Tarn::eOk);
    std::u16string joined;
    int lines = 0;
    for (int i = 0; i < pieces.length(); ++i) {
        if (const auto* text = KoDbText::cast(pieces[i]))
            joined += text->textStringConst();
        else
            ++lines;
        delete pieces[i];
    }
    EXPECT_NE(joined.find(u"AB"), std::u16string::npos);
    EXPECT_NE(joined.find(u"EF"), std::u16string::npos);
    EXPECT_GE(lines, 1); // the underline
    char16_t* simple = nullptr;
    ASSERT_TRUE(explodeMTextToSimpleString(m.get(), false, 1, simple));
    EXPECT_NE(std::u16string(simple).find(u"\n..."), std::u16string::npos);
    delete[] simple;
}

// In a drawing the contents of a text with a field are the field's: its plain text is what it shows.
TEST_F(TextTest, ThePlainTextOfAnMTextWithAFieldIsWhatItShows)
{
    const KoDbObjectId id = add(makeMText(mStyle, u"{\\LA} %<\\AcVar Date>%\\PB").release());
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForRead);
    ASSERT_EQ(m.status(), Tarn::eOk);
    ASSERT_TRUE(m->hasFields());
    // Asked first: asking for the contents would bring them up from the field.
    char16_t* plain = m->text();
    char16_t* contents = m->contents();
    EXPECT_EQ(std::u16string(plain), text::plainText(contents));
    EXPECT_TRUE(std::u16string(plain).starts_with(u"A ")) << narrow(plain);
    EXPECT_TRUE(std::u16string(plain).ends_with(u"\r\nB")) << narrow(plain);
    delete[] plain;
    delete[] contents;
}

// Each piece takes the colour that its run is drawn in: a colour code's, else the MText's own.
TEST_F(TextTest, TheTextsAndLinesOfAnExplodedMTextKeepTheColoursOfTheirRuns)
{
    auto m = makeMText(mStyle, u"{\\C1;\\LAB} CD");
    // A new colour of the MText's own reaches the pieces of a text that was laid out before it came.
    for (const std::uint16_t own : {3, 5}) {
        SCOPED_TRACE(own);
        ASSERT_EQ(m->setColorIndex(own), Tarn::eOk);
        KoArray<KoDbEntity*> pieces;
        ASSERT_EQ(m->explode(pieces), Tarn::eOk);
        std::vector<std::pair<std::u16string, std::uint16_t>> texts;
        std::vector<std::uint16_t> lines;
        for (int i = 0; i < pieces.length(); ++i) {
            if (const auto* text = KoDbText::cast(pieces[i]))
                texts.emplace_back(text->textStringConst(), text->colorIndex());
            else if (KoDbLine::cast(pieces[i]))
                lines.push_back(pieces[i]->colorIndex());
            delete pieces[i];
        }
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], std::make_pair(std::u16string(u"AB"), std::uint16_t{1}));
        EXPECT_EQ(texts[1].second, own);
        EXPECT_EQ(lines, std::vector<std::uint16_t>{1}); // the underline of AB
    }
}

// A stack's parts draw no lines of their own: exploded, an underlined or overlined part switches its lines on in its
// text.
TEST_F(TextTest, TheUnderlinedPartsOfAnExplodedStackSwitchOnTheirLines)
{
    auto m = makeMText(mStyle, u"{\\L\\S1/2;}{\\O\\S3#4;}\\S5/6;");
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(m->explode(pieces), Tarn::eOk);
    std::vector<std::u16string> texts;
    for (int i = 0; i < pieces.length(); ++i) {
        if (const auto* text = KoDbText::cast(pieces[i]))
            texts.emplace_back(text->textStringConst());
        delete pieces[i];
    }
    const std::vector<std::u16string> expected{u"%%U1", u"%%U2", u"%%O3", u"%%O4", u"5", u"6"};
    EXPECT_EQ(texts, expected);
}

// Each run is one fragment in drawing order; a stack gives its upper and its lower part, each marked as such, and
// the run after it is marked as neither. A colour code's run carries that colour; the others carry none of their
// own.
TEST_F(TextTest, TheFragmentsOfAnMTextMarkTheirStackParts)
{
    auto m = makeMText(mStyle, u"A\\S1/2;B{\\C1;C}");
    std::vector<kodb::text::TextFragment> got;
    ASSERT_EQ(m->explodeFragments(
                  [](const kodb::text::TextFragment& f, void* out) {
                      static_cast<std::vector<kodb::text::TextFragment>*>(out)->push_back(f);
                      return true;
                  },
                  &got),
              Tarn::eOk);
    using Part = kodb::text::TextFragment;
    const std::vector<std::pair<std::u16string, std::int32_t>> expected = {
        {u"A", 0}, {u"1", Part::kUpperStackPart}, {u"2", Part::kLowerStackPart}, {u"B", 0}, {u"C", 0}};
    std::vector<std::pair<std::u16string, std::int32_t>> parts;
    for (const kodb::text::TextFragment& f : got)
        parts.emplace_back(f.text, f.stackPart);
    EXPECT_EQ(parts, expected);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4].color.colorMethod(), KoCmEntityColor::kByTCI);
    EXPECT_EQ(got[4].color.colorIndex(), 1);
    EXPECT_TRUE(got[3].color.isNone());
    // The callback ends the walk by answering false.
    std::int32_t calls = 0;
    ASSERT_EQ(
        m->explodeFragments(
            [](const kodb::text::TextFragment&, void* n) { return ++*static_cast<std::int32_t*>(n) < 2; }, &calls),
        Tarn::eOk);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(m->explodeFragments(nullptr, nullptr), Tarn::eInvalidInput);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST_F(TextTest, AMultileaderStyleMakesItsTemplateTextFromItsContents)
{
    KoDbMLeaderStyle style;
    auto given = makeMText(mStyle, u"{\\LNote}");
    ASSERT_EQ(style.setDefaultMText(given.get()), Tarn::eOk);
    const std::unique_ptr<KoDbMText> made(style.defaultMText());
    ASSERT_TRUE(made);
    char16_t* contents = made->contents();
    EXPECT_EQ(std::u16string(contents), u"{\\LNote}");
    delete[] contents;
    EXPECT_EQ(style.setDefaultMText(nullptr), Tarn::eNullEntityPointer);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// Curves are found where they cross the text box, also between the characters; a corner counts once.
TEST_F(TextTest, CurvesMeetTheTextBox)
{
    auto m = makeMText(mStyle, u"AB");
    ASSERT_EQ(m->setHeight(4.0), Tarn::eOk);
    // The box runs from (1, 2) to (21, -2).
    const KoDbLine across(KoGePoint3d(11, 10, 0), KoGePoint3d(11, -10, 0));
    KoGePoint3dArray points;
    points.append(KoGePoint3d(99, 99, 99));
    ASSERT_EQ(m->intersectWith(&across, KoDb::kOnBothOperands, points), Tarn::eOk);
    ASSERT_EQ(points.length(), 3);
    EXPECT_TRUE(points[0].isEqualTo(KoGePoint3d(99, 99, 99)));
    EXPECT_TRUE(points[1].isEqualTo(KoGePoint3d(11, 2, 0)) || points[2].isEqualTo(KoGePoint3d(11, 2, 0)));
    const KoDbLine throughCorner(KoGePoint3d(0, 3, 0), KoGePoint3d(2, 1, 0));
    points.removeAll();
    ASSERT_EQ(m->intersectWith(&throughCorner, KoDb::kOnBothOperands, points), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_TRUE(points[0].isEqualTo(KoGePoint3d(1, 2, 0)));
    // The box does not extend: a short segment outside it meets nothing, even with every extension asked.
    const KoDbLine outside(KoGePoint3d(30, 10, 0), KoGePoint3d(30, 11, 0));
    points.removeAll();
    ASSERT_EQ(m->intersectWith(&outside, KoDb::kExtendThis, points), Tarn::eOk);
    EXPECT_EQ(points.length(), 0);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

TEST_F(TextTest, AnMTextTakesRichTextAndHandsOutItsBoxAndRuns)
{
    auto m = makeMText(mStyle, u"");
    ASSERT_EQ(m->setContentsRTF(u"{\\rtf1\\ansi plain {\\b bold}}"), 0);
    char16_t* plain = m->text();
    EXPECT_NE(std::u16string(plain).find(u"bold"), std::u16string::npos);
    delete[] plain;
    KoGePoint3dArray box;
    ASSERT_EQ(m->getBoundingPoints(box), Tarn::eOk);
    ASSERT_EQ(box.length(), 4);
    EXPECT_TRUE(box[0].isEqualTo(KoGePoint3d(1, 2, 0)));
    std::int32_t runs = 0;
    ASSERT_EQ(m->explodeFragments(
                  [](const kodb::text::TextFragment&, void* count) {
                      ++*static_cast<std::int32_t*>(count);
                      return true;
                  },
                  &runs),
              Tarn::eOk);
    EXPECT_GE(runs, 1);
    KoDbObject* record = nullptr;
    EXPECT_EQ(kodbOpenTextStyleTableRecord(record, mDrawing.layerZero(), KoDb::kForRead), Tarn::eNotThatKindOfClass);
    ASSERT_EQ(kodbOpenTextStyleTableRecord(record, mStyle, KoDb::kForRead), Tarn::eOk);
    (void)record->close();
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

std::vector<MTextGripAppData*> gripRecords(const KoDbMText& m, KoArray<KoDbGripData*>& grips)
{
    EXPECT_EQ(m.getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    std::vector<MTextGripAppData*> records;
    for (int i = 0; i < grips.length(); ++i)
        records.push_back(static_cast<MTextGripAppData*>(grips[i]->appData()));
    return records;
}

void deleteGrips(KoDbMText& m, KoArray<KoDbGripData*>& grips)
{
    for (int i = 0; i < grips.length(); ++i)
        delete grips[i];
    grips.removeAll();
    m.gripStatus(1);
}

// Two static columns of width 4 and gutter 1 (width 9) and height 6, at the origin, attached top left.
TEST_F(TextTest, ColumnGripsSitOnTheColumnsAndMoveThem)
{
    auto m = makeMText(mStyle);
    ASSERT_EQ(m->setLocation(KoGePoint3d::kOrigin), Tarn::eOk);
    ASSERT_EQ(m->setTextHeight(0.25), Tarn::eOk);
    ASSERT_EQ(m->setStaticColumns(4.0, 1.0, 2), Tarn::eOk);
    ASSERT_EQ(m->setHeight(6.0), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    std::vector<MTextGripAppData*> records = gripRecords(*m, grips);
    const std::vector<std::pair<std::int32_t, KoGePoint3d>> expected = {{0, KoGePoint3d(0, 0, 0)},
                                                                        {9, KoGePoint3d(4, 0, 0)},
                                                                        {3, KoGePoint3d(9, -6, 0)},
                                                                        {2, KoGePoint3d(0, -6, 0)},
                                                                        {1, KoGePoint3d(9, 0, 0)}};
    ASSERT_EQ(records.size(), expected.size());
    ASSERT_TRUE(grips[1]->toolTipFunc());
    EXPECT_EQ(std::u16string(grips[1]->toolTipFunc()(grips[1])), u"Column width");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i]->kind, expected[i].first) << i;
        EXPECT_TRUE(records[i]->point.isEqualTo(expected[i].second)) << i;
    }
    // The column width grip keeps the overall width: the gutter gives way.
    KoArray<void*> columnWidth;
    columnWidth.append(records[1]);
    ASSERT_EQ(m->moveGripPointsAt(columnWidth, KoGeVector3d(0.2, 0, 0), 0), Tarn::eOk);
    double width = 0.0, gutter = 0.0;
    ASSERT_EQ(m->getColumnWidth(width), Tarn::eOk);
    ASSERT_EQ(m->getColumnGutterWidth(gutter), Tarn::eOk);
    EXPECT_NEAR(width, 4.2, 1e-12);
    EXPECT_NEAR(gutter, 0.6, 1e-12);
    EXPECT_NEAR(m->width(), 9.0, 1e-12);
    // The overall width grip widens the text and the gutter.
    KoArray<void*> overall;
    overall.append(records[4]);
    ASSERT_EQ(m->moveGripPointsAt(overall, KoGeVector3d(1, 0, 0), 0), Tarn::eOk);
    EXPECT_NEAR(m->width(), 10.0, 1e-12);
    deleteGrips(*m, grips);

    // A column of its own height: dragging its grip down by 2 makes it 2 taller.
    auto dynamic = makeMText(mStyle);
    ASSERT_EQ(dynamic->setLocation(KoGePoint3d::kOrigin), Tarn::eOk);
    ASSERT_EQ(dynamic->setDynamicColumns(4.0, 1.0, false), Tarn::eOk);
    ASSERT_EQ(dynamic->setColumnCount(2), Tarn::eOk);
    ASSERT_EQ(dynamic->setColumnHeight(0, 5.0), Tarn::eOk);
    records = gripRecords(*dynamic, grips);
    const auto found = std::find_if(records.begin(), records.end(), [](auto* r) { return r->kind == 10; });
    ASSERT_NE(found, records.end());
    KoArray<void*> height;
    height.append(*found);
    ASSERT_EQ(dynamic->moveGripPointsAt(height, KoGeVector3d(0, -2, 0), 0), Tarn::eOk);
    double h = 0.0;
    ASSERT_EQ(dynamic->getColumnHeight(0, h), Tarn::eOk);
    EXPECT_NEAR(h, 7.0, 1e-12);
    deleteGrips(*dynamic, grips);

    // Dynamic columns count what the layout filled; a column given no height keeps minus its measured height,
    // which the next layout takes as no limit.
    auto measured = makeMText(mStyle, u"AB\\NCD\\NEF");
    ASSERT_EQ(measured->setDynamicColumns(4.0, 1.0, false), Tarn::eOk);
    ASSERT_EQ(measured->setColumnCount(1), Tarn::eOk);
    KoDbMTextObjectContextData* data = getMTextAnnoScaleDefaultContextData(measured.get());
    ASSERT_NE(data, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        measured->mtextImp()->markChanged(kodb::text::TextLayoutCache::Change::kEverything);
        const kodb::text::TextLayout* laid = measured->mtextImp()->layout();
        ASSERT_NE(laid, nullptr);
        ASSERT_EQ(laid->columnCount(), 3) << pass;
        EXPECT_EQ(data->columnCount(), 3);
        for (std::int32_t i = 0; i < 3; ++i) {
            EXPECT_GT(laid->columnHeight(i), 0.0);
            EXPECT_DOUBLE_EQ(data->columnHeight(i), -laid->columnHeight(i)) << i;
        }
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// What an older format lacks travels in the extended data and comes back on reading, without staying there.
TEST_F(TextTest, OlderDrawingsKeepWhatTheirFormatLacks)
{
    auto made = makeMText(mStyle, u"AB");
    ASSERT_EQ(made->setLineSpacingFactor(2.0), Tarn::eOk);
    ASSERT_EQ(made->setLineSpacingStyle(KoDb::kExactly), Tarn::eOk);
    ASSERT_EQ(made->setBackgroundFill(true), Tarn::eOk);
    ASSERT_EQ(made->setUseBackgroundColor(false), Tarn::eOk);
    ASSERT_EQ(made->setBackgroundScaleFactor(1.25), Tarn::eOk);
    KoCmColor named;
    ASSERT_EQ(named.setRGB(10, 20, 30), Tarn::eOk);
    ASSERT_EQ(named.setNames(u"Slate", u"Stones"), Tarn::eOk);
    ASSERT_EQ(made->setBackgroundFillColor(named), Tarn::eOk);
    ASSERT_EQ(made->setBackgroundTransparency(KoCmTransparency(std::uint8_t{77})), Tarn::eOk);
    ASSERT_EQ(made->setHeight(6.0), Tarn::eOk);
    const KoDbObjectId id = add(made.release());
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004, KoDb::kZsf2007}) {
        SCOPED_TRACE(version);
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(saveAndReadBack(mDrawing, version, folder, back));
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, backId, KoDb::kForRead), Tarn::eOk);
        const auto* read = KoDbMText::cast(object);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->lineSpacingFactor(), 2.0);
        EXPECT_EQ(read->lineSpacingStyle(), KoDb::kExactly);
        EXPECT_TRUE(read->backgroundFillOn());
        EXPECT_FALSE(read->useBackgroundColorOn());
        double factor = 0.0;
        ASSERT_EQ(read->getBackgroundScaleFactor(factor), Tarn::eOk);
        EXPECT_EQ(factor, 1.25);
        // The named colour and the transparency after it come back too.
        KoCmColor fill;
        ASSERT_EQ(read->getBackgroundFillColor(fill), Tarn::eOk);
        EXPECT_EQ(fill.color(), named.color());
        EXPECT_EQ(std::u16string(fill.colorName() ? fill.colorName() : u""), u"Slate");
        EXPECT_EQ(std::u16string(fill.bookName() ? fill.bookName() : u""), u"Stones");
        KoCmTransparency transparency;
        ASSERT_EQ(read->getBackgroundTransparency(transparency), Tarn::eOk);
        EXPECT_EQ(transparency.alpha(), 77);
        EXPECT_EQ(read->height(), 6.0);
        resbuf* kept = read->xData(u"TARN");
        for (const resbuf* item = kept; item; item = item->rbnext)
            EXPECT_FALSE(item->restype == 1000 && std::u16string_view(item->resval.rstring) == u"MTEXTBEGIN");
        (void)koutRelRb(kept);
        (void)object->close();
    }
    // The save took back what it wrote for the older format.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    resbuf* left = object->xData(u"TARN");
    EXPECT_EQ(left, nullptr);
    (void)koutRelRb(left);
    (void)object->close();
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// An exchange file carries both text entities whole, their per-scale placement among it.
TEST_F(TextTest, AnExchangeFileGivesBothTextsBack)
{
    TempFolder folder;
    {
        auto text = std::make_unique<KoDbText>(KoGePoint3d(1, 2, 0), u"AB", mStyle, 2.5, 0.5);
        ASSERT_EQ(text->setOblique(0.25), Tarn::eOk);
        KoDbDatabase back(false, true);
        KoDbObject* object = throughFile(text.release(), FileForm::kExchange, folder.file("text.ztx"), back);
        ASSERT_TRUE(object);
        const auto* read = KoDbText::cast(object);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->position().isEqualTo(KoGePoint3d(1, 2, 0)));
        EXPECT_DOUBLE_EQ(read->height(), 2.5);
        EXPECT_NEAR(read->rotation(), 0.5, 1e-12);
        EXPECT_NEAR(read->oblique(), 0.25, 1e-12);
        EXPECT_EQ(std::u16string(read->textStringConst()), u"AB");
        (void)object->close();
    }
    {
        auto m = makeMText(mStyle, std::u16string(300, u'x').c_str());
        ASSERT_EQ(m->setAttachment(KoDbMText::kMiddleCenter), Tarn::eOk);
        ASSERT_EQ(m->setHeight(6.0), Tarn::eOk);
        ASSERT_EQ(m->setBackgroundFill(true), Tarn::eOk);
        const MTextState state = stateOf(*m);
        KoDbDatabase back(false, true);
        KoDbObject* object = throughFile(m.release(), FileForm::kExchange, folder.file("mtext.ztx"), back);
        ASSERT_TRUE(object);
        const auto* read = KoDbMText::cast(object);
        ASSERT_TRUE(read);
        EXPECT_EQ(stateOf(*read), state);
        (void)object->close();
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// While a paper-oriented MText draws with the paper's axes, it answers and lays out along them, and along its own
// once the draw is done.
TEST_F(TextTest, APaperOrientedDrawLaysTheMTextOutAlongThePapersAxes)
{
    KoDbMText mtext;
    ASSERT_EQ(mtext.setDirection(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    KoDbImpMText& m = *mtext.mtextImp();
    const KoGeVector3d paperX(1, 1, 0);
    const KoGeVector3d paperNormal(0, 0, 1);
    m.drawXAxis = &paperX;
    m.drawNormal = &paperNormal;
    EXPECT_TRUE(mtext.direction().isEqualTo(paperX));
    EXPECT_TRUE(m.layoutRequest(m.currentData()).xDirection.isEqualTo(paperX));
    m.drawXAxis = nullptr;
    m.drawNormal = nullptr;
    EXPECT_TRUE(mtext.direction().isEqualTo(KoGeVector3d(0, 1, 0)));
    EXPECT_TRUE(m.layoutRequest(m.currentData()).xDirection.isEqualTo(KoGeVector3d(0, 1, 0)));
}

} // namespace
TEST(MText, ACornerSnapOfMultiLineTextSharesItsIndexAtACornerAttachment)
{
    struct Case
    {
        KoDbMText::AttachmentPoint attachment;
        std::int64_t indices[4];
    };
    const Case cases[] = {
        {KoDbMText::kTopLeft, {0, 0, 1, 2}},      {KoDbMText::kTopRight, {0, 1, 1, 2}},
        {KoDbMText::kBottomLeft, {0, 1, 2, 2}},   {KoDbMText::kBottomRight, {0, 1, 2, 3}},
        {KoDbMText::kMiddleCenter, {0, 1, 2, 3}},
    };
    KoDbMText text;
    for (const Case& c : cases) {
        ASSERT_EQ(text.setAttachment(c.attachment), Tarn::eOk);
        for (std::int32_t k = 1; k <= 4; ++k)
            EXPECT_EQ(kodb::mtextCornerSnapIndex(&text, k), c.indices[k - 1]) << c.attachment << " corner " << k;
        EXPECT_EQ(kodb::mtextCornerSnapIndex(&text, 0), -1);
        EXPECT_EQ(kodb::mtextCornerSnapIndex(&text, 5), -1);
    }
    EXPECT_EQ(kodb::mtextCornerSnapIndex(nullptr, 1), -1);
}

// The word-break setting lives in memory only: a copy and an undo keep it, and with it the width that the text
// wraps to; a drawing file holds none, so the text read back has it off.
TEST_F(TextTest, CopiesAndUndoKeepTheWordBreakSettingThatFilesDoNotHold)
{
    auto made = makeMText(mStyle, u"ABCDEFGHIJ K");
    ASSERT_EQ(made->setWidth(3.0), Tarn::eOk);
    ASSERT_EQ(made->setUseWordBreak(true), Tarn::eOk);
    const std::unique_ptr<KoDbMText> copy(KoDbMText::cast(made->clone()));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->useWordBreak());
    EXPECT_DOUBLE_EQ(copy->actualWidth(), made->actualWidth());

    const KoDbObjectId id = add(made.release());
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbMText> changed(id, KoDb::kForWrite);
        ASSERT_EQ(changed.status(), Tarn::eOk);
        ASSERT_EQ(changed->setUseWordBreak(false), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbMText> undone(id, KoDb::kForRead);
        ASSERT_EQ(undone.status(), Tarn::eOk);
        EXPECT_TRUE(undone->useWordBreak());
    }

    TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(saveAndReadBack(mDrawing, KoDb::kZsfCurrent, folder, back));
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbMText> read(backId, KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    EXPECT_FALSE(read->useWordBreak());
}

} // namespace kodb::test

namespace kodb::test {

// An MText's data of its scales reach its extension dictionary as it joins a drawing and as it closes after a
// change; one that holds its default data alone stores nothing.
TEST_F(TextTest, AnMTextStoresTheDataOfItsScalesAsItJoinsADrawingAndAsItCloses)
{
    auto [whole, half] = wholeAndHalf(mDrawing);
    ASSERT_TRUE(whole && half);
    const auto stored = [](KoDbObjectId id) {
        KoDbObjectPointer<KoDbMText> m(id, KoDb::kForRead);
        const KoDbObjectId dictionary = m->extensionDictionary();
        if (dictionary.isNull())
            return 0;
        KoDbObjectPointer<KoDbDictionary> extension(dictionary, KoDb::kForRead);
        KoDbObjectId managerId;
        KoDbObjectId scalesId;
        if (extension->getAt(u"KoDbContextDataManager", managerId) != Tarn::eOk)
            return 0;
        KoDbObjectPointer<KoDbDictionary> manager(managerId, KoDb::kForRead);
        if (manager->getAt(u"KODB_ANNOTATIONSCALES", scalesId) != Tarn::eOk)
            return 0;
        KoDbObjectPointer<KoDbDictionary> scales(scalesId, KoDb::kForRead);
        return static_cast<int>(scales->numEntries());
    };
    const KoDbObjectId plain = add(makeMText(mStyle).release());
    EXPECT_EQ(stored(plain), 0);

    auto joining = makeMText(mStyle);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(joining.get())->setAnnotative(joining.get(), true), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(joining.get());
    ASSERT_EQ(pe->addContext(joining.get(), *whole), Tarn::eOk);
    KoDbObjectId joined;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(mDrawing.currentSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(space->appendKoDbEntity(joined, joining.get()), Tarn::eOk);
        KoDbMText* open = joining.release();
        // Stored as it joined, before it closes.
        EXPECT_EQ(open->extensionDictionary().isNull(), false);
        ASSERT_EQ(open->close(), Tarn::eOk);
    }
    EXPECT_EQ(stored(joined), 1);
    {
        KoDbObjectPointer<KoDbMText> m(plain, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(m.object())->setAnnotative(m.object(), true), Tarn::eOk);
        ASSERT_EQ(pe->addContext(m.object(), *whole), Tarn::eOk);
        ASSERT_EQ(pe->addContext(m.object(), *half), Tarn::eOk);
    }
    EXPECT_EQ(stored(plain), 2);
}

// The text style goes to an entity list always and to a file only when it is not the table's first. Code 40 of a
// list is the height at the current scale; that of a file the height at the default scale, which the scales bring
// to scale 1 once they are there.
TEST_F(TextTest, MTextStyleAndHeightGoToFilesAndListsApart)
{
    auto [whole, half] = wholeAndHalf(mDrawing);
    ASSERT_TRUE(whole && half);
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    const KoDbObjectId id = add(makeMText(mStyle).release());
    KoDbObjectPointer<KoDbMText> m(id, KoDb::kForWrite);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(m.object())->setAnnotative(m.object(), true), Tarn::eOk);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(m.object());
    ASSERT_EQ(pe->addContext(m.object(), *half), Tarn::eOk);
    ASSERT_EQ(mDrawing.setCannoscale(KoDbAnnotationScale::cast(half.get())), Tarn::eOk);
    KoDbImpMText& imp = *m->mtextImp();
    double current = 0.0;
    double byDefault = 0.0;
    ASSERT_EQ(getMTextAnnoScaleCurrentContextData(m.object())->getScale(current), Tarn::eOk);
    ASSERT_EQ(getMTextAnnoScaleDefaultContextData(m.object())->getScale(byDefault), Tarn::eOk);
    ASSERT_NE(current, byDefault);

    const auto styleGroups = [](const std::vector<Group>& groups) {
        return std::count_if(groups.begin(), groups.end(), [](const Group& g) { return g.code == 7; });
    };
    MemoryZtxFiler file(KoDb::kZsfCurrent);
    ASSERT_EQ(m->ztxOutFields(&file), Tarn::eOk);
    EXPECT_EQ(styleGroups(file.groups), 0);
    BagOutFiler out;
    ASSERT_EQ(m->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    std::int32_t listStyles = 0;
    for (resbuf* item = chain; item; item = item->rbnext) {
        listStyles += item->restype == 7 ? 1 : 0;
        if (item->restype == 40)
            item->resval.rreal = 2.0;
    }
    EXPECT_EQ(listStyles, 1);
    {
        BagInFiler in(chain->rbnext, &mDrawing);
        in.haltAtClassBoundries(true);
        const Tarn::ErrorStatus status = m->ztxInFields(&in);
        EXPECT_TRUE(status == Tarn::eOk || status == Tarn::eEndOfFile) << status;
        EXPECT_DOUBLE_EQ(imp.textHeight, 2.0 * current);
    }
    (void)koutRelRb(chain);

    // The MText's own groups of the file, from behind its subclass marker.
    for (Group& group : file.groups)
        if (group.code == 40)
            group.real = 2.0;
    const auto marker = std::find_if(file.groups.begin(), file.groups.end(),
                                     [](const Group& g) { return g.code == 100 && g.text == u"KoDbMText"; });
    ASSERT_NE(marker, file.groups.end());
    file.cursor = static_cast<std::size_t>(marker - file.groups.begin()) + 1;
    EXPECT_EQ(imp.ztxInFields(&file), Tarn::eOk);
    EXPECT_DOUBLE_EQ(imp.textHeight, 2.0);
    EXPECT_TRUE(imp.heightUnscaled);
    imp.settlePendingHeight();
    EXPECT_FALSE(imp.heightUnscaled);
    EXPECT_DOUBLE_EQ(imp.textHeight, 2.0 * byDefault);
}

} // namespace kodb::test

namespace kodb::test {
namespace {

// A text laid out again for the same scale and normal keeps its layout; the scale's value moved by 2e-6 lays it out
// again. The meter's limit is set once a layout.
TEST_F(TextTest, AnMTextIsLaidOutOnceForOneScale)
{
    struct Meter : KoDbHostApplicationProgressMeter
    {
        int layouts = 0;
        void setLimit(std::int32_t) override { ++layouts; }
    } meter;
    auto m = makeMText(mStyle, u"AB");
    KoDbImpMText& imp = *m->mtextImp();
    KoDbMTextObjectContextData* data = imp.currentData();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(imp.layout(&meter), nullptr);
    ASSERT_NE(imp.layout(&meter), nullptr);
    EXPECT_EQ(meter.layouts, 1);
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    auto* scale = KoDbAnnotationScale::cast(whole.get());
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(scale->setDrawingUnits(1.0 + 2e-6), Tarn::eOk);
    ASSERT_EQ(data->setContext(*whole), Tarn::eOk);
    ASSERT_NE(imp.layout(&meter), nullptr);
    EXPECT_EQ(meter.layouts, 2);
}

} // namespace
// An MText's grips and stretch points, with columns and without, into a list that cannot grow: eOk with all of them,
// or eOutOfMemory with the list as it came; before, a corner that found no room was left out with eOk.
TEST_F(TextTest, MTextGripsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto plain = makeMText(mStyle);
    ASSERT_EQ(plain->setHeight(5.0), Tarn::eOk);
    ASSERT_EQ(plain->setAttachment(KoDbMText::kMiddleCenter), Tarn::eOk);
    auto columns = makeMText(mStyle);
    ASSERT_EQ(columns->setWidth(20.0), Tarn::eOk);
    ASSERT_EQ(columns->setStaticColumns(4.0, 1.0, 2), Tarn::eOk);
    ASSERT_EQ(columns->setHeight(6.0), Tarn::eOk);
    EXPECT_GT(kodb::test::sweepGripPoints(*plain), 0);
    EXPECT_GT(kodb::test::sweepGripPoints(*columns), 0);
}

// A text's grips and stretch points, centred and with thickness, into a list that cannot grow: eOk with all of them,
// or eOutOfMemory with the list as it came; before, a stretch point that found no room was left out with eOk.
TEST_F(TextTest, TextGripsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto text = makeText(u"ABC");
    ASSERT_EQ(text->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
    ASSERT_EQ(text->setThickness(2.0), Tarn::eOk);
    EXPECT_GT(kodb::test::sweepGripPoints(*text), 0);
}

// The snaps of a text and an MText into a list that cannot grow: eOk with every point, or eOutOfMemory with the
// list as it came; before, a point that found no room was left out with eOk.
TEST_F(TextTest, SnapsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto text = makeText(u"ABC");
    ASSERT_EQ(text->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
    auto mtext = makeMText(mStyle);
    ASSERT_EQ(mtext->setHeight(5.0), Tarn::eOk);
    ASSERT_EQ(mtext->setAttachment(KoDbMText::kMiddleCenter), Tarn::eOk);
    for (const KoDbEntity* each :
         {static_cast<const KoDbEntity*>(text.get()), static_cast<const KoDbEntity*>(mtext.get())}) {
        SCOPED_TRACE(each == text.get() ? "text" : "mtext");
        EXPECT_GT(kodb::test::sweepSnaps(*each, {KoDb::kOsModeNode, KoDb::kOsModeIns}), 0);
    }
}

// An MText's extents when its corners find no room: eOutOfMemory, where they came back empty with eOk.
TEST_F(TextTest, AnMTextsExtentsAreWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto mtext = makeMText(mStyle);
    ASSERT_EQ(mtext->setHeight(5.0), Tarn::eOk);
    KoDbExtents whole;
    ASSERT_EQ(mtext->getGeomExtents(whole), Tarn::eOk);
    KoDbExtents got;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    kodb::test::sweepNothrowAllocations([] {}, [&] { status = mtext->getGeomExtents(got); },
                                        [&](bool fired) {
                                            if (status == Tarn::eOk) {
                                                EXPECT_TRUE(got.minPoint().isEqualTo(whole.minPoint()));
                                                EXPECT_TRUE(got.maxPoint().isEqualTo(whole.maxPoint()));
                                                return;
                                            }
                                            ++failures;
                                            EXPECT_TRUE(fired);
                                            EXPECT_EQ(status, Tarn::eOutOfMemory);
                                        });
    EXPECT_GT(failures, 0);
}

// Annotative texts and MTexts in a layout hand out a grip per point of each scale, with a record each: into a list
// that cannot grow they answer eOutOfMemory with none handed out, where a grip was left out with eOk, a text's record
// leaked, an MText marked another grip as its own and an MText without columns whose corners found no room gave its
// location alone.
TEST_F(TextTest, AnnotativeGripsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto [whole, half] = wholeAndHalf(mDrawing);
    ASSERT_TRUE(whole && half);
    auto columns = makeMText(mStyle);
    ASSERT_EQ(columns->setWidth(20.0), Tarn::eOk);
    ASSERT_EQ(columns->setStaticColumns(4.0, 1.0, 2), Tarn::eOk);
    ASSERT_EQ(columns->setHeight(6.0), Tarn::eOk);
    auto text = makeText(u"ABC");
    ASSERT_EQ(text->setHorizontalMode(KoDb::kTextCenter), Tarn::eOk);
    auto plain = makeMText(mStyle);
    ASSERT_EQ(plain->setHeight(5.0), Tarn::eOk);
    const std::pair<const char*, KoDbObjectId> cases[] = {{"mtext", add(columns.release())},
                                                          {"text", add(text.release())},
                                                          {"mtext without columns", add(plain.release())}};
    for (const auto& [name, id] : cases) {
        SCOPED_TRACE(name);
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        ASSERT_EQ(entity.status(), Tarn::eOk);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(entity.object())->setAnnotative(entity.object(), true), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(entity.object());
        ASSERT_EQ(pe->addContext(entity.object(), *whole), Tarn::eOk);
        ASSERT_EQ(pe->addContext(entity.object(), *half), Tarn::eOk);
        ASSERT_EQ(mDrawing.setTilemode(false), Tarn::eOk);
        EXPECT_GT(kodb::test::sweepGripData(*entity), 0);
        entity->gripStatus(1);
        ASSERT_EQ(mDrawing.setTilemode(true), Tarn::eOk);
    }
}

} // namespace kodb::test

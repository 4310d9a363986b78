// The feature control frame: its rows and boxes, the frames drawn around texts of known width, its geometry and
// its filing.

#include <kodb/annotation/leaders/fcf.h>
#include <kodb/annotation/leaders/leader.h>
#include <kodb/annotation/leaders/leader_context_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "support/recording_draw.h"
#include "text/entities/text_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kodb::test {
namespace {

using Lines = std::vector<std::string>;

// The polylines a frame draws: its outlines and separators, without the texts' own strokes.
Lines outlines(KoDbFcf& frame)
{
    RecordingDraw draw;
    (void)frame.worldDraw(&draw);
    Lines kept;
    for (const std::string& line : draw.lines())
        if (line.rfind("polyline", 0) == 0 && line.find("normal") == std::string::npos)
            kept.push_back(line);
    return kept;
}

// Texts of the known font: "ABCD" at height 2 is 6 wide, "AB" 3 and "A" 1.5; p = DIMTXT = 2.
class FcfTest : public TextTest
{
protected:
    std::unique_ptr<KoDbFcf> frameOf(const char16_t* text)
    {
        auto frame = std::make_unique<KoDbFcf>(text, KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis);
        frame->setDatabaseDefaults(&mDrawing);
        frame->setDimVars();
        EXPECT_EQ(frame->setDimtxt(2.0), Tarn::eOk);
        return frame;
    }
};

TEST_F(FcfTest, TwoRowsDrawTheirBoxesAroundTheTexts)
{
    const auto frame = frameOf(u"ABCD%%vAB\nA");
    EXPECT_DOUBLE_EQ(frame->frameTextHeight(), 2.0);
    EXPECT_DOUBLE_EQ(frame->rowWidth(0), 13.0);
    EXPECT_DOUBLE_EQ(frame->rowWidth(1), 3.5);
    const Lines expected = {
        "polyline 8,2,0 8,-2,0",                           // the separator, w1 + p from the left edge
        "polyline 0,-2,0 0,2,0 13,2,0 13,-2,0 0,-2,0",     // row 0
        "polyline 0,-2,0 3.5,-2,0 3.5,-6,0 0,-6,0 0,-2,0", // row 1
    };
    EXPECT_EQ(outlines(*frame), expected);
    // Without a material of its own the frame's lines take the drawing's by-layer material.
    RecordingDraw draw;
    (void)frame->worldDraw(&draw);
    EXPECT_NE(std::find(draw.lines().begin(), draw.lines().end(), "material"), draw.lines().end());

    KoGePoint3dArray box;
    ASSERT_EQ(frame->getBoundingPoints(box), Tarn::eOk);
    ASSERT_EQ(box.length(), 4);
    EXPECT_TRUE(box[2].isEqualTo(KoGePoint3d(13, -6, 0)));
    KoGePoint3dArray outline;
    ASSERT_EQ(frame->getBoundingPline(outline), Tarn::eOk);
    EXPECT_EQ(outline.length(), 6);
}

// A frame bounds a hatch by its bounding outline, as a box that the pattern keeps clear of.
TEST_F(FcfTest, AFrameBoundsAHatchByItsOutline)
{
    const auto frame = frameOf(u"ABCD%%vAB\nA");
    KoGePoint3dArray outline;
    ASSERT_EQ(frame->getBoundingPline(outline), Tarn::eOk);
    KoDbHatch hatch;
    kodb::EntityEdges edges;
    ASSERT_EQ(kodb::makeEdgesFromDbEntity(*hatch.hatchImp(), *frame, edges), Tarn::eOk);
    ASSERT_EQ(edges.loopTypes, std::vector<std::int32_t>{KoDbHatch::kTextbox});
    ASSERT_EQ(edges.loopCounts, std::vector<int>{outline.length()});
    for (int i = 0; i < outline.length(); ++i) {
        KoGePoint2d start;
        ASSERT_TRUE(edges.edges.edges[i]->hasStartPoint(start));
        EXPECT_TRUE(start.isEqualTo(KoGePoint2d(outline[i].x, outline[i].y))) << i;
    }
}

// Rows 0 and 1 that start with the same symbol share one box of it, two rows high and open between them; the symbol
// font is one the test makes, of the known metrics.
TEST_F(FcfTest, CompositeSymbolSpansTwoRows)
{
    ShapeFontBuilder::write(mFolder / "gdt.shx", ShapeFontBuilder::shapeFile(ShapeFontBuilder::knownTextFont()));
    const auto frame = frameOf(u"{\\Fgdt;j}%%vAB\n{\\Fgdt;j}%%vA");
    EXPECT_DOUBLE_EQ(frame->rowWidth(0), 8.5);
    EXPECT_DOUBLE_EQ(frame->rowWidth(1), 7.0);
    const Lines expected = {
        "polyline 3.5,2,0 3.5,-2,0",
        "polyline 0,-2,0 0,2,0 8.5,2,0 8.5,-2,0 3.5,-2,0",
        "polyline 3.5,-2,0 3.5,-6,0",
        "polyline 3.5,-2,0 7,-2,0 7,-6,0 0,-6,0 0,-2,0",
    };
    EXPECT_EQ(outlines(*frame), expected);
}

TEST_F(FcfTest, BoxesAndRows)
{
    struct Case
    {
        const char16_t* text;
        double width;
    };
    // Empty boxes take no room; percent signs that are no separator stay in the box.
    for (const Case& c : {Case{u"A%%vB", 1.5 + 1.5 + 4}, Case{u"A%%v%%vB", 1.5 + 1.5 + 4}, Case{u"%%vA", 1.5 + 2},
                          Case{u"A%%%", 1.5 * 4 + 2}, Case{u"A%%%%%vB", 1.5 * 5 + 4}, Case{u"", 2}}) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        const auto frame = frameOf(c.text);
        EXPECT_DOUBLE_EQ(frame->rowWidth(0), *c.text ? c.width : 0.0);
    }
    // A sign pair takes the character after it, a single sign the next one: neither row holds a separator.
    for (const char16_t* text : {u"A%%%vB", u"A%%%%vB"})
        EXPECT_EQ(outlines(*frameOf(text)).size(), 1u);
    const auto frame = frameOf(u"ABCD");
    EXPECT_EQ(frame->text(1), u"");
    EXPECT_EQ(frame->text(0), u"ABCD");
    EXPECT_EQ(frame->text(-1), u"ABCD");
}

TEST_F(FcfTest, AnyGripMovesTheWholeFrame)
{
    const auto frame = frameOf(u"ABCD");
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(frame->getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_EQ(grips.length(), 5);
    EXPECT_TRUE(grips[2].isEqualTo(KoGePoint3d(8, 2, 0)));
    KoArray<std::int32_t> corner;
    corner.append(3);
    ASSERT_EQ(frame->moveGripPointsAt(corner, KoGeVector3d(1, 1, 0)), Tarn::eOk);
    EXPECT_TRUE(frame->location().isEqualTo(KoGePoint3d(1, 1, 0)));

    KoGePoint3dArray snaps;
    ASSERT_EQ(frame->getOsnapPoints(2, 0, KoGePoint3d(5, 3.1, 0), KoGePoint3d(), KoGeMatrix3d(), snaps, ids),
              Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_TRUE(snaps[0].isEqualTo(KoGePoint3d(5, 3, 0)));

    snaps.setLogicalLength(0);
    ASSERT_EQ(frame->getOsnapPoints(10, 0, KoGePoint3d(6, 3.1, 0), KoGePoint3d(), KoGeMatrix3d(), snaps, ids),
              Tarn::eOk);
    ASSERT_EQ(snaps.length(), 1);
    EXPECT_TRUE(snaps[0].isEqualTo(KoGePoint3d(6, 3, 0)));

    // The outline runs from (1, 3) to (9, -1): a line that misses it meets nothing.
    KoGePoint3dArray met;
    const KoDbLine across(KoGePoint3d(5, -10, 0), KoGePoint3d(5, 10, 0));
    EXPECT_EQ(frame->intersectWith(&across, KoDb::kOnBothOperands, met), Tarn::eOk);
    EXPECT_EQ(met.length(), 2);
    met.setLogicalLength(0);
    const KoDbLine away(KoGePoint3d(20, -10, 0), KoGePoint3d(20, 10, 0));
    EXPECT_EQ(frame->intersectWith(&away, KoDb::kOnBothOperands, met), Tarn::eOutOfRange);
    EXPECT_EQ(frame->intersectWith(&away, KoDb::kOnBothOperands, KoGePlane::kXYPlane, met), Tarn::eOutOfRange);
    EXPECT_EQ(met.length(), 0);

    ASSERT_EQ(frame->transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(frame->dimtxt(), 4.0);
    EXPECT_TRUE(frame->location().isEqualTo(KoGePoint3d(2, 2, 0)));
}

// A mirror turns the frame's normal round only while MIRRTEXT is on; a scale of 2 doubles its gap and text height.
TEST_F(FcfTest, AMirrorTurnsTheNormalWithMirrtextAndAScaleSizesTheGapAndText)
{
    const KoGeMatrix3d mirror = KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis));
    for (const bool mirrtext : {true, false}) {
        ASSERT_EQ(mDrawing.setMirrtext(mirrtext), Tarn::eOk);
        const auto frame = frameOf(u"ABCD");
        ASSERT_EQ(frame->transformBy(mirror), Tarn::eOk);
        EXPECT_TRUE(frame->normal().isEqualTo(mirrtext ? -KoGeVector3d::kZAxis : KoGeVector3d::kZAxis)) << mirrtext;
        EXPECT_DOUBLE_EQ(frame->dimtxt(), 2.0);
    }
    const auto frame = frameOf(u"ABCD");
    ASSERT_EQ(frame->setDimgap(0.25), Tarn::eOk);
    ASSERT_EQ(frame->transformBy(KoGeMatrix3d::scaling(2.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(frame->dimgap(), 0.5);
    EXPECT_DOUBLE_EQ(frame->dimtxt(), 4.0);
    EXPECT_TRUE(frame->normal().isEqualTo(KoGeVector3d::kZAxis));
}

TEST_F(FcfTest, ContextData)
{
    KoDbFcfObjectContextData data;
    ASSERT_EQ(data.setHorizontal(KoGeVector3d(0, 2, 0)), Tarn::eOk);
    EXPECT_TRUE(data.horizontal().isEqualTo(KoGeVector3d(0, 1, 0)));
    KoDbLeaderObjectContextData leaderData;
    EXPECT_EQ(data.copyFrom(&leaderData), Tarn::eIllegalEntityType);
    EXPECT_TRUE(data.horizontal().isEqualTo(KoGeVector3d(0, 1, 0)));
}

// An exchange record of a scale's data needs its location or its direction; a foreign group fails it.
TEST_F(FcfTest, ExchangeRecordOfScaleData)
{
    KoDbFcfObjectContextData data;
    ASSERT_EQ(data.setLocation(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(data.setHorizontal(KoGeVector3d(0, 1, 0)), Tarn::eOk);
    struct Case
    {
        std::vector<std::int16_t> dropped;
        std::int16_t extra;
        Tarn::ErrorStatus status;
    };
    for (const Case& c : {Case{{}, 0, Tarn::eOk}, Case{{11}, 0, Tarn::eOk}, Case{{10, 11}, 0, Tarn::eMissingZtxField},
                          Case{{}, 12, Tarn::eInvalidZtxCode}}) {
        SCOPED_TRACE(c.dropped.size() * 100 + static_cast<std::size_t>(c.extra));
        BagOutFiler out;
        ASSERT_EQ(data.ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        resbuf* last = chain;
        for (resbuf* node = chain; node; node = node->rbnext) {
            while (node->rbnext &&
                   std::find(c.dropped.begin(), c.dropped.end(), node->rbnext->restype) != c.dropped.end()) {
                resbuf* gone = node->rbnext;
                node->rbnext = gone->rbnext;
                gone->rbnext = nullptr;
                (void)koutRelRb(gone);
            }
            last = node;
        }
        if (c.extra)
            last->rbnext = koutNewRb(c.extra);
        BagInFiler in(chain->rbnext, &mDrawing);
        in.haltAtClassBoundries(true);
        KoDbFcfObjectContextData read;
        EXPECT_EQ(read.ztxInFields(&in), c.status);
        if (c.status == Tarn::eOk) {
            EXPECT_TRUE(read.location().isEqualTo(KoGePoint3d(1, 2, 3)));
            EXPECT_TRUE(read.horizontal().isEqualTo(c.dropped.empty() ? KoGeVector3d(0, 1, 0) : KoGeVector3d::kXAxis));
        }
        (void)koutRelRb(chain);
    }
}

// A frame read from an exchange record whose direction is along its normal takes a normal across the direction.
TEST_F(FcfTest, ExchangeDirectionAlongTheNormal)
{
    const auto frame = frameOf(u"ABCD");
    ASSERT_EQ(frame->setOrientation(KoGeVector3d::kZAxis, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(frame->ztxOutFields(&out), Tarn::eOk);
    resbuf* chain = out.getResBufChain();
    for (resbuf* node = chain; node; node = node->rbnext) {
        // No normal group: the direction decides.
        if (node->rbnext && node->rbnext->restype == 210) {
            resbuf* gone = node->rbnext;
            node->rbnext = gone->rbnext;
            gone->rbnext = nullptr;
            (void)koutRelRb(gone);
        }
        if (node->restype == 11) {
            node->resval.rpoint[0] = 0;
            node->resval.rpoint[1] = 0;
            node->resval.rpoint[2] = 1;
        }
    }
    BagInFiler in(chain->rbnext, &mDrawing);
    in.haltAtClassBoundries(true);
    KoDbFcf read;
    read.setDatabaseDefaults(&mDrawing);
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
    (void)koutRelRb(chain);
    EXPECT_TRUE(read.direction().isEqualTo(KoGeVector3d::kZAxis));
    EXPECT_TRUE(read.normal().isPerpendicularTo(KoGeVector3d::kZAxis));
    EXPECT_TRUE(read.normal().isUnitLength());
}

// The listing gives the location in the current UCS, the text, the overrides of the style and the annotative state.
TEST_F(FcfTest, ListsItsOverrides)
{
    auto frame = frameOf(u"ABCD");
    ASSERT_EQ(frame->setLocation(KoGePoint3d(3, 4, 0)), Tarn::eOk);
    const KoDbObjectId id = add(frame.release());
    KoDbObjectPointer<KoDbFcf> read(id, KoDb::kForRead);
    mHost.clearOutput();
    read->list();
    const std::u16string listed = mHost.output();
    for (const char16_t* part : {u"Location: X=   3.0000  Y=   4.0000", u"Text: ABCD", u"overrides of the style",
                                 u"DIMTXT", u"Annotative: No"})
        EXPECT_NE(listed.find(part), std::u16string::npos) << std::string(listed.begin(), listed.end());
}

// A leader meets the frame at the middle of its first row's left edge.
TEST_F(FcfTest, LeaderAttachesToAFrame)
{
    auto frame = frameOf(u"ABCD");
    ASSERT_EQ(frame->setLocation(KoGePoint3d(20, 10, 0)), Tarn::eOk);
    const KoDbObjectId frameId = add(frame.release());
    auto* made = new KoDbLeader;
    made->setDatabaseDefaults(&mDrawing);
    EXPECT_TRUE(made->appendVertex(KoGePoint3d(0, 0, 0)));
    EXPECT_TRUE(made->appendVertex(KoGePoint3d(15, 10, 0)));
    const KoDbObjectId id = add(made);
    KoDbObjectPointer<KoDbLeader> leader(id, KoDb::kForWrite);
    ASSERT_EQ(leader->attachAnnotation(frameId), Tarn::eOk);
    EXPECT_EQ(leader->annoType(), KoDbLeader::kFcf);
    EXPECT_TRUE(leader->lastVertex().isEqualTo(KoGePoint3d(20, 10, 0)));
    EXPECT_DOUBLE_EQ(leader->annoHeight(), 8.0);
}

TEST_F(FcfTest, SurvivesEveryVersionAndBothFormats)
{
    auto* style = new KoDbDimStyleTableRecord;
    ASSERT_EQ(style->setName(u"Frames"), Tarn::eOk);
    KoDbDimStyleTable* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, KoDbDimStyleTable::tableIdIn(mDrawing), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId styleId;
    ASSERT_EQ(table->add(styleId, style), Tarn::eOk);
    (void)style->close();
    (void)table->close();
    auto frame = frameOf(u"ABCD%%vAB\nA");
    ASSERT_EQ(frame->setDimensionStyle(styleId), Tarn::eOk);
    ASSERT_EQ(frame->setDimtxt(2.0), Tarn::eOk);
    ASSERT_EQ(frame->setLocation(KoGePoint3d(3, 4, 0)), Tarn::eOk);
    ASSERT_EQ(frame->setOrientation(KoGeVector3d::kZAxis, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    const KoDbObjectId id = add(frame.release());
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        for (const kodb::test::FileForm form : kodb::test::kFileForms) {
            SCOPED_TRACE(std::to_string(version) + " " + kodb::test::formName(form));
            TempFolder folder;
            KoDbDatabase back(false, true);
            ASSERT_TRUE(kodb::test::readBack(mDrawing, form, version, folder, back));
            KoDbObjectId backId;
            ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
            KoDbObjectPointer<KoDbFcf> read(backId, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            EXPECT_EQ(read->text(), u"ABCD%%vAB\nA");
            EXPECT_TRUE(read->location().isEqualTo(KoGePoint3d(3, 4, 0)));
            EXPECT_TRUE(read->direction().isEqualTo(KoGeVector3d(0, 1, 0)));
            EXPECT_DOUBLE_EQ(read->dimtxt(), 2.0);
            // The style is found by its name in the drawing that is read, not in the host's working drawing.
            KoDbObjectPointer<KoDbDimStyleTableRecord> readStyle(read->dimensionStyle(), KoDb::kForRead);
            ASSERT_EQ(readStyle.status(), Tarn::eOk);
            EXPECT_EQ(readStyle->database(), &back);
            const char16_t* name = nullptr;
            ASSERT_EQ(readStyle->getName(name), Tarn::eOk);
            EXPECT_EQ(std::u16string(name), u"Frames");
        }
    }
}

} // namespace
} // namespace kodb::test

// The multileader: its class and override flags, leaders and lines, the MText and block content, filing in both
// formats, drawing, explode, grips, transformations, scales, its style and the break gaps.

#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/annotation/leaders/mleader_context_data.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/fields/objects/field.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/objects/object_imp.h"
#include "database/objects/reactor_list.h"
#include "database/undo/undo_controller_imp.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/recording_draw.h"
#include "support/temp_folder.h"
#include "support/thread_clock.h"
#include "support/viewport_sink.h"
#include "text/entities/text_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kodb::test {
namespace {

// The persistent reactors of the object, in their order; none where it cannot be opened.
std::vector<KoDbObjectId> persistentReactorsOf(KoDbObjectId id)
{
    std::vector<KoDbObjectId> persistent;
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
    EXPECT_EQ(object.status(), Tarn::eOk);
    if (const KoArray<void*>* list = object.status() == Tarn::eOk ? object->reactors() : nullptr)
        for (void* entry : *list)
            if (KoDbReactorList::isPersistent(entry))
                persistent.push_back(KoDbReactorList::persistentId(entry));
    return persistent;
}

// The multileaders among them, sorted.
std::vector<KoDbObjectId> multileaderReactorsOf(KoDbObjectId id)
{
    std::vector<KoDbObjectId> joined = persistentReactorsOf(id);
    std::erase_if(joined, [](KoDbObjectId reactor) { return reactor.objectClass() != KoDbMLeader::desc(); });
    std::sort(joined.begin(), joined.end());
    return joined;
}

class MLeaderTest : public TextTest
{
protected:
    // "ABCD" at height 2 is 6 wide with the font of known metrics.
    static std::unique_ptr<KoDbMText> text(const char16_t* contents = u"ABCD")
    {
        auto made = std::make_unique<KoDbMText>();
        (void)made->setContents(contents);
        EXPECT_EQ(made->setTextHeight(2.0), Tarn::eOk);
        return made;
    }

    // A multileader of one leader line from the point, without content, not yet in the drawing.
    template <class Leader = KoDbMLeader>
    std::unique_ptr<Leader> withLeader(const KoGePoint3d& arrow, const KoGePoint3d& landing)
    {
        auto m = std::make_unique<Leader>();
        m->setDatabaseDefaults(&mDrawing);
        int leader = -1;
        int line = -1;
        EXPECT_EQ(m->addLeader(leader), Tarn::eOk);
        EXPECT_EQ(m->addLeaderLine(leader, line), Tarn::eOk);
        EXPECT_EQ(m->addFirstVertex(line, landing), Tarn::eOk);
        EXPECT_EQ(m->addFirstVertex(line, arrow), Tarn::eOk);
        return m;
    }

    // The same with the text.
    template <class Leader = KoDbMLeader>
    std::unique_ptr<Leader> withText(const KoGePoint3d& arrow, const KoGePoint3d& landing)
    {
        std::unique_ptr<Leader> m = withLeader<Leader>(arrow, landing);
        EXPECT_EQ(m->setMText(text().get()), Tarn::eOk);
        return m;
    }

    KoDbObjectId attributeBlock(const char16_t* name, std::initializer_list<const char16_t*> tags)
    {
        const KoDbObjectId block = addBlock(mDrawing, name);
        appendToBlock(block, new KoDbLine(KoGePoint3d(-1, -1, 0), KoGePoint3d(1, 1, 0)));
        double y = 0.0;
        for (const char16_t* tag : tags) {
            auto* definition = new KoDbAttributeDefinition(KoGePoint3d(0, y, 0), u"default", tag, u"prompt", mStyle);
            y -= 1.0;
            appendToBlock(block, definition);
        }
        return block;
    }

    static KoDbImpMLeaderObjectContextData& data(const KoDbMLeader& m) { return *m.mleaderImp()->current(); }

    /// Writes the drawing in the version and form, reads it into `back` and answers the id there of the object
    /// of `id`; null after a failure, which the test has been told of.
    KoDbObjectId readBack(KoDbObjectId id, KoDb::KoDbZsfVersion version, bool exchange, const TempFolder& folder,
                          KoDbDatabase& back)
    {
        if (!kodb::test::readBack(mDrawing, exchange ? kodb::test::FileForm::kExchange : kodb::test::FileForm::kDrawing,
                                  version, folder, back))
            return KoDbObjectId::kNull;
        KoDbObjectId backId;
        EXPECT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        return backId;
    }
};

TEST_F(MLeaderTest, ClassAndOverrides)
{
    EXPECT_EQ(std::u16string(KoDbMLeader::desc()->name()), u"KoDbMLeader");
    EXPECT_EQ(std::u16string(KoDbMLeader::desc()->ztxName()), u"MULTILEADER");
    // Registering again, with a callback for its proxies' application, keeps the class that is there.
    KoRxClass* registered = KoDbMLeader::desc();
    KoDbMLeader::rxInit([](const KoRxClass*, char16_t*&, std::int32_t) {});
    EXPECT_EQ(KoDbMLeader::desc(), registered);
    EXPECT_EQ(registered->proxyFlags(), 1025);
    KoDbMLeader m;
    EXPECT_EQ(m.postMLeaderToDb(nullptr), Tarn::eNoDatabase);
    EXPECT_FALSE(m.isOverride(KoDbMLeader::kTextColor));
    EXPECT_EQ(m.setTextColor(KoCmColor()), Tarn::eOk);
    EXPECT_TRUE(m.isOverride(KoDbMLeader::kTextColor));
    EXPECT_EQ(m.setOverride(KoDbMLeader::kTextColor, false), Tarn::eOk);
    EXPECT_FALSE(m.isOverride(KoDbMLeader::kTextColor));
    EXPECT_EQ(getMLeaderAnnoScaleDefaultContextData(nullptr), nullptr);
    EXPECT_NE(getMLeaderAnnoScaleDefaultContextData(&m), nullptr);
    for (const double refused : {0.0, -1.0, 1e-11})
        EXPECT_EQ(m.setScale(refused), Tarn::eInvalidInput) << refused;
    EXPECT_EQ(m.setScale(1e-9), Tarn::eOk);
    EXPECT_EQ(m.setBlockScale(KoGeScale3d(2, 3, 4)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(m.blockScale().sz, 2.0);
}

TEST_F(MLeaderTest, LeaderIndexesAndVertices)
{
    KoDbMLeader m;
    int a = -1, b = -1, c = -1;
    ASSERT_EQ(m.addLeader(a), Tarn::eOk);
    ASSERT_EQ(m.addLeader(b), Tarn::eOk);
    ASSERT_EQ(m.addLeader(c), Tarn::eOk);
    EXPECT_EQ(c, 2);
    ASSERT_EQ(m.removeLeader(b), Tarn::eOk);
    int again = -1;
    ASSERT_EQ(m.addLeader(again), Tarn::eOk);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(m.removeLeader(5000), Tarn::eInvalidIndex);
    EXPECT_EQ(m.removeLeader(77), Tarn::eInvalidInput);

    int line = -1;
    ASSERT_EQ(m.addLeaderLine(a, line), Tarn::eOk);
    ASSERT_EQ(m.addFirstVertex(line, KoGePoint3d(10, 0, 0)), Tarn::eOk);
    int count = 0;
    ASSERT_EQ(m.numVertices(line, count), Tarn::eOk);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(m.addFirstVertex(line, KoGePoint3d(0, 0, 0)), Tarn::eOk);
    KoGePoint3d point;
    ASSERT_EQ(m.getVertex(line, 0, point), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(0, 0, 0)));
    EXPECT_EQ(m.getVertex(line, 2, point), Tarn::eInvalidIndex);
    EXPECT_EQ(m.getVertex(line, -1, point), Tarn::eInvalidIndex);
    int second = -1;
    ASSERT_EQ(m.addLeaderLine(a, second), Tarn::eOk);
    EXPECT_EQ(m.addLastVertex(line, KoGePoint3d(12, 0, 0)), Tarn::eInvalidContext);
    ASSERT_EQ(m.removeLeaderLine(second), Tarn::eOk);
    ASSERT_EQ(m.removeLeaderLine(line), Tarn::eOk);
    EXPECT_EQ(m.numLeaders(), 2) << "the leader of its only line goes with it";
}

// The faults of the dog-leg offset: a disabled dog-leg adds its offset to the reported end, and taking the last
// vertex back takes the offset off again, so that adding and removing a vertex leaves the end where it was.
TEST_F(MLeaderTest, LastVertexKeepsTheEndWithTheDoglegDisabled)
{
    KoDbMLeader m;
    ASSERT_EQ(m.setDoglegLength(2.0), Tarn::eOk);
    ASSERT_EQ(m.setEnableDogleg(false), Tarn::eOk);
    int leader = -1;
    int line = -1;
    ASSERT_EQ(m.addLeader(leader), Tarn::eOk);
    ASSERT_EQ(m.addLeaderLine(leader, line), Tarn::eOk);
    ASSERT_EQ(m.addFirstVertex(line, KoGePoint3d(10, 0, 0)), Tarn::eOk);
    ASSERT_EQ(m.addFirstVertex(line, KoGePoint3d(0, 0, 0)), Tarn::eOk);
    KoGePoint3d end;
    ASSERT_EQ(m.getLastVertex(line, end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(10, 0, 0)));
    ASSERT_EQ(m.addLastVertex(line, KoGePoint3d(15, 5, 0)), Tarn::eOk);
    ASSERT_EQ(m.removeLastVertex(line), Tarn::eOk);
    ASSERT_EQ(m.getLastVertex(line, end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(10, 0, 0))) << end.x << "," << end.y;
}

// A leader keeps its dog-leg at the scale of its data: at content scale 2 the unscaled length is answered.
TEST_F(MLeaderTest, NewLeaderTakesTheScaledDogleg)
{
    KoDbMLeader m;
    ASSERT_EQ(m.setDoglegLength(0.5), Tarn::eOk);
    ASSERT_EQ(m.setScale(2.0), Tarn::eOk);
    int leader = -1;
    ASSERT_EQ(m.addLeader(leader), Tarn::eOk);
    double length = 0.0;
    ASSERT_EQ(m.doglegLength(leader, length), Tarn::eOk);
    EXPECT_DOUBLE_EQ(length, 0.5);
    EXPECT_DOUBLE_EQ(data(m).leaderAt(leader)->doglegLength, 1.0);
}

// A line's own arrowhead is replaced by a later call and taken away with the multileader's own; a removed line's
// entry does not pass to the next line of its index.
TEST_F(MLeaderTest, ArrowheadOfALineIsReplacedAndRemoved)
{
    const KoDbObjectId first = addBlock(mDrawing, u"_Dot");
    const KoDbObjectId other = addBlock(mDrawing, u"_Oblique");
    KoDbMLeader m;
    int leader = -1;
    int line = -1;
    ASSERT_EQ(m.addLeader(leader), Tarn::eOk);
    ASSERT_EQ(m.addLeaderLine(leader, line), Tarn::eOk);
    ASSERT_EQ(m.setArrowSymbolId(line, first), Tarn::eOk);
    ASSERT_EQ(m.setArrowSymbolId(line, other), Tarn::eOk);
    EXPECT_EQ(m.arrowSymbolId(line), other);
    ASSERT_EQ(m.setArrowSymbolId(line, KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_TRUE(m.arrowSymbolId(line).isNull());
    ASSERT_EQ(m.setArrowSymbolId(line, first), Tarn::eOk);
    ASSERT_EQ(m.removeLeaderLine(line), Tarn::eOk);
    ASSERT_EQ(m.addLeader(leader), Tarn::eOk);
    int reused = -1;
    ASSERT_EQ(m.addLeaderLine(leader, reused), Tarn::eOk);
    ASSERT_EQ(reused, line);
    EXPECT_TRUE(m.arrowSymbolId(reused).isNull());
    EXPECT_EQ(m.setArrowSymbolId(4000, first), Tarn::eInvalidIndex);
}

TEST_F(MLeaderTest, TextStandsBesideItsLandingOnEitherSide)
{
    auto right = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(right->setLandingGap(0.5), Tarn::eOk);
    ASSERT_EQ(right->setTextAlignmentType(0), Tarn::eOk);
    ASSERT_EQ(right->setTextAttachmentType(0, 1), Tarn::eOk);
    const KoDbImpMLeaderObjectContextData& d = data(*right);
    KoGePoint3d location;
    ASSERT_EQ(right->getTextLocation(location), Tarn::eOk);
    EXPECT_TRUE(location.isEqualTo(d.contentBasePoint + KoGeVector3d(0.5, 0, 0)))
        << location.x << "," << location.y << " base " << d.contentBasePoint.x << "," << d.contentBasePoint.y;

    auto left = withText(KoGePoint3d(20, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(left->setTextAttachmentType(0, 1), Tarn::eOk);
    ASSERT_EQ(left->setTextAttachmentType(0, 2), Tarn::eOk);
    ASSERT_EQ(left->setDoglegDirection(0, KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    ASSERT_EQ(left->setLandingGap(0.5), Tarn::eOk);
    ASSERT_EQ(left->getTextLocation(location), Tarn::eOk);
    // From the right the landing ends at the text's far end: the base point stays at its near end.
    const KoDbImpMLeaderObjectContextData& l = data(*left);
    EXPECT_TRUE(location.isEqualTo(l.contentBasePoint + KoGeVector3d(0.5, 0, 0)))
        << location.x << " base " << l.contentBasePoint.x;
    const MLeaderLeader& leader = *l.leaders[0];
    const KoGePoint3d landing = leader.point + leader.doglegDirection * leader.doglegLength;
    EXPECT_TRUE(landing.isEqualTo(l.contentBasePoint + KoGeVector3d(6.0 + 2 * 0.5, 0, 0)))
        << landing.x << " base " << l.contentBasePoint.x;
}

TEST_F(MLeaderTest, MTextHandsBackItsFormatCodes)
{
    KoDbMLeader m;
    m.setDatabaseDefaults(&mDrawing);
    auto given = text(u"\\A1;\\pxqr;plain");
    ASSERT_EQ(m.setMText(given.get()), Tarn::eOk);
    char16_t* kept = data(m).mtext->contents();
    EXPECT_EQ(std::u16string(kept), u"\\A1;plain");
    delete[] kept;
    EXPECT_EQ(m.mleaderImp()->textFormatFlags, 0x0103);
    EXPECT_EQ(m.textAlignmentType(), 2);
    std::unique_ptr<KoDbMText> back(m.mtext());
    char16_t* handed = back->contents();
    EXPECT_EQ(std::u16string(handed), u"\\A1;\\pxqr;plain");
    delete[] handed;
    EXPECT_TRUE(m.isOverride(KoDbMLeader::kDefaultMText));
    EXPECT_EQ(m.contentType(), 2);
}

TEST_F(MLeaderTest, FilesInBothFormats)
{
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    int leader = -1;
    int extra = -1;
    ASSERT_EQ(made->addLeader(leader), Tarn::eOk);
    ASSERT_EQ(made->addLeaderLine(leader, extra), Tarn::eOk);
    ASSERT_EQ(made->addFirstVertex(extra, KoGePoint3d(12, 8, 0)), Tarn::eOk);
    ASSERT_EQ(made->addFirstVertex(extra, KoGePoint3d(3, 9, 0)), Tarn::eOk);
    const KoDbObjectId arrow = addBlock(mDrawing, u"_Dot");
    ASSERT_EQ(made->setArrowSymbolId(extra, arrow), Tarn::eOk);
    ASSERT_EQ(made->setTextColor(KoCmColor()), Tarn::eOk);
    const std::uint32_t flags = made->mleaderImp()->overrideFlags;
    const KoDbObjectId id = add(made.release());
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004})
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (exchange ? " exchange" : " drawing"));
            TempFolder folder;
            KoDbDatabase back(false, true);
            KoDbObjectPointer<KoDbMLeader> read(readBack(id, version, exchange, folder, back), KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            EXPECT_EQ(read->numLeaders(), 2);
            EXPECT_EQ(read->numLeaderLines(), 2);
            EXPECT_EQ(read->mleaderImp()->overrideFlags, flags);
            KoGePoint3d point;
            ASSERT_EQ(read->getFirstVertex(extra, point), Tarn::eOk);
            EXPECT_TRUE(point.isEqualTo(KoGePoint3d(3, 9, 0)));
            EXPECT_FALSE(read->arrowSymbolId(extra).isNull());
            std::unique_ptr<KoDbMText> shown(read->mtext());
            ASSERT_NE(shown, nullptr);
            char16_t* contents = shown->contents();
            EXPECT_EQ(std::u16string(contents), u"ABCD");
            delete[] contents;
            resbufPointer marker(read->xData(u"TARN_MLEADERVER"));
            EXPECT_NE(marker.get(), nullptr);
        }
}

// A multileader with text exploded when its list of pieces cannot grow: eOutOfMemory, or eOk with every piece;
// before, a piece that found no room was dropped and leaked, and the explode answered eOk, and a copy of its text that
// found no memory ended the process.
TEST_F(MLeaderTest, AnExplodeWithoutRoomForAPieceFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    EXPECT_GT(kodb::test::sweepExplode(*m), 0);
}

// The indexes of a multileader's leaders and lines given to a list that cannot grow: eOutOfMemory with the list as it
// was, or eOk with every index; before, indexes were left out with eOk.
TEST_F(MLeaderTest, IndexesAreAllGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto m = withLeader<KoDbMLeader>(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    KoArray<int> held;
    held.append(99);
    EXPECT_GT(kodb::test::sweepListFill(held, [&](KoArray<int>& list) { return m->getLeaderIndexes(list); }), 0);
    EXPECT_GT(kodb::test::sweepListFill(held, [&](KoArray<int>& list) { return m->getLeaderLineIndexes(list); }), 0);
    EXPECT_GT(kodb::test::sweepListFill(held, [&](KoArray<int>& list) { return m->getLeaderLineIndexes(0, list); }), 0);
}

// The arrowhead of an exploded line is the one drawn: the line's own, at the size of the scale.
TEST_F(MLeaderTest, ExplodeGivesTheArrowheadsThatAreDrawn)
{
    const KoDbObjectId dot = addBlock(mDrawing, u"_Dot");
    appendToBlock(dot, new KoDbLine(KoGePoint3d(-1, 0, 0), KoGePoint3d(0, 0, 0)));
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setArrowSize(0.5), Tarn::eOk);
    ASSERT_EQ(m->setScale(2.0), Tarn::eOk);
    ASSERT_EQ(m->setArrowSymbolId(0, dot), Tarn::eOk);
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(m->explode(pieces), Tarn::eOk);
    const KoDbBlockReference* arrow = nullptr;
    int texts = 0;
    for (KoDbEntity* piece : pieces) {
        if (const auto* reference = KoDbBlockReference::cast(piece))
            arrow = reference;
        texts += KoDbMText::cast(piece) ? 1 : 0;
    }
    EXPECT_EQ(texts, 1);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->blockTableRecord(), dot);
    EXPECT_DOUBLE_EQ(arrow->scaleFactors().sx, 1.0);
    for (KoDbEntity* piece : pieces)
        delete piece;
}

TEST_F(MLeaderTest, DrawsLeadersFrameAndText)
{
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setLeaderLineType(1), Tarn::eOk);
    RecordingDraw draw;
    EXPECT_TRUE(m->worldDraw(&draw));
    int polygons = 0;
    int markers = 0;
    for (const std::string& line : draw.lines()) {
        polygons += line.rfind("polygon", 0) == 0 ? 1 : 0;
        markers += line == "marker 5001" || line == "marker 15001" ? 1 : 0;
    }
    EXPECT_EQ(markers, 2);
    ASSERT_EQ(m->setLeaderLineType(0), Tarn::eOk);
    RecordingDraw bare;
    (void)m->worldDraw(&bare);
    for (const std::string& line : bare.lines())
        EXPECT_NE(line, "marker 5001");
    (void)polygons;
}

TEST_F(MLeaderTest, MirrorSwapsTheAlignmentAndScalingScalesTheSizes)
{
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setLandingGap(0.5), Tarn::eOk);
    ASSERT_EQ(m->setTextAlignmentType(0), Tarn::eOk);
    ASSERT_EQ(m->transformBy(KoGeMatrix3d::scaling(2.0, KoGePoint3d::kOrigin)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(data(*m).landingGap, 1.0);
    EXPECT_TRUE(m->isOverride(KoDbMLeader::kScale));
    KoGeMatrix3d mirror;
    mirror.setToMirroring(KoGePlane(KoGePoint3d(30, 0, 0), KoGeVector3d::kXAxis));
    ASSERT_EQ(m->transformBy(mirror), Tarn::eOk);
    EXPECT_EQ(m->textAlignmentType(), 2);
    EXPECT_GT(data(*m).xAxis().x, 0.0) << "the plane's X axis keeps its way";
}

TEST_F(MLeaderTest, GripsAndStretchPoints)
{
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setDoglegLength(2.0), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(m->getGripPoints(grips, 1.0, 3, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    // Three dog-leg grips, the arrowhead vertex and the text.
    EXPECT_EQ(grips.length(), 5);
    for (KoDbGripData* grip : grips)
        delete grip;
    m->gripStatus(1);
    KoGePoint3dArray stretch;
    ASSERT_EQ(m->getStretchPoints(stretch), Tarn::eOk);
    EXPECT_EQ(stretch.length(), 4);
    KoArray<std::int32_t> first;
    first.append(3);
    ASSERT_EQ(m->moveStretchPointsAt(first, KoGeVector3d(1, 1, 0)), Tarn::eOk);
    KoGePoint3d arrow;
    ASSERT_EQ(m->getFirstVertex(0, arrow), Tarn::eOk);
    EXPECT_TRUE(arrow.isEqualTo(KoGePoint3d(1, 1, 0)));
}

// The ends of a dog-leg: its start dragged past its end changes nothing; its end dragged outward lengthens it and
// carries the content and the other landings along. Without leader lines the one stretch point is the content's,
// and moving it moves the content and landing.
TEST_F(MLeaderTest, DoglegEndsAndTheContentsOneStretchPointMoveWhatTheyHold)
{
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setDoglegLength(2.0), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(m->getGripPoints(grips, 1.0, 3, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    ASSERT_EQ(grips.length(), 5);
    const MLeaderLeader& leader = *data(*m).leaders[0];
    const KoGePoint3d q = leader.point;
    const KoGeVector3d along = leader.doglegDirection;
    KoGePoint3d location;
    ASSERT_EQ(m->getTextLocation(location), Tarn::eOk);
    const auto moveGrip = [&](int index, const KoGeVector3d& offset) {
        KoArray<void*> chosen;
        chosen.append(grips[index]->appData());
        return m->moveGripPointsAt(chosen, offset, 0);
    };
    // The start grip (sub-index 0) dragged three units along: past the end of a dog-leg of two.
    ASSERT_EQ(moveGrip(0, along * 3.0), Tarn::eOk);
    EXPECT_TRUE(data(*m).leaders[0]->point.isEqualTo(q));
    EXPECT_DOUBLE_EQ(data(*m).leaders[0]->doglegLength, 2.0);
    // The end grip (sub-index 2) dragged one unit outward.
    ASSERT_EQ(moveGrip(2, along * 1.0), Tarn::eOk);
    EXPECT_DOUBLE_EQ(data(*m).leaders[0]->doglegLength, 3.0);
    EXPECT_TRUE(m->isOverride(KoDbMLeader::kDoglegLength));
    KoGePoint3d moved;
    ASSERT_EQ(m->getTextLocation(moved), Tarn::eOk);
    EXPECT_TRUE(moved.isEqualTo(location + along));
    EXPECT_TRUE(data(*m).leaders[0]->point.isEqualTo(q)) << "its own landing stays";
    for (KoDbGripData* grip : grips)
        delete grip;
    m->gripStatus(1);

    ASSERT_EQ(m->setLeaderLineType(0), Tarn::eOk);
    grips.setLogicalLength(0);
    ASSERT_EQ(m->getGripPoints(grips, 1.0, 3, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    EXPECT_EQ(grips.length(), 0);
    KoGePoint3dArray stretch;
    ASSERT_EQ(m->getStretchPoints(stretch), Tarn::eOk);
    ASSERT_EQ(stretch.length(), 1);
    EXPECT_TRUE(stretch[0].isEqualTo(moved));
    KoArray<std::int32_t> one;
    one.append(0);
    ASSERT_EQ(m->moveStretchPointsAt(one, KoGeVector3d(0, 2, 0)), Tarn::eOk);
    KoGePoint3d stretched;
    ASSERT_EQ(m->getTextLocation(stretched), Tarn::eOk);
    EXPECT_TRUE(stretched.isEqualTo(moved + KoGeVector3d(0, 2, 0)));
    EXPECT_TRUE(data(*m).leaders[0]->point.isEqualTo(q + KoGeVector3d(0, 2, 0))) << "the landing goes along";
}

// Gaps stay ordered and merge: one that encloses another swallows it instead of landing after it.
TEST_F(MLeaderTest, BreakGapsMergeAndStayOrdered)
{
    const KoGePoint3d start(0, 0, 0);
    const auto at = [](double from, double to) {
        return TextEditorPointPair{KoGePoint3d(from, 0, 0), KoGePoint3d(to, 0, 0)};
    };
    struct Case
    {
        const char* name;
        std::vector<TextEditorPointPair> before;
        TextEditorPointPair added;
        std::vector<std::pair<double, double>> after;
    };
    const Case cases[] = {
        {"encloses", {at(2, 3)}, at(1, 4), {{1, 4}}},
        {"encloses two", {at(2, 3), at(5, 6)}, at(1, 7), {{1, 7}}},
        {"within", {at(1, 4)}, at(2, 3), {{1, 4}}},
        {"over the start", {at(2, 4)}, at(1, 3), {{1, 4}}},
        {"before", {at(5, 6)}, at(1, 2), {{1, 2}, {5, 6}}},
        {"bridges", {at(1, 2), at(3, 4)}, at(1.5, 3.5), {{1, 4}}},
        {"reversed", {}, at(3, 1), {{1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TextEditorPointPair> gaps = c.before;
        mleaderInsertGap(gaps, c.added, start);
        ASSERT_EQ(gaps.size(), c.after.size());
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            EXPECT_DOUBLE_EQ(gaps[i].first.x, c.after[i].first);
            EXPECT_DOUBLE_EQ(gaps[i].second.x, c.after[i].second);
        }
    }
}

TEST_F(MLeaderTest, BlockContentFollowsItsBlockAndKeepsValuesByDefinition)
{
    const KoDbObjectId block = attributeBlock(u"Tag", {u"A", u"B"});
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    const KoDbObjectId id = add(made.release());
    KoDbObjectId definitionB;
    {
        KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
        ASSERT_EQ(m->setBlockContentId(block), Tarn::eOk);
        EXPECT_EQ(m->contentType(), 1);
        EXPECT_EQ(m->mtext(), nullptr);
        definitionB = m->mleaderImp()->attributeAt(block, 2);
        ASSERT_FALSE(definitionB.isNull());
        ASSERT_EQ(m->setBlockAttributeValue(m->mleaderImp()->attributeAt(block, 1), u"first"), Tarn::eOk);
        ASSERT_EQ(m->setBlockAttributeValue(definitionB, u"second"), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        EXPECT_TRUE(record->hasPersistentReactor(id)) << "the block tells the multileader of its changes";
    }
    {
        KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForRead);
        KoDbObjectPointer<KoDbAttributeDefinition> a(m->mleaderImp()->attributeAt(block, 1), KoDb::kForWrite);
        ASSERT_EQ(a->erase(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        m->modified(record.object());
        char16_t* value = nullptr;
        ASSERT_EQ(m->getBlockAttributeValue(definitionB, value), Tarn::eOk);
        EXPECT_EQ(std::u16string(value), u"second");
        delete[] value;
    }
    // The value of the definition that went is not handed to the one that took its place once read back.
    TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(saveAndReadBack(mDrawing, KoDb::kZsfCurrent, folder, back));
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbMLeader> read(backId, KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    char16_t* value = nullptr;
    ASSERT_EQ(read->getBlockAttributeValue(read->mleaderImp()->attributeAt(read->blockContentId(), 1), value),
              Tarn::eOk);
    EXPECT_EQ(std::u16string(value), u"second");
    delete[] value;
}

// The records of a file come in one by one: a block whose record a read closes before its multileader is read keeps
// the multileader among its reactors, in either file form and both exchange forms.
TEST_F(MLeaderTest, ABlockReadBackStillTellsItsMultileaderOfItsChanges)
{
    const KoDbObjectId block = attributeBlock(u"Tag", {u"A"});
    const KoDbObjectId id = add(withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0)).release());
    {
        KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
        ASSERT_EQ(m->setBlockContentId(block), Tarn::eOk);
    }
    TempFolder folder;
    for (const auto& [exchange, precision] : {std::pair{true, 16}, {true, -1}, {false, 0}}) {
        KoDbDatabase back(false, true);
        KoDbObjectId backId;
        if (exchange) {
            const std::u16string name = folder.file("blocks.ztx");
            ASSERT_EQ(
                kodbZtxOutAsVersion(&mDrawing, name.c_str(), precision, KoDb::kZsfCurrent, KoDb::kMReleaseCurrent),
                Tarn::eOk);
            ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
            ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        } else {
            backId = readBack(id, KoDb::kZsfCurrent, false, folder, back);
        }
        KoDbObjectId backBlock;
        ASSERT_EQ(back.getKoDbObjectId(backBlock, false, block.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockTableRecord> record(backBlock, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        EXPECT_TRUE(record->hasPersistentReactor(backId)) << (exchange ? "exchange " : "drawing ") << precision;
    }
}

TEST_F(MLeaderTest, TakesTheStyleUnlessOverridden)
{
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    KoCmColor red;
    (void)red.setColorIndex(1);
    ASSERT_EQ(made->setTextColor(red), Tarn::eOk);
    const KoDbObjectId id = add(made.release());
    {
        KoDbObjectPointer<KoDbMLeaderStyle> style(mDrawing.mleaderstyle(), KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        KoCmColor green;
        (void)green.setColorIndex(3);
        ASSERT_EQ(style->setTextColor(green), Tarn::eOk);
        ASSERT_EQ(style->setLandingGap(0.75), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForRead);
    EXPECT_EQ(m->textColor().colorIndex(), 1) << "an overridden colour stays";
    EXPECT_DOUBLE_EQ(m->landingGap(), 0.75) << "the style's change came in";
}

namespace {

struct Heard
{
    std::vector<std::string> events;
    void note(std::string event) { events.push_back(std::move(event)); }
};

struct HeardTransient : KoDbObjectReactor
{
    Heard* heard = nullptr;
    void openedForModify(const KoDbObject*) override { heard->note("transient opened"); }
    void modified(const KoDbObject*) override { heard->note("transient modified"); }
    void objectClosed(KoDbObjectId) override { heard->note("transient closed"); }
};

class HeardPersistent : public KoDbObject
{
public:
    Heard* heard = nullptr;
    void openedForModify(const KoDbObject*) override { heard->note("persistent opened"); }
    void modified(const KoDbObject*) override { heard->note("persistent modified"); }
    void objectClosed(KoDbObjectId) override { heard->note("persistent closed"); }
};

// How many of the persistent reactors of a style or a block a change of its reactor list alone is told, and how many
// it passes over.
std::pair<int, int> hearingAndPassedOver(KoDbObjectId notifierId)
{
    KoDbObjectPointer<KoDbObject> notifier(notifierId, KoDb::kForRead);
    const KoDbReactorList* list = notifier->imp()->reactorList();
    std::pair<int, int> counts{0, 0};
    for (int at = 0; list && at < list->length(); ++at) {
        if (KoDbReactorList::isPersistent(list->at(at)))
            ++(list->unheardOfListChangesAt(at) ? counts.second : counts.first);
    }
    EXPECT_EQ(list && list->hasPersistentHearingListChanges(), counts.first > 0);
    return counts;
}

} // namespace

// Joining or leaving the style changes its reactor list alone: the multileaders among its persistent reactors are
// passed over, every other reactor (a host's object among them) hears it as a change, and all of them hear a
// change of the style's values, which every multileader takes.
TEST_F(MLeaderTest, AMultileaderJoiningOrLeavingItsStyleIsHeardByAllButTheOtherMultileaders)
{
    // The style's dictionary hears every change of it but for one of its reactor list alone, which gives the
    // dictionary nothing to do: it is passed over once a join has looked at it.
    const int others = hearingAndPassedOver(mDrawing.mleaderstyle()).first;
    Heard heard;
    HeardTransient transient;
    transient.heard = &heard;
    auto* persistent = new HeardPersistent;
    persistent->heard = &heard;
    KoDbObjectId watcher;
    ASSERT_EQ(mDrawing.addKoDbObject(watcher, persistent), Tarn::eOk);
    ASSERT_EQ(persistent->close(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbMLeaderStyle> style(mDrawing.mleaderstyle(), KoDb::kForWrite);
        ASSERT_EQ(style.status(), Tarn::eOk);
        style->addPersistentReactor(watcher);
        style->addReactor(&transient);
    }
    const std::vector<std::string> all = {"persistent opened",  "transient opened",  "persistent modified",
                                          "transient modified", "persistent closed", "transient closed"};
    heard.events.clear();
    const KoDbObjectId first = add(withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0)).release());
    EXPECT_EQ(heard.events, all) << "the first joins";
    heard.events.clear();
    const KoDbObjectId second = add(withText(KoGePoint3d(0, 9, 0), KoGePoint3d(10, 14, 0)).release());
    EXPECT_EQ(heard.events, all) << "the second joins";
    EXPECT_EQ(hearingAndPassedOver(mDrawing.mleaderstyle()), std::make_pair(1, others + 2));

    heard.events.clear();
    {
        KoDbObjectPointer<KoDbMLeaderStyle> style(mDrawing.mleaderstyle(), KoDb::kForWrite);
        ASSERT_EQ(style->setLandingGap(0.75), Tarn::eOk);
    }
    EXPECT_EQ(heard.events, all) << "a change of the style";
    for (const KoDbObjectId id : {first, second}) {
        KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForRead);
        EXPECT_DOUBLE_EQ(m->landingGap(), 0.75);
    }

    // The erase that follows a change clears the style's mark of it as it opens the style; the one after leaves
    // the reactor list alone.
    for (const KoDbObjectId id : {second, first}) {
        heard.events.clear();
        {
            KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
            ASSERT_EQ(m->erase(true), Tarn::eOk);
        }
        EXPECT_EQ(heard.events, all) << "a multileader leaves";
    }
    heard.events.clear();
    {
        KoDbObjectPointer<KoDbMLeader> m(second, KoDb::kForWrite, true);
        ASSERT_EQ(m->erase(false), Tarn::eOk);
    }
    EXPECT_EQ(heard.events, all) << "the second comes back";
    {
        KoDbObjectPointer<KoDbMLeaderStyle> style(mDrawing.mleaderstyle(), KoDb::kForWrite);
        EXPECT_FALSE(style->hasPersistentReactor(first));
        EXPECT_TRUE(style->hasPersistentReactor(second));
        style->removeReactor(&transient);
        EXPECT_EQ(style->removePersistentReactor(watcher), Tarn::eOk);
    }
    EXPECT_EQ(hearingAndPassedOver(mDrawing.mleaderstyle()), std::make_pair(0, others + 1));
}

// A multileader of a class of the host's, which may do anything with what it hears of its style.
class HostMLeader : public KoDbMLeader
{
    KORX_DECLARE_MEMBERS(HostMLeader);

public:
    Heard* heard = nullptr;
    void openedForModify(const KoDbObject*) override { heard->note("host opened"); }
    void modified(const KoDbObject* object) override
    {
        heard->note("host modified");
        KoDbMLeader::modified(object);
    }
    void objectClosed(KoDbObjectId id) override
    {
        heard->note("host closed");
        KoDbMLeader::objectClosed(id);
    }
};

KORX_CONS_DEFINE_MEMBERS(HostMLeader, KoDbMLeader)

// A multileader of a class of the host's is not passed over: it hears another's join and leave as the style's other
// reactors do, and the multileaders of the library's class do not.
TEST_F(MLeaderTest, AMultileaderOfAHostsClassHearsTheOthersJoinAndLeave)
{
    HostMLeader::rxInit();
    korxBuildClassHierarchy();
    Heard heard;
    auto host = withText<HostMLeader>(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    host->heard = &heard;
    (void)add(host.release());
    const std::vector<std::string> all = {"host opened", "host modified", "host closed"};
    heard.events.clear();
    const KoDbObjectId plain = add(withText(KoGePoint3d(0, 9, 0), KoGePoint3d(10, 14, 0)).release());
    EXPECT_EQ(heard.events, all) << "another joins";
    heard.events.clear();
    {
        KoDbObjectPointer<KoDbMLeader> m(plain, KoDb::kForWrite);
        ASSERT_EQ(m->erase(true), Tarn::eOk);
    }
    EXPECT_EQ(heard.events, all) << "another leaves";
    EXPECT_EQ(hearingAndPassedOver(mDrawing.mleaderstyle()).first, 1);
    (void)korxSysClasses()->remove(u"HostMLeader");
}

// The multileaders of a drawing read from a file are not known to the style's reactor list until a change of it
// alone looks at each once; from then on they are passed over, and a change of the style still reaches them all.
TEST_F(MLeaderTest, AStyleReadFromAFileLearnsItsMultileadersAtTheFirstJoin)
{
    constexpr int kLeaders = 5;
    std::vector<KoDbObjectId> made;
    for (int at = 0; at < kLeaders; ++at)
        made.push_back(add(withText(KoGePoint3d(0, at * 9.0, 0), KoGePoint3d(10, at * 9.0 + 5, 0)).release()));
    TempFolder folder;
    KoDbDatabase back(false, true);
    ASSERT_TRUE(saveAndReadBack(mDrawing, KoDb::kZsfCurrent, folder, back));
    const KoDbObjectId style = back.mleaderstyle();
    const int others = hearingAndPassedOver(style).first - kLeaders;
    EXPECT_EQ(hearingAndPassedOver(style).second, 0) << "read, no multileader looked at";

    auto* joining = new KoDbMLeader;
    int leader = -1;
    int line = -1;
    ASSERT_EQ(joining->addLeader(leader), Tarn::eOk);
    ASSERT_EQ(joining->addLeaderLine(leader, line), Tarn::eOk);
    ASSERT_EQ(joining->addFirstVertex(line, KoGePoint3d(3, 2, 0)), Tarn::eOk);
    ASSERT_EQ(joining->addFirstVertex(line, KoGePoint3d(0, 0, 0)), Tarn::eOk);
    ASSERT_EQ(joining->setMText(text().get()), Tarn::eOk);
    joining->setDatabaseDefaults(&back);
    made.push_back(appendToBlock(back.currentSpaceId(), joining));
    EXPECT_EQ(hearingAndPassedOver(style), std::make_pair(0, others + kLeaders + 1)) << "after a join";

    {
        KoDbObjectPointer<KoDbMLeaderStyle> open(style, KoDb::kForWrite);
        ASSERT_EQ(open->setLandingGap(0.75), Tarn::eOk);
    }
    for (const KoDbObjectId id : made) {
        KoDbObjectId backId = id;
        if (id.database() != &back) {
            ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        }
        KoDbObjectPointer<KoDbMLeader> m(backId, KoDb::kForRead);
        ASSERT_EQ(m.status(), Tarn::eOk);
        EXPECT_DOUBLE_EQ(m->landingGap(), 0.75);
    }
}

// A copy of multileaders written out to another drawing joins the style there, never the source's: the source's
// style keeps the reactors of its own drawing only, and a change of it after the copy is gone reaches no copy.
TEST_F(MLeaderTest, ACopyWrittenToAnotherDrawingLeavesTheSourceStyleWithItsOwnReactors)
{
    std::vector<KoDbObjectId> made;
    for (int at = 0; at < 3; ++at)
        made.push_back(add(withText(KoGePoint3d(10.0 * at, 0, 0), KoGePoint3d(10.0 * at + 5, 5, 0)).release()));
    const KoDbObjectId style = mDrawing.mleaderstyle();
    const std::vector<KoDbObjectId> before = persistentReactorsOf(style);
    KoArray<KoDbObjectId> picked;
    picked.append(made[0]);
    picked.append(made[2]);
    for (const bool whole : {false, true}) {
        KoDbDatabase* copy = nullptr;
        ASSERT_EQ(whole ? mDrawing.wblock(copy) : mDrawing.wblock(copy, picked, KoGePoint3d()), Tarn::eOk);
        ASSERT_NE(copy, &mDrawing);
        EXPECT_EQ(multileaderReactorsOf(copy->mleaderstyle()).size(), whole ? made.size() : 2u)
            << (whole ? "whole" : "picked");
        EXPECT_EQ(persistentReactorsOf(style), before) << (whole ? "whole" : "picked");
        delete copy;
    }
    KoDbObjectPointer<KoDbMLeaderStyle> open(style, KoDb::kForWrite);
    ASSERT_EQ(open->setLandingGap(0.75), Tarn::eOk);
    EXPECT_EQ(open.close(), Tarn::eOk);
}

// A source whose style lost a multileader from its reactors (a damaged file) still gives a copy that joins the
// copied style, also when the copy closes before the style is translated: the style's own translation brings only
// the copies of the reactors it held.
TEST_F(MLeaderTest, ACopyJoinsTheCopiedStyleAlsoWhenTheSourceStyleDidNotHoldIt)
{
    const auto newStyle = [](KoDbDatabase& drawing, const char16_t* name) {
        KoDbObjectId id;
        auto* style = new KoDbMLeaderStyle;
        EXPECT_EQ(style->postMLeaderStyleToDb(&drawing, name, id), Tarn::eOk);
        EXPECT_EQ(style->close(), Tarn::eOk);
        return id;
    };
    // A style of a name the other drawing lacks is copied; one of a name it has replaces its own. Made after the
    // multileaders, the style is translated after them.
    const std::pair<const char16_t*, KoDb::DuplicateRecordCloning> ways[] = {{u"Copied", KoDb::kDupIgnore},
                                                                             {u"Replacing", KoDb::kDupReplace}};
    for (const auto& [name, rule] : ways) {
        SCOPED_TRACE(static_cast<int>(rule));
        KoArray<KoDbObjectId> made;
        for (int at = 0; at < 3; ++at)
            made.append(add(withText(KoGePoint3d(10.0 * at, 0, 0), KoGePoint3d(10.0 * at + 5, 5, 0)).release()));
        const KoDbObjectId sourceStyle = newStyle(mDrawing, name);
        for (const KoDbObjectId id : made) {
            KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
            ASSERT_EQ(m->setMLeaderStyle(sourceStyle), Tarn::eOk);
        }
        {
            KoDbObjectPointer<KoDbMLeaderStyle> style(sourceStyle, KoDb::kForWrite);
            ASSERT_EQ(style->removePersistentReactor(made[1]), Tarn::eOk);
        }
        KoDbDatabase other;
        if (rule == KoDb::kDupReplace)
            (void)newStyle(other, name);
        KoDbIdMapping map;
        ASSERT_EQ(mDrawing.wblockCloneObjects(made, other.currentSpaceId(), map, rule), Tarn::eOk);
        std::vector<KoDbObjectId> copies;
        for (const KoDbObjectId id : made) {
            KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
            ASSERT_TRUE(map.compute(pair));
            copies.push_back(pair.value());
        }
        KoDbObjectId copiedStyle;
        {
            KoDbObjectPointer<KoDbMLeader> m(copies[0], KoDb::kForRead);
            ASSERT_EQ(m.status(), Tarn::eOk);
            copiedStyle = m->MLeaderStyle();
        }
        ASSERT_EQ(copiedStyle.database(), &other);
        std::sort(copies.begin(), copies.end());
        EXPECT_EQ(multileaderReactorsOf(copiedStyle), copies);
        {
            KoDbObjectPointer<KoDbMLeaderStyle> open(copiedStyle, KoDb::kForWrite);
            ASSERT_EQ(open->setLandingGap(0.75), Tarn::eOk);
        }
        for (const KoDbObjectId id : copies) {
            KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForRead);
            ASSERT_EQ(m.status(), Tarn::eOk);
            EXPECT_DOUBLE_EQ(m->landingGap(), 0.75);
        }
    }
}

// Copies closed before their copied style is translated each look for their own source among the style's
// reactors: a copy of thousands costs the same for each as a copy of hundreds.
TEST_F(MLeaderTest, CopiesAwaitingTheirCopiedStyleCostTheSameEachHoweverManyShareIt)
{
    constexpr int kFew = 200;
    constexpr int kMany = 1600;
    // The style is made after the multileaders, so that the copy translates it after them.
    const auto shown = [&](int count, const char16_t* name) {
        KoArray<KoDbObjectId> made;
        for (int at = 0; at < count; ++at)
            made.append(add(withLeader(KoGePoint3d(at, 0, 0), KoGePoint3d(at + 3.0, 2, 0)).release()));
        KoDbObjectId style;
        auto* record = new KoDbMLeaderStyle;
        EXPECT_EQ(record->postMLeaderStyleToDb(&mDrawing, name, style), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        for (const KoDbObjectId id : made) {
            KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
            EXPECT_EQ(m->setMLeaderStyle(style), Tarn::eOk);
        }
        return made;
    };
    const KoArray<KoDbObjectId> few = shown(kFew, u"Few");
    const KoArray<KoDbObjectId> many = shown(kMany, u"Many");
    const auto copy = [&](const KoArray<KoDbObjectId>& made) {
        KoDbDatabase other;
        KoDbIdMapping map;
        const double start = threadSeconds();
        EXPECT_EQ(mDrawing.wblockCloneObjects(made, other.currentSpaceId(), map, KoDb::kDupIgnore), Tarn::eOk);
        const double seconds = threadSeconds() - start;
        KoDbIdPair pair(made[made.length() - 1], KoDbObjectId::kNull, false, false, false);
        EXPECT_TRUE(map.compute(pair));
        KoDbObjectPointer<KoDbMLeader> last(pair.value(), KoDb::kForRead);
        EXPECT_EQ(last.status(), Tarn::eOk);
        if (last.status() == Tarn::eOk) {
            EXPECT_EQ(static_cast<int>(multileaderReactorsOf(last->MLeaderStyle()).size()), made.length());
        }
        return seconds / made.length();
    };
    // The few and the many take turns, and the best of each counts.
    double fewEach = 1e9;
    double manyEach = 1e9;
    for (int round = 0; round < 3; ++round) {
        fewEach = std::min(fewEach, copy(few));
        manyEach = std::min(manyEach, copy(many));
    }
    // A copy that walked every multileader sharing the style would cost eight times as much each; twice leaves room
    // for a shared machine's caches.
    EXPECT_LT(manyEach, 2.0 * fewEach) << fewEach * 1e6 << " us a copy of " << kFew << ", " << manyEach * 1e6 << " of "
                                       << kMany;
}

// Multileaders inserted from another drawing whose style this drawing has under the same name take this drawing's
// style, and a change of it reaches them as it reaches the multileaders made here.
TEST_F(MLeaderTest, MultileadersInsertedFromAnotherDrawingFollowTheStyleTheyMapOnto)
{
    (void)add(withText(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 5, 0)).release());
    KoDbDatabase* source = nullptr;
    ASSERT_EQ(mDrawing.wblock(source), Tarn::eOk);
    ASSERT_NE(source, &mDrawing);
    KoDbObjectId inserted;
    ASSERT_EQ(mDrawing.insert(inserted, u"Inserted", source, true), Tarn::eOk);
    delete source;
    {
        KoDbObjectPointer<KoDbMLeaderStyle> open(mDrawing.mleaderstyle(), KoDb::kForWrite);
        ASSERT_EQ(open->setLandingGap(0.75), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(inserted, KoDb::kForRead);
    ASSERT_EQ(block.status(), Tarn::eOk);
    KoDbBlockTableRecordIterator* raw = nullptr;
    ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
    const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
    int seen = 0;
    std::vector<KoDbObjectId> copies;
    for (; !walk->done(); walk->step()) {
        KoDbObjectId id;
        ASSERT_EQ(walk->getEntityId(id), Tarn::eOk);
        KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForRead);
        if (m.status() != Tarn::eOk)
            continue;
        ++seen;
        EXPECT_EQ(m->MLeaderStyle(), mDrawing.mleaderstyle());
        EXPECT_DOUBLE_EQ(m->landingGap(), 0.75);
        copies.push_back(id);
    }
    EXPECT_EQ(seen, 1);
    // The style holds the multileader made here and the copy, each once.
    std::vector<KoDbObjectId> joined;
    {
        KoDbObjectPointer<KoDbObject> style(mDrawing.mleaderstyle(), KoDb::kForRead);
        ASSERT_EQ(style.status(), Tarn::eOk);
        if (const KoArray<void*>* list = style->reactors())
            for (void* entry : *list)
                if (KoDbReactorList::isPersistent(entry) &&
                    KoDbReactorList::persistentId(entry).objectClass() == KoDbMLeader::desc())
                    joined.push_back(KoDbReactorList::persistentId(entry));
    }
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_NE(joined[0], joined[1]);
    EXPECT_TRUE(std::find(joined.begin(), joined.end(), copies.front()) != joined.end());
}

// However a copy comes into this drawing, the style it names here holds each multileader of the drawing once, and
// a change of the style reaches all of them: also when the copy of the style replaces this drawing's.
TEST_F(MLeaderTest, EveryWayOfCopyingInJoinsTheStyleOnce)
{
    const KoDbObjectId original = add(withText(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 5, 0)).release());
    KoDbDatabase* other = nullptr;
    ASSERT_EQ(mDrawing.wblock(other), Tarn::eOk);
    const std::unique_ptr<KoDbDatabase> source(other);
    KoArray<KoDbObjectId> fromSource;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> space(source->currentSpaceId(), KoDb::kForRead);
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(space->newIterator(raw), Tarn::eOk);
        const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
        for (; !walk->done(); walk->step()) {
            KoDbObjectId id;
            ASSERT_EQ(walk->getEntityId(id), Tarn::eOk);
            fromSource.append(id);
        }
    }
    ASSERT_EQ(fromSource.length(), 1);
    KoArray<KoDbObjectId> here;
    here.append(original);
    const std::pair<const char*, std::function<Tarn::ErrorStatus()>> ways[] = {
        {"clone within",
         [&] {
             KoDbIdMapping map;
             return mDrawing.deepCloneObjects(here, mDrawing.currentSpaceId(), map);
         }},
        {"wblock clone",
         [&] {
             KoDbIdMapping map;
             return mDrawing.wblockCloneObjects(fromSource, mDrawing.currentSpaceId(), map, KoDb::kDupIgnore);
         }},
        {"wblock into", [&] { return source->wblock(&mDrawing, fromSource, KoGePoint3d(), KoDb::kDupIgnore); }},
        {"insert", [&] { return mDrawing.insert(KoGeMatrix3d(), source.get()); }},
        // The copy of the style takes the place of this drawing's, with its reactors.
        {"wblock clone replacing the style",
         [&] {
             KoDbIdMapping map;
             return mDrawing.wblockCloneObjects(fromSource, mDrawing.currentSpaceId(), map, KoDb::kDupReplace);
         }},
    };
    std::size_t expected = 1;
    double gap = 0.5;
    for (const auto& [name, copyIn] : ways) {
        ASSERT_EQ(copyIn(), Tarn::eOk) << name;
        ++expected;
        gap += 0.25;
        {
            KoDbObjectPointer<KoDbMLeaderStyle> open(mDrawing.mleaderstyle(), KoDb::kForWrite);
            ASSERT_EQ(open->setLandingGap(gap), Tarn::eOk);
        }
        std::vector<KoDbObjectId> joined;
        {
            KoDbObjectPointer<KoDbObject> style(mDrawing.mleaderstyle(), KoDb::kForRead);
            if (const KoArray<void*>* list = style->reactors())
                for (void* entry : *list)
                    if (KoDbReactorList::isPersistent(entry) &&
                        KoDbReactorList::persistentId(entry).objectClass() == KoDbMLeader::desc())
                        joined.push_back(KoDbReactorList::persistentId(entry));
        }
        std::sort(joined.begin(), joined.end());
        EXPECT_EQ(std::adjacent_find(joined.begin(), joined.end()), joined.end()) << name;
        ASSERT_EQ(joined.size(), expected) << name;
        for (const KoDbObjectId id : joined) {
            KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForRead);
            ASSERT_EQ(m.status(), Tarn::eOk) << name;
            EXPECT_DOUBLE_EQ(m->landingGap(), gap) << name;
        }
    }
}

// The undo of an insert takes its multileaders off the style again, and the redo brings them back once.
TEST_F(MLeaderTest, TheUndoOfAnInsertTakesItsMultileadersOffTheStyle)
{
    KoDbDatabase drawing{true, true};
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(drawing.undoController());
    auto* first = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 5, 0)).release();
    first->setDatabaseDefaults(&drawing);
    ASSERT_EQ(first->setMLeaderStyle(drawing.mleaderstyle()), Tarn::eOk);
    (void)appendToBlock(drawing.currentSpaceId(), first);
    KoDbDatabase* other = nullptr;
    ASSERT_EQ(drawing.wblock(other), Tarn::eOk);
    const std::unique_ptr<KoDbDatabase> source(other);
    const auto liveJoined = [&] {
        std::set<KoDbObjectId> live;
        KoDbObjectPointer<KoDbObject> style(drawing.mleaderstyle(), KoDb::kForRead);
        if (const KoArray<void*>* list = style->reactors())
            for (void* entry : *list)
                if (KoDbReactorList::isPersistent(entry)) {
                    KoDbObjectPointer<KoDbMLeader> m(KoDbReactorList::persistentId(entry), KoDb::kForRead);
                    if (m.status() == Tarn::eOk)
                        live.insert(m->objectId());
                }
        return live.size();
    };
    controller.writeControl(KoDbImpUndoController::kCommand);
    ASSERT_EQ(drawing.insert(KoGeMatrix3d(), source.get()), Tarn::eOk);
    EXPECT_EQ(liveJoined(), 2u);
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(liveJoined(), 1u);
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(liveJoined(), 2u);
}

// Every multileader of a drawing shares its style, which each joins at its first close: a close costs the same
// among four times as many, where it cost about three times as much while every multileader already there heard
// each join.
TEST_F(MLeaderTest, MakingMultileadersCostsTheSameEachHoweverManyShareTheirStyle)
{
    constexpr int kFew = 150;
    constexpr int kMany = 600;
    // With a persistent reactor of the host's on the style, which hears every join, each join opens it once.
    const auto make = [](int count, bool watched) {
        KoDbDatabase drawing;
        const auto reactors = [&drawing] {
            KoDbObjectPointer<KoDbMLeaderStyle> style(drawing.mleaderstyle(), KoDb::kForRead);
            return style->reactors() ? style->reactors()->length() : 0;
        };
        Heard heard;
        if (watched) {
            auto* watcher = new HeardPersistent;
            watcher->heard = &heard;
            KoDbObjectId watcherId;
            EXPECT_EQ(drawing.addKoDbObject(watcherId, watcher), Tarn::eOk);
            EXPECT_EQ(watcher->close(), Tarn::eOk);
            KoDbObjectPointer<KoDbMLeaderStyle> style(drawing.mleaderstyle(), KoDb::kForWrite);
            style->addPersistentReactor(watcherId);
        }
        heard.events.clear();
        const int before = reactors();
        double seconds = 0.0;
        for (int at = 0; at < count; ++at) {
            auto* m = new KoDbMLeader;
            int leader = -1;
            int line = -1;
            EXPECT_EQ(m->addLeader(leader), Tarn::eOk);
            EXPECT_EQ(m->addLeaderLine(leader, line), Tarn::eOk);
            EXPECT_EQ(m->addFirstVertex(line, KoGePoint3d(at + 3.0, 2, 0)), Tarn::eOk);
            EXPECT_EQ(m->addFirstVertex(line, KoGePoint3d(at, 0, 0)), Tarn::eOk);
            EXPECT_EQ(m->setMText(text().get()), Tarn::eOk);
            m->setDatabaseDefaults(&drawing);
            // Its first close joins the style.
            const double start = threadSeconds();
            (void)appendToBlock(drawing.currentSpaceId(), m);
            seconds += threadSeconds() - start;
        }
        EXPECT_EQ(reactors(), before + count);
        EXPECT_EQ(heard.events.size(), watched ? 3u * count : 0u) << "the host's reactor heard each join";
        return seconds / count;
    };
    // The few and the many take turns, and the best of each counts, so that both meet the same moments of a
    // shared machine.
    for (const bool watched : {false, true}) {
        double few = 1e9;
        double many = 1e9;
        for (int round = 0; round < 3; ++round) {
            few = std::min(few, make(kFew, watched));
            many = std::min(many, make(kMany, watched));
        }
        EXPECT_LT(many, 1.6 * few) << few * 1e6 << " us a multileader of " << kFew << ", " << many * 1e6 << " of "
                                   << kMany << (watched ? ", watched by the host" : "");
    }
}

// A drawing's style is also a reactor of its dictionary, which a join gives nothing to do: a join among thousands
// is over at once, where a pass that had the dictionary still to tell walked past every multileader already there.
TEST_F(MLeaderTest, AJoinAmongThousandsCostsWhatAJoinAmongHundredsCosts)
{
    constexpr int kFew = 1000;
    constexpr int kMany = 6000;
    constexpr int kTimed = 300;
    // The processor time of each of the last joins, once count multileaders share the style; with a persistent
    // reactor of the host's on the style, which hears every join, reached without walking past the multileaders.
    const auto joinAmong = [](int count, bool watched) {
        KoDbDatabase drawing;
        if (watched) {
            // Any object but a multileader or a dictionary hears the joins.
            KoDbObjectId watcher;
            auto* other = new KoDbXrecord;
            EXPECT_EQ(drawing.addKoDbObject(watcher, other), Tarn::eOk);
            EXPECT_EQ(other->close(), Tarn::eOk);
            KoDbObjectPointer<KoDbMLeaderStyle> style(drawing.mleaderstyle(), KoDb::kForWrite);
            style->addPersistentReactor(watcher);
        }
        double seconds = 0.0;
        for (int at = 0; at < count + kTimed; ++at) {
            auto* m = new KoDbMLeader;
            int leader = -1;
            int line = -1;
            EXPECT_EQ(m->addLeader(leader), Tarn::eOk);
            EXPECT_EQ(m->addLeaderLine(leader, line), Tarn::eOk);
            EXPECT_EQ(m->addFirstVertex(line, KoGePoint3d(at + 3.0, 2, 0)), Tarn::eOk);
            EXPECT_EQ(m->addFirstVertex(line, KoGePoint3d(at, 0, 0)), Tarn::eOk);
            m->setDatabaseDefaults(&drawing);
            const double start = threadSeconds();
            (void)appendToBlock(drawing.currentSpaceId(), m);
            if (at >= count)
                seconds += threadSeconds() - start;
        }
        return seconds / kTimed;
    };
    for (const bool watched : {false, true}) {
        // In turns, the best of each, so that both meet the same moments of a shared machine.
        double few = 1e9;
        double many = 1e9;
        for (int round = 0; round < 2; ++round) {
            few = std::min(few, joinAmong(kFew, watched));
            many = std::min(many, joinAmong(kMany, watched));
        }
        EXPECT_LT(many, 1.5 * few) << few * 1e6 << " us a join among " << kFew << ", " << many * 1e6 << " among "
                                   << kMany << (watched ? ", watched" : "");
    }
}

// The multileaders that a join of another passes over still place their block again when the block itself changes.
TEST_F(MLeaderTest, EveryMultileaderOfABlockFollowsItsChangeAfterTheOthersJoined)
{
    const KoDbObjectId block = addBlock(mDrawing, u"Mark");
    appendToBlock(block, new KoDbLine(KoGePoint3d(-1, -1, 0), KoGePoint3d(1, 1, 0)));
    std::vector<KoDbObjectId> ids;
    std::vector<KoGePoint3d> placed;
    for (int at = 0; at < 3; ++at) {
        ids.push_back(add(withText(KoGePoint3d(0, at * 9.0, 0), KoGePoint3d(10, at * 9.0 + 5, 0)).release()));
        KoDbObjectPointer<KoDbMLeader> m(ids.back(), KoDb::kForWrite);
        ASSERT_EQ(m->setBlockContentId(block), Tarn::eOk);
        placed.push_back(data(*m.object()).blockReference->position());
    }
    EXPECT_EQ(hearingAndPassedOver(block).second, 2) << "each passed over from the next join on";
    appendToBlock(block, new KoDbLine(KoGePoint3d(-4, -1, 0), KoGePoint3d(-4, 1, 0)));
    for (std::size_t at = 0; at < ids.size(); ++at) {
        KoDbObjectPointer<KoDbMLeader> m(ids[at], KoDb::kForRead);
        EXPECT_FALSE(data(*m.object()).blockReference->position().isEqualTo(placed[at])) << at;
    }
}

// A multileader that its block passes over at the joins of others, since it was asked once while closed, still
// follows every change of the block made while it is open for write, as one never passed over does.
TEST_F(MLeaderTest, AMultileaderPassedOverAtJoinsFollowsItsBlockWhileOpenForWrite)
{
    struct Shown
    {
        KoDbObjectId block, leader, definition;
    };
    const auto join = [](KoDbObjectId leader, KoDbObjectId block) {
        KoDbObjectPointer<KoDbMLeader> m(leader, KoDb::kForWrite);
        ASSERT_EQ(m->setBlockContentId(block), Tarn::eOk);
    };
    // Joined first, the multileader is asked at the second's join and passed over from then on; joined last, never.
    const auto shown = [&](const std::u16string& name, bool passedOver) {
        Shown made;
        made.block = attributeBlock(name.c_str(), {u"A", u"B"});
        made.leader = add(withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0)).release());
        const KoDbObjectId other = add(withText(KoGePoint3d(0, 9, 0), KoGePoint3d(10, 14, 0)).release());
        join(passedOver ? made.leader : other, made.block);
        join(passedOver ? other : made.leader, made.block);
        KoDbObjectPointer<KoDbMLeader> m(made.leader, KoDb::kForRead);
        made.definition = m->mleaderImp()->attributeAt(made.block, 1);
        return made;
    };
    const auto state = [](KoDbObjectId leader) {
        KoDbObjectPointer<KoDbMLeader> m(leader, KoDb::kForRead);
        std::vector<std::u16string> values;
        for (const auto& record : m->mleaderImp()->blockAttributes)
            values.push_back(record->text.value_or(u""));
        return std::make_pair(data(*m.object()).blockReference->position(), values);
    };
    const auto lineInto = [](KoDbObjectId block) {
        appendToBlock(block, new KoDbLine(KoGePoint3d(-9, -1, 0), KoGePoint3d(-9, 1, 0)));
    };
    const std::pair<const char*, std::function<void(KoDbMLeader&, const Shown&)>> changes[] = {
        {"an entity appended", [&](KoDbMLeader&, const Shown& s) { lineInto(s.block); }},
        {"a definition appended",
         [&](KoDbMLeader&, const Shown& s) {
             appendToBlock(s.block, new KoDbAttributeDefinition(KoGePoint3d(0, -5, 0), u"new", u"C", u"p", mStyle));
         }},
        {"a definition moved, then the block changed",
         [&](KoDbMLeader&, const Shown& s) {
             {
                 KoDbObjectPointer<KoDbAttributeDefinition> a(s.definition, KoDb::kForWrite);
                 ASSERT_EQ(a->setPosition(KoGePoint3d(-20, 3, 0)), Tarn::eOk);
             }
             lineInto(s.block);
         }},
        {"a value set, then the block changed",
         [&](KoDbMLeader& m, const Shown& s) {
             ASSERT_EQ(m.setBlockAttributeValue(s.definition, u"mine"), Tarn::eOk);
             lineInto(s.block);
         }},
    };
    int row = 0;
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const std::u16string suffix(1, static_cast<char16_t>(u'a' + row++));
        const Shown passed = shown(u"P" + suffix, true);
        const Shown asked = shown(u"A" + suffix, false);
        ASSERT_EQ(hearingAndPassedOver(passed.block).second, 1);
        const auto before = state(passed.leader);
        for (const Shown& s : {passed, asked}) {
            KoDbObjectPointer<KoDbMLeader> m(s.leader, KoDb::kForWrite);
            change(*m.object(), s);
        }
        const auto after = state(passed.leader);
        EXPECT_TRUE(!after.first.isEqualTo(before.first) || after.second != before.second);
        EXPECT_TRUE(after.first.isEqualTo(state(asked.leader).first));
        EXPECT_EQ(after.second, state(asked.leader).second);
    }
}

// Each multileader showing a block joins the block's reactors: a join costs the same among four times as many, where
// every multileader of the block placed it again at each join. The block's other reactors hear every join.
TEST_F(MLeaderTest, MultileadersSharingABlockCostTheSameEachHoweverManyShareIt)
{
    constexpr int kFew = 60;
    constexpr int kMany = 240;
    // The processor time of a join, once count multileaders show the block.
    const auto joinAmong = [](int count) {
        KoDbDatabase drawing;
        const KoDbObjectId block = addBlock(drawing, u"Mark");
        appendToBlock(block, new KoDbLine(KoGePoint3d(-1, -1, 0), KoGePoint3d(1, 1, 0)));
        Heard heard;
        auto* persistent = new HeardPersistent;
        persistent->heard = &heard;
        KoDbObjectId watcher;
        EXPECT_EQ(drawing.addKoDbObject(watcher, persistent), Tarn::eOk);
        EXPECT_EQ(persistent->close(), Tarn::eOk);
        {
            KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
            record->addPersistentReactor(watcher);
        }
        double seconds = 0.0;
        for (int at = 0; at < count; ++at) {
            auto* m = new KoDbMLeader;
            int leader = -1;
            int line = -1;
            EXPECT_EQ(m->addLeader(leader), Tarn::eOk);
            EXPECT_EQ(m->addLeaderLine(leader, line), Tarn::eOk);
            EXPECT_EQ(m->addFirstVertex(line, KoGePoint3d(at + 3.0, 2, 0)), Tarn::eOk);
            EXPECT_EQ(m->addFirstVertex(line, KoGePoint3d(at, 0, 0)), Tarn::eOk);
            m->setDatabaseDefaults(&drawing);
            const KoDbObjectId id = appendToBlock(drawing.currentSpaceId(), m);
            heard.events.clear();
            const double start = threadSeconds();
            {
                KoDbObjectPointer<KoDbMLeader> open(id, KoDb::kForWrite);
                EXPECT_EQ(open->setBlockContentId(block), Tarn::eOk);
            }
            seconds += threadSeconds() - start;
            EXPECT_EQ(heard.events,
                      (std::vector<std::string>{"persistent opened", "persistent modified", "persistent closed"}));
        }
        return seconds / count;
    };
    // In turns, the best of each, so that both meet the same moments of a shared machine.
    double few = 1e9;
    double many = 1e9;
    for (int round = 0; round < 2; ++round) {
        few = std::min(few, joinAmong(kFew));
        many = std::min(many, joinAmong(kMany));
    }
    EXPECT_LT(many, 1.6 * few) << few * 1e6 << " us a join among " << kFew << ", " << many * 1e6 << " among " << kMany;
}

TEST_F(MLeaderTest, AuditGivesAStyleAndDecomposesForTheOldestFormat)
{
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    const KoDbObjectId id = add(made.release());
    KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
    m->mleaderImp()->mleaderStyle = KoDbObjectId::kNull;
    for (const bool fix : {false, true}) {
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        EXPECT_EQ(m->audit(&info), fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(info.numErrors(), 1);
    }
    EXPECT_EQ(m->MLeaderStyle(), mDrawing.mleaderstyle());
    KoDbObjectId replaceId;
    bool exchange = false;
    EXPECT_EQ(m->decomposeForSave(KoDb::kZsf2007, replaceId, exchange), nullptr);
    std::unique_ptr<KoDbObject> replacement(m->decomposeForSave(KoDb::kZsfR13, replaceId, exchange));
    const auto* reference = KoDbBlockReference::cast(replacement.get());
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d::kOrigin));
    KoDbObjectPointer<KoDbBlockTableRecord> block(reference->blockTableRecord(), KoDb::kForRead);
    ASSERT_EQ(block.status(), Tarn::eOk);
    EXPECT_TRUE(block->isAnonymous());
}

TEST_F(MLeaderTest, AnnotativeMultileaderHasNoScaleOfItsOwn)
{
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    const KoDbObjectId id = add(made.release());
    KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(m.object());
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->setAnnotative(m.object(), true), Tarn::eOk);
    EXPECT_TRUE(m->enableAnnotationScale());
    EXPECT_DOUBLE_EQ(m->scale(), 0.0);
    EXPECT_EQ(m->setScale(2.0), Tarn::eInvalidContext);
    EXPECT_FALSE(pe->forceAnnoAllVisible(m.object()));
    EXPECT_EQ(pe->setForceAnnoAllVisible(m.object(), true), Tarn::eNotImplementedYet);
    RecordingDraw world;
    EXPECT_FALSE(m->worldDraw(&world)) << "an annotative multileader draws per viewport";
    ViewportSink viewport;
    m->viewportDraw(&viewport);
    EXPECT_FALSE(viewport.lines.polylines.empty());
    ASSERT_EQ(pe->setAnnotative(m.object(), false), Tarn::eOk);
    EXPECT_FALSE(m->enableAnnotationScale());
    EXPECT_GT(m->scale(), 0.0);
}

TEST_F(MLeaderTest, RescalingScalesTheSizesAndFallsBackToTheStyle)
{
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setArrowSize(0.25), Tarn::eOk);
    ASSERT_EQ(m->setLandingGap(0.5), Tarn::eOk);
    ASSERT_EQ(m->setDoglegLength(1.0), Tarn::eOk);
    ASSERT_EQ(m->setScale(2.0), Tarn::eOk);
    const KoDbImpMLeaderObjectContextData& d = data(*m);
    EXPECT_DOUBLE_EQ(d.arrowSize, 0.5);
    EXPECT_DOUBLE_EQ(d.landingGap, 1.0);
    EXPECT_DOUBLE_EQ(d.leaders[0]->doglegLength, 2.0);
    EXPECT_DOUBLE_EQ(m->arrowSize(), 0.25);
    ASSERT_EQ(m->setArrowSize(0.0), Tarn::eOk);
    ASSERT_EQ(m->setScale(4.0), Tarn::eOk);
    KoDbObjectPointer<KoDbMLeaderStyle> style(mDrawing.mleaderstyle(), KoDb::kForRead);
    EXPECT_DOUBLE_EQ(data(*m).arrowSize, style->arrowSize() * 2.0) << "a zero size comes from the style";
}

// The records of the 2010 format's release 19 carry no indexes, no landing gap and no per-scale attachments: the
// leaders are numbered in order, their lines across them, and a dog-leg's length is that of its filed vector.
TEST_F(MLeaderTest, EarlyLayoutNumbersItsLeadersAndLines)
{
    KoDbMemoryZsfFiler filer;
    filer.setVersion(KoDb::kZsf2010, static_cast<KoDb::MaintenanceReleaseVersion>(19));
    (void)filer.writeUInt32(2);
    for (int k = 0; k < 2; ++k) {
        (void)filer.writeBool(true);
        (void)filer.writeBool(true);
        (void)filer.writePoint3d(KoGePoint3d(10.0 * k, 0, 0));
        (void)filer.writeVector3d(KoGeVector3d(3, 4, 0));
        (void)filer.writeUInt32(0);
        (void)filer.writeUInt32(1);
        (void)filer.writeUInt32(1);
        (void)filer.writePoint3d(KoGePoint3d(10.0 * k, -5, 0));
        (void)filer.writeUInt32(0);
    }
    (void)filer.writeDouble(1.0);
    (void)filer.writePoint3d(KoGePoint3d(7, 7, 0));
    (void)filer.writeDouble(0.0);
    (void)filer.writeDouble(0.18);
    (void)filer.writeBool(false);
    (void)filer.writeBool(false);
    (void)filer.writePoint3d(KoGePoint3d::kOrigin);
    (void)filer.writeVector3d(KoGeVector3d::kXAxis);
    (void)filer.writeVector3d(KoGeVector3d::kYAxis);
    (void)filer.writeBoolean(0);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbMLeaderObjectContextData read;
    ASSERT_EQ(mleaderZsfInBody(*read.dataImp(), &filer), Tarn::eOk);
    const KoDbImpMLeaderObjectContextData& d = *read.dataImp();
    ASSERT_EQ(d.leaders.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(d.leaders[k]->leaderIndex, k);
        EXPECT_EQ(d.leaders[k]->lines[0]->lineIndex, k);
        EXPECT_DOUBLE_EQ(d.leaders[k]->doglegLength, 5.0);
        EXPECT_TRUE(d.leaders[k]->doglegDirection.isEqualTo(KoGeVector3d(0.6, 0.8, 0)));
    }
    EXPECT_DOUBLE_EQ(d.arrowSize, 0.18);
    EXPECT_DOUBLE_EQ(d.landingGap, 0.0);
    EXPECT_TRUE(d.contentBasePoint.isEqualTo(KoGePoint3d(7, 7, 0)));
}

TEST_F(MLeaderTest, BlockContentDrawsItsAttributesAndExplodesWithThem)
{
    const KoDbObjectId block = attributeBlock(u"Tagged", {u"A", u"B"});
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setBlockContentId(block), Tarn::eOk);
    const KoDbObjectId first = m->mleaderImp()->attributeAt(block, 1);
    ASSERT_EQ(m->setBlockAttributeValue(first, u"one"), Tarn::eOk);
    // An annotative definition is drawn too, and stays annotative.
    const auto annotative = [&](bool set) {
        KoDbObjectPointer<KoDbAttributeDefinition> definition(first, set ? KoDb::kForWrite : KoDb::kForRead);
        const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(definition.object());
        if (!pe)
            return false;
        if (set) {
            EXPECT_EQ(pe->setAnnotative(definition.object(), true), Tarn::eOk);
        }
        return pe->annotative(definition.object());
    };
    EXPECT_TRUE(annotative(true));
    RecordingDraw draw;
    (void)m->worldDraw(&draw);
    EXPECT_TRUE(annotative(false));
    std::set<std::string> markers;
    for (const std::string& line : draw.lines())
        if (line.rfind("marker 1500", 0) == 0)
            markers.insert(line);
    EXPECT_EQ(markers, (std::set<std::string>{"marker 15002", "marker 15004", "marker 15005", "marker 15006"}));
    // The graphics kept for readers without the class draw the block's own entities under its transform.
    RecordingDraw proxy;
    proxy.setRegenType(kKoGiSaveWorldDrawForProxy);
    (void)m->worldDraw(&proxy);
    const auto pushed = std::find_if(proxy.lines().begin(), proxy.lines().end(),
                                     [](const std::string& line) { return line.rfind("pushMatrix", 0) == 0; });
    EXPECT_NE(pushed, proxy.lines().end());
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(m->explode(pieces), Tarn::eOk);
    ASSERT_FALSE(pieces.isEmpty());
    auto* reference = KoDbBlockReference::cast(pieces[0]);
    ASSERT_NE(reference, nullptr);
    EXPECT_TRUE(reference->hasAttributes());
    for (KoDbEntity* piece : pieces)
        delete piece;
}

// Block content keeps its block, the value of each attribute and its block's place through a save and a read in
// either format.
TEST_F(MLeaderTest, BlockContentAndItsValuesSurviveFiling)
{
    const KoDbObjectId block = attributeBlock(u"Filed", {u"A", u"B"});
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(made->setBlockContentId(block), Tarn::eOk);
    const KoDbObjectId first = made->mleaderImp()->attributeAt(block, 1);
    const KoDbObjectId second = made->mleaderImp()->attributeAt(block, 2);
    ASSERT_EQ(made->setBlockAttributeValue(first, u"one"), Tarn::eOk);
    ASSERT_EQ(made->setBlockAttributeValue(second, u"two"), Tarn::eOk);
    KoGePoint3d position;
    ASSERT_EQ(made->getBlockPosition(position), Tarn::eOk);
    const KoDbObjectId id = add(made.release());
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007})
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (exchange ? " exchange" : " drawing"));
            TempFolder folder;
            KoDbDatabase back(false, true);
            KoDbObjectPointer<KoDbMLeader> read(readBack(id, version, exchange, folder, back), KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            EXPECT_EQ(read->contentType(), 1);
            const KoDbObjectId readBlock = read->blockContentId();
            ASSERT_FALSE(readBlock.isNull());
            KoGePoint3d readPosition;
            ASSERT_EQ(read->getBlockPosition(readPosition), Tarn::eOk);
            EXPECT_TRUE(readPosition.isEqualTo(position));
            for (const auto& [index, expected] : {std::pair{1, u"one"}, std::pair{2, u"two"}}) {
                char16_t* value = nullptr;
                ASSERT_EQ(read->getBlockAttributeValue(read->mleaderImp()->attributeAt(readBlock, index), value),
                          Tarn::eOk);
                EXPECT_EQ(std::u16string(value), expected);
                delete[] value;
            }
        }
}

// A record read with its index resolves through it; one of a layout that files no index keeps the definition
// it was read with, as long as the block holds it.
TEST_F(MLeaderTest, RecordsResolveByIndexOrElseByDefinition)
{
    const KoDbObjectId block = attributeBlock(u"Resolved", {u"A", u"B"});
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setBlockContentId(block), Tarn::eOk);
    const KoDbImpMLeader& imp = *m->mleaderImp();
    const KoDbObjectId first = imp.attributeAt(block, 1);
    const KoDbObjectId second = imp.attributeAt(block, 2);
    struct Case
    {
        const char* what;
        std::int32_t index;
        KoDbObjectId read;
        KoDbObjectId found;
        std::int32_t indexAfter;
    };
    for (const Case& c : {Case{"by index", 2, first, second, 2}, Case{"by definition", 0, second, second, 2},
                          Case{"index beyond", 3, first, KoDbObjectId::kNull, 3},
                          Case{"definition elsewhere", 0, block, KoDbObjectId::kNull, 0}}) {
        SCOPED_TRACE(c.what);
        KoDbMLeaderBlockAttribute record;
        record.index = c.index;
        record.attributeDefinitionId = c.read;
        EXPECT_EQ(imp.resolveRecord(record) == Tarn::eOk, !c.found.isNull());
        if (!c.found.isNull()) {
            EXPECT_EQ(record.attributeDefinitionId, c.found);
        }
        EXPECT_EQ(record.index, c.indexAfter);
    }
}

// A value's field is kept on the multileader, closed, and follows its definition when an earlier definition leaves
// the block and the record moves up.
TEST_F(MLeaderTest, FieldOfAValueFollowsItsDefinition)
{
    const KoDbObjectId block = attributeBlock(u"Fielded", {u"A", u"B"});
    const KoDbObjectId id = add(withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0)).release());
    KoDbObjectId first;
    KoDbObjectId second;
    const auto fieldOf = [&](const KoDbMLeader& m) {
        KoDbAttribute* shown = nullptr;
        EXPECT_EQ(m.getBlockAttributeValue(second, shown), Tarn::eOk);
        const std::unique_ptr<KoDbAttribute> held(shown);
        KoDbField* field = nullptr;
        if (!shown || shown->getField(u"TEXT", field, KoDb::kForRead) != Tarn::eOk || !field)
            return std::u16string();
        const char16_t* code = field->getFieldCode();
        return std::u16string(code ? code : u"");
    };
    std::u16string code;
    {
        KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
        ASSERT_EQ(m->setBlockContentId(block), Tarn::eOk);
        first = m->mleaderImp()->attributeAt(block, 1);
        second = m->mleaderImp()->attributeAt(block, 2);
        KoDbObjectPointer<KoDbAttributeDefinition> definition(second, KoDb::kForRead);
        KoDbAttribute attribute;
        ASSERT_EQ(attribute.setAttributeFromBlock(definition.object(), KoGeMatrix3d()), Tarn::eOk);
        auto* field = new KoDbField(u"from the field", true);
        KoDbObjectId fieldId;
        ASSERT_EQ(attribute.setField(u"TEXT", field, fieldId), Tarn::eOk);
        ASSERT_EQ(m->setBlockAttributeValue(second, &attribute), Tarn::eOk);
        code = fieldOf(*m);
        EXPECT_FALSE(code.empty()) << "the multileader's copy can be opened again";
    }
    {
        KoDbObjectPointer<KoDbAttributeDefinition> a(first, KoDb::kForWrite);
        ASSERT_EQ(a->erase(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        ASSERT_EQ(record.status(), Tarn::eOk);
        record->assertWriteEnabled();
    }
    KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForRead);
    EXPECT_EQ(m->mleaderImp()->recordOf(second)->index, 1);
    EXPECT_EQ(fieldOf(*m), code);
}

// A line of the drawing that crosses a leader line cuts it by the break size about the crossing; a manual break
// between two points cuts the line where it is nearer than the dog-leg.
TEST_F(MLeaderTest, BreaksCutTheLinesWhereTheyAreCrossed)
{
    const KoDbObjectId crossing = add(new KoDbLine(KoGePoint3d(4, -5, 0), KoGePoint3d(4, 10, 0)));
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "object");
        const KoDbObjectId id = add(withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0)).release());
        auto* ref = new KoDbBreakPointRef;
        if (manual) {
            ASSERT_EQ(ref->setPointType(KoDbBreakPointRef::kTwoPointBreak), Tarn::eOk);
            ASSERT_EQ(ref->setLineIndex(0), Tarn::eOk);
            ASSERT_EQ(ref->setBreakPoint(KoGePoint3d(6, 3, 0)), Tarn::eOk);
            ASSERT_EQ(ref->setBreakPoint2(KoGePoint3d(8, 4, 0)), Tarn::eOk);
        } else {
            ASSERT_EQ(ref->setBreakPointId(KoDbFullSubentPath(crossing, KoDbSubentId())), Tarn::eOk);
        }
        auto* breaks = new KoDbBreakData;
        ASSERT_EQ(breaks->setDimObjId(id), Tarn::eOk);
        ASSERT_EQ(breaks->addBreakPointRef(ref), Tarn::eOk);
        KoDbObjectId breaksId;
        ASSERT_EQ(breaks->postToDb(breaksId), Tarn::eOk);
        ASSERT_EQ(breaks->close(), Tarn::eOk);
        KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
        ASSERT_EQ(m->recomputeBreakPoints(), Tarn::eOk);
        const MLeaderLeaderLine& line = *data(*m.object()).leaders[0]->lines[0];
        ASSERT_EQ(line.breaks.count(0), 1u);
        const std::vector<TextEditorPointPair>& gaps = line.breaks.at(0);
        ASSERT_EQ(gaps.size(), 1u);
        const double from = manual ? 6.0 : 4.0 - 0.125 / std::sqrt(1.25) / 2.0;
        EXPECT_NEAR(gaps[0].first.x, from, 1e-9);
        RecordingDraw draw;
        (void)m->worldDraw(&draw);
        int pieces = 0;
        bool inLine = false;
        for (const std::string& item : draw.lines()) {
            if (item.rfind("marker", 0) == 0)
                inLine = item == "marker 5001";
            else if (inLine && item.rfind("polyline", 0) == 0)
                ++pieces;
        }
        EXPECT_EQ(pieces, 2) << "the line is drawn on both sides of its gap";
    }
}

TEST_F(MLeaderTest, DoglegsArrowheadsAndMoves)
{
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    int second = -1;
    ASSERT_EQ(m->addLeaderLine(0, second), Tarn::eOk);
    ASSERT_EQ(m->addFirstVertex(second, KoGePoint3d(2, 8, 0)), Tarn::eOk);
    ASSERT_EQ(m->setDoglegLength(-0.5), Tarn::eOk);
    EXPECT_DOUBLE_EQ(m->mleaderImp()->doglegLength, 0.0);
    EXPECT_EQ(m->setDoglegLength(0, -0.5), Tarn::eInvalidInput);
    ASSERT_EQ(m->setArrowSymbolId(0, m->arrowSymbolId()), Tarn::eOk);
    EXPECT_TRUE(m->mleaderImp()->arrowheadOverrides.empty());
    ASSERT_EQ(m->moveMLeader(KoGeVector3d(1, 1, 5), KoDbMLeader::kMoveAllExceptArrowHeaderPoints, false), Tarn::eOk);
    KoGePoint3d first;
    ASSERT_EQ(m->getFirstVertex(0, first), Tarn::eOk);
    EXPECT_TRUE(first.isEqualTo(KoGePoint3d(0, 0, 0))) << "arrowhead points stay";
    KoGePoint3d end;
    ASSERT_EQ(m->getLastVertex(0, end), Tarn::eOk);
    EXPECT_TRUE(end.isEqualTo(KoGePoint3d(11, 6, 0))) << "the rest moves in the plane";
    KoArray<KoDbFullSubentPath> paths;
    paths.append(KoDbFullSubentPath(KoDbObjectId::kNull, KoDb::kSubentOfClass, 5001 + second));
    ASSERT_EQ(m->deleteSubentPaths(paths), Tarn::eOk);
    EXPECT_EQ(m->numLeaderLines(), 1);
}

TEST_F(MLeaderTest, LeaderIndexesRunOut)
{
    KoDbMLeader m;
    int index = -1;
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(m.addLeader(index), Tarn::eOk);
    EXPECT_EQ(index, 4999);
    EXPECT_EQ(m.addLeader(index), Tarn::eOutOfRange);
    EXPECT_EQ(index, -1);
}

TEST_F(MLeaderTest, BothUnderlinedSidesShareOneUnderline)
{
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setLandingGap(0.5), Tarn::eOk);
    int other = -1;
    ASSERT_EQ(m->addLeaderLine(KoGePoint3d(40, 0, 0), other), Tarn::eOk);
    ASSERT_EQ(m->numLeaders(), 2);
    ASSERT_EQ(m->setTextAttachmentType(8, 1), Tarn::eOk);
    ASSERT_EQ(m->setTextAttachmentType(8, 2), Tarn::eOk);
    char16_t* contents = data(*m).mtext->contents();
    EXPECT_EQ(std::u16string(contents).rfind(u"\\L", 0), 0u) << "the text is underlined once";
    EXPECT_NE(std::u16string(contents).rfind(u"\\L\\L", 0), 0u);
    delete[] contents;
    const KoDbImpMLeader& imp = *m->mleaderImp();
    KoGePoint3dArray one;
    KoGePoint3dArray two;
    ASSERT_EQ(imp.underlinePoints(&data(*m), 1, one), Tarn::eOk);
    ASSERT_EQ(imp.underlinePoints(&data(*m), 2, two), Tarn::eOk);
    ASSERT_EQ(one.length(), 2);
    EXPECT_EQ(two.length(), 0);
    EXPECT_NEAR(one[0].distanceTo(one[1]), 6.0 + 2 * 0.5, 1e-9);
    ASSERT_EQ(m->setEnableFrameText(true), Tarn::eOk);
    contents = data(*m).mtext->contents();
    EXPECT_NE(std::u16string(contents).rfind(u"\\L", 0), 0u) << "a frame takes the underline away";
    delete[] contents;
}

// An exchange body takes each group for its own field only: a content scale leaves the text height alone, extra
// transform entries are dropped, and a true colour keeps its method.
TEST_F(MLeaderTest, ExchangeBodyGroupsSetTheirOwnFields)
{
    KoCmColor trueColor;
    ASSERT_EQ(trueColor.setRGB(10, 20, 30), Tarn::eOk);
    resbuf* chain =
        koutBuildList(40, 2.0, 290, 1, 304, u"text", 90, static_cast<std::int32_t>(trueColor.color()), 170, 2, RTNONE);
    resbuf* last = chain;
    while (last->rbnext)
        last = last->rbnext;
    for (int i = 0; i < 18; ++i) {
        last = last->rbnext = koutNewRb(47);
        last->resval.rreal = i + 1.0;
    }
    last = last->rbnext = koutNewRb(301);
    (void)koutNewString(u"}", last->resval.rstring);
    BagInFiler in(chain, &mDrawing);
    KoDbMLeaderObjectContextData read;
    ASSERT_EQ(mleaderZtxInBody(*read.dataImp(), &in), Tarn::eOk);
    (void)koutRelRb(chain);
    const KoDbImpMLeaderObjectContextData& d = *read.dataImp();
    EXPECT_DOUBLE_EQ(d.scale, 2.0);
    EXPECT_DOUBLE_EQ(d.textHeight, 0.0);
    EXPECT_DOUBLE_EQ(d.blockTransform(3, 3), 16.0);
    ASSERT_NE(d.mtext, nullptr);
    EXPECT_EQ(d.mtext->color().color(), trueColor.color());
    EXPECT_EQ(d.mtext->lineSpacingStyle(), KoDb::kExactly);
}

// Every field of the multileader and of its data, set away from its default, comes back from both formats.
TEST_F(MLeaderTest, EveryFieldSurvivesBothFormats)
{
    const KoDbObjectId block = attributeBlock(u"Every", {u"A", u"B"});
    const KoDbObjectId arrow = addBlock(mDrawing, u"_Dot");
    const KoDbObjectId other = addBlock(mDrawing, u"_Oblique");
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    int leader = -1;
    int line = -1;
    ASSERT_EQ(made->addLeader(leader), Tarn::eOk);
    ASSERT_EQ(made->addLeaderLine(leader, line), Tarn::eOk);
    ASSERT_EQ(made->addFirstVertex(line, KoGePoint3d(12, 8, 0)), Tarn::eOk);
    ASSERT_EQ(made->addFirstVertex(line, KoGePoint3d(3, 9, 0)), Tarn::eOk);
    ASSERT_EQ(made->addFirstVertex(line, KoGePoint3d(1, 9, 0)), Tarn::eOk);
    KoCmColor lineColor;
    ASSERT_EQ(lineColor.setColorIndex(3), Tarn::eOk);
    KoCmColor textColor;
    ASSERT_EQ(textColor.setColorIndex(5), Tarn::eOk);
    KoCmColor blockColor;
    ASSERT_EQ(blockColor.setColorIndex(7), Tarn::eOk);
    KoDbImpMLeader& m = *made->mleaderImp();
    m.overrideFlags = (1u << 26) | (1u << 3) | 1u;
    m.leaderLineType = 2;
    m.leaderLineColor = lineColor;
    m.leaderLineTypeId = mDrawing.linetypeTableId(); // any id that translates
    m.leaderLineWeight = static_cast<KoDb::LineWeight>(35);
    m.enableLanding = false;
    m.enableDogleg = false;
    m.doglegLength = 2.5;
    m.arrowSymbolId = arrow;
    m.arrowSize = 0.75;
    m.textStyleId = mStyle;
    m.textLeftAttachmentType = 3;
    m.textRightAttachmentType = 6;
    m.textAngleType = 2;
    m.textAlignmentType = 2;
    m.textColor = textColor;
    m.enableFrameText = true;
    m.blockContentId = block;
    m.blockColor = blockColor;
    m.blockScale = KoGeScale3d(3, 3, 3);
    m.blockRotation = 0.5;
    m.blockConnectionType = 0;
    m.arrowheadOverrides = {{0, other}, {line, arrow}};
    for (const auto& [index, value, width] : {std::tuple{1, u"one", 1.5}, std::tuple{2, u"", 0.0}}) {
        auto record = std::make_unique<KoDbMLeaderBlockAttribute>();
        record->index = index;
        record->attributeDefinitionId = m.attributeAt(block, index);
        record->text = std::u16string(value);
        record->width = width;
        m.blockAttributes.push_back(std::move(record));
    }
    m.textDirectionNegative = true;
    m.textFormatFlags = 0x11;
    m.textAttachmentPoint = 5;
    m.scale = 1.25;
    KoDbImpMLeaderObjectContextData& d = data(*made);
    d.scale = 1.25;
    d.contentBasePoint = KoGePoint3d(7, 8, 9);
    d.textHeight = 2.5;
    d.arrowSize = 0.9;
    d.landingGap = 0.3;
    d.textLeftAttachmentType = 4;
    d.textRightAttachmentType = 7;
    d.textAlignmentType = 1;
    d.blockConnectionType = 0;
    ASSERT_EQ(d.plane.set(KoGePoint3d(1, 2, 3), KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    d.plane.reverseNormal();
    MLeaderLeader& first = *d.leaders.front();
    first.breaks = {{KoGePoint3d(1, 1, 0), KoGePoint3d(2, 2, 0)}, {KoGePoint3d(3, 3, 0), KoGePoint3d(4, 4, 0)}};
    first.doglegSet = true;
    first.doglegDirection = KoGeVector3d(0, -1, 0);
    first.doglegLength = 1.75;
    MLeaderLeaderLine& broken = *d.leaders.back()->lines.front();
    broken.breaks[3] = {{KoGePoint3d(5, 5, 0), KoGePoint3d(6, 6, 0)}, {KoGePoint3d(7, 7, 0), KoGePoint3d(8, 8, 0)}};
    broken.breaks[1] = {{KoGePoint3d(9, 9, 0), KoGePoint3d(10, 10, 0)}};
    KoDbMText& t = *d.mtext;
    ASSERT_EQ(t.setContents(u"Every\\Pfield"), Tarn::eOk);
    ASSERT_EQ(t.setLocation(KoGePoint3d(4, 5, 6)), Tarn::eOk);
    ASSERT_EQ(t.setWidth(12.0), Tarn::eOk);
    ASSERT_EQ(t.setLineSpacingFactor(1.5), Tarn::eOk);
    ASSERT_EQ(t.setLineSpacingStyle(KoDb::kExactly), Tarn::eOk);
    ASSERT_EQ(t.setAttachment(KoDbMText::kMiddleCenter), Tarn::eOk);
    ASSERT_EQ(t.setColor(textColor), Tarn::eOk);
    ASSERT_EQ(t.setBackgroundFill(true), Tarn::eOk);
    ASSERT_EQ(t.setBackgroundFillColor(lineColor), Tarn::eOk);
    ASSERT_EQ(t.setBackgroundScaleFactor(1.4), Tarn::eOk);
    ASSERT_EQ(t.setColumnType(KoDbMText::kDynamicColumns), Tarn::eOk);
    ASSERT_EQ(t.setColumnAutoHeight(false), Tarn::eOk);
    ASSERT_EQ(t.setColumnWidth(5.0), Tarn::eOk);
    ASSERT_EQ(t.setColumnGutterWidth(0.5), Tarn::eOk);
    ASSERT_EQ(t.setColumnCount(2), Tarn::eOk);
    ASSERT_EQ(t.setColumnHeight(0, 3.0), Tarn::eOk);
    ASSERT_EQ(t.setColumnHeight(1, 5.0), Tarn::eOk);
    ASSERT_EQ(t.setColumnFlowReversed(true), Tarn::eOk);
    ASSERT_EQ(t.setUseWordBreak(false), Tarn::eOk);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            d.blockTransform.entry[row][column] = row * 4 + column + 1.0;
    const std::size_t vertexCount = broken.vertices.size();
    const std::int32_t lastLeader = d.leaders.back()->leaderIndex;
    const KoGePlane plane = d.plane;
    const std::uint32_t flags = m.overrideFlags;
    const KoDbObjectId linetype = m.leaderLineTypeId;
    const std::int32_t contentType = m.contentType;
    const KoDbObjectId id = add(made.release());
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14})
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (exchange ? " exchange" : " drawing"));
            TempFolder folder;
            KoDbDatabase back(false, true);
            KoDbObjectPointer<KoDbMLeader> read(readBack(id, version, exchange, folder, back), KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            const KoDbImpMLeader& r = *read->mleaderImp();
            const auto handle = [](KoDbObjectId id) { return id.isNull() ? 0 : id.handle().value(); };
            EXPECT_EQ(r.overrideFlags, flags);
            EXPECT_EQ(r.leaderLineType, 2);
            EXPECT_EQ(r.leaderLineColor.color(), lineColor.color());
            EXPECT_EQ(handle(r.leaderLineTypeId), handle(linetype));
            EXPECT_EQ(r.leaderLineWeight, 35);
            EXPECT_FALSE(r.enableLanding);
            EXPECT_FALSE(r.enableDogleg);
            EXPECT_DOUBLE_EQ(r.doglegLength, 2.5);
            EXPECT_EQ(handle(r.arrowSymbolId), handle(arrow));
            EXPECT_DOUBLE_EQ(r.arrowSize, 0.75);
            EXPECT_EQ(r.contentType, contentType);
            EXPECT_EQ(handle(r.textStyleId), handle(mStyle));
            EXPECT_EQ(r.textLeftAttachmentType, 3);
            EXPECT_EQ(r.textRightAttachmentType, 6);
            EXPECT_EQ(r.textAngleType, 2);
            EXPECT_EQ(r.textAlignmentType, 2);
            EXPECT_EQ(r.textColor.color(), textColor.color());
            EXPECT_TRUE(r.enableFrameText);
            EXPECT_EQ(handle(r.blockContentId), handle(block));
            EXPECT_EQ(r.blockColor.color(), blockColor.color());
            EXPECT_DOUBLE_EQ(r.blockScale.sy, 3.0);
            EXPECT_DOUBLE_EQ(r.blockRotation, 0.5);
            EXPECT_EQ(r.blockConnectionType, 0);
            ASSERT_EQ(r.arrowheadOverrides.size(), 2u);
            EXPECT_EQ(handle(r.arrowheadOverrides.begin()->second), handle(other));
            ASSERT_EQ(r.blockAttributes.size(), 2u);
            EXPECT_EQ(r.blockAttributes[0]->index, 1);
            EXPECT_EQ(r.blockAttributes[0]->text, u"one");
            EXPECT_DOUBLE_EQ(r.blockAttributes[0]->width, 1.5);
            EXPECT_EQ(r.blockAttributes[1]->text, u"");
            EXPECT_TRUE(r.textDirectionNegative);
            EXPECT_EQ(r.textFormatFlags, 0x11);
            EXPECT_EQ(r.textAttachmentPoint, 5);
            EXPECT_DOUBLE_EQ(r.scale, 1.25);
            const KoDbImpMLeaderObjectContextData& b = *KoDbImpMLeaderObjectContextData::of(r.defaultData());
            EXPECT_DOUBLE_EQ(b.scale, 1.25);
            EXPECT_TRUE(b.contentBasePoint.isEqualTo(KoGePoint3d(7, 8, 9)));
            EXPECT_DOUBLE_EQ(b.textHeight, 2.5);
            EXPECT_DOUBLE_EQ(b.arrowSize, 0.9);
            EXPECT_DOUBLE_EQ(b.landingGap, 0.3);
            EXPECT_EQ(b.textLeftAttachmentType, 4);
            EXPECT_EQ(b.textRightAttachmentType, 7);
            EXPECT_EQ(b.textAlignmentType, 1);
            EXPECT_EQ(b.blockConnectionType, 0);
            EXPECT_TRUE(b.plane.pointOnPlane().isEqualTo(KoGePoint3d(1, 2, 3)));
            EXPECT_TRUE(b.plane.axis1().isEqualTo(plane.axis1()));
            EXPECT_TRUE(b.plane.axis2().isEqualTo(plane.axis2()));
            EXPECT_TRUE(b.plane.normal().isEqualTo(plane.normal()));
            ASSERT_EQ(b.leaders.size(), 2u);
            const MLeaderLeader& l = *b.leaders.front();
            ASSERT_EQ(l.breaks.size(), 2u);
            EXPECT_TRUE(l.breaks[1].second.isEqualTo(KoGePoint3d(4, 4, 0)));
            EXPECT_TRUE(l.doglegSet);
            EXPECT_TRUE(l.doglegDirection.isEqualTo(KoGeVector3d(0, -1, 0)));
            EXPECT_DOUBLE_EQ(l.doglegLength, 1.75);
            EXPECT_EQ(b.leaders.back()->leaderIndex, lastLeader);
            const MLeaderLeaderLine& lb = *b.leaders.back()->lines.front();
            EXPECT_EQ(lb.lineIndex, line);
            ASSERT_EQ(lb.vertices.size(), vertexCount);
            ASSERT_EQ(lb.breaks.size(), 2u);
            EXPECT_EQ(lb.breaks.begin()->first, 1);
            ASSERT_EQ(lb.breaks.at(3).size(), 2u);
            EXPECT_TRUE(lb.breaks.at(3)[1].first.isEqualTo(KoGePoint3d(7, 7, 0)));
            ASSERT_NE(b.mtext, nullptr);
            const KoDbMText& u = *b.mtext;
            char16_t* contents = u.contents();
            EXPECT_EQ(std::u16string(contents), u"Every\\Pfield");
            delete[] contents;
            EXPECT_TRUE(u.location().isEqualTo(KoGePoint3d(4, 5, 6)));
            EXPECT_DOUBLE_EQ(u.width(), 12.0);
            EXPECT_DOUBLE_EQ(u.textHeight(), 2.5);
            EXPECT_DOUBLE_EQ(u.lineSpacingFactor(), 1.5);
            EXPECT_EQ(u.lineSpacingStyle(), KoDb::kExactly);
            EXPECT_EQ(u.attachment(), KoDbMText::kMiddleCenter);
            EXPECT_EQ(u.color().color(), textColor.color());
            EXPECT_TRUE(u.backgroundFillOn());
            KoCmColor background;
            EXPECT_EQ(u.getBackgroundFillColor(background), Tarn::eOk);
            EXPECT_EQ(background.color(), lineColor.color());
            double value = 0.0;
            EXPECT_EQ(u.getBackgroundScaleFactor(value), Tarn::eOk);
            EXPECT_DOUBLE_EQ(value, 1.4);
            KoDbMText::ColumnType type = KoDbMText::kNoColumns;
            EXPECT_EQ(u.getColumnType(type), Tarn::eOk);
            EXPECT_EQ(type, KoDbMText::kDynamicColumns);
            EXPECT_EQ(u.getColumnWidth(value), Tarn::eOk);
            EXPECT_DOUBLE_EQ(value, 5.0);
            EXPECT_EQ(u.getColumnGutterWidth(value), Tarn::eOk);
            EXPECT_DOUBLE_EQ(value, 0.5);
            std::int32_t count = 0;
            EXPECT_EQ(u.getColumnCount(count), Tarn::eOk);
            EXPECT_EQ(count, 2);
            EXPECT_EQ(u.getColumnHeight(1, value), Tarn::eOk);
            EXPECT_DOUBLE_EQ(value, 5.0);
            bool flag = false;
            EXPECT_EQ(u.getColumnFlowReversed(flag), Tarn::eOk);
            EXPECT_TRUE(flag);
            EXPECT_FALSE(u.useWordBreak());
        }
}

// The id-translation filer carries only the references, the arrowheads and the attribute records.
TEST_F(MLeaderTest, IdTranslationFilesOnlyTheReferences)
{
    class TranslatingFiler : public KoDbMemoryZsfFiler
    {
    public:
        using KoDbMemoryZsfFiler::KoDbMemoryZsfFiler;
        KoDb::FilerType filerType() const override { return KoDb::kIdXlateFiler; }
    };
    const KoDbObjectId block = attributeBlock(u"Translated", {u"A"});
    const KoDbObjectId arrow = addBlock(mDrawing, u"_Dot");
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(made->setBlockContentId(block), Tarn::eOk);
    ASSERT_EQ(made->setBlockAttributeValue(made->mleaderImp()->attributeAt(block, 1), u"one"), Tarn::eOk);
    ASSERT_EQ(made->setArrowSymbolId(arrow), Tarn::eOk);
    const KoDbObjectId lineArrow = addBlock(mDrawing, u"_Oblique");
    ASSERT_EQ(made->setArrowSymbolId(0, lineArrow), Tarn::eOk);
    made->mleaderImp()->arrowSize = 4.0;
    made->mleaderImp()->scale = 3.0;
    TranslatingFiler filer(&mDrawing);
    ASSERT_EQ(made->zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbObjectPointer<KoDbMLeader> read(add(new KoDbMLeader), KoDb::kForWrite);
    ASSERT_EQ(read.status(), Tarn::eOk);
    const double arrowSize = read->mleaderImp()->arrowSize;
    ASSERT_EQ(read->zsfInFields(&filer), Tarn::eOk);
    const KoDbImpMLeader& r = *read->mleaderImp();
    EXPECT_EQ(r.blockContentId, block);
    EXPECT_EQ(r.arrowSymbolId, arrow);
    EXPECT_EQ(r.textStyleId, made->mleaderImp()->textStyleId);
    ASSERT_EQ(r.arrowheadOverrides.size(), 1u);
    EXPECT_EQ(r.arrowheadOverrides.begin()->second, lineArrow);
    ASSERT_EQ(r.blockAttributes.size(), 1u);
    EXPECT_EQ(r.blockAttributes[0]->text, u"one");
    EXPECT_DOUBLE_EQ(r.arrowSize, arrowSize);
    EXPECT_DOUBLE_EQ(r.scale, 1.0);
}

// A multileader's grips, its dog-leg's triangles among them, into a list that cannot grow: eOk with all of them, or
// eOutOfMemory with none handed out and no record kept, in model space and for every scale in a layout; before, a
// grip was left out with eOk, and a triangle that found no room marked another grip as its own.
TEST_F(MLeaderTest, GripDataAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId id = add(withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0)).release());
    KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForWrite);
    ASSERT_EQ(m.status(), Tarn::eOk);
    ASSERT_TRUE(m->enableDogleg());
    const auto& records = m->mleaderImp()->annoAppData;
    const int kept = records.length();
    EXPECT_GT(sweepGripData(*m), 0);
    m->gripStatus(1);
    std::unique_ptr<KoDbObjectContext> half(
        mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:2"));
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(m.object())->setAnnotative(m.object(), true), Tarn::eOk);
    ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(m.object())->addContext(m.object(), *half), Tarn::eOk);
    ASSERT_EQ(mDrawing.setTilemode(false), Tarn::eOk);
    EXPECT_GT(sweepGripData(*m), 0);
    m->gripStatus(1);
    EXPECT_EQ(records.length(), kept);
}

// A multileader's stretch points into a list that cannot grow, with leader lines and without: eOk with all of them, or
// eOutOfMemory with the list as it came; before, a point was left out with eOk and those after it took the indices of
// others.
TEST_F(MLeaderTest, StretchPointsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto lines = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(lines->setDoglegLength(2.0), Tarn::eOk);
    auto bare = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(bare->setLeaderLineType(0), Tarn::eOk);
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const KoDbMLeader* each : {lines.get(), bare.get()}) {
        SCOPED_TRACE(each == lines.get() ? "leader lines" : "no leader lines");
        EXPECT_GT(sweepListFill(held, [&](KoGePoint3dArray& points) { return each->getStretchPoints(points); }), 0);
    }
}

// A block given to a multileader as content, turned, scaled and connected otherwise, its landing gap, dog-leg length or
// the multileader's scale set or the whole moved while memory runs out, each allocation that answers null failing in
// turn: eOk with the placement a run with memory gives, or eOutOfMemory with the block reference kept in the context
// data. Before, crossings of the block that found no room put its connection points on its centre with eOk, so that the
// block and the leaders were placed on points it does not have.
TEST_F(MLeaderTest, ABlockContentPlacedShortOfMemoryKeepsItsReferenceAndSaysSo)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId block = attributeBlock(u"Placed", {});
    appendToBlock(block, new KoDbLine(KoGePoint3d(-3, 0.5, 0), KoGePoint3d(3, -0.5, 0)));
    const auto placement = [](const KoDbMLeader& m) {
        const KoDbImpMLeaderObjectContextData& d = data(m);
        std::string out = "base " + std::to_string(d.contentBasePoint.x) + " " + std::to_string(d.contentBasePoint.y);
        if (d.blockReference)
            out += " block " + std::to_string(d.blockReference->position().x) + " " +
                   std::to_string(d.blockReference->position().y);
        else
            out += " no block";
        for (const auto& leader : d.leaders)
            out += " leader " + std::to_string(leader->point.x) + " " + std::to_string(leader->point.y);
        return out;
    };
    const auto withLeaders = [&] { return withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0)); };
    const auto withoutLeaders = [&] {
        auto m = std::make_unique<KoDbMLeader>();
        m->setDatabaseDefaults(&mDrawing);
        EXPECT_EQ(m->setMText(text().get()), Tarn::eOk);
        return m;
    };
    const auto withBlock = [&] {
        auto m = withLeaders();
        EXPECT_EQ(m->setBlockContentId(block), Tarn::eOk);
        return m;
    };
    const auto withTwoLeaders = [&] {
        auto m = withBlock();
        int leader = -1;
        int line = -1;
        EXPECT_EQ(m->addLeader(leader), Tarn::eOk);
        EXPECT_EQ(m->addLeaderLine(leader, line), Tarn::eOk);
        EXPECT_EQ(m->addFirstVertex(line, KoGePoint3d(20, -5, 0)), Tarn::eOk);
        return m;
    };
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<KoDbMLeader>()> make;
        std::function<Tarn::ErrorStatus(KoDbMLeader&)> change;
    } changes[] = {
        {"content, a leader placing it", withLeaders, [&](KoDbMLeader& m) { return m.setBlockContentId(block); }},
        {"content, its points placing it", withoutLeaders, [&](KoDbMLeader& m) { return m.setBlockContentId(block); }},
        {"rotation", withBlock, [](KoDbMLeader& m) { return m.setBlockRotation(0.5); }},
        {"scale", withBlock, [](KoDbMLeader& m) { return m.setBlockScale(KoGeScale3d(2.0)); }},
        {"connection type", withBlock, [](KoDbMLeader& m) { return m.setBlockConnectionType(1); }},
        {"landing gap", withBlock, [](KoDbMLeader& m) { return m.setLandingGap(1.5); }},
        {"dog-leg length of two leaders", withTwoLeaders, [](KoDbMLeader& m) { return m.setDoglegLength(3.0); }},
        {"dog-leg length of one of two leaders", withTwoLeaders,
         [](KoDbMLeader& m) { return m.setDoglegLength(0, 3.0); }},
        {"multileader scale", withBlock, [](KoDbMLeader& m) { return m.setScale(2.0); }},
        {"multileader scale of two leaders", withTwoLeaders, [](KoDbMLeader& m) { return m.setScale(2.0); }},
        {"transform", withBlock,
         [](KoDbMLeader& m) { return m.transformBy(KoGeMatrix3d::translation(KoGeVector3d(1, 2, 0))); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        std::unique_ptr<KoDbMLeader> m = change.make();
        ASSERT_EQ(change.change(*m), Tarn::eOk);
        const std::string whole = placement(*m);
        SCOPED_TRACE(whole);
        Tarn::ErrorStatus status = Tarn::eOk;
        int failures = 0;
        sweepNothrowAllocations([&] { m = change.make(); }, [&] { status = change.change(*m); },
                                [&](bool fired) {
                                    if (status == Tarn::eOk) {
                                        EXPECT_EQ(placement(*m), whole);
                                        return;
                                    }
                                    ++failures;
                                    EXPECT_TRUE(fired);
                                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                                    EXPECT_NE(data(*m).blockReference, nullptr);
                                });
        EXPECT_GT(failures, 0);
    }
}

// A block without entities has no extents, so its connection points cannot be had: without a leader to place it the
// context data gives its block reference up, with a leader it keeps it, and either way the content is set.
TEST_F(MLeaderTest, ABlockWhoseConnectionPointsFailIsDroppedUnlessALeaderPlacesIt)
{
    const KoDbObjectId empty = addBlock(mDrawing, u"Nothing");
    auto alone = std::make_unique<KoDbMLeader>();
    alone->setDatabaseDefaults(&mDrawing);
    ASSERT_EQ(alone->setMText(text().get()), Tarn::eOk);
    ASSERT_EQ(alone->setBlockContentId(empty), Tarn::eOk);
    EXPECT_EQ(alone->contentType(), 1);
    EXPECT_EQ(data(*alone).blockReference, nullptr);
    EXPECT_EQ(data(*alone).mtext, nullptr);
    auto led = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(led->setBlockContentId(empty), Tarn::eOk);
    EXPECT_NE(data(*led).blockReference, nullptr);
}

// Where a multileader's text frame, underline and leader line meet a line across them, in space and seen along a
// plane, into a list that cannot grow: eOk with every point, or eOutOfMemory with the list as it came; before, a
// frame or underline point that found no room was left out, and so was a part's point, with eOk.
TEST_F(MLeaderTest, TheMeetingPointsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto framed = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(framed->setEnableFrameText(true), Tarn::eOk);
    auto underlined = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(underlined->setTextAttachmentType(8, 1), Tarn::eOk);
    ASSERT_EQ(underlined->setTextAttachmentType(8, 2), Tarn::eOk);
    const KoGePlane ground(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const KoDbMLeader* each : {framed.get(), underlined.get()}) {
        SCOPED_TRACE(each == framed.get() ? "framed" : "underlined");
        KoDbExtents box;
        ASSERT_EQ(each->getGeomExtents(box), Tarn::eOk);
        // Up through the text, where the frame's top and bottom or the underline lie.
        KoDbMText* text = each->mtext();
        ASSERT_NE(text, nullptr);
        const double x = text->location().x + 0.01;
        delete text;
        const KoDbLine across(KoGePoint3d(x, box.minPoint().y - 1, 0), KoGePoint3d(x, box.maxPoint().y + 1, 0));
        const KoDbLine raised(KoGePoint3d(x, box.minPoint().y - 1, 4), KoGePoint3d(x, box.maxPoint().y + 1, 4));
        for (const std::int64_t marker : {0, 15002}) {
            SCOPED_TRACE(testing::Message() << "marker " << marker);
            EXPECT_GT(sweepListFill(held,
                                    [&](KoGePoint3dArray& points) {
                                        return each->intersectWith(&across, KoDb::kOnBothOperands, points, marker, 0);
                                    }),
                      0);
            EXPECT_GT(sweepListFill(held,
                                    [&](KoGePoint3dArray& points) {
                                        return each->intersectWith(&raised, KoDb::kOnBothOperands, ground, points,
                                                                   marker, 0);
                                    }),
                      0);
        }
    }
    // A block content, one of whose lines lies in a block that the content's block holds a reference to.
    const KoDbObjectId inner = addBlock(mDrawing, u"Inner");
    appendToBlock(inner, new KoDbLine(KoGePoint3d(-1, 1, 0), KoGePoint3d(1, -1, 0)));
    const KoDbObjectId outer = attributeBlock(u"Outer", {});
    appendToBlock(outer, new KoDbBlockReference(KoGePoint3d(0, 0, 0), inner));
    auto block = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(block->setBlockContentId(outer), Tarn::eOk);
    const KoDbBlockReference* content = data(*block).blockReference.get();
    ASSERT_NE(content, nullptr);
    const KoGePoint3d at = content->position();
    const KoDbLine through(at + KoGeVector3d(-50, 0, 0), at + KoGeVector3d(50, 0, 0));
    KoGePoint3dArray met;
    ASSERT_EQ(block->intersectWith(&through, KoDb::kOnBothOperands, met, 15004, 0), Tarn::eOk);
    ASSERT_EQ(met.length(), 2);
    for (const std::int64_t marker : {0, 15004}) {
        SCOPED_TRACE(testing::Message() << "block, marker " << marker);
        EXPECT_GT(sweepListFill(held,
                                [&](KoGePoint3dArray& points) {
                                    return block->intersectWith(&through, KoDb::kOnBothOperands, points, marker, 0);
                                }),
                  0);
    }
}

// The underline handed out as a sub-entity has both its ends, or is not handed out: a vertex that finds no room
// gives none.
TEST_F(MLeaderTest, TheUnderlineAsASubEntityIsWholeOrNone)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setTextAttachmentType(8, 1), Tarn::eOk);
    ASSERT_EQ(m->setTextAttachmentType(8, 2), Tarn::eOk);
    const KoDbFullSubentPath path(KoDbObjectId::kNull, KoDb::kSubentOfClass, 15002);
    std::unique_ptr<KoDbEntity> whole(m->subentPtr(path));
    const auto* line = KoDbPolyline::cast(whole.get());
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->numVerts(), 2u);
    std::unique_ptr<KoDbEntity> made;
    int none = 0;
    sweepNothrowAllocations([&] { made.reset(); }, [&] { made.reset(m->subentPtr(path)); },
                            [&](bool) {
                                const auto* polyline = KoDbPolyline::cast(made.get());
                                if (!made) {
                                    ++none;
                                    return;
                                }
                                ASSERT_NE(polyline, nullptr);
                                EXPECT_EQ(polyline->numVerts(), 2u) << "an underline with a vertex left out";
                            });
    EXPECT_GT(none, 0);
}

// The ends of a dog-leg draw as triangles in the multileader's plane, standing on the grip and pointing the way the
// grip moves the dog-leg: the start back toward the text's side, the end along the dog-leg.
TEST_F(MLeaderTest, DoglegEndGripsDrawAsTrianglesInThePlaneOfTheMultileader)
{
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(made->setDoglegLength(2.0), Tarn::eOk);
    // Stood up into the plane through the x and z axes.
    ASSERT_EQ(made->transformBy(KoGeMatrix3d::rotation(std::numbers::pi / 2, KoGeVector3d::kXAxis)), Tarn::eOk);
    const KoDbObjectId id = add(made.release());
    KoDbObjectPointer<KoDbMLeader> m(id, KoDb::kForRead);
    ASSERT_EQ(m.status(), Tarn::eOk);
    const KoGeVector3d normal = data(*m).normal();
    ASSERT_TRUE(normal.isParallelTo(KoGeVector3d::kYAxis));
    const KoGeVector3d along = data(*m).leaders[0]->doglegDirection;
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(m->getGripPoints(grips, 1.0, 4, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    ASSERT_GE(grips.length(), 3);
    for (const int index : {0, 2}) {
        SCOPED_TRACE(index == 0 ? "start" : "end");
        KoDbGripData* grip = grips[index];
        ASSERT_NE(grip->viewportDraw(), nullptr);
        ViewportSink sink;
        // Four pixels a unit: a grip of four pixels is a unit long.
        grip->viewportDraw()(grip, &sink, id, 1, grip->gripPoint(), 4);
        ASSERT_EQ(sink.lines.polygons.size(), 1u);
        const std::vector<KoGePoint3d>& corners = sink.lines.polygons[0];
        ASSERT_EQ(corners.size(), 3u);
        const KoGePoint3d p = grip->gripPoint();
        const KoGeVector3d tip = index == 0 ? -along : along;
        EXPECT_TRUE(corners[0].isEqualTo(p + tip));
        for (const KoGePoint3d& corner : corners)
            EXPECT_NEAR((corner - p).dotProduct(normal), 0.0, 1e-9);
        EXPECT_TRUE((corners[1] + (corners[2] - corners[1]) * 0.5).isEqualTo(p - tip));
        EXPECT_NEAR(corners[1].distanceTo(corners[2]), 2.0, 1e-9);
    }
    for (KoDbGripData* grip : grips)
        delete grip;
    m->gripStatus(1);
}

// The listing numbers the leader lines on across the leaders: two leaders of two lines each list lines 0 to 3.
TEST_F(MLeaderTest, TheListingNumbersTheLinesOnAcrossTheLeaders)
{
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    int line = -1;
    ASSERT_EQ(m->addLeaderLine(0, line), Tarn::eOk);
    ASSERT_EQ(m->addFirstVertex(line, KoGePoint3d(2, 8, 0)), Tarn::eOk);
    int second = -1;
    ASSERT_EQ(m->addLeader(second), Tarn::eOk);
    for (const double y : {-4.0, -8.0}) {
        ASSERT_EQ(m->addLeaderLine(second, line), Tarn::eOk);
        ASSERT_EQ(m->addFirstVertex(line, KoGePoint3d(30, y, 0)), Tarn::eOk);
    }
    ASSERT_EQ(m->numLeaderLines(), 4);
    m->list();
    const std::u16string listed = mHost.output();
    std::vector<int> numbers;
    const std::u16string label = u"Leader line: ";
    for (std::size_t at = listed.find(label); at != std::u16string::npos; at = listed.find(label, at + 1))
        numbers.push_back(listed[at + label.size()] - u'0');
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3}));
}

// Where a multileader's block content meets a construction line across it, in space and seen along a plane, into a
// list that cannot grow or while an allocation throws: eOk with the points of every entity of the block and of the
// block it nests, or a failure with the list as it came, nothing left behind and no entity left open; before, a
// throw left the block's iterator behind, the entity it stood on open and the points of the entities before it in
// the list.
TEST_F(MLeaderTest, TheBlockContentsMeetingPointsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId inner = addBlock(mDrawing, u"Inner");
    appendToBlock(inner, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 0.5));
    const KoDbObjectId outer = attributeBlock(u"Outer", {});
    const KoDbObjectId circle = appendToBlock(outer, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0));
    const KoDbObjectId nested = appendToBlock(outer, new KoDbBlockReference(KoGePoint3d(0, 0, 0), inner));
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(made->setBlockContentId(outer), Tarn::eOk);
    KoDbObjectPointer<KoDbMLeader> m(add(made.release()), KoDb::kForRead);
    ASSERT_EQ(m.status(), Tarn::eOk);
    ASSERT_NE(data(*m).blockReference, nullptr);
    KoDbXline across;
    ASSERT_EQ(across.setBasePoint(data(*m).blockReference->position()), Tarn::eOk);
    ASSERT_EQ(across.setUnitDir(KoGeVector3d(1, -1, 0).normal()), Tarn::eOk);
    const KoGePlane ground(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis);
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const KoGePlane* plane : {static_cast<const KoGePlane*>(nullptr), &ground}) {
        SCOPED_TRACE(plane ? "seen" : "in space");
        const auto fill = [&](KoGePoint3dArray& points) {
            return plane ? m->intersectWith(&across, KoDb::kOnBothOperands, *plane, points, 15004, 0)
                         : m->intersectWith(&across, KoDb::kOnBothOperands, points, 15004, 0);
        };
        KoGePoint3dArray whole;
        ASSERT_EQ(fill(whole), Tarn::eOk);
        // The line of the block, its circle and the nested block's circle.
        EXPECT_EQ(whole.length(), 5);
        EXPECT_GT(sweepListFill(held, fill), 0);
        EXPECT_GT(sweepThrownListFill(held, fill), 0);
    }
    // No run left an entity of the block open.
    for (const KoDbObjectId id : {circle, nested}) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        EXPECT_EQ(entity.status(), Tarn::eOk);
    }
}

// The middle grip of the one dog-leg of a side dragged across the content: the leader goes over to the other side
// and the content moves beyond its landing there, by its width and the dog-leg's length.
TEST_F(MLeaderTest, ADogLegDraggedAcrossTheContentTakesItsLeaderToTheOtherSide)
{
    auto m = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(m->setDoglegLength(2.0), Tarn::eOk);
    const KoGeVector3d before = data(*m).leaders[0]->doglegDirection;
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(m->getGripPoints(grips, 1.0, 3, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    ASSERT_GE(grips.length(), 2);
    KoArray<void*> middle;
    middle.append(grips[1]->appData());
    ASSERT_EQ(m->moveGripPointsAt(middle, KoGeVector3d(-30, 0, 0), 0), Tarn::eOk);
    for (KoDbGripData* grip : grips)
        delete grip;
    m->gripStatus(1);
    const MLeaderLeader& leader = *data(*m).leaders[0];
    KoGePoint3d location;
    ASSERT_EQ(m->getTextLocation(location), Tarn::eOk);
    EXPECT_LT(leader.doglegDirection.dotProduct(before), 0.0) << "the leader went over to the other side";
    const KoGePoint3d end = leader.point + leader.doglegDirection * leader.doglegLength;
    EXPECT_GE((location - end).dotProduct(leader.doglegDirection), 0.0) << "the content lies beyond its landing";
    // Over on the other side the content stands at -11.91, its dog-leg ending at -11.82; it then moves on by the
    // text's width of 6 with a landing gap of 0.09 on either side, and the dog-leg's length of 2.
    EXPECT_NEAR(end.x, -11.82 - (6.0 + 2 * data(*m).landingGap + 2.0), 1e-9);
}

// A multileader's snaps into a list that cannot grow, with text and with block content: eOk with every point, or
// eOutOfMemory with the list as it came; before, a point that found no room was left out with eOk, and so were the
// points of a block content that found none.
TEST_F(MLeaderTest, SnapsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbObjectPointer<KoDbMLeader> text(add(withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0)).release()),
                                        KoDb::kForRead);
    ASSERT_EQ(text.status(), Tarn::eOk);
    ASSERT_TRUE(text->enableDogleg());
    EXPECT_GT(sweepSnaps(*text, {KoDb::kOsModeEnd}), 0);
    EXPECT_GT(sweepSnaps(*text, {KoDb::kOsModeNode, KoDb::kOsModeIns}, SnapAt{15001}), 0);
    auto made = withText(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 5, 0));
    ASSERT_EQ(made->setBlockContentId(attributeBlock(u"Snapped", {})), Tarn::eOk);
    KoDbObjectPointer<KoDbMLeader> block(add(made.release()), KoDb::kForRead);
    ASSERT_EQ(block.status(), Tarn::eOk);
    EXPECT_GT(sweepSnaps(*block, {KoDb::kOsModeEnd, KoDb::kOsModeIns}), 0);
}

} // namespace
} // namespace kodb::test

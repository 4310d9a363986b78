// Placements of block references per annotation scale.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>

#include "blocks/references/block_reference_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "objects/scales/scale_imp.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <tuple>

namespace {

// Angles here come out of arithmetic on pi, so they are compared within this slack and not for
// exact equality.
constexpr double kTol = 1e-9;

TEST(BlkRefContextData, RotationsAreReducedAndOnlyTheSameClassIsCopied)
{
    kodb::test::TestHost host;
    KoDbBlkRefObjectContextData data;
    // A turn is stored in the range from 0 up to, but not including, a full circle: -pi/2 gains 2
    // pi and becomes 3 pi/2, 2 pi itself wraps to 0, and 1.0 is already in range and stays. One
    // object takes all three in turn, so each call must replace the angle before it.
    for (const auto& [given, stored] : {std::pair{-std::numbers::pi / 2, 3 * std::numbers::pi / 2},
                                        std::pair{2 * std::numbers::pi, 0.0}, std::pair{1.0, 1.0}}) {
        ASSERT_EQ(data.setRotation(given), Tarn::eOk);
        EXPECT_NEAR(data.rotation(), stored, kTol);
    }
    KoDbAnnotScaleObjectContextData other;
    // The source is context data too, but of another class, and the copy is refused with an error
    // instead of taking over part of it.
    EXPECT_EQ(data.copyFrom(&other), Tarn::eIllegalEntityType);
    KoDbBlkRefObjectContextData copy;
    ASSERT_EQ(data.setScaleFactors(KoGeScale3d(2, 3, 4)), Tarn::eOk);
    ASSERT_EQ(copy.copyFrom(&data), Tarn::eOk);
    EXPECT_TRUE(copy.scaleFactors().isEqualTo(KoGeScale3d(2, 3, 4)));
}

// The exchange record: a factor of 0 reads as 1, a missing group or an unknown one is refused.
TEST(BlkRefContextData, ExchangeRecordsNeedEveryGroup)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbBlkRefObjectContextData data;
    // The collection hands the context over to its caller, so it is held by an owning pointer for
    // the whole test.
    std::unique_ptr<KoDbObjectContext> scale(
        database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:2"));
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(data.setContext(*scale), Tarn::eOk);
    ASSERT_EQ(data.setPositionInEcs(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(data.setScaleFactors(KoGeScale3d(5, 6, 7)), Tarn::eOk);
    // Writes the record of `data` to a chain, edits the chain and reads it into a new object. The
    // three arguments are group codes: the first group has its value set to 0, the second is taken
    // out, the third is added at the end. A caller passes -1, or 0 for the added one, to leave
    // that edit out.
    const auto readBack = [&](std::int16_t zeroed, std::int16_t dropped, std::int16_t extra) {
        BagOutFiler out;
        EXPECT_EQ(data.ztxOutFields(&out), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        resbuf* last = chain;
        for (resbuf* node = chain; node; node = node->rbnext) {
            if (node->restype == zeroed)
                node->resval.rreal = 0.0;
            // The search looks one node ahead because the node before the dropped one has to be
            // relinked. The head of the chain is therefore never dropped, which suits it, as it
            // holds the record's name.
            if (node->rbnext && node->rbnext->restype == dropped) {
                resbuf* gone = node->rbnext;
                node->rbnext = gone->rbnext;
                // Releasing a node releases all that is linked after it, so the node is cut loose
                // first; otherwise the rest of the record would go with it.
                gone->rbnext = nullptr;
                (void)koutRelRb(gone);
            }
            // Set after the removal, so it ends on the true tail even when the dropped group was
            // the last one.
            last = node;
        }
        if (extra)
            last->rbnext = koutNewRb(extra);
        // The reader starts after the record's name.
        BagInFiler in(chain->rbnext, &database);
        in.haltAtClassBoundries(true);
        // A fresh object, so the factors it reports cannot be left over from `data`.
        KoDbBlkRefObjectContextData read;
        const Tarn::ErrorStatus status = read.ztxInFields(&in);
        const KoGeScale3d scale = read.scaleFactors();
        // The filer was built on the nodes of the chain, so what the checks need is taken from it
        // before the chain is released.
        const std::u16string message = in.errorMessage();
        (void)koutRelRb(chain);
        return std::tuple{status, scale, message};
    };
    // The factors written are 5, 6 and 7. Only group 41 is set to 0, so the first reads as 1 while
    // 6 and 7 must come through unchanged.
    const auto [status, factors, ignored] = readBack(41, -1, 0);
    EXPECT_EQ(status, Tarn::eOk);
    EXPECT_TRUE(factors.isEqualTo(KoGeScale3d(1, 6, 7)));
    // The message names the group that the record lacks by its code.
    const auto [missing, unused, message] = readBack(-1, 43, 0);
    EXPECT_EQ(missing, Tarn::eMissingZtxField);
    EXPECT_NE(message.find(u"group 43"), std::u16string::npos);
    // The record is complete here and has one group too many, so the refusal can only come from
    // the added code 11.
    EXPECT_EQ(std::get<0>(readBack(-1, -1, 11)), Tarn::eInvalidZtxCode);
}

// A drawing with one block, MARK, and one reference to it in model space. The tests give the
// reference placements for the scales 1:1 and 1:2 and switch the drawing's current scale to see
// which placement it shows.
class ScaledReferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KoDbBlockTable* table = nullptr;
        ASSERT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
        auto* record = new KoDbBlockTableRecord;
        ASSERT_EQ(record->setName(u"MARK"), Tarn::eOk);
        // Adding the record fills in `block`, which the reference below is made with, so the block
        // has to be in the table first.
        ASSERT_EQ(table->add(block, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
        ASSERT_EQ(table->close(), Tarn::eOk);
        KoDbObject* space = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        auto* reference = new KoDbBlockReference(KoGePoint3d(10, 0, 0), block);
        ASSERT_EQ(KoDbBlockTableRecord::cast(space)->appendKoDbEntity(id, reference), Tarn::eOk);
        ASSERT_EQ(reference->close(), Tarn::eOk);
        ASSERT_EQ(space->close(), Tarn::eOk);
        // The results are not checked here, so a test that uses a scale first asserts that it is
        // set.
        full = scale(u"1:1");
        half = scale(u"1:2");
    }

    std::unique_ptr<KoDbAnnotationScale> scale(const char16_t* name)
    {
        std::unique_ptr<KoDbObjectContext> context(
            database.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(name));
        return std::unique_ptr<KoDbAnnotationScale>(KoDbAnnotationScale::cast(context.release()));
    }

    // The reference stays open until the caller closes it. A failed open is only recorded as a
    // test failure and does not stop the caller.
    KoDbBlockReference* open(KoDb::OpenMode mode)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode), Tarn::eOk);
        return KoDbBlockReference::cast(object);
    }

    // Changes the drawing, not the reference: one that is already open answers with the placement
    // of the new scale from the next call on, without being opened again.
    void makeCurrent(const KoDbAnnotationScale& scale)
    {
        ASSERT_EQ(database.setCannoscaleId(scale.imp()->scaleId()), Tarn::eOk);
    }

    // Members are destroyed in reverse order, so the scales go before the database and the host
    // outlives them all.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block;
    KoDbObjectId id;
    std::unique_ptr<KoDbAnnotationScale> full;
    std::unique_ptr<KoDbAnnotationScale> half;
};

// A new scale keeps the block's size on paper; the reference shows the placement of the current scale, and a
// change at one scale leaves the others.
TEST_F(ScaledReferenceTest, EachScaleKeepsItsOwnPlacement)
{
    ASSERT_TRUE(full && half);
    KoDbBlockReference* reference = open(KoDb::kForWrite);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference);
    ASSERT_NE(pe, nullptr);
    ASSERT_EQ(pe->addContext(reference, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(reference, *half), Tarn::eOk);
    EXPECT_EQ(pe->numContexts(reference, u"KODB_ANNOTATIONSCALES"), 2);
    // This data stays the property of the reference and is not freed here, unlike the data made
    // below, which is never attached to it.
    const auto* halfData = KoDbBlkRefObjectContextData::cast(pe->getContextData(reference, *half));
    ASSERT_NE(halfData, nullptr);
    // At 1:2 the drawing is halved on paper, so a reference of factor 1 needs 1 x 2 = 2 to keep
    // its size.
    EXPECT_TRUE(halfData->scaleFactors().isEqualTo(KoGeScale3d(2, 2, 2)));
    {
        // Data made from 1:2's for no scale keep the size on paper: factors 2 at 1:2 are 1 at the scale 1.
        const KoDbContextDataSubManager* subManager = pe->getContextDataSubManager(reference, *half, false, false);
        ASSERT_NE(subManager, nullptr);
        std::unique_ptr<KoDbObjectContextData> made(
            pe->createContextData(reference, u"KODB_ANNOTATIONSCALES", nullptr,
                                  const_cast<KoDbBlkRefObjectContextData*>(halfData), subManager));
        const auto* placed = KoDbBlkRefObjectContextData::cast(made.get());
        ASSERT_NE(placed, nullptr);
        EXPECT_TRUE(placed->scaleFactors().isEqualTo(KoGeScale3d(1, 1, 1)));
    }

    makeCurrent(*half);
    EXPECT_TRUE(reference->scaleFactors().isEqualTo(KoGeScale3d(2, 2, 2)));
    // The annotation scale's share is divided out again: 2 / 2 = 1.
    EXPECT_TRUE(reference->nonAnnotationScaleFactors().isEqualTo(KoGeScale3d(1, 1, 1)));
    {
        // An entity list shows the placement of the current scale.
        BagOutFiler out;
        ASSERT_EQ(reference->referenceImp()->ztxOutWorker(&out, 0, 0, 0.0, 0.0), Tarn::eOk);
        resbuf* chain = out.getResBufChain();
        // Starts at a value that the check refuses, so a list without the group fails too.
        double listed = 0.0;
        for (const resbuf* node = chain; node; node = node->rbnext)
            if (node->restype == 41)
                listed = node->resval.rreal;
        (void)koutRelRb(chain);
        EXPECT_EQ(listed, 2.0);
    }
    // Both changes are made while 1:2 is current, so they belong to that placement alone; the
    // checks after the switch to 1:1 find the old angle and position.
    ASSERT_EQ(reference->setRotation(std::numbers::pi / 2), Tarn::eOk);
    ASSERT_EQ(reference->setPosition(KoGePoint3d(20, 5, 0)), Tarn::eOk);
    // The point (1, 0, 0) is scaled by 2 to (2, 0, 0), turned a quarter to (0, 2, 0) and moved by
    // (20, 5, 0) to (20, 7, 0).
    EXPECT_TRUE((reference->blockTransform() * KoGePoint3d(1, 0, 0)).isEqualTo(KoGePoint3d(20, 7, 0)));
    makeCurrent(*full);
    EXPECT_TRUE(reference->scaleFactors().isEqualTo(KoGeScale3d(1, 1, 1)));
    EXPECT_NEAR(reference->rotation(), 0.0, kTol);
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(10, 0, 0)));

    // Taking over the placement of 1:2: the same position and turn, the same size on paper.
    ASSERT_EQ(pe->synchronizeContextData(reference, *half), Tarn::eOk);
    EXPECT_NEAR(reference->rotation(), std::numbers::pi / 2, kTol);
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(20, 5, 0)));
    // The factor 2 stored for 1:2 is not copied as it stands; it is converted to 1:1, giving 2 / 2
    // = 1.
    EXPECT_TRUE(reference->scaleFactors().isEqualTo(KoGeScale3d(1, 1, 1)));
    ASSERT_EQ(reference->close(), Tarn::eOk);

    // Closed and opened again, the placements come back from the extension dictionary.
    reference = open(KoDb::kForRead);
    EXPECT_EQ(pe->numContexts(reference, u"KODB_ANNOTATIONSCALES"), 2);
    makeCurrent(*half);
    EXPECT_TRUE(reference->scaleFactors().isEqualTo(KoGeScale3d(2, 2, 2)));
    ASSERT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

namespace {

// An annotative reference with placements per scale leaves its drawing to each viewport; a plain one draws at once.
TEST_F(ScaledReferenceTest, AnAnnotativeReferenceDrawsPerViewport)
{
    ASSERT_TRUE(full && half);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
    // The mark is put on the block, not on the reference, which takes its annotative behaviour
    // from the block it shows.
    ASSERT_EQ(kodbSetAnnotative(object, true, kodbAnnotativeApplication, &database), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    KoDbBlockReference* reference = open(KoDb::kForWrite);
    kodb::test::RecordingDraw draw;
    // True means that the drawing is finished and no viewport has to be asked. The block is
    // annotative already, but the reference has no placement per scale yet, so it still draws at
    // once.
    EXPECT_TRUE(reference->worldDraw(&draw));
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference);
    ASSERT_EQ(pe->addContext(reference, *half), Tarn::eOk);
    // One placement is enough to change the answer: false asks for a drawing by each viewport.
    EXPECT_FALSE(reference->worldDraw(&draw));
    ASSERT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

namespace {

// The references of a block take the scales in use; a second run adds nothing more.
TEST_F(ScaledReferenceTest, TheReferencesOfABlockTakeTheScalesInUse)
{
    ASSERT_TRUE(half);
    makeCurrent(*half);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
    auto* record = KoDbBlockTableRecord::cast(object);
    ASSERT_EQ(record->addAnnoScalestoBlkRefs(false), Tarn::eOk);
    ASSERT_EQ(record->addAnnoScalestoBlkRefs(false), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    KoDbBlockReference* reference = open(KoDb::kForRead);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference);
    // Counted after both runs, so a scale added twice would show here as 2.
    EXPECT_EQ(pe->numContexts(reference, u"KODB_ANNOTATIONSCALES"), 1);
    EXPECT_TRUE(pe->hasContext(reference, *half));
    // The added placement keeps the size on paper, so the factor 1 that the reference was made
    // with becomes 2 at 1:2.
    EXPECT_TRUE(reference->scaleFactors().isEqualTo(KoGeScale3d(2, 2, 2)));
    ASSERT_EQ(reference->close(), Tarn::eOk);
}

// Moving a reference moves the placement of every scale, and the placement that files carry.
TEST_F(ScaledReferenceTest, AMoveCarriesThePlacementsOfEveryScale)
{
    ASSERT_TRUE(full && half);
    KoDbBlockReference* reference = open(KoDb::kForWrite);
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference);
    ASSERT_EQ(pe->addContext(reference, *full), Tarn::eOk);
    ASSERT_EQ(pe->addContext(reference, *half), Tarn::eOk);
    makeCurrent(*half);
    ASSERT_EQ(reference->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 5, 0))), Tarn::eOk);
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(10, 5, 0)));
    EXPECT_TRUE(reference->scaleFactors().isEqualTo(KoGeScale3d(2, 2, 2)));
    makeCurrent(*full);
    // 1:1 was not current during the move, yet its placement has gone from (10, 0, 0) to (10, 5,
    // 0) as well.
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(10, 5, 0)));
    EXPECT_TRUE(reference->scaleFactors().isEqualTo(KoGeScale3d(1, 1, 1)));
    // This position is in the reference's own coordinate system. The normal is still the Z axis,
    // so it equals the world position and can be compared directly.
    EXPECT_TRUE(reference->referenceImp()->defaultPlacement().positionInEcs.isEqualTo(KoGePoint3d(10, 5, 0)));
    // A turn reaches each scale's placement with the same normal.
    ASSERT_EQ(reference->transformBy(KoGeMatrix3d::rotation(std::numbers::pi / 2, KoGeVector3d::kXAxis)), Tarn::eOk);
    const KoGeVector3d normal = reference->normal();
    // A quarter turn about X takes (x, y, z) to (x, -z, y), so the normal (0, 0, 1) becomes (0,
    // -1, 0) and the position (10, 5, 0) becomes (10, 0, 5).
    EXPECT_TRUE(normal.isEqualTo(KoGeVector3d(0, -1, 0)));
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(10, 0, 5)));
    makeCurrent(*half);
    // The position is given in world coordinates but stored relative to the normal, so a placement
    // that had missed the new normal, or been turned twice, would come out elsewhere.
    EXPECT_TRUE(reference->position().isEqualTo(KoGePoint3d(10, 0, 5)));
    EXPECT_TRUE(reference->scaleFactors().isEqualTo(KoGeScale3d(2, 2, 2)));
    ASSERT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

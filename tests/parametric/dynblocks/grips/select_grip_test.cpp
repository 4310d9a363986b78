/*
 * Checks whether a grip may be chosen in a given draw, for annotative and plain entities, in model
 * space and on a layout. Each test puts entities into a database, gets the KoDbSelectGrip of an
 * annotative one through queryX, and asks it again and again while changing the tilemode, the
 * scales, the viewport drawn or the grip's record. DrawnViewport stands for the draw, and
 * layoutViewport supplies paper space viewports of a chosen scale. Both tests make their database
 * the host's working one and take it back at the end.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/text/entities/mtext.h>

#include "objects/scales/note.h"
#include "parametric/dynblocks/grips/grip_display.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

namespace {

// A draw of the viewport entity given.
struct DrawnViewport : kodb::test::ViewportSink
{
    // Null until a test assigns it, which stands for a draw of no viewport. Assigning another id
    // turns the same object into a draw of that viewport.
    KoDbObjectId drawn;
    KoDbObjectId viewportObjectId() const override { return drawn; }
};

// Appends a new entity to paper or model space and closes it, so that callers can open it again by
// the id returned, for read or write.
KoDbObjectId append(KoDbDatabase& database, bool paper, KoDbEntity* entity)
{
    // The inner scope closes the block table once the space's id is read, before the space itself
    // is opened for write.
    KoDbObjectId spaceId;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        spaceId = paper ? table->paperSpaceId() : table->modelSpaceId();
    }
    KoDbObjectPointer<KoDbBlockTableRecord> space(spaceId, KoDb::kForWrite);
    KoDbObjectId id;
    EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    return id;
}

KoDbObjectId layoutViewport(KoDbDatabase& database, KoDbObjectId scale)
{
    auto* viewport = new KoDbViewport;
    EXPECT_EQ(viewport->setAnnotationScale(scale), Tarn::eOk);
    return append(database, true, viewport);
}

// In a layout viewport a grip of an annotative entity may be chosen only where its representation's scale is the
// viewport's; plain entities, model space and a draw of no viewport leave every grip free.
TEST(EntSelectGrip, AnAnnotativeEntitysGripIsChosenOnlyInAViewportOfItsScale)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    // The host keeps this pointer, so it is set back to null at the end of the test, before the
    // database is destroyed.
    host.setWorkingDatabase(&database);
    const KoDbObjectId hundred = kodb::test::scaleNamed(database, u"1:100");
    const KoDbObjectId twenty = kodb::test::scaleNamed(database, u"1:20");
    ASSERT_FALSE(hundred.isNull() || twenty.isNull());
    const KoDbObjectId plainId = append(database, false, new KoDbMText);
    const KoDbObjectId labelId = append(database, false, new KoDbMText);
    {
        KoDbObjectPointer<KoDbMText> label(labelId, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(label.object())->setAnnotative(label.object(), true), Tarn::eOk);
    }
    // The record names 1:100 as the scale of its representation, while unscaled names none. The
    // calls below differ mainly in which of the two they pass.
    AnnotationGripAppData record;
    record.scale = kodb::test::boundScale(hundred);
    AnnotationGripAppData unscaled;

    KoDbObjectPointer<KoDbMText> label(labelId, KoDb::kForRead);
    KoDbObjectPointer<KoDbMText> plain(plainId, KoDb::kForRead);
    const auto* select = KoDbSelectGrip::cast(label->queryX(KoDbSelectGrip::desc()));
    // Makes sure that the answers below come from the general entity rule and not from another
    // KoDbSelectGrip.
    ASSERT_NE(dynamic_cast<const KoDbEntSelectGrip*>(select), nullptr);
    DrawnViewport draw;
    EXPECT_TRUE(select->SelectGrip(label.object(), &draw, &unscaled));

    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    // Leaving model space changes nothing yet, as the draw still names no viewport.
    EXPECT_TRUE(select->SelectGrip(label.object(), &draw, &unscaled));
    draw.drawn = layoutViewport(database, hundred);
    // In the 1:100 viewport the record of 1:100 matches. A record without a scale, or no record at
    // all, is refused for the annotative label but does not matter for the plain text.
    EXPECT_TRUE(select->SelectGrip(label.object(), &draw, &record));
    EXPECT_FALSE(select->SelectGrip(label.object(), &draw, &unscaled));
    EXPECT_FALSE(select->SelectGrip(label.object(), &draw, nullptr));
    EXPECT_TRUE(select->SelectGrip(plain.object(), &draw, nullptr));
    EXPECT_TRUE(select->SelectGrip(label.object(), nullptr, &record));
    draw.drawn = layoutViewport(database, twenty);
    // The record that was free in the 1:100 viewport is refused in one of 1:20.
    EXPECT_FALSE(select->SelectGrip(label.object(), &draw, &record));
    host.setWorkingDatabase(nullptr);
}

} // namespace

#include <kodb/blocks/references/block_reference.h>
#include <kodb/objects/scales/object_context_pe.h>

#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "support/drawing_helpers.h"

#include <memory>

namespace {

// A grip of an annotative reference is free where the representation it stands for is shown: at the current scale
// in model space, at the viewport's in a layout. Every grip of a reference that is not annotative stays free.
TEST(BlockRefSelectGrip, AReferencesGripsAreChosenWhereTheirRepresentationIsShown)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    host.setWorkingDatabase(&database);
    const KoDbObjectId hundred = kodb::test::scaleNamed(database, u"1:100");
    const KoDbObjectId twenty = kodb::test::scaleNamed(database, u"1:20");
    const KoDbObjectId fifty = kodb::test::scaleNamed(database, u"1:50");
    // The reference is given 1:100 now and 1:20 later, but never 1:50, which serves as the scale
    // that it has no representation for.
    ASSERT_FALSE(hundred.isNull() || twenty.isNull() || fifty.isNull());
    const KoDbObjectId block = kodb::test::addBlock(database, u"Mark");
    {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(record.object())->setAnnotative(record.object(), true), Tarn::eOk);
    }
    const KoDbObjectId plainBlock = kodb::test::addBlock(database, u"Plain");
    const KoDbObjectId plainId = append(database, false, new KoDbBlockReference(KoGePoint3d(), plainBlock));
    const KoDbObjectId markId = append(database, false, new KoDbBlockReference(KoGePoint3d(), block));
    {
        // Both the block and the reference are made annotative, and the 1:100 representation is
        // then added to the reference. The write scope ends before the reference is opened for
        // read.
        KoDbObjectPointer<KoDbBlockReference> mark(markId, KoDb::kForWrite);
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(mark.object())->setAnnotative(mark.object(), true), Tarn::eOk);
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(mark.object());
        ASSERT_NE(pe, nullptr);
        ASSERT_EQ(pe->addContext(mark.object(), *kodb::test::boundScale(hundred)), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbBlockReference> mark(markId, KoDb::kForRead);
    KoDbObjectPointer<KoDbBlockReference> plain(plainId, KoDb::kForRead);
    // This one object answers for the plain reference too, and is still used after mark is closed.
    const auto* select = KoDbSelectGrip::cast(mark->queryX(KoDbSelectGrip::desc()));
    ASSERT_NE(dynamic_cast<const KoDbBlockRefSelectGrip*>(select), nullptr);
    KoDbSBAppData unscaled;
    KoDbSBAppData ofTwenty;
    ofTwenty.hasScale = true;
    ofTwenty.annotationScaleId = twenty;
    // The viewport stays null through the model space cases, so the database's current scale
    // decides there.
    DrawnViewport draw;

    struct Case
    {
        KoDbObjectId current;
        bool allVisible;
        bool plainFree, unscaledFree, twentyFree;
    };
    // At 1:100 the record without a scale is free and that of 1:20 is not; at 1:20 it is the other
    // way round; at 1:50 neither is. Showing all scales at 1:50 frees the record without a scale
    // but not that of 1:20, which the reference does not have yet. The plain reference is free in
    // all four.
    for (const Case& c : {Case{hundred, false, true, true, false}, Case{twenty, false, true, false, true},
                          Case{fifty, false, true, false, false}, Case{fifty, true, true, true, false}}) {
        ASSERT_EQ(database.setCannoscaleId(c.current), Tarn::eOk);
        ASSERT_EQ(database.setAnnoAllVisible(c.allVisible), Tarn::eOk);
        EXPECT_EQ(select->SelectGrip(plain.object(), &draw, &unscaled), c.plainFree);
        EXPECT_EQ(select->SelectGrip(mark.object(), &draw, &unscaled), c.unscaledFree);
        EXPECT_EQ(select->SelectGrip(mark.object(), &draw, &ofTwenty), c.twentyFree);
    }
    ASSERT_EQ(database.setAnnoAllVisible(false), Tarn::eOk);
    // The current scale is still 1:50, where this record was refused a moment ago; without a draw
    // it is free.
    EXPECT_TRUE(select->SelectGrip(mark.object(), nullptr, &unscaled));

    // On a layout the reference hands out an insertion grip per scale, each free only in a viewport of its scale.
    ASSERT_EQ(mark.close(), Tarn::eOk);
    {
        // mark was closed just above so that the reference can be opened for write here. With 1:20
        // added it has two representations, and so two insertion grips on the layout.
        KoDbObjectPointer<KoDbBlockReference> writable(markId, KoDb::kForWrite);
        ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(writable.object())
                      ->addContext(writable.object(), *kodb::test::boundScale(twenty)),
                  Tarn::eOk);
    }
    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    KoDbObjectPointer<KoDbBlockReference> laidOut(markId, KoDb::kForRead);
    // The grips handed out belong to the caller, hence the deletes at the end.
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(laidOut->getGripPoints(grips, 1.0, 4, KoGeVector3d::kZAxis, 0), Tarn::eOk);
    ASSERT_GE(grips.length(), 2);
    draw.drawn = layoutViewport(database, hundred);
    // Counting the free ones leaves open which scale's grip comes first: in the 1:100 viewport one
    // of the two must be free and the other refused.
    const int free = static_cast<int>(select->SelectGrip(laidOut.object(), &draw, grips[0]->appData())) +
                     static_cast<int>(select->SelectGrip(laidOut.object(), &draw, grips[1]->appData()));
    EXPECT_EQ(free, 1);
    draw.drawn = layoutViewport(database, fifty);
    EXPECT_FALSE(select->SelectGrip(laidOut.object(), &draw, grips[0]->appData()));
    EXPECT_FALSE(select->SelectGrip(laidOut.object(), &draw, &unscaled));
    for (int i = 0; i < grips.length(); ++i)
        delete grips[i];
    host.setWorkingDatabase(nullptr);
}

} // namespace

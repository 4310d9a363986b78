/*
 * Checks when a grip of an annotative entity may be chosen in a given viewport. The test puts two
 * texts in model space, makes one of them annotative, and asks the select-grip protocol about
 * both. Between the questions it varies the viewport being drawn, the scale in the grip's data and
 * the drawing's tile mode.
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
    KoDbObjectId drawn;
    KoDbObjectId viewportObjectId() const override { return drawn; }
};

// Answers the id with the entity closed, so that the test can open it again by that id. The checks
// are EXPECT because ASSERT needs a function that returns void.
KoDbObjectId append(KoDbDatabase& database, bool paper, KoDbEntity* entity)
{
    KoDbObjectId spaceId;
    {
        // The table is needed for one id only and closes with this block, before the space is
        // opened for write.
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
    AnnotationGripAppData record;
    record.scale = kodb::test::boundScale(hundred);
    AnnotationGripAppData unscaled;

    KoDbObjectPointer<KoDbMText> label(labelId, KoDb::kForRead);
    KoDbObjectPointer<KoDbMText> plain(plainId, KoDb::kForRead);
    const auto* select = KoDbSelectGrip::cast(label->queryX(KoDbSelectGrip::desc()));
    // A null query result fails here too, since a dynamic_cast of null gives null, so select can
    // be used below.
    ASSERT_NE(dynamic_cast<const KoDbEntSelectGrip*>(select), nullptr);
    DrawnViewport draw;
    EXPECT_TRUE(select->SelectGrip(label.object(), &draw, &unscaled));

    ASSERT_EQ(database.setTilemode(false), Tarn::eOk);
    EXPECT_TRUE(select->SelectGrip(label.object(), &draw, &unscaled));
    draw.drawn = layoutViewport(database, hundred);
    // Data of 1:100 matches the 1:100 viewport. Data without a scale, or no data, is refused for
    // the label, while the plain text passes even without data.
    EXPECT_TRUE(select->SelectGrip(label.object(), &draw, &record));
    EXPECT_FALSE(select->SelectGrip(label.object(), &draw, &unscaled));
    EXPECT_FALSE(select->SelectGrip(label.object(), &draw, nullptr));
    EXPECT_TRUE(select->SelectGrip(plain.object(), &draw, nullptr));
    EXPECT_TRUE(select->SelectGrip(label.object(), nullptr, &record));
    // The same 1:100 data now meets a 1:20 viewport.
    draw.drawn = layoutViewport(database, twenty);
    EXPECT_FALSE(select->SelectGrip(label.object(), &draw, &record));
    // The host was declared first and outlives the database, so it must not keep the pointer.
    host.setWorkingDatabase(nullptr);
}

} // namespace

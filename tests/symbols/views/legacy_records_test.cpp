// Views, viewports, UCS and VX records through the old procedural table interface.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/views/legacy_view_records.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Sends views, viewports and viewport entity records through putsm and getsm, which address a
// table by kind and index, and compares the results with the objects opened by id. Names in the
// old records are malloc strings: the test allocates and frees those it passes in, and also frees
// those getsm returns. The copy made here includes the terminator, so North takes (5 + 1) * 2 = 12
// bytes. Opened objects are closed by leaving a block before the same record is read or written
// again.
char16_t* mallocName(const char16_t* name)
{
    const std::size_t bytes = (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(std::malloc(bytes));
    std::memcpy(copy, name, bytes);
    return copy;
}

} // namespace

TEST(LegacyViewRecords, ViewsAndViewportsTravelThroughTheOldRecords)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);

    KoDbLegacyViewRecord view;
    view.name = mallocName(u"North");
    view.flags = KoDbLegacyViewRecord::kPaperSpace;
    view.height = 12;
    view.width = 30;
    // The second flag is a negative one: setting it must read back as a front clip that is not at
    // the eye.
    view.viewMode = kLegacyBackClip | kLegacyFrontClipNotAtEye;
    // The axes are the usual ones turned by 90 degrees about Z, so an association that fell back
    // on the world axes would show.
    ASSERT_EQ(view.ucs.setUcs(KoGePoint3d(0, 0, 1), KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0)), Tarn::eOk);
    view.ucsAssociated = true;
    KoDbObjectId viewId;
    ASSERT_EQ(putsm(&database, kSmioView, 0, &view, viewId), Tarn::eOk);
    std::free(view.name);
    {
        KoDbObjectPointer<KoDbViewTableRecord> record(viewId, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        EXPECT_TRUE(record->isPaperspaceView());
        EXPECT_DOUBLE_EQ(record->width(), 30);
        EXPECT_TRUE(record->backClipEnabled());
        EXPECT_FALSE(record->frontClipAtEye());
        EXPECT_TRUE(record->isUcsAssociatedToView());
    }
    KoDbLegacyViewRecord back;
    ASSERT_EQ(getsm(&database, kSmioView, 0, &back), Tarn::eOk);
    EXPECT_EQ(std::u16string(back.name), u"North");
    EXPECT_EQ(back.flags & KoDbLegacyViewRecord::kPaperSpace, KoDbLegacyViewRecord::kPaperSpace);
    EXPECT_EQ(back.ucs.xAxis(), KoGeVector3d(0, 1, 0));
    std::free(back.name);

    // A viewport's width travels as its aspect ratio; corners beyond the screen are limited.
    KoDbLegacyViewportRecord viewport;
    viewport.name = mallocName(u"*Active");
    viewport.height = 10;
    // The width is the height times the ratio, 10 * 1.5 = 15.
    viewport.aspectRatio = 1.5;
    // The x value 1.25 lies beyond the right edge of the screen and is cut to 1, while 0.5 stays
    // as it is.
    viewport.upperRight.set(1.25, 0.5);
    viewport.brightness = 20;
    KoDbObjectId viewportId;
    ASSERT_EQ(putsm(&database, kSmioViewport, 1, &viewport, viewportId), Tarn::eOk);
    std::free(viewport.name);
    KoDbObjectPointer<KoDbViewportTableRecord> record(viewportId, KoDb::kForRead);
    EXPECT_DOUBLE_EQ(record->width(), 15);
    EXPECT_EQ(record->upperRightCorner(), KoGePoint2d(1, 0.5));
    EXPECT_DOUBLE_EQ(record->brightness(), 0);
    // The new database already has one viewport at index 0, so writing at index 1 makes two.
    EXPECT_EQ(smct(&database, kSmioViewport), 2);
}

TEST(LegacyViewRecords, AnUnresolvedPreviousRecordIsRefused)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbLegacyVXRecord first;
    first.flags = KoDbLegacyVXRecord::kIsOn;
    KoDbObjectId firstId;
    ASSERT_EQ(putsm(&database, kSmioViewportEntity, 0, &first, firstId), Tarn::eOk);

    KoDbLegacyVXRecord second;
    // Links between old records are indexes, not ids. No record stands at index 9, so the put
    // fails; with 0, the first record, the same put succeeds.
    second.previousIndex = 9;
    KoDbObjectId secondId;
    EXPECT_EQ(putsm(&database, kSmioViewportEntity, 1, &second, secondId), Tarn::eInvalidIndex);
    second.previousIndex = 0;
    ASSERT_EQ(putsm(&database, kSmioViewportEntity, 1, &second, secondId), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbVXTableRecord> record(firstId, KoDb::kForWrite);
        // The two records now refer to each other, which could not be written in one go, because
        // the first was stored before the second had an id.
        record->setPrevVXId(secondId);
    }
    KoDbLegacyVXRecord back;
    ASSERT_EQ(getsm(&database, kSmioViewportEntity, 0, &back), Tarn::eOk);
    // The id stored in the new record is turned back into the index of its target, 1.
    EXPECT_EQ(back.previousIndex, 1);
    EXPECT_EQ(back.flags & KoDbLegacyVXRecord::kIsOn, KoDbLegacyVXRecord::kIsOn);
    // The opposite direction: index 1 must resolve to the second record's id when the first record
    // is written over.
    first.previousIndex = 1;
    ASSERT_EQ(putsm(&database, kSmioViewportEntity, 0, &first, firstId), Tarn::eOk);
    KoDbObjectPointer<KoDbVXTableRecord> record(firstId, KoDb::kForRead);
    EXPECT_EQ(record->prevVXId(), secondId);
}

/*
 * Exercises text styles through the old table calls, which pass a plain structure, and checks the
 * result through the newer record classes. A style is written with putsm at the index given by
 * smct and read back with getsm. The same route carries out-of-range values into a record so that
 * the audit has something to repair. The last test follows the text size between the drawing
 * header and the current style.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/text_styles/text_style_legacy.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

TEST(TextStyleLegacy, TheOldTableInterfaceReadsAndWritesTextStyles)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    s_tstyle style;
    // The name is a heap string owned by the caller, who frees it after putsm. NOTES needs six
    // units, five letters and the terminator, which is why the copy takes 6.
    style.name = static_cast<char16_t*>(std::malloc(sizeof(u"NOTES")));
    std::char_traits<char16_t>::copy(style.name, u"NOTES", 6);
    style.flags = s_tstyle::kVertical;
    style.textSize = 2.5;
    style.xScale = 0.8;
    style.flagBits = 2;
    std::char_traits<char16_t>::copy(style.fontFile, u"simplex.shx", 12);
    KoDbObjectId id;
    // The count is one past the last index, so writing there appends a record, and getsm finds it
    // at the same index.
    const std::int32_t index = smct(&database, kSmioTextStyle);
    ASSERT_EQ(putsm(&database, kSmioTextStyle, index, &style, id), Tarn::eOk);
    std::free(style.name);

    s_tstyle back;
    ASSERT_EQ(getsm(&database, kSmioTextStyle, index, &back), Tarn::eOk);
    EXPECT_EQ(std::u16string(back.name), u"NOTES");
    EXPECT_EQ(back.flags & (s_tstyle::kVertical | s_tstyle::kShapeFile), s_tstyle::kVertical);
    EXPECT_EQ(back.textSize, 2.5);
    EXPECT_EQ(back.xScale, 0.8);
    EXPECT_EQ(back.flagBits, 2);
    EXPECT_EQ(std::u16string(back.fontFile), u"simplex.shx");
    EXPECT_EQ(back.typeface[0], u'\0');
    // The name that getsm hands back is the caller's to free as well.
    std::free(back.name);

    // A record flagged unusable resets the style's values.
    s_tstyle unusable;
    unusable.flags = 128;
    unusable.textSize = 9.0;
    unusable.name = static_cast<char16_t*>(std::malloc(sizeof(u"NOTES")));
    std::char_traits<char16_t>::copy(unusable.name, u"NOTES", 6);
    ASSERT_EQ(putsm(&database, kSmioTextStyle, index, &unusable, id), Tarn::eOk);
    std::free(unusable.name);
    KoDbObject* object = nullptr;
    // The last argument lets the open succeed even if the record counts as erased. The size of 9.0
    // passed in is dropped: the record holds 0.0 and a width factor of 1.0.
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_EQ(KoDbTextStyleTableRecord::cast(object)->textSize(), 0.0);
    EXPECT_EQ(KoDbTextStyleTableRecord::cast(object)->xScale(), 1.0);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST(TextStyleLegacy, AuditResetsValuesOutOfRange)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    // Values that the setters refuse reach a record through the old interface.
    s_tstyle style;
    style.name = static_cast<char16_t*>(std::malloc(sizeof(u"ODD")));
    std::char_traits<char16_t>::copy(style.name, u"ODD", 4);
    // Three values are out of range: a size too close to zero, a width factor too small and an
    // angle of half a turn. They account for the three errors counted below.
    style.textSize = 1e-60;
    style.xScale = 0.0005;
    style.obliquingAngle = M_PI;
    KoDbObjectId id;
    ASSERT_EQ(putsm(&database, kSmioTextStyle, smct(&database, kSmioTextStyle), &style, id), Tarn::eOk);
    std::free(style.name);
    // The reporting run comes first and changes nothing, so the repairing run meets the same three
    // errors. In the other order the second run would find none. Repairing needs the record open
    // for write.
    for (const bool fix : {false, true}) {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, fix ? KoDb::kForWrite : KoDb::kForRead), Tarn::eOk);
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        info.setAuditPass(KoDbAuditInfo::PASS1);
        EXPECT_EQ(object->audit(&info), fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(info.numErrors(), 3);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const auto* record = KoDbTextStyleTableRecord::cast(object);
    EXPECT_EQ(record->textSize(), 0.0);
    EXPECT_EQ(record->xScale(), 1.0);
    EXPECT_EQ(record->obliquingAngle(), 0.0);
    // A fresh audit record starts its own count, and the repaired values now pass without an
    // error.
    KoDbAuditInfo clean;
    clean.setAuditPass(KoDbAuditInfo::PASS1);
    EXPECT_EQ(object->audit(&clean), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

} // namespace

namespace {

// The working drawing's TEXTSIZE is the prior size of its current text style.
TEST(TextStyleLegacy, TheWorkingDrawingKeepsItsTextSizeWithTheCurrentStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    kodbHostApplicationServices()->setWorkingDatabase(&database);
    ASSERT_EQ(database.setTextsize(3.5), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.textstyle(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbTextStyleTableRecord::cast(object)->priorSize(), 3.5);
    ASSERT_EQ(object->close(), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(object, database.textStyleTableId(), KoDb::kForWrite), Tarn::eOk);
    auto* other = new KoDbTextStyleTableRecord;
    ASSERT_EQ(other->setName(u"Other"), Tarn::eOk);
    // The size is stored with the style before it becomes current, so that switching to it changes
    // the drawing's text size from 3.5 to 1.25.
    ASSERT_EQ(other->setPriorSize(1.25), Tarn::eOk);
    KoDbObjectId otherId;
    ASSERT_EQ(KoDbTextStyleTable::cast(object)->add(otherId, other), Tarn::eOk);
    ASSERT_EQ(other->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(database.setTextstyle(otherId), Tarn::eOk);
    EXPECT_EQ(database.textsize(), 1.25);
    // The host is told to let go of the drawing before the local database is destroyed. This also
    // shows that switching styles left the 3.5 in the header untouched.
    kodbHostApplicationServices()->setWorkingDatabase(nullptr);
    // Outside the working drawing the header's own value answers.
    EXPECT_EQ(database.textsize(), 3.5);
}

} // namespace

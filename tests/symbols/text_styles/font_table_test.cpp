// The font table: records of loaded fonts, kept in memory only.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/text_styles/font_table.h>

#include "database/filers/binary/memory_filer.h"
#include "support/test_host.h"
#include "symbols/text_styles/font_table_entry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The limit is inclusive: 248 characters pass and 249 are refused. The refused name does not
// replace the stored one, which still reads as 248 times the letter a.
TEST(FontTable, NamesUpTo248Characters)
{
    kodb::test::TestHost host;
    KoDbFontTableRecord record;
    EXPECT_EQ(record.setName(std::u16string(248, u'a').c_str()), Tarn::eOk);
    EXPECT_EQ(record.setName(std::u16string(249, u'b').c_str()), Tarn::eStringTooLong);
    const char16_t* name = nullptr;
    ASSERT_EQ(record.getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), std::u16string(248, u'a'));
}

TEST(FontTable, RecordsKeepTheLoadedFontAndItsRequestedName)
{
    kodb::test::TestHost host;
    auto database = std::make_unique<KoDbDatabase>(true, true);
    auto* table = new KoDbFontTable;
    ASSERT_EQ(database->addKoDbObject(table), Tarn::eOk);

    kodb::fs_ent entry;
    entry.fileName = u"txt.shx";
    entry.above = 8;
    entry.belowRatio = 0.25;
    entry.first = 32;
    entry.last = 126;
    // The extra bits 0x300 are put in on purpose. The entry read back below has just the vertical
    // and big flags, so a record does not carry other bits along.
    entry.typeFlags = kodb::kFontVertical | kodb::kFontBig | 0x300;
    KoDbObjectId ids[2];
    for (KoDbObjectId& id : ids) {
        auto* record = new KoDbFontTableRecord;
        ASSERT_EQ(kodb::setFontRecordFromEntry(*record, entry), Tarn::eOk);
        // Names repeat: the table does not ask for unique ones.
        ASSERT_EQ(table->add(id, record), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    // Both records share the file name txt.shx, so the requested name is set by id, on the second
    // one alone.
    setFontOriginalFilename(ids[1], u"TXT");
    ASSERT_EQ(table->close(), Tarn::eOk);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, ids[1], KoDb::kForRead), Tarn::eOk);
    auto* record = KoDbFontTableRecord::cast(object);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::u16string(record->requestedName()), u"TXT");
    kodb::fs_ent back;
    kodb::fontEntryFromRecord(*record, back);
    EXPECT_EQ(back.fileName, u"txt.shx");
    EXPECT_EQ(back.typeFlags, kodb::kFontVertical | kodb::kFontBig);
    EXPECT_EQ(back.kindFlags, kodb::kFontVertical | kodb::kFontBig);
    EXPECT_EQ(back.last, 126);

    // A drawing file gets nothing of it.
    KoDbMemoryZsfFiler filer(database.get());
    // The empty result depends on the kind of filer, so that is confirmed first. A position of 0
    // after writing means that not even a header was put out, although the record holds a name and
    // font values.
    ASSERT_EQ(filer.filerType(), KoDb::kFileFiler);
    ASSERT_EQ(record->zsfOutFields(&filer), Tarn::eOk);
    EXPECT_EQ(filer.tell(), 0);
    EXPECT_EQ(record->close(), Tarn::eOk);
}

} // namespace

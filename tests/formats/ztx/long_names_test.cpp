// Names and keys as long as an exchange file's reader keeps them, counted in the form the writer gives them.

#include <kodb/database/core/database.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layers/layer_table.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The reader keeps 2049 bytes of a binary text, and of a text line 2051 bytes, decoded into at most 2049 units. A
// name whose written form passes that is refused by the save, as the cut name could meet another; one within it
// saves and comes back whole. The names differ only in their last character.
TEST(ZtxLongNames, ANameOrKeyIsRefusedExactlyWhereTheReaderWouldCutItsWrittenForm)
{
    struct Case
    {
        KoDb::KoDbZsfVersion version;
        bool binary;
        char16_t character;
        std::size_t count;
        bool saves;
    };
    // In version 27 a CJK character takes three bytes of UTF-8; before it, outside the code page, a seven-byte
    // escape.
    const Case cases[] = {
        {KoDb::kZsf2010, false, u'\u4e00', 682, true},   // 2047 bytes
        {KoDb::kZsf2010, false, u'\u4e00', 683, true},   // 2050 bytes in a line, 684 units
        {KoDb::kZsf2010, true, u'\u4e00', 682, true},    // 2047 bytes
        {KoDb::kZsf2010, true, u'\u4e00', 683, false},   // 2050 bytes of a binary text
        {KoDb::kZsf2010, false, u'\u4e00', 1000, false}, // 3001 bytes, 1001 units
        {KoDb::kZsf2004, false, u'\u4e00', 292, true},   // 2045 bytes of escapes
        {KoDb::kZsf2004, false, u'\u4e00', 293, false},  // 2052 bytes, 301 units
        {KoDb::kZsf2004, true, u'\u4e00', 293, false},   {KoDb::kZsf2010, false, u'a', 2048, true}, // 2049 units
        {KoDb::kZsf2010, false, u'a', 2049, false},
    };
    const kodb::test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << (c.binary ? " binary " : " text ") << c.count
                                        << " of U+" << std::hex << static_cast<int>(c.character));
        const std::u16string stem(c.count, c.character);
        const std::u16string first = stem + u"1";
        const std::u16string second = stem + u"2";
        KoDbDatabase drawing;
        {
            KoDbLayerTable* layers = nullptr;
            ASSERT_EQ(drawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
            kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, first.c_str());
            kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, second.c_str());
            ASSERT_EQ(layers->close(), Tarn::eOk);
            KoDbDictionary* named = nullptr;
            ASSERT_EQ(drawing.getNamedObjectsDictionary(named, KoDb::kForWrite), Tarn::eOk);
            for (const std::u16string* key : {&first, &second}) {
                auto* xrecord = new KoDbXrecord;
                KoDbObjectId id;
                ASSERT_EQ(named->setAt(key->c_str(), xrecord, id), Tarn::eOk);
                ASSERT_EQ(xrecord->close(), Tarn::eOk);
            }
            ASSERT_EQ(named->close(), Tarn::eOk);
        }
        const std::u16string path = folder.file("long.ztx");
        const KoDb::MaintenanceReleaseVersion maintenance =
            c.version == KoDb::kZsfCurrent ? KoDb::kMReleaseCurrent : static_cast<KoDb::MaintenanceReleaseVersion>(0);
        const Tarn::ErrorStatus saved =
            kodbZtxOutAsVersion(&drawing, path.c_str(), c.binary ? -1 : 16, c.version, maintenance);
        if (!c.saves) {
            EXPECT_EQ(saved, Tarn::eStringTooLong);
            continue;
        }
        ASSERT_EQ(saved, Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
        KoDbLayerTable* layers = nullptr;
        ASSERT_EQ(back.getSymbolTable(layers, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(layers->has(first.c_str()));
        EXPECT_TRUE(layers->has(second.c_str()));
        ASSERT_EQ(layers->close(), Tarn::eOk);
        KoDbDictionary* named = nullptr;
        ASSERT_EQ(back.getNamedObjectsDictionary(named, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(named->has(first.c_str()));
        EXPECT_TRUE(named->has(second.c_str()));
        ASSERT_EQ(named->close(), Tarn::eOk);
    }
}

} // namespace

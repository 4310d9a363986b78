#include "drawing_fixture.h"

#include <algorithm>

using namespace zsftest;

// A drawing file before the 2000 format holds short keys: a long one goes out shortened and comes back whole.
TEST(ZsfLongNames, DictionaryKeysComeBackFromAnOlderFormat)
{
    const std::u16string longKey = u"A KEY FAR LONGER THAN THE THIRTY ONE OF OLD";
    for (const int number : {21, 23}) {
        SCOPED_TRACE(number);
        Folder folder;
        Drawing drawing;
        KoDbObject* inner = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(inner, drawing.innerId, KoDb::kForWrite), Tarn::eOk);
        auto* xrecord = new KoDbXrecord;
        KoDbObjectId id;
        ASSERT_EQ(KoDbDictionary::cast(inner)->setAt(longKey.c_str(), xrecord, id), Tarn::eOk);
        ASSERT_EQ(xrecord->close(), Tarn::eOk);
        ASSERT_EQ(inner->close(), Tarn::eOk);
        const std::u16string name = folder.file("keys.zsf");
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(number)), Tarn::eOk);
        if (number == 21) {
            const std::vector<std::uint8_t> bytes = bytesOf(folder.path("keys.zsf"));
            const std::string key = "THIRTY ONE OF OLD";
            // Only the round-trip data hold the whole key, in pieces of their own.
            std::size_t keys = 0;
            for (auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end()); at != bytes.end();
                 at = std::search(at + 1, bytes.end(), key.begin(), key.end()))
                ++keys;
            EXPECT_LE(keys, 1u);
        }
        // The drawing in memory keeps its key.
        ASSERT_EQ(kodbOpenKoDbObject(inner, drawing.innerId, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(KoDbDictionary::cast(inner)->has(longKey.c_str()));
        EXPECT_EQ(inner->close(), Tarn::eOk);

        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
        KoDbObjectId back;
        ASSERT_EQ(read.getKoDbObjectId(back, false, drawing.innerId.handle()), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(inner, back, KoDb::kForRead), Tarn::eOk);
        KoDbObjectId found;
        EXPECT_EQ(KoDbDictionary::cast(inner)->getAt(longKey.c_str(), found), Tarn::eOk);
        EXPECT_EQ(found.handle(), id.handle());
        EXPECT_EQ(inner->close(), Tarn::eOk);
    }
}

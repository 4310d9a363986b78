/*
 * Saves drawings whose dictionary keys or layer names are too long for older formats, then reads
 * the files into fresh databases and checks which form comes back. Objects are matched between
 * databases by handle, because an object id belongs to one database. After a save, the source
 * drawing is checked too, since writing a shortened name must not change the one in memory.
 */
#include "drawing_fixture.h"

#include <kodb/database/objects/object_pointer.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/symbols/layers/layer_table.h>

#include <algorithm>

using namespace zsftest;

// A drawing file before the 2000 format holds short keys: a long one goes out shortened and comes back whole.
TEST(ZsfLongNames, DictionaryKeysComeBackFromAnOlderFormat)
{
    // The key has 43 characters. Cut to 31 it would end in "THIRT", so the fragment searched for
    // below can't come from a key cut that way.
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
            // Each search restarts one byte after the last match, so no later occurrence is
            // skipped. `at + 1` is valid because the loop stops at the end.
            for (auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end()); at != bytes.end();
                 at = std::search(at + 1, bytes.end(), key.begin(), key.end()))
                ++keys;
            // Zero is allowed as well as one: the pieces may split the key inside the fragment,
            // and then the search finds nothing.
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
        // `found` belongs to the database read back and `id` to the source drawing, so only their
        // handles can be compared.
        EXPECT_EQ(found.handle(), id.handle());
        EXPECT_EQ(inner->close(), Tarn::eOk);
    }
}

namespace {

// The checks are EXPECT, not ASSERT, because GoogleTest's ASSERT macros return without a value and
// can't be used in a function that returns one.
KoDbObjectId addLayer(KoDbDatabase& database, const std::u16string& name)
{
    KoDbLayerTable* table = nullptr;
    EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    auto* layer = new KoDbLayerTableRecord;
    EXPECT_EQ(layer->setName(name.c_str()), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(table->add(id, layer), Tarn::eOk);
    EXPECT_EQ(layer->close(), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    return id;
}

// Finds the layer by handle, so it works whichever form of the name the database holds. A record
// that can't be opened gives an empty string, which fails the caller's comparison. The returned
// string is built before `record` goes out of scope, so the characters are copied while the layer
// is still open.
std::u16string layerName(KoDbDatabase& database, KoDbHandle handle)
{
    KoDbObjectId id;
    EXPECT_EQ(database.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbObjectPointer<KoDbLayerTableRecord> record(id, KoDb::kForRead);
    const char16_t* name = nullptr;
    if (record.status() == Tarn::eOk)
        (void)record->getName(name);
    return name ? name : u"";
}

} // namespace

// Releases up to 14 hold record names of 31 characters of the older set: a drawing file gets the short legal form
// and the whole name in round-trip data, an exchange file the short form alone; the drawing keeps its name.
TEST(ZsfLongNames, RecordNamesAreShortInAFileOfRelease14)
{
    const std::u16string longName = u"Ground floor walls and the doors of the west wing";
    // This is the first 31 characters of the long name with each space turned into an underscore;
    // the cut falls inside "doors" and drops its "s".
    const std::u16string shortName = u"Ground_floor_walls_and_the_door";
    // Narrowing character by character is lossless here because the short name is plain ASCII. It
    // gives the byte sequence to look for in the file.
    const std::string shortBytes(shortName.begin(), shortName.end());
    Folder folder;
    {
        // This block destroys the first drawing and its copy before the host and second drawing
        // are made, while the folder outlives both halves.
        Drawing drawing;
        const KoDbHandle layer = addLayer(drawing.database, longName).handle();
        const std::u16string binary = folder.file("names.zsf");
        ASSERT_EQ(drawing.database.saveAs(binary.c_str(), true, version(21)), Tarn::eOk);
        const std::vector<std::uint8_t> bytes = bytesOf(folder.path("names.zsf"));
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), shortBytes.begin(), shortBytes.end()), bytes.end());
        EXPECT_EQ(layerName(drawing.database, layer), longName);
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(binary.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
        EXPECT_EQ(layerName(read, layer), longName);
    }
    // Declared before the two databases, so it is destroyed after them.
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    const KoDbHandle layer = addLayer(drawing, longName).handle();
    const std::u16string exchange = folder.file("names.ztx");
    ASSERT_EQ(kodbZtxOutAsVersion(&drawing, exchange.c_str(), 16, KoDb::kZsfR14, KoDb::MaintenanceReleaseVersion(0)),
              Tarn::eOk);
    EXPECT_EQ(layerName(drawing, layer), longName);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(exchange.c_str()), Tarn::eOk);
    EXPECT_EQ(layerName(back, layer), shortName);
}

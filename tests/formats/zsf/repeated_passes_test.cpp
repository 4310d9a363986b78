/*
 * Builds a new drawing, then chains reads and saves through numbered files in one format,
 * comparing the number of unerased handle table entries found after each read. A second test saves
 * one drawing twice by name and watches the version GUID in its header, with the update switched
 * off before the second save.
 */
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/formats/zsf/save.h>

#include "drawing_fixture.h"

using namespace zsftest;

namespace {

// Counts stubs in the handle table without opening their objects.
std::size_t liveObjects(KoDbDatabase& database)
{
    std::size_t count = 0;
    KoDbHandleTableIterator iterator(database.imp()->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        if (!iterator.stub()->isErased())
            ++count;
    return count;
}

} // namespace

// Reading a drawing and saving it again in the same format, over and over, keeps its objects: the round-trip
// records of an older format are taken up by the read and do not pile up.
TEST(ZsfRepeatedPasses, ReadAndSaveAgainKeepsTheObjects)
{
    for (const int number : {21, 23, 25, 27}) {
        SCOPED_TRACE(number);
        Folder folder;
        kodb::test::TestHost host;
        {
            KoDbDatabase database(true, true);
            ASSERT_EQ(database.saveAs(folder.file("pass0.zsf").c_str(), true, version(number)), Tarn::eOk);
        }
        std::vector<std::size_t> counts;
        for (int pass = 1; pass <= 3; ++pass) {
            KoDbDatabase database(false, true);
            ASSERT_EQ(database.readZsfFile(folder.file("pass" + std::to_string(pass - 1) + ".zsf").c_str(),
                                           KoDbDatabase::kOpenReadShareAll),
                      Tarn::eOk);
            // Taken before the save, so counts[0] describes pass0.zsf, counts[1] pass1.zsf and
            // counts[2] pass2.zsf.
            counts.push_back(liveObjects(database));
            ASSERT_EQ(
                database.saveAs(folder.file("pass" + std::to_string(pass) + ".zsf").c_str(), true, version(number)),
                Tarn::eOk);
        }
        // The baseline is the first read, not the drawing built in memory, because a save may add
        // objects of its own to the file.
        EXPECT_EQ(counts[1], counts[0]);
        EXPECT_EQ(counts[2], counts[0]);
    }
}

TEST(ZsfVersionGuid, ASaveByNameGivesANewOneUnlessTold)
{
    Folder folder;
    Drawing drawing;
    // Reads the header anew at each call, so before and first keep the values of their moment.
    const auto guid = [&] { return drawing.database.imp()->header().value(kodb::HeaderKey::kVersionguid).text; };
    const std::u16string before = guid();
    ASSERT_EQ(drawing.database.saveAs(folder.file("a.zsf").c_str()), Tarn::eOk);
    const std::u16string first = guid();
    EXPECT_NE(first, before);
    kodbiSetUpdateVersionGuidInSaveHook(&drawing.database, false);
    ASSERT_EQ(drawing.database.saveAs(folder.file("b.zsf").c_str()), Tarn::eOk);
    EXPECT_EQ(guid(), first);
}

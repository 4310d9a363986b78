#include <gtest/gtest.h>

#include <kodb/database/ids/id_buffer.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/runtime/host/internal_services.h>

#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/free_space.h"

#include <string>
#include <vector>

using namespace zsftest;
using kodb::zsf::KoDbObjFreeSpaceInfo;

TEST(ZsfFreeSpace, SortsTheCacheByUnsignedIdKeepingEqualIdsInOrder)
{
    struct Case
    {
        std::vector<std::uint64_t> keys;
        std::vector<std::uint64_t> sortedKeys;
        std::vector<std::uint32_t> sortedOffsets;
    };
    const std::uint64_t top = 0x8000000000000001ull;
    const Case cases[] = {
        {{3, 1, 2}, {1, 2, 3}, {20, 30, 10}},
        {{5, 2, 5, 2}, {2, 2, 5, 5}, {20, 40, 10, 30}},
        {{top, 0x100, 7, 0x0100000000000000ull}, {7, 0x100, 0x0100000000000000ull, top}, {30, 20, 40, 10}},
        {{9}, {9}, {10}},
        {{}, {}, {}},
    };
    for (const Case& row : cases) {
        KoDbObjFreeSpaceInfo record;
        for (std::size_t i = 0; i < row.keys.size(); ++i)
            record.add(row.keys[i], static_cast<std::uint32_t>(100 + i), static_cast<std::uint32_t>(10 * (i + 1)));
        record.sortEntries();
        EXPECT_EQ(record.keys, row.sortedKeys);
        EXPECT_EQ(record.offsets, row.sortedOffsets);
        EXPECT_EQ(record.sorted, row.keys.size());
        for (std::size_t i = 0; i < row.keys.size(); ++i)
            EXPECT_EQ(record.sizes[i], 100 + (record.offsets[i] / 10 - 1));
    }
}

TEST(ZsfFreeSpace, LooksUpOnlySortedEntriesAndOverwritesAFullCache)
{
    KoDbObjFreeSpaceInfo record;
    record.add(7, 600, 1000);
    record.add(8, 600, 0); // no place, nothing remembered
    std::uint32_t offset = 0;
    EXPECT_EQ(record.lookup(7, 600, offset), Tarn::eKeyNotFound);
    record.sortEntries();
    EXPECT_EQ(record.lookup(7, 600, offset), Tarn::eOk);
    EXPECT_EQ(offset, 1000u);
    EXPECT_EQ(record.lookup(7, 601, offset), Tarn::eBufferTooSmall);
    EXPECT_EQ(record.lookup(8, 1, offset), Tarn::eKeyNotFound);

    // Full and unsorted: slots 255, 254, ... are overwritten, then 255 again.
    record.clearEntries();
    EXPECT_TRUE(record.keys.empty());
    EXPECT_GE(record.keys.capacity(), 100u);
    for (std::uint32_t i = 0; i < KoDbObjFreeSpaceInfo::kMostEntries; ++i)
        record.add(i, 600, 1 + i);
    record.add(1000, 600, 5000);
    record.add(1001, 600, 5001);
    EXPECT_EQ(record.keys[255], 1000u);
    EXPECT_EQ(record.keys[254], 1001u);
    for (std::uint32_t i = 0; i < 254; ++i)
        record.add(2000 + i, 600, 6000 + i);
    EXPECT_EQ(record.keys[0], 2253u);
    record.add(3000, 600, 7000);
    EXPECT_EQ(record.keys[255], 3000u);
    // Full and sorted: the last sorted entry goes first.
    record.sortEntries();
    record.add(4000, 600, 8000);
    EXPECT_EQ(record.keys[255], 4000u);
    EXPECT_EQ(record.sorted, 255u);
}

TEST(ZsfFreeSpace, TracksLargeRecordsAndTheIndexKinds)
{
    KoDbXrecord xrecord;
    EXPECT_FALSE(KoDbObjFreeSpaceInfo::isTracked(xrecord, 511));
    EXPECT_TRUE(KoDbObjFreeSpaceInfo::isTracked(xrecord, 512));
    KoDbIdBuffer buffer;
    EXPECT_TRUE(KoDbObjFreeSpaceInfo::isTracked(buffer, 100));
    EXPECT_EQ(KoDbObjFreeSpaceInfo::recordSizeFor(32767), 32771u);
    EXPECT_EQ(KoDbObjFreeSpaceInfo::recordSizeFor(32768), 32774u);
}

namespace {

void setLongText(KoDbObjectId id, int items, char16_t letter)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    std::vector<std::u16string> texts(static_cast<std::size_t>(items), std::u16string(60, letter));
    std::vector<resbuf> chain(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        chain[i].restype = 1;
        chain[i].resval.rstring = texts[i].data();
        chain[i].rbnext = i + 1 < texts.size() ? &chain[i + 1] : nullptr;
    }
    EXPECT_EQ(KoDbXrecord::cast(object)->setFromRbChain(chain[0]), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

KoDbObjectId addNote(KoDbDatabase& database, const char16_t* key)
{
    KoDbObject* object = nullptr;
    KoDbObjectId id;
    EXPECT_EQ(kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* xrecord = new KoDbXrecord;
    EXPECT_EQ(KoDbDictionary::cast(object)->setAt(key, xrecord, id), Tarn::eOk);
    EXPECT_EQ(xrecord->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

std::vector<std::pair<int, std::u16string>> longChain(int items, char16_t letter)
{
    return std::vector<std::pair<int, std::u16string>>(static_cast<std::size_t>(items),
                                                       {1, std::u16string(60, letter)});
}

} // namespace

// A large record that changes goes over its old copy; one that grows moves behind the objects and leaves its old
// place free, where the next large record that needs room goes.
TEST(ZsfFreeSpace, IncrementalSavesReuseOldCopiesAndFreedBlocks)
{
    Folder folder;
    Drawing drawing(400);
    TarnInternalServices services;
    drawing.host.setInternalServices(&services);
    setLongText(addNote(drawing.database, u"BIG"), 40, u'a');
    setLongText(addNote(drawing.database, u"BIG2"), 1, u'x');
    const std::u16string name = folder.file("reuse.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);

    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    const auto objectsSize = [&] { return kodb::zsf::fileStateOf(back).lastObjectsSize; };
    const std::uint64_t written = objectsSize();

    // The same size twice: written over the old copy, the objects area grows by less than the record (what the
    // read itself changed is small and goes behind), and not at all the second time.
    setLongText(entryOf(back, u"BIG"), 40, u'b');
    ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), true, true), Tarn::eOk);
    const std::uint64_t first = objectsSize();
    EXPECT_LT(first - written, 40u * 120);
    setLongText(entryOf(back, u"BIG"), 40, u'c');
    ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), true, true), Tarn::eOk);
    EXPECT_EQ(objectsSize(), first);
    // Grown: behind the objects, and its old place is free.
    setLongText(entryOf(back, u"BIG"), 45, u'd');
    ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), true, true), Tarn::eOk);
    const std::uint64_t grown = objectsSize();
    EXPECT_GT(grown, first + 45 * 120);
    EXPECT_NE(kodb::zsf::fileStateOf(back).freeSpace.heads[3].size, 0u);
    EXPECT_GT(kodb::zsf::fileStateOf(back).freeSpace.wasted, 40u * 120);
    // A record that now needs room takes that block, and the grown one stays where it went.
    setLongText(entryOf(back, u"BIG2"), 38, u'e');
    setLongText(entryOf(back, u"BIG"), 45, u'f');
    ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), true, true), Tarn::eOk);
    EXPECT_EQ(objectsSize(), grown);
    EXPECT_EQ(kodb::zsf::fileStateOf(back).freeSpace.heads[3].size, 0u);

    // The drawing read first lets its file go, which it holds against writers.
    ASSERT_EQ(back.closeInput(true), Tarn::eOk);
    KoDbDatabase again(false, true);
    ASSERT_EQ(again.readZsfFile(name.c_str()), Tarn::eOk);
    EXPECT_EQ(chainOf(entryOf(again, u"BIG")), longChain(45, u'f'));
    EXPECT_EQ(chainOf(entryOf(again, u"BIG2")), longChain(38, u'e'));
    EXPECT_EQ(chainOf(entryOf(again, u"NOTE399")), chainOf(entryOf(drawing.database, u"NOTE399")));
    EXPECT_EQ(chainOf(entryOf(again, u"NOTE1")), chainOf(entryOf(drawing.database, u"NOTE1")));
    // The file that was read keeps its free-space record: a further save into it still works.
    setLongText(entryOf(again, u"BIG2"), 38, u'g');
    ASSERT_EQ(kodbIncrementalSaveAs(&again, name.c_str(), true, true), Tarn::eOk);
    drawing.host.setInternalServices(nullptr);
}

// The tag index of classification and the tag queries that go through it.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/classification/tags.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/tables/data/data_table.h>

#include "foundation/strings/text_copy.h"
#include "objects/classification/tag_index.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Oc = KoDbOcImpDefaultStorageUtil;

namespace {

using Names = std::vector<std::u16string>;

// A drawing with two lines and a class dictionary "Door" holding an entry "Fire" where a table would stand.
class TagIndex : public testing::Test
{
protected:
    kodb::test::TestHost host;
    // Held by pointer so that a test can destroy the drawing while the fixture lives on, and see
    // the index go with it.
    std::unique_ptr<KoDbDatabase> database = std::make_unique<KoDbDatabase>();
    // These initializers call line(), which uses the database, so they must stay below it.
    KoDbObjectId first = line();
    KoDbObjectId second = line();
    KoDbObjectId classDictionary;
    // The id of the entry "Fire". That entry is an Xrecord, so the index can record pairs with it
    // but cannot read rows from it.
    KoDbObjectId table;

    // Runs after the members are built. If an ASSERT in here fails, the test body is not run.
    void SetUp() override
    {
        ASSERT_EQ(Oc::getOCClassDictionaryId(database.get(), u"Door", classDictionary, true), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> dictionary(classDictionary, KoDb::kForWrite);
        auto* made = new KoDbXrecord;
        // Takes over the open record, so it is closed at the end of this function like the
        // dictionary.
        KoDbObjectPointer<KoDbXrecord> entry;
        (void)entry.acquire(made);
        ASSERT_EQ(dictionary->setAt(u"Fire", entry, table), Tarn::eOk);
    }

    // All lines share one place in the drawing, as the tests tell them apart by id alone.
    KoDbObjectId line()
    {
        return kodb::test::appendToBlock(database->currentSpaceId(),
                                         new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    }

    // Fetches the index without building it, so a test can look at the time before the build. The
    // reference is good as long as the database lives. EXPECT is used because ASSERT needs a
    // function that returns nothing.
    KoDbOcCache& index()
    {
        KoDbOcCache* cache = nullptr;
        EXPECT_EQ(KoDbOcCacheManager::instance().cacheFor(database.get(), cache), Tarn::eOk);
        return *cache;
    }
};

} // namespace

TEST(TagIndexWithoutSchema, BuildsEmptyAndAnswersNothing)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId line =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    KoDbOcCache* cache = nullptr;
    // An index can be had for a drawing without a schema, too. The queries below need no explicit
    // build.
    ASSERT_EQ(KoDbOcCacheManager::instance().cacheFor(&database, cache), Tarn::eOk);
    EXPECT_TRUE(KoDbOcCacheManager::instance().hasCache(&database));
    // One list starts with an entry, so a failed query that cleared or extended it would be
    // noticed.
    Names keys{u"kept"}, values;
    EXPECT_EQ(cache->tagsOf(line, keys, values), Tarn::eKeyNotFound);
    EXPECT_EQ(keys, Names{u"kept"}) << "the lists stay as they were";
    std::vector<KoDbObjectId> ids;
    // An object without tags is eKeyNotFound, but a tag whose names lead to no dictionary is
    // eInvalidInput, the same answer as for an empty key.
    EXPECT_EQ(cache->objectsOf(u"Door", u"Fire", ids), Tarn::eInvalidInput);
    EXPECT_EQ(cache->objectsOf(u"", u"Fire", ids), Tarn::eInvalidInput);
    EXPECT_EQ(cache->tagsOf(KoDbObjectId(), keys, values), Tarn::eInvalidInput);
    KoDbOcCache* none = nullptr;
    EXPECT_EQ(KoDbOcCacheManager::instance().cacheFor(nullptr, none), Tarn::eNoDatabase);
    char16_t* value = nullptr;
    // The public query turns all these failures into a plain false.
    EXPECT_FALSE(KoDbOcUtil(line).findTag(u"Door", value));
    KoArray<KoDbObjectId> found;
    EXPECT_FALSE(Oc::searchForObjects(&database, u"Door", u"Fire", found));
}

// What the index records it hands out by name, in order, and objects of a tag come without the erased ones; the
// index goes with its database.
TEST_F(TagIndex, RecordsAndForgetsTagsAndAnswersByName)
{
    KoDbOcCache& cache = index();
    // Before the build nothing is recorded.
    EXPECT_EQ(cache.addTag(first, u"Door", u"Fire"), Tarn::eOk);
    // The build reads what it can; the stand-in entry is no table, and the index answers from what it has.
    EXPECT_NE(cache.build(), Tarn::eOk);
    // Empty lists for the first query after the build, which shows whether the early addTag left
    // anything.
    Names keys, values;
    EXPECT_EQ(cache.tagsOf(first, keys, values), Tarn::eKeyNotFound) << "the tag before the build was not kept";
    // addTag takes names and looks up their dictionary entries, whatever the case.
    EXPECT_EQ(cache.addTag(first, u"DOOR", u"fire"), Tarn::eOk);
    // record takes the ids directly, the class dictionary first and the table second, and so needs
    // no lookup of names.
    EXPECT_EQ(cache.record(second, {classDictionary, table}), Tarn::eOk);
    EXPECT_EQ(cache.record(second, {classDictionary, table}), Tarn::eOk) << "a pair once per object";
    EXPECT_EQ(cache.addTag(first, u"Door", u"Smoke"), Tarn::eInvalidInput) << "a name that does not resolve";

    ASSERT_EQ(cache.tagsOf(first, keys, values), Tarn::eOk);
    // The names come from the dictionaries as they were made there. The tag was added as DOOR and
    // fire and is given back as Door and Fire.
    EXPECT_EQ(keys, Names{u"Door"});
    EXPECT_EQ(values, Names{u"Fire"});
    std::vector<KoDbObjectId> ids;
    ASSERT_EQ(cache.objectsOf(u"door", u"FIRE", ids), Tarn::eOk);
    // The second line appears once although its pair was recorded twice.
    EXPECT_EQ(ids, (std::vector<KoDbObjectId>{first, second}));

    char16_t* value = nullptr;
    // No table holds this tag, since the entry is an Xrecord. The answer can come from the
    // recorded pair alone.
    ASSERT_TRUE(KoDbOcUtil2(first).findTag(u"door", value));
    EXPECT_EQ(std::u16string(value), u"Fire");
    koutDelBuffer(reinterpret_cast<void*&>(value));
    EXPECT_TRUE(KoDbOcUtil(first).hasTag(u"DOOR", u"fire"));
    EXPECT_FALSE(KoDbOcUtil(first).hasTag(u"Door", u"Smoke"));
    KoArray<char16_t*> allKeys, allValues;
    // Every text in both lists is a buffer of its own, and the caller frees them one by one, as
    // done below.
    ASSERT_TRUE(KoDbOcUtil(second).findAllTags(allKeys, allValues));
    ASSERT_EQ(allKeys.length(), 1);
    EXPECT_EQ(std::u16string(allValues[0]), u"Fire");
    koutDelBuffer(reinterpret_cast<void*&>(allKeys[0]));
    koutDelBuffer(reinterpret_cast<void*&>(allValues[0]));

    {
        KoDbObjectPointer<KoDbLine> line(second, KoDb::kForWrite);
        ASSERT_EQ(line->erase(), Tarn::eOk);
    }
    KoArray<KoDbObjectId> found;
    ASSERT_TRUE(Oc::searchForObjects(database.get(), u"Door", u"Fire", found));
    // The index still knows the second line, but the search leaves it out because it is erased.
    ASSERT_EQ(found.length(), 1);
    EXPECT_EQ(found[0], first);
    keys.clear();
    EXPECT_EQ(cache.tagsOf(second, keys, values), Tarn::eOk) << "an erased object still answers from the index";

    EXPECT_EQ(cache.removeTag(first, u"Door", u"Fire"), Tarn::eOk);
    // This was the only pair of the first line. Without one the object answers like one that was
    // never recorded.
    EXPECT_EQ(cache.tagsOf(first, keys, values), Tarn::eKeyNotFound);
    // A pair needs both ids; a null table is refused.
    EXPECT_EQ(cache.forget(first, {classDictionary, KoDbObjectId()}), Tarn::eInvalidInput);

    // Keeps the address in order to ask the manager about the drawing after it has been destroyed.
    const KoDbDatabase* gone = database.get();
    ASSERT_TRUE(KoDbOcCacheManager::instance().hasCache(gone));
    // Ends the index as well, so the reference cache must not be used after this line.
    database.reset();
    EXPECT_FALSE(KoDbOcCacheManager::instance().hasCache(gone)) << "the index went with its database";
}

// A table changed behind the index is marked stale and its tags are dropped, also after a cancelled open; an erase
// drops them, and undoing the erase marks the table stale so that it is read again.
TEST_F(TagIndex, TablesChangedBehindTheIndexGoStale)
{
    KoDbOcCache& cache = index();
    (void)cache.build();
    ASSERT_EQ(cache.record(first, {classDictionary, table}), Tarn::eOk);
    // Opened just to have an object to hand to the notification methods, which the test calls
    // itself to fix their order.
    KoDbObjectPointer<KoDbXrecord> entry(table, KoDb::kForRead);
    ASSERT_EQ(entry.status(), Tarn::eOk);
    std::uint32_t state = 0;
    // The build registered nothing for the entry, as it is no table. So there is no state until a
    // notification arrives.
    EXPECT_FALSE(cache.tableState(table, state));
    // false stands for an erase that is undone. The index cannot know what the entry holds now, so
    // it registers it as stale.
    cache.erased(entry.object(), false);
    ASSERT_TRUE(cache.tableState(table, state));
    EXPECT_EQ(state, KoDbOcCache::kStale);

    cache.cancelled(entry.object());
    // The cancelled open before it must not make this change pass for one of the index's own.
    cache.modified(entry.object());
    ASSERT_TRUE(cache.tableState(table, state));
    EXPECT_EQ(state, KoDbOcCache::kStale) << "a change after a cancelled open is a change behind the index";
    Names keys, values;
    EXPECT_NE(cache.tagsOf(first, keys, values), Tarn::eOk) << "its tags were dropped";

    // Records the pair again, so that the erase below has something to drop.
    ASSERT_EQ(cache.record(first, {classDictionary, table}), Tarn::eOk);
    cache.erased(entry.object(), true);
    EXPECT_NE(cache.tagsOf(first, keys, values), Tarn::eOk);
    ASSERT_TRUE(cache.tableState(table, state)) << "a stale registration stays";
}

namespace {

// A classification table in the class dictionary of the key: one row per object, tagged as given.
KoDbObjectId addTable(KoDbDatabase& database, const char16_t* key, const char16_t* value,
                      const std::vector<std::pair<KoDbObjectId, bool>>& rows)
{
    KoDbObjectId classId;
    // The class dictionary is made when missing, so several tables can be added under one key.
    // EXPECT is used because this function returns a value.
    EXPECT_EQ(Oc::getOCClassDictionaryId(&database, key, classId, true), Tarn::eOk);
    KoDbObjectPointer<KoDbDictionary> dictionary(classId, KoDb::kForWrite);
    auto* table = new KoDbDataTable;
    // The layout of a classification table: column 0 points at the object and column 1 says
    // whether it is tagged.
    EXPECT_EQ(table->appendColumn(KoDbDataCell::kCellSoftPointerId, u"id"), Tarn::eOk);
    EXPECT_EQ(table->appendColumn(KoDbDataCell::kCellBool, u"isTagged"), Tarn::eOk);
    for (const auto& [id, tagged] : rows) {
        KoArray<KoDbDataCell> cells;
        // The cells go in the order of the columns, first the id and then the flag.
        cells.append(KoDbDataCell(KoDbSoftPointerId(id)));
        cells.append(KoDbDataCell(tagged));
        EXPECT_EQ(table->appendRow(cells), Tarn::eOk);
    }
    KoDbObjectId tableId;
    // The dictionary takes the table as its entry and gives it an id, but the table stays open and
    // is closed on the next line.
    EXPECT_EQ(dictionary->setAt(value, table, tableId), Tarn::eOk);
    EXPECT_EQ(table->close(), Tarn::eOk);
    return tableId;
}

} // namespace

// The build reads the tagged rows of every table; a table changed behind the index is read again before a query,
// and one that the tag operations register is marked as theirs.
TEST(TagIndexOfTables, ReadsTaggedRowsAndReadsChangedTablesAgain)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const auto line = [&database] {
        return kodb::test::appendToBlock(database.currentSpaceId(),
                                         new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    };
    const KoDbObjectId first = line();
    const KoDbObjectId second = line();
    // The second line has a row but is not tagged by it, which tells apart reading rows from
    // reading tagged rows.
    const KoDbObjectId table = addTable(database, u"Window", u"Open", {{first, true}, {second, false}});
    KoDbOcCache* cache = nullptr;
    ASSERT_EQ(KoDbOcCacheManager::instance().cacheFor(&database, cache), Tarn::eOk);
    // Succeeds here, because the entry of the class dictionary is a real table.
    ASSERT_EQ(cache->build(), Tarn::eOk);
    Names keys, values;
    ASSERT_EQ(cache->tagsOf(first, keys, values), Tarn::eOk);
    EXPECT_EQ(keys, Names{u"Window"});
    EXPECT_EQ(values, Names{u"Open"});
    EXPECT_EQ(cache->tagsOf(second, keys, values), Tarn::eKeyNotFound) << "an untagged row";
    // A value no state is expected to have, so the 0 below must have been written by tableState.
    std::uint32_t state = 99;
    ASSERT_TRUE(cache->tableState(table, state));
    // Neither stale nor changed by the tag operations: the state of a table right after it was
    // read.
    EXPECT_EQ(state, 0u);
    {
        KoDbObjectPointer<KoDbDataTable> changed(table, KoDb::kForWrite);
        // Row 1, column 1 is the tag flag of the second line. The cell is written past the index,
        // which learns of it through its notifications. The block closes the table before the
        // query reads it.
        ASSERT_EQ(changed->setCellAt(1, 1, KoDbDataCell(true)), Tarn::eOk);
    }
    ASSERT_EQ(cache->tagsOf(second, keys, values), Tarn::eOk) << "the stale table was read again";
    KoDbObjectPointer<KoDbDataTable> opened(table, KoDb::kForRead);
    ASSERT_EQ(cache->registerTable(opened.object()), Tarn::eOk);
    ASSERT_TRUE(cache->tableState(table, state));
    // The state is a set of bits, so the test asks for this one and leaves the others open.
    EXPECT_NE(state & KoDbOcCache::kChangedByTagOperations, 0u);
    EXPECT_EQ(cache->registerTable(nullptr), Tarn::eInvalidInput);
}

// A table that went stale and was then erased cannot be read again, but the other stale tables still are; and a
// table erased while the index listens to it is let go of when the drawing ends.
TEST(TagIndexOfTables, ErasedTablesKeepNoOtherFromBeingReadAgain)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const auto line = [&database] {
        return kodb::test::appendToBlock(database.currentSpaceId(),
                                         new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    };
    const KoDbObjectId first = line();
    const KoDbObjectId second = line();
    // The table that stays comes after those that go stale first.
    const KoDbObjectId stale = addTable(database, u"Window", u"Open", {{first, true}});
    // Holds the one tag that has to survive. The other two tables both belong to the first line
    // and are erased below.
    const KoDbObjectId kept = addTable(database, u"Door", u"Fire", {{second, true}});
    const KoDbObjectId erased = addTable(database, u"Window", u"Shut", {{first, true}});
    KoDbOcCache* cache = nullptr;
    ASSERT_EQ(KoDbOcCacheManager::instance().cacheFor(&database, cache), Tarn::eOk);
    ASSERT_EQ(cache->build(), Tarn::eOk);
    {
        // Unticks the tag past the index, which makes this table stale before it is erased.
        KoDbObjectPointer<KoDbDataTable> changed(stale, KoDb::kForWrite);
        ASSERT_EQ(changed->setCellAt(0, 1, KoDbDataCell(false)), Tarn::eOk);
    }
    // One of the two was stale before its erase, the other was still being listened to. Both ways
    // of losing a table are covered.
    for (const KoDbObjectId table : {stale, erased}) {
        KoDbObjectPointer<KoDbDataTable> changed(table, KoDb::kForWrite);
        ASSERT_EQ(changed->erase(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbDataTable> changed(kept, KoDb::kForWrite);
        // Writes the value the cell already has, so the second line must answer Fire once more
        // afterwards.
        ASSERT_EQ(changed->setCellAt(0, 1, KoDbDataCell(true)), Tarn::eOk);
    }
    Names keys, values;
    // The query comes upon the erased tables before the kept one, and must go on past them and not
    // end with their error.
    ASSERT_EQ(cache->tagsOf(second, keys, values), Tarn::eOk);
    EXPECT_EQ(values, Names{u"Fire"});
    // Both tables that tagged the first line are erased, so Open and Shut are gone together.
    EXPECT_EQ(cache->tagsOf(first, keys, values), Tarn::eKeyNotFound);
}

// Tags are rows of their tables: an object keeps one row per table, a removed tag stays removed, and the tags
// come back from a drawing file through the tables.
TEST(ClassificationTags, LiveInOneRowPerObjectAndTable)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database;
    const KoDbObjectId door =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    // Bound to the id of the line and used for all tag calls below; the line itself is not held
    // open.
    KoDbOcUtil tags(door);
    ASSERT_TRUE(tags.addTag(u"Door", u"Fire", false));
    EXPECT_FALSE(tags.addTag(u"Door", u"Fire", false)) << "the row says so already";
    EXPECT_TRUE(tags.hasTag(u"door", u"fire"));
    // Takes the key alone. The row stays in its table with the flag cleared, which the row count
    // below confirms.
    ASSERT_TRUE(tags.removeTag(u"Door"));
    EXPECT_FALSE(tags.hasTag(u"Door", u"Fire"));
    ASSERT_TRUE(tags.addTag(u"Door", u"Fire", false)) << "the old row is tagged again";
    ASSERT_TRUE(tags.removeTag(u"Door"));
    EXPECT_FALSE(tags.hasTag(u"Door", u"Fire")) << "no second row keeps the tag";
    KoDbDataTable* table = nullptr;
    // The table comes back open, so it is closed before the next tag call has to change it.
    ASSERT_EQ(Oc::getOCTable(&database, u"Door", u"Fire", false, table), Tarn::eOk);
    // Two additions and two removals have gone through the same row.
    EXPECT_EQ(table->numRows(), 1u);
    ASSERT_EQ(table->close(), Tarn::eOk);

    // Tags the line once more, so that the next call finds a tag of the same key to replace.
    ASSERT_TRUE(tags.addTag(u"Door", u"Fire", true));
    ASSERT_TRUE(tags.addTag(u"Door", u"Smoke", true)) << "a tag of the same key gives way";
    EXPECT_TRUE(tags.hasTag(u"Door", u"Smoke"));
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsfCurrent, folder, back));
    KoDbObjectId backDoor;
    // An object keeps its handle through the file but gets a new id in the other database, so the
    // line is looked up by handle.
    ASSERT_EQ(back.getKoDbObjectId(backDoor, false, door.handle()), Tarn::eOk);
    char16_t* value = nullptr;
    ASSERT_TRUE(KoDbOcUtil(backDoor).findTag(u"Door", value));
    // Fire and Smoke are two tables under one key. The file brings back Smoke, the last one set,
    // since the row for Fire is no longer tagged.
    EXPECT_EQ(std::u16string(value), u"Smoke");
    koutDelBuffer(reinterpret_cast<void*&>(value));
}

// Queries change nothing: a missing table is not made without create, and another object under a table's name
// is refused.
TEST(ClassificationTags, TablesAreFoundWithoutBeingMade)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    KoDbObjectId classId;
    ASSERT_EQ(Oc::getOCClassDictionaryId(&database, u"Door", classId, true), Tarn::eOk);
    KoDbDataTable* table = nullptr;
    // The class dictionary exists but the table does not. The next two checks show that the
    // pointer stays null and that no table was made.
    EXPECT_EQ(Oc::getOCTable(&database, u"Door", u"Fire", false, table), Tarn::eKeyNotFound);
    EXPECT_EQ(table, nullptr);
    EXPECT_FALSE(Oc::hasOCTable(classId, u"Fire"));
    // Here the class dictionary itself is missing, which gives the same answer.
    EXPECT_EQ(Oc::getOCTable(&database, u"Window", u"Fire", false, table), Tarn::eKeyNotFound);
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(classId, KoDb::kForWrite);
        KoDbObjectId stray;
        auto* record = new KoDbXrecord;
        ASSERT_EQ(dictionary->setAt(u"Stray", record, stray), Tarn::eOk);
        // setAt leaves the new record open. It must be closed before getOCTable can look at it.
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    // Even with create the foreign entry is neither replaced nor returned.
    EXPECT_EQ(Oc::getOCTable(&database, u"Door", u"Stray", true, table), Tarn::eNotThatKindOfClass);
    ASSERT_EQ(Oc::getOCTable(&database, u"Door", u"Fire", true, table), Tarn::eOk);
    // A new table starts with the object id and the tagged flag; property columns follow from
    // column 2 on.
    EXPECT_EQ(table->numColumns(), 2u);
    ASSERT_EQ(table->close(), Tarn::eOk);
}

TEST(ClassificationCells, ConvertToAndFromExtendedData)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    // Describes a trip into a cell and back. It may end in another code, because a cell keeps its
    // type and not the group it came from.
    struct Case
    {
        std::int16_t code;
        KoDbDataCell::CellType type;
        std::int16_t back;
    };
    // 1003 comes back as the plain text group 1000, and 1041 as 1040. The other codes have a cell
    // type that leads back to themselves.
    const Case cases[] = {
        {1000, KoDbDataCell::kCellString, 1000}, {1003, KoDbDataCell::kCellString, 1000},
        {1010, KoDbDataCell::kCellPoint, 1010},  {1013, KoDbDataCell::kCellVector, 1013},
        {1041, KoDbDataCell::kCellDouble, 1040}, {1070, KoDbDataCell::kCellBool, 1070},
        {1071, KoDbDataCell::kCellInt, 1071},
    };
    for (const Case& c : cases) {
        resbuf* group = koutNewRb(c.code);
        // The text codes need a text to convert. It is an allocated copy, because koutRelRb frees
        // it together with the group.
        if (c.code == 1000 || c.code == 1003) {
            group->resval.rstring = kodb::mallocTextCopy(u"x");
        }
        KoDbDataCell cell;
        ASSERT_EQ(Oc::convertResbufToCell(&database, group, cell), Tarn::eOk) << c.code;
        EXPECT_EQ(cell.type(), c.type) << c.code;
        // convertCellToResbuf makes a new group that belongs to the caller and is released below.
        resbuf* back = nullptr;
        ASSERT_EQ(Oc::convertCellToResbuf(cell, back), Tarn::eOk);
        EXPECT_EQ(back->restype, c.back);
        koutRelRb(back);
        koutRelRb(group);
    }
    resbuf* flag = koutNewRb(1070);
    // A 1070 group becomes a bool cell. The 2 shows that not every nonzero number counts as true.
    flag->resval.rint = 2;
    KoDbDataCell cell;
    ASSERT_EQ(Oc::convertResbufToCell(&database, flag, cell), Tarn::eOk);
    EXPECT_FALSE(static_cast<bool>(cell)) << "only 1 is true";
    flag->restype = 1005;
    // The same group is used again under a text code, so the pointer is cleared before anyone
    // reads or frees the old number as a text.
    flag->resval.rstring = nullptr;
    // 1005 is a handle. Without a text and without a database there is nothing to look up.
    EXPECT_EQ(Oc::convertResbufToCell(nullptr, flag, cell), Tarn::eInvalidInput);
    flag->restype = 1002;
    // A brace gives structure to a record and holds no value, so no cell type fits it.
    EXPECT_EQ(Oc::convertResbufToCell(&database, flag, cell), Tarn::eInvalidInput);
    koutRelRb(flag);
    resbuf* none = nullptr;
    // A cell without a type has no group to go into, and the output stays null.
    EXPECT_EQ(Oc::convertCellToResbuf(KoDbDataCell(), none), Tarn::eInvalidInput);
    EXPECT_EQ(none, nullptr);
}

TEST(ClassificationCells, PropertiesGoIntoTheirColumnPairs)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId door =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    KoDbDataTable* made = nullptr;
    ASSERT_EQ(Oc::getOCTable(&database, u"Door", u"Fire", true, made), Tarn::eOk);
    // Upgrades the open table for writing, which the column and cell changes below need.
    ASSERT_EQ(made->upgradeOpen(), Tarn::eOk);
    KoDbDataTable& table = *made;
    // Takes over closing the table, also when an ASSERT leaves the test early. It is declared
    // after the database and so is destroyed before it.
    KoDbObjectPointer<KoDbDataTable> held;
    ASSERT_EQ(held.acquire(made), Tarn::eOk);
    EXPECT_EQ(Oc::addDefaultRowToTable(nullptr, door), Tarn::eInvalidInput);
    // A property takes two columns, its value and its flags. Name gets 2 and 3, At gets 4 and 5.
    ASSERT_EQ(table.appendColumn(KoDbDataCell::kCellString, u"Name"), Tarn::eOk);
    ASSERT_EQ(table.appendColumn(KoDbDataCell::kCellInt, u"Name.flags"), Tarn::eOk);
    ASSERT_EQ(table.appendColumn(KoDbDataCell::kCellPoint, u"At"), Tarn::eOk);
    ASSERT_EQ(table.appendColumn(KoDbDataCell::kCellInt, u"At.flags"), Tarn::eOk);
    // Comes after the columns, so the new row has a default cell for each of them.
    ASSERT_EQ(Oc::addDefaultRowToTable(&table, door), Tarn::eOk);
    KoArray<KoDbDataCell> row;
    ASSERT_EQ(table.getRowAt(0, row), Tarn::eOk);
    // The defaults follow the column type: an empty text, the origin for a point and 0 for the
    // flags, which means not set.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(row[2])), u"");
    EXPECT_EQ(static_cast<KoGePoint3d&>(row[4]), KoGePoint3d(0, 0, 0));
    EXPECT_EQ(static_cast<int>(row[5]), 0);
    // Property values stand in the even columns from 2 on. Column 3 holds flags and column 0 the
    // object id, so both are refused.
    EXPECT_EQ(Oc::setPropertyInTable(0, 3, &table, KoDbDataCell(1)), Tarn::eInvalidInput);
    EXPECT_EQ(Oc::setPropertyInTable(0, 0, &table, KoDbDataCell(1)), Tarn::eInvalidInput);
    ASSERT_EQ(Oc::setPropertyAndReadOnlyFlagInTable(0, 2, &table, KoDbDataCell(u"Front"), true), Tarn::eOk);
    KoDbDataCell flags;
    ASSERT_EQ(table.getCellAt(0, 3, flags), Tarn::eOk);
    // Bit 1 says the property is set and bit 2 that it is read-only, together 3.
    EXPECT_EQ(static_cast<int>(flags), 3);
    ASSERT_EQ(Oc::setPropertyReadOnlyFlagInTable(0, 3, &table, false), Tarn::eOk);
    ASSERT_EQ(table.getCellAt(0, 3, flags), Tarn::eOk);
    // Taking the read-only bit off leaves the set bit alone: 3 becomes 1.
    EXPECT_EQ(static_cast<int>(flags), 1);
    // The counterpart of the check above: column 4 holds a value, so flags cannot be written to
    // it, while column 5 beside it accepts them.
    EXPECT_EQ(Oc::setPropertyFlagsInTable(0, 4, &table, KoDbDataCell(0)), Tarn::eInvalidInput);
    ASSERT_EQ(Oc::setPropertyFlagsInTable(0, 5, &table, KoDbDataCell(2)), Tarn::eOk);
    std::uint32_t found = 99;
    EXPECT_EQ(Oc::searchTableForId(&table, door, found), Tarn::eOk);
    // The search gives the index of the row, here the first and only one, in place of the 99.
    EXPECT_EQ(found, 0u);
}

// Property columns come in pairs filed under categories, and a removal renumbers the columns after it.
TEST(ClassificationProperties, ColumnPairsFollowTheirCategories)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    KoDbDataTable* made = nullptr;
    ASSERT_EQ(Oc::getOCTable(&database, u"Door", u"Fire", true, made), Tarn::eOk);
    ASSERT_EQ(made->upgradeOpen(), Tarn::eOk);
    KoDbDataTable& table = *made;
    KoDbObjectPointer<KoDbDataTable> held;
    ASSERT_EQ(held.acquire(made), Tarn::eOk);
    std::uint32_t column = 0;
    // Adds the value column and the flags column in one go and returns the number of the first,
    // which is 2 behind the id and the tagged flag.
    ASSERT_EQ(Oc::addPropertyToTable(u"Size", u"Width", KoDbDataCell::kCellDouble, &table, column), Tarn::eOk);
    EXPECT_EQ(column, 2u);
    // The same property name in another category gets a pair of its own, columns 4 and 5.
    ASSERT_EQ(Oc::addPropertyToTable(u"Look", u"Width", KoDbDataCell::kCellString, &table, column), Tarn::eOk);
    // Joins the category Size in spite of the small letter; the pair takes columns 6 and 7.
    ASSERT_EQ(Oc::addPropertyToTable(u"size", u"Height", KoDbDataCell::kCellDouble, &table, column), Tarn::eOk);
    EXPECT_EQ(column, 6u);
    char16_t* name = nullptr;
    ASSERT_EQ(Oc::getCategoryOfProperty(&table, 6, name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"Size") << "one category of a name, whatever its case";
    koutDelBuffer(reinterpret_cast<void*&>(name));
    ASSERT_TRUE(Oc::searchTableForProperty(&table, u"LOOK", u"Width", column));
    EXPECT_EQ(column, 4u) << "the second column of the name, the first being of another category";
    // Category names match in any case, but property names do not: width is not Width.
    EXPECT_FALSE(Oc::searchTableForProperty(&table, u"Size", u"width", column));

    EXPECT_EQ(Oc::removePropertyFromTable(&table, u"Width", u"Look"), Tarn::eInvalidInput);
    // The refused removal took nothing: two fixed columns and three pairs make 8.
    EXPECT_EQ(table.numColumns(), 8u);
    // Columns 2 and 3 go, so the later pairs move down by two: Look's Width from 4 to 2 and Height
    // from 6 to 4.
    ASSERT_EQ(Oc::removePropertyFromTable(&table, u"Width", u"Size"), Tarn::eOk);
    EXPECT_EQ(table.numColumns(), 6u);
    // The categories must have followed the move. With the old ids this search would look for
    // Look's property in the wrong column.
    ASSERT_TRUE(Oc::searchTableForProperty(&table, u"Look", u"Width", column));
    EXPECT_EQ(column, 2u);
    ASSERT_TRUE(Oc::searchTableForProperty(&table, u"Size", u"Height", column));
    EXPECT_EQ(column, 4u);
}

// A property is there for an object while its set bit is: removing it unsets it, and the last removal takes its
// columns away.
TEST(ClassificationProperties, AreSetUpdatedAndRemovedPerObject)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const auto line = [&database] {
        return kodb::test::appendToBlock(database.currentSpaceId(),
                                         new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    };
    const KoDbObjectId first = line();
    const KoDbObjectId second = line();
    // One group serves both additions and is released at the end of the test, so addProperty does
    // not take it over.
    resbuf* width = koutNewRb(1040);
    width->resval.rreal = 0.9;
    EXPECT_FALSE(Oc::hasProperty(first, u"Door", u"Fire", u"Size", u"Width"));
    KoDbObjectId classId;
    EXPECT_EQ(Oc::getOCClassDictionaryId(&database, u"Door", classId, false), Tarn::eKeyNotFound)
        << "a query makes nothing";
    // The line has not been tagged and there is no table yet; the call makes what it needs.
    ASSERT_EQ(Oc::addProperty(first, u"Door", u"Fire", u"Size", u"Width", true, width), Tarn::eOk);
    // The read-only flag belongs to the row, so false here leaves the first line's true alone, as
    // the next reading shows.
    ASSERT_EQ(Oc::addProperty(second, u"Door", u"Fire", u"Size", u"Width", false, width), Tarn::eOk);
    EXPECT_TRUE(Oc::hasProperty(first, u"Door", u"Fire", u"size", u"Width"));
    EXPECT_FALSE(Oc::hasProperty(first, u"Door", u"Fire", u"Look", u"Width")) << "another category";
    bool readOnly = false;
    resbuf* value = nullptr;
    // Returns the value as a new group, which the caller releases after each successful call.
    ASSERT_EQ(Oc::getProperty(first, u"Door", u"Fire", u"Size", u"Width", readOnly, value), Tarn::eOk);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(value->resval.rreal, 0.9);
    koutRelRb(value);
    // A null value is accepted, which allows a call that is about the read-only flag.
    ASSERT_EQ(Oc::updateProperty(first, u"Door", u"Fire", u"Size", u"Width", false, nullptr), Tarn::eOk);
    ASSERT_EQ(Oc::getProperty(first, u"Door", u"Fire", u"Size", u"Width", readOnly, value), Tarn::eOk);
    EXPECT_FALSE(readOnly);
    koutRelRb(value);

    // The second line still has the property set, so the columns stay and this row alone is
    // cleared.
    ASSERT_EQ(Oc::removeProperty(first, u"Door", u"Fire", u"Size", u"Width"), Tarn::eOk);
    EXPECT_FALSE(Oc::hasProperty(first, u"Door", u"Fire", u"Size", u"Width")) << "the row stays, unset";
    EXPECT_TRUE(Oc::hasProperty(second, u"Door", u"Fire", u"Size", u"Width"));
    // Reading still succeeds and gives the default 0.0, as the column exists. hasProperty is what
    // tells an unset property from one that was set to 0.
    ASSERT_EQ(Oc::getProperty(first, u"Door", u"Fire", u"Size", u"Width", readOnly, value), Tarn::eOk);
    EXPECT_EQ(value->resval.rreal, 0.0);
    koutRelRb(value);
    // No row has the set bit any more after this, so the pair of columns goes and the next call
    // finds no such property.
    ASSERT_EQ(Oc::removeProperty(second, u"Door", u"Fire", u"Size", u"Width"), Tarn::eOk);
    EXPECT_EQ(Oc::removeProperty(second, u"Door", u"Fire", u"Size", u"Width"), Tarn::eKeyNotFound);
    KoDbDataTable* table = nullptr;
    ASSERT_EQ(Oc::getOCTable(&database, u"Door", u"Fire", false, table), Tarn::eOk);
    EXPECT_EQ(table->numColumns(), 2u) << "the last removal took the columns";
    ASSERT_EQ(table->close(), Tarn::eOk);
    koutRelRb(width);
}

// Before an older save the tagged rows go onto their entities: rows of erased objects and second rows are passed
// over, and only set properties are written.
TEST(ClassificationOlderReleases, TaggedRowsBecomeRecordsOfTheirEntities)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const auto line = [&database] {
        return kodb::test::appendToBlock(database.currentSpaceId(),
                                         new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    };
    const KoDbObjectId gone = line();
    const KoDbObjectId door = line();
    resbuf* width = koutNewRb(1040);
    width->resval.rreal = 0.9;
    ASSERT_TRUE(KoDbOcUtil(gone).addTag(u"Door", u"Fire", false));
    ASSERT_TRUE(KoDbOcUtil(door).addTag(u"Door", u"Fire", false));
    ASSERT_EQ(Oc::addProperty(door, u"Door", u"Fire", u"Size", u"Width", false, width), Tarn::eOk);
    // Gives the shared table a column for Height that is set for the other line alone; in the
    // door's row it is there but unset.
    ASSERT_EQ(Oc::addProperty(gone, u"Door", u"Fire", u"Size", u"Height", false, width), Tarn::eOk);
    koutRelRb(width);
    {
        // Erased after its tag and properties were stored, so its row stays in the table and
        // points at an erased object.
        KoDbObjectPointer<KoDbLine> erased(gone, KoDb::kForWrite);
        ASSERT_EQ(erased->erase(), Tarn::eOk);
    }
    ASSERT_EQ(Oc::preprocessSaveasR2000(&database), Tarn::eOk);
    KoDbObjectPointer<KoDbLine> carried(door, KoDb::kForRead);
    // The tags are written to the TARN_OC record and the properties to TARN_OCP, so the two are
    // fetched separately.
    resbuf* tag = Oc::getXData(u"TARN_OC", carried.object());
    ASSERT_NE(tag, nullptr);
    KoArray<char16_t*> keys, values;
    ASSERT_TRUE(Oc::getXDataTags(tag, keys, values));
    ASSERT_EQ(keys.length(), 1);
    EXPECT_EQ(std::u16string(values[0]), u"Fire");
    for (char16_t* text : keys)
        koutDelBuffer(reinterpret_cast<void*&>(text));
    for (char16_t* text : values)
        koutDelBuffer(reinterpret_cast<void*&>(text));
    koutRelRb(tag);
    resbuf* properties = Oc::getXData(u"TARN_OCP", carried.object());
    ASSERT_NE(properties, nullptr);
    std::vector<std::u16string> texts;
    // Collects all texts of the record, the names of schema, class and category included. It is
    // enough to see which property names are among them.
    for (const resbuf* item = properties; item; item = item->rbnext)
        if (item->restype == 1000)
            texts.emplace_back(item->resval.rstring);
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Width"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), u"Height"), texts.end()) << "not set for this object";
    koutRelRb(properties);
}

// A second tagged row of one object in a table, and a row of an object that is no entity, carry nothing: the rest
// of the tables still goes onto the entities.
TEST(ClassificationOlderReleases, SecondRowsAndRowsOfNoEntityArePassedOver)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId door =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    // A layer is an object but no entity. It is tagged first, so its row stands before the door's
    // and a stop at it would lose the door's tag.
    ASSERT_TRUE(KoDbOcUtil(database.layerZero()).addTag(u"Door", u"Fire", false));
    ASSERT_TRUE(KoDbOcUtil(door).addTag(u"Door", u"Fire", false));
    {
        KoDbDataTable* table = nullptr;
        ASSERT_EQ(Oc::getOCTable(&database, u"Door", u"Fire", false, table), Tarn::eOk);
        ASSERT_EQ(table->upgradeOpen(), Tarn::eOk);
        // Makes the second row by hand, because addTag uses the row an object already has.
        ASSERT_EQ(Oc::addDefaultRowToTable(table, door), Tarn::eOk);
        // The new row is the last one. With three rows its index is 2, and column 1 is the tagged
        // flag.
        ASSERT_EQ(table->setCellAt(table->numRows() - 1, 1, KoDbDataCell(true)), Tarn::eOk);
        ASSERT_EQ(table->numRows(), 3u);
        // Closed so that the preparation for the save can open the table itself.
        ASSERT_EQ(table->close(), Tarn::eOk);
    }
    ASSERT_EQ(Oc::preprocessSaveasR2000(&database), Tarn::eOk);
    KoDbObjectPointer<KoDbLine> carried(door, KoDb::kForRead);
    const resbufPointer tag(Oc::getXData(u"TARN_OC", carried.object()));
    KoArray<char16_t*> keys, values;
    ASSERT_TRUE(Oc::getXDataTags(tag.get(), keys, values));
    EXPECT_EQ(keys.length(), 1) << "one pair for the object's two rows";
    for (char16_t* text : keys)
        koutDelBuffer(reinterpret_cast<void*&>(text));
    for (char16_t* text : values)
        koutDelBuffer(reinterpret_cast<void*&>(text));
    // Opened as the base class, since the layer is no line.
    KoDbObjectPointer<KoDbObject> layer(database.layerZero(), KoDb::kForRead);
    // The layer's row was passed over without leaving a record on the layer.
    EXPECT_EQ(Oc::getXData(u"TARN_OC", layer.object()), nullptr);
}

TEST(ClassificationOlderReleases, ASaveThatCannotCarryTheTagsFails)
{
    // The tagged line is held open by a reader, so its tag cannot go onto it: the older file would lose it, and
    // the save fails instead.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database;
    const KoDbObjectId door =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    ASSERT_TRUE(KoDbOcUtil(door).addTag(u"Door", u"Fire", false));
    // Stays open until the end of the test, throughout the save, and closes before the database is
    // destroyed.
    KoDbObjectPointer<KoDbLine> held(door, KoDb::kForRead);
    ASSERT_EQ(held.status(), Tarn::eOk);
    // The older format is what makes the save put tags onto the entities. The current format keeps
    // the tables and would not need to open the line.
    EXPECT_NE(database.saveAs(folder.file("old.zsf").c_str(), true, KoDb::kZsf2004), Tarn::eOk);
}

// An older release keeps tags and properties on the entities; reading it makes them tables again.
TEST(ClassificationOlderReleases, ComeBackAsTablesFromAnOlderFile)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database;
    const KoDbObjectId door =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    resbuf* width = koutNewRb(1040);
    width->resval.rreal = 0.9;
    ASSERT_TRUE(KoDbOcUtil(door).addTag(u"Door", u"Fire", false));
    ASSERT_EQ(Oc::addProperty(door, u"Door", u"Fire", u"Size", u"Width", true, width), Tarn::eOk);
    koutRelRb(width);
    KoDbDatabase back(false, true);
    // Covers both directions in one step: the save puts the records onto the line, and the read
    // makes tables of them again.
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsf2004, folder, back));
    KoDbObjectId backDoor;
    ASSERT_EQ(back.getKoDbObjectId(backDoor, false, door.handle()), Tarn::eOk);
    // The read itself turned the records into tables.
    EXPECT_TRUE(KoDbOcUtil(backDoor).hasTag(u"Door", u"Fire"));
    // The property went through its own record, so it is checked apart from the tag.
    EXPECT_TRUE(Oc::hasProperty(backDoor, u"Door", u"Fire", u"Size", u"Width"));
    bool readOnly = false;
    resbuf* value = nullptr;
    ASSERT_EQ(Oc::getProperty(backDoor, u"Door", u"Fire", u"Size", u"Width", readOnly, value), Tarn::eOk);
    // The read-only flag and the value both survive the way through the record.
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(value->resval.rreal, 0.9);
    koutRelRb(value);
    KoDbObjectPointer<KoDbLine> line(backDoor, KoDb::kForRead);
    EXPECT_EQ(Oc::getXData(u"TARN_OC", line.object()), nullptr) << "the records went";
    // The read already did this work, so a second call finds nothing to restore.
    EXPECT_EQ(Oc::restoreFromSaveasR2000(&back), Tarn::eKeyNotFound) << "the application went too";
}

// A read is no edit: the tags of an entity on a locked layer come back into the tables like all others, and its
// records leave it.
TEST(ClassificationOlderReleases, ComeBackFromEntitiesOnLockedLayers)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database;
    KoDbObjectId locked;
    {
        // The layer table is open for writing in this block and closed at its end, before a line
        // is put on the new layer.
        KoDbLayerTable* layers = nullptr;
        ASSERT_EQ(database.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
        auto* layer = new KoDbLayerTableRecord;
        ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
        layer->setIsLocked(true);
        locked = kodb::test::addRecord(*layers, layer);
        ASSERT_EQ(layers->close(), Tarn::eOk);
    }
    // Three lines with the locked one in the middle: if the restore stopped at it, the third line
    // would come back without its tag.
    std::vector<KoDbObjectId> lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back(kodb::test::appendToBlock(database.currentSpaceId(),
                                                  new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0))));
    {
        KoDbObjectPointer<KoDbLine> line(lines[1], KoDb::kForWrite);
        // Done before the tags are added, so the line is already on the locked layer when its tag
        // is set and when the save writes its record.
        ASSERT_EQ(line->setLayer(locked), Tarn::eOk);
    }
    for (const KoDbObjectId id : lines)
        ASSERT_TRUE(KoDbOcUtil(id).addTag(u"Door", u"Fire", false));
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsf2004, folder, back));
    // Each line is found again by its handle, and all three are held to the same result, on the
    // locked layer or not.
    for (const KoDbObjectId id : lines) {
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
        EXPECT_TRUE(KoDbOcUtil(backId).hasTag(u"Door", u"Fire"));
        KoDbObjectPointer<KoDbLine> line(backId, KoDb::kForRead);
        // The record has to be gone from the locked line as well, so the read must have been able
        // to write to it.
        EXPECT_EQ(Oc::getXData(u"TARN_OC", line.object()), nullptr);
    }
}

/*
 * Runs save histories end to end: each test changes a small drawing, saves it to files in a
 * temporary folder, and then checks the history list in the database, the list read back from the
 * file, or what a reader reports about the files. The small helpers edit xrecords by id and close
 * what they open, so the next save finds the objects closed. Readers and comparisons answer
 * through notifier objects, which here only collect; the tests look into the collections
 * afterwards. What a save records depends on the control value set on the database beforehand and
 * on the saves already made, so the order of the calls in each test is part of what it checks.
 */
#include <kodb/formats/history/file_util.h>
#include <kodb/formats/history/history.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/container/paged_container.h>

#include "formats/history/save_history.h"
#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/sections/file_state.h"

#include <algorithm>
#include <cstring>
#include <set>

using namespace zsftest;

namespace {

// Keeps each report as file, handle and kind. File is 1 for the first path given to the comparison
// and 2 for the second. Being a set, it drops repeats and forgets the order of the reports, so the
// tests can ask only whether a report came at all.
struct Differences : KoHsObjDiffNotifier
{
    std::set<std::tuple<std::int32_t, std::uint64_t, std::int32_t>> found;
    void difference(std::int32_t file, const std::uint64_t* handle, std::int32_t kind) override
    {
        found.insert({file, *handle, kind});
    }
};

// Unlike the differences, texts keep their order and their repeats, which the comparison of two
// whole readings further down relies on.
struct Strings : KoHsObjStringNotifier
{
    std::vector<std::pair<std::uint64_t, std::u16string>> found;
    void foundString(const std::uint64_t* handle, std::uint32_t, const char16_t* text) override
    {
        // A text that comes without an object is filed under handle 0, so it is kept and cannot be
        // taken for one of the objects looked up below.
        found.emplace_back(handle ? *handle : 0, text);
    }
};

// Replaces the content of an xrecord by a single string item. The item lives on the stack and is
// zeroed first, so its link to a next item is null and the chain ends after it.
void setText(KoDbObjectId id, const char16_t* value)
{
    KoDbObject* object = nullptr;
    // A failed assertion leaves only this helper, not the test that called it; the test goes on
    // with the object unchanged.
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    resbuf text{};
    text.restype = 1;
    text.resval.rstring = const_cast<char16_t*>(value);
    EXPECT_EQ(KoDbXrecord::cast(object)->setFromRbChain(text), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// Adds an empty xrecord to the named objects dictionary and gives back its id. It returns a value,
// so it can only use the EXPECT checks: the ASSERT ones need a void function.
KoDbObjectId addXrecord(KoDbDatabase& database, const char16_t* key)
{
    KoDbObject* named = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* xrecord = new KoDbXrecord;
    KoDbObjectId id;
    // From here the database owns the new xrecord, which is why it is closed below and not
    // deleted.
    EXPECT_EQ(KoDbDictionary::cast(named)->setAt(key, xrecord, id), Tarn::eOk);
    EXPECT_EQ(xrecord->close(), Tarn::eOk);
    EXPECT_EQ(named->close(), Tarn::eOk);
    return id;
}

void erase(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object->erase(), Tarn::eOk);
    // Erasing does not close: the object is still open for writing and has to be closed like any
    // other.
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// The result refers to the list inside the database, not to a copy, so it shows later saves too
// and must not outlive the database. The history pointer is followed unchecked: call it only once
// the database has a history, by a save with the control set or by reading such a file.
const kodb::history::KoHsHistoryList& listOf(KoDbDatabase& database)
{
    return kodb::zsf::fileStateOf(database).history->history().list;
}

} // namespace

TEST(DrawingHistory, SavesAreRecordedAndReadBack)
{
    Folder folder;
    Drawing drawing;
    // A new drawing records nothing until it is asked to: the control starts at 0.
    EXPECT_EQ(kodbiGetSaveHistCtl(&drawing.database), 0u);
    kodbiSetSaveHistCtl(&drawing.database, 1);
    EXPECT_EQ(kodbiGetSaveHistCtl(&drawing.database), 1u);
    const std::u16string name = folder.file("h.zsf");
    // The text alternates, so each of the five saves finds the xrecord changed. Saves 1 to 3 leave
    // labeled records numbered 1 to 3, save 4 adds the unlabeled record number 4, and save 5
    // reuses that one, so the count stays at 4.
    for (int save = 1; save <= 5; ++save) {
        setText(drawing.xrecordId, save % 2 ? u"odd" : u"even");
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    }
    // Three labeled records, then one unlabeled record that later saves keep reusing.
    const kodb::history::KoHsHistoryList& list = listOf(drawing.database);
    ASSERT_EQ(list.count(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(list.items.at(i).labeled());
        EXPECT_EQ(list.items.at(i).saveNumber, i + 1);
    }
    EXPECT_FALSE(list.items.at(3).labeled());
    EXPECT_EQ(list.items.at(3).saveNumber, 4);
    EXPECT_GT(list.items.at(3).saveTime, 0u);

    // A second database reads the file, so what is checked next comes from the file and not from
    // the memory of the drawing that wrote it.
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    EXPECT_EQ(kodbiGetSaveHistCtl(&read), 1u);
    const kodb::history::KoHsHistoryList& readList = listOf(read);
    ASSERT_EQ(readList.count(), 4);
    EXPECT_EQ(readList.items.at(3).versionGuid, list.items.at(3).versionGuid);
    EXPECT_EQ(readList.saveCounter, list.saveCounter);

    // The dump is written only when asked for, where asked.
    EXPECT_EQ(kodbiDumpSaveHistory(&read, folder.file("dump.txt").c_str()), Tarn::eOk);
    const std::vector<std::uint8_t> dump = bytesOf(folder.path("dump.txt"));
    const std::string text(dump.begin(), dump.end());
    EXPECT_NE(text.find("KoHsSaveHistory Data:"), std::string::npos);
    EXPECT_NE(text.find("Obj Handle: "), std::string::npos);
    // No control was set and no save was made here, so there is no history to dump, and the call
    // says so by its status.
    Drawing without;
    EXPECT_EQ(kodbiDumpSaveHistory(&without.database, folder.file("none.txt").c_str()), Tarn::eNotApplicable);
}

TEST(DrawingHistory, LabelModeAndApplications)
{
    Folder folder;
    Drawing drawing;
    kodbiSetSaveHistCtl(&drawing.database, 1);
    const std::u16string name = folder.file("h.zsf");
    // Four saves give three labeled records and an unlabeled one. The save in mode 3 below reuses
    // the unlabeled one, so the count stays at 4; the save in mode 5 labels it, at index 3, and
    // adds a fifth, and the control falls back to 1.
    for (int save = 0; save < 4; ++save)
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    // Mode 3: the save records as usual and switches to mode 5; the next labels that record and starts another.
    kodbiSetSaveHistCtl(&drawing.database, 3);
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    EXPECT_EQ(kodbiGetSaveHistCtl(&drawing.database), 5u);
    EXPECT_EQ(listOf(drawing.database).count(), 4);
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    EXPECT_EQ(kodbiGetSaveHistCtl(&drawing.database), 1u);
    EXPECT_EQ(listOf(drawing.database).count(), 5);
    EXPECT_TRUE(listOf(drawing.database).items.at(3).labeled());

    // An application's text travels with the next save.
    const std::uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(kodbiSetSaveAppInfo(&drawing.database, guid, u"made by a test"), Tarn::eOk);
    char16_t text[64] = {};
    // The text can be asked for before any save has taken it along. The last argument is the room
    // in the buffer, in characters.
    EXPECT_EQ(kodbiGetSaveAppInfo(&drawing.database, guid, text, 64), Tarn::eOk);
    EXPECT_EQ(std::u16string(text), u"made by a test");
    kodbiSetSaveIsLabeled(&drawing.database, true);
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    // Taking the record at the end of the list holds whether the labeled save reused a record or
    // started one.
    const kodb::history::KoHsHistoryItem& last =
        listOf(drawing.database).items.at(listOf(drawing.database).count() - 1);
    ASSERT_TRUE(last.applications);
    ASSERT_NE(last.applications->find(guid, 16), nullptr);
    EXPECT_EQ(*last.applications->find(guid, 16), u"made by a test");
    EXPECT_TRUE(kodbResetAppInfo(&drawing.database));
    // The lookup answers eOk after the reset too, so its status alone does not tell a caller
    // whether a text is set.
    EXPECT_EQ(kodbiGetSaveAppInfo(&drawing.database, guid, text, 64), Tarn::eOk);
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_FALSE(kodbResetAppInfo(nullptr));
}

TEST(DrawingHistory, FilesOfOneDrawingCompareByTheirHistories)
{
    Folder folder;
    Drawing drawing;
    kodbiSetSaveHistCtl(&drawing.database, 1);
    // Each xrecord has one fate: left alone, changed once, changed in two different saves, or
    // erased. A fifth is added after the first file is written.
    const KoDbObjectId kept = addXrecord(drawing.database, u"KEPT");
    const KoDbObjectId changed = addXrecord(drawing.database, u"CHANGED");
    const KoDbObjectId twice = addXrecord(drawing.database, u"TWICE");
    const KoDbObjectId gone = addXrecord(drawing.database, u"GONE");
    // The three files come from one database with its history on, so the history in the last file
    // carries on from that in the first. The comparison below can therefore work from the
    // histories.
    ASSERT_EQ(drawing.database.saveAs(folder.file("old.zsf").c_str(), true, version(27)), Tarn::eOk);
    setText(changed, u"changed once");
    setText(twice, u"changed once");
    erase(gone);
    const KoDbObjectId added = addXrecord(drawing.database, u"ADDED");
    ASSERT_EQ(drawing.database.saveAs(folder.file("middle.zsf").c_str(), true, version(27)), Tarn::eOk);
    // Changed again in a later save: still a change since the old file.
    setText(twice, u"changed twice");
    ASSERT_EQ(drawing.database.saveAs(folder.file("new.zsf").c_str(), true, version(27)), Tarn::eOk);

    Differences differences;
    EXPECT_EQ(KoHsUtil::compareZsfFiles(folder.file("old.zsf").c_str(), folder.file("new.zsf").c_str(), &differences),
              KoHsUtil::kComparedByHistory);
    // Ids belong to one open database, while handles are what the files store, so the reports are
    // matched by handle. The erased object's id still gives its handle.
    const auto handle = [](KoDbObjectId id) { return id.handle().value(); };
    EXPECT_TRUE(differences.found.count({1, handle(changed), 1}));
    EXPECT_TRUE(differences.found.count({2, handle(changed), 1}));
    EXPECT_TRUE(differences.found.count({1, handle(twice), 1}));
    EXPECT_TRUE(differences.found.count({2, handle(twice), 1}));
    // An object in both files is reported once for each, with kind 1. One that only the old file
    // has comes as file 1, kind 3, and one that only the new file has as file 2, kind 2.
    EXPECT_TRUE(differences.found.count({1, handle(gone), 3}));
    EXPECT_TRUE(differences.found.count({2, handle(added), 2}));
    // The untouched xrecord may not turn up under any file or kind, hence the walk over all
    // reports. The size of the set is left open, so reports about other objects do not fail the
    // test.
    for (const auto& [file, object, kind] : differences.found)
        EXPECT_NE(object, handle(kept));

    // Two copies of one file: every object is compared, and none differs.
    std::filesystem::copy_file(folder.path("new.zsf"), folder.path("copy.zsf"));
    Differences none;
    EXPECT_EQ(KoHsUtil::compareZsfFiles(folder.file("new.zsf").c_str(), folder.file("copy.zsf").c_str(), &none),
              KoHsUtil::kComparedObjects);
    EXPECT_TRUE(none.found.empty());
    EXPECT_EQ(KoHsUtil::compareZsfFiles(folder.file("new.zsf").c_str(), folder.file("nothing.zsf").c_str(), &none),
              KoHsUtil::kCompareFailed);
}

TEST(DrawingHistory, FilesWithoutHistoryCompareObjectByObject)
{
    Folder folder;
    Drawing drawing;
    const KoDbObjectId changed = addXrecord(drawing.database, u"CHANGED");
    const KoDbObjectId gone = addXrecord(drawing.database, u"GONE");
    ASSERT_EQ(drawing.database.saveAs(folder.file("a.zsf").c_str(), true, version(25)), Tarn::eOk);
    setText(changed, u"other text");
    erase(gone);
    const KoDbObjectId added = addXrecord(drawing.database, u"ADDED");
    ASSERT_EQ(drawing.database.saveAs(folder.file("b.zsf").c_str(), true, version(25)), Tarn::eOk);
    // Here the file numbers can read the other way round than in a comparison by history: an
    // object missing from the second file may come as file 2, kind 3, where the history gave file
    // 1, kind 3.
    Differences differences;
    EXPECT_EQ(KoHsUtil::compareZsfFiles(folder.file("a.zsf").c_str(), folder.file("b.zsf").c_str(), &differences),
              KoHsUtil::kComparedObjects);
    EXPECT_TRUE(differences.found.count({1, changed.handle().value(), 1}));
    EXPECT_TRUE(differences.found.count({2, changed.handle().value(), 1}));
    // Handles run in ascending order: what only one file has is reported against the other, or as left over.
    const bool goneReported = differences.found.count({2, gone.handle().value(), 3}) ||
                              differences.found.count({1, gone.handle().value(), 2});
    EXPECT_TRUE(goneReported);
    // A save's own objects for the older format give their handles back: the new xrecord may take one that the
    // older file used for them, and then shows as changed.
    const bool addedReported = differences.found.count({1, added.handle().value(), 3}) ||
                               differences.found.count({2, added.handle().value(), 2}) ||
                               (differences.found.count({1, added.handle().value(), 1}) &&
                                differences.found.count({2, added.handle().value(), 1}));
    EXPECT_TRUE(addedReported);
}

TEST(DrawingHistory, TextsAndApplicationHistoryOfAFile)
{
    Folder folder;
    Drawing drawing;
    ASSERT_EQ(drawing.database.saveAs(folder.file("t.zsf").c_str(), true, version(27)), Tarn::eOk);
    Strings strings;
    ASSERT_TRUE(KoHsUtil::readZsfStrings(folder.file("t.zsf").c_str(), &strings));
    // Looks for the pair, so the same text reported for another object does not count.
    const auto has = [&](std::uint64_t handle, const std::u16string& text) {
        return std::find(strings.found.begin(), strings.found.end(), std::make_pair(handle, text)) !=
               strings.found.end();
    };
    // The dictionary's keys are texts of its record; an xrecord keeps its items as bytes of its own.
    EXPECT_TRUE(has(drawing.namedId.handle().value(), u"NOTES"));
    EXPECT_TRUE(has(drawing.namedId.handle().value(), u"INNER"));
    EXPECT_FALSE(has(drawing.xrecordId.handle().value(), u"kept through the file"));

    // Piecewise: the same texts, a chunk at a time.
    Strings pieces;
    // Start fills this pointer, the chunk calls carry on from it, and the end call sets it back to
    // null.
    KoHsStringReading* reading = nullptr;
    ASSERT_TRUE(KoHsUtil::readZsfStringsStart(folder.file("t.zsf").c_str(), reading, &pieces));
    int chunks = 0;
    // The call that answers false ends the loop uncounted, so a count above 1 means that at least
    // two calls answered that there was more.
    while (KoHsUtil::readZsfStringsChunk(3, reading, &pieces))
        ++chunks;
    EXPECT_GT(chunks, 1);
    EXPECT_TRUE(KoHsUtil::readZsfStringsEnd(reading));
    EXPECT_EQ(reading, nullptr);
    // Goes one way only: each text of the whole reading must turn up in the pieces, in whatever
    // order.
    for (const auto& found : strings.found)
        EXPECT_NE(std::find(pieces.found.begin(), pieces.found.end(), found), pieces.found.end());

    struct Applications : KoHsAppInfoNotifier
    {
        std::uint32_t count = 0;
        std::vector<std::u16string> texts;
        // The count is replaced by each reading while the texts pile up, so the two agree only
        // after the first reading; the second one below is judged by its result alone.
        void entryCount(std::uint32_t n) override { count = n; }
        void entry(const std::uint8_t (&)[16], const char16_t* text) override { texts.emplace_back(text); }
    } applications;
    ASSERT_TRUE(KoHsUtil::readZsfAppInfoHistory(folder.file("t.zsf").c_str(), &applications));
    EXPECT_GT(applications.count, 0u);
    EXPECT_EQ(applications.texts.size(), applications.count);
    // Version 25 has the application history but not the texts' layout the string readers need.
    ASSERT_EQ(drawing.database.saveAs(folder.file("v25.zsf").c_str(), true, version(25)), Tarn::eOk);
    EXPECT_TRUE(KoHsUtil::readZsfAppInfoHistory(folder.file("v25.zsf").c_str(), &applications));
    EXPECT_FALSE(KoHsUtil::readZsfStrings(folder.file("v25.zsf").c_str(), &strings));

    // A drawing held in memory gives the same texts, and is only read.
    class Held : public ZsfClientStream
    {
    public:
        explicit Held(std::vector<std::uint8_t> bytes) : bytes(std::move(bytes)) {}
        ZsfStatus seek(std::uint64_t to) override
        {
            // The very end is a valid position, and a refused seek leaves the old one. The
            // position therefore never passes the size, which the subtraction in read needs to
            // stay clear of wrapping around.
            if (to > bytes.size())
                return kodb::platform::SystemError::negativeSeek;
            at = static_cast<std::size_t>(to);
            return kodb::platform::SystemError::success;
        }
        ZsfStatus read(void* into, std::size_t size) override
        {
            // A read gives all that was asked for or nothing: with 100 bytes and the position at
            // 90, asking for 20 fails, copies nothing and leaves the position at 90.
            if (size > bytes.size() - at)
                return kodb::platform::SystemError::handleEof;
            std::memcpy(into, bytes.data() + at, size);
            at += size;
            return kodb::platform::SystemError::success;
        }
        ZsfStatus write(const void*, std::size_t) override
        {
            // Counted as well as refused, so an attempt to write shows in the test even if the
            // reader ignores the error.
            ++writes;
            return kodb::platform::SystemError::accessDenied;
        }
        ZsfStatus truncateHere() override { return write(nullptr, 0); }
        ZsfStatus size(std::uint64_t& length) override
        {
            length = bytes.size();
            return kodb::platform::SystemError::success;
        }
        ZsfStatus flush() override { return kodb::platform::SystemError::success; }
        // Nothing to free: the stream is a local variable of the test, which still looks at its
        // write count after the reading.
        void release() override {}
        std::vector<std::uint8_t> bytes;
        std::size_t at = 0;
        int writes = 0;
    };
    Held held(bytesOf(folder.path("t.zsf")));
    Strings fromMemory;
    ASSERT_TRUE(KoHsUtil::readZsfStrings(&held, &fromMemory));
    // Compares whole vectors, so the order and the repeats must match as well.
    EXPECT_EQ(fromMemory.found, strings.found);
    EXPECT_EQ(held.writes, 0);
    Held older(bytesOf(folder.path("v25.zsf")));
    EXPECT_FALSE(KoHsUtil::readZsfStrings(&older, &fromMemory));
}

// A save into the file that was read adds to its history as a full save does, and the history reaches the file.
TEST(DrawingHistory, IncrementalSavesAreRecordedInTheFile)
{
    Folder folder;
    Drawing drawing(400);
    TarnInternalServices services;
    drawing.host.setInternalServices(&services);
    kodbiSetSaveHistCtl(&drawing.database, 1);
    const std::u16string name = folder.file("inc.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str()), Tarn::eOk);
    // Holds the counter as the full save left it in the file; the incremental saves are measured
    // from there.
    std::uint32_t counter = 0;
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        counter = listOf(back).saveCounter;
        // Each turn changes one object and saves into the file that was read, and each save raises
        // the counter by one, hence the 3.
        for (const char16_t* text : {u"first", u"second", u"third"}) {
            setText(entryOf(back, u"NOTE7"), text);
            ASSERT_EQ(kodbIncrementalSaveAs(&back, name.c_str(), true, true), Tarn::eOk);
        }
        EXPECT_EQ(listOf(back).saveCounter, counter + 3);
    }
    // The block above has closed its database by now, so this one sees only what reached the file.
    KoDbDatabase again(false, true);
    ASSERT_EQ(again.readZsfFile(name.c_str()), Tarn::eOk);
    // Two more labeled records, then an unlabeled one, as full saves would have left.
    const kodb::history::KoHsHistoryList& list = listOf(again);
    EXPECT_EQ(list.saveCounter, counter + 3);
    ASSERT_EQ(list.count(), 4);
    EXPECT_TRUE(list.items.at(2).labeled());
    EXPECT_FALSE(list.items.at(3).labeled());
    // The changed object carries a change record of the incremental saves.
    const std::string dump = [&] {
        EXPECT_EQ(kodbiDumpSaveHistory(&again, folder.file("dump.txt").c_str()), Tarn::eOk);
        const std::vector<std::uint8_t> bytes = bytesOf(folder.path("dump.txt"));
        return std::string(bytes.begin(), bytes.end());
    }();
    EXPECT_NE(dump.find("Obj Handle: "), std::string::npos);
    // The services are declared after the drawing and so are destroyed before it; the host must
    // let go of them first, or it would be left with a dangling pointer.
    drawing.host.setInternalServices(nullptr);
}

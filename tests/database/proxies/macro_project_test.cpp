// The drawing file keeps where the record of the macro project lies, also while a proxy stands for it.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/proxies/proxy_counts.h>
#include <kodb/database/proxies/zombie.h>
#include <kodb/database/proxies/zsf_zombie_guts.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/vba_project.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/filers/in_process/copy_filer.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_records.h"
#include "formats/zsf/containers/versions.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_map.h"
#include "formats/zsf/sections/object_records.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using kodb::test::widen;

using Folder = kodb::test::TempFolder;

// Files a new object under a key of the named objects dictionary and returns its id. After setAt
// the drawing owns the object, which is still open; it is therefore closed here and must not be
// deleted by the caller.
KoDbObjectId addToNamedObjects(KoDbDatabase& database, const char16_t* key, KoDbObject* object)
{
    KoDbObject* named = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbDictionary::cast(named)->setAt(key, object, id), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(named->close(), Tarn::eOk);
    return id;
}

// Gives the id under a key without opening the entry, so the flags on its stub can be looked at
// undisturbed.
KoDbObjectId entryOf(KoDbDatabase& database, const char16_t* key)
{
    KoDbObject* named = nullptr;
    KoDbObjectId id;
    EXPECT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbDictionary::cast(named)->getAt(key, id), Tarn::eOk);
    EXPECT_EQ(named->close(), Tarn::eOk);
    return id;
}

// A proxy for a project class that no module of this process defines, with a few bytes of data of the current
// format.
KoDbObjectId addProjectProxy(KoDbDatabase& database)
{
    KoDbClassInfo* info = nullptr;
    KoRxClassDictionary& classes = kodb::classMapOf(database);
    // One past the highest number in use cannot meet a class that is already registered, which
    // would be refused as a duplicate.
    const std::int32_t number = classes.highestNumber() + 1;
    EXPECT_EQ(classes.registerFileClass(number, u"KoDbUnloadedProjectStore", u"VBA_PROJECT", u"Project host", false,
                                        false, 0, &info),
              Tarn::eOk);
    // Serves as a small record in memory: the fields are written to it, it is set back to its
    // start, and the guts read them from there.
    KoDbZsfCopyFiler source;
    // The format version takes the low 16 bits and the maintenance number the high 16.
    const std::uint32_t versionWord =
        KoDb::kZsfCurrent | (static_cast<std::uint32_t>(kodb::zsf::saveMaintenance(KoDb::kZsfCurrent)) << 16);
    // The order of the words is the order in which the guts read them. The last one, 24, fits the
    // three bytes that follow, counted in bits: 3 * 8.
    for (const std::uint32_t word : {499u, static_cast<std::uint32_t>(number), versionWord, 0x80000000u, 24u})
        (void)source.writeUInt32(word);
    (void)source.writeBytes("abc", 3);
    (void)source.writeUInt32(0);
    const std::uint8_t end = 0;
    (void)source.writeBytes(&end, 1);
    (void)source.seek(0, 0);
    auto guts = std::make_unique<KoDbZsfZombieGuts>();
    EXPECT_EQ(guts->zsfInFields(&source), Tarn::eOk);
    // A raw pointer, because the dictionary takes the proxy over; nothing here deletes it.
    auto* proxy = new KoDbZombieObject;
    proxy->setGuts(std::move(guts));
    return addToNamedObjects(database, u"PROJECT", proxy);
}

// Where the last save put the record of an object, from the file's object map.
std::int64_t filedPosition(KoDbDatabase& database, KoDbObjectId id)
{
    // The result is -1 both when the drawing has no file state and when no block of the map names
    // the handle.
    const kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(database);
    if (!state)
        return -1;
    const std::uint64_t handle = KoDbHandleTable::handleOf(id.stub()).value();
    // The map is kept as encoded blocks, so each is decoded before its entries can be compared;
    // the search ends at the first entry with the handle.
    for (const kodb::zsf::ObjectMapBlock& block : state->objectMapBlocks) {
        std::vector<kodb::zsf::ObjectLocation> entries;
        EXPECT_TRUE(kodb::zsf::decodeObjectMapBlock(block, entries));
        for (const kodb::zsf::ObjectLocation& entry : entries)
            if (entry.handle == handle)
                return static_cast<std::int64_t>(entry.position);
    }
    return -1;
}

// Whole bytes taken at a bit offset from a byte position, most significant bit first.
std::vector<std::uint8_t> bitsIn(const std::vector<std::uint8_t>& file, std::int64_t position, std::int64_t bitOffset,
                                 std::size_t count)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit) {
            // With position 2 and bit offset 3 the first bit is number 19: byte 19 / 8 = 2, and a
            // shift of 7 - 19 % 8 = 4, the fourth bit from the top.
            const std::int64_t at = position * 8 + bitOffset + static_cast<std::int64_t>(i) * 8 + bit;
            const auto byte = static_cast<std::size_t>(at / 8);
            // Bits beyond the last byte count as 0, so a position too far on ends in a failed
            // comparison and not in a read outside the vector.
            const int set = byte < file.size() ? (file[byte] >> (7 - at % 8)) & 1 : 0;
            value = static_cast<std::uint8_t>((value << 1) | set);
        }
        out.push_back(value);
    }
    return out;
}

// Does the same for a file on disk, which is read whole first. A file that cannot be opened gives
// no bytes, and the result is then all zeros.
std::vector<std::uint8_t> bitsAt(const std::filesystem::path& path, std::int64_t position, std::int64_t bitOffset,
                                 std::size_t count)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep the line from being parsed as the
    // declaration of a function.
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bitsIn(file, position, bitOffset, count);
}

// Here too -1 has two meanings: there is no file state, or the state notes no place for a project.
std::int64_t projectPosition(KoDbDatabase& database)
{
    const kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(database);
    return state ? state->macroProjectPosition : -1;
}

// The document's count of proxies outlives the drawings of a test: the entry of the test's application goes.
void forgetProxyCounts(KoDbDatabase& database)
{
    // The array is walked from its end, so that removing an entry does not disturb the indices
    // still to be visited.
    KoDbZombieArray* counts = getGlobalsOf(&database)->GetZombieArrayPtr();
    for (std::int32_t i = counts->length() - 1; i >= 0; --i)
        if ((*counts)[i]->appName == u"Project host")
            counts->remove(i);
}

} // namespace

// Follows one proxy through a full save, an incremental save, and a read followed by another save.
// After each save the position noted for the project must equal the one that the object map gives
// for the proxy's handle; the two are kept apart in the file state, so one checks the other.
TEST(MacroProjectPlace, AProxyOfTheProjectClassIsFoundAfterEverySaveAndStaysMarkedForTheNext)
{
    kodb::test::TestHost host;
    Folder folder;
    KoDbDatabase drawing;
    const KoDbObjectId proxy = addProjectProxy(drawing);
    (void)addToNamedObjects(drawing, u"OTHER", new KoDbDictionary);
    ASSERT_EQ(drawing.saveAs(folder.file("first.zsf").c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    EXPECT_GT(projectPosition(drawing), 0);
    EXPECT_EQ(projectPosition(drawing), filedPosition(drawing, proxy));
    EXPECT_GT(kodb::zsf::existingFileStateOf(drawing)->macroProjectOffset, 0);
    // The paged file packs its objects; the record as the save made it shows the place within it.
    KoDbObject* written = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(written, proxy, KoDb::kForRead), Tarn::eOk);
    kodb::zsf::ObjectRecord record;
    // Uses the version and maintenance number of the save, since the bits can only be compared if
    // the record is laid out alike.
    ASSERT_EQ(kodb::zsf::writeObjectRecord(*written, KoDb::kZsfCurrent, kodb::zsf::saveMaintenance(KoDb::kZsfCurrent),
                                           record, nullptr),
              Tarn::eOk);
    EXPECT_EQ(written->close(), Tarn::eOk);
    // The first two bytes of the record are stepped over and the offset counts bits from there, so
    // "abc" need not begin at a byte boundary.
    EXPECT_EQ(bitsIn(record.bytes, 2, kodb::zsf::existingFileStateOf(drawing)->pendingMacroProjectOffset, 3),
              (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    // Every other object is the file's copy now; the project's proxy is written by the next save again.
    EXPECT_TRUE(proxy.stub()->forwarded()->hasFlag(KoDbStub::kModified));
    EXPECT_FALSE(entryOf(drawing, u"OTHER").stub()->forwarded()->hasFlag(KoDbStub::kModified));

    // An incremental save writes the marked proxy again, and knows where.
    TarnInternalServices services;
    host.setInternalServices(&services);
    ASSERT_EQ(kodbIncrementalSaveAs(&drawing, folder.file("first.zsf").c_str(), true, true), Tarn::eOk);
    host.setInternalServices(nullptr);
    // Compared with the map again and not with the earlier position, because the incremental save
    // may have put the record elsewhere.
    EXPECT_EQ(projectPosition(drawing), filedPosition(drawing, proxy));
    EXPECT_GT(projectPosition(drawing), 0);
    EXPECT_TRUE(proxy.stub()->forwarded()->hasFlag(KoDbStub::kModified));

    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(folder.file("first.zsf").c_str()), Tarn::eOk);
    // Reading alone notes no position; this drawing learns one through its own save below.
    EXPECT_EQ(projectPosition(back), -1);
    const KoDbObjectId read = entryOf(back, u"PROJECT");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, read, KoDb::kForRead), Tarn::eOk);
    EXPECT_TRUE(kodb::isMacroProjectProxy(*object));
    EXPECT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(back.saveAs(folder.file("second.zsf").c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    EXPECT_GT(projectPosition(back), 0);
    EXPECT_EQ(projectPosition(back), filedPosition(back, read));
    forgetProxyCounts(back);
}

TEST(MacroProjectPlace, TheProjectObjectIsFoundWhereItsRecordKeepsItsBytes)
{
    kodb::test::TestHost host;
    Folder folder;
    struct Case
    {
        KoDb::KoDbZsfVersion version;
        // Says whether the record itself holds the project's bytes; only then does the save note a
        // position.
        bool inRecord;
    };
    // From the paged layouts on, the bytes lie in a stream of their own and the record holds only their size.
    for (const Case& c : {Case{KoDb::kZsf2004, true}, Case{KoDb::kZsfCurrent, false}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        KoDbDatabase drawing;
        auto* project = new KoDbVbaProject;
        const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
        ASSERT_EQ(project->setData(bytes, sizeof bytes), Tarn::eOk);
        const KoDbObjectId id = addToNamedObjects(drawing, u"PROJECT", project);
        // The version in the name keeps the files of the two turns apart in the one folder.
        const std::string name = "project" + std::to_string(static_cast<int>(c.version)) + ".zsf";
        ASSERT_EQ(drawing.saveAs(folder.file(name).c_str(), true, c.version), Tarn::eOk);
        if (c.inRecord) {
            EXPECT_EQ(projectPosition(drawing), filedPosition(drawing, id));
            ASSERT_GT(projectPosition(drawing), 0);
            // The record's data follow its one size word; the project's bytes stand where the file noted.
            EXPECT_EQ(bitsAt(folder.path(name), projectPosition(drawing) + 2,
                             kodb::zsf::existingFileStateOf(drawing)->macroProjectOffset, sizeof bytes),
                      std::vector<std::uint8_t>(bytes, bytes + sizeof bytes));
        } else {
            EXPECT_EQ(projectPosition(drawing), -1);
        }
        // Unlike the proxy in the test before, a real project object is not marked for the next
        // save.
        EXPECT_FALSE(id.stub()->forwarded()->hasFlag(KoDbStub::kModified));
    }
}

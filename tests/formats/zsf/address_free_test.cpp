#include <kodb/database/ids/id_set.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/platform/clock/clock.h>

#include "drawing_fixture.h"
#include "support/drawing_helpers.h"
#include "support/fixed_identifiers.h"

#include <cstdlib>
#include <filesystem>

// No saved byte depends on where objects lie in memory: the same drawing, whose stubs are made in opposite orders
// (so that their addresses are in opposite orders too), is saved byte for byte alike in every version and both
// formats, in this process and in another one.

using namespace zsftest;

namespace {

constexpr const char* kFolderVariable = "KODB_ADDRESS_FREE_FOLDER";
constexpr int kRecords = 12;
// Each record's handle lies on a page of the handle table of its own, so that the order in which they are made is
// the order of their stubs' addresses.
constexpr std::uint64_t kFirstHandle = 0x10000;
constexpr std::uint64_t kHandleStep = 0x1000;

struct Output
{
    std::string name;
    KoDb::KoDbZsfVersion version;
    bool exchange;
};

const std::vector<Output>& outputs()
{
    static const std::vector<Output> all = [] {
        std::vector<Output> list;
        for (const int number : {21, 23, 25, 27}) {
            list.push_back({"drawing" + std::to_string(number) + ".zsf", version(number), false});
            list.push_back({"drawing" + std::to_string(number) + ".ztx", version(number), true});
        }
        return list;
    }();
    return all;
}

/// A dictionary of xrecords made at fixed handles, in ascending or descending order, an id set of all of them, and
/// a few lines; the identifiers that a new drawing draws at random are fixed.
std::unique_ptr<KoDbDatabase> makeDrawing(bool descending)
{
    auto database = std::make_unique<KoDbDatabase>();
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, database->namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
    auto* named = KoDbDictionary::cast(object);
    auto* records = new KoDbDictionary;
    KoDbObjectId recordsId;
    EXPECT_EQ(named->setAt(u"RECORDS", records, recordsId), Tarn::eOk);
    std::vector<KoDbObjectId> members;
    for (int at = 0; at < kRecords; ++at) {
        const int index = descending ? kRecords - 1 - at : at;
        EXPECT_EQ(database->setHandseed(KoDbHandle(kFirstHandle + kHandleStep * static_cast<std::uint64_t>(index))),
                  Tarn::eOk);
        auto* record = new KoDbXrecord;
        KoDbObjectId id;
        EXPECT_EQ(records->setAt(kodb::test::widen("R" + std::to_string(index)).c_str(), record, id), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        members.push_back(id);
    }
    EXPECT_EQ(records->close(), Tarn::eOk);
    EXPECT_EQ(database->setHandseed(KoDbHandle(kFirstHandle + kHandleStep * kRecords)), Tarn::eOk);
    auto* set = new KoDbIdSet;
    KoDbObjectId setId;
    EXPECT_EQ(named->setAt(u"MEMBERS", set, setId), Tarn::eOk);
    for (const KoDbObjectId id : members)
        EXPECT_TRUE(set->add(id));
    EXPECT_EQ(set->close(), Tarn::eOk);
    EXPECT_EQ(named->close(), Tarn::eOk);
    for (int line = 0; line < 3; ++line)
        (void)kodb::test::appendToBlock(database->currentSpaceId(),
                                        new KoDbLine(KoGePoint3d(line, 0, 0), KoGePoint3d(line, 1, 0)));

    kodb::test::fixIdentifiers(*database);
    return database;
}

/// The clock stands still, and so does the counter that seeds the random padding of the newest container, at
/// the same values in both processes.
struct StillClock
{
    StillClock() { kodb::platform::setTestCounter(0x1234'5678'9ABC); }
    kodb::platform::ScopedTestClock clock{kodb::platform::FileTime{133'500'000'000'000'000}, 60};
};

/// Writes every output of a drawing made in that order into the folder, each from a drawing of its own: a save
/// gives out handles to what it makes for the file.
void writeAll(const std::filesystem::path& folder, bool descending)
{
    const StillClock still;
    for (const Output& output : outputs()) {
        SCOPED_TRACE(output.name);
        std::unique_ptr<KoDbDatabase> drawing = makeDrawing(descending);
        const std::u16string file = kodb::test::widen((folder / output.name).string());
        ASSERT_EQ(output.exchange
                      ? kodbZtxOutAsVersion(drawing.get(), file.c_str(), 16, output.version, KoDb::kMReleaseCurrent)
                      : drawing->saveAs(file.c_str(), true, output.version),
                  Tarn::eOk);
    }
}

void expectSameFiles(const std::filesystem::path& first, const std::filesystem::path& second)
{
    for (const Output& output : outputs()) {
        const std::vector<std::uint8_t> a = bytesOf(first / output.name);
        const std::vector<std::uint8_t> b = bytesOf(second / output.name);
        EXPECT_FALSE(a.empty()) << output.name;
        EXPECT_TRUE(a == b) << output.name << " differs: " << a.size() << " and " << b.size() << " bytes";
    }
}

} // namespace

TEST(AddressFree, TheIdSetListsItsMembersByHandle)
{
    kodb::test::TestHost host;
    for (const bool descending : {false, true}) {
        std::unique_ptr<KoDbDatabase> drawing = makeDrawing(descending);
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, drawing->namedObjectsDictionaryId(), KoDb::kForRead), Tarn::eOk);
        KoDbObjectId setId;
        ASSERT_EQ(KoDbDictionary::cast(object)->getAt(u"MEMBERS", setId), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(object, setId, KoDb::kForRead), Tarn::eOk);
        const auto* set = KoDbIdSet::cast(object);
        std::vector<std::uint64_t> handles;
        for (KoDbObjectId id = set->first(); !id.isNull(); id = set->next(id))
            handles.push_back(id.handle().value());
        ASSERT_EQ(object->close(), Tarn::eOk);
        ASSERT_EQ(handles.size(), std::size_t{kRecords});
        EXPECT_TRUE(std::is_sorted(handles.begin(), handles.end()));
    }
}

TEST(AddressFree, StubsMadeInOppositeOrdersSaveTheSameBytes)
{
    kodb::test::TestHost host;
    Folder ascending;
    Folder descending;
    writeAll(ascending.path(""), false);
    writeAll(descending.path(""), true);
    expectSameFiles(ascending.path(""), descending.path(""));
}

// Another process lays its memory out otherwise: this program runs itself once more to write the same drawing.
TEST(AddressFree, AnotherProcessSavesTheSameBytes)
{
    kodb::test::TestHost host;
    Folder here;
    Folder there;
    writeAll(here.path(""), false);
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    const std::string command = std::string(kFolderVariable) + "='" + there.path("").string() + "' '" +
                                program.string() + "' --gtest_filter=AddressFree.WriteForAnotherProcess >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    expectSameFiles(here.path(""), there.path(""));
}

// The half of the test above that runs in the other process; it does nothing in an ordinary run.
TEST(AddressFree, WriteForAnotherProcess)
{
    const char* folder = std::getenv(kFolderVariable);
    if (!folder)
        GTEST_SKIP() << "run by AnotherProcessSavesTheSameBytes only";
    kodb::test::TestHost host;
    writeAll(folder, true);
}

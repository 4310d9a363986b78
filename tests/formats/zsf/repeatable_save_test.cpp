#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/runtime/host/internal_services.h>

#include "drawing_fixture.h"
#include "support/busy_cores.h"
#include "support/fixed_identifiers.h"

#include <filesystem>

using namespace zsftest;

// A drawing file's bytes follow from the drawing, the clock and the random bytes of the save alone: the page coding
// runs on worker threads, and however they are scheduled, pages land in the same places. These saves are large
// enough that many pages are in flight at once, and they run while other threads keep every core busy.

namespace {

constexpr int kLines = 20000;
constexpr int kSaves = 3;

void addLines(KoDbDatabase& database, int count)
{
    KoDbObject* table = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead), Tarn::eOk);
    const KoDbObjectId spaceId = KoDbBlockTable::cast(table)->modelSpaceId();
    ASSERT_EQ(table->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, spaceId, KoDb::kForWrite), Tarn::eOk);
    auto* space = KoDbBlockTableRecord::cast(object);
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return double(state >> 8) / 65536.0;
    };
    for (int i = 0; i < count; ++i) {
        auto* line = new KoDbLine(KoGePoint3d(next(), next(), 0.0), KoGePoint3d(next(), next(), 0.0));
        EXPECT_EQ(line->setColorIndex(std::uint16_t(1 + i % 255)), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(space->appendKoDbEntity(id, line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
    }
    ASSERT_EQ(space->close(), Tarn::eOk);
}

// The same drawing every time: the same lines, and identifiers that a new drawing would draw at random fixed.
// Every save gets a drawing of its own, as a save gives out handles to the objects it makes for the file, and a
// drawing saved before would write those under others.
std::unique_ptr<KoDbDatabase> makeDrawing(int lines)
{
    auto database = std::make_unique<KoDbDatabase>();
    addLines(*database, lines);
    kodb::test::fixIdentifiers(*database);
    return database;
}

std::unique_ptr<KoDbDatabase> readDrawing(const Folder& folder, const std::string& name)
{
    auto database = std::make_unique<KoDbDatabase>(false, true);
    EXPECT_EQ(database->readZsfFile(folder.file(name).c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    kodbiSetUpdateVersionGuidInSaveHook(database.get(), false);
    return database;
}

// Saves a drawing that `make` gives anew each time, each to a file of its own, and expects the same bytes.
template <typename Make>
void expectRepeatableSaves(Make&& make, const Folder& folder, const std::string& stem, int number)
{
    std::vector<std::uint8_t> first;
    for (int save = 0; save < kSaves; ++save) {
        SCOPED_TRACE(save);
        const std::string name = stem + std::to_string(save) + ".zsf";
        {
            std::unique_ptr<KoDbDatabase> drawing = make();
            ASSERT_EQ(drawing->saveAs(folder.file(name).c_str(), true, version(number)), Tarn::eOk);
        }
        const std::vector<std::uint8_t> bytes = bytesOf(folder.path(name));
        ASSERT_FALSE(bytes.empty());
        if (save == 0)
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "save " << save << " of " << bytes.size() << " bytes differs";
    }
}

// The clock stands still for every save; the host is the one every drawing of a test uses.
struct Fixture
{
    kodb::platform::ScopedTestClock clock{kodb::platform::FileTime{133'500'000'000'000'000}, 60};
    kodb::test::TestHost host;
};

} // namespace

TEST(ZsfRepeatableSave, EveryVersionWritesTheSameBytesEveryTime)
{
    Fixture fixture;
    Folder folder;
    kodb::test::BusyCores busy;
    for (const int number : {21, 23, 25, 27}) {
        SCOPED_TRACE(number);
        expectRepeatableSaves([] { return makeDrawing(kLines); }, folder, "v" + std::to_string(number) + "-", number);
    }
}

// A drawing read from a file is saved while its objects are still read from that file on demand, so reads and
// writes of two files share the page workers.
TEST(ZsfRepeatableSave, ADrawingReadBackSavesTheSameBytesEveryTime)
{
    Fixture fixture;
    Folder folder;
    for (const int number : {21, 27}) {
        SCOPED_TRACE(number);
        const std::string source = "source" + std::to_string(number) + ".zsf";
        ASSERT_EQ(makeDrawing(kLines)->saveAs(folder.file(source).c_str(), true, version(number)), Tarn::eOk);
        kodb::test::BusyCores busy;
        expectRepeatableSaves([&] { return readDrawing(folder, source); }, folder,
                              "back" + std::to_string(number) + "-", number);
    }
}

// Two copies of one file, changed alike and saved incrementally, stay byte for byte the same.
TEST(ZsfRepeatableSave, IncrementalSavesOfEqualChangesAgree)
{
    Fixture fixture;
    TarnInternalServices services;
    fixture.host.setInternalServices(&services);
    Folder folder;
    const std::string source = "incremental.zsf";
    ASSERT_EQ(makeDrawing(kLines)->saveAs(folder.file(source).c_str(), true, version(27)), Tarn::eOk);
    kodb::test::BusyCores busy;
    std::vector<std::uint8_t> saved[kSaves];
    for (int copy = 0; copy < kSaves; ++copy) {
        SCOPED_TRACE(copy);
        const std::string name = "incremental-" + std::to_string(copy) + ".zsf";
        std::filesystem::copy_file(folder.path(source), folder.path(name));
        {
            std::unique_ptr<KoDbDatabase> drawing = readDrawing(folder, name);
            addLines(*drawing, 3000);
            ASSERT_EQ(kodbIncrementalSaveAs(drawing.get(), folder.file(name).c_str(), true, true), Tarn::eOk);
        }
        saved[copy] = bytesOf(folder.path(name));
        ASSERT_FALSE(saved[copy].empty());
        EXPECT_TRUE(saved[copy] == saved[0]) << "incremental save " << copy << " differs";
    }
    fixture.host.setInternalServices(nullptr);
}

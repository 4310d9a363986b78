#include <kodb/database/core/summary_info.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_faults.h>

#include "editing_fixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using editing::EditingTest;
using kodb::platform::FileOperation;
using kodb::platform::SystemError;

namespace {

constexpr KoDb::KoDbZsfVersion kVersions[] = {static_cast<KoDb::KoDbZsfVersion>(21),
                                              static_cast<KoDb::KoDbZsfVersion>(23),
                                              static_cast<KoDb::KoDbZsfVersion>(25), KoDb::kZsfCurrent};

/// The names in the folder that are no drawing: what a save left behind.
std::vector<std::string> leftovers(const kodb::test::TempFolder& folder, const std::string& kept)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path("")))
        if (entry.path().filename() != kept)
            names.push_back(entry.path().filename().string());
    return names;
}

double endOfLineIn(const std::u16string& file, KoDbHandle handle)
{
    KoDbDatabase back(false, true);
    EXPECT_EQ(back.readZsfFile(file.c_str()), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(back.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    const double end = KoDbLine::cast(object)->endPoint().x;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return end;
}

class SaveTest : public EditingTest
{
protected:
    kodb::test::TempFolder folder;
};

} // namespace

// The save runs a transaction of its own and takes it back: the undo and the redo that a user sees stay as they were,
// in every version and through the drawing's own file.
TEST_F(SaveTest, ASaveBetweenAnUndoAndItsRedoKeepsTheRedo)
{
    const KoDbObjectId line = addLine(database.layerZero());
    for (const KoDb::KoDbZsfVersion version : kVersions) {
        SCOPED_TRACE(version);
        beginCommand();
        setEnd(line, 2.0);
        ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
        ASSERT_EQ(database.saveAs(folder.file("d.zsf").c_str(), true, version), Tarn::eOk);
        ASSERT_EQ(database.ztxOut(folder.file("d.ztx").c_str()), Tarn::eOk);
        ASSERT_EQ(controller().redo(), Tarn::eOk);
        EXPECT_EQ(lineState(line).end, 2.0);
        ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
        EXPECT_EQ(lineState(line).end, 1.0);
    }
}

// The same through the drawing's own file, which the save replaces and takes up again.
TEST_F(SaveTest, ASaveOverTheDrawingsOwnFileKeepsTheRedo)
{
    const KoDbObjectId line = addLine(database.layerZero());
    const std::u16string file = folder.file("own.zsf");
    ASSERT_EQ(database.saveAs(file.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(file.c_str()), Tarn::eOk);
    ASSERT_EQ(kodbiForceUndo(&drawing), Tarn::eOk);
    auto& undo = *static_cast<KoDbImpUndoController*>(drawing.undoController());
    KoDbObjectId copy;
    ASSERT_EQ(drawing.getKoDbObjectId(copy, false, line.handle()), Tarn::eOk);
    undo.writeControl(KoDbImpUndoController::kCommand);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, copy, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(4, 4, 0)), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(undo.undoCommand(1), Tarn::eOk);
    ASSERT_EQ(drawing.save(), Tarn::eOk);
    ASSERT_EQ(undo.redo(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, copy, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(KoDbLine::cast(object)->endPoint().x, 4.0);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

// When the file that a save wrote cannot be opened again, the save still answers that the file holds the new
// drawing, and the next save writes there again.
TEST_F(SaveTest, ASaveThatCannotTakeItsFileUpAgainSucceedsAndTheNextSaveWorks)
{
    const KoDbObjectId line = addLine(database.layerZero());
    const std::u16string file = folder.file("own.zsf");
    ASSERT_EQ(database.saveAs(file.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase drawing(false, true);
    ASSERT_EQ(drawing.readZsfFile(file.c_str()), Tarn::eOk);
    KoDbObjectId copy;
    ASSERT_EQ(drawing.getKoDbObjectId(copy, false, line.handle()), Tarn::eOk);

    kodb::platform::clearFileFaults();
    ASSERT_EQ(drawing.save(), Tarn::eOk);
    const std::uint64_t opens = kodb::platform::fileOperationCount(FileOperation::open);
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, copy, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(5, 5, 0)), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    {
        // The last open of a save is the one that takes the new file up as the drawing's input.
        kodb::platform::ScopedFileFault fault(FileOperation::open, static_cast<std::uint32_t>(opens),
                                              SystemError::accessDenied);
        EXPECT_EQ(drawing.save(), Tarn::eOk);
    }
    EXPECT_EQ(endOfLineIn(file, line.handle()), 5.0);
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, copy, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbLine::cast(object)->setEndPoint(KoGePoint3d(6, 6, 0)), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
    ASSERT_EQ(drawing.save(), Tarn::eOk);
    EXPECT_EQ(endOfLineIn(file, line.handle()), 6.0);
    EXPECT_TRUE(leftovers(folder, "own.zsf").empty());
}

// Whichever file operation of a save fails, the save leaves the file that was there and no scratch beside it.
TEST_F(SaveTest, EveryFailedSaveRemovesItsScratchAndKeepsTheTarget)
{
    (void)addLine(database.layerZero());
    const std::u16string file = folder.file("target.zsf");
    for (const KoDb::KoDbZsfVersion version : kVersions) {
        SCOPED_TRACE(version);
        for (const FileOperation operation : {FileOperation::open, FileOperation::read, FileOperation::write,
                                              FileOperation::flush, FileOperation::rename}) {
            kodb::platform::clearFileFaults();
            ASSERT_EQ(database.saveAs(file.c_str(), true, version), Tarn::eOk);
            const auto count = static_cast<std::uint32_t>(kodb::platform::fileOperationCount(operation));
            // Every one of the few opens, flushes and renames; a spread of the many reads and writes.
            const std::uint32_t stride = count > 40 ? count / 20 : 1;
            for (std::uint32_t nth = 1; nth <= count; nth += stride) {
                SCOPED_TRACE(testing::Message() << "operation " << static_cast<int>(operation) << " nth " << nth);
                const std::vector<std::uint8_t> before = kodb::test::bytesOf(folder.path("target.zsf"));
                Tarn::ErrorStatus status = Tarn::eOk;
                {
                    kodb::platform::ScopedFileFault fault(operation, nth, SystemError::writeFault);
                    status = database.saveAs(file.c_str(), true, version);
                }
                EXPECT_EQ(leftovers(folder, "target.zsf"), std::vector<std::string>{});
                if (status != Tarn::eOk) {
                    EXPECT_EQ(kodb::test::bytesOf(folder.path("target.zsf")), before);
                }
            }
        }
    }
}

// A summary text longer than the section's count word can say fails the save of the versions that keep the summary in
// its own section; the drawing that was there stays, and once the text is shorter the same database saves again.
TEST_F(SaveTest, ASummaryTextTooLongForItsFileFailsTheSaveAndKeepsTheTarget)
{
    (void)addLine(database.layerZero());
    const std::u16string file = folder.file("target.zsf");
    const auto putTitle = [this](const std::u16string& title) {
        KoDbDatabaseSummaryInfo* info = nullptr;
        ASSERT_EQ(kodbGetSummaryInfo(&database, info), Tarn::eOk);
        ASSERT_EQ(info->setTitle(title.c_str()), Tarn::eOk);
        ASSERT_EQ(kodbPutSummaryInfo(info, &database), Tarn::eOk);
        delete info;
    };
    for (const KoDb::KoDbZsfVersion version : kVersions) {
        SCOPED_TRACE(version);
        putTitle(u"short");
        ASSERT_EQ(database.saveAs(file.c_str(), true, version), Tarn::eOk);
        const std::vector<std::uint8_t> before = kodb::test::bytesOf(folder.path("target.zsf"));
        putTitle(std::u16string(65535, u't'));
        const Tarn::ErrorStatus status = database.saveAs(file.c_str(), true, version);
        if (version == KoDb::kZsfCurrent) {
            EXPECT_EQ(status, Tarn::eOutOfRange);
        }
        if (status != Tarn::eOk) {
            EXPECT_EQ(kodb::test::bytesOf(folder.path("target.zsf")), before);
        }
        EXPECT_EQ(leftovers(folder, "target.zsf"), std::vector<std::string>{});
        putTitle(std::u16string(65534, u't'));
        ASSERT_EQ(database.saveAs(file.c_str(), true, version), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(file.c_str()), Tarn::eOk);
        KoDbDatabaseSummaryInfo* read = nullptr;
        ASSERT_EQ(kodbGetSummaryInfo(&back, read), Tarn::eOk);
        char16_t* title = nullptr;
        ASSERT_EQ(read->getTitle(title), Tarn::eOk);
        EXPECT_EQ(std::u16string(title ? title : u"").size(), 65534u);
        std::free(title);
        delete read;
    }
}

// Each writer puts its file on the device before it renames the file into place: when the rename fails, a flush
// has already run, and when that flush fails, nothing is renamed and the target is as it was.
TEST_F(SaveTest, EveryWriterFlushesBeforeItRenames)
{
    (void)addLine(database.layerZero());
    const std::u16string file = folder.file("flushed.zsf");
    std::vector<std::function<Tarn::ErrorStatus()>> writers;
    for (const KoDb::KoDbZsfVersion version : kVersions)
        writers.push_back([this, &file, version] { return database.saveAs(file.c_str(), true, version); });
    writers.push_back([this, &file] { return database.ztxOut(file.c_str()); });
    for (std::size_t writer = 0; writer < writers.size(); ++writer) {
        SCOPED_TRACE(testing::Message() << "writer " << writer);
        kodb::platform::clearFileFaults();
        ASSERT_EQ(writers[writer](), Tarn::eOk);
        const std::vector<std::uint8_t> before = kodb::test::bytesOf(folder.path("flushed.zsf"));
        kodb::platform::clearFileFaults();
        std::uint64_t flushes = 0;
        {
            kodb::platform::ScopedFileFault fault(FileOperation::rename, 1, SystemError::accessDenied);
            EXPECT_NE(writers[writer](), Tarn::eOk);
            flushes = kodb::platform::fileOperationCount(FileOperation::flush);
        }
        EXPECT_GT(flushes, 0u);
        for (std::uint32_t nth = 1; nth <= flushes; ++nth) {
            kodb::platform::ScopedFileFault fault(FileOperation::flush, nth, SystemError::writeFault);
            EXPECT_NE(writers[writer](), Tarn::eOk) << "flush " << nth;
            EXPECT_EQ(kodb::platform::fileOperationCount(FileOperation::rename), 0u) << "flush " << nth;
        }
        EXPECT_EQ(kodb::test::bytesOf(folder.path("flushed.zsf")), before);
        EXPECT_EQ(leftovers(folder, "flushed.zsf"), std::vector<std::string>{});
    }
}

// A save that was ended before it could remove its scratch leaves it; the next save of that target removes it,
// unless a save that runs still holds it.
TEST_F(SaveTest, TheNextSaveRemovesAStaleScratchThatNobodyHolds)
{
    (void)addLine(database.layerZero());
    const std::u16string file = folder.file("kept.zsf");
    (void)folder.write("kept.zsf.~4000001-0.tmp", "left by a save that was ended");
    (void)folder.write("kept.zsf.~4000002-3.tmp", "held by a save that runs");
    (void)folder.write("kept.zsf.~notours.tmp", "not a scratch of a save");
    (void)folder.write("other.zsf.~4000001-0.tmp", "of another drawing");
    kodb::platform::File held;
    ASSERT_EQ(held.open(folder.file("kept.zsf.~4000002-3.tmp"), kodb::platform::FileAccess::readWrite,
                        kodb::platform::FileShare::none, kodb::platform::FileDisposition::openExisting),
              SystemError::success);
    for (const int form : {0, 1}) {
        SCOPED_TRACE(form);
        ASSERT_EQ(form == 0 ? database.saveAs(file.c_str(), true, KoDb::kZsfCurrent) : database.ztxOut(file.c_str()),
                  Tarn::eOk);
        std::vector<std::string> names = leftovers(folder, "kept.zsf");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"kept.zsf.~4000002-3.tmp", "kept.zsf.~notours.tmp",
                                                   "other.zsf.~4000001-0.tmp"}));
        (void)folder.write("kept.zsf.~4000001-0.tmp", "left again");
    }
}

namespace {

constexpr const char* kKilledTargetVariable = "KODB_KILLED_SAVE_TARGET";

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

} // namespace

// A save that is killed midway leaves its scratch beside the drawing; the next save of the drawing removes it.
TEST_F(SaveTest, TheNextSaveRemovesTheScratchOfAKilledSave)
{
    const std::string target = folder.path("killed.zsf").string();
    const std::string started = folder.path("started").string();
    const std::string pidFile = folder.path("pid").string();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string launch = std::string(kKilledTargetVariable) + "=" + quoted(target) + " " + quoted(program) +
                               " --gtest_filter=SaveTest.SaveUntilKilled >/dev/null 2>&1 & echo $! >" + quoted(pidFile);
    ASSERT_EQ(std::system(launch.c_str()), 0);
    // The other process builds a large drawing first: on a loaded machine under the sanitizers that takes a while.
    for (int wait = 0; wait < 3600 && !std::filesystem::exists(started); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(started)) << "the saving process did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::string pid;
    std::ifstream(pidFile) >> pid;
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(std::system(("kill -9 " + pid + "; while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done").c_str()),
              0);

    std::vector<std::string> left = leftovers(folder, "killed.zsf");
    std::erase_if(left, [](const std::string& name) { return name == "started" || name == "pid"; });
    if (left.empty())
        GTEST_SKIP() << "the kill fell between two saves";
    (void)addLine(database.layerZero());
    ASSERT_EQ(database.saveAs(kodb::test::widen(target).c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    std::vector<std::string> after = leftovers(folder, "killed.zsf");
    std::erase_if(after, [](const std::string& name) { return name == "started" || name == "pid"; });
    EXPECT_EQ(after, std::vector<std::string>{});
}

// The half of the test above that runs in the other process: saves a large drawing again and again until it is
// killed. It does nothing in an ordinary run.
TEST_F(SaveTest, SaveUntilKilled)
{
    const char* target = std::getenv(kKilledTargetVariable);
    if (!target)
        GTEST_SKIP() << "run by TheNextSaveRemovesTheScratchOfAKilledSave only";
    for (int line = 0; line < 20000; ++line)
        (void)addLine(database.layerZero(), 1.0 + line);
    const std::u16string file = kodb::test::widen(target);
    std::ofstream(std::filesystem::path(target).parent_path() / "started") << "saving";
    for (;;)
        (void)database.saveAs(file.c_str(), true, KoDb::kZsfCurrent);
}
